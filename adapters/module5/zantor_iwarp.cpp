// The RDMA protocol engine's bring-up and release on a 40-gigabit physical
// function: the FPM buffers and the engine's device record, the control
// queue pair, the object memory, the control completion queue and the two
// event queues, each on DMA memory allocated here and freed again in
// reverse order; the per-VSI enable registers.
#include "zantor_iwarp.h"

#include "core/device_i.h"
#include "rumbel_hmc.h"
#include "rumbel_sc_pble.h"
#include "rumbel_type.h"

using namespace hux_zantor;

namespace zantor_iwarp {

// Three debug channels: kEntryMask carries the entry traces, kPeMask the outcome of bring-up and
// release, and kHmcMask the object-memory steps together with the shared code's own status values.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kPeMask = 0x2000200;
constexpr UINT32 kHmcMask = 0x2000000;

// A failing rumbel call is folded into kPeInitFailed on the way up and kQueueDisableFailed on the
// way down, so callers do not see the shared code's own status. kPeInitFailed is also the answer
// when the engine is found disabled. kQueueMissing means that a destroy routine found no record to
// work on.
constexpr HUX_STATUS kPeInitFailed = 0xC86A8001u;
constexpr HUX_STATUS kQueueMissing = 0xC86A1005u;
constexpr HUX_STATUS kQueueDisableFailed = 0xC86A1004u;
constexpr HUX_STATUS kInvalidParameter = 1;

constexpr UINT32 kPeEnable = 0xB81A0;
// Both per-VSI bases start an array of 32-bit registers, four bytes apart and indexed by VSI
// number. The highest number accepted is kVsiCount - 1 = 383, whose enable register lies at
// 0x20D800 + 0x5FC = 0x20DDFC.
constexpr UINT32 kVsiPeEnable = 0x20D800;
constexpr UINT32 kVsiLoopback = 0x209800;
constexpr UINT32 kIwarpEnableBit = 0x2;
constexpr UINT32 kUdaEnableBits = 0x2C;
constexpr UINT32 kVsiLoopbackBit = 0x100000;
constexpr UINT16 kVsiCount = 384;

constexpr UINT32 kFpmBufferBytes = 128, kFpmBufferAlignment = 4;
constexpr UINT32 kCqpEntries = 4, kCqpRingBytes = 512, kCqpContextBytes = 64, kCqpAlignment = 128;
// One 64-bit word for each control queue entry: 4 × 8 = 32 bytes. It has to grow together with
// kCqpEntries.
constexpr UINT32 kCqpScratchBytes = 32;
// The ring size is the entry count times the entry size, 4 × 64 = 256. All three constants are
// used separately below, so a change to one must be carried to the others.
constexpr UINT32 kCcqEntries = 4, kCcqEntryBytes = 64, kCcqRingBytes = 256, kCcqShadowBytes = 64;
constexpr UINT32 kEventQueueAlignment = 255;
constexpr UINT32 kCeqEntryBytes = 64, kAeqEntryBytes = 128;
// These limits also keep the ring sizes within 32 bits: 0x1FFFF × 64 = 8,388,544 bytes and 0x7FFFF
// × 128 = 67,108,736 bytes.
constexpr UINT32 kCeqMaxElements = 0x1FFFF, kAeqMaxElements = 0x7FFFF;
constexpr UINT32 kPeQpCount = 128;

using zantor_iwarp_mem::Device;
using zantor_iwarp_mem::Dma;
using zantor_iwarp_mem::FreeDma;

// A cleared heap record.
template <typename T> T* Record() {
    // No constructor runs, so this suits only record types for which all-zero bytes are a valid
    // start. The caller owns the block, gets null when memory runs out, and gives it back with
    // HUX_FREE.
    auto* record = static_cast<T*>(HUX_ALLOC(sizeof(T)));
    if (record != nullptr)
        HuxKMemset(record, 0, sizeof(T));
    return record;
}

// Read-modify-write of one VSI's register. Bits in neither mask keep their value, and a failed
// read returns before anything is written. Nothing here locks the register between the read and
// the write.
HUX_STATUS SetVsiBits(HUX_ADAPTER_HANDLE Handle, UINT32 Base, UINT16 Vsi, UINT32 SetMask, UINT32 ClearMask) {
    if (Vsi >= kVsiCount)
        return kInvalidParameter;
    // VSI 5 with the enable base gives 0x20D800 + 20 = 0x20D814.
    const UINT32 offset = Base + 4u * Vsi;
    UINT32 value = 0;
    HUX_STATUS status = HuxReadMacRegister32(Handle, offset, &value);
    if (status != HUX_SUCCESS)
        return status;
    // Clearing comes first, so a bit named in both masks ends up set. With SetMask 0x2 and
    // ClearMask 0x2E, an old value of 0x2D becomes 0x01 and then 0x03.
    value = (value & ~ClearMask) | SetMask;
    return HuxWriteMacRegister32(Handle, offset, value);
}

// Frees host memory only and does not tell the hardware, so a queue that was created must first be
// destroyed through cqp_ops. The record goes last because it holds the pointers to the other
// blocks, and the device's pointer is cleared so that a later call finds nothing to free.
void FreeCqp(HUX_ADAPTER_HANDLE Handle, rumbel_sc_dev* Dev) {
    rumbel_sc_cqp* cqp = Dev->cqp;
    if (cqp == nullptr)
        return;
    FreeDma(Handle, cqp->sq_base);
    FreeDma(Handle, cqp->host_ctx);
    HUX_FREE(cqp->scratch_array);
    HUX_FREE(cqp);
    Dev->cqp = nullptr;
}

// Follows the same rule as FreeCqp: the ring and the shadow area are reached through the record,
// so they are freed before it.
void FreeCcq(HUX_ADAPTER_HANDLE Handle, rumbel_sc_dev* Dev) {
    rumbel_sc_cq* ccq = Dev->ccq;
    if (ccq == nullptr)
        return;
    FreeDma(Handle, ccq->cq_uk.cq_base);
    FreeDma(Handle, ccq->cq_uk.shadow_area);
    HUX_FREE(ccq);
    Dev->ccq = nullptr;
}

// Only slot 0 of the event queue array is used here; it holds the control completion event queue.
void FreeCeq(HUX_ADAPTER_HANDLE Handle, rumbel_sc_dev* Dev) {
    rumbel_sc_ceq* ceq = Dev->ceq[0];
    if (ceq == nullptr)
        return;
    FreeDma(Handle, ceq->ceqe_base);
    HUX_FREE(ceq);
    Dev->ceq[0] = nullptr;
}

void FreeAeq(HUX_ADAPTER_HANDLE Handle, rumbel_sc_dev* Dev) {
    rumbel_sc_aeq* aeq = Dev->aeq;
    if (aeq == nullptr)
        return;
    FreeDma(Handle, aeq->aeqe_base);
    HUX_FREE(aeq);
    Dev->aeq = nullptr;
}

// Works with both buffers, one or none, because FreeDma skips null. The physical addresses are
// zeroed too, so that the device record does not keep the address of a freed block.
void FreeFpmBuffers(HUX_ADAPTER_HANDLE Handle, rumbel_sc_dev* Dev) {
    FreeDma(Handle, Dev->fpm_commit_buf);
    FreeDma(Handle, Dev->fpm_query_buf);
    Dev->fpm_commit_buf = nullptr;
    Dev->fpm_query_buf = nullptr;
    Dev->fpm_commit_buf_pa = 0;
    Dev->fpm_query_buf_pa = 0;
}

} // namespace zantor_iwarp

