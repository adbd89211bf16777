// Receive filters and classification on the Quarrin board: frames injected
// on a held wire against the RCTL, receive-address, multicast-table and VLAN
// settings; bad frames stored or dropped; frames on the wire with their FCS;
// pools by receive address on three generations; two tied functions.
#include <functional>
#include <vector>

#include "datapath_fixture.h"

namespace {

using hux_test::GigabitDataPathTest;
using sim::GigabitBoard;

using Mac = std::array<uint8_t, 6>;
constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Mac kOtherStation = {0x00, 0x1B, 0x21, 0x12, 0x34, 0x56};
constexpr Mac kMulticast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x42};

std::vector<uint8_t> Tagged(std::vector<uint8_t> frame, uint16_t vlan) {
    sim::frame::insert_vlan(frame, vlan);
    return frame;
}

// One started adapter on a board whose wire is held. Tests put frames on the wire with inject()
// and collect them with Receive(), or transmit and look at wire().sent(). Register state can be
// checked from both sides: through the Hux calls on handle, and straight from regs.
class FilterTest : public GigabitDataPathTest {
  protected:
    // The order matters: the base fixture comes first, the board must exist before its register
    // model can be taken, and the wire is held before the adapter opens. A failed open ends the
    // set-up at the ASSERT, and GoogleTest then skips the test body, so the tests use handle
    // without checking it.
    void SetUp() override {
        GigabitDataPathTest::SetUp();
        board = &Machine();
        regs = board->registers[0].get();
        regs->wire().hold();
        handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        EnableUnits(handle);
        station = StationAddress(*regs);
    }

    sim::GigabitServerBoard* board = nullptr;
    GigabitBoard* regs = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
    Mac station{};
};

