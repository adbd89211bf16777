#include "fortygig_machine.h"

namespace sim {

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
    std::shared_ptr<MmioDevice> window;
    if (placement.registers != 0)
        window = board;
    function.memory_bar64(0, placement.registers, kFortygigRegisterBar, window);
    // Memory space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0006));
    board->attach_dma(DmaPort(bus.host().physical(), function));
    SimHost& host = bus.host();
    board->attach_clock([&host] { return host.now_ns(); });
    return function;
}

} // namespace sim
