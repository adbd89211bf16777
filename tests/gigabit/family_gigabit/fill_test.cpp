// The gigabit family's slot fill walked slot by slot on the board models,
// against the slot table: the Quarrin board (MAC type 65) with the repair
// tools' flags and with full transmit/receive set-up (its PHY picks cable
// rule 5), its FPGA part, older boards of MAC types 1, 6, 8 and 31 (the
// type-8 PHY's power tests), the chipset type 53, the server types 60 and
// 62, the on-die types 68 (with and without flash) and 69. Slots whose
// routines are not built yet are marked and expected empty. The FPGA flag
// shows in the preferred loopback mode.
#include <cstring>
#include <map>
#include <vector>

#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "diag/engines/brevsteering.h"
#include "family_fixture.h"
#include "machines/machine_gigabit.h"
#include "module0/chip/tarsk_hw.h"
#include "module0/diag/ombrel_cable.h"
#include "module0/diag/ombrel_cable_sampled.h"
#include "module0/diag/ombrel_d.h"
#include "module0/diag/ombrel_d_cable.h"
#include "module0/diag/ombrel_d_eeprom.h"
#include "module0/diag/ombrel_d_features.h"
#include "module0/diag/ombrel_d_firmware.h"
#include "module0/diag/ombrel_d_loopback.h"
#include "module0/diag/ombrel_d_registers.h"
#include "ombrel_i.h"