// The one place where this code finds the engine's device record. The result is null when the
// adapter has no interface record or that record has no PeShared, and the routines that use it
// check for this first.
rumbel_sc_dev* zantor_iwarp_mem::Device(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    return zantor != nullptr ? zantor->PeShared : nullptr;
}

// The block is cleared over its full length before it is handed out, so rings and contexts start
// as zeros. The bus address is returned through Physical. The file and line passed on are those of
// this wrapper, not of its caller.
void* zantor_iwarp_mem::Dma(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT32 Alignment, UINT64* Physical) {
    void* block = _HuxAllocateDeviceDmaMemory(Handle, Bytes, Alignment, Physical, __FILE__, __LINE__);
    if (block != nullptr)
        HuxKMemset(block, 0, Bytes);
    return block;
}

// Accepting null lets the cleanup paths free a set of blocks without testing which of them were
// allocated.
void zantor_iwarp_mem::FreeDma(HUX_ADAPTER_HANDLE Handle, void* Block) {
    if (Block != nullptr)
        _HuxFreeDeviceDmaMemory(Handle, Block, __FILE__, __LINE__);
}

using namespace zantor_iwarp;

// A function that is not a physical function gets FALSE without a register access. A failed read
// also counts as disabled, so the caller cannot tell it from a cleared bit.
BOOLEAN _HuxZantorIsProtocolEngineEnabled(HUX_ADAPTER_HANDLE Handle, BOOLEAN IsPf) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    if (!IsPf)
        return FALSE;
    UINT32 value = 0;
    if (HuxReadMacRegister32(Handle, kPeEnable, &value) != HUX_SUCCESS)
        return FALSE;
    return (value & 1u) != 0 ? TRUE : FALSE;
}

