// Where a 40-gigabit port loops frames back besides its MAC, and what the
// loop may do to them on demand.
//
// The 25-gigabit PHY of the 0x158A/0x158B boards (KordanePhy, on MDIO port
// 0's bus at the address the PHY address register 0x881C0 gives the board's
// port, bits 5p + 5 to 5p + 9) loops every frame the port sends back into
// its receiver while PMA loopback (1:0x0000 bit 0) or PCS loopback
// (3:0x2000 bit 14) is on, as the MAC loopback does.
//
// A test can have the loop corrupt the VLAN tag of frames it carries: each
// of the next frames that holds an 802.1Q tag comes back without it (the
// four bytes dropped, as a tag stripped while the queue keeps tags and no
// descriptor tells of it), so what follows the tag moves up.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class FortygigBoard;

class FortygigLoopbacks {
  public:
    struct Counters {
        uint64_t phy_loopback = 0;   // frames the PHY looped back
        uint64_t corrupted_tags = 0; // VLAN tags the loop corrupted
    };

    explicit FortygigLoopbacks(FortygigBoard& board) : board_(board) {}

    // The PHY loops the port's frames back now.
    bool phy_loopback() const;
    // The next `frames` tagged frames the port loops back lose their tag.
    void corrupt_vlan_tags(unsigned frames) { corrupt_left_ = frames; }
    // A frame the port loops back (MAC or PHY), as it arrives; `phy` tells
    // that the PHY looped it.
    void looped(std::vector<uint8_t>& frame, bool phy);

    const Counters& counters() const { return counters_; }

  private:
    FortygigBoard& board_;
    unsigned corrupt_left_ = 0;
    Counters counters_;
};

} // namespace sim
