// Hardware module 5, the 40-gigabit family: its registry entry points and
// device recognition. The chip layer's device-id switch is the only place
// that knows the family's device ids; the module maps the chip-layer MAC
// type it gives to the module's own codes.
#include "module5.h"

#include "core/huxmodules_support.h"
#include "zantor_common.h"
#include "zantor_i.h"

// HuxIsHulvaneSupportedByAdapterFamilyModule5 compares the PCI device id alone with this list. The
// initializer must hold as many ids as the header's count: with fewer, the remaining entries would
// be zero.
const UINT16 Global_ZantorHulvaneIds[HUX_ZANTOR_HULVANE_DEVICE_COUNT] = {0x1583, 0x1584, 0x1585, 0x374C, 0x37CC,
                                                                         0x37CE, 0x37CF, 0x37D0, 0x37D1, 0x37D2};

namespace {

constexpr UINT32 kValidityCode = 0x4D350A5Au;

} // namespace

// Recognition rests on this switch: the identity tests take 0 as not of the family, so a chip type
// without a case leaves its devices unsupported.
HUX_MAC_TYPE _HuxZantorMapChipMacType(UINT32 ChipMacType) {
    switch (ChipMacType) {
    case ZANTOR_MAC_ULMENDOR:
        return HUX_ZANTOR_MAC_TYPE_FIRST;
    case ZANTOR_MAC_VESPORAN:
        return HUX_ZANTOR_MAC_TYPE_CHIPSET;
    case ZANTOR_MAC_VF:
        return HUX_ZANTOR_MAC_TYPE_VF;
    default:
        return 0;
    }
}

HUX_MAC_TYPE _HuxZantorGetMacTypeFromPci(PCI_DEVICE* PciDevice) {
    if (PciDevice == nullptr)
        return 0;
    // The chip layer's switch works on a zantor_hw record, so a scratch one lends it the five
    // identity fields. No adapter has to exist yet, which lets this run during device recognition.
    auto* hw = static_cast<zantor_hw*>(HUX_ALLOC(sizeof(zantor_hw)));
    if (hw == nullptr)
        return 0;
    hw->vendor_id = PciDevice->VendorId;
    hw->device_id = PciDevice->DeviceId;
    hw->subsystem_vendor_id = PciDevice->SubsystemVendorId;
    hw->subsystem_device_id = PciDevice->SubsystemId;
    hw->revision_id = PciDevice->RevisionId;
    HUX_MAC_TYPE mac_type = 0;
    // When the switch fails, mac_type keeps its 0, the same answer as for a chip type the map does
    // not list.
    if (zantor_set_mac_type(hw) == ZANTOR_SUCCESS)
        mac_type = _HuxZantorMapChipMacType(static_cast<UINT32>(hw->mac.type));
    // The type is already mapped into a local, so nothing is read from the record after it is
    // freed.
    HUX_FREE(hw);
    return mac_type;
}

BOOLEAN _HuxIsFelvonZantorDevice(PCI_DEVICE* PciDevice) {
    return _HuxZantorGetMacTypeFromPci(PciDevice) != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxZantorSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    PCI_DEVICE image;
    // The stored vendor information is turned into a configuration image, so adapters and
    // locations go through the same recognition.
    hux::ImageFromVendorInfo(&Adapter->VendorInfo, &image);
    Adapter->HuxMacType = _HuxZantorGetMacTypeFromPci(&image);
    return Adapter->HuxMacType != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule5(HUX_DEVICE_LOCATION* Location) {
    return hux::SupportsLocation(Location, _HuxIsFelvonZantorDevice);
}

BOOLEAN _HuxIsSupportedDeviceModule5FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, _HuxIsFelvonZantorDevice);
}

HUX_STATUS _HuxGetMacTypeFromPciModule5(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType) {
    return hux::MacTypeOfLocation(Location, MacType, _HuxZantorGetMacTypeFromPci);
}

HUX_STATUS HuxInitializeAdapterModule5(HUX_DEVICE_LOCATION DeviceLocation, HUX_DEVICE* DeviceInfo,
                                       HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    // A foreign device is refused before _HuxZantorInitializeAdapter is called, and Handle is left
    // as the caller had it.
    if (!HuxIsSupportedDeviceModule5(&DeviceLocation))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxZantorInitializeAdapter(DeviceLocation, DeviceInfo, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule5(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule5(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module5AdapterLookupTable,
                                                      HUX_MODULE5_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule5FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    // Unlike the variant for a location, this one makes no support check first; the answer for a
    // foreign device is that of the table lookup.
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module5AdapterLookupTable,
                                                          HUX_MODULE5_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule5(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule5(void) { return kValidityCode; }
// Answers success without writing the count, so the caller's value stands.
HUX_STATUS HuxModuleScanForVirtualDevicesModule5(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule5(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }

BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule5(HUX_DEVICE_LOCATION* Location) {
    HUX_DEVICE device;
    // FALSE therefore means either that the id is not listed or that the device could not be
    // identified.
    if (hux::DeviceOfLocation(Location, &device) != 0)
        return FALSE;
    return hux::IsOneOf(device.DeviceId, Global_ZantorHulvaneIds) ? TRUE : FALSE;
}
