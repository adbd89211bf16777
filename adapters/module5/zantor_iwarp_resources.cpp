// iWARP endpoints on the RDMA engine of a 40-gigabit function: the engine
// table entries (ARP cache, local MAC/IP table, accelerated ports), the
// protection domain, completion queue and queue pair of one resource set
// built and taken apart, and memory regions registered under steering tags.
// Every control command is posted at once and waited for by its op code.
#include <cstdint>

#include "core/device_i.h"
#include "rumbel_ctrl.h"
#include "zantor_iwarp.h"

using namespace hux_zantor;

namespace zantor_iwarp_resources {

// Three debug-print masks: the public functions announce themselves under the first, the failed
// steps of a resource set print under the second, and driver errors print under the third. The
// second includes the third's bit (0x2000200 = 0x2000000 + 0x200).
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kPeMask = 0x2000200;
constexpr UINT32 kCommandMask = 0x2000000;

// Driver errors of every kind collapse into this one status. The precise code goes to the debug
// print where one is made, so a caller cannot tell a refused command from a wait that failed.
constexpr HUX_STATUS kFailed = 0xC86A8001u;
// Returned when the adapter has no engine record or the record has no control queue, which means
// the engine must be up before the calls that post commands.
constexpr HUX_STATUS kNoCqp = 0xC86A1005u;
constexpr HUX_STATUS kInvalidParameter = 1;

// Every DMA block of a completion queue or queue pair is requested with this alignment, the small
// shadow areas included.
constexpr UINT32 kRingAlignment = 128;
// The ring size and the entry count belong together: 2048 / 32 gives 64 bytes an entry. Change one
// and the other has to follow, or the engine would run past the block.
constexpr UINT32 kCqEntries = 32, kCqRingBytes = 2048, kShadowBytes = 64;
// Each of the two queue-pair rings has 4096 / 32 = 128 bytes an entry, which is four 32-byte
// units. The send id array is sized from these units, so 128 ids for 32 entries.
constexpr UINT32 kQpEntries = 32, kQpFragments = 4, kQpRingBytes = 4096, kQ2Bytes = 348;
// Words 0-24 of the queue-pair context, and the 248 bytes a dump shows.
constexpr UINT32 kHostContextBytes = 256;
// One send id per 32-byte unit of the send ring (the completion names the
// entry by its first unit), one receive id per receive entry.
constexpr UINT32 kSendIds = kQpRingBytes / 32, kReceiveIds = kQpEntries;
// Valid local MAC/IP table indexes are 0 to 63; a delete checks its index against this bound
// before a command is built.
constexpr UINT32 kIpTableEntries = 64;

using zantor_iwarp_mem::Device;
using zantor_iwarp_mem::Dma;
using zantor_iwarp_mem::FreeDma;

// Both links are looked up afresh on each call and either may be missing. A null result is what
// the callers turn into kNoCqp, so they need no separate test of the engine record.
rumbel_sc_cqp* Cqp(HUX_ADAPTER_HANDLE Handle) {
    rumbel_sc_dev* dev = Device(Handle);
    return dev != nullptr ? dev->cqp : nullptr;
}

// A command's builder status and its wait: the builder's line, or the
// wait's.
HUX_STATUS Finish(rumbel_sc_cqp* Cqp, rumbel_status_code Built, const char* BuilderLine, UINT8 OpCode,
                  rumbel_ccq_cqe_info* Completion = nullptr) {
    // A builder that refused has posted nothing, so waiting for its op code would only run out.
    // Call sites pass the builder call itself as the argument: the command is already posted by
    // the time this test runs.
    if (Built != RUMBEL_SUCCESS) {
        // A caller may pass no line, as the queue-pair create does; the refusal is then reported
        // by the status alone.
        if (BuilderLine != nullptr)
            HuxMaskedDebugPrint(kCommandMask, BuilderLine, static_cast<UINT32>(Built));
        return kFailed;
    }
    // Most commands need only success or failure, so their completion lands in this throwaway
    // record. The table allocation passes its own record because the new index comes back in it.
    rumbel_ccq_cqe_info local{};
    const rumbel_status_code waited =
        Cqp->dev->cqp_ops->poll_for_cqp_op_done(Cqp, OpCode, Completion != nullptr ? Completion : &local);
    // The wait is given only the op code and not the individual command. That works because each
    // command here is waited for before the next one is posted; posting two with the same code
    // first would leave their completions indistinguishable.
    if (waited != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kCommandMask, "poll_for_cqp_op_done returned error 0x%x \n", static_cast<UINT32>(waited));
        return kFailed;
    }
    return HUX_SUCCESS;
}

// Frees the ring and shadow area through the queue record, so both pointers must have been stored
// there first. Clearing cq_base also matters to the post and poll functions, which read a null
// ring as "no completion queue" and return kFeatureNotEnabled.
void FreeCqBlocks(HUX_ADAPTER_HANDLE Handle, rumbel_sc_cq* Cq) {
    FreeDma(Handle, Cq->cq_uk.cq_base);
    FreeDma(Handle, Cq->cq_uk.shadow_area);
    Cq->cq_uk.cq_base = nullptr;
    Cq->cq_uk.shadow_area = nullptr;
}

