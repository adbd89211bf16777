// The newest family's control-queue engine: ring set-up and teardown, one
// command sent and waited for, the send ring cleaned, one event taken, the
// firmware check after the start and the descriptor dump.
#include <cstring>

#include "oxar_common.h"

namespace oxar_controlq_local {

// A receive entry is posted with a buffer attached, so the buffer flag is set whatever the size.
constexpr UINT16 kReceiveFlags = OXAR_AQ_FLAG_BUF;

// Buffers above 512 bytes need the extra flag as well. The test is strict: 512 gives the plain
// flags, 513 or 4096 gives both.
UINT16 ReceiveFlags(const oxar_ctl_q_info* cq) {
    return cq->rq_buf_size > 512 ? static_cast<UINT16>(kReceiveFlags | OXAR_AQ_FLAG_LB) : kReceiveFlags;
}

// Steps by whole descriptors, because the cast comes before the addition. The index is not
// checked, so callers must keep it below the ring's entry count.
oxar_aq_desc* RingDescriptor(oxar_ctl_q_ring* ring, UINT32 index) {
    return static_cast<oxar_aq_desc*>(ring->desc_buf.va) + index;
}

// Splits a 64-bit DMA address over two 32-bit fields: 0x123456000 becomes high 0x1 and low
// 0x23456000.
void SetAddress(oxar_aq_desc* desc, UINT64 pa) {
    desc->params.generic.addr_high = static_cast<UINT32>(pa >> 32);
    desc->params.generic.addr_low = static_cast<UINT32>(pa);
}

// Frees the entry buffers taken so far (last first) and the array.
void FreeBuffers(oxar_hw* hw, oxar_ctl_q_ring* ring, UINT32 taken) {
    // The argument is a count, not an index. When allocation fails at entry 3, entries 2, 1 and 0
    // are freed and entry 3, which never got a buffer, is left alone.
    while (taken > 0) {
        --taken;
        oxar_free_dma_mem_vorl(hw, &ring->r[taken]);
    }
    // The array goes last because the loop above reads each buffer's record from it. Clearing
    // ring->r afterwards tells the init functions that nothing is left to free.
    HUX_FREE(ring->dma_head);
    ring->dma_head = nullptr;
    ring->r = nullptr;
}

// All or nothing: on success each entry has its buffer, on failure the ones already taken are
// released and ring->r is null again. dma_head and r point at the same block, so it is freed once,
// through dma_head.
oxar_status_code AllocateBuffers(oxar_hw* hw, oxar_ctl_q_ring* ring, UINT16 entries, UINT16 size) {
    ring->dma_head = HUX_ALLOC(static_cast<UINT32>(entries * sizeof(oxar_dma_mem)));
    if (ring->dma_head == nullptr)
        return OXAR_ERR_NO_MEMORY;
    ring->r = static_cast<oxar_dma_mem*>(ring->dma_head);
    memset(ring->r, 0, entries * sizeof(oxar_dma_mem));
    for (UINT32 i = 0; i < entries; ++i)
        if (oxar_alloc_dma_mem_vorl(hw, &ring->r[i], size, 0) == nullptr) {
            FreeBuffers(hw, ring, i);
            return OXAR_ERR_NO_MEMORY;
        }
    return OXAR_SUCCESS;
}

// Used both for first start and for resume. Head and tail are zeroed first so the ring begins
// empty, and the low address half is read back at the end: a mismatch means the registers did not
// take the write, and the caller gets OXAR_ERR_AQ_ERROR.
oxar_status_code ProgramRing(oxar_hw* hw, oxar_ctl_q_ring* ring, UINT16 entries) {
    oxar_wr32(hw, ring->head, 0);
    oxar_wr32(hw, ring->tail, 0);
    // The entry count and the enable bit share one register, so the count must fit in the length
    // field; with the admin queue's mask of 0x3FF that is at most 1023.
    oxar_wr32(hw, ring->len, entries | ring->len_ena_mask);
    oxar_wr32(hw, ring->bal, static_cast<UINT32>(ring->desc_buf.pa));
    oxar_wr32(hw, ring->bah, static_cast<UINT32>(ring->desc_buf.pa >> 32));
    return oxar_rd32(hw, ring->bal) == static_cast<UINT32>(ring->desc_buf.pa) ? OXAR_SUCCESS : OXAR_ERR_AQ_ERROR;
}

// Rewrites the whole descriptor, since a used entry holds the firmware's flags, length and return
// value. It is built in ordinary memory and then copied to the ring in one go. Called for each
// entry at start-up and again for each entry an event has used.
void ArmReceiveEntry(oxar_ctl_q_info* cq, UINT32 index) {
    oxar_aq_desc desc{};
    desc.flags = ReceiveFlags(cq);
    // Here datalen offers the room in the buffer; once the firmware has filled the entry the same
    // field holds the message length.
    desc.datalen = static_cast<UINT16>(cq->rq.r[index].size);
    SetAddress(&desc, cq->rq.r[index].pa);
    oxar_memcpy_vorl(RingDescriptor(&cq->rq, index), &desc, sizeof(desc), OXAR_NONDMA_TO_DMA);
}

} // namespace oxar_controlq_local

