// The switch chip layer's virtual function: its operation table, stop and
// reset (its queues' ring bases reprogrammed with its address encoding),
// initialisation (the queues it owns counted), its MAC address from the
// registers its PF prepared, and its statistics. The messages to the PF
// come with the mailbox; until then those entries stay empty.
#include "plimsk_api.h"

INT32 plimsk_init_ops_vf(plimsk_hw* hw) {
    (void)plimsk_init_ops_generic(hw);
    plimsk_mac_ops& ops = hw->mac.ops;
    ops.reset_hw = plimsk_reset_hw_vf;
    ops.init_hw = plimsk_init_hw_vf;
    ops.start_hw = plimsk_start_hw_generic;
    ops.stop_hw = plimsk_stop_hw_vf;
    ops.get_bus_info = plimsk_get_bus_info_generic;
    ops.is_slot_appropriate = plimsk_is_slot_appropriate_vf;
    ops.read_mac_addr = plimsk_read_mac_addr_vf;
    ops.update_hw_stats = plimsk_update_hw_stats_vf;
    ops.rebind_hw_stats = plimsk_rebind_hw_stats_vf;
    ops.configure_dglort_map = plimsk_configure_dglort_map_vf;
    hw->mac.max_msix_vectors = plimsk_get_pcie_msix_count_generic(hw);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_stop_hw_vf(plimsk_hw* hw) {
    const INT32 status = plimsk_stop_hw_generic(hw);
    if (status != PLIMSK_SUCCESS && status != PLIMSK_ERR_REQUESTS_PENDING)
        return status;
    UINT32 low = 0, high = 0;
    plimsk_mac_encoding(hw->mac.perm_addr, &low, &high);
    for (UINT32 q = 0; q < hw->mac.max_queues; ++q) {
        plimsk_write_reg(hw, PLIMSK_TDBAL(q), low);
        plimsk_write_reg(hw, PLIMSK_RDBAL(q), low);
        plimsk_write_reg(hw, PLIMSK_TDBAH(q), high);
        plimsk_write_reg(hw, PLIMSK_RDBAH(q), high);
        plimsk_write_reg(hw, PLIMSK_TDLEN(q), static_cast<UINT32>(hw->mac.itr_scale) << 9);
    }
    return status;
}

INT32 plimsk_reset_hw_vf(plimsk_hw* hw) {
    const INT32 stopped = plimsk_stop_hw_vf(hw);
    if (stopped == PLIMSK_ERR_REQUESTS_PENDING)
        ++hw->mac.reset_while_pending;
    else if (stopped != PLIMSK_SUCCESS)
        return stopped;
    plimsk_write_reg(hw, PLIMSK_CTRL, 0x8);
    plimsk_write_flush(hw);
    plimsk_udelay(1000);
    plimsk_write_reg(hw, PLIMSK_CTRL, 0);
    return (plimsk_read_reg(hw, PLIMSK_CTRL) & 0x8u) != 0 ? PLIMSK_ERR_RESET_FAILED : PLIMSK_SUCCESS;
}

INT32 plimsk_init_hw_vf(plimsk_hw* hw) {
    const UINT32 t = plimsk_read_reg(hw, PLIMSK_TQDLOC(0));
    if (plimsk_read_reg(hw, PLIMSK_TXQCTL(0)) == 0xFFFFFFFFu || plimsk_read_reg(hw, PLIMSK_RXQCTL(0)) == 0xFFFFFFFFu) {
        hw->mac.max_queues = 0;
        return PLIMSK_ERR_NO_RESOURCES;
    }
    UINT16 count = 16;
    if (t == 0xFFFFFFFFu) {
        count = 1;
    } else {
        for (UINT16 q = 1; q < 16; ++q) {
            const UINT32 location = plimsk_read_reg(hw, PLIMSK_TQDLOC(q));
            if (location == 0xFFFFFFFFu || location == t || plimsk_read_reg(hw, PLIMSK_TXQCTL(q)) == 0xFFFFFFFFu ||
                plimsk_read_reg(hw, PLIMSK_RXQCTL(q)) == 0xFFFFFFFFu) {
                count = q;
                break;
            }
        }
    }
    const INT32 status = plimsk_disable_queues_generic(hw, count);
    if (status != PLIMSK_SUCCESS) {
        hw->mac.max_queues = 0;
        return status;
    }
    hw->mac.max_queues = count;
    hw->mac.default_vid = static_cast<UINT16>((plimsk_read_reg(hw, PLIMSK_TXQCTL(0)) >> 16) & 0xFFFu);
    hw->mac.itr_scale = static_cast<UINT8>((plimsk_read_reg(hw, PLIMSK_TDLEN(0)) >> 9) & 0x7u);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_read_mac_addr_vf(plimsk_hw* hw) {
    const UINT32 a = plimsk_read_reg(hw, PLIMSK_TDBAL(0));
    const UINT32 b = plimsk_read_reg(hw, PLIMSK_TDBAH(0));
    if ((a & 0xFFu) != 0 || (b >> 24) != 0xFFu)
        return PLIMSK_ERR_INVALID_MAC_ADDR;
    const UINT8 mac[6] = {static_cast<UINT8>(b >> 16), static_cast<UINT8>(b >> 8),  static_cast<UINT8>(b),
                          static_cast<UINT8>(a >> 24), static_cast<UINT8>(a >> 16), static_cast<UINT8>(a >> 8)};
    for (int i = 0; i < 6; ++i)
        hw->mac.addr[i] = hw->mac.perm_addr[i] = mac[i];
    return PLIMSK_SUCCESS;
}

void plimsk_update_hw_stats_vf(plimsk_hw* hw, plimsk_hw_stats* stats) {
    plimsk_update_hw_stats_q(hw, stats->q, 0, hw->mac.max_queues);
}

void plimsk_rebind_hw_stats_vf(plimsk_hw* hw, plimsk_hw_stats* stats) {
    plimsk_unbind_hw_stats_q(stats->q, 0, hw->mac.max_queues);
    plimsk_update_hw_stats_vf(hw, stats);
}

BOOLEAN plimsk_is_slot_appropriate_vf(plimsk_hw*) { return TRUE; }

INT32 plimsk_configure_dglort_map_vf(plimsk_hw*, plimsk_dglort_cfg* dglort) {
    return dglort == nullptr ? PLIMSK_ERR_PARAM : PLIMSK_SUCCESS;
}
