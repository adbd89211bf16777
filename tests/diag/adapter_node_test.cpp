// Opening and releasing adapters through their diagnostic nodes on a
// simulated machine with a stand-in module and family.
#include "diag_machine.h"
#include "core/huxstatus.h"

namespace {

using diag_test::DiagMachineTest;
using diag_test::StandIn;

// Opens and releases adapters through their diagnostic nodes, while counters in StandIn record
// what the simulated module was asked to do. NodeTest generates a list of closed nodes and takes
// the first. ResetCalls opens that node and replaces its test slots with functions that share one
// answer, so one table of rows can put fourteen calls through the same checks. The later tests
// deal with lists whose nodes are opened, nodes made for one location, appending, and virtual
// functions. Handles, release counts and OpenAdapters together show whether node and core agree on
// what is open.
class NodeTest : public DiagMachineTest {
  protected:
    void SetUp() override {
        DiagMachineTest::SetUp();
        StartWithDriver();
        // FALSE leaves the nodes closed, so each test decides when its node is opened and with
        // which flags.
        ASSERT_EQ(BrevGenerateAdapterList(3, FALSE, &list), 0u);
        node = BrevGetNthAdapter(list, 0);
        ASSERT_NE(node, nullptr);
    }
    BREV_ADAPTER_NODE* node = nullptr;
};

TEST_F(NodeTest, OpeningForNvmAccessFillsTheNode) {
    node->DiagsStats.PacketsSent = 9; // opening does not touch the counters
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    ASSERT_NE(BrevGetAdapterHandle(node), nullptr);
    // One entry is added for each initialisation, so this comparison checks the flags and also
    // that the module ran only once.
    EXPECT_EQ(StandIn::Get().init_flags, (std::vector<UINT32>{0x60000000}));
    EXPECT_EQ(BrevGetHuxInitFlags(node), 0x60000000u);
    // The core keeps the address of the node as the adapter's context. Moving an open node would
    // leave that context pointing at the old place.
    EXPECT_EQ(HuxGetAdapterAppContext(node->AdapterHandle), node);

    UINT8 mac[6];
    // The expected address is worked out from the node's location, so it also shows that the right
    // device was opened.
    diag_test::StandInMac(node->DeviceLocation, mac);
    EXPECT_EQ(std::memcmp(BrevGetPermanentNetAddress(node), mac, 6), 0);
    EXPECT_EQ(node->DeviceLocation.Pci.Bus, 1u);
    EXPECT_EQ(node->PciDevice.DeviceId, 0x0001);
    EXPECT_EQ(node->HuxDevice.SubSystemId, 0x0100);

    // The families were asked in module order and the fourth filled the table.
    EXPECT_EQ(StandIn::Get().families_asked, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NE(node->DiagFunctions.BrevFuncAllocateHwStats, nullptr);
    EXPECT_NE(BrevGetHardwareStatsStruct(node), nullptr);
    EXPECT_EQ(StandIn::Get().specific_init_flags, (std::vector<UINT32>{0x60000000}));
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);
    EXPECT_TRUE(BrevIsTestSupported(node, 17)); // its list holds the MAC loopback

    // Without transmit/receive set-up there is no frame-builder block.
    EXPECT_EQ(node->PacketInfo, nullptr);
    EXPECT_EQ(node->QueueRxCounters, nullptr);
    const UINT64 sent = node->DiagsStats.PacketsSent;
    EXPECT_EQ(sent, 9u);

    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
    EXPECT_EQ(BrevGetAdapterHandle(node), nullptr);
    // Release frees the statistics block and clears the pointer; a later opening allocates it
    // again.
    EXPECT_EQ(BrevGetHardwareStatsStruct(node), nullptr);
    EXPECT_EQ(StandIn::Get().releases, 1);
    EXPECT_EQ(OpenAdapters(), 0u);
    // The node keeps its place, location and description and opens again.
    EXPECT_EQ(node->PciDevice.DeviceId, 0x0001);
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
}

TEST_F(NodeTest, TheMacAddressIsReadOnlyForNvmOrTrafficAccess) {
    struct Case {
        UINT32 flags;
        bool reads_mac;
    };
    // 0x60000000 combines 0x40000000 and 0x20000000. The rows with single bits show that
    // 0x20000000 is the one that causes the read, 0x80000000 does so too, and 0x40000000 alone
    // does not.
    const Case cases[] = {{0x60000000, true},  {0x20000000, true},  {0x80000000, true},
                          {0x10000000, false}, {0x40000000, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The same node serves all rows, so an address left by an earlier one would hide a missing
        // read.
        std::memset(node->PermanentNetAddress, 0, 6);
        StandIn::Get().mac_reads = 0;
        ASSERT_EQ(BrevInitializeAdapter(c.flags, node), 0u);
        EXPECT_EQ(StandIn::Get().mac_reads, c.reads_mac ? 1 : 0);
        // 0x02 is the first byte of the simulated address; 0x00 is what the memset above left
        // behind.
        EXPECT_EQ(node->PermanentNetAddress[0], c.reads_mac ? 0x02 : 0x00);
        EXPECT_EQ(BrevReleaseAdapter(node), 0u);
    }
}

TEST_F(NodeTest, TrafficSetUpMakesTheFrameBlockQueueCountersAndRandomTable) {
    // This and the next line put old values into records that the traffic set-up has to clear.
    node->TxRxCallback.IntervalMilliseconds = 5;
    node->CorruptedPacket.Valid = 1;
    EXPECT_EQ(BrevInitializeAdapter(0x80000000, node), 0u);
    ASSERT_NE(node->PacketInfo, nullptr);
    EXPECT_EQ(node->PacketInfo->FrameSequence, 1u);
    ASSERT_NE(node->QueueRxCounters, nullptr);
    EXPECT_EQ(node->QueueRxCounterCount, diag_test::kStandInQueues);
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node, diag_test::kStandInQueues - 1), 0u);
    // Queue numbers run from 0 to the count minus 1, so the count itself is the first one refused.
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node, diag_test::kStandInQueues), HUX_INVALID_PARAMETER);
    // Counts how often each byte value occurs. If all 256 counters end at 1, the table holds every
    // value from 0 to 255 exactly once, in whatever order.
    std::vector<int> seen(256, 0);
    for (UINT8 value : node->RandomTable)
        ++seen[value];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
    // The callback record and the corrupted-packet record start empty.
    EXPECT_EQ(node->TxRxCallback.IntervalMilliseconds, 0u);
    EXPECT_EQ(BrevGetCorruptedPacketData(node), nullptr);

    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
    EXPECT_EQ(node->PacketInfo, nullptr);
    EXPECT_EQ(node->QueueRxCounters, nullptr);
}

