// MAC-loopback round trips on the 10-gigabit board: frames from 60 bytes up
// to the largest packet come back byte for byte on queue 0 with flag 0x1,
// for both descriptor types and every transmit resource method, with DMA
// memory mapped into the process and with it reached through the driver's
// copy requests.
#include <vector>

#include "datapath_fixture.h"

namespace tengig_test {
namespace {

struct MethodCase {
    const char* name;
    HUX_RESOURCE_METHOD method;
};
const MethodCase kMethods[] = {
    {"default", HUX_RESOURCE_DEFAULT},
    {"descriptor write-back", HUX_RESOURCE_WRITEBACK},
    {"head/tail math", HUX_RESOURCE_HEAD_TAIL_MATH},
    {"head write-back", HUX_RESOURCE_HEAD_WRITEBACK},
};

class LoopbackTest : public TengigDataPathTest {
  protected:
    // Every descriptor type, method and size on one opened adapter.
    void RoundTrips() {
        HUX_ADAPTER_HANDLE handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        EnableUnits(handle);
        MacLoopback(handle);
        ASSERT_TRUE(board_->data_path().mac_loopback());
        UINT32 largest = 0;
        ASSERT_EQ(HuxGetMaxPacketSize(handle, &largest), 0u);
        const std::vector<UINT32> sizes = {60, 61, 1514, 9018, largest};
        uint8_t seed = 0;
        for (HUX_DESCRIPTOR_TYPE type : {HUX_DESC_LEGACY, HUX_DESC_ADVANCED}) {
            ASSERT_EQ(HuxSetTxDescriptorType(handle, type), 0u);
            ASSERT_EQ(HuxSetRxDescriptorType(handle, type), 0u);
            for (const MethodCase& m : kMethods) {
                SCOPED_TRACE(m.name);
                ASSERT_EQ(HuxSetResourceCalculationMethod(handle, m.method, TRUE), 0u);
                // The ring is programmed again for the method (head write-back
                // needs its address).
                ASSERT_EQ(_HuxQuorinSetupTransmitStructuresPerQueue(handle, &Interface(handle)->TxControl[0], 0), 0u);
                for (UINT32 size : sizes) {
                    SCOPED_TRACE(size);
                    const std::vector<uint8_t> frame = Frame(size, Station(), ++seed);
                    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), size,
                                                               1000, nullptr),
                              0u);
                    const Received received = Receive(handle, 0);
                    ASSERT_EQ(received.status, 0u);
                    EXPECT_EQ(received.flags, 0x1u);
                    EXPECT_EQ(received.bytes, frame);
                }
            }
        }
        EXPECT_EQ(board_->counters().frames_looped, 2u * 4u * sizes.size());
        EXPECT_EQ(board_->counters().frames_sent, 0u);
        // Nothing is left waiting.
        UINT32 waiting = 99;
        EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &waiting), 0u);
        EXPECT_EQ(waiting, 0u);
        ExpectNoDmaFault();
    }
};

TEST_F(LoopbackTest, MappedMemory) { RoundTrips(); }

TEST_F(LoopbackTest, MemoryThroughTheDriver) {
    host.set_env("MAP_USER_MODE", "0");
    RoundTrips();
}

// Without loopback the frame leaves on the wire, and a frame the wire
// brings arrives on queue 0.
TEST_F(LoopbackTest, TheWireCarriesFramesBothWays) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    EnableUnits(handle);
    board_->wire().hold();
    const std::vector<uint8_t> frame = Frame(100, {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03}, 9);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), 100, 1000, nullptr), 0u);
    ASSERT_EQ(board_->wire().sent().size(), 1u);
    std::vector<uint8_t> sent = board_->wire().sent().front();
    ASSERT_TRUE(sim::frame::fcs_valid(sent));
    sent.resize(sent.size() - 4);
    EXPECT_EQ(sent, frame);

    const std::vector<uint8_t> incoming = Frame(200, Station(), 3);
    board_->wire().inject(incoming);
    const Received received = Receive(handle, 0);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.flags, 0x1u);
    EXPECT_EQ(received.bytes, incoming);
    // The statistics counted both.
    EXPECT_EQ(board_->registers().read(0x040D4), 1u); // total transmitted
    EXPECT_EQ(board_->registers().read(0x040D0), 1u); // total received
    ExpectNoDmaFault();
}

} // namespace
} // namespace tengig_test
