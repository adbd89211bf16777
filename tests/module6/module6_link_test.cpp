// The switch module's register numbers in both spaces, its link (the PCI
// Express connection: capabilities, state, link reset and the switch
// loopback), the port number read from the PCI VPD, and the MAC address.
#include <array>
#include <cstring>

#include "module6_fixture.h"

namespace module6_link_test {
namespace {

using module6_test::SwitchTest;

// Checks the calls that reach registers, link, VPD and MAC address, mostly through the public
// functions, against a simulated board whose registers and VPD bytes the tests set directly.
// Tables of cases feed one call each, and output variables start from a marker such as 0xEE, so an
// untouched output can be told from a written one. The link tests overwrite the bus fields that
// the library found at open, because capability, link state and the check of link settings are all
// worked out from them.
class SwitchLink : public SwitchTest {};

TEST_F(SwitchLink, RegisterNumbersInBothSpaces) {
    StartSwitch();
    HUX_ADAPTER_HANDLE with_bar4 = OpenFunction(kPf0);
    HUX_ADAPTER_HANDLE without_bar4 = OpenFunction(kPf1);
    ASSERT_NE(with_bar4, nullptr);
    ASSERT_NE(without_bar4, nullptr);
    struct Case {
        HUX_REGISTER number;
        bool bar4;
        HUX_STATUS status;
    };
    // A number with the top bit clear is a dword index into BAR0, and one with it set indexes BAR4
    // by its low 31 bits. 0x40000000 * 4 is 2^32, which would become offset 0 in 32 bits, so the
    // range has to be checked before the multiplication can wrap. 0xFFFFFF * 4 is 0x3FFFFFC, the
    // last dword of a 64 MB window.
    const Case cases[] = {
        {0xFFFFF, false, 0},             // the last dword of BAR0
        {0x100000, false, 0xC86A2006},   // 4 MB
        {0x40000000, false, 0xC86A2006}, // never wrapped into the window
        {0x7FFFFFFF, false, 0xC86A2006},
        {0x80000000, false, 0xC86A0005}, // BAR4 without permission
        {0x80000000, true, 0},
        {0x80FFFFFF, true, 0}, // the last dword of BAR4
        {0x81000000, true, 0xC86A2006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        HUX_ADAPTER_HANDLE handle = c.bar4 ? with_bar4 : without_bar4;
        // A refused read must leave the caller's variable as it was.
        UINT32 value = 0xEEEEEEEE;
        EXPECT_EQ(HuxWriteMacRegister32(handle, c.number, 0x12345678), c.status);
        EXPECT_EQ(HuxReadMacRegister32(handle, c.number, &value), c.status);
        if (c.status != 0) {
            EXPECT_EQ(value, 0xEEEEEEEEu);
            continue;
        }
        EXPECT_EQ(value, 0x12345678u);
        if ((c.number & 0x80000000u) != 0) {
            // Looks into the board's memory itself, since a write and a read that both went to the
            // same wrong place would still agree.
            EXPECT_EQ(board->global_space->get((c.number & 0x7FFFFFFFu) * 4), 0x12345678u);
        }
    }
    EXPECT_EQ(HuxReadMacRegister32(with_bar4, 0, nullptr), 1u);
}

TEST_F(SwitchLink, FpgaTakesBar4NumbersAsBytesAndItsMacAddress) {
    // Has to come before StartSwitch, which builds the default board when none exists yet.
    Build({{"fpga", true}});
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Interface(handle)->Shared.fpga, TRUE);
    struct Case {
        HUX_REGISTER number;
        HUX_STATUS status;
    };
    // A byte offset whose four bytes pass the window's end is refused.
    for (const Case& c : {Case{0x80000004, 0}, Case{0x83FFFFFC, 0}, Case{0x83FFFFFD, 0xC86A2006},
                          Case{0x83FFFFFF, 0xC86A2006}, Case{0x84000000, 0xC86A2006}}) {
        SCOPED_TRACE(c.number);
        UINT32 value = 0;
        EXPECT_EQ(HuxWriteMacRegister32(handle, c.number, 0xA5A5A5A5), c.status);
        EXPECT_EQ(HuxReadMacRegister32(handle, c.number, &value), c.status);
        if (c.status == 0) {
            // No factor 4, unlike the check on the non-FPGA board.
            EXPECT_EQ(board->global_space->get(c.number & 0x7FFFFFFFu), 0xA5A5A5A5u);
        }
    }
    // An FPGA's PF writes its own address first.
    std::array<UINT8, 6> mac{};
    EXPECT_EQ(HuxReadAdapterMacAddress(handle, mac.data()), 0u);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF}));
}

