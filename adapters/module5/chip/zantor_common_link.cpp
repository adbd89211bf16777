// PHY and link commands, the chip layer's copy of the link state, flow
// control, transmit bandwidth and scheduling, DCB and the firmware's LLDP
// agent.
#include "zantor_aq_params.h"
#include "zantor_common.h"

namespace {

// Sends a command whose arguments all fit in the descriptor, so no buffer is attached. Callers
// that expect an answer read it from the same descriptor afterwards, which is why they keep desc
// alive and look at it only once the status is success.
zantor_status_code SendDirect(zantor_hw* hw, zantor_aq_desc* desc, zantor_cd* cmd_details) {
    return zantor_asq_send_command(hw, desc, nullptr, 0, cmd_details);
}

// Groups PHY types by how the port is wired: backplane, direct-attach or active optical cable,
// twisted pair, or optical fibre. It is a pure lookup, so a new PHY type must be added to one of
// these groups before its media is recognised.
zantor_media_type MediaOf(UINT32 phy_type) {
    switch (phy_type) {
    case ZANTOR_PHY_TYPE_1000BASE_KX:
    case ZANTOR_PHY_TYPE_10GBASE_KX4:
    case ZANTOR_PHY_TYPE_10GBASE_KR:
    case ZANTOR_PHY_TYPE_40GBASE_KR4:
    case ZANTOR_PHY_TYPE_20GBASE_KR2:
        return ZANTOR_MEDIA_TYPE_BACKPLANE;
    case ZANTOR_PHY_TYPE_40GBASE_CR4_CU:
    case ZANTOR_PHY_TYPE_10GBASE_CR1_CU:
    case ZANTOR_PHY_TYPE_10GBASE_AOC:
    case ZANTOR_PHY_TYPE_40GBASE_AOC:
    case ZANTOR_PHY_TYPE_10GBASE_SFPP_CU:
    case ZANTOR_PHY_TYPE_10GBASE_CR1:
    case ZANTOR_PHY_TYPE_40GBASE_CR4:
        return ZANTOR_MEDIA_TYPE_DA;
    case ZANTOR_PHY_TYPE_100BASE_TX:
    case ZANTOR_PHY_TYPE_1000BASE_T:
    case ZANTOR_PHY_TYPE_10GBASE_T:
        return ZANTOR_MEDIA_TYPE_BASET;
    case ZANTOR_PHY_TYPE_10GBASE_SR:
    case ZANTOR_PHY_TYPE_10GBASE_LR:
    case ZANTOR_PHY_TYPE_40GBASE_SR4:
    case ZANTOR_PHY_TYPE_40GBASE_LR4:
    case ZANTOR_PHY_TYPE_1000BASE_SX:
    case ZANTOR_PHY_TYPE_1000BASE_LX:
        return ZANTOR_MEDIA_TYPE_FIBER;
    // A PHY type not listed above is reported as unknown media rather than as an error, so callers
    // must be ready for that value.
    default:
        return ZANTOR_MEDIA_TYPE_UNKNOWN;
    }
}

} // namespace

// ---- PHY and link ------------------------------------------------------------------------

zantor_status_code zantor_aq_get_phy_capabilities(zantor_hw* hw, BOOLEAN qualified_modules, BOOLEAN report_init,
                                                  zantor_aq_get_phy_abilities_resp* abilities, zantor_cd* cmd_details) {
    // The reply is written into abilities and read again below, so a null pointer is refused
    // before anything is sent.
    if (abilities == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_phy_abilities);
    // The buffer flags are set by hand here, while the other buffered commands below go through
    // zantor_flags_in or zantor_flags_out.
    desc.flags |= ZANTOR_AQ_FLAG_BUF | ZANTOR_AQ_FLAG_LB;
    // Two independent request bits share byte 0: bit 0 asks for qualified modules and bit 1 for
    // the initial values. With both requested the byte is 3, with neither it is 0.
    UINT8 param = 0;
    if (qualified_modules)
        param |= 0x1;
    if (report_init)
        param |= 0x2;
    zantor_put8(&desc, 0, param);
    zantor_status_code status = zantor_asq_send_command(hw, &desc, abilities, sizeof(*abilities), cmd_details);
    // An I/O error reported by the firmware replaces whatever status the send gave, so callers can
    // tell an unrecognised PHY from other failures. asq_last_status belongs to the latest command,
    // so it has to be read before another one is sent.
    if (hw->aq.asq_last_status == ZANTOR_AQ_RC_EIO)
        status = ZANTOR_ERR_UNKNOWN_PHY;
    if (report_init)
        hw->phy.phy_types = abilities->phy_type | static_cast<UINT64>(abilities->phy_type_ext) << 32;
    return status;
}

