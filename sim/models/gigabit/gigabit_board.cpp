#include "gigabit_board.h"

namespace sim {

namespace {

constexpr uint32_t kCtrl = 0x0000;
constexpr uint32_t kStatus = 0x0008;
constexpr uint32_t kEecd = 0x0010;
constexpr uint32_t kEerd = 0x0014;
constexpr uint32_t kCtrlExt = 0x0018;
constexpr uint32_t kMdic = 0x0020;
constexpr uint32_t kMngCfg = 0x1010;
constexpr uint32_t kI2cCmd = 0x1028;
constexpr uint32_t kI2cParams = 0x102C;
constexpr uint32_t kSwsm = 0x5B50;
constexpr uint32_t kFwsm = 0x5B54;
constexpr uint32_t kSwFwSync = 0x5B5C;
constexpr uint32_t kHicr = 0x8F00;
constexpr uint32_t kRarLow = 0x5400;
constexpr uint32_t kRarHigh = 0x5404;
constexpr uint32_t kAddressValid = 0x80000000;
constexpr uint32_t kDeviceReset = 0x04000000; // CTRL
constexpr uint32_t kNvmReload = 0x2000;       // CTRL_EXT

// EECD
constexpr uint32_t kSk = 0x1, kCs = 0x2, kDi = 0x4, kDo = 0x8, kReq = 0x40, kGnt = 0x80;
constexpr uint32_t kPres = 0x100, kAutoRd = 0x200, kAddrBits = 0x400, kErrors = 0x38000;
constexpr uint32_t kErrorClear = 0x40000, kFlashDetected = 0x80000;
// MDIC
constexpr uint32_t kMdicReady = 0x10000000, kMdicError = 0x40000000, kMdicRead = 0x08000000;
// I2CCMD
constexpr uint32_t kI2cRead = 0x08000000, kI2cReady = 0x20000000, kI2cError = 0x80000000;
// I2C parameters
constexpr uint32_t kClkOut = 0x200, kDataOut = 0x400, kDataOeN = 0x800, kDataIn = 0x1000;
constexpr uint32_t kClkOeN = 0x2000, kClkIn = 0x4000;
// HICR
constexpr uint32_t kHicrEn = 0x1, kHicrC = 0x2, kHicrSv = 0x4;

uint16_t swap16(uint32_t value) { return static_cast<uint16_t>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF)); }

} // namespace

// ---- PHY ---------------------------------------------------------------------------------

GigabitPhy::GigabitPhy(uint32_t id, Paging paging, uint32_t shared_below)
    : paging_(paging), shared_below_(shared_below) {
    set(0, 2, static_cast<uint16_t>(id >> 16));
    set(0, 3, static_cast<uint16_t>(id));
}

bool GigabitPhy::paged(uint32_t reg) const {
    switch (paging_) {
    case Paging::None:
        return false;
    case Paging::Register22:
        return reg != 22 && reg >= shared_below_;
    case Paging::Register31:
        return reg != 31 && reg >= shared_below_;
    }
    return false;
}

uint32_t GigabitPhy::key(uint32_t reg) const { return (paged(reg) ? page_ : 0u) << 8 | reg; }

uint16_t GigabitPhy::read(uint32_t reg) {
    const auto found = regs_.find(key(reg));
    const uint16_t value = found == regs_.end() ? 0 : found->second;
    log_.push_back({false, paged(reg) ? page_ : 0u, reg, value});
    return value;
}

void GigabitPhy::write(uint32_t reg, uint16_t value) {
    log_.push_back({true, paged(reg) ? page_ : 0u, reg, value});
    if (paging_ == Paging::Register22 && reg == 22)
        page_ = value;
    else if (paging_ == Paging::Register31 && reg == 31)
        page_ = value >> 5;
    // The reset bit of the control register clears itself.
    if (reg == 0 && !paged(0))
        value &= 0x7FFF;
    regs_[key(reg)] = value;
}

uint16_t GigabitPhy::get(uint32_t page, uint32_t reg) const {
    const auto found = regs_.find((paged(reg) ? page : 0u) << 8 | reg);
    return found == regs_.end() ? 0 : found->second;
}

void GigabitPhy::set(uint32_t page, uint32_t reg, uint16_t value) {
    regs_[(paged(reg) ? page : 0u) << 8 | reg] = value;
}

// ---- board ---------------------------------------------------------------------------------

