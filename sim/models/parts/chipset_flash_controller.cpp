/*
 * Turns register accesses into serial transactions on a flash chip. write() stores the bytes of an
 * access and then runs a hardware or software cycle if its go bit was set; the cycle takes its
 * parameters from the register bytes, clocks the chip through transfer() and leaves data and flags
 * for read() to return. A cycle is finished before write() returns, so the hardware status
 * imitates a busy time by counting down status reads.
 */
#include "chipset_flash_controller.h"

namespace sim {

namespace {

constexpr uint32_t kRegion = 0x00;
constexpr uint32_t kStatus = 0x04;
constexpr uint32_t kControl = 0x06;
constexpr uint32_t kAddress = 0x08;
constexpr uint32_t kData = 0x10;
// One past the data window, which holds 64 bytes, the largest count a software cycle can ask for.
constexpr uint32_t kDataEnd = 0x50;
constexpr uint32_t kSwStatus = 0x90;
constexpr uint32_t kSwControl = 0x91;
constexpr uint32_t kPrefix = 0x94;
constexpr uint32_t kTypes = 0x96;
constexpr uint32_t kMenu = 0x98;

constexpr uint16_t kDone = 0x0001, kError = 0x0002, kAccessError = 0x0004, kInProgress = 0x0020;
constexpr uint16_t kDescriptorValid = 0x4000;
constexpr uint8_t kSwInProgress = 0x01, kSwDone = 0x04, kSwError = 0x08;

constexpr uint32_t kBlockSizes[] = {256, 4096, 8192, 65536};

} // namespace

ChipsetFlashController::ChipsetFlashController(std::shared_ptr<SpiFlash> flash, const Config& config)
    : flash_(std::move(flash)), config_(config) {}

// One call is one chip-select period: `out` goes out most significant bit first, then `in` bytes
// are clocked back. Commands that must be separate for the chip need separate calls.
std::vector<uint8_t> ChipsetFlashController::transfer(SpiFlash& chip, const std::vector<uint8_t>& out, size_t in) {
    chip.drive(true, false, false);
    for (uint8_t value : out) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool di = (value >> bit) & 1u;
            chip.drive(true, false, di);
            chip.drive(true, true, di);
        }
    }
    std::vector<uint8_t> answer;
    for (size_t i = 0; i < in; ++i) {
        uint8_t value = 0;
        for (int bit = 7; bit >= 0; --bit) {
            // The chip's output is sampled in the low half of the clock, before the rising edge
            // that follows.
            const bool level = chip.drive(true, false, false);
            value = static_cast<uint8_t>(value << 1 | (level ? 1u : 0u));
            chip.drive(true, true, false);
        }
        answer.push_back(value);
    }
    chip.drive(true, false, false);
    chip.drive(false, false, false);
    return answer;
}

// Polls the chip's status byte until bit 0 clears. It gives up silently after 1000 tries, so a
// chip that stays busy cannot hang the caller.
void ChipsetFlashController::wait_ready() {
    for (int i = 0; i < 1000; ++i)
        if ((transfer(*flash_, {0x05}, 1)[0] & 0x01u) == 0)
            return;
}

bool ChipsetFlashController::faulty(uint32_t address, uint32_t length) const {
    if (faults_.error_address < 0)
        return false;
    const auto at = static_cast<uint64_t>(faults_.error_address);
    // The range excludes its end: an error address of 0x1003 hits 4 bytes from 0x1000 but not 3.
    // The sum is 64 bits wide so that a range at the top of the address space does not wrap.
    return at >= address && at < static_cast<uint64_t>(address) + length;
}

// Calling this has a side effect: each call uses up one pending busy poll. While any remain, the
// done flag is masked but stays set in hw_flags_, so it appears once the count runs out. With two
// cycle polls and no hold, the third call shows it.
uint16_t ChipsetFlashController::hw_status() {
    uint16_t status = hw_flags_;
    status |= static_cast<uint16_t>((config_.erase_block & 0x3u) << 3);
    if (config_.descriptor_valid)
        status |= kDescriptorValid;
    if (faults_.hold_in_progress > 0) {
        --faults_.hold_in_progress;
        return static_cast<uint16_t>((status & ~kDone) | kInProgress);
    }
    if (in_progress_ > 0) {
        --in_progress_;
        return static_cast<uint16_t>((status & ~kDone) | kInProgress);
    }
    return status;
}

uint8_t ChipsetFlashController::byte(uint32_t offset) {
    switch (offset) {
    case kSwStatus:
        return sw_flags_;
    default:
        return bytes_[offset & 0xFFu];
    }
}

