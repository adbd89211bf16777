// PCI Express extended configuration: dword access and the byte tail, the
// configuration store, parent bridges, hot-plug slots, payload alignment and
// the memory-mapped configuration window.
#include <cstring>
#include <numeric>

#include "os/huxbios.h"
#include "os/hwbus_i.h"
#include "pci_fixture.h"
#include "os/pci_i.h"
#include "os/pciexp_i.h"

namespace {

using hux_test::LocationOf;
using hux_test::PciMachineTest;

// Checks extended configuration access, the saved-configuration table, slot control and payload
// alignment on the simulated machine, with the driver or driverless as each test starts it. A
// typical test acts through a Hux call on a location, then looks at the simulated function
// directly with peek and poke, so the code under test is not its own witness. Tests that change a
// slot's options, add functions or damage the firmware tables do so before the start. The
// saved-location table is global, so power-off with saving must be paired with power-on with
// restoring. ConfigWindow repeats one test in both start modes.
class Extended : public PciMachineTest {
  protected:
    // Starts at 0x40 so that the standard header, and with it the function's identity, survives.
    // Neighbouring bytes differ by 7 and the values repeat only after 256 bytes, so a shifted or
    // swapped byte shows up: offset 0x40 gets 451 cut to 0xC3, offset 0x41 gets 0xCA.
    void FillPattern(sim::PciAddress address) {
        sim::PciFunction& f = bus->at(address);
        for (uint32_t i = 0x40; i < 4096; ++i)
            f.poke8(i, static_cast<uint8_t>(i * 7 + 3));
    }
};

// Offsets here count dwords, so the last valid one, 1023, is byte 0xFFC of the 4096-byte space,
// and 1024 is refused with 1.
TEST_F(Extended, DwordsUpTo1023) {
    StartWithDriver();
    bus->at(kTenGig).poke32(0xFFC, 0x11223344);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadPciExConfig32(LocationOf(kTenGig), 1023, &value), 0u);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(HuxReadPciExConfig32(LocationOf(kTenGig), 1024, &value), 1u);
    EXPECT_EQ(HuxReadPciExConfig32(LocationOf(kTenGig), 0, nullptr), 1u);
    EXPECT_EQ(HuxWritePciExConfig32(LocationOf(kTenGig), 0x200, 0xA5A5A5A5), 0u);
    EXPECT_EQ(bus->at(kTenGig).peek32(0x800), 0xA5A5A5A5u);
    EXPECT_EQ(HuxWritePciExConfig32(LocationOf(kTenGig), 1024, 0), 1u);
    // Each mask bit selects one byte of the dword. Mask 0x6 takes bytes 1 and 2 in place and
    // leaves the others zero, so 0xA5A5A5A5 reads as 0x00A5A500.
    EXPECT_EQ(HuxReadPciExConfigVariable(LocationOf(kTenGig), 0x200, 0x6, &value), 0u);
    EXPECT_EQ(value, 0x00A5A500u);
}

// This call takes a byte offset and a byte length. Whole dwords go first and only the remainder is
// read bytewise.
TEST_F(Extended, BlockReadWithByteTailThroughTheDriver) {
    StartWithDriver();
    FillPattern(kTenGig);
    UINT8 buffer[32];
    std::memset(buffer, 0xEE, sizeof(buffer));
    driver->clear_requests();
    EXPECT_EQ(HuxReadPciExConfigspace(LocationOf(kTenGig), 0x40, 28, buffer), 0u);
    for (UINT32 i = 0; i < 28; ++i)
        EXPECT_EQ(buffer[i], bus->at(kTenGig).peek8(0x40 + i)) << i;
    // The byte after the requested 28 must keep its fill value, which shows that the read does not
    // overrun its length.
    EXPECT_EQ(buffer[28], 0xEE);
    // 28 bytes are seven dwords, so no single-byte request (function 12) is sent. The 7-byte read
    // below is one dword plus three byte requests, which brings the count to 3.
    EXPECT_EQ(driver->count(0x804, 12), 0u);
    EXPECT_EQ(HuxReadPciExConfigspace(LocationOf(kTenGig), 0x100, 7, buffer), 0u);
    for (UINT32 i = 0; i < 7; ++i)
        EXPECT_EQ(buffer[i], bus->at(kTenGig).peek8(0x100 + i)) << i;
    EXPECT_EQ(driver->count(0x804, 12), 3u);
    // 4090 + 7 is 4097, one byte past the end, so the whole request is refused instead of being
    // shortened.
    EXPECT_EQ(HuxReadPciExConfigspace(LocationOf(kTenGig), 4090, 7, buffer), 1u);
}