// Gives back the five DMA blocks and the two id arrays of a queue pair through its record. It also
// serves a partly allocated queue pair, so the pointers that were never filled must be null and
// not stale.
void FreeQpBlocks(HUX_ADAPTER_HANDLE Handle, rumbel_sc_qp* Qp) {
    FreeDma(Handle, Qp->qp_uk.shadow_area);
    FreeDma(Handle, Qp->q2_buf);
    FreeDma(Handle, Qp->hw_host_ctx);
    FreeDma(Handle, Qp->qp_uk.sq_base);
    FreeDma(Handle, Qp->qp_uk.rq_base);
    HUX_FREE(Qp->qp_uk.sq_wrid_array);
    HUX_FREE(Qp->qp_uk.rq_wrid_array);
    // A null sq_base is how the teardown and the posting code recognise a set without a queue
    // pair, so these resets are part of the state and not mere tidiness.
    Qp->qp_uk.shadow_area = nullptr;
    Qp->q2_buf = nullptr;
    Qp->hw_host_ctx = nullptr;
    Qp->qp_uk.sq_base = nullptr;
    Qp->qp_uk.rq_base = nullptr;
    Qp->qp_uk.sq_wrid_array = nullptr;
    Qp->qp_uk.rq_wrid_array = nullptr;
}

} // namespace zantor_iwarp_resources

using namespace zantor_iwarp_resources;

// Fills the iWARP half of the queue-pair context for callers that pass no settings of their own.
// The record is cleared first, so a field not named here is zero; pd_id is one that the endpoint
// bring-up fills in later.
void _HuxZantorSetDefaultIwarpOffloadInfo(rumbelarp_offload_info* Info) {
    if (Info == nullptr)
        return;
    *Info = {};
    Info->ord_size = 4;
    Info->ird_size = 0;
    Info->wr_rdresp_en = TRUE;
    Info->rd_enable = TRUE;
    Info->snd_mark_en = TRUE;
    Info->rcv_mark_en = TRUE;
    Info->bind_en = TRUE;
    Info->fast_reg_en = TRUE;
    Info->priv_mode_en = TRUE;
    Info->lsmm_present = FALSE;
    Info->iwarp_mode = 1;
    Info->align_hdrs = FALSE;
    Info->rcv_no_mpa_crc = TRUE;
    Info->last_byte_sent = 0;
}

// Fills the TCP half of the queue-pair context when the caller supplies none. Ports, addresses,
// the ARP index and the sequence state are left zero here, since they belong to one connection and
// are written during the endpoint bring-up.
void _HuxZantorSetDefaultIwarpTcpOffloadInfo(rumbel_tcp_offload_info* Info) {
    if (Info == nullptr)
        return;
    *Info = {};
    Info->ipv4 = TRUE;
    // Small segments go out at once instead of waiting for earlier data to be acknowledged.
    Info->no_nagle = TRUE;
    Info->insert_vlan_tag = FALSE;
    Info->time_stamp = FALSE;
    Info->cwnd_inc_limit = 0;
    Info->drop_ooo_seg = TRUE;
    Info->dup_ack_thresh = 0;
    Info->ttl = 255;
    Info->avoid_stretch_ack = FALSE;
    Info->tos = 0;
    // The same value is used for the segment size and for the send, receive and congestion
    // windows. With these defaults a window holds exactly one full segment (1482 / 1482 = 1);
    // raise the segment size alone and a full segment no longer fits.
    Info->snd_mss = 1482;
    Info->snd_wnd = 1482;
    Info->rcv_wnd = 1482;
    Info->cwnd = 1482;
    Info->max_snd_window = 1482;
    Info->rtt_var = 50;
    Info->rexmit_thresh = 50;
}

// One function both adds and deletes, and the MAC pointer chooses: non-null adds the entry at
// ArpTableIndex, null deletes the entry at that index. Passing null by accident is therefore a
// delete and not an error.
HUX_STATUS _HuxZantorManagePeArpTable(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT16 ArpTableIndex) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (MacAddress != nullptr) {
        rumbel_add_arp_cache_entry_info info{};
        for (UINT32 i = 0; i < 6; ++i)
            info.mac_addr[i] = MacAddress[i];
        // The longest reachable time together with the permanent flag asks for an entry that does
        // not age out; it stays until the teardown deletes it.
        info.reach_max = 0xFFFFFFFFu;
        info.arp_index = ArpTableIndex;
        info.permanent = TRUE;
        return Finish(cqp, cqp->dev->cqp_misc_ops->add_arp_cache_entry(cqp, &info, 0, TRUE),
                      "add_arp_cache_entry returned error 0x%x \n", RUMBEL_CQP_OP_MANAGE_ARP);
    }
    // Add and delete complete under the same op code, so the wait is identical for both.
    return Finish(cqp, cqp->dev->cqp_misc_ops->del_arp_cache_entry(cqp, 0, ArpTableIndex, TRUE),
                  "delete_arp_cache_entry returned error 0x%x \n", RUMBEL_CQP_OP_MANAGE_ARP);
}

// Reserves a free slot in the local MAC/IP table. The engine picks the slot and reports it in the
// completion's return value; nothing is written into the slot yet.
HUX_STATUS _HuxZantorAllocatePeIpTableEntry(HUX_ADAPTER_HANDLE Handle, UINT8* EntryIndex) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (EntryIndex == nullptr)
        return kInvalidParameter;
    rumbel_ccq_cqe_info completion{};
    const HUX_STATUS status = Finish(cqp, cqp->dev->cqp_misc_ops->alloc_local_mac_ipaddr_table_entry(cqp, 0, TRUE),
                                     "alloc_local_mac_ipaddr_entry returned error 0x%x \n",
                                     RUMBEL_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY, &completion);
    // The caller's index is touched only on success. The return value is cut to 8 bits, which is
    // enough for the 64 slots.
    if (status == HUX_SUCCESS)
        *EntryIndex = static_cast<UINT8>(completion.op_ret_val);
    return status;
}

