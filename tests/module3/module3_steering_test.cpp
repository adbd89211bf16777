// Receive steering of module 3 on the board model: the filter counts, the
// Ethertype filters (and the congestion-notification frames' own), the
// five-tuple filters and their defaults, receive-side scaling (geometry,
// redirection table, key, switch) with frames steered by the board and
// the hash the published verification vectors give for the key, and the
// DCB arbiters.
#include "module3_fixture.h"

#include <cstring>

namespace module3_test {
// Its own namespace: the program's sources are compiled in batches.
namespace module3_steering_test {
namespace {

using namespace hux_quorin;

// Turns the bytes of a word round, 0x0A000001 into 0x0100000A, which is how the filter registers
// hold the addresses.
UINT32 Reversed(UINT32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// An IPv4 frame from `source` to `destination` (dotted bytes), TCP with
// the ports when `tcp`, else UDP.
std::vector<uint8_t> Ipv4Frame(std::array<uint8_t, 4> source, uint16_t source_port, std::array<uint8_t, 4> destination,
                               uint16_t destination_port, bool tcp) {
    // Room for the Ethernet header, an IPv4 header without options and 20 bytes of transport
    // header. Lengths and checksums stay 0, so the frame serves for steering and not as a valid
    // packet.
    std::vector<uint8_t> frame(14 + 20 + 20, 0);
    frame[12] = 0x08;
    frame[13] = 0x00;
    uint8_t* ip = frame.data() + 14;
    // Version 4 with a header of five 32-bit words, or 20 bytes. This is what places the ports at
    // ip + 20, and they are written high byte first as on the wire.
    ip[0] = 0x45;
    ip[9] = tcp ? 6 : 17;
    std::memcpy(ip + 12, source.data(), 4);
    std::memcpy(ip + 16, destination.data(), 4);
    uint8_t* l4 = ip + 20;
    l4[0] = static_cast<uint8_t>(source_port >> 8);
    l4[1] = static_cast<uint8_t>(source_port);
    l4[2] = static_cast<uint8_t>(destination_port >> 8);
    l4[3] = static_cast<uint8_t>(destination_port);
    return frame;
}

class Module3SteeringTest : public Module3BoardTest {};

TEST_F(Module3SteeringTest, FilterCounts) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_ETHERTYPE), 8u);
    EXPECT_EQ(HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE), 128u);
    EXPECT_EQ(HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION), 8191u);
    // The value 3 lies outside the known filter types and gives a count of 0, not an error.
    EXPECT_EQ(HuxGetFilterCount(handle, static_cast<HUX_HW_FILTER_TYPE>(3)), 0u);
    EXPECT_EQ(HuxGetRxQueueCount(handle), 128u);
    EXPECT_EQ(HuxGetTxQueueCount(handle), 128u);
    const MacTypeAs first(handle, kMacGesmaro);
    EXPECT_EQ(HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE), 0u);
    EXPECT_EQ(HuxEnableEth2FilterRx(handle, 1, 1, 0x88F7, TRUE), kNotImplemented);
}

