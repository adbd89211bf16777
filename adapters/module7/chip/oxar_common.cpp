// The newest family's chip layer: bring-up self-check and identification,
// reset requests and the admin-command wrappers.
#include "oxar_common.h"

#include <cstring>

namespace oxar_common_local {

void SetBufferFlags(oxar_aq_desc* desc, UINT16 flags, UINT32 size) {
    desc->flags = static_cast<UINT16>(desc->flags | flags | (size > 512 ? OXAR_AQ_FLAG_LB : 0));
}

UINT8 Param8(const oxar_aq_desc& desc, unsigned offset) { return desc.params.raw[offset - 16]; }
UINT16 Param16(const oxar_aq_desc& desc, unsigned offset) {
    UINT16 value = 0;
    memcpy(&value, &desc.params.raw[offset - 16], sizeof(value));
    return value;
}
UINT32 Param32(const oxar_aq_desc& desc, unsigned offset) {
    UINT32 value = 0;
    memcpy(&value, &desc.params.raw[offset - 16], sizeof(value));
    return value;
}
void Put8(oxar_aq_desc& desc, unsigned offset, UINT8 value) { desc.params.raw[offset - 16] = value; }
void Put16(oxar_aq_desc& desc, unsigned offset, UINT16 value) {
    memcpy(&desc.params.raw[offset - 16], &value, sizeof(value));
}
void Put32(oxar_aq_desc& desc, unsigned offset, UINT32 value) {
    memcpy(&desc.params.raw[offset - 16], &value, sizeof(value));
}

oxar_status_code Send(oxar_hw* hw, oxar_aq_desc* desc, void* buf, UINT16 size, oxar_sq_cmd_details* details) {
    return oxar_sq_send_command(hw, &hw->adminq, desc, buf, size, details);
}

// The three NVM commands share their parameters: command flags (16, bit 0
// last command), module pointer (17), byte length (18), byte offset (20,
// 24 bits).
oxar_status_code NvmCommand(oxar_hw* hw, UINT16 opcode, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                            BOOLEAN last_command, oxar_sq_cmd_details* details) {
    if (offset > 0xFFFFFFu)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    Put8(desc, 16, last_command ? 1u : 0u);
    Put8(desc, 17, module_pointer);
    Put16(desc, 18, length);
    Put32(desc, 20, offset & 0xFFFFFFu);
    if (opcode == oxar_aqc_opc_nvm_read)
        SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, length);
    else if (opcode == oxar_aqc_opc_nvm_update)
        SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD, length);
    return Send(hw, &desc, data, opcode == oxar_aqc_opc_nvm_erase ? 0 : length, details);
}

} // namespace oxar_common_local

BOOLEAN oxar_is_vf(const oxar_hw* hw) { return hw->device_id == 0xF0A6 ? TRUE : FALSE; }

oxar_status_code oxar_set_mac_type(oxar_hw* hw) {
    oxar_debug(hw, 1, "oxar_set_mac_type\n");
    oxar_status_code status = OXAR_SUCCESS;
    if (hw->vendor_id == 0x8086) {
        if (hw->device_id == 0xF0A5 || hw->device_id == 0xF0A6) {
            hw->mac_type = OXAR_MAC_FPGA;
            hw->is_fpga = TRUE;
        } else {
            hw->mac_type = OXAR_MAC_GENERIC;
        }
    } else {
        status = OXAR_ERR_DEVICE_NOT_SUPPORTED;
    }
    oxar_debug(hw, 2, "oxar_set_mac_type found mac: %d, returns: %d\n", hw->mac_type, status);
    return status;
}