uint64_t ChipsetFlashController::read(uint64_t offset, unsigned width) {
    const auto first = static_cast<uint32_t>(offset);
    uint64_t value = 0;
    // The status is computed once per access.
    bool status_done = false;
    uint16_t status = 0;
    for (unsigned i = 0; i < width; ++i) {
        const uint32_t at = first + i;
        uint8_t part = 0;
        if (at == kRegion || at == kRegion + 1 || at == kRegion + 2 || at == kRegion + 3) {
            part = static_cast<uint8_t>(config_.region >> (8 * (at - kRegion)));
        } else if (at == kStatus || at == kStatus + 1) {
            // A 16-bit status read covers two bytes, and computing each alone would use up two
            // polls and could mix a busy half with a finished one.
            if (!status_done) {
                status = hw_status();
                status_done = true;
            }
            part = static_cast<uint8_t>(status >> (8 * (at - kStatus)));
        } else if (at < bytes_.size()) {
            part = byte(at);
        }
        value |= static_cast<uint64_t>(part) << (8 * i);
    }
    return value;
}

void ChipsetFlashController::write(uint64_t offset, unsigned width, uint64_t value) {
    const auto first = static_cast<uint32_t>(offset);
    // The go bits are only noted in the loop and acted on after it, because the go byte comes
    // before others the cycle needs. In a 16-bit write to the hardware control, for instance, the
    // count sits in the second byte.
    bool hw_go = false;
    bool sw_go = false;
    for (unsigned i = 0; i < width; ++i) {
        const uint32_t at = first + i;
        const auto part = static_cast<uint8_t>(value >> (8 * i));
        if (at < kStatus)
            continue; // the region is fixed
        if (at == kStatus) {
            // Writing a 1 clears a flag and writing a 0 keeps it: 0x01 clears done and leaves both
            // error flags alone.
            hw_flags_ = static_cast<uint16_t>(hw_flags_ & ~(part & (kDone | kError | kAccessError)));
            continue;
        }
        if (at == kStatus + 1)
            continue;
        if (at == kSwStatus) {
            sw_flags_ = static_cast<uint8_t>(sw_flags_ & ~(part & (kSwDone | kSwError)));
            continue;
        }
        if (at >= bytes_.size())
            continue;
        bytes_[at] = part;
        if (at == kControl && (part & 0x01u))
            hw_go = true;
        if (at == kSwControl && (part & 0x02u))
            sw_go = true;
    }
    if (hw_go)
        hardware_cycle();
    if (sw_go)
        software_cycle();
}

// Example: control 0x0305 has the go bit, cycle 2 (a write) and count field 3, so 4 bytes are
// programmed. Cycle 0 reads and cycle 3 erases.
void ChipsetFlashController::hardware_cycle() {
    bytes_[kControl] &= static_cast<uint8_t>(~0x01u);
    const uint16_t control = static_cast<uint16_t>(bytes_[kControl] | bytes_[kControl + 1] << 8);
    const uint32_t cycle = (control >> 1) & 0x3u;
    const uint32_t count = ((control >> 8) & 0x3u) + 1u;
    const uint32_t faddr = static_cast<uint32_t>(bytes_[kAddress]) | static_cast<uint32_t>(bytes_[kAddress + 1]) << 8 |
                           static_cast<uint32_t>(bytes_[kAddress + 2]) << 16;
    uint32_t address = config_.address_base + faddr;
    // Set before the checks below, so a refused cycle also looks busy for a while before its error
    // is final.
    in_progress_ = faults_.cycle_polls;
    const uint32_t block = kBlockSizes[config_.erase_block & 0x3u];
    const uint32_t length = cycle == 3 ? block : count;
    // An erase covers the whole block around the address: with 4096-byte blocks, 0x12345 becomes
    // 0x12000. This must come before the fault check, which then covers every byte erased.
    if (cycle == 3)
        address -= address % block;
    if (!config_.descriptor_valid || cycle == 1 || faulty(address, length)) {
        ++counters_.errors;
        hw_flags_ |= kDone | kError;
        return;
    }
    // The address goes out high byte first and is cut to 24 bits.
    auto addressed = [address](uint8_t opcode) {
        return std::vector<uint8_t>{opcode, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                                    static_cast<uint8_t>(address)};
    };
    if (cycle == 0) {
        ++counters_.reads;
        const std::vector<uint8_t> data = transfer(*flash_, addressed(0x03), count);
        for (uint32_t i = 0; i < count; ++i)
            bytes_[kData + i] = data[i];
    } else if (cycle == 2) {
        ++counters_.writes;
        std::vector<uint8_t> command = addressed(0x02);
        for (uint32_t i = 0; i < count; ++i)
            command.push_back(bytes_[kData + i]);
        // The write enable has to be a transaction of its own, as the chip accepts it only when it
        // is deselected afterwards.
        transfer(*flash_, {0x06});
        transfer(*flash_, command);
        wait_ready();
    } else {
        ++counters_.erases;
        uint8_t opcode = 0;
        bool found = false;
        // The chip's own table gives the opcode for the configured block size, the first match
        // winning. A size the chip lacks ends the cycle with an error and erases nothing.
        for (const auto& [candidate, size] : flash_->chip().erases) {
            if (size == block) {
                opcode = candidate;
                found = true;
                break;
            }
        }
        if (!found) {
            ++counters_.errors;
            hw_flags_ |= kDone | kError;
            return;
        }
        transfer(*flash_, {0x06});
        transfer(*flash_, addressed(opcode));
        wait_ready();
    }
    // Flags are only added here, so an error from an earlier cycle stays until the driver clears
    // it.
    hw_flags_ |= kDone;
}

