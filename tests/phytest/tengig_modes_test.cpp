// The 10-gigabit test modes: the MAC serdes' patterns (modes 31-46, with
// the analog registers of the jitter patterns and the KR and SFI link
// modes' alternatives) in the board's write log, and the attached
// 10GBASE-T PHYs' modes and restore by vendor.
#include "machines/machine_tengig.h"
#include "module3/diag/quorin_d.h"
#include "phytest/ieee.h"
#include "tests/module3/module3_fixture.h"
#include "tests/support/phy_machine.h"

namespace tengig_modes_test {

using hux_test::PhyMachineTest;

constexpr uint32_t kE = 0x42A0, kS = 0x42B8, kP1 = 0x42C4, kP2 = 0x42C8, kControl = 0x42F0;
constexpr uint32_t kAutoc2 = 0x42A8;

class TengigModes : public PhyMachineTest {
  protected:
    sim::TengigBoard* AddBoard(const char* device_id) {
        auto* board = static_cast<sim::TengigGenerationBoard*>(
            Add({{"kind", "tengig"}, {"device_id", device_id}, {"functions", 1}}));
        return board->registers[0].get();
    }
    BREV_ADAPTER_NODE* Open() { return OpenAt(static_cast<uint8_t>(2 + opened_++)); }

  private:
    int opened_ = 0;
};

TEST_F(TengigModes, SerdesPatternsWriteTheirWordsInOrder) {
    sim::TengigBoard* model = AddBoard("10FB");
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    model->registers().log_writes(true);
    model->registers().stamp_writes([this] { return host.now_ns(); });

    enum Link : uint32_t { Xaui, Kr, Sfi };
    struct Analog {
        uint8_t a30, a13, a219, a130; // (3, 0), (1, 3), (2, 19), (1, 30)
    };
    struct Row {
        UINT32 mode;
        Link link;
        Analog before;
        uint32_t e, s, p1, p2; // e: bits over the link mode's AUTOC bits
        Analog after;
        uint32_t control = 0x100;
    };
    const Analog plain = {0x0F, 0x85, 0x83, 0xFF};
    const uint32_t s0 = 0x1E000123, p1 = 0x11111111, p2 = 0x22222222;
    // clang-format off
    const Row rows[] = {
        {31, Xaui, plain, 1, 0xFE000123, p1, p2, plain},
        {32, Xaui, plain, 1, 0xDE000123, p1, p2, plain},
        {33, Xaui, plain, 1, 0x9E000123, 0x307C1F07, 0x307, plain},
        // With KR, mode 33 is mode 35: the analog step.
        {33, Kr,   plain, 0, 0x9E000123, p1, p2, {0x2F, 0x88, 0x83, 0xFF}},
        {34, Xaui, plain, 1, 0x9E000123, 0x15555555, 0x155, plain},
        {34, Kr,   plain, 0, 0x9E000123, p1, p2, {0x2F, 0x81, 0x83, 0xFF}},
        {34, Sfi,  plain, 0, 0x9E000123, p1, p2, {0x2F, 0x81, 0x83, 0xFF}},
        {35, Xaui, plain, 0, 0x9E000123, p1, p2, {0x2F, 0x88, 0x83, 0xFF}},
        // The level without bit 7 loses 0x80.
        {35, Xaui, {0x0F, 0x05, 0x83, 0xFF}, 0, 0x9E000123, p1, p2, {0x2F, 0x08, 0x83, 0xFF}},
        {36, Xaui, plain, 0, s0, p1, p2, plain},
        {37, Xaui, {0x2F, 0x85, 0x83, 0xFF}, 0, 0x9E000123, p1, p2, {0x0F, 0x85, 0xDB, 0xCF}},
        {38, Xaui, {0x2F, 0x85, 0x83, 0xFF}, 0, 0x9E000123, p1, p2, {0x0F, 0x85, 0x9B, 0xCF}},
        {40, Xaui, {0x2F, 0x85, 0x9B, 0xFF}, 0, 0x9E000123, p1, p2, {0x0F, 0x85, 0x83, 0xEF}, 0x80100},
        {42, Xaui, plain, 1, 0x9E000123, 0x00FFFFFF, 0xFFF, plain},
        {43, Xaui, plain, 1, 0x9E000123, 0, 0, plain},
        {44, Xaui, plain, 1, 0x9E000123, 0x0FAAAB05, 0x155, plain},
        {45, Xaui, plain, 1, 0x9E000123, 0x0FAC14FA, 0x305, plain},
        // The custom words replace only where they are not 0.
        {46, Xaui, plain, 1, 0x9E000123, p1, 0x77, plain},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " link " << row.link);
        const uint32_t autoc = row.link == Xaui ? 0x2000 : 0x6000;
        model->registers().set(kE, autoc | 1);
        model->registers().set(kAutoc2, row.link == Sfi ? 0x20000 : 0);
        model->registers().set(kS, 0xFE000123);
        model->registers().set(kP1, p1);
        model->registers().set(kP2, p2);
        model->registers().set(kControl, 0x100);
        model->analog().set_reg(3, 0, row.before.a30);
        model->analog().set_reg(1, 3, row.before.a13);
        model->analog().set_reg(2, 19, row.before.a219);
        model->analog().set_reg(1, 30, row.before.a130);
        model->registers().clear_write_log();
        IEEE_TEST_PARAMETERS record{};
        record.CustomPattern[1] = 0x77;
        EXPECT_EQ(IeeeSetupTest(node, row.mode, &record), 0u);
        EXPECT_EQ(model->registers().get(kE), autoc | row.e);
        EXPECT_EQ(model->registers().get(kS), row.s);
        EXPECT_EQ(model->registers().get(kP1), row.p1);
        EXPECT_EQ(model->registers().get(kP2), row.p2);
        EXPECT_EQ(model->registers().get(kControl), row.control);
        const Analog after = {model->analog().reg_of(3, 0), model->analog().reg_of(1, 3), model->analog().reg_of(2, 19),
                              model->analog().reg_of(1, 30)};
        EXPECT_EQ(std::vector<uint8_t>({after.a30, after.a13, after.a219, after.a130}),
                  std::vector<uint8_t>({row.after.a30, row.after.a13, row.after.a219, row.after.a130}));

        // The serdes registers' writes: the restore's E and S first, then
        // (mode 31: two S writes 1 ms apart) E, S, P1, P2 in order, 1 ms apart.
        std::vector<uint32_t> order;
        std::vector<uint64_t> times;
        const auto& log = model->registers().write_log();
        for (size_t i = 0; i < log.size(); ++i) {
            const uint32_t at = log[i].offset;
            if (at == kE || at == kS || at == kP1 || at == kP2 || at == kControl) {
                order.push_back(at);
                times.push_back(model->registers().write_times()[i]);
            }
        }
        std::vector<uint32_t> expected = {kE, kS};
        if (row.mode == 31)
            expected.insert(expected.end(), {kS, kS});
        if (row.mode == 40)
            expected.push_back(kControl);
        expected.insert(expected.end(), {kE, kS, kP1, kP2});
        ASSERT_EQ(order, expected);
        for (size_t i = order.size() - 3; i < order.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], 1'000'000u) << i;
        if (row.mode == 31) {
            EXPECT_EQ(model->registers().values_written(kS),
                      (std::vector<uint32_t>{s0, 0x9E000123, 0xFE000123, 0xFE000123}));
            EXPECT_GE(times[3] - times[2], 1'000'000u);
        }
    }
}

