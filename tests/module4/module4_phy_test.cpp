// The queue-pair PHYs: identification from the NVM, the management frames
// of both clauses, the PHY identifier, and the start and reset scripts per
// PHY kind with the firmware's heartbeat and ready waits and their faults.
#include <vector>

#include "module4_fixture.h"

namespace module4_phy_test {
namespace {

using module4_test::Module4Test;
using module4_test::WithPhys;

// One register write as the PHY model saw it. The defaulted comparison lets a whole script be
// checked with a single EXPECT_EQ on two vectors.
struct PhyWrite {
    uint32_t device;
    uint32_t reg;
    uint16_t value;
    bool operator==(const PhyWrite&) const = default;
};

// Keeps the writes in their order and drops the reads, so the number of polls in a wait has no
// effect on the comparison. The page of the logged access becomes the device.
std::vector<PhyWrite> WritesOf(const sim::MdioPhy& phy) {
    std::vector<PhyWrite> writes;
    for (const sim::MdioPhy::Access& a : phy.log())
        if (a.write)
            writes.push_back({a.page, a.reg, a.value});
    return writes;
}

// The 10-gigabit firmware start for kinds 3, 4 and 8 (x, y, z by kind).
std::vector<PhyWrite> FirmwareStart(uint16_t x, uint16_t y, uint16_t z) {
    // Register 1.0xC300 is set to 0 near the start and to 2 as the very last step, with the set-up
    // in between. The arguments land in 1.0xC302, 1.0xC319 and 3.0x0027: kind 3 passes 0x04, 0x38
    // and 0x13, kinds 4 and 8 pass 0x0C, 0x08 and 1.
    return {{1, 0x0000, 0x8000}, {1, 0xC300, 0}, {1, 0xC316, 0x0A},   {1, 0xC318, 0x52},   {1, 0xC302, x},
            {1, 0xC319, y},      {3, 0x0027, z}, {1, 0xC31A, 0x98},   {3, 0x0026, 0x0E00}, {1, 0xD006, 7},
            {1, 0xD007, 0x0A},   {1, 0xD008, 9}, {3, 0x0028, 0xA528}, {1, 0xC300, 2}};
}
const std::vector<PhyWrite> kReadyTail = {
    {1, 0xD003, 0}, {1, 0xF00D, 0xFE}, {1, 0xF00E, 0x32}, {1, 0xF00F, 2}, {1, 0xC314, 0x63}};

// The first list is taken by value, so appending changes a copy and the shared constants can be
// used for several cases.
std::vector<PhyWrite> Joined(std::vector<PhyWrite> a, const std::vector<PhyWrite>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Module4Test, IdentificationAndFrames) {
    // S + 12 = 0x0402: port 0 kind 4, port 1 kind 2.
    HUX_ADAPTER_HANDLE port0 = StartAndOpen(WithPhys(4, 2));
    HUX_ADAPTER_HANDLE port1 = OpenPort(1);
    ASSERT_NE(port1, nullptr);
    // One NVM word holds the kinds of both ports, port 0 in the high byte and port 1 in the low
    // one: 0x0402 gives 4 and 2.
    EXPECT_EQ(board->nvm()[65], 0x0402u);
    EXPECT_EQ(Hw(port0).phy.type, mellis_phy_type_sirvolen);
    EXPECT_FALSE(Hw(port0).phy.clause22);
    EXPECT_TRUE(Hw(port0).phy.loopback_supported);
    EXPECT_EQ(Hw(port1).phy.type, mellis_phy_type_1g);
    EXPECT_TRUE(Hw(port1).phy.clause22);
    EXPECT_FALSE(Hw(port1).phy.loopback_supported);
    EXPECT_EQ(HuxGetPhyAddress(port1), 3u);
    UINT32 id = 0;
    EXPECT_EQ(HuxGetPhyId(port0, &id), 0u);
    EXPECT_EQ(id, 0x03625D20u);
    // A clause-45 read of 3.0xD7FD on address 2: address frame, read frame.
    board->indexed().log_writes(true);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadPhyRegister16Ex(port0, 3, 0xD7FD, &value), 0u);
    // Both frames carry address 2 at bit 23, device 3 at bit 18 and the turnaround 2 at bit 16,
    // which makes 0x010E0000. The first adds register 0xD7FD in the low half; the second sets the
    // operation bits 28 and 29 to 3 for the read.
    EXPECT_EQ(IndexedWrites(0x2084), (std::vector<uint32_t>{0x010ED7FD, 0x310E0000}));
    // A clause-22 frame: no done flag is waited for.
    board->indexed().clear_write_log();
    EXPECT_EQ(HuxWritePhyRegister16(port1, 4, 0x0DE1), 0u);
    // Start 1 at bit 30, write 1 at bit 28, address 3 at bit 23, register 4 at bit 18 and
    // turnaround 2 at bit 16 give 0x51920000; the low half is the value.
    EXPECT_EQ(IndexedWrites(0x2084), (std::vector<uint32_t>{0x51920DE1}));
    EXPECT_EQ(board->gigabit_phy(1)->registers().get(0, 4), 0x0DE1u);
}

TEST_F(Module4Test, IdentificationEdgeCases) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t address;
        mellis_eep_phy_type type;
        bool loopback;
        UINT32 id;
    };
    const Case cases[] = {
        {"type byte 0x20: unknown, with loopback", 0x20, 2, mellis_phy_unknown, true, 0},
        {"CX4: no PHY, identifier 0", 1, 0, mellis_phy_type_cx4, false, 0},
    };
    StartBoard(WithPhys(0x20, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the image the board was started with, so the kind passed to StartBoard does not
        // matter to the cases.
        board->nvm() = sim::BuildQueuePairNvm({.phy_kinds = {c.kind, 0, 0, 0}, .phy_addresses = {c.address, 0, 0, 0}});
        HUX_ADAPTER_HANDLE h = OpenPort(0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Hw(h).phy.type, c.type);
        EXPECT_EQ(Hw(h).phy.loopback_supported != 0, c.loopback);
        // Starts at 1 because both cases expect 0: an identifier that was never written would
        // otherwise pass.
        UINT32 id = 1;
        EXPECT_EQ(HuxGetPhyId(h, &id), 0u);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

// A PHY identifier that could not be read is no identifier of 0: the
// failure of the identification or of the register reads is the answer,
// the output left as it was.
TEST_F(Module4Test, PhyIdAnswersWhatCouldNotBeRead) {
    sim::QueuePairBoardConfig config = WithPhys(4, 4);
    config.functions = 1;
    StartBoard(config);
    {
        SCOPED_TRACE("the identifier registers do not answer");
        HUX_ADAPTER_HANDLE h = OpenPort(0);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(Hw(h).phy.type, mellis_phy_type_sirvolen);
        // Set only after the open has identified the PHY, so the failure comes from reading the
        // identifier registers and not from the identification.
        board->faults().mdio_never_done = true;
        UINT32 id = 0xA5A5A5A5u;
        EXPECT_EQ(HuxGetPhyId(h, &id), 0xC86A0004u);
        EXPECT_EQ(id, 0xA5A5A5A5u);
        board->faults().mdio_never_done = false;
        // The same handle must answer again once the fault is gone, so a failed read may not leave
        // a lasting mark on the adapter.
        EXPECT_EQ(HuxGetPhyId(h, &id), 0u);
        EXPECT_EQ(id, 0x03625D20u);
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
    {
        SCOPED_TRACE("the NVM does not answer the identification");
        // A PHY kind of 0 leaves the PHY unidentified, so each call
        // identifies it again.
        board->nvm() = sim::BuildQueuePairNvm({.phy_kinds = {0, 0, 0, 0}});
        HUX_ADAPTER_HANDLE h = OpenPort(0);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(Hw(h).phy.type, mellis_phy_none);
        // Again set after the open, which needs the NVM itself. The next HuxGetPhyId goes back to
        // the NVM and has to pass on its timeout.
        board->faults().nvm_never_done = true;
        UINT32 id = 0xA5A5A5A5u;
        EXPECT_EQ(HuxGetPhyId(h, &id), 0xC86A0004u);
        EXPECT_EQ(id, 0xA5A5A5A5u);
        board->faults().nvm_never_done = false;
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

// The clause-45 device argument sits at bit 18 of the frame: a device with
// bits past the device and port-address fields would reach the frame's
// operation bits (a read's address frame sent as a write). Such a call is
// refused before any frame.
TEST_F(Module4Test, ClauseFortyFiveDeviceBeyondTheFrameIsRefused) {
    HUX_ADAPTER_HANDLE h = StartAndOpen(WithPhys(4, 4));
    ASSERT_NE(h, nullptr);
    sim::QueuePairTengigPhy* phy = board->tengig_phy(0);
    ASSERT_NE(phy, nullptr);
    UINT16 before = 0;
    // Read before the refused calls and compared with a second read after them, to show that none
    // of them changed the register.
    ASSERT_EQ(HuxReadPhyRegister16Ex(h, 1, 0xC000, &before), 0u);
    board->indexed().log_writes(true);
    UINT16 value = 0xA5A5;
    // 0x401 has bit 10 set, which shifted by 18 lands on bit 28, the lower operation bit: the
    // address frame's operation 0 would become 1, a write.
    EXPECT_EQ(HuxReadPhyRegister16Ex(h, 0x401, 0x1234, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(value, 0xA5A5u);
    // Here bit 12 would land on bit 30, in the start field.
    EXPECT_EQ(HuxWritePhyRegister16Ex(h, 0x1001, 0xC000, 0x4000), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxReadPhyRegister16Ex(h, 0xFFFFFFFFu, 0xC000, &value), HUX_INVALID_PARAMETER);
    EXPECT_TRUE(IndexedWrites(0x2084).empty()) << "no frame went out";
    board->indexed().log_writes(false);
    UINT16 after = 0;
    ASSERT_EQ(HuxReadPhyRegister16Ex(h, 1, 0xC000, &after), 0u);
    EXPECT_EQ(after, before);
    // The highest device the frame carries is still sent.
    EXPECT_EQ(HuxReadPhyRegister16Ex(h, 0x3FF, 0, &value), 0u);
}

TEST_F(Module4Test, ClauseTwentyTwoFrameOnAddressOne) {
    sim::QueuePairBoardConfig config = WithPhys(2, 2);
    config.nvm.phy_addresses = {1, 3, 0, 0};
    HUX_ADAPTER_HANDLE h = StartAndOpen(config);
    ASSERT_NE(h, nullptr);
    board->indexed().log_writes(true);
    EXPECT_EQ(HuxWritePhyRegister16(h, 0, 0x1140), 0u);
    // Address 1 at bit 23 gives 0x00800000, and register 0 adds nothing; with start, write and
    // turnaround the upper half is 0x5082.
    EXPECT_EQ(IndexedWrites(0x2084), (std::vector<uint32_t>{0x50821140}));
}

TEST_F(Module4Test, ResetScriptsPerKind) {
    struct Case {
        const char* name;
        uint8_t kind;
        UINT32 autoneg_advertised;
        std::vector<PhyWrite> writes;
    };
    // The KR script is split around its one variable write, to 3.0x0026, so that both KR cases can
    // share the rest.
    const std::vector<PhyWrite> kr_head = {{1, 0x0000, 0x8000}, {1, 0xC300, 0},    {1, 0xC302, 0x0C},
                                           {1, 0xC316, 0x0A},   {1, 0xC318, 0x52}, {1, 0xC31A, 0x80}};
    // After 1.0xC300 is set to 2, KR writes 1.0xD006 to 1.0xD008 a second time with other values,
    // where the other kinds have kReadyTail.
    const std::vector<PhyWrite> kr_tail = {
        {1, 0xC319, 0x10},   {3, 0x0027, 0x13}, {1, 0xD006, 7}, {1, 0xD007, 0x0A}, {1, 0xD008, 9}, {3, 0x0028, 0xA528},
        {3, 0x0022, 0x406D}, {3, 0x0023, 0x20}, {1, 0xC300, 2}, {1, 0xD006, 0x0B}, {1, 0xD007, 3}, {1, 0xD008, 4}};
    const Case cases[] = {
        {"rostavan", 3, 0, Joined(FirmwareStart(0x04, 0x38, 0x13), kReadyTail)},
        {"sirvolen", 4, 0, Joined(FirmwareStart(0x0C, 0x08, 1), kReadyTail)},
        {"SFP", 8, 0, Joined(FirmwareStart(0x0C, 0x08, 1), kReadyTail)},
        {"KR", 9, 0, Joined(Joined(kr_head, {{3, 0x0026, 0x0E00}}), kr_tail)},
        {"KR with PHY loopback", 9, 1, Joined(Joined(kr_head, {{3, 0x0026, 0x0E03}}), kr_tail)},
    };
    StartBoard(WithPhys(4, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->nvm() = sim::BuildQueuePairNvm({.phy_kinds = {c.kind, c.kind, 0, 0}});
        HUX_ADAPTER_HANDLE h = OpenPort(0);
        ASSERT_NE(h, nullptr);
        sim::QueuePairTengigPhy& phy = *board->tengig_phy(0);
        // The firmware must not be running, because a reset that finds a heartbeat skips the start
        // and would leave the script unwritten.
        phy.power_up(false);
        phy.registers().clear_log();
        // Set after the open and straight in the hardware record, as the reset takes no such
        // argument. The value 1 turns the write to 3.0x0026 from 0x0E00 into 0x0E03.
        Hw(h).phy.autoneg_advertised = c.autoneg_advertised;
        EXPECT_EQ(_HuxMellisResetPhy(h), 0u);
        EXPECT_EQ(WritesOf(phy.registers()), c.writes);
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

TEST_F(Module4Test, GigabitPhyStartScript) {
    HUX_ADAPTER_HANDLE h = StartAndOpen(WithPhys(2, 2), {}, 0x40000000u);
    ASSERT_NE(h, nullptr);
    sim::MdioPhy& phy = board->gigabit_phy(0)->registers();
    // All ones make the cleared bits visible: register 4 ends as 0xFC1F, without bits 5 to 9, and
    // register 9 as 0xFEFF, without bit 8.
    phy.set(0, 4, 0xFFFF);
    phy.set(0, 9, 0xFFFF);
    phy.clear_log();
    board->indexed().log_writes(true);
    EXPECT_EQ(_HuxMellisResetPhy(h), 0u);
    // A gigabit PHY gets 0x04 in the port-0 interface register, where a sirvolen PHY gets 0x15.
    EXPECT_EQ(IndexedWrites(0x2004), (std::vector<uint32_t>{0x04}));
    const std::vector<PhyWrite> writes = {{0, 23, 0xB000}, {0, 0, 0x8000}, {0, 0, 0x1140},
                                          {0, 25, 0xFFEE}, {0, 4, 0xFC1F}, {0, 9, 0xFEFF}};
    EXPECT_EQ(WritesOf(phy), writes);
    // The reset bit stuck: the reset times out.
    board->gigabit_phy(0)->reset_stuck() = true;
    // With the reset bit never clearing, the wait has to end by itself with the timeout status
    // instead of looping for good.
    EXPECT_EQ(_HuxMellisResetPhy(h), 0xC86A0004u);
}

TEST_F(Module4Test, FirmwareWaits) {
    struct Case {
        const char* name;
        bool running;
        bool stopped;
        bool never_ready;
        HUX_STATUS status;
        unsigned starts;
    };
    const Case cases[] = {
        {"heartbeat present: no start", true, false, false, 0, 0},
        {"stopped firmware: started", false, false, false, 0, 1},
        {"no heartbeat after the start", false, true, false, 0xC86A2002u, 1},
        {"never ready", true, false, true, 0xC86A2002u, 0},
    };
    // One open adapter serves all the cases; only the PHY model is set up anew for each.
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    sim::QueuePairTengigPhy& phy = *board->tengig_phy(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phy.power_up(c.running);
        // Both faults are assigned in every case, so one set earlier cannot carry over into the
        // next.
        phy.faults().firmware_stopped = c.stopped;
        phy.faults().never_ready = c.never_ready;
        // The last two cases answer the same status, and the number of starts tells them apart: 1
        // where the heartbeat stays away after a start, 0 where running firmware never becomes
        // ready. The ready wait therefore applies even when no start was needed.
        EXPECT_EQ(_HuxMellisResetPhy(h), c.status);
        EXPECT_EQ(phy.starts(), c.starts);
    }
}

} // namespace
} // namespace module4_phy_test
