#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint32_t kEecSk = 0x1;
constexpr uint32_t kEecCs = 0x2;
constexpr uint32_t kEecDi = 0x4;
constexpr uint32_t kEecDo = 0x8;
constexpr uint32_t kEecReq = 0x40;
constexpr uint32_t kEecGnt = 0x80;
constexpr uint32_t kEecPres = 0x100;
constexpr uint32_t kEecAddrSize = 0x400;
constexpr uint32_t kEecFlashWrite = 0x30; // flash write-enable field, kept as written
constexpr uint32_t kEecDriven = kEecSk | kEecCs | kEecDi | kEecFlashWrite | kEecReq;

constexpr uint32_t kRwStart = 0x1;
constexpr uint32_t kRwDone = 0x2;

constexpr uint32_t kCtrlLinkReset = 0x8;
constexpr uint32_t kCtrlDeviceReset = 0x04000000;
constexpr uint32_t kStatusGio = 0x00080000;

constexpr uint32_t kMdiCommand = 0x40000000;

constexpr uint32_t kHicrEnable = 0x1;
constexpr uint32_t kHicrCommand = 0x2;
constexpr uint32_t kHicrStatusValid = 0x4;

constexpr uint32_t kI2cClkIn = 0x1;
constexpr uint32_t kI2cClkOut = 0x2;
constexpr uint32_t kI2cDataIn = 0x4;
constexpr uint32_t kI2cDataOut = 0x8;

// PCI configuration layout: MSI-X capability at 0x70, PCI Express
// capability at 0xA0.
constexpr uint32_t kCfgMsix = 0x70;
constexpr uint32_t kCfgPcie = 0xA0;

} // namespace

TengigBoard::TengigBoard(const TengigBoardConfig& config)
    : TengigBoard(config, std::make_shared<SpiEeprom>(config.eeprom_words, config.eeprom_address_bits)) {}

TengigBoard::TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom)
    : config_(config), eeprom_(std::move(eeprom)), pci_config_(4096, 0), host_ram_(kHostRamDwords, 0) {
    eeprom_->set_page_size(config.eeprom_page_bytes);

    set_config_word(0x00, config.vendor_id);
    set_config_word(0x02, config.device_id);
    set_config_word(0x04, 0x0006);
    set_config_word(0x06, 0x0010);
    pci_config_[0x08] = config.revision_id;
    set_config_word(0x0A, 0x0200); // Ethernet controller
    set_config_word(0x2C, config.subsystem_vendor_id);
    set_config_word(0x2E, config.subsystem_id);
    pci_config_[0x34] = kCfgMsix;
    pci_config_[kCfgMsix] = 0x11;
    pci_config_[kCfgMsix + 1] = kCfgPcie;
    set_config_word(kCfgMsix + 2, config.msix_control);
    pci_config_[kCfgPcie] = 0x10;
    set_config_word(kCfgPcie + 0x02, 0x0002);
    set_config_word(kCfgPcie + 0x12, config.link_status); // 0xB2
    set_config_word(kCfgPcie + 0x28, 0x0000);             // 0xC8 device control 2

    regs_.set(kFlashRegister, config.flash_register);

    // The receive-address registers hold the station address the boot
    // firmware loaded.
    const auto& m = config.mac;
    regs_.set(0x05400, static_cast<uint32_t>(m[0]) | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24);
    regs_.set(0x05404, 0x80000000u | m[4] | m[5] << 8);
    regs_.set(kAutoc, config.autoc);
    regs_.set(kLinks, config.links);
    hicr_ = config.host_interface_enabled ? kHicrEnable : 0;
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
    phys_[address & 0x1F].registers = std::move(registers);
}

uint16_t TengigBoard::phy_register(unsigned address, uint32_t device, uint32_t reg) const {
    auto phy = phys_.find(address);
    if (phy == phys_.end())
        return 0xFFFF;
    auto it = phy->second.registers.find(device << 16 | reg);
    return it == phy->second.registers.end() ? 0 : it->second;
}

void TengigBoard::set_phy_register(unsigned address, uint32_t device, uint32_t reg, uint16_t value) {
    phys_[address & 0x1F].registers[device << 16 | reg] = value;
}

uint64_t TengigBoard::mdio_reads(unsigned address) const {
    auto it = mdio_reads_.find(address);
    return it == mdio_reads_.end() ? 0 : it->second;
}

uint64_t TengigBoard::read(uint64_t offset, unsigned width) {
    if (width != 4)
        return regs_.read(offset, width);
    return read32(static_cast<uint32_t>(offset));
}

void TengigBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width != 4) {
        regs_.write(offset, width, value);
        return;
    }
    write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
}

// ---- NVM control --------------------------------------------------------------------

