// The LAN host memory cache of the 40-gigabit controller: the memory in the
// host where the controller keeps its queue contexts, described to it by a
// table of segment descriptors. One register block, mounted at 0xC0000.
//
// Registers: the object size exponents 0xC2004 (transmit), 0xC200C
// (receive), 0xC2010 (FCoE context) and 0xC2018 (FCoE filter), the limits
// 0xC2008 (LAN queues), 0xC2014 and 0xC20D0 (FCoE contexts and filters),
// all read-only presets; per function f the object bases in 512-byte units
// 0xC6200/0xC6400/0xC6600/0xC6800 + 4f and counts 0xC6300/0xC6500/0xC6700/
// 0xC6900 + 4f (plain storage). A write to the segment command 0xC0000 with
// bit 31 latches segment (command AND 0xFFF) from the data registers
// 0xC0200 (high) and 0xC0100 (low: the backing address, 0x1 valid, 0x2
// direct, 0x800 a page of 512 descriptors); 0xC0300 invalidates a page
// descriptor (segment index, page index << 16) and is recorded.
//
// The resolver turns an offset into the cache into the bus address the
// controller would reach: segment = offset / 2 MB; a direct segment maps
// the offset within it onto its block, a paged one reads page descriptor
// (offset / 4 KB) mod 512 from its page of descriptors (through the DMA
// port; a descriptor's bit 0 marks it valid) and adds offset mod 4 KB.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/register_block.h"

namespace sim {

// The object types of the LAN area.
enum class HmcObject : uint8_t { Tx = 0, Rx = 1, FcoeContext = 2, FcoeFilter = 3 };

class FortygigHmcBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0xC0000;
    // From the base.
    static constexpr uint32_t kSegmentCommand = 0x0000, kSegmentDataLow = 0x0100, kSegmentDataHigh = 0x0200,
                              kPageInvalidate = 0x0300;
    static constexpr uint32_t kTxSize = 0x2004, kLanLimit = 0x2008, kRxSize = 0x200C, kFcoeContextSize = 0x2010,
                              kFcoeContextLimit = 0x2014, kFcoeFilterSize = 0x2018, kFcoeFilterLimit = 0x20D0;
    static constexpr uint32_t kObjectBase[4] = {0x6200, 0x6400, 0x6600, 0x6800};
    static constexpr uint32_t kObjectCount[4] = {0x6300, 0x6500, 0x6700, 0x6900};
    static constexpr uint32_t kSegmentBytes = 0x200000, kPageBytes = 0x1000;
    static constexpr uint32_t kSegmentValid = 0x1, kSegmentDirect = 0x2;

    // The device's sizes and limits (reset values).
    struct Settings {
        uint32_t tx_size_exponent = 7, rx_size_exponent = 5, fcoe_context_exponent = 6, fcoe_filter_exponent = 6;
        uint32_t lan_queue_limit = 1536, fcoe_context_limit = 4096, fcoe_filter_limit = 0xFFFF;
    };
    struct Segment {
        uint32_t low = 0, high = 0;
        bool valid() const { return (low & kSegmentValid) != 0; }
        bool direct() const { return (low & kSegmentDirect) != 0; }
        uint64_t address() const { return (static_cast<uint64_t>(high) << 32 | low) & ~0xFFFull; }
    };
    struct Counters {
        uint64_t segment_writes = 0;
        uint64_t page_invalidations = 0;
    };

    FortygigHmcBlock(DmaPort& dma, Counters& counters) : dma_(&dma), counters_(&counters) {}

    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // ---- the cache as the controller sees it ---------------------------------------------
    // Every segment latched, by index (cleared ones stay, not valid).
    const std::map<uint32_t, Segment>& segments() const { return segments_; }
    // Page-descriptor invalidations, as written.
    const std::vector<uint32_t>& invalidations() const { return invalidations_; }
    // The object base (bytes) and count of a type for function f.
    uint64_t object_base(HmcObject type, unsigned function) const;
    uint32_t object_count(HmcObject type, unsigned function) const;
    uint64_t object_size(HmcObject type) const;
    // The cache offset of object `index` of a type for function f.
    uint64_t object_offset(HmcObject type, unsigned function, uint32_t index) const {
        return object_base(type, function) + object_size(type) * index;
    }
    // The bus address of a cache offset (none: no valid segment or page).
    std::optional<uint64_t> resolve(uint64_t offset);
    // Bytes of the cache from an offset, across pages (false: a part of
    // the range resolves nowhere or the DMA port refused).
    bool read(uint64_t offset, std::span<uint8_t> bytes);

  private:
    void write_command(uint32_t offset, uint32_t before, uint32_t value);
    void write_invalidate(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    DmaPort* dma_;
    Counters* counters_;
    std::map<uint32_t, Segment> segments_;
    std::vector<uint32_t> invalidations_;
};

} // namespace sim
