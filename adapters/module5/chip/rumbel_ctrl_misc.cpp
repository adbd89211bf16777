// The engine's small tables (ARP cache, accelerated ports, quad hash, local
// MAC/IP addresses, push pages, the VF power-management function table)
// and the segment-descriptor updates of its object memory.
#include <cstring>

#include "rumbel_ctrl.h"

namespace rumbel_ctrl_misc {

// The highest accepted index, not a count: 4095 passes and 4096 is refused.
constexpr UINT32 kMaxArpIndex = 4095;
constexpr UINT32 kMaxPushIndex = 4095;
constexpr UINT32 kMaxVfIndex = 126;
// Descriptors carried by the entry itself; those beyond it go through cqp->sdbuf.
constexpr UINT32 kSdsInWqe = 3;

// Nothing may be written to the entry after this step, since with post_sq set the engine can
// already be reading it.
rumbel_status_code Finish(rumbel_sc_cqp* cqp, UINT64* wqe, UINT64 header, const char* label, BOOLEAN post_sq) {
    rumbel_cqp_write_header(cqp, wqe, header, label);
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}

// mac_addr[0] in bits 40-47 down to mac_addr[5] in bits 0-7.
UINT64 MacWord(const UINT8 (&mac)[6]) {
    // Each step moves the earlier bytes up by one: 02:00:5E:10:00:01 grows from 0x02 to 0x0200 and
    // ends as 0x02005E100001, with the top 16 bits clear.
    UINT64 word = 0;
    for (UINT8 byte : mac)
        word = word << 8 | byte;
    return word;
}

// Shared by delete and query, which differ only in header_bits. The three ARP commands use one
// opcode: bit 42 means add, bit 44 query, and neither means delete.
rumbel_status_code ArpEntry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index, UINT64 header_bits, const char* label,
                            BOOLEAN post_sq) {
    // Checked before an entry is taken, since the next post would send a taken one even though
    // this call had failed.
    if (arp_index > kMaxArpIndex)
        return RUMBEL_ERR_INVALID_ARP_INDEX;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    const UINT64 header = rumbel_field(arp_index, 0, 16) | rumbel_opcode(RUMBEL_CQP_OP_MANAGE_ARP) | header_bits;
    return Finish(cqp, wqe, header, label, post_sq);
}

} // namespace rumbel_ctrl_misc

rumbel_status_code rumbel_sc_add_arp_cache_entry(rumbel_sc_cqp* cqp, rumbel_add_arp_cache_entry_info* info,
                                                 UINT64 scratch, BOOLEAN post_sq) {
    if (info->arp_index > rumbel_ctrl_misc::kMaxArpIndex)
        return RUMBEL_ERR_INVALID_ARP_INDEX;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 8, rumbel_field(info->reach_max, 0, 32));
    rumbel_set_64bit_val(wqe, 16, rumbel_ctrl_misc::MacWord(info->mac_addr));
    const UINT64 header = rumbel_field(info->arp_index, 0, 16) | rumbel_opcode(RUMBEL_CQP_OP_MANAGE_ARP) | 1ull << 42 |
                          rumbel_bit(info->permanent, 43);
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "ARP_CACHE_ENTRY WQE", post_sq);
}

rumbel_status_code rumbel_sc_del_arp_cache_entry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index,
                                                 BOOLEAN post_sq) {
    return rumbel_ctrl_misc::ArpEntry(cqp, scratch, arp_index, 0, "ARP_CACHE_DEL_ENTRY WQE", post_sq);
}

rumbel_status_code rumbel_sc_query_arp_cache_entry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index,
                                                   BOOLEAN post_sq) {
    return rumbel_ctrl_misc::ArpEntry(cqp, scratch, arp_index, 1ull << 44, "QUERY_ARP_CACHE_ENTRY WQE", post_sq);
}

rumbel_status_code rumbel_sc_manage_apbvt_entry(rumbel_sc_cqp* cqp, rumbel_apbvt_info* info, UINT64 scratch,
                                                BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 16, rumbel_field(info->port, 0, 16));
    // Bit 62 set adds the port and clear removes it, the reverse of the local MAC and push page
    // commands below, where bit 62 marks a removal.
    const UINT64 header = rumbel_opcode(RUMBEL_CQP_OP_MANAGE_APBVT) | rumbel_bit(info->add, 62);
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "MANAGE_APBVT WQE", post_sq);
}

