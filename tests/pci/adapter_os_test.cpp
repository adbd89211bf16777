// OS-side adapter set-up and release: init flags 0x60000000 (the programs'),
// 0x10000000 (taking the device from its base driver) and the forced
// base-driver path 0x808; the interface-name lookup and the base-driver
// roads. No road runs a shell command.
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/socket.h>

#include "types/hux_adapter.h"
#include "linux/library/hux_host.h"
#include "os/hwbus_i.h"
#include "linux/library/linuxdevice_i.h"
#include "pci_fixture.h"

namespace {

using hux_test::LocationOf;
using hux_test::PciMachineTest;

// Each test works on one adapter record with its location and device data. A test may open it
// several times, and TearDown releases whatever the last open left behind.
class AdapterOs : public PciMachineTest {
  protected:
    // The OS side is released while the adapter memory and the simulated machine still exist, so
    // the free and the base TearDown come after it. A test that has already released gets here
    // again, which is harmless because the OS record is then null and release returns 0.
    void TearDown() override {
        if (adapter_ != nullptr) {
            (void)_HuxReleaseAdapterOs(adapter_);
            HUX_FREE(adapter_);
        }
        PciMachineTest::TearDown();
    }

    // Allocates on the first call and afterwards points the same record at the new address,
    // refreshing location_ and device_. Nothing else in the record is cleared, so OS state from an
    // earlier open stays until it is released.
    HUX_ADAPTER_STRUCTURE* Adapter(sim::PciAddress address) {
        if (adapter_ == nullptr)
            adapter_ = static_cast<HUX_ADAPTER_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_STRUCTURE)));
        adapter_->DeviceLocation = LocationOf(address);
        location_ = LocationOf(address);
        EXPECT_EQ(HuxGetDeviceInformation(&location_, &device_), 0u);
        return adapter_;
    }

    // The flags go into the record as well as the argument, so the two agree when release later
    // gets nothing but the adapter.
    HUX_STATUS Open(sim::PciAddress address, UINT32 flags) {
        HUX_ADAPTER_STRUCTURE* adapter = Adapter(address);
        adapter->InitFlags = flags;
        return _HuxInitializeAdapterOs(location_, &device_, adapter, flags);
    }

    // Valid while OsDeviceDetails is set. Release nulls it and a refused open never sets it, so
    // tests read through this before releasing.
    HUX_OS_DEVICE_DETAILS* Os() const { return static_cast<HUX_OS_DEVICE_DETAILS*>(adapter_->OsDeviceDetails); }

    // No shell command names a device, driver or interface.
    void ExpectNoOutsideNamesInCommands() {
        for (const std::string& command : Commands()) {
            // These are plain substring searches, so "bind" alone would also catch "unbind", and
            // any command containing the letters "eth" fails.
            for (const char* name : {"eth", "0000:", "tarskbe", "ifconfig", "unbind", "bind", "/sys/"})
                EXPECT_EQ(command.find(name), std::string::npos) << command;
        }
    }

    // Null means that no record has been allocated yet; both Adapter and TearDown test for it.
    HUX_ADAPTER_STRUCTURE* adapter_ = nullptr;
    HUX_DEVICE_LOCATION location_{};
    HUX_DEVICE device_{};
};

