// Link operations of module 3 on the board model: the named link modes of
// the first two generations as the auto-negotiation registers hold them,
// the link state at each speed and without link, the link reset and its
// refusals, the link-change test, media, module kind, physical layer and
// the pause time of a queue pair.
#include "module3_fixture.h"

#include "module3/chip/quorin_api.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// Checks the link functions of module 3 on a simulated board, by what they return and by what they
// leave in the board's registers. A test opens one board with StartAndOpen, or places several and
// then calls StartWithDriver, and reaches driver state through _HuxQuorinHw and Interface.
// Registers are preset with set and judged by reading them back or by the write log, which is
// cleared and switched on just before the call under test. Order matters inside a test, because
// stored AUTOC copies, kept link settings and a cause register that clears on reading carry over
// between calls.
constexpr uint32_t kAutoc = 0x042A0;
constexpr uint32_t kAutoc2 = 0x042A8;
constexpr uint32_t kLinks = 0x042A4;

class Module3LinkTest : public Module3MachineTest {};

// The link-mode table: what each mode does to AUTOC (A) and AUTOC2 (B).
struct ModeChange {
    UINT32 Mode;
    // AClear comes off before ASet goes on. The select bits 0xE000 are cleared for every mode
    // before either is applied, so AClear does not list them.
    uint32_t AClear, ASet;
    // Separates a mode that leaves AUTOC2 alone from one that clears its 0x30000 field. Mode 17
    // has TouchB with BSet 0 and turns 0x00030005 into 0x00000005, while mode 6 keeps 0x00030005.
    bool TouchB;
    uint32_t BSet;
};
// Some modes of the two generations have the same effect on AUTOC: 13 and 24 both set 0x200, and 8
// and 19 differ only in TouchB. The registers alone therefore do not name a mode; the read-back
// also depends on the generation of the adapter.
constexpr ModeChange kModeChanges[] = {
    {6, 0x180, 0x2000, false, 0},   {7, 0x180, 0x2100, false, 0},  {12, 0x180, 0x2080, false, 0},
    {8, 0x380, 0x8280, false, 0},   {9, 0x380, 0xC280, false, 0},  {13, 0, 0x200, false, 0},
    {24, 0, 0x200, false, 0},       {10, 0x200, 0, false, 0},      {14, 0x200, 0, false, 0},
    {11, 0x200, 0x4000, false, 0},  {15, 0x200, 0x4000, false, 0}, {25, 0, 0x4200, false, 0},
    {16, 0, 0x6000, true, 0x20000}, {17, 0, 0x6000, true, 0},      {18, 0, 0x6000, true, 0x10000},
    {19, 0x380, 0x8280, true, 0},   {20, 0x380, 0xC280, true, 0},  {21, 0x380, 0xE280, true, 0},
    {22, 0, 0xA200, false, 0},      {23, 0x200, 0xA000, false, 0},
};

// Finds the table row by a linear search. An unknown mode is recorded as a test failure, and the
// first row is returned so that the reference stays valid and the calling loop can go on to its
// next mode.
const ModeChange& ChangeOf(UINT32 mode) {
    for (const ModeChange& change : kModeChanges)
        if (change.Mode == mode)
            return change;
    ADD_FAILURE() << "no mode " << mode;
    return kModeChanges[0];
}

