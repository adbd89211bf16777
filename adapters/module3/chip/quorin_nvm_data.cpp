// Structures kept in the 10-gigabit NVM: the PBA number, the storage-network
// MAC address and world-wide name prefixes, the FCoE boot flag, device
// capabilities, version words and the protected blocks that survive an
// image write. Every access goes through the eeprom operation slots, so it
// works on any generation's NVM path.
#include <algorithm>
#include <cstring>

#include "core/huxbounds.h"
#include "quorin_api.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"

namespace {

// The highest PBA word address plus one, 0x16 + 1 = 0x17 words, so that one size check covers both
// PBA words.
constexpr UINT32 kPbaImageWords = QUORIN_NVM_PBA_WORD1 + 1; // words an image must hold
constexpr UINT64 kNvmWords = 0x10000;                       // the word space a 16-bit word address reaches

// Masks its argument first, so callers can pass a shifted word as it is: 0x1A2B >> 8 is 0x1A, the
// mask leaves 0xA, and the result is 'A'. Letters are upper case.
UINT8 nibble_char(UINT32 nibble) {
    nibble &= 0xF;
    return static_cast<UINT8>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}

} // namespace

// ---- PBA number ---------------------------------------------------------------------------

INT32 quorin_read_pba_num_generic(quorin_hw* hw, UINT32* pba_num) {
    QUORIN_TRACE();
    UINT16 data = 0;
    INT32 status = quorin_read_eeprom(hw, QUORIN_NVM_PBA_WORD0, &data);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: NVM Read Error\n", __func__);
        return status;
    }
    // Tested before the output is touched: in the block format the two words are a marker and an
    // address, and joining them would give a number that means nothing.
    if (data == QUORIN_NVM_PBA_PTR_GUARD) {
        QUORIN_DEBUG("%s: NVM Not supported\n", __func__);
        return QUORIN_NOT_IMPLEMENTED;
    }
    *pba_num = static_cast<UINT32>(data) << 16;
    // Word 0 is already in the upper half of the result, so a failure here leaves the output half
    // filled and the caller must go by the status. With words 0xE812 and 0x3405 the full result is
    // 0xE8123405.
    status = quorin_read_eeprom(hw, QUORIN_NVM_PBA_WORD1, &data);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: NVM Read Error\n", __func__);
        return status;
    }
    *pba_num |= data;
    return QUORIN_SUCCESS;
}

INT32 quorin_read_pba_string_generic(quorin_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
    QUORIN_TRACE();
    if (pba_num == nullptr) {
        QUORIN_DEBUG("%s: PBA string buffer was null\n", __func__);
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // Both words are fetched before the format is known, because both formats need the second one:
    // as the last four digits or as the address of the text block.
    UINT16 data = 0;
    UINT16 pointer = 0;
    INT32 status = quorin_read_eeprom(hw, QUORIN_NVM_PBA_WORD0, &data);
    if (status == QUORIN_SUCCESS)
        status = quorin_read_eeprom(hw, QUORIN_NVM_PBA_WORD1, &pointer);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: NVM Read Error\n", __func__);
        return status;
    }

    if (data != QUORIN_NVM_PBA_PTR_GUARD) {
        // The number itself: 6 digits, '-', '0', 2 digits.
        QUORIN_DEBUG("%s: NVM PBA number is not stored as string\n", __func__);
        // Ten characters and the terminating zero.
        if (pba_num_size < 11) {
            QUORIN_DEBUG("%s: PBA string buffer too small\n", __func__);
            return QUORIN_ERR_NO_SPACE;
        }
        // The eight nibbles are spread around a fixed "-0". Words 0xE812 and 0x3405 give "E81234"
        // from the first six nibbles, then "-0", then "05", so the text reads "E81234-005".
        pba_num[0] = nibble_char(data >> 12);
        pba_num[1] = nibble_char(data >> 8);
        pba_num[2] = nibble_char(data >> 4);
        pba_num[3] = nibble_char(data);
        pba_num[4] = nibble_char(pointer >> 12);
        pba_num[5] = nibble_char(pointer >> 8);
        pba_num[6] = '-';
        pba_num[7] = '0';
        pba_num[8] = nibble_char(pointer >> 4);
        pba_num[9] = nibble_char(pointer);
        pba_num[10] = 0;
        return QUORIN_SUCCESS;
    }

    UINT16 length = 0;
    status = quorin_read_eeprom(hw, pointer, &length);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: NVM Read Error\n", __func__);
        return status;
    }
    // The length word counts itself, so zero is impossible in a valid block and would also make
    // the size sum below wrap. 0xFFFF is likewise refused as a length.
    if (length == 0 || length == 0xFFFF) {
        QUORIN_DEBUG("%s: NVM PBA number section invalid length\n", __func__);
        return QUORIN_ERR_PBA_SECTION;
    }
    // A length of 6 means five text words, thus ten characters and a zero: 6 * 2 - 1 = 11 bytes.
    // The cast keeps the sum in 32 bits.
    if (pba_num_size < static_cast<UINT32>(length) * 2 - 1) {
        QUORIN_DEBUG("%s: PBA string buffer too small\n", __func__);
        return QUORIN_ERR_NO_SPACE;
    }
    const UINT32 text_words = length - 1u;
    for (UINT32 i = 0; i < text_words; ++i) {
        // The text starts one word past the pointer, behind the length word.
        status = quorin_read_eeprom(hw, static_cast<UINT16>(pointer + 1 + i), &data);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: NVM Read Error\n", __func__);
            return status;
        }
        // Each word carries two characters with the first in the high byte, so 0x4531 becomes 'E'
        // then '1'. The storage-network address below uses the opposite byte order.
        pba_num[2 * i] = static_cast<UINT8>(data >> 8);
        pba_num[2 * i + 1] = static_cast<UINT8>(data);
    }
    // The stored text has no terminator of its own that this code relies on; the index is the last
    // byte allowed for by the size check.
    pba_num[2 * text_words] = 0;
    return QUORIN_SUCCESS;
}

