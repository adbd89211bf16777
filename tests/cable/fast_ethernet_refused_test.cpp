// The fast-Ethernet PHY's cable test when the PHY access refuses a read: on
// the 100-megabit board with cable diagnostics and on the gigabit chipset
// function whose PHY is of that kind (PHY type 7), both through the
// cable-quality call (slot 42) and the TDR test (slot 80). A reading that
// was refused holds no fault bits; taken as a reading it would grade an open
// cable good.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machines/machine_chipset.h"
#include "machines/machine_fennic.h"
#include "models/wire/copper_cable.h"
#include "phytest/cable.h"
#include "tests/support/phy_machine.h"

namespace fast_ethernet_refused_test {

using sim::copper::PairState;
using sim::copper::TestKind;

constexpr HUX_STATUS kFailed = 0xC86B6010u;

// Writes of a value to a register in a PHY's log.
template <typename Phy> size_t Writes(const Phy& phy, uint32_t reg, uint16_t value) {
    size_t n = 0;
    for (const auto& access : phy.log())
        n += access.write && access.reg == reg && access.value == value;
    return n;
}

// A board's PHY as the test looks at it, whatever the PHY model.
struct Board {
    BREV_ADAPTER_NODE* node = nullptr;
    sim::MdioCommandBlock::Faults* faults = nullptr;
    std::function<uint16_t(uint32_t reg)> get;
    std::function<void(uint32_t reg, uint16_t value)> set;
    std::function<void()> clear_log;
    std::function<size_t(uint32_t reg, uint16_t value)> writes;
};

template <typename Phy> Board View(Phy* phy, sim::MdioCommandBlock::Faults* faults) {
    Board b;
    b.faults = faults;
    b.get = [phy](uint32_t reg) { return phy->get(0, reg); };
    b.set = [phy](uint32_t reg, uint16_t value) { phy->set(0, reg, value); };
    b.clear_log = [phy] { phy->clear_log(); };
    b.writes = [phy](uint32_t reg, uint16_t value) { return Writes(*phy, reg, value); };
    return b;
}

class FastEthernetRefused : public hux_test::PhyMachineTest {
  protected:
    Board OpenFennic() {
        auto* board = static_cast<sim::FennicMachineBoard*>(
            Add({{"kind", "fennic"}, {"revision", 15}, {"phy_id", "02A80380"}, {"wire", "loopback"}}));
        Board b = View(&board->model->phy(), &board->model->faults());
        b.node = Open(board->model->phy());
        if (b.node != nullptr) {
            EXPECT_EQ(HuxGetMacType(b.node->AdapterHandle), 0x1000Fu);
        }
        return b;
    }
    Board OpenChipset() {
        auto* board =
            static_cast<sim::ChipsetMachineBoard*>(Add({{"kind", "chipset"}, {"device", 0}, {"phy", "jorvin"}}));
        Board b = View(&board->registers->phy(), &board->registers->faults());
        b.node = Open(board->registers->phy());
        return b;
    }

    template <typename Phy> BREV_ADAPTER_NODE* Open(Phy& phy) {
        cable = std::make_shared<sim::copper::Cable>();
        // Each PHY keeps its test's hooks for as long as the boards live.
        tests_.push_back(std::make_unique<sim::copper::PhyCableTest>(phy, TestKind::FastEthernet, cable));
        test = tests_.back().get();
        BREV_ADAPTER_NODE* node = OpenAt(static_cast<uint8_t>(2 + opened_++));
        if (node != nullptr) {
            EXPECT_NE(node->DiagFunctions.BrevFuncGetCableQuality, nullptr);
        }
        return node;
    }

    // From the `nth` read of `reg` since now on, every read the board's PHY
    // access starts is refused; writes still land.
    void RefuseReadsAfter(const Board& b, uint32_t reg, unsigned nth) {
        auto seen = std::make_shared<unsigned>(0);
        sim::MdioCommandBlock::Faults* faults = b.faults;
        test->behaviour.after_read = [faults, seen, reg, nth](uint32_t, uint32_t read) {
            if (read == reg && ++*seen == nth)
                faults->mdic_stalled_reads = 1000;
        };
    }
    void AnswerAgain(const Board& b) {
        b.faults->mdic_stalled_reads = 0;
        test->behaviour.after_read = nullptr;
    }

