// The K1 power state and the jumbo-frame workaround switched through the
// public calls on a chipset-integrated LAN board.
#include "core/device_i_calls.h"
#include "module0/chip/tarsk_defines.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

// Each test opens its own type 23 board through the driver, turns one switch on and then off by
// its public call, and checks the simulated board's registers as well as the returned status.
class SwitchesTest : public MachineTest {};

TEST_F(SwitchesTest, K1OnAndOff) {
    sim::ChipsetMachineBoard& board = AddChipset(2, device_of_type(23));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(board.functions().front());
    ASSERT_NE(handle, nullptr);
    ASSERT_GE(_HuxOmbrelMacType(handle), 54u);
    sim::ChipsetLanBoard& regs = *board.registers;
    // Taken after the open, so the later comparison covers only what the K1 call does to this
    // register.
    const UINT32 control = regs.get(TARSK_CTRL);
    ASSERT_EQ(HuxConfigureK1(handle, TRUE), 0u);
    EXPECT_NE(regs.zolfen(7) & 0x2u, 0u) << "K1 on";
    EXPECT_EQ(regs.get(TARSK_CTRL), control) << "device control restored";
    ASSERT_EQ(HuxConfigureK1(handle, FALSE), 0u);
    EXPECT_EQ(regs.zolfen(7) & 0x2u, 0u);
}

TEST_F(SwitchesTest, TheJumboWorkaroundMarksEveryEntryUpToOnePastTheTable) {
    sim::ChipsetMachineBoard& board = AddChipset(2, device_of_type(23));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(board.functions().front());
    ASSERT_NE(handle, nullptr);
    sim::ChipsetLanBoard& regs = *board.registers;
    const UINT32 n = HuxGetNumberOfRarEntries(handle);
    ASSERT_GT(n, 0u);
    // Each entry is a pair of dwords 8 bytes apart, so with n at most 15 the extra entry ends
    // within 0x547F.
    ASSERT_LT(n, 16u);
    ASSERT_EQ(HuxConfigureJumboFrames(handle, TRUE), 0u);
    EXPECT_EQ(regs.get(0x5400 + 8 * n), 0xFFFFFFFFu) << "entry n, one past the table";
    // The bound is inclusive: with n = 7 this checks eight high dwords, 0x5404 to 0x543C, for bit
    // 31.
    for (UINT32 entry = 0; entry <= n; ++entry)
        EXPECT_NE(regs.get(0x5404 + 8 * entry) & 0x80000000u, 0u) << entry;
    EXPECT_NE(regs.get(0x18) & 0x1000u, 0u);
    ASSERT_EQ(HuxConfigureJumboFrames(handle, FALSE), 0u);
    EXPECT_EQ(regs.get(0x18) & 0x1000u, 0u);
}

} // namespace
} // namespace chipset_test
