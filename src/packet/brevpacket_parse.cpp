// Frame parsing: where the IP and transport headers and the payload of a
// frame lie, in the builder's own host-order frames and in network-order
// frames (received ones or built ones after arrangement), with the chain of
// header kinds recognised on the way. Received frames are outside input:
// every walk reads only within the frame's length (a whole frame buffer when
// no length is given), a header that does not fit ends the walk with kind 0,
// and no payload offset lies beyond the frame.
#include "brevpacket_internal.h"

using namespace brev_packet;

namespace {

// Bytes of a frame of a known length; a byte past the end reads as 0.
struct Bytes {
    // The bytes are borrowed from the caller and must be readable for the whole of length.
    const UINT8* frame;
    UINT32 length;
    UINT32 At(UINT32 i) const { return i < length ? frame[i] : 0; }
    // A field cut off by the end keeps the bytes that exist. With length 13 and 0x08 in byte 12,
    // Be16(12) gives 0x0800, so a caller that must know whether the field is real has to ask Fits
    // first.
    UINT32 Be16(UINT32 i) const { return At(i) << 8 | At(i + 1); }
    UINT32 Be32(UINT32 i) const { return Be16(i) << 16 | Be16(i + 2); }
    // The size is compared with the room left instead of adding it to the offset, so a huge size
    // cannot wrap around. The first test keeps the subtraction from going below zero.
    bool Fits(UINT32 offset, UINT32 size) const { return offset <= length && size <= length - offset; }
};

// A claimed length beyond one frame buffer is cut down, so reads stay within the buffer.
UINT32 Capped(UINT32 length) { return length < BREV_FRAME_BUFFER_BYTES ? length : BREV_FRAME_BUFFER_BYTES; }

// The newest kind occupies the lowest byte and earlier ones move up: 3, 31 and 36 pushed in turn
// give 0x031F24. Eight kinds fit, and a ninth pushes out the oldest.
void Push(UINT64* chain, UINT32 kind) {
    if (chain != nullptr)
        *chain = *chain << 8 | (kind & 0xFF);
}

// The size an extension header with length byte L occupies (its bytes and
// the padding to a multiple of 8 that the builder lays after it).
UINT32 ExtensionSize(UINT32 l) {
    // Taken together, the three returns give l + 2 rounded up to a multiple of 8: 5 and 6 give 8,
    // 7 gives 16, 14 gives 16. The result is at least 8, which guarantees that WalkExtensions
    // moves forward.
    if (l % 8 == 5)
        return l + 3;
    if (l % 8 == 6)
        return l + 2;
    // When l + 2 is already a multiple of 8, this formula would add 8 too many (16 for a length
    // byte of 6), so that case is handled above. For a length byte of 0 the unsigned subtraction
    // wraps and the addition brings it back to 8.
    return l - (l + 2) % 8 + 10;
}

// Steps over a chain of extension headers starting at `at` while `next` is
// an extension number; false when one does not fit.
bool WalkExtensions(const Bytes& b, UINT32& at, UINT32& next) {
    // Both arguments are updated as the walk proceeds. On failure `at` is the start of the header
    // that does not fit, so callers can return it as the place where parsing stopped.
    while (_BrevIsIpv6NextHeaderSupportedExtensionHeader(next)) {
        if (!b.Fits(at, 2))
            return false;
        const UINT32 size = ExtensionSize(b.At(at + 1));
        // This must be read before `at` moves, since the next-header byte belongs to the header
        // being stepped over. It may already be changed when the size check below fails.
        next = b.At(at);
        if (!b.Fits(at, size))
            return false;
        at += size;
    }
    return true;
}

// The IPv6 header's length with the extension headers walked (40 unless
// the chain ends in a supported final header) and the last next header.
UINT32 Ipv6Length(const Bytes& b, UINT32 l3, UINT32* next_header) {
    UINT32 next = b.At(l3 + 6);
    UINT32 at = l3 + 40;
    UINT32 result = 40;
    if (_BrevIsIpv6NextHeaderSupportedExtensionHeader(next)) {
        const bool walked = WalkExtensions(b, at, next);
        // With l3 at 14 and one extension header with length byte 6 before UDP, `at` is 54 + 8 =
        // 62 and the result is 48.
        if (walked && _BrevIsIpv6NextHeaderSupportedL4Header(next))
            result = at - l3;
    }
    *next_header = next;
    return result;
}

// The transport walk from an offset and a next-protocol value. Host-order
// frames keep the IPv4 fields as host-order units (protocol at +8, version
// and IHL in the high byte of the first unit).
struct Walk {
    Bytes b;
    // Selects which byte of a swapped IPv4 unit holds the IHL and the protocol. It also enables
    // the CTS L3 lookup under protocol 50.
    bool host;
    BREV_ADAPTER_NODE* node; // for the tag lengths of host-order frames
};

// Each pass consumes one header at offset and takes the next protocol from it, until a transport
// header or a dead end returns. The result is the transport header's offset with its kind. When a
// header does not fit, it is that header's offset with kind 0. The kind pointer must not be null,
// while chain may be, and just the final transport kind is added to the chain.
UINT32 WalkTransport(const Walk& w, UINT32 offset, UINT32 next, UINT32* kind, UINT64* chain) {
    const Bytes& b = w.b;
    for (;;) {
        switch (next) {
        case 4: { // IPv4 inside
            if (!b.Fits(offset, 20)) {
                *kind = 0;
                return offset;
            }
            // The first unit 0x4500 has 0x45 in byte 0 on the wire and in byte 1 once swapped to
            // host order.
            const UINT32 ihl = w.host ? b.At(offset + 1) & 0xF : b.At(offset) & 0xF;
            // An IHL below 5 would describe a header shorter than its own 20 fixed bytes. The
            // second check covers the options, which the first 20-byte check did not.
            if (ihl < 5 || !b.Fits(offset, ihl * 4)) {
                *kind = 0;
                return offset;
            }
            // On the wire TTL is at 8 and protocol at 9, and the swap of that unit exchanges them.
            // The value has to be read before the offset moves on.
            next = w.host ? b.At(offset + 8) : b.At(offset + 9);
            offset += ihl * 4;
            break;
        }
        case 41: { // IPv6 inside, with its extension headers
            if (!b.Fits(offset, 40)) {
                *kind = 0;
                return offset;
            }
            next = b.At(offset + 6);
            offset += 40;
            // The offset is passed by reference, so on failure it already points at the extension
            // header that does not fit.
            if (!WalkExtensions(b, offset, next)) {
                *kind = 0;
                return offset;
            }
            break;
        }
        case 0:
        case 43:
        case 44:
        case 60:
            // These numbers must remain among those WalkExtensions accepts. For a number it does
            // not accept it returns true without moving, and this loop would then come back here
            // forever.
            if (!WalkExtensions(b, offset, next)) {
                *kind = 0;
                return offset;
            }
            break;
        case 6:
        case 17:
        case 132:
            *kind = next == 6 ? BREV_HEADER_TCP : next == 17 ? BREV_HEADER_UDP : BREV_HEADER_SCTP;
            Push(chain, *kind);
            return offset;
        case 50: { // ESP, or in host-order frames a CTS L3 tag
            if (w.host) {
                // The IP protocol of a CTS L3 tag is ESP's: the tag is
                // stepped over and its own next protocol continues the walk.
                // Without such a tag the transport header follows the
                // 16-byte ESP header.
                BREV_PROTOCOL_HEADER* tag = FirstSlotOfKind(w.node, BREV_HEADER_CTS_L3);
                if (tag != nullptr) {
                    if (!b.Fits(offset, tag->HeaderLength)) {
                        *kind = 0;
                        return offset;
                    }
                    offset += tag->HeaderLength;
                    // The next protocol comes from the slot's options and not from the frame
                    // bytes.
                    next = tag->Options.Tag.NextProtocol;
                    // A value of 50 would lead back to this case and step over the same tag again,
                    // so the walk ends here for it as well as for 0.
                    if (next == 50 || next == 0) {
                        *kind = 0;
                        return offset;
                    }
                    break;
                }
            }
            // The 16 bytes match the ESP layout of the byte-order routines. What follows is
            // reported as TCP without looking further, and the ESP header itself leaves no entry
            // in the chain.
            if (!b.Fits(offset, 16)) {
                *kind = 0;
                return offset;
            }
            *kind = BREV_HEADER_TCP;
            Push(chain, *kind);
            return offset + 16;
        }
        case 51: // AH
            // The 36 bytes match the AH layout of the byte-order routines. As with ESP, the
            // transport kind is set without reading this header's next-header byte.
            if (!b.Fits(offset, 36)) {
                *kind = 0;
                return offset;
            }
            *kind = BREV_HEADER_TCP;
            Push(chain, *kind);
            return offset + 36;
        // 59 means that no header follows, and 253 and 254 are the numbers reserved for
        // experiments, so no transport header is looked for.
        case 59:
        case 253:
        case 254:
            *kind = 0;
            return offset;
        default:
            // For an unknown protocol in a network-order frame *kind keeps the value the caller
            // put there, so callers must initialise it.
            if (w.host)
                *kind = 0;
            return offset;
        }
    }
}

} // namespace