// The cases share one handle, and a setting stays until a later case replaces it. The multicast
// table bit of the sixth case is not taken back, and the unicast mode of the VLAN cases still
// holds for the bad-FCS cases. Moving or adding a case can change what the following ones meet.
TEST_F(FilterTest, FramesAgainstTheFilterSettings) {
    struct Case {
        const char* name;
        std::function<void(HUX_ADAPTER_HANDLE)> setting;
        std::vector<uint8_t> frame;
        bool bad_fcs;
        bool taken;
        // Expected receive flags: status in the low bits, the id of a stripped VLAN tag in the
        // upper 16. They are compared for taken frames alone.
        UINT32 flags;
    };
    auto promiscuous = [](HUX_PROMISCUOUS_MODE mode) {
        return [mode](HUX_ADAPTER_HANDLE h) { EXPECT_EQ(HuxSetPromiscuousMode(h, mode), 0u); };
    };
    auto multicast_table = [](HUX_ADAPTER_HANDLE h) {
        // Filter type 0: the hash is bits 4-7 of byte 4 and byte 5.
        const UINT32 hash = (kMulticast[4] >> 4 | kMulticast[5] << 4) & 0xFFFu;
        // This mode replaces the multicast promiscuous one of the case before. With that still on,
        // the frame would be taken whatever the table says.
        EXPECT_EQ(HuxSetPromiscuousMode(h, HUX_PROMISCUOUS_BROADCAST_ACCEPT), 0u);
        // For kMulticast the hash is 0x00 >> 4 | 0x42 << 4 = 0x420, or 1056. The upper bits pick
        // the 32-bit word, 1056 >> 5 = 33, at kMta + 132; the low five bits pick the bit, here 0,
        // so the value written is 1.
        EXPECT_EQ(HuxWriteMacRegister32(h, GigabitBoard::kMta + 4 * (hash >> 5), 1u << (hash & 0x1F)), 0u);
    };
    auto vlan_filter = [](HUX_ADAPTER_HANDLE h) {
        EXPECT_EQ(HuxSetPromiscuousMode(h, HUX_PROMISCUOUS_UNICAST), 0u);
        EXPECT_EQ(HuxSetupVlanFiltering(h, TRUE), 0u);
    };
    // VLAN filtering goes off first because the VLAN cases left it on; the result then depends on
    // the bad FCS and the store setting.
    auto store_bad = [](BOOLEAN on) {
        return [on](HUX_ADAPTER_HANDLE h) {
            EXPECT_EQ(HuxSetupVlanFiltering(h, FALSE), 0u);
            EXPECT_EQ(HuxSetStoreBadPacket(h, on), 0u);
        };
    };
    const std::vector<Case> cases = {
        {"station, no promiscuous", promiscuous(HUX_PROMISCUOUS_NONE), Frame(80, station, 1), false, true, 1},
        {"other station, no promiscuous", promiscuous(HUX_PROMISCUOUS_NONE), Frame(80, kOtherStation, 2), false, false,
         0},
        {"other station, unicast promiscuous", promiscuous(HUX_PROMISCUOUS_UNICAST), Frame(80, kOtherStation, 3), false,
         true, 1},
        {"multicast, not promiscuous", promiscuous(HUX_PROMISCUOUS_UNICAST), Frame(80, kMulticast, 4), false, false, 0},
        {"multicast, multicast promiscuous", promiscuous(HUX_PROMISCUOUS_MULTICAST), Frame(80, kMulticast, 5), false,
         true, 1},
        {"multicast, in the table", multicast_table, Frame(80, kMulticast, 6), false, true, 1},
        {"broadcast, refused", promiscuous(HUX_PROMISCUOUS_UNICAST), Frame(80, kBroadcast, 7), false, false, 0},
        {"broadcast, accepted", promiscuous(HUX_PROMISCUOUS_BROADCAST_ACCEPT), Frame(80, kBroadcast, 8), false, true,
         1},
        // Ids 32-63 are filtered out; of 4064-4095 only the odd ones pass.
        // The tag is stripped and reported in the flags.
        {"VLAN 40", vlan_filter, Tagged(Frame(80, station, 9), 40), false, false, 0},
        {"VLAN 4094", vlan_filter, Tagged(Frame(80, station, 10), 4094), false, false, 0},
        {"VLAN 4095", vlan_filter, Tagged(Frame(80, station, 11), 4095), false, true, 1u | 4095u << 16},
        {"bad FCS, dropped", store_bad(FALSE), Frame(80, station, 12), true, false, 0},
        {"bad FCS, stored", store_bad(TRUE), Frame(80, station, 13), true, true, 1u | 0x2u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setting(handle);
        regs->wire().inject(c.frame, {c.bad_fcs, false});
        const Received received = Receive(handle);
        // A refused frame shows as an empty queue, which also proves that nothing is left over for
        // the next case.
        if (!c.taken) {
            EXPECT_EQ(received.status, 0xC86A2014u);
            continue;
        }
        EXPECT_EQ(received.status, 0u);
        EXPECT_EQ(received.flags, c.flags);
        // The tag comes off a copy, as c.frame still has it. For VLAN 4095 the flags are
        // 0x0FFF0001 and the shift gives 4095, so the tag is stripped; for the other taken cases
        // it gives 0.
        std::vector<uint8_t> expected = c.frame;
        if ((c.flags >> 16) != 0)
            sim::frame::strip_vlan(expected);
        if (c.bad_fcs) // a stored bad frame keeps its (stripped) body
            EXPECT_EQ(received.bytes.size(), expected.size());
        else
            EXPECT_EQ(received.bytes, expected);
    }
    // The bad-FCS cases left the filter off, so it is turned on again before asking. The three
    // answers agree with what happened to the frames: 40 and 4094 refused, 4095 taken.
    EXPECT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0u);
    EXPECT_FALSE(HuxIsVlanIdEnabled(handle, 40));
    EXPECT_TRUE(HuxIsVlanIdEnabled(handle, 4095));
    EXPECT_FALSE(HuxIsVlanIdEnabled(handle, 4094));
    // Both bad frames were counted.
    EXPECT_EQ(HuxGetHwStatFailures(handle), 2u);
}

// Both frames are addressed to the station and injected before a single Receive, so one empty
// answer covers the two. With the FCS, Ethernet's usual limits are 64 and 1518 bytes: 40 is too
// short and 1600 too long. The size counters then tell them apart, one frame in each.
TEST_F(FilterTest, SizesOutsideTheLimitsAreCountedAndDropped) {
    // The mode is set before RCTL is read below, so the read-modify-write of bit 5 keeps it.
    EXPECT_EQ(HuxSetPromiscuousMode(handle, HUX_PROMISCUOUS_UNICAST), 0u);
    // Long frames need bit 5; the start sets it, so clear it here.
    EXPECT_EQ(HuxWriteMacRegister32(handle, GigabitBoard::kRctl, regs->registers().get(GigabitBoard::kRctl) & ~0x20u),
              0u);
    regs->wire().inject(Frame(1600, station, 1));
    regs->wire().inject(Frame(40, station, 2));
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x40AC, &value), 0u); // oversize
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x40A4, &value), 0u); // undersize
    EXPECT_EQ(value, 1u);
    // With long frames allowed the 1600-byte frame arrives.
    EXPECT_EQ(HuxWriteMacRegister32(handle, GigabitBoard::kRctl, regs->registers().get(GigabitBoard::kRctl) | 0x20u),
              0u);
    const std::vector<uint8_t> frame = Frame(1600, station, 3);
    regs->wire().inject(frame);
    const Received received = Receive(handle);
    EXPECT_EQ(received.status, 0u);
    EXPECT_EQ(received.bytes, frame);
}

