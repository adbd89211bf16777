// Queue pairs and completion queues on the control path: their privileged
// initialisation, the queue-pair host context, the commands that create,
// modify, destroy, flush, upload, suspend and resume queue pairs and
// create, modify and destroy completion queues, and the connection-setup
// entries written at the start of a queue pair's send ring.
#include "rumbel_ctrl.h"

namespace rumbel_ctrl_qp {

// The state in which rumbel_sc_qp_modify honours dont_send_fin and dont_send_term; for another
// next_iwarp_state both requests are dropped from the header.
constexpr UINT32 kIwarpStateTerminate = 5;

// With virtual mapping a queue is described by page-list entries, and what is checked here is the
// index of the first one. A device whose HMC info or object table is not set up yet has no valid
// index, so the answer is false and not a null dereference. The bound is exclusive: with a cnt of
// 100, index 99 passes and 100 is refused.
bool PblIndexValid(const rumbel_sc_dev* dev, UINT64 index) {
    const rumbel_hmc_info* hmc = dev->hmc_info;
    return hmc != nullptr && hmc->hmc_obj != nullptr && index < hmc->hmc_obj[RUMBEL_HMC_IW_PBLE].cnt;
}

// The control queue is reached through qp->pd, which rumbel_sc_qp_init sets, so a queue pair has
// to be initialised before a command that uses this helper.
rumbel_sc_cqp* QpCqp(const rumbel_sc_qp* qp) { return qp->pd->dev->cqp; }

// Last step of the commands here that take an entry from the CQP ring. The header goes in after
// the other words are filled, and with post_sq FALSE the entry stays in the ring unsent, so that a
// later post sends it together with others. With post_sq TRUE the result is that of the post, not
// of the command's completion.
rumbel_status_code Finish(rumbel_sc_cqp* cqp, UINT64* wqe, UINT64 header, const char* label, BOOLEAN post_sq) {
    rumbel_cqp_write_header(cqp, wqe, header, label);
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}

// Words 2 and 5 of the create, modify and destroy entries.
void QpAddresses(const rumbel_sc_qp* qp, UINT64* wqe) {
    // Offsets are in bytes, so 16 is word 2 and 40 is word 5. Both addresses were stored by
    // rumbel_sc_qp_init.
    rumbel_set_64bit_val(wqe, 16, qp->hw_host_ctx_pa);
    rumbel_set_64bit_val(wqe, 40, qp->shadow_area_pa);
}

// Builds the low half of a completion queue command's header: the queue's id from bit 0 and, if it
// is valid, the event queue's id from bit 24. For cq_id 5 and ceq_id 2 the result is 0x02000005.
// The ids are parameters, not read from the record, because rumbel_sc_cq_modify works out the
// event queue id for itself.
UINT64 CqIdWord(UINT32 cq_id, BOOLEAN ceq_id_valid, UINT32 ceq_id) {
    UINT64 id = cq_id;
    // An id that is not valid leaves bits 24 to 30 zero; the command's header also carries
    // ceq_id_valid as bit 49, which tells that case from event queue 0.
    if (ceq_id_valid)
        id |= rumbel_field(ceq_id, 24, 7);
    return rumbel_field(id, 0, 32);
}

// A connection-setup entry at unit 0 of the send ring, its header last.
void WriteSetupEntry(rumbel_sc_qp* qp, UINT64 word0, UINT64 word1, UINT64 header, const char* label) {
    // The entry goes to unit 0 and the ring's head is not moved, so this suits connection setup,
    // before ordinary work is placed there; later it would overwrite a work request. No doorbell
    // is rung here.
    UINT64* wqe = qp->qp_uk.sq_base[0].elem;
    rumbel_set_64bit_val(wqe, 0, word0);
    rumbel_set_64bit_val(wqe, 8, word1);
    rumbel_set_64bit_val(wqe, 16, 0);
    // The polarity bit marks the entry as belonging to the current pass over the ring, so words 0
    // to 2 must be in place before this write.
    rumbel_set_64bit_val(wqe, 24, header | rumbel_polarity_bit(qp->qp_uk.swqe_polarity));
    rumbel_debug_buf(qp->dev, RUMBEL_DEBUG_WQE, label, wqe, 32);
}

} // namespace rumbel_ctrl_qp

