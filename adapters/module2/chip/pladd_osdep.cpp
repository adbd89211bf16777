/*
 * Forwards chip-layer accesses through hw->back, which must be set beforehand; a write's status is
 * dropped, so callers never see a failure.
 */
#include "pladd_osdep.h"

#include "core/device_i.h"

UINT32 pladd_read_reg(struct pladd_hw* hw, UINT32 reg) { return _HuxReadMacReg(hw->back, reg); }

void pladd_write_reg(struct pladd_hw* hw, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(hw->back, reg, value);
}

void pladd_usec_delay(UINT32 microseconds) { HuxDelayMicroseconds(microseconds); }
void pladd_msec_delay(UINT32 milliseconds) { HuxDelayMilliseconds(milliseconds); }