zantor_status_code zantor_aq_set_phy_config(zantor_hw* hw, struct zantor_aq_set_phy_config* config,
                                            zantor_cd* cmd_details) {
    if (config == nullptr)
        return ZANTOR_ERR_PARAM;
    // On an FPGA part the request is dropped and counted as done, so success here does not prove
    // that the PHY took the configuration.
    if (hw->mac.is_fpga)
        return ZANTOR_SUCCESS;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_phy_config);
    // The structure becomes the descriptor's parameter area byte for byte. Its layout must
    // therefore match what the command expects, and it must not grow beyond params.raw.
    memcpy(desc.params.raw, config, sizeof(*config));
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_set_mac_config(zantor_hw* hw, UINT16 max_frame_size, BOOLEAN crc_en, UINT16 pacing,
                                            zantor_cd* cmd_details) {
    // A maximum frame size of zero is refused here; other sizes go to the firmware without a range
    // check.
    if (max_frame_size == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_mac_config);
    zantor_put16(&desc, 0, max_frame_size);
    // Pacing keeps only its low four bits and sits in bits 3 to 6, leaving bit 2 for the CRC
    // switch. Pacing 5 with CRC on gives 0x28 | 0x04 = 0x2C.
    UINT8 params = static_cast<UINT8>((pacing & 0xF) << 3);
    if (crc_en)
        params |= 0x04;
    zantor_put8(&desc, 2, params);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_set_link_restart_an(zantor_hw* hw, BOOLEAN enable_link, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_link_restart_an);
    // Bit 1 is set in both cases and requests the restart; bit 2 is added only when the link is to
    // be enabled. Passing FALSE therefore still restarts negotiation.
    zantor_put8(&desc, 0, enable_link ? 0x06 : 0x02);
    return SendDirect(hw, &desc, cmd_details);
}

