// The SPI flash controller block on its own: reads, writes and sector
// erases on the chip behind it, the busy bit on the virtual clock and while
// the chip is busy, the result bits for accesses beyond the flash, bad
// counts and each fault, and the layout's offsets given at the mount. The
// chipset-integrated 40-gigabit MAC and the newest family mount this one
// block.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "models/parts/spi_flash_controller.h"

// Its own namespace: the program's sources are compiled in batches.
namespace spi_flash_controller_test {
namespace {

using sim::ModelRegisterFile;
using sim::RegisterSpec;
using sim::SpiFlash;
using sim::SpiFlashController;

constexpr uint32_t kBase = 0xB7020;
constexpr uint32_t kStart = 0xB7020, kResult = 0xB7024, kCommand = 0xB70F4, kAddress = 0xB70F8, kCount = 0xB70FC;
constexpr uint32_t kWriteData = 0xB7100, kReadData = 0xB7300;
constexpr uint32_t kGo = 0xC0000003u, kBusy = 0x80000000u, kError = 0x80000000u, kMismatch = 0x40000000u;
constexpr uint32_t kFlashBytes = 0x40000;

struct Bench {
    explicit Bench(SpiFlashController::Settings settings = {}, SpiFlashController::Layout layout = {},
                   uint32_t base = kBase)
        : block(layout, settings, faults, counters) {
        sim::SpiFlashChip chip;
        chip.size = kFlashBytes;
        flash = std::make_shared<SpiFlash>(chip);
        flash->bytes().assign(kFlashBytes, 0xFF);
        regs.mount(block, base);
        block.attach(flash.get());
        block.attach_clock([this] { return now; });
        regs.reset();
    }
    // One command: its result register.
    uint32_t command(uint32_t op, uint32_t address, uint32_t count, const std::vector<uint32_t>& data = {}) {
        regs.write(kCommand, op);
        regs.write(kAddress, address);
        regs.write(kCount, count);
        for (uint32_t dword : data)
            regs.write(kWriteData, dword);
        regs.write(kStart, op == SpiFlashController::kRead ? 0x80000003u | (count / 4) << 8 : kGo);
        return regs.read(kResult);
    }
    std::vector<uint32_t> read(uint32_t address, uint32_t count) {
        EXPECT_EQ(command(SpiFlashController::kRead, address, count), 0u);
        std::vector<uint32_t> dwords;
        for (uint32_t i = 0; i < (count + 3) / 4; ++i)
            dwords.push_back(regs.read(kReadData));
        return dwords;
    }
    bool busy() { return (regs.read(kStart) & kBusy) != 0; }

    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    SpiFlashController::Faults faults;
    SpiFlashController::Counters counters;
    SpiFlashController block;
    std::shared_ptr<SpiFlash> flash;
    uint64_t now = 0;
};

TEST(SpiFlashController, ReadsWritesAndErasesTheChip) {
    Bench b({.write_busy_ns = 1000, .erase_busy_ns = 50'000'000});
    // A write of 8 bytes programs them little-endian; programming only
    // clears bits.
    EXPECT_EQ(b.command(SpiFlashController::kWrite, 0x1004, 8, {0x44332211u, 0x0F0F0F0Fu}), 0u);
    EXPECT_TRUE(b.busy());
    b.now += 1000;
    EXPECT_FALSE(b.busy());
    EXPECT_EQ(b.flash->bytes()[0x1004], 0x11);
    EXPECT_EQ(b.flash->bytes()[0x1007], 0x44);
    EXPECT_EQ(b.command(SpiFlashController::kWrite, 0x1008, 4, {0xF0F0F0F0u}), 0u);
    b.now += 1000;
    EXPECT_EQ(b.flash->bytes()[0x1008], 0x00);
    // A read of 6 bytes fills two dwords, the second's last bytes beyond
    // the count read from the flash as well; an empty FIFO reads 0.
    EXPECT_EQ(b.read(0x1004, 6), (std::vector<uint32_t>{0x44332211u, 0x00000000u}));
    EXPECT_EQ(b.regs.read(kReadData), 0u);
    // A count that is not a multiple of 4 writes that many bytes.
    EXPECT_EQ(b.command(SpiFlashController::kWrite, 0x2000, 3, {0x00AABBCCu}), 0u);
    b.now += 1000;
    EXPECT_EQ(b.flash->bytes()[0x2002], 0xAA);
    EXPECT_EQ(b.flash->bytes()[0x2003], 0xFF);
    // A sector erase sets the 4 KB sector holding the address to 0xFF and
    // keeps the controller busy for its time.
    EXPECT_EQ(b.command(SpiFlashController::kErase, 0x1ABC, 16), 0u);
    EXPECT_TRUE(b.busy());
    b.now += 50'000'000;
    EXPECT_FALSE(b.busy());
    EXPECT_EQ(b.block.erased_sectors(), std::vector<uint32_t>{0x1000});
    EXPECT_EQ(b.flash->bytes()[0x1004], 0xFF);
    EXPECT_EQ(b.flash->bytes()[0x2002], 0xAA);
    EXPECT_EQ(b.counters.spi_writes, 3u);
    EXPECT_EQ(b.counters.spi_reads, 1u);
    EXPECT_EQ(b.counters.spi_erases, 1u);
    // The last dword of the flash reads; one past it does not.
    EXPECT_EQ(b.command(SpiFlashController::kRead, kFlashBytes - 4, 4), 0u);
    EXPECT_EQ(b.command(SpiFlashController::kRead, kFlashBytes, 4), kError);
}

TEST(SpiFlashController, BadCommandsAndFaultsSetTheResultBits) {
    struct Case {
        const char* name;
        void (*arrange)(Bench&);
        uint32_t op, address, count;
        std::vector<uint32_t> data;
        uint32_t result;
    };
    const Case cases[] = {
        {"a read past the flash", nullptr, SpiFlashController::kRead, kFlashBytes - 4, 8, {}, kError},
        {"an erase past the flash", nullptr, SpiFlashController::kErase, kFlashBytes, 16, {}, kError},
        {"a write past the flash", nullptr, SpiFlashController::kWrite, kFlashBytes - 2, 4, {0}, kError},
        {"an unknown command", nullptr, 0x31000, 0, 4, {}, kError},
        {"a read of 0 bytes", nullptr, SpiFlashController::kRead, 0, 0, {}, kMismatch},
        {"a read beyond the FIFO", nullptr, SpiFlashController::kRead, 0, 68, {}, kMismatch},
        {"a write short of its count", nullptr, SpiFlashController::kWrite, 0, 8, {0}, kMismatch},
        {"a write beyond its count", nullptr, SpiFlashController::kWrite, 0, 4, {0, 0}, kMismatch},
        {"an error on demand",
         [](Bench& b) { b.faults.spi_error = true; },
         SpiFlashController::kRead,
         0,
         4,
         {},
         kError},
        {"a mismatch on demand",
         [](Bench& b) { b.faults.spi_size_mismatch = true; },
         SpiFlashController::kRead,
         0,
         4,
         {},
         kMismatch},
        {"an error at one byte",
         [](Bench& b) { b.faults.spi_error_address = 0x1003; },
         SpiFlashController::kWrite,
         0x1000,
         4,
         {0},
         kError},
        {"no chip", [](Bench& b) { b.block.attach(nullptr); }, SpiFlashController::kRead, 0, 4, {}, kError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        if (c.arrange != nullptr)
            c.arrange(b);
        EXPECT_EQ(b.command(c.op, c.address, c.count, c.data), c.result);
        EXPECT_EQ(b.counters.spi_failed, 1u);
        EXPECT_EQ(b.flash->bytes()[0x1000], 0xFF);
        EXPECT_TRUE(b.block.erased_sectors().empty());
    }
    // Busy for ever on demand, and while the chip stays busy after a program.
    Bench stuck;
    stuck.faults.spi_busy_forever = true;
    EXPECT_TRUE(stuck.busy());
    Bench chip;
    chip.flash->set_busy_forever(true);
    EXPECT_FALSE(chip.busy());
    EXPECT_EQ(chip.command(SpiFlashController::kWrite, 0, 4, {0}), 0u);
    EXPECT_TRUE(chip.busy());
    chip.now += 1'000'000'000;
    EXPECT_TRUE(chip.busy());
}

// The offsets are the mount's: another layout at another base.
TEST(SpiFlashController, TheLayoutIsGivenAtTheMount) {
    const SpiFlashController::Layout layout = {.start = 0x0,
                                               .result = 0x8,
                                               .command = 0x10,
                                               .address = 0x14,
                                               .count = 0x18,
                                               .write_data = 0x20,
                                               .read_data = 0x40};
    Bench b({}, layout, 0x9000);
    b.flash->bytes()[0x10] = 0x5A;
    b.regs.write(0x9010, SpiFlashController::kRead);
    b.regs.write(0x9014, 0x10);
    b.regs.write(0x9018, 4);
    b.regs.write(0x9000, 0x80000103u);
    EXPECT_EQ(b.regs.read(0x9008), 0u);
    EXPECT_EQ(b.regs.read(0x9040), 0xFFFFFF5Au);
    EXPECT_EQ(b.counters.spi_reads, 1u);
}

} // namespace
} // namespace spi_flash_controller_test