// Without the driver only whole dwords are transferred, yet the calls still answer success. A
// caller that needs the last one to three bytes cannot tell from the status that they were not
// read or written.
TEST_F(Extended, DriverlessTailBytesAreSkippedAndZeroed) {
    StartDriverless();
    FillPattern(kTenGig);
    UINT8 buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(HuxReadPciExConfigspace(LocationOf(kTenGig), 0x100, 7, buffer), 0u);
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(buffer[i], bus->at(kTenGig).peek8(0x100 + i));
    // The buffer was filled with 0xEE, so zeros here prove that the tail was cleared and not
    // merely left untouched.
    EXPECT_EQ(buffer[4] | buffer[5] | buffer[6], 0);
    const UINT32 before = bus->at(kTenGig).peek32(0x104);
    const UINT8 data[6] = {1, 2, 3, 4, 5, 6};
    // Of the six bytes, 1 to 4 land as the dword 0x04030201, while 5 and 6 are dropped and the
    // dword at 0x104 keeps its value.
    EXPECT_EQ(HuxWritePciExConfigSpace(LocationOf(kTenGig), 0x100, 6, data), 0u);
    EXPECT_EQ(bus->at(kTenGig).peek32(0x100), 0x04030201u);
    EXPECT_EQ(bus->at(kTenGig).peek32(0x104), before);
}

// The 16-bit and 8-bit calls take byte offsets, whereas the variable call takes a dword offset and
// a byte mask.
TEST_F(Extended, NarrowWritesAreByteWrites) {
    StartWithDriver();
    driver->set_record_bytes(true);
    sim::PciFunction& f = bus->at(kTenGig);
    f.poke32(0x48, 0);
    EXPECT_EQ(HuxWritePciExConfig16(LocationOf(kTenGig), 0x4A, 0x1234), 0u);
    EXPECT_EQ(f.peek8(0x4A), 0x34);
    EXPECT_EQ(f.peek8(0x4B), 0x12);
    // A 16-bit write at 4095 would need byte 4096, so the limit depends on the width of the access
    // and not only on its start.
    EXPECT_EQ(HuxWritePciExConfig16(LocationOf(kTenGig), 4095, 1), 1u);
    EXPECT_EQ(HuxWritePciExConfig8(LocationOf(kTenGig), 4096, 1), 1u);

    f.poke32(0x50, 0);
    const size_t byte_writes = driver->count(0x804, 13);
    // Dword 0x14 is byte offset 0x50. Mask 0x5 picks bytes 0 and 2, which are not adjacent, so two
    // byte writes (function 13) are sent and bytes 1 and 3 stay zero.
    EXPECT_EQ(HuxWritePciExConfigVariable(LocationOf(kTenGig), 0x14, 0x5, 0x44332211), 0u);
    EXPECT_EQ(driver->count(0x804, 13) - byte_writes, 2u);
    EXPECT_EQ(f.peek32(0x50), 0x00330011u);
    // The value is not shifted to fit the mask: for the upper half, the data must already sit in
    // the upper 16 bits. The following steps build on this result, so their order matters.
    EXPECT_EQ(HuxWritePciExConfigVariable(LocationOf(kTenGig), 0x14, 0xC, 0xBEEF0000), 0u);
    EXPECT_EQ(f.peek32(0x50), 0xBEEF0011u);
    EXPECT_EQ(HuxWritePciExConfigVariable(LocationOf(kTenGig), 0x14, 0x3, 0x0000CAFE), 0u);
    EXPECT_EQ(f.peek32(0x50), 0xBEEFCAFEu);
    EXPECT_EQ(HuxWritePciExConfigVariable(LocationOf(kTenGig), 0x14, 0xF, 1), 0u);
    EXPECT_EQ(f.peek32(0x50), 1u);
    // An empty mask is refused as a bad parameter and is not treated as a write of nothing.
    EXPECT_EQ(HuxWritePciExConfigVariable(LocationOf(kTenGig), 0x14, 0x0, 1), 1u);
    EXPECT_EQ(HuxWritePciExConfigVariable(LocationOf(kTenGig), 1024, 0xF, 1), 1u);
}