// Fills the privileged record from info, lets the user-level init set up qp_uk, derives the
// encoded ring sizes from that and enters the queue pair in the device's tracking last. A failure
// before that step leaves qp partly filled but not tracked, so it must not be used for commands.
rumbel_status_code rumbel_sc_qp_init(rumbel_sc_qp* qp, rumbel_qp_init_info* info) {
    rumbel_sc_dev* dev = info->pd->dev;
    qp->dev = dev;
    qp->sq_pa = info->sq_pa;
    qp->rq_pa = info->rq_pa;
    qp->hw_host_ctx_pa = info->host_ctx_pa;
    qp->q2_pa = info->q2_pa;
    qp->shadow_area_pa = info->shadow_area_pa;
    qp->q2_buf = info->q2;
    qp->pd = info->pd;
    qp->hw_host_ctx = info->host_ctx;
    // The doorbell address has to be in the init info before the user-level init below receives
    // it.
    info->qp_uk_init_info.wqe_alloc_reg = rumbel_doorbell(dev, RUMBEL_WQE_ALLOC);
    rumbel_status_code status = dev->dev_uk.ops_uk.iwarp_qp_uk_init(&qp->qp_uk, &info->qp_uk_init_info);
    if (status != RUMBEL_SUCCESS)
        return status;
    qp->virtual_map = info->virtual_map;
    // Under virtual mapping sq_pa and rq_pa hold page-list indexes instead of addresses, which is
    // why they are checked against the page-list count. Without it they are taken as they are.
    if (qp->virtual_map &&
        (!rumbel_ctrl_qp::PblIndexValid(dev, info->sq_pa) || !rumbel_ctrl_qp::PblIndexValid(dev, info->rq_pa)))
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    // All bits set, so the handle differs from null as well as from an ordinary pointer until a
    // stream is attached.
    qp->llp_stream_handle = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
    // Type 0 means that the caller left it open and becomes 1; another value is kept.
    qp->qp_type = info->type != 0 ? info->type : 1;
    // The ring size is read from qp_uk, so this must follow the successful user-level init.
    qp->hw_sq_size = rumbel_get_encoded_wqe_size(qp->qp_uk.sq_ring.size, FALSE);
    rumbel_debug(dev, RUMBEL_DEBUG_WQE, "%s: hw_sq_size[%04d] sq_ring.size[%04d]\n", __func__, qp->hw_sq_size,
                 qp->qp_uk.sq_ring.size);
    UINT8 wqe_size = 0;
    // The receive entry's size in bytes follows from the largest fragment count it must hold; a
    // count that the conversion refuses ends the init here.
    status = rumbel_fragcnt_to_wqesize_rq(qp->qp_uk.max_rq_frag_cnt, &wqe_size);
    if (status != RUMBEL_SUCCESS)
        return status;
    // The receive ring is counted in 32-byte units before it is encoded. With an rq_size of 128
    // and entries of 64 bytes, 128 * (64 / 32) gives 256 units.
    qp->hw_rq_size = rumbel_get_encoded_wqe_size(qp->qp_uk.rq_size * (wqe_size / 32u), FALSE);
    rumbel_debug(dev, RUMBEL_DEBUG_WQE, "%s: hw_rq_size[%04d] qp_uk.rq_size[%04d] wqe_size[%04d]\n", __func__,
                 qp->hw_rq_size, qp->qp_uk.rq_size, wqe_size);
    qp->sq_tph_val = info->sq_tph_val;
    qp->rq_tph_val = info->rq_tph_val;
    qp->sq_tph_en = info->sq_tph_en;
    qp->rq_tph_en = info->rq_tph_en;
    qp->rcv_tph_en = info->rcv_tph_en;
    qp->xmit_tph_en = info->xmit_tph_en;
    // The queue set handle and the exception queue are copied from the device at this moment; a
    // later change in the device does not reach this queue pair. rumbel_sc_qp_setctx writes both
    // into the context, and rumbel_sc_resume_qp sends the handle again.
    qp->qs_handle = dev->qs_handle;
    qp->exception_lan_queue = dev->exception_lan_queue;
    // Tracking comes last so that the device never holds a queue pair whose init failed.
    // rumbel_sc_qp_destroy takes it out again.
    return rumbel_dev_track_qp(dev, qp) ? RUMBEL_SUCCESS : RUMBEL_ERR_NO_MEMORY;
}

