// Generic routines that reach an adapter's PCI configuration space: MSI and
// MSI-X capability discovery, MAC register access through a configuration
// address/data pair, and 16-bit PCI Express configuration words.
#include "device_i.h"
#include "os/pciexp_i.h"

namespace {

constexpr UINT8 kMsiCapability = 0x05;
constexpr UINT8 kMsiXCapability = 0x11;
constexpr UINT32 kConfigDwords = 1024;

// The adapter's 4,096-byte configuration space, or nullptr when it cannot
// be had; the caller frees it.
UINT8* ReadConfigSpace(HUX_ADAPTER_HANDLE Handle) {
    // The allocation is in bytes, while the read below takes its length in dwords.
    auto* image = static_cast<UINT8*>(HUX_ALLOC(kConfigDwords * 4));
    if (image != nullptr)
        (void)HuxGetPciExDeviceInformation(Handle->DeviceLocation, image, kConfigDwords);
    return image;
}

// Building the value from single bytes gives the little-endian reading on any host and needs no
// alignment. Offset must leave four bytes in the image, so 4092 is the last one that fits.
UINT32 Dword(const UINT8* Image, UINT32 Offset) {
    return static_cast<UINT32>(Image[Offset]) | static_cast<UINT32>(Image[Offset + 1]) << 8 |
           static_cast<UINT32>(Image[Offset + 2]) << 16 | static_cast<UINT32>(Image[Offset + 3]) << 24;
}

} // namespace

