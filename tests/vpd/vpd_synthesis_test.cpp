// The repair tool's VPD synthesis on buffer images: the step table, the
// exact saved layout for several MAC addresses, the damage marker.
#include "tools/vpd_synthesis.h"
#include "vpd_test_support.h"

namespace {

using namespace vpd_test;
using namespace vpd_tamblin;

TEST(QuarrinSynthesis, StepTable) {
    struct Row {
        UINT32 kind;
        std::string key;
        // The length of the value a step supplies, before any alignment.
        size_t length;
    };
    // The order counts as well as the content, since rows and steps are paired by index and the
    // saved layout follows the same sequence.
    const std::vector<Row> rows = {
        {1, "", 37},  {4, "PN", 10}, {4, "EC", 6}, {4, "SN", 10}, {4, "V0", 32}, {4, "V2", 4},  {4, "V4", 12},
        {4, "V5", 2}, {5, "V1", 6},  {5, "V3", 6}, {5, "V6", 6},  {5, "YA", 3},  {5, "YB", 16}, {5, "YC", 16},
    };
    ASSERT_EQ(kQuarrinSynthesis.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QuarrinSynthesisStep& step = kQuarrinSynthesis[i];
        EXPECT_EQ(step.Kind, rows[i].kind);
        EXPECT_EQ(std::string(step.Key), rows[i].key);
        switch (step.Source) {
        case QuarrinValueSource::Fixed:
            // Only a Fixed step is required to carry a text, and the check must come before strlen
            // reads it.
            ASSERT_NE(step.Text, nullptr);
            EXPECT_EQ(std::strlen(step.Text), rows[i].length);
            break;
        case QuarrinValueSource::MacTail:
            // The tail is the MAC text without its first two digits, 12 - 2 = 10, as used for SN.
            EXPECT_EQ(rows[i].length, 10u);
            break;
        case QuarrinValueSource::MacWhole:
            EXPECT_EQ(rows[i].length, 12u);
            break;
        }
    }
    // Steps 12 and 13 are YB and YC.
    EXPECT_EQ(std::string(kQuarrinSynthesis[12].Text), std::string(16, 'x'));
    EXPECT_EQ(std::string(kQuarrinSynthesis[13].Text), std::string(16, 'x'));
}

TEST(QuarrinSynthesis, MacText) {
    // Twelve hex digits and the terminating zero.
    CHAR text[13];
    // The bytes 0x00 and 0x0F show that leading zeros are kept, and 0xAA and 0xbc that letters
    // come out in upper case.
    const UINT8 mac[6] = {0x00, 0x1B, 0x21, 0xAA, 0xbc, 0x0F};
    FormatMacText(mac, text);
    EXPECT_STREQ(text, "001B21AABC0F");
}

// The saved image of the repair for a MAC text, built independently.
Bytes ExpectedLayout(const std::string& mac) {
    // The builder computes lengths and checksum itself, so a mistake in the editor cannot hide in
    // the expected bytes. YC has two zero bytes more than its 16-character step, which puts the
    // end tag at 220 instead of 218.
    return VpdBuilder()
        .string("ZQ Ethernet 1Gb 4-port 528TSV Adapter")
        .open(0x90)
        .key("PN", "748219-001")
        .key("EC", "B-5338")
        .key("SN", mac.substr(2))
        .key("V0", "5W/4W PCIeG2x4 4p 1Gb Corva Pavu")
        .key("V2", "5505")
        .key("V4", mac)
        .key("V5", "0B")
        .rv()
        .close()
        .open(0x91)
        .key("V1", "6.1.02")
        .key("V3", "2.8.20")
        .key("V6", "1.5.35")
        .key("YA", "N/A")
        .key("YB", std::string(16, 'x'))
        .key("YC", std::string(16, 'x') + std::string(2, '\0'))
        .close()
        .end()
        .bytes();
}

class QuarrinLayout : public ::testing::TestWithParam<std::array<UINT8, 6>> {};

// The order is create, synthesise, align, then fetch the words. The fixed offsets below hold only
// for the aligned image.
TEST_P(QuarrinLayout, SynthesisOnABufferGivesTheSavedLayout) {
    CHAR mac[13];
    FormatMacText(GetParam().data(), mac);
    VPD_IMAGE image;
    VPD_FIELD_VALUE value;
    ASSERT_EQ(CreateBufferVPD(256, &image), 0);
    ASSERT_EQ(SynthesizeQuarrinVPD(&image, &value, mac), 0);
    ASSERT_EQ(alignVPD(&image), 0);
    UINT16* words = nullptr;
    UINT16 count = 0;
    ASSERT_EQ(GetVPDData(&image, &words, &count), 0);
    // 221 bytes need 111 words, the last one half used.
    EXPECT_EQ(count, 111);
    // This must stop the test on failure, because the checks below index bytes up to 220 directly.
    ASSERT_EQ(image.UsedLength, 221);
    const Bytes bytes = ToBytes(words, 221);
    EXPECT_EQ(bytes, ExpectedLayout(mac));

    // The layout table: item or keyword at each offset with its length.
    struct Item {
        UINT16 offset;
        std::string key; // or the tag as one character
        UINT16 length;
    };
    const std::vector<Item> items = {
        {0, "\x82", 37}, {40, "\x90", 101}, {43, "PN", 10}, {56, "EC", 6},   {65, "SN", 10},    {78, "V0", 32},
        {113, "V2", 4},  {120, "V4", 12},   {135, "V5", 2}, {140, "RV", 1},  {144, "\x91", 73}, {147, "V1", 6},
        {156, "V3", 6},  {165, "V6", 6},    {174, "YA", 3}, {180, "YB", 16}, {199, "YC", 18},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.offset);
        // A one-character key stands for a section or string tag, which has a 16-bit length; a
        // keyword has a one-byte length after its two letters.
        if (item.key.size() == 1) {
            // The cast matters where char is signed: 0x82 would otherwise compare as a negative
            // number.
            EXPECT_EQ(bytes[item.offset], static_cast<UINT8>(item.key[0]));
            // Low byte first: 0x65, 0x00 gives 101 for VPD-R, which spans bytes 43 to 143.
            EXPECT_EQ(bytes[item.offset + 1] | bytes[item.offset + 2] << 8, item.length);
        } else {
            EXPECT_EQ(std::string(bytes.begin() + item.offset, bytes.begin() + item.offset + 2), item.key);
            EXPECT_EQ(bytes[item.offset + 2], item.length);
        }
    }
    EXPECT_EQ(bytes[220], 0x78);
    // Bytes 218 and 219 are the padding at the end of YC, whose data starts at 202 and whose text
    // ends at 217.
    EXPECT_EQ(bytes[218], 0);
    EXPECT_EQ(bytes[219], 0);
    // VPD-R ends with the checksum at byte 143, so the first 144 bytes sum to 0.
    EXPECT_EQ(ByteSum(bytes, 144), 0);
    EXPECT_EQ(GetVPDChecksum(&image), bytes[143]);
    EXPECT_EQ(std::string(bytes.begin() + 68, bytes.begin() + 78), std::string(mac + 2));
    EXPECT_EQ(std::string(bytes.begin() + 123, bytes.begin() + 135), std::string(mac));

