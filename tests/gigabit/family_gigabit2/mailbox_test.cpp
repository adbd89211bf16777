// The PF to VF mailbox round trip on the SR-IOV 0x10C9 board, and on a
// physical function whose generation has no mailbox.
#include "family_fixture.h"

namespace {

using family_gigabit2::FamilyTest;

class MailboxTest : public FamilyTest {};

TEST_F(MailboxTest, TheWordComesBackOnTheSriovBoard) {
    BREV_ADAPTER_NODE* node = OpenBoard({{"kind", "gigabit"},
                                         {"name", "zelmoran"},
                                         {"bus", 2},
                                         {"device_id", "10C9"},
                                         {"functions", 2},
                                         {"sriov", {{"total_vfs", 4}}}},
                                        family_gigabit2::kTxRx);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->DiagFunctions.BrevFuncTestIovMailbox, nullptr);
    EXPECT_EQ(_BrevTestIovMailbox(node, node, 1), 0u);
    // The message went to VF 0's mailbox.
    ASSERT_FALSE(board->sriov->vf_received().empty());
    EXPECT_EQ(board->sriov->vf_received().back().vf, 0u);
    EXPECT_EQ(board->sriov->vf_received().back().words[0], 0xDEADBEEFu);
}

TEST_F(MailboxTest, AGenerationWithoutAMailboxReceivesNothing) {
    BREV_ADAPTER_NODE* node =
        OpenBoard({{"kind", "gigabit"}, {"name", "yeskarn"}, {"bus", 2}, {"device_id", "10A7"}, {"functions", 1}},
                  family_gigabit2::kTxRx);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevTestIovMailbox(node, node, 1), 0xC86B7014u);
}

} // namespace