HUX_STATUS _HuxZantorEnableProtocolEngineForVsi(HUX_ADAPTER_HANDLE Handle, UINT16 VsiNumber, BOOLEAN IwarpEnable,
                                                BOOLEAN UdaEnable) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    // Both features are rewritten on each call, since the clear mask covers them all: 0x2 | 0x2C =
    // 0x2E. Passing FALSE therefore switches a feature off; it does not leave it as it was.
    const UINT32 set = (IwarpEnable ? kIwarpEnableBit : 0u) | (UdaEnable ? kUdaEnableBits : 0u);
    return SetVsiBits(Handle, kVsiPeEnable, VsiNumber, set, kIwarpEnableBit | kUdaEnableBits);
}

HUX_STATUS _HuxZantorEnableVsiLoopback(HUX_ADAPTER_HANDLE Handle, UINT16 VsiNumber, BOOLEAN LoopbackEnable,
                                       BOOLEAN LocalLoopbackEnable) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    (void)LocalLoopbackEnable; // the register has no such bit
    return SetVsiBits(Handle, kVsiLoopback, VsiNumber, LoopbackEnable ? kVsiLoopbackBit : 0u, kVsiLoopbackBit);
}

// Prepares the device record that the later steps work on. dev->hw must already be set, because it
// is only passed on here. The two FPM buffers stay with the device record until
// _HuxZantorFreeProtocolEngineSharedCodeDevice, or until a failure in this routine, releases them.
HUX_STATUS _HuxZantorInitializeProtocolEngineSharedCodeDevice(HUX_ADAPTER_HANDLE Handle, BOOLEAN IsPf) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    rumbel_device_init_info info{};
    void* commit = Dma(Handle, kFpmBufferBytes, kFpmBufferAlignment, &info.fpm_commit_buf_pa);
    void* query =
        commit != nullptr ? Dma(Handle, kFpmBufferBytes, kFpmBufferAlignment, &info.fpm_query_buf_pa) : nullptr;
    // Stored before the null check so that FreeFpmBuffers can release the first buffer when the
    // second allocation fails. Any buffers already recorded are overwritten, so an earlier run has
    // to be taken down first.
    dev->fpm_commit_buf = static_cast<UINT64*>(commit);
    dev->fpm_query_buf = static_cast<UINT64*>(query);
    if (commit == nullptr || query == nullptr) {
        FreeFpmBuffers(Handle, dev);
        return kNotEnoughSpace;
    }
    info.fpm_commit_buf = static_cast<UINT64*>(commit);
    info.fpm_query_buf = static_cast<UINT64*>(query);
    info.hw = dev->hw;
    info.bar0 = Handle->RegisterSet;
    info.vchnl_send = nullptr;
    info.qs_handle = 0;
    info.exception_lan_queue = 0;
    info.hmc_fn_id = _HuxZantorHw(Handle)->pf_id;
    info.is_pf = IsPf;
    info.debug_mask = 0;
    if (rumbel_device_init(dev, &info) != RUMBEL_SUCCESS) {
        FreeFpmBuffers(Handle, dev);
        return kPeInitFailed;
    }
    return HUX_SUCCESS;
}

// Frees the FPM buffers but not the device record itself, which belongs to the interface. A
// missing record counts as success, and so does a repeated call.
HUX_STATUS _HuxZantorFreeProtocolEngineSharedCodeDevice(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev != nullptr)
        FreeFpmBuffers(Handle, dev);
    return HUX_SUCCESS;
}

// Allocates the scratch array, the record, the ring and the host context, then has the shared code
// set up and create the queue. It must run before the object memory is built, which hands dev->cqp
// to the shared code.
HUX_STATUS _HuxZantorInitializePeControlQueuePair(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    auto* scratch = static_cast<UINT64*>(HUX_ALLOC(kCqpScratchBytes));
    auto* cqp = Record<rumbel_sc_cqp>();
    if (scratch == nullptr || cqp == nullptr) {
        HUX_FREE(scratch);
        HUX_FREE(cqp);
        return kNotEnoughSpace;
    }
    HuxKMemset(scratch, 0, kCqpScratchBytes);
    dev->cqp = cqp;
    rumbel_cqp_init_info info{};
    info.sq = static_cast<UINT64*>(Dma(Handle, kCqpRingBytes, kCqpAlignment, &info.sq_pa));
    info.host_ctx = info.sq != nullptr
                        ? static_cast<UINT64*>(Dma(Handle, kCqpContextBytes, kCqpAlignment, &info.host_ctx_pa))
                        : nullptr;
    // The record does not hold the blocks yet, so they are freed by hand. The context needs no
    // call: it is null on both ways into this branch, either because its own allocation failed or
    // because the ring's did and it was never tried.
    if (info.sq == nullptr || info.host_ctx == nullptr) {
        FreeDma(Handle, info.sq);
        HUX_FREE(scratch);
        HUX_FREE(cqp);
        dev->cqp = nullptr;
        return kNotEnoughSpace;
    }
    info.cqp_compl_ctx = 0;
    info.dev = dev;
    info.scratch_array = scratch;
    info.sq_size = kCqpEntries;
    info.struct_ver = 0;
    info.en_datacenter_tcp = FALSE;
    info.hmc_profile = 0;
    info.enabled_vf_count = 0;
    // The record keeps the ring, context and scratch array from here on, so
    // that a failure frees them through it.
    cqp->sq_base = info.sq;
    cqp->host_ctx = info.host_ctx;
    cqp->scratch_array = scratch;
    UINT16 major = 0, minor = 0;
    // Creation is tried only after a successful init. If either fails, the host memory is freed
    // directly, without cqp_destroy.
    if (dev->cqp_ops->cqp_init(cqp, &info) != RUMBEL_SUCCESS ||
        dev->cqp_ops->cqp_create(cqp, FALSE, &major, &minor) != RUMBEL_SUCCESS) {
        FreeCqp(Handle, dev);
        return kPeInitFailed;
    }
    return HUX_SUCCESS;
}

