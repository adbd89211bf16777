// Device descriptions: BAR decoding, memory resources, the device-ID
// substitutions and the lookups between slots, images and locations.
#include <cstring>

#include "os/hwbus_i.h"
#include "pci_fixture.h"
#include "os/pci_i.h"

namespace {

using hux_test::LocationOf;
using hux_test::PciMachineTest;

struct BarCase {
    const char* name;
    std::array<UINT32, 6> bars;
    std::vector<std::pair<UINT32, UINT64>> expected; // (type, address)
};

class BarDecoding : public PciMachineTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarDecoding, ResourcesFillInOrderWithoutGaps) {
    const BarCase& c = GetParam();
    const sim::PciAddress where = sim::PciAddress::at(6, 0);
    sim::PciFunction& function = bus->add_function(where);
    function.identity(0x8086, 0x1533).class_code(0x02, 0x00);
    for (unsigned i = 0; i < 6; ++i)
        function.bar(i, c.bars[i]);
    StartDriverless();
    HUX_DEVICE_LOCATION location = LocationOf(where);
    HUX_DEVICE device;
    ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
    ASSERT_EQ(static_cast<size_t>(device.ResourceCount), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(static_cast<UINT32>(device.IoResource[i].Type), c.expected[i].first) << i;
        EXPECT_EQ(static_cast<UINT64>(device.IoResource[i].MemoryAddress), c.expected[i].second) << i;
    }
}

