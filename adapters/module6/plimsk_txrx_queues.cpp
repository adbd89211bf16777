// The switch host interface's transmit and receive queues: the per-queue
// control records, the rings and receive buffers in DMA memory, their
// programming into the queue registers, queue enable and disable, the
// units, the current queue and the resource methods.
//
// Where a routine would index a control array the adapter does not have
// (a basic open) or a queue at or above its count, it answers "Resource is
// unavailable" and touches nothing.
#include <cstring>

#include "core/device_i_calls.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

// Carries each queue's ring from allocation through register set-up, enable and disable to
// release, with the queue's control record as the shared state. Allocation fills the record,
// set-up copies its addresses and counts into the queue's registers, and release clears it again.
// A null ring address in the record means the queue has no memory. That lets allocation be
// repeated without harm to existing rings, and lets the selection of a queue build it on demand.
// Set-up refuses a queue whose ring has not been allocated.
constexpr UINT32 kAllocMask = 0x200000;
constexpr UINT32 kTxDescriptorBytes = 16;
constexpr UINT32 kRxDescriptorBytes = 32;
constexpr UINT32 kAlignment = 4096;
// Ring sizes used when the caller passes 0 or kDefaultAmount. Both are multiples of 8, so
// RingCount leaves them as they are: 32 * 16 = 512 bytes for transmit, 128 * 32 = 4096 for
// receive. The transmit value is also the smallest default size of the transmit buffer pool.
constexpr UINT32 kDefaultTx = 32;
constexpr UINT32 kDefaultRx = 128;
constexpr UINT32 kDefaultAmount = 0xFFFFFFFFu;
// Both enable bits live at offset 6 of a queue's register block, but at different positions, so a
// mask must be paired with the register of its own direction.
constexpr UINT32 kTxEnable = 0x4000;
constexpr UINT32 kRxEnable = 0x1;
// One register shared by both directions: bit 0x1 switches the transmit unit and 0x10 the receive
// unit. It is therefore changed by read, modify and write, to leave the other unit's bit alone.
constexpr UINT32 kDmaControl = 0x20C3;

// Each queue owns a block of 64 registers, so TxReg(2, 6) is 0x8000 + 128 + 6 = 0x8086. Offset 6
// is the same register that the transmit-mode routines reach as 0x8006 + 64 * Queue, so the enable
// bit and the push bit share it.
UINT32 TxReg(UINT32 Queue, UINT32 Reg) { return 0x8000u + 64u * Queue + Reg; }
// Receive blocks start lower: RxReg(1, 5) is 0x4045. They would run into the transmit blocks at
// queue 256, since 256 * 64 = 0x4000.
UINT32 RxReg(UINT32 Queue, UINT32 Reg) { return 0x4000u + 64u * Queue + Reg; }

// The status is dropped, so callers cannot tell a failed read from a register value. The local
// starts at 0 to give a defined result if the read stores nothing.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Reg) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Reg, &value);
    return value;
}

// The status is dropped here too. Code that must know whether a write took effect reads the
// register back, as _HuxPlimskDisableQueue does.
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Reg, UINT32 Value) { (void)HuxWriteMacRegister32(Handle, Reg, Value); }

// On failure the result is null and the physical address is set to 0, so a record does not keep a
// stale bus address beside a null pointer.
void* AllocateDma(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, HUX_PHYSICAL_ADDRESS* Physical) {
    UINT64 physical = 0;
    void* virt = _HuxAllocateDeviceDmaMemory(Handle, Bytes, kAlignment, &physical, __FILE__, __LINE__);
    *Physical = virt != nullptr ? physical : 0;
    return virt;
}

// Both arguments are references, so the record's own fields are cleared. A second call finds null
// and frees nothing, which lets the same clean-up run on a queue that is only partly built.
template <typename T> void FreeDma(HUX_ADAPTER_HANDLE Handle, T*& Address, HUX_PHYSICAL_ADDRESS& Physical) {
    if (Address != nullptr)
        _HuxFreeDeviceDmaMemory(Handle, Address, __FILE__, __LINE__);
    Address = nullptr;
    Physical = 0;
}

template <typename T> void FreeHost(T*& Block) {
    HUX_FREE(Block);
    Block = nullptr;
}