// Writes the host context into qp_ctx, which must hold at least the 248 bytes dumped at the end.
// Words 0, 3 and 7 mix bits from the queue pair, the iWARP block and the TCP block, so they are
// gathered in locals and stored once. Words that belong solely to a block not marked valid are
// left untouched, so their content is whatever the buffer held before.
rumbel_status_code rumbel_sc_qp_setctx(rumbel_sc_qp* qp, UINT64* qp_ctx, rumbel_qp_host_ctx_info* info) {
    // These bits do not depend on the optional blocks. The gaps, such as bits 0 to 7, are filled
    // below from the iWARP and TCP data.
    UINT64 word0 = rumbel_field(qp->qp_uk.rq_wqe_size, 8, 2) | rumbel_bit(qp->rcv_tph_en, 28) |
                   rumbel_bit(qp->xmit_tph_en, 29) | rumbel_bit(qp->rq_tph_en, 30) | rumbel_bit(qp->sq_tph_en, 31) |
                   rumbel_field(info->push_idx, 32, 10) | rumbel_bit(info->push_mode_en, 47);
    // The encoded ring sizes take bits 8 to 15, between the TTL in bits 0 to 7 and the MAC address
    // index from bit 16.
    UINT64 word3 = rumbel_field(qp->hw_rq_size, 8, 4) | rumbel_field(qp->hw_sq_size, 12, 4);
    UINT64 word7 = 0;
    rumbel_set_64bit_val(qp_ctx, 8, qp->sq_pa);
    rumbel_set_64bit_val(qp_ctx, 16, qp->rq_pa);
    rumbel_set_64bit_val(qp_ctx, 136, rumbel_field(info->send_cq_num, 0, 17) | rumbel_field(info->rcv_cq_num, 32, 17));
    rumbel_set_64bit_val(qp_ctx, 168, info->qp_compl_ctx);
    rumbel_set_64bit_val(qp_ctx, 176,
                         rumbel_field(qp->sq_tph_val, 0, 8) | rumbel_field(qp->rq_tph_val, 8, 8) |
                             rumbel_field(qp->qs_handle, 16, 10) | rumbel_field(qp->exception_lan_queue, 32, 12));
    // The flag vouches for the pointer: iwarp_info is dereferenced here without a null check, so
    // the caller sets both together.
    if (info->iwarp_info_valid) {
        const rumbelarp_offload_info* iw = info->iwarp_info;
        // The two protocol versions sit at opposite ends of word 0, one in bits 0 and 1, the other
        // in bits 62 and 63.
        word0 |= rumbel_field(iw->ddp_ver, 0, 2) | rumbel_field(iw->rdmap_ver, 62, 2);
        word7 |= rumbel_field(iw->pd_id, 48, 15);
        rumbel_set_64bit_val(qp_ctx, 144, qp->q2_pa);
        rumbel_set_64bit_val(qp_ctx, 152, rumbel_field(iw->last_byte_sent, 0, 8));
        rumbel_set_64bit_val(qp_ctx, 160,
                             rumbel_field(iw->ord_size, 0, 7) | rumbel_field(iw->ird_size, 16, 2) |
                                 rumbel_bit(iw->wr_rdresp_en, 20) | rumbel_bit(iw->rd_enable, 21) |
                                 rumbel_bit(iw->snd_mark_en, 22) | rumbel_bit(iw->bind_en, 23) |
                                 rumbel_bit(iw->fast_reg_en, 24) | rumbel_bit(iw->priv_mode_en, 25) |
                                 rumbel_field(iw->iwarp_mode, 28, 1) | rumbel_bit(iw->rcv_mark_en, 29) |
                                 rumbel_bit(iw->align_hdrs, 30) | rumbel_bit(iw->rcv_no_mpa_crc, 31) |
                                 rumbel_field(iw->rcv_mark_offset, 33, 9) | rumbel_field(iw->snd_mark_offset, 48, 9));
    }
    // As with the iWARP block, tcp_info has to be a valid pointer when its flag is set. Without
    // this block the TCP bits of words 0, 3 and 7 are written as zero.
    if (info->tcp_info_valid) {
        const rumbel_tcp_offload_info* tcp = info->tcp_info;
        word0 |= rumbel_bit(tcp->ipv4, 3) | rumbel_bit(tcp->no_nagle, 4) | rumbel_bit(tcp->insert_vlan_tag, 5) |
                 rumbel_bit(tcp->time_stamp, 7) | rumbel_field(tcp->cwnd_inc_limit, 12, 2) |
                 rumbel_bit(tcp->drop_ooo_seg, 15) | rumbel_field(tcp->dup_ack_thresh, 16, 3);
        word3 |= rumbel_field(tcp->ttl, 0, 8) | rumbel_field(tcp->src_mac_addr_idx, 16, 7) |
                 rumbel_bit(tcp->avoid_stretch_ack, 23) | rumbel_field(tcp->tos, 24, 8) |
                 rumbel_field(tcp->src_port, 32, 16) | rumbel_field(tcp->dst_port, 48, 16);
        word7 |= rumbel_field(tcp->flow_label, 0, 20) | rumbel_bit(tcp->wscale, 20) |
                 rumbel_bit(tcp->ignore_tcp_opt, 22) | rumbel_bit(tcp->ignore_tcp_uns_opt, 23) |
                 rumbel_field(tcp->tcp_state, 28, 4) | rumbel_field(tcp->rcv_wscale, 32, 4) |
                 rumbel_field(tcp->snd_wscale, 40, 4);
        // Packs two 32-bit values into one context word, the first in the low half: pair(1, 2)
        // gives 0x0000000200000001. The widening casts come before the shift, since shifting a
        // 32-bit value by 32 is undefined.
        auto pair = [](UINT32 low, UINT32 high) { return static_cast<UINT64>(low) | static_cast<UINT64>(high) << 32; };
        // The address parts run backwards: part 3 is in the low half of the first word and part 0
        // in the high half of the second. The local address further down uses the same order.
        rumbel_set_64bit_val(qp_ctx, 32, pair(tcp->dest_ip_addr3, tcp->dest_ip_addr2));
        rumbel_set_64bit_val(qp_ctx, 40, pair(tcp->dest_ip_addr1, tcp->dest_ip_addr0));
        rumbel_set_64bit_val(qp_ctx, 48,
                             rumbel_field(tcp->snd_mss, 16, 14) | rumbel_field(tcp->vlan_tag, 32, 16) |
                                 rumbel_field(tcp->arp_idx, 48, 12));
        rumbel_set_64bit_val(qp_ctx, 72, pair(tcp->time_stamp_recent, tcp->time_stamp_age));
        rumbel_set_64bit_val(qp_ctx, 80, pair(tcp->snd_nxt, tcp->snd_wnd));
        rumbel_set_64bit_val(qp_ctx, 88, pair(tcp->rcv_nxt, tcp->rcv_wnd));
        rumbel_set_64bit_val(qp_ctx, 96, pair(tcp->snd_max, tcp->snd_una));
        rumbel_set_64bit_val(qp_ctx, 104, pair(tcp->srtt, tcp->rtt_var));
        rumbel_set_64bit_val(qp_ctx, 112, pair(tcp->ss_thresh, tcp->cwnd));
        rumbel_set_64bit_val(qp_ctx, 120, pair(tcp->snd_wl1, tcp->snd_wl2));
        rumbel_set_64bit_val(qp_ctx, 128,
                             rumbel_field(tcp->max_snd_window, 0, 32) | rumbel_field(tcp->rexmit_thresh, 48, 6));
        rumbel_set_64bit_val(qp_ctx, 184, pair(tcp->local_ipaddr3, tcp->local_ipaddr2));
        rumbel_set_64bit_val(qp_ctx, 192, pair(tcp->local_ipaddr1, tcp->local_ipaddr0));
    }
    // The shared words can be stored only now, after both optional blocks have added their bits.
    rumbel_set_64bit_val(qp_ctx, 0, word0);
    rumbel_set_64bit_val(qp_ctx, 24, word3);
    rumbel_set_64bit_val(qp_ctx, 56, word7);
    rumbel_debug_buf(qp->dev, RUMBEL_DEBUG_WQE, "QP_HOST)CTX WQE", qp_ctx, 248);
    return RUMBEL_SUCCESS;
}

