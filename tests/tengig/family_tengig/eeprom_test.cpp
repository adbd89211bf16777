// The 10-gigabit EEPROM test: a table of NVM cases on the second
// generation's SPI EEPROM (never written), and the write test on word 48 of
// an emulated EEPROM (the third generation's shadow RAM), restored after.
#include "family_tengig_fixture.h"

#include <vector>

namespace family_tengig_test {
namespace {

struct EepromCase {
    const char* name;
    std::function<void(sim::TengigBoard&)> spoil; // before the library starts
    HUX_STATUS expected;
};

class TengigEepromTest : public TengigFamilyTest, public ::testing::WithParamInterface<EepromCase> {};

// Changes a word of a board's image and repairs the checksum.
void SetWordKeepingChecksum(sim::TengigBoard& board, size_t word, uint16_t value) {
    std::vector<uint16_t>& image = board.nvm();
    image[word] = value;
    sim::TengigNvmFixChecksumFor(board.generation(), image, board.config().eeprom_words);
}

TEST_P(TengigEepromTest, SecondGenerationCases) {
    const EepromCase& c = GetParam();
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kToolFlags, {}, [&c](sim::TengigBoard& board) {
        ConfigureWordZero(board, 8); // 0x4000 words
        if (c.spoil)
            c.spoil(board);
    });
    ASSERT_NE(node, nullptr);
    const std::vector<uint16_t> before = board_->nvm();
    const uint64_t writes = board_->counters().eewr_writes;
    EXPECT_EQ(BrevTestEeprom(node), c.expected);
    // An SPI EEPROM is never written by the test.
    EXPECT_EQ(board_->nvm(), before);
    EXPECT_EQ(board_->counters().eewr_writes, writes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TengigEepromTest,
    ::testing::Values(EepromCase{"Good", {}, 0u},
                      EepromCase{"BadChecksum", [](sim::TengigBoard& b) { b.nvm()[0x3F] ^= 1; }, 0xC86B8006u},
                      // A size exponent that does not fit the EEPROM.
                      EepromCase{"BadSizeWord", [](sim::TengigBoard& b) { ConfigureWordZero(b, 7); }, 0x486B7019u},
                      // Word 0 without its signature bits 7-6 = 01 (the text
                      // names word 0x0A).
                      EepromCase{"BadSignature",
                                 [](sim::TengigBoard& b) {
                                     SetWordKeepingChecksum(b, 0, static_cast<uint16_t>(b.nvm()[0] & ~0xC0u));
                                 },
                                 0x486B7019u}),
    [](const ::testing::TestParamInfo<EepromCase>& info) { return info.param.name; });

TEST_F(TengigFamilyTest, EepromNotPresentInTheControlRegisterFails) {
    BREV_ADAPTER_NODE* node =
        OpenNode(0x10F8, kToolFlags, {}, [](sim::TengigBoard& board) { ConfigureWordZero(board, 8); });
    ASSERT_NE(node, nullptr);
    // The presence bit 8 of EEC clears after the adapter opened.
    const uint32_t eec = board_->registers().get(sim::TengigBoard::kEec);
    board_->registers().set(sim::TengigBoard::kEec, eec & ~sim::TengigBoard::kEecPresent);
    EXPECT_EQ(BrevTestEeprom(node), 0xC86B8006u);
}

TEST_F(TengigFamilyTest, EmulatedEepromWriteTestOnWord48) {
    BREV_ADAPTER_NODE* node =
        OpenNode(0x1528, kToolFlags, {}, [](sim::TengigBoard& board) { ConfigureWordZero(board, 0); });
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetEepromInfo(node->AdapterHandle)->Type, HUX_EEPROM_EMULATED);
    const uint16_t saved = board_->nvm()[48];
    board_->registers().log_writes(true);
    EXPECT_EQ(BrevTestEeprom(node), 0u);
    // 0xDEAD went into word 48 and the saved value came back.
    std::vector<uint16_t> written;
    for (uint32_t value : board_->registers().values_written(sim::TengigBoard::kEewr))
        if (((value >> 2) & 0x3FFF) == 48)
            written.push_back(static_cast<uint16_t>(value >> 16));
    EXPECT_EQ(written, (std::vector<uint16_t>{0xDEAD, saved}));
    EXPECT_EQ(board_->nvm()[48], saved);
    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(node->AdapterHandle, 48, &word), 0u);
    EXPECT_EQ(word, saved);
    EXPECT_TRUE(_HuxQuorinVerifyEepromChecksum(node->AdapterHandle));
}

} // namespace
} // namespace family_tengig_test