// Finds how many words the PBA block takes, its length word included. A PBA held directly in the
// two words has no block, and the answer is then zero with success. The caller can use the result
// to size the buffer for quorin_read_pba_raw.
INT32 quorin_get_pba_block_size(quorin_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16* pba_block_size) {
    QUORIN_TRACE();
    UINT16 words[2] = {0, 0};
    if (eeprom_buf == nullptr) {
        const INT32 status = quorin_read_eeprom_buffer(hw, QUORIN_NVM_PBA_WORD0, 2, words);
        if (status != QUORIN_SUCCESS)
            return status;
    } else {
        // Must come before the two indexed reads, which would otherwise run past a short image.
        if (eeprom_buf_size < kPbaImageWords)
            return QUORIN_ERR_PARAM;
        words[0] = eeprom_buf[QUORIN_NVM_PBA_WORD0];
        words[1] = eeprom_buf[QUORIN_NVM_PBA_WORD1];
    }
    UINT16 length = 0;
    if (words[0] == QUORIN_NVM_PBA_PTR_GUARD) {
        if (eeprom_buf == nullptr) {
            const INT32 status = quorin_read_eeprom(hw, words[1], &length);
            if (status != QUORIN_SUCCESS)
                return status;
        } else {
            // The pointer comes out of the image's own contents, so it is checked before it serves
            // as an index.
            if (words[1] >= eeprom_buf_size)
                return QUORIN_ERR_PARAM;
            length = eeprom_buf[words[1]];
        }
        // Passing either value on would have quorin_read_pba_raw copy no words or 65535 of them.
        if (length == 0 || length == 0xFFFF)
            return QUORIN_ERR_PBA_SECTION;
    }
    // The output is optional; with null the call only checks that the PBA is well formed.
    if (pba_block_size != nullptr)
        *pba_block_size = length;
    return QUORIN_SUCCESS;
}

