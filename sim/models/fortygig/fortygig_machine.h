// Putting a 40-gigabit board model on the simulated PCI bus: one PCI
// function with the board's identity, its registers behind a 64-bit BAR0
// (4 MB), the MSI-X table window (32 KB) behind a 64-bit BAR3 as the second
// memory resource, MSI-X and PCI Express capabilities, and configuration
// dwords 38 and 39 (offsets 0x98, 0x9C) as the register window through
// configuration space: a write of a register offset with bit 31 set to
// 0x98 selects the register, 0x9C then reads or writes it. The board
// masters the bus through a DMA port on the host's memory and this
// function's command register (memory space and bus mastering on at
// start), and its timer and held answers run on the host's virtual clock.
//
// A board placed with a flash has a 16 MB BAR0: the flash's window follows
// the registers where the strap (0xBE484) puts it, at 0x400000 or
// 0x800000, while the strap exposes it; the flash-access register 0xB6108
// (GigabitFlashWindow) drives its lines, granted while the NVM is blank or
// debug mode is on, bit 6 set unless the NVM is blank, a sector erase
// taking the sector from bit 18; bytes written at the window program the
// chip while the same rule holds.
#pragma once

#include <cstdint>
#include <memory>

#include "fortygig_board.h"
#include "models/parts/message_interrupts.h"
#include "models/parts/spi_flash_window.h"
#include "pci/pci_bus.h"

namespace sim {

constexpr uint64_t kFortygigRegisterBar = 0x800000; // 8 MiB: the RDMA engine's doorbells lie past 4 MiB
constexpr uint64_t kFortygigMsixBar = 0x8000;       // 32 KiB
constexpr uint32_t kFortygigCsrAddress = 0x98, kFortygigCsrData = 0x9C;
constexpr unsigned kFortygigMsixVectors = 129;

struct FortygigPlacement {
    PciAddress address;
    // BAR0's address (0: the BAR is described but nothing is mapped there,
    // for a test that maps the registers itself).
    uint64_t registers = 0;
    // BAR3's address (0: no MSI-X window and no MSI-X capability).
    uint64_t msix = 0;
    // An MSI capability (64-bit addresses) ahead of the MSI-X one.
    bool msi = false;
    bool multifunction = false;
    uint8_t interrupt_line = 11;
    // What BAR0 reaches instead of the board itself (a test's wrapper).
    std::shared_ptr<MmioDevice> window{};
    // The board's flash (shared by its functions), none when null.
    std::shared_ptr<SpiFlash> flash{};
};

constexpr uint64_t kFortygigFlashBar = 0x1000000; // 16 MiB with a flash
constexpr uint32_t kFortygigFla = 0xB6108;

PciFunction& AddFortygigFunction(PciBus& bus, const FortygigPlacement& placement, std::shared_ptr<FortygigBoard> board);

} // namespace sim
