// The control queue pair: its record and host context, taking and posting
// work entries, the three ways of waiting for a command, the NOP, and the
// fixed-opcode completion waits.
#include <cstring>

#include "rumbel_ctrl.h"

namespace rumbel_ctrl_cqp {

constexpr UINT32 kStepMicroseconds = 10;

// Passes no completion record, so the callers below learn only whether the command succeeded,
// failed or timed out.
rumbel_status_code WaitForOpcode(rumbel_sc_dev* dev, UINT8 op_code) {
    return rumbel_sc_poll_for_cqp_op_done(dev->cqp, op_code, nullptr);
}

} // namespace rumbel_ctrl_cqp

// Counts the doublings above 4, with control queues starting one higher. For a control queue 4
// gives 1 (4 >> 3 is already 0), 8 gives 2 and 2048 gives 10; with cqpsq false each result is one
// less.
UINT8 rumbel_get_encoded_wqe_size(UINT32 wqsize, BOOLEAN cqpsq) {
    UINT8 encoded = cqpsq ? 1 : 0;
    for (wqsize >>= 3; wqsize != 0; wqsize >>= 1)
        ++encoded;
    return encoded;
}

BOOLEAN rumbel_ring_full(const rumbel_sc_cqp* cqp) { return rumbel_ring_is_full(cqp->sq_ring); }

// Callers fill the other words first and come here last, because the polarity bit written with the
// header marks the entry as belonging to the current pass over the ring.
void rumbel_cqp_write_header(rumbel_sc_cqp* cqp, UINT64* wqe, UINT64 header, const char* label) {
    rumbel_set_64bit_val(wqe, 24, header | rumbel_polarity_bit(cqp->polarity));
    rumbel_debug_buf(cqp->dev, RUMBEL_DEBUG_WQE, label, wqe, RUMBEL_CQP_WQE_BYTES);
}