// Copies the PBA without interpreting it: the two words always, and the block as well when the
// first word is the guard. The block is copied with its length word in front, which is the form
// quorin_write_pba_raw expects back.
INT32 quorin_read_pba_raw(quorin_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16 max_pba_block_size,
                          quorin_pba* pba) {
    QUORIN_TRACE();
    if (pba == nullptr)
        return QUORIN_ERR_PARAM;
    if (eeprom_buf == nullptr) {
        const INT32 status = quorin_read_eeprom_buffer(hw, QUORIN_NVM_PBA_WORD0, 2, pba->word);
        if (status != QUORIN_SUCCESS)
            return status;
    } else {
        if (eeprom_buf_size < kPbaImageWords)
            return QUORIN_ERR_PARAM;
        pba->word[0] = eeprom_buf[QUORIN_NVM_PBA_WORD0];
        pba->word[1] = eeprom_buf[QUORIN_NVM_PBA_WORD1];
    }
    // A directly stored number is complete with its two words, so pba_block may be null in that
    // case.
    if (pba->word[0] != QUORIN_NVM_PBA_PTR_GUARD)
        return QUORIN_SUCCESS;
    // The two words are filled in by now, so a caller that gets this error can still see from them
    // that a block exists.
    if (pba->pba_block == nullptr)
        return QUORIN_ERR_PARAM;
    UINT16 size = 0;
    INT32 status = quorin_get_pba_block_size(hw, eeprom_buf, eeprom_buf_size, &size);
    if (status != QUORIN_SUCCESS)
        return status;
    // The length is read from the NVM or the image, so it is held against the caller's capacity
    // before any block word is copied.
    if (size > max_pba_block_size)
        return QUORIN_ERR_PARAM;
    if (eeprom_buf == nullptr)
        return quorin_read_eeprom_buffer(hw, pba->word[1], size, pba->pba_block);
    // Widened to 32 bits, as a 16-bit sum could wrap and pass the test: 0xFFF0 + 0x20 would become
    // 0x10.
    if (static_cast<UINT32>(pba->word[1]) + size >= eeprom_buf_size)
        return QUORIN_ERR_PARAM;
    std::memcpy(pba->pba_block, &eeprom_buf[pba->word[1]], size * sizeof(UINT16));
    return QUORIN_SUCCESS;
}

// The mirror of quorin_read_pba_raw, with the same choice between NVM and image. No checksum is
// updated here.
INT32 quorin_write_pba_raw(quorin_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, quorin_pba* pba) {
    QUORIN_TRACE();
    if (pba == nullptr)
        return QUORIN_ERR_PARAM;
    if (eeprom_buf == nullptr) {
        const INT32 status = quorin_write_eeprom_buffer(hw, QUORIN_NVM_PBA_WORD0, 2, pba->word);
        if (status != QUORIN_SUCCESS)
            return status;
    } else {
        if (eeprom_buf_size < kPbaImageWords)
            return QUORIN_ERR_PARAM;
        eeprom_buf[QUORIN_NVM_PBA_WORD0] = pba->word[0];
        eeprom_buf[QUORIN_NVM_PBA_WORD1] = pba->word[1];
    }
    if (pba->word[0] != QUORIN_NVM_PBA_PTR_GUARD)
        return QUORIN_SUCCESS;
    if (pba->pba_block == nullptr)
        return QUORIN_ERR_PARAM;
    // The block describes its own size: its first word is the length, itself included, so the same
    // count covers the length word and the text.
    const UINT16 length = pba->pba_block[0];
    if (eeprom_buf == nullptr)
        return quorin_write_eeprom_buffer(hw, pba->word[1], length, pba->pba_block);
    if (static_cast<UINT32>(pba->word[1]) + length >= eeprom_buf_size)
        return QUORIN_ERR_PARAM;
    std::memcpy(&eeprom_buf[pba->word[1]], pba->pba_block, length * sizeof(UINT16));
    return QUORIN_SUCCESS;
}

// ---- storage-network address, name prefixes, boot status, capabilities -----------

INT32 quorin_get_san_mac_addr_offset(quorin_hw* hw, UINT16* san_mac_offset) {
    QUORIN_TRACE();
    const INT32 status = quorin_read_eeprom(hw, QUORIN_NVM_SAN_MAC_PTR, san_mac_offset);
    if (status != QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: eeprom at offset %d failed\n", __func__, QUORIN_NVM_SAN_MAC_PTR);
    return status;
}

INT32 quorin_get_san_mac_addr_generic(quorin_hw* hw, UINT8* san_mac_addr) {
    QUORIN_TRACE();
    UINT16 offset = 0;
    const INT32 status = quorin_get_san_mac_addr_offset(hw, &offset);
    if (status == QUORIN_SUCCESS && offset != 0 && offset != 0xFFFF) {
        // Called before bus.func is used, so that the choice between the two addresses below rests
        // on whatever function number this call has set. The write path keeps the same order.
        hw->mac.ops.set_lan_id(hw);
        // The port's three words, placed wide: a pointer near the end of the
        // word space does not wrap onto the NVM's first words, and words
        // past the NVM's end are no address.
        const UINT32 first = offset + (hw->bus.func != 0 ? 3u : 0u);
        bool ok = _HuxRangeInside(first, 3, hw->eeprom.word_size);
        for (UINT32 i = 0; i < 3 && ok; ++i) {
            const UINT16 at = static_cast<UINT16>(first + i);
            UINT16 word = 0;
            // With the pointer at 0x0100, function 0 reads words 0x0100 to 0x0102 and function 1
            // reads 0x0103 to 0x0105.
            if (quorin_read_eeprom(hw, at, &word) != QUORIN_SUCCESS) {
                QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, at);
                // Leads to the all-ones fill below, which also overwrites bytes stored by earlier
                // rounds, so the caller never gets a mix of two addresses.
                ok = false;
                break;
            }
            // Low byte first: word 0x2211 gives the address bytes 0x11, 0x22.
            san_mac_addr[2 * i] = static_cast<UINT8>(word);
            san_mac_addr[2 * i + 1] = static_cast<UINT8>(word >> 8);
        }
        if (ok)
            return QUORIN_SUCCESS;
    }
    // No address: all ones, which the address check refuses.
    for (UINT32 i = 0; i < 6; ++i)
        san_mac_addr[i] = 0xFF;
    return QUORIN_SUCCESS;
}

