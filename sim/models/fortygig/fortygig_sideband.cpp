/*
 * Runs a two-step access to a map of target registers: a command write picks the entry and fetches
 * its value, and one data write may then store into it. Both steps restart the count of busy
 * reads, which reads of the command register use up.
 */
#include "fortygig_sideband.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigSidebandBlock::kRows[] = {
    {.name = "GL_SB_CMD", .offset = kCommand, .access = Access::ReadWrite,
     .on_read = read_hook<&FortygigSidebandBlock::read_command>(),
     .on_write = write_hook<&FortygigSidebandBlock::write_command>()},
    {.name = "GL_SB_CMD.STATUS", .offset = kCommand, .access = Access::ReadWrite, .bits = kBusy | kErrors,
     .driven = true},
    {.name = "GL_SB_DATA", .offset = kData, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigSidebandBlock::write_data>()},
    {.name = "GL_SB_DATA.READ", .offset = kData, .access = Access::ReadWrite, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> FortygigSidebandBlock::rows() const { return kRows; }

uint32_t FortygigSidebandBlock::target_register(uint32_t target, uint32_t port, uint32_t reg) const {
    const auto found = registers_.find(key(target, port, reg));
    return found == registers_.end() ? 0 : found->second;
}

uint32_t FortygigSidebandBlock::read_command(uint32_t, uint32_t value) {
    if (faults_->sideband_never_ready)
        return value | kBusy;
    if (busy_left_ > 0) {
        --busy_left_;
        return value | kBusy;
    }
    return value;
}

void FortygigSidebandBlock::write_command(uint32_t offset, uint32_t, uint32_t value) {
    ++counters_->sideband_commands;
    // The key function masks each shifted part, so stray upper bits, busy included, drop out:
    // 0x20010123 gives target 2, port 1, register 0x123 and key 0x50123.
    latched_key_ = key(value >> 28, value >> 16, value);
    latched_ = true;
    const auto found = registers_.find(latched_key_);
    set(kData, found == registers_.end() ? 0 : found->second);
    set(offset, (value & ~(kBusy | kErrors)) | (faults_->sideband_error_bits & kErrors));
    busy_left_ = faults_->sideband_busy_reads;
}

void FortygigSidebandBlock::write_data(uint32_t, uint32_t, uint32_t value) {
    // The flag is needed because key 0 is itself a valid register. One command allows one store; a
    // further data write changes no target register.
    if (!latched_)
        return;
    latched_ = false;
    registers_[latched_key_] = value;
    ++counters_->sideband_writes;
    busy_left_ = faults_->sideband_busy_reads;
}

} // namespace sim
