// Transmit offloads of a 10-gigabit queue: the context descriptor and the
// offload fields of the data descriptor that follows it, built from the
// packet context the diagnostics describe and the enabled offloads; and the
// offload-mode switch, which turns on and off in the hardware what a new
// mode changes.
#include "core/devicegen_i.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_txrx_offload {

constexpr UINT32 kMask = 0x38;
// Starting status of the mode switch, returned when none of the changed bits has a step there.
constexpr HUX_STATUS kNotSupported = 0xC86A2026u;
// Goes into dword 2 of each context descriptor. The constants 0x20201000 and 0x20208000 used
// further down contain the same bits plus one of their own.
constexpr UINT32 kContextType = 0x20200000u;
constexpr UINT32 kTxChecksums = HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_TCP_CHECKSUM |
                                HUX_OFFLOAD_TX_UDP_CHECKSUM | HUX_OFFLOAD_TX_SCTP_CHECKSUM;
constexpr UINT32 kRxChecksums = 0xF0u;
constexpr UINT32 kCtsSia = HUX_OFFLOAD_CTS_L2 | HUX_OFFLOAD_CTS_L3 | HUX_OFFLOAD_SIA;
constexpr UINT32 kMacControl = 0x04240;

UINT32 Get(const HUX_GENERIC_DESCRIPTOR* Desc, unsigned Index) { return _HuxQuorinDescDword(Desc, Index); }
// Ignores a null descriptor, so the writers can be called with only one of the pair. It can only
// add bits: a length field must be zero beforehand or already hold the same value, as 0x14 ORed
// onto 0x28 would give 0x3C.
void Or(HUX_GENERIC_DESCRIPTOR* Desc, unsigned Index, UINT32 Bits) {
    if (Desc != nullptr)
        _HuxQuorinSetDescDword(Desc, Index, Get(Desc, Index) | Bits);
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
HUX_STATUS Modify(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Clear, UINT32 Set) {
    // Clear is applied before Set, so a bit named in both ends up set. Only the status of the
    // write is returned; a failed read goes unreported.
    return HuxWriteMacRegister32(Handle, Offset, (Read(Handle, Offset) & ~Clear) | Set);
}

// The header lengths every context writer puts into dword 0.
void ContextLengths(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Context) {
    const HUX_PACKET_CONTEXT_INFO& p = Handle->PacketContextInfo;
    // The IP header length takes the low 8 bits and the MAC length starts at bit 9: 14 and 20 give
    // 0x1C00 | 0x14 = 0x1C14. Calling this twice for one packet changes nothing, because the same
    // values are ORed again.
    Or(Context, 0, static_cast<UINT32>(p.MacLength) << 9 | (p.IpHeaderLength & 0xFFu));
}

// Format must take four dwords, in the order 1, 0, 3, 2. Desc is read without a null check, so
// callers test it first.
void Print(const char* Format, const HUX_GENERIC_DESCRIPTOR* Desc) {
    HuxMaskedDebugPrint(kMask, Format, Get(Desc, 1), Get(Desc, 0), Get(Desc, 3), Get(Desc, 2));
}

} // namespace quorin_txrx_offload

// ---- per-offload writers ----------------------------------------------------------------------------