oxar_status_code oxar_init_hw(oxar_hw* hw) {
    oxar_debug(hw, 1, "oxar_init_hw");
    // The DMA and copy services answer before anything relies on them.
    oxar_dma_mem probe{};
    if (oxar_alloc_dma_mem_vorl(hw, &probe, 4096, 0) == nullptr)
        return OXAR_ERR_RESET_FAILED;
    oxar_free_dma_mem_vorl(hw, &probe);
    oxar_init_lock_vorl(&hw->test_lock);
    oxar_acquire_lock_vorl(&hw->test_lock);
    oxar_release_lock_vorl(&hw->test_lock);
    oxar_destroy_lock_vorl(&hw->test_lock);
    void* first = HUX_ALLOC(4096);
    void* second = HUX_ALLOC(8192);
    if (first == nullptr || second == nullptr) {
        HUX_FREE(first);
        HUX_FREE(second);
        return OXAR_ERR_NO_MEMORY;
    }
    oxar_memset_vorl(first, 0xFF, 4096, OXAR_DMA_MEM);
    oxar_memcpy_vorl(second, first, 4096, OXAR_DMA_TO_DMA);
    HUX_FREE(first);
    HUX_FREE(second);
    const oxar_status_code status = oxar_set_mac_type(hw);
    if (status != OXAR_SUCCESS)
        return status;
    hw->port_info.logical_port = static_cast<UINT8>(oxar_rd32(hw, 0x1C0480) & 0x7u);
    hw->pf_id = static_cast<UINT8>(oxar_rd32(hw, 0x9E880) & 0x7u);
    return oxar_init_nvm(hw);
}

oxar_status_code oxar_reset(oxar_hw* hw, INT32 request) {
    UINT32 bit = 0;
    switch (request) {
    case OXAR_RESET_PFR:
        return oxar_pf_reset(hw);
    case OXAR_RESET_CORER:
        bit = 1;
        oxar_debug(hw, 0x40, "%s: CoreR requested\n", "oxar_reset");
        break;
    case OXAR_RESET_GLOBR:
        bit = 2;
        oxar_debug(hw, 0x40, "%s: GlobalR requested\n", "oxar_reset");
        break;
    case OXAR_RESET_EMPR:
        bit = 4;
        oxar_debug(hw, 0x40, "%s: EMP Reset requested\n", "oxar_reset");
        break;
    default:
        oxar_debug(hw, 0x40, "%s: Unknown RESET type requested\n", "oxar_reset");
        return OXAR_ERR_OUT_OF_RANGE;
    }
    oxar_wr32(hw, 0xB8190, oxar_rd32(hw, 0xB8190) | bit);
    (void)oxar_rd32(hw, 0xB612C);
    return OXAR_SUCCESS;
}

oxar_status_code oxar_pf_reset(oxar_hw* hw) {
    const UINT32 delay = oxar_rd32(hw, 0xB8180) & 0x3Fu;
    UINT32 waited = 0;
    while ((oxar_rd32(hw, 0xB8188) & 0x3u) != 0 || delay == 0) {
        if (waited >= delay) {
            oxar_debug(hw, 2, "Global reset polling failed to complete.\n");
            return OXAR_ERR_RESET_FAILED;
        }
        oxar_msec_delay(100);
        ++waited;
    }
    UINT32 polls = 0;
    UINT32 ready = 0;
    for (; polls < 200; ++polls) {
        ready = oxar_rd32(hw, 0xB6008);
        if ((ready & 0x18u) == 0x18u)
            break;
        oxar_msec_delay(10);
    }
    if ((ready & 0x18u) != 0x18u) {
        oxar_debug(hw, 2, "Wait for FW Reset complete timed out.  GLNVM_ULD = 0x%x\n", ready);
        return OXAR_ERR_RESET_FAILED;
    }
    oxar_debug(hw, 2, "Core and Global modules ready. %d\n", static_cast<int>(polls));
    if (waited > 0)
        return OXAR_SUCCESS;
    oxar_wr32(hw, 0x91800, oxar_rd32(hw, 0x91800) | 1u);
    for (UINT32 i = 0; i < 200; ++i) {
        if ((oxar_rd32(hw, 0x91800) & 1u) == 0)
            return OXAR_SUCCESS;
        oxar_msec_delay(1);
    }
    oxar_debug(hw, 2, "PF reset polling failed to complete.\n");
    return OXAR_ERR_RESET_FAILED;
}

oxar_status_code oxar_aq_get_fw_version(oxar_hw* hw, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_get_version);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, details);
    if (status == OXAR_SUCCESS) {
        hw->fw_build = Param32(desc, 20);
        hw->fw_maj_ver = Param8(desc, 25);
        hw->fw_min_ver = Param8(desc, 26);
        hw->api_maj_ver = Param8(desc, 29);
        hw->api_min_ver = Param8(desc, 30);
    }
    return status;
}

