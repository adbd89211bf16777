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
// The 40-gigabit controllers keep FLA at 0xB6108 and move the rest: the
// window's start follows the controller's strap (a function answers it,
// or that the window is not exposed: the offsets past the registers then
// reach nothing), the sector of a sector erase sits from bit 18, and the
// request is granted only while a rule of the controller allows it.
//
// The functions of one board share one flash chip by sharing its model.
// Controllers that keep FLA elsewhere (the 10-gigabit ones at 0x1001C) give
// its offset at construction.
//
// The 10-gigabit controllers from the third generation on add to it: the
// window may start elsewhere (0x40000 on the fourth generation); window
// writes may be gated (they program the chip only while the gate allows,
// the controller's flash write-enable field, and are ignored and counted
// otherwise); FLA bits 20-28 name a 4 KB sector that bit 29 erases; an
// erase keeps busy (bit 30) for a set number of FLA reads, or for ever;
// and bit 6 reads as the board straps secure (protected) flash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    // ---- the 10-gigabit controllers' window --------------------------------
    static constexpr uint64_t kBusyForever = ~0ull;
    void set_flash_base(uint64_t base) { flash_base_ = base; }
    uint64_t flash_base() const { return flash_base_; }
    // Window writes program the chip only while the gate answers true
    // (set_window_programs is implied); the others change nothing.
    void set_write_gate(std::function<bool()> gate) {
        write_gate_ = std::move(gate);
        window_programs_ = true;
    }
    uint64_t refused_window_writes() const { return refused_window_writes_; }
    // 32-bit stores the rule claims reach the registers even inside the
    // flash window while its write gate is closed (doorbells that share the
    // window's offsets); reads there stay the flash's.
    void set_register_stores(std::function<bool(uint64_t)> rule) { register_stores_ = std::move(rule); }
    // FLA bit 29 erases the 4 KB sector of bits 20-28.
    void set_sector_erase(bool on) { sector_erase_ = on; }
    // FLA reads that show busy after an erase (1 by default).
    void set_erase_busy_reads(uint64_t reads) { erase_busy_reads_ = reads; }
    void set_secure(bool on) { secure_ = on; }
    // The window's start asked at every access (nullopt: not exposed), and
    // the offsets from `register_bytes` on reaching the registers no more.
    void set_window_start(std::function<std::optional<uint64_t>()> start, uint64_t register_bytes) {
        window_start_ = std::move(start);
        register_bytes_ = register_bytes;
    }
    // The erased sector's field in FLA: from bit `shift`, `bits` wide (a mask).
    void set_sector_field(uint32_t shift, uint32_t bits) {
        sector_shift_ = shift;
        sector_bits_ = bits;
    }
    // The request is granted only while the rule answers true.
    void set_grant_rule(std::function<bool()> rule) { grant_rule_ = std::move(rule); }
    // The sectors erased through FLA bit 29, in order.
    const std::vector<uint32_t>& erased_sectors() const { return erased_sectors_; }
    void clear_erased_sectors() { erased_sectors_.clear(); }

  private:
    uint32_t fla_value();
    void write_fla(uint32_t value);

    std::shared_ptr<MmioDevice> registers_;
    std::function<bool(uint64_t)> register_stores_;
    std::shared_ptr<SpiFlash> flash_;
    uint32_t fla_offset_;
    uint32_t lines_ = 0x2; // clock, chip select, data in as written
    uint32_t fixed_bits_ = 0;
    bool request_ = false;
    uint64_t busy_reads_ = 0;
    bool grant_withheld_ = false;
    bool window_programs_ = false;
    uint64_t window_program_count_ = 0;
    uint64_t window_reads_ = 0;
    uint64_t window_writes_ = 0;
    uint64_t fla_writes_ = 0;
    uint64_t register_erases_ = 0;
    uint64_t flash_base_ = kFlashBase;
    std::function<bool()> write_gate_;
    uint64_t refused_window_writes_ = 0;
    bool sector_erase_ = false;
    uint64_t erase_busy_reads_ = 1;
    bool secure_ = false;
    std::vector<uint32_t> erased_sectors_;
    std::function<std::optional<uint64_t>()> window_start_;
    uint64_t register_bytes_ = ~0ull;
    uint32_t sector_shift_ = 20;
    uint32_t sector_bits_ = 0x1FF;
    std::function<bool()> grant_rule_;

    // Where an access lands: the flash (its byte offset), the registers, or
    // nothing.
    enum class Target : uint8_t { Flash, Registers, Nothing };
    Target target(uint64_t offset, uint64_t* flash_offset) const;
    bool granted() const { return !grant_withheld_ && (!grant_rule_ || grant_rule_()); }
};

} // namespace sim
