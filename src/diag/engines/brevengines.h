// The framework's generic test machinery: the test dispatcher, the frame
// checks and their counters, register and PHY matrices, register scripts,
// the public calls with fixed parameter blocks, the traffic calls, the
// transmit and receive threads, the sender/responder protocol and the
// traffic engines the families install in their slots.
#pragma once

#include <cstddef>

#include "diag/brevdiag.h"
#include "diag/brevdiag_build.h"

// ---- status codes the engines return ---------------------------------------------------

#define BREV_RESPONDER_NOT_FOUND 0x486B7001u
#define BREV_RESPONDER_FOUND 0x486B7018u
#define BREV_TRANSMIT_FAILURE 0xC86B7004u
#define BREV_TOO_MANY_MISSING_PACKETS 0x886B700Bu
#define BREV_EXTERNAL_LOOPBACK_FAILED 0xC86B7017u
#define BREV_NO_COMMON_LINK_SPEED 0xC86B701Fu
#define BREV_VLAN_VALIDATION_FAILED 0x486B7020u
#define BREV_HW_CONFIGURATION_FAILURE 0xC86B7024u
#define BREV_REGISTER_TEST_FAILED 0xC86B8001u
#define BREV_LINK_TEST_FAILED 0xC86B8007u
#define BREV_SENDER_TEST_FAILED 0xC86B8008u
#define BREV_FLASH_TEST_FAILED 0xC86B8015u
#define BREV_SCRIPT_SYNTAX_ERROR 0xC86B8016u
#define BREV_FLASH_SECURITY_FAILED 0xC86B8029u
// Core codes the engines answer or look for.
#define BREV_ADAPTER_HAS_NO_LINK 0xC86A2008u
#define BREV_HARDWARE_FAILURE 0xC86A2019u
#define BREV_TRANSMIT_TIMED_OUT 0xC86A2024u

// Test phases beyond those of the interface.
#define BREV_TEST_STATUS_WAITING_FOR_LINK 2u
#define BREV_TEST_STATUS_LOCATING_RESPONDER 3u
#define BREV_TEST_STATUS_RESPONDER_FOUND 4u
#define BREV_TEST_STATUS_TRANSMITTING 5u
#define BREV_TEST_STATUS_RECEIVING 6u
#define BREV_TEST_STATUS_PEER_LINKING 8u // + the speed index, 8 to 17

// Whether a test's stop word asks it to stop. A test run without a stop word
// (NULL) is never stopped by it.
inline bool BrevStopped(const UINT32* Stop) { return Stop != nullptr && *Stop == 1; }

// A PacketsToSend or PacketsToReceive of exactly this value has no limit.
#define BREV_NO_PACKET_LIMIT 0x00000000FFFFFFFFull
// Frame buffers of the engines.
#define BREV_ENGINE_BUFFER_BYTES 16384u
// The responder's receive buffer: room for the fabric tag in front.
#define BREV_RESPONDER_BUFFER_BYTES 16392u

// ---- test identifiers and the dispatcher ------------------------------------------------

typedef struct {
    INT32 TestId;
    const char* Name;
} BREV_TEST_NAME_ROW;

// The test-name table, ending with the row {-1, "Unknown"}.
extern const BREV_TEST_NAME_ROW BrevTestNameString[57];

// The name of the first row with the identifier, or "Unknown".
const char* BrevGetTestNameString(INT32 TestId);
// Runs the test of an identifier with the map's fixed arguments; the
// callback runs while it does (interval 0 means 500 ms).
HUX_STATUS BrevPerformDiagnosticTest(BREV_ADAPTER_NODE* Node, HUX_TIMER_CALLBACK Callback, UINT32 Interval,
                                     UINT32 TestId, UINT32* Stop, void* TestArgument, UINT8* Data);

// ---- frame checks and statistics ------------------------------------------------------

// The data CRC of a diagnostic frame: computed over the frame with its CRC
// field (bytes 44-47) zero, stored there most significant byte first.
#define BREV_DATA_CRC_OFFSET 44u
// Bytes 0 to 43 (the frame's headers) are never compared.
#define BREV_COMPARE_START 44u

BOOLEAN _BrevCheckPacketDataCrc(BREV_ADAPTER_NODE* Node, UINT32 PacketFormat, const UINT8* Bytes, UINT32 Length,
                                const UINT8* Frame);
