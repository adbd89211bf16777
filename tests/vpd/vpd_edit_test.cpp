// Enumerating, finding and editing buffer images in both editor
// configurations. Expected images are built independently with the test
// builder and compared byte for byte.
#include "vpd_test_support.h"

namespace {

using namespace vpd_test;

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The parts of an image of the standard shape.
struct Shape {
    // An unset id leaves the string item out altogether, while an empty id still writes the item
    // with length 0; the delete_string and modify_string_empty cases depend on that difference.
    std::optional<std::string> id = "Test Adapter";
    // RV is not listed because Build appends it itself. These defaults must stay equal to what
    // StandardImage() returns, since the edit cases load that image and compare the result with a
    // changed Shape.
    KeyValues read_only = {{"PN", "1234567"}, {"SN", "SER0001"}};
    KeyValues read_write = {{"V1", "abc"}, {"YA", "N/A"}};
};

// Writes string, VPD-R, VPD-W and end tag in that order. For the default Shape this gives 3+12,
// 3+24, 3+12 and 1 bytes, 58 in total; several tests below count from that number.
Bytes Build(const Shape& shape) {
    VpdBuilder b;
    if (shape.id)
        b.string(*shape.id);
    b.open(0x90);
    for (const auto& [key, value] : shape.read_only)
        b.key(key, value);
    // RV goes after the last read-only keyword because its check byte makes the sum of the bytes
    // from the image's start up to itself zero.
    b.rv().close().open(0x91);
    for (const auto& [key, value] : shape.read_write)
        b.key(key, value);
    return b.close().end().bytes();
}

// Replaces the three parts together, so a caller that wants to keep one of them passes it on from
// kStandard.
Shape MakeShape(std::optional<std::string> id, KeyValues read_only, KeyValues read_write) {
    Shape shape;
    shape.id = std::move(id);
    shape.read_only = std::move(read_only);
    shape.read_write = std::move(read_write);
    return shape;
}

const Shape kStandard;

// Holds one image per test and reaches the editor only through the static calls of C, so a single
// test body checks both configurations.
template <class C> class VpdEditTest : public ::testing::Test {
  protected:
    // With `reversed` set, the image is loaded in the swapped byte order that IsVPDByteReversed
    // reports.
    void Load(const Bytes& bytes, bool reversed = false) { ASSERT_EQ(LoadBytes<C>(bytes, image, reversed), 0); }
    // The edit succeeded and left exactly the expected image, with a
    // correct checksum, in normal byte order and marked modified.
    void ExpectImage(const Bytes& expected) {
        // Compares only up to the used length. What lies after the end tag differs between a
        // modify and a create and has tests of its own.
        EXPECT_EQ(UsedBytes<C>(image), expected);
        EXPECT_TRUE(ChecksumHolds<C>(image));
        EXPECT_EQ(C::IsVPDByteReversed(&image), FALSE);
        EXPECT_EQ(C::IsVPDModified(&image), TRUE);
    }

    typename C::Image image;
};
// Has to precede the typed tests; each of them is then instantiated once per entry of
// Configurations.
TYPED_TEST_SUITE(VpdEditTest, Configurations, ConfigurationName);

// Checks the smallest image that CreateBufferVPD makes: empty string, VPD-R with nothing but RV,
// empty VPD-W and the end tag, 3+7+3+1 = 14 bytes.
TYPED_TEST(VpdEditTest, EmptyBufferImage) {
    using C = TypeParam;
    // The fixture is a dependent base class here, so its members are found only through this->.
    auto& image = this->image;
    ASSERT_EQ(C::CreateBufferVPD(14, &image), 0);
    const Bytes expected = {0x82, 0x00, 0x00, 0x90, 0x04, 0x00, 'R', 'V', 0x01, 0x41, 0x91, 0x00, 0x00, 0x78};
    EXPECT_EQ(UsedBytes<C>(image), expected);
    // The first ten bytes run through the check byte: 0x82+0x90+0x04+0x52+0x56+0x01 is 0x1BF, and
    // adding 0x41 gives 0x200, which is 0 in one byte.
    EXPECT_EQ(ByteSum(expected, 10), 0);
    EXPECT_EQ(C::GetVPDChecksum(&image), 0x41);
    EXPECT_EQ(C::IsVPDModified(&image), TRUE);
    EXPECT_EQ(image.BufferOnly, TRUE);
    EXPECT_EQ(image.Capacity, 14);
    typename C::Value value;
    // The empty string still counts as a field and is returned with length 0.
    ASSERT_EQ(C::EnumFirstVPDField(&image, &value), 0);
    EXPECT_EQ(value.Kind, 1u);
    EXPECT_EQ(value.Length, 0);
    EXPECT_EQ(value.Data[0], 0);
    // The section headers, RV and the end tag are passed over, so nothing follows the string.
    // Asking again past the end gives the same answer.
    EXPECT_EQ(C::EnumNextVPDField(&image, &value), 7);
    EXPECT_EQ(C::EnumNextVPDField(&image, &value), 7);
}

// The lower limit is the 14 bytes of the empty image, and 13 is refused with 9. Sizes above the
// default capacity are not refused but cut down to it.
TYPED_TEST(VpdEditTest, BufferImageSizes) {
    using C = TypeParam;
    auto& image = this->image;
    const std::vector<std::pair<UINT16, std::pair<UINT16, UINT16>>> cases = {
        // size, {result, capacity}
        {0, {9, 0}},
        {13, {9, 0}},
        {14, {0, 14}},
        {256, {0, 256}},
        {C::kCapacity, {0, C::kCapacity}},
        {static_cast<UINT16>(C::kCapacity + 1), {0, C::kCapacity}},
        {0xFFFF, {0, C::kCapacity}},
    };
    for (const auto& [size, expected] : cases) {
        SCOPED_TRACE(size);
        // Clears what the previous size left, so that the capacity checked below comes from this
        // call.
        C::ClearVPD(&image);
        EXPECT_EQ(C::CreateBufferVPD(size, &image), expected.first);
        // For a refused size the table's capacity of 0 is only a filler and is not compared.
        if (expected.first == 0) {
            EXPECT_EQ(image.Capacity, expected.second);
        }
    }
    EXPECT_EQ(C::CreateBufferVPD(100, nullptr), 4);
}

TYPED_TEST(VpdEditTest, EnumerationVisitsStringAndKeywordsInOrder) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(StandardImage());
    typename C::Value value;
    std::vector<std::string> seen;
    // The enumeration itself steps over entries that hold no value, so the loop ends only at a
    // nonzero result. A string has no key, hence the count of 0 key characters for kind 1.
    for (UINT16 r = C::EnumFirstVPDField(&image, &value); r == 0; r = C::EnumNextVPDField(&image, &value))
        seen.push_back(std::to_string(value.Kind) + ":" + std::string(value.Key, value.Kind == 1 ? 0 : 2) + "=" +
                       DataText<C>(value));
    const std::vector<std::string> expected = {"1:=Test Adapter", "4:PN=1234567", "4:SN=SER0001", "5:V1=abc",
                                               "5:YA=N/A"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(C::EnumFirstVPDField(nullptr, &value), 4);
    EXPECT_EQ(C::EnumNextVPDField(&image, nullptr), 4);
}

TYPED_TEST(VpdEditTest, RetrieveFieldResults) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(StandardImage());
    typename C::Value value;
    // Filled with a nonzero byte, so the zero expected behind the data further down has to be
    // written by the call.
    std::memset(&value, 0xEE, sizeof(value));
    // One result per table index: string, VPD-R header, PN, SN, RV, VPD-W header, V1, YA, end tag.
    // The 8 marks an entry that is not an editable value, and the 7 at index 9 means past the
    // table.
    const std::vector<UINT16> results = {0, 8, 0, 0, 8, 8, 0, 0, 8, 7};
    for (UINT16 i = 0; i < results.size(); ++i)
        EXPECT_EQ(C::RetrieveField(&image, i, &value), results[i]) << i;
    ASSERT_EQ(C::RetrieveField(&image, 2, &value), 0);
    EXPECT_EQ(DataText<C>(value), "1234567");
    EXPECT_EQ(value.Data[7], 0);
    // A header carries its section's bytes.
    ASSERT_EQ(C::RetrieveField(&image, 5, &value), 8);
    // The value is filled even though the result is 8. The 12 bytes are V1 and YA, each with two
    // key bytes, a length byte and three data bytes.
    EXPECT_EQ(value.Length, 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.Data), 2), "V1");
}

