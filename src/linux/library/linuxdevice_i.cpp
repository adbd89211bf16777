// OS-side adapter set-up and release: the in-use marks, the OS device record
// and its driver-side context, the base driver taken away and given back,
// and the device's PCI resources from the kernel driver or from
// configuration space.
#include "linuxdevice_i.h"

#include <cstring>
#include <sys/socket.h>

#include "types/hux_adapter.h"
#include "hux_host.h"
#include "os/huxioctllib.h"
#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "os/pci_i.h"

namespace {

// Prepares an adapter for use from the operating system's side and later undoes it. Set-up
// attaches an OS record to the adapter, allocates a driver-side context, marks the device in use,
// may take the base driver away, and then obtains the PCI resources. Once the registers and MAC
// type are known, the post-initialise call fills the context. Release works from what the record
// holds and frees it last. Global_VorlDriverLessMode selects throughout between requests to the
// kernel driver and the way through sysfs and a socket.
HUX_OS_DEVICE_DETAILS* os_details(HUX_ADAPTER_STRUCTURE* adapter) {
    return adapter == nullptr ? nullptr : static_cast<HUX_OS_DEVICE_DETAILS*>(adapter->OsDeviceDetails);
}

// Keeps the low 32 bits, the width of the driver's address fields. On a 32-bit process that is the
// whole address.
UINT32 driver_address(const void* pointer) { return static_cast<UINT32>(reinterpret_cast<UINTN>(pointer)); }

bool wants_device(UINT32 flags) { return (flags & (HUX_INIT_TX_RX | HUX_INIT_TAKE_FROM_DRIVER)) != 0; }

} // namespace

// ---- resources from the kernel driver ------------------------------------------------

HUX_STATUS _HuxDeviceResourceIoctl(UINT32 Function, HUX_DEVICE_LOCATION Location, HUX_OS_DEVICE_DETAILS* Os,
                                   HUX_DEVICE* Device) {
    if (Device == nullptr) {
        HuxMaskedDebugPrint(0x800200, "ERROR: Device is NULL\n");
        return HUX_INVALID_PARAMETER;
    }
    if (Os == nullptr) {
        HuxMaskedDebugPrint(0x800200, "ERROR: DeviceContext is NULL\n");
        return HUX_INVALID_PARAMETER;
    }
    // Cleared first, because an address of 0 is what marks an unused entry in the copy loop below.
    HUX_IO_RESOURCE resources[HUX_MAX_IO_RESOURCES];
    std::memset(resources, 0, sizeof(resources));
    UINT32 handle = 0;
    HUX_STATUS status = _HuxResourceIoctl(Function, Location, resources, &handle);
    for (const HUX_IO_RESOURCE& entry : resources) {
        const HUX_PHYSICAL_ADDRESS address = entry.MemoryAddress;
        HuxMaskedDebugPrint(0x200, "The Ioresource returned %08x'%08x, of type %d\n",
                            static_cast<UINT32>(address >> 32), static_cast<UINT32>(address),
                            static_cast<int>(entry.Type));
    }
    HuxMaskedDebugPrint(0x200, "The Status from the ioctl returned  %d\n", status);
    if (status == 0) {
        // Closes the gaps: if entries 0, 2 and 4 are filled, they become IoResource[0] to [2] and
        // copied ends at 3. Slots beyond that keep their old contents, so readers must go by
        // ResourceCount.
        UINT32 copied = 0;
        for (const HUX_IO_RESOURCE& entry : resources)
            if (entry.MemoryAddress != 0)
                std::memcpy(&Device->IoResource[copied++], &entry, sizeof(entry));
        // A different count is logged but is no failure; the number the driver delivered replaces
        // the earlier one.
        if (copied != Device->ResourceCount) {
            HuxMaskedDebugPrint(0x800000, "The PCi BAR resource count and the system resource "
                                          "count do not match\n");
            Device->ResourceCount = copied;
        }
    }
    // The handle is needed later to give the regions back. Without one the call fails even if the
    // request itself succeeded, though the device's resource list may already be filled.
    if (handle != 0) {
        Os->KernelDeviceHandle = handle;
    } else {
        HuxMaskedDebugPrint(0x800000, "Did not received pDev pointer to device in kernel.\n");
        status = HUX_PCI_CONFIG_NOT_AVAILABLE;
    }
    return status;
}

