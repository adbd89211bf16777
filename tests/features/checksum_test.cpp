// The checksum tests on the feature stand-in: receive checksum validation
// (the family's slot 10 reads the adapter's indications) and transmit
// checksum insertion, passing on the cooperating stand-in and failing with
// their code and line on each of its faults.
#include <algorithm>

#include "tests/features/offload_fixture.h"

namespace {

using feature_test::OffloadTest;
using sim::feature::OffloadFaults;

// Pointing to a member of OffloadFaults lets one test body switch on whichever fault a row names,
// so a new fault needs a table row and no new test. The status and the log line are both compared,
// because different faults may share a status, as both receive rows do.
struct FaultCase {
    const char* name;
    bool OffloadFaults::*fault;
    HUX_STATUS status;
    const char* line;
};

class ChecksumTest : public OffloadTest {};

TEST_F(ChecksumTest, TheReceiveTestPassesOnBothPassesAndLeavesTheAdapterStopped) {
    // The block asks for 6 frames and the test makes two passes with it, hence 12 transmitted
    // below.
    BREV_TXRX_PARAMETERS p = Block(6, 0xFF1F0001u, HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    EXPECT_EQ(_BrevGenericTestRxChecksumOffload(node, &p, nullptr, &stop), 0u);
    // Six good frames, then six with the corrupted checksum, sent as such.
    EXPECT_EQ(port->counters.transmitted, 12u);
    // Index 6 is the first frame of the second pass, after the good frames 0 to 5, so this flag
    // word belongs to a frame sent with the corrupted checksum.
    EXPECT_EQ(port->sent[6].flags, 0x11u);
    EXPECT_TRUE(port->stopped);
    EXPECT_EQ(port->offload_mode, 0u);
    EXPECT_EQ(port->link_resets.back().LoopbackMode, HUX_LOOPBACK_MODE_NONE);
}

TEST_F(ChecksumTest, TheReceiveTestWithNoFramesSendsNothingAndPasses) {
    BREV_TXRX_PARAMETERS p = Block(0, 0xFF1F0001u, HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    // A count of 0 must end in success. With nothing sent there is no frame to miss, unlike the
    // missing-frame test below, where 3 are asked for and one is lost.
    EXPECT_EQ(_BrevGenericTestRxChecksumOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 0u);
}

const FaultCase kReceiveFaults[] = {
    {"ExaminedFlagMissing", &OffloadFaults::examined_flag_missing, 0x486B701Au,
     "IPv4 checksum test failed to set IPCS in RX descriptor."},
    {"ErrorFlagMissing", &OffloadFaults::error_flag_missing, 0x486B701Au,
     "IPv4 invalid checksum test failed to set IPE bit in RX descriptor correctly."},
};

class ReceiveChecksumFaultTest : public OffloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReceiveChecksumFaultTest, FailsWithItsCodeAndLine) {
    // The dot binds tighter than the .* operator, so GetParam().fault is read first and then
    // applied to the faults of this test's feature. The fault has to be set before the run starts.
    offload->faults.*GetParam().fault = true;
    BREV_TXRX_PARAMETERS p = Block(3, 0xFF1F0001u, HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    EXPECT_EQ(_BrevGenericTestRxChecksumOffload(node, &p, nullptr, &stop), GetParam().status);
    EXPECT_TRUE(Logged(GetParam().line));
    // The adapter must end up stopped on the failing path too.
    EXPECT_TRUE(port->stopped);
}

// The row's name becomes the suffix of the test name, so it may hold only letters and digits and
// must differ within the table.
INSTANTIATE_TEST_SUITE_P(Faults, ReceiveChecksumFaultTest, ::testing::ValuesIn(kReceiveFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChecksumTest, TheReceiveTestReportsAMissingFrame) {
    port->faults.transmit_failures[0] = 0xC86A2024u; // the first frame never leaves
    BREV_TXRX_PARAMETERS p = Block(3, 0xFF1F0001u, HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    // The answer is the test's own code for a frame that did not arrive, not the 0xC86A2024
    // injected into the transmit call.
    EXPECT_EQ(_BrevGenericTestRxChecksumOffload(node, &p, nullptr, &stop), 0xC86B7014u);
    EXPECT_TRUE(Logged("No packet received in IPV4 checksum test."));
}

TEST_F(ChecksumTest, TheTransmitTestPassesInItsThreePassesWithGrowingOffloads) {
    BREV_TXRX_PARAMETERS p = Block(4, 0);
    EXPECT_EQ(_BrevGenericTestTxChecksumOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 12u);
    // Each pass sets mode 0, then its flags: 1, 1|4, 1|4|8.
    const std::vector<HUX_OFFLOAD_CAPABILITIES> passes = {1, 0, 5, 0, 13};
    // The search wants the five modes next to each other and in this order, but allows other mode
    // changes before and after them. The values are sums of the flags: 1 + 4 = 5 and 1 + 4 + 8 =
    // 13.
    EXPECT_NE(std::search(port->offload_modes.begin(), port->offload_modes.end(), passes.begin(), passes.end()),
              port->offload_modes.end());
    EXPECT_EQ(p.PacketFormat, 0xFF080001u); // the last pass's format stays in the block
    EXPECT_TRUE(port->stopped);
    EXPECT_EQ(port->offload_mode, 0u);
    // The adapter inserted the checksums of every frame.
    EXPECT_EQ(offload->counters.checksums_inserted, 12u);
}

TEST_F(ChecksumTest, TheTransmitTestChoosesTheTagVariantOfEachPass) {
    // Layer 3 alone counts for TCP and UDP only when not the whole word.
    BREV_TXRX_PARAMETERS p = Block(0, 0, 0x20000001u);
    EXPECT_EQ(_BrevGenericTestTxChecksumOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(p.PacketFormat, 0xFF320001u);
    // The block is built anew for each case, since the run before has written its format into it.
    p = Block(0, 0, 0x30000000u);
    EXPECT_EQ(_BrevGenericTestTxChecksumOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(p.PacketFormat, 0xFF300001u);
    p = Block(0, 0, HUX_OFFLOAD_SIA);
    EXPECT_EQ(_BrevGenericTestTxChecksumOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(p.PacketFormat, 0xFF330001u);
}

const FaultCase kTransmitFaults[] = {
    {"ChecksumLeftWrong", &OffloadFaults::checksum_left_wrong, 0x486B701Au, "TX Checksum offload failure."},
};

class TransmitChecksumFaultTest : public OffloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransmitChecksumFaultTest, FailsWithItsCodeAndLine) {
    // The single transmit row follows the same pattern as the receive rows: set the fault, run,
    // then compare status, log line and stopped state.
    offload->faults.*GetParam().fault = true;
    BREV_TXRX_PARAMETERS p = Block(3, 0);
    EXPECT_EQ(_BrevGenericTestTxChecksumOffload(node, &p, nullptr, &stop), GetParam().status);
    EXPECT_TRUE(Logged(GetParam().line));
    EXPECT_TRUE(port->stopped);
}

INSTANTIATE_TEST_SUITE_P(Faults, TransmitChecksumFaultTest, ::testing::ValuesIn(kTransmitFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChecksumTest, TheTransmitTestTurnsAMissingFrameIntoAValidationFailure) {
    port->faults.transmit_failures[0] = 0xC86A2024u;
    BREV_TXRX_PARAMETERS p = Block(3, 0);
    // The same injected failure gives 0xC86B7014 in the receive test. Here the missing frame comes
    // back as the code of a wrong checksum, and just the log line tells the two apart.
    EXPECT_EQ(_BrevGenericTestTxChecksumOffload(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("No packet received in TX checksum offload test."));
}

} // namespace
