// Loopback modes of module 3 on the board model: apply and revert of each
// mode per generation and PHY kind, checked as the register, PHY and
// analog writes they make; the detection of each mode; that setting the
// active mode writes nothing; the line loopback.
#include "module3_fixture.h"

#include <algorithm>
#include <array>

#include "module3/chip/quorin_api.h"

namespace module3_test {
// Its own namespace: the program's sources are compiled in batches.
namespace module3_loopback_test {
namespace {

using namespace hux_quorin;
using sim::TengigBoard;

// Switches loopback modes on and off on a simulated board and compares the register, PHY and
// analog writes with exact lists. Most tests open a board, call StartLog, then go through Set,
// which first detects the active mode, or call an apply or revert function directly to leave that
// detection out of the logs. The mode is held twice, as a record in the interface and as bits in
// the hardware, and the tests compare both, since a refused call can still change the record.
// Generations other than the board's own are tried by presenting the handle with another MAC type.
constexpr uint32_t kHlreg0 = 0x04240;
constexpr uint32_t kAutoc = 0x042A0;
constexpr uint32_t kAutoc2 = 0x042A8;
constexpr uint32_t kMacControl = 0x042B8;
constexpr uint32_t kLoopbackEnable = 0x04330;
constexpr uint32_t kTnPhyId = 0x00A19410;
constexpr uint32_t kAqPhyId = 0x01540200;
constexpr uint32_t kM88PhyId = 0x01410DD0;

// The second generation's external-loopback analog settings in the order
// they are written: page, register, loopback value, default value.
struct AnalogRow {
    uint32_t Page;
    uint8_t Register;
    uint8_t Loopback;
    uint8_t Default;
};
// On pages 7 and 13 the two values differ only in bit 7: the default has it set and loopback
// clears it, as in 0xA0 and 0x20. The two rows of page 4 do not follow this pattern, so the
// loopback values cannot be derived from the defaults.
const AnalogRow kExternalAnalog[] = {
    {4, 0x79, 0x00, 0x34},  {4, 0x82, 0xFC, 0x18},  {7, 0x03, 0x40, 0xC0},  {7, 0x07, 0x00, 0x80},
    {7, 0x0B, 0x20, 0xA0},  {7, 0x0F, 0x20, 0xA0},  {7, 0x13, 0x20, 0xA0},  {7, 0x17, 0x20, 0xA0},
    {7, 0x1B, 0x00, 0x80},  {7, 0x1F, 0x20, 0xA0},  {7, 0x23, 0x20, 0xA0},  {7, 0x27, 0x00, 0x80},
    {7, 0x2B, 0x20, 0xA0},  {7, 0x2F, 0x20, 0xA0},  {7, 0x33, 0x20, 0xA0},  {7, 0x37, 0x20, 0xA0},
    {7, 0x3B, 0x20, 0xA0},  {13, 0x02, 0x08, 0x88}, {13, 0x05, 0x08, 0x88}, {13, 0x08, 0x08, 0x88},
    {13, 0x0B, 0x08, 0x88}, {13, 0x0E, 0x08, 0x88}, {13, 0x11, 0x08, 0x88}, {13, 0x14, 0x08, 0x88},
    {13, 0x17, 0x08, 0x88}, {13, 0x1A, 0x08, 0x88}, {13, 0x1D, 0x08, 0x88}, {13, 0x20, 0x10, 0x90},
    {13, 0x23, 0x18, 0x98}, {13, 0x26, 0x18, 0x98}, {13, 0x29, 0x18, 0x98},
};

// The analog writes of the table: each page selected once, from the page
// selected before, every write under the semaphore.
std::vector<TengigBoard::AnalogWrite> ExternalAnalogWrites(uint32_t page_before, bool loopback) {
    // An entry is the page in force, the register, the value, and whether the semaphore was held.
    // A page select is itself a write to register 1, logged under the page that was in force
    // before it. The 31 rows and three selects give 34 entries.
    std::vector<TengigBoard::AnalogWrite> writes;
    uint32_t page = page_before;
    // No row uses page 0xFF, so the first row selects its page even if the board is already on it.
    // From page 7 the list starts with {7, 1, 4} and {4, 0x79, ...}, and page 7 is selected again
    // after the second row.
    uint32_t selected = 0xFF;
    for (const AnalogRow& row : kExternalAnalog) {
        if (row.Page != selected) {
            writes.push_back({page, 1, static_cast<uint8_t>(row.Page), true});
            page = selected = row.Page;
        }
        writes.push_back({page, row.Register, loopback ? row.Loopback : row.Default, true});
    }
    return writes;
}

// Builds the 256 bytes a module answers with on the I2C bus. The two arguments go to byte 3 for
// the 10 Gb/s kinds and byte 6 for the 1 Gb/s kinds; a 0 claims none of that group.
std::vector<uint8_t> SfpModule(uint8_t compliance10g, uint8_t compliance1g = 0) {
    std::vector<uint8_t> module(256, 0);
    module[0] = 3;
    module[3] = compliance10g;
    module[6] = compliance1g;
    module[38] = 0x1B;
    module[39] = 0x21;
    return module;
}

class Module3LoopbackTest : public Module3MachineTest {
  protected:
    // Works on a copy of the adapter's settings, so the forced speed set on the handle takes part
    // while the handle's own loopback field is not touched by this helper.
    HUX_STATUS Set(HUX_ADAPTER_HANDLE handle, HUX_LOOPBACK_MODE mode) {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = mode;
        return _HuxQuorinSetLoopbackMode(handle, &settings);
    }
    // Starts from INVALID, so a call that returns 0 without writing the mode does not pass for one
    // that found NONE. Detection may select analog pages, which shows in the analog log and
    // changes the current page.
    HUX_LOOPBACK_MODE Detected(HUX_ADAPTER_HANDLE handle) {
        HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_INVALID;
        EXPECT_EQ(_HuxQuorinGetLoopbackMode(handle, &mode), 0u);
        return mode;
    }
    // Clears the register, analog and PHY logs together, so that the lists compared afterwards
    // hold just the writes made since. The PHY at address 0 is optional here, because several
    // boards have none.
    void StartLog() {
        board_->registers().clear_write_log();
        board_->analog().clear_writes();
        board_->registers().log_writes(true);
        if (sim::MdioPhy* phy = board_->mdio().phy(0))
            phy->clear_log();
    }
    std::vector<uint32_t> Writes(uint32_t offset) const { return board_->registers().values_written(offset); }
    // The PHY writes of the PHY at address 0, as (device, register, value).
    std::vector<std::array<uint32_t, 3>> PhyWrites() {
        std::vector<std::array<uint32_t, 3>> writes;
        for (const sim::MdioPhy::Access& a : board_->mdio().phy(0)->log())
            if (a.write)
                writes.push_back({a.page, a.reg, a.value});
        return writes;
    }
};

// Follows one board through MAC loopback on, on again, off, and on at a forced 1 Gb/s. The later
// expected values are built from the earlier ones, so the steps cannot be reordered.
TEST_F(Module3LoopbackTest, MacLoopbackOnTheSecondGeneration) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    const uint32_t autoc = board_->registers().read(kAutoc);
    // Makes the stored copy equal to the register, so that the expected values can be worked out
    // from the one value read here, whichever of the two the driver starts from.
    _HuxQuorinHw(handle)->mac.orig_autoc = autoc;
    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    // If AUTOC were 0x8180, the select 0x8000 would give way to 0x2000, and the force bit 0x1 and
    // restart bit 0x1000 would join it: 0x3181. The pipeline restart then writes 0xB181 and
    // 0x3181.
    const uint32_t looped = (autoc & ~0xE000u) | 0x2000 | 0x1 | 0x1000;
    // The link-mode select with the link forced up and restarted, the
    // pipeline restart (a toggle of bit 15 and back), then MAC loopback.
    EXPECT_EQ(Writes(kAutoc), (std::vector<uint32_t>{looped, looped ^ 0x8000, looped}));
    EXPECT_EQ(Writes(kHlreg0), (std::vector<uint32_t>{0x8000}));
    EXPECT_TRUE(Writes(kLoopbackEnable).empty());
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_MAC);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_MAC);