// Queues the create command. The host context whose address goes into the entry should have been
// filled by rumbel_sc_qp_setctx before the command is posted, because the entry carries just the
// address and a few valid bits.
rumbel_status_code rumbel_sc_qp_create(rumbel_sc_qp* qp, rumbel_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq) {
    // Accepted ids run from 1 to 0x3FFFF, which is 18 bits; 0 is refused. The check precedes the
    // request for an entry, because an entry once taken would be sent by the next post.
    if (qp->qp_uk.qp_id < 1 || qp->qp_uk.qp_id > 0x3FFFF)
        return RUMBEL_ERR_INVALID_QP_ID;
    rumbel_sc_cqp* cqp = rumbel_ctrl_qp::QpCqp(qp);
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_ctrl_qp::QpAddresses(qp, wqe);
    // The valid bits tell the engine which parts of the context to use, and next_iwarp_state names
    // the state to enter. virtual_map tells it to read the ring addresses as page-list indexes.
    const UINT64 header = rumbel_field(qp->qp_uk.qp_id, 0, 32) | rumbel_opcode(RUMBEL_CQP_OP_CREATE_QP) |
                          rumbel_bit(info->ord_valid, 42) | rumbel_bit(info->tcp_ctx_valid, 43) |
                          rumbel_bit(qp->virtual_map, 45) | rumbel_bit(info->cq_num_valid, 47) |
                          rumbel_field(qp->qp_type, 48, 2) | rumbel_bit(info->static_rsrc, 53) |
                          rumbel_bit(info->arp_cache_idx_valid, 59) | rumbel_field(info->next_iwarp_state, 60, 3);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "QP_CREATE WQE", post_sq);
}

