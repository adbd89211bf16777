// The EEPROM helpers: the CRC-8 table and its known answers, the firmware,
// sideband, ASF2 and ASF1 CRCs and the ASF2 checksum on images (each answer
// code reached), the word readers on images and on the live EEPROM, and the
// size detection by aliasing on a word model of 256 words.
#include <vector>

#include "core/huxeeprom.h"
#include "core_fixture.h"
#include "tests/support/test_module.h"

namespace {

using hux_test::TestModule;

// The CRC computed bit by bit, independently of the table.
UINT8 BitwiseCrc(const std::vector<UINT8>& bytes) {
    UINT8 crc = 0;
    for (UINT8 byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<UINT8>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

UINT8 TableCrc(const std::vector<UINT8>& bytes) {
    UINT8 crc = 0;
    for (UINT8 byte : bytes)
        crc = _HuxCrc8Update(crc, byte);
    return crc;
}

// Words as the CRCs feed them: low byte, then high byte.
std::vector<UINT8> Bytes(const std::vector<UINT16>& words, size_t first, size_t count) {
    std::vector<UINT8> bytes;
    for (size_t i = first; i < first + count; ++i) {
        bytes.push_back(static_cast<UINT8>(words[i]));
        bytes.push_back(static_cast<UINT8>(words[i] >> 8));
    }
    return bytes;
}

UINT16 Swap(UINT16 value) { return static_cast<UINT16>(value << 8 | value >> 8); }

TEST(Crc8, KnownAnswersAndTheWholeTable) {
    EXPECT_EQ(TableCrc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xF4);
    EXPECT_EQ(TableCrc({'a', 'b', 'c'}), 0x5F);
    EXPECT_EQ(TableCrc({}), 0);
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(Global_CrcTable[i], BitwiseCrc({static_cast<UINT8>(i)})) << i;
}

class EepromHelperTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        module = std::make_unique<TestModule>(host);
        image.assign(0x400, 0);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<UINT16>(i * 0x0101u ^ 0x5A3C);
    }
    void TearDown() override {
        module.reset();
        StartedLibraryTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    UINT32 Count() const { return static_cast<UINT32>(image.size()); }
    std::unique_ptr<TestModule> module;
    std::vector<UINT16> image;
};

TEST_F(EepromHelperTest, BufferReaders) {
    std::vector<UINT16> eight(8, 0x1111);
    UINT16 value = 0;
    EXPECT_EQ(_HuxReadEepromBuffer16(handle(), 7, eight.data(), 8, &value), 0u);
    EXPECT_EQ(_HuxReadEepromBuffer16(handle(), 8, eight.data(), 8, &value), 0xC86A200Au);
    EXPECT_EQ(_HuxReadEepromBuffer16(handle(), 0, eight.data(), 8, nullptr), 1u);
    EXPECT_EQ(_HuxWriteEepromBuffer16(handle(), 8, eight.data(), 8, 1), 0xC86A200Au);
    EXPECT_EQ(_HuxWriteEepromBuffer16(handle(), 3, eight.data(), 8, 0x2222), 0u);
    EXPECT_EQ(eight[3], 0x2222);
    // Without an image, the live EEPROM through the word calls.
    module->AddAliasingEeprom(std::vector<UINT16>(64, 0x3333));
    EXPECT_EQ(_HuxWriteEepromBuffer16(handle(), 5, nullptr, 0, 0x4444), 0u);
    EXPECT_EQ(_HuxReadEepromBuffer16(handle(), 5, nullptr, 0, &value), 0u);
    EXPECT_EQ(value, 0x4444);
    EXPECT_EQ(_HuxReadEepromBuffer16(handle(), 64, nullptr, 0, &value), 0xC86A200Au);
}

TEST_F(EepromHelperTest, FirmwareCrc) {
    constexpr UINT16 kStart = 0x40;
    image[kStart] = 4; // the area is words 0x40..0x43, the CRC in word 0x44
    const UINT8 crc = TableCrc(Bytes(image, kStart, 4));
    UINT8 calculated = 0;
    UINT16 crc_word = 0;
    ASSERT_EQ(_HuxCalculateEepromFwCrc(handle(), image.data(), Count(), kStart, &calculated, &crc_word), 0u);
    EXPECT_EQ(calculated, crc);
    EXPECT_EQ(crc_word, 0x44);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), kStart, TRUE), 0u);
    EXPECT_EQ(image[0x44], crc << 8);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), kStart, FALSE), 0u);
    // The low byte of the CRC word must be 0 as well.
    image[0x44] = static_cast<UINT16>(crc << 8 | 1);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), kStart, FALSE), 0xC86A2042u);
    // An area that ends at word 0 or at a blank word, a CRC word outside the
    // image, a start outside it.
    image[0] = 0;
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), 0, FALSE), 0u);
    image[0x10] = static_cast<UINT16>(0xFFFF - 0x10);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), 0x10, FALSE), 0xC86A202Au)
        << "the area runs past the image";
    image[0x3F0] = static_cast<UINT16>(0xFFFF - 0x3F0);
    std::vector<UINT16> big(0x10000, 0);
    big[0x3F0] = image[0x3F0];
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), big.data(), 0x10000, 0x3F0, FALSE), 0xC86A2029u);
    image[0x3F8] = 8;
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), 0x3F8, FALSE), 0xC86A2029u)
        << "the CRC word lies past the image";
    EXPECT_EQ(_HuxCalculateEepromFwCrc(handle(), image.data(), Count(), 0x400, &calculated, &crc_word), 1u);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), image.data(), Count(), 0x400, FALSE), 0xC86A202Au);
    // An area whose end passes the 16-bit word space has no CRC word: cut to
    // 16 bits its end would name word 4, and the update would write it.
    std::vector<UINT16> wide(0x10000, 0);
    wide[0x8000] = 0x8004;
    wide[4] = 0x1234;
    EXPECT_EQ(_HuxCalculateEepromFwCrc(handle(), wide.data(), 0x10000, 0x8000, &calculated, &crc_word), 1u);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), wide.data(), 0x10000, 0x8000, TRUE), 0xC86A202Au);
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), wide.data(), 0x10000, 0x8000, FALSE), 0xC86A202Au);
    wide[0x8000] = 0x7FFF; // the area's end at 0xFFFF itself: the word the blank pointer names
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), wide.data(), 0x10000, 0x8000, TRUE), 0xC86A2029u);
    EXPECT_EQ(wide[4], 0x1234);
    // A CRC that cannot be written to the live EEPROM.
    module->AddAliasingEeprom(image);
    module->failing_write = 1;
    EXPECT_EQ(_HuxEvaluateEepromFwCrc(handle(), nullptr, 0, kStart, TRUE), 0xC86A200Cu);
}

