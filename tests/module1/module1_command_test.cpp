// The 100-megabit family's command unit, through the public calls and the
// family's own entries: what the start hands the controller (a no-op, the
// NVM's station address, the configure bytes), the free block counts, the
// blocks a command needs, the byte map's buffer sizes, a command byte the
// controller never takes, and commands while the unit is stopped.
#include "module1_fixture.h"

namespace module1_command_test {
namespace {

using module1_test::kFullFlags;
using module1_test::Module1Test;

UINT32 FreeBlocks(HUX_ADAPTER_HANDLE h) {
    UINT32 count = 0;
    EXPECT_EQ(HuxGetTransmitResourceCount(h, &count), 0u);
    return count;
}

TEST_F(Module1Test, TheStartHandsTheControllerANopTheStationAddressAndTheConfigureBytes) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kFullFlags);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FreeBlocks(h), 63u) << "a fresh ring of 64";
    ASSERT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_TRUE(Pelk(h)->AdapterStarted);
    EXPECT_TRUE(Pelk(h)->CommandUnitRunning);
    EXPECT_EQ(board->counters().blocks, 3u) << "no-op, station address, configure";
    EXPECT_EQ(board->units().station(), (std::array<uint8_t, 6>{0x00, 0x1B, 0x21, 0x00, 0x00, 0x00}));
    const auto& seen = board->units().configuration();
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), ByteMap(h)));
    EXPECT_EQ(seen[0], 0x18u);
    EXPECT_EQ(seen[15], 0x49u);
    EXPECT_EQ(board->units().cu_state(), sim::FennicUnitsBlock::kCuSuspended);
    EXPECT_EQ(FreeBlocks(h), 62u) << "the no-op's block is the one kept";
    // Each later command is one resume.
    const uint64_t commands = board->counters().commands;
    UINT32 size = 32;
    UINT8 map[32] = {};
    ASSERT_EQ(HuxGetConfigurationByteMap(h, map, &size), 0u);
    ASSERT_EQ(HuxSetConfigurationByteMap(h, map, &size), 0u);
    EXPECT_EQ(board->counters().commands, commands + 1);
    EXPECT_EQ(board->counters().blocks, 4u);
    // A second start does nothing.
    EXPECT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_EQ(board->counters().blocks, 4u);

    // The configure defaults' byte count by MAC type.
    struct Case {
        HUX_MAC_TYPE mac_type;
        UINT8 byte0;
    };
    const HUX_MAC_TYPE kept = h->HuxMacType;
    std::vector<UINT8> others;
    for (const Case& c : {Case{0x10005, 0x16}, Case{0x10008, 0x18}, Case{0x10011, 0x18}}) {
        SCOPED_TRACE(c.mac_type);
        h->HuxMacType = c.mac_type;
        _HuxFennicSetConfigDefaults(h);
        EXPECT_EQ(ByteMap(h)[0], c.byte0);
        std::vector<UINT8> rest(ByteMap(h) + 1, ByteMap(h) + 32);
        if (others.empty())
            others = rest;
        EXPECT_EQ(rest, others);
    }
    h->HuxMacType = kept;

    // The byte map's buffer: 16 bytes are too few, 32 are enough.
    size = 16;
    EXPECT_EQ(HuxGetConfigurationByteMap(h, map, &size), 0xC86A0002u);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(HuxSetConfigurationByteMap(h, map, &size), 0u);
    EXPECT_EQ(_HuxFennicGetConfigurationByteMap(h, map, nullptr), 1u);
    size = 32;
    EXPECT_EQ(_HuxFennicGetConfigurationByteMap(h, nullptr, &size), 0xC86A2001u);

    // Interrupts: the mask bit.
    EXPECT_EQ(HuxSetInterrupts(h, TRUE), 0u);
    EXPECT_EQ(board->registers().get(0) >> 24 & 1u, 0u);
    EXPECT_EQ(HuxSetInterrupts(h, FALSE), 0u);
    EXPECT_EQ(board->registers().get(0) >> 24 & 1u, 1u);

    // Stopped, the unit takes no command.
    ASSERT_EQ(HuxStopAdapter(h), 0u);
    EXPECT_FALSE(Pelk(h)->CommandUnitRunning);
    EXPECT_EQ(board->units().cu_state(), sim::FennicUnitsBlock::kCuIdle);
    EXPECT_EQ(HuxSetConfigurationByteMap(h, map, &size), 0xC86A2003u);
    UINT8 frame[60] = {};
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame, sizeof(frame), nullptr), 0xC86A2003u);
    // Started again, and reset: both leave the unit running.
    ASSERT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame, sizeof(frame), nullptr), 0u);
    ASSERT_EQ(HuxResetAdapter(h), 0u);
    EXPECT_TRUE(Pelk(h)->CommandUnitRunning);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame, sizeof(frame), nullptr), 0u);
}

TEST_F(Module1Test, TwoFreeBlocksTakeAConfigureAndRefuseATransmit) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    // Blocks that never complete are never reclaimed.
    board->faults().blocks_never_complete = true;
    UINT8 frame[64] = {};
    while (FreeBlocks(h) > 2)
        ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame, sizeof(frame), nullptr), 0u);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame, sizeof(frame), nullptr), 0xC86A2014u);
    UINT32 size = 32;
    UINT8 map[32] = {};
    ASSERT_EQ(HuxGetConfigurationByteMap(h, map, &size), 0u);
    EXPECT_EQ(HuxSetConfigurationByteMap(h, map, &size), 0u);
    EXPECT_EQ(FreeBlocks(h), 1u);
    EXPECT_EQ(HuxSetConfigurationByteMap(h, map, &size), 0xC86A2014u);
}

TEST_F(Module1Test, ATransmitThatFindsTheRingShortReclaimsFinishedBlocks) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    // More frames than the ring has blocks, the free count never asked for.
    UINT8 frame[64] = {};
    for (UINT32 i = 0; i < 3 * module1_test::kRingBlocks; ++i)
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, frame, sizeof(frame), 100, nullptr), 0u) << i;
    EXPECT_EQ(board->counters().frames_sent, 3u * module1_test::kRingBlocks);
}

TEST_F(Module1Test, ACommandByteTheControllerNeverTakesTimesOut) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kFullFlags);
    ASSERT_NE(h, nullptr);
    board->faults().command_byte_stuck = true;
    EXPECT_EQ(HuxStartAdapter(h), 0xC86A0004u);
    EXPECT_EQ(_HuxFennicCsrIssueCommand(h, 0x20, 0), 0xC86A0004u);
}

TEST_F(Module1Test, AResetWhoseStartFailsAnswersTheStartsFailure) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    board->faults().command_byte_stuck = true;
    EXPECT_EQ(HuxResetAdapter(h), 0xC86A0004u);
    // With the controller taking commands again, the reset starts it.
    board->faults().command_byte_stuck = false;
    EXPECT_EQ(HuxResetAdapter(h), 0u);
    EXPECT_TRUE(Pelk(h)->CommandUnitRunning);
}

} // namespace
} // namespace module1_command_test