// The index is stored even when the error bit makes the call fail, so *tail is set on both
// outcomes.
rumbel_status_code rumbel_cqp_read_tail(rumbel_sc_cqp* cqp, UINT32* tail) {
    const UINT32 value = rumbel_rd32(cqp->dev, rumbel_reg(cqp->dev, RUMBEL_CQPTAIL));
    *tail = value & RUMBEL_CQPTAIL_INDEX;
    return (value & RUMBEL_CQPTAIL_ERROR) != 0 ? RUMBEL_ERR_CQP_COMPL_ERROR : RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_sc_cqp_init(rumbel_sc_cqp* cqp, rumbel_cqp_init_info* info) {
    const UINT32 size = info->sq_size;
    // A power of two shares no bits with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and
    // is refused. The test runs before anything is stored, so a refused size leaves the record and
    // dev->cqp as they were.
    if (size < 4 || size > 2048 || (size & (size - 1)) != 0)
        return RUMBEL_ERR_INVALID_SIZE;
    cqp->signature = RUMBEL_CQP_SIGNATURE;
    cqp->size = sizeof(*cqp);
    cqp->sq_size = size;
    cqp->hw_sq_size = rumbel_get_encoded_wqe_size(size, TRUE);
    // Only pointers to the ring, the host context and the scratch array are kept, so that memory
    // has to outlive the queue pair.
    cqp->sq_base = info->sq;
    cqp->host_ctx = info->host_ctx;
    cqp->sq_pa = info->sq_pa;
    cqp->host_ctx_pa = info->host_ctx_pa;
    cqp->dev = info->dev;
    cqp->struct_ver = info->struct_ver;
    // Starting from zero makes the first pass run with polarity 1, because taking entry 0 flips
    // it.
    cqp->polarity = 0;
    cqp->scratch_array = info->scratch_array;
    cqp->en_datacenter_tcp = info->en_datacenter_tcp;
    cqp->enabled_vf_count = info->enabled_vf_count;
    cqp->hmc_profile = info->hmc_profile;
    cqp->sq_ring = {0, 0, size};
    info->dev->cqp = cqp;
    rumbel_debug(cqp->dev, RUMBEL_DEBUG_WQE,
                 "%s: sq_size[%04d] hw_sq_size[%04d] sq_base[%p] sq_pa[%llxh] cqp[%p] polarity[x%04X]\n", __func__,
                 cqp->sq_size, cqp->hw_sq_size, static_cast<void*>(cqp->sq_base),
                 static_cast<unsigned long long>(cqp->sq_pa), static_cast<void*>(cqp), cqp->polarity);
    return RUMBEL_SUCCESS;
}

// maj_err and min_err are written only on a timeout; after success or a failed allocation they
// hold whatever the caller put there.
rumbel_status_code rumbel_sc_cqp_create(rumbel_sc_cqp* cqp, BOOLEAN disable_pfpdus, UINT16* maj_err, UINT16* min_err) {
    rumbel_sc_dev* dev = cqp->dev;
    // Holds the segment descriptors that do not fit in a work entry; cqp_sds_wqe_fill writes it.
    rumbel_status_code status = rumbel_allocate_dma_mem(dev->hw, &cqp->sdbuf, 128, 256);
    if (status != RUMBEL_SUCCESS)
        return status;

    const UINT64 words[8] = {
        rumbel_bit(disable_pfpdus, 1) | rumbel_field(cqp->hw_sq_size, 8, 4) | rumbel_field(cqp->struct_ver, 24, 8),
        cqp->sq_pa,
        rumbel_field(cqp->hmc_profile, 0, 3) | rumbel_field(cqp->enabled_vf_count, 32, 6),
        rumbel_pointer_word(cqp),
        0,
        0,
        0,
        0,
    };
    for (UINT32 i = 0; i < 8; ++i)
        rumbel_set_64bit_val(cqp->host_ctx, 8 * i, words[i]);
    rumbel_debug_buf(dev, RUMBEL_DEBUG_WQE, "CQP_HOST_CTX", cqp->host_ctx, RUMBEL_CQP_WQE_BYTES);

    // The address goes out in halves, upper first: 0x123456000 is sent as 0x1 and then 0x23456000.
    // The context has to be filled by now, since the engine may read it once it has the address.
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQPADDR_HIGH), static_cast<UINT32>(cqp->host_ctx_pa >> 32));
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQPADDR_LOW), static_cast<UINT32>(cqp->host_ctx_pa));
    for (UINT32 attempt = 0; attempt < RUMBEL_CQP_WAIT_STEPS; ++attempt) {
        zantor_usec_delay(rumbel_ctrl_cqp::kStepMicroseconds);
        // Any nonzero status means the engine is up; destroy waits for the same register to return
        // to zero.
        if (rumbel_rd32(dev, rumbel_reg(dev, RUMBEL_CQPSTAT)) != 0) {
            // Segment updates start out watching the tail register, which needs no completion
            // queue.
            cqp->process_cqp_sds = rumbel_update_sds_noccq;
            return RUMBEL_SUCCESS;
        }
    }
    // The engine never took the context: it must not keep an address the
    // caller frees next.
    (void)rumbel_free_dma_mem(dev->hw, &cqp->sdbuf);
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQPADDR_HIGH), 0);
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQPADDR_LOW), 0);
    // One register holds both codes, the minor one in the low half: 0x00020005 gives minor 5 and
    // major 2.
    const UINT32 codes = rumbel_rd32(dev, rumbel_reg(dev, RUMBEL_CQPERRCODES));
    *min_err = static_cast<UINT16>(codes);
    *maj_err = static_cast<UINT16>(codes >> 16);
    return RUMBEL_ERR_TIMEOUT;
}