// Asks the firmware for the link state and refreshes the copy in hw->phy.link_info, from which the
// speed, status and media functions answer. The media type and the current flow control mode are
// worked out from the same reply. A null link is allowed when the caller wants only the refresh.
zantor_status_code zantor_aq_get_link_info(zantor_hw* hw, BOOLEAN enable_lse, zantor_link_status* link,
                                           zantor_cd* cmd_details) {
    zantor_link_status* hw_link_info = &hw->phy.link_info;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_link_status);
    // Bit 1 is sent in both cases and bit 0 carries the choice, so link status events are
    // requested with 3 and declined with 2.
    zantor_put16(&desc, 0, enable_lse ? 3 : 2);

    // An FPGA part answers nothing: it is taken as 1000BASE-T at 1 Gb/s.
    if (hw->mac.is_fpga) {
        // The PHY type is stored before the media type is asked for, because zantor_get_media_type
        // reads it from this copy; here it yields twisted pair.
        hw_link_info->phy_type = ZANTOR_PHY_TYPE_1000BASE_T;
        hw->phy.media_type = zantor_get_media_type(hw);
        hw_link_info->link_speed = ZANTOR_LINK_SPEED_1GB;
        hw_link_info->an_info = 0x80;
        return ZANTOR_SUCCESS;
    }

    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    // A failed command leaves both the current and the previous link state as they were, and
    // get_link_info stays set if it was set, so a later query tries again.
    if (status != ZANTOR_SUCCESS)
        return status;

    // The outgoing state is saved before the first field is overwritten, so link_info_old and
    // link_info can be compared to see what changed. Moving this line down would mix old and new
    // values.
    hw->phy.link_info_old = *hw_link_info;
    hw_link_info->phy_type = static_cast<zantor_aq_phy_type>(zantor_get8(&desc, 2));
    // This must follow the phy_type assignment: the lookup works on the stored value, and would
    // otherwise describe the previous module.
    hw->phy.media_type = zantor_get_media_type(hw);
    hw_link_info->link_speed = static_cast<zantor_aq_link_speed>(zantor_get8(&desc, 3));
    hw_link_info->link_info = zantor_get8(&desc, 4);
    hw_link_info->an_info = zantor_get8(&desc, 5);
    hw_link_info->ext_info = zantor_get8(&desc, 6);
    hw_link_info->loopback = zantor_get8(&desc, 7);
    hw_link_info->max_frame_size = zantor_get16(&desc, 8);
    const UINT8 config = zantor_get8(&desc, 10);
    // Pacing is masked but not shifted down, so a field value of 5 is stored as 0x28. Shift it
    // right by 3 before handing it to zantor_aq_set_mac_config, which takes the unshifted number.
    hw_link_info->pacing = config & 0x78;
    hw_link_info->crc_enable = (config & 0x04) != 0 ? TRUE : FALSE;
    hw_link_info->lse_enable = (zantor_get16(&desc, 0) & 3) != 0 ? TRUE : FALSE;

    // The two pause bits in an_info give the mode in force on the link, stored as current_mode. It
    // can differ from requested_mode, which zantor_set_fc reads and this function leaves alone.
    const bool tx_pause = (hw_link_info->an_info & ZANTOR_AQ_LINK_PAUSE_TX) != 0;
    const bool rx_pause = (hw_link_info->an_info & ZANTOR_AQ_LINK_PAUSE_RX) != 0;
    if (tx_pause && rx_pause)
        hw->fc.current_mode = ZANTOR_FC_FULL;
    else if (tx_pause)
        hw->fc.current_mode = ZANTOR_FC_TX_PAUSE;
    else if (rx_pause)
        hw->fc.current_mode = ZANTOR_FC_RX_PAUSE;
    else
        hw->fc.current_mode = ZANTOR_FC_NONE;

    // Firmware before 4.40 reports SFP+ copper as 0x0E.
    if ((hw->aq.fw_maj_ver < 4 || (hw->aq.fw_maj_ver == 4 && hw->aq.fw_min_ver < 40)) && hw_link_info->phy_type == 0xE)
        hw_link_info->phy_type = ZANTOR_PHY_TYPE_10GBASE_SFPP_CU;

    static constexpr const char* kName = "zantor_aq_get_link_info";
    // The trace prints the stored copy after the firmware adjustment above, so a corrected PHY
    // type appears here rather than the raw byte.
    ZANTOR_DEBUG("%s: phy_type = 0x%x\n", kName, hw_link_info->phy_type);
    ZANTOR_DEBUG("%s: media_type = 0x%x\n", kName, hw->phy.media_type);
    ZANTOR_DEBUG("%s: link_speed = 0x%x\n", kName, hw_link_info->link_speed);
    ZANTOR_DEBUG("%s: link_info = 0x%x\n", kName, hw_link_info->link_info);
    ZANTOR_DEBUG("%s: an_info = 0x%x\n", kName, hw_link_info->an_info);
    ZANTOR_DEBUG("%s: ext_info = 0x%x\n", kName, hw_link_info->ext_info);
    ZANTOR_DEBUG("%s: loopback = 0x%x\n", kName, hw_link_info->loopback);
    ZANTOR_DEBUG("%s: lse_enable = 0x%x\n", kName, hw_link_info->lse_enable);
    ZANTOR_DEBUG("%s: max_frame = 0x%x\n", kName, hw_link_info->max_frame_size);
    ZANTOR_DEBUG("%s: pacing = 0x%x\n", kName, hw_link_info->pacing);

    // The caller's copy is made last so that it includes the adjusted PHY type.
    if (link != nullptr)
        *link = *hw_link_info;
    // Marks the stored state as fresh. Until the flag is set again, zantor_get_link_status and
    // zantor_get_link_speed answer from memory without a firmware command.
    hw->phy.get_link_info = FALSE;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_aq_set_phy_int_mask(zantor_hw* hw, UINT16 mask, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_phy_int_mask);
    // The mask goes at byte 8 of the parameters, not at byte 0 where most of the direct commands
    // here put their first argument.
    zantor_put16(&desc, 8, mask);
    return SendDirect(hw, &desc, cmd_details);
}

namespace {

// Shared by the local and partner advertisement reads, which differ only in opcode.
zantor_status_code GetAdvt(zantor_hw* hw, UINT16 opcode, UINT64* advt_reg, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    // The 48-bit register arrives as a low 32-bit word at byte 0 and a high 16-bit word at byte 4.
    // High 0x000A and low 0x00000005 combine to 0x000A00000005. The cast to 64 bits comes before
    // the shift, since shifting a 16-bit value by 32 would be undefined. On failure advt_reg is
    // left untouched.
    if (status == ZANTOR_SUCCESS && advt_reg != nullptr)
        *advt_reg = static_cast<UINT64>(zantor_get16(&desc, 4)) << 32 | zantor_get32(&desc, 0);
    return status;
}

} // namespace

