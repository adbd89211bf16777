// The family's slot fill on each generation's board: which routine each
// slot holds by MAC type, init flags, PHY type and the FPGA flag.
#include "family_tengig_fixture.h"

#include "diag/engines/brevfeatures.h"
#include "diag/engines/brevsteering.h"

#include <map>
#include <string>

namespace family_tengig_test {
namespace {

// Routines of different signatures can share one map, and be compared with a raw table entry, only
// once their type is erased. The template accepts whatever signature a routine has, and only the
// address is kept; nothing is called through the result.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Slot i of the node's table.
const void* Slot(BREV_ADAPTER_NODE* node, unsigned slot) {
    // The table is read as a plain array of pointers, so slot i is its i-th member. This holds
    // only while the struct has nothing but function pointers in it. The index isn't checked;
    // callers stay below BREV_DIAG_FUNCTION_COUNT.
    return reinterpret_cast<void* const*>(&node->DiagFunctions)[slot];
}

// The slots every 10-gigabit adapter gets from this family, whatever its
// generation.
const std::map<unsigned, const void*>& CommonSlots() {
    // Built on the first call and shared afterwards. The slot numbers are written out by hand, so
    // a member inserted into or moved within the table shows up as a mismatch here, whereas
    // GenericSlots goes by member name and follows such a change.
    static const std::map<unsigned, const void*> slots = {
        {0, Fn(_BrevQuorinLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {3, Fn(_BrevCustomBlastTransmit)},
        {5, Fn(_BrevQuorinUpdateTxStats)},
        {6, Fn(_BrevQuorinAllocateHwStats)},
        {7, Fn(_BrevQuorinGetDefaultLinkSettings)},
        {8, Fn(_BrevQuorinGetIeeeStats)},
        {10, Fn(_BrevQuorinReceiveAndCheckIpv4Checksum)},
        {11, Fn(_BrevQuorinAdapterSpecificInit)},
        {12, Fn(_BrevQuorinTestIovMailbox)},
        {13, Fn(_BrevQuorinValidateSctpTxRxOffload)},
        {16, Fn(_BrevQuorinTestLoopback)},
        {19, Fn(_BrevQuorinTestMacLoopback)},
        {21, Fn(_BrevQuorinTestTransceiverLoopback)},
        {23, Fn(_BrevQuorinTestAdapterInterrupt)},
        {24, Fn(_BrevQuorinTestFifo)},
        {26, Fn(_BrevGenericTestTransmit)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {34, Fn(_BrevQuorinTestEeprom)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {46, Fn(_BrevQuorinPreconfiguredLoopbackTest)},
        {47, Fn(_BrevQuorinPreconfiguredExtendedLoopbackTest)},
        {76, Fn(_BrevQuorinGetTotalBytesTransmitted)},
        {77, Fn(_BrevQuorinGetTotalBytesReceived)},
        {78, Fn(_BrevQuorinGetSupportedTests)},
        {79, Fn(_BrevQuorinExternalLoopbackTest)},
        {82, Fn(_BrevQuorinTestFanFailure)},
        {86, Fn(_BrevQuorinTestMsiXInterrupts)},
        {92, Fn(_BrevQuorinTestMemoryShorts)},
    };
    return slots;
}

// The framework's generic tests the fill stores by MAC type: traffic,
// link and BER, steering, filters, time sync, virtual functions and the
// feature tests.
std::map<unsigned, const void*> GenericSlots(BREV_ADAPTER_NODE* node) {
    const HUX_MAC_TYPE mac = HuxGetMacType(node->AdapterHandle);
    // Zeroed so that a member no rule below sets stays null, which the loop at the end takes as a
    // slot with no generic routine.
    BREV_DIAG_FUNCTION_TABLE t{};
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestBlastTransmit = _BrevGenericTestBlastTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncSetupVMDqForTest = _BrevGenericSetupVMDqForTest;
    t.BrevFuncTestVMDqSupportInHw = _BrevGenericTestVMDqSupportInHw;
    t.BrevFuncPreconfiguredRxFilterTest = _BrevGenericTestRxFilters;
    // This pair hangs on what the opened adapter reports it can do, not on its MAC type, so the
    // expectation asks the library the same question.
    if (HuxIsOffloadCapable(node->AdapterHandle, HUX_OFFLOAD_FULL_TIMESYNC)) {
        t.BrevFuncTestTimesyncMaster = _BrevGenericTestTimesyncMasterMode;
        t.BrevFuncTestTimesyncSlave = _BrevGenericTestTimesyncSlaveMode;
    }
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncTestTxChecksumOffload = _BrevGenericTestTxChecksumOffload;
    t.BrevFuncTestVlan = _BrevGenericTestVlan;
    t.BrevFuncTestRxChecksumOffload = _BrevGenericTestRxChecksumOffload;
    // Only the first generation takes the generic arbiter test; the later MAC types get a routine
    // of their own from QueueSlots.
    if (mac == 0x30001)
        t.BrevFuncTestDceArbiters = _BrevGenericTestDceArbiters;
    // Everything after the first generation, with no upper bound: 0x30006 passes here as 0x30002
    // does. The FCoE transmit CRC entry is the family's own routine, although it sits among
    // generic ones.
    if (mac > 0x30001) {
        t.BrevFuncTestBcnRx = _BrevGenericTestBcnRx;
        t.BrevFuncTestIov = _BrevGenericTestIov;
        t.BrevFuncTestTimeSyncOffload = _BrevGenericTestTimeSyncSupportinHw;
        t.BrevFuncTestRscOffload = _BrevGenericTestRscOffload;
        t.BrevFuncTestRss = _BrevGenericTestRssOffload;
        t.BrevFuncTestFcoeTxRxFeatures = _BrevGenericTestFcoeTxRxFeatures;
        t.BrevFuncTestFcoeTxCrc = _BrevQuorinTestFcoeTxCrcOffload;
        t.BrevFuncTestFlowDirectorOffload = _BrevGenericTestFlowDirectorOffload;
        t.BrevFuncTestMacSecOffload = _BrevGenericTestMacSecOffload;
        t.BrevFuncTestIpSecOffload = _BrevGenericTestIpSecOffload;
        t.BrevFuncTestIpSecTsoOffload = _BrevGenericTestIpSecWithTsoOffload;
        t.BrevFuncTestWakeUpFilters = _BrevGenericTestWakeUpFilters;
        t.BrevFuncTestSctpTxCrcOffload = _BrevGenericTestSctpTxCrcOffload;
        t.BrevFuncTestSctpRxCrcOffload = _BrevGenericTestSctpRxCrcOffload;
    }
    // The same two types as have the 5-tuple set-up: ThirdGeneration (0x30003) expects slot 14,
    // while the tests for 0x30005 and 0x30006 don't.
    if (mac == 0x30002 || mac == 0x30003)
        t.BrevFuncTestTupleOffload = _BrevGenericTestTupleOffload;
    // An upper bound only, so the first generation has this test too, although it gets nothing
    // from the block for later types above.
    if (mac <= 0x30003)
        t.BrevFuncTestNfsPacketIdentification = _BrevQuorinTestNfsPacketIdentification;
    // Bounded at both ends: 0x30005 still has the transmit test, while 0x30001 and 0x30006 are
    // left without it.
    if (mac >= 0x30002 && mac <= 0x30005)
        t.BrevFuncTestBcnTx = _BrevGenericTestBcnTx;
    // The tunnel tests begin after the third generation, so of the types checked in this file
    // 0x30005 and 0x30006 get them and 0x30003 doesn't.
    if (mac > 0x30003) {
        t.BrevFuncTestNvgreFiltering = _BrevGenericTestNvgreFiltering;
        t.BrevFuncTestNvgreOffload = _BrevGenericTestNvgreOffload;
        t.BrevFuncTestVxlanFiltering = _BrevGenericTestVxlanFiltering;
        t.BrevFuncTestVxlanOffload = _BrevGenericTestVxlanOffload;
    }
    std::map<unsigned, const void*> slots;
    // Turns the filled struct into slot numbers by position, the same reading that Slot uses on
    // the node's table, so both sides count alike.
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const void* routine = reinterpret_cast<void* const*>(&t)[slot];
        if (routine != nullptr)
            slots.emplace(slot, routine);
    }
    return slots;
}

// The multiple-receive-queue test of each generation, and the later
// generations' DCB arbiter test.
std::map<unsigned, const void*> QueueSlots(BREV_ADAPTER_NODE* node) {
    // Slot 54 is filled on each generation, but with a different routine; slot 53 comes from here
    // only for the later ones.
    if (HuxGetMacType(node->AdapterHandle) == 0x30001)
        return {{54, Fn(_BrevQuorinTestMultipleRxQueues)}};
    return {{53, Fn(_BrevHalbrineTestDceArbiters)}, {54, Fn(_BrevHalbrineTestMultipleRxQueues)}};
}

// Every slot holds what `expected`, the common, queue and generic slots
// name, and every other slot is empty.
void ExpectSlots(BREV_ADAPTER_NODE* node, std::map<unsigned, const void*> expected) {
    // emplace keeps an entry that is already there, so on a clash the caller's own entry wins,
    // then the common, queue and generic ones in that order. The map is taken by value, so a
    // shared constant such as kFourthGeneration isn't changed.
    for (const auto& [slot, routine] : CommonSlots())
        expected.emplace(slot, routine);
    for (const auto& [slot, routine] : QueueSlots(node))
        expected.emplace(slot, routine);
    for (const auto& [slot, routine] : GenericSlots(node))
        expected.emplace(slot, routine);
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const auto found = expected.find(slot);
        // The check works both ways: a missing or wrong routine fails, and so does a routine in a
        // slot nobody named. EXPECT lets the loop go on, so one run reports each differing slot by
        // number and name.
        EXPECT_EQ(Slot(node, slot), found == expected.end() ? nullptr : found->second)
            << "slot " << slot << " " << Global_BrevDiagSlotNames[slot];
    }
}

TEST_F(TengigFamilyTest, SecondGenerationWithTheToolsFlags) {
    // The repair tools' adapter: no PHY, alarm or cable slots, and the
    // second generation's register test; no shadow RAM or autoload.
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kToolFlags);
    ASSERT_NE(node, nullptr);
    ExpectSlots(node, {{22, Fn(_BrevQuorinHalbrineTestAdapterRegisters)},
                       {14, Fn(_BrevQuorinConfigureTupleFiltersForTest)},
                       {93, Fn(_BrevQuorinTestEcc)}});
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_TRANSCEIVER);
}

TEST_F(TengigFamilyTest, SecondGenerationWithBothPhyRules) {
    // PHY type 2 on a full transmit/receive opening: PHY loopback, the
    // alarm check and its cable test. The serial-link board (SFP+) gets
    // none of them.
    BREV_ADAPTER_NODE* node = OpenNode(
        0x151C, kTxRxFlags, {}, [](sim::TengigBoard& board) { module3_test::AddPhyWithId(board, 0, 0x00A19410); });
    ASSERT_NE(node, nullptr);
    // The PHY is added before the library starts so that opening can identify it. Without this
    // type the three PHY slots below would be missing for a reason unrelated to the fill.
    ASSERT_EQ(Hw(node)->phy.type, quorin_phy_tn);
    ExpectSlots(node, {{22, Fn(_BrevQuorinHalbrineTestAdapterRegisters)},
                       {14, Fn(_BrevQuorinConfigureTupleFiltersForTest)},
                       {93, Fn(_BrevQuorinTestEcc)},
                       {17, Fn(_BrevQuorinTestPhyLoopback)},
                       {94, Fn(_BrevQuorinCheckHwAlarm)},
                       {42, Fn(_BrevQuorinGetCableQuality)}});

    // The same adapter on an FPGA model of the controller: none of them.
    Hw(node)->mac.is_fpga = TRUE;
    // The table is cleared before the second fill; a pointer left from the opening would otherwise
    // hide that the fill stored nothing in its slot.
    ASSERT_EQ(_BrevInitFuncPointersToNull(node), 0u);
    ASSERT_EQ(_BrevQuorinInitFuncPointers(node), 0u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestPhyLoopback, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncCheckHwAlarm, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, nullptr);
    // Put back before the fixture's tear-down, which then works on the adapter as it was opened.
    Hw(node)->mac.is_fpga = FALSE;
}

TEST_F(TengigFamilyTest, SerialLinkBoardGetsNoPhySlots) {
    // The same device as in SecondGenerationWithTheToolsFlags, now with the full transmit/receive
    // flags, so the empty slots come from the board's PHY and not from the flags.
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestPhyLoopback, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncCheckHwAlarm, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, nullptr);
}

TEST_F(TengigFamilyTest, ADirectAttachBoardGetsTheSerialCableGrade) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F1, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestPhyLoopback, nullptr);
    // The cable slot has a rule of its own: it is filled here while the PHY loopback slot stays
    // empty, and with a different routine than the one the PHY type 2 board gets.
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, &_BrevQuorinGetCableQualitySerialLink);
}

