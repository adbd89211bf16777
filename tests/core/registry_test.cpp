// The hardware-module registry: its probing orders, the initialisation gate,
// the answers for numbers outside 0 to 9, and the two empty modules. Spy
// modules in all ten slots record which entry point of which module the
// registry called.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "testing/hux_test_support.h"

namespace hux_test {
namespace {

// Runs the module registry against ten recording modules, then against the modules built into the
// library. The spy entry points append their name and slot number to one shared log, and many of
// them answer from per-slot arrays. A test therefore scripts the answers, makes a registry call
// and compares the log to learn which modules were asked and in what order. The first fixture
// resets that shared state and installs the spies before each test, then removes them afterwards.
// The second fixture installs no spies, so its tests see the real entry-point table.
struct SpyState {
    std::vector<std::string> calls;
    std::array<bool, HUX_MODULE_COUNT> claims{};
    std::array<bool, HUX_MODULE_COUNT> hulvane{};
    std::array<UINT32, HUX_MODULE_COUNT> validity{};
    std::array<HUX_STATUS, HUX_MODULE_COUNT> status{};
    std::array<HUX_MAC_TYPE, HUX_MODULE_COUNT> mac_type{};
    // Kept only to compare addresses. The support, vendor, initialise and scan entry points all
    // write it, so it holds the argument of whichever of them ran last.
    const void* seen_pointer = nullptr;
    UINT32 seen_flags = 0;
    // Initialize and Information receive the location by value, so its address differs from the
    // caller's. Word 0 of the content is recorded instead of a pointer.
    UINT32 seen_location_word = 0;
};

// Global because the entry points are plain function pointers with no context argument through
// which a spy could find its state.
SpyState g_spy;

// Joins name and slot number without a separator, so Log("init", 2) adds "init2". Expected
// sequences must use the same spelling.
void Log(const char* what, int n) { g_spy.calls.push_back(std::string(what) + std::to_string(n)); }

// The slot number is a template argument because no entry point is told its module number. Each N
// gives a separate set of static functions that knows where it sits.
template <int N> struct Spy {
    static BOOLEAN IsSupported(HUX_DEVICE_LOCATION* location) {
        Log("supported", N);
        g_spy.seen_pointer = location;
        return g_spy.claims[N] ? TRUE : FALSE;
    }
    static BOOLEAN IsSupportedFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info) {
        Log("vendor", N);
        g_spy.seen_pointer = info;
        return g_spy.claims[N] ? TRUE : FALSE;
    }
    static HUX_STATUS MacType(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* type) {
        Log("mac", N);
        EXPECT_EQ(*type, 0u); // the registry's result starts at 0
        *type = g_spy.mac_type[N];
        // The type has been written even when this status is a failure, which lets a test check
        // that the registry drops the output of a failing entry.
        return g_spy.status[N];
    }
    static HUX_STATUS Initialize(HUX_DEVICE_LOCATION location, HUX_DEVICE* device, HUX_ADAPTER_HANDLE* handle,
                                 UINT32 flags) {
        Log("init", N);
        g_spy.seen_location_word = location.Words[0];
        g_spy.seen_pointer = device;
        g_spy.seen_flags = flags;
        (void)handle;
        // The handle is left unwritten, so a zero status from a spy does not give the caller an
        // open adapter.
        return g_spy.status[N];
    }
    // Neither the text nor the size is touched, so tests that go through a spy can check only the
    // status and the log.
    static HUX_STATUS Branding(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) {
        Log("branding", N);
        return g_spy.status[N];
    }
    static HUX_STATUS BrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) {
        Log("vbranding", N);
        return g_spy.status[N];
    }
    static BOOLEAN IsActive() {
        Log("active", N);
        return TRUE;
    }
    static UINT32 Validity() {
        Log("validity", N);
        return g_spy.validity[N];
    }
    static HUX_STATUS Scan(HUX_DEVICE_LOCATION* locations, UINT32* count) {
        Log("scan", N);
        g_spy.seen_pointer = locations;
        (void)count;
        // Gives 0xC86A0000 for slot 0 up to 0xC86A0009 for slot 9. None of these is zero, so
        // passing on any one of them would break the test that expects 0.
        return 0xC86A0000u | static_cast<UINT32>(N); // ignored by the registry
    }
    static HUX_STATUS Information(HUX_DEVICE_LOCATION location, HUX_DEVICE*) {
        Log("information", N);
        g_spy.seen_location_word = location.Words[0];
        return g_spy.status[N];
    }
    static BOOLEAN Hulvane(HUX_DEVICE_LOCATION*) {
        Log("hulvane", N);
        return g_spy.hulvane[N] ? TRUE : FALSE;
    }
    // The initialiser is positional and must follow the member order of HUX_MODULE_ENTRY_POINTS.
    // IsSupported and Hulvane have the same signature, so swapping those two would still compile
    // and only the log would show it.
    static constexpr HUX_MODULE_ENTRY_POINTS kEntries = {
        IsSupported, IsSupportedFromVendorInfo,
        MacType,     Initialize,
        Branding,    BrandingFromVendorInfo,
        IsActive,    Validity,
        Scan,        Information,
        Hulvane,
    };
};

