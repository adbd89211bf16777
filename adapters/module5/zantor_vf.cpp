// Virtual functions run from an opened 40-gigabit physical function: the
// VF's record and chip record, its admin queue programmed through the PF's
// register window, its VSI below a VEB on the PF's switch, its range of
// the PF's queue pairs, and the messages between PF and VF.
#include <cstring>

#include "core/device_i.h"
#include "os/os_i.h"
#include "zantor_i.h"

using namespace hux_zantor;

namespace zantor_vf {
namespace {

constexpr UINT32 kMask = 0x200;
constexpr HUX_STATUS kVfInitFailed = 0xC86A8001u;
constexpr UINT16 kVfDeviceId = 0x154C;
// Both the buffer size given to the VF's two admin rings and the room assumed for a message when
// the caller names none.
constexpr UINT16 kVfBufferBytes = 4096;
constexpr UINT16 kFilterPerfectAnyVlan = 0x5; // perfect match, any VLAN
constexpr UINT8 kRemovePerfectMatch = 0x1;

// The VF admin queue's registers in the PF's window, VF v at 4v.
constexpr UINT32 kSendBaseLow = 0x80800, kSendBaseHigh = 0x81000, kSendLength = 0x81800, kSendHead = 0x82000,
                 kSendTail = 0x82800;
constexpr UINT32 kReceiveBaseLow = 0x80C00, kReceiveBaseHigh = 0x81400, kReceiveLength = 0x81C00,
                 kReceiveHead = 0x82400, kReceiveTail = 0x82C00;
constexpr UINT32 kRingEnable = 0x80000000u;
// Each of those register arrays holds 256 VFs (the next array begins 0x400
// bytes on), and a VSI names its VF in 8 bits.
constexpr UINT32 kVfSlots = 256;

// The handle must be the record that _HuxZantorVfInitializeAdapter made. The cast checks nothing,
// and Vf and Pf read through the pointer at once, so a null handle is not allowed in any function
// built on them.
HUX_ZANTOR_VF_ADAPTER* Handle(void* VfHandle) { return static_cast<HUX_ZANTOR_VF_ADAPTER*>(VfHandle); }
HUX_ZANTOR_VF_INTERFACE* Vf(void* VfHandle) { return Handle(VfHandle)->VfAdapterInterface; }
HUX_ADAPTER_HANDLE Pf(void* VfHandle) { return Handle(VfHandle)->PfHandle; }

// Only notes the register offsets in the ring; nothing is written to the device yet. Each array
// has one 32-bit register per VF, so for VF 3 the send tail is 0x82800 + 12 = 0x8280C.
void SetRing(zantor_adminq_ring& Ring, UINT32 VfId, UINT32 BaseLow, UINT32 BaseHigh, UINT32 Length, UINT32 Head,
             UINT32 Tail) {
    Ring.bal = BaseLow + 4 * VfId;
    Ring.bah = BaseHigh + 4 * VfId;
    Ring.len = Length + 4 * VfId;
    Ring.head = Head + 4 * VfId;
    Ring.tail = Tail + 4 * VfId;
}

// One ring of the VF admin queue up: memory, then base and length with
// the enable bit.
HUX_STATUS BringUpRing(zantor_hw* Hw, bool Send) {
    // Hw is the VF's own record, but its hw_addr is the PF's, so the register writes below land in
    // the PF's window at the offsets SetRing noted.
    zantor_adminq_ring& ring = Send ? Hw->aq.asq : Hw->aq.arq;
    const UINT16 entries = Send ? Hw->aq.num_asq_entries : Hw->aq.num_arq_entries;
    const UINT16 buffer = Send ? Hw->aq.asq_buf_size : Hw->aq.arq_buf_size;
    // A non-zero count marks a ring that is already up. Bringing it up again would replace
    // descriptor memory the device is still using, so it is refused, as are a zero length and a
    // zero buffer size.
    if (ring.count > 0 || entries == 0 || buffer == 0)
        return kVfInitFailed;
    ring.next_to_use = 0;
    ring.next_to_clean = 0;
    if ((Send ? zantor_alloc_adminq_asq_ring(Hw) : zantor_alloc_adminq_arq_ring(Hw)) != ZANTOR_SUCCESS)
        return kVfInitFailed;
    if ((Send ? zantor_alloc_asq_bufs(Hw) : zantor_alloc_arq_bufs(Hw)) != ZANTOR_SUCCESS) {
        // The buffers could not be had, so only the descriptor memory taken just before is given
        // back. The count is still 0, which leaves the ring marked as down.
        if (Send)
            zantor_free_adminq_asq(Hw);
        else
            zantor_free_adminq_arq(Hw);
        return kVfInitFailed;
    }
    // Set only once both allocations have succeeded, because ShutDownRing takes a non-zero count
    // to mean that there are buffers and descriptors to free.
    ring.count = entries;
    const UINT64 base = ring.desc_buf.pa;
    // The 64-bit physical address goes out in two halves: 0x123456000 gives 0x1 to the high
    // register and 0x23456000 to the low one.
    zantor_wr32(Hw, ring.bah, static_cast<UINT32>(base >> 32));
    zantor_wr32(Hw, ring.bal, static_cast<UINT32>(base));
    // Length and enable bit share one register, so this write comes last: the base must be in
    // place when the ring is switched on. With 100 entries the value is 0x80000064.
    zantor_wr32(Hw, ring.len, entries | kRingEnable);
    return HUX_SUCCESS;
}

// Counterpart of BringUpRing. A ring that never came up has count 0 and is passed over, so a
// repeated shutdown neither touches the registers nor frees memory twice.
void ShutDownRing(zantor_hw* Hw, bool Send) {
    zantor_adminq_ring& ring = Send ? Hw->aq.asq : Hw->aq.arq;
    if (ring.count == 0)
        return;
    // Writing 0 clears the enable bit as well as the length. It has to precede the frees below, or
    // the device would still have an enabled ring over memory already given back.
    zantor_wr32(Hw, ring.len, 0);
    ring.count = 0;
    if (Send) {
        zantor_free_asq_bufs(Hw);
        zantor_free_adminq_asq(Hw);
    } else {
        zantor_free_arq_bufs(Hw);
        zantor_free_adminq_arq(Hw);
    }
}

// Answers the current queue pair only if it lies in the half-open range the VF holds: with first 7
// and two pairs, 7 and 8 pass and 9 fails. A null Queue makes this a pure check, and on failure
// *Queue is left untouched.
HUX_STATUS CurrentQueue(void* VfHandle, UINT32* Queue, const char* Message) {
    const HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    if (vf->NumberOfQueuePairs != 0 && vf->FirstQueuePair <= vf->CurrentQueuePair &&
        vf->CurrentQueuePair < vf->FirstQueuePair + vf->NumberOfQueuePairs) {
        if (Queue != nullptr)
            *Queue = vf->CurrentQueuePair;
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kMask, "%s", Message);
    return kResourceUnavailable;
}

// The range of queue pairs a VF takes: n from n x VfId + 1, inside the
// PF's queue count (reckoned in 64 bits, so that no range wraps onto the
// PF's first queues).
bool SetRange(HUX_ZANTOR_VF_INTERFACE* Vf, UINT32 Pairs, UINT32 PfQueues) {
    // The record takes the new range even when the answer is false, so callers must go by the
    // result before using it. Two pairs for VF 3 start at 2 x 3 + 1 = 7 and cover queues 7 and 8.
    Vf->NumberOfQueuePairs = Pairs;
    const UINT64 first = static_cast<UINT64>(Pairs) * Vf->VfId + 1;
    Vf->FirstQueuePair = Vf->CurrentQueuePair = static_cast<UINT32>(first);
    // Because 1 is added to the start, no VF gets queue 0, and the strict comparison keeps the
    // PF's last queue out as well. The range 7 to 8 needs 7 + 2 = 9 below the count, hence at
    // least ten PF queues.
    return Pairs != 0 && first + Pairs < PfQueues;
}

} // namespace
} // namespace zantor_vf

