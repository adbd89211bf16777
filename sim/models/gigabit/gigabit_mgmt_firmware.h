// A management-firmware stand-in on a gigabit board's host-interface hook
// (HICR 0x8F00, RAM 0x8800), on a server-family board or an older-family
// one (the 0x108C part): it answers the empty command, and command 66
// (the self test) by writing a settable result into the low half of 0x5B6C
// after a settable number of reads of that register (or never). It also
// owns the firmware's registers the management tests look at: 0x0034 bit 27
// (the device carries the firmware), FWSM 0x5B54 (state code 24:19, reset
// counter 18:16 that can be made to change on every read, mode 3:1), the
// firmware clock 0x8F14 that counts on the virtual clock (or stands still)
// and MANC 0x5820.
#pragma once

#include <cstdint>
#include <functional>

#include "gigabit_board.h"
#include "client_board.h"

namespace sim {

struct GigabitFirmwareSettings {
    bool answers = true; // host-interface commands get an answer
    uint32_t self_test_result = 0x0119;
    bool self_test_silent = false; // command 66 is answered, no result ever comes
    // Command 66 is answered this many times, then no more (the command fails).
    unsigned self_tests_answered = ~0u;
    unsigned result_after_reads = 3;
    bool managed_device = true; // 0x0034 bit 27
    uint32_t state_code = 0;    // FWSM bits 24:19
    uint32_t mode = 3;          // FWSM bits 3:1
    bool reset_loop = false;    // FWSM bits 18:16 change on every read
    bool clock_stuck = false;   // 0x8F14 stands still
    uint32_t manc = 0x000280FC; // bits 17, 15 and 7:2
};

class GigabitManagementFirmware {
  public:
    using Settings = GigabitFirmwareSettings;

    // Installs the firmware on the board; `clock` gives virtual nanoseconds.
    GigabitManagementFirmware(GigabitBoard& board, std::function<uint64_t()> clock, const Settings& settings = {});
    GigabitManagementFirmware(LegacyGigabitBoard& board, std::function<uint64_t()> clock,
                              const Settings& settings = {});

    Settings& settings() { return settings_; }
    uint64_t self_tests() const { return self_tests_; }

    static constexpr uint32_t kInterconnect = 0x0034;
    static constexpr uint32_t kSelfTestMailbox = 0x5B6C;
    static constexpr uint32_t kFirmwareClock = 0x8F14;
    static constexpr uint32_t kManc = 0x5820;
    static constexpr uint32_t kSelfTestCommand = 66;

  private:
    // Installs the registers' hooks.
    GigabitManagementFirmware(ModelRegisterFile& registers, std::function<uint64_t()> clock, const Settings& settings);
    uint32_t fwsm() const;
    // A host-interface command whose first RAM dword is `first`.
    bool command(uint32_t first);

    ModelRegisterFile& regs_;
    std::function<uint64_t()> clock_;
    Settings settings_;
    uint64_t self_tests_ = 0;
    unsigned reads_left_ = 0;
    bool result_pending_ = false;
    uint32_t reset_count_ = 0;
};

} // namespace sim
