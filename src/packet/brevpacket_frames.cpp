// Test-frame assembly: the one builder every traffic test calls, the
// simple frames (raw, 802.3, the diagnostic frame), FCoE frames, frames
// stacked from the compound-header table, payload patterns, random lengths,
// length fields, the adapter's offload context and the ring loader.
//
// Every frame is bounded by the caller's buffer of 16,384 bytes (8 less
// with a fabric tag in front): a frame that would not fit, with whatever
// the builder appends to it, is not built and its length is 0.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "brevcrc.h"
#include "brevpacket_internal.h"
#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "core/devicegen_i.h"
#include "os/os_i.h"

using namespace brev_packet;

namespace {

// Used by _BrevBuildPacket when the caller passes no destination address.
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr char kDiagnosticText[] = "ADAPTER DIAGNOSTIC";
constexpr UINT32 kRingMask = 0x18;
// The most caller data a frame takes, as the framework's builder call cuts it.
constexpr UINT16 kMaxCallerData = 0x4000;

// PacketFormat packs the packet type in bits 16 to 23 and the payload pattern in bits 0 to 15. For
// example, 0xFF020003 is type 2 with pattern 3; the top byte is ignored by both helpers.
UINT32 PacketTypeOf(const BREV_TXRX_PARAMETERS* p) { return (p->PacketFormat >> 16) & 0xFF; }
UINT32 PatternOf(const BREV_TXRX_PARAMETERS* p) { return p->PacketFormat & 0xFFFF; }

// Frames of these types get an 18-byte trailer after assembly (and up to 3
// padding bytes before it).
bool TakesTrailer(UINT32 type) { return type == 20 || type == 33 || type == 34 || type == 50; }

// Gives null when the node's adapter handle is not valid, so callers test the result before they
// write to the adapter's packet context.
HUX_ADAPTER_STRUCTURE* Record(BREV_ADAPTER_NODE* node) {
    HUX_ADAPTER_HANDLE handle = Adapter(node);
    return _HuxIsHandleValid(handle) ? _HuxHandleToStructurePtr(handle) : nullptr;
}

} // namespace

// ---- payload patterns and lengths ---------------------------------------------------------------------

UINT32 _BrevBuildPacketData(BREV_ADAPTER_NODE* Node, UINT32 Pattern, UINT8* Buffer, UINT32 Count, const UINT8* Data,
                            UINT32 DataLength) {
    if (Buffer == nullptr)
        return 0;
    switch (Pattern) {
    case 0:
        for (UINT32 i = 0; i < Count; ++i)
            Buffer[i] = static_cast<UINT8>(i);
        break;
    // Both random patterns share one path. Without a node there is no shuffled table to walk, so
    // the bytes come straight from rand().
    case 1:
    case 2: {
        _BrevSeedRandomNumberGenerator();
        if (Node == nullptr) {
            for (UINT32 i = 0; i < Count; ++i)
                Buffer[i] = static_cast<UINT8>(std::rand());
            break;
        }
        // Walks the node's shuffled table (indices 0 to 250) with a stride
        // drawn anew every 250 bytes.
        auto stride = [] {
            // A stride of 0 would repeat one table byte for up to 250 bytes, so it is replaced by
            // 1.
            const UINT32 s = static_cast<UINT32>(std::rand()) & 0xFF;
            return s == 0 ? 1u : s;
        };
        UINT32 index = static_cast<UINT32>(std::rand()) & 0xFF;
        UINT32 step = stride();
        for (UINT32 i = 0; i < Count; ++i) {
            if (i != 0 && i % 250 == 0)
                step = stride();
            // The first index can be as high as 255 and a step adds up to 255, so the index is
            // folded back into 0 to 250 before each table read. For example, index 240 with step
            // 30 gives 270, which becomes 19.
            if (index > 250)
                index %= 251;
            Buffer[i] = Node->RandomTable[index];
            index += step;
        }
        break;
    }
    case 3:
        // Caller data repeated; with none there is nothing to repeat.
        if (Data == nullptr || DataLength == 0)
            return 0;
        for (UINT32 i = 0; i < Count; ++i)
            Buffer[i] = Data[i % DataLength];
        break;
    case 5:
        std::memset(Buffer, 0xFF, Count);
        break;
    case 6:
        std::memset(Buffer, 0xAA, Count);
        break;
    case 7:
        std::memset(Buffer, 0x5A, Count);
        break;
    case 8: {
        constexpr UINT8 kBytes[5] = {0x0A, 0x0C, 0x0E, 0x05, 0x03};
        for (UINT32 i = 0; i < Count; ++i)
            Buffer[i] = kBytes[i % 5];
        break;
    }
    // Alternates the low and high byte of the count itself: a count of 0x0123 gives 23 01 23 01
    // and so on.
    case 9:
        for (UINT32 i = 0; i < Count; ++i)
            Buffer[i] = static_cast<UINT8>(i % 2 == 0 ? Count : Count >> 8);
        break;
    case 10: {
        constexpr UINT8 kBytes[3] = {0x00, 0x08, 0x80};
        for (UINT32 i = 0; i < Count; ++i)
            Buffer[i] = kBytes[i % 3];
        break;
    }
    case 11:
        std::memset(Buffer, 0x55, Count);
        break;
    // Six 0xFF bytes followed by the station address over and over, as in a Wake-on-LAN magic
    // packet. Sixteen full copies need a count of 102; a shorter count cuts the sequence off.
    // Without a node the address bytes are zero.
    case 14: {
        const UINT8 none[6] = {};
        const UINT8* mac = Node != nullptr ? Node->PermanentNetAddress : none;
        for (UINT32 i = 0; i < Count; ++i)
            Buffer[i] = i < 6 ? 0xFF : mac[(i - 6) % 6];
        break;
    }
    // Pattern numbers with no case of their own give a zero fill and still report the full count.
    default:
        std::memset(Buffer, 0, Count);
        break;
    }
    return Count;
}

