// The gigabit module's receive-side scaling and receive filters: the
// hardware's limits, the redirection table, the hash key and the RSS
// enable, the five-tuple filters and the EtherType filter.
#include "ombrel_i.h"

namespace ombrel_rss {

constexpr UINT32 kRedirectionTable = 0x5C00; // 32 registers, 4 entries each
// The key follows the redirection table directly: 32 registers of four bytes from 0x5C00 end at
// 0x5C7F.
constexpr UINT32 kHashKey = 0x5C80;          // 10 registers, 40 bytes
constexpr UINT32 kMrqc = OMBREL_REG_MRQC;
constexpr UINT32 kRxChecksumControl = 0x5000;
constexpr UINT32 kTupleQueue = 0x59E0;      // + 4n: queue and protocol control
constexpr UINT32 kTupleImmediate = 0x5A80;  // + 4n: destination port and priority
constexpr UINT32 kTupleExtension = 0x5AA0;  // + 4n
constexpr UINT32 kEtherTypeFilter = 0x5CB0; // + 4n
constexpr UINT32 kBcnControl = 0xB200;
constexpr UINT32 kBcnTxControl = 0x35A4;

constexpr UINT32 kRedirectionEntries = 128;
constexpr UINT32 kRssEnable = 0x00330002;
constexpr UINT32 kRxChecksumRss = 1u << 13;
constexpr UINT32 kEtherTypeFilters = 8;
constexpr UINT16 kCongestionNotification = 0x8886;

constexpr UINT32 kTupleProtocolMask = 1u << 28;
constexpr UINT32 kTupleQueueEnable = 1u << 8;
constexpr UINT32 kTuplePortBypass = 1u << 17;

// The IP protocol number of a five-tuple protocol type (TCP, UDP, SCTP).
UINT32 ProtocolNumber(UINT8 Type) {
    switch (Type) {
    case 0:
        return 6;
    case 1:
        return 17;
    case 2:
        return 132;
    // An unknown type yields 0, which the filter set-up merges in like any other number; no error
    // is raised.
    default:
        return 0;
    }
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) { return _HuxReadMacReg(Handle, Offset); }
// The write's status is dropped, so the set-up routines built on this report success even if a
// register write was refused.
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

} // namespace ombrel_rss

HUX_STATUS _HuxOmbrelGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* RdTableEntries) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (QueueCount == nullptr || RdTableEntries == nullptr)
        return HUX_INVALID_PARAMETER;
    // With VMDq on, only *QueueCount is written. A caller that reads the table size must
    // initialize it beforehand, as _HuxOmbrelSetupRssRedirectionTable does.
    if (Handle->RssInfo.VmdqEnabled) {
        *QueueCount = 0;
        return HUX_SUCCESS;
    }
    // Type 68 has four queues, type 69 two, and any other type is given eight.
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    *QueueCount = mac_type == 68 ? 4u : mac_type == 69 ? 2u : 8u;
    *RdTableEntries = ombrel_rss::kRedirectionEntries;
    return HUX_SUCCESS;
}

UINT32 _HuxOmbrelGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    // Masking with 0x7C both picks the register and wraps the index at 128. Index 70 reads 0x5C00
    // + 0x44 and shifts by 16, as 70 & 3 is 2; index 130 wraps to entry 2. The low four bits of
    // the entry are the queue.
    const UINT32 value = ombrel_rss::Read(Handle, ombrel_rss::kRedirectionTable + (Index & 0x7Cu));
    return (value >> (8 * (Index & 3u))) & 0xFu;
}