oxar_status_code oxar_aq_send_driver_version(oxar_hw* hw, const oxar_driver_version* dv, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (dv == nullptr)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_driver_version);
    desc.flags |= OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD;
    Put8(desc, 16, dv->major_version);
    Put8(desc, 17, dv->minor_version);
    Put8(desc, 18, dv->build_version);
    Put8(desc, 19, dv->subbuild_version);
    UINT16 length = 0;
    while (length < sizeof(dv->driver_string) && dv->driver_string[length] != 0 && dv->driver_string[length] < 0x80)
        ++length;
    UINT8 text[32];
    memcpy(text, dv->driver_string, sizeof(text));
    return Send(hw, &desc, text, length, details);
}

oxar_status_code oxar_aq_queue_shutdown(oxar_hw* hw, BOOLEAN unloading) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_queue_shutdown);
    Put32(desc, 16, unloading ? 2u : 0u);
    return Send(hw, &desc, nullptr, 0, nullptr);
}

oxar_status_code oxar_aq_request_resource(oxar_hw* hw, UINT16 resource, UINT16 access, UINT8 sdp_number,
                                          UINT64* timeout, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_debug(hw, 1, "oxar_aq_request_resource");
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_request_resource);
    Put16(desc, 16, resource);
    Put16(desc, 18, access);
    Put32(desc, 24, sdp_number);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, details);
    if ((status == OXAR_SUCCESS || hw->adminq.sq_last_status == OXAR_AQ_RC_EBUSY) && timeout != nullptr)
        *timeout = Param32(desc, 20);
    return status;
}

oxar_status_code oxar_aq_release_resource(oxar_hw* hw, UINT16 resource, UINT8 sdp_number,
                                          oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_release_resource);
    Put16(desc, 16, resource);
    Put32(desc, 24, sdp_number);
    return Send(hw, &desc, nullptr, 0, details);
}

oxar_status_code oxar_aq_discover_capabilities(oxar_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                               UINT16 opcode, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (opcode != oxar_aqc_opc_list_func_caps && opcode != oxar_aqc_opc_list_dev_caps)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, buff_size);
    const oxar_status_code status = Send(hw, &desc, buff, buff_size, details);
    if (status != OXAR_SUCCESS)
        return status;
    if (data_size != nullptr)
        *data_size = desc.datalen;
    // At most the elements the answer's data and the caller's buffer hold.
    UINT32 count = Param32(desc, 20);
    const UINT32 room = (desc.datalen < buff_size ? desc.datalen : buff_size) / 32u;
    if (count > room)
        count = room;
    oxar_parse_discover_capabilities(hw, buff, count, opcode);
    return status;
}

oxar_status_code oxar_aq_manage_mac_read(oxar_hw* hw, void* buff, UINT16 size, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    // The answer is 24 bytes: a smaller buffer cannot hold the addresses.
    if (buff == nullptr || size < 24)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_manage_mac_read);
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, size);
    const oxar_status_code status = Send(hw, &desc, buff, size, details);
    if (status != OXAR_SUCCESS)
        return status;
    const UINT16 flags = Param16(desc, 16);
    const auto* bytes = static_cast<const UINT8*>(buff);
    if ((flags & 0x10) != 0)
        memcpy(hw->port_info.lan_addr, bytes, 6);
    if ((flags & 0x20) != 0)
        oxar_debug(hw, 2, "%s: Manage MAC read: SAN Address valid\n", "oxar_aq_manage_mac_read");
    if ((flags & 0x40) != 0)
        memcpy(hw->port_info.port_addr, bytes + 12, 6);
    if ((flags & 0x80) != 0)
        memcpy(hw->port_info.wol_addr, bytes + 18, 6);
    return status;
}

oxar_status_code oxar_aq_read_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                  BOOLEAN last_command, oxar_sq_cmd_details* details) {
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_aq_read_nvm");
    return oxar_common_local::NvmCommand(hw, oxar_aqc_opc_nvm_read, module_pointer, offset, length, data, last_command,
                                         details);
}

oxar_status_code oxar_aq_erase_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length,
                                   BOOLEAN last_command, oxar_sq_cmd_details* details) {
    return oxar_common_local::NvmCommand(hw, oxar_aqc_opc_nvm_erase, module_pointer, offset, length, nullptr,
                                         last_command, details);
}

