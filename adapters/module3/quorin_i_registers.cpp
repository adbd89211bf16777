// The three ways of reaching a 10-gigabit adapter's registers (memory
// window, I/O ports, PCI configuration space), the switch between them and
// the PHY-reset block test.
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

// Mask handed to HuxMaskedDebugPrint for the configuration-space messages below. The table fill
// passes the same value, 0x200, as a literal when it enables that access mode, so change both
// together to keep the messages under one mask.
constexpr UINT32 kCsrMask = 0x200;
constexpr UINT32 kEepromReadRegister = 0x10014;
constexpr UINT32 kPhyResetBlockRegister = 0x042D0;
constexpr UINT32 kPhyResetBlockFlag = 0x10;

// A 32-bit register at `Offset` lies wholly inside the adapter's register
// window (the end computed wide, so that no offset wraps back into it).
bool InsideWindow(const HUX_ADAPTER_STRUCTURE* Adapter, HUX_REGISTER Offset) {
    // The whole register must fit, not just its first byte: an offset 4 below the window size
    // passes and one 3 below it fails. In 64 bits 0xFFFFFFFC + 4 is 0x100000000, which is larger
    // than a 32-bit window size, where a 32-bit sum would be 0 and pass.
    return static_cast<UINT64>(Offset) + sizeof(UINT32) <= RegisterWindowSize(Adapter->HuxMacType);
}

} // namespace

// Reads through the mapped window at RegisterSet. Value is written only after both checks have
// passed, so on an error the caller's variable keeps its old contents.
HUX_STATUS _HuxQuorinReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    if (!InsideWindow(adapter, Offset))
        return kInvalidMacRegister;
    *Value = HuxReadRegister32(adapter->RegisterSet + Offset);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    if (!InsideWindow(adapter, Offset))
        return kInvalidMacRegister;
    (void)HuxWriteRegister32(adapter->RegisterSet + Offset, Value);
    return HUX_SUCCESS;
}

// The adapter's I/O resource is an address port; the data port follows it
// at +4.
HUX_STATUS _HuxQuorinReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    // An address of 0 stands for an adapter without an I/O resource. This test comes before the
    // window test, so such an adapter answers kIoFailure whatever the offset. After it, the order
    // of the two port accesses matters: the first selects the register that the data port then
    // reaches.
    if (adapter->HardwareIoAddress == 0)
        return kIoFailure;
    if (!InsideWindow(adapter, Offset))
        return kInvalidMacRegister;
    (void)HuxWritePort32(adapter->HardwareIoAddress, Offset);
    *Value = HuxReadPort32(static_cast<PORT_ADDR>(adapter->HardwareIoAddress + 4));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    if (adapter->HardwareIoAddress == 0)
        return kIoFailure;
    if (!InsideWindow(adapter, Offset))
        return kInvalidMacRegister;
    (void)HuxWritePort32(adapter->HardwareIoAddress, Offset);
    (void)HuxWritePort32(static_cast<PORT_ADDR>(adapter->HardwareIoAddress + 4), Value);
    return HUX_SUCCESS;
}

// Swaps the read and write slots as a pair, so that both use the same path; a value other than
// HUX_IO_MODE_PORT selects the memory window. The slots are switched before the flash request is
// answered, so a kNotImplemented caused by Flash still leaves the new register routines in place.
// This also replaces configuration-space routines stored by the table fill.
HUX_STATUS _HuxQuorinSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    if (adapter == nullptr)
        return kNotImplemented;
    HUX_NDI_FUNCTION_TABLE& t = adapter->NdiFunctions;
    if (RegisterSet == HUX_IO_MODE_PORT) {
        t.HuxFuncReadMacRegister32 = _HuxQuorinReadMacRegisterIo32;
        t.HuxFuncWriteMacRegister32 = _HuxQuorinWriteMacRegisterIo32;
    } else {
        t.HuxFuncReadMacRegister32 = _HuxQuorinReadMacRegister32;
        t.HuxFuncWriteMacRegister32 = _HuxQuorinWriteMacRegister32;
    }
    // The flash is never reached through the ports.
    return Flash == HUX_IO_MODE_PORT ? kNotImplemented : HUX_SUCCESS;
}