// A ring's descriptor count: the amount rounded up to a multiple of 8; 0
// when the rounding wraps or the ring's bytes (and, for a receive ring, its
// buffers' address arrays) would not fit in 32 bits.
UINT32 RingCount(UINT32 Amount, UINT32 DescriptorBytes) {
    // The sum is made in 64 bits, so an amount near 0xFFFFFFFF does not wrap to a small ring. For
    // example, 33 becomes 40 and 40 stays 40.
    const UINT64 count = (static_cast<UINT64>(Amount) + 7u) & ~UINT64{7};
    // This bound is what lets the callers multiply count by the descriptor size in 32 bits. For
    // 32-byte descriptors the quotient is 134217727, so the largest count that passes is
    // 134217720.
    if (count > 0xFFFFFFFFu / DescriptorBytes || count > 0xFFFFFFFFu / sizeof(HUX_PHYSICAL_ADDRESS))
        return 0;
    return static_cast<UINT32>(count);
}

// The same minimum that _HuxPlimskCalculateMaxPacketSize stores in the adapter, computed afresh
// here. Receive set-up derives the buffer size it programs from the same two limits, so the three
// must change together.
UINT32 BufferSize() {
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    return largest < kMaxPacketCap ? largest : kMaxPacketCap;
}

// The test made before TxControl is indexed. The order matters: the null checks come first, so a
// missing interface or array ends the test before the count is read.
bool HasTxQueue(HUX_PLIMSK_INTERFACE* Plimsk, UINT32 Queue) {
    return Plimsk != nullptr && Plimsk->TxControl != nullptr && Queue < Plimsk->NumberOfTxQueues;
}

bool HasRxQueue(HUX_PLIMSK_INTERFACE* Plimsk, UINT32 Queue) {
    return Plimsk != nullptr && Plimsk->RxControl != nullptr && Queue < Plimsk->NumberOfRxQueues;
}

// Releases whatever the record holds, so the allocation failures can use it as well as the normal
// release. It does not touch the hardware: a running queue has to be disabled by the caller first.
void FreeTxQueue(HUX_ADAPTER_HANDLE Handle, PLIMSK_TX_CONTROL_STRUCT& Tx) {
    if (Tx.TxDescVirtual != nullptr)
        HuxMaskedDebugPrint(kAllocMask, "Freeing TX descriptors.\n");
    FreeDma(Handle, Tx.TxDescVirtual, Tx.TxDescPhysical);
    FreeHost(Tx.TxDescStored);
    if (Tx.TxHeadVirtual != nullptr)
        HuxMaskedDebugPrint(kAllocMask, "Freeing TX Head write-back memory.\n");
    FreeDma(Handle, Tx.TxHeadVirtual, Tx.TxHeadPhysical);
    FreeHost(Tx.BufferIndex);
    Tx.TxDescCount = 0;
}

void FreeRxQueue(HUX_ADAPTER_HANDLE Handle, PLIMSK_RX_CONTROL_STRUCT& Rx) {
    if (Rx.RxDescVirtual != nullptr)
        HuxMaskedDebugPrint(kAllocMask, "Freeing RX descriptors.\n");
    FreeDma(Handle, Rx.RxDescVirtual, Rx.RxDescPhysical);
    FreeHost(Rx.RxDescStored);
    if (Rx.RxBuffersVirtual != nullptr) {
        HuxMaskedDebugPrint(kAllocMask, "Freeing RX buffers.\n");
        // RxNumBuffers bounds the walk, and entries not yet allocated are null because the arrays
        // were zeroed first. FreeDma skips those, so a queue that failed at buffer 5 gives back
        // buffers 0 to 4. The two arrays must outlive this loop.
        for (UINT32 i = 0; i < Rx.RxNumBuffers; ++i) {
            // A local copy, because FreeDma clears the address it is given and the physical array
            // may be absent.
            HUX_PHYSICAL_ADDRESS physical = Rx.RxBuffersPhysical != nullptr ? Rx.RxBuffersPhysical[i] : 0;
            FreeDma(Handle, Rx.RxBuffersVirtual[i], physical);
        }
    }
    FreeHost(Rx.RxBuffersVirtual);
    FreeHost(Rx.RxBuffersPhysical);
    Rx.RxNumBuffers = 0;
    Rx.RxDescCount = 0;
}

} // namespace