// ---- host-order frames -----------------------------------------------------------------------------

UINT32 _BrevGetLayer3HeaderOffset(const UINT8* Frame) {
    if (Frame == nullptr)
        return 0;
    const UINT16 t = Get16(Frame + 12);
    // Up to 1500 the word at 12 is an 802.3 length and not a type. The SNAP form adds three LLC
    // bytes, three OUI bytes and the type word: 14 + 8 = 22.
    if (t <= 1500)
        return Frame[14] == 0xAA ? 22 : 14;
    if (t == 0x0800 || t == 0x86DD)
        return 14;
    // The PTP header takes 34 bytes, so 14 + 34 = 48, or 52 behind a VLAN tag.
    if (t == 0x88F7)
        return 48;
    // Every other type is handled as a four-byte tag without checking its value, so the inner type
    // is read at 16 and the offsets grow by 4, for example 22 to 26.
    const UINT16 t2 = Get16(Frame + 16);
    if (t2 > 1500)
        return t2 == 0x88F7 ? 52 : t2 == 0x8906 ? 64 : 18;
    return Frame[18] == 0xAA ? 26 : 18;
}

namespace brev_packet {

// The slots are asked first, because a CTS L2 or SIA header of 17 bytes or more gives the layer 3
// offset through its own length. Without one the frame's type words decide.
UINT32 TaggedLayer3Offset(BREV_ADAPTER_NODE* node, const UINT8* frame) {
    const UINT32 count = HeaderCount(node);
    for (UINT32 i = 0; i < count; ++i) {
        const BREV_PROTOCOL_HEADER& slot = node->PacketInfo->ProtocolHeaders[i];
        if ((slot.HeaderType == BREV_HEADER_CTS_L2 || slot.HeaderType == BREV_HEADER_SIA) && slot.HeaderLength >= 17)
            return slot.HeaderLength;
    }
    return _BrevGetLayer3HeaderOffset(frame);
}

} // namespace brev_packet