TEST_F(FilterTest, FramesReachTheWireWithTheirFcs) {
    const std::vector<uint8_t> frame = Frame(100, kOtherStation, 5);
    std::vector<uint8_t> bytes = frame;
    UINT32 flags = 1;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, bytes.data(), 100, 0, &flags), 0u);
    std::vector<uint8_t> shorter = Frame(42, kOtherStation, 6);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, shorter.data(), 42, 0, &flags), 0u);
    ASSERT_EQ(regs->wire().sent().size(), 2u);
    const std::vector<uint8_t>& first = regs->wire().sent()[0];
    EXPECT_TRUE(sim::frame::fcs_valid(first));
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.end() - 4), frame);
    // A short frame is padded to the minimum before its FCS.
    const std::vector<uint8_t>& second = regs->wire().sent()[1];
    // 42 bytes and 18 of padding make 60; the FCS brings them to 64.
    EXPECT_EQ(second.size(), 64u);
    EXPECT_TRUE(sim::frame::fcs_valid(second));
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), second.begin()));
    EXPECT_EQ(regs->counters().frames_sent, 2u);
    // Nothing came back.
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
}

TEST_F(FilterTest, ClassificationSendsAFrameToThePoolOfItsAddress) {
    constexpr Mac kFifth = {0x00, 0x1B, 0x21, 0x55, 0x55, 0x05};
    EXPECT_EQ(HuxSetRarEntry(handle, const_cast<UINT8*>(kFifth.data()), 5), 0u);
    EXPECT_EQ(HuxSetHwMacAddressPacketClassification(handle, TRUE), 0u);
    // Pools are a bitmap on this generation: entry 5 is pool bit 23.
    EXPECT_EQ(regs->registers().get(sim::gigabit_receive_address(5) + 4) & 0x83FC0000u, 0x80000000u | 1u << 23);
    UINT64 pool = 0;
    BOOLEAN valid = FALSE;
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxGetRarEntry(handle, 5, mac, &pool, &valid), 1u); // answers 1 after a good read
    EXPECT_EQ(pool, 5u);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(std::equal(kFifth.begin(), kFifth.end(), mac));
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 5), 0u);

    const std::vector<uint8_t> fifth = Frame(90, kFifth, 1);
    regs->wire().inject(fifth);
    // Queue 0 must be empty, which shows that the frame went to its pool's queue and not to both.
    EXPECT_EQ(Receive(handle, 0).status, 0xC86A2014u);
    const Received received = Receive(handle, 5);
    EXPECT_EQ(received.status, 0u);
    EXPECT_EQ(received.bytes, fifth);
    // The station address is entry 0: pool 0, queue 0.
    const std::vector<uint8_t> own = Frame(90, station, 2);
    regs->wire().inject(own);
    EXPECT_EQ(Receive(handle, 0).bytes, own);
}

