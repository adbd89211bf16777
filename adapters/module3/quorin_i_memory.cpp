// Diagnostic access to a 10-gigabit adapter's internal memories: the
// packet buffers (receive and transmit FIFOs), the descriptor caches and,
// from the second generation on, the receive DMA memories. Each kind is
// one flat dword space, receive first; single dwords move through the
// chip's indirect access registers.
#include <iterator>

#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_memory {

constexpr UINT32 kRxFifoControl = 0x03600;
constexpr UINT32 kRxFifoData = 0x03610;
constexpr UINT32 kTxFifoControl = 0x0C600;
constexpr UINT32 kTxFifoData = 0x0C610;
constexpr UINT32 kFifoStore = 0x80000000;
constexpr UINT32 kFifoLoad = 0x40000000;
// Dropping the low four bits leaves a 16-byte aligned line address; the position within the line
// is chosen through the data register instead.
constexpr UINT32 kFifoLineMask = 0x7FFF0;

constexpr UINT32 kRxDescCacheControlGen1 = 0x02F08;
constexpr UINT32 kRxDescCacheDataGen1 = 0x02F10;
constexpr UINT32 kTxDescCacheControlGen1 = 0x07F08;
constexpr UINT32 kTxDescCacheDataGen1 = 0x07F10;
// Software sets this bit to start a read and then polls until it reads back as 0. The later
// transmit cache access works the other way round and waits for kTxDescCacheReady to appear.
constexpr UINT32 kDescCacheRequestGen1 = 0x00800000;
constexpr UINT32 kTxDescCacheControl = 0x082CC;
constexpr UINT32 kTxDescCacheData = 0x082B0;
constexpr UINT32 kTxDescCacheReady = 0x80000000;
constexpr UINT32 kDmaMemoryAccess = 0x02F30;
constexpr UINT32 kDmaMemoryData = 0x02F34;

constexpr UINT32 kRxDescriptorCacheMemory = 1;

// The receive DMA memories by type: highest dword index + 1, and the
// dwords one access line holds.
struct DmaMemory {
    UINT32 Size;
    UINT32 PerLine;
};
// Indexed by memory type. Types 0 and 9 have size 0, so every index into them is refused. The line
// counts must fit the nine-bit line field of the access register; the tightest is type 7, with
// 2560 / 5 = 512 lines, numbered 0 to 511.
constexpr DmaMemory kDmaMemories[] = {
    {0, 1},   {540, 4},  {336, 7}, {128, 4}, {2304, 9}, {32, 4},
    {256, 4}, {2560, 5}, {128, 4}, {0, 1},   {1024, 8}, {256, 8},
};

// An unknown type becomes an empty memory. Its line length is 1 and not 0, so that the division by
// PerLine stays defined whatever the type.
DmaMemory DmaMemoryOf(UINT32 Type) { return Type < std::size(kDmaMemories) ? kDmaMemories[Type] : DmaMemory{0, 1}; }

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Where a FIFO dword lives: its control and data registers and the line
// address to write, or false beyond the FIFOs.
struct FifoPlace {
    UINT32 Control;
    UINT32 Data;
    UINT32 Line;
};

bool PlaceOf(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 RxWidth, UINT32 TxWidth, FifoPlace& Place) {
    const HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    // In 64 bits: a dword offset of 0x40000000 or more would wrap to a
    // small byte offset in 32.
    UINT64 byte = static_cast<UINT64>(DwordOffset) * 4;
    // The sum is widened too, and the test comes before any narrowing cast, so the casts below
    // only see offsets inside the FIFOs. Place is left unset on failure.
    if (byte >= static_cast<UINT64>(quorin->RxFifoSize) + quorin->TxFifoSize)
        return false;
    if (byte < quorin->RxFifoSize) {
        Place = {kRxFifoControl, kRxFifoData + static_cast<UINT32>(byte % RxWidth),
                 static_cast<UINT32>(byte) & kFifoLineMask};
        return true;
    }
    byte -= quorin->RxFifoSize;
    UINT32 line = static_cast<UINT32>(byte) & kFifoLineMask;
    // The second generation addresses transmit lines at twice their byte
    // address.
    if (Handle->HuxMacType == kMacHalbrine)
        line *= 2;
    Place = {kTxFifoControl, kTxFifoData + static_cast<UINT32>(byte % TxWidth), line};
    return true;
}

// The width in bytes of the receive data window, which sets how many data registers PlaceOf cycles
// through: four for the first generation, eight for the later ones.
UINT32 RxFifoWidth(HUX_ADAPTER_HANDLE Handle) { return Handle->HuxMacType == kMacGesmaro ? 16 : 32; }

constexpr UINT32 kTxFifoWidth = 16;

} // namespace quorin_i_memory

// ---- sizes and ranges ----------------------------------------------------------------------

UINT32 _HuxQuorinGetFifoSize(HUX_ADAPTER_HANDLE Handle) {
    const HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    // In bytes; the range and access functions count in dwords.
    return quorin->RxFifoSize + quorin->TxFifoSize;
}

