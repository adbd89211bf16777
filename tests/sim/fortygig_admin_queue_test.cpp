// The 40-gigabit board's admin queue and its firmware stand-in, driven by
// hand: slots written back in place, the head advanced after the write-back,
// disabled rings left alone, events into the receive slots, the record of
// what was sent, and the faults and timing a test asks for.
#include "fortygig_admin_ring.h"

namespace fortygig_admin_queue_test {
namespace {

using fortygig_ring_test::AdminRingTest;
using sim::AdminSet;

TEST_F(AdminRingTest, VersionsComeBackInTheSlotBeforeTheHeadMoves) {
    BringUp();
    firmware().versions().fw_minor = 40;
    const sim::AdminDescriptor sent = Command(0x0001);
    sim::AdminDescriptor cookie = sent;
    sim::AdminPut32(cookie, sim::admin_field::kCookieHigh, 0xC0C0);
    const sim::AdminDescriptor answer = Send(cookie);
    EXPECT_EQ(Flags(answer), 0x2003);
    EXPECT_EQ(Retval(answer), 0);
    EXPECT_EQ(P32(answer, 4), 0x0000B7A5u);
    EXPECT_EQ(P16(answer, 8), 4);
    EXPECT_EQ(P16(answer, 10), 40);
    EXPECT_EQ(P16(answer, 12), 1);
    EXPECT_EQ(P16(answer, 14), 5);
    EXPECT_EQ(sim::AdminGet32(answer, sim::admin_field::kCookieHigh), 0xC0C0u);
    EXPECT_EQ(SendHead(), 1u);
    ASSERT_EQ(board().sent().size(), 1u);
    EXPECT_EQ(board().sent()[0].descriptor, cookie);
    EXPECT_EQ(board().sent()[0].slot, 0);
    ExpectNoRefusal();
}

TEST_F(AdminRingTest, GeneralCommandsKeepWhatTheySet) {
    BringUp();
    const std::vector<uint8_t> text = {'h', 'u', 'x', '4', '0'};
    struct Case {
        uint16_t opcode;
        std::vector<uint8_t> params;
        std::vector<uint8_t> buffer;
        uint16_t retval;
    };
    const Case cases[] = {
        {0x0002, {1, 2, 3, 4}, text, 0}, {0x0003, {1, 0, 0, 0}, {}, 0}, {0x0004, {5}, {}, 0},
        {0x0003, {0, 0, 0, 0}, {}, 0},   {0x7777, {}, {}, 17}, // not known: ENOSYS with the error flag
    };
    for (const Case& c : cases) {
        const sim::AdminDescriptor answer = Send(Command(c.opcode, c.params, c.buffer.empty() ? 0 : 0x0400), c.buffer);
        EXPECT_EQ(Retval(answer), c.retval) << std::hex << c.opcode;
        EXPECT_EQ(Flags(answer) & 0x0004, c.retval != 0 ? 0x0004 : 0) << std::hex << c.opcode;
    }
    ASSERT_TRUE(firmware().driver_version().has_value());
    EXPECT_EQ(firmware().driver_version()->version, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(firmware().driver_version()->text, "hux40");
    EXPECT_EQ(firmware().shutdowns(), (std::vector<bool>{true, false}));
    EXPECT_EQ(firmware().pf_context(), 5);
    ASSERT_EQ(board().sent().size(), 5u);
    EXPECT_EQ(board().sent()[0].buffer, text);
    EXPECT_EQ(SendHead(), 5u);
    ExpectNoRefusal();
}

TEST_F(AdminRingTest, ADisabledRingIsNeverServed) {
    BringUp();
    board().reg_write(sim::kPfAdminRegisters.send_length, kSlots); // enable bit clear
    Send(Command(0x0001));
    EXPECT_EQ(SendHead(), 0u);
    EXPECT_TRUE(board().sent().empty());
    EXPECT_EQ(Flags(Slot(0)), 0x2000);
    // Enabled again, the ring starts over at slot 0.
    board().reg_write(sim::kPfAdminRegisters.send_length, kSlots | 0x80000000u);
    Kick();
    EXPECT_EQ(SendHead(), 1u);
    EXPECT_EQ(Flags(Slot(0)), 0x2003);
}

TEST_F(AdminRingTest, TheToolsSetIsARingOfItsOwn) {
    BringUp(AdminSet::Tools);
    Send(Command(0x0001));
    EXPECT_EQ(board().sent(AdminSet::Tools).size(), 1u);
    EXPECT_TRUE(board().sent(AdminSet::Pf).empty());
    EXPECT_EQ(board().reg(sim::kToolsAdminRegisters.send_head), 1u);
    EXPECT_EQ(board().reg(sim::kPfAdminRegisters.send_head), 0u);
}

TEST_F(AdminRingTest, OneTailWriteHandsOverEverySlotUpToIt) {
    BringUp();
    Place(Command(0x0004, {1}));
    Place(Command(0x0001));
    EXPECT_TRUE(board().sent().empty()); // placed, not yet handed over
    Kick();
    EXPECT_EQ(SendHead(), 2u);
    EXPECT_EQ(firmware().pf_context(), 1);
    EXPECT_EQ(P16(Slot(1), 10), 53);
    // Across the end of the ring: slots 31 and 0.
    BringUp();
    for (unsigned i = 0; i < kSlots - 1; ++i)
        Send(Command(0x0004, {static_cast<uint8_t>(i)}));
    Place(Command(0x0001));
    Place(Command(0x0004, {0xAA}));
    Kick();
    EXPECT_EQ(SendHead(), 1u);
    EXPECT_EQ(firmware().pf_context(), 0xAA);
    ExpectNoRefusal();
}

// What a fault set for an opcode does to its commands: the return code in
// the slot, whether the command ran (the versions are there), whether the
// head moved.
TEST_F(AdminRingTest, FaultsPerOpcode) {
    struct Case {
        const char* name;
        sim::FortygigFirmware::OpcodeFault fault;
        uint16_t retval;
        bool ran;
        bool answered;
    };
    const Case cases[] = {
        {"none", {}, 0, true, true},
        {"high byte only", {.retval = 0x0100}, 0x0100, true, true},
        {"EIO", {.retval = 5}, 5, false, true},
        {"EBUSY once", {.busy = 1}, 12, false, true},
        {"EAGAIN once", {.again = 1}, 8, false, true},
        {"never", {.never = true}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBoard();
        BringUp();
        firmware().fault(0x0001) = c.fault;
        const sim::AdminDescriptor answer = Send(Command(0x0001));
        EXPECT_EQ(SendHead(), c.answered ? 1u : 0u);
        EXPECT_EQ(Retval(answer), c.retval);
        EXPECT_EQ(Flags(answer), !c.answered ? 0x2000 : (c.retval & 0xFF) != 0 ? 0x2007 : 0x2003);
        EXPECT_EQ(P16(answer, 10), c.ran ? 53 : 0);
        EXPECT_EQ(board().sent().size(), 1u);
    }
}

TEST_F(AdminRingTest, RefusalsRunOutAndTheCommandThenRuns) {
    BringUp();
    firmware().fault(0x0206).again = 2;
    const uint16_t answers[] = {8, 8, 0};
    const sim::AdminDescriptor read = Command(0x0206, {0, 0, 0, 0, 0x80, 0x04, 0x1C, 0});
    for (uint16_t expected : answers)
        EXPECT_EQ(Retval(Send(read)), expected);
    EXPECT_EQ(board().sent().size(), 3u);
}

TEST_F(AdminRingTest, AHeldAnswerComesOnceItsTimeHasPassed) {
    BringUp();
    firmware().fault(0x0001).delay_ms = 5;
    Place(Command(0x0001));
    Place(Command(0x0004, {9})); // waits behind it
    Kick();
    EXPECT_EQ(SendHead(), 0u);
    EXPECT_EQ(Flags(Slot(0)), 0x2000);
    host.advance_ns(4000000);
    EXPECT_EQ(SendHead(), 0u);
    host.advance_ns(1000000);
    EXPECT_EQ(SendHead(), 2u); // the read itself finds the time has come
    EXPECT_EQ(P16(Slot(0), 10), 53);
    EXPECT_EQ(firmware().pf_context(), 9);
}

TEST_F(AdminRingTest, AStalledRingStartsOverWhenEnabledAgain) {
    BringUp();
    firmware().fault(0x0001).never = true;
    Send(Command(0x0001));
    Send(Command(0x0004, {3}));
    EXPECT_EQ(SendHead(), 0u);
    EXPECT_EQ(board().admin_queue(AdminSet::Pf).stalled_at(), 0);
    EXPECT_FALSE(firmware().pf_context().has_value());
    firmware().clear_faults();
    BringUp();
    Send(Command(0x0004, {4}));
    EXPECT_EQ(SendHead(), 1u);
    EXPECT_EQ(firmware().pf_context(), 4);
    EXPECT_EQ(board().sent().size(), 2u); // the stalled command was taken in once
}

TEST_F(AdminRingTest, RegisterFaults) {
    BringUp();
    board().faults().base_low_mismatch = true;
    EXPECT_NE(board().reg(sim::kPfAdminRegisters.send_base_low), static_cast<uint32_t>(SendRing()));
    board().faults().send_head_reads = 40;
    board().faults().receive_head_reads = 100;
    EXPECT_EQ(board().reg(sim::kPfAdminRegisters.send_head), 40u);
    EXPECT_EQ(board().reg(sim::kPfAdminRegisters.receive_head), 100u);
    // The firmware's own indexes are not the faulty reads.
    board().faults() = {};
    Send(Command(0x0001));
    EXPECT_EQ(SendHead(), 1u);
}

TEST_F(AdminRingTest, EventsFillTheSlotsHandedOverAndWaitForMore) {
    BringUp();
    sim::AdminEvent event;
    event.opcode = 0x1001;
    event.params[0] = 0x5A;
    event.data = std::vector<uint8_t>(kBufferBytes + 10, 0xEE);
    for (unsigned i = 0; i < kSlots; ++i)
        board().post_event(event);
    // Slots 0-30 are the firmware's (tail 31); the last event waits.
    EXPECT_EQ(ReceiveHead(), kSlots - 1);
    EXPECT_EQ(board().admin_queue(AdminSet::Pf).waiting_events(), 1u);
    const sim::AdminDescriptor first = Event(0);
    EXPECT_EQ(Opcode(first), 0x1001);
    EXPECT_EQ(Flags(first), 0x0003);
    EXPECT_EQ(Datalen(first), kBufferBytes); // cut to the slot's buffer
    EXPECT_EQ(first[sim::admin_field::kParams], 0x5A);
    EXPECT_EQ(P32(first, 12), static_cast<uint32_t>(ReceiveBuffer(0))); // the buffer address stays
    EXPECT_EQ(EventData(0, 2), (std::vector<uint8_t>{0xEE, 0xEE}));
    // The driver cleans slot 0 and hands it back: tail 0 frees slot 31.
    Arm(0);
    board().reg_write(sim::kPfAdminRegisters.receive_tail, 0);
    EXPECT_EQ(ReceiveHead(), 0u);
    EXPECT_EQ(Opcode(Event(kSlots - 1)), 0x1001);
    EXPECT_EQ(board().admin_queue(AdminSet::Pf).waiting_events(), 0u);
    ExpectNoRefusal();
    // Nobody listens on a disabled ring: its events are dropped.
    board().reg_write(sim::kPfAdminRegisters.receive_length, kSlots);
    board().post_event(event);
    EXPECT_EQ(board().admin_queue(AdminSet::Pf).waiting_events(), 0u);
    BringUp();
    EXPECT_EQ(ReceiveHead(), 0u);
}

TEST_F(AdminRingTest, InterleavedEventsComeWithEveryAnswer) {
    BringUp();
    firmware().interleave_events(true);
    Send(Command(0x0001));
    Send(Command(0x0004, {1}));
    EXPECT_EQ(ReceiveHead(), 2u);
    EXPECT_EQ(Opcode(Event(0)), 0x1001);
    EXPECT_EQ(Opcode(Event(1)), 0x1001);
}

TEST_F(AdminRingTest, ABlankBoardsFirmwareIsSilent) {
    sim::FortygigBoardConfig config;
    config.blank_nvm = true;
    MakeBoard(config);
    BringUp();
    Send(Command(0x0001));
    EXPECT_EQ(SendHead(), 0u);
    EXPECT_EQ(board().reg(sim::FortygigBoard::kNvmFla) & 0x40, 0u);
}

TEST_F(AdminRingTest, ARingTheDmaPortRefusesStalls) {
    BringUp();
    function().poke16(0x04, 0x0002); // bus mastering off
    Send(Command(0x0001));
    EXPECT_EQ(SendHead(), 0u);
    EXPECT_EQ(board().dma().last_refusal(), sim::DmaPort::Refusal::BusMasterOff);
    EXPECT_TRUE(board().sent().empty());
}

} // namespace
} // namespace fortygig_admin_queue_test