TEST_F(Extended, ExtendedDeviceInformationAndCapabilitySearch) {
    StartWithDriver();
    HUX_DEVICE_LOCATION nic = LocationOf(kNic0);
    // The replacement ID is carried in the location itself. The image read below must therefore
    // show 0x1502, although the simulated function still holds 0x10C9.
    EXPECT_EQ(HuxSubstituteDeviceId(&nic, 0x1502, nullptr), 0u);
    std::vector<UINT8> image(4096, 0xEE);
    // The length is in dwords: 1024 of them fill the 4096-byte image exactly, and 1025 is refused.
    EXPECT_EQ(HuxGetPciExDeviceInformation(nic, image.data(), 1024), 0u);
    EXPECT_EQ(image[0] | image[1] << 8, 0x8086);
    EXPECT_EQ(image[2] | image[3] << 8, 0x1502);
    UINT32 offset = 0;
    // Capability 0x11 is MSI-X, which the fixture gives this NIC. 0x07, used below for the failing
    // search, is PCI-X, which it does not have.
    EXPECT_NE(HuxFindPciExCapability(image.data(), 0x11, &offset), nullptr);
    EXPECT_EQ(offset, bus->at(kNic0).capability_offset(0x11));
    EXPECT_EQ(HuxHasPciExCapability(nic, 0x11, &offset), 0u);
    EXPECT_EQ(HuxHasPciExCapability(nic, 0x07, &offset), HUX_PCI_CAPABILITY_NOT_FOUND);
    EXPECT_EQ(HuxGetPciExDeviceInformation(nic, image.data(), 1025), 1u);
    EXPECT_TRUE(_HuxIsMultiFunctionDevice(nic));
    EXPECT_FALSE(_HuxIsMultiFunctionDevice(LocationOf(kTenGig)));
}

// The usual two-step call: a null list yields the count along with a not-enough-space status, and
// the second call fills a list of that size. The 10-gigabit NIC comes last because bus 4 is the
// highest bus on segment 0.
TEST_F(Extended, SegmentZeroScanThroughExtendedReads) {
    StartDriverless();
    UINT32 count = 0;
    EXPECT_EQ(HuxScanPciExBus(nullptr, &count), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 12u) << "every function but the one on segment 1";
    std::vector<HUX_DEVICE_LOCATION> list(count);
    EXPECT_EQ(HuxScanPciExBus(list.data(), &count), 0u);
    EXPECT_EQ(list.back().Words[0], kTenGig.slot_word());
}

// ---- configuration store ----------------------------------------------------------

TEST_F(Extended, StoreAndRestoreAMultiFunctionDevice) {
    StartWithDriver();
    // Dword 1 starts with the command register at byte offset 4. The two functions get different
    // values, so a restore that mixed up their entries would be noticed.
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kNic0), 1, 0x0006), 0u);
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kNic3), 1, 0x0002), 0u);
    // Storing any one function saves the whole device: functions 0, 1 and 3 take entries 0, 1 and
    // 2. That is why function 3 is found at 2 and an unsaved device is offered entry 3.
    EXPECT_EQ(_HuxStoreConfigSpace(LocationOf(kNic1)), 0u);
    BOOLEAN is_new = TRUE;
    EXPECT_EQ(_HuxFindStorageForConfigSpace(LocationOf(kNic3), &is_new), 2);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(_HuxFindStorageForConfigSpace(LocationOf(kTenGig), &is_new), 3);
    EXPECT_TRUE(is_new);

    bus->at(kNic0).poke16(4, 0);
    bus->at(kNic3).poke16(4, 0);
    // The restore is asked for function 0 but must bring back function 3 as well. A device that
    // was never stored has nothing to restore and gets an error.
    EXPECT_EQ(_HuxRestoreConfigSpace(LocationOf(kNic0)), 0u);
    EXPECT_EQ(bus->at(kNic0).command(), 0x0006);
    EXPECT_EQ(bus->at(kNic3).command(), 0x0002);
    EXPECT_EQ(_HuxRestoreConfigSpace(LocationOf(kTenGig)), HUX_ADAPTER_HANDLE_INVALID);
}

