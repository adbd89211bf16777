// Opening adapters into the table of 128 through the registry and a
// stand-in module on simulated devices, and releasing them.
#include <cstring>

#include "machine_fixture.h"

namespace hux_test {
namespace {

// Most openings run without the kernel driver: the bus is then read
// through the system's own views, which keeps a full scan quick.
class LifecycleTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        StartDriverless();
        InstallFake();
    }
};

// The same opening on the driver road, where every scan asks the driver.
class DriverLifecycleTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        StartWithDriver();
        InstallFake();
    }
};

TEST_F(DriverLifecycleTest, OpenedAdapterCarriesItsIdentityDefaultsAndTheModulesWork) {
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(OpenBySlot(kFake0, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(_HuxIsHandleValid(handle));
    EXPECT_EQ(OpenCount(), 1u);
    HUX_ADAPTER_VENDOR_INFO info = {};
    ASSERT_EQ(HuxGetVendorInformation(handle, &info), 0u);
    // These five values are the ones the fixture gave kFake0 on the bus.
    EXPECT_EQ(info.Vendor, 0xFADE);
    EXPECT_EQ(info.Device, 0x0001);
    EXPECT_EQ(info.SubVendor, 0xFADE);
    EXPECT_EQ(info.SubDevice, 0x0100);
    EXPECT_EQ(info.Revision, 0x02);
    // The upper half of the type is the module's number, here 8, in the same pattern as 0x50001
    // for module 5.
    EXPECT_EQ(HuxGetMacType(handle), 0x80001u);
    UINT32 flags = 0;
    ASSERT_EQ(HuxGetHuxInitFlags(handle, &flags), 0u);
    EXPECT_EQ(flags, 0x60000000u);
    // No call in this test sets the link, so these are the values the opening itself leaves. Both
    // speed fields start at 0xFFFF.
    const HUX_LINK_SETTINGS& link = handle->LinkSettings;
    EXPECT_EQ(link.Size, 32u);
    EXPECT_EQ(link.AutoNegEnabled, FALSE);
    EXPECT_EQ(link.AutoNegAdvertisedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(link.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(link.LoopbackMode, HUX_LOOPBACK_MODE_INVALID);
    EXPECT_EQ(link.AutoNegAdvertisedFlowControl, HUX_FLOW_CONTROL_NONE);
    EXPECT_EQ(link.AutoNegAdvertisedMode, HUX_AUTONEG_MODE_DEFAULT);
    EXPECT_NE(handle->OsDeviceDetails, nullptr);
    EXPECT_NE(handle->Private, nullptr);
    HUX_DEVICE_LOCATION location = {};
    ASSERT_EQ(HuxGetAdapterLocation(handle, &location), 0u);
    // A caller's location is replaced by the bus scan's.
    const HUX_DEVICE_LOCATION scanned = ScannedLocation(kFake0);
    // Compares every byte, so a field this test does not name must match the scan's too.
    EXPECT_EQ(std::memcmp(&location, &scanned, sizeof(location)), 0);
    // Only the low 16 bits of the first word have to agree between a plain location and a scanned
    // one.
    EXPECT_EQ(location.Words[0] & 0xFFFF, PlainLocation(kFake0).Words[0] & 0xFFFF);
    // The module gets the flags and the library's own location.
    ASSERT_EQ(FakeModule::Get().seen_flags.size(), 1u);
    EXPECT_EQ(FakeModule::Get().seen_flags[0], 0x60000000u);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(FakeModule::Get().releases, 1);
    EXPECT_EQ(OpenCount(), 0u);
}

// A released handle is refused by looking it up, so the calls answer with a status of their own
// and do not reach the module.
TEST_F(LifecycleTest, ReleasedHandleIsStaleForEveryCall) {
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kFake0, &handle), 0u);
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    UINT16 word = 0;
    EXPECT_EQ(HuxReleaseAdapter(handle), 0xC86A2001u);
    EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), 0xC86A2001u);
    EXPECT_EQ(HuxWriteMacRegister32(handle, 0, 0), 0xC86A2001u);
    // This call answers a type and not a status, so a stale handle shows as type 0.
    EXPECT_EQ(HuxGetMacType(handle), 0u);
    // The next adapter may get the same memory and is valid; the old value
    // of the handle names it only because it is that adapter now.
    HUX_ADAPTER_HANDLE again = nullptr;
    ASSERT_EQ(Open(kFake1, &again), 0u);
    EXPECT_TRUE(_HuxIsHandleValid(again));
}

// Two devices fill all 128 slots, so each is open 64 times at once: an open device does not keep a
// second opening out.
TEST_F(LifecycleTest, TableHolds128AdaptersAndReusesTheLowestFreeSlot) {
    std::vector<HUX_ADAPTER_HANDLE> handles(HUX_MAX_ADAPTERS);
    for (UINT32 i = 0; i < HUX_MAX_ADAPTERS; ++i)
        ASSERT_EQ(Open(i % 2 == 0 ? kFake0 : kFake1, &handles[i]), 0u) << i;
    EXPECT_EQ(OpenCount(), 128u);
    // Starts as a non-null value, so the nullptr below proves that the refused call cleared it.
    HUX_ADAPTER_HANDLE extra = reinterpret_cast<HUX_ADAPTER_HANDLE>(0x1);
    EXPECT_EQ(Open(kFake0, &extra), 0xC86A2002u);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(OpenCount(), 128u);
    // Slot 9 is freed before slot 5, so reuse in the order of release would take 9. Reuse of the
    // lowest free index takes 5 and leaves 9 empty.
    ASSERT_EQ(HuxReleaseAdapter(handles[9]), 0u);
    ASSERT_EQ(HuxReleaseAdapter(handles[5]), 0u);
    HUX_ADAPTER_HANDLE reused = nullptr;
    ASSERT_EQ(Open(kFake0, &reused), 0u);
    EXPECT_EQ(Global_HuxAdapters[5], reused);
    EXPECT_EQ(Global_HuxAdapters[9], nullptr);
}

