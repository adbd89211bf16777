// RSS and receive filters: the redirection table and the hardware's
// limits, frames spread by their Toeplitz hash with its type and value
// reported, five-tuple filters with their port stored byte-swapped, and the
// EtherType filters of type 62.
#include "features_fixture.h"

namespace {

using hux_test::GigabitFeaturesTest;

// The tests make driver calls on simulated boards and check the outcome through the driver's own
// read-back, the board's registers, or frames injected on its wire. TcpFrame builds the frames for
// the spreading and tuple tests, whose expected queue comes from the simulator's hash or from the
// filter's RxQueue. A test selects the queues it listens on before EnableUnits and injects only
// afterwards. Driver state that a test changes through the handle is set again before the test
// ends.
class RssFilterTest : public GigabitFeaturesTest {
  protected:
    // An IPv4 TCP frame between the given addresses and ports.
    static std::vector<uint8_t> TcpFrame(const std::array<uint8_t, 6>& destination, uint32_t source_ip,
                                         uint32_t destination_ip, uint16_t source_port, uint16_t destination_port) {
        // Ethernet, IPv4 and TCP headers plus 16 payload bytes, 70 in all. The IP total length set
        // below, 56, leaves out the 14 Ethernet bytes and has to follow any change of size here.
        std::vector<uint8_t> frame = Frame(14 + 20 + 20 + 16, destination, 5);
        frame[12] = 0x08;
        frame[13] = 0x00;
        uint8_t* ip = frame.data() + 14;
        // Clears both headers but not the payload; the two checksums are never filled in and stay
        // 0.
        std::fill(ip, ip + 40, 0);
        ip[0] = 0x45;
        ip[2] = 0;
        ip[3] = 56;
        ip[8] = 64;
        ip[9] = 6;
        for (int i = 0; i < 4; ++i) {
            // Most significant byte first: 0x0A0000FE becomes 10, 0, 0, 254.
            ip[12 + i] = static_cast<uint8_t>(source_ip >> (24 - 8 * i));
            ip[16 + i] = static_cast<uint8_t>(destination_ip >> (24 - 8 * i));
        }
        ip[20] = static_cast<uint8_t>(source_port >> 8);
        ip[21] = static_cast<uint8_t>(source_port);
        ip[22] = static_cast<uint8_t>(destination_port >> 8);
        ip[23] = static_cast<uint8_t>(destination_port);
        // A TCP data offset of five 32-bit words, which means a header of 20 bytes without
        // options.
        ip[32] = 0x50;
        return frame;
    }
};

TEST_F(RssFilterTest, TableLimitsAndSpreading) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    UINT32 queues = 0, entries = 0;
    ASSERT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), 0u);
    EXPECT_EQ(queues, 8u);
    EXPECT_EQ(entries, 128u);
    ASSERT_EQ(_HuxOmbrelSetupRss(handle, TRUE), 0u);
    for (UINT32 i = 0; i < 128; ++i)
        ASSERT_EQ(_HuxGetQueueFromRDTable(handle, i), i % 8) << i;
    EXPECT_EQ(regs.registers().get(0x5818) & 0x3u, 2u);

    // Frames spread over the queues by their hash; each queue gets its ring
    // when first selected.
    // (advanced descriptors carry the hash back).
    for (UINT32 q = 7; q < 8; --q) {
        // The unsigned counter wraps after 0 and so ends the loop. Counting down leaves queue 0 as
        // the current one.
        ASSERT_EQ(HuxSetCurrentRxQueue(handle, q), 0u);
        ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    }
    EnableUnits(handle);
    const std::array<uint8_t, 6> station = StationAddress(regs);
    std::vector<bool> used(8, false);
    for (uint32_t n = 0; n < 24; ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> frame = TcpFrame(station, 0x0A000001u + n * 7919u, 0x0A0000FEu, 1024 + n, 80);
        uint32_t type = 0;
        const uint32_t hash = regs.features().rss_hash(frame, type);
        ASSERT_NE(type, 0u);
        // The low seven bits pick one of the 128 entries, and entry i holds i % 8. A hash ending
        // in 0x4D picks entry 77 and so queue 5.
        const UINT32 queue = (hash & 0x7Fu) % 8;
        regs.wire().inject(frame);
        const Received got = Receive(handle, queue);
        ASSERT_EQ(got.status, 0u);
        EXPECT_EQ((got.flags >> 23) & 0xFu, type);
        // The handle holds one current hash, so it is compared before the next frame is received.
        EXPECT_EQ(handle->RssInfo.CurrentRssHash, hash);
        used[queue] = true;
    }
    // A loose bound: which queues are hit depends on the hash of these 24 address and port pairs.
    EXPECT_GE(std::count(used.begin(), used.end(), true), 3);

    // VMDq on: no queue to spread to, and the table is left alone.
    handle->RssInfo.VmdqEnabled = TRUE;
    ASSERT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), 0u);
    EXPECT_EQ(queues, 0u);
    // A marker no table entry would hold (queue numbers stay below 8), so a rewrite of the first
    // table register would show.
    regs.registers().set(0x5C00, 0xDEADBEEF);
    EXPECT_EQ(_HuxOmbrelSetupRssRedirectionTable(handle), 0u);
    EXPECT_EQ(regs.registers().get(0x5C00), 0xDEADBEEFu);
    handle->RssInfo.VmdqEnabled = FALSE;
}

