// Whole shadow-RAM images written to a 40-gigabit adapter: the shared write
// in 2048-word NVM updates (the last one the words left) keeping the
// board's MAC addresses and pointer words, the word-by-word fallback where
// the firmware refuses a run, failures answered as failures, a word that
// does not take found by the read-back, the protected blocks merged from
// the current contents, the copy into a buffer and the pointer-word list.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "module5/chip/zantor_nvm.h"
#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "module5/zantor_nvm_i.h"
#include "tests/module5/module5_fixture.h"

namespace image_write_test {
namespace {

using module5_test::Module5MachineTest;
namespace layout = sim::fortygig_nvm;

constexpr std::array<uint8_t, 6> kBoardMac = {0x00, 0x1B, 0x21, 0x40, 0x10, 0x00};
constexpr std::array<uint8_t, 6> kImageMac = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x00};
constexpr UINT32 kWords = 32768;

class ImageWriteTest : public Module5MachineTest {
  protected:
    void OpenWith(std::vector<uint16_t> nvm, sim::FortygigBoardConfig config = {}) {
        board = AddBoard(kBoard, config, std::move(nvm));
        StartWithDriver();
        handle = OpenBoard();
        ASSERT_NE(handle, nullptr);
    }
    // The NVM updates of module 0 sent from `first` on: offset, length.
    std::vector<std::pair<uint32_t, uint32_t>> Updates(size_t first) {
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        const std::vector<sim::AdminCommand>& sent = board->sent(sim::AdminSet::Tools);
        for (size_t i = first; i < sent.size(); ++i)
            if (sent[i].opcode() == 0x0703)
                runs.emplace_back(sent[i].param32(4), sent[i].param16(2));
        return runs;
    }
    size_t Sent() { return board->sent(sim::AdminSet::Tools).size(); }

    std::shared_ptr<sim::FortygigBoard> board;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

// Another board's image over this one: every word the image's, but the
// MAC addresses (LAN, port, SAN, BMC, PCIe serial), the module pointer
// words and the checksum, which validates; 16 updates of 2048 words.
TEST_F(ImageWriteTest, TheSharedWriteKeepsTheBoardsAddressesAndPointers) {
    const std::vector<uint16_t> before = sim::BuildFortygigNvm({.mac = kBoardMac});
    OpenWith(before);
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.nvm_version = 0x7002, .mac = kImageMac});
    for (UINT16 word : {3, 4, 5, 9, 11, 12, 14, 15, 64, 70})
        image[word] = static_cast<uint16_t>(0x8100 + word);
    image[0x700] = 0x1234;
    const size_t first = Sent();
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), kWords, FALSE, nullptr), 0u);
    const std::vector<uint16_t>& after = board->nvm();
    EXPECT_EQ(after[layout::kVersion], 0x7002);
    EXPECT_EQ(after[0x700], 0x1234);
    for (UINT16 word : {3, 4, 5, 9, 11, 12, 14, 15, 64, 70})
        EXPECT_EQ(after[word], before[word]) << word;
    for (UINT32 at : {UINT32{layout::kLanAt} + 1, UINT32{layout::kLanAt} + 4 * 3 + 1, UINT32{layout::kPortTableAt},
                      UINT32{layout::kPortHighAt} + 2, UINT32{layout::kSanAt} + 1, UINT32{layout::kBmcAt} + 1,
                      UINT32{layout::kPciSerialAt}})
        EXPECT_EQ(after[at], before[at]) << at;
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> runs = Updates(first);
    ASSERT_EQ(runs.size(), 17u); // and the checksum word
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(runs[k], std::make_pair(k * 4096, 4096u)) << k;
    EXPECT_EQ(runs[16], std::make_pair(2u * 0x3F, 2u));
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);

    // An image of 3000 words ends with the 952 words left; one of none
    // is refused before anything is sent.
    const size_t next = Sent();
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), 3000, FALSE, nullptr), 0u);
    runs = Updates(next);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], std::make_pair(4096u, 1904u));
    const size_t last = Sent();
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), 0, FALSE, nullptr), 0xC86A200Au);
    EXPECT_TRUE(Updates(last).empty());
}