// Sets each of the 15 modes from the same register values and compares the stored copies, the
// order of the writes and the mode read back. The last part drops the fresh start and shows how
// one call builds on the copies stored by the call before.
TEST_F(Module3LinkTest, SecondGenerationModesSetAndReadBack) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    quorin_hw* hw = _HuxQuorinHw(handle);
    // The start value has the 0x380 bits and part of the select set, and B has its whole 0x30000
    // field set, so a bit that should be cleared but is not shows up. For mode 6, 0xC0008380 loses
    // 0xE000 and 0x180 and gains 0x2000, which gives 0xC0002200; the register is written as
    // 0xC0003200.
    constexpr uint32_t kBaseA = 0xC0008180 | 0x200;
    constexpr uint32_t kBaseB = 0x00030005;
    UINT32 count = 0;
    // The call takes no array size, so the caller must bring enough room. The second generation
    // fills all 15 entries.
    HUX_LINK_MODE modes[15] = {};
    ASSERT_EQ(_HuxQuorinGetSupportedLinkMode(handle, modes, &count), 0u);
    ASSERT_EQ(count, 15u);
    const UINT32 order[] = {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12};
    for (UINT32 i = 0; i < count; ++i) {
        EXPECT_EQ(modes[i], order[i]);
        ASSERT_NE(HuxGetLinkModeString(modes[i]), nullptr);
    }
    for (UINT32 mode : order) {
        SCOPED_TRACE(mode);
        // From the registers each time: nothing stored yet.
        hw->mac.orig_link_settings_stored = FALSE;
        board_->registers().set(kAutoc, kBaseA);
        board_->registers().set(kAutoc2, kBaseB);
        // The log is emptied after the presets, so that entry 0 is the first write made by the
        // driver.
        board_->registers().clear_write_log();
        board_->registers().log_writes(true);
        ASSERT_EQ(_HuxQuorinSetLinkMode(handle, mode), 0u);
        board_->registers().log_writes(false);
        const ModeChange& change = ChangeOf(mode);
        // For mode 16, A becomes 0xC0000380 | 0x6000 = 0xC0006380, and B becomes 0x00000005 |
        // 0x20000 = 0x00020005.
        const uint32_t a = ((kBaseA & ~0xE000u) & ~change.AClear) | change.ASet;
        const uint32_t b = change.TouchB ? (kBaseB & ~0x30000u) | change.BSet : kBaseB;
        // The stored copy leaves out the restart bit 0x1000, which goes only into the register. A
        // later set that starts from the copy thus starts from the plain configuration.
        EXPECT_EQ(hw->mac.orig_autoc, a);
        EXPECT_EQ(hw->mac.orig_autoc2, b);
        EXPECT_TRUE(hw->mac.orig_link_settings_stored);
        // B, then A with the restart bit, then the pipeline restart.
        const auto& log = board_->registers().write_log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], (sim::ModelRegisterFile::LoggedWrite{kAutoc2, b}));
        EXPECT_EQ(log[1], (sim::ModelRegisterFile::LoggedWrite{kAutoc, a | 0x1000}));
        EXPECT_GT(log.size(), 2u) << "no pipeline restart";
        EXPECT_EQ(board_->registers().read(kAutoc), a | 0x1000);
        EXPECT_EQ(HuxGetLinkMode(handle), mode);
    }
    // After a set, the stored copies are the starting point: a mode that
    // does not touch B keeps the B of the earlier call.
    ASSERT_EQ(_HuxQuorinSetLinkMode(handle, 16), 0u);
    // Mode 25 has TouchB false, so the 0x20000 that mode 16 stored for B must survive. The stored
    // flag is not cleared between the two calls, as it is in the loop above.
    ASSERT_EQ(_HuxQuorinSetLinkMode(handle, 25), 0u);
    EXPECT_EQ(hw->mac.orig_autoc2 & 0x30000u, 0x20000u);
    EXPECT_EQ(HuxGetLinkMode(handle), 25u);
    // A value the family does not name leaves the link-mode select at 0.
    ASSERT_EQ(_HuxQuorinSetLinkMode(handle, 99), 0u);
    EXPECT_EQ(hw->mac.orig_autoc & 0xE000u, 0u);
    EXPECT_EQ(_HuxQuorinGetLinkMode(nullptr), 0u);
    EXPECT_EQ(_HuxQuorinSetLinkMode(nullptr, 6), kHandleInvalid);
}

