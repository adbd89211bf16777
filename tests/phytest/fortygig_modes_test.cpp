// The 40-gigabit test modes on a 40-gigabit board: serdes field access
// through the firmware's register commands, the pattern generator's
// programming for modes 31-51, the forced link modes' port register and
// lane values, and the restore.
#include "machines/machine_fortygig.h"
#include "module5/diag/zantor_ieee.h"
#include "phytest/ieee.h"
#include "tests/module5/module5_fixture.h"
#include "tests/support/phy_machine.h"

namespace fortygig_modes_test {

using hux_test::PhyMachineTest;

constexpr uint16_t kPhyDebugOpcode = 0x0622;
constexpr uint32_t kPatternWords = 0x980C, kLaneEnable = 0x9808, kPatternControl = 0x9838;
constexpr uint32_t kPatternLength = 0x989C, kPatternStart = 0x98A0, kPortRegister = 0xC100;

class FortygigModes : public PhyMachineTest {
  protected:
    BREV_ADAPTER_NODE* Open() {
        auto* board = static_cast<sim::FortygigMachineBoard*>(Add({{"kind", "fortygig"}, {"functions", 1}}));
        model = board->registers[0].get();
        return OpenAt(2);
    }
    uint32_t Serdes(uint32_t reg) { return model->serdes().serdes(reg); }

    sim::FortygigBoard* model = nullptr;
};

TEST_F(FortygigModes, SerdesFieldsGoThroughTheAddressRegister) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    model->serdes().set_serdes(0x1234, 0xAABBCCDD);

    // The address reads back the third time: three tries, the field of the
    // last data read.
    model->faults().serdes_address_misreads = 2;
    const uint64_t named_before = model->registers().writes_to(0xA4038);
    UINT32 value = 0;
    EXPECT_EQ(_IeeeZantorReadParlondi(handle, 0x1234, 15, 8, &value), 0u);
    EXPECT_EQ(value, 0xCCu);
    EXPECT_EQ(model->registers().writes_to(0xA4038) - named_before, 3u);
    // The firmware carried them (its debug register commands).
    EXPECT_NE(model->last_command(0xFF03), nullptr);
    EXPECT_NE(model->last_command(0xFF04), nullptr);

    // A narrower write keeps the other bits; a whole-register write does
    // not read first.
    EXPECT_EQ(_IeeeZantorWriteParlondi(handle, 0x1234, 11, 4, 0x5A), 0u);
    EXPECT_EQ(Serdes(0x1234), 0xAABBC5ADu);
    model->serdes().clear_writes();
    const uint64_t reads_before = model->registers().writes_to(0xA4038);
    EXPECT_EQ(_IeeeZantorWriteParlondi(handle, 0x1234, 31, 0, 0x01020304), 0u);
    EXPECT_EQ(Serdes(0x1234), 0x01020304u);
    EXPECT_EQ(model->registers().writes_to(0xA4038) - reads_before, 1u);

    // An address that never reads back: no value is vouched for, and a
    // field write leaves the register alone.
    model->faults().serdes_address_misreads = 10;
    EXPECT_EQ(_IeeeZantorReadParlondi(handle, 0x1234, 31, 0, &value), HUX_TIMEOUT_ERROR);
    model->faults().serdes_address_misreads = 10;
    model->serdes().clear_writes();
    EXPECT_EQ(_IeeeZantorWriteParlondi(handle, 0x1234, 3, 0, 0xF), HUX_TIMEOUT_ERROR);
    EXPECT_TRUE(model->serdes().writes().empty());
    EXPECT_EQ(Serdes(0x1234), 0x01020304u);
}