TEST_F(RssFilterTest, TheTableForTwoQueues) {
    // The flash-less on-die-NVM part (type 69) spreads over two queues.
    std::string error;
    ASSERT_NE(machine->add_board({{"kind", "ondie"}, {"name", "ondie"}, {"bus", 3}, {"device_id", "1532"}}, error),
              nullptr)
        << error;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(3);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_HuxOmbrelMacType(handle), 69u);
    UINT32 queues = 0, entries = 0;
    ASSERT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), 0u);
    ASSERT_EQ(queues, 2u);
    // Only the table is programmed here. With two queues its entries must alternate 0, 1, 0, 1.
    ASSERT_EQ(_HuxOmbrelSetupRssRedirectionTable(handle), 0u);
    for (UINT32 i = 0; i < 128; ++i)
        ASSERT_EQ(_HuxGetQueueFromRDTable(handle, i), i % 2) << i;
}

TEST_F(RssFilterTest, TupleFiltersSteerAndKeepTheirPortSwapped) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    HUX_5TUPLE_FILTER_INFO filters[8] = {};
    filters[0].DestPort = 0x1234;
    filters[0].ProtocolType = 0; // TCP
    filters[0].RxQueue = 3;
    filters[0].QueueEnable = 1;
    filters[1].DestPort = 0; // left alone
    HUX_5TUPLE_INFO& info = handle->FiveTupleInfo;
    // The handle is about to point at the local filter array, so the old contents are kept and put
    // back right after the call.
    const HUX_5TUPLE_INFO saved = info;
    info.FilterInfo = filters;
    info.DeleteAll = FALSE;
    regs.registers().set(0x59E4, 0x11111111u);
    EXPECT_EQ(_HuxOmbrelSetupTupleFilters(handle, TRUE), 0u);
    info = saved;
    EXPECT_EQ(regs.registers().get(0x5A80) & 0xFFFFu, 0x3412u);
    // 0x00030106 in one value: protocol type 0 becomes IP protocol number 6, bit 8 is set, and
    // queue 3 sits from bit 16 up.
    EXPECT_EQ(regs.registers().get(0x59E0), 6u | 1u << 8 | 3u << 16);
    EXPECT_EQ(regs.registers().get(0x59E4), 0x11111111u) << "a port-0 entry is untouched";

    ASSERT_EQ(HuxSetCurrentRxQueue(handle, 3), 0u);
    EnableUnits(handle);
    regs.wire().inject(TcpFrame(StationAddress(regs), 0x0A000001u, 0x0A000002u, 999, 0x1234));
    const Received got = Receive(handle, 3);
    EXPECT_EQ(got.status, 0u) << "steered to queue 3";
}

TEST_F(RssFilterTest, EtherTypeFiltersOnType62) {
    sim::GigabitServerBoard& board = Zelmoran();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    // Lowered so that queue 10 is out of range and must wrap.
    _HuxOmbrelInterface(handle)->NumberOfRxQueues = 4;
    ASSERT_EQ(HuxEnableEth2FilterRx(handle, 10, 9, 0x88B5, TRUE), 0u);
    EXPECT_EQ(regs.registers().get(0x5CB4), 0xA4000000u | 2u << 16 | 0x88B5u)
        << "filter 9 is filter 1; queue 10 of 4 is 2";
    ASSERT_EQ(HuxEnableEth2FilterRx(handle, 1, 2, 0x8886, TRUE), 0u);
    // For 0x8886 the expected value also has bit 28 set, and 0xB200 takes the EtherType in its
    // upper half with bit 0 set. Switching the filter off must clear both registers.
    EXPECT_EQ(regs.registers().get(0x5CB8), 0xB4008886u | 1u << 16);
    EXPECT_EQ(regs.registers().get(0xB200), 0x88860001u);
    ASSERT_EQ(HuxEnableEth2FilterRx(handle, 1, 2, 0x8886, FALSE), 0u);
    EXPECT_EQ(regs.registers().get(0x5CB8), 0u);
    EXPECT_EQ(regs.registers().get(0xB200), 0u);
    _HuxOmbrelInterface(handle)->NumberOfRxQueues = 16;
}

} // namespace