// Scales rand() to the inclusive range from the minimum to the maximum. With limits 60 and 1514
// the range is 1455, so a draw of 2^30 gives 727 and a length of 787. The arithmetic is done in
// signed 64 bits so that a minimum above the maximum yields a negative range instead of wrapping.
UINT16 _BrevGenerateRandomPacketLength(BREV_TXRX_PARAMETERS* Parameters) {
    if (Parameters == nullptr)
        return 0;
    _BrevSeedRandomNumberGenerator();
    const INT64 minimum = Parameters->MinRandomPacketSize;
    const INT64 maximum = Parameters->MaxRandomPacketSize;
    const float range = static_cast<float>(maximum - minimum + 1);
    const double draw = std::floor(static_cast<double>(std::rand()) * range / 2147483648.0);
    INT64 length = minimum + static_cast<INT64>(draw);
    if (length < 0)
        length = 0;
    // The result must fit the 16-bit return type. The clamp comes after the mask, so for limits
    // under 65,536 an inverted range, such as minimum 100 and maximum 50, ends up as the maximum.
    length &= 0xFFFF;
    if (length > maximum)
        length = maximum;
    return static_cast<UINT16>(length);
}

namespace brev_packet {

// Returns a length that is at least h, the header size, so callers can subtract h without
// wrapping. A value that had to be raised is written back to the parameters, where the caller and
// later frames see it. There is no upper bound here; callers compare the result with their
// capacity.
UINT32 ChooseSimpleLength(BREV_TXRX_PARAMETERS* parameters, UINT32 h) {
    if (parameters->GenerateRandomPacketSize == 1) {
        const UINT32 r = _BrevGenerateRandomPacketLength(parameters);
        if (r < h) {
            parameters->MinRandomPacketSize = h;
            return h;
        }
        return r;
    }
    if (parameters->PacketSize < h) {
        parameters->PacketSize = h;
        return h;
    }
    return parameters->PacketSize;
}

} // namespace brev_packet

// ---- length fields and the offload context -------------------------------------------------------------

