// The bus scan with the driver (configuration reads over every slot) and
// without it (the sysfs device directory), and the device descriptions both
// give.
#include <cstring>

#include "os/hwbus_i.h"
#include "pci_fixture.h"
#include "os/pci_i.h"

namespace {

using hux_test::PciMachineTest;

// Compares what a bus scan reports with the machine the fixture built, and the driver's scan with
// the sysfs one. ScanAll supplies the locations. Words and ExpectedWords reduce both sides to slot
// words, so order and content are checked together, while DescribeAll turns each location into a
// Described that can be compared as a whole. The remaining tests cover buffer limits, bad
// parameters, a machine without devices and a missing sysfs directory. Tests that empty the
// machine or remove the directory do so after the start.
struct Described {
    UINT32 word;
    UINT16 vendor, device, subvendor, subdevice;
    UINT8 revision, subclass;
    UINT32 device_class, resources;
    std::vector<std::pair<UINT32, UINT64>> bars;
    bool operator==(const Described&) const = default;
};

// The list is taken by value because the information call needs a pointer to a location that is
// not const.
std::vector<Described> DescribeAll(std::vector<HUX_DEVICE_LOCATION> list) {
    std::vector<Described> out;
    for (HUX_DEVICE_LOCATION& location : list) {
        HUX_DEVICE device;
        EXPECT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
        Described d{location.Words[0],
                    static_cast<UINT16>(device.VendorId),
                    static_cast<UINT16>(device.DeviceId),
                    static_cast<UINT16>(device.SubVendorId),
                    static_cast<UINT16>(device.SubSystemId),
                    static_cast<UINT8>(device.RevisionId),
                    static_cast<UINT8>(device.SubClass),
                    static_cast<UINT32>(device.Class),
                    static_cast<UINT32>(device.ResourceCount),
                    {}};
        // Only the first ResourceCount entries are compared. The device structure is not
        // initialised here, so later entries must not be read.
        for (UINT32 i = 0; i < device.ResourceCount; ++i)
            d.bars.emplace_back(static_cast<UINT32>(device.IoResource[i].Type),
                                static_cast<UINT64>(device.IoResource[i].MemoryAddress));
        out.push_back(d);
    }
    return out;
}

std::vector<UINT32> Words(const std::vector<HUX_DEVICE_LOCATION>& list) {
    std::vector<UINT32> words;
    for (const auto& location : list)
        words.push_back(location.Words[0]);
    return words;
}

// The simulated bus supplies the expected order, so a scan that finds everything in another order
// fails too.
std::vector<UINT32> ExpectedWords(const sim::PciBus& bus) {
    std::vector<UINT32> words;
    for (const sim::PciFunction* function : bus.functions())
        words.push_back(function->address().slot_word());
    return words;
}

TEST_F(PciMachineTest, DriverScanFindsEveryFunctionInOrder) {
    StartWithDriver();
    const auto list = ScanAll();
    EXPECT_EQ(Words(list), ExpectedWords(*bus));
    EXPECT_EQ(list.size(), 13u);
    // Scan locations carry only their first word.
    for (const auto& location : list)
        EXPECT_EQ(location.Words[1] | location.Words[2] | location.Words[3], 0u);
}

// The count is taken after the start, so configuration reads made during start-up are left out.
TEST_F(PciMachineTest, DriverScanProbesEverySegmentBusAndDevice) {
    StartWithDriver();
    driver->clear_requests();
    const UINT64 before = bus->config_requests();
    EXPECT_EQ(HuxGetDeviceCount(), 13u);
    // 255 x 256 x 32 function-0 reads, a header read for each of the nine
    // devices and seven function probes for each of the three multi-function
    // ones.
    EXPECT_EQ(bus->config_requests() - before, 255ull * 256 * 32 + 9 + 3 * 7);
}

TEST_F(PciMachineTest, SysfsScanMatchesTheDriverScan) {
    // The driver is set up step by step here so that byte recording is off before Start and before
    // the two million reads of the full scan.
    InstallDriver();
    bus->attach(*driver);
    driver->set_record_bytes(false);
    ASSERT_EQ(Start(), 0u);
    const auto with_driver = DescribeAll(ScanAll());

    // Switching the mode flag sends the next scan through sysfs without a restart, so both
    // descriptions come from the same machine.
    Global_VorlDriverLessMode = 1;
    const auto without_driver = DescribeAll(ScanAll());
    EXPECT_EQ(with_driver, without_driver);
    // Two empty lists would also compare equal, so the size is checked as well.
    ASSERT_EQ(with_driver.size(), 13u);
}

TEST_F(PciMachineTest, ScanIntoSmallBufferStopsAtCapacityAndKeepsCount) {
    StartDriverless();
    // The list has room for five but the call is told three, so a write past the stated capacity
    // lands in entry 3 and is seen without leaving the buffer.
    std::vector<HUX_DEVICE_LOCATION> list(5);
    std::memset(list.data(), 0x5A, list.size() * sizeof(HUX_DEVICE_LOCATION));
    UINT32 count = 3;
    // A full buffer counts as success: the caller gets 3 and no hint that ten more functions
    // exist.
    EXPECT_EQ(HuxScanPciBus(list.data(), &count), 0u);
    EXPECT_EQ(count, 3u);
    const auto expected = ExpectedWords(*bus);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].Words[0], expected[i]);
        EXPECT_EQ(list[i].Words[1], 0x5A5A5A5Au) << "the other bytes are left alone";
    }
    EXPECT_EQ(list[3].Words[0], 0x5A5A5A5Au);
}