TYPED_TEST(VpdEditTest, FindMatchesKindAndBothKeyCharacters) {
    using C = TypeParam;
    auto& image = this->image;
    // SN sits only in the read-write section here, so a search that ignored the kind would find it
    // under kind 4 as well.
    this->Load(Build(MakeShape(kStandard.id, {{"PN", "1"}}, {{"SN", "rw-serial"}})));
    typename C::Value value;
    EXPECT_EQ(C::FindVPDField(&image, 4, "SN", &value), 7);
    ASSERT_EQ(C::FindVPDField(&image, 5, "SN", &value), 0);
    EXPECT_EQ(DataText<C>(value), "rw-serial");
    // PM differs from the present PN in the second character only, and QN in the first only, so
    // comparing just one of them would give a false match.
    EXPECT_EQ(C::FindVPDField(&image, 4, "PM", &value), 7);
    EXPECT_EQ(C::FindVPDField(&image, 4, "QN", &value), 7);
    // The string has no key, so a search for kind 1 accepts a null one.
    ASSERT_EQ(C::FindVPDField(&image, 1, nullptr, &value), 0);
    EXPECT_EQ(DataText<C>(value), "Test Adapter");
    // Kinds 2, 3, 6 and 7 are in the table as headers, RV and end tag, yet a search does not
    // return them; 0 and 8 match no entry.
    for (UINT32 kind : {0u, 2u, 3u, 6u, 7u, 8u})
        EXPECT_EQ(C::FindVPDField(&image, kind, "RV", &value), 7) << kind;
}