uint32_t TengigBoard::eec_value() const {
    uint32_t value = eec_ & kEecDriven;
    if ((eec_ & kEecReq) && !faults_.grant_never)
        value |= kEecGnt;
    if (config_.eeprom_present)
        value |= kEecPres;
    if (config_.eeprom_address_bits == 16)
        value |= kEecAddrSize;
    value |= (config_.eeprom_size_field & 0xF) << 11;
    const bool forced_busy = faults_.spi_busy && spi_selected_ && session_bits_ >= 8 && session_opcode_ == 0x05;
    if (forced_busy || eeprom_->data_out())
        value |= kEecDo;
    return value;
}

void TengigBoard::drive_spi() {
    const bool granted = (eec_ & kEecReq) && !faults_.grant_never;
    const bool selected = granted && (eec_ & kEecCs) == 0;
    const bool sk = (eec_ & kEecSk) != 0;
    const bool di = (eec_ & kEecDi) != 0;
    if (selected && !spi_selected_) {
        session_unguarded_ = false;
        session_bits_ = 0;
        session_opcode_ = 0;
    }
    if (selected) {
        if ((regs_.get(kSwFwSync) & 0x1) == 0)
            session_unguarded_ = true;
        if (sk && !spi_sk_ && session_bits_ < 8) {
            session_opcode_ = static_cast<uint8_t>(session_opcode_ << 1 | (di ? 1 : 0));
            ++session_bits_;
        }
    }
    if (!selected && spi_selected_) {
        ++spi_sessions_;
        if (session_unguarded_)
            ++spi_unguarded_;
    }
    eeprom_->drive(selected, sk, di);
    spi_selected_ = selected;
    spi_sk_ = sk;
}

// ---- MDIO ---------------------------------------------------------------------------------

void TengigBoard::mdio_command(uint32_t value) {
    if ((value & kMdiCommand) == 0) {
        msca_ = value;
        return;
    }
    if (faults_.mdio_busy) {
        msca_ = value;
        return;
    }
    ++mdio_cycles_;
    if ((regs_.get(kSwFwSync) & 0x6) == 0)
        ++mdio_unguarded_;
    const unsigned phy_address = (value >> 21) & 0x1F;
    const uint32_t device = (value >> 16) & 0x1F;
    const uint32_t reg = value & 0xFFFF;
    auto phy = phys_.find(phy_address);
    switch ((value >> 26) & 0x3) {
    case 0: // address cycle
        mdio_address_[phy_address][device] = reg;
        break;
    case 1: { // write
        const uint32_t target = mdio_address_[phy_address][device];
        uint16_t data = static_cast<uint16_t>(msrwd_);
        if (target == 0 && !faults_.phy_reset_stuck)
            data &= 0x7FFF; // the reset completes at once
        if (phy != phys_.end())
            phy->second.registers[device << 16 | target] = data;
        break;
    }
    case 3: { // read
        ++mdio_reads_[phy_address];
        const uint32_t target = mdio_address_[phy_address][device];
        uint16_t data = 0xFFFF; // nobody drives the bus
        if (phy != phys_.end()) {
            auto it = phy->second.registers.find(device << 16 | target);
            data = it == phy->second.registers.end() ? 0 : it->second;
        }
        msrwd_ = (static_cast<uint32_t>(data) << 16) | (msrwd_ & 0xFFFF);
        break;
    }
    default:
        break;
    }
    msca_ = value & ~kMdiCommand;
}

// ---- host interface ------------------------------------------------------------------

void TengigBoard::host_command(uint32_t value) {
    hicr_ = (value & ~kHicrEnable) | (hicr_ & kHicrEnable);
    if ((value & kHicrCommand) == 0 || (hicr_ & kHicrEnable) == 0)
        return;
    ++host_commands_;
    last_command_ = host_ram_;
    hicr_ &= ~kHicrStatusValid;
    if (faults_.hi_never_done)
        return;
    if (host_handler_) {
        host_handler_(host_ram_);
    } else {
        host_ram_[0] = (host_ram_[0] & 0xFF00FFFFu) | 0x00010000u;
    }
    hicr_ &= ~kHicrCommand;
    if (!faults_.hi_no_status)
        hicr_ |= kHicrStatusValid;
}

// ---- register dispatch --------------------------------------------------------------

uint32_t TengigBoard::i2c_value() const {
    uint32_t value = i2cctl_ & (kI2cClkOut | kI2cDataOut);
    if (i2c_.scl())
        value |= kI2cClkIn;
    if (i2c_.sda())
        value |= kI2cDataIn;
    return value;
}