TEST_F(LifecycleTest, ValidityMismatchKeepsTheRecordUntilTheHandleIsReleased) {
    // Replaces the constant that the fixture took from the library's table for module 8, so the
    // comparison during the opening fails.
    FakeModule::Get().validity = 0x12345678;
    HUX_ADAPTER_HANDLE handle = nullptr;
    // The opening fails, yet the handle is filled in and its slot stays taken. A caller must
    // release it even after this error.
    EXPECT_EQ(Open(kFake0, &handle), 0xC86A201Eu);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(_HuxIsHandleValid(handle));
    EXPECT_TRUE(FakeModule::Get().seen_flags.empty()); // the module never ran
    EXPECT_EQ(OpenCount(), 1u);
    // The OS-side release ran: the record holds no OS context any more.
    EXPECT_EQ(handle->OsDeviceDetails, nullptr);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(LifecycleTest, ModuleFailureKeepsTheSlotAndTheReleaseRunsWhatTheModuleSet) {
    FakeModule::Get().init_status = 0xC86A2019u;
    FakeModule::Get().set_release_before_failing = true;
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(kFake0, &handle), 0xC86A2019u);
    ASSERT_TRUE(_HuxIsHandleValid(handle));
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u); // even though the module's release fails
    EXPECT_EQ(FakeModule::Get().releases, 1);
    EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(LifecycleTest, UnsupportedDeviceTakesNothing) {
    HUX_ADAPTER_HANDLE handle = reinterpret_cast<HUX_ADAPTER_HANDLE>(0x1);
    EXPECT_EQ(Open(kStranger, &handle), 0xC86A201Fu);
    EXPECT_EQ(OpenCount(), 0u);
    // The device is one the module claims and a null device record is allowed, so what is refused
    // here is the missing handle pointer, with status 1.
    EXPECT_EQ(HuxInitializeAdapter(PlainLocation(kFake0), nullptr, nullptr, 0), 1u);
    EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(LifecycleTest, DeviceRecordOrConfigurationImageMayBeGiven) {
    HUX_DEVICE_LOCATION location = ScannedLocation(kFake1);
    HUX_DEVICE device = {};
    ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
    // The bus reports another revision, so finding 0x42 in the adapter proves that the record was
    // not read again.
    device.RevisionId = 0x42; // the given record is the one used
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(HuxInitializeAdapter(location, &device, &handle, 0x60000000), 0u);
    EXPECT_EQ(handle->VendorInfo.Revision, 0x42);
    PCI_DEVICE image = {};
    ASSERT_EQ(HuxGetPciDeviceInformation(location, &image, 16), 0u);
    HUX_ADAPTER_HANDLE second = nullptr;
    ASSERT_EQ(HuxInitializeAdapter(location, &image, &second, 0x60000000), 0u);
    EXPECT_EQ(second->VendorInfo.Device, 0x0002);
    // The image was read from the bus, and the 0x42 above was written only to the first record, so
    // the revision is 0 here.
    EXPECT_EQ(second->VendorInfo.Revision, 0);
}

TEST_F(LifecycleTest, LogLinesTraceTheOpening) {
    HuxEnableDebugPrint(0x200);
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kFake0, &handle), 0u);
    const auto lines = DebugLines(host);
    // Looks for whole lines in any position, so further log lines or another order do not break
    // the test.
    auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("Entering HuxInitializeAdapter"));
    EXPECT_TRUE(has("DeviceInfo was NULL - read device from location."));
    EXPECT_TRUE(has("InitFlags: 0x60000000"));
    EXPECT_TRUE(has("HuxInitializeAdapter returning 0"));
}

TEST_F(LifecycleTest, FullTransmitReceiveSetUpIsRefusedWithoutTheDriverBeforeASlotIsTaken) {
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(kFake0, &handle, 0x80000000), 0xC86A2015u);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(OpenCount(), 0u);
    // The refusal left nothing behind: the same device opens at once with other flags and takes
    // the first slot.
    ASSERT_EQ(Open(kFake0, &handle, 0x60000000), 0u);
    EXPECT_EQ(OpenCount(), 1u);
}

TEST_F(LifecycleTest, VirtualDeviceIsNotTakenFromTheSystemDriver) {
    // A location as a module's virtual-function scan makes it.
    HUX_DEVICE_LOCATION location = ScannedLocation(kFake0);
    // The signature marks the virtual-function fields as filled in, so that they are believed.
    location.Vf.ReservedForSignature = HUX_DEVICE_SIGNATURE;
    location.Vf.SupportedModule = 8;
    location.Vf.IsVirtualDevice = 1;
    HUX_DEVICE device = {};
    // The device record is read through an unmarked location of the same function, since the
    // marked one stands for a virtual device.
    HUX_DEVICE_LOCATION scanned = ScannedLocation(kFake0);
    ASSERT_EQ(HuxGetDeviceInformation(&scanned, &device), 0u);
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(HuxInitializeAdapter(location, &device, &handle, 0x70000000), 0u);
    ASSERT_EQ(FakeModule::Get().seen_flags.size(), 1u);
    // The caller's 0x70000000 is 0x60000000 with bit 0x10000000 added. The module is given the
    // flags without that bit, while the adapter record keeps the value as the caller passed it.
    EXPECT_EQ(FakeModule::Get().seen_flags[0], 0x60000000u);
    EXPECT_EQ(handle->InitFlags, 0x70000000u);
}

} // namespace
} // namespace hux_test
