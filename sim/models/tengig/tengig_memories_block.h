// The 10-gigabit board's internal memories behind their access registers:
// the receive and transmit packet buffers (FIFOs), the descriptor caches
// and, from the second generation on, the receive DMA memories. The block
// is mounted at 0 (its registers lie apart); the generation's mount table
// gives its line widths and which cache requests it answers.
//
// FIFO access: the control register holds a line address; bit 31 stores
// the side's data registers into that line, bit 30 loads the line into
// them. Receive lines hold 32 bytes from the second generation on (16 on
// the first), transmit lines 16; the second generation addresses a
// transmit line at twice its byte address.
//
// Descriptor caches: on the first generation a write of a cache's control
// register with bit 23 asks for the 16-byte line in bits 11-22 (receive)
// or 11-21 (transmit); its four dwords come into the data registers and
// the request bit clears after the configured busy reads. From the second
// generation on the transmit cache line written to 0x082CC comes into
// 0x082B0-0x082BC, and bit 31 shows it ready.
//
// Receive DMA memory access: 0x02F30 takes the line number in bits 0-8,
// the memory type in bits 9-12 and the dword within the line in bits
// 13-16; 0x02F34 answers that dword.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <unordered_map>

#include "models/parts/register_block.h"
#include "tengig_board_diag.h"

namespace sim {

class TengigMemoriesBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kDescCacheRxGen1 = 0x02F08, kDescCacheRxDataGen1 = 0x02F10;
    static constexpr uint32_t kDmaMemoryAccess = 0x02F30, kDmaMemoryData = 0x02F34;
    static constexpr uint32_t kRxFifoCtl = 0x03600, kRxFifoData = 0x03610;
    static constexpr uint32_t kDescCacheTxGen1 = 0x07F08, kDescCacheTxDataGen1 = 0x07F10;
    static constexpr uint32_t kTxDescCacheData = 0x082B0, kTxDescCacheCtl = 0x082CC;
    static constexpr uint32_t kTxFifoCtl = 0x0C600, kTxFifoData = 0x0C610;
    static constexpr uint32_t kMemoryStore = 0x80000000, kMemoryLoad = 0x40000000;
    static constexpr uint32_t kDescCacheRequestGen1 = 0x00800000, kTxDescCacheReady = 0x80000000;

    // What a generation's memories are like (its mount-table row's
    // parameters, in this order).
    struct Parameters {
        uint32_t rx_line_dwords = 8;   // 4 on the first generation
        bool tx_line_doubled = false;  // a transmit line at twice its byte address
        bool first_gen_caches = false; // the first generation's cache requests, not 0x082CC's
    };
    struct Faults {
        // Reads of the first generation's descriptor-cache control register
        // that still show the request bit after a request.
        uint32_t desc_cache_busy_reads = 0;
        bool tx_desc_cache_never_ready = false; // 0x082CC bit 31 never sets
    };

    TengigMemoriesBlock(const Parameters& parameters, const TengigDiagFaults& diag, Faults& faults)
        : parameters_(parameters), diag_(diag), faults_(faults) {}
    std::span<const RegisterSpec> rows() const override;

    // One dword of the receive (tx false) or transmit FIFO at a byte offset
    // within that side's packet buffer.
    uint32_t fifo_dword(bool tx, uint32_t byte_offset) const;
    void set_fifo_dword(bool tx, uint32_t byte_offset, uint32_t value);
    // Receive DMA memories by memory type and dword index.
    uint32_t dma_memory_dword(uint32_t type, uint32_t index) const;
    void set_dma_memory_dword(uint32_t type, uint32_t index, uint32_t value);
    // The descriptor caches by dword.
    uint32_t descriptor_cache_dword(bool tx, uint32_t index) const;
    void set_descriptor_cache_dword(bool tx, uint32_t index, uint32_t value);

  private:
    void write_fifo_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_cache_control(uint32_t offset, uint32_t value);
    void write_cache_control(uint32_t offset, uint32_t before, uint32_t value);
    void write_tx_cache_line(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_dma_memory(uint32_t offset, uint32_t value);
    uint32_t line_bytes(bool tx) const { return tx ? 16 : 4 * parameters_.rx_line_dwords; }

    static const RegisterSpec kRows[];

    Parameters parameters_;
    const TengigDiagFaults& diag_;
    Faults& faults_;
    // FIFO lines by line address, as the data registers fill them.
    std::map<uint32_t, std::array<uint32_t, 8>> rx_fifo_, tx_fifo_;
    std::unordered_map<uint64_t, uint32_t> dma_memory_;
    std::unordered_map<uint32_t, uint32_t> rx_desc_cache_, tx_desc_cache_;
    uint32_t desc_busy_left_[2] = {0, 0};
};

} // namespace sim