// One edit on the standard image and the image it must leave.
struct EditCase {
    const char* name;
    enum Operation { Modify, Delete, Create } operation;
    // 1 is the string, 4 a read-only keyword and 5 a read-write keyword; 2, 6 and 7 appear only in
    // the records that a create does not insert.
    UINT32 kind;
    const char* key;
    std::string data;
    // 0 for success, 7 when the field to modify or delete is absent, 12 when the field to create
    // already exists.
    UINT16 result;
    std::optional<Shape> expected; // the whole image after a successful edit
};

std::vector<EditCase> EditCases() {
    const Shape standard;
    // Applies one change to a copy of the standard shape, so each expected image differs from the
    // loaded one in that change alone.
    auto with = [&](auto change) {
        Shape shape = standard;
        change(shape);
        return std::optional<Shape>(shape);
    };
    return {
        {"modify_read_only_shorter", EditCase::Modify, 4, "PN", "1", 0,
         with([](Shape& s) { s.read_only[0].second = "1"; })},
        {"modify_read_only_longer", EditCase::Modify, 4, "SN", "SERIAL-NUMBER-0002", 0,
         with([](Shape& s) { s.read_only[1].second = "SERIAL-NUMBER-0002"; })},
        {"modify_read_write", EditCase::Modify, 5, "YA", "asset tag", 0,
         with([](Shape& s) { s.read_write[1].second = "asset tag"; })},
        {"modify_string", EditCase::Modify, 1, "", "A much longer adapter name", 0,
         with([](Shape& s) { s.id = "A much longer adapter name"; })},
        {"modify_string_empty", EditCase::Modify, 1, "", "", 0, with([](Shape& s) { s.id = ""; })},
        {"modify_absent", EditCase::Modify, 4, "EC", "x", 7, std::nullopt},
        {"modify_wrong_section", EditCase::Modify, 5, "PN", "x", 7, std::nullopt},
        {"delete_read_only", EditCase::Delete, 4, "PN", "", 0,
         with([](Shape& s) { s.read_only.erase(s.read_only.begin()); })},
        {"delete_read_write", EditCase::Delete, 5, "YA", "", 0, with([](Shape& s) { s.read_write.pop_back(); })},
        {"delete_string", EditCase::Delete, 1, "", "", 0, with([](Shape& s) { s.id.reset(); })},
        {"delete_absent", EditCase::Delete, 5, "PN", "", 7, std::nullopt},
        {"create_read_only", EditCase::Create, 4, "EC", "B-5338", 0, with([](Shape& s) {
             // A new keyword joins the end of its section's list, and Build then puts RV behind
             // it.
             s.read_only.push_back({"EC", "B-5338"});
         })},
        {"create_read_write", EditCase::Create, 5, "YB", "xxxx", 0, with([](Shape& s) {
             s.read_write.push_back({"YB", "xxxx"});
         })},
        {"create_read_only_key_present_in_read_write", EditCase::Create, 4, "V1", "ro", 0, with([](Shape& s) {
             // V1 exists in VPD-W, but duplicates are judged by kind and key together, so the
             // read-only V1 is accepted beside it.
             s.read_only.push_back({"V1", "ro"});
         })},
        {"create_existing_keyword", EditCase::Create, 4, "SN", "other", 12, std::nullopt},
        {"create_existing_string", EditCase::Create, 1, "", "other", 12, std::nullopt},
        {"create_empty_keyword", EditCase::Create, 5, "Y1", "", 0, with([](Shape& s) {
             // A keyword without data still takes three bytes, its key and a length of 0.
             s.read_write.push_back({"Y1", ""});
         })},
        // Records of the other kinds are never inserted: the image is only
        // serialised again.
        {"create_header_record", EditCase::Create, 2, "", "", 0, standard},
        {"create_rv_record", EditCase::Create, 6, "RV", "", 0, standard},
        {"create_end_record", EditCase::Create, 7, "", "", 0, standard},
    };
}

