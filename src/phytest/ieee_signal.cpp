// The 10-gigabit serdes' lane switch, its receiver's mean-square error and
// the link's signal-to-noise ratio, with the logarithms that ratio needs.
#include <cmath>
#include <cstring>

#include "ieee_i.h"

namespace {

constexpr UINT32 kPatternSelect = 0x42B8; // bits 25-28 enable lanes 0-3
constexpr UINT32 kLaneShift = 25;
constexpr UINT32 kLinkStatus = 0x42A4;
constexpr HUX_STATUS kNoLink = 0xC86A2008u; // "Adapter has no link"

constexpr long double kE = 2.718281828459045L;
constexpr long double kInverseE = 0.36787944117144233L;
// A fixed number of steps, whatever the range: the wider the range, the coarser the sum. _IeeeLog
// therefore narrows its argument first.
constexpr UINT32 kSteps = 100000;

struct AnalogWrite {
    UINT8 page, reg, value;
};
// Written in this order. Register 0x42 of page 1 comes twice, the second time with bit 5 added
// (0x89, then 0xA9), after the other registers are set.
constexpr AnalogWrite kMseStart[] = {{4, 0x80, 0xF0}, {4, 0x82, 0x18}, {1, 0x42, 0x89}, {1, 0x75, 0x10},
                                     {1, 0x53, 0x11}, {1, 0x74, 0x05}, {1, 0x42, 0xA9}};

UINT8 SignalAnalog(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg) {
    UINT8 value = 0;
    (void)HuxReadAnalogReg8(ieee::Handle(node), page, reg, &value);
    return value;
}

} // namespace

HUX_STATUS IeeeHssSetLanes(BREV_ADAPTER_NODE* Node, UINT32 Lanes) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ieee::Family(Node) == ieee::kFamilyTengig) {
        UINT32 select = ieee::ReadMac(Node, kPatternSelect);
        // Lanes holds one byte per lane, lane 0 lowest, and a nonzero byte enables. 0x00010001
        // sets bits 25 and 27 for lanes 0 and 2 and clears 26 and 28; the pattern bits above are
        // kept.
        for (UINT32 lane = 0; lane < 4; ++lane) {
            const UINT32 bit = 1u << (kLaneShift + lane);
            if (((Lanes >> (8 * lane)) & 0xFF) != 0)
                select |= bit;
            else
                select &= ~bit;
        }
        (void)ieee::WriteMac(Node, kPatternSelect, select);
    }
    return HUX_NOT_IMPLEMENTED;
}

HUX_STATUS IeeeHssGetLanes(BREV_ADAPTER_NODE* Node, UINT8* Lanes) {
    if (Node == nullptr || Lanes == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ieee::Family(Node) == ieee::kFamilyTengig) {
        const UINT32 select = ieee::ReadMac(Node, kPatternSelect);
        // Needs room for four bytes. A select value of 0x0A000000 gives 1, 0, 1, 0.
        for (UINT32 lane = 0; lane < 4; ++lane)
            Lanes[lane] = static_cast<UINT8>((select >> (kLaneShift + lane)) & 1);
    }
    return HUX_NOT_IMPLEMENTED;
}

HUX_STATUS _IeeeHssGetMse(BREV_ADAPTER_NODE* Node, UINT32* Mse) {
    if (Node == nullptr || Mse == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    for (const AnalogWrite& w : kMseStart)
        (void)HuxWriteAnalogReg8(handle, w.page, w.reg, w.value);
    // The caller is blocked for four seconds while the measurement runs. The result has 14 bits,
    // six from 0x5F above eight from 0x5E: readings of 0x41 and 0x20 give 0x120.
    HuxDelayMilliseconds(4000);
    *Mse = static_cast<UINT32>(SignalAnalog(Node, 1, 0x5F) & 0x3F) << 8 | SignalAnalog(Node, 1, 0x5E);
    (void)HuxWriteAnalogReg8(handle, 1, 0x53, 0x10);
    return HuxWriteAnalogReg8(handle, 1, 0x42, 0);
}

HUX_STATUS _IeeeHssGetSnr(BREV_ADAPTER_NODE* Node, double* SnrDecibels) {
    if (Node == nullptr || SnrDecibels == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    HUX_LINK_STATE state{};
    (void)HuxGetLinkState(handle, &state);
    UINT32 links = 0;
    const HUX_STATUS status = HuxReadMacRegister32(handle, kLinkStatus, &links);
    const bool serial = ieee::LinkModeIs(Node, "SFI 10gb Serial No Backplane AN") ||
                        ieee::LinkModeIs(Node, "XFI 10gb Serial No Backplane AN");
    // The two serial modes may pass with a link register of 0, but the library must report a link
    // in every mode.
    if ((!serial && links == 0) || !state.LinkEstablished)
        return kNoLink;
    UINT32 mse = 0;
    (void)_IeeeHssGetMse(Node, &mse);
    const UINT32 v = SignalAnalog(Node, 1, 0x86) & 0x7F;
    // Either zero would break the formula: a division by zero, or the logarithm of zero.
    if (mse == 0 || v == 0)
        return HUX_INVALID_MAC_REGISTER;
    // With v = 50 and mse = 100 the amplitude is 250, 62500 / 100 / 6.25 is 100, and the ratio is
    // 20 dB.
    const long double amplitude = 5.0L * v;
    *SnrDecibels = static_cast<double>(10.0L * _IeeeLog10(amplitude * amplitude / mse / 6.25L));
    return status;
}

long double _IeeeLogNumerical(long double X) {
    if (X <= 0)
        return -1e37L;
    // The midpoint rule over 1/t from 1 to X.
    const long double step = (X - 1.0L) / kSteps;
    // Below 1 the step is negative and so is the result; at exactly 1 the step is 0 and the result
    // 0.
    long double sum = 0;
    for (UINT32 i = 0; i < kSteps; ++i)
        sum += 1.0L / (1.0L + (i + 0.5L) * step);
    return sum * step;
}

long double _IeeeLog(long double X) {
    if (X <= 0)
        return -1e308L;
    // Brought into [1/e, e] first, counting the factors of e.
    long double count = 0;
    // For 100, four divisions by e leave about 1.83, whose logarithm 0.605 plus the count of 4
    // gives 4.605. The 800 rounds reach about 10 to the power of 347 either way, beyond the range
    // of a double.
    for (int i = 0; i < 800; ++i) {
        if (X < kInverseE) {
            X *= kE;
            count -= 1;
        } else if (X > kE) {
            X /= kE;
            count += 1;
        } else {
            break;
        }
    }
    return _IeeeLogNumerical(X) + count;
}

long double _IeeeLog10(long double X) {
    if (X <= 0)
        return -1e308L;
    // Runs the numerical sum twice, as the logarithm of 10 is worked out anew on each call.
    return _IeeeLog(X) / _IeeeLog(10.0L);
}