// ---- allocation ------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void*, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (!HasTxQueue(plimsk, Queue))
        return kResourceUnavailable;
    PLIMSK_TX_CONTROL_STRUCT& tx = plimsk->TxControl[Queue];
    // A ring that exists is kept whatever Amount says. To change its size, free the transmit
    // resources first.
    if (tx.TxDescVirtual == nullptr) {
        const UINT32 count =
            RingCount(Amount == 0 || Amount == kDefaultAmount ? kDefaultTx : Amount, kTxDescriptorBytes);
        // Only an amount too large for RingCount gets here, since 0 was already replaced by the
        // default.
        if (count == 0) {
            HuxMaskedDebugPrint(kAllocMask, "TX descriptor count is zero - skipping allocation.\n");
            FreeTxQueue(Handle, tx);
            return kAllocationFailed;
        }
        // The ring is DMA memory, while the two arrays beside it are host memory. All three are
        // requested before one shared test, so a single failure path gives back those that
        // succeeded. With Amount 50 the count is 56 and the ring takes 896 bytes.
        tx.TxDescVirtual = AllocateDma(Handle, count * kTxDescriptorBytes, &tx.TxDescPhysical);
        tx.TxDescStored = static_cast<UINT8*>(HUX_ALLOC(count * kTxDescriptorBytes));
        tx.BufferIndex = static_cast<UINT32*>(HUX_ALLOC(count * sizeof(UINT32)));
        if (tx.TxDescVirtual == nullptr || tx.TxDescStored == nullptr || tx.BufferIndex == nullptr) {
            FreeTxQueue(Handle, tx);
            return kAllocationFailed;
        }
        // Stored only when all three blocks exist, so a failed attempt leaves the count at 0.
        tx.TxDescCount = count;
        HuxMaskedDebugPrint(kAllocMask, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                            static_cast<UINT32>(tx.TxDescPhysical >> 32), static_cast<UINT32>(tx.TxDescPhysical));
    }
    // Tested apart from the ring, so a queue that has a ring but no head block gets one on a later
    // call. If this small block fails, the ring is given back too and the queue is left empty.
    if (tx.TxHeadVirtual == nullptr) {
        tx.TxHeadVirtual = static_cast<UINT8*>(AllocateDma(Handle, 4, &tx.TxHeadPhysical));
        if (tx.TxHeadVirtual == nullptr) {
            FreeTxQueue(Handle, tx);
            return kAllocationFailed;
        }
        (void)HuxKMemset(tx.TxHeadVirtual, 0, 4);
        HuxMaskedDebugPrint(kAllocMask, "TX head writeback at physical addr: 0x%08X'%08X\n",
                            static_cast<UINT32>(tx.TxHeadPhysical >> 32), static_cast<UINT32>(tx.TxHeadPhysical));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr)
        return kHandleInvalid;
    const bool by_default = Amount == 0 || Amount == kDefaultAmount;
    HUX_STATUS status = HUX_SUCCESS;
    // The buffer pool belongs to the adapter, not to a queue, and is filled only when it is empty.
    if (_HuxGetTransmitBufferCount(Handle) == 0) {
        // By default there is one buffer per transmit queue but at least 32: 4 queues give 32, 64
        // queues give 64. An explicit amount is used as it stands, without the rounding a ring
        // gets.
        UINT32 buffers = by_default ? plimsk->NumberOfTxQueues : Amount;
        if (by_default && buffers < kDefaultTx)
            buffers = kDefaultTx;
        // A partial pool is good enough to go on with. Other failures end the call before any ring
        // is built.
        status = _HuxAllocateTransmitBuffers(Handle, buffers, BufferSize(), kAlignment);
        if (status != HUX_SUCCESS && status != HUX_TX_BUFFERS_PARTIAL)
            return status;
    }
    // Without control records there are no rings to build, so the answer is the pool's own status,
    // which may be HUX_TX_BUFFERS_PARTIAL. Once rings are built, a partial pool is reported as
    // success.
    if (plimsk->TxControl == nullptr)
        return status;
    for (UINT32 q = 0; q < plimsk->NumberOfTxQueues; ++q) {
        const HUX_STATUS queue = _HuxPlimskAllocateTransmitResourcesPerQueue(Handle, Amount, CustomData, q);
        // The first failing queue ends the walk. Rings of earlier queues and the pool stay
        // allocated, and a repeated call passes over them and tries the rest.
        if (queue != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kAllocMask,
                                "%s: ERROR: Cannot allocate resources for all queues (%d), stopped at Q %d\n", __func__,
                                static_cast<int>(plimsk->NumberOfTxQueues), static_cast<int>(q));
            return queue;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void*, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (!HasRxQueue(plimsk, Queue))
        return kResourceUnavailable;
    PLIMSK_RX_CONTROL_STRUCT& rx = plimsk->RxControl[Queue];
    const UINT32 requested = Amount == 0 || Amount == kDefaultAmount ? kDefaultRx : Amount;
    // As on the transmit side, an existing ring is kept and Amount then has no effect. For a new
    // ring, 100 becomes 104 descriptors, or 3328 bytes.
    if (rx.RxDescVirtual == nullptr) {
        const UINT32 count = RingCount(requested, kRxDescriptorBytes);
        if (count == 0) {
            HuxMaskedDebugPrint(kAllocMask, "RX buffers count is zero - skipping allocation.\n");
            FreeRxQueue(Handle, rx);
            return kAllocationFailed;
        }
        HuxMaskedDebugPrint(kAllocMask, "Allocating RX descriptors ring\n");
        rx.RxDescVirtual = static_cast<UINT8*>(AllocateDma(Handle, count * kRxDescriptorBytes, &rx.RxDescPhysical));
        rx.RxDescStored = static_cast<UINT8*>(HUX_ALLOC(count * kRxDescriptorBytes));
        if (rx.RxDescVirtual == nullptr || rx.RxDescStored == nullptr) {
            FreeRxQueue(Handle, rx);
            return kAllocationFailed;
        }
        rx.RxDescCount = count;
        HuxMaskedDebugPrint(kAllocMask, "RX descriptor ring at physical addr: 0x%08X'%08X (virtual: 0x%08X)\n",
                            static_cast<UINT32>(rx.RxDescPhysical >> 32), static_cast<UINT32>(rx.RxDescPhysical),
                            static_cast<UINT32>(reinterpret_cast<UINTN>(rx.RxDescVirtual)));
    }
    if (rx.RxBuffersVirtual == nullptr) {
        HuxMaskedDebugPrint(kAllocMask, "Allocating RX Buffers\n");
        // Taken from the ring and not from Amount, because set-up gives each descriptor the buffer
        // with the same index. The two counts must be equal even when the ring dates from an
        // earlier call.
        const UINT32 count = rx.RxDescCount;
        rx.RxBuffersPhysical = static_cast<HUX_PHYSICAL_ADDRESS*>(HUX_ALLOC(count * sizeof(HUX_PHYSICAL_ADDRESS)));
        rx.RxBuffersVirtual = static_cast<UINT8**>(HUX_ALLOC(count * sizeof(UINT8*)));
        if (rx.RxBuffersPhysical == nullptr || rx.RxBuffersVirtual == nullptr) {
            FreeRxQueue(Handle, rx);
            return kAllocationFailed;
        }
        // Zeroed before RxNumBuffers is set, so that FreeRxQueue sees either null or a real buffer
        // in each entry if the loop below stops early.
        std::memset(rx.RxBuffersPhysical, 0, count * sizeof(HUX_PHYSICAL_ADDRESS));
        std::memset(rx.RxBuffersVirtual, 0, count * sizeof(UINT8*));
        rx.RxNumBuffers = count;
        const UINT32 size = BufferSize();
        for (UINT32 i = 0; i < count; ++i) {
            HuxMaskedDebugPrint(kAllocMask, "$$$ RX Buffer [%02d]:\n", static_cast<int>(i));
            rx.RxBuffersVirtual[i] = static_cast<UINT8*>(AllocateDma(Handle, size, &rx.RxBuffersPhysical[i]));
            if (rx.RxBuffersVirtual[i] == nullptr) {
                // No descriptor may carry a buffer address of 0: the queue
                // is given up whole.
                HuxMaskedDebugPrint(kAllocMask, "HuxPlimskAllocateReceiveResources: Rx Buffer Alloc Failed\n");
                FreeRxQueue(Handle, rx);
                return kAllocationFailed;
            }
            (void)HuxKMemset(rx.RxBuffersVirtual[i], 0, size);
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr)
        return kHandleInvalid;
    if (plimsk->RxControl == nullptr)
        return HUX_SUCCESS;
    // Only queue 0 is built here. The other receive queues get a default ring of 128 when
    // _HuxPlimskSetCurrentRxQueue first selects them.
    return _HuxPlimskAllocateReceiveResourcesPerQueue(Handle, Amount, CustomData, 0);
}

HUX_STATUS _HuxPlimskFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // The pool is released before the checks, so it goes even when the adapter has no control
    // records. An empty pool is not an error, and the queues are still freed.
    const HUX_STATUS pool = _HuxFreeTransmitBuffers(Handle);
    if (plimsk == nullptr || plimsk->TxControl == nullptr || (pool != HUX_SUCCESS && pool != HUX_TX_POOL_EMPTY)) {
        HuxMaskedDebugPrint(kAllocMask, "%s: ERROR No resourcess allocated\n", __func__);
        return kResourceUnavailable;
    }
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = 0; q < plimsk->NumberOfTxQueues; ++q) {
        // The queue is stopped before its memory goes, because an enabled queue may still fetch
        // descriptors from the ring. A failure is logged and the walk goes on.
        status = _HuxPlimskDisableQueue(Handle, q, TRUE);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(kAllocMask, "%s: ERROR disable queue %d failed\n", __func__, static_cast<int>(q));
        FreeTxQueue(Handle, plimsk->TxControl[q]);
    }
    return status;
}

