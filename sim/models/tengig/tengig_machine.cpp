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
    // A physical function of the second generation on offers its virtual
    // functions: SR-IOV at 0x160 with 64 VFs, the first at routing offset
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
        options.leading_capabilities = false;
        // The library names VF i by the PF's bus and, in place of device and
        // function, ((i x stride + (offset >> 3)) & 0x7F) | (PF function & 1)
        // << 7: the VF answers its configuration reads there.
        const PciAddress pf = placement.address;
        options.address_of = [pf](unsigned vf) {
            const uint32_t byte1 = ((vf * 2u + (0x180u >> 3)) & 0x7Fu) | (pf.function & 1u) << 7;
            return PciAddress::from_slot_word(static_cast<uint32_t>(pf.bus) | byte1 << 8 |
                                              static_cast<uint32_t>(pf.segment) << 24);
        };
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
