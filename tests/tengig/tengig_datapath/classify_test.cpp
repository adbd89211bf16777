// Receive classification on the 10-gigabit board as one case table: frames
// to receive-address entry 0, to another valid entry, to no entry,
// broadcast and multicast, under each promiscuous mode; VLAN filtering with
// its table pattern; pools that deliver to their queue; the receive-address
// reads; the pool geometry.
#include <vector>

#include "datapath_fixture.h"

namespace tengig_test {
namespace {

constexpr std::array<uint8_t, 6> kEntryOne = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x01};
constexpr std::array<uint8_t, 6> kNoEntry = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x77};
constexpr std::array<uint8_t, 6> kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 6> kMulticast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x42};

enum Destination { kStation, kOtherEntry, kUnknown, kBroadcastFrame, kMulticastFrame };
constexpr UINT32 kUpe = 1, kMpe = 2, kBam = 4;

struct ClassCase {
    UINT32 mode;
    Destination destination;
    bool delivered;
};

// The address entries always admit; the promiscuous bits admit the rest.
const ClassCase kCases[] = {
    {0, kStation, true},
    {0, kOtherEntry, true},
    {0, kUnknown, false},
    {0, kBroadcastFrame, false},
    {0, kMulticastFrame, false},
    {kUpe, kStation, true},
    {kUpe, kOtherEntry, true},
    {kUpe, kUnknown, true},
    {kUpe, kBroadcastFrame, false},
    {kUpe, kMulticastFrame, false},
    {kMpe, kStation, true},
    {kMpe, kOtherEntry, true},
    {kMpe, kUnknown, false},
    {kMpe, kBroadcastFrame, false},
    {kMpe, kMulticastFrame, true},
    {kBam, kStation, true},
    {kBam, kOtherEntry, true},
    {kBam, kUnknown, false},
    {kBam, kBroadcastFrame, true},
    {kBam, kMulticastFrame, false},
    {kUpe | kMpe | kBam, kStation, true},
    {kUpe | kMpe | kBam, kOtherEntry, true},
    {kUpe | kMpe | kBam, kUnknown, true},
    {kUpe | kMpe | kBam, kBroadcastFrame, true},
    {kUpe | kMpe | kBam, kMulticastFrame, true},
};

class ClassifyTest : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        EnableUnits(handle);
        board_->wire().hold();
        std::array<uint8_t, 6> one = kEntryOne;
        ASSERT_EQ(HuxSetRarEntry(handle, one.data(), 1), 0u);
    }
    std::array<uint8_t, 6> AddressOf(Destination d) const {
        switch (d) {
        case kStation:
            return Station();
        case kOtherEntry:
            return kEntryOne;
        case kUnknown:
            return kNoEntry;
        case kBroadcastFrame:
            return kBroadcast;
        default:
            return kMulticast;
        }
    }
    // Injects a frame and says whether queue `queue` took it.
    bool Delivered(const std::vector<uint8_t>& frame, UINT32 queue = 0) {
        board_->wire().inject(frame);
        const Received received = Receive(handle, queue);
        if (received.status != 0)
            return false;
        EXPECT_EQ(received.bytes, frame);
        return true;
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(ClassifyTest, AddressesAgainstEachPromiscuousMode) {
    for (const ClassCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " destination " << c.destination);
        ASSERT_EQ(HuxSetPromiscuousMode(handle, c.mode), 0u);
        EXPECT_EQ(Reg(Board::kFctrl) & 0x700u,
                  ((c.mode & kUpe) ? 0x200u : 0u) | ((c.mode & kMpe) ? 0x100u : 0u) | ((c.mode & kBam) ? 0x400u : 0u));
        EXPECT_EQ(Delivered(Frame(90, AddressOf(c.destination), 4)), c.delivered);
    }
    // The store-bad-packet bit alone.
    ASSERT_EQ(HuxSetStoreBadPacket(handle, FALSE), 0u);
    EXPECT_EQ(Reg(Board::kFctrl) & 0x2u, 0u);
    ASSERT_EQ(HuxSetStoreBadPacket(handle, TRUE), 0u);
    EXPECT_EQ(Reg(Board::kFctrl) & 0x2u, 0x2u);
}