    // The active mode again: only recorded, nothing written.
    Interface(handle)->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    EXPECT_TRUE(board_->registers().write_log().empty());
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_MAC);

    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_NONE), 0u);
    EXPECT_EQ(Writes(kHlreg0), (std::vector<uint32_t>{0}));
    // Leaving the mode drops the force bit and brings back the original select, again with a
    // restart. With the example above, 0x3181 becomes 0x1180 and then 0x9180.
    const uint32_t back = (looped & ~(0xE000u | 0x1)) | (autoc & 0xE000) | 0x1000;
    EXPECT_EQ(Writes(kAutoc), (std::vector<uint32_t>{back, back ^ 0x8000, back}));
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);

    // Forced to 1 Gb/s: link-mode select 0.
    handle->LinkSettings.ForcedSpeedDuplex = HUX_SPEED_1000_FULL;
    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    ASSERT_FALSE(Writes(kAutoc).empty());
    // The mask keeps the select, the restart bit and the force bit. The value 0x1001 means select
    // 0 with the link forced up and restarted.
    EXPECT_EQ(Writes(kAutoc)[0] & 0xF001u, 0x1001u);
}

// Later generations do not go through the link-mode select: a separate enable register takes its
// place, and AUTOC must stay unwritten both ways.
TEST_F(Module3LoopbackTest, MacLoopbackFromTheThirdGenerationOn) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    const MacTypeAs later(handle, kMacRastovel);
    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    EXPECT_TRUE(Writes(kAutoc).empty());
    EXPECT_EQ(Writes(kLoopbackEnable), (std::vector<uint32_t>{0x1}));
    EXPECT_EQ(Writes(kHlreg0), (std::vector<uint32_t>{0x8000}));
    // The enable is written before the MAC loopback bit.
    const auto& log = board_->registers().write_log();
    // Gives the first write to an offset. Both offsets are known to be in the log from the checks
    // above, so neither search ends at end() and comparing the two positions gives their order.
    auto at = [&log](uint32_t offset) {
        return std::find_if(log.begin(), log.end(), [offset](const auto& w) { return w.offset == offset; });
    };
    EXPECT_LT(at(kLoopbackEnable), at(kHlreg0));
    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_NONE), 0u);
    EXPECT_EQ(Writes(kHlreg0), (std::vector<uint32_t>{0}));
    EXPECT_EQ(Writes(kLoopbackEnable), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(Writes(kAutoc).empty());
}

