// The gigabit chip layer's way out: MAC registers through the access core on
// the record's adapter handle, the chipset flash-controller window, I/O
// ports, PCI configuration space and the chipset-LAN software flag.
#pragma once

#include "types/hux_adapter.h"
#include "tarsk_hw.h"

// The offset under which the oldest MAC type holds a register of the later
// register map (every other offset comes back unchanged).
UINT32 tarsk_translate_register_gorvinth(UINT32 reg);

inline HUX_ADAPTER_HANDLE tarsk_adapter(const struct tarsk_hw* hw) { return static_cast<HUX_ADAPTER_HANDLE>(hw->back); }

// The offset a register of the later map has on this record's MAC type.
inline UINT32 tarsk_reg_offset(const struct tarsk_hw* hw, UINT32 reg) {
    return hw->mac.type < tarsk_hallobrin ? tarsk_translate_register_gorvinth(reg) : reg;
}

// MAC register access with the translation applied.
UINT32 tarsk_read_reg(struct tarsk_hw* hw, UINT32 reg);
void tarsk_write_reg(struct tarsk_hw* hw, UINT32 reg, UINT32 value);
// Table registers: the base is translated, the element offset (4 x index)
// added afterwards.
UINT32 tarsk_read_reg_array(struct tarsk_hw* hw, UINT32 reg, UINT32 index);
void tarsk_write_reg_array(struct tarsk_hw* hw, UINT32 reg, UINT32 index, UINT32 value);
// Receive-address entries: base translated, then + 8 x entry; half 0 is the
// low register, 1 the high one.
void tarsk_write_rar(struct tarsk_hw* hw, UINT32 base, UINT32 entry, UINT32 half, UINT32 value);
UINT32 tarsk_read_rar(struct tarsk_hw* hw, UINT32 base, UINT32 entry, UINT32 half);
// A flush: one read of the status register, value discarded.
void tarsk_write_flush(struct tarsk_hw* hw);

// Byte access to the flexible manageability area in the mapped window.
UINT8 tarsk_read_flex_byte(struct tarsk_hw* hw, UINT32 offset);
void tarsk_write_flex_byte(struct tarsk_hw* hw, UINT32 offset, UINT8 value);

// Chipset flash-controller registers (window base plus byte offset; the
// adapter handle is not used).
UINT8 _HuxTarskReadDornel8Reg8(HUX_ADAPTER_HANDLE Adapter, UINT8* Base, UINT32 Offset);
UINT16 _HuxTarskReadDornel8Reg16(HUX_ADAPTER_HANDLE Adapter, UINT8* Base, UINT32 Offset);
UINT32 _HuxTarskReadDornel8Reg(HUX_ADAPTER_HANDLE Adapter, UINT8* Base, UINT32 Offset);
void _HuxTarskWriteDornel8Reg8(HUX_ADAPTER_HANDLE Adapter, UINT8* Base, UINT32 Offset, UINT8 Value);
void _HuxTarskWriteDornel8Reg16(HUX_ADAPTER_HANDLE Adapter, UINT8* Base, UINT32 Offset, UINT16 Value);
void _HuxTarskWriteDornel8Reg(HUX_ADAPTER_HANDLE Adapter, UINT8* Base, UINT32 Offset, UINT32 Value);

// I/O ports: the port number is used as the 16-bit port address itself.
UINT32 tarsk_io_read(struct tarsk_hw* hw, unsigned long port);
void tarsk_io_write(struct tarsk_hw* hw, unsigned long port, UINT32 value);

// Port-mapped MAC registers, through the gigabit module's I/O-BAR path.
void _HuxTarskWriteMacRegPortIo(HUX_ADAPTER_HANDLE Adapter, UINT32 Register, UINT32 Value);
UINT32 _HuxTarskReadMacRegPortIo(HUX_ADAPTER_HANDLE Adapter, UINT32 Register);
// The gigabit module's I/O-BAR register path these two forward to.
HUX_STATUS _HuxOmbrelWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Adapter, UINT32 Register, UINT32 Value);
HUX_STATUS _HuxOmbrelReadMacRegisterIo32(HUX_ADAPTER_HANDLE Adapter, UINT32 Register, UINT32* Value);

// PCI configuration space of the adapter's device.
void tarsk_read_pci_cfg(struct tarsk_hw* hw, UINT32 reg, UINT16* value);
void tarsk_write_pci_cfg(struct tarsk_hw* hw, UINT32 reg, UINT16* value);
INT32 tarsk_read_pcie_cap_reg(struct tarsk_hw* hw, UINT32 reg, UINT16* value);
void tarsk_pci_set_mwi(struct tarsk_hw* hw);
void tarsk_pci_clear_mwi(struct tarsk_hw* hw);

// The chipset LAN's software flag, as the adapter module installs it for
// PHY ownership.
INT32 tarsk_acquire_swflag_dornel8lan_vorl(struct tarsk_hw* hw);
void tarsk_release_swflag_dornel8lan_vorl(struct tarsk_hw* hw);
