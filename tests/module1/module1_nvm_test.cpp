// The 100-megabit family's Microwire NVM through the public calls: word
// bounds on both part sizes, the station address, image writes, the
// checksum rule, the instructions of a word write, the ASF CRC of a
// chipset part, and the faults of a part that never finishes or drops a
// write (each answered as a failure, the image stopped there).
#include <numeric>

#include "module1_fixture.h"

namespace module1_nvm_test {
namespace {

using module1_test::kToolFlags;
using module1_test::Module1Test;
using Kind = sim::MicrowireEeprom::Instruction::Kind;

UINT16 Sum(const std::vector<uint16_t>& words) {
    return static_cast<UINT16>(std::accumulate(words.begin(), words.end(), 0u));
}

TEST_F(Module1Test, WordsImagesAndTheChecksumOnA64WordPart) {
    sim::FennicBoardConfig config;
    config.mac = {0x00, 0x1B, 0x21, 0x00, 0x22, 0x4F};
    HUX_ADAPTER_HANDLE h = StartAndOpen(config);
    ASSERT_NE(h, nullptr);
    std::vector<uint16_t>& words = board->nvm();
    EXPECT_EQ(words[0], 0x1B00u);
    EXPECT_EQ(words[1], 0x0021u);
    EXPECT_EQ(words[2], 0x4F22u);

    // Bounds: 63 is the checksum word, 64 is past the part.
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(h, 63, &value), 0u);
    EXPECT_EQ(value, words[63]);
    EXPECT_EQ(HuxReadEeprom16(h, 64, &value), 0xC86A200Au);
    EXPECT_EQ(HuxWriteEeprom16(h, 64, 0), 0xC86A200Au);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetEepromSize(h, &size), 0u);
    EXPECT_EQ(size, 64u);
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadAdapterMacAddress(h, mac), 0u);
    EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x00, 0x1B, 0x21, 0x00, 0x22, 0x4F}));
    CHAR version[16] = {};
    EXPECT_EQ(HuxGetEepromVersion(h, version), 0xC86A0003u);

    // One word: enable, write and disable, and nothing else written.
    board->eeprom().log_instructions(true);
    ASSERT_EQ(HuxWriteEeprom16(h, 20, 0xA55A), 0u);
    std::vector<Kind> kinds;
    for (const auto& instruction : board->eeprom().instructions())
        if (instruction.kind != Kind::Read)
            kinds.push_back(instruction.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::EraseWriteEnable, Kind::Write, Kind::EraseWriteDisable}));
    EXPECT_EQ(words[20], 0xA55Au);
    board->eeprom().log_instructions(false);

    // The checksum word makes all words sum to 0xBABA.
    ASSERT_EQ(HuxUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(Sum(words), 0xBABAu);
    UINT16 checksum = 0;
    EXPECT_EQ(HuxCalculateEepromChecksum(h, &checksum), 0u);
    EXPECT_EQ(checksum, words[63]);

    // An image of 300 words writes the part's 64; without the MAC flag
    // words 0-2 stay.
    std::vector<UINT16> image(300);
    for (size_t w = 0; w < image.size(); ++w)
        image[w] = static_cast<UINT16>(0x1000 + w);
    const std::vector<uint16_t> before = words;
    ASSERT_EQ(HuxWriteEepromImage(h, image.data(), 300, FALSE, nullptr), 0u);
    EXPECT_EQ(words.size(), 64u);
    for (size_t w = 0; w < 3; ++w)
        EXPECT_EQ(words[w], before[w]) << w;
    for (size_t w = 3; w < 63; ++w)
        EXPECT_EQ(words[w], image[w]) << w;
    EXPECT_EQ(Sum(words), 0xBABAu);
    ASSERT_EQ(HuxWriteEepromImage(h, image.data(), 300, TRUE, nullptr), 0u);
    EXPECT_EQ(words[0], 0x1000u);
    // A current image given: only the words that differ are written.
    std::vector<UINT16> current(words.begin(), words.end());
    image[30] = 0x3030;
    board->eeprom().log_instructions(true);
    board->eeprom().clear_instructions();
    ASSERT_EQ(HuxWriteEepromImage(h, image.data(), 64, TRUE, current.data()), 0u);
    unsigned writes = 0;
    for (const auto& instruction : board->eeprom().instructions())
        writes += instruction.kind == Kind::Write;
    EXPECT_EQ(writes, 3u) << "word 30, the image's word 63 and the checksum";
    EXPECT_EQ(HuxWriteEepromImage(h, nullptr, 64, TRUE, nullptr), 1u) << "the public call's own check";
    EXPECT_EQ(_HuxFennicWriteEepromImage(h, nullptr, 64, TRUE, nullptr), 0xC86A200Bu);
}

