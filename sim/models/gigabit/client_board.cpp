// The board's construction, access and reset for both tables, and the
// older families' own hook rows.
#include "client_board.h"

namespace sim {

namespace client_board {

constexpr uint32_t kEecdBankValid = 0x00000300u;
constexpr uint32_t kEecdBank1 = 0x00400000u;
constexpr uint32_t kEecdPresent = 0x00000100u;

// The configuration with the table's defaults for what it leaves unset.
ClientGigabitBoard::Config with_defaults(ClientGigabitBoard::Config config) {
    const bool chipset = ClientGigabitBoard::type_of(config.device_id) != 0;
    if (!config.revision_id)
        config.revision_id = chipset ? 0 : 1;
    if (!config.fwsm)
        config.fwsm = chipset ? 0x00008040u : 0u;
    return config;
}

} // namespace client_board

unsigned ClientGigabitBoard::type_of(uint16_t device_id) {
    for (const DeviceTypeRow& row : kDeviceTypes)
        if (device_id >= row.first && device_id <= row.last)
            return row.type;
    return 0;
}

ClientGigabitBoard::ClientGigabitBoard(const Config& config, std::shared_ptr<SpiEeprom> spi)
    : config_(client_board::with_defaults(config)), spi_(std::move(spi)) {
    mount_blocks();
    if (config_.size_word_read_only)
        spi_->set_read_only_word(0x12);
    reset();
}

ClientGigabitBoard::ClientGigabitBoard(const Config& config, std::shared_ptr<MicrowireEeprom> microwire)
    : config_(client_board::with_defaults(config)), microwire_(std::move(microwire)) {
    mount_blocks();
    reset();
}

ClientGigabitBoard::ClientGigabitBoard(const Config& config, std::shared_ptr<SpiFlash> flash)
    : config_(client_board::with_defaults(config)), shadow_(kFlashNvmWords, 0xFFFF), serial_flash_(std::move(flash)) {
    mount_blocks();
    reset();
}

ClientGigabitBoard::ClientGigabitBoard(const Config& config, std::shared_ptr<ChipsetFlashController> flash)
    : config_(client_board::with_defaults(config)), chipset_flash_(std::move(flash)) {
    mount_blocks();
    reset();
}

// The table the device id picks.
void ClientGigabitBoard::mount_blocks() {
    if (type_ != 0) {
        mdio_.attach_target(&phy_);
        const BlockMount chipset[] = {
            {.block = &mdio_block_, .base = kMdic}, {.block = &semaphores_}, {.block = &chipset_own_}};
        regs_.mount(chipset);
        return;
    }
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
            nvm_flash_.start_commit();
    });
    nvm_control_.lines_view([this](uint32_t value) { return nvm_flash_.eecd_value(value); });
    semaphores_.refuse_flag_when(&faults_.mdio_owner_held);
    // The firmware reset around a flash commit and the size-word unlock.
    host_interface_.on_other_write([this](uint32_t value) { nvm_flash_.write_hicr(value); });
    // The wolsenn types' PHY as its power state shows it.
    mdio_block_.clause22_view([this](uint32_t, uint32_t reg, uint16_t data) { return type8_phy_view(reg, data); });
}