// Three operations share EntryIndex in different directions: allocate and add write the slot the
// engine chose, while delete reads the slot to remove. A null pointer is refused for all three.
HUX_STATUS _HuxZantorManagePeIpTable(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 Ipv4Address,
                                     UINT64 Ipv6AddressHi, UINT64 Ipv6AddressLo, HUX_PE_IPTABLE_OPERATIONS Operation,
                                     UINT8* EntryIndex) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (EntryIndex == nullptr)
        return kInvalidParameter;
    switch (Operation) {
    case HUX_PE_IP_TABLE_ALLOCATE_ENTRY:
        // Only the slot is reserved; the caller gets its index and no MAC address is stored.
        return _HuxZantorAllocatePeIpTableEntry(Handle, EntryIndex);
    case HUX_PE_IP_TABLE_ADD_ENTRY:
        // An add needs a MAC address and either an IPv4 address or both halves of an IPv6 address.
        // An IPv4 address of 0 with Hi set and Lo 0 is refused, for example. The IP addresses only
        // decide whether the add goes ahead: the entry sent below carries the MAC and the slot
        // index.
        if (MacAddress != nullptr && (Ipv4Address != 0 || (Ipv6AddressHi != 0 && Ipv6AddressLo != 0))) {
            // The slot has to be reserved first because the add command names it by index.
            // Whatever the caller had in EntryIndex is overwritten.
            HUX_STATUS status = _HuxZantorAllocatePeIpTableEntry(Handle, EntryIndex);
            if (status != HUX_SUCCESS)
                return status;
            rumbel_local_mac_ipaddr_entry_info info{};
            for (UINT32 i = 0; i < 6; ++i)
                info.mac_addr[i] = MacAddress[i];
            info.entry_idx = *EntryIndex;
            return Finish(cqp, cqp->dev->cqp_misc_ops->add_local_mac_ipaddr_entry(cqp, &info, 0, TRUE),
                          "add_local_mac_ipaddr_entry returned error 0x%x \n", RUMBEL_CQP_OP_MANAGE_LOC_MAC_IP_TABLE);
        }
        break;
    case HUX_PE_IP_TABLE_DELETE_ENTRY:
        // Index 63 is the last one accepted; 64 and above send no delete and fall through to the
        // failure below.
        if (*EntryIndex < kIpTableEntries)
            return Finish(cqp, cqp->dev->cqp_misc_ops->del_local_mac_ipaddr_entry(cqp, 0, *EntryIndex, 0, TRUE),
                          "delete_local_ipaddr_entry returned error 0x%x \n", RUMBEL_CQP_OP_MANAGE_LOC_MAC_IP_TABLE);
        break;
    }
    // An invalid request sent nothing: the wait for an allocation runs out.
    (void)Finish(cqp, RUMBEL_SUCCESS, nullptr, RUMBEL_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY);
    // Refused adds, refused deletes and operation values outside the enum all end here. The result
    // of the wait is dropped, so the answer is a failure whatever the wait found.
    return kFailed;
}

// Opens or closes one local TCP port for the engine. The AddPort flag travels inside the command,
// so both directions use the same builder, op code and error line.
HUX_STATUS _HuxZantorManageAcceleratedPortBitVectorTable(HUX_ADAPTER_HANDLE Handle, UINT16 LocalPort, BOOLEAN AddPort) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    rumbel_apbvt_info info{};
    info.port = LocalPort;
    info.add = AddPort;
    return Finish(cqp, cqp->dev->cqp_misc_ops->manage_apbvt_entry(cqp, &info, 0, TRUE),
                  "manage_apbvt_entry returned error 0x%x \n", RUMBEL_CQP_OP_MANAGE_APBVT);
}

// Kept as a step so that bring-up and teardown stay symmetrical. It ignores its arguments and
// sends nothing, so the failure branches at its two call sites are not taken as long as this body
// returns success.
HUX_STATUS _HuxZantorManageQuadHashTable(HUX_ADAPTER_HANDLE, rumbel_quad_entry_type, UINT32, UINT32, UINT32, UINT32,
                                         UINT16, UINT16, BOOLEAN) {
    // The engine keeps no quad-hash entry for these endpoints.
    return HUX_SUCCESS;
}

// Sets up the domain record under the caller's id. Unlike the table and queue functions, it waits
// for no control command: the result of pd_init is final, and the teardown has no matching step.
HUX_STATUS _HuxZantorCreateProtectionDomain(HUX_ADAPTER_HANDLE Handle, UINT16 PdId, rumbel_sc_pd* ProtectionDomain) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (ProtectionDomain == nullptr)
        return kInvalidParameter;
    const rumbel_status_code status = cqp->dev->iw_pd_ops->pd_init(cqp->dev, ProtectionDomain, PdId);
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kCommandMask, "iwarp_pd_init returned error 0x%x \n", static_cast<UINT32>(status));
        return kFailed;
    }
    return HUX_SUCCESS;
}