GigabitBoard::GigabitBoard(std::shared_ptr<SpiEeprom> eeprom, const Config& config)
    : config_(config), spi_(std::move(eeprom)) {
    regs_.set(kFwsm, config.fwsm);
    regs_.set(kCtrlExt, config.ctrl_ext);
    regs_.set(kMngCfg, 0x003C0000u);
    load_receive_address();
}

GigabitBoard::GigabitBoard(std::shared_ptr<MicrowireEeprom> eeprom, const Config& config)
    : config_(config), microwire_(std::move(eeprom)) {
    regs_.set(kFwsm, config.fwsm);
    regs_.set(kCtrlExt, config.ctrl_ext);
    regs_.set(kMngCfg, 0x003C0000u);
    eecd_lines_ = 0;
}

void GigabitBoard::load_receive_address() {
    if (config_.mac_section < 0)
        return;
    const std::vector<uint16_t>& words = nvm();
    const size_t base = static_cast<size_t>(config_.mac_section);
    if (base + 3 > words.size())
        return;
    regs_.set(kRarLow, static_cast<uint32_t>(words[base]) | static_cast<uint32_t>(words[base + 1]) << 16);
    regs_.set(kRarHigh, words[base + 2] | kAddressValid);
}

std::vector<uint16_t>& GigabitBoard::nvm() { return spi_ ? spi_->words() : microwire_->words(); }

uint64_t GigabitBoard::writes_to(uint32_t offset) const {
    const auto found = write_counts_.find(offset);
    return found == write_counts_.end() ? 0 : found->second;
}

uint32_t GigabitBoard::last_write(uint32_t offset) const {
    const auto found = last_writes_.find(offset);
    return found == last_writes_.end() ? 0 : found->second;
}

uint64_t GigabitBoard::read(uint64_t offset, unsigned width) {
    if (width == 4 && (offset & 3) == 0)
        return read32(static_cast<uint32_t>(offset));
    return regs_.read(offset, width);
}

void GigabitBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width == 4 && (offset & 3) == 0) {
        write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write(offset, width, value);
}

uint32_t GigabitBoard::read32(uint32_t offset) {
    switch (offset) {
    case kStatus:
        return (config_.lan_id & 3u) << 2 | status_extra_;
    case kEecd:
        return eecd_value();
    case kEerd:
        return eerd_;
    case kI2cParams:
        return i2c_lines_value();
    case kSwsm:
        return (smbi_stuck_ ? 1u : 0u) | (swesmbi_ ? 2u : 0u);
    case kSwFwSync:
        return sw_fw_sync();
    default:
        return static_cast<uint32_t>(regs_.read(offset, 4));
    }
}

void GigabitBoard::write32(uint32_t offset, uint32_t value) {
    ++write_counts_[offset];
    last_writes_[offset] = value;
    switch (offset) {
    case kCtrl:
        regs_.write(offset, 4, value & ~0x24000000u);
        if (value & kDeviceReset)
            load_receive_address();
        return; // resets clear themselves
    case kCtrlExt:
        regs_.write(offset, 4, value);
        if (value & kNvmReload)
            load_receive_address();
        return;
    case kStatus:
        if (value & 0x00100000u)
            status_extra_ &= ~0x00100000u;
        return;
    case kEecd:
        write_eecd(value);
        return;
    case kEerd:
        write_eerd(value);
        return;
    case kMdic:
        write_mdic(value);
        return;
    case kI2cCmd:
        write_i2ccmd(value);
        return;
    case kI2cParams:
        write_i2c_lines(value);
        return;
    case kSwsm:
        if ((value & 2u) && !swesmbi_blocked_) {
            if (!swesmbi_)
                ++semaphore_acquisitions_;
            swesmbi_ = true;
        } else if ((value & 2u) == 0) {
            swesmbi_ = false;
        }
        return;
    case kSwFwSync:
        if (!swesmbi_)
            ++unguarded_sync_writes_;
        sw_sync_ = static_cast<uint16_t>(value);
        return;
    case kHicr:
        write_hicr(value);
        return;
    default:
        regs_.write(offset, 4, value);
        return;
    }
}

// ---- NVM -------------------------------------------------------------------------------------

uint32_t GigabitBoard::eecd_value() const {
    uint32_t value = eecd_lines_ & (kSk | kCs | kDi);
    if (req_) {
        value |= kReq;
        if (!grant_withheld())
            value |= kGnt;
    }
    const bool data_out = spi_ ? spi_->data_out() : microwire_->data_out();
    if (data_out)
        value |= kDo;
    if (config_.nvm_present)
        value |= kPres;
    if (config_.auto_read_done)
        value |= kAutoRd;
    if (spi_ && spi_->address_bits() == 16)
        value |= kAddrBits;
    value |= (config_.size_field & 0xFu) << 11;
    value |= eecd_errors_;
    if (flash_detected_)
        value |= kFlashDetected;
    return value;
}