uint32_t TengigBoard::read32(uint32_t offset) {
    if (offset >= kFlexMng && offset < kFlexMng + 4 * kHostRamDwords)
        return host_ram_[(offset - kFlexMng) / 4];
    switch (offset) {
    case kCtrl:
        return ctrl_;
    case kStatus: {
        uint32_t value = static_cast<uint32_t>(config_.function & 0x3) << 2;
        if (faults_.master_disable_stuck)
            value |= kStatusGio;
        return value;
    }
    case kI2cCtl:
        return i2c_value();
    case kEsdp: {
        uint32_t value = regs_.get(kEsdp);
        if (i2c_arbiter_) {
            value &= ~0x2u;
            if ((value & 0x1) && i2c_grants_)
                value |= 0x2;
        }
        return value;
    }
    case kMsca:
        return msca_;
    case kMsrwd:
        return msrwd_;
    case kCoreCtl:
        return corectl_;
    case kEec:
        return eec_value();
    case kEerd:
        return eerd_;
    case kEewr:
        return eewr_;
    case kSwsm: {
        // Reading SMBI while it is clear takes it; while another holder
        // keeps it, it reads set and nothing changes.
        if (faults_.smbi_stuck)
            return swsm_ | 0x1u;
        const uint32_t value = swsm_;
        swsm_ |= 0x1;
        return value;
    }
    case kHicr:
        return hicr_;
    default:
        return static_cast<uint32_t>(regs_.read(offset, 4));
    }
}

void TengigBoard::write32(uint32_t offset, uint32_t value) {
    if (offset >= kFlexMng && offset < kFlexMng + 4 * kHostRamDwords) {
        host_ram_[(offset - kFlexMng) / 4] = value;
        return;
    }
    switch (offset) {
    case kCtrl:
        if (value & kCtrlDeviceReset)
            ++device_resets_;
        if (value & kCtrlLinkReset)
            ++link_resets_;
        // Reset bits clear themselves once the reset is done.
        ctrl_ = faults_.reset_stuck ? value : value & ~(kCtrlDeviceReset | kCtrlLinkReset);
        return;
    case kStatus:
        return; // read-only
    case kI2cCtl:
        i2cctl_ = value;
        i2c_.drive((value & kI2cClkOut) != 0, (value & kI2cDataOut) != 0);
        return;
    case kMsca:
        mdio_command(value);
        return;
    case kMsrwd:
        msrwd_ = value;
        return;
    case kCoreCtl: {
        const uint8_t reg = static_cast<uint8_t>(value >> 8);
        if (value & 0x10000) {
            corectl_ = (value & ~0xFFu) | analog_[reg];
        } else {
            analog_[reg] = static_cast<uint8_t>(value);
            corectl_ = value;
            ++analog_writes_;
        }
        return;
    }
    case kEec:
        eec_ = value & kEecDriven;
        drive_spi();
        return;
    case kEerd:
        if (value & kRwStart) {
            ++eerd_reads_;
            const uint32_t word = (value >> 2) & 0x3FFF;
            if (faults_.eerd_never_done) {
                eerd_ = value & ~kRwDone;
            } else {
                const auto& words = eeprom_->words();
                const uint16_t data = words[word % words.size()];
                eerd_ = static_cast<uint32_t>(data) << 16 | word << 2 | kRwDone;
            }
        } else {
            eerd_ = value;
        }
        return;
    case kEewr:
        if (value & kRwStart) {
            ++eewr_writes_;
            const uint32_t word = (value >> 2) & 0x3FFF;
            if (faults_.eewr_never_done) {
                eewr_ = value & ~kRwDone;
            } else {
                auto& words = eeprom_->words();
                words[word % words.size()] = static_cast<uint16_t>(value >> 16);
                eewr_ = (value & ~kRwStart) | kRwDone;
            }
        }
        return;
    case kSwsm:
        swsm_ = value & 0x3;
        if (faults_.swesmbi_never)
            swsm_ &= ~0x2u;
        return;
    case kHicr:
        host_command(value);
        return;
    case kAutoc:
        regs_.set(kAutoc, value);
        // A restart starts auto-negotiation, which the partner-ability
        // register shows.
        if ((value & 0x1000) && !faults_.an_never_starts)
            regs_.set(kAnlp1, regs_.get(kAnlp1) | 0x00010000);
        return;
    case kVfreClear:
    case kVfreClearHigh: {
        const uint32_t events = offset == kVfreClear ? kVfReBase : kVfReHigh;
        regs_.set(events, regs_.get(events) & ~value);
        regs_.set(offset, regs_.get(offset) & ~value);
        return;
    }
    case kVficr:
    case kVficr + 4:
    case kVficr + 8:
    case kVficr + 12:
        regs_.set(offset, regs_.get(offset) & ~value); // write 1 to clear
        return;
    default:
        regs_.write(offset, 4, value);
        return;
    }
}

} // namespace sim
