// The adapter list on a simulated machine: list types, the user filter,
// the order and the empty list.
#include "diag_machine.h"
#include "core/huxstatus.h"

namespace {

using diag_test::DiagMachineTest;
using diag_test::StandIn;

using Addresses = std::vector<std::string>;

// Generates adapter lists on a simulated bus and compares the listed addresses with those expected
// for a list type and a user filter. Each test first starts the library, then generates into the
// fixture's list pointer and reads it back through ListedAddresses. Whole sequences are compared,
// so both membership and location order count. The five addresses below are the shared expectation
// wherever list type 3 is used without a narrowing filter. Other tests cover what a node holds
// before it is opened, and the status and null list that result when nothing qualifies.
const Addresses kStandIns = {"0000:01:00.0", "0000:01:00.1", "0000:01:00.3", "0000:02:00.0", "0001:00:00.0"};

TEST_F(DiagMachineTest, EachListTypeKeepsItsDevicesInLocationOrder) {
    StartWithDriver();
    struct Case {
        UINT32 type;
        Addresses expected;
    };
    // Type 1 keeps all eight devices, type 2 drops the two on bus 0, and types 3 and 10 also drop
    // 0000:03:00.0, which leaves five.
    const Case cases[] = {
        {1,
         {"0000:00:00.0", "0000:00:1f.0", "0000:01:00.0", "0000:01:00.1", "0000:01:00.3", "0000:02:00.0",
          "0000:03:00.0", "0001:00:00.0"}},
        {2, {"0000:01:00.0", "0000:01:00.1", "0000:01:00.3", "0000:02:00.0", "0000:03:00.0", "0001:00:00.0"}},
        {3, kStandIns},
        {10, kStandIns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The list of the previous round is not freed here; generating into the same variable
        // replaces it.
        EXPECT_EQ(BrevGenerateAdapterList(c.type, FALSE, &list), 0u);
        EXPECT_EQ(ListedAddresses(), c.expected);
        EXPECT_EQ(BrevGetNumberOfAdaptersInList(list), c.expected.size());
        // An index equal to the number of adapters is one past the last node and gives null.
        EXPECT_EQ(BrevGetNthAdapter(list, static_cast<UINT32>(c.expected.size())), nullptr);
    }
}

TEST_F(DiagMachineTest, ListedNodesCarryTheirDescriptionAndStayClosed) {
    StartWithDriver();
    ASSERT_EQ(BrevGenerateAdapterList(3, FALSE, &list), 0u);
    // The index counts from 0, so 2 is the third address in location order. Its subsystem vendor
    // differs from its own vendor, which shows whether the two fields were mixed up.
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 2); // 0000:01:00.3
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevGetAdapterHandle(node), nullptr);
    EXPECT_EQ(node->HuxDevice.VendorId, diag_test::kStandInVendor);
    EXPECT_EQ(node->HuxDevice.DeviceId, 0x0001);
    EXPECT_EQ(node->HuxDevice.SubVendorId, 0x1028);
    // The node keeps two descriptions of one device, and they have to agree.
    EXPECT_EQ(node->PciDevice.VendorId, diag_test::kStandInVendor);
    EXPECT_EQ(node->PciDevice.SubsystemVendorId, 0x1028);
    EXPECT_EQ(node->PciDevice.ClassCode, 0x02);
    EXPECT_EQ(BrevGetDeviceLocationStruct(node)->Pci.Function, 3u);
    EXPECT_EQ(node->HuxInitFlags, 0u);
    EXPECT_TRUE(diag_test::TableIsEmpty(node->DiagFunctions));
    EXPECT_EQ(OpenAdapters(), 0u);
    BrevFreeAdapterList(&list);
    EXPECT_EQ(list, nullptr);
    // The nodes were never opened, so freeing the list must not release anything, and no
    // initialisation may have been logged.
    EXPECT_EQ(StandIn::Get().releases, 0);
    EXPECT_TRUE(StandIn::Get().init_flags.empty());
}

