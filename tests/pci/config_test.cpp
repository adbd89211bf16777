// Configuration-space access with the driver and through sysfs, the
// byte-enabled calls and the capability search.
#include <cstring>

#include "os/hwbus_i.h"
#include "os/huxioctllib.h"
#include "pci_fixture.h"
#include "os/pci_i.h"

namespace {

using hux_test::LocationOf;
using hux_test::PciMachineTest;

enum class Road { Driver, Sysfs };

class ConfigAccess : public PciMachineTest, public ::testing::WithParamInterface<Road> {
  protected:
    void SetUp() override {
        PciMachineTest::SetUp();
        if (GetParam() == Road::Driver)
            StartWithDriver();
        else
            StartDriverless();
    }
};

TEST_P(ConfigAccess, ReadsIdentityAndLastDword) {
    bus->at(kNic0).poke32(0xFC, 0xCAFEF00D);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(kNic0), 0, &value), 0u);
    EXPECT_EQ(value, 0x10C98086u);
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(kNic0), 63, &value), 0u);
    EXPECT_EQ(value, 0xCAFEF00Du);
}

TEST_P(ConfigAccess, IndexSixtyFourIsRefusedWithoutAccess) {
    const uint64_t reads = bus->at(kNic0).config_reads();
    UINT32 value = 7;
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(kNic0), 64, &value), 1u);
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(kNic0), 0, nullptr), 1u);
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kNic0), 64, 1), 1u);
    EXPECT_EQ(HuxWritePciConfigVariable(LocationOf(kNic0), 64, 0xF, 1), 1u);
    EXPECT_EQ(bus->at(kNic0).config_reads(), reads);
    EXPECT_EQ(value, 7u);
}

TEST_P(ConfigAccess, DwordWriteReachesTheFunction) {
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kNic0), 1, 0x00100006), 0u);
    EXPECT_EQ(bus->at(kNic0).command(), 0x0006);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(kNic0), 1, &value), 0u);
    EXPECT_EQ(value & 0xFFFF, 0x0006u);
}

TEST_P(ConfigAccess, VariableReadKeepsOnlyEnabledBytes) {
    bus->at(kNic0).poke32(0x60, 0x12345678);
    struct Case {
        UINT8 enables;
        UINT32 expected;
    };
    for (const Case& c :
         {Case{0x6, 0x00345600}, Case{0xF, 0x12345678}, Case{0x1, 0x78}, Case{0x8, 0x12000000}, Case{0x0, 0}}) {
        UINT32 value = 0;
        EXPECT_EQ(HuxReadPciConfigVariable(LocationOf(kNic0), 0x18, c.enables, &value), 0u);
        EXPECT_EQ(value, c.expected) << "enables " << int(c.enables);
    }
}

TEST_P(ConfigAccess, DeviceInformationReadsHeaderAndChecksArguments) {
    PCI_DEVICE image;
    std::memset(&image, 0xEE, sizeof(image));
    EXPECT_EQ(HuxGetPciDeviceInformation(LocationOf(kNic1), &image, 16), 0u);
    EXPECT_EQ(image.VendorId, 0x8086);
    EXPECT_EQ(image.DeviceId, 0x10C9);
    EXPECT_EQ(image.SubsystemId, 0xA03C);
    EXPECT_EQ(image.HeaderType, 0x80);
    EXPECT_EQ(image.Bar0, static_cast<UINT32>(kNicRegisters + 0x100000) | 4u);
    EXPECT_EQ(image.Bar1, 1u);
    EXPECT_EQ(image.ConfigSpace[0], 0xEEEEEEEEu) << "dwords beyond the count are untouched";
    EXPECT_EQ(HuxGetPciDeviceInformation(LocationOf(kNic1), nullptr, 16), 1u);
    EXPECT_EQ(HuxGetPciDeviceInformation(LocationOf(kNic1), &image, 0), 1u);
    EXPECT_EQ(HuxGetPciDeviceInformation(LocationOf(kNic1), &image, 65), 1u);
}