zantor_status_code zantor_aq_get_local_advt_reg(zantor_hw* hw, UINT64* advt_reg, zantor_cd* cmd_details) {
    return GetAdvt(hw, zantor_aqc_opc_get_local_advt_reg, advt_reg, cmd_details);
}

// Writes the register in the layout GetAdvt reads, so a value read with
// zantor_aq_get_local_advt_reg can be changed and passed back.
zantor_status_code zantor_aq_set_local_advt_reg(zantor_hw* hw, UINT64 advt_reg, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_local_advt_reg);
    zantor_put32(&desc, 0, static_cast<UINT32>(advt_reg));
    // Only bits 32 to 47 go into this word; bits 48 and above of advt_reg are dropped without an
    // error.
    zantor_put16(&desc, 4, static_cast<UINT16>(advt_reg >> 32));
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_get_partner_advt(zantor_hw* hw, UINT64* advt_reg, zantor_cd* cmd_details) {
    return GetAdvt(hw, zantor_aqc_opc_get_partner_advt, advt_reg, cmd_details);
}

zantor_status_code zantor_aq_set_lb_modes(zantor_hw* hw, UINT16 lb_modes, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_lb_modes);
    zantor_put16(&desc, 0, lb_modes);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_set_phy_debug(zantor_hw* hw, UINT8 cmd_flags, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_phy_debug);
    zantor_put8(&desc, 0, cmd_flags);
    return SendDirect(hw, &desc, cmd_details);
}

// Answers from the stored PHY type and sends no command, so the result is only as recent as the
// last successful zantor_aq_get_link_info.
zantor_media_type zantor_get_media_type(zantor_hw* hw) { return MediaOf(hw->phy.link_info.phy_type); }

// Refreshes the link state and, when a module is present, its type bytes as well. Link status
// events are requested each time, so calling this also turns them on.
zantor_status_code zantor_update_link_info(zantor_hw* hw) {
    zantor_status_code status = zantor_aq_get_link_info(hw, TRUE, nullptr, nullptr);
    if (status != ZANTOR_SUCCESS)
        return status;
    // The PHY is asked about its module only when the link reply says media is available.
    // Otherwise module_type keeps its earlier contents, so check the media bit before relying on
    // it.
    if ((hw->phy.link_info.link_info & ZANTOR_AQ_MEDIA_AVAILABLE) != 0) {
        zantor_aq_get_phy_abilities_resp abilities{};
        status = zantor_aq_get_phy_capabilities(hw, FALSE, FALSE, &abilities, nullptr);
        // By this point the link fields have already been refreshed, so an error from here means
        // that only the module type is out of date.
        if (status != ZANTOR_SUCCESS)
            return status;
        // The length is that of the reply's array, so the destination in link_info must be at
        // least as large.
        memcpy(hw->phy.link_info.module_type, abilities.module_type, sizeof(abilities.module_type));
    }
    return status;
}

// Reports link up or down, asking the firmware only when get_link_info marks the stored state as
// stale.
zantor_status_code zantor_get_link_status(zantor_hw* hw, BOOLEAN* link_up) {
    zantor_status_code status = ZANTOR_SUCCESS;
    if (hw->phy.get_link_info) {
        status = zantor_update_link_info(hw);
        // A failed refresh is logged but does not end the call: link_up is still filled from the
        // last known state, and the returned status tells the caller that it may be old.
        if (status != ZANTOR_SUCCESS)
            zantor_debug(hw, ZANTOR_DEBUG_LINK, "get link failed: status %d\n", status);
    }
    *link_up = (hw->phy.link_info.link_info & ZANTOR_AQ_LINK_UP) != 0 ? TRUE : FALSE;
    return status;
}

zantor_aq_link_speed zantor_get_link_speed(zantor_hw* hw) {
    // The short-circuit means that no command is sent while the stored state is fresh. This uses
    // the plain link query, not zantor_update_link_info, so the module type is not refreshed here.
    if (hw->phy.get_link_info && zantor_aq_get_link_info(hw, TRUE, nullptr, nullptr) != ZANTOR_SUCCESS)
        return ZANTOR_LINK_SPEED_UNKNOWN;
    return hw->phy.link_info.link_speed;
}

