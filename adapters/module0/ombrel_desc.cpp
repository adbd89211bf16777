// The gigabit module's descriptors as it writes and reads them: the
// transmit offloads (checksums, segmentation, IPsec, MAC security, CM tag,
// time stamps) in data and context descriptors of the extended and advanced
// families, the receive write-backs' error, security and RSS fields as
// status flags, and the offload-mode switch with the receive checksum
// engines.
#include "core/devicegen_i.h"
#include "ombrel_i.h"

namespace ombrel_desc {

// All four receive checksum engines share this one register, one bit each from bit 8 to bit 11,
// which is why it is changed only by read-modify-write in SetRxChecksumBit.
constexpr UINT32 kRxChecksumControl = 0x5000;
constexpr UINT32 kDebugDescriptors = 0x20;
constexpr UINT32 kDebugAdvancedDescriptors = 0x38;

// Hardware differences are decided by comparing this number: 20 to 59 takes the extended
// descriptors, 60 and up the advanced ones, and single values such as 62 gate individual offloads.
UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }
// One matching bit is enough when Bits holds several. The answer comes from the stored capability
// set, not from a device register.
bool Enabled(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Bits) {
    return (Handle->OffloadInfo.EnabledOffload & Bits) != 0;
}
// Bits already in the dword stay. A number merged in this way, such as a length, comes out right
// only if its field was zero before, so the descriptor has to arrive with those fields clear.
void Or(HUX_GENERIC_DESCRIPTOR* Desc, UINT32 Index, UINT32 Bits) {
    _HuxOmbrelSetDescDword(Desc, Index, _HuxOmbrelDescDword(Desc, Index) | Bits);
}
// Writes both outcomes, so a descriptor used earlier for another packet type loses the old flag.
// Bit may be a mask of several bits; the IPsec set-up clears two at once.
void SetBit(HUX_GENERIC_DESCRIPTOR* Desc, UINT32 Index, UINT32 Bit, bool On) {
    const UINT32 value = _HuxOmbrelDescDword(Desc, Index);
    _HuxOmbrelSetDescDword(Desc, Index, On ? value | Bit : value & ~Bit);
}

HUX_STATUS SetRxChecksumBit(HUX_ADAPTER_HANDLE Handle, UINT32 Bit, bool On) {
    // The other bits of the register are carried over, so switching one engine leaves its
    // neighbours alone. The status of the write is dropped and the callers get HUX_SUCCESS.
    const UINT32 value = _HuxReadMacReg(Handle, kRxChecksumControl);
    (void)HuxWriteMacRegister32(Handle, kRxChecksumControl, On ? value | Bit : value & ~Bit);
    return HUX_SUCCESS;
}

// An empty slot in the set-up table becomes HUX_NOT_IMPLEMENTED instead of a call through a null
// pointer. The set-up gets FALSE as its second argument for enabling and disabling alike.
HUX_STATUS RunSetup(OMBREL_OFFLOAD_SETUP Setup, HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    return Setup != nullptr ? Setup(Handle, FALSE, Enable) : HUX_NOT_IMPLEMENTED;
}

} // namespace ombrel_desc

// The set-ups of the other offload blocks, which their own parts of the
// module hold.
const OMBREL_OFFLOAD_SETUPS Global_OmbrelOffloadSetups = {
    _HuxOmbrelSetupMacSecOffload,    _HuxOmbrelSetupIpSecOffload, _HuxOmbrelSetupTimesyncOffload,
    _HuxOmbrelSetupCmTagOffloadMode, _HuxOmbrelSetupRssOffload,   _HuxOmbrelSetupTupleOffload,
};

// The low three bits move up by one and the high four keep their place, so bit 0 of the result
// stays clear. For example 0x95 gives 0x0A | 0x90 = 0x9A, and 0x08 alone gives 0.
UINT32 _HuxOmbrelRxErrorFlags(UINT32 ErrorByte) {
    // Error bits 0-2 and 4-7; bit 3 has no flag.
    return (ErrorByte & 0x7u) << 1 | (ErrorByte & 0xF0u);
}

