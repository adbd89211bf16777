// Transmitting on a switch queue, the edge cases: the push window's slots
// and what the chip ignores, the last of three free descriptors, a staged
// batch of 10 frames in a ring of 32 (then 31 sent) in pull mode and after
// pushes, the refusals made before a buffer is taken, a transmit that never
// completes, the confirmation's buffer, and the free counts of every method
// when the head or tail register reads outside the ring.
#include "core/huxtxpool.h"
#include "switch_datapath_fixture.h"

namespace switch_transmit_test {
namespace {

using switch_datapath_test::kPfStation;
using switch_datapath_test::SwitchDatapathTest;

constexpr UINT32 kTimedOut = 0xC86A2024u, kUnavailable = 0xC86A2014u;

HUX_GENERIC_DESCRIPTOR Descriptor(UINT32 d0, UINT32 d1, UINT32 d2, UINT32 d3) {
    HUX_GENERIC_DESCRIPTOR desc{};
    desc.LowPart = d0 | static_cast<UINT64>(d1) << 32;
    desc.HighPart = d2 | static_cast<UINT64>(d3) << 32;
    return desc;
}

class SwitchTransmit : public SwitchDatapathTest {
  protected:
    // Frames taken from receive queue 0 until none is left.
    static std::vector<std::vector<uint8_t>> Drain(HUX_ADAPTER_HANDLE handle) {
        std::vector<std::vector<uint8_t>> frames;
        for (;;) {
            Received received = Receive(handle);
            if (received.status != 0)
                return frames;
            frames.push_back(std::move(received.bytes));
        }
    }
};

TEST_F(SwitchTransmit, PushWindowSlotsAndWhatTheChipIgnores) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0, false);
    ASSERT_NE(handle, nullptr);
    sim::SwitchBoard& model = Model(kPf0);
    sim::ModelRegisterFile& regs = model.registers();
    regs.log_writes(true);
    HUX_GENERIC_DESCRIPTOR desc = Descriptor(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    // Descriptor 255 of queue 127: registers 0x5FFFC to 0x5FFFF, in order.
    ASSERT_EQ(_HuxPlimskPushDescriptor(handle, 127, 255, &desc), 0u);
    const std::vector<sim::ModelRegisterFile::LoggedWrite> expected = {{sim::SwitchRegister(0x5FFFC), 0x11111111},
                                                                       {sim::SwitchRegister(0x5FFFD), 0x22222222},
                                                                       {sim::SwitchRegister(0x5FFFE), 0x33333333},
                                                                       {sim::SwitchRegister(0x5FFFF), 0x44444444}};
    EXPECT_EQ(regs.write_log(), expected);
    // Index 256 is refused before any write.
    EXPECT_EQ(_HuxPlimskPushDescriptor(handle, 127, 256, &desc), 1u);
    EXPECT_EQ(regs.write_log().size(), 4u);
    // Queue 127 pulls: the push was ignored and counted, nothing fetched.
    EXPECT_EQ(model.counters().pushes_ignored, 1u);
    EXPECT_EQ(model.rings().counters().tx_descriptors, 0u);
    // A tail write on a push queue is ignored and counted.
    ASSERT_EQ(_HuxPlimskSetQueueTxMode(handle, 5, HUX_TX_MODE_PUSH), 0u);
    ASSERT_EQ(HuxWriteMacRegister32(handle, 0x8005 + 64 * 5, 1), 0u);
    EXPECT_EQ(model.counters().tails_ignored, 1u);
    EXPECT_EQ(model.rings().counters().tx_descriptors, 0u);
}

TEST_F(SwitchTransmit, TheLastOfThreeFreeDescriptors) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0, false);
    ASSERT_NE(handle, nullptr);
    sim::SwitchBoard& model = Model(kPf0);
    // The transmit unit off: what is handed over stays in the ring.
    model.set_reg(0x20C3, model.reg(0x20C3) & ~0x1u);
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, TRUE), 0u);
    PLIMSK_TX_CONTROL_STRUCT& tx = Interface(handle)->TxControl[0];
    // Head 0, tail 28: three descriptors are free.
    model.set_reg(0x8005, 28);
    tx.TxNextAvailDesc = 28;
    UINT32 free = 0;
    ASSERT_EQ(_HuxGetTransmitResourceCountOnQueue(handle, 0, &free), 0u);
    ASSERT_EQ(free, 3u);
    std::vector<uint8_t> frame = hux_test::TestFrame(64, kPfStation);
    HUX_GENERIC_DESCRIPTOR lacking = Descriptor(0, 0, 0, 0x24000000);
    EXPECT_EQ(HuxTransmitDataAndDescriptorOnQueue(handle, 0, frame.data(), 64, nullptr, &lacking), kUnavailable);
    EXPECT_EQ(tx.TxNextAvailDesc, 28u);
    HUX_GENERIC_DESCRIPTOR taking = Descriptor(0, 0, 0, 0x64000000);
    EXPECT_EQ(HuxTransmitDataAndDescriptorOnQueue(handle, 0, frame.data(), 64, nullptr, &taking), 0u);
    EXPECT_EQ(tx.TxNextAvailDesc, 29u);
    EXPECT_EQ(model.reg(0x8005), 29u);
    EXPECT_EQ(tx.TxNumDescAvail, 3u);
}

