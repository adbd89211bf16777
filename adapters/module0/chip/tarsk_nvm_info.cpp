// What the gigabit NVM holds besides plain words: the part number (PBA) in
// its two formats, the MAC address as loaded into receive address 0, the
// image, option-ROM and tracking versions, and the protected blocks that an
// image update keeps.
#include "core/huxbounds.h"
#include "tarsk_defines.h"
#include "tarsk_jornak.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"

namespace tarsk_nvm_info_words {

// The words a 16-bit NVM word number reaches.
constexpr UINT64 kNvmWords = 0x10000;

} // namespace tarsk_nvm_info_words

namespace {

// Reads one NVM word through the operations table, so it works with whichever access method the
// part's row installed. The offset is taken as 32 bits so that callers can add to a pointer
// freely, but only its low 16 bits reach the read: 0x10005 would fetch word 5. A caller whose sum
// can pass 0xFFFF has to check the range before calling.
INT32 read_word(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return hw->nvm.ops.read(hw, static_cast<UINT16>(offset), 1, data);
}

// Masks its argument to the low four bits, so callers pass a shifted word without masking it
// first. Letters come out in upper case: 0xA gives 'A'.
char hex_digit(UINT32 nibble) {
    nibble &= 0xFu;
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}

} // namespace

// ---- part number -----------------------------------------------------------------------

INT32 tarsk_read_pba_num_generic(struct tarsk_hw* hw, UINT32* pba_num) {
    TARSK_TRACE();
    UINT16 word0 = 0;
    UINT16 word1 = 0;
    INT32 ret = read_word(hw, TARSK_NVM_PBA_OFFSET_0, &word0);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    // The guard value in the first word marks the string format, where the second word is a
    // pointer and not part of the number, so there is no numeric value to return.
    if (word0 == TARSK_NVM_PBA_PTR_GUARD) {
        TARSK_DEBUGOUT("%s: NVM Not Supported\n", __func__);
        return -TARSK_NOT_IMPLEMENTED;
    }
    ret = read_word(hw, TARSK_NVM_PBA_OFFSET_1, &word1);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    *pba_num = static_cast<UINT32>(word0) << 16 | word1;
    return 0;
}

// Gives the buffer size in bytes, terminator included, that tarsk_read_pba_string_generic asks
// for. Callers allocate from this value and then fetch the string.
INT32 tarsk_read_pba_length_generic(struct tarsk_hw* hw, UINT32* pba_num_size) {
    TARSK_TRACE();
    if (pba_num_size == nullptr) {
        TARSK_DEBUGOUT("%s: PBA buffer size was null\n", __func__);
        return -TARSK_ERR_INVALID_ARGUMENT;
    }
    UINT16 word0 = 0;
    UINT16 word1 = 0;
    INT32 ret = read_word(hw, TARSK_NVM_PBA_OFFSET_0, &word0);
    if (ret == 0)
        ret = read_word(hw, TARSK_NVM_PBA_OFFSET_1, &word1);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    // Without the guard the two words are the number itself, and its printed form has a fixed
    // length.
    if (word0 != TARSK_NVM_PBA_PTR_GUARD) {
        *pba_num_size = TARSK_PBA_LEGACY_LENGTH;
        return 0;
    }
    UINT16 length = 0;
    ret = read_word(hw, word1, &length);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    // Zero and 0xFFFF (the erased state of the memory) are no usable length. Rejecting zero also
    // keeps the size formula below from wrapping around.
    if (length == 0 || length == 0xFFFF) {
        TARSK_DEBUGOUT("%s: NVM PBA number section invalid length\n", __func__);
        return -TARSK_ERR_NVM_PBA_SECTION;
    }
    *pba_num_size = static_cast<UINT32>(length) * 2u - 1u;
    return 0;
}