TEST_F(AdapterOs, ProgramFlagsLeaveInUseAndBaseDriverAlone) {
    StartWithDriver();
    ASSERT_EQ(Open(kNic0, 0x60000000), 0u);
    // Function 1 of request 0x804 accompanies setting the in-use mark, as the test that takes the
    // device shows; here the mark must stay untouched.
    EXPECT_EQ(driver->count(0x804, 1), 0u);
    EXPECT_EQ(driver->count(0x804, 2), 0u);
    EXPECT_EQ(bus->bound_driver(kNic0), "tarskbe");
    EXPECT_TRUE(bus->base_driver("tarskbe")->unbind_writes.empty());
    ASSERT_NE(Os(), nullptr);
    EXPECT_NE(Os()->KernelContext, nullptr);
    // -1 stands for no socket, since 0 would be a valid descriptor.
    EXPECT_EQ(adapter_->BaseDriverFileDescriptor, -1);
    // A base driver holds the device: its resources are only read.
    ASSERT_FALSE(bus->resource_requests().empty());
    // Function 8 reads the resources without claiming them. A device with no base driver gets
    // function 3 instead, which claims the regions and must be paired with function 4 on release.
    EXPECT_EQ(bus->resource_requests().back().function, 8u);
    EXPECT_EQ(Os()->KernelDeviceHandle, sim::PciBus::device_handle(kNic0));
    EXPECT_EQ(static_cast<UINT32>(device_.ResourceCount), 3u);
    EXPECT_EQ(static_cast<UINT64>(device_.IoResource[1].MemoryAddress), 0xE000u);

    // A made-up address that is only compared, never dereferenced. It and the MAC type must be set
    // before the post-initialize call, which copies both into the kernel context.
    adapter_->RegisterSet = reinterpret_cast<UINT8*>(static_cast<UINTN>(0x12345000));
    adapter_->HuxMacType = 0x0000000C;
    EXPECT_EQ(_HuxPostInitializeAdapterOs(adapter_), 0u);
    HUX_KERNEL_CONTEXT context;
    // This is a snapshot, so the interrupt byte written further down has to go through the mapped
    // pointer and not into this copy.
    std::memcpy(&context, Os()->KernelContext, sizeof(context)); // RAM mapped into the process
    EXPECT_EQ(context.Signature, HUX_KERNEL_CONTEXT_SIGNATURE);
    EXPECT_EQ(context.InterruptLine, 10u);
    EXPECT_EQ(context.MacType, 0x0Cu);
    EXPECT_EQ(context.RegisterSet, 0x12345000u);
    EXPECT_FALSE(_HuxHasInterruptOccurredOs(adapter_));
    // Setting the byte at offset 4 in the shared memory plays the kernel's part in reporting an
    // interrupt. The same query that was false just before must now be true.
    static_cast<UINT8*>(Os()->KernelContext)[4] = 1;
    EXPECT_TRUE(_HuxHasInterruptOccurredOs(adapter_));
    EXPECT_EQ(_HuxInitializeInterruptsOs(adapter_), 0u);
    EXPECT_EQ(_HuxUninitializeInterruptsOs(adapter_), 0u);

    // Counted after the open, so that release has to give back exactly one driver allocation.
    const size_t allocations = driver->live_allocations();
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    EXPECT_EQ(adapter_->OsDeviceDetails, nullptr);
    EXPECT_EQ(driver->live_allocations(), allocations - 1);
    EXPECT_EQ(driver->count(0x804, 4), 0u) << "the base driver keeps its regions";
    ExpectNoOutsideNamesInCommands();
}

TEST_F(AdapterOs, DeviceWithoutBaseDriverClaimsAndReleasesRegions) {
    StartWithDriver();
    ASSERT_EQ(Open(kTenGig, 0x60000000), 0u);
    EXPECT_TRUE(bus->regions_claimed(kTenGig));
    // The claim must be the last resource request of the open, and the matching release below must
    // name the same device handle.
    EXPECT_EQ(bus->resource_requests().back().function, 3u);
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    EXPECT_FALSE(bus->regions_claimed(kTenGig));
    EXPECT_EQ(bus->resource_requests().back().function, 4u);
    EXPECT_EQ(bus->resource_requests().back().handle, sim::PciBus::device_handle(kTenGig));
}

