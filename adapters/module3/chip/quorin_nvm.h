// NVM access of the 10-gigabit chip layer: size detection, EERD/EEWR
// register reads and writes, the bit-banged SPI path, the sectioned
// checksum, and the structures kept in the NVM (PBA number, storage-network
// addresses, world-wide name prefixes, boot flags, protected blocks and the
// version words).
#pragma once

#include "quorin_type.h"

// Fixed NVM word addresses.
constexpr UINT16 QUORIN_NVM_CHECKSUM_WORDS = 0x3F; // words 0..0x3E are summed
constexpr UINT16 QUORIN_NVM_CHECKSUM = 0x3F;
constexpr UINT16 QUORIN_NVM_SUM = 0xBABA;
constexpr UINT16 QUORIN_NVM_FIRST_SECTION_PTR = 0x03;
constexpr UINT16 QUORIN_NVM_LAST_SECTION_PTR = 0x0E;
constexpr UINT16 QUORIN_NVM_FW_PTR = 0x0F;
// In a number-format PBA this word and the next hold the digits themselves. In the other format
// this word holds the guard value and the next one the address of a block.
constexpr UINT16 QUORIN_NVM_PBA_WORD0 = 0x15;
constexpr UINT16 QUORIN_NVM_PBA_WORD1 = 0x16;
// Two readers share this pointer: the FCoE boot flag is bit 0 of the word it points at, and the
// option-ROM version words lie 0x83 and 0x84 words past it.
constexpr UINT16 QUORIN_NVM_ISCSI_FCOE_PTR = 0x17;
constexpr UINT16 QUORIN_NVM_IMAGE_VERSION = 0x18;
constexpr UINT16 QUORIN_NVM_PHY_FW_VERSION = 0x19;
constexpr UINT16 QUORIN_NVM_THERMAL_PTR = 0x26;
// Leads to a block whose first word must have bit 0 set before the name prefixes, 7 and 8 words
// in, are read.
constexpr UINT16 QUORIN_NVM_ALT_SAN_PTR = 0x27;
// Leads to two three-word addresses in a row: PCI function 0 uses the first, other functions the
// second.
constexpr UINT16 QUORIN_NVM_SAN_MAC_PTR = 0x28;
constexpr UINT16 QUORIN_NVM_DEVSTART_VERSION = 0x29;
// Read for two fields of the version record: the OEM field on every chip type, and the image
// version on the one type that does not take it from word 0x18.
constexpr UINT16 QUORIN_NVM_OEM_WORD = 0x2A;
constexpr UINT16 QUORIN_NVM_SFP_INIT_PTR = 0x2B;
constexpr UINT16 QUORIN_NVM_DEVICE_CAPS = 0x2C;
constexpr UINT16 QUORIN_NVM_ETK_LOW = 0x2D;
constexpr UINT16 QUORIN_NVM_ETK_HIGH = 0x2E;
constexpr UINT16 QUORIN_NVM_FCOE_CAPS = 0x33;
constexpr UINT16 QUORIN_NVM_INSTANCE_WORD = 0x45;
// Compared with PBA word 0 to tell the two formats apart, so a number that began with these four
// digits could not be stored directly.
constexpr UINT16 QUORIN_NVM_PBA_PTR_GUARD = 0xFAFA;

// ---- slot operations ---------------------------------------------------------------
INT32 quorin_init_eeprom_params_generic(quorin_hw* hw);
INT32 quorin_read_eerd_generic(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_eerd_buffer_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_read_eeprom_bit_bang_generic(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_eeprom_buffer_bit_bang_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_write_eeprom_generic(quorin_hw* hw, UINT16 offset, UINT16 data);
INT32 quorin_write_eeprom_buffer_bit_bang_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_validate_eeprom_checksum_generic(quorin_hw* hw, UINT16* checksum_val);
INT32 quorin_update_eeprom_checksum_generic(quorin_hw* hw);
INT32 quorin_calc_eeprom_checksum_generic(quorin_hw* hw);

// ---- used by the generations ------------------------------------------------------
INT32 quorin_write_eewr_generic(quorin_hw* hw, UINT16 offset, UINT16 data);
INT32 quorin_write_eewr_buffer_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_poll_eerd_eewr_done(quorin_hw* hw, UINT32 ee_reg);
INT32 quorin_detect_eeprom_page_size_generic(quorin_hw* hw, UINT16 offset);

// Selects the register polled by quorin_poll_eerd_eewr_done.
constexpr UINT32 QUORIN_NVM_POLL_READ = 0;
constexpr UINT32 QUORIN_NVM_POLL_WRITE = 1;

// ---- NVM contents ----------------------------------------------------------------------
INT32 quorin_read_pba_num_generic(quorin_hw* hw, UINT32* pba_num);
// The size is in bytes and must leave room for the terminating zero.
INT32 quorin_read_pba_string_generic(quorin_hw* hw, UINT8* pba_num, UINT32 pba_num_size);
// A null image means that the NVM itself is read. Otherwise the size is in words and the image is
// indexed by NVM word address, as in the raw PBA and protected-block calls below.
INT32 quorin_get_pba_block_size(quorin_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16* pba_block_size);
INT32 quorin_read_pba_raw(quorin_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16 max_pba_block_size,
                          quorin_pba* pba);
INT32 quorin_write_pba_raw(quorin_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, quorin_pba* pba);

INT32 quorin_get_san_mac_addr_offset(quorin_hw* hw, UINT16* san_mac_offset);
// Returns success even when there is no address; the caller has to look for six 0xFF bytes.
INT32 quorin_get_san_mac_addr_generic(quorin_hw* hw, UINT8* san_mac_addr);
INT32 quorin_set_san_mac_addr_generic(quorin_hw* hw, UINT8* san_mac_addr);
// Failures show only as 0xFFFF left in the prefixes, since the status is success either way.
INT32 quorin_get_wwn_prefix_generic(quorin_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix);
// Gives 0 or 1 for a flag that was found, and 0xFFFF where there is none to read.
INT32 quorin_get_fcoe_boot_status_generic(quorin_hw* hw, UINT16* bs);
INT32 quorin_get_device_caps_generic(quorin_hw* hw, UINT16* device_caps);

INT32 quorin_get_protected_block_size_generic(quorin_hw* hw, quorin_eeprom_protected_block* block,
                                              UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
INT32 quorin_read_protected_blocks_generic(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                           UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
// The blocks are handled in order and the first failure ends the run, so blocks before it stay
// written.
INT32 quorin_write_protected_blocks_generic(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                            UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
INT32 quorin_read_eeprom_protected_block_generic(quorin_hw* hw, quorin_eeprom_protected_block* block,
                                                 UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
INT32 quorin_write_eeprom_protected_block_generic(quorin_hw* hw, quorin_eeprom_protected_block* block,
                                                  UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
// Meant to be called twice: first with null blocks to get the count through blocks_size, then with
// an array whose capacity is passed in blocks_size.
INT32 quorin_get_protected_blocks_from_table(quorin_hw* hw, const quorin_eeprom_protected_block* table,
                                             UINT16 table_size, quorin_eeprom_protected_block* blocks,
                                             UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                             UINT32 eeprom_size);
void quorin_get_nvm_version(quorin_hw* hw, quorin_nvm_version* nvm_ver);
