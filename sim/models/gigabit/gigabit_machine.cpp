#include "gigabit_machine.h"

#include "gigabit_ondie.h"
#include "gigabit_sriov.h"

namespace sim {

namespace {

// Memory space and bus mastering on, as the machine's firmware leaves a
// function that masters the bus.
constexpr uint16_t kCommandAtStart = 0x0006;

PciFunction& add_identified(PciBus& bus, const GigabitPlacement& placement, uint16_t vendor_id, uint16_t device_id,
                            uint16_t subsystem_vendor_id, uint16_t subsystem_id, uint8_t revision_id) {
    PciFunction& function = bus.add_function(placement.address);
    function.identity(vendor_id, device_id, subsystem_vendor_id, subsystem_id, revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line);
    if (placement.multifunction)
        function.multifunction();
    return function;
}

// A revision the configuration holds, or that the board filled in.
uint8_t revision_of(uint8_t revision) { return revision; }
uint8_t revision_of(const std::optional<uint8_t>& revision) { return revision.value_or(0); }

// A function with the identity of its board's configuration.
template <typename Config>
PciFunction& add_identified(PciBus& bus, const GigabitPlacement& placement, const Config& config) {
    return add_identified(bus, placement, config.vendor_id, config.device_id, config.subsystem_vendor_id,
                          config.subsystem_id, revision_of(config.revision_id));
}

// The model masters the bus through this function and keeps its time on
// the host's virtual clock.
void attach_host(PciBus& bus, PciFunction& function, GigabitBoard& board) {
    board.attach_dma(DmaPort(bus.host().physical(), function));
    SimHost& host = bus.host();
    board.attach_clock([&host] { return host.now_ns(); });
}

std::shared_ptr<MmioDevice> window_of(const GigabitPlacement& placement, std::shared_ptr<MmioDevice> model) {
    return placement.window != nullptr ? placement.window : std::move(model);
}

PciFunction& add_ondie_function(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<GigabitBoard>& board) {
    PciFunction& function = add_identified(bus, placement, board->config());
    function.memory_bar32(0, static_cast<uint32_t>(placement.registers), static_cast<uint32_t>(placement.register_bar),
                          window_of(placement, board));
    if (placement.io_ports != 0)
        function.io_bar(2, placement.io_ports, kGigabitIoBar);
    if (placement.msix != 0)
        function.memory_bar32(3, static_cast<uint32_t>(placement.msix), kGigabitMsixBar,
                              std::make_shared<RegisterFile>());
    // Power management first, so that its control word is at 0x44.
    function.add_capability(0x01, {0x03, 0x00, 0x00, 0x00, 0x00, 0x00});
    // A one-lane part at 2.5 GT/s.
    function.add_pcie_capability(PcieOptions{0, 1, 2, 1, 1});
    function.add_msi();
    function.add_msix(kGigabitMsixVectors, 3, 0);
    function.poke16(4, kCommandAtStart);
    OnDieNvm* nvm = board->ondie().nvm();
    function.on_write(0x44, [nvm](uint32_t, uint32_t value, uint32_t& stored) {
        stored = value;
        nvm->power_state_written(static_cast<uint16_t>(value));
    });
    attach_host(bus, function, *board);
    return function;
}

} // namespace

PciFunction& AddGigabitFunction(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<GigabitBoard>& board, std::shared_ptr<GigabitSriov>* sriov) {
    if (board->ondie().nvm() != nullptr)
        return add_ondie_function(bus, placement, board);
    PciFunction& function = add_identified(bus, placement, board->config());
    const std::shared_ptr<MmioDevice> window = window_of(placement, board);
    if (placement.total_vfs != 0) {
        // BAR 0 and the VF aperture in BAR 1 are 32-bit; the VF windows
        // appear inside the aperture once enabled.
        function.memory_bar32(0, static_cast<uint32_t>(placement.registers),
                              static_cast<uint32_t>(placement.register_bar), window);
        function.memory_bar32(1, static_cast<uint32_t>(placement.vf_aperture),
                              static_cast<uint32_t>(GigabitVfApertureBytes(placement.total_vfs)));
    } else {
        function.memory_bar64(0, placement.registers, placement.register_bar, window);
    }
    if (placement.io_ports != 0)
        function.io_bar(2, placement.io_ports, kGigabitIoBar);
    // The MSI-X table behind BAR 3, its messages sent by the board.
    const std::shared_ptr<MsixTable> table =
        board->interrupts().attach(function, bus, placement.msix != 0 ? kGigabitMsixVectors : 0);
    if (placement.msix != 0)
        function.memory_bar32(3, static_cast<uint32_t>(placement.msix), kGigabitMsixBar, table);
    // Four lanes at 2.5 GT/s, trained at full width.
    function.add_pcie_capability(PcieOptions{0, 1, 2, 1, 4});
    function.add_msi();
    // The table at the start of BAR 3, its pending bits behind it, as the
    // board's table keeps them.
    function.add_msix(kGigabitMsixVectors, 3, 0);
    function.add_vpd();
    function.poke16(4, kCommandAtStart);
    attach_host(bus, function, *board);
    if (placement.total_vfs != 0) {
        auto functions = std::make_shared<GigabitSriov>(*board, bus, function, placement.total_vfs, placement.vf_bars);
        board->sriov().attach(functions);
        if (sriov != nullptr)
            *sriov = std::move(functions);
    }
    return function;
}

PciFunction& AddGigabitFunction(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<LegacyGigabitBoard>& board, const LegacyDeviceRow& row) {
    PciFunction& function = add_identified(bus, placement, board->config());
    function.memory_bar32(0, static_cast<uint32_t>(placement.registers), static_cast<uint32_t>(placement.register_bar),
                          window_of(placement, board));
    if (placement.flash != 0)
        function.memory_bar32(1, static_cast<uint32_t>(placement.flash), placement.flash_bar, board->flash_window());
    if (placement.io_ports != 0)
        function.io_bar(2, placement.io_ports, kGigabitIoBar, board->io_ports(placement.io_ports));
    // Memory decoding and bus mastering on, as firmware leaves a function
    // with a frame path; the frame path masters the bus through the port.
    function.poke16(4, kCommandAtStart);
    board->data_path().attach_dma(DmaPort(bus.host().physical(), function));
    switch (row.shape) {
    case LegacyPciShape::Pci:
        break;
    case LegacyPciShape::PciX:
        function.add_pcix();
        break;
    case LegacyPciShape::Pcie:
        // One lane at 2.5 GT/s.
        function.add_pcie_capability(PcieOptions{0, 0, 1, 1, 1});
        function.add_msi();
        if (row.family == LegacyFamily::Wolsenn && placement.msix != 0) {
            // The MSI-X table of five vectors, the third memory resource,
            // its messages sent by the board.
            constexpr unsigned kVectors = 5;
            function.memory_bar32(3, static_cast<uint32_t>(placement.msix), kGigabitMsixBar,
                                  board->attach_interrupts(function, bus, bus.host().physical(), kVectors));
            function.add_msix(kVectors, 3, 0);
        } else {
            (void)board->attach_interrupts(function, bus, bus.host().physical(), 0);
        }
        break;
    }
    return function;
}

PciFunction& AddGigabitFunction(PciBus& bus, const GigabitPlacement& placement,
                                const std::shared_ptr<ChipsetLanBoard>& board,
                                const std::shared_ptr<ChipsetFlashController>& controller,
                                const std::shared_ptr<GigabitBoard>& frames) {
    PciFunction& function = add_identified(bus, placement, board->config());
    function.memory_bar32(0, static_cast<uint32_t>(placement.registers), static_cast<uint32_t>(placement.register_bar),
                          window_of(placement, board));
    if (placement.flash != 0)
        function.memory_bar32(1, static_cast<uint32_t>(placement.flash), placement.flash_bar, controller);
    if (placement.io_ports != 0)
        function.io_bar(2, placement.io_ports, kGigabitIoBar);
    // The chipset's one lane at 2.5 GT/s.
    function.add_pcie_capability(PcieOptions{0, 1, 2, 1, 1});
    function.add_msi();
    // The platform's latency limits (LTR maximum snoop and no-snoop).
    function.poke16(0xA8, 0x1003);
    function.poke16(0xAA, 0x1003);
    if (frames != nullptr) {
        // Memory decoding and bus mastering on, as firmware leaves a
        // function with a frame path.
        function.poke16(4, kCommandAtStart);
        attach_host(bus, function, *frames);
    }
    return function;
}

} // namespace sim