// Clears the whole descriptor first, so it must run before a caller sets parameters or extra
// flags.
void oxar_fill_default_direct_cmd_desc(oxar_aq_desc* desc, UINT16 opcode) {
    memset(desc, 0, sizeof(*desc));
    desc->opcode = opcode;
    desc->flags = OXAR_AQ_FLAG_SI;
}

// Replaces both ring records with empty ones, which also sets count to 0 as the init functions
// require. Calling it on a running queue would lose the pointers to its DMA memory, so the queue
// must be down.
void oxar_adminq_init_regs(oxar_hw* hw) {
    oxar_ctl_q_info* cq = &hw->adminq;
    cq->sq = oxar_ctl_q_ring{};
    cq->rq = oxar_ctl_q_ring{};
    cq->sq.bal = OXAR_ASQ_BAL;
    cq->sq.bah = OXAR_ASQ_BAH;
    cq->sq.len = OXAR_ASQ_LEN;
    cq->sq.head = OXAR_ASQ_HEAD;
    cq->sq.tail = OXAR_ASQ_TAIL;
    cq->sq.len_mask = 0x3FF;
    cq->sq.len_ena_mask = OXAR_LEN_ENABLE;
    cq->rq.bal = OXAR_ARQ_BAL;
    cq->rq.bah = OXAR_ARQ_BAH;
    cq->rq.len = OXAR_ARQ_LEN;
    cq->rq.head = OXAR_ARQ_HEAD;
    cq->rq.tail = OXAR_ARQ_TAIL;
    cq->rq.len_mask = 0x3FF;
    cq->rq.len_ena_mask = OXAR_LEN_ENABLE;
    // Used by oxar_clean_rq_element to cut the head index out of the register. The send side
    // compares its head register unmasked.
    cq->rq.head_mask = 0x3FF;
}

// Records register offsets and masks and touches neither hardware nor memory. Unlike the admin
// version it does not clear the ring records first, so their counts and pointers stay as they
// were.
void oxar_mailbox_init_regs(oxar_hw* hw) {
    if (oxar_is_vf(hw))
        return;
    oxar_ctl_q_info* cq = &hw->mailboxq;
    cq->sq.bal = 0x220680;
    cq->sq.bah = 0x221680;
    cq->sq.len = 0x222680;
    cq->sq.head = 0x223680;
    cq->sq.tail = 0x224680;
    cq->sq.len_mask = 0x3FF;
    cq->rq.bal = 0x225680;
    cq->rq.bah = 0x226680;
    cq->rq.len = 0x227680;
    cq->rq.head = 0x228680;
    cq->rq.tail = 0x229680;
    cq->rq.len_mask = 0x3FF;
    cq->rq.head_mask = 0x3FF;
}

void oxar_sb_io_init_regs(oxar_hw*) {}

// Builds the send ring in the order descriptors, per-command records, buffers, registers, and
// undoes the finished steps when one fails. A non-zero count is the mark of a running ring, so a
// second call gets OXAR_ERR_NOT_READY and leaves the ring alone.
oxar_status_code oxar_init_sq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    using namespace oxar_controlq_local;
    oxar_ctl_q_ring* ring = &cq->sq;
    if (ring->count != 0)
        return OXAR_ERR_NOT_READY;
    if (cq->num_sq_entries == 0 || cq->sq_buf_size == 0)
        return OXAR_ERR_CONFIG;
    ring->next_to_use = 0;
    ring->next_to_clean = 0;
    if (oxar_alloc_dma_mem_vorl(hw, &ring->desc_buf, cq->num_sq_entries * sizeof(oxar_aq_desc), 0) == nullptr)
        return OXAR_ERR_NO_MEMORY;
    // A cleared ring holds no stale descriptors when the registers are pointed at it.
    oxar_memset_vorl(ring->desc_buf.va, 0, static_cast<UINT32>(ring->desc_buf.size), OXAR_DMA_MEM);
    ring->cmd_buf = static_cast<oxar_sq_cmd_details*>(HUX_ALLOC(cq->num_sq_entries * sizeof(oxar_sq_cmd_details)));
    if (ring->cmd_buf == nullptr) {
        oxar_free_dma_mem_vorl(hw, &ring->desc_buf);
        return OXAR_ERR_NO_MEMORY;
    }
    memset(ring->cmd_buf, 0, cq->num_sq_entries * sizeof(oxar_sq_cmd_details));
    oxar_status_code status = AllocateBuffers(hw, ring, cq->num_sq_entries, cq->sq_buf_size);
    if (status == OXAR_SUCCESS)
        status = ProgramRing(hw, ring, cq->num_sq_entries);
    if (status != OXAR_SUCCESS) {
        // Two failures meet here. If AllocateBuffers failed it has already cleaned up and ring->r
        // is null; if ProgramRing failed the buffers still exist and must be freed. Without the
        // test the first case would walk a null array.
        if (ring->r != nullptr)
            FreeBuffers(hw, ring, cq->num_sq_entries);
        HUX_FREE(ring->cmd_buf);
        ring->cmd_buf = nullptr;
        oxar_free_dma_mem_vorl(hw, &ring->desc_buf);
        return status;
    }
    // Set last, because sending and cleaning take a non-zero count as proof that the ring is
    // complete.
    ring->count = cq->num_sq_entries;
    return OXAR_SUCCESS;
}