const BarCase kBars[] = {
    {"memory64_then_io", {0xFEBC0004, 0x1, 0xE001, 0, 0, 0}, {{2, 0x1FEBC0000ull}, {1, 0xE000}}},
    {"bar0_zero_still_recorded", {0, 0, 0, 0, 0, 0}, {{2, 0}}},
    {"odd_index_type2_is_32bit",
     {0xF1000000, 0xF0000004, 0x12, 0, 0, 0},
     {{2, 0xF1000000}, {2, 0xF0000000}, {2, 0x10}}},
    {"memory64_at_index4", {0x10, 0, 0, 0, 0xC000000C, 0x2}, {{2, 0x10}, {2, 0x2C0000000ull}}},
    {"six_io_bars",
     {0xE001, 0xE021, 0xE041, 0xE061, 0xE081, 0xE0A1},
     {{1, 0xE000}, {1, 0xE020}, {1, 0xE040}, {1, 0xE060}, {1, 0xE080}, {1, 0xE0A0}}},
    {"zero_bars_skipped",
     {0xF0000000, 0, 0xF1000000, 0, 0, 0xF2000000},
     {{2, 0xF0000000}, {2, 0xF1000000}, {2, 0xF2000000}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, BarDecoding, ::testing::ValuesIn(kBars),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PciMachineTest, NicDescriptionCarriesIdentityClassInterruptAndLocation) {
    StartWithDriver();
    HUX_DEVICE_LOCATION location = LocationOf(kNic1);
    HUX_DEVICE device;
    ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
    EXPECT_TRUE(HuxIsDeviceAHuxDevice(&device));
    EXPECT_EQ(static_cast<UINT16>(device.VendorId), 0x8086);
    EXPECT_EQ(static_cast<UINT16>(device.DeviceId), 0x10C9);
    EXPECT_EQ(static_cast<UINT16>(device.SubVendorId), 0x8086);
    EXPECT_EQ(static_cast<UINT16>(device.SubSystemId), 0xA03C);
    EXPECT_EQ(static_cast<UINT8>(device.RevisionId), 1);
    EXPECT_EQ(static_cast<UINT32>(device.Class), static_cast<UINT32>(HuxDeviceClassNetwork));
    EXPECT_EQ(static_cast<UINT8>(device.SubClass), 0);
    EXPECT_EQ(static_cast<UINT8>(device.InterruptInfo.Valid), 1);
    EXPECT_EQ(static_cast<UINT32>(device.InterruptInfo.Irq), 11u);
    EXPECT_EQ(static_cast<UINT8>(device.DeviceIsOsConfigured), 0);
    HUX_DEVICE_LOCATION back;
    EXPECT_EQ(HuxGetDeviceLocationFromHuxDevice(&device, &back), 0u);
    EXPECT_TRUE(HuxDoDeviceLocationsMatch(&back, &location));

    EXPECT_EQ(HuxGetMemoryResource(&device, 0, 2), kNicRegisters + 0x100000);
    EXPECT_EQ(HuxGetMemoryResource(&device, 1, 2), 0xFEBB0000u) << "skips the I/O entry";
    EXPECT_EQ(HuxGetMemoryResource(&device, 0, 1), 0xE020u);
    EXPECT_EQ(HuxGetMemoryResource(&device, 2, 2), 0u);
    EXPECT_EQ(HuxGetMemoryResource(nullptr, 0, 2), 0u);
    device.Signature = 0;
    EXPECT_EQ(HuxGetMemoryResource(&device, 0, 2), 0u);
    EXPECT_EQ(HuxGetDeviceLocationFromHuxDevice(&device, &back), HUX_PCI_NOT_VALID_SLOT);
    EXPECT_EQ(HuxGetDeviceLocationFromHuxDevice(nullptr, &back), 1u);
}

TEST_F(PciMachineTest, DescriptionOfAMissingDeviceLeavesTheRecord) {
    StartDriverless();
    HUX_DEVICE_LOCATION location = LocationOf(sim::PciAddress::at(9, 1));
    HUX_DEVICE device;
    std::memset(&device, 0x77, sizeof(device));
    EXPECT_EQ(HuxGetDeviceInformation(&location, &device), HUX_PCI_INVALID_SLOT);
    EXPECT_EQ(static_cast<UINT16>(device.VendorId), 0x7777);
    EXPECT_EQ(HuxGetDeviceInformation(&location, nullptr), 1u);
}

TEST_F(PciMachineTest, VirtualFunctionLocationsGoToTheirModule) {
    StartDriverless();
    HUX_DEVICE_LOCATION location = LocationOf(kNic0);
    location.Words[1] = HUX_DEVICE_SIGNATURE;
    location.Vf.IsVirtualDevice = 1;
    HUX_DEVICE device;
    // Module 0 describes a VF from its PF (word 2), which here is no PF of
    // the kind that has VFs.
    location.Vf.SupportedModule = 0;
    EXPECT_EQ(HuxGetDeviceInformation(&location, &device), 0xC86A4002u);
    // Module 3 describes one through its parent, which this location does
    // not name either.
    location.Vf.SupportedModule = 3;
    EXPECT_EQ(HuxGetDeviceInformation(&location, &device), 0xC86A4002u);
    location.Vf.SupportedModule = 5;
    EXPECT_EQ(HuxGetDeviceInformation(&location, &device), 1u);
}

TEST_F(PciMachineTest, SubstitutedDeviceIdAppliesToDescriptionsAndImages) {
    StartDriverless();
    HUX_DEVICE_LOCATION nic = LocationOf(kNic0);
    EXPECT_EQ(HuxSubstituteDeviceId(&nic, 0x1234, nullptr), 0u);
    HUX_DEVICE device;
    ASSERT_EQ(HuxGetDeviceInformation(&nic, &device), 0u);
    EXPECT_EQ(static_cast<UINT16>(device.VendorId), 0x8086);
    EXPECT_EQ(static_cast<UINT16>(device.DeviceId), 0x1234);
    UINT16 id = 0;
    EXPECT_EQ(HuxGetSubstitutedDeviceId(&nic, &id), 0u);
    EXPECT_EQ(id, 0x1234);

    // A vendor of 0x1678 keeps its own vendor in the description; the
    // configuration image always shows 0x8086.
    HUX_DEVICE_LOCATION other = LocationOf(kOtherSegment);
    EXPECT_EQ(HuxSubstituteDeviceId(&other, 0x4321, nullptr), 0u);
    ASSERT_EQ(HuxGetDeviceInformation(&other, &device), 0u);
    EXPECT_EQ(static_cast<UINT16>(device.VendorId), 0x1678);
    EXPECT_EQ(static_cast<UINT16>(device.DeviceId), 0x4321);
    PCI_DEVICE image;
    ASSERT_EQ(HuxGetPciDeviceInformation(other, &image, 16), 0u);
    EXPECT_EQ(image.VendorId, 0x8086);
    EXPECT_EQ(image.DeviceId, 0x4321);
    EXPECT_EQ(bus->at(kOtherSegment).vendor(), 0x1678) << "the hardware is unchanged";
}

TEST_F(PciMachineTest, SubstitutionRowsAreReusedAndLimited) {
    StartDriverless();
    HUX_DEVICE_LOCATION location = LocationOf(kNic0);
    EXPECT_EQ(HuxSubstituteDeviceId(&location, 0x1111, nullptr), 0u);
    location.Pci.Dword = 3; // same bus, device, function and segment
    EXPECT_EQ(HuxSubstituteDeviceId(&location, 0x2222, nullptr), 0u);
    EXPECT_EQ(Global_SubstDeviceTable[0].DeviceId, 0x2222);
    EXPECT_EQ(Global_SubstDeviceTable[1].DeviceId, 0);
    for (UINT32 i = 1; i < HUX_SUBST_DEVICE_ROWS; ++i) {
        HUX_DEVICE_LOCATION other{};
        other.Pci.Bus = i;
        other.Pci.Segment = 7;
        ASSERT_EQ(HuxSubstituteDeviceId(&other, 0x3333, nullptr), 0u) << i;
    }
    HUX_DEVICE_LOCATION extra{};
    extra.Pci.Segment = 8;
    EXPECT_EQ(HuxSubstituteDeviceId(&extra, 0x3333, nullptr), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(HuxSubstituteDeviceId(nullptr, 0x3333, nullptr), 1u);
    EXPECT_EQ(HuxSubstituteDeviceId(&extra, 0, nullptr), 1u);
    UINT16 id;
    EXPECT_EQ(HuxGetSubstitutedDeviceId(&extra, &id), HUX_PCI_NOT_VALID_SLOT);
    EXPECT_EQ(HuxGetSubstitutedDeviceId(&extra, nullptr), 1u);
}

TEST_F(PciMachineTest, SubstitutionUpdatesAGivenRecordAtOnce) {
    StartDriverless();
    HUX_DEVICE_LOCATION location = LocationOf(kNic0);
    HUX_DEVICE device;
    ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
    device.VendorId = 0x1678;
    EXPECT_EQ(HuxSubstituteDeviceId(&location, 0x5555, &device), 0u);
    EXPECT_EQ(static_cast<UINT16>(device.DeviceId), 0x5555);
    EXPECT_EQ(static_cast<UINT16>(device.VendorId), 0x1678);
    PCI_DEVICE image{};
    image.VendorId = 0x1678;
    EXPECT_EQ(HuxSubstituteDeviceId(&location, 0x6666, &image), 0u);
    EXPECT_EQ(image.DeviceId, 0x6666);
    EXPECT_EQ(image.VendorId, 0x8086);
}

TEST_F(PciMachineTest, LocationFromSlotIgnoresDwordAndByteFields) {
    StartDriverless();
    HUX_DEVICE_LOCATION slot = LocationOf(kNic3);
    slot.Pci.Dword = 0x2A;
    slot.Pci.Byte = 3;
    HUX_DEVICE_LOCATION found;
    EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(&slot, &found), 0u);
    EXPECT_EQ(found.Words[0], kNic3.slot_word());

    HUX_DEVICE_LOCATION missing = LocationOf(sim::PciAddress::at(9, 9));
    EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(&missing, &found), HUX_PCI_NOT_VALID_SLOT);
    EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(nullptr, &found), 1u);
    EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(&slot, nullptr), 1u);

    // Library-made locations are kept whole.
    HUX_DEVICE_LOCATION made{};
    made.Words[0] = 0x00000801;
    made.Words[1] = HUX_DEVICE_SIGNATURE;
    made.Vf.IsVirtualDevice = 1;
    EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(&made, &found), 0u);
    EXPECT_EQ(std::memcmp(&found, &made, sizeof(made)), 0);
    HUX_DEVICE_LOCATION first_word{};
    first_word.Words[0] = HUX_DEVICE_SIGNATURE;
    first_word.Words[2] = 9;
    EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(&first_word, &found), 0u);
    EXPECT_EQ(std::memcmp(&found, &first_word, sizeof(first_word)), 0);
}