// Frame must be a complete, host-order frame buffer, as no length is passed. A null frame gives
// offset 0 and kind 0.
UINT32 _BrevGetLayer4HeaderOffsetIpV4(BREV_ADAPTER_NODE* Node, const UINT8* Frame, UINT32* Kind) {
    UINT32 kind = 0;
    UINT32 offset = 0;
    if (Frame != nullptr) {
        const Walk w{{Frame, BREV_FRAME_BUFFER_BYTES}, true, Node};
        const UINT32 l3 = TaggedLayer3Offset(Node, Frame);
        const UINT32 ihl = Frame[l3 + 1] & 0xF;
        // The IPv4 header is stepped over here with its host-order positions, IHL at 1 and
        // protocol at 8, and the walk starts behind it. With an IHL below 5 the layer 3 offset is
        // returned with kind 0.
        if (ihl >= 5)
            offset = WalkTransport(w, l3 + ihl * 4, Frame[l3 + 8], &kind, nullptr);
        else
            offset = l3;
    }
    if (Kind != nullptr)
        *Kind = kind;
    return offset;
}

UINT32 _BrevGetLayer4HeaderOffsetIpV6(BREV_ADAPTER_NODE* Node, const UINT8* Frame, UINT32* Kind) {
    UINT32 kind = 0;
    UINT32 offset = 0;
    if (Frame != nullptr) {
        const Walk w{{Frame, BREV_FRAME_BUFFER_BYTES}, true, Node};
        const UINT32 l3 = TaggedLayer3Offset(Node, Frame);
        // Starting at the IPv6 header itself with protocol 41 lets the walk check that header and
        // its extension headers as if it were a nested one.
        offset = WalkTransport(w, l3, 41, &kind, nullptr);
    }
    if (Kind != nullptr)
        *Kind = kind;
    return offset;
}

