// How the 10-gigabit chip layer reaches the machine: MAC registers through
// the access core's register calls on the record's `back` handle, PCI
// configuration words, the OS delays and the masked debug print. The access
// core itself is included by quorin_osdep.cpp alone, so the chip layer's
// sources do not parse it.
#pragma once

#include "os/os_i.h"
#include "quorin_type.h"
#include "types/hux_adapter.h"

// Function entry trace and diagnostic messages; the routine's own name is
// the first argument of every message.
#define QUORIN_TRACE() (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", __func__)
#define QUORIN_DEBUG(...) (void)HuxMaskedDebugPrint(0x40u, __VA_ARGS__)

inline HUX_ADAPTER_HANDLE quorin_handle(const quorin_hw* hw) { return static_cast<HUX_ADAPTER_HANDLE>(hw->back); }
UINT32 quorin_rd32(const quorin_hw* hw, UINT32 reg);
void quorin_wr32(const quorin_hw* hw, UINT32 reg, UINT32 value);
// A flush of posted writes: one read of the device status register.
inline void quorin_flush(const quorin_hw* hw) { (void)quorin_rd32(hw, 0x00008); }
inline void quorin_udelay(UINT32 microseconds) { HuxDelayMicroseconds(microseconds); }
inline void quorin_msleep(UINT32 milliseconds) { HuxDelayMilliseconds(milliseconds); }

// The generation's register-offset table entry.
inline UINT32 quorin_mval(const quorin_hw* hw, quorin_mval_index index) { return hw->mvals[index]; }

// ---- PCI configuration words ------------------------------------------------------
// 16-bit words of the adapter's PCI Express configuration space by byte
// offset. A read that fails gives 0. The access goes through a replaceable
// pair of calls so that the layer can be driven before (and without) the
// core's configuration-word service; the default pair reaches nothing.

struct quorin_pci_config_access {
    UINT16 (*read_word)(void* back, UINT32 byte_offset);
    void (*write_word)(void* back, UINT32 byte_offset, UINT16 value);
};

// Installs the pair (nullptr puts the default back); returns the old one.
const quorin_pci_config_access* quorin_set_pci_config_access(const quorin_pci_config_access* access);

UINT16 quorin_read_pci_cfg_word(quorin_hw* hw, UINT32 byte_offset);
void quorin_write_pci_cfg_word(quorin_hw* hw, UINT32 byte_offset, UINT16 value);
