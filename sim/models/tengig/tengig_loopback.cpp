// The 10-gigabit board's inner loopbacks besides the MAC's: what the port
// sends comes back to its own receive side while
//   PHY loopback: a PHY on the MDIO bus has its PCS loopback on (device 3
//     register 0 bit 14) or its system-interface loopback (device 30
//     register 0xC47A bits 0, 1 and 11);
//   transceiver loopback: on the second generation the link mode (AUTOC
//     bits 13-15) is 3 with the analog loopback of page 4 (register 0 bit
//     0) on; on the fourth generation's backplane parts the sideband
//     loopback is on: KX4 sideband register 0x004C of target 2 bits 8, 9
//     and 11, KR the port's register 0x420C of target 0 bit 10 (the second
//     port's registers lie 0x4000 above the first's).
#include "tengig_board.h"
#include "tengig_data_path.h"

namespace sim {

namespace {

constexpr uint32_t kAutocLinkMode = 0xE000, kAutocSerialLoopback = 0x6000;
constexpr uint8_t kAnalogLoopbackPage = 4, kAnalogLoopback = 0x01;
constexpr uint16_t kPcsLoopback = 0x4000;
constexpr uint16_t kSystemLoopback = 0x0803;
constexpr uint32_t kKx4Loopback = 0xB00;
constexpr uint32_t kKrLoopback = 0x400;

} // namespace

bool TengigDataPath::phy_loopback() const {
    for (uint32_t address = 0; address < 32; ++address) {
        const MdioPhy* phy = board_.mdio_.phy(address);
        if (phy == nullptr)
            continue;
        if ((phy->get_mmd(3, 0x0000) & kPcsLoopback) != 0 ||
            (phy->get_mmd(30, 0xC47A) & kSystemLoopback) == kSystemLoopback)
            return true;
    }
    return false;
}

bool TengigDataPath::transceiver_loopback() const {
    const TengigGeneration generation = board_.generation_;
    if (generation == TengigGeneration::Second)
        return (board_.regs_.get(TengigBoard::kAutoc) & kAutocLinkMode) == kAutocSerialLoopback &&
               (board_.analog_.reg_of(kAnalogLoopbackPage, 0x00) & kAnalogLoopback) != 0;
    if (!TengigFourthGeneration(generation))
        return false;
    const uint32_t port = board_.config_.function != 0 ? 0x4000u : 0u;
    const TengigSideband& sideband = board_.gen_.sideband;
    return (sideband.get(2, 0x004C) & kKx4Loopback) == kKx4Loopback ||
           (sideband.get(0, 0x420C + port) & kKrLoopback) != 0;
}

} // namespace sim
