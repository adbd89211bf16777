/*
 * Models a serial flash chip on top of the edge decoder. Rising edges gather command bytes, and as
 * soon as enough have arrived on_byte arms an answer that falling edges shift out. Commands that
 * alter the contents or the protection bits wait for deselect, when their length is known. Write
 * enable, protection and the busy countdown last across sessions and together decide whether a
 * program or erase is taken. program_byte and erase_range change the contents directly, without
 * the serial protocol or its write enable.
 */
#include "spi_flash.h"

#include <algorithm>

#include <cstdio>

namespace sim {

SpiFlashChip winbond_w25x10() {
    SpiFlashChip chip;
    chip.manufacturer = 0xEF;
    chip.memory_type = 0x30;
    chip.capacity = 0x11;
    chip.id_90 = 0xEF10;
    chip.id_ab = 0x1010;
    chip.size = 0x20000;
    return chip;
}

SpiFlash::SpiFlash(const SpiFlashChip& chip) : chip_(chip), bytes_(chip.size, 0xFF) {
    // These are the bits may_write() tests, so serial programs and erases are refused until a
    // status write clears them.
    if (chip.protected_at_power_up)
        protect_bits_ = 0x3C;
}

// Computed on demand from three states: a chip protected at power-up and then write-enabled, but
// not busy, reads 0x3E.
uint8_t SpiFlash::status() const {
    uint8_t value = protect_bits_;
    if (write_enabled_)
        value |= 0x02;
    if (busy_left_ > 0)
        value |= 0x01;
    return value;
}

// Resets session state only. The write enable and busy countdown must survive, since the enable
// and the command relying on it come in separate sessions.
void SpiFlash::on_select() {
    shift_ = 0;
    bits_ = 0;
    in_.clear();
    answer_.clear();
    armed_ = false;
    streaming_ = false;
    status_stream_ = false;
    answer_bit_ = -1;
    answer_byte_ = 0;
}

void SpiFlash::on_rising(bool si) {
    if (armed_)
        return; // the master clocks an answer out; its data line is ignored
    shift_ = static_cast<uint8_t>(shift_ << 1 | (si ? 1u : 0u));
    if (++bits_ < 8)
        return;
    bits_ = 0;
    on_byte(shift_);
    shift_ = 0;
}

void SpiFlash::on_falling() {
    if (!armed_)
        return;
    // Arming leaves the bit at -1, so the first falling edge afterwards presents bit 7 of the
    // first byte.
    if (answer_bit_ < 0) {
        answer_bit_ = 7;
    } else if (--answer_bit_ < 0) {
        answer_bit_ = 7;
        ++answer_byte_;
        // One byte is added for each one finished, before the end check below, so a read continues
        // as long as the master clocks and wraps at the end of the chip.
        if (streaming_) {
            answer_.push_back(bytes_[stream_address_ % bytes_.size()]);
            ++stream_address_;
        }
        // Each further status byte is sampled afresh and then uses up one busy read, so a master
        // polling within one session sees the chip become ready.
        if (status_stream_ && answer_byte_ >= answer_.size()) {
            answer_.push_back(status());
            if (busy_left_ > 0 && !busy_forever_)
                --busy_left_;
        }
    }
    if (answer_byte_ >= answer_.size() && repeating_)
        answer_byte_ = 0;
    // A finished answer releases the line high, and later input bits are collected as command
    // bytes again.
    if (answer_byte_ >= answer_.size()) {
        armed_ = false;
        out_ = true;
        return;
    }
    out_ = (answer_[answer_byte_] >> answer_bit_) & 1u;
}

// Clears the repeat and status-stream flags, so a caller that wants either must set it after this
// call. An empty answer leaves the part silent.
void SpiFlash::arm(std::vector<uint8_t> answer, bool streaming) {
    answer_ = std::move(answer);
    answer_byte_ = 0;
    answer_bit_ = -1;
    armed_ = !answer_.empty();
    streaming_ = streaming;
    repeating_ = false;
    status_stream_ = false;
}

void SpiFlash::arm_id(std::vector<uint8_t> answer) {
    arm(std::move(answer));
    repeating_ = chip_.id_repeats;
}

// Highest byte first: 01 23 45 gives 0x012345. Three bytes from first on must already have
// arrived.
uint32_t SpiFlash::address_of(size_t first) const {
    return static_cast<uint32_t>(in_[first]) << 16 | static_cast<uint32_t>(in_[first + 1]) << 8 | in_[first + 2];
}

void SpiFlash::on_byte(uint8_t byte) {
    in_.push_back(byte);
    const size_t n = in_.size();
    const uint8_t opcode = in_[0];
    auto id = [](uint16_t value) {
        return std::vector<uint8_t>{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    };
    if (n == 1) {
        switch (opcode) {
        case 0x9F:
            if (chip_.jedec)
                arm_id({chip_.manufacturer, chip_.memory_type, chip_.capacity});
            break;
        case 0x15:
            if (chip_.id_15 != 0xFFFF)
                arm_id(id(chip_.id_15));
            break;
        case 0x05: {
            // The status is taken before the countdown drops, so a busy count of 2 shows busy in
            // exactly two status bytes.
            arm({status()});
            status_stream_ = chip_.status_repeats;
            if (busy_left_ > 0 && !busy_forever_)
                --busy_left_;
            break;
        }
        case 0x06:
            write_enabled_ = true;
            break;
        case 0x04:
            write_enabled_ = false;
            aai_active_ = false;
            break;
        default:
            break;
        }
        return;
    }
    // Opcode plus three bytes. The two identification commands ignore the values of those bytes;
    // the read uses them as its address.
    if (n == 4) {
        if (opcode == 0x90 && chip_.id_90 != 0xFFFF)
            arm_id(id(chip_.id_90));
        else if (opcode == 0xAB && chip_.id_ab != 0xFFFF)
            arm_id(id(chip_.id_ab));
        else if (opcode == 0x03) {
            stream_address_ = address_of(1) % bytes_.size();
            arm({bytes_[stream_address_]}, true);
            ++stream_address_;
        }
        return;
    }
    // The fast read waits for one extra byte after the address and ignores its value.
    if (n == 5 && opcode == 0x0B) {
        stream_address_ = address_of(1) % bytes_.size();
        arm({bytes_[stream_address_]}, true);
        ++stream_address_;
    }
}

// The busy count falls as status bytes are answered, so a master that does not poll can have its
// next program or erase refused.
bool SpiFlash::may_write() const { return write_enabled_ && (protect_bits_ & 0x3C) == 0 && busy_left_ == 0; }

// A count of 1 is enough for a chip that stays busy, because status reads do not lower it while
// busy_forever_ is set.
void SpiFlash::start_busy() { busy_left_ = busy_forever_ ? 1 : chip_.busy_reads; }

// Counts the erase even when a fault stops it, and wraps past the end of the chip.
void SpiFlash::erase(uint32_t address, uint32_t length) {
    ++erases_;
    if (write_faults_.writes_fail)
        return;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t at = (address + i) % bytes_.size();
        if (!write_faults_.keeps(at))
            bytes_[at] = 0xFF;
    }
}

// Programming can only clear bits: 0xF0 programmed with 0x3C becomes 0x30. An address past the end
// is refused rather than wrapped, and true is returned even if a fault left the byte unchanged.
bool SpiFlash::program_byte(uint32_t at, uint8_t value) {
    if (stuck_busy() || at >= bytes_.size())
        return false;
    if (write_faults_.take() && !write_faults_.keeps(at))
        bytes_[at] &= value;
    if (busy_forever_)
        busy_left_ = 1;
    return true;
}

bool SpiFlash::erase_range(uint32_t address, uint32_t length) {
    if (stuck_busy())
        return false;
    // The sum is 64-bit so that it cannot overflow, and the range is cut at the end: 0x1000 bytes
    // from 0x1FFF0 on a 0x20000-byte chip erase just the last 16.
    const uint64_t end = std::min<uint64_t>(uint64_t{address} + length, bytes_.size());
    if (!write_faults_.writes_fail && address < end) {
        // The kept byte, if the range holds it, keeps its value.
        const int kept = write_faults_.read_only_word;
        const bool inside = kept >= 0 && static_cast<uint64_t>(kept) >= address && static_cast<uint64_t>(kept) < end;
        const uint8_t value = inside ? bytes_[static_cast<size_t>(kept)] : 0xFF;
        std::fill(bytes_.begin() + address, bytes_.begin() + static_cast<std::ptrdiff_t>(end), uint8_t{0xFF});
        if (inside)
            bytes_[static_cast<size_t>(kept)] = value;
    }
    if (busy_forever_)
        busy_left_ = 1;
    return true;
}

void SpiFlash::on_deselect() {
    out_ = true;
    armed_ = false;
    repeating_ = false;
    status_stream_ = false;
    // A select without one complete byte is not a command: it is not logged and leaves a pending
    // status-write enable in place.
    if (in_.empty())
        return;
    const uint8_t opcode = in_[0];
    const size_t n = in_.size();
    // Logged before any check, so refused commands appear too. Bytes clocked while an answer was
    // going out are not included.
    commands_.push_back({opcode, std::vector<uint8_t>(in_.begin() + 1, in_.end())});

    const auto erase_entry = chip_.erases.find(opcode);
    if (opcode == 0x02) {
        // Five bytes are the opcode, three of address and at least one of data.
        if (n >= 5 && may_write()) {
            const uint32_t address = address_of(1);
            const uint32_t page = address & ~0xFFu;
            const bool taken = write_faults_.take();
            for (size_t i = 4; i < n; ++i) {
                // Programming wraps inside its 256-byte page: three bytes from 0x1FE go to 0x1FE,
                // 0x1FF and 0x100.
                const uint32_t at = (page | ((address + (i - 4)) & 0xFFu)) % bytes_.size();
                if (taken && !write_faults_.keeps(at))
                    bytes_[at] &= in_[i];
                ++programmed_bytes_;
            }
            start_busy();
        }
        // Dropped whether or not the program was accepted, so each attempt needs a new write
        // enable.
        write_enabled_ = false;
    } else if (opcode == 0x01) {
        if (n >= 2 && (write_enabled_ || status_write_enabled_)) {
            // The mask drops bits 0, 1 and 6, so a written 0xFF stores 0xBC and cannot fake the
            // busy or write-enable bits that status() adds.
            protect_bits_ = in_[1] & 0xBC;
            ++status_writes_;
        }
        write_enabled_ = false;
    } else if (erase_entry != chip_.erases.end()) {
        if (may_write()) {
            // Size 0 in the table stands for the whole chip, which needs no address bytes.
            if (erase_entry->second == 0) {
                erase(0, static_cast<uint32_t>(bytes_.size()));
                start_busy();
            } else if (n >= 4) {
                const uint32_t size = erase_entry->second;
                // Rounds down to the block start: address 0x12345 with size 0x1000 erases from
                // 0x12000.
                erase(address_of(1) / size * size, size);
                start_busy();
            }
        }
        write_enabled_ = false;
    } else if (chip_.sst_word_program && (opcode == 0xAD || opcode == 0xAF)) {
        // The first word carries the address; each later one continues from
        // where the previous ended, until write disable ends the mode.
        size_t data = 0;
        if (!aai_active_ && n >= 6 && may_write()) {
            aai_active_ = true;
            aai_address_ = address_of(1);
            data = 4;
        } else if (aai_active_ && n >= 3) {
            data = 1;
        }
        // data is the index of the first data byte, and 0 means nothing to program. A first word
        // at 0x100 fills 0x100 and 0x101; the next command, without an address, continues at
        // 0x102.
        if (data != 0) {
            const bool taken = write_faults_.take();
            for (size_t i = data; i < data + 2; ++i) {
                const size_t at = aai_address_ % bytes_.size();
                if (taken && !write_faults_.keeps(at))
                    bytes_[at] &= in_[i];
                ++aai_address_;
                ++programmed_bytes_;
            }
        }
    }
    // The status-write enable holds for the next command only.
    status_write_enabled_ = opcode == 0x50;
    in_.clear();
}

std::string SpiFlash::opcode_text() const {
    std::string text;
    for (const Command& command : commands_) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", command.opcode);
        if (!text.empty())
            text += ' ';
        text += hex;
    }
    return text;
}

} // namespace sim
