// The test frame builder: the node's workspace of eight protocol-header
// slots and the counters that successive frames of one node share, the
// default headers, header byte order, frame parsing, checksums and CRCs,
// the assembly of test frames, flow-control frames, the command-frame check,
// the blast-file reader and the offload, IPsec, filter and segment frames.
#pragma once

#include <cstdio>

#include "diag/brevdiag_params.h"
#include "types/hux_adapter_types.h"

typedef struct _BREV_ADAPTER_NODE BREV_ADAPTER_NODE;

#define BREV_PROTOCOL_HEADER_SLOTS 8u
#define BREV_PROTOCOL_HEADER_BYTES 852u
#define BREV_PROTOCOL_OPTION_BYTES 65541u
#define BREV_IPV6_EXTENSION_BYTES 2048u
#define BREV_SCTP_CHUNK_BYTES 65536u

// The caller's frame buffer, and the largest frame it holds (8 bytes less
// when two fabric-tag words go in front).
#define BREV_FRAME_BUFFER_BYTES 16384u
#define BREV_FABRIC_TAG_BYTES 8u
// The segment buffer and length table of segmentation.
#define BREV_SEGMENT_BUFFER_BYTES 18252u
#define BREV_MAX_SEGMENTS 32u

// Header kinds (HeaderType of a slot); the same numbers are packet types of
// PacketFormat. 2 is the diagnostic frame, 1 an 802.3 frame with no slot
// builder, 35 an ICMP echo known only by its IP protocol number.
enum : UINT32 {
    BREV_HEADER_8023 = 1,
    BREV_HEADER_DIAGNOSTIC = 2,
    BREV_HEADER_ETH_II = 3,
    BREV_HEADER_8023_SNAP = 4,
    BREV_HEADER_FCOE_LARGE = 10,
    BREV_HEADER_FCOE = 11,
    BREV_HEADER_FCOE_LARGE_SOF3 = 22,
    BREV_HEADER_FCOE_SOF3 = 23,
    BREV_HEADER_VLAN_ETH_II = 25,
    BREV_HEADER_VLAN_SNAP = 26,
    BREV_HEADER_PTP_V2 = 27,
    BREV_HEADER_PTP_V2_VLAN = 28, // a chain kind of the parsers only
    BREV_HEADER_8023_RAW = 29,
    BREV_HEADER_8023_LLC = 30,
    BREV_HEADER_IPV4 = 31,
    BREV_HEADER_IPV6 = 32,
    BREV_HEADER_AH = 33,
    BREV_HEADER_ESP = 34,
    BREV_HEADER_ICMP = 35,
    BREV_HEADER_TCP = 36,
    BREV_HEADER_UDP = 37,
    BREV_HEADER_SCTP = 38,
    BREV_HEADER_NFS_WRITE = 39,
    BREV_HEADER_NFS_READ = 40,
    BREV_HEADER_SIA = 41,
    BREV_HEADER_CTS_L2 = 42,
    BREV_HEADER_CTS_L3 = 43,
    BREV_HEADER_GRE = 53,
    BREV_HEADER_VXLAN = 54,
    BREV_PACKET_RAW_ALT = 55, // packet type: a raw frame like type 0
};

#pragma pack(push, 1)
// Option bytes of link, FCoE, IPv4, UDP, NFS and tag slots: byte 0 asks
// for the checksum or CRC, byte 1 pads a short frame to 64 bytes, byte 2
// appends a CRC (FCoE kinds), byte 4 marks the 128-byte FCoE kinds.
typedef struct {
    UINT8 ComputeChecksum;
    UINT8 PadToMinimum;
    UINT8 AppendFcs;
    UINT8 Reserved;
    UINT8 LargeFrame;
} BREV_BASIC_OPTIONS;

// TCP: the segment size, the checksum mode (0 full, 1 pseudo-header sum with
// the length, 2 without it) and whether NextTcpSequence follows this header.
typedef struct {
    UINT32 Mss;
    UINT32 ChecksumMode;
    UINT8 TrackSequence;
} BREV_TCP_OPTIONS;

