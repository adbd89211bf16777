// Register blocks in a mount table: a block's rows at its base, the generic
// rules first and the row's hook after them, reserved bits, reset, and the
// offsets no block claims left as the board's.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/parts/register_block.h"

namespace {

using sim::Access;
using sim::ModelRegisterFile;
using sim::RegisterBlock;
using sim::RegisterSpec;

// A small engine: writing GO with a count copies the count into DONE and
// counts the command; STATUS reads the number of commands in its low byte;
// bits 31:24 of CONFIG are not implemented.
class CommandBlock : public RegisterBlock {
  public:
    std::span<const RegisterSpec> rows() const override { return kRows; }
    void reset() override { commands_ = 0; }
    unsigned commands() const { return commands_; }
    uint32_t last_before() const { return last_before_; }

  private:
    void write_go(uint32_t offset, uint32_t before, uint32_t value) {
        EXPECT_EQ(offset, 0x0u);
        last_before_ = before;
        if ((value & 0x80000000u) == 0)
            return;
        ++commands_;
        set(0x8, value & 0xFFFFu);
    }
    uint32_t read_status(uint32_t offset, uint32_t value) {
        EXPECT_EQ(offset, 0x4u);
        return (value & ~0xFFu) | (commands_ & 0xFFu);
    }

    // The rows name the class's own hooks, so they follow the class.
    static const RegisterSpec kRows[5];
    unsigned commands_ = 0;
    uint32_t last_before_ = 0;
};

// clang-format off
const RegisterSpec CommandBlock::kRows[5] = {
    {.name = "GO",       .offset = 0x0, .access = Access::ReadWrite, .on_write = write_hook<&CommandBlock::write_go>()},
    {.name = "GO.START", .offset = 0x0, .access = Access::SelfClearing, .bits = 0x80000000u},
    {.name = "STATUS",   .offset = 0x4, .access = Access::ReadOnly, .reset = 0x00A50000u, .driven = true,
     .on_read = read_hook<&CommandBlock::read_status>()},
    {.name = "DONE",     .offset = 0x8, .access = Access::ReadOnly, .driven = true},
    {.name = "CONFIG",   .offset = 0xC, .access = Access::ReadWrite, .reset = 0x12345678u, .reserved = 0xFF000000u},
};
// clang-format on

constexpr RegisterSpec kBoardTable[] = {
    {"CTRL", 0x0000, Access::ReadWrite, 0x1},
};
constexpr uint32_t kBase = 0x4200;

TEST(RegisterBlock, MountedRowsRunTheirHooksAfterTheGenericRules) {
    ModelRegisterFile regs(kBoardTable);
    CommandBlock block;
    regs.mount(block, kBase);
    EXPECT_TRUE(block.mounted());
    EXPECT_EQ(block.base(), kBase);

    bool mounted = false;
    regs.write(kBase, 0x40000000u, &mounted);
    EXPECT_TRUE(mounted);
    EXPECT_EQ(block.commands(), 0u); // no start bit, no command
    EXPECT_EQ(regs.write(kBase, 0x80000123u), 0x40000000u);
    EXPECT_EQ(block.last_before(), 0x40000000u);
    EXPECT_EQ(regs.get(kBase), 0x00000123u); // the start bit cleared by the rule
    EXPECT_EQ(regs.read(kBase + 0x8), 0x123u);
    EXPECT_EQ(regs.read(kBase + 0x4), 0x00A50001u); // the hook's bits over the stored ones
    regs.write(kBase + 0x4, 0);                     // read-only
    EXPECT_EQ(regs.read(kBase + 0x4), 0x00A50001u);

    // The board's own offsets and plain storage stay the board's.
    mounted = false;
    regs.write(0x0000, 0x7, &mounted);
    EXPECT_FALSE(mounted);
    EXPECT_EQ(regs.read(0x0000, &mounted), 0x7u);
    EXPECT_FALSE(mounted);
    regs.write(0x9000, 0xCAFE);
    EXPECT_EQ(regs.read(0x9000), 0xCAFEu);
}

TEST(RegisterBlock, ReservedBitsReadZeroAndKeepNoWrite) {
    ModelRegisterFile regs(kBoardTable);
    CommandBlock block;
    regs.mount(block, kBase);
    EXPECT_EQ(regs.read(kBase + 0xC), 0x00345678u); // the reset value without its reserved bits
    regs.write(kBase + 0xC, 0xFFFFFFFFu);
    EXPECT_EQ(regs.read(kBase + 0xC), 0x00FFFFFFu);
    const sim::RegisterRule* rule = regs.rule(kBase + 0xC);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->reserved, 0xFF000000u);
    EXPECT_EQ(rule->read_write(), 0x00FFFFFFu);
}

TEST(RegisterBlock, TheTableListsTheBlocksRowsAtTheirPlace) {
    ModelRegisterFile regs(kBoardTable);
    regs.set_reset_value(0x0000, 0x3); // a board's own value survives the mount
    CommandBlock block;
    regs.mount(block, kBase);
    ASSERT_EQ(regs.table().size(), 6u);
    EXPECT_EQ(std::string_view(regs.table()[0].name), "CTRL");
    EXPECT_EQ(regs.table()[1].offset, kBase);
    EXPECT_EQ(regs.table()[5].offset, kBase + 0xC);
    EXPECT_STREQ(regs.rule(kBase + 0x4)->first_row->name, "STATUS");
    EXPECT_EQ(regs.reset_value(0x0000), 0x3u);
    EXPECT_EQ(regs.reset_value(kBase + 0x4), 0x00A50000u);
}

