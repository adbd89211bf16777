// The admin queue: ring bring-up and shutdown, the command send with its
// completion poll, the reclaim of finished send slots and the event receive.
#include "zantor_adminq.h"

#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "core/huxbounds.h"
#include "zantor_common.h"
#include "zantor_nvm.h"
#include "zantor_type.h"

namespace {

// Commands go out on the send ring and events come in on the receive ring; both keep descriptors
// in DMA memory with one data buffer a slot. Software owns next_to_use and next_to_clean, the
// device moves the head register, and a tail write hands slots over. Bring-up picks register
// offsets, allocates descriptors, then buffers, programs the registers and last sets `count`,
// which marks a ring as usable; shutdown clears `count` before freeing. Send and receive each hold
// their ring's lock throughout. Finished send slots are reclaimed when a later command is sent,
// and a receive slot is rearmed as soon as its event is copied out.
zantor_base_driver_aq_command g_base_driver_command = nullptr;

// No bounds check is made here: the index must be below the entry count the ring was allocated
// with.
zantor_aq_desc* RingSlot(zantor_adminq_ring& ring, UINT32 index) {
    return static_cast<zantor_aq_desc*>(ring.desc_buf.va) + index;
}

// Code works on local copies and moves whole descriptors in and out of DMA memory, so a decision
// is not made on a slot the device may be rewriting.
void ReadSlot(zantor_adminq_ring& ring, UINT32 index, zantor_aq_desc* local) {
    (void)zantor_memcpy_vorl(local, RingSlot(ring, index), sizeof(*local), ZANTOR_DMA_TO_NONDMA);
}

void WriteSlot(zantor_adminq_ring& ring, UINT32 index, const zantor_aq_desc* local) {
    (void)zantor_memcpy_vorl(RingSlot(ring, index), local, sizeof(*local), ZANTOR_NONDMA_TO_DMA);
}

// The details array runs parallel to the descriptors: entry n holds the callback and options of
// the command in descriptor n. The send ring has one, and the receive ring allocates none.
zantor_asq_cmd_details* DetailsSlot(zantor_adminq_ring& ring, UINT32 index) {
    return static_cast<zantor_asq_cmd_details*>(ring.cmd_buf.va) + index;
}

// A receive slot handed to the firmware: its buffer attached and nothing
// else.
void ArmReceiveSlot(zantor_hw* hw, UINT32 index) {
    // The records were stored through `asq_bi` in AllocRingBuffers and are read through `arq_bi`
    // here, so the two names must refer to the same pointer.
    const zantor_dma_mem& bi = hw->aq.arq.r.arq_bi[index];
    zantor_aq_desc desc{};
    desc.flags = ZANTOR_AQ_FLAG_BUF;
    // The large-buffer flag depends on the configured size alone, so the slots of one receive ring
    // carry the same flags.
    if (hw->aq.arq_buf_size > ZANTOR_AQ_LARGE_BUF)
        desc.flags |= ZANTOR_AQ_FLAG_LB;
    desc.datalen = hw->aq.arq_buf_size;
    // The 64-bit bus address is split into two 32-bit halves: 0x123456000 gives high 0x1 and low
    // 0x23456000.
    desc.params.external.addr_high = static_cast<UINT32>(bi.pa >> 32);
    desc.params.external.addr_low = static_cast<UINT32>(bi.pa);
    WriteSlot(hw->aq.arq, index, &desc);
}

// The data buffers of a ring: one DMA block a slot, their records in
// `dma_head`. A failure frees what was allocated, in reverse order.
zantor_status_code AllocRingBuffers(zantor_hw* hw, zantor_adminq_ring& ring, UINT16 entries, UINT16 buf_size,
                                    zantor_memory_type type, bool receive) {
    // The descriptor ring must exist before this runs, because with `receive` set the loop writes
    // a descriptor for each slot.
    zantor_status_code status = zantor_allocate_virt_mem(hw, &ring.dma_head, entries * sizeof(zantor_dma_mem));
    if (status != ZANTOR_SUCCESS)
        return status;
    ring.r.asq_bi = static_cast<zantor_dma_mem*>(ring.dma_head.va);
    for (UINT32 i = 0; i < entries; i++) {
        status = zantor_allocate_dma_mem(hw, &ring.r.asq_bi[i], type, buf_size, 4096);
        if (status != ZANTOR_SUCCESS) {
            // Slot i itself got no buffer, so freeing starts one below it: a failure at slot 3
            // frees 2, 1 and 0.
            while (i-- > 0)
                (void)zantor_free_dma_mem(hw, &ring.r.asq_bi[i]);
            (void)zantor_free_virt_mem(hw, &ring.dma_head);
            // A null pointer tells FreeRingBuffers that there are no buffers to walk. The caller
            // still has the descriptor ring to free.
            ring.r.asq_bi = nullptr;
            return status;
        }
        if (receive)
            ArmReceiveSlot(hw, i);
    }
    return ZANTOR_SUCCESS;
}

// `entries` must be the count used at allocation, so the configured entry counts may not change
// while a ring is up. The buffers go first, since their records live in `dma_head`.
void FreeRingBuffers(zantor_hw* hw, zantor_adminq_ring& ring, UINT16 entries) {
    if (ring.r.asq_bi != nullptr)
        for (UINT32 i = 0; i < entries; i++)
            (void)zantor_free_dma_mem(hw, &ring.r.asq_bi[i]);
    (void)zantor_free_virt_mem(hw, &ring.dma_head);
    ring.r.asq_bi = nullptr;
}

// Programs an already allocated ring from its start. It changes no software index, so callers
// reset next_to_use and next_to_clean themselves to match the zeroed head and tail.
zantor_status_code ConfigRingRegs(zantor_hw* hw, const zantor_adminq_ring& ring, UINT16 entries, bool receive) {
    zantor_wr32(hw, ring.head, 0);
    zantor_wr32(hw, ring.tail, 0);
    // The length register carries the entry count and the enable bit together;
    // zantor_check_asq_alive tests that same bit later.
    zantor_wr32(hw, ring.len, entries | ZANTOR_AQ_LEN_ENABLE);
    zantor_wr32(hw, ring.bal, static_cast<UINT32>(ring.desc_buf.pa));
    zantor_wr32(hw, ring.bah, static_cast<UINT32>(ring.desc_buf.pa >> 32));
    // A receive ring starts with its slots already armed, so the tail moves to the last index.
    // With 16 entries it becomes 15 while the head is 0. A send ring starts empty, with head and
    // tail equal.
    if (receive)
        zantor_wr32(hw, ring.tail, entries - 1u);
    // Reading the low address half back shows whether the device accepted the programming; a
    // mismatch makes bring-up fail and free the ring's memory.
    if (zantor_rd32(hw, ring.bal) != static_cast<UINT32>(ring.desc_buf.pa))
        return ZANTOR_ERR_ADMIN_QUEUE_ERROR;
    return ZANTOR_SUCCESS;
}

// Zeroing the length register also drops the enable bit. This comes before the memory is freed, so
// the device is not left pointing at released buffers.
void ClearRingRegs(zantor_hw* hw, const zantor_adminq_ring& ring) {
    zantor_wr32(hw, ring.head, 0);
    zantor_wr32(hw, ring.tail, 0);
    zantor_wr32(hw, ring.len, 0);
    zantor_wr32(hw, ring.bal, 0);
    zantor_wr32(hw, ring.bah, 0);
}

// Stores register offsets in the ring, not values in the device. The remaining code reaches the
// registers through these fields and needs no knowledge of the function type.
void SetRingRegs(zantor_adminq_ring& ring, UINT32 bal, UINT32 bah, UINT32 len, UINT32 head, UINT32 tail) {
    ring.bal = bal;
    ring.bah = bah;
    ring.len = len;
    ring.head = head;
    ring.tail = tail;
}

} // namespace

