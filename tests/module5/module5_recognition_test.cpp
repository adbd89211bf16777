// Module 5's recognition: the MAC type of each family id and of its
// neighbours through the chip layer's device-id switch, the support and
// alternate-NVM tests by location, and the branding text from vendor
// information at the edges of the caller's buffer.
#include <cstring>

#include "core/huxmodules.h"
#include "core/strings_i.h"
#include "module5/module5.h"
#include "module5_fixture.h"

namespace module5_recognition_test {
namespace {

using module5_test::Module5MachineTest;

struct IdentityCase {
    UINT16 vendor, device;
    HUX_MAC_TYPE mac_type;
};

// Every id of the family's two lists, and the ids beside each range.
constexpr IdentityCase kIdentities[] = {
    {0x8086, 0x154B, 0x50001}, {0x8086, 0x154A, 0},       {0x8086, 0x154C, 0},       {0x8086, 0x1571, 0},
    {0x8086, 0x1572, 0x50001}, {0x8086, 0x1573, 0x50001}, {0x8086, 0x1574, 0x50001}, {0x8086, 0x1575, 0},
    {0x8086, 0x157F, 0},       {0x8086, 0x1580, 0x50001}, {0x8086, 0x1583, 0x50001}, {0x8086, 0x1586, 0x50001},
    {0x8086, 0x1589, 0x50001}, {0x8086, 0x158A, 0x50001}, {0x8086, 0x158B, 0x50001}, {0x8086, 0x158C, 0},
    {0x8086, 0xFAFA, 0x50001}, {0x8086, 0xFAF9, 0},       {0x8086, 0x374B, 0},       {0x8086, 0x374C, 0x50003},
    {0x8086, 0x374D, 0},       {0x8086, 0x37CC, 0x50003}, {0x8086, 0x37CD, 0},       {0x8086, 0x37CE, 0x50003},
    {0x8086, 0x37D0, 0x50003}, {0x8086, 0x37D1, 0x50003}, {0x8086, 0x37D3, 0x50003}, {0x8086, 0x37D4, 0},
    {0x8086, 0xF0A2, 0x50003}, {0x8086, 0xF0A3, 0},       {0x8087, 0x1572, 0},       {0x10DE, 0x37D0, 0},
};

TEST(Module5Recognition, MacTypeOfEveryIdAndItsNeighbours) {
    for (const IdentityCase& row : kIdentities) {
        SCOPED_TRACE(row.device);
        PCI_DEVICE image{};
        image.VendorId = row.vendor;
        image.DeviceId = row.device;
        EXPECT_EQ(_HuxZantorGetMacTypeFromPci(&image), row.mac_type);
        EXPECT_EQ(_HuxIsFelvonZantorDevice(&image), row.mac_type != 0 ? TRUE : FALSE);
        HUX_ADAPTER_VENDOR_INFO info{};
        info.Vendor = row.vendor;
        info.Device = row.device;
        EXPECT_EQ(_HuxIsSupportedDeviceModule5FromVendorInfo(&info), row.mac_type != 0 ? TRUE : FALSE);
    }
    EXPECT_EQ(_HuxZantorGetMacTypeFromPci(nullptr), 0u);
    // The chip layer's virtual-function type maps to the module's; its other
    // types belong to no family.
    EXPECT_EQ(_HuxZantorMapChipMacType(ZANTOR_MAC_VF), 0x50064u);
    EXPECT_EQ(_HuxZantorMapChipMacType(ZANTOR_MAC_GENERIC), 0u);
    EXPECT_EQ(_HuxZantorMapChipMacType(ZANTOR_MAC_VESPORAN_VF), 0u);
}

TEST(Module5Recognition, SetMacTypeStoresZeroForAStranger) {
    HUX_ADAPTER_STRUCTURE adapter{};
    adapter.HuxMacType = 0x12345;
    adapter.VendorInfo.Vendor = 0x8086;
    adapter.VendorInfo.Device = 0x1571;
    EXPECT_FALSE(_HuxZantorSetMacTypeFromPci(&adapter));
    EXPECT_EQ(adapter.HuxMacType, 0u);
    adapter.VendorInfo.Device = 0x37D0;
    EXPECT_TRUE(_HuxZantorSetMacTypeFromPci(&adapter));
    EXPECT_EQ(adapter.HuxMacType, 0x50003u);
}

// The vendor-info branding: exact room, one byte short, no room at all
// (nothing written), and an identity no product row names.
TEST(Module5Recognition, BrandingFromVendorInformationAtTheBufferEdges) {
    HUX_ADAPTER_VENDOR_INFO info{};
    info.Vendor = 0x8086;
    info.Device = 0x1572;
    info.SubVendor = 0x8086;
    info.SubDevice = 0x0002;
    const std::string name = "40 Gigabit Dual Port Server Adapter";
    const auto needed = static_cast<UINT32>(name.size());
    CHAR buffer[64];
    UINT32 size = needed;
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule5FromVendorInfo(&info, buffer, &size), 0u);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::string(buffer, needed - 1), name.substr(0, needed - 1));
    EXPECT_EQ(buffer[needed - 1], '\0');