// The memory is released only once the shared code reports the queue destroyed. On failure the
// record stays on the device, so the call can be repeated and the ring is not freed while the
// hardware may still use it.
HUX_STATUS _HuxZantorDestroyPeControlQueuePair(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr || dev->cqp == nullptr)
        return kQueueMissing;
    if (dev->cqp_ops->cqp_destroy(dev->cqp) != RUMBEL_SUCCESS)
        return kQueueDisableFailed;
    FreeCqp(Handle, dev);
    return HUX_SUCCESS;
}

// Builds the completion queue from a record, a ring and a shadow area, in the same pattern as the
// control queue pair: publish the record, allocate, store the blocks in the record, then init and
// create.
HUX_STATUS _HuxZantorInitializePeControlCompletionQueue(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    auto* ccq = Record<rumbel_sc_cq>();
    if (ccq == nullptr)
        return kNotEnoughSpace;
    dev->ccq = ccq;
    rumbel_ccq_init_info info{};
    info.cq_base = static_cast<rumbel_cqe*>(Dma(Handle, kCcqRingBytes, kCqpAlignment, &info.cq_pa));
    info.shadow_area = info.cq_base != nullptr
                           ? static_cast<UINT64*>(Dma(Handle, kCcqShadowBytes, kCqpAlignment, &info.shadow_area_pa))
                           : nullptr;
    if (info.cq_base == nullptr || info.shadow_area == nullptr) {
        FreeDma(Handle, info.cq_base);
        HUX_FREE(ccq);
        dev->ccq = nullptr;
        return kNotEnoughSpace;
    }
    HuxKMemset(info.cq_base, 0, kCcqEntries * kCcqEntryBytes);
    info.dev = dev;
    info.pbl_list = nullptr;
    // Must agree with the ring allocated above: 4 entries of 64 bytes fill its 256 bytes.
    info.num_elem = kCcqEntries;
    info.ceq_id = 0;
    info.shadow_read_threshold = 0;
    info.ceqe_mask = FALSE;
    info.ceq_id_valid = FALSE;
    info.tph_en = FALSE;
    info.tph_val = 0;
    info.avoid_mem_cflct = TRUE;
    info.virtual_map = FALSE;
    info.pbl_chunk_size = 1;
    info.first_pm_pbl_idx = 0;
    // Stored in the record before init, because FreeCcq finds the two blocks there if init or
    // create fails.
    ccq->cq_uk.cq_base = info.cq_base;
    ccq->cq_uk.shadow_area = info.shadow_area;
    if (dev->ccq_ops->ccq_init(ccq, &info) != RUMBEL_SUCCESS ||
        dev->ccq_ops->ccq_create(ccq, 0, TRUE, TRUE) != RUMBEL_SUCCESS) {
        FreeCcq(Handle, dev);
        return kPeInitFailed;
    }
    return HUX_SUCCESS;
}

// Keeps the record and both blocks when the shared code cannot destroy the queue, so that a later
// release can try again.
HUX_STATUS _HuxZantorDestroyPeControlCompletionQueuePair(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr || dev->ccq == nullptr)
        return kQueueMissing;
    if (dev->ccq_ops->ccq_destroy(dev->ccq, 0, TRUE) != RUMBEL_SUCCESS)
        return kQueueDisableFailed;
    FreeCcq(Handle, dev);
    return HUX_SUCCESS;
}

