// The queue-pair SPI flash through the public calls: the chip name, the
// 8-, 16- and 32-bit reads, the controller's opcodes, and whole images
// written (sector erases, chunks and progress, a last part padded to a
// dword) and read back.
#include <numeric>
#include <vector>

#include "module4_fixture.h"

namespace module4_flash_test {
namespace {

using module4_test::Module4Test;

std::vector<UINT32> g_progress;
void Record(UINT32 percent) { g_progress.push_back(percent); }

std::vector<UINT32> Range(UINT32 first, UINT32 last) {
    std::vector<UINT32> values(last - first + 1);
    std::iota(values.begin(), values.end(), first);
    return values;
}

// The sector addresses of the erase commands port 0 gave while its log ran.
std::vector<uint32_t> SectorErases(const sim::ModelRegisterFile& direct) {
    std::vector<uint32_t> sectors;
    for (uint32_t command : direct.values_written(0x28))
        if (command >> 24 == 0xD8)
            sectors.push_back(command & 0xFFFFFF);
    return sectors;
}

std::vector<UINT8> Pattern(size_t size, UINT8 seed) {
    std::vector<UINT8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<UINT8>(seed + i * 7 + (i >> 9));
    return bytes;
}

TEST_F(Module4Test, FlashNameReadsAndOpcodes) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    CHAR name[16] = {};
    UINT32 length = 15;
    EXPECT_EQ(HuxGetFlashChipIdString(h, name, &length), 0xC86A0002u);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(HuxGetFlashChipIdString(h, name, &length), 0u);
    EXPECT_STREQ(name, "Numonyx M25P080");
    UINT16 id = 0;
    EXPECT_EQ(HuxGetFlashChipId(h, &id), 0u);
    EXPECT_EQ(id, 0x2020u);
    // The dword at 4 is 4D 51 01 00.
    UINT16 half = 0;
    EXPECT_EQ(HuxReadFlash16(h, 6, &half), 0u);
    EXPECT_EQ(half, 0x0001u);
    EXPECT_EQ(HuxReadFlash16(h, 4, &half), 0u);
    EXPECT_EQ(half, 0x514Du);
    UINT8 byte = 0xEE;
    EXPECT_EQ(HuxReadFlash8(h, 7, &byte), 0u);
    EXPECT_EQ(byte, 0x00u);
    EXPECT_EQ(HuxReadFlash8(h, 5, &byte), 0u);
    EXPECT_EQ(byte, 0x51u);
    UINT32 dword = 0;
    EXPECT_EQ(HuxReadFlash32(h, 1, &dword), 0u);
    EXPECT_EQ(dword, 0x0010AA55u);
    // A plain read is no opcode of the controller's: refused untouched.
    const uint64_t commands = board->registers(0).writes_to(0x28);
    EXPECT_EQ(_HuxMellisWriteFlashCommand(h, 0x03, 0), static_cast<HUX_STATUS>(-24));
    EXPECT_EQ(board->registers(0).writes_to(0x28), commands);
}

TEST_F(Module4Test, SmallImagesWithTheirErasesAndProgress) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    board->registers(0).log_writes(true);
    struct Case {
        const char* name;
        UINT32 size;
        HUX_STATUS status;
        std::vector<uint32_t> sectors;
        std::vector<UINT32> progress;
    };
    const Case cases[] = {
        {"100 bytes: 25 chunks of a dword", 100, 0, {0}, Range(75, 99)},
        {"1001 bytes: the last byte in a padded dword", 1001, 0, {0}, Range(0, 99)},
        {"3 bytes: one padded dword", 3, 0, {0}, {99}},
        {"empty: nothing erased", 0, 0xC86A0004u, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->registers(0).clear_write_log();
        g_progress.clear();
        std::vector<UINT8> image = Pattern(c.size + 1, static_cast<UINT8>(c.size));
        EXPECT_EQ(HuxWriteFlashImage(h, image.data(), c.size, Record), c.status);
        EXPECT_EQ(SectorErases(board->registers(0)), c.sectors);
        EXPECT_EQ(g_progress, c.progress);
        const std::vector<uint8_t>& flash = board->flash().bytes();
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + c.size, flash.begin()));
        const UINT32 padded = (c.size + 3) / 4 * 4;
        for (UINT32 b = c.size; b < padded; ++b)
            EXPECT_EQ(flash[b], 0xFF) << b;
    }
    std::vector<UINT8> image(0x100001);
    EXPECT_EQ(HuxWriteFlashImage(h, image.data(), 0x100001, nullptr), 0xC86A2010u);
    UINT32 size = 100;
    EXPECT_EQ(HuxReadFlashImage(h, image.data(), &size, nullptr), 0xC86A0002u);
    EXPECT_EQ(size, 0x100000u);
}

