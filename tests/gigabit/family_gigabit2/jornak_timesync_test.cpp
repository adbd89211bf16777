// The time adjustment of the jornak controllers (MAC types 68 and 69): an
// adjustment of at most 999,999,900 ns goes to the adjustment register as
// 30 bits and a sign, a larger one moves the system time itself, and none
// writes nothing.
#include "family_fixture.h"

namespace {

using family_gigabit2::FamilyTest;
using family_gigabit2::kTxRx;

constexpr UINT32 kSystemTimeLow = 0xB600, kSystemTimeHigh = 0xB604, kAdjustLow = 0xB60C;

class JornakTimesyncTest : public FamilyTest {
  protected:
    sim::GigabitBoard& Jornak() {
        return *static_cast<sim::OnDieMachineBoard*>(machine->boards().front().get())->parts.board;
    }
};

TEST_F(JornakTimesyncTest, SmallAdjustmentsGoToTheRegisterLargerOnesMoveTheSystemTime) {
    BREV_ADAPTER_NODE* node = OpenBoard({{"kind", "ondie"}, {"name", "jornak"}, {"bus", 2}}, kTxRx);
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_EQ(HuxGetMacType(handle) & 0xFFFFu, 68u);

    enum class Goes { Register, SystemTime, Nowhere };
    struct Case {
        INT64 adjustment;
        Goes goes;
        UINT32 written; // the adjustment register's value
    };
    const Case cases[] = {
        {999999900, Goes::Register, 999999900u}, {-999999900, Goes::Register, 0x80000000u | 999999900u},
        {-1, Goes::Register, 0x80000001u},       {999999901, Goes::SystemTime, 0},
        {-999999901, Goes::SystemTime, 0},       {0, Goes::Nowhere, 0},
    };
    sim::ModelRegisterFile& registers = Jornak().registers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adjustment);
        const uint64_t adjustments = registers.writes_to(kAdjustLow);
        const uint64_t settings = registers.writes_to(kSystemTimeLow);
        UINT64 before = 0;
        ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
        ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, c.adjustment), 0u);
        EXPECT_EQ(registers.writes_to(kAdjustLow), adjustments + (c.goes == Goes::Register ? 1u : 0u));
        EXPECT_EQ(registers.writes_to(kSystemTimeLow), settings + (c.goes == Goes::SystemTime ? 1u : 0u));
        if (c.goes == Goes::Register) {
            EXPECT_EQ(registers.last_write(kAdjustLow), c.written);
        } else if (c.goes == Goes::SystemTime) {
            // The time read at the call, moved by the adjustment: the call
            // reads it a little after this test did.
            const UINT64 set =
                static_cast<UINT64>(registers.last_write(kSystemTimeHigh)) << 32 | registers.last_write(kSystemTimeLow);
            const INT64 moved = static_cast<INT64>(set - before);
            EXPECT_GE(moved, c.adjustment);
            EXPECT_LT(moved, c.adjustment + 1000000);
        }
    }
}

} // namespace