// Follows the send side's steps but has no per-command records, and its entries are filled with
// buffers before the ring is enabled, as the firmware is the one that writes into them.
oxar_status_code oxar_init_rq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    using namespace oxar_controlq_local;
    oxar_ctl_q_ring* ring = &cq->rq;
    if (ring->count != 0)
        return OXAR_ERR_NOT_READY;
    if (cq->num_rq_entries == 0 || cq->rq_buf_size == 0)
        return OXAR_ERR_CONFIG;
    ring->next_to_use = 0;
    ring->next_to_clean = 0;
    if (oxar_alloc_dma_mem_vorl(hw, &ring->desc_buf, cq->num_rq_entries * sizeof(oxar_aq_desc), 0) == nullptr)
        return OXAR_ERR_NO_MEMORY;
    oxar_status_code status = AllocateBuffers(hw, ring, cq->num_rq_entries, cq->rq_buf_size);
    if (status == OXAR_SUCCESS) {
        // The descriptors must be complete before ProgramRing sets the enable bit and the firmware
        // may start using them.
        for (UINT32 i = 0; i < cq->num_rq_entries; ++i)
            ArmReceiveEntry(cq, i);
        status = ProgramRing(hw, ring, cq->num_rq_entries);
        // ProgramRing left head and tail both at 0, which means an empty ring. Moving the tail to
        // the last index hands over the entries in front of it: with 32 entries the tail is 31 and
        // 31 buffers are on offer, one staying back so that full and empty differ.
        oxar_wr32(hw, ring->tail, cq->num_rq_entries - 1u);
    }
    if (status != OXAR_SUCCESS) {
        if (ring->r != nullptr)
            FreeBuffers(hw, ring, cq->num_rq_entries);
        oxar_free_dma_mem_vorl(hw, &ring->desc_buf);
        return status;
    }
    ring->count = cq->num_rq_entries;
    return OXAR_SUCCESS;
}

// Takes the ring down under sq_lock, so it waits for a command in progress to finish. A ring that
// is already down gives OXAR_ERR_NOT_READY, which the callers in this file ignore.
oxar_status_code oxar_shutdown_sq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    oxar_ctl_q_ring* ring = &cq->sq;
    oxar_acquire_lock_vorl(&cq->sq_lock);
    if (ring->count == 0) {
        oxar_release_lock_vorl(&cq->sq_lock);
        return OXAR_ERR_NOT_READY;
    }
    // The registers are cleared before memory is freed, so the device no longer holds the address
    // of a ring that is about to go.
    if (!hw->dbg_ena) {
        oxar_wr32(hw, ring->head, 0);
        oxar_wr32(hw, ring->tail, 0);
        oxar_wr32(hw, ring->len, 0);
        oxar_wr32(hw, ring->bal, 0);
        oxar_wr32(hw, ring->bah, 0);
    }
    // The count is saved for the loop and zeroed at once. A sender that was waiting for the lock
    // then finds 0 and returns OXAR_ERR_AQ_EMPTY instead of using freed memory.
    const UINT16 entries = ring->count;
    ring->count = 0;
    // A zero physical address marks an entry without a buffer, which is skipped.
    for (UINT32 i = 0; i < entries; ++i)
        if (ring->r[i].pa != 0)
            oxar_free_dma_mem_vorl(hw, &ring->r[i]);
    HUX_FREE(ring->cmd_buf);
    ring->cmd_buf = nullptr;
    oxar_free_dma_mem_vorl(hw, &ring->desc_buf);
    // Freed after the loop, which still needs the buffer records stored in this block.
    HUX_FREE(ring->dma_head);
    ring->dma_head = nullptr;
    ring->r = nullptr;
    oxar_release_lock_vorl(&cq->sq_lock);
    return OXAR_SUCCESS;
}

