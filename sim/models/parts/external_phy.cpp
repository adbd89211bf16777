/*
 * Answers management-bus accesses with PHY register models and runs the non-volatile memory behind
 * them. A bus call finds its PHY by masked address and hands the register access on. A write to a
 * PHY's command register does the whole memory operation at once; later status reads only count
 * down a pretended delay. One PHY reaches its memory by select, exchange and deselect, in that
 * order, which either clock a chip's lines or feed a byte-level model that carries out programs
 * and erases at deselect. The other PHY keeps its bytes in an array.
 */
#include "external_phy.h"

#include <algorithm>

namespace sim {

// ---- SPI flash lines ------------------------------------------------------------------

void SpiFlashLines::select() {
    // The clock is low while the chip is selected, so the first rising edge it sees is the one
    // exchange makes for bit 7.
    flash_->drive(true, false, true);
    position_ = 0;
    status_answer_ = false;
}

uint8_t SpiFlashLines::exchange(uint8_t out) {
    uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        // The chip's output is valid before the rising edge; it samples the
        // input on that edge and moves its output on the falling one.
        in = static_cast<uint8_t>(in << 1 | (flash_->data_out() ? 1u : 0u));
        const bool si = (out >> bit) & 1u;
        flash_->drive(true, true, si);
        flash_->drive(true, false, si);
    }
    // Byte 0 is the opcode. After 0x05 only the next byte gets the extra bits; further status
    // bytes of the same transaction come back as the chip sent them.
    if (position_ == 0)
        status_answer_ = out == 0x05;
    else if (position_ == 1 && status_answer_)
        in |= status_bits_;
    ++position_;
    return in;
}

void SpiFlashLines::deselect() { flash_->drive(false, false, true); }

// ---- DataFlash ------------------------------------------------------------------------------

DataFlash::DataFlash(uint32_t size, bool power_of_two) : size_(size), bytes_(size, 0xFF), power_of_two_(power_of_two) {}

void DataFlash::select() { in_.clear(); }

// Replaces the store with erased bytes, so earlier contents are lost. It holds 528 bytes a page
// even while the part uses 512.
void DataFlash::set_paged(uint32_t pages) {
    pages_ = pages;
    size_ = pages * 528u;
    bytes_.assign(size_, 0xFF);
}

uint32_t DataFlash::linear(uint32_t address) const {
    if (pages_ == 0)
        return address % size_;
    if (power_of_two_)
        return address % (pages_ * 512u);
    // Address 0x0405 is page 1, byte 5, so it gives 528 + 5 = 533. A byte offset of 528 or more
    // wraps inside its own page.
    return ((address >> 10) % pages_) * 528u + (address & 0x3FFu) % 528u;
}

uint8_t DataFlash::exchange(uint8_t out) {
    in_.push_back(out);
    // Position of the byte just received; the answer depends on it and on the opcode in in_[0].
    const size_t at = in_.size() - 1;
    if (at == 0)
        return 0xFF;
    // Reads in_[3], so it may be called only once the opcode and three address bytes are in.
    auto address = [&]() { return static_cast<uint32_t>(in_[1]) << 16 | static_cast<uint32_t>(in_[2]) << 8 | in_[3]; };
    switch (in_[0]) {
    case 0x9F: {
        return at <= 4 ? jedec_[at - 1] : 0xFF;
    }
    case 0xD7: {
        // Ready with 512-byte pages and no protection gives 0x80 | 0x1C | 1 = 0x9D; the same part
        // while busy gives 0x1D.
        const uint8_t status = static_cast<uint8_t>((busy_left_ == 0 ? 0x80 : 0x00) | 0x1C | (power_of_two_ ? 1 : 0) |
                                                    (protected_ ? 2 : 0));
        // Time passes only by status bytes: a count of 2 shows busy twice, then ready.
        if (busy_left_ > 0 && !busy_forever_)
            --busy_left_;
        return status;
    }
    case 0x03:
        return at >= 4 ? bytes_[(linear(address()) + (at - 4)) % size_] : 0xFF;
    case 0x0B:
        // One dummy byte follows the address, so data starts a byte later than for 0x03. Both
        // reads run on past page ends and wrap at the end of the store.
        return at >= 5 ? bytes_[(linear(address()) + (at - 5)) % size_] : 0xFF;
    default:
        return 0xFF;
    }
}

