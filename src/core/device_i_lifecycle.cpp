// Opening and releasing adapters: a device at a location goes into the first
// free record of the table of 128, gets its identity and defaults, the OS-side
// set-up, and is handed to the hardware module that supports it.
#include <cstring>

#include "device_i.h"
#include "os/hwbus_i.h"
#include "linux/library/linuxdevice_i.h"

namespace {

constexpr UINT32 kEntryMask = 0x10200;
constexpr UINT32 kInitMask = 0x200;

// The link settings every initialisation starts from.
void WriteLinkDefaults(HUX_LINK_SETTINGS& Settings) {
    Settings.Size = sizeof(HUX_LINK_SETTINGS);
    Settings.AutoNegEnabled = FALSE;
    Settings.AutoNegAdvertisedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    Settings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    Settings.ForcedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    Settings.LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    Settings.WaitForAutoNegToComplete = FALSE;
}

HUX_STATUS Opened(HUX_STATUS Status) {
    HuxMaskedDebugPrint(kInitMask, "HuxInitializeAdapter returning %x\n", Status);
    return Status;
}

// The steps after the slot is taken; every failure keeps the record in its
// slot and its address in the caller's handle until the handle is released.
HUX_STATUS OpenRecord(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device,
                      HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    Adapter->ResetDelay = 0;
    Adapter->InitFlags = InitFlags;
    HuxMaskedDebugPrint(kInitMask, "InitFlags: 0x%08x\n", InitFlags);
    Adapter->HuxMacType = 0;
    Adapter->RegisterSet = nullptr;
    Adapter->HardwarePhysicalAddress = 0;
    Adapter->HardwareIoAddress = 0;
    Adapter->IsPciXMode = FALSE;
    Adapter->AdapterInitialized = FALSE;
    Adapter->OsDeviceDetails = nullptr;
    std::memset(&Adapter->FlashInfo, 0, sizeof(Adapter->FlashInfo));

    Adapter->VendorInfo.Vendor = Device->VendorId;
    Adapter->VendorInfo.Device = Device->DeviceId;
    Adapter->VendorInfo.SubVendor = Device->SubVendorId;
    Adapter->VendorInfo.SubDevice = Device->SubSystemId;
    Adapter->VendorInfo.Revision = Device->RevisionId;

    WriteLinkDefaults(Adapter->LinkSettings);
    _HuxInitAdapterDefaultFunctions(Adapter);

    // A virtual device is never taken from the system's network driver; the
    // record keeps the flags as the caller gave them.
    UINT32 flags = InitFlags;
    if (Location.Vf.IsVirtualDevice == 1)
        flags &= ~HUX_INIT_TAKE_FROM_DRIVER;

    std::memset(&Adapter->TxControl, 0, sizeof(Adapter->TxControl));
    (void)HuxInitializeSpinLock(&Adapter->TxControl.SpinLock);

    HUX_STATUS status = _HuxInitializeAdapterOs(Location, Device, Adapter, flags);
    if (status != 0)
        return status;

    UINT32 module = 0;
    if (!HuxDoesAnyModuleSupportDevice(&Location, &module)) {
        (void)_HuxReleaseAdapterOs(Adapter);
        return HUX_WRONG_MODULE_FOR_DEVICE;
    }
    status = HuxModuleInitializeAdapter(Location, Device, Handle, flags, module);
    if (status != 0) {
        (void)_HuxReleaseAdapterOs(Adapter);
        return status;
    }
    return _HuxPostInitializeAdapterOs(Adapter);
}

} // namespace

void _HuxInitAdapterDefaultFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The core installs no default operation: an empty slot answers for
    // itself.
    std::memset(&Adapter->NdiFunctions, 0, sizeof(Adapter->NdiFunctions));
}

HUX_STATUS _HuxFindAvailableAdapterStructure(HUX_DEVICE_LOCATION* Location, HUX_ADAPTER_STRUCTURE** Adapter) {
    *Adapter = nullptr;
    for (HUX_ADAPTER_HANDLE& entry : Global_HuxAdapters) {
        if (entry != nullptr)
            continue;
        auto* record = static_cast<HUX_ADAPTER_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_STRUCTURE)));
        if (record == nullptr)
            return HUX_RESOURCE_ALLOCATION_FAILED;
        entry = record;
        *Adapter = record;
        record->Private = static_cast<HUX_ADAPTER_PRIVATE_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_PRIVATE_STRUCTURE)));
        if (record->Private == nullptr)
            return HUX_RESOURCE_ALLOCATION_FAILED;
        if (Location != nullptr)
            record->DeviceLocation = *Location;
        return HUX_SUCCESS;
    }
    return HUX_ADAPTER_INIT_FAILED;
}