// Applies hw->fc.requested_mode in three steps: read the PHY abilities, write them back with new
// pause bits if these differ, then refresh the link state. aq_failures must not be null; it
// collects a bit for each step that failed, which tells more than the single returned status.
zantor_status_code zantor_set_fc(zantor_hw* hw, UINT8* aq_failures, BOOLEAN atomic_restart) {
    UINT8 pause_mask = 0;
    switch (hw->fc.requested_mode) {
    case ZANTOR_FC_FULL:
        pause_mask = ZANTOR_AQ_PHY_FLAG_PAUSE_TX | ZANTOR_AQ_PHY_FLAG_PAUSE_RX;
        break;
    case ZANTOR_FC_RX_PAUSE:
        pause_mask = ZANTOR_AQ_PHY_FLAG_PAUSE_RX;
        break;
    case ZANTOR_FC_TX_PAUSE:
        pause_mask = ZANTOR_AQ_PHY_FLAG_PAUSE_TX;
        break;
    // No pause, and any mode not listed, leaves the mask at zero, which turns pause off in both
    // directions.
    default:
        break;
    }

    *aq_failures = 0;
    zantor_aq_get_phy_abilities_resp abilities{};
    zantor_status_code status = zantor_aq_get_phy_capabilities(hw, FALSE, FALSE, &abilities, nullptr);
    if (status != ZANTOR_SUCCESS) {
        *aq_failures |= ZANTOR_SET_FC_AQ_FAIL_GET;
        // Without the current abilities there is nothing to build a configuration from, so neither
        // the write nor the link refresh is attempted.
        return status;
    }

    // The low two bits are replaced by the requested pause bits and the upper six are kept as
    // reported. With no pause requested, a reported 0x0B becomes 0x08.
    const UINT8 new_abilities = static_cast<UINT8>(pause_mask | (abilities.abilities & 0xFC));
    // When the pause bits already match, no configuration is sent. In the case above, a reported
    // 0x08 would give 0x08 again and skip the write.
    if (new_abilities != abilities.abilities) {
        struct zantor_aq_set_phy_config config {};
        config.abilities = new_abilities;
        // The restart bit is added after the comparison, so asking for an atomic restart does not
        // by itself cause a write when flow control is unchanged.
        if (atomic_restart)
            config.abilities |= ZANTOR_AQ_PHY_ENABLE_ATOMIC_LINK;
        // The command carries a whole configuration, not a change to one field. The remaining
        // settings are copied from what was just read, because fields left at zero would be sent
        // as zero.
        config.phy_type = abilities.phy_type;
        config.link_speed = abilities.link_speed;
        config.eee_capability = abilities.eee_capability;
        config.eeer = abilities.eeer_val;
        config.low_power_ctrl = abilities.d3_lpan;
        config.phy_type_ext = abilities.phy_type_ext;
        status = zantor_aq_set_phy_config(hw, &config, nullptr);
        // A failed write does not stop the function. The refresh below overwrites status, so this
        // failure is visible to the caller only through aq_failures.
        if (status != ZANTOR_SUCCESS)
            *aq_failures |= ZANTOR_SET_FC_AQ_FAIL_SET;
    }

    // The link may be settling after the change: one more try a second later.
    status = zantor_update_link_info(hw);
    if (status != ZANTOR_SUCCESS) {
        // The wait is a full second, so callers must be able to tolerate that delay when the first
        // refresh fails.
        zantor_msec_delay(1000);
        status = zantor_update_link_info(hw);
        if (status != ZANTOR_SUCCESS)
            *aq_failures |= ZANTOR_SET_FC_AQ_FAIL_UPDATE;
    }
    // This is the outcome of the last link refresh. Success here together with a nonzero
    // aq_failures means that the configuration write was refused.
    return status;
}

// ---- bandwidth, scheduling and DCB -----------------------------------------------------------

zantor_status_code zantor_aq_config_vsi_bw_limit(zantor_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_credit,
                                                 zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_configure_vsi_bw_limit);
    // The element's seid is at byte 0, the credit at byte 4 and the maximum at byte 8; the bytes
    // between keep their default values. The switching component command below uses the same
    // layout.
    zantor_put16(&desc, 0, seid);
    zantor_put16(&desc, 4, credit);
    zantor_put8(&desc, 8, max_credit);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_config_switch_comp_bw_limit(zantor_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_bw,
                                                         zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_configure_switching_comp_bw_limit);
    zantor_put16(&desc, 0, seid);
    zantor_put16(&desc, 4, credit);
    zantor_put8(&desc, 8, max_bw);
    return SendDirect(hw, &desc, cmd_details);
}