// Allocates the ring and shadow area, has the driver fill the queue record, then asks the engine
// to create the queue and waits. The record must not describe a live queue on entry, because its
// block pointers are overwritten.
HUX_STATUS _HuxZantorInitializePeCompletionQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CompletionQueueId,
                                                 rumbel_sc_cq* CompletionQueue) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (CompletionQueue == nullptr)
        return kInvalidParameter;
    rumbel_cq_init_info info{};
    info.dev = cqp->dev;
    auto* ring = static_cast<rumbel_cqe*>(Dma(Handle, kCqRingBytes, kRingAlignment, &info.cq_base_pa));
    // The shadow area is requested only once the ring exists, so the failure branch below has at
    // most the ring to give back.
    auto* shadow = ring != nullptr
                       ? static_cast<UINT64*>(Dma(Handle, kShadowBytes, kRingAlignment, &info.shadow_area_pa))
                       : nullptr;
    if (ring == nullptr || shadow == nullptr) {
        FreeDma(Handle, ring);
        return kNotEnoughSpace;
    }
    info.cq_uk_init_info.cq_base = ring;
    info.cq_uk_init_info.shadow_area = shadow;
    info.cq_uk_init_info.cq_size = kCqEntries;
    info.cq_uk_init_info.cq_id = CompletionQueueId;
    info.cq_uk_init_info.cqe_alloc_reg = nullptr;
    info.cq_uk_init_info.avoid_mem_cflct = FALSE;
    info.pbl_chunk_size = 1;
    // Stored before cq_init so that FreeCqBlocks can find both blocks on every failure from here
    // on.
    CompletionQueue->cq_uk.cq_base = ring;
    CompletionQueue->cq_uk.shadow_area = shadow;
    rumbel_status_code status = cqp->dev->iw_priv_cq_ops->cq_init(CompletionQueue, &info);
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kCommandMask, "iwarp_cq_init returned error 0x%x \n", static_cast<UINT32>(status));
        FreeCqBlocks(Handle, CompletionQueue);
        return kFailed;
    }
    // Up to this point only host memory was prepared. The create command is what makes the engine
    // aware of the ring, so the ring must be complete before it is posted.
    status = cqp->dev->iw_priv_cq_ops->cq_create(CompletionQueue, 0, TRUE, TRUE);
    const HUX_STATUS result = Finish(cqp, status, "iwarp_cq_create returned error 0x%x \n", RUMBEL_CQP_OP_CREATE_CQ);
    // A queue that was not made is no queue of the engine: no event may
    // lead to its freed ring.
    if (result != HUX_SUCCESS) {
        rumbel_dev_forget_cq(cqp->dev, CompletionQueue);
        FreeCqBlocks(Handle, CompletionQueue);
    }
    return result;
}

// Asks the engine to drop the queue and frees its memory only after that is confirmed. On failure
// the record keeps its blocks, since the engine may still write to the ring, and the call can be
// repeated.
HUX_STATUS _HuxZantorDestroyPeCompletionQueue(HUX_ADAPTER_HANDLE Handle, rumbel_sc_cq* CompletionQueue) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (CompletionQueue == nullptr)
        return kInvalidParameter;
    const HUX_STATUS status = Finish(cqp, cqp->dev->iw_priv_cq_ops->cq_destroy(CompletionQueue, 0, TRUE),
                                     "iwarp_cq_destroy returned error 0x%x \n", RUMBEL_CQP_OP_DESTROY_CQ);
    if (status != HUX_SUCCESS)
        return status;
    // The ring pointer cleared too: a second teardown finds nothing to free.
    FreeCqBlocks(Handle, CompletionQueue);
    return HUX_SUCCESS;
}

// Gathers all memory of the queue pair, lets the driver fill the record, writes the host context
// block, and only then posts the create. The completion queue must already exist, because its
// number is part of QpContextInfo.
HUX_STATUS _HuxZantorInitializePeQueuePair(HUX_ADAPTER_HANDLE Handle, rumbel_sc_pd* ProtectionDomain,
                                           rumbel_qp_host_ctx_info* QpContextInfo, UINT32 QueuePairId,
                                           rumbel_sc_qp* QueuePair) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (ProtectionDomain == nullptr || QpContextInfo == nullptr || QueuePair == nullptr)
        return kInvalidParameter;
    rumbel_qp_init_info info{};
    // This is a reference into info, so filling uk fills the record that qp_init receives.
    rumbel_qp_uk_init_info& uk = info.qp_uk_init_info;
    // All seven allocations are tried before any is checked; one test afterwards handles every
    // combination of failures.
    uk.sq = static_cast<rumbel_qp_quanta*>(Dma(Handle, kQpRingBytes, kRingAlignment, &info.sq_pa));
    uk.rq = static_cast<rumbel_qp_quanta*>(Dma(Handle, kQpRingBytes, kRingAlignment, &info.rq_pa));
    uk.shadow_area = static_cast<UINT64*>(Dma(Handle, kShadowBytes, kRingAlignment, &info.shadow_area_pa));
    info.q2 = static_cast<UINT32*>(Dma(Handle, kQ2Bytes, kRingAlignment, &info.q2_pa));
    info.host_ctx = static_cast<UINT64*>(Dma(Handle, kHostContextBytes, kRingAlignment, &info.host_ctx_pa));
    uk.sq_wrid_array = static_cast<UINT64*>(HUX_ALLOC(kSendIds * sizeof(UINT64)));
    uk.rq_wrid_array = static_cast<UINT64*>(HUX_ALLOC(kReceiveIds * sizeof(UINT64)));
    // The record holds every block from here on, so that a failure frees
    // them through it.
    QueuePair->qp_uk.sq_base = uk.sq;
    // As with the completion queue, these assignments overwrite the record, so a queue pair that
    // is still up must be destroyed before it is initialised again.
    QueuePair->qp_uk.rq_base = uk.rq;
    QueuePair->qp_uk.shadow_area = uk.shadow_area;
    QueuePair->q2_buf = info.q2;
    QueuePair->hw_host_ctx = info.host_ctx;
    QueuePair->qp_uk.sq_wrid_array = uk.sq_wrid_array;
    QueuePair->qp_uk.rq_wrid_array = uk.rq_wrid_array;
    if (uk.sq == nullptr || uk.rq == nullptr || uk.shadow_area == nullptr || info.q2 == nullptr ||
        info.host_ctx == nullptr || uk.sq_wrid_array == nullptr || uk.rq_wrid_array == nullptr) {
        FreeQpBlocks(Handle, QueuePair);
        return kNotEnoughSpace;
    }
    // The arrays come from the general allocator and are cleared here: 128 * 8 = 1024 bytes for
    // sends and 32 * 8 = 256 bytes for receives. The clearing has to follow the null test above.
    HuxKMemset(uk.sq_wrid_array, 0, kSendIds * sizeof(UINT64));
    HuxKMemset(uk.rq_wrid_array, 0, kReceiveIds * sizeof(UINT64));
    uk.qp_id = QueuePairId;
    uk.sq_size = kQpEntries;
    uk.rq_size = kQpEntries;
    uk.max_sq_frag_cnt = kQpFragments;
    uk.max_rq_frag_cnt = kQpFragments;
    info.pd = ProtectionDomain;
    info.type = 0;
    info.virtual_map = FALSE;
    rumbel_sc_dev* dev = cqp->dev;
    // qp_init must come before qp_setctx, which works on the initialised record and writes the
    // context into the DMA block the engine will read.
    rumbel_status_code status = dev->iw_priv_qp_ops->qp_init(QueuePair, &info);
    if (status == RUMBEL_SUCCESS)
        status = dev->iw_priv_qp_ops->qp_setctx(QueuePair, info.host_ctx, QpContextInfo);
    // A queue pair that was not made is no queue pair of the engine: no
    // completion may lead to its freed rings and id arrays.
    if (status != RUMBEL_SUCCESS) {
        rumbel_dev_forget_qp(dev, QueuePair);
        FreeQpBlocks(Handle, QueuePair);
        return kFailed;
    }
    // Tells the create command that the completion queue numbers in the context are filled in; the
    // endpoint bring-up sets them for both directions.
    rumbel_create_qp_info create{};
    create.cq_num_valid = TRUE;
    const HUX_STATUS result =
        Finish(cqp, dev->iw_priv_qp_ops->qp_create(QueuePair, &create, 0, TRUE), nullptr, RUMBEL_CQP_OP_CREATE_QP);
    if (result != HUX_SUCCESS) {
        rumbel_dev_forget_qp(dev, QueuePair);
        FreeQpBlocks(Handle, QueuePair);
    }
    return result;
}

