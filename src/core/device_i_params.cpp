// The parameter blocks of the adapter record that the diagnostic offload and
// time-sync tests set and the modules read: offload capabilities and mode,
// flow-director and 5-tuple filter sets with their generated "do not match"
// filters, IPsec associations, MACsec keys, RSS, TSO and time sync.
#include <cstring>

#include "device_i.h"
#include "device_i_dispatch.h"

// ---------------------------------------------------------------------------
// Offloads
// ---------------------------------------------------------------------------

HUX_OFFLOAD_CAPABILITIES HuxGetOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? Handle->OffloadInfo.SupportedOffload : 0u;
}

// An invalid handle also reads as 0, so a caller cannot tell it from an adapter with no offload
// enabled.
HUX_OFFLOAD_CAPABILITIES HuxGetOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? Handle->OffloadInfo.EnabledOffload : 0u;
}

// Every requested bit must be supported, not just one of them. With SupportedOffload 0x5, asking
// for 0x4 gives TRUE, but 0x6 gives FALSE because 0x5 & 0x6 leaves only 0x4. Asking for 0 gives
// TRUE on a valid handle.
BOOLEAN HuxIsOffloadCapable(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offloads) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    return (Handle->OffloadInfo.SupportedOffload & Offloads) == Offloads ? TRUE : FALSE;
}

// The same all-bits test, made against the mode that HuxSetOffloadMode last recorded, so an
// offload can be capable here and still not enabled.
BOOLEAN HuxIsOffloadEnabled(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offloads) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    return (Handle->OffloadInfo.EnabledOffload & Offloads) == Offloads ? TRUE : FALSE;
}

// Mode is the complete new set, not bits to add. To switch on one more offload, a caller has to
// pass the current mode with that bit ORed in.
HUX_STATUS HuxSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Mode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    HUX_OFFLOAD_INFORMATION& info = Handle->OffloadInfo;
    // Nothing would change in these cases, so the module is not called.
    if ((Mode == 0 && info.SupportedOffload == 0) || Mode == info.EnabledOffload)
        return HUX_SUCCESS;
    // A single unsupported bit rejects the whole request and leaves the enabled mode as it was.
    // With 0x6 supported, mode 0xA leaves 0x8 after the mask and is refused.
    if ((Mode & ~info.SupportedOffload) != 0)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncSetOffloadMode, HUX_NOT_IMPLEMENTED, Handle, Mode);
    // A mode the module could not set leaves no offload enabled.
    info.EnabledOffload = status == 0 ? Mode : 0u;
    return status;
}

// The module sets up the arbiter first, and the offload mode follows only if that worked. Enabling
// makes HUX_OFFLOAD_DBC the whole mode, and any Enable value other than TRUE requests mode 0.
HUX_STATUS HuxSetHwDceArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, UINT32* NumberOfUserPriorities) {
    if (!_HuxIsHandleValid(Handle) || NumberOfUserPriorities == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncSetHwDceArbiterConfiguration,
                                            HUX_NOT_IMPLEMENTED, Handle, Enable, NumberOfUserPriorities);
    if (status != 0)
        return status;
    (void)HuxSetOffloadMode(Handle, Enable == TRUE ? HUX_OFFLOAD_DBC : 0u);
    // The result of the mode change is dropped on purpose, so success here speaks for the arbiter
    // call alone. HuxIsOffloadEnabled tells whether the mode took effect.
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* Data) {
    if (!_HuxIsHandleValid(Handle) || Data == nullptr)
        return HUX_INVALID_PARAMETER;
    // Clearing first means that fields the module does not fill, or a call that fails early, leave
    // zeros instead of the caller's old bytes.
    std::memset(Data, 0, sizeof(*Data));
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetBosquilData, HUX_NOT_IMPLEMENTED, Handle, Data);
}

// ---------------------------------------------------------------------------
// Filter sets
// ---------------------------------------------------------------------------