// IPv6: the extension headers in wire layout after the fixed header.
typedef struct {
    UINT8 ExtensionHeaders[BREV_IPV6_EXTENSION_BYTES];
    UINT16 ExtensionLength;
    UINT8 ExtensionCount;
    UINT8 HasExtensions;
} BREV_IPV6_OPTIONS;

// SCTP: the chunks in wire layout (multi-byte fields in host order).
typedef struct {
    UINT8 ComputeChecksum;
    UINT8 PadToMinimum;
    UINT8 Chunks[BREV_SCTP_CHUNK_BYTES];
    UINT8 ChunkCount;
    UINT16 ChunkBytes;
} BREV_SCTP_OPTIONS;

// CTS and SIA tags: what the default builder derived from the adapter's tag
// settings, for the header writer.
typedef struct {
    UINT8 ComputeChecksum;
    UINT8 VlanCount;
    UINT8 CommandTagLength; // CTS: 16-bit (L2) or 32-bit (L3) words
    UINT8 SkipLength;       // SIA: 16-bit words
    UINT8 IpPresent;        // SIA: an IP header copy and the 32-bit field follow
    UINT8 NoEtherType;      // SIA: no trailing type field
    UINT16 TypeField;
    UINT16 NextProtocol;
    UINT32 Field;
} BREV_TAG_OPTIONS;

// One header slot: the header's wire bytes and its per-kind option area.
// A HeaderType of 0 marks a free slot; the used slots are a prefix.
typedef struct {
    UINT32 HeaderLength;
    UINT32 HeaderType;
    UINT8 Header[BREV_PROTOCOL_HEADER_BYTES];
    union {
        UINT8 Bytes[BREV_PROTOCOL_OPTION_BYTES];
        BREV_BASIC_OPTIONS Basic;
        BREV_TCP_OPTIONS Tcp;
        BREV_IPV6_OPTIONS IpV6;
        BREV_SCTP_OPTIONS Sctp;
        BREV_TAG_OPTIONS Tag;
    } Options;
} BREV_PROTOCOL_HEADER;

// The node's block. Slot 0 holds the innermost header, each later slot the
// header around it; the frame starts with the last used slot.
typedef struct {
    BREV_PROTOCOL_HEADER ProtocolHeaders[BREV_PROTOCOL_HEADER_SLOTS];
    UINT32 FabricTag[2];
    UINT32 NextTcpSequence;
    UINT32 FrameSequence;
    UINT8 KeepHeaderLengths;
} BREV_PACKET_INFO;
#pragma pack(pop)
static_assert(sizeof(BREV_SCTP_OPTIONS) == BREV_PROTOCOL_OPTION_BYTES);
static_assert(sizeof(BREV_IPV6_OPTIONS) == 2052);
static_assert(sizeof(BREV_PROTOCOL_HEADER) == 66401);
static_assert(sizeof(BREV_PACKET_INFO) == 8 * 66401 + 17);

// ---- the block and its slots -------------------------------------------------------------

// Allocates the node's block (0xC86A0002 and no block when memory is
// short): frame sequence 1, the other counters 0, every slot free. A NULL
// node answers 0 and nothing happens.
HUX_STATUS _BrevInitializePacketInfo(BREV_ADAPTER_NODE* Node);
// Frees the node's block (nothing when it has none) and forgets it.
void _BrevFreePacketInfo(BREV_ADAPTER_NODE* Node);
// Empties the eight slots; the counters stay.
HUX_STATUS BrevClearProtocolInfo(BREV_ADAPTER_NODE* Node);
// The number of used slots, 0 to 8 (0 for NULL).
UINT32 _BrevGetNumberOfProtocolHeadersAdded(const BREV_PACKET_INFO* Info);
// Fills the next free slot with the default header of Type and returns it;
// NULL when all eight are used. A type without a default builder leaves the
// slot free.
BREV_PROTOCOL_HEADER* BrevAddProtocol(BREV_ADAPTER_NODE* Node, UINT32 Type);
BREV_PROTOCOL_HEADER* BrevAddFormattedPtpHeader(BREV_ADAPTER_NODE* Node, UINT8 FirstByte, UINT16 SequenceId);
// Appends one extension header (next header, length byte, the data) with
// its padding to an IPv6 slot; answers the bytes added, 0 when the header
// does not fit in the extension store (nothing changes then).
UINT32 BrevAddIpV6ExtensionHeader(BREV_PROTOCOL_HEADER* Slot, UINT8 Length, const UINT8* Data, UINT32 OptionKind);
// Appends one chunk to the node's first SCTP slot: 0 when added, 8 (the
// slots searched) when no SCTP slot is stacked, 0xC86A0002 when the chunk
// does not fit (nothing changes then).
HUX_STATUS BrevAddSctpChunk(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8 Flags, UINT32 ChunkKind,
                            const UINT8* Data, UINT16 DataLength);