// The memory is released only after the engine has confirmed the destroy. A refused destroy
// returns early with every block still in place, because the engine could still be using the rings
// and the context.
HUX_STATUS _HuxZantorDestroyPeQueuePair(HUX_ADAPTER_HANDLE Handle, rumbel_sc_qp* QueuePair) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (QueuePair == nullptr)
        return kInvalidParameter;
    const HUX_STATUS status = Finish(cqp, cqp->dev->iw_priv_qp_ops->qp_destroy(QueuePair, 0, FALSE, FALSE, TRUE),
                                     "iwarp_qp_destroy returned error 0x%x \n", RUMBEL_CQP_OP_DESTROY_QP);
    if (status != HUX_SUCCESS)
        return status;
    // The ring pointers cleared too: a second teardown finds nothing to free.
    FreeQpBlocks(Handle, QueuePair);
    return HUX_SUCCESS;
}

// Builds an endpoint in dependency order: ARP entry, MAC/IP entry, port, protection domain,
// completion queue, queue pair. Resources is not cleared here and the teardown reads its fields to
// see what exists, so pass it zeroed. On failure the finished parts stay up and recorded, and the
// caller hands the record to _HuxZantorFreeIwarpResources.
HUX_STATUS _HuxZantorInitializeIwarpResources(HUX_ADAPTER_HANDLE Handle, HUX_PE_INIT_IWARP_RESOURCES_INFO* Request,
                                              HUX_PE_IWARP_RESOURCES_INFO* Resources) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    if (Request == nullptr || Resources == nullptr)
        return kInvalidParameter;
    auto* context = static_cast<rumbel_qp_host_ctx_info*>(HUX_ALLOC(sizeof(rumbel_qp_host_ctx_info)));
    rumbel_tcp_offload_info* tcp = Request->TcpOffloadInfo;
    rumbelarp_offload_info* iwarp = Request->IwarpOffloadInfo;
    // Ownership is noted before the pointers are replaced: defaults allocated here are freed here,
    // while a caller's settings stay the caller's.
    const bool own_tcp = tcp == nullptr, own_iwarp = iwarp == nullptr;
    if (own_tcp)
        tcp = static_cast<rumbel_tcp_offload_info*>(HUX_ALLOC(sizeof(rumbel_tcp_offload_info)));
    if (own_iwarp)
        iwarp = static_cast<rumbelarp_offload_info*>(HUX_ALLOC(sizeof(rumbelarp_offload_info)));
    // Every return after this point, success included, calls this first. It frees only the
    // temporary settings and leaves the parts already built alone.
    auto release = [&] {
        HUX_FREE(context);
        if (own_tcp)
            HUX_FREE(tcp);
        if (own_iwarp)
            HUX_FREE(iwarp);
    };
    if (context == nullptr || tcp == nullptr || iwarp == nullptr) {
        release();
        return kNotEnoughSpace;
    }
    *context = {};
    if (own_tcp)
        _HuxZantorSetDefaultIwarpTcpOffloadInfo(tcp);
    if (own_iwarp)
        _HuxZantorSetDefaultIwarpOffloadInfo(iwarp);

    // A request without a MAC address does not get far: a null pointer makes this call a delete,
    // and the MAC/IP step after it refuses the add.
    HUX_STATUS status = _HuxZantorManagePeArpTable(Handle, Request->SourceMacAddress, Request->ArpTableIndex);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize ARP Table entry\n");
        release();
        return status;
    }
    Resources->ArpTableIndex = Request->ArpTableIndex;
    if (Request->SourceMacAddress != nullptr)
        for (UINT32 i = 0; i < 6; ++i)
            Resources->SourceMacAddress[i] = Request->SourceMacAddress[i];

    status = _HuxZantorManagePeIpTable(Handle, Request->SourceMacAddress, Request->SourceIpv4Address, 0, 0,
                                       HUX_PE_IP_TABLE_ADD_ENTRY, &Resources->IpTableIndex);
    if (status != HUX_SUCCESS) {
        Resources->IpTableIndex = 0;
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize IP Table entry\n");
        release();
        return status;
    }
    // Recorded only after the add went through. The add refuses a zero address here, as both IPv6
    // halves are passed as 0, so a nonzero value reliably tells the teardown that a table entry
    // exists.
    Resources->SourceIpv4Address = Request->SourceIpv4Address;

    status = _HuxZantorManageAcceleratedPortBitVectorTable(Handle, Request->SourcePort, TRUE);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize APBVT entry\n");
        release();
        return status;
    }
    Resources->SourcePort = Request->SourcePort;

    status = _HuxZantorCreateProtectionDomain(Handle, Request->ProtectionDomainId, &Resources->ProtectionDomain);
    if (status != HUX_SUCCESS) {
        Resources->ProtectionDomain = {};
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize Protection Domain\n");
        release();
        return status;
    }

    // Has to precede the queue pair, whose context takes the completion queue's number.
    status = _HuxZantorInitializePeCompletionQueue(Handle, Request->CompletionQueueId, &Resources->CompletionQueue);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize Completion Queue\n");
        release();
        return status;
    }

    tcp->src_port = Resources->SourcePort;
    tcp->dst_port = Resources->DestinationPort;
    tcp->dest_ip_addr3 = Resources->DestinationIpv4Address;
    tcp->arp_idx = Resources->ArpTableIndex;
    // Connection state and sequence numbers start from zero even when the caller supplied
    // TcpOffloadInfo. That structure is written to directly, so it must be writable and values
    // preset in these fields are lost.
    tcp->tcp_state = 0;
    tcp->snd_nxt = 0;
    tcp->rcv_nxt = 0;
    tcp->snd_max = 0;
    tcp->snd_una = 0;
    tcp->snd_wl1 = 0;
    tcp->snd_wl2 = 0;
    // The queue pair and its context must name the same domain, so the id is taken from the domain
    // just built and overrides one in the caller's settings.
    iwarp->pd_id = Resources->ProtectionDomain.pd_id;
    // The completion context is the set's queue pair: the poll trusts a
    // completion only when it names a queue pair of this engine.
    context->qp_compl_ctx = static_cast<UINT64>(reinterpret_cast<uintptr_t>(&Resources->QueuePair));
    context->tcp_info = tcp;
    context->iwarp_info = iwarp;
    // Sends and receives report to the same completion queue, so one poll function serves both.
    context->send_cq_num = Resources->CompletionQueue.cq_uk.cq_id;
    context->rcv_cq_num = Resources->CompletionQueue.cq_uk.cq_id;
    context->push_idx = 0;
    context->push_mode_en = FALSE;
    context->tcp_info_valid = TRUE;
    context->iwarp_info_valid = TRUE;

    // The context and the two settings records are needed only during this call, where qp_setctx
    // turns them into the engine's context block; they are freed afterwards.
    status = _HuxZantorInitializePeQueuePair(Handle, &Resources->ProtectionDomain, context, Request->QueuePairId,
                                             &Resources->QueuePair);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize Queue Pair\n");
        release();
        return status;
    }

    status = _HuxZantorManageQuadHashTable(Handle, RUMBEL_QHASH_TYPE_TCP_ESTABLISHED, Resources->QueuePair.qp_uk.qp_id,
                                           0, Request->SourceIpv4Address, Request->DestinationIpv4Address,
                                           Request->SourcePort, Request->DestinationPort, TRUE);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to initialize Quad Hash entry\n");
        release();
        return status;
    }
    Resources->DestinationIpv4Address = Request->DestinationIpv4Address;
    Resources->DestinationPort = Request->DestinationPort;
    release();
    return HUX_SUCCESS;
}