// Returns the earlier hook so that a caller can put it back. The hook is used in driverless mode,
// where a null one makes sends fail with an admin queue error.
zantor_base_driver_aq_command zantor_set_base_driver_aq_command(zantor_base_driver_aq_command command) {
    const zantor_base_driver_aq_command previous = g_base_driver_command;
    g_base_driver_command = command;
    return previous;
}

// Must run before the rings are configured, as ConfigRingRegs writes to the offsets chosen here.
// The virtual-function test comes first, so for such a device `aq_dbg_ena` does not affect the
// choice.
void zantor_adminq_init_regs(zantor_hw* hw) {
    if (zantor_is_vf(hw)) {
        SetRingRegs(hw->aq.asq, ZANTOR_VF_ATQBAL, ZANTOR_VF_ATQBAH, ZANTOR_VF_ATQLEN, ZANTOR_VF_ATQH, ZANTOR_VF_ATQT);
        SetRingRegs(hw->aq.arq, ZANTOR_VF_ARQBAL, ZANTOR_VF_ARQBAH, ZANTOR_VF_ARQLEN, ZANTOR_VF_ARQH, ZANTOR_VF_ARQT);
    } else if (hw->aq_dbg_ena) {
        SetRingRegs(hw->aq.asq, ZANTOR_GL_ATQBAL, ZANTOR_GL_ATQBAH, ZANTOR_GL_ATQLEN, ZANTOR_GL_ATQH, ZANTOR_GL_ATQT);
        SetRingRegs(hw->aq.arq, ZANTOR_GL_ARQBAL, ZANTOR_GL_ARQBAH, ZANTOR_GL_ARQLEN, ZANTOR_GL_ARQH, ZANTOR_GL_ARQT);
    } else {
        SetRingRegs(hw->aq.asq, ZANTOR_PF_ATQBAL, ZANTOR_PF_ATQBAH, ZANTOR_PF_ATQLEN, ZANTOR_PF_ATQH, ZANTOR_PF_ATQT);
        SetRingRegs(hw->aq.arq, ZANTOR_PF_ARQBAL, ZANTOR_PF_ARQBAH, ZANTOR_PF_ARQLEN, ZANTOR_PF_ARQH, ZANTOR_PF_ARQT);
    }
}