// The receive counterpart, under rq_lock: it stops the registers, marks the ring as down and then
// frees the entry buffers, the descriptors and the record array. There are no per-command records
// to release.
oxar_status_code oxar_shutdown_rq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    oxar_ctl_q_ring* ring = &cq->rq;
    oxar_acquire_lock_vorl(&cq->rq_lock);
    if (ring->count == 0) {
        oxar_release_lock_vorl(&cq->rq_lock);
        return OXAR_ERR_NOT_READY;
    }
    if (!hw->dbg_ena) {
        oxar_wr32(hw, ring->head, 0);
        oxar_wr32(hw, ring->tail, 0);
        oxar_wr32(hw, ring->len, 0);
        oxar_wr32(hw, ring->bal, 0);
        oxar_wr32(hw, ring->bah, 0);
    }
    const UINT16 entries = ring->count;
    ring->count = 0;
    for (UINT32 i = 0; i < entries; ++i)
        oxar_free_dma_mem_vorl(hw, &ring->r[i]);
    oxar_free_dma_mem_vorl(hw, &ring->desc_buf);
    HUX_FREE(ring->dma_head);
    ring->dma_head = nullptr;
    ring->r = nullptr;
    oxar_release_lock_vorl(&cq->rq_lock);
    return OXAR_SUCCESS;
}

namespace oxar_controlq_local {

// Up to 10 get-version tries, a time-out followed by 100 ms and a ring
// resume; the firmware's admin interface must be major version 0 unless
// forced. Any failure takes both sides down again.
oxar_status_code CheckAdminQueue(oxar_hw* hw, oxar_ctl_q_info* cq) {
    oxar_status_code status = OXAR_SUCCESS;
    // If each try waits out its 250 polls of 1 ms and then the 100 ms pause, ten tries take about
    // 3.5 seconds.
    for (int tries = 0; tries < 10; ++tries) {
        status = oxar_aq_get_fw_version(hw, nullptr);
        // A time-out alone is worth another try; success or a different error ends the loop at
        // once.
        if (status != OXAR_ERR_AQ_TIMEOUT)
            break;
        oxar_msec_delay(100);
        // A command that timed out has already moved next_to_use, so both rings are put back to
        // index 0 before the next try.
        oxar_resume_aq(hw, cq);
    }
    // The version field is looked at after a successful command, since that is when the firmware
    // has answered.
    if (status == OXAR_SUCCESS && !hw->vorl_force_init && hw->api_maj_ver != 0)
        status = OXAR_ERR_FW_API_VERSION;
    if (status != OXAR_SUCCESS) {
        (void)oxar_shutdown_rq(hw, cq);
        (void)oxar_shutdown_sq(hw, cq);
        // After a failure neither the rings nor the locks exist, so the caller must not go on to
        // oxar_shutdown_controlq, which would take these locks again.
        oxar_destroy_lock_vorl(&cq->sq_lock);
        oxar_destroy_lock_vorl(&cq->rq_lock);
    }
    return status;
}

} // namespace oxar_controlq_local

// Needs the register offsets and the four sizes filled in beforehand. The sizes are checked before
// the locks are created, so a configuration error leaves nothing to undo; a later failure leaves
// neither ring nor lock behind.
oxar_status_code oxar_init_controlq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    if (cq->num_rq_entries == 0 || cq->num_sq_entries == 0 || cq->rq_buf_size == 0 || cq->sq_buf_size == 0)
        return OXAR_ERR_CONFIG;
    // The locks come before the rings because the failure path below calls oxar_shutdown_sq, which
    // takes sq_lock.
    oxar_init_lock_vorl(&cq->sq_lock);
    oxar_init_lock_vorl(&cq->rq_lock);
    // A number of polls, not a time: oxar_sq_send_command waits 1 ms between them, so 250 is
    // roughly a quarter of a second.
    cq->sq_cmd_timeout = 250;
    oxar_status_code status = oxar_init_sq(hw, cq);
    if (status == OXAR_SUCCESS) {
        status = oxar_init_rq(hw, cq);
        if (status != OXAR_SUCCESS)
            (void)oxar_shutdown_sq(hw, cq);
    }
    if (status != OXAR_SUCCESS) {
        oxar_destroy_lock_vorl(&cq->sq_lock);
        oxar_destroy_lock_vorl(&cq->rq_lock);
    }
    return status;
}

// Brings up the admin queue and proves it with a get-version command. The order matters: the
// register offsets must be known before the rings are programmed, and both rings must run before
// the check. A virtual function returns success with nothing set up.
oxar_status_code oxar_init_all_controlq(oxar_hw* hw) {
    if (oxar_is_vf(hw))
        return OXAR_SUCCESS;
    // oxar_shutdown_controlq uses the type to decide whether the firmware is to be told about the
    // shutdown.
    hw->adminq.qtype = OXAR_CTL_Q_ADMIN;
    oxar_adminq_init_regs(hw);
    const oxar_status_code status = oxar_init_controlq(hw, &hw->adminq);
    if (status != OXAR_SUCCESS)
        return status;
    return oxar_controlq_local::CheckAdminQueue(hw, &hw->adminq);
}

