// The smaller receive and transmit offload switches of the 10-gigabit
// family: FCoE receive filtering and its legacy mode, the double (outer)
// VLAN tag, the congestion-management tag, the custom tag and
// security-information headers the diagnostics insert and check, the
// fourth generation's VXLAN port, and the packet-context record the
// transmit offloads use.
#include <cstdlib>

#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_headers {

// Turns receive and transmit header features on and off through plain register reads and writes,
// and keeps the adapter record's packet context current. The switches go through the local Read
// and Write helpers, mostly as read-modify-write sequences, so the chip's registers hold their
// state and no copy is kept here. The inserted-header functions share one register layout: the
// enabling one programs it, the query reports its contents and bit positions, and the update
// writes edited values back. The packet context touches no register; it compares the caller's
// record with the stored one and marks a difference.
constexpr UINT32 kFcoeControl = 0x0ED00;
constexpr UINT32 kFcoeRedirection = 0x0ED10;
constexpr UINT32 kFcoeEthertypeFilter = 0x05130; // Ethertype filter 2
constexpr UINT32 kFcoeEthertypeQueue = 0x0EC08;
constexpr UINT32 kFcoeFilterValue = 0x88008906;
constexpr UINT32 kTxDmaControl = 0x04A80;
// This register and kTxDmaControl each hold one half of the double VLAN setting, so the two bits
// must change together.
constexpr UINT32 kExtendedControl = 0x00018;
constexpr UINT32 kDoubleVlanTx = 0x8;
constexpr UINT32 kDoubleVlanRx = 0x04000000;
constexpr UINT32 kCongestionTagControl = 0x04A90;
constexpr UINT32 kCongestionControl = 0x08B00;
constexpr UINT32 kVxlanPort = 0x0507C;
// Bit 31 is clear here, while the values that switch a header on have it set.
constexpr UINT32 kHeadersOff = 0x7FFFFFFF;

// Where each inserted header is programmed and where the diagnostics find
// its fields. 0 marks an offset the header does not have.
struct HeaderRegisters {
    // The query compares this for equality, so a combination of offloads matches no row.
    HUX_OFFLOAD_CAPABILITIES Offload;
    UINT32 Low;
    UINT32 High;
    // The offsets are bit positions and must agree with the shifts in
    // _HuxQuorinEnableCtsSiaHeader. CTS layer 3 keeps its field at bit 19 of the high register;
    // the other two use bit 18 of the low one.
    UINT32 SkipOffset;
    UINT32 GreOffset;
    UINT32 NibbleOffset;
};
constexpr HeaderRegisters kHeaders[] = {
    {HUX_OFFLOAD_CTS_L2, 0x05B80, 0x05B84, 18, 0, 0},
    {HUX_OFFLOAD_CTS_L3, 0x05B88, 0x05B8C, 19, 0, 0},
    {HUX_OFFLOAD_SIA, 0x05B00, 0x05B04, 18, 16, 17},
};

// The read status is dropped, so a caller cannot tell a failed read from a register that holds 0.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    return HuxWriteMacRegister32(Handle, Offset, Value);
}

// Gives 0 to Range - 1. Range must not be 0, because it is the divisor.
UINT32 Random(UINT32 Range) { return static_cast<UINT32>(std::rand()) % Range; }

// Compares field by field, so padding bytes cannot cause a false difference. A field added to the
// record must be added here too, or a change in it goes unnoticed.
bool SameContext(const HUX_PACKET_CONTEXT_INFO& A, const HUX_PACKET_CONTEXT_INFO& B) {
    return A.PacketType == B.PacketType && A.MacLength == B.MacLength && A.IpHeaderLength == B.IpHeaderLength &&
           A.IpPacketType == B.IpPacketType && A.L4HeaderLength == B.L4HeaderLength &&
           A.L4PacketType == B.L4PacketType && A.SnapIndication == B.SnapIndication &&
           A.TcpChecksumOffset == B.TcpChecksumOffset && A.TcpChecksumStart == B.TcpChecksumStart && A.Mss == B.Mss &&
           A.PayLength == B.PayLength && A.Ipv4ChecksumOffset == B.Ipv4ChecksumOffset &&
           A.EspTrailerLength == B.EspTrailerLength && A.UpdatedContext == B.UpdatedContext &&
           A.FcoeFrameLength == B.FcoeFrameLength && A.OuterIpLength == B.OuterIpLength &&
           A.TunnelLength == B.TunnelLength;
}

} // namespace quorin_i_headers