TEST_F(SwitchLink, CapabilitiesStateAndLinkReset) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0);
    ASSERT_NE(handle, nullptr);
    plimsk_hw* hw = &Interface(handle)->Shared;
    // Kept so that the real bus can be put back after the tables have overwritten it.
    const plimsk_bus_info bus = hw->bus;
    struct Cell {
        UINT32 speed, width;
        HUX_SPEED_DUPLEX capability;
        HUX_STATUS status;
    };
    // Equal throughput gives equal capability. With 8b/10b coding a lane carries 2 Gb/s at 2.5
    // GT/s and 4 Gb/s at 5 GT/s, and close to 8 at 8 GT/s, so x4, x2 and x1 at those speeds all
    // give 0x800. Widths or speeds outside the grid give 0 with an error.
    const Cell cells[] = {
        {2500, 1, 0x20, 0},        {2500, 2, 0x400, 0},   {2500, 4, 0x800, 0},  {2500, 8, 0x80, 0},
        {5000, 1, 0x400, 0},       {5000, 2, 0x800, 0},   {5000, 4, 0x80, 0},   {5000, 8, 0x1000, 0},
        {8000, 1, 0x800, 0},       {8000, 2, 0x80, 0},    {8000, 4, 0x1000, 0}, {8000, 8, 0x2000, 0},
        {5000, 16, 0, 0xC86A4008}, {0, 8, 0, 0xC86A4008},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << c.speed << " x" << c.width);
        hw->bus.speed = static_cast<plimsk_bus_speed>(c.speed);
        hw->bus.width = static_cast<plimsk_bus_width>(c.width);
        // Starts at a value no row expects: a failing call also writes the output, and sets it to
        // 0.
        HUX_SPEED_DUPLEX capability = 0xFFFF;
        EXPECT_EQ(HuxGetLinkCapabilities(handle, &capability), c.status);
        EXPECT_EQ(capability, c.capability);
        HUX_LINK_STATE state{};
        EXPECT_EQ(HuxGetLinkState(handle, &state), 0u);
        EXPECT_EQ(state.LinkSpeedDuplex, c.capability);
        // The link counts as up whenever the speed is known, so 5000 at x16 is established even
        // though its capability is 0.
        EXPECT_EQ(state.LinkEstablished, c.speed != 0 ? TRUE : FALSE);
    }

    // Link resets: settings given are stored even when refused; only the
    // loopback bit (register 1 bit 2) is ever written.
    sim::SwitchBoard& model = Model(kPf0);
    struct Reset {
        const char* name;
        UINT32 speed; // bus speed while it runs
        BOOLEAN autoneg;
        HUX_SPEED_DUPLEX advertised, forced;
        HUX_LOOPBACK_MODE loopback;
        HUX_STATUS status;
        bool loopback_bit;
    };
    // The rows build on each other, because the loopback bit stays as the last written row left
    // it. Row 1 sets it, row 2 writes nothing, rows 3 and 4 are refused before the write, and row
    // 5 clears it. At 8000 x8 the capability is 0x2000: 0x2020 is refused for its extra 0x20. The
    // value that the autoneg flag does not select is ignored, so 0xFFFF passes there.
    const Reset resets[] = {
        {"switch loopback, speed unknown: no check", 0, FALSE, 0, 0x8000, HUX_LOOPBACK_MODE_SWITCH, 0, true},
        {"PHY loopback: stored, nothing written", 8000, FALSE, 0, 0x8000, static_cast<HUX_LOOPBACK_MODE>(2), 0, true},
        {"an unsupported forced speed", 8000, FALSE, 0, 0x80, HUX_LOOPBACK_MODE_NONE, 1, true},
        {"an unsupported advertised speed", 8000, TRUE, 0x2020, 0, HUX_LOOPBACK_MODE_NONE, 1, true},
        {"forced 0 passes the check", 8000, FALSE, 0, 0, HUX_LOOPBACK_MODE_NONE, 0, false},
        {"the advertised capability", 8000, TRUE, 0x2000, 0xFFFF, HUX_LOOPBACK_MODE_SWITCH, 0, true},
        {"forced at the capability, loopback off", 8000, FALSE, 0xFFFF, 0x2000, HUX_LOOPBACK_MODE_NONE, 0, false},
    };
    for (const Reset& r : resets) {
        SCOPED_TRACE(r.name);
        hw->bus.speed = static_cast<plimsk_bus_speed>(r.speed);
        hw->bus.width = plimsk_bus_width_pcie_x8;
        // Copied from the adapter so that the fields a row doesn't set keep their values and the
        // comparison of the whole structure below holds.
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.AutoNegEnabled = r.autoneg;
        settings.AutoNegAdvertisedSpeedDuplex = r.advertised;
        settings.ForcedSpeedDuplex = r.forced;
        settings.LoopbackMode = r.loopback;
        HUX_LINK_STATE state{};
        EXPECT_EQ(HuxResetLink(handle, &settings, &state), r.status);
        EXPECT_EQ(std::memcmp(&handle->LinkSettings, &settings, sizeof(settings)), 0);
        EXPECT_EQ((model.reg(1) & 0x4) != 0, r.loopback_bit);
        // The reported mode follows the register bit, not the stored setting: in row 3 the
        // settings say none, yet the state still says switch loopback.
        EXPECT_EQ(state.LoopbackMode, r.loopback_bit ? HUX_LOOPBACK_MODE_SWITCH : HUX_LOOPBACK_MODE_NONE);
    }
    // The defaults checked below are derived from the bus: x8 at 8000 is what makes the forced
    // speed 0x2000.
    hw->bus = bus;
    // Without settings the adapter's own are used.
    EXPECT_EQ(HuxResetLink(handle, nullptr, nullptr), 0u);
    HUX_LINK_SETTINGS defaults{};
    _HuxPlimskSetupDefaultLinkSettings(handle, &defaults);
    EXPECT_EQ(defaults.Size, sizeof(HUX_LINK_SETTINGS));
    EXPECT_EQ(defaults.ForcedSpeedDuplex, 0x2000u);
    EXPECT_EQ(defaults.AutoNegAdvertisedSpeedDuplex, 0xFFFFu);

    // One link mode, "Copper".
    HUX_LINK_MODE modes[4] = {};
    // On entry the count is the room in the array, and on return the number of modes; one is just
    // enough.
    UINT32 count = 1;
    EXPECT_EQ(HuxGetSupportedLinkModes(handle, modes, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(HuxGetLinkModeString(modes[0]), "Copper");
    EXPECT_EQ(HuxGetLinkMode(handle), modes[0]);
    EXPECT_EQ(HuxSetLinkMode(handle, modes[0]), 0u);
    // Goes straight to the module's routine with a mode that is not in the list.
    EXPECT_EQ(_HuxPlimskSetLinkMode(handle, modes[0] + 1), 1u);
    EXPECT_EQ(HuxHasLinkChanged(handle), FALSE);
    EXPECT_EQ(HuxResetPhy(handle), 0xC86A0003u);
}

// A VPD image: the identifier, a read-only section of the given keywords
// (each "XY" + length + data), the end tag.
std::vector<uint8_t> Image(const std::vector<std::vector<uint8_t>>& keywords, uint8_t section = 0x90) {
    // Tag 0x82 is the identifier string, followed by its length, low byte first, and the three
    // bytes of text.
    std::vector<uint8_t> image = {0x82, 3, 0, 'S', 'W', 'X'};
    std::vector<uint8_t> body;
    for (const std::vector<uint8_t>& keyword : keywords)
        body.insert(body.end(), keyword.begin(), keyword.end());
    image.push_back(section);
    // The section length is 16 bits, low byte first, like the identifier's.
    image.push_back(static_cast<uint8_t>(body.size()));
    image.push_back(static_cast<uint8_t>(body.size() >> 8));
    image.insert(image.end(), body.begin(), body.end());
    image.push_back(0x78);
    return image;
}

TEST_F(SwitchLink, PortNumberWalk) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0);
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> pn = {'P', 'N', 2, 'A', 'B'};
    std::vector<uint8_t> looping;
    // Identifier strings of length 0 from one end of the VPD space to the
    // other: the lengths never reach an end tag.
    while (looping.size() < 0x8000)
        looping.insert(looping.end(), {0x82, 0, 0});
    // Takes the end tag off and appends a read-write section, tag 0x91, of five bytes, so the walk
    // has to go past the first section, which has no VP, to find it.
    std::vector<uint8_t> read_write = Image({pn});
    read_write.pop_back();
    read_write.insert(read_write.end(), {0x91, 5, 0, 'V', 'P', 2, '7', 0, 0x78});
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        HUX_STATUS status;
        UINT8 pep;
    };
    // The two characters are decimal digits, and a 0 as the second ends the number after one.
    // Characters aren't checked for being digits: 'Z' - '0' is 42, so "Z9" is 429, which is 173
    // modulo 256. On failure the marker 0xEE stays.
    const Case cases[] = {
        {"one digit then 0", Image({pn, {'V', 'P', 2, '1', 0}}), 0, 1},
        {"two digits", Image({{'V', 'P', 2, '1', '2'}}), 0, 12},
        {"modulo 256", Image({{'V', 'P', 2, 'Z', '9'}}), 0, static_cast<UINT8>((('Z' - '0') * 10 + 9) % 256)},
        {"the read-write section", read_write, 0, 7},
        {"length 1 is corrupted", Image({{'V', 'P', 1, '5'}}), 0xC86A0007, 0xEE},
        {"no VP before the end tag", Image({pn}), 0xC86A0007, 0xEE},
        {"an unknown tag", {0x84, 0, 0}, 0xC86A0007, 0xEE},
        {"a walk that never ends", looping, 0xC86A0007, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model(kPf0).set_vpd(c.image);
        UINT8 pep = 0xEE;
        EXPECT_EQ(HuxReadPepNumber(handle, &pep), c.status);
        EXPECT_EQ(pep, c.pep);
    }
    // Three bytes at address 2 read two dwords and give bytes 2 to 4.
    Model(kPf0).set_vpd({0, 1, 2, 3, 4, 5, 6, 7});
    const uint64_t reads = Model(kPf0).counters().vpd_reads;
    UINT8 bytes[3] = {};
    // The VPD is read in aligned dwords: bytes 2 and 3 come from the dword at 0, byte 4 from the
    // dword at 4.
    EXPECT_EQ(_HuxPlimskReadVpdCapabilityData(&handle->DeviceLocation, sim::kSwitchVpdCapability, 2, 3, bytes), 0u);
    EXPECT_EQ(Model(kPf0).counters().vpd_reads - reads, 2u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 4);
    EXPECT_EQ(_HuxPlimskReadVpdCapabilityData(&handle->DeviceLocation, sim::kSwitchVpdCapability, 2, 0, bytes),
              0xC86A0007u);
    // A flag that never rises: 10 polls, then the capability error; the
    // port-number walk turns that into "not supported", and an open goes
    // on with the port unknown.
    Model(kPf1).faults().vpd_never_done = true;
    EXPECT_EQ(_HuxPlimskReadVpdCapabilityData(&handle->DeviceLocation, sim::kSwitchVpdCapability, 0, 1, bytes), 0u);
    HUX_ADAPTER_HANDLE second = OpenFunction(kPf1);
    ASSERT_NE(second, nullptr);
    // 255 stands for an unknown port number.
    EXPECT_EQ(Interface(second)->PepNumber, 255);
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxPlimskReadVpdCapabilityData(&second->DeviceLocation, sim::kSwitchVpdCapability, 0, 1, bytes),
              0xC86A4008u);
    // The time is the simulated host's clock: 10 polls must take at least 10 ms, so a poll waits
    // about 1 ms.
    EXPECT_GE(host.now_ns() - before, 10'000'000u);
}

