// The multi-adapter tests on three functions of the Quarrin board: the
// free-running test with each entry's mode word (1 transmit and receive,
// 2 transmit only, 3 receive only), the lock-step test that transmits and
// receives on every listed entry, and the external-loopback launcher.
#include "tests/traffic/boards.h"

namespace traffic_test {
namespace {

class MultiAdapterTest : public QuarrinTest {
  protected:
    void SetUp() override {
        QuarrinTest::SetUp();
        BrevClearTxRxList();
    }
    void TearDown() override {
        BrevClearTxRxList();
        QuarrinTest::TearDown();
    }

    // The functions opened, started and with both units on, as the
    // lock-step test expects its caller to leave them.
    void OpenThree() {
        for (UINT32 f = 0; f < 3; ++f) {
            nodes[f] = Open(f);
            ASSERT_NE(nodes[f], nullptr);
            HUX_ADAPTER_HANDLE handle = nodes[f]->AdapterHandle;
            ASSERT_EQ(HuxStartAdapter(handle), 0u);
            ASSERT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
            ASSERT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
        }
    }

    static BREV_TXRX_PARAMETERS Block(UINT64 frames) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketsToReceive = frames;
        p.PacketSize = 512;
        p.PacketFormat = 0xFF020000u;
        p.VerifyReceiveData = TRUE;
        p.PacketVerifyPercentage = 100;
        return p;
    }

    BREV_ADAPTER_NODE* nodes[4] = {};
};

TEST_F(MultiAdapterTest, FreeRunningFollowsTheModeWords) {
    OpenThree();
    // Function 0 sends to function 1 over a cable; function 2 loops in its
    // MAC and only transmits.
    Pair(0, 1);
    (void)SetLoopback(nodes[2], HUX_LOOPBACK_MODE_MAC);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[0], nodes[1]->PermanentNetAddress, 1), 0u);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[1], nodes[0]->PermanentNetAddress, 3), 0u);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[2], nodes[2]->PermanentNetAddress, 2), 0u);
    BREV_TXRX_PARAMETERS p = Block(20);
    EXPECT_EQ(BrevTestMultipleAdapterTransmitAndReceive(&p, nullptr, 0, nullptr, &stop), 0u);
    // Function 0 reached its count first; each turn receives before it
    // sends, so function 1 took all but the last frame.
    EXPECT_EQ(nodes[0]->DiagsStats.PacketsSent, 20u);
    EXPECT_EQ(nodes[0]->DiagsStats.PacketsReceived, 0u);
    EXPECT_EQ(nodes[1]->DiagsStats.PacketsSent, 0u);
    EXPECT_EQ(nodes[1]->DiagsStats.PacketsReceived, 19u);
    EXPECT_EQ(nodes[1]->DiagsStats.ValidationFailures, 0u);
    EXPECT_EQ(nodes[2]->DiagsStats.PacketsSent, 19u);
    EXPECT_EQ(nodes[2]->DiagsStats.PacketsReceived, 0u);
    EXPECT_EQ(pair->cable.frames(sim::Cable::kAtoB), 20u);
    EXPECT_EQ(pair->cable.frames(sim::Cable::kBtoA), 0u);
}