// The table holds 32 spaces. The 30 added devices have a single function each and so use one entry
// apiece, and the 10-gigabit NIC and the display controller take the last two.
TEST_F(Extended, StoreRefusesAThirtyThirdSpace) {
    for (uint8_t device = 0; device < 30; ++device)
        bus->add_function(sim::PciAddress::at(8, device)).identity(0x8086, 0x1000 + device);
    StartDriverless();
    for (uint8_t device = 0; device < 30; ++device)
        ASSERT_EQ(_HuxStoreConfigSpace(LocationOf(sim::PciAddress::at(8, device))), 0u);
    EXPECT_EQ(_HuxStoreConfigSpace(LocationOf(kTenGig)), 0u);
    EXPECT_EQ(_HuxStoreConfigSpace(LocationOf(kDisplay)), 0u);
    EXPECT_EQ(_HuxStoreConfigSpace(LocationOf(kUpstream)), HUX_NOT_ENOUGH_SPACE);
    // Storing a space again reuses its entry.
    EXPECT_EQ(_HuxStoreConfigSpace(LocationOf(kTenGig)), 0u);
}

// ---- bridges and slots ---------------------------------------------------------------

TEST_F(Extended, ParentBridgesAndTheVirtualBridgeOfASlot) {
    StartDriverless();
    HUX_DEVICE_LOCATION parent;
    // The bus ranges of the second root port and the upstream port also include bus 4. The parent
    // is the bridge whose secondary bus is exactly 4, not an outer bridge that merely covers it.
    EXPECT_EQ(HuxGetPciExpParentBridge(LocationOf(kTenGig), &parent), 0u);
    EXPECT_EQ(parent.Words[0], kDownstream.slot_word());
    EXPECT_EQ(HuxGetPciExpParentBridge(LocationOf(kNic1), &parent), 0u);
    EXPECT_EQ(parent.Words[0], kRootPort.slot_word());
    EXPECT_EQ(HuxGetPciExpParentBridge(LocationOf(sim::PciAddress::at(9, 0)), &parent), HUX_PCI_INVALID_SLOT);
    EXPECT_EQ(HuxGetPciExpParentBridge(LocationOf(kNic1), nullptr), 1u);

    UINT16 slot = 0;
    // The slot word comes back in 16 bits, hence the cast below. With no bridge above the device,
    // this call has its own error code, different from that of the parent search.
    EXPECT_EQ(HuxFindVirtualBridgeAssociatedWithTheSlot(LocationOf(kNic0), &slot), 0u);
    EXPECT_EQ(slot, static_cast<UINT16>(kRootPort.slot_word()));
    EXPECT_EQ(HuxFindVirtualBridgeAssociatedWithTheSlot(LocationOf(sim::PciAddress::at(9, 0)), &slot),
              HUX_PCI_NOT_VALID_SLOT);
}

TEST_F(Extended, SlotNumberPresenceAndHotPlugCapability) {
    StartDriverless();
    EXPECT_EQ(HuxGetPhysicalSlotNumber(LocationOf(kNic0)), 7);
    sim::PciFunction& port = bus->at(kRootPort);
    const UINT8 cap = port.capability_offset(0x10);
    // The slot capabilities register lies 0x14 into the PCI Express capability, with the slot
    // number in bits 31 to 19. 0x00380060 >> 19 is 7, and the low bits 5 and 6 (hot-plug surprise
    // and hot-plug capable) must not leak into the number.
    port.poke32(cap + 0x14u, 0x00380060);
    EXPECT_EQ(HuxGetPhysicalSlotNumber(LocationOf(kNic0)), 7);
    // Bus 0 has no bridge above it, so there is no slot to number and the answer is -1.
    EXPECT_EQ(HuxGetPhysicalSlotNumber(LocationOf(kStorage)), -1);
    EXPECT_EQ(HuxGetPhysicalSlotNumber(LocationOf(kUpstream)), 9);

    const HUX_DEVICE_LOCATION nic = LocationOf(kNic0);
    EXPECT_TRUE(HuxIsCardPresent(&nic));
    port.set_card_present(false);
    EXPECT_FALSE(HuxIsCardPresent(&nic));
    EXPECT_FALSE(HuxIsCardPresent(nullptr));

    HUX_DEVICE_LOCATION parent{};
    // The card was marked absent above, but capability belongs to the port's slot and not to the
    // card, so the answer is still true.
    EXPECT_TRUE(HuxIsHotplugCapable(LocationOf(kNic0), &parent));
    EXPECT_EQ(parent.Words[0], kRootPort.slot_word());
    EXPECT_FALSE(HuxIsHotplugCapable(LocationOf(kTenGig), &parent)) << "the bridge right above has no slot";
    EXPECT_FALSE(HuxIsHotplugCapable(LocationOf(kDisplay), &parent)) << "bus 0";
}