using namespace zantor_vf;

// ---- creation and release ---------------------------------------------------------------------

// The handle goes to the caller only once the handle and the record both
// exist; a failed allocation keeps nothing. A VF number past the register
// arrays is refused before anything is made: VF 256's admin queue would be
// VF 0's receive queue, and its VSI VF 0's.
HUX_STATUS _HuxZantorVfInitializeAdapter(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, HUX_ADAPTER_HANDLE* VfHandle,
                                         UINT32 InitFlags) {
    if (VfNumber >= kVfSlots)
        return HUX_INVALID_PARAMETER;
    auto* handle = static_cast<HUX_ZANTOR_VF_ADAPTER*>(HUX_ALLOC(sizeof(HUX_ZANTOR_VF_ADAPTER)));
    if (handle == nullptr) {
        HuxMaskedDebugPrint(kMask, "_HuxZantor_VfInitializeAdapter: Unable to allocate memory for VF adapter");
        return kNotEnoughSpace;
    }
    auto* vf = static_cast<HUX_ZANTOR_VF_INTERFACE*>(HUX_ALLOC(sizeof(HUX_ZANTOR_VF_INTERFACE)));
    if (vf == nullptr) {
        HuxMaskedDebugPrint(kMask, "_HuxZantor_VfInitializeAdapter: Unable to allocate memory for VF interface");
        HUX_FREE(handle);
        return kNotEnoughSpace;
    }
    // The zeros carry meaning: a ring count of 0 says the ring is down and a clear IsAqEnabled
    // says the admin queue is down. Both are read before anything else sets them.
    std::memset(handle, 0, sizeof(*handle));
    std::memset(vf, 0, sizeof(*vf));
    handle->VfAdapterInterface = vf;
    handle->PfHandle = PfHandle;
    // Failures after this point return with both records still allocated and the handle already in
    // the caller's hands, so it remains the caller's to release.
    if (VfHandle != nullptr)
        *VfHandle = reinterpret_cast<HUX_ADAPTER_HANDLE>(handle);

    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(PfHandle);
    zantor_hw* pf_hw = &zantor->Shared;
    zantor_hw& hw = vf->Shared;
    // The VF has no register mapping of its own here. Sharing the PF's address means the PF's
    // mapping must outlive this record.
    hw.hw_addr = pf_hw->hw_addr;
    hw.back = handle;
    hw.adapter_stopped = TRUE;
    hw.device_id = kVfDeviceId;
    hw.vendor_id = pf_hw->vendor_id;
    hw.phy.get_link_info = TRUE;
    hw.debug_mask = 0xFFFFFFFFu;
    hw.mac.type = ZANTOR_MAC_VF;
    // The buffer sizes and the VF number have to be set before the admin queue is initialized: a
    // zero size makes that call stop early, and the number selects the VF's registers.
    hw.aq.arq_buf_size = kVfBufferBytes;
    hw.aq.asq_buf_size = kVfBufferBytes;
    vf->VfId = VfNumber;

    HUX_STATUS status = HUX_SUCCESS;
    if (InitFlags != 0 && zantor->IsFwEnabled)
        status = _HuxZantorVfInitializeAdminQ(handle, 100);

    // One VEB serves all VFs of a PF. The first VF creates it and later ones find the flag set and
    // reuse its seid. It must exist before the transmit resources, since the VF's VSI names it as
    // uplink.
    if (!zantor->IsVebEnabled) {
        UINT16 seid = 0;
        if (zantor_aq_add_veb(pf_hw, zantor->VsiCtx.uplink_seid, static_cast<UINT16>(zantor->VsiSeid), 0,
                              pf_hw->pf_id != 0 ? TRUE : FALSE, &seid, FALSE, nullptr) != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "_HuxZantor_VfInitializeAdapter: VEB enablement failed\n");
            return kVfInitFailed;
        }
        zantor->VebCtx.seid = seid;
        zantor->IsVebEnabled = TRUE;
    }

    // Each VF starts with a single queue pair, which by SetRange's rule puts VF 5 on queue 6.
    // Transmit goes before receive because the transmit side creates the VSI, while the receive
    // side only enables a queue.
    status = _HuxVfAllocateTransmitResources(handle, 1, nullptr);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfInitializeAdapter: Failed to allocate TX resources.\n");
        return status;
    }
    status = _HuxVfAllocateReceiveResources(handle, 1, nullptr);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfInitializeAdapter: Failed to allocate RX resources.\n");
    return status;
}

