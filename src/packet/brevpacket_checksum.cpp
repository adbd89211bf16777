// Checksums and CRCs of test frames: the IPv4 header checksum, TCP and UDP
// checksums over IPv4 and IPv6 (full, or the pseudo-header sum an adapter's
// offload completes), the SCTP CRC32c and the FCoE CRC-32, and the assembly
// step that fills the fields of the stacked headers.
//
// The Internet checksums run while the headers are in host order: every
// 16-bit unit of a fixed header is read as a host-order value, which sums
// the same as the standard reading of the wire bytes; bytes nothing
// rearranges (options, payload) are read as big-endian words.
#include <array>

#include "brevcrc.h"
#include "brevpacket_internal.h"

using namespace brev_packet;

namespace {

// The SCTP polynomial is written most significant bit first and goes with left shifts; the FCoE
// one is already bit-reversed and goes with right shifts. Changing the form of one without its
// shift direction gives a wrong table.
constexpr UINT32 kSctpPolynomial = 0x1EDC6F41;
constexpr UINT32 kFcoePolynomial = 0xEDB88320;

// Bit i lands at bit 31 - i, so 1 becomes 0x80000000. Applying it twice gives the input back.
constexpr UINT32 Reflect32(UINT32 value) {
    UINT32 result = 0;
    for (int i = 0; i < 32; ++i)
        if ((value >> i) & 1)
            result |= 1u << (31 - i);
    return result;
}

// Reflecting the index puts it in the top byte for the left-shifting division; reflecting the
// remainder suits it to the right-shifting loop of _BrevSctpCrc32Calculate. Index 0x80 reflects to
// 0x01000000, reaches 0x80000000 after seven shifts, becomes 0x1EDC6F41 on the eighth and is
// returned as 0x82F63B78.
constexpr UINT32 SctpEntry(UINT32 index) {
    UINT32 r = Reflect32(index);
    for (int i = 0; i < 8; ++i)
        r = (r & 0x80000000u) != 0 ? (r << 1) ^ kSctpPolynomial : r << 1;
    return Reflect32(r);
}

// No reflection is needed here because index and polynomial are both bit-reversed already: index
// 0x80 shifts down to 1 in seven steps and the eighth leaves 0xEDB88320.
constexpr UINT32 FcoeEntry(UINT32 index) {
    UINT32 r = index;
    for (int i = 0; i < 8; ++i)
        r = (r & 1) != 0 ? (r >> 1) ^ kFcoePolynomial : r >> 1;
    return r;
}

template <UINT32 (*Entry)(UINT32)> constexpr std::array<UINT32, 256> MakeTable() {
    // The empty braces matter: before C++20 a constexpr function may not hold an uninitialized
    // local.
    std::array<UINT32, 256> table{};
    for (UINT32 i = 0; i < 256; ++i)
        table[i] = Entry(i);
    return table;
}

// One's-complement sums.
UINT32 SumHost16(const UINT8* p, UINT32 bytes) {
    // Carries collect in the upper 16 bits until Fold. An odd last byte would be left out, so
    // callers pass even counts. Even a 64 KB frame has about 32768 units of at most 0xFFFF, which
    // 32 bits hold without overflow.
    UINT32 sum = 0;
    for (UINT32 i = 0; i + 1 < bytes; i += 2)
        sum += Get16(p + i);
    return sum;
}
UINT32 SumBe(const UINT8* p, UINT32 bytes) {
    UINT32 sum = 0;
    UINT32 i = 0;
    for (; i + 1 < bytes; i += 2)
        sum += GetBe16(p + i);
    // An odd last byte counts as the high half of a zero-padded word: 12 34 56 sums as 0x1234 +
    // 0x5600 = 0x6834.
    if (i < bytes)
        sum += static_cast<UINT32>(p[i]) << 8;
    return sum;
}
UINT16 Fold(UINT32 sum) {
    // One pass is not always enough, since adding the carries can carry again: 0x2FFFE gives
    // 0xFFFE + 2 = 0x10000, and the second pass gives 1.
    while (sum >> 16 != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<UINT16>(sum);
}

// The IP version of the header at l3 of a host-order frame: IPv4 keeps its
// version in the high byte of the first unit, IPv6 in the top byte of its
// first word.
UINT32 HostIpVersion(const UINT8* frame, UINT32 l3) {
    // A first unit of 0x4500 is stored as 00 45, so the version nibble sits in the second byte. In
    // IPv6 the whole first word is reversed, which moves it to the fourth.
    if (frame[l3 + 1] >> 4 == 4)
        return 4;
    if (frame[l3 + 3] >> 4 == 6)
        return 6;
    return 0;
}

// Where the IP datagram ends by its own length field, so that padding after
// it is not summed.
UINT32 IpEnd(const UINT8* frame, UINT32 l3, UINT32 version, UINT32 frame_length) {
    // The IPv4 length counts its own header, while the IPv6 length starts after the 40-byte fixed
    // header. With l3 at 14 and an IPv4 length of 40, the end is 54, and a 60-byte frame keeps its
    // last 6 bytes out of the sum.
    const UINT32 end = version == 4 ? l3 + Get16(frame + l3 + 2) : l3 + 40 + Get16(frame + l3 + 4);
    // A length field that claims more than the frame holds is cut to the frame, so the sums do not
    // read past it.
    return end < frame_length ? end : frame_length;
}

// Result of FindTransport; l4 may be used only when found is true.
struct TransportSpot {
    UINT32 l3 = 0;
    UINT32 l4 = 0;
    bool found = false;
};

// The caller supplies the IP version, which selects the header walk. A walk that ends at another
// kind of header than the wanted one leaves found false.
TransportSpot FindTransport(BREV_ADAPTER_NODE* node, const UINT8* frame, UINT32 version, UINT32 want) {
    TransportSpot spot;
    spot.l3 = TaggedLayer3Offset(node, frame);
    UINT32 kind = 0;
    spot.l4 = version == 4 ? _BrevGetLayer4HeaderOffsetIpV4(node, frame, &kind)
                           : _BrevGetLayer4HeaderOffsetIpV6(node, frame, &kind);
    spot.found = kind == want;
    return spot;
}

UINT32 PseudoAddresses(const UINT8* frame, UINT32 l3, UINT32 version) {
    // Source and destination lie side by side: 8 bytes from offset 12 in IPv4, 32 bytes from
    // offset 8 in IPv6. The order of the units does not affect the sum.
    return version == 4 ? SumHost16(frame + l3 + 12, 8) : SumHost16(frame + l3 + 8, 32);
}

// Mode 0 returns the finished checksum. Mode 1 returns the folded pseudo-header sum with the
// segment length in it, and other modes return that sum without the length. Failure is reported
// through *field, which stays 0, because 0 can also be a valid checksum.
UINT16 TcpChecksum(BREV_ADAPTER_NODE* node, UINT8* frame, UINT16* field, UINT32 mode, UINT16 length, UINT32 version) {
    *field = 0;
    const TransportSpot spot = FindTransport(node, frame, version, BREV_HEADER_TCP);
    if (!spot.found || spot.l4 + 20 > length)
        return 0;
    const UINT32 l4 = spot.l4;
    // The top four bits of this unit count 32-bit words: 0x5018 gives 5, a 20-byte header.
    const UINT32 header = (Get16(frame + l4 + 12) >> 12) * 4u;
    const UINT32 end = IpEnd(frame, spot.l3, version, length);
    // Both tests protect the unsigned subtractions further down: header - 20 and segment - header
    // would otherwise wrap to huge byte counts.
    if (header < 20 || l4 + header > end)
        return 0;
    const UINT32 segment = end - l4;
    *field = static_cast<UINT16>(l4 + 16);
    // 6 is the IP protocol number of TCP.
    UINT32 sum = PseudoAddresses(frame, spot.l3, version) + 6;
    if (mode == 0 || mode == 1)
        sum += segment;
    if (mode == 0) {
        // Bytes 16 and 17 are skipped, so an old value in the checksum field has no effect and the
        // field need not be cleared first.
        sum += SumHost16(frame + l4, 16) + SumHost16(frame + l4 + 18, 2);
        sum += SumBe(frame + l4 + 20, header - 20);
        sum += SumBe(frame + l4 + header, segment - header);
        return static_cast<UINT16>(~Fold(sum));
    }
    // Partial sums are returned without the complement, since the adapter still has to add the
    // segment to them.
    return Fold(sum);
}

UINT16 UdpChecksum(BREV_ADAPTER_NODE* node, UINT8* frame, UINT16* field, UINT16 length, UINT32 pseudo_only,
                   UINT32 version) {
    *field = 0;
    const TransportSpot spot = FindTransport(node, frame, version, BREV_HEADER_UDP);
    // Passing this test also guarantees that length - l4 - 8 cannot go below zero in the payload
    // limit.
    if (!spot.found || spot.l4 + 8 > length)
        return 0;
    const UINT32 l4 = spot.l4;
    const UINT32 udp_length = Get16(frame + l4 + 4);
    *field = static_cast<UINT16>(l4 + 6);
    // 17 is the IP protocol number of UDP. The length comes from the UDP header and not from the
    // IP header as in TcpChecksum.
    UINT32 sum = PseudoAddresses(frame, spot.l3, version) + 17 + udp_length;
    UINT16 result;
    if (pseudo_only == 0) {
        // The payload the length field names, as far as the frame holds it.
        UINT32 payload = udp_length > 8 ? udp_length - 8 : 0;
        if (payload > length - l4 - 8u)
            payload = length - l4 - 8u;
        // The checksum field at bytes 6 and 7 is left out; the payload starts right behind it at
        // 8.
        sum += SumHost16(frame + l4, 6) + SumBe(frame + l4 + 8, payload);
        result = static_cast<UINT16>(~Fold(sum));
    } else {
        result = Fold(sum);
    }
    // In UDP a zero field means that no checksum was sent, so a computed 0 is replaced by 0xFFFF,
    // its equal in one's-complement arithmetic. Pseudo-header sums get the same treatment.
    return result == 0 ? 0xFFFF : result;
}

} // namespace

// ---- CRC tables ---------------------------------------------------------------------------------------

namespace {
constexpr std::array<UINT32, 256> kSctpTable = MakeTable<SctpEntry>();
constexpr std::array<UINT32, 256> kFcoeTable = MakeTable<FcoeEntry>();
} // namespace

// Both tables are data from the start; the builders remain for a table
// whose entry 1 reads 0.
UINT32 Global_SctpCrc32Table[256];
UINT32 Global_FcoeCrcTable[256];

namespace {
// Copies the compile-time tables into the writable globals during static initialization. A CRC
// call that runs earlier finds entry 1 still zero and builds the same values itself.
struct TableLoader {
    TableLoader() {
        for (UINT32 i = 0; i < 256; ++i) {
            Global_SctpCrc32Table[i] = kSctpTable[i];
            Global_FcoeCrcTable[i] = kFcoeTable[i];
        }
    }
} g_table_loader;
} // namespace

UINT32 _BrevSctpReflect32(UINT32 Value) { return Reflect32(Value); }

UINT32 _BrevSctpBuildCrcTable(UINT32 Index) { return SctpEntry(Index); }

// Returns the CRC32c ready to be stored as a host-order word. A null pointer or an empty range
// gives 0.
UINT32 _BrevSctpCrc32Calculate(const UINT8* Bytes, UINT32 Length) {
    // Entry 0 is zero even in a finished table, so entry 1 is the one that shows whether the table
    // is filled.
    if (Global_SctpCrc32Table[1] == 0)
        for (UINT32 i = 0; i < 256; ++i)
            Global_SctpCrc32Table[i] = _BrevSctpBuildCrcTable(i);
    UINT32 crc = 0xFFFFFFFF;
    // Only the low 16 bits of the length count: 0x10010 covers 16 bytes.
    const UINT32 count = Length & 0xFFFF;
    for (UINT32 i = 0; Bytes != nullptr && i < count; ++i)
        crc = (crc >> 8) ^ Global_SctpCrc32Table[(crc ^ Bytes[i]) & 0xFF];
    // As an example of the swap below, 0x11223344 is returned as 0x44332211.
    const UINT32 value = ~crc;
    // The complement with its bytes reversed: stored as a host-order word and
    // arranged with the SCTP header, the CRC goes out least significant byte
    // first.
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

// Works bit by bit without the table. The result equals the complement of _BrevFcoeUpdateCrc
// started with 0xFFFFFFFF over the same bytes, so a change to one must be matched in the other.
UINT32 _BrevCalculateFcoeCrc(const UINT8* Bytes, UINT32 Length) {
    UINT32 crc = 0xFFFFFFFF;
    for (UINT32 i = 0; Bytes != nullptr && i < Length; ++i) {
        UINT32 byte = Bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((crc ^ byte) & 1) != 0 ? (crc >> 1) ^ kFcoePolynomial : crc >> 1;
            byte >>= 1;
        }
    }
    return ~crc;
}

void _BrevFcoeBuildCrcTable(void) {
    for (UINT32 i = 0; i < 256; ++i)
        Global_FcoeCrcTable[i] = FcoeEntry(i);
}

// Keeps a running value, so data can be fed in pieces. The caller starts with 0xFFFFFFFF and
// complements the last result; null or empty input returns Crc unchanged.
UINT32 _BrevFcoeUpdateCrc(UINT32 Crc, const UINT8* Bytes, UINT32 Length) {
    if (Global_FcoeCrcTable[1] == 0)
        _BrevFcoeBuildCrcTable();
    for (UINT32 i = 0; Bytes != nullptr && i < Length; ++i)
        Crc = (Crc >> 8) ^ Global_FcoeCrcTable[(Crc ^ Bytes[i]) & 0xFF];
    return Crc;
}

// ---- Internet checksums ----------------------------------------------------------------------------------

UINT16 _BrevGetIpV4Checksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset) {
    if (Frame == nullptr) {
        if (FieldOffset != nullptr)
            *FieldOffset = 0;
        return 0;
    }
    const UINT32 l3 = TaggedLayer3Offset(Node, Frame);
    if (FieldOffset != nullptr)
        *FieldOffset = static_cast<UINT16>(l3 + 10);
    // The low four bits count 32-bit words, so 0x45 means 20 bytes and the largest header is 60.
    // No frame length is passed in: the caller must hold the whole header.
    const UINT32 length = (Frame[l3 + 1] & 0xF) * 4u;
    if (length == 0)
        return 0xFFFF;
    const UINT32 fixed = length < 20 ? length : 20;
    // The stored checksum is taken out of the sum again, which makes the result independent of its
    // old value. A header under 12 bytes never included it, so nothing is subtracted.
    UINT32 sum = SumHost16(Frame + l3, fixed) - (fixed >= 12 ? Get16(Frame + l3 + 10) : 0u);
    if (length > 20)
        sum += SumBe(Frame + l3 + 20, length - 20);
    // For example, a sum of 0x2479C folds to 0x479E and complements to 0xB861.
    return static_cast<UINT16>(~Fold(sum));
}

