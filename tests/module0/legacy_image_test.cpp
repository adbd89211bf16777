// Whole NVM images and the fields kept in them, on the older types and the
// four-port board: image writes that keep the board's MAC words, skip equal
// words and end with the CRCs and the checksum; the size word written
// through the firmware's unlock where the hardware keeps it read-only (and
// the unlock's refusals and timeout); the on-board flash's own words; an
// image into a buffer; the keep-configuration merge; the size word's
// calculation, update and check; the erase; the MAC-address and
// tracking-id words that answer their first failure; the LAN port swap;
// versions.
#include <array>
#include <cstring>

#include "legacy_fixture.h"
#include "module0/chip/tarsk_jornak.h"

namespace {

using hux_test::LegacyMachineTest;
using Board = sim::LegacyGigabitBoard;

UINT16 Sum(const std::vector<uint16_t>& words) {
    UINT16 sum = 0;
    for (size_t i = 0; i < 0x40; ++i)
        sum = static_cast<UINT16>(sum + words[i]);
    return sum;
}

// The firmware patch the tests hand the unlock (the stand-in only needs
// word 0xF8 to point at it).
std::array<UINT16, OMBREL_SIZE_WORD_PATCH_WORDS> TestPatch() {
    std::array<UINT16, OMBREL_SIZE_WORD_PATCH_WORDS> patch{};
    for (size_t i = 0; i < patch.size(); ++i)
        patch[i] = static_cast<UINT16>(0x7000 + i);
    return patch;
}

class LegacyImageTest : public LegacyMachineTest {
  protected:
    void TearDown() override {
        _HuxITrelvishSetSizeWordPatch(nullptr);
        LegacyMachineTest::TearDown();
    }
    sim::LegacyGigabitCard& Card(size_t index) {
        return *static_cast<sim::LegacyGigabitCard*>(machine->boards()[index].get());
    }
};

TEST_F(LegacyImageTest, ImagesKeepTheMacWordsAndSkipEqualWords) {
    struct Case {
        uint16_t device_id;
        UINT32 mac_type;
    };
    const Case cases[] = {{0x1004, 3}, {0x1076, 11}, {0x1013, 11}, {0x105E, 20}, {0x1096, 40}};
    uint8_t bus = 2;
    for (const Case& c : cases)
        AddLegacy(c.device_id, bus++, {{"functions", 1}});
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.device_id);
        sim::LegacyGigabitBoard& board = *Card(i).registers[0];
        HUX_ADAPTER_HANDLE handle = OpenOrFail(static_cast<uint8_t>(2 + i));
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->HuxMacType, c.mac_type);
        UINT32 size = 0;
        ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
        std::vector<uint16_t> current = board.nvm();
        current.resize(size);
        std::vector<uint16_t> image = current;
        image[0] = image[1] = image[2] = 0x1111; // another board's address
        image[0x30] = 0xAAAA;
        image[0x31] = 0xBBBB;
        const uint64_t writes_before = board.registers().writes();
        const uint16_t mac0 = current[0];
        EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), size, FALSE, current.data()), 0u);
        EXPECT_GT(board.registers().writes(), writes_before);
        const std::vector<uint16_t>& after = board.nvm();
        EXPECT_EQ(after[0], mac0);
        EXPECT_EQ(image[0], mac0); // the board's words were put into the image
        EXPECT_EQ(after[0x30], 0xAAAA);
        EXPECT_EQ(after[0x31], 0xBBBB);
        EXPECT_EQ(Sum(after), 0xBABA);
        // Every word already equal was left alone: writing the same image
        // again changes nothing but what the CRCs and checksum rewrite.
        const std::vector<uint16_t> settled = after;
        std::vector<uint16_t> again(settled.begin(), settled.begin() + size);
        EXPECT_EQ(HuxWriteEepromImage(handle, again.data(), size, TRUE, again.data()), 0u);
        EXPECT_EQ(board.nvm(), settled);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(LegacyImageTest, ImageOnAMicrowirePartWritesOnlyChangedWords) {
    sim::LegacyGigabitCard& card = AddLegacy(0x1004, 2);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    std::vector<uint16_t> current = card.registers[0]->nvm();
    std::vector<uint16_t> image = current;
    image[0x20] = 0x0F0F;
    const uint64_t before = card.parts.microwire->writes();
    // Without the current data the words are read from the NVM to compare.
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), size, TRUE, nullptr), 0u);
    // Word 0x20 and the checksum word.
    EXPECT_EQ(card.parts.microwire->writes() - before, 2u);
}

