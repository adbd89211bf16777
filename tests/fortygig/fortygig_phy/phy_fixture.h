// 40-gigabit boards with their I2C devices and outside PHYs, on the
// module-5 machine fixture: 0000:05:00.0 is the board under test, opened
// with the tool flags through the core.
#pragma once

#include <memory>
#include <vector>

#include "core/device_i_calls.h"
#include "models/fortygig/fortygig_i2c.h"
#include "models/fortygig/fortygig_phy25.h"
#include "module5/zantor_phy_i.h"
#include "tests/module5/module5_fixture.h"

namespace fortygig_phy_test {

constexpr HUX_STATUS kIoFailure = 0xC86A8002u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kAqCommandFailed = 0xC86A0A02u;
constexpr uint16_t kPhyDebug = 0x0622;

// The PHY address register of an MDIO port holding four PHY addresses.
constexpr uint32_t PhyAddresses(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    return a0 << 5 | a1 << 10 | a2 << 15 | a3 << 20;
}

class PhyBoardTest : public module5_test::Module5MachineTest {
  protected:
    // The board at 05:00.0 with the library started (not yet opened).
    std::shared_ptr<sim::FortygigBoard> AddStartedBoard(const sim::FortygigBoardConfig& config) {
        board = AddBoard(kBoard, config);
        StartWithDriver();
        return board;
    }

    // The flags of the set-PHY-debug commands the tools queue took from
    // `first` on.
    std::vector<uint8_t> DebugModes(size_t first = 0) {
        std::vector<uint8_t> modes;
        const std::vector<sim::AdminCommand>& sent = board->sent(sim::AdminSet::Tools);
        for (size_t i = first; i < sent.size(); ++i)
            if (sent[i].opcode() == kPhyDebug)
                modes.push_back(sent[i].param8(0));
        return modes;
    }
    size_t ToolsSent() { return board->sent(sim::AdminSet::Tools).size(); }

    // Neither the NVM resource nor the PHY is held by the library.
    void ExpectNothingHeld(HUX_ADAPTER_HANDLE handle) {
        EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
        EXPECT_EQ(board->firmware().phy_debug(), 0);
        EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
        EXPECT_FALSE(handle->PhyInfo.FlashInfo.FlashAcquired);
    }

    std::shared_ptr<sim::FortygigBoard> board;
};

// A 0x158A board with its 25-gigabit PHY at the LAN port's MDIO address.
class KordaneTest : public PhyBoardTest {
  protected:
    // The board built, the library started and the board opened.
    HUX_ADAPTER_HANDLE OpenKordane(sim::FortygigBoardConfig config = {}, UINT32 flags = hux_test::kToolFlags) {
        config.device_id = 0x158A;
        config.phy_addresses[0] = PhyAddresses(2, 3, 4, 5);
        AddStartedBoard(config);
        phy = std::make_shared<sim::KordanePhy>();
        board->add_outside_phy(2, phy);
        return OpenBoard(flags);
    }
    std::shared_ptr<sim::KordanePhy> phy;
};

} // namespace fortygig_phy_test