UINT16 _BrevGetTcpChecksumIpV4(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT32 Mode, UINT16 Length) {
    UINT16 field = 0;
    const UINT16 value = Frame != nullptr ? TcpChecksum(Node, Frame, &field, Mode, Length, 4) : 0;
    // The offset is written on every path, a null frame included, so a caller can rely on 0
    // meaning that nothing was computed.
    if (FieldOffset != nullptr)
        *FieldOffset = field;
    return value;
}

UINT16 _BrevGetTcpChecksumIpV6(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT32 Mode, UINT16 Length) {
    UINT16 field = 0;
    const UINT16 value = Frame != nullptr ? TcpChecksum(Node, Frame, &field, Mode, Length, 6) : 0;
    if (FieldOffset != nullptr)
        *FieldOffset = field;
    return value;
}

// Picks the IPv4 or IPv6 routine from the version nibble, so the IP header must still be in host
// order. Any other version returns 0 with the offset already cleared.
UINT16 _BrevGetTcpChecksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT32 Mode, UINT16 Length) {
    if (FieldOffset != nullptr)
        *FieldOffset = 0;
    if (Frame == nullptr)
        return 0;
    switch (HostIpVersion(Frame, TaggedLayer3Offset(Node, Frame))) {
    case 4:
        return _BrevGetTcpChecksumIpV4(Node, Frame, FieldOffset, Mode, Length);
    case 6:
        return _BrevGetTcpChecksumIpV6(Node, Frame, FieldOffset, Mode, Length);
    default:
        return 0;
    }
}