TEST_F(ClassifyTest, VlanFilteringAdmitsTheTablesIds) {
    ASSERT_EQ(HuxSetPromiscuousMode(handle, kUpe | kMpe | kBam), 0u);
    ASSERT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0u);
    EXPECT_EQ(Reg(Board::kVlnCtrl) & 0xE000FFFFu, 0x40008100u);
    EXPECT_EQ(Reg(Board::kVfta + 4), 0u);
    EXPECT_EQ(Reg(Board::kVfta + 0x1FC), 0xAAAAAAAAu);
    EXPECT_NE(Reg(RxReg(0, 0x28)) & 0x40000000u, 0u);
    EXPECT_NE(Reg(RxReg(100, 0x28)) & 0x40000000u, 0u);
    struct VlanCase {
        UINT32 id;
        bool admitted;
    };
    for (const VlanCase& v : {VlanCase{100, true}, VlanCase{4065, true}, VlanCase{40, false}, VlanCase{4064, false}}) {
        SCOPED_TRACE(v.id);
        EXPECT_EQ(HuxIsVlanIdEnabled(handle, v.id) == TRUE, v.admitted);
        EXPECT_EQ(HuxIsVlanIdEnabled(handle, v.id + 4096) == TRUE, v.admitted);
        std::vector<uint8_t> frame = Frame(90, Station(), 2);
        const uint8_t tag[4] = {0x81, 0x00, static_cast<uint8_t>(v.id >> 8), static_cast<uint8_t>(v.id)};
        frame.insert(frame.begin() + 12, tag, tag + 4);
        board_->wire().inject(frame);
        const Received received = Receive(handle);
        EXPECT_EQ(received.status == 0, v.admitted);
        if (v.admitted) {
            EXPECT_EQ(received.flags, 0x1u | v.id << 16);
        }
    }
    // Untagged frames pass the filter.
    EXPECT_TRUE(Delivered(Frame(90, Station(), 1)));
    // Off: tags pass again, the table is empty and nothing is stripped.
    ASSERT_EQ(HuxSetupVlanFiltering(handle, FALSE), 0u);
    EXPECT_EQ(Reg(Board::kVlnCtrl) & 0x40000000u, 0u);
    EXPECT_EQ(Reg(Board::kVfta + 8), 0u);
    EXPECT_EQ(Reg(RxReg(0, 0x28)) & 0x40000000u, 0u);
}

TEST_F(ClassifyTest, PoolsDeliverToTheirQueues) {
    std::array<uint8_t, 6> three = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x03};
    ASSERT_EQ(HuxSetRarEntry(handle, three.data(), 3), 0u);
    ASSERT_EQ(HuxSetCurrentRxQueue(handle, 6), 0u);
    ASSERT_EQ(HuxSetCurrentRxQueue(handle, 2), 0u);
    ASSERT_EQ(HuxSetHwMacAddressPacketClassification(handle, TRUE), 0u);
    EXPECT_EQ(Reg(Board::kMrqc) & 0xFu, 0x8u);
    EXPECT_EQ(Reg(0x051B0), 1u);
    // Entry e selects pool e mod 64: entry 40 in the low word, entry 64
    // pool 0 again.
    EXPECT_EQ(Reg(Board::kMpsar + 8 * 3), 0x8u);
    EXPECT_EQ(Reg(Board::kMpsar + 8 * 40), 0u);
    EXPECT_EQ(Reg(Board::kMpsar + 8 * 40 + 4), 0x100u);
    EXPECT_EQ(Reg(Board::kMpsar + 8 * 64), 1u);
    // Pool p's frames go to queue 2p; a frame of no pool to queue 0.
    EXPECT_TRUE(Delivered(Frame(90, three, 1), 6));
    EXPECT_TRUE(Delivered(Frame(90, kEntryOne, 2), 2));
    EXPECT_TRUE(Delivered(Frame(90, Station(), 3), 0));
    EXPECT_TRUE(Delivered(Frame(90, kNoEntry, 4), 0));
    // Off: every frame back on queue 0.
    ASSERT_EQ(HuxSetHwMacAddressPacketClassification(handle, FALSE), 0u);
    EXPECT_EQ(Reg(Board::kMrqc) & 0x8u, 0u);
    EXPECT_TRUE(Delivered(Frame(90, three, 5), 0));
    // With VMDq and 2 RSS queues per pool: mode 0xB and every pool's split
    // type 0x40000000.
    handle->RssInfo.VmdqEnabled = TRUE;
    handle->RssInfo.NoOfRssQueuesPerPool = 2;
    ASSERT_EQ(HuxSetHwMacAddressPacketClassification(handle, TRUE), 0u);
    EXPECT_EQ(Reg(Board::kMrqc) & 0xFu, 0xBu);
    EXPECT_EQ(Reg(0x05480), 0x40000000u);
    EXPECT_EQ(Reg(0x0EA00 + 4 * 63), 0x40000000u);
}

TEST_F(ClassifyTest, ReceiveAddressEntriesReadBack) {
    UINT8 mac[6] = {};
    UINT64 pools = 0;
    BOOLEAN valid = FALSE;
    ASSERT_EQ(HuxSetHwMacAddressPacketClassification(handle, TRUE), 0u);
    // The answer is 1 whether or not the entry was read.
    EXPECT_EQ(HuxGetRarEntry(handle, 1, mac, &pools, &valid), 1u);
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(kEntryOne.begin(), kEntryOne.end()));
    EXPECT_TRUE(valid);
    EXPECT_EQ(pools, 0x2u);
    EXPECT_EQ(HuxGetRarEntry(handle, 70, mac, &pools, &valid), 1u);
    EXPECT_FALSE(valid);
    EXPECT_EQ(pools, 1ull << 6); // pool 70 mod 64
    EXPECT_EQ(HuxGetRarEntry(handle, 128, mac, &pools, &valid), 1u);
    UINT32 count = 0, per_pool = 0;
    BOOLEAN contiguous = FALSE;
    ASSERT_EQ(HuxGetNoOfVmdqPoolsSupported(handle, &count, &per_pool, &contiguous), 0u);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(per_pool, 2u);
    EXPECT_TRUE(contiguous);
}

} // namespace
} // namespace tengig_test
