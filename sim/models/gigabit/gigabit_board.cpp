/*
 * Builds the board's register file, brings it to its power-on state and routes host accesses into
 * it; the CTRL, STATUS, CTRL_EXT and I2CCMD hooks follow. A constructor mounts the blocks, builds
 * the data path and then resets. From there a 32-bit aligned access goes through the register
 * file, which calls the row hooks, while other accesses take its plain path. The hooks share state
 * through the board: they read and store registers in regs_, consult faults_ and call into the
 * data path, the clock block and the NVM.
 */
#include "gigabit_board.h"

#include "gigabit_blocks.h"
#include "gigabit_ondie.h"
#include "gigabit_sriov.h"

namespace sim {

namespace {

constexpr uint32_t kAddressValid = 0x80000000; // RAH

// Exchanges the two low bytes and ignores the upper half, so a whole I2CCMD value can be passed
// in: 0x08051234 gives 0x3412.
uint16_t swap16(uint32_t value) { return static_cast<uint16_t>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF)); }

} // namespace

// reset() has to come last: it presets values in the mounted register file and calls the ring
// engine.
GigabitBoard::GigabitBoard(std::shared_ptr<SpiEeprom> eeprom, const Config& config,
                           std::shared_ptr<GigabitPacketBuffer> packet_buffer)
    : config_(config), spi_(std::move(eeprom)), packet_buffer_(std::move(packet_buffer)),
      blocks_(std::make_unique<Blocks>(*this)) {
    blocks_->mount(*this);
    data_path_.build();
    reset();
}

// With this constructor spi_ stays null, which reset(), nvm() and withhold_grant_after_writes()
// test to tell the two kinds of part apart.
GigabitBoard::GigabitBoard(std::shared_ptr<MicrowireEeprom> eeprom, const Config& config,
                           std::shared_ptr<GigabitPacketBuffer> packet_buffer)
    : config_(config), microwire_(std::move(eeprom)), packet_buffer_(std::move(packet_buffer)),
      blocks_(std::make_unique<Blocks>(*this)) {
    blocks_->mount(*this);
    data_path_.build();
    reset();
}

// Defined here because destroying the unique_ptr to Blocks needs the complete type, which
// gigabit_board.h only declares.
GigabitBoard::~GigabitBoard() = default;

// The board's mount table: the shared engines, then the board's blocks, each
// with its rows at its base and, for a block that keeps one, its memory
// window. Where two blocks have rows at one offset the later one refines
// the register. The Qav scheduler (with Config::qav), the virtual
// functions' mailboxes (sriov().attach) and the on-die-NVM controller
// (ondie().enable) mount themselves after these.
void GigabitBoard::Blocks::mount(GigabitBoard& board) {
    ModelRegisterFile& regs = board.regs_;
    // Order matters where offsets overlap: a block that refines another's register has to stand
    // after it.
    const BlockMount table[] = {
        {.block = &board.mdio_block_, .base = kMdic},
        {.block = &board.nvm_control_},
        {.block = &board.semaphores_},
        {.block = &board.host_interface_,
         .base = kHostRam,
         .window_base = kHostRam,
         .window_bytes = 4 * HostInterfaceBlock::kRamDwords},
        {.block = &board.time_},
        {.block = &board.i2c_.lines_},
        {.block = &board.i2c_},
        {.block = &board.interrupts_},
        {.block = &queues},
        {.block = &board.data_path_.statistics_, .listed = false},
        {.block = &packet_buffer, .window_base = kFifoWindow, .window_bytes = 0x10000},
        {.block = &caches,
         .window_base = kRxCacheWindow,
         .window_bytes = kTxCacheWindow + 0x1000 - kRxCacheWindow,
         .rows = false},
        {.block = &board.features_},
        {.block = &board.thermal_, .base = kThermal},
        {.block = &board.control_},
    };
    regs.mount(table);
    // A register test's stuck bits.
    regs.stick_bits(&board.faults_.stuck_offset, &board.faults_.stuck_bits);
    if (board.config_.qav)
        board.qav_.mount_in(regs);
    // The hooks below hold pointers to the board's parts, which live as
    // long as the board.
    ModelRegisterFile* file = &regs;
    // Uses plain get() and set(), so toggling the pin does not run the CTRL write hook and its
    // resets.
    board.time_.on_target([file] { file->set(kCtrl, file->get(kCtrl) ^ kCtrlSdp0); });
    NvmControlBlock& nvm = board.nvm_control_;
    nvm.attach(board.spi_.get());
    nvm.attach(board.microwire_.get());
    // The error-clear bit, and the on-die-NVM controller's flash update.
    OnDie* ondie = &board.ondie_;
    // The hook captures the OnDie block, not its controller, because the controller is null until
    // enable() and has to be looked up at each write.
    nvm.on_lines_written([file, ondie](uint32_t, uint32_t value) {
        if (OnDieNvm* controller = ondie->nvm())
            (void)controller->write32(kEecd, value);
        if (value & kEecdErrorClear)
            file->set(kEecd, file->get(kEecd) & ~kEecdErrors);
    });
    // The on-die-NVM controller's bank and update bits.
    nvm.lines_view([ondie](uint32_t value) { return ondie->nvm() ? ondie->nvm()->eecd_bits(value) : value; });
    // The PLL word of the on-die-NVM controller's PHY.
    MdioBus* mdio = &board.mdio_;
    // Replaces the PHY's data only for register 0x0E on page 0xFC with the controller enabled;
    // other reads pass through unchanged.
    board.mdio_block_.clause22_view([ondie, mdio](uint32_t phy, uint32_t reg, uint16_t data) -> uint16_t {
        if (ondie->nvm() && reg == 0x0E && mdio->phy(phy)->page() == 0xFC)
            return ondie->nvm()->pll_word();
        return data;
    });
}

