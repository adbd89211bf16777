// The 40-gigabit loopback tests: MAC and switch loopback through the
// framework, the PHY and PCS modes a discrete port lacks, the engine's
// passes, the eight-frame lock-step engine and the external loopback's
// argument checks.
#include "family_fixture.h"

#include <string>

#include "tests/support/driver_log.h"

namespace family_fortygig_test {
namespace loopback_test {
namespace {

TEST_F(ZantorFamilyTest, LoopbacksOfEveryInternalMode) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);

    // MAC loopback: verified broadcast frames, 5,000 of them whatever the
    // caller's count (the engine sets it), the link set back after.
    EXPECT_EQ(BrevTestMacLoopback(node, Block(40), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 5000u);
    EXPECT_EQ(node->DiagsStats.DataVerifyFailures, 0u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 5000u);

    // Switch loopback: to the adapter's own address, ignoring the link.
    EXPECT_EQ(BrevTestSwitchLoopback(node, Block(40), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 5000u);

    // A discrete 40-gigabit port has neither PHY nor PCS loopback: nothing
    // comes back; the transceiver slot runs the PHY mode too.
    EXPECT_EQ(BrevTestPhyLoopback(node, Block(8), nullptr, 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(BrevTestTcvrLoopback(node, Block(8), nullptr, 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(BrevTestPcsPhyLoopback(node, Block(8), nullptr, 0, nullptr, &stop), 0xC86B7014u);

    // The engine: a pass limit of 20 for 100,000 frames, but 5,000 frames
    // sent, the count written into the caller's block.
    EXPECT_EQ(_BrevZantorLoopbackPassLimit(100000), 20u);
    EXPECT_EQ(_BrevZantorLoopbackPassLimit(19999), 3u);
    BREV_TXRX_PARAMETERS block = Block(100000, 64);
    block.PacketsToReceive = 0;
    block.VerifyReceiveData = FALSE;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    ASSERT_EQ(HuxGetLinkSettings(node->AdapterHandle, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevZantorLoopback(node, &block, &settings, 0, nullptr, &stop), 0u);
    EXPECT_EQ(block.PacketsToSend, 5000u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 5000u);
    EXPECT_TRUE(block.AcceptBroadcastPackets);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(node->AdapterHandle, &settings, nullptr);
}

TEST_F(ZantorFamilyTest, EightFrameLockStepRounds) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    BREV_TXRX_PARAMETERS block = Block(24);
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    ASSERT_EQ(HuxGetLinkSettings(handle, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)_BrevStartAdapterForTest(node, &block, &settings, TRUE);
    (void)BrevClearAdapterStatistics(node);
    UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(_BrevZantorTestTransmitAndReceiveLockStep(node, &block, broadcast, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 24u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 24u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 24u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &settings, nullptr);

    // The external loopback's record: none, or no count at any speed,
    // answers 1.
    EXPECT_EQ(_BrevZantorExternalLoopbackTest(node, nullptr, nullptr, &stop), 1u);
    UINT32 counts[6] = {100, 0, 0, 100, 0, 0}; // words 0 and 3 are not speeds
    EXPECT_EQ(_BrevZantorExternalLoopbackTest(node, counts, nullptr, &stop), 1u);
}

} // namespace
} // namespace loopback_test
} // namespace family_fortygig_test

namespace family_fortygig_test {
namespace loopback_test {
namespace {

TEST_F(ZantorFamilyTest, ExternalLoopbackOf0x1589RunsAtTenGigabitOnly) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x1589;
    BREV_ADAPTER_NODE* node = OpenNode(config);
    ASSERT_NE(node, nullptr);
    // No plug on the simulated port: the one run fails after its five
    // tries; it is the 10 Gb/s one whatever the capabilities say.
    HuxEnableDebugPrint(0x100000);
    UINT32 counts[6] = {0, 10, 10, 0, 10, 10};
    CHAR text[1024] = {};
    EXPECT_NE(_BrevZantorExternalLoopbackTest(node, counts, reinterpret_cast<UINT8*>(text), &stop), 0u);
    HuxEnableDebugPrint(0);
    std::vector<std::string> runs;
    for (const std::string& line : hux_test::DriverLogMessages(host))
        if (line.rfind("Performing Ext. Loopback @ ", 0) == 0)
            runs.push_back(line);
    EXPECT_EQ(runs, (std::vector<std::string>{"Performing Ext. Loopback @ 10000Mbps ..."}));
    EXPECT_STREQ(text, "External Loopback Test failed loopback at 10000Mbps.\n");
}

} // namespace
} // namespace loopback_test
} // namespace family_fortygig_test
