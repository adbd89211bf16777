// The first 10-gigabit chip layer's way out: every register access goes
// through the adapter record the device record points back to, with the
// core's register read and the public register write, and every wait
// through the core's delays.
#pragma once

#include "os/os_i.h"
#include "pladd_hw.h"

UINT32 pladd_read_reg(struct pladd_hw* hw, UINT32 reg);
void pladd_write_reg(struct pladd_hw* hw, UINT32 reg, UINT32 value);
void pladd_usec_delay(UINT32 microseconds);
void pladd_msec_delay(UINT32 milliseconds);