HUX_STATUS HuxInitializeAdapter(HUX_DEVICE_LOCATION Location, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                UINT32 InitFlags) {
    HuxMaskedDebugPrint(kEntryMask, "Entering HuxInitializeAdapter\n");
    if (Handle == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Returning early, parameter invalid\n");
        return HUX_INVALID_PARAMETER;
    }
    if ((InitFlags & HUX_INIT_TX_RX) != 0 && HuxIsDriverlessMode()) {
        HuxMaskedDebugPrint(kInitMask, "Adapter cannot be initialized in Driverless Mode and with TX/RX enabled.\n");
        return Opened(HUX_DRIVER_CONNECTION_FAILED);
    }

    // A location of the library's own scan is used as it is; any other is
    // turned into one.
    HUX_DEVICE_LOCATION location = Location;
    if (!HuxIsDeviceLocationAHuxDeviceLocation(&Location)) {
        const HUX_STATUS status = HuxGetDeviceLocationFromPciSlot(&Location, &location);
        if (status != 0)
            return Opened(status);
    }

    // The device description: read from the location, given as a device
    // record, or read from the location beside a configuration image.
    HUX_DEVICE read_device = {};
    HUX_DEVICE* device = &read_device;
    if (DeviceInfo == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "DeviceInfo was NULL - read device from location.\n");
        (void)HuxGetDeviceInformation(&location, &read_device);
    } else if (HuxIsDeviceAHuxDevice(static_cast<const HUX_DEVICE*>(DeviceInfo))) {
        HuxMaskedDebugPrint(kInitMask, "HUX_DEVICE detected\n");
        device = static_cast<HUX_DEVICE*>(DeviceInfo);
    } else {
        HuxMaskedDebugPrint(kInitMask, "PCI_DEVICE detected\n");
        (void)HuxGetDeviceInformation(&location, &read_device);
    }

    if (!HuxIsSupportedDeviceLocation(&location)) {
        HuxMaskedDebugPrint(kInitMask,
                            "Returning Early. Device is not supported; returns HUX_WRONG_MODULE_FOR_DEVICE\n");
        return Opened(HUX_WRONG_MODULE_FOR_DEVICE);
    }

    HUX_ADAPTER_STRUCTURE* adapter = nullptr;
    HUX_STATUS status = _HuxFindAvailableAdapterStructure(&location, &adapter);
    if (status == HUX_ADAPTER_INIT_FAILED) {
        HuxMaskedDebugPrint(kInitMask, "Internal memory structures full, returning early code HUX_NO_SLOT_AVAILABLE\n");
        *Handle = nullptr;
        return Opened(status);
    }
    if (status != 0) {
        // A record without its private block stays in its slot for the
        // caller to release.
        *Handle = adapter;
        if (adapter != nullptr)
            (void)_HuxReleaseAdapterOs(adapter);
        return Opened(status);
    }
    *Handle = adapter;
    return Opened(OpenRecord(adapter, location, device, Handle, InitFlags));
}

HUX_STATUS HuxReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The module undoes its own set-up; its answer does not stop the release.
    if (Handle->NdiFunctions.HuxFuncReleaseAdapter != nullptr)
        (void)Handle->NdiFunctions.HuxFuncReleaseAdapter(Handle);
    HuxMaskedDebugPrint(0x400, "Starting _HuxReleaseAdapterOs\n");
    (void)_HuxReleaseAdapterOs(Handle);
    (void)HuxFreeSpinLock(&Handle->TxControl.SpinLock);

    // The parameter arrays the core allocated for the adapter go with it.
    HUX_FREE(Handle->FDInfo.FilterInfo);
    HUX_FREE(Handle->FiveTupleInfo.FilterInfo);
    HUX_FREE(Handle->IpSecInfo.SaInfo);

    for (HUX_ADAPTER_HANDLE& entry : Global_HuxAdapters)
        if (entry == Handle)
            entry = nullptr;
    HUX_FREE(Handle->Private);
    HUX_FREE(Handle);
    return HUX_SUCCESS;
}
