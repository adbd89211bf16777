// Putting a queue-pair board's functions on the simulated PCI bus: one PCI
// function per port, with the board's identity and the port's 4 KB
// register window behind a 64-bit BAR0. Each function masters the bus
// through a DMA port on the host's memory and its own command register
// (memory space and bus mastering on at start).
#pragma once

#include <cstdint>
#include <memory>

#include "pci/pci_bus.h"
#include "queue_pair_board.h"

namespace sim {

constexpr uint64_t kQueuePairRegisterBar = QueuePairBoard::kWindowBytes;

struct QueuePairPlacement {
    PciAddress address;
    unsigned port = 0;      // the function's port (its PCI function number)
    uint64_t registers = 0; // BAR0
    bool multifunction = false;
    uint8_t interrupt_line = 11;
};

PciFunction& AddQueuePairFunction(PciBus& bus, const QueuePairPlacement& placement,
                                  std::shared_ptr<QueuePairBoard> board);

} // namespace sim
