// The generic routines that reach an opened adapter's configuration space
// (MSI and MSI-X discovery, MAC registers through an address/data pair,
// 16-bit words), the command-register set-up, the I/O address of a device
// record, the interrupt and in-use calls, DMA memory bound to an adapter
// and the EEPROM fallbacks on a module that serves only the word slots.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace hux_test {
namespace {

// These cases run the generic routines against simulated PCI functions, whose configuration space
// they can peek, poke or hook, and compare outputs, stored values, access counts and log lines.
// The fixtures differ in what is running: two adapters opened without the driver, the same plus an
// address/data register pair, no open adapter at all, or one adapter opened with the driver.
// Set-up goes from the machine to the library, then to the fake module and the opening, because a
// device needs a module to serve it. The log helpers search the lines gathered so far, so counts
// add up within a case.
bool HasLine(const sim::SimHost& host, const std::string& text) {
    const auto lines = DebugLines(host);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// rfind with position 0 can match at the start of the line alone, so this is a starts-with test;
// the same text further along a line isn't counted.
size_t CountLines(const sim::SimHost& host, const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : DebugLines(host))
        count += line.rfind(prefix, 0) == 0 ? 1u : 0u;
    return count;
}

class OpenedAdapterTest : public MachineTest {
  protected:
    // A fatal failure in SetUp keeps the case body from running, so the cases can use both handles
    // without checking them.
    void SetUp() override {
        MachineTest::SetUp();
        StartDriverless();
        InstallFake();
        ASSERT_EQ(Open(kFake0, &handle), 0u);
        ASSERT_EQ(Open(kFake1, &plain), 0u);
    }
    sim::PciFunction& Function(sim::PciAddress address) { return bus->at(address); }
    HUX_ADAPTER_HANDLE handle = nullptr; // MSI, MSI-X in BAR4
    HUX_ADAPTER_HANDLE plain = nullptr;  // no capabilities
};

TEST_F(OpenedAdapterTest, MsiCapabilityIsFoundInTheCapabilityList) {
    // 0xFFFF lies outside configuration space, so it can't be mistaken for a capability that was
    // found.
    UINT32 offset = 0xFFFF;
    BOOLEAN present = FALSE;
    EXPECT_EQ(_HuxGenericGetMsiCapabilities(handle, &offset, &present), 0u);
    EXPECT_EQ(present, TRUE);
    // 0x05 is the PCI capability ID of MSI; MSI-X has 0x11.
    EXPECT_EQ(offset, Function(kFake0).capability_offset(0x05));
    // Not found: both outputs are left as they were, and the answer is 0.
    offset = 0xFFFF;
    present = FALSE;
    EXPECT_EQ(_HuxGenericGetMsiCapabilities(plain, &offset, &present), 0u);
    EXPECT_EQ(present, FALSE);
    EXPECT_EQ(offset, 0xFFFFu);
}

TEST_F(OpenedAdapterTest, MsiXTableIsFoundThroughItsBaseAddressRegister) {
    // The interrupt mask isn't read from configuration space but asked of the module through this
    // slot.
    handle->NdiFunctions.HuxFuncGetAdapterMsiXInterruptMask = [](HUX_ADAPTER_HANDLE) -> UINT32 { return 0xFFFFu; };
    UINT32 mask = 0, table_offset = 0, capability = 0;
    HUX_PHYSICAL_ADDRESS table_bar = 0;
    BOOLEAN present = FALSE;
    EXPECT_EQ(_HuxGenericGetMsiXCapabilities(handle, &mask, &table_bar, &table_offset, &capability, &present), 0u);
    EXPECT_EQ(present, TRUE);
    EXPECT_EQ(capability, Function(kFake0).capability_offset(0x11));
    // The table/BIR dword is 0x00002004: BIR 4 (configuration offset 0x20),
    // a 64-bit BAR whose high half comes from offset 0x24.
    EXPECT_EQ(Function(kFake0).peek32(capability + 4), 0x00002004u);
    // The low three bits of the dword select the BAR and the rest is the offset: 0x2004 & 7 = 4,
    // at 0x10 + 4 * 4 = 0x20, and 0x2004 & ~7 = 0x2000.
    EXPECT_EQ(table_offset, 0x2000u);
    // The low four bits of a memory BAR are type flags, and the routine leaves them in its result.
    // They are masked here to compare the address: high half 2 and low half 0xFE200000.
    EXPECT_EQ(table_bar & ~0xFull, 0x2FE200000ull);
    EXPECT_EQ(table_bar, static_cast<UINT64>(Function(kFake0).peek32(0x24)) << 32 | Function(kFake0).peek32(0x20));
    EXPECT_EQ(mask, 0xFFFFu);

    // Nonzero starting values show which outputs are cleared. Unlike the MSI routine, this one
    // resets its outputs when nothing is found, apart from the capability offset.
    mask = table_offset = capability = 7;
    table_bar = 7;
    present = TRUE;
    EXPECT_EQ(_HuxGenericGetMsiXCapabilities(plain, &mask, &table_bar, &table_offset, &capability, &present), 0u);
    EXPECT_EQ(present, FALSE);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(table_bar, 0u);
    EXPECT_EQ(table_offset, 0u);
    EXPECT_EQ(capability, 7u); // untouched
}

TEST_F(OpenedAdapterTest, MsiXTableInA32BitBarHasNoHighHalf) {
    sim::PciFunction& function = Function(kFake0);
    const UINT32 capability = function.capability_offset(0x11);
    // Redirects the table to BAR0 at offset 0x10, whose neighbour at 0x14 is then filled with a
    // value that would show up in the upper 32 bits if it were taken as a high half.
    function.poke32(capability + 4, 0x00000100u); // BIR 0, offset 0x100
    function.poke32(0x14, 0xDEADBEEFu);           // not a high half
    UINT32 mask = 0, table_offset = 0, found = 0;
    HUX_PHYSICAL_ADDRESS table_bar = 0;
    BOOLEAN present = FALSE;
    EXPECT_EQ(_HuxGenericGetMsiXCapabilities(handle, &mask, &table_bar, &table_offset, &found, &present), 0u);
    EXPECT_EQ(table_bar, function.peek32(0x10));
    EXPECT_EQ(table_bar >> 32, 0u);
    EXPECT_EQ(table_offset, 0x100u);
}

// MAC registers behind an address/data pair at 0x98/0x9C of the
// configuration space.
class CsrWindowTest : public OpenedAdapterTest {
  protected:
    static constexpr UINT32 kAddress = 0x98; // configuration dword 38
    static constexpr UINT32 kData = 0x9C;    // configuration dword 39
    // The top bit of the address dword opens the window; the other 31 bits select the register.
    static constexpr UINT32 kEnable = 0x80000000u;
    void SetUp() override {
        OpenedAdapterTest::SetUp();
        sim::PciFunction& function = Function(kFake0);
        // Logs address writes in order and stores the value, because the two data hooks read the
        // selected register back from this dword.
        function.on_write(kAddress, [this](uint32_t, uint32_t value, uint32_t& stored) {
            address_writes.push_back(value);
            stored = value;
        });
        // A data write reaches a register only while the window is open: with 0x80005B50 in the
        // address dword it goes to csr[0x5B50]. With the window closed it changes nothing but the
        // stored dword.
        function.on_write(kData, [this, &function](uint32_t, uint32_t value, uint32_t& stored) {
            const uint32_t address = function.peek32(kAddress);
            if ((address & kEnable) != 0)
                csr[address & ~kEnable] = value;
            stored = value;
        });
        // An open window answers from the map, where a register not written before reads as 0; a
        // closed one answers with the stored dword.
        function.on_read(kData, [this, &function](uint32_t, uint32_t stored) -> uint32_t {
            const uint32_t address = function.peek32(kAddress);
            return (address & kEnable) != 0 ? csr[address & ~kEnable] : stored;
        });
        HUX_PCI_CSR_IO_MODE_INFORMATION& info = handle->PciCsrIoInfo;
        // The record counts in dwords, not bytes, hence 0x98 / 4 = 38 and 0x9C / 4 = 39. Both
        // offsets and the mask must be nonzero for the access routines to work.
        info.PciIoAddrOffset = kAddress / 4;
        info.PciIoDataOffset = kData / 4;
        info.PciIoAddrEnMask = kEnable;
        (void)HuxInitializeSpinLock(&info.SpinLock);
    }
    // The lock lives inside the adapter's record, so it is released before the base class tears
    // down what it set up.
    void TearDown() override {
        (void)HuxFreeSpinLock(&handle->PciCsrIoInfo.SpinLock);
        OpenedAdapterTest::TearDown();
    }
    std::vector<uint32_t> address_writes;
    std::map<uint32_t, uint32_t> csr; // the registers behind the pair
};

TEST_F(CsrWindowTest, RegisterAccessSelectsReadsAndClosesTheWindow) {
    csr[0x5B50] = 0x12345678;
    UINT32 value = 0;
    EXPECT_EQ(_HuxGenericReadMacRegister32Pci(handle, 0x5B50, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    // The first write selects the register with the enable bit set; the second repeats the address
    // without the bit, which closes the window after the data access.
    EXPECT_EQ(address_writes, (std::vector<uint32_t>{0x80005B50u, 0x00005B50u}));
    address_writes.clear();
    EXPECT_EQ(_HuxGenericWriteMacRegister32Pci(handle, 0x0008, 0xCAFEF00Du), 0u);
    EXPECT_EQ(csr[0x0008], 0xCAFEF00Du);
    EXPECT_EQ(address_writes, (std::vector<uint32_t>{0x80000008u, 0x00000008u}));
    // Installed in the operation table, the public calls go through it.
    handle->NdiFunctions.HuxFuncReadMacRegister32 = _HuxGenericReadMacRegister32Pci;
    // Reads back what the direct write above left in register 0x0008.
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x0008, &value), 0u);
    EXPECT_EQ(value, 0xCAFEF00Du);
}

TEST_F(CsrWindowTest, IncompleteConfigurationTouchesNothing) {
    HuxEnableDebugPrint(0x6);
    // The counts are taken before the loop, so a single configuration access by a refused call
    // would show up in the comparison at the end.
    const uint64_t writes = Function(kFake0).config_writes();
    const uint64_t reads = Function(kFake0).config_reads();
    // Each round zeroes one of the three fields and leaves the other two valid, so a missing field
    // has to be noticed on its own.
    for (int field = 0; field < 3; ++field) {
        HUX_PCI_CSR_IO_MODE_INFORMATION saved = handle->PciCsrIoInfo;
        (field == 0   ? handle->PciCsrIoInfo.PciIoAddrOffset
         : field == 1 ? handle->PciCsrIoInfo.PciIoDataOffset
                      : handle->PciCsrIoInfo.PciIoAddrEnMask) = 0;
        UINT32 value = 0x77;
        EXPECT_EQ(_HuxGenericReadMacRegister32Pci(handle, 0x10, &value), 1u);
        EXPECT_EQ(value, 0x77u);
        EXPECT_EQ(_HuxGenericWriteMacRegister32Pci(handle, 0x10, 1), 1u);
        handle->PciCsrIoInfo = saved;
    }
    EXPECT_EQ(Function(kFake0).config_writes(), writes);
    EXPECT_EQ(Function(kFake0).config_reads(), reads);
    // Three rounds with one read and one write each give six lines.
    EXPECT_EQ(CountLines(host, "Improper PCI I/O registers configuration"), 6u);
}

TEST_F(OpenedAdapterTest, InterruptAndInUseCallsCheckTheirHandle) {
    HuxEnableDebugPrint(0x1);
    // No record lies at this address, so the calls have to look the handle up in the table before
    // they follow it.
    HUX_ADAPTER_HANDLE stale = reinterpret_cast<HUX_ADAPTER_HANDLE>(0x40);
    EXPECT_FALSE(HuxHasInterruptOccurred(stale));
    EXPECT_EQ(HuxInitializeInterrupts(stale), 1u);
    EXPECT_EQ(HuxUninitializeInterrupts(stale), 1u);
    EXPECT_EQ(HuxMarkAdapterNotInUse(stale), 0xC86A2001u);
    EXPECT_TRUE(HasLine(host, "Invalid Adapter Handle - Couldnt mark adapter"));
    // Without the driver the OS side answers for itself: no interrupt, the
    // interrupt requests fail with 1, and the mark is refused.
    EXPECT_FALSE(HuxHasInterruptOccurred(handle));
    EXPECT_EQ(HuxInitializeInterrupts(handle), 1u);
    EXPECT_EQ(HuxUninitializeInterrupts(handle), 1u);
    // The answer differs from the 0xC86A2001 of the stale handle: this handle was accepted, and
    // the refusal came later.
    EXPECT_EQ(HuxMarkAdapterNotInUse(handle), 0xC86A201Au);
}

TEST_F(OpenedAdapterTest, EepromFallbacksWorkOnTheWordSlotsAlone) {
    // A reference to the fake's EEPROM contents, so values set here are what the word slots serve,
    // and writes through the library can be read back from it.
    auto& words = FakeModule::Get().words;
    words[0] = 0x1B00;
    words[1] = 0x3C21;
    words[2] = 0x5E4D;
    words[8] = 0x1234;
    words[9] = 0x5678;
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    // Each word holds two address bytes, low byte first: 0x1B00 gives 00 1B, 0x3C21 gives 21 3C
    // and 0x5E4D gives 4D 5E.
    const UINT8 expected_mac[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(std::memcmp(mac, expected_mac, 6), 0);
    UINT8 new_mac[6] = {0x02, 0x00, 0xC0, 0xFF, 0xEE, 0x01};
    ASSERT_EQ(HuxWriteMacAddressToEeprom(handle, HUX_MAC_ADDRESS_LAN, new_mac), 0u);
    // The same order applies when writing: bytes 02 00 become 0x0002, C0 FF become 0xFFC0 and EE
    // 01 become 0x01EE.
    EXPECT_EQ(words[0], 0x0002);
    EXPECT_EQ(words[1], 0xFFC0);
    EXPECT_EQ(words[2], 0x01EE);
    UINT32 part_number = 0;
    ASSERT_EQ(HuxReadPartNumber(handle, &part_number), 0u);
    // Word 8 is the upper half and word 9 the lower: 0x1234 << 16 | 0x5678.
    EXPECT_EQ(part_number, 0x12345678u);
    // The erase writes every word of the EEPROM with 0xFFFF.
    std::fill(words.begin(), words.end(), 0x0000);
    // The words were zeroed just before, so each 0xFFFF found below was put there by the erase.
    ASSERT_EQ(HuxEraseEepromImage(handle), 0u);
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](UINT16 w) { return w == 0xFFFF; }));
}

