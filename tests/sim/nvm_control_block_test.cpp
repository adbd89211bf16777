// The NVM control block on its own: a bit-banged SPI or Microwire part
// behind the line register with its request/grant handshake, the read and
// write registers over the part's words, the guard counts, and each of its
// faults. Every board mounts this one block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/parts/nvm_control_block.h"

// Its own namespace: the program's sources are compiled in batches.
namespace nvm_control_block_test {
namespace {

using sim::Access;
using sim::MicrowireEeprom;
using sim::ModelRegisterFile;
using sim::NvmControlBlock;
using sim::RegisterSpec;
using sim::SpiEeprom;

constexpr uint32_t kLines = 0x10, kRead = 0x14, kWrite = 0x102C, kSync = 0x5B5C;
constexpr uint32_t kSk = NvmControlBlock::kSk, kCs = NvmControlBlock::kCs, kDi = NvmControlBlock::kDi;
constexpr uint32_t kDo = NvmControlBlock::kDo, kReq = NvmControlBlock::kReq, kGnt = NvmControlBlock::kGnt;
constexpr uint32_t kStart = NvmControlBlock::kStart, kDone = NvmControlBlock::kDone;

// A board's own rows over the block's line register: a flash-enable field
// software keeps and a presence bit, refining the block's register.
constexpr RegisterSpec kBoardRows[] = {
    {"EECD.FLASH", kLines, Access::ReadWrite, 0, 0x30},
    {"EECD.PRESENT", kLines, Access::ReadOnly, 0x100, 0x100},
    {"SW_FW_SYNC", kSync, Access::ReadWrite},
};

struct Bench {
    explicit Bench(NvmControlBlock::Options options = {.guard_offset = kSync, .guard_bits = 0x1})
        : block({.lines = kLines, .read = kRead, .write = kWrite}, options, faults, counters) {
        regs.mount(block, 0);
        block.attach(&spi);
        regs.reset();
        for (uint32_t w = 0; w < 256; ++w)
            spi.words()[w] = static_cast<uint16_t>(0xA500 + w);
    }
    void lines(uint32_t value) { regs.write(kLines, value); }
    // One byte each way, most significant bit first: DI set with the clock
    // low, DO read after the clock rises.
    uint8_t shift(uint8_t out, uint32_t held = kReq) {
        uint8_t in = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t di = (out >> bit) & 1u ? kDi : 0u;
            lines(held | di);
            lines(held | di | kSk);
            in = static_cast<uint8_t>(in << 1 | ((regs.read(kLines) & kDo) ? 1u : 0u));
            lines(held | di);
        }
        return in;
    }
    // A read of one word through the lines (16-bit addresses).
    uint16_t bitbang_read(uint32_t word) {
        lines(kReq | kCs);
        lines(kReq); // selected: chip select is active low
        shift(0x03);
        shift(static_cast<uint8_t>((word * 2) >> 8));
        shift(static_cast<uint8_t>(word * 2));
        const uint8_t low = shift(0);
        const uint8_t high = shift(0);
        lines(kReq | kCs);
        return static_cast<uint16_t>(low | high << 8);
    }
    void bitbang_write(uint32_t word, uint16_t value) {
        lines(kReq | kCs);
        lines(kReq);
        shift(0x06); // write enable
        lines(kReq | kCs);
        lines(kReq);
        shift(0x02);
        shift(static_cast<uint8_t>((word * 2) >> 8));
        shift(static_cast<uint8_t>(word * 2));
        shift(static_cast<uint8_t>(value));
        shift(static_cast<uint8_t>(value >> 8));
        lines(kReq | kCs); // the write commits as the part is deselected
    }

