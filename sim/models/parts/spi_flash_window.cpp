#include "spi_flash_window.h"

namespace sim {

namespace {
constexpr uint32_t kSck = 0x1, kCs = 0x2, kSi = 0x4, kSo = 0x8, kReq = 0x10, kGnt = 0x20;
constexpr uint32_t kBusy = 0x40000000u, kErase = 0x80000000u;
constexpr uint32_t kSecure = 0x40, kSectorErase = 0x20000000u, kSectorShift = 20, kSectorBits = 0x1FF;
constexpr uint32_t kSectorBytes = 0x1000;
} // namespace

GigabitFlashWindow::GigabitFlashWindow(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> flash,
                                       uint32_t fla_offset)
    : registers_(std::move(registers)), flash_(std::move(flash)), fla_offset_(fla_offset) {}

uint64_t GigabitFlashWindow::read(uint64_t offset, unsigned width) {
    if (offset >= flash_base_) {
        ++window_reads_;
        const std::vector<uint8_t>& bytes = flash_->bytes();
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = offset - flash_base_ + i;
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
    if (offset >= flash_base_) {
        ++window_writes_;
        if (!window_programs_)
            return;
        if (write_gate_ && !write_gate_()) {
            ++refused_window_writes_;
            return;
        }
        std::vector<uint8_t>& bytes = flash_->bytes();
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = offset - flash_base_ + i;
            if (at >= bytes.size())
                continue;
            bytes[at] &= static_cast<uint8_t>(value >> (8 * i));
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
        if (!grant_withheld_)
            value |= kGnt;
    }
    if (flash_->data_out())
        value |= kSo;
    if (secure_)
        value |= kSecure;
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
    if (value & kErase) {
        ++register_erases_;
        flash_->bytes().assign(flash_->bytes().size(), 0xFF);
        busy_reads_ = erase_busy_reads_;
    } else if (sector_erase_ && (value & kSectorErase)) {
        const uint32_t sector = (value >> kSectorShift) & kSectorBits;
        erased_sectors_.push_back(sector);
        std::vector<uint8_t>& bytes = flash_->bytes();
        for (uint64_t at = uint64_t{sector} * kSectorBytes; at < (sector + 1ull) * kSectorBytes && at < bytes.size();
             ++at)
            bytes[at] = 0xFF;
        busy_reads_ = erase_busy_reads_;
    }
    if (!request_ || grant_withheld_)
        return;
    flash_->drive((value & kCs) == 0, (value & kSck) != 0, (value & kSi) != 0);
}

} // namespace sim
