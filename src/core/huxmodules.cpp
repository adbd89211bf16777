// The hardware-module registry. Wherever the registry looks for the module
// of a device it asks modules 0 to 9 in that order and takes the first that
// answers; only the alternate-NVM question probes in an order of its own.
#include "huxmodules.h"

// Any ten values serve, as long as each module answers the value held here
// for its number. Modules 8 and 9 answer 0, which differs from their entries.
const UINT32 Global_DeviceValidityTable[HUX_MODULE_COUNT] = {
    0x4D300A5Au, 0x4D310A5Au, 0x4D320A5Au, 0x4D330A5Au, 0x4D340A5Au,
    0x4D350A5Au, 0x4D360A5Au, 0x4D370A5Au, 0x4D380A5Au, 0x4D390A5Au,
};

// Pastes the module number into the eleven names, so HUX_MODULE_ROW(3) begins with
// HuxIsSupportedDeviceModule3. The braces fill HUX_MODULE_ENTRY_POINTS by position, so the order
// here must follow the struct. The first and last entries share a signature, and swapping them
// would still compile.
#define HUX_MODULE_ROW(n)                                                                                              \
    {                                                                                                                  \
        HuxIsSupportedDeviceModule##n, _HuxIsSupportedDeviceModule##n##FromVendorInfo, _HuxGetMacTypeFromPciModule##n, \
            HuxInitializeAdapterModule##n, HuxGetDeviceBrandingStringModule##n,                                        \
            _HuxGetDeviceBrandingStringModule##n##FromVendorInfo, HuxIsActiveModule##n, HuxGetValidityCodeModule##n,   \
            HuxModuleScanForVirtualDevicesModule##n, HuxModuleGetDeviceInformationModule##n,                           \
            HuxIsHulvaneSupportedByAdapterFamilyModule##n                                                              \
    }

// Module() indexes this table with the module number, so row n must stay at position n, as in
// Global_DeviceValidityTable.
const HUX_MODULE_ENTRY_POINTS Global_HardwareModules[HUX_MODULE_COUNT] = {
    HUX_MODULE_ROW(0), HUX_MODULE_ROW(1), HUX_MODULE_ROW(2), HUX_MODULE_ROW(3), HUX_MODULE_ROW(4),
    HUX_MODULE_ROW(5), HUX_MODULE_ROW(6), HUX_MODULE_ROW(7), HUX_MODULE_ROW(8), HUX_MODULE_ROW(9),
};
#undef HUX_MODULE_ROW

// Holds each number from 0 to 9 once, so no module is skipped. The order matters only when several
// modules accept a location: if 1 and 3 both do, 3 answers here, while the ascending probe picks
// 1.
const UINT32 Global_HulvaneProbeOrder[HUX_MODULE_COUNT] = {5, 3, 2, 1, 4, 0, 6, 7, 8, 9};

namespace {

// Per module number, whether the module's virtual-function scan makes
// locations that its device-information entry describes: the gigabit (0)
// and 10-gigabit (3) modules. The others answer that entry without filling
// the record.
constexpr bool kDescribesVirtualDevices[HUX_MODULE_COUNT] = {true,  false, false, true,  false,
                                                             false, false, false, false, false};

// The entry points of a module number, or nullptr for a number outside 0 to
// 9.
const HUX_MODULE_ENTRY_POINTS* Module(UINT32 ModuleNumber) {
    if (ModuleNumber >= HUX_MODULE_COUNT)
        return nullptr;
    const HUX_MODULE_ENTRY_POINTS* stand_in = Global_ModuleEntryOverrides[ModuleNumber];
    return stand_in != nullptr ? stand_in : &Global_HardwareModules[ModuleNumber];
}

} // namespace

// A number outside the table answers FALSE, the same as an unsupported device. Location goes to
// the module unchecked, NULL included.
BOOLEAN HuxModuleIsSupportedDevice(HUX_DEVICE_LOCATION* Location, UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    return module != nullptr ? module->IsSupportedDevice(Location) : static_cast<BOOLEAN>(FALSE);
}

// *ModuleNumber is written only on TRUE; on FALSE the caller's value stays as it was.
BOOLEAN HuxDoesAnyModuleSupportDevice(HUX_DEVICE_LOCATION* Location, UINT32* ModuleNumber) {
    for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n) {
        if (HuxModuleIsSupportedDevice(Location, n)) {
            if (ModuleNumber != nullptr)
                *ModuleNumber = n;
            return TRUE;
        }
    }
    return FALSE;
}

BOOLEAN HuxModuleIsSupportedDeviceFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    // Unlike the location test, NULL is refused here, before the module's entry is called.
    if (VendorInfo == nullptr || module == nullptr)
        return FALSE;
    return module->IsSupportedDeviceFromVendorInfo(VendorInfo);
}

