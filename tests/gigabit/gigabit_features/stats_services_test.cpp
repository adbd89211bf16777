// Statistics and services: 64-bit totals that only grow, the feeding table
// by MAC type, LED blinking against the board's LED log, thermal data,
// the firmware version text from the NVM, the unit identification and the
// packet context.
#include <cstring>

#include "features_fixture.h"
#include "module0/chip/tarsk_hw.h"

namespace {

using hux_test::GigabitFeaturesTest;

// Each test opens an adapter on a simulated board, except the table test, which needs none, and
// compares what a service call returns with what the board recorded in its registers, LED log or
// NVM words. Durations are measured on the simulated host's clock. Two tests change a type field
// in the driver's state to reach a path the board would not take by itself, and this must come
// after the open and before the call under test. Counts and time stamps are taken just before a
// call, so that earlier activity doesn't count.
class StatsServicesTest : public GigabitFeaturesTest {};

TEST_F(StatsServicesTest, TheFeedingTable) {
    struct Case {
        UINT32 mac_type;
        size_t fed;
    };
    // One tally for each feeding rule. The expected sums are built from the table itself, so a new
    // row under an existing rule needs no change here.
    size_t always = 0, above2 = 0, not68 = 0, from60 = 0, to59 = 0, from7 = 0;
    for (const OMBREL_STAT_COUNTER& row : Global_OmbrelStatisticsCounters) {
        EXPECT_NE(row.reg, 0u);
        // Registers are 32 bits wide, so a counter's address must be a multiple of 4.
        EXPECT_EQ(row.reg & 0x3u, 0u);
        EXPECT_GE(row.reg, 0x4000u);
        EXPECT_LT(row.reg, 0x4300u);
        EXPECT_NE(row.total, nullptr);
        // A high of 0 marks a counter without an upper half; otherwise the upper half is the very
        // next register.
        if (row.high != 0) {
            EXPECT_EQ(row.high, row.reg + 4);
        }
        always += row.feed == OMBREL_STAT_ALWAYS;
        above2 += row.feed == OMBREL_STAT_ABOVE_2;
        not68 += row.feed == OMBREL_STAT_ABOVE_2_NOT_68;
        from60 += row.feed == OMBREL_STAT_FROM_60;
        to59 += row.feed == OMBREL_STAT_FROM_3_TO_59;
        from7 += row.feed == OMBREL_STAT_FROM_7_TO_59;
    }
    // The types sit on different sides of the rules' limits. Type 3 is still below the from-7
    // rule, 30 falls under both rules that end at 59, 62 and 65 swap those for the from-60 rule,
    // and 68 alone loses the rows that exclude it.
    const Case cases[] = {
        {2, always},
        {3, always + above2 + not68 + to59},
        {30, always + above2 + not68 + to59 + from7},
        {62, always + above2 + not68 + from60},
        {65, always + above2 + not68 + from60},
        {68, always + above2 + from60},
    };
    for (const Case& c : cases) {
        size_t fed = 0;
        for (const OMBREL_STAT_COUNTER& row : Global_OmbrelStatisticsCounters)
            fed += _HuxOmbrelStatisticsFeeds(row.feed, c.mac_type) ? 1u : 0u;
        EXPECT_EQ(fed, c.fed) << c.mac_type;
    }
}

TEST_F(StatsServicesTest, TotalsNeverShrink) {
    for (const char* which : {"quarrin", "zelmoran"}) {
        SCOPED_TRACE(which);
        // A fresh machine for each pass, so the two boards never share a bus.
        machine = std::make_unique<sim::Machine>(host);
        sim::GigabitServerBoard& board =
            std::string(which) == "quarrin" ? Machine({{"wire", "loopback"}}) : Zelmoran(0, {{"wire", "loopback"}});
        HUX_ADAPTER_HANDLE handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        EnableUnits(handle);
        sim::GigabitBoard& regs = *board.registers[0];
        // The baseline. The totals are compared as differences, so whatever was counted before
        // this point has no effect.
        tarsk_hw_stats before{};
        ASSERT_EQ(HuxGetAdapterStatistics(handle, &before, sizeof(before)), 0u);
        std::vector<uint8_t> frame = Frame(200, StationAddress(regs), 9);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 200, 0, nullptr), 0u);
        tarsk_hw_stats after{};
        ASSERT_EQ(HuxGetAdapterStatistics(handle, &after, sizeof(after)), 0u);
        EXPECT_EQ(after.gptc, before.gptc + 3);
        EXPECT_GT(after.gotc, before.gotc);
        tarsk_hw_stats again{};
        ASSERT_EQ(HuxGetAdapterStatistics(handle, &again, sizeof(again)), 0u);
        // Walks the statistics as a plain array of 64-bit values, which holds only while
        // tarsk_hw_stats has nothing but such fields. A narrower field would be compared together
        // with its neighbour.
        const UINT64* a = reinterpret_cast<const UINT64*>(&after);
        const UINT64* b = reinterpret_cast<const UINT64*>(&again);
        for (size_t i = 0; i < sizeof(after) / sizeof(UINT64); ++i)
            EXPECT_GE(b[i], a[i]) << i;
        // One byte short of the structure, which must be refused.
        std::vector<uint8_t> small(sizeof(tarsk_hw_stats) - 1);
        EXPECT_EQ(HuxGetAdapterStatistics(handle, small.data(), static_cast<UINT32>(small.size())), 0xC86A0002u);
        // Released inside the loop, because the next pass replaces the machine this handle was
        // opened on.
        ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(StatsServicesTest, BlinkingAllFourLeds) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    // The log may already hold writes from opening the adapter, so the blink's own entries are
    // counted from here.
    const size_t before = regs.features().led_log().size();
    const UINT32 saved = regs.registers().get(0x0E00);
    // 100 ms over 2 s: a 1.6 s cycle over at least 6.4 s, three passes of
    // sixteen steps, then the saved value back.
    ASSERT_EQ(HuxBlinkAdapterLeds(handle, 2, 100), 0u);
    const auto& log = regs.features().led_log();
    ASSERT_EQ(log.size() - before, 3u * 16u + 1u);
    for (size_t i = 0; i < 48; ++i) {
        const auto& write = log[before + i];
        const UINT32 k = i % 16;
        UINT32 expected = 0x0E0E0E0Eu;
        // The step number is shown in binary, one LED per bit and one byte per LED. Step 5 (0101)
        // lights LEDs 0 and 2, giving 0x0E0F0E0F.
        for (UINT32 led = 0; led < 4; ++led)
            expected |= ((k >> led) & 1u) << (8 * led);
        EXPECT_EQ(write.value, expected) << i;
        // The first write has no earlier step of this blink to be measured against.
        if (i > 0) {
            EXPECT_EQ(write.time_ns - log[before + i - 1].time_ns, 100000000u) << i;
        }
    }
    EXPECT_EQ(log.back().value, saved);
}

