// The gigabit module's statistics: the 32-bit counters of the controller
// clear when read, so each refresh adds what was counted since the last read
// to the 64-bit totals in the module record (some totals are a low and a
// high register read as one 64-bit count), and hands out a copy of all 84.
#include <cstring>

#include "ombrel_i.h"
#include "tarsk_api.h"

namespace {

using S = struct tarsk_hw_stats;

} // namespace

// The refresh after the transmit and receive packet totals and the receive
// failures (which their own routines feed), in the order it reads them. The
// array's size is the header's; a missing row does not compile either.
// clang-format off
constexpr OMBREL_STAT_COUNTER Global_OmbrelStatisticsCounters[OMBREL_STAT_COUNTERS] = {
    {0x4080, 0, &S::gptc, OMBREL_STAT_ALWAYS},
    {0x4018, 0, &S::ecol, OMBREL_STAT_ALWAYS},
    {0x401C, 0, &S::mcc, OMBREL_STAT_ALWAYS},
    {0x4020, 0, &S::latecol, OMBREL_STAT_ALWAYS},
    {0x4028, 0, &S::colc, OMBREL_STAT_ALWAYS},
    {0x4030, 0, &S::dc, OMBREL_STAT_ALWAYS},
    {0x40D8, 0, &S::ptc64, OMBREL_STAT_ALWAYS},
    {0x40DC, 0, &S::ptc127, OMBREL_STAT_ALWAYS},
    {0x40E0, 0, &S::ptc255, OMBREL_STAT_ALWAYS},
    {0x40E4, 0, &S::ptc511, OMBREL_STAT_ALWAYS},
    {0x40E8, 0, &S::ptc1023, OMBREL_STAT_ALWAYS},
    {0x40EC, 0, &S::ptc1522, OMBREL_STAT_ALWAYS},
    {0x40F0, 0, &S::mptc, OMBREL_STAT_ALWAYS},
    {0x40F4, 0, &S::bptc, OMBREL_STAT_ALWAYS},
    {0x404C, 0, &S::xontxc, OMBREL_STAT_ALWAYS},
    {0x4054, 0, &S::xofftxc, OMBREL_STAT_ALWAYS},
    {0x40C8, 0x40CC, &S::tot, OMBREL_STAT_ALWAYS},
    {0x4090, 0x4094, &S::gotc, OMBREL_STAT_ALWAYS},
    {0x4034, 0, &S::tncrs, OMBREL_STAT_ABOVE_2_NOT_68},
    {0x40F8, 0, &S::tsctc, OMBREL_STAT_ABOVE_2},
    {0x40FC, 0, &S::tsctfc, OMBREL_STAT_ABOVE_2},
    {0x4074, 0, &S::gprc, OMBREL_STAT_ALWAYS},
    {0x4008, 0, &S::symerrs, OMBREL_STAT_ALWAYS},
    {0x4038, 0, &S::sec, OMBREL_STAT_ALWAYS},
    {0x4010, 0, &S::mpc, OMBREL_STAT_ALWAYS},
    {0x4014, 0, &S::scc, OMBREL_STAT_ALWAYS},
    {0x4040, 0, &S::rlec, OMBREL_STAT_ALWAYS},
    {0x4048, 0, &S::xonrxc, OMBREL_STAT_ALWAYS},
    {0x4050, 0, &S::xoffrxc, OMBREL_STAT_ALWAYS},
    {0x4058, 0, &S::fcruc, OMBREL_STAT_ALWAYS},
    {0x405C, 0, &S::prc64, OMBREL_STAT_ALWAYS},
    {0x4060, 0, &S::prc127, OMBREL_STAT_ALWAYS},
    {0x4064, 0, &S::prc255, OMBREL_STAT_ALWAYS},
    {0x4068, 0, &S::prc511, OMBREL_STAT_ALWAYS},
    {0x406C, 0, &S::prc1023, OMBREL_STAT_ALWAYS},
    {0x4070, 0, &S::prc1522, OMBREL_STAT_ALWAYS},
    {0x4078, 0, &S::bprc, OMBREL_STAT_ALWAYS},
    {0x407C, 0, &S::mprc, OMBREL_STAT_ALWAYS},
    {0x40A0, 0, &S::rnbc, OMBREL_STAT_ALWAYS},
    {0x40A4, 0, &S::ruc, OMBREL_STAT_ALWAYS},
    {0x40A8, 0, &S::rfc, OMBREL_STAT_ALWAYS},
    {0x40AC, 0, &S::roc, OMBREL_STAT_ALWAYS},
    {0x40B0, 0, &S::rjc, OMBREL_STAT_ALWAYS},
    {0x4088, 0x408C, &S::gorc, OMBREL_STAT_ALWAYS},
    {0x40C0, 0x40C4, &S::tor, OMBREL_STAT_ALWAYS},
    {0x400C, 0, &S::rxerrc, OMBREL_STAT_ABOVE_2},
    {0x402C, 0, &S::cbtmpc, OMBREL_STAT_FROM_60},
    {0x403C, 0, &S::htdpmc, OMBREL_STAT_FROM_60},
    {0x4044, 0, &S::cbrdpc, OMBREL_STAT_FROM_60},
    // Read a second time: the register just read for tsctfc.
    {0x40FC, 0, &S::cbrmpc, OMBREL_STAT_FROM_60},
    {0x4104, 0, &S::rpthc, OMBREL_STAT_FROM_60},
    {0x4108, 0, &S::dbgc1, OMBREL_STAT_FROM_60},
    {0x410C, 0, &S::dbgc2, OMBREL_STAT_FROM_60},
    {0x4110, 0, &S::dbgc3, OMBREL_STAT_FROM_60},
    {0x411C, 0, &S::dbgc4, OMBREL_STAT_FROM_60},
    {0x4118, 0, &S::hgptc, OMBREL_STAT_FROM_60},
    {0x4124, 0, &S::htcbdpc, OMBREL_STAT_FROM_60},
    {0x4128, 0x412C, &S::hgorc, OMBREL_STAT_FROM_60},
    {0x4130, 0x4134, &S::hgotc, OMBREL_STAT_FROM_60},
    {0x4138, 0, &S::lenerrs, OMBREL_STAT_FROM_60},
    {0x40B4, 0, &S::mgprc, OMBREL_STAT_FROM_60},
    {0x40B8, 0, &S::mgpdc, OMBREL_STAT_FROM_60},
    {0x40BC, 0, &S::mgptc, OMBREL_STAT_FROM_60},
    {0x403C, 0, &S::cexterr, OMBREL_STAT_FROM_3_TO_59},
    {0x40B4, 0, &S::mgprc, OMBREL_STAT_FROM_7_TO_59},
    {0x40B8, 0, &S::mgpdc, OMBREL_STAT_FROM_7_TO_59},
    {0x40BC, 0, &S::mgptc, OMBREL_STAT_FROM_7_TO_59},
};
// clang-format on
static_assert(Global_OmbrelStatisticsCounters[OMBREL_STAT_COUNTERS - 1].reg != 0);

