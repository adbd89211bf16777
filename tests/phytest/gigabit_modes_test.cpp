// The test-mode set-up and restore of the gigabit PHYs by vendor, seen in
// the PHY's registers and its write log: the maker's own PHY, two Marvell
// PHYs, an Atheros PHY and an LSI PHY with its 16/17 window.
#include <utility>

#include "machines/machine_gigabit.h"
#include "phytest/ieee.h"
#include "tests/support/phy_machine.h"

namespace gigabit_modes_test {

using hux_test::PhyMachineTest;
using Window = std::vector<std::pair<uint16_t, uint16_t>>;

class GigabitModes : public PhyMachineTest {
  protected:
    BREV_ADAPTER_NODE* OpenWithPhy(uint32_t phy_id, sim::MdioPhy::Paging paging = sim::MdioPhy::Paging::None) {
        auto* board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "gigabit"}, {"functions", 1}}));
        phy = std::make_shared<sim::MdioPhy>(phy_id, paging);
        board->registers[0]->data_path().add_link_phy(1, phy);
        return OpenAt(static_cast<uint8_t>(2 + boards_++));
    }

    // The set-up of one mode from a fresh record.
    HUX_STATUS SetUpMode(BREV_ADAPTER_NODE* node, UINT32 mode) {
        IEEE_TEST_PARAMETERS record{};
        phy->clear_log();
        return IeeeSetupTest(node, mode, &record);
    }

    // The last value written to a register (-1: none).
    int LastWrite(uint32_t reg) const {
        int value = -1;
        for (const auto& access : phy->log())
            if (access.write && access.reg == reg)
                value = access.value;
        return value;
    }

    // The value written to register 30 right after register 29 named `reg`.
    int IndirectWrite(uint16_t reg) const {
        int value = -1;
        const auto& log = phy->log();
        bool named = false;
        for (const auto& access : log) {
            if (!access.write)
                continue;
            if (access.reg == 29)
                named = access.value == reg;
            else if (access.reg == 30 && named)
                value = access.value;
        }
        return value;
    }

    Window WindowWrites() const {
        Window writes;
        for (const auto& w : phy->window_writes())
            writes.emplace_back(w.address, w.value);
        return writes;
    }

    std::shared_ptr<sim::MdioPhy> phy;
    int boards_ = 0;
};

TEST_F(GigabitModes, TheOwnPhyTakesItsSignalsAndTheGigabitModes) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    // 100 Mb/s signals: register 18's low nibble and bits 13:12 replaced.
    for (const auto& [mode, extended] : {std::pair{10u, 0x0FF9}, std::pair{12u, 0x0FF8}}) {
        SCOPED_TRACE(mode);
        phy->set(0, 18, 0x3FFF);
        phy->set(0, 16, 0x0000);
        EXPECT_EQ(SetUpMode(node, mode), 0u);
        EXPECT_EQ(phy->get(0, 18), extended);
        EXPECT_EQ(phy->get(0, 16) & 0x4000, 0x4000);
    }
    // Test mode 1: register 9 gets 0x3B00 over its low byte.
    phy->set(0, 9, 0x00A5);
    EXPECT_EQ(SetUpMode(node, 16), 0u);
    EXPECT_EQ(phy->get(0, 9), 0x3BA5);
    EXPECT_EQ(phy->gigabit_test_mode(), 1u);
    // Mode 15 clears the test-mode bits and writes 0x1000 to register 0.
    EXPECT_EQ(SetUpMode(node, 15), 0u);
    EXPECT_EQ(phy->gigabit_test_mode(), 0u);
    EXPECT_EQ(LastWrite(0), 0x1000);
    // The restore.
    phy->set(0, 9, 0xFBA5);
    phy->set(0, 16, 0xFFFF);
    phy->set(0, 18, 0x000F);
    EXPECT_EQ(IeeeStopTest(node), 0u);
    EXPECT_EQ(phy->get(0, 9), 0x1BA5);
    EXPECT_EQ(phy->get(0, 16), 0xE7FF);
    EXPECT_EQ(phy->get(0, 18), 0x0800);
}

