// The first 10-gigabit family's 64-word NVM through the public calls and
// the chip layer: bounds, the station address from the cached image and
// its reload after a write, image writes, the checksum rule, the
// signature, the instructions of a word write, and the faults of a part
// that never finishes or drops a write.
#include <numeric>

#include "module2_fixture.h"

namespace module2_nvm_test {
namespace {

using module2_test::kToolFlags;
using module2_test::Module2Test;
using Kind = sim::MicrowireEeprom::Instruction::Kind;

UINT16 Sum(const std::vector<uint16_t>& words) {
    return static_cast<UINT16>(std::accumulate(words.begin(), words.end(), 0u));
}

unsigned Count(const sim::MicrowireEeprom& eeprom, Kind kind) {
    unsigned n = 0;
    for (const auto& instruction : eeprom.instructions())
        n += instruction.kind == kind;
    return n;
}

TEST_F(Module2Test, WordsTheCachedImageAndTheChecksum) {
    sim::SorvelBoardConfig config;
    config.mac = {0x00, 0x1B, 0x21, 0x00, 0x22, 0x4F};
    HUX_ADAPTER_HANDLE h = StartAndOpen(config);
    ASSERT_NE(h, nullptr);
    std::vector<uint16_t>& words = board->nvm();
    sim::MicrowireEeprom& part = board->eeprom();
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(h, 63, &value), 0u);
    EXPECT_EQ(value, words[63]);
    EXPECT_EQ(HuxReadEeprom16(h, 64, &value), 0xC86A200Au);
    EXPECT_EQ(HuxWriteEeprom16(h, 64, 0), 0xC86A200Au);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetEepromSize(h, &size), 0u);
    EXPECT_EQ(size, 64u);

    // The station address comes from the image, loaded once.
    part.log_instructions(true);
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadAdapterMacAddress(h, mac), 0u);
    EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x00, 0x1B, 0x21, 0x00, 0x22, 0x4F}));
    EXPECT_EQ(Count(part, Kind::Read), 64u);
    EXPECT_EQ(HuxReadAdapterMacAddress(h, mac), 0u);
    EXPECT_EQ(Count(part, Kind::Read), 64u) << "the cached image";
    // A word write: enable, write, disable; the next address read loads the
    // image again.
    part.clear_instructions();
    ASSERT_EQ(HuxWriteEeprom16(h, 20, 0xA55A), 0u);
    EXPECT_EQ(Count(part, Kind::EraseWriteEnable), 1u);
    EXPECT_EQ(Count(part, Kind::Write), 1u);
    EXPECT_EQ(Count(part, Kind::EraseWriteDisable), 1u);
    EXPECT_EQ(words[20], 0xA55Au);
    ASSERT_EQ(HuxUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(Sum(words), 0xBABAu);
    part.clear_instructions();
    EXPECT_EQ(HuxReadAdapterMacAddress(h, mac), 0u);
    EXPECT_EQ(Count(part, Kind::Read), 64u) << "loaded again after the write";
    part.log_instructions(false);

    UINT16 checksum = 0;
    EXPECT_EQ(HuxCalculateEepromChecksum(h, &checksum), 0u);
    EXPECT_EQ(checksum, words[63]);
    // The image's signature: 0x4000 loads, 0xC000 does not.
    EXPECT_TRUE(pladd_validate_eeprom_checksum(&Hw(h)));
    EXPECT_TRUE(pladd_get_eeprom_data(&Hw(h)));
    const uint16_t word10 = words[10];
    words[10] = 0xC000;
    words[63] = static_cast<uint16_t>(words[63] - (0xC000 - word10));
    EXPECT_TRUE(pladd_validate_eeprom_checksum(&Hw(h)));
    EXPECT_FALSE(pladd_get_eeprom_data(&Hw(h)));
    EXPECT_EQ(pladd_get_ee_device_id(&Hw(h)), 0u) << "an invalid image answers 0";

    // An image of 300 words writes 64; without the MAC flag words 0-2 stay.
    std::vector<UINT16> image(300);
    for (size_t w = 0; w < image.size(); ++w)
        image[w] = static_cast<UINT16>(0x1000 + w);
    image[10] = 0x4000;
    const std::vector<uint16_t> before = words;
    ASSERT_EQ(HuxWriteEepromImage(h, image.data(), 300, FALSE, nullptr), 0u);
    for (size_t w = 0; w < 3; ++w)
        EXPECT_EQ(words[w], before[w]) << w;
    for (size_t w = 3; w < 63; ++w)
        EXPECT_EQ(words[w], image[w]) << w;
    EXPECT_EQ(Sum(words), 0xBABAu);
    EXPECT_EQ(HuxSorvelWriteEepromImage(h, nullptr, 64, TRUE, nullptr), 0xC86A200Bu);
}

