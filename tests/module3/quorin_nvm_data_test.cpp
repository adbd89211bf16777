// Structures kept in the NVM: PBA number, storage-network address and
// world-wide name prefixes, FCoE boot flag, capabilities, version words and
// protected blocks, on the live NVM and on a caller's image.
#include <cstring>
#include <string>

#include "quorin_fixture.h"
#include "module3/chip/quorin_nvm.h"

namespace quorin_test {
namespace {

// Drives the NVM data calls against a board model whose NVM is loaded from a word image, and
// checks the return code, the caller's output and, after writes, the words the model then holds.
// Image starts from the stock image, overwrites chosen words and repairs the checksum; Make puts
// an image on a fresh board and initialises the shared code, so it has to run before hw or board
// is used. A test that needs other NVM contents calls Make again. Calls that also take an image
// pointer and size use the live NVM when the pointer is null.
class QuorinNvmDataTest : public QuorinBoardTest {
  protected:
    // An empty image means the stock one, so an intentionally empty NVM can't be asked for here.
    // The function number selects the port whose per-port words are read.
    void Make(std::vector<uint16_t> image = {}, uint8_t function = 0) {
        if (image.empty())
            image = sim::BuildDunmarrowFlatNvm();
        sim::TengigBoardConfig config;
        config.function = function;
        MakeBoard(config, image);
        hw.phy.smart_speed = quorin_smart_speed_off;
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
    // Takes pairs of word index and value. A later pair for the same index wins, and the index
    // must lie inside the stock image because the write is unchecked.
    static std::vector<uint16_t> Image(std::initializer_list<std::pair<uint16_t, uint16_t>> words) {
        std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
        for (const auto& [index, value] : words)
            image[index] = value;
        // Has to follow the edits, since they would leave the stored checksum stale.
        sim::TengigNvmFixChecksum(image);
        return image;
    }
};

// Word 0x15 is the high half of the number and 0x16 the low half. The text form puts a dash after
// six hex digits and a zero before the last two: 0x123456AB gives 123456-0AB.
TEST_F(QuorinNvmDataTest, PbaStoredAsNumber) {
    Make(Image({{0x15, 0x1234}, {0x16, 0x56AB}}));
    UINT32 number = 0;
    ASSERT_EQ(quorin_read_pba_num(&hw, &number), QUORIN_SUCCESS);
    EXPECT_EQ(number, 0x123456ABu);
    UINT8 text[11];
    // Non-zero filler proves that the terminating zero comes from the call.
    std::memset(text, 0x7F, sizeof(text));
    ASSERT_EQ(quorin_read_pba_string(&hw, text, 11), QUORIN_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "123456-0AB");
    // The text has ten characters, so ten bytes leave no room for the terminator.
    EXPECT_EQ(quorin_read_pba_string(&hw, text, 10), QUORIN_ERR_NO_SPACE);
    EXPECT_EQ(quorin_read_pba_string(&hw, nullptr, 11), QUORIN_ERR_INVALID_ARGUMENT);
    UINT16 size = 7;
    ASSERT_EQ(quorin_get_pba_block_size(&hw, nullptr, 0, &size), QUORIN_SUCCESS);
    // The number form has no section behind it, hence zero; the starting 7 shows that the call
    // writes the answer.
    EXPECT_EQ(size, 0);
}

TEST_F(QuorinNvmDataTest, PbaStoredAsString) {
    // 0xFAFA in word 0x15 turns word 0x16 into a pointer to a section. Its first word is a length
    // that counts itself, so 4 means three words of text, high byte first: 0x4736 is G6, 0x3130 is
    // 10 and 0x2D41 is -A. Six characters and the terminator need seven bytes.
    Make(Image({{0x15, 0xFAFA}, {0x16, 0x0700}, {0x0700, 4}, {0x0701, 0x4736}, {0x0702, 0x3130}, {0x0703, 0x2D41}}));
    UINT32 number = 0x11111111;
    EXPECT_EQ(quorin_read_pba_num(&hw, &number), QUORIN_NOT_IMPLEMENTED);
    // The refused call must leave the caller's value as it was.
    EXPECT_EQ(number, 0x11111111u);
    UINT8 text[7];
    ASSERT_EQ(quorin_read_pba_string(&hw, text, 7), QUORIN_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "G610-A");
    EXPECT_EQ(quorin_read_pba_string(&hw, text, 6), QUORIN_ERR_NO_SPACE);
    UINT16 size = 0;
    ASSERT_EQ(quorin_get_pba_block_size(&hw, nullptr, 0, &size), QUORIN_SUCCESS);
    EXPECT_EQ(size, 4);

    // A section of length 1 is the empty string.
    Make(Image({{0x15, 0xFAFA}, {0x16, 0x0700}, {0x0700, 1}}));
    // One length word and no text leaves just the terminator, so a one-byte buffer is enough.
    ASSERT_EQ(quorin_read_pba_string(&hw, text, 1), QUORIN_SUCCESS);
    EXPECT_EQ(text[0], 0);
    // An erased length word is no usable length; the string read and the size query must both
    // report the section as bad.
    Make(Image({{0x15, 0xFAFA}, {0x16, 0x0700}, {0x0700, 0xFFFF}}));
    EXPECT_EQ(quorin_read_pba_string(&hw, text, 7), QUORIN_ERR_PBA_SECTION);
    EXPECT_EQ(quorin_get_pba_block_size(&hw, nullptr, 0, &size), QUORIN_ERR_PBA_SECTION);
}

TEST_F(QuorinNvmDataTest, RawPbaCopiesOnAnImageAndTheNvm) {
    Make();
    std::vector<UINT16> image(0x100, 0);
    image[0x15] = 0xFAFA;
    image[0x16] = 0x40;
    image[0x40] = 3;
    image[0x41] = 0xAAAA;
    image[0x42] = 0xBBBB;
    UINT16 block[4] = {};
    // The caller owns the block buffer. A raw copy keeps the length word, so block[0] holds 3 and
    // the data starts at block[1].
    quorin_pba pba{{0, 0}, block};
    ASSERT_EQ(quorin_read_pba_raw(&hw, image.data(), 0x100, 4, &pba), QUORIN_SUCCESS);
    EXPECT_EQ(pba.word[1], 0x40);
    EXPECT_EQ(block[2], 0xBBBB);
    // Room for two words is less than the section's three.
    EXPECT_EQ(quorin_read_pba_raw(&hw, image.data(), 0x100, 2, &pba), QUORIN_ERR_PARAM);
    // 22 is 0x16, so the pointer word itself is already outside the image.
    EXPECT_EQ(quorin_read_pba_raw(&hw, image.data(), 22, 4, &pba), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_read_pba_raw(&hw, image.data(), 0x43, 4, &pba), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_read_pba_raw(&hw, image.data(), 0x100, 4, nullptr), QUORIN_ERR_PARAM);
    quorin_pba no_block{{0, 0}, nullptr};
    // The words read here announce a section, and there is nowhere to put it.
    EXPECT_EQ(quorin_read_pba_raw(&hw, image.data(), 0x100, 4, &no_block), QUORIN_ERR_PARAM);

    // Written into the live NVM and read back from it.
    pba.word[1] = 0x0700;
    ASSERT_EQ(quorin_write_pba_raw(&hw, nullptr, 0, &pba), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x15], 0xFAFA);
    EXPECT_EQ(board->nvm()[0x0702], 0xBBBB);
    UINT16 again[4] = {};
    // Starts with zero words, so the pointer followed here has to come from the NVM.
    quorin_pba back{{0, 0}, again};
    ASSERT_EQ(quorin_read_pba_raw(&hw, nullptr, 0, 4, &back), QUORIN_SUCCESS);
    EXPECT_EQ(again[1], 0xAAAA);