// The eight modes of this generation are set one after the other without presetting the registers,
// so each starts from what the one before left. Reading the mode back must still give the number
// that was set.
TEST_F(Module3LinkTest, FirstGenerationModesTouchOnlyAutoc) {
    sim::TengigBoardConfig config;
    config.device_id = 0x10C6;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->HuxMacType, kMacGesmaro);
    UINT32 count = 0;
    HUX_LINK_MODE modes[15] = {};
    ASSERT_EQ(_HuxQuorinGetSupportedLinkMode(handle, modes, &count), 0u);
    const UINT32 order[] = {6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_EQ(count, std::size(order));
    for (UINT32 i = 0; i < count; ++i)
        EXPECT_EQ(modes[i], order[i]);

    for (UINT32 mode : order) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(_HuxQuorinSetLinkMode(handle, mode), 0u);
        EXPECT_EQ(HuxGetLinkMode(handle), mode);
    }
    // Mode 16 writes only AUTOC, whose select becomes 0x6000.
    board_->registers().set(kAutoc2, 0x10003);
    board_->registers().clear_write_log();
    board_->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinSetLinkMode(handle, 16), 0u);
    board_->registers().log_writes(false);
    EXPECT_EQ(board_->registers().values_written(kAutoc2).size(), 0u);
    // Exactly one AUTOC write is expected: this generation has no pipeline restart after it,
    // unlike the second. The masked value 0x7000 is the select 0x6000 with the restart bit 0x1000.
    ASSERT_EQ(board_->registers().values_written(kAutoc).size(), 1u);
    EXPECT_EQ(board_->registers().values_written(kAutoc)[0] & 0xF000u, 0x7000u);
    EXPECT_EQ(board_->registers().read(kAutoc2), 0x10003u);
}

TEST_F(Module3LinkTest, ModesOfOtherGenerationsAreNotSupported) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    const MacTypeAs third(handle, kMacPendrow);
    // Starts at 7 to show that the refusal itself sets the count to 0, so a caller that ignores
    // the status sees an empty list.
    UINT32 count = 7;
    HUX_LINK_MODE modes[15] = {};
    EXPECT_EQ(_HuxQuorinGetSupportedLinkMode(handle, modes, &count), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(count, 0u);
}

TEST_F(Module3LinkTest, TheModeNamesAreRegistered) {
    for (const QuorinLinkModeName& row : Global_QuorinLinkModeNames) {
        EXPECT_EQ(_HuxQuorinLinkMode(row.Value), row.Value);
        ASSERT_NE(HuxGetLinkModeString(row.Value), nullptr) << row.Value;
        EXPECT_STREQ(HuxGetLinkModeString(row.Value), row.Name);
    }
    // The name ends in a blank, and EXPECT_STREQ compares that too.
    EXPECT_STREQ(HuxGetLinkModeString(9), "KX/KX4 1g/10g with Clause 37 1gb AN ");
    EXPECT_EQ(_HuxQuorinLinkMode(5), 0u);
}

// Brings the link up at three speeds and takes it down after each, then looks at the two cases in
// which the speed field is treated differently: no link, and a link whose speed is not known.
TEST_F(Module3LinkTest, StateAtEachSpeedAndWithoutLink) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    struct Case {
        uint32_t Code;
        HUX_SPEED_DUPLEX Speed;
    };
    for (const Case c : {Case{3, HUX_SPEED_10G_FULL}, Case{2, HUX_SPEED_1000_FULL}, Case{1, HUX_SPEED_100_FULL}}) {
        SCOPED_TRACE(c.Code);
        // A partner at this speed, and auto-negotiation restarted.
        board_->link().set_partner(true, c.Code);
        // Reads the register first so that the restart bit is added to the current configuration
        // and the link mode stays as it is.
        ASSERT_EQ(HuxWriteMacRegister32(handle, kAutoc, board_->registers().read(kAutoc) | 0x1000), 0u);
        HUX_LINK_STATE state = {};
        ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
        EXPECT_EQ(state.Size, 32u);
        EXPECT_TRUE(state.LinkEstablished);
        EXPECT_TRUE(state.MediaPresent);
        EXPECT_EQ(state.LinkSpeedDuplex, c.Speed);
        EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_INTERNAL_SERDES);
        EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
        EXPECT_EQ(state.LinkFlowControl, handle->LinkSettings.AutoNegAdvertisedFlowControl);
        // The change is seen once: the cause register clears when read.
        EXPECT_TRUE(HuxHasLinkChanged(handle));
        EXPECT_FALSE(HuxHasLinkChanged(handle));
        // The change reported before has already been consumed, so a TRUE here can only come from
        // the loss of the partner.
        board_->link().set_partner(false);
        EXPECT_TRUE(HuxHasLinkChanged(handle));
    }
    HUX_LINK_STATE state = {};
    // A marker that is none of the reported speeds. It must be replaced by NONE when the link is
    // down, but must survive further below when the link is up at an unknown speed.
    state.LinkSpeedDuplex = 0x1234;
    ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
    EXPECT_FALSE(state.LinkEstablished);
    EXPECT_FALSE(state.MediaPresent);
    EXPECT_EQ(state.LinkSpeedDuplex, HUX_SPEED_DUPLEX_NONE);
    // A speed outside the six the family reports leaves the caller's.
    board_->registers().set(kLinks, 0x40000000);
    state.LinkSpeedDuplex = 0x1234;
    ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, 0x1234u);
    EXPECT_FALSE(_HuxQuorinHasLinkChanged(nullptr));
}

