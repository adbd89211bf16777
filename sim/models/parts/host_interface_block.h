// The host-interface block: the command channel between software and a
// board's management firmware, one engine for every board.
//
//   - the RAM window (448 dwords from the block's base): software leaves a
//     command there and finds the firmware's answer there;
//   - the command register HICR (at base + 0x700): bit 0 the interface's
//     enable, bit 1 the command (software sets it; it reads 0 once the
//     firmware has answered), bit 2 status valid (the answer is good).
// A command runs when software writes the command bit while the interface
// is enabled: status valid clears, the firmware stand-in (a callback over
// the RAM, answering whether the command succeeded) runs at once, the
// command bit clears and status valid tells its answer. A board without a
// stand-in leaves the command bit set (nobody answers). Writes of HICR that
// are no command go to the board (a family's firmware resets and unlocks).
//
// The RAM is the mount table's storage (plain accesses of any width reach
// it) and keeps its contents across a reset.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "register_block.h"

namespace sim {

class HostInterfaceBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kRamDwords = 448;
    static constexpr uint32_t kHicr = 0x700; // from the block's base
    static constexpr uint32_t kEnable = 0x1, kCommand = 0x2, kStatusValid = 0x4;

    struct Faults {
        bool firmware_silent = false; // commands get no answer (the command bit stays set)
        bool hi_no_status = false;    // commands complete without status valid
    };
    struct Counters {
        uint64_t firmware_commands = 0; // commands the firmware took
    };

    HostInterfaceBlock(Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override;
    uint32_t window_read(uint32_t offset) override { return get(offset); }
    void window_write(uint32_t offset, uint32_t value) override { set(offset, value); }

    // Mounts the command register and the RAM window at `base`.
    void mount_in(ModelRegisterFile& file, uint32_t base);

    // ---- the firmware stand-in -------------------------------------------------------------
    // Runs on a command over the RAM; answers whether it succeeded.
    using Firmware = std::function<bool(std::vector<uint32_t>& ram)>;
    void set_firmware(Firmware firmware) { firmware_ = std::move(firmware); }
    // A stand-in that looks at the whole board rather than the RAM alone.
    template <typename Board> void set_firmware(Board& board, std::function<bool(Board&)> firmware) {
        if (!firmware)
            firmware_ = nullptr;
        else
            firmware_ = [&board, firmware = std::move(firmware)](std::vector<uint32_t>&) { return firmware(board); };
    }
    bool has_firmware() const { return static_cast<bool>(firmware_); }
    // Writes of HICR without a command for the interface.
    void on_other_write(std::function<void(uint32_t value)> hook) { other_write_ = std::move(hook); }
    // A board whose faults record names a fault its own way.
    void silence_when(const bool* flag) { silent_too_ = flag; }
    void count_commands_in(uint64_t* counter) { commands_ = counter; }

    // ---- the RAM ------------------------------------------------------------------------------
    uint32_t ram(uint32_t dword) const { return get(4 * dword); }
    void set_ram(uint32_t dword, uint32_t value) { set(4 * dword, value); }
    // The whole RAM as it is now.
    const std::vector<uint32_t>& ram() const;
    // The RAM as it was when the last command started.
    const std::vector<uint32_t>& last_command() const { return last_command_; }
    Faults& faults() { return *faults_; }
    const Counters& counters() const { return *counters_; }

  private:
    void write_hicr(uint32_t offset, uint32_t before, uint32_t value);
    // The RAM into ram_, and back.
    void take_ram() const;
    void put_ram();

    static const RegisterSpec kRows[];

    Faults* faults_;
    Counters* counters_;
    const bool* silent_too_ = nullptr;
    uint64_t* commands_;
    mutable std::vector<uint32_t> ram_ = std::vector<uint32_t>(kRamDwords, 0);
    std::vector<uint32_t> last_command_;
    Firmware firmware_;
    std::function<void(uint32_t)> other_write_;
};

} // namespace sim
