// The 10-gigabit tests of the NVM machinery, the sensors and the mailbox:
// the shadow-RAM commit on the third generation, the autoload check of the
// embedded variant, the fan and alarm checks, the PF mailbox round trip.
#include "family_tengig_fixture.h"

#include "models/tengig/tengig_generations.h"

namespace family_tengig_test {
namespace {

constexpr uint32_t kBankBit = 0x02000000; // EEC bit 25: the valid flash bank

TEST_F(TengigFamilyTest, ShadowRamCommitsTwiceAndRestoresNothing) {
    BREV_ADAPTER_NODE* node = OpenNode(0x1528, kToolFlags);
    ASSERT_NE(node, nullptr);
    const unsigned bank = board_->shadow_ram().valid_bank();
    const uint64_t commits = board_->counters().generations.flash_commits;
    EXPECT_EQ(BrevTestShadowRam(node), 0u);
    // Two commits: the valid bank moved and moved back.
    EXPECT_EQ(board_->counters().generations.flash_commits, commits + 2);
    EXPECT_EQ(board_->shadow_ram().valid_bank(), bank);
    EXPECT_EQ((board_->registers().read(sim::TengigBoard::kEec) & kBankBit) != 0, bank == 1);
}

TEST_F(TengigFamilyTest, ShadowRamCommitThatNeverEndsFails) {
    BREV_ADAPTER_NODE* node = OpenNode(0x1528, kToolFlags);
    ASSERT_NE(node, nullptr);
    board_->faults().generations.commit_polls = sim::kTengigForever;
    EXPECT_EQ(BrevTestShadowRam(node), 0xC86B8015u);
}

TEST_F(TengigFamilyTest, AutoloadOnTheFirstEmbeddedVariant) {
    BREV_ADAPTER_NODE* node = OpenNode(0x15AA, kToolFlags);
    ASSERT_NE(node, nullptr);
    // Reset left FWSM with its loaded bit and the firmware's restart count 1.
    EXPECT_EQ(BrevTestAutoload(node, &stop), 0u);
    // A firmware semaphore register without the loaded bit.
    board_->registers().set(sim::TengigBoard::kFwsm, 0x1);
    EXPECT_EQ(BrevTestAutoload(node, &stop), 0xC86B8001u);
}

TEST_F(TengigFamilyTest, AutoloadAnswersNotSupportedOnOtherMacs) {
    BREV_ADAPTER_NODE* node = OpenNode(0x15C4, kToolFlags);
    ASSERT_NE(node, nullptr);
    const uint64_t reads = board_->registers().reads();
    EXPECT_EQ(_BrevRastovelemVerifyNvmAutoload(node, &stop), 0xC86B8014u);
    EXPECT_EQ(board_->registers().reads(), reads);
}

TEST_F(TengigFamilyTest, FanAndAlarmOnTheFanBoard) {
    BREV_ADAPTER_NODE* node = OpenNode(
        0x10C8, kTxRxFlags, {}, [](sim::TengigBoard& board) { module3_test::AddPhyWithId(board, 0, 0x00A19410); });
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(Hw(node)->phy.type, quorin_phy_tn);
    EXPECT_EQ(BrevTestFanFailure(node), 0u);
    EXPECT_EQ(BrevCheckHwAlarm(node), 0u);
    // Bit 9 set: cleared and written back once before bit 1 is judged.
    board_->registers().set(sim::TengigBoard::kEsdp, 0x202);
    board_->registers().log_writes(true);
    EXPECT_EQ(BrevTestFanFailure(node), 0xC86B8018u);
    EXPECT_EQ(board_->registers().values_written(sim::TengigBoard::kEsdp), (std::vector<uint32_t>{0x2}));
    EXPECT_EQ(BrevCheckHwAlarm(node), 0xC86B8018u);
}

TEST_F(TengigFamilyTest, AlarmOnTheOverTemperatureBoard) {
    BREV_ADAPTER_NODE* node = OpenNode(
        0x151C, kTxRxFlags, {}, [](sim::TengigBoard& board) { module3_test::AddPhyWithId(board, 0, 0x00A19410); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevCheckHwAlarm(node), 0u);
    // The fan test is not this board's.
    EXPECT_EQ(_BrevQuorinTestFanFailure(node), 0xC86A0003u);
    // The PHY's over-temperature flag (PMA device register 0x9005 bit 3).
    sim::SetTengigPhyRegister(*board_, 0, 1, 0x9005, 0x0008);
    EXPECT_EQ(BrevCheckHwAlarm(node), 0xC86B8019u);
}

TEST_F(TengigFamilyTest, AlarmOfOtherPhysIsNotImplemented) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevQuorinCheckHwAlarm(node), 0xC86A0003u);
}

TEST_F(TengigFamilyTest, MailboxRoundTrip) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kToolFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevQuorinTestIovMailbox(node, nullptr, 0), 0u);
}

} // namespace
} // namespace family_tengig_test