// A taken entry cannot be handed back: the head has moved and the next post sends it, so builders
// that can refuse their arguments do so before calling. No lock is taken here;
// rumbel_process_cqp_cmd and rumbel_process_bh hold cqp_lock around it.
UINT64* rumbel_sc_cqp_get_next_send_wqe(rumbel_sc_cqp* cqp, UINT64 scratch) {
    if (rumbel_ring_full(cqp)) {
        rumbel_debug(cqp->dev, RUMBEL_DEBUG_WQE, "%s: ring is full head %x tail %x size %x\n", __func__,
                     cqp->sq_ring.head, cqp->sq_ring.tail, cqp->sq_ring.size);
        return nullptr;
    }
    const UINT32 index = cqp->sq_ring.head;
    if (rumbel_ring_move_head(cqp->sq_ring) != RUMBEL_SUCCESS)
        return nullptr;
    // With a ring of 4, entries 0 to 3 go out with polarity 1, the next pass with 0, then 1 again,
    // which tells new entries from leftovers of the pass before.
    if (index == 0)
        cqp->polarity = !cqp->polarity;
    cqp->scratch_array[index] = scratch;
    UINT64* wqe = cqp->sq_base + static_cast<uintptr_t>(index) * (RUMBEL_CQP_WQE_BYTES / 8);
    // Builders rely on this: words they do not set go out as zero.
    std::memset(wqe, 0, RUMBEL_CQP_WQE_BYTES);
    return wqe;
}

rumbel_status_code rumbel_sc_cqp_post_sq(rumbel_sc_cqp* cqp) {
    // The doorbell carries the head index, not a count, so one post covers all entries taken since
    // the last one. That lets callers pass post_sq as false and batch.
    rumbel_wr32(cqp->dev, rumbel_reg(cqp->dev, RUMBEL_CQPDB), cqp->sq_ring.head);
    rumbel_debug(cqp->dev, RUMBEL_DEBUG_WQE, "%s: HEAD_TAIL[%04d,%04d,%04d]\n", __func__, cqp->sq_ring.head,
                 cqp->sq_ring.tail, cqp->sq_ring.size);
    return RUMBEL_SUCCESS;
}

// tail must be the index read before the command was posted. If it was 5, reads of 5 keep the loop
// going and 6 ends it, retiring one ring entry.
rumbel_status_code rumbel_cqp_poll_registers(rumbel_sc_cqp* cqp, UINT32 tail, UINT32 count) {
    rumbel_sc_dev* dev = cqp->dev;
    for (UINT32 i = 0; i < count; ++i) {
        const UINT32 value = rumbel_rd32(dev, rumbel_reg(dev, RUMBEL_CQPTAIL));
        if ((value & RUMBEL_CQPTAIL_ERROR) != 0) {
            (void)rumbel_rd32(dev, rumbel_reg(dev, RUMBEL_CQPERRCODES));
            return RUMBEL_ERR_CQP_COMPL_ERROR;
        }
        if ((value & RUMBEL_CQPTAIL_INDEX) != tail) {
            rumbel_ring_move_tail_by(cqp->sq_ring, 1);
            return RUMBEL_SUCCESS;
        }
        zantor_usec_delay(rumbel_ctrl_cqp::kStepMicroseconds);
    }
    return RUMBEL_ERR_TIMEOUT;
}

// Empty polls and completions of other opcodes draw on the same number of attempts; the first kind
// pauses, the second is logged and passed over at once.
rumbel_status_code rumbel_sc_poll_for_cqp_op_done(rumbel_sc_cqp* cqp, UINT8 op_code, rumbel_ccq_cqe_info* compl_info) {
    rumbel_ccq_cqe_info info = {};
    rumbel_sc_cq* ccq = cqp->dev->ccq;
    for (UINT32 attempt = 0; attempt < RUMBEL_CQP_WAIT_STEPS; ++attempt) {
        if (rumbel_sc_ccq_get_cqe_info(ccq, &info) != RUMBEL_SUCCESS) {
            zantor_usec_delay(rumbel_ctrl_cqp::kStepMicroseconds);
            continue;
        }
        // An error entry ends the wait even when its opcode is another command's. compl_info,
        // where given, is filled for errors too, but stays untouched on a timeout.
        if (info.error || info.op_code == op_code) {
            if (compl_info != nullptr)
                *compl_info = info;
            return info.error ? RUMBEL_ERR_CQP_COMPL_ERROR : RUMBEL_SUCCESS;
        }
        rumbel_debug(cqp->dev, RUMBEL_DEBUG_WQE, "%s: opcode mismatch for my op code 0x%x, returned opcode %x\n",
                     __func__, op_code, info.op_code);
    }
    return RUMBEL_ERR_TIMEOUT;
}

