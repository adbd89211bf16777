/*
 * Reads the PHY's own registers to tell whether a port's frames loop back, and strips the VLAN tag
 * from looped frames while the count a test set lasts.
 */
#include "fortygig_loopbacks.h"

#include "fortygig_board.h"

namespace sim {

namespace fortygig_loopbacks {

constexpr uint16_t kPmaLoopback = 0x0001, kPcsLoopback = 0x4000;

} // namespace fortygig_loopbacks

bool FortygigLoopbacks::phy_loopback() const {
    using namespace fortygig_loopbacks;
    const uint32_t addresses = board_.registers().get(FortygigBoard::kPhyAddress);
    // The shift brings the port's 5-bit field down: port 1 reads bits 10 to 14.
    const unsigned address = addresses >> (5 * board_.config().port + 5) & 0x1Fu;
    const auto* phy = dynamic_cast<const KordanePhy*>(board_.outside_phys(0).mdio_target(address).get());
    if (phy == nullptr)
        return false;
    return (phy->get(1, 0x0000) & kPmaLoopback) != 0 || (phy->get(3, 0x2000) & kPcsLoopback) != 0;
}

void FortygigLoopbacks::looped(std::vector<uint8_t>& frame, bool phy) {
    if (phy)
        ++counters_.phy_loopback;
    // Eighteen bytes cover both MAC addresses, the tag and the EtherType after it; a frame without
    // a tag does not use up the count.
    if (corrupt_left_ == 0 || frame.size() < 18 || frame[12] != 0x81 || frame[13] != 0x00)
        return;
    --corrupt_left_;
    ++counters_.corrupted_tags;
    frame.erase(frame.begin() + 12, frame.begin() + 16);
}

} // namespace sim
