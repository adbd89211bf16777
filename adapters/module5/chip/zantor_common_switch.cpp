// The switch, VSI, filter, promiscuous-mode, tag, mirror-rule, tunnel and RSS
// commands.
#include "zantor_aq_params.h"
#include "zantor_common.h"

namespace {

// Builds admin queue commands for the switch and its VSIs, filters, tags, mirror rules, tunnels
// and RSS settings, and copies the answers out. A command starts from a descriptor filled with
// defaults for its opcode, gets its parameters at fixed byte offsets, and goes to
// zantor_asq_send_command, through SendDirect when it has no buffer. The reply comes back in the
// same descriptor, so an offset can hold one thing before the send and another after it. Related
// commands share helpers that differ by opcode, flags or reply offset. Element ids (seids)
// returned by the add calls are what later calls take to name the element.
zantor_status_code SendDirect(zantor_hw* hw, zantor_aq_desc* desc, zantor_cd* cmd_details) {
    return zantor_asq_send_command(hw, desc, nullptr, 0, cmd_details);
}

} // namespace

// ---- switch configuration and elements ---------------------------------------------------

zantor_status_code zantor_aq_get_switch_config(zantor_hw* hw, void* buf, UINT16 buf_size, UINT16* start_seid,
                                               zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_switch_config);
    // The flags_out form goes with a buffer that the firmware fills, the flags_in form with one
    // that it reads.
    zantor_flags_out(&desc, buf_size);
    // start_seid goes both ways: its value is sent with the request, and the reply's word replaces
    // it whatever the status. It must not be null, and a caller that may need the old value keeps
    // a copy.
    zantor_put16(&desc, 0, *start_seid);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, buf, buf_size, cmd_details);
    *start_seid = zantor_get16(&desc, 0);
    return status;
}

zantor_status_code zantor_aq_add_statistics(zantor_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16* stat_index,
                                            zantor_cd* cmd_details) {
    // The index in the reply is what zantor_aq_remove_statistics needs later, so a call with
    // nowhere to store it is refused before anything is sent.
    if (seid == 0 || stat_index == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_statistics);
    zantor_put16(&desc, 0, seid);
    zantor_put16(&desc, 2, vlan_id);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    if (status == ZANTOR_SUCCESS)
        *stat_index = zantor_get16(&desc, 4);
    return status;
}

// Takes the seid and VLAN together with the index that zantor_aq_add_statistics returned for them.
zantor_status_code zantor_aq_remove_statistics(zantor_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16 stat_index,
                                               zantor_cd* cmd_details) {
    if (seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_remove_statistics);
    zantor_put16(&desc, 0, seid);
    zantor_put16(&desc, 2, vlan_id);
    zantor_put16(&desc, 4, stat_index);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_set_port_parameters(zantor_hw* hw, UINT16 bad_frame_vsi, BOOLEAN save_bad_pac,
                                                 BOOLEAN pad_short_pac, BOOLEAN double_vlan, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_port_parameters);
    // Each option has its own bit: saving bad packets together with double VLAN gives 0x1 | 0x4 =
    // 0x5. An option passed as false is sent as a zero bit, so a call states all three settings
    // and not just the changed one.
    UINT16 command_flags = 0;
    if (save_bad_pac)
        command_flags |= 0x1;
    if (pad_short_pac)
        command_flags |= 0x2;
    if (double_vlan)
        command_flags |= 0x4;
    zantor_put16(&desc, 0, command_flags);
    zantor_put16(&desc, 2, bad_frame_vsi);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_get_switch_resource_alloc(zantor_hw* hw, UINT8* num_entries,
                                                       zantor_aqc_switch_resource_alloc_element_resp* buf, UINT16 count,
                                                       zantor_cd* cmd_details) {
    // count is in elements, while the descriptor takes a 16-bit length in bytes. The product is
    // formed in 32 bits and checked before it is narrowed, or a long buffer would be announced as
    // a short one.
    const UINT32 bytes = count * static_cast<UINT32>(sizeof(*buf));
    if (bytes > 0xFFFFu)
        return ZANTOR_ERR_INVALID_SIZE;
    const auto length = static_cast<UINT16>(bytes);
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_switch_resource_alloc);
    zantor_flags_out(&desc, length);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, buf, length, cmd_details);
    // num_entries is optional and stays unchanged on failure.
    if (status == ZANTOR_SUCCESS && num_entries != nullptr)
        *num_entries = zantor_get8(&desc, 0);
    return status;
}

// Neither word is checked or combined here, so the caller has to supply a matching pair of flags
// and valid flags.
zantor_status_code zantor_aq_set_switch_config(zantor_hw* hw, UINT16 flags, UINT16 valid_flags,
                                               zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_switch_config);
    zantor_put16(&desc, 0, flags);
    zantor_put16(&desc, 2, valid_flags);
    return SendDirect(hw, &desc, cmd_details);
}

