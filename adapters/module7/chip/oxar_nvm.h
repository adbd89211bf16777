// The newest family's NVM as the chip layer reaches it: the shadow RAM by
// admin-queue NVM commands of module 0 in sector-bounded pieces, the
// firmware's NVM lock, the checksum and the part-number string.
#pragma once

#include "oxar_osdep.h"

struct oxar_hw;

struct oxar_nvm_info {
    UINT64 hw_semaphore_timeout; // counter value at which the lock expires (0: not held)
    UINT32 timeout;
    UINT16 sr_size; // shadow-RAM words
    BOOLEAN blank_nvm_mode;
    UINT16 version;
    UINT32 eetrack;
    UINT32 oem_ver;
};

constexpr UINT32 OXAR_SR_SECTOR_WORDS = 2048;
constexpr UINT32 OXAR_SR_SW_CHECKSUM_WORD = 63;
constexpr UINT32 OXAR_NVM_COUNTER = 0xB8214;
constexpr UINT32 OXAR_RESOURCE_READ = 1, OXAR_RESOURCE_WRITE = 2, OXAR_NVM_RESOURCE_ID = 1;

oxar_status_code oxar_init_nvm(oxar_hw* hw);
oxar_status_code oxar_acquire_nvm(oxar_hw* hw, UINT32 access);
void oxar_release_nvm(oxar_hw* hw);
oxar_status_code oxar_read_nvm_aq(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                  BOOLEAN last_command);
oxar_status_code oxar_write_nvm_aq(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                   BOOLEAN last_command);
oxar_status_code oxar_read_nvm_buffer_aq(oxar_hw* hw, UINT16 offset, UINT16* words, UINT16* data);
oxar_status_code oxar_read_nvm_word_aq(oxar_hw* hw, UINT16 offset, UINT16* data);
oxar_status_code __oxar_read_nvm_word(oxar_hw* hw, UINT16 offset, UINT16* data);
oxar_status_code __oxar_read_nvm_buffer(oxar_hw* hw, UINT16 offset, UINT16* words, UINT16* data);
oxar_status_code __oxar_write_nvm_word(oxar_hw* hw, UINT32 offset, void* data);
oxar_status_code __oxar_write_nvm_buffer(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data);
oxar_status_code oxar_read_nvm_word(oxar_hw* hw, UINT16 offset, UINT16* data);
oxar_status_code oxar_read_nvm_buffer(oxar_hw* hw, UINT16 offset, UINT16* words, UINT16* data);
oxar_status_code oxar_calc_nvm_checksum(oxar_hw* hw, UINT16* checksum);
oxar_status_code oxar_update_nvm_checksum(oxar_hw* hw);
oxar_status_code oxar_validate_nvm_checksum(oxar_hw* hw, UINT16* checksum);
oxar_status_code oxar_read_pba_string(oxar_hw* hw, UINT8* buffer, UINT32 size);
