/*
 * Keeps port and VSI traffic counters as 64-bit totals in a map keyed by each counter's low
 * register offset. Locate is the single decoder from a register offset to its counter, width and
 * half; reads, direct sets and increments all rely on it. The event methods classify a frame by
 * destination and, for ports, by size, then call add, which wraps the total at the counter's
 * width. Offsets that decode to no counter read 0 and take no updates.
 */
#include "fortygig_statistics.h"

#include <algorithm>
#include <optional>

namespace sim {

namespace {

// The end is exclusive; it bounds both the decoder and the register row built from the same pair.
constexpr uint32_t kPortFirst = 0x300000, kPortEnd = 0x300A20;

// The port counters of the 0x300000 region that have a high register.
constexpr uint32_t kPortWide[] = {
    FortygigStatisticsBlock::kRxBytes,     FortygigStatisticsBlock::kRxUnicast,   FortygigStatisticsBlock::kRxMulticast,
    FortygigStatisticsBlock::kRxBroadcast, FortygigStatisticsBlock::kTxBytes,     FortygigStatisticsBlock::kTxUnicast,
    FortygigStatisticsBlock::kTxMulticast, FortygigStatisticsBlock::kTxBroadcast, FortygigStatisticsBlock::kRxSizeBig,
    FortygigStatisticsBlock::kTxSizeBig,
};
// The port counters of the region that are 32 bits.
constexpr uint32_t kPortNarrow[] = {0x300020, 0x300040, 0x300060, 0x300080, 0x3000A0, 0x3000C0, 0x3000E0, 0x300100,
                                    0x300120, 0x300140, 0x300160, 0x300560, 0x300580, 0x300600, 0x300980, 0x3009A0};
// Priority flow-control counters: eight 32-bit counters 32 bytes apart.
constexpr uint32_t kPortPriority[] = {0x300180, 0x300280, 0x300380, 0x300780, 0x300880};

// Stride and width are independent: some 32-bit counters still sit 8 bytes apart, which leaves an
// unused word after each.
struct VsiCounter {
    uint32_t base;
    uint32_t stride; // per VSI number
    unsigned width;
};
constexpr VsiCounter kVsiCounters[] = {
    {FortygigStatisticsBlock::kVsiTxBytes, 8, 48},     {FortygigStatisticsBlock::kVsiTxUnicast, 8, 48},
    {FortygigStatisticsBlock::kVsiTxMulticast, 8, 48}, {FortygigStatisticsBlock::kVsiTxBroadcast, 8, 48},
    {FortygigStatisticsBlock::kVsiRxBytes, 8, 48},     {FortygigStatisticsBlock::kVsiRxUnicast, 8, 48},
    {FortygigStatisticsBlock::kVsiRxMulticast, 8, 48}, {FortygigStatisticsBlock::kVsiRxBroadcast, 8, 48},
    {FortygigStatisticsBlock::kVsiRxDiscards, 8, 32},  {FortygigStatisticsBlock::kVsiRxUnknown, 8, 32},
    {FortygigStatisticsBlock::kVsiTxErrors, 4, 32},
};

bool Contains(std::span<const uint32_t> list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The width of the port counter whose port-0 register is `base`.
unsigned PortWidth(uint32_t base) {
    // The caller has already cleared the low five bits, so an exact match is enough whichever port
    // was addressed.
    if (Contains(kPortWide, base))
        return 48;
    // The five lower size bins are spaced evenly and can be computed; the top bin is found through
    // the wide list instead.
    for (unsigned k = 0; k < 5; ++k)
        if (base == FortygigStatisticsBlock::kRxSize64 + k * FortygigStatisticsBlock::kSizeStride ||
            base == FortygigStatisticsBlock::kTxSize64 + k * FortygigStatisticsBlock::kSizeStride)
            return 48;
    if (Contains(kPortNarrow, base))
        return 32;
    // Eight counters at 32 bytes span 256 bytes, so the first group runs from 0x300180 up to but
    // not including 0x300280.
    for (const uint32_t first : kPortPriority)
        if (base >= first && base < first + 8 * 32)
            return 32;
    // Zero means no counter lives here, and the decoder turns it into an empty result.
    return 0;
}

struct Located {
    uint32_t low; // the counter's (low) register
    unsigned width;
    bool high; // the offset is the high register
};

// Finds the counter behind an offset, or nothing for a gap, for the unused upper word of a 32-bit
// counter or for an offset outside the known ranges.
std::optional<Located> Locate(uint32_t offset) {
    if (offset >= kPortFirst && offset < kPortEnd) {
        // A 32-byte group holds one counter for four ports, 8 bytes each. Offset 0x30002C splits
        // into base 0x300020 and within 0xC, the upper word of port 1's slot; that base is a
        // 32-bit counter, so the result is empty.
        const uint32_t base = offset & ~31u, within = offset & 31u;
        const unsigned width = PortWidth(base);
        const uint32_t low = offset & ~7u;
        if (width == 48)
            return Located{low, 48, (within & 4u) != 0};
        if (width == 32 && (within & 4u) == 0)
            return Located{low, 32, false};
        return std::nullopt;
    }
    // These counters lie outside the main port region and are spaced 8 bytes per port, with only
    // the first word of each slot in use.
    if (offset >= FortygigStatisticsBlock::kTxDiscards &&
        offset < FortygigStatisticsBlock::kTxDiscards + 8 * FortygigStatisticsBlock::kPorts)
        return (offset & 7u) == 0 ? std::optional<Located>(Located{offset, 32, false}) : std::nullopt;
    for (const VsiCounter& c : kVsiCounters) {
        if (offset < c.base || offset >= c.base + c.stride * FortygigStatisticsBlock::kVsis)
            continue;
        // The remainder tells which word of the VSI's slot was hit. With stride 8, an offset 28
        // bytes past the base gives within 4 and a low register at 24, the high half for VSI 3.
        const uint32_t within = (offset - c.base) % c.stride;
        const uint32_t low = offset - within;
        if (c.width == 48)
            return Located{low, 48, within == 4};
        return within == 0 ? std::optional<Located>(Located{low, 32, false}) : std::nullopt;
    }
    return std::nullopt;
}

// The test for 64 avoids a shift by the full width of the type, which is undefined in C++.
uint64_t Mask(unsigned width) { return width >= 64 ? ~0ull : (1ull << width) - 1; }

bool Broadcast(std::span<const uint8_t> frame) {
    return frame.size() >= 6 && std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
}

// The destination's kind: 0 unicast, 1 multicast, 2 broadcast.
unsigned Kind(std::span<const uint8_t> frame) {
    // Broadcast has to be tested first, since its first byte also carries the multicast bit. A
    // frame under six bytes is never broadcast, and an empty one counts as unicast.
    if (Broadcast(frame))
        return 2;
    return !frame.empty() && (frame[0] & 1u) != 0 ? 1 : 0;
}

// The size bin's offset from the first bin's register.
uint32_t SizeBin(size_t bytes, uint32_t first, uint32_t big) {
    // Limits are inclusive: 64 bytes falls in the first bin, 65 in the second, and 1024 or more in
    // the big one.
    constexpr size_t kLimits[] = {64, 127, 255, 511, 1023};
    for (unsigned k = 0; k < 5; ++k)
        if (bytes <= kLimits[k])
            return first + k * FortygigStatisticsBlock::kSizeStride;
    return big;
}

} // namespace

// clang-format off
const RegisterSpec FortygigStatisticsBlock::kRows[] = {
    {.name = "GLPRT_STATS", .offset = kPortFirst, .access = Access::ReadOnly, .driven = true,
     .count = (kPortEnd - kPortFirst) / 4, .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLPRT_TDOLD", .offset = kTxDiscards, .access = Access::ReadOnly, .driven = true, .count = kPorts,
     .stride = 8, .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_GOTC", .offset = kVsiTxBytes, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_UPTC", .offset = kVsiTxUnicast, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_MPTC", .offset = kVsiTxMulticast, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_BPTC", .offset = kVsiTxBroadcast, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_TEPC", .offset = kVsiTxErrors, .access = Access::ReadOnly, .driven = true, .count = kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_GORC", .offset = kVsiRxBytes, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_UPRC", .offset = kVsiRxUnicast, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_MPRC", .offset = kVsiRxMulticast, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_BPRC", .offset = kVsiRxBroadcast, .access = Access::ReadOnly, .driven = true, .count = 2 * kVsis,
     .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_RDPC", .offset = kVsiRxDiscards, .access = Access::ReadOnly, .driven = true, .count = kVsis,
     .stride = 8, .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
    {.name = "GLV_RUPP", .offset = kVsiRxUnknown, .access = Access::ReadOnly, .driven = true, .count = kVsis,
     .stride = 8, .on_read = read_hook<&FortygigStatisticsBlock::read_counter>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigStatisticsBlock::rows() const { return kRows; }

// Nonzero only when the offset is exactly a counter's low register. Comparing with the located low
// register rejects unaligned offsets, which the decoder may round down, so the map never gains a
// key that reads would not look up.
unsigned FortygigStatisticsBlock::width(uint32_t offset) {
    const std::optional<Located> found = Locate(offset);
    return found && !found->high && found->low == offset ? found->width : 0;
}

uint64_t FortygigStatisticsBlock::value(uint32_t offset) const {
    const auto found = values_.find(offset);
    return found == values_.end() ? 0 : found->second;
}

void FortygigStatisticsBlock::set_value(uint32_t offset, uint64_t value) {
    const unsigned bits = width(offset);
    // High halves and unknown offsets are ignored without notice; a value too large for the
    // counter loses its upper bits.
    if (bits != 0)
        values_[offset] = value & Mask(bits);
}

// Masking after the sum makes the counter roll over: a 48-bit counter at 0xFFFFFFFFFFFF plus 1
// becomes 0.
void FortygigStatisticsBlock::add(uint32_t offset, uint64_t amount) {
    const unsigned bits = width(offset);
    if (bits != 0)
        values_[offset] = (value(offset) + amount) & Mask(bits);
}

uint32_t FortygigStatisticsBlock::read_counter(uint32_t offset, uint32_t) {
    const std::optional<Located> found = Locate(offset);
    if (!found)
        return 0;
    // Both halves come from the same stored total: 0x123456789ABC reads as 0x56789ABC low and
    // 0x1234 high. Nothing is latched between the two reads, so an update in between shows in the
    // second.
    const uint64_t v = value(found->low);
    return static_cast<uint32_t>(found->high ? v >> 32 : v);
}

void FortygigStatisticsBlock::port_sent(unsigned port, std::span<const uint8_t> frame) {
    // A port number beyond the range wraps around to an existing port rather than being dropped.
    const uint32_t p = 8u * (port % kPorts);
    // The added four bytes match the length of an Ethernet frame check sequence, so a 60-byte
    // frame counts as 64 and lands in the first size bin.
    const size_t bytes = frame.size() + 4;
    add(kTxBytes + p, bytes);
    add(SizeBin(bytes, kTxSize64, kTxSizeBig) + p, 1);
    // Relies on the unicast, multicast and broadcast registers lying one size stride apart in that
    // order; kind 2 moves two strides on.
    add(kTxUnicast + Kind(frame) * kSizeStride + p, 1);
}

void FortygigStatisticsBlock::port_received(unsigned port, std::span<const uint8_t> frame) {
    const uint32_t p = 8u * (port % kPorts);
    const size_t bytes = frame.size() + 4;
    add(kRxBytes + p, bytes);
    add(SizeBin(bytes, kRxSize64, kRxSizeBig) + p, 1);
    // The same spacing is assumed for the receive registers, so moving one of them in the header
    // would send counts elsewhere.
    add(kRxUnicast + Kind(frame) * kSizeStride + p, 1);
}

void FortygigStatisticsBlock::vsi_sent(unsigned vsi, std::span<const uint8_t> frame) {
    // An out-of-range VSI is skipped, not wrapped, because its offset would run past this
    // counter's block and could hit another one.
    if (vsi >= kVsis)
        return;
    const uint32_t v = 8u * vsi;
    constexpr uint32_t kKinds[] = {kVsiTxUnicast, kVsiTxMulticast, kVsiTxBroadcast};
    // VSI byte counts take the frame size as given, without the four bytes the port counters add.
    add(kVsiTxBytes + v, frame.size());
    add(kKinds[Kind(frame)] + v, 1);
}

void FortygigStatisticsBlock::vsi_received(unsigned vsi, std::span<const uint8_t> frame) {
    if (vsi >= kVsis)
        return;
    const uint32_t v = 8u * vsi;
    // Indexed by the destination kind, so the order must stay unicast, multicast, broadcast.
    constexpr uint32_t kKinds[] = {kVsiRxUnicast, kVsiRxMulticast, kVsiRxBroadcast};
    add(kVsiRxBytes + v, frame.size());
    add(kKinds[Kind(frame)] + v, 1);
}

// Counts one frame whatever its size; the byte and kind counters are left alone.
void FortygigStatisticsBlock::vsi_discarded(unsigned vsi) {
    if (vsi < kVsis)
        add(kVsiRxDiscards + 8u * vsi, 1);
}

} // namespace sim