// ---- transmit offloads ------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                          HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed) {
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    // A queue without a ring, or with a ring of another descriptor type, counts as success with
    // nothing written. ContextUsed is not touched on this path, so the caller has to give it a
    // value beforehand.
    if (tx == nullptr || tx->DescriptorType != HUX_DESC_ADVANCED)
        return HUX_SUCCESS;
    // The packet's description is held in the adapter, not passed in. It must describe this very
    // packet before the call, since the set-up functions below read the same structure.
    const HUX_PACKET_CONTEXT_INFO& packet = Handle->PacketContextInfo;
    // Each step that runs replaces this value, so the caller sees the status of the last step
    // taken, or success if none applied.
    HUX_STATUS status = HUX_SUCCESS;
    const bool ipv4 = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TX_IPV4_CHECKSUM);
    const bool tcp = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TX_TCP_CHECKSUM);
    const bool tso = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TSO);
    const bool sctp = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TX_SCTP_CHECKSUM);
    const UINT32 type = packet.PacketType;
    // Each enabled offload demands its own bits in the packet type: 0x10 for TCP or TSO, 0x10 or
    // 0x20 for SCTP, 0x1 or 0x2 for IPv4. One unmet demand skips the whole step. With IPv4 and TCP
    // enabled, type 0x11 passes, while 0x01 gets no checksum set-up at all, not even the IPv4
    // part.
    if ((ipv4 || tcp || tso || sctp) && type != 0 && ((type & 0x10u) != 0 || (!tcp && !tso)) &&
        ((type & 0x30u) != 0 || !sctp) && ((type & 0x3u) != 0 || !ipv4))
        status = _HuxOmbrelSetupTxOffloadInDesc(Handle, Queue, DataDesc, ContextDesc, ContextUsed);
    // MAC security and IPsec exclude each other for a packet, and MAC security goes first. If its
    // capability is enabled but EnableTxMacSec is off, IPsec still gets its turn.
    if (ombrel_desc::Enabled(Handle, HUX_OFFLOAD_MACSEC) && Handle->MacSecInfo.EnableTxMacSec) {
        if (ContextUsed != nullptr)
            *ContextUsed = FALSE;
        status = _HuxOmbrelSetupMacSecInDesc(Handle, Queue, DataDesc);
    } else if (ombrel_desc::Enabled(Handle, HUX_OFFLOAD_IPSEC)) {
        // A failed IPsec set-up leaves ContextUsed as the checksum step left it.
        status = _HuxOmbrelSetupIpSecInDesc(Handle, Queue, DataDesc, ContextDesc);
        if (status == 0 && ContextUsed != nullptr)
            *ContextUsed = TRUE;
    }
    // Time stamping needs only the data descriptor and sets ContextUsed back to FALSE, whatever
    // the steps above reported.
    if (ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TIMESYNC)) {
        if (ContextUsed != nullptr)
            *ContextUsed = FALSE;
        status = _HuxOmbrelSetupTimeSyncInDesc(Handle, Queue, DataDesc);
    }
    // Being the last step, the CM tag can raise ContextUsed again after the time stamp step has
    // lowered it. Moving it up would change what the caller is told.
    if (ombrel_desc::Enabled(Handle, HUX_OFFLOAD_CM_TAG)) {
        status = _HuxOmbrelSetupCmTagOffloadInDesc(Handle, Queue, DataDesc, ContextDesc);
        if (status == 0 && ContextUsed != nullptr)
            *ContextUsed = TRUE;
    }
    return status;
}