// Expects a host-order frame. With the IP header at 14 and an IHL of 5, the inner frame starts at
// 14 + 20 + 8 = 42 behind GRE and at 14 + 20 + 16 = 50 behind UDP and VXLAN. A result of 0 means
// that no inner frame was recognised.
UINT32 _BrevFindInnerFrameOffset(const UINT8* Frame) {
    if (Frame == nullptr)
        return 0;
    const UINT32 l3 = _BrevGetLayer3HeaderOffset(Frame);
    const UINT32 h = (Frame[l3 + 1] & 0xF) * 4u;
    const UINT8 protocol = Frame[l3 + 8];
    if (protocol == 47)
        return l3 + h + 8;
    // The first VXLAN byte follows the eight-byte UDP header and is 0x08 when the network id is
    // valid. This byte is compared, not the UDP port.
    if (protocol == 17 && Frame[l3 + h + 8] == 0x08)
        return l3 + h + 16;
    return 0;
}

UINT32 _BrevIsSctpHeaderPresent(const BREV_PACKET_INFO* Info) {
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(Info);
    for (UINT32 i = 0; i < count; ++i)
        if (Info->ProtocolHeaders[i].HeaderType == BREV_HEADER_SCTP)
            return 1;
    return 0;
}

UINT32 _BrevIsEncapsulatedFramePresent(const BREV_PACKET_INFO* Info, UINT32 Count, UINT32* Kind) {
    const UINT32 used = _BrevGetNumberOfProtocolHeadersAdded(Info);
    // Slots are searched from index 0, and both the caller's count and the number in use limit the
    // search. When nothing is found *Kind is not written.
    for (UINT32 i = 0; i < Count && i < used; ++i) {
        const UINT32 kind = Info->ProtocolHeaders[i].HeaderType;
        if (kind == BREV_HEADER_GRE || kind == BREV_HEADER_VXLAN) {
            if (Kind != nullptr)
                *Kind = kind;
            return 1;
        }
    }
    return 0;
}

// ---- network-order frames ---------------------------------------------------------------------------

namespace brev_packet {

UINT32 L3OffsetNw(const UINT8* frame, UINT32 length, UINT32* kind) {
    const Bytes b{frame, length};
    const UINT32 t = b.Be16(12);
    UINT32 k;
    UINT32 offset;
    // A frame too short for a type word reads as 0 and lands here with offset 14, which can lie
    // beyond the frame. Callers must check the offset with Fits before relying on it.
    if (t <= 1500) {
        // All three LLC bytes are compared, while the host-order counterpart looks at the first
        // one alone.
        const bool snap = b.At(14) == 0xAA && b.At(15) == 0xAA && b.At(16) == 0x03;
        k = snap ? 4 : 1;
        offset = snap ? 22 : 14;
    } else if (t == 0x0800 || t == 0x86DD) {
        k = 3;
        offset = 14;
    } else if (t == 0x8887) {
        k = 2;
        offset = 48;
    } else if (t == 0x88F7) {
        k = 27;
        offset = 48;
    } else {
        // Any other type is taken for a four-byte tag, and the word behind it is classified in the
        // same way.
        const UINT32 t2 = b.Be16(16);
        if (t2 == 0x88F7) {
            k = 28;
            offset = 52;
        } else if (t2 == 0x8906) {
            k = 10;
            offset = 64;
        } else if (t2 <= 1500 && b.At(18) == 0xAA) {
            k = 26;
            offset = 26;
        } else {
            k = 25;
            offset = 18;
        }
    }
    if (kind != nullptr)
        *kind = k;
    return offset;
}

// The node can be null because WalkTransport uses it for host-order frames alone. A non-null kind
// is required, and it should hold a starting value, since an unknown protocol leaves it unchanged.
UINT32 L4OffsetNw(const UINT8* frame, UINT32 length, UINT32 offset, UINT32 next_protocol, UINT32* kind, UINT64* chain) {
    const Walk w{{frame, length}, false, nullptr};
    return WalkTransport(w, offset, next_protocol, kind, chain);
}

} // namespace brev_packet

