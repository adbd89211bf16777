// The gigabit family's management-firmware tests (host interface, self
// test, status report) and the PHY power-down and link-disconnect tests of
// the type-8 PHY.
#pragma once

#include "diag/brevapi.h"

// The management status codes slot 45 reports (otherwise the self test's
// result).
#define BREV_DRESMO_ADAPTER_NOT_DRESMO 1u
#define BREV_DRESMO_WRONG_NVM_TYPE 2u
#define BREV_DRESMO_DISABLED 3u
#define BREV_DRESMO_FW_CLOCK_ERROR 5u
#define BREV_DRESMO_FW_RESET_LOOP 6u
#define BREV_DRESMO_LAN_CONNECTIVITY_ERROR 8u
#define BREV_DRESMO_PACKET_TYPE_FILTERS_ERROR 9u
// The self test's result when it passed.
#define BREV_DRESMO_SELF_TEST_PASSED 0x0119u

BOOLEAN _BrevOmbrelIsDeviceIdDresmoCapable(UINT16 DeviceId);
HUX_STATUS _BrevOmbrelTestFirmwareInterface(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelRunDresmoSelfTest(BREV_ADAPTER_NODE* Node, UINT32* Result);
HUX_STATUS _BrevOmbrelGetDresmoFirmwareCodes(BREV_ADAPTER_NODE* Node, UINT32* Codes);
HUX_STATUS _BrevOmbrelTestDresmo(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelGetDresmoStatus(BREV_ADAPTER_NODE* Node, UINT32* Overall, UINT32* Code, UINT32* FirmwareState);
HUX_STATUS _BrevOmbrelTestPhyPowerDown(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelTestLinkDisconnect(BREV_ADAPTER_NODE* Node, UINT8 Prepare);