TEST_F(TengigModes, PhyModesAndTheRestoreByVendor) {
    struct Board {
        const char* device;
        uint32_t phy_id; // 0: the board's own
    };
    const Board boards[] = {{"151C", 0x01540240}, {"151C", 0x03A1B420}, {"151C", 0x00A19410}, {"1563", 0}};
    std::vector<sim::TengigBoard*> models;
    for (const Board& b : boards) {
        models.push_back(AddBoard(b.device));
        if (b.phy_id != 0)
            module3_test::AddPhyWithId(*models.back(), 0, b.phy_id);
    }
    const HUX_STATUS kRefused = IEEE_TEST_MODE_NOT_SUPPORTED;

    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(boards[i].device + std::string(" ") + std::to_string(boards[i].phy_id));
        BREV_ADAPTER_NODE* node = Open();
        ASSERT_NE(node, nullptr);
        sim::MdioPhy& phy = *models[i]->mdio().phy(0);
        const bool tn = i == 2, x540 = i == 3;
        const auto setup = [&](UINT32 mode) {
            IEEE_TEST_PARAMETERS record{};
            return IeeeSetupTest(node, mode, &record);
        };
        // The 10 Mb/s modes are no 10-gigabit PHY's.
        EXPECT_EQ(setup(5), kRefused);
        // The 10GBASE-T PMA test modes on every vendor (ORed in: the
        // paged vendors' restore clears the field first).
        for (const auto& [mode, field] : {std::pair{20u, 1u}, std::pair{25u, 4u}, std::pair{30u, 7u}}) {
            phy.set_mmd(1, 132, tn ? 0x00F0 : 0xE0F0);
            EXPECT_EQ(setup(mode), 0u) << mode;
            EXPECT_EQ(phy.pma_test_mode(), field) << mode;
            EXPECT_EQ(phy.get_mmd(1, 132) & 0x03FF, 0x00F0) << mode;
        }
        if (tn) {
            // 1000BASE-T control in (30, 0x013B), written with 0x8000 first.
            phy.set_mmd(30, 0x013B, 0x1234);
            EXPECT_EQ(setup(17), 0u);
            EXPECT_EQ(phy.get_mmd(30, 0x013B), 0x4000);
            // No 100 Mb/s signals here: nothing written, nothing refused.
            phy.clear_log();
            EXPECT_EQ(setup(10), 0u);
            for (const auto& access : phy.log())
                EXPECT_FALSE(access.write && access.page == 29);
        } else {
            // The vendor register's 1000BASE-T field and 100 Mb/s signals.
            phy.set_mmd(29, 0xC501, 0x00F0);
            EXPECT_EQ(setup(16), 0u);
            EXPECT_EQ(phy.vendor_test_mode(), 1u);
            EXPECT_EQ(setup(19), 0u);
            EXPECT_EQ(phy.vendor_test_mode(), 4u);
            for (const auto& [mode, low] :
                 {std::pair{10u, 3u}, std::pair{11u, 1u}, std::pair{12u, 2u}, std::pair{13u, 1u}, std::pair{14u, 0u}}) {
                phy.set_mmd(29, 0xC501, 0x00F3);
                // Refused after the write, but on the fourth generation.
                EXPECT_EQ(setup(mode), x540 ? 0u : kRefused) << mode;
                EXPECT_EQ(phy.get_mmd(29, 0xC501), 0x00F0 | low) << mode;
            }
        }

        // The restore: the PHY's test fields out, a PMA reset on the paged
        // vendors but on the fourth generation, the serdes pattern bits out
        // but on the 0x3A1 and 0xA1 PHYs and the fourth generation.
        phy.set_mmd(29, 0xC501, 0xFFFF);
        phy.set_mmd(1, 132, 0xFFFF);
        phy.set_mmd(30, 0x013B, 0xFFFF);
        models[i]->registers().set(kE, 0x2001);
        models[i]->registers().set(kS, 0xFE000000);
        phy.clear_log();
        const uint64_t start = host.now_ns();
        EXPECT_EQ(IeeeStopTest(node), 0u);
        bool pma_reset = false;
        for (const auto& access : phy.log())
            pma_reset |= access.write && access.page == 1 && access.reg == 0 && (access.value & 0x8000) != 0;
        const bool serdes_kept = i == 1 || tn || x540;
        EXPECT_EQ(pma_reset, i == 0 || i == 1);
        EXPECT_GE(host.now_ns() - start, pma_reset ? 800'000'000u : 300'000'000u);
        EXPECT_EQ(models[i]->registers().get(kE), serdes_kept ? 0x2001u : 0x2000u);
        EXPECT_EQ(models[i]->registers().get(kS), serdes_kept ? 0xFE000000u : 0x1E000000u);
        if (tn) {
            EXPECT_EQ(phy.get_mmd(30, 0x013B), 0x1FFF);
        } else {
            EXPECT_EQ(phy.get_mmd(29, 0xC501), 0x1FFC);
            EXPECT_EQ(phy.get_mmd(1, 132), 0x03FF);
        }
    }
}

} // namespace tengig_modes_test
