// The system-time block: a board's clock for time synchronisation, one
// engine for every board that keeps one.
//
// The system time (a low and a high half) runs on the virtual clock by the
// family's rate rule: the increment (bits 23:0) every period (bits 31:24) x
// 16 ns, a period or increment of 0 holding the time; the increment every
// 16 ns; or one nanosecond a nanosecond, the increment register kept but
// not run. Writing a half sets it. A new increment takes effect from its
// write on: the time so far runs at the old one.
//
// Reads are latched as the family latches them. A read of the low half
// latches the whole time for the high half; or the low half answers the
// time and latches the high half for one read of it, after which the high
// half is live; or a read of the latch register takes the time both halves
// answer. The one-shot adjustment goes on the write of the high register
// (bit 31 negative, bits 30:0 the magnitude above the low register's 32
// bits), or on the write of the low register alone (bit 31 negative, bits
// 29:0 the magnitude).
//
// A transmit or receive stamp is latched only while stamping is on (bit 4
// of its control) and, where the family holds stamps, none is held (bit 0,
// which the model drives); the stamp's high word, read, frees it. A
// received stamp carries the frame's sequence id in bits 31:16 of the
// sequence register. While bit 0 of the auxiliary control is set, the time
// reaching target time 0 clears the bit and tells the board, which toggles
// its pin.
//
// Where the clock starts is the family's too: the time counts from virtual
// time 0, or from the first look after the clock is attached. The
// registers sit where the layout puts them (offsets from the block's base;
// mounted at 0 where a family scatters them). A board with no registers
// for the time (a stand-in that answers through calls) mounts the block in
// a table of its own and drives the clock itself (system_time_at).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "register_block.h"

namespace sim {

class SystemTimeBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // The stamp controls.
    static constexpr uint32_t kStampValid = 0x1, kStampEnable = 0x10;
    // The auxiliary control: target time 0 armed.
    static constexpr uint32_t kTargetEnable = 0x1;

    enum class Rate : uint8_t {
        PeriodIncrement, // the increment (23:0) every period (31:24) x 16 ns
        Increment16Ns,   // the increment (23:0) every 16 ns
        Nanosecond,      // one nanosecond a nanosecond of the clock
    };
    enum class Latch : uint8_t {
        LowLatchesTime, // a read of the low half latches the time for the high half
        LowLatchesHigh, // the low half is live and latches the high half for one read
        LatchRegister,  // a read of the latch register latches the time for both halves
    };
    enum class Adjust : uint8_t {
        High,  // on the write of the high register: sign 31, magnitude 30:0 above the low register
        Low30, // on the write of the low register: sign 31, magnitude 29:0
    };
    enum class Start : uint8_t {
        AtZero,      // the time counts from virtual time 0
        AtFirstLook, // from the first look at the time after the clock is attached
    };

    // Offsets from the block's base (kNone: the board has no such register).
    struct Halves {
        uint32_t low = kNone;
        uint32_t high = kNone;
    };
    struct Stamp {
        uint32_t control = kNone;
        uint32_t low = kNone;
        uint32_t high = kNone;
    };
    struct Layout {
        Halves time = {};
        uint32_t increment = kNone;
        Halves adjust = {};
        uint32_t latch = kNone;
        Stamp tx = {};
        Stamp rx = {};
        uint32_t rx_sequence = kNone; // the received stamp's sequence id in bits 31:16
        uint32_t aux = kNone;
        Halves target = {};
    };
    struct Options {
        Rate rate = Rate::Increment16Ns;
        Latch latch = Latch::LowLatchesHigh;
        Adjust adjust = Adjust::High;
        Start start = Start::AtZero;
        // A latched stamp is held until read (else every stamp replaces the last).
        bool stamps_held = true;
    };
    struct Faults {
        bool stamps_never_latch = false; // no receive or transmit stamp is latched
    };
    struct Counters {
        uint64_t transmit_stamps = 0;
        uint64_t receive_stamps = 0;
    };

    SystemTimeBlock(const Layout& layout, const Options& options, Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override { return rows_; }

    // The rules that a generation picks after the block is built (the rate,
    // the latch, the adjustment register).
    void set_options(const Options& options) { options_ = options; }
    const Options& options() const { return options_; }

    // ---- the clock --------------------------------------------------------------------
    // The virtual clock the time runs on (none: time stands still).
    void attach_clock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
    // What the board does when target time 0 is reached.
    void on_target(std::function<void()> reached) { target_reached_ = std::move(reached); }

    // ---- the time ---------------------------------------------------------------------
    // The time brought up to the clock.
    uint64_t system_time();
    // The same on a clock the caller reads (a board with none attached).
    uint64_t system_time_at(uint64_t clock_ns);
    void set_system_time(uint64_t value);
    // Moves the time by a signed amount (an adjustment made by a call).
    void adjust(int64_t delta);
    // The time the last latching read took.
    uint64_t latched() const { return latch_; }
    // Brings the time up to the clock and checks the target time.
    void advance();

    // ---- stamps -----------------------------------------------------------------------
    // A frame that asks for a stamp: latches the time (plus `late_ns`) when
    // stamping is on and no stamp is held; answers whether it latched.
    bool latch_transmit();
    bool latch_receive(uint16_t sequence, uint64_t late_ns = 0);
    bool transmit_held() const { return (get(layout_.tx.control) & kStampValid) != 0; }
    bool receive_held() const { return (get(layout_.rx.control) & kStampValid) != 0; }
    uint64_t transmit_stamp() const { return pair(layout_.tx.low, layout_.tx.high); }
    uint64_t receive_stamp() const { return pair(layout_.rx.low, layout_.rx.high); }
    uint16_t receive_sequence() const { return static_cast<uint16_t>(get(layout_.rx_sequence) >> 16); }
    void free_transmit() { release(layout_.tx.control); }
    void free_receive() { release(layout_.rx.control); }

    const Layout& layout() const { return layout_; }
    Faults& faults() { return *faults_; }
    const Counters& counters() const { return *counters_; }

  private:
    uint32_t read_low(uint32_t offset, uint32_t value);
    uint32_t read_high(uint32_t offset, uint32_t value);
    uint32_t read_latch(uint32_t offset, uint32_t value);
    uint32_t read_stamp_high(uint32_t offset, uint32_t value);
    void write_low(uint32_t offset, uint32_t before, uint32_t value);
    void write_high(uint32_t offset, uint32_t before, uint32_t value);
    void write_increment(uint32_t offset, uint32_t before, uint32_t value);
    void write_adjust_low(uint32_t offset, uint32_t before, uint32_t value);
    void write_adjust_high(uint32_t offset, uint32_t before, uint32_t value);
    void write_target(uint32_t offset, uint32_t before, uint32_t value);
    void run_to(uint64_t now);
    void check_target();
    bool latch_stamp(const Stamp& stamp, uint64_t late_ns);
    void release(uint32_t control);
    uint64_t pair(uint32_t low, uint32_t high) const;

    Layout layout_;
    Options options_;
    Faults* faults_;
    Counters* counters_;
    std::vector<RegisterSpec> rows_;
    std::function<uint64_t()> clock_;
    std::function<void()> target_reached_;
    // The time at `time_at` of the clock, and where the clock started.
    uint64_t time_ = 0;
    uint64_t time_at_ = 0;
    bool started_ = false;
    uint64_t latch_ = 0;        // what the latching read took
    bool high_latched_ = false; // a low-half read left the high half latched
};

} // namespace sim