// Produces a NUL-terminated part number from either format. The legacy words are printed as
// hexadecimal digits; the string format is followed through its pointer and unpacked two
// characters per word. The buffer size is checked before the first character is stored, but a read
// error midway through the string format leaves the buffer partly filled and without a terminator.
INT32 tarsk_read_pba_string_generic(struct tarsk_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
    TARSK_TRACE();
    // The test relies on the order of the MAC type enumeration: types after tarsk_ortavin are
    // asked whether a flash is present, and without one there is no string to read.
    if (hw->mac.type > tarsk_ortavin && !tarsk_get_flash_presence_jornak(hw)) {
        TARSK_DEBUGOUT("%s: Flashless no PBA string\n", __func__);
        return -TARSK_ERR_NVM_PBA_SECTION;
    }
    if (pba_num == nullptr) {
        TARSK_DEBUGOUT("%s: PBA string buffer was null\n", __func__);
        return -TARSK_ERR_INVALID_ARGUMENT;
    }
    UINT16 word0 = 0;
    UINT16 word1 = 0;
    INT32 ret = read_word(hw, TARSK_NVM_PBA_OFFSET_0, &word0);
    if (ret == 0)
        ret = read_word(hw, TARSK_NVM_PBA_OFFSET_1, &word1);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    if (word0 != TARSK_NVM_PBA_PTR_GUARD) {
        TARSK_DEBUGOUT("%s: NVM PBA number is not stored as string\n", __func__);
        if (pba_num_size < TARSK_PBA_LEGACY_LENGTH) {
            TARSK_DEBUGOUT("%s: PBA string buffer too small\n", __func__);
            return -TARSK_ERR_NO_SPACE;
        }
        // Six hexadecimal digits, a dash, a zero, two hexadecimal digits.
        pba_num[0] = static_cast<UINT8>(hex_digit(word0 >> 12));
        pba_num[1] = static_cast<UINT8>(hex_digit(word0 >> 8));
        pba_num[2] = static_cast<UINT8>(hex_digit(word0 >> 4));
        pba_num[3] = static_cast<UINT8>(hex_digit(word0));
        pba_num[4] = static_cast<UINT8>(hex_digit(word1 >> 12));
        pba_num[5] = static_cast<UINT8>(hex_digit(word1 >> 8));
        pba_num[6] = '-';
        pba_num[7] = '0';
        pba_num[8] = static_cast<UINT8>(hex_digit(word1 >> 4));
        pba_num[9] = static_cast<UINT8>(hex_digit(word1));
        pba_num[10] = '\0';
        return 0;
    }
    UINT16 length = 0;
    ret = read_word(hw, word1, &length);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    if (length == 0 || length == 0xFFFF) {
        TARSK_DEBUGOUT("%s: NVM PBA number section invalid length\n", __func__);
        return -TARSK_ERR_NVM_PBA_SECTION;
    }
    // The section's length word counts itself, so length - 1 words carry text at two characters
    // each, plus one byte for the terminator. A length of 6 needs 5 * 2 + 1 = 11 bytes, which
    // equals 6 * 2 - 1.
    if (pba_num_size < static_cast<UINT32>(length) * 2u - 1u) {
        TARSK_DEBUGOUT("%s: PBA string buffer too small\n", __func__);
        return -TARSK_ERR_NO_SPACE;
    }
    // Starts at 1 to step over the length word at the section's start.
    for (UINT32 i = 1; i < length; ++i) {
        UINT16 word = 0;
        ret = read_word(hw, word1 + i, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return ret;
        }
        // The high byte holds the earlier character: 0x4142 is stored as "AB". The subtraction of
        // 1 makes word 1 of the section land at byte 0.
        pba_num[(i - 1) * 2] = static_cast<UINT8>(word >> 8);
        pba_num[(i - 1) * 2 + 1] = static_cast<UINT8>(word & 0xFF);
    }
    pba_num[(length - 1u) * 2u] = '\0';
    return 0;
}