// The context is both input and output. The uplink, connection type, VF number, flags and info
// block go to the firmware, and the new seid, VSI number and allocation counts come back into the
// same structure. The other VSI calls then take that seid from the context.
zantor_status_code zantor_aq_add_vsi(zantor_hw* hw, zantor_vsi_context* vsi_ctx, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_vsi);
    zantor_put16(&desc, 0, vsi_ctx->uplink_seid);
    zantor_put8(&desc, 2, vsi_ctx->connection_type);
    zantor_put8(&desc, 4, vsi_ctx->vf_num);
    zantor_put16(&desc, 6, vsi_ctx->flags);
    zantor_flags_in(&desc, sizeof(vsi_ctx->info));
    const zantor_status_code status =
        zantor_asq_send_command(hw, &desc, &vsi_ctx->info, sizeof(vsi_ctx->info), cmd_details);
    // On failure the context keeps its earlier ids and counts.
    if (status == ZANTOR_SUCCESS) {
        vsi_ctx->seid = zantor_get16(&desc, 0);
        vsi_ctx->vsi_number = zantor_get16(&desc, 2);
        vsi_ctx->vsis_allocated = zantor_get16(&desc, 4);
        vsi_ctx->vsis_unallocated = zantor_get16(&desc, 6);
    }
    return status;
}

// Works on the VSI named by vsi_ctx->seid, so the context must come from an add or have its seid
// set. The whole info block is sent, not just the changed parts.
zantor_status_code zantor_aq_update_vsi_params(zantor_hw* hw, zantor_vsi_context* vsi_ctx, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_update_vsi_parameters);
    zantor_put16(&desc, 0, vsi_ctx->seid);
    zantor_flags_in(&desc, sizeof(vsi_ctx->info));
    const zantor_status_code status =
        zantor_asq_send_command(hw, &desc, &vsi_ctx->info, sizeof(vsi_ctx->info), cmd_details);
    // The counts are copied without a look at the status, unlike in the add and the get, so check
    // the returned status before using them.
    vsi_ctx->vsis_allocated = zantor_get16(&desc, 4);
    vsi_ctx->vsis_unallocated = zantor_get16(&desc, 6);
    return status;
}

// Only the seid has to be set beforehand. The info block is the buffer for the firmware's answer,
// so changes in it that were not yet sent are lost.
zantor_status_code zantor_aq_get_vsi_params(zantor_hw* hw, zantor_vsi_context* vsi_ctx) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_vsi_parameters);
    zantor_put16(&desc, 0, vsi_ctx->seid);
    zantor_flags_out(&desc, sizeof(vsi_ctx->info));
    const zantor_status_code status =
        zantor_asq_send_command(hw, &desc, &vsi_ctx->info, sizeof(vsi_ctx->info), nullptr);
    if (status == ZANTOR_SUCCESS) {
        vsi_ctx->seid = zantor_get16(&desc, 0);
        vsi_ctx->vsi_number = zantor_get16(&desc, 2);
        vsi_ctx->vsis_allocated = zantor_get16(&desc, 4);
        vsi_ctx->vsis_unallocated = zantor_get16(&desc, 6);
    }
    return status;
}

// Only the VSI seid is required to be nonzero; the flags and the MAC seid go out unchecked.
zantor_status_code zantor_aq_add_pvirt(zantor_hw* hw, UINT16 flags, UINT16 mac_seid, UINT16 vsi_seid,
                                       UINT16* ret_seid) {
    if (vsi_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_pv);
    zantor_put16(&desc, 0, flags);
    zantor_put16(&desc, 2, mac_seid);
    zantor_put16(&desc, 4, vsi_seid);
    const zantor_status_code status = SendDirect(hw, &desc, nullptr);
    // The new element's seid arrives at offset 0, where the request had its flags. A caller may
    // pass null if it does not want it.
    if (status == ZANTOR_SUCCESS && ret_seid != nullptr)
        *ret_seid = zantor_get16(&desc, 0);
    return status;
}

zantor_status_code zantor_aq_add_veb(zantor_hw* hw, UINT16 uplink_seid, UINT16 downlink_seid, UINT8 enabled_tc,
                                     BOOLEAN default_port, UINT16* veb_seid, BOOLEAN enable_stats,
                                     zantor_cd* cmd_details) {
    // Both seids or neither: a floating VEB has no uplink and no downlink.
    if ((uplink_seid == 0) != (downlink_seid == 0))
        return ZANTOR_ERR_PARAM;
    // After the check above, a zero uplink alone is enough to recognise a floating VEB.
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_veb);
    zantor_put16(&desc, 0, uplink_seid);
    zantor_put16(&desc, 2, downlink_seid);
    // Exactly one of 0x2 and 0x4 is always set, and 0x10 is inverted: it is set when statistics
    // are not wanted. A floating, non-default VEB without statistics gets 0x1 | 0x4 | 0x10 = 0x15;
    // an attached default one with statistics gets 0x2.
    UINT16 veb_flags = 0;
    if (uplink_seid == 0)
        veb_flags |= 0x1;
    veb_flags |= default_port ? 0x2 : 0x4;
    if (!enable_stats)
        veb_flags |= 0x10;
    zantor_put16(&desc, 4, veb_flags);
    zantor_put8(&desc, 6, enabled_tc);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    // This reply has the seid at offset 8, not at 0 as for a VSI or a port virtualizer.
    if (status == ZANTOR_SUCCESS && veb_seid != nullptr)
        *veb_seid = zantor_get16(&desc, 8);
    return status;
}

