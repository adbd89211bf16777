// The 10-gigabit offload checks and filter set-ups: the IPv4 checksum
// status of frames looped through the MAC, the SCTP CRC check's cases, the
// 5-tuple and tunnel filter set-ups, the DMA-coalescing test.
#include "family_tengig_fixture.h"

#include <vector>

#include "models/wire/frame.h"

namespace family_tengig_test {
namespace {

// An IPv4/UDP frame to the node's own address, its header checksum right
// or spoiled.
std::vector<uint8_t> Ipv4Frame(const UINT8* destination, bool good_checksum) {
    // 14 bytes of Ethernet header plus the 114-byte IP packet fill the 128 bytes exactly; whatever
    // is not set below stays zero as UDP payload.
    std::vector<uint8_t> frame(128, 0);
    for (size_t i = 0; i < 6; ++i)
        frame[i] = destination[i];
    const uint8_t source[6] = {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
    for (size_t i = 0; i < 6; ++i)
        frame[6 + i] = source[i];
    frame[12] = 0x08;
    frame[13] = 0x00;
    // Total length 114 is 128 - 14, and 17 is UDP. Bytes 10 and 11, the checksum, stay zero until
    // insert_ipv4_checksum fills them in below.
    const uint8_t ip[20] = {0x45, 0, 0, 114, 0, 1, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    for (size_t i = 0; i < 20; ++i)
        frame[14 + i] = ip[i];
    frame[34] = 0x04; // UDP ports 1024 to 1025, length 94, no checksum
    frame[36] = 0x04;
    frame[37] = 0x01;
    frame[39] = 94;
    EXPECT_TRUE(sim::frame::insert_ipv4_checksum(frame));
    // Byte 24 is 14 + 10, the high byte of the header checksum. Inverting it always gives a wrong
    // sum, while the rest of the frame stays the same as in the good case.
    if (!good_checksum)
        frame[24] ^= 0xFF;
    return frame;
}

// Sets the adapter up by hand for MAC loopback, then sends one frame per case and has the receive
// check judge it. The set-up steps are asserted, since no case means anything without a working
// loop.
TEST_F(TengigFamilyTest, Ipv4ChecksumStatusOfLoopedFrames) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY), 0u);
    ASSERT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
    ASSERT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
    // Starts from a copy of the adapter's current link settings, so that only the loopback mode
    // differs.
    HUX_LINK_SETTINGS settings = handle->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    ASSERT_EQ(_HuxQuorinSetLoopbackMode(handle, &settings), 0u);
    // Has to come before the frames are built: Ipv4Frame copies this address in as the
    // destination.
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, node->PermanentNetAddress), 0u);
    BREV_TXRX_PARAMETERS p{};

    struct Case {
        const char* name;
        std::vector<uint8_t> frame; // empty: nothing sent
        HUX_STATUS status;
        UINT8 checksum_good;
    };
    // A valid IPv4 frame with only its EtherType changed from 0x0800, so the different result
    // hangs on those two bytes alone.
    std::vector<uint8_t> not_ip = Ipv4Frame(node->PermanentNetAddress, true);
    not_ip[12] = 0x88;
    not_ip[13] = 0x87;
    const Case cases[] = {
        {"good header checksum", Ipv4Frame(node->PermanentNetAddress, true), 0u, TRUE},
        {"bad header checksum", Ipv4Frame(node->PermanentNetAddress, false), 0u, FALSE},
        {"not IPv4: no checksum done", not_ip, 0x486B701Au, 0x77},
        {"nothing received", {}, 0xC86B7014u, 0x77},
    };
    // The case that sends nothing comes last and needs an empty receive queue, so each earlier
    // check must have taken its own frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.frame.empty()) {
            // The case is const and would only give a const pointer, so a writable copy is sent.
            std::vector<uint8_t> frame = c.frame;
            ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 1000,
                                                       nullptr),
                      0u);
        }
        // 0x77 is neither TRUE nor FALSE; finding it afterwards shows that the check left the
        // output alone, as it must when it reaches no verdict.
        UINT8 good = 0x77;
        EXPECT_EQ(_BrevQuorinReceiveAndCheckIpv4Checksum(node, &p, nullptr, &good), c.status);
        EXPECT_EQ(good, c.checksum_good);
    }
}

