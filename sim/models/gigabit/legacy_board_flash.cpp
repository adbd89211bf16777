// The flash side of the older gigabit boards: the serial flash on the FLA
// lines (with the register erase) or on CTRL_EXT and CTRL lines, the flash
// window of the second memory resource, the I/O window's address and data
// ports, and the board's own commands to its serial flash.
#include <climits>

#include "client_board.h"

namespace sim {

// ---- FLA and the lumbrick lines ------------------------------------------------------------------------

uint32_t ClientGigabitBoard::FlashLines::fla_value(uint32_t stored) {
    uint32_t value = stored & ~(kFlaSo | kFlaGnt | kFlaBusy);
    if ((stored & kFlaReq) != 0 && !board_.faults_.flash_grant_withheld)
        value |= kFlaGnt;
    if (board_.config_.flash == FlashKind::SerialOnFla && board_.serial_flash_ && board_.serial_flash_->data_out())
        value |= kFlaSo;
    if (board_.erase_busy_left_ > 0) {
        value |= kFlaBusy;
        // A chip busy for ever keeps FLA busy until the fault is lifted.
        const bool stuck =
            board_.faults_.erase_never_done || (board_.serial_flash_ && board_.serial_flash_->stuck_busy());
        if (!stuck)
            --board_.erase_busy_left_;
    }
    return value;
}

void ClientGigabitBoard::FlashLines::write_fla(uint32_t value) {
    if (value & kFlaErase) {
        ++board_.counters_.register_erases;
        // The chip's erase, with its faults.
        if (board_.serial_flash_)
            (void)board_.serial_flash_->erase_range(0, static_cast<uint32_t>(board_.serial_flash_->bytes().size()));
        board_.erase_busy_left_ = board_.faults_.erase_never_done ? UINT_MAX : board_.config_.erase_busy_reads;
    }
    // The lines reach the chip only while the request is granted.
    if (board_.config_.flash != FlashKind::SerialOnFla || !board_.serial_flash_ || (value & kFlaReq) == 0 ||
        board_.faults_.flash_grant_withheld)
        return;
    board_.serial_flash_->drive((value & kFlaCs) == 0, (value & kFlaSck) != 0, (value & kFlaSi) != 0);
}

void ClientGigabitBoard::FlashLines::drive_ctrl_line_flash() {
    const uint32_t ctrl_ext = board_.regs_.get(kCtrlExt);
    if (!board_.serial_flash_ || (ctrl_ext & kCtrlExtFlashEnable) == 0)
        return;
    const uint32_t ctrl = board_.regs_.get(kCtrl);
    board_.serial_flash_->drive((ctrl_ext & kCtrlExtFlashCs) == 0, (ctrl_ext & kCtrlExtFlashSck) != 0,
                                (ctrl & kCtrlFlashSi) != 0);
}

// One command to the serial flash, clocked in mode 0, after waiting for the
// chip to finish what it was doing.
void ClientGigabitBoard::FlashLines::flash_command(const std::vector<uint8_t>& bytes) {
    SpiFlash& flash = *board_.serial_flash_;
    auto clock_byte = [&flash](uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool si = ((byte >> bit) & 1u) != 0;
            flash.drive(true, false, si);
            flash.drive(true, true, si);
        }
        flash.drive(true, false, false);
    };
    for (int poll = 0; poll < 64 && (flash.status() & 0x01u); ++poll) {
        flash.drive(true, false, false);
        clock_byte(0x05);
        for (int bit = 0; bit < 8; ++bit) {
            flash.drive(true, true, false);
            flash.drive(true, false, false);
        }
        flash.drive(false, false, false);
    }
    flash.drive(true, false, false);
    for (uint8_t byte : bytes)
        clock_byte(byte);
    flash.drive(false, false, false);
}

// ---- the flash through the windows ------------------------------------------------------------------------

uint8_t ClientGigabitBoard::FlashLines::flash_read8(uint32_t offset) {
    if (board_.parallel_flash_)
        return static_cast<uint8_t>(board_.parallel_flash_->read(offset, 1));
    if (board_.serial_flash_) {
        const std::vector<uint8_t>& bytes = board_.serial_flash_->bytes();
        return offset < bytes.size() ? bytes[offset] : 0xFF;
    }
    return 0xFF;
}

