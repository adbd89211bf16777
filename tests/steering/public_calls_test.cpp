// The public test calls reach the steering tests through the stand-in
// family's slots and pass on the cooperating stand-in.
#include <functional>

#include "steering_fixture.h"

namespace {

using steering_test::SteeringTest;

struct CallCase {
    const char* name;
    // Gives the calls one shape, node and stop flag, so that those with an extra parameter
    // argument and those without fit the same table.
    std::function<HUX_STATUS(BREV_ADAPTER_NODE*, UINT32*)> call;
};

class PublicCallTest : public SteeringTest, public ::testing::WithParamInterface<CallCase> {
  protected:
    // One function serves every row of the table, so a change here must suit all the calls: eight
    // queues, as the FCoE fixture uses, and an offload mask with bits 28 to 31 clear.
    std::vector<sim::feature::FeatureConfig> Functions() override {
        sim::feature::FeatureConfig config;
        config.queues = 8;
        // The stand-in parses plain Ethernet frames: no CTS or SIA tags.
        config.offloads = 0x0FFFFFFFu;
        return {config};
    }
};

TEST_P(PublicCallTest, PassesThroughTheFamilySlot) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    // Stays 0 throughout, so each call has to finish by itself.
    UINT32 stop = 0;
    EXPECT_EQ(GetParam().call(node, &stop), 0u);
}

const CallCase kCalls[] = {
    {"Rss", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevTestRss(n, nullptr, s); }},
    {"FlowDirector", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevTestFlowDirectorOffload(n, nullptr, s); }},
    {"Tuple", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevTestTupleOffload(n, nullptr, s); }},
    {"Rsc", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevTestRscOffload(n, nullptr, s); }},
    {"Fcoe", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevTestFcoeTxRxFeatures(n, nullptr, s); }},
    {"Vmdq", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevTestVMDqSupportInHw(n, nullptr, s); }},
    {"RxFilter", [](BREV_ADAPTER_NODE* n, UINT32* s) { return BrevPreconfiguredRxFilterTest(n, s); }},
};
// The row's name becomes the test's suffix, so a new row needs a unique name of letters and
// digits, which GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Calls, PublicCallTest, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