    std::shared_ptr<sim::copper::Cable> cable;
    sim::copper::PhyCableTest* test = nullptr;

  private:
    int opened_ = 0;
    std::vector<std::unique_ptr<sim::copper::PhyCableTest>> tests_;
};

// A check whose reading was refused did not complete: the cable-quality
// call answers 0xC86B6010 with the quality word as the caller had it (not
// the 9 of a cable without fault), still ends the test (register 29
// written 0) and puts registers 0 and 28 back; when register 0 or 28
// cannot be saved for putting back, nothing is changed. The TDR test then
// names no fault it did not find.
TEST_F(FastEthernetRefused, ARefusedReadingIsNoCompletedTest) {
    struct Case {
        const char* name;
        PairState pair_a;    // an open at 20 m: the first check finds it
        uint32_t reg;        // the read after which reads are refused
        unsigned nth;        // its n-th read since the call began
        size_t starts;       // 0xA000 writes to register 29
        size_t ends;         // 0 writes to register 29
        size_t forced;       // 0x2100 writes to register 0
        size_t second_check; // 0x40 writes to register 28
    };
    const Case cases[] = {
        {"the first check's third reading", PairState::Open, 29, 2, 3, 1, 1, 0},
        {"the second check's second reading", PairState::Good, 29, 4, 5, 2, 1, 1},
        {"the saved register 28", PairState::Open, 0, 1, 0, 0, 0, 0},
    };
    const struct {
        const char* name;
        std::function<Board()> open;
    } boards[] = {{"100-megabit board", [this] { return OpenFennic(); }},
                  {"gigabit chipset function, PHY type 7", [this] { return OpenChipset(); }}};
    for (const auto& kind : boards) {
        SCOPED_TRACE(kind.name);
        const Board b = kind.open();
        ASSERT_NE(b.node, nullptr);
        test->behaviour.busy_polls = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            cable->reset();
            cable->set(0, c.pair_a, 20);
            b.set(0, 0x1140);
            b.set(28, 0x1234);
            b.clear_log();
            RefuseReadsAfter(b, c.reg, c.nth);
            BREV_CABLE_QUALITY_RESULT record;
            std::memset(&record, 0xEE, sizeof record);
            UINT32 quality = 77;
            const HUX_STATUS status = BrevGetCableQuality(b.node, &record, &quality);
            AnswerAgain(b);
            EXPECT_EQ(status, kFailed);
            EXPECT_EQ(quality, 77u);
            if (c.starts > 0) {
                EXPECT_EQ(record.OverallStatus, 0u);
                EXPECT_EQ(record.FaultyPairCount, 0u);
            }
            EXPECT_EQ(b.writes(29, 0xA000), c.starts);
            EXPECT_EQ(b.writes(29, 0), c.ends);
            EXPECT_EQ(b.writes(0, 0x2100), c.forced);
            EXPECT_EQ(b.writes(28, 0x40), c.second_check);
            EXPECT_EQ(b.get(0), 0x1140);
            EXPECT_EQ(b.get(28), 0x1234);

            RefuseReadsAfter(b, c.reg, c.nth);
            char text[1024] = "untouched";
            UINT32 stop = 0;
            EXPECT_EQ(BrevTestTdr(b.node, text, &stop), kFailed);
            AnswerAgain(b);
            EXPECT_STREQ(text, "TDR Test located problem: Internal TDR Test Error\n");
        }
        // The PHY answers again: the open pair is found.
        cable->set(0, PairState::Open, 20);
        BREV_CABLE_QUALITY_RESULT record{};
        UINT32 quality = 77;
        EXPECT_EQ(BrevGetCableQuality(b.node, &record, &quality), 0u);
        EXPECT_EQ(quality, 0u);
        EXPECT_EQ(record.OverallStatus, 2u);
        EXPECT_EQ(record.OverallDistance, 20u);
    }
}

} // namespace fast_ethernet_refused_test
