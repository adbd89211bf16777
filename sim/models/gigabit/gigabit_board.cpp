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
    regs_.mount(nvm_control_, 0);
    regs_.mount(semaphores_, 0);
    host_interface_.mount_in(regs_, kHostRam);
    regs_.mount(time_, 0);
    regs_.mount(i2c_lines_, 0);
    time_.on_target([this] { regs_.set(kCtrl, regs_.get(kCtrl) ^ kCtrlSdp0); });
    nvm_control_.attach(spi_.get());
    nvm_control_.attach(microwire_.get());
    // The error-clear bit, and the on-die-NVM controller's flash update.
    nvm_control_.on_lines_written([this](uint32_t, uint32_t value) {
        if (ondie_)
            (void)ondie_->write32(kEecd, value);
        if (value & kEecdErrorClear)
            regs_.set(kEecd, regs_.get(kEecd) & ~kEecdErrors);
    });
    // The on-die-NVM controller's bank and update bits.
    nvm_control_.lines_view([this](uint32_t value) { return ondie_ ? ondie_->eecd_bits(value) : value; });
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
    // The blocks' registers: the MDIO command, the NVM control, the
    // semaphores, the host interface.
    bool mounted = false;
    value = regs_.read(offset, &mounted);
    if (mounted)
        return value;
    switch (offset) {
    case kStatus:
        return status_value(value);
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
    bool mounted = false;
    const uint32_t before = regs_.write(offset, value, &mounted);
    // The Qav scheduler's counters; its frames due go first (any write,
    // a block's too, may change what can be sent).
    if (qav_write(offset, value, before) || mounted)
        return;
    if (!(ondie_ && OnDieNvm::owns(offset)) &&
        (data_path_write(offset, value, before) || features_write(offset, value)))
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
    case kI2cCmd:
        write_i2ccmd(value);
        return;
    default:
        if (ondie_)
            (void)ondie_->write32(offset, value);
        return;
    }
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

} // namespace sim
