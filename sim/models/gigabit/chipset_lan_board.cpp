/*
 * Turns register accesses into the side effects of the LAN function. Aligned 32-bit accesses go
 * through read32() and write32(), which let the register file and its mounted blocks act first and
 * add the board's own behaviour only for registers no block has handled. Other widths use the
 * register file's plain access and skip those hooks. The PHY supplies the link bits of STATUS,
 * while CTRL writes reset the PHY and start the countdown that later CTRL_EXT reads finish.
 */
#include "chipset_lan_board.h"

namespace sim {

namespace {
constexpr uint32_t kEecdBankValid = 0x00000300u;
constexpr uint32_t kEecdBank1 = 0x00400000u;
// This is also the low bit of the bank-valid field, so a set bit 8 alone does not mean a valid
// bank; both bits 9:8 must be set.
constexpr uint32_t kEecdPresent = 0x00000100u;
} // namespace

// Ranges include both ends and the first match wins: 0x10EB falls in 0x10EA-0x10EB and gives type
// 22.
unsigned ChipsetLanBoard::type_of(uint16_t device_id) {
    for (const DeviceTypeRow& row : kDeviceTypes)
        if (device_id >= row.first && device_id <= row.last)
            return row.type;
    return 0;
}

// The MDIO bus is handed the address of phy_, and the command and semaphore blocks are built on
// this object's faults_ and counters_, so those members must be declared before the blocks.
// reset() comes last because it needs type_ and config_.
ChipsetLanBoard::ChipsetLanBoard(const Config& config, std::shared_ptr<ChipsetFlashController> flash)
    : config_(config), type_(type_of(config.device_id)), phy_(config.phy, config.phy_revision),
      flash_(std::move(flash)) {
    mdio_.attach_target(&phy_);
    regs_.mount(mdio_block_, kMdic);
    regs_.mount(semaphores_, 0);
    reset();
}

// The configured values are installed as reset values first, since regs_.reset() is what loads
// them. This function does not itself reset phy_ or clear counters_.
void ChipsetLanBoard::reset() {
    regs_.set_reset_value(kStrap, config_.strap);
    uint32_t eecd = kEecdPresent;
    // On type 19, bank 0 gives 0x00000300, bank 1 gives 0x00400300 and -1 leaves 0x00000100. Types
    // 21-23 also get 0x00000100, and types 24 and up read 0.
    if (type_ <= 20 && config_.eecd_bank >= 0)
        eecd |= kEecdBankValid | (config_.eecd_bank == 1 ? kEecdBank1 : 0u);
    regs_.set_reset_value(kEecd, type_ >= 24 ? 0u : eecd);
    regs_.set_reset_value(kFextnvm, config_.fextnvm);
    regs_.set_reset_value(kExtcnfCtrl, config_.extcnf_ctrl);
    regs_.set_reset_value(kExtcnfSize, config_.extcnf_size);
    regs_.set_reset_value(kPba, config_.pba);
    regs_.set_reset_value(kFwsm, config_.fwsm);
    regs_.set_reset_value(kStatus, kStatusLanInitDone);
    regs_.reset();
    zolfen_.fill(0);
    // Drops a half-finished LANPHYPC toggle and a pending countdown, so neither completes after
    // the reset.
    lanphypc_asserted_ = false;
    lanphypc_done_in_ = 0;
}

uint64_t ChipsetLanBoard::read(uint64_t offset, unsigned width) {
    // The window is tested before the register paths and only when a controller is fitted; the
    // controller sees offsets relative to the window's start.
    if (flash_ && offset >= kFlashWindow && offset < kFlashWindow + kFlashWindowSize)
        return flash_->read(offset - kFlashWindow, width);
    if (width == 4 && (offset & 3) == 0)
        return read32(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

void ChipsetLanBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (flash_ && offset >= kFlashWindow && offset < kFlashWindow + kFlashWindowSize) {
        flash_->write(offset - kFlashWindow, width, value);
        return;
    }
    if (width == 4 && (offset & 3) == 0) {
        write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

// ---- side effects ------------------------------------------------------------------------

uint32_t ChipsetLanBoard::read32(uint32_t offset) {
    bool mounted = false;
    uint32_t value = regs_.read(offset, &mounted);
    // A mounted block has already produced the final value, so the switch below must not alter it.
    if (mounted)
        return value;
    switch (offset) {
    case kStatus: {
        const ChipsetPhy::Link& link = phy_.link();
        // Link bits are rebuilt from the PHY on each read and not stored: 1000 full duplex gives
        // 0x83, 100 half duplex 0x42, and link down clears them all.
        value &= ~0x000000C3u;
        if (link.up) {
            value |= 0x2u;
            if (link.full_duplex)
                value |= 0x1u;
            value |= link.speed == 1000 ? 0x80u : link.speed == 100 ? 0x40u : 0u;
        }
        return value;
    }
    case kCtrlExt:
        // The read that brings the count to zero already reports the bit. With a count of 2, the
        // first read returns it clear and the second returns it set. It is stored for later reads
        // and also added to value, which was fetched before.
        if (lanphypc_done_in_ > 0 && --lanphypc_done_in_ == 0) {
            regs_.set(kCtrlExt, regs_.get(kCtrlExt) | kCtrlExtLanphypcDone);
            value |= kCtrlExtLanphypcDone;
        }
        return value;
    default:
        return value;
    }
}

bool ChipsetLanBoard::receive_address_locked(uint32_t offset) const {
    if (offset >= kShra && offset < kShra + 4 * 8)
        return config_.shared_addresses_locked;
    if (type_ < 24 || offset < kRal + 8 || offset >= kRal + 12 * 8)
        return false;
    const uint32_t index = (offset - kRal) / 8;
    // Outside the shared window, lock 0 locks nothing, 1 locks every entry after the first, and a
    // larger n locks the entries above n. With lock 3, entry 3 at 0x5418 is writable and entry 4
    // at 0x5420 is refused. Entry 0 has already returned false above.
    const uint32_t lock = (regs_.get(kFwsm) >> 7) & 0x7u;
    return lock == 1 || (lock != 0 && index > lock);
}

void ChipsetLanBoard::write32(uint32_t offset, uint32_t value) {
    if (receive_address_locked(offset)) {
        regs_.write(offset, regs_.get(offset)); // counted, not taken
        return;
    }
    bool mounted = false;
    const uint32_t before = regs_.write(offset, value, &mounted);
    if (mounted)
        return;
    switch (offset) {
    case kCtrl:
        write_ctrl(before, value);
        return;
    case kZolfen:
        write_zolfen(value);
        return;
    default:
        return;
    }
}

void ChipsetLanBoard::write_ctrl(uint32_t before, uint32_t value) {
    if (value & kCtrlReset) {
        ++counters_.mac_resets;
        // The reset ends with the flag free and the LAN's init done.
        regs_.set(kExtcnfCtrl, regs_.get(kExtcnfCtrl) & ~kSwflag);
        regs_.set(kStatus, regs_.get(kStatus) | kStatusLanInitDone);
    }
    // Only a rising edge resets the PHY, so writing CTRL again with bit 31 still set does not
    // count a second reset.
    if ((value & kCtrlPhyReset) && !(before & kCtrlPhyReset)) {
        ++counters_.phy_resets;
        phy_.reset();
        regs_.set(kStatus, regs_.get(kStatus) | kStatusPhyResetAsserted);
    }
    // LANPHYPC: asserted with the override and a low value, released with
    // the override off.
    if ((value & kCtrlLanphypcOverride) && !(value & kCtrlLanphypcValue)) {
        lanphypc_asserted_ = true;
    } else if (lanphypc_asserted_ && !(value & kCtrlLanphypcOverride)) {
        // The toggle counts on release: 0x00010000 asserts it, then 0 releases it. Writing
        // 0x00030000 in between matches neither branch and leaves it asserted.
        lanphypc_asserted_ = false;
        ++counters_.lanphypc_toggles;
        phy_.lanphypc_toggled();
        if (type_ >= 24) {
            regs_.set(kCtrlExt, regs_.get(kCtrlExt) & ~kCtrlExtLanphypcDone);
            // Zero means no countdown is running, so a configured 0 becomes 1; otherwise the done
            // bit would never come up.
            lanphypc_done_in_ = config_.lanphypc_done_polls == 0 ? 1 : config_.lanphypc_done_polls;
        }
    }
}

// Writing 0x00031000 stores 0x1000 in interconnect register 3; writing 0x00230000 then leaves that
// value in the low half of 0x0034 for the next read. The 5-bit mask keeps the index inside the 32
// entries.
void ChipsetLanBoard::write_zolfen(uint32_t value) {
    const uint32_t reg = (value >> 16) & 0x1Fu;
    if (value & 0x00200000u) {
        regs_.set(kZolfen, (value & ~0xFFFFu) | zolfen_[reg]);
        return;
    }
    zolfen_[reg] = static_cast<uint16_t>(value);
}

} // namespace sim
