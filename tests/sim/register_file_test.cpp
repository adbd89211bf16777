// The generic rules of a board model's register file, on a small table.
#include <gtest/gtest.h>

#include "models/parts/register_file.h"

namespace {

using sim::Access;
using sim::ModelRegisterFile;
using sim::RegisterSpec;

// clang-format off
constexpr RegisterSpec kTable[] = {
    // name      offset  access                   reset       bits        driven  count
    {"CONTROL",  0x00,   Access::ReadWrite,       0x00000010},
    {"CONTROL.GO", 0x00, Access::SelfClearing,    0,          0x80000000},
    {"STATUS",   0x04,   Access::ReadOnly,        0x00000003},
    {"STATUS.EV", 0x04,  Access::WriteOneToClear, 0,          0x00FF0000},
    {"STATUS.LINE", 0x04, Access::ReadOnly,       0,          0x00000100, true},
    {"COUNT",    0x08,   Access::ClearOnRead},
    {"TABLE",    0x100,  Access::ReadWrite,       0xAAAA0000, 0xFFFFFFFF, false,  4,     8},
};
// clang-format on

TEST(ModelRegisterFile, RowsOfOneOffsetMakeOneRegister) {
    ModelRegisterFile regs(kTable);
    const sim::RegisterRule* control = regs.rule(0x00);
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->first_row->name, "CONTROL");
    EXPECT_EQ(control->self_clearing, 0x80000000u);
    EXPECT_EQ(control->read_write(), 0x7FFFFFFFu);
    const sim::RegisterRule* status = regs.rule(0x04);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->read_only, 0xFF00FFFFu); // the field rows carve their bits out
    EXPECT_EQ(status->write_one_to_clear, 0x00FF0000u);
    EXPECT_EQ(status->driven, 0x100u);
    EXPECT_EQ(status->reset, 0x3u);
    // The array: four registers eight bytes apart.
    for (uint32_t offset : {0x100u, 0x108u, 0x110u, 0x118u})
        EXPECT_EQ(regs.get(offset), 0xAAAA0000u) << offset;
    EXPECT_EQ(regs.rule(0x104), nullptr);
    EXPECT_EQ(regs.get(0x120), 0u);
}

TEST(ModelRegisterFile, EachKindFollowsItsRule) {
    ModelRegisterFile regs(kTable);
    EXPECT_EQ(regs.write(0x00, 0x80000005), 0x10u); // answers what was stored before
    EXPECT_EQ(regs.read(0x00), 0x5u);               // the go bit asked and cleared

    regs.set(0x04, 0x00120003);
    regs.write(0x04, 0x0002FFFC); // read-only bits kept, event 0x02 cleared
    EXPECT_EQ(regs.read(0x04), 0x00100003u);
    regs.write(0x04, 0);
    EXPECT_EQ(regs.read(0x04), 0x00100003u); // a 0 clears nothing

    regs.set(0x08, 42);
    regs.write(0x08, 7); // writes leave a counter alone
    EXPECT_EQ(regs.read(0x08), 42u);
    EXPECT_EQ(regs.read(0x08), 0u);

    regs.write(0x200, 0x12345678); // no row: plain storage
    EXPECT_EQ(regs.read(0x200), 0x12345678u);
    EXPECT_EQ(regs.writes_to(0x04), 2u);
    EXPECT_EQ(regs.last_write(0x04), 0u);
    EXPECT_EQ(regs.writes(), 5u);
    EXPECT_EQ(regs.reads(), 6u);
}

TEST(ModelRegisterFile, ResetUsesTheTableAndTheBoardsOwnValues) {
    ModelRegisterFile regs(kTable);
    regs.set_reset_value(0x04, 0x7);
    EXPECT_EQ(regs.reset_value(0x04), 0x7u);
    EXPECT_EQ(regs.reset_value(0x00), 0x10u);
    regs.write(0x00, 0);
    regs.write(0x200, 1);
    regs.reset();
    EXPECT_EQ(regs.get(0x00), 0x10u);
    EXPECT_EQ(regs.get(0x04), 0x7u);
    EXPECT_EQ(regs.get(0x200), 0u); // plain storage forgotten
}

TEST(ModelRegisterFile, PlainAccessesAndReadHooks) {
    ModelRegisterFile regs(kTable);
    regs.write_plain(0x302, 2, 0xBEEF);
    EXPECT_EQ(regs.get(0x300), 0xBEEF0000u);
    EXPECT_EQ(regs.read_plain(0x303, 1), 0xBEu);
    regs.write_plain(0x310, 8, 0x1111222233334444ull);
    EXPECT_EQ(regs.read_plain(0x310, 8), 0x1111222233334444ull);
    regs.write_plain(0x00, 4, 0x80000000); // no rules: the go bit stays
    EXPECT_EQ(regs.get(0x00), 0x80000000u);

    regs.on_read(0x08, [](uint32_t, uint32_t value) { return value | 0x100; });
    regs.set(0x08, 1);
    EXPECT_EQ(regs.read(0x08), 0x101u);
    EXPECT_EQ(regs.read(0x08), 0x100u); // cleared behind the hook
}

TEST(ModelRegisterFile, StuckBitsReadOneOverEveryRuleAndFollowTheFaultFields) {
    ModelRegisterFile regs(kTable);
    uint32_t offset = 0x08;
    uint32_t bits = 0;
    regs.stick_bits(&offset, &bits);
    regs.set(0x08, 0x5);
    EXPECT_EQ(regs.read(0x08), 0x5u); // no bits: no fault
    bits = 0xF0;
    regs.set(0x08, 0x5);
    EXPECT_EQ(regs.read(0x08), 0xF5u);
    EXPECT_EQ(regs.read(0x08), 0xF0u) << "the clear-on-read bits cleared, the stuck ones still read";
    EXPECT_EQ(regs.get(0x08), 0u) << "the store keeps nothing of the fault";
    // After a read hook too, and on the register the fields name now.
    regs.on_read(0x100, [](uint32_t, uint32_t) { return 0u; });
    offset = 0x100;
    EXPECT_EQ(regs.read(0x100), 0xF0u);
    EXPECT_EQ(regs.read(0x08), 0u);
    EXPECT_EQ(regs.read_plain(0x100, 4), 0xAAAA0000u) << "a plain access passes the rules and the fault";
}

TEST(ModelRegisterFile, TheWriteLogKeepsEveryWriteInOrderWhileItRuns) {
    ModelRegisterFile regs(kTable);
    regs.write(0x00, 1); // before the log runs
    regs.log_writes(true);
    regs.write(0x04, 0x00010000);
    regs.write(0x00, 0x80000002);
    regs.write(0x04, 0);
    regs.log_writes(false);
    regs.write(0x04, 5);
    using Logged = ModelRegisterFile::LoggedWrite;
    EXPECT_EQ(regs.write_log(), (std::vector<Logged>{{0x04, 0x00010000}, {0x00, 0x80000002}, {0x04, 0}}));
    EXPECT_EQ(regs.values_written(0x04), (std::vector<uint32_t>{0x00010000, 0}));
    EXPECT_EQ(regs.values_written(0x00), std::vector<uint32_t>{0x80000002}); // as written, before the rules
    regs.clear_write_log();
    EXPECT_TRUE(regs.write_log().empty());
}

} // namespace