BOOLEAN HuxDoesAnyModuleSupportDeviceFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, UINT32* ModuleNumber) {
    for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n) {
        if (HuxModuleIsSupportedDeviceFromVendorInfo(VendorInfo, n)) {
            if (ModuleNumber != nullptr)
                *ModuleNumber = n;
            return TRUE;
        }
    }
    return FALSE;
}

// An out-of-range number gives 0, which equals no entry of Global_DeviceValidityTable and so
// cannot pass for a valid code.
UINT32 HuxModuleGetValidityCode(UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    return module != nullptr ? module->GetValidityCode() : 0u;
}

// Goes on past a module that supports the device but reports another code. If 2 accepts with a
// wrong code and 4 accepts with the right one, the answer is TRUE, although
// HuxDoesAnyModuleSupportDevice names 2.
BOOLEAN HuxIsAdaptersModuleValid(HUX_DEVICE_LOCATION* Location) {
    for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n)
        if (HuxModuleIsSupportedDevice(Location, n) && HuxModuleGetValidityCode(n) == Global_DeviceValidityTable[n])
            return TRUE;
    return FALSE;
}

BOOLEAN HuxModuleIsActive(UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    return module != nullptr ? module->IsActive() : static_cast<BOOLEAN>(FALSE);
}

// Relies on the caller's ModuleNumber and does not probe whether that module supports Location.
// With their own entries, modules 8 and 9 end in HUX_MODULE_VALIDITY_MISMATCH: for 8, 0 is
// compared with 0x4D380A5A.
HUX_STATUS HuxModuleInitializeAdapter(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                      UINT32 InitFlags, UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    if (module == nullptr)
        return HUX_WRONG_MODULE_FOR_DEVICE;
    // A module that does not carry the core's constant for its number may
    // not open an adapter.
    if (module->GetValidityCode() != Global_DeviceValidityTable[ModuleNumber])
        return HUX_MODULE_VALIDITY_MISMATCH;
    return module->InitializeAdapter(Location, Device, Handle, InitFlags);
}

HUX_STATUS HuxModuleGetDeviceBrandingString(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size,
                                            UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    if (module == nullptr)
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return module->GetDeviceBrandingString(Location, Buffer, Size);
}

HUX_STATUS HuxModuleGetDeviceBrandingStringFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                          UINT32* Size, UINT32 ModuleNumber) {
    const HUX_MODULE_ENTRY_POINTS* module = Module(ModuleNumber);
    if (module == nullptr)
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return module->GetDeviceBrandingStringFromVendorInfo(VendorInfo, Buffer, Size);
}

// 0 stands both for no supporting module and for a failed module call, so a caller cannot tell
// them apart.
HUX_MAC_TYPE HuxModuleGetMacTypeFromPci(HUX_DEVICE_LOCATION* Location) {
    UINT32 number = 0;
    if (!HuxDoesAnyModuleSupportDevice(Location, &number))
        return 0;
    HUX_MAC_TYPE mac_type = 0;
    // The number comes from a successful probe and is below HUX_MODULE_COUNT, so Module() cannot
    // return nullptr here.
    if (Module(number)->GetMacTypeFromPci(Location, &mac_type) != 0)
        return 0;
    return mac_type;
}

HUX_STATUS HuxModuleGetDeviceInformation(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device) {
    UINT32 number = 0;
    if (!HuxDoesAnyModuleSupportDevice(&Location, &number))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return Module(number)->GetDeviceInformation(Location, Device);
}

HUX_STATUS HuxModuleGetVirtualDeviceInformation(UINT32 ModuleNumber, HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device) {
    // The range test must come first, since it guards the table index after it. Only 0 and 3 get
    // past, and no support probe is made.
    if (ModuleNumber >= HUX_MODULE_COUNT || !kDescribesVirtualDevices[ModuleNumber])
        return HUX_INVALID_PARAMETER;
    return Module(ModuleNumber)->GetDeviceInformation(Location, Device);
}

// Each module gets the same array and counter, so a later one sees what earlier ones left there.
// Their statuses are dropped, so HUX_SUCCESS does not show that a scan worked.
HUX_STATUS HuxModuleScanForVirtualDevices(HUX_DEVICE_LOCATION* Locations, UINT32* Count) {
    for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n)
        (void)Module(n)->ScanForVirtualDevices(Locations, Count);
    return HUX_SUCCESS;
}

BOOLEAN HuxIsHulvaneSupportedByAdapterFamily(HUX_DEVICE_LOCATION* Location) {
    if (Location == nullptr)
        return FALSE;
    for (UINT32 n : Global_HulvaneProbeOrder) {
        // The first module that supports the device settles the answer, even with FALSE; later
        // ones are not asked.
        if (HuxModuleIsSupportedDevice(Location, n))
            return Module(n)->IsHulvaneSupportedByAdapterFamily(Location);
    }
    return FALSE;
}
