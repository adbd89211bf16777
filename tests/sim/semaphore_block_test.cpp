// The semaphore block on its own: SWSM in each family's way of showing SMBI,
// SW_FW_SYNC with the firmware's half, the PHY ownership flag, and each of
// its faults. Every board mounts this one block.
#include <gtest/gtest.h>

#include <cstdint>

#include "models/parts/semaphore_block.h"

// Its own namespace: the program's sources are compiled in batches.
namespace semaphore_block_test {
namespace {

using sim::ModelRegisterFile;
using sim::RegisterSpec;
using sim::SemaphoreBlock;

constexpr uint32_t kSwsm = 0x5B50, kSync = 0x5B5C, kFlagRegister = 0x0F00, kFlag = 0x20;
constexpr uint32_t kSmbi = SemaphoreBlock::kSmbi, kSwesmbi = SemaphoreBlock::kSwesmbi;

// Faults are set on this struct after the block is built and still take effect, so the block works
// on these very objects. They are declared before it and must stay so: they are then constructed
// first and destroyed last.
struct Bench {
    explicit Bench(SemaphoreBlock::Options options = {})
        : block({.swsm = kSwsm, .sync = kSync, .flag = kFlagRegister, .flag_bit = kFlag}, options, faults, counters) {
        // Mounted at base 0, so the offsets handed to the block are also the addresses the tests
        // use.
        regs.mount(block, 0);
    }
    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    SemaphoreBlock::Faults faults;
    SemaphoreBlock::Counters counters;
    SemaphoreBlock block;
};

TEST(SemaphoreBlock, SmbiAsEachFamilyShowsIt) {
    struct Case {
        const char* name;
        SemaphoreBlock::Smbi smbi;
        uint32_t after_write; // SWSM read after software wrote SMBI
        uint32_t first_read;  // the first and second read of a clear SWSM
        uint32_t second_read;
    };
    const Case cases[] = {
        {"never held", SemaphoreBlock::Smbi::NeverHeld, 0, 0, 0},
        {"stored", SemaphoreBlock::Smbi::Stored, kSmbi, 0, 0},
        {"taken by the read", SemaphoreBlock::Smbi::TakenByRead, kSmbi, 0, kSmbi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench({.smbi = c.smbi});
        // These reads must come before any write: in the taken-by-read case the first one returns
        // 0 and itself sets SMBI, which the second then sees.
        EXPECT_EQ(bench.regs.read(kSwsm) & kSmbi, c.first_read);
        EXPECT_EQ(bench.regs.read(kSwsm) & kSmbi, c.second_read);
        // Frees what the reads may have taken, so the next write starts from a clear SMBI in each
        // case.
        bench.regs.write(kSwsm, 0);
        bench.regs.write(kSwsm, kSmbi);
        // Looked at through swsm(), because a register read could set SMBI by itself and hide what
        // the write did.
        EXPECT_EQ(bench.block.swsm() & kSmbi, c.after_write);
        bench.faults.smbi_stuck = true;
        bench.regs.write(kSwsm, 0);
        EXPECT_EQ(bench.regs.read(kSwsm) & kSmbi, kSmbi) << "stuck";
    }
}

TEST(SemaphoreBlock, SwesmbiGuardsTheSynchronisationRegister) {
    Bench bench;
    bench.regs.write(kSync, 0x1);
    EXPECT_EQ(bench.counters.unguarded_sync_writes, 1u);
    bench.regs.write(kSwsm, kSwesmbi);
    EXPECT_TRUE(bench.block.swesmbi_held());
    EXPECT_EQ(bench.counters.semaphore_acquisitions, 1u);
    bench.regs.write(kSync, 0x3);
    EXPECT_EQ(bench.counters.unguarded_sync_writes, 1u);
    bench.regs.write(kSwsm, 0);
    EXPECT_FALSE(bench.block.swesmbi_held());

    bench.faults.swesmbi_blocked = true;
    bench.regs.write(kSwsm, kSwesmbi);
    EXPECT_FALSE(bench.block.swesmbi_held()) << "blocked";
    // A blocked attempt is not counted as an acquisition, so the count stays at 1.
    EXPECT_EQ(bench.counters.semaphore_acquisitions, 1u);
    // A board that names the fault its own way.
    Bench other;
    bool never = true;
    // The condition is a bool of the caller's, passed by address; other.faults is untouched, so
    // the refusal comes from that bool alone.
    other.block.block_swesmbi_when(&never);
    other.regs.write(kSwsm, kSwesmbi);
    EXPECT_FALSE(other.block.swesmbi_held());
}

TEST(SemaphoreBlock, TheFirmwaresHalfIsTheFirmwares) {
    Bench split;
    split.block.set_firmware_sync(0x0006);
    // SWESMBI is not held here, yet the write lands: an unguarded write is counted, not dropped.
    // Of the 32 ones only the low 16 are taken, and the firmware's 0x0006 fills the upper half.
    split.regs.write(kSync, 0xFFFFFFFFu);
    EXPECT_EQ(split.regs.read(kSync), 0x0006FFFFu) << "software writes only its half";
    split.block.set_firmware_sync(0);
    EXPECT_EQ(split.block.sync(), 0x0000FFFFu);

    Bench whole({.firmware_half = false});
    whole.regs.write(kSync, 0x80000001u);
    EXPECT_EQ(whole.regs.read(kSync), 0x80000001u);
    // A generation's own view of the register (its register semaphore).
    whole.block.sync_view([](uint32_t value) { return value | 0x40u; });
    // The view works on the value read: the stored 0x80000001 with 0x40 added gives 0x80000041.
    EXPECT_EQ(whole.regs.read(kSync), 0x80000041u);
}

TEST(SemaphoreBlock, ThePhyOwnershipFlag) {
    Bench bench;
    bench.regs.write(kFlagRegister, kFlag);
    EXPECT_EQ(bench.regs.read(kFlagRegister), kFlag);
    EXPECT_EQ(bench.counters.swflag_writes, 1u);
    bench.regs.write(kFlagRegister, 0);
    // Software has just written 0, so the next two reads show the flag only because of this count;
    // the third finds it used up.
    bench.faults.swflag_held_reads = 2;
    EXPECT_EQ(bench.regs.read(kFlagRegister), kFlag) << "held by firmware";
    EXPECT_EQ(bench.regs.read(kFlagRegister), kFlag);
    EXPECT_EQ(bench.regs.read(kFlagRegister), 0u) << "released";
    bench.faults.swflag_refused = true;
    bench.regs.write(kFlagRegister, kFlag);
    EXPECT_EQ(bench.regs.read(kFlagRegister), 0u) << "refused";
    // Clearing and refused writes count too: set, clear, refused set make 3.
    EXPECT_EQ(bench.counters.swflag_writes, 3u);

    Bench other;
    bool held = true;
    other.block.refuse_flag_when(&held);
    other.regs.write(kFlagRegister, kFlag);
    EXPECT_EQ(other.regs.read(kFlagRegister), 0u);
}

} // namespace
} // namespace semaphore_block_test