// Each output pointer may be null if the caller does not need that value, and none is written when
// the command fails.
zantor_status_code zantor_aq_get_veb_parameters(zantor_hw* hw, UINT16 veb_seid, UINT16* switch_id, BOOLEAN* floating,
                                                UINT16* statistic_index, UINT16* vebs_used, UINT16* vebs_free,
                                                zantor_cd* cmd_details) {
    if (veb_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_veb_parameters);
    zantor_put16(&desc, 0, veb_seid);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    if (status != ZANTOR_SUCCESS)
        return status;
    if (switch_id != nullptr)
        *switch_id = zantor_get16(&desc, 2);
    // Bit 0 of the word at offset 4 is the same floating bit that zantor_aq_add_veb sends there.
    if (floating != nullptr)
        *floating = (zantor_get16(&desc, 4) & 0x1) != 0 ? TRUE : FALSE;
    if (statistic_index != nullptr)
        *statistic_index = zantor_get16(&desc, 6);
    if (vebs_used != nullptr)
        *vebs_used = zantor_get16(&desc, 8);
    if (vebs_free != nullptr)
        *vebs_free = zantor_get16(&desc, 10);
    return status;
}

// Zero stands for no element, as it does for the uplink of a floating VEB, so it is refused before
// a command is built.
zantor_status_code zantor_aq_delete_element(zantor_hw* hw, UINT16 seid, zantor_cd* cmd_details) {
    if (seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_delete_element);
    zantor_put16(&desc, 0, seid);
    return SendDirect(hw, &desc, cmd_details);
}

// ---- filters ---------------------------------------------------------------------------

namespace {

// The MAC/VLAN and VLAN list commands: count, the seid marked valid, the
// list as a buffer for the firmware.
zantor_status_code ListCommand(zantor_hw* hw, UINT16 opcode, UINT16 seid, void* list, UINT16 count, UINT32 bytes,
                               zantor_cd* cmd_details) {
    // The callers compute the size in 32 bits so that this check sees the true value. Narrowed
    // first, 0x10010 bytes would be announced as 0x10.
    if (bytes > 0xFFFFu)
        return ZANTOR_ERR_INVALID_SIZE;
    const auto length = static_cast<UINT16>(bytes);
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    zantor_put16(&desc, 0, count);
    // Bit 15 is the valid mark: seid 0x0123 is sent as 0x8123.
    zantor_put16(&desc, 2, static_cast<UINT16>(seid | 0x8000));
    zantor_flags_in(&desc, length);
    return zantor_asq_send_command(hw, &desc, list, length, cmd_details);
}

} // namespace

// Changes the caller's list: an entry whose first address byte has its lowest bit set gets the
// shared-MAC flag and keeps it after the call. That bit is the Ethernet group bit, so the
// broadcast address FF:FF:FF:FF:FF:FF is marked as well as a multicast one such as
// 01:00:5E:00:00:01.
zantor_status_code zantor_aq_add_macvlan(zantor_hw* hw, UINT16 seid, zantor_aqc_add_macvlan_element_data* mv_list,
                                         UINT16 count, zantor_cd* cmd_details) {
    if (count == 0 || mv_list == nullptr || hw == nullptr)
        return ZANTOR_ERR_PARAM;
    // The list must fit the descriptor's 16-bit length before it is marked.
    if (count * static_cast<UINT32>(sizeof(*mv_list)) > 0xFFFFu)
        return ZANTOR_ERR_INVALID_SIZE;
    // A multicast address shares its MAC.
    for (UINT16 i = 0; i < count; i++)
        if ((mv_list[i].mac_addr[0] & 0x1) != 0)
            mv_list[i].flags |= ZANTOR_AQC_MACVLAN_ADD_USE_SHARED_MAC;
    // ListCommand repeats the size check for all its callers; the one above is needed so that a
    // refused list comes back unmarked.
    return ListCommand(hw, zantor_aqc_opc_add_macvlan, seid, mv_list, count,
                       count * static_cast<UINT32>(sizeof(*mv_list)), cmd_details);
}

// The entries go out as the caller wrote them, with none of the marking that the add does.
zantor_status_code zantor_aq_remove_macvlan(zantor_hw* hw, UINT16 seid, zantor_aqc_remove_macvlan_element_data* mv_list,
                                            UINT16 count, zantor_cd* cmd_details) {
    if (count == 0 || mv_list == nullptr || hw == nullptr)
        return ZANTOR_ERR_PARAM;
    return ListCommand(hw, zantor_aqc_opc_remove_macvlan, seid, mv_list, count,
                       count * static_cast<UINT32>(sizeof(*mv_list)), cmd_details);
}

