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

// ---- Qav transmit scheduling (jornak) ----------------------------------------------------

// One transmit queue's scheduling settings.
typedef struct {
    UINT8 Enabled;
    UINT32 BufferSize; // 0 to 60
    UINT8 Threshold;   // prefetch, 0 to 16
    UINT8 MainPriority;
    UINT8 QavPriority; // 0 to 3
    UINT8 SrMode;
    UINT32 IdleSlope; // at most 61034
    UINT32 CreditMax;
} BREV_QAV_QUEUE_CONFIGURATION;
static_assert(sizeof(BREV_QAV_QUEUE_CONFIGURATION) == 20);

// The scheduler's settings for one run.
typedef struct {
    UINT32 TxPacketMaxSize;
    UINT8 QavModeActive;
    UINT32 FetchingPolicy; // 0 round robin, 1 most empty first
    UINT32 LaunchPolicy;   // 0 strict priority, 1 stream reservation
    UINT8 FetchTimerEnabled;
    UINT8 LaunchTimerEnabled;
    BREV_QAV_QUEUE_CONFIGURATION* Queues;
    UINT8 NumberOfQueues;
} BREV_QAV_CONFIGURATION;

// The four Qav tests (51 to 54) (slot 101).
HUX_STATUS _BrevJornakQavTestsEngine(BREV_ADAPTER_NODE* Node, UINT32 Test, UINT32 Unused1, UINT32* Unused2);
// Saves (mode 0) or restores (mode 1, only after a save) the 14 registers
// the tests change.
void QavTestsRegistersContext(BREV_ADAPTER_NODE* Node, UINT32 Mode);
HUX_STATUS _BrevConfigureQavTest(BREV_ADAPTER_NODE* Node, UINT32 Test, HUX_LINK_SETTINGS* Link,
                                 BREV_QAV_CONFIGURATION* Config);
HUX_STATUS _BrevSetQavConfigurationGlobalParameters(BREV_ADAPTER_NODE* Node, BREV_QAV_CONFIGURATION* Config);
HUX_STATUS _BrevSetQavConfigurationQueueParameters(BREV_ADAPTER_NODE* Node, UINT8 Queue,
                                                   BREV_QAV_CONFIGURATION* Config);
// The queue to send on next, or 255.
UINT8 _BrevProfileMultiQueueTxTraffic(BREV_ADAPTER_NODE* Node, UINT32 Test, UINT32 Check, UINT32* Underruns);
BOOLEAN _BrevCheckIfTrafficInRange(BREV_ADAPTER_NODE* Node, UINT32 Test, UINT32 Check);
HUX_STATUS _BrevJornakQavPriorityTest(BREV_ADAPTER_NODE* Node);