TEST_F(StatsServicesTest, ThermalFirmwareUnitIdAndContext) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    HUX_ADAPTER_HANDLE second = OpenOrFail(2, 1);
    ASSERT_NE(second, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];

    HUX_THERMAL_DATA thermal{};
    EXPECT_NE(HuxReadThermalData(second, &thermal), 0u) << "function 0 only";
    EXPECT_EQ(HuxReadThermalData(handle, &thermal), 0u);

    // The version text from the chain word 0x51 points into.
    std::vector<uint16_t>& nvm = board.eeprom->words();
    // Two pointers, then the data: word 0x51 gives 0x200, the word after that address gives 0x300,
    // and the text comes from words 5 to 7 behind it. Each byte is printed as a decimal number, so
    // 0x0A0B reads 10-11.
    nvm[0x51] = 0x0200;
    nvm[0x201] = 0x0300;
    nvm[0x305] = 0x0A0B; // 10-11
    nvm[0x306] = 0x000C; // day 12
    nvm[0x307] = 0x0203; // 2.3
    // The call is given no length, so the buffer must hold the whole text; the one expected here
    // takes 22 bytes with its terminator.
    char version[32] = {};
    ASSERT_EQ(HuxGetFirmwareVersion(handle, version), 0u);
    EXPECT_STREQ(version, "DATE:10-11-12 REV:2.3");

    // A unit identification: year field 2:5 bit-reversed.
    auto year_bits = [](UINT32 year) {
        UINT32 reversed = 0;
        // Bit b moves to bit 3 - b. Year 9 (1001) reads the same both ways and gives 0x24; year 13
        // (1101) becomes 1011 and gives 0x2C.
        for (UINT32 b = 0; b < 4; ++b)
            reversed |= ((year >> b) & 1u) << (3 - b);
        return reversed << 2;
    };
    regs.registers().set(0x5B7C, year_bits(9) | 0x1u); // fab bit-reversed: 2
    // The second register carries bits 32 to 63 of the identification, so bit 50 is its bit 18.
    regs.registers().set(0x5B80, 0x00040000u);         // parity (bit 50)
    HUX_BOSQUIL_DATA data{};
    ASSERT_EQ(HuxGetBosquilData(handle, &data), 0u);
    EXPECT_TRUE(data.Valid);
    EXPECT_EQ(data.Bosquil.Year, 9u);
    EXPECT_EQ(data.Bosquil.Fab, 2u);
    EXPECT_EQ(data.Bosquil.Parity, 1u);
    regs.registers().set(0x5B7C, year_bits(13));
    // Reset first, since the earlier success left Valid set.
    data = HUX_BOSQUIL_DATA{};
    EXPECT_NE(HuxGetBosquilData(handle, &data), 0u) << "year 13";
    EXPECT_FALSE(data.Valid);

    // The packet context: a change marks it updated.
    HUX_PACKET_CONTEXT_INFO context = handle->PacketContextInfo;
    // The flag is cleared in the copy both times, so the TRUE after the Mss change can only come
    // from the call's own comparison with the stored context.
    context.UpdatedContext = FALSE;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &context), 0u);
    EXPECT_FALSE(handle->PacketContextInfo.UpdatedContext);
    context.Mss += 4;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &context), 0u);
    EXPECT_TRUE(handle->PacketContextInfo.UpdatedContext);
}

} // namespace

