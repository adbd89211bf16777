/*
 * Runs one whole flash command per write of the start bit. Software first loads the command,
 * address and count registers and, for a write, queues the data dwords; write_start then passes
 * the stored values to run, which does the chip traffic at once and returns the result word. Only
 * the busy bit is spread over time: reading the start register works it out through busy, from a
 * deadline on the virtual clock and the chip's own status.
 */
#include "spi_flash_controller.h"

#include <algorithm>

#include "chipset_flash_controller.h"

namespace sim {

namespace spi_flash_controller {

constexpr uint8_t kOpRead = 0x03, kOpWriteEnable = 0x06, kOpPageProgram = 0x02, kOpSectorErase = 0x20;
constexpr uint8_t kOpReadStatus = 0x05, kChipStatusBusy = 0x01;
constexpr unsigned kChipPolls = 64;

// The 24-bit address follows the opcode high byte first: 0x03 at 0x012345 becomes 03 01 23 45.
std::vector<uint8_t> ChipCommand(uint8_t opcode, uint32_t address) {
    return {opcode, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address)};
}

} // namespace spi_flash_controller

using namespace spi_flash_controller;

// Layout and settings are copied, but faults and counters are kept by pointer and must outlive the
// controller.
SpiFlashController::SpiFlashController(const Layout& layout, const Settings& settings, Faults& faults,
                                       Counters& counters)
    : layout_(layout), settings_(settings), faults_(&faults), counters_(&counters) {
    rows_ = {
        {.name = "SPI_START",
         .offset = layout.start,
         .access = Access::ReadWrite,
         .bits = ~kBusy,
         .on_read = read_hook<&SpiFlashController::read_start>(),
         .on_write = write_hook<&SpiFlashController::write_start>()},
        {.name = "SPI_START.BUSY", .offset = layout.start, .access = Access::ReadOnly, .bits = kBusy, .driven = true},
        {.name = "SPI_RESULT", .offset = layout.result, .access = Access::ReadOnly, .driven = true},
        {.name = "SPI_COMMAND", .offset = layout.command, .access = Access::ReadWrite},
        {.name = "SPI_ADDRESS", .offset = layout.address, .access = Access::ReadWrite},
        {.name = "SPI_COUNT", .offset = layout.count, .access = Access::ReadWrite},
        {.name = "SPI_WRITE_DATA",
         .offset = layout.write_data,
         .access = Access::ReadWrite,
         .on_write = write_hook<&SpiFlashController::write_data>()},
        {.name = "SPI_READ_DATA",
         .offset = layout.read_data,
         .access = Access::ReadOnly,
         .driven = true,
         .on_read = read_hook<&SpiFlashController::read_data>()},
    };
}

void SpiFlashController::reset() {
    write_fifo_.clear();
    read_fifo_.clear();
    busy_until_ = 0;
    chip_pending_ = false;
}

bool SpiFlashController::chip_busy() {
    return flash_ != nullptr &&
           (ChipsetFlashController::transfer(*flash_, {kOpReadStatus}, 1)[0] & kChipStatusBusy) != 0;
}

// After a program or erase the controller polls the chip's status itself;
// a chip still busy after that keeps the busy bit up until it is done.
void SpiFlashController::wait_for_chip() {
    // The chip counts its busy time in status reads, so polling is what moves it on: with a busy
    // count of 1 the second poll finds it done. The limit keeps a chip that stays busy for ever
    // from hanging the loop.
    for (unsigned poll = 0; poll < kChipPolls; ++poll)
        if (!chip_busy())
            return;
    chip_pending_ = true;
}

bool SpiFlashController::busy() {
    if (faults_->spi_busy_forever)
        return true;
    if (now() < busy_until_)
        return true;
    // The chip is asked only after the timed part is over. Once it reports done the flag drops,
    // and later reads of the start register send it no more status commands.
    if (chip_pending_) {
        if (chip_busy())
            return true;
        chip_pending_ = false;
    }
    return false;
}

uint32_t SpiFlashController::read_start(uint32_t, uint32_t value) { return busy() ? value | kBusy : value & ~kBusy; }

void SpiFlashController::write_start(uint32_t, uint32_t, uint32_t value) {
    if ((value & kBusy) == 0)
        return;
    const uint32_t command = get(layout_.command);
    set(layout_.result, run(command, get(layout_.address), get(layout_.count)));
    uint64_t busy_ns = 0;
    // The command has already run, so the time only delays the clearing of bit 31, and a failed
    // read, write or erase takes it too. An unknown command ends any earlier deadline.
    switch (command) {
    case kRead:
        busy_ns = settings_.read_busy_ns;
        break;
    case kWrite:
        busy_ns = settings_.write_busy_ns;
        break;
    case kErase:
        busy_ns = settings_.erase_busy_ns;
        break;
    default:
        break;
    }
    busy_until_ = busy_ns != 0 ? now() + busy_ns : 0;
}

