// Putting a board of the newest family on the simulated PCI bus: one
// function with the board's identity and its 8 MB register window behind a
// 64-bit BAR0, the flash window at BAR0's address + 0x1000000 (the board
// answers it while its strap exposes the flash), a PCI Express capability.
// The board masters the bus through a DMA port on the host's memory and
// this function's command register (memory space and bus mastering on at
// start), and its counter and ring answers run on the host's virtual clock.
#pragma once

#include <cstdint>
#include <memory>

#include "newest_board.h"
#include "pci/pci_bus.h"

namespace sim {

// What a placement takes of the physical address space: the register
// window, then the flash window 16 MB above it (up to 8 MB).
constexpr uint64_t kNewestAddressSpan = 0x2000000;

struct NewestPlacement {
    PciAddress address;
    uint64_t registers = 0; // BAR0's address (kNewestAddressSpan free from it)
    uint8_t interrupt_line = 11;
};

PciFunction& AddNewestFunction(PciBus& bus, const NewestPlacement& placement, std::shared_ptr<NewestBoard> board);

} // namespace sim
