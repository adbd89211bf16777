/*
 * Splits one register window between two boards by offset and keeps the second in step with the
 * first. read() and write() share chipset_owns() as their routing rule. write() lets the chipset
 * act first, then passes some writes on to the frame path and calls follow_phy_loopback(), which
 * reads the state that write may just have changed. looped_ and link_before_ carry the loopback
 * state from one such call to the next.
 */
#include "chipset_data_path.h"

namespace sim {

namespace {
constexpr uint32_t kLoopbackBit = 0x4000u;
// Interconnect register 3 bits 13:12: 01 or 11 loop frames inside the MAC.
constexpr uint32_t kInterconnectLoopback = 3, kInterconnectMacLoopback = 0x1000u;
constexpr uint32_t kReceiveAddressStart = 0x5400, kReceiveAddressEnd = 0x5480;
} // namespace

// Both pointers must be non-null, as the other methods dereference them without a check.
ChipsetDataPathBoard::ChipsetDataPathBoard(std::shared_ptr<ChipsetLanBoard> chipset,
                                           std::shared_ptr<GigabitBoard> frames)
    : chipset_(std::move(chipset)), frames_(std::move(frames)) {}

GigabitBoard::Config ChipsetDataPathBoard::frame_path_config(bool breaker) {
    GigabitBoard::Config config;
    config.queues = 2;
    config.queue_zero_on_units = true;
    config.breaker = breaker ? GigabitBoard::Breaker::Window : GigabitBoard::Breaker::None;
    return config;
}

bool ChipsetDataPathBoard::chipset_owns(uint64_t offset) const {
    if (chipset_->flash() != nullptr && offset >= ChipsetLanBoard::kFlashWindow &&
        offset < ChipsetLanBoard::kFlashWindow + ChipsetLanBoard::kFlashWindowSize)
        return true;
    // Rounding down to the dword sends a narrow access where its register goes: offset 0x0002 is
    // looked up as CTRL at 0x0000.
    return chipset_->registers().rule(static_cast<uint32_t>(offset & ~3ull)) != nullptr;
}

uint64_t ChipsetDataPathBoard::read(uint64_t offset, unsigned width) {
    return chipset_owns(offset) ? chipset_->read(offset, width) : frames_->read(offset, width);
}

void ChipsetDataPathBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (!chipset_owns(offset)) {
        frames_->write(offset, width, value);
        return;
    }
    chipset_->write(offset, width, value);
    const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
    if (aligned == ChipsetLanBoard::kCtrl) {
        // The device reset clears the frame path too; the PHY stays the chipset's.
        frames_->write(offset, width, value & ~static_cast<uint64_t>(GigabitBoard::kCtrlPhyReset));
        follow_phy_loopback();
    } else if (aligned >= kReceiveAddressStart && aligned < kReceiveAddressEnd) {
        frames_->write(offset, width, value);
    } else if (aligned == ChipsetLanBoard::kMdic || aligned == ChipsetLanBoard::kZolfen) {
        // An MDIC cycle can rewrite PHY register 0 and a 0x0034 write can change interconnect
        // register 3, the two inputs of the loopback state.
        follow_phy_loopback();
    }
}

void ChipsetDataPathBoard::follow_phy_loopback() {
    ChipsetPhy& phy = chipset_->phy();
    const uint16_t control = phy.get(0, 0);
    const bool looped = (control & kLoopbackBit) != 0;
    // Only a change of the bit acts here. Saving the link on every call would overwrite
    // link_before_ with the forced link, and the real one could not be restored.
    if (looped != looped_) {
        looped_ = looped;
        if (looped) {
            link_before_ = phy.link();
            // Bit 6 wins over bit 13: a control value of 0x4140 gives 1000 full duplex, 0x6100
            // gives 100 full duplex and 0x4000 gives 10 half duplex.
            const unsigned speed = (control & 0x0040u) ? 1000 : (control & 0x2000u) ? 100 : 10;
            phy.set_link(true, speed, (control & 0x0100u) != 0);
        } else {
            phy.set_link(link_before_.up, link_before_.speed, link_before_.full_duplex);
        }
    }
    // The MAC loopback the interconnect is set to returns every frame as
    // well, the chipset PHY's link left as it is.
    const bool mac_looped = (chipset_->zolfen(kInterconnectLoopback) & kInterconnectMacLoopback) != 0;
    // A device reset may have cleared the frame path's copy.
    if (MdioPhy* mirror = frames_->data_path().link_phy())
        mirror->set(0, 0,
                    looped || mac_looped ? static_cast<uint16_t>(kLoopbackBit | (looped ? control & 0x2140u : 0x0140u))
                                         : 0);
}

} // namespace sim
