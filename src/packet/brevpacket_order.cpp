// Header byte-order arrangement: one routine per header kind that swaps
// the multi-byte fields between host and network order, and the walk over a
// built frame's stacked headers. Every conversion is its own inverse, so
// each host-order routine does what its network-order twin does.
#include "brevpacket_internal.h"

using namespace brev_packet;

namespace {

// The offsets are byte positions from h, each naming the first byte of a two-byte field. An offset
// must not appear twice in one list, because the second swap would undo the first.
void Swap16At(UINT8* h, std::initializer_list<UINT32> offsets) {
    for (UINT32 o : offsets)
        Swap16(h + o);
}
// Same rule as Swap16At for four-byte fields, so listed offsets must also lie at least four bytes
// apart.
void Swap32At(UINT8* h, std::initializer_list<UINT32> offsets) {
    for (UINT32 o : offsets)
        Swap32(h + o);
}

} // namespace

// The two MAC addresses in bytes 0 to 11 are byte strings without an order, so only the type word
// at 12 is swapped.
void _BrevArrangeEthIIHeaderInNetworkByteOrder(UINT8* Header) { Swap16(Header + 12); }
void _BrevArrangeEthIIHeaderInHostByteOrder(UINT8* Header) { Swap16(Header + 12); }
void _BrevArrangeEth8023HeaderInNetworkByteOrder(UINT8* Header) { Swap16(Header + 12); }
void _BrevArrangeEth8023HeaderInHostByteOrder(UINT8* Header) { Swap16(Header + 12); }
void _BrevArrangeEth8023LlcHeaderInNetworkByteOrder(UINT8* Header) { Swap16(Header + 12); }
void _BrevArrangeEth8023LlcHeaderInHostByteOrder(UINT8* Header) { Swap16(Header + 12); }
// The length word is at 12. The three LLC bytes at 14 and the three OUI bytes at 17 stay, which
// puts the SNAP type word at 14 + 3 + 3 = 20.
void _BrevArrangeEth8023SnapHeaderInNetworkByteOrder(UINT8* Header) { Swap16At(Header, {12, 20}); }
void _BrevArrangeEth8023SnapHeaderInHostByteOrder(UINT8* Header) { Swap16At(Header, {12, 20}); }
// The words at 12, 14 and 16 are the tag type, the tag control word and the type that the
// four-byte tag pushed back from 12.
void _BrevArrangeVLanTaggedEthIIHeaderInNetworkByteOrder(UINT8* Header) { Swap16At(Header, {12, 14, 16}); }
void _BrevArrangeVLanTaggedEthIIHeaderInHostByteOrder(UINT8* Header) { Swap16At(Header, {12, 14, 16}); }
// The last offset is the SNAP type of the untagged form moved by the four-byte tag, 20 + 4 = 24.
void _BrevArrangeVLanTaggedEthSnapHeaderInNetworkByteOrder(UINT8* Header) { Swap16At(Header, {12, 14, 16, 24}); }
void _BrevArrangeVLanTaggedEthSnapHeaderInHostByteOrder(UINT8* Header) { Swap16At(Header, {12, 14, 16, 24}); }

// The sequence id at 30 stays as it is.
void _BrevArrangePtpV2MessageHeaderInNetworkByteOrder(UINT8* Header) { Swap16At(Header, {2, 6, 28}); }
void _BrevArrangePtpV2MessageHeaderInHostByteOrder(UINT8* Header) { Swap16At(Header, {2, 6, 28}); }

// Bytes 22, 23, 28 and 29 are written as zero in both directions. A second call therefore restores
// the swapped fields, but those four bytes stay zero. The routine reaches up to byte 123, so the
// caller must provide at least 124 bytes.
void _BrevArrangeFcoeFrameInNetworkByteOrder(UINT8* Frame) {
    Frame[28] = 0;
    Frame[29] = 0;
    Swap16At(Frame, {12, 14, 16, 18});
    // The 16 bits at 20 go back as a 32-bit value.
    const UINT16 value = Get16(Frame + 20);
    // A value of 0x1234 is stored as 0x3412. The cast drops the bits above 16 that the left shift
    // produces in the wider integer type.
    Put16(Frame + 20, static_cast<UINT16>(value >> 8 | value << 8));
    Frame[22] = 0;
    Frame[23] = 0;
    Swap32At(Frame, {24, 32, 36, 40});
    Swap16At(Frame, {46, 48, 50});
    Swap32At(Frame, {52, 120});
}
void _BrevArrangeFcoeFrameInHostByteOrder(UINT8* Frame) { _BrevArrangeFcoeFrameInNetworkByteOrder(Frame); }

