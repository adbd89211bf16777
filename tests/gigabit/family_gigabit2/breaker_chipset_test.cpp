// The circuit-breaker filter test on chipset LAN functions (MAC types 50 to
// 57), whose breaker registers lie behind the indirect window: the three
// passes on a function with a frame path and a breaker, and the failure of
// a function whose window answers but whose filters block nothing.
#include <map>

#include "family_fixture.h"
#include "tests/support/family_node.h"

namespace {

using family_gigabit2::FamilyTest;
using family_gigabit2::kTxRx;

class ChipsetBreakerTest : public FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenChipset(const char* device_id, bool breaker) {
        std::string error;
        sim::Board* added = machine->add_board({{"kind", "chipset"},
                                                {"name", "lan"},
                                                {"bus", 0},
                                                {"device_id", device_id},
                                                {"data_path", true},
                                                {"circuit_breaker", breaker}},
                                               error);
        EXPECT_NE(added, nullptr) << error;
        chipset = dynamic_cast<sim::ChipsetMachineBoard*>(added);
        if (chipset == nullptr)
            return nullptr;
        StartWithDriver();
        return hux_test::OpenListedNode(&list, kTxRx);
    }

    // The filters are switched off again at the end.
    void ExpectFiltersOff() {
        std::map<uint32_t, uint32_t>& window = chipset->frames->features().circuit_registers();
        for (uint32_t reg : {0x1000u, 0x1200u, 0x1208u, 0x1300u, 0x2000u, 0x2200u, 0x2300u, 0x3000u, 0x3200u})
            EXPECT_EQ(window[reg], 0u) << std::hex << reg;
    }

    sim::ChipsetMachineBoard* chipset = nullptr;
};

// One function of each window generation: the first chipset type with the
// breaker, and the last, whose flash controller shares BAR 0.
class ChipsetBreakerPasses : public ChipsetBreakerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChipsetBreakerPasses, TheThreePassesPassBehindTheWindow) {
    BREV_ADAPTER_NODE* node = OpenChipset(GetParam(), true);
    ASSERT_NE(node, nullptr);
    const UINT32 mac_type = HuxGetMacType(node->AdapterHandle) & 0xFFFFu;
    EXPECT_GE(mac_type, 50u);
    EXPECT_LE(mac_type, 57u);
    ASSERT_NE(node->DiagFunctions.BrevFuncTestCircuitBreakerFilter, nullptr);
    const uint64_t filtered = chipset->frames->counters().frames_filtered;
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0u);
    // Pass 0's 100 frames stopped on the way out and pass 1's at the host;
    // pass 2's 400 reached the ring.
    EXPECT_GE(chipset->frames->counters().frames_filtered - filtered, 200u);
    EXPECT_GE(chipset->frames->counters().frames_received, 400u);
    ExpectFiltersOff();
}

INSTANTIATE_TEST_SUITE_P(WindowTypes, ChipsetBreakerPasses, ::testing::Values("10C4", "15B7"));

TEST_F(ChipsetBreakerTest, AFilterThatDoesNotBlockFails) {
    // The window keeps what is written, but no breaker sits on the frame path.
    BREV_ADAPTER_NODE* node = OpenChipset("10EA", false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0xC86B701Du);
    ExpectFiltersOff();
}

} // namespace
