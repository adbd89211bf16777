// Putting a 40-gigabit board model on the simulated PCI bus: one PCI
// function with the board's identity and its registers behind a 64-bit
// BAR0. The board masters the bus through a DMA port on the host's memory
// and this function's command register (memory space and bus mastering on
// at start), and its timer and held answers run on the host's virtual
// clock.
#pragma once

#include <cstdint>
#include <memory>

#include "fortygig_board.h"
#include "pci/pci_bus.h"

namespace sim {

constexpr uint64_t kFortygigRegisterBar = 0x400000; // 4 MiB

struct FortygigPlacement {
    PciAddress address;
    // BAR0's address (0: the BAR is described but nothing is mapped there,
    // for a test that maps the registers itself).
    uint64_t registers = 0;
    bool multifunction = false;
    uint8_t interrupt_line = 11;
};

PciFunction& AddFortygigFunction(PciBus& bus, const FortygigPlacement& placement, std::shared_ptr<FortygigBoard> board);

} // namespace sim
