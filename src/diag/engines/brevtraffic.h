// The link tests, the bit-error-rate, blast and multi-adapter tests, the
// receive-only test, the same-frame transmitter and the wire-speed
// calculation, with the public calls that reach them.
#pragma once

#include "brevengines.h"

// Time-to-link's answer when no lasting link was seen.
#define BREV_TIME_TO_LINK_FAILED 0xFFFFFFFFu
// The blast buffers: room for the largest frame the builder writes with a
// fabric tag in front.
#define BREV_BLAST_BUFFER_BYTES 16392u

// ---- link tests ------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestForLink(BREV_ADAPTER_NODE* Node, UINT32* Stop);
// The answer is a time, not a status. Compare it with BREV_TIME_TO_LINK_FAILED, because a test
// against HUX_SUCCESS would misread both a real time and a failure.
UINT32 _BrevGenericTestTimeToLink(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
UINT32 BrevTestTimeToLink(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
// Listening time 0 means 90,000 ms.
HUX_STATUS _BrevTestForSpanningTree(BREV_ADAPTER_NODE* Node, UINT32 ListeningMilliseconds, BOOLEAN* Seen, UINT32* Stop);
HUX_STATUS BrevTestForSpanningTree(BREV_ADAPTER_NODE* Node, UINT32 ListeningMilliseconds, BOOLEAN* Seen, UINT32* Stop);
// The tunnel tests call this after _BrevStartAdapterForTest and before they poll for link, and
// they give up on any answer but HUX_SUCCESS. A change to its answers therefore changes when those
// tests run at all.
HUX_STATUS _BrevSetPreferredLoopbackMode(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);

// ---- bit-error-rate tests ----------------------------------------------------------------------

HUX_STATUS _BrevGenericPerformBerReceive(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                         BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop);
HUX_STATUS _BrevGenericPerformSmartBerTransmit(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                               BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop);
HUX_STATUS _BrevGenericPerformSmartBerReceive(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                              BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop,
                                              BREV_IEEE_STATISTICS* Statistics);
// Count is 64 bits wide, so a caller that multiplies its way to a count must widen first:
// 5,000,000 times 1,000 wraps in 32-bit arithmetic before it gets here.
HUX_STATUS BrevTestPerformBerReceive(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT64 Count, UINT32* Stop);
HUX_STATUS BrevTestPeformSmartBerTransmit(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32* Stop);
HUX_STATUS BrevTestPeformSmartBerReceive(BREV_ADAPTER_NODE* Node, UINT32 Speed, UINT64 Count, UINT32* Stop,
                                         BREV_IEEE_STATISTICS* Statistics);

// ---- blast transmit ----------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestBlastTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, const CHAR* BlastFile,
                                         UINT32* BlastArgument);
// The block is passed by value, so whatever is written to its fields during the run stays in the
// copy. The generic engine above takes a pointer and can change its caller's block.
HUX_STATUS BrevTestBlastTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                 HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, const CHAR* BlastFile,
                                 UINT32* Stop);

// ---- multi-adapter tests -----------------------------------------------------------------------

HUX_STATUS _BrevGenericTestMultipleAdapterTransmitAndReceive(BREV_TXRX_PARAMETERS* Parameters,
                                                             HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength,
                                                             UINT8* Data, UINT32* Stop);
// DataLength is 16 bits here and in the other calls that take Data. A longer length is cut by the
// conversion without an error: 65,600 would arrive as 64.
HUX_STATUS _BrevGenericMultipleAdapterTransmitAndReceive(BREV_TXRX_PARAMETERS* Parameters, UINT16 DataLength,
                                                         UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevLaunchMultipleAdapterExternalLoopback(BREV_TXRX_PARAMETERS* Parameters, UINT32 Value, UINT32* Stop);
HUX_STATUS _BrevGenericMultiTransmitAndReceiveLockStep(BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop);
// This call takes the block by pointer while the external loopback call below takes it by value,
// so only here can field changes be seen by the caller afterwards.
HUX_STATUS BrevTestMultipleAdapterTransmitAndReceive(BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                                                     UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestMultipleAdapterExternalLoopback(BREV_TXRX_PARAMETERS Parameters, UINT32 Value, UINT32* Stop);

// ---- receive test, same-frame transmit, wire speed --------------------------------------------------

HUX_STATUS _BrevGenericTestReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* Ignored, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT16 DataLength, UINT8* Data,
                        UINT32* Stop);
HUX_STATUS BrevTestReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, HUX_LINK_SETTINGS* LinkSettings,
                           UINT16 DataLength, UINT8* Data, UINT32* Stop);
// The arguments and their order are those of _BrevTransmit and of the call that
// _BrevGenericTestTransmit makes through DiagFunctions.BrevFuncTransmit. An engine has to keep
// this shape to be usable in that slot.
HUX_STATUS _BrevGenericTransmitSamePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                          UINT16 DataLength, UINT8* Data, UINT32* Stop);
// There is no output parameter: the call itself answers only a status, so a caller must not take
// the returned value for a speed.
HUX_STATUS _BrevCalculateCurrentWireSpeed(BREV_ADAPTER_NODE* Node);