// Teardown runs from the queues to the admin queue to the memory, since each step still reads the
// records. The result is that of the admin queue shutdown alone. Whatever it is, both records are
// gone afterwards and the handle must not be used again.
HUX_STATUS _HuxZantorVfReleaseAdapter(HUX_ADAPTER_HANDLE VfHandle) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    vf->Shared.adapter_stopped = TRUE;
    (void)_HuxVfFreeTransmitResources(VfHandle);
    (void)_HuxVfFreeReceiveResources(VfHandle);
    const HUX_STATUS status = _HuxZantorVfShutdownAdminQ(VfHandle);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kMask, "Failed to shutdown admin queue for Virtual Function\n");
    // The interface record goes first because it is reached through the handle; vf was fetched at
    // the top, so nothing is read from freed memory.
    HUX_FREE(vf);
    HUX_FREE(Handle(VfHandle));
    return status;
}

// ---- the VF admin queue -----------------------------------------------------------------------

// An enabled queue of another length is shut down first and brought up
// again at the new length.
HUX_STATUS _HuxZantorVfInitializeAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueLength) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    zantor_hw* hw = &vf->Shared;
    // Failure is the preset answer, so the early return for a zero length reports it unless a
    // shutdown has replaced it in between.
    HUX_STATUS status = kAqInitFailed;
    // The rings count their slots in 16 bits: a length past them is
    // refused with the queue left as it is, not cut to another.
    if (QueueLength > 0xFFFFu)
        return kAqInitFailed;
    if (vf->IsAqEnabled) {
        // Asking for the length already in use changes nothing and counts as a failure; the
        // running queue stays up.
        if (hw->aq.num_asq_entries == QueueLength)
            return kAqInitFailed;
        status = _HuxZantorVfShutdownAdminQ(VfHandle);
    }
    if (vf->IsAqEnabled)
        return status;
    // Both rings get the same length, and BringUpRing reads it from these two fields. They change
    // only after the old rings have been shut down.
    hw->aq.num_asq_entries = static_cast<UINT16>(QueueLength);
    hw->aq.num_arq_entries = static_cast<UINT16>(QueueLength);
    // A length of 0 on a running queue amounts to a plain shutdown: the status is then the
    // shutdown's success and the queue stays down. On a queue that was not enabled, the same call
    // returns kAqInitFailed.
    if (QueueLength == 0 || hw->aq.asq_buf_size == 0 || hw->aq.arq_buf_size == 0)
        return status;
    // The offsets must be noted before the rings are brought up, since BringUpRing writes to
    // whatever registers the ring names.
    SetRing(hw->aq.asq, vf->VfId, kSendBaseLow, kSendBaseHigh, kSendLength, kSendHead, kSendTail);
    SetRing(hw->aq.arq, vf->VfId, kReceiveBaseLow, kReceiveBaseHigh, kReceiveLength, kReceiveHead, kReceiveTail);
    (void)BringUpRing(hw, true);
    (void)BringUpRing(hw, false);
    vf->IsAqEnabled = TRUE;
    return HUX_SUCCESS;
}