// The entry type decides how much of the quad is used: only an established TCP entry carries the
// source address and port, while other types leave those fields zero.
rumbel_status_code rumbel_sc_manage_qhash_table_entry(rumbel_sc_cqp* cqp, rumbel_qhash_table_info* info, UINT64 scratch,
                                                      BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    const bool established = info->entry_type == RUMBEL_QHASH_TYPE_TCP_ESTABLISHED;
    // The first argument goes on top: pair(0x20010DB8, 1) gives 0x20010DB800000001. The cast has
    // to come before the shift, because shifting a 32-bit value by 32 is undefined.
    auto pair = [](UINT32 high, UINT32 low) { return static_cast<UINT64>(high) << 32 | low; };
    rumbel_set_64bit_val(wqe, 0, rumbel_ctrl_misc::MacWord(info->mac_addr));
    // IPv4 uses only element 0, in the low half of the word at 48. IPv6 spreads four elements over
    // two words, from dest_ip[0] at the top of the word at 56 to dest_ip[3] at the bottom of the
    // one at 48, so the most significant element comes first.
    if (info->ipv4_valid) {
        rumbel_set_64bit_val(wqe, 48, info->dest_ip[0]);
    } else {
        rumbel_set_64bit_val(wqe, 56, pair(info->dest_ip[0], info->dest_ip[1]));
        rumbel_set_64bit_val(wqe, 48, pair(info->dest_ip[2], info->dest_ip[3]));
    }
    // The handle comes from the device, not from the record. A vlan_id left in the record without
    // vlan_valid is dropped here, in step with bit 59 of the header.
    rumbel_set_64bit_val(wqe, 16,
                         rumbel_field(cqp->dev->qs_handle, 0, 10) |
                             (info->vlan_valid ? rumbel_field(info->vlan_id, 32, 12) : 0));
    if (established) {
        if (info->ipv4_valid) {
            rumbel_set_64bit_val(wqe, 32, info->src_ip[0]);
        } else {
            rumbel_set_64bit_val(wqe, 40, pair(info->src_ip[0], info->src_ip[1]));
            rumbel_set_64bit_val(wqe, 32, pair(info->src_ip[2], info->src_ip[3]));
        }
    }
    // Destination port 80 and source port 5000 make 0x13880050 in the low half; the queue pair
    // number starts at bit 32.
    rumbel_set_64bit_val(wqe, 8,
                         rumbel_field(info->dest_port, 0, 16) |
                             (established ? rumbel_field(info->src_port, 16, 16) : 0) |
                             rumbel_field(info->qp_num, 32, 18));
    const UINT64 header = rumbel_opcode(RUMBEL_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY) |
                          rumbel_field(info->entry_type, 42, 3) | rumbel_bit(info->vlan_valid, 59) |
                          rumbel_bit(info->ipv4_valid, 60) | rumbel_field(info->manage, 61, 2);
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "MANAGE_QHASH WQE", post_sq);
}

rumbel_status_code rumbel_sc_alloc_local_mac_ipaddr_entry(rumbel_sc_cqp* cqp, UINT64 scratch, BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // The opcode goes out without an operand: no index is passed in, whereas add and delete below
    // each name one.
    return rumbel_ctrl_misc::Finish(cqp, wqe, rumbel_opcode(RUMBEL_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY),
                                    "ALLOCATE_LOCAL_MAC_IPADDR WQE", post_sq);
}

rumbel_status_code rumbel_sc_add_local_mac_ipaddr_entry(rumbel_sc_cqp* cqp, rumbel_local_mac_ipaddr_entry_info* info,
                                                        UINT64 scratch, BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 32, rumbel_ctrl_misc::MacWord(info->mac_addr));
    // With bits 61 and 62 clear this opcode adds; delete uses the same opcode and sets bit 62.
    const UINT64 header = rumbel_field(info->entry_idx, 0, 6) | rumbel_opcode(RUMBEL_CQP_OP_MANAGE_LOC_MAC_IP_TABLE);
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "ADD_LOCAL_MAC_IPADDR WQE", post_sq);
}

rumbel_status_code rumbel_sc_del_local_mac_ipaddr_entry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 entry_idx,
                                                        UINT8 ignore_ref_count, BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    const UINT64 header = rumbel_field(entry_idx, 0, 6) | rumbel_opcode(RUMBEL_CQP_OP_MANAGE_LOC_MAC_IP_TABLE) |
                          rumbel_bit(ignore_ref_count, 61) | 1ull << 62;
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "DEL_LOCAL_MAC_IPADDR WQE", post_sq);
}

rumbel_status_code rumbel_sc_manage_push_page(rumbel_sc_cqp* cqp, rumbel_cqp_manage_push_page_info* info,
                                              UINT64 scratch, BOOLEAN post_sq) {
    if (info->push_idx > rumbel_ctrl_misc::kMaxPushIndex)
        return RUMBEL_ERR_INVALID_PUSH_PAGE_INDEX;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 16, rumbel_field(info->qs_handle, 0, 16));
    const UINT64 header = rumbel_field(info->push_idx, 0, 10) | rumbel_opcode(RUMBEL_CQP_OP_MANAGE_PUSH_PAGES) |
                          rumbel_bit(info->free_page, 62);
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "MANAGE_PUSH_PAGES WQE", post_sq);
}

