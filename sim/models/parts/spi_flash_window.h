// The register window of a gigabit function whose serial flash hangs on its
// flash-access register FLA (0x1C): bit 0 clock, bit 1 chip select (set =
// deselected), bit 2 data into the chip, bit 3 data out of it, bit 4
// request, bit 5 grant, bit 30 busy, bit 31 erase the whole chip. The lines
// reach the chip only while the grant is given. From offset 0x20000 the
// window reads the flash itself (the memory-mapped flash); writes there
// change nothing, unless the window is set to program: then each byte
// written programs the chip at its offset, as a program of the chip does
// (bits only cleared). Every other register belongs to the function's own
// model.
//
// The functions of one board share one flash chip by sharing its model.
// Controllers that keep FLA elsewhere (the 10-gigabit ones at 0x1001C) give
// its offset at construction.
#pragma once

#include <cstdint>
#include <memory>

#include "spi_flash.h"
#include "host/sim_physical.h"

namespace sim {

class GigabitFlashWindow : public MmioDevice {
  public:
    static constexpr uint32_t kFla = 0x1C;
    static constexpr uint64_t kFlashBase = 0x20000;

    GigabitFlashWindow(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> flash,
                       uint32_t fla_offset = kFla);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    MmioDevice& registers() { return *registers_; }
    SpiFlash& flash() { return *flash_; }

    // Bits of FLA that the controller drives from its configuration (a
    // protection flag, the flash size field), added to every read.
    void set_fla_fixed_bits(uint32_t bits) { fixed_bits_ = bits; }

    // ---- faults and observation ---------------------------------------------
    void set_grant_withheld(bool on) { grant_withheld_ = on; }
    // Bytes written at the window program the chip.
    void set_window_programs(bool on) { window_programs_ = on; }
    // Bytes the window programmed.
    uint64_t flash_window_programs() const { return window_program_count_; }
    uint64_t flash_window_reads() const { return window_reads_; }
    uint64_t flash_window_writes() const { return window_writes_; }
    uint64_t fla_writes() const { return fla_writes_; }
    // Whole-chip erases asked through the erase bit.
    uint64_t register_erases() const { return register_erases_; }

  private:
    uint32_t fla_value();
    void write_fla(uint32_t value);

    std::shared_ptr<MmioDevice> registers_;
    std::shared_ptr<SpiFlash> flash_;
    uint32_t fla_offset_;
    uint32_t lines_ = 0x2; // clock, chip select, data in as written
    uint32_t fixed_bits_ = 0;
    bool request_ = false;
    unsigned busy_reads_ = 0;
    bool grant_withheld_ = false;
    bool window_programs_ = false;
    uint64_t window_program_count_ = 0;
    uint64_t window_reads_ = 0;
    uint64_t window_writes_ = 0;
    uint64_t fla_writes_ = 0;
    uint64_t register_erases_ = 0;
};

} // namespace sim
