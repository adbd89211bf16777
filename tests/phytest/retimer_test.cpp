// The ports behind a retimer or a platform serdes: the retimer found at its
// second address when the first is silent, its write sequences (on a
// 10-gigabit and a 40-gigabit board), the platform serdes of device 0x15AA
// over the sideband, and the stop's retimer write on device 0x37D0.
#include "machines/machine_fortygig.h"
#include "machines/machine_tengig.h"
#include "models/parts/i2c_retimer.h"
#include "phytest/ieee.h"
#include "tests/support/phy_machine.h"

namespace retimer_test {

using hux_test::PhyMachineTest;
using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// The base sequence, then the step every pattern adds.
const Writes kBase = {{0x1298, 0x0B04}, {0x1892, 0x0022}, {0x1896, 0x2000}, {0x1898, 0xFF00},
                      {0x1899, 0xFF00}, {0x189A, 0},      {0x189B, 0},      {0x189C, 1},
                      {0x1896, 0x2002}, {0x188E, 0x0018}, {0x188E, 0x0019}};

Writes Pattern(uint16_t x) {
    Writes w = kBase;
    const Writes more = {{0x1298, 0x0B00}, {0x1892, 0x0022}, {0x188E, 0x0019},
                         {0x1896, x},      {0x188E, 0x0019}, {0x1896, static_cast<uint16_t>(x + 1)},
                         {0x188E, 0x0019}};
    w.insert(w.end(), more.begin(), more.end());
    return w;
}

class Retimer : public PhyMachineTest {};

TEST_F(Retimer, TheTengigRetimerAtItsSecondAddressThenThePlatformSerdes) {
    auto* board =
        static_cast<sim::TengigGenerationBoard*>(Add({{"kind", "tengig"}, {"device_id", "15AA"}, {"functions", 1}}));
    sim::TengigBoard& model = *board->registers[0];
    auto retimer = std::make_shared<sim::I2cRetimer>(0xB0);
    model.i2c().add_device(retimer);
    BREV_ADAPTER_NODE* node = OpenAt(2, 0, hux_test::kFullSetUpFlags, true);
    ASSERT_NE(node, nullptr);

    struct Row {
        UINT32 mode;
        Writes writes;
    };
    const Row rows[] = {{35, kBase}, {48, kBase}, {37, Pattern(0x2044)}, {40, Pattern(0x2004)}, {33, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        retimer->clear_log();
        IEEE_TEST_PARAMETERS record{};
        const uint64_t start = host.now_ns();
        EXPECT_EQ(IeeeSetupTest(node, row.mode, &record), 0u);
        EXPECT_EQ(record.RetimerAddress, 0xB0);
        Writes writes;
        for (const auto& access : retimer->log())
            if (access.write)
                writes.emplace_back(access.reg, access.value);
        EXPECT_EQ(writes, row.writes);
        // A second before the first write, 50 ms after each.
        EXPECT_GE(host.now_ns() - start, 1'000'000'000u + 50'000'000u * row.writes.size());
    }

    // No retimer: the platform serdes, port 0's registers (port 1's less
    // 0x4000), over the sideband's target 0.
    model.i2c().remove_device(0xB0);
    sim::TengigSideband& sideband = model.generation_state().sideband;
    constexpr uint32_t R1 = 0x4EA8, R2 = 0x4E50, R3 = 0x43EC, R4 = 0x420C, R5 = 0x4224, R6 = 0x4E08, R7 = 0x4294,
                       R8 = 0x4264;
    const auto prime = [&] {
        sideband.set(0, R2, 0xFFFF);
        sideband.set(0, R3, 0xFFFF);
        sideband.set(0, R5, 0);
        sideband.set(0, R6, 0xFFFFFFFF);
        sideband.set(0, R8, 0);
        for (uint32_t i = 0; i < 11; ++i)
            sideband.set(0, R1 + 4 * i, 0xDEAD);
        sideband.clear_log();
    };
    prime();
    IEEE_TEST_PARAMETERS record{};
    EXPECT_EQ(IeeeSetupTest(node, 37, &record), 0u);
    EXPECT_EQ(record.RetimerAddress, 0);
    EXPECT_EQ(sideband.get(0, R2), 0xFEF8u);
    EXPECT_EQ(sideband.get(0, R3), 0xFF80u);
    EXPECT_EQ(sideband.get(0, R6), 0xFEFFFFFFu);
    EXPECT_EQ(sideband.get(0, R7), 0x120100u);
    EXPECT_EQ(sideband.get(0, R8), 0x100u);
    EXPECT_EQ(sideband.get(0, R5), 0x200000u);
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(sideband.get(0, R1 + 4 * i), 0u) << i;
    EXPECT_TRUE(sideband.writes_to(0, R4).empty());

    // Mode 33's five words. (This MAC type names no KR link mode, so the
    // KR start sequence does not run.)
    prime();
    EXPECT_EQ(IeeeSetupTest(node, 33, &record), 0u);
    const std::vector<uint32_t> words = {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F, 0};
    for (uint32_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(sideband.get(0, R1 + 4 * i), words[i]) << i;
    EXPECT_EQ(sideband.get(0, R2), (0xFFFFu & ~0x114u) | 0x2900u);
    EXPECT_TRUE(sideband.writes_to(0, R4).empty());
    EXPECT_EQ(sideband.get(0, R5), 0x200000u);

    // The stop on this device clears the platform serdes' test registers
    // (target 2) before the family's restore. (The node was opened from a
    // plain location: the device is the adapter's.)
    ASSERT_EQ(node->HuxDevice.DeviceId, 0);
    sideband.clear_log();
    EXPECT_EQ(IeeeStopTest(node), 0u);
    EXPECT_EQ(sideband.writes_to(2, 260), (std::vector<uint32_t>{0, 0xF000, 0}));
    for (uint32_t reg : {108u, 268u, 256u})
        EXPECT_EQ(sideband.writes_to(2, reg), std::vector<uint32_t>{0}) << reg;
}

TEST_F(Retimer, TheFortygigRetimerTakesTheDebugModeAndTheStopsWord) {
    auto* board =
        static_cast<sim::FortygigMachineBoard*>(Add({{"kind", "fortygig"}, {"device_id", "37D0"}, {"functions", 1}}));
    sim::FortygigBoard& model = *board->registers[0];
    auto retimer = std::make_shared<sim::FortygigCombinedDevice>(0xB0);
    retimer->set(0, sim::I2cRetimer::kIdentityValue);
    model.i2c(0).add_device(retimer);
    BREV_ADAPTER_NODE* node = OpenAt(2);
    ASSERT_NE(node, nullptr);

    IEEE_TEST_PARAMETERS record{};
    EXPECT_EQ(model.firmware().phy_debug(), 0);
    EXPECT_EQ(IeeeSetupTest(node, 40, &record), 0u);
    EXPECT_EQ(record.RetimerAddress, 0xB0);
    Writes writes;
    for (const auto& request : retimer->requests())
        if (request.size() == 5) // a write: register, value, check
            writes.emplace_back(static_cast<uint16_t>((request[0] >> 1) << 8 | request[1]),
                                static_cast<uint16_t>(request[2] << 8 | request[3]));
    EXPECT_EQ(writes, Pattern(0x2004));
    EXPECT_NE(model.firmware().phy_debug(), 0);

    // The stop writes 0xDEAD to register 13 and answers that write.
    EXPECT_EQ(IeeeStopTest(node), 0u);
    EXPECT_EQ(retimer->get(13), 0xDEAD);
    // Without a retimer the stop answers the search's failure.
    model.i2c(0).remove_device(0xB0);
    EXPECT_EQ(IeeeStopTest(node), HUX_NOT_IMPLEMENTED);
}

} // namespace retimer_test
