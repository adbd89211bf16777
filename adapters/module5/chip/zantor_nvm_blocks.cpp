// The shadow-RAM blocks an image write keeps from the board's current
// contents (the iSCSI boot configuration, the pre-boot data, the PXE VLAN):
// the fixed table of them, their sizes worked out from the words that point
// at them, and their contents read from and merged into the live NVM or a
// word buffer.
#include "core/huxbounds.h"
#include "zantor_nvm.h"

namespace {

constexpr UINT16 kEmptyPointer = 0xFFFF;
constexpr UINT64 kNvmWords = 0x10000; // the word space a 16-bit word number reaches

// The blocks an image write keeps; every call works on a fresh copy, into
// which the sizes are worked out.
constexpr zantor_eeprom_protected_block kProtectedBlocks[] = {
    {0x17, zantor_type_iscsi_boot_cfg, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x30, zantor_type_preboot_data, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x31, zantor_type_preboot_data, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x33, zantor_type_preboot_data, FALSE, 0, 1, 0xFFFF, nullptr},
    {0x37, zantor_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr},
};
constexpr UINT16 kProtectedBlockCount = sizeof(kProtectedBlocks) / sizeof(kProtectedBlocks[0]);

// One word from the buffer (its index inside it) or from the live NVM.
zantor_status_code ReadWord(zantor_hw* hw, UINT32 index, UINT16* value, const UINT16* buffer, UINT32 size) {
    if (buffer != nullptr) {
        if (index >= size)
            return ZANTOR_ERR_PARAM;
        *value = buffer[index];
        return ZANTOR_SUCCESS;
    }
    if (index > 0xFFFF)
        return ZANTOR_ERR_PARAM;
    return zantor_read_nvm_word(hw, static_cast<UINT16>(index), value);
}

// Where a block's words start: its pointer's target plus the offset, or its
// own address. The sum is made wide: a caller's row gives the offset in 32
// bits, and a block that starts past the 16-bit word space must not wrap
// onto the image's first words.
zantor_status_code BlockStart(zantor_hw* hw, const zantor_eeprom_protected_block* block, const UINT16* buffer,
                              UINT32 size, UINT16* pointer, UINT64* start) {
    if (!block->pointer) {
        *start = block->word_address;
        return ZANTOR_SUCCESS;
    }
    const zantor_status_code status = ReadWord(hw, block->word_address, pointer, buffer, size);
    if (status != ZANTOR_SUCCESS)
        return status;
    *start = static_cast<UINT64>(*pointer) + block->pointed_word_offset;
    return ZANTOR_SUCCESS;
}

} // namespace

zantor_status_code zantor_get_protected_block_size(zantor_hw* hw, zantor_eeprom_protected_block* block,
                                                   UINT16* eeprom_buffer, UINT32 eeprom_size) {
    ZANTOR_TRACE();
    if (block == nullptr)
        return ZANTOR_ERR_PARAM;
    if (block->block_size != 0 || !block->pointer)
        return ZANTOR_SUCCESS;
    UINT16 pointer = 0;
    zantor_status_code status = ReadWord(hw, block->word_address, &pointer, eeprom_buffer, eeprom_size);
    if (status != ZANTOR_SUCCESS)
        return status;
    if (pointer == kEmptyPointer || pointer == 0x7FFF) {
        block->block_size = 0;
        return ZANTOR_SUCCESS;
    }
    UINT16 word = 0;
    switch (block->block_type) {
    case zantor_type_preboot_data:
    case zantor_type_pxe_vlan:
        status = ReadWord(hw, pointer, &word, eeprom_buffer, eeprom_size);
        if (status == ZANTOR_SUCCESS)
            block->block_size = static_cast<UINT32>(word) + 1;
        return status;
    case zantor_type_iscsi_boot_cfg:
        status = ReadWord(hw, static_cast<UINT32>(pointer) + 1, &word, eeprom_buffer, eeprom_size);
        if (status == ZANTOR_SUCCESS)
            block->block_size = word >> 1;
        return status;
    default:
        return ZANTOR_ERR_PARAM;
    }
}