// Queues a state or attribute change. It shares the address words and most header bits with
// create, and adds the segment size, the terminate length and the bits for loopback, reset and
// hash removal.
rumbel_status_code rumbel_sc_qp_modify(rumbel_sc_qp* qp, rumbel_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = rumbel_ctrl_qp::QpCqp(qp);
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // Gates the two dont_send bits below. With next_iwarp_state 3 and dont_send_fin set, bit 56
    // stays clear; with 5 it is set.
    const bool terminate = info->next_iwarp_state == rumbel_ctrl_qp::kIwarpStateTerminate;
    // The new segment size has an effect flag of its own, mss_change in bit 52 of the header, so
    // filling new_mss alone does not request the change.
    rumbel_set_64bit_val(wqe, 8, rumbel_field(info->new_mss, 32, 14) | rumbel_field(info->termlen, 48, 4));
    rumbel_ctrl_qp::QpAddresses(qp, wqe);
    const UINT64 header =
        rumbel_field(qp->qp_uk.qp_id, 0, 32) | rumbel_opcode(RUMBEL_CQP_OP_MODIFY_QP) |
        rumbel_bit(info->ord_valid, 42) | rumbel_bit(info->tcp_ctx_valid, 43) | rumbel_bit(info->cached_var_valid, 44) |
        rumbel_bit(qp->virtual_map, 45) | rumbel_bit(info->force_loopback, 46) | rumbel_bit(info->cq_num_valid, 47) |
        rumbel_field(qp->qp_type, 48, 2) | rumbel_bit(info->mss_change, 52) | rumbel_bit(info->static_rsrc, 53) |
        rumbel_bit(info->remove_hash_idx, 55) | rumbel_bit(terminate && info->dont_send_fin, 56) |
        rumbel_bit(terminate && info->dont_send_term, 57) | rumbel_bit(info->reset_tcp_conn, 58) |
        rumbel_bit(info->arp_cache_idx_valid, 59) | rumbel_field(info->next_iwarp_state, 60, 3);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "QP_MODIFY WQE", post_sq);
}

// Queues the destroy command and takes the queue pair out of the device's tracking. The memory
// behind the context and shadow addresses must outlive this call, since success means the command
// was queued, not that the engine has finished with them.
rumbel_status_code rumbel_sc_qp_destroy(rumbel_sc_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx,
                                        BOOLEAN ignore_mw_bnd, BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = rumbel_ctrl_qp::QpCqp(qp);
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_ctrl_qp::QpAddresses(qp, wqe);
    const UINT64 header = rumbel_field(qp->qp_uk.qp_id, 0, 32) | rumbel_opcode(RUMBEL_CQP_OP_DESTROY_QP) |
                          rumbel_field(qp->qp_type, 48, 2) | rumbel_bit(ignore_mw_bnd, 54) |
                          rumbel_bit(remove_hash_idx, 55);
    // Done only after an entry has been obtained: a full ring returns earlier with the queue pair
    // still tracked, so the destroy can be asked for again. It happens even when post_sq is FALSE.
    rumbel_dev_forget_qp(qp->pd->dev, qp);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "QP_DESTROY WQE", post_sq);
}

// Flushes the send queue, the receive queue or both, each one once in the life of the record's
// flags. A request for a queue already flushed is dropped, and when nothing remains the call
// succeeds without a command, even if an asynchronous event was asked for.
rumbel_status_code rumbel_sc_qp_flush_wqes(rumbel_sc_qp* qp, rumbel_qp_flush_info* info, UINT64 scratch,
                                           BOOLEAN post_sq) {
    // Keeps what is both asked for and not yet done. If both queues are requested and flush_rq is
    // already set, just the send queue is flushed: bit 61 is set and bit 62 clear.
    const bool flush_rq = info->rq && !qp->flush_rq;
    const bool flush_sq = info->sq && !qp->flush_sq;
    if (!flush_rq && !flush_sq)
        return RUMBEL_SUCCESS;
    rumbel_sc_cqp* cqp = rumbel_ctrl_qp::QpCqp(qp);
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // The queues are marked flushed only once the command has its entry: a
    // flush refused for a full ring leaves them as they were, and the flush
    // asked again sends the command.
    qp->flush_rq |= static_cast<BOOLEAN>(flush_rq);
    // The OR keeps a flag set by an earlier flush; a plain assignment would clear it when this
    // request leaves the send queue out.
    qp->flush_sq |= static_cast<BOOLEAN>(flush_sq);
    UINT64 codes = 0;
    // Codes are added solely for the queues flushed now, receive codes in the low half and send
    // codes in the high half. Receive minor 2 and major 1 give 0x00010002 there.
    if (info->userflushcode) {
        if (flush_rq)
            codes |= rumbel_field(info->rq_minor_code, 0, 16) | rumbel_field(info->rq_major_code, 16, 16);
        if (flush_sq)
            codes |= rumbel_field(info->sq_minor_code, 32, 16) | rumbel_field(info->sq_major_code, 48, 16);
    }
    rumbel_set_64bit_val(wqe, 16, codes);
    // The event's code and source go into word 1 and are announced by bit 59 of the header.
    if (info->generate_ae)
        rumbel_set_64bit_val(wqe, 8, rumbel_field(info->ae_code, 0, 16) | rumbel_field(info->ae_source, 16, 4));
    const UINT64 header = rumbel_field(qp->qp_uk.qp_id, 0, 32) | rumbel_opcode(RUMBEL_CQP_OP_FLUSH_WQES) |
                          rumbel_bit(info->generate_ae, 59) | rumbel_bit(info->userflushcode, 60) |
                          rumbel_bit(flush_sq, 61) | rumbel_bit(flush_rq, 62);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "QP_FLUSH WQE", post_sq);
}

