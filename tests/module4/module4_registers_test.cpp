// Register access of the queue-pair family (the direct window, the indexed
// space through each port's index/data pair, MDIO frames through window 0),
// the MAC reset, both set-up scripts as the board logs them, and the
// statistics.
#include <array>
#include <cstring>

#include "module4_fixture.h"

namespace module4_registers_test {
namespace {

using module4_test::Module4Test;
using module4_test::WithPhys;
using sim::ModelRegisterFile;

TEST_F(Module4Test, DirectAndIndexedRegistersOfBothPorts) {
    StartBoard();
    HUX_ADAPTER_HANDLE port0 = OpenPort(0), port1 = OpenPort(1);
    ASSERT_NE(port1, nullptr);
    UINT32 value = 0;
    // Accesses lie wholly inside the 4 KB window.
    struct Case {
        HUX_REGISTER offset;
        HUX_STATUS status;
    };
    for (const Case& c : {Case{4092, 0}, Case{4093, 0xC86A2006u}, Case{4095, 0xC86A2006u}, Case{4096, 0xC86A2006u}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(HuxReadMacRegister32(port0, c.offset, &value), c.status);
        EXPECT_EQ(HuxWriteMacRegister32(port0, c.offset, 0), c.status);
    }
    EXPECT_EQ(_HuxMellisReadMacRegister32(port0, 0x30, nullptr), 1u);
    HUX_PHYSICAL_ADDRESS physical = 0;
    EXPECT_EQ(_HuxMellisGetRegisterSetAddress(port1, &physical), port1->RegisterSet);
    EXPECT_EQ(physical, 0xFB010000ull);

    // Port 1 reaches the indexed space through 0x58/0x5C; the MDIO frame
    // register through 0x50/0x54 on every port.
    ModelRegisterFile& direct1 = board->registers(1);
    board->indexed().set(0x2210, 0x1234);
    EXPECT_EQ(HuxReadIndexedMacRegister32(port1, 0x2210, &value), 0u);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(direct1.last_write(0x58), 0x2210u);
    EXPECT_EQ(direct1.writes_to(0x50), 0u);
    EXPECT_EQ(HuxWriteIndexedMacRegister32(port1, 0x2084, 0x60820000u), 0u);
    EXPECT_EQ(direct1.last_write(0x50), 0x2084u);
    EXPECT_EQ(direct1.last_write(0x54), 0x60820000u);
    // The indexed calls answer 0 whatever their accesses did.
    EXPECT_EQ(_HuxMellisReadIndexedMacRegister32(port1, 0x2210, nullptr), 0u);

    // Stopping port 1: its enables at 0x2200 and 0x220C.
    board->indexed().log_writes(true);
    EXPECT_EQ(HuxStopAdapter(port1), 0u);
    const std::vector<ModelRegisterFile::LoggedWrite> stop = {{0x2200, 0}, {0x220C, 0}};
    EXPECT_EQ(board->indexed().write_log(), stop);
}

TEST_F(Module4Test, MacResetAndBothScriptsWriteTheirLists) {
    StartBoard();
    HUX_ADAPTER_HANDLE port1 = OpenPort(1);
    ASSERT_NE(port1, nullptr);
    using W = ModelRegisterFile::LoggedWrite;
    board->indexed().log_writes(true);
    board->registers(1).log_writes(true);

    // The MAC reset: 0x30 with bits 16, 17, 20 and 21 cleared (bit 8 set),
    // the port's MAC reset pulsed, 0x30 ORed with 0x2D, both link latches
    // read.
    board->registers(1).set(0x30, 0x00FF0100);
    _HuxMellisResetHw(port1);
    EXPECT_EQ(board->registers(1).values_written(0x30), (std::vector<uint32_t>{0x00CC0100, 0x00CC012D}));
    EXPECT_EQ(IndexedWrites(0x2A08), (std::vector<uint32_t>{1, 0}));
    board->registers(1).set(0x30, 0x00FF0000);
    _HuxMellisResetHw(port1);
    EXPECT_EQ(board->registers(1).values_written(0x30).at(2), 0x00EE0000u) << "bit 8 clear: bits 16 and 20";

    board->indexed().clear_write_log();
    _HuxMellisMacInitScriptPreQueueCreation(port1);
    const std::vector<W> pre = {{0x5004, 0x10001},    {0x2A38, 0x11110000}, {0x2200, 1},          {0x2204, 0x15},
                                {0x2208, 0xFFFF},     {0x220C, 1},          {0x2210, 0x3C1},      {0x08E8, 0x81800000},
                                {0x5008, 0x1F1F1F1F}, {0x5010, 0x1F1F1F1F}, {0x5018, 0x1F1F1F1F}, {0x5020, 0x1F1F1F1F},
                                {0x10C8, 3},          {0x60C0, 0x28E},      {0x60B8, 3},          {0x60C8, 0x20}};
    EXPECT_EQ(board->indexed().write_log(), pre);

    // The post-queue script with the port's address (base + 1) and m = 2.
    board->indexed().clear_write_log();
    _HuxMellisMacInitScript(port1);
    const std::vector<W> post = {{0x6000, 0x44}, {0x6010, 2}, {0x6200, 0x4E102001}, {0x6204, 0x10000C}, {0x6030, 2},
                                 {0x6000, 0x44}, {0x6070, 0}, {0x6078, 0},          {0x6010, 2},        {0x6020, 2},
                                 {0x6028, 2},    {0x6018, 2}, {0x6070, 0},          {0x6078, 0},        {0x6010, 2}};
    EXPECT_EQ(board->indexed().write_log(), post);
}

TEST_F(Module4Test, CxFourResetAndPreQueueScript) {
    HUX_ADAPTER_HANDLE h = StartAndOpen(WithPhys(1, 1));
    ASSERT_NE(h, nullptr);
    board->registers(0).log_writes(true);
    board->indexed().log_writes(true);
    _HuxMellisResetHw(h);
    EXPECT_EQ(board->registers(0).values_written(0x30), (std::vector<uint32_t>{0xB0EE2840u, 0xB0EE285Du}));
    board->indexed().clear_write_log();
    _HuxMellisMacInitScriptPreQueueCreation(h);
    const auto& log = board->indexed().write_log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1], (ModelRegisterFile::LoggedWrite{0x2834, 0xFF}));
    EXPECT_EQ(log[2], (ModelRegisterFile::LoggedWrite{0x2A34, 0xFF}));
    EXPECT_EQ(log[3], (ModelRegisterFile::LoggedWrite{0x2838, 0x11110000}));
}

TEST_F(Module4Test, StatisticsAccumulateAndClear) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, {}, hux_test::kToolFlags, 1);
    ASSERT_NE(h, nullptr);
    sim::ModelRegisterFile& regs = board->indexed();
    constexpr uint32_t P = 0x200;
    auto counters = [&](uint64_t good_tx, uint32_t broadcast) {
        board->statistics(1).add(sim::MacStat::GoodTransmitted, good_tx);
        board->statistics(1).add(sim::MacStat::BroadcastReceived, broadcast);
        regs.set(P + 0x2118, 3); // total transmitted
        regs.set(P + 0x2180, 2); // CRC errors
        regs.set(P + 0x2174, 7); // undersize, not read by the clear
        regs.set(P + 0x2178, 9); // oversize, likewise
    };
    counters(0x100000005ull, 4);
    mellis_hw_stats stats{};
    EXPECT_EQ(HuxGetAdapterStatistics(h, &stats, 151), 0xC86A0002u);
    EXPECT_EQ(stats.gptc, 0u) << "a short buffer is not written";
    EXPECT_EQ(HuxGetAdapterStatistics(h, &stats, sizeof stats), 0u);
    EXPECT_EQ(stats.gptc, 0x100000005ull);
    EXPECT_EQ(stats.tpc, 3u);
    EXPECT_EQ(stats.tpt, 0x100000008ull);
    EXPECT_EQ(stats.crcerrs, 2u);
    EXPECT_EQ(stats.tpr, 2u);
    EXPECT_EQ(stats.bprc, 4u);
    EXPECT_EQ(stats.ruc, 7u);
    EXPECT_EQ(stats.roc, 9u);
    // Counted again, cleared: every counter 0; what 0x2374 and 0x2378 held
    // comes with the next full read.
    counters(5, 4);
    EXPECT_EQ(HuxClearAdapterStatistics(h), 0u);
    const mellis_hw_stats zero{};
    EXPECT_EQ(std::memcmp(&Interface(h)->HwStats, &zero, sizeof stats), 0);
    EXPECT_EQ(HuxGetAdapterStatistics(h, &stats, sizeof stats), 0u);
    EXPECT_EQ(stats.gptc, 0u);
    EXPECT_EQ(stats.bprc, 0u);
    EXPECT_EQ(stats.ruc, 7u);
    EXPECT_EQ(stats.roc, 9u);
}

} // namespace
} // namespace module4_registers_test