// A refused reset still has two effects a caller can rely on: the state is filled, and the given
// settings replace those the adapter held. The cases run on one handle, so their order matters for
// the call without settings at the end.
TEST_F(Module3LinkTest, ResetLinkRefusalsStillFillTheState) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    board_->link().set_partner(true, 3);
    HUX_SPEED_DUPLEX capabilities = 0;
    ASSERT_EQ(HuxGetLinkCapabilities(handle, &capabilities), 0u);
    ASSERT_EQ(capabilities, HUX_SPEED_10G_FULL | HUX_SPEED_1000_FULL);
    EXPECT_EQ(_HuxQuorinGetLinkCapabilities(handle, nullptr), HUX_INVALID_PARAMETER);

    struct Case {
        const char* Name;
        BOOLEAN Autoneg;
        HUX_SPEED_DUPLEX Advertised;
        HUX_SPEED_DUPLEX Forced;
        HUX_LOOPBACK_MODE Loopback;
        HUX_STATUS Status;
    };
    // Only the speed field that applies is checked. With auto-negotiation on, a forced value of
    // 0xFFFF does no harm, and with it off the same holds for the advertised value. 100 Mb/s is
    // the refused speed because the capabilities are 10 Gb/s and 1 Gb/s only.
    const Case cases[] = {
        {"advertised beyond the capabilities", TRUE, HUX_SPEED_10G_FULL | HUX_SPEED_100_FULL, 0xFFFF,
         HUX_LOOPBACK_MODE_NONE, HUX_INVALID_PARAMETER},
        {"forced beyond the capabilities", FALSE, 0xFFFF, HUX_SPEED_100_FULL, HUX_LOOPBACK_MODE_NONE,
         HUX_INVALID_PARAMETER},
        {"advertised within", TRUE, HUX_SPEED_10G_FULL | HUX_SPEED_1000_FULL, 0xFFFF, HUX_LOOPBACK_MODE_NONE, 0},
        {"forced within", FALSE, 0xFFFF, HUX_SPEED_10G_FULL, HUX_LOOPBACK_MODE_NONE, 0},
        {"a loopback skips the speed checks", TRUE, 0xFFFF, 0xFFFF, HUX_LOOPBACK_MODE_MAC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HUX_LINK_SETTINGS settings = {};
        settings.Size = 32;
        settings.AutoNegEnabled = c.Autoneg;
        settings.AutoNegAdvertisedSpeedDuplex = c.Advertised;
        settings.ForcedSpeedDuplex = c.Forced;
        settings.LoopbackMode = c.Loopback;
        HUX_LINK_STATE state = {};
        EXPECT_EQ(HuxResetLink(handle, &settings, &state), c.Status);
        EXPECT_EQ(state.Size, 32u) << "the state is filled";
        // The adapter keeps the settings it was given, refused or not.
        HUX_LINK_SETTINGS kept = {};
        ASSERT_EQ(HuxGetLinkSettings(handle, &kept), 0u);
        EXPECT_EQ(kept.ForcedSpeedDuplex, c.Forced);
        EXPECT_EQ(kept.AutoNegAdvertisedSpeedDuplex, c.Advertised);
        // A refused request must not switch a loopback on or report one, so the expected mode is
        // NONE whenever the status is not 0.
        EXPECT_EQ(state.LoopbackMode, c.Status == 0 ? c.Loopback : HUX_LOOPBACK_MODE_NONE);
    }
    // Without settings the adapter's own are used: the MAC loopback stays.
    HUX_LINK_STATE state = {};
    // Relies on the last case having left MAC loopback and the advertised value 0xFFFF in the kept
    // settings. Those values pass here again because a loopback skips the speed checks.
    EXPECT_EQ(HuxResetLink(handle, nullptr, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_MAC);
    EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0xFFFFu);
    HUX_LINK_SETTINGS none = {};
    EXPECT_EQ(_HuxQuorinGetLinkSettings(handle, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinGetLinkSettings(nullptr, &none), kHandleInvalid);
}

// Two queues share a 32-bit register, the even queue in the low half and the odd queue in the high
// half. Queues 2 and 3 use 0x03204, and setting one must leave the other's half alone.
TEST_F(Module3LinkTest, PauseTimesOfAQueuePairShareOneRegister) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    HUX_QUORIN_INTERFACE* quorin = Interface(handle);
    board_->registers().set(0x03204, 0xAAAABBBB);
    quorin->CurrentTxQueue = 3;
    // Only 16 bits fit, so 0x12345 is stored as 0x2345. The low half keeps its preset 0xBBBB.
    ASSERT_EQ(HuxSetFlowControlPauseTime(handle, 0x12345), 0u);
    EXPECT_EQ(board_->registers().read(0x03204), 0x2345BBBBu);
    quorin->CurrentTxQueue = 2;
    ASSERT_EQ(HuxSetFlowControlPauseTime(handle, 0x0777), 0u);
    EXPECT_EQ(board_->registers().read(0x03204), 0x23450777u);
    UINT32 pause = 0;
    ASSERT_EQ(HuxGetFlowControlPauseTime(handle, &pause), 0u);
    EXPECT_EQ(pause, 0x0777u);
    quorin->CurrentTxQueue = 3;
    ASSERT_EQ(HuxGetFlowControlPauseTime(handle, &pause), 0u);
    EXPECT_EQ(pause, 0x2345u);
    EXPECT_EQ(board_->registers().read(0x03200), 0u);
    EXPECT_EQ(_HuxQuorinGetFlowControlPauseTime(handle, nullptr), HUX_INVALID_PARAMETER);
}

