// The checked sizes and positions: a run inside its region at each edge, and
// the values that wrap a 16-, 32- or 64-bit sum or product refused.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/huxbounds.h"

namespace bounds_test {

struct RangeRow {
    uint64_t offset, length, size;
    bool inside;
};

TEST(Bounds, ARunIsInsideOnlyWhenItsEndDoesNotPassTheRegion) {
    const RangeRow rows[] = {
        {0, 0, 0, true},                   // empty run in an empty region
        {0, 16, 16, true},                 // the whole region
        {16, 0, 16, true},                 // empty run at the end
        {15, 1, 16, true},                 // last unit
        {15, 2, 16, false},                // one past
        {17, 0, 16, false},                // starts past the end
        {0xFFFF, 4, 0x8000, false},        // what wraps to 3 in 16 bits
        {0xFFFFFFFC, 8, 0x1000, false},    // what wraps to 4 in 32 bits
        {UINT64_MAX, 2, 0x1000, false},    // what wraps to 1 in 64 bits
        {4, UINT64_MAX, 0x1000, false},    // a length that wraps the sum
        {UINT64_MAX, 0, UINT64_MAX, true}, // the top of the widest region
    };
    for (const RangeRow& row : rows) {
        EXPECT_EQ(_HuxRangeInside(row.offset, row.length, row.size), row.inside)
            << row.offset << " + " << row.length << " in " << row.size;
        uint64_t end = 7;
        EXPECT_EQ(_HuxCheckedEnd(row.offset, row.length, row.size, &end), row.inside);
        EXPECT_EQ(end, row.inside ? row.offset + row.length : 7u);
    }
    EXPECT_TRUE(_HuxIndexInside(0, 1));
    EXPECT_FALSE(_HuxIndexInside(1, 1));
    EXPECT_FALSE(_HuxIndexInside(0, 0));
}

TEST(Bounds, AnArraySizeIsRefusedWhenItsProductOverflowsPassesItsLimitOrAnySizeT) {
    size_t bytes = 3;
    // The firmware's queue count that wraps 56 * count to 24 bytes at 32 bits.
    EXPECT_FALSE(_HuxCheckedArraySize(0x4924925, 56, 64 * 56, &bytes));
    EXPECT_EQ(bytes, 3u);
    EXPECT_FALSE(_HuxCheckedArraySize(UINT64_MAX, 2, UINT64_MAX, &bytes));
    EXPECT_FALSE(_HuxCheckedArraySize(65, 56, 64 * 56, &bytes));
    if (SIZE_MAX == UINT32_MAX) {
        // A product that a 32-bit size_t cannot hold, whatever the limit.
        EXPECT_FALSE(_HuxCheckedArraySize(0x100000000ull, 1, UINT64_MAX, &bytes));
    }
    EXPECT_EQ(bytes, 3u);
    ASSERT_TRUE(_HuxCheckedArraySize(64, 56, 64 * 56, &bytes));
    EXPECT_EQ(bytes, 64u * 56u);
    ASSERT_TRUE(_HuxCheckedArraySize(0, 56, 0, &bytes));
    EXPECT_EQ(bytes, 0u);
}

static_assert(_HuxRangeInside(0xFFFE, 2, 0x10000) && !_HuxRangeInside(0xFFFF, 2, 0x10000));

} // namespace bounds_test
