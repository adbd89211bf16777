// The older families' link as STATUS shows it (the bits a test presets,
// and link while the port's wire gives it: a loopback plug) and the PHY's
// hardware reset on CTRL bit 31.
// The power-down and energy-detect behaviour of the wolsenn types' PHY (the
// type-8 PHY 0x01410CB0/1): CTRL bit 24 powers it down, and it then answers
// 0 for every register (its identifier included) until a device reset
// clears the bit; its link bits follow the cable (STATUS link); with energy
// detection on (register 16 bits 9:8) register 17 bit 4 reports that the
// cable carries no energy.
#include "client_board.h"

namespace sim {

namespace {

constexpr uint32_t kCtrlPhyPowerDown = 0x01000000;
constexpr uint16_t kEnergyDetect = 0x0300;
constexpr uint16_t kNoEnergy = 0x0010;
constexpr uint16_t kLinkBits = 0x0024;

} // namespace

uint32_t ClientGigabitBoard::status_value(uint32_t stored) const {
    if (!data_path_.wire().link())
        return stored;
    return stored | kStatusLu | kStatusFd | kStatusSpeed1000;
}

uint16_t ClientGigabitBoard::type8_phy_view(uint32_t reg, uint16_t value) const {
    if (config_.family != LegacyFamily::Wolsenn)
        return value;
    if ((regs_.get(kCtrl) & kCtrlPhyPowerDown) != 0 && !faults_.phy_power_down_ignored)
        return 0;
    // The link bits (link, autonegotiation complete) follow the cable, as
    // STATUS shows it.
    const bool energy = (status_value(regs_.get(kStatus)) & kStatusLu) != 0;
    if (reg == 1)
        return static_cast<uint16_t>(energy ? value | kLinkBits : value & ~kLinkBits);
    if (reg == 17) {
        uint16_t control = 0;
        const MdioPhy* phy = nullptr;
        for (uint32_t address = 0; address < 32 && phy == nullptr; ++address)
            phy = mdio_.phy(address);
        if (phy != nullptr)
            control = phy->get(0, 16);
        const bool detecting = (control & kEnergyDetect) == kEnergyDetect;
        value = static_cast<uint16_t>(value & ~kNoEnergy);
        if (detecting && !energy && !faults_.energy_detect_silent)
            value |= kNoEnergy;
    }
    return value;
}

// The PHY's hardware reset: its control register loses the loopback bit
// (and the self-clearing reset bit); the other registers stay as modelled.
void ClientGigabitBoard::reset_phy() {
    ++counters_.phy_resets;
    for (uint32_t address = 0; address < 32; ++address) {
        if (MdioPhy* phy = mdio_.phy(address); phy != nullptr)
            phy->set(0, 0, static_cast<uint16_t>(phy->get(0, 0) & ~kPhyControlResetAndLoopback));
    }
}

void ClientGigabitBoard::reset_phy_power() {
    if (config_.family == LegacyFamily::Wolsenn)
        regs_.set(kCtrl, regs_.get(kCtrl) & ~kCtrlPhyPowerDown);
}

} // namespace sim
