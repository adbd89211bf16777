// The 25-gigabit PHY of a 0x158A adapter: its resets by register and by
// GPIO, forward error correction per line and side, the line, PMA and PCS
// loopbacks (the last two through the loopback modes, which cannot leave
// them), its fault bits, its counters through the adapter's statistics
// calls and its temperature.
#include <cstdint>

#include "phy_fixture.h"

namespace phy25_test {
namespace {

using fortygig_phy_test::KordaneTest;
using Counter = sim::KordanePhy::Counter;

constexpr uint8_t kControl = 31;
constexpr uint16_t kReset = 0xF404;

TEST_F(KordaneTest, ResetsAndForwardErrorCorrection) {
    sim::FortygigBoardConfig config;
    config.gpio[16] = 0x10; // a plain output
    HUX_ADAPTER_HANDLE handle = OpenKordane(config);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->PhyInfo.Type, 31u);
    HUX_ZANTOR_PHY_ACCESS_MODE mode = HUX_ZANTOR_PHY_ACCESS_CLAUSE_INVALID;
    ASSERT_EQ(_HuxZantorGetPhyAccessMode(handle, &mode), 0u);
    EXPECT_EQ(mode, HUX_ZANTOR_PHY_ACCESS_CLAUSE_45);

    ASSERT_EQ(HuxResetPhy(handle), 0u);
    EXPECT_EQ(phy->writes_to(kControl, kReset), (std::vector<uint16_t>{0xE000}));
    ASSERT_EQ(_HuxZantorKordaneResetPhyEx(handle, 12), 0u);
    EXPECT_EQ(phy->get(kControl, kReset), 0x2000);
    EXPECT_EQ(_HuxZantorKordaneResetPhyEx(handle, 0), 1u);
    EXPECT_EQ(_HuxZantorKordaneResetPhyEx(handle, 16), 1u);
    EXPECT_EQ(board->gpio_outputs().toggles(16), 0u);
    // The GPIO reset: GPIO 16 for MDIO port 0, pulsed, 100 ms per edge.
    board->log_writes(true);
    const uint64_t before = host.now_ns();
    ASSERT_EQ(_HuxZantorKordaneResetPhyEx(handle, 8), 0u);
    EXPECT_GE(host.now_ns() - before, 200'000'000u);
    EXPECT_EQ(board->values_written(0x88184), (std::vector<uint32_t>{16 | 0x60, 16 | 0x40}));
    EXPECT_EQ(board->gpio_outputs().toggles(16), 2u);
    board->set_reg(0x88140, 0x90);
    EXPECT_EQ(_HuxZantorKordaneResetPhyEx(handle, 8), 0xC86A2005u);
    EXPECT_EQ(board->values_written(0x88184).size(), 2u);
    board->log_writes(false);

