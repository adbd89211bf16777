// The node's frame-builder block: creation and release, the slot stack
// (clear, count, add), IPv6 extension headers and SCTP chunks, and the
// header-length rules.
#include <cstdlib>
#include <cstring>

#include "brevpacket_internal.h"
#include "core/device_i.h"
#include "core/huxstatus.h"
#include "os/os_i.h"

using namespace brev_packet;

namespace brev_packet {

// Keeps a node's stack of protocol headers and works out how long they are. The stack has no
// stored count: the slots are scanned up to the first one with type 0, so setting or clearing
// HeaderType is what adds or removes a header. A new header goes to the next free slot, innermost
// first, and is filled by the builder of its kind. IPv6 extensions and SCTP chunks then grow that
// slot's option store and its HeaderLength together. The length routines at the end either sum the
// slots as they stand or recompute and store each length.
UINT32 HeaderCount(BREV_ADAPTER_NODE* node) { return _BrevGetNumberOfProtocolHeadersAdded(Block(node)); }

// Answers 0, which no used slot carries, for an index past the stack, so callers can ask about
// slot i + 1 without a bounds check of their own.
UINT32 KindAt(BREV_ADAPTER_NODE* node, UINT32 index) {
    if (index >= HeaderCount(node))
        return 0;
    return node->PacketInfo->ProtocolHeaders[index].HeaderType;
}

// Searches from slot 0 upwards, so with two headers of one kind the inner one is found. The
// pointer leads into the node's block and dies with it.
BREV_PROTOCOL_HEADER* FirstSlotOfKind(BREV_ADAPTER_NODE* node, UINT32 kind) {
    const UINT32 count = HeaderCount(node);
    for (UINT32 i = 0; i < count; ++i)
        if (node->PacketInfo->ProtocolHeaders[i].HeaderType == kind)
            return &node->PacketInfo->ProtocolHeaders[i];
    return nullptr;
}

// Clears the whole slot, option area included, so that nothing from an earlier header of another
// kind is read through the option union. A nonzero kind makes the slot count as used from here on.
void StartSlot(BREV_PROTOCOL_HEADER* slot, UINT32 kind, UINT32 length) {
    std::memset(slot, 0, sizeof(*slot));
    slot->HeaderType = kind;
    slot->HeaderLength = length;
}

UINT32 OffloadMode(BREV_ADAPTER_NODE* node) { return HuxGetOffloadMode(Adapter(node)); }

// The lengths come from 16-bit fields inside the header bytes, so the header must be filled before
// this is called. A read header with 8 at offset 12 gives 8 + 0 + 20 = 28. Other kinds give 0,
// which the caller takes as no RPC part.
UINT32 RpcPartLength(UINT32 kind, const UINT8* header) {
    if (kind == BREV_HEADER_NFS_READ) {
        const UINT32 e = Get16(header + 12);
        return e + 2 * (e % 4) + 20;
    }
    if (kind == BREV_HEADER_NFS_WRITE) {
        const UINT32 e = Get16(header + 424);
        const UINT32 f = Get16(header + 20);
        return e + f + e % 4 + f % 4 + 28;
    }
    return 0;
}

} // namespace brev_packet

// ---- the block --------------------------------------------------------------------------------

HUX_STATUS _BrevInitializePacketInfo(BREV_ADAPTER_NODE* Node) {
    // The node's pointer is overwritten without a look at its old value, so a node that already
    // has a block must go through _BrevFreePacketInfo first.
    if (Node == nullptr)
        return HUX_SUCCESS;
    auto* info = static_cast<BREV_PACKET_INFO*>(HUX_ALLOC(sizeof(BREV_PACKET_INFO)));
    // Stored before the check, so a failed allocation leaves the node with a null block rather
    // than an old pointer.
    Node->PacketInfo = info;
    if (info == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    // Zeroing sets every HeaderType to 0, which is what makes the stack empty.
    std::memset(info, 0, sizeof(*info));
    info->NextTcpSequence = 0;
    info->FrameSequence = 1;
    info->KeepHeaderLengths = 0;
    return HUX_SUCCESS;
}

// Clearing the pointer after the release makes a second call do nothing.
void _BrevFreePacketInfo(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->PacketInfo == nullptr)
        return;
    HUX_FREE(Node->PacketInfo);
    Node->PacketInfo = nullptr;
}

