/*
 * Decodes one control word into a read or a write of a 32-entry register array, logging each
 * access in order.
 */
#include "mac_phy_interconnect.h"

namespace sim {

void MacPhyInterconnect::write_control(uint32_t value) {
    const uint32_t reg = (value >> 16) & 0x1Fu;
    if (value & kReadBit) {
        control_ = (value & ~0xFFFFu) | regs_[reg];
        log_.push_back({false, reg, regs_[reg]});
        return;
    }
    regs_[reg] = static_cast<uint16_t>(value);
    control_ = value;
    log_.push_back({true, reg, static_cast<uint16_t>(value)});
}

} // namespace sim
