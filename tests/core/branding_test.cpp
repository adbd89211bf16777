// Branding: the lookup and copy rules, and a walk over every branding table
// and the physical-layer names.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core_fixture.h"

namespace hux_test {
namespace {

// Carries the row count next to the pointer, since the length of an array is lost once it is held
// as a pointer. It does not own the rows.
struct Table {
    const char* name;
    const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* rows;
    UINT32 count;
};

// Tests pick tables by position. The generic table is first, so module n is at index n + 1;
// putting a row anywhere but at the end would shift those indexes.
const Table kTables[] = {
    {"generic", Global_GenericAdapterLookupTable, HUX_GENERIC_BRANDING_ROWS},
    {"module 0", Global_Module0AdapterLookupTable, HUX_MODULE0_BRANDING_ROWS},
    {"module 1", Global_Module1AdapterLookupTable, HUX_MODULE1_BRANDING_ROWS},
    {"module 2", Global_Module2AdapterLookupTable, HUX_MODULE2_BRANDING_ROWS},
    {"module 3", Global_Module3AdapterLookupTable, HUX_MODULE3_BRANDING_ROWS},
    {"module 4", Global_Module4AdapterLookupTable, HUX_MODULE4_BRANDING_ROWS},
    {"module 5", Global_Module5AdapterLookupTable, HUX_MODULE5_BRANDING_ROWS},
    {"module 6", Global_Module6AdapterLookupTable, HUX_MODULE6_BRANDING_ROWS},
    {"module 7", Global_Module7AdapterLookupTable, HUX_MODULE7_BRANDING_ROWS},
    {"module 8", Global_Module8AdapterLookupTable, HUX_EMPTY_MODULE_BRANDING_ROWS},
    {"module 9", Global_Module9AdapterLookupTable, HUX_EMPTY_MODULE_BRANDING_ROWS},
};

// The defaults suit tests that care only about vendor and device. Such an identity is matched by
// rows that leave the subsystem and revision open.
HUX_ADAPTER_VENDOR_INFO Identity(UINT16 vendor, UINT16 device, UINT16 sub_vendor = 0x1234, UINT16 sub_device = 0x5678,
                                 UINT8 revision = 1) {
    return {vendor, device, sub_vendor, sub_device, revision};
}

// Every lookup made through this helper also checks that the reported length agrees with the text.
// The name must not be null, since both strlen and the returned string read it.
std::string Lookup(const Table& table, const HUX_ADAPTER_VENDOR_INFO& identity) {
    UINT32 length = 0;
    const CHAR* name = _HuxLookupBrandingString(&identity, &length, table.rows, table.count);
    EXPECT_EQ(length, std::strlen(name));
    return name;
}

TEST(BrandingTables, HaveTheirRowCountsAndEndInTheFallbackRow) {
    // Written out as numbers on purpose: the counts in kTables come from the macros, and comparing
    // those with themselves would prove nothing.
    const std::map<std::string, UINT32> counts = {
        {"generic", 6},    {"module 0", 441}, {"module 1", 254}, {"module 2", 12}, {"module 3", 203}, {"module 4", 6},
        {"module 5", 113}, {"module 6", 7},   {"module 7", 2},   {"module 8", 1},  {"module 9", 1},
    };
    for (const Table& table : kTables) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(table.count, counts.at(table.name));
        // Every identity field of the last row is a wildcard, so a search that reaches it always
        // matches. This is what gives an unlisted device a name.
        const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& last = table.rows[table.count - 1];
        EXPECT_EQ(last.Vendor, 0xFFFF);
        EXPECT_EQ(last.Device, 0xFFFF);
        EXPECT_EQ(last.SubVendor, 0xFFFF);
        EXPECT_EQ(last.SubDevice, 0xFFFF);
        EXPECT_EQ(last.Revision, 0xFF);
        EXPECT_EQ(last.HeaderType, 0xFF);
        EXPECT_EQ(last.ServerBitEeprom, 0);
        EXPECT_STREQ(last.AdapterName, "Unknown Device");
        EXPECT_STREQ(last.MacTypeString, "");
    }
}

TEST(BrandingTables, EveryRowNamesAProductAndSpecificRowsComeFirst) {
    for (const Table& table : kTables) {
        SCOPED_TRACE(table.name);
        // Holds the devices whose catch-all row has been passed. It starts empty for each table,
        // because the order of rows matters only within one table.
        std::set<std::pair<UINT16, UINT16>> general_seen;
        std::set<std::tuple<UINT16, UINT16, UINT16, UINT16, UINT8>> identities;
        // Leaves out the fallback row, which would break the vendor check below. Adding to i
        // instead of subtracting from the unsigned count avoids a wrap if a count were 0.
        for (UINT32 i = 0; i + 1 < table.count; ++i) {
            const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& row = table.rows[i];
            SCOPED_TRACE(i);
            // Stops the test here, as the next line would read through the null pointer.
            ASSERT_NE(row.AdapterName, nullptr);
            EXPECT_GT(std::strlen(row.AdapterName), 0u);
            EXPECT_NE(row.Vendor, 0xFFFF);
            // insert reports false when the identity is already present, which is how a repeated
            // row is found.
            EXPECT_TRUE(identities.insert({row.Vendor, row.Device, row.SubVendor, row.SubDevice, row.Revision}).second)
                << "duplicate row";
            // A row after the general row of its device could never be found.
            EXPECT_EQ(general_seen.count({row.Vendor, row.Device}), 0u);
            // Recorded only after the check above, so a general row does not fail on itself. Rows
            // that leave just some of the three fields open are not recorded.
            if (row.SubVendor == 0xFFFF && row.SubDevice == 0xFFFF && row.Revision == 0xFF)
                general_seen.insert({row.Vendor, row.Device});
            // Every row is found by its own identity.
            const HUX_ADAPTER_VENDOR_INFO exact = {row.Vendor, row.Device, row.SubVendor, row.SubDevice, row.Revision};
            // The row's own wildcards go in as plain 0xFFFF or 0xFF values and still match it. The
            // names are compared as text, so an earlier row that also matches passes if it has the
            // same name.
            EXPECT_EQ(Lookup(table, exact), row.AdapterName);
        }
    }
}

// Changing only the subsystem id from 0x17D1 to 0x17D2 gives another name, so the board's name
// depends on its subsystem and not on the device alone.
TEST(BrandingTables, TheTwoRepairBoardsHaveTheirOwnNames) {
    EXPECT_EQ(Lookup(kTables[1], Identity(0x8086, 0x1521, 0x103C, 0x17D1)), "Quad Port Gigabit Server Adapter");
    EXPECT_EQ(Lookup(kTables[1], Identity(0x8086, 0x1521, 0x103C, 0x17D2)), "Gigabit Network Connection");
    EXPECT_EQ(Lookup(kTables[4], Identity(0x8086, 0x10F8, 0x103C, 0x18D0)), "Dual Port 10 Gigabit Server Adapter");
    EXPECT_EQ(Lookup(kTables[4], Identity(0x8086, 0x10ED)), "10 Gigabit Virtual Function");
}

TEST(BrandingLookup, FirstMatchingRowWinsAndWildcardsMatchAnything) {
    const ADAPTER_NAME_LOOKUP_TABLE_ENTRY rows[] = {
        {0x8086, 0x1000, 0xFFFF, 0xFFFF, 0xFF, 0, 0, "general first", ""},
        {0x8086, 0x1000, 0x1028, 0x0001, 0xFF, 0, 0, "specific after", ""},
        {0x8086, 0x2000, 0x1028, 0xFFFF, 0x03, 0, 0, "revision three", ""},
        {0x8086, 0x3000, 0xFFFF, 0xFFFF, 0xFF, 0, 0, nullptr, ""},
        HUX_BRANDING_FALLBACK_ROW,
    };
    // The 5 includes the fallback row; without it the lookups that expect "Unknown Device" would
    // have no row to end on.
    const Table table = {"test", rows, 5};
    // A general row in front hides the specific one behind it.
    EXPECT_EQ(Lookup(table, Identity(0x8086, 0x1000, 0x1028, 0x0001)), "general first");
    // The third row fixes subsystem vendor 0x1028 and revision 3 but leaves the subsystem device
    // open, so 0x7777 matches. The next two lines change the revision to 4 and the subsystem
    // vendor to 0x1029, and each falls through to the last row.
    EXPECT_EQ(Lookup(table, Identity(0x8086, 0x2000, 0x1028, 0x7777, 3)), "revision three");
    EXPECT_EQ(Lookup(table, Identity(0x8086, 0x2000, 0x1028, 0x7777, 4)), "Unknown Device");
    EXPECT_EQ(Lookup(table, Identity(0x8086, 0x2000, 0x1029, 0x7777, 3)), "Unknown Device");
    // A row without a name gives the fallback's.
    EXPECT_EQ(Lookup(table, Identity(0x8086, 0x3000)), "Unknown Device");
    EXPECT_EQ(Lookup(table, Identity(0x8087, 0x1000)), "Unknown Device");
}

// The size argument works both ways: the room in the buffer goes in, and the full text length, 14,
// comes out whether or not the text was cut.
TEST(BrandingCopy, CutsAndTerminatesAndReportsTheFullLength) {
    struct Case {
        UINT32 size;
        const char* text;
        HUX_STATUS status;
    };
    // At size 14 the last letter gives way to the terminator, yet the status is 0. Sizes 8 and 1
    // also cut the text but report 0xC86A0002.
    const Case cases[] = {
        {8, "Unknown", 0xC86A0002u}, // "Unknown Device" into 8 bytes
        {14, "Unknown Devic", 0},    // exactly as long as the text
        {15, "Unknown Device", 0},   // room for the terminator
        {64, "Unknown Device", 0},   {1, "", 0xC86A0002u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[80];
        // The filler makes a missing terminator and a write beyond the given size both visible.
        std::memset(buffer, 'x', sizeof(buffer));
        UINT32 size = c.size;
        EXPECT_EQ(_HuxCopyBrandingString("Unknown Device", 14, buffer, &size), c.status);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(size, 14u);
        // Uses c.size because the call has overwritten size with 14. The index stays inside the
        // array, as the largest case is 64 and the buffer has 80 bytes.
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
    }
    char untouched[4] = {'a', 'b', 'c', 0};
    // With no room at all not even a terminator may be written, so the old text must survive,
    // while the length is still reported.
    UINT32 size = 0;
    EXPECT_EQ(_HuxCopyBrandingString("Unknown Device", 14, untouched, &size), 0xC86A0002u);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(size, 14u);
}

TEST(PhyLayerNames, TableHoldsTheThirtyNamedValues) {
    // Some keys combine bits and have an entry of their own: 0x7 is 0x1 | 0x2 | 0x4, and 0xA80 is
    // 0x800 | 0x200 | 0x80.
    const std::map<UINT32, std::string> expected = {
        {0x0, "Unknown"},
        {0x1, "10GBase-T"},
        {0x2, "1000Base-T"},
        {0x3, "10GBase-T / 1000Base-T"},
        {0x4, "100Base-TX"},
        {0x7, "10GBase-T / 1000Base-T / 100Base-TX"},
        {0x8, "SFP Plus CU"},
        {0x10, "10GBase-LR"},
        {0x20, "10GBase-LRM"},
        {0x40, "10GBase-SR"},
        {0x80, "10GBase-KX4"},
        {0x100, "10GBase-CX4"},
        {0x200, "1000Base-KX"},
        {0x280, "10GBase-KX4 / 1000Base-KX"},
        {0x400, "1000Base-BX"},
        {0x800, "10GBase-KR"},
        {0x880, "10GBase-KR / 10GBase-KX4"},
        {0xA80, "10GBase-KR / 10GBase-KX4 / 1000Base-KX"},
        {0x2000, "SFP Plus Active DA"},
        {0x4000, "40GBase-KR4"},
        {0x8000, "40GBase-CR4"},
        {0x10000, "10GBase-CR1"},
        {0x20000, "40GBase-SR4"},
        {0x40000, "40GBase-LR4"},
        {0x80000, "20GBase-KR2"},
        {0x100000, "1GBase-SGMII"},
        {0x200000, "10GBase-XFI"},
        {0x400000, "10GBase-SFI"},
        {0x800000, "40GBase-XLAUI"},
        {0x1000000, "40GBase-XLPPI"},
    };
    std::map<UINT32, std::string> table;
    // A repeated value would vanish silently in the map, so each insertion is checked. The
    // comparison of the two maps then finds missing, extra and changed rows.
    for (const HUX_PHY_LAYER_NAME& row : Global_PhyLayerNames)
        EXPECT_TRUE(table.emplace(row.Value, row.Text).second);
    EXPECT_EQ(table, expected);
}

class PhyLayerString : public CoreTest {};

TEST_F(PhyLayerString, ExactValuesOnlyAndNoneForTheRest) {
    // Static so that the stub can use it without a capture. Each case sets it just before the
    // call.
    static UINT32 type;
    table().HuxFuncGetSupportedPhysicalLayerType = [](HUX_ADAPTER_HANDLE, HUX_PHYSICAL_LAYER_TYPE* out) -> HUX_STATUS {
        *out = type;
        return 0;
    };
    // 0x5 is 0x1 | 0x4, two values that have names, but the pair has no row and reads "None":
    // names are not put together from single bits. 0x1000 is a single bit without a row.
    const std::pair<UINT32, const char*> cases[] = {
        {0x7, "10GBase-T / 1000Base-T / 100Base-TX"}, {0x1000, "None"}, {0x5, "None"}, {0x1000000, "40GBase-XLPPI"}};
    for (const auto& [value, text] : cases) {
        type = value;
        char buffer[64] = {};
        EXPECT_EQ(HuxGetPhyLayerTypeString(handle(), buffer, sizeof(buffer)), 0u);
        EXPECT_STREQ(buffer, text);
    }
    // The text is cut to the buffer and terminated; a failed query reads as
    // "Unknown".
    type = 0x7;
    // Six bytes hold five characters and the terminator, "10GBa". The cut still answers 0 here,
    // unlike a short buffer in _HuxCopyBrandingString.
    char small[6];
    EXPECT_EQ(HuxGetPhyLayerTypeString(handle(), small, sizeof(small)), 0u);
    EXPECT_STREQ(small, "10GBa");
    // With the slot empty the query cannot succeed. The call still returns 0, and "Unknown" tells
    // this case from the "None" of a value without a row.
    table().HuxFuncGetSupportedPhysicalLayerType = nullptr;
    char buffer[16];
    EXPECT_EQ(HuxGetPhyLayerTypeString(handle(), buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "Unknown");
}

TEST(BrandingTables, EachModuleNamesEveryDeviceItRecognises) {
    // A device the module supports is named by a row of its table, not by the
    // fallback. (The newest family claims its device id under any vendor;
    // its one product row is for its own vendor, 0x8086.)
    struct Family {
        // Must stay a reference, because the exception below recognises its table by address; a
        // copy would never compare equal to &kTables[8].
        const Table& table;
        BOOLEAN (*supported)(HUX_ADAPTER_VENDOR_INFO*);
    };
    const Family families[] = {
        {kTables[1], _HuxIsSupportedDeviceModule0FromVendorInfo},
        {kTables[2], _HuxIsSupportedDeviceModule1FromVendorInfo},
        {kTables[3], _HuxIsSupportedDeviceModule2FromVendorInfo},
        {kTables[4], _HuxIsSupportedDeviceModule3FromVendorInfo},
        {kTables[5], _HuxIsSupportedDeviceModule4FromVendorInfo},
        {kTables[6], _HuxIsSupportedDeviceModule5FromVendorInfo},
        {kTables[7], _HuxIsSupportedDeviceModule6FromVendorInfo},
        {kTables[8], _HuxIsSupportedDeviceModule7FromVendorInfo},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.table.name);
        // Tries every 16-bit device id under both vendors, asks the module whether it supports the
        // identity, and looks up only those it accepts.
        for (UINT32 vendor : {0x8086u, 0x1678u}) {
            // The counter is wider than the ids, since a 16-bit one would wrap from 0xFFFF to 0
            // and the loop would never end.
            for (UINT32 device = 0; device <= 0xFFFF; ++device) {
                HUX_ADAPTER_VENDOR_INFO identity = Identity(static_cast<UINT16>(vendor), static_cast<UINT16>(device));
                if (!family.supported(&identity))
                    continue;
                // Asserts the fallback name instead of skipping the case, so a product row that
                // matched this vendor would be noticed.
                if (&family.table == &kTables[8] && vendor != 0x8086) {
                    EXPECT_EQ(Lookup(family.table, identity), "Unknown Device");
                    continue;
                }
                EXPECT_NE(Lookup(family.table, identity), "Unknown Device") << std::hex << device;
            }
        }
    }
}

TEST(BrandingCopy, VendorInformationEntryPointsCopyFromTheirTables) {
    char buffer[64];
    UINT32 size = sizeof(buffer);
    HUX_ADAPTER_VENDOR_INFO info = Identity(0x1678, 0x0100);
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule4FromVendorInfo(&info, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "10 Gigabit Queue Pair Network Connection");
    // The call has replaced the buffer size with the text length, so size has to be set again
    // before each further copy.
    EXPECT_EQ(size, std::strlen(buffer));
    // The empty modules find only their fallback row.
    size = sizeof(buffer);
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule8FromVendorInfo(&info, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Unknown Device");
    // Four bytes leave room for "Unk" and the terminator, and size comes back as the full 14.
    size = 4;
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule9FromVendorInfo(&info, buffer, &size), 0xC86A0002u);
    EXPECT_STREQ(buffer, "Unk");
    EXPECT_EQ(size, 14u);
    // Missing vendor information is refused with 1, a different code from the one for a short
    // buffer.
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule9FromVendorInfo(nullptr, buffer, &size), 1u);
}

} // namespace
} // namespace hux_test
