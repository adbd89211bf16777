// MDIO and LEDs on the board model: clause-22 and clause-45 cycles and
// their time-outs, the PHY address register, the GPIO LED pins, the
// external PHY's LED registers and the link-LED blink.
#include <gtest/gtest.h>

#include <vector>

#include "zantor_fixture.h"

namespace zantor_phy_test {
namespace {

using zantor_test::ZantorTest;

constexpr UINT8 kPhyAddress = 3;

class ZantorPhyTest : public ZantorTest {
  protected:
    // A board whose MDIO port 0 has a clause-45 PHY at address 3 (the PHY of
    // port 0) with its LED registers, and a clause-22 PHY at address 9.
    void MakePhyBoard(std::map<uint32_t, uint16_t> registers, std::array<uint32_t, 30> gpio = {}) {
        sim::FortygigBoardConfig config;
        config.phy_addresses[0] = kPhyAddress << 5 | 9u << 10;
        bool any_gpio = false;
        for (uint32_t pin : gpio)
            any_gpio |= pin != 0;
        if (any_gpio)
            config.gpio = gpio;
        Rebuild(config);
        c45_ = &board().add_phy(kPhyAddress, std::move(registers));
        c22_ = &board().add_clause22_phy(9, 0x01410CC2);
        ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    }
    static uint32_t Led(uint32_t reg) { return 30u << 16 | reg; }
    std::vector<uint16_t> LedWrites(uint32_t reg) const {
        std::vector<uint16_t> values;
        for (const sim::MdioPhy::Access& access : c45_->log())
            if (access.write && access.page == 30 && access.reg == reg)
                values.push_back(access.value);
        return values;
    }

