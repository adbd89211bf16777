// Module 3's access to the internal memories on the board model: the FIFO
// and descriptor-cache sizes and ranges, single FIFO dwords at the edges
// and their access lines, the descriptor caches of both kinds and the
// maximum packet size.
#include "module3_fixture.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

class Module3MemoryTest : public Module3MachineTest {
  protected:
    // The board opened and reset, so that both FIFO sizes are known.
    HUX_ADAPTER_HANDLE OpenSized(const sim::TengigBoardConfig& config = {}) {
        HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
        if (handle != nullptr)
            _HuxQuorinSetFifoSizes(handle, TRUE);
        return handle;
    }
};

TEST_F(Module3MemoryTest, SizesAndRanges) {
    HUX_ADAPTER_HANDLE handle = OpenSized();
    ASSERT_NE(handle, nullptr);
    const HUX_QUORIN_INTERFACE* quorin = Interface(handle);
    ASSERT_EQ(quorin->RxFifoSize, 0x80000u);
    ASSERT_EQ(quorin->TxFifoSize, 0x28000u);
    EXPECT_EQ(HuxGetFifoSize(handle), 0xA8000u);
    UINT32 start = 0, end = 0;
    ASSERT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_RX, &start, &end), 0u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0x20000u);
    ASSERT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_TX, &start, &end), 0u);
    EXPECT_EQ(start, 0x20000u);
    EXPECT_EQ(end, 0x2A000u);
    // The switch FIFO answers the transmit range.
    start = end = 0;
    ASSERT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_SWITCH, &start, &end), 0u);
    EXPECT_EQ(start, 0x20000u);
    EXPECT_EQ(end, 0x2A000u);
    EXPECT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_MNG_TX, &start, &end), kNotImplemented);
    EXPECT_EQ(HuxGetFifoRange(handle, HUX_FIFO_TYPE_MNG_RX, &start, &end), kNotImplemented);

    EXPECT_EQ(HuxGetDescriptorCacheSize(handle), 0x870u + 0x14000u);
    ASSERT_EQ(HuxGetDescriptorCacheRange(handle, HUX_DESCRIPTOR_CACHE_RX, &start, &end), 0u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 540u);
    ASSERT_EQ(HuxGetDescriptorCacheRange(handle, HUX_DESCRIPTOR_CACHE_TX, &start, &end), 0u);
    EXPECT_EQ(start, 540u);
    EXPECT_EQ(end, 540u + 0x5000u);

    UINT32 size = 0;
    ASSERT_EQ(HuxGetMaxPacketSize(handle, &size), 0u);
    EXPECT_EQ(size, 15872u);
    EXPECT_EQ(handle->MaxPacketSize, 15872u);
    const MacTypeAs first(handle, kMacGesmaro);
    ASSERT_EQ(HuxGetMaxPacketSize(handle, &size), 0u);
    EXPECT_EQ(size, 8128u);
}

