// The switch chip layer's virtual function: its operation table with its
// mailbox to the PF, stop and reset (its queues' ring bases reprogrammed
// with its address encoding), initialisation (the queues it owns counted),
// its MAC address from the registers its PF prepared, its statistics, and
// its messages: every address, VLAN, multicast-mode and port-state change
// is a request to the PF, and the PF's messages give its address, default
// VLAN and port state.
#include <cstring>

#include "plimsk_api.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace plimsk_vf {

// Bit 15 lies above the 12-bit VLAN id, so one value can carry both the id and the action:
// removing VLAN 5 goes out as 0x8005. In the PF's default-address message the same bit is read as
// the VLAN override.
constexpr UINT16 kRemove = 0x8000; // a VLAN's "remove" bit
// Length in 32-bit words of the stack buffers the requests are built in. The put calls are not
// handed this size, so check it before adding attributes to a message.
constexpr int kShortMessage = 8;

} // namespace plimsk_vf

// The generic set-up runs first so that the VF entries below win over anything it stored. Slots
// not assigned here, such as get_fault, stay as it left them.
INT32 plimsk_init_ops_vf(plimsk_hw* hw) {
    (void)plimsk_init_ops_generic(hw);
    plimsk_mac_ops& ops = hw->mac.ops;
    ops.reset_hw = plimsk_reset_hw_vf;
    ops.init_hw = plimsk_init_hw_vf;
    ops.start_hw = plimsk_start_hw_generic;
    ops.stop_hw = plimsk_stop_hw_vf;
    ops.get_bus_info = plimsk_get_bus_info_generic;
    ops.get_host_state = plimsk_get_host_state_generic;
    ops.is_slot_appropriate = plimsk_is_slot_appropriate_vf;
    ops.update_vlan = plimsk_update_vlan_vf;
    ops.read_mac_addr = plimsk_read_mac_addr_vf;
    ops.update_uc_addr = plimsk_update_uc_addr_vf;
    ops.update_mc_addr = plimsk_update_mc_addr_vf;
    ops.update_xcast_mode = plimsk_update_xcast_mode_vf;
    ops.update_int_moderator = plimsk_update_int_moderator_vf;
    ops.update_lport_state = plimsk_update_lport_state_vf;
    ops.update_hw_stats = plimsk_update_hw_stats_vf;
    ops.rebind_hw_stats = plimsk_rebind_hw_stats_vf;
    ops.configure_dglort_map = plimsk_configure_dglort_map_vf;
    hw->mac.max_msix_vectors = plimsk_get_pcie_msix_count_generic(hw);
    // The table is already filled when the mailbox set-up fails; only this status is returned.
    return plimsk_pfvf_mbx_init(hw, &hw->mbx, plimsk_msg_data_vf, 0);
}

// Besides stopping, this puts the permanent address back into the ring base registers, which is
// where plimsk_read_mac_addr_vf looks for it.
INT32 plimsk_stop_hw_vf(plimsk_hw* hw) {
    const INT32 status = plimsk_stop_hw_generic(hw);
    // Pending requests do not prevent the reprogramming; the status is still passed on so that the
    // reset can count the case.
    if (status != PLIMSK_SUCCESS && status != PLIMSK_ERR_REQUESTS_PENDING)
        return status;
    UINT32 low = 0, high = 0;
    plimsk_mac_encoding(hw->mac.perm_addr, &low, &high);
    // The bound comes from plimsk_init_hw_vf; when that failed it is zero and no queue register is
    // written.
    for (UINT32 q = 0; q < hw->mac.max_queues; ++q) {
        plimsk_write_reg(hw, PLIMSK_TDBAL(q), low);
        plimsk_write_reg(hw, PLIMSK_RDBAL(q), low);
        plimsk_write_reg(hw, PLIMSK_TDBAH(q), high);
        plimsk_write_reg(hw, PLIMSK_RDBAH(q), high);
        // The moderation scale belongs in bits 9 to 11, where plimsk_init_hw_vf reads it: a scale
        // of 3 is written as 0x600.
        plimsk_write_reg(hw, PLIMSK_TDLEN(q), static_cast<UINT32>(hw->mac.itr_scale) << 9);
    }
    return status;
}

// Requests still pending after the stop are counted and the reset goes on; any other stop failure
// returns before the control register is touched.
INT32 plimsk_reset_hw_vf(plimsk_hw* hw) {
    const INT32 stopped = plimsk_stop_hw_vf(hw);
    if (stopped == PLIMSK_ERR_REQUESTS_PENDING)
        ++hw->mac.reset_while_pending;
    else if (stopped != PLIMSK_SUCCESS)
        return stopped;
    plimsk_write_reg(hw, PLIMSK_CTRL, 0x8);
    // The flush pushes the write out to the device, so the 1000 microseconds are counted with the
    // reset bit already set.
    plimsk_write_flush(hw);
    plimsk_udelay(1000);
    plimsk_write_reg(hw, PLIMSK_CTRL, 0);
    // A bit that stays set means the reset failed. An all-ones read from a device that no longer
    // answers also lands here.
    return (plimsk_read_reg(hw, PLIMSK_CTRL) & 0x8u) != 0 ? PLIMSK_ERR_RESET_FAILED : PLIMSK_SUCCESS;
}