TEST_F(AdapterOs, TakingTheDeviceUnbindsAndReleaseBindsAgain) {
    StartWithDriver();
    // Printing has to be on before the open, or the messages checked with Logged would not be
    // there.
    HuxEnableDebugPrint(0x4400);
    ASSERT_EQ(Open(kNic0, 0x10000000), 0u);
    EXPECT_EQ(driver->count(0x804, 1), 1u);
    // The driver's marks are indexed by the first word of the location; 1 is the value this open
    // writes and 0 means free.
    EXPECT_EQ(driver->in_use_marks()[LocationOf(kNic0).Words[0]], 1);
    EXPECT_EQ(Os()->InUseMark, 1);
    // The name is kept in the record because the device no longer shows a bound driver after the
    // unbind, yet release has to bind it to the same one.
    EXPECT_EQ(std::string(Os()->DriverName), "tarskbe");
    EXPECT_EQ(Os()->Detached, 1);
    EXPECT_EQ(bus->bound_driver(kNic0), "");
    // Comparing the whole list also proves that the address was written once and in its full form
    // with the segment.
    EXPECT_EQ(bus->base_driver("tarskbe")->unbind_writes, (std::vector<std::string>{"0000:01:00.0"}));
    EXPECT_FALSE(host.exists("/sys/class/net/eth0"));
    EXPECT_TRUE(Logged("_HuxUnbindLinuxDriver Device 0000:01:00.0 unbind - success"));
    // With the base driver gone the regions are claimed.
    EXPECT_TRUE(bus->regions_claimed(kNic0));

    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    EXPECT_EQ(driver->in_use_marks()[LocationOf(kNic0).Words[0]], 0);
    EXPECT_FALSE(bus->regions_claimed(kNic0));
    EXPECT_EQ(bus->bound_driver(kNic0), "tarskbe");
    EXPECT_EQ(bus->base_driver("tarskbe")->bind_writes, (std::vector<std::string>{"0000:01:00.0"}));
    EXPECT_TRUE(host.exists("/sys/class/net/eth0"));
    EXPECT_TRUE(Logged("_HuxBindLinuxDriver Device 0000:01:00.0 unbind - success"));
    ExpectNoOutsideNamesInCommands();
}

TEST_F(AdapterOs, UnbindWaitIsBounded) {
    // The driver link stays in place after the unbind, so the wait can end only by running out.
    bus->base_driver("tarskbe")->link_lingers = true;
    StartWithDriver();
    HuxEnableDebugPrint(0x4000);
    const UINT64 start = host.now_ns();
    // Running out of time is not an error: the open still succeeds and just logs the lingering
    // link.
    ASSERT_EQ(Open(kNic0, 0x10000000), 0u);
    const UINT64 waited = host.now_ns() - start;
    // The limits are 5 and 7 seconds in nanoseconds, measured on the simulated host's clock.
    EXPECT_GE(waited, 5000000000ull);
    EXPECT_LT(waited, 7000000000ull);
    EXPECT_TRUE(Logged("still linked to tarskbe"));
    // A poll that left its handle open would add one descriptor per round and soon pass this
    // limit.
    EXPECT_LT(host.open_descriptors(), 10u) << "each poll closes its handle";
}

