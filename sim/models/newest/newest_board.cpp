/*
 * Simulates the controller's register space, the flash behind it and the default flash image. Each
 * access to the board first polls the admin queue; aligned 32-bit accesses then go through the
 * register file, and offsets that no mounted block claims get the side effects coded here, such as
 * the counter and the resets. Accesses of other sizes skip those effects. The flash bytes are
 * shared: the SPI controller, the shadow-RAM accessors and the read-only window work on one
 * SpiFlash. Construction fills the flash and mounts the blocks before reset() loads the configured
 * register values.
 */
#include "newest_board.h"

#include <algorithm>

namespace sim {

namespace newest_board_local {

// The flash as the window behind BAR0 + 0x1000000 shows it: little-endian
// flash bytes while the strap exposes the window, all ones past its size or
// while hidden; writes change nothing.
class NewestFlashWindow : public MmioDevice {
  public:
    // The window holds a plain reference while the board owns the window, so there is no ownership
    // cycle, but the board must outlive any user of the window.
    explicit NewestFlashWindow(NewestBoard& board) : board_(board) {}
    // The strap is looked up on each read, so hiding or resizing the window takes effect at once.
    // Bytes are checked one by one: with a 0x10000-byte window, a 4-byte read at 0xFFFE returns
    // two flash bytes below two 0xFF bytes.
    uint64_t read(uint64_t offset, unsigned width) override {
        const std::optional<uint32_t> size = board_.flash_window_bytes();
        const std::vector<uint8_t>& bytes = board_.flash_bytes();
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = offset + i;
            const uint8_t byte = size && at < *size && at < bytes.size() ? bytes[at] : 0xFF;
            value |= static_cast<uint64_t>(byte) << (8 * i);
        }
        return value;
    }
    void write(uint64_t, unsigned, uint64_t) override {}