// A run the firmware refuses (a read-only word in it) goes word by word,
// the words equal to the current contents passed over and the read-only
// word left; refusals and lost completions are failures, and a word the
// NVM did not take is found before any checksum is written over it.
TEST_F(ImageWriteTest, FallbacksAndFailuresOfTheSharedWrite) {
    std::vector<uint16_t> nvm = sim::BuildFortygigNvm({.mac = kBoardMac});
    OpenWith(nvm);
    board->mark_read_only(0x120, 1);
    std::vector<uint16_t> current(0x400);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, 0x400, current.data()), 0u);
    std::vector<uint16_t> image = current;
    for (UINT32 word : {0x100u, 0x120u, 0x200u, 0x250u})
        image[word] = static_cast<uint16_t>(image[word] ^ 0x0F0F);
    size_t first = Sent();
    ASSERT_EQ(HuxWriteSharedEepromImage(handle, image.data(), 600, TRUE, TRUE, current.data()), 0u);
    EXPECT_EQ(board->nvm()[0x100], image[0x100]);
    EXPECT_EQ(board->nvm()[0x250], image[0x250]);
    EXPECT_EQ(board->nvm()[0x120], current[0x120]);
    // The refused run, three words (the read-only one refused too), and the checksum.
    EXPECT_EQ(Updates(first).size(), 1u + 4u + 1u);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // The NVM resource held elsewhere: the refusal is the answer.
    image[0x300] = 0x4444;
    board->firmware().hold_nvm(600000);
    EXPECT_EQ(HuxWriteSharedEepromImage(handle, image.data(), 0x400, TRUE, TRUE, nullptr), 0xC86A0A02u);
    board->firmware().hold_nvm(0);
    // A word that keeps its value: the write says so and no checksum is
    // computed over the damage.
    board->nvm_store().write_faults.read_only_word = 0x300;
    EXPECT_EQ(HuxWriteSharedEepromImage(handle, image.data(), 0x400, TRUE, TRUE, nullptr), 0xC86A200Cu);
    EXPECT_NE(board->nvm()[0x300], 0x4444);
    EXPECT_EQ(board->nvm()[0x3F], image[0x3F]);
    EXPECT_NE(HuxValidateEepromChecksum(handle), 0u);
    board->nvm_store().write_faults.read_only_word = -1;
    // An update never confirmed.
    board->firmware().answer(0x0703, [](const sim::AdminCommand&, sim::AdminReply&) {});
    EXPECT_EQ(HuxWriteSharedEepromImage(handle, image.data(), 0x400, TRUE, TRUE, nullptr), 0xC86A0A02u);
    board->firmware().answer(0x0703, {});
    // Without the NVM access level nothing is written.
    HUX_ADAPTER_HANDLE plain = nullptr;
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    ASSERT_EQ(Open(kBoard, &plain, 0), 0u);
    EXPECT_EQ(_HuxZantorWriteSharedShadowRamImage(plain, image.data(), 0x400, TRUE, TRUE, nullptr), 0xC86A2014u);
    handle = plain;
}

// The protected blocks: the board's pre-boot data and PXE VLAN block go
// into the new image, a block the board has no pointer for is left out of
// both lists, and blocks of other sizes cannot be merged.
TEST_F(ImageWriteTest, TheProtectedBlocksOfTheCurrentContentsGoIntoTheImage) {
    std::vector<uint16_t> nvm = sim::BuildFortygigNvm({.mac = kBoardMac});
    for (UINT16 i = 1; i < 6; ++i)
        nvm[layout::kPrebootAt + i] = static_cast<uint16_t>(0xB000 + i);
    nvm[layout::kPrebootWord] = 0xB033;
    nvm[layout::kPxeVlanAt + 1] = 0xB0B1;
    nvm[layout::kChecksum] = sim::FortygigNvmChecksum(nvm);
    OpenWith(nvm);
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.mac = kImageMac});
    std::vector<uint16_t> current = board->nvm();

    // The table's blocks as the chip layer counts them on this board.
    UINT16 count = 0;
    ASSERT_EQ(zantor_get_protected_blocks(Hw(handle), nullptr, &count, zantor_type_all, image.data(), kWords),
              ZANTOR_SUCCESS);
    EXPECT_EQ(count, 4u); // word 0x31 points nowhere
    std::vector<zantor_eeprom_protected_block> blocks(count);
    UINT16 room = 2;
    EXPECT_EQ(zantor_get_protected_blocks(Hw(handle), blocks.data(), &room, zantor_type_all, image.data(), kWords),
              ZANTOR_ERR_BUF_TOO_SHORT);
    room = count;
    ASSERT_EQ(zantor_get_protected_blocks(Hw(handle), blocks.data(), &room, zantor_type_all, image.data(), kWords),
              ZANTOR_SUCCESS);
    EXPECT_EQ(blocks[0].block_size, 8u); // iSCSI: word[v + 1] >> 1
    EXPECT_EQ(blocks[1].block_size, 6u); // pre-boot: word[v] + 1
    EXPECT_EQ(blocks[2].block_size, 1u);
    EXPECT_EQ(blocks[3].block_size, 4u);
    EXPECT_EQ(zantor_read_protected_blocks(Hw(handle), blocks.data(), count, image.data(), kWords), ZANTOR_ERR_PARAM);

    ASSERT_EQ(
        HuxWriteEepromImageKeepConfig(handle, image.data(), kWords, TRUE, current.data(), zantor_type_all, nullptr, 0),
        0u);
    const std::vector<uint16_t>& after = board->nvm();
    for (UINT16 i = 1; i < 6; ++i)
        EXPECT_EQ(after[layout::kPrebootAt + i], 0xB000 + i) << i;
    EXPECT_EQ(after[layout::kPrebootWord], 0xB033);
    EXPECT_EQ(after[layout::kPxeVlanAt + 1], 0xB0B1);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);

    // An iSCSI block of another size in the new image.
    image[image[layout::kOemPointer] + 1] = 20;
    EXPECT_EQ(
        HuxWriteEepromImageKeepConfig(handle, image.data(), kWords, FALSE, current.data(), zantor_type_all, nullptr, 0),
        0xC86A2037u);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
}