BOOLEAN _HuxOmbrelStatisticsFeeds(OMBREL_STAT_FEED When, UINT32 MacType) {
    switch (When) {
    case OMBREL_STAT_ALWAYS:
        return TRUE;
    case OMBREL_STAT_ABOVE_2:
        return MacType > 2 ? TRUE : FALSE;
    case OMBREL_STAT_ABOVE_2_NOT_68:
        return MacType > 2 && MacType != 68 && MacType != 69 ? TRUE : FALSE;
    case OMBREL_STAT_FROM_60:
        return MacType >= 60 ? TRUE : FALSE;
    case OMBREL_STAT_FROM_3_TO_59:
        return MacType >= 3 && MacType <= 59 ? TRUE : FALSE;
    case OMBREL_STAT_FROM_7_TO_59:
        return MacType > 6 && MacType <= 59 ? TRUE : FALSE;
    }
    return FALSE;
}

void _HuxOmbrelRefreshStatistics(HUX_ADAPTER_HANDLE Handle) {
    (void)_HuxOmbrelUpdateTxRxStatistics(Handle, TRUE, TRUE);
    (void)_HuxOmbrelGetHwStatFailures(Handle);
    const UINT32 mac_type = static_cast<UINT32>(HuxGetMacType(Handle) & 0xFFFFu);
    S& stats = _HuxOmbrelInterface(Handle)->HwStats;
    // A failed read leaves the value of the read before it.
    UINT32 value = 0;
    for (const OMBREL_STAT_COUNTER& counter : Global_OmbrelStatisticsCounters) {
        if (!_HuxOmbrelStatisticsFeeds(counter.feed, mac_type))
            continue;
        (void)HuxReadMacRegister32(Handle, counter.reg, &value);
        UINT64 count = value;
        if (counter.high != 0) {
            (void)HuxReadMacRegister32(Handle, counter.high, &value);
            count |= static_cast<UINT64>(value) << 32;
        }
        stats.*counter.total += count;
    }
}

HUX_STATUS _HuxOmbrelGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer, UINT32 BufferSizeInBytes) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    _HuxOmbrelRefreshStatistics(Handle);
    if (StatisticsBuffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (BufferSizeInBytes < sizeof(S))
        return HUX_NOT_ENOUGH_SPACE;
    std::memcpy(StatisticsBuffer, &_HuxOmbrelInterface(Handle)->HwStats, sizeof(S));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    tarsk_clear_hw_cntrs(_HuxOmbrelHw(Handle));
    std::memset(&_HuxOmbrelInterface(Handle)->HwStats, 0, sizeof(S));
    return HUX_SUCCESS;
}
