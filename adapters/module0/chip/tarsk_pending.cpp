// Families whose own operations are not written yet (the chipset LAN, the
// virtual function and the jornak class). Their installers leave the generic
// defaults in every table, so each slot stays callable and a set-up with
// device initialisation runs the null initialisers. The jornak-class
// entries that other code already calls are kept to their documented core:
// flash presence is EECD bit 19, hardware initialisation ends in the server
// family's, and the software/firmware semaphore follows the server family's
// protocol on the same register.
#include "tarsk_defines.h"
#include "tarsk_families.h"
#include "tarsk_jornak.h"
#include "tarsk_osdep.h"
#include "tarsk_yeskarn.h"

void tarsk_init_function_pointers_dornel8lan(struct tarsk_hw*) { TARSK_TRACE(); }
void tarsk_init_function_pointers_vf(struct tarsk_hw*) { TARSK_TRACE(); }
void tarsk_init_function_pointers_jornak(struct tarsk_hw*) { TARSK_TRACE(); }

BOOLEAN tarsk_get_flash_presence_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return (tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_FLASH_DETECTED) ? TRUE : FALSE;
}

INT32 tarsk_init_hw_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return tarsk_init_hw_yeskarn(hw);
}

INT32 tarsk_acquire_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask) {
    return tarsk_acquire_swfw_sync_yeskarn(hw, mask);
}

void tarsk_release_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask) { tarsk_release_swfw_sync_yeskarn(hw, mask); }

INT32 tarsk_read_kalvetto_version(struct tarsk_hw*, struct tarsk_fw_version*) {
    TARSK_TRACE();
    return -TARSK_ERR_INVM_VALUE_NOT_FOUND;
}