    size = needed - 1;
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule5FromVendorInfo(&info, buffer, &size), 0xC86A0002u);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::strlen(buffer), needed - 2);
    EXPECT_EQ(buffer[needed - 1], 'x');

    size = 0;
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule5FromVendorInfo(&info, buffer, &size), 0xC86A0002u);
    EXPECT_EQ(size, needed);
    for (CHAR c : buffer)
        EXPECT_EQ(c, 'x');

    info.Device = 0x1571;
    size = sizeof(buffer);
    EXPECT_EQ(_HuxGetDeviceBrandingStringModule5FromVendorInfo(&info, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Unknown Device");
}

// By location: the support test, the MAC-type entry, the alternate NVM by
// family, branding and the refusal of a stranger, on one bus scan.
TEST_F(Module5MachineTest, LocationEntryPoints) {
    struct Row {
        sim::PciAddress address;
        UINT16 device;
        HUX_MAC_TYPE mac_type;
        bool hulvane;
    };
    const Row rows[] = {
        {sim::PciAddress::at(5, 0, 0), 0x1572, 0x50001, false}, {sim::PciAddress::at(6, 0, 0), 0x1584, 0x50001, true},
        {sim::PciAddress::at(7, 0, 0), 0x37D0, 0x50003, true},  {sim::PciAddress::at(8, 0, 0), 0x37D3, 0x50003, false},
        {sim::PciAddress::at(9, 0, 0), 0x1571, 0, false},
    };
    for (const Row& row : rows) {
        sim::FortygigBoardConfig config;
        config.device_id = row.device;
        AddBoard(row.address, config);
    }
    StartWithDriver();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        HUX_DEVICE_LOCATION location = PlainLocation(row.address);
        EXPECT_EQ(HuxIsSupportedDeviceModule5(&location), row.mac_type != 0 ? TRUE : FALSE);
        HUX_MAC_TYPE mac_type = 1;
        EXPECT_EQ(_HuxGetMacTypeFromPciModule5(&location, &mac_type), 0u);
        EXPECT_EQ(mac_type, row.mac_type);
        EXPECT_EQ(HuxIsHulvaneSupportedByAdapterFamilyModule5(&location), row.hulvane ? TRUE : FALSE);
        CHAR buffer[64] = {};
        UINT32 size = sizeof(buffer);
        if (row.mac_type != 0) {
            EXPECT_EQ(HuxGetDeviceBrandingStringModule5(&location, buffer, &size), 0u);
        } else {
            EXPECT_EQ(HuxGetDeviceBrandingStringModule5(&location, buffer, &size), 0xC86A201Fu);
            HUX_ADAPTER_HANDLE handle = nullptr;
            EXPECT_EQ(HuxInitializeAdapterModule5(location, nullptr, &handle, 0x60000000), 0xC86A201Fu);
            EXPECT_EQ(handle, nullptr);
        }
    }
    EXPECT_FALSE(HuxIsSupportedDeviceModule5(nullptr));
    // The registry's constant and the module's agree.
    EXPECT_TRUE(HuxIsActiveModule5());
    HUX_DEVICE device{};
    device.DeviceId = 0x5555;
    EXPECT_EQ(HuxModuleGetDeviceInformationModule5(PlainLocation(rows[0].address), &device), 0u);
    EXPECT_EQ(device.DeviceId, 0x5555);
    UINT32 count = 7;
    EXPECT_EQ(HuxModuleScanForVirtualDevicesModule5(nullptr, &count), 0u);
    EXPECT_EQ(count, 7u);
}

} // namespace
} // namespace module5_recognition_test
