// The generic tests of where an adapter delivers received frames and how it
// stamps them: receive-address filters, MAC-address classification and
// VMDq pools, congestion-notification EtherType filters, the multi-queue
// receive loop, flow-director, 5-tuple, RSS, RSC and FCoE steering, the
// IEEE 1588 master, slave and time-stamp tests, and the SR-IOV test.
#pragma once

#include "brevengines.h"
#include "packet/brevpacket.h"

// ---- the time-sync test record ----------------------------------------------------------------

struct _BREV_TIMESYNC_TEST_PARAMETERS {
    BREV_TXRX_PARAMETERS TxRxParameters;
    HUX_TIMESYNC_MODE Mode;
    HUX_TIMESYNC_PERIOD SystemTimerResolution;
    HUX_TIMESYNC_PERIOD TargetTimePeriod;
    UINT8 UseTargetTimeClock;
    HUX_TIMESYNC_PERIOD SyncInterval;
    UINT32 SampleCount;
    UINT8 NoCorrection;
    UINT64 SystemTime;
    UINT64 TxTimestamp;
    UINT64 RxTimestamp;
    UINT64 MeanPathDelay;
    UINT64 SyncSent;
    UINT64 FollowUpSent;
    UINT64 DelayReqSent;
    UINT64 DelayRespSent;
    UINT64 SyncReceived;
    UINT64 FollowUpReceived;
    UINT64 DelayReqReceived;
    UINT64 DelayRespReceived;
    UINT64 T1;
    UINT64 T2;
    UINT64 T3;
    UINT64 T4;
    UINT16 SequenceId;
    UINT64* Samples; // SampleCount pairs {adjustment, T1}; each slave run hangs a new array here, the caller frees it
    UINT32 SamplesStored;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BREV_TIMESYNC_TEST_PARAMETERS) == 360);
static_assert(offsetof(BREV_TIMESYNC_TEST_PARAMETERS, Mode) == 168);
static_assert(offsetof(BREV_TIMESYNC_TEST_PARAMETERS, UseTargetTimeClock) == 196);
static_assert(offsetof(BREV_TIMESYNC_TEST_PARAMETERS, SystemTime) == 220);
static_assert(offsetof(BREV_TIMESYNC_TEST_PARAMETERS, SequenceId) == 348);
#endif

// PTP message types (first byte of the header in host order).
#define BREV_PTP_SYNC 0u
#define BREV_PTP_DELAY_REQ 1u
#define BREV_PTP_FOLLOW_UP 8u
#define BREV_PTP_DELAY_RESP 9u

HUX_STATUS BrevTestTimesyncLoop(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record, UINT32* Stop);
HUX_STATUS _BrevSendOneTimesyncPacket(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record, UINT8 MessageType,
                                      UINT16 SequenceId, UINT32 TimestampLow, UINT32 TimestampHigh);
HUX_STATUS _BrevGenericTestTimesyncMasterMode(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record,
                                              UINT32* Stop);
HUX_STATUS _BrevGenericTestTimesyncSlaveMode(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record,
                                             UINT32* Stop);
HUX_STATUS _BrevGenericTestTimeSyncSupportinHw(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- receive filters, VMDq, congestion notification, multi-queue receive ---------------------------

// The receive-address filter test (slot 70; the stop word is not used).
HUX_STATUS _BrevGenericTestRxFilters(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS _BrevGenericSetMacAddressPacketClassification(BREV_ADAPTER_NODE* Node, UINT8* BaseMac, UINT32 AddressCount,
                                                         BOOLEAN Enable);
// Slot 15: address count (UINT32*), pools (UINT32*), queues per pool
// (UINT32*), contiguous queues (BOOLEAN*), enable.
HUX_STATUS _BrevGenericSetupVMDqForTest(BREV_ADAPTER_NODE* Node, void* AddressCount, void* Pools, void* QueuesPerPool,
                                        void* Contiguous, UINT8 Enable);
HUX_STATUS _BrevGenericTestVMDqSupportInHw(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestBcnRx(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 FilterNumber,
                                 UINT32* Stop);
HUX_STATUS _BrevGenericMultiQueueReceive(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevMultiQueueReceive(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- flow director, 5-tuple, RSS, RSC, FCoE -------------------------------------------------------

// One RSS test vector: addresses (an IPv4 address in the last word), the
// ports (source in the low half), the expected hash and the RSS type (1
// TCP/IPv4, 2 IPv4, 3 TCP/IPv6, 5 IPv6).
typedef struct {
    UINT32 SourceAddress[4];
    UINT32 DestinationAddress[4];
    UINT32 Ports;
    UINT32 Hash;
    UINT32 RssType;
} BREV_RSS_TEST_VECTOR;
static_assert(sizeof(BREV_RSS_TEST_VECTOR) == 44);

#define BREV_RSS_TEST_VECTOR_COUNT 88u
extern const BREV_RSS_TEST_VECTOR Global_HuxRssTestTable[BREV_RSS_TEST_VECTOR_COUNT];

// A test vector in the frame builder's row layout: the builder reads the
// row's kind from the byte after the ports, where the vector keeps its hash.
BREV_RSS_TEST_ENTRY _BrevRssTestEntryForBuilder(const BREV_RSS_TEST_VECTOR& Vector);
// The RSS verification key the vectors were hashed with.
extern const UINT8 Global_HuxRssTestKey[40];

HUX_STATUS BrevInitMultiple5TupleFilters(HUX_ADAPTER_HANDLE* Handle, HUX_5TUPLE_INFO* Info);
HUX_STATUS _BrevConfigureFDFiltersForTest(BREV_ADAPTER_NODE* Node, HUX_FLOWDIRECTOR_INFO* Info);
HUX_STATUS _BrevGenericTestFlowDirectorOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestTupleOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestRssOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestRscOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestFcoeTxRxFeatures(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                            HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- virtual functions ------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestIov(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS _BrevTestIovTwoVfTxRx(BREV_ADAPTER_NODE* First, BREV_ADAPTER_NODE* Second);
