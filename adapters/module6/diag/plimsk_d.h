// The diagnostic family of the switch host-interface adapters (hardware
// module 6): the slot fill the family dispatcher runs and the family's own
// slot routines.
#pragma once

#include "diag/brevapi.h"

HUX_STATUS _BrevPlimskInitFuncPointers(BREV_ADAPTER_NODE* Node);

// ---- set-up, statistics and the list of tests (plimsk_d.cpp) ----------------------------------
HUX_STATUS _BrevPlimskAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevPlimskAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevPlimskGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _BrevPlimskUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevPlimskGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevPlimskGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return (which may be more than were written).
HUX_STATUS _BrevPlimskGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);
// Ignored: the slot's stop word, not used here.
HUX_STATUS _BrevPlimskReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Ignored, UINT8* ChecksumGood);
HUX_STATUS _BrevPlimskTestFlash(BREV_ADAPTER_NODE* Node);

// ---- loopbacks and push mode (plimsk_d_loopback.cpp) --------------------------------------------
HUX_STATUS _BrevPlimskLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevPlimskTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode);
HUX_STATUS _BrevPlimskTestQuembitLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                          HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                          UINT32* Stop);
HUX_STATUS _BrevPlimskPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Segmentation, UINT32* Stop);
HUX_STATUS _BrevPlimskPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Segmentation, UINT32* Stop);
HUX_STATUS _BrevPlimskTestPushMode(BREV_ADAPTER_NODE* Node, UINT32* Stop);

// ---- registers and MSI-X (plimsk_d_registers.cpp) -------------------------------------------------
HUX_STATUS _BrevPlimskTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
HUX_STATUS _BrevPlimskTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevPlimskTestAdapterMsiXSingleInterrupt(BREV_ADAPTER_NODE* Node, UINT32 Vector, BOOLEAN Enabled);
