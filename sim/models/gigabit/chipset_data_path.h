// A chipset-integrated LAN function with a frame path: the chipset
// function's own registers (ChipsetLanBoard: reset, PHY, NVM and flash,
// receive addresses, firmware) in front of a GigabitBoard that carries the
// rings, the statistics and the circuit breaker behind its window.
//
// BAR 0 offsets the chipset function's register table knows (and type 25's
// flash window) go to it, every other offset to the frame path. CTRL and
// the receive addresses reach both; a device reset resets the frame path
// too. The chipset PHY drives the frame path's loopback: while its register
// 0 bit 14 is set it reports link at the speed register 0 selects and the
// frame path loops every frame back, as a PHY in loopback does. The
// interconnect's MAC loopback (register 3 bits 13:12 set to 01 or 11 through
// 0x0034) loops every frame back too, without touching the PHY's link.
#pragma once

#include <cstdint>
#include <memory>

#include "client_board.h"
#include "gigabit_board.h"

namespace sim {

class ChipsetDataPathBoard : public MmioDevice {
  public:
    ChipsetDataPathBoard(std::shared_ptr<ChipsetLanBoard> chipset, std::shared_ptr<GigabitBoard> frames);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    ChipsetLanBoard& chipset() { return *chipset_; }
    GigabitBoard& frames() { return *frames_; }

    // The frame path's configuration for a chipset function: queue 0 runs on
    // the unit enables alone, the circuit breaker (when fitted) behind the
    // window.
    static GigabitBoard::Config frame_path_config(bool breaker);

  private:
    bool chipset_owns(uint64_t offset) const;
    // Follows the chipset PHY's loopback bit after a management cycle.
    void follow_phy_loopback();

    std::shared_ptr<ChipsetLanBoard> chipset_;
    std::shared_ptr<GigabitBoard> frames_;
    bool looped_ = false;
    ChipsetPhy::Link link_before_;
};

} // namespace sim