void DataFlash::deselect() { finish(); }

// Works at deselect because a command's length is known only then. While the part is busy the
// command is ignored; the next select discards its bytes.
void DataFlash::finish() {
    if (in_.empty() || busy_left_ != 0)
        return;
    const std::vector<uint8_t> erase = {0xC7, 0x94, 0x80, 0x9A};
    const std::vector<uint8_t> page_size = {0x3D, 0x2A, 0x80, 0xA6};
    // A byte the faults keep, or every byte while writes fail, stays.
    auto put = [this](size_t at, uint8_t value) {
        if (!write_faults_.writes_fail && !write_faults_.keeps(at))
            bytes_[at] = value;
    };
    // The whole transaction must match, so an extra byte makes this no erase.
    if (in_ == erase) {
        for (size_t at = 0; at < bytes_.size(); ++at)
            put(at, 0xFF);
        ++erases_;
        // A count of 1 is enough for the lasting fault, since the status read then does not
        // decrement it.
        busy_left_ = busy_forever_ ? 1 : 3;
    } else if (in_ == page_size) {
        pending_power_of_two_ = true;
    } else if (in_[0] == 0x82 && in_.size() > 4) {
        // Programming through the buffer: the page takes the bytes as sent
        // (unless the faults drop this program).
        const uint32_t base = static_cast<uint32_t>(in_[1]) << 16 | static_cast<uint32_t>(in_[2]) << 8 | in_[3];
        // Asked once per program, so the fault drops all its bytes together. The program is still
        // counted and still goes busy, so the loss shows only on reading back.
        if (write_faults_.take())
            for (size_t i = 4; i < in_.size(); ++i)
                put((linear(base) + (i - 4)) % size_, in_[i]);
        ++page_programs_;
        busy_left_ = busy_forever_ ? 1 : 2;
    } else if (in_[0] == 0x50 && in_.size() == 4 && pages_ != 0) {
        const uint32_t page_bytes = power_of_two_ ? 512u : 528u;
        const uint32_t first =
            linear(static_cast<uint32_t>(in_[1]) << 16 | static_cast<uint32_t>(in_[2]) << 8 | in_[3]);
        // Rounds down to a block of eight pages. With 512-byte pages, address 0x1234 (4660) starts
        // at 4096; with 528-byte pages, page 9 (byte 4752) starts at 4224.
        const uint32_t start = first - first % (8u * page_bytes);
        // The bound cuts the last block short when the page count is not a multiple of eight.
        for (uint32_t at = start; at < std::min<uint32_t>(start + 8u * page_bytes, size_); ++at)
            put(at, 0xFF);
        ++erases_;
        busy_left_ = busy_forever_ ? 1 : 2;
    }
    // Emptied so that a second deselect without a select does not run the command again.
    in_.clear();
}

// ---- the bus ---------------------------------------------------------------------------------

bool ExternalPhyBus::mdio_read(unsigned address, uint8_t device, uint16_t reg, uint16_t* value) {
    // Counted even when no PHY answers.
    ++mdio_reads_;
    const auto found = mdio_.find(address & 31);
    *value = found == mdio_.end() ? 0xFFFF : found->second->read(device, reg);
    return found != mdio_.end();
}

bool ExternalPhyBus::mdio_write(unsigned address, uint8_t device, uint16_t reg, uint16_t value) {
    const auto found = mdio_.find(address & 31);
    if (found == mdio_.end())
        return false;
    found->second->write(device, reg, value);
    return true;
}

bool ExternalPhyBus::i2c_read(uint8_t address, uint16_t reg, uint16_t* value) {
    ++i2c_reads_;
    // Bit 0 is dropped, so 0xA0 and 0xA1 reach the same PHY. I2C carries no device number; the PHY
    // sees device 0.
    const auto found = i2c_.find(address & 0xFE);
    *value = found == i2c_.end() ? 0xFFFF : found->second->read(0, reg);
    return found != i2c_.end();
}