HUX_STATUS _HuxPlimskFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr || plimsk->RxControl == nullptr) {
        HuxMaskedDebugPrint(kAllocMask, "%s: ERROR No resourcess allocated\n", __func__);
        return kResourceUnavailable;
    }
    // Covers every receive queue and not just queue 0, since any of them may have been built by
    // being selected.
    for (UINT32 q = 0; q < plimsk->NumberOfRxQueues; ++q)
        FreeRxQueue(Handle, plimsk->RxControl[q]);
    return HUX_SUCCESS;
}

// ---- ring set-up ------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskSetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (!HasRxQueue(plimsk, Queue) || plimsk->RxControl[Queue].RxDescVirtual == nullptr)
        return kResourceUnavailable;
    PLIMSK_RX_CONTROL_STRUCT& rx = plimsk->RxControl[Queue];
    const UINT32 count = rx.RxDescCount;
    rx.RxDescDoneCount = 0;
    rx.DescriptorType = HUX_DESC_ADVANCED;
    // Among the bits set is 0x10, the one _HuxPlimskSetReceiveUnit uses to switch the receive unit
    // on.
    Write(Handle, kDmaControl, Read(Handle, kDmaControl) | 0x110u);
    // The ring lies in DMA memory, reached by copies (it need not be
    // mapped into the process).
    for (UINT32 i = 0; i < count; ++i) {
        // Built on the stack and then copied, with the buffer's physical address in both of its
        // first two 8-byte fields and the other 16 bytes zero.
        UINT8 descriptor[kRxDescriptorBytes] = {};
        const UINT64 address = rx.RxBuffersPhysical[i];
        std::memcpy(descriptor, &address, 8);
        std::memcpy(descriptor + 8, &address, 8);
        (void)HuxUtoKMemcpy(rx.RxDescVirtual + i * kRxDescriptorBytes, descriptor, kRxDescriptorBytes);
        std::memset(rx.RxDescStored + i * kRxDescriptorBytes, 0, kRxDescriptorBytes);
    }
    // The 64-bit ring address is split over two registers, low half first: 0x123456000 is written
    // as 0x23456000 and 0x1. The next register takes the length in bytes, not in descriptors.
    Write(Handle, RxReg(Queue, 0), static_cast<UINT32>(rx.RxDescPhysical));
    Write(Handle, RxReg(Queue, 1), static_cast<UINT32>(rx.RxDescPhysical >> 32));
    Write(Handle, RxReg(Queue, 2), count * kRxDescriptorBytes);
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    // The buffer size goes in as units of 256 bytes: 2048 gives 0x8100 | 8 = 0x8108. The division
    // rounds down, so the chip is not told of more room than a buffer has. The fixed value holds
    // 0x3C, which is 60 units or 15360 bytes.
    const UINT32 srrctl = largest < kMaxPacketCap ? 0x8100u | (largest / 256u) : 0x813Cu;
    HuxMaskedDebugPrint(kAllocMask, "Setting PCIE_SRRCTL to 0x%08x (sizeof(HUX_DESCRIPTOR)=%d)\n", srrctl,
                        static_cast<int>(kRxDescriptorBytes));
    Write(Handle, RxReg(Queue, 9), srrctl);
    Write(Handle, RxReg(Queue, 7), 0x301);
    // The register numbers are kept in the record so that later tail writes, such as the one in
    // _HuxPlimskSetReceiveUnit, need not work them out again.
    rx.HeadOffset = RxReg(Queue, 4);
    rx.TailOffset = RxReg(Queue, 5);
    Write(Handle, rx.HeadOffset, 0);
    // The tail stops one short of a full lap, at 127 for 128 descriptors, because equal head and
    // tail mean an empty ring.
    Write(Handle, rx.TailOffset, count - 1);
    rx.RxDescTailIndex = 0;
    Write(Handle, RxReg(Queue, 3), 0);
    // The mask includes kRxEnable, so this write also enables the queue. The ring's address,
    // length, head and tail must be in place before it.
    Write(Handle, RxReg(Queue, 6), Read(Handle, RxReg(Queue, 6)) | 0xFDu);
    Write(Handle, rx.TailOffset, count - 1);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskSetupTransmitStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (!HasTxQueue(plimsk, Queue) || plimsk->TxControl[Queue].TxDescVirtual == nullptr)
        return kResourceUnavailable;
    PLIMSK_TX_CONTROL_STRUCT& tx = plimsk->TxControl[Queue];
    const UINT32 count = tx.TxDescCount;
    (void)HuxKMemset(tx.TxDescVirtual, 0, count * kTxDescriptorBytes);
    // The software view starts with an empty ring: all descriptors are free, and 0xFFFFFFFF marks
    // a descriptor with no buffer, since 0 could be a real index.
    tx.TxNextAvailDesc = 0;
    tx.TxNumDescAvail = count;
    for (UINT32 i = 0; i < count; ++i)
        tx.BufferIndex[i] = 0xFFFFFFFFu;
    tx.TxOldestUsedDesc = 0;
    Write(Handle, TxReg(Queue, 0), static_cast<UINT32>(tx.TxDescPhysical));
    Write(Handle, TxReg(Queue, 1), static_cast<UINT32>(tx.TxDescPhysical >> 32));
    Write(Handle, TxReg(Queue, 2), count * kTxDescriptorBytes);
    tx.HeadOffset = TxReg(Queue, 4);
    tx.TailOffset = TxReg(Queue, 5);
    Write(Handle, tx.HeadOffset, 0);
    Write(Handle, tx.TailOffset, 0);
    Write(Handle, TxReg(Queue, 3), 0);
    Write(Handle, TxReg(Queue, 0xE), 1);
    Write(Handle, TxReg(Queue, 7), 0);
    // The shift binds before the OR, so queue 5 gives 0x50000 | 0x28 = 0x50028.
    Write(Handle, TxReg(Queue, 0xC), 0x50000u | Queue << 3);
    (void)_HuxPlimskSetQueueTxMode(Handle, Queue, Handle->TxMode);
    // Must follow the mode call above. That call may replace the whole register and drop the
    // enable bit, while this read-modify-write adds the bit and keeps the push bit just written.
    Write(Handle, TxReg(Queue, 6), Read(Handle, TxReg(Queue, 6)) | kTxEnable);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Adapter);
    HuxMaskedDebugPrint(0x200, "%s: initializing receive structures for all RX queues\n", __func__);
    // Results are ignored on purpose of the loop's shape: a queue without a ring answers
    // kResourceUnavailable and is passed over, and the rest are still programmed. The transmit
    // loop below works the same way.
    for (UINT32 q = 0; q < plimsk->NumberOfRxQueues; ++q)
        (void)_HuxPlimskSetupReceiveStructuresPerQueue(Adapter, q);
    HuxMaskedDebugPrint(0x200, "Setting DGLORTMAP registers\n");
    for (UINT32 reg = 48; reg <= 55; ++reg)
        Write(Adapter, reg, 0xFFFF0000u);
    HuxMaskedDebugPrint(0x200, "_HuxPlimskSetupTxRxResources: Set TX mode on all queues to %s\n",
                        Adapter->TxMode != HUX_TX_MODE_PULL ? "Push" : "Pull");
    HuxMaskedDebugPrint(0x200, "%s: initializing transmit structures for all TX queues\n", __func__);
    for (UINT32 q = 0; q < plimsk->NumberOfTxQueues; ++q)
        (void)_HuxPlimskSetupTransmitStructuresPerQueue(Adapter, q);
    return HUX_SUCCESS;
}