// Places the boards in a first loop and opens them in a second, with one driver start in between.
// Both loops take the address from address_of, so case i is found again on bus 8 + i; the SR
// module is case 2, on bus 10.
TEST_F(Module3LinkTest, MediaModuleKindAndPhysicalLayer) {
    struct Case {
        const char* Name;
        UINT16 Device;
        bool Module;
        bool CopperPhy;
        HUX_MEDIA_TYPE Media;
        HUX_SFP_TYPE Sfp;
        HUX_PHYSICAL_LAYER_TYPE Layer;
    };
    const Case cases[] = {
        // The backplane has no module either: no physical layer reported.
        {"backplane", 0x10F8, false, false, HUX_MEDIA_TYPE_INTERNAL_SERDES, HUX_SFP_TYPE_NOT_PRESENT, 0},
        {"empty cage", 0x10FB, false, false, HUX_MEDIA_TYPE_FIBER, HUX_SFP_TYPE_NOT_PRESENT, 0},
        {"SR module", 0x10FB, true, false, HUX_MEDIA_TYPE_FIBER, HUX_SFP_TYPE_FIBER, HUX_PHYSICAL_LAYER_10GBASE_SR},
        {"copper PHY", 0x10F8, false, true, HUX_MEDIA_TYPE_COPPER, HUX_SFP_TYPE_UNKNOWN, 0},
    };
    // One board per case, on buses 8 and up.
    auto address_of = [](size_t i) { return sim::PciAddress::at(static_cast<uint8_t>(8 + i), 0, 0); };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        sim::TengigBoardConfig config;
        config.device_id = c.Device;
        if (c.Module)
            config.autoc = 0x6000; // 10 Gb/s serial
        auto board = MakeBoard(config);
        // AUTOC 0x6000 with 0x20000 in AUTOC2 is the pair that mode 16 sets. The module contents
        // name 10GBASE-SR in byte 3, from which the expected physical layer follows.
        if (c.Module) {
            board->registers().set(kAutoc2, 0x20000);
            std::vector<uint8_t> module(256, 0);
            module[0] = 3;
            module[3] = 0x10;
            module[38] = 0x1B;
            module[39] = 0x21;
            board->i2c().add_device(0xA0, module);
        }
        if (c.CopperPhy)
            AddPhyWithId(*board, 0, 0x00A19410);
        Place(address_of(i), board);
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(address_of(i), &handle), 0u);
        EXPECT_EQ(HuxGetMediaType(handle), c.Media);
        EXPECT_EQ(HuxGetSfpType(handle), c.Sfp);
        // Preset to a value no case expects, so that a reported 0 is known to have been written by
        // the call.
        HUX_PHYSICAL_LAYER_TYPE layer = 0xFFFF;
        ASSERT_EQ(HuxGetSupportedPhysicalLayerType(handle, &layer), 0u);
        // The layer of a copper PHY is not compared; the 0 in its table row is just a filler.
        if (!c.CopperPhy) {
            EXPECT_EQ(layer, c.Layer);
        }
        EXPECT_EQ(_HuxQuorinGetSupportedPhysicalLayerType(handle, nullptr), HUX_INVALID_PARAMETER);
    }
    EXPECT_EQ(_HuxQuorinGetMediaType(nullptr), HUX_MEDIA_TYPE_NONE);
}