BOOLEAN _BrevFastCheckPacketData(BREV_ADAPTER_NODE* Node, const UINT8* Received, UINT32 ReceivedLength,
                                 const UINT8* Sent, UINT32 SentLength, UINT32 Percentage);
BOOLEAN _BrevFastCheckPacketDataWithHeader(BREV_ADAPTER_NODE* Node, const UINT8* Received, UINT32 ReceivedLength,
                                           const UINT8* Sent, UINT32 SentLength, UINT32 Percentage);
BOOLEAN _BrevFastCheckPacketDataStartingAt(BREV_ADAPTER_NODE* Node, const UINT8* Received, UINT32 ReceivedLength,
                                           const UINT8* Sent, UINT32 SentLength, UINT32 StartOffset);
BOOLEAN _BrevCheckPacketData(BREV_ADAPTER_NODE* Node, UINT32 PacketFormat, const UINT8* Received, UINT32 ReceivedLength,
                             const UINT8* Sent, UINT32 SentLength);
BOOLEAN _BrevValidatePacketAndIncrementStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             const UINT8* Received, UINT32 ReceivedLength, const UINT8* Sent,
                                             UINT32 SentLength);
void _BrevUpdateThreadTxrxStats(BREV_ADAPTER_NODE* Node, UINT32 ThreadCount);
void _BrevFreeThreadContexts(BREV_ADAPTER_NODE* Node, void* Contexts, UINT32 Count);
HUX_STATUS _BrevDetermineSenderResults(BREV_ADAPTER_NODE* Node);

// ---- register and PHY matrices, the cable check ------------------------------------------

typedef struct {
    UINT32 Offset; // MAC register; PHY rows: device in bits 31-16, register in 15-0
    UINT32 Mask;
    UINT32 Expected;
    UINT32 ValueRead;
    UINT32 WriteMask;
    UINT32 WriteValue; // 0: the mask is written
    UINT16 DelayMicroseconds;
    UINT8 WriteFirst;
    UINT8 RowResult; // 1 passed, 0 failed
} BREV_REGISTER_TEST_ROW;
static_assert(sizeof(BREV_REGISTER_TEST_ROW) == 28);

HUX_STATUS BrevTestAdapterRegistersWithMatrix(BREV_ADAPTER_NODE* Node, BREV_REGISTER_TEST_ROW* Rows, UINT32 RowCount,
                                              UINT32* Stop);
HUX_STATUS _BrevGenericTestAdapterRegistersWithMatrix(BREV_ADAPTER_NODE* Node, BREV_REGISTER_TEST_ROW* Rows,
                                                      UINT32 RowCount, UINT32* Stop);
HUX_STATUS _BrevGenericTestPhyRegistersWithMatrix(BREV_ADAPTER_NODE* Node, BREV_REGISTER_TEST_ROW* Rows,
                                                  UINT32 RowCount, UINT32* Stop);
// The external-PHY cable diagnostic (distances in metres, pair D first): 1
// when it completed, 0 when it timed out.
UINT32 _BrevAquantiaPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Distance0, UINT32* Distance1, UINT32* Distance2,
                                    UINT32* Distance3, UINT8* CableGood);

// ---- register scripts ------------------------------------------------------------------

enum : UINT32 {
    BREV_SCRIPT_READ = 1,
    BREV_SCRIPT_COMPARE = 2,
    BREV_SCRIPT_WRITE = 3,
    BREV_SCRIPT_DELAY = 4,
};
enum : UINT32 {
    BREV_SCRIPT_CSR = 1,
    BREV_SCRIPT_PHY = 2,
    BREV_SCRIPT_FIFO = 3,
    BREV_SCRIPT_EEPROM = 4,
    BREV_SCRIPT_FLASH = 5,
    BREV_SCRIPT_PCI = 6,
    BREV_SCRIPT_MSIX = 7,
};
#define BREV_SCRIPT_NO_MASK 0xFFFFFFFFu
// A script line is at most 255 characters.
#define BREV_SCRIPT_LINE_BYTES 256u