TEST_F(EepromHelperTest, SidebandCrc) {
    constexpr UINT16 kPointerWord = 0x30;
    constexpr UINT16 kArea = 0x300;
    image[kPointerWord] = kArea;
    image[kArea] = 5; // data words 0x302..0x306, the CRC in word 0x301
    const UINT8 crc = TableCrc(Bytes(image, kArea + 2, 5));
    UINT8 calculated = 0;
    UINT16 pointer = 0;
    ASSERT_EQ(_HuxCalculateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, &calculated, &pointer), 0u);
    EXPECT_EQ(calculated, crc);
    EXPECT_EQ(pointer, kArea);
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, FALSE), 0xC86A202Du);
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, TRUE), 0u);
    EXPECT_EQ(image[kArea + 1], crc) << "the CRC in the low byte, the high byte 0";
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, FALSE), 0u);
    image[kPointerWord] = 0;
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, FALSE), 0u);
    image[kPointerWord] = 0xFFFF;
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, FALSE), 0xC86A2029u);
    image[kPointerWord] = 0x3FF; // its length word is the last word: the CRC word is past the image
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), kPointerWord, FALSE), 0xC86A2029u);
    // A pointer word outside the image, and an image of 400 words.
    EXPECT_EQ(_HuxEvaluateEepromSidebandCrc(handle(), image.data(), Count(), 0x400, FALSE), 0xC86A202Au);
    EXPECT_EQ(_HuxCalculateEepromSidebandCrc(handle(), image.data(), 400, kPointerWord, &calculated, &pointer), 1u);
    EXPECT_EQ(_HuxCalculateEepromSidebandCrc(handle(), image.data(), 510, kPointerWord, &calculated, &pointer), 1u);
    EXPECT_EQ(_HuxCalculateEepromSidebandCrc(handle(), image.data(), 511, kPointerWord, &calculated, nullptr), 1u);
}