// Unlike the read, this reports a missing pointer as an error, because there is no place to store
// the address. It does not create the pointer.
INT32 quorin_set_san_mac_addr_generic(quorin_hw* hw, UINT8* san_mac_addr) {
    QUORIN_TRACE();
    UINT16 offset = 0;
    if (quorin_get_san_mac_addr_offset(hw, &offset) != QUORIN_SUCCESS || offset == 0 || offset == 0xFFFF)
        return QUORIN_ERR_NO_SAN_ADDR_PTR;
    hw->mac.ops.set_lan_id(hw);
    // Placed as for a read: a pointer whose three words do not all lie
    // inside the NVM names no address, and nothing is written (above all
    // not over the NVM's first words, where a 16-bit sum would wrap).
    const UINT32 first = offset + (hw->bus.func != 0 ? 3u : 0u);
    if (!_HuxRangeInside(first, 3, hw->eeprom.word_size))
        return QUORIN_ERR_NO_SAN_ADDR_PTR;
    for (UINT32 i = 0; i < 3; ++i) {
        // Reverses the byte order of the read: the shift binds tighter than the OR, so bytes 0x11
        // and 0x22 make 0x2211.
        const UINT16 word = static_cast<UINT16>(san_mac_addr[2 * i] | san_mac_addr[2 * i + 1] << 8);
        // A failed write is reported rather than hidden behind success.
        const INT32 status = quorin_write_eeprom(hw, static_cast<UINT16>(first + i), word);
        // Words written before the failure stay changed, so the NVM may then hold parts of the old
        // and the new address.
        if (status != QUORIN_SUCCESS)
            return status;
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_get_wwn_prefix_generic(quorin_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix) {
    QUORIN_TRACE();
    *wwnn_prefix = 0xFFFF;
    *wwpn_prefix = 0xFFFF;
    // The three locals are declared ahead of the first goto, since C++ does not let a jump skip an
    // initialisation. The offset is updated before each read so that the message at the end names
    // the word that failed.
    UINT16 offset = QUORIN_NVM_ALT_SAN_PTR;
    UINT16 pointer = 0;
    UINT16 caps = 0;
    if (quorin_read_eeprom(hw, offset, &pointer) != QUORIN_SUCCESS)
        goto fail;
    // No block is a normal state, told to the caller by the preset 0xFFFF prefixes.
    if (pointer == 0 || pointer == 0xFFFF)
        return QUORIN_SUCCESS;
    offset = pointer;
    if (quorin_read_eeprom(hw, offset, &caps) != QUORIN_SUCCESS)
        goto fail;
    // Without this bit the block exists but offers no prefixes, so words 7 and 8 are not read.
    if ((caps & 0x1) == 0)
        return QUORIN_SUCCESS;
    offset = static_cast<UINT16>(pointer + 7);
    if (quorin_read_eeprom(hw, offset, wwnn_prefix) != QUORIN_SUCCESS)
        goto fail;
    offset = static_cast<UINT16>(pointer + 8);
    if (quorin_read_eeprom(hw, offset, wwpn_prefix) != QUORIN_SUCCESS)
        goto fail;
    return QUORIN_SUCCESS;
// A failed read is only traced. The caller sees success and has to judge by the prefix values.
fail:
    QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, offset);
    return QUORIN_SUCCESS;
}

INT32 quorin_get_fcoe_boot_status_generic(quorin_hw* hw, UINT16* bs) {
    QUORIN_TRACE();
    *bs = 0xFFFF;
    UINT16 caps = 0;
    INT32 status = quorin_read_eeprom(hw, QUORIN_NVM_FCOE_CAPS, &caps);
    // Two exits in one: a failed read returns its error, while a clear bit 0x20 returns success
    // with the preset 0xFFFF still in place.
    if (status != QUORIN_SUCCESS || (caps & 0x20) == 0)
        return status;
    UINT16 pointer = 0;
    status = quorin_read_eeprom(hw, QUORIN_NVM_ISCSI_FCOE_PTR, &pointer);
    if (status != QUORIN_SUCCESS)
        return status;
    if (pointer == 0 || pointer == 0xFFFF)
        return QUORIN_SUCCESS;
    UINT16 flags = 0;
    status = quorin_read_eeprom(hw, pointer, &flags);
    // The output changes only after a good read, so an error leaves 0xFFFF and cannot be taken for
    // a clear flag.
    if (status == QUORIN_SUCCESS)
        *bs = flags & 0x1;
    return status;
}

INT32 quorin_get_device_caps_generic(quorin_hw* hw, UINT16* device_caps) {
    QUORIN_TRACE();
    // Preset, so that a failed read leaves a defined (empty) answer.
    *device_caps = 0;
    UINT16 word = 0;
    if (quorin_read_eeprom(hw, QUORIN_NVM_DEVICE_CAPS, &word) == QUORIN_SUCCESS)
        *device_caps = word;
    return QUORIN_SUCCESS;
}

// ---- version --------------------------------------------------------------------------

void quorin_get_nvm_version(quorin_hw* hw, quorin_nvm_version* nvm_ver) {
    QUORIN_TRACE();
    *nvm_ver = quorin_nvm_version{};
    // Turns a failed read into 0xFFFF so that one bad word does not stop the rest of the record.
    // This function returns no status, so such fields show up as all ones.
    auto word = [hw](UINT16 offset, bool* ok = nullptr) -> UINT16 {
        UINT16 value = 0;
        const bool read = quorin_read_eeprom(hw, offset, &value) == QUORIN_SUCCESS;
        if (ok != nullptr)
            *ok = read;
        return read ? value : 0xFFFF;
    };

    // Chip types that are not listed keep the zeros set above in their image and PHY firmware
    // fields; everything after the switch is filled in for them too.
    switch (hw->mac.type) {
    case quorin_mac_Pendrow:
    case quorin_mac_Rastovel:
    case quorin_mac_RastovelEM_x:
    case quorin_mac_RastovelEM_a: {
        const UINT16 image = word(QUORIN_NVM_IMAGE_VERSION);
        // Split as 4, 8 and 4 bits: 0x1234 gives major 1, minor 0x23 and id 4. The PHY firmware
        // word is cut the same way.
        nvm_ver->nvm_major = static_cast<UINT8>(image >> 12);
        nvm_ver->nvm_minor = static_cast<UINT16>((image >> 4) & 0xFF);
        nvm_ver->nvm_id = static_cast<UINT8>(image & 0xF);
        const UINT16 phy = word(QUORIN_NVM_PHY_FW_VERSION);
        nvm_ver->phy_fw_maj = static_cast<UINT8>(phy >> 12);
        nvm_ver->phy_fw_min = static_cast<UINT16>((phy >> 4) & 0xFF);
        nvm_ver->phy_fw_id = static_cast<UINT8>(phy & 0xF);
        break;
    }
    case quorin_mac_gesmaroEB: {
        // This type takes its image version from the word that is also reported whole as
        // oem_specific below, and it gets no PHY firmware fields.
        const UINT16 image = word(QUORIN_NVM_OEM_WORD);
        nvm_ver->nvm_major = static_cast<UINT8>(image >> 12);
        nvm_ver->nvm_minor = static_cast<UINT16>((image >> 4) & 0xFF);
        nvm_ver->nvm_id = static_cast<UINT8>(image & 0xF);
        break;
    }
    default:
        break;
    }

    const UINT32 a = word(QUORIN_NVM_ETK_LOW);
    const UINT32 b = word(QUORIN_NVM_ETK_HIGH);
    // Bit 15 of the second word decides which word goes on top. Words 0x1234 and 0x8001 give
    // 0x80011234; with 0x0001 as the second word the result is 0x12340001. Both are held in 32
    // bits so that the shift loses nothing.
    nvm_ver->etk_id = (b & 0x8000) ? (b << 16 | a) : (a << 16 | b);

    const UINT16 devstart = word(QUORIN_NVM_DEVSTART_VERSION);
    // Only the top and bottom nibbles are used; the eight bits between them are dropped.
    nvm_ver->devstart_major = static_cast<UINT8>(devstart >> 12);
    nvm_ver->devstart_minor = static_cast<UINT8>(devstart & 0xF);
    nvm_ver->oem_specific = word(QUORIN_NVM_OEM_WORD);

    UINT16 phy_version = 0;
    // This version comes from the PHY layer and not from an NVM word. The failure value matches
    // that of the NVM reads, so both halves become 0xFF.
    if (quorin_get_phy_firmware_version(hw, &phy_version) != QUORIN_SUCCESS)
        phy_version = 0xFFFF;
    nvm_ver->phy_vend_maj = static_cast<UINT8>(phy_version >> 8);
    nvm_ver->phy_vend_min = static_cast<UINT8>(phy_version & 0xFF);

    // The option-ROM words sit 0x83 and 0x84 words past the pointer. They
    // are placed wide and read only where both lie inside the NVM; a
    // pointer that puts them elsewhere is taken as absent, so that a
    // pointer near the end of the word space does not report the NVM's
    // first words as the version.
    const UINT16 pointer = word(QUORIN_NVM_ISCSI_FCOE_PTR);
    const UINT32 rom = static_cast<UINT32>(pointer) + 0x83;
    (void)quorin_init_eeprom_params(hw);
    // The pointer's 0xFFFF also stands for a failed read of it. A pointer of 0x0200 leads to words
    // 0x283 and 0x284, and both must lie below word_size, which is why the parameters are
    // initialised just before.
    if (pointer != 0 && pointer != 0xFFFF && _HuxRangeInside(rom, 2, hw->eeprom.word_size)) {
        const UINT16 w1 = word(static_cast<UINT16>(rom));
        const UINT16 w2 = word(static_cast<UINT16>(rom + 1));
        // If either word is zero, or_valid and the version fields keep their cleared state.
        if (w1 != 0 && w2 != 0) {
            nvm_ver->or_valid = TRUE;
            nvm_ver->or_major = static_cast<UINT8>(w1 >> 8);
            // The build number straddles the two words. With w1 = 0x0102 and w2 = 0x0304 the major
            // is 1, the build 0x0203 and the patch 4.
            nvm_ver->or_build = static_cast<UINT16>(((w1 & 0xFF) << 8) | (w2 >> 8));
            nvm_ver->or_patch = static_cast<UINT8>(w2 & 0xFF);
        }
    }
}

// ---- protected blocks ---------------------------------------------------------------

namespace {

// A word from the caller's image, or from the NVM without one.
INT32 block_word(quorin_hw* hw, UINT16* image, UINT32 image_size, UINT32 index, UINT16* value) {
    // An index past the image is an error and does not fall back to the NVM, so the two sources
    // are not mixed.
    if (image != nullptr) {
        if (index >= image_size)
            return QUORIN_ERR_INVALID_ARGUMENT;
        *value = image[index];
        return QUORIN_SUCCESS;
    }
    return quorin_read_eeprom(hw, static_cast<UINT16>(index), value);
}

// The first word of a block: its word address, or for a pointer block the
// pointer word's value (from the image or the NVM) plus the block's offset,
// computed wide so that a pointer near the end of the word space does not
// wrap onto the image's first words. A merge needs the pointer set.
INT32 block_first(quorin_hw* hw, const quorin_eeprom_protected_block* block, UINT16* image, UINT32 image_size,
                  bool merge, UINT64* first) {
    *first = block->word_address;
    if (!block->pointer)
        return QUORIN_SUCCESS;
    UINT16 pointer = 0;
    const INT32 status = block_word(hw, image, image_size, block->word_address, &pointer);
    if (status != QUORIN_SUCCESS)
        return status;
    // An unset pointer gives a merge no place to write. A read passes merge as false and leaves
    // the decision to its own range check.
    if (merge && pointer == 0xFFFF) {
        QUORIN_DEBUG("%s: Error. Cannot merge record %d", "quorin_write_eeprom_protected_block_generic",
                     static_cast<int>(block->word_address));
        return QUORIN_ERR_NVM;
    }
    *first = static_cast<UINT64>(pointer) + block->pointed_word_offset;
    return QUORIN_SUCCESS;
}

} // namespace

INT32 quorin_get_protected_blocks_from_table(quorin_hw* hw, const quorin_eeprom_protected_block* table,
                                             UINT16 table_size, quorin_eeprom_protected_block* blocks,
                                             UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                             UINT32 eeprom_size) {
    QUORIN_TRACE();
    UINT16 count = 0;
    for (UINT16 i = 0; i < table_size; ++i) {
        const quorin_eeprom_protected_block& row = table[i];
        // The mask selects rows by any shared bit, so one call can collect several block types.
        if ((block_type_mask & row.block_type) == 0)
            continue;
        if (row.pointer) {
            UINT16 pointer = 0;
            const INT32 status = quorin_read_eeprom(hw, static_cast<UINT16>(row.word_address), &pointer);
            if (status != QUORIN_SUCCESS)
                return status;
            if (pointer == 0xFFFF)
                continue; // the block is absent
        }
        // Null blocks means a counting pass: absent rows are skipped just as in the filling pass,
        // so the count fits the array needed later.
        if (blocks != nullptr) {
            if (count >= *blocks_size)
                return QUORIN_ERR_NO_SPACE;
            // The table is const, so the size is worked out on a copy.
            quorin_eeprom_protected_block copy = row;
            const INT32 status = quorin_get_protected_block_size(hw, &copy, eeprom_buffer, eeprom_size);
            // Stored before the status is looked at, so on an error the last entry written is the
            // row that caused it.
            blocks[count] = copy;
            if (status != QUORIN_SUCCESS)
                return status;
        }
        ++count;
    }
    // Only the counting pass writes the size back; after a filling pass it still holds the
    // capacity that was passed in.
    if (blocks == nullptr)
        *blocks_size = count;
    return QUORIN_SUCCESS;
}

INT32 quorin_get_protected_block_size_generic(quorin_hw* hw, quorin_eeprom_protected_block* block,
                                              UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    QUORIN_TRACE();
    if (block == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    // A size that is already set is trusted as it stands. This makes a second call harmless, but
    // also means that a block must be reset to zero to be measured again.
    if (block->block_size != 0)
        return QUORIN_SUCCESS;
    // A block without a pointer starts at its own word address, so from here on the variable holds
    // the start of the block in both cases.
    UINT16 pointer = static_cast<UINT16>(block->word_address);
    if (block->pointer) {
        const INT32 status = block_word(hw, eeprom_buffer, eeprom_buffer_size, block->word_address, &pointer);
        if (status != QUORIN_SUCCESS)
            return status;
        // An absent block is not an error: size zero with success tells the caller that there is
        // nothing to copy.
        if (pointer == 0xFFFF) {
            block->block_size = 0;
            return QUORIN_SUCCESS;
        }
    }
    UINT16 value = 0;
    INT32 status;
    switch (block->block_type) {
    case quorin_type_lan_core_module:
        // The first word counts the words after it, so one is added for the word itself: a value
        // of 5 gives 6 words.
        status = block_word(hw, eeprom_buffer, eeprom_buffer_size, pointer, &value);
        if (status == QUORIN_SUCCESS)
            block->block_size = static_cast<UINT32>(value) + 1;
        return status;
    case quorin_type_pxe_vlan:
        // The size is in the high byte of the second word and is halved to get words: 0x0C34 gives
        // 12 / 2 = 6.
        status = block_word(hw, eeprom_buffer, eeprom_buffer_size, pointer + 1u, &value);
        if (status == QUORIN_SUCCESS)
            block->block_size = static_cast<UINT32>(value >> 8) / 2;
        return status;
    case quorin_type_iscsi_boot_cfg:
        // Here the whole second word is the size and is halved in the same way: 0x40 gives 32
        // words.
        status = block_word(hw, eeprom_buffer, eeprom_buffer_size, pointer + 1u, &value);
        if (status == QUORIN_SUCCESS)
            block->block_size = static_cast<UINT32>(value) / 2;
        return status;
    default:
        // Other types carry no size that can be read from their contents, so their table row has
        // to state it.
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
}

// Copies block_size words into the block's buffer, from the image if there is one and else from
// the NVM. The size must be settled beforehand, for instance by the table call; it is not worked
// out here, and the buffer must be able to hold it.
INT32 quorin_read_eeprom_protected_block_generic(quorin_hw* hw, quorin_eeprom_protected_block* block,
                                                 UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    QUORIN_TRACE();
    if (block == nullptr || block->buffer == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    UINT64 first = 0;
    const INT32 status = block_first(hw, block, eeprom_buffer, eeprom_buffer_size, false, &first);
    if (status != QUORIN_SUCCESS)
        return status;
    if (eeprom_buffer == nullptr) {
        // A read carries a 16-bit count: a block of the whole word space is
        // refused rather than cut to a read of no words, which leaves the
        // block's buffer as it was on a road that answers it with success.
        if (!_HuxRangeInside(first, block->block_size, kNvmWords) || !_HuxIndexInside(block->block_size, kNvmWords))
            return QUORIN_ERR_INVALID_ARGUMENT;
        return quorin_read_eeprom_buffer(hw, static_cast<UINT16>(first), static_cast<UINT16>(block->block_size),
                                         block->buffer);
    }
    // The limit is the image's own size, which may be smaller than the NVM's word space.
    if (!_HuxRangeInside(first, block->block_size, eeprom_buffer_size))
        return QUORIN_ERR_INVALID_ARGUMENT;
    std::copy_n(&eeprom_buffer[first], block->block_size, block->buffer);
    return QUORIN_SUCCESS;
}

// Writes the block's masked bits to the image if one is given, and else straight to the NVM. The
// current words come from the NVM in both cases, so an image receives NVM contents outside the
// mask. No checksum is updated here.
INT32 quorin_write_eeprom_protected_block_generic(quorin_hw* hw, quorin_eeprom_protected_block* block,
                                                  UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    QUORIN_TRACE();
    if (block == nullptr || block->buffer == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    UINT64 first = 0;
    INT32 found = block_first(hw, block, eeprom_buffer, eeprom_buffer_size, true, &first);
    if (found != QUORIN_SUCCESS)
        return found;
    // Every word of the block is merged with the NVM's word at its place,
    // so the block lies inside the NVM's word space and inside the image.
    UINT64 end = 0;
    if (!_HuxCheckedEnd(first, block->block_size, kNvmWords, &end) ||
        (eeprom_buffer != nullptr && end > eeprom_buffer_size))
        return QUORIN_ERR_INVALID_ARGUMENT;
    // The 64-bit index lets the loop end at 0x10000; a 16-bit one would wrap to zero and never get
    // there.
    for (UINT64 a = first; a < end; ++a) {
        // Merge into what the NVM holds now: only the block's bits change.
        UINT16 current = 0;
        INT32 status = quorin_read_eeprom(hw, static_cast<UINT16>(a), &current);
        if (status != QUORIN_SUCCESS)
            return status;
        // With a current word of 0x1234, a mask of 0x00FF and new data 0xABCD, the result is
        // 0x1200 | 0x00CD = 0x12CD.
        const UINT16 merged =
            static_cast<UINT16>((current & ~block->word_mask) | (block->buffer[a - first] & block->word_mask));
        if (eeprom_buffer != nullptr) {
            eeprom_buffer[a] = merged;
        } else {
            // Words go out one at a time, so a failure leaves the earlier words of the block
            // already changed.
            status = quorin_write_eeprom(hw, static_cast<UINT16>(a), merged);
            if (status != QUORIN_SUCCESS)
                return status;
        }
    }
    return QUORIN_SUCCESS;
}

namespace {

// Looks at the whole list before any block is handled, so a null buffer late in the list cannot
// leave the earlier blocks written. An empty list passes, but the list pointer itself must not be
// null.
INT32 check_block_list(quorin_eeprom_protected_block* blocks, UINT16 blocks_number) {
    if (blocks == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    for (UINT16 i = 0; i < blocks_number; ++i)
        if (blocks[i].buffer == nullptr)
            return QUORIN_ERR_INVALID_ARGUMENT;
    return QUORIN_SUCCESS;
}

} // namespace

INT32 quorin_read_protected_blocks_generic(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                           UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    QUORIN_TRACE();
    INT32 status = check_block_list(blocks, blocks_number);
    if (status != QUORIN_SUCCESS)
        return status;
    for (UINT16 i = 0; i < blocks_number; ++i) {
        // Takes the first failure as the result of the whole call; buffers of earlier blocks are
        // filled by then and later ones are untouched.
        status = quorin_read_eeprom_protected_block_generic(hw, &blocks[i], eeprom_buffer, eeprom_buffer_size);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_write_protected_blocks_generic(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                            UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    QUORIN_TRACE();
    INT32 status = check_block_list(blocks, blocks_number);
    if (status != QUORIN_SUCCESS)
        return status;
    for (UINT16 i = 0; i < blocks_number; ++i) {
        // Blocks are merged in list order, and without an image each one reads the NVM afresh. Two
        // blocks that share a word with different masks therefore both take effect there.
        status = quorin_write_eeprom_protected_block_generic(hw, &blocks[i], eeprom_buffer, eeprom_buffer_size);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    return QUORIN_SUCCESS;
}