HUX_STATUS BrevParseScriptFile(BREV_ADAPTER_NODE* Node, const CHAR* Path, UINT32* Line);
// Parses an open script file (a descriptor of the host interface).
HUX_STATUS _BrevParseOpenScriptFile(BREV_ADAPTER_NODE* Node, int File, UINT32* Line);
HUX_STATUS _BrevAddRegisterScriptNode(BREV_ADAPTER_NODE* Node, UINT32 Operation, UINT32 MemoryType, UINT32 Offset,
                                      UINT32 Value, UINT32 Mask, UINT32 Line);
HUX_STATUS BrevTestRegistersFromScriptStructure(BREV_ADAPTER_NODE* Node, UINT32* Offset, UINT32* Value, UINT32* Line);
HUX_STATUS BrevTestRegistersFromScriptFile(BREV_ADAPTER_NODE* Node, const CHAR* Path, UINT32* Offset, UINT32* Value,
                                           UINT32* Line);
HUX_STATUS _BrevTestRegistersFromScriptStructure(BREV_ADAPTER_NODE* Node, UINT32* Offset, UINT32* Value, UINT32* Line);
UINT32 _BrevSetBitsWithMask(UINT32 Old, UINT32 New, UINT32 Mask, UINT32 Bits);
BOOLEAN _BrevCompareBitsWithMask(UINT32 First, UINT32 Second, UINT32 Mask, UINT32 Bits);

// ---- public calls with fixed parameter blocks --------------------------------------------

