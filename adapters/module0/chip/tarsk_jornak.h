// The jornak-class controllers (MAC types 31 and 32): their NVM words kept
// in a shadow RAM backed by an attached flash, or, without flash, in a
// small on-die one-time-programmable NVM of 64 dwords whose records are
// searched; the software/firmware semaphore guarding the NVM, shadow-RAM
// access in chunks, the checksum with its flash update, the on-die word
// lookup with its defaults, the version records, the LED default,
// clause-45 access, the configuration-done wait and the PLL workaround of
// flash-less parts.
#pragma once

#include "tarsk_hw.h"

#define TARSK_EECD_FLASH_DETECTED 0x00080000u
#define TARSK_EECD_FLUPD 0x00800000u
#define TARSK_EECD_FLUDONE 0x04000000u
#define TARSK_SRWR 0x12018u
#define TARSK_EEARBC 0x12024u
#define TARSK_KALVETTO_DATA 0x12120u
#define TARSK_KALVETTO_DWORDS 64
#define TARSK_WUC 0x05800u
#define TARSK_SHADOW_RAM_CHUNK 0x200u
#define TARSK_FLUDONE_ATTEMPTS 20000
#define TARSK_SRWR_POLLS 100000

void tarsk_init_function_pointers_jornak(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_jornak(struct tarsk_hw* hw);
INT32 tarsk_init_hw_jornak(struct tarsk_hw* hw);
BOOLEAN tarsk_get_flash_presence_jornak(struct tarsk_hw* hw);
INT32 tarsk_acquire_nvm_jornak(struct tarsk_hw* hw);
void tarsk_release_nvm_jornak(struct tarsk_hw* hw);
INT32 tarsk_acquire_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask);
void tarsk_release_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask);
INT32 tarsk_get_hw_semaphore_jornak(struct tarsk_hw* hw);
INT32 tarsk_read_nvm_srrd_jornak(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_write_nvm_srwr_jornak(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_write_nvm_srwr(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_validate_nvm_checksum_jornak(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum_jornak(struct tarsk_hw* hw);
INT32 tarsk_update_flash_jornak(struct tarsk_hw* hw);
INT32 tarsk_pool_flash_update_done_jornak(struct tarsk_hw* hw);
INT32 tarsk_read_kalvetto_word_jornak(struct tarsk_hw* hw, UINT8 address, UINT16* data);
INT32 tarsk_read_kalvetto_jornak(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_read_kalvetto_version(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers);
INT32 tarsk_valid_led_default_jornak(struct tarsk_hw* hw, UINT16* data);
INT32 tarsk_get_cfg_done_jornak(struct tarsk_hw* hw);
INT32 tarsk_pll_workaround_jornak(struct tarsk_hw* hw);