TEST_F(Module3MemoryTest, FifoDwordsAtTheEdges) {
    HUX_ADAPTER_HANDLE handle = OpenSized();
    ASSERT_NE(handle, nullptr);
    const UINT32 total = HuxGetFifoSize(handle) / 4;
    const UINT32 rx = 0x80000 / 4;
    struct Case {
        UINT32 Dword;
        bool Tx;
        uint32_t Offset; // byte offset within the side
    };
    const Case cases[] = {
        {0, false, 0}, {5, false, 0x14},     {rx - 1, false, 0x7FFFC},
        {rx, true, 0}, {rx + 4, true, 0x10}, {total - 1, true, 0x27FFC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dword);
        const uint32_t pattern = 0xA5000000u | c.Dword;
        board_->memories().set_fifo_dword(c.Tx, c.Offset, pattern);
        UINT32 value = 0;
        ASSERT_EQ(HuxReadFifo32(handle, c.Dword, &value), 0u);
        EXPECT_EQ(value, pattern);
        ASSERT_EQ(HuxWriteFifo32(handle, c.Dword, ~pattern), 0u);
        EXPECT_EQ(board_->memories().fifo_dword(c.Tx, c.Offset), ~pattern);
    }
    UINT32 value = 7;
    EXPECT_EQ(HuxReadFifo32(handle, total, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(HuxWriteFifo32(handle, total, 1), HUX_INVALID_PARAMETER);
    // In 64 bits: 0x40000000 dwords is no small byte offset.
    board_->memories().set_fifo_dword(false, 0, 0x1234);
    EXPECT_EQ(HuxReadFifo32(handle, 0x40000000u, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxWriteFifo32(handle, 0x40000000u, 0x9999), HUX_INVALID_PARAMETER);
    EXPECT_EQ(board_->memories().fifo_dword(false, 0), 0x1234u);
    EXPECT_EQ(_HuxQuorinHalbrineReadFifo32(handle, 0, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(Module3MemoryTest, FifoAccessLines) {
    HUX_ADAPTER_HANDLE handle = OpenSized();
    ASSERT_NE(handle, nullptr);
    const UINT32 rx = 0x80000 / 4;
    board_->registers().log_writes(true);
    // Transmit byte 0x10 on the second generation: line address 0x20.
    ASSERT_EQ(HuxWriteFifo32(handle, rx + 4, 0x55), 0u);
    EXPECT_EQ(board_->registers().values_written(0x0C600), (std::vector<uint32_t>{0x20, 0x80000020}));
    EXPECT_EQ(board_->registers().values_written(0x0C610), (std::vector<uint32_t>{0x55}));
    // Receive byte 0x14: line 0x10, data register 0x03624 (0x14 mod 32).
    board_->registers().clear_write_log();
    UINT32 value = 0;
    ASSERT_EQ(HuxReadFifo32(handle, 5, &value), 0u);
    EXPECT_EQ(board_->registers().values_written(0x03600), (std::vector<uint32_t>{0x40000010}));
    // The first generation uses the byte line address on both sides and
    // 16-byte receive lines.
    const MacTypeAs first(handle, kMacGesmaro);
    board_->registers().clear_write_log();
    ASSERT_EQ(_HuxQuorinGesmaroWriteFifo32(handle, rx + 4, 0x66), 0u);
    EXPECT_EQ(board_->registers().values_written(0x0C600), (std::vector<uint32_t>{0x10, 0x80000010}));
    board_->registers().clear_write_log();
    ASSERT_EQ(_HuxQuorinGesmaroWriteFifo32(handle, 5, 0x77), 0u);
    EXPECT_EQ(board_->registers().values_written(0x03614), (std::vector<uint32_t>{0x77}));
    board_->registers().log_writes(false);
    EXPECT_EQ(_HuxQuorinGesmaroReadFifo32(nullptr, 0, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinGesmaroWriteFifo32(nullptr, 0, 0), HUX_INVALID_PARAMETER);
}

TEST_F(Module3MemoryTest, DescriptorCachesOfTheSecondGenerationOn) {
    HUX_ADAPTER_HANDLE handle = OpenSized();
    ASSERT_NE(handle, nullptr);
    // The receive cache is receive DMA memory 1, four dwords a line.
    board_->memories().set_dma_memory_dword(1, 0, 0x11110000);
    board_->memories().set_dma_memory_dword(1, 539, 0x11110539);
    board_->memories().set_descriptor_cache_dword(true, 0, 0x22220000);
    board_->memories().set_descriptor_cache_dword(true, 5, 0x22220005);
    const UINT32 last = HuxGetDescriptorCacheSize(handle) / 4 - 1;
    board_->memories().set_descriptor_cache_dword(true, last - 540, 0x2222FFFF);
    struct Case {
        UINT32 Index;
        UINT32 Value;
    };
    for (const Case c : {Case{0, 0x11110000}, Case{539, 0x11110539}, Case{540, 0x22220000}, Case{545, 0x22220005},
                         Case{last, 0x2222FFFF}}) {
        UINT32 value = 0;
        ASSERT_EQ(HuxReadDescriptorCache32(handle, c.Index, &value), 0u) << c.Index;
        EXPECT_EQ(value, c.Value) << c.Index;
    }
    UINT32 value = 0;
    EXPECT_EQ(HuxReadDescriptorCache32(handle, last + 1, &value), HUX_INVALID_PARAMETER);
    // Index 539: line 134, memory 1, dword 3 in its own field.
    board_->registers().log_writes(true);
    ASSERT_EQ(HuxReadDescriptorCache32(handle, 539, &value), 0u);
    EXPECT_EQ(board_->registers().values_written(0x02F30), (std::vector<uint32_t>{134u | 1u << 9 | 3u << 13}));
    // Index 545 is transmit dword 5: line 1 to 0x082CC.
    ASSERT_EQ(HuxReadDescriptorCache32(handle, 545, &value), 0u);
    EXPECT_EQ(board_->registers().values_written(0x082CC), (std::vector<uint32_t>{1}));
    board_->registers().log_writes(false);
    // Never ready: 100 polls, then whatever the data register holds.
    board_->faults().tx_desc_cache_never_ready = true;
    board_->memories().set_descriptor_cache_dword(true, 8, 0x33333333);
    const UINT64 before = host.now_ns();
    ASSERT_EQ(HuxReadDescriptorCache32(handle, 548, &value), 0u);
    EXPECT_GE(host.now_ns() - before, 100000u);
    // Other receive DMA memories, and beyond them.
    board_->memories().set_dma_memory_dword(7, 2559, 0x77);
    EXPECT_EQ(_HuxIHalbrineReadReceiveDmaMemory(handle, 2559, 7), 0x77u);
    EXPECT_EQ(_HuxIHalbrineReadReceiveDmaMemory(handle, 2560, 7), 0u);
    const UINT32 sizes[] = {0, 540, 336, 128, 2304, 32, 256, 2560, 128, 0, 1024, 256, 0};
    for (UINT32 type = 0; type < std::size(sizes); ++type)
        EXPECT_EQ(_HuxIHalbrineGetReceiveDmaMemorySize(handle, type), sizes[type]) << type;
}

TEST_F(Module3MemoryTest, DescriptorCachesOfTheFirstGeneration) {
    sim::TengigBoardConfig config;
    config.generation = sim::TengigGeneration::First; // the board decodes the first generation's caches
    HUX_ADAPTER_HANDLE handle = OpenSized(config);
    ASSERT_NE(handle, nullptr);
    const UINT32 rx = Interface(handle)->RxDescriptorCacheSize / 4;
    board_->memories().set_descriptor_cache_dword(false, 7, 0x0A0A0007);
    board_->memories().set_descriptor_cache_dword(true, 9, 0x0B0B0009);
    UINT32 value = 0;
    ASSERT_EQ(_HuxGesmaroReadDescriptorCache32(handle, 7, &value), 0u);
    EXPECT_EQ(value, 0x0A0A0007u);
    ASSERT_EQ(_HuxGesmaroReadDescriptorCache32(handle, rx + 9, &value), 0u);
    EXPECT_EQ(value, 0x0B0B0009u);
    // A slow request is waited for; one that never finishes after ten reads
    // still answers.
    board_->faults().desc_cache_busy_reads = 3;
    ASSERT_EQ(_HuxGesmaroReadDescriptorCache32(handle, 7, &value), 0u);
    EXPECT_EQ(value, 0x0A0A0007u);
    board_->faults().desc_cache_busy_reads = 50;
    const UINT64 before = host.now_ns();
    ASSERT_EQ(_HuxGesmaroReadDescriptorCache32(handle, 7, &value), 0u);
    EXPECT_GE(host.now_ns() - before, 100000u);
    const UINT32 end = HuxGetDescriptorCacheSize(handle) / 4;
    EXPECT_EQ(_HuxGesmaroReadDescriptorCache32(handle, end, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxGesmaroReadDescriptorCache32(handle, 0, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxGesmaroReadDescriptorCache32(nullptr, 0, &value), HUX_INVALID_PARAMETER);
}

} // namespace
} // namespace module3_test
