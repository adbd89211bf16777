// The packet buffer through the module's FIFO sets: sizes, ranges and word
// round trips on the Quarrin board (the Dravenic set, line access) and on a
// type-60 board (the paged window, whole-line writes), the size codes, the
// descriptor caches, and the receive/transmit split the partitioning writes.
#include <algorithm>
#include <vector>

#include "datapath_fixture.h"

namespace {

using hux_test::GigabitDataPathTest;
using sim::GigabitBoard;

TEST_F(GigabitDataPathTest, TheQuarrinBoardsLineAccess) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::GigabitPacketBuffer& buffer = board.registers[0]->packet_buffer();
    EXPECT_EQ(&buffer, &board.registers[3]->packet_buffer()); // one per board

    EXPECT_EQ(HuxGetFifoSize(handle), 0x9000u + 0x5000u);
    struct Range {
        HUX_FIFO_TYPE type;
        UINT32 start, end;
    };
    // Four enabled ports, each at code 0 in its NVM word: 4 x 36 KB received.
    for (const Range& r : {Range{HUX_FIFO_TYPE_RX, 0, 0x2400}, Range{HUX_FIFO_TYPE_TX, 0x2400, 0x3800},
                           Range{HUX_FIFO_TYPE_MNG_RX, 0x9000, 0x9200}}) {
        UINT32 start = 0xDEAD;
        UINT32 end = 0xDEAD;
        EXPECT_EQ(HuxGetFifoRange(handle, r.type, &start, &end), 0u);
        EXPECT_EQ(start, r.start) << r.type;
        EXPECT_EQ(end, r.end) << r.type;
    }

    // A word in the receive share: line 16, its second dword; the line's
    // other words stay.
    buffer.write32(0, 16, 0xAAAAAAAA);
    buffer.write32(0, 24, 0xBBBBBBBB);
    EXPECT_EQ(HuxWriteFifo32(handle, 5, 0x11223344), 0u);
    EXPECT_EQ(buffer.read32(0, 20), 0x11223344u);
    EXPECT_EQ(buffer.read32(0, 16), 0xAAAAAAAAu);
    EXPECT_EQ(buffer.read32(0, 24), 0xBBBBBBBBu);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadFifo32(handle, 5, &value), 0u);
    EXPECT_EQ(value, 0x11223344u);
    // A word in the transmit share lands in the transmit region.
    EXPECT_EQ(HuxWriteFifo32(handle, 0x2400 + 3, 0x55667788), 0u);
    EXPECT_EQ(buffer.read32(1, 12), 0x55667788u);
    EXPECT_EQ(HuxReadFifo32(handle, 0x2403, &value), 0u);
    EXPECT_EQ(value, 0x55667788u);
    // Offsets past the buffer are refused.
    EXPECT_EQ(HuxReadFifo32(handle, 0x3800, &value), 1u);
    EXPECT_EQ(HuxWriteFifo32(handle, 0x3800, 0), 1u);

    // The descriptor caches: 8 x 384 + 8 x 256 bytes, receive part first.
    EXPECT_EQ(HuxGetDescriptorCacheSize(handle), 5120u);
    UINT32 start = 0;
    UINT32 end = 0;
    EXPECT_EQ(HuxGetDescriptorCacheRange(handle, HUX_DESCRIPTOR_CACHE_TX, &start, &end), 0u);
    EXPECT_EQ(start, 512u);
    EXPECT_EQ(end, 1280u);
    sim::GigabitDescriptorCaches& caches = board.registers[0]->data_path().descriptor_caches();
    caches.dwords[0][0][7] = 0x0DDC0DE7;
    caches.dwords[1][0][0] = 0x7C0DE000;
    caches.dwords[1][1][0] = 0x7C0DE100;
    EXPECT_EQ(HuxReadDescriptorCache32(handle, 7, &value), 0u);
    EXPECT_EQ(value, 0x0DDC0DE7u);
    // Exactly at the receive end: transmit bank 0, index 0.
    EXPECT_EQ(HuxReadDescriptorCache32(handle, 512, &value), 0u);
    EXPECT_EQ(value, 0x7C0DE000u);
    EXPECT_EQ(HuxReadDescriptorCache32(handle, 512 + 1024, &value), 1u);

    // A size register holding no code reports no buffer.
    board.registers[0]->registers().set(GigabitBoard::kRxPacketBufferSize, 11);
    EXPECT_EQ(HuxGetFifoSize(handle), 0x5000u);
    board.registers[0]->registers().set(GigabitBoard::kTxPacketBufferSize, 0x100);
    EXPECT_EQ(HuxGetFifoSize(handle), 0u);
    EXPECT_EQ(HuxReadFifo32(handle, 0, &value), 1u);
    EXPECT_EQ(HuxWriteFifo32(handle, 0, 0), 1u);
}

TEST_F(GigabitDataPathTest, TheSulvettaRegions) {
    sim::GigabitServerBoard& board =
        AddBoard({{"kind", "gigabit"}, {"name", "three"}, {"bus", 5}, {"functions", 1}, {"device_id", "10C9"}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(5);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->HuxMacType, 62u);
    // 32 KB received, 20 KB transmitted, no switch share.
    EXPECT_EQ(HuxGetFifoSize(handle), 52u * 1024u);
    UINT32 start = 0;
    UINT32 end = 0;
    EXPECT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_TX, &start, &end), 0u);
    EXPECT_EQ(start, 0x2000u);
    EXPECT_EQ(end, 0x3400u);
    EXPECT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_SWITCH, &start, &end), 0u);
    EXPECT_EQ(start, 0x3400u);
    EXPECT_EQ(end, 0x3400u);
    sim::GigabitPacketBuffer& buffer = board.registers[0]->packet_buffer();
    EXPECT_EQ(HuxWriteFifo32(handle, 6, 0xFACE0006), 0u);
    EXPECT_EQ(buffer.read32(0, 24), 0xFACE0006u);
    // The transmit share starts its region at line 0.
    EXPECT_EQ(HuxWriteFifo32(handle, 0x2001, 0xFACE2001), 0u);
    EXPECT_EQ(buffer.read32(1, 4), 0xFACE2001u);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadFifo32(handle, 0x2001, &value), 0u);
    EXPECT_EQ(value, 0xFACE2001u);
    EXPECT_EQ(HuxReadFifo32(handle, 0x3400, &value), 1u);
    // The receive-maximum split is not this generation's.
    const uint64_t writes = board.registers[0]->registers().writes_to(GigabitBoard::kPba);
    EXPECT_EQ(_HuxOmbrelPartitionFifo(handle, 2), 0u);
    EXPECT_EQ(board.registers[0]->registers().writes_to(GigabitBoard::kPba), writes);
}