TEST_F(FortygigModes, PatternsProgramTheirWordsAndLengths) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    struct Row {
        UINT32 mode;
        UINT32 custom_length; // mode 46
        UINT32 length;        // 0: nothing programmed
        std::vector<uint32_t> words;
    };
    const std::vector<uint32_t> custom = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // clang-format off
    const Row rows[] = {
        {33, 0, 5, {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F, 0}},
        {34, 0, 2, {0xAAAAAAAA, 0xAAAAAAAA, 0, 0, 0, 0}},
        {35, 0, 2, {0xFF00FF00, 0xFF00FF00, 0, 0, 0, 0}},
        {42, 0, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}},
        {43, 0, 2, {0, 0, 0, 0, 0, 0}},
        {44, 0, 5, {0x3F333815, 0x553F3338, 0x15553F33, 0x3815553F, 0x33381555, 0}},
        {45, 0, 5, {0xFAC14FAC, 0x14FAC14F, 0xAC14FAC1, 0x4FAC14FA, 0xC14FAC14, 0}},
        {50, 0, 4, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}},
        {51, 0, 8, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}},
        {46, 9, 6, custom},
        {46, 3, 3, custom},
        {46, 0, 0, {0, 0, 0, 0, 0, 0}},
        {48, 0, 0, {0, 0, 0, 0, 0, 0}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << "/" << row.custom_length);
        for (uint32_t k = 0; k < 10; ++k)
            model->serdes().set_serdes(kPatternWords + 4 * k, 0xDEADBEEF);
        IEEE_TEST_PARAMETERS record{};
        for (size_t k = 0; k < custom.size(); ++k)
            record.CustomPattern[k] = custom[k];
        record.CustomPatternLength = row.custom_length;
        EXPECT_EQ(IeeeSetupTest(node, row.mode, &record), 0u);
        std::vector<uint32_t> words;
        for (uint32_t k = 0; k < 6; ++k)
            words.push_back(Serdes(kPatternWords + 4 * k));
        EXPECT_EQ(words, row.words);
        // The rest of the pattern registers are cleared.
        for (uint32_t reg = kPatternWords + 24; reg <= 0x9830; reg += 4)
            EXPECT_EQ(Serdes(reg), 0u) << reg;
        EXPECT_EQ(Serdes(kPatternLength) >> 12 & 0xF, row.length);
        if (row.length != 0) {
            EXPECT_EQ(Serdes(kPatternControl) & 0x41, 0x40u);
            EXPECT_EQ(Serdes(kPatternStart) & 0x7, 0x1u);
            EXPECT_EQ(Serdes(kLaneEnable) & 0xFFFF, 0x00FFu);
        } else {
            EXPECT_EQ(Serdes(kPatternStart) & 0x1, 0u);
        }
    }

    // The jitter and lane patterns: the port register's pattern bits, the
    // lane pattern code; in the XAUI link mode the XAUI lanes.
    model->serdes().set_serdes(kPortRegister, 0x01000000);
    IEEE_TEST_PARAMETERS record{};
    EXPECT_EQ(IeeeSetupTest(node, 31, &record), 0u);
    EXPECT_EQ(Serdes(kPortRegister), 0xE0000000u);
    EXPECT_EQ(IeeeSetupTest(node, 32, &record), 0u);
    EXPECT_EQ(Serdes(kPortRegister), 0xC0000000u);
    for (const auto& [mode, control] : {std::pair{36u, 0x5Du}, std::pair{37u, 0x41u}, std::pair{41u, 0x51u}}) {
        SCOPED_TRACE(mode);
        record = {};
        EXPECT_EQ(IeeeSetupTest(node, mode, &record), 0u);
        EXPECT_EQ(Serdes(kPatternControl), control);
        EXPECT_EQ(Serdes(kPatternStart) & 1, 1u);
        EXPECT_EQ(Serdes(kLaneEnable), 0xFFu);
    }
    record = {};
    record.LinkMode = _HuxMakeLinkMode(6, "XAUI 10gb No AN");
    EXPECT_EQ(IeeeSetupTest(node, 42, &record), 0u);
    EXPECT_EQ(Serdes(kLaneEnable), 0xFF00u);
    // The 10 Mb/s modes are not this adapter's.
    record = {};
    EXPECT_EQ(IeeeSetupTest(node, 5, &record), IEEE_TEST_MODE_NOT_SUPPORTED);

    // The serdes run keeps its custom length 0: mode 46 programs nothing.
    UINT32 stop = 1;
    model->serdes().clear_writes();
    EXPECT_EQ(BrevPerformIeeeHssTest(node, 46, 0x11, 0x22, &stop), 0u);
    const std::vector<uint32_t> first_words = model->serdes().writes_to(kPatternWords);
    EXPECT_EQ(std::count(first_words.begin(), first_words.end(), 0x11u), 0);
    EXPECT_EQ(Serdes(kPatternLength) >> 12 & 0xF, 0u);
}