// The target sits two switch ports below the slot, so power-off must climb to the second root port
// and save everything it passes. The three command values differ, which ties each restored value
// to its own function.
TEST_F(Extended, PowerOffWithSavingAndOnWithRestoreThroughTwoBridges) {
    StartDriverless();
    // The test looks for debug messages in the log, so debug printing must be on before the slot
    // is switched.
    HuxEnableDebugPrint(0x400000);
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kTenGig), 1, 0x0006), 0u);
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kDownstream), 1, 0x0007), 0u);
    EXPECT_EQ(HuxWritePciConfig32(LocationOf(kUpstream), 1, 0x0004), 0u);
    const UINT64 start = host.now_ns();

    EXPECT_EQ(HuxPowerOffSlot(LocationOf(kTenGig), TRUE), 0u);
    sim::PciFunction& port = bus->at(kRootPort2);
    EXPECT_FALSE(port.slot_powered());
    // Saving runs from the device upwards. The root port is absent because it stays powered and
    // keeps its own settings.
    ASSERT_EQ(Global_SavedDeviceLocationMaxIndex, 3u);
    EXPECT_EQ(Global_SavedDeviceLocations[0].Words[0], kTenGig.slot_word());
    EXPECT_EQ(Global_SavedDeviceLocations[1].Words[0], kDownstream.slot_word());
    EXPECT_EQ(Global_SavedDeviceLocations[2].Words[0], kUpstream.slot_word());
    EXPECT_TRUE(Logged("power is on!!!!!"));
    EXPECT_TRUE(Logged("Wrote 1 to turn off power"));
    EXPECT_GE(host.now_ns() - start, 700000000ull) << "500 ms hot-plug set-up and 200 ms wait";

    // The restore walks the saved list backwards, since a function behind a bridge can only be
    // reached once that bridge has its bus numbers again. It also empties the list for the next
    // power cycle.
    EXPECT_EQ(HuxPowerOnSlot(LocationOf(kTenGig), TRUE), 0u);
    EXPECT_TRUE(port.slot_powered());
    EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 0u);
    EXPECT_EQ(bus->at(kTenGig).command(), 0x0006) << "restored after the power cycle cleared it";
    EXPECT_EQ(bus->at(kDownstream).command(), 0x0007);
    EXPECT_EQ(bus->at(kUpstream).command(), 0x0004);
    EXPECT_TRUE(Logged("power is back and on"));
    // Restored in reverse order of saving.
    std::vector<std::string> order;
    for (const auto& line : LogLines())
        if (line.rfind("about to write vendor id", 0) == 0)
            order.push_back(line);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "about to write vendor id 10b5, device id 8724");
    EXPECT_EQ(order[2], "about to write vendor id 8086, device id 10fb");
}