// The range is half open: EndDword is one past the last dword. A receive FIFO of 0x80000 bytes
// covers 0 to 0x20000, and the transmit range starts at 0x20000.
HUX_STATUS _HuxQuorinGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE FifoType, UINT32* StartDword,
                                  UINT32* EndDword) {
    const UINT32 rx = _HuxQuorinInterface(Handle)->RxFifoSize;
    switch (FifoType) {
    case HUX_FIFO_TYPE_RX:
        *StartDword = 0;
        *EndDword = rx / 4;
        return HUX_SUCCESS;
    // The management FIFOs have no place in the flat space. Both outputs stay untouched, so a
    // caller must look at the status before using them.
    case HUX_FIFO_TYPE_MNG_TX:
    case HUX_FIFO_TYPE_MNG_RX:
        return kNotImplemented;
    // Any remaining type is treated as transmit, which runs from the end of the receive part to
    // the end of the whole space.
    default:
        *StartDword = rx / 4;
        *EndDword = HuxGetFifoSize(Handle) / 4;
        return HUX_SUCCESS;
    }
}

UINT32 _HuxQuorinGetDescriptorCacheSize(HUX_ADAPTER_HANDLE Handle) {
    const HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    return quorin->RxDescriptorCacheSize + quorin->TxDescriptorCacheSize;
}

// Follows the same half-open dword convention as the FIFO range. Every type other than the receive
// one yields the transmit part.
HUX_STATUS _HuxQuorinGetDescriptorCacheRange(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_CACHE_TYPE Type,
                                             UINT32* StartDword, UINT32* EndDword) {
    const UINT32 rx = _HuxQuorinInterface(Handle)->RxDescriptorCacheSize;
    if (Type == HUX_DESCRIPTOR_CACHE_RX) {
        *StartDword = 0;
        *EndDword = rx / 4;
    } else {
        *StartDword = rx / 4;
        *EndDword = HuxGetDescriptorCacheSize(Handle) / 4;
    }
    return HUX_SUCCESS;
}

// Takes the smaller of the generation's limit and the largest contiguous allocation, so that a
// packet fits one buffer: if only 4096 bytes can be had, the answer is 4096. The result is also
// stored in the adapter record, so the call is not a pure query.
UINT32 _HuxQuorinCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle) {
    UINT32 size = Handle->HuxMacType == kMacGesmaro ? 8128 : 15872;
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    if (largest < size)
        size = largest;
    Handle->MaxPacketSize = size;
    return size;
}

// ---- FIFO dwords ------------------------------------------------------------------------

// Neither direction polls for completion: the access registers act at once.
HUX_STATUS _HuxQuorinReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 RxWidth, UINT32 TxWidth,
                                UINT32* Value) {
    quorin_i_memory::FifoPlace place{};
    // PlaceOf is found without its namespace because the type of place lives in quorin_i_memory.
    // On a bad offset the output is cleared, so the caller does not go on with a stale value.
    if (!PlaceOf(Handle, DwordOffset, RxWidth, TxWidth, place)) {
        *Value = 0;
        return HUX_INVALID_PARAMETER;
    }
    // The load request must come before the data read, since it names the line that the data
    // registers then show.
    quorin_i_memory::Write(Handle, place.Control, place.Line | quorin_i_memory::kFifoLoad);
    *Value = quorin_i_memory::Read(Handle, place.Data);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 RxWidth, UINT32 TxWidth,
                                 UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    quorin_i_memory::FifoPlace place{};
    if (!PlaceOf(Handle, DwordOffset, RxWidth, TxWidth, place))
        return HUX_INVALID_PARAMETER;
    // The order matters: select the line, put the dword in its data register, and only then write
    // the line again with the store bit, which commits it. Storing first would commit whatever the
    // data register held before.
    quorin_i_memory::Write(Handle, place.Control, place.Line);
    quorin_i_memory::Write(Handle, place.Data, Data);
    quorin_i_memory::Write(Handle, place.Control, place.Line | quorin_i_memory::kFifoStore);
    return HUX_SUCCESS;
}

// Checks the handle and the pointer here because _HuxQuorinReadFifo32 uses both unchecked.
HUX_STATUS _HuxQuorinHalbrineReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return _HuxQuorinReadFifo32(Handle, DwordOffset, quorin_i_memory::RxFifoWidth(Handle),
                                quorin_i_memory::kTxFifoWidth, Value);
}

HUX_STATUS _HuxQuorinHalbrineWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return _HuxQuorinWriteFifo32(Handle, DwordOffset, quorin_i_memory::RxFifoWidth(Handle),
                                 quorin_i_memory::kTxFifoWidth, Data);
}

// The first generation has 16-byte windows in both directions, so the width is a constant here and
// the MAC type is not consulted.
HUX_STATUS _HuxQuorinGesmaroReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return _HuxQuorinReadFifo32(Handle, DwordOffset, 16, quorin_i_memory::kTxFifoWidth, Value);
}

HUX_STATUS _HuxQuorinGesmaroWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return _HuxQuorinWriteFifo32(Handle, DwordOffset, 16, quorin_i_memory::kTxFifoWidth, Data);
}