// A caller's block row gives its offset in 32 bits: a pointer word plus an
// offset that passes the NVM's 16-bit word space is refused with the image
// untouched, not cut to one of the image's first words and merged there;
// from the live NVM neither read nor written.
TEST_F(ImageWriteTest, ACallersBlockPastTheWordSpaceIsRefused) {
    constexpr UINT16 kRowWord = 0x20; // the row's pointer word
    std::vector<uint16_t> nvm = sim::BuildFortygigNvm({.mac = kBoardMac});
    nvm[kRowWord] = 0x0180;
    nvm[layout::kChecksum] = sim::FortygigNvmChecksum(nvm);
    OpenWith(nvm);
    struct Row {
        uint16_t pointer;
        UINT32 offset;
        UINT16 cut; // the first word the sum cut to 16 bits names
    };
    const Row rows[] = {{0x0180, 0xFF00, 0x80}, {0xFFF0, 0x20, 0x10}, {0x0040, 0xFFFFFFF8u, 0x38}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pointer << " + " << row.offset);
        std::vector<uint16_t> current = board->nvm();
        current[kRowWord] = row.pointer;
        std::vector<uint16_t> image = sim::BuildFortygigNvm({.mac = kImageMac});
        image[kRowWord] = row.pointer;
        for (UINT16 i = 0; i < 3; ++i) {
            current[row.cut + i] = 0x1111;
            image[row.cut + i] = 0x7777;
        }
        zantor_eeprom_protected_block one[1] = {
            {kRowWord, zantor_type_preboot_data, TRUE, row.offset, 3, 0xFFFF, nullptr}};
        const std::vector<uint16_t> before = image;
        EXPECT_EQ(HuxWriteEepromImageKeepConfig(handle, image.data(), kWords, FALSE, current.data(), 0, one, 1),
                  0xC86A2029u);
        EXPECT_EQ(image, before);
        HUX_FREE(one[0].buffer); // the buffer hung on a caller's row stays with the caller
    }

    // The live NVM: its word 0x20 points at 0x180.
    const std::vector<uint16_t> live = board->nvm();
    std::vector<UINT16> words(3, 0xABCD);
    zantor_eeprom_protected_block block = {kRowWord, zantor_type_preboot_data, TRUE, 0xFF00, 3, 0xFFFF, words.data()};
    EXPECT_EQ(zantor_read_protected_blocks(Hw(handle), &block, 1, nullptr, 0), ZANTOR_ERR_PARAM);
    EXPECT_EQ(words, std::vector<UINT16>(3, 0xABCD));
    EXPECT_EQ(zantor_write_protected_blocks(Hw(handle), &block, 1, nullptr, 0), ZANTOR_ERR_PARAM);
    EXPECT_EQ(board->nvm(), live);
}

TEST_F(ImageWriteTest, ImagesIntoBuffersAndThePointerWords) {
    OpenWith(sim::BuildFortygigNvm({.mac = kBoardMac}));
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.mac = kImageMac});
    std::vector<uint16_t> out(100, 0);
    EXPECT_EQ(HuxWriteEepromImageToBuffer(handle, image.data(), kWords, FALSE, nullptr, 0), 0xC86A200Bu);
    ASSERT_EQ(HuxWriteEepromImageToBuffer(handle, image.data(), kWords, FALSE, out.data(), 100), 0u);
    EXPECT_EQ(std::vector<uint16_t>(image.begin(), image.begin() + 100), out);
    EXPECT_EQ(image[layout::kLanAt + 1], board->nvm()[layout::kLanAt + 1]); // the board's address carried in
    for (UINT32 word : {3u, 15u, 22u, 66u, 78u})
        EXPECT_TRUE(HuxIsEepromWordPointer(handle, word)) << word;
    for (UINT32 word : {2u, 16u, 21u, 0x3Fu, 79u})
        EXPECT_FALSE(HuxIsEepromWordPointer(handle, word)) << word;
}

// On the chipset-integrated MAC word 3 is neither a pointer word nor
// copied from the adapter.
TEST_F(ImageWriteTest, OnTheChipsetMacWordThreeIsNoPointer) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D0;
    OpenWith(sim::BuildFortygigNvm({.mac = kBoardMac}), config);
    EXPECT_FALSE(HuxIsEepromWordPointer(handle, 3));
    EXPECT_TRUE(HuxIsEepromWordPointer(handle, 4));
    std::vector<uint16_t> image(16, 0x7777);
    _HuxZantorWritePointersToImage(handle, image.data(), 16);
    EXPECT_EQ(image[3], 0x7777);
    EXPECT_EQ(image[4], board->nvm()[4]);
}

} // namespace
} // namespace image_write_test
