/*
 * Builds a simulated 10-gigabit controller and routes the host's register accesses to it. The
 * constructor turns the generation's mount table into a list of blocks, mounts them on the
 * register file, ties them together with callbacks and fault flags, and fills the PCI
 * configuration image before the first reset. A 4-byte access then goes through the register file
 * to the mounted blocks, while other widths take its plain path. A reset derives the reset values
 * from the configuration again and has the register file apply them. The callbacks capture the
 * board and the blocks refer to its members, so a board must stay at the address where it was
 * built.
 */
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

// PHY state in device 7 register 0xC810 bits 9-13: 4 (external loopback
// established) while device 1 register 0xE400 bit 15 is set and a plug is
// fitted, else 2 (auto-negotiation).
void UpdatePhyState(MdioBus& mdio, uint32_t phy_address, bool plug) {
    MdioPhy* phy = mdio.phy(phy_address);
    if (phy == nullptr)
        return;
    const bool external = (phy->get_mmd(1, 0xE400) & 0x8000) != 0 && plug;
    // Only bits 9-13 change (mask 0x3E00): the field becomes 0x0800 for state 4 or 0x0400 for
    // state 2, and the register's other bits are kept.
    phy->set_mmd(7, 0xC810, static_cast<uint16_t>((phy->get_mmd(7, 0xC810) & ~0x3E00u) | (external ? 4u : 2u) << 9));
}

} // namespace

TengigBoard::TengigBoard(const TengigBoardConfig& config)
    : TengigBoard(config, std::make_shared<SpiEeprom>(config.eeprom_words, config.eeprom_address_bits)) {}

