// Receive-steering filters of the 10-gigabit family from the second
// generation on: the 128 five-tuple filters, the eight Ethertype filters
// (with the congestion-notification frames' own set-up), the filter counts
// the flow director's filters, and the check whether a MAC address is
// received on a queue.
#include <cstring>

#include "quorin_fdir.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_filters {

// These counts are what _HuxQuorinGetFilterCount reports. The set-up loops run up to the count
// they get back and use the loop number both as index into the caller's filter array and as filter
// number in the hardware.
constexpr UINT32 kEthertypeFilters = 8;
constexpr UINT32 kTupleFilters = 128;
constexpr UINT32 kFlowDirectorFilters = 8191;

// Each of the five tuple register blocks is an array of 32-bit registers, with filter n at base +
// 4 * n. 128 filters fill 0x200 bytes, exactly the distance to the next block, so a filter number
// of 128 would land in the neighbouring block.
constexpr UINT32 kTupleSource = 0x0E000;
constexpr UINT32 kTupleDestination = 0x0E200;
constexpr UINT32 kTuplePorts = 0x0E400;
constexpr UINT32 kTupleControl = 0x0E600;
constexpr UINT32 kTupleQueue = 0x0E800;
// Seven bits, 21 to 27. Writers clear the field first and then OR in the new queue, so the
// register's other bits survive.
constexpr UINT32 kTupleQueueField = 0x7Fu << 21;

constexpr UINT32 kEthertypeFilter = 0x05128;
constexpr UINT32 kEthertypeQueue = 0x0EC00;
// The same seven-bit queue number as in the tuple filters, but at bits 16 to 22.
constexpr UINT32 kEthertypeQueueField = 0x7Fu << 16;
constexpr UINT32 kEthertypeEnable = 0x80000000;
constexpr UINT32 kCongestionEthertype = 0x8886;
constexpr UINT32 kCongestionControl = 0x08B00;
constexpr UINT32 kCongestionTagControl = 0x04A90;

// The status is dropped. A read that fails without storing anything comes back as 0, which callers
// cannot tell from a register that holds 0.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Reverses all four bytes, so 0x0A000001 becomes 0x0100000A. Applying it twice gives the original
// value.
UINT32 Reversed(UINT32 Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// The operands are promoted to int before shifting, so the cast is needed to drop the bits above
// 15: 0x1234 becomes 0x3412.
UINT16 Swapped(UINT16 Value) { return static_cast<UINT16>(Value >> 8 | Value << 8); }

constexpr UINT32 kFlowDirectorInitControl = 3;
constexpr UINT32 kCloudFilterMode = 0x400000;
constexpr UINT32 kFlowDirectorRemove = 2;

// The "common" word of the signature hash: the input's dwords 1-13 folded.
quorin_atr_hash_dword SignatureCommon(const quorin_atr_input& Input) {
    // Dword 0 is left out because SignatureFlow passes it to the hash function on its own. The
    // folding is XOR, so two equal dwords cancel each other out.
    quorin_atr_hash_dword common = {};
    for (UINT32 i = 1; i < 14; ++i)
        common.dword ^= Input.dword_stream[i];
    return common;
}

quorin_atr_hash_dword SignatureFlow(const quorin_atr_input& Input) {
    quorin_atr_hash_dword flow = {};
    flow.dword = Input.dword_stream[0];
    return flow;
}

// The input flow type of a filter's flow type (none: left as it is).
bool FlowTypeOf(UINT8 FlowType, UINT8& Result) {
    // Types 10 to 12 map to the results of 0 to 2 with bit 0x10 added, for example 0 to 0x02 and
    // 10 to 0x12. Type 13 yields the bare 0x10. For other types Result is not written, so the
    // caller must test the return value before using it.
    switch (FlowType) {
    case 0:
        Result = 0x02;
        return true;
    case 1:
        Result = 0x01;
        return true;
    case 2:
        Result = 0x03;
        return true;
    case 10:
        Result = 0x12;
        return true;
    case 11:
        Result = 0x11;
        return true;
    case 12:
        Result = 0x13;
        return true;
    case 13:
        Result = 0x10;
        return true;
    default:
        return false;
    }
}

} // namespace quorin_i_filters

