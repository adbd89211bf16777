#include "spi_flash_window.h"

namespace sim {

namespace {
constexpr uint32_t kSck = 0x1, kCs = 0x2, kSi = 0x4, kSo = 0x8, kReq = 0x10, kGnt = 0x20;
constexpr uint32_t kBusy = 0x40000000u, kErase = 0x80000000u;
} // namespace

GigabitFlashWindow::GigabitFlashWindow(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> flash,
                                       uint32_t fla_offset)
    : registers_(std::move(registers)), flash_(std::move(flash)), fla_offset_(fla_offset) {}

uint64_t GigabitFlashWindow::read(uint64_t offset, unsigned width) {
    if (offset >= kFlashBase) {
        ++window_reads_;
        const std::vector<uint8_t>& bytes = flash_->bytes();
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = offset - kFlashBase + i;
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
    if (offset >= kFlashBase) {
        ++window_writes_;
        if (!window_programs_)
            return;
        std::vector<uint8_t>& bytes = flash_->bytes();
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = offset - kFlashBase + i;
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
    if (busy_reads_ > 0) {
        value |= kBusy;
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
        busy_reads_ = 1;
    }
    if (!request_ || grant_withheld_)
        return;
    flash_->drive((value & kCs) == 0, (value & kSck) != 0, (value & kSi) != 0);
}

} // namespace sim