UINT16 _BrevGetUdpChecksumIpV4(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length,
                               UINT32 PseudoOnly) {
    UINT16 field = 0;
    const UINT16 value = Frame != nullptr ? UdpChecksum(Node, Frame, &field, Length, PseudoOnly, 4) : 0;
    if (FieldOffset != nullptr)
        *FieldOffset = field;
    return value;
}

UINT16 _BrevGetUdpChecksumIpV6(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length,
                               UINT32 PseudoOnly) {
    UINT16 field = 0;
    const UINT16 value = Frame != nullptr ? UdpChecksum(Node, Frame, &field, Length, PseudoOnly, 6) : 0;
    if (FieldOffset != nullptr)
        *FieldOffset = field;
    return value;
}

// Length comes before the selector here, while the TCP routines take Mode before Length. Both are
// integers, so the compiler accepts swapped arguments.
UINT16 _BrevGetUdpChecksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length,
                           UINT32 PseudoOnly) {
    if (FieldOffset != nullptr)
        *FieldOffset = 0;
    if (Frame == nullptr)
        return 0;
    switch (HostIpVersion(Frame, TaggedLayer3Offset(Node, Frame))) {
    case 4:
        return _BrevGetUdpChecksumIpV4(Node, Frame, FieldOffset, Length, PseudoOnly);
    case 6:
        return _BrevGetUdpChecksumIpV6(Node, Frame, FieldOffset, Length, PseudoOnly);
    default:
        return 0;
    }
}