TEST_F(PciMachineTest, LocationFromExpressSlotAndFromImage) {
    StartDriverless();
    HUX_DEVICE_LOCATION slot{};
    slot.Bytes[0] = 4;
    slot.Bytes[1] = 0;
    HUX_DEVICE_LOCATION found;
    EXPECT_EQ(HuxGetDeviceLocationFromPciExpressSlot(&slot, &found), 0u);
    EXPECT_EQ(found.Words[0], kTenGig.slot_word());
    slot.Bytes[0] = 9;
    EXPECT_EQ(HuxGetDeviceLocationFromPciExpressSlot(&slot, &found), HUX_PCI_NOT_VALID_SLOT);

    PCI_DEVICE image;
    ASSERT_EQ(HuxGetPciDeviceInformation(LocationOf(kTenGig), &image, 16), 0u);
    EXPECT_EQ(HuxGetDeviceLocationFromPciDevice(&image, &found), 0u);
    EXPECT_EQ(found.Words[0], kTenGig.slot_word());
    image.RevisionId = 9;
    EXPECT_EQ(HuxGetDeviceLocationFromPciDevice(&image, &found), HUX_PCI_NOT_VALID_SLOT);
    EXPECT_EQ(HuxGetDeviceLocationFromPciDevice(nullptr, &found), 1u);

    HUX_DEVICE device;
    HUX_DEVICE_LOCATION location = LocationOf(kTenGig);
    ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
    PCI_DEVICE from_device;
    EXPECT_EQ(HuxGetPciDeviceFromHuxDevice(&device, &from_device), 0u);
    EXPECT_EQ(from_device.DeviceId, 0x10FB);
    device.Signature = 1;
    EXPECT_EQ(HuxGetPciDeviceFromHuxDevice(&device, &from_device), 1u);
}