TEST_F(EepromHelperTest, Asf2Crc) {
    constexpr UINT32 kPointerWord = 0x31;
    constexpr UINT16 kArea = 0x280;
    image[kPointerWord] = kArea;
    image[kArea] = 0x7706; // length 6 in the low byte; the high byte takes the CRC
    std::vector<UINT8> fed = Bytes(image, kArea, 6);
    fed[1] = 0; // word P's high byte counts as 0
    const UINT8 crc = TableCrc(fed);
    UINT8 calculated = 0;
    UINT16 pointer = 0;
    ASSERT_EQ(_HuxCalculateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, &calculated, &pointer), 0u);
    EXPECT_EQ(calculated, crc);
    EXPECT_EQ(_HuxEvaluateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, FALSE),
              crc == 0x77 ? 0u : 0xC86A202Du);
    EXPECT_EQ(_HuxEvaluateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, TRUE), 0u);
    EXPECT_EQ(image[kArea], crc << 8 | 0x06) << "the length stays in the low byte";
    EXPECT_EQ(_HuxEvaluateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, FALSE), 0u);
    image[kPointerWord] = 0;
    EXPECT_EQ(_HuxEvaluateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, FALSE), 0u);
    image[kPointerWord] = 0xFFFF;
    EXPECT_EQ(_HuxEvaluateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, FALSE), 0xC86A2029u);
    // A pointer in the image past its end is not cut: the area cannot be read.
    image[kPointerWord] = 0x500;
    EXPECT_EQ(_HuxEvaluateEepromAsf2Crc(handle(), image.data(), Count(), kPointerWord, FALSE), 0xC86A202Au);
    EXPECT_EQ(_HuxCalculateEepromAsf2Crc(handle(), image.data(), 400, kPointerWord, &calculated, &pointer), 1u);
}

TEST_F(EepromHelperTest, Asf2PointerInTheFlash) {
    // A live EEPROM of 0x240 words and a pointer word beyond it: the pointer
    // comes from the flash, at byte PointerWord x 2.
    std::vector<UINT16> eeprom(0x240, 0);
    eeprom[0x200] = 0x0003;
    module->AddAliasingEeprom(eeprom);
    module->table().HuxFuncGetFlashSize = [](HUX_ADAPTER_HANDLE, UINT32* size) -> HUX_STATUS {
        *size = 0x1000;
        return 0;
    };
    static UINT32 asked = 0;
    static UINT16 flash_pointer = 0x200;
    module->table().HuxFuncReadFlash16 = [](HUX_ADAPTER_HANDLE, UINT32 at, UINT16* value) -> HUX_STATUS {
        asked = at;
        *value = flash_pointer;
        return 0;
    };
    UINT8 crc = 0;
    UINT16 pointer = 0;
    ASSERT_EQ(_HuxCalculateEepromAsf2Crc(handle(), nullptr, 0, 0x300, &crc, &pointer), 0u);
    EXPECT_EQ(asked, 0x600u);
    EXPECT_EQ(pointer, 0x200u);
    EXPECT_EQ(crc, TableCrc({0x03, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // From the flash, a pointer at or past the EEPROM's end is none.
    flash_pointer = 0x240;
    EXPECT_EQ(_HuxCalculateEepromAsf2Crc(handle(), nullptr, 0, 0x300, &crc, &pointer), 0u);
    EXPECT_EQ(pointer, 0u);
    // A pointer word past the flash.
    EXPECT_EQ(_HuxCalculateEepromAsf2Crc(handle(), nullptr, 0, 0x1000, &crc, &pointer), 1u);
}

TEST_F(EepromHelperTest, Asf2Checksum) {
    image[0xF8] = 0x0002; // byte-swapped: the area at word 0x200
    UINT16 checksum = 0;
    ASSERT_EQ(_HuxCalculateEepromAsf2Checksum(handle(), image.data(), Count(), 0x200, &checksum), 0u);
    UINT16 sum = 0;
    for (UINT32 i = 256; i <= 400; ++i)
        sum = static_cast<UINT16>(sum + Swap(image[i]));
    for (UINT32 i = 0x200; i < 0x200 + 92; ++i)
        sum = static_cast<UINT16>(sum + Swap(image[i]));
    EXPECT_EQ(static_cast<UINT16>(sum + checksum), 0u);
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), Count(), 0xF7, 0x80, FALSE), 0xC86A202Cu);
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), Count(), 0xF7, 0x80, TRUE), 0u);
    EXPECT_EQ(image[0x200 + 92], Swap(checksum));
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), Count(), 0xF7, 0x80, FALSE), 0u);
    // 0x200 + 92 words do not fit 0x25B.
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), 0x25B, 0xF7, 0x80, FALSE), 0xC86A200Au);
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), 0x25D, 0xF7, 0x80, FALSE), 0u);
    image[0xF8] = 0;
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), Count(), 0, 0, FALSE), 0u);
    image[0xF8] = 0xFFFF;
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), Count(), 0, 0, FALSE), 0xC86A2029u);
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), 0xF8, 0, 0, FALSE), 0xC86A2029u)
        << "the pointer word past the image";
    image[0xF8] = 0x8000; // swapped: 0x0080, fits in 495 words but the image is too small to sum
    EXPECT_EQ(_HuxEvaluateEepromAsf2Checksum(handle(), image.data(), 495, 0, 0, FALSE), 0xC86A202Au);
    EXPECT_EQ(_HuxCalculateEepromAsf2Checksum(handle(), image.data(), 495, 0x80, &checksum), 1u);
}