TEST_F(NodeTest, OpeningAnOpenNodeReleasesItFirstAndGivesTheSameTable) {
    ASSERT_EQ(BrevInitializeAdapter(0x80000000, node), 0u);
    // Copied out because the second opening fills the same table in place, and comparing the table
    // with itself would prove nothing.
    const auto first_table = diag_test::SlotPointers(node->DiagFunctions);
    HUX_ADAPTER_HANDLE first = node->AdapterHandle;
    ASSERT_EQ(BrevInitializeAdapter(0x80000000, node), 0u);
    // The test has not released anything itself, so this one release came from the second opening.
    // The core must then still count a single open adapter.
    EXPECT_EQ(StandIn::Get().releases, 1);
    EXPECT_EQ(OpenAdapters(), 1u);
    EXPECT_EQ(diag_test::SlotPointers(node->DiagFunctions), first_table);
    (void)first;
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
}

TEST_F(NodeTest, AFailedOpeningLeavesTheNodeClosedAndTheCoreSlotTaken) {
    // Makes the simulated module's initialisation fail, before any family has been asked to fill
    // the table.
    StandIn::Get().init_status = 0xC86A2019u;
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, node), 0xC86A2019u);
    EXPECT_EQ(BrevGetAdapterHandle(node), nullptr);
    EXPECT_TRUE(diag_test::TableIsEmpty(node->DiagFunctions));
    EXPECT_EQ(OpenAdapters(), 1u); // the core keeps the slot of a failed opening
    // Releasing the closed node answers 1.
    EXPECT_EQ(BrevReleaseAdapter(node), HUX_INVALID_PARAMETER);
}