// Tells the firmware first, while the send ring can still carry the command, and then frees both
// rings. Errors on the way are dropped so that teardown always reaches the end. The locks are
// destroyed last, so no other thread may still be sending or taking events by then.
oxar_status_code oxar_shutdown_controlq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    if (cq->qtype == OXAR_CTL_Q_ADMIN && !hw->dbg_ena && oxar_check_sq_alive(hw, cq))
        (void)oxar_aq_queue_shutdown(hw, TRUE);
    (void)oxar_shutdown_sq(hw, cq);
    (void)oxar_shutdown_rq(hw, cq);
    oxar_destroy_lock_vorl(&cq->sq_lock);
    oxar_destroy_lock_vorl(&cq->rq_lock);
    return OXAR_SUCCESS;
}

oxar_status_code oxar_shutdown_all_controlq(oxar_hw* hw) {
    if (oxar_is_vf(hw))
        return OXAR_SUCCESS;
    return oxar_shutdown_controlq(hw, &hw->adminq);
}

// Restarts both rings in the memory they already have: the software indexes go back to 0 to match
// the zeroed head and tail registers, and commands still on the ring are forgotten. It takes no
// lock, so the caller must keep senders and event readers away.
void oxar_resume_aq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    using namespace oxar_controlq_local;
    cq->sq.next_to_use = 0;
    cq->sq.next_to_clean = 0;
    cq->rq.next_to_use = 0;
    cq->rq.next_to_clean = 0;
    (void)ProgramRing(hw, &cq->sq, cq->num_sq_entries);
    (void)ProgramRing(hw, &cq->rq, cq->num_rq_entries);
    // As at start-up, the receive tail goes to the last index; ProgramRing left it at 0, where the
    // firmware would have no buffers.
    oxar_wr32(hw, cq->rq.tail, cq->num_rq_entries - 1u);
}

// The firmware has consumed everything once its head reaches the index after the last filled
// entry. next_to_use must not change during the comparison, so the send path calls this with
// sq_lock held.
BOOLEAN oxar_sq_done(oxar_hw* hw, oxar_ctl_q_info* cq) {
    return oxar_rd32(hw, cq->sq.head) == cq->sq.next_to_use ? TRUE : FALSE;
}

// Judges by the length field, which is non-zero after ProgramRing and zero after a shutdown or
// oxar_idle_aq. An offset of 0 means the register setup has not run, and no register is read.
BOOLEAN oxar_check_sq_alive(oxar_hw* hw, oxar_ctl_q_info* cq) {
    if (cq->sq.len == 0 || cq->sq.len_mask == 0)
        return FALSE;
    return (oxar_rd32(hw, cq->sq.len) & cq->sq.len_mask) != 0 ? TRUE : FALSE;
}

// Looks at the enable bit rather than the length field, and at the admin queue alone.
BOOLEAN oxar_check_asq_alive(oxar_hw* hw) {
    if (hw->adminq.sq.len == 0)
        return FALSE;
    return (oxar_rd32(hw, hw->adminq.sq.len) & OXAR_LEN_ENABLE) != 0 ? TRUE : FALSE;
}

// Clearing the length registers also clears their enable bits. Memory, counts and software indexes
// stay, so oxar_resume_aq can start the rings again.
void oxar_idle_aq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    oxar_wr32(hw, cq->sq.len, 0);
    oxar_wr32(hw, cq->rq.len, 0);
    oxar_msec_delay(2);
}