// count is 8 bits here, so a call takes at most 255 entries and a longer list must be split by the
// caller.
zantor_status_code zantor_aq_add_vlan(zantor_hw* hw, UINT16 seid, zantor_aqc_add_remove_vlan_element_data* v_list,
                                      UINT8 count, zantor_cd* cmd_details) {
    if (count == 0 || v_list == nullptr || hw == nullptr)
        return ZANTOR_ERR_PARAM;
    return ListCommand(hw, zantor_aqc_opc_add_vlan, seid, v_list, count, count * static_cast<UINT32>(sizeof(*v_list)),
                       cmd_details);
}

// Uses the same element type as the add, so one list layout serves both directions.
zantor_status_code zantor_aq_remove_vlan(zantor_hw* hw, UINT16 seid, zantor_aqc_add_remove_vlan_element_data* v_list,
                                         UINT8 count, zantor_cd* cmd_details) {
    if (count == 0 || v_list == nullptr || hw == nullptr)
        return ZANTOR_ERR_PARAM;
    return ListCommand(hw, zantor_aqc_opc_remove_vlan, seid, v_list, count,
                       count * static_cast<UINT32>(sizeof(*v_list)), cmd_details);
}

// ---- promiscuous modes -------------------------------------------------------------------

namespace {

// The settings share one command with two words: valid names the bits to change and flags gives
// their new values. Turning multicast off therefore sends flags 0 with the multicast bit still in
// valid; with valid 0 too, the command would name nothing to change.
zantor_status_code Promiscuous(zantor_hw* hw, UINT16 seid, UINT16 flags, UINT16 valid, zantor_cd* cmd_details,
                               bool with_vlan = false, UINT16 vid = 0) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_vsi_promiscuous_modes);
    zantor_put16(&desc, 0, flags);
    zantor_put16(&desc, 2, valid);
    zantor_put16(&desc, 4, seid);
    // Bit 15 marks the VLAN id as present, so VLAN 5 is sent as 0x8005 and VLAN 0 stays distinct
    // from no VLAN at all. Callers that leave with_vlan out do not touch this word.
    if (with_vlan)
        zantor_put16(&desc, 6, static_cast<UINT16>(vid | 0x8000));
    return SendDirect(hw, &desc, cmd_details);
}

// The minor version counts only within major version 1: 1.5 and 2.0 pass, 1.4 does not.
bool ApiAtLeast15(const zantor_hw* hw) {
    return hw->aq.api_maj_ver > 1 || (hw->aq.api_maj_ver == 1 && hw->aq.api_min_ver >= 5);
}

} // namespace

zantor_status_code zantor_aq_set_vsi_unicast_promiscuous(zantor_hw* hw, UINT16 seid, BOOLEAN set,
                                                         zantor_cd* cmd_details, BOOLEAN rx_only_promisc) {
    const bool rx_only_known = ApiAtLeast15(hw);
    UINT16 flags = 0;
    if (set) {
        flags = ZANTOR_AQC_SET_VSI_PROMISC_UNICAST;
        // Older firmware interfaces are not sent the receive-only bit, and the caller gets no sign
        // that its request was reduced to plain unicast promiscuous mode.
        if (rx_only_promisc && rx_only_known)
            flags |= ZANTOR_AQC_SET_VSI_PROMISC_RX_ONLY;
    }
    UINT16 valid = ZANTOR_AQC_SET_VSI_PROMISC_UNICAST;
    // The bit is named as valid even when it is not being set, so that turning the mode off, or
    // choosing it without receive-only, also clears a receive-only setting made earlier.
    if (rx_only_known)
        valid |= ZANTOR_AQC_SET_VSI_PROMISC_RX_ONLY;
    return Promiscuous(hw, seid, flags, valid, cmd_details);
}

zantor_status_code zantor_aq_set_vsi_multicast_promiscuous(zantor_hw* hw, UINT16 seid, BOOLEAN set,
                                                           zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, set ? ZANTOR_AQC_SET_VSI_PROMISC_MULTICAST : 0, ZANTOR_AQC_SET_VSI_PROMISC_MULTICAST,
                       cmd_details);
}

// set_filter works as the on/off value here, just as set does for multicast.
zantor_status_code zantor_aq_set_vsi_broadcast(zantor_hw* hw, UINT16 seid, BOOLEAN set_filter, zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, set_filter ? ZANTOR_AQC_SET_VSI_PROMISC_BROADCAST : 0,
                       ZANTOR_AQC_SET_VSI_PROMISC_BROADCAST, cmd_details);
}

zantor_status_code zantor_aq_set_vsi_vlan_promisc(zantor_hw* hw, UINT16 seid, BOOLEAN enable, zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, enable ? ZANTOR_AQC_SET_VSI_PROMISC_VLAN : 0, ZANTOR_AQC_SET_VSI_PROMISC_VLAN,
                       cmd_details);
}

