// Hardware module 3, the 10-gigabit family: its registry entry points and
// device recognition. The chip layer's device-id switch is the only place
// that knows the family's device ids; the module maps the chip-layer MAC
// type it gives to the module's own codes.
#include "module3.h"

#include "core/huxmodules_support.h"
#include "quorin_api.h"
#include "quorin_i.h"

const HUX_MAC_TYPE Global_QuorinMacTypeMap[HUX_QUORIN_CHIP_MAC_TYPES] = {
    0,                      // undefined
    0x30001,                // first generation
    0x30002,                // second generation
    HUX_QUORIN_MAC_TYPE_VF, // second generation, virtual function
    0x30003,                // third generation
    HUX_QUORIN_MAC_TYPE_VF, // third generation, virtual function
    0x30004,                // fourth generation
    0x30005,                // first system-on-chip variant
    0x30006,                // second system-on-chip variant
    HUX_QUORIN_MAC_TYPE_VF, // fourth generation, virtual function
    HUX_QUORIN_MAC_TYPE_VF, // first system-on-chip variant, virtual function
    HUX_QUORIN_MAC_TYPE_VF, // second system-on-chip variant, virtual function
};

const UINT16 Global_QuorinVirtualFunctionIds[HUX_QUORIN_VF_DEVICE_COUNT] = {0x10ED, 0x152E, 0x1515, 0x1530};

const UINT16 Global_QuorinHulvaneIds[HUX_QUORIN_HULVANE_DEVICE_COUNT] = {0x1306, 0x1307};

namespace {

constexpr UINT32 kValidityCode = 0x4D330A5Au;

} // namespace

HUX_MAC_TYPE _HuxQuorinMapChipMacType(UINT32 ChipMacType) {
    return ChipMacType < HUX_QUORIN_CHIP_MAC_TYPES ? Global_QuorinMacTypeMap[ChipMacType] : 0u;
}

BOOLEAN _HuxQuorinIsVirtualFunction(UINT16 DeviceId) {
    return hux::IsOneOf(DeviceId, Global_QuorinVirtualFunctionIds) ? TRUE : FALSE;
}

HUX_MAC_TYPE _HuxQuorinGetMacTypeFromSharedCode(quorin_hw* Hw) {
    HuxMaskedDebugPrint(0x10000, "Entering _HuxQuorinGetMacTypeFromSharedCode\n");
    Hw->mac.type = quorin_mac_unknown;
    if (Hw->vendor_id != HUX_QUORIN_VENDOR_ID)
        return 0;
    (void)quorin_set_mac_type(Hw);
    return _HuxQuorinMapChipMacType(static_cast<UINT32>(Hw->mac.type));
}

namespace {

// The module MAC type of five identifiers, run on a scratch chip record;
// FALSE in Allocated when the record cannot be had.
HUX_MAC_TYPE MacTypeOfIdentity(UINT16 VendorId, UINT16 DeviceId, UINT8 RevisionId, UINT16 SubsystemVendorId,
                               UINT16 SubsystemDeviceId, bool* Allocated) {
    auto* hw = static_cast<quorin_hw*>(HUX_ALLOC(sizeof(quorin_hw)));
    *Allocated = hw != nullptr;
    if (hw == nullptr)
        return 0;
    hw->device_id = DeviceId;
    hw->revision_id = RevisionId;
    hw->vendor_id = VendorId;
    hw->subsystem_device_id = SubsystemDeviceId;
    hw->subsystem_vendor_id = SubsystemVendorId;
    const HUX_MAC_TYPE mac_type = _HuxQuorinGetMacTypeFromSharedCode(hw);
    HUX_FREE(hw);
    return mac_type;
}

} // namespace

HUX_MAC_TYPE _HuxQuorinGetMacTypeFromPci(PCI_DEVICE* PciDevice) {
    HuxMaskedDebugPrint(0x10000, "Entering _HuxQuorinGetMacTypeFromPci\n");
    if (PciDevice == nullptr)
        return 0;
    bool allocated = false;
    return MacTypeOfIdentity(PciDevice->VendorId, PciDevice->DeviceId, PciDevice->RevisionId,
                             PciDevice->SubsystemVendorId, PciDevice->SubsystemId, &allocated);
}

BOOLEAN _HuxQuorinSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* HuxAdapter) {
    if (HuxAdapter == nullptr)
        return FALSE;
    const HUX_ADAPTER_VENDOR_INFO& info = HuxAdapter->VendorInfo;
    bool allocated = false;
    const HUX_MAC_TYPE mac_type =
        MacTypeOfIdentity(info.Vendor, info.Device, info.Revision, info.SubVendor, info.SubDevice, &allocated);
    if (!allocated) {
        HuxMaskedDebugPrint(0x200000, "quorin_hw mem allocation failed!");
        return FALSE;
    }
    HuxAdapter->HuxMacType = mac_type;
    return mac_type != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxIsFelvonQuorinDevice(PCI_DEVICE* PciDevice) {
    return _HuxQuorinGetMacTypeFromPci(PciDevice) != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule3(HUX_DEVICE_LOCATION* Location) {
    return hux::SupportsLocation(Location, _HuxIsFelvonQuorinDevice);
}

BOOLEAN _HuxIsSupportedDeviceModule3FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, _HuxIsFelvonQuorinDevice);
}

HUX_STATUS _HuxGetMacTypeFromPciModule3(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType) {
    return hux::MacTypeOfLocation(Location, MacType, _HuxQuorinGetMacTypeFromPci);
}

// A virtual-function location goes to the virtual-function initialiser,
// every other device of the family to the physical-function one.
HUX_STATUS HuxInitializeAdapterModule3(HUX_DEVICE_LOCATION DeviceLocation, HUX_DEVICE* DeviceInfo,
                                       HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    if (!HuxIsSupportedDeviceModule3(&DeviceLocation))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    if (_HuxQuorinVirtIsVirtualDevice(&DeviceLocation))
        return _HuxQuorinVirtInitializeAdapter(DeviceLocation, DeviceInfo, Handle, InitFlags);
    return _HuxQuorinInitializeAdapter(DeviceLocation, DeviceInfo, Handle, InitFlags);
}

HUX_DEVICE_FAMILY _HuxQuorinGetAdapterFamily(HUX_ADAPTER_HANDLE Handle) {
    (void)Handle;
    return hux_quorin::kFamily;
}

HUX_STATUS HuxGetDeviceBrandingStringModule3(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule3(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module3AdapterLookupTable,
                                                      HUX_MODULE3_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule3FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module3AdapterLookupTable,
                                                          HUX_MODULE3_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule3(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule3(void) { return kValidityCode; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule3(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }

HUX_STATUS HuxModuleGetDeviceInformationModule3(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device) {
    // Virtual functions of the family are described by their parent.
    return _HuxQuorinGetVirtualDeviceInformation(Location, Device);
}

BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule3(HUX_DEVICE_LOCATION* Location) {
    HUX_DEVICE device;
    if (hux::DeviceOfLocation(Location, &device) != 0)
        return FALSE;
    return hux::IsOneOf(device.DeviceId, Global_QuorinHulvaneIds) ? TRUE : FALSE;
}