// Runs the mode through the public link reset, then takes it back, and finally applies it with the
// semaphore out of reach. Every paged analog access has to be made with the semaphore held, which
// the unguarded counter confirms.
TEST_F(Module3LoopbackTest, TransceiverLoopbackOnTheSecondGeneration) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    const uint32_t autoc = board_->registers().read(kAutoc);
    _HuxQuorinHw(handle)->mac.orig_autoc = autoc;
    // Start values with other bits set show that the driver changes single bits: 0x40 becomes 0x42
    // and 0x10 becomes 0x11, and the revert must bring back 0x40 and 0x10.
    board_->analog().set_reg(4, 0x86, 0x40);
    board_->analog().set_reg(4, 0x00, 0x10);
    ASSERT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
    StartLog();
    HUX_LINK_SETTINGS settings = handle->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_TRANSCEIVER;
    HUX_LINK_STATE state = {};
    ASSERT_EQ(HuxResetLink(handle, &settings, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_TRANSCEIVER);
    const uint32_t looped = (autoc & ~0xE000u) | 0x6000 | 0x1000;
    ASSERT_GE(Writes(kAutoc).size(), 3u);
    EXPECT_EQ(Writes(kAutoc)[0], looped);
    // The analog side under the semaphore, on page 4 (the detection before
    // selected page 4 too).
    const std::vector<TengigBoard::AnalogWrite> analog = {
        {4, 1, 4, true}, {4, 1, 4, true}, {4, 0x86, 0x42, true}, {4, 0x00, 0x11, true}};
    const auto& written = board_->analog().writes();
    ASSERT_GE(written.size(), analog.size());
    // Only the first four writes are compared, because the link reset also fills the state and may
    // touch the analog side again. The first select is from detection, the second from applying
    // the mode.
    EXPECT_EQ(std::vector<TengigBoard::AnalogWrite>(written.begin(), written.begin() + 4), analog);
    EXPECT_EQ(board_->counters().analog_unguarded_paged, 0u);
    // The semaphore bit must be clear again, or later users of the analog side would be locked
    // out.
    EXPECT_EQ(board_->registers().read(sim::TengigBoard::kSwFwSync) & 0x8u, 0u);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_TRANSCEIVER);

    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_NONE), 0u);
    EXPECT_EQ(board_->analog().reg_of(4, 0x86), 0x40);
    EXPECT_EQ(board_->analog().reg_of(4, 0x00), 0x10);
    ASSERT_FALSE(Writes(kAutoc).empty());
    EXPECT_EQ(Writes(kAutoc)[0], (looped & ~0xE000u) | (autoc & 0xE000) | 0x1000);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(board_->counters().analog_unguarded_paged, 0u);

    // Without the semaphore the analog side is skipped and its status is
    // the answer; the link-mode select and the pipeline restart still
    // happen.
    board_->faults().smbi_stuck = true;
    StartLog();
    EXPECT_EQ(_HuxQuorinApplyTranscieverLoopbackMode(handle), static_cast<HUX_STATUS>(QUORIN_ERR_SWFW_SYNC));
    EXPECT_TRUE(board_->analog().writes().empty());
    EXPECT_FALSE(Writes(kAutoc).empty());
    // The mode is recorded even though the analog part failed, so the record alone does not prove
    // that the loopback is working.
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_TRANSCEIVER);
}

