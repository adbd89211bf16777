// The jornak-class controllers (MAC types 31 and 32) as the rest of the
// chip layer reaches them: flash presence, the family installer, hardware
// initialisation, the software/firmware semaphore and the on-die NVM
// version.
#pragma once

#include "tarsk_hw.h"

#define TARSK_EECD_FLASH_DETECTED 0x00080000u

BOOLEAN tarsk_get_flash_presence_jornak(struct tarsk_hw* hw);
void tarsk_init_function_pointers_jornak(struct tarsk_hw* hw);
INT32 tarsk_init_hw_jornak(struct tarsk_hw* hw);
INT32 tarsk_acquire_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask);
void tarsk_release_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask);
INT32 tarsk_read_kalvetto_version(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers);