// Asks the engine to write a queue pair's context to the buffer at buf_pa. It works from an id and
// the device's CQP, so no queue pair record is needed. The buffer must stay in place until the
// command completes.
rumbel_status_code rumbel_sc_qp_upload_context(rumbel_sc_dev* dev, rumbel_upload_context_info* info, UINT64 scratch,
                                               BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 16, info->buf_pa);
    const UINT64 header = rumbel_field(info->qp_id, 0, 18) | rumbel_opcode(RUMBEL_CQP_OP_UPLOAD_CONTEXT) |
                          rumbel_field(info->qp_type, 48, 4) | rumbel_bit(info->raw_format, 61) |
                          rumbel_bit(info->freeze_qp, 62);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "QP_UPLOAD_CTX WQE", post_sq);
}

// The caller names the CQP, and there is no post_sq choice: the command is posted at once. The
// record of the queue pair is not changed, so a suspended state is not visible in it.
rumbel_status_code rumbel_sc_suspend_qp(rumbel_sc_cqp* cqp, rumbel_sc_qp* qp, UINT64 scratch) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    const UINT64 header = rumbel_field(qp->qp_uk.qp_id, 0, 18) | rumbel_opcode(RUMBEL_CQP_OP_SUSPEND_QP);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "SUSPEND_QP WQE", TRUE);
}

rumbel_status_code rumbel_sc_resume_qp(rumbel_sc_cqp* cqp, rumbel_sc_qp* qp, UINT64 scratch) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // Resuming also names the queue set, from the handle copied at init; suspending needs just the
    // id.
    rumbel_set_64bit_val(wqe, 16, rumbel_field(qp->qs_handle, 0, 16));
    const UINT64 header = rumbel_field(qp->qp_uk.qp_id, 0, 18) | rumbel_opcode(RUMBEL_CQP_OP_RESUME_QP);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "RESUME_QP WQE", TRUE);
}

// Fills the record of an ordinary completion queue. The control completion queue has an init of
// its own, rumbel_sc_ccq_init. Tracking at the end matters for event handling:
// rumbel_sc_process_ceq follows an entry solely to the device's CCQ or to a queue the device
// knows.
rumbel_status_code rumbel_sc_cq_init(rumbel_sc_cq* cq, rumbel_cq_init_info* info) {
    rumbel_sc_dev* dev = info->dev;
    // Checked before the record is touched, so a bad index leaves cq as it was.
    if (info->virtual_map && !rumbel_ctrl_qp::PblIndexValid(dev, info->first_pm_pbl_idx))
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    cq->cq_pa = info->cq_base_pa;
    cq->dev = dev;
    cq->ceq_id = info->ceq_id;
    info->cq_uk_init_info.cqe_alloc_reg = rumbel_doorbell(dev, RUMBEL_CQE_ALLOC);
    const rumbel_status_code status = dev->dev_uk.ops_uk.iwarp_cq_uk_init(&cq->cq_uk, &info->cq_uk_init_info);
    if (status != RUMBEL_SUCCESS)
        return status;
    cq->virtual_map = info->virtual_map;
    cq->pbl_chunk_size = info->pbl_chunk_size;
    cq->ceqe_mask = info->ceqe_mask;
    // As for queue pairs, type 0 becomes 1.
    cq->cq_type = info->type != 0 ? info->type : 1;
    cq->shadow_area_pa = info->shadow_area_pa;
    cq->shadow_read_threshold = info->shadow_read_threshold;
    cq->ceq_id_valid = info->ceq_id_valid;
    cq->tph_en = info->tph_en;
    cq->tph_val = info->tph_val;
    cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
    // An ordinary queue starts without a page list; rumbel_sc_cq_modify puts one in.
    cq->pbl_list = nullptr;
    return rumbel_dev_track_cq(dev, cq) ? RUMBEL_SUCCESS : RUMBEL_ERR_NO_MEMORY;
}