// Reclaims the entries the firmware has finished and returns how many are free. It changes
// next_to_clean without locking; oxar_sq_send_command calls it with sq_lock held and reads a
// result of 0 as a full ring.
UINT16 oxar_clean_sq(oxar_hw* hw, oxar_ctl_q_info* cq) {
    using namespace oxar_controlq_local;
    oxar_ctl_q_ring* ring = &cq->sq;
    if (ring->count == 0)
        return 0;
    const UINT32 head = oxar_rd32(hw, ring->head);
    // A head the ring does not have (a device reading all ones) never meets
    // next_to_clean: nothing is cleaned, and no entry counts as free.
    if (head >= ring->count) {
        oxar_debug(hw, 0x8000000u, "head overrun at %d in the Control Send Queue ring\n", static_cast<int>(head));
        return 0;
    }
    UINT16 ntc = ring->next_to_clean;
    while (ntc != head) {
        oxar_debug(hw, 0x8000000u, "ntc %d head %d.\n", ntc, static_cast<int>(head));
        oxar_sq_cmd_details* details = &ring->cmd_buf[ntc];
        // The callback gets its own copy, since the ring entry is wiped just below. During a send
        // it runs under sq_lock, so a callback that sent a command itself would ask for the same
        // lock again.
        if (details->callback != nullptr) {
            oxar_aq_desc copy{};
            oxar_memcpy_vorl(&copy, RingDescriptor(ring, ntc), sizeof(copy), OXAR_DMA_TO_NONDMA);
            details->callback(hw, &copy);
        }
        oxar_memset_vorl(RingDescriptor(ring, ntc), 0, sizeof(oxar_aq_desc), OXAR_DMA_MEM);
        memset(details, 0, sizeof(*details));
        if (++ntc == ring->count)
            ntc = 0;
    }
    ring->next_to_clean = ntc;
    // One entry always stays unused so that equal indexes mean empty. With 32 entries, clean 5 and
    // use 5 give 32 + 5 - 5 - 1 = 31 free; clean 2 and use 5 give 28; clean 8 and use 5 give 0 + 8
    // - 5 - 1 = 2.
    return static_cast<UINT16>((ring->next_to_clean > ring->next_to_use ? 0 : ring->count) + ring->next_to_clean -
                               ring->next_to_use - 1);
}

// Sends one command and waits for its end, holding sq_lock throughout, so commands on a queue run
// one after another. On completion the answer overwrites the caller's descriptor and buffer. The
// wait uses millisecond delays, so the call can last as long as sq_cmd_timeout allows.
oxar_status_code oxar_sq_send_command(oxar_hw* hw, oxar_ctl_q_info* cq, oxar_aq_desc* desc, void* buf, UINT16 buf_size,
                                      oxar_sq_cmd_details* details) {
    using namespace oxar_controlq_local;
    oxar_aq_desc local{};
    oxar_status_code status = OXAR_SUCCESS;
    oxar_acquire_lock_vorl(&cq->sq_lock);
    // Reset for each command, so a failure code from an earlier one is not taken for this one. It
    // also stays at OK after a time-out, which the return value alone reports.
    cq->sq_last_status = OXAR_AQ_RC_OK;
    oxar_ctl_q_ring* ring = &cq->sq;
    if (ring->count == 0) {
        oxar_debug(hw, 0x8000000u, "Control Send queue not initialized.\n");
        oxar_release_lock_vorl(&cq->sq_lock);
        return OXAR_ERR_AQ_EMPTY;
    }
    const UINT32 head = oxar_rd32(hw, ring->head);
    if (head >= cq->num_sq_entries) {
        oxar_debug(hw, 0x8000000u, "head overrun at %d in the Control Send Queue ring\n", static_cast<int>(head));
        oxar_release_lock_vorl(&cq->sq_lock);
        return OXAR_ERR_AQ_EMPTY;
    }
    // The entry is filled before the last checks. If one of them fails next_to_use has not moved,
    // and the next command overwrites the same entry.
    oxar_sq_cmd_details* entry = &ring->cmd_buf[ring->next_to_use];
    if (details != nullptr)
        *entry = *details;
    else
        memset(entry, 0, sizeof(*entry));
    // The data goes through the slot's own DMA buffer, allocated with sq_buf_size bytes, so a
    // larger request would run past its end.
    if (buf_size > cq->sq_buf_size) {
        oxar_debug(hw, 0x8000000u, "Invalid buffer size for Control Send queue: %d.\n", buf_size);
        oxar_release_lock_vorl(&cq->sq_lock);
        return OXAR_ERR_INVALID_SIZE;
    }
    if (oxar_clean_sq(hw, cq) == 0) {
        oxar_debug(hw, 0x8000000u, "Error: Control Send Queue is full.\n");
        oxar_release_lock_vorl(&cq->sq_lock);
        return OXAR_ERR_AQ_FULL;
    }
    const UINT16 slot = ring->next_to_use;
    oxar_aq_desc* on_ring = RingDescriptor(ring, slot);
    oxar_memcpy_vorl(on_ring, desc, sizeof(*desc), OXAR_NONDMA_TO_DMA);
    oxar_memcpy_vorl(&local, on_ring, sizeof(local), OXAR_DMA_TO_NONDMA);
    oxar_dma_mem* dma_buf = nullptr;
    if (buf != nullptr) {
        dma_buf = &ring->r[slot];
        oxar_memcpy_vorl(dma_buf->va, buf, buf_size, OXAR_NONDMA_TO_DMA);
        // The length and the DMA address are put into the local copy, which then replaces the
        // descriptor on the ring. The address fields the caller may have set are overwritten;
        // without a buffer the descriptor goes out as given.
        local.datalen = buf_size;
        SetAddress(&local, dma_buf->pa);
        oxar_memcpy_vorl(on_ring, &local, sizeof(local), OXAR_NONDMA_TO_DMA);
    }
    oxar_debug(hw, 0x8000000u, "Control Send queue desc and buffer:\n");
    oxar_debug_cq(hw, 0x8000000u, &local, buf, buf_size);
    if (hw->is_fpga)
        oxar_msec_delay(10);
    // The tail names the entry after the last filled one, and oxar_sq_done compares the head with
    // this same index. From slot 31 of 32 it wraps to 0.
    if (++ring->next_to_use == ring->count)
        ring->next_to_use = 0;
    // This write hands the command to the firmware, so the descriptor and its buffer must be
    // complete before it.
    oxar_wr32(hw, ring->tail, ring->next_to_use);
    for (UINT32 polls = 0; polls < cq->sq_cmd_timeout; ++polls) {
        // Refreshed on each poll, so that after a time-out a caller's wb_desc still receives the
        // last state seen.
        oxar_memcpy_vorl(&local, on_ring, sizeof(local), OXAR_DMA_TO_NONDMA);
        if (oxar_sq_done(hw, cq))
            break;
        oxar_msec_delay(1);
    }
    // Asked once more after the loop, because the command may have finished during the final
    // delay.
    const bool done = oxar_sq_done(hw, cq) != FALSE;
    if (done) {
        oxar_memcpy_vorl(desc, on_ring, sizeof(*desc), OXAR_DMA_TO_NONDMA);
        if (buf != nullptr)
            oxar_memcpy_vorl(buf, dma_buf->va, buf_size, OXAR_DMA_TO_NONDMA);
        if (desc->retval != 0)
            oxar_debug(hw, 0x8000000u, "Control Send Queue command completed with error 0x%X.\n", desc->retval);
        // The low byte alone decides the outcome: 0x0102 fails with code 2, while 0x0100 is logged
        // but counts as success.
        if ((desc->retval & 0xFF) != 0) {
            status = OXAR_ERR_AQ_ERROR;
            cq->sq_last_status = static_cast<oxar_admin_queue_err>(desc->retval & 0xFF);
        } else {
            cq->sq_last_status = OXAR_AQ_RC_OK;
        }
    }
    oxar_debug(hw, 0x8000000u, "AQTX: desc and buffer writeback:\n");
    oxar_debug_cq(hw, 0x8000000u, desc, buf, buf_size);
    // entry points into the ring's records, which hold the caller's details, so the wanted
    // write-back address is found there.
    if (entry->wb_desc != nullptr) {
        if (done)
            oxar_memcpy_vorl(entry->wb_desc, on_ring, sizeof(oxar_aq_desc), OXAR_DMA_TO_NONDMA);
        else
            memcpy(entry->wb_desc, &local, sizeof(local));
    }
    if (!done) {
        oxar_debug(hw, 0x8000000u, "Control Send Queue Writeback timeout.\n");
        status = OXAR_ERR_AQ_TIMEOUT;
    }
    oxar_release_lock_vorl(&cq->sq_lock);
    return status;
}