TEST_F(LegacyImageTest, TheReadOnlySizeWordGoesThroughTheUnlock) {
    sim::LegacyGigabitCard& card = AddLegacy(0x105E, 2, {{"functions", 1}});
    std::vector<uint16_t>& words = card.registers[0]->nvm();
    // An outdated size word: the size comes from the probe, so the image
    // gets a new one that the hardware will not take by a plain write.
    words[0x12] = 0x0000;
    words[0xF8] = 0x1234;
    words[0x210] = 0x5555;
    sim::fix_legacy_checksum(words);
    const auto patch = TestPatch();
    _HuxITrelvishSetSizeWordPatch(patch.data());
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 1024u);
    EXPECT_TRUE(_HuxOmbrelIsEepromSizeWordReadOnly(handle));
    std::vector<uint16_t> image(words.begin(), words.begin() + size);
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), size, TRUE, nullptr), 0u);
    // 2^(4 + 6) words: field 4 at bits 13:10.
    EXPECT_EQ(image[0x12], 0x1000);
    EXPECT_EQ(words[0x12], 0x1000);
    EXPECT_EQ(card.registers[0]->counters().unlocks, 1u);
    // The borrowed words are back, the checksum is right.
    EXPECT_EQ(words[0xF8], 0x1234);
    EXPECT_EQ(words[0x210], 0x5555);
    EXPECT_EQ(words[0x200], image[0x200]);
    EXPECT_EQ(Sum(words), 0xBABA);
    // The check of the size word agrees now.
    EXPECT_EQ(HuxVerifyEepromSizeWord(handle), 0u);
}

TEST_F(LegacyImageTest, UnlockRefusalsAndTimeout) {
    sim::LegacyGigabitCard& card = AddLegacy(0x105E, 2, {{"functions", 1}});
    std::vector<uint16_t>& words = card.registers[0]->nvm();
    words[0xF8] = 0x1234;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    const std::vector<uint16_t> before = words;
    // No patch known: refused, nothing written.
    EXPECT_EQ(_HuxITrelvishWriteWord12h(handle, 0x5C0F, size), 0xC86A201Du);
    EXPECT_EQ(words, before);
    // The same word: nothing to do.
    EXPECT_EQ(_HuxITrelvishWriteWord12h(handle, words[0x12], size), 0u);
    const auto patch = TestPatch();
    _HuxITrelvishSetSizeWordPatch(patch.data());
    // An NVM of 580 words is too small for the patch.
    EXPECT_EQ(_HuxITrelvishWriteWord12h(handle, 0x5C0F, 580), HUX_EEPROM_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(words, before);
    // The firmware staying busy: 0xC86A201D after 100 polls, the patch area
    // and the pointer put back, the new value left in word 0x3F.
    card.registers[0]->faults().unlock_stays_busy = true;
    EXPECT_EQ(_HuxITrelvishWriteWord12h(handle, 0x5C0F, size), 0xC86A201Du);
    EXPECT_EQ(words[0xF8], 0x1234);
    for (UINT32 i = 0; i < OMBREL_SIZE_WORD_PATCH_WORDS; ++i)
        EXPECT_EQ(words[OMBREL_SIZE_WORD_PATCH_FIRST + i], before[OMBREL_SIZE_WORD_PATCH_FIRST + i]) << i;
    EXPECT_EQ(words[0x3F], 0x5C0F);
    EXPECT_EQ(card.registers[0]->fwsm_polls() >= 100, true);
}

TEST_F(LegacyImageTest, EraseThroughTheUnlock) {
    sim::LegacyGigabitCard& card = AddLegacy(0x105E, 2, {{"functions", 1}});
    const auto patch = TestPatch();
    _HuxITrelvishSetSizeWordPatch(patch.data());
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxEraseEepromImage(handle), 0u);
    const std::vector<uint16_t>& words = card.registers[0]->nvm();
    EXPECT_EQ(words[0x12], 0xFFEF);
    EXPECT_EQ(words[0x3F], 0xFFEF); // the unlock's new value stays in word 0x3F
    // Word 0x1B is written with the family's fix-up (bits 9:6 cleared).
    EXPECT_EQ(words[0x1B], 0xFC3F);
    for (size_t i = 0; i < words.size(); ++i) {
        if (i != 0x12 && i != 0x3F && i != 0x1B) {
            ASSERT_EQ(words[i], 0xFFFF) << i;
        }
    }
    // A write that fails is the answer, even when later words go through.
    card.registers[0]->faults().grant_withheld = true;
    EXPECT_EQ(HuxEraseEepromImage(handle), HUX_EEPROM_WRITE_FAILURE);
}