// ---- ring memory ------------------------------------------------------------------

zantor_status_code zantor_alloc_adminq_asq_ring(zantor_hw* hw) {
    zantor_adminq_ring& ring = hw->aq.asq;
    zantor_status_code status = zantor_allocate_dma_mem(hw, &ring.desc_buf, zantor_mem_atq_ring,
                                                        hw->aq.num_asq_entries * sizeof(zantor_aq_desc), 4096);
    if (status != ZANTOR_SUCCESS)
        return status;
    status = zantor_allocate_virt_mem(hw, &ring.cmd_buf, hw->aq.num_asq_entries * sizeof(zantor_asq_cmd_details));
    // The descriptor memory is given back here, so a failure leaves the caller nothing to free
    // from this step.
    if (status != ZANTOR_SUCCESS) {
        (void)zantor_free_dma_mem(hw, &ring.desc_buf);
        return status;
    }
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_alloc_adminq_arq_ring(zantor_hw* hw) {
    return zantor_allocate_dma_mem(hw, &hw->aq.arq.desc_buf, zantor_mem_arq_ring,
                                   hw->aq.num_arq_entries * sizeof(zantor_aq_desc), 4096);
}

zantor_status_code zantor_alloc_asq_bufs(zantor_hw* hw) {
    return AllocRingBuffers(hw, hw->aq.asq, hw->aq.num_asq_entries, hw->aq.asq_buf_size, zantor_mem_asq_buf, false);
}

zantor_status_code zantor_alloc_arq_bufs(zantor_hw* hw) {
    return AllocRingBuffers(hw, hw->aq.arq, hw->aq.num_arq_entries, hw->aq.arq_buf_size, zantor_mem_arq_buf, true);
}

void zantor_free_adminq_asq(zantor_hw* hw) {
    (void)zantor_free_virt_mem(hw, &hw->aq.asq.cmd_buf);
    (void)zantor_free_dma_mem(hw, &hw->aq.asq.desc_buf);
}

void zantor_free_adminq_arq(zantor_hw* hw) { (void)zantor_free_dma_mem(hw, &hw->aq.arq.desc_buf); }

void zantor_free_asq_bufs(zantor_hw* hw) { FreeRingBuffers(hw, hw->aq.asq, hw->aq.num_asq_entries); }

void zantor_free_arq_bufs(zantor_hw* hw) { FreeRingBuffers(hw, hw->aq.arq, hw->aq.num_arq_entries); }

zantor_status_code zantor_config_asq_regs(zantor_hw* hw) {
    return ConfigRingRegs(hw, hw->aq.asq, hw->aq.num_asq_entries, false);
}

zantor_status_code zantor_config_arq_regs(zantor_hw* hw) {
    return ConfigRingRegs(hw, hw->aq.arq, hw->aq.num_arq_entries, true);
}

// ---- ring bring-up and shutdown ---------------------------------------------------

zantor_status_code zantor_init_asq(zantor_hw* hw) {
    zantor_adminq_ring& ring = hw->aq.asq;
    // A nonzero count means the ring is live. Initialising it again would overwrite the records of
    // memory still in use, so it is refused.
    if (ring.count > 0)
        return ZANTOR_ERR_NOT_READY;
    if (hw->aq.num_asq_entries == 0 || hw->aq.asq_buf_size == 0)
        return ZANTOR_ERR_CONFIG;
    ring.next_to_use = 0;
    ring.next_to_clean = 0;
    zantor_status_code status = zantor_alloc_adminq_asq_ring(hw);
    if (status != ZANTOR_SUCCESS)
        return status;
    // AllocRingBuffers cleans up after itself, so its failure skips the buffer free and goes
    // straight to the descriptor ring. A register failure has to free both.
    status = zantor_alloc_asq_bufs(hw);
    if (status == ZANTOR_SUCCESS) {
        status = zantor_config_asq_regs(hw);
        if (status == ZANTOR_SUCCESS) {
            // Set last, because send and shutdown take a nonzero count as proof that memory and
            // registers are ready.
            ring.count = hw->aq.num_asq_entries;
            return ZANTOR_SUCCESS;
        }
        zantor_free_asq_bufs(hw);
    }
    zantor_free_adminq_asq(hw);
    return status;
}

zantor_status_code zantor_init_arq(zantor_hw* hw) {
    zantor_adminq_ring& ring = hw->aq.arq;
    if (ring.count > 0)
        return ZANTOR_ERR_NOT_READY;
    if (hw->aq.num_arq_entries == 0 || hw->aq.arq_buf_size == 0)
        return ZANTOR_ERR_CONFIG;
    ring.next_to_use = 0;
    ring.next_to_clean = 0;
    zantor_status_code status = zantor_alloc_adminq_arq_ring(hw);
    if (status != ZANTOR_SUCCESS)
        return status;
    // Arming the slots happens inside this call. It therefore has to follow the descriptor
    // allocation and precede the register setup, which gives the slots to the device.
    status = zantor_alloc_arq_bufs(hw);
    if (status == ZANTOR_SUCCESS) {
        status = zantor_config_arq_regs(hw);
        if (status == ZANTOR_SUCCESS) {
            ring.count = hw->aq.num_arq_entries;
            return ZANTOR_SUCCESS;
        }
        zantor_free_arq_bufs(hw);
    }
    zantor_free_adminq_arq(hw);
    return status;
}

zantor_status_code zantor_shutdown_asq(zantor_hw* hw) {
    zantor_adminq_ring& ring = hw->aq.asq;
    zantor_status_code status = ZANTOR_SUCCESS;
    // Waits for a send in progress, including its completion poll, so the buffers are not freed
    // under it. A later send that gets the lock finds a zero count and stops.
    zantor_acquire_spinlock_vorl(&hw->aq.asq_spinlock);
    if (ring.count == 0) {
        status = ZANTOR_ERR_NOT_READY;
    } else {
        // The tools queue is shared with other users of the device: its
        // registers stay as they are.
        if (!hw->aq_dbg_ena)
            ClearRingRegs(hw, ring);
        ring.count = 0;
        zantor_free_asq_bufs(hw);
        zantor_free_adminq_asq(hw);
    }
    zantor_release_spinlock_vorl(&hw->aq.asq_spinlock);
    return status;
}

zantor_status_code zantor_shutdown_arq(zantor_hw* hw) {
    zantor_adminq_ring& ring = hw->aq.arq;
    zantor_status_code status = ZANTOR_SUCCESS;
    zantor_acquire_spinlock_vorl(&hw->aq.arq_spinlock);
    if (ring.count == 0) {
        status = ZANTOR_ERR_NOT_READY;
    } else {
        if (!hw->aq_dbg_ena)
            ClearRingRegs(hw, ring);
        ring.count = 0;
        zantor_free_arq_bufs(hw);
        zantor_free_adminq_arq(hw);
    }
    zantor_release_spinlock_vorl(&hw->aq.arq_spinlock);
    return status;
}

zantor_status_code zantor_init_adminq(zantor_hw* hw) {
    zantor_adminq_info& aq = hw->aq;
    // Checked before the locks are created, so this return has nothing to undo.
    if (aq.num_arq_entries == 0 || aq.num_asq_entries == 0 || aq.arq_buf_size == 0 || aq.asq_buf_size == 0)
        return ZANTOR_ERR_CONFIG;
    zantor_init_spinlock_vorl(&aq.asq_spinlock);
    zantor_init_spinlock_vorl(&aq.arq_spinlock);
    zantor_adminq_init_regs(hw);
    // Set before the first command goes out: the firmware version request below already polls up
    // to this limit.
    aq.asq_cmd_timeout = ZANTOR_ASQ_CMD_TIMEOUT;
    if (hw->device_id == 0xF0A2 || hw->device_id == 0xF0A3 || hw->device_id == 0xFAFA)
        aq.asq_cmd_timeout = ZANTOR_ASQ_CMD_TIMEOUT_EMULATION;

    zantor_status_code status = zantor_init_asq(hw);
    if (status != ZANTOR_SUCCESS)
        goto init_adminq_destroy_locks;
    status = zantor_init_arq(hw);
    if (status != ZANTOR_SUCCESS)
        goto init_adminq_free_asq;

    // The firmware may still be starting: a version request that times out
    // is tried again after 100 ms on freshly programmed rings.
    for (UINT32 tries = 0; tries < 10; tries++) {
        // Only a timeout is retried, at most ten times; success or another error ends the loop at
        // once. Ten timeouts leave the timeout status in place and bring-up is undone.
        status = zantor_aq_get_firmware_version(hw, &aq.fw_maj_ver, &aq.fw_min_ver, &aq.fw_build, &aq.api_maj_ver,
                                                &aq.api_min_ver, nullptr);
        if (status != ZANTOR_ERR_ADMIN_QUEUE_TIMEOUT)
            break;
        zantor_msec_delay(100);
        zantor_resume_aq(hw);
    }
    if (status != ZANTOR_SUCCESS)
        goto init_adminq_free_arq;

    {
        // The NVM's identity; a failed read leaves its field as it was.
        (void)zantor_read_nvm_word(hw, 0x18, &hw->nvm.version);
        // The enclosing braces keep these initialised locals out of the function's scope; C++ does
        // not allow the gotos to jump over them to the labels below.
        UINT16 low = 0;
        UINT16 high = 0;
        (void)zantor_read_nvm_word(hw, 0x2D, &low);
        (void)zantor_read_nvm_word(hw, 0x2E, &high);
        // The word at 0x2D is the low half and the one at 0x2E the high half: 0x1234 and 0x8000
        // combine to 0x80001234.
        hw->nvm.eipsomar = static_cast<UINT32>(high) << 16 | low;
        // The OEM version sits at the OEM block's words 0x83 and 0x84: none
        // is read for an empty pointer, nor when the words would pass the
        // shadow RAM (a 16-bit sum would wrap onto its first words).
        UINT16 pointer = 0;
        (void)zantor_read_nvm_word(hw, 0x17, &pointer);
        // The sum is kept in 32 bits so that the range check sees its true value: 0xFFF0 + 0x83 is
        // 0x10073, where 16 bits would hold 0x0073.
        const UINT32 oem_at = static_cast<UINT32>(pointer) + 0x83;
        if (pointer != 0xFFFF && _HuxRangeInside(oem_at, 2, hw->nvm.sr_size)) {
            (void)zantor_read_nvm_word(hw, static_cast<UINT16>(oem_at), &high);
            (void)zantor_read_nvm_word(hw, static_cast<UINT16>(oem_at + 1), &low);
            // Here the high half comes first, at 0x83, the opposite word order to the field read
            // from 0x2D and 0x2E.
            hw->nvm.oem_ver = static_cast<UINT32>(high) << 16 | low;
        }
    }

    // A major API version above 1 is refused unless `vorl_force_init` is set. The test needs the
    // version read by the loop above.
    if (aq.api_maj_ver > 1 && !hw->vorl_force_init) {
        status = ZANTOR_ERR_FIRMWARE_API_VERSION;
        goto init_adminq_free_arq;
    }

    // An earlier user may have left the NVM resource taken.
    (void)zantor_aq_release_resource(hw, ZANTOR_NVM_RESOURCE_ID, 0, nullptr);
    hw->nvm_release_on_done = FALSE;
    hw->nvmupd_state = ZANTOR_NVMUPD_STATE_INIT;
    return ZANTOR_SUCCESS;

// The labels fall through, undoing the steps in reverse order. A failure enters at the label for
// the last step that succeeded, and the locks go last because both shutdowns take them.
init_adminq_free_arq:
    (void)zantor_shutdown_arq(hw);
init_adminq_free_asq:
    (void)zantor_shutdown_asq(hw);
init_adminq_destroy_locks:
    zantor_destroy_spinlock_vorl(&aq.asq_spinlock);
    zantor_destroy_spinlock_vorl(&aq.arq_spinlock);
    return status;
}

zantor_status_code zantor_shutdown_adminq(zantor_hw* hw) {
    // The shutdown command travels over the send ring, so it must precede the teardown. It is
    // skipped for the tools queue and when the ring's enable bit is clear.
    if (!hw->aq_dbg_ena && zantor_check_asq_alive(hw))
        (void)zantor_aq_queue_shutdown(hw, TRUE);
    (void)zantor_shutdown_asq(hw);
    (void)zantor_shutdown_arq(hw);
    // Both locks are gone after this, so sends and receives must have stopped for good before the
    // call; zantor_init_adminq creates the locks again.
    zantor_destroy_spinlock_vorl(&hw->aq.asq_spinlock);
    zantor_destroy_spinlock_vorl(&hw->aq.arq_spinlock);
    if (hw->nvm_buff.va != nullptr)
        (void)zantor_free_virt_mem(hw, &hw->nvm_buff);
    return ZANTOR_SUCCESS;
}

// Restarts both rings on their existing memory, leaving `count` unchanged. It takes neither ring
// lock, so nothing else may be using the rings, and commands still queued are forgotten.
void zantor_resume_aq(zantor_hw* hw) {
    hw->aq.asq.next_to_use = 0;
    hw->aq.asq.next_to_clean = 0;
    (void)zantor_config_asq_regs(hw);
    hw->aq.arq.next_to_use = 0;
    hw->aq.arq.next_to_clean = 0;
    (void)zantor_config_arq_regs(hw);
}

// Clears both enable bits and pauses briefly, but keeps memory, indexes and counts.
// zantor_resume_aq can then program the rings again.
void zantor_idle_aq(zantor_hw* hw) {
    zantor_wr32(hw, hw->aq.asq.len, 0);
    zantor_wr32(hw, hw->aq.arq.len, 0);
    zantor_msec_delay(2);
}

BOOLEAN zantor_check_asq_alive(zantor_hw* hw) {
    // A zero offset means zantor_adminq_init_regs has not chosen the registers yet, so there is
    // nothing to read.
    if (hw->aq.asq.len == 0)
        return FALSE;
    return (zantor_rd32(hw, hw->aq.asq.len) & ZANTOR_AQ_LEN_ENABLE) != 0 ? TRUE : FALSE;
}

// True once the device's head has caught up with next_to_use, meaning that the whole queue is
// consumed, not just one command. The sender holds the lock while polling, so next_to_use cannot
// move meanwhile.
BOOLEAN zantor_asq_done(zantor_hw* hw) {
    return zantor_rd32(hw, hw->aq.asq.head) == hw->aq.asq.next_to_use ? TRUE : FALSE;
}

void zantor_fill_default_direct_cmd_desc(zantor_aq_desc* desc, UINT16 opcode) {
    memset(desc, 0, sizeof(*desc));
    desc->opcode = opcode;
    // Callers with a data buffer set the matching flags themselves; the send path fills in the
    // buffer's address and length, not its flags.
    desc->flags = ZANTOR_AQ_FLAG_SI;
}

// ---- sending --------------------------------------------------------------------------

UINT16 zantor_clean_asq(zantor_hw* hw) {
    // Takes no lock itself; zantor_asq_send_command_sc calls it with the send lock held, so
    // callbacks run under that lock too.
    zantor_adminq_ring& ring = hw->aq.asq;
    UINT16 ntc = ring.next_to_clean;
    const UINT32 head = zantor_rd32(hw, ring.head);
    // A head the ring does not have never matches a slot: nothing is
    // reclaimed, and no walk is longer than the ring.
    if (head < ring.count) {
        // Slots from next_to_clean up to, but not including, the head are finished. With 32
        // entries, a clean index of 30 and a head of 1, slots 30, 31 and 0 are reclaimed.
        for (UINT32 walked = 0; ntc != head && walked < ring.count; walked++) {
            zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "ntc %d head %d.\n", ntc, static_cast<int>(head));
            zantor_asq_cmd_details* details = DetailsSlot(ring, ntc);
            if (details->callback != nullptr) {
                zantor_aq_desc local;
                // The callback gets a copy of the written-back descriptor, taken before the slot
                // is zeroed for reuse.
                ReadSlot(ring, ntc, &local);
                details->callback(hw, &local);
            }
            (void)zantor_memset_vorl(RingSlot(ring, ntc), 0, sizeof(zantor_aq_desc), ZANTOR_DMA_MEM);
            memset(details, 0, sizeof(*details));
            ntc++;
            if (ntc == ring.count)
                ntc = 0;
        }
    }
    ring.next_to_clean = ntc;
    // Returns the free slots, less one kept empty so that a full ring differs from an empty one.
    // With 32 entries, a clean index of 5 and a use index of 10, five are busy and 32 + 5 - 10 - 1
    // = 26 remain. Zero means full.
    return static_cast<UINT16>((ntc > ring.next_to_use ? 0 : ring.count) + ntc - ring.next_to_use - 1);
}