// Opened without the NVM flag the part is not sized at the open: the
// checksum sizes it and sums its words (over no word it would answer the
// bare 0xBABA), and the update then writes the last word.
void ChecksumOfAnUnsizedPart(HUX_ADAPTER_HANDLE h, std::vector<uint16_t>& nvm, UINT32 words) {
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(FennicInterfaceOf(h)->EepromSize, 0u);
    UINT16 checksum = 0;
    EXPECT_EQ(HuxCalculateEepromChecksum(h, &checksum), 0u);
    EXPECT_EQ(checksum, nvm.back());
    EXPECT_EQ(FennicInterfaceOf(h)->EepromSize, words);
    nvm[5] = static_cast<uint16_t>(nvm[5] + 1);
    EXPECT_EQ(HuxCalculateEepromChecksum(h, &checksum), 0u);
    EXPECT_EQ(checksum, static_cast<UINT16>(nvm.back() - 1));
    EXPECT_EQ(HuxUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(Sum(nvm), 0xBABAu);
}

TEST_F(Module1Test, TheChecksumOfAnUnsized64WordPartIsOverItsWords) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, 0);
    ChecksumOfAnUnsizedPart(h, board->nvm(), 64);
}

TEST_F(Module1Test, TheChecksumOfAnUnsized256WordPartIsOverItsWords) {
    sim::FennicBoardConfig config;
    config.nvm_words = 256;
    HUX_ADAPTER_HANDLE h = StartAndOpen(config, 0);
    ChecksumOfAnUnsizedPart(h, board->nvm(), 256);
}

TEST_F(Module1Test, AWriteThatNeverFinishesOrDoesNotTakeIsAFailure) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    std::vector<uint16_t>& words = board->nvm();
    const std::vector<uint16_t> before = words;

    // The part never raises DO after a write: the programming wait runs
    // out and the write fails with the same bit sequence.
    board->eeprom().set_write_never_completes(true);
    EXPECT_EQ(HuxWriteEeprom16(h, 5, 0x1234), 0xC86A200Cu);
    board->eeprom().set_write_never_completes(false);
    EXPECT_EQ(words[5], before[5]);

    // A write the part accepts and drops reads back different.
    board->eeprom().write_faults().fail_countdown = 1;
    EXPECT_EQ(HuxWriteEeprom16(h, 5, 0x1234), 0xC86A200Cu);
    // The checksum update answers its failed write.
    words[7] = static_cast<uint16_t>(words[7] ^ 1);
    board->eeprom().write_faults().fail_countdown = 1;
    EXPECT_EQ(HuxUpdateEepromChecksum(h), 0xC86A200Cu);
    words[7] = before[7];
    // An image stops at its first failed word, before the checksum.
    std::vector<UINT16> image(before.begin(), before.end());
    for (size_t w = 10; w < 20; ++w)
        image[w] = static_cast<UINT16>(~image[w]);
    board->eeprom().write_faults().read_only_word = 12;
    EXPECT_EQ(HuxWriteEepromImage(h, image.data(), 64, TRUE, nullptr), 0xC86A200Cu);
    board->eeprom().write_faults().read_only_word = -1;
    EXPECT_EQ(words[10], image[10]);
    EXPECT_EQ(words[11], image[11]);
    EXPECT_EQ(words[13], before[13]) << "nothing after the failed word";
    EXPECT_EQ(words[63], before[63]) << "no checksum over a failed image";
}

TEST_F(Module1Test, A256WordChipsetPartKeepsItsAsfCrc) {
    // Device 0x1050 is a chipset part of version 5: ASF 1.
    sim::FennicBoardConfig config;
    config.device_id = 0x1050;
    config.nvm_words = 256;
    HUX_ADAPTER_HANDLE h = StartAndOpen(config);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->HuxMacType, 0x10011u);
    EXPECT_EQ(HuxGetAsfEepromSupport(h, nullptr, 0), HUX_ASF1_SUPPORTED);
    std::vector<uint16_t>& words = board->nvm();
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(h, 255, &value), 0u);
    EXPECT_EQ(value, words[255]);
    EXPECT_EQ(HuxReadEeprom16(h, 256, &value), 0xC86A200Au);

    // The combined update writes the CRC into word 0xF7's high byte and the
    // checksum into word 255.
    words[0x50] = 0x1234;
    ASSERT_EQ(HuxUpdateEepromChecksumAndCrc(h), 0u);
    EXPECT_EQ(Sum(words), 0xBABAu);
    EXPECT_EQ(HuxValidateManageabilityCrcs(h, nullptr, 0), 0u);
    words[0x60] = static_cast<uint16_t>(words[0x60] ^ 0x0100);
    EXPECT_EQ(HuxValidateManageabilityCrcs(h, nullptr, 0), 0xC86A202Bu);

    // Device 0x1229 of an early revision has no ASF.
    EXPECT_EQ(_HuxFennicGetAsfEepromSupport(nullptr, nullptr, 0), HUX_ASF_NOT_SUPPORTED);
}

} // namespace
} // namespace module1_nvm_test