void GigabitBoard::reset() {
    // Two bits of the function number land in STATUS bits 3:2, so lan_id 3 gives 0xC.
    regs_.set_reset_value(kStatus, (config_.lan_id & 3u) << 2);
    uint32_t eecd = spi_ ? kEecdCs : 0u; // an SPI part starts deselected
    if (config_.nvm_present)
        eecd |= kEecdPresent;
    if (config_.auto_read_done)
        eecd |= kEecdAutoRead;
    // A size_field of 6 sets 0x3000, which stands for 2^12 = 4096 words.
    eecd |= (config_.size_field & 0xFu) << 11;
    if (config_.flash_detected)
        eecd |= kEecdFlashDetected;
    regs_.set_reset_value(kEecd, eecd);
    regs_.set_reset_value(kCtrlExt, config_.ctrl_ext);
    regs_.set_reset_value(kFwsm, config_.fwsm);
    regs_.set_reset_value(kPba, data_path_.pba_value(config_.pba));
    regs_.set_reset_value(kRxPacketBufferSize, config_.rx_packet_buffer_size);
    regs_.set_reset_value(kTxPacketBufferSize, config_.tx_packet_buffer_size);
    regs_.set_reset_value(kSwitchPacketBufferSize, config_.switch_packet_buffer_size);
    regs_.set_reset_value(kPortEnables, config_.port_enables);
    // The circuit breaker's capability bit.
    if (config_.breaker == Breaker::Direct)
        regs_.set_reset_value(0x5B84, 1u << 3);
    // The configured values above must be in place before this call applies them. The receive
    // address is loaded afterwards, or the reset would overwrite it.
    regs_.reset();
    data_path_.rings_->reset();
    control_.load_receive_address();
}

// Returns a reference to the part's own words, so a change through it is seen by the functions
// that share the part.
std::vector<uint16_t>& GigabitBoard::nvm() { return spi_ ? spi_->words() : microwire_->words(); }

