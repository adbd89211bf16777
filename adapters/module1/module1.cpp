// Hardware module 1, the 100-megabit family: its registry entry points,
// device recognition and the adapter initialisation they lead to
// (fennic_i.cpp). A device belongs to the family when its vendor is
// 0x8086 and its device id is in the controller table.
#include "module1.h"

#include "fennic_i.h"

#include "core/huxmodules_support.h"

// Decides whether a PCI device belongs to this family, derives its MAC type, and gates adapter
// start-up and branding on that decision. The recognition tests and the MAC type rest on a single
// search of this constant table, which compares the device id alone. Entry points taking a
// location or vendor information pass a callback to the shared hux helpers, so the family rule
// stays in one place. Initialisation and the branding lookup by location turn a foreign device
// away before doing further work.
const PELK_DORNEL_LOOKUP_TABLE_ENTRY Global_PelkDornelLookupTable[HUX_PELK_DORNEL_ROWS] = {
    {0x8086, 0x1029, 0}, {0x8086, 0x1030, 0}, {0x8086, 0x1059, 0}, {0x8086, 0x1209, 0}, {0x8086, 0x1229, 0},
    {0x8086, 0x2449, 2}, {0x8086, 0x2459, 2}, {0x8086, 0x1031, 3}, {0x8086, 0x1032, 3}, {0x8086, 0x1033, 3},
    {0x8086, 0x1034, 3}, {0x8086, 0x1038, 3}, {0x8086, 0x1039, 4}, {0x8086, 0x103A, 4}, {0x8086, 0x103B, 4},
    {0x8086, 0x103C, 4}, {0x8086, 0x103D, 4}, {0x8086, 0x103E, 4}, {0x8086, 0x1050, 5}, {0x8086, 0x1051, 5},
    {0x8086, 0x1052, 5}, {0x8086, 0x1053, 5}, {0x8086, 0x1054, 5}, {0x8086, 0x1055, 5}, {0x8086, 0x1056, 5},
    {0x8086, 0x1057, 5}, {0x8086, 0x1064, 6}, {0x8086, 0x1065, 6}, {0x8086, 0x1066, 6}, {0x8086, 0x1067, 6},
    {0x8086, 0x1068, 6}, {0x8086, 0x1069, 6}, {0x8086, 0x106A, 6}, {0x8086, 0x106B, 6}, {0x8086, 0x27DC, 7},
    {0x8086, 0x1091, 7}, {0x8086, 0x1092, 7}, {0x8086, 0x1093, 7}, {0x8086, 0x1094, 7}, {0x8086, 0x1095, 7},
    {0x8086, 0x10FE, 7},
};

namespace {

constexpr UINT32 kValidityCode = 0x4D310A5Au;
constexpr UINT16 kFamilyVendor = 0x8086;

// Adapts the id and revision pair to the callback shape that MacTypeOfLocation takes.
HUX_MAC_TYPE MacTypeOfImage(PCI_DEVICE* Image) { return _HuxFennicMacTypeOf(Image->DeviceId, Image->RevisionId); }

} // namespace

BOOLEAN _HuxFennicLookupDeviceIdInfo(UINT16 DeviceId, PELK_DORNEL_LOOKUP_TABLE_ENTRY* Row) {
    // A linear search in which the first match wins, so a device id should appear in one row only.
    for (const PELK_DORNEL_LOOKUP_TABLE_ENTRY& entry : Global_PelkDornelLookupTable) {
        if (entry.DeviceId != DeviceId)
            continue;
        if (Row != nullptr)
            *Row = {entry.VendorId, DeviceId, entry.DornelVersion};
        return TRUE;
    }
    return FALSE;
}

BOOLEAN HuxIsFelvon100Device(PCI_DEVICE* PciDevice) {
    // The vendor has to be tested here because the table search ignores it; another vendor's
    // device with id 0x1229 would otherwise match. A null image is refused before it is read.
    if (PciDevice == nullptr || PciDevice->VendorId != kFamilyVendor)
        return FALSE;
    return _HuxFennicLookupDeviceIdInfo(PciDevice->DeviceId, nullptr);
}

HUX_MAC_TYPE _HuxFennicMacTypeOf(UINT16 DeviceId, UINT8 Revision) {
    PELK_DORNEL_LOOKUP_TABLE_ENTRY row = {};
    // The version is read only after a hit. Id 0x2449 has version 2 and gives 0x10011 whatever its
    // revision; id 0x1229 has version 0, so revision 8 gives 0x10008. An id outside the table also
    // takes the revision path.
    if (_HuxFennicLookupDeviceIdInfo(DeviceId, &row) && row.DornelVersion != 0)
        return HUX_FENNIC_MAC_TYPE_CHIPSET;
    return HUX_FENNIC_MAC_TYPE_BASE + Revision;
}

BOOLEAN HuxIsSupportedDeviceModule1(HUX_DEVICE_LOCATION* Location) {
    return hux::SupportsLocation(Location, HuxIsFelvon100Device);
}

BOOLEAN _HuxIsSupportedDeviceModule1FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, HuxIsFelvon100Device);
}

HUX_STATUS _HuxGetMacTypeFromPciModule1(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType) {
    return hux::MacTypeOfLocation(Location, MacType, MacTypeOfImage);
}

HUX_STATUS HuxInitializeAdapterModule1(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    // Location is this function's own by-value copy, so its address can be passed to the test. For
    // a foreign device neither Device nor Handle is touched.
    if (!HuxIsSupportedDeviceModule1(&Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxFennicInitializeAdapter(Location, Device, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule1(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule1(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module1AdapterLookupTable,
                                                      HUX_MODULE1_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule1FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    // Unlike the lookup by location, this one makes no family test first and goes straight to the
    // table search.
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module1AdapterLookupTable,
                                                          HUX_MODULE1_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule1(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule1(void) { return kValidityCode; }
// This stub and the next report success without writing to their arguments.
HUX_STATUS HuxModuleScanForVirtualDevicesModule1(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule1(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule1(HUX_DEVICE_LOCATION*) { return FALSE; }
