// The test modes of the small families: the 10/100 family's set-up from
// the record's options into register 17 and its refusal of the 1000BASE-T
// modes, and the first 10-gigabit family, which has no test modes.
#include "core/huxstatus.h"
#include "machines/machine_fennic.h"
#include "phytest/ieee.h"
#include "tests/support/phy_machine.h"

namespace minor_modes_test {

using hux_test::PhyMachineTest;

class MinorModes : public PhyMachineTest {};

TEST_F(MinorModes, TheFastEthernetPhyTakesTheOptionsAndRefusesGigabitModes) {
    auto* board = static_cast<sim::FennicMachineBoard*>(Add({{"kind", "fennic"}}));
    sim::MdioPhy& phy = board->model->phy();
    BREV_ADAPTER_NODE* node = OpenAt(2);
    ASSERT_NE(node, nullptr);
    struct Row {
        UINT32 mode;
        uint16_t before, after;
    };
    // Mode 10 (100 Mb/s, options 1, 1, 1, 2): 0x8000 and 0x4000 set, 0x1000
    // cleared, 0x0800 set and 0x0002 cleared for the 100 Mb/s speed. Mode 1
    // (10 Mb/s, options 1, 2, 2, 2): the three cleared, 0x0002 set instead.
    const Row rows[] = {{10, 0x1002, 0xC800}, {1, 0xF800, 0x0002}, {14, 0x0802, 0x0000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        phy.set(0, 17, row.before);
        IEEE_TEST_PARAMETERS record{};
        EXPECT_EQ(IeeeSetupTest(node, row.mode, &record), 0u);
        // (The other bits are the PHY's live status, read and written back.)
        EXPECT_EQ(phy.get(0, 17) & 0xD802, row.after);
    }
    phy.set(0, 17, 0x1234);
    for (UINT32 mode : {15u, 19u}) {
        IEEE_TEST_PARAMETERS record{};
        const HUX_STATUS status = IeeeSetupTest(node, mode, &record);
        EXPECT_EQ(status, IEEE_TEST_MODE_NOT_SUPPORTED) << mode;
        EXPECT_STREQ(HuxGetStatusCodeDescription(status), "Test mode not supported by this adapter");
    }
    EXPECT_EQ(phy.get(0, 17), 0x1234);
    // The restore switches the transmitter and receiver on.
    EXPECT_EQ(IeeeStopTest(node), 0u);
}

TEST_F(MinorModes, AnAtherosPhyOnTheFastEthernetFamilyRefusesModeSeven) {
    auto* board = static_cast<sim::FennicMachineBoard*>(Add({{"kind", "fennic"}, {"phy_id", "004DD072"}}));
    sim::MdioPhy& phy = board->model->phy();
    BREV_ADAPTER_NODE* node = OpenAt(2);
    ASSERT_NE(node, nullptr);
    // The handler takes modes 1 to 14 (register 18 behind register 29 with
    // bits 0x0023 replaced; mode 4 adds 3 here) and refuses mode 7 after
    // clearing them: the set-up answers that refusal, not success.
    const struct {
        UINT32 mode;
        HUX_STATUS status;
        uint16_t written;
    } rows[] = {{4, 0, 0xFFDF}, {7, HUX_NOT_IMPLEMENTED, 0xFFDC}, {3, 0, 0xFFDD}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        phy.set(0, 30, 0xFFFF);
        phy.clear_log();
        IEEE_TEST_PARAMETERS record{};
        EXPECT_EQ(IeeeSetupTest(node, row.mode, &record), row.status);
        int written = -1;
        bool named = false;
        for (const auto& access : phy.log()) {
            if (access.write && access.reg == 29)
                named = access.value == 18;
            else if (access.write && access.reg == 30 && named)
                written = access.value;
        }
        EXPECT_EQ(written, row.written);
    }
}

TEST_F(MinorModes, TheFirstTengigFamilyHasNoTestModes) {
    Add({{"kind", "sorvel"}});
    BREV_ADAPTER_NODE* node = OpenAt(2);
    ASSERT_NE(node, nullptr);
    IEEE_TEST_PARAMETERS record{};
    EXPECT_EQ(IeeeSetupTest(node, 1, &record), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(IeeeStopTest(node), HUX_NOT_IMPLEMENTED);
    // A run answers the restore's status.
    UINT32 stop = 1;
    EXPECT_EQ(BrevPerformIeeeTest(node, 16, &stop), HUX_NOT_IMPLEMENTED);
}

} // namespace minor_modes_test
