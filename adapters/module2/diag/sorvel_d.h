// The diagnostic family of the first 10-gigabit adapters (hardware module
// 2): the slot fill the family dispatcher runs and the family's own slot
// routines.
#pragma once

#include "diag/brevapi.h"

// One row of the register test: a run of dwords written with patterns
// under a write mask and compared under a pattern mask.
typedef struct {
    UINT32 Register;
    UINT32 PatternMask;
    UINT32 WriteMask;
    UINT32 Dwords;
} BREV_SORVEL_REGISTER_ROW;
static_assert(sizeof(BREV_SORVEL_REGISTER_ROW) == 16);

#define BREV_SORVEL_REGISTER_ROWS 17u
extern const BREV_SORVEL_REGISTER_ROW Global_sorvelRegTestMatrix[BREV_SORVEL_REGISTER_ROWS];
// The counters of the node's hardware-statistics block.
#define BREV_SORVEL_HW_COUNTERS 42u

HUX_STATUS _BrevSorvelInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevSorvelAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevSorvelAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevSorvelGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _BrevSorvelUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevSorvelGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics);
HUX_STATUS _BrevSorvelGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevSorvelGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return; 0xC86A0002 when the room was short.
HUX_STATUS _BrevSorvelGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);
HUX_STATUS _BrevSorvelTestEeprom(BREV_ADAPTER_NODE* Node);

// ---- register, interrupt and loopback tests (sorvel_d_tests.cpp) -----------------------------
HUX_STATUS _BrevSorvelTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
void _BrevSorvelClearInterruptMask(HUX_ADAPTER_HANDLE Adapter);
// The cause bits the test raises for a MAC type.
UINT32 _BrevSorvelDetermineInterruptBits(HUX_MAC_TYPE MacType);
BOOLEAN _BrevSorvelTestInterruptOnAdapter(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevSorvelTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevSorvelLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevSorvelTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