// Nothing is sent here: the type, status and frame bytes are handed straight to the check, so
// every combination can be tried without the board producing it.
TEST_F(TengigFamilyTest, SctpCrcCheckCases) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kToolFlags);
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // A received SCTP frame with its CRC at header (byte 34) + 8.
    std::vector<UINT8> frame(128, 0);
    // The CRC bytes at 42 to 45 read as 0x12345678, first byte highest, which is the value the
    // transmit cases compare with.
    frame[42] = 0x12;
    frame[43] = 0x34;
    frame[44] = 0x56;
    frame[45] = 0x78;
    constexpr UINT32 kType = 0x400, kStatus = 0x20, kCrcError = 0x40000000;
    struct Case {
        const char* name;
        UINT32 offloads; // enabled offloads
        UINT32 type, status, expected_crc, corrupted;
        HUX_STATUS result;
    };
    // On receive the error bit must agree with the corrupted flag; the expected CRC of 0 differs
    // from the frame's and still passes, so it is not compared. With the transmit offload on, the
    // CRC must match and the error bit must be clear.
    const Case cases[] = {
        {"not SCTP", 0, 0, kStatus, 0, 0, 0x486B701Au},
        {"no SCTP status", 0, kType, 0, 0, 0, 0x486B701Au},
        {"receive: clean frame, no error", 0, kType, kStatus, 0, 0, 0u},
        {"receive: clean frame, error bit", 0, kType, kStatus | kCrcError, 0, 0, 0x486B701Au},
        {"receive: corrupted frame, error bit", 0, kType, kStatus | kCrcError, 0, 1, 0u},
        {"receive: corrupted frame, no error", 0, kType, kStatus, 0, 1, 0x486B701Au},
        {"transmit: CRC right", HUX_OFFLOAD_TX_SCTP_CHECKSUM, kType, kStatus, 0x12345678, 0, 0u},
        {"transmit: CRC wrong", HUX_OFFLOAD_TX_SCTP_CHECKSUM, kType, kStatus, 0x12345679, 0, 0x486B701Au},
        {"transmit: error bit", HUX_OFFLOAD_TX_SCTP_CHECKSUM, kType, kStatus | kCrcError, 0x12345678, 0, 0x486B701Au},
    };
    // The loop uses EXPECT, not ASSERT, so a failed case still reaches the line that puts this
    // value back.
    const UINT32 saved = handle->OffloadInfo.EnabledOffload;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handle->OffloadInfo.EnabledOffload = c.offloads;
        EXPECT_EQ(
            _BrevQuorinValidateSctpTxRxOffload(node, c.type, 0, c.status, 0, c.expected_crc, frame.data(), c.corrupted),
            c.result);
    }
    handle->OffloadInfo.EnabledOffload = saved;
    // The first generation fails without reading the frame.
    module3_test::MacTypeAs first(handle, 0x30001);
    // Type, status and flag are those of the clean receive case above; the null frame would be a
    // bad read if the routine touched it.
    EXPECT_EQ(_BrevQuorinValidateSctpTxRxOffload(node, kType, 0, kStatus, 0, 0, nullptr, 0), 0x486B701Au);
}

// Stand-ins for the module's counts, so the set-ups can be walked at the
// sizes their cases need.
UINT32 g_filters = 0;
UINT32 g_queues = 0;
// Gives the same count for every filter type and reads the global at each call, so a test can
// change the count midway.
UINT32 FilterCount(HUX_ADAPTER_HANDLE, HUX_HW_FILTER_TYPE) { return g_filters; }
UINT32 QueueCount(HUX_ADAPTER_HANDLE) { return g_queues; }
// The replacement functions carry no state of their own, so the counts reach them through the
// globals. These outlive a test, which is why OpenWithCounts sets both each time.
class TengigFilterSetupTest : public TengigFamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenWithCounts(UINT32 filters, UINT32 queues) {
        BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kToolFlags);
        if (node != nullptr) {
            g_filters = filters;
            g_queues = queues;
            // Replaced only after OpenNode, so the adapter opens with its own counts and only the
            // set-up under test sees these.
            HUX_NDI_FUNCTION_TABLE& t = node->AdapterHandle->NdiFunctions;
            t.HuxFuncGetFilterCount = FilterCount;
            t.HuxFuncGetRxQueueCount = QueueCount;
        }
        return node;
    }
};

struct TupleRow {
    UINT8 priority, mask, protocol, queue;
};

// Eight filters are one more than the seven priorities, so filter 7 wraps to priority 1 (7 mod 7 +
// 1). It repeats row 0 except for its queue, 7 mod 3 = 1.
TEST_F(TengigFilterSetupTest, TupleFiltersForEightFiltersAndThreeQueues) {
    BREV_ADAPTER_NODE* node = OpenWithCounts(8, 3);
    ASSERT_NE(node, nullptr);
    // The test owns the filter array and info only points to it, so it needs an entry for each of
    // the eight filters reported.
    std::vector<HUX_5TUPLE_FILTER_INFO> filters(8);
    HUX_5TUPLE_INFO info{};
    info.FilterInfo = filters.data();
    EXPECT_EQ(_BrevQuorinConfigureTupleFiltersForTest(node, &info, 0), 0u);
    // Priority i mod 7 + 1; masks by priority; protocol (i and 1) + 1 for
    // priority 2, 0 for priority 1, else i mod 3; queue i mod 3.
    const TupleRow expected[8] = {{1, 16, 0, 0}, {2, 15, 2, 1}, {3, 13, 2, 2}, {4, 14, 0, 0},
                                  {5, 12, 1, 1}, {6, 4, 2, 2},  {7, 0, 0, 0},  {1, 16, 0, 1}};
    for (UINT32 i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(filters[i].Priority, expected[i].priority);
        EXPECT_EQ(filters[i].Mask, expected[i].mask);
        EXPECT_EQ(filters[i].ProtocolType, expected[i].protocol);
        EXPECT_EQ(filters[i].RxQueue, expected[i].queue);
        EXPECT_TRUE(filters[i].QueueEnable);
        // Addresses and ports run in opposite directions: filter 7 has source address 8 and
        // destination address 264, but destination port 8 and source port 264.
        EXPECT_EQ(filters[i].SourceIpaddress, i + 1);
        EXPECT_EQ(filters[i].DestIpaddress, i + 257);
        EXPECT_EQ(filters[i].DestPort, i + 1);
        EXPECT_EQ(filters[i].SourcePort, i + 257);
    }
    EXPECT_EQ(info.PacketType.ProtocolMask, 7u);
    EXPECT_TRUE(info.DeleteAll);
    // The priority-2 filter (1, protocol 2) set protocol 2's default queue.
    EXPECT_EQ(info.DefaultQueue[2], 1u);
    EXPECT_EQ(info.DefaultQueue[0], 0u);
    // The adapter holds the set-up.
    const HUX_5TUPLE_INFO& held = node->AdapterHandle->FiveTupleInfo;
    ASSERT_NE(held.FilterInfo, nullptr);
    EXPECT_EQ(held.FilterInfo[7].SourcePort, 264u);
    EXPECT_TRUE(held.DeleteAll);
}

