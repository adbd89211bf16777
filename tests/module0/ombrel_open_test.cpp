// A four-port gigabit board opened through module 0 and released again: the
// module MAC type, the windows, the operation table, the NVM words.
#include "ombrel_fixture.h"

namespace {

using hux_test::GigabitMachineTest;

TEST_F(GigabitMachineTest, OpensTheQuarrinBoardAndReadsItsNvm) {
    sim::GigabitServerBoard& board = AddQuarrin();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, 65u);
    EXPECT_NE(handle->RegisterSet, nullptr);
    UINT16 pointer = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x2F, &pointer), 0u);
    EXPECT_EQ(pointer, board.eeprom->words()[0x2F]);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
