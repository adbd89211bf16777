// OS glue of the gigabit chip layer.
#include "tarsk_osdep.h"

#include "core/device_i.h"
#include "os/pci_i.h"
#include "tarsk_defines.h"

// Turns the chip layer's register, port and configuration requests into the library's access
// calls. The MAC register helpers take the adapter handle from hw->back and pass the offset
// through tarsk_reg_offset, so callers name registers by the later map whatever the MAC type; the
// flexible area and the flash-controller window skip that step and use mapped addresses directly.
// Write results are dropped, so callers are not told of a failed write. The software-flag pair at
// the end is built on the same register helpers: acquire waits for the flag to clear, sets it and
// reads it back, and release clears it.
UINT32 tarsk_read_reg(struct tarsk_hw* hw, UINT32 reg) {
    return _HuxReadMacReg(tarsk_adapter(hw), tarsk_reg_offset(hw, reg));
}

void tarsk_write_reg(struct tarsk_hw* hw, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(tarsk_adapter(hw), tarsk_reg_offset(hw, reg), value);
}

// Index 3 lands 12 bytes past the translated base. Translating the sum instead would leave an
// element whose own offset is not in the translation at its later-map place.
UINT32 tarsk_read_reg_array(struct tarsk_hw* hw, UINT32 reg, UINT32 index) {
    return _HuxReadMacReg(tarsk_adapter(hw), tarsk_reg_offset(hw, reg) + 4u * index);
}

void tarsk_write_reg_array(struct tarsk_hw* hw, UINT32 reg, UINT32 index, UINT32 value) {
    (void)HuxWriteMacRegister32(tarsk_adapter(hw), tarsk_reg_offset(hw, reg) + 4u * index, value);
}

// Entry 2 with half 1 lands 8 x 2 + 4 = 20 bytes past the translated base.
void tarsk_write_rar(struct tarsk_hw* hw, UINT32 base, UINT32 entry, UINT32 half, UINT32 value) {
    (void)HuxWriteMacRegister32(tarsk_adapter(hw), tarsk_reg_offset(hw, base) + 8u * entry + 4u * half, value);
}

UINT32 tarsk_read_rar(struct tarsk_hw* hw, UINT32 base, UINT32 entry, UINT32 half) {
    return _HuxReadMacReg(tarsk_adapter(hw), tarsk_reg_offset(hw, base) + 8u * entry + 4u * half);
}

// PCI memory writes may be posted on their way to the device; a read from the same device
// completes only after them, so the read matters and its value does not.
void tarsk_write_flush(struct tarsk_hw* hw) { (void)tarsk_read_reg(hw, TARSK_STATUS); }

UINT8 tarsk_read_flex_byte(struct tarsk_hw* hw, UINT32 offset) {
    return HuxReadRegister8(hw->hw_addr + TARSK_FLEX_MNG + offset);
}

void tarsk_write_flex_byte(struct tarsk_hw* hw, UINT32 offset, UINT8 value) {
    (void)HuxWriteRegister8(hw->hw_addr + TARSK_FLEX_MNG + offset, value);
}

// ---- chipset flash controller ------------------------------------------------

UINT8 _HuxTarskReadDornel8Reg8(HUX_ADAPTER_HANDLE, UINT8* Base, UINT32 Offset) {
    return HuxReadRegister8(Base + Offset);
}
UINT16 _HuxTarskReadDornel8Reg16(HUX_ADAPTER_HANDLE, UINT8* Base, UINT32 Offset) {
    return HuxReadRegister16(Base + Offset);
}
UINT32 _HuxTarskReadDornel8Reg(HUX_ADAPTER_HANDLE, UINT8* Base, UINT32 Offset) {
    return HuxReadRegister32(Base + Offset);
}
void _HuxTarskWriteDornel8Reg8(HUX_ADAPTER_HANDLE, UINT8* Base, UINT32 Offset, UINT8 Value) {
    (void)HuxWriteRegister8(Base + Offset, Value);
}
void _HuxTarskWriteDornel8Reg16(HUX_ADAPTER_HANDLE, UINT8* Base, UINT32 Offset, UINT16 Value) {
    (void)HuxWriteRegister16(Base + Offset, Value);
}
void _HuxTarskWriteDornel8Reg(HUX_ADAPTER_HANDLE, UINT8* Base, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteRegister32(Base + Offset, Value);
}

// ---- I/O ports -------------------------------------------------------------------

UINT32 tarsk_io_read(struct tarsk_hw*, unsigned long port) { return HuxReadPort32(static_cast<PORT_ADDR>(port)); }

void tarsk_io_write(struct tarsk_hw*, unsigned long port, UINT32 value) {
    (void)HuxWritePort32(static_cast<PORT_ADDR>(port), value);
}