bool ExternalPhyBus::i2c_write(uint8_t address, uint16_t reg, uint16_t value) {
    const auto found = i2c_.find(address & 0xFE);
    if (found == i2c_.end())
        return false;
    found->second->write(0, reg, value);
    return true;
}

// ---- Aquantia-style NVR interface ---------------------------------------------------------------

namespace {
constexpr uint8_t kNvrDevice = 30;
constexpr uint16_t kNvrControl = 0x0100;
constexpr uint16_t kStart = 0x8000;
constexpr uint16_t kBusy = 0x0100;
constexpr uint16_t kSends = 0x4000;
constexpr uint16_t kKeepOpen = 0x0400;
} // namespace

AquantiaPhy::AquantiaPhy(std::shared_ptr<SpiTarget> flash) : flash_(std::move(flash)) {
    set(1, 0x0002, 0x03A1);
    set(1, 0x0003, 0xB4A0);
    set(kNvrDevice, 0x0020, 0x0305);
}

uint16_t AquantiaPhy::get(uint8_t device, uint16_t reg) const {
    const auto found = regs_.find(key(device, reg));
    return found == regs_.end() ? 0 : found->second;
}

std::vector<uint16_t> AquantiaPhy::writes_to(uint8_t device, uint16_t reg) const {
    const auto found = writes_.find(key(device, reg));
    return found == writes_.end() ? std::vector<uint16_t>{} : found->second;
}

// Reading moves the reset and busy countdowns on; get looks at a register without disturbing them.
uint16_t AquantiaPhy::read(uint8_t device, uint16_t reg) {
    if (device != 1 && device != kNvrDevice)
        return 0xFFFF;
    uint16_t value = get(device, reg);
    if (reg == 0) {
        auto& left = reset_left_[key(device, reg)];
        // With a count of 2, two reads still show bit 15: the second clears the stored bit but
        // returns the value fetched before. The third read shows it clear.
        if (left > 0 && --left == 0)
            set(device, reg, static_cast<uint16_t>(value & ~0x8000u));
        return value;
    }
    if (device == kNvrDevice && reg == kNvrControl) {
        // The stored command still holds its start bit, so both bits are stripped and set again
        // only from the countdown or the faults.
        value = static_cast<uint16_t>(value & ~(kStart | kBusy));
        if (busy_left_ > 0) {
            --busy_left_;
            value |= kStart | kBusy;
        }
        if (start_stuck_)
            value |= kStart;
        if (never_idle_)
            value |= kBusy;
    }
    return value;
}

void AquantiaPhy::write(uint8_t device, uint16_t reg, uint16_t value) {
    writes_[key(device, reg)].push_back(value);
    if (reg == 0 && (value & 0x8000u) != 0)
        reset_left_[key(device, reg)] = reset_reads_;
    set(device, reg, value);
    // run takes its address, data and byte counts from the registers, so they must be written
    // before the command.
    if (device == kNvrDevice && reg == kNvrControl && (value & kStart) != 0)
        run(value);
}

