// A simulated machine for the adapter-list and node tests, with a stand-in
// hardware module in the registry's empty slot 8 and a stand-in diagnostic
// family in dispatcher 3's place:
//   0000:00:00.0  host bridge 0x8086:0x3E10 (class 6)
//   0000:01:00.0  stand-in device 0xFADE:0x0001, subsystem 0xFADE:0x0100,
//                 multi-function, network class
//   0000:01:00.1  stand-in device 0xFADE:0x0002
//   0000:01:00.3  stand-in device 0xFADE:0x0001, subsystem 0x1028:0x0002
//   0000:02:00.0  stand-in device 0xFADE:0x0001, subsystem 0xFADE:0x0200
//   0000:03:00.0  a network device no module claims, 0x1234:0x5678
//   0000:00:1f.0  LPC controller 0x8086:0x2918 (class 6)
//   0001:00:00.0  stand-in device 0xFADE:0x0003 on segment 1
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "diag_support.h"
#include "testing/hux_test_support.h"
#include "os/hwbus_i.h"
#include "pci/pci_bus.h"
#include "tests/support/bus_fixture.h"

namespace diag_test {

constexpr UINT16 kStandInVendor = 0xFADE;
// Serves as the registry slot, as the index into the validity table and as the upper half of the
// MAC type, so all three move together.
constexpr UINT32 kStandInModule = 8;
constexpr UINT32 kStandInQueues = 4;

// What the stand-in module and family do and what they saw.
struct StandIn {
    // A non-zero value makes Initialize return it before it touches the adapter, so the function
    // table stays as the caller left it.
    HUX_STATUS init_status = 0;
    HUX_STATUS reset_status = 0;
    HUX_STATUS specific_init_status = 0;
    // One entry for each Initialize call, failed ones included, since the flags are recorded
    // before the status is looked at.
    std::vector<UINT32> init_flags;
    std::vector<UINT32> specific_init_flags;
    // Family numbers in the order in which they were asked, so a test can check both the order and
    // where the search stopped.
    std::vector<int> families_asked;
    int releases = 0;
    int resets = 0;
    int statistics_clears = 0;
    int mac_reads = 0;
    // When false, family 3 refuses like the others and no family takes the device.
    bool family_accepts = true;
    // The entry points are plain functions without a context argument, so they reach their
    // settings and counters through this single object. Being static it outlives a test, and SetUp
    // has to reset it.
    static StandIn& Get() {
        static StandIn state;
        return state;
    }
};

// Handles both kinds of location: one kind is looked up through its device record, the other
// through its PCI configuration data. On failure the outputs are left unwritten, so callers must
// check the result first.
inline bool ReadIdentity(HUX_DEVICE_LOCATION* location, UINT16* vendor, UINT16* device) {
    if (HuxIsDeviceLocationAHuxDeviceLocation(location)) {
        HUX_DEVICE record{};
        if (HuxGetDeviceInformation(location, &record) != 0)
            return false;
        *vendor = record.VendorId;
        *device = record.DeviceId;
        return true;
    }
    PCI_DEVICE image{};
    if (HuxGetPciDeviceInformation(*location, &image, 16) != 0)
        return false;
    *vendor = image.VendorId;
    *device = image.DeviceId;
    return true;
}

// Only the vendor counts, so 0000:01:00.3 is claimed despite its subsystem vendor 0x1028. The null
// test must come first, as ReadIdentity uses the location at once.
inline BOOLEAN StandInSupports(HUX_DEVICE_LOCATION* location) {
    UINT16 vendor = 0, device = 0;
    return location != nullptr && ReadIdentity(location, &vendor, &device) && vendor == kStandInVendor ? TRUE : FALSE;
}

// The stand-in's permanent address: 02-00-00-<segment>-<bus>-<device/function>.
inline void StandInMac(const HUX_DEVICE_LOCATION& location, UINT8* mac) {
    // 0x02 marks a locally administered unicast address. The location bytes make it distinct per
    // device: 0001:00:00.0 gives 02-00-00-01-00-00.
    const UINT8 bytes[6] = {0x02, 0, 0, location.Bytes[3], location.Bytes[0], location.Bytes[1]};
    std::memcpy(mac, bytes, 6);
}

namespace stand_in {

// The address is derived from the location stored in the adapter. Initialize does not set that
// location, so it must be there before this is called. The count shows how often the address was
// really read.
inline HUX_STATUS ReadMac(HUX_ADAPTER_HANDLE handle, UINT8* mac) {
    ++StandIn::Get().mac_reads;
    StandInMac(handle->DeviceLocation, mac);
    return 0;
}
inline UINT32 RxQueues(HUX_ADAPTER_HANDLE) { return kStandInQueues; }
inline HUX_STATUS Release(HUX_ADAPTER_HANDLE) {
    ++StandIn::Get().releases;
    return 0;
}
// The call is counted even when it is set to fail, so a test can tell a failed reset from one that
// was not tried.
inline HUX_STATUS Reset(HUX_ADAPTER_HANDLE) {
    ++StandIn::Get().resets;
    return StandIn::Get().reset_status;
}
inline HUX_STATUS ClearStatistics(HUX_ADAPTER_HANDLE) {
    ++StandIn::Get().statistics_clears;
    return 0;
}

// The caller supplies the adapter structure: *handle is dereferenced here, not allocated.
// Functions not assigned below keep the values they had.
inline HUX_STATUS Initialize(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32 flags) {
    StandIn& s = StandIn::Get();
    s.init_flags.push_back(flags);
    if (s.init_status != 0)
        return s.init_status;
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    adapter->NdiFunctions.HuxFuncReadAdapterMacAddress = ReadMac;
    adapter->NdiFunctions.HuxFuncGetRxQueueCount = RxQueues;
    adapter->NdiFunctions.HuxFuncReleaseAdapter = Release;
    adapter->NdiFunctions.HuxFuncResetAdapter = Reset;
    adapter->NdiFunctions.HuxFuncClearAdapterStatistics = ClearStatistics;
    adapter->AdapterInitialized = TRUE;
    return 0;
}

inline BOOLEAN FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info) {
    return info != nullptr && info->Vendor == kStandInVendor ? TRUE : FALSE;
}
// The shift binds tighter than the OR: 8 << 16 | 1 = 0x80001. The location is ignored, so each
// device gets the same type.
inline HUX_STATUS MacType(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* type) {
    *type = static_cast<HUX_MAC_TYPE>(kStandInModule) << 16 | 1;
    return 0;
}
// Fails without writing the text or the length, so callers have to manage without a branding
// string.
inline HUX_STATUS Branding(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
inline HUX_STATUS BrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) { return 0xC86A201Fu; }
inline BOOLEAN Active() { return TRUE; }
// Read from the table on each call, so a change to slot 8 takes effect at once.
inline UINT32 Validity() { return Global_DeviceValidityTable[kStandInModule]; }
// Succeeds without touching the count, which keeps whatever the caller put there.
inline HUX_STATUS ScanVirtual(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
inline HUX_STATUS Information(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
inline BOOLEAN Hulvane(HUX_DEVICE_LOCATION*) { return TRUE; }

// The initialisers are positional and must follow the member order of the structure.
// StandInSupports and Hulvane have the same signature, so swapping them would still compile.
inline const HUX_MODULE_ENTRY_POINTS kEntryPoints = {
    StandInSupports, FromVendorInfo, MacType,     Initialize,  Branding, BrandingFromVendorInfo,
    Active,          Validity,       ScanVirtual, Information, Hulvane,
};

// The stand-in family: allocates a statistics block and sets the preferred
// loopback mode at its adapter-specific set-up.
inline HUX_STATUS AllocateHwStats(BREV_ADAPTER_NODE* node) {
    // An allocation failure is reported as a status, with HardwareStats left null; on success the
    // node holds the block.
    node->HardwareStats = HUX_ALLOC(64);
    return node->HardwareStats != nullptr ? 0 : HUX_NOT_ENOUGH_SPACE;
}
// The flags are recorded and the loopback mode is set even when the returned status is a failure.
inline HUX_STATUS SpecificInit(BREV_ADAPTER_NODE* node, UINT32 flags) {
    StandIn::Get().specific_init_flags.push_back(flags);
    node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_MAC;
    return StandIn::Get().specific_init_status;
}
inline HUX_STATUS SupportedTests(BREV_ADAPTER_NODE*, UINT32* count, UINT32* list) {
    const UINT32 tests[] = {1, 3, 5};
    // On entry the count is the room in the list, on return the number written. Room for 2 gives
    // tests 1 and 3 and a count of 2; room for 10 gives all three. A short list is cut without an
    // error.
    const UINT32 n = *count < 3 ? *count : 3;
    std::memcpy(list, tests, n * sizeof(UINT32));
    *count = n;
    return 0;
}
inline HUX_STATUS Fill(BREV_ADAPTER_NODE* node) {
    node->DiagFunctions.BrevFuncAllocateHwStats = AllocateHwStats;
    node->DiagFunctions.BrevFuncAdapterSpecificInit = SpecificInit;
    node->DiagFunctions.BrevFuncGetSupportedTests = SupportedTests;
    return 0;
}

// The family number is a template argument because the hook receives only a location; each
// instance is thus a separate function that can log its own number. Family 3 still applies the
// vendor check, so it refuses the device 0x1234:0x5678.
template <int Family> BOOLEAN FamilyAsked(HUX_DEVICE_LOCATION* location) {
    StandIn::Get().families_asked.push_back(Family);
    return Family == 3 && StandIn::Get().family_accepts ? StandInSupports(location) : FALSE;
}
// Reaching this means a family was used after it had answered FALSE. The failure is non-fatal and
// 0 is returned, so the test runs on and can report more.
inline HUX_STATUS RefusingFill(BREV_ADAPTER_NODE*) {
    ADD_FAILURE() << "a refusing family filled the table";
    return 0;
}

} // namespace stand_in

class DiagMachineTest : public hux_test::SimBusTest {
  protected:
    const sim::PciAddress kHostBridge = sim::PciAddress::at(0, 0);
    const sim::PciAddress kStandIn0 = sim::PciAddress::at(1, 0, 0);
    const sim::PciAddress kStandIn1 = sim::PciAddress::at(1, 0, 1);
    const sim::PciAddress kStandIn3 = sim::PciAddress::at(1, 0, 3);
    const sim::PciAddress kStandInBus2 = sim::PciAddress::at(2, 0, 0);
    const sim::PciAddress kStranger = sim::PciAddress::at(3, 0, 0);
    const sim::PciAddress kLpc = sim::PciAddress::at(0, 0x1F, 0);
    // The arguments run bus, device, function, segment. This address differs from the host
    // bridge's only in the segment, so code that ignores segments would confuse the two.
    const sim::PciAddress kSegment1 = sim::PciAddress::at(0, 0, 0, 1);

    void SetUp() override {
        SimBusTest::SetUp();
        // Must come before any entry point can run, or counts and forced failures from an earlier
        // test would leak into this one.
        StandIn::Get() = StandIn{};
        bus->add_function(kHostBridge).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
        // Function 0 carries the multi-function mark; a PCI scan relies on it to look for
        // functions 1 to 7 of the same device.
        bus->add_function(kStandIn0)
            .identity(kStandInVendor, 0x0001, kStandInVendor, 0x0100, 0x02)
            .class_code(0x02, 0x00)
            .multifunction()
            .memory_bar32(0, 0xFE000000u, 0x20000);
        bus->add_function(kStandIn1)
            .identity(kStandInVendor, 0x0002, kStandInVendor, 0x0101)
            .class_code(0x02, 0x00)
            .multifunction();
        // Function 2 is left out on purpose of the map above, so a scan that stops at the first
        // gap would miss this one.
        bus->add_function(kStandIn3)
            .identity(kStandInVendor, 0x0001, 0x1028, 0x0002)
            .class_code(0x02, 0x00)
            .multifunction();
        bus->add_function(kStandInBus2).identity(kStandInVendor, 0x0001, kStandInVendor, 0x0200).class_code(0x02, 0x00);
        // Network class but a foreign vendor: it shows that the class alone does not get a device
        // claimed.
        bus->add_function(kStranger).identity(0x1234, 0x5678).class_code(0x02, 0x00);
        bus->add_function(kLpc).identity(0x8086, 0x2918).class_code(0x06, 0x01);
        bus->add_function(kSegment1).identity(kStandInVendor, 0x0003).class_code(0x02, 0x00);
        ASSERT_EQ(_HuxInstallTestModule(kStandInModule, &stand_in::kEntryPoints), 0u);
        // All seven families are replaced, so no real one can answer for a simulated device. Only
        // family 3 gets a Fill that works; the others report a failure if it is called.
        families_[0] = std::make_unique<FamilyOverride>(
            Global_BrevDiagFamily0, BREV_DIAG_FAMILY{stand_in::FamilyAsked<0>, stand_in::RefusingFill});
        families_[1] = std::make_unique<FamilyOverride>(
            Global_BrevDiagFamily1, BREV_DIAG_FAMILY{stand_in::FamilyAsked<1>, stand_in::RefusingFill});
        families_[2] = std::make_unique<FamilyOverride>(
            Global_BrevDiagFamily2, BREV_DIAG_FAMILY{stand_in::FamilyAsked<2>, stand_in::RefusingFill});
        families_[3] = std::make_unique<FamilyOverride>(Global_BrevDiagFamily3,
                                                        BREV_DIAG_FAMILY{stand_in::FamilyAsked<3>, stand_in::Fill});
        families_[4] = std::make_unique<FamilyOverride>(
            Global_BrevDiagFamily4, BREV_DIAG_FAMILY{stand_in::FamilyAsked<4>, stand_in::RefusingFill});
        families_[5] = std::make_unique<FamilyOverride>(
            Global_BrevDiagFamily5, BREV_DIAG_FAMILY{stand_in::FamilyAsked<5>, stand_in::RefusingFill});
        families_[6] = std::make_unique<FamilyOverride>(
            Global_BrevDiagFamily6, BREV_DIAG_FAMILY{stand_in::FamilyAsked<6>, stand_in::RefusingFill});
    }

    void TearDown() override {
        // Runs after failed tests too, so a list left behind by an early exit is still freed while
        // its module and bus exist.
        BrevFreeAdapterList(&list);
        BrevFreeUserAdapterFilter();
        // Ended explicitly here, because the members would otherwise live on until the fixture is
        // destroyed, after the bus has been torn down.
        for (auto& family : families_)
            family.reset();
        // The stand-in module releases them: before it leaves the registry.
        ReleaseOpenAdapters();
        _HuxRemoveTestModules();
        SimBusTest::TearDown();
    }

    // The locations of the list's nodes as "segment:bus:device.function".
    std::vector<std::string> ListedAddresses() const {
        // Keeps the order of the list, so tests can check the sequence as well as the content. A
        // null list gives an empty vector.
        std::vector<std::string> addresses;
        for (auto* element = list; element != nullptr; element = element->Next) {
            const HUX_DEVICE_LOCATION& location = element->Node.DeviceLocation;
            addresses.push_back(
                sim::PciAddress::at(location.Pci.Bus, location.Pci.Device, location.Pci.Function, location.Pci.Segment)
                    .text());
        }
        return addresses;
    }

    static UINT32 OpenAdapters() { return OpenCount(); }

    BREV_ADAPTER_LIST list = nullptr;

  private:
    // The index is the family number, 0 to 6. Pointers are used so that SetUp can start the
    // overrides and TearDown can end them at a fixed point.
    std::unique_ptr<FamilyOverride> families_[7];
};

} // namespace diag_test