    // The FEC mode word of a line and side from its three registers.
    struct Fec {
        UINT8 line;
        bool host;
        uint16_t rs, control, ability;
        UINT32 mode;
    };
    const Fec reads[] = {
        {0, false, 0x4, 0x1, 0x3, 0x0D}, {0, false, 0x4, 0x3, 0x3, 0x1D}, {1, true, 0x5, 0x3, 0x1, 0x0F},
        {2, false, 0x6, 0x0, 0x3, 0x01}, {4, true, 0x0, 0x1, 0x0, 0x00},
    };
    for (const Fec& fec : reads) {
        SCOPED_TRACE(fec.line);
        const uint16_t base = static_cast<uint16_t>(0x2000 * fec.line + (fec.host ? 0x1000 : 0));
        phy->set(1, base + 170, fec.ability);
        phy->set(1, base + 171, fec.control);
        phy->set(1, base + 200, fec.rs);
        UINT32 value = 0xFFFF;
        ASSERT_EQ(HuxGetFecMode(handle, fec.line, fec.host ? TRUE : FALSE, &value), 0u);
        EXPECT_EQ(value, fec.mode);
    }
    UINT32 value = 0;
    EXPECT_EQ(HuxGetFecMode(handle, 5, FALSE, &value), 1u);
    EXPECT_EQ(HuxSetFecMode(handle, 5, FALSE, 0), 1u);
    // Setting: BASE-R only where the PHY has the ability, RS-FEC by the
    // mode's bits, the lane register's bit 0 cleared first.
    phy->set(1, 170, 0x1);
    phy->set(1, 0xC100, 0xFFFF);
    ASSERT_EQ(HuxSetFecMode(handle, 0, FALSE, 0x19), 0u);
    EXPECT_EQ(phy->get(1, 171), 1);
    EXPECT_EQ(phy->get(1, 200), 6);
    EXPECT_EQ(phy->get(1, 0xC100), 0xFFFE);
    phy->set(1, 0x2000 + 0x10AA, 0x3);
    phy->set(1, 0xD300, 0x0003);
    ASSERT_EQ(HuxSetFecMode(handle, 1, TRUE, 0x1F), 0u);
    EXPECT_EQ(phy->get(1, 0x2000 + 0x10AB), 3);
    EXPECT_EQ(phy->get(1, 0x2000 + 0x1000 + 200), 5);
    EXPECT_EQ(phy->get(1, 0xD300), 0x0002);
}

// PMA and PCS loopback through the loopback modes: turned on with the PHY
// in single-port debug mode, and turned off (debug mode off again) with
// FALSE, so the mode cannot be left.
TEST_F(KordaneTest, LoopbacksAndFaults) {
    // The loopback modes read the link on the function's own admin queue.
    HUX_ADAPTER_HANDLE handle = OpenKordane({}, 0xF0000000);
    ASSERT_NE(handle, nullptr);
    phy->set(3, 0xF010, 0x0123);
    ASSERT_EQ(HuxSetLineLoopback(handle, TRUE), 0u);
    EXPECT_EQ(phy->get(3, 0xF010), 0xF123);
    ASSERT_EQ(HuxSetLineLoopback(handle, FALSE), 0u);
    EXPECT_EQ(phy->get(3, 0xF010), 0x0123);

    const uint16_t pma[] = {0x0000, 0x2000, 0x4000, 0x6000};
    const uint16_t pcs[] = {0x0000, 0x1000, 0x2000, 0x2200, 0x2400, 0x2600, 0x3000, 0x3200, 0x3400, 0x3600};
    HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_NONE;
    ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_PHY));
    for (uint16_t reg : pma)
        EXPECT_EQ(phy->get(1, reg) & 0x1u, 0x1u) << reg;
    EXPECT_EQ(board->firmware().phy_debug(), 0x10);
    ASSERT_EQ(_HuxZantorGetLoopbackMode(handle, &mode), 0u);
    EXPECT_EQ(mode, HUX_LOOPBACK_MODE_PHY);
    EXPECT_FALSE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE));
    for (uint16_t reg : pma)
        EXPECT_EQ(phy->get(1, reg) & 0x1u, 0u) << reg;
    EXPECT_EQ(board->firmware().phy_debug(), 0);

    ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_PCS));
    for (uint16_t reg : pcs)
        EXPECT_EQ(phy->get(3, reg) & 0x4000u, 0x4000u) << reg;
    ASSERT_EQ(_HuxZantorGetLoopbackMode(handle, &mode), 0u);
    EXPECT_EQ(mode, HUX_LOOPBACK_MODE_PCS);
    EXPECT_FALSE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE));
    for (uint16_t reg : pcs)
        EXPECT_EQ(phy->get(3, reg) & 0x4000u, 0u) << reg;
    EXPECT_EQ(board->firmware().phy_debug(), 0);

    // The firmware keeps the PHY: no loopback bit is touched.
    board->firmware().fault(fortygig_phy_test::kPhyDebug).retval = sim::admin_rc::kEio;
    const size_t writes = phy->writes_to(1, 0x2000).size();
    EXPECT_FALSE(_HuxZantorKordaneSetPmaLoopback(handle, TRUE));
    EXPECT_EQ(phy->writes_to(1, 0x2000).size(), writes);
    board->firmware().clear_faults();

    // Transmit faults (bit 11) in every row, a receive fault (bit 10) in
    // the fourth: bits 2k, and bit 7.
    const std::pair<uint8_t, uint16_t> rows[] = {{1, 0x0008}, {3, 0x8001}, {3, 0x8003}, {3, 0x8005}, {3, 0x9001},
                                                 {3, 0x9002}, {3, 0x9003}, {3, 0xA000}, {3, 0xA001}, {3, 0xA002},
                                                 {3, 0xA200}, {3, 0xA201}, {3, 0xA202}, {3, 0xA400}, {3, 0xA401},
                                                 {3, 0xA402}, {3, 0xA600}, {3, 0xA601}, {3, 0xA602}};
    UINT64 expected = 0;
    for (unsigned k = 0; k < 19; ++k) {
        phy->set(rows[k].first, rows[k].second, 0x0800);
        expected |= 1ull << (2 * k);
    }
    phy->set(3, 0x8005, 0x0C00);
    expected |= 1ull << 7;
    UINT64 faults = 0;
    ASSERT_EQ(_HuxZantorKordaneGetTxRxFaults(handle, &faults), 0u);
    EXPECT_EQ(faults, expected);
}

