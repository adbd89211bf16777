// The 40-gigabit loopback tests: MAC and switch loopback through the
// framework, the PHY and PCS modes a discrete port lacks, the engine's
// passes, the eight-frame lock-step engine and the external loopback's
// argument checks.
#include "family_fixture.h"

#include <string>

#include "models/fortygig/fortygig_phy25.h"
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

    // A discrete 40-gigabit port has neither PHY nor PCS loopback: with a
    // partner on its wire that sends nothing back (link up), nothing comes
    // back; the transceiver slot runs the PHY mode too.
    board->wire().hold();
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

    // With a plug the same one run passes.
    board->wire().plug_loopback();
    EXPECT_EQ(_BrevZantorExternalLoopbackTest(node, counts, reinterpret_cast<UINT8*>(text), &stop), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 10u);
    EXPECT_EQ(board->wire().transmitted(), 10u + 5u);
}

} // namespace
} // namespace loopback_test
} // namespace family_fortygig_test

namespace family_fortygig_test {
namespace loopback_test {
namespace {

sim::FortygigBoardConfig Kordane() {
    sim::FortygigBoardConfig config;
    config.device_id = 0x158A;
    config.phy_addresses[0] = 2u << 5 | 3u << 10 | 4u << 15 | 5u << 20;
    return config;
}

// The 25-gigabit PHY loops the port's frames back in PMA and in PCS
// loopback; each test leaves the PHY out of loopback, and the preconfigured
// PHY run (50,000 frames asked, 5,000 a pass) runs there too.
TEST_F(ZantorFamilyTest, PhyAndPcsLoopbackOnThe25GigabitPhy) {
    auto phy = std::make_shared<sim::KordanePhy>();
    phy->set(1, 2, 0x002B);
    BREV_ADAPTER_NODE* node =
        OpenNode(Kordane(), kFullFlags, [&](sim::FortygigBoard& b) { b.add_outside_phy(2, phy); });
    ASSERT_NE(node, nullptr);
    const sim::FortygigLoopbacks& loops = board->loopbacks();

    EXPECT_EQ(BrevTestPhyLoopback(node, Block(40), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 5000u);
    EXPECT_EQ(loops.counters().phy_loopback, 5000u);
    EXPECT_EQ(phy->get(1, 0x0000) & 0x0001u, 0u);
    EXPECT_EQ(BrevTestPcsPhyLoopback(node, Block(40), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 5000u);
    EXPECT_EQ(loops.counters().phy_loopback, 10000u);
    EXPECT_EQ(phy->get(3, 0x2000) & 0x4000u, 0u);
    EXPECT_EQ(board->firmware().phy_debug(), 0);

    EXPECT_EQ(BrevPreconfiguredPhyLoopbackTest(node, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 5000u);
    EXPECT_EQ(loops.counters().phy_loopback, 15000u);
    EXPECT_EQ(phy->get(1, 0x0000) & 0x0001u, 0u);
}

// The preconfigured MAC run and its segmentation variant on a plain port,
// each leaving the link out of loopback.
TEST_F(ZantorFamilyTest, PreconfiguredMacAndSegmentationLoopbacks) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);

    EXPECT_EQ(BrevPreconfiguredMacLoopbackTest(node, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 5000u);
    EXPECT_EQ(node->DiagsStats.DataVerifyFailures, 0u);
    ASSERT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);

    EXPECT_EQ(BrevPreconfiguredExtendedMacLoopbackTest(node, &stop), 0u);
    EXPECT_GT(node->DiagsStats.PacketsReceived, 0u);
    ASSERT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
}

// A loopback plug on the port: one run at each speed the PHY offers whose
// count is set, in the record's order; no plug, no pass.
TEST_F(ZantorFamilyTest, ExternalLoopbackThroughAPlugAtEachSpeed) {
    sim::FortygigBoardConfig config;
    config.firmware.phy.link_speed = 0x04 | 0x08 | 0x10; // 1, 10 and 40 Gb/s
    BREV_ADAPTER_NODE* node = OpenNode(config, kFullFlags, [](sim::FortygigBoard& b) { b.wire().plug_loopback(); });
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x100000);
    UINT32 counts[6] = {0, 10, 12, 0, 14, 16}; // 100 Mb/s is not offered
    CHAR text[1024] = "left over";
    EXPECT_EQ(BrevTestExternalLoopback(node, counts, reinterpret_cast<UINT8*>(text), &stop), 0u);
    HuxEnableDebugPrint(0);
    std::vector<std::string> runs;
    for (const std::string& line : hux_test::DriverLogMessages(host))
        if (line.rfind("Performing Ext. Loopback @ ", 0) == 0)
            runs.push_back(line);
    EXPECT_EQ(runs, (std::vector<std::string>{"Performing Ext. Loopback @ 1000Mbps ...",
                                              "Performing Ext. Loopback @ 10000Mbps ...",
                                              "Performing Ext. Loopback @ 40000Mbps ..."}));
    EXPECT_STREQ(text, "");
    // The last run's frames, each verified.
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 16u);
    EXPECT_EQ(board->wire().transmitted(), 12u + 14u + 16u);

    // Unplugged, the port has no link.
    board->wire().unplug();
    EXPECT_EQ(_BrevZantorPerformExternalLoopback(node, 0x80, 10, text, &stop), 0xC86A2008u);
    EXPECT_STREQ(text, "External Loopback Test failed loopback at 10000Mbps.\n");
}

// The batch engine sends its eight frames before it takes any back: 20
// frames asked are three rounds; a frame whose VLAN tag the loop corrupted
// fails the round with the VLAN code when the block tags frames, else
// with the plain validation code.
TEST_F(ZantorFamilyTest, BatchRoundsAndACorruptedVlanTag) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    ASSERT_EQ(HuxGetLinkSettings(handle, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    BREV_TXRX_PARAMETERS block = Block(20);
    (void)_BrevStartAdapterForTest(node, &block, &settings, TRUE);
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevZantorTestTransmitAndReceiveLockStep(node, &block, broadcast, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 24u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 24u);

    struct Case {
        BOOLEAN tagging;
        HUX_STATUS expected;
    };
    for (const Case c : {Case{TRUE, 0x486B7020u}, Case{FALSE, 0x486B701Au}}) {
        BREV_TXRX_PARAMETERS tagged = Block(24, 128);
        tagged.PacketFormat = 0xFF190000u; // VLAN-tagged Ethernet II frames
        tagged.VlanStrippingEnabled = c.tagging;
        // A fresh start: the frames a failed round left in the ring go.
        (void)_BrevStartAdapterForTest(node, &tagged, &settings, TRUE);
        (void)BrevClearAdapterStatistics(node);
        board->loopbacks().corrupt_vlan_tags(1);
        EXPECT_EQ(_BrevZantorTestTransmitAndReceiveLockStep(node, &tagged, broadcast, 0, nullptr, &stop), c.expected)
            << static_cast<int>(c.tagging);
        EXPECT_EQ(node->DiagsStats.PacketsSent, 8u);
        EXPECT_EQ(node->DiagsStats.PacketsReceived, 1u) << static_cast<int>(c.tagging);
    }
    EXPECT_EQ(board->loopbacks().counters().corrupted_tags, 2u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &settings, nullptr);
}

} // namespace
} // namespace loopback_test
} // namespace family_fortygig_test