// Dotted-quad text to a host-order address; 0 for no text or a part above
// 255.
UINT32 BrevAddIpV4Address(const CHAR* Text);
UINT16 BrevGetHeaderSize(BREV_ADAPTER_NODE* Node, UINT32 PacketType);
HUX_STATUS _BrevGetTotalHeaderLength(BREV_ADAPTER_NODE* Node, UINT32* Total);
HUX_STATUS _BrevUpdateAllHeaderLengths(BREV_ADAPTER_NODE* Node, UINT32* Total);
UINT32 _BrevGetCtsSiaHeaderLength(BREV_ADAPTER_NODE* Node, UINT32 Flags);
UINT32 _BrevGetLengthOfOptionsAndPadding(const UINT8* Options, UINT32* Length, UINT32* Padding);
UINT32 _BrevGetLengthOfRpcHeader(BREV_ADAPTER_NODE* Node, UINT32 Kind, const BREV_PROTOCOL_HEADER* Slot, UINT32 Index);

// ---- default headers and header writers ------------------------------------------------------

typedef HUX_STATUS (*BREV_DEFAULT_HEADER_BUILDER)(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultEthIIHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultEth8023SnapHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultEth8023RawHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultEth8023LlcHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultVLanTaggedEthIIHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultVLanTaggedEthSnapHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultPtpV2Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildFormattedPtpV2Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index,
                                          UINT8 FirstByte, UINT16 SequenceId);
