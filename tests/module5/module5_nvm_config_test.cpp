// The NVM's configuration items through the admin queue (the read flags by
// id and kind, the tools queue taken around each command) and the feature
// section of an NVM image read and written in place.
#include <vector>

#include "core/device_i_calls.h"
#include "module5_fixture.h"

namespace module5_nvm_config_test {
namespace {

using module5_test::Module5MachineTest;

TEST_F(Module5MachineTest, ConfigurationItemsThroughTheToolsQueue) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // One immediate field written (id 7, value 0x1234) and read back.
    UINT8 element[6] = {7, 0, 0, 0, 0x34, 0x12};
    ASSERT_EQ(HuxWriteNvmImmediateFields(handle, element, sizeof(element), 1), 0u);
    const sim::AdminCommand* write = board->last_command(0x0705, sim::AdminSet::Tools);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->param8(0), 1);
    UINT8 read[12] = {};
    UINT16 count = 0;
    ASSERT_EQ(HuxReadNvmImmediateFields(handle, 7, read, sizeof(read), &count), 0u);
    EXPECT_EQ(board->last_command(0x0704, sim::AdminSet::Tools)->param8(0), 2);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(read[4], 0x34);
    EXPECT_EQ(read[5], 0x12);
    // Every feature: flags 1; one feature: flags 0; a feature write: flag 0.
    ASSERT_EQ(HuxReadNvmFeatureConfig(handle, 0, read, sizeof(read), &count), 0u);
    EXPECT_EQ(board->last_command(0x0704, sim::AdminSet::Tools)->param8(0), 1);
    (void)HuxReadNvmFeatureConfig(handle, 7, read, sizeof(read), &count);
    EXPECT_EQ(board->last_command(0x0704, sim::AdminSet::Tools)->param8(0), 0);
    ASSERT_EQ(HuxWriteNvmFeatureConfig(handle, element, sizeof(element), 1), 0u);
    EXPECT_EQ(board->last_command(0x0705, sim::AdminSet::Tools)->param8(0), 0);
    // A refused command; the queue is parked after each.
    board->firmware().fault(0x0704).retval = 5;
    EXPECT_EQ(HuxReadNvmImmediateFields(handle, 0, read, sizeof(read), &count), 0xC86A0A02u);
    EXPECT_EQ(board->reg(0x80240), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The alternate-NVM items: always on the chipset-integrated MAC; on the
// first MAC type only devices 0x1583-0x1585 whose words 0x49, 0x4D and
// 0x4E all point somewhere.
TEST_F(Module5MachineTest, AlternateNvmItemsByMacTypeDeviceAndPointers) {
    const uint16_t devices[] = {0x1583, 0x1572, 0x37D0};
    std::vector<std::shared_ptr<sim::FortygigBoard>> boards;
    for (size_t i = 0; i < std::size(devices); ++i) {
        sim::FortygigBoardConfig config;
        config.device_id = devices[i];
        boards.push_back(AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config));
        boards.back()->nvm()[0x4D] = 0x0200;
        boards.back()->nvm()[0x4E] = 0x0300;
    }
    StartWithDriver();
    HUX_ADAPTER_HANDLE handles[3] = {};
    for (size_t i = 0; i < std::size(devices); ++i)
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handles[i], hux_test::kToolFlags), 0u);
    EXPECT_TRUE(HuxIsHulvaneSupported(handles[0]));
    EXPECT_FALSE(HuxIsHulvaneSupported(handles[1]));
    EXPECT_TRUE(HuxIsHulvaneSupported(handles[2]));
    for (const auto& [word, value] : {std::pair{0x4E, 0xFFFF}, std::pair{0x4D, 0x7FFF}, std::pair{0x49, 0xFFFF}}) {
        const uint16_t kept = boards[0]->nvm()[word];
        boards[0]->nvm()[word] = static_cast<uint16_t>(value);
        EXPECT_FALSE(HuxIsHulvaneSupported(handles[0])) << word;
        boards[0]->nvm()[word] = kept;
    }
    for (HUX_ADAPTER_HANDLE handle : handles)
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