// Checks the ids and leaves the entry to rumbel_cq_create_wqe, which the control completion queue
// uses too. check_overflow goes into the command but is not stored in the record here.
rumbel_status_code rumbel_sc_cq_create(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq) {
    // The limit is 17 bits, the width that rumbel_sc_qp_setctx gives the queue numbers in the
    // context. Id 0 passes this check.
    if (cq->cq_uk.cq_id > 0x1FFFF)
        return RUMBEL_ERR_INVALID_CQ_ID;
    if (cq->ceq_id > RUMBEL_MAX_CEQS)
        return RUMBEL_ERR_INVALID_CEQ_ID;
    return rumbel_cq_create_wqe(cq, scratch, check_overflow, post_sq, "CQ_CREATE WQE");
}

rumbel_status_code rumbel_sc_cq_destroy(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = cq->dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 0, cq->cq_uk.cq_size);
    rumbel_set_64bit_val(wqe, 8, rumbel_cq_context(cq));
    rumbel_set_64bit_val(wqe, 40, cq->shadow_area_pa);
    // The first page-list index counts only under virtual mapping; otherwise the word is zero.
    rumbel_set_64bit_val(wqe, 48, cq->virtual_map ? cq->first_pm_pbl_idx : 0);
    const UINT64 header = rumbel_ctrl_qp::CqIdWord(cq->cq_uk.cq_id, cq->ceq_id_valid, cq->ceq_id) |
                          rumbel_opcode(RUMBEL_CQP_OP_DESTROY_CQ) | rumbel_field(cq->pbl_chunk_size, 44, 2) |
                          rumbel_bit(cq->virtual_map, 47) | rumbel_bit(cq->ceqe_mask, 48) |
                          rumbel_bit(cq->ceq_id_valid, 49) | rumbel_bit(cq->tph_en, 60) |
                          rumbel_bit(cq->cq_uk.avoid_mem_cflct, 61);
    // From here on an event entry that still names this queue is no longer followed. As with queue
    // pairs, this waits until the command has its entry, so a full ring leaves the queue tracked.
    rumbel_dev_forget_cq(cq->dev, cq);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "CQ_DESTROY WQE", post_sq);
}

// Changes size, event queue or overflow checking. A value whose change flag is not set is taken
// from the record, since the command states the complete set each time. The checks and the request
// for an entry come first, so those failures leave the record unchanged.
rumbel_status_code rumbel_sc_cq_modify(rumbel_sc_cq* cq, rumbel_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq) {
    rumbel_sc_dev* dev = cq->dev;
    if (info->ceq_valid && info->ceq_id > RUMBEL_MAX_CEQS)
        return RUMBEL_ERR_INVALID_CEQ_ID;
    if (info->cq_resize && info->virtual_map && !rumbel_ctrl_qp::PblIndexValid(dev, info->first_pm_pbl_idx))
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;

    // The record takes the request before the command goes out.
    cq->pbl_list = info->pbl_list;
    // These are taken from info whether or not cq_resize is set, so the caller fills them in for
    // every modify.
    cq->cq_pa = info->cq_pa;
    cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
    const UINT32 cq_size = info->cq_resize ? info->cq_size : cq->cq_uk.cq_size;
    // Without a change and without a valid id in the record, the id goes out as 0 with its valid
    // bit clear. If the record holds valid id 3 and ceq_change is not set, 3 is sent again.
    UINT32 ceq_id = 0;
    BOOLEAN ceq_id_valid = cq->ceq_id_valid;
    if (info->ceq_change) {
        ceq_id = info->ceq_id;
        ceq_id_valid = TRUE;
    } else if (ceq_id_valid) {
        ceq_id = cq->ceq_id;
    }
    const BOOLEAN virtual_map = info->cq_resize ? info->virtual_map : cq->virtual_map;
    // The chunk size has a meaning only with page-list entries, so it is forced to 0 for a
    // contiguous ring.
    const UINT8 pbl_chunk_size =
        virtual_map ? (info->cq_resize ? info->pbl_chunk_size : cq->pbl_chunk_size) : static_cast<UINT8>(0);
    const BOOLEAN check_overflow = info->check_overflow_change ? info->check_overflow : cq->check_overflow;
    cq->cq_uk.cq_size = cq_size;
    cq->ceq_id = ceq_id;
    cq->virtual_map = virtual_map;
    cq->ceq_id_valid = ceq_id_valid;
    cq->pbl_chunk_size = pbl_chunk_size;
    cq->check_overflow = check_overflow;

    rumbel_set_64bit_val(wqe, 0, cq_size);
    rumbel_set_64bit_val(wqe, 8, rumbel_cq_context(cq));
    rumbel_set_64bit_val(wqe, 16, rumbel_field(info->shadow_read_threshold, 0, 18));
    // Either the ring's address here or the page-list index in word 6 is filled, never both; bit
    // 47 of the header says which one counts.
    rumbel_set_64bit_val(wqe, 32, virtual_map ? 0 : cq->cq_pa);
    rumbel_set_64bit_val(wqe, 40, cq->shadow_area_pa);
    rumbel_set_64bit_val(wqe, 48, virtual_map ? cq->first_pm_pbl_idx : 0);
    rumbel_set_64bit_val(wqe, 56, rumbel_field(cq->tph_val, 0, 8));
    const UINT64 header = rumbel_ctrl_qp::CqIdWord(cq->cq_uk.cq_id, ceq_id_valid, ceq_id) |
                          rumbel_opcode(RUMBEL_CQP_OP_MODIFY_CQ) | rumbel_bit(info->cq_resize, 43) |
                          rumbel_field(pbl_chunk_size, 44, 2) | rumbel_bit(check_overflow, 46) |
                          rumbel_bit(virtual_map, 47) | rumbel_bit(cq->ceqe_mask, 48) | rumbel_bit(ceq_id_valid, 49) |
                          rumbel_bit(cq->tph_en, 60) | rumbel_bit(cq->cq_uk.avoid_mem_cflct, 61);
    return rumbel_ctrl_qp::Finish(cqp, wqe, header, "CQ_MODIFY WQE", post_sq);
}

