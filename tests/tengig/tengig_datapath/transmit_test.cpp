// Transmitting on the 10-gigabit board: the descriptors in reserve, the
// staged load and release, buffer use counts, blasting, the free counts by
// method, confirmation by head write-back, and the refusals of what does
// not fit.
#include <vector>

#include "core/huxtxpool.h"
#include "datapath_fixture.h"

namespace tengig_test {
namespace {

class TransmitTest : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        EnableUnits(handle);
        MacLoopback(handle);
        frame = Frame(128, Station(), 1);
    }
    QUORIN_TX_CONTROL_STRUCT& Tx(unsigned q = 0) { return Interface(handle)->TxControl[q]; }
    UINT32 FreeDescriptors(unsigned q = 0) {
        UINT32 count = 0;
        EXPECT_EQ(_HuxGetTransmitDescriptorCountOnQueue(handle, q, &count), 0u);
        return count;
    }
    // Frames waiting on receive queue 0, taken off.
    unsigned Drain() {
        unsigned frames = 0;
        while (Receive(handle, 0).status == 0)
            ++frames;
        return frames;
    }

    HUX_ADAPTER_HANDLE handle = nullptr;
    std::vector<uint8_t> frame;
};

TEST_F(TransmitTest, StagedLoadOfAFullRingSendsAllButOne) {
    UINT32 count = 0xFFFFFFFF;
    std::vector<uint8_t> frames = frame;
    ASSERT_EQ(HuxLoadPackets(handle, 0, frames.data(), 128, 128, &count), 0u);
    EXPECT_EQ(count, 32u);
    // Loaded descriptors carry their done bit and wait.
    EXPECT_EQ(board_->rings().counters().tx_packets, 0u);
    count = 0xFFFFFFFF;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, frames.data(), 128, 128, &count), 0u);
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(board_->rings().counters().tx_packets, 31u);
    EXPECT_EQ(Reg(TxReg(0, 0x18)), 31u);
    EXPECT_EQ(Tx().TxNextAvailDesc, 31u);
    EXPECT_EQ(Drain(), 31u);
    ExpectNoDmaFault();
}

TEST_F(TransmitTest, FourFramesOverTenDescriptorsShareTheirBuffers) {
    std::vector<uint8_t> frames;
    for (uint8_t i = 0; i < 4; ++i) {
        const std::vector<uint8_t> one = Frame(100, Station(), static_cast<uint8_t>(10 * i));
        frames.insert(frames.end(), one.begin(), one.end());
    }
    UINT32 count = 10;
    ASSERT_EQ(HuxLoadPackets(handle, 0, frames.data(), 400, 100, &count), 0u);
    EXPECT_EQ(count, 10u);
    std::vector<UINT32> uses;
    for (UINT32 d = 0; d < 4; ++d)
        uses.push_back(handle->TxControl.Buffers[Tx().BufferIndex[d]].UseCount);
    EXPECT_EQ(uses, (std::vector<UINT32>{3, 3, 2, 2}));
    // Descriptor 4 reuses the first frame's buffer.
    EXPECT_EQ(Tx().BufferIndex[4], Tx().BufferIndex[0]);
    count = 10;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 0, &count), 0u);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(Drain(), 10u);
}

TEST_F(TransmitTest, BlastingFillsEveryRingAndSendsAllButOne) {
    // Two queues.
    ASSERT_EQ(HuxFreeTransmitResources(handle), 0u);
    Interface(handle)->NumberOfTxQueues = 2;
    UINT32 packets = 1000;
    ASSERT_EQ(HuxAllocateTxBlastResources(handle, 1500, &packets), 0u);
    EXPECT_EQ(packets, 1008u);
    EXPECT_EQ(handle->TxControl.Count, 102u);
    ASSERT_NE(handle->TxControl.BlastAllocInfo, nullptr);
    EXPECT_EQ(handle->TxControl.BlastAllocInfo->PacketsPerBuffer, 10u);
    EXPECT_EQ(handle->TxControl.BlastAllocInfo->MaxPacketSize, 1536u);
    EXPECT_EQ(Tx(0).TxDescCount, 504u);
    EXPECT_EQ(Tx(1).TxDescCount, 504u);
    for (unsigned q = 0; q < 2; ++q)
        ASSERT_EQ(_HuxQuorinSetupTransmitStructuresPerQueue(handle, &Tx(q), q), 0u);
    for (UINT32 p = 0; p < packets; ++p)
        ASSERT_EQ(HuxLoadBlastPacket(handle, frame.data(), 128), 0u) << p;
    // Full: the queue and pool indexes point past their arrays, and the
    // loader refuses more.
    EXPECT_EQ(Interface(handle)->CurrentTxQueue, 2u);
    EXPECT_EQ(HuxLoadBlastPacket(handle, frame.data(), 128), 1u);
    Interface(handle)->CurrentTxQueue = 0;
    for (unsigned q = 0; q < 2; ++q) {
        ASSERT_EQ(HuxSetCurrentTxQueue(handle, q), 0u);
        UINT32 sent = 0;
        ASSERT_EQ(HuxBlastTransmitPackets(handle, q, &sent), 0u);
        EXPECT_EQ(sent, 503u);
    }
    EXPECT_EQ(board_->rings().counters().tx_packets, 2u * 503u);
    ExpectNoDmaFault();
    Interface(handle)->NumberOfTxQueues = 128;
}

