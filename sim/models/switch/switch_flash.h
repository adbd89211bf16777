// The switch chip's SPI master in its global space (BAR4, register numbers
// as dword indexes) and the flash part behind it:
//   - 0x800 bit 0: the host owns the flash (the host sets and clears it;
//     the boot state machine can hold it, reading set, for some reads or
//     for ever);
//   - 0x442 / 0x443: the boot state machine's interrupt masks (plain);
//   - 0xC28 header, 0xC26 data out, 0xC27 data in;
//   - 0xC29 control: bits 0-9 read the chip's value, bit 10 enables the
//     master. A write with bit 11, 13 or 14 runs one transfer (one with
//     them clear changes nothing else): bit 11 shifts the header, as many
//     bytes as bits 15-16 say (1: bits 7-0; 2: bits 31-24 and 23-16; 0: all
//     four from the top); bit 13 shifts data out of 0xC26 and into 0xC27
//     together, the byte count from bits 19-20, else bits 17-18, else 4,
//     right-aligned with the first byte most significant; bit 14 then
//     releases chip select. Bit 21 reads busy for a settable number of
//     reads after each transfer (or for ever). A transfer while the master
//     is disabled is refused and counted.
// The part is an SpiTarget: a SpiFlash through its lines (the Winbond-style
// 1 MB part EF 30 14 by default, or a Numonyx-style 4 MB part 20 BA 16), or
// a DataFlash of 8192 pages (JEDEC 1F 27 01 00).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sim_physical.h"
#include "models/parts/external_phy.h"
#include "models/parts/spi_flash.h"

namespace sim {

// The parts a switch board can carry, by machine-file name.
enum class SwitchFlashPart { Winbond, Numonyx, DataFlash, DataFlash528 };
bool SwitchFlashPartByName(const std::string& name, SwitchFlashPart& part);
const char* SwitchFlashPartName(SwitchFlashPart part);
SpiFlashChip SwitchWinbondChip();
SpiFlashChip SwitchNumonyxChip();

class SwitchSpiMaster {
  public:
    static constexpr uint32_t kOwnership = 0x800, kMaskLow = 0x442, kMaskHigh = 0x443;
    static constexpr uint32_t kDataOut = 0xC26, kDataIn = 0xC27, kHeader = 0xC28, kControl = 0xC29;
    static constexpr uint32_t kEnable = 0x400, kShiftHeader = 0x800, kShiftData = 0x2000, kRelease = 0x4000;
    static constexpr uint32_t kBusy = 0x200000, kChipBits = 0x3FF;

    struct Transfer {
        uint32_t header = 0;
        uint32_t control = 0;
        std::vector<uint8_t> out; // bytes shifted to the part (header, then data)
        std::vector<uint8_t> in;  // the data bytes it answered
        bool guarded = true;      // the host owned the flash with both masks all ones
    };
    struct Faults {
        unsigned held_reads = 0;   // 0x800 reads bit 0 set for this many reads
        bool held_forever = false; // ownership is never granted
        unsigned busy_reads = 0;   // reads of 0xC29 that show busy after each transfer
        bool busy_stuck = false;   // bit 21 never clears
        bool jedec_zero = false;   // the identification command answers 0
        bool jedec_ones = false;   // ... all ones
    };

    explicit SwitchSpiMaster(SwitchFlashPart part = SwitchFlashPart::Winbond);

    // Installs the registers into the global space (hooks on its rows).
    void attach(RegisterFile& space);

    SwitchFlashPart part() const { return part_; }
    SpiTarget& target() { return *target_; }
    // The SpiFlash behind the master (nullptr for a DataFlash) and the
    // DataFlash (nullptr for a SpiFlash).
    SpiFlash* flash() { return flash_.get(); }
    DataFlash* data_flash() { return data_flash_.get(); }
    // The part's bytes as stored.
    std::vector<uint8_t>& bytes();
    // The part's write faults and its busy-for-ever switch, whichever part
    // it is.
    NvmWriteFaults& write_faults();
    void set_busy_forever(bool on);
    // Power-cycles the part (a DataFlash takes its page configuration).
    void power_cycle();

    Faults& faults() { return faults_; }
    uint32_t chip_bits = 0x0C5; // control bits 0-9
    bool record = true;         // keep every transfer (off for long runs)

    // ---- observation ---------------------------------------------------------------------
    const std::vector<Transfer>& transfers() const { return transfers_; }
    void clear_transfers() { transfers_.clear(); }
    uint64_t unguarded() const { return unguarded_; }
    uint64_t refused() const { return refused_; }
    bool selected() const { return selected_; }
    // The part's write enable latch is on (a SpiFlash).
    bool write_enabled() const;
    bool host_owns() const;

  private:
    uint32_t read_control(uint32_t stored);
    void write_control(uint32_t value, uint32_t& stored);
    uint32_t read_ownership(uint32_t stored);
    void run(uint32_t control);
    uint8_t shift(uint8_t out, Transfer& transfer);

    SwitchFlashPart part_;
    std::shared_ptr<SpiFlash> flash_;
    std::shared_ptr<DataFlash> data_flash_;
    std::shared_ptr<SpiTarget> target_;
    RegisterFile* space_ = nullptr;
    Faults faults_;
    unsigned busy_left_ = 0;
    bool selected_ = false;
    std::vector<Transfer> transfers_;
    uint64_t unguarded_ = 0;
    uint64_t refused_ = 0;
};

} // namespace sim
