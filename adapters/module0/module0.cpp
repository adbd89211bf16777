// Hardware module 0, the gigabit family: its registry entry points and
// device recognition. A device belongs to the family when its vendor is
// 0x8086 and the chip layer's device-id switch gives it a MAC type that the
// module maps to one of its own.
#include "module0.h"

#include "ombrel_i.h"

#include "core/huxmodules_support.h"
#include "tarsk_api.h"

const UINT32 Global_OmbrelMacTypeMap[HUX_OMBREL_CHIP_MAC_TYPES] = {
    0,                  // undefined
    1,  3,  6,  7,      // gorvinth, hallobrin, jostrel, dobrane
    8,  8,  8,  8,      // kavenor, kavenor rev 3, lumbrick, lumbrick rev 3
    11, 11, 13, 13,     // fessaly, fessaly rev 2, nobrath, nobrath rev 2
    20, 20, 30, 31, 31, // trelvish, umbrast, vantrel, wolsenn, elsmerok
    40,                 // wendisar
    50, 51, 52, 53, 54, // dornel8lan, dornel9lan, dornel10lan, faskerlan, fasker2lan
    55, 57,             // fasker zabbet, fasker tossivar
    60, 62, 64, 65, 67, // yeskarn, zelmoran, dravenic, pavu, ortavin
    68, 69,             // jornak, krastol
    63, 67,             // virtual functions
};

const UINT16 Global_OmbrelVirtualFunctionIds[HUX_OMBREL_VF_DEVICE_COUNT] = {0x10CA, 0x152D, 0x1520, 0x152F};

const HUX_OMBREL_DEVICE_ALIAS Global_OmbrelDeviceAliases[HUX_OMBREL_DEVICE_ALIASES] = {
    {0x10BE, 0x10F5},
    {0xFF20, 0xF0E0},
};

namespace {

constexpr UINT32 kValidityCode = 0x4D300A5Au;

HUX_MAC_TYPE MacTypeOfImage(PCI_DEVICE* Image) { return _HuxOmbrelGetMacIdFromPci(Image, nullptr); }

} // namespace

UINT32 _HuxOmbrelMapChipMacType(UINT32 ChipMacType) {
    return ChipMacType < HUX_OMBREL_CHIP_MAC_TYPES ? Global_OmbrelMacTypeMap[ChipMacType] : 0u;
}

BOOLEAN _HuxOmbrelIsVirtualFunction(UINT16 DeviceId) {
    return hux::IsOneOf(DeviceId, Global_OmbrelVirtualFunctionIds) ? TRUE : FALSE;
}

UINT32 _HuxOmbrelGetMacIdFromPci(PCI_DEVICE* PciConfigSpace, tarsk_hw* HwPointer) {
    HuxMaskedDebugPrint(0x10000, "Entering _HuxOmbrelGetMacIdFromPci\n");
    if (PciConfigSpace == nullptr)
        return 0;
    tarsk_hw* hw = HwPointer;
    if (hw == nullptr) {
        hw = static_cast<tarsk_hw*>(HUX_ALLOC(sizeof(tarsk_hw)));
        if (hw == nullptr) {
            HuxMaskedDebugPrint(0x200000, "Failed to allocate memory\n");
            return 0;
        }
        hw->mac.type = tarsk_undefined;
    }
    hw->device_id = PciConfigSpace->DeviceId;
    hw->revision_id = PciConfigSpace->RevisionId;
    hw->vendor_id = PciConfigSpace->VendorId;
    hw->subsystem_device_id = PciConfigSpace->SubsystemId;
    hw->subsystem_vendor_id = PciConfigSpace->SubsystemVendorId;
    for (const HUX_OMBREL_DEVICE_ALIAS& alias : Global_OmbrelDeviceAliases) {
        if (PciConfigSpace->DeviceId == alias.PciDeviceId) {
            hw->device_id = alias.ChipDeviceId;
            break;
        }
    }
    // An id the chip layer does not know leaves the type as it was.
    (void)tarsk_set_mac_type(hw);
    const UINT32 mac_type = _HuxOmbrelMapChipMacType(static_cast<UINT32>(hw->mac.type));
    if (HwPointer == nullptr)
        HUX_FREE(hw);
    return mac_type;
}

BOOLEAN _HuxOmbrelSetMacIdFromPci(HUX_ADAPTER_STRUCTURE* HuxAdapter) {
    if (HuxAdapter == nullptr)
        return FALSE;
    PCI_DEVICE image;
    hux::ImageFromVendorInfo(&HuxAdapter->VendorInfo, &image);
    // The adapter's private record starts with the chip layer's record.
    HuxAdapter->HuxMacType = _HuxOmbrelGetMacIdFromPci(&image, static_cast<tarsk_hw*>(HuxAdapter->AdapterInterface));
    return HuxAdapter->HuxMacType != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsFelvon1000Device(PCI_DEVICE* PciDevice) {
    if (PciDevice == nullptr || PciDevice->VendorId != HUX_OMBREL_VENDOR_ID)
        return FALSE;
    return _HuxOmbrelGetMacIdFromPci(PciDevice, nullptr) != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule0(HUX_DEVICE_LOCATION* Location) {
    auto* device = static_cast<HUX_DEVICE*>(HUX_ALLOC(sizeof(HUX_DEVICE)));
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    BOOLEAN supported = FALSE;
    if (Location != nullptr && device != nullptr && image != nullptr) {
        // A virtual function of the library's own scan names the module
        // that drives it; nothing is read.
        const bool signed_location = HuxIsDeviceLocationAHuxDeviceLocation(Location);
        if (signed_location && Location->Vf.IsVirtualDevice == 1) {
            supported = Location->Vf.SupportedModule == 0 ? TRUE : FALSE;
        } else {
            hux::ReadLocationImage(Location, device, image);
            if (Location->Vf.IsVirtualDevice == 1)
                supported = Location->Vf.SupportedModule == 0 ? TRUE : FALSE;
            else
                supported = HuxIsFelvon1000Device(image);
        }
    }
    HUX_FREE(image);
    HUX_FREE(device);
    return supported;
}

BOOLEAN _HuxIsSupportedDeviceModule0FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, HuxIsFelvon1000Device);
}

HUX_STATUS _HuxGetMacTypeFromPciModule0(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType) {
    return hux::MacTypeOfLocation(Location, MacType, MacTypeOfImage);
}

HUX_STATUS HuxInitializeAdapterModule0(HUX_DEVICE_LOCATION DeviceLocation, HUX_DEVICE* DeviceInfo,
                                       HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    if (!HuxIsSupportedDeviceModule0(&DeviceLocation))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    if (_HuxOmbrelVirtIsVirtualDevice(&DeviceLocation))
        return _HuxOmbrelVirtInitializeAdapter(DeviceLocation, DeviceInfo, Handle, InitFlags);
    return _HuxOmbrelInitializeAdapter(DeviceLocation, DeviceInfo, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule0(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule0(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module0AdapterLookupTable,
                                                      HUX_MODULE0_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule0FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module0AdapterLookupTable,
                                                          HUX_MODULE0_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule0(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule0(void) { return kValidityCode; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule0(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }

HUX_STATUS HuxModuleGetDeviceInformationModule0(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device) {
    return _HuxOmbrelGetVirtualDeviceInformation(Location, Device);
}

BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule0(HUX_DEVICE_LOCATION*) { return FALSE; }