UINT32 _HuxQuorinGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type) {
    // Relies on the order of the MAC type enumeration: everything up to and including kMacGesmaro
    // reports no filters. A count of 0 also turns the set-up loops into no-ops.
    if (Handle->HuxMacType <= kMacGesmaro)
        return 0;
    switch (Type) {
    case HUX_HW_FILTER_TYPE_ETHERTYPE:
        return quorin_i_filters::kEthertypeFilters;
    case HUX_HW_FILTER_TYPE_TUPLE:
        return quorin_i_filters::kTupleFilters;
    case HUX_HW_FILTER_TYPE_FLOW_DIRECTION:
        return quorin_i_filters::kFlowDirectorFilters;
    default:
        return 0;
    }
}

// ---- five-tuple filters -----------------------------------------------------------------------

void _HuxQuorinDisable5TupleFilter(HUX_ADAPTER_HANDLE Handle, UINT32 FilterNumber) {
    // Registers are four bytes apart, so filter 5 sits at offset 20 and its control register at
    // 0x0E614. FilterNumber is not checked here; callers keep it below the tuple filter count.
    const UINT32 n = 4 * FilterNumber;
    quorin_i_filters::Write(Handle, quorin_i_filters::kTupleQueue + n,
                            quorin_i_filters::Read(Handle, quorin_i_filters::kTupleQueue + n) &
                                ~quorin_i_filters::kTupleQueueField);
    // Control goes to 0 before the addresses and ports, so bits 30 and 31 are already gone when
    // the match fields are wiped.
    quorin_i_filters::Write(Handle, quorin_i_filters::kTupleControl + n, 0);
    quorin_i_filters::Write(Handle, quorin_i_filters::kTupleSource + n, 0);
    quorin_i_filters::Write(Handle, quorin_i_filters::kTupleDestination + n, 0);
    quorin_i_filters::Write(Handle, quorin_i_filters::kTuplePorts + n, 0);
}

HUX_STATUS _HuxQuorinSetupTupleFilters(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(0x10000, "In function _HuxQuorinSetupTupleFilters\n");
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_TUPLE);
    const HUX_5TUPLE_INFO& info = Handle->FiveTupleInfo;
    // Enable is compared with FALSE here and with TRUE below, so any other value ends in
    // kInitializationFailed. Switching off comes before the check of FilterInfo and therefore
    // needs no filter array.
    if (Enable == FALSE) {
        for (UINT32 n = 0; n < count; ++n)
            _HuxQuorinDisable5TupleFilter(Handle, n);
        return HUX_SUCCESS;
    }
    if (Enable != TRUE || info.FilterInfo == nullptr)
        return kInitializationFailed;
    // Clearing first matters for entries the loop below skips: with DeleteAll they end up empty,
    // without it they keep their earlier contents.
    if (info.DeleteAll)
        for (UINT32 n = 0; n < count; ++n)
            _HuxQuorinDisable5TupleFilter(Handle, n);
    for (UINT32 n = 0; n < count; ++n) {
        // FilterInfo must hold at least count entries, since the entry's position is the hardware
        // filter number.
        const HUX_5TUPLE_FILTER_INFO& filter = info.FilterInfo[n];
        if (filter.Disable) {
            _HuxQuorinDisable5TupleFilter(Handle, n);
            continue;
        }
        // A filter without a source address is left as it is.
        if (filter.SourceIpaddress == 0)
            continue;
        quorin_i_filters::Write(Handle, quorin_i_filters::kTupleSource + 4 * n,
                                quorin_i_filters::Reversed(filter.SourceIpaddress));
        quorin_i_filters::Write(Handle, quorin_i_filters::kTupleDestination + 4 * n,
                                quorin_i_filters::Reversed(filter.DestIpaddress));
        // The destination port takes the upper half and the source port the lower, each
        // byte-swapped. Source 20 and destination 21 give 0x15001400.
        quorin_i_filters::Write(Handle, quorin_i_filters::kTuplePorts + 4 * n,
                                static_cast<UINT32>(quorin_i_filters::Swapped(filter.DestPort)) << 16 |
                                    quorin_i_filters::Swapped(filter.SourcePort));
        // Protocol goes to bits 0-1, priority to bits 2-4, the mask to bits 25-29, and bit 30 is
        // set for every programmed filter. Protocol 0, priority 1 and mask 0 give 0x40000004, or
        // 0xC0000004 with QueueEnable.
        UINT32 control =
            (filter.ProtocolType & 0x3u) | (filter.Priority & 0x7u) << 2 | (filter.Mask & 0x1Fu) << 25 | 0x40000000u;
        if (filter.QueueEnable)
            control |= 0x80000000u;
        quorin_i_filters::Write(Handle, quorin_i_filters::kTupleControl + 4 * n, control);
        // Only the queue field is replaced; the remaining bits are read back and written again
        // unchanged.
        const UINT32 queue =
            quorin_i_filters::Read(Handle, quorin_i_filters::kTupleQueue + 4 * n) & ~quorin_i_filters::kTupleQueueField;
        quorin_i_filters::Write(Handle, quorin_i_filters::kTupleQueue + 4 * n, queue | (filter.RxQueue & 0x7Fu) << 21);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupTupleDefaults(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_TUPLE);
    HUX_5TUPLE_INFO info = {};
    info.DeleteAll = TRUE;
    // The core copies the filters into the adapter; this array is only
    // the hand-over.
    auto* filters = static_cast<HUX_5TUPLE_FILTER_INFO*>(HUX_ALLOC(count * sizeof(HUX_5TUPLE_FILTER_INFO)));
    // Without memory the defaults are not handed over, yet the caller still gets HUX_SUCCESS. The
    // result of HuxSetTupleParams is dropped in the same way.
    if (filters == nullptr)
        return HUX_SUCCESS;
    if (count > 0) {
        HUX_5TUPLE_FILTER_INFO& first = filters[0];
        // With Disable set, _HuxQuorinSetupTupleFilters clears this slot and never programs the
        // addresses and ports below.
        first.Disable = TRUE;
        first.SourceIpaddress = 20;
        first.DestIpaddress = 21;
        first.SourcePort = 20;
        first.DestPort = 21;
        first.ProtocolType = 0;
        first.RxQueue = 1;
        first.Mask = 0;
        first.Priority = 1;
        first.QueueEnable = TRUE;
    }
    info.FilterInfo = filters;
    (void)HuxSetTupleParams(Handle, &info, TRUE);
    HUX_FREE(filters);
    return HUX_SUCCESS;
}