// ---- descriptor caches -------------------------------------------------------------------

HUX_STATUS _HuxGesmaroReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value) {
    // Index counts dwords over both caches, receive first, so the bound is the combined size in
    // bytes divided by 4.
    if (!_HuxIsHandleValid(Handle) || Value == nullptr || Index >= HuxGetDescriptorCacheSize(Handle) / 4)
        return HUX_INVALID_PARAMETER;
    const UINT32 rx_dwords = _HuxQuorinInterface(Handle)->RxDescriptorCacheSize / 4;
    const bool tx = Index >= rx_dwords;
    const UINT32 dword = tx ? Index - rx_dwords : Index;
    const UINT32 control = tx ? quorin_i_memory::kTxDescCacheControlGen1 : quorin_i_memory::kRxDescCacheControlGen1;
    const UINT32 data = tx ? quorin_i_memory::kTxDescCacheDataGen1 : quorin_i_memory::kRxDescCacheDataGen1;
    // The receive line field is bits 11-22, the transmit one bits 11-21.
    const UINT32 field = (tx ? 0x7FFu : 0xFFFu) << 11;
    // Clears only the old line number, so that it cannot mix with the new one; the remaining
    // control bits are written back as read.
    UINT32 request = quorin_i_memory::Read(Handle, control) & ~field;
    request |= quorin_i_memory::kDescCacheRequestGen1 | ((dword / 4) << 11 & field);
    quorin_i_memory::Write(Handle, control, request);
    // Waits at most ten rounds of 10 microseconds, and leaves as soon as the request bit has
    // cleared.
    for (UINT32 i = 0; i < 10; ++i) {
        if ((quorin_i_memory::Read(Handle, control) & quorin_i_memory::kDescCacheRequestGen1) == 0)
            break;
        HuxDelayMicroseconds(10);
    }
    // An unfinished request still reads whatever the data register holds.
    *Value = quorin_i_memory::Read(Handle, data + 4 * (dword % 4));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxHalbrineReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value) {
    if (Index >= HuxGetDescriptorCacheSize(Handle) / 4)
        return HUX_INVALID_PARAMETER;
    // The receive cache is read as receive DMA memory type 1, whose table entry gives it 540
    // dwords. Indexes below that go through the DMA access register, the others to the transmit
    // cache.
    if (Index < _HuxIHalbrineGetReceiveDmaMemorySize(Handle, quorin_i_memory::kRxDescriptorCacheMemory)) {
        *Value = _HuxIHalbrineReadReceiveDmaMemory(Handle, Index, quorin_i_memory::kRxDescriptorCacheMemory);
        return HUX_SUCCESS;
    }
    // Rebases the index to the transmit cache. This relies on the receive cache size in the
    // interface record being no more than those 540 dwords; otherwise the unsigned subtraction
    // could wrap.
    const UINT32 dword = Index - _HuxQuorinInterface(Handle)->RxDescriptorCacheSize / 4;
    quorin_i_memory::Write(Handle, quorin_i_memory::kTxDescCacheControl, dword / 4);
    // The delay comes before each test, so at least one microsecond passes before the status is
    // first read. After 100 rounds the data register is read regardless.
    for (UINT32 i = 0; i < 100; ++i) {
        HuxDelayMicroseconds(1);
        if (quorin_i_memory::Read(Handle, quorin_i_memory::kTxDescCacheControl) & quorin_i_memory::kTxDescCacheReady)
            break;
    }
    *Value = quorin_i_memory::Read(Handle, quorin_i_memory::kTxDescCacheData + 4 * (dword % 4));
    return HUX_SUCCESS;
}

// ---- receive DMA memories ----------------------------------------------------------------

UINT32 _HuxIHalbrineGetReceiveDmaMemorySize(HUX_ADAPTER_HANDLE Handle, UINT32 MemoryType) {
    (void)Handle;
    return quorin_i_memory::DmaMemoryOf(MemoryType).Size;
}

// The access register takes the line number in bits 0-8, the memory type
// in bits 9-12 and the dword within the line in bits 13-16 (a field of its
// own, so that it does not overlap the memory type).
UINT32 _HuxIHalbrineReadReceiveDmaMemory(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 MemoryType) {
    const quorin_i_memory::DmaMemory memory = quorin_i_memory::DmaMemoryOf(MemoryType);
    // Returns 0 beyond the memory's end, which a caller cannot tell from a stored 0. The check
    // also keeps the line number inside its nine bits.
    if (DwordIndex >= memory.Size)
        return 0;
    const UINT32 access = (DwordIndex / memory.PerLine) | (MemoryType << 9) | ((DwordIndex % memory.PerLine) << 13);
    quorin_i_memory::Write(Handle, quorin_i_memory::kDmaMemoryAccess, access);
    // No completion bit is polled here; the fixed wait gives the access time to finish before the
    // data register is read.
    HuxDelayMicroseconds(10);
    return quorin_i_memory::Read(Handle, quorin_i_memory::kDmaMemoryData);
}