uint64_t GigabitBoard::read(uint64_t offset, unsigned width) {
    // Only aligned 32-bit accesses run the register file's full access path; narrower, wider or
    // misaligned ones go to read_plain().
    if (width == 4 && (offset & 3) == 0)
        return regs_.read(static_cast<uint32_t>(offset));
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

const RegisterSpec GigabitBoard::Control::kRows[3] = {
    hook("CTRL", kCtrl, read_hook<&Control::read_ctrl>(), write_hook<&Control::write_ctrl>()),
    hook("STATUS", kStatus, read_hook<&Control::read_status>(), nullptr),
    hook("CTRL_EXT", kCtrlExt, nullptr, write_hook<&Control::write_ctrl_ext>()),
};

std::span<const RegisterSpec> GigabitBoard::Control::rows() const { return kRows; }

// A target time reached toggles the software-definable pin before the read.
uint32_t GigabitBoard::Control::read_ctrl(uint32_t, uint32_t value) {
    // The value passed in predates advance(), which may toggle the pin. XORing in just the bits
    // that changed keeps the rest of the value: a toggle gives 0x40000 and flips bit 18, and two
    // toggles cancel out.
    const uint32_t stored = board_.regs_.get(kCtrl);
    board_.time_.advance();
    return value ^ (stored ^ board_.regs_.get(kCtrl));
}

void GigabitBoard::Control::write_ctrl(uint32_t, uint32_t before, uint32_t value) {
    // Either reset bit resets the MAC, but only kCtrlReset also restores register values. The
    // address load follows the restore so that the NVM's address is what remains.
    if (value & (kCtrlReset | kCtrlDeviceReset))
        board_.data_path_.mac_reset();
    if (value & kCtrlReset) {
        restore_reset_values();
        load_receive_address();
    }
    // Acts on the rising edge only, so software that holds the bit over several writes gets one
    // PHY reset.
    if ((value & kCtrlPhyReset) && (before & kCtrlPhyReset) == 0)
        board_.data_path_.phy_reset();
}

uint32_t GigabitBoard::Control::read_status(uint32_t, uint32_t value) { return board_.data_path_.status_value(value); }

void GigabitBoard::Control::write_ctrl_ext(uint32_t, uint32_t, uint32_t value) {
    // Tests the level, not an edge: each write with the bit set loads the address again.
    if (value & kCtrlExtNvmReload)
        load_receive_address();
}

void GigabitBoard::Control::load_receive_address() {
    const int section = board_.config_.mac_section;
    if (section < 0)
        return;
    const std::vector<uint16_t>& words = board_.nvm();
    const size_t base = static_cast<size_t>(section);
    // The section needs three words, so the last usable start is size - 3. A section that does not
    // fit leaves the receive address as it was.
    if (base + 3 > words.size())
        return;
    ModelRegisterFile& regs = board_.regs_;
    // The first word is the low half: words 0x1100, 0x3322, 0x5544 give RAL0 0x33221100 and RAH0
    // 0x80005544.
    regs.set(kRal0, static_cast<uint32_t>(words[base]) | static_cast<uint32_t>(words[base + 1]) << 16);
    regs.set(kRah0, words[base + 2] | kAddressValid);
}

void GigabitBoard::Control::set_status_bits(uint32_t bits) {
    // Starts from the reset value, not the current one, so each call replaces the bits of the call
    // before and keeps the function number.
    board_.regs_.set(kStatus, board_.regs_.reset_value(kStatus) | bits);
}

uint32_t GigabitBoard::Control::eecd_errors() const { return board_.regs_.get(kEecd) & kEecdErrors; }

void GigabitBoard::Control::set_eecd_errors(uint32_t bits) {
    ModelRegisterFile& regs = board_.regs_;
    // Both masks confine the change to the error field; stray bits in the argument are dropped.
    regs.set(kEecd, (regs.get(kEecd) & ~kEecdErrors) | (bits & kEecdErrors));
}

void GigabitBoard::Control::set_flash_detected(bool detected) {
    const uint32_t eecd = board_.regs_.get(kEecd) & ~kEecdFlashDetected;
    board_.regs_.set(kEecd, detected ? eecd | kEecdFlashDetected : eecd);
}

bool GigabitBoard::Control::requested() const { return board_.nvm_control_.requested(); }

void GigabitBoard::Control::withhold_grant_after_writes(uint64_t n) {
    const SpiEeprom* spi = board_.spi_.get();
    // Turns the relative count into an absolute one: with 10 writes committed, n = 3 stores 13.
    // Zero switches the fault off, as does a board without an SPI part.
    board_.faults_.grant_withheld_at = n == 0 || spi == nullptr ? 0 : spi->committed_writes() + n;
}

// ---- I2C ---------------------------------------------------------------------------------------------

const RegisterSpec GigabitBoard::I2c::kRows[1] = {
    hook("I2CCMD", kI2cCmd, nullptr, write_hook<&I2c::write_command>()),
};

std::span<const RegisterSpec> GigabitBoard::I2c::rows() const { return kRows; }

void GigabitBoard::I2c::write_command(uint32_t, uint32_t, uint32_t value) {
    // Returns before any device is reached, so a command under this fault has no effect beyond the
    // stored register.
    if (board_.faults_.i2ccmd_never_ready) {
        set(kI2cCmd, value & ~kI2cCmdReady);
        return;
    }
    const uint32_t address = (value >> 24) & 0x7u;
    const uint32_t reg = (value >> 16) & 0xFFu;
    const bool read = (value & kI2cCmdRead) != 0;
    // Clears the data field, so a read can OR its result in and a write completes with zero data.
    uint32_t result = (value & ~0xFFFFu) | kI2cCmdReady;
    const auto phy = phys_.find(address);
    // A PHY at the address takes precedence over module bytes.
    if (phy != phys_.end()) {
        if (read)
            result |= swap16(phy->second->read(reg));
        else
            phy->second->write(reg, swap16(value));
    } else if (!sfp_.empty() && address <= 1) {
        // The module offset has nine bits, and its top one is the lowest address bit, hence the
        // limit of address 1 above: 0x01050000 selects byte 261. The modulo wraps offsets beyond a
        // short module, and a pair starting at the last byte continues at byte 0.
        const size_t byte = ((value >> 16) & 0x1FFu) % sfp_.size();
        const size_t next = (byte + 1) % sfp_.size();
        if (read) {
            // Module bytes go low byte first, without the swap that PHY data gets.
            result |= sfp_[byte] | static_cast<uint32_t>(sfp_[next]) << 8;
        } else {
            sfp_[byte] = static_cast<uint8_t>(value);
            sfp_[next] = static_cast<uint8_t>(value >> 8);
        }
    } else {
        result |= kI2cCmdError;
    }
    set(kI2cCmd, result);
}

} // namespace sim
