// The FCoE transmit CRC test on the second generation's board in MAC
// loopback: both passes (header kinds 23 and 11, 1,000 frames each, the
// test's own count) find the FC CRC the board appended; a board that
// appends nothing fails the first frame with the per-byte lines. Either
// way the offload mode is back to 0 and the adapter stopped (the buffers'
// release is checked by the leak checker of the sanitizer build).
#include "family_tengig_fixture.h"

#include <string>

#include "tests/support/driver_log.h"

namespace family_tengig_test {
namespace {

class TengigFcoeTest : public TengigFamilyTest {
  protected:
    // The second generation's board, its node opened for full
    // transmit/receive, the link in MAC loopback.
    BREV_ADAPTER_NODE* Open() {
        BREV_ADAPTER_NODE* node = OpenNode(0x10F8);
        if (node != nullptr) {
            EXPECT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
            settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        }
        return node;
    }

    // The block a caller gives the test, as the framework's FCoE test has
    // it: standard sizes, broadcast frames (the FCoE header's destination)
    // taken, the FCoE CRC offload asked for.
    static BREV_TXRX_PARAMETERS Parameters() {
        BREV_TXRX_PARAMETERS p{};
        _BrevSetStandardOffloadPreset(&p);
        p.MinRandomPacketSize = 64;
        p.MaxRandomPacketSize = 1008;
        p.AcceptBroadcastPackets = TRUE;
        p.EnableOffloads = HUX_OFFLOAD_TX_FCOE_CRC;
        return p;
    }

    void ExpectCleanedUp(BREV_ADAPTER_NODE* node) {
        EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), 0u);
        EXPECT_TRUE(Hw(node)->adapter_stopped);
    }

    HUX_LINK_SETTINGS settings{};
};

TEST_F(TengigFcoeTest, BothPassesFindTheAppendedCrc) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncTestFcoeTxCrc, _BrevQuorinTestFcoeTxCrcOffload);
    BREV_TXRX_PARAMETERS p = Parameters();
    board_->data_path().log_transmits(true);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestFcoeTxCrc(node, &p, &settings, &stop), 0u);
    EXPECT_EQ(board_->counters().frames_looped, 2000u);
    // The last frame (kind 11) left with its trailer: the FC CRC, then the
    // end-of-frame byte and three reserved bytes.
    ASSERT_FALSE(board_->data_path().transmits().empty());
    const std::vector<uint8_t>& last = board_->data_path().transmits().back().frame;
    ASSERT_GE(last.size(), 8u);
    EXPECT_EQ(last[last.size() - 4], 0x42u);
    ExpectCleanedUp(node);
}

TEST_F(TengigFcoeTest, NoCrcAppendedFailsWithEachByte) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    board_->faults().fcoe.crc_not_appended = true;
    BREV_TXRX_PARAMETERS p = Parameters();
    HuxEnableDebugPrint(0x900000);
    EXPECT_EQ(_BrevQuorinTestFcoeTxCrcOffload(node, &p, &settings, &stop), 0x486B701Au);
    HuxEnableDebugPrint(0);
    EXPECT_EQ(board_->counters().frames_looped, 1u);
    const std::string log = host.file_content(hux_test::kDriverLogPath);
    EXPECT_NE(log.find("\nFcoe Crc does not match.\n"), std::string::npos);
    for (const char* line : {"FcCrcExpected[0]=", "FcCrcExpected[1]=", "FcCrcExpected[2]=", "FcCrcExpected[3]="})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    ExpectCleanedUp(node);
}

TEST_F(TengigFcoeTest, WithoutTheOffloadNothingIsAppended) {
    // A caller that does not ask for the offload: the frames come back as
    // they were sent, and the test says so.
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p = Parameters();
    p.EnableOffloads = 0;
    EXPECT_EQ(_BrevQuorinTestFcoeTxCrcOffload(node, &p, &settings, &stop), 0x486B701Au);
    ExpectCleanedUp(node);
}

} // namespace
} // namespace family_tengig_test