TEST_F(FortygigModes, ForcedLinkModesSetThePortRegisterAndTheLanes) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    constexpr UINT32 kPort = 1;
    constexpr uint32_t kLinkRegister = 0x8C260 + 4 * kPort;
    const auto prime = [&] {
        model->set_reg(kLinkRegister, 0xFFFFFFFF);
        model->serdes().set_serdes(0xC004, 0xFF);
        model->serdes().set_serdes(0xC00C, 0xFF);
        for (uint32_t lane = 0; lane < 8; ++lane) {
            model->serdes().set_serdes(lane * 0x1000 + 0xA04, 0);
            model->serdes().set_serdes(lane * 0x1000 + 0x814, 0);
        }
        model->serdes().clear_writes();
    };

    // "Unknown" does nothing at all; a mode without a serdes setting is
    // refused once the PHY debug mode is on.
    prime();
    EXPECT_EQ(_IeeeZantorForceLinkMode(handle, _HuxMakeLinkMode(0, "Unknown"), kPort), 0u);
    EXPECT_EQ(model->firmware().phy_debug(), 0);
    EXPECT_EQ(_IeeeZantorForceLinkMode(handle, _HuxMakeLinkMode(10, "BX 1gb"), kPort), HUX_NOT_IMPLEMENTED);
    EXPECT_NE(model->firmware().phy_debug(), 0);
    EXPECT_EQ(model->registers().get(kLinkRegister), 0xFFFFFFFFu);
    EXPECT_TRUE(model->serdes().writes().empty());

    struct Row {
        const char* name;
        uint32_t link; // the port register from all ones
        uint32_t lane_value;
        bool lane_bits_cleared;
    };
    // clang-format off
    const Row rows[] = {
        {"KR 10gb Serial No Backplane AN",  0xDC44DCF3, 0x484,   true},
        {"SFI 10gb Serial No Backplane AN", 0xD840DCFB, 0x2484,  true},
        {"XFI 10gb Serial No Backplane AN", 0xD840DCF7, 0x1484,  false},
        {"XAUI 10gb No AN",                 0xD840DBCF, 0x248,   false},
        {"KX4 10gb No AN",                  0xDA42DBDF, 0x4248,  false},
        {"CX4 10gb No AN",                  0xD840DBEF, 0x8248,  false},
        {"KX 1gb",                          0xD941CAFF, 0x40020, false},
        {"SFI 1gb",                         0xD840DABF, 0x20,    false},
        {"XLPPI",                           0xD840DDFD, 0x10D90, true},
        {"XLAUI",                           0xD840DDFC, 0xD90,   true},
        {"CR4 40gb",                        0xD850DDFF, 0x20B50, false},
        {"KR4 40gb Serial No Backplane AN", 0xD848DDFE, 0x20910, false},
    };
    // clang-format on
    HUX_LINK_MODE value = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prime();
        EXPECT_EQ(_IeeeZantorForceLinkMode(handle, _HuxMakeLinkMode(value++, row.name), kPort), 0u);
        EXPECT_EQ(model->registers().get(kLinkRegister), row.link);
        for (uint32_t lane = 0; lane < 8; ++lane) {
            EXPECT_EQ(Serdes(lane * 0x1000 + 0xA04), 1u) << lane;
            EXPECT_EQ(Serdes(lane * 0x1000 + 0x814), row.lane_value) << lane;
        }
        const uint32_t lane_bits = row.lane_bits_cleared ? 0xF0 : 0xFF;
        EXPECT_EQ(Serdes(0xC004), lane_bits);
        EXPECT_EQ(Serdes(0xC00C), lane_bits);
    }

    // A refused debug mode is answered by the firmware's status.
    model->firmware().fault(kPhyDebugOpcode).retval = sim::admin_rc::kEio;
    EXPECT_EQ(_IeeeZantorSetPhyManage(handle, 0), 0xC86A0A02u);
    model->firmware().clear_faults();
    EXPECT_EQ(_IeeeZantorSetPhyManage(handle, 1), 0u);
    EXPECT_EQ(model->firmware().phy_debug(), 0);
}

