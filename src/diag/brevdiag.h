// The public diagnostic test interface: each call checks its arguments,
// prepares the adapter where its test needs it, marks the node's current
// test status and runs exactly one slot of the node's table. Invalid
// arguments answer 1 before anything else happens, an empty slot
// 0xC86A0003.
#pragma once

#include "brevapi.h"
#include "brevstatus.h"

// Current test status values.
#define BREV_TEST_STATUS_IDLE 0u
#define BREV_TEST_STATUS_RUNNING 1u
#define BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING 7u

// Test identifiers the interface itself names.
#define BREV_TEST_ID_EEPROM 1u
#define BREV_TEST_ID_FIFO 2u
#define BREV_TEST_ID_REGISTER 3u
#define BREV_TEST_ID_MAC_LOOPBACK 5u
#define BREV_TEST_ID_PHY_LOOPBACK 6u
#define BREV_TEST_ID_LOOPBACK 17u
#define BREV_MAX_SUPPORTED_TESTS 67u

// ---- calls that forward to one slot ----------------------------------------

HUX_STATUS BrevCalculateCurrentWireSpeed(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS BrevGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
BOOLEAN BrevIsDesSupported(BREV_ADAPTER_NODE* Node, UINT32 Value);
HUX_STATUS BrevGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
HUX_STATUS BrevTestCircuitBreakerFilter(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics);
HUX_STATUS BrevSetMacAddressPacketClassification(BREV_ADAPTER_NODE* Node, UINT32 Classification, UINT8 Value);
HUX_STATUS BrevTestPhyPowerDown(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestLinkDisconnect(BREV_ADAPTER_NODE* Node, UINT8 Value);
HUX_STATUS BrevTestIov(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredRxFilterTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestFanFailure(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevCheckHwAlarm(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestOverheatingAlarms(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestEee(BREV_ADAPTER_NODE* Node, void* TestArgument, UINT32* Stop);
HUX_STATUS BrevPreconfiguredPeBasicTest(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestAutoload(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredIwarpLoopbackTest(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestPushMode(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevConfigureFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Value,
                                                  BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS BrevCleanUpFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Value,
                                                BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS BrevPreconfiguredExtendedMacLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredExtendedPhyLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestFlashSecurity(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestDresmo(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestFirmwareInterface(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestAdapterMsiXInterrupt(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevSetupVMDqForTest(BREV_ADAPTER_NODE* Node, void* First, void* Second, void* Third, void* Fourth,
                                 UINT8 Value);
HUX_STATUS _BrevLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                         UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                   UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevSetupExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 Value, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevTestIovMailbox(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second, UINT32 Value);
HUX_STATUS _BrevGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);

// The calls that reset the adapter before their slot.
HUX_STATUS BrevTestMemoryShorts(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestEcc(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestTdr(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop);
HUX_STATUS BrevTestDmac(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestShadowRam(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestEeprom(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestFifo(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* Result, UINT32* Stop);
HUX_STATUS BrevTestForModem(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestIPSecurity(BREV_ADAPTER_NODE* Node, void* TestArgument, UINT32* Stop);
HUX_STATUS BrevTestQavBandwidth1Q(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestQavBandwidth2Q(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestQavPriority(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestQavFetchConst(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop);

// ---- calls with behaviour of their own -----------------------------------

HUX_STATUS BrevTestHwAlarm(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevGetDresmoStatus(BREV_ADAPTER_NODE* Node, UINT32* First, UINT32* Second, UINT32* Third);
HUX_STATUS BrevGetCableDiagnostics(void);
BREV_CORRUPTED_PACKET* BrevGetCorruptedPacketData(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevGenericTestTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, UINT16 DataLength,
                                              UINT8* Data, UINT32* Stop);
HUX_STATUS BrevRegisterTxRxCallback(BREV_ADAPTER_NODE* Node, HUX_TIMER_CALLBACK Callback, UINT32 IntervalMilliseconds,
                                    void* Context);
HUX_STATUS BrevUnregisterTxRxCallback(BREV_ADAPTER_NODE* Node);
// Count: in, the list's capacity; out, the number of identifiers.
HUX_STATUS BrevGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* List);
BOOLEAN BrevIsTestSupported(BREV_ADAPTER_NODE* Node, UINT32 TestId);
HUX_STATUS BrevClearAdapterStatistics(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevGenericClearMultiQueueStats(BREV_ADAPTER_NODE* Node);
UINT64 BrevGetPacketsCountReceivedOnQueue(BREV_ADAPTER_NODE* Node, UINT32 Queue);
// Queue 0xFFFFFFFE disables every queue, 0xFFFFFFFF enables every queue.
HUX_STATUS BrevEnableMultiQueueReceiveOnQueue(BREV_ADAPTER_NODE* Node, UINT32 Queue);
#define BREV_ALL_QUEUES_OFF 0xFFFFFFFEu
#define BREV_ALL_QUEUES_ON 0xFFFFFFFFu
HUX_STATUS BrevPerformResetLoop(HUX_ADAPTER_HANDLE Handle, UINT32* Stop, UINT32* Count);
// The IEEE test modes (phytest/brevieee.cpp): the serdes lane switch (byte n of
// Lanes non-zero enables lane n; four lane flags out) and the two test
// runs, which hold the mode until *Stop holds 1 and answer the restore's
// status.
HUX_STATUS BrevSetIeeeHssLanes(BREV_ADAPTER_NODE* Node, UINT32 Lanes);
HUX_STATUS BrevGetIeeeHssLanes(BREV_ADAPTER_NODE* Node, UINT8* Lanes);
HUX_STATUS BrevPerformIeeeHssTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32 Value0, UINT32 Value1, UINT32* Stop);
HUX_STATUS BrevPerformIeeeTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32* Stop);
