// The 40-gigabit family's slot fill by device, its statistics slots,
// set-up, default link settings and the list of supported tests by
// partitioning, driverless mode and capacity.
#include "family_fixture.h"

#include "diag/engines/brevfeatures.h"
#include "diag/engines/brevsteering.h"
#include "diag/engines/brevtraffic.h"
#include "module5/diag/zantor_cable.h"

namespace family_fortygig_test {
namespace fill_test {
namespace {

// The slots every 40-gigabit adapter gets.
const std::map<unsigned, const void*>& CommonSlots() {
    // Keyed by slot number, so the order of the rows has no effect on the comparison. A number
    // entered twice would keep only its first row without any warning. A slot left out of this map
    // is not ignored: ExpectSlots then requires it to be null, unless the test names it as an
    // extra.
    static const std::map<unsigned, const void*> slots = {
        {0, Fn(_BrevZantorLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {2, Fn(_BrevGenericTransmitSamePacket)},
        {3, Fn(_BrevCustomBlastTransmit)},
        {5, Fn(_BrevZantorUpdateTxStats)},
        {6, Fn(_BrevZantorAllocateHwStats)},
        {7, Fn(_BrevZantorGetDefaultLinkSettings)},
        {11, Fn(_BrevZantorAdapterSpecificInit)},
        {16, Fn(_BrevZantorTestLoopback)},
        {17, Fn(_BrevZantorTestPhyLoopback)},
        {18, Fn(_BrevZantorTestPcsPhyLoopback)},
        {19, Fn(_BrevZantorTestMacLoopback)},
        {20, Fn(_BrevZantorTestVsiLoopback)},
        {21, Fn(_BrevZantorTestTransceiverLoopback)},
        {22, Fn(_BrevZantorTestAdapterRegisters)},
        {23, Fn(_BrevZantorTestAdapterInterrupt)},
        {25, Fn(_BrevGenericTestForLink)},
        {26, Fn(_BrevGenericTestTransmit)},
        {27, Fn(_BrevGenericTestBlastTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {30, Fn(_BrevGenericPerformBerReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {34, Fn(_BrevZantorTestEeprom)},
        {35, Fn(_BrevGenericTestTimesyncMasterMode)},
        {36, Fn(_BrevGenericTestTimesyncSlaveMode)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
        {46, Fn(_BrevZantorPreconfiguredLoopbackTest)},
        {47, Fn(_BrevZantorPreconfiguredExtendedLoopbackTest)},
        {49, Fn(_BrevGenericTestTxChecksumOffload)},
        {50, Fn(_BrevGenericTestVlan)},
        {52, Fn(_BrevGenericTestVMDqSupportInHw)},
        {53, Fn(_BrevGenericTestDceArbiters)},
        {54, Fn(_BrevZantorTestMultipleRxQueues)},
        {55, Fn(_BrevGenericTestRxChecksumOffload)},
        {68, Fn(_BrevGenericTestSctpTxCrcOffload)},
        {69, Fn(_BrevGenericTestSctpRxCrcOffload)},
        {70, Fn(_BrevGenericTestRxFilters)},
        {73, Fn(_BrevGenericTestFlashSecurity)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {76, Fn(_BrevZantorGetTotalBytesTransmitted)},
        {77, Fn(_BrevZantorGetTotalBytesReceived)},
        {78, Fn(_BrevZantorGetSupportedTests)},
        {79, Fn(_BrevZantorExternalLoopbackTest)},
        {84, Fn(_BrevGenericTestRssOffload)},
        {85, Fn(_BrevGenericTestFcoeTxRxFeatures)},
        {86, Fn(_BrevZantorTestAdapterMsiXInterrupts)},
        {88, Fn(_BrevGenericTestNvgreFiltering)},
        {89, Fn(_BrevGenericTestNvgreOffload)},
        {90, Fn(_BrevGenericTestVxlanFiltering)},
        {91, Fn(_BrevGenericTestVxlanOffload)},
        {10, Fn(_BrevZantorReceiveAndCheckIpv4Checksum)},
        {13, Fn(_BrevZantorCheckSctpInRxDesc)},
        {15, Fn(_BrevZantorSetupVMDqForTest)},
        {51, Fn(_BrevZantorTestPortVlan)},
        {65, Fn(_BrevZantorTestIov)},
        {67, Fn(_BrevZantorTestWakeUpFilters)},
        {97, Fn(_BrevZantorPreconfiguredPeBasicTest)},
        {98, Fn(_BrevZantorPreconfiguredIwarpLoopbackTest)},
        {99, Fn(_BrevZantorTestShadowRam)},
        {104, Fn(_BrevZantorConfigureFiltersForTunneledPackets)},
        {105, Fn(_BrevZantorCleeanUpFiltersForTunneledPackets)},
    };
    return slots;
}

// Compares the node's whole slot table with the common slots plus the extras a device adds.
// Because insert leaves an existing key alone, an extra can only add a slot: passing {1, other}
// would still expect the common entry for slot 1.
void ExpectSlots(BREV_ADAPTER_NODE* node, const std::map<unsigned, const void*>& extra = {}) {
    std::map<unsigned, const void*> expected = CommonSlots();
    expected.insert(extra.begin(), extra.end());
    // Walks the table by index instead of walking the expected map, so a slot filled by mistake is
    // caught as well as a missing one. The checks are EXPECTs, so a single run reports each wrong
    // slot with its number and name.
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const auto found = expected.find(slot);
        EXPECT_EQ(Slot(node, slot), found == expected.end() ? nullptr : found->second)
            << "slot " << slot << " " << Global_BrevDiagSlotNames[slot];
    }
}

// Changes the device id alone; the rest of the board keeps the configuration's defaults, so
// differences between the tests below come from the id.
sim::FortygigBoardConfig Device(uint16_t id) {
    sim::FortygigBoardConfig config;
    config.device_id = id;
    return config;
}

// The steps share one open node and edit its capability flags, open flags and counters in place.
// Each edit has to be undone before the next step, because the later expectations assume an
// unpartitioned port.
TEST_F(ZantorFamilyTest, DiscreteControllerFillListAndSetUp) {
    BREV_ADAPTER_NODE* node = OpenNode(Device(0x1572));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x50001u);
    ExpectSlots(node);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);
    EXPECT_NE(node->HardwareStats, nullptr);
    // A null node is answered with status 1, so the routine must test its argument before using
    // it.
    EXPECT_EQ(_BrevZantorAllocateHwStats(nullptr), 1u);

    // The whole list of an unpartitioned discrete port (no flash window on
    // this board: no 63).
    const std::vector<UINT32> whole = {1,  3,  55, 49, 11, 56, 5,  8,  12, 31, 19,
                                       20, 21, 41, 46, 57, 58, 59, 60, 66, 23, 22};
    TestList full = SupportedTests(node);
    EXPECT_EQ(full.status, 0u);
    // Vectors are compared element by element, so the order of the list is checked as well as its
    // contents.
    EXPECT_EQ(full.tests, whole);
    // Room for four: the first four written, the full count, 0xC86A0002.
    TestList four = SupportedTests(node, 4);
    EXPECT_EQ(four.status, 0xC86A0002u);
    // The count is the size needed, not the number written: with room for 4 it still reports 22,
    // which a caller can use to size a second call.
    EXPECT_EQ(four.count, whole.size());
    EXPECT_EQ(four.tests, (std::vector<UINT32>{1, 3, 55, 49}));

    // A partitioned port: switch loopback preferred, no 11, 5, 8, 6, 65,
    // 47, 12 or 46.
    zantor_hw* hw = HwOf(node);
    hw->dev_caps.npar_enable = 1;
    // The flag was changed after the node was opened, so set-up is run again to work out the
    // preferred loopback mode anew.
    EXPECT_EQ(_BrevZantorAdapterSpecificInit(node, 0), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_SWITCH);
    // 4 stands where 11 stood. From the 22 tests of the whole list 11, 5, 8, 12 and 46 drop out
    // and 4 comes in, which leaves 18.
    EXPECT_EQ(SupportedTests(node).tests,
              (std::vector<UINT32>{1, 3, 55, 49, 4, 56, 31, 19, 20, 21, 41, 57, 58, 59, 60, 66, 23, 22}));
    hw->dev_caps.npar_enable = 0;

    // The OEM partitioning mode stops the list after 11 or 4.
    hw->dev_caps.sarvix_enable = 1;
    // The list follows the flags as they are at the call, with no new set-up in between. It ends
    // in 11 and not 4 because npar_enable is already back at 0.
    EXPECT_EQ(SupportedTests(node).tests, (std::vector<UINT32>{1, 3, 55, 49, 11}));
    EXPECT_EQ(_BrevZantorAdapterSpecificInit(node, 0), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_SWITCH);
    hw->dev_caps.sarvix_enable = 0;
    // With both flags clear, set-up returns to MAC loopback, here with all bits of the second
    // argument set where the earlier calls passed 0.
    EXPECT_EQ(_BrevZantorAdapterSpecificInit(node, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);

    // Driverless mode: empty unless the node was opened with bit 28.
    const UINT8 driverless = Global_VorlDriverLessMode;
    Global_VorlDriverLessMode = 1;
    const UINT32 flags = node->HuxInitFlags;
    // Clears bit 28 and keeps the others: 0xF1000000, the fixture's default flags, would become
    // 0xE1000000.
    node->HuxInitFlags = flags & ~0x10000000u;
    // The count goes in as the room available, 8, and must come back as 0. The array starts
    // zeroed, so a first element still 0 shows that test 1, the usual first entry, was not
    // written.
    UINT32 count = 8, room[8] = {};
    EXPECT_EQ(_BrevZantorGetSupportedTests(node, &count, room), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(room[0], 0u);
    node->HuxInitFlags = flags | 0x10000000u;
    EXPECT_EQ(SupportedTests(node).tests, whole);
    node->HuxInitFlags = flags;
    Global_VorlDriverLessMode = driverless;

    // Statistics: the VSI's byte counters and the sum of its transmit
    // counters.
    HUX_ZANTOR_INTERFACE* zantor = Interface(node->AdapterHandle);
    // Puts values straight into the driver's copy of the counters, so no traffic is needed. The
    // two numbers differ, so a getter reading the wrong direction would fail.
    zantor->HwStats.Vsi.tx_bytes = 6400;
    zantor->HwStats.Vsi.rx_bytes = 3200;
    UINT64 bytes = 0;
    EXPECT_EQ(_BrevZantorGetTotalBytesTransmitted(node, &bytes), 0u);
    EXPECT_EQ(bytes, 6400u);
    EXPECT_EQ(_BrevZantorGetTotalBytesReceived(node, &bytes), 0u);
    EXPECT_EQ(bytes, 3200u);
    EXPECT_EQ(_BrevZantorUpdateTxStats(node, nullptr), 0u);
    const zantor_eth_stats& vsi = zantor->HwStats.Vsi;
    // The expected sum is taken from the counters after the update call, so it holds whatever
    // values they have by then.
    EXPECT_EQ(node->DiagsStats.PacketsSent, vsi.tx_unicast + vsi.tx_multicast + vsi.tx_broadcast);

    // Default link settings: auto-negotiation of the link's capabilities.
    HUX_LINK_SETTINGS settings{};
    // Starts from a mode other than the expected one, so finding NONE afterwards proves that the
    // routine writes this field.
    settings.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    EXPECT_EQ(_BrevZantorGetDefaultLinkSettings(node, &settings), 0u);
    HUX_SPEED_DUPLEX capabilities = 0;
    ASSERT_EQ(HuxGetLinkCapabilities(node->AdapterHandle, &capabilities), 0u);
    EXPECT_EQ(settings.Size, 32u);
    EXPECT_TRUE(settings.AutoNegEnabled);
    EXPECT_TRUE(settings.WaitForAutoNegToComplete);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, capabilities);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(settings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);

    // Slot 54 answers "not implemented".
    EXPECT_EQ(_BrevZantorTestMultipleRxQueues(node, nullptr, nullptr, nullptr), 0xC86A0003u);
}

TEST_F(ZantorFamilyTest, ExternalCopperPhyDevicesNameTheCableSlot) {
    // 0x1586 has the cable slot (42) with the firmware's cable routine; its
    // list has no 8 and no 6.
    BREV_ADAPTER_NODE* node = OpenNode(Device(0x1586));
    ASSERT_NE(node, nullptr);
    // The table is global and is read after this device's node has been opened. The routine it
    // holds must be the same one that slot 42 points to below.
    EXPECT_STREQ(Global_BrevZantorCableRoutines.CableName, "_BrevZantorGetCableQualityAq");
    EXPECT_EQ(Global_BrevZantorCableRoutines.Cable, &_BrevZantorGetCableQualityAq);
    ExpectSlots(node, {{42, Fn(_BrevZantorGetCableQualityAq)}});
    // The discrete list without 8, so 21 entries; 6 was already absent there.
    EXPECT_EQ(SupportedTests(node).tests,
              (std::vector<UINT32>{1, 3, 55, 49, 11, 56, 5, 12, 31, 19, 20, 21, 41, 46, 57, 58, 59, 60, 66, 23, 22}));
}

TEST_F(ZantorFamilyTest, TwentyFiveGigabitDevicesGetTheAlarmSlot) {
    BREV_ADAPTER_NODE* node = OpenNode(Device(0x158A));
    ASSERT_NE(node, nullptr);
    ExpectSlots(node, {{95, Fn(_BrevZantorKordaneTemperatureThresholdTest)}});
    // The discrete list with 6, 65 and 47 added between 8 and 12, which makes 25 entries.
    EXPECT_EQ(SupportedTests(node).tests, (std::vector<UINT32>{1,  3,  55, 49, 11, 56, 5,  8,  6,  65, 47, 12, 31,
                                                               19, 20, 21, 41, 46, 57, 58, 59, 60, 66, 23, 22}));
}

TEST_F(ZantorFamilyTest, ChipsetControllerPrefersSwitchLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode(Device(0x37D0));
    ASSERT_NE(node, nullptr);
    // The expectations below belong to this MAC type, so a different one stops the test here.
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x50003u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_SWITCH);
    // Compared with the discrete list, 5, 31 and 46 are gone and 62 is added at the end, which
    // gives 20 entries. 11 stays although switch loopback is preferred, so the preference alone
    // does not swap 11 for 4 as partitioning does.
    EXPECT_EQ(SupportedTests(node).tests,
              (std::vector<UINT32>{1, 3, 55, 49, 11, 56, 8, 12, 19, 20, 21, 41, 57, 58, 59, 60, 66, 23, 22, 62}));
}

} // namespace
} // namespace fill_test
} // namespace family_fortygig_test
