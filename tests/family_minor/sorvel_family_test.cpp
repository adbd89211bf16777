// The first 10-gigabit family on its board: the slot fill, the supported
// list and its room, the statistics and set-up slots, the register matrix
// (and a stuck bit naming its row), the interrupt causes, the EEPROM test
// and the MAC loopback.
#include "family_minor_fixture.h"

#include <algorithm>
#include <map>
#include <string>

#include "module2/diag/sorvel_d.h"
#include "tests/support/driver_log.h"

namespace family_minor_test {
namespace sorvel_family_test {
namespace {

// The expected fill, keyed by slot number. A slot missing from this table is expected to be null,
// so a newly filled slot needs a row here too. The map is built once, on the first call, and
// handed out by reference.
const std::map<unsigned, const void*>& Slots() {
    static const std::map<unsigned, const void*> slots = {
        {0, Fn(_BrevSorvelLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {2, Fn(_BrevGenericTransmitSamePacket)},
        {5, Fn(_BrevSorvelUpdateTxStats)},
        {6, Fn(_BrevSorvelAllocateHwStats)},
        {7, Fn(_BrevSorvelGetDefaultLinkSettings)},
        {8, Fn(_BrevSorvelGetIeeeStats)},
        {11, Fn(_BrevSorvelAdapterSpecificInit)},
        {19, Fn(_BrevSorvelTestMacLoopback)},
        {22, Fn(_BrevSorvelTestAdapterRegisters)},
        {23, Fn(_BrevSorvelTestAdapterInterrupt)},
        {25, Fn(_BrevGenericTestForLink)},
        {26, Fn(_BrevGenericTestTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {34, Fn(_BrevSorvelTestEeprom)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {76, Fn(_BrevSorvelGetTotalBytesTransmitted)},
        {77, Fn(_BrevSorvelGetTotalBytesReceived)},
        {78, Fn(_BrevSorvelGetSupportedTests)},
    };
    return slots;
}

TEST_F(SorvelFamilyTest, FillListSetUpAndStatistics) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x20001u);
    // Walks the whole function table rather than the rows of the map, so a slot filled by mistake
    // fails just as a missing or wrong one does. For example, slot 17 has no row and must read
    // null. The iterators from find and end can be compared because both calls to Slots return the
    // same map.
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const auto found = Slots().find(slot);
        EXPECT_EQ(Slot(node, slot), found == Slots().end() ? nullptr : found->second)
            << "slot " << slot << " " << Global_BrevDiagSlotNames[slot];
    }
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);
    HUX_LINK_SETTINGS settings{};
    EXPECT_EQ(_BrevSorvelGetDefaultLinkSettings(node, &settings), 0u);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 128u);
    EXPECT_TRUE(settings.AutoNegEnabled);

    // The list with the flash, then a room of six: six written, count 7.
    TestList full = SupportedTests(node);
    EXPECT_EQ(full.status, 0u);
    EXPECT_EQ(full.tests, (std::vector<UINT32>{1, 3, 4, 12, 5, 11, 63}));
    TestList six = SupportedTests(node, 6);
    // Here a short room is an error status, unlike the other two families, which answer 0. The
    // entries that fit are still written and the count is still the full one, so a caller can
    // learn the room it needs; only the last test, 63, is cut off.
    EXPECT_EQ(six.status, 0xC86A0002u);
    EXPECT_EQ(six.count, 7u);
    EXPECT_EQ(six.tests, (std::vector<UINT32>{1, 3, 4, 12, 5, 11}));

    // The byte counters come from the node's block (indexes 25 and 8); a
    // node without the block answers 1.
    auto* counters = static_cast<UINT64*>(node->HardwareStats);
    ASSERT_NE(counters, nullptr);
    // This pointer aliases the node's own block, so the values planted here are what the two slots
    // read back.
    counters[25] = 1234;
    counters[8] = 99;
    UINT64 bytes = 0;
    EXPECT_EQ(_BrevSorvelGetTotalBytesTransmitted(node, &bytes), 0u);
    EXPECT_EQ(bytes, 1234u);
    EXPECT_EQ(_BrevSorvelGetTotalBytesReceived(node, &bytes), 0u);
    EXPECT_EQ(bytes, 99u);
    void* saved = node->HardwareStats;
    node->HardwareStats = nullptr;
    EXPECT_EQ(_BrevSorvelGetTotalBytesTransmitted(node, &bytes), 1u);
    EXPECT_EQ(_BrevSorvelGetTotalBytesReceived(node, &bytes), 1u);
    // Only the pointer was taken away, not the block. It has to be back before anything else uses
    // the node's statistics.
    node->HardwareStats = saved;
    EXPECT_EQ(_BrevSorvelAllocateHwStats(nullptr), 1u);

    // The IEEE record: indexes 2, 22 and 25 of the 60 counters; the
    // transmit count is total 17.
    BREV_IEEE_STATISTICS ieee{};
    auto* pladd = static_cast<HUX_PLADD_INTERFACE*>(HuxGetAdapterInterface(node->AdapterHandle));
    EXPECT_EQ(_BrevSorvelGetIeeeStats(node, &ieee), 0u);
    // The counters are read after the call, so the comparison still holds if the call itself
    // refreshes them.
    EXPECT_EQ(ieee.GoodPacketsReceived, pladd->Statistics[2]);
    EXPECT_EQ(ieee.CrcErrors, pladd->Statistics[22]);
    EXPECT_EQ(ieee.MissedPackets, pladd->Statistics[25]);
    pladd->StatisticsTotals[17] = 4242;
    EXPECT_EQ(_BrevSorvelUpdateTxStats(node, nullptr), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, pladd->StatisticsTotals[17]);
}

TEST_F(SorvelFamilyTest, RegisterMatrixAndAStuckBit) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    UINT32 failing = 0;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &failing, &stop), 0u);
    // A pass overwrites the 0 set above with all ones, so no register offset, not even 0, can be
    // mistaken for the answer of a clean run.
    EXPECT_EQ(failing, 0xFFFFFFFFu);