HUX_STATUS _HuxOmbrelSetupRssRedirectionTable(HUX_ADAPTER_HANDLE Handle) {
    UINT32 queues = 0;
    UINT32 entries = 0;
    // A failed query is treated like zero queues: no table is written and the routine still
    // returns success. The zero check that follows also protects the modulo below.
    if (_HuxGetRssHwSpecs(Handle, &queues, &entries) != HUX_SUCCESS)
        queues = 0;
    // Without a queue to spread to (VMDq on) there is no table to build.
    if (queues == 0)
        return HUX_SUCCESS;
    for (UINT32 reg = 0; reg < ombrel_rss::kRedirectionEntries / 4; ++reg) {
        UINT32 value = 0;
        // Entries are dealt to the queues in turn, the lowest entry in the lowest byte. With eight
        // queues, register 1 holds entries 4 to 7 and becomes 0x07060504; with two queues every
        // register is 0x01000100.
        for (UINT32 byte = 0; byte < 4; ++byte)
            value |= ((4 * reg + byte) % queues) << (8 * byte);
        ombrel_rss::Write(Handle, ombrel_rss::kRedirectionTable + 4 * reg, value);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Disabling zeroes the whole MRQC register but clears just one bit of the checksum control.
    // The redirection table and the key are left in place, and enabling writes them anew.
    if (!Enable) {
        ombrel_rss::Write(Handle, ombrel_rss::kMrqc, 0);
        ombrel_rss::Write(Handle, ombrel_rss::kRxChecksumControl,
                          ombrel_rss::Read(Handle, ombrel_rss::kRxChecksumControl) & ~ombrel_rss::kRxChecksumRss);
        return HUX_SUCCESS;
    }
    (void)_HuxOmbrelSetupRssRedirectionTable(Handle);
    // Blocks the caller for 100 ms between writing the redirection table and enabling RSS, so this
    // should not be called where waiting is forbidden.
    HuxDelayMilliseconds(100);
    // Merged into the current value so that other MRQC bits survive, unlike the disable path.
    ombrel_rss::Write(Handle, ombrel_rss::kMrqc, ombrel_rss::Read(Handle, ombrel_rss::kMrqc) | ombrel_rss::kRssEnable);
    // Each register takes four key bytes, the first in the lowest byte: bytes 4 to 7 go to 0x5C84
    // with byte 4 in bits 0 to 7. The length must stay a multiple of four, or the last bytes would
    // not be loaded.
    for (UINT32 reg = 0; reg < kHuxRssKeyBytes / 4; ++reg) {
        UINT32 value = 0;
        for (UINT32 byte = 0; byte < 4; ++byte)
            value |= static_cast<UINT32>(HuxRssRandomKey[4 * reg + byte]) << (8 * byte);
        ombrel_rss::Write(Handle, ombrel_rss::kHashKey + 4 * reg, value);
    }
    ombrel_rss::Write(Handle, ombrel_rss::kRxChecksumControl,
                      ombrel_rss::Read(Handle, ombrel_rss::kRxChecksumControl) | ombrel_rss::kRxChecksumRss);
    return HUX_SUCCESS;
}

// The defaults flag is ignored, since the key and table are always built the same way.
HUX_STATUS _HuxOmbrelSetupRssOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN, BOOLEAN Enable) {
    return _HuxOmbrelSetupRss(Handle, Enable);
}

void _HuxOmbrelDisableTupleFilter(HUX_ADAPTER_HANDLE Handle, UINT32 Filter) {
    // Zeroing this register also drops the queue enable bit. The other two registers are only
    // partly cleared: the masks keep bits 17 to 27 of the immediate register, and bits 19 to 31 of
    // the extension. Filter is not range-checked, so callers must stay below the adapter's filter
    // count.
    ombrel_rss::Write(Handle, ombrel_rss::kTupleQueue + 4 * Filter, 0);
    ombrel_rss::Write(Handle, ombrel_rss::kTupleImmediate + 4 * Filter,
                      ombrel_rss::Read(Handle, ombrel_rss::kTupleImmediate + 4 * Filter) & 0x0FFE0000u);
    ombrel_rss::Write(Handle, ombrel_rss::kTupleExtension + 4 * Filter,
                      ombrel_rss::Read(Handle, ombrel_rss::kTupleExtension + 4 * Filter) & 0xFFF80000u);
}