namespace {

// The offsets that spread the generated "do not match" addresses and ports.
constexpr UINT16 kDoNotMatchOffsets[8] = {1, 7, 11, 13, 17, 19, 23, 29};
// Upper bound on the candidates tried, so the search ends even when the caller's filters clash
// with a great many of them. Past j = 2183 the 16-bit values wrap, so this range also revisits low
// numbers.
constexpr UINT32 kFlowDirectorCandidates = 8000;
// Small enough that no candidate wraps: the last one, j = 1999, gives a = 60029 and b = 60001.
constexpr UINT32 kTupleCandidates = 2000;
// MAC types above this have no protocol field in their 5-tuple filters.
constexpr HUX_MAC_TYPE kLastTupleProtocolMacType = 63;

// Candidate j of the generator, in 16-bit arithmetic.
void Candidate(UINT32 j, UINT16& a, UINT16& b) {
    // Each step moves the base by 30, and b takes the offset after the one a uses, so a and b
    // always differ. j = 0 gives 31 and 37, j = 1 gives 67 and 71, and j = 7 gives 269 and 241
    // because the offset index returns to 0. At j = 2184 the sum for a is 65551, which the cast
    // cuts to 15.
    a = static_cast<UINT16>(30 * j + 30 + kDoNotMatchOffsets[j % 8]);
    b = static_cast<UINT16>(30 * j + 30 + kDoNotMatchOffsets[(j + 1) % 8]);
}

// Has the parameter list that SetFilterParams expects of its clash test, so it can be passed there
// directly. With Count 0 nothing clashes.
bool ClashesWithFlowDirector(const HUX_FLOWDIRECTOR_FILTER_INFO* Filters, UINT32 Count, UINT16 a, UINT16 b) {
    for (UINT32 i = 0; i < Count; ++i) {
        const HUX_ATR_INPUT& flow = Filters[i].FlowId;
        if (flow.SourceIp[0] == a || flow.DestIp[0] == b || flow.SourcePort == a || flow.DestPort == b)
            return true;
    }
    return false;
}

// One equal field is enough to reject the pair: a is held against the source address and port, b
// against the destination ones. A filter with source port 31 therefore rules out candidate 0,
// whatever its other fields hold.
bool ClashesWithTuple(const HUX_5TUPLE_FILTER_INFO* Filters, UINT32 Count, UINT16 a, UINT16 b) {
    for (UINT32 i = 0; i < Count; ++i) {
        const HUX_5TUPLE_FILTER_INFO& filter = Filters[i];
        if (filter.SourceIpaddress == a || filter.DestIpaddress == b || filter.SourcePort == a || filter.DestPort == b)
            return true;
    }
    return false;
}

} // namespace

namespace {

// Hands a filter set to the caller: the record as the adapter holds it, the
// caller's own filter array kept and filled from the adapter's.
template <typename Info> HUX_STATUS GetFilterParams(const Info& Own, Info* Params, UINT32 Count) {
    // Saved before the record is copied, because the structure assignment overwrites this pointer
    // with the adapter's own. Without the save and restore, the caller would lose its array and
    // end up pointing into the adapter's storage.
    auto* const callers = Params->FilterInfo;
    *Params = Own;
    Params->FilterInfo = callers;
    // The caller's array must have room for Count entries, as its size cannot be checked here. A
    // null array on either side skips the copy and the call still succeeds, which lets a caller
    // fetch just the plain fields.
    if (callers != nullptr && Own.FilterInfo != nullptr)
        std::memcpy(callers, Own.FilterInfo, Count * sizeof(*callers));
    return HUX_SUCCESS;
}

} // namespace

// The filter count comes from HuxGetFilterCount, so the caller should size Params->FilterInfo by
// that same count. FilterInfo must be null or a real array before the call, never left
// uninitialised.
HUX_STATUS HuxGetFDParams(HUX_ADAPTER_HANDLE Handle, HUX_FLOWDIRECTOR_INFO* Params) {
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    if (!_HuxIsHandleValid(Handle) || Params == nullptr)
        return HUX_INVALID_PARAMETER;
    return GetFilterParams(Handle->FDInfo, Params, count);
}

