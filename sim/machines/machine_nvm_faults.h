// How the board kinds give their NVM parts the faults of NvmFaultSettings
// (machine.h): the write faults to the part that holds the words, the
// grant and busy faults to each function's NVM control block.
#pragma once

#include "machine.h"
#include "models/parts/nvm_control_block.h"
#include "models/parts/nvm_write_faults.h"

namespace sim {

inline void apply_nvm_faults(const NvmFaultSettings& settings, NvmWriteFaults& part) {
    part.fail_countdown = settings.fail_write_after;
    part.read_only_word = settings.read_only_word;
    part.writes_fail = settings.writes_fail;
}

// A flash part's write faults and its busy for ever (the parts that keep
// the switch themselves: the serial and parallel flashes).
template <typename Part> void apply_flash_part_faults(const NvmFaultSettings& settings, Part& part) {
    apply_nvm_faults(settings, part.write_faults());
    part.set_busy_forever(settings.busy);
}

// Busy for ever: the bit-banged part's status always reads busy and the
// write register's done bit never sets, whichever road the board's
// generation writes by.
inline void apply_nvm_faults(const NvmFaultSettings& settings, NvmControlBlock::Faults& control) {
    control.grant_withheld = settings.grant_withheld;
    control.spi_busy = settings.busy;
    control.eewr_never_done = settings.busy;
}

// Whether the settings give any of the write faults.
inline const char* write_fault_field(const NvmFaultSettings& settings) {
    if (settings.fail_write_after != 0)
        return "fail_nvm_write_after";
    if (settings.read_only_word >= 0)
        return "nvm_read_only_word";
    if (settings.writes_fail)
        return "nvm_writes_fail";
    return nullptr;
}

} // namespace sim
