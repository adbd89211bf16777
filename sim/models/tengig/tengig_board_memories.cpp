// The 10-gigabit board's internal memories behind their access registers:
// the receive and transmit packet buffers (FIFOs), the descriptor caches
// and, from the second generation on, the receive DMA memories.
//
// FIFO access: the control register holds a line address; bit 31 stores
// the side's data registers into that line, bit 30 loads the line into
// them. Receive lines hold 32 bytes from the second generation on (16 on
// the first), transmit lines 16; the second generation addresses a
// transmit line at twice its byte address.
//
// Receive DMA memory access: 0x02F30 takes the line number in bits 0-8,
// the memory type in bits 9-12 and the dword within the line in bits
// 13-16; 0x02F34 answers that dword.
#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint32_t kLineAddressMask = 0x3FFFFFFF;

// Dwords per access line of the receive DMA memories, by memory type.
uint32_t DwordsPerLine(uint32_t type) {
    constexpr uint32_t kPerLine[12] = {1, 4, 7, 4, 9, 4, 4, 5, 4, 1, 8, 8};
    return type < 12 ? kPerLine[type] : 1;
}

uint64_t DmaKey(uint32_t type, uint32_t index) { return static_cast<uint64_t>(type) << 32 | index; }

} // namespace

// ---- FIFOs ------------------------------------------------------------------------------

namespace {

struct FifoPlace {
    uint32_t line;
    uint32_t dword;
};

// Where a byte offset of one side lands: the line address the access
// registers carry (16-byte aligned) and the data register within the
// side's line width.
FifoPlace PlaceOf(uint32_t byte_offset, uint32_t width) { return {byte_offset & 0x7FFF0u, (byte_offset % width) / 4}; }

} // namespace

uint32_t TengigBoard::fifo_dword(bool tx, uint32_t byte_offset) const {
    const uint32_t width = tx || generation_ == TengigGeneration::First ? 16 : 32;
    const FifoPlace place = PlaceOf(byte_offset, width);
    const auto& fifo = tx ? tx_fifo_ : rx_fifo_;
    auto it = fifo.find(place.line);
    return it == fifo.end() ? 0 : it->second[place.dword];
}

void TengigBoard::set_fifo_dword(bool tx, uint32_t byte_offset, uint32_t value) {
    const uint32_t width = tx || generation_ == TengigGeneration::First ? 16 : 32;
    const FifoPlace place = PlaceOf(byte_offset, width);
    (tx ? tx_fifo_ : rx_fifo_)[place.line][place.dword] = value;
}

void TengigBoard::fifo_command(bool tx, uint32_t value) {
    if ((value & (kMemoryStore | kMemoryLoad)) == 0)
        return;
    uint32_t line = value & kLineAddressMask;
    if (tx && generation_ == TengigGeneration::Second)
        line /= 2;
    const uint32_t data = tx ? kTxFifoData : kRxFifoData;
    const uint32_t dwords = tx || generation_ == TengigGeneration::First ? 4 : 8;
    auto& stored = (tx ? tx_fifo_ : rx_fifo_)[line];
    // While both ECC controls hold bit 0 a load answers 0.
    const bool ecc_blanks = !faults_.diag.ecc_ignored && (regs_.get(kTengigRxEccControl) & 1) != 0 &&
                            (regs_.get(kTengigTxEccControl) & 1) != 0;
    for (uint32_t i = 0; i < dwords; ++i) {
        if (value & kMemoryStore)
            stored[i] = TengigStoredFifoDword(faults_.diag, regs_.get(data + 4 * i));
        else
            regs_.set(data + 4 * i, ecc_blanks ? 0 : stored[i]);
    }
}

// ---- descriptor caches ---------------------------------------------------------------

uint32_t TengigBoard::descriptor_cache_dword(bool tx, uint32_t index) const {
    const auto& cache = tx ? tx_desc_cache_ : rx_desc_cache_;
    auto it = cache.find(index);
    return it == cache.end() ? 0 : it->second;
}

void TengigBoard::set_descriptor_cache_dword(bool tx, uint32_t index, uint32_t value) {
    (tx ? tx_desc_cache_ : rx_desc_cache_)[index] = value;
}

// First generation: a write with bit 23 asks for the 16-byte line in bits
// 11-22 (receive) or 11-21 (transmit); its four dwords come into the data
// registers and the request bit clears after the configured busy reads.
void TengigBoard::descriptor_cache_request_gen1(bool tx, uint32_t value) {
    if (generation_ != TengigGeneration::First || (value & kDescCacheRequestGen1) == 0)
        return;
    const uint32_t line = (value >> 11) & (tx ? 0x7FFu : 0xFFFu);
    const uint32_t data = tx ? kDescCacheTxDataGen1 : kDescCacheRxDataGen1;
    for (uint32_t k = 0; k < 4; ++k)
        regs_.set(data + 4 * k, descriptor_cache_dword(tx, line * 4 + k));
    desc_busy_left_[tx ? 1 : 0] = faults_.desc_cache_busy_reads;
    if (desc_busy_left_[tx ? 1 : 0] == 0)
        regs_.set(tx ? kDescCacheTxGen1 : kDescCacheRxGen1, value & ~kDescCacheRequestGen1);
}

uint32_t TengigBoard::read_descriptor_cache_gen1(bool tx, uint32_t value) {
    uint32_t& left = desc_busy_left_[tx ? 1 : 0];
    if ((value & kDescCacheRequestGen1) != 0 && left > 0 && --left == 0)
        regs_.set(tx ? kDescCacheTxGen1 : kDescCacheRxGen1, value & ~kDescCacheRequestGen1);
    return value;
}

// Second generation on: the transmit cache line written to 0x082CC comes
// into 0x082B0-0x082BC, and bit 31 shows it ready.
void TengigBoard::tx_descriptor_cache_request(uint32_t value) {
    if (generation_ == TengigGeneration::First)
        return;
    const uint32_t line = value & ~kTxDescCacheReady;
    for (uint32_t k = 0; k < 4; ++k)
        regs_.set(kTxDescCacheData + 4 * k, descriptor_cache_dword(true, line * 4 + k));
    regs_.set(kTxDescCacheCtl, faults_.tx_desc_cache_never_ready ? line : line | kTxDescCacheReady);
}

// ---- receive DMA memories -----------------------------------------------------------------

uint32_t TengigBoard::dma_memory_dword(uint32_t type, uint32_t index) const {
    auto it = dma_memory_.find(DmaKey(type, index));
    return it == dma_memory_.end() ? 0 : it->second;
}

void TengigBoard::set_dma_memory_dword(uint32_t type, uint32_t index, uint32_t value) {
    dma_memory_[DmaKey(type, index)] = value;
}

uint32_t TengigBoard::read_dma_memory() {
    const uint32_t access = regs_.get(kDmaMemoryAccess);
    const uint32_t line = access & 0x1FF;
    const uint32_t type = (access >> 9) & 0xF;
    const uint32_t dword = (access >> 13) & 0xF;
    return dma_memory_dword(type, line * DwordsPerLine(type) + dword);
}

} // namespace sim
