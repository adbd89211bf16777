// The stand-in hardware module of the machine tests: it claims the devices of
// one vendor, reports a validity constant of the test's choosing and, when
// it opens an adapter, serves only the EEPROM word slots from a word array.
#include <cstring>

#include "machine_fixture.h"

namespace hux_test {
namespace {

// The entry points are plain functions with no context argument, so they reach the test's settings
// and records through this one object. What a test changes here stays until something resets it.
FakeModule g_module;

// The main vendor matches with any device ID, while the extra identity needs both vendor and
// device to match. An extra_vendor of 0 switches the extra identity off.
bool ClaimsIdentity(UINT16 vendor, UINT16 device) {
    const FakeModule& m = FakeModule::Get();
    return vendor == m.vendor || (m.extra_vendor != 0 && vendor == m.extra_vendor && device == m.extra_device);
}

BOOLEAN IsSupported(HUX_DEVICE_LOCATION* location) {
    if (location == nullptr)
        return FALSE;
    // A virtual device is judged by SupportedModule alone, before any device information is read,
    // so the vendor settings have no effect on it.
    if (location->Vf.IsVirtualDevice == 1)
        return location->Vf.SupportedModule == 8 ? TRUE : FALSE;
    PCI_DEVICE image{};
    // The IDs come from one of two sources, depending on the kind of location. A failed read on
    // either path means the device is not claimed.
    if (HuxIsDeviceLocationAHuxDeviceLocation(location)) {
        HUX_DEVICE device{};
        if (HuxGetDeviceInformation(location, &device) != 0)
            return FALSE;
        return ClaimsIdentity(device.VendorId, device.DeviceId) ? TRUE : FALSE;
    }
    if (HuxGetPciDeviceInformation(*location, &image, 16) != 0)
        return FALSE;
    return ClaimsIdentity(image.VendorId, image.DeviceId) ? TRUE : FALSE;
}

BOOLEAN IsSupportedFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info) {
    return info != nullptr && ClaimsIdentity(info->Vendor, info->Device) ? TRUE : FALSE;
}

HUX_STATUS MacType(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* type) {
    *type = 0x80001;
    return 0;
}

// An index equal to the word count already fails: with 64 words, 63 is the last good index, and 64
// returns the error and leaves *value untouched.
HUX_STATUS ReadWord(HUX_ADAPTER_HANDLE, UINT32 index, UINT16* value) {
    auto& words = FakeModule::Get().words;
    if (index >= words.size())
        return 0xC86A200Au;
    *value = words[index];
    return 0;
}
HUX_STATUS WriteWord(HUX_ADAPTER_HANDLE, UINT32 index, UINT16 value) {
    auto& words = FakeModule::Get().words;
    if (index >= words.size())
        return 0xC86A200Au;
    // The write lands in the shared array, so later reads and the test itself see it. The array
    // never grows.
    words[index] = value;
    return 0;
}
HUX_STATUS WordCount(HUX_ADAPTER_HANDLE, UINT32* size) {
    *size = static_cast<UINT32>(FakeModule::Get().words.size());
    return 0;
}
HUX_STATUS Release(HUX_ADAPTER_HANDLE) {
    ++FakeModule::Get().releases;
    return 0xC86A2004u; // a failing release does not stop the core's
}

HUX_STATUS Initialize(HUX_DEVICE_LOCATION location, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32 flags) {
    FakeModule& m = FakeModule::Get();
    // Flags and location are recorded before any exit, so a test can also inspect a call that
    // fails.
    m.seen_flags.push_back(flags);
    m.seen_locations.push_back(location);
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    // This must come before the init_status check: it lets a failed initialization leave a release
    // function behind in the adapter.
    if (m.set_release_before_failing)
        adapter->NdiFunctions.HuxFuncReleaseAdapter = Release;
    if (m.init_status != 0)
        return m.init_status;
    adapter->HuxMacType = 0x80001;
    adapter->NdiFunctions.HuxFuncReadEeprom16 = ReadWord;
    adapter->NdiFunctions.HuxFuncWriteEeprom16 = WriteWord;
    adapter->NdiFunctions.HuxFuncGetEepromSize = WordCount;
    adapter->NdiFunctions.HuxFuncReleaseAdapter = Release;
    adapter->AdapterInitialized = TRUE;
    return 0;
}

HUX_STATUS Branding(HUX_DEVICE_LOCATION*, CHAR* buffer, UINT32* size) {
    static constexpr CHAR kName[] = "Stand-in Family Adapter";
    // The length excludes the terminating NUL: 23 of the array's 24 characters.
    return _HuxCopyBrandingString(kName, sizeof(kName) - 1, buffer, size);
}
HUX_STATUS BrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR* buffer, UINT32* size) {
    return Branding(nullptr, buffer, size);
}
BOOLEAN IsActive() { return TRUE; }
UINT32 Validity() { return FakeModule::Get().validity; }
HUX_STATUS Scan(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS Information(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0x5EC0; }
BOOLEAN Hulvane(HUX_DEVICE_LOCATION*) { return TRUE; }

// The entries are matched by position. IsSupported and Hulvane share a signature, so swapping them
// would still compile.
const HUX_MODULE_ENTRY_POINTS kEntryPoints = {
    IsSupported, IsSupportedFromVendorInfo,
    MacType,     Initialize,
    Branding,    BrandingFromVendorInfo,
    IsActive,    Validity,
    Scan,        Information,
    Hulvane,
};

} // namespace

FakeModule& FakeModule::Get() { return g_module; }
const HUX_MODULE_ENTRY_POINTS& FakeModule::EntryPoints() { return kEntryPoints; }

} // namespace hux_test