TEST_F(AdapterOs, FailedUnbindIsReturned) {
    bus->base_driver("tarskbe")->unbind_fails = true;
    StartWithDriver();
    // The error of the unbind comes back from the open, but the OS record already exists. Detached
    // stays 0, and TearDown still has a record to release.
    EXPECT_EQ(Open(kNic0, 0x10000000), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(Os()->Detached, 0);
    EXPECT_EQ(bus->bound_driver(kNic0), "tarskbe");
}

TEST_F(AdapterOs, InterfaceWithoutPciDriverIsBroughtDownAndUpAgain) {
    // A driver that does not list its devices under /sys/bus/pci/drivers.
    bus->add_interface("eth7", kTenGig, "oddnet").needs_binding = false;
    bus->update_interfaces(kTenGig);
    StartWithDriver();
    sim::NetInterface* eth7 = bus->interface("eth7");
    ASSERT_NE(eth7, nullptr);
    ASSERT_EQ(Open(kTenGig, 0x10000000), 0u);
    EXPECT_EQ(Os()->Detached, 1);
    EXPECT_EQ(std::string(Os()->InterfaceName), "eth7");
    // With no PCI driver to unbind, detaching consists of one flag write that clears IFF_UP.
    ASSERT_EQ(eth7->flag_writes.size(), 1u);
    EXPECT_EQ(eth7->flags & IFF_UP, 0);
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    // One write comes from the open and three from the release, which ends with the interface up.
    ASSERT_EQ(eth7->flag_writes.size(), 4u) << "up, down and up";
    EXPECT_NE(eth7->flags & IFF_UP, 0);
    ExpectNoOutsideNamesInCommands();
}

TEST_F(AdapterOs, InterfaceFlagQueryFailureStillSetsFlagsWithoutShell) {
    StartWithDriver();
    sim::NetInterface* eth0 = bus->interface("eth0");
    eth0->flags_query_fails = true;
    HuxEnableDebugPrint(0x4000);
    // A failed flag query counts as up, so the interface is not mistaken for one that is already
    // down.
    EXPECT_TRUE(_HuxIsLinuxDriverUp("eth0"));
    EXPECT_EQ(_HuxDownLinuxDriver("eth0"), 0u);
    EXPECT_EQ(eth0->flags & IFF_UP, 0);
    EXPECT_EQ(_HuxUpLinuxDriver("eth0"), 0u);
    EXPECT_NE(eth0->flags & IFF_UP, 0);
    EXPECT_TRUE(Logged("_HuxDownlinuxdriver the status query ioctl failed, down using system commnad"));
    eth0->flags_set_fails = true;
    // A failing flag write is returned as an error, whereas below, with no socket to be had, the
    // same call returns 0 and the interface reads as down.
    EXPECT_EQ(_HuxUpLinuxDriver("eth0"), HUX_IOCTL_FAILED);
    bus->set_sockets_fail(true);
    EXPECT_EQ(_HuxUpLinuxDriver("eth0"), 0u);
    EXPECT_FALSE(_HuxIsLinuxDriverUp("eth0"));
    ExpectNoOutsideNamesInCommands();
    EXPECT_TRUE(Commands().size() < 5u);
}

TEST_F(AdapterOs, DeviceHeldByAnotherUserIsRefused) {
    StartWithDriver();
    // Any open here writes 1, so 2 stands for a different holder.
    driver->in_use_marks()[LocationOf(kNic0).Words[0]] = 2;
    EXPECT_EQ(Open(kNic0, 0x10000000), 0xC86A201Au);
    EXPECT_EQ(adapter_->OsDeviceDetails, nullptr) << "refused before the record exists";
    // The mark is freed first, so the next open tests its own flags and not the earlier refusal.
    driver->in_use_marks()[LocationOf(kNic0).Words[0]] = 0;
    EXPECT_EQ(Open(kNic0, 0x80000000), 0u);
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
}

TEST_F(AdapterOs, ForcedBaseDriverPathSwitchesToDriverless) {
    StartWithDriver();
    // The base-driver path cannot be combined with either 0x80000000 or 0x10000000. Both opens
    // must fail without switching the global mode, which is why it is checked before the plain
    // 0x808 open.
    EXPECT_EQ(Open(kNic0, 0x80000808), HUX_OS_INIT_FAILED);
    EXPECT_EQ(Open(kNic0, 0x10000808), HUX_OS_INIT_FAILED);
    EXPECT_EQ(Global_VorlDriverLessMode, 0);
    const size_t resource_requests = bus->resource_requests().size();
    ASSERT_EQ(Open(kNic0, 0x808), 0u);
    EXPECT_EQ(Global_VorlDriverLessMode, 1);
    EXPECT_GE(adapter_->BaseDriverFileDescriptor, 0);
    EXPECT_EQ(std::string(Os()->InterfaceName), "eth0");
    // Driverless mode has no kernel driver to share memory with, so there is no context to map.
    EXPECT_EQ(Os()->KernelContext, nullptr);
    EXPECT_EQ(bus->resource_requests().size(), resource_requests) << "read from configuration space";
    EXPECT_EQ(static_cast<UINT32>(device_.ResourceCount), 3u);
    EXPECT_EQ(static_cast<UINT64>(device_.IoResource[0].MemoryAddress), kNicRegisters);
    // Taken while the base-driver socket is open; release must bring the count down by exactly
    // one.
    const size_t open = host.open_descriptors();
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    EXPECT_EQ(host.open_descriptors(), open - 1) << "the base-driver socket is closed";
    EXPECT_TRUE(bus->at(kNic0).enable_writes().empty()) << "a bound driver is left to itself";
}

TEST_F(AdapterOs, ForcedPathNeedsSocketAndInterface) {
    StartWithDriver();
    bus->set_sockets_fail(true);
    // The socket is needed before the interface is looked up, so this failure has its own code,
    // distinct from the missing interface below.
    EXPECT_EQ(Open(kNic0, 0x808), 0xC86A2015u);
    // A failed open can leave an OS record behind, so it is released before the same adapter is
    // opened for another device.
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    bus->set_sockets_fail(false);
    // This device has no network interface, so the lookup fails with the same code that
    // HuxGetDeviceConnectionName gives for it.
    EXPECT_EQ(Open(kTenGig, 0x808), 0xC86A2050u);
    EXPECT_EQ(Os()->InterfaceName[0], '\0');
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
}

TEST_F(AdapterOs, DriverlessDeviceIsEnabledAndDisabledThroughSysfs) {
    StartDriverless();
    HuxEnableDebugPrint(0x200);
    ASSERT_EQ(Open(kTenGig, 0x60000000), 0u);
    EXPECT_EQ(bus->at(kTenGig).enable_writes(), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(bus->at(kTenGig).enabled());
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter_), 0u);
    // The disable really writes "0".
    EXPECT_EQ(bus->at(kTenGig).enable_writes(), (std::vector<std::string>{"1", "0"}));
    EXPECT_FALSE(bus->at(kTenGig).enabled());
    EXPECT_TRUE(Logged("Enabling device through sysfs"));
    EXPECT_TRUE(Logged("Disabling device through sysfs"));

    // The device has a bound driver, so enabling is skipped and still reported as success, with
    // nothing written to its enable file.
    EXPECT_EQ(_HuxOsPciDeviceEnableSysfs(LocationOf(kNic0)), 0u);
    EXPECT_TRUE(Logged("Detected system driver - skipping device enabling through sysfs"));
    EXPECT_TRUE(bus->at(kNic0).enable_writes().empty());
    // With the enable file gone the disable cannot be written; that is logged, but the call
    // returns 0.
    host.remove("/sys/bus/pci/devices/" + kStorage.text() + "/enable");
    EXPECT_EQ(_HuxOsPciDeviceDisableSysfs(LocationOf(kStorage)), 0u);
    EXPECT_TRUE(Logged("Could not disable device through sysfs"));
    ExpectNoOutsideNamesInCommands();
}

