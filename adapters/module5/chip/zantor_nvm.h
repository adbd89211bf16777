// NVM access: the shadow RAM read through its control and data registers or
// through the NVM admin commands under the firmware's NVM resource, written
// through the NVM-update command, and its checksum.
#pragma once

#include "zantor_type.h"

// Declares two layers of NVM access: word and sector operations on the shadow RAM, and protected
// blocks built on top of them. For the second layer, a caller obtains block descriptions with
// their sizes, supplies a buffer for each, reads the contents, and later merges them back into a
// new image or the live NVM. Offsets and sizes are in words throughout. Counts passed by pointer
// go in as a limit or request and come back as the number handled.
constexpr UINT32 ZANTOR_GLNVM_GENS = 0xB6100;
constexpr UINT32 ZANTOR_GLNVM_FLA = 0xB6108;
constexpr UINT32 ZANTOR_GLNVM_SRCTL = 0xB6110;
constexpr UINT32 ZANTOR_GLNVM_SRDATA = 0xB6114;
constexpr UINT32 ZANTOR_GLVFGEN_TIMER = 0x881BC;

// 2048 words of two bytes make a 4096-byte sector, the most one admin command may move.
constexpr UINT16 ZANTOR_SR_SECTOR_SIZE_IN_WORDS = 2048;
// This word and the next one hold the start of a module, not its contents; the checksum follows
// them to find what to leave out.
constexpr UINT16 ZANTOR_SR_VPD_PTR = 0x2F;
constexpr UINT16 ZANTOR_SR_PCIE_ALT_AUTO_LOAD_PTR = 0x3E;
constexpr UINT16 ZANTOR_SR_SW_CHECKSUM_WORD = 0x3F;
constexpr UINT16 ZANTOR_SR_VPD_MODULE_MAX_SIZE = 512;
constexpr UINT16 ZANTOR_SR_PCIE_ALT_MODULE_MAX_SIZE = 512;
constexpr UINT16 ZANTOR_SR_SW_CHECKSUM_BASE = 0xBABA;
constexpr UINT32 ZANTOR_MAX_NVM_TIMEOUT = 18000;

zantor_status_code zantor_init_nvm(zantor_hw* hw);
zantor_status_code zantor_acquire_nvm(zantor_hw* hw, zantor_aq_resource_access_type access);
void zantor_release_nvm(zantor_hw* hw);

zantor_status_code zantor_read_nvm_word(zantor_hw* hw, UINT16 offset, UINT16* data);
zantor_status_code zantor_read_nvm_buffer(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data);
// These two take no resource, so in admin mode they are called between zantor_acquire_nvm and
// zantor_release_nvm; the pair above does that by itself.
zantor_status_code __zantor_read_nvm_word(zantor_hw* hw, UINT16 offset, UINT16* data);
zantor_status_code __zantor_read_nvm_buffer(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data);

zantor_status_code zantor_poll_sr_srctl_done_bit(zantor_hw* hw);
zantor_status_code zantor_read_nvm_word_srctl(zantor_hw* hw, UINT16 offset, UINT16* data);
zantor_status_code zantor_read_nvm_buffer_srctl(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data);
zantor_status_code zantor_read_nvm_word_aq(zantor_hw* hw, UINT16 offset, UINT16* data);
zantor_status_code zantor_read_nvm_buffer_aq(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data);

zantor_status_code zantor_read_nvm_aq(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                      BOOLEAN last_command);
zantor_status_code zantor_write_nvm_aq(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                       BOOLEAN last_command);
zantor_status_code __zantor_write_nvm_word(zantor_hw* hw, UINT32 offset, void* data);
zantor_status_code __zantor_write_nvm_buffer(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words,
                                             void* data);

zantor_status_code zantor_calc_nvm_checksum(zantor_hw* hw, UINT16* checksum);
zantor_status_code zantor_update_nvm_checksum(zantor_hw* hw);
// In admin mode, call it with the resource held for reading; it returns with the resource
// released.
zantor_status_code zantor_validate_nvm_checksum(zantor_hw* hw, UINT16* checksum);

