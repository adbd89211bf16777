// The system-time block on its own: each rate rule, latch rule, adjustment
// register and start point a family picks, the stamps held or replaced,
// target time 0, and the fault. Every board with a time-sync clock mounts
// this one block.
#include <gtest/gtest.h>

#include <cstdint>

#include "models/parts/system_time_block.h"

// Its own namespace: the program's sources are compiled in batches.
namespace system_time_block_test {
namespace {

using sim::ModelRegisterFile;
using sim::RegisterSpec;
using sim::SystemTimeBlock;
using Rate = SystemTimeBlock::Rate;
using Latch = SystemTimeBlock::Latch;
using Adjust = SystemTimeBlock::Adjust;
using Start = SystemTimeBlock::Start;

// The block is mounted at this address; the offsets below are relative to it, and Bench::read and
// Bench::write add the base.
constexpr uint32_t kBase = 0xB600;
constexpr uint32_t kLow = 0x00, kHigh = 0x04, kIncrement = 0x08, kAdjustLow = 0x0C, kAdjustHigh = 0x10;
constexpr uint32_t kTxControl = 0x14, kTxLow = 0x18, kTxHigh = 0x1C, kRxControl = 0x20, kRxLow = 0x24;
constexpr uint32_t kRxHigh = 0x28, kRxSequence = 0x30, kAux = 0x40, kTargetLow = 0x44, kTargetHigh = 0x48;
constexpr uint32_t kLatch = 0xF8;
constexpr uint32_t kValid = SystemTimeBlock::kStampValid, kEnable = SystemTimeBlock::kStampEnable;

// Every register the block can have, where the gigabit family keeps them.
SystemTimeBlock::Layout FullLayout() {
    // The latch, adjustment and target registers are laid out whichever rule a test picks, so a
    // difference between two benches comes from their Options alone.
    SystemTimeBlock::Layout layout;
    layout.time = {kLow, kHigh};
    layout.increment = kIncrement;
    layout.adjust = {kAdjustLow, kAdjustHigh};
    layout.latch = kLatch;
    layout.tx = {kTxControl, kTxLow, kTxHigh};
    layout.rx = {kRxControl, kRxLow, kRxHigh};
    layout.rx_sequence = kRxSequence;
    layout.aux = kAux;
    layout.target = {kTargetLow, kTargetHigh};
    return layout;
}

// One block mounted in a register file that has no registers of its own, with a clock the test
// moves by hand. Assigning now does not call the block; the new instant is seen when a later call
// or register access looks at the clock.
struct Bench {
    explicit Bench(SystemTimeBlock::Options options = {}) : block(FullLayout(), options, faults, counters) {
        regs.mount(block, kBase);
        // The clock function holds this Bench's address, so a Bench has to stay where it was
        // built; the tests keep each one as a local.
        block.attach_clock([this] { return now; });
    }
    uint32_t read(uint32_t offset) { return regs.read(kBase + offset); }
    void write(uint32_t offset, uint32_t value) { regs.write(kBase + offset, value); }

