// A chipset function's own hook rows: the MAC and PHY resets, LANPHYPC,
// STATUS from the PHY, the interconnect's registers and the receive
// addresses under the firmware's lock.
#include "client_board.h"

namespace sim {

// ---- side effects ------------------------------------------------------------------------

// clang-format off
const RegisterSpec ClientGigabitBoard::ChipsetRegisters::kRows[8] = {
    {.name = "CTRL", .offset = kCtrl, .access = Access::ReadWrite, .bits = 0,
     .on_write = write_hook<&ChipsetRegisters::write_ctrl>()},
    {.name = "STATUS", .offset = kStatus, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&ChipsetRegisters::read_status>()},
    {.name = "CTRL_EXT", .offset = kCtrlExt, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&ChipsetRegisters::read_ctrl_ext>()},
    {.name = "ZOLFEN_CTRL_STA", .offset = kZolfen, .access = Access::ReadWrite, .bits = 0,
     .on_write = write_hook<&ChipsetRegisters::write_zolfen>()},
    {.name = "RAL", .offset = kRal, .access = Access::ReadWrite, .bits = 0, .count = 12, .stride = 8,
     .on_write = write_hook<&ChipsetRegisters::write_address>()},
    {.name = "RAH", .offset = kRal + 4, .access = Access::ReadWrite, .bits = 0, .count = 12, .stride = 8,
     .on_write = write_hook<&ChipsetRegisters::write_address>()},
    {.name = "SHRAL", .offset = kShra, .access = Access::ReadWrite, .bits = 0, .count = 4, .stride = 8,
     .on_write = write_hook<&ChipsetRegisters::write_address>()},
    {.name = "SHRAH", .offset = kShra + 4, .access = Access::ReadWrite, .bits = 0, .count = 4, .stride = 8,
     .on_write = write_hook<&ChipsetRegisters::write_address>()},
};
// clang-format on

std::span<const RegisterSpec> ClientGigabitBoard::ChipsetRegisters::rows() const { return kRows; }

// The link, duplex and speed bits are rebuilt from the PHY on each read. The other stored bits
// pass through, so the LAN-init-done and PHY-reset-asserted bits that write_ctrl sets stay
// visible.
uint32_t ClientGigabitBoard::ChipsetRegisters::read_status(uint32_t, uint32_t value) {
    const ChipsetPhy::Link& link = board_.phy_.link();
    value &= ~0x000000C3u;
    if (link.up) {
        value |= 0x2u;
        if (link.full_duplex)
            value |= 0x1u;
        // 10 Mb/s leaves both speed bits clear. A 100 Mb/s full-duplex link reads 0x2 | 0x1 | 0x40
        // = 0x43 in these bits.
        value |= link.speed == 1000 ? 0x80u : link.speed == 100 ? 0x40u : 0u;
    }
    return value;
}

uint32_t ClientGigabitBoard::ChipsetRegisters::read_ctrl_ext(uint32_t, uint32_t value) {
    // write_ctrl arms this countdown and reads of CTRL_EXT run it down: armed with 2, the first
    // read leaves 1 and the second brings the bit up. Testing for above zero first keeps the
    // unsigned count from wrapping.
    if (board_.lanphypc_done_in_ > 0 && --board_.lanphypc_done_in_ == 0) {
        set(kCtrlExt, get(kCtrlExt) | kCtrlExtLanphypcDone);
        // The value passed in predates the set above, so the bit is added here for this read too.
        value |= kCtrlExtLanphypcDone;
    }
    return value;
}

bool ClientGigabitBoard::ChipsetRegisters::receive_address_locked(uint32_t offset) const {
    // This range goes first because it overlaps RAL/RAH entries 7 to 10 (0x5438 is 0x5400 + 7 *
    // 8). Those offsets follow the configuration's flag, whatever FWSM holds.
    if (offset >= kShra && offset < kShra + 4 * 8)
        return board_.config_.shared_addresses_locked;
    if (board_.type_ < 24 || offset < kRal + 8 || offset >= kRal + 12 * 8)
        return false;
    const uint32_t index = (offset - kRal) / 8;
    const uint32_t lock = (board_.regs_.get(kFwsm) >> 7) & 0x7u;
    // Lock 0 locks nothing and 1 locks every entry that gets this far. A higher value locks the
    // entries above it: with 3, entry 3 stays writable and entry 4 does not. Entry 0 has already
    // been let through.
    return lock == 1 || (lock != 0 && index > lock);
}

// A receive address under the firmware's lock keeps what it held.
void ClientGigabitBoard::ChipsetRegisters::write_address(uint32_t offset, uint32_t before, uint32_t) {
    if (receive_address_locked(offset))
        set(offset, before);
}

void ClientGigabitBoard::ChipsetRegisters::write_ctrl(uint32_t, uint32_t before, uint32_t value) {
    ClientGigabitBoard& board = board_;
    if (value & kCtrlReset) {
        ++board.counters_.mac_resets;
        // The reset ends with the flag free and the LAN's init done.
        set(kExtcnfCtrl, get(kExtcnfCtrl) & ~kSwflag);
        set(kStatus, get(kStatus) | kStatusLanInitDone);
    }
    // Only a rising bit 31 counts, so rewriting CTRL with the bit still set does not reset the PHY
    // again.
    if ((value & kCtrlPhyReset) && !(before & kCtrlPhyReset)) {
        ++board.counters_.phy_resets;
        board.phy_.reset();
        set(kStatus, get(kStatus) | kStatusPhyResetAsserted);
    }
    // LANPHYPC: asserted with the override and a low value, released with
    // the override off.
    if ((value & kCtrlLanphypcOverride) && !(value & kCtrlLanphypcValue)) {
        board.lanphypc_asserted_ = true;
    } else if (board.lanphypc_asserted_ && !(value & kCtrlLanphypcOverride)) {
        // Clearing this makes one assertion count as one toggle, however many later writes leave
        // the override off.
        board.lanphypc_asserted_ = false;
        ++board.counters_.lanphypc_toggles;
        board.phy_.lanphypc_toggled();
        if (board.type_ >= 24) {
            set(kCtrlExt, get(kCtrlExt) & ~kCtrlExtLanphypcDone);
            // Zero means no countdown is running, so a configured 0 becomes 1 and the done bit
            // comes up on the next CTRL_EXT read.
            board.lanphypc_done_in_ = board.config_.lanphypc_done_polls == 0 ? 1 : board.config_.lanphypc_done_polls;
        }
    }
}

void ClientGigabitBoard::ChipsetRegisters::write_zolfen(uint32_t, uint32_t, uint32_t value) {
    const uint32_t reg = (value >> 16) & 0x1Fu;
    // A read puts the register's data in the low half: 0x00230000 fetches register 3. It returns
    // before the store below, which would overwrite that register with the command's low half.
    if (value & 0x00200000u) {
        set(kZolfen, (value & ~0xFFFFu) | board_.zolfen_[reg]);
        return;
    }
    board_.zolfen_[reg] = static_cast<uint16_t>(value);
}

} // namespace sim