TEST_F(DiagMachineTest, NoQualifyingDeviceGivesNoList) {
    StartWithDriver();
    EXPECT_EQ(BrevGenerateAdapterList(4, FALSE, &list), 0xC86B7016u);
    EXPECT_EQ(list, nullptr);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B7016u), "Adapter list was not generated");
    // 0xFFFF matches any value, so only the vendor counts. No device has 0x1111, and so even type
    // 1, which otherwise lists everything, finds nothing.
    BREV_USER_ADAPTER_FILTER nothing[1] = {{0x1111, 0xFFFF, 0xFFFF, 0xFFFF}};
    ASSERT_EQ(BrevSetUserAdapterFilter(nothing, 1), 0u);
    EXPECT_EQ(BrevGenerateAdapterList(1, FALSE, &list), 0xC86B7016u);
    EXPECT_EQ(list, nullptr);
}

TEST_F(DiagMachineTest, AnEmptyMachineGivesNoList) {
    // The bus is replaced before the library starts, so the library never sees the fixture's
    // devices.
    bus = std::make_unique<sim::PciBus>(host);
    StartWithDriver();
    EXPECT_EQ(BrevGenerateAdapterList(1, FALSE, &list), 0xC86B7016u);
    EXPECT_EQ(list, nullptr);
}

TEST_F(DiagMachineTest, TheUserFilterNarrowsWhatTheTypeKeeps) {
    StartWithDriver();
    struct Case {
        const char* name;
        std::vector<BREV_USER_ADAPTER_FILTER> filter;
        UINT32 type;
        Addresses expected;
    };
    // A device stays if the list type keeps it and an entry matches it. In the row about not
    // widening the type, the first entry matches 0000:03:00.0, but type 3 has already ruled that
    // device out, so the usual five remain.
    const Case cases[] = {
        {"one vendor and device",
         {{0xFADE, 0x0001, 0xFFFF, 0xFFFF}},
         1,
         {"0000:01:00.0", "0000:01:00.3", "0000:02:00.0"}},
        {"subsystem vendor", {{0xFFFF, 0xFFFF, 0x1028, 0xFFFF}}, 3, {"0000:01:00.3"}},
        {"every field", {{0xFADE, 0x0001, 0xFADE, 0x0200}}, 2, {"0000:02:00.0"}},
        {"two entries, first match wins",
         {{0x1234, 0x5678, 0xFFFF, 0xFFFF}, {0xFADE, 0x0003, 0xFFFF, 0xFFFF}},
         1,
         {"0000:03:00.0", "0001:00:00.0"}},
        {"the filter does not widen the type",
         {{0x1234, 0x5678, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}},
         3,
         kStandIns},
        {"four wildcards", {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 3, kStandIns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const and the call takes a pointer that is not, so it gets a copy.
        std::vector<BREV_USER_ADAPTER_FILTER> filter = c.filter;
        // Removes the filter of the previous row, so that each row is judged by its own entries.
        BrevFreeUserAdapterFilter();
        ASSERT_EQ(BrevSetUserAdapterFilter(filter.data(), static_cast<UINT32>(filter.size())), 0u);
        EXPECT_EQ(BrevGenerateAdapterList(c.type, FALSE, &list), 0u);
        EXPECT_EQ(ListedAddresses(), c.expected);
    }
}

TEST_F(DiagMachineTest, WithoutTheDriverTheSysfsScanGivesTheSameList) {
    sim::SimDriver::Setup setup;
    setup.loaded = false;
    setup.node_present = false;
    setup.module_installed = false;
    InstallDriver(setup);
    ASSERT_EQ(Start(), 0u);
    // Makes sure the scan really runs without the driver; otherwise the comparison below could
    // pass by the usual route.
    ASSERT_EQ(Global_VorlDriverLessMode, 1);
    EXPECT_EQ(BrevGenerateAdapterList(3, FALSE, &list), 0u);
    EXPECT_EQ(ListedAddresses(), kStandIns);
}

TEST_F(DiagMachineTest, GeneratingAgainReplacesTheList) {
    StartWithDriver();
    ASSERT_EQ(BrevGenerateAdapterList(1, FALSE, &list), 0u);
    // The first list has eight nodes and the second five, so any node left over from the first
    // would show in the comparison.
    ASSERT_EQ(BrevGenerateAdapterList(3, FALSE, &list), 0u);
    EXPECT_EQ(ListedAddresses(), kStandIns);
    EXPECT_EQ(BrevGenerateAdapterList(3, FALSE, nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