TEST_F(TransmitTest, BlastLoadRefusesWhatDoesNotFit) {
    // No blast record.
    EXPECT_EQ(HuxLoadBlastPacket(handle, frame.data(), 128), 1u);
    UINT32 packets = 64;
    ASSERT_EQ(HuxAllocateTxBlastResources(handle, 100, &packets), 0u);
    // Longer than the blast record's packet slot.
    EXPECT_EQ(HuxLoadBlastPacket(handle, frame.data(), 129), 1u);
    EXPECT_EQ(HuxLoadBlastPacket(handle, frame.data(), 128), 0u);
    // A pool index past the pool.
    handle->TxControl.Index = handle->TxControl.Count;
    EXPECT_EQ(HuxLoadBlastPacket(handle, frame.data(), 128), 1u);
    // A slot of 0 bytes is refused, and the default resources are back.
    EXPECT_EQ(HuxAllocateTxBlastResources(handle, 0, &packets), 1u);
    EXPECT_EQ(Tx(0).TxDescCount, 32u);
    EXPECT_EQ(handle->TxControl.BlastAllocInfo, nullptr);
}

TEST_F(TransmitTest, ThreeDescriptorsStayInReserve) {
    // Head/tail math on a ring of 32 whose tail stands 28 ahead of its head:
    // 3 free.
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, TRUE), 0u);
    board_->faults().tx_never_completes = false;
    ASSERT_EQ(HuxWriteMacRegister32(handle, 0x04A80, 0), 0u); // hold the transmit DMA
    for (int i = 0; i < 28; ++i)
        ASSERT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 128, nullptr), 0u) << i;
    EXPECT_EQ(FreeDescriptors(), 3u);
    UINT32 no_end = 0;
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 128, &no_end), 0xC86A2014u);
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 128, nullptr), 0u);
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 128, nullptr), 0xC86A2014u);
    // Released, the hardware sends them all and the count reclaims their
    // buffers.
    ASSERT_EQ(HuxWriteMacRegister32(handle, 0x04A80, 1), 0u);
    EXPECT_EQ(board_->rings().counters().tx_packets, 29u);
    EXPECT_EQ(FreeDescriptors(), 31u);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), 128u);
}

TEST_F(TransmitTest, CountsByEveryMethod) {
    // A freshly set-up ring of 64: 63 free by descriptor write-back.
    ASSERT_EQ(HuxFreeTransmitResources(handle), 0u);
    ASSERT_EQ(HuxAllocateTransmitResources(handle, 64, nullptr), 0u);
    ASSERT_EQ(_HuxQuorinSetupTransmitStructuresPerQueue(handle, &Tx(), 0), 0u);
    EXPECT_EQ(Tx().TxDescCount, 64u);
    EXPECT_EQ(FreeDescriptors(), 63u);
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, TRUE), 0u);
    EXPECT_EQ(FreeDescriptors(), 63u);
    // Head write-back: the word's bus address with bit 0 in the queue's
    // write-back register; confirmation as soon as the word equals the tail.
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
    ASSERT_EQ(_HuxQuorinSetupTransmitStructuresPerQueue(handle, &Tx(), 0), 0u);
    EXPECT_EQ(Reg(TxReg(0, 0x38)), static_cast<uint32_t>(Tx().TxHeadPhysical) | 1u);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 10, nullptr), 0u);
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, Tx().TxHeadVirtual, 4);
    EXPECT_EQ(head, 1u);
    EXPECT_EQ(FreeDescriptors(), 63u);
    // A head word outside the ring counts as nothing free.
    head = 64;
    (void)HuxUtoKMemcpy(Tx().TxHeadVirtual, &head, 4);
    EXPECT_EQ(FreeDescriptors(), 0u);
    // The supported methods.
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, TRUE), 7u);
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, FALSE), 3u);
    EXPECT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, FALSE), 1u);
}

TEST_F(TransmitTest, ATransmitThatNeverCompletesTimesOut) {
    board_->faults().tx_never_completes = true;
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 50, nullptr), 0xC86A2024u);
    // A confirmation of no rounds times out at once.
    ASSERT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 128, nullptr), 0u);
    EXPECT_EQ(_HuxQuorinConfirmTransmit(handle, &Tx(), 0, 0), 0xC86A2024u);
}

TEST_F(TransmitTest, RefusalsLeaveTheRingAsItWas) {
    // A frame longer than a pool buffer is refused before a buffer is taken.
    std::vector<uint8_t> big(0x4001, 0);
    const UINT32 free_buffers = _HuxGetTransmitBufferCount(handle);
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, big.data(), 0x4001, nullptr), 1u);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), free_buffers);
    UINT32 count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, big.data(), 0x4001, 0x4001, &count), 1u);
    // A tail register beyond the ring: the staged load and transmit read it
    // again and then give up without writing a descriptor.
    board_->faults().tx_tail_reads = 40;
    count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, frame.data(), 128, 128, &count), 0xC86A2014u);
    EXPECT_EQ(Tx().BufferIndex[0], 0xFFFFFFFFu);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), free_buffers);
    count = 4;
    EXPECT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 0, &count), 0xC86A2014u);
    EXPECT_EQ(Tx().TxNextAvailDesc, 0u);
    board_->faults().tx_tail_reads = 0xFFFFFFFF;
    EXPECT_EQ(board_->rings().counters().tx_packets, 0u);
}

TEST_F(TransmitTest, APacketCountPastAnyIndexArrayLoadsWhatThePoolHolds) {
    // 0x40000004 one-byte packets: an index array of four bytes a packet
    // would pass what a 32-bit size holds; the load takes no more than the
    // pool's buffers, into an array of that many.
    std::vector<uint8_t> data(handle->TxControl.Count, 0x5A);
    UINT32 count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, data.data(), 0x40000004u, 1, &count), 0u);
    EXPECT_EQ(count, 4u);
}

} // namespace
} // namespace tengig_test
