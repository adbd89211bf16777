// Hardware module 6, the switch host interface: its registry entry points
// and device recognition (vendor 0x8086; three physical-function ids and one
// virtual-function id).
#include "module6.h"

#include "core/huxmodules_support.h"
#include "plimsk_api.h"
#include "plimsk_i.h"

const HUX_PLIMSK_DEVICE Global_PlimskDevices[HUX_PLIMSK_DEVICE_COUNT] = {
    {0x15A4, HUX_PLIMSK_MAC_TYPE_PF},
    {0x15D0, HUX_PLIMSK_MAC_TYPE_PF},
    {0x15D5, HUX_PLIMSK_MAC_TYPE_PF},
    {0x15A5, HUX_PLIMSK_MAC_TYPE_VF},
};

namespace {

constexpr UINT32 kValidityCode = 0x4D360A5Au;

} // namespace

// The identity test is the chip layer's: its MAC type, mapped to the
// module's.
HUX_MAC_TYPE _HuxPlimskGetMacTypeFromPci(PCI_DEVICE* PciDevice) {
    if (PciDevice == nullptr)
        return 0;
    plimsk_hw hw{};
    hw.vendor_id = PciDevice->VendorId;
    hw.device_id = PciDevice->DeviceId;
    hw.revision_id = PciDevice->RevisionId;
    hw.subsystem_device_id = PciDevice->SubsystemId;
    hw.subsystem_vendor_id = PciDevice->SubsystemVendorId;
    if (plimsk_set_mac_type(&hw) != PLIMSK_SUCCESS)
        return 0;
    return hw.mac.type == plimsk_mac_pf   ? HUX_PLIMSK_MAC_TYPE_PF
           : hw.mac.type == plimsk_mac_vf ? HUX_PLIMSK_MAC_TYPE_VF
                                          : 0;
}

BOOLEAN _HuxIsFelvonPlimskDevice(PCI_DEVICE* PciDevice) {
    return _HuxPlimskGetMacTypeFromPci(PciDevice) != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxPlimskSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    PCI_DEVICE image;
    hux::ImageFromVendorInfo(&Adapter->VendorInfo, &image);
    Adapter->HuxMacType = _HuxPlimskGetMacTypeFromPci(&image);
    return Adapter->HuxMacType != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule6(HUX_DEVICE_LOCATION* Location) {
    return hux::SupportsLocation(Location, _HuxIsFelvonPlimskDevice);
}

BOOLEAN _HuxIsSupportedDeviceModule6FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, _HuxIsFelvonPlimskDevice);
}

HUX_STATUS _HuxGetMacTypeFromPciModule6(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType) {
    return hux::MacTypeOfLocation(Location, MacType, _HuxPlimskGetMacTypeFromPci);
}

HUX_STATUS HuxInitializeAdapterModule6(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    if (!HuxIsSupportedDeviceModule6(&Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxPlimskInitializeAdapter(Location, Device, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule6(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule6(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module6AdapterLookupTable,
                                                      HUX_MODULE6_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule6FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module6AdapterLookupTable,
                                                          HUX_MODULE6_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule6(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule6(void) { return kValidityCode; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule6(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule6(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule6(HUX_DEVICE_LOCATION*) { return FALSE; }
