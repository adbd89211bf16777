// Hardware module 4, the queue-pair 10-gigabit family: its registry entry
// points, device recognition (vendor 0x1678, two device ids) and the
// adapter initialisation they lead to (mellis_i.cpp).
#include "module4.h"

#include "mellis_i.h"

#include "core/huxmodules_support.h"

// Decides whether a PCI device belongs to this family and forwards the registry's requests when it
// does. Every recognition path ends in one comparison of vendor and device id, whose non-zero MAC
// type means a match. Initialisation and the location-based branding lookup run that test first
// and answer HUX_WRONG_MODULE_FOR_DEVICE on a mismatch. The remaining entry points return fixed
// answers.
const UINT16 Global_MellisDeviceIds[HUX_MELLIS_DEVICE_ID_COUNT] = {0x0100, 0x0110};

namespace {

constexpr UINT32 kValidityCode = 0x4D340A5Au;

} // namespace

HUX_MAC_TYPE _HuxMellisGetMacTypeFromVendorInfo(const HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    // Zero stands for "not this family", and a null record gets the same answer. With the right
    // vendor, device 0x0110 yields the family's MAC type and 0x0111 yields 0.
    if (VendorInfo == nullptr || VendorInfo->Vendor != HUX_MELLIS_VENDOR_ID)
        return 0;
    return hux::IsOneOf(VendorInfo->Device, Global_MellisDeviceIds) ? HUX_MELLIS_MAC_TYPE : 0u;
}

BOOLEAN _HuxIsFelvonMellisDevice(PCI_DEVICE* PciDevice) {
    if (PciDevice == nullptr)
        return FALSE;
    // The fields are filled by position, so their order must match the vendor record's
    // declaration. Only the vendor and device ids affect the result.
    const HUX_ADAPTER_VENDOR_INFO info = {PciDevice->VendorId, PciDevice->DeviceId, PciDevice->SubsystemVendorId,
                                          PciDevice->SubsystemId, PciDevice->RevisionId};
    return _HuxMellisGetMacTypeFromVendorInfo(&info) != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxMellisSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The adapter's MAC type is overwritten even when the device is not recognised; it is then 0.
    Adapter->HuxMacType = _HuxMellisGetMacTypeFromVendorInfo(&Adapter->VendorInfo);
    return Adapter->HuxMacType != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule4(HUX_DEVICE_LOCATION* Location) {
    return hux::SupportsLocation(Location, _HuxIsFelvonMellisDevice);
}

BOOLEAN _HuxIsSupportedDeviceModule4FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, _HuxIsFelvonMellisDevice);
}

HUX_STATUS _HuxGetMacTypeFromPciModule4(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    // The family has one MAC type; the location is not read.
    if (MacType == nullptr)
        return HUX_INVALID_PARAMETER;
    *MacType = HUX_MELLIS_MAC_TYPE;
    return HUX_SUCCESS;
}

HUX_STATUS HuxInitializeAdapterModule4(HUX_DEVICE_LOCATION DeviceLocation, HUX_DEVICE* DeviceInfo,
                                       HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    // The check comes before any set-up, so a device of another family is turned away with the
    // handle untouched.
    if (!HuxIsSupportedDeviceModule4(&DeviceLocation))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxMellisInitializeAdapter(DeviceLocation, DeviceInfo, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule4(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule4(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module4AdapterLookupTable,
                                                      HUX_MODULE4_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule4FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    // No recognition check is made here, unlike the location form; the outcome rests on the table
    // lookup alone.
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module4AdapterLookupTable,
                                                          HUX_MODULE4_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule4(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule4(void) { return kValidityCode; }
// Success here means there was nothing to do: the arguments are ignored, so a caller's count keeps
// the value it had.
HUX_STATUS HuxModuleScanForVirtualDevicesModule4(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule4(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule4(HUX_DEVICE_LOCATION*) { return FALSE; }
