// The diagnostic family of the queue-pair 10-gigabit adapters (hardware
// module 4): the slot fill the family dispatcher runs and the family's own
// slot routines.
#pragma once

#include "diag/brevapi.h"

HUX_STATUS _BrevMellisInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevMellisAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevMellisAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevMellisUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevMellisGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevMellisGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return (which may be more than were written).
HUX_STATUS _BrevMellisGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);
HUX_STATUS _BrevMellisTestEeprom(BREV_ADAPTER_NODE* Node);

// ---- loopbacks and the same-packet engine (mellis_d_loopback.cpp) -----------------------------
// The round limit of the loopback engine for a frame count.
UINT32 _BrevMellisLoopbackRoundLimit(UINT64 PacketsToSend);
HUX_STATUS _BrevMellisLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevMellisTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   HUX_LOOPBACK_MODE Mode);
HUX_STATUS _BrevMellisTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevMellisPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop);
HUX_STATUS _BrevMellisPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32 Extended,
                                                       UINT32* Stop);
// Parameters: a BREV_TXRX_PARAMETERS block whose PacketsToSend is the count.
HUX_STATUS _BrevMellisExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Parameters, UINT8* Text, UINT32* Stop);
HUX_STATUS _BrevMellisPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop);
HUX_STATUS _BrevMellisTransmitAndReceiveSamePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                   UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop);
