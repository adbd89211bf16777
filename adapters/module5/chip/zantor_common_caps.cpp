// Capability discovery: the list command and the parse of its 32-byte
// elements into the device's or the function's capability record, with the
// port count and the function's partition derived from them.
#include <algorithm>
#include <bit>

#include "zantor_aq_params.h"
#include "zantor_common.h"

// Asks the firmware for its list of capabilities and turns the answer into fields of the hardware
// structure. The first function sends the list command with the caller's buffer and, on success,
// hands that buffer to the second with the element count taken from the reply. The second picks
// the device's or the function's record by the same opcode, walks the elements and stores each
// known id. It then reads four port registers with further firmware commands and works out the
// port count, partition number and partition count, which live in the shared hardware structure
// rather than in either record.
zantor_status_code zantor_aq_discover_capabilities(zantor_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                                   UINT16 list_type_opc, zantor_cd* cmd_details) {
    // Refused before anything is sent, so data_size and both capability records keep their old
    // contents.
    if (list_type_opc != zantor_aqc_opc_list_func_capabilities && list_type_opc != zantor_aqc_opc_list_dev_capabilities)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, list_type_opc);
    zantor_flags_out(&desc, buff_size);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, buff, buff_size, cmd_details);
    // A buffer too small for the list is answered with the size it needs.
    *data_size = desc.datalen;
    // By now data_size has been written for success and failure alike, so a caller can allocate
    // that many bytes and call again. The capability records are not touched on failure.
    if (status != ZANTOR_SUCCESS)
        return status;
    // The reply comes back in the descriptor that carried the request, and offset 4 holds the
    // number of elements. The buffer size goes along so that the parser can limit that number.
    zantor_parse_discover_capabilities(hw, buff, zantor_get32(&desc, 4), list_type_opc, buff_size);
    return status;
}