// ---- device utilities without an open adapter -------------------------------

class DeviceUtilityTest : public MachineTest {
  protected:
    // No module is installed here, so a case can first see the answers without one and then
    // install the fake itself.
    void SetUp() override {
        MachineTest::SetUp();
        StartDriverless();
    }
};

TEST_F(DeviceUtilityTest, IoAddressIsTheFirstPortResource) {
    HUX_DEVICE device{};
    PORT_ADDR port = 0x5555;
    // The record is zero-filled and carries no signature yet. The answer is 0 and the port is
    // overwritten, not left at 0x5555.
    EXPECT_EQ(_HuxGenericGetIoAddress(nullptr, &device, &port), 0u);
    EXPECT_EQ(port, 0u);
    device.Signature = HUX_DEVICE_SIGNATURE;
    // Three resources: a memory one that must be skipped, then two port ones, of which the first
    // must win.
    device.ResourceCount = 3;
    device.IoResource[0].Type = HuxIoResourceMemory;
    device.IoResource[0].MemoryAddress = 0xFE000000u;
    device.IoResource[1].Type = HuxIoResourcePorts;
    device.IoResource[1].MemoryAddress = 0x1E020u;
    device.IoResource[2].Type = HuxIoResourcePorts;
    device.IoResource[2].MemoryAddress = 0xD000u;
    EXPECT_EQ(_HuxGenericGetIoAddress(nullptr, &device, &port), 0x1E020u);
    EXPECT_EQ(port, 0xE020u); // its low 16 bits
    // The scanned record of a device with an I/O BAR.
    bus->at(kFake1).io_bar(2, 0xE000, 0x20);
    // The BAR has to exist before HuxGetDeviceInformation runs, since the resources of the record
    // come from that scan.
    HUX_DEVICE_LOCATION location = PlainLocation(kFake1);
    HUX_DEVICE scanned{};
    ASSERT_EQ(HuxGetDeviceInformation(&location, &scanned), 0u);
    EXPECT_EQ(_HuxGenericGetIoAddress(nullptr, &scanned, &port), 0xE000u);
    EXPECT_EQ(port, 0xE000u);
}