TEST_F(Module4Test, WholeImageWrittenAndReadBack) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    board->registers(0).log_writes(true);
    const std::vector<UINT8> image = Pattern(0x100000, 3);
    g_progress.clear();
    EXPECT_EQ(HuxWriteFlashImage(h, const_cast<UINT8*>(image.data()), 0x100000, Record), 0u);
    std::vector<uint32_t> sectors;
    for (uint32_t a = 0; a < 0x100000; a += 0x10000)
        sectors.push_back(a);
    EXPECT_EQ(SectorErases(board->registers(0)), sectors);
    EXPECT_EQ(g_progress, Range(0, 99));
    EXPECT_TRUE(board->flash().bytes() == image);
    board->registers(0).log_writes(false);
    std::vector<UINT8> read(0x100000);
    UINT32 size = 0x100000;
    g_progress.clear();
    EXPECT_EQ(HuxReadFlashImage(h, read.data(), &size, Record), 0u);
    EXPECT_EQ(read, image);
    EXPECT_EQ(g_progress, Range(0, 99));
    EXPECT_EQ(HuxEraseFlashImage(h), 0u);
    EXPECT_EQ(board->flash().bytes(), std::vector<uint8_t>(0x100000, 0xFF));
}

} // namespace
} // namespace module4_flash_test

namespace module4_flash_waits_test {
namespace {

using module4_test::Module4Test;

// The opcodes written to the flash command register while port 0's log ran.
std::vector<uint32_t> Opcodes(const sim::ModelRegisterFile& direct) {
    std::vector<uint32_t> opcodes;
    for (uint32_t command : direct.values_written(0x28))
        opcodes.push_back(command >> 24);
    return opcodes;
}

// Every register access takes 10 ms here, so a wait's 10 s of polls run out
// after about a thousand of them.
TEST_F(Module4Test, FlashWaitsEndAfterTheirTenSeconds) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    sim::ModelRegisterFile& direct = board->registers(0);
    direct.log_writes(true);
    constexpr uint64_t kStalledAccessNs = 10000000;
    {
        SCOPED_TRACE("the controller busy for ever");
        board->faults().flash_busy_forever = true;
        host.set_device_access_cost_ns(kStalledAccessNs);
        const uint64_t reads = direct.reads();
        const UINT64 start = NowUs();
        UINT32 value = 0;
        EXPECT_EQ(HuxReadFlash32(h, 0, &value), 0xC86A0004u);
        const UINT64 elapsed = NowUs() - start;
        EXPECT_GE(elapsed, 10000000u);
        EXPECT_LT(elapsed, 11000000u);
        EXPECT_LT(direct.reads() - reads, 1100u);
        EXPECT_TRUE(direct.values_written(0x28).empty()) << "no command went in";
        host.set_device_access_cost_ns(0);
        board->faults().flash_busy_forever = false;
    }
    {
        SCOPED_TRACE("a chip erase that never ends");
        board->flash().set_busy_forever(true);
        direct.clear_write_log();
        host.set_device_access_cost_ns(kStalledAccessNs);
        const UINT64 start = NowUs();
        EXPECT_EQ(HuxEraseFlashImage(h), 0xC86A0004u);
        const UINT64 elapsed = NowUs() - start;
        host.set_device_access_cost_ns(0);
        board->flash().set_busy_forever(false);
        EXPECT_GE(elapsed, 10000000u);
        EXPECT_LT(elapsed, 12000000u);
        const std::vector<uint32_t> opcodes = Opcodes(direct);
        ASSERT_GE(opcodes.size(), 3u);
        EXPECT_EQ(opcodes[0], 0x06u);
        EXPECT_EQ(opcodes[1], 0xC7u);
        EXPECT_LT(opcodes.size(), 400u) << "status commands of 40 ms each for 10 s";
        // The chip finishes once the fault is gone.
        UINT32 status = 1;
        for (unsigned i = 0; i < 4 && (status & 1) != 0; ++i) {
            ASSERT_EQ(_HuxMellisWriteFlashCommand(h, 0x05, 0), 0u);
            ASSERT_EQ(HuxReadMacRegister32(h, 0x2C, &status), 0u);
        }
        EXPECT_EQ(status & 1, 0u);
    }
    {
        SCOPED_TRACE("a FIFO that empties during the second round of polls");
        // The first round's polls run out, one recovery clears the chip's
        // status register, the FIFO empties during the second round, the
        // finish clears the status again, and the dword is programmed.
        board->faults().flash_fifo_busy_reads = 1500;
        direct.clear_write_log();
        host.set_device_access_cost_ns(kStalledAccessNs);
        UINT8 image[4] = {0x12, 0x34, 0x56, 0x78};
        EXPECT_EQ(HuxWriteFlashImage(h, image, sizeof image, nullptr), 0u);
        host.set_device_access_cost_ns(0);
        EXPECT_EQ(board->faults().flash_fifo_busy_reads, 0u);
        EXPECT_EQ(Opcodes(direct), (std::vector<uint32_t>{0x06, 0xD8, 0x05,   // the sector erase
                                                          0x06, 0x01,         // the recovery
                                                          0x05, 0x06, 0x01,   // the finish
                                                          0x06, 0x02, 0x05})) // the dword
        ;
        EXPECT_TRUE(std::equal(image, image + 4, board->flash().bytes().begin()));
    }
}

} // namespace
} // namespace module4_flash_waits_test