// Claims the regions, so _HuxReleaseAdapterOs has to return them. _HuxFillDeviceResourceIoctl
// differs only in the function code and is used while a base driver holds the device.
HUX_STATUS _HuxRequestDeviceResourceIoctl(HUX_DEVICE_LOCATION Location, HUX_OS_DEVICE_DETAILS* Os, HUX_DEVICE* Device) {
    HuxMaskedDebugPrint(0x200, "Request pci memory regions.\n");
    return _HuxDeviceResourceIoctl(HUX_DRV_FN_REQUEST_RESOURCES, Location, Os, Device);
}

HUX_STATUS _HuxFillDeviceResourceIoctl(HUX_DEVICE_LOCATION Location, HUX_OS_DEVICE_DETAILS* Os, HUX_DEVICE* Device) {
    HuxMaskedDebugPrint(0x200, "Get pci memory regions.\n");
    return _HuxDeviceResourceIoctl(HUX_DRV_FN_FILL_RESOURCES, Location, Os, Device);
}

// ---- in-use marks and interrupts ----------------------------------------------------------

UINT8 _HuxIsAdapterInUse(HUX_DEVICE_LOCATION Location) { return _HuxIsAdapterInUseIoctl(Location); }

// The mark is also kept in the OS record, where _HuxReleaseAdapterOs looks to see whether it must
// be cleared. Without a record only the driver is told.
UINT8 _HuxMarkAdapterInUse(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE_LOCATION Location, UINT8 Mark) {
    if (HUX_OS_DEVICE_DETAILS* os = os_details(Adapter))
        os->InUseMark = Mark;
    return _HuxMarkAdapterInUseIoctl(Location, Mark);
}

HUX_STATUS _HuxInitializeInterruptsOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    // An adapter without an OS record sends the address 0. _HuxUninitializeInterruptsOs does the
    // same.
    return _HuxInterruptsIoctl(HUX_INT_FN_INITIALIZE, os == nullptr ? 0 : driver_address(os->KernelContext));
}

HUX_STATUS _HuxUninitializeInterruptsOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    return _HuxInterruptsIoctl(HUX_INT_FN_UNINITIALIZE, os == nullptr ? 0 : driver_address(os->KernelContext));
}

BOOLEAN _HuxHasInterruptOccurredOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    if (os == nullptr || os->KernelContext == nullptr)
        return FALSE;
    HUX_KERNEL_CONTEXT context;
    // The context lies in driver memory and must be copied over, not dereferenced. The copy's
    // result is ignored, so the zeroed buffer makes the answer "no interrupt" if nothing arrives.
    std::memset(&context, 0, sizeof(context));
    (void)HuxKtoUMemcpy(&context, os->KernelContext, sizeof(context));
    return context.InterruptOccurred;
}

// ---- set-up -------------------------------------------------------------------------------------