// ---- FCoE ---------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinEnableRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(0x100000, "Entering HuxQuorinEnableRxFcoeFiltering\n");
    // MAC types before kMacRastovel have 8 redirection entries, later ones 64.
    const UINT32 entries = Handle->HuxMacType < kMacRastovel ? 8 : 64;
    if (Enable) {
        // The first failed table write ends the loop and becomes the result. The filter, queue and
        // control registers are written regardless, and their own statuses are dropped.
        HUX_STATUS status = HUX_SUCCESS;
        // Entries are 4 bytes apart and cycle through the values 0 to 7: entry 9 lies at 0x0ED10 +
        // 36 = 0x0ED34 and gets 9 & 7 = 1.
        for (UINT32 i = 0; i < entries && status == HUX_SUCCESS; ++i)
            status = quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeRedirection + 4 * i, i & 7);
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeEthertypeFilter,
                                      quorin_i_headers::kFcoeFilterValue);
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeEthertypeQueue,
                                      quorin_i_headers::Read(Handle, quorin_i_headers::kFcoeEthertypeQueue) &
                                          ~(0x04000000u | 0x80000000u));
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeControl, 1);
        return status;
    }
    // The table is zeroed, but in the filter and control registers only the bits set by enabling
    // are cleared. A control value of 3, left by legacy mode, becomes 2.
    for (UINT32 i = 0; i < entries; ++i)
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeRedirection + 4 * i, 0);
    (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeEthertypeFilter,
                                  quorin_i_headers::Read(Handle, quorin_i_headers::kFcoeEthertypeFilter) &
                                      ~quorin_i_headers::kFcoeFilterValue);
    (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeControl,
                                  quorin_i_headers::Read(Handle, quorin_i_headers::kFcoeControl) & ~0x1u);
    return HUX_INVALID_PARAMETER;
}

// Writes the whole control register, 3 for legacy and 1 otherwise. Bit 0 is set both ways, so
// leaving legacy mode keeps filtering on.
HUX_STATUS _HuxQuorinSetLegacyRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN SetLegacy) {
    if (SetLegacy) {
        HuxMaskedDebugPrint(0x100000, "Testing FCoE in LEGACY mode.");
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeControl, 3);
    } else {
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kFcoeControl, 1);
    }
    return HUX_SUCCESS;
}

// ---- VLAN and congestion tags -----------------------------------------------------------------

HUX_STATUS _HuxQuorinEnableDoubleVlanTag(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    UINT32 dma = quorin_i_headers::Read(Handle, quorin_i_headers::kTxDmaControl);
    UINT32 extended = quorin_i_headers::Read(Handle, quorin_i_headers::kExtendedControl);
    // The on and off tests are separate because the two registers can disagree. A half-set state
    // is neither, so it falls through and both registers are rewritten to match the request.
    const bool on = (dma & quorin_i_headers::kDoubleVlanTx) != 0 && (extended & quorin_i_headers::kDoubleVlanRx) != 0;
    const bool off = (dma & quorin_i_headers::kDoubleVlanTx) == 0 && (extended & quorin_i_headers::kDoubleVlanRx) == 0;
    if ((Enable && on) || (!Enable && off))
        return HUX_SUCCESS;
    if (Enable) {
        dma |= quorin_i_headers::kDoubleVlanTx;
        extended |= quorin_i_headers::kDoubleVlanRx;
    } else {
        dma &= ~quorin_i_headers::kDoubleVlanTx;
        extended &= ~quorin_i_headers::kDoubleVlanRx;
    }
    (void)quorin_i_headers::Write(Handle, quorin_i_headers::kTxDmaControl, dma);
    (void)quorin_i_headers::Write(Handle, quorin_i_headers::kExtendedControl, extended);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupCmTagOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    // These MAC types are refused only when asked to enable; a request to disable succeeds without
    // touching a register.
    if (Handle->HuxMacType <= kMacGesmaro)
        return Enable ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    const UINT32 value = quorin_i_headers::Read(Handle, quorin_i_headers::kCongestionTagControl);
    // Both branches clear bit 31 and differ in the low byte: 0x80000312 becomes 0x3FF when
    // enabling and 0x300 when disabling. The congestion control bits are only ever added, by the
    // enabling branch.
    if (Enable) {
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kCongestionTagControl, (value | 0xFF) & ~0x80000000u);
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kCongestionControl,
                                      quorin_i_headers::Read(Handle, quorin_i_headers::kCongestionControl) |
                                          0x88860000u);
    } else {
        (void)quorin_i_headers::Write(Handle, quorin_i_headers::kCongestionTagControl, value & ~(0xFFu | 0x80000000u));
    }
    return HUX_SUCCESS;
}

// ---- inserted headers ----------------------------------------------------------------------------

