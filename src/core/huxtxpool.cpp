/*
 * Shares a fixed array of DMA buffers among the transmit queues by index and reference count.
 * Allocation fills the array and then sets Count; a queue claims a free buffer, may add references
 * and gives each one back, and the last release frees the buffer for any queue. A UseCount of 0
 * means free, and the owner is stored as queue + 1 so that a zeroed record has no owner. Claims
 * and count changes run under the pool's spin lock; allocation, reset and freeing do not take it,
 * so no queue may be using the pool meanwhile.
 */
#include "huxtxpool.h"

#include <cstring>

#include "device_i.h"
#include "huxbounds.h"

namespace {

constexpr UINT32 kDmaMask = 0x200000;
constexpr UINT32 kNone = 0xFFFFFFFFu;

// Holds the pool's spin lock for a scope, so each return path gives it back. Copying is deleted
// because a copy's destructor would release the lock a second time.
class PoolLock {
  public:
    explicit PoolLock(HUX_TX_CONTROL& Pool) : pool_(Pool) { (void)HuxAcquireSpinLock(&pool_.SpinLock); }
    ~PoolLock() { (void)HuxReleaseSpinLock(&pool_.SpinLock); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

  private:
    HUX_TX_CONTROL& pool_;
};

// Gives back the buffers' DMA memory and the array; the blast record stays.
void FreeBuffers(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    if (pool.Buffers != nullptr)
        for (UINT32 i = 0; i < pool.Count; ++i)
            _HuxFreeDeviceDmaMemory(Adapter, pool.Buffers[i].VirtualAddress, __FILE__, __LINE__);
    HUX_FREE(pool.Buffers);
    pool.Buffers = nullptr;
    pool.Count = 0;
    pool.Index = 0;
}

// True when the index names a buffer that this queue holds now. kNone fails the range test, and a
// free buffer fails for queue 0 because its owner is 0 while queue 0 is stored as 1.
bool Owned(const HUX_TX_CONTROL& Pool, UINT32 Index, UINT32 Queue) {
    return Pool.Buffers != nullptr && Pool.Count != 0 && Index < Pool.Count &&
           Pool.Buffers[Index].OwnedByQueuePlusOne == Queue + 1;
}

} // namespace

HUX_STATUS _HuxAllocateTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Count, UINT32 Size, UINT32 Alignment) {
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    // An earlier pool may be smaller than this one and still holds its DMA
    // buffers: it goes first, so that none of them is dropped.
    FreeBuffers(Adapter);
    pool.Index = 0;
    pool.Size = Size;
    // The count is the caller's amount: an array whose bytes wrap a 32-bit
    // size would be allocated small and then filled for every buffer.
    size_t bytes = 0;
    if (!_HuxCheckedArraySize(Count, sizeof(HUX_TX_BUFFER), 0xFFFFFFFFu, &bytes))
        return HUX_RESOURCE_ALLOCATION_FAILED;
    pool.Buffers = static_cast<HUX_TX_BUFFER*>(HUX_ALLOC(bytes));
    if (pool.Buffers == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    // Zeroed records read as free and unowned, so the loop below only fills in the addresses.
    std::memset(pool.Buffers, 0, bytes);
    for (UINT32 i = 0; i < Count; ++i) {
        HUX_PHYSICAL_ADDRESS physical = 0;
        auto* buffer =
            static_cast<UINT8*>(_HuxAllocateDeviceDmaMemory(Adapter, Size, Alignment, &physical, __FILE__, __LINE__));
        if (buffer == nullptr) {
            HuxMaskedDebugPrint(kDmaMask, "_HuxAllocateTransmitBuffers: Buffer allocation Failed\n");
            // A failure at i = 20 keeps entries 0 to 19 and sets Count to 20; the array's
            // remaining entries stay unused.
            if (i >= 8) {
                HuxMaskedDebugPrint(kDmaMask,
                                    "_HuxAllocateTransmitBuffers: Buffer allocation partially failed. Only "
                                    "allocated %d buffers\n",
                                    static_cast<int>(i));
                pool.Count = i;
                return HUX_TX_BUFFERS_PARTIAL;
            }
            // Count is still 0 during the fill. It has to be set before the free call, which walks
            // Count entries, or the i buffers already allocated would leak. That call also drops
            // the blast record, which the FreeBuffers call at the start leaves alone.
            pool.Count = i;
            (void)_HuxFreeTransmitBuffers(Adapter);
            pool.Size = Size;
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        (void)HuxKMemset(buffer, 0, Size);
        pool.Buffers[i].VirtualAddress = buffer;
        pool.Buffers[i].PhysicalAddress = physical;
    }
    pool.Count = Count;
    return HUX_SUCCESS;
}

UINT32 _HuxGetNextAvailableTransmitBuffer(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    // Finding a free buffer and claiming it share one lock, so two queues cannot take the same
    // one.
    PoolLock lock(pool);
    if (pool.Buffers == nullptr || pool.Count == 0)
        return kNone;
    const UINT32 start = pool.Index < pool.Count ? pool.Index : 0;
    for (UINT32 step = 0; step < pool.Count; ++step) {
        const UINT32 index = (start + step) % pool.Count;
        HUX_TX_BUFFER& buffer = pool.Buffers[index];
        if (buffer.UseCount != 0)
            continue;
        buffer.OwnedByQueuePlusOne = Queue + 1;
        ++buffer.UseCount;
        // The start moves one slot per claim, however far the search went. With Count 4, Index 3
        // and buffer 3 busy, the search wraps, returns 0 and sets Index to 0.
        pool.Index = start + 1 >= pool.Count ? 0 : start + 1;
        return index;
    }
    return kNone;
}

// Each added reference needs its own release: a claim makes the count 1, an increment 2, and two
// releases free the buffer.
HUX_STATUS _HuxIncrementTransmitBufferReferenceAt(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Index, UINT32 Queue) {
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    if (!Owned(pool, Index, Queue))
        return HUX_INVALID_PARAMETER;
    PoolLock lock(pool);
    ++pool.Buffers[Index].UseCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxReleaseTransmitBufferAt(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* Index, UINT32 Queue) {
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    if (Index == nullptr || !Owned(pool, *Index, Queue))
        return HUX_INVALID_PARAMETER;
    PoolLock lock(pool);
    HUX_TX_BUFFER& buffer = pool.Buffers[*Index];
    if (buffer.UseCount == 0)
        return HUX_INVALID_PARAMETER;
    // Ownership lasts until the last reference goes. The caller's index becomes kNone even when
    // others remain, so each holder needs its own copy.
    if (--buffer.UseCount == 0)
        buffer.OwnedByQueuePlusOne = 0;
    *Index = kNone;
    return HUX_SUCCESS;
}

// Makes each buffer free whatever its count, keeping the DMA memory. Indexes that queues still
// hold then fail the ownership check.
HUX_STATUS _HuxResetAllTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    if (pool.Buffers == nullptr || pool.Count == 0)
        return HUX_TX_POOL_EMPTY;
    for (UINT32 i = 0; i < pool.Count; ++i) {
        pool.Buffers[i].UseCount = 0;
        pool.Buffers[i].OwnedByQueuePlusOne = 0;
    }
    pool.Index = 0;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFreeTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(kDmaMask, "_HuxFreeTransmitBuffers Freeing TX buffers.\n");
    HUX_TX_CONTROL& pool = Adapter->TxControl;
    FreeBuffers(Adapter);
    HUX_FREE(pool.BlastAllocInfo);
    pool.BlastAllocInfo = nullptr;
    return HUX_SUCCESS;
}

// Counts the buffers without a reference, not the size of the pool.
UINT32 _HuxGetTransmitBufferCount(HUX_ADAPTER_STRUCTURE* Adapter) {
    const HUX_TX_CONTROL& pool = Adapter->TxControl;
    if (pool.Buffers == nullptr)
        return 0;
    UINT32 free = 0;
    for (UINT32 i = 0; i < pool.Count; ++i)
        if (pool.Buffers[i].UseCount == 0)
            ++free;
    return free;
}

// 100 free descriptors and 12 free buffers give 12. On a failed descriptor query *ResourceCount is
// not written here.
HUX_STATUS _HuxGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    UINT32 descriptors = 0;
    const HUX_STATUS status = _HuxGetTransmitDescriptorCountOnQueue(Handle, Queue, &descriptors);
    if (status == 0 && ResourceCount != nullptr) {
        const UINT32 buffers = _HuxGetTransmitBufferCount(Handle);
        *ResourceCount = descriptors < buffers ? descriptors : buffers;
    }
    return status;
}