// A port that accepts the command but does not change its power state yields an error in both
// directions. The control is released in between so that the slot is really off before power-on is
// tried.
TEST_F(Extended, SlotThatWillNotSwitch) {
    StartDriverless();
    sim::PciFunction& port = bus->at(kRootPort);
    port.set_power_control_stuck(true);
    EXPECT_EQ(HuxPowerOffSlot(LocationOf(kNic0), FALSE), HUX_NOT_IMPLEMENTED);
    EXPECT_TRUE(port.slot_powered());
    port.set_power_control_stuck(false);
    EXPECT_EQ(HuxPowerOffSlot(LocationOf(kNic0), FALSE), 0u);
    port.set_power_control_stuck(true);
    EXPECT_EQ(HuxPowerOnSlot(LocationOf(kNic0), FALSE), HUX_NOT_IMPLEMENTED);
    port.set_power_control_stuck(false);
    EXPECT_EQ(HuxPowerOnSlot(LocationOf(kNic0), FALSE), 0u);
    // The display controller is on bus 0, so the search for a slot finds no bridge, which gives a
    // different error from a slot that cannot switch.
    EXPECT_EQ(HuxPowerOffSlot(LocationOf(kDisplay), FALSE), HUX_PCI_INVALID_SLOT);
}

TEST_F(Extended, SlotWithoutPowerControllerOrIndicator) {
    sim::PciFunction& port = bus->at(kRootPort);
    // Redefines the fixture's slot 7 before the start, with the first two of its features switched
    // off.
    port.hot_plug_slot(sim::SlotOptions{7, false, false, true, true});
    StartDriverless();
    EXPECT_EQ(HuxPowerOffSlot(LocationOf(kNic0), FALSE), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(HuxFlashSlotLeds(LocationOf(kNic0)), HUX_NOT_IMPLEMENTED);
}

TEST_F(Extended, InitHotPlugClearsTheInterruptEnable) {
    StartDriverless();
    sim::PciFunction& port = bus->at(kRootPort);
    const UINT8 cap = port.capability_offset(0x10);
    // Slot control lies 0x18 into the capability. 0x0120 is the hot-plug interrupt enable (bit 5)
    // plus the power indicator field set to 1, and only bit 5 may go, leaving 0x0100.
    port.poke16(cap + 0x18u, 0x0120);
    EXPECT_EQ(HuxInitHotPlug(LocationOf(kRootPort)), 0u);
    EXPECT_EQ(port.slot_control(), 0x0100);
}

TEST_F(Extended, FlashingTheSlotLedsBlinksThenTurnsOff) {
    StartDriverless();
    const UINT64 start = host.now_ns();
    EXPECT_EQ(HuxFlashSlotLeds(LocationOf(kNic0)), 0u);
    const auto& writes = bus->at(kRootPort).slot_control_writes();
    ASSERT_EQ(writes.size(), 2u);
    // Bits 9 and 8 control the power indicator: 2 blinks it and 3 turns it off. Exactly two writes
    // are expected, with at least ten seconds on the host's clock over the whole call.
    EXPECT_EQ((writes[0] >> 8) & 3, 2);
    EXPECT_EQ((writes[1] >> 8) & 3, 3);
    EXPECT_GE(host.now_ns() - start, 10000000000ull);
}

TEST_F(Extended, PayloadAlignmentLowersTheLargerSide) {
    StartWithDriver();
    // The NIC asks for 256 bytes (code 1), its root port has 128 (code 0).
    EXPECT_EQ(bus->at(kNic0).max_payload(), 1);
    EXPECT_EQ(_HuxInitializePciExConfig(LocationOf(kNic0)), 0u);
    EXPECT_EQ(bus->at(kNic0).max_payload(), 0);
    EXPECT_EQ(bus->at(kRootPort).max_payload(), 0);
    // With both sides already equal there is nothing to lower, and the call must still succeed.
    EXPECT_EQ(_HuxInitializePciExConfig(LocationOf(kNic0)), 0u);
    // The other way round the bridge is lowered.
    sim::PciFunction& port = bus->at(kRootPort);
    const UINT8 cap = port.capability_offset(0x10);
    // The payload code sits in bits 7 to 5 of device control, 8 bytes into the capability, and
    // means 128 << code bytes. The port gets code 2 (512 bytes) and the NIC code 1 (256), so the
    // port must come down to 1.
    port.poke16(cap + 8u, static_cast<uint16_t>(2 << 5));
    bus->at(kNic0).poke16(bus->at(kNic0).capability_offset(0x10) + 8u, static_cast<uint16_t>(1 << 5));
    EXPECT_EQ(_HuxInitializePciExConfig(LocationOf(kNic0)), 0u);
    EXPECT_EQ(port.max_payload(), 1);
    EXPECT_EQ(_HuxInitializePciExConfig(LocationOf(kStorage)), HUX_PCI_INVALID_SLOT);
}

// ---- the memory-mapped configuration window -----------------------------------------

class ConfigWindow : public PciMachineTest, public ::testing::WithParamInterface<bool> {
  protected:
    // The base set-up must run first, because it builds the machine and the firmware tables that
    // either start mode relies on.
    void SetUp() override {
        PciMachineTest::SetUp();
        if (GetParam())
            StartWithDriver();
        else
            StartDriverless();
    }
};

TEST_P(ConfigWindow, ReadsAndWritesThroughTheMcfgWindow) {
    UINT32 base = 0;
    EXPECT_EQ(HuxGetPciExpressBaseAddress(&base), 0u);
    EXPECT_EQ(base, 0xE0000000u);
    UINT32 value = 0;
    // The window gives each function 4096 bytes, with the bus number from bit 20 up. Bus 4, device
    // 0 therefore starts at 0xE0400000, and dword 0x300 written below is at 0xE0400C00.
    EXPECT_EQ(_HuxGenericReadPciExConfig32(LocationOf(kTenGig), 0, &value), 0u);
    EXPECT_EQ(value, 0x10FB8086u);
    EXPECT_EQ(_HuxGenericWritePciExConfig32(LocationOf(kTenGig), 0x300, 0x600DF00D), 0u);
    EXPECT_EQ(bus->at(kTenGig).peek32(0xC00), 0x600DF00Du);
    UINT8 bytes[6] = {};
    // 0x600DF00D is stored as 0D F0 0D 60. Three bytes from 0xC01 are F0 0D 60, so unaligned reads
    // must deliver exact bytes.
    EXPECT_EQ(_HuxGenericReadPciExConfigSpace(LocationOf(kTenGig), 0xC01, 3, bytes), 0u);
    EXPECT_EQ(bytes[0], 0xF0);
    EXPECT_EQ(bytes[2], 0x60);
    const UINT8 data[4] = {1, 2, 3, 4};
    EXPECT_EQ(_HuxGenericWritePciExConfigSpace(LocationOf(kTenGig), 0xC00, 4, data), 0u);
    EXPECT_EQ(bus->at(kTenGig).peek32(0xC00), 0x04030201u);
    // Two bytes at 0xC02 replace only the upper half of 0x04030201, giving 0x02010201.
    EXPECT_EQ(_HuxGenericWritePciExConfigSpace(LocationOf(kTenGig), 0xC02, 2, data), 0u);
    EXPECT_EQ(bus->at(kTenGig).peek32(0xC00), 0x02010201u);
    EXPECT_EQ(_HuxGenericReadPciExConfigSpace(LocationOf(kTenGig), 0xC00, 4, bytes), 0u);
    EXPECT_EQ(bytes[3], 0x02);
    EXPECT_EQ(_HuxGenericReadPciExConfig32(LocationOf(kTenGig), 1024, &value), 1u);
    EXPECT_EQ(_HuxGenericReadPciExConfigSpace(LocationOf(kTenGig), 4095, 2, bytes), 1u);
    // The start offset is checked even for a length of 0, so 4096 is refused although nothing
    // would be written.
    EXPECT_EQ(_HuxGenericWritePciExConfigSpace(LocationOf(kTenGig), 4096, 0, data), 1u);
}

// The parameter also names the variants, so a failure shows which start mode it belongs to.
INSTANTIATE_TEST_SUITE_P(Roads, ConfigWindow, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("Driver") : std::string("Driverless");
});

TEST_F(PciMachineTest, MissingMcfgAnswersNotFound) {
    // This must come before the first table lookup, which then finds nothing, as set-up has
    // cleared the cached firmware tables.
    firmware->write(0xF6A40, std::string(8, '\0')); // no root pointer
    StartDriverless();
    UINT32 value = 0;
    EXPECT_EQ(_HuxGenericReadPciExConfig32(LocationOf(kTenGig), 0, &value), 0xC86A1002u);
    EXPECT_EQ(Global_AcpiMcfgBaseAddrValid, 0);
}

} // namespace