zantor_status_code zantor_get_protected_blocks_from_table(zantor_hw* hw, zantor_eeprom_protected_block* blocks,
                                                          UINT16* count, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                                          UINT32 eeprom_size,
                                                          const zantor_eeprom_protected_block* table,
                                                          UINT16 table_size) {
    ZANTOR_TRACE();
    if (count == nullptr || (table == nullptr && table_size != 0))
        return ZANTOR_ERR_PARAM;
    const UINT16 capacity = *count;
    UINT16 found = 0;
    for (UINT16 row = 0; row < table_size; ++row) {
        if ((table[row].block_type & block_type_mask) == 0)
            continue;
        // A pointer row's pointer comes from the board itself, whatever
        // buffer the sizes are read from.
        if (table[row].pointer) {
            UINT16 pointer = 0;
            if (table[row].word_address > 0xFFFF)
                return ZANTOR_ERR_PARAM;
            const zantor_status_code status =
                zantor_read_nvm_word(hw, static_cast<UINT16>(table[row].word_address), &pointer);
            if (status != ZANTOR_SUCCESS)
                return status;
            if (pointer == kEmptyPointer)
                continue;
        }
        if (blocks != nullptr) {
            if (found >= capacity)
                return ZANTOR_ERR_BUF_TOO_SHORT;
            blocks[found] = table[row];
            const zantor_status_code status =
                zantor_get_protected_block_size(hw, &blocks[found], eeprom_buffer, eeprom_size);
            ++found;
            if (status != ZANTOR_SUCCESS) {
                *count = found;
                return status;
            }
        } else {
            ++found;
        }
    }
    *count = found;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_get_protected_blocks(zantor_hw* hw, zantor_eeprom_protected_block* blocks, UINT16* count,
                                               UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    ZANTOR_TRACE();
    return zantor_get_protected_blocks_from_table(hw, blocks, count, block_type_mask, eeprom_buffer, eeprom_size,
                                                  kProtectedBlocks, kProtectedBlockCount);
}

zantor_status_code zantor_read_protected_block(zantor_hw* hw, zantor_eeprom_protected_block* block,
                                               UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    ZANTOR_TRACE();
    if (block == nullptr || block->buffer == nullptr)
        return ZANTOR_ERR_PARAM;
    UINT16 pointer = 0;
    UINT64 start = 0;
    zantor_status_code status = BlockStart(hw, block, eeprom_buffer, eeprom_buffer_size, &pointer, &start);
    if (status != ZANTOR_SUCCESS)
        return status;
    if (eeprom_buffer != nullptr) {
        if (!_HuxRangeInside(start, block->block_size, eeprom_buffer_size))
            return ZANTOR_ERR_PARAM;
        for (UINT32 i = 0; i < block->block_size; ++i)
            block->buffer[i] = eeprom_buffer[start + i];
        return ZANTOR_SUCCESS;
    }
    if (block->block_size == 0)
        return ZANTOR_SUCCESS;
    // The NVM read takes 16-bit word numbers: a block past them is not read
    // from the NVM's first words instead.
    if (!_HuxRangeInside(start, block->block_size, kNvmWords) || block->block_size > 0xFFFF)
        return ZANTOR_ERR_PARAM;
    UINT16 words = static_cast<UINT16>(block->block_size);
    status = zantor_read_nvm_buffer(hw, static_cast<UINT16>(start), &words, block->buffer);
    return status;
}

zantor_status_code zantor_write_protected_block(zantor_hw* hw, zantor_eeprom_protected_block* block,
                                                UINT16* eeprom_buffer, UINT32 eeprom_buffer_size) {
    static constexpr const char* kName = "zantor_write_protected_block";
    ZANTOR_TRACE();
    if (block == nullptr || block->buffer == nullptr)
        return ZANTOR_ERR_PARAM;
    UINT16 pointer = 0;
    UINT64 start = 0;
    zantor_status_code status = BlockStart(hw, block, eeprom_buffer, eeprom_buffer_size, &pointer, &start);
    if (status != ZANTOR_SUCCESS)
        return status;
    if (block->pointer && pointer == kEmptyPointer) {
        ZANTOR_DEBUG("%s: Error. Cannot merge record %d", kName, static_cast<int>(block->word_address));
        return ZANTOR_ERR_CONFIG;
    }
    // Each word merges with the NVM's word at its place: the block lies
    // inside the NVM's 16-bit word space and inside the buffer.
    if (!_HuxRangeInside(start, block->block_size, kNvmWords) ||
        (eeprom_buffer != nullptr && !_HuxRangeInside(start, block->block_size, eeprom_buffer_size)))
        return ZANTOR_ERR_PARAM;
    for (UINT32 i = 0; i < block->block_size; ++i) {
        const UINT32 at = static_cast<UINT32>(start + i);
        if (at > 0xFFFF)
            return ZANTOR_ERR_PARAM;
        UINT16 live = 0;
        status = zantor_read_nvm_word(hw, static_cast<UINT16>(at), &live);
        if (status != ZANTOR_SUCCESS)
            return status;
        UINT16 merged = static_cast<UINT16>((live & ~block->word_mask) | (block->buffer[i] & block->word_mask));
        if (eeprom_buffer != nullptr) {
            eeprom_buffer[at] = merged;
        } else {
            status = __zantor_write_nvm_word(hw, at, &merged);
            if (status != ZANTOR_SUCCESS)
                return status;
        }
    }
    return ZANTOR_SUCCESS;
}

namespace {

using BlockRoutine = zantor_status_code (*)(zantor_hw*, zantor_eeprom_protected_block*, UINT16*, UINT32);

zantor_status_code EachBlock(zantor_hw* hw, zantor_eeprom_protected_block* blocks, UINT16 blocks_number,
                             UINT16* eeprom_buffer, UINT32 eeprom_buffer_size, BlockRoutine routine) {
    if (blocks == nullptr)
        return ZANTOR_ERR_PARAM;
    for (UINT16 i = 0; i < blocks_number; ++i)
        if (blocks[i].buffer == nullptr)
            return ZANTOR_ERR_PARAM;
    for (UINT16 i = 0; i < blocks_number; ++i) {
        const zantor_status_code status = routine(hw, &blocks[i], eeprom_buffer, eeprom_buffer_size);
        if (status != ZANTOR_SUCCESS)
            return status;
    }
    return ZANTOR_SUCCESS;
}

} // namespace

zantor_status_code zantor_read_protected_blocks(zantor_hw* hw, zantor_eeprom_protected_block* blocks,
                                                UINT16 blocks_number, UINT16* eeprom_buffer,
                                                UINT32 eeprom_buffer_size) {
    ZANTOR_TRACE();
    return EachBlock(hw, blocks, blocks_number, eeprom_buffer, eeprom_buffer_size, zantor_read_protected_block);
}

zantor_status_code zantor_write_protected_blocks(zantor_hw* hw, zantor_eeprom_protected_block* blocks,
                                                 UINT16 blocks_number, UINT16* eeprom_buffer,
                                                 UINT32 eeprom_buffer_size) {
    ZANTOR_TRACE();
    return EachBlock(hw, blocks, blocks_number, eeprom_buffer, eeprom_buffer_size, zantor_write_protected_block);
}