    // The result reads back as a healthy board.
    VPD_IMAGE again;
    // The words still belong to the first image, which therefore has to outlive this load.
    ASSERT_EQ(LoadVPDFromBuffer(words, count, &again), 0);
    ASSERT_EQ(FindVPDField(&again, 4, "SN", &value), 0);
    EXPECT_EQ(IsQuarrinDamageMarker(&value), FALSE);
}

INSTANTIATE_TEST_SUITE_P(Macs, QuarrinLayout,
                         ::testing::Values(std::array<UINT8, 6>{0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC},
                                           std::array<UINT8, 6>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                           std::array<UINT8, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                           std::array<UINT8, 6>{0xA0, 0x36, 0x9F, 0x12, 0x34, 0x56}),
                         [](const ::testing::TestParamInfo<std::array<UINT8, 6>>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, which the hex text meets, as in Mac001B21AABBCC.
                             CHAR text[13];
                             FormatMacText(info.param.data(), text);
                             return std::string("Mac") + text;
                         });

TEST(QuarrinSynthesis, StopsAtTheFirstFailingStep) {
    VPD_IMAGE image;
    VPD_FIELD_VALUE value;
    const CHAR mac[] = "001B21AABBCC";
    // An SN already present: the SN step answers 12.
    ASSERT_EQ(CreateBufferVPD(256, &image), 0);
    // Planting SN by hand makes the fourth step of the table collide with an existing field.
    const auto sn = MakeValue<First>(4, "SN", "1234");
    ASSERT_EQ(CreateVPDField(&image, &sn), 0);
    EXPECT_EQ(SynthesizeQuarrinVPD(&image, &value, mac), 12);
    // V0 is the step right after SN, so 7, not found, proves that no later step ran.
    EXPECT_EQ(FindVPDField(&image, 4, "V0", &value), 7);
    // A 64-byte area holds the string and PN; EC no longer decodes.
    ASSERT_EQ(CreateBufferVPD(64, &image), 0);
    // By the layout table EC would take bytes 56 to 64, one past the last byte 63 of this area.
    // The answer is the decoding error 6, not the space error 9.
    EXPECT_EQ(SynthesizeQuarrinVPD(&image, &value, mac), 6);
}

TEST(QuarrinSynthesis, DamageMarker) {
    // The near misses add a space, drop a character or change case, so the marker has to match in
    // length and in every letter.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"~ZQ-SER--~", true}, {"~ZQ-SER--~ ", false}, {"~ZQ-SER--", false}, {"~zq-SER--~", false},
        {"", false},          {"1B21AABBCC", false},
    };
    for (const auto& [text, damaged] : cases) {
        SCOPED_TRACE(text);
        VPD_IMAGE image;
        // The marker goes through a real load and search, so the check sees the value record with
        // the length the parser gave it.
        ASSERT_EQ(
            LoadBytes<First>(VpdBuilder().string("x").open(0x90).key("SN", text).rv().close().end().bytes(), image), 0);
        VPD_FIELD_VALUE value;
        ASSERT_EQ(FindVPDField(&image, 4, "SN", &value), 0);
        EXPECT_EQ(IsQuarrinDamageMarker(&value), damaged ? TRUE : FALSE);
    }
}

} // namespace