TYPED_TEST(VpdEditTest, EditCaseTable) {
    using C = TypeParam;
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, so that no edit builds on the one before.
        typename C::Image image;
        ASSERT_EQ(LoadBytes<C>(StandardImage(), image), 0);
        // The whole structure is copied, so the comparison for a refused edit covers the field
        // table and flags as well as the bytes.
        const typename C::Image before = image;
        const auto value = MakeValue<C>(c.kind, c.key, c.data);
        UINT16 result = 0;
        switch (c.operation) {
        case EditCase::Modify:
            result = C::ModifyVPDField(&image, &value);
            break;
        case EditCase::Delete:
            result = C::DeleteVPDField(&image, &value);
            break;
        case EditCase::Create:
            result = C::CreateVPDField(&image, &value);
            break;
        }
        EXPECT_EQ(result, c.result);
        if (c.expected) {
            EXPECT_EQ(UsedBytes<C>(image), Build(*c.expected));
            EXPECT_TRUE(ChecksumHolds<C>(image));
            // Holds also for the creates that insert nothing: serialising the image again is
            // enough to mark it modified.
            EXPECT_EQ(C::IsVPDModified(&image), TRUE);
        } else {
            // A refused edit leaves the image as it was.
            EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
        }
    }
}

// A modify leaves the tail alone, while a create zeroes it, as
// CreatingPlacesReadOnlyBeforeRvAndZeroesTheRest checks.
TYPED_TEST(VpdEditTest, ShrinkingKeepsTheBytesAfterTheNewEndTag) {
    using C = TypeParam;
    auto& image = this->image;
    const Bytes old = StandardImage();
    this->Load(old);
    const auto value = MakeValue<C>(4, "PN", "1");
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    // PN shrinks from seven bytes to one, so 58 becomes 52. The new end tag is at 51, and indexes
    // 52 to 57 must still hold the old bytes.
    EXPECT_EQ(image.UsedLength, old.size() - 6);
    const Bytes now = ToBytes(image.Words, old.size());
    for (size_t i = image.UsedLength; i < old.size(); ++i)
        EXPECT_EQ(now[i], old[i]) << i;
}

