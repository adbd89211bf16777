// The adapter list's walks and order on hand-built lists, the user filter,
// the multi-adapter list and the node accessors.
#include <cstring>

#include "diag_support.h"
#include "core/huxstatus.h"
#include "tests/support/sim_fixture.h"

namespace {

using diag_test::MakeNode;

// Exercises the list functions without any hardware: elements are built on the heap in a chosen
// order and tagged with their starting position, so a relinked list can be read back as a sequence
// of numbers. The filter and multi-adapter tests work on process-wide globals instead, and their
// fixtures empty these after each test so that nothing carries over. The remaining tests hand
// single nodes from MakeNode to the accessors and per-node helpers, often with a null node tried
// as well.
HUX_DEVICE_LOCATION Location(UINT8 segment, UINT8 bus, UINT8 device, UINT8 function) {
    // Zeroing first keeps the location bits outside the four fields at zero, so a test that wants
    // them set has to do so itself.
    HUX_DEVICE_LOCATION location = {};
    location.Pci.Segment = segment;
    location.Pci.Bus = bus;
    location.Pci.Device = device;
    location.Pci.Function = function;
    return location;
}

// A hand-built list of elements in the given order; each element's
// permanent address holds its position.
class HandBuiltList {
  public:
    explicit HandBuiltList(const std::vector<HUX_DEVICE_LOCATION>& locations) {
        // link holds the address of the pointer to fill next: head at first, then the Next of the
        // element just added. The first element therefore needs no special case, the given order
        // is kept, and an empty vector leaves head null.
        BREV_ADAPTER_LIST_ELEMENT** link = &head;
        UINT8 position = 0;
        for (const auto& location : locations) {
            // The parentheses value-initialize the element. The end of the list depends on this,
            // because the last element's Next is not written here.
            auto* element = new BREV_ADAPTER_LIST_ELEMENT();
            element->Node.DeviceLocation = location;
            // The tag is one byte, so positions stay distinct for up to 256 elements.
            element->Node.PermanentNetAddress[0] = position++;
            *link = element;
            link = &element->Next;
        }
    }
    // Frees whatever is reachable from head at that time, so a sort must relink every element and
    // update head for all of them to be released.
    ~HandBuiltList() {
        while (head != nullptr) {
            // Next has to be read before the delete, since the element's memory is gone
            // afterwards.
            BREV_ADAPTER_LIST_ELEMENT* next = head->Next;
            delete head;
            head = next;
        }
    }
    // Returns the starting positions in the present order: {1, 0} means that the element given
    // second now comes first.
    std::vector<int> Order() const {
        std::vector<int> order;
        for (auto* element = head; element != nullptr; element = element->Next)
            order.push_back(element->Node.PermanentNetAddress[0]);
        return order;
    }
    // Public because the sort takes its address and may put another element first. The object owns
    // the elements linked from it.
    BREV_ADAPTER_LIST head = nullptr;
};

TEST(AdapterList, CountAndPosition) {
    HandBuiltList list({Location(0, 1, 0, 0), Location(0, 2, 0, 0), Location(0, 3, 0, 0)});
    EXPECT_EQ(BrevGetNumberOfAdaptersInList(list.head), 3u);
    EXPECT_EQ(BrevGetNumberOfAdaptersInList(nullptr), 0u);
    // Indexes start at zero, and the result is the node inside the element, not a copy. Index 3
    // below is therefore one past the end of three elements and yields null.
    EXPECT_EQ(BrevGetNthAdapter(list.head, 0), &list.head->Node);
    EXPECT_EQ(BrevGetNthAdapter(list.head, 2)->PermanentNetAddress[0], 2u);
    EXPECT_EQ(BrevGetNthAdapter(list.head, 3), nullptr);
    EXPECT_EQ(BrevGetNthAdapter(nullptr, 0), nullptr);
}

TEST(AdapterList, NodeByHandle) {
    HandBuiltList list({Location(0, 1, 0, 0), Location(0, 2, 0, 0), Location(0, 3, 0, 0)});
    // The address of the local list serves only as a distinct non-null handle value.
    auto* fake = reinterpret_cast<HUX_ADAPTER_HANDLE>(&list);
    BrevGetNthAdapter(list.head, 1)->AdapterHandle = fake;
    // Two nodes share the handle on purpose: the lookup must return the first match in list order,
    // which is index 1.
    BrevGetNthAdapter(list.head, 2)->AdapterHandle = fake;
    EXPECT_EQ(BrevGetAdapterNodeFromHandle(fake, list.head), BrevGetNthAdapter(list.head, 1));
    // Node 0 was given no handle, so its handle is still null and it is the expected answer for a
    // null handle.
    EXPECT_EQ(BrevGetAdapterNodeFromHandle(nullptr, list.head), BrevGetNthAdapter(list.head, 0));
    EXPECT_EQ(BrevGetAdapterNodeFromHandle(fake, nullptr), nullptr);
}

TEST(AdapterList, ComparisonKeysInOrderOfWeight) {
    struct Case {
        HUX_DEVICE_LOCATION a, b;
        // 0 means equal keys, 1 that a comes before b, and 2 that a comes after b.
        UINT32 expected;
    };
    // The lower-weight fields are set to pull the other way. In the second row a has the larger
    // bus, device and function, yet segment 0 against 1 alone decides, giving 1.
    const Case cases[] = {
        {Location(0, 5, 3, 1), Location(0, 5, 3, 1), 0},
        {Location(0, 9, 31, 7), Location(1, 0, 0, 0), 1}, // segment first
        {Location(1, 0, 0, 0), Location(0, 9, 31, 7), 2},
        {Location(0, 1, 31, 7), Location(0, 2, 0, 0), 1}, // then bus
        {Location(0, 2, 1, 7), Location(0, 2, 2, 0), 1},  // then device
        {Location(0, 2, 2, 0), Location(0, 2, 1, 7), 2},
        {Location(0, 2, 2, 3), Location(0, 2, 2, 4), 1}, // then function
        {Location(0, 2, 2, 4), Location(0, 2, 2, 3), 2},
    };
    auto a = MakeNode();
    auto b = MakeNode();
    for (const auto& c : cases) {
        a->DeviceLocation = c.a;
        b->DeviceLocation = c.b;
        EXPECT_EQ(_BrevComparePciSbdf(a.get(), b.get()), c.expected);
    }
}

TEST(AdapterList, ComparisonIgnoresTheOtherLocationBits) {
    auto a = MakeNode();
    auto b = MakeNode();
    a->DeviceLocation = Location(0, 1, 2, 3);
    b->DeviceLocation = Location(0, 1, 2, 3);
    // Each node gets a different extra value while the four key fields stay equal, so a comparison
    // of the whole location would report a difference here.
    a->DeviceLocation.Pci.Dword = 9;
    b->DeviceLocation.Words[1] = HUX_DEVICE_SIGNATURE;
    EXPECT_EQ(_BrevComparePciSbdf(a.get(), b.get()), 0u);
}

TEST(AdapterList, SortIsStableAndBySegmentFirst) {
    HandBuiltList list({
        Location(1, 0, 0, 0), // 0
        Location(0, 4, 0, 1), // 1
        Location(0, 4, 0, 0), // 2
        Location(0, 4, 0, 1), // 3: same key as 1
        Location(0, 0, 2, 0), // 4
        Location(1, 0, 0, 0), // 5: same key as 0
        Location(0, 4, 0, 1), // 6: same key as 1
    });
    // The address of head is passed because the first element changes: element 4 ends up in front
    // of element 0.
    _BrevSortAdapterList(&list.head, _BrevComparePciSbdf);
    // Segment 0 comes first: bus 0 gives 4, then bus 4 function 0 gives 2, then the equal keys 1,
    // 3 and 6 in their starting order. Segment 1 follows with the equal keys 0 and 5, also in
    // starting order.
    EXPECT_EQ(list.Order(), (std::vector<int>{4, 2, 1, 3, 6, 0, 5}));
}

TEST(AdapterList, SortOfShortLists) {
    HandBuiltList one({Location(0, 3, 0, 0)});
    _BrevSortAdapterList(&one.head, _BrevComparePciSbdf);
    EXPECT_EQ(one.Order(), (std::vector<int>{0}));
    HandBuiltList two({Location(0, 3, 0, 0), Location(0, 1, 0, 0)});
    _BrevSortAdapterList(&two.head, _BrevComparePciSbdf);
    EXPECT_EQ(two.Order(), (std::vector<int>{1, 0}));
    BREV_ADAPTER_LIST empty = nullptr;
    _BrevSortAdapterList(&empty, _BrevComparePciSbdf);
    EXPECT_EQ(empty, nullptr);
    // A null list address only has to return; there is no result to check.
    _BrevSortAdapterList(nullptr, _BrevComparePciSbdf);
}

// ---- the user filter -----------------------------------------------------------------

class UserFilter : public ::testing::Test {
  protected:
    // The installed filter is the address of a test's local array, so it must be dropped before
    // another test could read through it. TearDown also runs when an ASSERT ends the test early.
    void TearDown() override { BrevFreeUserAdapterFilter(); }
    static HUX_DEVICE Device(UINT16 vendor, UINT16 device, UINT16 sub_vendor, UINT16 sub_device) {
        HUX_DEVICE record = {};
        record.VendorId = vendor;
        record.DeviceId = device;
        record.SubVendorId = sub_vendor;
        record.SubSystemId = sub_device;
        return record;
    }
};

TEST_F(UserFilter, InstallingAndRefusing) {
    BREV_USER_ADAPTER_FILTER first[2] = {};
    BREV_USER_ADAPTER_FILTER second[2] = {};
    BREV_USER_ADAPTER_FILTER third[3] = {};
    // With no filter installed the stored count is 0, so a count of 0 equals it and is refused.
    EXPECT_EQ(BrevSetUserAdapterFilter(first, 0), HUX_INVALID_PARAMETER); // count as installed
    EXPECT_EQ(BrevSetUserAdapterFilter(first, 2), 0u);
    EXPECT_EQ(Global_UserAdapterFilter, first);
    EXPECT_EQ(Global_UserAdapterFilterSize, 2u);
    // Array and count are each compared with the installed ones, and one match is enough to
    // refuse. A refused call leaves the installed filter in place.
    EXPECT_EQ(BrevSetUserAdapterFilter(first, 1), HUX_INVALID_PARAMETER);  // same array
    EXPECT_EQ(BrevSetUserAdapterFilter(second, 2), HUX_INVALID_PARAMETER); // same count
    EXPECT_EQ(Global_UserAdapterFilter, first);
    // Both the array and the count differ, so this replaces the installed filter without a free in
    // between.
    EXPECT_EQ(BrevSetUserAdapterFilter(third, 3), 0u);
    EXPECT_EQ(Global_UserAdapterFilter, third);
    EXPECT_EQ(BrevFreeUserAdapterFilter(), 0u);
    EXPECT_EQ(Global_UserAdapterFilter, nullptr);
    EXPECT_EQ(Global_UserAdapterFilterSize, 0u);
}

TEST_F(UserFilter, EntriesMatchFieldByFieldWithWildcards) {
    // 0xFFFF matches any value in its field. Within an entry all four fields must match, but one
    // matching entry is enough for the device to pass.
    BREV_USER_ADAPTER_FILTER filter[2] = {
        {0x8086, 0x10D3, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0x1028, 0x0001},
    };
    ASSERT_EQ(BrevSetUserAdapterFilter(filter, 2), 0u);
    struct Case {
        HUX_DEVICE device;
        bool passes;
    };
    // The second device fails the first entry on 0x10D4 against 0x10D3, and the second entry on
    // sub-vendor 0x1234 against 0x1028. The last one fails the second entry on the final field
    // alone.
    const Case cases[] = {
        {Device(0x8086, 0x10D3, 0x1234, 0x5678), true},
        {Device(0x8086, 0x10D4, 0x1234, 0x5678), false},
        {Device(0x1111, 0x2222, 0x1028, 0x0001), true},
        {Device(0x1111, 0x2222, 0x1028, 0x0002), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BrevDevicePassesUserFilter(&c.device) != 0, c.passes);
}

TEST_F(UserFilter, AllWildcardsOrNoFilterPassEverything) {
    HUX_DEVICE device = Device(1, 2, 3, 4);
    // Nothing is installed yet, so this is the case without a filter.
    EXPECT_TRUE(_BrevDevicePassesUserFilter(&device));
    BREV_USER_ADAPTER_FILTER any[1] = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    ASSERT_EQ(BrevSetUserAdapterFilter(any, 1), 0u);
    EXPECT_TRUE(_BrevDevicePassesUserFilter(&device));
}

// ---- the multi-adapter list -------------------------------------------------------------

class TxRxList : public hux_test::SimHostTest {
  protected:
    // The list is global and its entries point at nodes owned by the test, so it is emptied before
    // the base fixture is torn down.
    void TearDown() override {
        BrevClearTxRxList();
        SimHostTest::TearDown();
    }
};

TEST_F(TxRxList, SixteenEntriesThenFull) {
    auto node = MakeNode();
    UINT8 mac[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(BrevAddAdapterToTxRxList(nullptr, mac, 1), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevAddAdapterToTxRxList(node.get(), nullptr, 1), HUX_INVALID_PARAMETER);
    for (UINT32 i = 0; i < 16; ++i) {
        // The same array is changed on each round and ends with 15 in its last byte. Entry 7 must
        // still hold 7 later, which shows that the address is copied.
        mac[5] = static_cast<UINT8>(i);
        // Set beforehand so that the later zero in entry 7 proves that adding an entry resets the
        // field.
        Global_AdapterTxrxList[i].LinkFailure = 1;
        // Entry 7 gets mode 7 % 4 = 3.
        EXPECT_EQ(BrevAddAdapterToTxRxList(node.get(), mac, i % 4), 0u);
    }
    EXPECT_EQ(BrevAddAdapterToTxRxList(node.get(), mac, 1), 0xC86B600Du);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B600Du), "Multi adapter tx/rx list is full");
    EXPECT_EQ(BrevGetAdapterMultiTxrxListSize(), 16u);
    BREV_TXRX_LIST_ENTRY* entries = BrevGetAdapterMultiTxrxList();
    EXPECT_EQ(entries, Global_AdapterTxrxList);
    EXPECT_EQ(entries[7].Node, node.get());
    EXPECT_EQ(entries[7].DestinationAddress[5], 7u);
    EXPECT_EQ(entries[7].Mode, 3u);
    EXPECT_EQ(entries[7].LinkFailure, 0u);

    BrevClearTxRxList();
    EXPECT_EQ(BrevGetAdapterMultiTxrxListSize(), 0u);
    // entries was fetched before the clear and still refers to the same global array, so these
    // checks show that the entries themselves are wiped and not just the count.
    EXPECT_EQ(entries[7].Node, nullptr);
    EXPECT_EQ(entries[7].DestinationAddress[5], 0u);
    EXPECT_EQ(entries[7].Mode, 0u);
    EXPECT_EQ(BrevAddAdapterToTxRxList(node.get(), mac, 2), 0u);
}

// ---- accessors ---------------------------------------------------------------------------

TEST(NodeAccessors, ANullNodeAnswersNullOrZero) {
    EXPECT_EQ(BrevGetAdapterHandle(nullptr), nullptr);
    EXPECT_EQ(BrevGetPermanentNetAddress(nullptr), nullptr);
    EXPECT_EQ(BrevGetDiagsStatsStruct(nullptr), nullptr);
    EXPECT_EQ(BrevGetHardwareStatsStruct(nullptr), nullptr);
    EXPECT_EQ(BrevGetDeviceLocationStruct(nullptr), nullptr);
    EXPECT_EQ(BrevGetDeviceInfoStruct(nullptr), nullptr);
    EXPECT_EQ(BrevGetHuxInitFlags(nullptr), 0u);
    EXPECT_EQ(BrevGetCurrentTestStatus(nullptr), 0u);
    EXPECT_EQ(BrevGetCachedLinkState(nullptr), nullptr);
}

TEST(NodeAccessors, FieldsOfTheNode) {
    auto node = MakeNode();
    // Its address stands in for both the handle and the statistics pointer; only pointer identity
    // is compared.
    int stats = 0;
    node->AdapterHandle = reinterpret_cast<HUX_ADAPTER_HANDLE>(&stats);
    node->HardwareStats = &stats;
    node->HuxInitFlags = 0x60000000;
    node->CurrentTestStatus = 5;
    EXPECT_EQ(BrevGetAdapterHandle(node.get()), node->AdapterHandle);
    EXPECT_EQ(BrevGetPermanentNetAddress(node.get()), node->PermanentNetAddress);
    // DiagsStats is embedded in the node, so its address is returned, whereas HardwareStats is a
    // pointer field whose value is handed back as it is.
    EXPECT_EQ(BrevGetDiagsStatsStruct(node.get()), &node->DiagsStats);
    EXPECT_EQ(BrevGetHardwareStatsStruct(node.get()), &stats);
    EXPECT_EQ(BrevGetDeviceLocationStruct(node.get()), &node->DeviceLocation);
    EXPECT_EQ(BrevGetDeviceInfoStruct(node.get()), &node->PciDevice);
    EXPECT_EQ(BrevGetHuxInitFlags(node.get()), 0x60000000u);
    EXPECT_EQ(BrevGetCurrentTestStatus(node.get()), 5u);
    EXPECT_EQ(BrevGetCachedLinkState(node.get()), &node->CachedLinkState);
}

// ---- per-node helpers ----------------------------------------------------------------------

TEST(NodeHelpers, RefilledRandomTableIsAPermutation) {
    auto node = MakeNode();
    _BrevShuffleRandomTable(node.get(), TRUE);
    std::vector<int> seen(256, 0);
    for (UINT8 value : node->RandomTable)
        ++seen[value];
    // All 256 counters must be exactly 1, which rules out both a missing and a repeated value.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
}

TEST(NodeHelpers, ShufflingAFreshTableWithoutRefillKeepsItZero) {
    auto node = MakeNode();
    // Without the refill the existing values are only rearranged, and a fresh table holds nothing
    // but zeros.
    _BrevShuffleRandomTable(node.get(), FALSE);
    for (UINT8 value : node->RandomTable)
        EXPECT_EQ(value, 0u);
    _BrevShuffleRandomTable(nullptr, TRUE);
}

TEST(NodeHelpers, PacketInfoStartsWithSequenceOneAndFreeSlots) {
    auto node = MakeNode();
    // A null node is answered with success, so the return value does not tell a caller that
    // nothing was set up.
    EXPECT_EQ(_BrevInitializePacketInfo(nullptr), 0u);
    ASSERT_EQ(_BrevInitializePacketInfo(node.get()), 0u);
    ASSERT_NE(node->PacketInfo, nullptr);
    EXPECT_EQ(node->PacketInfo->FrameSequence, 1u);
    EXPECT_EQ(node->PacketInfo->NextTcpSequence, 0u);
    EXPECT_EQ(node->PacketInfo->KeepHeaderLengths, 0u);
    for (const auto& slot : node->PacketInfo->ProtocolHeaders) {
        // EXPECT_EQ takes its arguments by reference, so the field is first copied into a plain
        // variable.
        const UINT32 type = slot.HeaderType;
        EXPECT_EQ(type, 0u);
    }
    _BrevFreePacketInfo(node.get());
    EXPECT_EQ(node->PacketInfo, nullptr);
    // PacketInfo is already null here, so a repeated free has to be harmless.
    _BrevFreePacketInfo(node.get());
}

TEST(NodeHelpers, RegisterScriptStepsAreFreed) {
    auto node = MakeNode();
    // Appends through the address of the last link, as the hand-built list does. The steps come
    // from HUX_ALLOC because the library frees them, and Next is set to null by hand since the
    // memory is not assumed to be zeroed.
    BREV_SCRIPT_STEP** link = &node->RegisterScript;
    for (int i = 0; i < 3; ++i) {
        *link = static_cast<BREV_SCRIPT_STEP*>(HUX_ALLOC(sizeof(BREV_SCRIPT_STEP)));
        (*link)->Next = nullptr;
        link = &(*link)->Next;
    }
    EXPECT_EQ(_BrevFreeRegisterScriptStructure(node.get()), 0u);
    EXPECT_EQ(node->RegisterScript, nullptr);
}

} // namespace
