// Hardware module 5, the 40-gigabit family: its registry entry points and
// device recognition. Vendor 0x8086 devices of the first 40-gigabit MAC and
// of the chipset-integrated one belong to the family; every other identity
// maps to MAC type 0.
#include "module5.h"

#include "core/huxmodules_support.h"

const HUX_ZANTOR_DEVICE_RANGE Global_ZantorDeviceRanges[HUX_ZANTOR_DEVICE_RANGES] = {
    {0x154B, 0x154B, HUX_ZANTOR_MAC_TYPE_FIRST},   {0x1572, 0x1574, HUX_ZANTOR_MAC_TYPE_FIRST},
    {0x1580, 0x158B, HUX_ZANTOR_MAC_TYPE_FIRST},   {0xFAFA, 0xFAFA, HUX_ZANTOR_MAC_TYPE_FIRST},
    {0x374C, 0x374C, HUX_ZANTOR_MAC_TYPE_CHIPSET}, {0x37CC, 0x37CC, HUX_ZANTOR_MAC_TYPE_CHIPSET},
    {0x37CE, 0x37D3, HUX_ZANTOR_MAC_TYPE_CHIPSET}, {0xF0A2, 0xF0A2, HUX_ZANTOR_MAC_TYPE_CHIPSET},
};

const HUX_ZANTOR_DEVICE_RANGE Global_ZantorHulvaneRanges[HUX_ZANTOR_HULVANE_RANGES] = {
    {0x1583, 0x1585, 0},
    {0x374C, 0x374C, 0},
    {0x37CC, 0x37CC, 0},
    {0x37CE, 0x37D2, 0},
};

namespace {

constexpr UINT32 kValidityCode = 0x4D350A5Au;
constexpr UINT16 kFamilyVendor = 0x8086;

template <size_t N> const HUX_ZANTOR_DEVICE_RANGE* Find(UINT16 Id, const HUX_ZANTOR_DEVICE_RANGE (&Ranges)[N]) {
    for (const HUX_ZANTOR_DEVICE_RANGE& range : Ranges)
        if (Id >= range.FirstId && Id <= range.LastId)
            return &range;
    return nullptr;
}

} // namespace

HUX_MAC_TYPE _HuxZantorGetMacTypeFromPci(PCI_DEVICE* PciDevice) {
    if (PciDevice == nullptr || PciDevice->VendorId != kFamilyVendor)
        return 0;
    const HUX_ZANTOR_DEVICE_RANGE* range = Find(PciDevice->DeviceId, Global_ZantorDeviceRanges);
    return range != nullptr ? range->MacType : 0;
}

BOOLEAN _HuxIsFelvonZantorDevice(PCI_DEVICE* PciDevice) {
    return _HuxZantorGetMacTypeFromPci(PciDevice) != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxZantorSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    PCI_DEVICE image;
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

HUX_STATUS HuxInitializeAdapterModule5(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32) {
    // The family's adapter layer is not part of this build: no device is
    // opened.
    return HUX_WRONG_MODULE_FOR_DEVICE;
}

HUX_STATUS HuxGetDeviceBrandingStringModule5(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule5(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module5AdapterLookupTable,
                                                      HUX_MODULE5_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule5FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module5AdapterLookupTable,
                                                          HUX_MODULE5_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule5(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule5(void) { return kValidityCode; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule5(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule5(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }

BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule5(HUX_DEVICE_LOCATION* Location) {
    HUX_DEVICE device;
    if (hux::DeviceOfLocation(Location, &device) != 0)
        return FALSE;
    return Find(device.DeviceId, Global_ZantorHulvaneRanges) != nullptr ? TRUE : FALSE;
}