// Fills one record from a raw element list. It can be called directly on a buffer obtained
// elsewhere, but it also sends register reads through hw, so the command queue must be usable at
// that point.
void zantor_parse_discover_capabilities(zantor_hw* hw, void* buff, UINT32 cap_count, UINT16 list_type_opc,
                                        UINT32 buff_size) {
    // The opcode that requested the list also selects the record to fill. Any other opcode returns
    // here, before the port count and partition fields are recalculated.
    zantor_hw_capabilities* p = nullptr;
    if (list_type_opc == zantor_aqc_opc_list_dev_capabilities)
        p = &hw->dev_caps;
    else if (list_type_opc == zantor_aqc_opc_list_func_capabilities)
        p = &hw->func_caps;
    else
        return;

    // The count is the firmware's: never more elements than the buffer holds.
    const UINT32 count = std::min<UINT32>(cap_count, buff_size / sizeof(zantor_aqc_list_capabilities_element_resp));
    // The pointer advances one whole element per pass. A 4096-byte buffer holds 4096 / 32 = 128
    // elements, so a reported count of 200 is cut to 128, and a trailing part of an element is not
    // read.
    const auto* cap = static_cast<const zantor_aqc_list_capabilities_element_resp*>(buff);
    for (UINT32 i = 0; i < count; i++, cap++) {
        const UINT32 number = cap->number;
        const UINT32 logical_id = cap->logical_id;
        const UINT32 phys_id = cap->phys_id;
        const UINT8 major_rev = cap->major_rev;
        // Elements are matched by id alone, so their order in the list matters only where two of
        // them write the same field. The meaning of number, logical_id and phys_id changes with
        // the id.
        switch (cap->id) {
        case 0x01:
            p->switch_mode = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Switch mode = %d\n", p->switch_mode);
            break;
        case 0x02:
            p->management_mode = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Management Mode = %d\n", p->management_mode);
            break;
        case 0x03:
            p->npar_enable = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: NPAR enable = %d\n", p->npar_enable);
            break;
        case 0x04:
            p->os2bmc = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: OS2BMC = %d\n", p->os2bmc);
            break;
        case 0x05:
            p->valid_functions = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Valid Functions = %d\n", p->valid_functions);
            break;
        case 0x08:
            // These two values go to hw and not to the selected record, so the device list and the
            // function list share them and the list parsed last wins. Both are narrowed to 16
            // bits.
            hw->num_wol_proxy_filters = static_cast<UINT16>(number);
            hw->wol_proxy_vsi_seid = static_cast<UINT16>(logical_id);
            // Here phys_id is a set of bits, not an identifier. A value of 0x5 gives APM support
            // and proxy support, and selects the HW_BENZIK method because bit 0x2 is clear.
            p->apm_wol_support = (phys_id & 0x1) != 0 ? TRUE : FALSE;
            p->acpi_prog_method = (phys_id & 0x2) != 0 ? ZANTOR_ACPI_PROGRAMMING_METHOD_AQC_MISTROVA
                                                       : ZANTOR_ACPI_PROGRAMMING_METHOD_HW_BENZIK;
            p->proxy_support = (phys_id & 0x4) != 0 ? TRUE : FALSE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: WOL proxy filters = %d\n", hw->num_wol_proxy_filters);
            break;
        case 0x12:
            // The flag is only raised here. Any number other than 1 leaves the value the record
            // already had, and the same holds for the other flags guarded by this test.
            if (number == 1)
                p->sr_iov_1_1 = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: SR-IOV = %d\n", p->sr_iov_1_1);
            break;
        case 0x13:
            p->num_vfs = number;
            p->vf_base_id = logical_id;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: VF count = %d\n", p->num_vfs);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: VF base_id = %d\n", p->vf_base_id);
            break;
        case 0x14:
            if (number == 1)
                p->vmdq = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: VMDQ = %d\n", p->vmdq);
            break;
        case 0x15:
            if (number == 1)
                p->evb_802_1_qbg = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: 802.1Qbg = %d\n", number);
            break;
        case 0x16:
            if (number == 1)
                p->evb_802_1_qbh = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: 802.1Qbh = %d\n", number);
            break;
        case 0x17:
            p->num_vsis = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: VSI count = %d\n", p->num_vsis);
            break;
        case 0x18:
            // The traffic class map and maximum are stored only together with the flag, so they
            // keep their earlier values when number is not 1. The trace below prints logical_id
            // itself, which may then differ from the stored map.
            if (number == 1) {
                p->dcb = TRUE;
                p->enabled_tcmap = logical_id;
                p->maxtc = phys_id;
            }
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: DCB = %d\n", p->dcb);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: TC Mapping = %d\n", logical_id);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: TC Max = %d\n", p->maxtc);
            break;
        case 0x21:
            if (number == 1)
                p->fcoe = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: FCOE = %d\n", p->fcoe);
            break;
        case 0x22:
            if (number == 1)
                p->iscsi = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: iSCSI = %d\n", p->iscsi);
            break;
        case 0x40:
            // The presence of the element is what signals RSS. The number is the table size and
            // does not switch the feature on or off.
            p->rss = TRUE;
            p->rss_table_size = number;
            p->rss_table_entry_width = logical_id;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: RSS = %d\n", p->rss);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: RSS table size = %d\n", p->rss_table_size);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: RSS table width = %d\n", p->rss_table_entry_width);
            break;
        case 0x41:
            p->num_rx_qp = number;
            // The receive and transmit queue elements both write base_queue, so if a list carries
            // both, the later one decides.
            p->base_queue = phys_id;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Rx QP = %d\n", number);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: base_queue = %d\n", p->base_queue);
            break;
        case 0x42:
            p->num_tx_qp = number;
            p->base_queue = phys_id;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Tx QP = %d\n", p->num_tx_qp);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: base_queue = %d\n", p->base_queue);
            break;
        case 0x43:
            p->num_msix_vectors = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: MSIX vector count = %d\n", p->num_msix_vectors);
            break;
        case 0x44:
            p->num_msix_vectors_vf = number;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: MSIX VF vector count = %d\n", p->num_msix_vectors_vf);
            break;
        case 0x45:
            // As with RSS, the element's presence sets the flag, while number and logical_id give
            // the guaranteed and best-effort filter counts.
            p->fd = TRUE;
            p->fd_filters_guaranteed = number;
            p->fd_filters_best_effort = logical_id;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Flow Director = 1\n");
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Guaranteed FD filters = %d\n",
                         p->fd_filters_guaranteed);
            break;
        case 0x46:
            if (number == 1)
                p->ieee_1588 = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: IEEE 1588 = %d\n", p->ieee_1588);
            break;
        case 0x51:
            if (number == 1)
                p->iwarp = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: iWARP = %d\n", p->iwarp);
            break;
        case 0x61:
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: LED - PIN %d\n", phys_id);
            // The pin number comes from the firmware and is used as an array index, so a pin at or
            // beyond the array size is only traced.
            if (phys_id < ZANTOR_HW_CAP_MAX_GPIO)
                p->led[phys_id] = TRUE;
            break;
        case 0x62:
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: SDP - PIN %d\n", phys_id);
            if (phys_id < ZANTOR_HW_CAP_MAX_GPIO)
                p->sdp[phys_id] = TRUE;
            break;
        case 0x63:
            if (number == 1) {
                p->mdio_port_num = phys_id;
                p->mdio_port_mode = logical_id;
            }
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: MDIO port number = %d\n", p->mdio_port_num);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: MDIO port mode = %d\n", p->mdio_port_mode);
            break;
        case 0x64:
            // Joins two 32-bit halves. The cast before the shift keeps the upper half: number 0x1
            // and logical_id 0x2 give 0x200000001. The trace prints just the low 16 bits.
            p->wr_csr_prot = number | static_cast<UINT64>(logical_id) << 32;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: wr_csr_prot = 0x%llX\n\n",
                         static_cast<unsigned long long>(p->wr_csr_prot & 0xFFFF));
            break;
        case 0x80:
            // Each bit controls its own flag, so a number of 3 sets both, and a clear bit leaves
            // its flag as it was.
            if ((number & 0x1) != 0)
                p->sec_rev_disabled = TRUE;
            if ((number & 0x2) != 0)
                p->update_disabled = TRUE;
            break;
        case 0xF1:
            // The revision decides how number is read. Revision 1 treats it as a plain value,
            // where 1 means both enabled and capable. Other revisions use bit 0x1 for enabled and
            // bit 0x2 for capable, so 2 means capable but not enabled, whereas revision 1 would
            // set neither flag for it.
            if (major_rev == 1) {
                if (number == 1) {
                    p->sarvix_enable = TRUE;
                    p->sarvix_capable = TRUE;
                }
            } else {
                if ((number & 0x1) != 0)
                    p->sarvix_enable = TRUE;
                if ((number & 0x2) != 0)
                    p->sarvix_capable = TRUE;
            }
            p->sarvix_mode = logical_id;
            p->sarvix_status = phys_id;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Sarvix mode = %d\n", p->sarvix_mode);
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: Sarvix status = %d\n", p->sarvix_status);
            break;
        case 0xF2:
            if (number == 1)
                p->mgmt_cem = TRUE;
            zantor_debug(hw, ZANTOR_DEBUG_INIT, "HW Capability: CEM = %d\n", p->mgmt_cem);
            break;
        // Unknown ids are passed over, so a list with additional elements still parses to its end.
        default:
            break;
        }
    }

    // FCoE is not offered by this layer, whatever the list says.
    if (p->fcoe)
        zantor_debug(hw, ZANTOR_DEBUG_ALL, "device is FCoE capable\n");
    p->fcoe = FALSE;

    // Ports whose disable bit is clear; a failed read leaves the value 0.
    hw->num_ports = 0;
    for (const UINT32 reg : {0xB8120u, 0xB8124u, 0xB8128u, 0xB812Cu}) {
        UINT64 port_cfg = 0;
        (void)zantor_aq_debug_read_register(hw, reg, &port_cfg, nullptr);
        // A port whose read failed still has the value 0 and is therefore counted as enabled. The
        // count reaches 0 only if all four reads return the disable bit set.
        if ((port_cfg & 0x1) == 0)
            hw->num_ports++;
    }

    // With no enabled port the function belongs to no partition.
    if (hw->num_ports != 0) {
        // Each set bit of valid_functions is one function. With a mask of 0xFF and 2 ports there
        // are 8 / 2 = 4 partitions, and pf_id 5 falls in partition 5 / 2 + 1 = 3. Partition
        // numbers start at 1, which keeps 0 free for the case without ports. The divisions round
        // down.
        const UINT32 functions = static_cast<UINT32>(std::popcount(p->valid_functions));
        hw->partition_id = static_cast<UINT16>(hw->pf_id / hw->num_ports + 1);
        hw->num_partitions = static_cast<UINT16>(functions / hw->num_ports);
    } else {
        hw->partition_id = 0;
        hw->num_partitions = 0;
    }

    // A fixed value, set in whichever record was selected and not taken from the list.
    p->rx_buf_chain_len = 5;
}
