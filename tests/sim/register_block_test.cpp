// Register blocks in a mount table: a block's rows at its base, the generic
// rules first and the row's hook after them, reserved bits, reset, and the
// offsets no block claims left as the board's.
#include <gtest/gtest.h>

#include <string_view>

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

} // namespace