    // A bit of the first VLAN filter dword that stays set: row 7.
    board->faults().stuck_offset = 0x400;
    board->faults().stuck_bits = 0x00010000;
    // The row index appears only in the log, so debug output is on for just this call. The offset
    // also comes back through the failing argument.
    HuxEnableDebugPrint(0x900000);
    EXPECT_EQ(_BrevSorvelTestAdapterRegisters(node, &failing, &stop), 0xC86B8001u);
    HuxEnableDebugPrint(0);
    EXPECT_EQ(failing, 0x400u);
    const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Register Test Failing, Loop index: 7, Register: 00000400"),
              lines.end());
    // The fault must be gone before the loopback, which has to run on a working board.
    board->faults().stuck_bits = 0;

    // The adapter still loops frames after the test.
    EXPECT_EQ(BrevTestMacLoopback(node, Block(20), nullptr, 0, nullptr, &stop), 0u);
}

TEST_F(SorvelFamilyTest, InterruptCausesEepromAndMacLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    // The two masks differ only in 0x200, so the second MAC type has one cause fewer.
    EXPECT_EQ(_BrevSorvelDetermineInterruptBits(0x20001), 0x2DFu);
    EXPECT_EQ(_BrevSorvelDetermineInterruptBits(0x20002), 0x0DFu);
    HuxEnableDebugPrint(0x100000);
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    HuxEnableDebugPrint(0);
    const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
    std::vector<std::string> raised;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What is kept is the text after "bit ", which is the cause in hex.
    for (const std::string& line : lines)
        if (line.rfind("Pass ", 0) == 0 && line.find("Setting ICS") != std::string::npos)
            raised.push_back(line.substr(line.find("bit ") + 4));
    // These eight values add up to 0x2DF, the mask for this MAC type; 20 and 100 are absent from
    // both. Comparing whole vectors also fixes the order and allows no cause to be raised twice.
    EXPECT_EQ(raised, (std::vector<std::string>{"1", "2", "4", "8", "10", "40", "80", "200"}));

    EXPECT_EQ(BrevTestEeprom(node), 0u);
    // One flipped bit is enough to fail the test. The same XOR afterwards restores the word.
    board->nvm()[63] ^= 1;
    EXPECT_NE(BrevTestEeprom(node), 0u);
    board->nvm()[63] ^= 1;

    EXPECT_EQ(BrevTestMacLoopback(node, Block(100), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 100u);
    // This is the board's running total, not a difference, so it also shows that the interrupt and
    // EEPROM tests looped no frames.
    EXPECT_EQ(board->counters().frames_looped, 100u);
}

} // namespace
} // namespace sorvel_family_test
} // namespace family_minor_test