rumbel_status_code rumbel_sc_cqp_destroy(rumbel_sc_cqp* cqp) {
    rumbel_sc_dev* dev = cqp->dev;
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQPADDR_HIGH), 0);
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQPADDR_LOW), 0);
    rumbel_status_code status = RUMBEL_ERR_TIMEOUT;
    for (UINT32 attempt = 0; attempt < RUMBEL_CQP_WAIT_STEPS; ++attempt) {
        zantor_usec_delay(rumbel_ctrl_cqp::kStepMicroseconds);
        if (rumbel_rd32(dev, rumbel_reg(dev, RUMBEL_CQPSTAT)) == 0) {
            status = RUMBEL_SUCCESS;
            break;
        }
    }
    (void)rumbel_free_dma_mem(dev->hw, &cqp->sdbuf);
    return status;
}

rumbel_status_code rumbel_sc_cqp_nop(rumbel_sc_cqp* cqp, UINT64 scratch, BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_cqp_write_header(cqp, wqe, rumbel_opcode(RUMBEL_CQP_OP_NOP), "NOP WQE");
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_sc_ccq_create_done(rumbel_sc_cq* ccq) {
    return rumbel_ctrl_cqp::WaitForOpcode(ccq->dev, RUMBEL_CQP_OP_CREATE_CQ);
}

rumbel_status_code rumbel_sc_manage_hmc_pm_func_table_done(rumbel_sc_cqp* cqp) {
    return rumbel_ctrl_cqp::WaitForOpcode(cqp->dev, RUMBEL_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE);
}

rumbel_status_code rumbel_sc_cceq_create_done(rumbel_sc_ceq* ceq) {
    return rumbel_ctrl_cqp::WaitForOpcode(ceq->dev, RUMBEL_CQP_OP_CREATE_CEQ);
}

// The switch comes before the wait, so it holds even when the wait fails or times out.
rumbel_status_code rumbel_sc_cceq_destroy_done(rumbel_sc_ceq* ceq) {
    // Once the control CEQ goes, segment updates are polled by registers
    // again.
    ceq->dev->cqp->process_cqp_sds = rumbel_update_sds_noccq;
    return rumbel_ctrl_cqp::WaitForOpcode(ceq->dev, RUMBEL_CQP_OP_DESTROY_CEQ);
}

rumbel_status_code rumbel_sc_aeq_create_done(rumbel_sc_aeq* aeq) {
    return rumbel_ctrl_cqp::WaitForOpcode(aeq->dev, RUMBEL_CQP_OP_CREATE_AEQ);
}

rumbel_status_code rumbel_sc_aeq_destroy_done(rumbel_sc_aeq* aeq) {
    return rumbel_ctrl_cqp::WaitForOpcode(aeq->dev, RUMBEL_CQP_OP_DESTROY_AEQ);
}

rumbel_status_code rumbel_sc_query_fpm_values_done(rumbel_sc_cqp* cqp) {
    return rumbel_ctrl_cqp::WaitForOpcode(cqp->dev, RUMBEL_CQP_OP_QUERY_FPM_VALUES);
}

rumbel_status_code rumbel_sc_commit_fpm_values_done(rumbel_sc_cqp* cqp) {
    return rumbel_ctrl_cqp::WaitForOpcode(cqp->dev, RUMBEL_CQP_OP_COMMIT_FPM_VALUES);
}