// ---- queues and units -------------------------------------------------------------------------

HUX_STATUS _HuxPlimskDisableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr)
        return kHandleInvalid;
    if (Queue >= (Transmit ? plimsk->NumberOfTxQueues : plimsk->NumberOfRxQueues))
        return HUX_INVALID_PARAMETER;
    const UINT32 reg = Transmit ? TxReg(Queue, 6) : RxReg(Queue, 6);
    const UINT32 enable = Transmit ? kTxEnable : kRxEnable;
    const UINT32 control = Read(Handle, reg);
    // A queue that is already off returns at once, so disabling all queues costs no delay for the
    // idle ones.
    if ((control & enable) == 0)
        return HUX_SUCCESS;
    if (Transmit) {
        // Unequal head and tail mean that descriptors are still waiting to be sent. This is only
        // logged; the queue is disabled all the same.
        const UINT32 head = Read(Handle, TxReg(Queue, 4));
        const UINT32 tail = Read(Handle, TxReg(Queue, 5));
        if (head != tail)
            HuxMaskedDebugPrint(0x18, "_HuxPlimskDisableQueue: Warning: TDH = %d, TDT = %d.\n", static_cast<int>(head),
                                static_cast<int>(tail));
    }
    // Only the enable bit is cleared, so a transmit queue keeps its push or pull setting.
    Write(Handle, reg, control & ~enable);
    // The chip may take time to stop, so the bit is read back until it clears. The wait is at most
    // 21 rounds of 5 ms, about 105 ms, before the call fails.
    for (UINT32 round = 0; round < 21; ++round) {
        HuxDelayMilliseconds(5);
        if ((Read(Handle, reg) & enable) == 0)
            return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(0x18, "%s: Error could not disable the %s queue no %d\n", __func__, Transmit ? "Tx" : "Rx",
                        static_cast<int>(Queue));
    return kQueueDisableFailed;
}

