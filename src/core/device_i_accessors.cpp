// Calls that read or write fields of the adapter record directly, without
// the operation table, and the device utilities that need no bus access.
#include "device_i.h"

// Answers queries from the adapter record itself, once _HuxIsHandleValid has passed the handle, so
// that no field is read through an invalid one. Calls that return a status report a bad handle or
// pointer, while calls that return the value itself fall back to zero, FALSE or null. The PCI
// helpers need no adapter: they work on a PCI_DEVICE supplied by the caller, and
// HuxModifyPciDeviceStructure takes its overrides from the same record type that
// HuxGetVendorInformation fills.
HUX_MAC_TYPE HuxGetMacType(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) ? Handle->HuxMacType : 0; }

BOOLEAN HuxIsSocDevice(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? Handle->IsSocDevice : static_cast<BOOLEAN>(FALSE);
}

void* HuxGetAdapterInterface(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? Handle->AdapterInterface : nullptr;
}

HUX_STATUS HuxGetHuxInitFlags(HUX_ADAPTER_HANDLE Handle, UINT32* InitFlags) {
    // Both failures share HUX_INVALID_PARAMETER here, unlike the location and vendor calls below,
    // which give a bad handle its own code.
    if (InitFlags == nullptr || !_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    *InitFlags = Handle->InitFlags;
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetAdapterLocation(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Location == nullptr)
        return HUX_INVALID_PARAMETER;
    *Location = Handle->DeviceLocation;
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetVendorInformation(HUX_ADAPTER_HANDLE Handle, HUX_ADAPTER_VENDOR_INFO* Info) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Info == nullptr)
        return HUX_INVALID_PARAMETER;
    *Info = Handle->VendorInfo;
    return HUX_SUCCESS;
}

// Null can mean an invalid handle or simply that no context is stored, so it is not proof of a bad
// handle.
void* HuxGetAdapterAppContext(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? Handle->AppContext : nullptr;
}

void HuxSetAdapterAppContext(HUX_ADAPTER_HANDLE Handle, void* Context) {
    if (_HuxIsHandleValid(Handle))
        Handle->AppContext = Context;
}

void HuxSetSkipFifoPartitionOnReset(HUX_ADAPTER_HANDLE Handle, BOOLEAN Skip) {
    // Only a live adapter's record is written.
    if (_HuxIsHandleValid(Handle))
        Handle->SkipFifoPartitionReset = Skip;
}

BOOLEAN HuxIsAsfDevice(void) { return FALSE; }

HUX_STATUS HuxGetMultipleReceiveQueueConfig(HUX_ADAPTER_HANDLE Handle, void* Config) {
    (void)Handle;
    (void)Config;
    return HUX_SUCCESS;
}

HUX_STATUS HuxConfigureMultipleReceiveQueues(HUX_ADAPTER_HANDLE Handle, void* Config) {
    (void)Handle;
    (void)Config;
    return HUX_SUCCESS;
}

const UINT16 Global_EmbeddedDeviceIds[HUX_EMBEDDED_DEVICE_ID_COUNT] = {0x1014, 0x1078, 0x1209, 0x2459, 0x245D};

BOOLEAN HuxIsEmbeddedDevice(PCI_DEVICE* Device) {
    if (Device == nullptr)
        return FALSE;
    // The scan stops at the first match: 0x1209 is found on the third step, and an ID outside the
    // table ends in FALSE.
    for (UINT16 id : Global_EmbeddedDeviceIds)
        if (Device->DeviceId == id)
            return TRUE;
    return FALSE;
}

// Changes the caller's structure in place, so a later HuxIsEmbeddedDevice on it judges the new
// device ID.
HUX_STATUS HuxModifyPciDeviceStructure(PCI_DEVICE* Device, HUX_ADAPTER_VENDOR_INFO* Info) {
    if (Device == nullptr || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    // 0xFFFF (0xFF for the revision) keeps the image's value.
    if (Info->Vendor != 0xFFFF)
        Device->VendorId = Info->Vendor;
    // With Device 0x1209 and the keep value in the other fields, only DeviceId changes.
    if (Info->Device != 0xFFFF)
        Device->DeviceId = Info->Device;
    if (Info->SubVendor != 0xFFFF)
        Device->SubsystemVendorId = Info->SubVendor;
    if (Info->SubDevice != 0xFFFF)
        Device->SubsystemId = Info->SubDevice;
    if (Info->Revision != 0xFF)
        Device->RevisionId = Info->Revision;
    return HUX_SUCCESS;
}

BOOLEAN HuxIsDriverlessMode(void) { return _HuxIsDriverlessModeOs(); }