TEST_F(Module3SteeringTest, EthertypeFiltersAndCongestionFrames) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // The register starts with bits set outside the queue field, so the check below can tell an
    // update from an overwrite. 0x7F000005 becomes 0xFF050005: queue 5 goes in from bit 16, the
    // top bit is set and the rest stays.
    board->registers().set(0x0EC04, 0x7F000005);
    // Filter 9 is filter 1; queue 133 is queue 5.
    ASSERT_EQ(HuxEnableEth2FilterRx(handle, 133, 9, 0x88F7, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x0512C), 0x800088F7u);
    EXPECT_EQ(board->registers().read(0x0EC04), 0xFF050005u);
    std::vector<uint8_t> frame(60, 0);
    frame[12] = 0x88;
    frame[13] = 0xF7;
    // Here the board steers a real frame by the registers just written, which tests their meaning
    // and not just their values.
    EXPECT_EQ(board->data_path().steering().steer(frame).queue, 5u);
    EXPECT_EQ(board->data_path().steering().steer(frame).ethertype_filter, 1);

    // Congestion-notification frames: their tag and filter as well.
    board->registers().set(0x04A90, 0x80001200);
    ASSERT_EQ(HuxEnableEth2FilterRx(handle, 2, 3, 0x8886, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x08B00) >> 16, 0x8886u);
    // Compared with the preset 0x80001200, the top bit is gone and the low byte is 0xFF, while the
    // middle is kept.
    EXPECT_EQ(board->registers().read(0x04A90), 0x000012FFu);
    // Filter 3 is at 0x05128 + 12. Beside the enable bit and the Ethertype it carries 0x10000000,
    // which the ordinary filter above did not get.
    EXPECT_EQ(board->registers().read(0x05134), 0x90008886u);
    EXPECT_EQ(board->registers().read(0x0EC0C), 0x80020000u);

    // Off: the filter and both congestion registers; the queue select stays.
    ASSERT_EQ(HuxEnableEth2FilterRx(handle, 2, 3, 0x8886, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x05134), 0u);
    EXPECT_EQ(board->registers().read(0x08B00), 0u);
    EXPECT_EQ(board->registers().read(0x04A90), 0u);
    EXPECT_EQ(board->registers().read(0x0EC0C), 0x80020000u);
}

