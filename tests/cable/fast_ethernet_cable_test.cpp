// The fast-Ethernet PHY's cable test on a 100-megabit board with cable
// diagnostics (MAC type 0x1000F): the readings of register 29 until three
// agree, the forced link around the check with registers 0 and 28 put
// back, the second check, and the TDR test's text.
#include <cstring>
#include <string>

#include "models/wire/copper_cable.h"
#include "phytest/brevphytest.h"
#include "phytest/cable.h"
#include "tests/family_minor/family_minor_fixture.h"

namespace fast_ethernet_cable_test {

using sim::copper::PairState;

class FastEthernetCable : public family_minor_test::FennicFamilyTest {
  protected:
    BREV_ADAPTER_NODE* Open() {
        sim::FennicBoardConfig config;
        config.revision_id = 15;
        config.phy_id = 0x02A80380;
        BREV_ADAPTER_NODE* node =
            OpenNode(config, family_minor_test::kFullFlags, [](sim::FennicBoard& b) { b.set_link(true); });
        if (node == nullptr)
            return nullptr;
        EXPECT_EQ(HuxGetMacType(node->AdapterHandle), 0x1000Fu);
        cable = std::make_shared<sim::copper::Cable>();
        test = std::make_unique<sim::copper::PhyCableTest>(board->phy(), sim::copper::TestKind::FastEthernet, cable);
        return node;
    }

    // Writes of a value to a register since the log was cleared.
    size_t Writes(uint32_t reg, uint16_t value) const {
        size_t n = 0;
        for (const auto& access : board->phy().log())
            n += access.write && access.reg == reg && access.value == value;
        return n;
    }

    std::shared_ptr<sim::copper::Cable> cable;
    std::unique_ptr<sim::copper::PhyCableTest> test;
};

TEST_F(FastEthernetCable, ReadingsGradeThePairAndTheRegistersComeBack) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    struct Case {
        const char* name;
        PairState state;
        double at_m;
        int raw; // a reading in place of the cable's (-1: none)
        unsigned jitter;
        UINT32 quality, overall_status, distance, checks;
    };
    const Case cases[] = {
        {"good", PairState::Good, 0, -1, 0, 9, 0, 0, 2},
        {"open at count 5", PairState::Open, 4, -1, 0, 0, 2, 4, 1},
        {"short at 57 m after jitter", PairState::Short, 57, -1, 7, 0, 1, 57, 1},
        // Both fault bits: no fault, and the second check runs.
        {"both bits", PairState::Mismatch, 30, -1, 0, 9, 0, 0, 2},
        {"count 0x1FF", PairState::Good, 0, 0x03FF, 0, 0, 2, 408, 1},
        {"open at 0 m", PairState::Open, 0, -1, 0, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cable->reset();
        cable->set(0, c.state, c.at_m);
        test->set_raw(0, c.raw < 0 ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(c.raw)));
        test->behaviour.busy_polls = c.jitter;
        board->phy().set(0, 0, 0x1140);
        board->phy().set(0, 28, 0x1234);
        board->phy().clear_log();
        BREV_CABLE_QUALITY_RESULT record;
        std::memset(&record, 0xEE, sizeof record);
        UINT32 quality = 77;
        EXPECT_EQ(BrevGetCableQuality(node, &record, &quality), 0u);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(record.OverallStatus, c.overall_status);
        EXPECT_EQ(record.OverallDistance, c.distance);
        EXPECT_EQ(record.FaultyPairCount, c.overall_status != 0 ? 1u : 0u);
        EXPECT_EQ(record.Pair[0].Status, c.overall_status != 0 ? c.overall_status : 1u);
        EXPECT_EQ(record.Pair[0].Distance, c.distance);
        for (unsigned k = 1; k < 4; ++k)
            EXPECT_EQ(record.Pair[k].Status, 1u) << k;
        // Three equal readings end a check; jitter takes more.
        EXPECT_EQ(Writes(29, 0xA000), (3 + c.jitter) * c.checks);
        EXPECT_EQ(Writes(29, 0), c.checks);
        EXPECT_EQ(Writes(0, 0x2100), 1u);
        EXPECT_EQ(Writes(28, 0x40), c.checks == 2 ? 1u : 0u);
        EXPECT_EQ(board->phy().get(0, 0), 0x1140);
        EXPECT_EQ(board->phy().get(0, 28), 0x1234);
    }
    // Readings that never settle: 100, the last decides.
    cable->set(0, PairState::Short, 20);
    test->behaviour.never_done = true;
    board->phy().clear_log();
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    EXPECT_EQ(BrevGetCableQuality(node, &record, &quality), 0u);
    EXPECT_EQ(Writes(29, 0xA000), 100u);
    EXPECT_EQ(quality, 0u);
    EXPECT_EQ(record.OverallStatus, 1u);
    test->behaviour.never_done = false;
    test->behaviour.busy_polls = 0;

    // The check alone without a record grades only; the cable-quality call
    // needs its record and quality word.
    quality = 77;
    EXPECT_EQ(_BrevFEPerformTdrCheck(node, &quality, nullptr), 0u);
    EXPECT_EQ(quality, 0u);
    EXPECT_EQ(_BrevFEGetCableQuality(node, nullptr, &quality), 1u);
    EXPECT_EQ(_BrevFEGetCableQuality(node, &record, nullptr), 1u);
    EXPECT_EQ(_BrevFEGetCableQuality(nullptr, &record, &quality), 1u);
    EXPECT_EQ(_BrevFETdrTest(nullptr, nullptr, nullptr), 1u);

    // The TDR test names the fault.
    struct TextCase {
        PairState state;
        HUX_STATUS status;
        const char* text;
    };
    const TextCase texts[] = {
        {PairState::Short, 0xC86B6010u, "TDR Test located problem: Short\n"},
        {PairState::Open, 0xC86B6010u, "TDR Test located problem: Open\n"},
        {PairState::Good, 0, "untouched"},
    };
    for (const TextCase& c : texts) {
        cable->set(0, c.state, 10);
        char text[1024] = "untouched";
        UINT32 stop = 0;
        EXPECT_EQ(BrevTestTdr(node, text, &stop), c.status);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace fast_ethernet_cable_test