void ClientGigabitBoard::reset() {
    if (type_ != 0) {
        regs_.set_reset_value(kStrap, config_.strap);
        uint32_t eecd = client_board::kEecdPresent;
        if (type_ <= 20 && config_.eecd_bank >= 0)
            eecd |= client_board::kEecdBankValid | (config_.eecd_bank == 1 ? client_board::kEecdBank1 : 0u);
        regs_.set_reset_value(kEecd, type_ >= 24 ? 0u : eecd);
        regs_.set_reset_value(kFextnvm, config_.fextnvm);
        regs_.set_reset_value(kExtcnfCtrl, config_.extcnf_ctrl);
        regs_.set_reset_value(kExtcnfSize, config_.extcnf_size);
        regs_.set_reset_value(kPba, config_.pba);
        regs_.set_reset_value(kFwsm, *config_.fwsm);
        regs_.set_reset_value(kStatus, kStatusLanInitDone);
        regs_.reset();
        zolfen_.fill(0);
        lanphypc_asserted_ = false;
        lanphypc_done_in_ = 0;
        return;
    }
    regs_.set_reset_value(kStatus, (config_.lan_id & 1u) << 2 | config_.status);
    // An SPI part starts deselected (its chip select is low active).
    regs_.set_reset_value(kEecd, config_.eecd | (spi_ ? kEecdCs : 0u));
    regs_.set_reset_value(kFwsm, *config_.fwsm);
    regs_.set_reset_value(kManc, config_.manc);
    if (faults_.config_never_done)
        regs_.set_reset_value(kMngCfg, 0);
    regs_.reset();
    commit_busy_left_ = 0;
    unlock_busy_left_ = 0;
    erase_busy_left_ = 0;
    if (config_.nvm == NvmKind::OnBoardFlash) {
        nvm_flash_.load_shadow_from_flash();
        // The hardware loads the flash opcodes from the NVM: the sector
        // erase from word 0x11, the device erase from word 0x4A, 4 KB
        // sectors when word 0x12 bits 3:2 are 01b.
        const uint32_t flop =
            (shadow_[0x11] & 0xFF00u) | (shadow_[0x4A] >> 8) | ((shadow_[0x12] & 0xCu) == 0x4u ? 0x10000u : 0u);
        regs_.set_reset_value(kFlop, flop);
        regs_.set(kFlop, flop);
    }
    own_.load_receive_address();
}

void ClientGigabitBoard::OwnRegisters::full_reset(bool through_port) {
    ++board_.counters_.resets;
    if (through_port)
        ++board_.counters_.port_resets;
    // A MAC reset keeps the PHY and the parts, reloads the address and
    // finishes the NVM auto-read.
    load_receive_address();
    if (board_.config_.nvm == NvmKind::OnBoardFlash)
        board_.nvm_flash_.load_shadow_from_flash();
    board_.reset_phy_power();
}

void ClientGigabitBoard::OwnRegisters::load_receive_address() {
    if (!board_.config_.loads_mac)
        return;
    const std::vector<uint16_t>& words = board_.nvm();
    if (words.size() < 3)
        return;
    uint32_t high = words[2];
    if (board_.config_.lan_id == 1)
        high ^= 0x0100u; // the second port's address ends one bit apart
    // What the registers read after a reset, too.
    const uint32_t low = static_cast<uint32_t>(words[0]) | static_cast<uint32_t>(words[1]) << 16;
    board_.regs_.set_reset_value(kRal0, low);
    board_.regs_.set_reset_value(kRah0, high | kAddressValid);
    board_.regs_.set(kRal0, low);
    board_.regs_.set(kRah0, high | kAddressValid);
}

std::vector<uint16_t>& ClientGigabitBoard::nvm() {
    if (spi_)
        return spi_->words();
    if (microwire_)
        return microwire_->words();
    return shadow_;
}

void ClientGigabitBoard::set_status_bits(uint32_t bits) {
    regs_.set_reset_value(kStatus, (config_.lan_id & 1u) << 2 | bits);
    regs_.set(kStatus, regs_.reset_value(kStatus));
}

void ClientGigabitBoard::script_rxcw(std::vector<uint32_t> words) { rxcw_script_.assign(words.begin(), words.end()); }