    ModelRegisterFile regs{kBoardRows};
    SpiEeprom spi{256, 16};
    NvmControlBlock::Faults faults;
    NvmControlBlock::Counters counters;
    NvmControlBlock block;
};

TEST(NvmControlBlock, TheLinesReachTheSpiPartWhileGranted) {
    Bench bench;
    EXPECT_EQ(bench.regs.read(kLines) & (kGnt | 0x100), 0x100u) << "no grant before the request";
    bench.lines(kReq | kCs);
    EXPECT_EQ(bench.regs.read(kLines) & kGnt, kGnt);
    EXPECT_EQ(bench.bitbang_read(7), 0xA507u);
    bench.bitbang_write(9, 0x1234);
    EXPECT_EQ(bench.spi.words()[9], 0x1234u);
    EXPECT_EQ(bench.spi.committed_writes(), 1u);
    // The board's rows refine the block's register: its field takes a
    // write, its presence bit stays.
    bench.lines(kReq | kCs | 0x30);
    EXPECT_EQ(bench.regs.read(kLines) & 0x170u, 0x100u | 0x30u | kReq);
}

TEST(NvmControlBlock, ReadAndWriteRegistersReachThePartsWords) {
    Bench bench;
    bench.regs.write(kRead, 5u << 2 | kStart);
    EXPECT_EQ(bench.regs.read(kRead), 0xA505u << 16 | 5u << 2 | kDone);
    EXPECT_EQ(bench.regs.read(kWrite) & kDone, kDone) << "idle reads done";
    bench.regs.write(kWrite, 0xBEEFu << 16 | 5u << 2 | kStart);
    EXPECT_EQ(bench.regs.read(kWrite), 0xBEEFu << 16 | 5u << 2 | kDone);
    EXPECT_EQ(bench.spi.words()[5], 0xBEEFu);
    // Addresses past the part alias into it; a write without start does nothing.
    bench.regs.write(kRead, (256u + 5u) << 2 | kStart);
    EXPECT_EQ(bench.regs.read(kRead) >> 16, 0xBEEFu);
    bench.regs.write(kWrite, 0x1111u << 16 | 6u << 2);
    EXPECT_EQ(bench.spi.words()[6], 0xA506u);
    EXPECT_EQ(bench.counters.eerd_reads, 2u);
    EXPECT_EQ(bench.counters.eewr_writes, 1u);

    // Other words (an NVM kept in flash behind a shadow).
    std::vector<uint16_t> shadow(16, 0x7777);
    bench.block.serve_words(&shadow);
    bench.regs.write(kRead, 3u << 2 | kStart);
    EXPECT_EQ(bench.regs.read(kRead) >> 16, 0x7777u);
}

TEST(NvmControlBlock, Faults) {
    struct Case {
        const char* name;
        void (*fault)(NvmControlBlock::Faults&);
        bool granted;     // the request is granted
        bool read_done;   // EERD finishes
        bool write_done;  // EEWR finishes
        uint16_t bitbang; // what a bit-banged read of word 7 answers
    };
    const Case cases[] = {
        {"none", [](auto&) {}, true, true, true, 0xA507},
        {"grant withheld", [](auto& f) { f.grant_withheld = true; }, false, true, true, 0xFFFF},
        {"read never done", [](auto& f) { f.eerd_never_done = true; }, true, false, true, 0xA507},
        {"write never done", [](auto& f) { f.eewr_never_done = true; }, true, true, false, 0xA507},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        c.fault(bench.faults);
        bench.lines(kReq | kCs);
        EXPECT_EQ((bench.regs.read(kLines) & kGnt) != 0, c.granted);
        // A part that is never selected leaves its data-out line high.
        EXPECT_EQ(bench.bitbang_read(7), c.bitbang);
        EXPECT_EQ(bench.counters.ungranted_selects, c.granted ? 0u : 1u);
        EXPECT_EQ(bench.counters.spi_sessions, c.granted ? 1u : 0u);

        bench.regs.write(kRead, 7u << 2 | kStart);
        const uint32_t eerd = bench.regs.read(kRead);
        EXPECT_EQ((eerd & kDone) != 0, c.read_done);
        EXPECT_EQ(eerd & kStart, c.read_done ? 0u : kStart) << "a read that never ends keeps its start bit";
        bench.regs.write(kWrite, 0x4242u << 16 | 7u << 2 | kStart);
        EXPECT_EQ((bench.regs.read(kWrite) & kDone) != 0, c.write_done);
        EXPECT_EQ(bench.spi.words()[7], c.write_done ? 0x4242u : 0xA507u);
    }
}

TEST(NvmControlBlock, GrantWithheldAfterCommittedWritesAndSpiBusy) {
    Bench bench;
    bench.faults.grant_withheld_at = bench.spi.committed_writes() + 1;
    bench.lines(kReq | kCs);
    EXPECT_EQ(bench.regs.read(kLines) & kGnt, kGnt);
    bench.bitbang_write(1, 0x0101);
    EXPECT_EQ(bench.regs.read(kLines) & kGnt, 0u) << "the grant stops after the first committed write";
    bench.bitbang_write(2, 0x0202);
    EXPECT_EQ(bench.spi.words()[2], 0xA502u);

    Bench busy;
    busy.faults.spi_busy = true;
    busy.lines(kReq | kCs);
    busy.lines(kReq);
    busy.shift(0x05); // read status
    EXPECT_EQ(busy.shift(0) & 0x01u, 0x01u) << "write in progress, for ever";
    busy.lines(kReq | kCs);
    EXPECT_EQ(busy.bitbang_read(3), 0xA503u) << "other commands answer as usual";
}

TEST(NvmControlBlock, SessionsCountWhetherTheSemaphoreGuardedThem) {
    Bench bench;
    bench.bitbang_read(1); // without the NVM bit of SW_FW_SYNC
    bench.regs.set(kSync, 0x1);
    bench.bitbang_read(2);
    bench.bitbang_read(3);
    EXPECT_EQ(bench.counters.spi_sessions, 3u);
    EXPECT_EQ(bench.counters.spi_unguarded_sessions, 1u);
    EXPECT_EQ(bench.counters.spi_selects, 3u);
    EXPECT_EQ(bench.counters.unguarded_selects, 1u);
    // Without the request (a family that needs no grant) a select is unguarded too.
    Bench free_lines({.grant_required = false, .guard_offset = kSync, .guard_bits = 0x1});
    free_lines.regs.set(kSync, 0x1);
    free_lines.lines(kCs);
    free_lines.lines(0);
    free_lines.lines(kCs);
    EXPECT_EQ(free_lines.counters.unguarded_selects, 1u);
    EXPECT_EQ(free_lines.counters.spi_unguarded_sessions, 1u);
}

TEST(NvmControlBlock, MicrowireChipSelectIsActiveHighAndAddressWidthShows) {
    NvmControlBlock::Faults faults;
    NvmControlBlock::Counters counters;
    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    NvmControlBlock block({.lines = kLines, .read = kRead}, {.shows_address_width = true}, faults, counters);
    regs.mount(block, 0);
    MicrowireEeprom part(64, 6);
    block.attach(&part);
    regs.write(kLines, kReq | kCs);
    EXPECT_EQ(regs.read(kLines) & kDo, kDo) << "a selected Microwire part shows ready";
    EXPECT_EQ(regs.read(kLines) & NvmControlBlock::kAddressWidth, 0u) << "only an SPI part has a width to show";
    regs.write(kLines, 0);
    regs.write(kLines, kCs); // not requested: nothing selected
    EXPECT_EQ(counters.ungranted_selects, 1u);
    part.words()[4] = 0x4444;
    regs.write(kRead, 4u << 2 | kStart);
    EXPECT_EQ(regs.read(kRead) >> 16, 0x4444u);

    Bench wide({.shows_address_width = true});
    EXPECT_EQ(wide.regs.read(kLines) & NvmControlBlock::kAddressWidth, NvmControlBlock::kAddressWidth);
}

} // namespace
} // namespace nvm_control_block_test
