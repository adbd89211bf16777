// Putting a 100-megabit board on the simulated PCI bus: one conventional
// PCI function with the board's identity, its CSRs behind a 4 KB memory
// BAR0 and a 32-port I/O BAR1, its flash behind a memory BAR2 of the
// chip's size, and a writable expansion-ROM register (0x30). The board
// masters the bus through a DMA port on the host's memory and this
// function's command register (memory, I/O and bus mastering on at start),
// and its command unit runs on the host's virtual clock.
#pragma once

#include <cstdint>
#include <memory>

#include "fennic_board.h"
#include "pci/pci_bus.h"

namespace sim {

struct FennicPlacement {
    PciAddress address;
    uint64_t registers = 0; // BAR0
    uint16_t io_ports = 0;  // BAR1 (0: none)
    uint64_t flash = 0;     // BAR2 (0: none, also when the board has no flash)
    uint8_t interrupt_line = 11;
};

PciFunction& AddFennicFunction(PciBus& bus, const FennicPlacement& placement, std::shared_ptr<FennicBoard> board);

} // namespace sim