// Undoes the parts in reverse order and stops at the first failure. Each finished step clears its
// own marker (an address, a port or a ring pointer), so a repeated call skips what is already gone
// and resumes at the step that failed.
HUX_STATUS _HuxZantorFreeIwarpResources(HUX_ADAPTER_HANDLE Handle, HUX_PE_IWARP_RESOURCES_INFO* Resources) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    if (Resources == nullptr)
        return kInvalidParameter;
    HUX_STATUS status = HUX_SUCCESS;
    if (Resources->DestinationIpv4Address != 0) {
        status =
            _HuxZantorManageQuadHashTable(Handle, RUMBEL_QHASH_TYPE_TCP_ESTABLISHED, Resources->QueuePair.qp_uk.qp_id,
                                          0, Resources->SourceIpv4Address, Resources->DestinationIpv4Address,
                                          Resources->SourcePort, Resources->DestinationPort, FALSE);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kPeMask, "Failed to free Quad Hash entry\n");
            return status;
        }
        Resources->DestinationIpv4Address = 0;
        Resources->DestinationPort = 0;
    }
    // The queue pair goes before the completion queue, because its context names that queue and it
    // could still report completions into the ring. Status is assigned only when there is a queue
    // pair to destroy.
    if (Resources->QueuePair.qp_uk.sq_base != nullptr &&
        (status = _HuxZantorDestroyPeQueuePair(Handle, &Resources->QueuePair)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to free Queue Pair\n");
        return status;
    }
    if (Resources->CompletionQueue.cq_uk.cq_base != nullptr &&
        (status = _HuxZantorDestroyPeCompletionQueue(Handle, &Resources->CompletionQueue)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to free Queue Pair\n");
        return status;
    }
    // The port is closed only after the queue pair that used it is gone.
    if (Resources->SourcePort != 0) {
        status = _HuxZantorManageAcceleratedPortBitVectorTable(Handle, Resources->SourcePort, FALSE);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kPeMask, "Failed to delete APBVT entry\n");
            return status;
        }
        Resources->SourcePort = 0;
    }
    if (Resources->SourceIpv4Address != 0) {
        // A delete needs only the slot index, so the MAC and the addresses are passed empty.
        status =
            _HuxZantorManagePeIpTable(Handle, nullptr, 0, 0, 0, HUX_PE_IP_TABLE_DELETE_ENTRY, &Resources->IpTableIndex);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kPeMask, "Failed to delete IP Table entry\n");
            return status;
        }
        Resources->SourceIpv4Address = 0;
        Resources->IpTableIndex = 0;
    }
    // The null MAC address selects the delete. Unlike the steps above, this one has no marker to
    // test.
    status = _HuxZantorManagePeArpTable(Handle, nullptr, Resources->ArpTableIndex);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to delete ARP Table entry\n");
        return status;
    }
    for (UINT8& byte : Resources->SourceMacAddress)
        byte = 0;
    Resources->ArpTableIndex = 0;
    return HUX_SUCCESS;
}

