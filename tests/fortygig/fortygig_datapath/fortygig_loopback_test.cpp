// Frames through a started 40-gigabit function: the start leaves every
// queue it set up with a context the model finds, frames from 60 bytes to
// the largest packet come back byte for byte in MAC and switch loopback on
// both receive descriptor sizes and both transmit counting methods, and the
// stop quiesces the queues and frees the host memory cache.
#include "datapath_fixture.h"

namespace fortygig_loopback_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;

TEST_F(FortygigDataPathTest, StartGivesTheModelEveryQueueContext) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    EXPECT_FALSE(Hw(handle)->adapter_stopped);
    EXPECT_EQ(zantor->NumberOfTxQueues, 64u);
    EXPECT_EQ(zantor->QueueBaseIndex, 0u);
    // The host memory cache holds both objects' bases and counts.
    sim::FortygigHmcBlock& hmc = Model().hmc();
    EXPECT_EQ(hmc.object_count(sim::HmcObject::Tx, 0), 64u);
    EXPECT_EQ(hmc.object_count(sim::HmcObject::Rx, 0), 64u);
    // Queue 0 of each direction has its ring: the model read its context.
    const ZANTOR_TX_CONTROL_STRUCT& tx = zantor->TxControl[0];
    const ZANTOR_RX_CONTROL_STRUCT& rx = zantor->RxControl[0];
    const auto& tx_context = Model().queues().context(true, 0);
    const auto& rx_context = Model().queues().context(false, 0);
    ASSERT_TRUE(tx_context.has_value());
    ASSERT_TRUE(rx_context.has_value());
    EXPECT_EQ(tx_context->base, tx.TxDescPhysical);
    EXPECT_EQ(tx_context->length, 64u);
    EXPECT_EQ(rx_context->base, rx.RxDescPhysical);
    EXPECT_EQ(rx_context->length, 64u);
    EXPECT_EQ(rx_context->buffer_bytes, 0x3000u);
    EXPECT_TRUE(rx_context->strip_crc);
    EXPECT_FALSE(rx_context->wide);
    EXPECT_TRUE(Model().queues().running(true, 0));
    EXPECT_TRUE(Model().queues().running(false, 0));
    EXPECT_EQ(Model().reg(0x104000), 2u); // owner: physical function 0
    EXPECT_EQ(Model().reg(0x128000), 63u);
    EXPECT_EQ(Model().queues().counters().enabled_without_context, 0u);
    // The MAC configuration: 0x3000-byte frames with CRC.
    EXPECT_EQ(Model().firmware().link().max_frame_size, 0x3000);
    EXPECT_NE(Model().firmware().link().config & 0x04, 0);

    EXPECT_EQ(HuxStopAdapter(handle), 0u);
    EXPECT_TRUE(Hw(handle)->adapter_stopped);
    EXPECT_FALSE(Model().queues().running(true, 0));
    EXPECT_FALSE(Model().queues().running(false, 0));
    EXPECT_EQ(Hw(handle)->hmc.hmc_obj, nullptr);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// On the tools queue the start's commands hold the queue and give it
// back: it starts, and resets, and the queue is parked after each.
TEST_F(FortygigDataPathTest, ToolsQueueAdapterStartsAndResets) {
    board_ = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(0xE0000000);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(Hw(handle)->aq_dbg_ena);
    EXPECT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(Model().reg(0x80240), 0u);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
    EXPECT_TRUE(Model().queues().running(true, 0));
    EXPECT_EQ(HuxResetAdapter(handle), 0u);
    EXPECT_EQ(Model().reg(0x80240), 0u);
    EXPECT_TRUE(Model().queues().running(false, 0));
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

struct LoopCase {
    const char* name;
    HUX_RESOURCE_METHOD method;
    HUX_DESCRIPTOR_TYPE type;
    HUX_LOOPBACK_MODE loopback;
};

class FortygigLoopbackCases : public FortygigDataPathTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(FortygigLoopbackCases, FramesComeBackByteForByte) {
    const LoopCase& c = GetParam();
    HUX_ADAPTER_HANDLE handle = OpenStarted({}, c.method);
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle, c.loopback);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, c.type), 0u);
    if (c.type == HUX_DESC_ADVANCED) {
        const auto& context = Model().queues().context(false, 0);
        ASSERT_TRUE(context.has_value());
        EXPECT_TRUE(context->wide);
        EXPECT_EQ(context->length, 32u); // half the slots
    }
    UINT32 largest = 0;
    ASSERT_EQ(HuxGetMaxPacketSize(handle, &largest), 0u);
    EXPECT_EQ(largest, 0x3000u);
    for (const size_t length : {size_t{60}, size_t{61}, size_t{64}, size_t{1514}, size_t{4095}, size_t{largest}}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> frame = Frame(length, static_cast<uint8_t>(length));
        std::vector<uint8_t> sent = frame;
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), static_cast<UINT32>(length), 1000, nullptr),
                  0u);
        std::vector<uint8_t> received(0x4000, 0);
        UINT32 size = static_cast<UINT32>(received.size());
        UINT32 flags = 0;
        ASSERT_EQ(HuxReceiveDataOnQueue(handle, 0, received.data(), &size, &flags), 0u);
        received.resize(size);
        EXPECT_EQ(received, frame);
        EXPECT_EQ(flags, 1u);
    }
    EXPECT_TRUE(Model().dma().refusals().empty());
    EXPECT_EQ(Model().queues().rings().counters().refusals, 0u);
    const auto& counters = Model().queues().counters();
    EXPECT_EQ(c.loopback == HUX_LOOPBACK_MODE_MAC ? counters.mac_loopback : counters.switch_loopback, 6u);
    // Nothing is left to receive.
    std::vector<uint8_t> none(64);
    UINT32 size = 64;
    EXPECT_EQ(HuxReceiveDataOnQueue(handle, 0, none.data(), &size, nullptr), 0xC86A2014u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoad, FortygigLoopbackCases,
    ::testing::Values(LoopCase{"WriteBack16", HUX_RESOURCE_DEFAULT, HUX_DESC_LEGACY, HUX_LOOPBACK_MODE_MAC},
                      LoopCase{"HeadWord32", HUX_RESOURCE_HEAD_WRITEBACK, HUX_DESC_ADVANCED, HUX_LOOPBACK_MODE_MAC},
                      LoopCase{"Switch", HUX_RESOURCE_WRITEBACK, HUX_DESC_LEGACY, HUX_LOOPBACK_MODE_SWITCH}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// Without a loopback the frame goes to the wire; a held wire sees it with
// its FCS, and a frame the wire brings in is received.
TEST_F(FortygigDataPathTest, WithoutLoopbackFramesUseTheWire) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    Model().wire().hold();
    std::vector<uint8_t> frame = Frame(100, 7);
    std::vector<uint8_t> sent = frame;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), 100, 1000, nullptr), 0u);
    ASSERT_EQ(Model().wire().sent().size(), 1u);
    EXPECT_EQ(Model().wire().sent().front().size(), 104u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), Model().wire().sent().front().begin()));
    Model().wire().inject(frame);
    std::vector<uint8_t> received(256);
    UINT32 size = 256;
    ASSERT_EQ(HuxReceiveDataOnQueue(handle, 0, received.data(), &size, nullptr), 0u);
    received.resize(size);
    EXPECT_EQ(received, frame);
    // A frame to another station finds no filter of the VSI.
    std::array<uint8_t, 6> other = {0x02, 0, 0, 0, 0, 1};
    Model().wire().inject(hux_test::TestFrame(80, other));
    EXPECT_EQ(Model().queues().counters().dropped, 1u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace fortygig_loopback_test
