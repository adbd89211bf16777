// Default protocol headers, the next-protocol rules and the header
// writers that validate a slot and copy it into a frame. Slots keep every
// field that the byte-order arrangement converts in host order; MAC
// addresses and the bytes nothing converts are kept as on the wire.
#include <cstdlib>
#include <cstring>

#include "brevpacket_internal.h"
#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "core/huxstatus.h"
#include "os/os_i.h"

using namespace brev_packet;

namespace {

// All ones is the Ethernet broadcast address, which PutAddresses writes opposite the adapter's own
// address.
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The flag chooses which six-byte half takes the adapter's permanent address. With false,
// broadcast goes to the destination at 0 and the own address to the source at 6; the CTS L2 and
// SIA builders pass true, so their destination is the adapter itself.
void PutAddresses(BREV_ADAPTER_NODE* node, UINT8* header, bool own_first) {
    std::memcpy(header + (own_first ? 6 : 0), kBroadcast, 6);
    std::memcpy(header + (own_first ? 0 : 6), node->PermanentNetAddress, 6);
}

// std::rand returns 0 to RAND_MAX, so the top bit or more can stay zero. The callers use it for
// filler words and a random tag count, not for values that must be unique.
UINT32 Rand32() { return static_cast<UINT32>(std::rand()); }

// Ports of a transport header by the header below it (innermost: `own`).
struct Ports {
    // Both ports are in host order, because the builders store them into slots with Put16.
    UINT16 source;
    UINT16 destination;
};
// Port 2049 is the NFS server port, so it is the source above a read response and the destination
// above a write request. Any other header below gives 0 and 0.
Ports TransportPorts(UINT32 below, UINT32 index, Ports own, Ports over_read, Ports over_write) {
    // The index decides first, because Below also reports 0 for index 0 and the kind alone would
    // not show that this header is the innermost.
    if (index == 0)
        return own;
    if (below == BREV_HEADER_NFS_READ)
        return over_read;
    if (below == BREV_HEADER_NFS_WRITE)
        return over_write;
    return {0, 0};
}

// Index 0 is the innermost header and each higher index lies further out. The test for 0 keeps
// index - 1 from wrapping to 0xFFFFFFFF, and the result 0 then stands for "nothing below".
UINT32 Below(BREV_ADAPTER_NODE* node, UINT32 index) { return index == 0 ? 0 : KindAt(node, index - 1); }

} // namespace

// ---- next-protocol values -------------------------------------------------------------------------

UINT16 _BrevGetHigherProtocolValueEthII(BREV_ADAPTER_NODE* Node, UINT32 Index) {
    // An index past 7 gets the same fallback as an unrecognised kind, without any slot being
    // looked up. The Ethernet II writers accept 0x8888 only while the header stands alone.
    if (Index > 7)
        return 0x8888;
    switch (Below(Node, Index)) {
    case BREV_HEADER_PTP_V2:
        return 0x88F7;
    case BREV_HEADER_IPV4:
        return 0x0800;
    case BREV_HEADER_IPV6:
        return 0x86DD;
    default:
        return 0x8888;
    }
}

namespace {

// The IP protocol number of a header kind, 0 when it has none.
UINT16 IpProtocolOf(UINT32 kind, bool with_gre) {
    switch (kind) {
    case BREV_HEADER_IPV4:
        return 4;
    case BREV_HEADER_IPV6:
        return 41;
    case BREV_HEADER_AH:
        return 51;
    case BREV_HEADER_ESP:
    // CTS L3 shares number 50 with ESP, so the protocol number in the IP header does not tell the
    // two apart.
    case BREV_HEADER_CTS_L3:
        return 50;
    case BREV_HEADER_ICMP:
        return 1;
    case BREV_HEADER_TCP:
        return 6;
    case BREV_HEADER_UDP:
        return 17;
    case BREV_HEADER_SCTP:
        return 132;
    case BREV_HEADER_GRE:
        // The IPv6 rule passes false, so a GRE header below it counts as having no number and
        // takes the fallback path there.
        return with_gre ? 47 : 0;
    default:
        return 0;
    }
}

} // namespace

UINT16 _BrevGetHigherProtocolValueIpV4(BREV_ADAPTER_NODE* Node, UINT32 Index) {
    const UINT16 number = IpProtocolOf(Below(Node, Index), true);
    // 253 is reserved for experiments. It covers both an empty place below and a kind without a
    // number, and the IPv4 writer has it in its list of known protocols.
    return number != 0 ? number : 253;
}

UINT16 _BrevGetHigherProtocolValueIpV6(BREV_ADAPTER_NODE* Node, UINT32 Index) {
    const UINT32 below = Below(Node, Index);
    // 59 is the IPv6 value for "no next header". It must be tested before the number lookup, which
    // would return 0 and lead to the fallback instead.
    if (below == 0)
        return 59;
    const UINT16 number = IpProtocolOf(below, false);
    if (number != 0)
        return number;
    // For a kind without a number, the slot's own next-header byte decides: an extension header
    // number already stored there is kept, and anything else becomes 254. The result therefore
    // depends on the slot's present content as well as on the header below.
    BREV_PROTOCOL_HEADER* own = SlotAt(Node, Index);
    const UINT8 current = own != nullptr ? own->Header[6] : 0;
    return IsIpV6ExtensionNumber(current) ? current : 254;
}

// The result mixes two number spaces: EtherTypes for IP headers and IP protocol numbers for TCP
// and UDP. Callers have to know which of them fits their field; 0 means neither.
UINT16 _BrevGetHigherProtocolValueCtsSia(BREV_ADAPTER_NODE* Node, UINT32 Index) {
    switch (Below(Node, Index)) {
    case BREV_HEADER_IPV4:
        return 0x0800;
    case BREV_HEADER_IPV6:
        return 0x86DD;
    case BREV_HEADER_TCP:
        return 6;
    case BREV_HEADER_UDP:
        return 17;
    default:
        return 0;
    }
}

// ---- default builders -------------------------------------------------------------------------------

HUX_STATUS _BrevBuildDefaultEthIIHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_ETH_II, 14);
    PutAddresses(Node, Slot->Header, false);
    // The type comes from the slot below, so the inner header must already be in place when this
    // runs. With IPv4 below it is 0x0800.
    Put16(Slot->Header + 12, _BrevGetHigherProtocolValueEthII(Node, Index));
    Slot->Options.Basic.PadToMinimum = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultEth8023SnapHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    // The 22 bytes are 12 of addresses, a 2-byte length, 3 LLC bytes, a 3-byte organisation code
    // and a 2-byte type.
    StartSlot(Slot, BREV_HEADER_8023_SNAP, 22);
    PutAddresses(Node, Slot->Header, false);
    Slot->Header[14] = 0xAA;
    Slot->Header[15] = 0xAA;
    Slot->Header[16] = 0x03;
    Put16(Slot->Header + 20, 0x0800);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultEth8023RawHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    // The builder does not write the length word at 12. The writer later accepts up to 1500 there.
    StartSlot(Slot, BREV_HEADER_8023_RAW, 14);
    PutAddresses(Node, Slot->Header, false);
    return HUX_SUCCESS;
}