TEST_F(NodeTest, TheFamilySetUpAnswerIsTheOpeningsAnswer) {
    StandIn::Get().specific_init_status = 0xC86B6003u;
    // The core had already opened the adapter when the family set-up failed. An error from this
    // call therefore does not mean that the node is closed, and the caller still has to release
    // it.
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, node), 0xC86B6003u);
    EXPECT_NE(BrevGetAdapterHandle(node), nullptr); // the adapter stays open
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
}

TEST_F(NodeTest, ADeviceNoFamilyTakesOpensWithAnEmptyTable) {
    StandIn::Get().family_accepts = false;
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    EXPECT_NE(BrevGetAdapterHandle(node), nullptr);
    EXPECT_TRUE(diag_test::TableIsEmpty(node->DiagFunctions));
    // All seven families are asked before the opening goes on without one; that is not an error.
    EXPECT_EQ(StandIn::Get().families_asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The empty slot is noticed and answered with a status, not called.
    EXPECT_EQ(BrevTestEeprom(node), HUX_NOT_IMPLEMENTED);
    EXPECT_FALSE(BrevIsTestSupported(node, 1));
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
}

TEST_F(NodeTest, ReleasingAClosedNodeStillFreesItsBlocks) {
    // The blocks come from HUX_ALLOC because the release frees them; memory on the stack would not
    // do here.
    node->HardwareStats = HUX_ALLOC(32);
    ASSERT_EQ(_BrevInitializePacketInfo(node), 0u);
    node->QueueRxCounters = static_cast<BREV_QUEUE_RX_COUNTER*>(HUX_ALLOC(2 * sizeof(BREV_QUEUE_RX_COUNTER)));
    node->QueueRxCounterCount = 2;
    node->RegisterScript = static_cast<BREV_SCRIPT_STEP*>(HUX_ALLOC(sizeof(BREV_SCRIPT_STEP)));
    // This step is the whole script, so its link is ended explicitly and does not depend on what
    // the new block contains.
    node->RegisterScript->Next = nullptr;
    // The status only says that no adapter was open. The checks below show that the node's blocks
    // are gone all the same.
    EXPECT_EQ(BrevReleaseAdapter(node), HUX_INVALID_PARAMETER);
    EXPECT_EQ(node->HardwareStats, nullptr);
    EXPECT_EQ(node->PacketInfo, nullptr);
    EXPECT_EQ(node->QueueRxCounters, nullptr);
    EXPECT_EQ(node->RegisterScript, nullptr);
    EXPECT_EQ(BrevReleaseAdapter(nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(NodeTest, OpeningIsLogged) {
    HuxEnableDebugPrint(0x200);
    ASSERT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    // The node is still open, so this second opening writes the line about releasing first. That
    // is why this line is expected once and the others twice.
    ASSERT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    const auto lines = diag_test::LogMessages(host.file_content(diag_test::kDriverLog));
    // Compares complete messages, so a line that merely contains the text is not counted.
    auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count("BREV Initializing adapter"), 2);
    EXPECT_EQ(count("Adapter needs to be released first"), 1);
    EXPECT_EQ(count("HuxInitializeAdapter returns 0"), 2);
    EXPECT_EQ(count("Reading MAC address"), 2);
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
}

// ---- the calls that reset the adapter first ---------------------------------------

HUX_STATUS g_answer = 0;
// Tests preset this to 99; if it is still 99 afterwards, the slot function did not run.
UINT32 g_status_seen = 0;
// Common body of the slot functions. It records the status the node holds while the slot runs,
// which can't be seen after the call returns, and gives the answer the test has chosen. The
// functions below only adapt other slot signatures to it.
HUX_STATUS Eeprom(BREV_ADAPTER_NODE* n) {
    g_status_seen = n->CurrentTestStatus;
    return g_answer;
}
HUX_STATUS WithStop(BREV_ADAPTER_NODE* n, UINT32*) { return Eeprom(n); }
HUX_STATUS Registers(BREV_ADAPTER_NODE* n, UINT32*, UINT32*) { return Eeprom(n); }
HUX_STATUS Tdr(BREV_ADAPTER_NODE* n, CHAR*, UINT32*) { return Eeprom(n); }
HUX_STATUS Security(BREV_ADAPTER_NODE* n, void*, UINT32*) { return Eeprom(n); }
UINT32 g_qav_id = 0;
// Keeps the identifier as well, since the four Qav calls share this one slot and differ in nothing
// else that a slot can see.
HUX_STATUS Qav(BREV_ADAPTER_NODE* n, UINT32 id, UINT32, UINT32*) {
    g_qav_id = id;
    return Eeprom(n);
}

// One diagnostic call reduced to a common shape. The call member supplies the arguments the rows
// do not care about, and the other members state how this call departs from its neighbours.
struct ResetRow {
    const char* name;
    std::function<HUX_STATUS(BREV_ADAPTER_NODE*, UINT32*)> call;
    HUX_STATUS when_not_ready; // 0: the reset's answer does not matter
    // Whether the call sets the caller's stop word to 0 before the test runs.
    bool clears_stop;
    // Whether the node's CurrentTestStatus is 1 while the slot runs.
    bool holds_status;
};

// Eleven rows refuse to run after a failed reset; the TDR, memory-shorts and ECC rows go ahead.
// BrevTestDmac refuses with HUX_INVALID_PARAMETER where the other ten give 0xC86B600C. A new call
// that resets first belongs in this table, and its slot in ResetCalls::SetUp.
std::vector<ResetRow> ResetRows() {
    return {
        {"BrevTestEeprom", [](auto n, auto) { return BrevTestEeprom(n); }, 0xC86B600Cu, false, true},
        {"BrevTestShadowRam", [](auto n, auto) { return BrevTestShadowRam(n); }, 0xC86B600Cu, false, true},
        {"BrevTestDmac", [](auto n, auto) { return BrevTestDmac(n); }, HUX_INVALID_PARAMETER, false, true},
        {"BrevTestFifo", [](auto n, auto s) { return BrevTestFifo(n, s); }, 0xC86B600Cu, true, true},
        {"BrevTestAdapterRegisters",
         [](auto n, auto s) {
             // The register test also reports through this word, which the rows do not look at.
             UINT32 result = 0;
             return BrevTestAdapterRegisters(n, &result, s);
         },
         0xC86B600Cu, true, true},
        {"BrevTestForModem", [](auto n, auto s) { return BrevTestForModem(n, s); }, 0xC86B600Cu, true, true},
        {"BrevTestIPSecurity", [](auto n, auto s) { return BrevTestIPSecurity(n, nullptr, s); }, 0xC86B600Cu, true,
         true},
        {"BrevTestQavBandwidth1Q", [](auto n, auto s) { return BrevTestQavBandwidth1Q(n, 0, s); }, 0xC86B600Cu, false,
         true},
        {"BrevTestQavBandwidth2Q", [](auto n, auto s) { return BrevTestQavBandwidth2Q(n, 0, s); }, 0xC86B600Cu, false,
         true},
        {"BrevTestQavPriority", [](auto n, auto s) { return BrevTestQavPriority(n, 0, s); }, 0xC86B600Cu, false, true},
        {"BrevTestQavFetchConst", [](auto n, auto s) { return BrevTestQavFetchConst(n, 0, s); }, 0xC86B600Cu, false,
         true},
        {"BrevTestTdr", [](auto n, auto s) { return BrevTestTdr(n, nullptr, s); }, 0, true, true},
        {"BrevTestMemoryShorts", [](auto n, auto s) { return BrevTestMemoryShorts(n, s); }, 0, false, false},
        {"BrevTestEcc", [](auto n, auto s) { return BrevTestEcc(n, s); }, 0, false, false},
    };
}

class ResetCalls : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        ASSERT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
        // The slots are replaced after the opening, because opening fills the table and would
        // overwrite them.
        auto& t = node->DiagFunctions;
        t.BrevFuncTestEeprom = Eeprom;
        t.BrevFuncTestShadowRam = Eeprom;
        t.BrevFuncTestDmac = Eeprom;
        t.BrevFuncTestFifo = WithStop;
        t.BrevFuncTestAdapterRegisters = Registers;
        // This slot takes the node alone, although BrevTestForModem itself is given a stop word.
        t.BrevFuncTestForModem = Eeprom;
        t.BrevFuncTestIPSecurity = Security;
        t.BrevFuncTestQav = Qav;
        t.BrevFuncTestTdr = Tdr;
        t.BrevFuncTestMemoryShorts = WithStop;
        t.BrevFuncTestEcc = WithStop;
        // Neither zero nor one of the refusal codes in the rows, so getting it back proves that
        // the slot ran and its answer was passed on unchanged.
        g_answer = 0x486B701Au;
    }
};

TEST_F(ResetCalls, AReadyAdapterIsResetThenTheSlotRunsWithTheStatusHeld) {
    for (const auto& row : ResetRows()) {
        SCOPED_TRACE(row.name);
        // The counter is shared by all rows, so it starts again for each; the check below wants
        // exactly one reset per call.
        StandIn::Get().resets = 0;
        g_status_seen = 99;
        // A value that no row expects to be written: 0 afterwards means the call cleared the word,
        // 7 means it left it alone.
        UINT32 stop = 7;
        EXPECT_EQ(row.call(node, &stop), 0x486B701Au);
        EXPECT_EQ(StandIn::Get().resets, 1);
        EXPECT_EQ(g_status_seen, row.holds_status ? 1u : 0u);
        // Whether or not a row holds the status during the test, it must be back at 0 when the
        // call returns.
        EXPECT_EQ(node->CurrentTestStatus, 0u);
        EXPECT_EQ(stop, row.clears_stop ? 0u : 7u);
    }
}

TEST_F(ResetCalls, AFailedResetStopsTheTestsThatNeedAReadyAdapter) {
    // From here on the simulated reset fails, which makes the adapter count as not ready.
    StandIn::Get().reset_status = 0xC86A2005u;
    for (const auto& row : ResetRows()) {
        SCOPED_TRACE(row.name);
        g_status_seen = 99;
        UINT32 stop = 0;
        const HUX_STATUS status = row.call(node, &stop);
        if (row.when_not_ready != 0) {
            EXPECT_EQ(status, row.when_not_ready);
            // Still the preset, so the slot was not reached after the failed reset.
            EXPECT_EQ(g_status_seen, 99u);
        } else {
            // These rows run their slot whatever the reset answered.
            EXPECT_EQ(status, 0x486B701Au);
        }
    }
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B600Cu), "Adapter not ready");
}