// The units at 0 and 8 each hold two one-byte fields and are swapped as well. In host order the
// version and IHL byte therefore lies at 1 and the protocol at 8, which the host-order parser
// depends on. Options after byte 19 are not touched.
void _BrevArrangeIpV4HeaderInNetworkByteOrder(UINT8* Header) {
    Swap16At(Header, {0, 2, 4, 6, 8, 10});
    Swap32At(Header, {12, 16});
}
void _BrevArrangeIpV4HeaderInHostByteOrder(UINT8* Header) { _BrevArrangeIpV4HeaderInNetworkByteOrder(Header); }

// The first word combines version, traffic class and flow label, so it is swapped as one 32-bit
// unit. Next header and hop limit at 6 and 7 are single bytes and keep their places, so the next
// header can be read at 6 in either order. Extension headers are not converted.
void _BrevArrangeIpV6HeaderInNetworkByteOrder(UINT8* Header) {
    Swap32(Header);
    Swap16(Header + 4);
    // Bytes 8 to 39 hold both addresses, which are converted as sixteen 16-bit groups and not as
    // 32-bit words.
    for (UINT32 o = 8; o < 40; o += 2)
        Swap16(Header + o);
}
void _BrevArrangeIpV6HeaderInHostByteOrder(UINT8* Header) { _BrevArrangeIpV6HeaderInNetworkByteOrder(Header); }

// The fields end at byte 36, the same size that WalkTransport steps over for protocol 51. The
// next-header and length bytes at 0 and 1 stay in place.
void _BrevArrangeIpSecAhHeaderInNetworkByteOrder(UINT8* Header) {
    Swap16(Header + 2);
    Swap32At(Header, {4, 8});
    Swap64(Header + 12);
    Swap32At(Header, {20, 24, 28, 32});
}
void _BrevArrangeIpSecAhHeaderInHostByteOrder(UINT8* Header) { _BrevArrangeIpSecAhHeaderInNetworkByteOrder(Header); }

// Two 32-bit words and one 64-bit field make 16 bytes, matching the step WalkTransport takes over
// an ESP header.
void _BrevArrangeIpSecEspHeaderInNetworkByteOrder(UINT8* Header) {
    Swap32At(Header, {0, 4});
    Swap64(Header + 8);
}
void _BrevArrangeIpSecEspHeaderInHostByteOrder(UINT8* Header) { _BrevArrangeIpSecEspHeaderInNetworkByteOrder(Header); }

// The unit at 12 holds the data offset together with the flags. After the swap to host order the
// data offset nibble is found in byte 13 and no longer in byte 12. Options after byte 19 stay as
// they are.
void _BrevArrangeTcpHeaderInNetworkByteOrder(UINT8* Header) {
    Swap16At(Header, {0, 2});
    Swap32At(Header, {4, 8});
    Swap16At(Header, {12, 14, 16, 18});
}
void _BrevArrangeTcpHeaderInHostByteOrder(UINT8* Header) { _BrevArrangeTcpHeaderInNetworkByteOrder(Header); }

void _BrevArrangeUdpHeaderInNetworkByteOrder(UINT8* Header) { Swap16At(Header, {0, 2, 4, 6}); }
void _BrevArrangeUdpHeaderInHostByteOrder(UINT8* Header) { Swap16At(Header, {0, 2, 4, 6}); }

// Covers just the 12-byte common header. The chunks behind it are converted by ArrangeChunks.
void _BrevArrangeSctpHeaderInNetworkByteOrder(UINT8* Header) {
    Swap16At(Header, {0, 2});
    Swap32At(Header, {4, 8});
}
void _BrevArrangeSctpHeaderInHostByteOrder(UINT8* Header) { _BrevArrangeSctpHeaderInNetworkByteOrder(Header); }