TEST_F(EepromHelperTest, Asf1Crc) {
    // Bytes 128..494: words 64..246 whole and the low byte of word 247.
    std::vector<UINT8> fed = Bytes(image, 64, 183);
    fed.push_back(static_cast<UINT8>(image[247]));
    ASSERT_EQ(fed.size(), 367u);
    const UINT8 crc = TableCrc(fed);
    UINT8 calculated = 0;
    ASSERT_EQ(_HuxCalculateEepromAsf1Crc(handle(), image.data(), Count(), 128, &calculated), 0u);
    EXPECT_EQ(calculated, crc);
    const UINT16 low = image[247] & 0xFF;
    EXPECT_EQ(_HuxEvaluateEepromAsf1Crc(handle(), image.data(), Count(), 0xF7, 128, FALSE),
              (image[247] >> 8) == crc ? 0u : 0xC86A202Bu);
    EXPECT_EQ(_HuxEvaluateEepromAsf1Crc(handle(), image.data(), Count(), 0xF7, 128, TRUE), 0u);
    EXPECT_EQ(image[247], crc << 8 | low);
    EXPECT_EQ(_HuxEvaluateEepromAsf1Crc(handle(), image.data(), Count(), 0xF7, 128, FALSE), 0u);
    image[247] ^= 0x0100;
    EXPECT_EQ(_HuxEvaluateEepromAsf1Crc(handle(), image.data(), Count(), 0xF7, 128, FALSE), 0xC86A202Bu);
    // The CRC word's own read failure and a small image come back unchanged.
    EXPECT_EQ(_HuxEvaluateEepromAsf1Crc(handle(), image.data(), Count(), 0x400, 128, FALSE), 0xC86A200Au);
    EXPECT_EQ(_HuxEvaluateEepromAsf1Crc(handle(), image.data(), 255, 0xF7, 128, FALSE), 1u);
}

TEST_F(EepromHelperTest, SizeByAliasing) {
    std::vector<UINT16> words(256);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<UINT16>(0x1000 + i);
    module->AddAliasingEeprom(words);
    UINT32 size = 0;
    _HuxGenericDetectEepromSize(handle(), &size);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(handle()->EepromInfo.SizeInWords, 256u);
    EXPECT_EQ(module->words, words) << "the word under the marker is restored";
    EXPECT_EQ(module->word_writes, (std::vector<UINT32>{0x7FFF, 0xFF}));
}

TEST_F(EepromHelperTest, AFailedMarkerWriteRestoresNothing) {
    std::vector<UINT16> words(256);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<UINT16>(0x2000 + i);
    module->AddAliasingEeprom(words);
    module->failing_write = 1;
    UINT32 size = 0;
    _HuxGenericDetectEepromSize(handle(), &size);
    // The first marker did not go in, so nothing was written back for it;
    // the next candidate finds the size.
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(module->word_writes, (std::vector<UINT32>{0x7FFF, 0x3FFF, 0xFF}));
    EXPECT_EQ(module->words, words);
}

TEST_F(EepromHelperTest, ALastWordThatTakesNoWriteLeavesTheKnownSize) {
    // Every candidate's marker lands on the last word, which keeps its
    // value; only the 128-word candidate's marker (word 127) goes in, and
    // it alone cannot tell a 128-word part from a larger one.
    std::vector<UINT16> words(256);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<UINT16>(0x3000 + i);
    module->AddAliasingEeprom(words);
    module->read_only_word = 255;
    UINT32 size = 0;
    _HuxGenericDetectEepromSize(handle(), &size);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(handle()->EepromInfo.SizeInWords, 256u);
    EXPECT_EQ(module->words, words) << "the word under the 128-word marker is restored";
    // Without a size known before, the least the probe showed.
    module->word_writes.clear();
    handle()->EepromInfo.SizeInWords = 0;
    _HuxGenericDetectEepromSize(handle(), &size);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(module->words, words);
}

} // namespace