// Type 25's flash controller lies in BAR 0; every other access is the
// mount table's.
uint64_t ClientGigabitBoard::read(uint64_t offset, unsigned width) {
    if (chipset_flash_ && offset >= kFlashWindow && offset < kFlashWindow + kFlashWindowSize)
        return chipset_flash_->read(offset - kFlashWindow, width);
    if (width == 4 && (offset & 3) == 0)
        return regs_.read(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

// A write keeps the bits the register implements.
void ClientGigabitBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (chipset_flash_ && offset >= kFlashWindow && offset < kFlashWindow + kFlashWindowSize) {
        chipset_flash_->write(offset - kFlashWindow, width, value);
        return;
    }
    if (width == 4 && (offset & 3) == 0) {
        const uint32_t offset32 = static_cast<uint32_t>(offset);
        regs_.write(offset32, static_cast<uint32_t>(value) & implemented_bits(offset32));
        return;
    }
    regs_.write_plain(offset, width, value);
}

// ---- side effects --------------------------------------------------------------------------------

// clang-format off
const RegisterSpec ClientGigabitBoard::OwnRegisters::kRows[8] = {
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
    {.name = "STATUS", .offset = kStatus, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_status>()},
};
// clang-format on

std::span<const RegisterSpec> ClientGigabitBoard::OwnRegisters::rows() const { return kRows; }

// The MDIO data pin (hallobrin) or the lumbrick flash's data out, as the
// lines drive them.
uint32_t ClientGigabitBoard::OwnRegisters::read_ctrl(uint32_t, uint32_t value) {
    ClientGigabitBoard& board = board_;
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

void ClientGigabitBoard::OwnRegisters::write_ctrl(uint32_t, uint32_t before, uint32_t value) {
    // CTRL bit 31 drives the PHY's reset pin: raising it resets the PHY on
    // the management bus, which takes it out of loopback.
    if (board_.config_.family != LegacyFamily::Hallobrin && (value & kCtrlPhyReset) && !(before & kCtrlPhyReset))
        board_.reset_phy();
    ctrl_written(value);
}

uint32_t ClientGigabitBoard::OwnRegisters::read_status(uint32_t, uint32_t value) { return board_.status_value(value); }

void ClientGigabitBoard::OwnRegisters::write_ctrl_alias(uint32_t, uint32_t, uint32_t value) {
    if (value & kCtrlReset)
        full_reset(false);
}

void ClientGigabitBoard::OwnRegisters::write_ctrl_ext(uint32_t, uint32_t, uint32_t value) { ctrl_ext_written(value); }

uint32_t ClientGigabitBoard::OwnRegisters::read_fla(uint32_t, uint32_t value) {
    return board_.flash_lines_.fla_value(value);
}

void ClientGigabitBoard::OwnRegisters::write_fla(uint32_t, uint32_t, uint32_t value) {
    board_.flash_lines_.write_fla(value);
}

uint32_t ClientGigabitBoard::OwnRegisters::read_interconnect(uint32_t, uint32_t value) {
    return board_.interconnect_.control() | (value & kInterconnectManaged);
}

void ClientGigabitBoard::OwnRegisters::write_interconnect(uint32_t, uint32_t, uint32_t value) {
    board_.interconnect_.write_control(value);
}

// The receive configuration words scripted, one per read; the last stays.
// Unscripted, a port whose wire gives link is in sync with its partner (the
// plug hands back the port's own ordered sets, idles once negotiated).
uint32_t ClientGigabitBoard::OwnRegisters::read_rxcw(uint32_t, uint32_t) {
    ClientGigabitBoard& board = board_;
    constexpr uint32_t kRxcwSync = 0x40000000;
    if (board.rxcw_script_.empty() && board.data_path_.wire().link())
        return board.rxcw_last_ | kRxcwSync;
    if (!board.rxcw_script_.empty()) {
        board.rxcw_last_ = board.rxcw_script_.front();
        if (board.rxcw_script_.size() > 1)
            board.rxcw_script_.pop_front();
    }
    return board.rxcw_last_;
}

uint32_t ClientGigabitBoard::OwnRegisters::read_fwsm(uint32_t, uint32_t value) {
    return board_.nvm_flash_.fwsm_poll(value);
}

void ClientGigabitBoard::OwnRegisters::ctrl_written(uint32_t value) {
    if (value & kCtrlReset)
        full_reset(false);
    if (board_.config_.family == LegacyFamily::Hallobrin) {
        // The station drives the clock pin and, while its direction bit is
        // set, the data pin.
        board_.mdio_lines_.drive((value & kCtrlMdioClock) != 0, (value & kCtrlMdioData) != 0,
                                 (value & kCtrlMdioDataOut) != 0);
    } else if (board_.config_.flash == FlashKind::SerialOnCtrlLines) {
        board_.flash_lines_.drive_ctrl_line_flash();
    }
}

void ClientGigabitBoard::OwnRegisters::ctrl_ext_written(uint32_t value) {
    if (value & kCtrlExtNvmReload) {
        load_receive_address();
        if (board_.config_.nvm == NvmKind::OnBoardFlash)
            board_.nvm_flash_.load_shadow_from_flash();
    }
    if (board_.config_.family == LegacyFamily::Hallobrin) {
        // The PHY's reset pin, driven low, holds the PHY in reset.
        if ((value & kCtrlExtPhyResetOut) && (value & kCtrlExtPhyReset) == 0) {
            ++board_.counters_.phy_resets;
            board_.mdio_lines_.reset();
        }
    } else if (board_.config_.flash == FlashKind::SerialOnCtrlLines) {
        board_.flash_lines_.drive_ctrl_line_flash();
    }
}

} // namespace sim