// The type at 0 and the flags at 1 are single bytes, so the switch selects the same layout in both
// directions. The layouts are fixed and do not look at the chunk's length, so the caller must
// guarantee the longest reach, 76 bytes. A type without a case is left unchanged, its length word
// included.
void _BrevArrangeSctpChunkInNwByteOrder(UINT8* Chunk) {
    switch (Chunk[0]) {
    case 0: // DATA
        Swap16(Chunk + 2);
        Swap32(Chunk + 4);
        Swap16(Chunk + 8);
        Swap32(Chunk + 12);
        break;
    case 1: // INIT
    case 2: // INIT ACK
        Swap16(Chunk + 2);
        Swap32At(Chunk, {4, 8});
        Swap16At(Chunk, {12, 14});
        Swap32(Chunk + 16);
        break;
    case 3: // SACK
        // The layout is fixed at 32 bytes with two gap blocks at 16 to 23 and two duplicate TSNs
        // at 24 and 28. The counts at 12 and 14 are swapped but not consulted.
        Swap16(Chunk + 2);
        Swap32At(Chunk, {4, 8});
        Swap16At(Chunk, {12, 14, 16, 18, 20, 22});
        Swap32At(Chunk, {24, 28});
        break;
    case 4: // HEARTBEAT
    case 5: // HEARTBEAT ACK
        // The words at 4 and 6 are the type and length of the heartbeat parameter. Its information
        // is converted as eight 32-bit words, bytes 8 to 39.
        Swap16At(Chunk, {2, 4, 6});
        for (UINT32 o = 8; o < 40; o += 4)
            Swap32(Chunk + o);
        break;
    case 6: // ABORT
    case 9: // ERROR: two 36-byte causes
        Swap16(Chunk + 2);
        // The causes start at 4 and 40, each with a four-byte header and eight 32-bit words. The
        // last one ends at byte 75, which is where the 76-byte bound in ArrangeChunks comes from.
        for (UINT32 cause = 4; cause < 76; cause += 36) {
            Swap16At(Chunk + cause, {0, 2});
            for (UINT32 o = 4; o < 36; o += 4)
                Swap32(Chunk + cause + o);
        }
        break;
    case 7: // SHUTDOWN
        Swap16(Chunk + 2);
        Swap32(Chunk + 4);
        break;
    // For these types the length word alone is converted, and whatever follows it stays as it is.
    case 8:
    case 11:
    case 14:
    case 16:
    case 17:
        Swap16(Chunk + 2);
        break;
    case 10: // COOKIE ECHO
        Swap16(Chunk + 2);
        // The cookie is taken as eight 32-bit words, whatever the chunk's length says.
        for (UINT32 o = 4; o < 36; o += 4)
            Swap32(Chunk + o);
        break;
    default:
        break;
    }
}

// RPC parts (the record mark excluded), laid out as the NFS writers lay
// them: the call or reply words, the opaque length (requests) and, after the
// opaque, the count word (requests) or the closing word (replies).
void _BrevArrangeRpcRequestHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 OpaqueLength) {
    Swap32At(Rpc, {0, 4, 8, 12, 16, 20});
    // The padding is the remainder itself, so an opaque length of 6 puts the count word at 24 + 6
    // + 2 = 32 and a length of 8 also puts it at 32. NfsEnd locates the word with the same term,
    // so both must change together.
    Swap32(Rpc + 24 + OpaqueLength + OpaqueLength % 4);
}
void _BrevArrangeRpcRequestHeaderInHostByteOrder(UINT8* Rpc, UINT32 OpaqueLength) {
    _BrevArrangeRpcRequestHeaderInNetworkByteOrder(Rpc, OpaqueLength);
}

void _BrevArrangeRpcResponseHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 OpaqueLength) {
    Swap32At(Rpc, {0, 4, 8, 12});
    // Here the remainder counts twice: an opaque length of 8 gives 16 + 8 = 24, and a length of 6
    // gives 16 + 6 + 4 = 26.
    Swap32(Rpc + 16 + OpaqueLength + 2 * (OpaqueLength % 4));
}
void _BrevArrangeRpcResponseHeaderInHostByteOrder(UINT8* Rpc, UINT32 OpaqueLength) {
    _BrevArrangeRpcResponseHeaderInNetworkByteOrder(Rpc, OpaqueLength);
}

// RpcLength counts from the start of the RPC part without the record mark. The 24 bytes converted
// are two 64-bit and two 32-bit fields.
void _BrevArrangeNfsV4WriteRequestHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 RpcLength) {
    UINT8* fields = Rpc + RpcLength;
    Swap64(fields);
    Swap64(fields + 8);
    Swap32At(fields, {16, 20});
}
void _BrevArrangeNfsV4WriteRequestHeaderInHostByteOrder(UINT8* Rpc, UINT32 RpcLength) {
    _BrevArrangeNfsV4WriteRequestHeaderInNetworkByteOrder(Rpc, RpcLength);
}

// The three 32-bit NFS fields of a reply, their first byte brought to the
// top.
void _BrevArrangeNfsV4ReadResponseHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 RpcLength) {
    Swap32At(Rpc + RpcLength, {0, 4, 8});
}
void _BrevArrangeNfsV4ReadResponseHeaderInHostByteOrder(UINT8* Rpc, UINT32 RpcLength) {
    _BrevArrangeNfsV4ReadResponseHeaderInNetworkByteOrder(Rpc, RpcLength);
}