namespace module4_flash_bounds_test {
namespace {

using module4_test::Module4Test;

// The controller takes 24 address bits: an index past the 1 MB chip would
// be answered with the bytes of another place of it. Every access lies
// wholly inside the chip, its end computed wide; one that does not is
// refused before any command, its output left as it was.
TEST_F(Module4Test, FlashReadsPastTheChipAreRefused) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t>& flash = board->flash().bytes();
    ASSERT_EQ(flash.size(), 0x100000u);
    flash[0xFFFFC] = 0x11;
    flash[0xFFFFD] = 0x22;
    flash[0xFFFFE] = 0x33;
    flash[0xFFFFF] = 0x44;
    UINT32 dword = 0;
    UINT16 half = 0;
    UINT8 byte = 0;
    // The last dword, half and byte of the chip are read.
    EXPECT_EQ(HuxReadFlash32(h, 0xFFFFC, &dword), 0u);
    EXPECT_EQ(dword, 0x44332211u);
    EXPECT_EQ(HuxReadFlash16(h, 0xFFFFE, &half), 0u);
    EXPECT_EQ(half, 0x4433u);
    EXPECT_EQ(HuxReadFlash8(h, 0xFFFFF, &byte), 0u);
    EXPECT_EQ(byte, 0x44u);

    const struct {
        const char* what;
        UINT32 index;
        unsigned width;
    } kPast[] = {
        {"a dword at the size", 0x100000, 4},
        {"a dword at 16 MB (wraps the 24 bits)", 0x1000000, 4},
        {"a dword at the size - 2", 0xFFFFE, 4},
        {"a dword at the size - 3", 0xFFFFD, 4},
        {"a dword at 0xFFFFFFFD (wraps 32 bits)", 0xFFFFFFFDu, 4},
        {"a half at the size - 1", 0xFFFFF, 2},
        {"a half at 0xFFFFFFFF", 0xFFFFFFFFu, 2},
        {"a byte at the size", 0x100000, 1},
        {"a byte at 0x1000005", 0x1000005, 1},
    };
    const uint64_t commands = board->registers(0).writes_to(0x28);
    for (const auto& c : kPast) {
        SCOPED_TRACE(c.what);
        dword = 0xA5A5A5A5u;
        half = 0xA5A5;
        byte = 0xA5;
        const HUX_STATUS status = c.width == 4   ? HuxReadFlash32(h, c.index, &dword)
                                  : c.width == 2 ? HuxReadFlash16(h, c.index, &half)
                                                 : HuxReadFlash8(h, c.index, &byte);
        EXPECT_EQ(status, HUX_INVALID_PARAMETER);
        EXPECT_EQ(dword, 0xA5A5A5A5u);
        EXPECT_EQ(half, 0xA5A5u);
        EXPECT_EQ(byte, 0xA5u);
    }
    EXPECT_EQ(board->registers(0).writes_to(0x28), commands) << "no command went to the controller";
}

} // namespace
} // namespace module4_flash_bounds_test