TEST_F(Module3LoopbackTest, ExternalLoopbackOverSfiWritesTheAnalogTableInItsOrder) {
    sim::TengigBoardConfig config;
    config.device_id = 0x10FB;
    config.autoc = 0x6000;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config, [](TengigBoard& board) {
        board.registers().set(kAutoc2, 0x20000);
        board.i2c().add_device(0xA0, SfpModule(0x10)); // 10GBASE-SR
    });
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
    // Taken after the detection above, which moves the page. The first entry of the expected list
    // depends on it.
    const uint32_t page_before = board_->analog().page();
    StartLog();
    // Recorded, and then refused: only the fourth generation completes it.
    EXPECT_EQ(Set(handle, HUX_LOOPBACK_MODE_EXTERNAL), kNotImplemented);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
    // The detection's two page selects (page 4, then page 7 of SFI), then
    // the table.
    std::vector<TengigBoard::AnalogWrite> expected = {{page_before, 1, 4, true}, {4, 1, 7, true}};
    // Detection ends on page 7, so the table starts from there. With its two selects the whole
    // list has 36 entries.
    for (const TengigBoard::AnalogWrite& w : ExternalAnalogWrites(7, true))
        expected.push_back(w);
    EXPECT_EQ(board_->analog().writes(), expected);
    EXPECT_FALSE(Writes(kAutoc).empty()) << "no pipeline restart";
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_EXTERNAL);

    const uint32_t page_after = board_->analog().page();
    StartLog();
    // Called directly, because going through Set would put the page selects of the detection in
    // front of the default values.
    EXPECT_EQ(_HuxQuorinRevertExternalLoopbackMode(handle), 0u);
    EXPECT_EQ(board_->analog().writes(), ExternalAnalogWrites(page_after, false));
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(board_->counters().analog_unguarded_paged, 0u);
}