// May be called whether or not the queue is up, because ShutDownRing skips a ring that is down.
// The answer is success in either case.
HUX_STATUS _HuxZantorVfShutdownAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    ShutDownRing(&vf->Shared, true);
    ShutDownRing(&vf->Shared, false);
    vf->IsAqEnabled = FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorVfClearSendAdminQ(HUX_VF_ADAPTER_HANDLE) { return kNotImplemented; }

HUX_STATUS _HuxZantorVfReset(HUX_VF_ADAPTER_HANDLE) { return kNotImplemented; }

// ---- messages ---------------------------------------------------------------------------------

HUX_STATUS _HuxZantorVfSendMessageToPf(HUX_VF_ADAPTER_HANDLE, UINT8*, UINT16) { return HUX_SUCCESS; }

HUX_STATUS _HuxZantorVfSendMessageToVf(HUX_VF_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, UINT8* MessageBuffer,
                                       UINT16 MessageLength) {
    // The command names the VF in 16 bits: a number past them would reach
    // another VF.
    if (VfNumber > 0xFFFFu)
        return HUX_INVALID_PARAMETER;
    // Despite its type, the handle is the PF's: the message leaves through the PF's admin queue.
    // Success speaks for the send command only, not for an answer from the VF.
    zantor_hw* hw = _HuxZantorHw(static_cast<HUX_ADAPTER_HANDLE>(PfHandle));
    zantor_asq_cmd_details details{};
    details.async = TRUE;
    const zantor_status_code status =
        zantor_aq_send_msg_to_vf(hw, static_cast<UINT16>(VfNumber), 1, 0, MessageBuffer, MessageLength, &details);
    if (status == ZANTOR_SUCCESS)
        return HUX_SUCCESS;
    // A timeout gets its own status so that the caller can tell it from a command that failed in
    // another way.
    return status == ZANTOR_ERR_ADMIN_QUEUE_TIMEOUT ? kAqTimeout : kAqCommandFailed;
}

