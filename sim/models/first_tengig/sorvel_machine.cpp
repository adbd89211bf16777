/*
 * Adds one function to a PCI bus for a board, gives it the board's identity, and maps its BARs
 * onto the board's register, flash and I/O windows. The function and the board end up tied both
 * ways: accesses reach the board through the BARs, and the board reaches memory through a DMA
 * port.
 */
#include "sorvel_machine.h"

namespace sim {

PciFunction& AddSorvelFunction(PciBus& bus, const SorvelPlacement& placement, std::shared_ptr<SorvelBoard> board) {
    const SorvelBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line);
    function.memory_bar32(0, static_cast<uint32_t>(placement.registers), SorvelBoard::kWindowBytes, board);
    if (placement.flash != 0 && board->flash() != nullptr)
        function.memory_bar32(1, static_cast<uint32_t>(placement.flash), board->flash()->chip().size,
                              board->flash_window());
    if (placement.io_ports != 0)
        function.io_bar(2, placement.io_ports, SorvelBoard::kIoBar, board->io_ports(placement.io_ports));
    // Memory and I/O space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0007));
    // The port needs the finished function, so it comes last; until here the board holds a
    // default-constructed DmaPort.
    board->attach_dma(DmaPort(bus.host().physical(), function));
    return function;
}

} // namespace sim
