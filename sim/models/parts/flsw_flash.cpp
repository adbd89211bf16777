/*
 * Emulates a flash engine behind three 32-bit registers and passes other accesses on to the
 * wrapped device. A control write goes through command(), which loads an address and byte count;
 * data accesses then move that burst along. Commands and data words can arm a busy countdown,
 * which control reads run down. The count must be written before the command, because it is copied
 * when the command is accepted. One pointer reaches the bytes, whether they are the engine's own
 * or a shared chip's.
 */
#include "flsw_flash.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint32_t kAccepted = 1u << 28;
constexpr uint32_t kDone = 2u << 29;
constexpr uint32_t kBusy = 1u << 29;
constexpr uint32_t kError = 1u << 31;
constexpr uint32_t kSector = 0x1000;
} // namespace

FlswFlash::FlswFlash(std::shared_ptr<MmioDevice> registers, uint32_t flash_size, const Offsets& offsets)
    : registers_(std::move(registers)), offsets_(offsets), own_(flash_size, 0xFF), bytes_(&own_) {}

// The chip must not be null: its byte vector is used in place and own_ stays empty. chip_ is
// declared before bytes_, so it is already set when bytes_ is taken from it; keep that member
// order.
FlswFlash::FlswFlash(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> chip, const Offsets& offsets)
    : registers_(std::move(registers)), offsets_(offsets), chip_(std::move(chip)), bytes_(&chip_->bytes()) {}

FlswFlash::FlswFlash(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> chip)
    : FlswFlash(std::move(registers), std::move(chip), Offsets{}) {}

FlswFlash::FlswFlash(std::shared_ptr<MmioDevice> registers, uint32_t flash_size)
    : FlswFlash(std::move(registers), flash_size, Offsets{}) {}

uint32_t FlswFlash::status() const {
    uint32_t value = control_ & 0x0FFFFFFFu;
    if (accepted_)
        value |= kAccepted;
    const bool done = !stuck() && busy_left_ == 0;
    value |= done ? kDone : kBusy;
    // An error hides the busy state but not done, so a poll of a busy engine with an error sees
    // neither state bit.
    if (error_) {
        value |= kError;
        value &= ~kBusy;
    }
    return value;
}

uint64_t FlswFlash::read(uint64_t offset, unsigned width) {
    if (offset == offsets_.control && width == 4) {
        ++control_reads_;
        const uint32_t value = status();
        // The status was taken before this countdown, so with the default of 2 polls, two reads
        // show busy and the third shows done.
        if (busy_left_ != 0)
            --busy_left_;
        notify(Access::ControlRead, value);
        return value;
    }
    if (offset == offsets_.data && width == 4) {
        ++data_reads_;
        uint32_t value = 0xFFFFFFFFu;
        if (opcode_ == 0 && left_ != 0) {
            value = 0;
            for (unsigned i = 0; i < 4; ++i) {
                const uint32_t at = address_ + i;
                // Bytes past the burst or past the end of the flash read as 0xFF. With a count of
                // 6, the first word carries four bytes and the second two, its upper half all
                // ones.
                const uint8_t byte = i < left_ && at < bytes_->size() ? (*bytes_)[at] : 0xFF;
                value |= static_cast<uint32_t>(byte) << (8 * i);
            }
            const uint32_t moved = std::min<uint32_t>(4, left_);
            address_ += moved;
            left_ -= moved;
            // The engine fetches the next word; after the last one it is
            // free at once.
            if (left_ != 0)
                start_busy();
        } else {
            ++overruns_;
        }
        notify(Access::DataRead, value);
        return value;
    }
    if (offset == offsets_.count && width == 4)
        return count_;
    return registers_->read(offset, width);
}

void FlswFlash::write(uint64_t offset, unsigned width, uint64_t value) {
    const auto word = static_cast<uint32_t>(value);
    if (offset == offsets_.control && width == 4) {
        ++register_writes_;
        notify(Access::ControlWrite, word);
        command(word);
        return;
    }
    if (offset == offsets_.data && width == 4) {
        ++register_writes_;
        ++data_writes_;
        notify(Access::DataWrite, word);
        if (opcode_ == 1 && left_ != 0) {
            const uint32_t moved = std::min<uint32_t>(4, left_);
            for (uint32_t i = 0; i < moved; ++i)
                program(address_ + i, static_cast<uint8_t>(word >> (8 * i)));
            address_ += moved;
            left_ -= moved;
            start_busy();
        } else {
            ++overruns_;
        }
        return;
    }
    if (offset == offsets_.count && width == 4) {
        ++register_writes_;
        notify(Access::CountWrite, word);
        // Twelve bits are kept, so the largest burst is 4095 bytes and 0x1004 becomes 4. A running
        // burst is unaffected, since it counts in left_.
        count_ = word & 0xFFFu;
        return;
    }
    registers_->write(offset, width, value);
}

void FlswFlash::command(uint32_t value) {
    const uint32_t opcode = (value >> 24) & 0xFu;
    const uint32_t address = value & 0xFFFFFFu;
    // A command is taken only by an engine that has finished the last one.
    const bool idle = !stuck() && busy_left_ == 0;
    bool accept = idle && !refuse_;
    // Reads skip the guard, and it is asked only when the engine would otherwise take the command.
    if (accept && opcode != 0 && guard_ && !guard_(opcode, address, count_))
        accept = false;
    commands_.push_back(Command{opcode, address, count_, accept});
    if (!accept) {
        // control_, address_ and left_ keep their values, so a command refused in the middle of a
        // burst does not disturb that burst.
        accepted_ = false;
        return;
    }
    control_ = value;
    accepted_ = true;
    opcode_ = opcode;
    address_ = address;
    // Erases and higher opcodes move no data, so a data access after them counts as an overrun.
    left_ = opcode >= 2 ? 0 : count_;
    if (opcode == 2) {
        // Rounds down to the start of the sector: address 0x12345 erases 0x12000 to 0x12FFF.
        erase(address - address % kSector, kSector);
    } else if (opcode == 3) {
        erase(0, static_cast<uint32_t>(bytes_->size()));
    }
    start_busy();
}

// Without a chip, the value is ANDed into the stored byte: 0xF0 over 0x3C leaves 0x30. Addresses
// past the end are dropped.
void FlswFlash::program(uint32_t at, uint8_t value) {
    if (chip_ != nullptr)
        (void)chip_->program_byte(at, value);
    else if (at < bytes_->size())
        (*bytes_)[at] &= value;
}

void FlswFlash::erase(uint32_t address, uint32_t length) {
    if (chip_ != nullptr) {
        (void)chip_->erase_range(address, length);
        return;
    }
    // The 64-bit sum cannot wrap, and the clamp makes an erase that starts past the end do
    // nothing.
    const uint64_t end = std::min<uint64_t>(uint64_t{address} + length, bytes_->size());
    for (uint64_t at = address; at < end; ++at)
        (*bytes_)[at] = 0xFF;
}

} // namespace sim