// Example: control 0x4322 has the go bit, menu entry 2, the data bit and count field 3, so it
// moves 4 bytes with the third menu opcode.
void ChipsetFlashController::software_cycle() {
    ++counters_.software_cycles;
    const uint32_t control = static_cast<uint32_t>(bytes_[kSwControl]) |
                             static_cast<uint32_t>(bytes_[kSwControl + 1]) << 8 |
                             static_cast<uint32_t>(bytes_[kSwControl + 2]) << 16;
    bytes_[kSwControl] &= static_cast<uint8_t>(~0x02u);
    const bool atomic = (control & 0x04u) != 0;
    const uint32_t prefix_index = (control >> 3) & 0x1u;
    const uint32_t entry = (control >> 4) & 0x7u;
    const uint32_t count = ((control >> 8) & 0x3Fu) + 1u;
    const bool data = (control & 0x4000u) != 0;
    const uint16_t types = static_cast<uint16_t>(bytes_[kTypes] | bytes_[kTypes + 1] << 8);
    // Two bits per menu entry: bit 1 sends an address after the opcode, bit 0 makes the data go to
    // the chip. Type 2 is thus a read with an address.
    const uint32_t type = (types >> (2 * entry)) & 0x3u;
    const uint8_t opcode = bytes_[kMenu + entry];
    const uint32_t address = config_.address_base + (static_cast<uint32_t>(bytes_[kAddress]) |
                                                     static_cast<uint32_t>(bytes_[kAddress + 1]) << 8 |
                                                     static_cast<uint32_t>(bytes_[kAddress + 2]) << 16);
    // A cycle without data counts as touching one byte. A refused one sends nothing, so it leaves
    // no opcode in the log either.
    if (faulty(address, data ? count : 1u)) {
        ++counters_.errors;
        sw_flags_ = static_cast<uint8_t>((sw_flags_ & ~kSwInProgress) | kSwDone | kSwError);
        return;
    }
    if (atomic) {
        // The prefix goes out in its own transaction ahead of the opcode, as a write enable must.
        const uint8_t prefix = bytes_[kPrefix + prefix_index];
        software_opcodes_.push_back(prefix);
        transfer(*flash_, {prefix});
    }
    software_opcodes_.push_back(opcode);
    std::vector<uint8_t> command{opcode};
    if (type & 0x2u) {
        command.push_back(static_cast<uint8_t>(address >> 16));
        command.push_back(static_cast<uint8_t>(address >> 8));
        command.push_back(static_cast<uint8_t>(address));
    }
    size_t in = 0;
    if (data && (type & 0x1u)) {
        for (uint32_t i = 0; i < count && kData + i < kDataEnd; ++i)
            command.push_back(bytes_[kData + i]);
    } else if (data) {
        in = count;
    }
    // The answer is empty unless the cycle reads, so writes and plain commands leave the data
    // window as it was.
    const std::vector<uint8_t> answer = transfer(*flash_, command, in);
    for (size_t i = 0; i < answer.size() && kData + i < kDataEnd; ++i)
        bytes_[kData + i] = answer[i];
    // Only an atomic sequence waits for the chip; after a lone opcode the driver has to poll the
    // chip's status itself.
    if (atomic)
        wait_ready();
    sw_flags_ = static_cast<uint8_t>((sw_flags_ & ~kSwInProgress) | kSwDone);
}

} // namespace sim