// Follows the same contract as HuxGetFDParams, with the count of the tuple filter type.
HUX_STATUS HuxGet5TupleParams(HUX_ADAPTER_HANDLE Handle, HUX_5TUPLE_INFO* Params) {
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_TUPLE);
    if (!_HuxIsHandleValid(Handle) || Params == nullptr)
        return HUX_INVALID_PARAMETER;
    return GetFilterParams(Handle->FiveTupleInfo, Params, count);
}

namespace {

// Sets a filter set (flow-director or 5-tuple) in the adapter record: the
// record's filter array is kept (allocated on the first generating call),
// the caller's record copied over it, and with Generate the caller's filters
// copied in and the "do not match" filters generated from the first
// candidates that clash with none of them. Fill writes one generated filter.
template <typename Info, typename Filter, typename Clash, typename Fill>
HUX_STATUS SetFilterParams(Info& Own, const Info* Params, BOOLEAN Generate, UINT32 Count, UINT32 Candidates,
                           Clash Clashes, Fill FillFilter) {
    // The array belongs to the adapter record and is reused by later calls, so its pointer has to
    // survive the record copy below.
    Filter* filters = Own.FilterInfo;
    if (filters == nullptr) {
        // Only a generating call may create the array. A plain set before the first generating one
        // fails here with the record untouched.
        if (Generate != TRUE)
            return HUX_RESOURCE_ALLOCATION_FAILED;
        filters = static_cast<Filter*>(HUX_ALLOC(Count * sizeof(*filters)));
        if (filters == nullptr)
            return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    // This also copies the caller's DoNotMatchFilter entries. They stay in force without Generate,
    // and with it they supply every field that FillFilter does not write.
    Own = *Params;
    Own.FilterInfo = filters;
    // A plain set ends here: the other fields are new, while the adapter's filter array keeps its
    // earlier contents.
    if (Generate != TRUE)
        return HUX_SUCCESS;
    if (Params->FilterInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    // Has to come before the search, since the clash test reads this copy. The caller's array must
    // hold at least Count filters.
    std::memcpy(filters, Params->FilterInfo, Count * sizeof(*filters));

    UINT32 written = 0;
    // Stops when the slots are full or the candidates run out. In the second case the remaining
    // slots keep what the record copy gave them, and the call still reports success.
    for (UINT32 j = 0; j < Candidates && written < HUX_DO_NOT_MATCH_FILTER_COUNT; ++j) {
        UINT16 a, b;
        Candidate(j, a, b);
        if (Clashes(filters, Count, a, b))
            continue;
        // Slots are indexed by written and not by j, so rejected candidates leave no gaps. If
        // candidate 0 clashes and candidate 1 does not, candidate 1 goes into slot 0.
        FillFilter(Own.DoNotMatchFilter[written], written, a, b);
        ++written;
    }
    return HUX_SUCCESS;
}

} // namespace

// Passes the shared setter the flow-director record, count, clash test and fill routine. Params is
// only read; the adapter keeps its own copy of the filters.
HUX_STATUS HuxSetFDParams(HUX_ADAPTER_HANDLE Handle, HUX_FLOWDIRECTOR_INFO* Params, BOOLEAN Generate) {
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    if (!_HuxIsHandleValid(Handle) || Params == nullptr)
        return HUX_INVALID_PARAMETER;
    // The template types are spelled out because Filter appears in no parameter from which the
    // compiler could deduce it.
    return SetFilterParams<HUX_FLOWDIRECTOR_INFO, HUX_FLOWDIRECTOR_FILTER_INFO>(
        Handle->FDInfo, Params, Generate, count, kFlowDirectorCandidates, ClashesWithFlowDirector,
        [](HUX_FLOWDIRECTOR_FILTER_INFO& Filter, UINT32 Written, UINT16 a, UINT16 b) {
            HUX_ATR_INPUT& flow = Filter.FlowId;
            flow.SourceIp[3] = a;
            flow.DestIp[3] = b;
            flow.SourcePort = a;
            flow.DestPort = b;
            // VLAN id and flex bytes are the same in every generated filter, so the filters differ
            // in their addresses, ports and flow type.
            flow.VlanId = 1;
            flow.FlexBytes = 0x0800;
            // The flow type cycles through 0, 1 and 2 by slot, so slot 4 gets type 1.
            flow.FlowType = static_cast<UINT8>(Written % 3);
        });
}

// The tuple counterpart of HuxSetFDParams, with a shorter candidate range and a protocol field
// that depends on the MAC type.
HUX_STATUS HuxSetTupleParams(HUX_ADAPTER_HANDLE Handle, HUX_5TUPLE_INFO* Params, BOOLEAN Generate) {
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_TUPLE);
    if (!_HuxIsHandleValid(Handle) || Params == nullptr)
        return HUX_INVALID_PARAMETER;
    // Worked out once here and captured by value, so the fill routine needs no handle.
    const bool has_protocol = HuxGetMacType(Handle) <= kLastTupleProtocolMacType;
    return SetFilterParams<HUX_5TUPLE_INFO, HUX_5TUPLE_FILTER_INFO>(
        Handle->FiveTupleInfo, Params, Generate, count, kTupleCandidates, ClashesWithTuple,
        [has_protocol](HUX_5TUPLE_FILTER_INFO& Filter, UINT32 Written, UINT16 a, UINT16 b) {
            Filter.SourceIpaddress = a;
            Filter.DestIpaddress = b;
            Filter.SourcePort = a;
            Filter.DestPort = b;
            // Slots cycle through protocol values 0, 1 and 2 where the MAC type has the field;
            // elsewhere each generated filter gets 0.
            Filter.ProtocolType = has_protocol ? static_cast<UINT8>(Written % 3) : 0;
        });
}

// ---------------------------------------------------------------------------
// IPsec, MACsec, RSS and TSO
// ---------------------------------------------------------------------------

HUX_STATUS HuxGetIpSecParams(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_INFO* Info) {
    const UINT32 count = HuxGetIpSecMaxSecurityAssociations(Handle);
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    // The caller's array pointer must outlive the record copy, as in GetFilterParams. The array,
    // if given, needs room for the maximum number of associations, not just those in use.
    HUX_IPSEC_SA_INFO* const callers = Info->SaInfo;
    *Info = Handle->IpSecInfo;
    Info->SaInfo = callers;
    if (callers != nullptr && Handle->IpSecInfo.SaInfo != nullptr)
        std::memcpy(callers, Handle->IpSecInfo.SaInfo, count * sizeof(HUX_IPSEC_SA_INFO));
    return HUX_SUCCESS;
}

HUX_STATUS HuxSetIpSecParams(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_INFO* Info) {
    const UINT32 count = HuxGetIpSecMaxSecurityAssociations(Handle);
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_IPSEC_INFO& own = Handle->IpSecInfo;
    // The first set allocates room for the maximum number of associations, and later sets reuse
    // it. If the allocation fails, the other fields of the record are still unchanged.
    if (own.SaInfo == nullptr) {
        own.SaInfo = static_cast<HUX_IPSEC_SA_INFO*>(HUX_ALLOC(count * sizeof(HUX_IPSEC_SA_INFO)));
        if (own.SaInfo == nullptr)
            return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    // Kept aside because the assignment below replaces SaInfo with the caller's pointer, which
    // would lose the adapter's allocation and tie the record to caller memory.
    HUX_IPSEC_SA_INFO* const associations = own.SaInfo;
    own = *Info;
    own.SaInfo = associations;
    // Without an association array from the caller, the stored associations stay as they are and
    // only the other fields change.
    if (Info->SaInfo != nullptr)
        std::memcpy(associations, Info->SaInfo, count * sizeof(HUX_IPSEC_SA_INFO));
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetMacSecParams(HUX_ADAPTER_HANDLE Handle, HUX_MACSEC_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    *Info = Handle->MacSecInfo;
    return HUX_SUCCESS;
}

// Replaces the whole record, so a caller changing one field should first fetch the rest with
// HuxGetMacSecParams.
HUX_STATUS HuxSetMacSecParams(HUX_ADAPTER_HANDLE Handle, HUX_MACSEC_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    Handle->MacSecInfo = *Info;
    return HUX_SUCCESS;
}

// The array bound is fixed by kHuxRssKeyBytes: with fewer initialisers the tail would silently
// become zeros, and with more the build would fail.
const UINT8 HuxRssRandomKey[kHuxRssKeyBytes] = {
    0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
    0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
    0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA,
};

// Only stores the settings in the adapter record; no module function is called from here.
HUX_STATUS HuxSetRssParams(HUX_ADAPTER_HANDLE Handle, HUX_RSS_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    Handle->RssInfo = *Info;
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetTsoParams(HUX_ADAPTER_HANDLE Handle, UINT32* Mss) {
    if (!_HuxIsHandleValid(Handle) || Mss == nullptr)
        return HUX_INVALID_PARAMETER;
    *Mss = Handle->TsoInfo.Mss;
    return HUX_SUCCESS;
}

// Takes over Mss alone. Any other field of the caller's record is ignored, matching
// HuxGetTsoParams, which returns just that value.
HUX_STATUS HuxSetTsoParams(HUX_ADAPTER_HANDLE Handle, HUX_TSO_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    Handle->TsoInfo.Mss = Info->Mss;
    return HUX_SUCCESS;
}

// ---------------------------------------------------------------------------
// Time sync
// ---------------------------------------------------------------------------

HUX_STATUS HuxSetTimesyncMode(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_MODE Mode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    Handle->TimesyncInfo.Mode = Mode;
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetTimesyncMode(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_MODE* Mode) {
    if (!_HuxIsHandleValid(Handle) || Mode == nullptr)
        return HUX_INVALID_PARAMETER;
    *Mode = Handle->TimesyncInfo.Mode;
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetTimesyncParams(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    *Info = Handle->TimesyncInfo;
    return HUX_SUCCESS;
}

// Overwrites the whole time-sync record, including the mode, the system timer resolution and the
// SDP fields. Call it before the single-field setters, or their values are lost.
HUX_STATUS HuxSetTimesyncParams(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    Handle->TimesyncInfo = *Info;
    return HUX_SUCCESS;
}

// HuxTimesyncSetupTargetTimeClock measures its period against this resolution, so set it before
// setting up the clock.
HUX_STATUS HuxSetTimesyncSystemTimerResolution(HUX_ADAPTER_HANDLE Handle, UINT64 Value, HUX_TIMESYNC_PERIOD_UNIT Unit) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    Handle->TimesyncInfo.SystemTimerResolution.Value = Value;
    Handle->TimesyncInfo.SystemTimerResolution.Unit = Unit;
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetTimesyncSystemTimerResolution(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD* Period) {
    if (!_HuxIsHandleValid(Handle) || Period == nullptr)
        return HUX_INVALID_PARAMETER;
    *Period = Handle->TimesyncInfo.SystemTimerResolution;
    return HUX_SUCCESS;
}

// Units are neighbours a factor of 1000 apart, femtoseconds (0) to seconds
// (5). The period of frequency F in unit U is found in unit U + 1, stepping
// down to finer units until it comes out whole.
HUX_STATUS _HuxTimesyncConvertFrequency(UINT64 Frequency, HUX_TIMESYNC_PERIOD_UNIT Unit, HUX_TIMESYNC_PERIOD* Period) {
    if (Period == nullptr)
        return HUX_INVALID_PARAMETER;
    // Starts one unit coarser than Unit. Frequency 8 in unit 2 gives 1000 / 8 = 125 in unit 3 at
    // once, while 16 does not divide 1000, so it steps down to 1000000 / 16 = 62500 in unit 2.
    UINT32 unit = static_cast<UINT32>(Unit) + 1;
    UINT64 scaled = 1000;
    Period->Unit = static_cast<HUX_TIMESYNC_PERIOD_UNIT>(unit);
    // Checked before the loop, where a zero frequency would be a division by zero. The period is
    // still filled in, with value 0, for callers that ignore the status.
    if (Frequency == 0) {
        Period->Value = 0;
        return HUX_INVALID_PARAMETER;
    }
    // Unit 0 ends the search even if the division is not whole, and the result is then truncated:
    // frequency 3 in unit 2 ends as 333333333333 in unit 0. Starting from Unit 4, scaled reaches
    // at most 10^18, which fits in 64 bits.
    while (unit != 0 && scaled % Frequency != 0) {
        scaled *= 1000;
        --unit;
    }
    Period->Unit = static_cast<HUX_TIMESYNC_PERIOD_UNIT>(unit);
    Period->Value = scaled / Frequency;
    return HUX_SUCCESS;
}

// Brings both periods to the finer of their two units by rewriting the coarser one in place. Going
// to the finer unit multiplies and so loses no fraction: 125 in unit 3 against 8 in unit 2 becomes
// 125000 in unit 2.
HUX_STATUS _HuxTimesyncConvertPeriod(HUX_TIMESYNC_PERIOD* First, HUX_TIMESYNC_PERIOD* Second) {
    if (First == nullptr || Second == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_TIMESYNC_PERIOD* coarse = First->Unit > Second->Unit ? First : Second;
    const HUX_TIMESYNC_PERIOD* fine = coarse == First ? Second : First;
    while (coarse->Unit > fine->Unit) {
        coarse->Value *= 1000;
        coarse->Unit = static_cast<HUX_TIMESYNC_PERIOD_UNIT>(coarse->Unit - 1);
    }
    return HUX_SUCCESS;
}

// Counts how many Base periods fit into Period, rounding down; neither argument is changed. A base
// of 8 in unit 2 and a period of 125 in unit 3 give 125000 / 8 = 15625. A zero base returns 0
// instead of dividing by zero.
UINT64 _HuxTimesyncCalculateDelay(const HUX_TIMESYNC_PERIOD* Base, const HUX_TIMESYNC_PERIOD* Period) {
    if (Base == nullptr || Period == nullptr || Base->Value == 0)
        return 0;
    UINT64 value = Period->Value;
    for (UINT32 unit = Period->Unit; unit > Base->Unit; --unit)
        value *= 1000;
    for (UINT32 unit = Period->Unit; unit < Base->Unit; ++unit)
        value /= 1000;
    return value / Base->Value;
}

HUX_STATUS HuxTimesyncSetupTargetTimeClock(HUX_ADAPTER_HANDLE Handle, UINT64 Frequency, HUX_TIMESYNC_PERIOD_UNIT Unit,
                                           BOOLEAN EnableSdpClock) {
    constexpr UINT32 kTimesyncMask = 0x100000;
    if (!_HuxIsHandleValid(Handle)) {
        HuxMaskedDebugPrint(kTimesyncMask, "Sdp Delay = %d\n", 0);
        return HUX_INVALID_PARAMETER;
    }
    HUX_TIMESYNC_INFO& info = Handle->TimesyncInfo;
    HUX_TIMESYNC_PERIOD period = {};
    (void)_HuxTimesyncConvertFrequency(Frequency, Unit, &period);
    // A copy, because the unit conversion may rewrite either argument and the stored timer
    // resolution must keep its own unit.
    HUX_TIMESYNC_PERIOD resolution = info.SystemTimerResolution;
    (void)_HuxTimesyncConvertPeriod(&period, &resolution);
    // Half the period, counted in timer ticks.
    const UINT64 delay = _HuxTimesyncCalculateDelay(&resolution, &period) >> 1;
    HUX_STATUS status;
    // The plain values can be compared because both now have the same unit. A period shorter than
    // one timer tick cannot be timed. Frequency 8 in unit 2 with a resolution of 8 in unit 2 gives
    // 125000 against 8, and a delay of 15625 >> 1 = 7812.
    if (period.Value >= resolution.Value) {
        info.SdpPeriod = period;
        info.SdpDelay = delay;
        info.EnableSdpClock = EnableSdpClock;
        status = HUX_SUCCESS;
    } else {
        // A refused period switches the clock off and clears the delay, but SdpPeriod keeps its
        // earlier value.
        info.EnableSdpClock = FALSE;
        info.SdpDelay = 0;
        status = HUX_INVALID_PARAMETER;
    }
    // The cast matches the %d in the format. It affects the log line only; the stored delay keeps
    // its full width.
    HuxMaskedDebugPrint(kTimesyncMask, "Sdp Delay = %d\n", static_cast<int>(info.SdpDelay));
    return status;
}