// CommandTagLength counts 32-bit words, not bytes. A value of 4 converts bytes 16 to 31 after the
// fixed 16-byte part, and 0 converts the fixed part alone.
void _BrevArrangeCtsL3HeaderInNetworkByteOrder(UINT8* Header, UINT32 CommandTagLength) {
    Swap32At(Header, {0, 4});
    Swap64(Header + 8);
    for (UINT32 k = 0; k < CommandTagLength; ++k)
        Swap32(Header + 16 + 4 * k);
}

void _BrevArrangeGreHeaderInNetworkByteOrder(UINT8* Header) { Swap16At(Header, {0, 2}); }

// VXLAN's bytes are kept in wire order.
void _BrevArrangeVxlanHeaderInNetworkByteOrder(UINT8*) {}

void _BrevArrangeNormalPacketHeaderInNetworkByteOrder(UINT8* Frame) {
    Swap16(Frame + 12);
    Swap32At(Frame, {36, 40});
}
void _BrevArrangeNormalPacketHeaderInHostByteOrder(UINT8* Frame) {
    _BrevArrangeNormalPacketHeaderInNetworkByteOrder(Frame);
}

// ---- the frame walk -------------------------------------------------------------------------------

namespace {

// Converts the SCTP chunks after a header, advancing by each chunk's length
// as it stood before the conversion; a chunk that would run past the frame
// buffer ends the walk.
void ArrangeChunks(UINT8* frame, UINT32 at, UINT32 chunks, bool to_network) {
    for (UINT32 i = 0; i < chunks; ++i) {
        // The chunk's first four bytes must lie in the buffer before its length can be read.
        if (at + 4 > BREV_FRAME_BUFFER_BYTES)
            return;
        UINT8* chunk = frame + at;
        // The length must be read before the chunk is swapped, and in the order the frame has now:
        // host order on the way to the network, big-endian on the way back. This is the one point
        // in the frame walk where the direction matters.
        const UINT32 length = to_network ? Get16(chunk + 2) : GetBe16(chunk + 2);
        // A length of 0 would hold the walk on the same chunk and swap it back and forth. The 76
        // bytes are the furthest any chunk layout reaches, so even a short chunk stays unconverted
        // when fewer than 76 bytes of buffer remain.
        if (length < 4 || at + 76 > BREV_FRAME_BUFFER_BYTES)
            return;
        _BrevArrangeSctpChunkInNwByteOrder(chunk);
        at += length;
    }
}

} // namespace

