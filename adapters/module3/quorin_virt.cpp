// Virtual functions of the 10-gigabit family: recognising a virtual-function
// location, and on the physical function switching SR-IOV on and off,
// reporting the enabled functions' locations and describing each. The
// virtual-function adapter itself is quorin_virt_adapter.cpp (lifecycle and
// table), quorin_virt_queues.cpp (registers, queues, units) and
// quorin_virt_mailbox.cpp (mail).
#include <cstring>

#include "core/devicegen_i.h"
#include "os/hwbus_i.h"
#include "os/pci_i.h"
#include "os/pciexp_i.h"
#include "quorin_i.h"

// Carries virtual functions from being switched on to being described. Enabling programs the
// SR-IOV capability in configuration space first and the device registers after it, then leaves
// the number of functions in one process-wide count. The scan turns that count into locations,
// each carrying its parent's slot ID, and the description call follows that ID back to the
// physical function and borrows its identity. A scan before an enable, or after a disable,
// therefore reports zero locations.
BOOLEAN _HuxQuorinVirtIsVirtualDevice(HUX_DEVICE_LOCATION* Location) {
    if (Location == nullptr || !HuxIsDeviceLocationAHuxDeviceLocation(Location))
        return FALSE;
    return Location->Vf.IsVirtualDevice == 1 ? TRUE : FALSE;
}

// ---- SR-IOV on the physical function -----------------------------------------------------------------

using namespace hux_quorin;

// The enabled virtual functions, one count for the module and process.
UINT32 Global_QuorinVfCount = 0;

// The library's test reset puts the count and the VFs' link-change flag
// back as a new process has them.
void _HuxQuorinResetProcessStateForTest(void) {
    Global_QuorinVfCount = 0;
    Global_QuorinVirtLinkChanged = TRUE;
}

namespace quorin_virt {

constexpr UINT32 kMaxVfs = 64;
// These are dword indexes, not byte offsets: 90 is byte 360 (0x168) and 93 is byte 372 (0x174).
constexpr UINT32 kSriovControl = 90; // configuration dwords of the SR-IOV capability
constexpr UINT32 kSriovNumVfs = 92;
constexpr UINT32 kSriovOffsetStride = 93;
constexpr UINT32 kVirtualMask = 0x400000;

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

UINT32 ConfigDword(const UINT8* Image, UINT32 Dword) {
    UINT32 value = 0;
    std::memcpy(&value, Image + 4u * Dword, sizeof(value));
    return value;
}

} // namespace quorin_virt

