#include "legacy_board.h"

namespace sim {

namespace {

constexpr uint32_t kAddressValid = 0x80000000; // RAH

} // namespace

LegacyGigabitBoard::LegacyGigabitBoard(const Config& config, std::shared_ptr<SpiEeprom> spi)
    : config_(config), spi_(std::move(spi)) {
    mount_blocks();
    if (config_.size_word_read_only)
        spi_->set_read_only_word(0x12);
    reset();
}

LegacyGigabitBoard::LegacyGigabitBoard(const Config& config, std::shared_ptr<MicrowireEeprom> microwire)
    : config_(config), microwire_(std::move(microwire)) {
    mount_blocks();
    reset();
}

LegacyGigabitBoard::LegacyGigabitBoard(const Config& config, std::shared_ptr<SpiFlash> flash)
    : config_(config), shadow_(kFlashNvmWords, 0xFFFF), serial_flash_(std::move(flash)) {
    mount_blocks();
    reset();
}

void LegacyGigabitBoard::mount_blocks() {
    const BlockMount table[] = {
        {.block = &mdio_block_, .base = kMdic},
        {.block = &nvm_control_},
        {.block = &semaphores_},
        {.block = &host_interface_,
         .base = kHostRam,
         .window_base = kHostRam,
         .window_bytes = 4 * HostInterfaceBlock::kRamDwords},
        {.block = &interrupts_},
        {.block = &data_path_},
        {.block = &data_path_.counter_block(), .listed = false},
        {.block = &own_},
    };
    regs_.mount(table);
    // A register test's stuck bits.
    regs_.stick_bits(&faults_.stuck_offset, &faults_.stuck_bits);
    nvm_control_.attach(spi_.get());
    nvm_control_.attach(microwire_.get());
    nvm_control_.serve_words(&nvm());
    // An NVM kept in the serial flash: EECD bit 19 commits the shadow and
    // reads set while the commit runs.
    nvm_control_.on_lines_written([this](uint32_t, uint32_t value) {
        if ((value & kEecdCommit) && config_.nvm == NvmKind::OnBoardFlash)
            start_commit();
    });
    nvm_control_.lines_view([this](uint32_t value) { return eecd_value(value); });
    semaphores_.refuse_flag_when(&faults_.mdio_owner_held);
    // The firmware reset around a flash commit and the size-word unlock.
    host_interface_.on_other_write([this](uint32_t value) { write_hicr(value); });
    // The wolsenn types' PHY as its power state shows it.
    mdio_block_.clause22_view([this](uint32_t, uint32_t reg, uint16_t data) { return type8_phy_view(reg, data); });
}

void LegacyGigabitBoard::reset() {
    regs_.set_reset_value(kStatus, (config_.lan_id & 1u) << 2 | config_.status);
    // An SPI part starts deselected (its chip select is low active).
    regs_.set_reset_value(kEecd, config_.eecd | (spi_ ? kEecdCs : 0u));
    regs_.set_reset_value(kFwsm, config_.fwsm);
    regs_.set_reset_value(kManc, config_.manc);
    if (faults_.config_never_done)
        regs_.set_reset_value(kMngCfg, 0);
    regs_.reset();
    commit_busy_left_ = 0;
    unlock_busy_left_ = 0;
    erase_busy_left_ = 0;
    if (config_.nvm == NvmKind::OnBoardFlash) {
        load_shadow_from_flash();
        // The hardware loads the flash opcodes from the NVM: the sector
        // erase from word 0x11, the device erase from word 0x4A, 4 KB
        // sectors when word 0x12 bits 3:2 are 01b.
        const uint32_t flop =
            (shadow_[0x11] & 0xFF00u) | (shadow_[0x4A] >> 8) | ((shadow_[0x12] & 0xCu) == 0x4u ? 0x10000u : 0u);
        regs_.set_reset_value(kFlop, flop);
        regs_.set(kFlop, flop);
    }
    load_receive_address();
}

void LegacyGigabitBoard::full_reset(bool through_port) {
    ++counters_.resets;
    if (through_port)
        ++counters_.port_resets;
    // A MAC reset keeps the PHY and the parts, reloads the address and
    // finishes the NVM auto-read.
    load_receive_address();
    if (config_.nvm == NvmKind::OnBoardFlash)
        load_shadow_from_flash();
    reset_phy_power();
}

void LegacyGigabitBoard::load_receive_address() {
    if (!config_.loads_mac)
        return;
    const std::vector<uint16_t>& words = nvm();
    if (words.size() < 3)
        return;
    uint32_t high = words[2];
    if (config_.lan_id == 1)
        high ^= 0x0100u; // the second port's address ends one bit apart
    // What the registers read after a reset, too.
    const uint32_t low = static_cast<uint32_t>(words[0]) | static_cast<uint32_t>(words[1]) << 16;
    regs_.set_reset_value(kRal0, low);
    regs_.set_reset_value(kRah0, high | kAddressValid);
    regs_.set(kRal0, low);
    regs_.set(kRah0, high | kAddressValid);
}

std::vector<uint16_t>& LegacyGigabitBoard::nvm() {
    if (spi_)
        return spi_->words();
    if (microwire_)
        return microwire_->words();
    return shadow_;
}

void LegacyGigabitBoard::set_status_bits(uint32_t bits) {
    regs_.set_reset_value(kStatus, (config_.lan_id & 1u) << 2 | bits);
    regs_.set(kStatus, regs_.reset_value(kStatus));
}

void LegacyGigabitBoard::script_rxcw(std::vector<uint32_t> words) { rxcw_script_.assign(words.begin(), words.end()); }

uint64_t LegacyGigabitBoard::read(uint64_t offset, unsigned width) {
    if (width == 4 && (offset & 3) == 0)
        return regs_.read(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

// A write keeps the bits the register implements.
void LegacyGigabitBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width == 4 && (offset & 3) == 0) {
        const uint32_t offset32 = static_cast<uint32_t>(offset);
        regs_.write(offset32, static_cast<uint32_t>(value) & implemented_bits(offset32));
        return;
    }
    regs_.write_plain(offset, width, value);
}

// ---- side effects --------------------------------------------------------------------------------

// clang-format off
const RegisterSpec LegacyGigabitBoard::OwnRegisters::kRows[7] = {
    {.name = "CTRL", .offset = kCtrl, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_ctrl>(), .on_write = write_hook<&OwnRegisters::write_ctrl>()},
    {.name = "CTRL_ALIAS", .offset = kCtrlAlias, .access = Access::ReadWrite, .bits = 0,
     .on_write = write_hook<&OwnRegisters::write_ctrl_alias>()},
    {.name = "CTRL_EXT", .offset = kCtrlExt, .access = Access::ReadWrite, .bits = 0,
     .on_write = write_hook<&OwnRegisters::write_ctrl_ext>()},
    {.name = "FLA", .offset = kFla, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_fla>(), .on_write = write_hook<&OwnRegisters::write_fla>()},
    {.name = "ZOLFEN_CTRL_STA", .offset = kInterconnect, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_interconnect>(),
     .on_write = write_hook<&OwnRegisters::write_interconnect>()},
    {.name = "RXCW", .offset = kRxcw, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_rxcw>()},
    {.name = "FWSM", .offset = kFwsm, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_fwsm>()},
};
// clang-format on

std::span<const RegisterSpec> LegacyGigabitBoard::OwnRegisters::rows() const { return kRows; }

// The MDIO data pin (hallobrin) or the lumbrick flash's data out, as the
// lines drive them.
uint32_t LegacyGigabitBoard::OwnRegisters::read_ctrl(uint32_t, uint32_t value) {
    LegacyGigabitBoard& board = board_;
    if (board.config_.family == LegacyFamily::Hallobrin) {
        value &= ~(kCtrlNoSignal | kCtrlMdioData);
        if (board.no_signal_)
            value |= kCtrlNoSignal;
        if ((value & kCtrlMdioDataOut) ? (get(kCtrl) & kCtrlMdioData) != 0 : board.mdio_lines_.data_line())
            value |= kCtrlMdioData;
    } else if (board.config_.flash == FlashKind::SerialOnCtrlLines) {
        value &= ~kCtrlFlashSo;
        if ((get(kCtrlExt) & kCtrlExtFlashEnable) && board.serial_flash_ && board.serial_flash_->data_out())
            value |= kCtrlFlashSo;
    }
    return value;
}

void LegacyGigabitBoard::OwnRegisters::write_ctrl(uint32_t, uint32_t, uint32_t value) { board_.write_ctrl(value); }

void LegacyGigabitBoard::OwnRegisters::write_ctrl_alias(uint32_t, uint32_t, uint32_t value) {
    if (value & kCtrlReset)
        board_.full_reset(false);
}

void LegacyGigabitBoard::OwnRegisters::write_ctrl_ext(uint32_t, uint32_t, uint32_t value) {
    board_.write_ctrl_ext(value);
}

uint32_t LegacyGigabitBoard::OwnRegisters::read_fla(uint32_t, uint32_t value) { return board_.fla_value(value); }

void LegacyGigabitBoard::OwnRegisters::write_fla(uint32_t, uint32_t, uint32_t value) { board_.write_fla(value); }

uint32_t LegacyGigabitBoard::OwnRegisters::read_interconnect(uint32_t, uint32_t value) {
    return board_.interconnect_.control() | (value & kInterconnectManaged);
}

void LegacyGigabitBoard::OwnRegisters::write_interconnect(uint32_t, uint32_t, uint32_t value) {
    board_.interconnect_.write_control(value);
}

// The receive configuration words scripted, one per read; the last stays.
uint32_t LegacyGigabitBoard::OwnRegisters::read_rxcw(uint32_t, uint32_t) {
    LegacyGigabitBoard& board = board_;
    if (!board.rxcw_script_.empty()) {
        board.rxcw_last_ = board.rxcw_script_.front();
        if (board.rxcw_script_.size() > 1)
            board.rxcw_script_.pop_front();
    }
    return board.rxcw_last_;
}

uint32_t LegacyGigabitBoard::OwnRegisters::read_fwsm(uint32_t, uint32_t value) { return board_.fwsm_poll(value); }

void LegacyGigabitBoard::write_ctrl(uint32_t value) {
    if (value & kCtrlReset)
        full_reset(false);
    if (config_.family == LegacyFamily::Hallobrin) {
        // The station drives the clock pin and, while its direction bit is
        // set, the data pin.
        mdio_lines_.drive((value & kCtrlMdioClock) != 0, (value & kCtrlMdioData) != 0, (value & kCtrlMdioDataOut) != 0);
    } else if (config_.flash == FlashKind::SerialOnCtrlLines) {
        drive_ctrl_line_flash();
    }
}

void LegacyGigabitBoard::write_ctrl_ext(uint32_t value) {
    if (value & kCtrlExtNvmReload) {
        load_receive_address();
        if (config_.nvm == NvmKind::OnBoardFlash)
            load_shadow_from_flash();
    }
    if (config_.family == LegacyFamily::Hallobrin) {
        // The PHY's reset pin, driven low, holds the PHY in reset.
        if ((value & kCtrlExtPhyResetOut) && (value & kCtrlExtPhyReset) == 0) {
            ++counters_.phy_resets;
            mdio_lines_.reset();
        }
    } else if (config_.flash == FlashKind::SerialOnCtrlLines) {
        drive_ctrl_line_flash();
    }
}

} // namespace sim
