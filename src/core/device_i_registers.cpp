// The MAC, PHY, mPHY and sideband register calls. The MAC register calls are
// the busiest road of the library: every chip layer takes them for every
// register access. A successful MAC register access logs one line; a failed
// one logs nothing. PHY, mPHY and sideband accesses log both outcomes.
#include "device_i.h"
#include "device_i_dispatch.h"

// Register calls pass through the adapter's NdiFunctions table, where the module supplies the
// routine for each kind and width of access. Each wrapper checks its arguments, calls its slot,
// logs according to the outcome and returns the module's status unchanged. An empty MAC slot
// yields HUX_NOT_IMPLEMENTED. The helpers that return a plain value build on the 32-bit read and
// drop its status, so code that must notice a failure should call the wrapper itself.
HUX_STATUS HuxReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->NdiFunctions.HuxFuncReadMacRegister32 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncReadMacRegister32(Handle, RegisterOffset, Value);
    // The value is logged only on success, since a failed call need not have written it.
    if (status == 0)
        HuxMaskedDebugPrint(2, "Read  MAC Register offset 0x%08x = 0x%08x\n", RegisterOffset, *Value);
    return status;
}

// Uses a slot of its own and does not narrow a 32-bit read, so a module may support one width and
// not another.
HUX_STATUS HuxReadMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->NdiFunctions.HuxFuncReadMacRegister16 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncReadMacRegister16(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(2, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", RegisterOffset, *Value);
    return status;
}

// The byte-wide read, with the same checks and the same log mask as the wider ones. The caller's
// Value is left alone when the handle is invalid or the slot is empty.
HUX_STATUS HuxReadMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->NdiFunctions.HuxFuncReadMacRegister8 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncReadMacRegister8(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(2, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", RegisterOffset, *Value);
    return status;
}

// An invalid handle is reported as HUX_ADAPTER_HANDLE_INVALID here, while the MAC reads fold it
// into HUX_INVALID_PARAMETER. Code that compares status values has to allow for both.
HUX_STATUS HuxWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->NdiFunctions.HuxFuncWriteMacRegister32 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncWriteMacRegister32(Handle, RegisterOffset, Value);
    // Writes log under mask 4 and reads under mask 2, so either direction can be traced alone.
    if (status == 0)
        HuxMaskedDebugPrint(4, "Write MAC Register offset 0x%08x = 0x%08x\n", RegisterOffset, Value);
    return status;
}

// An empty 16-bit slot is reported as not implemented; there is no fallback to a 32-bit read and
// write back.
HUX_STATUS HuxWriteMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT16 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->NdiFunctions.HuxFuncWriteMacRegister16 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncWriteMacRegister16(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(4, "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n", RegisterOffset, Value);
    return status;
}

// The byte-wide write changes nothing and logs nothing when its slot is empty.
HUX_STATUS HuxWriteMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->NdiFunctions.HuxFuncWriteMacRegister8 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncWriteMacRegister8(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(4, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", RegisterOffset, Value);
    return status;
}

// Drops the status, so a caller cannot tell a failed read from a register that holds 0. It suits
// code that treats both alike.
UINT32 _HuxReadMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset) {
    // The value a failed read leaves: 0, as the caller's zeroed word.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, RegisterOffset, &value);
    return value;
}

// Joins two 32-bit reads, the low word at the offset and the high word 4 bytes above it. Low
// 0x89ABCDEF and high 0x01234567 give 0x0123456789ABCDEF. If one read fails, its half is 0 and the
// other half is still returned.
UINT64 _HuxRead64BitMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset) {
    // Separate statements fix the order, low word first; as two operands of one expression the
    // reads could run in either order. The 64-bit type matters too, since shifting a 32-bit value
    // by 32 is undefined.
    const UINT64 low = _HuxReadMacReg(Handle, RegisterOffset);
    const UINT64 high = _HuxReadMacReg(Handle, RegisterOffset + 4);
    return high << 32 | low;
}

namespace {

// The PHY, mPHY and sideband calls share this pair of masks, so turning on one of them traces that
// direction for all three.
constexpr UINT32 kPhyReadMask = 0x80;
constexpr UINT32 kPhyWriteMask = 0x100;

} // namespace

// The handle is checked before the pointer, and each has its own status, so a call with both wrong
// reports the handle. The MAC reads do not make this distinction.
HUX_STATUS HuxReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyRegister16, HUX_NOT_IMPLEMENTED, Handle, Register, Value);
    // The failure line names the register but no value, because *Value may not have been written.
    if (status == 0)
        HuxMaskedDebugPrint(kPhyReadMask, "Read PHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
    else
        HuxMaskedDebugPrint(kPhyReadMask, "FAILED to read PHY Register offset 0x%08x\n", Register);
    return status;
}

