#include "tengig_board.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kAddressValid = 0x80000000; // RAH

// PCI configuration layout: MSI capability at 0x50 (a physical function's
// only), MSI-X capability at 0x70, PCI Express capability at 0xA0.
constexpr uint32_t kCfgMsi = 0x50;
constexpr uint32_t kCfgMsix = 0x70;
constexpr uint32_t kCfgPcie = 0xA0;

} // namespace

TengigBoard::TengigBoard(const TengigBoardConfig& config)
    : TengigBoard(config, std::make_shared<SpiEeprom>(config.eeprom_words, config.eeprom_address_bits)) {}

TengigBoard::TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom)
    : config_(config), eeprom_(std::move(eeprom)), pci_config_(4096, 0) {
    eeprom_->set_page_size(config.eeprom_page_bytes);
    mount_blocks();

    set_config_word(0x00, config.vendor_id);
    set_config_word(0x02, config.device_id);
    set_config_word(0x04, 0x0006);
    set_config_word(0x06, 0x0010);
    pci_config_[0x08] = config.revision_id;
    set_config_word(0x0A, 0x0200); // Ethernet controller
    set_config_word(0x2C, config.subsystem_vendor_id);
    set_config_word(0x2E, config.subsystem_id);
    // The MSI capability: one message, 64-bit address capable. A virtual
    // function offers MSI-X alone.
    if (generation_ != TengigGeneration::VirtualFunction) {
        pci_config_[0x34] = kCfgMsi;
        pci_config_[kCfgMsi] = 0x05;
        pci_config_[kCfgMsi + 1] = kCfgMsix;
        set_config_word(kCfgMsi + 2, 0x0080);
    } else {
        pci_config_[0x34] = kCfgMsix;
    }
    pci_config_[kCfgMsix] = 0x11;
    pci_config_[kCfgMsix + 1] = kCfgPcie;
    set_config_word(kCfgMsix + 2, config.msix_control);
    pci_config_[kCfgPcie] = 0x10;
    set_config_word(kCfgPcie + 0x02, 0x0002);
    set_config_word(kCfgPcie + 0x12, config.link_status); // 0xB2
    set_config_word(kCfgPcie + 0x28, 0x0000);             // 0xC8 device control 2

    reset();
    install_generation_parts();
    build_data_path();
}

