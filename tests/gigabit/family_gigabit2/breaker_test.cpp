// The circuit-breaker filter test on the 0x10A7 board (type 60) with its
// breaker: the three passes (blocked on the way out, held from the host,
// through to the host), the always-usable device 0xF0E0 with its waits, a
// breaker that blocks nothing, and a MAC type the test does not serve.
#include "family_fixture.h"
#include "host/sim_host.h"

namespace {

using family_gigabit2::FamilyTest;
using family_gigabit2::kTxRx;

nlohmann::json Yeskarn(const char* device_id, bool breaker) {
    return {{"kind", "gigabit"},      {"name", "yeskarn"}, {"bus", 2},
            {"device_id", device_id}, {"functions", 1},    {"circuit_breaker", breaker}};
}

class BreakerTest : public FamilyTest {
  protected:
    // The filters are switched off again at the end.
    void ExpectFiltersOff() {
        for (UINT32 reg : {0xA000u, 0xA040u, 0xA044u, 0xA0C0u, 0xA800u, 0xA8C0u, 0xAC00u, 0xACC0u})
            EXPECT_EQ(Function0().registers().get(reg), 0u) << std::hex << reg;
    }
};

TEST_F(BreakerTest, TheThreePassesPassOnTheController) {
    BREV_ADAPTER_NODE* node = OpenBoard(Yeskarn("10A7", true), kTxRx);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(HuxGetMacType(node->AdapterHandle) & 0xFFFFu, 60u);
    ASSERT_NE(node->DiagFunctions.BrevFuncTestCircuitBreakerFilter, nullptr);
    const uint64_t filtered = Function0().counters().frames_filtered;
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0u);
    // Pass 0's 100 frames stopped on the way out and pass 1's at the host.
    EXPECT_GE(Function0().counters().frames_filtered - filtered, 200u);
    ExpectFiltersOff();
}

TEST_F(BreakerTest, TheAlwaysUsableDeviceWaitsASecondAfterEachStep) {
    nlohmann::json entry = Yeskarn("F0E0", true);
    // The FPGA part takes its link from its port: a loopback plug.
    entry["wire"] = "loopback";
    BREV_ADAPTER_NODE* node = OpenBoard(entry, kTxRx);
    ASSERT_NE(node, nullptr);
    // Its capability bit is not looked at.
    Function0().registers().set(0x5B84, 0);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0u);
    // One wait after programming and one after each of the three passes.
    EXPECT_GE(host.now_ns() - start, 4'000'000'000ull);
    ExpectFiltersOff();
}

TEST_F(BreakerTest, AFilterThatDoesNotBlockFails) {
    // The capability bit claims a breaker that is not there.
    BREV_ADAPTER_NODE* node = OpenBoard(Yeskarn("10A7", false), kTxRx);
    ASSERT_NE(node, nullptr);
    Function0().registers().set(0x5B84, 1u << 3);
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0xC86B701Du);
    ExpectFiltersOff();
}

TEST_F(BreakerTest, NoCapabilityBitIsNotSupported) {
    BREV_ADAPTER_NODE* node = OpenBoard(Yeskarn("10A7", false), kTxRx);
    ASSERT_NE(node, nullptr);
    const uint64_t resets = Function0().counters().mac_resets;
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0xC86B8014u);
    // Nothing was done to the adapter.
    EXPECT_EQ(Function0().counters().mac_resets, resets);
}

TEST_F(BreakerTest, MacType62HasTheSlotButIsNotSupported) {
    BREV_ADAPTER_NODE* node =
        OpenBoard({{"kind", "gigabit"}, {"name", "zelmoran"}, {"bus", 2}, {"device_id", "10C9"}, {"functions", 1}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(HuxGetMacType(node->AdapterHandle) & 0xFFFFu, 62u);
    ASSERT_NE(node->DiagFunctions.BrevFuncTestCircuitBreakerFilter, nullptr);
    EXPECT_EQ(BrevTestCircuitBreakerFilter(node), 0xC86B8014u);
}

TEST_F(BreakerTest, TheRegisterTestNeedsTheBlockSwitchedOn) {
    BREV_ADAPTER_NODE* node = OpenBoard(Yeskarn("10A7", true));
    ASSERT_NE(node, nullptr);
    // The block is off: the registers are not tested.
    EXPECT_EQ(_BrevIYeskarnTestCircuitBreakerRegisters(node), 0xC86B8001u);
    EXPECT_EQ(Function0().registers().get(0xA800), 0u);
}

} // namespace
