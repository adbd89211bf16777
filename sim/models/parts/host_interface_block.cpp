/*
 * Runs management commands that software starts through the HICR register. The command's RAM is
 * copied from register storage into a vector, the firmware callback works on that copy, and only
 * changed dwords are written back before HICR reports the result.
 */
#include "host_interface_block.h"

namespace sim {

// clang-format off
const RegisterSpec HostInterfaceBlock::kRows[] = {
    {.name = "HICR", .offset = kHicr, .access = Access::ReadWrite,
     .on_write = write_hook<&HostInterfaceBlock::write_hicr>()},
    {.name = "HICR.C.SV", .offset = kHicr, .access = Access::ReadWrite, .bits = kCommand | kStatusValid, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> HostInterfaceBlock::rows() const { return kRows; }

HostInterfaceBlock::HostInterfaceBlock(Faults& faults, Counters& counters)
    : faults_(&faults), counters_(&counters), commands_(&counters.firmware_commands) {}

void HostInterfaceBlock::mount_in(ModelRegisterFile& file, uint32_t base) {
    file.mount(*this, base);
    // The window spans 4 * 448 = 0x700 bytes, so it ends just where HICR begins.
    file.mount_window(*this, base, 4 * kRamDwords);
}

void HostInterfaceBlock::take_ram() const {
    for (uint32_t i = 0; i < kRamDwords; ++i)
        ram_[i] = get(4 * i);
}

// What a stand-in over the RAM changed goes back (one that looks at the whole
// board may have written the RAM itself meanwhile).
void HostInterfaceBlock::put_ram() {
    // Relies on write_hicr having filled last_command_ first, since that vector starts empty.
    for (uint32_t i = 0; i < kRamDwords; ++i)
        if (ram_[i] != last_command_[i])
            set(4 * i, ram_[i]);
}

// The reference is to a shared copy that a later call or command refreshes, so it does not stay a
// snapshot.
const std::vector<uint32_t>& HostInterfaceBlock::ram() const {
    take_ram();
    return ram_;
}

void HostInterfaceBlock::write_hicr(uint32_t offset, uint32_t, uint32_t value) {
    uint32_t hicr = get(offset);
    // The command bit is tested in the written value, but the enable bit in the stored register.
    if ((value & kCommand) == 0 || (hicr & kEnable) == 0) {
        if (other_write_)
            other_write_(value);
        return;
    }
    if (!firmware_)
        return; // nobody answers
    ++*commands_;
    take_ram();
    last_command_ = ram_;
    hicr &= ~kStatusValid;
    set(offset, hicr);
    // A silenced command has already been counted and captured in last_command_, with status valid
    // cleared.
    if (faults_->firmware_silent || (silent_too_ != nullptr && *silent_too_))
        return;
    const bool ok = firmware_(ram_);
    put_ram();
    hicr &= ~kCommand;
    // A failed command also clears the command bit, so status valid alone tells success from
    // failure.
    if (ok && !faults_->hi_no_status)
        hicr |= kStatusValid;
    set(offset, hicr);
}

} // namespace sim