// Reports the size in words of the block behind the part number pointer, length word included, or
// 0 for the legacy format, which has no such block. With an image given, everything is taken from
// the image and the NVM is not read; eeprom_buf_size counts words. The result pointer may be null
// when only the validity of the section matters.
INT32 tarsk_get_pba_block_size(struct tarsk_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size,
                               UINT16* pba_block_size) {
    TARSK_TRACE();
    UINT16 pba_word[2] = {0, 0};
    if (eeprom_buf != nullptr) {
        // The second word has the higher index, so a buffer that reaches it also holds the first.
        if (eeprom_buf_size <= TARSK_NVM_PBA_OFFSET_1)
            return -TARSK_ERR_PARAM;
        pba_word[0] = eeprom_buf[TARSK_NVM_PBA_OFFSET_0];
        pba_word[1] = eeprom_buf[TARSK_NVM_PBA_OFFSET_1];
    } else {
        const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_PBA_OFFSET_0, 2, pba_word);
        if (ret)
            return ret;
    }
    UINT16 size = 0;
    if (pba_word[0] == TARSK_NVM_PBA_PTR_GUARD) {
        UINT16 length = 0;
        if (eeprom_buf != nullptr) {
            // The pointer comes from the image's contents and may name a word beyond its end, so
            // it is checked before it serves as an index.
            if (pba_word[1] >= eeprom_buf_size)
                return -TARSK_ERR_PARAM;
            length = eeprom_buf[pba_word[1]];
        } else {
            const INT32 ret = read_word(hw, pba_word[1], &length);
            if (ret)
                return ret;
        }
        if (length == 0 || length == 0xFFFF)
            return -TARSK_ERR_NVM_PBA_SECTION;
        size = length;
    }
    if (pba_block_size != nullptr)
        *pba_block_size = size;
    return 0;
}