zantor_status_code zantor_asq_send_command(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size,
                                           zantor_asq_cmd_details* cmd_details) {
    // Driverless mode bypasses the rings: the hook does the work, `cmd_details` is not passed on,
    // and a failure of the hook becomes an admin queue error.
    if (HuxIsDriverlessMode()) {
        if (g_base_driver_command == nullptr)
            return ZANTOR_ERR_ADMIN_QUEUE_ERROR;
        return g_base_driver_command(hw, desc, buff, buff_size) == HUX_SUCCESS ? ZANTOR_SUCCESS
                                                                               : ZANTOR_ERR_ADMIN_QUEUE_ERROR;
    }
    return zantor_asq_send_command_sc(hw, desc, buff, buff_size, cmd_details);
}

zantor_status_code zantor_asq_send_command_sc(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size,
                                              zantor_asq_cmd_details* cmd_details) {
    zantor_adminq_ring& ring = hw->aq.asq;
    zantor_status_code status = ZANTOR_SUCCESS;
    // These are declared ahead of the first goto, because C++ forbids jumping past an
    // initialisation to the shared exit that releases the lock.
    zantor_asq_cmd_details* details = nullptr;
    zantor_aq_desc local{};
    UINT32 slot = 0;
    bool done = false;

    zantor_acquire_spinlock_vorl(&hw->aq.asq_spinlock);
    hw->aq.asq_last_status = ZANTOR_AQ_RC_OK;

    if (ring.count == 0) {
        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: Admin queue not initialized.\n");
        status = ZANTOR_ERR_QUEUE_EMPTY;
        goto asq_send_command_error;
    }
    {
        const UINT32 head = zantor_rd32(hw, ring.head);
        // Catches a head outside the ring before anything is queued, such as the all-ones value
        // that a PCI device no longer responding reads as.
        if (head >= hw->aq.num_asq_entries) {
            zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: head overrun at %d\n", static_cast<int>(head));
            status = ZANTOR_ERR_QUEUE_EMPTY;
            goto asq_send_command_error;
        }
    }

    details = DetailsSlot(ring, ring.next_to_use);
    if (cmd_details != nullptr) {
        *details = *cmd_details;
        // A zero cookie in the details means none was given, so the descriptor keeps its own.
        if (details->cookie != 0) {
            desc->cookie_high = static_cast<UINT32>(details->cookie >> 32);
            desc->cookie_low = static_cast<UINT32>(details->cookie);
        }
    } else {
        memset(details, 0, sizeof(*details));
    }
    // Disabled flags are cleared before enabled ones are set, so a flag named in both masks ends
    // up set.
    desc->flags = static_cast<UINT16>((desc->flags & ~details->flags_dis) | details->flags_ena);

    // The payload is copied into the slot's DMA buffer, which has exactly this size, so a larger
    // one is refused before the ring advances.
    if (buff_size > hw->aq.asq_buf_size) {
        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: Invalid buffer size: %d.\n", buff_size);
        status = ZANTOR_ERR_INVALID_SIZE;
        goto asq_send_command_error;
    }
    // A postponed command is not handed to the device by this call, so waiting for its completion
    // would only time out. It must therefore be asynchronous.
    if (details->postpone && !details->async) {
        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: Async flag not set along with postpone flag");
        status = ZANTOR_ERR_PARAM;
        goto asq_send_command_error;
    }
    if (zantor_clean_asq(hw) == 0) {
        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: Error queue is full.\n");
        status = ZANTOR_ERR_ADMIN_QUEUE_FULL;
        goto asq_send_command_error;
    }

    slot = ring.next_to_use;
    WriteSlot(ring, slot, desc);
    ReadSlot(ring, slot, &local);
    if (buff != nullptr) {
        // The device is given the slot's own DMA buffer, never the caller's pointer, so `buff` may
        // be ordinary memory.
        const zantor_dma_mem& dma_buff = ring.r.asq_bi[slot];
        (void)zantor_memcpy_vorl(dma_buff.va, buff, buff_size, ZANTOR_NONDMA_TO_DMA);
        local.datalen = buff_size;
        local.params.external.addr_high = static_cast<UINT32>(dma_buff.pa >> 32);
        local.params.external.addr_low = static_cast<UINT32>(dma_buff.pa);
        WriteSlot(ring, slot, &local);
    }

    zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: desc and buffer:\n");
    zantor_debug_aq(hw, ZANTOR_DEBUG_AQ_COMMAND, &local, buff, buff_size);

    if (hw->mac.is_fpga)
        zantor_msec_delay(10);

    ring.next_to_use++;
    if (ring.next_to_use == ring.count)
        ring.next_to_use = 0;
    // The tail is written after descriptor and buffer are complete, as it lets the device fetch
    // them. A postponed command stays unannounced until a later send moves the tail past both.
    if (!details->postpone)
        zantor_wr32(hw, ring.tail, ring.next_to_use);

    if (!details->async && !details->postpone) {
        // The limit counts polls with a 1 ms delay between them. The slot is copied before the
        // test, so after a timeout `local` holds the latest state seen.
        for (UINT32 polls = 0; polls < hw->aq.asq_cmd_timeout; polls++) {
            ReadSlot(ring, slot, &local);
            if (zantor_asq_done(hw))
                break;
            zantor_msec_delay(1);
        }
    }

    // Asynchronous commands get this single check, so one that finishes very quickly is still
    // reported with its result; otherwise the call returns success with the command pending.
    if (zantor_asq_done(hw)) {
        done = true;
        ReadSlot(ring, slot, desc);
        if (buff != nullptr)
            (void)zantor_memcpy_vorl(buff, ring.r.asq_bi[slot].va, buff_size, ZANTOR_DMA_TO_NONDMA);
        const UINT16 retval = desc->retval;
        if (retval != 0)
            zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: Command completed with error 0x%X.\n", retval);
        // Only the low byte is the firmware's return code.
        const UINT8 code = static_cast<UINT8>(retval & 0xFF);
        // A return value of 0x1200 has a zero low byte: it is logged above but counts as success.
        // 0x1205 fails, with 5 kept in `asq_last_status`.
        if (code != 0) {
            status = ZANTOR_ERR_ADMIN_QUEUE_ERROR;
            hw->aq.asq_last_status = static_cast<zantor_admin_queue_err>(code);
        }
    }

    zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: desc and buffer writeback:\n");
    zantor_debug_aq(hw, ZANTOR_DEBUG_AQ_COMMAND, desc, buff, buff_size);

    if (details->wb_desc != nullptr) {
        if (done)
            ReadSlot(ring, slot, details->wb_desc);
        else
            *details->wb_desc = local;
    }

    // The slot is not taken back on a timeout. It stays in use until the head passes it and
    // zantor_clean_asq reclaims it.
    if (!done && !details->async && !details->postpone) {
        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQTX: Writeback timeout.\n");
        status = ZANTOR_ERR_ADMIN_QUEUE_TIMEOUT;
    }

asq_send_command_error:
    zantor_release_spinlock_vorl(&hw->aq.asq_spinlock);
    return status;
}