// Limits the mode to one VLAN by passing the id along. The receive-only bit is in neither word, so
// this call does not ask for a change to it.
zantor_status_code zantor_aq_set_vsi_uc_promisc_on_vlan(zantor_hw* hw, UINT16 seid, BOOLEAN enable, UINT16 vid,
                                                        zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, enable ? ZANTOR_AQC_SET_VSI_PROMISC_UNICAST : 0, ZANTOR_AQC_SET_VSI_PROMISC_UNICAST,
                       cmd_details, true, vid);
}

// The multicast counterpart; to turn the mode off again, pass the same VLAN id with enable false.
zantor_status_code zantor_aq_set_vsi_mc_promisc_on_vlan(zantor_hw* hw, UINT16 seid, BOOLEAN enable, UINT16 vid,
                                                        zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, enable ? ZANTOR_AQC_SET_VSI_PROMISC_MULTICAST : 0,
                       ZANTOR_AQC_SET_VSI_PROMISC_MULTICAST, cmd_details, true, vid);
}

// The default VSI is one more bit of the promiscuous command, so no opcode of its own is needed.
zantor_status_code zantor_aq_set_default_vsi(zantor_hw* hw, UINT16 seid, zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, ZANTOR_AQC_SET_VSI_DEFAULT, ZANTOR_AQC_SET_VSI_DEFAULT, cmd_details);
}

// Clearing names the same bit as valid but sends it as 0. The seid must be that of the VSI whose
// default role is to end.
zantor_status_code zantor_aq_clear_default_vsi(zantor_hw* hw, UINT16 seid, zantor_cd* cmd_details) {
    return Promiscuous(hw, seid, 0, ZANTOR_AQC_SET_VSI_DEFAULT, cmd_details);
}

// ---- tags --------------------------------------------------------------------------------

namespace {

// Tag counts come back at `used_at` and `used_at` + 2.
zantor_status_code TagCommand(zantor_hw* hw, zantor_aq_desc* desc, UINT32 used_at, UINT16* tags_used, UINT16* tags_free,
                              zantor_cd* cmd_details, void* buf = nullptr, UINT16 length = 0) {
    const zantor_status_code status = zantor_asq_send_command(hw, desc, buf, length, cmd_details);
    // Both counts are optional, and on failure the caller's variables keep their values.
    if (status == ZANTOR_SUCCESS) {
        if (tags_used != nullptr)
            *tags_used = zantor_get16(desc, used_at);
        if (tags_free != nullptr)
            *tags_free = zantor_get16(desc, used_at + 2);
    }
    return status;
}

} // namespace

// The tag is tied to a VSI, and to one of its queues if direct_to_queue is set.
zantor_status_code zantor_aq_add_tag(zantor_hw* hw, BOOLEAN direct_to_queue, UINT16 vsi_seid, UINT16 tag,
                                     UINT16 queue_num, UINT16* tags_used, UINT16* tags_free, zantor_cd* cmd_details) {
    if (vsi_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_tag);
    // The queue number is sent only together with the flag that asks for it; without
    // direct_to_queue the argument has no effect.
    if (direct_to_queue) {
        zantor_put16(&desc, 0, 1);
        zantor_put16(&desc, 6, queue_num);
    }
    zantor_put16(&desc, 2, vsi_seid);
    zantor_put16(&desc, 4, tag);
    return TagCommand(hw, &desc, 12, tags_used, tags_free, cmd_details);
}

// No flags word leads this request, so the VSI and the tag sit two bytes lower than in
// zantor_aq_add_tag. The counts still come back at offsets 12 and 14.
zantor_status_code zantor_aq_remove_tag(zantor_hw* hw, UINT16 vsi_seid, UINT16 tag, UINT16* tags_used,
                                        UINT16* tags_free, zantor_cd* cmd_details) {
    if (vsi_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_remove_tag);
    zantor_put16(&desc, 0, vsi_seid);
    zantor_put16(&desc, 2, tag);
    return TagCommand(hw, &desc, 12, tags_used, tags_free, cmd_details);
}

// buf holds num_tags_in_buf tags of 2 bytes each and is read by the firmware. An empty list is
// refused like a null one.
zantor_status_code zantor_aq_add_mcast_etag(zantor_hw* hw, UINT16 pv_seid, UINT16 etag, UINT8 num_tags_in_buf,
                                            void* buf, UINT16* tags_used, UINT16* tags_free, zantor_cd* cmd_details) {
    if (pv_seid == 0 || buf == nullptr || num_tags_in_buf == 0)
        return ZANTOR_ERR_PARAM;
    // At most 255 * 2 = 510 bytes, so this length cannot overflow its 16 bits and needs no size
    // check.
    const UINT16 length = static_cast<UINT16>(num_tags_in_buf * 2);
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_multicast_etag);
    zantor_flags_in(&desc, length);
    zantor_put16(&desc, 0, pv_seid);
    zantor_put16(&desc, 2, etag);
    zantor_put8(&desc, 4, num_tags_in_buf);
    // The counts come back at offsets 4 and 6 here, over the place where the request had the
    // number of tags, and not at 12 and 14 as for plain tags.
    return TagCommand(hw, &desc, 4, tags_used, tags_free, cmd_details, buf, length);
}

