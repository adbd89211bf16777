// The switch chip layer's wrappers over its MAC operation table (an
// operation the table lacks answers PLIMSK_NOT_IMPLEMENTED), and its
// register and configuration access, which goes through the adapter record
// the hardware record points back to.
#include "plimsk_api.h"

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "core/devicegen_i.h"
#include "os/os_i.h"

namespace {

// The back pointer must be set to the adapter before the first register or configuration access,
// since each of them goes through it.
HUX_ADAPTER_HANDLE Adapter(plimsk_hw* hw) { return static_cast<HUX_ADAPTER_HANDLE>(hw->back); }

} // namespace

UINT32 plimsk_read_reg(plimsk_hw* hw, UINT32 reg) {
    // The read's status is dropped, so the preset is what a caller sees if the read fails without
    // storing a value. All ones is also what a PCI Express read from an absent device usually
    // returns.
    UINT32 value = 0xFFFFFFFFu;
    (void)HuxReadMacRegister32(Adapter(hw), reg, &value);
    return value;
}

void plimsk_write_reg(plimsk_hw* hw, UINT32 reg, UINT32 value) { (void)HuxWriteMacRegister32(Adapter(hw), reg, value); }

// Writes to a PCI Express device are posted; reading a register back pushes the earlier ones out
// to it. The value itself does not matter.
void plimsk_write_flush(plimsk_hw* hw) { (void)plimsk_read_reg(hw, PLIMSK_CTRL); }

UINT16 plimsk_read_pci_cfg_word(plimsk_hw* hw, UINT32 offset) { return _HuxReadPciExWord(Adapter(hw), offset); }

void plimsk_udelay(UINT32 microseconds) { HuxDelayMicroseconds(microseconds); }

// The macro uses the name hw from the function around it, so each user must have a parameter
// called that and also pass it as an argument. The arguments are evaluated only if the operation
// exists.
#define PLIMSK_CALL(op, ...) (hw->mac.ops.op != nullptr ? hw->mac.ops.op(__VA_ARGS__) : PLIMSK_NOT_IMPLEMENTED)

INT32 plimsk_reset_hw(plimsk_hw* hw) { return PLIMSK_CALL(reset_hw, hw); }
INT32 plimsk_init_hw(plimsk_hw* hw) { return PLIMSK_CALL(init_hw, hw); }
INT32 plimsk_start_hw(plimsk_hw* hw) { return PLIMSK_CALL(start_hw, hw); }
INT32 plimsk_stop_hw(plimsk_hw* hw) { return PLIMSK_CALL(stop_hw, hw); }
INT32 plimsk_get_bus_info(plimsk_hw* hw) { return PLIMSK_CALL(get_bus_info, hw); }
INT32 plimsk_read_mac_addr(plimsk_hw* hw) { return PLIMSK_CALL(read_mac_addr, hw); }
INT32 plimsk_update_vlan(plimsk_hw* hw, UINT32 vid, UINT8 vsi, BOOLEAN set) {
    return PLIMSK_CALL(update_vlan, hw, vid, vsi, set);
}
INT32 plimsk_update_uc_addr(plimsk_hw* hw, UINT16 lport, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags) {
    return PLIMSK_CALL(update_uc_addr, hw, lport, mac, vid, add, flags);
}
INT32 plimsk_update_mc_addr(plimsk_hw* hw, UINT16 lport, const UINT8* mac, UINT16 vid, BOOLEAN add) {
    return PLIMSK_CALL(update_mc_addr, hw, lport, mac, vid, add);
}
INT32 plimsk_configure_dglort_map(plimsk_hw* hw, plimsk_dglort_cfg* dglort) {
    return PLIMSK_CALL(configure_dglort_map, hw, dglort);
}
INT32 plimsk_get_fault(plimsk_hw* hw, int type, plimsk_fault* fault) { return PLIMSK_CALL(get_fault, hw, type, fault); }

// A yes-or-no answer has no room for PLIMSK_NOT_IMPLEMENTED, so a table without this check counts
// the slot as appropriate.
BOOLEAN plimsk_is_slot_appropriate(plimsk_hw* hw) {
    return hw->mac.ops.is_slot_appropriate != nullptr ? hw->mac.ops.is_slot_appropriate(hw) : TRUE;
}

// Without the operation, stats keeps its old contents, and the caller is not told.
void plimsk_update_hw_stats(plimsk_hw* hw, plimsk_hw_stats* stats) {
    if (hw->mac.ops.update_hw_stats != nullptr)
        hw->mac.ops.update_hw_stats(hw, stats);
}

void plimsk_rebind_hw_stats(plimsk_hw* hw, plimsk_hw_stats* stats) {
    if (hw->mac.ops.rebind_hw_stats != nullptr)
        hw->mac.ops.rebind_hw_stats(hw, stats);
}

// With no result to return, a mask the table cannot take is passed over silently.
void plimsk_set_dma_mask(plimsk_hw* hw, UINT64 mask) {
    if (hw->mac.ops.set_dma_mask != nullptr)
        hw->mac.ops.set_dma_mask(hw, mask);
}