UINT32 _BrevGetL3HeaderOffsetInNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind) {
    if (Frame == nullptr)
        return 0;
    return L3OffsetNw(Frame, BREV_FRAME_BUFFER_BYTES, Kind);
}

// The type tests mirror those in L3OffsetNw and have to stay in step with them. The offset
// differs: for PTP it is where the message starts, 14 or 18 with a tag, and not where it ends.
UINT32 _BrevGetL2HeaderOffsetInNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind) {
    if (Frame == nullptr)
        return 0;
    const Bytes b{Frame, BREV_FRAME_BUFFER_BYTES};
    const UINT32 t = b.Be16(12);
    UINT32 k;
    UINT32 offset = 0;
    if (t <= 1500) {
        k = b.At(14) == 0xAA && b.At(15) == 0xAA && b.At(16) == 0x03 ? 4 : 1;
    } else if (t == 0x0800 || t == 0x86DD) {
        k = 3;
    } else if (t == 0x8887) {
        k = 2;
    } else if (t == 0x88F7) {
        k = 27;
        offset = 14;
    } else {
        const UINT32 t2 = b.Be16(16);
        if (t2 == 0x88F7) {
            k = 28;
            offset = 18;
        } else if (t2 == 0x8906) {
            k = 10;
        } else if (t2 > 1500) {
            k = 25;
            offset = 4;
        } else if (b.At(18) == 0xAA) {
            k = 26;
            offset = 4;
        } else {
            k = 25;
        }
    }
    if (Kind != nullptr)
        *Kind = k;
    return offset;
}

namespace {

// A result can be filled in partly. When present is 0, l3_kind is 0 and after equals offset, but
// next and length may still hold what was read from a rejected header.
struct Layer3 {
    UINT32 present = 0;
    UINT32 offset = 0;
    UINT32 next = 0;
    UINT32 after = 0;
    UINT32 length = 0;
    UINT32 l2_kind = 0;
    UINT32 l3_kind = 0;
};

// The version nibble selects how the header is read, and then the layer 2 kind and the type word
// before it decide whether the result counts as layer 3.
Layer3 FindLayer3(const UINT8* frame, UINT32 length) {
    Layer3 r;
    const Bytes b{frame, length};
    r.offset = L3OffsetNw(frame, length, &r.l2_kind);
    r.after = r.offset;
    const UINT32 l3 = r.offset;
    const UINT32 version = b.At(l3) >> 4;
    bool fits = false;
    if (version == 6 && b.Fits(l3, 40)) {
        UINT32 next = 0;
        r.length = Ipv6Length(b, l3, &next);
        r.l3_kind = BREV_HEADER_IPV6;
        r.next = next;
        // The length includes the extension headers that were walked, so the whole chain is
        // checked and not just the 40 fixed bytes.
        fits = b.Fits(l3, r.length);
    } else if (version == 4 && b.Fits(l3, 20)) {
        r.length = (b.At(l3) & 0xF) * 4u;
        r.l3_kind = BREV_HEADER_IPV4;
        r.next = b.At(l3 + 9);
        // A first byte of 0x46 gives 6 * 4 = 24 bytes. An IHL below 5 gives less than 20 and is
        // rejected.
        fits = r.length >= 20 && b.Fits(l3, r.length);
    }
    // This is the type word directly before the layer 3 header, at 12, 16 or 20 depending on the
    // framing. The comparison with 0x0800 below makes a difference for the diagnostic and large
    // FCoE kinds alone, as the other kinds that reach it are accepted without it.
    const UINT32 before = l3 >= 2 ? b.Be16(l3 - 2) : 0;
    bool present;
    if (!fits || r.l2_kind == BREV_HEADER_8023_RAW || (r.l2_kind == BREV_HEADER_ETH_II && before == 0x8888))
        present = false;
    else if (r.l2_kind == BREV_HEADER_8023_SNAP)
        present = version == 4 || version == 6;
    else
        present = (before == 0x0800 && version == 4) ||
                  (r.l2_kind != BREV_HEADER_DIAGNOSTIC && r.l2_kind != BREV_HEADER_FCOE_LARGE);
    if (present) {
        r.present = 1;
        r.after = l3 + r.length;
    } else {
        r.l3_kind = 0;
    }
    return r;
}

} // namespace