    sim::MdioPhy* c45_ = nullptr;
    sim::MdioPhy* c22_ = nullptr;
};

TEST_F(ZantorPhyTest, MdioCycles) {
    MakePhyBoard({{1u << 16 | 0x0002, 0x03A1}});
    EXPECT_EQ(zantor_get_phy_address(&hw, 0), kPhyAddress);
    EXPECT_EQ(zantor_get_phy_address(&hw, 1), 9);

    UINT16 value = 0;
    ASSERT_EQ(zantor_read_phy_register_clause22(&hw, 2, 9, &value), ZANTOR_SUCCESS);
    EXPECT_EQ(value, 0x0141);
    ASSERT_EQ(zantor_write_phy_register_clause22(&hw, 4, 9, 0x0DE1), ZANTOR_SUCCESS);
    EXPECT_EQ(c22_->get(0, 4), 0x0DE1);

    ASSERT_EQ(zantor_read_phy_register_clause45(&hw, 1, 0x0002, kPhyAddress, &value), ZANTOR_SUCCESS);
    EXPECT_EQ(value, 0x03A1);
    ASSERT_EQ(zantor_write_phy_register_clause45(&hw, 7, 0x0010, kPhyAddress, 0x1234), ZANTOR_SUCCESS);
    EXPECT_EQ(c45_->get_mmd(7, 0x0010), 0x1234);

    // The command words as written.
    board().log_writes(true);
    ASSERT_EQ(zantor_read_phy_register_clause45(&hw, 1, 0x0002, kPhyAddress, &value), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_read_phy_register_clause22(&hw, 2, 9, &value), ZANTOR_SUCCESS);
    EXPECT_EQ(board().values_written(0x8818C),
              (std::vector<uint32_t>{0xC0000000u | 0x0002 | 1u << 16 | kPhyAddress << 21,
                                     0xCC000000u | 1u << 16 | kPhyAddress << 21, 0x58000000u | 2u << 16 | 9u << 21}));

    // A master that never finishes: -37, the write-command line even for a
    // clause-45 read whose address cycle times out.
    board().faults().mdio_never_done = true;
    WatchMessages();
    EXPECT_EQ(zantor_read_phy_register_clause45(&hw, 1, 2, kPhyAddress, &value), ZANTOR_ERR_TIMEOUT);
    EXPECT_TRUE(Printed("PHY: Can't write command to external PHY."));
    EXPECT_FALSE(Printed("Can't read register value"));
    EXPECT_EQ(zantor_write_phy_register_clause45(&hw, 1, 2, kPhyAddress, 1), ZANTOR_ERR_TIMEOUT);
    EXPECT_EQ(zantor_read_phy_register_clause22(&hw, 2, 9, &value), ZANTOR_ERR_TIMEOUT);
    EXPECT_EQ(zantor_write_phy_register_clause22(&hw, 2, 9, 1), ZANTOR_ERR_TIMEOUT);
}

// GPIO LEDs: pins 22-29 that are this port's and not in modes 10, 13, 14.
TEST_F(ZantorPhyTest, GpioLeds) {
    std::array<uint32_t, 30> gpio{};
    gpio.fill(0x8);
    gpio[22] = 10u << 12;        // port 0, mode 10: not chosen
    gpio[23] = 1u | 5u << 12;    // port 1
    gpio[24] = 0x8 | 5u << 12;   // not assigned to a port
    gpio[25] = 13u << 12;        // mode 13
    gpio[26] = 6u << 12 | 0x800; // port 0, mode 6, blinking
    gpio[27] = 4u << 12;         // port 0, mode 4: after pin 26
    MakePhyBoard({}, gpio);
    for (int pin = 22; pin <= 29; pin++)
        hw.func_caps.led[pin] = TRUE;
    EXPECT_EQ(zantor_led_is_mine(&hw, 23), 0u);
    EXPECT_EQ(zantor_led_is_mine(&hw, 24), 0u);
    EXPECT_EQ(zantor_led_is_mine(&hw, 26), 6u << 12 | 0x800);
    EXPECT_EQ(zantor_led_get(&hw), 6u);

    zantor_led_set(&hw, 12, TRUE);
    EXPECT_EQ(board().registers().get(0x88100 + 4 * 26), 12u << 12);
    zantor_led_set(&hw, 3, TRUE);
    EXPECT_EQ(board().registers().get(0x88100 + 4 * 26), 3u << 12 | 0x800);
    WatchMessages();
    zantor_led_set(&hw, 0x21, FALSE);
    EXPECT_TRUE(Printed("zantor_led_set: invalid mode passed in 21"));
    EXPECT_EQ(board().registers().get(0x88100 + 4 * 26), 1u << 12);
    // Modes 10, 13 and 14 are left alone.
    EXPECT_EQ(board().registers().get(0x88100 + 4 * 22), 10u << 12);

    // A pin the function's capabilities do not give is not its own.
    hw.func_caps.led[26] = FALSE;
    EXPECT_EQ(zantor_led_get(&hw), 4u);
}

// The external PHY's LEDs: the first LED register that shows the link, the
// LED switched on and off with the old value back on a failure.
TEST_F(ZantorPhyTest, PhyLeds) {
    MakePhyBoard({{Led(0xC430), 0x0001}, {Led(0xC431), 0x0020}, {Led(0xC432), 0x0040}});
    UINT16 addr = 0, value = 0;
    ASSERT_EQ(zantor_led_get_phy(&hw, &addr, &value), ZANTOR_SUCCESS);
    EXPECT_EQ(addr, 0xC431);
    EXPECT_EQ(value, 0x0020);

    ASSERT_EQ(zantor_led_set_phy(&hw, TRUE, 0xC431, 0), ZANTOR_SUCCESS);
    EXPECT_EQ(LedWrites(0xC431), (std::vector<uint16_t>{0, 0x100}));
    c45_->clear_log();
    ASSERT_EQ(zantor_led_set_phy(&hw, FALSE, 0xC430, 0x80000055u), ZANTOR_SUCCESS);
    EXPECT_EQ(LedWrites(0xC430), (std::vector<uint16_t>{0, 0x55}));
}

// The blink: the link LED toggled every interval for the time given (two
// seconds at 500 ms: four toggles), then its value back. Without a link LED
// nothing is written and the blink answers -3.
TEST_F(ZantorPhyTest, BlinkLinkLed) {
    MakePhyBoard({{Led(0xC430), 0x0001}, {Led(0xC431), 0x0020}});
    const UINT64 start = NowMs();
    ASSERT_EQ(zantor_blink_phy_link_led(&hw, 2, 500), ZANTOR_SUCCESS);
    EXPECT_GE(NowMs() - start, 2000u);
    EXPECT_EQ(LedWrites(0xC431), (std::vector<uint16_t>{0, 0x100, 0, 0x100, 0, 0x0020}));
    EXPECT_EQ(c45_->get_mmd(30, 0xC431), 0x0020);

    MakePhyBoard({{Led(0xC430), 0x0001}, {Led(0xC431), 0x0002}, {Led(0xC432), 0x0100}});
    EXPECT_EQ(zantor_blink_phy_link_led(&hw, 2, 500), ZANTOR_ERR_PHY);
    for (const sim::MdioPhy::Access& access : c45_->log())
        EXPECT_FALSE(access.write) << std::hex << access.reg;
}

} // namespace
} // namespace zantor_phy_test
