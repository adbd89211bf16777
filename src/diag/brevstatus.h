// Status codes of the diagnostic library (facility 0xB) and their texts.
// A code enters the core's code table the first time the library returns it;
// until then the table does not know it.
#pragma once

#include <span>

#include "types/hux_types.h"

// Codes returned by the diagnostic framework's own calls.
#define BREV_STRING_NOT_FOUND 0x486B6002u
#define BREV_OPERATOR_TERMINATION 0x486B6004u
#define BREV_UNKNOWN_FAILURE 0xC86B6003u
#define BREV_FUNCTION_TABLE_INIT_FAILURE 0xC86B6006u
#define BREV_HUX_INIT_FAILED 0xC86B6009u
#define BREV_CALLBACK_NOT_REGISTERED 0xC86B600Bu
#define BREV_ADAPTER_NOT_READY 0xC86B600Cu
#define BREV_TXRX_LIST_FULL 0xC86B600Du
#define BREV_TXRX_LIST_EMPTY 0xC86B600Eu
#define BREV_LOOPBACK_FAILED 0xC86B7015u
#define BREV_ADAPTER_LIST_NOT_GENERATED 0xC86B7016u
#define BREV_PACKET_NOT_RECEIVED 0xC86B7014u
#define BREV_PACKET_FAILED_VALIDATION 0x486B701Au
#define BREV_TEST_NOT_SUPPORTED 0xC86B8014u

typedef struct {
    HUX_STATUS Code;
    const char* Text;
} BREV_STATUS_CODE_ENTRY;

// Every facility-0xB code with the text the framework registers for it.
std::span<const BREV_STATUS_CODE_ENTRY> _BrevStatusCodeTable(void);

// Registers a code of the table with its text (the first registration of a
// code keeps its text) and returns the code. A value the table does not
// hold is returned unchanged and not registered.
HUX_STATUS _BrevMakeCode(HUX_STATUS Code);

// The text of a code as the core knows it, copied into Buffer. Length is in
// bytes with the terminator: in, the buffer's size; out, the size the whole
// text needs.
HUX_STATUS BrevGetStatusCodeString(HUX_STATUS Code, CHAR* Buffer, UINT32* Length);

// The core's text of a code for the debug log: never NULL.
const char* _BrevStatusText(HUX_STATUS Code);
