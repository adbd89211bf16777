#include "gigabit_board.h"

#include "gigabit_ondie.h"
#include "gigabit_sriov.h"

namespace sim {

namespace {

constexpr uint32_t kAddressValid = 0x80000000; // RAH

uint16_t swap16(uint32_t value) { return static_cast<uint16_t>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF)); }

} // namespace

GigabitBoard::GigabitBoard(std::shared_ptr<SpiEeprom> eeprom, const Config& config,
                           std::shared_ptr<GigabitPacketBuffer> packet_buffer)
    : config_(config), spi_(std::move(eeprom)), packet_buffer_(std::move(packet_buffer)) {
    mount_blocks();
    build_data_path();
    reset();
}

GigabitBoard::GigabitBoard(std::shared_ptr<MicrowireEeprom> eeprom, const Config& config,
                           std::shared_ptr<GigabitPacketBuffer> packet_buffer)
    : config_(config), microwire_(std::move(eeprom)), packet_buffer_(std::move(packet_buffer)) {
    mount_blocks();
    build_data_path();
    reset();
}

GigabitBoard::~GigabitBoard() = default;

void GigabitBoard::mount_blocks() {
    regs_.mount(mdio_block_, kMdic);
    // The PLL word of the on-die-NVM controller's PHY.
    mdio_block_.clause22_view([this](uint32_t phy, uint32_t reg, uint16_t data) -> uint16_t {
        if (ondie_ && reg == 0x0E && mdio_.phy(phy)->page() == 0xFC)
            return ondie_->pll_word();
        return data;
    });
}

void GigabitBoard::reset() {
    regs_.set_reset_value(kStatus, (config_.lan_id & 3u) << 2);
    uint32_t eecd = spi_ ? kEecdCs : 0u; // an SPI part starts deselected
    if (config_.nvm_present)
        eecd |= kEecdPresent;
    if (config_.auto_read_done)
        eecd |= kEecdAutoRead;
    eecd |= (config_.size_field & 0xFu) << 11;
    if (config_.flash_detected)
        eecd |= kEecdFlashDetected;
    regs_.set_reset_value(kEecd, eecd);
    regs_.set_reset_value(kCtrlExt, config_.ctrl_ext);
    regs_.set_reset_value(kFwsm, config_.fwsm);
    regs_.set_reset_value(kPba, pba_value(config_.pba));
    regs_.set_reset_value(kRxPacketBufferSize, config_.rx_packet_buffer_size);
    regs_.set_reset_value(kTxPacketBufferSize, config_.tx_packet_buffer_size);
    regs_.set_reset_value(kSwitchPacketBufferSize, config_.switch_packet_buffer_size);
    regs_.set_reset_value(kPortEnables, config_.port_enables);
    // The circuit breaker's capability bit.
    if (config_.breaker == Breaker::Direct)
        regs_.set_reset_value(0x5B84, 1u << 3);
    regs_.reset();
    rings_->reset();
    load_receive_address();
}

void GigabitBoard::load_receive_address() {
    if (config_.mac_section < 0)
        return;
    const std::vector<uint16_t>& words = nvm();
    const size_t base = static_cast<size_t>(config_.mac_section);
    if (base + 3 > words.size())
        return;
    regs_.set(kRal0, static_cast<uint32_t>(words[base]) | static_cast<uint32_t>(words[base + 1]) << 16);
    regs_.set(kRah0, words[base + 2] | kAddressValid);
}

std::vector<uint16_t>& GigabitBoard::nvm() { return spi_ ? spi_->words() : microwire_->words(); }

void GigabitBoard::set_flash_detected(bool detected) {
    const uint32_t eecd = regs_.get(kEecd) & ~kEecdFlashDetected;
    regs_.set(kEecd, detected ? eecd | kEecdFlashDetected : eecd);
}

