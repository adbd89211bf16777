// The first generation's first silicon revision on a board that stores
// every ring dword complemented: the eight variant slots, the complemented
// armed receive ring, the loopback round trip through the variants, the
// staged batch, and confirmation that never fails.
#include <vector>

#include "core/huxtxpool.h"
#include "datapath_fixture.h"
#include "models/tengig/tengig_variants.h"

namespace tengig_test {
namespace {

// Sends and receives frames through the public calls and checks both what callers see and what
// lies in ring memory. SetUp gives each test a started adapter with the MAC looped back, so a
// frame sent on queue 0 can be received there again. RingDescriptor reads a ring slot as stored,
// complement included, while the descriptors from Receive are checked in their logical form. Fn
// turns a function pointer into a plain address so that table slots and functions can be compared.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

class Revision0Test : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        // The board must be in place before the driver starts and the adapter is opened, because
        // the revision it reports leads to the MAC type checked below.
        sim::TengigBoardConfig config = sim::TengigConfigFor(0x10C6);
        config.revision_id = 0;
        config.complemented_descriptors = true;
        board_ = Place(kBoard, sim::MakeTengigBoard(config));
        StartWithDriver();
        handle = OpenBoard(kTxRxFlags);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(handle->HuxMacType, 0x30001u);
        ASSERT_EQ(HuxStartAdapter(handle), 0u);
        EnableUnits(handle);
        MacLoopback(handle);
    }
    // Only the address of the slot is computed here; the read itself is left to HuxKtoUMemcpy. The
    // complement is not undone, so callers compare against inverted values.
    HUX_GENERIC_DESCRIPTOR RingDescriptor(bool transmit, UINT32 index) {
        auto* ring = static_cast<HUX_GENERIC_DESCRIPTOR*>(transmit ? Interface(handle)->TxControl[0].TxDescVirtual
                                                                   : Interface(handle)->RxControl[0].RxDescVirtual);
        HUX_GENERIC_DESCRIPTOR copy{};
        (void)HuxKtoUMemcpy(&copy, &ring[index], sizeof(copy));
        return copy;
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(Revision0Test, TheVariantsFillTheirSlots) {
    const HUX_NDI_FUNCTION_TABLE& t = handle->NdiFunctions;
    EXPECT_EQ(Fn(t.HuxFuncTransmitDataOnQueueAndConfirm), Fn(_HuxQuorinGesmaroRev0TransmitDataOnQueueAndConfirm));
    EXPECT_EQ(Fn(t.HuxFuncLoadPackets), Fn(_HuxQuorinGesmaroRev0LoadPackets));
    EXPECT_EQ(Fn(t.HuxFuncTransmitPackets), Fn(_HuxQuorinGesmaroRev0TransmitPackets));
    EXPECT_EQ(Fn(t.HuxFuncGetReceiveResourceCountOnQueue), Fn(_HuxQuorinGesmaroRev0GetReceiveResourceCountOnQueue));
    EXPECT_EQ(Fn(t.HuxFuncTransmitDataAndDescriptorOnQueue), Fn(_HuxQuorinGesmaroRev0TransmitDataAndDescriptorOnQueue));
    EXPECT_EQ(Fn(t.HuxFuncReceiveDataAndDescriptorOnQueue), Fn(_HuxQuorinGesmaroRev0ReceiveDataAndDescriptorOnQueue));
    EXPECT_EQ(Fn(t.HuxFuncSetHwMacAddressPacketClassification),
              Fn(_HuxQuorinGesmaroRev0SetHwMacAddressPacketClassification));
    EXPECT_EQ(Fn(t.HuxFuncGetTransmitDescriptorCountOnQueue),
              Fn(_HuxQuorinGesmaroRev0GetTransmitDescriptorCountOnQueue));
    // The last four slots hold functions outside the Rev0 set, so a variant placed in one slot too
    // many fails here.
    EXPECT_EQ(Fn(t.HuxFuncGetAdapterStatistics), Fn(_HuxQuorinGetAdapterStatistics));
    EXPECT_EQ(Fn(t.HuxFuncGetTransmitResourceCountOnQueue), Fn(_HuxGetTransmitResourceCountOnQueue));
    EXPECT_EQ(Fn(t.HuxFuncTransmitDataAndDescOnQueueAndConfirm), Fn(_HuxQuorinTransmitDataAndDescOnQueueAndConfirm));
    EXPECT_EQ(Fn(t.HuxFuncEnableTxRoundRobinQueue), Fn(_HuxQuorinGesmaroEnableRoundRobinTxQueue));
}

TEST_F(Revision0Test, TheArmedRingIsComplemented) {
    const HUX_GENERIC_DESCRIPTOR armed = RingDescriptor(false, 5);
    const UINT64 buffer = Interface(handle)->RxControl[0].RxBuffersPhysical[5];
    // An armed descriptor is the buffer address followed by zeros, so its complement is the
    // inverted address and then all ones. Dword 1 reading all ones also means the buffer lies
    // below 4 GiB.
    EXPECT_EQ(armed.LowPart, ~buffer);
    EXPECT_EQ(_HuxQuorinDescDword(&armed, 1), 0xFFFFFFFFu);
    EXPECT_EQ(armed.HighPart, ~UINT64{0});
}

TEST_F(Revision0Test, LoopbackRoundTripsThroughTheVariants) {
    for (HUX_DESCRIPTOR_TYPE type : {HUX_DESC_LEGACY, HUX_DESC_ADVANCED}) {
        ASSERT_EQ(HuxSetTxDescriptorType(handle, type), 0u);
        ASSERT_EQ(HuxSetRxDescriptorType(handle, type), 0u);
        // More frames than the receive ring holds, so re-armed descriptors
        // are used again.
        for (UINT32 n = 0; n < 70; ++n) {
            SCOPED_TRACE(n);
            // Sizes run from 60 to 2613 bytes (60 + 37 * 69), so each frame of a pass has its own
            // length.
            const UINT32 size = 60 + 37 * n;
            const std::vector<uint8_t> frame = Frame(size, Station(), static_cast<uint8_t>(n));
            ASSERT_EQ(
                HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), size, 100, nullptr),
                0u);
            UINT32 waiting = 0;
            ASSERT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &waiting), 0u);
            // Each frame is received before the next is sent, so exactly one waits however far the
            // ring has advanced.
            EXPECT_EQ(waiting, 1u);
            const Received received = Receive(handle, 0);
            ASSERT_EQ(received.status, 0u);
            EXPECT_EQ(received.flags, 0x1u);
            EXPECT_EQ(received.bytes, frame);
            // The descriptor handed back is the logical write-back.
            EXPECT_EQ(_HuxQuorinDescDword(&received.descriptor, type == HUX_DESC_LEGACY ? 2 : 3) & 0xFFFFu, size);
        }
    }
    EXPECT_EQ(board_->counters().frames_looped, 140u);
    ExpectNoDmaFault();
    // Nothing waits: the variant answers resource unavailable.
    EXPECT_EQ(Receive(handle, 0).status, 0xC86A2014u);
}

