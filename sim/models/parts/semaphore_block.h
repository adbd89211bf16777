// The semaphore block: the registers through which software and the
// firmware share a board's resources, one engine for every board.
//
//   - the software semaphore register (SWSM): bit 0 (SMBI) the semaphore
//     among software agents, bit 1 (SWESMBI) the one between software and
//     firmware. How SMBI behaves is the family's: never shown held (the
//     model leaves it to software), stored as written, or taken by the
//     read that finds it clear (the read answers it clear and leaves it
//     set);
//   - the software/firmware synchronisation register (SW_FW_SYNC): one bit
//     per resource for software (bits 15:0) and, where the family splits it,
//     the firmware's (bits 31:16, which software cannot write). The firmware
//     holds resources when a test says so (set_firmware_sync);
//   - a PHY ownership flag (EXTCNF_CTRL's MDIO software-ownership bit, the
//     chipset's software flag): software sets it to own the PHY; the
//     firmware can hold it for some reads, or refuse it.
// The registers sit where the layout puts them (offsets from the block's
// base). A board may look at what a read of the synchronisation register
// answers (its generation's register semaphore).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "register_block.h"

namespace sim {

class SemaphoreBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kSmbi = 0x1, kSwesmbi = 0x2;

    enum class Smbi : uint8_t {
        NeverHeld,   // reads 0 (software's writes do not stick)
        Stored,      // reads what software wrote
        TakenByRead, // the read that finds it clear takes it
    };
    struct Layout {
        uint32_t swsm = kNone;
        uint32_t sync = kNone;
        uint32_t flag = kNone; // the PHY ownership flag's register
        uint32_t flag_bit = 0;
    };
    struct Options {
        Smbi smbi = Smbi::NeverHeld;
        // SW_FW_SYNC bits 31:16 are the firmware's.
        bool firmware_half = true;
    };
    struct Faults {
        bool smbi_stuck = false;      // SMBI always reads set
        bool swesmbi_blocked = false; // SWESMBI never latches
        // The PHY ownership flag (the software flag): reads that show it
        // held by firmware; a written flag never sticks.
        uint64_t swflag_held_reads = 0;
        bool swflag_refused = false;
    };
    struct Counters {
        uint64_t semaphore_acquisitions = 0; // SWESMBI taken
        uint64_t unguarded_sync_writes = 0;  // SW_FW_SYNC written without SWESMBI
        uint64_t swflag_writes = 0;          // writes that change the ownership flag
    };

    SemaphoreBlock(const Layout& layout, const Options& options, Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override { return rows_; }

    // ---- the board's say ------------------------------------------------------------------
    // What a read of SW_FW_SYNC answers, from the stored value.
    void sync_view(std::function<uint32_t(uint32_t value)> view) { sync_view_ = std::move(view); }
    // A board whose faults record names a fault its own way.
    void block_swesmbi_when(const bool* flag) { swesmbi_blocked_too_ = flag; }
    void refuse_flag_when(const bool* flag) { flag_refused_too_ = flag; }

    // ---- firmware and state ---------------------------------------------------------------
    // Resources the firmware holds in SW_FW_SYNC (masks, not shifted).
    void set_firmware_sync(uint16_t mask);
    uint32_t sync() const { return get(layout_.sync); }
    bool swesmbi_held() const { return (get(layout_.swsm) & kSwesmbi) != 0; }
    uint32_t swsm() const { return get(layout_.swsm); }
    Faults& faults() { return *faults_; }
    const Counters& counters() const { return *counters_; }

  private:
    uint32_t read_swsm(uint32_t offset, uint32_t value);
    void write_swsm(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_sync(uint32_t offset, uint32_t value);
    void write_sync(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_flag(uint32_t offset, uint32_t value);
    void write_flag(uint32_t offset, uint32_t before, uint32_t value);

    Layout layout_;
    Options options_;
    Faults* faults_;
    Counters* counters_;
    const bool* swesmbi_blocked_too_ = nullptr;
    const bool* flag_refused_too_ = nullptr;
    std::vector<RegisterSpec> rows_;
    std::function<uint32_t(uint32_t)> sync_view_;
};

} // namespace sim