bool GigabitBoard::grant_withheld() const {
    if (grant_withheld_)
        return true;
    return withhold_after_writes_ != 0 && spi_ && spi_->committed_writes() >= withhold_after_writes_;
}

void GigabitBoard::write_eecd(uint32_t value) {
    if (value & kErrorClear)
        eecd_errors_ = 0;
    req_ = (value & kReq) != 0;
    eecd_lines_ = value & (kSk | kCs | kDi);
    const bool granted = !config_.grant_required || (req_ && !grant_withheld());
    if (!granted)
        return;
    const bool sk = (value & kSk) != 0;
    const bool di = (value & kDi) != 0;
    if (spi_) {
        const bool selected = (value & kCs) == 0; // chip select is active low
        if (selected && !spi_->selected()) {
            ++spi_selects_;
            if ((sw_sync_ & 1u) == 0 || !req_)
                ++unguarded_selects_;
        }
        spi_->drive(selected, sk, di);
    } else {
        microwire_->drive((value & kCs) != 0, sk, di);
    }
}

void GigabitBoard::write_eerd(uint32_t value) {
    if ((value & 1u) == 0) {
        eerd_ = value;
        return;
    }
    ++eerd_reads_;
    const uint32_t address = (value >> 2) & 0x3FFFu;
    if (eerd_never_done_) {
        eerd_ = value & ~2u;
        return;
    }
    std::vector<uint16_t>& words = nvm();
    const uint16_t word = words[address % words.size()];
    eerd_ = static_cast<uint32_t>(word) << 16 | address << 2 | 2u;
}

// ---- PHY management and I2C command -----------------------------------------------------------

void GigabitBoard::write_mdic(uint32_t value) {
    ++mdic_transactions_;
    if (mdic_never_ready_) {
        regs_.set(kMdic, value & ~kMdicReady);
        return;
    }
    const uint32_t address = (value >> 21) & 0x1Fu;
    uint32_t reg = (value >> 16) & 0x1Fu;
    uint32_t result = value | kMdicReady;
    const auto phy = phys_.find(address);
    if (phy == phys_.end() || mdic_error_) {
        result |= kMdicError;
        if (value & kMdicRead)
            result |= 0xFFFFu;
    } else if (value & kMdicRead) {
        result = (result & ~0xFFFFu) | phy->second->read(reg);
    } else {
        phy->second->write(reg, static_cast<uint16_t>(value));
    }
    if (mdic_wrong_echo_)
        result = (result & ~0x001F0000u) | ((reg + 1) & 0x1Fu) << 16;
    regs_.set(kMdic, result);
}

void GigabitBoard::write_i2ccmd(uint32_t value) {
    if (i2ccmd_never_ready_) {
        regs_.set(kI2cCmd, value & ~kI2cReady);
        return;
    }
    const uint32_t address = (value >> 24) & 0x7u;
    const uint32_t reg = (value >> 16) & 0xFFu;
    const bool read = (value & kI2cRead) != 0;
    uint32_t result = (value & ~0xFFFFu) | kI2cReady;
    const auto phy = i2c_phys_.find(address);
    if (phy != i2c_phys_.end()) {
        if (read)
            result |= swap16(phy->second->read(reg));
        else
            phy->second->write(reg, swap16(value));
    } else if (!sfp_.empty() && address <= 1) {
        const size_t byte = ((value >> 16) & 0x1FFu) % sfp_.size();
        const size_t next = (byte + 1) % sfp_.size();
        if (read) {
            result |= sfp_[byte] | static_cast<uint32_t>(sfp_[next]) << 8;
        } else {
            sfp_[byte] = static_cast<uint8_t>(value);
            sfp_[next] = static_cast<uint8_t>(value >> 8);
        }
    } else {
        result |= kI2cError;
    }
    regs_.set(kI2cCmd, result);
}

// ---- host interface
// ------------------------------------------------------------------------------

void GigabitBoard::write_hicr(uint32_t value) {
    uint32_t stored = value;
    if ((value & kHicrC) && (value & kHicrEn) && firmware_ && !firmware_silent_) {
        ++firmware_commands_;
        const bool ok = firmware_(*this);
        stored &= ~kHicrC;
        stored = ok ? (stored | kHicrSv) : (stored & ~kHicrSv);
    }
    regs_.set(kHicr, stored);
}

// ---- bit-banged I2C
// ---------------------------------------------------------------------------------