TEST_P(ConfigAccess, CapabilitiesOfTheNic) {
    UINT32 offset = 0;
    EXPECT_TRUE(HuxHasPciCapability(LocationOf(kNic0), 0x10, &offset));
    EXPECT_EQ(offset, bus->at(kNic0).capability_offset(0x10));
    EXPECT_TRUE(HuxHasPciCapability(LocationOf(kNic0), 0x11, &offset));
    EXPECT_EQ(offset, bus->at(kNic0).capability_offset(0x11));
    EXPECT_TRUE(HuxHasPciCapability(LocationOf(kNic0), 0x03, nullptr));
    EXPECT_FALSE(HuxIsPcixAdapter(LocationOf(kNic0)));
    EXPECT_TRUE(HuxIsPciExAdapter(LocationOf(kNic0)));
    EXPECT_FALSE(HuxIsPciExAdapter(LocationOf(kStorage)));
    EXPECT_FALSE(HuxHasPciCapability(LocationOf(kStorage), 0x10, nullptr));
}

TEST_P(ConfigAccess, SignedLocationIsReadWithItsFirstWord) {
    HUX_DEVICE_LOCATION location = LocationOf(kNic0);
    location.Words[1] = HUX_DEVICE_SIGNATURE;
    location.Words[2] = 0x12345678;
    EXPECT_TRUE(HuxHasPciCapability(location, 0x05, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Roads, ConfigAccess, ::testing::Values(Road::Driver, Road::Sysfs), [](const auto& info) {
    return info.param == Road::Driver ? std::string("Driver") : std::string("Sysfs");
});

TEST_F(PciMachineTest, ByteEnabledWritesGoThroughTheDriver) {
    StartWithDriver();
    driver->set_record_bytes(true);
    sim::PciFunction& nic = bus->at(kNic0);
    nic.poke32(0x60, 0xAAAAAAAA);
    EXPECT_EQ(_HuxWritePciConfig16(LocationOf(kNic0), 0x60, 0x1234), 0u);
    EXPECT_EQ(nic.peek32(0x60), 0xAAAA1234u);
    EXPECT_EQ(_HuxWritePciConfig16(LocationOf(kNic0), 0x62, 0x5678), 0u);
    EXPECT_EQ(nic.peek32(0x60), 0x56781234u);
    // The value travels unshifted, with enables 0xC for the upper half.
    const sim::DriverRequest& sent = driver->requests().back();
    EXPECT_EQ(sim::get8(sent.bytes.data(), 36), 0xC);
    EXPECT_EQ(sim::get32(sent.bytes.data(), 40), 0x5678u);
    EXPECT_EQ(sim::get32(sent.bytes.data(), 32), 0x18u);
    EXPECT_EQ(_HuxWritePciConfig16(LocationOf(kNic0), 257, 1), 1u);
}

TEST_F(PciMachineTest, ByteEnabledWritesAreNotSentWithoutDriver) {
    StartDriverless();
    sim::PciFunction& nic = bus->at(kNic0);
    nic.poke32(0x60, 0xAAAAAAAA);
    EXPECT_EQ(HuxWritePciConfigVariable(LocationOf(kNic0), 0x18, 0x3, 0x1234), 0u);
    EXPECT_EQ(_HuxWritePciConfig16(LocationOf(kNic0), 0x60, 0x1234), 0u);
    EXPECT_EQ(nic.peek32(0x60), 0xAAAAAAAAu);
}

TEST_F(PciMachineTest, SysfsReadOfMissingDeviceIsAnInvalidSlot) {
    StartDriverless();
    UINT32 value = 5;
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(sim::PciAddress::at(9, 9)), 0, &value), HUX_PCI_INVALID_SLOT);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(sim::PciAddress::at(9, 9)), 0, 1), HUX_PCI_INVALID_SLOT);
    PCI_DEVICE image;
    EXPECT_EQ(HuxGetPciDeviceInformation(LocationOf(sim::PciAddress::at(9, 9)), &image, 64), HUX_PCI_INVALID_SLOT);
    // A 256-byte file is too short for a 4 KiB read.
    UINT8 big[4096];
    EXPECT_EQ(_HuxOSReadPciConfigSpace(LocationOf(kStorage), 1024, big), HUX_PCI_INVALID_SLOT);
}