HUX_STATUS _HuxPlimskDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    return _HuxPlimskDisableQueue(Handle, Queue, FALSE);
}

BOOLEAN _HuxPlimskIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit) {
    return Transmit ? ((Read(Handle, TxReg(Queue, 6)) & kTxEnable) != 0 ? TRUE : FALSE)
                    : ((Read(Handle, RxReg(Queue, 6)) & kRxEnable) != 0 ? TRUE : FALSE);
}

HUX_STATUS _HuxPlimskSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (!HasTxQueue(plimsk, Queue))
        return HUX_INVALID_PARAMETER;
    // Stored before the ring is built, so the queue stays selected even if the allocation below
    // fails.
    plimsk->CurrentTxQueue = Queue;
    if (plimsk->TxControl[Queue].TxDescVirtual == nullptr) {
        HUX_STATUS status = _HuxPlimskAllocateTransmitResourcesPerQueue(Handle, 0, nullptr, Queue);
        if (status == HUX_SUCCESS)
            status = _HuxPlimskSetupTransmitStructuresPerQueue(Handle, Queue);
        // A queue is enabled only once its ring is there and set up.
        if (status != HUX_SUCCESS)
            return status;
    }
    // Set-up already enables a new queue. This catches one that has a ring but was switched off,
    // for example by _HuxPlimskSetTransmitUnit.
    if (!_HuxPlimskIsQueueEnabled(Handle, Queue, TRUE))
        Write(Handle, TxReg(Queue, 6), Read(Handle, TxReg(Queue, 6)) | kTxEnable);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // A bad queue number gives kHandleInvalid here, where the transmit version answers
    // HUX_INVALID_PARAMETER.
    if (!HasRxQueue(plimsk, Queue))
        return kHandleInvalid;
    plimsk->CurrentRxQueue = Queue;
    if (plimsk->RxControl[Queue].RxDescVirtual == nullptr) {
        HUX_STATUS status = _HuxPlimskAllocateReceiveResourcesPerQueue(Handle, 0, nullptr, Queue);
        if (status == HUX_SUCCESS)
            status = _HuxPlimskSetupReceiveStructuresPerQueue(Handle, Queue);
        if (status != HUX_SUCCESS)
            return status;
    }
    if (!_HuxPlimskIsQueueEnabled(Handle, Queue, FALSE))
        Write(Handle, RxReg(Queue, 6), Read(Handle, RxReg(Queue, 6)) | kRxEnable);
    return HUX_SUCCESS;
}