    std::vector<UINT16> target(0x800, 0);
    ASSERT_EQ(quorin_write_pba_raw(&hw, target.data(), 0x800, &pba), QUORIN_SUCCESS);
    EXPECT_EQ(target[0x0701], 0xAAAA);
    // The section would need word 0x702, the first one outside a 0x702-word image.
    EXPECT_EQ(quorin_write_pba_raw(&hw, target.data(), 0x702, &pba), QUORIN_ERR_PARAM);
}

TEST_F(QuorinNvmDataTest, StorageNetworkAddress) {
    UINT8 mac[6];
    Make(); // pointer 0xFFFF
    // A missing pointer is no error for the reader, which answers with all ones, while the setter
    // has no place to write and must fail.
    ASSERT_EQ(quorin_get_san_mac_addr(&hw, mac), QUORIN_SUCCESS);
    for (UINT8 b : mac)
        EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(quorin_set_san_mac_addr(&hw, mac), QUORIN_ERR_NO_SAN_ADDR_PTR);

    // Address bytes are stored low byte first: 0x1100 gives bytes 00 and 11, and 0x5544 ends the
    // address with 44 and 55. The second address starts three words on and differs in its first
    // byte.
    const auto image = Image({{0x28, 0x0500},
                              {0x0500, 0x1100},
                              {0x0501, 0x3322},
                              {0x0502, 0x5544},
                              {0x0503, 0x1101},
                              {0x0504, 0x3322},
                              {0x0505, 0x5544}});
    Make(image);
    ASSERT_EQ(quorin_get_san_mac_addr(&hw, mac), QUORIN_SUCCESS);
    EXPECT_EQ(mac[0], 0x00);
    EXPECT_EQ(mac[5], 0x55);
    Make(image, 1); // port 1 reads pointer + 3 on
    ASSERT_EQ(quorin_get_san_mac_addr(&hw, mac), QUORIN_SUCCESS);
    EXPECT_EQ(mac[0], 0x01);

    UINT8 next[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    ASSERT_EQ(quorin_set_san_mac_addr(&hw, next), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x0503], 0xAA02);
    EXPECT_EQ(board->nvm()[0x0505], 0xEEDD);
    // Writing port 1's address must not touch port 0's.
    EXPECT_EQ(board->nvm()[0x0500], 0x1100);

    // A failing write is reported, not hidden behind success.
    board->faults().grant_never = true;
    EXPECT_EQ(quorin_set_san_mac_addr(&hw, mac), QUORIN_ERR_NVM);

    // A read past the NVM end gives the all-ones address.
    Make(Image({{0x28, 0x3FFE}}));
    // Three words from 0x3FFE would end at 0x4000, one past the last word, 0x3FFF.
    ASSERT_EQ(quorin_get_san_mac_addr(&hw, mac), QUORIN_SUCCESS);
    EXPECT_EQ(mac[0], 0xFF);
}

// A pointer places the storage-network address (three words, three on
// from it on port function 1) and the option-ROM version (the words 0x83
// and 0x84 past it): words that do not all lie inside the 16384-word NVM
// are not read, and nothing is written there. Near the end of the 16-bit
// word space the places would wrap onto the NVM's first words.
TEST_F(QuorinNvmDataTest, PointedWordsAreTakenOnlyInsideTheNvm) {
    struct Row {
        const char* name;
        UINT16 pointer_word;
        UINT16 pointer;
        uint8_t function;
        UINT32 first; // the first pointed word, when they all lie inside
    };
    // Zero can serve as the marker because no row's pointed words start at word 0.
    constexpr UINT32 kOutside = 0;
    // The edge rows sit one word apart. On function 1, 0x3FFA + 3 = 0x3FFD ends exactly at 0x3FFF,
    // while 0x3FFB ends at 0x4000. For the version, 0x3F7B + 0x83 = 0x3FFE still leaves room for
    // the second word, and 0x3F7C does not. In 16 bits, 0xFFFD + 3 becomes 0 and 0xFFA0 + 0x83
    // becomes 0x23, so a check made after the sum is cut to 16 bits would accept them.
    const Row rows[] = {
        {"address inside, at the NVM's end", QUORIN_NVM_SAN_MAC_PTR, 0x3FFA, 1, 0x3FFD},
        {"address past the end", QUORIN_NVM_SAN_MAC_PTR, 0x3FFE, 0, kOutside},
        {"address past the end on function 1", QUORIN_NVM_SAN_MAC_PTR, 0x3FFB, 1, kOutside},
        {"address that would wrap onto words 0-2", QUORIN_NVM_SAN_MAC_PTR, 0xFFFD, 1, kOutside},
        {"address that would wrap onto words 1-3", QUORIN_NVM_SAN_MAC_PTR, 0xFFFE, 1, kOutside},
        {"version inside, at the NVM's end", QUORIN_NVM_ISCSI_FCOE_PTR, 0x3F7B, 0, 0x3FFE},
        {"version with its second word past the end", QUORIN_NVM_ISCSI_FCOE_PTR, 0x3F7C, 0, kOutside},
        {"version past the end", QUORIN_NVM_ISCSI_FCOE_PTR, 0x3F7D, 0, kOutside},
        {"version that would wrap onto words 0x23-0x24", QUORIN_NVM_ISCSI_FCOE_PTR, 0xFFA0, 0, kOutside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint16_t> image = Image({{row.pointer_word, row.pointer}});
        // Fills in 0x2211, 0x4433 and 0x6655. The size check stops the loop after two words for
        // the version row, which starts at 0x3FFE.
        if (row.first != kOutside)
            for (UINT32 i = 0; i < 3 && row.first + i < image.size(); ++i)
                image[row.first + i] = static_cast<uint16_t>(0x2211 + 0x2222 * i);
        Make(image, row.function);
        // A full copy, so that a stray write to any word shows up, including a wrapped one at the
        // start.
        const std::vector<uint16_t> before = board->nvm();
        if (row.pointer_word == QUORIN_NVM_SAN_MAC_PTR) {
            UINT8 mac[6];
            ASSERT_EQ(quorin_get_san_mac_addr(&hw, mac), QUORIN_SUCCESS);
            const UINT8 expected = row.first != kOutside ? 0x11 : 0xFF;
            EXPECT_EQ(mac[0], expected);
            UINT8 next[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
            if (row.first != kOutside) {
                ASSERT_EQ(quorin_set_san_mac_addr(&hw, next), QUORIN_SUCCESS);
                EXPECT_EQ(board->nvm()[row.first + 2], 0xEEDD);
                continue;
            }
            // A pointer that leads outside is refused with the same code as an absent one.
            EXPECT_EQ(quorin_set_san_mac_addr(&hw, next), QUORIN_ERR_NO_SAN_ADDR_PTR);
            EXPECT_EQ(board->nvm(), before) << "nothing written";
            continue;
        }
        quorin_nvm_version version;
        // The filler makes sure that the cleared version fields were written by the call and not
        // just left at zero.
        std::memset(&version, 0x5A, sizeof(version));
        quorin_get_nvm_version(&hw, &version);
        if (row.first != kOutside) {
            EXPECT_TRUE(version.or_valid);
            // From 0x2211 and 0x4433, the major number is the first word's high byte and the patch
            // number the second word's low byte.
            EXPECT_EQ(version.or_major, 0x22);
            EXPECT_EQ(version.or_patch, 0x33);
            continue;
        }
        EXPECT_FALSE(version.or_valid);
        EXPECT_EQ(version.or_major, 0);
    }
}

TEST_F(QuorinNvmDataTest, NamePrefixesBootStatusAndCapabilities) {
    UINT16 wwnn = 0;
    UINT16 wwpn = 0;
    Make();
    ASSERT_EQ(quorin_get_wwn_prefix(&hw, &wwnn, &wwpn), QUORIN_SUCCESS);
    EXPECT_EQ(wwnn, 0xFFFF);
    // Bit 0 of the word pointed to says whether the prefixes exist; they lie 7 and 8 words past
    // the pointer. Here 0x0517 is filled but the bit is clear, so all ones must come back.
    Make(Image({{0x27, 0x0510}, {0x0510, 0x0000}, {0x0517, 0x1111}}));
    ASSERT_EQ(quorin_get_wwn_prefix(&hw, &wwnn, &wwpn), QUORIN_SUCCESS);
    EXPECT_EQ(wwnn, 0xFFFF); // capability bit clear
    Make(Image({{0x27, 0x0510}, {0x0510, 0x0001}, {0x0517, 0x1111}, {0x0518, 0x2222}}));
    ASSERT_EQ(quorin_get_wwn_prefix(&hw, &wwnn, &wwpn), QUORIN_SUCCESS);
    EXPECT_EQ(wwnn, 0x1111);
    EXPECT_EQ(wwpn, 0x2222);

    UINT16 bs = 0;
    Make();
    ASSERT_EQ(quorin_get_fcoe_boot_status(&hw, &bs), QUORIN_SUCCESS);
    EXPECT_EQ(bs, 0xFFFF);
    // Word 0x17 points to the flags word, whose bit 0 is the answer: 0x0003 gives 1 and 0x0002
    // below gives 0. The stock image gives 0xFFFF instead, which is neither answer.
    Make(Image({{0x33, 0x0020}, {0x17, 0x0520}, {0x0520, 0x0003}}));
    ASSERT_EQ(quorin_get_fcoe_boot_status(&hw, &bs), QUORIN_SUCCESS);
    EXPECT_EQ(bs, 1);
    Make(Image({{0x33, 0x0020}, {0x17, 0x0520}, {0x0520, 0x0002}}));
    ASSERT_EQ(quorin_get_fcoe_boot_status(&hw, &bs), QUORIN_SUCCESS);
    EXPECT_EQ(bs, 0);

    UINT16 caps = 0x1234;
    ASSERT_EQ(quorin_get_device_caps(&hw, &caps), QUORIN_SUCCESS);
    EXPECT_EQ(caps, 0x0080);
    // A failed read leaves a defined (empty) answer.
    board->faults().eerd_never_done = true;
    // With no words, each offset is out of range and the read is refused before the long polling
    // wait.
    hw.eeprom.word_size = 0; // make every read fail at once
    caps = 0x1234;
    ASSERT_EQ(quorin_get_device_caps(&hw, &caps), QUORIN_SUCCESS);
    EXPECT_EQ(caps, 0);
}

TEST_F(QuorinNvmDataTest, VersionWords) {
    // Bit 15 of word 0x2E decides the order of the ID halves: set, as here, it makes 0x2E the high
    // half. The option-ROM words are at 0x0600 + 0x83 and + 0x84, and the build number spans both:
    // 02 from 0x0102 and 03 from 0x0304.
    Make(Image({{0x2D, 0x0002},
                {0x2E, 0x8001},
                {0x29, 0x3004},
                {0x2A, 0x0042},
                {0x17, 0x0600},
                {0x0683, 0x0102},
                {0x0684, 0x0304}}));
    quorin_nvm_version version;
    std::memset(&version, 0x5A, sizeof(version));
    quorin_get_nvm_version(&hw, &version);
    EXPECT_EQ(version.etk_id, 0x80010002u);
    EXPECT_EQ(version.devstart_major, 3);
    EXPECT_EQ(version.devstart_minor, 4);
    EXPECT_EQ(version.oem_specific, 0x0042);
    EXPECT_EQ(version.nvm_major, 0);       // no image version word on this generation
    EXPECT_EQ(version.phy_vend_maj, 0xFF); // no PHY firmware
    EXPECT_TRUE(version.or_valid);
    EXPECT_EQ(version.or_major, 0x01);
    EXPECT_EQ(version.or_build, 0x0203);
    EXPECT_EQ(version.or_patch, 0x04);

    // With bit 15 of 0x2E clear the halves swap, and 0x2D becomes the high one. No option-ROM
    // pointer is set, so the valid flag left true by the previous call has to be cleared.
    Make(Image({{0x2D, 0x0002}, {0x2E, 0x0001}, {0x18, 0x1234}}));
    quorin_get_nvm_version(&hw, &version);
    EXPECT_EQ(version.etk_id, 0x00020001u);
    EXPECT_FALSE(version.or_valid);
    // Changing the type on the same board makes word 0x18 count: 0x1234 splits into major 1, minor
    // 0x23 and ID 4.
    hw.mac.type = quorin_mac_Pendrow;
    quorin_get_nvm_version(&hw, &version);
    EXPECT_EQ(version.nvm_major, 1);
    EXPECT_EQ(version.nvm_minor, 0x23);
    EXPECT_EQ(version.nvm_id, 4);
}

TEST_F(QuorinNvmDataTest, ProtectedBlockSizesAndCopies) {
    Make();
    std::vector<UINT16> image(0x100, 0);
    image[0x20] = 0x80;
    // This word holds sizes in bytes, while results are in words. The PXE type takes the high
    // byte, 0x0A / 2 = 5; the iSCSI type takes the whole word, 0x0A00 / 2 = 0x500.
    image[0x81] = 0x0A00;
    quorin_eeprom_protected_block pxe{0x20, quorin_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr};
    ASSERT_EQ(quorin_get_protected_block_size(&hw, &pxe, image.data(), 0x100), QUORIN_SUCCESS);
    EXPECT_EQ(pxe.block_size, 5u);
    quorin_eeprom_protected_block iscsi{0x20, quorin_type_iscsi_boot_cfg, TRUE, 0, 0, 0xFFFF, nullptr};
    ASSERT_EQ(quorin_get_protected_block_size(&hw, &iscsi, image.data(), 0x100), QUORIN_SUCCESS);
    EXPECT_EQ(iscsi.block_size, 0x500u);
    quorin_eeprom_protected_block other{0x20, quorin_type_mac_address, TRUE, 0, 0, 0xFFFF, nullptr};
    EXPECT_EQ(quorin_get_protected_block_size(&hw, &other, image.data(), 0x100), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_get_protected_block_size(&hw, &pxe, image.data(), 0x10), QUORIN_SUCCESS); // sized
    EXPECT_EQ(quorin_get_protected_block_size(&hw, nullptr, nullptr, 0), QUORIN_ERR_INVALID_ARGUMENT);
    image[0x20] = 0xFFFF;
    // Clears the 5 from the earlier call, since an absent section has to end up with size 0.
    pxe.block_size = 0;
    ASSERT_EQ(quorin_get_protected_block_size(&hw, &pxe, image.data(), 0x100), QUORIN_SUCCESS);
    EXPECT_EQ(pxe.block_size, 0u);

    // Read from the live NVM, the LAN core section behind word 9.
    UINT16 words[3] = {};
    // Offset 1 and size 3 select the three words after the one that word 9 points to.
    quorin_eeprom_protected_block mac{0x09, quorin_type_mac_address, TRUE, 1, 3, 0xFFFF, words};
    ASSERT_EQ(quorin_read_protected_blocks(&hw, &mac, 1, nullptr, 0), QUORIN_SUCCESS);
    EXPECT_EQ(words[0], board->nvm()[sim::kDunmarrowLan0Section + 1]);
    quorin_eeprom_protected_block empty{0x09, quorin_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr};
    EXPECT_EQ(quorin_read_protected_blocks(&hw, &empty, 1, nullptr, 0), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_read_protected_blocks(&hw, nullptr, 1, nullptr, 0), QUORIN_ERR_INVALID_ARGUMENT);
    // A count of zero is a successful no-op, unlike a null block list.
    EXPECT_EQ(quorin_read_protected_blocks(&hw, &mac, 0, nullptr, 0), QUORIN_SUCCESS);

    // Copied from an image, within its bounds.
    std::vector<UINT16> source(0x200, 0x1111);
    source[0x09] = 0x150;
    quorin_eeprom_protected_block from_image{0x09, quorin_type_mac_address, TRUE, 1, 3, 0xFFFF, words};
    ASSERT_EQ(quorin_read_protected_blocks(&hw, &from_image, 1, source.data(), 0x200), QUORIN_SUCCESS);
    EXPECT_EQ(words[2], 0x1111);
    // The block covers 0x151-0x153, and an image of 0x153 words ends at 0x152.
    EXPECT_EQ(quorin_read_protected_blocks(&hw, &from_image, 1, source.data(), 0x153), QUORIN_ERR_INVALID_ARGUMENT);
}

TEST_F(QuorinNvmDataTest, WritingBlocksMergesByMask) {
    Make(Image({{0x07, 0x0540}, {0x0541, 0x1234}}));
    UINT16 value = 0xFFFF;
    // Bits set in the mask come from the caller and the rest from the stored word: 0x1234 with bit
    // 8 set becomes 0x1334.
    quorin_eeprom_protected_block wol{0x07, quorin_type_wol_config, TRUE, 1, 1, 0x0100, &value};
    ASSERT_EQ(quorin_write_protected_blocks(&hw, &wol, 1, nullptr, 0), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x0541], 0x1334); // only bit 8 changed

    // Into an image: merged with what the NVM holds now.
    std::vector<UINT16> image(0x600, 0);
    // Points straight at 0x0541, so offset 0 reaches the word changed above.
    image[0x07] = 0x0541;
    value = 0x0000;
    quorin_eeprom_protected_block into{0x07, quorin_type_wol_config, TRUE, 0, 1, 0x0100, &value};
    ASSERT_EQ(quorin_write_protected_blocks(&hw, &into, 1, image.data(), 0x600), QUORIN_SUCCESS);
    // The image held 0 here, so the other bits can only come from the NVM: its 0x1334 with bit 8
    // cleared is 0x1234.
    EXPECT_EQ(image[0x0541], 0x1234);
    EXPECT_EQ(quorin_write_protected_blocks(&hw, &into, 1, image.data(), 0x541), QUORIN_ERR_INVALID_ARGUMENT);

    // An absent block cannot be merged.
    quorin_eeprom_protected_block absent{0x08, quorin_type_wol_config, TRUE, 1, 1, 0x0100, &value};
    // A partial mask needs the old word, and without a section there is none to read.
    EXPECT_EQ(quorin_write_protected_blocks(&hw, &absent, 1, nullptr, 0), QUORIN_ERR_NVM);
    // A plain block at a fixed word.
    UINT16 general = 0x0002;
    // With the pointer flag FALSE, 0x38 is the data word itself. Mask 0x0003 replaces the low two
    // bits with 10 and keeps the ones above, giving 0xFFFE.
    quorin_eeprom_protected_block plain{0x38, quorin_type_general_config, FALSE, 0, 1, 0x0003, &general};
    ASSERT_EQ(quorin_write_protected_blocks(&hw, &plain, 1, nullptr, 0), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x38], 0xFFFE);
}

} // namespace
} // namespace quorin_test
