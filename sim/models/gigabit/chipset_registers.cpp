#include "chipset_lan_board.h"

namespace sim {

namespace {
constexpr uint32_t kEecdBankValid = 0x00000300u;
constexpr uint32_t kEecdBank1 = 0x00400000u;
constexpr uint32_t kEecdPresent = 0x00000100u;
} // namespace

unsigned ChipsetLanBoard::type_of(uint16_t device_id) {
    for (const DeviceTypeRow& row : kDeviceTypes)
        if (device_id >= row.first && device_id <= row.last)
            return row.type;
    return 0;
}

ChipsetLanBoard::ChipsetLanBoard(const Config& config, std::shared_ptr<ChipsetFlashController> flash)
    : config_(config), type_(type_of(config.device_id)), phy_(config.phy, config.phy_revision),
      flash_(std::move(flash)) {
    mdio_.attach_target(&phy_);
    const BlockMount table[] = {{.block = &mdio_block_, .base = kMdic}, {.block = &semaphores_}, {.block = &own_}};
    regs_.mount(table);
    reset();
}

void ChipsetLanBoard::reset() {
    regs_.set_reset_value(kStrap, config_.strap);
    uint32_t eecd = kEecdPresent;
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
    lanphypc_asserted_ = false;
    lanphypc_done_in_ = 0;
}

uint64_t ChipsetLanBoard::read(uint64_t offset, unsigned width) {
    if (flash_ && offset >= kFlashWindow && offset < kFlashWindow + kFlashWindowSize)
        return flash_->read(offset - kFlashWindow, width);
    if (width == 4 && (offset & 3) == 0)
        return regs_.read(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

void ChipsetLanBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (flash_ && offset >= kFlashWindow && offset < kFlashWindow + kFlashWindowSize) {
        flash_->write(offset - kFlashWindow, width, value);
        return;
    }
    if (width == 4 && (offset & 3) == 0) {
        regs_.write(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

// ---- side effects ------------------------------------------------------------------------

// clang-format off
const RegisterSpec ChipsetLanBoard::OwnRegisters::kRows[8] = {
    {.name = "CTRL", .offset = kCtrl, .access = Access::ReadWrite, .bits = 0,
     .on_write = write_hook<&OwnRegisters::write_ctrl>()},
    {.name = "STATUS", .offset = kStatus, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_status>()},
    {.name = "CTRL_EXT", .offset = kCtrlExt, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&OwnRegisters::read_ctrl_ext>()},
    {.name = "ZOLFEN_CTRL_STA", .offset = kZolfen, .access = Access::ReadWrite, .bits = 0,
     .on_write = write_hook<&OwnRegisters::write_zolfen>()},
    {.name = "RAL", .offset = kRal, .access = Access::ReadWrite, .bits = 0, .count = 12, .stride = 8,
     .on_write = write_hook<&OwnRegisters::write_address>()},
    {.name = "RAH", .offset = kRal + 4, .access = Access::ReadWrite, .bits = 0, .count = 12, .stride = 8,
     .on_write = write_hook<&OwnRegisters::write_address>()},
    {.name = "SHRAL", .offset = kShra, .access = Access::ReadWrite, .bits = 0, .count = 4, .stride = 8,
     .on_write = write_hook<&OwnRegisters::write_address>()},
    {.name = "SHRAH", .offset = kShra + 4, .access = Access::ReadWrite, .bits = 0, .count = 4, .stride = 8,
     .on_write = write_hook<&OwnRegisters::write_address>()},
};
// clang-format on

std::span<const RegisterSpec> ChipsetLanBoard::OwnRegisters::rows() const { return kRows; }

uint32_t ChipsetLanBoard::OwnRegisters::read_status(uint32_t, uint32_t value) {
    const ChipsetPhy::Link& link = board_.phy_.link();
    value &= ~0x000000C3u;
    if (link.up) {
        value |= 0x2u;
        if (link.full_duplex)
            value |= 0x1u;
        value |= link.speed == 1000 ? 0x80u : link.speed == 100 ? 0x40u : 0u;
    }
    return value;
}

uint32_t ChipsetLanBoard::OwnRegisters::read_ctrl_ext(uint32_t, uint32_t value) {
    if (board_.lanphypc_done_in_ > 0 && --board_.lanphypc_done_in_ == 0) {
        set(kCtrlExt, get(kCtrlExt) | kCtrlExtLanphypcDone);
        value |= kCtrlExtLanphypcDone;
    }
    return value;
}

bool ChipsetLanBoard::receive_address_locked(uint32_t offset) const {
    if (offset >= kShra && offset < kShra + 4 * 8)
        return config_.shared_addresses_locked;
    if (type_ < 24 || offset < kRal + 8 || offset >= kRal + 12 * 8)
        return false;
    const uint32_t index = (offset - kRal) / 8;
    const uint32_t lock = (regs_.get(kFwsm) >> 7) & 0x7u;
    return lock == 1 || (lock != 0 && index > lock);
}

// A receive address under the firmware's lock keeps what it held.
void ChipsetLanBoard::OwnRegisters::write_address(uint32_t offset, uint32_t before, uint32_t) {
    if (board_.receive_address_locked(offset))
        set(offset, before);
}

void ChipsetLanBoard::OwnRegisters::write_ctrl(uint32_t, uint32_t before, uint32_t value) {
    ChipsetLanBoard& board = board_;
    if (value & kCtrlReset) {
        ++board.counters_.mac_resets;
        // The reset ends with the flag free and the LAN's init done.
        set(kExtcnfCtrl, get(kExtcnfCtrl) & ~kSwflag);
        set(kStatus, get(kStatus) | kStatusLanInitDone);
    }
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
        board.lanphypc_asserted_ = false;
        ++board.counters_.lanphypc_toggles;
        board.phy_.lanphypc_toggled();
        if (board.type_ >= 24) {
            set(kCtrlExt, get(kCtrlExt) & ~kCtrlExtLanphypcDone);
            board.lanphypc_done_in_ = board.config_.lanphypc_done_polls == 0 ? 1 : board.config_.lanphypc_done_polls;
        }
    }
}

void ChipsetLanBoard::OwnRegisters::write_zolfen(uint32_t, uint32_t, uint32_t value) {
    const uint32_t reg = (value >> 16) & 0x1Fu;
    if (value & 0x00200000u) {
        set(kZolfen, (value & ~0xFFFFu) | board_.zolfen_[reg]);
        return;
    }
    board_.zolfen_[reg] = static_cast<uint16_t>(value);
}

} // namespace sim
