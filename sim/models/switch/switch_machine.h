// Putting a switch host-interface function on the simulated PCI bus: its
// identity, its registers behind a 64-bit BAR0 (4 MB), its MSI-X table
// behind BAR2 (8 KB) and, for a PF, the chip's global space behind BAR4
// (64 MB, one space all the chip's functions share). The capabilities sit
// where the switch module reads them: PCI Express at 0x70 (link and
// payload words), MSI-X at 0xB0 and, on a PF, the VPD capability at 0xD0,
// whose address writes load the data dword from the board's VPD image; the
// ARI bit is bit 4 of word 0x190.
#pragma once

#include <cstdint>
#include <memory>

#include "pci/pci_bus.h"
#include "switch_board.h"

namespace sim {

constexpr uint8_t kSwitchPcieCapability = 0x70;
constexpr uint8_t kSwitchMsixCapability = 0xB0;
constexpr uint8_t kSwitchVpdCapability = 0xD0;

struct SwitchPlacement {
    PciAddress address;
    uint64_t registers = 0; // BAR0 (0: described, nothing mapped)
    uint64_t msix = 0;      // BAR2 (0: none)
    uint64_t global = 0;    // BAR4 (0: none)
    // What BAR4 reaches: the chip's global space, shared by its functions.
    std::shared_ptr<MmioDevice> global_space;
    bool multifunction = false;
    uint8_t interrupt_line = 11;
};

PciFunction& AddSwitchFunction(PciBus& bus, const SwitchPlacement& placement, std::shared_ptr<SwitchBoard> board);

} // namespace sim
