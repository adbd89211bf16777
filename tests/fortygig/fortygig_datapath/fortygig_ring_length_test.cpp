// The ring a 40-gigabit queue walks is the ring it was given: the queue
// context names a ring's length in 13 bits, so a ring of more descriptors
// than that is refused at allocation (before the transmit pool or any ring
// memory is taken) and a ring that fits is programmed with its own length.
#include <cctype>
#include <string>

#include "datapath_fixture.h"

namespace fortygig_ring_length_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;
using fortygig_datapath_test::kDataPathFlags;

constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;

struct RingCase {
    const char* name;
    bool transmit;
    HUX_DESCRIPTOR_TYPE type; // receive: the descriptor size the ring is built for
    UINT32 amount;
    UINT32 slots;       // the ring built, 0 = refused
    UINT32 descriptors; // the length the queue context carries
};

// clang-format off
const RingCase kRings[] = {
    {"transmit, largest ring",          true,  HUX_DESC_LEGACY,   8184,  8184, 8184},
    {"transmit, rounded to 8192",       true,  HUX_DESC_LEGACY,   8185,  0,    0},
    {"transmit, 8192",                  true,  HUX_DESC_LEGACY,   8192,  0,    0},
    {"transmit, 8200",                  true,  HUX_DESC_LEGACY,   8200,  0,    0},
    {"transmit, 65536",                 true,  HUX_DESC_LEGACY,   65536, 0,    0},
    {"receive, 1000",                   false, HUX_DESC_LEGACY,   1000,  1024, 1024},
    {"receive, rounded to 8192",        false, HUX_DESC_LEGACY,   8161,  0,    0},
    {"receive, 8224",                   false, HUX_DESC_LEGACY,   8224,  0,    0},
    {"receive 32-byte, 8192 slots",     false, HUX_DESC_ADVANCED, 8192,  8192, 4096},
    {"receive 32-byte, 16384 slots",    false, HUX_DESC_ADVANCED, 16384, 0,    0},
};
// clang-format on

class FortygigRingLengthTest : public FortygigDataPathTest, public ::testing::WithParamInterface<RingCase> {};

// Queue 0's ring is asked for through the public allocation call on the
// opened function and programmed by the start, as the diagnostics do.
TEST_P(FortygigRingLengthTest, QueueWalksTheRingItWasGiven) {
    const RingCase& c = GetParam();
    board_ = AddBoard(kBoard, {});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kDataPathFlags);
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    if (!c.transmit) {
        ASSERT_EQ(HuxSetRxDescriptorType(handle, c.type), 0u);
    }
    const HUX_STATUS status = c.transmit ? HuxAllocateTransmitResources(handle, c.amount, nullptr)
                                         : HuxAllocateReceiveResources(handle, c.amount, nullptr);
    if (c.slots == 0) {
        // Refused with nothing taken: no ring, no buffers, no pool.
        EXPECT_EQ(status, kAllocationFailed);
        EXPECT_EQ(zantor->TxControl[0].TxDescVirtual, nullptr);
        EXPECT_EQ(zantor->TxControl[0].TxHeadVirtual, nullptr);
        EXPECT_EQ(zantor->RxControl[0].RxDescVirtual, nullptr);
        EXPECT_EQ(zantor->RxControl[0].RxBuffersVirtual, nullptr);
        EXPECT_EQ(handle->TxControl.Buffers, nullptr);
        // The start then builds the default rings.
        ASSERT_EQ(HuxStartAdapter(handle), 0u);
        EXPECT_EQ(c.transmit ? zantor->TxControl[0].TxDescCount : zantor->RxControl[0].RxDescCount, 64u);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        return;
    }
    ASSERT_EQ(status, 0u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    UINT32 allocated = 0;
    EXPECT_EQ(c.transmit ? HuxGetTxResourceAllocationAmount(handle, &allocated)
                         : HuxGetRxResourceAllocationAmount(handle, &allocated),
              0u);
    EXPECT_EQ(allocated, c.slots);
    const auto& context = Model().queues().context(c.transmit, 0);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->length, c.descriptors);
    EXPECT_TRUE(HuxIsQueueEnabled(handle, 0, c.transmit ? TRUE : FALSE));
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rings, FortygigRingLengthTest, ::testing::ValuesIn(kRings),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A ring that fits with 32-byte descriptors keeps them: switching it back
// to 16-byte descriptors would name more descriptors than the context
// holds, and is refused with every queue left as it was.
TEST_F(FortygigDataPathTest, DescriptorTypeSwitchKeepsTheRingNameable) {
    board_ = AddBoard(kBoard, {});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kDataPathFlags);
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    ASSERT_EQ(HuxAllocateReceiveResources(handle, 8192, nullptr), 0u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY), 1u);
    for (UINT32 q = 0; q < zantor->NumberOfRxQueues; ++q)
        EXPECT_EQ(zantor->RxControl[q].DescriptorType, HUX_DESC_ADVANCED) << q;
    ASSERT_TRUE(Model().queues().context(false, 0).has_value());
    EXPECT_EQ(Model().queues().context(false, 0)->length, 4096u);
    EXPECT_TRUE(Model().queues().context(false, 0)->wide);
    EXPECT_TRUE(HuxIsQueueEnabled(handle, 0, FALSE));
    // A ring that fits either way still switches.
    ASSERT_EQ(_HuxZantorDisableQueue(handle, 0, HUX_RX_QUEUE), 0u);
    ASSERT_EQ(HuxFreeReceiveResources(handle), 0u);
    ASSERT_EQ(HuxAllocateReceiveResources(handle, 256, nullptr), 0u);
    EXPECT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY), 0u);
    EXPECT_EQ(zantor->RxControl[0].DescriptorType, HUX_DESC_LEGACY);
    ASSERT_TRUE(Model().queues().context(false, 0).has_value());
    EXPECT_EQ(Model().queues().context(false, 0)->length, 256u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace fortygig_ring_length_test
