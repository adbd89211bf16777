#include "gigabit_board.h"

#include "gigabit_blocks.h"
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

// The board's mount table: the shared engines, then the board's blocks, each
// with its rows at its base and, for a block that keeps one, its memory
// window. Where two blocks have rows at one offset the later one refines
// the register. The Qav scheduler (with Config::qav), the virtual
// functions' mailboxes (attach_sriov) and the on-die-NVM controller
// (enable_ondie) mount themselves after these.
void GigabitBoard::mount_blocks() {
    blocks_ = std::make_unique<Blocks>(*this);
    const BlockMount table[] = {
        {.block = &mdio_block_, .base = kMdic},
        {.block = &nvm_control_},
        {.block = &semaphores_},
        {.block = &host_interface_,
         .base = kHostRam,
         .window_base = kHostRam,
         .window_bytes = 4 * HostInterfaceBlock::kRamDwords},
        {.block = &time_},
        {.block = &i2c_lines_},
        {.block = &blocks_->interrupts},
        {.block = &blocks_->queues},
        {.block = &blocks_->statistics},
        {.block = &blocks_->packet_buffer, .window_base = kFifoWindow, .window_bytes = 0x10000},
        {.block = &blocks_->caches,
         .window_base = kRxCacheWindow,
         .window_bytes = kTxCacheWindow + 0x1000 - kRxCacheWindow,
         .rows = false},
        {.block = &blocks_->features},
        {.block = &blocks_->thermal, .base = kThermal},
        {.block = &blocks_->own},
    };
    regs_.mount(table);
    if (config_.qav)
        blocks_->qav.mount_in(regs_);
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
        const uint32_t value = regs_.read(static_cast<uint32_t>(offset));
        // A stuck-bit fault (register tests).
        return offset == faults_.stuck_offset ? value | faults_.stuck_bits : value;
    }
    return regs_.read_plain(offset, width);
}

void GigabitBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width == 4 && (offset & 3) == 0) {
        regs_.write(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

// ---- the board's own registers -------------------------------------------------------------------

const RegisterSpec GigabitBoard::OwnRegisters::kRows[4] = {
    hook("CTRL", kCtrl, read_hook<&OwnRegisters::read_ctrl>(), write_hook<&OwnRegisters::write_ctrl>()),
    hook("STATUS", kStatus, read_hook<&OwnRegisters::read_status>(), nullptr),
    hook("CTRL_EXT", kCtrlExt, nullptr, write_hook<&OwnRegisters::write_ctrl_ext>()),
    hook("I2CCMD", kI2cCmd, nullptr, write_hook<&OwnRegisters::write_i2ccmd>()),
};

std::span<const RegisterSpec> GigabitBoard::OwnRegisters::rows() const { return kRows; }

// A target time reached toggles the software-definable pin before the read.
uint32_t GigabitBoard::OwnRegisters::read_ctrl(uint32_t, uint32_t value) {
    const uint32_t stored = board_.regs_.get(kCtrl);
    board_.time_.advance();
    return value ^ (stored ^ board_.regs_.get(kCtrl));
}

void GigabitBoard::OwnRegisters::write_ctrl(uint32_t, uint32_t before, uint32_t value) {
    if (value & (kCtrlReset | kCtrlDeviceReset))
        board_.mac_reset();
    if (value & kCtrlReset) {
        board_.restore_reset_values();
        board_.load_receive_address();
    }
    if ((value & kCtrlPhyReset) && (before & kCtrlPhyReset) == 0)
        board_.phy_reset();
}

uint32_t GigabitBoard::OwnRegisters::read_status(uint32_t, uint32_t value) { return board_.status_value(value); }

void GigabitBoard::OwnRegisters::write_ctrl_ext(uint32_t, uint32_t, uint32_t value) {
    if (value & kCtrlExtNvmReload)
        board_.load_receive_address();
}

void GigabitBoard::OwnRegisters::write_i2ccmd(uint32_t, uint32_t, uint32_t value) {
    ModelRegisterFile& regs = board_.regs_;
    if (board_.faults_.i2ccmd_never_ready) {
        regs.set(kI2cCmd, value & ~kI2cCmdReady);
        return;
    }
    const uint32_t address = (value >> 24) & 0x7u;
    const uint32_t reg = (value >> 16) & 0xFFu;
    const bool read = (value & kI2cCmdRead) != 0;
    uint32_t result = (value & ~0xFFFFu) | kI2cCmdReady;
    std::vector<uint8_t>& sfp = board_.sfp_;
    const auto phy = board_.i2c_phys_.find(address);
    if (phy != board_.i2c_phys_.end()) {
        if (read)
            result |= swap16(phy->second->read(reg));
        else
            phy->second->write(reg, swap16(value));
    } else if (!sfp.empty() && address <= 1) {
        const size_t byte = ((value >> 16) & 0x1FFu) % sfp.size();
        const size_t next = (byte + 1) % sfp.size();
        if (read) {
            result |= sfp[byte] | static_cast<uint32_t>(sfp[next]) << 8;
        } else {
            sfp[byte] = static_cast<uint8_t>(value);
            sfp[next] = static_cast<uint8_t>(value >> 8);
        }
    } else {
        result |= kI2cCmdError;
    }
    regs.set(kI2cCmd, result);
}

} // namespace sim