TEST_F(ResetCalls, NullNodesEmptySlotsAndTheirLines) {
    for (const auto& row : ResetRows()) {
        SCOPED_TRACE(row.name);
        UINT32 stop = 0;
        StandIn::Get().resets = 0;
        EXPECT_EQ(row.call(nullptr, &stop), HUX_INVALID_PARAMETER);
        // A null node is refused before anything is reset.
        EXPECT_EQ(StandIn::Get().resets, 0);
    }
    // Empties every slot but leaves the adapter open, so the calls get past the node check and
    // meet a missing function.
    node->DiagFunctions = BREV_DIAG_FUNCTION_TABLE{};
    HuxEnableDebugPrint(0x900000);
    for (const auto& row : ResetRows()) {
        SCOPED_TRACE(row.name);
        UINT32 stop = 0;
        EXPECT_EQ(row.call(node, &stop), HUX_NOT_IMPLEMENTED);
        // The status must not stay at 1 when there was no function to run.
        EXPECT_EQ(node->CurrentTestStatus, 0u);
    }
    const auto lines = diag_test::LogMessages(host.file_content(diag_test::kDriverLog));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TDR not supported by this adapter"), lines.end());
    // The log shows the status in hexadecimal without a prefix, followed by its description.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "EEPROM Test ending returning c86a0003 - Not Implemented"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Register Test Beginning"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Resetting adapter to put it into a known state"), lines.end());
}