// CceqElements sets the ring length, at 64 bytes per element; the bring-up asks for 1. The queue
// always takes slot 0.
HUX_STATUS _HuxZantorInitializePeControlCompletionEventQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CceqElements) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    // Checked before any allocation, so a refused count leaves the device record unchanged. Both 1
    // and 0x1FFFF are accepted; 0 and 0x20000 are not.
    if (CceqElements == 0 || CceqElements > kCeqMaxElements)
        return kInvalidParameter;
    auto* ceq = Record<rumbel_sc_ceq>();
    if (ceq == nullptr)
        return kNotEnoughSpace;
    dev->ceq[0] = ceq;
    rumbel_ceq_init_info info{};
    info.ceqe_base =
        static_cast<UINT64*>(Dma(Handle, CceqElements * kCeqEntryBytes, kEventQueueAlignment, &info.ceqe_pa));
    if (info.ceqe_base == nullptr) {
        HUX_FREE(ceq);
        dev->ceq[0] = nullptr;
        return kNotEnoughSpace;
    }
    info.dev = dev;
    info.elem_cnt = CceqElements;
    // Gives FreeCeq the ring, which it looks up through the record, if init or create fails.
    ceq->ceqe_base = info.ceqe_base;
    if (dev->ceq_ops->ceq_init(ceq, &info) != RUMBEL_SUCCESS || dev->ceq_ops->cceq_create(ceq, 0) != RUMBEL_SUCCESS) {
        FreeCeq(Handle, dev);
        return kPeInitFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorDestroyPeControlCompletionEventQueue(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr || dev->ceq[0] == nullptr)
        return kQueueMissing;
    // Destruction has two parts, the request and its completion, and the second is not tried when
    // the first fails. The ring is freed only after both succeed.
    if (dev->ceq_ops->ceq_destroy(dev->ceq[0], 0, TRUE) != RUMBEL_SUCCESS ||
        dev->ceq_ops->cceq_destroy_done(dev->ceq[0]) != RUMBEL_SUCCESS)
        return kQueueDisableFailed;
    FreeCeq(Handle, dev);
    return HUX_SUCCESS;
}

// Same shape as the completion event queue, but with 128 bytes per element, a higher limit and a
// separate completion step after creation.
HUX_STATUS _HuxZantorInitializePeAsynchronousEventQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AeqElements) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    if (AeqElements == 0 || AeqElements > kAeqMaxElements)
        return kInvalidParameter;
    auto* aeq = Record<rumbel_sc_aeq>();
    if (aeq == nullptr)
        return kNotEnoughSpace;
    dev->aeq = aeq;
    rumbel_aeq_init_info info{};
    info.aeqe_base =
        static_cast<UINT32*>(Dma(Handle, AeqElements * kAeqEntryBytes, kEventQueueAlignment, &info.aeq_elem_pa));
    if (info.aeqe_base == nullptr) {
        HUX_FREE(aeq);
        dev->aeq = nullptr;
        return kNotEnoughSpace;
    }
    info.dev = dev;
    info.elem_cnt = AeqElements;
    // The init info and the record type the same address differently. The cast changes only the
    // pointer type, so FreeAeq later frees exactly the block allocated here.
    aeq->aeqe_base = reinterpret_cast<UINT64*>(info.aeqe_base);
    // The three calls run in order and stop at the first failure. The queue counts as up only when
    // aeq_create_done has succeeded too.
    if (dev->aeq_ops->aeq_init(aeq, &info) != RUMBEL_SUCCESS ||
        dev->aeq_ops->aeq_create(aeq, 0, TRUE) != RUMBEL_SUCCESS ||
        dev->aeq_ops->aeq_create_done(aeq) != RUMBEL_SUCCESS) {
        FreeAeq(Handle, dev);
        return kPeInitFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorDestroyPeAsynchronousEventQueue(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr || dev->aeq == nullptr)
        return kQueueMissing;
    // As with the event queue above, both the request and its completion must succeed before the
    // ring may be freed.
    if (dev->aeq_ops->aeq_destroy(dev->aeq, 0, TRUE) != RUMBEL_SUCCESS ||
        dev->aeq_ops->aeq_destroy_done(dev->aeq) != RUMBEL_SUCCESS)
        return kQueueDisableFailed;
    FreeAeq(Handle, dev);
    return HUX_SUCCESS;
}