// Expands the indexes 0 to 9 into one Spy class each and collects the addresses of their tables.
// Element i belongs to Spy<i>, so a position in the array equals the number that appears in the
// log.
template <size_t... I>
constexpr std::array<const HUX_MODULE_ENTRY_POINTS*, sizeof...(I)> SpyTable(std::index_sequence<I...>) {
    return {&Spy<static_cast<int>(I)>::kEntries...};
}
const auto kSpies = SpyTable(std::make_index_sequence<HUX_MODULE_COUNT>{});

// Builds the expected log for one entry point: Sequence("vendor", {0, 1}) gives "vendor0",
// "vendor1". A log that mixes entry points needs further entries added by hand.
std::vector<std::string> Sequence(const char* what, std::initializer_list<int> modules) {
    std::vector<std::string> calls;
    for (int n : modules)
        calls.push_back(std::string(what) + std::to_string(n));
    return calls;
}

class RegistryTest : public StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        // Cleared before the spies go in, so no claim, status or log entry of an earlier test can
        // steer this one.
        g_spy = SpyState{};
        for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n) {
            // Gives the spy the constant the core holds for its slot, so the initialisation gate
            // lets it through until a test changes the value. Left at 0, it would be refused.
            g_spy.validity[n] = Global_DeviceValidityTable[n];
            // Installing answers 0 on success. The assertion stops at the first failure, because a
            // slot without its spy would be missing from every log.
            ASSERT_EQ(_HuxInstallTestModule(n, kSpies[n]), 0u);
        }
    }
    void TearDown() override {
        // The overrides are global to the library, so they must go before the next test, which may
        // want the built modules.
        _HuxRemoveTestModules();
        StartedLibraryTest::TearDown();
    }
    HUX_DEVICE_LOCATION location{};
    HUX_ADAPTER_VENDOR_INFO info{0x8086, 0x1234, 0x8086, 0x0001, 2};
};