HUX_STATUS _HuxQuorinSetupSctpCrcOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                               HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    HuxMaskedDebugPrint(0x100000, "In SetupSctpCrcOffload function\n");
    if (Handle->HuxMacType < kMacHalbrine)
        return kNotImplemented;
    // Either descriptor may be null here; only the one that was passed is filled, and the call
    // still succeeds.
    if (ContextDesc != nullptr) {
        if (Handle->PacketContextInfo.IpPacketType == 1)
            quorin_txrx_offload::Or(ContextDesc, 2, 0x400);
        quorin_txrx_offload::Or(ContextDesc, 2, 0x20201000u);
        quorin_txrx_offload::ContextLengths(Handle, ContextDesc);
        quorin_txrx_offload::Print("\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", ContextDesc);
    }
    if (DataDesc != nullptr) {
        // Bit 0x200 is always set, and 0x100 joins it only when the IPv4 checksum offload is
        // enabled too. The checksum branch of _HuxQuorinSetupHwOffloadInDesc uses the same two
        // bits.
        quorin_txrx_offload::Or(DataDesc, 3,
                                (Handle->OffloadInfo.EnabledOffload & HUX_OFFLOAD_TX_IPV4_CHECKSUM) ? 0x300u : 0x200u);
        quorin_txrx_offload::Or(DataDesc, 2, 0x2000000u);
        quorin_txrx_offload::Print("\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", DataDesc);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupFcoeCrcOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                               HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    HuxMaskedDebugPrint(0x100000, "In SetupFcoeCrcOffload function\n");
    if (Handle->HuxMacType < kMacHalbrine)
        return kNotImplemented;
    const HUX_PACKET_CONTEXT_INFO& p = Handle->PacketContextInfo;
    // The frame length without 8 bytes, kept to 16 bits. FcoeFrameLength must be at least 8, as a
    // value of 4 would wrap to 0xFFFC.
    const UINT32 length = static_cast<UINT16>(p.FcoeFrameLength - 8u);
    if (ContextDesc != nullptr) {
        quorin_txrx_offload::Or(ContextDesc, 2, 0x20208000u);
        quorin_txrx_offload::Or(ContextDesc, 1, 0x05400u);
        // Dword 0 is built here instead of in ContextLengths, with a fixed value where that helper
        // puts the MAC length. Only the low 9 bits of the length fit: a frame length of 300 gives
        // 292 = 0x124 and thus 0x3924.
        quorin_txrx_offload::Or(ContextDesc, 0, 0x3800u | (length & 0x1FFu));
        quorin_txrx_offload::Print("\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", ContextDesc);
    }
    if (DataDesc == nullptr)
        return HUX_SUCCESS;
    quorin_txrx_offload::Or(DataDesc, 2, 0x23300000u | p.PayLength);
    // The shift binds before the OR, so 0x80 stays in place and the length starts at bit 14: 292
    // gives 0x490080. Without a context descriptor a length of 0 is entered.
    quorin_txrx_offload::Or(DataDesc, 3, 0x80u | (ContextDesc != nullptr ? length : 0u) << 14);
    quorin_txrx_offload::Print("\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", DataDesc);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupIpSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                      HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    if (DataDesc == nullptr || ContextDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    // The only writer here with an upper bound on the MAC type as well as a lower one.
    if (Handle->HuxMacType < kMacHalbrine || Handle->HuxMacType > 0x30063)
        return kNotImplemented;
    const HUX_PACKET_CONTEXT_INFO& p = Handle->PacketContextInfo;
    quorin_txrx_offload::Or(DataDesc, 3, 0x400);
    // The two packet type bits are cleared first, because a segmentation or checksum branch may
    // already have filled this context descriptor and Or cannot remove bits.
    UINT32 d2 = quorin_txrx_offload::Get(ContextDesc, 2) & ~0xC00u;
    if (p.IpPacketType == 1)
        d2 |= 0x400;
    if (p.L4PacketType == 1)
        d2 |= 0x800;
    _HuxQuorinSetDescDword(ContextDesc, 2, d2 | quorin_txrx_offload::kContextType);
    quorin_txrx_offload::ContextLengths(Handle, ContextDesc);
    HUX_IPSEC_SA_INFO sa{};
    // The index of the current security association goes into dword 1, and the record filled in by
    // the same call supplies the protocol type used below.
    const UINT8 index = _HuxGetCurrentIpSecSa(Handle, &sa);
    quorin_txrx_offload::Or(ContextDesc, 1, index);
    quorin_txrx_offload::Or(ContextDesc, 2, p.EspTrailerLength);
    // A two-bit field set afresh: protocol 2 gives 0x6000, protocol 1 gives 0x2000, anything else
    // leaves it zero. The clearing matters because the CTS L3 step may have set 0x2000 before.
    d2 = quorin_txrx_offload::Get(ContextDesc, 2) & ~0x6000u;
    if (sa.ProtocolType == 2)
        d2 |= 0x6000u;
    else if (sa.ProtocolType == 1)
        d2 |= 0x2000u;
    _HuxQuorinSetDescDword(ContextDesc, 2, d2);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupMacSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc) {
    if (DataDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->HuxMacType < kMacHalbrine)
        return kNotImplemented;
    // A single bit in the data descriptor is all this offload needs, which is why the function
    // takes no context descriptor.
    quorin_txrx_offload::Or(DataDesc, 2, 0x40000u);
    HuxMaskedDebugPrint(0x20, "Tx Desc in SetupMacSecInDesc function: ");
    _HuxDebugPrintDescriptor(DataDesc, HUX_DESC_ACCESS_ALL_DWORDS);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupTimeSyncInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc) {
    if (DataDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->HuxMacType < kMacHalbrine)
        return kNotImplemented;
    quorin_txrx_offload::Or(DataDesc, 2, 0x80000u);
    HuxMaskedDebugPrint(0x20, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                        quorin_txrx_offload::Get(DataDesc, 1), quorin_txrx_offload::Get(DataDesc, 0),
                        quorin_txrx_offload::Get(DataDesc, 3), quorin_txrx_offload::Get(DataDesc, 2));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupCmTagOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                             HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    if (DataDesc == nullptr || ContextDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = kNotImplemented;
    if (Handle->HuxMacType > kMacGesmaro) {
        quorin_txrx_offload::Or(DataDesc, 3, 0x80);
        HuxMaskedDebugPrint(quorin_txrx_offload::kMask, "Tx Desc: ");
        _HuxDebugPrintDescriptor(DataDesc, HUX_DESC_ACCESS_ALL_DWORDS);
        status = HUX_SUCCESS;
    }
    // The context type is written even when the MAC type is too old and kNotImplemented is
    // returned, so the context descriptor can change on a failing call.
    quorin_txrx_offload::Or(ContextDesc, 2, quorin_txrx_offload::kContextType);
    return status;
}

// ---- the frame's offload descriptors -----------------------------------------------------------------

HUX_STATUS _HuxQuorinSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                          HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed) {
    // Gives the code below a place to write when the caller does not ask whether a context
    // descriptor is used, so no later step has to test the pointer.
    BOOLEAN scratch = FALSE;
    BOOLEAN* used = ContextUsed != nullptr ? ContextUsed : &scratch;
    *used = TRUE;
    const QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, Queue);
    // Only advanced descriptors have these offload fields. A missing queue or a legacy one is
    // refused before either descriptor is changed.
    if (tx == nullptr || tx->DescriptorType != HUX_DESC_ADVANCED)
        return kNotImplemented;
    const UINT32 f = Handle->OffloadInfo.EnabledOffload;
    const HUX_PACKET_CONTEXT_INFO& p = Handle->PacketContextInfo;
    const UINT32 type = p.PacketType;
    // Later steps overwrite this, so the result is that of the last step that ran. A checksum that
    // was set up can still end in kNotImplemented if, say, the FCoE step then refuses the MAC
    // type; the bits already written stay.
    HUX_STATUS status = kNotImplemented;
    // The first of three exclusive branches: segmentation, SCTP, then the plain checksums.
    // Segmentation comes first because it sets both checksum bits itself.
    if ((f & (HUX_OFFLOAD_TSO | HUX_OFFLOAD_RSC)) != 0 && (type & 0x10u) != 0) {
        quorin_txrx_offload::Or(DataDesc, 2, 0x82000000u);
        // The payload length starts at bit 14, above the checksum bits: 1460 bytes give 0x16D0000
        // | 0x300 = 0x16D0300.
        quorin_txrx_offload::Or(DataDesc, 3, 0x300u | static_cast<UINT32>(p.PayLength) << 14);
        // Segment size in the upper half, L4 header length from bit 8: 1460 and 20 give
        // 0x05B41400.
        quorin_txrx_offload::Or(ContextDesc, 3, p.Mss << 16 | static_cast<UINT32>(p.L4HeaderLength) << 8);
        if (p.IpPacketType == 1)
            quorin_txrx_offload::Or(ContextDesc, 2, 0x400);
        if (p.L4PacketType == 1)
            quorin_txrx_offload::Or(ContextDesc, 2, 0x800);
        quorin_txrx_offload::Or(ContextDesc, 2, quorin_txrx_offload::kContextType);
        quorin_txrx_offload::ContextLengths(Handle, ContextDesc);
        status = HUX_SUCCESS;
    } else if ((f & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0 && (type & 0x30u) != 0) {
        status = _HuxQuorinSetupSctpCrcOffloadInDesc(Handle, Queue, DataDesc, ContextDesc);
    } else if (((f & HUX_OFFLOAD_CTS_L3) && (type & 0x200u)) || ((f & HUX_OFFLOAD_TX_TCP_CHECKSUM) && (type & 0x10u)) ||
               ((f & HUX_OFFLOAD_TX_UDP_CHECKSUM) && (type & 0x20u)) ||
               ((f & HUX_OFFLOAD_TX_IPV4_CHECKSUM) && (type & 0x3u))) {
        // These bits follow the enabled offloads, not the packet type that led into the branch.
        // With the TCP and IPv4 checksums both enabled, dword 3 gets 0x300.
        if (f & (HUX_OFFLOAD_TX_TCP_CHECKSUM | HUX_OFFLOAD_TX_UDP_CHECKSUM))
            quorin_txrx_offload::Or(DataDesc, 3, 0x200);
        if (f & HUX_OFFLOAD_TX_IPV4_CHECKSUM)
            quorin_txrx_offload::Or(DataDesc, 3, 0x100);
        quorin_txrx_offload::Or(DataDesc, 2, 0x2000000u);
        if (f & HUX_OFFLOAD_CTS_L3)
            quorin_txrx_offload::Or(DataDesc, 3, 0x400);
        if (p.IpPacketType == 1)
            quorin_txrx_offload::Or(ContextDesc, 2, 0x400);
        // Three cases: type 1 sets 0x800, type 0 sets nothing, and any other type sets 0x1000, the
        // bit the SCTP writer always sets.
        if (p.L4PacketType == 1)
            quorin_txrx_offload::Or(ContextDesc, 2, 0x800);
        else if (p.L4PacketType != 0)
            quorin_txrx_offload::Or(ContextDesc, 2, 0x1000);
        quorin_txrx_offload::Or(ContextDesc, 2, quorin_txrx_offload::kContextType);
        quorin_txrx_offload::ContextLengths(Handle, ContextDesc);
        if (f & HUX_OFFLOAD_CTS_L3) {
            HuxMaskedDebugPrint(quorin_txrx_offload::kMask, "Setting up IPSec in descriptor for CTSL3 header\n");
            quorin_txrx_offload::Or(ContextDesc, 2, p.EspTrailerLength | 0x2000u);
        }
        status = HUX_SUCCESS;
    }
    // MACsec and IPsec exclude each other, and MACsec wins when both are enabled. The mode switch
    // keeps the same order by refusing IPsec when MACsec is wanted.
    if ((f & HUX_OFFLOAD_MACSEC) != 0 && Handle->MacSecInfo.EnableTxMacSec) {
        HuxMaskedDebugPrint(0x20, "Enabling MacSec in Hw\n");
        *used = FALSE;
        status = _HuxQuorinSetupMacSecInDesc(Handle, Queue, DataDesc);
    } else if (f & HUX_OFFLOAD_IPSEC) {
        HuxMaskedDebugPrint(quorin_txrx_offload::kMask, "Setting up Ipsec offload in descriptor\n");
        status = _HuxQuorinSetupIpSecInDesc(Handle, Queue, DataDesc, ContextDesc);
    }
    if (f & HUX_OFFLOAD_TIMESYNC) {
        *used = FALSE;
        HuxMaskedDebugPrint(quorin_txrx_offload::kMask, "Setting up Timesync offload in descriptor\n");
        status = _HuxQuorinSetupTimeSyncInDesc(Handle, Queue, DataDesc);
    }
    if (f & HUX_OFFLOAD_CM_TAG)
        status = _HuxQuorinSetupCmTagOffloadInDesc(Handle, Queue, DataDesc, ContextDesc);
    if (f & HUX_OFFLOAD_TX_FCOE_CRC) {
        HuxMaskedDebugPrint(quorin_txrx_offload::kMask, "Setting up Fcoe CRC offload in descriptor\n");
        status = _HuxQuorinSetupFcoeCrcOffloadInDesc(Handle, Queue, DataDesc, ContextDesc);
    }
    // An addition for tunnelled packets on top of whatever ran before; it leaves the status alone.
    // DataDesc is tested here, while Or itself ignores a null ContextDesc.
    if ((type & 0x1800u) != 0 && (f & quorin_txrx_offload::kTxChecksums) != 0 && DataDesc != nullptr) {
        const bool gre = (type & 0x800u) != 0;
        // One MAC type has the tunnel bit at another position, 0x4000000 instead of 0x20000. The
        // GRE case adds 0x10000 in both layouts.
        if (Handle->HuxMacType == kMacRastovelSoc2)
            quorin_txrx_offload::Or(DataDesc, 2, gre ? 0x4010000u : 0x4000000u);
        else
            quorin_txrx_offload::Or(DataDesc, 2, gre ? 0x30000u : 0x20000u);
        // Outer IP length from bit 16, tunnel length from bit 24: 20 and 8 give 0x08140000.
        quorin_txrx_offload::Or(ContextDesc, 1,
                                static_cast<UINT32>(p.OuterIpLength) << 16 | static_cast<UINT32>(p.TunnelLength) << 24);
    }
    return status;
}

// ---- hardware switches --------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinEnableTsoOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    // Sets bits 0 and 10. Bit 0 is the one the transmit checksum and FCoE switches set as well, so
    // the three can be enabled in any order.
    const HUX_STATUS status = quorin_txrx_offload::Modify(Handle, quorin_txrx_offload::kMacControl, 0, 0x401);
    HuxDelayMilliseconds(10);
    return status;
}