// The analog table belongs to 10 Gb/s modules. With a module that names only a 1 Gb/s kind the
// function leaves the analog side alone, but records the mode and refuses as before.
TEST_F(Module3LoopbackTest, ExternalLoopbackWithOtherModulesAndPorts) {
    // A 1 Gb/s module over SFI: no analog values, still recorded.
    sim::TengigBoardConfig sfi;
    sfi.device_id = 0x10FB;
    sfi.autoc = 0x6000;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(sfi, [](TengigBoard& board) {
        board.registers().set(kAutoc2, 0x20000);
        board.i2c().add_device(0xA0, SfpModule(0, 0x01)); // 1000BASE-SX
    });
    ASSERT_NE(handle, nullptr);
    StartLog();
    EXPECT_EQ(_HuxQuorinApplyExternalLoopbackMode(handle), kNotImplemented);
    EXPECT_TRUE(board_->analog().writes().empty());
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
}

// On this port applying the mode changes nothing but the record: there are no analog writes and no
// register writes, not even the pipeline restart seen with SFI.
TEST_F(Module3LoopbackTest, ExternalLoopbackOnTheXauiPort) {
    sim::TengigBoardConfig xaui;
    xaui.device_id = 0x10FC;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(xaui);
    ASSERT_NE(handle, nullptr);
    StartLog();
    EXPECT_EQ(_HuxQuorinApplyExternalLoopbackMode(handle), kNotImplemented);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
    EXPECT_TRUE(board_->analog().writes().empty());
    EXPECT_TRUE(board_->registers().write_log().empty());
}

// Uses one PHY for two kinds by changing the type in the hardware state halfway. Bit 0x4000 of
// register 0 in device 3 is the standard loopback bit of the PCS, and clearing it ends the mode.
TEST_F(Module3LoopbackTest, PhyLoopbackOfTheCopperPhys) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, [](TengigBoard& board) { AddPhyWithId(board, 0, kTnPhyId); });
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_HuxQuorinHw(handle)->phy.type, quorin_phy_tn);
    ASSERT_EQ(HuxGetMediaType(handle), HUX_MEDIA_TYPE_COPPER);
    StartLog();
    const UINT64 before = NowMs();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_PHY), 0u);
    EXPECT_GE(NowMs() - before, 4000u); // this PHY needs its time
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{3, 0x0000, 0x4000}}));
    EXPECT_TRUE(Writes(kLoopbackEnable).empty());
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_PHY);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_PHY);
    StartLog();
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_NONE), 0u);
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{3, 0x0000, 0}}));
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);

    // The other kind waits not; on the third generation the MAC's enable
    // bit goes with it.
    _HuxQuorinHw(handle)->phy.type = quorin_phy_aq;
    const MacTypeAs third(handle, kMacPendrow);
    StartLog();
    const UINT64 start = NowMs();
    ASSERT_EQ(_HuxQuorinApplyPhyLoopbackMode(handle), 0u);
    EXPECT_LT(NowMs() - start, 4000u);
    EXPECT_EQ(Writes(kLoopbackEnable), (std::vector<uint32_t>{0x1}));
    ASSERT_EQ(_HuxQuorinRevertPhyLoopbackMode(handle), 0u);
    // The log was not restarted between apply and revert, so it holds the enable from the first
    // and the 0 from the second.
    EXPECT_EQ(Writes(kLoopbackEnable), (std::vector<uint32_t>{0x1, 0}));
}