rumbel_status_code rumbel_sc_manage_hmc_pm_func_table(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 vf_index,
                                                      BOOLEAN free_pm_fcn, BOOLEAN post_sq) {
    if (vf_index > rumbel_ctrl_misc::kMaxVfIndex)
        return RUMBEL_ERR_INVALID_VF_ID;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // The largest accepted index, 126, fits the 7-bit field, so no accepted value is cut.
    const UINT64 header = rumbel_field(vf_index, 0, 7) | rumbel_opcode(RUMBEL_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE) |
                          rumbel_bit(free_pm_fcn, 62);
    return rumbel_ctrl_misc::Finish(cqp, wqe, header, "MANAGE_HMC_PM_FUNC_TABLE WQE", post_sq);
}

// Fills an entry without posting it. Both callers below post it themselves: rumbel_update_pe_sds
// returns right after that, rumbel_update_sds_noccq waits for the tail register to move.
rumbel_status_code cqp_sds_wqe_fill(rumbel_sc_cqp* cqp, rumbel_update_sds_info* info, UINT64 scratch) {
    // The entry holds three descriptors and the SD buffer eight more: a
    // larger count would run past the buffer.
    if (info->cnt > RUMBEL_MAX_SD_ENTRIES)
        return RUMBEL_ERR_INVALID_SIZE;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    std::memset(wqe, 0, RUMBEL_CQP_WQE_BYTES);
    // With cnt 5, three descriptors go in the entry, entry[3] and entry[4] are copied to the
    // buffer, and the header count is 2. With cnt 2 both fit, the buffer is left alone and the
    // count is 0.
    const UINT32 in_wqe = info->cnt < rumbel_ctrl_misc::kSdsInWqe ? info->cnt : rumbel_ctrl_misc::kSdsInWqe;
    const UINT32 in_buffer = info->cnt - in_wqe;
    UINT64 word2 = rumbel_field(info->hmc_fn_id, 0, 6);
    if (in_buffer > 0) {
        // The queue pair has a single such buffer and each larger update overwrites it, so the
        // engine must have finished reading the previous contents.
        std::memcpy(cqp->sdbuf.va, &info->entry[rumbel_ctrl_misc::kSdsInWqe], in_buffer * sizeof(update_sd_entry));
        // The function id sits in bits 0-5 of the same word, so the buffer's address must have
        // those bits clear; its alignment provides that.
        word2 |= cqp->sdbuf.pa;
    }
    rumbel_set_64bit_val(wqe, 16, word2);
    // These are separate tests, not alternatives: with three descriptors all three blocks run. The
    // slots start at byte offsets 0, 32 and 48 because 16 and 24 hold the buffer word and the
    // header. Slots 1 and 2 carry bit 63, slot 0 does not.
    if (in_wqe >= 3) {
        rumbel_set_64bit_val(wqe, 48, rumbel_field(info->entry[2].cmd, 0, 32) | 1ull << 63);
        rumbel_set_64bit_val(wqe, 56, info->entry[2].data);
    }
    if (in_wqe >= 2) {
        rumbel_set_64bit_val(wqe, 32, rumbel_field(info->entry[1].cmd, 0, 32) | 1ull << 63);
        rumbel_set_64bit_val(wqe, 40, info->entry[1].data);
    }
    if (in_wqe >= 1) {
        rumbel_set_64bit_val(wqe, 0, rumbel_field(info->entry[0].cmd, 0, 32));
        rumbel_set_64bit_val(wqe, 8, info->entry[0].data);
    }
    const UINT64 header = rumbel_field(in_buffer, 0, 4) | rumbel_opcode(RUMBEL_CQP_OP_UPDATE_PE_SDS);
    rumbel_cqp_write_header(cqp, wqe, header, "UPDATE_PE_SDS WQE");
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_update_pe_sds(rumbel_sc_dev* dev, rumbel_update_sds_info* info, UINT64 scratch) {
    const rumbel_status_code status = cqp_sds_wqe_fill(dev->cqp, info, scratch);
    return status == RUMBEL_SUCCESS ? rumbel_sc_cqp_post_sq(dev->cqp) : status;
}

// Installed as process_cqp_sds by create, and again once the control CEQ is destroyed. It blocks
// until the tail moves, the error bit shows or RUMBEL_POLL_FPM tries have passed.
rumbel_status_code rumbel_update_sds_noccq(rumbel_sc_dev* dev, rumbel_update_sds_info* info) {
    rumbel_sc_cqp* cqp = dev->cqp;
    // The tail first: a CQP in error refuses the update before its entry is
    // taken (the next post would send it).
    UINT32 tail = 0;
    if (rumbel_cqp_read_tail(cqp, &tail) != RUMBEL_SUCCESS)
        return RUMBEL_ERR_CQP_COMPL_ERROR;
    const rumbel_status_code status = cqp_sds_wqe_fill(cqp, info, 0);
    if (status != RUMBEL_SUCCESS)
        return status;
    (void)rumbel_sc_cqp_post_sq(cqp);
    // The old tail is needed here: a value read after the post might already include this command,
    // and the wait would then look for a change that has already happened.
    return rumbel_cqp_poll_registers(cqp, tail, RUMBEL_POLL_FPM);
}