// Besides the counters, the fabric tag words and KeepHeaderLengths survive, because just the slot
// array is cleared. Slot pointers handed out earlier stay valid memory but now show free slots. A
// node without a block also gets success.
HUX_STATUS BrevClearProtocolInfo(BREV_ADAPTER_NODE* Node) {
    BREV_PACKET_INFO* info = Block(Node);
    if (info != nullptr)
        std::memset(info->ProtocolHeaders, 0, sizeof(info->ProtocolHeaders));
    return HUX_SUCCESS;
}

UINT32 _BrevGetNumberOfProtocolHeadersAdded(const BREV_PACKET_INFO* Info) {
    if (Info == nullptr)
        return 0;
    UINT32 count = 0;
    // The bound is tested first, so a full stack does not read a ninth slot. A zero type in the
    // middle would hide the slots after it.
    while (count < BREV_PROTOCOL_HEADER_SLOTS && Info->ProtocolHeaders[count].HeaderType != 0)
        ++count;
    return count;
}

// Headers must be added from the innermost outwards, since the slot's position tells the builder
// which header lies below it. The builder's status is dropped, so a returned slot does not prove
// that it was filled: a caller that needs to know must look at its HeaderType. If that is still 0,
// the next add gets the same slot.
BREV_PROTOCOL_HEADER* BrevAddProtocol(BREV_ADAPTER_NODE* Node, UINT32 Type) {
    BREV_PACKET_INFO* info = Block(Node);
    if (info == nullptr)
        return nullptr;
    const UINT32 index = _BrevGetNumberOfProtocolHeadersAdded(info);
    if (index >= BREV_PROTOCOL_HEADER_SLOTS)
        return nullptr;
    BREV_PROTOCOL_HEADER* slot = &info->ProtocolHeaders[index];
    const BREV_HEADER_KIND_ROW* row = _BrevFindHeaderKind(Type);
    if (row != nullptr && row->Builder != nullptr)
        (void)row->Builder(Node, slot, index);
    return slot;
}

// Follows the same steps as BrevAddProtocol but calls its builder directly, because the first byte
// and the sequence number have no place in the signature shared by the kind table's builders.
BREV_PROTOCOL_HEADER* BrevAddFormattedPtpHeader(BREV_ADAPTER_NODE* Node, UINT8 FirstByte, UINT16 SequenceId) {
    BREV_PACKET_INFO* info = Block(Node);
    if (info == nullptr)
        return nullptr;
    const UINT32 index = _BrevGetNumberOfProtocolHeadersAdded(info);
    if (index >= BREV_PROTOCOL_HEADER_SLOTS)
        return nullptr;
    BREV_PROTOCOL_HEADER* slot = &info->ProtocolHeaders[index];
    (void)_BrevBuildFormattedPtpV2Header(Node, slot, index, FirstByte, SequenceId);
    return slot;
}

// ---- IPv6 extension headers -----------------------------------------------------------------------

namespace {

// The protocol number an extension of an option kind announces.
UINT8 ExtensionNumber(UINT32 kind) {
    // Indexed by option kind: kind 2 gives 43, and kinds from 6 up give 254. The sizeof serves as
    // the entry count because the entries are single bytes.
    constexpr UINT8 kNumbers[] = {0, 60, 43, 51, 50, 44};
    return kind < sizeof(kNumbers) ? kNumbers[kind] : 254;
}

// Every extension header occupies its length byte + 2 bytes, padded to a
// multiple of 8.
UINT32 ExtensionSpan(UINT32 length_byte) {
    // A length byte of 6 gives 8, and 7 gives 9, rounded up to 16. Even an empty header takes 8
    // bytes.
    const UINT32 size = length_byte + 2;
    return size % 8 == 0 ? size : size + 8 - size % 8;
}

} // namespace