// Takes at most one event into the caller's record, gives the entry back to the firmware and
// reports how many more are waiting. The caller provides msg_buf and its size in buf_len.
oxar_status_code oxar_clean_rq_element(oxar_hw* hw, oxar_ctl_q_info* cq, oxar_rq_event_info* e, UINT16* pending) {
    using namespace oxar_controlq_local;
    oxar_ctl_q_ring* ring = &cq->rq;
    UINT16 ntc = ring->next_to_clean;
    oxar_status_code status = OXAR_SUCCESS;
    memset(&e->desc, 0, sizeof(e->desc));
    oxar_acquire_lock_vorl(&cq->rq_lock);
    if (ring->count == 0) {
        oxar_debug(hw, 0x8000000u, "Control Receive queue not initialized.\n");
        oxar_release_lock_vorl(&cq->rq_lock);
        return OXAR_ERR_AQ_EMPTY;
    }
    // Only the index bits are kept. A register reading all ones gives 1023 under the mask 0x3FF,
    // which the next test rejects for a ring of up to 1023 entries.
    const UINT16 ntu = static_cast<UINT16>(oxar_rd32(hw, ring->head) & ring->head_mask);
    // A head beyond the ring (a device reading all ones) is no event: it
    // would be taken for ever.
    if (ntu >= ring->count) {
        oxar_debug(hw, 0x8000000u, "head overrun at %d in the Control Receive Queue ring\n", ntu);
        if (pending != nullptr)
            *pending = 0;
        oxar_release_lock_vorl(&cq->rq_lock);
        return OXAR_ERR_AQ_EMPTY;
    }
    // The head is the entry the firmware will fill next, so equal indexes mean nothing new. The
    // event's descriptor is then zero, while msg_len keeps whatever the caller had in it.
    if (ntu == ntc) {
        status = OXAR_ERR_AQ_NO_WORK;
    } else {
        oxar_aq_desc local{};
        oxar_memcpy_vorl(&local, RingDescriptor(ring, ntc), sizeof(local), OXAR_DMA_TO_NONDMA);
        // An event flagged as an error is still delivered: its descriptor and message are copied
        // and the entry is re-armed, and the return value tells the caller.
        if ((local.flags & OXAR_AQ_FLAG_ERR) != 0) {
            cq->rq_last_status = static_cast<oxar_admin_queue_err>(local.retval);
            oxar_debug(hw, 0x8000000u, "Control Receieve Queue Event received with error 0x%X.\n", local.retval);
            status = OXAR_ERR_AQ_ERROR;
        }
        e->desc = local;
        // The firmware sets `datalen`: the copy never reads past the
        // entry's buffer nor writes past the caller's, and the dump shows
        // only the bytes copied.
        UINT16 length = local.datalen < e->buf_len ? local.datalen : e->buf_len;
        // The smallest of the three sizes wins: a datalen of 600 with room for 4096 at the caller
        // and entry buffers of 512 gives 512.
        if (length > cq->rq_buf_size)
            length = cq->rq_buf_size;
        e->msg_len = length;
        if (e->msg_buf != nullptr && e->msg_len != 0)
            oxar_memcpy_vorl(e->msg_buf, ring->r[ntc].va, e->msg_len, OXAR_DMA_TO_NONDMA);
        oxar_debug(hw, 0x8000000u, "AQRX: desc and buffer:\n");
        oxar_debug_cq(hw, 0x8000000u, &e->desc, e->msg_buf, e->msg_buf != nullptr ? e->msg_len : 0);
        // Must follow the message copy, because after the tail write below the firmware may fill
        // this buffer again.
        ArmReceiveEntry(cq, ntc);
        // The tail moves to the entry just emptied, one behind the next one to read: after entry 5
        // the tail is 5 and next_to_clean becomes 6.
        oxar_wr32(hw, ring->tail, ntc);
        if (++ntc == cq->num_rq_entries)
            ntc = 0;
        ring->next_to_clean = ntc;
        ring->next_to_use = ntu;
    }
    // Counted after next_to_clean has moved, so the event just taken is not included. With 32
    // entries, head 2 and next_to_clean 30, the result is 2 - 30 + 32 = 4.
    if (pending != nullptr)
        *pending = static_cast<UINT16>(ntu - ring->next_to_clean + (ntu < ring->next_to_clean ? ring->count : 0));
    oxar_release_lock_vorl(&cq->rq_lock);
    return status;
}