// Picks the descriptor family by MAC type. The extended set-up has no ContextUsed parameter, so
// the flag is raised here before the call; the advanced one sets it itself. Below type 20 the flag
// is left untouched.
HUX_STATUS _HuxOmbrelSetupTxOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                          HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed) {
    const UINT32 mac_type = ombrel_desc::MacType(Handle);
    if (mac_type >= 60)
        return _HuxOmbrelSetupAdvDescTxOffload(Handle, Queue, DataDesc, ContextDesc, ContextUsed);
    if (mac_type >= 20) {
        if (ContextUsed != nullptr)
            *ContextUsed = TRUE;
        return _HuxOmbrelSetupExtDescTxOffload(Handle, Queue, DataDesc, ContextDesc);
    }
    return HUX_NOT_IMPLEMENTED;
}

HUX_STATUS _HuxOmbrelSetupExtDescTxOffload(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                           HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    const UINT32 mac_type = ombrel_desc::MacType(Handle);
    // The range is tested again here, so a direct call on hardware of the other family is refused
    // before a descriptor is changed.
    if (mac_type < 20 || mac_type > 59)
        return HUX_NOT_IMPLEMENTED;
    const HUX_PACKET_CONTEXT_INFO& packet = Handle->PacketContextInfo;
    const bool tso = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TSO);
    const bool tcp = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TX_TCP_CHECKSUM);
    if (DataDesc != nullptr) {
        // TSO adds bit 26 to the bit 25 that goes in either way. The next constant, 0x29100000,
        // sets bits 29, 27, 24 and 20 regardless of the offloads.
        ombrel_desc::Or(DataDesc, 2, tso ? 0x6000000u : 0x2000000u);
        ombrel_desc::Or(DataDesc, 2, 0x29100000u);
        ombrel_desc::Or(DataDesc, 3, 1u << 8);
        if (tcp || tso)
            ombrel_desc::Or(DataDesc, 3, 1u << 9);
    }
    if (ContextDesc != nullptr) {
        // The two type bits are set or cleared from the packet, so a context descriptor last used
        // for the other kind of packet does not keep its old type.
        ombrel_desc::SetBit(ContextDesc, 2, 1u << 25, packet.IpPacketType == 1);
        ombrel_desc::SetBit(ContextDesc, 2, 1u << 24, packet.L4PacketType == 1);
        ombrel_desc::Or(ContextDesc, 2, 1u << 29);
        const UINT32 mac = packet.MacLength;
        // Offsets here count from the start of the frame, hence the MAC length in each sum, and
        // the upper half names the last byte of the IP header, hence the minus one. With a MAC
        // length of 14, a checksum offset of 10 and a 20-byte IP header, the fields are 14, 24 and
        // 33, which packs to 0x0021180E.
        ombrel_desc::Or(ContextDesc, 0,
                        (mac & 0xFFu) | ((mac + packet.Ipv4ChecksumOffset) & 0xFFu) << 8 |
                            ((mac + packet.IpHeaderLength - 1u) & 0xFFFFu) << 16);
        // Unlike in dword 0, the MAC length is not added: both values go in as the packet context
        // holds them, cut to 8 bits each. The upper half of the dword keeps its content.
        ombrel_desc::Or(ContextDesc, 1, (packet.TcpChecksumStart & 0xFFu) | (packet.TcpChecksumOffset & 0xFFu) << 8);
        if (tso) {
            // The payload length takes the low 20 bits, so the largest value that fits is 1048575.
            // The type flags set above share this dword and must stay, hence an OR and not a plain
            // store.
            ombrel_desc::Or(ContextDesc, 2, 0x24000000u | (packet.PayLength & 0xFFFFFu));
            // This dword is replaced as a whole, and only for segmentation. The header length is
            // the sum of all three headers, cut to 8 bits: an Mss of 1460 with 14 + 20 + 20 = 54
            // header bytes gives 0x05B43600.
            _HuxOmbrelSetDescDword(ContextDesc, 3,
                                   (packet.Mss & 0xFFFFu) << 16 |
                                       ((packet.L4HeaderLength + packet.MacLength + packet.IpHeaderLength) & 0xFFu)
                                           << 8);
            if (packet.SnapIndication)
                ombrel_desc::Or(ContextDesc, 2, 1u << 30);
        }
        HuxMaskedDebugPrint(ombrel_desc::kDebugDescriptors, "Context Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                            _HuxOmbrelDescDword(ContextDesc, 1), _HuxOmbrelDescDword(ContextDesc, 0),
                            _HuxOmbrelDescDword(ContextDesc, 3), _HuxOmbrelDescDword(ContextDesc, 2));
    }
    return HUX_SUCCESS;
}