TEST_F(LegacyImageTest, OnBoardFlashWordsOfTheImage) {
    AddLegacy(0x108B, 2, {{"nvm_flash", true}});
    AddLegacy(0x10D3, 3, {{"nvm_flash", true}});
    StartWithDriver();
    struct Case {
        uint8_t bus;
        UINT16 word12;
        bool wolsenn;
    };
    for (const Case& c : {Case{2, 0x7E04, false}, Case{3, 0x7E94, true}}) {
        SCOPED_TRACE(int{c.bus});
        sim::LegacyGigabitBoard& board = *Card(c.bus - 2).registers[0];
        HUX_ADAPTER_HANDLE handle = OpenOrFail(c.bus);
        ASSERT_NE(handle, nullptr);
        UINT32 size = 0;
        ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
        std::vector<uint16_t> image(board.nvm().begin(), board.nvm().end());
        image[0x11] = 0x00AA;
        image[0x12] = 0x0000;
        EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), size, TRUE, nullptr), 0u);
        // The Winbond part: sector erase 0x20 on 4 KiB sectors, chip erase
        // 0xC7, 128 KiB.
        EXPECT_EQ(image[0x11], 0x20AA);
        EXPECT_EQ(image[0x12], c.word12);
        if (c.wolsenn) {
            EXPECT_EQ(image[0x0F] & 0x0F00, 0x0A00); // 128 KiB / 128 = 2^10
            EXPECT_EQ(image[0x4A], 0xC700);
        }
        EXPECT_EQ(board.get(Board::kEecd) & Board::kEecdFlashAccess, 0u);
        EXPECT_GE(board.counters().commits, 1u);
        EXPECT_EQ(Sum(board.nvm()), 0xBABA);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(LegacyImageTest, SizeWordCalculationUpdateAndCheck) {
    AddLegacy(0x105E, 2, {{"functions", 1}});
    AddLegacy(0x1019, 3);
    StartWithDriver();
    HUX_ADAPTER_HANDLE trelvish = OpenOrFail(2);
    HUX_ADAPTER_HANDLE nobrath = OpenOrFail(3);
    ASSERT_NE(trelvish, nullptr);
    ASSERT_NE(nobrath, nullptr);
    UINT16 word = 0;
    EXPECT_EQ(HuxCalculateEepromSizeWord(trelvish, &word), 0u);
    EXPECT_EQ(word, Card(0).registers[0]->nvm()[0x12]);
    EXPECT_EQ(HuxVerifyEepromSizeWord(trelvish), 0u);
    // Below type 20: one less in the field, bit 9 for 16-bit addresses.
    EXPECT_EQ(HuxCalculateEepromSizeWord(nobrath, &word), 0u); // the generic slot: nothing done
    EXPECT_EQ(_HuxOmbrelCalculateEepromSizeWord(nobrath, &word, nullptr, 0), 0u);
    EXPECT_EQ(word & 0x1E00, 0x0C00 | 0x0200);
    // An image covering the word is updated in place.
    std::vector<uint16_t> image(0x40, 0x0000);
    BOOLEAN updated = FALSE;
    EXPECT_EQ(HuxUpdateEepromSizeWord(trelvish, image.data(), static_cast<UINT32>(image.size()), &updated), 0u);
    EXPECT_TRUE(updated);
    EXPECT_EQ(image[0x12], 0x1000);
    // A size word the probe disagrees with fails the check.
    sim::LegacyGigabitCard& card = Card(0);
    card.registers[0]->nvm()[0x12] = 0x0000;
    sim::fix_legacy_checksum(card.registers[0]->nvm());
    EXPECT_EQ(HuxVerifyEepromSizeWord(trelvish), HUX_EEPROM_SIZE_INCORRECT);
}