TEST_F(SwitchLink, MacAddressOfPfAndVfAndTheFallback) {
    StartSwitch();
    HUX_ADAPTER_HANDLE pf = OpenFunction(kPf0);
    HUX_ADAPTER_HANDLE vf = OpenFunction(kVf);
    ASSERT_NE(pf, nullptr);
    ASSERT_NE(vf, nullptr);
    const std::array<UINT8, 6> expected = {0x56, 0x34, 0x12, 0x9A, 0x78, 0x56};
    std::array<UINT8, 6> mac{};
    EXPECT_EQ(HuxReadAdapterMacAddress(pf, mac.data()), 0u);
    EXPECT_EQ(mac, expected);
    // The VF's address where its PF prepared it: its queue 0's ring base.
    Model(kPf0).set_reg(0x8000 + 64 * 248, 0x9A785600);
    Model(kPf0).set_reg(0x8001 + 64 * 248, 0xFF563412);
    EXPECT_EQ(HuxReadAdapterMacAddress(vf, mac.data()), 0u);
    EXPECT_EQ(mac, expected);
    EXPECT_EQ(std::memcmp(Interface(vf)->Shared.mac.perm_addr, expected.data(), 6), 0);
    // Unprogrammed registers give the fixed address, the same on every
    // read.
    const std::array<UINT8, 6> fallback = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // One wrong marker byte is enough: the low byte is 01 where 00 is needed, and FE in the PF's
    // register. The address bytes themselves are unchanged.
    Model(kPf0).set_reg(0x8000 + 64 * 248, 0x9A785601);
    Model(kPf0).set_reg(0x29, 0x563412FE);
    // Each handle is read twice, to show that the fallback doesn't depend on an earlier read. Both
    // had delivered a real address before, which must not come back from memory.
    for (HUX_ADAPTER_HANDLE handle : {pf, pf, vf, vf}) {
        mac.fill(0);
        EXPECT_EQ(HuxReadAdapterMacAddress(handle, mac.data()), 0u);
        EXPECT_EQ(mac, fallback);
    }
}

} // namespace
} // namespace module6_link_test