// The flag is cleared before the MAC type is tested, so a refusal or a missing context descriptor
// reports FALSE. It turns TRUE only once there is a context descriptor to fill.
HUX_STATUS _HuxOmbrelSetupAdvDescTxOffload(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                           HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed) {
    if (ContextUsed != nullptr)
        *ContextUsed = FALSE;
    if (ombrel_desc::MacType(Handle) < 60)
        return HUX_NOT_IMPLEMENTED;
    const HUX_PACKET_CONTEXT_INFO& packet = Handle->PacketContextInfo;
    const bool tso = ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TSO);
    if (DataDesc != nullptr) {
        ombrel_desc::Or(DataDesc, 2, 0x2000000u);
        // Bit 9 goes in on every call here, while bit 8 depends on the enabled offloads. In the
        // extended family the condition sits on bit 9 instead, so the two blocks cannot simply be
        // merged.
        ombrel_desc::Or(DataDesc, 3, 1u << 9);
        if (ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TX_IPV4_CHECKSUM) ||
            ombrel_desc::Enabled(Handle, HUX_OFFLOAD_TX_TCP_CHECKSUM) || tso)
            ombrel_desc::Or(DataDesc, 3, 1u << 8);
        if (tso) {
            ombrel_desc::Or(DataDesc, 2, 0x80000000u);
            // The payload length starts at bit 14, which leaves it 18 bits; higher bits would be
            // shifted out without an error. A length of 1000 adds 0x00FA0000, clear of bits 8 and
            // 9 set above.
            ombrel_desc::Or(DataDesc, 3, static_cast<UINT32>(packet.PayLength) << 14);
        }
        HuxMaskedDebugPrint(ombrel_desc::kDebugAdvancedDescriptors,
                            "\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n",
                            _HuxOmbrelDescDword(DataDesc, 1), _HuxOmbrelDescDword(DataDesc, 0),
                            _HuxOmbrelDescDword(DataDesc, 3), _HuxOmbrelDescDword(DataDesc, 2));
    }
    if (ContextDesc != nullptr) {
        if (ContextUsed != nullptr)
            *ContextUsed = TRUE;
        // Layer-4 type 1 sets bit 11 and type 2 sets bit 12, so at most one of them is on. Another
        // type clears both.
        ombrel_desc::SetBit(ContextDesc, 2, 1u << 10, packet.IpPacketType == 1);
        ombrel_desc::SetBit(ContextDesc, 2, 1u << 11, packet.L4PacketType == 1);
        ombrel_desc::SetBit(ContextDesc, 2, 1u << 12, packet.L4PacketType == 2);
        ombrel_desc::Or(ContextDesc, 2, 0x20200000u);
        // The IP header length fills the low nine bits and the MAC length starts above them.
        // Lengths of 14 and 20 give 0x1C14. Neither value is masked, so an IP header length of 512
        // or more would run into the MAC length.
        ombrel_desc::Or(ContextDesc, 0, static_cast<UINT32>(packet.MacLength) << 9 | packet.IpHeaderLength);
        if (tso) {
            // Only the layer-4 header length goes here, not the sum of all headers as in the
            // extended family: an Mss of 1460 with a 20-byte header gives 0x05B41400. The dword is
            // merged rather than replaced, so it should be zero beforehand.
            ombrel_desc::Or(ContextDesc, 3, (packet.Mss & 0xFFFFu) << 16 | (packet.L4HeaderLength & 0xFFu) << 8);
            if (packet.SnapIndication)
                ombrel_desc::Or(ContextDesc, 2, 1u << 9);
        }
        HuxMaskedDebugPrint(ombrel_desc::kDebugAdvancedDescriptors,
                            "\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n",
                            _HuxOmbrelDescDword(ContextDesc, 1), _HuxOmbrelDescDword(ContextDesc, 0),
                            _HuxOmbrelDescDword(ContextDesc, 3), _HuxOmbrelDescDword(ContextDesc, 2));
    }
    return HUX_SUCCESS;
}

