// Flow-director and 5-tuple steering on the feature stand-in: each frame
// lands in the queue its filter names, frames that match none in the drop
// or default queue; the tests fail with their code when the filters are
// ignored. The set-up routines fill what the adapter holds and no more.
#include <cstring>
#include <functional>

#include "steering_fixture.h"

namespace {

using sim::feature::SteeringFaults;
using sim::feature::SteeringSettings;
using steering_test::SteeringTest;

struct FilterCase {
    const char* name;
    std::function<void(SteeringFaults&)> inject;
    HUX_STATUS expected;
    const char* line; // the failure line, "" when it passes
};

class FlowDirectorTest : public SteeringTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FlowDirectorTest, MatchFramesLandInTheirFilterQueue) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    BREV_TXRX_PARAMETERS p = Block(HUX_OFFLOAD_FLOW_DIRECTOR);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestFlowDirectorOffload(node, &p, nullptr, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    EXPECT_EQ(HuxGetCurrentRxQueue(node->AdapterHandle), 0u);
    EXPECT_TRUE(adapter->port(0).stopped);
    if (GetParam().expected == 0) {
        // Pass 0: the four match frames; pass 1: four match and four
        // no-match frames.
        EXPECT_EQ(adapter->port(0).counters.received, 12u);
    }
}

const FilterCase kFlowDirectorCases[] = {
    {"Cooperating", [](SteeringFaults&) {}, 0, ""},
    {"FiltersIgnored", [](SteeringFaults& f) { f.filters_ignored = true; }, 0xC86B7014u,
     "No packet received in Flow Director offload test."},
};
INSTANTIATE_TEST_SUITE_P(Faults, FlowDirectorTest, ::testing::ValuesIn(kFlowDirectorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SteeringTest, FlowDirectorFiltersAreProgrammedOnePerSlot) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    HUX_FLOWDIRECTOR_FILTER_INFO filters[4] = {};
    HUX_FLOWDIRECTOR_INFO info{};
    info.FilterInfo = filters;
    ASSERT_EQ(_BrevConfigureFDFiltersForTest(node, &info), 0u);
    EXPECT_EQ(info.PacketType.ProtocolMask, 7u);
    EXPECT_EQ(info.DeleteAll, TRUE);
    for (UINT32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(filters[i].FlowId.VlanId, i + 1);
        EXPECT_EQ(filters[i].FlowId.SourceIp[3], i + 1);
        EXPECT_EQ(filters[i].FlowId.DestIp[3], 0x101 + i);
        EXPECT_EQ(filters[i].FlowId.SourcePort, 0x101 + i);
        EXPECT_EQ(filters[i].FlowId.DestPort, i + 1);
        EXPECT_EQ(filters[i].FlowId.FlexBytes, 0x800);
        EXPECT_EQ(filters[i].FlowId.FlowType, i & 1);
        EXPECT_EQ(filters[i].RxQueue, (i + 1) % 4);
        EXPECT_EQ(filters[i].QueueEnable, TRUE);
    }
}

class TupleTest : public SteeringTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TupleTest, MatchFramesLandInTheirFilterOrDefaultQueue) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    BREV_TXRX_PARAMETERS p = Block(HUX_OFFLOAD_TUPLE_FILTERS);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestTupleOffload(node, &p, nullptr, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    EXPECT_EQ(p.EnableOffloads, 0u);
    EXPECT_EQ(adapter->port(0).offload_mode, 0u);
    if (GetParam().expected == 0) {
        EXPECT_EQ(adapter->port(0).counters.received, 8u);
    }
}

const FilterCase kTupleCases[] = {
    {"Cooperating", [](SteeringFaults&) {}, 0, ""},
    {"FiltersIgnored", [](SteeringFaults& f) { f.filters_ignored = true; }, 0xC86B7014u,
     "No packet received in 5 Tuple offload test."},
};
INSTANTIATE_TEST_SUITE_P(Faults, TupleTest, ::testing::ValuesIn(kTupleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SteeringTest, FiveTupleSetUpFillsOnlyWhatTheAdapterHolds) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // The adapter holds four filters; the caller asks for six. Guard
    // entries behind the four stay untouched.
    HUX_5TUPLE_FILTER_INFO filters[6] = {};
    std::memset(&filters[4], 0xA5, 2 * sizeof(HUX_5TUPLE_FILTER_INFO));
    HUX_5TUPLE_INFO info{};
    info.FilterInfo = filters;
    info.NoOfFilterToInit = 6;
    EXPECT_EQ(BrevInitMultiple5TupleFilters(&handle, &info), 0u);
    for (UINT32 j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(filters[j].ProtocolType, j % 3);
        EXPECT_EQ(filters[j].RxQueue, j % 4);
        EXPECT_EQ(filters[j].Mask, j % 31);
        EXPECT_EQ(filters[j].Priority, j % 7 + 1);
        EXPECT_EQ(filters[j].QueueEnable, TRUE);
    }
    for (UINT32 j = 4; j < 6; ++j)
        EXPECT_EQ(filters[j].Priority, 0xA5);
    // Without an array one of the adapter's size is made and left unfilled.
    HUX_5TUPLE_INFO empty{};
    empty.NoOfFilterToInit = 2;
    EXPECT_EQ(BrevInitMultiple5TupleFilters(&handle, &empty), 0u);
    ASSERT_NE(empty.FilterInfo, nullptr);
    EXPECT_EQ(empty.FilterInfo[0].QueueEnable, FALSE);
    HUX_FREE(empty.FilterInfo);
    EXPECT_EQ(BrevInitMultiple5TupleFilters(nullptr, &info), 1u);
}

} // namespace