TEST_F(AdapterOs, ReleaseWithoutOsRecordSendsNothing) {
    StartWithDriver();
    // The adapter is set up but never opened, so it has no OS record and release must not send a
    // region request. A null adapter is accepted as well.
    HUX_ADAPTER_STRUCTURE* adapter = Adapter(kTenGig);
    const size_t before = driver->count(0x804, 4);
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter), 0u);
    EXPECT_EQ(driver->count(0x804, 4), before);
    EXPECT_EQ(_HuxReleaseAdapterOs(nullptr), 0u);
}

TEST_F(AdapterOs, VirtualFunctionStopsBeforeResources) {
    StartWithDriver();
    HUX_ADAPTER_STRUCTURE* adapter = Adapter(kNic0);
    HUX_DEVICE_LOCATION vf = LocationOf(kNic0);
    vf.Words[1] = HUX_DEVICE_SIGNATURE;
    vf.Vf.IsVirtualDevice = 1;
    const size_t requests = bus->resource_requests().size();
    // Success is returned before any resource request is made, which the unchanged count confirms.
    EXPECT_EQ(_HuxInitializeAdapterOs(vf, &device_, adapter, 0x60000000), 0u);
    EXPECT_EQ(bus->resource_requests().size(), requests);
    // Adapter stored the physical location, and release sees just the record, so the virtual one
    // has to be put there first.
    adapter->DeviceLocation = vf;
    EXPECT_EQ(_HuxReleaseAdapterOs(adapter), 0u);
}

// ---- interface names ---------------------------------------------------------------------

