// The serialiser of one field on its own, in both editor configurations: the
// room it asks for against the capacity is the room it writes. No public
// edit reaches the last bytes of a full image with RV of length 0, so the
// serialiser is called directly.
#include <type_traits>

#include "tools/vpd_image.h"
#include "vpd_test_support.h"

namespace {

using namespace vpd_test;

template <class C>
using ImageEditorOf = hux_vpd::ImageEditor<
    std::conditional_t<C::kNumber == 1, hux_vpd::FirstConfiguration, hux_vpd::SecondConfiguration>>;

template <class C> class VpdSerializeTest : public ::testing::Test {
  protected:
    static constexpr UINT16 kCapacity = 40;
    static constexpr UINT8 kMark = 0x5A;

    void SetUp() override { Reset(); }

    // A cleared image of the small capacity.
    void Reset() {
        C::ClearVPD(&image);
        image.Capacity = kCapacity;
        // The bytes the serialiser may write, and the first byte past the
        // capacity, hold a mark.
        for (UINT16 i = 0; i <= kCapacity; ++i)
            ImageEditorOf<C>::PutVPDByte(&image, i, kMark);
    }

    typename C::Image image;
};
TYPED_TEST_SUITE(VpdSerializeTest, Configurations, ConfigurationName);

TYPED_TEST(VpdSerializeTest, ChecksumKeywordNeedsTheBytesItWrites) {
    using C = TypeParam;
    using Editor = ImageEditorOf<C>;
    static_assert(std::is_same_v<typename Editor::Image, typename C::Image>);
    constexpr UINT16 kCapacity = TestFixture::kCapacity;
    struct Case {
        const char* name;
        UINT32 kind;
        const char* key;
        UINT16 length;
        UINT16 at;
        UINT16 result;
        UINT16 written; // bytes written from `at` (0 when refused)
    };
    const Case cases[] = {
        // RV of length 0 still writes its checksum byte: four bytes.
        {"RV 0 fits exactly", 6, "RV", 0, kCapacity - 4, 0, 4},
        {"RV 0 one byte short", 6, "RV", 0, kCapacity - 3, 9, 0},
        {"RV 0 at the capacity", 6, "RV", 0, kCapacity, 9, 0},
        {"RV 1 fits exactly", 6, "RV", 1, kCapacity - 4, 0, 4},
        {"RV 1 one byte short", 6, "RV", 1, kCapacity - 3, 9, 0},
        {"RV 3 fits exactly", 6, "RV", 3, kCapacity - 6, 0, 6},
        // Every other kind writes length + 3 bytes, a keyword of length 0
        // three.
        {"keyword 0 fits exactly", 4, "PN", 0, kCapacity - 3, 0, 3},
        {"keyword 0 one byte short", 5, "YA", 0, kCapacity - 2, 9, 0},
        {"end tag at the last byte", 7, "", 0, kCapacity - 1, 0, 1},
        {"end tag at the capacity", 7, "", 0, kCapacity, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->Reset();
        auto& image = this->image;
        const typename C::Image before = image;
        const auto value = MakeValue<C>(c.kind, c.key, std::string(c.length, 'd'));
        UINT16 position = c.at;
        EXPECT_EQ(Editor::SerializeField(&value, &image, &position), c.result);
        EXPECT_EQ(position, c.at + c.written);
        const Bytes bytes = ToBytes(image.Words, kCapacity + 1u);
        const Bytes unchanged = ToBytes(before.Words, kCapacity + 1u);
        // Nothing at or past the capacity, and nothing outside the bytes
        // written, changes.
        EXPECT_EQ(bytes[kCapacity], TestFixture::kMark);
        for (UINT16 i = 0; i <= kCapacity; ++i)
            if (i < c.at || i >= c.at + c.written) {
                EXPECT_EQ(bytes[i], unchanged[i]) << "byte " << i;
            }
        if (c.kind == 6 && c.result == 0) {
            // "R", "V", the length, the checksum, length - 1 zeros.
            EXPECT_EQ(bytes[c.at], 'R');
            EXPECT_EQ(bytes[c.at + 1], 'V');
            EXPECT_EQ(bytes[c.at + 2], c.length);
            EXPECT_EQ(ByteSum(bytes, c.at + 4u), 0);
            EXPECT_EQ(image.Checksum, bytes[c.at + 3]);
            for (UINT16 i = 4; i < c.written; ++i) {
                EXPECT_EQ(bytes[c.at + i], 0) << "byte " << i;
            }
        }
    }
}

// Why a read-only keyword named RV is refused: the parser takes every RV of
// VPD-R as a checksum keyword, so such a keyword is not found again as the
// keyword asked for, and the next rebuild overwrites its first byte with a
// checksum.
TYPED_TEST(VpdSerializeTest, ASecondChecksumKeywordIsNotReadBackAsAKeyword) {
    using C = TypeParam;
    auto& image = this->image;
    const Bytes bytes = VpdBuilder()
                            .string("x")
                            .open(0x90)
                            .key("RV", "ab")
                            .key("PN", "1")
                            .rv()
                            .close()
                            .open(0x91)
                            .key("YA", "N")
                            .close()
                            .end()
                            .bytes();
    ASSERT_EQ(LoadBytes<C>(bytes, image), 0);
    EXPECT_EQ(Fields<C>(image), (std::vector<FieldRow>{{1, "", 1, 3},
                                                       {2, "", 13, 7},
                                                       {6, "RV", 2, 10},
                                                       {4, "PN", 1, 15},
                                                       {6, "RV", 1, 19},
                                                       {3, "", 4, 23},
                                                       {5, "YA", 1, 26},
                                                       {7, "", 0, 27}}));
    typename C::Value found;
    EXPECT_EQ(C::FindVPDField(&image, 4, "RV", &found), 7);
    const auto value = MakeValue<C>(5, "YA", "M");
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    // The rebuild wrote a checksum over the keyword's first byte.
    EXPECT_EQ(ByteSum(UsedBytes<C>(image), 11), 0);
    // The refused create leaves the image as it was.
    const typename C::Image before = image;
    const auto second = MakeValue<C>(4, "RV", "ab");
    EXPECT_EQ(C::CreateVPDField(&image, &second), 6);
    EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
}

} // namespace