// The generation's mount table puts each block at its base.
void TengigBoard::mount_blocks() {
    for (const TengigMount& mount : TengigMountTable(generation_)) {
        switch (mount.block) {
        case TengigBlock::MdioCommand:
            regs_.mount(mdio_block_, mount.base);
            break;
        case TengigBlock::NvmControl:
            regs_.mount(nvm_control_, mount.base);
            break;
        case TengigBlock::Semaphores:
            regs_.mount(semaphores_, mount.base);
            break;
        case TengigBlock::HostInterface:
            host_interface_.mount_in(regs_, mount.base);
            break;
        case TengigBlock::SystemTime:
            regs_.mount(time_, mount.base);
            break;
        case TengigBlock::I2cLines:
            regs_.mount(i2c_lines_, mount.base);
            break;
        case TengigBlock::FourthI2cLines:
            fourth_i2c_lines_ = TengigFourthI2cLines(i2c_);
            regs_.mount(*fourth_i2c_lines_, mount.base);
            break;
        case TengigBlock::AnalogCore:
            regs_.mount(analog_, mount.base);
            break;
        case TengigBlock::Pins:
            regs_.mount(pins_, mount.base);
            break;
        case TengigBlock::Sideband:
            regs_.mount(sideband_, mount.base);
            break;
        case TengigBlock::FirmwareRestarts:
            firmware_restarts_ = std::make_unique<TengigFirmwareRestarts>(gen_.firmware, faults_.generations.firmware,
                                                                          mount.parameters[0]);
            regs_.mount(*firmware_restarts_, mount.base);
            break;
        case TengigBlock::FlowDirector:
            regs_.mount(flow_director_, mount.base);
            break;
        case TengigBlock::VfMailbox:
            regs_.mount(vf_mailbox_block_, mount.base);
            break;
        case TengigBlock::DebugProbe:
            regs_.mount(debug_probe_, mount.base);
            break;
        case TengigBlock::Memories:
            regs_.mount(memories_, mount.base);
            break;
        case TengigBlock::Ipsec:
            regs_.mount(ipsec_, mount.base);
            break;
        case TengigBlock::Control:
            regs_.mount(control_, mount.base);
            break;
        case TengigBlock::Link:
            regs_.mount(link_, mount.base);
            break;
        case TengigBlock::VfResetEvents:
            regs_.mount(vf_reset_events_, mount.base);
            break;
        case TengigBlock::FirmwareStatus: // a row of the board's own table
        case TengigBlock::FlashAccess:    // the flash window's (placed by the machine)
            break;
        }
    }
    mdio_block_.guard_with(sw_fw_sync_, 0x6);
    // Device 7's PHY state follows the loopback plug.
    mdio_block_.before_mmd_read([this](uint32_t phy, uint32_t device) {
        if (device == 7)
            (void)read_phy_state(phy);
    });
    nvm_control_.attach(eeprom_.get());
    nvm_control_.withhold_grant_when(&faults_.grant_never);
    // The shadow-RAM generations' flash commit and bank bits.
    nvm_control_.on_lines_written([this](uint32_t, uint32_t value) { write_eec_generation(value); });
    nvm_control_.lines_view([this](uint32_t value) { return read_eec_generation(value); });
    semaphores_.block_swesmbi_when(&faults_.swesmbi_never);
    // The shadow-RAM generations' register semaphore.
    semaphores_.sync_view([this](uint32_t value) { return read_sync_generation(value); });
    host_interface_.silence_when(&faults_.hi_never_done);
    host_interface_.count_commands_in(&counters_.host_commands);
    // The firmware stand-in: a test's handler, the fourth generation's
    // firmware, or an echo of the command with status 1 in byte 2.
    host_interface_.set_firmware([this](std::vector<uint32_t>& ram) {
        if (host_handler_) {
            host_handler_(ram);
            return true;
        }
        if (TengigFourthGeneration(generation_))
            return firmware_command(ram);
        ram[0] = (ram[0] & 0xFF00FFFFu) | 0x00010000u;
        return true;
    });
}

void TengigBoard::reset() {
    regs_.set_reset_value(kStatus, static_cast<uint32_t>(config_.function & 0x3) << 2);
    uint32_t eec = kEecCs; // deselected
    if (config_.eeprom_present)
        eec |= kEecPresent;
    if (config_.eeprom_address_bits == 16)
        eec |= kEecAddrSize;
    eec |= (config_.eeprom_size_field & 0xF) << 11;
    regs_.set_reset_value(eec_, eec);
    regs_.set_reset_value(kFlashRegister, config_.flash_register);
    // The receive-address registers hold the station address the boot
    // firmware loaded.
    const auto& m = config_.mac;
    regs_.set_reset_value(kRal0,
                          static_cast<uint32_t>(m[0]) | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24);
    regs_.set_reset_value(kRah0, kAddressValid | m[4] | m[5] << 8);
    regs_.set_reset_value(kAutoc, config_.autoc);
    regs_.set_reset_value(kLinks, config_.links);
    regs_.set_reset_value(kHicr, config_.host_interface_enabled ? kHicrEnable : 0);
    reset_generation();
    regs_.reset();
    if (rings_)
        rings_->reset();
}

std::vector<uint32_t> TengigBoard::writes_to(uint32_t offset) const {
    std::vector<uint32_t> values;
    for (const RegisterWrite& w : write_log_)
        if (w.offset == offset)
            values.push_back(w.value);
    return values;
}

// ---- link ------------------------------------------------------------------------------