HUX_STATUS _HuxOmbrelSetupTupleFilters(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY, "In function _HuxOmbrelSetupTupleFilters\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 filters = HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_TUPLE);
    // BOOLEAN can hold values other than 0 and 1; those are refused before any filter is changed.
    if (Enable != FALSE && Enable != TRUE)
        return HUX_OS_INIT_FAILED;
    if (!Enable) {
        for (UINT32 i = 0; i < filters; ++i)
            _HuxOmbrelDisableTupleFilter(Handle, i);
        return HUX_SUCCESS;
    }
    // FilterInfo must hold at least as many entries as the adapter has tuple filters, because the
    // loop below has no other end mark.
    const HUX_5TUPLE_INFO& info = Handle->FiveTupleInfo;
    if (info.FilterInfo == nullptr)
        return HUX_OS_INIT_FAILED;
    // Runs before the loop so that entries the loop skips end up cleared and not left with their
    // earlier programming.
    if (info.DeleteAll)
        for (UINT32 i = 0; i < filters; ++i)
            _HuxOmbrelDisableTupleFilter(Handle, i);
    for (UINT32 i = 0; i < filters; ++i) {
        const HUX_5TUPLE_FILTER_INFO& filter = info.FilterInfo[i];
        if (filter.Disable == 1) {
            _HuxOmbrelDisableTupleFilter(Handle, i);
            continue;
        }
        // A zero destination port marks an unused entry. It is skipped, not disabled, so its
        // hardware filter keeps what it had unless DeleteAll was set.
        if (filter.Disable != 0 || filter.DestPort == 0)
            continue;
        UINT32 queue = ombrel_rss::Read(Handle, ombrel_rss::kTupleQueue + 4 * i) & ~ombrel_rss::kTupleProtocolMask;
        queue |= ombrel_rss::ProtocolNumber(filter.ProtocolType);
        if (filter.Mask & 0x10u)
            queue |= ombrel_rss::kTupleProtocolMask;
        if (filter.QueueEnable == 1)
            queue |= ombrel_rss::kTupleQueueEnable;
        queue |= static_cast<UINT32>(filter.RxQueue) << 16;
        ombrel_rss::Write(Handle, ombrel_rss::kTupleQueue + 4 * i, queue);
        // Swaps the two port bytes into network order: port 80, 0x0050, is written as 0x5000.
        const UINT32 port = static_cast<UINT32>(((filter.DestPort & 0xFFu) << 8) | (filter.DestPort >> 8));
        // The mask keeps bits 18 to 27 and so drops the old port bypass bit, which is set again
        // only if the entry asks for it. Priority lands in bits 29 to 31, so only its low three
        // bits count.
        UINT32 immediate = (ombrel_rss::Read(Handle, ombrel_rss::kTupleImmediate + 4 * i) & 0x0FFC0000u) | port |
                           static_cast<UINT32>(filter.Priority) << 29;
        if (filter.Mask & 0x8u)
            immediate |= ombrel_rss::kTuplePortBypass;
        ombrel_rss::Write(Handle, ombrel_rss::kTupleImmediate + 4 * i, immediate);
        ombrel_rss::Write(Handle, ombrel_rss::kTupleExtension + 4 * i,
                          ombrel_rss::Read(Handle, ombrel_rss::kTupleExtension + 4 * i) | 0x00081FFFu);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupTupleOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN, BOOLEAN Enable) {
    return _HuxOmbrelSetupTupleFilters(Handle, Enable);
}

HUX_STATUS _HuxOmbrelEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                        BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 queues = HuxGetRxQueueCount(Handle);
    // The zero test on the queue count also protects the modulo below.
    if (_HuxOmbrelMacType(Handle) != 62 || queues == 0 || HuxGetFilterCount(Handle, HUX_HW_FILTER_TYPE_ETHERTYPE) == 0)
        return HUX_NOT_IMPLEMENTED;
    // Numbers beyond the eight filters wrap around: filter 9 uses filter 1, at 0x5CB4. The queue
    // is reduced likewise, so queue 5 of 4 becomes queue 1.
    const UINT32 filter = ombrel_rss::kEtherTypeFilter + 4 * (FilterNumber % ombrel_rss::kEtherTypeFilters);
    const UINT32 queue = static_cast<UINT32>(RxQueue % queues) << 16;
    // The two BCN registers are not per filter, so disabling clears them whichever filter number
    // is given.
    if (!Enable) {
        ombrel_rss::Write(Handle, ombrel_rss::kBcnControl, 0);
        ombrel_rss::Write(Handle, ombrel_rss::kBcnTxControl, 0);
        ombrel_rss::Write(Handle, filter, 0);
    } else if (Ethertype == ombrel_rss::kCongestionNotification) {
        ombrel_rss::Write(Handle, ombrel_rss::kBcnControl, 0x88860001u);
        ombrel_rss::Write(Handle, ombrel_rss::kBcnTxControl, 3);
        HuxMaskedDebugPrint(OMBREL_DEBUG_SWITCHES, "Queue %d and filter %d for BCN\n", RxQueue, FilterNumber);
        // Differs from the general case in more than the EtherType: bit 28 is set here as well.
        ombrel_rss::Write(Handle, filter, 0xB4008886u | queue);
    } else {
        // EtherType 0x88F7 on queue 1 gives 0xA40188F7.
        ombrel_rss::Write(Handle, filter, 0xA4000000u | queue | Ethertype);
    }
    return HUX_SUCCESS;
}