TEST_F(Module3SteeringTest, FiveTupleFilters) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<HUX_5TUPLE_FILTER_INFO> filters(128);
    // The values are, in order, source and destination address, source and destination port,
    // protocol, queue, mask, priority, queue enable and disable. The initialisers depend on the
    // order of the members in the structure.
    filters[0] = {0x0A000001, 0x0A000002, 0x1234, 0x5678, 1, 5, 0x1F, 3, TRUE, FALSE};
    filters[1].Disable = TRUE;
    filters[2] = {0, 0x0A000003, 1, 2, 0, 6, 0, 1, TRUE, FALSE}; // no source address: left alone
    filters[3] = {0xC0A80101, 0xC0A80102, 80, 8080, 2, 0x7F, 0, 7, FALSE, FALSE};
    HUX_5TUPLE_INFO info = {};
    info.FilterInfo = filters.data();
    ASSERT_EQ(HuxSetTupleParams(handle, &info, TRUE), 0u);
    for (uint32_t n = 0; n < 4; ++n) {
        // Each group of registers gets its own pattern, so a filter left alone can be told from
        // one that was cleared. The third pattern has no bits in the queue field, bits 21 to 27,
        // and has to survive every change of it.
        board->registers().set(0x0E000 + 4 * n, 0x11111111);
        board->registers().set(0x0E600 + 4 * n, 0x22222222);
        board->registers().set(0x0E800 + 4 * n, 0x00100007);
    }
    ASSERT_EQ(_HuxQuorinSetupTupleFilters(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x0E000), Reversed(0x0A000001));
    EXPECT_EQ(board->registers().read(0x0E200), Reversed(0x0A000002));
    // Each port is byte-swapped and the destination takes the upper half: 0x5678 becomes 0x7856
    // and 0x1234 becomes 0x3412.
    EXPECT_EQ(board->registers().read(0x0E400), 0x78563412u);
    // Protocol 1 is in the lowest bits, priority 3 starts at bit 2 and the mask 0x1F at bit 25.
    // The top bit is the queue enable, which is missing for filter 3 further down.
    EXPECT_EQ(board->registers().read(0x0E600), 1u | 3u << 2 | 0x1Fu << 25 | 0x40000000u | 0x80000000u);
    EXPECT_EQ(board->registers().read(0x0E800), 0x00100007u | 5u << 21);
    // Filter 1 disabled: queue field and its words cleared.
    EXPECT_EQ(board->registers().read(0x0E004), 0u);
    EXPECT_EQ(board->registers().read(0x0E604), 0u);
    EXPECT_EQ(board->registers().read(0x0E804), 0x00100007u);
    // Filter 2 untouched.
    EXPECT_EQ(board->registers().read(0x0E008), 0x11111111u);
    EXPECT_EQ(board->registers().read(0x0E608), 0x22222222u);
    // Filter 3 without its queue enable bit.
    EXPECT_EQ(board->registers().read(0x0E60C), 2u | 7u << 2 | 0x40000000u);
    EXPECT_EQ(board->registers().read(0x0E80C), 0x00100007u | 0x7Fu << 21);
    EXPECT_EQ(board->registers().read(0x0E40C), static_cast<uint32_t>(0x901F) << 16 | 0x5000);

    ASSERT_EQ(_HuxQuorinSetupTupleFilters(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x0E000), 0u);
    // Switching off clears filter 2 as well, although switching on had skipped it for its missing
    // source address.
    EXPECT_EQ(board->registers().read(0x0E008), 0u);
    EXPECT_EQ(board->registers().read(0x0E800), 0x00100007u);
    // The switch accepts TRUE and FALSE, and 2 is refused instead of being taken as true.
    EXPECT_EQ(_HuxQuorinSetupTupleFilters(handle, 2), kInitializationFailed);
    HUX_FREE(handle->FiveTupleInfo.FilterInfo);
    // The pointer is set to null after the release so that the adapter does not keep the address
    // of freed memory. Switching on without a list then fails, and the defaults below have to
    // provide a new one.
    handle->FiveTupleInfo.FilterInfo = nullptr;
    EXPECT_EQ(_HuxQuorinSetupTupleFilters(handle, TRUE), kInitializationFailed);

    // The defaults: everything cleared first, one disabled filter.
    ASSERT_EQ(_HuxQuorinSetupTupleDefaults(handle), 0u);
    ASSERT_NE(handle->FiveTupleInfo.FilterInfo, nullptr);
    const HUX_5TUPLE_FILTER_INFO& first = handle->FiveTupleInfo.FilterInfo[0];
    EXPECT_TRUE(handle->FiveTupleInfo.DeleteAll);
    EXPECT_TRUE(first.Disable);
    EXPECT_EQ(first.SourceIpaddress, 20u);
    EXPECT_EQ(first.DestIpaddress, 21u);
    EXPECT_EQ(first.SourcePort, 20);
    EXPECT_EQ(first.DestPort, 21);
    EXPECT_EQ(first.RxQueue, 1);
    EXPECT_EQ(first.Priority, 1);
    EXPECT_TRUE(first.QueueEnable);
    EXPECT_EQ(handle->FiveTupleInfo.FilterInfo[1].SourceIpaddress, 0u);
    // Filter 1 of the default list has no source address and would by itself be left alone. That
    // the preset 0x33 disappears is therefore the work of DeleteAll.
    board->registers().set(0x0E004, 0x33);
    ASSERT_EQ(_HuxQuorinSetupTupleFilters(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x0E004), 0u);
}

