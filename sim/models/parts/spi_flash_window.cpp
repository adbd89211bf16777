/*
 * Routes each access of a register window to the flash array, to the flash-access register FLA or
 * to the function's own registers. target makes the first choice from the offset; flash reads come
 * straight from the array, while flash writes may program the chip byte by byte. FLA is answered
 * here: write_fla starts erases and drives the chip's lines, and fla_value builds the read value
 * from those lines, the grant and the remaining busy reads.
 */
#include "spi_flash_window.h"

namespace sim {

namespace {
constexpr uint32_t kSck = 0x1, kCs = 0x2, kSi = 0x4, kSo = 0x8, kReq = 0x10, kGnt = 0x20;
constexpr uint32_t kBusy = 0x40000000u, kErase = 0x80000000u;
constexpr uint32_t kSecure = 0x40, kSectorErase = 0x20000000u;
constexpr uint32_t kSectorBytes = 0x1000;
} // namespace

GigabitFlashWindow::GigabitFlashWindow(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> flash,
                                       uint32_t fla_offset)
    : registers_(std::move(registers)), flash_(std::move(flash)), fla_offset_(fla_offset) {}

GigabitFlashWindow::Target GigabitFlashWindow::target(uint64_t offset, uint64_t* flash_offset) const {
    // The flash is tested first, so it wins where the ranges overlap; with the default base,
    // offset 0x20010 is flash byte 0x10. *flash_offset is set only for Target::Flash.
    const std::optional<uint64_t> start = window_start_ ? window_start_() : std::optional<uint64_t>(flash_base_);
    if (start && offset >= *start) {
        *flash_offset = offset - *start;
        return Target::Flash;
    }
    return offset < register_bytes_ ? Target::Registers : Target::Nothing;
}

uint64_t GigabitFlashWindow::read(uint64_t offset, unsigned width) {
    uint64_t flash_offset = 0;
    const Target where = target(offset, &flash_offset);
    // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined.
    if (where == Target::Nothing)
        return width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
    if (where == Target::Flash) {
        ++window_reads_;
        const std::vector<uint8_t>& bytes = flash_->bytes();
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = flash_offset + i;
            const uint8_t byte = at < bytes.size() ? bytes[at] : 0xFF;
            value |= static_cast<uint64_t>(byte) << (8 * i);
        }
        return value;
    }
    if (offset == fla_offset_ && width == 4)
        return fla_value();
    return registers_->read(offset, width);
}

void GigabitFlashWindow::write(uint64_t offset, unsigned width, uint64_t value) {
    uint64_t flash_offset = 0;
    const Target where = target(offset, &flash_offset);
    if (where == Target::Nothing)
        return;
    // Claimed stores go to the registers only while the window would not program; with programming
    // on and the gate open they program the flash like other writes.
    if (where == Target::Flash && width == 4 && register_stores_ && register_stores_(offset) &&
        !(window_programs_ && (!write_gate_ || write_gate_()))) {
        registers_->write(offset, width, value);
        return;
    }
    if (where == Target::Flash) {
        ++window_writes_;
        if (!window_programs_)
            return;
        if (write_gate_ && !write_gate_()) {
            ++refused_window_writes_;
            return;
        }
        // Each byte is a program of the chip, with the chip's faults.
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = flash_offset + i;
            if (at >= flash_->bytes().size())
                continue;
            (void)flash_->program_byte(static_cast<uint32_t>(at), static_cast<uint8_t>(value >> (8 * i)));
            ++window_program_count_;
        }
        return;
    }
    if (offset == fla_offset_ && width == 4) {
        write_fla(static_cast<uint32_t>(value));
        return;
    }
    registers_->write(offset, width, value);
}

uint32_t GigabitFlashWindow::fla_value() {
    uint32_t value = lines_ | fixed_bits_;
    if (request_) {
        value |= kReq;
        if (granted())
            value |= kGnt;
    }
    if (flash_->data_out())
        value |= kSo;
    if (secure_)
        value |= kSecure;
    // Reading FLA uses up the busy count: after an erase with a count of 1, the first read shows
    // busy and the next does not.
    if (busy_reads_ > 0) {
        value |= kBusy;
        if (busy_reads_ != kBusyForever)
            --busy_reads_;
    }
    return value;
}

void GigabitFlashWindow::write_fla(uint32_t value) {
    ++fla_writes_;
    request_ = (value & kReq) != 0;
    lines_ = value & (kSck | kCs | kSi);
    // An erase has the chip's faults; a chip busy for ever keeps FLA busy.
    if (value & kErase) {
        ++register_erases_;
        (void)flash_->erase_range(0, static_cast<uint32_t>(flash_->bytes().size()));
        // Asked after the erase, because stuck_busy turns true only once a program or erase has
        // made the chip busy.
        busy_reads_ = flash_->stuck_busy() ? kBusyForever : erase_busy_reads_;
    } else if (sector_erase_ && (value & kSectorErase)) {
        // With the default field, 0x20300000 names sector 3, bytes 0x3000 to 0x3FFF. Erases need
        // neither request nor grant.
        const uint32_t sector = (value >> sector_shift_) & sector_bits_;
        erased_sectors_.push_back(sector);
        (void)flash_->erase_range(sector * kSectorBytes, kSectorBytes);
        busy_reads_ = flash_->stuck_busy() ? kBusyForever : erase_busy_reads_;
    }
    // Without a grant the chip keeps the levels it last saw, so a deselect must be written with
    // the request bit still set, or a page program waiting for it is not committed.
    if (!request_ || !granted())
        return;
    flash_->drive((value & kCs) == 0, (value & kSck) != 0, (value & kSi) != 0);
}

} // namespace sim