TEST_F(Revision0Test, StagedBatchAndConfirmation) {
    const std::vector<uint8_t> frame = Frame(100, Station(), 1);
    std::vector<uint8_t> frames = frame;
    UINT32 count = 4;
    // One 100-byte frame serves for all four packets, which is why each frame received below
    // equals it.
    ASSERT_EQ(HuxLoadPackets(handle, 0, frames.data(), 100, 100, &count), 0u);
    HUX_GENERIC_DESCRIPTOR loaded = RingDescriptor(true, 0);
    // Undoing the complement gives 1 in dword 3 and 0x0B000064 in dword 2, whose low bits are the
    // length 100.
    EXPECT_EQ(_HuxQuorinDescDword(&loaded, 3), 0xFFFFFFFEu);
    EXPECT_EQ(_HuxQuorinDescDword(&loaded, 2), ~(0x0B000000u | 100u));
    // The count is passed by pointer and read back after the call, so it is set again first. No
    // data is passed: the call sends what HuxLoadPackets staged, so the load has to come before
    // it.
    count = 4;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 0, &count), 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(board_->counters().frames_looped, 4u);
    for (int i = 0; i < 4; ++i) {
        const Received received = Receive(handle, 0);
        ASSERT_EQ(received.status, 0u);
        EXPECT_EQ(received.bytes, frame);
    }
    // Confirmation never fails: a Timeout of 0, and a transmit that never
    // completes, both answer 0 and give no buffer back.
    QUORIN_TX_CONTROL_STRUCT& tx = Interface(handle)->TxControl[0];
    ASSERT_EQ(HuxTransmitDataOnQueue(handle, 0, frames.data(), 100, nullptr), 0u);
    EXPECT_EQ(_HuxQuorinGesmaroRev0ConfirmTransmit(handle, &tx, 0, 0), 0u);
    // The slot just used is the one before TxNextAvailDesc. The subtraction needs a nonzero index,
    // which holds this early in the ring. An entry of 0xFFFFFFFF would mean the buffer had been
    // given back.
    EXPECT_NE(tx.BufferIndex[tx.TxNextAvailDesc - 1], 0xFFFFFFFFu);
    // Set only after the batch, whose frames have to complete. As confirmation answers 0 either
    // way, that status alone does not prove a frame went out; the tests rely on the loop counter
    // and the received bytes for that.
    board_->faults().tx_never_completes = true;
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frames.data(), 100, 20, nullptr), 0u);
    EXPECT_NE(tx.BufferIndex[tx.TxNextAvailDesc - 1], 0xFFFFFFFFu);
    // The classification variant touches no receive-address entry.
    const UINT32 rah0 = Reg(0x05404);
    ASSERT_EQ(HuxSetHwMacAddressPacketClassification(handle, TRUE), 0u);
    EXPECT_EQ(Reg(0x05404), rah0);
    // Of the two low bits, bit 0 must be set and bit 1 clear.
    EXPECT_EQ(Reg(0x0581C) & 0x3u, 0x1u);
    // Within the mask, bit 10 must be set and bits 8 and 9 clear.
    EXPECT_EQ(Reg(Board::kFctrl) & 0x700u, 0x400u);
}

} // namespace
} // namespace tengig_test