uint32_t GigabitBoard::i2c_lines_value() const {
    uint32_t value = i2c_params_ & ~(kDataIn | kClkIn);
    if (sda_master_ && sda_slave_)
        value |= kDataIn;
    if (scl_)
        value |= kClkIn;
    return value;
}

void GigabitBoard::write_i2c_lines(uint32_t value) {
    i2c_params_ = value;
    // With its output switched off the clock line keeps the level it had.
    const bool scl = (value & kClkOeN) ? scl_ : (value & kClkOut) != 0;
    const bool sda_master = (value & kDataOeN) ? true : (value & kDataOut) != 0;
    const bool old_sda = sda_master_ && sda_slave_;
    sda_master_ = sda_master;
    const bool new_sda = sda_master_ && sda_slave_;
    if (scl_ && old_sda != new_sda) {
        if (!new_sda)
            i2c_start();
        else
            i2c_stop();
    }
    if (scl != scl_) {
        scl_ = scl;
        if (scl)
            i2c_scl_rising();
        else
            i2c_scl_falling();
    }
}

GigabitI2cDevice* GigabitBoard::i2c_target() { return i2c_device_; }

void GigabitBoard::i2c_start() {
    i2c_phase_ = I2cPhase::Address;
    i2c_shift_ = 0;
    i2c_bits_ = 0;
    i2c_ack_slot_ = false;
    i2c_reading_ = false;
    i2c_master_nack_ = false;
    sda_slave_ = true;
}

void GigabitBoard::i2c_stop() {
    i2c_phase_ = I2cPhase::Idle;
    i2c_ack_slot_ = false;
    sda_slave_ = true;
}

void GigabitBoard::i2c_scl_rising() {
    if (i2c_phase_ == I2cPhase::Idle)
        return;
    const bool sda = sda_master_ && sda_slave_;
    if (i2c_ack_slot_) {
        if (i2c_phase_ == I2cPhase::ReadData && i2c_reading_)
            i2c_master_nack_ = sda;
        return;
    }
    if (i2c_phase_ == I2cPhase::ReadData)
        return; // the device drives; the master samples
    i2c_shift_ = static_cast<uint8_t>(i2c_shift_ << 1 | (sda ? 1u : 0u));
    ++i2c_bits_;
}

void GigabitBoard::i2c_scl_falling() {
    if (i2c_phase_ == I2cPhase::Idle)
        return;
    GigabitI2cDevice* device = i2c_target();
    if (i2c_ack_slot_) {
        // End of the ninth clock.
        i2c_ack_slot_ = false;
        sda_slave_ = true;
        if (i2c_phase_ != I2cPhase::ReadData)
            return;
        if (i2c_reading_) {
            if (i2c_master_nack_) {
                i2c_phase_ = I2cPhase::Idle;
                return;
            }
            ++i2c_offset_;
        }
        // Present the first (or next) data bit.
        i2c_reading_ = true;
        i2c_bits_ = 0;
        sda_slave_ = ((device->regs[i2c_offset_] >> 7) & 1u) != 0;
        return;
    }
    if (i2c_phase_ == I2cPhase::ReadData) {
        ++i2c_bits_;
        if (i2c_bits_ == 8) {
            sda_slave_ = true;
            i2c_ack_slot_ = true;
        } else {
            sda_slave_ = ((device->regs[i2c_offset_] >> (7 - i2c_bits_)) & 1u) != 0;
        }
        return;
    }
    if (i2c_bits_ < 8)
        return;
    const uint8_t byte = i2c_shift_;
    i2c_shift_ = 0;
    i2c_bits_ = 0;
    switch (i2c_phase_) {
    case I2cPhase::Address:
        i2c_device_ = nullptr;
        for (const auto& candidate : i2c_devices_)
            if (candidate->address == (byte & 0xFEu))
                i2c_device_ = candidate.get();
        if (i2c_device_ == nullptr) {
            i2c_phase_ = I2cPhase::Idle; // nobody acknowledges
            return;
        }
        i2c_phase_ = (byte & 1u) ? I2cPhase::ReadData : I2cPhase::Offset;
        i2c_reading_ = false;
        break;
    case I2cPhase::Offset:
        i2c_offset_ = byte;
        i2c_phase_ = I2cPhase::WriteData;
        break;
    case I2cPhase::WriteData:
        device->regs[i2c_offset_++] = byte;
        ++device->writes;
        break;
    default:
        return;
    }
    sda_slave_ = false; // acknowledge
    i2c_ack_slot_ = true;
}

} // namespace sim