// Works in three steps: reserve the tag in the engine, allocate a DMA buffer of the requested
// size, and register that buffer under the tag. MemoryRegionInfo is written only when all three
// succeed, so on failure it still holds what the caller had in it.
HUX_STATUS _HuxZantorRegisterPeSteeringTag(HUX_ADAPTER_HANDLE Handle, rumbel_sc_pd* ProtectionDomain, UINT32 STagId,
                                           UINT32 AllocationAmount, UINT16 AccessRights,
                                           HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_cqp* cqp = Cqp(Handle);
    if (cqp == nullptr)
        return kNoCqp;
    if (ProtectionDomain == nullptr || MemoryRegionInfo == nullptr)
        return kInvalidParameter;
    rumbel_sc_dev* dev = cqp->dev;
    rumbel_allocate_stag_info allocate{};
    allocate.total_len = AllocationAmount;
    allocate.stag_idx = STagId;
    allocate.pd_id = ProtectionDomain->pd_id;
    allocate.remote_access = TRUE;
    allocate.use_pf_rid = TRUE;
    HUX_STATUS status = Finish(cqp, dev->mr_ops->alloc_stag(dev, &allocate, 0, TRUE),
                               "alloc_stag returned error 0x%x \n", RUMBEL_CQP_OP_ALLOC_STAG);
    if (status != HUX_SUCCESS)
        return status;
    rumbel_reg_ns_stag_info reg{};
    // The allocator writes the buffer's physical address straight into the registration record, so
    // reg must not be cleared after this line.
    void* buffer = _HuxAllocateDeviceDmaMemory(Handle, AllocationAmount, 0, &reg.reg_addr_pa, __FILE__, __LINE__);
    if (buffer == nullptr)
        return kNotEnoughSpace;
    reg.fbo = 0;
    reg.va = buffer;
    reg.total_len = AllocationAmount;
    reg.page_size = 4096;
    reg.chunk_size = 0;
    reg.first_pm_pbl_index = 0;
    // Offsets within the region count from 0 and not from the virtual address. Posting relies on
    // this when it sends offset 0 to mean the start of the buffer.
    reg.addr_type = RUMBEL_ADDR_TYPE_ZERO_BASED;
    reg.stag_idx = STagId;
    reg.access_rights = AccessRights;
    reg.pd_id = ProtectionDomain->pd_id;
    reg.stag_key = 0;
    reg.use_pf_rid = TRUE;
    status = Finish(cqp, dev->mr_ops->mr_reg_non_shared(dev, &reg, 0, TRUE), "mr_reg_non_shared returned error 0x%x \n",
                    RUMBEL_CQP_OP_REG_MR);
    // The engine did not accept the registration, so the buffer can go straight back.
    if (status != HUX_SUCCESS) {
        _HuxFreeDeviceDmaMemory(Handle, buffer, __FILE__, __LINE__);
        return status;
    }
    MemoryRegionInfo->VirtualAddress = buffer;
    MemoryRegionInfo->PhysicalAddress = reg.reg_addr_pa;
    MemoryRegionInfo->Size = AllocationAmount;
    // The domain is kept by pointer. It must outlive the region, because both posting and freeing
    // read pd_id through it.
    MemoryRegionInfo->ProtectionDomain = ProtectionDomain;
    MemoryRegionInfo->STagId = STagId;
    MemoryRegionInfo->AccessRights = AccessRights;
    MemoryRegionInfo->AddressType = RUMBEL_ADDR_TYPE_ZERO_BASED;
    return HUX_SUCCESS;
}