// Common path for the scheduling commands that take a seid and a data buffer. The opcode alone
// decides whether the buffer is sent to the firmware or filled by it, so the wrappers below need
// only supply their structure and opcode.
zantor_status_code zantor_aq_tx_sched_cmd(zantor_hw* hw, UINT16 seid, void* buff, UINT16 buff_size, UINT16 opcode,
                                          zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    bool in = false;
    // Configure, enable, modify and disable commands carry data to the firmware, while queries
    // bring data back. A new opcode has to be put in the right group, or the buffer would be
    // flagged for the wrong direction.
    switch (opcode) {
    case zantor_aqc_opc_configure_vsi_ets_sla_bw_limit:
    case zantor_aqc_opc_configure_vsi_tc_bw:
    case zantor_aqc_opc_enable_switching_comp_ets:
    case zantor_aqc_opc_modify_switching_comp_ets:
    case zantor_aqc_opc_disable_switching_comp_ets:
    case zantor_aqc_opc_configure_switching_comp_ets_bw_limit:
    case zantor_aqc_opc_configure_switching_comp_bw_config:
        in = true;
        break;
    case zantor_aqc_opc_query_vsi_bw_config:
    case zantor_aqc_opc_query_vsi_ets_sla_config:
    case zantor_aqc_opc_query_switching_comp_ets_config:
    case zantor_aqc_opc_query_port_ets_config:
    case zantor_aqc_opc_query_switching_comp_bw_config:
        break;
    default:
        // An opcode outside both groups is refused before the descriptor is filled, because its
        // buffer direction is not known.
        return ZANTOR_ERR_PARAM;
    }
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    if (in)
        zantor_flags_in(&desc, buff_size);
    else
        zantor_flags_out(&desc, buff_size);
    // The descriptor carries the same length that is passed to the send call, so both describe one
    // buffer.
    desc.datalen = buff_size;
    zantor_put16(&desc, 0, seid);
    return zantor_asq_send_command(hw, &desc, buff, buff_size, cmd_details);
}

// The length comes from the structure type, so the structure must match the layout the firmware
// expects for this opcode. The other wrappers follow the same pattern.
zantor_status_code zantor_aq_config_vsi_ets_sla_bw_limit(zantor_hw* hw, UINT16 seid,
                                                         zantor_aqc_configure_vsi_ets_sla_bw_data* bw_data,
                                                         zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_configure_vsi_ets_sla_bw_limit,
                                  cmd_details);
}

zantor_status_code zantor_aq_config_vsi_tc_bw(zantor_hw* hw, UINT16 seid, zantor_aqc_configure_vsi_tc_bw_data* bw_data,
                                              zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_configure_vsi_tc_bw, cmd_details);
}

// As a query, this fills bw_data from the firmware; the caller's earlier contents are not input.
zantor_status_code zantor_aq_query_vsi_bw_config(zantor_hw* hw, UINT16 seid,
                                                 zantor_aqc_query_vsi_bw_config_resp* bw_data, zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_query_vsi_bw_config, cmd_details);
}

zantor_status_code zantor_aq_query_vsi_ets_sla_config(zantor_hw* hw, UINT16 seid,
                                                      zantor_aqc_query_vsi_ets_sla_config_resp* bw_data,
                                                      zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_query_vsi_ets_sla_config,
                                  cmd_details);
}

zantor_status_code zantor_aq_config_switch_comp_ets_bw_limit(zantor_hw* hw, UINT16 seid,
                                                             zantor_aqc_configure_switching_comp_ets_bw_limit_data* bw,
                                                             zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw, sizeof(*bw), zantor_aqc_opc_configure_switching_comp_ets_bw_limit,
                                  cmd_details);
}

zantor_status_code zantor_aq_query_switch_comp_ets_config(zantor_hw* hw, UINT16 seid,
                                                          zantor_aqc_query_switching_comp_ets_config_resp* bw_data,
                                                          zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_query_switching_comp_ets_config,
                                  cmd_details);
}

zantor_status_code zantor_aq_query_port_ets_config(zantor_hw* hw, UINT16 seid,
                                                   zantor_aqc_query_port_ets_config_resp* bw_data,
                                                   zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_query_port_ets_config,
                                  cmd_details);
}