TEST_F(RegistryTest, SupportIsAskedInNumberOrderAndTheLowestClaimWins) {
    // 99 is no module number, so it shows that the out value is left alone when nobody claims the
    // device.
    UINT32 number = 99;
    EXPECT_FALSE(HuxDoesAnyModuleSupportDevice(&location, &number));
    EXPECT_EQ(number, 99u);
    EXPECT_EQ(g_spy.calls, Sequence("supported", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    g_spy.calls.clear();
    // Two modules claim the device. The search has to end at 4, so modules 5 to 9 must not appear
    // in the log.
    g_spy.claims[4] = g_spy.claims[7] = true;
    EXPECT_TRUE(HuxDoesAnyModuleSupportDevice(&location, &number));
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(g_spy.calls, Sequence("supported", {0, 1, 2, 3, 4}));
    EXPECT_EQ(g_spy.seen_pointer, &location);
    // Without an out pointer the answer still comes.
    EXPECT_TRUE(HuxDoesAnyModuleSupportDevice(&location, nullptr));
    // The path without a claim is run with a null out pointer as well.
    g_spy.claims[4] = g_spy.claims[7] = false;
    EXPECT_FALSE(HuxDoesAnyModuleSupportDevice(&location, nullptr));
}

TEST_F(RegistryTest, VendorInformationIsAskedInTheSameOrder) {
    UINT32 number = 99;
    // Only the last slot claims, so the complete order shows in the log before the answer comes.
    g_spy.claims[9] = true;
    EXPECT_TRUE(HuxDoesAnyModuleSupportDeviceFromVendorInfo(&info, &number));
    EXPECT_EQ(number, 9u);
    EXPECT_EQ(g_spy.calls, Sequence("vendor", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(g_spy.seen_pointer, &info);
    g_spy.calls.clear();
    // Module 9 still claims, yet module 1 now ends the search after two questions.
    g_spy.claims[1] = true;
    EXPECT_TRUE(HuxDoesAnyModuleSupportDeviceFromVendorInfo(&info, nullptr));
    EXPECT_EQ(g_spy.calls, Sequence("vendor", {0, 1}));
    // No information: no module is asked.
    g_spy.calls.clear();
    EXPECT_FALSE(HuxDoesAnyModuleSupportDeviceFromVendorInfo(nullptr, &number));
    EXPECT_FALSE(HuxModuleIsSupportedDeviceFromVendorInfo(nullptr, 1));
    // 10 is one past the last slot and is refused before an entry point is looked up, as the empty
    // log below confirms.
    EXPECT_FALSE(HuxModuleIsSupportedDeviceFromVendorInfo(&info, 10));
    EXPECT_TRUE(g_spy.calls.empty());
    EXPECT_TRUE(HuxModuleIsSupportedDeviceFromVendorInfo(&info, 1));
}

// The call works in two steps: it looks for the first claiming module in its own probe order, then
// puts the real question to that module alone.
TEST_F(RegistryTest, AlternateNvmQuestionProbesInItsOwnOrder) {
    EXPECT_FALSE(HuxIsHulvaneSupportedByAdapterFamily(&location));
    EXPECT_EQ(g_spy.calls, Sequence("supported", {5, 3, 2, 1, 4, 0, 6, 7, 8, 9}));
    // The order is checked as data too, so a change to the table is reported at the exact
    // position.
    for (UINT32 i = 0; i < HUX_MODULE_COUNT; ++i)
        EXPECT_EQ(Global_HulvaneProbeOrder[i], (std::array<UINT32, 10>{5, 3, 2, 1, 4, 0, 6, 7, 8, 9}[i]));

    // Module 0 and module 3 both claim the device: module 3 is asked first
    // and its answer is the registry's.
    g_spy.calls.clear();
    g_spy.claims[0] = g_spy.claims[3] = true;
    // Only module 0 would say yes here. A TRUE result would mean that the modules had been probed
    // in number order.
    g_spy.hulvane[0] = true;
    EXPECT_FALSE(HuxIsHulvaneSupportedByAdapterFamily(&location));
    std::vector<std::string> expected = Sequence("supported", {5, 3});
    expected.push_back("hulvane3");
    EXPECT_EQ(g_spy.calls, expected);
    // The same search now ends in a yes, which shows that module 3's answer is passed on and not
    // merely replaced by FALSE.
    g_spy.hulvane[3] = true;
    EXPECT_TRUE(HuxIsHulvaneSupportedByAdapterFamily(&location));

    g_spy.calls.clear();
    EXPECT_FALSE(HuxIsHulvaneSupportedByAdapterFamily(nullptr));
    EXPECT_TRUE(g_spy.calls.empty());
}

TEST_F(RegistryTest, InitialisationGateComparesTheValidityConstantFirst) {
    HUX_DEVICE device{};
    HUX_ADAPTER_HANDLE handle = nullptr;
    location.Words[0] = 0x0105;
    // A failure code chosen by the spy; getting it back shows that the gate does not replace the
    // module's own status.
    g_spy.status[2] = 0xC86A2019u;
    EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0x60000000, 2), 0xC86A2019u);
    // The order matters: the constant has to be read before the module's initialisation runs, or a
    // mismatched module could not be kept out.
    EXPECT_EQ(g_spy.calls, (std::vector<std::string>{"validity2", "init2"}));
    EXPECT_EQ(g_spy.seen_location_word, 0x0105u);
    EXPECT_EQ(g_spy.seen_pointer, &device);
    EXPECT_EQ(g_spy.seen_flags, 0x60000000u);
    g_spy.status[2] = 0;
    EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0, 2), 0u);

    // A module reporting another constant never runs.
    g_spy.calls.clear();
    // Flipping bit 0 is certain to give a value other than the table's. The gate then answers
    // 0xC86A201E and "init2" stays out of the log.
    g_spy.validity[2] ^= 1;
    EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0, 2), 0xC86A201Eu);
    EXPECT_EQ(g_spy.calls, (std::vector<std::string>{"validity2"}));
    g_spy.calls.clear();
    EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0, 10), 0xC86A201Fu);
    // The largest UINT32 guards the upper bound: read as a signed -1 it would pass a plain "less
    // than 10" test.
    EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0, 0xFFFFFFFFu), 0xC86A201Fu);
    EXPECT_TRUE(g_spy.calls.empty());
}

