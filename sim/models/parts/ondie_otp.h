// The on-die one-time-programmable NVM of the gigabit controllers with
// integrated NVM: 64 dwords (256 bytes) that read 0 until programmed, one
// lock bit for every 8 bytes, a protection flag, and the write control
// register that arms programming. A board model answers the part's
// registers through it:
//   0x12114           protection status, bit 0 (read only)
//   0x12120 + 4i      data dword i (i = 0..63)
//   0x12220 + 4g      lock bit of the 8-byte group g (g = 0..31), bit 0
//   0x12324           write control: the write-enable value arms
//                     programming, 0 disarms it; reads as the state, bit 0
//                     ready (armed), bit 2 busy while a programming cycle
//                     runs
// Programming only sets bits, as one-time cells do; a write while the
// part is not armed, not ready or to a locked group changes nothing and is
// counted.
//
// The controller keeps its autoload and version records in these dwords;
// word_record() and the other builders make them for tests and machines.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class OnDieOtp {
  public:
    static constexpr uint32_t kDwords = 64;
    static constexpr uint32_t kLockGroups = 32;
    static constexpr uint32_t kProtection = 0x12114;
    static constexpr uint32_t kData = 0x12120;
    static constexpr uint32_t kLock = 0x12220;
    static constexpr uint32_t kControl = 0x12324;
    static constexpr uint32_t kReady = 0x1, kBusy = 0x4;
    // The value the controller takes as the write enable (a board may set
    // another one).
    static constexpr uint32_t kDefaultWriteEnable = 0x0000A5A5;

    // ---- records ---------------------------------------------------------------------
    // Type 1: the NVM word `address` loads `value` at start-up.
    static uint32_t word_record(uint8_t address, uint16_t value) {
        return static_cast<uint32_t>(value) << 16 | static_cast<uint32_t>(address & 0x7Fu) << 9 | 1u;
    }

    // ---- the registers ----------------------------------------------------------------
    // Whether the offset is one of the part's registers.
    static bool handles(uint32_t offset);
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);

    // ---- set-up and checks (no rules, not counted) --------------------------------------
    uint32_t dword(uint32_t index) const { return dwords_[index % kDwords]; }
    void set_dword(uint32_t index, uint32_t value) { dwords_[index % kDwords] = value; }
    const std::array<uint32_t, kDwords>& dwords() const { return dwords_; }
    bool locked(uint32_t group) const { return locks_[group % kLockGroups]; }
    void set_locked(uint32_t group, bool locked) { locks_[group % kLockGroups] = locked; }
    bool protection() const { return protection_; }
    void set_protection(bool on) { protection_ = on; }
    void set_write_enable_value(uint32_t value) { write_enable_ = value; }
    // Control reads a programming cycle stays busy.
    void set_busy_polls(unsigned polls) { busy_polls_ = polls; }
    bool armed() const { return armed_; }

    // ---- observation -------------------------------------------------------------------
    struct Counters {
        uint64_t programmed = 0; // data and lock writes that took
        uint64_t refused = 0;    // writes while not armed, busy, or into a locked group
    };
    const Counters& counters() const { return counters_; }

  private:
    std::array<uint32_t, kDwords> dwords_{};
    std::array<bool, kLockGroups> locks_{};
    bool protection_ = false;
    bool armed_ = false;
    uint32_t write_enable_ = kDefaultWriteEnable;
    unsigned busy_polls_ = 2;
    unsigned busy_left_ = 0;
    Counters counters_;
};

} // namespace sim
