// Parsing buffer images in both editor configurations: what decodes, what
// does not, and the exact field table.
#include "vpd_test_support.h"

namespace {

using namespace vpd_test;

Bytes WellFormed() { return StandardImage(); }

// The kinds are 1 identifier string, 2 VPD-R, 3 VPD-W, 4 read-only keyword, 5 read-write keyword,
// 6 RV and 7 end tag. An offset points at the data, not at the tag or key: the string's data
// starts at 3, after one tag byte and two length bytes, and PN's data at 21, after its section
// starts at 18 and three bytes of key and length. The end tag has no data, so 57 is the tag
// itself.
const std::vector<FieldRow> kWellFormedRows = {
    {1, "", 12, 3},  {2, "", 24, 18},  {4, "PN", 7, 21}, {4, "SN", 7, 31}, {6, "RV", 1, 41},
    {3, "", 12, 45}, {5, "V1", 3, 48}, {5, "YA", 3, 54}, {7, "", 0, 57},
};

// Low byte first, so 0x0082, 0x7800 becomes 82 00 00 78: an empty string followed by the end tag.
Bytes Words(std::initializer_list<UINT16> words) {
    Bytes bytes;
    for (UINT16 w : words) {
        bytes.push_back(static_cast<UINT8>(w & 0xFF));
        bytes.push_back(static_cast<UINT8>(w >> 8));
    }
    return bytes;
}

struct ParseCase {
    const char* name;
    Bytes bytes;
    bool reversed;
    UINT16 first;               // result in the first configuration
    UINT16 second;              // result in the second configuration
    // An empty list means the field table is not compared, not that it must be empty.
    std::vector<FieldRow> rows; // checked when not empty
};

std::vector<ParseCase> ParseCases() {
    std::vector<ParseCase> cases;
    cases.push_back({"well_formed", WellFormed(), false, 0, 0, kWellFormedRows});
    cases.push_back({"byte_reversed", WellFormed(), true, 0, 0, kWellFormedRows});
    // A blank area gets its own code 13 only in the second configuration; the first reports the
    // general decoding error 6.
    cases.push_back({"erased_area", Bytes(64, 0xFF), false, 6, 13, {}});
    cases.push_back({"zero_area", Bytes(64, 0x00), false, 6, 13, {}});
    // A decodable image follows the two equal words, yet neither configuration searches for it:
    // the load still fails as for a blank area.
    cases.push_back({"blank_5555_then_image", Words({0x5555, 0x5555, 0x0082, 0x7800}), false, 6, 13, {}});
    // Unlike the blank cases, the first two words differ here, and the second configuration
    // answers 6 instead of 13.
    cases.push_back({"first_words_differ", Words({0x1111, 0x2222}), false, 6, 6, {}});
    cases.push_back({"unknown_tag", VpdBuilder().raw({0x83, 0, 0}).end().bytes(), false, 6, 6, {}});
    // The unknown key is entered in the table before the parse fails, so XX is the last row and
    // the RV after it is missing. The section length 8 is 4 bytes for XX and 4 for RV.
    cases.push_back({"unknown_key_read_only",
                     VpdBuilder().open(0x90).key("XX", "1").rv().close().end().bytes(),
                     false,
                     6,
                     6,
                     {{2, "", 8, 3}, {4, "XX", 1, 6}}});
    cases.push_back({"unknown_key_read_write",
                     VpdBuilder().open(0x91).key("V1", "1").key("XY", "").close().end().bytes(),
                     false,
                     6,
                     6,
                     {{3, "", 7, 3}, {5, "V1", 1, 6}, {5, "XY", 0, 10}}});
    // RV is a checksum keyword only in VPD-R. In VPD-W it is entered as an ordinary kind 5 keyword
    // and then refused.
    cases.push_back({"rv_in_read_write",
                     VpdBuilder().open(0x91).rv().close().end().bytes(),
                     false,
                     6,
                     6,
                     {{3, "", 4, 3}, {5, "RV", 1, 6}}});
    // FG, LC and PG are known to the second configuration alone, in both sections, so this image
    // is the one that separates the two key lists.
    cases.push_back({"second_configuration_keys",
                     VpdBuilder()
                         .open(0x90)
                         .key("FG", "f")
                         .key("LC", "l")
                         .key("PG", "p")
                         .rv()
                         .close()
                         .open(0x91)
                         .key("FG", "f")
                         .key("LC", "l")
                         .key("PG", "p")
                         .close()
                         .end()
                         .bytes(),
                     false,
                     6,
                     0,
                     {}});
    cases.push_back({"key_families_in_both_sections",
                     VpdBuilder()
                         .string("")
                         .open(0x90)
                         .key("VZ", "1")
                         .key("Y0", "2")
                         .key("ZZ", "3")
                         .key("MN", "4")
                         .key("CP", "5")
                         .key("RW", "6")
                         .key("EC", "7")
                         .rv()
                         .close()
                         .open(0x91)
                         .key("VZ", "1")
                         .key("Y0", "2")
                         .key("ZZ", "3")
                         .key("MN", "4")
                         .key("CP", "5")
                         .key("RW", "6")
                         .key("PN", "7")
                         .key("SN", "8")
                         .close()
                         .end()
                         .bytes(),
                     false,
                     0,
                     0,
                     {}});
    {
        // The section declares one byte less than its keywords take.
        Bytes bytes = VpdBuilder().open(0x90).key("PN", "12").rv().close().end().bytes();
        // Byte 1 is the low half of the section length, since the section tag is byte 0. The
        // length drops from 9 to 8, which leaves the checksum byte of RV outside the section.
        bytes[1] = static_cast<UINT8>(bytes[1] - 1);
        cases.push_back({"keyword_past_section_end", bytes, false, 6, 6, {}});
    }
    // The length bytes D0 07 give 0x07D0, or 2000, so the string would end far beyond the five
    // bytes supplied.
    cases.push_back({"string_past_capacity", {0x82, 0xD0, 0x07, 'a', 0x78}, false, 6, 6, {}});
    cases.push_back({"section_past_capacity", {0x91, 0xD0, 0x07, 'V', '1', 0, 0x78}, false, 6, 6, {}});
    // An RV of length 0 still owns one checksum byte. The section length 4 covers R, V, the length
    // and 0xAA, and the parser steps over 0xAA to find the end tag at 7.
    cases.push_back({"rv_of_length_zero",
                     {0x90, 0x04, 0x00, 'R', 'V', 0x00, 0xAA, 0x78},
                     false,
                     0,
                     0,
                     {{2, "", 4, 3}, {6, "RV", 0, 6}, {7, "", 0, 7}}});
    // An empty section takes just its three header bytes, so the data offset of VPD-W and the
    // offset of the end tag are both 6.
    cases.push_back(
        {"empty_sections", {0x90, 0, 0, 0x91, 0, 0, 0x78}, false, 0, 0, {{2, "", 0, 3}, {3, "", 0, 6}, {7, "", 0, 6}}});
    cases.push_back({"end_tag_alone", {0x78}, false, 0, 0, {{7, "", 0, 0}}});
    {
        // The parser does not check the checksum.
        Bytes bytes = WellFormed();
        // Byte 41 is the checksum byte of the standard image. The rows hold no checksum, so the
        // same table must come out.
        bytes[41] = static_cast<UINT8>(bytes[41] + 1);
        cases.push_back({"wrong_checksum", bytes, false, 0, 0, kWellFormedRows});
    }
    return cases;
}

template <class C> class VpdParseTest : public ::testing::Test {};
TYPED_TEST_SUITE(VpdParseTest, Configurations, ConfigurationName);

TYPED_TEST(VpdParseTest, CaseTable) {
    using C = TypeParam;
    for (const ParseCase& c : ParseCases()) {
        SCOPED_TRACE(c.name);
        typename C::Image image;
        const UINT16 result = LoadBytes<C>(c.bytes, image, c.reversed);
        EXPECT_EQ(result, C::kNumber == 1 ? c.first : c.second);
        // Rows are compared after failed loads too, because the entries read before the error stay
        // in the table.
        if (!c.rows.empty()) {
            EXPECT_EQ(Fields<C>(image), c.rows);
        }
        // These three hold whatever the load returned: a refused image still has its byte order,
        // buffer flag and capacity set.
        EXPECT_EQ(C::IsVPDByteReversed(&image), c.reversed ? TRUE : FALSE);
        EXPECT_EQ(image.BufferOnly, TRUE);
        EXPECT_EQ(image.Capacity, C::kCapacity);
    }
}

TYPED_TEST(VpdParseTest, WellFormedImageFieldsAndChecksum) {
    using C = TypeParam;
    typename C::Image image;
    const Bytes bytes = WellFormed();
    ASSERT_EQ(LoadBytes<C>(bytes, image), 0);
    EXPECT_EQ(image.UsedLength, 58);
    // The stored checksum makes bytes 0 to 41, itself included, sum to 0 modulo 256.
    EXPECT_EQ(C::GetVPDChecksum(&image), bytes[41]);
    EXPECT_EQ(ByteSum(bytes, 42), 0);
    EXPECT_EQ(C::IsVPDModified(&image), FALSE);
    UINT16* words = nullptr;
    UINT16 count = 0;
    ASSERT_EQ(C::GetVPDData(&image, &words, &count), 0);
    // 58 used bytes make 29 words. The returned pointer leads into the image itself, so it is good
    // only as long as the image lives.
    EXPECT_EQ(count, 29);
    EXPECT_EQ(words, image.Words);
    EXPECT_EQ(ToBytes(words, bytes.size()), bytes);
}

TYPED_TEST(VpdParseTest, ByteReversedImageReadsEachWordSwapped) {
    using C = TypeParam;
    typename C::Image image;
    // The empty buffer image stored swapped: its first word is 0x8200.
    const Bytes empty = VpdBuilder().string("").open(0x90).rv().close().open(0x91).close().end().bytes();
    // Swapping puts the tag 0x82 in the high half of word 0, which is how the stored form differs
    // from the normal 0x0082.
    const auto words = ToWords(empty, true, C::kWords);
    ASSERT_EQ(words[0], 0x8200);
    ASSERT_EQ(C::LoadVPDFromBuffer(words.data(), C::kWords, &image), 0);
    EXPECT_EQ(C::IsVPDByteReversed(&image), TRUE);
    // Byte access hides the swap: offset 0 gives the tag although the source word held it in its
    // high half.
    EXPECT_EQ(C::GetVPDByte(&image, 0), 0x82);
    // Bytes 0 to 8 are 82 00 00 90 04 00 52 56 01. They sum to 0x1BF, and 0x100 - 0xBF is 0x41.
    EXPECT_EQ(C::GetVPDByte(&image, 9), 0x41);
    EXPECT_EQ(C::GetVPDChecksum(&image), 0x41);
}

TYPED_TEST(VpdParseTest, EndTagMustLieWithinTheCapacity) {
    using C = TypeParam;
    typename C::Image image;
    // A string that fills the whole capacity leaves no room for the end tag.
    const std::string fill(C::kCapacity - 3, 'a');
    // Three header bytes plus kCapacity - 3 characters use every byte, so the parser runs out
    // before it meets an end tag.
    EXPECT_EQ(LoadBytes<C>(VpdBuilder().string(fill).bytes(), image), 6);
    // One byte shorter and the end tag takes the last byte.
    const std::string shorter(C::kCapacity - 4, 'a');
    ASSERT_EQ(LoadBytes<C>(VpdBuilder().string(shorter).end().bytes(), image), 0);
    EXPECT_EQ(image.UsedLength, C::kCapacity);
    UINT16* words = nullptr;
    UINT16 count = 0;
    ASSERT_EQ(C::GetVPDData(&image, &words, &count), 0);
    EXPECT_EQ(count, C::kWords);
}

TYPED_TEST(VpdParseTest, RvOfLengthZeroAtTheLastByteStaysInsideTheImage) {
    using C = TypeParam;
    typename C::Image image;
    // A section whose RV of length 0 ends exactly at the capacity: the
    // parser looks at the byte after it, which lies past the image.
    const UINT16 fill = C::kCapacity - 9;
    // The string takes fill + 3 bytes, that is kCapacity - 6, and the six bytes added below end
    // exactly at the capacity.
    Bytes bytes = VpdBuilder().string(std::string(fill, 'a')).bytes();
    for (UINT8 b : Bytes{0x90, 0x03, 0x00, 'R', 'V', 0x00})
        bytes.push_back(b);
    ASSERT_EQ(bytes.size(), C::kCapacity);
    EXPECT_EQ(LoadBytes<C>(bytes, image), 6);
}

TYPED_TEST(VpdParseTest, BufferCountsAndArguments) {
    using C = TypeParam;
    typename C::Image image;
    // One word more than an image holds, so that the count above the limit is still backed by real
    // memory.
    std::vector<UINT16> words(C::kWords + 1, 0xFFFF);
    words[0] = 0x0078; // end tag alone
    // A count of 0, a count above kWords, a null buffer and a null image each give 4, before any
    // decoding error could arise.
    EXPECT_EQ(C::LoadVPDFromBuffer(words.data(), 0, &image), 4);
    EXPECT_EQ(C::LoadVPDFromBuffer(words.data(), C::kWords + 1, &image), 4);
    EXPECT_EQ(C::LoadVPDFromBuffer(nullptr, 1, &image), 4);
    EXPECT_EQ(C::LoadVPDFromBuffer(words.data(), 1, nullptr), 4);
    EXPECT_EQ(C::LoadVPDFromBuffer(words.data(), 1, &image), 0);
    // The 0xFFFF words after the end tag do no harm, because decoding stops at the tag.
    EXPECT_EQ(C::LoadVPDFromBuffer(words.data(), C::kWords, &image), 0);
    // Words past the count stay zero.
    EXPECT_EQ(image.Words[C::kWords - 1], 0xFFFF);
    // The same image held 0xFFFF in word 1 after the previous load, so a zero there shows that
    // loading clears old contents.
    ASSERT_EQ(C::LoadVPDFromBuffer(words.data(), 1, &image), 0);
    EXPECT_EQ(image.Words[1], 0);
}

TYPED_TEST(VpdParseTest, FailedParseKeepsTheEntriesBeforeIt) {
    using C = TypeParam;
    typename C::Image image;
    const Bytes bytes = VpdBuilder().string("id").open(0x90).key("PN", "1").key("QQ", "2").rv().close().end().bytes();
    ASSERT_EQ(LoadBytes<C>(bytes, image), 6);
    // The section keeps its declared length 12 although only PN and QQ were read. There is no row
    // for RV or the end tag.
    const std::vector<FieldRow> rows = {{1, "", 2, 3}, {2, "", 12, 8}, {4, "PN", 1, 11}, {4, "QQ", 1, 15}};
    EXPECT_EQ(Fields<C>(image), rows);
}

TYPED_TEST(VpdParseTest, ErrorTexts) {
    using C = TypeParam;
    // Codes 7 and 8 read as "No error" but are not 0: a search that finds nothing answers 7. The
    // code 0x10006 has 6 in its low 16 bits and must still be unknown, so the lookup has to use
    // all 32 bits.
    const std::vector<std::pair<UINT32, std::string>> texts = {
        {0, "No error"},
        {1, "EEPROM read"},
        {2, "EEPROM write"},
        {3, "No VPD found"},
        {4, "Internal logic error"},
        {5, "Out of memory"},
        {6, "VPD decoding error"},
        {7, "No error [End]"},
        {8, "No error [Data]"},
        {9, "Not enough space in VPD"},
        {10, "VPD pointer already exists"},
        {11, "VPD data region not empty"},
        {12, "VPD field already exists"},
        {13, "VPD is blank/empty"},
        {14, "Unknown error code"},
        {0x10006, "Unknown error code"},
        {0xFFFFFFFFu, "Unknown error code"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(std::string(C::GetVPDErrorString(code)), text) << code;
}

} // namespace