TEST(RegisterBlock, ResetRestoresTheRegistersAndTheBlocksState) {
    ModelRegisterFile regs(kBoardTable);
    CommandBlock block;
    regs.mount(block, kBase);
    regs.write(kBase, 0x80000042u);
    regs.write(kBase + 0xC, 0);
    regs.reset();
    EXPECT_EQ(block.commands(), 0u);
    EXPECT_EQ(regs.get(kBase + 0x8), 0u);
    EXPECT_EQ(regs.get(kBase + 0xC), 0x00345678u);
}

TEST(RegisterBlock, BlocksOfOneKindKeepTheirOwnState) {
    ModelRegisterFile first(kBoardTable), second(kBoardTable);
    CommandBlock a, b;
    first.mount(a, kBase);
    second.mount(b, 0x100);
    first.write(kBase, 0x80000001u);
    first.write(kBase, 0x80000002u);
    second.write(0x100, 0x80000009u);
    EXPECT_EQ(a.commands(), 2u);
    EXPECT_EQ(b.commands(), 1u);
    EXPECT_EQ(first.get(kBase + 0x8), 2u);
    EXPECT_EQ(second.get(0x108), 9u);
    EXPECT_EQ(second.get(kBase + 0x8), 0u);
}

// A block that refines another's register on the way out, sees every
// access, and keeps a memory window with a hole for a register inside it.
class WatchBlock : public RegisterBlock {
  public:
    std::span<const RegisterSpec> rows() const override { return kRows; }
    uint32_t window_read(uint32_t offset) override { return 0xA0000000u | offset; }
    void window_write(uint32_t offset, uint32_t value) override { window_writes.push_back({offset, value}); }

    std::vector<std::string> seen;
    std::vector<std::pair<uint32_t, uint32_t>> window_writes;

    static void before_read(RegisterBlock& block, uint32_t offset) {
        static_cast<WatchBlock&>(block).seen.push_back("read " + std::to_string(offset));
    }
    static void after_rules(RegisterBlock& block, uint32_t offset, uint32_t before, uint32_t value) {
        auto& self = static_cast<WatchBlock&>(block);
        self.seen.push_back("write " + std::to_string(offset) + " " + std::to_string(before) + "->" +
                            std::to_string(value) + " stored " + std::to_string(self.get(offset)) + " done " +
                            std::to_string(self.get(kBase + 0x8)));
    }

  private:
    uint32_t read_status(uint32_t, uint32_t value) { return value | 0x80000000u; }
    static const RegisterSpec kRows[1];
};

const RegisterSpec WatchBlock::kRows[1] = {
    {.name = "STATUS.TOP",
     .offset = kBase + 0x4,
     .access = Access::ReadWrite,
     .bits = 0,
     .on_read = read_hook<&WatchBlock::read_status>()},
};

TEST(RegisterBlock, TwoBlocksEachKeepTheirHookOnOneRegisterAndAWatcherSeesEveryAccess) {
    ModelRegisterFile regs(kBoardTable);
    CommandBlock commands;
    WatchBlock watcher;
    regs.mount(commands, kBase);
    regs.mount(watcher, 0);
    regs.watch(watcher, 0, &WatchBlock::before_read, &WatchBlock::after_rules);
    // The later block's read hook answers; the first block keeps its own
    // hooks on its other registers and its state.
    regs.write(kBase, 0x80000005u);
    EXPECT_EQ(commands.commands(), 1u);
    EXPECT_EQ(regs.read(kBase + 0x4), 0x80A50000u);
    EXPECT_EQ(regs.rule(kBase + 0x4)->block, &watcher);
    // A write is seen after its rules (the start bit already cleared) and
    // before the claiming block's hook (DONE not yet written).
    regs.write(kBase, 0x80000007u);
    ASSERT_EQ(watcher.seen.size(), 3u);
    EXPECT_EQ(watcher.seen[0], "write 16896 0->2147483653 stored 5 done 0");
    EXPECT_EQ(watcher.seen[1], "read 16900");
    EXPECT_EQ(watcher.seen[2], "write 16896 5->2147483655 stored 7 done 5");
    EXPECT_EQ(regs.get(kBase + 0x8), 7u);
    regs.write(0x9000, 1); // plain storage is seen too
    EXPECT_EQ(watcher.seen.back(), "write 36864 0->1 stored 1 done 7");
}

TEST(RegisterBlock, AHoleInAWindowLeavesItsRegistersToTheirRows) {
    ModelRegisterFile regs(kBoardTable);
    WatchBlock window;
    CommandBlock commands;
    regs.mount_window(window, 0x4000, 0x1000);
    regs.mount(commands, kBase);
    regs.window_hole(kBase, 0x10);
    EXPECT_EQ(regs.read(0x4004), 0xA0000004u);
    regs.write(0x4FFC, 9);
    EXPECT_EQ(window.window_writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0xFFC, 9}}));
    // Inside the hole the command block's rows run as they do anywhere.
    regs.write(kBase, 0x80000003u);
    EXPECT_EQ(commands.commands(), 1u);
    EXPECT_EQ(regs.read(kBase + 0x8), 3u);
    EXPECT_EQ(regs.read(kBase + 0x10), 0xA0000210u); // past the hole, the window again
}

} // namespace