// Fills the type bits and header lengths itself, so it also works when the checksum step did not
// run. When that step did run, merging the same lengths again changes nothing.
HUX_STATUS _HuxOmbrelSetupIpSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                      HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    // Both descriptors are required, and this is tested before the MAC type, so a null pointer is
    // reported as a bad parameter on other hardware too.
    if (DataDesc == nullptr || ContextDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ombrel_desc::MacType(Handle) != 62)
        return HUX_NOT_IMPLEMENTED;
    const HUX_PACKET_CONTEXT_INFO& packet = Handle->PacketContextInfo;
    ombrel_desc::Or(DataDesc, 3, 0x400u);
    ombrel_desc::SetBit(ContextDesc, 2, 1u << 10, packet.IpPacketType == 1);
    ombrel_desc::SetBit(ContextDesc, 2, 1u << 11, packet.L4PacketType == 1);
    ombrel_desc::Or(ContextDesc, 2, 0x20200000u);
    ombrel_desc::Or(ContextDesc, 0, static_cast<UINT32>(packet.MacLength) << 9 | packet.IpHeaderLength);
    // Zeroed first, so if the lookup leaves the structure unfilled, the protocol type is 0 and the
    // last branch below clears both protocol bits.
    HUX_IPSEC_SA_INFO sa{};
    const UINT8 index = _HuxGetCurrentIpSecSa(Handle, &sa);
    ombrel_desc::Or(ContextDesc, 1, index);
    // The trailer length shares this dword with flags that begin at bit 9 and is not masked, so it
    // has to stay below 512.
    ombrel_desc::Or(ContextDesc, 2, packet.EspTrailerLength);
    // Bit 13 is on for both known protocols and bit 14 tells them apart: type 2 sets both, type 1
    // only bit 13. Bits that do not apply are cleared on purpose, since a reused descriptor may
    // still carry them.
    if (sa.ProtocolType == 2) {
        ombrel_desc::Or(ContextDesc, 2, (1u << 13) | (1u << 14));
    } else if (sa.ProtocolType == 1) {
        ombrel_desc::Or(ContextDesc, 2, 1u << 13);
        ombrel_desc::SetBit(ContextDesc, 2, 1u << 14, false);
    } else {
        ombrel_desc::SetBit(ContextDesc, 2, (1u << 13) | (1u << 14), false);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupMacSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc) {
    const UINT32 mac_type = ombrel_desc::MacType(Handle);
    if (DataDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    // The same request has a different place by hardware: bit 18 for type 62, bit 28 for types 52
    // to 55 and 57. Type 56 is left out and refused, as it is in the matching receive check.
    if (mac_type == 62)
        ombrel_desc::Or(DataDesc, 2, 1u << 18);
    else if ((mac_type >= 52 && mac_type <= 55) || mac_type == 57)
        ombrel_desc::Or(DataDesc, 2, 1u << 28);
    else
        return HUX_NOT_IMPLEMENTED;
    HuxMaskedDebugPrint(ombrel_desc::kDebugDescriptors, "Tx Desc: ");
    _HuxDebugPrintDescriptor(DataDesc, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupTimeSyncInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc) {
    const UINT32 mac_type = ombrel_desc::MacType(Handle);
    if (DataDesc == nullptr)
        return HUX_INVALID_PARAMETER;
    // Types 60 and 61 use advanced descriptors but are refused here; this form starts at 62. Types
    // 31 and 52 take their request in dword 3 instead of dword 2.
    if (mac_type > 61)
        ombrel_desc::Or(DataDesc, 2, 1u << 19);
    else if (mac_type == 31 || mac_type == 52)
        ombrel_desc::Or(DataDesc, 3, 1u << 4);
    else
        return HUX_NOT_IMPLEMENTED;
    HuxMaskedDebugPrint(ombrel_desc::kDebugDescriptors, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                        _HuxOmbrelDescDword(DataDesc, 1), _HuxOmbrelDescDword(DataDesc, 0),
                        _HuxOmbrelDescDword(DataDesc, 3), _HuxOmbrelDescDword(DataDesc, 2));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupCmTagOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                             HUX_GENERIC_DESCRIPTOR* ContextDesc) {
    // The context descriptor is optional, and its type bits go in before the checks below. A call
    // that is then refused may therefore have changed it already.
    if (ContextDesc != nullptr)
        ombrel_desc::Or(ContextDesc, 2, 0x20200000u);
    if (ombrel_desc::MacType(Handle) != 62 || DataDesc == nullptr)
        return HUX_NOT_IMPLEMENTED;
    ombrel_desc::Or(DataDesc, 3, 1u << 7);
    HuxMaskedDebugPrint(ombrel_desc::kDebugDescriptors, "Tx Desc: ");
    _HuxDebugPrintDescriptor(DataDesc, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
    return HUX_SUCCESS;
}

// ---- receive checks ---------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* RxDesc,
                                      UINT32* StatusFlags) {
    // Bad arguments, unsupported hardware and a packet without a hash give the same code, so a
    // caller can read it simply as nothing to report. The flags are only ever added to, so they
    // must be initialised beforehand.
    if (RxDesc == nullptr || StatusFlags == nullptr || ombrel_desc::MacType(Handle) < 64)
        return HUX_FEATURE_NOT_ENABLED;
    // The four-bit hash type lands in status flags 23 to 26: type 1 adds 0x00800000 and type 0xF
    // adds 0x07800000. Type 0 means no hash, so dword 1 is not read.
    const UINT32 type = _HuxOmbrelDescDword(RxDesc, 0) & 0xFu;
    if (type == 0)
        return HUX_FEATURE_NOT_ENABLED;
    *StatusFlags |= type << 23;
    // There is one hash slot per adapter. It belongs to this packet only after a successful
    // return; a packet without a hash leaves the previous value in place.
    Handle->RssInfo.CurrentRssHash = _HuxOmbrelDescDword(RxDesc, 1);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelCheckIpSecInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* RxDesc,
                                        UINT32* StatusFlags) {
    if (RxDesc == nullptr || StatusFlags == nullptr || ombrel_desc::MacType(Handle) != 62)
        return HUX_FEATURE_NOT_ENABLED;
    const UINT32 d2 = _HuxOmbrelDescDword(RxDesc, 2);
    // Two marks must agree that IPsec was handled: bit 17 of dword 2 and a non-zero field in bits
    // 12 and 13 of dword 0. The result code in bits 27 and 28 then picks one of four flags, from
    // 0x10000 for code 0 to 0x80000 for code 3, so code 0 shows up as well.
    if ((d2 & (1u << 17)) == 0 || ((_HuxOmbrelDescDword(RxDesc, 0) >> 12) & 0x3u) == 0)
        return HUX_FEATURE_NOT_ENABLED;
    *StatusFlags |= 0x10000u << ((d2 >> 27) & 0x3u);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelCheckGerrasolInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* RxDesc,
                                           UINT32* StatusFlags) {
    if (RxDesc == nullptr || StatusFlags == nullptr)
        return HUX_FEATURE_NOT_ENABLED;
    const UINT32 mac_type = ombrel_desc::MacType(Handle);
    // Type 62 reports in dword 2, with the same bit 17 and the same code field as the IPsec check.
    // The flags run from 0x1000 to 0x8000, just below the IPsec ones, so a packet can carry one of
    // each without a clash.
    if (mac_type == 62) {
        const UINT32 d2 = _HuxOmbrelDescDword(RxDesc, 2);
        if ((d2 & (1u << 17)) == 0)
            return HUX_FEATURE_NOT_ENABLED;
        *StatusFlags |= 0x1000u << ((d2 >> 27) & 0x3u);
        return HUX_SUCCESS;
    }
    if ((mac_type >= 52 && mac_type <= 55) || mac_type == 57) {
        // The older layout keeps its mark and code in dword 0. A value of 0x21000000 has bit 24
        // set and code 1 in bits 29 and 30, which adds flag 0x2000.
        const UINT32 d0 = _HuxOmbrelDescDword(RxDesc, 0);
        if ((d0 & (1u << 24)) == 0)
            return HUX_FEATURE_NOT_ENABLED;
        *StatusFlags |= 0x1000u << ((d0 >> 29) & 0x3u);
        return HUX_SUCCESS;
    }
    return HUX_FEATURE_NOT_ENABLED;
}

// ---- the offload-mode switch ------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelEnableIpVer4RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    // The switches below differ only in their bit: 8 for IPv4, 9 for TCP and UDP, 10 for IPv6, 11
    // for SCTP. They change the register alone and do not record the state in EnabledOffload.
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 8, true);
}
HUX_STATUS _HuxOmbrelDisableIpVer4RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 8, false);
}
HUX_STATUS _HuxOmbrelEnableTcpUdpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 9, true);
}
HUX_STATUS _HuxOmbrelDisableTcpUdpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 9, false);
}
HUX_STATUS _HuxOmbrelEnableIpVer6RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 10, true);
}
HUX_STATUS _HuxOmbrelDisableIpVer6RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 10, false);
}
HUX_STATUS _HuxOmbrelEnableSctpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 11, true);
}
HUX_STATUS _HuxOmbrelDisableSctpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_desc::SetRxChecksumBit(Handle, 1u << 11, false);
}