// With no queues there is nothing to take i modulo of, so the queue fields must keep what the
// caller put there while the other fields are still filled in.
TEST_F(TengigFilterSetupTest, TupleFiltersWithoutQueuesLeaveTheQueueFields) {
    BREV_ADAPTER_NODE* node = OpenWithCounts(8, 0);
    ASSERT_NE(node, nullptr);
    std::vector<HUX_5TUPLE_FILTER_INFO> filters(8);
    for (HUX_5TUPLE_FILTER_INFO& filter : filters) {
        // 9 and FALSE are values the set-up would not leave behind if it assigned queues, so any
        // write shows.
        filter.RxQueue = 9;
        filter.QueueEnable = FALSE;
    }
    HUX_5TUPLE_INFO info{};
    info.FilterInfo = filters.data();
    EXPECT_EQ(_BrevQuorinConfigureTupleFiltersForTest(node, &info, 0), 0u);
    for (const HUX_5TUPLE_FILTER_INFO& filter : filters) {
        EXPECT_EQ(filter.RxQueue, 9u);
        EXPECT_FALSE(filter.QueueEnable);
    }
    EXPECT_EQ(filters[1].Priority, 2u);
    // The default queue is copied from filter 1's RxQueue, so the untouched 9 turns up here as
    // well.
    EXPECT_EQ(info.DefaultQueue[2], 9u);
}

TEST_F(TengigFilterSetupTest, TunnelFilters) {
    BREV_ADAPTER_NODE* node = OpenWithCounts(4, 8);
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p{};
    EXPECT_EQ(_BrevRastovelConfigureFiltersForTunneledPackets(node, 5, &p), 0u);
    EXPECT_EQ(p.EnableOffloads, HUX_OFFLOAD_FLOW_DIRECTOR);
    // A reference into the adapter, so the checks after the second call see its current state.
    const HUX_FLOWDIRECTOR_INFO& held = node->AdapterHandle->FDInfo;
    ASSERT_NE(held.FilterInfo, nullptr);
    EXPECT_EQ(held.FilterInfo[0].FlowId.FlowType, 13u);
    EXPECT_EQ(held.FilterInfo[0].RxQueue, 5u);
    EXPECT_TRUE(held.FilterInfo[0].QueueEnable);
    EXPECT_FALSE(held.FilterInfo[0].Disable);
    EXPECT_EQ(held.FilterInfo[0].FilterMode, 0x400000u);
    // Only entry 0 carries the tunnel filter; the other three of the four reported must be
    // disabled.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(held.FilterInfo[i].Disable);
    EXPECT_TRUE(held.PerfectMatch);
    EXPECT_TRUE(held.DeleteAll);
    EXPECT_EQ(held.DropQueue, 0u);
    // No filters: 1, and nothing is programmed (there is no entry 0).
    g_filters = 0;
    // A copy, not a reference, so it keeps queue 5 for the comparison. The next call asks for
    // queue 7, which would show if entry 0 were written.
    const HUX_FLOWDIRECTOR_FILTER_INFO before = held.FilterInfo[0];
    EXPECT_EQ(_BrevRastovelConfigureFiltersForTunneledPackets(node, 7, &p), 1u);
    EXPECT_EQ(held.FilterInfo[0].RxQueue, before.RxQueue);
}

TEST_F(TengigFamilyTest, DmaCoalescingIsSwitchedOnAndLeftOn) {
    BREV_ADAPTER_NODE* node = OpenNode(0x1563, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    board_->registers().set(0x2400, 0x00000002); // pacing (2 << 6) us between frames
    // The frames go out through the transmit engine's slot 2 where the
    // framework has it.
    (void)BrevTestDmac(node);
    // Bit 31 has been set and the pacing value 2 in the low bits is kept; the test's own result is
    // not checked.
    EXPECT_EQ(board_->registers().get(0x2400), 0x80000002u);
}

} // namespace
} // namespace family_tengig_test
