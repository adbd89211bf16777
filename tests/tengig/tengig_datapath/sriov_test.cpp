// SR-IOV on the 10-gigabit physical function: the enable programs the
// capability and the pools (64 at most), the scan reports the virtual
// functions' locations, the core describes each through module 3, and the
// disable clears the count.
#include <vector>

#include "datapath_fixture.h"
#include "models/tengig/tengig_variants.h"

namespace tengig_test {
namespace {

class SriovTest : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        Global_QuorinVfCount = 0;
        board_ = AddBoard(kBoard);
        StartWithDriver();
        handle = OpenBoard(0);
        ASSERT_NE(handle, nullptr);
        function = bus->find(kBoard);
        ASSERT_NE(function, nullptr);
    }
    void TearDown() override {
        Global_QuorinVfCount = 0;
        TengigDataPathTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
    sim::PciFunction* function = nullptr;
};

TEST_F(SriovTest, EnablingProgramsAtMost64) {
    EXPECT_EQ(function->peek16(0x16E), 64u); // TotalVFs
    ASSERT_EQ(HuxEnableVirtualDevices(handle, 70, TRUE), 0u);
    EXPECT_EQ(Global_QuorinVfCount, 64u);
    EXPECT_EQ(function->peek16(0x170), 64u);
    EXPECT_EQ(function->peek16(0x168) & 0x9u, 0x9u);
    EXPECT_EQ(Reg(Board::kMrqc) & 0xAu, 0xAu);
    EXPECT_EQ(Reg(Board::kMpsar) & 0x1u, 0x1u);
    // VF 40: receive-address entry 41, the station address plus 41 in byte
    // 2, pool 40 in the high pool-select word, bus mastering on.
    std::array<uint8_t, 6> expected = Station();
    expected[2] = static_cast<uint8_t>(expected[2] + 41);
    UINT8 mac[6] = {};
    BOOLEAN valid = FALSE;
    (void)HuxGetRarEntry(handle, 41, mac, nullptr, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(Reg(Board::kMpsar + 8 * 41 + 4), 0x100u);
    EXPECT_EQ(Reg(Board::kMpsar + 8 * 1), 0x1u); // VF 0: pool 0 in entry 1
    EXPECT_NE(board_->vfs().vf_config_dword(40, 4) & 0x4u, 0u);
    EXPECT_EQ(Reg(0x11000) & 0x3u, 0x3u);
    // A second enable with the pool mode set only updates the count.
    ASSERT_EQ(HuxEnableVirtualDevices(handle, 5, TRUE), 0u);
    EXPECT_EQ(Global_QuorinVfCount, 5u);
    EXPECT_EQ(function->peek16(0x170), 64u);
    // Disable clears the whole NumVFs field and the enables.
    ASSERT_EQ(HuxEnableVirtualDevices(handle, 5, FALSE), 0u);
    EXPECT_EQ(Global_QuorinVfCount, 0u);
    EXPECT_EQ(function->peek16(0x170), 0u);
    EXPECT_EQ(function->peek16(0x168) & 0x9u, 0u);
    EXPECT_EQ(Reg(0x11000) & 0x3u, 0u);
}

TEST_F(SriovTest, TwentyVirtualFunctionsScanAndDescribeThemselves) {
    ASSERT_EQ(HuxEnableVirtualDevices(handle, 20, TRUE), 0u);
    std::vector<HUX_DEVICE_LOCATION> locations(64);
    UINT32 count = 64;
    ASSERT_EQ(HuxScanForEnabledVirtualDevices(handle, locations.data(), &count), 0u);
    ASSERT_EQ(count, 20u);
    for (UINT32 i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const HUX_DEVICE_LOCATION& vf = locations[i];
        EXPECT_EQ(vf.VfRouting.Device, 48u + 2u * i);
        EXPECT_EQ(vf.VfRouting.Function, 0u);
        EXPECT_EQ(vf.VfRouting.Bus, 4u);
        EXPECT_EQ(vf.Vf.ReservedForSignature, HUX_DEVICE_SIGNATURE);
        EXPECT_EQ(vf.Vf.ParentSlotId, handle->DeviceLocation.Words[0]);
        EXPECT_EQ(vf.Vf.SupportedModule, 3u);
        EXPECT_EQ(vf.Vf.IsVirtualDevice, 1u);
    }
    // The core describes a VF through module 3: its parent's identity with
    // the VF device id.
    HUX_DEVICE device{};
    HUX_DEVICE_LOCATION vf = locations[3];
    ASSERT_EQ(HuxGetDeviceInformation(&vf, &device), 0u);
    // (The record is packed: its fields are copied out before comparing.)
    const UINT32 signature = device.Signature;
    const UINT16 device_id = device.DeviceId;
    const UINT16 vendor = device.VendorId;
    const UINT16 subvendor = device.SubVendorId;
    const UINT32 device_class = device.Class;
    const UINT32 resources = device.ResourceCount;
    const UINT32 location_signature = device.DeviceLocation.Words[1];
    EXPECT_EQ(signature, HUX_DEVICE_SIGNATURE);
    EXPECT_EQ(device_id, 0x10EDu);
    EXPECT_EQ(vendor, 0x8086u);
    EXPECT_EQ(subvendor, 0x103Cu);
    EXPECT_EQ(device_class, static_cast<UINT32>(HuxDeviceClassNetwork));
    EXPECT_EQ(resources, 2u);
    EXPECT_EQ(location_signature, HUX_DEVICE_SIGNATURE);
    // A location that is no virtual function is refused.
    HUX_DEVICE_LOCATION plain = vf;
    plain.Vf.IsVirtualDevice = 0;
    EXPECT_EQ(_HuxQuorinGetVirtualDeviceInformation(plain, &device), 0xC86A4002u);
    // A scan without room: the count, and "not enough space".
    EXPECT_EQ(_HuxQuorinScanForEnabledVirtualDevices(handle, nullptr, &count), 0xC86A0002u);
    EXPECT_EQ(count, 20u);
}

// A first-generation parent has no virtual-function device record.
TEST_F(TengigDataPathTest, AFirstGenerationParentGivesNoVirtualFunctionRecord) {
    const sim::PciAddress first = sim::PciAddress::at(5, 0, 0);
    Place(first, sim::MakeTengigBoard(sim::TengigConfigFor(0x10C6)));
    StartWithDriver();
    HUX_DEVICE_LOCATION vf{};
    vf.Words[0] = first.slot_word();
    vf.Vf.ReservedForSignature = HUX_DEVICE_SIGNATURE;
    vf.Vf.ParentSlotId = first.slot_word();
    vf.Vf.SupportedModule = 3;
    vf.Vf.IsVirtualDevice = 1;
    HUX_DEVICE device{};
    EXPECT_EQ(HuxGetDeviceInformation(&vf, &device), 0xC86A4002u);
}

} // namespace
} // namespace tengig_test