// ---- protected blocks --------------------------------------------------------------------------
// Shadow-RAM blocks an image write carries over from the current contents
// (kinds combine into masks).
enum zantor_eeprom_block_type : UINT32 {
    // Has no bits set, so a table row of this type matches no mask, not even zantor_type_all.
    zantor_type_undefined = 0,
    zantor_type_mac_address = 1,
    zantor_type_alt_mac_addr = 2,
    zantor_type_fcoe_config = 4,
    zantor_type_wol_config = 8,
    zantor_type_pointer = 16,
    zantor_type_general_config = 32,
    zantor_type_preboot_data = 64,
    zantor_type_iscsi_boot_cfg = 128,
    zantor_type_flash_config = 256,
    zantor_type_lan_core_module = 512,
    zantor_type_san_mac = 1024,
    zantor_type_alt_san_mac = 2048,
    zantor_type_pxe_vlan = 4096,
    zantor_type_user = 0x80000000u,
    zantor_type_all = 0xFFFFFFFFu,
};

// One block: its first word (or, for a pointer block, the word that points
// at it), its size in words (0: not worked out yet), the bits of each word
// taken from the saved content, and that content.
struct zantor_eeprom_protected_block {
    UINT32 word_address;
    zantor_eeprom_block_type block_type;
    BOOLEAN pointer;
    // Added to the pointer's target to find the first word; ignored when pointer is false.
    UINT32 pointed_word_offset;
    UINT32 block_size;
    // Set bits come from the saved content, clear bits from the live NVM: live 0xABCD, saved
    // 0x1234 and mask 0x00FF give 0xAB34.
    UINT16 word_mask;
    // Supplied by the caller with room for block_size words; the read and write calls refuse a
    // null one.
    UINT16* buffer;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
// Seven four-byte slots, with the flag and the mask padded to four bytes each.
static_assert(sizeof(zantor_eeprom_protected_block) == 28);
#endif

// A NULL buffer means the live NVM (read with zantor_read_nvm_word and
// zantor_read_nvm_buffer, written with __zantor_write_nvm_word); sizes are
// in words.
zantor_status_code zantor_get_protected_blocks(zantor_hw* hw, zantor_eeprom_protected_block* blocks, UINT16* count,
                                               UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
// With null blocks it only counts, so a first call can size the array. Rows whose pointer word is
// 0xFFFF are skipped.
zantor_status_code zantor_get_protected_blocks_from_table(zantor_hw* hw, zantor_eeprom_protected_block* blocks,
                                                          UINT16* count, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                                          UINT32 eeprom_size,
                                                          const zantor_eeprom_protected_block* table,
                                                          UINT16 table_size);
// Leaves a known size or a non-pointer block alone. A pre-boot length word of 10 gives 11 words,
// as the length word itself is included; an iSCSI one of 20 gives 10.
zantor_status_code zantor_get_protected_block_size(zantor_hw* hw, zantor_eeprom_protected_block* block,
                                                   UINT16* eeprom_buffer, UINT32 eeprom_size);
zantor_status_code zantor_read_protected_block(zantor_hw* hw, zantor_eeprom_protected_block* block,
                                               UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
// The bits outside the mask come from the live NVM even when the target is a buffer.
zantor_status_code zantor_write_protected_block(zantor_hw* hw, zantor_eeprom_protected_block* block,
                                                UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
// Checks all the buffers before touching a block, then stops at the first failure; blocks already
// handled stay as they are.
zantor_status_code zantor_read_protected_blocks(zantor_hw* hw, zantor_eeprom_protected_block* blocks,
                                                UINT16 blocks_number, UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
zantor_status_code zantor_write_protected_blocks(zantor_hw* hw, zantor_eeprom_protected_block* blocks,
                                                 UINT16 blocks_number, UINT16* eeprom_buffer,
                                                 UINT32 eeprom_buffer_size);