TEST_F(LegacyImageTest, MacAddressWordsAnswerTheirFirstFailure) {
    sim::LegacyGigabitCard& card = AddLegacy(0x1013, 2);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    UINT8 mac[6] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    EXPECT_EQ(HuxWriteMacAddressToEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(card.registers[0]->nvm()[1], 0x0504);
    // The first word fails: that is the answer, and no later word is
    // written.
    const std::vector<uint16_t> before = card.registers[0]->nvm();
    card.registers[0]->faults().grant_withheld = true;
    UINT8 other[6] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    EXPECT_EQ(HuxWriteMacAddressToEeprom(handle, HUX_MAC_ADDRESS_LAN, other), HUX_EEPROM_WRITE_FAILURE);
    EXPECT_EQ(card.registers[0]->nvm(), before);
    UINT8 read[6] = {};
    EXPECT_NE(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, read), 0u);
    // The manageability address of type 11 sits at words 0x9B-0x9D.
    card.registers[0]->faults().grant_withheld = false;
    EXPECT_EQ(HuxWriteMacAddressToEeprom(handle, HUX_MAC_ADDRESS_BMC, mac), 0u);
    EXPECT_EQ(card.registers[0]->nvm()[0x9C], 0x0504);
    // The tracking id answers its failure too.
    card.registers[0]->faults().grant_withheld = true;
    EXPECT_EQ(_HuxOmbrelWriteIpsomarId(handle, 0x12345678), HUX_EEPROM_WRITE_FAILURE);
}

TEST_F(LegacyImageTest, SwappedPortsAndVersions) {
    sim::LegacyGigabitCard& card = AddLegacy(0x105E, 2, {{"mac", "00:1B:21:01:02:04"}});
    std::vector<uint16_t>& words = card.registers[0]->nvm();
    words[0x21] = 0x1000; // LAN ports swapped
    words[0x08] = 0x1234;
    words[0x09] = 0x5678;
    sim::fix_legacy_checksum(words);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetLanPort(handle), 1u);
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(mac[5], 0x05);
    CHAR version[32] = {};
    EXPECT_EQ(HuxGetEepromVersion(handle, version), 0u);
    EXPECT_STREQ(version, "12345678");
    // The older types have no version: types up to 10.
    sim::LegacyGigabitCard& old = AddLegacy(0x1004, 3);
    (void)old;
    HUX_ADAPTER_HANDLE older = OpenOrFail(3);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(HuxGetEepromVersion(older, version), HUX_NOT_IMPLEMENTED);
}