// The E-tag and the seid are enough to name the entry, so no tag list is sent as in the add.
zantor_status_code zantor_aq_remove_mcast_etag(zantor_hw* hw, UINT16 pv_seid, UINT16 etag, UINT16* tags_used,
                                               UINT16* tags_free, zantor_cd* cmd_details) {
    if (pv_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_remove_multicast_etag);
    zantor_put16(&desc, 0, pv_seid);
    zantor_put16(&desc, 2, etag);
    return TagCommand(hw, &desc, 4, tags_used, tags_free, cmd_details);
}

// Replaces the old tag by the new one in a single command, so the caller need not remove and add.
// The counts are at 12 and 14, as for the other plain tag commands.
zantor_status_code zantor_aq_update_tag(zantor_hw* hw, UINT16 vsi_seid, UINT16 old_tag, UINT16 new_tag,
                                        UINT16* tags_used, UINT16* tags_free, zantor_cd* cmd_details) {
    if (vsi_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_update_tag);
    zantor_put16(&desc, 0, vsi_seid);
    zantor_put16(&desc, 2, old_tag);
    zantor_put16(&desc, 4, new_tag);
    return TagCommand(hw, &desc, 12, tags_used, tags_free, cmd_details);
}

// One function serves both directions, chosen by is_add, since the two requests differ just in the
// opcode and the queue. To remove a filter, pass the same address, type, flags and VSI that it was
// added with.
zantor_status_code zantor_aq_add_rem_control_packet_filter(zantor_hw* hw, const UINT8* mac_addr, UINT16 ethtype,
                                                           UINT16 flags, UINT16 vsi_seid, UINT16 queue, BOOLEAN is_add,
                                                           zantor_control_filter_stats* stats, zantor_cd* cmd_details) {
    if (vsi_seid == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, is_add ? zantor_aqc_opc_add_control_packet_filter
                                                      : zantor_aqc_opc_remove_control_packet_filter);
    // The address fills bytes 0-5, just below the Ethernet type at 6. With a null address these
    // bytes stay as the default fill left them.
    if (mac_addr != nullptr)
        memcpy(desc.params.raw, mac_addr, 6);
    zantor_put16(&desc, 6, ethtype);
    zantor_put16(&desc, 8, flags);
    zantor_put16(&desc, 10, vsi_seid);
    // The queue matters only for a new filter; when removing, the argument is ignored.
    if (is_add)
        zantor_put16(&desc, 12, queue);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    // The four counts come back at offsets 0-7, over the address and the Ethernet type of the
    // request, so those cannot be read from the descriptor after the send.
    if (status == ZANTOR_SUCCESS && stats != nullptr) {
        stats->mac_etype_used = zantor_get16(&desc, 0);
        stats->etype_used = zantor_get16(&desc, 2);
        stats->mac_etype_free = zantor_get16(&desc, 4);
        stats->etype_free = zantor_get16(&desc, 6);
    }
    return status;
}

void zantor_add_filter_to_drop_tx_flow_control_frames(zantor_hw* hw, UINT16 seid) {
    // The three bits make 0x000B and go out together with a null address, so the filter is given
    // only an Ethernet type; 0x8808 is that of MAC control frames, which include pause frames.
    const UINT16 flags = 0x0001 | 0x0002 | 0x0008;
    const zantor_status_code status =
        zantor_aq_add_rem_control_packet_filter(hw, nullptr, 0x8808, flags, seid, 0, TRUE, nullptr, nullptr);
    // A failure is only logged: the function returns nothing, so the caller carries on without the
    // filter and cannot tell.
    if (status != ZANTOR_SUCCESS)
        ZANTOR_DEBUG("%s: Ethtype Filter Add failed: Error pruning Tx flow control frames\n", __func__);
}

// ---- cloud filters ---------------------------------------------------------------------

void zantor_fix_up_geneve_vni(zantor_aqc_add_remove_cloud_filters_element_data* filters, UINT8 filter_count) {
    // Moves a Geneve network id up by one byte, in place: 0x00123456 becomes 0x12345600. Other
    // tunnel types are left alone. A second pass over the same entries would shift them again, so
    // each list must go through this once only.
    for (UINT8 i = 0; i < filter_count; i++) {
        const UINT16 tnl_type =
            (filters[i].flags & ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_MASK) >> ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_SHIFT;
        if (tnl_type == ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_GENEVE)
            filters[i].tenant_id <<= 8;
    }
}

namespace {

// Common to adding and removing. Neither the list pointer nor the count is checked here, so the
// caller must pass a real list holding filter_count entries. The seid is sent plain, without the
// valid mark that ListCommand adds.
zantor_status_code CloudFilters(zantor_hw* hw, UINT16 opcode, UINT16 seid,
                                zantor_aqc_add_remove_cloud_filters_element_data* filters, UINT8 filter_count) {
    const UINT16 length = static_cast<UINT16>(filter_count * sizeof(*filters));
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    zantor_flags_in(&desc, length, false);
    // The length is stored by hand here, next to a zantor_flags_in call that differs from the
    // others in its extra false argument.
    desc.datalen = length;
    zantor_put8(&desc, 0, filter_count);
    zantor_put16(&desc, 2, seid);
    // Must come before the send, as the firmware is to read the shifted ids. It works on the
    // caller's own array, which stays changed after the call, even if the command fails.
    zantor_fix_up_geneve_vni(filters, filter_count);
    return zantor_asq_send_command(hw, &desc, filters, length, nullptr);
}

} // namespace