// ---- flow director -----------------------------------------------------------------------------

void _HuxQuorinDisableFDFilter(HUX_ADAPTER_HANDLE Handle, quorin_atr_input* Input, UINT16 SoftId,
                               BOOLEAN PerfectMatch) {
    UINT32 hash;
    // A perfect filter is identified by soft ID and bucket hash, a signature filter by its hash
    // alone, so SoftId has no effect in the other branch. PerfectMatch must therefore agree with
    // the mode the filter was added in.
    if (PerfectMatch == TRUE) {
        quorin_atr_input mask;
        std::memset(&mask, 0, sizeof(mask));
        quorin_atr_compute_perfect_hash_halbrine(Input, &mask);
        // The bucket hash is read from Input after the hash call, hence the non-const pointer.
        // Soft ID 5 with bucket hash 0x1A2B gives 0x00051A2B.
        hash = static_cast<UINT32>(SoftId) << 16 | Input->formatted.bkt_hash;
    } else {
        hash = quorin_atr_compute_sig_hash_halbrine(quorin_i_filters::SignatureFlow(*Input),
                                                    quorin_i_filters::SignatureCommon(*Input));
    }
    // The hash has to be in place before the command, because the remove command refers to the
    // filter named there.
    quorin_i_filters::Write(Handle, QUORIN_FDIRHASH, hash);
    quorin_i_filters::Write(Handle, QUORIN_FDIRCMD, quorin_i_filters::kFlowDirectorRemove);
}