void AquantiaPhy::run(uint16_t command) {
    commands_.push_back(command);
    // The transfer is complete when run returns; this count only makes later reads look busy.
    busy_left_ = busy_reads_;
    const uint16_t config = get(kNvrDevice, 0xC450);
    // The field can say up to 7, but the two data registers hold four bytes. A configuration of
    // 0x0413 means 4 data, 1 dummy and 3 address bytes.
    const unsigned data_bytes = std::min<unsigned>((config >> 8) & 7u, 4);
    const unsigned dummy_bytes = (config >> 4) & 7u;
    const unsigned address_bytes = config & 3u;
    Transaction transaction{{}, false};
    const bool continuing = open_;
    if (!continuing) {
        flash_->select();
        const auto opcode = static_cast<uint8_t>(command);
        flash_->exchange(opcode);
        transaction.out.push_back(opcode);
        const uint32_t address = static_cast<uint32_t>(get(kNvrDevice, 0x0102)) << 16 | get(kNvrDevice, 0x0103);
        // Most significant byte first: 0x0001 and 0x2345 in the address registers go out as 01 23
        // 45.
        for (int i = static_cast<int>(address_bytes) - 1; i >= 0; --i) {
            const auto byte = static_cast<uint8_t>(address >> (8 * i));
            flash_->exchange(byte);
            transaction.out.push_back(byte);
        }
        for (unsigned i = 0; i < dummy_bytes; ++i) {
            flash_->exchange(0);
            transaction.out.push_back(0);
        }
        if (address_bytes != 0 && data_bytes != 0) {
            // Added as 32 bits so the carry reaches the high register: 0x0001FFFE plus 4 leaves
            // 0x0002 and 0x0002. Continued commands do not advance the address.
            const uint32_t next = address + data_bytes;
            set(kNvrDevice, 0x0102, static_cast<uint16_t>(next >> 16));
            set(kNvrDevice, 0x0103, static_cast<uint16_t>(next));
        }
    }
    const uint16_t low = get(kNvrDevice, 0x0105);
    const uint16_t high = get(kNvrDevice, 0x0104);
    const uint8_t out[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(high),
                            static_cast<uint8_t>(high >> 8)};
    // Bytes not read stay 0xFF, so a two-byte read leaves 0xFFFF in 0x0104.
    uint8_t in[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const bool sends = (command & kSends) != 0;
    for (unsigned i = 0; i < data_bytes; ++i) {
        if (sends) {
            flash_->exchange(out[i]);
            transaction.out.push_back(out[i]);
        } else {
            // The zeros clocked out to fetch data are not logged in the transaction.
            in[i] = flash_->exchange(0);
        }
    }
    if (!sends && data_bytes != 0) {
        set(kNvrDevice, 0x0105, static_cast<uint16_t>(in[0] | in[1] << 8));
        set(kNvrDevice, 0x0104, static_cast<uint16_t>(in[2] | in[3] << 8));
    }
    open_ = (command & kKeepOpen) != 0;
    if (!open_) {
        flash_->deselect();
        transaction.closed = true;
    }
    // One entry is logged per command, so a transfer kept open spans several, and only the last is
    // marked closed.
    transactions_.push_back(std::move(transaction));
}

// ---- Cortina-style EEPROM engine ------------------------------------------------------------------

namespace {
constexpr uint16_t kCortinaId = 0x03E5;
constexpr uint16_t kCommand = 0x5005;
constexpr uint16_t kStatus = 0x5006;
constexpr uint16_t kAddress = 0x5007;
constexpr uint16_t kReadData = 0x5008;
constexpr uint16_t kWriteData = 0x5009;
} // namespace

CortinaPhy::CortinaPhy() : eeprom_(kEepromBytes, 0xFF) {}

uint16_t CortinaPhy::read(uint8_t, uint16_t reg) {
    switch (reg) {
    case 0:
        ++id_reads_;
        return kCortinaId;
    case 0x0022:
        return version_;
    case kStatus: {
        // Evaluated before the countdown: with 2 polls, two reads give 0 and the third gives 1. A
        // hung command stays incomplete until another command is written.
        const bool complete = pending_ == 0 && !hung_;
        if (pending_ > 0)
            --pending_;
        return complete ? 1 : 0;
    }
    default: {
        const auto found = regs_.find(reg);
        return found == regs_.end() ? 0 : found->second;
    }
    }
}

void CortinaPhy::write(uint8_t, uint16_t reg, uint16_t value) {
    if (reg == kCommand) {
        const uint32_t address = regs_[kAddress];
        pending_ = complete_polls_;
        // This fault only withholds completion; the read or write below still happens.
        hung_ = never_complete_;
        if (value == 1) {
            regs_[kReadData] = eeprom_[address % kEepromBytes];
        } else if (value == 2) {
            if (static_cast<int64_t>(address) == failing_write_) {
                hung_ = true;
            } else {
                // Only the low byte of the data register is stored.
                eeprom_[address % kEepromBytes] = static_cast<uint8_t>(regs_[kWriteData]);
                ++byte_writes_;
            }
        }
        // The command is neither stored nor logged, so 0x5005 reads back as 0.
        return;
    }
    if (reg != kAddress && reg != kWriteData)
        control_writes_.push_back(Write{reg, value});
    regs_[reg] = value;
}

} // namespace sim