// A VF's own id fields read 0xFFFF; the image derived from its module's
// description carries the description's identity (which the modules'
// support tests read), the rest of the header as configuration space has it.
TEST_F(PciMachineTest, AVirtualFunctionsImageCarriesItsDescriptionsIdentity) {
    const sim::PciAddress where = sim::PciAddress::at(6, 0x10, 2);
    sim::PciFunction& vf = bus->add_function(where);
    vf.identity(0xFFFF, 0xFFFF, 0x8086, 0x000C, 1).class_code(0x02, 0x00);
    vf.poke16(0x04, 0x0004);
    StartWithDriver();
    HUX_DEVICE device{};
    device.Signature = HUX_DEVICE_SIGNATURE;
    device.VendorId = 0x8086;
    device.DeviceId = 0x10ED;
    device.SubVendorId = 0x8086;
    device.SubSystemId = 0x000C;
    device.RevisionId = 1;
    device.Class = HuxDeviceClassNetwork;
    device.DeviceLocation.Words[0] = where.slot_word();
    device.DeviceLocation.Vf.ReservedForSignature = HUX_DEVICE_SIGNATURE;
    device.DeviceLocation.Vf.SupportedModule = 3;
    device.DeviceLocation.Vf.IsVirtualDevice = 1;
    PCI_DEVICE image{};
    EXPECT_EQ(HuxGetPciDeviceFromHuxDevice(&device, &image), 0u);
    EXPECT_EQ(image.VendorId, 0x8086);
    EXPECT_EQ(image.DeviceId, 0x10ED);
    EXPECT_EQ(image.SubsystemId, 0x000C);
    EXPECT_EQ(image.ClassCode, 0x02);
    EXPECT_EQ(image.CommandRegister, 0x0004) << "the rest as configuration space holds it";
    // A location of the bus scan keeps what configuration space holds.
    device.DeviceLocation = LocationOf(where);
    EXPECT_EQ(HuxGetPciDeviceFromHuxDevice(&device, &image), 0u);
    EXPECT_EQ(image.VendorId, 0xFFFF);
}

TEST(LocationSignatures, SignatureTests) {
    HUX_DEVICE_LOCATION a{}, b{};
    EXPECT_FALSE(HuxIsDeviceLocationAHuxDeviceLocation(&a));
    a.Words[1] = HUX_DEVICE_SIGNATURE;
    EXPECT_TRUE(HuxIsDeviceLocationAHuxDeviceLocation(&a));
    EXPECT_FALSE(HuxIsDeviceLocationAHuxDeviceLocation(nullptr));
    EXPECT_FALSE(HuxDoDeviceLocationsMatch(&a, &b));
    b.Words[1] = HUX_DEVICE_SIGNATURE;
    b.Words[2] = 5; // only the first two words count
    EXPECT_TRUE(HuxDoDeviceLocationsMatch(&a, &b));
    EXPECT_FALSE(HuxDoDeviceLocationsMatch(&a, nullptr));
    EXPECT_FALSE(HuxIsDeviceAHuxDevice(nullptr));
}

} // namespace
