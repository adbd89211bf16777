// The 100-megabit, first 10-gigabit and queue-pair boards' diagnostics run
// as a user runs them (BrevPerformDiagnosticTest on an adapter opened with
// the transmit/receive flag alone): what the dead-adapter sweep found on
// them, each on a healthy board and on the board it must fail on.
#include <cstdio>
#include <string>

#include "tests/family_minor/family_minor_fixture.h"
#include "tests/support/driver_log.h"

namespace minor_mends_test {
namespace {

using family_minor_test::FennicFamilyTest;
using family_minor_test::kTxRxFlags;
using family_minor_test::MellisFamilyTest;
using family_minor_test::SorvelFamilyTest;

HUX_STATUS RunTest(BREV_ADAPTER_NODE* node, UINT32 test) {
    UINT32 stop = 0;
    return BrevPerformDiagnosticTest(node, nullptr, 0, test, &stop, nullptr, nullptr);
}

// The preconfigured MAC loopback (5; the plain loopback, 17, runs it on
// this family's preferred MAC mode) stops on a receive write-back that
// flags an error and verifies every frame that comes back: a short run of
// its kind (random sizes and data) passes on a healthy board.
TEST_F(SorvelFamilyTest, MacLoopbackStoppingOnWriteBackErrorsPassesOnAHealthyBoard) {
    BREV_ADAPTER_NODE* node = OpenNode({}, kTxRxFlags, [](sim::SorvelBoard& b) { b.set_link(true); });
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p = family_minor_test::Block(200);
    p.StopOnDescWbError = TRUE;
    p.GenerateRandomPacketSize = TRUE;
    p.MinRandomPacketSize = 100;
    p.MaxRandomPacketSize = 1024;
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestMacLoopback(node, p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 200u);
}

// The EEPROM test reads every word of the part: on an adapter opened
// without the NVM flag the part is sized by the first read.
TEST_F(FennicFamilyTest, EepromTestWithoutTheNvmFlag) {
    BREV_ADAPTER_NODE* node = OpenNode({}, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RunTest(node, 1), 0u);
    board->nvm()[5] ^= 0x10;
    EXPECT_EQ(RunTest(node, 1), 0xC86B8006u);
}

// The network test waits for link before it looks for a responder: with
// the port unplugged it answers that there is no link.
TEST_F(MellisFamilyTest, NetworkTestSeesAnUnpluggedPort) {
    BREV_ADAPTER_NODE* node = OpenNode(4, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    board->set_link(0, false);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(RunTest(node, 12), 0xC86A2008u);
    EXPECT_LT(host.now_ns() - start, 60ull * 1000000000ull);
}

} // namespace
} // namespace minor_mends_test