TEST_F(AdapterOs, ConnectionNameNeedsRoomForTheTerminator) {
    StartWithDriver();
    HUX_DEVICE_LOCATION location = LocationOf(kNic1);
    CHAR name[16];
    std::memset(name, 'x', sizeof(name));
    // The name needs 5 bytes with its terminator. The first call writes 5 into size and leaves the
    // buffer alone, so the second can reuse size as it stands.
    UINT32 size = 4; // "eth1" without its terminator
    EXPECT_EQ(HuxGetDeviceConnectionName(&location, name, &size), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(name[0], 'x');
    EXPECT_EQ(HuxGetDeviceConnectionName(&location, name, &size), 0u);
    EXPECT_STREQ(name, "eth1");
    size = 0;
    EXPECT_EQ(HuxGetDeviceConnectionName(&location, name, &size), 1u);
    EXPECT_EQ(HuxGetDeviceConnectionName(nullptr, name, &size), 1u);
    HUX_DEVICE_LOCATION none = LocationOf(kTenGig);
    // Room is restored so that the error can come only from the missing interface.
    size = 16;
    EXPECT_EQ(HuxGetDeviceConnectionName(&none, name, &size), 0xC86A2050u);
}

TEST_F(AdapterOs, SecondInterfaceOfADeviceWins) {
    StartWithDriver();
    // The device already has eth0. The scan does not stop at the first match: the later name
    // replaces it and the duplicate is logged.
    bus->add_interface("eth9", kNic0, "tarskbe");
    HuxEnableDebugPrint(0x4000);
    CHAR name[HUX_OS_INTERFACE_NAME_BYTES];
    EXPECT_EQ(_HuxScanDevicesForMatchingLocation(LocationOf(kNic0), name), 0u);
    EXPECT_STREQ(name, "eth9");
    EXPECT_TRUE(Logged("There was more than one name for interface 0000:01:00.0. Current name eth9"));
}

TEST_F(AdapterOs, InterfacesFoundThroughTheirBusInformation) {
    StartWithDriver();
    sim::NetInterface& hidden = bus->add_interface("enp4s0", kTenGig, "other");
    hidden.needs_binding = false;
    // The device's own directory does not list the interface, so the scan has to ask interfaces
    // for their bus information to find the match.
    hidden.listed_in_device = false;
    bus->update_interfaces(kTenGig); // under /sys/class/net only
    CHAR name[HUX_OS_INTERFACE_NAME_BYTES];
    EXPECT_EQ(_HuxScanDevicesForMatchingLocation(LocationOf(kTenGig), name), 0u);
    EXPECT_STREQ(name, "enp4s0");

    // Without /sys/class/net the names eth0 to eth127 are asked.
    sim::NetInterface& eth5 = bus->add_interface("eth5", kTenGig, "other");
    eth5.needs_binding = false;
    eth5.listed_in_device = false;
    bus->update_interfaces(kTenGig);
    // enp4s0 still exists but does not fit the ethN pattern, so with the directory gone eth5 is
    // the one that can be found. The buffer still holds the old name, which shows that it is
    // overwritten.
    host.remove("/sys/class/net");
    EXPECT_EQ(_HuxScanDevicesForMatchingLocation(LocationOf(kTenGig), name), 0u);
    EXPECT_STREQ(name, "eth5");
}

TEST_F(AdapterOs, BusInformationTextWithAndWithoutSegment) {
    StartWithDriver();
    sim::NetInterface* eth0 = bus->interface("eth0");
    // One socket serves all the lookups; the callee leaves it open and the test closes it.
    const int socket = hux::host().socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(socket, 0);
    struct Case {
        const char* text;
        UINT32 segment, bus, device, function;
    };
    // Numbers are hexadecimal in either case, so "1a" gives 0x1A and "0A" gives 0xA. A character
    // that is no hex digit counts as zero, so "0g" gives bus 0.
    for (const Case& c : {Case{"0000:03:00.1", 0, 3, 0, 1}, Case{"03:00.1", 0x42, 3, 0, 1},
                          Case{"0002:1a:1f.7", 2, 0x1A, 0x1F, 7}, Case{"0g:0A.2", 0x42, 0, 0xA, 2}}) {
        eth0->bus_info = c.text;
        HUX_DEVICE_LOCATION location{};
        // A marker value: text without a segment must leave it at 0x42, while "0000:" must
        // overwrite it with 0.
        location.Pci.Segment = 0x42;
        ASSERT_EQ(_HuxGetDeviceFromName("eth0", socket, &location), 0u) << c.text;
        EXPECT_EQ(location.Pci.Segment, c.segment) << c.text;
        EXPECT_EQ(location.Pci.Bus, c.bus) << c.text;
        EXPECT_EQ(location.Pci.Device, c.device) << c.text;
        EXPECT_EQ(location.Pci.Function, c.function) << c.text;
    }
    HUX_DEVICE_LOCATION location{};
    EXPECT_EQ(_HuxGetDeviceFromName("nosuch", socket, &location), HUX_PCI_INVALID_SLOT);
    (void)hux::host().close(socket);
    // The bad character still takes up a digit place: 1, then 0x1F, then 0x1F * 16 + 0 = 0x1F0.
    EXPECT_EQ(_HuxLinuxAsciiToHex("1fz", 3), 0x1F0u);
}

} // namespace