// An event whose high cookie is 1 is a VF's message; ten tries 10 ms
// apart. A non-zero length on entry is the buffer's room.
HUX_STATUS _HuxZantorVfReceiveMessageFromVf(HUX_VF_ADAPTER_HANDLE PfHandle, UINT8* MessageBuffer,
                                            UINT16* MessageLength) {
    auto* pf = static_cast<HUX_ADAPTER_HANDLE>(PfHandle);
    // With a null or zero length the room is taken to be 4096 bytes, so the caller's buffer must
    // then really hold that many.
    const UINT32 room = MessageLength != nullptr && *MessageLength != 0 ? *MessageLength : kVfBufferBytes;
    HUX_STATUS status = kNoReceivePending;
    for (UINT32 attempt = 0; attempt < 10; ++attempt) {
        // The first try runs at once and the other nine wait first, so the waits add up to at
        // least 90 ms when no message comes.
        if (attempt != 0)
            HuxDelayMilliseconds(10);
        // Cleared for each try, so that a cookie left from an earlier event cannot pass for a new
        // message.
        zantor_aq_desc desc{};
        UINT32 pending = 0;
        status = HuxReceiveAdminQCmd(pf, reinterpret_cast<UINT8*>(&desc), sizeof(desc), MessageBuffer, room, &pending);
        if (status == HUX_SUCCESS && desc.cookie_high == 1) {
            // The length is both input and output: the buffer's room on entry, the descriptor's
            // data length on success. A caller that reuses the variable must set the room again.
            if (MessageLength != nullptr)
                *MessageLength = desc.datalen;
            return HUX_SUCCESS;
        }
    }
    return status;
}

// Blocks the caller for about 100 ms, ten waits of 10 ms, and touches neither the buffer nor the
// length.
HUX_STATUS _HuxZantorVfReceiveMessageFromPf(HUX_VF_ADAPTER_HANDLE, UINT8*, UINT16*) {
    // The VF's own admin receive is not served: ten rounds find nothing.
    for (UINT32 attempt = 0; attempt < 10; ++attempt)
        HuxDelayMilliseconds(10);
    return kNotImplemented;
}

// ---- queues -----------------------------------------------------------------------------------

HUX_STATUS _HuxZantorVfGetCurrentTxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue) {
    return CurrentQueue(VfHandle, Queue, "_HuxZantorVfGetCurrentTxQueue: current queue invalid. ");
}

// Transmit and receive share the one CurrentQueuePair, so both getters give the same number and
// differ only in their debug text.
HUX_STATUS _HuxZantorVfGetCurrentRxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue) {
    return CurrentQueue(VfHandle, Queue, "_HuxZantorVfGetCurrentRxQueue: current queue invalid. ");
}