HUX_STATUS _HuxInitializeAdapterOs(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_STRUCTURE* Adapter,
                                   UINT32 InitFlags) {
    HuxMaskedDebugPrint(0x10200, "Entering Linux _HuxInitializeAdapterOs\n");
    if (Adapter == nullptr)
        return HUX_INVALID_PARAMETER;
    const bool forced = (InitFlags & HUX_INIT_BASE_DRIVER_PATH) != 0;

    // 1. The forced base-driver path runs the whole library driverless.
    if (forced) {
        // Tested before the mode is switched, so a refused call leaves the global setting as it
        // was.
        if (wants_device(InitFlags)) {
            HuxMaskedDebugPrint(0x400, "_HuxInitializeAdapterOs: Can't initialize Rx/Tx or unload "
                                       "Base Driver in forced Base Driver mode.\n");
            return HUX_OS_INIT_FAILED;
        }
        // This switch is process-wide. The steps below, the release and calls for other adapters
        // all follow it for as long as it is set.
        Global_VorlDriverLessMode = 1;
    }

    // 2. Another user of the kernel driver holds the device.
    if (!forced && wants_device(InitFlags) && !Global_VorlDriverLessMode && _HuxIsAdapterInUse(Location) != 0) {
        HuxMaskedDebugPrint(0x400, "_HuxInitializeAdapterOs: Adapter is already in use\n");
        return 0xC86A201Au;
    }

    // 3. The OS device record.
    auto* os = static_cast<HUX_OS_DEVICE_DETAILS*>(HUX_ALLOC(sizeof(HUX_OS_DEVICE_DETAILS)));
    if (os == nullptr) {
        HuxMaskedDebugPrint(0x400, "ERROR: Memory allocation for DeviceContext failed.\n");
        return HUX_OS_INIT_FAILED;
    }
    // Attached at once, because the later error returns free nothing themselves. After a failure
    // the record, and whatever it already holds, is left for _HuxReleaseAdapterOs.
    Adapter->OsDeviceDetails = os;

    // 4. The driver-side context.
    if (!Global_VorlDriverLessMode) {
        HUX_PHYSICAL_ADDRESS physical = 0;
        // The result is an address in driver memory. This process reaches it only through
        // HuxUtoKMemcpy and HuxKtoUMemcpy.
        os->KernelContext = _HuxAllocateMemoryNonPaged(sizeof(HUX_KERNEL_CONTEXT), 4, &physical, __FILE__, __LINE__);
        if (os->KernelContext == nullptr) {
            HuxMaskedDebugPrint(0x400, "ERROR: Memory allocation for KernelModeContext failed.\n");
            return HUX_OS_INIT_FAILED;
        }
    }

    // 5. Take the device: the in-use mark, and the base driver away.
    if (wants_device(InitFlags)) {
        if (!Global_VorlDriverLessMode) {
            // Here 0 means refused. The earlier in-use query is a separate request, so another
            // process may have taken the device in between, and this answer is the one that
            // counts.
            const UINT8 answer = _HuxMarkAdapterInUse(Adapter, Location, 1);
            HuxMaskedDebugPrint(0x400, "Adapter Can be used: %s\n", answer == 0 ? "FALSE" : "TRUE");
            if (answer == 0)
                return 0xC86A201Au;
        }
        // Comes after the mark, so a device that was refused keeps its base driver.
        if ((InitFlags & HUX_INIT_TAKE_FROM_DRIVER) != 0) {
            HuxMaskedDebugPrint(0x400, "Downing the driver\n");
            // A 0 from _HuxFindLinuxDriver selects the unbind; any other answer selects unloading
            // the driver. A failure of the chosen way ends the set-up.
            HUX_STATUS status =
                _HuxFindLinuxDriver(Adapter) == 0 ? _HuxUnbindLinuxDriver(Adapter) : _HuxUnloadDeviceDriverOs(Adapter);
            if (status != 0) {
                HuxMaskedDebugPrint(0x400, "_HuxInitializeAdapterOs: Cannot unload driver\n");
                return status;
            }
        }
    }

    // 6. Driverless: a datagram socket for the base driver's requests.
    if (Global_VorlDriverLessMode) {
        // The socket carries no traffic. Interface requests made through ioctl need some socket
        // descriptor to work on.
        Adapter->BaseDriverFileDescriptor = hux::host().socket(AF_INET, SOCK_DGRAM, 0);
        if (Adapter->BaseDriverFileDescriptor < 0) {
            HuxMaskedDebugPrint(0x400, "_HuxInitializeAdapterOs: Cannot get driver descriptor for "
                                       "Base Driver mode\n");
            // Only the forced path depends on the socket. If the mode was already on for another
            // reason, set-up goes on without it.
            if (forced)
                return 0xC86A2015u;
        } else {
            const HUX_STATUS status = _HuxScanDevicesForMatchingLocation(Location, os->InterfaceName);
            if (status != 0) {
                // Leaves an empty name, so that nothing a failed scan may have written is taken
                // for an interface.
                os->InterfaceName[0] = '\0';
                if (forced)
                    return status;
            }
        }
    } else {
        // Release closes only descriptors above 0, so -1 records that there is no socket.
        Adapter->BaseDriverFileDescriptor = -1;
    }

    // 7. A virtual function has no resources of its own to claim.
    if (Location.Vf.IsVirtualDevice == 1)
        return HUX_SUCCESS;

    // 8. Resources: claimed from the kernel driver when no base driver holds
    //    the device, else only read.
    CHAR name[HUX_OS_INTERFACE_NAME_BYTES];
    HUX_STATUS status;
    // Only the status matters here; the name is discarded. The scan must run after step 5, because
    // taking the base driver away changes its answer.
    if (_HuxScanDevicesForMatchingLocation(Location, name) != 0) {
        HuxMaskedDebugPrint(0x400, "No base driver found, requesting memory regions and enabling "
                                   "PCI device\n");
        if (Global_VorlDriverLessMode) {
            (void)_HuxOsPciDeviceEnableSysfs(Location);
            status = _HuxFillDeviceStructure(&Location, Device);
        } else {
            status = _HuxRequestDeviceResourceIoctl(Location, os, Device);
        }
    } else {
        HuxMaskedDebugPrint(0x400, "Base driver found, requesting memory regions\n");
        status = Global_VorlDriverLessMode ? _HuxFillDeviceStructure(&Location, Device)
                                           : _HuxFillDeviceResourceIoctl(Location, os, Device);
    }
    // The failure is logged and returned with the record, mark and socket still in place.
    if (status != 0)
        HuxMaskedDebugPrint(0x400, "Failed for filling PCI_DEVICE structure.\n");
    return status;
}

