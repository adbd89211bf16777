// What the frame builder's files share: byte access in host and network
// order, the builder's status codes, slot lookups and the internal steps
// that more than one file runs.
#pragma once

#include <cstring>
#include <span>

#include "brevpacket.h"
#include "core/huxstatus.h"
#include "diag/brevapi.h"

namespace brev_packet {

constexpr UINT32 kTraceMask = 0x20;
constexpr UINT32 kValidationMask = 0x800000;
constexpr UINT32 kErrorMask = 0x900000;

// ---- bytes -------------------------------------------------------------------------------

// Host order is little-endian: a field kept in host order holds its low
// byte first.
inline UINT16 Get16(const UINT8* p) { return static_cast<UINT16>(p[0] | p[1] << 8); }
inline UINT32 Get32(const UINT8* p) {
    return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
           static_cast<UINT32>(p[3]) << 24;
}
inline void Put16(UINT8* p, UINT32 v) {
    p[0] = static_cast<UINT8>(v);
    p[1] = static_cast<UINT8>(v >> 8);
}
inline void Put32(UINT8* p, UINT32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<UINT8>(v >> (8 * i));
}
inline UINT16 GetBe16(const UINT8* p) { return static_cast<UINT16>(p[0] << 8 | p[1]); }
inline UINT32 GetBe32(const UINT8* p) {
    return static_cast<UINT32>(p[0]) << 24 | static_cast<UINT32>(p[1]) << 16 | static_cast<UINT32>(p[2]) << 8 |
           static_cast<UINT32>(p[3]);
}
inline void PutBe16(UINT8* p, UINT32 v) {
    p[0] = static_cast<UINT8>(v >> 8);
    p[1] = static_cast<UINT8>(v);
}
inline void PutBe32(UINT8* p, UINT32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<UINT8>(v >> (24 - 8 * i));
}
// In-place byte reversal of a 2, 4 or 8-byte field: its own inverse.
inline void Swap16(UINT8* p) {
    const UINT8 t = p[0];
    p[0] = p[1];
    p[1] = t;
}
inline void Swap32(UINT8* p) {
    UINT8 t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
}
inline void Swap64(UINT8* p) {
    for (int i = 0; i < 4; ++i) {
        const UINT8 t = p[i];
        p[i] = p[7 - i];
        p[7 - i] = t;
    }
}

// ---- codes ---------------------------------------------------------------------------------

inline HUX_STATUS HeaderTypeInvalid() { return HuxMakeCode(3, 11, 0x6013, "Header Type Invalid"); }
inline HUX_STATUS FailedValidation() { return HuxMakeCode(1, 11, 0x701A, "Packet failed validation"); }

// ---- kinds and slots -------------------------------------------------------------------------

inline bool IsLinkKind(UINT32 kind) {
    return kind == BREV_HEADER_ETH_II || kind == BREV_HEADER_8023_SNAP || kind == BREV_HEADER_VLAN_ETH_II ||
           kind == BREV_HEADER_VLAN_SNAP || kind == BREV_HEADER_8023_RAW || kind == BREV_HEADER_8023_LLC;
}
inline bool IsFcoeKind(UINT32 kind) {
    return kind == BREV_HEADER_FCOE_LARGE || kind == BREV_HEADER_FCOE || kind == BREV_HEADER_FCOE_LARGE_SOF3 ||
           kind == BREV_HEADER_FCOE_SOF3;
}
inline bool IsIpV6ExtensionNumber(UINT32 value) {
    return value == 0 || value == 43 || value == 44 || value == 50 || value == 51 || value == 60;
}

inline BREV_PACKET_INFO* Block(BREV_ADAPTER_NODE* node) { return node != nullptr ? node->PacketInfo : nullptr; }
inline HUX_ADAPTER_HANDLE Adapter(BREV_ADAPTER_NODE* node) { return node != nullptr ? node->AdapterHandle : nullptr; }
// The slot at an index (NULL outside the eight or without a block).
inline BREV_PROTOCOL_HEADER* SlotAt(BREV_ADAPTER_NODE* node, UINT32 index) {
    BREV_PACKET_INFO* info = Block(node);
    return info != nullptr && index < BREV_PROTOCOL_HEADER_SLOTS ? &info->ProtocolHeaders[index] : nullptr;
}
// The kind of a used slot, 0 for a free slot or an index outside the used
// ones.
UINT32 KindAt(BREV_ADAPTER_NODE* node, UINT32 index);
UINT32 HeaderCount(BREV_ADAPTER_NODE* node);
// The first used slot of a kind, NULL when none.
BREV_PROTOCOL_HEADER* FirstSlotOfKind(BREV_ADAPTER_NODE* node, UINT32 kind);
// Clears a slot and gives it its kind and length.
void StartSlot(BREV_PROTOCOL_HEADER* slot, UINT32 kind, UINT32 length);
// The adapter's enabled offloads (0 without an open adapter).
UINT32 OffloadMode(BREV_ADAPTER_NODE* node);

// ---- NFS layout ------------------------------------------------------------------------------

// Where the slot keeps the NFS fields that follow the RPC part, and how many
// bytes of them go on the wire.
constexpr UINT32 kNfsWriteFieldsAt = 828;
constexpr UINT32 kNfsWriteFieldBytes = 24;
constexpr UINT32 kNfsWriteDataLengthAt = 848;
constexpr UINT32 kNfsReadFieldsAt = 420;
constexpr UINT32 kNfsReadFieldBytes = 12;
constexpr UINT32 kNfsReadDataLengthAt = 428;
// The RPC part's length without the record mark.
UINT32 RpcPartLength(UINT32 kind, const UINT8* header);

// ---- steps shared by the files -------------------------------------------------------------------

// Host-order layer-3 offset with the tag-slot rule: a CTS L2 or SIA slot of
// 17 bytes or more stands in place of the link header.
UINT32 TaggedLayer3Offset(BREV_ADAPTER_NODE* node, const UINT8* frame);
// The arrangement walk over slots Count - 1 down to Stop, the first of them
// at the frame's start.
HUX_STATUS ReorderSlots(BREV_ADAPTER_NODE* node, UINT32 count, UINT32 stop, UINT8* frame, bool to_network = true);
// The same walk converting only slots Low to High - 1.
HUX_STATUS ReorderSlotRange(BREV_ADAPTER_NODE* node, UINT32 count, UINT32 low, UINT32 high, UINT8* frame,
                            bool to_network);
// The assembly from slots into a buffer that holds Capacity bytes of frame.
UINT16 BuildProtocolPacket(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, const UINT8* data,
                           UINT16 data_length, UINT8* frame, UINT32 capacity);
// The FCoE frame of the slot-0 FCoE header, within Capacity bytes.
UINT16 BuildFcoeFrame(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, UINT32* crc, UINT8* frame,
                      UINT32 capacity);
// The frame length a parameter block asks for with header size h (writing
// back the sizes raised to h), as the simple and FCoE frames choose it.
UINT32 ChooseSimpleLength(BREV_TXRX_PARAMETERS* parameters, UINT32 h);
// Network-order locators on a frame of a known length.
UINT32 L3OffsetNw(const UINT8* frame, UINT32 length, UINT32* kind);
// The transport header of a network-order frame and its kind (0 when none).
UINT32 TransportOffsetNw(const UINT8* frame, UINT32 length, UINT32* kind);
UINT32 L4OffsetNw(const UINT8* frame, UINT32 length, UINT32 offset, UINT32 next_protocol, UINT32* kind, UINT64* chain);

} // namespace brev_packet

// One row of the header-kind table: the default builder BrevAddProtocol
// runs and the writer of frame assembly.
typedef struct {
    UINT32 Kind;
    BREV_DEFAULT_HEADER_BUILDER Builder;
    BREV_HEADER_WRITER Writer;
} BREV_HEADER_KIND_ROW;
std::span<const BREV_HEADER_KIND_ROW> _BrevHeaderKindTable(void);
const BREV_HEADER_KIND_ROW* _BrevFindHeaderKind(UINT32 Kind);
