// Device utilities: support and family questions on a location or a
// configuration image, the I/O port of a device and the PCI command-register
// set-up of adapter initialisation.
#include "device_i.h"
#include "os/hwbus_i.h"

BOOLEAN HuxIsSupportedDeviceLocation(HUX_DEVICE_LOCATION* Location) {
    if (Location == nullptr)
        return FALSE;
    return HuxDoesAnyModuleSupportDevice(Location, nullptr);
}

BOOLEAN HuxIsSupportedDevice(PCI_DEVICE* Device) {
    if (Device == nullptr)
        return FALSE;
    auto* location = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(sizeof(HUX_DEVICE_LOCATION)));
    if (location == nullptr)
        return FALSE;
    // The scanned device with the same identity.
    BOOLEAN supported = FALSE;
    if (HuxGetDeviceLocationFromPciDevice(Device, location) == 0)
        supported = HuxIsSupportedDeviceLocation(location);
    HUX_FREE(location);
    return supported;
}

UINT32 HuxGetDeviceFamily(HUX_DEVICE_LOCATION* Location) {
    UINT32 family = 0xFFFFFFFFu;
    if (Location != nullptr)
        (void)HuxDoesAnyModuleSupportDevice(Location, &family);
    return family;
}

HUX_PHYSICAL_ADDRESS _HuxGenericGetIoAddress(void* Unused, HUX_DEVICE* Device, PORT_ADDR* IoAddress) {
    (void)Unused;
    const HUX_PHYSICAL_ADDRESS port = HuxGetMemoryResource(Device, 0, HuxIoResourcePorts);
    if (IoAddress != nullptr)
        *IoAddress = static_cast<PORT_ADDR>(port);
    return port;
}

HUX_STATUS _HuxSetUpCommandRegister(HUX_DEVICE_LOCATION* Location, BOOLEAN EnableIo) {
    constexpr UINT32 kCommandDword = 1;
    constexpr UINT8 kCommandBytes = 0x3;
    constexpr UINT32 kIoSpace = 0x1;
    constexpr UINT32 kMemorySpaceAndBusMaster = 0x6;
    if (Location == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 value = 0;
    const HUX_STATUS status = HuxReadPciConfigVariable(*Location, kCommandDword, kCommandBytes, &value);
    // Nothing is written over a command register that could not be read.
    if (status != 0)
        return status;
    const UINT32 command = value & 0xFFFF;
    const UINT32 wanted = command | kMemorySpaceAndBusMaster | (EnableIo == TRUE ? kIoSpace : 0u);
    if (wanted != command) {
        HuxMaskedDebugPrint(0x400200, "Updating PCI command register to %04X.\n", wanted);
        (void)HuxWritePciConfigVariable(*Location, kCommandDword, kCommandBytes, wanted);
    }
    return HUX_SUCCESS;
}
