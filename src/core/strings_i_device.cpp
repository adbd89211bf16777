// Branding strings of devices and adapters: the identity of a location is
// looked up in the table of the module that supports it, else in the core's
// generic table.
#include <cstring>

#include "device_i.h"
#include "os/hwbus_i.h"

namespace {

// The identity of a location: from the library's device record for a
// location of its own scan, else from the first 64 bytes of configuration
// space. A read that fails leaves the identity zero, which finds only the
// fallback row.
HUX_ADAPTER_VENDOR_INFO IdentityOf(HUX_DEVICE_LOCATION* Location) {
    HUX_ADAPTER_VENDOR_INFO identity = {};
    if (HuxIsDeviceLocationAHuxDeviceLocation(Location)) {
        auto* device = static_cast<HUX_DEVICE*>(HUX_ALLOC(sizeof(HUX_DEVICE)));
        if (device == nullptr)
            return identity;
        if (HuxGetDeviceInformation(Location, device) == 0) {
            identity.Vendor = device->VendorId;
            identity.Device = device->DeviceId;
            identity.SubVendor = device->SubVendorId;
            identity.SubDevice = device->SubSystemId;
            identity.Revision = device->RevisionId;
        }
        HUX_FREE(device);
        return identity;
    }
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    if (image == nullptr)
        return identity;
    if (HuxGetPciDeviceInformation(*Location, image, 16) == 0) {
        identity.Vendor = image->VendorId;
        identity.Device = image->DeviceId;
        identity.Revision = image->RevisionId;
        identity.SubVendor = image->SubsystemVendorId;
        identity.SubDevice = image->SubsystemId;
    }
    HUX_FREE(image);
    return identity;
}

// The board whose EEPROM tells whether it is the add-in card or the
// on-board connection of the same device.
constexpr HUX_ADAPTER_VENDOR_INFO kOverrideBoard = {0x8086, 0x107B, 0x1028, 0x018A, 0};
constexpr UINT32 kOverrideWord = 3;
constexpr UINT16 kOverrideAddInBit = 1u << 11;

bool IsOverrideBoard(const HUX_ADAPTER_VENDOR_INFO& Info) {
    return Info.Vendor == kOverrideBoard.Vendor && Info.Device == kOverrideBoard.Device &&
           Info.SubVendor == kOverrideBoard.SubVendor && Info.SubDevice == kOverrideBoard.SubDevice;
}

} // namespace

HUX_STATUS _HuxGetDeviceBrandingStringFromModuleTable(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size,
                                                      const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* Table, UINT32 Rows) {
    if (Location == nullptr || Buffer == nullptr || Size == nullptr || Table == nullptr || Rows == 0)
        return HUX_INVALID_PARAMETER;
    const HUX_ADAPTER_VENDOR_INFO identity = IdentityOf(Location);
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(&identity, Buffer, Size, Table, Rows);
}

HUX_STATUS HuxGetDeviceBrandingString(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (Location == nullptr || Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 module = 0;
    if (HuxDoesAnyModuleSupportDevice(Location, &module))
        return HuxModuleGetDeviceBrandingString(Location, Buffer, Size, module);
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_GenericAdapterLookupTable,
                                                      HUX_GENERIC_BRANDING_ROWS);
}

HUX_STATUS HuxGetDeviceBrandingStringFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer, UINT32* Size) {
    if (VendorInfo == nullptr || Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 module = 0;
    if (HuxDoesAnyModuleSupportDeviceFromVendorInfo(VendorInfo, &module))
        return HuxModuleGetDeviceBrandingStringFromVendorInfo(VendorInfo, Buffer, Size, module);
    // The generic table's answer on this road is 1 when the name fits.
    const HUX_STATUS status = _HuxGetDeviceBrandingStringFromVendorInfoTable(
        VendorInfo, Buffer, Size, Global_GenericAdapterLookupTable, HUX_GENERIC_BRANDING_ROWS);
    return status == HUX_SUCCESS ? HUX_INVALID_PARAMETER : status;
}

HUX_STATUS HuxGetPciDeviceBrandingString(PCI_DEVICE* Device, CHAR* Buffer, UINT32* Size) {
    if (Device == nullptr || Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_DEVICE_LOCATION location = {};
    const HUX_STATUS status = HuxGetDeviceLocationFromPciDevice(Device, &location);
    if (status != 0)
        return status;
    return HuxGetDeviceBrandingString(&location, Buffer, Size);
}

HUX_STATUS HuxGetAdapterBrandingString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle) || Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 room = *Size;
    HUX_STATUS status = HuxGetDeviceBrandingString(&Handle->DeviceLocation, Buffer, Size);
    if (status != 0 || !IsOverrideBoard(Handle->VendorInfo) || (Handle->InitFlags & HUX_INIT_EEPROM) == 0)
        return status;
    // EEPROM word 3 bit 11 marks the add-in card; without it the board is
    // the on-board connection of the same device. A word that cannot be read
    // changes nothing.
    UINT16 word = 0;
    if (HuxReadEeprom16(Handle, kOverrideWord, &word) != 0 || (word & kOverrideAddInBit) != 0)
        return status;
    UINT32 size = room;
    status = _HuxCopyBrandingString(Global_AdapterOverrideName,
                                    static_cast<UINT32>(std::strlen(Global_AdapterOverrideName)), Buffer, &size);
    *Size = size;
    return status;
}
