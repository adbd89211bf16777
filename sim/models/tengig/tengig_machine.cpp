#include "tengig_machine.h"

#include "pci/sriov.h"

namespace sim {

std::shared_ptr<MmioDevice> TengigRegisterWindow(const TengigPlacement& placement, std::shared_ptr<TengigBoard> board) {
    std::shared_ptr<MmioDevice> registers = placement.window;
    if (registers == nullptr)
        registers = board;
    if (placement.flash == nullptr)
        return registers;
    return std::make_shared<GigabitFlashWindow>(registers, placement.flash, TengigBoard::kFla);
}

bool TengigOffersVfs(const TengigBoard& board) {
    return board.generation() == TengigGeneration::Second || board.generation() == TengigGeneration::Third;
}

PciFunction& AddTengigFunction(PciBus& bus, const TengigPlacement& placement, std::shared_ptr<TengigBoard> board) {
    const TengigBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line)
        .multifunction(placement.multifunction);
    function.memory_bar64(0, placement.registers, placement.register_bar, TengigRegisterWindow(placement, board));
    if (placement.io_ports != 0)
        function.io_bar(2, placement.io_ports, kTengigIoBar);
    // The MSI-X table behind BAR 4, its messages sent by the board.
    const unsigned vectors = (config.msix_control & 0x7FFu) + 1;
    std::shared_ptr<MsixTable> table =
        board->interrupts().attach_interrupts(function, bus, placement.msix != 0 ? vectors : 0);
    if (placement.msix != 0)
        function.memory_bar64(4, placement.msix, kTengigMsixBar, table);
    // The board's own capability list (the chip layer reads its MSI-X and
    // PCI Express words at fixed offsets).
    function.poke8(0x34, static_cast<uint8_t>(board->config_space().word(0x34)));
    for (uint32_t offset = 0x40; offset < 0x100; offset += 2)
        function.poke16(offset, board->config_space().word(offset));
    function.poke16(0x06, static_cast<uint16_t>(function.peek16(0x06) | 0x10));
    // The MSI-X table at the start of BAR 4 with its pending bits behind it,
    // where the board's table window keeps them.
    if (const uint8_t msix = function.capability_offset(0x11); msix != 0) {
        constexpr uint32_t kMsixBir = 4;
        function.poke32(msix + 4u, kMsixBir);
        function.poke32(msix + 8u, ((vectors * 16u + 7u) & ~7u) | kMsixBir);
    }
    // A physical function of the second generation on offers its virtual
    // functions: advanced error reporting at 0x100, its serial number at
    // 0x140 and SR-IOV at 0x160 with 64 VFs, the first at routing offset
    // 0x180, every second function, device id by generation.
    const uint16_t vf_device = board->generation() == TengigGeneration::Second  ? 0x10ED
                               : board->generation() == TengigGeneration::Third ? 0x1515
                                                                                : 0;
    if (vf_device != 0) {
        SriovCapability::Options options;
        options.total_vfs = TengigBoard::kVfs;
        options.vf_device_id = vf_device;
        options.first_offset = 0x180;
        options.stride = 2;
        options.number_mask = 0xFFFF;
        // 64-bit VF BARs like the PF's: VF BAR 0 (the registers) and VF BAR
        // 3 (the MSI-X table), 16 KiB each per VF.
        options.bars[0] = {PciFunction::BarKind::Memory64, kTengigVfBarBytes, placement.vf_bars};
        options.bars[3] = {PciFunction::BarKind::Memory64, kTengigVfBarBytes,
                           placement.vf_bars != 0 ? placement.vf_bars + kTengigVfBarsBytes / 2 : 0};
        // The VFs sit where the routing rule puts them: offset 0x180 and
        // stride 2 take VF i to the bus after the PF's, device 16 + i / 4,
        // function 2 x (i % 4) (+ 1 for PF function 1). The library's VF
        // scan names VF i by the PF's own bus and a device field of
        // ((i x stride + (offset >> 3)) & 0x7F) | (PF function & 1) << 7,
        // which is no place on the bus: it carries the VF number for the
        // VF's open (((field >> 1) & 0x3F) - 8 = 16 + i), and the VF is
        // reached through this function's registers, never at that
        // location.
        // The VFs are reached through this function's registers: no windows.
        board->vfs().attach_sriov(std::make_shared<SriovCapability>(bus, function, options, nullptr));
    }
    // Memory space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0006));
    board->attach_dma(DmaPort(bus.host().physical(), function));
    // The system time runs on the host's virtual clock.
    SimHost& host = bus.host();
    board->attach_clock([&host] { return host.now_ns(); });
    board->data_path().attach_scheduler(
        [&host](uint64_t due_ns, std::function<void()> event) { host.schedule_at(due_ns, std::move(event)); });
    return function;
}

} // namespace sim