TEST(DravenicSizeCodes, EveryCode) {
    const UINT32 rx[] = {0x9000, 0x12000, 0x24000, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8C00, 0x11800, 0x23000};
    const UINT32 tx[] = {0x5000, 0xA000, 0x14000, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x4C00, 0x9800, 0x13000};
    for (UINT32 code = 0; code < 11; ++code) {
        EXPECT_EQ(_HuxDravenicRxSizeOfCode(code), rx[code]) << code;
        EXPECT_EQ(_HuxDravenicTxSizeOfCode(code), tx[code]) << code;
    }
    EXPECT_EQ(_HuxDravenicRxSizeOfCode(11), 0u);
    EXPECT_EQ(_HuxDravenicTxSizeOfCode(0x10), 0u);
}

class PagedFifoTest : public GigabitDataPathTest {
  protected:
    void SetUp() override {
        GigabitDataPathTest::SetUp();
        board =
            &AddBoard({{"kind", "gigabit"}, {"name", "paged"}, {"bus", 4}, {"functions", 1}, {"device_id", "10A7"}});
        StartWithDriver();
        handle = OpenOrFail(4);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(handle->HuxMacType, 60u);
        regs = board->registers[0].get();
    }
    sim::GigabitServerBoard* board = nullptr;
    GigabitBoard* regs = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(PagedFifoTest, WholeLinesThroughTheWindow) {
    // 32 KB received, 16 KB transmitted.
    EXPECT_EQ(HuxGetFifoSize(handle), 0xC000u);
    UINT32 start = 0;
    UINT32 end = 0;
    EXPECT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_TX, &start, &end), 0u);
    EXPECT_EQ(start, 0x2000u);
    EXPECT_EQ(end, 0x3000u);
    sim::GigabitPacketBuffer& buffer = regs->packet_buffer();
    for (UINT32 i = 0; i < 4; ++i)
        buffer.write32(0, 0x4000 + 4 * i, 0xC0DE0000u + i);
    const std::vector<uint64_t> before = {regs->registers().writes_to(0x10000), regs->registers().writes_to(0x10004),
                                          regs->registers().writes_to(0x10008), regs->registers().writes_to(0x1000C)};
    // Dword 0x1002 is byte 0x4008: page 4, third word of its line.
    EXPECT_EQ(HuxWriteFifo32(handle, 0x1002, 0x12345678), 0u);
    EXPECT_EQ(regs->registers().last_write(GigabitBoard::kFifoPage), 4u);
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(regs->registers().writes_to(0x10000 + 4 * i), before[i] + 1) << i;
    EXPECT_EQ(buffer.read32(0, 0x4000), 0xC0DE0000u);
    EXPECT_EQ(buffer.read32(0, 0x4004), 0xC0DE0001u);
    EXPECT_EQ(buffer.read32(0, 0x4008), 0x12345678u);
    EXPECT_EQ(buffer.read32(0, 0x400C), 0xC0DE0003u);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadFifo32(handle, 0x1002, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(HuxReadFifo32(handle, 0x3000, &value), 1u);
}

TEST_F(PagedFifoTest, TheSplitThePartitioningWrites) {
    const uint32_t pba = GigabitBoard::kPba;
    struct Case {
        UINT32 partitioning;
        uint32_t rx_share;
    };
    for (const Case& c : {Case{0, 32}, Case{1, 8}, Case{2, 40}, Case{0, 32}}) {
        EXPECT_EQ(_HuxOmbrelPartitionFifo(handle, c.partitioning), 0u);
        EXPECT_EQ(regs->registers().get(pba) & 0x3FFu, c.rx_share) << c.partitioning;
        // The packet size follows the smaller share, at most 9216.
        const UINT32 smaller = std::min<UINT32>(c.rx_share, 48 - c.rx_share) * 1024 - 17;
        EXPECT_EQ(handle->MaxPacketSize, std::min<UINT32>(smaller, 9216)) << c.partitioning;
    }

    // Receive maximum on a buffer that reads as nothing, and on one below
    // 8 KB, leaves PBA as it is; exactly 8 KB gives a receive share of 0.
    struct Small {
        uint32_t reads;
        bool written;
        uint32_t value;
    };
    for (const Small& s : {Small{0, false, 0}, Small{0x00020004, false, 0}, Small{0x00020006, true, 0}}) {
        regs->registers().on_read(pba, [s](uint32_t, uint32_t) { return s.reads; });
        const uint64_t writes = regs->registers().writes_to(pba);
        EXPECT_EQ(_HuxOmbrelPartitionFifo(handle, 2), 0u);
        EXPECT_EQ(regs->registers().writes_to(pba), writes + (s.written ? 1 : 0)) << s.reads;
        if (s.written) {
            EXPECT_EQ(regs->registers().last_write(pba), s.value);
        }
    }
}

} // namespace
