// The diagnostic family of the 100-megabit adapters (hardware module 1): the
// slot fill the family dispatcher runs and the family's own slot routines.
#pragma once

#include "diag/brevapi.h"

// The two cable routines of the family's later controllers (slots 42 and
// 80). They come with the PHY's cable diagnostics; while they are not built
// their slots stay empty.
typedef struct {
    const char* CableName;
    const char* TdrName;
    BREV_GET_CABLE_QUALITY Cable; // NULL while the routine is not built
    BREV_TEST_TDR Tdr;            // NULL while the routine is not built
} BREV_FENNIC_CABLE_ROUTINES;
extern const BREV_FENNIC_CABLE_ROUTINES Global_BrevFennicCableRoutines;

// The per-speed frame counts the external loopback takes.
typedef struct {
    UINT32 Count10;
    UINT32 Count100;
} BREV_FENNIC_EXTERNAL_COUNTS;
static_assert(sizeof(BREV_FENNIC_EXTERNAL_COUNTS) == 8);

HUX_STATUS _BrevFennicInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevFennicAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevFennicAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevFennicGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _BrevFennicUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevFennicGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics);
HUX_STATUS _BrevFennicGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevFennicGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return (which may be more than were written).
HUX_STATUS _BrevFennicGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);
HUX_STATUS _BrevFennicTestForModem(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevFennicIsDesSupported(BREV_ADAPTER_NODE* Node, UINT32 Kind);
HUX_STATUS _BrevFennicTestEeprom(BREV_ADAPTER_NODE* Node);

// ---- register and interrupt tests (fennic_d_registers.cpp) ------------------------------------
HUX_STATUS _BrevFennicTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
HUX_STATUS _BrevFennicTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);

// ---- loopback tests (fennic_d_loopback.cpp) ---------------------------------------------------
HUX_STATUS _BrevFennicLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevFennicTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevFennicTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevFennicPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop);
// Counts: a BREV_FENNIC_EXTERNAL_COUNTS record.
HUX_STATUS _BrevFennicExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop);
HUX_STATUS _BrevFennicPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop);
HUX_STATUS _BrevFennicTestExternalLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                           UINT32* Stop);