TEST_F(ResetCalls, TheQavCallsPassTheirTestIdentifiers) {
    UINT32 stop = 0;
    const std::vector<std::pair<std::function<HUX_STATUS()>, UINT32>> cases = {
        {[&] { return BrevTestQavBandwidth1Q(node, 0, &stop); }, 51},
        {[&] { return BrevTestQavBandwidth2Q(node, 0, &stop); }, 52},
        {[&] { return BrevTestQavPriority(node, 0, &stop); }, 53},
        {[&] { return BrevTestQavFetchConst(node, 0, &stop); }, 54},
    };
    for (const auto& [call, id] : cases) {
        // Cleared before each call, so an identifier left by the previous case cannot pass for
        // this one.
        g_qav_id = 0;
        call();
        EXPECT_EQ(g_qav_id, id);
    }
}

TEST_F(ResetCalls, TdrTurnsANotImplementedSlotIntoItsLine) {
    // The slot is filled this time but reports that it is not implemented. The message must be the
    // same as for an empty slot.
    g_answer = HUX_NOT_IMPLEMENTED;
    HuxEnableDebugPrint(0x900000);
    UINT32 stop = 1;
    EXPECT_EQ(BrevTestTdr(node, nullptr, &stop), HUX_NOT_IMPLEMENTED);
    // The stop word is cleared even though no test could be carried out.
    EXPECT_EQ(stop, 0u);
    const auto lines = diag_test::LogMessages(host.file_content(diag_test::kDriverLog));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TDR not supported by this adapter"), lines.end());
}