// The 17 bytes are the 14-byte MAC header and the three LLC bytes. The kind table does not list
// this builder, so it has to be called directly.
HUX_STATUS _BrevBuildDefaultEth8023LlcHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    StartSlot(Slot, BREV_HEADER_8023_LLC, 17);
    PutAddresses(Node, Slot->Header, false);
    Slot->Header[14] = 0xAA;
    Slot->Header[15] = 0xAA;
    Slot->Header[16] = 0x03;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultVLanTaggedEthIIHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_VLAN_ETH_II, 18);
    PutAddresses(Node, Slot->Header, false);
    Put16(Slot->Header + 12, 0x8100);
    // Priority 0 and VLAN id 1, the lowest id that VlanIdValid accepts.
    Put16(Slot->Header + 14, 0x0001);
    Put16(Slot->Header + 16, _BrevGetHigherProtocolValueEthII(Node, Index));
    Slot->Options.Basic.AppendFcs = 1;
    Slot->Options.Basic.Reserved = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultVLanTaggedEthSnapHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    StartSlot(Slot, BREV_HEADER_VLAN_SNAP, 26);
    PutAddresses(Node, Slot->Header, false);
    Put16(Slot->Header + 12, 0x8100);
    Put16(Slot->Header + 14, 0x0001);
    // The length counts what follows it inside the header: 3 LLC bytes, 3 of organisation code and
    // 2 of type make 8, with no payload yet.
    Put16(Slot->Header + 16, 8);
    Slot->Header[18] = 0xAA;
    Slot->Header[19] = 0xAA;
    Slot->Header[20] = 0x03;
    Put16(Slot->Header + 24, 0x0800);
    Slot->Options.Basic.AppendFcs = 1;
    Slot->Options.Basic.Reserved = 1;
    return HUX_SUCCESS;
}

// Fills the 34-byte common PTP header. The first byte and the sequence id are parameters, so one
// layout serves different messages; bytes 21 to 27 receive the pattern 0 to 6.
HUX_STATUS _BrevBuildFormattedPtpV2Header(BREV_ADAPTER_NODE*, BREV_PROTOCOL_HEADER* Slot, UINT32, UINT8 FirstByte,
                                          UINT16 SequenceId) {
    StartSlot(Slot, BREV_HEADER_PTP_V2, 34);
    UINT8* h = Slot->Header;
    h[0] = FirstByte;
    h[1] = 2;
    for (UINT8 i = 0; i < 7; ++i)
        h[21 + i] = i;
    Put16(h + 28, 0x0140);
    // The sequence id stays in host order on the wire.
    Put16(h + 30, SequenceId);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultPtpV2Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    // In the low four bits of the first byte, 1 is the PTP message type of a delay request.
    return _BrevBuildFormattedPtpV2Header(Node, Slot, Index, 1, 0xABCD);
}

HUX_STATUS _BrevBuildDefaultIpV4Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_IPV4, 20);
    UINT8* h = Slot->Header;
    // Version 4 and a header length of 5 words, 5 * 4 = 20 bytes. While validating, the writer
    // demands exactly this word from a header without options.
    Put16(h + 0, 0x4500);
    // The total covers the header alone. It is also the smallest value the writer accepts, so the
    // payload has to be added by whoever knows its size.
    Put16(h + 2, 20);
    // TTL and protocol form one 16-bit unit: the TTL is its high byte.
    Put16(h + 8, 0xFF00u | (_BrevGetHigherProtocolValueIpV4(Node, Index) & 0xFF));
    Put32(h + 12, 0xC0A80001);
    Put32(h + 16, 0xFFFFFFFF);
    // The checksum word at 10 must remain zero in the slot, because the writer refuses any other
    // value while validating.
    Slot->Options.Basic.ComputeChecksum = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultIpV6Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_IPV6, 40);
    UINT8* h = Slot->Header;
    // Version 6 in the top four bits, with traffic class and flow label zero. The writer checks
    // those four bits.
    Put32(h + 0, 0x60000000);
    Put16(h + 4, 6);
    h[6] = static_cast<UINT8>(_BrevGetHigherProtocolValueIpV6(Node, Index));
    h[7] = 64;
    // This sets just the first two bytes of the 16-byte source address; the destination from 24 to
    // 39 becomes all ones.
    Put16(h + 8, 0x2001);
    std::memset(h + 24, 0xFF, 16);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultIpSecAhHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_AH, 36);
    UINT8* h = Slot->Header;
    const UINT32 below = Below(Node, Index);
    // AH keeps its own short rule instead of sharing IpProtocolOf: TCP gives 6, UDP 17, nothing
    // below 253, and any other kind 0.
    h[0] = below == BREV_HEADER_TCP ? 6 : below == BREV_HEADER_UDP ? 17 : below == 0 ? 253 : 0;
    // The AH length field counts 32-bit words minus 2: 36 / 4 - 2 = 7. It has to change together
    // with the header length.
    h[1] = 7;
    Put32(h + 4, 1);
    // The frame counter doubles as the IPsec sequence number. PacketInfo is used without a test,
    // so the node must already have its packet block.
    Put32(h + 8, Node->PacketInfo->FrameSequence);
    Put32(h + 12, Rand32());
    Put32(h + 16, Rand32());
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultIpSecEspHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    // The 16 bytes are the security parameter index, the sequence number and two random words.
    StartSlot(Slot, BREV_HEADER_ESP, 16);
    UINT8* h = Slot->Header;
    Put32(h + 0, 1);
    Put32(h + 4, Node->PacketInfo->FrameSequence);
    Put32(h + 8, Rand32());
    Put32(h + 12, Rand32());
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultTcpHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_TCP, 20);
    UINT8* h = Slot->Header;
    const Ports ports = TransportPorts(Below(Node, Index), Index, {1021, 1022}, {2049, 1022}, {1021, 2049});
    Put16(h + 0, ports.source);
    Put16(h + 2, ports.destination);
    // _BrevBuildPacketHeaders moves this value on after a frame whose slot has TrackSequence set,
    // so a new header continues where that frame's data ended.
    Put32(h + 4, Node->PacketInfo->NextTcpSequence);
    // The top four bits are the data offset, 5 words or 20 bytes, and all flags are clear. The
    // offset must grow when options are added, or the writer refuses the header.
    Put16(h + 12, 0x5000);
    Put16(h + 14, 0xFFFF);
    HUX_ADAPTER_HANDLE adapter = Adapter(Node);
    // Receive coalescing takes precedence with a fixed segment size of 600. Otherwise the size
    // comes from the adapter's segmentation settings, and with an invalid handle the field is left
    // as StartSlot set it.
    if ((OffloadMode(Node) & HUX_OFFLOAD_RSC) != 0)
        Slot->Options.Tcp.Mss = 600;
    else if (_HuxIsHandleValid(adapter))
        Slot->Options.Tcp.Mss = _HuxHandleToStructurePtr(adapter)->TsoInfo.Mss;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultUdpHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_UDP, 8);
    UINT8* h = Slot->Header;
    const UINT32 below = Below(Node, Index);
    Ports ports = TransportPorts(below, Index, {1021, 1022}, {2049, 1022}, {1021, 2049});
    // TransportPorts has no case for VXLAN and would answer 0 and 0 here, so the pair is replaced
    // afterwards.
    if (below == BREV_HEADER_VXLAN)
        ports = {1021, 1023};
    Put16(h + 0, ports.source);
    Put16(h + 2, ports.destination);
    // The UDP length includes its own 8-byte header, so 8 means no payload.
    Put16(h + 4, 8);
    Slot->Options.Basic.ComputeChecksum = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultSctpHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_SCTP, 12);
    UINT8* h = Slot->Header;
    // The plain ports are the reverse of those for TCP and UDP: 1022 is the source and 1021 the
    // destination.
    const Ports ports = TransportPorts(Below(Node, Index), Index, {1022, 1021}, {2049, 1021}, {1022, 2049});
    Put16(h + 0, ports.source);
    Put16(h + 2, ports.destination);
    // The verification tag is random; the checksum word at 8 is not written by this builder.
    Put32(h + 4, Rand32());
    Slot->Options.Sctp.PadToMinimum = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultRpcRequestHeader(BREV_ADAPTER_NODE*, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    // The write-request writer holds a second copy of these five words and refuses a slot that
    // differs, so both arrays must change together.
    constexpr UINT32 kCall[5] = {0, 2, 100963, 4, 38};
    for (UINT32 i = 0; i < 5; ++i)
        Put32(Slot->Header + 4 * i, kCall[i]);
    // The word at 20 is the length of the opaque data stored from 24, and the word at 424 the byte
    // count of the entries from 428. Zero leaves both areas empty; the opaque area is 424 - 24 =
    // 400 bytes.
    Put32(Slot->Header + 20, 0);
    Put32(Slot->Header + 424, 0);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultNfsV4WriteRequestHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_NFS_WRITE, 0);
    (void)_BrevBuildDefaultRpcRequestHeader(Node, Slot, Index);
    Put32(Slot->Header + kNfsWriteDataLengthAt, 0);
    // The slot is passed to the length function, so its length words must be set before this call.
    // That is why StartSlot first gets a length of 0.
    Slot->HeaderLength = _BrevGetLengthOfRpcHeader(Node, BREV_HEADER_NFS_WRITE, Slot, Index) + 24;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultRpcResponseHeader(BREV_ADAPTER_NODE*, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    // The last word, at 12, is the opaque length, so the reply starts with none. The opaque area
    // runs from 16 to the separate word at 416, which makes 400 bytes.
    constexpr UINT32 kReply[4] = {0, 1, 0, 0};
    for (UINT32 i = 0; i < 4; ++i)
        Put32(Slot->Header + 4 * i, kReply[i]);
    Slot->Header[16] = 0;
    Put32(Slot->Header + 416, 0);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultNfsV4ReadResponseHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    StartSlot(Slot, BREV_HEADER_NFS_READ, 0);
    (void)_BrevBuildDefaultRpcResponseHeader(Node, Slot, Index);
    Put32(Slot->Header + kNfsReadDataLengthAt, 0);
    // As with the write request, the length is worked out last, from a slot whose words are
    // already filled.
    Slot->HeaderLength = _BrevGetLengthOfRpcHeader(Node, BREV_HEADER_NFS_READ, Slot, Index) + 12;
    return HUX_SUCCESS;
}