TEST_F(Module3SteeringTest, RssGeometryAndRedirectionTable) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    struct Case {
        BOOLEAN Vmdq;
        UINT32 PerPool;
        HUX_STATUS Status;
        UINT32 Queues;
    };
    // Without VMDq the queues per pool are ignored, so 3 is accepted and the answer is 16. With
    // VMDq, 0 also gives 16, 2 and 4 give themselves, and 3 is refused.
    for (const Case c : {Case{FALSE, 3, 0, 16}, Case{TRUE, 0, 0, 16}, Case{TRUE, 2, 0, 2}, Case{TRUE, 4, 0, 4},
                         Case{TRUE, 3, HUX_INVALID_PARAMETER, 0}}) {
        handle->RssInfo.VmdqEnabled = c.Vmdq;
        handle->RssInfo.NoOfRssQueuesPerPool = c.PerPool;
        // The 77 shows that the queue count is written even when the call fails: it comes back as
        // 0 then, while the number of entries is 128 in all five cases.
        UINT32 queues = 77, entries = 0;
        EXPECT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), c.Status) << c.PerPool;
        EXPECT_EQ(queues, c.Queues) << c.PerPool;
        EXPECT_EQ(entries, 128u);
    }
    handle->RssInfo.VmdqEnabled = FALSE;

    board->registers().clear_write_log();
    board->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinSetupRssRedirectionTable(handle), 0u);
    board->registers().log_writes(false);
    EXPECT_EQ(board->registers().write_log().size(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        // One register holds four entries of one byte, the lowest entry in the low byte, and entry
        // n names queue n modulo 16. Register 1 is thus 0x07060504, and register 4 starts again
        // with 0x03020100.
        const uint32_t q = (4 * i) % 16;
        EXPECT_EQ(board->registers().read(0x05C00 + 4 * i), q | (q + 1) << 8 | (q + 2) << 16 | (q + 3) << 24) << i;
    }
    EXPECT_EQ(board->registers().read(0x05C10) & 0xFFu, 0u); // entry 16: queue 0 again
    for (UINT32 index : {0u, 5u, 17u, 127u})
        EXPECT_EQ(_HuxGetQueueFromRDTable(handle, index), index % 16) << index;

    {
        // The fourth generation has 128 registers.
        const MacTypeAs fourth(handle, kMacRastovel);
        board->registers().clear_write_log();
        board->registers().log_writes(true);
        ASSERT_EQ(_HuxQuorinSetupRssRedirectionTable(handle), 0u);
        board->registers().log_writes(false);
        const auto& log = board->registers().write_log();
        // 128 registers make 512 entries. The first 32 keep their place up to 0x05C7C and the
        // other 96 follow in a second bank from 0x0EE80 to 0x0EFFC. The last register starts with
        // entry 508, and 508 modulo 16 is 12.
        ASSERT_EQ(log.size(), 128u);
        EXPECT_EQ(log[31].offset, 0x05C7Cu);
        EXPECT_EQ(log[32].offset, 0x0EE80u);
        EXPECT_EQ(log[127].offset, 0x0EFFCu);
        EXPECT_EQ(board->registers().read(0x0EFFC), 0x0F0E0D0Cu);
    }
    {
        // No RSS queues: every entry names queue 0 (no division by zero).
        const MacTypeAs first(handle, kMacGesmaro);
        // The register is preset to queue 1 in all entries, because a 0 found here would otherwise
        // prove nothing.
        board->registers().set(0x05C04, 0x01010101);
        ASSERT_EQ(_HuxQuorinSetupRssRedirectionTable(handle), 0u);
        EXPECT_EQ(board->registers().read(0x05C04), 0u);
        UINT32 queues = 5, entries = 9;
        EXPECT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), 0u);
        EXPECT_EQ(queues, 0u);
        // For this MAC type the number of entries is not written, so the caller's 9 is still
        // there. A caller should give the variable a value beforehand.
        EXPECT_EQ(entries, 9u);
    }
}

