// A parallel (byte-wide) flash chip behind a board's flash window, as the
// older adapters carry it. Reads and writes of the window go to the chip's
// command state machine:
//   - three-cycle commands: 0xAA at 0x5555, 0x55 at 0x2AAA, then the command
//     at 0x5555: 0x90 enters id mode (byte 0 reads the manufacturer, byte 1
//     the device), 0xF0 leaves it; 0xA0 programs the next byte written, or,
//     on a page chip, the page the next writes load; 0x80 followed by 0xAA,
//     0x55, 0x10 erases the whole chip;
//   - one-cycle commands: 0x40 programs the next byte written (0xC0 then
//     verifies it), 0x20 twice erases the chip, 0xA0 at an address verifies
//     that byte's erase, 0xFF returns to reading.
// A program or erase keeps the chip busy for a few reads, during which every
// read answers the status byte with bit 6 toggling; byte programming only
// clears bits, a page program replaces the page (the chip erases it
// itself).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "host/sim_physical.h"
#include "nvm_write_faults.h"

namespace sim {

struct ParallelFlashChip {
    uint16_t id = 0xBFD5; // manufacturer << 8 | device
    uint32_t size = 0x20000;
    uint32_t page_size = 0;  // 0: byte programming; else the page the 0xA0 command loads
    unsigned busy_reads = 3; // reads that toggle bit 6 after a program or erase
};

class ParallelFlash : public MmioDevice {
  public:
    explicit ParallelFlash(const ParallelFlashChip& chip = {});

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    const ParallelFlashChip& chip() const { return chip_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    bool in_id_mode() const { return id_mode_; }

    // ---- observation --------------------------------------------------------
    uint64_t byte_programs() const { return byte_programs_; }
    uint64_t page_programs() const { return page_programs_; }
    uint64_t chip_erases() const { return chip_erases_; }
    uint64_t id_entries() const { return id_entries_; }
    uint64_t window_reads() const { return window_reads_; }
    uint64_t window_writes() const { return window_writes_; }

    // ---- faults ----------------------------------------------------------------
    // Programming this byte changes nothing.
    void never_programs(uint32_t offset) { stuck_.insert(offset); }
    // The chip stays busy for ever after its next program or erase; turned
    // off, a chip busy for ever finishes.
    void set_busy_forever(bool on);
    bool busy_forever() const { return busy_forever_; }
    // A chip erase leaves this byte as it was.
    void erase_leaves(uint32_t offset) { unerased_.insert(offset); }
    // The store's write faults, as the serial flash has them: every program
    // or erase accepted and none taking, the n-th program command from now
    // not taking (a byte program and a page program are one each), and a
    // byte (`read_only_word` names its offset) that programs and erases
    // leave as it is.
    NvmWriteFaults& write_faults() { return write_faults_; }

  private:
    enum class State {
        Read,
        Unlock1,
        Unlock2,
        Unlock80,
        Unlock80a,
        Unlock80b,
        ByteProgram,
        PageLoad,
        OneCycleProgram,
        ProgramVerify,
        EraseSetup,
        EraseVerify
    };
    uint8_t read8(uint32_t offset);
    void write8(uint32_t offset, uint8_t value);
    // Whether programs leave this byte as it is.
    bool keeps(uint32_t offset) const;
    void program(uint32_t offset, uint8_t value);
    void commit_page();
    void erase_chip();
    void start_busy();

    ParallelFlashChip chip_;
    std::vector<uint8_t> bytes_;
    State state_ = State::Read;
    bool id_mode_ = false;
    unsigned busy_left_ = 0;
    uint8_t toggle_ = 0;
    // The page being loaded.
    uint32_t page_base_ = 0;
    std::vector<std::pair<uint32_t, uint8_t>> page_;

    std::set<uint32_t> stuck_;
    std::set<uint32_t> unerased_;
    bool busy_forever_ = false;
    NvmWriteFaults write_faults_;

    uint64_t byte_programs_ = 0;
    uint64_t page_programs_ = 0;
    uint64_t chip_erases_ = 0;
    uint64_t id_entries_ = 0;
    uint64_t window_reads_ = 0;
    uint64_t window_writes_ = 0;
};

} // namespace sim