zantor_status_code zantor_aq_query_switch_comp_bw_config(zantor_hw* hw, UINT16 seid,
                                                         zantor_aqc_query_switching_comp_bw_config_resp* bw_data,
                                                         zantor_cd* cmd_details) {
    return zantor_aq_tx_sched_cmd(hw, seid, bw_data, sizeof(*bw_data), zantor_aqc_opc_query_switching_comp_bw_config,
                                  cmd_details);
}

zantor_status_code zantor_aq_resume_port_tx(zantor_hw* hw, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_resume_port_tx);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_configure_partition_bw(zantor_hw* hw, zantor_aqc_configure_partition_bw_data* bw_data,
                                                    zantor_cd* cmd_details) {
    // This command names no seid and its opcode is not among those zantor_aq_tx_sched_cmd accepts,
    // so it builds its own descriptor with the buffer marked as input.
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_configure_partition_bw);
    zantor_flags_in(&desc, sizeof(*bw_data));
    desc.datalen = sizeof(*bw_data);
    return zantor_asq_send_command(hw, &desc, bw_data, sizeof(*bw_data), cmd_details);
}

zantor_status_code zantor_aq_dcb_ignore_pfc(zantor_hw* hw, UINT8 tcmap, BOOLEAN request, UINT8* tcmap_ret,
                                            zantor_cd* cmd_details) {
    // The traffic class map goes out and comes back in byte 0 of one descriptor, so the returned
    // map can differ from tcmap. It is handed over only on success, and a null tcmap_ret skips it.
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_dcb_ignore_pfc);
    zantor_put8(&desc, 0, tcmap);
    // Bit 7 of byte 1 marks the call as a request to change the setting; without it the byte keeps
    // its default.
    if (request)
        zantor_put8(&desc, 1, 0x80);
    const zantor_status_code status = SendDirect(hw, &desc, cmd_details);
    if (status == ZANTOR_SUCCESS && tcmap_ret != nullptr)
        *tcmap_ret = zantor_get8(&desc, 0);
    return status;
}

zantor_status_code zantor_aq_dcb_updated(zantor_hw* hw, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_dcb_updated);
    return SendDirect(hw, &desc, cmd_details);
}

// ---- LLDP agent --------------------------------------------------------------------------------

namespace {

// Places the two-bit bridge type in bits 2 and 3, where the LLDP commands expect it. Type 2
// becomes 0x08; higher bits of the argument are masked off, so 5 is sent as if it were 1.
UINT8 BridgeType(UINT8 bridge_type) { return static_cast<UINT8>((bridge_type << 2) & 0x0C); }

} // namespace

zantor_status_code zantor_aq_get_lldp_mib(zantor_hw* hw, UINT8 bridge_type, UINT8 mib_type, void* buff,
                                          UINT16 buff_size, UINT16* local_len, UINT16* remote_len,
                                          zantor_cd* cmd_details) {
    if (buff_size == 0 || buff == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_get_mib);
    zantor_flags_out(&desc, buff_size);
    desc.datalen = buff_size;
    // Byte 0 holds both selectors: bridge type in bits 2 and 3, MIB type in bits 0 and 1. Bridge
    // type 2 with MIB type 1 gives 0x09.
    zantor_put8(&desc, 0, static_cast<UINT8>(BridgeType(bridge_type) | (mib_type & 0x3)));
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, buff, buff_size, cmd_details);
    // The two lengths come from the completed descriptor, not from the buffer, and are left unset
    // on failure. Either pointer may be null if that length is not wanted.
    if (status == ZANTOR_SUCCESS) {
        if (local_len != nullptr)
            *local_len = zantor_get16(&desc, 2);
        if (remote_len != nullptr)
            *remote_len = zantor_get16(&desc, 4);
    }
    return status;
}

zantor_status_code zantor_aq_cfg_lldp_mib_change_event(zantor_hw* hw, BOOLEAN enable_update, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_update_mib);
    // The bit has the opposite sense to the argument: it is set to switch the change events off,
    // and enabling them leaves the byte at its default.
    if (!enable_update)
        zantor_put8(&desc, 0, 0x1);
    return SendDirect(hw, &desc, cmd_details);
}

namespace {

// Finishes the add, update and delete commands. The caller fills in the opcode and arguments
// first; this adds the input buffer, sends, and returns the resulting MIB length.
zantor_status_code TlvCommand(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size, UINT16* mib_len,
                              zantor_cd* cmd_details) {
    zantor_flags_in(desc, buff_size);
    desc->datalen = buff_size;
    const zantor_status_code status = zantor_asq_send_command(hw, desc, buff, buff_size, cmd_details);
    // After completion datalen holds the length the firmware reported, no longer the buffer size
    // stored above, so it must be read after the send and only on success.
    if (status == ZANTOR_SUCCESS && mib_len != nullptr)
        *mib_len = desc->datalen;
    return status;
}

} // namespace