HUX_STATUS _BrevBuildDefaultIpV4Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultIpV6Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultIpSecAhHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultIpSecEspHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultTcpHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultUdpHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultSctpHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultRpcRequestHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultNfsV4WriteRequestHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultRpcResponseHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultNfsV4ReadResponseHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultSiaHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultCtsL2Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultCtsL3Header(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultGreHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultVxlanHeader(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);
HUX_STATUS _BrevBuildDefaultFcoeFrame(BREV_ADAPTER_NODE* Node, BREV_PROTOCOL_HEADER* Slot, UINT32 Index);

// Next-protocol values of the header below slot Index.
UINT16 _BrevGetHigherProtocolValueEthII(BREV_ADAPTER_NODE* Node, UINT32 Index);
UINT16 _BrevGetHigherProtocolValueIpV4(BREV_ADAPTER_NODE* Node, UINT32 Index);
UINT16 _BrevGetHigherProtocolValueIpV6(BREV_ADAPTER_NODE* Node, UINT32 Index);
UINT16 _BrevGetHigherProtocolValueCtsSia(BREV_ADAPTER_NODE* Node, UINT32 Index);

// Header writers: each copies slot Index into the frame at Offset (after
// validating it unless the block keeps its header lengths) and answers 0,
// or a failure value. IpKind is 4 or 6 once an IP header has been written
// above; FrameLength is the frame length, which the SCTP writer moves to the
// end of its chunks.
typedef HUX_STATUS (*BREV_HEADER_WRITER)(BREV_ADAPTER_NODE* Node, UINT32 Index, UINT8* Frame, UINT32 Offset,
                                         UINT32 IpKind, UINT32* FrameLength);
HUX_STATUS _BrevBuildAndValidateEthIIHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateEth8023SnapHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateEth8023RawHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateEth8023LlcHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateVLanTaggedEthIIHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateVLanTaggedEthSnapHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidatePtpV2MessageHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateIpV4Header(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateIpV6Header(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateIpSecAhHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateIpSecEspHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateTcpHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateUdpHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateSctpHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateNfsV4ReadResponseHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateNfsV4WriteRequestHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateSiaHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateCtsL2Header(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateCtsL3Header(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateGreHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateVxlanHeader(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
HUX_STATUS _BrevBuildAndValidateFcoeFrame(BREV_ADAPTER_NODE*, UINT32, UINT8*, UINT32, UINT32, UINT32*);
// Writes every stacked header from the outermost down; answers the offset
// reached.
UINT32 _BrevBuildPacketHeaders(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT32* FrameLength);

// ---- byte order --------------------------------------------------------------------------------

// Converts the first Count stacked headers of a frame the node built; 1
// for a count outside 1-8 or a NULL node. The conversions are their own
// inverses, so the host-order walk does the same swaps.
HUX_STATUS _BrevReorderPacketInNetworkByteOrder(BREV_ADAPTER_NODE* Node, UINT32 Count, UINT8* Frame);
HUX_STATUS _BrevReorderPacketInHostByteOrder(BREV_ADAPTER_NODE* Node, UINT32 Count, UINT8* Frame);

void _BrevArrangeEthIIHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeEthIIHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeEth8023HeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeEth8023HeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeEth8023LlcHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeEth8023LlcHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeEth8023SnapHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeEth8023SnapHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeVLanTaggedEthIIHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeVLanTaggedEthIIHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeVLanTaggedEthSnapHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeVLanTaggedEthSnapHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangePtpV2MessageHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangePtpV2MessageHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeFcoeFrameInNetworkByteOrder(UINT8* Frame);
void _BrevArrangeFcoeFrameInHostByteOrder(UINT8* Frame);
void _BrevArrangeIpV4HeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeIpV4HeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeIpV6HeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeIpV6HeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeIpSecAhHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeIpSecAhHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeIpSecEspHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeIpSecEspHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeTcpHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeTcpHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeUdpHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeUdpHeaderInHostByteOrder(UINT8* Header);
void _BrevArrangeSctpHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeSctpHeaderInHostByteOrder(UINT8* Header);
// One chunk by its type byte.
void _BrevArrangeSctpChunkInNwByteOrder(UINT8* Chunk);
// The RPC part of an NFS header (RpcLength bytes, record mark excluded) and
// the NFS fields after it.
void _BrevArrangeRpcRequestHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 OpaqueLength);
void _BrevArrangeRpcRequestHeaderInHostByteOrder(UINT8* Rpc, UINT32 OpaqueLength);
void _BrevArrangeRpcResponseHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 OpaqueLength);
void _BrevArrangeRpcResponseHeaderInHostByteOrder(UINT8* Rpc, UINT32 OpaqueLength);
void _BrevArrangeNfsV4WriteRequestHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 RpcLength);
void _BrevArrangeNfsV4WriteRequestHeaderInHostByteOrder(UINT8* Rpc, UINT32 RpcLength);
void _BrevArrangeNfsV4ReadResponseHeaderInNetworkByteOrder(UINT8* Rpc, UINT32 RpcLength);
void _BrevArrangeNfsV4ReadResponseHeaderInHostByteOrder(UINT8* Rpc, UINT32 RpcLength);
void _BrevArrangeCtsL3HeaderInNetworkByteOrder(UINT8* Header, UINT32 CommandTagLength);
void _BrevArrangeGreHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeVxlanHeaderInNetworkByteOrder(UINT8* Header);
void _BrevArrangeNormalPacketHeaderInNetworkByteOrder(UINT8* Frame);
void _BrevArrangeNormalPacketHeaderInHostByteOrder(UINT8* Frame);

// ---- frame parsing -------------------------------------------------------------------------------

// Host-order frames (the builder's own, before arrangement).
UINT32 _BrevGetLayer3HeaderOffset(const UINT8* Frame);
UINT32 _BrevGetLayer4HeaderOffsetIpV4(BREV_ADAPTER_NODE* Node, const UINT8* Frame, UINT32* Kind);
UINT32 _BrevGetLayer4HeaderOffsetIpV6(BREV_ADAPTER_NODE* Node, const UINT8* Frame, UINT32* Kind);
UINT32 _BrevFindInnerFrameOffset(const UINT8* Frame);
UINT32 _BrevIsSctpHeaderPresent(const BREV_PACKET_INFO* Info);
UINT32 _BrevIsEncapsulatedFramePresent(const BREV_PACKET_INFO* Info, UINT32 Count, UINT32* Kind);

// Network-order frames (received ones, or built ones after arrangement).
// The calls without a length read at most a whole frame buffer; every walk
// stops at the frame's end, and a header that does not fit there ends it.
UINT32 _BrevGetL3HeaderOffsetInNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind);
UINT32 _BrevGetL2HeaderOffsetInNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind);
UINT32 _BrevIsLayer3HeaderPresentInNwByteOrderedPacket(const UINT8* Frame, UINT32* L3Offset, UINT32* NextProtocol,
                                                       UINT32* AfterL3, UINT32* L3Length, UINT32* L2Kind,
                                                       UINT32* L3Kind);
UINT32 _BrevGetL4HeaderOffsetIpV4InNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind, UINT64* Chain);
UINT32 _BrevGetL4HeaderOffsetIpV6InNwByteOrderedPacket(const UINT8* Frame, UINT32* Kind, UINT64* Chain);
UINT32 _BrevGetIpv6HdrLengthWithExtensionsFromPacket(const UINT8* Frame, UINT32 L3Offset, UINT32* NextHeader);
UINT32 _BrevGetSctpHdrLenWithChunksFromPacket(const UINT8* Frame, UINT32 FrameLength, UINT32 SctpOffset);
UINT32 _BrevMarkEndOfNfsHeaderInNwByteOrderedPacket(const UINT8* Frame, UINT32 Offset, UINT32* L4Kind, UINT32* NfsKind);
UINT32 _BrevFindDataOffsetInNwByteOrderedPacket(const UINT8* Frame, UINT32 FrameLength, UINT64* Chain);
UINT32 _BrevIsIpv6NextHeaderSupportedExtensionHeader(UINT32 Value);
UINT32 _BrevIsIpv6NextHeaderSupportedL4Header(UINT32 Value);