// Frame must be a complete frame buffer. Each output pointer may be null. The outputs are written
// even when the result is 0, except for a null frame, which leaves them untouched.
UINT32 _BrevIsLayer3HeaderPresentInNwByteOrderedPacket(const UINT8* Frame, UINT32* L3Offset, UINT32* NextProtocol,
                                                       UINT32* AfterL3, UINT32* L3Length, UINT32* L2Kind,
                                                       UINT32* L3Kind) {
    if (Frame == nullptr)
        return 0;
    const Layer3 r = FindLayer3(Frame, BREV_FRAME_BUFFER_BYTES);
    if (L3Offset != nullptr)
        *L3Offset = r.offset;
    if (NextProtocol != nullptr)
        *NextProtocol = r.next;
    if (AfterL3 != nullptr)
        *AfterL3 = r.after;
    if (L3Length != nullptr)
        *L3Length = r.length;
    if (L2Kind != nullptr)
        *L2Kind = r.l2_kind;
    if (L3Kind != nullptr)
        *L3Kind = r.l3_kind;
    return r.present;
}

namespace {

UINT32 L4FromLayer3(const UINT8* frame, UINT32 length, UINT32* kind, UINT64* chain) {
    const Layer3 r = FindLayer3(frame, length);
    // Without layer 3 there is nothing to walk: the layer 3 offset is returned with kind 0, and
    // the chain stays as it was.
    if (r.present == 0) {
        if (kind != nullptr)
            *kind = 0;
        return r.offset;
    }
    // The caller's value is the starting point because the walk leaves the kind alone for an
    // unknown protocol. That value then survives into the result, so *kind has to be initialised.
    UINT32 k = kind != nullptr ? *kind : 0;
    const UINT32 offset = L4OffsetNw(frame, length, r.after, r.next, &k, chain);
    if (kind != nullptr)
        *kind = k;
    return offset;
}

} // namespace

namespace brev_packet {

// Starts from kind 0, so an unknown protocol reliably comes back as 0. The kind pointer must not
// be null.
UINT32 TransportOffsetNw(const UINT8* frame, UINT32 length, UINT32* kind) {
    UINT32 k = 0;
    const UINT32 offset = L4FromLayer3(frame, length, &k, nullptr);
    *kind = k;
    return offset;
}

} // namespace brev_packet

// FindLayer3 goes by the version nibble, so this routine and its IPv6 twin give the same result
// for the same frame. *Chain is extended and not reset, so the caller has to set it beforehand.
UINT32 _BrevGetL4HeaderOffsetIpV4InNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind, UINT64* Chain) {
    return Frame != nullptr ? L4FromLayer3(Frame, BREV_FRAME_BUFFER_BYTES, Kind, Chain) : 0;
}

UINT32 _BrevGetL4HeaderOffsetIpV6InNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind, UINT64* Chain) {
    return Frame != nullptr ? L4FromLayer3(Frame, BREV_FRAME_BUFFER_BYTES, Kind, Chain) : 0;
}