// Returns the tag to the engine and then the buffer to the system. The tag goes first so that the
// engine is told to stop using the memory before it is released.
HUX_STATUS _HuxZantorFreePeSteeringTag(HUX_ADAPTER_HANDLE Handle, HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    // A record already freed is cleared: it names no domain or buffer.
    if (MemoryRegionInfo == nullptr || MemoryRegionInfo->ProtectionDomain == nullptr ||
        MemoryRegionInfo->VirtualAddress == nullptr)
        return kInvalidParameter;
    rumbel_sc_cqp* cqp = Cqp(Handle);
    // With no control queue there is no way to send the command; the host buffer is still released
    // and the record cleared.
    if (cqp != nullptr) {
        rumbel_dealloc_stag_info info{};
        info.stag_idx = MemoryRegionInfo->STagId;
        info.pd_id = MemoryRegionInfo->ProtectionDomain->pd_id;
        info.mr = FALSE;
        info.dealloc_pbl = FALSE;
        (void)Finish(cqp, cqp->dev->mr_ops->dealloc_stag(cqp->dev, &info, 0, TRUE),
                     "dealloc_stag returned error 0x%x \n", RUMBEL_CQP_OP_DEALLOC_STAG);
    }
    _HuxFreeDeviceDmaMemory(Handle, MemoryRegionInfo->VirtualAddress, __FILE__, __LINE__);
    *MemoryRegionInfo = {};
    return HUX_SUCCESS;
}

namespace zantor_iwarp_resources {

// Returned when a region and a resource set belong to different protection domains.
constexpr HUX_STATUS kPdMismatch = 0xC86A1007u;
constexpr UINT8 kSendOpType = 3;

// Shared body of the send and receive posts. It describes the whole region as one fragment and
// puts it on the chosen ring without waiting. The region must stay registered until its completion
// has been taken, since the engine uses the buffer after this function has returned.
HUX_STATUS Post(HUX_PE_MEMORY_REGION_WITH_STAG* Region, HUX_PE_IWARP_RESOURCES_INFO* Set, UINT64 WorkRequestId,
                bool Send) {
    if (Region == nullptr || Set == nullptr)
        return kInvalidParameter;
    if (Set->QueuePair.qp_uk.sq_base == nullptr || Set->CompletionQueue.cq_uk.cq_base == nullptr ||
        Region->ProtectionDomain == nullptr)
        return kFeatureNotEnabled;
    // Compared by id and not by address, so a region registered through another record of the same
    // domain is accepted.
    if (Region->ProtectionDomain->pd_id != Set->ProtectionDomain.pd_id)
        return kPdMismatch;
    auto* sge = static_cast<rumbel_sge*>(HUX_ALLOC(sizeof(rumbel_sge)));
    if (sge == nullptr)
        return kNotEnoughSpace;
    // Offset 0 with the full length covers the region from start to end; a region registered with
    // 4096 bytes is posted as 4096 bytes. For example, tag index 5 becomes steering tag 0x500
    // below.
    sge->tag_off = 0;
    sge->len = Region->Size;
    // The region is registered under its index in bits 8-31 with key 0.
    sge->stag = Region->STagId << 8;
    rumbel_qp_uk* qp = &Set->QueuePair.qp_uk;
    rumbel_status_code status = RUMBEL_SUCCESS;
    if (Send) {
        rumbel_post_sq_info info{};
        info.wr_id = WorkRequestId;
        info.op_type = kSendOpType;
        // Asks for a completion for this send; without it a successful send would leave nothing
        // for the poll to find.
        info.signaled = TRUE;
        info.op.send.sg_list = sge;
        info.op.send.num_sges = 1;
        status = qp->ops.iw_send(qp, &info, 0, TRUE);
    } else {
        rumbel_post_rq_info info{};
        info.wr_id = WorkRequestId;
        info.sg_list = sge;
        info.num_sges = 1;
        status = qp->ops.iw_post_receive(qp, &info);
    }
    // The fragment record is needed only while the entry is being built, so it is freed whether or
    // not the entry was accepted.
    HUX_FREE(sge);
    // A refused entry is the caller's to hear of.
    return status == RUMBEL_SUCCESS ? HUX_SUCCESS : kFailed;
}

} // namespace zantor_iwarp_resources

// Offers a region for incoming data. WorkRequestId is the caller's own label, kept with the ring
// entry so that the completion can be matched to this request.
HUX_STATUS _HuxZantorPostWorkRequestToIwarpReceiveQueue(HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo,
                                                        HUX_PE_IWARP_RESOURCES_INFO* IwarpResources,
                                                        UINT64 WorkRequestId) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    return Post(MemoryRegionInfo, IwarpResources, WorkRequestId, false);
}

// Sends a region's full registered size; to send less, a smaller region has to be registered.
HUX_STATUS _HuxZantorPostWorkRequestToIwarpSendQueue(HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo,
                                                     HUX_PE_IWARP_RESOURCES_INFO* IwarpResources,
                                                     UINT64 WorkRequestId) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    return Post(MemoryRegionInfo, IwarpResources, WorkRequestId, true);
}

// Polls once and does not wait, so a caller expecting a completion has to call it repeatedly. Send
// and receive completions arrive through the same queue, and the caller tells them apart from the
// returned element.
HUX_STATUS _HuxZantorGetWorkQueueCompletion(HUX_PE_IWARP_RESOURCES_INFO* IwarpResources,
                                            rumbel_cq_poll_info* CompletionQueueElement) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    if (IwarpResources == nullptr || CompletionQueueElement == nullptr)
        return kInvalidParameter;
    rumbel_cq_uk* cq = &IwarpResources->CompletionQueue.cq_uk;
    if (cq->cq_base == nullptr)
        return kFeatureNotEnabled;
    const rumbel_status_code status = cq->ops.iw_cq_poll_completion(cq, CompletionQueueElement, TRUE);
    // Any status other than success becomes kFailed, so the caller cannot tell the reasons apart
    // from the return value; the driver's code is only in the debug print.
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kCommandMask, "iw_cq_poll_completion returned error 0x%x \n", static_cast<UINT32>(status));
        return kFailed;
    }
    return HUX_SUCCESS;
}