// Must succeed before configuration-space access is used, because it fills in the offsets, the
// enable bit and the lock kept in PciCsrIoInfo. MAC types ordered below kMacPendrow are refused
// with nothing stored.
HUX_STATUS _HuxQuorinConfigurePciCsr(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    if (adapter->HuxMacType < kMacPendrow)
        return kResourceUnavailable;
    HuxMaskedDebugPrint(kCsrMask, "Configure registers for Access to the CSR via PCI I/O Configuration Space\n");
    adapter->PciCsrIoInfo.PciIoAddrOffset = 38;
    adapter->PciCsrIoInfo.PciIoDataOffset = 39;
    adapter->PciCsrIoInfo.PciIoAddrEnMask = 0x80000000u;
    (void)HuxInitializeSpinLock(&adapter->PciCsrIoInfo.SpinLock);
    return HUX_SUCCESS;
}

// Reads the NVM through the NVM read register twice (word 6, then the word
// two places after the pointer word 6 holds): configuration-space access
// works when both reads complete.
BOOLEAN _HuxQuorinIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kCsrMask, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    if (_HuxQuorinConfigurePciCsr(Handle) == kResourceUnavailable) {
        HuxMaskedDebugPrint(kCsrMask, "Access to CSR vis I/O PCI is not supported for this device\n");
        return FALSE;
    }
    // The command carries the word address from bit 2 up and has bit 0 set: (6 << 2) | 1 = 0x19.
    UINT32 command = 0x19;
    HuxMaskedDebugPrint(kCsrMask, "Set #%08x in #%08x CSR reg\n", command, kEepromReadRegister);
    HUX_STATUS status = HuxWriteMacRegister32(Handle, kEepromReadRegister, command);
    if (status != 0) {
        HuxMaskedDebugPrint(kCsrMask, "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n", status);
        return FALSE;
    }
    UINT32 value = 0;
    status = HuxReadMacRegister32(Handle, kEepromReadRegister, &value);
    HuxMaskedDebugPrint(kCsrMask, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
    // The read counts as complete when the low two bits are exactly 2, that is bit 1 set and bit 0
    // clear.
    if (status != 0 || (value & 0x3) != 0x2) {
        HuxMaskedDebugPrint(kCsrMask, "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n", status);
        return FALSE;
    }
    // The upper 16 bits hold the word just read. If value is 0x00400002, the pointer is 0x40, the
    // next word is 0x42, and the command becomes (0x42 << 2) | 1 = 0x109.
    command = (((value >> 16) + 2) << 2) | 1;
    HuxMaskedDebugPrint(kCsrMask, "Set #%08x in #%08x CSR reg\n", command, kEepromReadRegister);
    status = HuxWriteMacRegister32(Handle, kEepromReadRegister, command);
    if (status != 0) {
        HuxMaskedDebugPrint(kCsrMask, "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n", status);
        return FALSE;
    }
    status = HuxReadMacRegister32(Handle, kEepromReadRegister, &value);
    HuxMaskedDebugPrint(kCsrMask, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
    if (status == 0 && (value & 0x3) == 0x2)
        return TRUE;
    HuxMaskedDebugPrint(kCsrMask, "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n", status);
    return FALSE;
}

// Without flag 0x10 in InitFlags the answer is FALSE and no register is read. With it, bit 0 of
// the register decides; value starts at 0, so a read that fails without storing anything also
// answers FALSE.
BOOLEAN _HuxQuorinCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle) {
    if ((Handle->InitFlags & kPhyResetBlockFlag) == 0)
        return FALSE;
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kPhyResetBlockRegister, &value);
    return (value & 0x1) != 0 ? TRUE : FALSE;
}