    // The clock in nanoseconds. The tests only move it forward.
    uint64_t now = 0;
    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    // The block is built from faults and counters, so both are declared before it. Tests set a
    // fault and read the counts after construction, which works only if the block uses these very
    // objects and not copies.
    SystemTimeBlock::Faults faults;
    SystemTimeBlock::Counters counters;
    SystemTimeBlock block;
};

// Only whole periods count. With 5 every 32 ns, 100 ns hold three periods and give 15, the last 4
// ns adding nothing; with 3 every 16 ns they hold six and give 18.
TEST(SystemTimeBlock, EachRateRule) {
    struct Case {
        const char* name;
        Rate rate;
        uint32_t increment;
        uint64_t at_100ns; // the time after 100 ns
    };
    const Case cases[] = {
        {"5 every 2 x 16 ns", Rate::PeriodIncrement, 0x02000005, 3 * 5},
        {"no period: the time holds", Rate::PeriodIncrement, 0x00000005, 0},
        {"no increment: the time holds", Rate::PeriodIncrement, 0x02000000, 0},
        {"3 every 16 ns", Rate::Increment16Ns, 0x00000003, 6 * 3},
        {"the period bits unread", Rate::Increment16Ns, 0x05000003, 6 * 3},
        {"one nanosecond a nanosecond", Rate::Nanosecond, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench({.rate = c.rate});
        // Written while now is still 0, so the whole 100 ns run at this increment.
        bench.write(kIncrement, c.increment);
        bench.now = 100;
        EXPECT_EQ(bench.block.system_time(), c.at_100ns);
    }
}

// A write to the increment register must first credit the periods already finished at the old
// increment, or the new one would be applied to time that has passed.
TEST(SystemTimeBlock, ANewIncrementRunsFromItsWrite) {
    Bench bench({.rate = Rate::Increment16Ns});
    bench.write(kIncrement, 3);
    bench.now = 40; // two periods, 8 ns into the third
    bench.write(kIncrement, 16);
    EXPECT_EQ(bench.block.system_time(), 2u * 3);
    bench.now = 72; // the third and fourth periods at the new rate
    // 6 from the first two periods and 32 from the next two make 38. Applying 16 to all four
    // periods since 0 would give 64.
    EXPECT_EQ(bench.block.system_time(), 2u * 3 + 2 * 16);
}

// With Start::AtZero the time equals the clock, so the first look at 1000 ns answers 1000. With
// Start::AtFirstLook that look becomes the origin and answers 0. From then on both advance alike.
TEST(SystemTimeBlock, TheClockStartsAtZeroOrAtTheFirstLook) {
    for (Start start : {Start::AtZero, Start::AtFirstLook}) {
        SCOPED_TRACE(start == Start::AtZero ? "at zero" : "at the first look");
        Bench bench({.rate = Rate::Nanosecond, .start = start});
        bench.now = 1000;
        const uint64_t first = bench.block.system_time();
        EXPECT_EQ(first, start == Start::AtZero ? 1000u : 0u);
        bench.now = 1500;
        EXPECT_EQ(bench.block.system_time(), first + 500);
    }
    // Without a clock the time stands.
    Bench bench({.rate = Rate::Nanosecond});
    // This replaces the clock that Bench's constructor attached, so moving now afterwards has no
    // effect on the time.
    bench.block.attach_clock(nullptr);
    bench.now = 1000;
    EXPECT_EQ(bench.block.system_time(), 0u);
}

// A 64-bit time is read as two 32-bit halves, and it can move between the two reads. Each rule
// decides which reads answer from a latched copy and which from the running time; now stays 0
// here, so only set_system_time moves it.
TEST(SystemTimeBlock, EachLatchRule) {
    constexpr uint64_t kTime = 0x0000000500000010ull;
    struct Case {
        const char* name;
        Latch latch;
        bool latch_register; // the latch register is read first
        uint32_t low, high;  // the low half, then the high half, read with the time at kTime
        uint32_t high_moved; // the high half read again after the time moved past 2^32 more
    };
    // Under LowLatchesHigh the latched high half serves one read, so the second answers the
    // running 6. Under LowLatchesTime and LatchRegister the latched 5 stays. A latch register
    // never read answers 0 for both halves, though the time is not 0.
    const Case cases[] = {
        {"the low half latches the time", Latch::LowLatchesTime, false, 0x10, 0x5, 0x5},
        {"the low half latches the high half once", Latch::LowLatchesHigh, false, 0x10, 0x5, 0x6},
        {"the latch register latches", Latch::LatchRegister, true, 0x10, 0x5, 0x5},
        {"nothing latched yet", Latch::LatchRegister, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench({.rate = Rate::Nanosecond, .latch = c.latch});
        bench.block.set_system_time(kTime);
        if (c.latch_register)
            (void)bench.read(kLatch);
        EXPECT_EQ(bench.read(kLow), c.low);
        EXPECT_EQ(bench.read(kHigh), c.high);
        // Adding exactly 2^32 leaves the low half alone and turns the high half from 5 into 6, so
        // a 5 read next can only come from a latch.
        bench.block.set_system_time(kTime + (1ull << 32));
        EXPECT_EQ(bench.read(kHigh), c.high_moved);
    }
}

// Each write replaces its own half and keeps the other: the high write must leave the 0x100 just
// written. The 50 ns already run are overwritten, not added, and the time goes on from the written
// value, 10 ns later reading 0x20000010A.
TEST(SystemTimeBlock, WritesSetEachHalf) {
    Bench bench({.rate = Rate::Nanosecond});
    bench.now = 50;
    bench.write(kLow, 0x100);
    bench.write(kHigh, 0x2);
    EXPECT_EQ(bench.block.system_time(), 0x200000100ull);
    bench.now = 60;
    EXPECT_EQ(bench.block.system_time(), 0x20000010Aull);
}

TEST(SystemTimeBlock, EachAdjustmentRegister) {
    struct Case {
        const char* name;
        Adjust adjust;
        uint32_t low, high; // written in this order (0: not written)
        int64_t moved;
    };
    // Both rules take bit 31 as a sign and the rest as a magnitude, not as two's complement. Under
    // Adjust::High the two words join: 0x00000001 over 0x23456789 moves the time by 0x123456789,
    // and 0x80000000 over 0x10 moves it back by 0x10. Under Adjust::Low30 bit 30 is dropped, so
    // 0x47FFFFFF moves it by 0x7FFFFFF.
    const Case cases[] = {
        {"forward on the high write", Adjust::High, 0x23456789, 0x00000001, 0x123456789},
        {"back on the high write", Adjust::High, 0x10, 0x80000000, -0x10},
        {"the low write alone does nothing", Adjust::High, 0x10, 0, 0},
        {"forward on the low write, bit 30 not of it", Adjust::Low30, 0x47FFFFFF, 0, 0x7FFFFFF},
        {"back on the low write", Adjust::Low30, 0x80000100, 0, -0x100},
        {"the high write does nothing", Adjust::Low30, 0, 0x00000001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench({.rate = Rate::Nanosecond, .adjust = c.adjust});
        // Starting at 2^32 leaves room for the backward cases, which would otherwise wrap below 0.
        bench.block.set_system_time(0x100000000ull);
        if (c.low != 0)
            bench.write(kAdjustLow, c.low);
        if (c.high != 0)
            bench.write(kAdjustHigh, c.high);
        // A negative move becomes a large unsigned number, and adding it modulo 2^64 subtracts its
        // magnitude.
        EXPECT_EQ(bench.block.system_time(), 0x100000000ull + static_cast<uint64_t>(c.moved));
    }
    // An adjustment made by a call.
    Bench bench({.rate = Rate::Nanosecond});
    bench.block.adjust(-5);
    // The time is unsigned, so going back 5 from 0 wraps to 2^64 - 5.
    EXPECT_EQ(bench.block.system_time(), static_cast<uint64_t>(-5));
}

// With stamps held, a stamp is taken only while its direction is enabled and no earlier one is
// waiting. Reading the high word releases it, so a reader has to take the low word, and the
// sequence for a receive stamp, before the high word.
TEST(SystemTimeBlock, StampsLatchWhileOnAndAreFreedByTheirHighWord) {
    Bench bench({.rate = Rate::Nanosecond});
    bench.now = 0x1234;
    EXPECT_FALSE(bench.block.latch_transmit()) << "stamping off";
    EXPECT_FALSE(bench.block.latch_receive(7)) << "stamping off";
    bench.write(kTxControl, kEnable);
    bench.write(kRxControl, kEnable);
    ASSERT_TRUE(bench.block.latch_transmit());
    // The second argument is added to the stamp: 0x1234 + 0x10 reads back as 0x1244.
    ASSERT_TRUE(bench.block.latch_receive(0xBEEF, 0x10));
    EXPECT_EQ(bench.read(kTxControl) & kValid, kValid);
    // The clock moves on so that a stamp wrongly replaced would show 0x2000 in the low words read
    // below.
    bench.now = 0x2000;
    EXPECT_FALSE(bench.block.latch_transmit()) << "a stamp is held";
    EXPECT_FALSE(bench.block.latch_receive(1)) << "a stamp is held";
    EXPECT_EQ(bench.read(kTxLow), 0x1234u);
    EXPECT_EQ(bench.read(kRxLow), 0x1244u) << "the receive stamp's lateness";
    EXPECT_EQ(bench.read(kRxSequence) >> 16, 0xBEEFu);
    EXPECT_EQ(bench.read(kTxHigh), 0u);
    EXPECT_EQ(bench.read(kRxHigh), 0u);
    EXPECT_EQ(bench.read(kTxControl) & kValid, 0u) << "the high word frees it";
    EXPECT_EQ(bench.read(kRxControl) & kValid, 0u);
    // Software cannot set the valid bit itself.
    bench.write(kTxControl, kEnable | kValid);
    EXPECT_EQ(bench.read(kTxControl) & kValid, 0u);
    // This latch succeeds only because the valid bit written above was dropped; had it been taken,
    // the block would count as holding a stamp.
    EXPECT_TRUE(bench.block.latch_transmit());
    // Only stamps actually taken are counted: the refused attempts, with stamping off or a stamp
    // held, add nothing.
    EXPECT_EQ(bench.counters.transmit_stamps, 2u);
    EXPECT_EQ(bench.counters.receive_stamps, 1u);
}

TEST(SystemTimeBlock, StampsNotHeldFollowEveryFrame) {
    Bench bench({.rate = Rate::Nanosecond, .stamps_held = false});
    bench.write(kTxControl, kEnable);
    bench.now = 10;
    ASSERT_TRUE(bench.block.latch_transmit());
    bench.now = 20;
    ASSERT_TRUE(bench.block.latch_transmit());
    // The second stamp replaced the first although nobody had read it. free_transmit then releases
    // it by a call, without a read of the high word.
    EXPECT_EQ(bench.block.transmit_stamp(), 20u);
    bench.block.free_transmit();
    EXPECT_FALSE(bench.block.transmit_held());
}

TEST(SystemTimeBlock, FaultStampsNeverLatch) {
    Bench bench;
    bench.write(kTxControl, kEnable);
    bench.write(kRxControl, kEnable);
    // Both directions are enabled first, so the refusals below come from the fault and not from
    // stamping being off.
    bench.faults.stamps_never_latch = true;
    EXPECT_FALSE(bench.block.latch_transmit());
    EXPECT_FALSE(bench.block.latch_receive(1));
    EXPECT_EQ(bench.read(kTxControl) & kValid, 0u);
}

TEST(SystemTimeBlock, TargetTimeZeroTellsTheBoardOnceAndDisarms) {
    Bench bench({.rate = Rate::Nanosecond});
    unsigned reached = 0;
    bench.block.on_target([&reached] { ++reached; });
    bench.write(kTargetLow, 1000);
    bench.write(kTargetHigh, 0);
    // Bit 0 arms the target. Both target words are written before it, because a target at or
    // behind the time is reached at the arming write itself.
    bench.write(kAux, 0x1);
    bench.now = 999;
    (void)bench.block.system_time();
    EXPECT_EQ(reached, 0u);
    EXPECT_EQ(bench.read(kAux) & 0x1, 0x1u);
    bench.now = 1000;
    (void)bench.read(kTargetLow);
    // The time equals the target exactly, which is enough to reach it. The register read and this
    // call both look at that instant, and the count must still be 1.
    bench.block.advance();
    EXPECT_EQ(reached, 1u);
    EXPECT_EQ(bench.read(kAux) & 0x1, 0u);
    bench.now = 2000;
    bench.block.advance();
    EXPECT_EQ(reached, 1u) << "disarmed";
    // A target already behind the time is reached at the arming write.
    bench.write(kAux, 0x1);
    // The target is still 1000 and the time 2000, so no further clock step is needed.
    EXPECT_EQ(reached, 2u);
}

TEST(SystemTimeBlock, AResetKeepsTheTimeRunning) {
    Bench bench({.rate = Rate::Nanosecond});
    bench.now = 100;
    bench.write(kTxControl, kEnable);
    // The reset clears the control register but not the time, which reads 150 afterwards and not
    // the 50 ns since the reset.
    bench.regs.reset();
    EXPECT_EQ(bench.read(kTxControl), 0u);
    bench.now = 150;
    EXPECT_EQ(bench.block.system_time(), 150u);
}

} // namespace
} // namespace system_time_block_test