UINT32 _BrevGetIpv6HdrLengthWithExtensionsFromPacket(const UINT8* Frame, UINT32 L3Offset, UINT32* NextHeader) {
    UINT32 next = 0;
    const UINT32 result = Frame != nullptr ? Ipv6Length(Bytes{Frame, BREV_FRAME_BUFFER_BYTES}, L3Offset, &next) : 40;
    if (NextHeader != nullptr)
        *NextHeader = next;
    return result;
}

// Returns the 12-byte common header plus the counted chunks. With a single chunk of length 16 the
// count is (16 + 7) & ~3 = 20 and the result 32. The first chunk's length is not compared with the
// frame, so the result can point past its end and the caller has to limit it.
UINT32 _BrevGetSctpHdrLenWithChunksFromPacket(const UINT8* Frame, UINT32 FrameLength, UINT32 SctpOffset) {
    if (Frame == nullptr)
        return 12;
    const Bytes b{Frame, Capped(FrameLength)};
    UINT32 at = SctpOffset + 12;
    if (!b.Fits(at, 4))
        return 12;
    // The first chunk: its length + 4, rounded up to a multiple of 4.
    UINT32 counted = (b.Be16(at + 2) + 4 + 3) & ~3u;
    at += counted;
    // Then every chunk that starts with more than 4 bytes of the frame left,
    // ends within it and has a known type.
    while (at < b.length && b.length - at > 4) {
        const UINT32 type = b.At(at);
        const UINT32 length = b.Be16(at + 2);
        // A chunk that runs past the frame or has an unknown type ends the count, and the chunks
        // before it stay counted.
        if (!b.Fits(at, length) || !(type < 16 || type >= 254))
            break;
        // This is the same rounding as for the first chunk: a length of 17 gives 17 + 4 + 3 = 24.
        // Even a length of 0 gives 4, so the loop moves on.
        const UINT32 size = length + 4 + (length % 4 != 0 ? 4 - length % 4 : 0);
        counted += size;
        at += size;
    }
    return 12 + counted;
}

namespace {

// The payload offset after an RPC message at `offset`; 0 for the NFS kind
// when there is none or it does not fit.
UINT32 NfsEnd(const Bytes& b, UINT32 offset, UINT32 l4_kind, UINT32* nfs_kind) {
    *nfs_kind = 0;
    if (l4_kind == BREV_HEADER_TCP)
        offset += 4; // record mark
    else if (l4_kind != BREV_HEADER_UDP)
        return offset;
    // The type word and the word at 12 must both be present. Over TCP the offset returned here is
    // already past the record mark.
    if (!b.Fits(offset, 16))
        return offset;
    const UINT32 type = b.Be32(offset + 4);
    if (type == 1) {
        *nfs_kind = BREV_HEADER_NFS_READ;
        // The 32 bytes are the 16 before the opaque, the closing word after it and three NFS
        // words. The mask keeps the sum small, but it may still lie past the frame, and
        // _BrevFindDataOffsetInNwByteOrderedPacket cuts it back.
        return offset + 32 + (b.Be32(offset + 12) & 0xFFFF);
    }
    if (type == 2) {
        if (!b.Fits(offset, 24))
            return offset;
        // The opaque length, then the count word after the opaque.
        const UINT32 f = b.Be32(offset + 20) & 0xFFFF;
        // This is the position the request byte-order routine uses for the count word: with f = 6
        // it is offset + 24 + 6 + 2.
        const UINT32 count_at = offset + 24 + f + f % 4;
        if (!b.Fits(count_at, 4)) {
            *nfs_kind = 0;
            // A count word outside the frame means that the message is cut off, so no NFS kind is
            // reported and the payload is empty.
            return b.length;
        }
        *nfs_kind = BREV_HEADER_NFS_WRITE;
        // The count is a full 32-bit value from the frame, and a 32-bit sum could wrap to a small
        // offset inside it. With offset 42, f = 8 and a count of 100 the end is 42 + 52 + 8 + 100
        // = 202.
        const UINT64 end = static_cast<UINT64>(offset) + 52 + f + b.Be32(count_at);
        return end < b.length ? static_cast<UINT32>(end) : b.length;
    }
    return offset;
}

} // namespace

