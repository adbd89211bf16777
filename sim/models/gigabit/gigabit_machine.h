// Putting a gigabit board model on the simulated PCI bus: one PCI function
// per function model, with the identity its board's configuration carries,
// its BARs, its capability layout,
// and where the model masters the bus, its DMA port on the host's memory
// and this function's command register and its system time on the host's
// virtual clock. The machine loaders and the tests place gigabit boards
// here alike, one call per kind of model:
//   - the server family (GigabitBoard: the Quarrin board and its
//     generations): registers behind BAR0 (64-bit; 32-bit for an SR-IOV
//     physical function, whose VF aperture is BAR1), an I/O BAR, the MSI-X
//     table behind BAR3, PCI Express, MSI, MSI-X and VPD capabilities,
//     memory space and bus mastering on;
//   - the on-die-NVM controller (a GigabitBoard made on-die, gigabit_ondie.h):
//     BAR0 32-bit, power management first (its control word at 0x44 tells
//     the controller), PCI Express, MSI, MSI-X over a plain table window;
//   - the older families (LegacyGigabitBoard): registers behind a 32-bit
//     BAR0, the flash window behind BAR1, the I/O window behind BAR2, the
//     PCI, PCI-X or PCI Express shape of the device's row (the wolsenn
//     types with their MSI-X table as BAR3);
//   - a chipset LAN function (ChipsetLanBoard): registers behind BAR0, the
//     chipset's flash controller behind BAR1 (on the newest type inside
//     BAR0), the platform's latency limits, and its frame path when it has
//     one.
#pragma once

#include <cstdint>
#include <memory>

#include "client_board.h"
#include "gigabit_board.h"
#include "legacy_devices.h"
#include "models/parts/chipset_flash_controller.h"
#include "pci/pci_bus.h"

namespace sim {

class GigabitSriov;

inline constexpr uint64_t kGigabitRegisterBar = 0x20000;
inline constexpr uint64_t kGigabitMsixBar = 0x4000;
inline constexpr uint16_t kGigabitIoBar = 0x20;
// The VF aperture's share of one virtual function: its registers and its
// MSI-X share, which the library lays out as 16 KB each and 32 KB each.
inline constexpr uint32_t kGigabitVfApertureStride = 0xC000;
// The VF aperture BAR of n VFs: their shares, the size taken up to a power
// of two as a BAR's is. BAR 1 stands where such a board keeps its flash
// window: the library's SR-IOV enable hands that window to the VFs (VF BAR 0
// at its base, VF BAR 3 behind the n register shares) and offers as many
// VFs as the flash holds 64 KB units, which is why an SR-IOV board's NVM
// configures a flash of 512 KB (gigabit_sriov.h).
constexpr uint64_t GigabitVfApertureBytes(unsigned vfs) {
    uint64_t size = 0x10000;
    while (size < static_cast<uint64_t>(vfs) * kGigabitVfApertureStride)
        size <<= 1;
    return size;
}
// One VF's share of VF BAR 0 (its registers) and of VF BAR 3 (its MSI-X
// table and pending bits).
inline constexpr uint32_t kGigabitVfBarBytes = 0x4000;
// The memory the firmware gives the VF BARs of n VFs: VF BAR 0's n shares,
// then VF BAR 3's.
constexpr uint64_t GigabitVfBarsBytes(unsigned vfs) {
    uint64_t size = 0x8000;
    while (size < 2ull * vfs * kGigabitVfBarBytes)
        size <<= 1;
    return size;
}
// MSI-X vectors of the server family's table.
inline constexpr unsigned kGigabitMsixVectors = 10;

// Where a function sits and what its BARs reach; its identity is its
// board's configuration's.
struct GigabitPlacement {
    PciAddress address;
    bool multifunction = false;
    uint8_t interrupt_line = 10;
    // BAR0: the registers, and what it reaches instead of the model itself
    // (the flash lines' window, a chipset function's frame path, a test's
    // wrapper).
    uint64_t registers = 0;
    uint64_t register_bar = kGigabitRegisterBar;
    std::shared_ptr<MmioDevice> window;
    // BAR1: the flash window of the older families, a chipset's flash
    // controller (0: none).
    uint64_t flash = 0;
    uint32_t flash_bar = 0;
    // BAR2: 32 I/O ports (0: none).
    uint16_t io_ports = 0;
    // BAR3: the MSI-X table (0: none).
    uint64_t msix = 0;
    // A server-family physical function's virtual functions (0: not SR-IOV):
    // BAR0 becomes 32-bit and BAR1 the VF aperture of 48 KB per VF at
    // `vf_aperture` (GigabitVfApertureBytes), with the SR-IOV capability of
    // gigabit_sriov.h, whose VF BARs the firmware placed at `vf_bars`
    // (GigabitVfBarsBytes; 0: not placed).
    unsigned total_vfs = 0;
    uint64_t vf_aperture = 0;
    uint64_t vf_bars = 0;
};

// A server-family or on-die function, with the identity of the board's
// configuration. A physical function's SR-IOV model is attached to the
// board and, when asked for, handed out in `sriov`.
PciFunction& AddGigabitFunction(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<GigabitBoard>& board,
                                std::shared_ptr<GigabitSriov>* sriov = nullptr);
// A function of an older family's board, shaped by its device row.
PciFunction& AddGigabitFunction(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<LegacyGigabitBoard>& board, const LegacyDeviceRow& row);
// A chipset LAN function; `frames` is its frame path (placement.window its
// window in front of the registers), null for none.
PciFunction& AddGigabitFunction(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<ChipsetLanBoard>& board,
                                const std::shared_ptr<ChipsetFlashController>& controller,
                                const std::shared_ptr<GigabitBoard>& frames = nullptr);

} // namespace sim