// Links the new header in at the end of the next-header chain: it takes over the value its
// predecessor held, and the predecessor then announces the new kind. If byte 6 of the fixed header
// held 6, adding kind 2 leaves 43 there and puts 6 in the new header's first byte. Data, when
// given, must hold Length bytes. A null slot or one of another kind answers 0, as a full store
// does.
UINT32 BrevAddIpV6ExtensionHeader(BREV_PROTOCOL_HEADER* Slot, UINT8 Length, const UINT8* Data, UINT32 OptionKind) {
    if (Slot == nullptr || Slot->HeaderType != BREV_HEADER_IPV6)
        return 0;
    BREV_IPV6_OPTIONS& ext = Slot->Options.IpV6;
    const UINT32 size = static_cast<UINT32>(Length) + 2;
    const UINT32 added = ExtensionSpan(Length);
    // A header that does not fit in the store is refused whole.
    if (ext.ExtensionLength + added > BREV_IPV6_EXTENSION_BYTES)
        return 0;

    // The next-header position of the header before the new one: the fixed
    // header's byte 6, or the first byte of the last extension header.
    UINT8* previous = &Slot->Header[6];
    // Walks over all stored headers but the last, using their length bytes, so the offset ends at
    // the last one. With stored lengths 6 and 14 it moves from 0 to 8.
    UINT32 at = 0;
    for (UINT32 i = 0; ext.ExtensionCount > 0 && i + 1 < ext.ExtensionCount; ++i)
        at += ExtensionSpan(ext.ExtensionHeaders[at + 1]);
    if (ext.ExtensionCount > 0)
        previous = &ext.ExtensionHeaders[at];

    // Spans are multiples of 8, so the end of the store is also an aligned start for the next
    // header.
    UINT8* header = &ext.ExtensionHeaders[ext.ExtensionLength];
    // Must be read before the predecessor's byte is overwritten below, or the protocol that
    // follows the extensions would be lost.
    header[0] = *previous;
    // Holds the data length without padding; the walk above relies on this to get back to the
    // span.
    header[1] = Length;
    if (Data != nullptr)
        std::memcpy(header + 2, Data, Length);
    else
        std::memset(header + 2, 0, Length);
    *previous = ExtensionNumber(OptionKind);

    // Between 0 and 7 bytes. A length byte of 9 makes 11 bytes in a span of 16, so 5 remain: 1, 3
    // and three zeros.
    const UINT32 padding = added - size;
    UINT8* pad = header + size;
    if (padding == 1) {
        pad[0] = 0; // Pad1
    } else if (padding > 1) {
        pad[0] = 1; // PadN
        // PadN counts just the bytes after its own two, so a padding of 2 stores 0 here.
        pad[1] = static_cast<UINT8>(padding - 2);
        std::memset(pad + 2, 0, padding - 2);
    }
    // _BrevUpdateAllHeaderLengths counts the extension bytes only when this is 1.
    ext.HasExtensions = 1;
    ext.ExtensionCount = static_cast<UINT8>(ext.ExtensionCount + 1);
    ext.ExtensionLength = static_cast<UINT16>(ext.ExtensionLength + added);
    // Kept in step with the store, so that _BrevGetTotalHeaderLength, which sums HeaderLength, is
    // right without a recompute.
    Slot->HeaderLength += added;
    return added;
}

// ---- SCTP chunks ------------------------------------------------------------------------------------