// Offset must point behind the transport header. *L4Kind is read and never written, and without it
// Offset comes back unchanged with NFS kind 0.
UINT32 _BrevMarkEndOfNfsHeaderInNwByteOrderedPacket(const UINT8* Frame, UINT32 Offset, UINT32* L4Kind,
                                                    UINT32* NfsKind) {
    UINT32 nfs = 0;
    UINT32 end = Offset;
    if (Frame != nullptr && L4Kind != nullptr)
        end = NfsEnd(Bytes{Frame, BREV_FRAME_BUFFER_BYTES}, Offset, *L4Kind, &nfs);
    if (NfsKind != nullptr)
        *NfsKind = nfs;
    return end;
}

UINT32 _BrevFindDataOffsetInNwByteOrderedPacket(const UINT8* Frame, UINT32 FrameLength, UINT64* Chain) {
    UINT64 chain = 0;
    UINT32 offset = 0;
    const UINT32 length = Capped(FrameLength);
    if (Frame != nullptr) {
        const Bytes b{Frame, length};
        const Layer3 r = FindLayer3(Frame, length);
        // The chain starts with the layer 2 kind, and each later header is pushed behind it, so
        // the innermost kind ends up in the lowest byte.
        chain = r.l2_kind;
        offset = r.offset;
        if (r.present != 0) {
            Push(&chain, r.l3_kind);
            // With these protocol numbers the payload follows the IP header directly.
            if (r.next == 253 || r.next == 254) {
                offset = r.after;
            } else {
                UINT32 kind = 0;
                offset = L4OffsetNw(Frame, length, r.after, r.next, &kind, &chain);
                // The ports are the first two words of the transport header, so its start is kept
                // before offset moves past the header.
                UINT32 ports_at = offset;
                if (kind == BREV_HEADER_UDP) {
                    offset += 8;
                } else if (kind == BREV_HEADER_TCP) {
                    // The upper nibble of byte 12 counts 32-bit words: 0x50 gives 5 * 4 = 20. If
                    // that byte is outside the frame, the minimum of 20 is assumed, and the cut at
                    // the end corrects the result.
                    offset += b.Fits(offset, 13) ? (b.At(offset + 12) >> 4) * 4u : 20u;
                } else if (kind == BREV_HEADER_SCTP) {
                    offset += _BrevGetSctpHdrLenWithChunksFromPacket(Frame, length, offset);
                }
                // 2049 is the NFS port. Either side may use it, since requests carry it as
                // destination and replies as source.
                if ((kind == BREV_HEADER_UDP || kind == BREV_HEADER_TCP) && b.Fits(ports_at, 4) &&
                    (b.Be16(ports_at) == 2049 || b.Be16(ports_at + 2) == 2049)) {
                    UINT32 nfs = 0;
                    offset = NfsEnd(b, offset, kind, &nfs);
                    if (nfs != 0)
                        Push(&chain, nfs);
                }
            }
        }
    }
    // The header lengths above come from the frame's own fields and can point past its end.
    // Cutting here ensures that length - offset cannot go negative and yields an empty payload
    // instead.
    if (offset > length)
        offset = length;
    if (Chain != nullptr)
        *Chain = chain;
    return offset;
}

// The extension walk and Ipv6Length both decide through this test, so a number added to it is
// stepped over in both.
UINT32 _BrevIsIpv6NextHeaderSupportedExtensionHeader(UINT32 Value) { return IsIpV6ExtensionNumber(Value) ? 1 : 0; }

// Ipv6Length adds the extension headers to the length when the chain ends in one of these numbers,
// so a change here also moves the start of the transport header.
UINT32 _BrevIsIpv6NextHeaderSupportedL4Header(UINT32 Value) {
    return Value == 6 || Value == 17 || Value == 59 || Value == 132 || Value == 254 ? 1 : 0;
}
