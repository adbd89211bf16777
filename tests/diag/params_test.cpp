// The transmit/receive parameter block: allocation defaults and the dump.
#include <cstring>

#include "diag_support.h"
#include "tests/support/sim_fixture.h"

namespace {

using diag_test::kDriverLog;
using diag_test::LogMessages;
using hux_test::StartedLibraryTest;

// Checks allocated parameter blocks byte for byte against hand-filled ones, and the printed dump
// line by line against expected text. Each block comes from the library's allocator, and the
// unique_ptr gives it back through HUX_FREE. The dump tests need a started library and a fixed
// order: enable a debug mask, print the block, then read the driver log back as separate messages.
// Masks 0x10 and 0x8 are each expected to let the dump through, while 0x100000 is not.
struct BlockDeleter {
    void operator()(BREV_TXRX_PARAMETERS* block) const { HUX_FREE(block); }
};
using Block = std::unique_ptr<BREV_TXRX_PARAMETERS, BlockDeleter>;

// Looks at raw bytes, so padding between fields counts too. A size of 0 gives true.
bool AllZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const UINT8*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

TEST(ParameterBlock, WithoutDefaultsEverythingIsZero) {
    Block block(BrevAllocateTxrxParametersStructure(0));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block.get(), sizeof(BREV_TXRX_PARAMETERS)));
}

TEST(ParameterBlock, DefaultsSetOnlyStatisticsClearAndFrameFormat) {
    // Only the value 1 is expected to ask for the defaults. The argument is not a plain boolean: 2
    // must give the same zeroed block as 0.
    for (UINT8 with_defaults : {UINT8{1}, UINT8{2}}) {
        Block block(BrevAllocateTxrxParametersStructure(with_defaults));
        ASSERT_NE(block, nullptr);
        // Starts from zeros and receives just the two default fields, so the expected block for
        // argument 2 stays entirely zero.
        BREV_TXRX_PARAMETERS expected = {};
        if (with_defaults == 1) {
            expected.ClearStatsCounts = TRUE;
            expected.PacketFormat = 0xFF020000u;
        }
        // Comparing the whole block also catches a field that was set in addition to the defaults,
        // which checks of single fields would miss.
        EXPECT_EQ(std::memcmp(block.get(), &expected, sizeof(expected)), 0)
            << "defaults argument " << int(with_defaults);
    }
}

// The documented dump of a block holding the defaults.
const std::vector<std::string> kDefaultDump = {
    "------------------------------------------------------",
    "           BREV_TXRX_PARAMETERS",
    "------------------------------------------------------",
    "--- Packet tx/rx options ---",
    "TxrxParameters->PacketCountLimit............... 0",
    "TxrxParameters->PacketsToReceive............... 0",
    "TxrxParameters->PacketsToSend.................. 0",
    "TxrxParameters->PacketSize..................... 0",
    "TxrxParameters->MinRandomPacketSize............ 0",
    "TxrxParameters->MaxRandomPacketSize............ 0",
    "TxrxParameters->HwStatErrorThreshold........... 0",
    "TxrxParameters->PacketPacingMicrosecondValue... 0",
    "TxrxParameters->TxQueueNumber.................. 0",
    "TxrxParameters->RxQueueNumber.................. 0",
    "TxrxParameters->TxFifoCfg...................... 0",
    "TxrxParameters->RxFifoCfg...................... 0",
    "TxrxParameters->ExpectedSourceAddress.......... 00-00-00-00-00-00",
    "TxrxParameters->NumberOfDestinationAddresses... 0",
    "TxrxParameters->DiagTestMaxMissingPackets...... 0",
    "TxrxParameters->EnableOffloads................. 0",
    "--- Miscellaneous tx/rx options ---",
    "TxrxParameters->PacketFormat................... 0xff020000",
    "TxrxParameters->PacketVerifyPercentage......... 0",
    "TxrxParameters->BytesPerTransmit............... 0",
    "TxrxParameters->Threads........................ 0",
    "TxrxParameters->TestComplexity................. 0",
    "TxrxParameters->ClearStatsCounts............... TRUE",
    "TxrxParameters->StopOnDescWbError.............. FALSE",
    "TxrxParameters->IgnoreLinkStatus............... FALSE",
    "TxrxParameters->UseBrevHardwareStats........... FALSE",
    "TxrxParameters->ContinueAfterVerifyError....... FALSE",
    "TxrxParameters->ConfirmEveryTransmit........... FALSE",
    "TxrxParameters->DontResetAdapter............... FALSE",
    "TxrxParameters->DontStartAdapter............... FALSE",
    "TxrxParameters->ContinueOnMissingPacket........ FALSE",
    "TxrxParameters->AcceptBroadcastPackets......... FALSE",
    "TxrxParameters->CalculatePacketDataCrc......... FALSE",
    "TxrxParameters->GenerateRandomPacketData....... FALSE",
    "TxrxParameters->GenerateRandomPacketSize....... FALSE",
    "TxrxParameters->GenerateRandomPayloadData...... FALSE",
    "TxrxParameters->GenerateRandomPayloadSize...... FALSE",
    "TxrxParameters->SmartEchoDisabled.............. FALSE",
    "TxrxParameters->TxPacketPacingDisabled......... FALSE",
    "TxrxParameters->StopOnHwStatError.............. FALSE",
    "TxrxParameters->VlanStrippingEnabled........... FALSE",
    "TxrxParameters->VlanFilteringEnabled........... FALSE",
    "TxrxParameters->AddFabricTag................... FALSE",
    "TxrxParameters->EnableCustomProtocolInfo....... FALSE",
    "--- Packet/data verification options ---",
    "TxrxParameters->VerifyHwGeneratedCrc........... FALSE",
    "TxrxParameters->VerifyPacketDataCrc............ FALSE",
    "TxrxParameters->VerifyReceiveData.............. FALSE",
    "TxrxParameters->RestrictToExpectedSource....... FALSE",
    "TxrxParameters->EnableThreadedTxrx............. FALSE",
    "TxrxParameters->DropBadPackets................. FALSE",
    "TxrxParameters->LineLoopback................... FALSE",
    "TxrxParameters->DisableK1...................... FALSE",
    "------------------------------------------------------",
};