TengigBoard::TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom)
    : config_(config), eeprom_(std::move(eeprom)) {
    // The pointer must not be null. With a shared EEPROM, the page size of the function built last
    // is the one that holds.
    eeprom_->set_page_size(config.eeprom_page_bytes);
    // The generation's mount table puts each block at its base; the rows
    // are joined once.
    std::vector<BlockMount> mounts;
    const auto add = [&mounts](RegisterBlock& block, uint32_t base) {
        mounts.push_back({.block = &block, .base = base});
    };
    for (const TengigMount& mount : TengigMountTable(generation_)) {
        switch (mount.block) {
        case TengigBlock::MdioCommand:
            add(mdio_block_, mount.base);
            break;
        case TengigBlock::NvmControl:
            add(nvm_control_, mount.base);
            break;
        case TengigBlock::Semaphores:
            add(semaphores_, mount.base);
            break;
        case TengigBlock::HostInterface:
            // Besides its rows, this block claims an address window for its RAM, four bytes for
            // each dword from the same base.
            mounts.push_back({.block = &host_interface_,
                              .base = mount.base,
                              .window_base = mount.base,
                              .window_bytes = 4 * HostInterfaceBlock::kRamDwords});
            break;
        case TengigBlock::SystemTime:
            add(time_, mount.base);
            break;
        case TengigBlock::I2cLines:
            add(i2c_lines_, mount.base);
            break;
        case TengigBlock::FourthI2cLines:
            // Created only when the generation's table mounts it, and before its address goes into
            // the list; in other generations the pointer stays null.
            fourth_i2c_lines_ = TengigFourthI2cLines(i2c_);
            add(*fourth_i2c_lines_, mount.base);
            break;
        case TengigBlock::AnalogCore:
            add(analog_, mount.base);
            break;
        case TengigBlock::Pins:
            add(pins_, mount.base);
            break;
        case TengigBlock::Sideband:
            add(sideband_, mount.base);
            break;
        case TengigBlock::FirmwareRestarts:
            firmware_restarts_ = std::make_unique<TengigFirmwareRestarts>(gen_.firmware, faults_.generations.firmware,
                                                                          mount.parameters[0]);
            add(*firmware_restarts_, mount.base);
            break;
        case TengigBlock::FlowDirector:
            add(flow_director_, mount.base);
            break;
        case TengigBlock::VfMailbox:
            add(vf_mailbox_block_, mount.base);
            break;
        case TengigBlock::DebugProbe:
            add(debug_probe_, mount.base);
            break;
        case TengigBlock::Memories:
            add(memories_, mount.base);
            break;
        case TengigBlock::Ipsec:
            add(ipsec_, mount.base);
            break;
        case TengigBlock::Control:
            add(control_, mount.base);
            break;
        case TengigBlock::Link:
            add(link_, mount.base);
            break;
        case TengigBlock::VfResetEvents:
            add(vf_reset_events_, mount.base);
            break;
        // The data path's blocks are hooks over registers the table
        // describes or leaves plain.
        case TengigBlock::DataPath:
            mounts.push_back({.block = &data_path_, .base = mount.base, .listed = false});
            break;
        case TengigBlock::Statistics:
            mounts.push_back({.block = &statistics_, .base = mount.base, .listed = false});
            break;
        case TengigBlock::Interrupts:
            mounts.push_back({.block = &interrupts_, .base = mount.base, .listed = false});
            break;
        case TengigBlock::Vfs:
            // The window starts at the message area, not at the block's base, and covers only the
            // message bytes.
            mounts.push_back({.block = &vfs_,
                              .base = mount.base,
                              .window_base = mount.base + TengigVfBlock::kVfMessages,
                              .window_bytes = TengigVfBlock::kMessageBytes,
                              .listed = false});
            break;
        case TengigBlock::FirmwareStatus: // a row of the board's own table
        case TengigBlock::FlashAccess:    // the flash window's (placed by the machine)
            break;
        }
    }
    regs_.mount(mounts);
    // A register test's stuck bits.
    regs_.stick_bits(&faults_.diag.stuck_register, &faults_.diag.stuck_bits);
    // The mask joins the two PHY bits of SW_FW_SYNC, 0x2 and 0x4.
    mdio_block_.guard_with(sw_fw_sync_, 0x6);
    // Device 7's PHY state follows the loopback plug.
    mdio_block_.before_mmd_read([this](uint32_t phy, uint32_t device) {
        // The state is worked out when device 7 is read, so a plug fitted or a loopback bit
        // changed since the last read shows without either having to notify the PHY.
        if (device == 7)
            UpdatePhyState(mdio_, phy, link_.loopback_plug());
    });
    nvm_control_.attach(eeprom_.get());
    // The flag's address is handed over, not its value, since a test can change the fault through
    // faults() after construction.
    nvm_control_.withhold_grant_when(&faults_.grant_never);
    // The shadow-RAM generations' flash commit and bank bits, and their
    // register semaphore.
    nvm_control_.on_lines_written([this](uint32_t, uint32_t value) { shadow_ram_.lines_written(value); });
    nvm_control_.lines_view([this](uint32_t value) { return shadow_ram_.lines_view(value); });
    semaphores_.block_swesmbi_when(&faults_.swesmbi_never);
    semaphores_.sync_view([this](uint32_t value) { return shadow_ram_.sync_view(value); });
    host_interface_.silence_when(&faults_.hi_never_done);
    host_interface_.count_commands_in(&counters_.host_commands);
    // The firmware stand-in: a test's handler, the fourth generation's
    // firmware, or an echo of the command with status 1 in byte 2.
    host_interface_.set_firmware([this](std::vector<uint32_t>& ram) {
        // Looked up on each command, so a handler can be installed or removed between commands. It
        // comes first and so replaces the fourth generation's firmware as well as the echo.
        if (gen_.firmware.host_command_handler()) {
            gen_.firmware.host_command_handler()(ram);
            return true;
        }
        if (TengigFourthGeneration(generation_))
            return gen_.firmware.execute(*this, ram, faults_.generations.firmware);
        // Byte 2 is bits 16-23 of the first dword: 0x12345678 is answered as 0x12015678, and the
        // rest of the RAM is left as the host wrote it.
        ram[0] = (ram[0] & 0xFF00FFFFu) | 0x00010000u;
        return true;
    });

    TengigConfigSpace& cfg = config_space_;
    std::vector<uint8_t>& bytes = cfg.bytes();

    cfg.set_word(0x00, config.vendor_id);
    cfg.set_word(0x02, config.device_id);
    // Command register: memory space and bus mastering are already enabled.
    cfg.set_word(0x04, 0x0006);
    // Status bit 4 announces a capability list; without it, software would not follow the pointer
    // at 0x34.
    cfg.set_word(0x06, 0x0010);
    bytes[0x08] = config.revision_id;
    cfg.set_word(0x0A, 0x0200); // Ethernet controller
    cfg.set_word(0x2C, config.subsystem_vendor_id);
    cfg.set_word(0x2E, config.subsystem_id);
    // The MSI capability: one message, 64-bit address capable. A virtual
    // function offers MSI-X alone.
    if (generation_ != TengigGeneration::VirtualFunction) {
        // Each capability starts with its id byte, followed by the offset of the next one. The
        // chain runs 0x50, 0x70, 0xA0 and ends there because the next byte of the last stays 0; a
        // virtual function enters it at 0x70.
        bytes[0x34] = kCfgMsi;
        bytes[kCfgMsi] = 0x05;
        bytes[kCfgMsi + 1] = kCfgMsix;
        cfg.set_word(kCfgMsi + 2, 0x0080);
    } else {
        bytes[0x34] = kCfgMsix;
    }
    bytes[kCfgMsix] = 0x11;
    bytes[kCfgMsix + 1] = kCfgPcie;
    cfg.set_word(kCfgMsix + 2, config.msix_control);
    bytes[kCfgPcie] = 0x10;
    // Capability version 2, endpoint type; the version 2 layout is what includes device control 2
    // at 0x28.
    cfg.set_word(kCfgPcie + 0x02, 0x0002);
    // The 32-bit value is stored as two words, low half first: the default 0x0002EC82 puts 0xEC82
    // at 0xAC and 0x0002 at 0xAE.
    cfg.set_word(kCfgPcie + 0x0C, static_cast<uint16_t>(config.link_capabilities)); // 0xAC
    cfg.set_word(kCfgPcie + 0x0E, static_cast<uint16_t>(config.link_capabilities >> 16));
    cfg.set_word(kCfgPcie + 0x12, config.link_status); // 0xB2
    cfg.set_word(kCfgPcie + 0x28, 0x0000);             // 0xC8 device control 2

    // Needs the blocks mounted and wired. It also resets the rings before build() has run, so
    // reset_rings() has to cope with a data path not yet built. The generation's parts are
    // installed here once, and a later reset() does not install them again.
    reset();
    install_generation_parts();
    data_path_.build();
}