// Builds the engine's object memory in stages: the object table, its counts, the objects
// themselves, the report through the control queue, and last the PBLE bookkeeping. Once hmc_info
// is on the device, a failure at any stage ends in _HuxZantorFreeHmcForProtocolEngine, which copes
// with a partly built state.
HUX_STATUS _HuxZantorAllocateHmcForProtocolEngine(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    auto* hmc_info = Record<rumbel_hmc_info>();
    if (hmc_info == nullptr)
        return kNotEnoughSpace;
    // Published at once, because both the shared code calls and the cleanup routine reach the
    // table through the device record.
    dev->hmc_info = hmc_info;
    hmc_info->signature = RUMBEL_HMC_SIGNATURE;
    hmc_info->hmc_obj = static_cast<rumbel_hmc_obj_info*>(HUX_ALLOC(sizeof(rumbel_hmc_obj_info) * RUMBEL_HMC_IW_MAX));
    if (hmc_info->hmc_obj == nullptr) {
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
        return kNotEnoughSpace;
    }
    HuxKMemset(hmc_info->hmc_obj, 0, sizeof(rumbel_hmc_obj_info) * RUMBEL_HMC_IW_MAX);

    // The table was just zeroed, so the counts read in the loop below come from this call. It has
    // to run before any object is created.
    rumbel_status_code status = rumbel_config_fpm_values(dev, kPeQpCount);
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kHmcMask, "Init PE HMC FPM failed 0x%X\n", static_cast<UINT32>(status));
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
        return kPeInitFailed;
    }
    // Object types with a count of zero are skipped; the others are created whole, from index 0 up
    // to their count.
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type) {
        const UINT32 count = hmc_info->hmc_obj[type].cnt;
        if (count == 0)
            continue;
        rumbel_hmc_create_obj_info info{};
        info.hmc_info = hmc_info;
        info.rsrc_type = static_cast<rumbel_hmc_rsrc_type>(type);
        info.start_idx = 0;
        info.count = count;
        info.entry_type = RUMBEL_SD_TYPE_PAGED;
        info.is_pf = TRUE;
        status = dev->hmc_ops->create_hmc_object(dev, &info);
        if (status != RUMBEL_SUCCESS) {
            HuxMaskedDebugPrint(kHmcMask, "Create_hmc_object returned error 0x%x for type 0x%X, count 0x%X\n",
                                static_cast<UINT32>(status), type, count);
            (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
            return kPeInitFailed;
        }
    }
    // Takes dev->cqp, which is why the control queue pair must exist by now and must outlive the
    // object memory on release.
    status = dev->cqp_misc_ops->static_hmc_pages_allocated(dev->cqp, 0, dev->hmc_fn_id, TRUE, TRUE);
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kHmcMask, "static_hmc_pages_allocated returned error 0x%x \n", static_cast<UINT32>(status));
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
        return kPeInitFailed;
    }

    HuxMaskedDebugPrint(kHmcMask, "PBLE hmc initialization \n");
    auto* pble_info = Record<rumbel_hmc_pble_info>();
    if (pble_info == nullptr) {
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
        return kNotEnoughSpace;
    }
    dev->pble_info = pble_info;
    HUX_STATUS result = HUX_SUCCESS;
    const UINT32 pbles = hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE].cnt;
    // The number of entries in each chunk table, taken from the PBLE count by shifting. A count of
    // 4096 gives 64 and 4; a count of 512 gives 8 and 0, and the 0 is treated below like a failed
    // allocation.
    const UINT32 chunks[2] = {pbles >> 6, pbles >> 10};
    const rumbel_chunk_size sizes[2] = {RUMBEL_PBLE_256, RUMBEL_PBLE_4K};
    for (UINT32 i = 0; i < 2; ++i) {
        const UINT32 bytes = static_cast<UINT32>(sizeof(rumbel_pble_chunk_info)) * chunks[i];
        auto* table = bytes != 0 ? static_cast<rumbel_pble_chunk_info*>(HUX_ALLOC(bytes)) : nullptr;
        if (table == nullptr) {
            // This table and the following one stay absent.
            result = kNotEnoughSpace;
            // Ends only the loop. The error is kept in result while the two PBLE calls below still
            // run; if they succeed, it is returned at the end after everything has been released.
            break;
        }
        HuxKMemset(table, 0, bytes);
        // From here the table belongs to pble_info, and the cleanup routine frees it from there.
        pble_info->type_info[sizes[i]].chunk_info = table;
    }
    status = dev->hmc_ops->pf_hmc_init_pble(dev);
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kHmcMask, "pf_hmc_init_pble returned error 0x%x \n", static_cast<UINT32>(status));
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
        return kPeInitFailed;
    }
    UINT32 chunk = 0;
    status = dev->hmc_ops->pf_hmc_allocate_pble(dev, RUMBEL_PBLE_4K, &chunk);
    if (status != RUMBEL_SUCCESS) {
        HuxMaskedDebugPrint(kHmcMask, "pf_hmc_allocate_pble returned error 0x%x \n", static_cast<UINT32>(status));
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
        return kPeInitFailed;
    }
    // Reached with an error only when a chunk table is absent. The object memory is then released,
    // so a caller that gets a failure never has to free it.
    if (result != HUX_SUCCESS)
        (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
    return result;
}