HUX_STATUS _HuxFillDeviceContext(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    // Having no driver-side context is not an error: there is simply nothing to fill, as in
    // driverless mode.
    if (os == nullptr || os->KernelContext == nullptr)
        return HUX_SUCCESS;
    UINT32 dword15 = 0;
    (void)HuxReadPciConfig32(Adapter->DeviceLocation, 15, &dword15);
    HUX_KERNEL_CONTEXT context;
    std::memset(&context, 0, sizeof(context));
    context.Signature = HUX_KERNEL_CONTEXT_SIGNATURE;
    context.InterruptOccurred = 0;
    // The register mapping and the MAC type must already be set in the adapter, which is why this
    // runs after initialisation and not in _HuxInitializeAdapterOs.
    context.RegisterSet = driver_address(Adapter->RegisterSet);
    context.InterruptLine = dword15 & 0xFFu;
    context.MacType = static_cast<UINT32>(Adapter->HuxMacType);
    (void)HuxUtoKMemcpy(os->KernelContext, &context, sizeof(context));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPostInitializeAdapterOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Global_VorlDriverLessMode)
        return HUX_SUCCESS;
    return _HuxFillDeviceContext(Adapter);
}

// ---- release ---------------------------------------------------------------------------------------

HUX_STATUS _HuxReleaseAdapterOs(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Adapter == nullptr)
        return HUX_SUCCESS;
    HUX_OS_DEVICE_DETAILS* os = os_details(Adapter);
    // Copied out for the requests below, which need the location by value.
    const HUX_DEVICE_LOCATION location = Adapter->DeviceLocation;

    // The regions the driver claimed for a device without a base driver go
    // back; the request needs the record's device handle, so an adapter
    // without an OS record sends nothing.
    if (os != nullptr && location.Vf.IsVirtualDevice != 1 && !Global_VorlDriverLessMode) {
        CHAR name[HUX_OS_INTERFACE_NAME_BYTES];
        // A non-zero result means no network interface matches, so the regions were claimed for
        // this library. With a base driver present they were only read, and nothing is returned.
        if (_HuxScanDevicesForMatchingLocation(location, name) != 0) {
            HuxMaskedDebugPrint(0x400, "No base driver found, releasing memory regions and "
                                       "disabling PCI device\n");
            HuxMaskedDebugPrint(0x400, "sending release region request since no mathcing location found\n");
            // A local copy is passed because the request takes a pointer; the handle in the record
            // stays as it was.
            UINT32 handle = os->KernelDeviceHandle;
            (void)_HuxResourceIoctl(HUX_DRV_FN_RELEASE_RESOURCES, location, nullptr, &handle);
        }
    }
    if (Global_VorlDriverLessMode)
        (void)_HuxOsPciDeviceDisableSysfs(location);
    if (os == nullptr)
        return HUX_SUCCESS;

    if (os->InUseMark == 1) {
        HuxMaskedDebugPrint(0x400, "Marking the adapter no longer in use!\n");
        (void)_HuxMarkAdapterInUse(Adapter, location, 0);
    }
    // Follows the release of the regions, since a returning base driver could otherwise find them
    // still claimed.
    if ((Adapter->InitFlags & HUX_INIT_TAKE_FROM_DRIVER) != 0) {
        HuxMaskedDebugPrint(0x400, "Reload base driver\n");
        // Mirrors the set-up: the bind is tried first, and a reload follows if it fails. Neither
        // outcome stops the release.
        if (_HuxBindLinuxDriver(Adapter) != 0)
            (void)_HuxReloadDeviceDriverOs(Adapter);
    }
    if (os->KernelContext != nullptr) {
        HuxMaskedDebugPrint(0x400, "before freeing kernel mode context\n");
        // Must come before the record is freed, because the record holds the pointer to this
        // driver memory.
        _HuxFreeMemoryNonPaged(os->KernelContext, __FILE__, __LINE__);
        HuxMaskedDebugPrint(0x400, "After freeing kernel mode context\n");
    }
    // The socket opened for the base-driver path belongs to this record.
    if (Global_VorlDriverLessMode && Adapter->BaseDriverFileDescriptor > 0) {
        (void)hux::host().close(Adapter->BaseDriverFileDescriptor);
        Adapter->BaseDriverFileDescriptor = -1;
    }
    HUX_FREE(os);
    // With the pointer cleared, a second release finds no record and cannot free it twice.
    Adapter->OsDeviceDetails = nullptr;
    return HUX_SUCCESS;
}