namespace {

using family_gigabit::FamilyTest;
using family_gigabit::kFullFlags;

// Routines with different signatures have to share one map, so their addresses are reduced to
// plain pointers. These are for comparing, not for calling.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// One board and the flags it is opened with. The MAC type is checked against the opened adapter
// before it is used to work out the expected slots.
struct FillCase {
    const char* title;
    nlohmann::json entry;
    UINT32 flags;
    UINT32 mac_type;
    // This is stated by hand in each case and compared with what ExpectedSlots works out, so a
    // mistake in either one shows up.
    bool no_eeprom_test = false; // slot 34 cleared again
};

// The slots the table gives an adapter, among the routines this build
// holds (the others stay empty, the cable routines of every rule among
// them).
std::map<UINT32, const void*> ExpectedSlots(UINT32 mac, bool full_copper, UINT32 phy_type, bool no_flash,
                                            bool full_timesync) {
    // The base set is common to all the boards walked here; the conditions below add to it or take
    // away by MAC type, PHY type and flags. A slot left out of the map is expected to be null.
    // Slot 22 changes its routine at type 60.
    std::map<UINT32, const void*> slots = {
        {0, Fn(_BrevOmbrelLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {2, Fn(_BrevGenericTransmitSamePacket)},
        {4, Fn(_BrevOmbrelSetupExternalLoopback)},
        {5, Fn(_BrevOmbrelUpdateTxStats)},
        {6, Fn(_BrevOmbrelAllocateHwStats)},
        {7, Fn(_BrevOmbrelGetDefaultLinkSettings)},
        {8, Fn(_BrevOmbrelGetIeeeStats)},
        {10, Fn(_BrevOmbrelReceiveAndCheckIpv4Checksum)},
        {11, Fn(_BrevOmbrelAdapterSpecificInit)},
        {12, Fn(_BrevOmbrelTestIovMailbox)},
        {16, Fn(_BrevOmbrelTestLoopback)},
        {17, Fn(_BrevOmbrelTestPhyLoopback)},
        {22, mac >= 60 ? Fn(_BrevIYeskarnTestAdapterRegisters) : Fn(_BrevOmbrelTestAdapterRegisters)},
        {23, Fn(_BrevOmbrelTestAdapterInterrupt)},
        {25, Fn(_BrevGenericTestForLink)},
        {26, Fn(_BrevGenericTestTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {30, Fn(_BrevGenericPerformBerReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {34, Fn(_BrevOmbrelTestEeprom)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {43, Fn(_BrevOmbrelTestFirmwareInterface)},
        {44, Fn(_BrevOmbrelTestDresmo)},
        {45, Fn(_BrevOmbrelGetDresmoStatus)},
        {46, Fn(_BrevOmbrelPreconfiguredLoopbackTest)},
        {47, Fn(_BrevOmbrelPreconfiguredExtendedLoopbackTest)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {76, Fn(_BrevOmbrelGetTotalBytesTransmitted)},
        {77, Fn(_BrevOmbrelGetTotalBytesReceived)},
        {78, Fn(_BrevOmbrelGetSupportedTests)},
        {79, Fn(_BrevOmbrelExternalLoopbackTest)},
        {86, Fn(_BrevOmbrelTestAdapterMsiXInterrupts)},
    };
    if (mac != 6)
        slots[19] = Fn(_BrevOmbrelTestMacLoopback);
    // Under full copper set-up slot 21 stays empty. Otherwise type 8 gets the PHY loopback routine
    // in the transceiver slot and the other types get the transceiver one.
    if (!full_copper)
        slots[21] = mac == 8 ? Fn(_BrevOmbrelTestPhyLoopback) : Fn(_BrevOmbrelTestTransceiverLoopback);
    // PHY types 4 and 6 lead to cable rule 1, which also brings the power tests, but cable rules
    // apply under full copper set-up alone. PHY type 8 gets slots 57 and 58 whatever the flags.
    const bool rule_one = full_copper && (phy_type == 4 || phy_type == 6);
    if (phy_type == 8 || rule_one) {
        slots[57] = Fn(_BrevOmbrelTestPhyPowerDown);
        slots[58] = Fn(_BrevOmbrelTestLinkDisconnect);
    }
    // The framework's generic feature tests.
    for (const auto& [slot, routine] : std::map<UINT32, const void*>{
             {24, Fn(_BrevGenericTestFifo)},
             {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
             {49, Fn(_BrevGenericTestTxChecksumOffload)},
             {53, Fn(_BrevGenericTestDceArbiters)},
             {55, Fn(_BrevGenericTestRxChecksumOffload)},
             {59, Fn(_BrevGenericTestMacSecOffload)},
             {60, Fn(_BrevGenericTestIpSecOffload)},
             {61, Fn(_BrevGenericTestIpSecWithTsoOffload)},
             {64, Fn(_BrevGenericTestBcnTx)},
         })
        slots[slot] = routine;
    // Steering, filter and time-sync tests.
    slots[15] = Fn(_BrevGenericSetupVMDqForTest);
    slots[63] = Fn(_BrevGenericTestBcnRx);
    slots[66] = Fn(_BrevGenericTestTimeSyncSupportinHw);
    slots[70] = Fn(_BrevGenericTestRxFilters);
    // This depends on the offload capability the library reports for the opened adapter, not on a
    // MAC type range, so the caller passes it in.
    if (full_timesync) {
        slots[35] = Fn(_BrevGenericTestTimesyncMasterMode);
        slots[36] = Fn(_BrevGenericTestTimesyncSlaveMode);
    }
    if (mac <= 67)
        slots[52] = Fn(_BrevGenericTestVMDqSupportInHw);
    if (mac == 64 || mac == 65)
        slots[83] = Fn(_BrevGenericTestTupleOffload);
    if (mac > 63)
        slots[84] = Fn(_BrevGenericTestRssOffload);
    // Types 50 to 57 take the client VLAN routine and the other types above 19 the generic one. So
    // 53 gets the client routine, 31 and 65 the generic one, and 1, 6 and 8 leave slot 50 empty.
    if (mac > 19)
        slots[50] = mac >= 50 && mac <= 57 ? Fn(_BrevClientTestVlan) : Fn(_BrevGenericTestVlan);
    if (mac > 63) {
        slots[67] = Fn(_BrevGenericTestWakeUpFilters);
        slots[68] = Fn(_BrevGenericTestSctpTxCrcOffload);
        slots[69] = Fn(_BrevGenericTestSctpRxCrcOffload);
    }
    // The bound is one higher than in the block above: type 64 has the wake-up and SCTP tests but
    // no EEE test.
    if (mac > 64)
        slots[96] = Fn(_BrevGenericTestEee);
    // Types 58 and 59 fall in the gap between the two ranges, as does everything below 50. Of the
    // boards walked here, 53 and 60 and up have slot 48, while 31 doesn't.
    if ((mac >= 50 && mac <= 57) || mac >= 60)
        slots[48] = Fn(_BrevIYeskarnTestCircuitBreakerFilter);
    if (mac > 63)
        slots[13] = Fn(_BrevOmbrelValidateSctpTxRxOffload);
    if (mac == 64 || mac == 65)
        slots[14] = Fn(_BrevOmbrelConfigureTupleFiltersForTest);
    if (mac == 65 || mac == 67)
        slots[95] = Fn(_BrevOmbrelTestOverheatingAlarms);
    // The match is exact, so type 69 gets none of these four although both are on-die parts.
    if (mac == 68) {
        slots[73] = Fn(_BrevGenericTestFlashSecurity);
        slots[99] = Fn(_BrevJornakTestShadowRam);
        slots[100] = Fn(_BrevJornakTestDmac);
        slots[101] = Fn(_BrevJornakQavTestsEngine);
    }
    // The base set always holds slot 34, so the removal comes after it has been built. Type 69
    // loses the EEPROM test in any case, type 68 only when no flash was detected.
    if (mac == 69 || (mac == 68 && no_flash))
        slots.erase(34);
    return slots;
}

class FillWalk : public FamilyTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillWalk, EverySlotAsTheTableSays) {
    const FillCase& c = GetParam();
    Add(c.entry);
    BREV_ADAPTER_NODE* node = Open(c.flags);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->AdapterHandle, nullptr);
    ASSERT_EQ(MacType(node), c.mac_type);
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(node->AdapterHandle);
    ASSERT_NE(module, nullptr);
    // The PHY type comes from the opened adapter's shared state, not from the case table, so the
    // expected slots follow what the library identified on the board.
    const UINT32 phy_type = static_cast<UINT32>(module->Shared.phy.type);
    // Both conditions are needed: the full set-up flag without copper media, or copper without the
    // flag, leaves the cable slots empty and slot 21 filled.
    const bool full_copper =
        (c.flags & kFullFlags) != 0 && HuxGetMediaType(node->AdapterHandle) == HUX_MEDIA_TYPE_COPPER;
    const bool no_flash = HuxGetFlashProgrammingMode(node->AdapterHandle) == HUX_NO_FLASH_DETECTED;
    const std::map<UINT32, const void*> expected =
        ExpectedSlots(c.mac_type, full_copper, phy_type, no_flash,
                      HuxIsOffloadCapable(node->AdapterHandle, HUX_OFFLOAD_FULL_TIMESYNC) == TRUE);
    EXPECT_EQ(expected.count(34) == 0, c.no_eeprom_test);

    // The function table is viewed as an array so that it can be walked by slot number, slot 0
    // being its first pointer. The assertion stops the build if the structure and
    // BREV_DIAG_FUNCTION_COUNT drift apart; without it the copy could run past the end or miss
    // slots.
    const void* slots[BREV_DIAG_FUNCTION_COUNT];
    static_assert(sizeof slots == sizeof node->DiagFunctions);
    std::memcpy(slots, &node->DiagFunctions, sizeof slots);
    for (UINT32 slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        SCOPED_TRACE(Global_BrevDiagSlotNames[slot]);
        if (slot == 42 || slot == 80)
            continue; // the cable slots, below
        // Empty slots are checked as strictly as filled ones. A routine newly added to the fill
        // fails here until ExpectedSlots names it.
        const auto found = expected.find(slot);
        EXPECT_EQ(slots[slot], found != expected.end() ? found->second : nullptr) << "slot " << slot;
    }
    // The cable slots: the chosen rule's routines under full copper (the
    // MAC types above 66 take the late pair), empty otherwise.
    BREV_GET_CABLE_QUALITY cable = nullptr;
    BREV_TEST_TDR tdr = nullptr;
    if (full_copper) {
        // Type 67 and up skip the rule search and take the fixed late pair; type 65, for example,
        // is still matched by PHY type. A rule without routines gives null for both slots, which
        // is then what the adapter must hold.
        const BREV_OMBREL_CABLE_RULE* rule =
            c.mac_type > 66 ? &Global_BrevOmbrelLateCablePair : _BrevOmbrelChooseCableRule(c.mac_type, phy_type);
        cable = rule->Cable;
        tdr = rule->Tdr;
    }
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, cable);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestTdr, tdr);
}

// The fourth value is the expected MAC type, and the last may be left out when the EEPROM test
// stays. The two type 68 entries differ in flash alone, so slot 34 is seen both kept and removed.
// Add fills in the name and bus that the entries omit.
const FillCase kFillCases[] = {
    {"QuarrinToolFlags", {{"kind", "quarrin"}, {"functions", 1}}, hux_test::kToolFlags, 65},
    {"QuarrinFullSetUp", {{"kind", "quarrin"}, {"functions", 1}}, kFullFlags, 65},
    {"Gorvinth", {{"kind", "legacy-gigabit"}, {"device_id", "1000"}}, kFullFlags, 1},
    {"Jostrel", {{"kind", "legacy-gigabit"}, {"device_id", "1008"}}, kFullFlags, 6},
    {"Kavenor", {{"kind", "legacy-gigabit"}, {"device_id", "1026"}, {"functions", 1}}, kFullFlags, 8},
    {"Wolsenn", {{"kind", "legacy-gigabit"}, {"device_id", "10D3"}}, kFullFlags, 31},
    {"Faskerlan", {{"kind", "chipset"}}, kFullFlags, 53},
    {"Yeskarn", {{"kind", "gigabit"}, {"device_id", "10A7"}, {"functions", 1}}, kFullFlags, 60},
    {"PavuFpga", {{"kind", "gigabit"}, {"device_id", "F0F8"}, {"functions", 1}}, kFullFlags, 65},
    {"Zelmoran", {{"kind", "gigabit"}, {"device_id", "10C9"}, {"functions", 1}}, hux_test::kToolFlags, 62},
    {"JornakWithFlash", {{"kind", "ondie"}}, hux_test::kToolFlags, 68},
    {"JornakWithoutFlash", {{"kind", "ondie"}, {"flash", false}}, hux_test::kToolFlags, 68, true},
    {"Krastol", {{"kind", "ondie"}, {"device_id", "1539"}, {"flash", false}}, hux_test::kToolFlags, 69, true},
};

// The title becomes part of the test's name, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boards, FillWalk, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.title; });

TEST(CableRules, FirstMatchingRuleByPhyAndMacType) {
    struct Case {
        UINT32 mac_type;
        UINT32 phy_type;
        UINT32 rule;
    };
    // Several pairs pin down the order of the rules. MAC type 7 gives rule 2 with PHY type 0 but
    // rule 1 with PHY type 4, so the PHY match comes first there. PHY type 8 gives rule 2 on MAC
    // type 30 and rule 4 on 31. PHY types 0 and 2 on type 65 match nothing earlier and end at rule
    // 8.
    const Case cases[] = {
        {65, 4, 1},  {65, 6, 1},  {7, 0, 2},   {8, 0, 2},  {30, 8, 2}, {65, 5, 3}, {31, 8, 4}, {65, 10, 5},
        {65, 11, 5}, {65, 12, 5}, {65, 13, 5}, {65, 9, 6}, {53, 7, 7}, {65, 2, 8}, {65, 0, 8}, {7, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mac_type << "/" << c.phy_type);
        EXPECT_EQ(_BrevOmbrelChooseCableRule(c.mac_type, c.phy_type)->Rule, c.rule);
    }
    // Every rule but the last names its pair; rule 1 also stores the PHY
    // power tests; rules 1 to 7 hold their routines.
    for (UINT32 i = 0; i < 8; ++i) {
        // Rule numbers start at 1 and the array at 0, so index 0 holds rule 1. Index 7, rule 8,
        // has neither names nor routines, and an adapter that ends there has empty cable slots.
        const BREV_OMBREL_CABLE_RULE& rule = Global_BrevOmbrelCableRules[i];
        EXPECT_EQ(rule.Rule, i + 1);
        EXPECT_EQ(rule.CableName != nullptr, i < 7);
        EXPECT_EQ(rule.TdrName != nullptr, i < 7);
        EXPECT_EQ(rule.PowerTests != 0, i == 0);
        EXPECT_EQ(rule.Cable != nullptr, i <= 6);
        EXPECT_EQ(rule.Tdr != nullptr, i <= 6);
    }
    EXPECT_EQ(Global_BrevOmbrelCableRules[0].Cable, _BrevOmbrelFostrumGetCableQuality);
    EXPECT_EQ(Global_BrevOmbrelCableRules[0].Tdr, _BrevOmbrelTdrTest);
    EXPECT_EQ(Global_BrevOmbrelCableRules[1].Tdr, _BrevIDobraneTdrTest);
    EXPECT_EQ(Global_BrevOmbrelCableRules[4].Cable, _BrevSkallenLsiGetCableQuality);
    EXPECT_EQ(Global_BrevOmbrelLateCablePair.Cable, _BrevOmbrelM88GetCableQuality);
    // The late pair shares its TDR routine with rule 1 but has a cable quality routine of its own,
    // so the two can't be merged.
    EXPECT_EQ(Global_BrevOmbrelLateCablePair.Tdr, _BrevOmbrelTdrTest);
    EXPECT_STREQ(Global_BrevOmbrelLateCablePair.CableName, "_BrevOmbrelM88GetCableQuality");
    EXPECT_STREQ(Global_BrevOmbrelLateCablePair.TdrName, "_BrevOmbrelTdrTest");
}

class QuarrinCableRule : public FamilyTest {};

TEST_F(QuarrinCableRule, TheQuarrinPhyPicksRuleFive) {
    Add({{"kind", "quarrin"}, {"functions", 1}});
    BREV_ADAPTER_NODE* node = Open(kFullFlags);
    ASSERT_NE(node, nullptr);
    // The rule test above uses PHY types written by hand; this one takes the type the library
    // found on the board, which ties the rule table to the real identification path.
    const UINT32 phy_type = static_cast<UINT32>(_HuxOmbrelInterface(node->AdapterHandle)->Shared.phy.type);
    EXPECT_EQ(_BrevOmbrelChooseCableRule(65, phy_type)->Rule, 5u);
}

// The preferred loopback mode under full set-up on a port in SGMII mode
// with a fibre module: transceiver loopback, or PHY loopback when the chip
// layer marks the part as an FPGA.
class PreferredLoopback : public FamilyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PreferredLoopback, TheFpgaFlagPrefersPhyLoopback) {
    const bool fpga = GetParam();
    // Both device IDs are MAC type 65 and get the same register and module set-up, so the
    // preferred mode can differ only through the FPGA flag.
    auto* board = static_cast<sim::GigabitServerBoard*>(
        Add({{"kind", "gigabit"}, {"device_id", fpga ? "F0F8" : "1521"}, {"functions", 1}}));
    sim::GigabitBoard& model = *board->registers[0];
    constexpr uint32_t kLinkModeSgmii = 2u << 22;
    // The mode is stored both as the reset value and as the current one. If it were set just as
    // the current value, a device reset while the adapter is being opened would take the port out
    // of SGMII mode.
    model.registers().set_reset_value(sim::GigabitBoard::kCtrlExt, kLinkModeSgmii);
    model.registers().set(sim::GigabitBoard::kCtrlExt, kLinkModeSgmii);
    // The module is filled in and plugged before Open, so that it is there when the library looks
    // for the media type. Bytes not set below stay zero.
    std::vector<uint8_t> module(512, 0);
    module[0] = 0x03; // SFP, 100BASE-FX
    module[6] = 0x20;
    model.i2c().set_sfp(module);
    BREV_ADAPTER_NODE* node = Open(kFullFlags);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 65u);
    EXPECT_EQ(_HuxOmbrelInterface(node->AdapterHandle)->Shared.mac.is_fpga, fpga ? TRUE : FALSE);
    // This guards the set-up: if the fibre module weren't recognised and the port came up as
    // copper, the comparison below would not be testing the intended case.
    ASSERT_NE(HuxGetMediaType(node->AdapterHandle), HUX_MEDIA_TYPE_COPPER);
    EXPECT_EQ(node->PreferredLoopbackMode, fpga ? HUX_LOOPBACK_MODE_PHY : HUX_LOOPBACK_MODE_TRANSCEIVER);
}

INSTANTIATE_TEST_SUITE_P(FpgaOrNot, PreferredLoopback, ::testing::Bool());

} // namespace
