/*
 * Hooks a finished board into the simulated machine: its config fills the function's identity,
 * BAR0 and the flash window route accesses to it, and the DMA port and host clock go in last. The
 * bus owns the returned function, and the windows keep shared pointers to the board.
 */
#include "newest_machine.h"

namespace sim {

PciFunction& AddNewestFunction(PciBus& bus, const NewestPlacement& placement, std::shared_ptr<NewestBoard> board) {
    const NewestBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line);
    function.memory_bar64(0, placement.registers, NewestBoard::kRegisterBytes, board);
    // Sixteen lanes at 16 GT/s.
    function.add_pcie_capability(PcieOptions{0, 0, 2, 4, 16});
    // A placement at address 0 gets no flash window; otherwise the window runs to the end of the
    // placement's span.
    if (placement.registers != 0)
        bus.host().physical().add_device(placement.registers + NewestBoard::kFlashWindowOffset,
                                         kNewestAddressSpan - NewestBoard::kFlashWindowOffset, board->flash_window());
    // Memory space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0006));
    board->attach_dma(DmaPort(bus.host().physical(), function));
    SimHost& host = bus.host();
    // The clock holds the host by reference, so the host must outlive the board's use of it.
    board->attach_clock([&host] { return host.now_ns(); });
    return function;
}

} // namespace sim