namespace {

// Kinds 0 to 14 are their own type numbers; 0 leads to the DATA layout in BrevAddSctpChunk.
UINT8 ChunkTypeNumber(UINT32 kind) {
    if (kind <= 14)
        return static_cast<UINT8>(kind);
    if (kind == 15)
        return 132;
    if (kind == 16)
        return 254;
    return 255;
}

// 17 becomes 20, and 20 stays 20.
UINT32 RoundUp4(UINT32 value) { return (value + 3) & ~3u; }

} // namespace

// Composes the chunk in a local buffer and copies it to the first SCTP slot, counted from slot 0,
// once it is known to fit. That is why a refusal leaves the slot as it was.
HUX_STATUS BrevAddSctpChunk(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8 Flags, UINT32 ChunkKind,
                            const UINT8* Data, UINT16 DataLength) {
    BREV_PACKET_INFO* info = Block(Node);
    BREV_PROTOCOL_HEADER* slot = nullptr;
    UINT32 searched = 0;
    for (; info != nullptr && searched < BREV_PROTOCOL_HEADER_SLOTS; ++searched) {
        if (info->ProtocolHeaders[searched].HeaderType == BREV_HEADER_SCTP) {
            slot = &info->ProtocolHeaders[searched];
            break;
        }
    }
    if (slot == nullptr)
        return BREV_PROTOCOL_HEADER_SLOTS;

    // The data length: the caller's, a random one, or what PacketSize leaves
    // after the 62 bytes of the other headers; at least 2.
    INT32 length;
    // A caller's length is taken as it is, even 0. Otherwise a PacketSize of 162 leaves 100, and
    // missing parameters give 0, which is raised to 2 below.
    if (Data != nullptr)
        length = DataLength;
    else if (Parameters != nullptr && Parameters->GenerateRandomPacketSize == 1)
        length = _BrevGenerateRandomPacketLength(Parameters);
    else
        length = Parameters != nullptr ? static_cast<INT32>(Parameters->PacketSize) - 62 : 0;
    if (length < 2 && Data == nullptr)
        length = 2;
    // This fill pattern applies when the caller gives no data; a caller's buffer is passed on with
    // source 3 instead.
    const UINT32 pattern = Parameters != nullptr ? (Parameters->PacketFormat & 0xFFFF) : 0;
    const UINT8 type = ChunkTypeNumber(ChunkKind);

    // Large enough for the longest chunk: 16 + 255 bytes round up to 272 of the 276 here. The zero
    // fill supplies the padding bytes.
    UINT8 chunk[4 + 16 + 256] = {};
    UINT32 size; // bytes the chunk takes in the store, padding included
    if (type == 0) {
        // DATA: a 16-byte chunk header; the data length counts as 8 bits,
        // and the length field includes the padding.
        const UINT32 data_bytes = static_cast<UINT32>(length) & 0xFF;
        // Five data bytes make 21, so the chunk takes 24 bytes and its length field also says 24.
        size = RoundUp4(16 + data_bytes);
        chunk[0] = 0;
        chunk[1] = Flags;
        Put16(chunk + 2, size);
        const UINT32 source = Data != nullptr ? 3 : pattern;
        (void)_BrevBuildPacketData(Node, source, chunk + 16, data_bytes, Data, DataLength);
        HuxMaskedDebugPrint(kTraceMask, "ChunkOffset = %d, SctpFeatures->TotalChunkLength = %d\n",
                            slot->Options.Sctp.ChunkBytes, size);
        HuxMaskedDebugPrint(kTraceMask, "Padding bytes = %d\n", size - 16 - data_bytes);
    } else if (type == 8 || type == 11 || type == 14) {
        // These types consist of type, flags and length alone, so the data and the length chosen
        // above are not used.
        size = 4;
        chunk[0] = type;
        chunk[1] = Flags;
        Put16(chunk + 2, 4);
    } else {
        const UINT32 data_bytes = static_cast<UINT32>(length) & 0xFF;
        size = RoundUp4(4 + data_bytes);
        chunk[0] = type;
        chunk[1] = Flags;
        // Unlike in a DATA chunk, the padding is left out of the field: five data bytes take 12
        // bytes in the store, but the field says 9.
        Put16(chunk + 2, data_bytes + 4);
        const UINT32 source = Data != nullptr ? 3 : pattern;
        (void)_BrevBuildPacketData(Node, source, chunk + 4, data_bytes, Data, DataLength);
    }

    BREV_SCTP_OPTIONS& sctp = slot->Options.Sctp;
    // A chunk that does not fit in the store (or its 16-bit byte count) is
    // refused whole.
    if (static_cast<UINT32>(sctp.ChunkBytes) + size > 0xFFFFu)
        return HUX_NOT_ENOUGH_SPACE;
    std::memcpy(sctp.Chunks + sctp.ChunkBytes, chunk, size);
    // The padded size is added, so the next chunk starts on a multiple of 4. The length routines
    // take the SCTP length from this count plus 12.
    sctp.ChunkBytes = static_cast<UINT16>(sctp.ChunkBytes + size);
    sctp.ChunkCount = static_cast<UINT8>(sctp.ChunkCount + 1);
    slot->HeaderLength += size;
    return HUX_SUCCESS;
}

