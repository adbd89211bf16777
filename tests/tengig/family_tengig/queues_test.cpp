// The NFS packet-typing test on the second generation's board in MAC
// loopback: both passes (20,000 frames each, the test's own count) pass
// and leave NFS typing on; a board that types every frame fails the
// negative pass on its first frame.
#include "family_tengig_fixture.h"

namespace family_tengig_test {
namespace {

TEST_F(TengigFamilyTest, NfsPacketTypingPassesBothPasses) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8);
    ASSERT_NE(node, nullptr);
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    EXPECT_EQ(BrevTestNfsPacketIdentification(node, &settings, &stop), 0u);
    EXPECT_EQ(board_->registers().get(0x5008) & 0x300u, 0x200u);
    EXPECT_EQ(board_->counters().frames_looped, 40000u);
}

TEST_F(TengigFamilyTest, NfsNegativePassFailsOnTheFirstFrameMarkedNfs) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8);
    ASSERT_NE(node, nullptr);
    board_->faults().diag.nfs_types_every_frame = true;
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    EXPECT_EQ(BrevTestNfsPacketIdentification(node, &settings, &stop), 0x486B701Au);
    // The whole NFS pass, then one frame of the negative pass.
    EXPECT_EQ(board_->counters().frames_looped, 20001u);
}

} // namespace
} // namespace family_tengig_test