// Queue is the PF's own queue number, not an index within the VF, and is handed on unchanged. The
// caller has to keep it inside the VF's range.
HUX_STATUS _HuxZantorVfEnableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType) {
    return _HuxEnableQueue(Pf(VfHandle), Queue, QueueType);
}

HUX_STATUS _HuxZantorVfDisableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType) {
    return _HuxDisableQueue(Pf(VfHandle), Queue, QueueType);
}

HUX_STATUS _HuxZantorVfAllocateTransmitResources(HUX_ADAPTER_HANDLE VfHandle, UINT32 QueuePairs, void* CustomData) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    // This sets the VF's range as well as checking it. A count of 0 is refused here, so the loop
    // below has at least one queue to set up.
    if (!SetRange(vf, QueuePairs, _HuxZantorInterface(Pf(VfHandle))->NumberOfTxQueues)) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfAllocateTransmitResources: invalid number of LQPs to allocate\n");
        return kVfInitFailed;
    }
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = vf->FirstQueuePair; q < vf->FirstQueuePair + QueuePairs; ++q)
        status = _HuxVfAllocateTransmitResourcesPerQueue(VfHandle, 0, CustomData, q);
    return status;
}

HUX_STATUS _HuxZantorVfAllocateReceiveResources(HUX_ADAPTER_HANDLE VfHandle, UINT32 QueuePairs, void* CustomData) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    // The range is reckoned afresh from QueuePairs. It matches the transmit range only if both
    // calls are given the same count; another count would move the range the transmit side
    // recorded.
    if (!SetRange(vf, QueuePairs, _HuxZantorInterface(Pf(VfHandle))->NumberOfRxQueues)) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfAllocateReceiveResources: invalid number of LQPs to allocate\n");
        return kVfInitFailed;
    }
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = vf->FirstQueuePair; q < vf->FirstQueuePair + QueuePairs; ++q)
        status = _HuxVfAllocateReceiveResourcesPerQueue(VfHandle, 0, CustomData, q);
    return status;
}

// The VF's VSI below the PF's VEB, its address's filter steering to the
// queue, and the PF's transmit queue enabled.
HUX_STATUS _HuxZantorVfAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE VfHandle, UINT32, void*, UINT32 Queue) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Pf(VfHandle));
    zantor_hw* pf_hw = &zantor->Shared;
    vf->VsiCtx.pf_num = pf_hw->pf_id;
    // The narrowing loses nothing, because creation refuses VF numbers of 256 and above.
    vf->VsiCtx.vf_num = static_cast<UINT8>(vf->VfId);
    vf->VsiCtx.uplink_seid = zantor->VebCtx.seid;
    vf->VsiCtx.flags = 0;
    vf->VsiCtx.connection_type = 1;
    // The VSI has to be added first: the filter below is attached by the seid held in VsiCtx after
    // this command.
    if (zantor_aq_add_vsi(pf_hw, &vf->VsiCtx, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfAllocateTransmitResourcesPerQueue: VSI enablement failed\n");
        return kVfInitFailed;
    }
    zantor_aqc_add_macvlan_element_data filter{};
    // The address must be in the handle by now. The free path builds its removal from the same
    // field, so changing it in between would leave the old filter unmatched.
    std::memcpy(filter.mac_addr, Handle(VfHandle)->MacAddress, sizeof(filter.mac_addr));
    filter.vlan_tag = 0;
    filter.flags = kFilterPerfectAnyVlan;
    filter.queue_number = static_cast<UINT16>(Queue);
    // A filter that cannot be added is logged but does not stop the setup; the queue is still
    // enabled.
    if (zantor_aq_add_macvlan(pf_hw, vf->VsiCtx.seid, &filter, 1, nullptr) != ZANTOR_SUCCESS)
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfAllocateTransmitResourcesPerQueue: failed to add MAC/VLAN pair\n");
    if (_HuxVfEnableQueue(VfHandle, Queue, HUX_TX_QUEUE) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfAllocateTransmitResourcesPerQueue: failed to enable queue");
        return kVfInitFailed;
    }
    return HUX_SUCCESS;
}

