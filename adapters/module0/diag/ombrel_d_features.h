// The gigabit diagnostic family's feature tests: the circuit-breaker filter
// test, the thermal trip-point test, the DMA-coalescing test, the 5-tuple
// filter set-up, the SCTP CRC and IPv4 receive-checksum checks, the PF/VF
// mailbox test and the Qav transmit-scheduling tests.
#pragma once

#include "diag/brevapi.h"
#include "diag/brevdiag_table.h"

// Stores this topic's slots in the node's table by the adapter's MAC type.
void _BrevOmbrelFillFeatureTestSlots(BREV_ADAPTER_NODE* Node, UINT32 MacType);

// Circuit breaker (slot 48) and its register test (in no slot).
HUX_STATUS _BrevIYeskarnTestCircuitBreakerFilter(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevIYeskarnTestCircuitBreakerRegisters(BREV_ADAPTER_NODE* Node);
BOOLEAN _BrevIsCBDiagnosticEnabled(HUX_ADAPTER_HANDLE Adapter);

// Thermal trip points (slot 95).
HUX_STATUS _BrevOmbrelTestOverheatingAlarms(BREV_ADAPTER_NODE* Node);
// DMA coalescing (slot 100).
HUX_STATUS _BrevJornakTestDmac(BREV_ADAPTER_NODE* Node);
// 5-tuple filters for the generic 5-tuple test (slot 14).
HUX_STATUS _BrevOmbrelConfigureTupleFiltersForTest(BREV_ADAPTER_NODE* Node, HUX_5TUPLE_INFO* Info, UINT32 Unused);
// The SCTP CRC check of one received frame (slot 13).
HUX_STATUS _BrevOmbrelValidateSctpTxRxOffload(BREV_ADAPTER_NODE* Node, UINT32 PacketType, UINT32 Unused1, UINT32 Status,
                                              UINT32 Unused2, UINT32 ExpectedCrc, UINT8* Frame, UINT32 Corrupted);
// The IPv4 receive-checksum check of the next frame (slot 10); *Good tells
// whether the hardware found the header checksum good.
HUX_STATUS _BrevOmbrelReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Unused, UINT8* Good);
// The PF to VF mailbox round trip (slot 12).
HUX_STATUS _BrevOmbrelTestIovMailbox(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Unused1, UINT32 Unused2);