// One dword beyond the depth is kept so that run can notice the overflow: with 64 bytes a 17th
// dword still enters (64 < 68), matching no allowed count, and an 18th is dropped.
void SpiFlashController::write_data(uint32_t, uint32_t, uint32_t value) {
    // A FIFO that is full drops what comes next (the write is then a size mismatch).
    if (write_fifo_.size() * 4 < settings_.fifo_bytes + 4u)
        write_fifo_.push_back(value);
}

uint32_t SpiFlashController::read_data(uint32_t, uint32_t) {
    if (read_fifo_.empty())
        return 0;
    const uint32_t value = read_fifo_.front();
    read_fifo_.pop_front();
    return value;
}

// One command; the result register's value.
uint32_t SpiFlashController::run(uint32_t command, uint32_t address, uint32_t count) {
    // Taking the queue before any check means a failed command uses up its data too, leaving none
    // for the next write.
    std::deque<uint32_t> written;
    written.swap(write_fifo_);
    read_fifo_.clear();
    // With no chip the size is 0, so the range checks below fail each command before flash_ is
    // dereferenced.
    const uint64_t size = flash_ != nullptr ? flash_->bytes().size() : 0;
    auto touches = [&](uint64_t first, uint64_t length) {
        const int64_t at = faults_->spi_error_address;
        return at >= 0 && static_cast<uint64_t>(at) >= first && static_cast<uint64_t>(at) < first + length;
    };
    auto fail = [&](uint32_t bits) {
        ++counters_->spi_failed;
        return bits;
    };
    // Forced faults return before the kind of command is counted, so only spi_failed moves.
    if (faults_->spi_size_mismatch)
        return fail(kSizeMismatch);
    if (faults_->spi_error)
        return fail(kError);
    switch (command) {
    case kRead: {
        ++counters_->spi_reads;
        if (count == 0 || count > settings_.fifo_bytes)
            return fail(kSizeMismatch);
        // Added in 64 bits so that an address near 0xFFFFFFFF cannot wrap and pass the check.
        if (static_cast<uint64_t>(address) + count > size || touches(address, count))
            return fail(kError);
        const uint32_t dwords = (count + 3) / 4;
        // Whole dwords are fetched, but not past the end: 2 bytes at 0x1FFFE of a 0x20000-byte
        // chip make one dword with 2 real bytes, and the resize pads the rest with 0xFF.
        const size_t available = static_cast<size_t>(std::min<uint64_t>(4ull * dwords, size - address));
        std::vector<uint8_t> bytes =
            ChipsetFlashController::transfer(*flash_, ChipCommand(kOpRead, address), available);
        bytes.resize(4ull * dwords, 0xFF);
        for (uint32_t i = 0; i < dwords; ++i)
            read_fifo_.push_back(static_cast<uint32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                                       static_cast<uint32_t>(bytes[4 * i + 3]) << 24));
        return 0;
    }
    case kWrite: {
        ++counters_->spi_writes;
        if (count == 0 || count > settings_.fifo_bytes || written.size() != (count + 3) / 4)
            return fail(kSizeMismatch);
        if (static_cast<uint64_t>(address) + count > size || touches(address, count))
            return fail(kError);
        std::vector<uint8_t> out = ChipCommand(kOpPageProgram, address);
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(static_cast<uint8_t>(written[i / 4] >> (8 * (i % 4))));
        ChipsetFlashController::transfer(*flash_, {kOpWriteEnable});
        ChipsetFlashController::transfer(*flash_, out);
        wait_for_chip();
        return 0;
    }
    case kErase: {
        ++counters_->spi_erases;
        // Rounds down to the sector start, 0x12345 to 0x12000; the count register plays no part.
        const uint32_t sector = address & ~(kSectorBytes - 1);
        if (sector >= size || touches(sector, kSectorBytes))
            return fail(kError);
        ChipsetFlashController::transfer(*flash_, {kOpWriteEnable});
        ChipsetFlashController::transfer(*flash_, ChipCommand(kOpSectorErase, sector));
        wait_for_chip();
        // Recorded once the command is sent, even if a chip fault left the array unchanged.
        erased_.push_back(sector);
        return 0;
    }
    default:
        return fail(kError);
    }
}

} // namespace sim