TEST_F(Module3SteeringTest, RssKeySwitchAndTheVerificationVectors) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->registers().set(0x05818, 0x40000);
    ASSERT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x05818), 0x40000u | 0x338000 | 0x1);
    EXPECT_EQ(board->registers().read(0x05000) & 0x2000u, 0x2000u);
    for (uint32_t r = 0; r < 10; ++r) {
        uint32_t word = 0;
        // Each register takes four of the 40 key bytes, the first one lowest.
        for (uint32_t b = 0; b < 4; ++b)
            word |= static_cast<uint32_t>(HuxRssRandomKey[4 * r + b]) << (8 * b);
        EXPECT_EQ(board->registers().read(0x05C80 + 4 * r), word) << r;
    }

    // The published examples: addresses alone, and with TCP's ports.
    struct Vector {
        std::array<uint8_t, 4> Destination;
        uint16_t DestinationPort;
        std::array<uint8_t, 4> Source;
        uint16_t SourcePort;
        uint32_t Ipv4;
        uint32_t Tcp;
    };
    const Vector vectors[] = {
        {{161, 142, 100, 80}, 1766, {66, 9, 149, 187}, 2794, 0x323E8FC2, 0x51CCC178},
        {{65, 69, 140, 83}, 4739, {199, 92, 111, 2}, 14230, 0xD718262A, 0xC626B0EA},
        {{12, 22, 207, 184}, 38024, {24, 19, 198, 95}, 12898, 0xD2D0A5DE, 0x5C2B394A},
        {{209, 142, 163, 6}, 2217, {38, 27, 205, 30}, 48228, 0x82989176, 0xAFC7327F},
        {{202, 188, 127, 2}, 1303, {153, 39, 163, 191}, 44251, 0x5D1809C5, 0x10E828A2},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(testing::Message() << std::hex << v.Ipv4);
        const auto tcp = board->data_path().steering().steer(
            Ipv4Frame(v.Source, v.SourcePort, v.Destination, v.DestinationPort, true));
        ASSERT_TRUE(tcp.hashed);
        EXPECT_EQ(tcp.hash, v.Tcp);
        EXPECT_EQ(tcp.rss_type, 1u);
        // The low seven bits of the hash choose one of the 128 entries. For the first vector,
        // 0x51CCC178, that is entry 120, and 120 modulo 16 gives queue 8.
        EXPECT_EQ(tcp.queue, (v.Tcp & 0x7F) % 16);
        EXPECT_EQ(tcp.queue, _HuxGetQueueFromRDTable(handle, v.Tcp & 0x7F));
        // The same addresses and ports sent as UDP are hashed over the addresses alone, so the
        // result is the other published value and the type changes from 1 to 2.
        const auto udp = board->data_path().steering().steer(
            Ipv4Frame(v.Source, v.SourcePort, v.Destination, v.DestinationPort, false));
        EXPECT_EQ(udp.hash, v.Ipv4);
        EXPECT_EQ(udp.rss_type, 2u);
    }

    // A pool mode keeps its mode and gets only the hash fields.
    board->registers().set(0x05818, 0xA);
    ASSERT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0u);
    // The 0xA stays and the 0x1 of plain RSS is not added, giving 0x33800A.
    EXPECT_EQ(board->registers().read(0x05818), 0xAu | 0x338000);
    ASSERT_EQ(_HuxConfigureRssForTest(handle, FALSE), 0u);
    // Switching off writes the whole register to 0, so the pool mode goes too and has to be set
    // again by whoever needs it.
    EXPECT_EQ(board->registers().read(0x05818), 0u);
    EXPECT_EQ(board->registers().read(0x05000) & 0x2000u, 0u);
    EXPECT_FALSE(board->data_path().steering().steer(Ipv4Frame({1, 2, 3, 4}, 1, {5, 6, 7, 8}, 2, true)).hashed);
}

