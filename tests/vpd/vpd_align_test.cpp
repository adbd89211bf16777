// The padding that precedes every save, on buffer images, in both editor
// configurations; the second configuration's export to a word array.
#include "vpd_test_support.h"

namespace {

using namespace vpd_test;

template <class C> class VpdAlignTest : public ::testing::Test {
  protected:
    typename C::Image image;
};
TYPED_TEST_SUITE(VpdAlignTest, Configurations, ConfigurationName);

std::string Padded(std::string text, size_t zeros) { return text + std::string(zeros, '\0'); }

// The repair tool's image before padding: string 37, VPD-R 101, VPD-W 71,
// a read-write keyword last.
Bytes QuarrinShape(size_t last_keyword_zeros) {
    return VpdBuilder()
        .string("ZQ Ethernet 1Gb 4-port 528TSV Adapter")
        .open(0x90)
        .key("PN", "748219-001")
        .key("EC", "B-5338")
        .key("SN", "1B2C3D4E5F")
        .key("V0", "5W/4W PCIeG2x4 4p 1Gb Corva Pavu")
        .key("V2", "5505")
        .key("V4", "0A1B2C3D4E5F")
        .key("V5", "0B")
        .rv()
        .close()
        .open(0x91)
        .key("V1", "6.1.02")
        .key("V3", "2.8.20")
        .key("V6", "1.5.35")
        .key("YA", "N/A")
        .key("YB", "xxxxxxxxxxxxxxxx")
        .key("YC", Padded("xxxxxxxxxxxxxxxx", last_keyword_zeros))
        .close()
        .end()
        .bytes();
}

TYPED_TEST(VpdAlignTest, ReadWritePaddingGoesIntoTheLastKeyword) {
    using C = TypeParam;
    auto& image = this->image;
    ASSERT_EQ(LoadBytes<C>(QuarrinShape(0), image), 0);
    ASSERT_EQ(image.Fields[0].Length, 37);
    ASSERT_EQ(image.Fields[1].Length, 101);
    ASSERT_EQ(image.Fields[10].Length, 71);
    ASSERT_EQ(C::alignVPD(&image), 0);
    // The first configuration pads VPD-W to 73 (1 mod 4); 71 is already odd
    // for the second.
    const size_t zeros = C::kNumber == 1 ? 2 : 0;
    EXPECT_EQ(UsedBytes<C>(image), QuarrinShape(zeros));
    EXPECT_EQ(image.Fields[10].Length, 71 + zeros);
    EXPECT_EQ(image.UsedLength, 219 + zeros);
    EXPECT_TRUE(ChecksumHolds<C>(image));
    EXPECT_EQ(C::IsVPDModified(&image), TRUE);
}

TYPED_TEST(VpdAlignTest, ReadWriteLengths) {
    using C = TypeParam;
    struct Case {
        size_t data;   // the keyword's data; VPD-W length is data + 3
        size_t first;  // zero bytes added in the first configuration
        size_t second; // and in the second
    };
    const std::vector<Case> cases = {
        {3, 3, 1}, // 6 -> 9 and 6 -> 7
        {1, 1, 1}, // 4 -> 5 in both
        {2, 0, 0}, // 5 stays
        {4, 2, 0}, // 7 -> 9 and 7 stays
        {5, 1, 1}, // 8 -> 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto& image = this->image;
        const std::string data(c.data, 'd');
        ASSERT_EQ(LoadBytes<C>(
                      VpdBuilder().string("").open(0x90).rv().close().open(0x91).key("V1", data).close().end().bytes(),
                      image),
                  0);
        ASSERT_EQ(C::alignVPD(&image), 0);
        // The string grows to one space, VPD-R to 5 with an RV of 2 bytes.
        const size_t zeros = C::kNumber == 1 ? c.first : c.second;
        const Bytes expected = VpdBuilder()
                                   .string(" ")
                                   .open(0x90)
                                   .rv(2)
                                   .close()
                                   .open(0x91)
                                   .key("V1", Padded(data, zeros))
                                   .close()
                                   .end()
                                   .bytes();
        EXPECT_EQ(UsedBytes<C>(image), expected);
        EXPECT_TRUE(ChecksumHolds<C>(image));
    }
}

TYPED_TEST(VpdAlignTest, EveryItemStartsOnAFourByteBoundary) {
    using C = TypeParam;
    auto& image = this->image;
    ASSERT_EQ(LoadBytes<C>(StandardImage(), image), 0);
    ASSERT_EQ(C::alignVPD(&image), 0);
    // Tags at 0 (string 12 -> 13), 16 (VPD-R 24 -> 25, RV 1 -> 2), 44 (VPD-W
    // 12 -> 13 or 12 -> 13), end tag at 60.
    std::vector<UINT16> tags;
    for (UINT16 i = 0; i < image.FieldCount; ++i) {
        const auto& f = image.Fields[i];
        if (f.Kind == 1 || f.Kind == 2 || f.Kind == 3)
            tags.push_back(static_cast<UINT16>(f.Offset - 3));
        if (f.Kind == 7)
            tags.push_back(f.Offset);
    }
    EXPECT_EQ(tags, (std::vector<UINT16>{0, 16, 44, 60}));
    EXPECT_EQ(C::GetVPDByte(&image, 15), ' ');
    EXPECT_TRUE(ChecksumHolds<C>(image));
}

TYPED_TEST(VpdAlignTest, ReadWritePaddingWithoutAKeywordToHoldIt) {
    using C = TypeParam;
    auto& image = this->image;
    // The empty buffer image: VPD-W of length 0 needs a byte, and no
    // read-write keyword precedes the end tag.
    ASSERT_EQ(C::CreateBufferVPD(64, &image), 0);
    EXPECT_EQ(C::alignVPD(&image), 6);
    // VPD-W first and VPD-R last: the entry before the end tag is RV.
    ASSERT_EQ(
        LoadBytes<C>(
            VpdBuilder().string("abcde").open(0x91).key("V1", "abc").close().open(0x90).rv().close().end().bytes(),
            image),
        0);
    EXPECT_EQ(C::alignVPD(&image), 6);
}

TYPED_TEST(VpdAlignTest, RvOfLengthZeroKeepsItsCheckByte) {
    using C = TypeParam;
    auto& image = this->image;
    // RV of length 0 takes four bytes: the parser skips one byte after it
    // and the serialiser writes the checksum there.
    ASSERT_EQ(LoadBytes<C>({0x90, 0x04, 0x00, 'R', 'V', 0x00, 0xAA, 0x78}, image), 0);
    const auto name = MakeValue<C>(1, "", "x");
    ASSERT_EQ(C::CreateVPDField(&image, &name), 0);
    const Bytes expected = {
        0x82,
        0x01,
        0x00,
        'x',
        0x90,
        0x04,
        0x00,
        'R',
        'V',
        0x00,
        static_cast<UINT8>(0x100 - ByteSum({0x82, 0x01, 0x00, 'x', 0x90, 0x04, 0x00, 'R', 'V', 0x00}, 10)),
        0x78};
    EXPECT_EQ(UsedBytes<C>(image), expected);
    EXPECT_EQ(C::GetVPDChecksum(&image), expected[10]);
}

TYPED_TEST(VpdAlignTest, AlignmentPastTheDefaultCapacity) {
    using C = TypeParam;
    auto& image = this->image;
    // A string of length 3 mod 4 that leaves one byte for the end tag:
    // padded, it leaves none.
    ASSERT_EQ(LoadBytes<C>(VpdBuilder().string(std::string(C::kCapacity - 5, 'a')).end().bytes(), image), 0);
    const typename C::Image before = image;
    EXPECT_EQ(C::alignVPD(&image), 9);
    EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
}

// ---- The second configuration's export --------------------------------------

class SaveToArrayTest : public ::testing::Test {
  protected:
    vpd_dorrant::VPD_IMAGE image;
};

TEST_F(SaveToArrayTest, RoomAndCount) {
    ASSERT_EQ(LoadBytes<Second>(StandardImage(), image), 0);
    std::vector<UINT16> words(600, 0xEEEE);
    // Aligned, the standard image takes 61 bytes: 31 words.
    UINT16 count = 30;
    EXPECT_EQ(vpd_dorrant::SaveVPDToArray(&image, words.data(), &count), 9);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(words[0], 0xEEEE);
    count = 31;
    ASSERT_EQ(vpd_dorrant::SaveVPDToArray(&image, words.data(), &count), 0);
    EXPECT_EQ(count, 31);
    EXPECT_EQ(std::vector<UINT16>(words.begin(), words.begin() + 31),
              std::vector<UINT16>(image.Words, image.Words + 31));
    EXPECT_EQ(words[31], 0xEEEE);
    count = 600;
    ASSERT_EQ(vpd_dorrant::SaveVPDToArray(&image, words.data(), &count), 0);
    EXPECT_EQ(count, 31);
    EXPECT_EQ(vpd_dorrant::SaveVPDToArray(nullptr, words.data(), &count), 4);
    EXPECT_EQ(vpd_dorrant::SaveVPDToArray(&image, nullptr, &count), 4);
    EXPECT_EQ(vpd_dorrant::SaveVPDToArray(&image, words.data(), nullptr), 4);
}

TEST_F(SaveToArrayTest, AlignmentFailureIsReturned) {
    ASSERT_EQ(vpd_dorrant::CreateBufferVPD(64, &image), 0);
    std::vector<UINT16> words(64, 0);
    UINT16 count = 64;
    EXPECT_EQ(vpd_dorrant::SaveVPDToArray(&image, words.data(), &count), 6);
    EXPECT_EQ(count, 64);
}

TEST_F(SaveToArrayTest, EmptyImageWithoutVpdWExportsSevenWords) {
    ASSERT_EQ(vpd_dorrant::InitializeVPD(nullptr, 0, 0, 64, &image), 0);
    EXPECT_EQ(UsedBytes<Second>(image), (Bytes{0x82, 0x00, 0x00, 0x90, 0x04, 0x00, 'R', 'V', 0x01, 0x41, 0x78}));
    std::vector<UINT16> words(16, 0);
    UINT16 count = 16;
    ASSERT_EQ(vpd_dorrant::SaveVPDToArray(&image, words.data(), &count), 0);
    ASSERT_EQ(count, 7);
    const Bytes expected = VpdBuilder().string(" ").open(0x90).rv(2).close().end().bytes();
    ASSERT_EQ(expected.size(), 13u);
    EXPECT_EQ(ToBytes(words.data(), 13), expected);
}

} // namespace
