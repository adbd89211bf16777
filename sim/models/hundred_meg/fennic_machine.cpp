#include "fennic_machine.h"

namespace sim {

PciFunction& AddFennicFunction(PciBus& bus, const FennicPlacement& placement, std::shared_ptr<FennicBoard> board) {
    const FennicBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line);
    function.memory_bar32(0, static_cast<uint32_t>(placement.registers), FennicBoard::kMemoryBar, board);
    if (placement.io_ports != 0)
        function.io_bar(1, placement.io_ports, FennicBoard::kIoBar, board->io_ports(placement.io_ports));
    if (placement.flash != 0 && board->flash() != nullptr) {
        function.memory_bar32(2, static_cast<uint32_t>(placement.flash), board->flash()->chip().size,
                              board->flash_window());
        // The flash also answers as the expansion ROM, which the library
        // points at it while it reads the flash.
        function.expansion_rom(board->flash()->chip().size);
    }
    // Memory and I/O space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0007));
    board->attach_dma(DmaPort(bus.host().physical(), function));
    SimHost& host = bus.host();
    board->attach_clock(
        [&host] { return host.now_ns(); },
        [&host](uint64_t due_ns, std::function<void()> event) { host.schedule_at(due_ns, std::move(event)); });
    return function;
}

} // namespace sim
