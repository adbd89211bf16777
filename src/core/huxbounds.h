// The one way the library checks a size or a position that it did not choose
// itself: a count, an offset or a length given by a device, its firmware, an
// NVM or flash image, a machine file or a caller.
//
// Such a value is never trusted to be small. Each routine takes its operands
// as 64-bit numbers (every 8-, 16- and 32-bit value widens into one without
// loss), computes without any sum or product that can wrap, and answers
// whether the value fits what it is about to size or index. On the 32-bit
// product a size_t is 32 bits wide: a product of two firmware counts that
// wraps there would allocate a small block and then be indexed as if it were
// large, so a size is also refused when it does not fit a size_t.
//
// A caller checks first and uses the value only on a true answer:
//
//   size_t bytes;
//   if (!_HuxCheckedArraySize(Count, sizeof(QUEUE), kMaxQueueBytes, &bytes))
//       return HUX_INVALID_PARAMETER;
//   Queues = _HuxAllocateMemory(bytes, ...);
//
//   if (!_HuxRangeInside(Offset, Length, ImageWords))   // [Offset, Offset + Length)
//       return ...;
#pragma once

#include <cstddef>
#include <cstdint>

// True when the run of Length units that starts at Offset lies wholly inside
// a region of Size units: Offset + Length <= Size, computed so that no sum
// wraps back into the region. An empty run at the region's end is inside.
constexpr bool _HuxRangeInside(uint64_t Offset, uint64_t Length, uint64_t Size) {
    return Offset <= Size && Length <= Size - Offset;
}

// True when Index names one of Count entries (0 to Count - 1).
constexpr bool _HuxIndexInside(uint64_t Index, uint64_t Count) { return Index < Count; }

// The bytes that Count elements of ElementSize bytes each take, given in
// *Bytes when the product neither overflows nor passes Limit and fits a
// size_t; false otherwise, with *Bytes left as it was. Limit is the most the
// caller will allocate or index for this value (what the thing it sizes can
// hold at most).
constexpr bool _HuxCheckedArraySize(uint64_t Count, uint64_t ElementSize, uint64_t Limit, size_t* Bytes) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(Count, ElementSize, &product)) {
        return false;
    }
    if (product > Limit || product > SIZE_MAX) {
        return false;
    }
    *Bytes = static_cast<size_t>(product);
    return true;
}

// The end of the run [Offset, Offset + Length), given in *End when it does
// not pass Size; false otherwise. For walks that go on from a position an
// image gives them.
constexpr bool _HuxCheckedEnd(uint64_t Offset, uint64_t Length, uint64_t Size, uint64_t* End) {
    if (!_HuxRangeInside(Offset, Length, Size)) {
        return false;
    }
    *End = Offset + Length;
    return true;
}
