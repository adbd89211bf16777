// The module's admin queue through the public calls: the tools queue taken
// and given back (a count of holders, parked when the last one leaves, the
// ownership test on its base registers), the status conversions of a send,
// a postponed send's completion routine, receives, and the road through the
// network base driver's command channel.
#include <cstring>

#include "core/device_i_calls.h"
#include "module5_fixture.h"

namespace module5_adminq_test {
namespace {

using module5_test::Module5MachineTest;

constexpr uint32_t kToolsRegisters[] = {0x80240u, 0x80340u, 0x80440u, 0x802C0u, 0x803C0u, 0x804C0u};
constexpr UINT32 kOwnQueueFlags = 0x70000000;

zantor_aq_desc Command(UINT16 opcode) {
    zantor_aq_desc desc{};
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    return desc;
}

HUX_STATUS Send(HUX_ADAPTER_HANDLE handle, zantor_aq_desc& desc, UINT32 size = sizeof(zantor_aq_desc)) {
    return HuxSendAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), size, nullptr, 0, FALSE);
}

class Module5AdminQueueTest : public Module5MachineTest {
  protected:
    void SetUp() override {
        Module5MachineTest::SetUp();
        board = AddBoard(kBoard);
    }

    bool ToolsParked() {
        for (uint32_t reg : kToolsRegisters)
            if (board->reg(reg) != 0)
                return false;
        return true;
    }

    std::shared_ptr<sim::FortygigBoard> board;
};