HUX_STATUS _HuxQuorinSetupFDFilters(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(0x10000, "In function _HuxQuorinSetupFlowDirectorFilters\n");
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    const HUX_FLOWDIRECTOR_INFO& info = Handle->FDInfo;
    // Switching off resets the tables as a whole instead of removing filters one at a time, so
    // FilterInfo may be null here.
    if (Enable == FALSE) {
        (void)quorin_reinit_fdir_tables_halbrine(hw);
        return HUX_SUCCESS;
    }
    if (Enable != TRUE || info.FilterInfo == nullptr)
        return kInitializationFailed;

    // One input and one mask serve every filter of the call: what a filter
    // leaves unset stays as the one before left it.
    quorin_atr_input input;
    quorin_atr_input mask;
    std::memset(&input, 0, sizeof(input));
    // The mask starts with every bit set, and a field the filter leaves at zero gets its mask
    // cleared below. Pool, VLAN and bucket hash are masked out from the start.
    std::memset(&mask, 0xFF, sizeof(mask));
    mask.formatted.vm_pool = 0;
    mask.formatted.vlan_id = 0;
    mask.formatted.bkt_hash = 0;

    if (info.DeleteAll)
        (void)quorin_reinit_fdir_tables_halbrine(hw);
    // The first entry decides the mode for the whole call; FilterMode of later entries is not
    // looked at.
    const BOOLEAN cloud = info.FilterInfo[0].FilterMode == quorin_i_filters::kCloudFilterMode ? TRUE : FALSE;
    const bool perfect = info.PerfectMatch == TRUE;
    if (perfect)
        (void)quorin_init_fdir_perfect_halbrine(hw, quorin_i_filters::kFlowDirectorInitControl, cloud);
    else
        (void)quorin_init_fdir_signature_halbrine(hw, quorin_i_filters::kFlowDirectorInitControl);

    // The index doubles as the soft ID of perfect filters. With 8191 filters the highest is 8190,
    // which fits the UINT16 casts below.
    for (UINT32 n = 0; n < count; ++n) {
        const HUX_FLOWDIRECTOR_FILTER_INFO& filter = info.FilterInfo[n];
        const HUX_ATR_INPUT& flow = filter.FlowId;
        auto& in = input.formatted;
        auto& m = mask.formatted;
        // Only the last of the address words is used, byte-reversed into the first word of the
        // input.
        if (flow.SourceIp[3] != 0)
            in.src_ip[0] = quorin_i_filters::Reversed(flow.SourceIp[3]);
        else
            m.src_ip[0] = 0;
        if (flow.DestIp[3] != 0)
            in.dst_ip[0] = quorin_i_filters::Reversed(flow.DestIp[3]);
        else
            m.dst_ip[0] = 0;
        // Unlike the addresses, a port of 0 does not clear its mask here.
        in.src_port = quorin_i_filters::Swapped(flow.SourcePort);
        in.dst_port = quorin_i_filters::Swapped(flow.DestPort);
        UINT8 flow_type = 0;
        if (quorin_i_filters::FlowTypeOf(flow.FlowType, flow_type)) {
            in.flow_type = flow_type;
            // For this flow type the ports are taken out of the comparison.
            if (flow.FlowType == 13) {
                m.src_port = 0;
                m.dst_port = 0;
            }
        }
        in.vlan_id = 0;
        if (flow.FlexBytes != 0)
            in.flex_bytes = quorin_i_filters::Swapped(flow.FlexBytes);
        else
            m.flex_bytes = 0;
        if (cloud) {
            if (flow.InnerMac[0] != 0)
                in.inner_mac[0] = flow.InnerMac[0];
            else
                m.inner_mac[0] = 0;
            if (flow.TunnelType != 0)
                in.tunnel_type = quorin_i_filters::Swapped(flow.TunnelType);
            else
                m.tunnel_type = 0;
            if (flow.TniVni != 0)
                in.tni_vni = quorin_i_filters::Reversed(flow.TniVni);
            else
                m.tni_vni = 0;
        }
        // Only the perfect filter takes the mask. The signature filter hashes the whole input,
        // including fields that were masked out above.
        if (filter.Disable == FALSE) {
            if (perfect)
                (void)quorin_fdir_add_perfect_filter_halbrine(hw, &input, &mask, static_cast<UINT16>(n), filter.RxQueue,
                                                              cloud);
            else
                quorin_fdir_add_signature_filter_halbrine(hw, quorin_i_filters::SignatureFlow(input),
                                                          quorin_i_filters::SignatureCommon(input), filter.RxQueue);
        } else if (filter.Disable == TRUE) {
            _HuxQuorinDisableFDFilter(Handle, &input, static_cast<UINT16>(n), info.PerfectMatch);
        }
    }
    return HUX_SUCCESS;
}

// ---- Ethertype filters -------------------------------------------------------------------------