// Unlike the TCP and UDP routines, this one expects the frame in wire order, and it changes the
// frame by zeroing the checksum field. A Flag other than 1 returns before *FieldOffset is touched.
UINT32 _BrevGetSctpChecksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length, UINT32 Flag) {
    if (Flag != 1 || FieldOffset == nullptr)
        return 0;
    *FieldOffset = 0;
    if (Frame == nullptr)
        return 0;
    // Behind a CTS L2 or SIA tag of more than 16 bytes the SCTP header
    // follows the tag and a 20-byte IPv4 header; otherwise the frame's own
    // headers say where it is.
    UINT32 start = 0;
    UINT32 tag = _BrevGetCtsSiaHeaderLength(Node, HUX_OFFLOAD_CTS_L2 | HUX_OFFLOAD_SIA);
    if (tag > 16) {
        start = tag + 20;
    } else {
        UINT32 kind = 0;
        start = TransportOffsetNw(Frame, Length, &kind);
        if (kind != BREV_HEADER_SCTP)
            return 0;
    }
    // 12 bytes is the SCTP common header, so the 4-byte field at start + 8 lies within the frame.
    if (start + 12 > Length)
        return 0;
    *FieldOffset = static_cast<UINT16>(start + 8);
    // SCTP defines its CRC over a packet whose checksum field is zero, so the clearing must come
    // before the calculation.
    std::memset(Frame + start + 8, 0, 4);
    return _BrevSctpCrc32Calculate(Frame + start, Length - start);
}