  private:
    NewestBoard& board_;
};

// Stores the low byte first and does no range check, so callers must keep the word inside the
// image.
void PutWord(std::vector<uint8_t>& flash, uint32_t word, uint16_t value) {
    flash[2 * word] = static_cast<uint8_t>(value);
    flash[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const std::vector<uint8_t>& flash, uint32_t word) {
    // The 64-bit product keeps a huge index from wrapping back to the start of the flash. Words
    // past the end read as erased.
    if (2ull * word + 1 >= flash.size())
        return 0xFFFF;
    return static_cast<uint16_t>(flash[2 * word] | flash[2 * word + 1] << 8);
}

} // namespace newest_board_local

uint16_t NewestShadowChecksum(const std::vector<uint8_t>& flash, uint32_t shadow_words) {
    const uint32_t first = newest_board_local::GetWord(flash, 47), second = newest_board_local::GetWord(flash, 62);
    uint16_t sum = 0;
    for (uint32_t w = 0; w < shadow_words; ++w) {
        // The subtraction is unsigned, so one comparison tests both ends of an area. With an area
        // at 0x200, word 0x1FF wraps to a huge number and is summed, while 0x200 to 0x3FF give 0
        // to 511 and are skipped.
        if (w == 63 || w - first < 512 || w - second < 512)
            continue;
        sum = static_cast<uint16_t>(sum + newest_board_local::GetWord(flash, w));
    }
    // Adding word 63 to the sum therefore gives 0xBABA modulo 65536.
    return static_cast<uint16_t>(0xBABA - sum);
}

std::vector<uint8_t> BuildNewestFlash(const NewestImageLayout& layout) {
    std::vector<uint8_t> flash(layout.flash_bytes, 0xFF);
    // A shadow RAM larger than the flash is cut to what the flash holds.
    const uint32_t words = std::min<uint32_t>(layout.shadow_words, layout.flash_bytes / 2);
    // Words not named below hold a pattern, so that a checksum reads them.
    for (uint32_t w = 0; w < words; ++w)
        newest_board_local::PutWord(flash, w, static_cast<uint16_t>(w * 7 + 0x100));
    // The address bytes keep their order in the flash: 0x52, 0x54 form the word 0x5452, which is
    // stored low byte first.
    for (unsigned i = 0; i < 3; ++i)
        newest_board_local::PutWord(flash, i, static_cast<uint16_t>(layout.mac[2 * i] | layout.mac[2 * i + 1] << 8));
    // The bank's control word (word 0's low byte) must read 01 in bits 7-6:
    // the default address starts with 0x52.
    const uint16_t pba = 0x0080;
    newest_board_local::PutWord(flash, 21, 0xFAFA);
    newest_board_local::PutWord(flash, 22, pba);
    // The block is six words long: this count and the five words of text after it.
    newest_board_local::PutWord(flash, pba, 6);
    const char text[] = "A1F0A5-001";
    // Two characters go in each word, the first in the high byte, so "A1" becomes 0x4131.
    for (unsigned i = 0; i < 5; ++i)
        newest_board_local::PutWord(
            flash, pba + 1 + i,
            static_cast<uint16_t>(static_cast<uint8_t>(text[2 * i]) << 8 | static_cast<uint8_t>(text[2 * i + 1])));
    newest_board_local::PutWord(flash, 24, 0x1004); // NVM version 1.04
    newest_board_local::PutWord(flash, 41, 0x2003);
    newest_board_local::PutWord(flash, 45, 0x1234); // tracking id
    newest_board_local::PutWord(flash, 46, 0x5678);
    newest_board_local::PutWord(flash, 47, 0x0200); // excluded areas: words 0x200 and 0x400, 512 each
    newest_board_local::PutWord(flash, 62, 0x0400);
    if (words > 0x600)
        for (uint32_t w = 0x200; w < 0x600; ++w)
            newest_board_local::PutWord(flash, w, 0x1111);
    // Pointer and size both count 4 KB units, with bit 15 of the pointer set: 0x40 units is byte
    // 0x40000 and 4 units is 16 KB.
    newest_board_local::PutWord(flash, 66, 0x8040); // the NVM module at 0x40000, 16 KB
    newest_board_local::PutWord(flash, 67, 0x0004);
    newest_board_local::PutWord(flash, 68, 0x8020); // the option ROM at 0x20000, 64 KB
    newest_board_local::PutWord(flash, 69, 0x0010);
    for (uint32_t b = 0x20000; b < 0x30000 && b < flash.size(); ++b)
        flash[b] = static_cast<uint8_t>(b * 13 + 1);
    for (uint32_t b = 0x40000; b < 0x44000 && b < flash.size(); ++b)
        flash[b] = static_cast<uint8_t>(b * 5 + 3);
    // Must come last, since the checksum covers the words set above and reads words 47 and 62 to
    // find the areas to skip.
    newest_board_local::PutWord(flash, 63, NewestShadowChecksum(flash, words));
    return flash;
}

NewestBoard::NewestBoard(const NewestBoardConfig& config, std::vector<uint8_t> flash) : config_(config) {
    SpiFlashChip chip;
    chip.size = config.flash_bytes;
    chip.busy_reads = 0;
    flash_ = std::make_shared<SpiFlash>(chip);
    if (flash.empty())
        flash = BuildNewestFlash({.flash_bytes = config.flash_bytes,
                                  .shadow_words = 512u << (config.nvm_size_code & 7u),
                                  .mac = config.mac});
    // A supplied image is cut or padded with erased bytes to the chip's size.
    flash.resize(config.flash_bytes, 0xFF);
    flash_->bytes() = std::move(flash);
    regs_.mount(queue_, kPfAdminRegisters.send_base_low);
    regs_.mount(spi_controller_, kSpiController);
    // The controller gets a bare pointer. The board keeps flash_ for its whole life and declares
    // it before the controller, so the flash is destroyed later.
    spi_controller_.attach(flash_.get());
    queue_.attach_firmware(
        [this](const AdminCommand& command, AdminReply& reply) { firmware_.execute(command, reply); });
    reset();
}

// The queue and the SPI controller are given the same clock as the board. Until this is called,
// now_ns() returns 0.
void NewestBoard::attach_clock(std::function<uint64_t()> now_ns) {
    clock_ = std::move(now_ns);
    queue_.attach_clock(clock_);
    spi_controller_.attach_clock(clock_);
}

// Values from the configuration are set as reset values first, and regs_.reset() then loads them,
// so a register added here must come before that call.
void NewestBoard::reset() {
    const NewestBoardConfig& c = config_;
    regs_.set_reset_value(kDebugMode, c.debug_mode ? 1u : 0u);
    regs_.set_reset_value(kPort, c.port & 0x7u);
    regs_.set_reset_value(kPfNumber, c.pf_number & 0x7u);
    // The size code sits in bits 5-7: code 6 gives 0xC0, which shadow_ram_words() decodes to 512
    // << 6 = 32768.
    regs_.set_reset_value(kNvmGens, (c.nvm_size_code & 0x7u) << 5);
    regs_.set_reset_value(kNvmFla, c.blank_nvm ? 0u : kFlaValid);
    regs_.set_reset_value(kResetControl, c.global_reset_delay & 0x3Fu);
    regs_.set_reset_value(kFirmwareReady, c.firmware_ready);
    regs_.set_reset_value(kFlashStrap, (c.flash_exposed ? 0x8u : 0u) | (c.window_code & 0x7u) << 6);
    regs_.reset();
    reset_busy_reads_ = 0;
    counter_was_stopped_ = false;
    reset_requests_.clear();
    firmware_.reset();
}

uint16_t NewestBoard::shadow_word(uint32_t w) const { return newest_board_local::GetWord(flash_->bytes(), w); }

void NewestBoard::set_shadow_word(uint32_t w, uint16_t value) {
    // A word outside the flash is dropped silently, because PutWord() does not check.
    if (2ull * w + 1 < flash_->bytes().size())
        newest_board_local::PutWord(flash_->bytes(), w, value);
}

std::optional<uint32_t> NewestBoard::flash_window_bytes() const {
    const uint32_t strap = regs_.get(kFlashStrap);
    if ((strap & 0x8u) == 0)
        return std::nullopt;
    // Code 4 gives 0x10000 << 4, which is 1 MB. The result can exceed the flash itself; the window
    // then reads ones past the flash's end.
    return 0x10000u << ((strap >> 6) & 0x7u);
}

// The window is created on first use, and later calls share the same device.
std::shared_ptr<MmioDevice> NewestBoard::flash_window() {
    if (!window_)
        window_ = std::make_shared<newest_board_local::NewestFlashWindow>(*this);
    return window_;
}

uint64_t NewestBoard::read(uint64_t offset, unsigned width) {
    // Polling first lets the queue catch up, so the access sees the registers as the poll leaves
    // them.
    queue_.poll();
    if (width == 4 && (offset & 3) == 0)
        return read32(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

void NewestBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    queue_.poll();
    if (width == 4 && (offset & 3) == 0) {
        write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

uint32_t NewestBoard::read32(uint32_t offset) {
    bool mounted = false;
    // An offset claimed by the queue or the SPI controller sets `mounted`, and its value is
    // returned without the cases below.
    const uint32_t value = regs_.read(offset, &mounted);
    if (mounted)
        return value;
    switch (offset) {
    case kResetStatus:
        // After begin_global_reset(3), three reads show both busy bits set and the fourth shows
        // them clear. Progress depends on reads, not on time.
        if (reset_busy_reads_ > 0) {
            --reset_busy_reads_;
            return value | 0x3u;
        }
        return value & ~0x3u;
    case kCounter: {
        // Nanoseconds become microseconds cut to 32 bits, so the counter wraps after about 71
        // minutes of virtual time.
        const uint32_t now = static_cast<uint32_t>(now_ns() / 1000u);
        if (faults_.counter_stopped) {
            // The value freezes at the first read after the fault is set, not when it is set. Once
            // the fault is cleared, the counter jumps to the current time.
            if (!counter_was_stopped_)
                stopped_counter_ = now;
            counter_was_stopped_ = true;
            return stopped_counter_;
        }
        counter_was_stopped_ = false;
        return now;
    }
    default:
        return value;
    }
}

void NewestBoard::write32(uint32_t offset, uint32_t value) {
    bool mounted = false;
    (void)regs_.write(offset, value, &mounted);
    if (mounted)
        return;
    switch (offset) {
    case kPfReset:
        if ((value & 1u) != 0) {
            if (faults_.pf_reset_stuck) {
                // The stuck reset puts the bit back for the driver to see, and the queue is
                // neither cleared nor the reset counted.
                regs_.set(kPfReset, regs_.get(kPfReset) | 1u);
            } else {
                ++counters_.pf_resets;
                queue_.clear();
            }
        }
        break;
    case kResetTrigger:
        if ((value & 0x7u) != 0)
            reset_requests_.push_back(value & 0x7u);
        // The request bits read back as zero, so reset_requests_ is where a request remains
        // visible. A write with several bits set is recorded as one entry.
        regs_.set(kResetTrigger, regs_.get(kResetTrigger) & ~0x7u);
        break;
    default:
        break;
    }
}

} // namespace sim