// Pass Geneve ids unshifted. On return they are shifted in the caller's array, so do not apply
// zantor_fix_up_geneve_vni beforehand or send the same array again as it is.
zantor_status_code zantor_aq_add_cloud_filters(zantor_hw* hw, UINT16 seid,
                                               zantor_aqc_add_remove_cloud_filters_element_data* filters,
                                               UINT8 filter_count) {
    return CloudFilters(hw, zantor_aqc_opc_add_cloud_filters, seid, filters, filter_count);
}

// Shifts Geneve ids just as the add does, so an array kept from the add needs its original ids
// written back before it is used here.
zantor_status_code zantor_aq_remove_cloud_filters(zantor_hw* hw, UINT16 seid,
                                                  zantor_aqc_add_remove_cloud_filters_element_data* filters,
                                                  UINT8 filter_count) {
    return CloudFilters(hw, zantor_aqc_opc_remove_cloud_filters, seid, filters, filter_count);
}

// ---- mirror rules ------------------------------------------------------------------------

zantor_status_code zantor_mirrorrule_op(zantor_hw* hw, UINT16 opcode, UINT16 sw_seid, UINT16 rule_type, UINT16 id,
                                        UINT16 count, UINT16* mr_list, zantor_cd* cmd_details, UINT16* rule_id,
                                        UINT16* rules_used, UINT16* rules_free) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    UINT16 length = 0;
    // The buffer is attached only if there is both a count and a list. The count itself is sent
    // below in either case.
    if (count > 0 && mr_list != nullptr) {
        // The list must fit the descriptor's 16-bit length.
        if (count * 2u > 0xFFFFu)
            return ZANTOR_ERR_INVALID_SIZE;
        // The entries are 2 bytes each, so 32767 of them (65534 bytes) are the most that get here;
        // 32768 would need 65536 and are refused above.
        length = static_cast<UINT16>(count * 2u);
        zantor_flags_in(&desc, length);
    }
    zantor_put16(&desc, 0, sw_seid);
    // Only the low three bits of the rule type are sent, so types run from 0 to 7.
    zantor_put16(&desc, 2, static_cast<UINT16>(rule_type & 0x7));
    zantor_put16(&desc, 4, count);
    // This word has two uses: the destination VSI when a rule is added, the rule's id when one is
    // deleted.
    zantor_put16(&desc, 6, id);
    const zantor_status_code status =
        zantor_asq_send_command(hw, &desc, length > 0 ? mr_list : nullptr, length, cmd_details);
    // The counts are valid after a refusal for want of space too.
    if (status == ZANTOR_SUCCESS || hw->aq.asq_last_status == ZANTOR_AQ_RC_ENOSPC) {
        // The reply reuses the request's offsets: the rule id is where the type was, and the two
        // counts are where the count and the id were. Since these are also written after a
        // want-of-space refusal, a caller must go by the status and not by a changed rule_id.
        if (rule_id != nullptr)
            *rule_id = zantor_get16(&desc, 2);
        if (rules_used != nullptr)
            *rules_used = zantor_get16(&desc, 4);
        if (rules_free != nullptr)
            *rules_free = zantor_get16(&desc, 6);
    }
    return status;
}

zantor_status_code zantor_aq_add_mirrorrule(zantor_hw* hw, UINT16 sw_seid, UINT16 rule_type, UINT16 dest_vsi,
                                            UINT16 count, UINT16* mr_list, zantor_cd* cmd_details, UINT16* rule_id,
                                            UINT16* rules_used, UINT16* rules_free) {
    // Rule types 4 and 5 mirror whole directions and take no list.
    if (rule_type != 4 && rule_type != 5 && (count == 0 || mr_list == nullptr))
        return ZANTOR_ERR_PARAM;
    // The destination VSI goes in as the id argument; the new rule's own id comes back through
    // rule_id and is what the delete takes.
    return zantor_mirrorrule_op(hw, zantor_aqc_opc_add_mirror_rule, sw_seid, rule_type, dest_vsi, count, mr_list,
                                cmd_details, rule_id, rules_used, rules_free);
}

zantor_status_code zantor_aq_delete_mirrorrule(zantor_hw* hw, UINT16 sw_seid, UINT16 rule_type, UINT16 rule_id,
                                               UINT16 count, UINT16* mr_list, zantor_cd* cmd_details,
                                               UINT16* rules_used, UINT16* rules_free) {
    // For deletion only type 3 has to bring a list; for the other types the rule id is enough,
    // though a list given anyway is sent along.
    if (rule_type == 3 && (count == 0 || mr_list == nullptr))
        return ZANTOR_ERR_PARAM;
    // A null takes the place of rule_id because the caller already has the id; the counts are
    // still returned.
    return zantor_mirrorrule_op(hw, zantor_aqc_opc_delete_mirror_rule, sw_seid, rule_type, rule_id, count, mr_list,
                                cmd_details, nullptr, rules_used, rules_free);
}