HUX_STATUS _BrevUpdateLengthFieldValues(BREV_ADAPTER_NODE* Node, UINT32 Count, UINT32* Length) {
    BREV_PACKET_INFO* info = Block(Node);
    if (Count > BREV_PROTOCOL_HEADER_SLOTS || info == nullptr || Length == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 a = *Length;
    for (UINT32 i = 0; i < Count; ++i) {
        BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        UINT8* h = slot.Header;
        const UINT32 hl = slot.HeaderLength;
        // A link header inside a tunnel is part of what the outer headers
        // carry.
        const bool inner = i + 1 < Count;
        switch (slot.HeaderType) {
        // The 802.3 length counts only what follows the header. A frame below 64 bytes has the
        // field rewritten to include the padding: 20 bytes behind a 14-byte header first give 20,
        // then 64 - 14 = 50, and a becomes 64.
        case 1:
        case 29:
            Put16(h + 12, a);
            a += hl;
            if (a < 64) {
                Put16(h + 12, 64 - hl);
                a = 64;
            }
            break;
        case 3:
            Put16(h + 12, _BrevGetHigherProtocolValueEthII(Node, i));
            if (inner)
                a += hl;
            break;
        // The length field sits inside this header, and the 8 header bytes behind it count as
        // data. With a 22-byte header and 20 payload bytes the field is first 28; the total of 42
        // is under the minimum, so it becomes 72 - 22 = 50, which is 64 less the 14 bytes up to
        // the end of the field.
        case 4:
            Put16(h + 12, a + 8);
            a += hl;
            if (a < 64) {
                Put16(h + 12, 72 - hl);
                a = 64;
            }
            break;
        case 25:
            Put16(h + 16, _BrevGetHigherProtocolValueEthII(Node, i));
            if (inner)
                a += hl;
            break;
        // Same rule as kind 4 with the length field 4 bytes further in, so a 26-byte header in a
        // minimum frame gives 72 - 26 = 46.
        case 26:
            Put16(h + 16, a + 8);
            a += hl;
            if (a < 64) {
                Put16(h + 16, 72 - hl);
                a = 64;
            }
            break;
        case 27:
            Put16(h + 2, a + 30);
            a += hl;
            break;
        // The header length goes into the low nibble of the first byte in 4-byte words, so 20
        // bytes give 5 and 24 give 6; the mask keeps the version and the second byte. The total
        // length at offset 2 includes the header itself, unlike the IPv6 field in the next case.
        case 31:
            Put16(h, (Get16(h) & 0xF0FF) | ((hl / 4) & 0xF) << 8);
            Put16(h + 2, a + hl);
            a += hl;
            break;
        case 32:
            Put16(h + 4, a);
            a += hl;
            break;
        // Byte 1 depends on the IP version of the header that carries this one. Slot i + 1 is the
        // next header outwards; if it is neither IP version, the byte keeps its value.
        case 33:
            if (KindAt(Node, i + 1) == BREV_HEADER_IPV4)
                h[1] = 7;
            else if (KindAt(Node, i + 1) == BREV_HEADER_IPV6)
                h[1] = 8;
            a += hl;
            break;
        case 34:
        case 43:
            a += hl;
            break;
        // The TCP data offset is the top nibble at offset 12, counted in 4-byte words. A 20-byte
        // header gives 5, and the flag bits below it are preserved.
        case 36:
            Put16(h + 12, (Get16(h + 12) & 0x0FFF) | ((hl / 4) & 0xF) << 12);
            a += hl;
            break;
        case 37:
            Put16(h + 4, a + hl);
            a += hl;
            break;
        // SCTP data lives in chunks that are already part of the header length, so the entry
        // payload is taken out again. *Length still holds that entry value because it is only
        // written after the loop.
        case 38:
            a += hl - *Length;
            break;
        // The data length inside the NFS header covers only the bytes behind it, so it is stored
        // before the header's own length is added.
        case 39:
            Put32(h + kNfsWriteDataLengthAt, a);
            a += hl;
            break;
        case 40:
            Put32(h + kNfsReadDataLengthAt, a);
            a += hl;
            break;
        case 53:
        case 54:
            // Tunnel headers are carried by the outer headers too.
            a += hl;
            break;
        // These kinds have no length field to fill here and add nothing to the running count.
        case 10:
        case 11:
        case 22:
        case 23:
        case 41:
        case 42:
            break;
        // An unlisted kind stops the walk. Slots before it have already been changed, but *Length
        // keeps its entry value.
        default:
            return HUX_NOT_IMPLEMENTED;
        }
    }
    *Length = a;
    return HUX_SUCCESS;
}

// Derives the offload description from the slots and hands it to the adapter. The walk runs from
// the outermost slot to the innermost, so in a tunnelled frame the inner header's values overwrite
// the outer ones. Meanwhile s sums the header bytes left out of PayLength and t tracks the offset
// where the TCP header starts. A null Context is allowed; a local copy is then used.
HUX_STATUS _BrevUpdatePacketContextInfo(BREV_ADAPTER_NODE* Node, HUX_PACKET_CONTEXT_INFO* Context, UINT32 FrameLength,
                                        UINT32 Count) {
    BREV_PACKET_INFO* info = Block(Node);
    if (Node == nullptr || info == nullptr || Count < 1 || Count > BREV_PROTOCOL_HEADER_SLOTS)
        return HUX_INVALID_PARAMETER;
    HUX_PACKET_CONTEXT_INFO local = {};
    HUX_PACKET_CONTEXT_INFO& c = Context != nullptr ? *Context : local;
    // What the builder records elsewhere in the context (fabric tag, FCoE
    // length) stays as the adapter holds it.
    HUX_PACKET_CONTEXT_INFO current = {};
    // Starting from the adapter's current context keeps the fields that are not rebuilt below. If
    // it can't be read, the context starts from zero.
    if (_HuxGetPacketContextInfo(Adapter(Node), &current) == HUX_SUCCESS) {
        c = current;
    } else {
        c = HUX_PACKET_CONTEXT_INFO{};
    }
    // Everything the walk derives is cleared first, because the flags are combined with OR and
    // some lengths are added up; values of an earlier frame would otherwise remain.
    c.PacketType = 0;
    c.MacLength = 0;
    c.IpHeaderLength = 0;
    c.IpPacketType = 0;
    c.L4HeaderLength = 0;
    c.L4PacketType = 0;
    c.SnapIndication = 0;
    c.TcpChecksumOffset = 0;
    c.TcpChecksumStart = 0;
    c.Mss = 0;
    c.Ipv4ChecksumOffset = 10;
    c.EspTrailerLength = 0;
    c.OuterIpLength = 0;
    c.TunnelLength = 0;
    UINT32 s = 0;
    UINT32 t = 0;
    // Counts down from Count - 1 to 0; the decrement inside the test lets an unsigned index end
    // the loop after slot 0.
    for (UINT32 i = Count; i-- > 0;) {
        const BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        const UINT32 hl = slot.HeaderLength;
        switch (slot.HeaderType) {
        case 3:
            c.PacketType |= 0x40;
            c.MacLength = static_cast<UINT16>(hl);
            s += hl;
            t += hl;
            break;
        case 4:
        case 26:
            c.SnapIndication = 1;
            c.MacLength = static_cast<UINT16>(hl);
            s += hl;
            t += hl;
            break;
        case 25:
        case 29:
        case 30:
            c.MacLength = static_cast<UINT16>(hl);
            s += hl;
            t += hl;
            // A tunnel flag is already set only if a tunnel header was met further out, so this
            // link header is the inner one and belongs to the tunnel's length.
            if ((c.PacketType & 0x1800) != 0)
                c.TunnelLength = static_cast<UINT8>(c.TunnelLength + hl);
            break;
        case 27:
            c.IpHeaderLength = static_cast<UINT16>(c.IpHeaderLength + hl);
            s += hl;
            t += 2 * hl;
            break;
        case 31:
            // An IP header length of 0 means no IP header has been met yet, so this is the
            // outermost one. It is also recorded for frames without a tunnel.
            if (c.IpHeaderLength == 0)
                c.OuterIpLength = static_cast<UINT8>(hl);
            c.PacketType |= 2;
            c.IpHeaderLength = static_cast<UINT16>(hl);
            c.IpPacketType = 1;
            s += hl;
            t += hl;
            break;
        case 32:
            c.PacketType |= 4;
            c.IpHeaderLength = static_cast<UINT16>(hl);
            c.IpPacketType = 0;
            s += hl;
            t += hl;
            break;
        case 33:
        case 34:
            c.IpHeaderLength = static_cast<UINT16>(c.IpHeaderLength + hl);
            s += hl;
            t += hl;
            break;
        // By now t covers the headers in front of TCP. With Ethernet II (14) and IPv4 (20), the
        // checksum starts at 34 and its field, 16 bytes into the TCP header, is at 50.
        case 36:
            c.PacketType |= 0x10;
            c.L4HeaderLength = static_cast<UINT16>(hl);
            c.L4PacketType = 1;
            c.TcpChecksumStart = static_cast<UINT16>(t);
            c.TcpChecksumOffset = static_cast<UINT16>(t + 16);
            c.Mss = slot.Options.Tcp.Mss;
            s += hl;
            break;
        // Kinds 37 and 38 do not add to s, so PayLength includes their header, whereas a TCP
        // header is left out.
        case 37:
            c.PacketType |= 0x20;
            c.L4PacketType = 0;
            c.L4HeaderLength = static_cast<UINT16>(hl);
            break;
        case 38:
            c.PacketType |= 0x30;
            c.L4PacketType = 2;
            c.L4HeaderLength = static_cast<UINT16>(hl);
            break;
        case 41:
        case 42:
            c.PacketType |= slot.HeaderType == 41 ? 0x400 : 0x100;
            c.MacLength = static_cast<UINT16>(hl);
            s += hl;
            t += hl;
            break;
        case 43:
            c.PacketType |= 0x200;
            s += hl;
            t += hl;
            break;
        case 53:
            c.PacketType |= 0x800;
            c.TunnelLength = static_cast<UINT8>(c.TunnelLength + hl);
            break;
        // This tunnel header rides on the next header outwards, slot i + 1, which is UDP in the
        // table rows that use it. Both lengths count, and the inner link header is added when the
        // walk reaches it.
        case 54:
            c.PacketType |= 0x1000;
            c.TunnelLength = static_cast<UINT8>(c.TunnelLength + hl +
                                                (i + 1 < Count ? info->ProtocolHeaders[i + 1].HeaderLength : 0));
            break;
        default:
            break;
        }
    }
    // For a 154-byte frame of TCP, IPv4 and Ethernet II without options, s is 54 and PayLength is
    // 100.
    c.PayLength = static_cast<UINT16>(FrameLength - s);
    (void)HuxUpdatePacketContextInfo(Adapter(Node), &c);
    return HUX_SUCCESS;
}

// ---- the compound-header table ------------------------------------------------------------------------

namespace {

// The header kinds of a packet type, innermost first (0 ends a row); a row
// with a chunk adds one DATA chunk of flags 7 to its SCTP header.
struct CompoundRow {
    UINT8 packet_type;
    // Rows that use all seven entries have no terminating 0; the loop over the array ends them
    // instead.
    UINT8 kinds[7];
    bool chunk;
};

// The order within a row is the order of the slots, and the last kind becomes the outermost
// header. Type 16, for example, puts TCP, IPv4 and link kind 25 inside tunnel kind 54, which is
// carried by UDP, IPv4 and another link header of kind 25. Rows are found by their type, so their
// order in the table does not matter as long as each type appears once.
constexpr CompoundRow kCompound[] = {
    {3, {3}, false},
    {4, {4}, false},
    {5, {36, 32, 3}, false},
    {6, {36, 31, 3}, false},
    {7, {36, 31, 4}, false},
    {8, {37, 31, 3}, false},
    {9, {37, 31, 4}, false},
    {12, {38, 31, 3}, true},
    {38, {38, 31, 3}, true},
    {13, {36, 31, 25, 53, 31, 25}, false},
    {14, {37, 31, 25, 53, 31, 25}, false},
    {15, {38, 31, 25, 53, 31, 25}, false},
    {16, {36, 31, 25, 54, 37, 31, 25}, false},
    {17, {37, 31, 25, 54, 37, 31, 25}, false},
    {18, {38, 31, 25, 54, 37, 31, 25}, false},
    {19, {36, 31, 42}, false},
    {20, {36, 43, 31, 3}, false},
    {21, {36, 31, 41}, false},
    {24, {37, 32, 3}, false},
    {25, {25}, false},
    {26, {26}, false},
    {27, {27, 3}, false},
    {29, {29}, false},
    {31, {31, 3}, false},
    {32, {32, 3}, false},
    {36, {36, 31, 3}, false},
    {37, {37, 31, 3}, false},
    {39, {39, 37, 31, 3}, false},
    {40, {40, 37, 31, 3}, false},
    {45, {31, 42}, false},
    {46, {43, 31, 3}, false},
    {47, {31, 41}, false},
    {48, {37, 31, 42}, false},
    {49, {38, 31, 42}, true},
    {50, {37, 43, 31, 3}, false},
    {51, {37, 31, 41}, false},
    {52, {38, 31, 41}, true},
};

const CompoundRow* FindCompound(UINT32 type) {
    for (const CompoundRow& row : kCompound)
        if (row.packet_type == type)
            return &row;
    return nullptr;
}

} // namespace

// Adds the row's headers one by one; link ends up pointing to the last one, the outermost, which
// takes the destination address. If a header can't be added, those already added stay in the
// slots.
HUX_STATUS _BrevAddCompoundHeader(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 PacketType,
                                  const UINT8* Destination, const UINT8* Data, UINT16 DataLength) {
    const CompoundRow* row = FindCompound(PacketType);
    if (row == nullptr || Block(Node) == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_PROTOCOL_HEADER* link = nullptr;
    for (UINT8 kind : row->kinds) {
        if (kind == 0)
            break;
        link = BrevAddProtocol(Node, kind);
        if (link == nullptr)
            return HUX_NOT_ENOUGH_SPACE;
        if (kind == BREV_HEADER_SCTP && row->chunk)
            (void)BrevAddSctpChunk(Node, Parameters, 7, 0, Data, DataLength);
    }
    if (Destination != nullptr && link != nullptr) {
        // These two link kinds hold the destination address at offset 6; the others hold it at
        // offset 0.
        const bool tag = link->HeaderType == BREV_HEADER_SIA || link->HeaderType == BREV_HEADER_CTS_L2;
        std::memcpy(link->Header + (tag ? 6 : 0), Destination, 6);
    }
    return HUX_SUCCESS;
}

// ---- FCoE frames --------------------------------------------------------------------------------------

namespace brev_packet {

// Splits the slot's header template: all but its last 8 bytes open the frame and those 8 bytes
// close it, with payload and padding in between. With a 64-byte template and a size of 101, 56
// header bytes and 37 payload bytes make 93, 3 bytes of padding bring that to 96, and the trailer
// ends the frame at 104.
UINT16 BuildFcoeFrame(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, UINT32* crc, UINT8* frame,
                      UINT32 capacity) {
    BREV_PACKET_INFO* info = Block(node);
    if (info == nullptr || parameters == nullptr || frame == nullptr)
        return 0;
    BREV_PROTOCOL_HEADER* slot = nullptr;
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    for (UINT32 i = 0; i < count && slot == nullptr; ++i)
        if (IsFcoeKind(info->ProtocolHeaders[i].HeaderType))
            slot = &info->ProtocolHeaders[i];
    if (slot == nullptr)
        return 0;
    const BREV_BASIC_OPTIONS& options = slot->Options.Basic;
    // The template size is also the smallest frame, since ChooseSimpleLength raises a shorter
    // request to it.
    const UINT32 h = options.LargeFrame == 1 ? 128 : 64;
    const UINT32 chosen = ChooseSimpleLength(parameters, h);
    const UINT32 n = chosen - h;
    const UINT32 copied = h - 8;
    const UINT32 padding = (copied + n) % 4 != 0 ? 4 - (copied + n) % 4 : 0;
    UINT32 length = copied + n + padding + 8;
    // The length already includes padding and trailer; the optional check sequence of 4 bytes is
    // reserved here because it is appended last.
    if (length + (options.AppendFcs == 1 ? 4u : 0u) > capacity)
        return 0;
    std::memcpy(frame, slot->Header, copied);
    (void)_BrevBuildPacketData(node, PatternOf(parameters), frame + copied, n, nullptr, 0);
    std::memset(frame + copied + n, 0, padding);
    std::memcpy(frame + copied + n + padding, slot->Header + copied, 8); // CRC, end of frame, reserved
    // The slot now stands for the whole frame, payload and trailer included, but without the frame
    // check sequence.
    slot->HeaderLength = length;
    // The byte order must be final before the CRC is calculated, as the CRC covers the bytes in
    // the order they are sent.
    _BrevArrangeFcoeFrameInNetworkByteOrder(frame);
    // Covers offset 32 up to the 8-byte trailer: in a 104-byte frame that is 64 bytes, and the CRC
    // itself goes to offset 96.
    const UINT32 fc = _BrevCalculateFcoeCrc(frame + 32, length - 40);
    if (options.ComputeChecksum == 1)
        Put32(frame + length - 8, fc);
    // The caller gets the CRC with its bytes reversed, so 0x11223344 is reported as 0x44332211. It
    // is reported even when it is not stored in the frame.
    if (crc != nullptr)
        *crc = (fc >> 24) | ((fc >> 8) & 0xFF00) | ((fc << 8) & 0xFF0000) | (fc << 24);
    if (options.AppendFcs == 1) {
        // The frame check sequence covers the finished frame, including the FC CRC above, so it
        // has to be calculated last.
        Put32(frame + length, _BrevCalculateFcoeCrc(frame, length));
        length += 4;
    }
    if (HUX_ADAPTER_STRUCTURE* record = Record(node))
        record->PacketContextInfo.FcoeFrameLength = static_cast<UINT16>(length);
    return static_cast<UINT16>(length);
}

} // namespace brev_packet

// Assumes the whole frame buffer of BREV_FRAME_BUFFER_BYTES is available at Frame.
UINT16 _BrevBuildFcoeFrame(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32* Crc, UINT8* Frame) {
    return BuildFcoeFrame(Node, Parameters, Crc, Frame, BREV_FRAME_BUFFER_BYTES);
}

// ---- assembly from the slots ---------------------------------------------------------------------------

namespace brev_packet {

// Turns the slots, innermost first, into a frame. Length fields are set in the slots, headers and
// payload are written, then checksums are filled in and the headers reordered, for a tunnelled
// frame first inside and then outside. Once slots are known to exist, a failure only clears ok, so
// the context update and the sequence count at the end still run before 0 is returned.
UINT16 BuildProtocolPacket(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, const UINT8* data,
                           UINT16 data_length, UINT8* frame, UINT32 capacity) {
    BREV_PACKET_INFO* info = Block(node);
    if (info == nullptr || parameters == nullptr || frame == nullptr)
        return 0;
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    if (count > 0 && IsFcoeKind(info->ProtocolHeaders[0].HeaderType))
        return BuildFcoeFrame(node, parameters, nullptr, frame, capacity);

    const UINT32 type = PacketTypeOf(parameters);
    const UINT32 h = BrevGetHeaderSize(node, type);
    const bool sctp = _BrevIsSctpHeaderPresent(info) != 0;
    UINT32 length;
    if (parameters->GenerateRandomPacketSize != 1) {
        length = parameters->PacketSize > h ? parameters->PacketSize : h;
    } else if (sctp) {
        length = h;
    } else {
        const UINT32 r = _BrevGenerateRandomPacketLength(parameters);
        if (r < h) {
            // A draw smaller than the headers is taken as a payload size: with h = 54 and a draw
            // of 20 the length is 74. Raising the minimum makes later draws start at the header
            // size.
            parameters->MinRandomPacketSize = h;
            length = r + h;
        } else {
            length = r;
        }
    }
    if (count == 0) {
        HuxMaskedDebugPrint(kTraceMask, "No headers added, packet cannot be built\n");
        return 0;
    }

    bool ok = true;
    UINT32 headers = 0;
    const HUX_STATUS lengths = info->KeepHeaderLengths != 0 ? _BrevGetTotalHeaderLength(node, &headers)
                                                            : _BrevUpdateAllHeaderLengths(node, &headers);
    if (lengths != HUX_SUCCESS)
        ok = false;

    UINT32 payload = 0;
    if (ok) {
        // Caller data overrides the requested or random length: 100 bytes behind 42 bytes of
        // headers make 142.
        const UINT32 unpadded = data != nullptr ? data_length + headers : length;
        length = unpadded;
        bool padded = false;
        const BREV_PROTOCOL_HEADER& outer = info->ProtocolHeaders[count - 1];
        // Padding lengthens the frame but not the payload. With 10 data bytes behind 42 header
        // bytes the frame grows from 52 to 64 while the payload stays 10, so inner length fields
        // describe the real data and the other 12 bytes remain zero.
        if (IsLinkKind(outer.HeaderType) && outer.Options.Basic.PadToMinimum == 1 && length < 64) {
            padded = true;
            length = 64;
        }
        // Room for the trailer that the IPsec and CTS L3 builders append.
        if (parameters->MaxRandomPacketSize < length + 21 && TakesTrailer(type))
            length = length >= headers + 21 ? length - 21 : headers;
        if (!sctp)
            payload = padded ? unpadded - headers : length - headers;
        // Shortening for the trailer can leave less room than the data needs; the payload is then
        // cut to fit.
        if (headers + payload > length)
            payload = length > headers ? length - headers : 0;
        // Later steps append a link checksum of 4 bytes and the trailer without being given the
        // capacity, so their space must be checked here, before anything is written to the frame.
        const UINT32 reserve = (IsLinkKind(outer.HeaderType) && outer.Options.Basic.ComputeChecksum == 1 ? 4u : 0u) +
                               (TakesTrailer(type) ? 21u : 0u);
        if (length < headers || length + reserve > capacity)
            ok = false;
    }
    if (ok) {
        std::memset(frame, 0, length);
        // A copy is passed because the call replaces its argument with a total that is not the
        // frame length used here.
        UINT32 running = payload;
        if (_BrevUpdateLengthFieldValues(node, count, &running) != HUX_SUCCESS)
            ok = false;
    }
    if (ok) {
        UINT32 frame_length = length;
        const UINT32 written = _BrevBuildPacketHeaders(node, frame, &frame_length);
        // The payload is placed at offset headers. If the headers written do not add up to that,
        // it would overlap them or leave a gap, so a frame with payload is refused.
        if (written != headers && payload > 0) {
            HuxMaskedDebugPrint(kValidationMask,
                                "Validation Error: CurrentLengthOfPacket = %d, CurrentTotalHeaderLength = %d\n",
                                written, headers);
            (void)FailedValidation();
            ok = false;
        } else if (sctp && frame_length < length && length > 64) {
            // An SCTP frame ends with its chunks.
            length = frame_length > 64 ? frame_length : 64;
        }
    }
    UINT32 inner_end = 0;
    if (ok) {
        (void)_BrevBuildPacketData(node, PatternOf(parameters), frame + headers, payload, data, data_length);
        UINT32 tunnel = 0;
        if (_BrevIsEncapsulatedFramePresent(info, count, &tunnel) != 0) {
            // A GRE tunnel has three outer slots (GRE, IP, link) and the other kind four. Type 16
            // has 7 slots, so inner_end is 3 and slots 0 to 2 form the inner frame. Without a
            // tunnel inner_end stays 0 and the pass below covers every slot.
            const UINT32 outer_slots = tunnel == BREV_HEADER_GRE ? 3 : 4;
            inner_end = count > outer_slots ? count - outer_slots : 0;
            const UINT32 inner = _BrevFindInnerFrameOffset(frame);
            if (inner == 0 || inner >= length) {
                (void)FailedValidation();
                ok = false;
            } else {
                UINT32 inner_length = length - inner;
                if (_BrevUpdateChecksumFieldValues(node, inner_end, 0, frame + inner, &inner_length) != HUX_SUCCESS)
                    ok = false;
                // The checksum pass can change the inner length, so the frame length is recomputed
                // from it.
                length = inner + inner_length;
                // The outer checksums cover the inner frame as it goes on the
                // wire.
                if (ok && inner_end > 0)
                    (void)ReorderSlots(node, inner_end, 0, frame + inner, true);
            }
        }
    }
    // Covers the slots from inner_end outwards. It runs before those slots are reordered, and it
    // may lengthen the frame.
    if (ok && _BrevUpdateChecksumFieldValues(node, count, inner_end, frame, &length) != HUX_SUCCESS)
        ok = false;
    if (ok)
        (void)ReorderSlots(node, count, inner_end, frame, true);

    HUX_PACKET_CONTEXT_INFO context = {};
    (void)_BrevUpdatePacketContextInfo(node, &context, ok ? length : 0, count);
    ++info->FrameSequence;
    return ok ? static_cast<UINT16>(length) : 0;
}

} // namespace brev_packet

UINT16 BrevBuildProtocolPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Data,
                               UINT16 DataLength, UINT8* Frame) {
    return BuildProtocolPacket(Node, Parameters, Data, DataLength, Frame, BREV_FRAME_BUFFER_BYTES);
}

// ---- the one builder ------------------------------------------------------------------------------------

namespace {

// Builds the types that need no header slots. Types other than 1 and 2 are nothing but the pattern
// from the first byte on.
UINT16 BuildSimpleFrame(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, const UINT8* destination, UINT16 data_length,
                        const UINT8* data, UINT8* frame, UINT32 capacity) {
    const UINT32 type = PacketTypeOf(p);
    const UINT32 h = BrevGetHeaderSize(node, type);
    const UINT32 length = ChooseSimpleLength(p, h);
    // Must come before the memset, because ChooseSimpleLength puts no upper limit on the requested
    // size.
    if (length > capacity || length < h)
        return 0;
    std::memset(frame, 0, length);
    const UINT32 pattern = PatternOf(p);
    if (type == 1) {
        std::memcpy(frame, destination, 6);
        std::memcpy(frame + 6, node->PermanentNetAddress, 6);
        // The 802.3 length field counts the bytes after the 14-byte header, so a 64-byte frame
        // carries 50.
        PutBe16(frame + 12, length - 14);
        (void)_BrevBuildPacketData(node, pattern, frame + 14, length - 14, data, data_length);
    } else if (type == 2) {
        std::memcpy(frame, destination, 6);
        std::memcpy(frame + 6, node->PermanentNetAddress, 6);
        PutBe16(frame + 12, 0x8887);
        // The 18 characters, without the terminating zero, fill offsets 18 to 35. The length
        // follows at 36, the sequence number at 40, the CRC at 44 and the payload at 48.
        std::memcpy(frame + 18, kDiagnosticText, sizeof(kDiagnosticText) - 1);
        PutBe32(frame + 36, length - 14);
        PutBe32(frame + 40, node->PacketInfo->FrameSequence++);
        (void)_BrevBuildPacketData(node, pattern, frame + 48, length - 48, data, data_length);
        if (p->CalculatePacketDataCrc == 1)
            PutBe32(frame + 44, _BrevCrc32Calculate(frame, length));
    } else {
        (void)_BrevBuildPacketData(node, pattern, frame, length, data, data_length);
    }
    return static_cast<UINT16>(length);
}

} // namespace

namespace brev_packet {
UINT16 BuildIpSecPacket(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, const UINT8* destination,
                        UINT16 data_length, const UINT8* data, UINT32 inner_kind, UINT8* frame, UINT32 capacity);
}

// Chooses a builder by packet type and passes it the space left behind an optional fabric tag. The
// returned length includes the tag, and 0 means that no frame was built. Frame must offer
// BREV_FRAME_BUFFER_BYTES, since the caller's buffer size is not passed in.
UINT16 _BrevBuildPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                        UINT16 DataLength, const UINT8* Data, UINT8* Frame) {
    if (Block(Node) == nullptr || Parameters == nullptr || Frame == nullptr)
        return 0;
    const UINT8* destination = Destination != nullptr ? Destination : kBroadcast;
    BREV_PACKET_INFO* info = Node->PacketInfo;
    HUX_ADAPTER_STRUCTURE* record = Record(Node);
    const bool tagged = Parameters->AddFabricTag == 1;
    UINT8* out = Frame;
    UINT32 capacity = BREV_FRAME_BUFFER_BYTES;
    if (tagged) {
        HuxMaskedDebugPrint(kTraceMask, "Enabling FTAG generation\n");
        PutBe32(Frame, info->FabricTag[0]);
        PutBe32(Frame + 4, info->FabricTag[1]);
        // The builders write behind the tag and see the smaller capacity, so their own offsets
        // still start at 0.
        out += BREV_FABRIC_TAG_BYTES;
        capacity -= BREV_FABRIC_TAG_BYTES;
    } else {
        HuxMaskedDebugPrint(kTraceMask, "DISABLING FTAG generation\n");
    }
    // Written for untagged frames too, so that the setting of an earlier tagged frame does not
    // persist.
    if (record != nullptr)
        record->PacketContextInfo.FabricTagEnabled = tagged ? TRUE : FALSE;

    // With custom protocol information the caller's slots are kept; otherwise they are cleared so
    // that headers of the previous frame are not stacked under the new ones.
    const bool keep = Parameters->EnableCustomProtocolInfo == 1;
    const UINT32 type = PacketTypeOf(Parameters);
    UINT32 length = 0;
    switch (type) {
    case 0:
    case 1:
    case 2:
    case BREV_PACKET_RAW_ALT:
        if (!keep)
            (void)BrevClearProtocolInfo(Node);
        length = BuildSimpleFrame(Node, Parameters, destination, DataLength, Data, out, capacity);
        break;
    case 10:
    case 11:
    case 22:
    case 23: {
        if (!keep)
            (void)BrevClearProtocolInfo(Node);
        BREV_PROTOCOL_HEADER* slot = BrevAddProtocol(Node, type);
        // The address is copied only if the returned slot really has the requested FCoE kind.
        if (slot != nullptr && slot->HeaderType == type)
            std::memcpy(slot->Header, destination, 6);
        UINT32 crc = 0;
        length = BuildFcoeFrame(Node, Parameters, &crc, out, capacity);
        ++info->FrameSequence;
        break;
    }
    case 33:
    case 34:
        length = BuildIpSecPacket(Node, Parameters, destination, DataLength, Data, BREV_HEADER_TCP, out, capacity);
        break;
    // The result of adding headers is not checked. For a type without a table row, the caller's
    // kept slots are assembled as they are; if there are none, BuildProtocolPacket returns 0.
    default: {
        if (!keep)
            (void)BrevClearProtocolInfo(Node);
        (void)_BrevAddCompoundHeader(Node, Parameters, type, destination, Data, DataLength);
        // An SCTP frame's data travels in its chunk.
        const bool sctp = _BrevIsSctpHeaderPresent(info) != 0;
        length = BuildProtocolPacket(Node, Parameters, sctp ? nullptr : Data, sctp ? 0 : DataLength, out, capacity);
        break;
    }
    }
    if (tagged && length != 0) {
        length += BREV_FABRIC_TAG_BYTES;
        Parameters->PacketSize = length;
    }
    return static_cast<UINT16>(length);
}