TEST_F(Module3SteeringTest, DcbArbitersSpreadEightPriorities) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    _HuxQuorinSetFifoSizes(handle, TRUE);
    // The bit is set beforehand so that its clearing by the arbiter set-up can be seen.
    board->registers().set(0x02430, 0x40);
    UINT32 priorities = 0;
    // The queue selections are the data path's; the last one's answer is
    // passed on.
    const HUX_STATUS selection = HuxSetCurrentRxQueue(handle, 112);
    EXPECT_EQ(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration(handle, TRUE, &priorities), selection);
    EXPECT_EQ(priorities, 8u);
    // In binary this is eight fields of three bits that count from 0 at the low end to 7 at the
    // top, so each priority gets a class of its own in both registers.
    EXPECT_EQ(board->registers().read(0x03020), 0xFAC688u);
    EXPECT_EQ(board->registers().read(0x0C800), 0xFAC688u);
    for (uint32_t i = 0; i < 8; ++i) {
        // The buffers are shared out evenly: eight times 0x10000 is the 0x80000 that the single
        // receive buffer has further down, and eight times 0x5000 is the 0x28000 on the transmit
        // side.
        EXPECT_EQ(board->registers().read(0x03C00 + 4 * i), 0x10000u) << i;
        EXPECT_EQ(board->registers().read(0x0CC00 + 4 * i), 0x5000u) << i;
    }
    EXPECT_EQ(Interface(handle)->RxFifoCfg, QUORIN_RX_8_FIFO);
    EXPECT_EQ(Interface(handle)->TxFifoCfg, QUORIN_TX_8_FIFO);
    EXPECT_EQ(board->registers().read(0x02430) & 0x40u, 0u);
    EXPECT_EQ(board->registers().read(0x05818) & 0x2u, 0x2u);
    EXPECT_EQ(board->registers().read(0x08120) & 0xDu, 0xDu);

    ASSERT_EQ(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration(handle, FALSE, &priorities), 0u);
    EXPECT_EQ(board->registers().read(0x03020), 0u);
    EXPECT_EQ(board->registers().read(0x0C800), 0u);
    EXPECT_EQ(board->registers().read(0x03C00), 0x80000u);
    EXPECT_EQ(board->registers().read(0x0CC00), 0x28000u);
    for (uint32_t i = 1; i < 8; ++i) {
        EXPECT_EQ(board->registers().read(0x03C00 + 4 * i), 0u) << i;
        EXPECT_EQ(board->registers().read(0x0CC00 + 4 * i), 0u) << i;
    }
    EXPECT_EQ(board->registers().read(0x02430) & 0x40u, 0x40u);

    // The first generation's arbiter bits.
    ASSERT_EQ(_HuxQuorinGesmaroSetHwDcbArbiterConfiguration(handle, TRUE, &priorities),
              HuxSetCurrentRxQueue(handle, 56));
    // The two bits move in opposite directions: enabling clears 0x40 in 0x03D00 and sets the top
    // bit of 0x050A0, and disabling reverses both.
    EXPECT_EQ(board->registers().read(0x03D00) & 0x40u, 0u);
    EXPECT_EQ(board->registers().read(0x050A0) & 0x80000000u, 0x80000000u);
    ASSERT_EQ(_HuxQuorinGesmaroSetHwDcbArbiterConfiguration(handle, FALSE, &priorities), 0u);
    EXPECT_EQ(board->registers().read(0x03D00) & 0x40u, 0x40u);
    EXPECT_EQ(board->registers().read(0x050A0) & 0x80000000u, 0u);
    // Four buffers, and a split the transmit side does not know.
    ASSERT_EQ(_HuxQuorinSetNumberOfRxPB(handle, QUORIN_RX_4_FIFO), 0u);
    // Four shares of 0x20000 use up the same 0x80000, so the fifth register has to be 0.
    EXPECT_EQ(board->registers().read(0x03C0C), 0x20000u);
    EXPECT_EQ(board->registers().read(0x03C10), 0u);
    EXPECT_EQ(_HuxQuorinSetNumberOfTxPB(handle, static_cast<QUORIN_TX_FIFO_CONFIG>(7)), HUX_INVALID_PARAMETER);
    // The variable starts with a different split, so the answer must come from the call. It is the
    // single buffer left by the last disable, which the refused value 7 did not change.
    QUORIN_TX_FIFO_CONFIG tx = QUORIN_TX_4_FIFO;
    ASSERT_EQ(_HuxQuorinGetNumberOfTxPB(handle, &tx), 0u);
    EXPECT_EQ(tx, QUORIN_TX_SINGLE_FIFO);
}

} // namespace
} // namespace module3_steering_test
} // namespace module3_test