TEST_F(TengigFamilyTest, ThirdGeneration) {
    BREV_ADAPTER_NODE* node = OpenNode(0x1528, kToolFlags);
    ASSERT_NE(node, nullptr);
    // GenericSlots and QueueSlots branch on the type the library reports, so a misdetected type
    // would shift the expectation along with the fill. Pinning the type first rules that out.
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x30003u);
    ExpectSlots(node, {{22, Fn(_BrevQuorinPendrowTestAdapterRegisters)},
                       {99, Fn(_BrevPendrowTestShadowRam)},
                       {14, Fn(_BrevQuorinConfigureTupleFiltersForTest)},
                       {93, Fn(_BrevQuorinTestEcc)}});
}

// The fourth generation's slots beyond the common ones.
const std::map<unsigned, const void*> kFourthGeneration = {
    {22, Fn(_BrevQuorinPendrowTestAdapterRegisters)},
    {99, Fn(_BrevPendrowTestShadowRam)},
    {93, Fn(_BrevQuorinTestEcc)},
    {100, Fn(_BrevRastovelTestDmac)},
    {104, Fn(_BrevRastovelConfigureFiltersForTunneledPackets)},
    {66, Fn(_BrevRastovelTestTimeSyncSupportinHw)},
};

TEST_F(TengigFamilyTest, FourthGenerationFirstEmbeddedVariant) {
    // 0x30005: the autoload check besides the fourth generation's tests,
    // no 5-tuple set-up.
    BREV_ADAPTER_NODE* node = OpenNode(0x15AA, kToolFlags);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x30005u);
    // A copy, because the shared map is const and the second embedded variant must not see the
    // autoload slot added next.
    std::map<unsigned, const void*> expected = kFourthGeneration;
    expected.emplace(74, Fn(_BrevRastovelemVerifyNvmAutoload));
    ExpectSlots(node, expected);
}

TEST_F(TengigFamilyTest, FourthGenerationSecondEmbeddedVariant) {
    BREV_ADAPTER_NODE* node = OpenNode(0x15C4, kToolFlags);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x30006u);
    // Passing the shared map unchanged also proves that slot 74, the autoload check of 0x30005, is
    // empty on 0x30006.
    ExpectSlots(node, kFourthGeneration);
}

TEST_F(TengigFamilyTest, FirstGeneration) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10C6, kToolFlags);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x30001u);
    // Slot 22 is the only addition, so the ECC test (93), the 5-tuple set-up (14) and the shadow
    // RAM test (99) must all be empty on this generation.
    ExpectSlots(node, {{22, Fn(_BrevQuorinTestAdapterRegisters)}});
}

} // namespace
} // namespace family_tengig_test