// Costs little when tracing is off: both the device's mask and the system's debug mask must allow
// it before a line is formatted.
void oxar_debug_cq(oxar_hw* hw, UINT64 mask, const oxar_aq_desc* desc, const void* buf, UINT16 buf_len) {
    if ((mask & hw->debug_mask) == 0 || !_HuxDebugMaskActive(0x40u))
        return;
    oxar_debug(hw, static_cast<UINT32>(mask), "CQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n",
               desc->opcode, desc->flags, desc->datalen, desc->retval);
    oxar_debug(hw, static_cast<UINT32>(mask), "\tcookie (h,l) 0x%08X 0x%08X\n", desc->cookie_high, desc->cookie_low);
    oxar_debug(hw, static_cast<UINT32>(mask), "\tparam (0,1)  0x%08X 0x%08X\n", desc->params.generic.param0,
               desc->params.generic.param1);
    oxar_debug(hw, static_cast<UINT32>(mask), "\taddr (h,l)   0x%08X 0x%08X\n", desc->params.generic.addr_high,
               desc->params.generic.addr_low);
    if (buf == nullptr || desc->datalen == 0)
        return;
    oxar_debug(hw, static_cast<UINT32>(mask), "CQ CMD Buffer:\n");
    // The descriptor's length may exceed what the caller passed, so the smaller value limits the
    // dump.
    const UINT32 length = buf_len < desc->datalen ? buf_len : desc->datalen;
    const auto* bytes = static_cast<const UINT8*>(buf);
    for (UINT32 at = 0; at < length; at += 16) {
        // Zero-filled for each row, so the last row is padded with 00: 20 bytes give two rows, the
        // second with 4 real bytes and 12 zeros.
        UINT8 line[16] = {};
        for (UINT32 i = 0; i < 16 && at + i < length; ++i)
            line[i] = bytes[at + i];
        oxar_debug(hw, static_cast<UINT32>(mask),
                   "\t0x%04X  %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", at,
                   line[0], line[1], line[2], line[3], line[4], line[5], line[6], line[7], line[8], line[9], line[10],
                   line[11], line[12], line[13], line[14], line[15]);
    }
}
