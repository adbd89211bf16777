// The diagnostic operation table: 106 slots in their fixed order, held in
// every diagnostic adapter node. The family that accepts an adapter fills
// the slots when the node is opened; an empty slot means the family does not
// offer the operation. Every slot takes the node first and answers a
// HUX_STATUS (slots 41 and 81 answer a boolean in the low byte).
#pragma once

#include <cstddef>

#include "brevdiag_params.h"
#include "types/hux_adapter_types.h"

// Describes the diagnostic table once, as a macro list, and expands that list into the function
// pointer types, the table's members and the checks on their positions. The slot names are
// expanded from it too, so an edit to one entry reaches all of them. A node is first given an
// empty table, then offered to the families, and only after that are its slots called, with the
// node as first argument. The node type is just named at this point because the dependency is
// circular: the node holds the table, and the slots take a pointer to the node.
typedef struct _BREV_ADAPTER_NODE BREV_ADAPTER_NODE;
// Records defined with the tests that use them (the IEEE test modes' run
// record with the test modes, phytest/ieee.h).
typedef struct _BREV_CABLE_QUALITY_RESULT BREV_CABLE_QUALITY_RESULT;
// Slots 35 and 36 take this record by pointer, so its name is enough to declare them and its
// layout is not needed here. Code that reads or fills the record must include its full definition.
typedef struct _BREV_TIMESYNC_TEST_PARAMETERS BREV_TIMESYNC_TEST_PARAMETERS;
// None of the slots in the list takes this record. The typedef makes the name usable for pointers
// without bringing in the layout.
typedef struct _IEEE_TEST_PARAMETERS IEEE_TEST_PARAMETERS;

// The IEEE statistics a family reads for slot 8: six 64-bit counters.
typedef struct {
    // Slot 8 receives a pointer to this record, so the caller provides the storage. The field
    // order is part of the contract between caller and family routine: swapping two counters would
    // keep the size, pass the check below and still mix up the values.
    UINT64 GoodPacketsReceived;
    UINT64 CrcErrors;
    UINT64 MissedPackets;
    // Three counters that are told apart only by index. They complete the six, so dropping or
    // adding one changes the record's size and trips the check that follows.
    UINT64 Counters[3];
} BREV_IEEE_STATISTICS;
// Six counters of eight bytes give 48, which also shows that no padding was added. The check
// covers the total only, not the order of the fields.
static_assert(sizeof(BREV_IEEE_STATISTICS) == 48);

// Argument conventions after the node: P parameter block, L link settings to
// apply (NULL keeps the link), M destination MAC (6 bytes; NULL all ones),
// n length and D bytes of caller frame data, S the caller's stop word (1
// stops the test), F a file path.
#define BREV_SLOT_ARGUMENTS(...) BREV_ADAPTER_NODE* __VA_OPT__(, ) __VA_ARGS__
// The pointer is not const, so a routine may write to the caller's block. A caller who wants to
// keep the original description should pass a copy, which is complete because the block is plain
// data.
#define BREV_SLOT_P BREV_TXRX_PARAMETERS*
// Usually follows the parameter block, but slots 29 and 30 take the link settings first. The two
// pointer types differ, so passing them in the wrong order does not compile.
#define BREV_SLOT_L HUX_LINK_SETTINGS*
// Expands to the same type as BREV_SLOT_D, so the compiler cannot tell a destination address from
// frame data. Slot 26 takes the address, then the length, then the data; swapping the two pointers
// there would compile and use each for the other's purpose.
#define BREV_SLOT_M UINT8*
// In the slots that take a length for this data, it is the UINT16 just before the pointer. Slot 79
// is the exception: it takes the data with no length argument.
#define BREV_SLOT_D UINT8*
// Passed as a pointer so that the caller can change the word while the test runs. It must
// therefore stay valid until the routine returns. ClearStop stores 0 through it before a test
// starts and accepts a null pointer.
#define BREV_SLOT_S UINT32*