namespace brev_packet {

HUX_STATUS ReorderSlots(BREV_ADAPTER_NODE* node, UINT32 count, UINT32 stop, UINT8* frame, bool to_network) {
    return ReorderSlotRange(node, count, stop, count, frame, to_network);
}

// The slots are stored innermost first, so the walk goes from slot count - 1 at frame byte 0
// downwards and adds up the header lengths. With lengths 14 and 20 in slots 2 and 1, slot 0 is
// found at 34. Slots from low up to, but not including, high are converted; those at or above high
// are just stepped over.
HUX_STATUS ReorderSlotRange(BREV_ADAPTER_NODE* node, UINT32 count, UINT32 low, UINT32 high, UINT8* frame,
                            bool to_network) {
    BREV_PACKET_INFO* info = Block(node);
    if (node == nullptr || count < 1 || count > BREV_PROTOCOL_HEADER_SLOTS || frame == nullptr)
        return HUX_INVALID_PARAMETER;
    if (info == nullptr)
        return HUX_INVALID_PARAMETER;
    // The chunk count of the first SCTP slot among the converted ones.
    UINT32 chunks = 0;
    for (UINT32 i = 0; i < count; ++i)
        if (info->ProtocolHeaders[i].HeaderType == BREV_HEADER_SCTP) {
            chunks = info->ProtocolHeaders[i].Options.Sctp.ChunkCount;
            break;
        }
    UINT32 offset = 0;
    bool tcp_seen = false;
    // The test runs before the decrement, so the body sees count - 1 down to low, and the unsigned
    // index also ends correctly when low is 0.
    for (UINT32 i = count; i-- > low;) {
        const BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        // The margin of 128 covers the largest fixed layout, the FCoE frame with its 124 bytes.
        // When it is not available, the remaining slots stay unconverted and the result is still
        // success.
        if (offset + 128 > BREV_FRAME_BUFFER_BYTES)
            break;
        UINT8* h = frame + offset;
        if (i >= high) {
            // Above the range: only its place in the frame counts.
            if (slot.HeaderType == BREV_HEADER_TCP)
                tcp_seen = true;
            offset += slot.HeaderLength;
            continue;
        }
        // The network-order routines serve both directions here, because swapping twice restores
        // the field.
        switch (slot.HeaderType) {
        case 3:
            _BrevArrangeEthIIHeaderInNetworkByteOrder(h);
            break;
        case 29:
            _BrevArrangeEth8023HeaderInNetworkByteOrder(h);
            break;
        case 30:
            _BrevArrangeEth8023LlcHeaderInNetworkByteOrder(h);
            break;
        case 4:
            _BrevArrangeEth8023SnapHeaderInNetworkByteOrder(h);
            break;
        case 25:
            _BrevArrangeVLanTaggedEthIIHeaderInNetworkByteOrder(h);
            break;
        case 26:
            _BrevArrangeVLanTaggedEthSnapHeaderInNetworkByteOrder(h);
            break;
        case 27:
            _BrevArrangePtpV2MessageHeaderInNetworkByteOrder(h);
            break;
        // The FCoE routine counts its offsets from the Ethernet header, so this slot must cover
        // the frame from there.
        case 10:
        case 11:
        case 22:
        case 23:
            _BrevArrangeFcoeFrameInNetworkByteOrder(h);
            break;
        case 31:
            _BrevArrangeIpV4HeaderInNetworkByteOrder(h);
            break;
        case 32:
            _BrevArrangeIpV6HeaderInNetworkByteOrder(h);
            break;
        case 33:
            _BrevArrangeIpSecAhHeaderInNetworkByteOrder(h);
            break;
        case 34:
            _BrevArrangeIpSecEspHeaderInNetworkByteOrder(h);
            break;
        case 36:
            _BrevArrangeTcpHeaderInNetworkByteOrder(h);
            tcp_seen = true;
            break;
        case 37:
            _BrevArrangeUdpHeaderInNetworkByteOrder(h);
            break;
        case 38:
            _BrevArrangeSctpHeaderInNetworkByteOrder(h);
            ArrangeChunks(frame, offset + 12, chunks, to_network);
            break;
        case 39:
        case 40: {
            // Slot i + 1 is the header just outside this one. Over TCP a four-byte record mark
            // precedes the RPC part, otherwise the part starts at h.
            const bool over_tcp = KindAt(node, i + 1) == BREV_HEADER_TCP;
            UINT8* rpc = h + (over_tcp ? 4 : 0);
            if (over_tcp && tcp_seen && slot.HeaderType == BREV_HEADER_NFS_READ)
                Swap32(h); // the record mark
            // This length and the opaque lengths below are taken from slot.Header and not through
            // h, so they do not depend on the order the frame bytes currently have.
            const UINT32 rpc_length = RpcPartLength(slot.HeaderType, slot.Header);
            if (slot.HeaderType == BREV_HEADER_NFS_WRITE) {
                _BrevArrangeRpcRequestHeaderInNetworkByteOrder(rpc, Get16(slot.Header + 20));
                _BrevArrangeNfsV4WriteRequestHeaderInNetworkByteOrder(rpc, rpc_length);
            } else {
                _BrevArrangeRpcResponseHeaderInNetworkByteOrder(rpc, Get16(slot.Header + 12));
                _BrevArrangeNfsV4ReadResponseHeaderInNetworkByteOrder(rpc, rpc_length);
            }
            break;
        }
        case 43:
            _BrevArrangeCtsL3HeaderInNetworkByteOrder(h, slot.Options.Tag.CommandTagLength);
            break;
        case 53:
            _BrevArrangeGreHeaderInNetworkByteOrder(h);
            break;
        case 54:
            _BrevArrangeVxlanHeaderInNetworkByteOrder(h);
            break;
        default:
            break; // SIA and CTS L2 are written in wire order
        }
        // Kinds without a conversion must advance the offset too, or every header inside them
        // would be looked for in the wrong place.
        offset += slot.HeaderLength;
    }
    return HUX_SUCCESS;
}

} // namespace brev_packet

HUX_STATUS _BrevReorderPacketInNetworkByteOrder(BREV_ADAPTER_NODE* Node, UINT32 Count, UINT8* Frame) {
    return ReorderSlots(Node, Count, 0, Frame, true);
}

// Passing false changes nothing but how the SCTP chunk lengths are read.
HUX_STATUS _BrevReorderPacketInHostByteOrder(BREV_ADAPTER_NODE* Node, UINT32 Count, UINT8* Frame) {
    return ReorderSlots(Node, Count, 0, Frame, false);
}