TEST_F(ResetCalls, MemoryTestsRunWithAStopWordOfTheirOwn) {
    // The caller may pass no stop word to these two calls, and the slot still has to run.
    EXPECT_EQ(BrevTestMemoryShorts(node, nullptr), 0x486B701Au);
    EXPECT_EQ(BrevTestEcc(node, nullptr), 0x486B701Au);
}

TEST_F(ResetCalls, ClearingStatisticsReachesTheAdapterAndTheQueues) {
    BREV_QUEUE_RX_COUNTER counters[2] = {};
    counters[0].PacketsReceived = 4;
    counters[0].Enabled = 1;
    // Lends the node an array from this stack. Nothing is lost by overwriting the pointer, because
    // an opening with these flags leaves it null.
    node->QueueRxCounters = counters;
    node->QueueRxCounterCount = 2;
    node->DiagsStats.PacketsSent = 3;
    node->DiagsStats.DataCrcMatches = 8;
    EXPECT_EQ(BrevClearAdapterStatistics(node), 0u);
    const BREV_DIAGS_STATS zero = {};
    // Compares the whole block with a zeroed one, so a counter added later is covered too.
    EXPECT_EQ(std::memcmp(&node->DiagsStats, &zero, sizeof(zero)), 0);
    EXPECT_EQ(StandIn::Get().statistics_clears, 1);
    const UINT64 count = counters[0].PacketsReceived;
    EXPECT_EQ(count, 0u);
    // Clearing resets the count but does not switch the queue off.
    EXPECT_EQ(counters[0].Enabled, 1u);
    // The array must be taken back before the node is released, since the release frees whatever
    // this pointer holds.
    node->QueueRxCounters = nullptr;
    node->QueueRxCounterCount = 0;
    EXPECT_EQ(BrevClearAdapterStatistics(nullptr), HUX_INVALID_PARAMETER);
}

// The reset loop runs until something else sets the stop word.
UINT32* g_loop_stop = nullptr;
// Replaces the adapter's reset and ends the loop from inside: when the shared counter reaches 3,
// it sets the stop word. The word is reached through a global because the slot receives only the
// handle.
HUX_STATUS StopAfterThree(HUX_ADAPTER_HANDLE) {
    if (++StandIn::Get().resets == 3)
        *g_loop_stop = 1;
    return 0;
}