TEST_F(PciMachineTest, DriverReadOfMissingDeviceReadsAllOnes) {
    StartWithDriver();
    UINT32 value = 5;
    EXPECT_EQ(HuxReadPciConfig32(LocationOf(sim::PciAddress::at(9, 9)), 0, &value), 0u);
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

// ---- the capability walk over an image ------------------------------------------

struct WalkCase {
    const char* name;
    std::vector<std::pair<UINT8, UINT8>> list; // (offset, id), linked in order
    UINT8 last_next;                           // the last entry's next pointer
    bool status_bit;
    UINT8 wanted;
    UINT32 expected; // 0: not found
};

class CapabilityWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CapabilityWalk, FindsOrEnds) {
    const WalkCase& c = GetParam();
    PCI_DEVICE image;
    std::memset(&image, 0, sizeof(image));
    auto* bytes = reinterpret_cast<UINT8*>(&image);
    if (c.status_bit)
        image.StatusRegister = 0x10;
    image.CapabilitiesPointer = c.list.empty() ? 0 : c.list.front().first;
    for (size_t i = 0; i < c.list.size(); ++i) {
        bytes[c.list[i].first] = c.list[i].second;
        bytes[c.list[i].first + 1] = i + 1 < c.list.size() ? c.list[i + 1].first : c.last_next;
    }
    UINT32 offset = 0xDEAD;
    UINT8* found = HuxFindPciCapability(&image, c.wanted, &offset);
    if (c.expected == 0) {
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(offset, 0xDEADu);
    } else {
        EXPECT_EQ(found, bytes + c.expected);
        EXPECT_EQ(offset, c.expected);
    }
}

const WalkCase kWalks[] = {
    {"second_entry", {{0x40, 0x01}, {0x50, 0x10}}, 0, true, 0x10, 0x50},
    {"absent", {{0x40, 0x01}, {0x50, 0x10}}, 0, true, 0x05, 0},
    {"next_ff_ends", {{0x40, 0x01}}, 0xFF, true, 0x05, 0},
    {"looping_list_ends", {{0x40, 0x01}, {0x50, 0x05}}, 0x40, true, 0x11, 0},
    {"self_loop_ends", {{0x40, 0x01}}, 0x40, true, 0x11, 0},
    {"no_capability_bit", {{0x40, 0x10}}, 0, false, 0x10, 0},
    {"id_zero", {{0x40, 0x00}}, 0, true, 0x00, 0},
    {"last_byte", {{0x40, 0x01}, {0xFE, 0x09}}, 0, true, 0x09, 0xFE},
};

INSTANTIATE_TEST_SUITE_P(Lists, CapabilityWalk, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CapabilityWalkArguments, NullImage) { EXPECT_EQ(HuxFindPciCapability(nullptr, 0x10, nullptr), nullptr); }

TEST_F(PciMachineTest, LoopingListOnTheBusIsNotFound) {
    StartWithDriver();
    sim::PciFunction& nic = bus->at(kNic0);
    const UINT8 vpd = nic.capability_offset(0x03);
    nic.set_capability_next(vpd, nic.capability_offset(0x10));
    EXPECT_FALSE(HuxHasPciCapability(LocationOf(kNic0), 0x07, nullptr));
    EXPECT_EQ(HuxHasPciExCapability(LocationOf(kNic0), 0x07, nullptr), HUX_PCI_CAPABILITY_NOT_FOUND);
    EXPECT_TRUE(HuxHasPciCapability(LocationOf(kNic0), 0x03, nullptr));
}

} // namespace