void GigabitBoard::set_firmware_sync(uint16_t mask) {
    regs_.set(kSwFwSync, (regs_.get(kSwFwSync) & 0xFFFFu) | static_cast<uint32_t>(mask) << 16);
}

uint64_t GigabitBoard::read(uint64_t offset, unsigned width) {
    if (width == 4 && (offset & 3) == 0) {
        const uint32_t value = read32(static_cast<uint32_t>(offset));
        // A stuck-bit fault (register tests).
        return offset == faults_.stuck_offset ? value | faults_.stuck_bits : value;
    }
    return regs_.read_plain(offset, width);
}

void GigabitBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width == 4 && (offset & 3) == 0) {
        write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

// ---- side effects ------------------------------------------------------------------------

uint32_t GigabitBoard::read32(uint32_t offset) {
    uint32_t value = 0;
    // The Qav scheduler's counters and time; its frames due go first.
    if (qav_read(offset, value))
        return value;
    // Interrupt causes, masks and the pending vectors.
    if (interrupts_read(offset, value))
        return value;
    // The on-die-NVM controller's NVM and flash block lies inside the
    // range of the FIFO window: there it is the controller's.
    if (!(ondie_ && OnDieNvm::owns(offset)) && (data_path_read(offset, value) || features_read(offset, value)))
        return value;
    // The thermal sensor, when it is on.
    if (thermal_read(offset, value))
        return value;
    value = regs_.read(offset);
    switch (offset) {
    case kStatus:
        return status_value(value);
    case kEecd:
        if (value & kEecdReq) {
            if (!grant_withheld())
                value |= kEecdGnt;
        }
        if (spi_ ? spi_->data_out() : microwire_->data_out())
            value |= kEecdDo;
        if (spi_ && spi_->address_bits() == 16)
            value |= kEecdAddrBits;
        return ondie_ ? ondie_->eecd_bits(value) : value;
    case kI2cParams:
        value &= ~(kI2cDataIn | kI2cClkIn);
        if (i2c_.sda())
            value |= kI2cDataIn;
        if (i2c_.scl())
            value |= kI2cClkIn;
        return value;
    case kSwsm:
        return faults_.smbi_stuck ? value | kSwsmSmbi : value;
    case kShadowControl:
        return ondie_ ? shadow_control() : value;
    default:
        if (ondie_)
            (void)ondie_->read32(offset, value);
        return value;
    }
}

void GigabitBoard::write32(uint32_t offset, uint32_t value) {
    // Interrupt causes and masks.
    if (interrupts_write(offset, value))
        return;
    const uint32_t before = regs_.write(offset, value);
    // The Qav scheduler's counters; its frames due go first.
    if (qav_write(offset, value, before))
        return;
    if (!(ondie_ && OnDieNvm::owns(offset)) &&
        (data_path_write(offset, value, before) || features_write(offset, value, before)))
        return;
    // The thermal sensor, when it is on.
    if (thermal_write(offset, value))
        return;
    switch (offset) {
    case kCtrl:
        if (value & (kCtrlReset | kCtrlDeviceReset))
            mac_reset();
        if (value & kCtrlReset) {
            restore_reset_values();
            load_receive_address();
        }
        if ((value & kCtrlPhyReset) && (before & kCtrlPhyReset) == 0)
            phy_reset();
        return;
    case kCtrlExt:
        if (value & kCtrlExtNvmReload)
            load_receive_address();
        return;
    case kEecd:
        if (ondie_)
            (void)ondie_->write32(offset, value);
        write_eecd(value);
        return;
    case kEerd:
        write_eerd(value);
        return;
    case kI2cCmd:
        write_i2ccmd(value);
        return;
    case kI2cParams:
        drive_i2c_lines(value);
        return;
    case kSwsm:
        if ((value & kSwsmSwesmbi) == 0)
            return;
        if (faults_.swesmbi_blocked)
            regs_.set(kSwsm, (regs_.get(kSwsm) & ~kSwsmSwesmbi) | (before & kSwsmSwesmbi));
        else if ((before & kSwsmSwesmbi) == 0)
            ++counters_.semaphore_acquisitions;
        return;
    case kSwFwSync:
        if ((regs_.get(kSwsm) & kSwsmSwesmbi) == 0)
            ++counters_.unguarded_sync_writes;
        return;
    case kHicr:
        write_hicr(value);
        return;
    default:
        if (ondie_)
            (void)ondie_->write32(offset, value);
        return;
    }
}

// ---- NVM -------------------------------------------------------------------------------------

bool GigabitBoard::grant_withheld() const {
    if (faults_.grant_withheld)
        return true;
    return faults_.grant_withheld_at != 0 && spi_ && spi_->committed_writes() >= faults_.grant_withheld_at;
}

void GigabitBoard::write_eecd(uint32_t value) {
    if (value & kEecdErrorClear)
        regs_.set(kEecd, regs_.get(kEecd) & ~kEecdErrors);
    const bool request = (value & kEecdReq) != 0;
    const bool granted = !config_.grant_required || (request && !grant_withheld());
    if (!granted)
        return;
    const bool sk = (value & kEecdSk) != 0;
    const bool di = (value & kEecdDi) != 0;
    if (spi_) {
        const bool selected = (value & kEecdCs) == 0; // chip select is active low
        if (selected && !spi_->selected()) {
            ++counters_.spi_selects;
            if ((regs_.get(kSwFwSync) & 1u) == 0 || !request)
                ++counters_.unguarded_selects;
        }
        spi_->drive(selected, sk, di);
    } else {
        microwire_->drive((value & kEecdCs) != 0, sk, di);
    }
}

void GigabitBoard::write_eerd(uint32_t value) {
    if ((value & kEerdStart) == 0)
        return;
    ++counters_.eerd_reads;
    const uint32_t address = (value >> 2) & 0x3FFFu;
    if (faults_.eerd_never_done) {
        regs_.set(kEerd, value & ~kEerdDone);
        return;
    }
    std::vector<uint16_t>& words = nvm();
    const uint16_t word = words[address % words.size()];
    regs_.set(kEerd, static_cast<uint32_t>(word) << 16 | address << 2 | kEerdDone);
}

// ---- I2C command ---------------------------------------------------------------------------------

void GigabitBoard::write_i2ccmd(uint32_t value) {
    if (faults_.i2ccmd_never_ready) {
        regs_.set(kI2cCmd, value & ~kI2cCmdReady);
        return;
    }
    const uint32_t address = (value >> 24) & 0x7u;
    const uint32_t reg = (value >> 16) & 0xFFu;
    const bool read = (value & kI2cCmdRead) != 0;
    uint32_t result = (value & ~0xFFFFu) | kI2cCmdReady;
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
        result |= kI2cCmdError;
    }
    regs_.set(kI2cCmd, result);
}

// ---- host interface ----------------------------------------------------------------------------

void GigabitBoard::write_hicr(uint32_t value) {
    if ((value & kHicrCommand) == 0 || (value & kHicrEnable) == 0 || !firmware_ || faults_.firmware_silent)
        return;
    ++counters_.firmware_commands;
    const bool ok = firmware_(*this);
    const uint32_t done = value & ~kHicrCommand;
    regs_.set(kHicr, ok ? done | kHicrStatusValid : done & ~kHicrStatusValid);
}

// ---- bit-banged I2C -----------------------------------------------------------------------------

void GigabitBoard::drive_i2c_lines(uint32_t value) {
    // With its output switched off the clock line keeps the level it had;
    // with its output off the data line is released.
    const bool scl = (value & kI2cClkOeN) ? i2c_.scl() : (value & kI2cClkOut) != 0;
    const bool sda = (value & kI2cDataOeN) ? true : (value & kI2cDataOut) != 0;
    i2c_.drive(scl, sda);
}

} // namespace sim