namespace {

// The adapter's settings of one tag kind; all zero when it has none.
struct TagSettings {
    UINT32 word1 = 0, word2 = 0, shift1 = 0, shift2 = 0, shift3 = 0;
};
TagSettings ReadTagSettings(BREV_ADAPTER_NODE* node, UINT32 kind) {
    TagSettings s;
    // A nonzero result means failure. Whatever the call left in the outputs is dropped, so the
    // builders see zeros and not half of a setting.
    if (HuxGetCtsSiaHeaderInfo(Adapter(node), kind, &s.word1, &s.word2, &s.shift1, &s.shift2, &s.shift3) != 0)
        s = TagSettings{};
    return s;
}
// Shifting a 32-bit value by 32 or more is undefined in C++, and the shift comes from the adapter,
// so such a shift gives 0. Example: word 0x00180000 with mask 0x780000 and shift 19 gives 3.
UINT32 Field(UINT32 word, UINT32 mask, UINT32 shift) { return shift < 32 ? (word & mask) >> shift : 0; }

// The VLAN count of a layer-2 tag; two tags switch double tagging on.
UINT8 TagVlanCount(BREV_ADAPTER_NODE* node) {
    // The count is 0, 1 or 2 at random. Building a tag header therefore also changes an adapter
    // setting, and a count below 2 switches double tagging off again.
    const UINT8 count = static_cast<UINT8>(Rand32() % 3);
    (void)HuxEnableDoubleVlanTag(Adapter(node), count == 2 ? TRUE : FALSE);
    return count;
}

} // namespace