TEST_F(Module5AdminQueueTest, ToolsQueueHoldersAndParking) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    ASSERT_TRUE(ToolsParked());

    // Two holders: live after the first release, parked after the second.
    ASSERT_EQ(_HuxZantorAquireToolsAq(handle), 0u);
    EXPECT_NE(board->reg(0x80240) & 0x80000000u, 0u);
    EXPECT_EQ(_HuxZantorAquireToolsAq(handle), 0u);
    EXPECT_EQ(zantor->ToolsAqReferenceCounter, 2);
    EXPECT_EQ(_HuxZantorReleaseToolsAq(handle), 0u);
    EXPECT_NE(board->reg(0x80240) & 0x80000000u, 0u);
    EXPECT_EQ(_HuxZantorReleaseToolsAq(handle), 0u);
    EXPECT_EQ(zantor->ToolsAqReferenceCounter, 0);
    EXPECT_TRUE(ToolsParked());
    // A release without a holder finds the queue parked.
    EXPECT_EQ(_HuxZantorReleaseToolsAq(handle), 0xC86A2014u);

    // A send takes and gives back the queue.
    zantor_aq_desc desc = Command(0x0001);
    ASSERT_EQ(Send(handle, desc), 0u);
    EXPECT_EQ(desc.opcode, 0x0001);
    EXPECT_EQ(board->last_command(0x0001, sim::AdminSet::Tools) != nullptr, true);
    EXPECT_TRUE(ToolsParked());

    // Another base in the registers: the queue is somebody else's.
    ASSERT_EQ(_HuxZantorAquireToolsAq(handle), 0u);
    const uint32_t base_low = board->reg(0x80040);
    board->set_reg(0x80040, base_low + 0x1000);
    EXPECT_EQ(_HuxZantorAquireToolsAq(handle), 0xC86A2014u);
    EXPECT_EQ(_HuxZantorReleaseToolsAq(handle), 0xC86A2014u);
    board->set_reg(0x80040, base_low);

    // A shutdown with holders parks the queue before it goes down.
    EXPECT_EQ(_HuxZantorAquireToolsAq(handle), 0u);
    EXPECT_EQ(zantor->ToolsAqReferenceCounter, 2);
    EXPECT_EQ(HuxShutdownAdminQ(handle), 0u);
    EXPECT_EQ(zantor->ToolsAqReferenceCounter, 0);
    EXPECT_FALSE(zantor->IsAqEnabled);
    EXPECT_TRUE(ToolsParked());
    // A second initialisation of a running queue is refused.
    EXPECT_EQ(HuxInitializeAdminQ(handle, 32), 0u);
    EXPECT_EQ(HuxInitializeAdminQ(handle, 32), 0xC86A0A01u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The chip layer's answers become the library's.
TEST_F(Module5AdminQueueTest, SendStatusConversions) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kOwnQueueFlags);
    ASSERT_NE(handle, nullptr);
    zantor_aq_desc desc = Command(0x0001);
    EXPECT_EQ(Send(handle, desc, 31), 1u);
    // A firmware error code: the command failed.
    board->firmware().fault(0x0001).retval = 0x0005;
    desc = Command(0x0001);
    EXPECT_EQ(Send(handle, desc), 0xC86A0A02u);
    EXPECT_EQ(desc.retval, 0x0005);
    board->firmware().clear_faults();
    // A command the firmware never answers times out.
    board->firmware().fault(0x0003).never = true;
    desc = Command(0x0003);
    EXPECT_EQ(Send(handle, desc), 0xC86A0A04u);
    board->firmware().clear_faults();
    // With the queue down nothing is sent.
    ASSERT_EQ(HuxShutdownAdminQ(handle), 0u);
    desc = Command(0x0001);
    EXPECT_EQ(Send(handle, desc), 0xC86A0005u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A queue size the rings cannot count is refused, not cut: 0x10020
// would otherwise bring up rings of 32 slots and answer success, and
// 0x10000 rings of none.
TEST_F(Module5AdminQueueTest, QueueSizePastSixteenBitsIsRefused) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kOwnQueueFlags);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxShutdownAdminQ(handle), 0u);
    for (const UINT32 size : {0x10020u, 0x10000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(HuxInitializeAdminQ(handle, size), 0xC86A0A00u);
        EXPECT_FALSE(Interface(handle)->IsAqEnabled);
        EXPECT_EQ(board->reg(0x80200) & 0x80000000u, 0u) << "no ring was brought up";
    }
    EXPECT_EQ(HuxInitializeAdminQ(handle, 32), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

UINT16 g_completed_opcode = 0;
void Completed(zantor_hw*, zantor_aq_desc* desc) { g_completed_opcode = desc->opcode; }

// A postponed send waits in the ring; the next send takes it along, and the
// cleaning of the ring runs the completion routine the cookie names.
TEST_F(Module5AdminQueueTest, PostponedSendRunsItsCompletionRoutine) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kOwnQueueFlags);
    ASSERT_NE(handle, nullptr);
    g_completed_opcode = 0;
    zantor_aq_desc postponed = Command(0x0001);
    const auto routine = reinterpret_cast<uintptr_t>(&Completed);
    postponed.cookie_low = static_cast<UINT32>(routine);
    postponed.cookie_high = static_cast<UINT32>(static_cast<UINT64>(routine) >> 32);
    const size_t sent_before = board->sent(sim::AdminSet::Pf).size();
    ASSERT_EQ(HuxSendAdminQCmd(handle, reinterpret_cast<UINT8*>(&postponed), sizeof(postponed), nullptr, 0, 1), 0u);
    EXPECT_EQ(board->sent(sim::AdminSet::Pf).size(), sent_before);
    zantor_aq_desc desc = Command(0x0002);
    ASSERT_EQ(Send(handle, desc), 0u);
    EXPECT_EQ(board->sent(sim::AdminSet::Pf).size(), sent_before + 2);
    ASSERT_EQ(HuxClearSendAdminQ(handle), 0u);
    EXPECT_EQ(g_completed_opcode, 0x0001);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Receives on the tools queue: nothing pending, then an event whose message
// buffer fills only the first 4096 bytes of a 10,000-byte buffer.
TEST_F(Module5AdminQueueTest, ReceiveEmptyAndIntoALargeBuffer) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    zantor_aq_desc desc{};
    std::memset(&desc, 0x5A, sizeof(desc));
    UINT32 pending = 77;
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), nullptr, 0, &pending),
              0xC86A2023u);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(desc.opcode, 0u);
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), 16, nullptr, 0, &pending), 1u);

    // The event waits while the queue is parked and comes with the next
    // holder.
    sim::AdminEvent event;
    event.opcode = 0x0607;
    event.data.assign(100, 0xC3);
    ASSERT_EQ(_HuxZantorAquireToolsAq(handle), 0u);
    board->post_event(event, sim::AdminSet::Tools);
    std::vector<UINT8> buffer(10000, 0xEE);
    ASSERT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), buffer.data(),
                                  static_cast<UINT32>(buffer.size()), &pending),
              0u);
    EXPECT_EQ(_HuxZantorReleaseToolsAq(handle), 0u);
    EXPECT_EQ(desc.opcode, 0x0607);
    EXPECT_EQ(buffer[0], 0xC3);
    EXPECT_EQ(buffer[99], 0xC3);
    EXPECT_EQ(buffer[4095], 0x00);
    EXPECT_EQ(buffer[4096], 0xEE);
    EXPECT_EQ(buffer[9999], 0xEE);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace module5_adminq_test