// Copies the part number as stored, without turning it into text: the two words, and in the string
// format also the block they point to, whose first word is its length. The result can be handed to
// tarsk_write_pba_raw unchanged. Source is the image when one is given, otherwise the NVM.
INT32 tarsk_read_pba_raw(struct tarsk_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16 max_pba_block_size,
                         struct tarsk_pba* pba) {
    TARSK_TRACE();
    if (pba == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    INT32 ret;
    if (eeprom_buf != nullptr) {
        if (eeprom_buf_size <= TARSK_NVM_PBA_OFFSET_1)
            return -TARSK_ERR_PARAM;
        pba->word[0] = eeprom_buf[TARSK_NVM_PBA_OFFSET_0];
        pba->word[1] = eeprom_buf[TARSK_NVM_PBA_OFFSET_1];
    } else {
        ret = hw->nvm.ops.read(hw, TARSK_NVM_PBA_OFFSET_0, 2, pba->word);
        if (ret)
            return ret;
    }
    // In the legacy format the two words are everything, so pba_block may be null and is not
    // touched.
    if (pba->word[0] != TARSK_NVM_PBA_PTR_GUARD)
        return 0;
    if (pba->pba_block == nullptr)
        return -TARSK_ERR_PARAM;
    UINT16 block_size = 0;
    ret = tarsk_get_pba_block_size(hw, eeprom_buf, eeprom_buf_size, &block_size);
    if (ret)
        return ret;
    // max_pba_block_size is the capacity of pba_block in words. The stored length is checked
    // against it before either copy, since the NVM or the image decides that length.
    if (block_size > max_pba_block_size)
        return -TARSK_ERR_PARAM;
    if (eeprom_buf == nullptr)
        return hw->nvm.ops.read(hw, pba->word[1], block_size, pba->pba_block);
    // Widened to 32 bits so the sum cannot wrap: pointer 0xFFF0 plus 0x20 words gives 0x10010 and
    // fails against a 0x10000-word image, where a 16-bit sum would have given 0x10.
    if (static_cast<UINT32>(pba->word[1]) + block_size > eeprom_buf_size)
        return -TARSK_ERR_PARAM;
    for (UINT32 i = 0; i < block_size; ++i)
        pba->pba_block[i] = eeprom_buf[pba->word[1] + i];
    return 0;
}

// Counterpart of tarsk_read_pba_raw: stores the two words, then in the string format the block at
// the address the second word names. It writes to the image when one is given, otherwise to the
// NVM. Nothing here recomputes the NVM checksum.
INT32 tarsk_write_pba_raw(struct tarsk_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, struct tarsk_pba* pba) {
    TARSK_TRACE();
    if (pba == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    INT32 ret;
    if (eeprom_buf != nullptr) {
        if (eeprom_buf_size <= TARSK_NVM_PBA_OFFSET_1)
            return -TARSK_ERR_PARAM;
        eeprom_buf[TARSK_NVM_PBA_OFFSET_0] = pba->word[0];
        eeprom_buf[TARSK_NVM_PBA_OFFSET_1] = pba->word[1];
    } else {
        ret = hw->nvm.ops.write(hw, TARSK_NVM_PBA_OFFSET_0, 2, pba->word);
        if (ret)
            return ret;
    }
    if (pba->word[0] != TARSK_NVM_PBA_PTR_GUARD)
        return 0;
    if (pba->pba_block == nullptr)
        return -TARSK_ERR_PARAM;
    // The block's first word is its own length and counts itself, so this many words, starting
    // with the length word, are written.
    const UINT16 length = pba->pba_block[0];
    if (eeprom_buf == nullptr)
        return hw->nvm.ops.write(hw, pba->word[1], length, pba->pba_block);
    if (static_cast<UINT32>(pba->word[1]) + length > eeprom_buf_size)
        return -TARSK_ERR_PARAM;
    for (UINT32 i = 0; i < length; ++i)
        eeprom_buf[pba->word[1] + i] = pba->pba_block[i];
    return 0;
}

// ---- MAC address and versions -----------------------------------------------------------------

INT32 tarsk_read_mac_addr_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 high = tarsk_read_rar(hw, TARSK_RAL0, 0, 1);
    const UINT32 low = tarsk_read_rar(hw, TARSK_RAL0, 0, 0);
    // The low register holds bytes 0 to 3, least significant byte first, and the high register
    // bytes 4 and 5 in its low half. Low 0x44332211 and high 0x6655 in its lower 16 bits give
    // 11:22:33:44:55:66.
    for (int i = 0; i < 4; ++i)
        hw->mac.perm_addr[i] = static_cast<UINT8>(low >> (8 * i));
    hw->mac.perm_addr[4] = static_cast<UINT8>(high);
    hw->mac.perm_addr[5] = static_cast<UINT8>(high >> 8);
    for (int i = 0; i < 6; ++i)
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    return 0;
}

namespace {

// The decimal-coded image version of word 5.
void decimal_image_version(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers) {
    UINT16 word = 0;
    (void)read_word(hw, TARSK_NVM_IMAGE_VERSION, &word);
    fw_vers->eep_major = static_cast<UINT16>((word & 0xF000u) >> 12);
    const UINT16 minor =
        (word & 0x0F00u) ? static_cast<UINT16>((word & 0x0FF0u) >> 4) : static_cast<UINT16>(word & 0x00FFu);
    // Turns the two nibbles into a plain number: 0x63 becomes 6 * 10 + 3 = 63.
    fw_vers->eep_minor = static_cast<UINT16>(((minor & 0xF0u) >> 4) * 10u + (minor & 0x0Fu));
}

// Joins the two tracking words into one 32-bit id. Their order in the NVM varies, and the top bits
// of the word passed as etrack_high tell which one it is.
void tracking_id(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers, UINT16 etrack_high) {
    UINT16 etrack_low = 0;
    (void)read_word(hw, TARSK_NVM_ETRACK_WORD, &etrack_low);
    // A top nibble of exactly 8 marks the upper half: 0x8000 with 0x0AB1 gives 0x80000AB1. With
    // the top bit clear the two words are swapped, so 0x0AB1 with 0x8000 gives the same id. A top
    // nibble of 9 to F leaves ipsomar_id at the zero the caller set.
    if ((etrack_high & 0xF000u) == 0x8000u)
        fw_vers->ipsomar_id = static_cast<UINT32>(etrack_high) << 16 | etrack_low;
    else if (etrack_high & 0x8000u)
        return; // no tracking id
    else
        fw_vers->ipsomar_id = static_cast<UINT32>(etrack_low) << 16 | etrack_high;
}

} // namespace

// Clears the whole record first, so a field that a part does not provide reads as zero and
// or_valid stays false. The MAC type then selects the layout of the version words.
void tarsk_get_fw_version(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers) {
    TARSK_TRACE();
    *fw_vers = {};
    const UINT32 type = hw->mac.type;
    UINT16 etrack_high = 0;
    // A range test on the enumeration: adding or moving a type between tarsk_yeskarn and
    // tarsk_krastol changes which parts get a version.
    if (type < tarsk_yeskarn || type > tarsk_krastol) {
        (void)read_word(hw, TARSK_NVM_ETRACK_HIWORD, &etrack_high);
        return;
    }
    // These parts take their version from tarsk_read_kalvetto_version and not from the words
    // decoded below: tarsk_krastol in each case, tarsk_jornak only when it has no flash.
    if (type == tarsk_krastol || (type == tarsk_jornak && !tarsk_get_flash_presence_jornak(hw))) {
        (void)tarsk_read_kalvetto_version(hw, fw_vers);
        return;
    }
    (void)read_word(hw, TARSK_NVM_ETRACK_HIWORD, &etrack_high);
    // These two types can also carry an option ROM version, found through a pointer word; 0 and
    // 0xFFFF mean that there is none.
    if (type == tarsk_pavu || type == tarsk_jornak) {
        UINT16 pointer = 0;
        (void)read_word(hw, TARSK_NVM_COMB_VER_PTR, &pointer);
        // The version's two words are placed wide: past the 16-bit word
        // space they are not in the NVM, and the option ROM has no version
        // (cut to 16 bits they would name the first words, and those would
        // be reported as its version).
        if (pointer != 0 && pointer != 0xFFFF && _HuxRangeInside(pointer + 0x83u, 2, tarsk_nvm_info_words::kNvmWords)) {
            UINT16 high = 0;
            UINT16 low = 0;
            (void)read_word(hw, pointer + 0x84u, &high);
            (void)read_word(hw, pointer + 0x83u, &low);
            // Both words must hold a real value before or_valid is set; otherwise the option ROM
            // fields stay zero.
            if (high != 0 && high != 0xFFFF && low != 0 && low != 0xFFFF) {
                fw_vers->or_valid = TRUE;
                // The build number straddles the two words. Low 0x0102 and high 0x0304 give major
                // 1, build 0x0203 and patch 4; the cast to 16 bits drops the major byte from the
                // shifted low word.
                fw_vers->or_major = static_cast<UINT16>(low >> 8);
                fw_vers->or_build = static_cast<UINT16>(low << 8 | high >> 8);
                fw_vers->or_patch = static_cast<UINT16>(high & 0xFF);
            }
        }
        decimal_image_version(hw, fw_vers);
    } else if ((etrack_high & 0xF000u) == 0x8000u) {
        decimal_image_version(hw, fw_vers);
    } else {
        UINT16 word = 0;
        (void)read_word(hw, TARSK_NVM_IMAGE_VERSION, &word);
        // Here the minor number is kept as stored, without decimal conversion: 0x1234 gives major
        // 1, minor 0x23 and build 4.
        fw_vers->eep_major = static_cast<UINT16>((word & 0xF000u) >> 12);
        fw_vers->eep_minor = static_cast<UINT16>((word & 0x0FF0u) >> 4);
        fw_vers->eep_build = static_cast<UINT16>(word & 0x000Fu);
    }
    tracking_id(hw, fw_vers, etrack_high);
}

// ---- protected blocks ---------------------------------------------------------------------------

namespace {

// The pointer word of a pointer block, from the image when one is given.
INT32 read_block_pointer(struct tarsk_hw* hw, const struct tarsk_nvm_protected_block* block, UINT16* image,
                         UINT32 image_size, UINT16* pointer) {
    if (image != nullptr) {
        if (block->word_address >= image_size)
            return -TARSK_ERR_INVALID_ARGUMENT;
        *pointer = image[block->word_address];
        return 0;
    }
    return read_word(hw, block->word_address, pointer);
}

// Same choice of source as read_block_pointer, for an offset the caller computed.
INT32 read_image_or_nvm(struct tarsk_hw* hw, UINT32 offset, UINT16* image, UINT32 image_size, UINT16* word) {
    if (image != nullptr) {
        if (offset >= image_size)
            return -TARSK_ERR_INVALID_ARGUMENT;
        *word = image[offset];
        return 0;
    }
    return read_word(hw, offset, word);
}

} // namespace

// Fills in block_size, in words, for a block whose length is recorded in the NVM. A size already
// set is kept and returns at once, so fixed-size rows need no pointer. A block that is neither
// sized nor a pointer block is an error, as nothing tells its length.
INT32 tarsk_get_protected_block_size_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                             UINT16* eeprom_buffer, UINT32 eeprom_size) {
    TARSK_TRACE();
    if (block == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    if (block->block_size != 0)
        return 0;
    if (!block->pointer)
        return -TARSK_ERR_INVALID_ARGUMENT;
    UINT16 pointer = 0;
    INT32 ret = read_block_pointer(hw, block, eeprom_buffer, eeprom_size, &pointer);
    if (ret)
        return ret;
    // An erased pointer means the block does not exist. That is a success with size 0, not an
    // error.
    if (pointer == 0xFFFF) {
        block->block_size = 0;
        return 0;
    }
    UINT16 word = 0;
    switch (block->block_type) {
    case tarsk_block_iscsi_boot_config:
        // The length sits in the word after the block's first and counts bytes, hence the
        // division: 0x0100 bytes give 128 words.
        ret = read_image_or_nvm(hw, pointer + 1u, eeprom_buffer, eeprom_size, &word);
        if (ret)
            return ret;
        block->block_size = word / 2u;
        return 0;
    case tarsk_type_pxe_vlan:
        ret = read_image_or_nvm(hw, pointer + 1u, eeprom_buffer, eeprom_size, &word);
        if (ret)
            return ret;
        // For this type only the high byte of the word is the length in bytes: 0x1234 gives 0x12 =
        // 18 bytes, so 9 words.
        block->block_size = (word >> 8) / 2u;
        return 0;
    default:
        return -TARSK_ERR_INVALID_ARGUMENT;
    }
}

// Selects the table's rows whose type shares a bit with the mask. It is meant for two calls: with
// blocks null it only counts and stores the count in *blocks_size; with an array, *blocks_size is
// the array's capacity on entry and is not changed. A pointer row whose pointer is erased is
// skipped in both passes, so the counts agree.
INT32 tarsk_get_protected_blocks_from_table(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* table,
                                            UINT16 table_size, struct tarsk_nvm_protected_block* blocks,
                                            UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                            UINT32 eeprom_size) {
    TARSK_TRACE();
    if (table == nullptr || blocks_size == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    UINT16 found = 0;
    for (UINT16 i = 0; i < table_size; ++i) {
        struct tarsk_nvm_protected_block* entry = &table[i];
        if ((entry->block_type & block_type_mask) == 0)
            continue;
        if (entry->pointer) {
            UINT16 pointer = 0;
            const INT32 ret = read_word(hw, entry->word_address, &pointer);
            if (ret)
                return ret;
            if (pointer == 0xFFFF)
                continue;
        }
        if (blocks != nullptr) {
            // Checked before each store, so an array that is too short fails with the rows found
            // so far already copied.
            if (found >= *blocks_size)
                return -TARSK_ERR_NO_SPACE;
            if (hw->nvm.ops.get_protected_block_size != nullptr) {
                // Works on the table's row itself, so a size found here is stored in the table and
                // then travels with the copy below.
                const INT32 ret = hw->nvm.ops.get_protected_block_size(hw, entry, eeprom_buffer, eeprom_size);
                if (ret)
                    return ret;
            }
            blocks[found] = *entry;
        }
        ++found;
    }
    if (blocks == nullptr)
        *blocks_size = found;
    return 0;
}

namespace {

// The first word of a block: its word address, or for a pointer block the
// pointer word plus the block's offset, computed wide: the caller's rows
// give both as 32-bit numbers, and their sum must not wrap back into the
// image.
INT32 block_start(struct tarsk_hw* hw, const struct tarsk_nvm_protected_block* block, UINT16* image, UINT32 image_size,
                  UINT64* start, const char* name, bool merge) {
    *start = block->word_address;
    if (!block->pointer)
        return 0;
    UINT16 pointer = 0;
    const INT32 ret = read_block_pointer(hw, block, image, image_size, &pointer);
    if (ret)
        return ret;
    // A write needs an existing place to merge into, so an erased pointer is an error there. A
    // read passes merge as false and goes on to its own range check.
    if (merge && pointer == 0xFFFF) {
        TARSK_DEBUGOUT("%s: Error. Cannot merge record %d", name, static_cast<int>(block->word_address));
        return -TARSK_ERR_NVM;
    }
    *start = static_cast<UINT64>(pointer) + block->pointed_word_offset;
    return 0;
}

} // namespace

// Copies block_size words from the image or the NVM into the block's buffer, which the caller must
// have made large enough. The size must be known beforehand, for instance from the protected block
// size operation: against the NVM a size of 0 succeeds without reading.
INT32 tarsk_read_protected_block_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                         UINT16* eeprom_buffer, UINT32 eeprom_size) {
    TARSK_TRACE();
    if (block == nullptr || block->buffer == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    UINT64 start = 0;
    INT32 ret = block_start(hw, block, eeprom_buffer, eeprom_size, &start, __func__, false);
    if (ret)
        return ret;
    if (eeprom_buffer == nullptr) {
        if (block->block_size == 0)
            return 0;
        // The NVM read takes 16-bit word numbers: a block past them is not
        // read from the NVM's first words instead.
        if (!_HuxRangeInside(start, block->block_size, tarsk_nvm_info_words::kNvmWords))
            return -TARSK_ERR_INVALID_ARGUMENT;
        return hw->nvm.ops.read(hw, static_cast<UINT16>(start), static_cast<UINT16>(block->block_size), block->buffer);
    }
    // Against an image the limit is the image's own size in words, which may be smaller than the
    // NVM's word space.
    if (!_HuxRangeInside(start, block->block_size, eeprom_size))
        return -TARSK_ERR_INVALID_ARGUMENT;
    for (UINT32 i = 0; i < block->block_size; ++i)
        block->buffer[i] = eeprom_buffer[start + i];
    return 0;
}

// Puts a saved block back, changing only the bits that word_mask selects. The other bits come from
// the NVM, also when the target is an image, so the image receives the device's current values
// there. Words are written one at a time, and an error leaves those before it written.
INT32 tarsk_write_protected_block_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                          UINT16* eeprom_buffer, UINT32 eeprom_size) {
    TARSK_TRACE();
    if (block == nullptr || block->buffer == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    UINT64 start = 0;
    INT32 ret = block_start(hw, block, eeprom_buffer, eeprom_size, &start, __func__, true);
    if (ret)
        return ret;
    // Each word merges with the NVM's word at its place: the block lies
    // inside the NVM's 16-bit word space and inside the image.
    if (!_HuxRangeInside(start, block->block_size, tarsk_nvm_info_words::kNvmWords) ||
        (eeprom_buffer != nullptr && !_HuxRangeInside(start, block->block_size, eeprom_size)))
        return -TARSK_ERR_INVALID_ARGUMENT;
    for (UINT32 i = 0; i < block->block_size; ++i) {
        UINT16 current = 0;
        ret = read_word(hw, start + i, &current);
        if (ret)
            return ret;
        // Mask bits set to 1 take the buffer's value, the others keep the NVM's. Current 0x1234,
        // buffer 0xABCD and mask 0x00FF give 0x12CD.
        UINT16 merged = static_cast<UINT16>((current & ~block->word_mask) | (block->buffer[i] & block->word_mask));
        if (eeprom_buffer != nullptr) {
            eeprom_buffer[start + i] = merged;
        } else {
            ret = hw->nvm.ops.write(hw, static_cast<UINT16>(start + i), 1, &merged);
            if (ret)
                return ret;
        }
    }
    return 0;
}

namespace {

// Shared loop of the two functions below; one is the single-block routine to apply. It stops at
// the first error and returns it, with the earlier blocks already processed. A null array is an
// error even when count is 0.
template <typename One>
INT32 for_each_block(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                     UINT32 image_size, One one) {
    if (blocks == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    if (count == 0)
        return 0;
    // All buffers are checked before the first block is processed, so a missing buffer late in the
    // array cannot leave a half-finished transfer.
    for (UINT16 i = 0; i < count; ++i)
        if (blocks[i].buffer == nullptr)
            return -TARSK_ERR_INVALID_ARGUMENT;
    for (UINT16 i = 0; i < count; ++i) {
        const INT32 ret = one(hw, &blocks[i], image, image_size);
        if (ret)
            return ret;
    }
    return 0;
}

} // namespace

INT32 tarsk_read_protected_blocks_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                          UINT16 blocks_size, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    TARSK_TRACE();
    return for_each_block(hw, blocks, blocks_size, eeprom_buffer, eeprom_size, tarsk_read_protected_block_generic);
}

INT32 tarsk_write_protected_blocks_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                           UINT16 blocks_size, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    TARSK_TRACE();
    return for_each_block(hw, blocks, blocks_size, eeprom_buffer, eeprom_size, tarsk_write_protected_block_generic);
}