TEST_F(DeviceUtilityTest, FamilyAndSupportQuestionsWithoutAModuleForTheDevice) {
    EXPECT_EQ(HuxGetDeviceFamily(nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(HuxIsSupportedDeviceLocation(nullptr));
    EXPECT_FALSE(HuxIsSupportedDevice(nullptr));
    HUX_DEVICE_LOCATION location = PlainLocation(kFake0);
    // The device is present on the bus, but with no module to claim it the family is the same
    // 0xFFFFFFFF as for a null location.
    EXPECT_EQ(HuxGetDeviceFamily(&location), 0xFFFFFFFFu);
    InstallFake(8);
    // The family is the 8 handed to InstallFake above.
    EXPECT_EQ(HuxGetDeviceFamily(&location), 8u);
    EXPECT_TRUE(HuxIsSupportedDeviceLocation(&location));
    PCI_DEVICE image{};
    ASSERT_EQ(HuxGetPciDeviceInformation(location, &image, 16), 0u);
    EXPECT_TRUE(HuxIsSupportedDevice(&image));
    // An image whose identity no scanned device has.
    image.DeviceId = 0x0BAD;
    EXPECT_FALSE(HuxIsSupportedDevice(&image));
}

// ---- on the driver road ------------------------------------------

class DriverAdapterTest : public MachineTest {
  protected:
    // Same order as the other fixtures, but the library starts with the driver, which the word
    // writes to configuration space below depend on.
    void SetUp() override {
        MachineTest::SetUp();
        StartWithDriver();
        InstallFake();
        ASSERT_EQ(Open(kFake0, &handle), 0u);
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(DriverAdapterTest, DmaMemoryIsLoggedOncePerCallingLineAndTheMarkIsTaken) {
    HuxEnableDebugPrint(0x200000);
    std::vector<void*> blocks;
    std::vector<UINT64> physical(3, 0);
    for (int i = 0; i < 2; ++i) {
        // File and line are passed by hand, so both rounds appear to come from the same calling
        // line and share one log line.
        void* block = _HuxAllocateDeviceDmaMemory(handle, 4096, 4096, &physical[i], "ring.cpp", 77);
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
        EXPECT_NE(physical[i], 0u);
        EXPECT_EQ(physical[i] % 4096, 0u);
    }
    // Without a physical-address pointer the block still comes.
    void* third = _HuxAllocateDeviceDmaMemory(handle, 256, 64, nullptr, "ring.cpp", 78);
    ASSERT_NE(third, nullptr);
    blocks.push_back(third);
    EXPECT_EQ(CountLines(host, "Device DMA memory allocation called from file ring.cpp line 77"), 1u);
    EXPECT_EQ(CountLines(host, "Device DMA memory allocation called from file ring.cpp line 78"), 1u);
    EXPECT_EQ(CountLines(host, "Physical: 0x"), 3u);
    char expected[96];
    // The log shows the physical address as two 32-bit halves, so the expected text splits it the
    // same way.
    std::snprintf(expected, sizeof(expected), "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: 4096, Alignment: 4096",
                  static_cast<unsigned>(physical[0] >> 32), static_cast<unsigned>(physical[0]), blocks[0]);
    EXPECT_TRUE(HasLine(host, expected));
    for (void* block : blocks)
        _HuxFreeDeviceDmaMemory(handle, block, "ring.cpp", 90);
    EXPECT_EQ(CountLines(host, "File ring.cpp, Line 90, Freeing virtual address"), 3u);
    // Nothing for a NULL handle or address.
    EXPECT_EQ(_HuxAllocateDeviceDmaMemory(nullptr, 64, 64, nullptr, "ring.cpp", 99), nullptr);
    _HuxFreeDeviceDmaMemory(handle, nullptr, "ring.cpp", 91);
    _HuxFreeDeviceDmaMemory(nullptr, blocks[0], "ring.cpp", 92);
    EXPECT_EQ(CountLines(host, "File ring.cpp, Line 9"), 3u);
    EXPECT_EQ(CountLines(host, "Device DMA memory allocation called from file ring.cpp line 99"), 0u);

    // With the driver running the mark is taken; without it the same call answers 0xC86A201A.
    EXPECT_EQ(HuxMarkAdapterNotInUse(handle), 0u);
}

TEST_F(DriverAdapterTest, ConfigurationWordsAndTheCommandRegister) {
    EXPECT_EQ(_HuxReadPciExWord(handle, 0x00), 0xFADE);
    EXPECT_EQ(_HuxReadPciExWord(handle, 0x02), 0x0001);
    EXPECT_EQ(_HuxReadPciExWord(handle, 0x2E), 0x0100);
    // 0xE2 is the upper half of the dword at 0xE0, so the word must land there; the peek below
    // checks this without going through the library.
    EXPECT_EQ(_HuxWritePciExWord(handle, 0xE2, 0xBEEF), 0u);
    EXPECT_EQ(bus->at(kFake0).peek16(0xE2), 0xBEEF);
    EXPECT_EQ(_HuxReadPciExWord(handle, 0xE2), 0xBEEF);
    // The extended space.
    EXPECT_EQ(_HuxWritePciExWord(handle, 0x802, 0x1234), 0u);
    EXPECT_EQ(_HuxReadPciExWord(handle, 0x802), 0x1234);
    // Without the driver, single bytes and words cannot be written: the
    // command register set-up runs on the driver road.
    HuxEnableDebugPrint(0x400200);
    sim::PciFunction& function = bus->at(kFake1);
    // Clears the command register so that the set-up has something to change.
    function.poke16(4, 0x0000);
    HUX_DEVICE_LOCATION location = PlainLocation(kFake1);
    EXPECT_EQ(_HuxSetUpCommandRegister(&location, FALSE), 0u);
    // Memory space (0x2) and bus mastering (0x4) make 0x0006; I/O space (0x1) stays off because
    // the second argument is FALSE.
    EXPECT_EQ(function.command(), 0x0006);
    EXPECT_TRUE(HasLine(host, "Updating PCI command register to 0006."));
    // Already set: nothing written, nothing printed.
    const uint64_t writes = function.config_writes();
    const size_t lines = CountLines(host, "Updating PCI command register");
    EXPECT_EQ(_HuxSetUpCommandRegister(&location, FALSE), 0u);
    EXPECT_EQ(function.config_writes(), writes);
    EXPECT_EQ(CountLines(host, "Updating PCI command register"), lines);
    // I/O space on request; other bits are kept.
    function.poke16(4, 0x0400);
    EXPECT_EQ(_HuxSetUpCommandRegister(&location, TRUE), 0u);
    // The bit set beforehand survives and the three enable bits are added: 0x0400 | 0x0007 =
    // 0x0407.
    EXPECT_EQ(function.command(), 0x0407);
    EXPECT_EQ(_HuxSetUpCommandRegister(nullptr, TRUE), 1u);
}

} // namespace
} // namespace hux_test