// Sets bit 3 of the register and keeps the rest. The status of the write is not passed on.
HUX_STATUS _HuxOmbrelEnableTsoOffloadMode(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxWriteMacRegister32(Handle, OMBREL_REG_TCTL, _HuxReadMacReg(Handle, OMBREL_REG_TCTL) | 0x8u);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Mode) {
    if (ombrel_desc::MacType(Handle) < 20)
        return HUX_FEATURE_NOT_SUPPORTED;
    const HUX_OFFLOAD_CAPABILITIES current = Handle->OffloadInfo.EnabledOffload;
    // Only differences are acted on. Going from TSO and RSS to RSS and IPsec gives IPsec in on and
    // TSO in off, and RSS is not set up again. EnabledOffload is not written by this function
    // itself, so the comparison depends on what it holds at entry.
    const HUX_OFFLOAD_CAPABILITIES on = Mode & ~current;
    const HUX_OFFLOAD_CAPABILITIES off = current & ~Mode;
    const OMBREL_OFFLOAD_SETUPS& setups = Global_OmbrelOffloadSetups;
    // Steps do not stop each other: after a failure the remaining ones still run, and the last one
    // to run supplies the result. A Mode equal to the current set returns success.
    HUX_STATUS status = HUX_SUCCESS;
    if (on & HUX_OFFLOAD_TSO)
        status = _HuxOmbrelEnableTsoOffloadMode(Handle);
    // One engine serves both protocols, so asking for either turns it on.
    if (on & (HUX_OFFLOAD_RX_TCP_CHECKSUM | HUX_OFFLOAD_RX_UDP_CHECKSUM))
        status = _HuxOmbrelEnableTcpUdpRxChecksumOffloadMode(Handle);
    if (on & HUX_OFFLOAD_RX_IPV4_CHECKSUM)
        status = _HuxOmbrelEnableIpVer4RxChecksumOffloadMode(Handle);
    if (on & HUX_OFFLOAD_RX_IPV6_CHECKSUM)
        status = _HuxOmbrelEnableIpVer6RxChecksumOffloadMode(Handle);
    if (on & HUX_OFFLOAD_RX_SCTP_CHECKSUM) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_SWITCHES, "Checksum offload mode enabled\n");
        status = _HuxOmbrelEnableSctpRxChecksumOffloadMode(Handle);
    }
    if (on & HUX_OFFLOAD_MACSEC)
        status = ombrel_desc::RunSetup(setups.MacSecurity, Handle, TRUE);
    // The test looks at the whole requested Mode, not just at what is new, so IPsec is refused
    // even when MAC security was already running. Its set-up is then not called.
    if (on & HUX_OFFLOAD_IPSEC)
        status =
            (Mode & HUX_OFFLOAD_MACSEC) ? HUX_FEATURE_NOT_SUPPORTED : ombrel_desc::RunSetup(setups.IpSec, Handle, TRUE);
    if (on & HUX_OFFLOAD_TIMESYNC)
        status = ombrel_desc::RunSetup(setups.TimeSync, Handle, TRUE);
    if (on & HUX_OFFLOAD_CM_TAG)
        status = ombrel_desc::RunSetup(setups.CmTag, Handle, TRUE);
    if (on & HUX_OFFLOAD_RSS)
        status = ombrel_desc::RunSetup(setups.Rss, Handle, TRUE);
    // Both capabilities are served by one set-up, which runs once even if both are new.
    if (on & (HUX_OFFLOAD_5TUPLE | HUX_OFFLOAD_TUPLE_FILTERS))
        status = ombrel_desc::RunSetup(setups.TupleFilters, Handle, TRUE);

    // Switching off: the same engines and set-ups; TSO stays on.
    if (off & (HUX_OFFLOAD_RX_TCP_CHECKSUM | HUX_OFFLOAD_RX_UDP_CHECKSUM))
        status = _HuxOmbrelDisableTcpUdpRxChecksumOffloadMode(Handle);
    if (off & HUX_OFFLOAD_RX_IPV4_CHECKSUM)
        status = _HuxOmbrelDisableIpVer4RxChecksumOffloadMode(Handle);
    if (off & HUX_OFFLOAD_RX_IPV6_CHECKSUM)
        status = _HuxOmbrelDisableIpVer6RxChecksumOffloadMode(Handle);
    if (off & HUX_OFFLOAD_RX_SCTP_CHECKSUM)
        status = _HuxOmbrelDisableSctpRxChecksumOffloadMode(Handle);
    if (off & HUX_OFFLOAD_MACSEC)
        status = ombrel_desc::RunSetup(setups.MacSecurity, Handle, FALSE);
    // All enabling comes before all disabling. A change from MAC security to IPsec therefore runs
    // the IPsec set-up first and shuts MAC security down afterwards.
    if (off & HUX_OFFLOAD_IPSEC)
        status = ombrel_desc::RunSetup(setups.IpSec, Handle, FALSE);
    if (off & HUX_OFFLOAD_TIMESYNC)
        status = ombrel_desc::RunSetup(setups.TimeSync, Handle, FALSE);
    if (off & HUX_OFFLOAD_CM_TAG)
        status = ombrel_desc::RunSetup(setups.CmTag, Handle, FALSE);
    if (off & HUX_OFFLOAD_RSS)
        status = ombrel_desc::RunSetup(setups.Rss, Handle, FALSE);
    if (off & (HUX_OFFLOAD_5TUPLE | HUX_OFFLOAD_TUPLE_FILTERS))
        status = ombrel_desc::RunSetup(setups.TupleFilters, Handle, FALSE);
    return status;
}