TYPED_TEST(VpdEditTest, ModifyingAReadOnlyKeywordFromFiveToOneByte) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(Build(MakeShape(kStandard.id, {{"PN", "12345"}}, kStandard.read_write)));
    // PN takes 3+5 bytes and RV 3+1, which makes 12. With one data byte the section is 4+4 = 8, so
    // its header must be rewritten along with the keyword.
    ASSERT_EQ(image.Fields[1].Length, 12);
    const auto value = MakeValue<C>(4, "PN", "1");
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    EXPECT_EQ(image.Fields[1].Length, 8);
    EXPECT_TRUE(ChecksumHolds<C>(image));
}

TYPED_TEST(VpdEditTest, CreatingPlacesReadOnlyBeforeRvAndZeroesTheRest) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(StandardImage());
    const auto value = MakeValue<C>(4, "EC", "B-5338");
    ASSERT_EQ(C::CreateVPDField(&image, &value), 0);
    // Index 4 held RV before the edit, after the string, the VPD-R header, PN and SN. EC takes
    // that place and RV moves to 5, where it stays last in its section.
    EXPECT_EQ(image.Fields[4].Kind, 4u);
    EXPECT_EQ(std::string(image.Fields[4].Key, 2), "EC");
    EXPECT_EQ(image.Fields[5].Kind, 6u);
    // Runs to the default capacity, not just to the end of the old image, because the created
    // image replaces the buffer as a whole.
    for (UINT32 i = image.UsedLength; i < C::kCapacity; ++i)
        ASSERT_EQ(C::GetVPDByte(&image, static_cast<UINT16>(i)), 0) << i;
}

TYPED_TEST(VpdEditTest, CreatingTheStringPutsItFirst) {
    using C = TypeParam;
    auto& image = this->image;
    // Without a string the image begins with the VPD-R tag, so the new item has to push both
    // sections back.
    this->Load(Build(MakeShape(std::nullopt, kStandard.read_only, kStandard.read_write)));
    const auto value = MakeValue<C>(1, "", "New name");
    ASSERT_EQ(C::CreateVPDField(&image, &value), 0);
    this->ExpectImage(Build(MakeShape("New name", kStandard.read_only, kStandard.read_write)));
}

TYPED_TEST(VpdEditTest, ByteReversedImageIsStoredInNormalOrderAfterAnEdit) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(StandardImage(), true);
    ASSERT_EQ(C::IsVPDByteReversed(&image), TRUE);
    // One byte more in V1 moves the rest by an odd distance, so bytes change their place within a
    // word; an edit that kept the swapped order for part of the image would show up in the
    // comparison.
    const auto value = MakeValue<C>(5, "V1", "abcd");
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    Shape shape;
    shape.read_write[0].second = "abcd";
    this->ExpectImage(Build(shape));
}

TYPED_TEST(VpdEditTest, ByteReversedImageCreateAndDelete) {
    using C = TypeParam;
    for (bool create : {true, false}) {
        SCOPED_TRACE(create);
        auto& image = this->image;
        // The previous pass left the image in normal order, so it is loaded reversed again.
        this->Load(StandardImage(), true);
        Shape shape;
        UINT16 result;
        if (create) {
            const auto value = MakeValue<C>(4, "EC", "A1");
            result = C::CreateVPDField(&image, &value);
            shape.read_only.push_back({"EC", "A1"});
        } else {
            // A delete looks only at kind and key: the empty data here still removes the SN that
            // holds SER0001.
            const auto value = MakeValue<C>(4, "SN", "");
            result = C::DeleteVPDField(&image, &value);
            shape.read_only.pop_back();
        }
        ASSERT_EQ(result, 0);
        this->ExpectImage(Build(shape));
    }
}