// All three headers go off; with Enable the first of CTS layer 2, CTS
// layer 3 and SIA that the offload names is programmed with a random
// length and fields, so that the diagnostics see varied frames.
HUX_STATUS _HuxQuorinEnableCtsSiaHeader(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offload, BOOLEAN Enable) {
    (void)quorin_i_headers::Write(Handle, 0x05B84, quorin_i_headers::kHeadersOff);
    (void)quorin_i_headers::Write(Handle, 0x05B8C, quorin_i_headers::kHeadersOff);
    (void)quorin_i_headers::Write(Handle, 0x05B04, quorin_i_headers::kHeadersOff);
    // The high registers were switched off above in either case, so at most one of the three
    // headers is on when the function returns.
    if (!Enable)
        return HUX_SUCCESS;
    // The length, 2 to 31, goes into the low register before the high register gets its value with
    // bit 31 set. Layer 3 instead carries its random field, 1 to 15, in the high register itself.
    if (Offload & HUX_OFFLOAD_CTS_L2) {
        (void)quorin_i_headers::Write(Handle, 0x05B80, (2 + quorin_i_headers::Random(30)) << 18);
        (void)quorin_i_headers::Write(Handle, 0x05B84, 0x80008909);
    } else if (Offload & HUX_OFFLOAD_CTS_L3) {
        (void)quorin_i_headers::Write(Handle, 0x05B88, 1);
        (void)quorin_i_headers::Write(Handle, 0x05B8C, 0x80003263u | (1 + quorin_i_headers::Random(15)) << 19);
    } else if (Offload & HUX_OFFLOAD_SIA) {
        // The length is 2 to 29 and the two flags are 0 or 1. Length 5 with gre 1 and nibble 0
        // gives 0x140000 | 0x20000 = 0x160000 for the low register.
        const UINT32 length = 2 + quorin_i_headers::Random(28);
        const UINT32 gre = quorin_i_headers::Random(2);
        const UINT32 nibble = quorin_i_headers::Random(2);
        (void)quorin_i_headers::Write(Handle, 0x05B00, length << 18 | gre << 17 | nibble << 16);
        (void)quorin_i_headers::Write(Handle, 0x05B04, 0x80000000);
    }
    return HUX_SUCCESS;
}

// Any of the output pointers may be null, and that value is then skipped.
HUX_STATUS _HuxQuorinGetCtsSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offload,
                                         UINT32* LowRegValue, UINT32* HighRegValue, UINT32* SkipOffset,
                                         UINT32* GreOffset, UINT32* NibbleOffset) {
    for (const quorin_i_headers::HeaderRegisters& header : quorin_i_headers::kHeaders) {
        if (header.Offload != Offload)
            continue;
        if (LowRegValue != nullptr)
            *LowRegValue = quorin_i_headers::Read(Handle, header.Low);
        if (HighRegValue != nullptr)
            *HighRegValue = quorin_i_headers::Read(Handle, header.High);
        if (SkipOffset != nullptr)
            *SkipOffset = header.SkipOffset;
        // An offset the header lacks leaves the caller's variable untouched, so the caller should
        // preset it. The same holds for the nibble offset.
        if (GreOffset != nullptr && header.GreOffset != 0)
            *GreOffset = header.GreOffset;
        if (NibbleOffset != nullptr && header.NibbleOffset != 0)
            *NibbleOffset = header.NibbleOffset;
        return HUX_SUCCESS;
    }
    // With no matching row the register values become 0, the three offsets stay as they were, and
    // the call still succeeds.
    if (LowRegValue != nullptr)
        *LowRegValue = 0;
    if (HighRegValue != nullptr)
        *HighRegValue = 0;
    return HUX_SUCCESS;
}

// Reads each register first and writes only on a difference, so unchanged values cause no register
// write.
HUX_STATUS _HuxQuorinUpdateSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, UINT32 LowRegVal, UINT32 HighRegVal) {
    if (quorin_i_headers::Read(Handle, 0x05B00) != LowRegVal)
        (void)quorin_i_headers::Write(Handle, 0x05B00, LowRegVal);
    if (quorin_i_headers::Read(Handle, 0x05B04) != HighRegVal)
        (void)quorin_i_headers::Write(Handle, 0x05B04, HighRegVal);
    return HUX_SUCCESS;
}

// The port is written as the plain number, without a byte swap, and the write's status goes back
// to the caller.
HUX_STATUS _HuxRastovelConfigureVxlanUdpPort(HUX_ADAPTER_HANDLE Handle, UINT16 Port) {
    return quorin_i_headers::Write(Handle, quorin_i_headers::kVxlanPort, Port);
}

// ---- packet context ---------------------------------------------------------------------------

// The context counts as changed when any field other than the packet
// type, the payload length and the change mark itself differs.
HUX_STATUS _HuxQuorinUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* PacketContextInfo) {
    if (PacketContextInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    // This must be a copy, because the stored record is overwritten before the comparison.
    HUX_PACKET_CONTEXT_INFO previous = Handle->PacketContextInfo;
    // Taking these three fields from the new record makes them equal in the comparison, so they
    // cannot count as a change.
    previous.PacketType = PacketContextInfo->PacketType;
    previous.UpdatedContext = PacketContextInfo->UpdatedContext;
    previous.PayLength = PacketContextInfo->PayLength;
    Handle->PacketContextInfo = *PacketContextInfo;
    // A new Mss, say 1400 after 1460, sets the mark. If only PayLength differs, the mark the
    // caller passed in stays as stored.
    if (!quorin_i_headers::SameContext(*PacketContextInfo, previous))
        Handle->PacketContextInfo.UpdatedContext = TRUE;
    return HUX_SUCCESS;
}