// This generation is the one on which external loopback completes with status 0. PHY loopback
// comes first and is fully reverted, so that its writes and the enable bit do not mix with the
// external case.
TEST_F(Module3LoopbackTest, FourthGenerationCopperPhyAndExternalLoopback) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, [](TengigBoard& board) { AddPhyWithId(board, 0, kAqPhyId); });
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxGetMediaType(handle), HUX_MEDIA_TYPE_COPPER);
    const MacTypeAs fourth(handle, kMacRastovel);
    // PHY loopback at the system interface.
    StartLog();
    ASSERT_EQ(_HuxQuorinApplyPhyLoopbackMode(handle), 0u);
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{30, 0xC47A, 0x803}}));
    EXPECT_EQ(Writes(kLoopbackEnable), (std::vector<uint32_t>{0x1}));
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_PHY);
    StartLog();
    ASSERT_EQ(_HuxQuorinRevertPhyLoopbackMode(handle), 0u);
    EXPECT_EQ(Writes(kLoopbackEnable), (std::vector<uint32_t>{0}));
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{30, 0xC47A, 0}}));

    // External loopback through a plug: the PHY reports it established,
    // then the link is polled and the PHY told.
    board_->link().set_loopback_plug(true);
    // Code 3 is the 10 Gb/s partner. The restart written next lets the link come up, which the
    // apply function needs because it polls the link before its second PHY write.
    board_->link().set_partner(true, 3);
    (void)HuxWriteMacRegister32(handle, kAutoc, board_->registers().read(kAutoc) | 0x1000);
    StartLog();
    EXPECT_EQ(_HuxQuorinApplyExternalLoopbackMode(handle), 0u);
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{1, 0xE400, 0x8000}, {3, 0xC485, 0x14}}));
    // Bits 9 to 13 hold the state the PHY reports: 4 with the loop established through the plug, 2
    // without it. The revert must bring the field back to 2 although the plug is still in place.
    EXPECT_EQ((sim::TengigPhyRegister(board_->mdio(), 0, 7, 0xC810) >> 9) & 0x1F, 4u);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_EXTERNAL);

    StartLog();
    const UINT64 before = NowMs();
    EXPECT_EQ(_HuxQuorinRevertExternalLoopbackMode(handle), 0u);
    EXPECT_GE(NowMs() - before, 2000u);
    // The revert undoes the two writes in the opposite order, and takes at least 2000 ms.
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{3, 0xC485, 0}, {1, 0xE400, 0}}));
    EXPECT_EQ((sim::TengigPhyRegister(board_->mdio(), 0, 7, 0xC810) >> 9) & 0x1F, 2u);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
}

// Without an established loop the function stops after its first PHY write, so the write to 0xC485
// seen on the fourth generation is missing. The record still says EXTERNAL, which differs from
// what the hardware reports.
TEST_F(Module3LoopbackTest, ThirdGenerationExternalCopperLoopbackIsRecordedThenRefused) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, [](TengigBoard& board) { AddPhyWithId(board, 0, kAqPhyId); });
    ASSERT_NE(handle, nullptr);
    const MacTypeAs third(handle, kMacPendrow);
    StartLog();
    // No plug: the PHY does not report the loop established.
    EXPECT_EQ(_HuxQuorinApplyExternalLoopbackMode(handle), kNotImplemented);
    EXPECT_EQ(PhyWrites(), (std::vector<std::array<uint32_t, 3>>{{1, 0xE400, 0x8000}}));
    EXPECT_EQ((sim::TengigPhyRegister(board_->mdio(), 0, 7, 0xC810) >> 9) & 0x1F, 2u);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
}

TEST_F(Module3LoopbackTest, DetectionByPhyKind) {
    // A Marvell PHY has no loopback to detect; an unknown copper PHY
    // cannot be asked.
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, [](TengigBoard& board) { AddPhyWithId(board, 0, kM88PhyId); });
    ASSERT_NE(handle, nullptr);
    quorin_hw* hw = _HuxQuorinHw(handle);
    hw->phy.type = quorin_phy_m88;
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
    hw->phy.type = quorin_phy_cu_unknown; // copper media, no loopback known
    // Starts as INVALID to show that the mode is set to NONE even when the call returns an error.
    HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_INVALID;
    EXPECT_EQ(_HuxQuorinGetLoopbackMode(handle, &mode), kNotImplemented);
    EXPECT_EQ(mode, HUX_LOOPBACK_MODE_NONE);
    // MAC loopback needs nothing from the PHY, but Set detects the active mode first, and the
    // failure of that step ends the call.
    EXPECT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), kNotImplemented);
    // An FPGA platform reports none whatever the registers hold.
    hw->mac.is_fpga = TRUE;
    // The PHY type is still the unknown one that made detection fail above, so a status of 0 here
    // shows that the FPGA check comes before the look at the PHY.
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
}