// ---- receiving ----------------------------------------------------------------------------

zantor_status_code zantor_clean_arq_element(zantor_hw* hw, zantor_arq_event_info* e, UINT16* pending) {
    zantor_adminq_ring& ring = hw->aq.arq;
    zantor_status_code status = ZANTOR_SUCCESS;
    // Cleared before any check, so the caller sees a zeroed descriptor, not a stale one, when no
    // event is delivered.
    memset(&e->desc, 0, sizeof(e->desc));
    zantor_acquire_spinlock_vorl(&hw->aq.arq_spinlock);

    if (ring.count == 0) {
        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQRX: Admin queue not initialized.\n");
        status = ZANTOR_ERR_QUEUE_EMPTY;
        goto clean_arq_element_err;
    }
    {
        const UINT16 ntc = ring.next_to_clean;
        const UINT32 head = zantor_rd32(hw, ring.head) & ZANTOR_ARQH_MASK;
        // A head the ring does not have names no slot: the ring is left as
        // it is.
        if (head >= ring.count) {
            status = ZANTOR_ERR_QUEUE_EMPTY;
            goto clean_arq_element_err;
        }
        const UINT16 ntu = static_cast<UINT16>(head);
        // The head has not moved past the next slot to read, so there is no event. This is
        // reported with its own status, apart from real failures.
        if (ntu == ntc) {
            status = ZANTOR_ERR_ADMIN_QUEUE_NO_WORK;
            if (pending != nullptr)
                *pending = 0;
            goto clean_arq_element_err;
        }

        zantor_aq_desc desc;
        ReadSlot(ring, ntc, &desc);
        // An error flag does not end the call: the event is still copied out and its slot
        // recycled, so one bad event cannot block the ring. The caller receives the error status
        // along with the data.
        if ((desc.flags & ZANTOR_AQ_FLAG_ERR) != 0) {
            hw->aq.arq_last_status = static_cast<zantor_admin_queue_err>(desc.retval);
            zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQRX: Event received with error 0x%X.\n",
                         static_cast<unsigned>(hw->aq.arq_last_status));
            status = ZANTOR_ERR_ADMIN_QUEUE_ERROR;
        }
        e->desc = desc;
        // The firmware sets `datalen`: the copy never reads past the slot's
        // buffer nor writes past the caller's.
        e->msg_len = std::min({desc.datalen, e->buf_len, hw->aq.arq_buf_size});
        if (e->msg_buf != nullptr && e->msg_len > 0)
            (void)zantor_memcpy_vorl(e->msg_buf, ring.r.arq_bi[ntc].va, e->msg_len, ZANTOR_DMA_TO_NONDMA);

        zantor_debug(hw, ZANTOR_DEBUG_AQ_MESSAGE, "AQRX: desc and buffer:\n");
        zantor_debug_aq(hw, ZANTOR_DEBUG_AQ_COMMAND, &e->desc, e->msg_buf, e->msg_len);

        // Rearming overwrites the descriptor and lets the buffer be refilled, so both must have
        // been copied out by now. The tail write then returns the slot to the device.
        ArmReceiveSlot(hw, ntc);
        zantor_wr32(hw, ring.tail, ntc);
        UINT16 next = static_cast<UINT16>(ntc + 1);
        if (next == hw->aq.num_arq_entries)
            next = 0;
        ring.next_to_clean = next;
        ring.next_to_use = ntu;
        // Counts the events still waiting after this one. With 16 entries, a next index of 15 and
        // a head of 2, slots 15, 0 and 1 wait: 16 + 2 - 15 = 3.
        if (pending != nullptr)
            *pending = static_cast<UINT16>((ntu < next ? ring.count : 0) + ntu - next);
    }

