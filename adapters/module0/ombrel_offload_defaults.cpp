// The offload defaults the full initialisation sets on the types that have
// the offloads: the time-synchronisation parameters and the tuple-filter
// defaults, and the hardware's filter counts they rest on. The offloads'
// own set-ups are not part of this file.
#include <cstring>

#include "ombrel_i.h"

UINT32 _HuxOmbrelGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type) {
    switch (Type) {
    case HUX_HW_FILTER_TYPE_ETHERTYPE:
        return 8;
    case HUX_HW_FILTER_TYPE_TUPLE:
        return _HuxOmbrelMacType(Handle) >= 64 ? 8u : 0u;
    default:
        return 0;
    }
}

HUX_STATUS _HuxOmbrelSetupTimesyncDefaults(HUX_ADAPTER_HANDLE Handle) {
    HUX_TIMESYNC_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.Mode = HUX_TIMESYNC_MASTER;
    info.SystemTimerResolution.Value = 1;
    info.SystemTimerResolution.Unit =
        _HuxOmbrelMacType(Handle) >= 64 ? HUX_TIMESYNC_NANOSECONDS : HUX_TIMESYNC_FEMTOSECONDS;
    info.EnableSdpClock = FALSE;
    return HuxSetTimesyncParams(Handle, &info);
}

HUX_STATUS _HuxOmbrelSetupTupleDefaults(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 count = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_TUPLE);
    if (count == 0)
        return HUX_SUCCESS;
    auto* filters = static_cast<HUX_5TUPLE_FILTER_INFO*>(HUX_ALLOC(sizeof(HUX_5TUPLE_FILTER_INFO) * count));
    if (filters == nullptr)
        return HUX_SUCCESS;
    std::memset(filters, 0, sizeof(HUX_5TUPLE_FILTER_INFO) * count);
    HUX_5TUPLE_FILTER_INFO& first = filters[0];
    first.Disable = 1;
    first.SourceIpaddress = 20;
    first.DestIpaddress = 21;
    first.SourcePort = 20;
    first.DestPort = 21;
    first.ProtocolType = 0;
    first.RxQueue = 1;
    first.Mask = 0;
    first.Priority = 1;
    first.QueueEnable = 1;
    HUX_5TUPLE_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.DeleteAll = TRUE;
    info.FilterInfo = filters;
    (void)HuxSetTupleParams(Handle, &info, TRUE);
    HUX_FREE(filters);
    return HUX_SUCCESS;
}