TEST_F(StartedLibraryTest, DumpOfTheDefaultsMatchesTheDocumentedText) {
    Block block(BrevAllocateTxrxParametersStructure(1));
    ASSERT_NE(block, nullptr);
    // The mask must be on before the print call, since it decides at that moment whether lines
    // reach the log.
    HuxEnableDebugPrint(0x10);
    BrevDebugPrintTxrxParametersStructure(block.get());
    // The complete vectors are compared, so a missing, extra or reordered line fails as well as a
    // wrong value. A new field in the dump needs its line in kDefaultDump at the same place.
    EXPECT_EQ(LogMessages(host.file_content(kDriverLog)), kDefaultDump);
}

TEST_F(StartedLibraryTest, DumpShowsLowCountBitsSignedQueuesMacAndStrictBooleans) {
    // Starts without defaults, which is why PacketFormat is expected to print as 0x0 at the end of
    // the test.
    Block block(BrevAllocateTxrxParametersStructure(0));
    // The value is 4294967301, but the dump shows only the low 32 bits: taking away 4294967296
    // leaves 5.
    block->PacketsToSend = (1ull << 32) + 5;
    // Must print as -1 and not as a large positive number, so the queue number is treated as
    // signed.
    block->TxQueueNumber = -1;
    const UINT8 mac[6] = {0x00, 0x1B, 0x21, 0xAB, 0xCD, 0xEF};
    std::memcpy(block->ExpectedSourceAddress, mac, 6);
    // 2 is nonzero and still expected to print as FALSE, whereas the 1 in DisableK1 prints as
    // TRUE. A dump that tested for nonzero would fail here.
    block->IgnoreLinkStatus = 2;
    block->DisableK1 = 1;
    HuxEnableDebugPrint(0x8);
    BrevDebugPrintTxrxParametersStructure(block.get());
    const auto lines = LogMessages(host.file_content(kDriverLog));
    // Looks for a whole line that is equal, so the label, the dots and the value must all match.
    // The position in the dump does not matter in this test.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("TxrxParameters->PacketsToSend.................. 5"));
    EXPECT_TRUE(has("TxrxParameters->TxQueueNumber.................. -1"));
    // Each byte takes two lower-case hex digits with a leading zero where needed, so 0x00 prints
    // as 00 and 0xAB as ab.
    EXPECT_TRUE(has("TxrxParameters->ExpectedSourceAddress.......... 00-1b-21-ab-cd-ef"));
    EXPECT_TRUE(has("TxrxParameters->IgnoreLinkStatus............... FALSE"));
    EXPECT_TRUE(has("TxrxParameters->DisableK1...................... TRUE"));
    EXPECT_TRUE(has("TxrxParameters->PacketFormat................... 0x0"));
}

TEST_F(StartedLibraryTest, NothingIsWrittenWhenTheMaskIsOff) {
    Block block(BrevAllocateTxrxParametersStructure(1));
    HuxEnableDebugPrint(0x100000);
    BrevDebugPrintTxrxParametersStructure(block.get());
    // The check is for the file itself, so with this mask neither the start of the library nor the
    // dump may create the log, not even an empty one.
    EXPECT_FALSE(host.exists(kDriverLog));
}

} // namespace
