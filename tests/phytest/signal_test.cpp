// The serdes lane switch, the receiver's mean-square error and the link's
// signal-to-noise ratio on a 10-gigabit board, and the logarithms the
// ratio is computed with.
#include <cmath>

#include "machines/machine_tengig.h"
#include "phytest/ieee.h"
#include "tests/support/phy_machine.h"

namespace signal_test {

using hux_test::PhyMachineTest;

TEST(IeeeLogarithms, AgreeWithTheLibraryOverTheRange) {
    for (const long double x : {1e-6L, 1e-3L, 0.2L, 0.5L, 1.0L, 2.0L, 10.0L, 16.0L, 1000.0L, 12345.6L, 1e9L}) {
        SCOPED_TRACE(static_cast<double>(x));
        EXPECT_NEAR(static_cast<double>(_IeeeLog10(x)), std::log10(static_cast<double>(x)), 1e-9);
        EXPECT_NEAR(static_cast<double>(_IeeeLog(x)), std::log(static_cast<double>(x)), 1e-9);
    }
    EXPECT_EQ(_IeeeLog(0), -1e308L);
    EXPECT_EQ(_IeeeLog10(-5), -1e308L);
    EXPECT_EQ(_IeeeLogNumerical(-1), -1e37L);
    EXPECT_EQ(_IeeeLogNumerical(0), -1e37L);
}

class SerdesSignal : public PhyMachineTest {
  protected:
    BREV_ADAPTER_NODE* OpenTengig() {
        auto* board = static_cast<sim::TengigGenerationBoard*>(
            Add({{"kind", "tengig"}, {"device_id", "10FB"}, {"functions", 1}}));
        model = board->registers[0].get();
        return OpenAt(2);
    }
    // MSE in the analog bytes (1, 0x5E) and (1, 0x5F), v in (1, 0x86).
    void SetAnalog(uint32_t mse, uint8_t v) {
        model->analog().set_reg(1, 0x5E, static_cast<uint8_t>(mse & 0xFF));
        model->analog().set_reg(1, 0x5F, static_cast<uint8_t>(0xC0 | (mse >> 8))); // the top bits are not the MSE's
        model->analog().set_reg(1, 0x86, v);
    }

    sim::TengigBoard* model = nullptr;
};

TEST_F(SerdesSignal, LanesMeasurementAndRatio) {
    BREV_ADAPTER_NODE* node = OpenTengig();
    ASSERT_NE(node, nullptr);

    // Lanes: byte n non-zero enables lane n (bits 25-28); both calls answer
    // 0xC86A0003 after their work.
    model->registers().set(0x42B8, 0x06000000);
    EXPECT_EQ(BrevSetIeeeHssLanes(node, 0x01000001), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(model->registers().get(0x42B8), 0x12000000u);
    UINT8 lanes[4] = {9, 9, 9, 9};
    EXPECT_EQ(BrevGetIeeeHssLanes(node, lanes), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(std::vector<UINT8>(lanes, lanes + 4), (std::vector<UINT8>{1, 0, 0, 1}));

    // The mean-square error: the start writes, 4 s, the two bytes, the stop.
    SetAnalog(0x123, 20);
    model->analog().clear_writes();
    const uint64_t start = host.now_ns();
    UINT32 mse = 0;
    EXPECT_EQ(_IeeeHssGetMse(node, &mse), 0u);
    EXPECT_EQ(mse, 0x123u);
    EXPECT_GE(host.now_ns() - start, 4'000'000'000ull);
    std::vector<std::pair<uint32_t, uint8_t>> written; // (page << 8 | register, value)
    for (const auto& w : model->analog().writes())
        if (w.reg != 1) // the page selects
            written.emplace_back(w.page << 8 | w.reg, w.value);
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {{0x480, 0xF0}, {0x482, 0x18}, {0x142, 0x89},
                                                                {0x175, 0x10}, {0x153, 0x11}, {0x174, 0x05},
                                                                {0x142, 0xA9}, {0x153, 0x10}, {0x142, 0x00}};
    EXPECT_EQ(written, expected);

    // The ratio: no link first, then v = 20 and MSE = 100 give 12.04 dB;
    // v = 0 (0x80 masked) or MSE = 0 give nothing to divide.
    double snr = -1;
    model->link().set_partner(false);
    EXPECT_EQ(_IeeeHssGetSnr(node, &snr), 0xC86A2008u);
    // A 10-gigabit partner and auto-negotiation restarted (AUTOC bit 12).
    model->link().set_partner(true, 3);
    ASSERT_EQ(HuxWriteMacRegister32(node->AdapterHandle, 0x42A0, model->registers().read(0x42A0) | 0x1000), 0u);
    struct Case {
        uint32_t mse;
        uint8_t v;
        HUX_STATUS status;
        double snr;
    };
    const Case cases[] = {{100, 20, 0, 12.0412}, {100, 0x80, 0xC86A2006u, -1}, {0, 20, 0xC86A2006u, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mse);
        SetAnalog(c.mse, c.v);
        snr = -1;
        EXPECT_EQ(_IeeeHssGetSnr(node, &snr), c.status);
        EXPECT_NEAR(snr, c.snr, 1e-3);
    }
}

} // namespace signal_test