// The page goes to the module as a separate argument through a slot of its own, so no page has to
// be selected beforehand in this layer.
HUX_STATUS HuxReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyRegister16Ex, HUX_NOT_IMPLEMENTED,
                                            Handle, Page, Register, Value);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyReadMask, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register,
                            *Value);
    else
        HuxMaskedDebugPrint(kPhyReadMask, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
    return status;
}

// Data is passed by value, so the handle is the only argument to check. Register offsets are not
// range-checked here; that is left to the module.
HUX_STATUS HuxWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyRegister16, HUX_NOT_IMPLEMENTED, Handle, Register, Data);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyWriteMask, "Write PHY Register offset 0x%08x = 0x%04x\n", Register, Data);
    else
        HuxMaskedDebugPrint(kPhyWriteMask, "FAILED to Write PHY Register offset 0x%08x\n", Register);
    return status;
}

// The paged write mirrors HuxReadPhyRegister16Ex, and both log lines carry the page, since an
// offset alone would not identify the register.
HUX_STATUS HuxWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyRegister16Ex, HUX_NOT_IMPLEMENTED,
                                            Handle, Page, Register, Data);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyWriteMask, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register,
                            Data);
    else
        HuxMaskedDebugPrint(kPhyWriteMask, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
    return status;
}

// The value is 32 bits wide although the log format says %04x. Four is only the minimum number of
// digits, so 0x12345678 is still printed in full.
HUX_STATUS HuxReadMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncReadMphyRegister32, HUX_NOT_IMPLEMENTED, Handle, Register, Value);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyReadMask, "Read mPHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
    else
        HuxMaskedDebugPrint(kPhyReadMask, "FAILED to read mPHY Register offset 0x%08x\n", Register);
    return status;
}

// LineOverride is handed to the module untouched and does not appear in the log, so a trace cannot
// show which setting a write used.
HUX_STATUS HuxWriteMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value,
                                  BOOLEAN LineOverride) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteMphyRegister32, HUX_NOT_IMPLEMENTED,
                                            Handle, Register, Value, LineOverride);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyWriteMask, "Write mPHY Register offset 0x%08x = 0x%04x\n", Register, Value);
    else
        HuxMaskedDebugPrint(kPhyWriteMask, "FAILED to Write mPHY Register offset 0x%08x\n", Register);
    return status;
}

// Argument is passed on to the module uninterpreted and is missing from both log lines, so two
// reads that differ only in it look the same in a trace.
HUX_STATUS HuxReadSideBandJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Argument,
                                             UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The chipset question is asked as the modules expect; its answer does
    // not change the road.
    (void)HuxIsSocDevice(Handle);
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncReadSideBandJessarilRegister32,
                                            HUX_NOT_IMPLEMENTED, Handle, Register, Argument, Value);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyReadMask, "Read SB JESSARIL Register offset 0x%08x = 0x%08x\n", Register, *Value);
    else
        HuxMaskedDebugPrint(kPhyReadMask, "FAILED to read SB JESSARIL Register offset 0x%08x\n", Register);
    return status;
}

// Takes the same steps as the sideband read, including the chipset question whose answer is
// dropped, but logs under the write mask.
HUX_STATUS HuxWriteSideBandJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Argument,
                                              UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)HuxIsSocDevice(Handle);
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteSideBandJessarilRegister32,
                                            HUX_NOT_IMPLEMENTED, Handle, Register, Argument, Value);
    if (status == 0)
        HuxMaskedDebugPrint(kPhyWriteMask, "Written SB JESSARIL Register offset 0x%08x = 0x%08x\n", Register, Value);
    else
        HuxMaskedDebugPrint(kPhyWriteMask, "FAILED to write SB JESSARIL Register offset 0x%08x\n", Register);
    return status;
}

// The vendor is the upper half of the 32-bit PHY id, so an id of 0x12345678 gives 0x1234.
HUX_STATUS HuxGetPhyVendor(HUX_ADAPTER_HANDLE Handle, UINT16* Vendor) {
    if (!_HuxIsHandleValid(Handle) || Vendor == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed identification leaves the id 0 and so the vendor 0.
    UINT32 phy_id = 0;
    (void)HuxGetPhyId(Handle, &phy_id);
    *Vendor = static_cast<UINT16>(phy_id >> 16);
    // Success only means that the arguments were valid. Callers have to look for vendor 0 to
    // notice that no PHY was identified.
    return HUX_SUCCESS;
}