TEST_F(SwitchTransmit, TenFramesLoadedIntoThirtyTwoThenThirtyOneSent) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0);
    ASSERT_NE(handle, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> data;
    for (uint8_t k = 0; k < 10; ++k) {
        frames.push_back(hux_test::TestFrame(64, kPfStation, static_cast<uint8_t>(10 * k)));
        data.insert(data.end(), frames.back().begin(), frames.back().end());
    }
    UINT32 count = 0xFFFFFFFFu;
    ASSERT_EQ(HuxLoadPackets(handle, 0, data.data(), static_cast<UINT32>(data.size()), 64, &count), 0u);
    EXPECT_EQ(count, 32u);
    // Loaded, not handed over: every descriptor reads done, the tail is
    // where it was.
    PLIMSK_TX_CONTROL_STRUCT& tx = Interface(handle)->TxControl[0];
    EXPECT_EQ(Model(kPf0).reg(0x8005), 0u);
    EXPECT_EQ(Model(kPf0).rings().counters().tx_packets, 0u);
    for (UINT32 i : {0u, 9u, 10u, 31u})
        EXPECT_EQ(static_cast<UINT32>(static_cast<HUX_GENERIC_DESCRIPTOR*>(tx.TxDescVirtual)[i].HighPart >> 32),
                  0xE4000000u)
            << i;
    UINT32 release = 32;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 64, &release), 0u);
    EXPECT_EQ(release, 31u);
    EXPECT_EQ(tx.TxNextAvailDesc, 31u);
    const std::vector<std::vector<uint8_t>> back = Drain(handle);
    ASSERT_EQ(back.size(), 31u);
    for (size_t k = 0; k < back.size(); ++k)
        EXPECT_EQ(back[k], frames[k % 10]) << k;
    ExpectNoDmaFault(kPf0);
}

// In push mode the tail register is not the chip's: a batch is loaded where
// its release starts, behind the frames pushed before it. (The free count
// by head and tail means nothing in push mode either; the written-back
// descriptors count.)
TEST_F(SwitchTransmit, ABatchAfterPushesSendsWhatWasLoaded) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0, true, HUX_TX_MODE_PUSH);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_WRITEBACK, TRUE), 0u);
    for (uint8_t k = 0; k < 2; ++k) {
        std::vector<uint8_t> frame = hux_test::TestFrame(80, kPfStation, k);
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 80, 100, nullptr), 0u);
    }
    EXPECT_EQ(Drain(handle).size(), 2u);
    std::vector<uint8_t> data;
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t k = 0; k < 3; ++k) {
        frames.push_back(hux_test::TestFrame(100, kPfStation, static_cast<uint8_t>(50 + k)));
        data.insert(data.end(), frames.back().begin(), frames.back().end());
    }
    UINT32 count = 3;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, data.data(), static_cast<UINT32>(data.size()), 100, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Drain(handle), frames);
    EXPECT_EQ(Model(kPf0).reg(0x8005), 0u);
    ExpectNoDmaFault(kPf0);
}

