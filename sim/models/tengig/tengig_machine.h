// Putting a 10-gigabit board model on the simulated PCI bus: one PCI
// function per board model, with the board's identity, its register window
// behind a 64-bit BAR0, an I/O BAR, the MSI-X table window behind BAR4 and
// the board's capability layout (MSI-X at 0x70, its table and pending bits
// in BAR4; PCI Express at 0xA0 with the board's link), and on a physical
// function of the second generation on its SR-IOV capability. The
// board masters the bus through a DMA port on the host's memory and this
// function's command register (memory space and bus mastering on at start), and its system time runs on the host's
// virtual clock.
#pragma once

#include <cstdint>
#include <memory>

#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"
#include "tengig_board.h"
#include "pci/pci_bus.h"

namespace sim {

struct TengigPlacement {
    PciAddress address;
    uint64_t registers = 0; // BAR0, 512 KiB
    uint64_t msix = 0;      // BAR4, 16 KiB (0: no MSI-X window)
    uint16_t io_ports = 0;  // BAR2, 32 ports (0: none)
    bool multifunction = false;
    uint8_t interrupt_line = 11;
    // What BAR0 reaches instead of the board itself (a test's wrapper).
    std::shared_ptr<MmioDevice> window;
    // A serial flash on the FLA lines (0x1001C), its bytes readable from
    // BAR0 + 0x20000; none by default.
    std::shared_ptr<SpiFlash> flash;
    // BAR0's size: larger for a board whose flash window follows its
    // registers (tengig_flash_image.h).
    uint64_t register_bar = 0x80000;
    // Where the firmware placed the VF BARs of a physical function with
    // SR-IOV (kTengigVfBarsBytes: VF BAR 0's 64 shares of 16 KiB, then VF
    // BAR 3's); 0 leaves them unplaced.
    uint64_t vf_bars = 0;
};

constexpr uint64_t kTengigRegisterBar = 0x80000;
constexpr uint64_t kTengigMsixBar = 0x4000;
constexpr uint16_t kTengigIoBar = 0x20;
constexpr uint64_t kTengigVfBarBytes = 0x4000;
constexpr uint64_t kTengigVfBarsBytes = 2 * 64 * kTengigVfBarBytes;

// The register window with the placement's flash in front of it, when it
// has one.
std::shared_ptr<MmioDevice> TengigRegisterWindow(const TengigPlacement& placement, std::shared_ptr<TengigBoard> board);

// A physical function of the second generation on offers virtual functions.
bool TengigOffersVfs(const TengigBoard& board);

PciFunction& AddTengigFunction(PciBus& bus, const TengigPlacement& placement, std::shared_ptr<TengigBoard> board);

} // namespace sim