zantor_status_code zantor_aq_add_lldp_tlv(zantor_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size,
                                          UINT16 tlv_len, UINT16* mib_len, zantor_cd* cmd_details) {
    // An empty TLV cannot be added, so a zero tlv_len is refused along with a missing buffer.
    if (buff_size == 0 || buff == nullptr || tlv_len == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_add_tlv);
    zantor_put8(&desc, 0, BridgeType(bridge_type));
    zantor_put16(&desc, 2, tlv_len);
    return TlvCommand(hw, &desc, buff, buff_size, mib_len, cmd_details);
}

zantor_status_code zantor_aq_update_lldp_tlv(zantor_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size,
                                             UINT16 old_len, UINT16 new_len, UINT16 offset, UINT16* mib_len,
                                             zantor_cd* cmd_details) {
    // The old and new lengths are separate because the replacement may differ in size. An offset
    // of zero is refused, so an update cannot target the very start of the MIB.
    if (buff_size == 0 || buff == nullptr || offset == 0 || old_len == 0 || new_len == 0)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_update_tlv);
    zantor_put8(&desc, 0, BridgeType(bridge_type));
    // The order in the descriptor is old length, offset, new length, which is not the order of the
    // function's parameters.
    zantor_put16(&desc, 2, old_len);
    zantor_put16(&desc, 4, offset);
    zantor_put16(&desc, 6, new_len);
    return TlvCommand(hw, &desc, buff, buff_size, mib_len, cmd_details);
}

zantor_status_code zantor_aq_delete_lldp_tlv(zantor_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size,
                                             UINT16 tlv_len, UINT16* mib_len, zantor_cd* cmd_details) {
    if (buff_size == 0 || buff == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_delete_tlv);
    zantor_put8(&desc, 0, BridgeType(bridge_type));
    zantor_put16(&desc, 2, tlv_len);
    return TlvCommand(hw, &desc, buff, buff_size, mib_len, cmd_details);
}

zantor_status_code zantor_aq_stop_lldp(zantor_hw* hw, BOOLEAN shutdown_agent, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_stop);
    // The bit separates shutting the agent down from merely stopping it; without it the plain stop
    // is sent.
    if (shutdown_agent)
        zantor_put8(&desc, 0, 0x1);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_start_lldp(zantor_hw* hw, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_start);
    zantor_put8(&desc, 0, 0x1);
    return SendDirect(hw, &desc, cmd_details);
}

zantor_status_code zantor_aq_get_cee_dcb_config(zantor_hw* hw, void* buff, UINT16 buff_size, zantor_cd* cmd_details) {
    // The buffer receives the configuration, so an empty or missing one is refused before a
    // descriptor is built.
    if (buff_size == 0 || buff == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_cee_dcb_cfg);
    zantor_flags_out(&desc, buff_size, false);
    return zantor_asq_send_command(hw, &desc, buff, buff_size, cmd_details);
}

zantor_status_code zantor_aq_set_lldp_mib(zantor_hw* hw, UINT8 mib_type, void* buff, UINT16 buff_size,
                                          zantor_cd* cmd_details) {
    if (buff_size == 0 || buff == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_set_local_mib);
    zantor_flags_in(&desc, buff_size);
    desc.datalen = buff_size;
    // Here the MIB type fills the whole byte unmasked and no bridge type is added, unlike
    // zantor_aq_get_lldp_mib.
    zantor_put8(&desc, 0, mib_type);
    // The length is sent twice: datalen describes the attached buffer, while this argument tells
    // the command how long the MIB is. Both must stay equal to buff_size.
    zantor_put16(&desc, 2, buff_size);
    return zantor_asq_send_command(hw, &desc, buff, buff_size, cmd_details);
}

zantor_status_code zantor_aq_start_stop_dcbx(zantor_hw* hw, BOOLEAN start_agent, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_lldp_stop_start_spec_agent);
    // One opcode serves both directions: bit 0 set starts the DCBX agent, and leaving the byte at
    // its default stops it.
    if (start_agent)
        zantor_put8(&desc, 0, 0x1);
    return SendDirect(hw, &desc, cmd_details);
}
