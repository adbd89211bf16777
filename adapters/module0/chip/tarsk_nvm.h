// Generic NVM operations of the gigabit chip layer: table defaults, word
// access through the EEPROM read register and by bit-banging the EEPROM
// control register (SPI and Microwire), the 0xBABA checksum, part numbers,
// the MAC address, versions and the protected-block records.
#pragma once

#include "tarsk_hw.h"
#include "tarsk_mac.h"

void tarsk_init_nvm_ops_generic(struct tarsk_hw* hw);
INT32 tarsk_null_read_nvm(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_null_write_nvm(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_null_led_default(struct tarsk_hw* hw, UINT16* data);
void tarsk_null_nvm_generic(struct tarsk_hw* hw);
void tarsk_reload_nvm_generic(struct tarsk_hw* hw);

// Request and grant of the bit-banged interface.
INT32 tarsk_acquire_nvm_generic(struct tarsk_hw* hw);
void tarsk_release_nvm_generic(struct tarsk_hw* hw);

// Word access.
INT32 tarsk_poll_eerd_eewr_done(struct tarsk_hw* hw, int ee_reg);
INT32 tarsk_read_nvm_eerd(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_read_nvm_spi(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_write_nvm_spi(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_read_nvm_microwire(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_write_nvm_microwire(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);

// Bit-bang primitives on the EEPROM control register.
void tarsk_raise_eec_clk(struct tarsk_hw* hw, UINT32* eecd);
void tarsk_lower_eec_clk(struct tarsk_hw* hw, UINT32* eecd);
void tarsk_shift_out_eec_bits(struct tarsk_hw* hw, UINT16 data, UINT16 count);
UINT16 tarsk_shift_in_eec_bits(struct tarsk_hw* hw, UINT16 count);
INT32 tarsk_ready_nvm_eeprom(struct tarsk_hw* hw);
void tarsk_standby_nvm(struct tarsk_hw* hw);
void tarsk_stop_nvm(struct tarsk_hw* hw);

// Checksum of words 0x00-0x3F.
INT32 tarsk_validate_nvm_checksum_generic(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum_generic(struct tarsk_hw* hw);

// Part number (PBA).
INT32 tarsk_read_pba_num_generic(struct tarsk_hw* hw, UINT32* pba_num);
INT32 tarsk_read_pba_length_generic(struct tarsk_hw* hw, UINT32* pba_num_size);
INT32 tarsk_read_pba_string_generic(struct tarsk_hw* hw, UINT8* pba_num, UINT32 pba_num_size);
INT32 tarsk_get_pba_block_size(struct tarsk_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16* pba_block_size);
INT32 tarsk_read_pba_raw(struct tarsk_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16 max_pba_block_size,
                         struct tarsk_pba* pba);
INT32 tarsk_write_pba_raw(struct tarsk_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, struct tarsk_pba* pba);

// MAC address and versions.
INT32 tarsk_read_mac_addr_generic(struct tarsk_hw* hw);
void tarsk_get_fw_version(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers);

// Protected blocks.
INT32 tarsk_get_protected_block_size_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                             UINT16* eeprom_buffer, UINT32 eeprom_size);
INT32 tarsk_get_protected_blocks_from_table(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* table,
                                            UINT16 table_size, struct tarsk_nvm_protected_block* blocks,
                                            UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                            UINT32 eeprom_size);
INT32 tarsk_read_protected_block_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                         UINT16* eeprom_buffer, UINT32 eeprom_size);
INT32 tarsk_write_protected_block_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                          UINT16* eeprom_buffer, UINT32 eeprom_size);
INT32 tarsk_read_protected_blocks_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                          UINT16 blocks_size, UINT16* eeprom_buffer, UINT32 eeprom_size);
INT32 tarsk_write_protected_blocks_generic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                           UINT16 blocks_size, UINT16* eeprom_buffer, UINT32 eeprom_size);

// ---- operation rows per NVM kind -------------------------------------------------
//
// A row names the NVM operations one kind of part (or one family on top of
// it) brings; a slot left NULL keeps what the slot holds. A family's row is
// the kind's row copied and then overridden, and its init_params routine
// applies it.
void tarsk_apply_nvm_ops(struct tarsk_nvm_operations* ops, const struct tarsk_nvm_operations& row);

// A bit-banged EEPROM behind EECD with the generic grant and checksum.
inline constexpr tarsk_nvm_operations tarsk_nvm_ops_microwire = [] {
    tarsk_nvm_operations ops{};
    ops.acquire = tarsk_acquire_nvm_generic;
    ops.read = tarsk_read_nvm_microwire;
    ops.release = tarsk_release_nvm_generic;
    ops.update = tarsk_update_nvm_checksum_generic;
    ops.valid_led_default = tarsk_valid_led_default_generic;
    ops.validate = tarsk_validate_nvm_checksum_generic;
    ops.write = tarsk_write_nvm_microwire;
    return ops;
}();
inline constexpr tarsk_nvm_operations tarsk_nvm_ops_spi = [] {
    tarsk_nvm_operations ops = tarsk_nvm_ops_microwire;
    ops.read = tarsk_read_nvm_spi;
    ops.write = tarsk_write_nvm_spi;
    return ops;
}();
