#include "fortygig_machine.h"

namespace sim {

namespace {

constexpr uint32_t kCsrEnable = 0x80000000u;

// The register window through configuration space: 0x98 holds the
// selected register with its enable bit, 0x9C reaches that register while
// the bit is set (reads 0 and drops writes otherwise). Registers go through
// the same window BAR0 reaches, side effects included.
void AttachCsrWindow(PciFunction& function, std::shared_ptr<MmioDevice> registers) {
    function.on_read(kFortygigCsrData, [&function, registers](uint32_t, uint32_t) -> uint32_t {
        const uint32_t select = function.peek32(kFortygigCsrAddress);
        if ((select & kCsrEnable) == 0)
            return 0;
        const uint32_t offset = select & ~kCsrEnable;
        if (offset + 4ull > kFortygigRegisterBar)
            return 0xFFFFFFFFu;
        return static_cast<uint32_t>(registers->read(offset, 4));
    });
    function.on_write(kFortygigCsrData, [&function, registers](uint32_t, uint32_t value, uint32_t& stored) {
        stored = 0;
        const uint32_t select = function.peek32(kFortygigCsrAddress);
        if ((select & kCsrEnable) == 0)
            return;
        const uint32_t offset = select & ~kCsrEnable;
        if (offset + 4ull <= kFortygigRegisterBar)
            registers->write(offset, 4, value);
    });
}

} // namespace

PciFunction& AddFortygigFunction(PciBus& bus, const FortygigPlacement& placement,
                                 std::shared_ptr<FortygigBoard> board) {
    const FortygigBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line)
        .multifunction(placement.multifunction);
    std::shared_ptr<MmioDevice> registers = placement.window != nullptr ? placement.window : board;
    uint64_t bar0 = kFortygigRegisterBar;
    if (placement.flash != nullptr) {
        auto flashed = std::make_shared<GigabitFlashWindow>(registers, placement.flash, kFortygigFla);
        FortygigBoard* raw = board.get();
        flashed->set_window_start([raw] { return raw->flash_window_start(); }, kFortygigRegisterBar);
        flashed->set_sector_erase(true);
        flashed->set_sector_field(18, 0x7FF);
        flashed->set_grant_rule([raw] { return raw->direct_flash_access(); });
        // Bytes written at the window program the chip while the road is open.
        flashed->set_write_gate([raw] { return raw->direct_flash_access(); });
        // A window at +4 MiB covers the RDMA engine's doorbells: their stores
        // still ring the engine while the window does not program the chip.
        flashed->set_register_stores([](uint64_t offset) { return FortygigProtocolEngine::is_doorbell(offset); });
        flashed->set_fla_fixed_bits(config.blank_nvm ? 0u : FortygigBoard::kNvmFlaValid);
        board->attach_flash(placement.flash, flashed);
        registers = flashed;
        bar0 = kFortygigFlashBar;
    }
    std::shared_ptr<MmioDevice> window;
    if (placement.registers != 0)
        window = registers;
    function.memory_bar64(0, placement.registers, bar0, window);
    if (placement.msi)
        function.add_msi();
    // The MSI-X table and its pending bits at the start of BAR3, the
    // interrupt block's.
    std::shared_ptr<MsixTable> table = board->interrupts().attach(
        function, bus, placement.msix != 0 ? kFortygigMsixVectors : 0, static_cast<uint32_t>(kFortygigMsixBar));
    if (placement.msix != 0) {
        function.memory_bar64(3, placement.msix, kFortygigMsixBar, table);
        function.add_msix(kFortygigMsixVectors, 3, 0);
    }
    // Eight lanes at 8 GT/s.
    function.add_pcie_capability(PcieOptions{0, 0, 2, 3, 8});
    AttachCsrWindow(function, registers);
    // Memory space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0006));
    board->attach_dma(DmaPort(bus.host().physical(), function));
    SimHost& host = bus.host();
    board->attach_clock([&host] { return host.now_ns(); });
    return function;
}

} // namespace sim
