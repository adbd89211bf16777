/*
 * Gives register access to the board's packet FIFOs, descriptor caches and receive DMA memories,
 * stored sparsely so that an entry not yet written reads 0. For FIFOs and caches, a control write
 * names a line and the hook moves it through the data registers at once. The DMA memories work the
 * other way round: the access register only holds an address, and the lookup happens when the data
 * register is read. The first_gen_caches parameter decides which of the two descriptor cache
 * interfaces responds.
 */
#include "tengig_memories_block.h"

namespace sim {

// clang-format off
const RegisterSpec TengigMemoriesBlock::kRows[] = {
    // A command bit stores or loads the data registers and reads 0 once done.
    {.name = "DESC_CACHE_RX_GEN1", .offset = kDescCacheRxGen1, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigMemoriesBlock::read_cache_control>(),
     .on_write = write_hook<&TengigMemoriesBlock::write_cache_control>()},
    {.name = "DESC_CACHE_RX_GEN1.REQ", .offset = kDescCacheRxGen1, .access = Access::ReadWrite,
     .bits = kDescCacheRequestGen1, .driven = true},
    {.name = "DESC_CACHE_RX_DATA", .offset = kDescCacheRxDataGen1, .access = Access::ReadWrite, .driven = true,
     .count = 4},
    {.name = "DMA_MEMORY_ACCESS", .offset = kDmaMemoryAccess, .access = Access::ReadWrite},
    {.name = "DMA_MEMORY_DATA", .offset = kDmaMemoryData, .access = Access::ReadOnly, .driven = true,
     .on_read = read_hook<&TengigMemoriesBlock::read_dma_memory>()},
    {.name = "RXFIFO_CTL", .offset = kRxFifoCtl, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigMemoriesBlock::write_fifo_control>()},
    {.name = "RXFIFO_CTL.CMD", .offset = kRxFifoCtl, .access = Access::SelfClearing,
     .bits = kMemoryStore | kMemoryLoad},
    {.name = "RXFIFO_DATA", .offset = kRxFifoData, .access = Access::ReadWrite, .count = 8},
    {.name = "DESC_CACHE_TX_GEN1", .offset = kDescCacheTxGen1, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigMemoriesBlock::read_cache_control>(),
     .on_write = write_hook<&TengigMemoriesBlock::write_cache_control>()},
    {.name = "DESC_CACHE_TX_GEN1.REQ", .offset = kDescCacheTxGen1, .access = Access::ReadWrite,
     .bits = kDescCacheRequestGen1, .driven = true},
    {.name = "DESC_CACHE_TX_DATA", .offset = kDescCacheTxDataGen1, .access = Access::ReadWrite, .driven = true,
     .count = 4},
    {.name = "TX_DESC_CACHE_DATA", .offset = kTxDescCacheData, .access = Access::ReadOnly, .driven = true,
     .count = 4},
    {.name = "TX_DESC_CACHE_CTL", .offset = kTxDescCacheCtl, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigMemoriesBlock::write_tx_cache_line>()},
    {.name = "TX_DESC_CACHE_CTL.READY", .offset = kTxDescCacheCtl, .access = Access::ReadOnly,
     .bits = kTxDescCacheReady, .driven = true},
    {.name = "TXFIFO_CTL", .offset = kTxFifoCtl, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigMemoriesBlock::write_fifo_control>()},
    {.name = "TXFIFO_CTL.CMD", .offset = kTxFifoCtl, .access = Access::SelfClearing,
     .bits = kMemoryStore | kMemoryLoad},
    {.name = "TXFIFO_DATA", .offset = kTxFifoData, .access = Access::ReadWrite, .count = 4},
};
// clang-format on

std::span<const RegisterSpec> TengigMemoriesBlock::rows() const { return kRows; }

namespace {

// Keeps bits 0-29 of a FIFO control value as the line address.
constexpr uint32_t kLineAddressMask = 0x3FFFFFFF;

// Dwords per access line of the receive DMA memories, by memory type.
uint32_t DwordsPerLine(uint32_t type) {
    // The type comes from a four-bit field, so 12 to 15 can arrive here; they count as one dword
    // per line instead of reading past the array.
    constexpr uint32_t kPerLine[12] = {1, 4, 7, 4, 9, 4, 4, 5, 4, 1, 8, 8};
    return type < 12 ? kPerLine[type] : 1;
}

// The type fills the upper half, so equal indexes of different types stay apart: type 2, index 9
// gives 0x200000009. The cast must come before the shift, which would not fit in 32 bits.
uint64_t DmaKey(uint32_t type, uint32_t index) { return static_cast<uint64_t>(type) << 32 | index; }

struct FifoPlace {
    uint32_t line;
    uint32_t dword;
};

// Where a byte offset of one side lands: the line address the access
// registers carry (16-byte aligned) and the data register within the
// side's line width.
FifoPlace PlaceOf(uint32_t byte_offset, uint32_t width) { return {byte_offset & 0x7FFF0u, (byte_offset % width) / 4}; }

} // namespace

// ---- FIFOs ------------------------------------------------------------------------------

uint32_t TengigMemoriesBlock::fifo_dword(bool tx, uint32_t byte_offset) const {
    const FifoPlace place = PlaceOf(byte_offset, line_bytes(tx));
    const auto& fifo = tx ? tx_fifo_ : rx_fifo_;
    // A lookup with find leaves the map unchanged, where indexing would add a line.
    auto it = fifo.find(place.line);
    return it == fifo.end() ? 0 : it->second[place.dword];
}

// Stores the value as given, without the TengigStoredFifoDword step that a store through the
// control register applies.
void TengigMemoriesBlock::set_fifo_dword(bool tx, uint32_t byte_offset, uint32_t value) {
    const FifoPlace place = PlaceOf(byte_offset, line_bytes(tx));
    (tx ? tx_fifo_ : rx_fifo_)[place.line][place.dword] = value;
}

void TengigMemoriesBlock::write_fifo_control(uint32_t offset, uint32_t, uint32_t value) {
    if ((value & (kMemoryStore | kMemoryLoad)) == 0)
        return;
    // Both FIFO control registers share this hook; the offset tells them apart.
    const bool tx = offset == kTxFifoCtl;
    uint32_t line = value & kLineAddressMask;
    if (tx && parameters_.tx_line_doubled)
        line /= 2;
    const uint32_t data = tx ? kTxFifoData : kRxFifoData;
    const uint32_t dwords = line_bytes(tx) / 4;
    // Indexing creates the line on first use, even for a load.
    auto& stored = (tx ? tx_fifo_ : rx_fifo_)[line];
    // While both ECC controls hold bit 0 a load answers 0.
    const bool ecc_blanks =
        !diag_.ecc_ignored && (file().get(kTengigRxEccControl) & 1) != 0 && (file().get(kTengigTxEccControl) & 1) != 0;
    // Store wins when both command bits are set. ECC blanking changes only what a load puts in the
    // data registers; the stored line keeps its contents.
    for (uint32_t i = 0; i < dwords; ++i) {
        if (value & kMemoryStore)
            stored[i] = TengigStoredFifoDword(diag_, get(data + 4 * i));
        else
            set(data + 4 * i, ecc_blanks ? 0 : stored[i]);
    }
}

// ---- descriptor caches ---------------------------------------------------------------

uint32_t TengigMemoriesBlock::descriptor_cache_dword(bool tx, uint32_t index) const {
    const auto& cache = tx ? tx_desc_cache_ : rx_desc_cache_;
    auto it = cache.find(index);
    return it == cache.end() ? 0 : it->second;
}

void TengigMemoriesBlock::set_descriptor_cache_dword(bool tx, uint32_t index, uint32_t value) {
    (tx ? tx_desc_cache_ : rx_desc_cache_)[index] = value;
}

void TengigMemoriesBlock::write_cache_control(uint32_t offset, uint32_t, uint32_t value) {
    if (!parameters_.first_gen_caches || (value & kDescCacheRequestGen1) == 0)
        return;
    const bool tx = offset == kDescCacheTxGen1;
    const uint32_t line = (value >> 11) & (tx ? 0x7FFu : 0xFFFu);
    const uint32_t data = tx ? kDescCacheTxDataGen1 : kDescCacheRxDataGen1;
    for (uint32_t k = 0; k < 4; ++k)
        set(data + 4 * k, descriptor_cache_dword(tx, line * 4 + k));
    // The data registers are already loaded; only the request bit lags, for the configured number
    // of control reads. A count of 0 must clear it here, since read_cache_control acts only on a
    // count above 0.
    desc_busy_left_[tx ? 1 : 0] = faults_.desc_cache_busy_reads;
    if (desc_busy_left_[tx ? 1 : 0] == 0)
        set(offset, value & ~kDescCacheRequestGen1);
}

uint32_t TengigMemoriesBlock::read_cache_control(uint32_t offset, uint32_t value) {
    uint32_t& left = desc_busy_left_[offset == kDescCacheTxGen1 ? 1 : 0];
    // The order of the tests matters: reads without a request use up no count, and a count of 0 is
    // not decremented, which would wrap it.
    if ((value & kDescCacheRequestGen1) != 0 && left > 0 && --left == 0)
        set(offset, value & ~kDescCacheRequestGen1);
    // Returns the value from before the clear, so with a count of 2 two reads show the request and
    // the third shows it gone.
    return value;
}

void TengigMemoriesBlock::write_tx_cache_line(uint32_t, uint32_t, uint32_t value) {
    if (parameters_.first_gen_caches)
        return;
    // The ready bit is not part of the line number, so it is removed before the line is scaled to
    // dwords. The control register is then rewritten with ready set, or without it under the
    // fault, though the data is loaded either way.
    const uint32_t line = value & ~kTxDescCacheReady;
    for (uint32_t k = 0; k < 4; ++k)
        set(kTxDescCacheData + 4 * k, descriptor_cache_dword(true, line * 4 + k));
    set(kTxDescCacheCtl, faults_.tx_desc_cache_never_ready ? line : line | kTxDescCacheReady);
}

// ---- receive DMA memories -----------------------------------------------------------------

uint32_t TengigMemoriesBlock::dma_memory_dword(uint32_t type, uint32_t index) const {
    auto it = dma_memory_.find(DmaKey(type, index));
    return it == dma_memory_.end() ? 0 : it->second;
}

// The index is flat within a type: line times the type's dwords per line, plus the dword, as
// read_dma_memory computes it.
void TengigMemoriesBlock::set_dma_memory_dword(uint32_t type, uint32_t index, uint32_t value) {
    dma_memory_[DmaKey(type, index)] = value;
}

uint32_t TengigMemoriesBlock::read_dma_memory(uint32_t, uint32_t) {
    const uint32_t access = get(kDmaMemoryAccess);
    const uint32_t line = access & 0x1FF;
    const uint32_t type = (access >> 9) & 0xF;
    const uint32_t dword = (access >> 13) & 0xF;
    return dma_memory_dword(type, line * DwordsPerLine(type) + dword);
}

} // namespace sim