HUX_STATUS _HuxQuorinEnableTxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    const HUX_STATUS status = quorin_txrx_offload::Modify(Handle, quorin_txrx_offload::kMacControl, 0, 0x1);
    HuxDelayMilliseconds(10);
    return status;
}

HUX_STATUS _HuxQuorinSetupFcoeCrcOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    // Disabling writes nothing and succeeds. Bit 0 of the register is shared with segmentation and
    // the transmit checksums, and clearing it here would take it from them too.
    if (!Enable || Handle->HuxMacType < kMacHalbrine)
        return HUX_SUCCESS;
    const HUX_STATUS status = quorin_txrx_offload::Modify(Handle, quorin_txrx_offload::kMacControl, 0, 0x1);
    HuxDelayMilliseconds(10);
    return status;
}

HUX_STATUS _HuxQuorinEnableRscOffloadMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    // Disabling, or a MAC type up to kMacGesmaro, changes no register and still reports success.
    if (!Enable || Handle->HuxMacType <= kMacGesmaro)
        return HUX_SUCCESS;
    (void)HuxSetInterrupts(Handle, FALSE);
    (void)quorin_txrx_offload::Modify(Handle, 0x00900, 0, 0x80);
    (void)quorin_txrx_offload::Modify(Handle, 0x0102C, 0, 0x1);
    (void)quorin_txrx_offload::Modify(Handle, 0x12000, 0x2, 0x1);
    (void)quorin_txrx_offload::Modify(Handle, quorin_txrx_offload::kMacControl, 0, 0x2);
    (void)quorin_txrx_offload::Modify(Handle, 0x02100, 0, 0x2000000u);
    (void)quorin_txrx_offload::Modify(Handle, 0x02F00, 0x80, 0);
    (void)quorin_txrx_offload::Modify(Handle, 0x05480, 0, 0x110);
    // The results of the interrupt call and the register updates are dropped, so this is returned
    // even if one fails. Interrupts are switched off above and not switched on again here, which
    // is left to the caller.
    return HUX_SUCCESS;
}