TEST_F(ResetCalls, ResetLoopCountsUntilStopped) {
    // This goes into the core's table of the open adapter, not the node's diagnostic table,
    // because the loop takes a handle.
    node->AdapterHandle->NdiFunctions.HuxFuncResetAdapter = StopAfterThree;
    StandIn::Get().resets = 0;
    UINT32 stop = 1; // cleared at the start
    UINT32 count = 77;
    g_loop_stop = &stop;
    EXPECT_EQ(BrevPerformResetLoop(node->AdapterHandle, &stop, &count), 0u);
    // The count began at 77, so 3 shows that the loop starts counting from zero and includes the
    // reset during which it was stopped.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(BrevPerformResetLoop(nullptr, &stop, &count), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevPerformResetLoop(node->AdapterHandle, nullptr, &count), HUX_INVALID_PARAMETER);
    // A stop word set during the first reset still lets that one reset happen.
    StandIn::Get().resets = 2;
    // The stop word is still 1 from the first loop and is cleared again at the start. The counter
    // begins at 2, so the very first reset raises it to 3 and stops the loop. The count pointer
    // may be null.
    EXPECT_EQ(BrevPerformResetLoop(node->AdapterHandle, &stop, nullptr), 0u);
    EXPECT_EQ(StandIn::Get().resets, 3);
}

// ---- lists whose nodes are opened --------------------------------------------------

TEST_F(DiagMachineTest, AnOpenedListNamesItsElementsAndFreeingReleasesThem) {
    StartWithDriver();
    ASSERT_EQ(BrevGenerateAdapterList(3, TRUE, &list), 0u);
    // The loop below uses the indexes 0 to 4 without checking for null, so a shorter list must end
    // the test here.
    ASSERT_EQ(BrevGetNumberOfAdaptersInList(list), 5u);
    EXPECT_EQ(OpenAdapters(), 5u);
    for (UINT32 i = 0; i < 5; ++i) {
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, i);
        ASSERT_NE(node->AdapterHandle, nullptr);
        // The context names the list element, not the node the scan built.
        EXPECT_EQ(HuxGetAdapterAppContext(node->AdapterHandle), node);
        // The lookup works in the other direction too: from a handle and the list back to the
        // element.
        EXPECT_EQ(BrevGetAdapterNodeFromHandle(node->AdapterHandle, list), node);
        EXPECT_EQ(node->HuxInitFlags, 0u);
        EXPECT_NE(node->HardwareStats, nullptr);
    }
    // Opening through the list passes no flags, so the module sees five zeros, one for each node.
    EXPECT_EQ(StandIn::Get().init_flags, std::vector<UINT32>(5, 0u));
    // Returns the address it was given, not the list, and sets the caller's list variable to null.
    EXPECT_EQ(BrevFreeAdapterList(&list), &list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(StandIn::Get().releases, 5);
    EXPECT_EQ(OpenAdapters(), 0u);
}

TEST_F(DiagMachineTest, FreeingANullListAddressIsHarmless) {
    EXPECT_EQ(BrevFreeAdapterList(nullptr), nullptr);
    // A valid address that holds a null list is a different case from a null address, and it too
    // returns its argument.
    BREV_ADAPTER_LIST empty = nullptr;
    EXPECT_EQ(BrevFreeAdapterList(&empty), &empty);
}

// ---- nodes for one location ---------------------------------------------------------

HUX_DEVICE_LOCATION Plain(sim::PciAddress address) {
    // The words after the first stay zero, so the location carries no signature and is treated as
    // a plain PCI location.
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = address.slot_word();
    return location;
}

TEST_F(DiagMachineTest, ANodeForOneLocationIsDescribedButNotOpened) {
    StartWithDriver();
    auto node = diag_test::MakeNode();
    HUX_DEVICE_LOCATION location = Plain(kStandIn1);
    // An old value, to show that making the node resets the flags.
    node->HuxInitFlags = 5;
    EXPECT_EQ(BrevGenerateAdapterNode(&location, node.get()), 0u);
    EXPECT_EQ(node->AdapterHandle, nullptr);
    EXPECT_EQ(node->HuxInitFlags, 0u);
    EXPECT_EQ(node->PciDevice.VendorId, diag_test::kStandInVendor);
    EXPECT_EQ(node->PciDevice.DeviceId, 0x0002);
    EXPECT_EQ(node->DeviceLocation.Pci.Function, 1u);
    EXPECT_EQ(BrevGenerateAdapterNode(nullptr, node.get()), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevGenerateAdapterNode(&location, nullptr), HUX_INVALID_PARAMETER);
    // Opening it later works from the image it keeps.
    EXPECT_EQ(BrevInitializeAdapter(0x60000000, node.get()), 0u);
    EXPECT_EQ(BrevReleaseAdapter(node.get()), 0u);
}

