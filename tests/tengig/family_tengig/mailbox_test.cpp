// The PF to VF mailbox test (slot 12) on the second generation's SR-IOV
// board with its VFs enabled: 0xDEADBEEF goes into VF 0's message memory,
// the VF is told of it, and the word reads back; a mailbox whose lock a VF
// holds and never gives back takes no message, and the test finds nothing.
#include "family_tengig_fixture.h"

namespace family_tengig_test {
namespace {

class TengigMailboxTest : public TengigFamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenWithVfs() {
        BREV_ADAPTER_NODE* node = OpenNode(0x10F8);
        if (node != nullptr) {
            EXPECT_EQ(HuxEnableVirtualDevices(node->AdapterHandle, 2, TRUE), 0u);
            EXPECT_EQ(board_->vfs().enabled_vfs(), 2u);
        }
        return node;
    }
};

TEST_F(TengigMailboxTest, TheWordRoundTripsThroughVfZero) {
    BREV_ADAPTER_NODE* node = OpenWithVfs();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncTestIovMailbox, _BrevQuorinTestIovMailbox);
    EXPECT_EQ(_BrevTestIovMailbox(node, node, 1), 0u);
    EXPECT_EQ(board_->vfs().vf_mailbox().message(0)[0], 0xDEADBEEFu);
    // VF 0 sees the PF's message; VF 1's memory is untouched.
    EXPECT_NE(board_->vfs().vf_mailbox().vf_read_control(0) & sim::VfMailbox::kVfPfMessage, 0u);
    EXPECT_EQ(board_->vfs().vf_mailbox().message(1)[0], 0u);
}

TEST_F(TengigMailboxTest, AMailboxThatNeverAnswersFails) {
    BREV_ADAPTER_NODE* node = OpenWithVfs();
    ASSERT_NE(node, nullptr);
    // VF 0 takes its lock and never lets go: the PF's lock is never granted.
    board_->vfs().vf_mailbox().vf_write_control(0, sim::VfMailbox::kVfLock);
    EXPECT_EQ(_BrevTestIovMailbox(node, node, 1), 0xC86B7014u);
    EXPECT_EQ(board_->vfs().vf_mailbox().message(0)[0], 0u);
}

} // namespace
} // namespace family_tengig_test