// ---- checksums and CRCs ---------------------------------------------------------------------------

UINT16 _BrevGetIpV4Checksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset);
UINT16 _BrevGetTcpChecksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT32 Mode, UINT16 Length);
UINT16 _BrevGetTcpChecksumIpV4(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT32 Mode, UINT16 Length);
UINT16 _BrevGetTcpChecksumIpV6(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT32 Mode, UINT16 Length);
UINT16 _BrevGetUdpChecksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length,
                           UINT32 PseudoOnly);
UINT16 _BrevGetUdpChecksumIpV4(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length,
                               UINT32 PseudoOnly);
UINT16 _BrevGetUdpChecksumIpV6(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length,
                               UINT32 PseudoOnly);
UINT32 _BrevGetSctpChecksum(BREV_ADAPTER_NODE* Node, UINT8* Frame, UINT16* FieldOffset, UINT16 Length, UINT32 Flag);

extern UINT32 Global_SctpCrc32Table[256];
extern UINT32 Global_FcoeCrcTable[256];
UINT32 _BrevSctpReflect32(UINT32 Value);
UINT32 _BrevSctpBuildCrcTable(UINT32 Index);
UINT32 _BrevSctpCrc32Calculate(const UINT8* Bytes, UINT32 Length);
UINT32 _BrevCalculateFcoeCrc(const UINT8* Bytes, UINT32 Length);
void _BrevFcoeBuildCrcTable(void);
UINT32 _BrevFcoeUpdateCrc(UINT32 Crc, const UINT8* Bytes, UINT32 Length);
HUX_STATUS _BrevUpdateChecksumFieldValues(BREV_ADAPTER_NODE* Node, UINT32 EndSlot, UINT32 StartSlot, UINT8* Frame,
                                          UINT32* FrameLength);

// ---- frame assembly --------------------------------------------------------------------------------