// Needs no VSI or filter of its own, since the transmit side sets up both, and so enabling the
// queue is all there is to do.
HUX_STATUS _HuxZantorVfAllocateReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32, void*, UINT32 Queue) {
    return _HuxVfEnableQueue(VfHandle, Queue, HUX_RX_QUEUE);
}

HUX_STATUS _HuxZantorVfFreeTransmitResources(HUX_VF_ADAPTER_HANDLE VfHandle) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    // SetRange leaves CurrentQueuePair at the range's first queue, so this repeats its bound: for
    // first 7 and two pairs, 9 must lie below the PF's count. With no pairs held, the loop simply
    // does not run.
    if (static_cast<UINT64>(vf->NumberOfQueuePairs) + vf->CurrentQueuePair >=
        _HuxZantorInterface(Pf(VfHandle))->NumberOfTxQueues) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfFreeTransmitResources: invalid number of LQPs to free\n");
        return kVfInitFailed;
    }
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = vf->FirstQueuePair; q < vf->FirstQueuePair + vf->NumberOfQueuePairs; ++q)
        status = _HuxVfFreeTransmitResourcesPerQueue(VfHandle, q);
    return status;
}

HUX_STATUS _HuxZantorVfFreeReceiveResources(HUX_VF_ADAPTER_HANDLE VfHandle) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    if (static_cast<UINT64>(vf->NumberOfQueuePairs) + vf->CurrentQueuePair >=
        _HuxZantorInterface(Pf(VfHandle))->NumberOfRxQueues)
        return kVfInitFailed;
    HUX_STATUS status = HUX_SUCCESS;
    // A queue that fails to stop is logged and the loop goes on, so the remaining queues still get
    // their turn.
    for (UINT32 q = vf->FirstQueuePair; q < vf->FirstQueuePair + vf->NumberOfQueuePairs; ++q) {
        status = _HuxVfFreeReceiveResourcesPerQueue(VfHandle, q);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(kMask, "_HuxZantorVfFreeReceiveResources: Failed to free RX Queue #%u\n", q);
    }
    return status;
}

// Undoes the transmit setup in reverse: queue, filter, then VSI. If the queue cannot be disabled,
// the function stops there, so that the VSI is not deleted under a queue that may still be
// running.
HUX_STATUS _HuxZantorVfFreeTransmitResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue) {
    HUX_ZANTOR_VF_INTERFACE* vf = Vf(VfHandle);
    zantor_hw* pf_hw = _HuxZantorHw(Pf(VfHandle));
    HUX_STATUS status = _HuxVfDisableQueue(VfHandle, Queue, HUX_TX_QUEUE);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfFreeTransmitResourcesPerQueue: Failed to disable queue %u\n", Queue);
        return status;
    }
    zantor_aqc_remove_macvlan_element_data filter{};
    std::memcpy(filter.mac_addr, Handle(VfHandle)->MacAddress, sizeof(filter.mac_addr));
    filter.vlan_tag = 0;
    // Address and tag repeat what the setup put into the filter, so that the removal names the
    // same entry.
    filter.flags = kRemovePerfectMatch;
    if (zantor_aq_remove_macvlan(pf_hw, vf->VsiCtx.seid, &filter, 1, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfFreeTransmitResourcesPerQueue: failed to remove MAC/VLAN filter.\n");
        // The failure is remembered but the VSI is deleted all the same, so an error returned here
        // can go with a VSI that is already gone.
        status = kVfInitFailed;
    }
    if (zantor_aq_delete_element(pf_hw, vf->VsiCtx.seid, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorVfFreeTransmitResourcesPerQueue: failed to delete VSI.\n");
        return kVfInitFailed;
    }
    // Cleared only after the delete succeeded, so a failed delete keeps the seid while a deleted
    // VSI's seid cannot be used again.
    std::memset(&vf->VsiCtx, 0, sizeof(vf->VsiCtx));
    return status;
}

HUX_STATUS _HuxZantorVfFreeReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue) {
    return _HuxVfDisableQueue(VfHandle, Queue, HUX_RX_QUEUE);
}