TEST_F(Module2Test, AWriteThatNeverFinishesOrDoesNotTakeIsAFailure) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    std::vector<uint16_t>& words = board->nvm();
    const std::vector<uint16_t> before = words;
    board->eeprom().log_instructions(true);
    board->eeprom().set_write_never_completes(true);
    EXPECT_EQ(HuxWriteEeprom16(h, 5, 0x1234), 0xC86A200Cu);
    board->eeprom().set_write_never_completes(false);
    EXPECT_EQ(Count(board->eeprom(), Kind::Write), 1u) << "the same instructions";
    EXPECT_EQ(Count(board->eeprom(), Kind::EraseWriteDisable), 1u);
    board->eeprom().write_faults().fail_countdown = 1;
    EXPECT_EQ(HuxWriteEeprom16(h, 5, 0x1234), 0xC86A200Cu);
    words[7] = static_cast<uint16_t>(words[7] ^ 1);
    board->eeprom().write_faults().fail_countdown = 1;
    EXPECT_EQ(HuxUpdateEepromChecksum(h), 0xC86A200Cu);
    words[7] = before[7];
    std::vector<UINT16> image(before.begin(), before.end());
    for (size_t w = 20; w < 30; ++w)
        image[w] = static_cast<UINT16>(~image[w]);
    board->eeprom().write_faults().read_only_word = 22;
    EXPECT_EQ(HuxWriteEepromImage(h, image.data(), 64, TRUE, nullptr), 0xC86A200Cu);
    board->eeprom().write_faults().read_only_word = -1;
    EXPECT_EQ(words[21], image[21]);
    EXPECT_EQ(words[23], before[23]) << "nothing after the failed word";
    EXPECT_EQ(words[63], before[63]) << "no checksum over a failed image";
}

// The station address is the cached image's: an image whose checksum or
// signature is bad does not load, and the address read answers the image's
// failure with the caller's buffer as it was (the board's address is
// 00:1B:21:00:00:00 all the same).
TEST_F(Module2Test, AnImageThatDoesNotLoadGivesNoStationAddress) {
    std::vector<uint16_t> bad_checksum = sim::BuildSorvelNvm({});
    bad_checksum[63] = static_cast<uint16_t>(bad_checksum[63] ^ 1);
    std::vector<uint16_t> bad_signature = sim::BuildSorvelNvm({});
    bad_signature[63] = static_cast<uint16_t>(bad_signature[63] - (0xC000 - bad_signature[10]));
    bad_signature[10] = 0xC000;
    AddBoard({}, 0, bad_checksum);
    AddBoard({}, 1, bad_signature);
    StartWithDriver();
    for (uint8_t slot : {0, 1}) {
        SCOPED_TRACE(slot == 0 ? "checksum" : "signature");
        HUX_ADAPTER_HANDLE h = OpenAdapter(kToolFlags, slot);
        ASSERT_NE(h, nullptr);
        UINT8 mac[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(HuxReadAdapterMacAddress(h, mac), 0xC86A200Bu);
        EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), std::vector<UINT8>(6, 0xEE));
        // Mended, the image loads and gives its address.
        if (slot == 1) {
            ASSERT_EQ(HuxWriteEeprom16(h, 10, 0x4000), 0u);
        }
        ASSERT_EQ(HuxUpdateEepromChecksum(h), 0u);
        EXPECT_EQ(HuxReadAdapterMacAddress(h, mac), 0u);
        EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x00, 0x1B, 0x21, 0x00, 0x00, 0x00}));
    }
}

} // namespace
} // namespace module2_nvm_test