// Undoes the allocation from any stage it reached. With no hmc_info on the device it changes
// nothing and returns kInvalidParameter, so a second call after a cleanup is harmless and its
// result can be ignored.
HUX_STATUS _HuxZantorFreeHmcForProtocolEngine(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr || dev->hmc_info == nullptr)
        return kInvalidParameter;
    rumbel_hmc_info* hmc_info = dev->hmc_info;
    // The table is absent when its own allocation failed; no objects can exist then, and the
    // shared code is not called.
    if (hmc_info->hmc_obj != nullptr) {
        for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type) {
            const UINT32 count = hmc_info->hmc_obj[type].cnt;
            if (count == 0)
                continue;
            rumbel_hmc_del_obj_info info{};
            info.hmc_info = hmc_info;
            info.rsrc_type = static_cast<rumbel_hmc_rsrc_type>(type);
            info.start_idx = 0;
            info.count = count;
            info.del_sd_cnt = 0;
            info.is_pf = TRUE;
            // A failed deletion is logged and the loop goes on, so that one bad type does not keep
            // the remaining objects and the host memory from being released.
            const rumbel_status_code status = dev->hmc_ops->del_hmc_object(dev, &info);
            if (status != RUMBEL_SUCCESS)
                HuxMaskedDebugPrint(kHmcMask, "delete_hmc_object returned error 0x%x for type 0x%X, count 0x%X\n",
                                    static_cast<UINT32>(status), type, count);
        }
        (void)dev->hmc_ops->pf_hmc_del_pble_objects(dev, hmc_info->hmc_fn_id);
    }
    if (hmc_info->sd_table.addr.va != nullptr)
        (void)rumbel_free_virt_mem(dev->hw, &hmc_info->sd_table.addr);
    hmc_info->sd_table.sd_entry = nullptr;
    if (dev->pble_info != nullptr) {
        // The chunk tables hang off pble_info and must go before it. An entry whose table was
        // never allocated is null, since the record started out cleared.
        for (rumbel_pble_type_info& type_info : dev->pble_info->type_info) {
            HUX_FREE(type_info.chunk_info);
            type_info.chunk_info = nullptr;
        }
        HUX_FREE(dev->pble_info);
        dev->pble_info = nullptr;
    }
    // Freed only now because the deletions above read the counts from this table and reach it
    // through hmc_info, which follows last.
    HUX_FREE(hmc_info->hmc_obj);
    hmc_info->hmc_obj = nullptr;
    HUX_FREE(hmc_info);
    dev->hmc_info = nullptr;
    return HUX_SUCCESS;
}

// Checks the arguments and the enable bit, clears away an earlier run, then works through a table
// of steps until one fails. After a failure only the object memory is released here; queues and
// buffers from earlier steps stay recorded on the device until _HuxZantorReleaseProtocolEngine or
// the next bring-up takes them down.
HUX_STATUS _HuxZantorInitializeProtocolEngine(HUX_ADAPTER_HANDLE Handle, UINT16 VsiNumber, BOOLEAN IsPf) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    if (Handle == nullptr || Device(Handle) == nullptr)
        return kHandleInvalid;
    HUX_STATUS status = HUX_SUCCESS;
    const char* failure = nullptr;
    // A VSI number out of range is refused before any register is read, and leaves no line in the
    // log, since failure stays null.
    if (VsiNumber >= kVsiCount) {
        status = kInvalidParameter;
    } else if (!_HuxZantorIsProtocolEngineEnabled(Handle, IsPf)) {
        status = kPeInitFailed;
        failure = "Failed to initialize PE: Protocol Engine is disabled\n";
    } else {
        // An engine left up by an earlier run (a diagnostic that stopped at
        // a failure) is taken down before its records are set again.
        _HuxZantorTakeDownProtocolEngine(Handle);
        // Pairs a step with the line logged when it fails. The common signature lets routines with
        // different parameters share one table, each wrapped in a lambda that captures nothing and
        // so converts to a plain function pointer.
        struct Step {
            HUX_STATUS (*run)(HUX_ADAPTER_HANDLE, UINT16, BOOLEAN);
            const char* line;
        };
        // The order matters: the device record is set up before anything uses it, and the control
        // queue pair precedes the object memory, which needs it. Release takes the objects down in
        // reverse.
        static const Step kSteps[] = {
            {[](HUX_ADAPTER_HANDLE h, UINT16, BOOLEAN pf) {
                 return _HuxZantorInitializeProtocolEngineSharedCodeDevice(h, pf);
             },
             "Failed to initialize PE: Protocol Engine is disabled\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16 vsi, BOOLEAN) {
                 return _HuxZantorEnableProtocolEngineForVsi(h, vsi, TRUE, TRUE);
             },
             "Failed to initialize PE: Can't enable RDMA and UDA for corresponding VSI\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16 vsi, BOOLEAN) { return _HuxZantorEnableVsiLoopback(h, vsi, TRUE, TRUE); },
             "Failed to initialize PE: Can't enable VSI loopback\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16, BOOLEAN) { return _HuxZantorInitializePeControlQueuePair(h); },
             "Failed to initialize PE: Failed to initialize CQP\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16, BOOLEAN) { return _HuxZantorAllocateHmcForProtocolEngine(h); },
             "Failed to initialize PE: Failed to setup HMC for Protocol Engine\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16, BOOLEAN) { return _HuxZantorInitializePeControlCompletionQueue(h); },
             "Failed to initialize PE: Failed to initialize CCQ/CQ0\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16, BOOLEAN) {
                 return _HuxZantorInitializePeControlCompletionEventQueue(h, 1);
             },
             "Failed to initialize PE: Failed to initialize CCEQ/CEQ0\n"},
            {[](HUX_ADAPTER_HANDLE h, UINT16, BOOLEAN) { return _HuxZantorInitializePeAsynchronousEventQueue(h, 1); },
             "Failed to initialize PE: Failed to initialize AEQ\n"},
        };
        // Stops at the first failing step and keeps that step's own status as the result of the
        // whole bring-up.
        for (const Step& step : kSteps) {
            status = step.run(Handle, VsiNumber, IsPf);
            if (status != HUX_SUCCESS) {
                failure = step.line;
                break;
            }
        }
    }
    if (status == HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Protocol Engine initialization completed successfully\n");
        return HUX_SUCCESS;
    }
    if (failure != nullptr)
        HuxMaskedDebugPrint(kPeMask, "%s", failure);
    (void)_HuxZantorFreeHmcForProtocolEngine(Handle);
    return status;
}

