// The resets of an opened 40-gigabit adapter: each kind's trigger and wait,
// the kinds the module refuses, a reset that never completes, the whole
// reset of the table's slot (the admin queue brought up again and parked),
// and the wait for an EMP reset after an NVM update.
#include "core/device_i_calls.h"
#include "module5_fixture.h"

namespace module5_reset_test {
namespace {

using module5_test::Module5MachineTest;

TEST_F(Module5MachineTest, ResetKinds) {
    sim::FortygigBoardConfig config;
    config.global_reset_busy_reads = 3;
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard, config);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);

    struct Case {
        HUX_ZANTOR_RESET_TYPE type;
        uint32_t trigger;
    };
    const Case chip_resets[] = {{HUX_ZANTOR_RESET_EMPR, 4}, {HUX_ZANTOR_RESET_GLOBR, 2}, {HUX_ZANTOR_RESET_CORER, 1}};
    for (const Case& c : chip_resets) {
        SCOPED_TRACE(c.type);
        board->log_writes(true);
        board->clear_write_log();
        const UINT64 before = host.now_ns();
        EXPECT_EQ(_HuxZantorResetAdapterHw(handle, c.type), 0u);
        EXPECT_EQ(board->values_written(0xB8190), std::vector<uint32_t>{c.trigger});
        // Three busy polls 100 ms apart, then 2.5 s more.
        EXPECT_GE((host.now_ns() - before) / 1000000u, 2800u);
    }
    for (HUX_ZANTOR_RESET_TYPE type :
         {HUX_ZANTOR_RESET_NON, HUX_ZANTOR_RESET_POR, HUX_ZANTOR_RESET_PERST, HUX_ZANTOR_RESET_PCIR}) {
        board->clear_write_log();
        EXPECT_EQ(_HuxZantorResetAdapterHw(handle, type), 1u);
        EXPECT_TRUE(board->write_log().empty());
    }
    EXPECT_EQ(_HuxZantorResetAdapterHw(handle, HUX_ZANTOR_RESET_VFR), 0xC86A0003u);
    EXPECT_EQ(_HuxZantorResetAdapterHw(handle, static_cast<HUX_ZANTOR_RESET_TYPE>(9)), 1u);

    // The function reset and the receive-control registers after it.
    board->clear_write_log();
    EXPECT_EQ(_HuxZantorResetAdapterHw(handle, HUX_ZANTOR_RESET_PFR), 0u);
    EXPECT_EQ(board->values_written(0x92400).empty(), false);

    // A reset whose status never clears.
    board->begin_global_reset(1000);
    EXPECT_EQ(_HuxZantorResetAdapterHw(handle, HUX_ZANTOR_RESET_CORER), 0xC86A2005u);
    board->begin_global_reset(0);
    board->log_writes(false);

    // The table's reset: a function reset with the admin queue taken down
    // and brought up again (parked, as the tools queue rests), the VEB
    // forgotten.
    Interface(handle)->VebCtx.seid = 160;
    EXPECT_EQ(HuxResetAdapter(handle), 0u);
    EXPECT_TRUE(Interface(handle)->IsAqEnabled);
    EXPECT_EQ(Interface(handle)->VebCtx.seid, 0);
    EXPECT_EQ(board->reg(0x80240), 0u);
    EXPECT_FALSE(Hw(handle)->adapter_stopped);
    CHAR text[35];
    EXPECT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "FW:4.53 API:1.5 ");
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(Module5MachineTest, WaitForResetCompletion) {
    sim::FortygigBoardConfig config;
    config.global_reset_delay = 3;
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard, config);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->begin_global_reset(2);
    const UINT64 before = host.now_ns();
    EXPECT_EQ(_HuxZantorWaitForResetCompletion(handle), 0u);
    // 300 ms from the delay field, two busy polls of 100 ms.
    EXPECT_GE((host.now_ns() - before) / 1000000u, 500u);
    board->begin_global_reset(100);
    EXPECT_EQ(_HuxZantorWaitForResetCompletion(handle), 0xC86A0004u);
    board->begin_global_reset(0);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The register slot of the board, with the reset-status register made
// unreadable while `refuse_status` is set.
HUX_STATUS (*g_board_read)(HUX_ADAPTER_HANDLE, HUX_REGISTER, UINT32*) = nullptr;
bool g_refuse_status = false;

HUX_STATUS ReadRefusingStatus(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    if (g_refuse_status && Offset == 0xB8188)
        return HUX_INVALID_PARAMETER;
    return g_board_read(Handle, Offset, Value);
}

// A reset-status register that cannot be read never shows the reset done:
// each chip reset and the wait after an EMP reset end in their time-outs
// instead of answering success.
TEST_F(Module5MachineTest, ResetStatusThatCannotBeReadIsNotADoneReset) {
    AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    g_board_read = handle->NdiFunctions.HuxFuncReadMacRegister32;
    handle->NdiFunctions.HuxFuncReadMacRegister32 = ReadRefusingStatus;
    g_refuse_status = true;
    for (HUX_ZANTOR_RESET_TYPE type : {HUX_ZANTOR_RESET_EMPR, HUX_ZANTOR_RESET_GLOBR, HUX_ZANTOR_RESET_CORER}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(_HuxZantorResetAdapterHw(handle, type), 0xC86A2005u);
    }
    EXPECT_EQ(_HuxZantorWaitForResetCompletion(handle), 0xC86A0004u);
    g_refuse_status = false;
    EXPECT_EQ(_HuxZantorResetAdapterHw(handle, HUX_ZANTOR_RESET_CORER), 0u);
    handle->NdiFunctions.HuxFuncReadMacRegister32 = g_board_read;
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace module5_reset_test