// ---- addresses --------------------------------------------------------------------------------------

UINT32 BrevAddIpV4Address(const CHAR* Text) {
    if (Text == nullptr)
        return 0;
    UINT32 address = 0;
    const CHAR* p = Text;
    for (int part = 0; part < 4; ++part) {
        UINT32 value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<UINT32>(*p - '0');
            // Tested after every digit, so a long run of digits is refused before the value can
            // overflow.
            if (value > 255)
                return 0;
            ++p;
        }
        address |= value << (24 - 8 * part);
        if (*p != '.')
            break;
        ++p;
    }
    return address;
}

// ---- header lengths ---------------------------------------------------------------------------------

namespace {

// Rows are matched by packet_type. They are consulted while slot 0 has type 0, so after a clear
// the length that plus_first_slot adds is 0.
struct DefaultSize {
    UINT32 packet_type;
    UINT16 size;
    bool plus_first_slot; // the first slot's length is added
};

// Default header sizes of the packet types, for BrevGetHeaderSize with no
// headers stacked.
constexpr DefaultSize kDefaultSizes[] = {
    {1, 14, false},   {3, 14, false},   {29, 14, false},  {2, 48, false},   {4, 22, false},   {5, 74, false},
    {6, 54, false},   {32, 54, false},  {36, 54, false},  {7, 62, false},   {12, 62, false},  {24, 62, false},
    {38, 62, false},  {8, 42, false},   {37, 42, false},  {9, 50, false},   {10, 128, false}, {22, 128, false},
    {11, 64, false},  {23, 64, false},  {13, 104, false}, {18, 104, false}, {14, 92, false},  {15, 96, false},
    {16, 112, false}, {17, 100, false}, {19, 40, true},   {21, 40, true},   {20, 54, true},   {25, 18, false},
    {26, 26, false},  {48, 28, true},   {51, 28, true},   {50, 42, true},
};

} // namespace

// Stacked headers take precedence, and PacketType is then ignored. With an empty stack the table
// decides: type 25 gives 18, and a type without a row gives 0. The sum's status is dropped, so a
// kind it does not know just adds no length.
UINT16 BrevGetHeaderSize(BREV_ADAPTER_NODE* Node, UINT32 PacketType) {
    BREV_PACKET_INFO* info = Block(Node);
    if (info == nullptr)
        return 0;
    if (_BrevGetNumberOfProtocolHeadersAdded(info) > 0) {
        UINT32 total = 0;
        (void)_BrevGetTotalHeaderLength(Node, &total);
        return static_cast<UINT16>(total);
    }
    for (const DefaultSize& row : kDefaultSizes)
        if (row.packet_type == PacketType)
            return static_cast<UINT16>(row.size + (row.plus_first_slot ? info->ProtocolHeaders[0].HeaderLength : 0));
    return 0;
}