HUX_STATUS _HuxQuorinEnableVirtualDevices(HUX_ADAPTER_HANDLE Handle, UINT32 NumberOfVirtualDevices, BOOLEAN Enable) {
    // A request above 64 is cut to 64 without an error, and the cut number is what reaches NumVFs,
    // the loop and the process count.
    const UINT32 count = NumberOfVirtualDevices < quorin_virt::kMaxVfs ? NumberOfVirtualDevices : quorin_virt::kMaxVfs;
    auto* image = static_cast<UINT8*>(HUX_ALLOC(HUX_PCIEXP_CONFIG_BYTES));
    if (image == nullptr)
        return kNotEnoughSpace;
    const HUX_DEVICE_LOCATION location = Handle->DeviceLocation;
    (void)HuxReadPciExConfigspace(location, 0, HUX_PCIEXP_CONFIG_BYTES, image);
    // Both values are taken before any write, and the capability writes below build on these
    // copies, so bits outside the changed fields go back as they were.
    const UINT32 control = quorin_virt::ConfigDword(image, quorin_virt::kSriovControl);
    const UINT32 num_vfs = quorin_virt::ConfigDword(image, quorin_virt::kSriovNumVfs);
    // Switching off: the control write clears VF Enable (bit 0) and VF Memory Space Enable (bit 3)
    // before NumVFs is zeroed, since the PCI Express standard lets NumVFs change only while VF
    // Enable is clear.
    if (!Enable) {
        // The mask clears the bits 0x04C4B402 that switching on sets here, and bit 0 as well.
        quorin_virt::Write(Handle, 0x11050, quorin_virt::Read(Handle, 0x11050) & 0xFB3B4BFCu);
        quorin_virt::Write(Handle, 0x00898, quorin_virt::Read(Handle, 0x00898) & ~0xC000u);
        quorin_virt::Write(Handle, 0x051B0, quorin_virt::Read(Handle, 0x051B0) & ~0x1u);
        quorin_virt::Write(Handle, 0x08120, quorin_virt::Read(Handle, 0x08120) & ~0x2u);
        (void)HuxWritePciExConfig32(location, quorin_virt::kSriovControl, control & ~0x9u);
        (void)HuxWritePciExConfig32(location, quorin_virt::kSriovNumVfs, num_vfs & ~0xFFFFu);
        quorin_virt::Write(Handle, 0x11000, quorin_virt::Read(Handle, 0x11000) & ~0x3u);
        Global_QuorinVfCount = 0;
        HUX_FREE(image);
        return HUX_SUCCESS;
    }
    // A NumVFs that is not zero means the capability is already set up, and it is then left alone.
    // Otherwise NumVFs goes in first, because it may not change once VF Enable is set; memory
    // space follows and VF Enable comes last, with 5 ms between the steps.
    if ((num_vfs & 0xFFFFu) == 0) {
        (void)HuxWritePciExConfig32(location, quorin_virt::kSriovNumVfs, num_vfs | count);
        HuxDelayMilliseconds(5);
        (void)HuxWritePciExConfig32(location, quorin_virt::kSriovControl, control | 0x8u);
        HuxDelayMilliseconds(5);
        (void)HuxWritePciExConfig32(location, quorin_virt::kSriovControl, control | 0x9u);
    }
    HUX_FREE(image);
    if ((quorin_virt::Read(Handle, 0x05818) & 0xAu) != 0xAu) {
        quorin_virt::Write(Handle, 0x05818, quorin_virt::Read(Handle, 0x05818) | 0xAu);
        UINT8 mac[6] = {};
        (void)HuxReadAdapterMacAddress(Handle, mac);
        quorin_virt::Write(Handle, 0x0A600, quorin_virt::Read(Handle, 0x0A600) | 0x1u);
        for (UINT32 i = 0; i < count; ++i) {
            UINT8 address[6] = {};
            (void)_HuxComputeMacAddress(mac, i + 1, address);
            (void)HuxSetRarEntry(Handle, address, i + 1);
            // Each entry has two 32-bit words, and shifting a 32-bit value by 32 or more is
            // undefined, so functions from 32 up use the second word. i = 31 sets bit 31 at
            // 0x0A700; i = 32 sets bit 0 at 0x0A70C.
            if (i < 32)
                quorin_virt::Write(Handle, 0x0A600 + 8u * (i + 1), 1u << i);
            else
                quorin_virt::Write(Handle, 0x0A604 + 8u * (i + 1), 1u << (i - 32));
            // The VF's bus mastering, through the configuration window.
            quorin_virt::Write(Handle, 0x11088, i << 16 | 0x80000004u);
            // The write to 0x11088 picks the function (i = 3 gives 0x80030004) and must come
            // before this access. Bit 2 is Bus Master Enable in the PCI command register at offset
            // 4.
            quorin_virt::Write(Handle, 0x1108C, quorin_virt::Read(Handle, 0x1108C) | 0x4u);
        }
        quorin_virt::Write(Handle, 0x11000, quorin_virt::Read(Handle, 0x11000) | 0x3u);
        quorin_virt::Write(Handle, 0x11050, quorin_virt::Read(Handle, 0x11050) | 0x04C4B402u);
        // Both bits of the field are cleared first; a former 0x4000 would otherwise turn into
        // 0xC000 instead of 0x8000.
        quorin_virt::Write(Handle, 0x00898, (quorin_virt::Read(Handle, 0x00898) & ~0xC000u) | 0x8000u);
        quorin_virt::Write(Handle, 0x051B0, quorin_virt::Read(Handle, 0x051B0) | 0x1u);
    }
    // Bit 0x40 is held on only while 0x08120 changes, then the old value returns. The change keeps
    // the low four bits, adds 0xA and drops the rest: 0x35 becomes 0xF.
    const UINT32 saved = quorin_virt::Read(Handle, 0x04900);
    quorin_virt::Write(Handle, 0x04900, saved | 0x40u);
    quorin_virt::Write(Handle, 0x08120, (quorin_virt::Read(Handle, 0x08120) & 0xFu) | 0xAu);
    quorin_virt::Write(Handle, 0x04900, saved);
    Global_QuorinVfCount = count;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinScanForEnabledVirtualDevices(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location,
                                                  UINT32* Count) {
    if (Count == nullptr)
        return kNotEnoughSpace;
    *Count = Global_QuorinVfCount;
    // The count is stored before Location is looked at, so a caller can pass a null Location,
    // expect kNotEnoughSpace and learn how many entries the array must hold.
    if (Location == nullptr)
        return kNotEnoughSpace;
    const HUX_DEVICE_LOCATION parent = Handle->DeviceLocation;
    const UINT32 function = parent.Pci.Function;
    for (UINT32 i = 0; i < *Count; ++i) {
        UINT32 routing = 0;
        (void)HuxReadPciExConfig32(parent, quorin_virt::kSriovOffsetStride, &routing);
        const UINT32 offset = routing & 0xFFFFu;
        const UINT32 stride = routing >> 16;
        HUX_DEVICE_LOCATION vf{};
        vf.Vf.SlotId = parent.Vf.SlotId;
        // Seven bits of position, with the parent's function number on top. With i = 3, stride 2,
        // offset 128 and function 1: 6 + 16 = 22, and bit 7 makes it 0x96.
        const UINT32 byte1 = ((i * stride + (offset >> 3)) & 0x7Fu) | (function & 1u) << 7;
        vf.Vf.SlotId = (vf.Vf.SlotId & ~0xFF00u) | byte1 << 8;
        vf.Vf.ReservedForSignature = HUX_DEVICE_SIGNATURE;
        // The parent's unchanged slot ID is the way back: the description call and the adapter's
        // initialisation look up the physical function by it.
        vf.Vf.ParentSlotId = parent.Vf.SlotId;
        vf.Vf.SupportedModule = 3;
        vf.Vf.IsVirtualDevice = 1;
        Location[i] = vf;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetVirtualDeviceInformation(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device) {
    auto* parent = static_cast<HUX_DEVICE*>(HUX_ALLOC(sizeof(HUX_DEVICE)));
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    HUX_STATUS status = HUX_SUCCESS;
    // Every path falls through to the two frees at the end, so a failed allocation still releases
    // the other buffer. A null Device is reported ahead of a failed allocation.
    if (parent == nullptr || image == nullptr || Device == nullptr) {
        status = Device == nullptr ? HUX_INVALID_PARAMETER : kAllocationFailed;
    } else if (Location.Vf.IsVirtualDevice == 0) {
        status = kNoSlot;
    } else {
        // From here on a failure leaves Device zeroed; the earlier ones leave it untouched.
        std::memset(Device, 0, sizeof(*Device));
        std::memset(parent, 0, sizeof(*parent));
        std::memset(image, 0, sizeof(*image));
        HUX_DEVICE_LOCATION slot{};
        slot.Words[0] = Location.Vf.ParentSlotId;
        HUX_DEVICE_LOCATION parent_location{};
        status = HuxGetDeviceLocationFromPciExpressSlot(&slot, &parent_location);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_virt::kVirtualMask, "HuxGetDeviceLocationFromPciExpressSlot failed 0x%08x\n",
                                status);
        } else if ((status = HuxGetDeviceInformation(&parent_location, parent)) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_virt::kVirtualMask, "HuxGetDeviceInformation for parent device failed 0x%08x\n",
                                status);
        } else {
            image->VendorId = parent->VendorId;
            image->DeviceId = parent->DeviceId;
            image->RevisionId = parent->RevisionId;
            image->SubsystemVendorId = parent->SubVendorId;
            image->SubsystemId = parent->SubSystemId;
            const HUX_MAC_TYPE mac = _HuxQuorinGetMacTypeFromPci(image);
            const UINT16 vf_device = mac == kMacHalbrine ? 0x10ED : mac == kMacPendrow ? 0x1515 : 0;
            if (vf_device == 0) {
                HuxMaskedDebugPrint(quorin_virt::kVirtualMask,
                                    "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                                    parent->DeviceId);
                status = kNoSlot;
            } else {
                Device->Signature = HUX_DEVICE_SIGNATURE;
                Device->DeviceId = vf_device;
                Device->VendorId = parent->VendorId;
                Device->SubSystemId = parent->SubSystemId;
                Device->SubVendorId = parent->SubVendorId;
                Device->RevisionId = parent->RevisionId;
                Device->SubClass = parent->SubClass;
                Device->Class = HuxDeviceClassNetwork;
                Device->ResourceCount = 2;
                for (UINT32 r = 0; r < HUX_MAX_IO_RESOURCES; ++r)
                    Device->IoResource[r] = parent->IoResource[r];
                // The location stays the caller's, so the record names the virtual function
                // although its resources and its IDs other than DeviceId come from the parent.
                Device->DeviceLocation = Location;
                Device->DeviceIsOsConfigured = FALSE;
            }
        }
    }
    HUX_FREE(parent);
    HUX_FREE(image);
    return status;
}