void ClientGigabitBoard::FlashLines::flash_write8(uint32_t offset, uint8_t value) {
    if (board_.parallel_flash_) {
        board_.parallel_flash_->write(offset, 1, value);
        return;
    }
    // A serial flash takes window writes as byte programs while EECD
    // enables flash writes (bits 5:4 = 10b).
    if (!board_.serial_flash_ || (board_.regs_.get(kEecd) & kEecdFlashWrites) != kEecdFlashWriteEnable)
        return;
    // Each byte is a program of the chip, with its faults.
    if (board_.serial_flash_->program_byte(offset, value))
        ++board_.counters_.window_programs;
}

class LegacyFlashWindow : public MmioDevice {
  public:
    explicit LegacyFlashWindow(ClientGigabitBoard& board) : board_(board) {}
    uint64_t read(uint64_t offset, unsigned width) override {
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value |= static_cast<uint64_t>(board_.flash_lines_.flash_read8(static_cast<uint32_t>(offset + i)))
                     << (8 * i);
        return value;
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        for (unsigned i = 0; i < width; ++i)
            board_.flash_lines_.flash_write8(static_cast<uint32_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    }

  private:
    ClientGigabitBoard& board_;
};

std::shared_ptr<MmioDevice> ClientGigabitBoard::flash_window() {
    if (!flash_window_)
        flash_window_ = std::make_shared<LegacyFlashWindow>(*this);
    return flash_window_;
}

// The I/O window: the address port at base + 0, the data port's byte lanes
// at base + 4 .. + 7, each lane one byte of the dword the address names
// (aligned down).
class LegacyIoPorts : public PortDevice {
  public:
    static constexpr uint32_t kFlashBase = 0x80000;
    static constexpr uint32_t kRegisterLimit = 0x20000;

    LegacyIoPorts(ClientGigabitBoard& board, uint16_t base) : board_(board), base_(base) {}

    uint32_t in(uint16_t port, unsigned width) override {
        const unsigned offset = port - base_;
        if (offset < 4)
            return board_.io_address_;
        const unsigned lane = offset - 4;
        const uint32_t address = board_.io_address_;
        uint32_t dword = 0xFFFFFFFFu;
        if (address < kRegisterLimit) {
            dword = static_cast<uint32_t>(board_.read(address & ~3u, 4));
        } else if (address >= kFlashBase) {
            const uint32_t first = (address - kFlashBase) & ~3u;
            dword = 0;
            for (unsigned i = 0; i < 4; ++i)
                dword |= static_cast<uint32_t>(board_.flash_lines_.flash_read8(first + i)) << (8 * i);
        }
        const uint32_t value = dword >> (8 * lane);
        return width >= 4 ? value : value & ((1u << (8 * width)) - 1u);
    }

    void out(uint16_t port, unsigned width, uint32_t value) override {
        const unsigned offset = port - base_;
        if (offset < 4) {
            board_.io_address_ = value;
            return;
        }
        const unsigned lane = offset - 4;
        const uint32_t address = board_.io_address_;
        if (address < kRegisterLimit) {
            const uint32_t reg = address & ~3u;
            if (width == 4 && lane == 0) {
                if ((reg == ClientGigabitBoard::kCtrl || reg == ClientGigabitBoard::kCtrlAlias) &&
                    (value & ClientGigabitBoard::kCtrlReset))
                    ++board_.counters_.port_resets;
                board_.write(reg, 4, value);
            } else {
                board_.regs_.write_plain(reg + lane, width, value);
            }
            return;
        }
        if (address >= kFlashBase) {
            const uint32_t first = ((address - kFlashBase) & ~3u) + lane;
            for (unsigned i = 0; i < width; ++i)
                board_.flash_lines_.flash_write8(first + i, static_cast<uint8_t>(value >> (8 * i)));
        }
    }

  private:
    ClientGigabitBoard& board_;
    uint16_t base_;
};

std::shared_ptr<PortDevice> ClientGigabitBoard::io_ports(uint16_t base) {
    if (!io_ports_)
        io_ports_ = std::make_shared<LegacyIoPorts>(*this, base);
    return io_ports_;
}

} // namespace sim