clean_arq_element_err:
    zantor_release_spinlock_vorl(&hw->aq.arq_spinlock);
    return status;
}

// ---- descriptor dump ----------------------------------------------------------------------

void zantor_debug_aq(zantor_hw* hw, UINT32 mask, void* desc, void* buffer, UINT16 buf_len) {
    // The mask must share a bit with `debug_mask`, so a dump that is switched off costs just this
    // test.
    if ((mask & hw->debug_mask) == 0 || desc == nullptr)
        return;
    const auto* aq_desc = static_cast<const zantor_aq_desc*>(desc);
    zantor_debug(hw, mask, "AQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", aq_desc->opcode,
                 aq_desc->flags, aq_desc->datalen, aq_desc->retval);
    zantor_debug(hw, mask, "\tcookie (h,l) 0x%08X 0x%08X\n", aq_desc->cookie_high, aq_desc->cookie_low);
    zantor_debug(hw, mask, "\tparam (0,1)  0x%08X 0x%08X\n", aq_desc->params.internal.param0,
                 aq_desc->params.internal.param1);
    zantor_debug(hw, mask, "\taddr (h,l)   0x%08X 0x%08X\n", aq_desc->params.external.addr_high,
                 aq_desc->params.external.addr_low);
    if (buffer == nullptr || aq_desc->datalen == 0)
        return;
    const auto* bytes = static_cast<const UINT8*>(buffer);
    // The device may have written `datalen`, so the caller's buffer length caps how much is read.
    const UINT16 len = std::min(aq_desc->datalen, buf_len);
    zantor_debug(hw, mask, "AQ CMD Buffer:\n");
    // A 32-bit offset matters near the top of the range: in 16 bits, 0xFFF0 + 16 would wrap to 0
    // and the loop would not end.
    for (UINT32 at = 0; at < len; at += 16) {
        UINT8 b[16] = {};
        // The last row is padded with zeros. 20 bytes print as two rows, the second with 4 real
        // bytes and 12 zeros.
        memcpy(b, bytes + at, std::min<UINT32>(16, len - at));
        zantor_debug(
            hw, mask, "\t0x%04X  %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", at,
            b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
}