TEST_F(RegistryTest, MacTypeComesFromTheFirstSupportingModule) {
    EXPECT_EQ(HuxModuleGetMacTypeFromPci(&location), 0u);
    // Both claiming modules get a different type, so the returned value tells which of them was
    // used.
    g_spy.claims[6] = g_spy.claims[8] = true;
    g_spy.mac_type[6] = 0x60003;
    g_spy.mac_type[8] = 0x80001;
    EXPECT_EQ(HuxModuleGetMacTypeFromPci(&location), 0x60003u);
    // A failing entry gives 0, whatever it wrote.
    g_spy.status[6] = 0xC86A2004u;
    EXPECT_EQ(HuxModuleGetMacTypeFromPci(&location), 0u);
}

TEST_F(RegistryTest, DeviceInformationComesFromTheFirstSupportingModule) {
    HUX_DEVICE device{};
    // With no claiming module the call gives the same status as a module number out of range.
    EXPECT_EQ(HuxModuleGetDeviceInformation(location, &device), 0xC86A201Fu);
    g_spy.claims[2] = true;
    g_spy.status[2] = 0xC86A2013u;
    location.Words[0] = 0x0300;
    // Drops the ten support questions logged by the first call.
    g_spy.calls.clear();
    EXPECT_EQ(HuxModuleGetDeviceInformation(location, &device), 0xC86A2013u);
    // Only the last entry is compared, because the support questions come before it.
    EXPECT_EQ(g_spy.calls.back(), "information2");
    EXPECT_EQ(g_spy.seen_location_word, 0x0300u);
}