// Sums the lengths as stored and changes no slot, in contrast to _BrevUpdateAllHeaderLengths.
// Without a block the count is 0, so the loop does not touch the null pointer and the total is 0.
HUX_STATUS _BrevGetTotalHeaderLength(BREV_ADAPTER_NODE* Node, UINT32* Total) {
    if (Total == nullptr)
        return HUX_INVALID_PARAMETER;
    *Total = 0;
    BREV_PACKET_INFO* info = Block(Node);
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    HUX_STATUS result = HUX_SUCCESS;
    UINT32 total = 0;
    for (UINT32 i = 0; i < count; ++i) {
        const BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        switch (slot.HeaderType) {
        case 3:
        case 4:
        case 25:
        case 26:
        case 27:
        case 29:
        case 31:
        case 32:
        case 33:
        case 36:
        case 37:
        case 41:
        case 42:
        case 43:
        case 53:
        case 54:
            total += slot.HeaderLength;
            break;
        case 10:
        case 22:
            // Assigned, not added: the 128 bytes stand for the whole frame up to this slot and
            // replace what was summed below it.
            total = 128;
            break;
        case 11:
        case 23:
            total += 64;
            break;
        case 34:
            total += slot.HeaderLength + 6;
            break;
        case 38:
            // Also replaces the sum. With SCTP in slot 0 there is nothing below it, and 40 chunk
            // bytes give 52.
            total = slot.Options.Sctp.ChunkBytes + 12u;
            break;
        case 39:
            total += _BrevGetLengthOfRpcHeader(Node, info->ProtocolHeaders[0].HeaderType, &slot, i) + 24;
            break;
        case 40:
            total += _BrevGetLengthOfRpcHeader(Node, info->ProtocolHeaders[0].HeaderType, &slot, i) + 12;
            break;
        default:
            // A kind without a rule adds its status to the result but no length, and the walk goes
            // on, so the total still covers the other slots.
            result += HeaderTypeInvalid();
            break;
        }
    }
    *Total = total;
    return result;
}

// Derives each length from the slot's kind and contents and stores it back. Plain TCP, IPv4 and
// Ethernet II give 20 + 20 + 14 = 54. The walk stops at the first kind it cannot size; the slots
// before it and the total then already hold their new values.
HUX_STATUS _BrevUpdateAllHeaderLengths(BREV_ADAPTER_NODE* Node, UINT32* Total) {
    if (Total == nullptr)
        return HUX_INVALID_PARAMETER;
    *Total = 0;
    BREV_PACKET_INFO* info = Block(Node);
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    // Options and extension headers count only while no CTS L3 or SIA tag
    // engine takes the IP header as fixed.
    const bool fixed_ip = (OffloadMode(Node) & (HUX_OFFLOAD_CTS_L3 | HUX_OFFLOAD_SIA)) != 0;
    for (UINT32 i = 0; i < count; ++i) {
        BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        UINT32 length;
        switch (slot.HeaderType) {
        case 3:
        case 29:
            length = 14;
            break;
        case 4:
            length = 22;
            break;
        case 10:
        case 22:
            length = 128;
            break;
        case 11:
        case 23:
            length = 64;
            break;
        case 25:
            length = 18;
            break;
        case 26:
            length = 26;
            break;
        case 27:
            length = 34;
            break;
        case 30:
            return HUX_NOT_IMPLEMENTED;
        case 31:
        case 36:
            // The fixed-header rule drops the options of IPv4 but not those of TCP, which shares
            // this case. Five option bytes and their terminator make 6, padded to 8, so the header
            // is 28 bytes long.
            length = 20 + (slot.HeaderType == 31 && fixed_ip
                               ? 0
                               : _BrevGetLengthOfOptionsAndPadding(&slot.Header[20], nullptr, nullptr));
            break;
        case 32:
            length = 40 + (!fixed_ip && slot.Options.IpV6.HasExtensions == 1 ? slot.Options.IpV6.ExtensionLength : 0);
            break;
        case 33:
            // Slot i + 1 holds the header around this one. Outside IPv4 the 36 bytes grow to 40, a
            // multiple of 8, as IPv6 requires of its extension headers.
            length = KindAt(Node, i + 1) == BREV_HEADER_IPV4 ? 36 : 40;
            break;
        case 34:
            length = 16;
            break;
        case 37:
            length = 8;
            break;
        case 38:
            length = 12 + slot.Options.Sctp.ChunkBytes;
            break;
        case 39:
            length = _BrevGetLengthOfRpcHeader(Node, slot.HeaderType, &slot, i) + 24;
            break;
        case 40:
            length = _BrevGetLengthOfRpcHeader(Node, slot.HeaderType, &slot, i) + 12;
            break;
        case 41:
        case 42:
        case 43:
            length = slot.HeaderLength; // sized from the adapter's tag settings when built
            break;
        case 53:
        case 54:
            length = 8;
            break;
        default:
            return HeaderTypeInvalid();
        }
        // Stored at once, so a later failure does not undo it.
        slot.HeaderLength = length;
        *Total += length;
    }
    return HUX_SUCCESS;
}

