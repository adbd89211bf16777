// Putting a first 10-gigabit board on the simulated PCI bus: one function
// with the board's identity, its 128 KB register window behind BAR0, its
// flash behind BAR1 (the chip's size) and an 8-port I/O BAR2 (offset and
// data ports). The board masters the bus through a DMA port on the host's
// memory and this function's command register (memory, I/O and bus
// mastering on at start).
#pragma once

#include <cstdint>
#include <memory>

#include "pci/pci_bus.h"
#include "sorvel_board.h"

namespace sim {

struct SorvelPlacement {
    PciAddress address;
    uint64_t registers = 0; // BAR0
    uint64_t flash = 0;     // BAR1 (0: none, also when the board has no flash)
    uint16_t io_ports = 0;  // BAR2 (0: none)
    uint8_t interrupt_line = 11;
};

PciFunction& AddSorvelFunction(PciBus& bus, const SorvelPlacement& placement, std::shared_ptr<SorvelBoard> board);

} // namespace sim