TEST_F(DiagMachineTest, ALibraryLocationIsDescribedFromItsDeviceRecord) {
    StartWithDriver();
    // A location the library made carries its signature.
    HUX_DEVICE_LOCATION location = Plain(kStandInBus2);
    location.Words[1] = HUX_DEVICE_SIGNATURE;
    ASSERT_TRUE(HuxIsDeviceLocationAHuxDeviceLocation(&location));
    auto node = diag_test::MakeNode();
    EXPECT_EQ(BrevGenerateAdapterNode(&location, node.get()), 0u);
    // Both descriptions must carry the subsystem number, although the node was described from the
    // library's own device record.
    EXPECT_EQ(node->HuxDevice.SubSystemId, 0x0200);
    EXPECT_EQ(node->PciDevice.SubsystemId, 0x0200);
}

TEST_F(DiagMachineTest, AppendingLocationsToAList) {
    StartWithDriver();
    // FALSE adds the node closed; it is described but has no handle.
    BREV_ADAPTER_NODE* first = BrevAddDeviceLocationToList(&list, Plain(kStandIn3), nullptr, FALSE, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->HuxDevice.SubVendorId, 0x1028);
    EXPECT_EQ(first->PciDevice.SubsystemVendorId, 0x1028);
    EXPECT_EQ(first->AdapterHandle, nullptr);

    // TRUE opens the node as it is added, with the flags given last. These flags include the bit
    // that has the MAC address read, hence the check of its first byte below.
    BREV_ADAPTER_NODE* second = BrevAddPciLocationToList(&list, Plain(kStandIn0), nullptr, TRUE, 0x60000000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->PciDevice.SubsystemId, 0x0100);
    ASSERT_NE(second->AdapterHandle, nullptr);
    // The context must name the element in the list that was returned, or a lookup from the handle
    // would miss it.
    EXPECT_EQ(HuxGetAdapterAppContext(second->AdapterHandle), second);
    EXPECT_EQ(second->HuxInitFlags, 0x60000000u);
    EXPECT_EQ(second->PermanentNetAddress[0], 0x02);

    // Appended in call order, not sorted.
    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"0000:01:00.3", "0000:01:00.0"}));
    EXPECT_EQ(BrevAddDeviceLocationToList(nullptr, Plain(kStandIn3), nullptr, FALSE, 0), nullptr);
    // One node is open and one is closed; freeing the list has to cope with both and leave no
    // adapter open.
    BrevFreeAdapterList(&list);
    EXPECT_EQ(OpenAdapters(), 0u);
}

// ---- virtual functions ---------------------------------------------------------------

TEST_F(NodeTest, AVirtualFunctionListNeedsTheAdaptersScan) {
    ASSERT_EQ(BrevInitializeAdapter(0x60000000, node), 0u);
    HuxEnableDebugPrint(0x400000);
    BREV_ADAPTER_LIST vfs = nullptr;
    // The simulated adapter offers no scan for virtual functions, so the call ends with the same
    // status as an ordinary list without devices.
    EXPECT_EQ(BrevGenerateVirtualAdapterList(node->AdapterHandle, &vfs), 0xC86B7016u);
    EXPECT_EQ(vfs, nullptr);
    const auto lines = diag_test::LogMessages(host.file_content(diag_test::kDriverLog));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to scan the bus"), lines.end());
    // This form has no status to return, so both the missing scan and a null node show up as a
    // null result.
    EXPECT_EQ(BrevFindAndInitVfs(node, 4), nullptr);
    EXPECT_EQ(BrevFindAndInitVfs(nullptr, 4), nullptr);
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
}

} // namespace