// Writes the chip layer's module type straight into the hardware state, so no module is needed on
// the board. Both the core 0 and core 1 variants of a type must give the same kind, and a number
// without a row of its own must give UNKNOWN.
TEST_F(Module3LinkTest, TheModuleKindTable) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    quorin_hw* hw = _HuxQuorinHw(handle);
    struct Case {
        quorin_sfp_type Chip;
        HUX_SFP_TYPE Kind;
    };
    const Case cases[] = {
        {quorin_sfp_type_da_cu, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_sr, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_lr, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_da_cu_core0, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_da_cu_core1, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_srlr_core0, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_srlr_core1, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_da_act_lmt_core0, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_da_act_lmt_core1, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_1g_cu_core0, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_1g_cu_core1, HUX_SFP_TYPE_CU},
        {quorin_sfp_type_1g_sx_core0, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_1g_sx_core1, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_1g_lx_core0, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_1g_lx_core1, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_er_core0, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_er_core1, HUX_SFP_TYPE_FIBER},
        {quorin_sfp_type_not_present, HUX_SFP_TYPE_NOT_PRESENT},
        {quorin_sfp_type_unknown, HUX_SFP_TYPE_UNKNOWN},
        {static_cast<quorin_sfp_type>(17), HUX_SFP_TYPE_UNKNOWN},
    };
    for (const Case c : cases) {
        hw->phy.sfp_type = c.Chip;
        EXPECT_EQ(_HuxQuorinGetSfpType(handle), c.Kind) << c.Chip;
    }
}

// With this kind of port, a state query is not free of side effects: when the link is down it runs
// a link reset, which writes AUTOC. The second half covers the extra rule for changes, which looks
// at the module signal as well as the cause register.
TEST_F(Module3LinkTest, MultispeedFibreResetsItsLinkOnceWhenDown) {
    sim::TengigBoardConfig config;
    config.device_id = 0x155D; // fixed fibre with two speeds
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(_HuxQuorinHw(handle)->phy.multispeed_fiber);
    board_->registers().clear_write_log();
    board_->registers().log_writes(true);
    HUX_LINK_STATE state = {};
    ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
    board_->registers().log_writes(false);
    EXPECT_FALSE(state.LinkEstablished);
    EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_FIBER);
    // The link reset inside the query set the link up again.
    EXPECT_FALSE(board_->registers().write_log().empty());
    EXPECT_FALSE(board_->registers().values_written(kAutoc).empty());

    // A module that no longer signals and no link: a change.
    (void)board_->registers().read(0x00800); // nothing pending
    // With no cause pending, the value 0 in this register is the only thing that can make the
    // answer TRUE. Setting it back to 1 ends the report, although the link is still down.
    board_->registers().set(0x00020, 0);
    EXPECT_TRUE(HuxHasLinkChanged(handle));
    board_->registers().set(0x00020, 1);
    EXPECT_FALSE(HuxHasLinkChanged(handle));
}

// Counterpart of the test above: without multispeed fibre, a query with the link down must not
// write AUTOC, and the module signal must not count as a change.
TEST_F(Module3LinkTest, AnAdapterWithoutMultispeedFibreTouchesNothingWhenDown) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    board_->registers().clear_write_log();
    board_->registers().log_writes(true);
    HUX_LINK_STATE state = {};
    ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
    board_->registers().log_writes(false);
    EXPECT_TRUE(board_->registers().values_written(kAutoc).empty());
    board_->registers().set(0x00020, 0);
    EXPECT_FALSE(HuxHasLinkChanged(handle));
}

} // namespace
} // namespace module3_test