// Takes down whatever is present, in reverse order of creation. A queue that cannot be destroyed
// ends the run at once, leaving it and everything beneath it in place, so a repeated call resumes
// at that queue.
HUX_STATUS _HuxZantorReleaseProtocolEngine(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", __func__);
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return kHandleInvalid;
    HUX_STATUS status = HUX_SUCCESS;
    // The null test comes first because the destroy routine answers kQueueMissing for an absent
    // queue, which would end a release after a partial bring-up.
    if (dev->aeq != nullptr && (status = _HuxZantorDestroyPeAsynchronousEventQueue(Handle)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to deinitialize PE: Failed to destroy AEQ\n");
        return status;
    }
    if (dev->ceq[0] != nullptr && (status = _HuxZantorDestroyPeControlCompletionEventQueue(Handle)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to deinitialize PE: Failed to destroy CCEQ\n");
        return status;
    }
    if (dev->ccq != nullptr && (status = _HuxZantorDestroyPeControlCompletionQueuePair(Handle)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to deinitialize PE: Failed to destroy CCQ\n");
        return status;
    }
    // Does not stop the release. The line is also logged when no object memory was present, for
    // example after a bring-up that failed and had already freed it.
    if (_HuxZantorFreeHmcForProtocolEngine(Handle) != HUX_SUCCESS)
        HuxMaskedDebugPrint(kPeMask, "Failed to free HMC structure\n");
    // Follows the object memory, which was built with this queue in place. Its failure keeps the
    // FPM buffers allocated as well.
    if (dev->cqp != nullptr && (status = _HuxZantorDestroyPeControlQueuePair(Handle)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kPeMask, "Failed to deinitialize PE: Failed to destroy CQP\n");
        return status;
    }
    if (_HuxZantorFreeProtocolEngineSharedCodeDevice(Handle) != HUX_SUCCESS)
        HuxMaskedDebugPrint(kPeMask, "Failed to destroy Shared Code device structure\n");
    return HUX_SUCCESS;
}

// Reports no result; a caller that must know whether the engine is down can ask
// _HuxZantorProtocolEngineHasObjects afterwards.
void _HuxZantorTakeDownProtocolEngine(HUX_ADAPTER_HANDLE Handle) {
    // A release that stops at a stubborn queue gets one more try, which skips what the first has
    // already freed. With nothing recorded the loop does not run at all.
    for (int attempt = 0; attempt < 2 && _HuxZantorProtocolEngineHasObjects(Handle); ++attempt)
        (void)_HuxZantorReleaseProtocolEngine(Handle);
}

BOOLEAN _HuxZantorProtocolEngineHasObjects(HUX_ADAPTER_HANDLE Handle) {
    rumbel_sc_dev* dev = Device(Handle);
    if (dev == nullptr)
        return FALSE;
    // One remaining pointer is enough for TRUE. The PBLE record needs no test of its own, because
    // it is attached after hmc_info and freed before it.
    const bool any = dev->aeq != nullptr || dev->ceq[0] != nullptr || dev->ccq != nullptr || dev->cqp != nullptr ||
                     dev->hmc_info != nullptr || dev->fpm_query_buf != nullptr || dev->fpm_commit_buf != nullptr;
    return any ? TRUE : FALSE;
}