// ---- the assembly step ----------------------------------------------------------------------------------

HUX_STATUS _BrevUpdateChecksumFieldValues(BREV_ADAPTER_NODE* Node, UINT32 EndSlot, UINT32 StartSlot, UINT8* Frame,
                                          UINT32* FrameLength) {
    BREV_PACKET_INFO* info = Block(Node);
    if (info == nullptr || Frame == nullptr || FrameLength == nullptr)
        return HUX_INVALID_PARAMETER;
    if (EndSlot > BREV_PROTOCOL_HEADER_SLOTS)
        EndSlot = BREV_PROTOCOL_HEADER_SLOTS;
    // Once a slot fails, this stays an error for the rest of the loop, even if later slots
    // succeed.
    HUX_STATUS status = HUX_SUCCESS;
    bool udp_left_to_adapter = false;
    for (UINT32 i = StartSlot; i < EndSlot; ++i) {
        BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        // Read again for each slot because a CRC appended by an earlier one makes the frame 4
        // bytes longer.
        const UINT32 length = *FrameLength;
        UINT16 field = 1; // a routine that finds no field answers 0
        switch (slot.HeaderType) {
        case 1:
        case 3:
        case 4:
        case 25:
        case 26:
        case 29:
            if (slot.Options.Basic.ComputeChecksum == 1) {
                if (length + 4 > BREV_FRAME_BUFFER_BYTES) {
                    field = 0;
                    break;
                }
                Put32(Frame + length, _BrevCrc32Calculate(Frame, length));
                *FrameLength = length + 4;
            }
            break;
        case 10:
        case 11:
        case 22:
        case 23: {
            // The covered block starts at 32 and its CRC follows directly, at 56 for 24 bytes or
            // at 120 for 88.
            const UINT32 covered = slot.Options.Basic.LargeFrame == 1 ? 88 : 24;
            if (slot.Options.Basic.ComputeChecksum == 1)
                Put32(Frame + 32 + covered, _BrevCrc32Calculate(Frame + 32, covered));
            // This must come after the CRC above, since the trailing CRC covers the whole frame
            // including that field.
            if (slot.Options.Basic.AppendFcs == 1) {
                if (length + 4 > BREV_FRAME_BUFFER_BYTES) {
                    field = 0;
                    break;
                }
                Put32(Frame + length, _BrevCrc32Calculate(Frame, length));
                *FrameLength = length + 4;
            }
            break;
        }
        case 31:
            if (Get32(slot.Options.Bytes) == 1) {
                const UINT16 value = _BrevGetIpV4Checksum(Node, Frame, &field);
                if (field != 0) {
                    // The value goes into both the slot's header and the frame so that the two
                    // copies agree.
                    Put16(slot.Header + 10, value);
                    Put16(Frame + field, value);
                }
            }
            break;
        case 36: {
            // Headers the segment carries (an RPC message) are summed as they
            // go on the wire.
            if (i > StartSlot)
                (void)ReorderSlotRange(Node, EndSlot, StartSlot, i, Frame, true);
            const UINT16 value =
                _BrevGetTcpChecksum(Node, Frame, &field, slot.Options.Tcp.ChecksumMode, static_cast<UINT16>(length));
            // Undone before the result is checked, so the frame is back in host order on failure
            // too.
            if (i > StartSlot)
                (void)ReorderSlotRange(Node, EndSlot, StartSlot, i, Frame, false);
            if (field != 0) {
                Put16(slot.Header + 16, value);
                Put16(Frame + field, value);
            }
            break;
        }
        case 37: {
            // Anything but 1 asks for the pseudo-header sum alone and leaves the rest to the
            // adapter.
            const UINT32 pseudo = slot.Options.Basic.ComputeChecksum != 1 ? 1 : 0;
            if (pseudo != 0)
                udp_left_to_adapter = true;
            if (i > StartSlot)
                (void)ReorderSlotRange(Node, EndSlot, StartSlot, i, Frame, true);
            const UINT16 value = _BrevGetUdpChecksum(Node, Frame, &field, static_cast<UINT16>(length), pseudo);
            if (i > StartSlot)
                (void)ReorderSlotRange(Node, EndSlot, StartSlot, i, Frame, false);
            if (field != 0) {
                Put16(slot.Header + 6, value);
                Put16(Frame + field, value);
            }
            break;
        }
        case 38: {
            // Leaving here keeps field at 1, so the skipped slot does not count as a failure.
            if (udp_left_to_adapter)
                break;
            // The CRC covers the wire bytes: the frame is arranged for it and
            // back.
            (void)ReorderSlots(Node, EndSlot, 0, Frame, true);
            const UINT32 value = _BrevGetSctpChecksum(Node, Frame, &field, static_cast<UINT16>(length), 1);
            (void)ReorderSlots(Node, EndSlot, 0, Frame, false);
            // The value is stored after the frame is back in host order; written earlier, its
            // bytes would be turned round along with the header.
            if (field != 0) {
                Put32(slot.Header + 8, value);
                Put32(Frame + field, value);
            }
            break;
        }
        default:
            break;
        }
        // Reached for a missing header as well as for a full buffer; both give the same status.
        if (field == 0) {
            *FrameLength = 0;
            status = HUX_NOT_ENOUGH_SPACE;
        }
    }
    return status;
}
