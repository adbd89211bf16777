// The VXLAN and NVGRE tests on the feature stand-in: the offload tests'
// two passes (bad checksums flagged on receive, inner and outer checksums
// inserted on transmit) and the filter tests' steering of tunnelled frames
// to queue 1, passing on the cooperating stand-in and failing with their
// code and line on each fault.
#include "tests/features/offload_fixture.h"

// Its own namespace: the program's sources are compiled in batches.
namespace tunnel_test {
namespace {

using feature_test::OffloadTest;
using sim::feature::OffloadFaults;

using Routine = HUX_STATUS (*)(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS*, HUX_LINK_SETTINGS*, UINT32*);

struct TunnelCase {
    const char* name;
    Routine routine;
    bool vxlan;
    bool OffloadFaults::*fault; // nullptr: the cooperating stand-in
    HUX_STATUS status;
    const char* line;
};

const TunnelCase kCases[] = {
    {"VxlanOffload", _BrevGenericTestVxlanOffload, true, nullptr, 0, nullptr},
    {"NvgreOffload", _BrevGenericTestNvgreOffload, false, nullptr, 0, nullptr},
    {"VxlanFiltering", _BrevGenericTestVxlanFiltering, true, nullptr, 0, nullptr},
    {"NvgreFiltering", _BrevGenericTestNvgreFiltering, false, nullptr, 0, nullptr},
    {"VxlanOffloadErrorFlagMissing", _BrevGenericTestVxlanOffload, true, &OffloadFaults::error_flag_missing,
     0x486B701Au, "Rx offload failed - no checksum corruption detected."},
    {"NvgreOffloadChecksumLeftWrong", _BrevGenericTestNvgreOffload, false, &OffloadFaults::checksum_left_wrong,
     0x486B701Au, "Tx offload failed - checksum corruption detected."},
    {"VxlanFilteringNotSteered", _BrevGenericTestVxlanFiltering, true, &OffloadFaults::tunnel_not_steered, 0xC86B7014u,
     "Received in default queue instead."},
    {"NvgreFilteringNotSteered", _BrevGenericTestNvgreFiltering, false, &OffloadFaults::tunnel_not_steered, 0xC86B7014u,
     "Received in default queue instead."},
};

class TunnelTest : public OffloadTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(TunnelTest, JudgesTheStandIn) {
    const TunnelCase& c = GetParam();
    if (c.fault != nullptr)
        offload->faults.*c.fault = true;
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF020001u);
    EXPECT_EQ(c.routine(node, &p, nullptr, &stop), c.status);
    if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line));
    }
    EXPECT_TRUE(port->stopped);
    EXPECT_EQ(port->offload_mode, 0u);
    // The tunnel port and the filters are taken away on every path.
    EXPECT_FALSE(offload->tunnel_filters);
    for (UINT16 tunnel : offload->udp_tunnels) {
        EXPECT_EQ(tunnel, 0u);
    }
    // The payload pattern stays as the caller set it.
    EXPECT_EQ(p.PacketFormat & 0xFFFFu, 1u);
}

INSTANTIATE_TEST_SUITE_P(Tunnels, TunnelTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TunnelCountsTest = TunnelTest;

TEST_F(OffloadTest, TheThirdKindsSctpCrcIsLeftToTheAdapterInBothTunnels) {
    // Frame 1 is of the third kind: without its CRC it comes back flagged
    // in the receive pass, and with the CRC the stand-in inserts it passes
    // in the transmit pass.
    for (const Routine routine : {_BrevGenericTestNvgreOffload, _BrevGenericTestVxlanOffload}) {
        port->counters.transmitted = 0;
        BREV_TXRX_PARAMETERS p = Block(1, 0xFF020001u);
        EXPECT_EQ(routine(node, &p, nullptr, &stop), 0u);
        EXPECT_EQ(port->counters.transmitted, 200u);
    }
}

TEST_F(TunnelCountsTest, TheOffloadTestSendsAHundredFramesInEachPass) {
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF020001u);
    EXPECT_EQ(_BrevGenericTestVxlanOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 200u);
    // Kinds 1, 2, 3 for the first frames: 0 kind 1, 1 and 2 kind 3, 3 kind 2.
    ASSERT_GE(port->offload_modes.size(), 4u);
    EXPECT_EQ(port->counters.received, 200u);
}

TEST_F(TunnelCountsTest, TheFilterTestSteersFiveHundredFrames) {
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF020001u);
    EXPECT_EQ(_BrevGenericTestNvgreFiltering(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 500u);
    // Of 500 frames, the plain ones are those neither a multiple of 7 nor of
    // 5 nor of 3.
    UINT64 plain = 0;
    for (UINT32 i = 0; i < 500; ++i)
        if (i % 7 != 0 && i % 5 != 0 && i % 3 != 0)
            ++plain;
    EXPECT_EQ(offload->counters.tunnels_steered, 500u - plain);
}

TEST_F(TunnelCountsTest, VxlanRunsWhenTheTunnelPortCallsAreNotImplemented) {
    node->AdapterHandle->NdiFunctions.HuxFuncAddUdpTunnel = nullptr;
    node->AdapterHandle->NdiFunctions.HuxFuncDelUdpTunnel = nullptr;
    node->AdapterHandle->NdiFunctions.HuxFuncConfigureVxlanUdpPort = nullptr;
    offload->vxlan_port = 1023; // the stand-in knows the test's port on its own
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF020001u);
    EXPECT_EQ(_BrevGenericTestVxlanOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 200u);
}

} // namespace
} // namespace tunnel_test