// X(slot, name, pointer type, arguments after the node)
#define BREV_DIAG_SLOTS(X)                                                                                             \
    X(0, Loopback, BREV_LOOPBACK, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S))                        \
    X(1, TransmitAndReceive, BREV_TRANSMIT_AND_RECEIVE, (BREV_SLOT_P, BREV_SLOT_M, UINT16, BREV_SLOT_D, BREV_SLOT_S))  \
    X(2, Transmit, BREV_TRANSMIT, (BREV_SLOT_P, BREV_SLOT_M, UINT16, BREV_SLOT_D, BREV_SLOT_S))                        \
    X(3, BlastTransmit, BREV_BLAST_TRANSMIT, (BREV_SLOT_P, BREV_SLOT_M, BREV_SLOT_S))                                  \
    X(4, SetupExternalLoopback, BREV_SETUP_EXTERNAL_LOOPBACK, (UINT32, BREV_SLOT_P))                                   \
    X(5, UpdateTxStats, BREV_UPDATE_TX_STATS, (BREV_SLOT_P))                                                           \
    X(6, AllocateHwStats, BREV_ALLOCATE_HW_STATS, ())                                                                  \
    X(7, GetDefaultLinkSettings, BREV_GET_DEFAULT_LINK_SETTINGS, (BREV_SLOT_L))                                        \
    X(8, GetIeeeStats, BREV_GET_IEEE_STATS, (BREV_IEEE_STATISTICS*))                                                   \
    X(9, SetMacAddressPacketClassification, BREV_SET_MAC_ADDRESS_PACKET_CLASSIFICATION, (UINT32, UINT8))               \
    X(10, ReceiveAndCheckIpv4Checksum, BREV_RECEIVE_AND_CHECK_IPV4_CHECKSUM, (BREV_SLOT_P, BREV_SLOT_S, UINT8*))       \
    X(11, AdapterSpecificInit, BREV_ADAPTER_SPECIFIC_INIT, (UINT32))                                                   \
    X(12, TestIovMailbox, BREV_TEST_IOV_MAILBOX, (BREV_ADAPTER_NODE*, UINT32))                                         \
    X(13, SctpOffloadCheck, BREV_SCTP_OFFLOAD_CHECK, (UINT32, UINT32, UINT32, UINT32, UINT32, UINT8*, UINT32))         \
    X(14, ConfigureTupleFilters, BREV_CONFIGURE_TUPLE_FILTERS, (HUX_5TUPLE_INFO*, UINT32))                             \
    X(15, SetupVMDqForTest, BREV_SETUP_VMDQ_FOR_TEST, (void*, void*, void*, void*, UINT8))                             \
    X(16, TestLoopback, BREV_TEST_LOOPBACK, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S, UINT32))      \
    X(17, TestPhyLoopback, BREV_TEST_PHY_LOOPBACK, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S))       \
    X(18, TestPcsPhyLoopback, BREV_TEST_PCS_PHY_LOOPBACK,                                                              \
      (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S))                                                    \
    X(19, TestMacLoopback, BREV_TEST_MAC_LOOPBACK, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S))       \
    X(20, TestSwitchLoopback, BREV_TEST_SWITCH_LOOPBACK, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S)) \
    X(21, TestTcvrLoopback, BREV_TEST_TCVR_LOOPBACK, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S))     \
    X(22, TestAdapterRegisters, BREV_TEST_ADAPTER_REGISTERS, (UINT32*, BREV_SLOT_S))                                   \
    X(23, TestAdapterInterrupt, BREV_TEST_ADAPTER_INTERRUPT, ())                                                       \
    X(24, TestFifo, BREV_TEST_FIFO, (BREV_SLOT_S))                                                                     \
    X(25, TestForLink, BREV_TEST_FOR_LINK, (BREV_SLOT_S))                                                              \
    X(26, TestTransmit, BREV_TEST_TRANSMIT, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_M, UINT16, BREV_SLOT_D, BREV_SLOT_S)) \
    X(27, TestBlastTransmit, BREV_TEST_BLAST_TRANSMIT,                                                                 \
      (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_M, const CHAR*, BREV_SLOT_S))                                               \
    X(28, TestReceive, BREV_TEST_RECEIVE, (BREV_SLOT_P, BREV_SLOT_L, UINT16, BREV_SLOT_D, BREV_SLOT_S))                \
    X(29, TestPerformBerTransmit, BREV_TEST_PERFORM_BER_TRANSMIT, (BREV_SLOT_L, BREV_SLOT_P, BREV_SLOT_S))             \
    X(30, TestPerformBerReceive, BREV_TEST_PERFORM_BER_RECEIVE, (BREV_SLOT_L, BREV_SLOT_P, BREV_SLOT_S))               \
    X(31, TestTransmitAndReceive, BREV_TEST_TRANSMIT_AND_RECEIVE,                                                      \
      (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_M, UINT16, BREV_SLOT_D, BREV_SLOT_S))                                       \
    X(32, TestSender, BREV_TEST_SENDER, (UINT32, BREV_SLOT_L, UINT16, UINT32, BREV_SLOT_S))                            \
    X(33, TestResponder, BREV_TEST_RESPONDER, (BREV_SLOT_P, UINT32, BREV_SLOT_S))                                      \
    X(34, TestEeprom, BREV_TEST_EEPROM, ())                                                                            \
    X(35, TestTimesyncMaster, BREV_TEST_TIMESYNC_MASTER, (BREV_TIMESYNC_TEST_PARAMETERS*, BREV_SLOT_S))                \
    X(36, TestTimesyncSlave, BREV_TEST_TIMESYNC_SLAVE, (BREV_TIMESYNC_TEST_PARAMETERS*, BREV_SLOT_S))                  \
    X(37, TestTransmitAndReceiveLockStep, BREV_TEST_TRANSMIT_AND_RECEIVE_LOCK_STEP,                                    \
      (BREV_SLOT_P, BREV_SLOT_M, UINT16, BREV_SLOT_D, BREV_SLOT_S))                                                    \
    X(38, TestTransmitAndReceiveIncPayload, BREV_TEST_TRANSMIT_AND_RECEIVE_INC_PAYLOAD,                                \
      (BREV_SLOT_P, UINT32, BREV_SLOT_S))                                                                              \
    X(39, TestIPSecurity, BREV_TEST_IP_SECURITY, (void*, BREV_SLOT_S))                                                 \
    X(40, TestForModem, BREV_TEST_FOR_MODEM, ())                                                                       \
    X(41, IsDesSupported, BREV_IS_DES_SUPPORTED, (UINT32))                                                             \
    X(42, GetCableQuality, BREV_GET_CABLE_QUALITY, (BREV_CABLE_QUALITY_RESULT*, UINT32*))                              \
    X(43, TestFirmwareInterface, BREV_TEST_FIRMWARE_INTERFACE, ())                                                     \
    X(44, TestDresmo, BREV_TEST_DRESMO, ())                                                                            \
    X(45, GetDresmoStatus, BREV_GET_DRESMO_STATUS, (UINT32*, UINT32*, UINT32*))                                        \
    X(46, PreconfiguredLoopbackTest, BREV_PRECONFIGURED_LOOPBACK_TEST, (UINT32, BREV_SLOT_S))                          \
    X(47, PreconfiguredExtendedLoopbackTest, BREV_PRECONFIGURED_EXTENDED_LOOPBACK_TEST, (UINT32, BREV_SLOT_S))         \
    X(48, TestCircuitBreakerFilter, BREV_TEST_CIRCUIT_BREAKER_FILTER, ())                                              \
    X(49, TestTxChecksumOffload, BREV_TEST_TX_CHECKSUM_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))               \
    X(50, TestVlan, BREV_TEST_VLAN, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                                           \
    X(51, TestPortVlan, BREV_TEST_PORT_VLAN, (BREV_SLOT_P, UINT32, BREV_SLOT_S))                                       \
    X(52, TestVMDqSupportInHw, BREV_TEST_VMDQ_SUPPORT_IN_HW, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                  \
    X(53, TestDceArbiters, BREV_TEST_DCE_ARBITERS, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                            \
    X(54, TestMultipleRxQueues, BREV_TEST_MULTIPLE_RX_QUEUES, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                 \
    X(55, TestRxChecksumOffload, BREV_TEST_RX_CHECKSUM_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))               \
    X(56, TestNfsPacketIdentification, BREV_TEST_NFS_PACKET_IDENTIFICATION, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))   \
    X(57, TestPhyPowerDown, BREV_TEST_PHY_POWER_DOWN, ())                                                              \
    X(58, TestLinkDisconnect, BREV_TEST_LINK_DISCONNECT, (UINT8))                                                      \
    X(59, TestMacSecOffload, BREV_TEST_MACSEC_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                        \
    X(60, TestIpSecOffload, BREV_TEST_IPSEC_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                          \
    X(61, TestIpSecTsoOffload, BREV_TEST_IPSEC_TSO_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                   \
    X(62, Reserved62, BREV_RESERVED_62, ())                                                                            \
    X(63, TestBcnRx, BREV_TEST_BCN_RX, (BREV_SLOT_P, UINT32, BREV_SLOT_S))                                             \
    X(64, TestBcnTx, BREV_TEST_BCN_TX, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                                        \
    X(65, TestIov, BREV_TEST_IOV, (BREV_SLOT_S))                                                                       \
    X(66, TestTimeSyncOffload, BREV_TEST_TIME_SYNC_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                   \
    X(67, TestWakeUpFilters, BREV_TEST_WAKE_UP_FILTERS, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                       \
    X(68, TestSctpTxCrcOffload, BREV_TEST_SCTP_TX_CRC_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                \
    X(69, TestSctpRxCrcOffload, BREV_TEST_SCTP_RX_CRC_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                \
    X(70, PreconfiguredRxFilterTest, BREV_PRECONFIGURED_RX_FILTER_TEST, (BREV_SLOT_S))                                 \
    X(71, TestRscOffload, BREV_TEST_RSC_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                              \
    X(72, TestFcoeTxCrc, BREV_TEST_FCOE_TX_CRC, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                               \
    X(73, TestFlashSecurity, BREV_TEST_FLASH_SECURITY, ())                                                             \
    X(74, TestAutoload, BREV_TEST_AUTOLOAD, (BREV_SLOT_S))                                                             \
    X(75, CalculateCurrentWireSpeed, BREV_CALCULATE_CURRENT_WIRE_SPEED, ())                                            \
    X(76, GetTotalBytesTransmitted, BREV_GET_TOTAL_BYTES_TRANSMITTED, (UINT64*))                                       \
    X(77, GetTotalBytesReceived, BREV_GET_TOTAL_BYTES_RECEIVED, (UINT64*))                                             \
    X(78, GetSupportedTests, BREV_GET_SUPPORTED_TESTS, (UINT32*, UINT32*))                                             \
    X(79, TestExternalLoopback, BREV_TEST_EXTERNAL_LOOPBACK, (void*, BREV_SLOT_D, BREV_SLOT_S))                        \
    X(80, TestTdr, BREV_TEST_TDR, (CHAR*, BREV_SLOT_S))                                                                \
    X(81, PollForValidLinkState, BREV_POLL_FOR_VALID_LINK_STATE, (BREV_SLOT_S, UINT32, UINT8))                         \
    X(82, TestFanFailure, BREV_TEST_FAN_FAILURE, ())                                                                   \
    X(83, TestTupleOffload, BREV_TEST_TUPLE_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                          \
    X(84, TestRss, BREV_TEST_RSS, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                                             \
    X(85, TestFcoeTxRxFeatures, BREV_TEST_FCOE_TX_RX_FEATURES, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                \
    X(86, TestAdapterMsiXInterrupt, BREV_TEST_ADAPTER_MSIX_INTERRUPT, ())                                              \
    X(87, TestFlowDirectorOffload, BREV_TEST_FLOW_DIRECTOR_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))           \
    X(88, TestNvgreFiltering, BREV_TEST_NVGRE_FILTERING, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                      \
    X(89, TestNvgreOffload, BREV_TEST_NVGRE_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                          \
    X(90, TestVxlanFiltering, BREV_TEST_VXLAN_FILTERING, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                      \
    X(91, TestVxlanOffload, BREV_TEST_VXLAN_OFFLOAD, (BREV_SLOT_P, BREV_SLOT_L, BREV_SLOT_S))                          \
    X(92, TestMemoryShorts, BREV_TEST_MEMORY_SHORTS, (BREV_SLOT_S))                                                    \
    X(93, TestEcc, BREV_TEST_ECC, (BREV_SLOT_S))                                                                       \
    X(94, CheckHwAlarm, BREV_CHECK_HW_ALARM, ())                                                                       \
    X(95, TestOverheatingAlarms, BREV_TEST_OVERHEATING_ALARMS, ())                                                     \
    X(96, TestEee, BREV_TEST_EEE, (void*, BREV_SLOT_S))                                                                \
    X(97, PreconfiguredPeBasicTest, BREV_PRECONFIGURED_PE_BASIC_TEST, ())                                              \
    X(98, PreconfiguredIwarpLoopbackTest, BREV_PRECONFIGURED_IWARP_LOOPBACK_TEST, ())                                  \
    X(99, TestShadowRam, BREV_TEST_SHADOW_RAM, ())                                                                     \
    X(100, TestDmac, BREV_TEST_DMAC, ())                                                                               \
    X(101, TestQav, BREV_TEST_QAV, (UINT32, UINT32, BREV_SLOT_S))                                                      \
    X(102, TestPushMode, BREV_TEST_PUSH_MODE, (BREV_SLOT_S))                                                           \
    X(103, TestFlash, BREV_TEST_FLASH, ())                                                                             \
    X(104, ConfigureFiltersForTunneledPackets, BREV_CONFIGURE_FILTERS_FOR_TUNNELED_PACKETS, (UINT32, BREV_SLOT_P))     \
    X(105, CleanUpFiltersForTunneledPackets, BREV_CLEAN_UP_FILTERS_FOR_TUNNELED_PACKETS, (UINT32, BREV_SLOT_P))

// The parenthesized list in an entry becomes the argument list of BREV_SLOT_ARGUMENTS, which puts
// the node in front. Slot 24 thus turns into HUX_STATUS (*BREV_TEST_FIFO)(BREV_ADAPTER_NODE*,
// UINT32*). For an empty list, as in slot 6, __VA_OPT__ drops the comma, leaving the node as the
// only argument; without it a stray comma would break the declaration.
#define BREV_DECLARE_SLOT_TYPE(slot, name, type, arguments) typedef HUX_STATUS (*type)(BREV_SLOT_ARGUMENTS arguments);
// Has to come before the struct, whose members are declared with these types. Each entry needs a
// pointer type name of its own: reusing one with different arguments is a conflicting typedef and
// fails to compile, even when the slots are far apart in the list.
BREV_DIAG_SLOTS(BREV_DECLARE_SLOT_TYPE)
#undef BREV_DECLARE_SLOT_TYPE

typedef struct {
// The member name is BrevFunc joined to the entry's name, the same spelling that the slot name
// strings get, so slot 24 is BrevFuncTestFifo in both. The slot number is not used here: a
// member's place comes from the entry's place in the list alone, which is why the positions are
// checked separately below.
#define BREV_DECLARE_SLOT(slot, name, type, arguments) type BrevFunc##name;
    // Members are laid out in list order, so inserting an entry in the middle moves all later
    // slots and changes their numbers. New operations belong at the end. Reserved62 is kept as a
    // real member for the same reason: without it, slots 63 to 105 would each move down by one.
    BREV_DIAG_SLOTS(BREV_DECLARE_SLOT)
#undef BREV_DECLARE_SLOT
} BREV_DIAG_FUNCTION_TABLE;

// Written by hand rather than counted, and used as the length of the slot name array. It has to be
// raised together with the list.
#define BREV_DIAG_FUNCTION_COUNT 106u
// Each member is one pointer, so the size of the struct counts the slots. With 8-byte pointers the
// table takes 106 * 8 = 848 bytes; a 107th entry would make it 856 and stop the build until the
// count is raised. The check also relies on function pointers being as wide as void*.
static_assert(sizeof(BREV_DIAG_FUNCTION_TABLE) == BREV_DIAG_FUNCTION_COUNT * sizeof(void*));
// Ties the number written in an entry to the member's real place. Slot 24 must lie at 24 * 8 = 192
// bytes when pointers have 8 bytes. The parentheses around slot keep the product right if an entry
// ever gives an expression instead of a plain number.
#define BREV_CHECK_SLOT_POSITION(slot, name, type, arguments)                                                          \
    static_assert(offsetof(BREV_DIAG_FUNCTION_TABLE, BrevFunc##name) == (slot) * sizeof(void*));
// Produces one assertion for each entry. It catches what the size check cannot: two swapped
// entries, or a number used twice, leave the total unchanged but put a member at the wrong offset.
// The failing assertion names the member, which points to the entry at fault.
BREV_DIAG_SLOTS(BREV_CHECK_SLOT_POSITION)
#undef BREV_CHECK_SLOT_POSITION

// The slot names, slot i at position i.
extern const char* const Global_BrevDiagSlotNames[BREV_DIAG_FUNCTION_COUNT];

// Empties all 106 slots.
HUX_STATUS _BrevInitFuncPointersToNull(BREV_ADAPTER_NODE* Node);
// Empties the table and offers the node to the seven family dispatchers in
// module order until one fills it: 0; 1 for a NULL node; 0xC86B6006 when no
// family accepts the device.
HUX_STATUS _BrevInitFuncPointers(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