TEST_F(SwitchTransmit, RefusalsTimeOutsAndTheConfirmedBuffer) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0, false);
    ASSERT_NE(handle, nullptr);
    sim::SwitchBoard& model = Model(kPf0);
    PLIMSK_TX_CONTROL_STRUCT& tx = Interface(handle)->TxControl[0];
    const UINT32 pool = _HuxGetTransmitBufferCount(handle);
    ASSERT_EQ(handle->TxControl.Size, 15360u);
    std::vector<uint8_t> big(15361, 0x5A);
    // Longer than a pool buffer: refused before one is taken.
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, big.data(), 15361, nullptr), 1u);
    // A packet size of 0 (it divides) or above a buffer: refused.
    UINT32 count = 1;
    EXPECT_EQ(HuxLoadPackets(handle, 0, big.data(), 1000, 0, &count), 1u);
    EXPECT_EQ(HuxLoadPackets(handle, 0, big.data(), 15361, 15361, &count), 1u);
    // A tail outside the ring: the staged load gives its buffers back (the
    // free count walks the descriptors, so the load reaches the tail).
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_WRITEBACK, TRUE), 0u);
    model.faults().tail_out_of_range = true;
    EXPECT_EQ(HuxLoadPackets(handle, 0, big.data(), 1000, 100, &count), kUnavailable);
    model.faults().tail_out_of_range = false;
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), pool);
    EXPECT_EQ(tx.TxNextAvailDesc, 0u);

    // Confirmed: the frame's buffer is free again.
    std::vector<uint8_t> frame = hux_test::TestFrame(64, kPfStation);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 10, nullptr), 0u);
    EXPECT_EQ(tx.BufferIndex[0], 0xFFFFFFFFu);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), pool);
    // Never completed: the confirmation times out, the buffer stays taken.
    model.rings().faults().withhold_completion = true;
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 10, nullptr), kTimedOut);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), pool - 1);
    model.rings().faults().withhold_completion = false;
    // The head write-back word has no register here: the chip never writes
    // it, and a confirmation by it times out.
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 10, nullptr), kTimedOut);
    EXPECT_EQ(model.counters().frames_sent, 3u);
}

// Every method's free counts on an empty ring of 32, and with the head or
// the tail register reading outside the ring (none free, nothing indexed).
TEST_F(SwitchTransmit, FreeCountsPerMethodWithHeadOrTailOutside) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0, false);
    ASSERT_NE(handle, nullptr);
    sim::SwitchBoard& model = Model(kPf0);
    struct Case {
        HUX_RESOURCE_METHOD method;
        bool head, tail;
        UINT32 resources, descriptors, received;
    };
    const Case cases[] = {
        {HUX_RESOURCE_DEFAULT, false, false, 32, 31, 1},        {HUX_RESOURCE_WRITEBACK, false, false, 31, 31, 0},
        {HUX_RESOURCE_HEAD_TAIL_MATH, false, false, 32, 31, 1}, {HUX_RESOURCE_HEAD_WRITEBACK, false, false, 32, 31, 1},
        {HUX_RESOURCE_DEFAULT, true, false, 0, 31, 0},          {HUX_RESOURCE_HEAD_TAIL_MATH, true, false, 0, 0, 0},
        {HUX_RESOURCE_HEAD_TAIL_MATH, false, true, 0, 0, 0},    {HUX_RESOURCE_HEAD_WRITEBACK, false, true, 0, 0, 0},
        {HUX_RESOURCE_WRITEBACK, true, true, 31, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " head " << c.head << " tail " << c.tail);
        ASSERT_EQ(HuxSetResourceCalculationMethod(handle, c.method, TRUE), 0u);
        if (c.method != HUX_RESOURCE_HEAD_WRITEBACK) {
            ASSERT_EQ(HuxSetResourceCalculationMethod(handle, c.method, FALSE), 0u);
        }
        model.faults().head_out_of_range = c.head;
        model.faults().tail_out_of_range = c.tail;
        UINT32 resources = 99, descriptors = 99, received = 99;
        EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(handle, 0, &resources), 0u);
        EXPECT_EQ(_HuxGetTransmitDescriptorCountOnQueue(handle, 0, &descriptors), 0u);
        EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &received), 0u);
        EXPECT_EQ(resources, c.resources);
        EXPECT_EQ(descriptors, c.descriptors);
        EXPECT_EQ(received, c.received);
    }
    // A queue without ring, or none at all.
    UINT32 free = 0;
    EXPECT_EQ(_HuxPlimskGetTransmitResourceCountOnQueue(handle, 128, &free), kUnavailable);
    EXPECT_EQ(_HuxPlimskGetTransmitDescriptorCountOnQueue(handle, 128, &free), kUnavailable);
    EXPECT_EQ(_HuxPlimskGetReceiveResourceCountOnQueue(handle, 1, &free), kUnavailable);
    EXPECT_EQ(_HuxPlimskGetTransmitResourceCountOnQueue(handle, 0, nullptr), 1u);
}

TEST_F(SwitchTransmit, APacketCountPastAnyIndexArrayLoadsWhatThePoolHolds) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0);
    ASSERT_NE(handle, nullptr);
    // 0x40000004 one-byte packets: an index array of four bytes a packet
    // would pass what a 32-bit size holds; the load takes no more than the
    // pool's buffers, into an array of that many.
    std::vector<uint8_t> data(handle->TxControl.Count, 0x5A);
    UINT32 count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, data.data(), 0x40000004u, 1, &count), 0u);
    EXPECT_EQ(count, 4u);
}
} // namespace
} // namespace switch_transmit_test