// ---- tunnels and RSS -----------------------------------------------------------------------

zantor_status_code zantor_aq_add_udp_tunnel(zantor_hw* hw, UINT16 udp_port, UINT8 protocol_index, UINT8* filter_index,
                                            zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_add_udp_tunnel);
    zantor_put16(&desc, 0, udp_port);
    // The protocol index is a single byte at offset 5. It is passed through unchecked.
    zantor_put8(&desc, 5, protocol_index);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    // The index comes back at byte 2, the same place where zantor_aq_del_udp_tunnel sends it. A
    // caller that passes null here has no index to delete the tunnel with later.
    if (status == ZANTOR_SUCCESS && filter_index != nullptr)
        *filter_index = zantor_get8(&desc, 2);
    return status;
}

// Takes the filter index returned by the add, not the UDP port number.
zantor_status_code zantor_aq_del_udp_tunnel(zantor_hw* hw, UINT8 index, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_del_udp_tunnel);
    zantor_put8(&desc, 2, index);
    return SendDirect(hw, &desc, cmd_details);
}

namespace {

// Keeps the low ten bits of the VSI number and sets bit 15 as the mark: 5 becomes 0x8005. Higher
// bits are dropped, so 0x405 gives 0x8005 too, and the caller must pass a number below 1024. This
// is the VSI number, not its seid.
UINT16 RssVsiId(UINT16 vsi_id) { return static_cast<UINT16>((vsi_id & 0x3FF) | 0x8000); }

} // namespace

// Both directions use the same buffer, flags and VSI word; the opcode alone decides whether the
// firmware reads the key or fills it in. The length is that of the whole key structure, so the
// caller must pass a complete one.
zantor_status_code zantor_aq_get_set_rss_key(zantor_hw* hw, UINT16 vsi_id, zantor_aqc_get_set_rss_key_data* key,
                                             BOOLEAN set) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, set ? zantor_aqc_opc_set_rss_key : zantor_aqc_opc_get_rss_key);
    desc.flags |= ZANTOR_AQ_FLAG_BUF | ZANTOR_AQ_FLAG_RD;
    zantor_put16(&desc, 0, RssVsiId(vsi_id));
    return zantor_asq_send_command(hw, &desc, key, sizeof(*key), nullptr);
}

// Overwrites the caller's structure with the firmware's key.
zantor_status_code zantor_aq_get_rss_key(zantor_hw* hw, UINT16 vsi_id, zantor_aqc_get_set_rss_key_data* key) {
    return zantor_aq_get_set_rss_key(hw, vsi_id, key, FALSE);
}

zantor_status_code zantor_aq_set_rss_key(zantor_hw* hw, UINT16 vsi_id, zantor_aqc_get_set_rss_key_data* key) {
    return zantor_aq_get_set_rss_key(hw, vsi_id, key, TRUE);
}

// Works like the key command, but the table's length comes from the caller: lut must have room for
// lut_size bytes in both directions. Neither the size nor the pointer is checked here.
zantor_status_code zantor_aq_get_set_rss_lut(zantor_hw* hw, UINT16 vsi_id, BOOLEAN pf_lut, UINT8* lut, UINT16 lut_size,
                                             BOOLEAN set) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, set ? zantor_aqc_opc_set_rss_lut : zantor_aqc_opc_get_rss_lut);
    desc.flags |= ZANTOR_AQ_FLAG_BUF | ZANTOR_AQ_FLAG_RD;
    zantor_put16(&desc, 0, RssVsiId(vsi_id));
    // The second word selects the table: 1 for the PF's, 0 for the VSI's. It must be the same in a
    // set and a later get for both to reach the same table.
    zantor_put16(&desc, 2, pf_lut ? 1 : 0);
    return zantor_asq_send_command(hw, &desc, lut, lut_size, nullptr);
}

// The firmware's table is written to lut, so the buffer must be writable for the full lut_size.
zantor_status_code zantor_aq_get_rss_lut(zantor_hw* hw, UINT16 vsi_id, BOOLEAN pf_lut, UINT8* lut, UINT16 lut_size) {
    return zantor_aq_get_set_rss_lut(hw, vsi_id, pf_lut, lut, lut_size, FALSE);
}

// Sends the whole table in one command, so to change a single entry, read the table first, alter
// it and send it back complete.
zantor_status_code zantor_aq_set_rss_lut(zantor_hw* hw, UINT16 vsi_id, BOOLEAN pf_lut, UINT8* lut, UINT16 lut_size) {
    return zantor_aq_get_set_rss_lut(hw, vsi_id, pf_lut, lut, lut_size, TRUE);
}
