#include "tengig_machine.h"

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
    if (placement.msix != 0)
        function.memory_bar64(4, placement.msix, kTengigMsixBar);
    // The board's own capability list (the chip layer reads its MSI-X and
    // PCI Express words at fixed offsets).
    function.poke8(0x34, static_cast<uint8_t>(board->config_word(0x34)));
    for (uint32_t offset = 0x40; offset < 0x100; offset += 2)
        function.poke16(offset, board->config_word(offset));
    function.poke16(0x06, static_cast<uint16_t>(function.peek16(0x06) | 0x10));
    board->attach_dma(DmaPort(bus.host().physical(), function));
    // The system time runs on the host's virtual clock.
    SimHost& host = bus.host();
    board->attach_clock([&host] { return host.now_ns(); });
    return function;
}

} // namespace sim