// An IPv4/UDP frame to a station: 14 bytes Ethernet, 20 IP, 8 UDP and the
// payload, both checksums left zero.
std::vector<uint8_t> UdpFrame(const Mac& destination, size_t payload) {
    // What is not set below stays zero: the source station, and the checksums at bytes 24-25 and
    // 40-41, which the tests fill in or leave to the offload.
    std::vector<uint8_t> f(14 + 20 + 8 + payload, 0);
    std::copy(destination.begin(), destination.end(), f.begin());
    f[12] = 0x08;
    f[14] = 0x45;
    // The IP total length counts both headers and the payload, high byte first: 28 + 30 = 58 for a
    // payload of 30. The UDP length at byte 38 leaves out the IP header: 8 + 30 = 38.
    f[16] = static_cast<uint8_t>((28 + payload) >> 8);
    f[17] = static_cast<uint8_t>(28 + payload);
    f[22] = 64;
    f[23] = 17;
    f[26] = 10;
    f[29] = 1;
    f[30] = 10;
    f[33] = 2;
    f[35] = 53;
    f[37] = 53;
    f[38] = static_cast<uint8_t>((8 + payload) >> 8);
    f[39] = static_cast<uint8_t>(8 + payload);
    for (size_t i = 42; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(i);
    return f;
}

TEST_F(FilterTest, TheDescriptorsAskForChecksumsTagsAndHooks) {
    ASSERT_EQ(HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_TCP_CHECKSUM), 0u);
    // A reference into the adapter record, so the values stay for later sends. They have to match
    // UdpFrame: 14 bytes of Ethernet, then 20 of IP.
    HUX_PACKET_CONTEXT_INFO& packet = handle->PacketContextInfo;
    packet.PacketType = 0x11;
    packet.MacLength = 14;
    packet.IpHeaderLength = 20;
    packet.IpPacketType = 1;
    packet.L4PacketType = 0;
    std::vector<uint8_t> udp = UdpFrame(kOtherStation, 30);
    // The frame must start with a wrong header checksum, or the check after sending would pass
    // without any offload.
    EXPECT_FALSE(sim::frame::check_checksums(udp).ipv4_good);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, udp.data(), static_cast<UINT32>(udp.size()), 0, nullptr), 0u);
    ASSERT_EQ(regs->wire().sent().size(), 1u);
    std::vector<uint8_t> sent = regs->wire().sent()[0];
    sent.resize(sent.size() - 4);
    const sim::frame::ChecksumCheck check = sim::frame::check_checksums(sent);
    EXPECT_TRUE(check.ipv4_present && check.ipv4_good);
    EXPECT_TRUE(check.l4_present && check.l4_good);
    // Segmentation is a hook for now: the frame goes out as given, counted.
    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_TSO), 0u);
    packet.PacketType = 0x12;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, udp.data(), static_cast<UINT32>(udp.size()), 0, nullptr), 0u);
    EXPECT_EQ(regs->counters().offload_hooks, 1u);
    EXPECT_EQ(regs->wire().sent().size(), 2u);

    // Legacy descriptors insert the tag the flags carry, in VLAN mode.
    ASSERT_EQ(HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY), 0u);
    ASSERT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0u);
    std::vector<uint8_t> plain = Frame(80, kOtherStation, 4);
    // The value is 0x0FFF0005: the id in the upper half, and 0x4, which the untagged sends do not
    // set. On the wire that makes 80 + 4 bytes of tag + 4 of FCS = 88.
    UINT32 flags = 1u | 0x4u | 0x0FFFu << 16;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, plain.data(), 80, 0, &flags), 0u);
    ASSERT_EQ(regs->wire().sent().size(), 3u);
    EXPECT_EQ(sim::frame::vlan_tag(regs->wire().sent()[2]), 0x0FFF);
    EXPECT_EQ(regs->wire().sent()[2].size(), 80u + 4 + 4);
}

TEST_F(FilterTest, ReceiveChecksumStatusAndMissedFrames) {
    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_RX_IPV4_CHECKSUM | HUX_OFFLOAD_RX_TCP_CHECKSUM), 0u);
    EXPECT_EQ(regs->registers().get(GigabitBoard::kRxCsum) & 0x300u, 0x300u);
    std::vector<uint8_t> good = UdpFrame(station, 20);
    ASSERT_TRUE(sim::frame::insert_ipv4_checksum(good));
    ASSERT_TRUE(sim::frame::insert_l4_checksum(good));
    regs->wire().inject(good);
    Received received = Receive(handle);
    EXPECT_EQ(received.status, 0u);
    EXPECT_EQ(received.flags, 1u);
    // A wrong header checksum reports the IP error, a wrong UDP one the
    // TCP/UDP error.
    std::vector<uint8_t> bad = good;
    // Byte 24 belongs to the IP header checksum and byte 41 to the UDP one. The frame is still
    // delivered with status 0; the errors show in the flags alone, 1 | 0x40 | 0x20 = 0x61.
    bad[24] ^= 0x55;
    bad[41] ^= 0x55;
    regs->wire().inject(bad);
    received = Receive(handle);
    EXPECT_EQ(received.status, 0u);
    EXPECT_EQ(received.flags, 1u | 0x40u | 0x20u);
    // A frame that finds no descriptor counts as missed and as no buffer.
    regs->ring().faults().no_receive_descriptors = true;
    // The fault covers just this inject. It is cleared before Receive, so the empty answer shows
    // that the frame is lost and not waiting. The one loss counts in both registers, 0x4010 and
    // 0x40A0.
    regs->wire().inject(good);
    regs->ring().faults().no_receive_descriptors = false;
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x4010, &value), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x40A0, &value), 0u);
    EXPECT_EQ(value, 1u);
    // No outside PHY here to loop the line.
    EXPECT_EQ(HuxSetLineLoopback(handle, TRUE), 0xC86A0003u);
}