// Separates the two directions: an unsupported apply is refused, while an unsupported revert is
// refused but still sets the record to NONE. The record is set by hand before each revert, so the
// change must come from that call.
TEST_F(Module3LoopbackTest, UnsupportedCombinationsAndTheRevertThatAlwaysClears) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    // No copper PHY on the backplane board: no PHY loopback.
    EXPECT_EQ(Set(handle, HUX_LOOPBACK_MODE_PHY), kNotImplemented);
    EXPECT_EQ(_HuxQuorinApplyLoopbackMode(handle, HUX_LOOPBACK_MODE_PCS), kNotImplemented);
    EXPECT_EQ(_HuxQuorinApplyLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE), 0u);
    Interface(handle)->LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    EXPECT_EQ(_HuxQuorinRevertLoopbackMode(handle, HUX_LOOPBACK_MODE_PHY), kNotImplemented);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    Interface(handle)->LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    EXPECT_EQ(_HuxQuorinRevertLoopbackMode(handle, HUX_LOOPBACK_MODE_SWITCH), kNotImplemented);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
}

// A reset must clear all three places that hold the mode: the hardware, the interface record and
// the link settings. If the settings kept it, a later link reset without settings of its own would
// use MAC loopback again.
TEST_F(Module3LoopbackTest, TheAdapterResetLeavesLoopback) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    ASSERT_EQ(Detected(handle), HUX_LOOPBACK_MODE_MAC);
    (void)HuxResetAdapter(handle);
    EXPECT_EQ(Detected(handle), HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(Interface(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(handle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
}

// Line loopback is a single bit, 0x800, in the MAC control register and is separate from the
// recorded loopback mode. Switching it on requires that no other loopback is active; switching it
// off has no such condition.
TEST_F(Module3LoopbackTest, LineLoopback) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxSetLineLoopback(handle, TRUE), 0u);
    EXPECT_EQ(board_->registers().read(kMacControl) & 0x800u, 0x800u);
    ASSERT_EQ(HuxSetLineLoopback(handle, FALSE), 0u);
    EXPECT_EQ(board_->registers().read(kMacControl) & 0x800u, 0u);
    // Not while another loopback is on; switching it off still works.
    ASSERT_EQ(Set(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    EXPECT_EQ(HuxSetLineLoopback(handle, TRUE), kNotImplemented);
    EXPECT_EQ(board_->registers().read(kMacControl) & 0x800u, 0u);
    EXPECT_EQ(HuxSetLineLoopback(handle, FALSE), 0u);
}

// With this PHY the loopback is bit 0x4000 of register 0 in PHY device 4, and the MAC control bit
// stays clear. HLREG0 is preset to MAC loopback, which would make the MAC variant refuse, to show
// that this path does not ask for other loopbacks.
TEST_F(Module3LoopbackTest, LineLoopbackOfPhyTypeTwoIsInThePhy) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, [](TengigBoard& board) { AddPhyWithId(board, 0, kTnPhyId); });
    ASSERT_NE(handle, nullptr);
    // Set regardless of another loopback.
    board_->registers().set(kHlreg0, 0x8000);
    ASSERT_EQ(HuxSetLineLoopback(handle, TRUE), 0u);
    EXPECT_EQ(sim::TengigPhyRegister(board_->mdio(), 0, 4, 0x0000), 0x4000);
    EXPECT_EQ(board_->registers().read(kMacControl) & 0x800u, 0u);
    ASSERT_EQ(HuxSetLineLoopback(handle, FALSE), 0u);
    EXPECT_EQ(sim::TengigPhyRegister(board_->mdio(), 0, 4, 0x0000), 0);
}

} // namespace
} // namespace module3_loopback_test
} // namespace module3_test