void TengigBoard::reset() {
    // Only the low two bits of the function number fit the field: function 1 gives 0x4, function 3
    // gives 0xC.
    regs_.set_reset_value(kStatus, static_cast<uint32_t>(config_.function & 0x3) << 2);
    uint32_t eec = kEecCs; // deselected
    if (config_.eeprom_present)
        eec |= kEecPresent;
    if (config_.eeprom_address_bits == 16)
        eec |= kEecAddrSize;
    // The default field of 8 adds 0x4000, which with chip select, presence and the 16-bit address
    // flag makes 0x4502.
    eec |= (config_.eeprom_size_field & 0xF) << 11;
    regs_.set_reset_value(eec_, eec);
    regs_.set_reset_value(kFlashRegister, config_.flash_register);
    // The receive-address registers hold the station address the boot
    // firmware loaded.
    const auto& m = config_.mac;
    // The first address byte goes lowest: 00:1B:21:5A:10:F8 gives 0x5A211B00 here and, with the
    // valid bit, 0x8000F810 in the high register.
    regs_.set_reset_value(kRal0,
                          static_cast<uint32_t>(m[0]) | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24);
    regs_.set_reset_value(kRah0, kAddressValid | m[4] | m[5] << 8);
    regs_.set_reset_value(kAutoc, config_.autoc);
    regs_.set_reset_value(kLinks, config_.links);
    regs_.set_reset_value(kHicr, config_.host_interface_enabled ? kHicrEnable : 0);
    // Called after the board's own values and before regs_.reset(), so any reset value it sets
    // replaces the board's and is applied in the same pass.
    TengigResetGeneration(regs_, generation_, config_.variant, eec_, gen_);
    regs_.reset();
    data_path_.reset_rings();
}

uint16_t TengigConfigSpace::word(uint32_t byte_offset) const {
    // A word needs both of its bytes inside the image, so 4094 is the last offset that works;
    // beyond it a read gives all ones and set_word() does nothing.
    if (byte_offset + 1 >= bytes_.size())
        return 0xFFFF;
    return static_cast<uint16_t>(bytes_[byte_offset] | bytes_[byte_offset + 1] << 8);
}

void TengigConfigSpace::set_word(uint32_t byte_offset, uint16_t value) {
    if (byte_offset + 1 >= bytes_.size())
        return;
    bytes_[byte_offset] = static_cast<uint8_t>(value);
    bytes_[byte_offset + 1] = static_cast<uint8_t>(value >> 8);
}

void TengigBoard::add_phy(unsigned address, std::map<uint32_t, uint16_t> registers) {
    mdio_.attach(address, MdioPhy::clause45(std::move(registers)));
}

uint16_t TengigPhyRegister(const MdioBus& mdio, unsigned address, uint32_t device, uint32_t reg) {
    const MdioPhy* phy = mdio.phy(address);
    return phy == nullptr ? 0xFFFF : phy->get_mmd(device, reg);
}

void SetTengigPhyRegister(TengigBoard& board, unsigned address, uint32_t device, uint32_t reg, uint16_t value) {
    // The new PHY starts with no registers set, so only the one written below differs from the
    // default.
    if (board.mdio().phy(address) == nullptr)
        board.add_phy(address);
    board.mdio().phy(address)->set_mmd(device, reg, value);
}

uint64_t TengigBoard::read(uint64_t offset, unsigned width) {
    // Only 4-byte accesses take the register path. The offset is narrowed to 32 bits there, so it
    // must be relative to the board's register window.
    if (width != 4)
        return regs_.read_plain(offset, width);
    return regs_.read(static_cast<uint32_t>(offset));
}

void TengigBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width != 4) {
        regs_.write_plain(offset, width, value);
        return;
    }
    (void)regs_.write(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
}

} // namespace sim