HUX_STATUS BrevTestWakeUpFilters(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestNfsPacketIdentification(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestDceArbiters(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestVMDqSupportInHw(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestPortVlan(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestVlan(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestVxlanFiltering(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestNvgreFiltering(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestVxlanOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestNvgreOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestFlowDirectorOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestFcoeTxRxFeatures(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestTimeSyncOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestIpSecTsoOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestBcnTx(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestIpSecOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestMacSecOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestTupleOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTest5TupleOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestRscOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestRss(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestSctpTxCrcOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestSctpRxCrcOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestRxChecksumOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestTxChecksumOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestBcnRx(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32 Selector, UINT32* Stop);
HUX_STATUS BrevTestIovTransmitAndReceive(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredMacLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredPhyLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredPcsPhyLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredSwitchLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevPreconfiguredTsoTest(BREV_ADAPTER_NODE* Node, UINT32* Stop);

// The standard blocks of these calls (every other field zero).
void _BrevSetStandardOffloadPreset(BREV_TXRX_PARAMETERS* Parameters);
void _BrevSetStandardLoopbackPreset(BREV_TXRX_PARAMETERS* Parameters);

// ---- traffic, loopback, network, BER, link and flash calls -----------------------------------

HUX_STATUS BrevTestTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, HUX_LINK_SETTINGS* LinkSettings,
                            UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, UINT16 DataLength,
                                      UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestTransmitAndReceiveLockStep(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                              UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestTransmitAndReceiveLockStepWithLink(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                                      HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination,
                                                      UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestSender(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength,
                          UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestPcsPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                  HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestSwitchLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                  HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestTcvrLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, HUX_LINK_SETTINGS* LinkSettings,
                            UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestExternalLoopback(BREV_ADAPTER_NODE* Node, void* TestArgument, UINT8* Data, UINT32* Stop);
HUX_STATUS BrevTestForLink(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS BrevTestFlash(BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevTestPerformBerTransmit(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT64 Count, UINT32* Stop);
HUX_STATUS BrevFindResponderOnNetwork(BREV_ADAPTER_NODE* Node, UINT8* Address, HUX_LINK_SETTINGS* LinkSettings,
                                      UINT32* Stop);
HUX_STATUS BrevStrictNetworkTest(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32 Packets, UINT32 Retry,
                                 UINT32* Stop);
HUX_STATUS BrevPreconfiguredNetworkTest(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevMultispeedStrictNetworkTest(BREV_ADAPTER_NODE* Node, UINT32 Packets, UINT32 Retry, UINT32* Stop);
HUX_STATUS BrevTestDualAdapterSenderResponder(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second,
                                              BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                                              UINT32 Value, UINT8* Data, UINT32* Stop);
// Wrappers of the interface.
HUX_STATUS BrevSendCommandPacket(BREV_ADAPTER_NODE* Node, UINT8* Destination, UINT32 Command, void* Data, UINT32 Size);
BOOLEAN BrevPollForValidLinkState(BREV_ADAPTER_NODE* Node, UINT32* Stop, UINT32 Timeout);
// Opens the adapter at the peer location and runs the peer test against it.
HUX_STATUS BrevTestPeerSenderResponder(BREV_ADAPTER_NODE* Node, HUX_DEVICE_LOCATION* PeerLocation, UINT32* Stop);
HUX_STATUS _BrevGenericTestFlashSecurity(BREV_ADAPTER_NODE* Node);

// ---- link ------------------------------------------------------------------------------

BOOLEAN _BrevCheckForValidLinkState(BREV_ADAPTER_NODE* Node);
// Time-out 0 means 20,000 ms.
BOOLEAN _BrevPollForValidLinkState(BREV_ADAPTER_NODE* Node, UINT32* Stop, UINT32 Timeout, UINT8 IgnoreLink);

// ---- threads and thread contexts ------------------------------------------------------------

// The per-queue thread context (ten 32-bit words on the product target).
typedef struct {
    BREV_ADAPTER_NODE* Node;
    BREV_TXRX_PARAMETERS* Parameters;
    UINT8* BaseMac;
    UINT32 QueueIndex;
    UINT32 DataLength;
    UINT8* Data;
    UINT32 Unused;
    UINT32 ThreadHandle;
    UINT32* Stop;
    HUX_STATUS Result;
} BREV_THREAD_CONTEXT;

typedef struct {
    BREV_ADAPTER_NODE* Node;
    BREV_TXRX_PARAMETERS* Parameters;
    UINT64 PacketsToSend;
    UINT8* TxBuffer;
    UINT32* Stop;
    UINT8* Destination;
    UINT16 DataLength;
    UINT8* Data;
    HUX_STATUS Result;
} BREV_TX_THREAD_CONTEXT;

typedef struct {
    BREV_ADAPTER_NODE* Node;
    BREV_TXRX_PARAMETERS* Parameters;
    UINT8* ReferenceFrame;
    UINT32 ReferenceLength;
    UINT8* RxBuffer;
    UINT32 RxLength;
    UINT32* Stop;
    HUX_STATUS Result;
} BREV_RX_THREAD_CONTEXT;

typedef struct {
    BREV_ADAPTER_NODE* Node;
    BREV_TXRX_PARAMETERS* Parameters;
    UINT64 PacketsRemaining; // BREV_NO_PACKET_LIMIT is never decremented
    UINT32 PacketsPerCall;
    UINT32* Stop;
    HUX_STATUS Result;
} BREV_SAME_PACKET_THREAD_CONTEXT;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BREV_THREAD_CONTEXT) == 40);
#endif

UINT32 _BrevGenericTransmitThread(void* Context);
UINT32 _BrevGenericReceiveThread(void* Context);
UINT32 _BrevGenericTransmitSamePacketThread(void* Context);
UINT32 _BrevGenericTransmitReceiveThread(void* Context);
BREV_THREAD_CONTEXT* _BrevAllocateAndInitializeThreadContexts(BREV_ADAPTER_NODE* Node, HUX_SPIN_LOCK* Lock,
                                                              UINT32 ThreadCount);
HUX_STATUS _BrevCreateAndWaitForThreads(HUX_THREAD_FUNCTION Function, BREV_THREAD_CONTEXT* Contexts,
                                        UINT32 ThreadCount);
UINT32 BrevGetTxrxThreadCount(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevSetTxRxQueue(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, BOOLEAN Transmit);
void _BrevDetermineAndRunTxRxCallback(BREV_ADAPTER_NODE* Node);
UINT32 _BrevPollForPendingRxResource(BREV_ADAPTER_NODE* Node, UINT32 Queue, UINT32 TimeoutMilliseconds);
HUX_STATUS _BrevSendOnePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Queue, UINT8* Frame,
                              UINT32 Length, UINT32* TransmitFlags);
HUX_STATUS _BrevPollForAndReceivePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Queue,
                                        UINT8* Buffer, UINT32* Length, UINT32* Stop, UINT32* ReceiveFlags);
BOOLEAN _BrevIsPacketMyPacketOnQueue(BREV_ADAPTER_NODE* Node, const UINT8* Frame, BREV_TXRX_PARAMETERS* Parameters,
                                     UINT32 Queue);
BOOLEAN _BrevIsPacketMyPacket(BREV_ADAPTER_NODE* Node, const UINT8* Frame, BREV_TXRX_PARAMETERS* Parameters);
BOOLEAN _BrevStartAdapterForTest(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                 HUX_LINK_SETTINGS* LinkSettings, BOOLEAN EnableUnits);
HUX_STATUS _BrevSetIpSec(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 FrameNumber);
HUX_STATUS _BrevSetVlanTxFlag(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32* DescriptorWord,
                              UINT32* VlanId);
HUX_STATUS _BrevGetVlanResult(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 ExpectedWord,
                              UINT32 ReceivedWord, UINT32 VlanId, HUX_STATUS ReceiveStatus);
BOOLEAN _BrevCheckIfTxOffloadIsRequired(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);

// Puts the process-wide queue rotation counters back to 0 (tests only: a
// run starts from the state of a fresh process).
void _BrevResetQueueRotationForTest(void);

// ---- the sender/responder protocol ------------------------------------------------------------

enum : UINT32 {
    BREV_COMMAND_DATA = 0,
    BREV_COMMAND_RESET_ADAPTER = 1,
    BREV_COMMAND_STOP = 3,
    BREV_COMMAND_CLEAR_STATISTICS = 4,
    BREV_COMMAND_START_BER_TRANSMIT = 5,
    BREV_COMMAND_GET_IEEE_STATISTICS = 6,
};
#define BREV_COMMAND_FRAME_BYTES 100u
#define BREV_COMMAND_DATA_BYTES 70u

#pragma pack(push, 1)
// The 100-byte command frame; multi-byte numbers low byte first.
typedef struct {
    UINT8 Destination[6];
    UINT8 Source[6];
    UINT8 Length[2];    // 0x64 0x00
    CHAR Signature[12]; // "BREV COMMAND", no terminator
    UINT8 Command[4];
    UINT8 Data[BREV_COMMAND_DATA_BYTES];
} BREV_COMMAND_FRAME;
#pragma pack(pop)
static_assert(sizeof(BREV_COMMAND_FRAME) == BREV_COMMAND_FRAME_BYTES);
static_assert(offsetof(BREV_COMMAND_FRAME, Command) == 26);

HUX_STATUS _BrevSendCommandPacket(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 Command, const void* Data,
                                  UINT32 Size);
BOOLEAN _BrevPacketHasDiagnosticSignature(const UINT8* Frame);
HUX_STATUS _BrevLocateResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                                UINT8* Responder, UINT32* Stop);
HUX_STATUS _BrevFindResponder(BREV_ADAPTER_NODE* Node, UINT8* Responder, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestSender(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings,
                                  UINT16 DataLength, UINT32 Value, UINT32* Stop);
HUX_STATUS _BrevGenericTestSenderLockStep(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings,
                                          UINT16 DataLength, UINT8* Data, UINT32 PacketFormat, UINT32* Stop);
HUX_STATUS _BrevGenericTestResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Value,
                                     UINT32* Stop);
HUX_STATUS _BrevGenericTestDualAdapterSenderResponder(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second,
                                                      BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                                                      UINT32 Value, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevGenericTestPeerSenderResponder(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Peer,
                                               BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop);
BOOLEAN _BrevGenericTestPeerSenderResponderReset(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Peer,
                                                 HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- transmit-and-receive engines -----------------------------------------------------------

HUX_STATUS _BrevGenericTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                          UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevGenericTransmitAndReceiveSamePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                    UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop);

// ---- transmit-only engines, the responder loop, transmit to responder ------------------------------

HUX_STATUS _BrevGenericTestTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                    HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, UINT16 DataLength, UINT8* Data,
                                    UINT32* Stop);
HUX_STATUS _BrevTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                         UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevGenericPerformBerTransmit(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                          BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop);
HUX_STATUS _BrevCustomBlastTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Unused,
                                    UINT32* Stop);
HUX_STATUS _BrevGenericActAsResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, void* Unused,
                                      UINT32* Stop);
HUX_STATUS _BrevTransmitToResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                    UINT32 Unused, UINT16 DataLength, UINT8* Data, UINT32* Stop);

// ---- the families' loopback rounds (brevrounds.cpp) -------------------------------------------

// How a family runs its loopback rounds: its engine's name for the log
// lines, where the frames go, how many restarts a run may take, and whether
// a run goes on until PacketsToSend frames came back (else until that many
// were sent).
typedef struct {
    const char* Name;
    UINT8* Destination;
    UINT64 RoundLimit;
    BOOLEAN UntilReceived;
} BREV_LOOPBACK_ROUNDS;

// The round limit of a family's loopback engine for a frame count: 3, or a
// round for every 5,000 frames above 19,999.
UINT64 _BrevLoopbackRoundLimit(UINT64 PacketsToSend);
// Runs the lock-step engine in rounds while the run lasts. A round whose
// frame went missing restarts the adapter and goes on, unless the stop word
// is set, the round sent at most one frame, the restarts ran out or the
// hardware counted too many errors. The units are on when it is called.
HUX_STATUS _BrevRunLoopbackRounds(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                  HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                  const BREV_LOOPBACK_ROUNDS* Rounds);
// A family's loopback test in one loopback mode around its loopback engine
// (slot 0's kind): the adapter's statistics cleared and the adapter
// started, the caller's link settings or else the adapter's current ones
// given the mode, the engine run on them, the settings' mode put back to
// none and the link reset with them, the adapter stopped. Answers the
// engine's status.
HUX_STATUS _BrevRunLoopbackTest(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                UINT32 LoopbackMode, BREV_LOOPBACK Engine);
// The end of every loopback run after its units were turned on: a 5 ms wait,
// the units off, the adapter's statistics copied into the node's buffer
// (HardwareStatsBytes), and a passing run that sent nothing made a failure.
HUX_STATUS _BrevEndLoopbackRounds(BREV_ADAPTER_NODE* Node, HUX_STATUS Status, const char* Name,
                                  UINT32 HardwareStatsBytes);

// ---- lock-step engines ----------------------------------------------------------------------

HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStep(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                      UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStepWithTxOffload(BREV_ADAPTER_NODE* Node,
                                                                   BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                                                   UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance(BREV_ADAPTER_NODE* Node,
                                                                      BREV_TXRX_PARAMETERS* Parameters,
                                                                      UINT8* Destination, UINT16 DataLength,
                                                                      UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStepEx(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                        UINT8* Destination, UINT16 DataLength, UINT8* Data,
                                                        UINT32* Stop);
HUX_STATUS _BrevGenericTransmitToSenderLockStep(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings,
                                                UINT16 DataLength, UINT8* Data, UINT32 PacketFormat, UINT8* Destination,
                                                UINT32* Stop);

// Link, bit-error-rate, blast, multi-adapter and receive tests.
#include "brevtraffic.h"
// ---- interrupt and MSI/MSI-X tests (brevinterrupt.cpp) ---------------------------------------

#define BREV_INTERRUPT_TEST_FAILED 0xC86B8002u
// Fills the node's interrupt-test records: one MSI-X vector per set bit of
// the adapter's vector mask, landing in one DMA page, and the MSI landing
// page.
HUX_STATUS BrevSetExtendedInterruptCapabilities(BREV_ADAPTER_NODE* Node);
// Frees the node's vector records and both landing pages.
void _BrevFreeExtendedInterruptCapabilities(BREV_ADAPTER_NODE* Node);
// Switches between MSI (ChooseMsi TRUE) and MSI-X, saving the control
// dwords it changes (Set TRUE), or writes the saved ones back (Set FALSE).
HUX_STATUS _BrevGenericSetMsiTypeInterrupts(BREV_ADAPTER_NODE* Node, BOOLEAN ChooseMsi, BOOLEAN Set,
                                            UINT32* SavedMsiControl, UINT32* SavedMsixControl);
// Saves the vectors' MSI-X table entries into SaveArea (four words each) and
// points them at the landing words (SetUp TRUE), or writes them back.
void _BrevGenericSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT32* SaveArea, BOOLEAN SetUp);
// The same for at most MostEntries vectors (a save area of that many entries).
void _BrevSetupAndRestoreMsixEntries(BREV_ADAPTER_NODE* Node, UINT32* SaveArea, BOOLEAN SetUp, UINT32 MostEntries);
// Raises each listed cause bit through the cause-set register and checks
// the cause register and the MSI message (Causes: 32 entries).
HUX_STATUS _BrevGenericTestMsiInterrupts(BREV_ADAPTER_NODE* Node, UINT32 CauseRead, UINT32 CauseSet, UINT32 MaskClear,
                                         UINT32 MaskSet, const BOOLEAN* Causes);