// ---- PCI configuration space ------------------------------------------------------
//
// Configuration dwords of the adapter's device go through the library's
// configuration calls, which take the driver's requests or, without the
// driver, the device's sysfs configuration file.

namespace {

// Takes a dword index, whereas write_config_word below takes a byte offset; callers here divide by
// 4 first.
HUX_STATUS read_config_dword(struct tarsk_hw* hw, UINT32 dword, UINT32* value) {
    return HuxReadPciConfigVariable(tarsk_adapter(hw)->DeviceLocation, dword, 0xF, value);
}

HUX_STATUS write_config_word(struct tarsk_hw* hw, UINT32 offset, UINT16 value) {
    return _HuxWritePciConfig16(tarsk_adapter(hw)->DeviceLocation, offset, value);
}

} // namespace

void tarsk_read_pci_cfg(struct tarsk_hw* hw, UINT32 reg, UINT16* value) {
    if (reg > 0x100u || value == nullptr)
        return;
    UINT32 dword = 0;
    // Register 4 and register 6 both read dword 1: 4 takes its low half, 6 its high half. When the
    // read fails, *value keeps what the caller put there.
    if (read_config_dword(hw, reg / 4u, &dword) != 0)
        return;
    *value = (reg % 4u) == 0 ? static_cast<UINT16>(dword) : static_cast<UINT16>(dword >> 16);
}

void tarsk_write_pci_cfg(struct tarsk_hw* hw, UINT32 reg, UINT16* value) {
    if (value == nullptr)
        return;
    (void)write_config_word(hw, reg, *value);
}

INT32 tarsk_read_pcie_cap_reg(struct tarsk_hw*, UINT32, UINT16*) {
    // Capability registers are not read: callers treat the answer as "not
    // available".
    return 1;
}

// Sets bit 4 of the PCI command register at offset 4, Memory Write and Invalidate. The base is the
// saved pci_cmd_word and not a fresh read, so the other command bits return to their saved state.
void tarsk_pci_set_mwi(struct tarsk_hw* hw) {
    // Without this flag the command register is left as it is, here and in the clear below.
    if ((tarsk_adapter(hw)->InitFlags & HUX_INIT_PCI_COMMAND) == 0)
        return;
    UINT16 command = static_cast<UINT16>(hw->bus.pci_cmd_word | 0x0010u);
    tarsk_write_pci_cfg(hw, 4, &command);
}

void tarsk_pci_clear_mwi(struct tarsk_hw* hw) {
    if ((tarsk_adapter(hw)->InitFlags & HUX_INIT_PCI_COMMAND) == 0)
        return;
    // A saved word of 0x0117 is written as 0x0107; pci_cmd_word itself keeps the bit, so a later
    // set starts from the same base.
    UINT16 command = static_cast<UINT16>(hw->bus.pci_cmd_word & ~0x0010u);
    tarsk_write_pci_cfg(hw, 4, &command);
}

// ---- chipset-LAN software flag -------------------------------------------------------

#define TARSK_EXTCNF_CTRL_SWFLAG 0x00000020u

// Returns 0 on every path, both timeouts included, so the result does not tell whether the flag
// was obtained; only the debug output does.
INT32 tarsk_acquire_swflag_dornel8lan_vorl(struct tarsk_hw* hw) {
    (void)tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
    TARSK_TRACE();
    UINT32 extcnf = 0;
    UINT32 tries = 0;
    for (;;) {
        extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
        if ((extcnf & TARSK_EXTCNF_CTRL_SWFLAG) == 0)
            break;
        // The hundredth busy read ends the wait, after 99 delays of one millisecond, and nothing
        // is written.
        if (++tries >= 100) {
            TARSK_DEBUGOUT("%s: SW/FW/HW has locked the resource for too long, ignoring. Flag is "
                           "set, leaving it set.\n",
                           __func__);
            return 0;
        }
        HuxDelayMilliseconds(1);
    }
    tarsk_write_reg(hw, TARSK_EXTCNF_CTRL, extcnf | TARSK_EXTCNF_CTRL_SWFLAG);
    // The write alone does not prove ownership: the flag has to read back as set, checked up to
    // 200 times a millisecond apart.
    for (UINT32 i = 0; i < 200; ++i) {
        if (tarsk_read_reg(hw, TARSK_EXTCNF_CTRL) & TARSK_EXTCNF_CTRL_SWFLAG)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: Failed to acquire the semaphore. Ignoring anyway\n", __func__);
    return 0;
}

void tarsk_release_swflag_dornel8lan_vorl(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Read, modify, write, so the register's other bits keep their values.
    const UINT32 extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
    tarsk_write_reg(hw, TARSK_EXTCNF_CTRL, extcnf & ~TARSK_EXTCNF_CTRL_SWFLAG);
}