// These four getters read the interface record without a test, so they may be called only once the
// adapter has one.
UINT32 _HuxPlimskGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxPlimskInterface(Handle)->CurrentTxQueue; }
UINT32 _HuxPlimskGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxPlimskInterface(Handle)->CurrentRxQueue; }
UINT32 _HuxPlimskGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxPlimskInterface(Handle)->NumberOfTxQueues; }
UINT32 _HuxPlimskGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxPlimskInterface(Handle)->NumberOfRxQueues; }

HUX_STATUS _HuxPlimskSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    HuxMaskedDebugPrint(0x18, "Entering %s (to %s)\n", __func__, Enable ? "Enable" : "DISABLE");
    if (Enable) {
        (void)HuxSetCurrentTxQueue(Handle, plimsk->CurrentTxQueue);
        Write(Handle, kDmaControl, Read(Handle, kDmaControl) | 0x1u);
    } else {
        // Queues are stopped first and the unit last. Enabling the unit again brings back only the
        // current queue; the others stay off until they are selected.
        for (UINT32 q = 0; q < plimsk->NumberOfTxQueues; ++q)
            (void)_HuxPlimskDisableQueue(Handle, q, TRUE);
        Write(Handle, kDmaControl, Read(Handle, kDmaControl) & ~0x1u);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    HuxMaskedDebugPrint(0x18, "Entering %s (to %s)\n", __func__, Enable ? "Enable" : "DISABLE");
    if (Enable) {
        (void)HuxSetCurrentRxQueue(Handle, plimsk->CurrentRxQueue);
        Write(Handle, kDmaControl, Read(Handle, kDmaControl) | 0x10u);
        if (HasRxQueue(plimsk, plimsk->CurrentRxQueue)) {
            const PLIMSK_RX_CONTROL_STRUCT& rx = plimsk->RxControl[plimsk->CurrentRxQueue];
            // With no ring the count is 0, and count - 1 would wrap to 0xFFFFFFFF. Otherwise the
            // tail is written again, now that the unit is on.
            if (rx.RxDescCount != 0)
                Write(Handle, rx.TailOffset, rx.RxDescCount - 1);
        }
    } else {
        // As the hardware's driver does it: the receive queues disabled are
        // as many as there are transmit queues.
        for (UINT32 q = 0; q < plimsk->NumberOfTxQueues; ++q)
            (void)_HuxPlimskDisableQueue(Handle, q, FALSE);
        Write(Handle, kDmaControl, Read(Handle, kDmaControl) & ~0x10u);
    }
    return HUX_SUCCESS;
}