// ---- the offload-mode switch ------------------------------------------------------------------------

HUX_STATUS _HuxQuorinSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES EnableOffloadMode) {
    const UINT32 current = HuxGetOffloadMode(Handle);
    const UINT32 wanted = EnableOffloadMode;
    // Only bits that differ are acted on. With current 0x3 and wanted 0x6, on is 0x4 and off is
    // 0x1; bit 0x2 is in both and is not set up again.
    const UINT32 on = wanted & ~current;
    const UINT32 off = current & ~wanted;
    // Stays in place when no step matches, for instance when the wanted mode equals the current
    // one. Each matching step overwrites it, so with several changes the caller sees the status of
    // the last.
    HUX_STATUS status = quorin_txrx_offload::kNotSupported;
    if (on != 0) {
        if (on & HUX_OFFLOAD_TSO)
            status = _HuxQuorinEnableTsoOffloadMode(Handle);
        if (on & quorin_txrx_offload::kTxChecksums)
            status = _HuxQuorinEnableTxChecksumOffloadMode(Handle);
        // Receive checksums and DBC need no register write here; their steps only record success.
        if (on & quorin_txrx_offload::kRxChecksums)
            status = HUX_SUCCESS;
        if (on & HUX_OFFLOAD_RSC)
            status = _HuxQuorinEnableRscOffloadMode(Handle, TRUE);
        if (on & HUX_OFFLOAD_MACSEC)
            status = _HuxQuorinSetupMacSecOffload(Handle, FALSE, TRUE);
        if (on & HUX_OFFLOAD_IPSEC)
            status = (wanted & HUX_OFFLOAD_MACSEC) ? kInitializationFailed
                                                   : _HuxQuorinSetupIpSecOffload(Handle, FALSE, TRUE);
        // The filters are set up, the adapter is reset and the filters are set up again. Only the
        // second result counts, as it describes the state after the reset. Steps placed before
        // this one must allow for the reset.
        if (on & (HUX_OFFLOAD_5TUPLE | HUX_OFFLOAD_TUPLE_FILTERS)) {
            (void)_HuxQuorinSetupTupleFilters(Handle, TRUE);
            (void)HuxResetAdapter(Handle);
            status = _HuxQuorinSetupTupleFilters(Handle, TRUE);
        }
        if (on & HUX_OFFLOAD_CM_TAG)
            status = _HuxQuorinSetupCmTagOffload(Handle, TRUE);
        if (on & HUX_OFFLOAD_DBC)
            status = HUX_SUCCESS;
        if (on & HUX_OFFLOAD_TX_FCOE_CRC)
            status = _HuxQuorinSetupFcoeCrcOffload(Handle, TRUE);
        if (on & HUX_OFFLOAD_TIMESYNC)
            status = _HuxQuorinSetupTimeSyncOffload(Handle, FALSE, TRUE);
        if (on & HUX_OFFLOAD_RSS)
            status = _HuxQuorinSetupRss(Handle, TRUE);
        if (on & HUX_OFFLOAD_FLOW_DIRECTOR)
            status = _HuxQuorinSetupFDFilters(Handle, TRUE);
        // Gets the whole wanted mode rather than the changed bits, so the callee can see which of
        // the three header offloads are to be active together.
        if (on & quorin_txrx_offload::kCtsSia)
            status = _HuxQuorinEnableCtsSiaHeader(Handle, wanted, TRUE);
    }
    // Runs after the enabling half, so when bits go both ways the status of a disabling step
    // prevails. Segmentation, the transmit checksums, FCoE CRC and DBC have no step here, and this
    // function leaves their register bits as they are.
    if (off != 0) {
        if (off & quorin_txrx_offload::kRxChecksums)
            status = HUX_SUCCESS;
        if (off & HUX_OFFLOAD_RSC)
            status = _HuxQuorinEnableRscOffloadMode(Handle, FALSE);
        if (off & HUX_OFFLOAD_MACSEC)
            status = _HuxQuorinSetupMacSecOffload(Handle, FALSE, FALSE);
        if (off & HUX_OFFLOAD_IPSEC)
            status = _HuxQuorinSetupIpSecOffload(Handle, FALSE, FALSE);
        if (off & HUX_OFFLOAD_TIMESYNC)
            status = _HuxQuorinSetupTimeSyncOffload(Handle, FALSE, FALSE);
        if (off & (HUX_OFFLOAD_5TUPLE | HUX_OFFLOAD_TUPLE_FILTERS))
            status = _HuxQuorinSetupTupleFilters(Handle, FALSE);
        if (off & HUX_OFFLOAD_CM_TAG)
            status = _HuxQuorinSetupCmTagOffload(Handle, FALSE);
        if (off & HUX_OFFLOAD_RSS)
            status = _HuxQuorinSetupRss(Handle, FALSE);
        if (off & HUX_OFFLOAD_FLOW_DIRECTOR)
            status = _HuxQuorinSetupFDFilters(Handle, FALSE);
        // The last step of the function, so returning at once skips nothing. The callee gets the
        // wanted mode, which may still hold one of the other header offloads.
        if (off & quorin_txrx_offload::kCtsSia)
            return _HuxQuorinEnableCtsSiaHeader(Handle, wanted, FALSE);
    }
    return status;
}