TYPED_TEST(VpdEditTest, ReadOnlyKeywordWithoutRv) {
    using C = TypeParam;
    auto& image = this->image;
    // A VPD-R section without RV: the section grows, the keyword has no
    // place, and the parse of the result fails.
    this->Load(VpdBuilder().string("id").open(0x90).key("PN", "1").close().end().bytes());
    auto value = MakeValue<C>(4, "EC", "12");
    // EC with two data bytes needs five bytes, which go before RV; with no RV entry there is no
    // such point.
    EXPECT_EQ(C::CreateVPDField(&image, &value), 6);
    EXPECT_EQ(UsedBytes<C>(image).size(), 13u); // used length of the last good parse
    // Tag and text of "id" take bytes 0 to 4 and the VPD-R tag is at 5, so byte 6 is the low byte
    // of the section's length.
    EXPECT_EQ(C::GetVPDByte(&image, 6), 4 + 5); // VPD-R length grew by 5
}

TYPED_TEST(VpdEditTest, KeywordWithoutASectionOfItsKindIsRefused) {
    using C = TypeParam;
    struct Case {
        const char* name;
        Bytes image;
        UINT32 kind;
        const char* key;
    };
    // Outside any section the keyword's first byte could read as a tag (0x78
    // ends the image): refused with the image untouched.
    const std::vector<Case> cases = {
        {"read_only_without_vpd_r", VpdBuilder().string("id").open(0x91).key("V1", "1").close().end().bytes(), 4, "EC"},
        {"read_write_without_vpd_w", VpdBuilder().string("").open(0x90).rv().close().end().bytes(), 5, "V1"},
        {"key_that_reads_as_end_tag", VpdBuilder().string("id").end().bytes(), 5, "x\x0F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typename C::Image image;
        ASSERT_EQ(LoadBytes<C>(c.image, image), 0);
        const typename C::Image before = image;
        const auto value = MakeValue<C>(c.kind, c.key, "12");
        // The section is looked for before anything is written, so this 6 leaves the image
        // unchanged, unlike the one in ReadOnlyKeywordWithoutRv.
        EXPECT_EQ(C::CreateVPDField(&image, &value), 6);
        EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
    }
}

TYPED_TEST(VpdEditTest, AnImageThatDidNotDecodeIsNotEdited) {
    using C = TypeParam;
    auto& image = this->image;
    // The parse stops at QQ; RV, VPD-W and the end tag are not in the table.
    ASSERT_EQ(LoadBytes<C>(VpdBuilder()
                               .string("id")
                               .open(0x90)
                               .key("PN", "1")
                               .key("QQ", "2")
                               .rv()
                               .close()
                               .open(0x91)
                               .key("V1", "3")
                               .close()
                               .end()
                               .bytes(),
                           image),
              6);
    const typename C::Image before = image;
    // PN and the string were read before the parse stopped, so their refusal comes from the
    // incomplete table and not from a failed search. Rebuilding from that table would drop what
    // follows QQ.
    const auto pn = MakeValue<C>(4, "PN", "12");
    const auto name = MakeValue<C>(1, "", "name");
    const auto ec = MakeValue<C>(4, "EC", "1");
    EXPECT_EQ(C::ModifyVPDField(&image, &pn), 6);
    EXPECT_EQ(C::ModifyVPDField(&image, &name), 6);
    EXPECT_EQ(C::DeleteVPDField(&image, &pn), 6);
    EXPECT_EQ(C::CreateVPDField(&image, &ec), 6);
    EXPECT_EQ(C::alignVPD(&image), 6);
    EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
    // Absent and present fields still answer as usual.
    const auto absent = MakeValue<C>(5, "V1", "1");
    // V1 is present in the bytes but lies behind QQ, outside the table. The search runs before the
    // check for a complete parse, which is why this gives 7 and not 6.
    EXPECT_EQ(C::ModifyVPDField(&image, &absent), 7);
    const auto present = MakeValue<C>(4, "PN", "1");
    // The check for a duplicate likewise comes first, so a present PN gives 12.
    EXPECT_EQ(C::CreateVPDField(&image, &present), 12);
    // A cleared image has no table at all.
    C::ClearVPD(&image);
    EXPECT_EQ(C::CreateVPDField(&image, &name), 6);
}

TYPED_TEST(VpdEditTest, KeywordsThatCannotBeEncodedAreRefused) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(StandardImage());
    const typename C::Image before = image;
    struct Case {
        UINT32 kind;
        const char* key;
        size_t length;
        bool create;
    };
    // A keyword's length is one byte; a read-only keyword named RV would be
    // read back as the checksum.
    const std::vector<Case> cases = {
        {5, "YB", 256, true},
        {4, "EC", 300, true},
        {4, "PN", 256, false},
        {4, "RV", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto value = MakeValue<C>(c.kind, c.key, std::string(c.length, 'V'));
        // PN is already in the image and is tried as a modify; the other three are absent and are
        // tried as creates.
        EXPECT_EQ(c.create ? C::CreateVPDField(&image, &value) : C::ModifyVPDField(&image, &value), 6);
        EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
    }
    // 255 bytes still fit.
    const auto longest = MakeValue<C>(5, "YB", std::string(255, 'V'));
    // 255 is the largest value the length byte holds.
    EXPECT_EQ(C::CreateVPDField(&image, &longest), 0);
}

TYPED_TEST(VpdEditTest, PaddingPastAKeywordsLengthByteIsRefused) {
    using C = TypeParam;
    auto& image = this->image;
    // The last read-write keyword holds 255 bytes and VPD-W (258) needs
    // padding.
    ASSERT_EQ(LoadBytes<C>(VpdBuilder()
                               .string("")
                               .open(0x90)
                               .rv()
                               .close()
                               .open(0x91)
                               .key("YB", std::string(255, 'x'))
                               .close()
                               .end()
                               .bytes(),
                           image),
              0);
    // The first configuration would need 261 (1 mod 4) and the second 259 (odd), so three or one
    // zero bytes would have to go into YB, whose length byte is already at its limit.
    ASSERT_EQ(image.Fields[3].Length, 258);
    const typename C::Image before = image;
    EXPECT_EQ(C::alignVPD(&image), 6);
    // The empty string and RV would be padded too in a successful run; the refusal leaves no trace
    // of that either.
    EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
}

TYPED_TEST(VpdEditTest, SerialisationPastTheCapacity) {
    using C = TypeParam;
    auto& image = this->image;
    // The empty image uses 14 of the 20 bytes, which leaves room for six more.
    ASSERT_EQ(C::CreateBufferVPD(20, &image), 0);
    const typename C::Image before = image;
    // A modify works in a copy of the image and its capacity: refused
    // before anything changes.
    const auto name = MakeValue<C>(1, "", "0123456789");
    // Ten characters bring the image to 24 bytes, over the 20 it may hold.
    EXPECT_EQ(C::ModifyVPDField(&image, &name), 9);
    EXPECT_EQ(std::memcmp(&before, &image, sizeof(image)), 0);
    // A create serialises into a scratch of the default capacity; the
    // result does not fit the image's own capacity.
    const auto keyword = MakeValue<C>(4, "PN", "0123456789");
    // PN adds 3+10 bytes, 27 in total. That fits the scratch, so the refusal comes at a later step
    // than for the modify and carries a different result.
    EXPECT_EQ(C::CreateVPDField(&image, &keyword), 6);
    // Past the default capacity a create is refused too.
    ASSERT_EQ(C::CreateBufferVPD(C::kCapacity, &image), 0);
    const typename C::Image empty = image;
    // The 14 bytes of the empty image plus this string come to one byte more than the capacity;
    // the string below is one shorter and fills it exactly.
    const auto huge = MakeValue<C>(1, "", std::string(C::kCapacity - 13, 'a'));
    EXPECT_EQ(C::ModifyVPDField(&image, &huge), 9);
    EXPECT_EQ(std::memcmp(&empty, &image, sizeof(image)), 0);
    const auto fits = MakeValue<C>(1, "", std::string(C::kCapacity - 14, 'a'));
    EXPECT_EQ(C::ModifyVPDField(&image, &fits), 0);
    EXPECT_EQ(image.UsedLength, C::kCapacity);
}

TYPED_TEST(VpdEditTest, StringStopsAtAZeroByteAndIsPaddedWithSpaces) {
    using C = TypeParam;
    auto& image = this->image;
    ASSERT_EQ(C::CreateBufferVPD(64, &image), 0);
    auto value = MakeValue<C>(1, "", "abc");
    // The length now claims three bytes more than the text. It decides the size of the stored
    // string, and the places from the zero byte onward become spaces.
    value.Length = 6;
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    typename C::Value out;
    ASSERT_EQ(C::FindVPDField(&image, 1, nullptr, &out), 0);
    EXPECT_EQ(DataText<C>(out), "abc   ");
}

TYPED_TEST(VpdEditTest, EditBetweenEnumerationCallsKeepsTheCursorIndex) {
    using C = TypeParam;
    auto& image = this->image;
    this->Load(StandardImage());
    typename C::Value value;
    ASSERT_EQ(C::EnumFirstVPDField(&image, &value), 0); // the string, cursor now 1
    const auto remove = MakeValue<C>(1, "", "");
    // The delete rebuilds the table without the string, so the entries move down by one while the
    // cursor stays at 1.
    ASSERT_EQ(C::DeleteVPDField(&image, &remove), 0);
    // Index 1 of the rebuilt table is PN.
    ASSERT_EQ(C::EnumNextVPDField(&image, &value), 0);
    EXPECT_EQ(std::string(value.Key, 2), "PN");
}

TYPED_TEST(VpdEditTest, SavingABufferImageOnlyMarksItClean) {
    using C = TypeParam;
    auto& image = this->image;
    ASSERT_EQ(C::CreateBufferVPD(64, &image), 0);
    const Bytes before = UsedBytes<C>(image);
    ASSERT_EQ(C::IsVPDModified(&image), TRUE);
    // No padding takes place on this path: alignVPD answers 6 for this same empty image, whose
    // VPD-W has no keyword to pad, yet the save succeeds and the bytes stay as they were.
    EXPECT_EQ(C::SaveVPD(&image), 0);
    EXPECT_EQ(C::IsVPDModified(&image), FALSE);
    EXPECT_EQ(UsedBytes<C>(image), before);
    // Deleting a buffer image only clears it.
    EXPECT_EQ(C::DeleteVPD(&image), 0);
    EXPECT_EQ(image.FieldCount, 0);
    // The capacity goes from the 64 bytes asked for back to the default, so nothing of the buffer
    // image's own limits remains.
    EXPECT_EQ(image.Capacity, C::kCapacity);
    EXPECT_EQ(image.BufferOnly, FALSE);
}

TYPED_TEST(VpdEditTest, GetVPDDataArguments) {
    using C = TypeParam;
    auto& image = this->image;
    UINT16* words = nullptr;
    UINT16 count = 0;
    // Each of the three pointers is required, and a null one gives 4.
    EXPECT_EQ(C::GetVPDData(nullptr, &words, &count), 4);
    EXPECT_EQ(C::GetVPDData(&image, nullptr, &count), 4);
    EXPECT_EQ(C::GetVPDData(&image, &words, nullptr), 4);
    ASSERT_EQ(C::CreateBufferVPD(14, &image), 0);
    ASSERT_EQ(C::GetVPDData(&image, &words, &count), 0);
    // The count is in 16-bit words: 14 bytes make 7.
    EXPECT_EQ(count, 7);
    ASSERT_EQ(LoadBytes<C>(StandardImage(), image), 0);
    const auto value = MakeValue<C>(5, "YA", "N/AB"); // odd used length
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    EXPECT_EQ(image.UsedLength, 59);
    ASSERT_EQ(C::GetVPDData(&image, &words, &count), 0);
    // An odd length is rounded up so that the end tag is included: 59 bytes need 30 words, and the
    // last word carries one byte beyond the image.
    EXPECT_EQ(count, 30);
}

} // namespace