TEST_F(GigabitModes, MarvellPhysChooseTheirSignalRegister) {
    struct Case {
        uint32_t id;
        UINT32 mode;
        uint16_t r26, r16; // after the set-up
    };
    // 0x01410C00: register 26 from 0x000F loses 0x000C, then gets 0x0008;
    // register 16 loses 0x0400 and the crossover bits. 0x01410CB0: 26
    // gets 0x000C, register 16 loses 0x0400 and 0x00F0.
    const Case cases[] = {{0x01410C00, 10, 0x000B, 0xFB9F}, {0x01410CB0, 12, 0x000F, 0xFB0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BREV_ADAPTER_NODE* node = OpenWithPhy(c.id);
        ASSERT_NE(node, nullptr);
        phy->set(0, 26, 0x000F);
        phy->set(0, 16, 0xFFFF);
        EXPECT_EQ(SetUpMode(node, c.mode), 0u);
        EXPECT_EQ(phy->get(0, 26), c.r26);
        EXPECT_EQ(phy->get(0, 16), c.r16);
        EXPECT_EQ(LastWrite(0), 0xA000);
        // The restore takes the signal bits out of register 26.
        EXPECT_EQ(IeeeStopTest(node), 0u);
        EXPECT_EQ(phy->get(0, 26) & 0x000C, 0);
    }
}

TEST_F(GigabitModes, AtherosRefusesModeSevenAfterClearingItsSignalBits) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x004DD040, sim::MdioPhy::Paging::Register29Indirect);
    ASSERT_NE(node, nullptr);
    // Register 30 of page r is the register r behind register 29.
    phy->set(18, 30, 0xFFFF);
    EXPECT_EQ(SetUpMode(node, 7), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(IndirectWrite(18), 0xFFDC);
    EXPECT_EQ(IndirectWrite(11), 0x3C09);
    // Mode 10: register 16 behind 29/30 gets 0x40 in place of 0x00E0.
    phy->set(16, 30, 0xFFFF);
    EXPECT_EQ(SetUpMode(node, 10), 0u);
    EXPECT_EQ(IndirectWrite(16), 0xFF5F);
    EXPECT_EQ(LastWrite(0), 0x2000);
}

TEST_F(GigabitModes, LsiSignalsGoThroughItsWindow) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x015403A0);
    ASSERT_NE(node, nullptr);
    phy->set_lsi_window(true);
    const Window common = {{0x888B, 3}, {0x888B, 0}, {0x888A, 4}, {0x888A, 0}, {0x280E, 0},
                           {0x2810, 0}, {0x2817, 0}, {0x280F, 0}, {0x940E, 1}, {0x9410, 3}};
    struct Case {
        UINT32 mode;
        HUX_STATUS status;
        Window after; // the window writes after the common part
    };
    const Case cases[] = {
        {1,
         0,
         {{0x280E, 1}, {0x2810, 1}, {0x280F, 3}, {0x280F, 0}, {0x280F, 4}, {0x2817, 0x05CA}, {0x888A, 3}, {0x888A, 0}}},
        {2,
         0,
         {{0x280E, 1}, {0x2810, 1}, {0x280F, 3}, {0x280F, 0}, {0x280F, 1}, {0x2817, 46}, {0x888A, 3}, {0x888A, 0}}},
        // Mode 6: the receiver test, mode 8 the transmitter on with (r8, 0).
        {6, 0, {{0x280E, 1}, {0x2810, 1}, {0x280F, 3}, {0x280F, 0}}},
        {8, 0, {{0x280E, 1}, {0x2810, 1}, {0x280F, 3}, {0x280F, 0}, {0x888A, 0}}},
        {10, 0, {{0x888B, 3}}},
        {11, 0, {}},
        {12, 0, {{0x888B, 1}}},
        {13, 0, {}},
        {14, 0, {}},
        {7, HUX_NOT_IMPLEMENTED, {}},
        // The 1000BASE-T modes: the handler refuses, the test mode is set.
        {16, HUX_NOT_IMPLEMENTED, {}},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        phy->set(0, 9, 0);
        EXPECT_EQ(SetUpMode(node, c.mode), c.status);
        Window expected = common;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        const Window all = WindowWrites();
        EXPECT_EQ(Window(all.begin() + static_cast<long>(seen), all.end()), expected);
        seen = all.size();
    }
    EXPECT_EQ(phy->gigabit_test_mode(), 1u);
    // The restore clears the two addresses of this PHY.
    EXPECT_EQ(IeeeStopTest(node), 0u);
    const Window all = WindowWrites();
    EXPECT_EQ(Window(all.begin() + static_cast<long>(seen), all.end()), (Window{{0x280F, 0}, {0x888B, 0}}));
    EXPECT_EQ(phy->gigabit_test_mode(), 0u);
}

} // namespace gigabit_modes_test