namespace {

TEST_F(StatsServicesTest, SoftwareBlinkToggles) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    // The software path belongs to PHYs of another kind (a seam).
    _HuxOmbrelHw(handle)->phy.type = tarsk_phy_jorvin;
    const size_t before = regs.features().led_log().size();
    const uint64_t start = host.now_ns();
    ASSERT_EQ(HuxBlinkAdapterLed(handle, 1, 200), 0u);
    // One second at 200 ms a toggle gives the five toggles expected below.
    EXPECT_GE(host.now_ns() - start, 1000000000u);
    // Five toggles (off, on, off, on, off), each a write of the LED control,
    // and the saved value back.
    const auto& log = regs.features().led_log();
    // A lower bound only, as the write that restores the saved value may add to the count.
    ASSERT_GE(log.size() - before, 5u);
    EXPECT_EQ(HuxBlinkAdapterLed(handle, 0, 200), 1u) << "nothing to blink";
}

} // namespace

namespace {

TEST_F(StatsServicesTest, TheCircuitBreakerWindow) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    // The window belongs to the chipset types: the handle poses as one (a
    // seam) over the board's window.
    const HUX_MAC_TYPE saved = handle->HuxMacType;
    handle->HuxMacType = 55;
    EXPECT_EQ(_HuxWriteCircuitBreakerReg32(handle, 0x0123, 0xA5A5F00Du), 0u);
    // Looked up in the board's separate circuit registers, which shows that the write went through
    // the window and not to an ordinary register.
    EXPECT_EQ(regs.features().circuit_registers()[0x0123], 0xA5A5F00Du);
    UINT32 value = 0;
    EXPECT_EQ(_HuxReadCircuitBreakerReg32(handle, 0x0123, &value), 0u);
    EXPECT_EQ(value, 0xA5A5F00Du);
    // From here the window never reports completion, so both calls must give up with an error
    // instead of waiting forever.
    regs.faults().circuit_never_done = true;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_HuxWriteCircuitBreakerReg32(handle, 0x0124, 1), 0xC86A0004u);
    EXPECT_EQ(_HuxReadCircuitBreakerReg32(handle, 0x0124, &value), 0xC86A0004u);
    // Each of the two failed calls has to wait at least 100,000 ns before giving up.
    EXPECT_GE(host.now_ns() - start, 2u * 50u * 2000u);
    // The fault stays switched on, so the success of the next write also shows that the direct
    // path doesn't wait for the window.
    handle->HuxMacType = saved;
    // Other types go straight to the register.
    EXPECT_EQ(_HuxWriteCircuitBreakerReg32(handle, 0x5B64, 0x42), 0u);
    EXPECT_EQ(regs.registers().get(0x5B64), 0x42u);
}

} // namespace