TEST_F(KordaneTest, StatisticsAndTemperature) {
    HUX_ADAPTER_HANDLE handle = OpenKordane();
    ASSERT_NE(handle, nullptr);
    sim::FortygigLink link = board->firmware().link();
    link.link_speed = 0x08; // 10 Gb/s: the counters of the block at 0xA010
    board->firmware().set_link(link);
    phy->set_counter(4, 0xA010, Counter::Packets, 0x0123456789ABull);
    phy->set_counter(4, 0xA010, Counter::Bytes, 0x1000);
    phy->set_counter(3, 0xA010, Counter::Packets, 500);
    phy->set_counter(3, 0xA010, Counter::Bytes, 64000);
    phy->set_counter(3, 0xA010, Counter::CrcErrors, 7);
    const std::pair<uint16_t, uint16_t> words[] = {{0xF60A, 2},  {0xF603, 3},  {0xF604, 4}, {0xF607, 5},
                                                   {0xF644, 10}, {0xF645, 20}, {0xF646, 9}, {0xF60B, 6},
                                                   {0xF605, 7},  {0xF684, 1},  {0xF685, 2}};
    for (const auto& [reg, value] : words)
        phy->set(kControl, reg, value);

    ASSERT_EQ(HuxUpdateTxRxStatistics(handle, TRUE, TRUE), 0u);
    const HUX_PHY_STATISTICS& stats = handle->PhyInfo.TxRxStatistics;
    EXPECT_EQ(stats.TxPacketCount, 0x456789ABu) << "32 of the counter's 48 bits";
    EXPECT_EQ(stats.TxByteCount, 0x1000u);
    EXPECT_EQ(stats.TxFifoUsage, 32);
    EXPECT_EQ(stats.TxThresholdUp, 48);
    EXPECT_EQ(stats.TxThresholdDown, 64);
    EXPECT_EQ(stats.TxSaturation, 80);
    EXPECT_EQ(stats.TxPacketMissed, 30u);
    EXPECT_EQ(stats.TxPacketDroped, 9);
    EXPECT_EQ(stats.RxPacketCount, 500u);
    EXPECT_EQ(stats.RxByteCount, 64000u);
    EXPECT_EQ(stats.RxCrcErrorCount, 7u);
    EXPECT_EQ(stats.RxFifoUsage, 96);
    EXPECT_EQ(stats.RxThresholdUp, 112);
    EXPECT_EQ(stats.RxPacketMissed, 3u);
    EXPECT_EQ(phy->get(3, 0xA010) & 0x3u, 0x1u) << "counting on";
    EXPECT_EQ(phy->get(4, 0xA010) & 0x3u, 0x1u);

    // A speed without a block reads nothing.
    link.link_speed = 0x04;
    board->firmware().set_link(link);
    phy->set_counter(3, 0xA010, Counter::Packets, 501);
    ASSERT_EQ(HuxUpdateTxRxStatistics(handle, TRUE, TRUE), 0u);
    EXPECT_EQ(stats.RxPacketCount, 500u);

    // Clearing resets every block and the missed and dropped words.
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    for (uint16_t block : {0x8100, 0x9010, 0xA010, 0xB010, 0xA210, 0xB210, 0xA410, 0xB410, 0xA610, 0xB610}) {
        ASSERT_FALSE(phy->writes_to(3, block).empty()) << block;
        EXPECT_EQ(phy->writes_to(3, block).back() & 0x8040u, 0x0040u) << block;
    }
    EXPECT_EQ(phy->counter(3, 0xA010, Counter::Packets), 0u);
    for (uint16_t reg : {0xF644, 0xF645, 0xF646, 0xF684, 0xF685})
        EXPECT_EQ(phy->get(kControl, reg), 0) << reg;
    EXPECT_EQ(stats.TxPacketCount, 0u);
    phy->faults().stats_reset_stuck = true;
    EXPECT_EQ(_HuxZantorKordaneResetStatiscs(handle, 0x8100), fortygig_phy_test::kTimeout);
    phy->faults().stats_reset_stuck = false;

    // The temperature from the sensor's byte (minus 75), the threshold from
    // the high byte; the configuration is put back.
    phy->set_temperature(21);
    phy->set(kControl, 0xF707, 0x6900);
    phy->set(kControl, 0xF706, 0x4ABC);
    HUX_THERMAL_DATA thermal = {};
    ASSERT_EQ(HuxReadThermalData(handle, &thermal), 0u);
    EXPECT_EQ(phy->get(kControl, 0xF707) & 0xFF, 0x60);
    EXPECT_EQ(thermal.Sensor[0].Temp, 21);
    EXPECT_EQ(thermal.Sensor[0].CautionThreshold, 30);
    EXPECT_EQ(phy->writes_to(kControl, 0xF706), (std::vector<uint16_t>{0x8ABC, 0x4ABC}));
    EXPECT_NE(phy->get(kControl, 0xF006) & 0x8000u, 0u);
    phy->set_temperature(-5);
    INT8 degrees = 0;
    ASSERT_EQ(_HuxZantorKordaneGetPhyTemperature(handle, &degrees), 0u);
    EXPECT_EQ(degrees, -5);
    phy->set(kControl, 0xF707, 0x0060);
    ASSERT_EQ(_HuxZantorKordaneSetPhyTemperatureThreshold(handle, 30), 0u);
    EXPECT_EQ(phy->get(kControl, 0xF707), 0x6960);
}

// The threshold byte is the threshold plus 75 modulo 256, for every INT32:
// a threshold read back as a signed byte (180 reads as -76) goes back as it
// was, and the largest and smallest INT32s give their low byte plus 75
// with no signed overflow on the way.
TEST_F(KordaneTest, ThresholdByteForAnyInt) {
    HUX_ADAPTER_HANDLE handle = OpenKordane();
    ASSERT_NE(handle, nullptr);
    phy->set(kControl, 0xF707, 0x0060);
    ASSERT_EQ(_HuxZantorKordaneSetPhyTemperatureThreshold(handle, -76), 0u);
    EXPECT_EQ(phy->get(kControl, 0xF707), 0xFF60);
    ASSERT_EQ(_HuxZantorKordaneSetPhyTemperatureThreshold(handle, 0x7FFFFFFF), 0u);
    EXPECT_EQ(phy->get(kControl, 0xF707), 0x4A60); // 0xFF + 75, low byte
    ASSERT_EQ(_HuxZantorKordaneSetPhyTemperatureThreshold(handle, INT32_MIN), 0u);
    EXPECT_EQ(phy->get(kControl, 0xF707), 0x4B60); // 0x00 + 75
}

} // namespace
} // namespace phy25_test