// Wraps the general builder for callers without a parameter structure. Type 3 with pattern 5
// becomes the format 0xFF030005. The temporary structure is freed before returning, so sizes
// adjusted during the build do not reach the caller.
UINT16 _BrevBuildSimplePacket(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 PacketType, UINT32 Pattern,
                              UINT32 Size, const UINT8* Data, UINT16 DataLength, UINT8* Frame) {
    if (Node == nullptr || Frame == nullptr)
        return 0;
    BREV_TXRX_PARAMETERS* parameters = BrevAllocateTxrxParametersStructure(1);
    if (parameters == nullptr)
        return 0;
    parameters->PacketFormat = 0xFF000000u | (PacketType & 0xFF) << 16 | (Pattern & 0xFFFF);
    parameters->PacketSize = Size;
    const UINT16 length =
        _BrevBuildPacket(Node, parameters, Destination, std::min(DataLength, kMaxCallerData), Data, Frame);
    HUX_FREE(parameters);
    return length;
}

// ---- the ring loader and small helpers -------------------------------------------------------------------

HUX_STATUS _BrevBuildAndLoadPacketsRing(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        const UINT8* Destination) {
    if (Node == nullptr || Parameters == nullptr || Destination == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(BREV_FRAME_BUFFER_BYTES));
    if (frame == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 descriptors = 0;
    if (HuxGetTxResourceAllocationAmount(handle, &descriptors) != HUX_SUCCESS)
        descriptors = 0;
    const UINT32 queue = HuxGetCurrentTxQueue(handle);
    // One round more than the ring has descriptors; the first round's
    // context asks the adapter to take as many as fit.
    for (UINT32 round = 0; round <= descriptors; ++round) {
        const UINT16 length = _BrevBuildPacket(Node, Parameters, Destination, 0, nullptr, frame);
        // With 4 descriptors the five rounds pass 0xFFFFFFFF, 4, 3, 2 and 1, so the last frame has
        // a context of 1.
        UINT32 context = round == 0 ? 0xFFFFFFFFu : descriptors - round + 1;
        const HUX_STATUS status = HuxLoadPackets(handle, queue, frame, length, length, &context);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(kRingMask, "Loading ring of packets failed with HUX status: %s\n",
                                HuxGetStatusCodeDescription(status));
    }
    HUX_FREE(frame);
    return HUX_SUCCESS;
}

// Overwrites the first 6 bytes of the frame. A null argument is ignored and still reported as
// success.
HUX_STATUS _BrevSetDestinationAddress(const UINT8* Address, UINT8* Frame) {
    if (Address != nullptr && Frame != nullptr)
        std::memcpy(Frame, Address, 6);
    return HUX_SUCCESS;
}

void _BrevDebugPrintPacket(const UINT8* Frame, UINT32 Length) {
    // Testing the mask first avoids running through the whole frame when tracing is off.
    if (Frame == nullptr || !_HuxDebugMaskActive(kTraceMask))
        return;
    HuxMaskedDebugPrint(kTraceMask, "\nPacketLength = %d\n", Length);
    for (UINT32 i = 0; i < Length; ++i) {
        if (i % 16 == 0)
            HuxMaskedDebugPrint(kTraceMask, "\n");
        HuxMaskedDebugPrint(kTraceMask, "%02X ", Frame[i]);
    }
}