struct Image {
    std::vector<UINT16> words = std::vector<UINT16>(0x2000, 0);
    Image(UINT16 pointer, UINT32 section, std::vector<UINT16> body) {
        words[0x49] = pointer;
        for (size_t i = 0; i < body.size(); ++i)
            words[section + i] = body[i];
    }
};

TEST(Module5FeatureSection, ReadAndWriteInPlace) {
    // A pointer in 4 KB sectors: 0x8003 is word 0x1800.
    Image image(0x8003, 0x1800, {4, 0x0102, 0x0304, 0x0A0B, 0x0C0D});
    HUX_ZANTOR_FCID features[4] = {};
    UINT32 count = 4;
    ASSERT_EQ(_HuxZantorReadNvmConfigFromBuffer(nullptr, image.words.data(), 0x2000, features, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(features[1].FeatureMajor, 0x0A);
    EXPECT_EQ(features[1].FeatureMinor, 0x0B);
    EXPECT_EQ(features[1].ConfigurationMajor, 0x0C);
    EXPECT_EQ(features[1].ConfigurationMinor, 0x0D);
    count = 0;
    EXPECT_EQ(_HuxZantorReadNvmConfigFromBuffer(nullptr, image.words.data(), 0x2000, nullptr, &count), 0u);
    EXPECT_EQ(count, 2u);
    count = 1;
    EXPECT_EQ(_HuxZantorReadNvmConfigFromBuffer(nullptr, image.words.data(), 0x2000, features, &count), 0xC86A0002u);
    EXPECT_EQ(count, 2u);

    // Written back: the length word and the first entries.
    const HUX_ZANTOR_FCID one[1] = {{0x11, 0x22, 0x33, 0x44}};
    ASSERT_EQ(_HuxZantorWriteNvmConfigToBuffer(nullptr, image.words.data(), 0x2000, one, 1), 0u);
    EXPECT_EQ(image.words[0x1800], 2);
    EXPECT_EQ(image.words[0x1801], 0x1122);
    EXPECT_EQ(image.words[0x1802], 0x3344);
    EXPECT_EQ(image.words[0x1803], 0x0A0B);

    // More features than the section holds: refused, nothing changed.
    Image small(0x0100, 0x0100, {8});
    const std::vector<UINT16> before = small.words;
    const HUX_ZANTOR_FCID five[5] = {};
    EXPECT_EQ(_HuxZantorWriteNvmConfigToBuffer(nullptr, small.words.data(), 0x2000, five, 5), 1u);
    EXPECT_EQ(small.words, before);

    // No section.
    for (UINT16 pointer : {UINT16{0xFFFF}, UINT16{0x7FFF}}) {
        Image none(pointer, 0, {});
        count = 4;
        EXPECT_EQ(_HuxZantorReadNvmConfigFromBuffer(nullptr, none.words.data(), 0x2000, features, &count), 0xC86A0005u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(_HuxZantorWriteNvmConfigToBuffer(nullptr, none.words.data(), 0x2000, one, 1), 0xC86A0005u);
    }
    // A section past the image, and entries that run past it.
    Image past(0x8004, 0, {});
    count = 4;
    EXPECT_EQ(_HuxZantorReadNvmConfigFromBuffer(nullptr, past.words.data(), 0x2000, features, &count), 0xC86A2010u);
    EXPECT_EQ(_HuxZantorWriteNvmConfigToBuffer(nullptr, past.words.data(), 0x2000, one, 1), 0xC86A2010u);
    Image tail(0x1FFA, 0x1FFA, {8, 0x0102, 0x0304, 0x0506, 0x0708});
    count = 4;
    EXPECT_EQ(_HuxZantorReadNvmConfigFromBuffer(nullptr, tail.words.data(), 0x2000, features, &count), 0xC86A2010u);
    EXPECT_EQ(count, 2u);
}

} // namespace
} // namespace module5_nvm_config_test