UINT16 _BrevBuildPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                        UINT16 DataLength, const UINT8* Data, UINT8* Frame);
UINT16 _BrevBuildSimplePacket(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 PacketType, UINT32 Pattern,
                              UINT32 Size, const UINT8* Data, UINT16 DataLength, UINT8* Frame);
UINT16 BrevBuildProtocolPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Data,
                               UINT16 DataLength, UINT8* Frame);
UINT16 _BrevBuildFcoeFrame(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32* Crc, UINT8* Frame);
// Stacks the headers of a packet type (innermost first); the link header
// takes the destination when one is given.
HUX_STATUS _BrevAddCompoundHeader(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 PacketType,
                                  const UINT8* Destination, const UINT8* Data, UINT16 DataLength);
UINT32 _BrevBuildPacketData(BREV_ADAPTER_NODE* Node, UINT32 Pattern, UINT8* Buffer, UINT32 Count, const UINT8* Data,
                            UINT32 DataLength);
UINT16 _BrevGenerateRandomPacketLength(BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevUpdateLengthFieldValues(BREV_ADAPTER_NODE* Node, UINT32 Count, UINT32* Length);
HUX_STATUS _BrevUpdatePacketContextInfo(BREV_ADAPTER_NODE* Node, HUX_PACKET_CONTEXT_INFO* Context, UINT32 FrameLength,
                                        UINT32 Count);
HUX_STATUS _BrevBuildAndLoadPacketsRing(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        const UINT8* Destination);
HUX_STATUS _BrevSetDestinationAddress(const UINT8* Address, UINT8* Frame);
void _BrevDebugPrintPacket(const UINT8* Frame, UINT32 Length);

// ---- flow control, command frames, blast files ------------------------------------------------------

UINT16 BrevBuildFlowControlFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 Kind, const UINT16* Values,
                                 UINT8* Frame);
HUX_STATUS _BrevBuildEthernetFlowControlPauseFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT16 PauseTime,
                                                   UINT8* Frame);
HUX_STATUS _BrevBuildClassBasedFlowControlPauseFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination,
                                                     const UINT16* Values, UINT8* Frame);
HUX_STATUS _BrevBuildBcnFlowControlFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT8* Frame);
void _BrevArrangeEthPauseFlowControlFrameInNetworkByteOrder(UINT8* Frame);
void _BrevArrangeClassBasedFlowControlFrameInNetworkByteOrder(UINT8* Frame);
void _BrevArrangeEthBcnFlowControlFrameInNetworkByteOrder(UINT8* Frame, UINT32 Count);
UINT32 _BrevIdentifyCommandPacket(const UINT8* Frame);
UINT32 _BrevReadOneBlastPacket(FILE* File, UINT8* Buffer, UINT32 Length);

// ---- offload, IPsec, filter and segment frames ------------------------------------------------------

// One row of the caller's RSS test table (44 bytes).
#pragma pack(push, 1)
typedef struct {
    UINT32 SourceAddress[4];
    UINT32 DestinationAddress[4];
    UINT16 SourcePort;
    UINT16 DestinationPort;
    UINT8 Kind; // 3, 4, 5 IPv6; 2, 4, 5 no TCP header
    UINT8 Reserved[7];
} BREV_RSS_TEST_ENTRY;
#pragma pack(pop)
static_assert(sizeof(BREV_RSS_TEST_ENTRY) == 44);

UINT16 _BrevBuildPacketForOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                                  UINT16 DataLength, const UINT8* Data, UINT8* Frame);
UINT16 _BrevBuildCustomTcpIpPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   const BREV_RSS_TEST_ENTRY* RssTable, UINT32 EntryIndex, const UINT8* Destination,
                                   UINT8* Frame);
UINT16 _BrevBuildIpSecPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                             UINT16 DataLength, const UINT8* Data, UINT32 InnerKind, UINT8* Frame);
HUX_STATUS _BrevSetFDPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Index);
HUX_STATUS _BrevSetTuplePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Index);
HUX_STATUS _BrevBuildPacketSegments(BREV_ADAPTER_NODE* Node, const UINT8* Frame, UINT32 FrameLength, UINT8* Segments,
                                    UINT32* SegmentLengths, UINT32* SegmentCount);
