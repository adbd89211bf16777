/*
 * Decodes a bit-banged serial exchange one line change at a time. drive() compares the new levels
 * with the stored ones to find starts, clock edges and stops, and shifts the command in;
 * answer_for() picks the reply from the first two bits, and act() applies the finished word.
 * data_out() shows the reply bit that the falling edges have reached. A command therefore changes
 * only what later exchanges answer, not its own reply.
 */
#include "bypass_controller.h"

namespace sim {

namespace {

constexpr uint32_t kWrite = 0x20000000u;
constexpr uint32_t kWriteByte = 0x00010000u;
constexpr uint32_t kStatusBit = 0x4;
constexpr uint32_t kControlBits = 0x1FFFFFF3u; // bits 0-28 but the status bits 2-3
constexpr uint8_t kRingAddress = 1;

} // namespace

void BypassController::drive(bool clock, bool data) {
    // The data line falling while the clock is high starts an exchange.
    if (clock && clock_ && data_ && !data) {
        // A start in the middle of a command drops the bits taken so far: they are neither logged
        // nor acted on.
        in_exchange_ = true;
        bits_in_ = 0;
        falls_ = 0;
        command_ = 0;
        answer_ = 0;
    }
    if (in_exchange_ && clock && !clock_ && bits_in_ < 32) {
        command_ = command_ << 1 | (data ? 1u : 0u);
        ++bits_in_;
        if (bits_in_ == 2)
            answer_ = answer_for(command_ & 0x3);
        if (bits_in_ == 32) {
            commands_.push_back(command_);
            act(command_);
        }
    }
    // The clock's fall after a command bit shows the next answer bit (the
    // fall that follows the start, before any bit, shows none).
    if (in_exchange_ && bits_in_ > falls_ && !clock && clock_ && falls_ < 32)
        ++falls_;
    // The data line rising while the clock is high ends it.
    if (clock && clock_ && !data_ && data)
        in_exchange_ = false;
    clock_ = clock;
    data_ = data;
}

bool BypassController::data_out() const {
    if (faults_.no_answer || !in_exchange_)
        return false;
    // After 5 falls this is bit 27, after 32 falls bit 0. Before the first fall it is held at 31,
    // as a shift by 32 would be undefined. Bit 31 may show before the page is known because no
    // answer ever sets it.
    const unsigned bit = falls_ == 0 ? 31 : 32 - falls_;
    return ((answer_ >> bit) & 1u) != 0;
}

uint32_t BypassController::answer_for(uint32_t page) const {
    switch (page) {
    case 0:
        return faults_.no_confirmation ? control_ : control_ | kStatusBit;
    case 2:
        if (selected_ == kRingAddress)
            return static_cast<uint32_t>(log_base_) | static_cast<uint32_t>(log_newest_) << 20;
        return eeprom_[selected_];
    default:
        return 0;
    }
}

void BypassController::act(uint32_t command) {
    const uint32_t page = command >> 30;
    if ((command & kWrite) == 0)
        return;
    if (page == 0) {
        if (!faults_.no_confirmation)
            control_ = command & kControlBits;
        return;
    }
    if (page == 2) {
        selected_ = static_cast<uint8_t>(command >> 8);
        // Example: 0xA0010755 is page 2 with the write bit, selects address 7 and stores 0x55
        // there; without bit 16 it would only select.
        if ((command & kWriteByte) != 0) {
            eeprom_[selected_] = static_cast<uint8_t>(command);
            eeprom_writes_.emplace_back(selected_, static_cast<uint8_t>(command));
        }
    }
}

void BypassController::set_log_entry(unsigned index, uint32_t log_word, uint8_t action) {
    const uint8_t at = entry_address(index);
    // Addresses wrap within the 256 bytes: with base 250, entry 1 starts at 255, its log word
    // continues at 0 to 2 and the action byte lands at 3.
    for (unsigned i = 0; i < 4; ++i)
        eeprom_[static_cast<uint8_t>(at + i)] = static_cast<uint8_t>(log_word >> (8 * i));
    eeprom_[static_cast<uint8_t>(at + 4)] = action;
}

uint32_t BypassController::log_word(unsigned index) const {
    const uint8_t at = entry_address(index);
    uint32_t word = 0;
    for (unsigned i = 0; i < 4; ++i)
        word |= static_cast<uint32_t>(eeprom_[static_cast<uint8_t>(at + i)]) << (8 * i);
    return word;
}

} // namespace sim