HUX_STATUS _HuxQuorinEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                        BOOLEAN Enable) {
    const UINT32 filters = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_ETHERTYPE);
    const UINT32 queues = HuxGetRxQueueCount(Handle);
    // This check must stay ahead of the two remainders below, which would otherwise divide by
    // zero.
    if (Handle->HuxMacType <= kMacGesmaro || filters == 0 || queues == 0)
        return kNotImplemented;
    // Numbers out of range wrap around instead of failing: with eight filters, filter 9 becomes
    // filter 1. The queue wraps in the same way.
    const UINT32 f = FilterNumber % filters;
    const UINT32 q = RxQueue % queues;
    // Switching off ignores Ethertype and leaves the filter's queue register as it is; the enable
    // bit disappears with the filter register.
    if (!Enable) {
        quorin_i_filters::Write(Handle, quorin_i_filters::kCongestionControl, 0);
        quorin_i_filters::Write(Handle, quorin_i_filters::kCongestionTagControl, 0);
        quorin_i_filters::Write(Handle, quorin_i_filters::kEthertypeFilter + 4 * f, 0);
        return HUX_SUCCESS;
    }
    if (Ethertype == quorin_i_filters::kCongestionEthertype) {
        // Congestion-notification frames: their tag and their filter.
        quorin_i_filters::Write(Handle, quorin_i_filters::kCongestionControl,
                                quorin_i_filters::Read(Handle, quorin_i_filters::kCongestionControl) |
                                    quorin_i_filters::kCongestionEthertype << 16);
        quorin_i_filters::Write(
            Handle, quorin_i_filters::kCongestionTagControl,
            (quorin_i_filters::Read(Handle, quorin_i_filters::kCongestionTagControl) & ~0x80000000u) | 0xFF);
        HuxMaskedDebugPrint(0x100000, "Queue %d and filter %d for BCN\n", static_cast<int>(q), static_cast<int>(f));
        // This is the enable bit plus bit 28, which ordinary Ethertypes do not get, so the
        // register ends up as 0x90008886.
        quorin_i_filters::Write(Handle, quorin_i_filters::kEthertypeFilter + 4 * f,
                                0x90000000u | quorin_i_filters::kCongestionEthertype);
    } else {
        quorin_i_filters::Write(Handle, quorin_i_filters::kEthertypeFilter + 4 * f,
                                quorin_i_filters::kEthertypeEnable | Ethertype);
    }
    // Clears the old queue before the new one is merged in; otherwise the bits of both numbers
    // would mix. Queue 3 adds 0x80030000 to whatever else the register holds.
    const UINT32 select = quorin_i_filters::Read(Handle, quorin_i_filters::kEthertypeQueue + 4 * f) &
                          ~quorin_i_filters::kEthertypeQueueField;
    quorin_i_filters::Write(Handle, quorin_i_filters::kEthertypeQueue + 4 * f, select | 0x80000000u | q << 16);
    return HUX_SUCCESS;
}

// ---- a MAC address on a queue ---------------------------------------------------------------

BOOLEAN _HuxQuorinCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue) {
    UINT32 pools = 0;
    UINT32 per_pool = 1;
    BOOLEAN contiguous = FALSE;
    (void)HuxGetNoOfVmdqPoolsSupported(Handle, &pools, &per_pool, &contiguous);
    // Queue is divided by this value below, so a reported 0 is treated as one queue per pool.
    if (per_pool == 0)
        per_pool = 1;
    const bool first_generation = Handle->HuxMacType <= kMacGesmaro;
    bool pool_matched = false;
    for (UINT32 i = 0; i < HuxGetNumberOfRarEntries(Handle); ++i) {
        UINT8 address[6] = {};
        UINT64 pools_of_entry = 0;
        BOOLEAN valid = FALSE;
        (void)HuxGetRarEntry(Handle, i, address, &pools_of_entry, &valid);
        bool pool_test;
        // Here the entry's pool value is compared as a plain number, while later generations treat
        // it as a bitmap with one bit per pool.
        if (first_generation) {
            pool_test = pools_of_entry == Queue || pools_of_entry == Queue % per_pool;
        } else {
            // With four queues per pool, queue 9 belongs to pool 2 (bit 0x4) if the pools are
            // contiguous, and otherwise to pool 1 (bit 0x2).
            const UINT32 pool = contiguous ? Queue / per_pool : Queue % per_pool;
            // The limit guards the shift, since shifting a 64-bit value by 64 or more is
            // undefined.
            pool_test = pool < 64 && ((pools_of_entry >> pool) & 1) != 0;
        }
        // Once an entry has passed the pool test, every later one is
        // compared too.
        if (pool_test)
            pool_matched = true;
        if (!pool_matched)
            continue;
        // Starting from the valid flag lets an invalid entry skip the byte comparison and never
        // match, even for an all-zero address.
        bool same = valid != FALSE;
        for (UINT32 b = 0; b < 6 && same; ++b)
            same = address[b] == MacAdr[b];
        if (same)
            return TRUE;
    }
    return FALSE;
}
