// SR-IOV on the 0x10C9 board: the PF's enable with its configuration
// writes and register set-up, the scan for enabled VFs and their device
// records, and the disable.
#include "features_fixture.h"

namespace {

using hux_test::GigabitFeaturesTest;
using sim::SriovCapability;

// The tests enable virtual functions through the physical function's adapter and compare three
// views of the result: PCI configuration space, the board's registers and the records the driver
// returns. Enabling moves the PF's BAR1 window to the VFs and disabling gives it back, so the
// address is noted before the first call and serves as the base for the later checks. Refused
// requests must leave nothing for the scan to find.
class SriovTest : public GigabitFeaturesTest {};

TEST_F(SriovTest, EnableScanDescribeAndDisable) {
    sim::GigabitServerBoard& board = Zelmoran(4);
    sim::PciFunction& pf = *machine->bus().find(sim::PciAddress::at(2, 0, 0));
    sim::GigabitBoard& regs = *board.registers[0];
    // Read before the enable, which leaves 0 in this BAR.
    const UINT32 bar1 = Config(pf, 0x14);
    ASSERT_NE(bar1, 0u);
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetNoOfVfsSupported(handle), 4u) << "the total VFs: the NVM configures 512 KB";

    ASSERT_EQ(HuxEnableVirtualDevices(handle, 2, TRUE), 0u);
    EXPECT_EQ(Config(pf, SriovCapability::kVfBar0), bar1);
    // The second VF region starts behind the first, which takes 0x4000 bytes for each of the two
    // VFs: bar1 + 0x8000.
    EXPECT_EQ(Config(pf, SriovCapability::kVfBar3), bar1 + 2 * 0x4000u);
    EXPECT_EQ(Config(pf, 0x14), 0u);
    EXPECT_EQ(Config(pf, SriovCapability::kNumber), 2u);
    // The order matters: the first write leaves bit 0, the VF enable, clear, and the second adds
    // it to the same settings.
    EXPECT_EQ(board.sriov->capability().control_writes(), (std::vector<uint32_t>{0x18, 0x19}));
    for (uint32_t entry = 0; entry < 16; ++entry) {
        SCOPED_TRACE(entry);
        // Entries are 8 bytes apart and the bit wraps after eight of them: entry 9 is register
        // 0x544C with bit 19.
        EXPECT_NE(regs.registers().get(0x5404 + 8 * entry) & (1u << (18 + entry % 8)), 0u);
    }
    EXPECT_EQ(regs.registers().get(0x5818) & 0x7u, 3u);
    EXPECT_EQ(regs.registers().get(0x5B00) & 0x1u, 1u);
    EXPECT_NE(regs.registers().get(0x0018) & (1u << 14), 0u);
    ASSERT_EQ(board.sriov->capability().vf_count(), 2u);
    for (unsigned v = 0; v < 2; ++v) {
        // VFs take every second function number, so four fit in a device: VF 1 is device 0x10
        // function 2, and a VF 4 would be device 0x11 function 0.
        sim::PciFunction* vf = machine->bus().find(sim::PciAddress::at(2, 0x10 + v / 4, (2 * v) % 8));
        ASSERT_NE(vf, nullptr) << v;
        // A VF's id fields read 0xFFFF: its device id is the capability's.
        EXPECT_EQ(vf->peek32(0), 0xFFFFFFFFu);
        EXPECT_EQ(Config(pf, SriovCapability::kDevice) >> 16, 0x10CAu);
        EXPECT_EQ(vf->peek32(0x2C), pf.peek32(0x2C)) << "the PF's subsystem ids";
        // A VF's own BAR reads 0, so the window in its device record has to be worked out from the
        // PF's side.
        EXPECT_EQ(vf->peek32(0x10), 0u);
    }

    // A second call leaves the configuration as it is.
    regs.registers().set(0x5B00, 0);
    ASSERT_EQ(HuxEnableVirtualDevices(handle, 2, TRUE), 0u);
    EXPECT_EQ(board.sriov->capability().control_writes().size(), 2u);
    EXPECT_EQ(regs.registers().get(0x5B00) & 0x1u, 1u);

    const std::vector<HUX_DEVICE_LOCATION> vfs = ScanVfs(handle);
    ASSERT_EQ(vfs.size(), 2u);
    for (UINT32 v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(vfs[v].Words[1], 0xA55A5AA5u);
        // The third word ties the VF to its parent: it repeats the first word of the PF's
        // location.
        EXPECT_EQ(vfs[v].Words[2], handle->DeviceLocation.Words[0]);
        EXPECT_EQ(vfs[v].Vf.IsVirtualDevice, 1);
        EXPECT_EQ(vfs[v].Vf.SupportedModule, 0);
        EXPECT_EQ(_HuxOmbrelGetVfNumber(vfs[v].Words[0]), v);
        HUX_DEVICE device{};
        // A copy, because the call takes a pointer to a location it may change and the scan
        // results are const.
        HUX_DEVICE_LOCATION location = vfs[v];
        ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
        // The record is packed: its fields are copied out before comparing.
        const UINT32 device_id = device.DeviceId, vendor_id = device.VendorId, signature = device.Signature;
        const UINT32 device_class = device.Class, resources = device.ResourceCount;
        const UINT32 type0 = device.IoResource[0].Type;
        const UINT64 window = device.IoResource[0].MemoryAddress, msix = device.IoResource[3].MemoryAddress;
        const UINT32 slot = device.DeviceLocation.Words[0];
        EXPECT_EQ(device_id, 0x10CAu);
        EXPECT_EQ(vendor_id, 0x8086u);
        EXPECT_EQ(signature, 0xA55A5AA5u);
        EXPECT_EQ(device_class, 2u);
        EXPECT_EQ(resources, 2u);
        EXPECT_EQ(type0, 2u);
        // Each VF's window is its 0x4000-byte share of the old BAR1: VF 1 starts at bar1 + 0x4000.
        EXPECT_EQ(window, bar1 + v * 0x4000u);
        EXPECT_EQ(msix, bar1 + 2 * 0x4000u + 2 * v * 0x4000u);
        EXPECT_EQ(slot, vfs[v].Words[0]);
    }

    ASSERT_EQ(HuxEnableVirtualDevices(handle, 0, FALSE), 0u);
    EXPECT_EQ(board.sriov->capability().vf_count(), 0u);
    EXPECT_EQ(machine->bus().find(sim::PciAddress::at(2, 0x10, 0)), nullptr);
    EXPECT_EQ(Config(pf, 0x14), bar1);
}

TEST_F(SriovTest, EnableRefusals) {
    Zelmoran(4);
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxEnableVirtualDevices(handle, 5, TRUE), 1u) << "above the total";
    EXPECT_EQ(HuxEnableVirtualDevices(handle, 16, TRUE), 1u);
    // The scan itself still succeeds after the refusals; it reports a count of 0.
    std::vector<HUX_DEVICE_LOCATION> none = ScanVfs(handle);
    EXPECT_TRUE(none.empty());
    HUX_ADAPTER_HANDLE second = OpenOrFail(2, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(HuxEnableVirtualDevices(second, 1, TRUE), 0xC86A2026u) << "no SR-IOV capability";
    // Disabling is accepted even on the function where enabling fails, so a caller can disable
    // without checking for the capability first.
    EXPECT_EQ(HuxEnableVirtualDevices(second, 0, FALSE), 0u);
}

} // namespace
