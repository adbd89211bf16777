/*
 * Keeps the table of segments that software describes through registers and uses it to read the
 * controller's cache out of host memory. Software fills the two data registers first and then
 * writes the command, which copies them into the table. The object functions compute where a queue
 * context lies in the cache, resolve() translates one such offset into a bus address, and read()
 * repeats that page by page.
 */
#include "fortygig_hmc.h"

#include <algorithm>

namespace sim {

// clang-format off
const RegisterSpec FortygigHmcBlock::kRows[] = {
    {.name = "PFHMC_SDCMD", .offset = kSegmentCommand, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigHmcBlock::write_command>()},
    {.name = "PFHMC_SDDATALOW", .offset = kSegmentDataLow, .access = Access::ReadWrite},
    {.name = "PFHMC_SDDATAHIGH", .offset = kSegmentDataHigh, .access = Access::ReadWrite},
    {.name = "PFHMC_PDINV", .offset = kPageInvalidate, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigHmcBlock::write_invalidate>()},
    {.name = "GLHMC_LANTXOBJSZ", .offset = kTxSize, .access = Access::ReadOnly, .reset = 7},
    {.name = "GLHMC_LANQMAX", .offset = kLanLimit, .access = Access::ReadOnly, .reset = 1536},
    {.name = "GLHMC_LANRXOBJSZ", .offset = kRxSize, .access = Access::ReadOnly, .reset = 5},
    {.name = "GLHMC_FCOEDDPOBJSZ", .offset = kFcoeContextSize, .access = Access::ReadOnly, .reset = 6},
    {.name = "GLHMC_FCOEMAX", .offset = kFcoeContextLimit, .access = Access::ReadOnly, .reset = 4096},
    {.name = "GLHMC_FCOEFOBJSZ", .offset = kFcoeFilterSize, .access = Access::ReadOnly, .reset = 6},
    {.name = "GLHMC_FCOEFMAX", .offset = kFcoeFilterLimit, .access = Access::ReadOnly, .reset = 0xFFFF},
};
// clang-format on

std::span<const RegisterSpec> FortygigHmcBlock::rows() const { return kRows; }

// Clears the segment table and the invalidation record; the counters belong to the caller and keep
// their values.
void FortygigHmcBlock::reset() {
    segments_.clear();
    invalidations_.clear();
}

// A value of 0x80000003 latches segment 3, replacing what it held. Latching with the valid bit
// clear is how a segment is withdrawn: the entry stays and resolve() refuses it.
void FortygigHmcBlock::write_command(uint32_t, uint32_t, uint32_t value) {
    if ((value & 0x80000000u) == 0)
        return;
    ++counters_->segment_writes;
    segments_[value & 0xFFFu] = Segment{get(kSegmentDataLow), get(kSegmentDataHigh)};
}

// Recording is enough, since resolve() fetches the page descriptor from host memory on each call
// and keeps no copy that could go stale.
void FortygigHmcBlock::write_invalidate(uint32_t, uint32_t, uint32_t value) {
    ++counters_->page_invalidations;
    invalidations_.push_back(value);
}

// The register counts 512-byte units in its low 15 bits, so 0x10 means byte 8192.
uint64_t FortygigHmcBlock::object_base(HmcObject type, unsigned function) const {
    return static_cast<uint64_t>(get(kObjectBase[static_cast<unsigned>(type)] + 4 * function) & 0x7FFFu) * 512u;
}

uint32_t FortygigHmcBlock::object_count(HmcObject type, unsigned function) const {
    return get(kObjectCount[static_cast<unsigned>(type)] + 4 * function);
}

uint64_t FortygigHmcBlock::object_size(HmcObject type) const {
    // Indexed by HmcObject, so the order must follow the enum's values.
    static constexpr uint32_t kSizes[4] = {kTxSize, kRxSize, kFcoeContextSize, kFcoeFilterSize};
    const uint32_t exponent = get(kSizes[static_cast<unsigned>(type)]);
    // An exponent of 7 gives 128 bytes. Shifting by 64 or more is undefined, so such an exponent
    // gives size 0.
    return exponent < 64 ? 1ull << exponent : 0;
}

std::optional<uint64_t> FortygigHmcBlock::resolve(uint64_t offset) {
    const auto found = segments_.find(static_cast<uint32_t>(offset / kSegmentBytes));
    if (found == segments_.end() || !found->second.valid())
        return std::nullopt;
    const Segment& segment = found->second;
    if (segment.direct())
        return segment.address() + offset % kSegmentBytes;
    // Offset 0x201234 falls in segment 1, slot 1, at 0x234 within the page.
    const uint64_t slot = (offset / kPageBytes) % 512;
    uint64_t descriptor = 0;
    if (!dma_->read64(segment.address() + 8 * slot, descriptor) || (descriptor & 1) == 0)
        return std::nullopt;
    // The low 12 bits of the descriptor are flags, not address.
    return (descriptor & ~0xFFFull) + offset % kPageBytes;
}

// On failure, runs already copied stay in the buffer, so its contents count only when this returns
// true. An empty range succeeds.
bool FortygigHmcBlock::read(uint64_t offset, std::span<uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const uint64_t at = offset + done;
        // Each run stops at a page boundary because the next page may lie anywhere: 32 bytes from
        // offset 0xFF0 are read as 16 and 16.
        const size_t run = static_cast<size_t>(std::min<uint64_t>(bytes.size() - done, kPageBytes - at % kPageBytes));
        const std::optional<uint64_t> address = resolve(at);
        if (!address || !dma_->read(*address, bytes.data() + done, run))
            return false;
        done += run;
    }
    return true;
}

} // namespace sim