TEST_F(MultiAdapterTest, FreeRunningFramesAboveThePieceSize) {
    OpenThree();
    Pair(0, 1);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[0], nodes[1]->PermanentNetAddress, 2), 0u);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[1], nodes[0]->PermanentNetAddress, 3), 0u);
    // The size is capped at 12,272 bytes in the caller's block; frames
    // above 2,048 bytes go as pieces of the first 2,048.
    BREV_TXRX_PARAMETERS p = Block(3);
    p.PacketSize = 16000;
    p.VerifyReceiveData = FALSE;
    EXPECT_EQ(BrevTestMultipleAdapterTransmitAndReceive(&p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(p.PacketSize, 0x2FF0u);
    EXPECT_EQ(nodes[0]->DiagsStats.PacketsSent, 3u);
}

TEST_F(MultiAdapterTest, LockStepTransmitsAndReceivesOnEveryListedEntry) {
    OpenThree();
    nodes[3] = Open(3);
    ASSERT_NE(nodes[3], nullptr);
    ASSERT_EQ(HuxStartAdapter(nodes[3]->AdapterHandle), 0u);
    for (UINT32 f = 0; f < 4; ++f)
        (void)SetLoopback(nodes[f], HUX_LOOPBACK_MODE_MAC);
    // Every entry is asked for link; the one with mode 0 then sits out.
    const UINT32 modes[4] = {1, 2, 3, 0};
    for (UINT32 f = 0; f < 4; ++f)
        ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[f], nodes[f]->PermanentNetAddress, modes[f]), 0u);
    BREV_TXRX_PARAMETERS p = Block(10);
    for (UINT32 f = 0; f < 4; ++f)
        (void)BrevClearAdapterStatistics(nodes[f]);
    EXPECT_EQ(_BrevGenericMultiTransmitAndReceiveLockStep(&p, &stop), 0u);
    EXPECT_EQ(nodes[0]->DiagsStats.PacketsSent, 10u);
    EXPECT_EQ(nodes[0]->DiagsStats.PacketsReceived, 10u);
    // Mode 2 and mode 3 both send and take back their frames here.
    for (UINT32 f = 1; f < 3; ++f) {
        EXPECT_EQ(nodes[f]->DiagsStats.PacketsSent, 9u) << f;
        EXPECT_EQ(nodes[f]->DiagsStats.PacketsReceived, 9u) << f;
    }
    EXPECT_EQ(nodes[3]->DiagsStats.PacketsSent, 0u);
}

TEST_F(MultiAdapterTest, LockStepWithAnEntryWithoutLink) {
    OpenThree();
    (void)SetLoopback(nodes[0], HUX_LOOPBACK_MODE_MAC);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[0], nodes[0]->PermanentNetAddress, 1), 0u);
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[1], nodes[1]->PermanentNetAddress, 1), 0u);
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(_BrevGenericMultiTransmitAndReceiveLockStep(&p, &stop), 0xC86A2008u);
    EXPECT_EQ(Global_AdapterTxrxList[0].LinkFailure, 0u);
    EXPECT_EQ(Global_AdapterTxrxList[1].LinkFailure, 1u);
}

TEST_F(MultiAdapterTest, TheCallsRefuseAnEmptyListAndAMissingBlock) {
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(BrevTestMultipleAdapterTransmitAndReceive(&p, nullptr, 0, nullptr, &stop), 0xC86B600Eu);
    EXPECT_EQ(_BrevGenericMultiTransmitAndReceiveLockStep(&p, &stop), 1u);
    OpenThree();
    ASSERT_EQ(BrevAddAdapterToTxRxList(nodes[0], nodes[0]->PermanentNetAddress, 1), 0u);
    EXPECT_EQ(BrevTestMultipleAdapterTransmitAndReceive(nullptr, nullptr, 0, nullptr, &stop), 1u);
    // Every mode word 0: nothing to poll, nothing to run.
    Global_AdapterTxrxList[0].Mode = 0;
    EXPECT_EQ(BrevTestMultipleAdapterTransmitAndReceive(&p, nullptr, 0, nullptr, &stop), 1u);
    // The family prepares no external loopback: the launcher says so and
    // runs nothing.
    Global_AdapterTxrxList[0].Mode = 1;
    EXPECT_EQ(BrevTestMultipleAdapterExternalLoopback(p, 0, &stop), 0xC86A0003u);
    EXPECT_EQ(nodes[0]->DiagsStats.PacketsSent, 0u);
    EXPECT_EQ(BrevTestMultipleAdapterExternalLoopback(p, 0, nullptr), 1u);
}

} // namespace
} // namespace traffic_test