// Flags may carry several bits; the innermost slot that matches one of them decides, and lengths
// are not added up. No match gives 0.
UINT32 _BrevGetCtsSiaHeaderLength(BREV_ADAPTER_NODE* Node, UINT32 Flags) {
    const UINT32 count = HeaderCount(Node);
    for (UINT32 i = 0; i < count; ++i) {
        const BREV_PROTOCOL_HEADER& slot = Node->PacketInfo->ProtocolHeaders[i];
        if (((Flags & HUX_OFFLOAD_CTS_L2) != 0 && slot.HeaderType == BREV_HEADER_CTS_L2) ||
            ((Flags & HUX_OFFLOAD_CTS_L3) != 0 && slot.HeaderType == BREV_HEADER_CTS_L3) ||
            ((Flags & HUX_OFFLOAD_SIA) != 0 && slot.HeaderType == BREV_HEADER_SIA))
            return slot.HeaderLength;
    }
    return 0;
}

// The length includes the terminating zero, so three option bytes give 4 and no padding, while
// four give 5 and a padding of 3. A null pointer or a leading zero means no options and gives 0.
// Both output pointers may be null.
UINT32 _BrevGetLengthOfOptionsAndPadding(const UINT8* Options, UINT32* Length, UINT32* Padding) {
    UINT32 length = 0;
    UINT32 padding = 0;
    if (Options != nullptr && Options[0] != 0) {
        // The string lies in the header area after the 20-byte fixed header;
        // one that is not terminated there takes the whole area.
        constexpr UINT32 kArea = BREV_PROTOCOL_HEADER_BYTES - 20;
        const void* end = std::memchr(Options, 0, kArea);
        length = end != nullptr ? static_cast<UINT32>(static_cast<const UINT8*>(end) - Options) + 1 : kArea;
        padding = length % 4 != 0 ? 4 - length % 4 : 0;
    }
    if (Length != nullptr)
        *Length = length;
    if (Padding != nullptr)
        *Padding = padding;
    return length + padding;
}

// Kind, not the slot's own type, selects the length rule. A read part of 28 bytes becomes 32 when
// the header around it is TCP, while a length of 0 gets no record mark. Index 7 answers 0, since
// the last slot has none around it.
UINT32 _BrevGetLengthOfRpcHeader(BREV_ADAPTER_NODE* Node, UINT32 Kind, const BREV_PROTOCOL_HEADER* Slot, UINT32 Index) {
    if (Slot == nullptr || Index > 6)
        return 0;
    const UINT32 length = RpcPartLength(Kind, Slot->Header);
    // The record mark in front of an RPC message over TCP.
    if (length != 0 && KindAt(Node, Index + 1) == BREV_HEADER_TCP)
        return length + 4;
    return length;
}