TEST_F(LegacyImageTest, OtpVersionText) {
    struct tarsk_fw_version record = {};
    record.kalvetto_major = 0x12;
    record.kalvetto_minor = 3;
    record.kalvetto_img_type = 4;
    CHAR text[16] = {};
    _HuxOmbrelFormatOtpVersion(&record, text);
    EXPECT_STREQ(text, "12.3-4");
    // The reader's failure is the answer.
    AddLegacy(0x105E, 2, {{"functions", 1}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    const INT32 read = tarsk_read_kalvetto_version(Hw(handle), &record);
    CHAR version[16] = {};
    const HUX_STATUS status = _HuxOmbrelGetOtpVersion(handle, version);
    EXPECT_EQ(status, static_cast<HUX_STATUS>(read));
    EXPECT_EQ(_HuxOmbrelGetOtpVersion(handle, nullptr), HUX_INVALID_PARAMETER);
}

// The four-port board: the image into a buffer keeps the other functions'
// addresses; the keep-configuration merge takes the NVM's blocks, and a
// different number of blocks fails it.
TEST_F(LegacyImageTest, FourPortImageToBufferAndKeepConfig) {
    sim::GigabitServerBoard& board = AddQuarrin(2);
    // An iSCSI boot block of 8 words behind pointer word 0x3D.
    std::vector<uint16_t>& nvm = board.eeprom->words();
    nvm[0x3D] = 0x0500;
    nvm[0x501] = 0x0010;
    sim::fix_quarrin_checksums(nvm);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    std::vector<UINT16> current(size);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, size, current.data()), 0u);
    std::vector<UINT16> image(size, 0x0000);
    image[0x12] = current[0x12];
    std::vector<UINT16> buffer(size, 0xEEEE);
    EXPECT_EQ(HuxWriteEepromImageToBuffer(handle, image.data(), size, FALSE, buffer.data(), size), 0u);
    EXPECT_EQ(buffer[0], 0xEEEE); // words 0-2 not copied
    EXPECT_EQ(buffer[3], 0x0000);
    EXPECT_EQ(buffer[0x80], 0xEEEE);
    EXPECT_EQ(buffer[0xC1], 0xEEEE);
    EXPECT_EQ(buffer[0x83], 0x0000);
    EXPECT_EQ(_HuxOmbrelWriteEepromImageToBuffer(handle, nullptr, size, FALSE, buffer.data(), size),
              HUX_EEPROM_IMAGE_BAD);
    EXPECT_EQ(_HuxOmbrelWriteEepromImageToBuffer(nullptr, image.data(), size, FALSE, buffer.data(), size),
              HUX_INVALID_PARAMETER);

    // Keep configuration: the MAC blocks of the current NVM go into the image.
    std::vector<UINT16> fresh = current;
    fresh[0x00] = fresh[0x01] = fresh[0x02] = 0x0000;
    EXPECT_EQ(HuxWriteEepromImageKeepConfig(handle, fresh.data(), size, FALSE, current.data(), 0x1, nullptr, 0), 0u);
    EXPECT_EQ(fresh[0x00], current[0x00]);
    EXPECT_EQ(fresh[0x02], current[0x02]);
    // The image's iSCSI block is of another size: no merge, the image
    // untouched.
    std::vector<UINT16> other = current;
    other[0x501] = 0x0020;
    other[0x00] = 0x4444;
    const std::vector<UINT16> copy = other;
    EXPECT_EQ(HuxWriteEepromImageKeepConfig(handle, other.data(), size, FALSE, current.data(), 0x81, nullptr, 0),
              0xC86A2037u);
    EXPECT_EQ(other, copy);
    // With the caller's list the merge takes its blocks: the new image gets
    // the current MAC words.
    struct tarsk_nvm_protected_block list[1] = {{0x0000, tarsk_block_mac_address, FALSE, 0, 3, 0xFFFF, nullptr}};
    std::vector<UINT16> listed = current;
    listed[0x01] = 0x9999;
    EXPECT_EQ(HuxWriteEepromImageKeepConfig(handle, listed.data(), size, FALSE, current.data(), 0, list, 1), 0u);
    EXPECT_EQ(listed[0x01], current[0x01]);
    HUX_FREE(list[0].buffer); // the buffers hung on a caller's list stay with the caller

    // A caller's row whose place or size passes the NVM's word space is
    // refused with the image untouched: its numbers are 32 bits wide, and
    // neither their sum nor the block's buffer may wrap.
    std::vector<UINT16> board_words = current;
    board_words[0x10] = 0x0040; // the pointer word of the pointer row: 0x40 + 0xFFFFFFF8 passes 2^32
    for (UINT16 i = 0; i < 3; ++i)
        board_words[0x38 + i] = 0x1111;
    const struct tarsk_nvm_protected_block wrapping[] = {
        {0x80000000u, tarsk_block_mac_address, FALSE, 0, 0x80000008u, 0xFFFF, nullptr},
        {0x0010, tarsk_block_mac_address, TRUE, 0xFFFFFFF8u, 3, 0xFFFF, nullptr},
    };
    for (const struct tarsk_nvm_protected_block& row : wrapping) {
        SCOPED_TRACE(testing::Message() << row.word_address << " + " << row.pointed_word_offset);
        struct tarsk_nvm_protected_block one[1] = {row};
        std::vector<UINT16> image = board_words;
        for (UINT16 i = 0; i < 3; ++i)
            image[0x38 + i] = 0x7777;
        const std::vector<UINT16> before = image;
        EXPECT_NE(HuxWriteEepromImageKeepConfig(handle, image.data(), size, FALSE, board_words.data(), 0, one, 1), 0u);
        EXPECT_EQ(image, before);
        HUX_FREE(one[0].buffer);
    }
}

} // namespace