// Places the send entry for the buffer at unit 0, with the length in the low half of word 1 and
// the stag in the high half. A size of 0x20 and a stag of 0x100 give 0x0000010000000020. The
// buffer must stay valid until the send has completed.
rumbel_status_code rumbel_sc_send_lsmm(rumbel_sc_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag) {
    rumbel_ctrl_qp::WriteSetupEntry(qp, rumbel_pointer_word(lsmm_buf),
                                    static_cast<UINT64>(size) | static_cast<UINT64>(stag) << 32,
                                    rumbel_opcode(RUMBELQP_OP_SEND) | 1ull << 58 | 1ull << 59, "SEND_LSMM WQE");
    return RUMBEL_SUCCESS;
}

// The same entry with no stag: the 32-bit size widens to 64 bits, which leaves the upper half of
// word 1 zero.
rumbel_status_code rumbel_sc_send_lsmm_nostag(rumbel_sc_qp* qp, void* lsmm_buf, UINT32 size) {
    rumbel_ctrl_qp::WriteSetupEntry(qp, rumbel_pointer_word(lsmm_buf), size,
                                    rumbel_opcode(RUMBELQP_OP_SEND) | 1ull << 58 | 1ull << 59, "SEND_LSMM_NOSTAG WQE");
    return RUMBEL_SUCCESS;
}

// Writes the setup entry as an RDMA read or, when read is FALSE, as an RDMA write with words 0 to
// 2 zero. Like the other setup entries it uses unit 0 and does not ring a doorbell.
rumbel_status_code rumbel_sc_send_rtt(rumbel_sc_qp* qp, BOOLEAN read) {
    if (read) {
        // Word 1 goes out twice: cleared, then the read's marker.
        UINT64* wqe = qp->qp_uk.sq_base[0].elem;
        rumbel_set_64bit_val(wqe, 0, 0);
        rumbel_set_64bit_val(wqe, 8, 0);
        rumbel_set_64bit_val(wqe, 8, 0xABCDull << 32);
        rumbel_set_64bit_val(wqe, 16, 0);
        const UINT64 header = 0x1234u | rumbel_opcode(RUMBELQP_OP_RDMA_READ);
        // Written last, as in WriteSetupEntry, since the polarity bit makes the entry current.
        rumbel_set_64bit_val(wqe, 24, header | rumbel_polarity_bit(qp->qp_uk.swqe_polarity));
        rumbel_debug_buf(qp->dev, RUMBEL_DEBUG_WQE, "RTR WQE", wqe, 32);
    } else {
        rumbel_ctrl_qp::WriteSetupEntry(qp, 0, 0, rumbel_opcode(RUMBELQP_OP_RDMA_WRITE), "RTR WQE");
    }
    return RUMBEL_SUCCESS;
}