TEST_F(PciMachineTest, MultiFunctionDeviceListsItsFunctionsInOrder) {
    StartWithDriver();
    std::vector<UINT8> functions;
    for (const auto& location : ScanAll())
        if (location.Pci.Bus == 1)
            functions.push_back(static_cast<UINT8>(location.Pci.Function));
    // The missing function 2 must not end the search, since function 3 follows it.
    EXPECT_EQ(functions, (std::vector<UINT8>{0, 1, 3}));
}

TEST_F(PciMachineTest, MaxFunctionOfTheMultiFunctionDevice) {
    StartDriverless();
    HUX_DEVICE_LOCATION location = hux_test::LocationOf(kNic1);
    // A leftover register number in the location must not affect the answer. The query also starts
    // from function 1, so it cannot rely on being given function 0.
    location.Pci.Dword = 5;
    UINT32 max = 99;
    EXPECT_EQ(HuxGetPciMaxFunction(&location, &max), 0u);
    // The result is the highest function number, not the number of functions, which is also 3
    // here.
    EXPECT_EQ(max, 3u);
    EXPECT_EQ(HuxGetPciMaxFunction(nullptr, &max), 1u);
    EXPECT_EQ(HuxGetPciMaxFunction(&location, nullptr), 1u);
}

TEST_F(PciMachineTest, EmptyMachineIsScannedFiveTimes) {
    StartDriverless();
    for (const sim::PciFunction* function : bus->functions())
        bus->remove_function(function->address());
    HuxEnableDebugPrint(0x400000);
    UINT32 count = 7;
    // A null list gives the not-enough-space status even when the count is 0, so callers must look
    // at the count.
    EXPECT_EQ(HuxScanPciBus(nullptr, &count), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(HuxGetDeviceCount(), 0u);
    size_t retries = 0;
    for (const auto& line : LogLines())
        retries += line == "Reattempting scan of PCI bus - no devices were located." ? 1 : 0;
    // Two scans ran above, one for the list and one for the device count, and each logs the
    // message five times.
    EXPECT_EQ(retries, 10u);
    EXPECT_EQ(HuxScanPciBus(nullptr, nullptr), 1u);
}

TEST_F(PciMachineTest, SysfsScanWithoutDirectoryFails) {
    StartDriverless();
    host.remove("/sys/bus/pci/devices");
    UINT32 found = 9;
    EXPECT_EQ(_HuxReadPciDeviceSysfs(nullptr, 0, &found), HUX_OS_INIT_FAILED);
    // The count is cleared even on failure, so the earlier 9 cannot be mistaken for a result.
    EXPECT_EQ(found, 0u);
}

TEST_F(PciMachineTest, ScanForDevicesTurnsCountOnlyAnswerIntoSuccess) {
    StartDriverless();
    UINT32 count = 0;
    // Unlike HuxScanPciBus, which answers a null list with not-enough-space, this call reports
    // plain success and still gives the count. A null count remains an error.
    EXPECT_EQ(HuxScanForDevices(nullptr, &count), 0u);
    EXPECT_EQ(count, 13u);
    EXPECT_EQ(HuxScanForDevices(nullptr, nullptr), 1u);
    EXPECT_EQ(HuxScanForPhysicalDevices(nullptr, &count), 0u);
}

} // namespace