HUX_STATUS _BrevBuildDefaultCtsL3Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    const TagSettings s = ReadTagSettings(Node, HUX_OFFLOAD_CTS_L3);
    UINT32 t = Field(s.word2, 0x780000, s.shift3);
    // The mask covers four bits, so a shift of 19 yields at most 15. A larger value means that the
    // adapter reported a smaller shift, and such a length would not fit the header layout.
    if (t > 15) {
        HuxMaskedDebugPrint(kErrorMask, "Error: CTSL3 CMD Tag Length exceed the maximum allowed. Set it to zero to "
                                        "prevent a crash\n");
        HuxMaskedDebugPrint(kErrorMask, "CmdTagLength = %d,\n", t);
        t = 0;
    }
    // The length is 16 fixed bytes plus 4 for each command tag word: a tag length of 3 gives 28,
    // and the maximum of 15 gives 76.
    StartSlot(Slot, BREV_HEADER_CTS_L3, t * 4 + 16);
    UINT8* h = Slot->Header;
    Put32(h + 0, s.word1);
    Put32(h + 4, 0x02DA5487);
    Put32(h + 8, 0x02DA5487);
    // The low byte of the second settings word moves into the top byte of the header word.
    Put32(h + 12, (s.word2 & 0xFF) << 24);
    const UINT32 next = _BrevGetHigherProtocolValueCtsSia(Node, Index);
    // The first tag word carries the next protocol in its top byte plus 1, and the later words
    // carry their index. With TCP below and a length of 3 they are 0x06000001, 1 and 2.
    for (UINT32 k = 0; k < t; ++k)
        Put32(h + 16 + 4 * k, k == 0 ? (next << 24) + 1 : k);
    Slot->Options.Tag.CommandTagLength = static_cast<UINT8>(t);
    Slot->Options.Tag.NextProtocol = static_cast<UINT16>(next);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultCtsL2Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    const TagSettings s = ReadTagSettings(Node, HUX_OFFLOAD_CTS_L2);
    UINT32 t = Field(s.word1, 0x7C0000, s.shift1);
    if (t >= 32) {
        HuxMaskedDebugPrint(kErrorMask, "Error: CTSL2 CMD Tag Length exceed the maximum allowed. Set it to zero to "
                                        "prevent a crash\n");
        HuxMaskedDebugPrint(kErrorMask, "CmdTagLength = %d\n", t);
        t = 0;
    }
    // The count is drawn before StartSlot because the header length depends on it.
    const UINT8 v = TagVlanCount(Node);
    // The fixed 16 bytes are the addresses, the settings word and the type. Two VLAN tags and a
    // command tag length of 3 make 8 + 6 + 16 = 30.
    StartSlot(Slot, BREV_HEADER_CTS_L2, v * 4u + t * 2u + 16u);
    PutAddresses(Node, Slot->Header, true);
    // The slot keeps these two words at 12 and 14 without gaps. The writer spreads them out,
    // placing the VLAN tags before the first and the command tag between them, so slot offsets and
    // frame offsets differ.
    Put16(Slot->Header + 12, s.word2);
    Put16(Slot->Header + 14, _BrevGetHigherProtocolValueCtsSia(Node, Index));
    Slot->Options.Tag.VlanCount = v;
    Slot->Options.Tag.CommandTagLength = static_cast<UINT8>(t);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultSiaHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    const TagSettings s = ReadTagSettings(Node, HUX_OFFLOAD_SIA);
    const bool ip_present = Field(s.word1, 0x10000, s.shift2) != 0;
    const bool no_ethertype = Field(s.word1, 0x20000, s.shift3) != 0;
    UINT32 skip = Field(s.word1, 0x7C0000, s.shift1);
    // The mask covers five bits, so even a shift of 18 can yield 30 or 31. Both are reset to zero
    // along with anything larger.
    if (skip >= 30) {
        HuxMaskedDebugPrint(kErrorMask, "Error: SIA Skip Length exceed the maximum allowed. Set it to zero to "
                                        "prevent a crash\n");
        HuxMaskedDebugPrint(kErrorMask, "SiaSkipLength = %d\n", skip);
        skip = 0;
    }
    const UINT8 v = TagVlanCount(Node);
    const UINT16 next = _BrevGetHigherProtocolValueCtsSia(Node, Index);
    // Counts addresses, type, VLAN tags and skip words. With one tag, a skip of 2, IPv4 present
    // and an EtherType this is 4 + 4 + 14 = 22, then 24 for the IP copy and field, then 2, so 48
    // in all. The writer must emit exactly this many bytes.
    UINT32 length = 4u * v + 2 * skip + 14;
    UINT32 field = 0;
    UINT16 type = 0x8847;
    // With an outer IP header the type names that IP version and 0x8848 moves into the 32-bit
    // field behind it, where it reads as a GRE header without flags. Otherwise 0x8847 is the type
    // and the field stays 0.
    if (ip_present) {
        field = 0x8848;
        type = next;
        length += 4 + (next == 0x0800 ? 20 : 40);
    }
    // The shift binds tighter than the bitwise or, so the VLAN id 100 lands in bits 16 to 22. One
    // tag and type 0x0800 give 0x00640800 plus the top four bits kept from the settings. The id
    // matches the one WriteTagVlans puts in the last tag.
    const UINT32 word2 = type | (s.word2 & 0xF0000000u) | (v > 0 ? 100u : 0u) << 16;
    // The upper half of the settings word is kept and the lower half replaced. Both words go back
    // to the adapter so that its settings describe the header this slot will produce.
    const UINT32 word1 = (s.word1 & 0xFFFF0000u) | (field & 0xFFFF);
    (void)HuxUpdateSiaHeaderInfo(Adapter(Node), word1, word2);
    if (!no_ethertype)
        length += 2;
    StartSlot(Slot, BREV_HEADER_SIA, length);
    PutAddresses(Node, Slot->Header, true);
    // Beyond the 12 address bytes, the writer composes the frame from these options and not from
    // the slot's bytes. A change to one of them must be matched in HeaderLength.
    BREV_TAG_OPTIONS& tag = Slot->Options.Tag;
    tag.VlanCount = v;
    tag.SkipLength = static_cast<UINT8>(skip);
    tag.IpPresent = ip_present ? 1 : 0;
    tag.NoEtherType = no_ethertype ? 1 : 0;
    tag.TypeField = type;
    tag.NextProtocol = next;
    tag.Field = field;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultGreHeader(BREV_ADAPTER_NODE*, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    StartSlot(Slot, BREV_HEADER_GRE, 8);
    // 0x2000 is the key-present flag, which is why the header has 8 bytes and not 4. 0x6558
    // announces a bridged Ethernet frame inside.
    Put16(Slot->Header + 0, 0x2000);
    Put16(Slot->Header + 2, 0x6558);
    Slot->Header[6] = 0x01; // key 00 00 01 00, kept in wire order
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultVxlanHeader(BREV_ADAPTER_NODE*, BREV_PROTOCOL_HEADER* Slot, UINT32) {
    StartSlot(Slot, BREV_HEADER_VXLAN, 8);
    // This flag marks the network identifier as valid; the writer tests for it.
    Slot->Header[0] = 0x08;
    Slot->Header[6] = 0x01; // network identifier 00 00 01
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildDefaultFcoeFrame(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    const UINT32 kind = Slot->HeaderType; // BrevAddProtocol passes the kind through the row
    (void)Index;
    const bool large = kind == BREV_HEADER_FCOE_LARGE || kind == BREV_HEADER_FCOE_LARGE_SOF3;
    // The layout is 18 bytes of tagged Ethernet header, 14 of FCoE header, 24 of Fibre Channel
    // header, the payload and an 8-byte trailer. The small frame has no payload: 56 + 8 = 64. The
    // large one carries 64 bytes: 56 + 64 + 8 = 128.
    StartSlot(Slot, kind, large ? 128 : 64);
    UINT8* h = Slot->Header;
    PutAddresses(Node, h, false);
    Put16(h + 12, 0x8100);
    Put16(h + 14, 0x0001);
    Put16(h + 16, 0x8906);
    // Byte 31 is the start-of-frame code, the last byte of the FCoE header. The two SOF3 kinds
    // differ from the plain ones by this value.
    h[31] = kind == BREV_HEADER_FCOE_LARGE || kind == BREV_HEADER_FCOE ? 14 : 13;
    Put32(h + 32, 0x06000022);
    Put32(h + 36, 0x00000011);
    Put32(h + 40, 0x00290000);
    h[44] = 0xFF;
    h[45] = large ? 3 : 0;
    // The count starts at 0 for frame sequence 1. It is a 16-bit field, so it repeats after 65536
    // frames.
    Put16(h + 46, Node->PacketInfo->FrameSequence - 1);
    Put16(h + 48, 0x0250);
    Put16(h + 50, 0x0350);
    if (large) {
        // Marks the first and last five bytes of the 64-byte payload, 56 to 60 and 115 to 119.
        std::memset(h + 56, 1, 5);
        std::memset(h + 115, 1, 5);
    }
    // The trailer the frame builder appends: CRC word 0, end of frame 0x42,
    // three reserved bytes.
    const UINT32 trailer = large ? 120 : 56;
    Put32(h + trailer, 0);
    h[trailer + 4] = 0x42;
    BREV_BASIC_OPTIONS& options = Slot->Options.Basic;
    options.ComputeChecksum = 1;
    options.PadToMinimum = 1;
    options.LargeFrame = large ? 1 : 0;
    return HUX_SUCCESS;
}

namespace {

// BrevAddProtocol runs a row's builder on a free slot; the FCoE builder
// learns its kind from the slot, so the FCoE rows mark it first.
template <UINT32 Kind> HUX_STATUS FcoeBuilder(BREV_ADAPTER_NODE* node, BREV_PROTOCOL_HEADER* slot, UINT32 index) {
    slot->HeaderType = Kind;
    return _BrevBuildDefaultFcoeFrame(node, slot, index);
}

} // namespace

// ---- header writers ---------------------------------------------------------------------------------

namespace {

// What a writer needs to know about its header, gathered once per call. The slot is a pointer into
// the live packet block, so a change a writer makes through it outlasts the frame.
struct WriteView {
    BREV_PACKET_INFO* info;
    BREV_PROTOCOL_HEADER* slot;
    UINT32 count;
    bool validate;
};

WriteView View(BREV_ADAPTER_NODE* node, UINT32 index) {
    WriteView view{Block(node), SlotAt(node, index), HeaderCount(node), true};
    // KeepHeaderLengths switches off the protocol checks, so deliberately malformed headers can be
    // sent. Tests that protect a copy must therefore stand outside the validate branches.
    if (view.info != nullptr)
        view.validate = view.info->KeepHeaderLengths == 0;
    return view;
}

// Copies the slot's header bytes; a length beyond the slot's header area
// cannot be copied.
HUX_STATUS CopyHeader(const BREV_PROTOCOL_HEADER* slot, UINT8* frame, UINT32 offset) {
    if (slot->HeaderLength > BREV_PROTOCOL_HEADER_BYTES)
        return HUX_INVALID_PARAMETER;
    std::memcpy(frame + offset, slot->Header, slot->HeaderLength);
    return HUX_SUCCESS;
}

// "Above" is the next header outwards, at index + 1. TCP and UDP also accept CTS L3 there, while
// SCTP passes false.
bool AboveIsIpOrTunnelFor(UINT32 above, bool with_cts) {
    return above == BREV_HEADER_IPV4 || above == BREV_HEADER_IPV6 || above == BREV_HEADER_AH ||
           above == BREV_HEADER_ESP || (with_cts && above == BREV_HEADER_CTS_L3);
}

bool VlanIdValid(const UINT8* header) {
    // The low 12 bits of the tag word are the id; the priority bits above are ignored. Ids 0 and
    // 4095 are reserved, so the word 0xF001 passes with id 1 and 0x0FFF fails.
    const UINT32 id = Get16(header + 14) & 0xFFF;
    return id >= 1 && id <= 4094;
}

// IPv4 and TCP options: the string after the fixed header, which must end
// within the header area and take at most 40 bytes with its padding.
bool OptionsValid(const UINT8* header) {
    // A zero first byte means no options, so an option string cannot begin with a zero byte.
    if (header[20] == 0)
        return true;
    // The terminator is looked for before the length function runs, because that function gets no
    // limit for the string it measures.
    if (std::memchr(header + 20, 0, BREV_PROTOCOL_HEADER_BYTES - 20) == nullptr)
        return false;
    // The 4-bit header length allows 15 words, or 60 bytes, and the fixed part takes 20 of them.
    return _BrevGetLengthOfOptionsAndPadding(header + 20, nullptr, nullptr) <= 40;
}

// Makes no checks of its own: OptionsValid must have passed, and the output must have room for the
// options and their padding.
void WriteOptions(const UINT8* header, UINT8* out) {
    UINT32 length = 0, padding = 0;
    (void)_BrevGetLengthOfOptionsAndPadding(header + 20, &length, &padding);
    std::memcpy(out, header + 20, length);
    std::memset(out + length, 0, padding);
}

// The layer-2 VLAN tags of CTS L2 and SIA headers.
UINT8* WriteTagVlans(UINT8* out, UINT32 count) {
    for (UINT32 i = 0; i < count; ++i) {
        out[0] = 0x81;
        out[1] = 0x00;
        out[2] = 0x00;
        // With two tags the outer id is 30 and the inner 100; a single tag gets 100. The last tag
        // thus has the same id in both cases.
        out[3] = count == 2 && i == 0 ? 0x1E : 0x64;
        out += 4;
    }
    return out;
}

} // namespace

HUX_STATUS _BrevBuildAndValidateEthIIHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                            UINT32*) {
    const WriteView v = View(Node, Index);
    if (v.validate) {
        const UINT16 type = Get16(v.slot->Header + 12);
        if (type != 0x0800 && type != 0x86DD && type != 0x88F7 && !(type == 0x8888 && v.count == 1))
            return FailedValidation();
    }
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateEth8023SnapHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                                  UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    // This checks the slot below rather than the type inside the header; a header standing alone
    // passes.
    if (v.validate && v.count > 1) {
        const UINT32 below = Below(Node, Index);
        if (below != BREV_HEADER_IPV4 && below != BREV_HEADER_IPV6)
            return FailedValidation();
    }
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateEth8023RawHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                                 UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    // Larger values in this position would be read as an EtherType and not as a length.
    if (v.validate && Get16(v.slot->Header + 12) > 1500)
        return HUX_INVALID_PARAMETER;
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateEth8023LlcHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                                 UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    // The three LLC bytes count towards the 1500-byte limit, so the largest accepted value is 1500
    // - 3 = 1497.
    if (v.validate && Get16(v.slot->Header + 12) >= 1498)
        return HUX_INVALID_PARAMETER;
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateVLanTaggedEthIIHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame,
                                                      UINT32 Offset, UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    if (v.validate) {
        const UINT16 type = Get16(v.slot->Header + 16);
        if ((type != 0x0800 && type != 0x86DD && !(type == 0x8888 && v.count == 1)) || !VlanIdValid(v.slot->Header))
            return FailedValidation();
    }
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateVLanTaggedEthSnapHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame,
                                                        UINT32 Offset, UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    if (v.validate) {
        const UINT32 below = Below(Node, Index);
        // The VLAN id is checked even for a header that stands alone, whereas the kind below
        // matters only when there are several headers.
        if ((v.count > 1 && below != BREV_HEADER_IPV4 && below != BREV_HEADER_IPV6) || !VlanIdValid(v.slot->Header))
            return FailedValidation();
        if (Get16(v.slot->Header + 16) > 1500)
            return HUX_INVALID_PARAMETER;
    }
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidatePtpV2MessageHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                                   UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    // A PTP message needs at least one other header to carry it.
    if (v.validate && v.count < 2)
        return FailedValidation();
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateIpV4Header(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                           UINT32*) {
    const WriteView v = View(Node, Index);
    const UINT8* h = v.slot->Header;
    const bool has_options = h[20] != 0;
    if (v.validate) {
        constexpr UINT8 kProtocols[] = {1, 4, 6, 17, 41, 47, 50, 51, 132, 253};
        // TTL and protocol are one host-order unit, so on a little-endian host the protocol is at
        // byte 8 and not at 9, its place on the wire: 0xFF06 is stored as 06 FF.
        const UINT8 protocol = h[8];
        const bool known = std::memchr(kProtocols, protocol, sizeof(kProtocols)) != nullptr;
        const UINT16 total = Get16(h + 2);
        // The protocol must equal what the rule gives for the header below now, so replacing the
        // inner header without updating this slot makes it fail. The checksum must still be zero,
        // and a header with options needs a total above 20.
        if ((!has_options && Get16(h) != 0x4500) || total < 20 || !known ||
            protocol != (_BrevGetHigherProtocolValueIpV4(Node, Index) & 0xFF) || Get16(h + 10) != 0 ||
            (has_options && total <= 20) || !OptionsValid(h))
            return FailedValidation();
    }
    if (!has_options)
        return CopyHeader(v.slot, Frame, Offset);
    // Repeated for the case where validation is off, since WriteOptions relies on a terminated
    // string of bounded length.
    if (!OptionsValid(h))
        return FailedValidation();
    // Options whose length disagrees with the IHL: nothing is written.
    const UINT32 ihl = (Get16(h) >> 8) & 0xF;
    // Eight bytes of options and padding need a header length of 7 words: 7 * 4 = 20 + 8.
    if (ihl * 4 != 20 + _BrevGetLengthOfOptionsAndPadding(h + 20, nullptr, nullptr))
        return HUX_SUCCESS;
    std::memcpy(Frame + Offset, h, 20);
    WriteOptions(h, Frame + Offset + 20);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateIpV6Header(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                           UINT32*) {
    const WriteView v = View(Node, Index);
    const UINT8* h = v.slot->Header;
    if (v.validate) {
        constexpr UINT8 kNext[] = {1, 4, 6, 17, 41, 50, 51, 59, 132, 254};
        const UINT8 next = h[6];
        if ((Get32(h) >> 28) != 6 ||
            (std::memchr(kNext, next, sizeof(kNext)) == nullptr && !IsIpV6ExtensionNumber(next)))
            return FailedValidation();
    }
    // The fixed 40 bytes are copied whatever HeaderLength says. Extension headers live in the
    // slot's options and not behind the fixed header, so CopyHeader cannot serve here.
    std::memcpy(Frame + Offset, h, 40);
    const BREV_IPV6_OPTIONS& ext = v.slot->Options.IpV6;
    if (ext.HasExtensions == 1 && v.slot->HeaderLength > 40) {
        // The copy takes the smallest of the stated extension length, the size of the store and
        // the room HeaderLength leaves. An extension length of 24 with a HeaderLength of 56 copies
        // 16 bytes.
        UINT32 bytes =
            ext.ExtensionLength < BREV_IPV6_EXTENSION_BYTES ? ext.ExtensionLength : BREV_IPV6_EXTENSION_BYTES;
        if (bytes > v.slot->HeaderLength - 40)
            bytes = v.slot->HeaderLength - 40;
        std::memcpy(Frame + Offset + 40, ext.ExtensionHeaders, bytes);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateIpSecAhHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                              UINT32 IpKind, UINT32*) {
    const WriteView v = View(Node, Index);
    // IpKind is 4 or 6 after an IP header has been written further out in this frame, and 0 before
    // that. AH has to follow one.
    if (v.validate && IpKind == 0)
        return HUX_INVALID_PARAMETER;
    // The bytes are stored in the slot itself and stay there. CopyHeader takes them along only if
    // HeaderLength has been raised from the default 36 to 40.
    if (IpKind == 6) {
        // Above IPv6 the header takes 40 bytes, the last four 0, 1, 2, 3.
        for (UINT8 i = 0; i < 4; ++i)
            v.slot->Header[36 + i] = i;
    }
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateIpSecEspHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                               UINT32 IpKind, UINT32*) {
    const WriteView v = View(Node, Index);
    if (v.validate && IpKind == 0)
        return HUX_INVALID_PARAMETER;
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateTcpHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                          UINT32*) {
    const WriteView v = View(Node, Index);
    const UINT8* h = v.slot->Header;
    if (v.validate) {
        const UINT16 word = Get16(h + 12);
        const UINT32 offset_words = word >> 12;
        // 0xFFFF stands for unusable options. No 4-bit data offset can match it, so the layout
        // test below fails without a separate flag.
        const UINT32 options = OptionsValid(h) ? _BrevGetLengthOfOptionsAndPadding(h + 20, nullptr, nullptr) : 0xFFFF;
        // Without options the offset must be exactly 5 words. Twelve bytes of options need 8,
        // because 8 * 4 = 20 + 12.
        const bool layout_ok = options == 0 ? offset_words == 5 : offset_words >= 6 && offset_words * 4 == 20 + options;
        // The mask 0x0FC0 covers the six bits between the data offset and the six classic flags.
        // SYN and FIN together are refused, and so is a checksum that is already filled in.
        if ((v.count >= 2 && !AboveIsIpOrTunnelFor(KindAt(Node, Index + 1), true)) || (word & 0x0FC0) != 0 ||
            (word & 0x3) == 0x3 || Get16(h + 16) != 0 || !layout_ok)
            return FailedValidation();
    }
    if (h[20] == 0)
        return CopyHeader(v.slot, Frame, Offset);
    // WriteOptions depends on this check, which the branch above skips when validation is off.
    if (!OptionsValid(h))
        return FailedValidation();
    std::memcpy(Frame + Offset, h, 20);
    WriteOptions(h, Frame + Offset + 20);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateUdpHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                          UINT32*) {
    const WriteView v = View(Node, Index);
    // The checksum word at 6 must still be zero, and with several headers the next one outwards
    // has to be IP, AH, ESP or CTS L3.
    if (v.validate &&
        ((v.count >= 2 && !AboveIsIpOrTunnelFor(KindAt(Node, Index + 1), true)) || Get16(v.slot->Header + 6) != 0))
        return FailedValidation();
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateSctpHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                           UINT32* FrameLength) {
    const WriteView v = View(Node, Index);
    BREV_SCTP_OPTIONS& sctp = v.slot->Options.Sctp;
    // The outcome is carried in a variable instead of returning early, so that the chunk store is
    // emptied on failure as well.
    HUX_STATUS status = HUX_SUCCESS;
    if (v.validate && v.count >= 2 && !AboveIsIpOrTunnelFor(KindAt(Node, Index + 1), false))
        status = FailedValidation();
    // The chunks are not part of the slot's header bytes, so they need their own check against the
    // frame buffer.
    if (status == HUX_SUCCESS && Offset + 12u + sctp.ChunkBytes > BREV_FRAME_BUFFER_BYTES)
        status = HUX_NOT_ENOUGH_SPACE;
    if (status == HUX_SUCCESS) {
        std::memcpy(Frame + Offset, v.slot->Header, 12);
        std::memcpy(Frame + Offset + 12, sctp.Chunks, sctp.ChunkBytes);
        // The chunks end the frame, so this writer sets its length. The caller's value is
        // replaced, for example by 34 + 12 + 16 = 62 for 16 chunk bytes at offset 34.
        if (FrameLength != nullptr)
            *FrameLength = Offset + 12 + sctp.ChunkBytes;
    }
    // The chunks go with this frame: the store is empty afterwards.
    std::memset(sctp.Chunks, 0, sctp.ChunkBytes);
    sctp.ChunkBytes = 0;
    return status;
}

HUX_STATUS _BrevBuildAndValidateNfsV4ReadResponseHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame,
                                                        UINT32 Offset, UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    const UINT8* h = v.slot->Header;
    const UINT32 opaque = Get32(h + 12);
    // Byte 4 is the low byte of the second reply word on a little-endian host; the builder stores
    // 1 there.
    if (v.validate && (h[4] != 1 || opaque >= 400))
        return FailedValidation();
    if (opaque >= 400)
        return HUX_INVALID_PARAMETER; // beyond the slot's opaque area
    UINT8* out = Frame + Offset;
    // Over TCP an RPC message is preceded by a 4-byte record mark, here zero. Moving the output
    // pointer lets the same offsets serve both transports.
    if (KindAt(Node, Index + 1) == BREV_HEADER_TCP) {
        std::memset(out, 0, 4); // record mark
        out += 4;
    }
    // The reply words and the opaque with its padding, the padding once
    // more, then the word the slot keeps at 416.
    const UINT32 rpc = RpcPartLength(BREV_HEADER_NFS_READ, h);
    // An opaque of 6 bytes gives 16 + 6 + 2 = 24. RpcPartLength must come to at least this plus 4,
    // because the fill size below is an unsigned difference.
    const UINT32 copied = 16 + opaque + opaque % 4;
    std::memcpy(out, h, copied);
    std::memset(out + copied, 0, rpc - 4 - copied);
    std::memcpy(out + rpc - 4, h + 416, 4);
    std::memcpy(out + rpc, h + kNfsReadFieldsAt, kNfsReadFieldBytes);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateNfsV4WriteRequestHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame,
                                                        UINT32 Offset, UINT32, UINT32*) {
    const WriteView v = View(Node, Index);
    const UINT8* h = v.slot->Header;
    const UINT32 f = Get32(h + 20);
    const UINT32 e = Get32(h + 424);
    if (v.validate) {
        constexpr UINT32 kCall[5] = {0, 2, 100963, 4, 38};
        for (UINT32 i = 0; i < 5; ++i)
            if (Get32(h + 4 * i) != kCall[i])
                return FailedValidation();
        if (f >= 400 || e >= 400)
            return FailedValidation();
    }
    // This limit holds with validation off too, because both lengths are used directly as copy
    // sizes.
    if (f >= 400 || e >= 400)
        return HUX_INVALID_PARAMETER; // beyond the slot's opaque and count areas
    UINT8* out = Frame + Offset;
    if (KindAt(Node, Index + 1) == BREV_HEADER_TCP) {
        std::memset(out, 0, 4); // record mark
        out += 4;
    }
    // The call words, the opaque (length word, data, padding), the count
    // word and its entries, then the NFS fields.
    std::memcpy(out, h, 24);
    std::memcpy(out + 24, h + 24, f);
    std::memset(out + 24 + f, 0, f % 4);
    // The position depends on the opaque length. With 8 opaque bytes and 4 entry bytes, the count
    // word is at 32, the entries at 36 and the NFS fields at 40.
    UINT8* count = out + 24 + f + f % 4;
    std::memcpy(count, h + 424, 4);
    std::memcpy(count + 4, h + 428, e);
    std::memset(count + 4 + e, 0, e % 4);
    std::memcpy(count + 4 + e + e % 4, h + kNfsWriteFieldsAt, kNfsWriteFieldBytes);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateCtsL2Header(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                            UINT32*) {
    const WriteView v = View(Node, Index);
    const UINT8* h = v.slot->Header;
    const UINT16 type = Get16(h + 14);
    // The type rule can also yield 6, 17 or 0 for other inner headers; while validating, these are
    // refused here.
    if (v.validate && type != 0x0800 && type != 0x86DD)
        return HeaderTypeInvalid();
    const BREV_TAG_OPTIONS& tag = v.slot->Options.Tag;
    UINT8* out = Frame + Offset;
    // One VLAN tag and a command tag length of 2 give 12 + 4 + 2 + 4 + 2 = 24 bytes, the same as
    // the builder's length formula. The two must stay in step, since the walk advances by
    // HeaderLength.
    std::memcpy(out, h, 12);
    out = WriteTagVlans(out + 12, tag.VlanCount);
    PutBe16(out, Get16(h + 12));
    out += 2;
    for (UINT32 k = 0; k < tag.CommandTagLength; ++k, out += 2)
        Put16(out, k);
    PutBe16(out, type);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateCtsL3Header(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                            UINT32 IpKind, UINT32*) {
    const WriteView v = View(Node, Index);
    // Like AH and ESP, this header needs an IP header further out in the frame.
    if (v.validate && IpKind == 0)
        return HeaderTypeInvalid();
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateSiaHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                          UINT32*) {
    const WriteView v = View(Node, Index);
    const BREV_TAG_OPTIONS& tag = v.slot->Options.Tag;
    if (v.validate && tag.TypeField != 0x0800 && tag.TypeField != 0x86DD && tag.TypeField != 0x8847)
        return HeaderTypeInvalid();
    UINT8* out = Frame + Offset;
    std::memcpy(out, v.slot->Header, 12);
    out = WriteTagVlans(out + 12, tag.VlanCount);
    PutBe16(out, tag.TypeField);
    out += 2;
    if (tag.Field != 0) {
        // A copy of the first stacked IP header, carrying GRE, in network
        // order; then the 32-bit field.
        const bool v4 = tag.TypeField == 0x0800;
        const UINT32 size = v4 ? 20 : 40;
        // The area is cleared first, so a packet without a matching IP slot still gets a block of
        // the right size, filled with zeros.
        std::memset(out, 0, size);
        BREV_PROTOCOL_HEADER* ip = FirstSlotOfKind(Node, v4 ? BREV_HEADER_IPV4 : BREV_HEADER_IPV6);
        if (ip != nullptr) {
            std::memcpy(out, ip->Header, size);
            if (v4) {
                // TTL 255 and protocol 47, GRE, as one host-order unit. It must be set before the
                // byte-order conversion that follows; the IPv6 next header is a single byte and
                // has no such order.
                Put16(out + 8, 0xFF2F);
                _BrevArrangeIpV4HeaderInNetworkByteOrder(out);
            } else {
                out[6] = 47;
                _BrevArrangeIpV6HeaderInNetworkByteOrder(out);
            }
        }
        out += size;
        PutBe32(out, tag.Field);
        out += 4;
    }
    for (UINT32 k = 0; k < tag.SkipLength; ++k, out += 2)
        Put16(out, k);
    // The EtherType is left out exactly when the builder did not count its 2 bytes.
    if (tag.NoEtherType == 0)
        PutBe16(out, tag.NextProtocol);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildAndValidateGreHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                          UINT32*) {
    const WriteView v = View(Node, Index);
    if (v.validate && Get16(v.slot->Header) != 0x2000 && Get16(v.slot->Header + 2) != 0x6558)
        return FailedValidation();
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateVxlanHeader(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                            UINT32*) {
    const WriteView v = View(Node, Index);
    if (v.validate && v.slot->Header[0] != 0x08)
        return FailedValidation();
    return CopyHeader(v.slot, Frame, Offset);
}

HUX_STATUS _BrevBuildAndValidateFcoeFrame(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset, UINT32,
                                          UINT32*) {
    const WriteView v = View(Node, Index);
    const bool large = v.slot->Options.Basic.LargeFrame == 1;
    // LargeFrame may have changed since the slot was built, so byte 45 and the length are brought
    // into line with it here.
    if (large)
        v.slot->Header[45] = 3;
    v.slot->HeaderLength = large ? 128 : 64;
    // The 8-byte trailer is not copied, though HeaderLength counts it. The offset after this
    // header therefore already includes the trailer's place.
    std::memcpy(Frame + Offset, v.slot->Header, large ? 120 : 56);
    return HUX_SUCCESS;
}

// ---- the kind table and the header walk ------------------------------------------------------------

namespace {

// Ties each kind to its default builder and its writer; a new kind needs a row here before the
// walk will write it. The LLC row has no builder, so users of the table must test that pointer
// before calling it.
constexpr BREV_HEADER_KIND_ROW kKinds[] = {
    {BREV_HEADER_ETH_II, _BrevBuildDefaultEthIIHeader, _BrevBuildAndValidateEthIIHeader},
    {BREV_HEADER_8023_SNAP, _BrevBuildDefaultEth8023SnapHeader, _BrevBuildAndValidateEth8023SnapHeader},
    {BREV_HEADER_FCOE_LARGE, FcoeBuilder<BREV_HEADER_FCOE_LARGE>, _BrevBuildAndValidateFcoeFrame},
    {BREV_HEADER_FCOE, FcoeBuilder<BREV_HEADER_FCOE>, _BrevBuildAndValidateFcoeFrame},
    {BREV_HEADER_FCOE_LARGE_SOF3, FcoeBuilder<BREV_HEADER_FCOE_LARGE_SOF3>, _BrevBuildAndValidateFcoeFrame},
    {BREV_HEADER_FCOE_SOF3, FcoeBuilder<BREV_HEADER_FCOE_SOF3>, _BrevBuildAndValidateFcoeFrame},
    {BREV_HEADER_VLAN_ETH_II, _BrevBuildDefaultVLanTaggedEthIIHeader, _BrevBuildAndValidateVLanTaggedEthIIHeader},
    {BREV_HEADER_VLAN_SNAP, _BrevBuildDefaultVLanTaggedEthSnapHeader, _BrevBuildAndValidateVLanTaggedEthSnapHeader},
    {BREV_HEADER_PTP_V2, _BrevBuildDefaultPtpV2Header, _BrevBuildAndValidatePtpV2MessageHeader},
    {BREV_HEADER_8023_RAW, _BrevBuildDefaultEth8023RawHeader, _BrevBuildAndValidateEth8023RawHeader},
    {BREV_HEADER_8023_LLC, nullptr, _BrevBuildAndValidateEth8023LlcHeader},
    {BREV_HEADER_IPV4, _BrevBuildDefaultIpV4Header, _BrevBuildAndValidateIpV4Header},
    {BREV_HEADER_IPV6, _BrevBuildDefaultIpV6Header, _BrevBuildAndValidateIpV6Header},
    {BREV_HEADER_AH, _BrevBuildDefaultIpSecAhHeader, _BrevBuildAndValidateIpSecAhHeader},
    {BREV_HEADER_ESP, _BrevBuildDefaultIpSecEspHeader, _BrevBuildAndValidateIpSecEspHeader},
    {BREV_HEADER_TCP, _BrevBuildDefaultTcpHeader, _BrevBuildAndValidateTcpHeader},
    {BREV_HEADER_UDP, _BrevBuildDefaultUdpHeader, _BrevBuildAndValidateUdpHeader},
    {BREV_HEADER_SCTP, _BrevBuildDefaultSctpHeader, _BrevBuildAndValidateSctpHeader},
    {BREV_HEADER_NFS_WRITE, _BrevBuildDefaultNfsV4WriteRequestHeader, _BrevBuildAndValidateNfsV4WriteRequestHeader},
    {BREV_HEADER_NFS_READ, _BrevBuildDefaultNfsV4ReadResponseHeader, _BrevBuildAndValidateNfsV4ReadResponseHeader},
    {BREV_HEADER_SIA, _BrevBuildDefaultSiaHeader, _BrevBuildAndValidateSiaHeader},
    {BREV_HEADER_CTS_L2, _BrevBuildDefaultCtsL2Header, _BrevBuildAndValidateCtsL2Header},
    {BREV_HEADER_CTS_L3, _BrevBuildDefaultCtsL3Header, _BrevBuildAndValidateCtsL3Header},
    {BREV_HEADER_GRE, _BrevBuildDefaultGreHeader, _BrevBuildAndValidateGreHeader},
    {BREV_HEADER_VXLAN, _BrevBuildDefaultVxlanHeader, _BrevBuildAndValidateVxlanHeader},
};

// The walk treats these values as unknown before it looks at the table, so they end the header
// build.
bool IsPacketTypeId(UINT32 kind) { return (kind >= 5 && kind <= 9) || kind == 12 || kind == 24; }

} // namespace

std::span<const BREV_HEADER_KIND_ROW> _BrevHeaderKindTable(void) { return kKinds; }

// Returns null for a kind without a row. The pointer refers to the constant table and stays valid
// for the whole run.
const BREV_HEADER_KIND_ROW* _BrevFindHeaderKind(UINT32 Kind) {
    for (const BREV_HEADER_KIND_ROW& row : kKinds)
        if (row.Kind == Kind)
            return &row;
    return nullptr;
}

// Writes the headers from the outermost slot inwards and returns the number of bytes they take.
// The walk stops at the first header that cannot be written, so the result then covers just the
// headers before it; no error code is passed on.
UINT32 _BrevBuildPacketHeaders(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT32* FrameLength) {
    BREV_PACKET_INFO* info = Block(Node);
    if (info == nullptr || Frame == nullptr)
        return 0;
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    UINT32 frame_length = FrameLength != nullptr ? *FrameLength : 0;
    UINT32 offset = 0;
    UINT32 ip_kind = 0;
    // The test comes before the decrement, so three headers are visited as 2, 1, 0, and a count of
    // zero skips the loop without wrapping the unsigned index.
    for (UINT32 i = count; i-- > 0;) {
        BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        const UINT32 kind = slot.HeaderType;
        const BREV_HEADER_KIND_ROW* row = IsPacketTypeId(kind) ? nullptr : _BrevFindHeaderKind(kind);
        if (row == nullptr) {
            (void)HeaderTypeInvalid();
            break;
        }
        // Every header must lie within the frame buffer.
        if (offset + slot.HeaderLength > BREV_FRAME_BUFFER_BYTES)
            break;
        // The next sequence number is this one plus the TCP payload, the rest of the frame behind
        // this header. A 1514-byte frame with TCP at offset 34 and a 20-byte header adds 1514 - 34
        // - 20 = 1460.
        if (kind == BREV_HEADER_TCP && slot.Options.Tcp.TrackSequence == 1)
            info->NextTcpSequence =
                Get32(slot.Header + 4) + static_cast<UINT16>(frame_length - offset - slot.HeaderLength);
        // The running offset and the IP kind tell the writer what already lies in front of its
        // header. The frame length is passed by address because the SCTP writer replaces it.
        const HUX_STATUS status = row->Writer(Node, i, Frame, offset, ip_kind, &frame_length);
        if (status != HUX_SUCCESS) {
            if (kind == BREV_HEADER_SCTP)
                HuxMaskedDebugPrint(kTraceMask, "Sctp packet header build error\n");
            break;
        }
        // The length is read after the writer has run, because the FCoE writer sets it anew.
        offset += slot.HeaderLength;
        // Remembered for the headers further in. With stacked IP headers, the one nearest outside
        // counts.
        if (kind == BREV_HEADER_IPV4)
            ip_kind = 4;
        else if (kind == BREV_HEADER_IPV6)
            ip_kind = 6;
    }
    // The length is stored even when the walk stopped early.
    if (FrameLength != nullptr)
        *FrameLength = frame_length;
    return offset;
}