// Finds the number of queues by probing, and stores it only after those queues are disabled. Each
// failure leaves max_queues at zero, so the loops over queues do nothing.
INT32 plimsk_init_hw_vf(plimsk_hw* hw) {
    const UINT32 t = plimsk_read_reg(hw, PLIMSK_TQDLOC(0));
    // All ones is what an unreachable register reads as; without queue 0 the VF has nothing to
    // work with.
    if (plimsk_read_reg(hw, PLIMSK_TXQCTL(0)) == 0xFFFFFFFFu || plimsk_read_reg(hw, PLIMSK_RXQCTL(0)) == 0xFFFFFFFFu) {
        hw->mac.max_queues = 0;
        return PLIMSK_ERR_NO_RESOURCES;
    }
    // Stands when the probe below meets no end among queues 1 to 15.
    UINT16 count = 16;
    // Without a location for queue 0 there is nothing to compare the others with, so only queue 0
    // is counted.
    if (t == 0xFFFFFFFFu) {
        count = 1;
    } else {
        for (UINT16 q = 1; q < 16; ++q) {
            const UINT32 location = plimsk_read_reg(hw, PLIMSK_TQDLOC(q));
            // A location equal to queue 0's means the numbering has wrapped round to the same
            // queue. With four queues, queue 4 repeats queue 0's location and the count becomes 4.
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
    // The default VLAN is in bits 16 to 27: 0x00640000 gives VLAN 100.
    hw->mac.default_vid = static_cast<UINT16>((plimsk_read_reg(hw, PLIMSK_TXQCTL(0)) >> 16) & 0xFFFu);
    hw->mac.itr_scale = static_cast<UINT8>((plimsk_read_reg(hw, PLIMSK_TDLEN(0)) >> 9) & 0x7u);
    return PLIMSK_SUCCESS;
}

// Call this while queue 0's base registers still hold the encoded address, not once a ring's
// address has been put there.
INT32 plimsk_read_mac_addr_vf(plimsk_hw* hw) {
    const UINT32 a = plimsk_read_reg(hw, PLIMSK_TDBAL(0));
    const UINT32 b = plimsk_read_reg(hw, PLIMSK_TDBAH(0));
    // The encoding has a zero low byte and 0xFF on top. Registers reading all zeros fail the
    // second test, all ones the first.
    if ((a & 0xFFu) != 0 || (b >> 24) != 0xFFu)
        return PLIMSK_ERR_INVALID_MAC_ADDR;
    // For example b = 0xFF021122 and a = 0x33445500 give 02:11:22:33:44:55.
    const UINT8 mac[6] = {static_cast<UINT8>(b >> 16), static_cast<UINT8>(b >> 8),  static_cast<UINT8>(b),
                          static_cast<UINT8>(a >> 24), static_cast<UINT8>(a >> 16), static_cast<UINT8>(a >> 8)};
    for (int i = 0; i < 6; ++i)
        hw->mac.addr[i] = hw->mac.perm_addr[i] = mac[i];
    return PLIMSK_SUCCESS;
}

// Only the per-queue counters are refreshed; the totals at the head of the record are not touched.
void plimsk_update_hw_stats_vf(plimsk_hw* hw, plimsk_hw_stats* stats) {
    plimsk_update_hw_stats_q(hw, stats->q, 0, hw->mac.max_queues);
}

void plimsk_rebind_hw_stats_vf(plimsk_hw* hw, plimsk_hw_stats* stats) {
    plimsk_unbind_hw_stats_q(stats->q, 0, hw->mac.max_queues);
    plimsk_update_hw_stats_vf(hw, stats);
}

BOOLEAN plimsk_is_slot_appropriate_vf(plimsk_hw*) { return TRUE; }

// No decoder entry is written for a VF; only a null configuration is refused.
INT32 plimsk_configure_dglort_map_vf(plimsk_hw*, plimsk_dglort_cfg* dglort) {
    return dglort == nullptr ? PLIMSK_ERR_PARAM : PLIMSK_SUCCESS;
}

// ---- messages to the PF -------------------------------------------------------------------------

INT32 plimsk_update_vlan_vf(plimsk_hw* hw, UINT32 vid, UINT8 vsi, BOOLEAN set) {
    using namespace plimsk_vf;
    // The mask refuses bits 12 to 15 and 28 to 31, which keeps bit 15 free for the remove flag:
    // 0x0FFF passes, 0x1000 does not.
    if (vsi != 0 || (vid & 0xF000F000u) != 0)
        return PLIMSK_ERR_PARAM;
    if (!set)
        vid |= kRemove;
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_MAC_VLAN);
    (void)plimsk_tlv_attr_put_value(msg, PLIMSK_MAC_VLAN_ATTR_VLAN, vid, 4);
    // The status covers sending the request, not whether the PF grants it.
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

// Until a valid permanent address is known, any unicast address may be requested; after that only
// the permanent one. The port and flags arguments are not used.
INT32 plimsk_update_uc_addr_vf(plimsk_hw* hw, UINT16, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8) {
    using namespace plimsk_vf;
    if (mac == nullptr || vid >= 4096 || !plimsk_unicast_address(mac))
        return PLIMSK_ERR_PARAM;
    // A VF keeps the address its PF gave it.
    if (plimsk_unicast_address(hw->mac.perm_addr) && std::memcmp(hw->mac.perm_addr, mac, 6) != 0)
        return PLIMSK_ERR_PARAM;
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_MAC_VLAN);
    (void)plimsk_tlv_attr_put_mac_vlan(msg, PLIMSK_MAC_VLAN_ATTR_UNICAST, mac,
                                       static_cast<UINT16>(add ? vid : vid | kRemove));
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

INT32 plimsk_update_mc_addr_vf(plimsk_hw* hw, UINT16, const UINT8* mac, UINT16 vid, BOOLEAN add) {
    using namespace plimsk_vf;
    if (mac == nullptr || vid > 4095 || !plimsk_multicast_address(mac))
        return PLIMSK_ERR_PARAM;
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_MAC_VLAN);
    (void)plimsk_tlv_attr_put_mac_vlan(msg, PLIMSK_MAC_VLAN_ATTR_MULTICAST, mac,
                                       static_cast<UINT16>(add ? vid : vid | kRemove));
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

INT32 plimsk_update_xcast_mode_vf(plimsk_hw* hw, UINT16, UINT8 mode) {
    using namespace plimsk_vf;
    if (mode > 3)
        return PLIMSK_ERR_PARAM;
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_LPORT_STATE);
    (void)plimsk_tlv_attr_put_value(msg, PLIMSK_LPORT_STATE_ATTR_XCAST_MODE, mode, 1);
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

// The message is a bare header with no attributes, so one word is enough. A failed send goes
// unreported because the operation returns nothing.
void plimsk_update_int_moderator_vf(plimsk_hw* hw) {
    UINT32 msg[1];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_MSIX);
    (void)plimsk_mbx_send(hw, &hw->mbx, msg);
}

INT32 plimsk_update_lport_state_vf(plimsk_hw* hw, UINT16, UINT16, BOOLEAN enable) {
    using namespace plimsk_vf;
    // The port map comes back with the PF's answer.
    hw->mac.dglort_map = 0xFFFF;
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_LPORT_STATE);
    // Enabling has no attribute of its own: a message without the disable attribute is the enable
    // request.
    if (!enable)
        (void)plimsk_tlv_attr_put_bool(msg, PLIMSK_LPORT_STATE_ATTR_DISABLE);
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

// ---- the PF's messages ----------------------------------------------------------------------------

INT32 plimsk_msg_lport_state_vf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info*) {
    // Only the presence of the ready attribute counts, not its content. Without it the map returns
    // to 0xFFFF, the value plimsk_update_lport_state_vf sets while waiting.
    hw->mac.dglort_map = results[PLIMSK_LPORT_STATE_ATTR_READY] != nullptr ? 0xFFFF0000u : 0xFFFFu;
    return PLIMSK_SUCCESS;
}

INT32 plimsk_msg_mac_vlan_vf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info*) {
    using namespace plimsk_vf;
    UINT8 mac[6] = {};
    UINT16 vlan = 0;
    // Decoding into locals leaves the hardware record unchanged when the attribute is bad.
    const INT32 err = plimsk_tlv_attr_get_mac_vlan(results[PLIMSK_MAC_VLAN_ATTR_DEFAULT], mac, &vlan);
    if (err != PLIMSK_SUCCESS)
        return err;
    // Only the permanent address changes here, not addr. From now on plimsk_update_uc_addr_vf
    // measures requests against it.
    std::memcpy(hw->mac.perm_addr, mac, sizeof(mac));
    // A value of 0x8064 gives default VLAN 100 with the override set.
    hw->mac.default_vid = static_cast<UINT16>(vlan & 0xFFFu);
    hw->mac.vlan_override = (vlan & kRemove) != 0 ? TRUE : FALSE;
    return PLIMSK_SUCCESS;
}