oxar_status_code oxar_aq_update_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                    BOOLEAN last_command, oxar_sq_cmd_details* details) {
    return oxar_common_local::NvmCommand(hw, oxar_aqc_opc_nvm_update, module_pointer, offset, length, data,
                                         last_command, details);
}

void oxar_parse_discover_capabilities(oxar_hw* hw, const void* buff, UINT32 cap_count, UINT16 opcode) {
    if (buff == nullptr)
        return;
    const bool device = opcode == oxar_aqc_opc_list_dev_caps;
    if (!device && opcode != oxar_aqc_opc_list_func_caps)
        return;
    oxar_hw_common_capabilities* caps = device ? &hw->dev_caps.common_cap : &hw->func_caps.common_cap;
    const auto* bytes = static_cast<const UINT8*>(buff);
    for (UINT32 i = 0; i < cap_count; ++i) {
        const UINT8* element = bytes + 32u * i;
        UINT16 id = 0;
        UINT32 n = 0, l = 0, p = 0;
        memcpy(&id, element, 2);
        memcpy(&n, element + 4, 4);
        memcpy(&l, element + 8, 4);
        memcpy(&p, element + 12, 4);
        switch (id) {
        case 0x01:
            caps->switching_mode = n;
            oxar_debug(hw, 2, "HW Capability: Switch mode = %d\n", n);
            break;
        case 0x02:
            caps->mgmt_mode = n;
            caps->mgmt_protocols_mctp = l;
            oxar_debug(hw, 2, "HW Capability: Manageability Mode = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: Mgmt supported proto = %d\n", l);
            break;
        case 0x04:
            caps->os2bmc = n;
            oxar_debug(hw, 2, "HW Capability: OS2BMC = %d\n", n);
            break;
        case 0x05:
            caps->valid_functions = n;
            oxar_debug(hw, 2, "HW Capability: Valid Functions = %d\n", n);
            break;
        case 0x08:
            caps->apm_wol_support = (p & 1u) != 0;
            caps->acpi_prog_method = (p & 2u) != 0;
            caps->proxy_support = (p & 4u) != 0;
            caps->num_wol_proxy_filters = n;
            caps->wol_proxy_vsi_seid = l;
            oxar_debug(hw, 2, "HW Capability: WOL proxy filters = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: WOL proxy VSI seid = %d\n", l);
            break;
        case 0x12:
            caps->sr_iov_1_1 = n == 1;
            oxar_debug(hw, 2, "HW Capability: SR-IOV = %d\n", caps->sr_iov_1_1);
            break;
        case 0x13:
            if (device) {
                hw->dev_caps.num_vfs_exposed = n;
                oxar_debug(hw, 2, "HW Capability: VFs exposed = %d\n", n);
            } else {
                hw->func_caps.num_allocated_vfs = n;
                hw->func_caps.vf_base_id = l;
                oxar_debug(hw, 2, "HW Capability: VFs allocated = %d\n", n);
                oxar_debug(hw, 2, "HW Capability: VF base_id = %d\n", l);
            }
            break;
        case 0x14:
            caps->vmdq = n == 1;
            oxar_debug(hw, 2, "HW Capability: VMDQ = %d\n", caps->vmdq);
            break;
        case 0x15:
            caps->evb_802_1_qbg = n == 1;
            oxar_debug(hw, 2, "HW Capability: 802.1Qbg = %d\n", n);
            break;
        case 0x16:
            caps->evb_802_1_qbh = n == 1;
            oxar_debug(hw, 2, "HW Capability: 802.1Qbh = %d\n", n);
            break;
        case 0x17:
            if (device) {
                hw->dev_caps.num_vsi_allocated_to_host = n;
                oxar_debug(hw, 2, "HW Capability: Dev.VSI cnt = %d\n", n);
            } else {
                hw->func_caps.guaranteed_num_vsi = n;
                oxar_debug(hw, 2, "HW Capability: Func.VSI cnt = %d\n", n);
            }
            break;
        case 0x18:
            caps->dcb = n == 1;
            caps->active_tc_bitmap = l;
            caps->maxtc = p;
            oxar_debug(hw, 2, "HW Capability: DCB = %d\n", caps->dcb);
            oxar_debug(hw, 2, "HW Capability: Active TC bitmap = %d\n", l);
            oxar_debug(hw, 2, "HW Capability: TC Max = %d\n", p);
            break;
        case 0x22:
            caps->iscsi = n == 1;
            oxar_debug(hw, 2, "HW Capability: iSCSI = %d\n", caps->iscsi);
            break;
        case 0x40:
            caps->rss_table_size = n;
            caps->rss_table_entry_width = l;
            oxar_debug(hw, 2, "HW Capability: RSS table size = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: RSS table width = %d\n", l);
            break;
        case 0x41:
            caps->num_rx_q = n;
            caps->rx_q_first_id = p;
            oxar_debug(hw, 2, "HW Capability: Num Rx Qs = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: Rx first queue ID = %d\n", p);
            break;
        case 0x42:
            caps->num_tx_q = n;
            caps->tx_q_first_id = p;
            oxar_debug(hw, 2, "HW Capability: Num Tx Qs = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: Tx first queue ID = %d\n", p);
            break;
        case 0x43:
            caps->num_msix_vectors = n;
            oxar_debug(hw, 2, "HW Capability: MSIX vector count = %d\n", n);
            break;
        case 0x44:
            caps->num_msix_vectors_vf = n;
            oxar_debug(hw, 2, "HW Capability: MSIX VF vector count = %d\n", n);
            break;
        case 0x45:
            if (device) {
                hw->dev_caps.num_flow_director_filters = n;
                oxar_debug(hw, 2, "HW Capability: Dev.fd_filters =%d\n", n);
            } else {
                hw->func_caps.fd_filters_guaranteed = n;
                hw->func_caps.fd_filters_best_effort = l;
                oxar_debug(hw, 2, "HW:func.fd_filters guaranteed= %d\n", n);
                oxar_debug(hw, 2, "HW:func.fd_filters best effort=%d\n", l);
            }
            break;
        case 0x46:
            caps->ieee_1588 = n == 1;
            oxar_debug(hw, 2, "HW Capability: IEEE 1588 = %d\n", caps->ieee_1588);
            break;
        case 0x47:
            caps->max_mtu = n;
            if (device)
                oxar_debug(hw, 2, "HW Capability: Dev.MaxMTU = %d\n", n);
            else
                oxar_debug(hw, 2, "HW Capability: func.MaxMTU = %d\n", n);
            break;
        case 0x51:
            caps->iwarp = n == 1;
            oxar_debug(hw, 2, "HW Capability: iWARP = %d\n", caps->iwarp);
            break;
        case 0x61:
            if (p <= 11)
                caps->led[p] = TRUE;
            oxar_debug(hw, 2, "HW Capability: LED - PIN %d\n", p);
            break;
        case 0x62:
            if (p <= 7)
                caps->sdp[p] = TRUE;
            oxar_debug(hw, 2, "HW Capability: SDP - PIN %d\n", p);
            break;
        case 0x63:
            if (n == 1) {
                caps->mdio_mode = l;
                caps->mdio_port = p;
            }
            oxar_debug(hw, 2, "HW Capability: MDIO port mode = %d\n", l);
            oxar_debug(hw, 2, "HW Capability: MDIO port number = %d\n", p);
            break;
        case 0x64:
            caps->wr_csr_prot = static_cast<UINT64>(l) << 32 | n;
            oxar_debug(hw, 2, "HW Capability: wr_csr_prot = 0x%llX\n",
                       static_cast<unsigned long long>(caps->wr_csr_prot));
            break;
        case 0x70:
            caps->egress_inline_ipsec = n == 1;
            caps->egress_target_select = l;
            oxar_debug(hw, 2, "HW Capability: EGRESS inline_ipsec= %d\n", caps->egress_inline_ipsec);
            oxar_debug(hw, 2, "HW Capability: EGRESS target select = %d\n", l);
            break;
        case 0x71:
            caps->ingress_inline_ipsec = n == 1;
            caps->ingress_target_select = l;
            oxar_debug(hw, 2, "HW Capability: INGRESS inline_ipsec= %d\n", caps->ingress_inline_ipsec);
            oxar_debug(hw, 2, "HW Capability: INGRESS target select = %d\n", l);
            break;
        case 0xF2:
            caps->mgmt_cem = n == 1;
            oxar_debug(hw, 2, "HW Capability: CEM = %d\n", caps->mgmt_cem);
            break;
        default:
            break;
        }
    }
}