// Entry 5 on two generations that use the same field, bits 18 to 25, in different ways. With eight
// pools it is pool 5 and sets bit 18 + 5 = 23; with four it is pool 5 mod 4 = 1, stored as a
// number at bit 18. HuxGetRarEntry undoes either form and reports 5 or 1.
TEST_F(GigabitDataPathTest, PoolFieldsByGeneration) {
    struct Case {
        const char* device;
        uint32_t pool_bits; // entry 5's high register, pool field
        UINT64 reported;
    };
    const Case cases[] = {
        {"10C9", 1u << 23, 5}, // type 62: a bitmap, 5 mod 8 pools
        {"10A7", 1u << 18, 1}, // type 60: a number, 5 mod 4 pools
    };
    // The boards take buses 3 and 4 in table order. The second loop counts from 3 again, so each
    // case opens the board that was added for it.
    uint8_t bus = 3;
    for (const Case& c : cases)
        AddBoard({{"kind", "gigabit"},
                  {"name", std::string("board-") + c.device},
                  {"bus", bus++},
                  {"functions", 1},
                  {"device_id", c.device}});
    StartWithDriver();
    // Every board opens from its location of one scan.
    const std::vector<HUX_DEVICE_LOCATION> scanned = hux_test::ScanLocations();
    bus = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        HUX_ADAPTER_HANDLE handle = OpenOrFail(scanned, bus++);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(HuxSetHwMacAddressPacketClassification(handle, TRUE), 0u);
        UINT32 high = 0;
        EXPECT_EQ(HuxReadMacRegister32(handle, 0x5404 + 8 * 5, &high), 0u);
        EXPECT_EQ(high & 0x83FC0000u, 0x80000000u | c.pool_bits);
        UINT64 pool = 0;
        UINT8 mac[6] = {};
        EXPECT_EQ(HuxGetRarEntry(handle, 5, mac, &pool, nullptr), 1u);
        EXPECT_EQ(pool, c.reported);
        UINT32 mrqc = 0;
        EXPECT_EQ(HuxReadMacRegister32(handle, 0x5818, &mrqc), 0u);
        EXPECT_EQ(mrqc & 0x7u, 0x3u);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(GigabitDataPathTest, TwoTiedFunctionsExchangeFrames) {
    // The second function's wire names the first, and the tie holds the other way too: function 0
    // has a peer although its own entry says unplugged.
    sim::GigabitServerBoard& board = Machine({{"wire", {"unplugged", "board-2/0"}}});
    ASSERT_EQ(board.registers[0]->wire().peer(), &board.registers[1]->wire());
    HUX_ADAPTER_HANDLE first = OpenStarted(0);
    HUX_ADAPTER_HANDLE second = OpenStarted(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EnableUnits(first);
    EnableUnits(second);
    // Without promiscuous mode a function takes just the frames addressed to it. The lengths
    // differ as well, 200 and 300 bytes, so swapped frames could not compare equal.
    EXPECT_EQ(HuxSetPromiscuousMode(first, HUX_PROMISCUOUS_NONE), 0u);
    EXPECT_EQ(HuxSetPromiscuousMode(second, HUX_PROMISCUOUS_NONE), 0u);
    const std::vector<uint8_t> to_second = Frame(200, StationAddress(*board.registers[1]), 1);
    const std::vector<uint8_t> to_first = Frame(300, StationAddress(*board.registers[0]), 2);
    std::vector<uint8_t> bytes = to_second;
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(first, 0, bytes.data(), 200, 0, nullptr), 0u);
    bytes = to_first;
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(second, 0, bytes.data(), 300, 0, nullptr), 0u);
    EXPECT_EQ(Receive(second).bytes, to_second);
    EXPECT_EQ(Receive(first).bytes, to_first);
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    EXPECT_EQ(HuxGetLinkState(first, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
}

} // namespace