// Success does not mean that the capability exists. The outputs are written only when it is found,
// so a caller has to give Present a value before the call.
HUX_STATUS _HuxGenericGetMsiCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* CapabilityOffset, BOOLEAN* Present) {
    if (Handle == nullptr || CapabilityOffset == nullptr || Present == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8* image = ReadConfigSpace(Handle);
    if (image == nullptr)
        return HUX_SUCCESS;
    UINT32 offset = 0;
    if (HuxFindPciExCapability(image, kMsiCapability, &offset) != nullptr) {
        *CapabilityOffset = offset;
        *Present = TRUE;
    }
    HUX_FREE(image);
    return HUX_SUCCESS;
}

// When the space was read but holds no MSI-X capability, the outputs are cleared except
// CapabilityOffset, which stays as it was. When there is no image, none of them is written and the
// answer is still success.
HUX_STATUS _HuxGenericGetMsiXCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* InterruptMask,
                                          HUX_PHYSICAL_ADDRESS* TableBar, UINT32* TableOffset, UINT32* CapabilityOffset,
                                          BOOLEAN* Present) {
    if (Handle == nullptr || InterruptMask == nullptr || TableBar == nullptr || TableOffset == nullptr ||
        CapabilityOffset == nullptr || Present == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8* image = ReadConfigSpace(Handle);
    if (image == nullptr)
        return HUX_SUCCESS;
    UINT32 offset = 0;
    if (HuxFindPciExCapability(image, kMsiXCapability, &offset) == nullptr) {
        *TableBar = 0;
        *TableOffset = 0;
        *Present = FALSE;
        *InterruptMask = 0;
    } else {
        // The table offset/BIR dword: the BIR names the base address register
        // of the table; a 64-bit BAR takes the next register as its high half.
        const UINT32 table = Dword(image, offset + 4);
        // The low three bits pick the register and the rest is the offset: a dword of 0x2002 names
        // register 2 at 0x10 + 8 = 0x18 and a table offset of 0x2000.
        const UINT32 bar_offset = 0x10 + 4 * (table & 0x7);
        UINT64 bar = Dword(image, bar_offset);
        // Bits 1 and 2 of a memory BAR give its type, and a 64-bit one has bit 2 set. A low half
        // of 0xF000000C passes the test, and a next register of 0x1 then makes 0x1F000000C.
        if ((bar & 0x6) != 0)
            bar |= static_cast<UINT64>(Dword(image, bar_offset + 4)) << 32;
        *TableBar = bar;
        *TableOffset = table & ~0x7u;
        *CapabilityOffset = offset;
        *Present = TRUE;
        *InterruptMask = HuxGetAdapterMsiXInterruptMask(Handle);
    }
    HUX_FREE(image);
    return HUX_SUCCESS;
}

namespace {

// One MAC register access through the configuration address/data pair,
// under the pair's lock.
class CsrWindow {
  public:
    // The lock is held from construction to destruction, because an access takes several
    // configuration writes: another thread choosing its own register in between would redirect the
    // data access.
    explicit CsrWindow(HUX_ADAPTER_HANDLE Handle) : info_(Handle->PciCsrIoInfo), location_(Handle->DeviceLocation) {
        (void)HuxAcquireSpinLock(&info_.SpinLock);
    }
    // Releasing here covers every early return of the two functions below.
    ~CsrWindow() { (void)HuxReleaseSpinLock(&info_.SpinLock); }
    CsrWindow(const CsrWindow&) = delete;
    CsrWindow& operator=(const CsrWindow&) = delete;

    // An offset or mask of 0 counts as not set up, so callers must ask this before the first
    // configuration access.
    bool Configured() const {
        return info_.PciIoAddrOffset != 0 && info_.PciIoDataOffset != 0 && info_.PciIoAddrEnMask != 0;
    }
    // Must come before ReadData or WriteData, which carry no register number of their own.
    // Register 0x5820 with an enable mask of 0x80000000 is written as 0x80005820.
    HUX_STATUS SelectRegister(HUX_REGISTER Register) {
        return HuxWritePciExConfig32(location_, info_.PciIoAddrOffset, Register | info_.PciIoAddrEnMask);
    }
    HUX_STATUS ReadData(UINT32* Value) { return HuxReadPciExConfig32(location_, info_.PciIoDataOffset, Value); }
    HUX_STATUS WriteData(UINT32 Value) { return HuxWritePciExConfig32(location_, info_.PciIoDataOffset, Value); }
    // The address register without the enable bit.
    HUX_STATUS Close(HUX_REGISTER Register) {
        // With the same numbers this writes 0x5820, so the register number stays and the enable
        // bit goes.
        return HuxWritePciExConfig32(location_, info_.PciIoAddrOffset,
                                     (Register | info_.PciIoAddrEnMask) & ~info_.PciIoAddrEnMask);
    }

  private:
    // A reference, so that all windows of one adapter share the lock in its handle; a copy would
    // exclude nobody. The handle must outlive the window.
    HUX_PCI_CSR_IO_MODE_INFORMATION& info_;
    HUX_DEVICE_LOCATION location_;
};

} // namespace

// Runs select, data and close in that order under one lock. If only the close fails, its status is
// returned although Value already holds the register's content.
HUX_STATUS _HuxGenericReadMacRegister32Pci(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value) {
    if (Handle == nullptr || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    CsrWindow window(Handle);
    if (!window.Configured()) {
        HuxMaskedDebugPrint(2, "Improper PCI I/O registers configuration\n");
        return HUX_INVALID_PARAMETER;
    }
    HUX_STATUS status = window.SelectRegister(RegisterOffset);
    if (status != 0) {
        HuxMaskedDebugPrint(2, "Setting address for the CSR register #%08X failed (#%08X)\n", RegisterOffset, status);
        return status;
    }
    status = window.ReadData(Value);
    if (status != 0) {
        HuxMaskedDebugPrint(2, "Reading the CSR register #%08X value failed (#%08X)\n", RegisterOffset, status);
        return status;
    }
    status = window.Close(RegisterOffset);
    if (status != 0)
        HuxMaskedDebugPrint(2, "Clearing PCI I/O enable flag failed (#%08X)\n", status);
    return status;
}

// Follows the same order as the read. A failure of the last step comes after the data write
// succeeded, so a nonzero status does not prove that the register kept its old value.
HUX_STATUS _HuxGenericWriteMacRegister32Pci(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    CsrWindow window(Handle);
    if (!window.Configured()) {
        HuxMaskedDebugPrint(4, "Improper PCI I/O registers configuration\n");
        return HUX_INVALID_PARAMETER;
    }
    HUX_STATUS status = window.SelectRegister(RegisterOffset);
    if (status != 0) {
        HuxMaskedDebugPrint(4, "Setting address for the CSR register #%08X failed (#%08X)\n", RegisterOffset, status);
        return status;
    }
    status = window.WriteData(Value);
    if (status != 0) {
        HuxMaskedDebugPrint(4, "Setting new value for the CSR register #%08X failed (#%08X)\n", RegisterOffset, status);
        return status;
    }
    status = window.Close(RegisterOffset);
    if (status != 0)
        HuxMaskedDebugPrint(4, "Clearing PCI I/O enable flag flaied (#%08X)\n", status);
    return status;
}

UINT16 _HuxReadPciExWord(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    if (Handle == nullptr)
        return 0;
    UINT32 value = 0;
    // Selects two of the dword's four bytes. Offset 0x06 lies in dword 1 and gives 0x3 << 2 = 0xC,
    // the upper half; bit 0 of the offset is ignored here, so 0x07 reads the same word.
    const UINT8 bytes = static_cast<UINT8>(0x3u << (Offset & 0x2));
    if (HuxReadPciExConfigVariable(Handle->DeviceLocation, Offset / 4, bytes, &value) != 0)
        return 0;
    // For offset 0x06 the shift is 16 bits, so a dword of 0xABCD1234 yields 0xABCD.
    return static_cast<UINT16>(value >> (8 * (Offset & 0x2)));
}

// Offset goes on in bytes here, while the read above turns it into a dword index, and a failure
// reaches the caller as a status.
HUX_STATUS _HuxWritePciExWord(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16 Value) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    return HuxWritePciExConfig16(Handle->DeviceLocation, Offset, Value);
}
