// The 40-gigabit port's time synchronisation, a block mounted at 0 (offsets
// are the registers' own): the system time 0x1E4100 (low) / 0x1E4120
// (high), its increment 0x1E4040 (low) / 0x1E4060 (high, bits 0-5), the
// one-shot adjustment 0x1E4280 (bit 31 subtracts, bits 0-30 nanoseconds),
// and the latched stamps.
//
// The time runs on the virtual clock in cycles of 3.2 ns; each cycle adds
// the increment, in units of 2^-32 ns, so that 0x333333333 keeps the time
// at one nanosecond a nanosecond and 0 holds it. A read of the low half
// takes the time and keeps its high half for the next read of the high
// register; writing a half sets it.
//
// Stamps: while the transmit control 0x1E4200 has bit 31 set, the next
// frame the port sends latches the time into 0x1E41C0 (low) / 0x1E41E0
// (high) and sets bit 4 of the status 0x1E4220. While the receive control
// 0x85020 has bit 31 set, each PTP frame (EtherType 0x88F7, tagged or not)
// the port receives latches the time into the first free slot n of four
// (0x850C0 + 32n low, 0x85040 + 32n high) and sets bit n of 0x85140; with
// all four held it is counted as missed. Reading a stamp's high word frees
// its latch.
#pragma once

#include <cstdint>
#include <span>

#include "models/parts/register_block.h"

namespace sim {

class FortygigBoard;

class FortygigTimesyncBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kIncrementLow = 0x1E4040, kIncrementHigh = 0x1E4060;
    static constexpr uint32_t kTimeLow = 0x1E4100, kTimeHigh = 0x1E4120, kAdjust = 0x1E4280;
    static constexpr uint32_t kTxControl = 0x1E4200, kTxStatus = 0x1E4220, kTxStampLow = 0x1E41C0,
                              kTxStampHigh = 0x1E41E0;
    static constexpr uint32_t kRxControl = 0x85020, kRxStatus = 0x85140, kRxStampLow = 0x850C0, kRxStampHigh = 0x85040;
    static constexpr uint32_t kEnable = 0x80000000u, kTxHeld = 0x10u;
    static constexpr unsigned kRxSlots = 4;
    // The increment that keeps the time at one nanosecond a nanosecond.
    static constexpr uint64_t kNominalIncrement = 0x333333333ull;

    struct Counters {
        uint64_t transmit_stamps = 0;
        uint64_t receive_stamps = 0;
        uint64_t receive_missed = 0; // PTP frames that found every slot held
    };

    explicit FortygigTimesyncBlock(FortygigBoard& board) : board_(board) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // The time brought up to the clock, and set.
    uint64_t system_time();
    void set_system_time(uint64_t ns);
    uint64_t increment() const;

    // The port sent a frame / received one (without its FCS).
    void frame_sent();
    void frame_received(std::span<const uint8_t> frame);

    const Counters& counters() const { return counters_; }

  private:
    uint32_t read_time_low(uint32_t offset, uint32_t value);
    uint32_t read_time_high(uint32_t offset, uint32_t value);
    uint32_t read_tx_high(uint32_t offset, uint32_t value);
    uint32_t read_rx_high(uint32_t offset, uint32_t value);
    void write_time(uint32_t offset, uint32_t before, uint32_t value);
    void write_increment(uint32_t offset, uint32_t before, uint32_t value);
    void write_adjust(uint32_t offset, uint32_t before, uint32_t value);
    void run_to_clock();
    static const RegisterSpec kRows[];

    FortygigBoard& board_;
    Counters counters_;
    uint64_t time_ns_ = 0;
    uint32_t fraction_ = 0;    // of a nanosecond, in 2^-32
    uint64_t clock_at_ = 0;    // the clock the time was last brought up to
    uint32_t tenths_left_ = 0; // tenths of a nanosecond short of the next cycle
    uint32_t high_latched_ = 0;
    uint64_t running_increment_ = 0; // the increment the time runs at
};

} // namespace sim
