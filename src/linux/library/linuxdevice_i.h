// The operating-system side of an adapter: set-up before the hardware module
// runs, completion after it, and release; the base-driver roads (unbind and
// bind through sysfs, interface down and up) and the interface-name lookup.
#pragma once

#include "types/hux_device.h"
#include "types/hux_types.h"

#define HUX_OS_DRIVER_NAME_BYTES 260u
#define HUX_OS_DRIVER_NAME_MAX 258u
#define HUX_OS_INTERFACE_NAME_BYTES 16u
#define HUX_KERNEL_CONTEXT_SIGNATURE 0xA5BABA5Au

// One per open adapter, hung on the adapter record's OsDeviceDetails.
typedef struct {
    CHAR DriverName[HUX_OS_DRIVER_NAME_BYTES]; // system PCI driver bound to the device
    UINT8 Detached;                            // 1 while this library has unbound the driver or downed its interface
    UINT8 InUseMark;                           // the mark last sent to the kernel driver
    void* KernelContext;                       // the 20-byte driver-side context (NULL in driverless mode)
    UINT32 KernelDeviceHandle;
    CHAR InterfaceName[HUX_OS_INTERFACE_NAME_BYTES];
} HUX_OS_DEVICE_DETAILS;

#pragma pack(push, 1)
// The driver-side context the kernel driver reads (little-endian).
typedef struct {
    UINT32 Signature;
    UINT8 InterruptOccurred;
    UINT8 Unused[3];
    UINT32 RegisterSet;
    UINT32 InterruptLine;
    UINT32 MacType;
} HUX_KERNEL_CONTEXT;
#pragma pack(pop)
static_assert(sizeof(HUX_KERNEL_CONTEXT) == 20);
static_assert(offsetof(HUX_KERNEL_CONTEXT, RegisterSet) == 8);

HUX_STATUS _HuxInitializeAdapterOs(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_STRUCTURE* Adapter,
                                   UINT32 InitFlags);
HUX_STATUS _HuxPostInitializeAdapterOs(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxReleaseAdapterOs(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxFillDeviceContext(HUX_ADAPTER_STRUCTURE* Adapter);

// PCI resources from the kernel driver (functions 3 and 8 of request 0x804)
// into the device record; the driver's device handle goes to the OS record.
HUX_STATUS _HuxDeviceResourceIoctl(UINT32 Function, HUX_DEVICE_LOCATION Location, HUX_OS_DEVICE_DETAILS* Os,
                                   HUX_DEVICE* Device);
HUX_STATUS _HuxRequestDeviceResourceIoctl(HUX_DEVICE_LOCATION Location, HUX_OS_DEVICE_DETAILS* Os, HUX_DEVICE* Device);
HUX_STATUS _HuxFillDeviceResourceIoctl(HUX_DEVICE_LOCATION Location, HUX_OS_DEVICE_DETAILS* Os, HUX_DEVICE* Device);

UINT8 _HuxIsAdapterInUse(HUX_DEVICE_LOCATION Location);
UINT8 _HuxMarkAdapterInUse(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE_LOCATION Location, UINT8 Mark);
HUX_STATUS _HuxInitializeInterruptsOs(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxUninitializeInterruptsOs(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxHasInterruptOccurredOs(HUX_ADAPTER_STRUCTURE* Adapter);

// The network interface of a device. Size is the buffer's size in bytes and
// must leave room for the terminating NUL; it receives the size needed when
// the buffer is too small.
HUX_STATUS HuxGetDeviceConnectionName(HUX_DEVICE_LOCATION* Location, CHAR* Name, UINT32* Size);
// Name needs HUX_OS_INTERFACE_NAME_BYTES bytes.
HUX_STATUS _HuxScanDevicesForMatchingLocation(HUX_DEVICE_LOCATION Location, CHAR* Name);
HUX_STATUS _HuxGetDeviceFromName(const CHAR* InterfaceName, INT32 Socket, HUX_DEVICE_LOCATION* Location);
HUX_STATUS _HuxCompareDevicesAndGetName(HUX_DEVICE_LOCATION Location, const CHAR* InterfaceName, INT32 Socket,
                                        CHAR* Name);
UINT64 _HuxLinuxAsciiToHex(const CHAR* Text, UINT32 Length);

BOOLEAN _HuxIsLinuxDriverUp(const CHAR* InterfaceName);
HUX_STATUS _HuxUpLinuxDriver(const CHAR* InterfaceName);
HUX_STATUS _HuxDownLinuxDriver(const CHAR* InterfaceName);
HUX_STATUS _HuxFindLinuxDriver(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxUnbindLinuxDriver(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxBindLinuxDriver(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxUnloadDeviceDriverOs(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxReloadDeviceDriverOs(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOsPciDeviceEnableSysfs(HUX_DEVICE_LOCATION Location);
HUX_STATUS _HuxOsPciDeviceDisableSysfs(HUX_DEVICE_LOCATION Location);

// How long the unbind waits for the driver's link to the device to go.
#define HUX_UNBIND_WAIT_MS 5000u
#define HUX_UNBIND_POLL_MS 10u