// ---- records, methods and types ----------------------------------------------------------------

HUX_STATUS _HuxPlimskGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (Record == nullptr || plimsk == nullptr || !HasTxQueue(plimsk, plimsk->CurrentTxQueue))
        return kResourceUnavailable;
    // The caller's buffer must hold a whole control record. The copy is a snapshot whose pointers
    // still refer to the queue's live memory, so it must not be used to free them, nor after the
    // resources are freed.
    std::memcpy(Record, &plimsk->TxControl[plimsk->CurrentTxQueue], sizeof(PLIMSK_TX_CONTROL_STRUCT));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (Record == nullptr || plimsk == nullptr || !HasRxQueue(plimsk, plimsk->CurrentRxQueue))
        return kResourceUnavailable;
    std::memcpy(Record, &plimsk->RxControl[plimsk->CurrentRxQueue], sizeof(PLIMSK_RX_CONTROL_STRUCT));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (Record == nullptr || !HasTxQueue(plimsk, Queue))
        return HUX_INVALID_PARAMETER;
    std::memcpy(Record, &plimsk->TxControl[Queue], sizeof(PLIMSK_TX_CONTROL_STRUCT));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (Record == nullptr || !HasRxQueue(plimsk, Queue))
        return HUX_INVALID_PARAMETER;
    std::memcpy(Record, &plimsk->RxControl[Queue], sizeof(PLIMSK_RX_CONTROL_STRUCT));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = 0;
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // The 0 is only a filler to avoid reading through a null interface; HasTxQueue rejects that
    // case whatever the number. Success with a count of 0 means the current queue has no ring yet.
    if (!HasTxQueue(plimsk, plimsk != nullptr ? plimsk->CurrentTxQueue : 0))
        return kResourceUnavailable;
    *Count = plimsk->TxControl[plimsk->CurrentTxQueue].TxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = 0;
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (!HasRxQueue(plimsk, plimsk != nullptr ? plimsk->CurrentRxQueue : 0))
        return kResourceUnavailable;
    *Count = plimsk->RxControl[plimsk->CurrentRxQueue].RxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit) {
    return hux::rings::SetResourceMethod(Handle, Method, Transmit);
}

// The answer depends on direction alone. The transmit mask has the two receive bits and one more.
UINT32 _HuxPlimskGetSupportedResourceMethods(HUX_ADAPTER_HANDLE, BOOLEAN Transmit) { return Transmit ? 7u : 3u; }

HUX_STATUS _HuxPlimskSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (Type != HUX_DESC_ADVANCED || plimsk == nullptr || plimsk->RxControl == nullptr || plimsk->NumberOfRxQueues == 0)
        return HUX_INVALID_PARAMETER;
    for (UINT32 q = 0; q < plimsk->NumberOfRxQueues; ++q) {
        PLIMSK_RX_CONTROL_STRUCT& rx = plimsk->RxControl[q];
        // Set-up marks a queue as advanced itself, so a queue that has been through it is skipped
        // here and its running ring is not reset.
        if (rx.DescriptorType == Type)
            continue;
        HuxMaskedDebugPrint(0x800, "Setting descriptor type %d in queue %d\n", static_cast<int>(Type),
                            static_cast<int>(q));
        rx.DescriptorType = Type;
        // A queue without a ring only has its type recorded; one with a ring is programmed afresh,
        // which puts its head and tail back to the start.
        if (rx.RxDescVirtual != nullptr)
            (void)_HuxPlimskSetupReceiveStructuresPerQueue(Handle, q);
    }
    return HUX_SUCCESS;
}

HUX_DESCRIPTOR_TYPE _HuxPlimskGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // HUX_DESC_LEGACY stands in for having no current queue, although the setter would refuse that
    // type.
    if (!HasRxQueue(plimsk, plimsk != nullptr ? plimsk->CurrentRxQueue : 0))
        return HUX_DESC_LEGACY;
    const HUX_DESCRIPTOR_TYPE type = plimsk->RxControl[plimsk->CurrentRxQueue].DescriptorType;
    HuxMaskedDebugPrint(0x800, "Getting RX descriptor type %d for queue %d\n", static_cast<int>(type),
                        static_cast<int>(plimsk->CurrentRxQueue));
    return type;
}