TEST_F(FortygigModes, TheRestoreClearsThePatternAndTheLanes) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    for (uint32_t reg : {kPatternLength, kPatternControl, kLaneEnable, kPatternStart, kPortRegister})
        model->serdes().set_serdes(reg, 0xFFFFFFFF);
    for (uint32_t lane = 0; lane < 8; ++lane) {
        model->serdes().set_serdes(lane * 0x1000 + 0xA04, 0xFFFFFFFF);
        model->serdes().set_serdes(lane * 0x1000 + 0x814, 0xFFFFFFFF);
    }
    EXPECT_EQ(IeeeStopTest(node), 0u);
    EXPECT_EQ(Serdes(kPatternLength), 0xFFFF0FFFu);
    EXPECT_EQ(Serdes(kPatternControl), 0xFFFFFF1Eu);
    EXPECT_EQ(Serdes(kLaneEnable), 0xFF000000u);
    EXPECT_EQ(Serdes(kPatternStart), 0xFFFFFFFEu);
    EXPECT_EQ(Serdes(kPortRegister), 0x1FFFFFFFu);
    for (uint32_t lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(Serdes(lane * 0x1000 + 0xA04), 0xFFFFFFFEu) << lane;
        EXPECT_EQ(Serdes(lane * 0x1000 + 0x814), 0xFFF80000u) << lane;
    }
}

// The 10GBASE-T PHY behind the 40-gigabit copper board: the vendor
// register's modes with the PHY handed to the library around them, the
// PMA test modes, and its restore before the serdes one.
class FortygigPhyModes : public module5_test::Module5MachineTest {};

TEST_F(FortygigPhyModes, ThePagedVendorsModesAndRestore) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x1589;
    config.phy_addresses[0] = 7u << 5;
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard, config);
    sim::MdioPhy& phy = board->add_phy(7, {{1u << 16 | 2, 0x03A1}, {1u << 16 | 3, 0xB4E0}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    BREV_ADAPTER_NODE node{};
    node.AdapterHandle = handle;
    const auto setup = [&](UINT32 mode) {
        IEEE_TEST_PARAMETERS record{};
        return IeeeSetupTest(&node, mode, &record);
    };

    phy.set_mmd(29, 0xC501, 0xE0F0);
    EXPECT_EQ(setup(17), 0u);
    EXPECT_EQ(phy.get_mmd(29, 0xC501), 0x40F0);
    // The PHY is the library's again at the end of the set-up.
    EXPECT_NE(board->firmware().phy_debug(), 0);
    EXPECT_EQ(setup(12), 0u);
    EXPECT_EQ(phy.get_mmd(29, 0xC501), 0x00F2);
    phy.set_mmd(1, 132, 0xE0F0);
    EXPECT_EQ(setup(26), 0u);
    EXPECT_EQ(phy.get_mmd(1, 132), 0x94F0);
    EXPECT_EQ(setup(3), IEEE_TEST_MODE_NOT_SUPPORTED);

    phy.set_mmd(29, 0xC501, 0xFFFF);
    phy.set_mmd(1, 132, 0xFFFF);
    board->serdes().set_serdes(kPatternLength, 0xF000);
    EXPECT_EQ(IeeeStopTest(&node), 0u);
    EXPECT_EQ(phy.get_mmd(29, 0xC501), 0x1FFC);
    EXPECT_EQ(phy.get_mmd(1, 132), 0x03FF);
    EXPECT_EQ(board->serdes().serdes(kPatternLength), 0u);
}

} // namespace fortygig_modes_test