TEST_F(RegistryTest, VirtualDeviceScanAsksEveryModuleAndIgnoresTheirAnswers) {
    HUX_DEVICE_LOCATION locations[4] = {};
    UINT32 count = 4;
    EXPECT_EQ(HuxModuleScanForVirtualDevices(locations, &count), 0u);
    EXPECT_EQ(g_spy.calls, Sequence("scan", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(g_spy.seen_pointer, locations);
    // The spies leave the count alone, so an unchanged 4 shows that the registry does not rewrite
    // it either.
    EXPECT_EQ(count, 4u);
}

TEST_F(RegistryTest, AdaptersModuleIsValidWhenASupportingModuleCarriesItsConstant) {
    EXPECT_FALSE(HuxIsAdaptersModuleValid(&location));
    g_spy.claims[1] = g_spy.claims[5] = true;
    // Module 1 claims the device but no longer carries its constant. The search must go on past it
    // to module 5, which satisfies both conditions.
    g_spy.validity[1] = 0;
    EXPECT_TRUE(HuxIsAdaptersModuleValid(&location));
    // Now both claiming modules have a wrong constant. The other eight still have the right one,
    // but without a claim they do not count.
    g_spy.validity[5] = 0;
    EXPECT_FALSE(HuxIsAdaptersModuleValid(&location));
}

TEST_F(RegistryTest, NumbersOutsideTheRegistryAnswerNoOrNotSupported) {
    CHAR buffer[8];
    UINT32 size = sizeof(buffer);
    // The refusal depends on the kind of call: yes/no questions give FALSE, the constant gives 0
    // and the branding calls give 0xC86A201F.
    EXPECT_FALSE(HuxModuleIsSupportedDevice(&location, 10));
    EXPECT_FALSE(HuxModuleIsActive(10));
    EXPECT_EQ(HuxModuleGetValidityCode(10), 0u);
    EXPECT_EQ(HuxModuleGetDeviceBrandingString(&location, buffer, &size, 10), 0xC86A201Fu);
    EXPECT_EQ(HuxModuleGetDeviceBrandingStringFromVendorInfo(&info, buffer, &size, 10), 0xC86A201Fu);
    EXPECT_TRUE(g_spy.calls.empty());
    // Inside the registry the module's own answers pass through.
    g_spy.status[7] = 0xC86A0002u;
    EXPECT_EQ(HuxModuleGetDeviceBrandingString(&location, buffer, &size, 7), 0xC86A0002u);
    EXPECT_EQ(HuxModuleGetDeviceBrandingStringFromVendorInfo(&info, buffer, &size, 7), 0xC86A0002u);
    EXPECT_TRUE(HuxModuleIsActive(3));
    EXPECT_EQ(HuxModuleGetValidityCode(3), Global_DeviceValidityTable[3]);
    // Four calls give four entries: with an explicit module number the registry goes straight to
    // the entry point and asks no support question first.
    EXPECT_EQ(g_spy.calls, (std::vector<std::string>{"branding7", "vbranding7", "active3", "validity3"}));
}

TEST_F(RegistryTest, InstallingAStandInNeedsANumberAndEntryPoints) {
    // A refused installation answers 1, both for a number past the last slot and for a null table
    // in a valid slot.
    EXPECT_EQ(_HuxInstallTestModule(10, kSpies[0]), 1u);
    EXPECT_EQ(_HuxInstallTestModule(0, nullptr), 1u);
    // TearDown removes the modules again, so removal has to work when no override is left.
    _HuxRemoveTestModules();
    for (const auto* stand_in : Global_ModuleEntryOverrides)
        EXPECT_EQ(stand_in, nullptr);
}

// The registry with the modules of this build.
class BuiltRegistryTest : public StartedLibraryTest {};

TEST_F(BuiltRegistryTest, EightFamiliesAreActiveAndCarryTheCoresConstants) {
    for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(HuxModuleIsActive(n), n < 8 ? TRUE : FALSE);
        // The constants must not be zero, because the empty modules report 0 and would otherwise
        // pass the initialisation gate.
        EXPECT_NE(Global_DeviceValidityTable[n], 0u);
        if (n < 8)
            EXPECT_EQ(HuxModuleGetValidityCode(n), Global_DeviceValidityTable[n]);
        else
            EXPECT_EQ(HuxModuleGetValidityCode(n), 0u);
        // A leftover override would make the checks in this loop speak about a spy instead of the
        // built module.
        EXPECT_EQ(Global_ModuleEntryOverrides[n], nullptr);
    }
    // The constants tell the modules apart.
    for (UINT32 a = 0; a < HUX_MODULE_COUNT; ++a)
        for (UINT32 b = a + 1; b < HUX_MODULE_COUNT; ++b)
            EXPECT_NE(Global_DeviceValidityTable[a], Global_DeviceValidityTable[b]);
    // Every row of the registry holds the module's own eleven entry points.
    EXPECT_EQ(Global_HardwareModules[0].IsSupportedDevice, &HuxIsSupportedDeviceModule0);
    EXPECT_EQ(Global_HardwareModules[3].InitializeAdapter, &HuxInitializeAdapterModule3);
    EXPECT_EQ(Global_HardwareModules[5].IsHulvaneSupportedByAdapterFamily,
              &HuxIsHulvaneSupportedByAdapterFamilyModule5);
    EXPECT_EQ(Global_HardwareModules[7].GetValidityCode, &HuxGetValidityCodeModule7);
    EXPECT_EQ(Global_HardwareModules[9].GetDeviceInformation, &HuxModuleGetDeviceInformationModule9);
    for (const HUX_MODULE_ENTRY_POINTS& row : Global_HardwareModules) {
        // Reads the row as an array of untyped pointers. This relies on the structure holding
        // nothing but function pointers of the size of a void pointer.
        const void* const* slots = reinterpret_cast<const void* const*>(&row);
        for (size_t i = 0; i < sizeof(row) / sizeof(void*); ++i)
            EXPECT_NE(slots[i], nullptr);
    }
}

TEST_F(BuiltRegistryTest, EmptyModulesSupportNothing) {
    HUX_DEVICE_LOCATION location{};
    HUX_ADAPTER_VENDOR_INFO info{0x8086, 0x1521, 0x8086, 1, 1};
    HUX_DEVICE device{};
    HUX_ADAPTER_HANDLE handle = nullptr;
    CHAR buffer[32];
    // Keeps the number beside the row, so the entry points can be called directly, past the
    // registry, and the same module can then be tried through the gate.
    struct Empty {
        const HUX_MODULE_ENTRY_POINTS& entries;
        UINT32 number;
    };
    for (const Empty& module : {Empty{Global_HardwareModules[8], 8}, Empty{Global_HardwareModules[9], 9}}) {
        SCOPED_TRACE(module.number);
        EXPECT_FALSE(module.entries.IsSupportedDevice(&location));
        EXPECT_FALSE(module.entries.IsSupportedDeviceFromVendorInfo(&info));
        // Starts at a nonzero value to show that the entry clears the type even though it fails.
        HUX_MAC_TYPE mac_type = 0x1234;
        EXPECT_EQ(module.entries.GetMacTypeFromPci(&location, &mac_type), 0xC86A201Fu);
        EXPECT_EQ(mac_type, 0u);
        EXPECT_EQ(module.entries.InitializeAdapter(location, &device, &handle, 0), 0xC86A201Fu);
        UINT32 size = sizeof(buffer);
        EXPECT_EQ(module.entries.GetDeviceBrandingString(&location, buffer, &size), 0xC86A201Fu);
        // The previous call received the address of this variable, so the full size is set again.
        size = sizeof(buffer);
        // Unlike the form that takes a location, this one succeeds and supplies a text for an
        // empty module.
        EXPECT_EQ(module.entries.GetDeviceBrandingStringFromVendorInfo(&info, buffer, &size), 0u);
        EXPECT_STREQ(buffer, "Unknown Device");
        EXPECT_FALSE(module.entries.IsActive());
        EXPECT_EQ(module.entries.GetValidityCode(), 0u);
        UINT32 count = 3;
        EXPECT_EQ(module.entries.ScanForVirtualDevices(&location, &count), 0u);
        EXPECT_EQ(count, 3u);
        // Device information answers 0 here as well, so a zero status does not mean that the
        // module supports the device.
        EXPECT_EQ(module.entries.GetDeviceInformation(location, &device), 0u);
        EXPECT_FALSE(module.entries.IsHulvaneSupportedByAdapterFamily(&location));
        // The gate stops at the constant.
        EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0, module.number), 0xC86A201Eu);
    }
    // A number past the end gets 0xC86A201F, not the 0xC86A201E that slots 8 and 9 get for their
    // constant.
    EXPECT_EQ(HuxModuleInitializeAdapter(location, &device, &handle, 0, 10), 0xC86A201Fu);
}

} // namespace
} // namespace hux_test
