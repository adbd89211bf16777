// NVM access: the shadow RAM read through its control and data registers or
// through the NVM admin commands under the firmware's NVM resource, written
// through the NVM-update command, and its checksum.
#pragma once

#include "zantor_type.h"

constexpr UINT32 ZANTOR_GLNVM_GENS = 0xB6100;
constexpr UINT32 ZANTOR_GLNVM_FLA = 0xB6108;
constexpr UINT32 ZANTOR_GLNVM_SRCTL = 0xB6110;
constexpr UINT32 ZANTOR_GLNVM_SRDATA = 0xB6114;
constexpr UINT32 ZANTOR_GLVFGEN_TIMER = 0x881BC;

constexpr UINT16 ZANTOR_SR_SECTOR_SIZE_IN_WORDS = 2048;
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
zantor_status_code zantor_validate_nvm_checksum(zantor_hw* hw, UINT16* checksum);
