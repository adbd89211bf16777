// The protocol engine's counters of one HMC function as 64-bit running
// totals: nine 32-bit and twenty-six 64-bit wrapping counters in the
// register window, read by kernel copies of 4 and 8 bytes.
#include "rumbel_ctrl.h"

// Turns wrapping hardware counters into 64-bit totals that keep growing. Each read takes the
// register's present value, adds its distance from the previous reading to the total and remembers
// the new reading, so the device structure carries both numbers from call to call.
// rumbel_device_init_pestat has to run first, because the read-all routine goes through the copied
// table of functions. rumbel_hw_stat_init must follow before any read, since it stores the
// register base and offsets and takes the first readings as the starting point.
const rumbel_device_pestat_ops iw_device_pestat_ops = {
    .iw_hw_stat_init = rumbel_hw_stat_init,
    .iw_hw_stat_read_32 = rumbel_hw_stat_read_32,
    .iw_hw_stat_read_64 = rumbel_hw_stat_read_64,
    .iw_hw_stat_read_all = rumbel_hw_stat_read_all,
    .iw_hw_stat_refresh_all = rumbel_hw_stat_refresh_all,
};

namespace rumbel_ctrl_stats {

constexpr UINT32 kVfOffset = 0x8000;
constexpr UINT32 kNoRegister = 0; // the IPv6 transmitted-multicast counter has none: it reads 0

constexpr UINT32 kOffsets32[RUMBEL_HW_STAT_INDEX_MAX_32] = {
    0x10600, 0x10700, 0x12E00, 0x11200, 0x11300, 0x12F00, 0x13600, 0x13200, 0x13300,
};
constexpr UINT32 kOffsets64[RUMBEL_HW_STAT_INDEX_MAX_64] = {
    0x10200, 0x10400, 0x10800, 0x10C00, 0x11A00, 0x11C00, 0x11E00,     0x12200, 0x10E00,
    0x11000, 0x11400, 0x11800, 0x12400, 0x12600, 0x12800, kNoRegister, 0x13000, 0x13400,
    0x13E00, 0x14000, 0x13C00, 0x14400, 0x14600, 0x14200, 0x14800,     0x14A00,
};

UINT64 Read32(const rumbel_dev_pestat* devstat, UINT32 index) {
    UINT32 value = 0;
    // The mask rounds the offset down to a multiple of 4, the width of the copy; Read64 does the
    // same with 8.
    const UINT32 offset = devstat->hw_stat_offsets.stat_offset_32[index] & ~3u;
    (void)HuxKtoUMemcpy(&value, devstat->hw->hw_addr + offset, sizeof(value));
    return value;
}

UINT64 Read64(const rumbel_dev_pestat* devstat, UINT32 index) {
    const UINT32 offset = devstat->hw_stat_offsets.stat_offset_64[index];
    if (offset == kNoRegister)
        return 0;
    UINT64 value = 0;
    (void)HuxKtoUMemcpy(&value, devstat->hw->hw_addr + (offset & ~7u), sizeof(value));
    return value;
}

// A counter that went backwards wrapped or was reset: all of its new value
// is new traffic.
UINT64 Accumulate(UINT64& total, UINT64& last, UINT64 now) {
    // With a last reading of 100 and a new one of 130 the total grows by 30; with 500 and then 40
    // it grows by 40.
    total += now >= last ? now - last : now;
    last = now;
    return total;
}

} // namespace rumbel_ctrl_stats

rumbel_status_code rumbel_device_init_pestat(rumbel_dev_pestat* devstat) {
    devstat->signature = RUMBEL_DEV_SIGNATURE;
    devstat->ops = iw_device_pestat_ops;
    return RUMBEL_SUCCESS;
}

void rumbel_hw_stat_init(rumbel_dev_pestat* devstat, UINT8 fcn_idx, rumbel_hw* hw, BOOLEAN is_pf) {
    devstat->hw = hw;
    // For a virtual function with index 3 the first 32-bit counter lies at 0x10600 + 0x8000 + 4 *
    // 3 = 0x1860C.
    const UINT32 base = is_pf ? 0 : rumbel_ctrl_stats::kVfOffset;
    for (UINT32 i = 0; i < RUMBEL_HW_STAT_INDEX_MAX_32; ++i)
        devstat->hw_stat_offsets.stat_offset_32[i] = rumbel_ctrl_stats::kOffsets32[i] + base + 4u * fcn_idx;
    // The missing register keeps its marker unshifted: with a base or index added, Read64 would no
    // longer recognise it and would read some other register.
    for (UINT32 i = 0; i < RUMBEL_HW_STAT_INDEX_MAX_64; ++i)
        devstat->hw_stat_offsets.stat_offset_64[i] = rumbel_ctrl_stats::kOffsets64[i] == rumbel_ctrl_stats::kNoRegister
                                                         ? rumbel_ctrl_stats::kNoRegister
                                                         : rumbel_ctrl_stats::kOffsets64[i] + base + 8u * fcn_idx;
    // The first readings need the offsets and the hw pointer set above. They make traffic counted
    // before this call part of the baseline instead of the totals.
    for (UINT32 i = 0; i < RUMBEL_HW_STAT_INDEX_MAX_64; ++i)
        devstat->last_read_hw_stats.stat_value_64[i] = rumbel_ctrl_stats::Read64(devstat, i);
    for (UINT32 i = 0; i < RUMBEL_HW_STAT_INDEX_MAX_32; ++i) {
        UINT64& slot = devstat->last_read_hw_stats.stat_value_32[i];
        slot = (slot & ~0xFFFFFFFFull) | rumbel_ctrl_stats::Read32(devstat, i);
    }
}

void rumbel_hw_stat_read_32(rumbel_dev_pestat* devstat, rumbel_hw_stat_index_32b index, UINT64* value) {
    *value = rumbel_ctrl_stats::Accumulate(devstat->hw_stats.stat_value_32[index],
                                           devstat->last_read_hw_stats.stat_value_32[index],
                                           rumbel_ctrl_stats::Read32(devstat, index));
}

void rumbel_hw_stat_read_64(rumbel_dev_pestat* devstat, rumbel_hw_stat_index_64b index, UINT64* value) {
    *value = rumbel_ctrl_stats::Accumulate(devstat->hw_stats.stat_value_64[index],
                                           devstat->last_read_hw_stats.stat_value_64[index],
                                           rumbel_ctrl_stats::Read64(devstat, index));
}

void rumbel_hw_stat_read_all(rumbel_dev_pestat* devstat, rumbel_dev_hw_stats* stat_values) {
    for (UINT32 i = 0; i < RUMBEL_HW_STAT_INDEX_MAX_32; ++i)
        devstat->ops.iw_hw_stat_read_32(devstat, static_cast<rumbel_hw_stat_index_32b>(i),
                                        &stat_values->stat_value_32[i]);
    for (UINT32 i = 0; i < RUMBEL_HW_STAT_INDEX_MAX_64; ++i)
        devstat->ops.iw_hw_stat_read_64(devstat, static_cast<rumbel_hw_stat_index_64b>(i),
                                        &stat_values->stat_value_64[i]);
}

// The values are thrown away, but the totals in the device structure move on. A counter that wraps
// and passes its last reading between two calls loses a full turn, so calls must come often
// enough.
void rumbel_hw_stat_refresh_all(rumbel_dev_pestat* devstat) {
    rumbel_dev_hw_stats dropped;
    rumbel_hw_stat_read_all(devstat, &dropped);
}
