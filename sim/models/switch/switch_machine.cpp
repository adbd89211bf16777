#include "switch_machine.h"

namespace sim {

namespace {

void Put16(std::vector<uint8_t>& body, size_t at, uint16_t value) {
    body[at] = static_cast<uint8_t>(value);
    body[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& body, size_t at, uint32_t value) {
    Put16(body, at, static_cast<uint16_t>(value));
    Put16(body, at + 2, static_cast<uint16_t>(value >> 16));
}

constexpr uint32_t kVpdFlag = 0x80000000u;

} // namespace

PciFunction& AddSwitchFunction(PciBus& bus, const SwitchPlacement& placement, std::shared_ptr<SwitchBoard> board) {
    const SwitchBoardConfig& config = board->config();
    PciFunction& function = bus.add_function(placement.address);
    function
        .identity(config.vendor_id, config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                  config.revision_id)
        .class_code(0x02, 0x00)
        .interrupt(placement.interrupt_line)
        .multifunction(placement.multifunction);
    function.memory_bar64(0, placement.registers, SwitchBoard::kRegisterBytes,
                          placement.registers != 0 ? board : nullptr);
    if (placement.msix != 0)
        function.memory_bar64(2, placement.msix, SwitchBoard::kMsixBytes, board->msix_table());
    if (placement.global != 0)
        function.memory_bar64(4, placement.global, SwitchBoard::kGlobalBytes, placement.global_space);

    // PCI Express at 0x70: the body starts at 0x72 (capabilities register).
    std::vector<uint8_t> pcie(0x3C - 2, 0);
    pcie[0] = 0x02; // version 2, endpoint
    Put32(pcie, 0x74 - 0x72, config.device_capabilities);
    Put16(pcie, 0x78 - 0x72, config.device_control);
    Put32(pcie, 0x7C - 0x72, config.link_capabilities);
    Put16(pcie, 0x82 - 0x72, config.link_status);
    function.add_capability_at(kSwitchPcieCapability, 0x10, pcie);
    // MSI-X at 0xB0: control, table and pending bits in BAR2.
    std::vector<uint8_t> msix(10, 0);
    Put16(msix, 0, config.msix_control);
    Put32(msix, 2, 0x2u);
    Put32(msix, 6, 0x1000u | 0x2u);
    // The identifier, next pointer and table size are read-only: a write
    // reaches only the enable and function-mask bits.
    const uint8_t msix_at = function.add_capability_at(kSwitchMsixCapability, 0x11, msix);
    function.on_write(msix_at, [](uint32_t, uint32_t value, uint32_t& stored) {
        stored = (stored & 0x3FFFFFFFu) | (value & 0xC0000000u);
    });
    // The VPD capability: an address written with the flag clear loads the
    // data dword and raises the flag.
    if (!board->vpd().empty()) {
        const uint8_t vpd = function.add_capability_at(kSwitchVpdCapability, 0x03, std::vector<uint8_t>(6, 0));
        PciFunction* self = &function;
        std::weak_ptr<SwitchBoard> weak = board;
        function.on_write(vpd, [self, weak, vpd](uint32_t, uint32_t value, uint32_t& stored) {
            stored = (stored & 0xFFFFu) | (value & 0xFFFF0000u);
            std::shared_ptr<SwitchBoard> model = weak.lock();
            if (model == nullptr || (value & kVpdFlag) != 0)
                return; // the VPD is read-only: a write request is ignored
            uint32_t data = 0;
            if (!model->vpd_dword((value >> 16) & 0x7FFFu, data))
                return;
            self->poke32(vpd + 4u, data);
            stored |= kVpdFlag;
        });
    }
    if (config.ari)
        function.poke16(0x190, 0x0010);

    board->attach_dma(DmaPort(bus.host().physical(), function));
    // Memory space and bus mastering on, as the machine's firmware leaves them.
    function.poke16(0x04, static_cast<uint16_t>(function.peek16(0x04) | 0x0006));
    return function;
}

} // namespace sim