void TengigBoard::set_link_partner(bool present, uint32_t speed_code) { link_.set_partner(present, speed_code); }

// PHY state in device 7 register 0xC810 bits 9-13: 4 (external loopback
// established) while device 1 register 0xE400 bit 15 is set and a plug is
// fitted, else 2 (auto-negotiation).
uint32_t TengigBoard::read_phy_state(uint32_t phy_address) {
    MdioPhy* phy = mdio_.phy(phy_address);
    if (phy == nullptr)
        return 0;
    const bool external = (phy->get_mmd(1, 0xE400) & 0x8000) != 0 && loopback_plug_;
    const uint16_t state = static_cast<uint16_t>((phy->get_mmd(7, 0xC810) & ~0x3E00u) | (external ? 4u : 2u) << 9);
    phy->set_mmd(7, 0xC810, state);
    return state;
}

uint16_t TengigBoard::config_word(uint32_t byte_offset) const {
    if (byte_offset + 1 >= pci_config_.size())
        return 0xFFFF;
    return static_cast<uint16_t>(pci_config_[byte_offset] | pci_config_[byte_offset + 1] << 8);
}

void TengigBoard::set_config_word(uint32_t byte_offset, uint16_t value) {
    if (byte_offset + 1 >= pci_config_.size())
        return;
    pci_config_[byte_offset] = static_cast<uint8_t>(value);
    pci_config_[byte_offset + 1] = static_cast<uint8_t>(value >> 8);
}

void TengigBoard::add_phy(unsigned address, std::map<uint32_t, uint16_t> registers) {
    mdio_.attach(address, MdioPhy::clause45(std::move(registers)));
}

uint16_t TengigBoard::phy_register(unsigned address, uint32_t device, uint32_t reg) const {
    const MdioPhy* phy = mdio_.phy(address);
    return phy == nullptr ? 0xFFFF : phy->get_mmd(device, reg);
}

void TengigBoard::set_phy_register(unsigned address, uint32_t device, uint32_t reg, uint16_t value) {
    if (mdio_.phy(address) == nullptr)
        add_phy(address);
    mdio_.phy(address)->set_mmd(device, reg, value);
}

uint64_t TengigBoard::read(uint64_t offset, unsigned width) {
    if (width != 4)
        return regs_.read_plain(offset, width);
    // A stuck bit shows whatever the register holds.
    return read32(static_cast<uint32_t>(offset)) | TengigStuckBits(faults_.diag, static_cast<uint32_t>(offset));
}

void TengigBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width != 4) {
        regs_.write_plain(offset, width, value);
        return;
    }
    write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
}

// ---- accesses ----------------------------------------------------------------------------

uint32_t TengigBoard::read32(uint32_t offset) {
    // Link changes through the wire are latched before the cause register is read.
    if (offset == kEicr)
        (void)read32(kLinks);
    uint32_t value = 0;
    // Interrupt causes, masks and the pending vectors.
    if (interrupts_read(offset, value))
        return value;
    // The mount table: the generic rules, then the claiming block's hook;
    // the data path's registers after it.
    bool mounted = false;
    value = regs_.read(offset, &mounted);
    if (!mounted)
        (void)data_path_read(offset, value);
    return value;
}

void TengigBoard::write32(uint32_t offset, uint32_t value) {
    // Interrupt causes and masks.
    if (interrupts_write(offset, value))
        return;
    bool mounted = false;
    (void)regs_.write(offset, value, &mounted);
    // Unimplemented bits of the registers the register tests walk read 0.
    if (const uint32_t kept = TengigImplementedBits(generation_, offset); kept != 0xFFFFFFFFu)
        regs_.set(offset, regs_.get(offset) & kept);
    // The log leaves out the host-interface RAM.
    if (logging_writes_ && offset - kFlexMng >= 4 * kHostRamDwords)
        write_log_.push_back({offset, value});
    if (!mounted)
        (void)data_path_write(offset, value);
}

} // namespace sim
