#include "queue_pair_machine.h"

namespace sim {

PciFunction& AddQueuePairFunction(PciBus& bus, const QueuePairPlacement& placement,
                                  std::shared_ptr<QueuePairBoard> board) {
    const QueuePairBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line)
        .multifunction(placement.multifunction);
    function.memory_bar64(0, placement.registers, kQueuePairRegisterBar, board->window(placement.port));
    // A PCI Express endpoint of eight lanes at 2.5 GT/s.
    function.add_pcie_capability(PcieOptions{0, 0, 2, 1, 8});
    // Memory space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0006));
    board->attach_dma(placement.port, DmaPort(bus.host().physical(), function));
    return function;
}

} // namespace sim
