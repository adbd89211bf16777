// The node's frame-builder workspace: eight protocol-header slots and the
// counters that successive frames of one node share.
#pragma once

#include "types/hux_types.h"

typedef struct _BREV_ADAPTER_NODE BREV_ADAPTER_NODE;

#define BREV_PROTOCOL_HEADER_SLOTS 8u
#define BREV_PROTOCOL_HEADER_BYTES 852u
#define BREV_PROTOCOL_OPTION_BYTES 65541u

#pragma pack(push, 1)
// One header slot: the header's wire bytes and its per-kind option area.
// A HeaderType of 0 marks a free slot; the used slots are a prefix.
typedef struct {
    UINT32 HeaderLength;
    UINT32 HeaderType;
    UINT8 Header[BREV_PROTOCOL_HEADER_BYTES];
    UINT8 Options[BREV_PROTOCOL_OPTION_BYTES];
} BREV_PROTOCOL_HEADER;

typedef struct {
    BREV_PROTOCOL_HEADER ProtocolHeaders[BREV_PROTOCOL_HEADER_SLOTS];
    UINT32 FabricTag[2];
    UINT32 NextTcpSequence;
    UINT32 FrameSequence;
    UINT8 KeepHeaderLengths;
} BREV_PACKET_INFO;
#pragma pack(pop)
static_assert(sizeof(BREV_PROTOCOL_HEADER) == 66401);
static_assert(sizeof(BREV_PACKET_INFO) == 8 * 66401 + 17);

// Allocates the node's block (0xC86A0002 and no block when memory is
// short): frame sequence 1, the other counters 0, every slot free. A NULL
// node answers 0 and nothing happens.
HUX_STATUS _BrevInitializePacketInfo(BREV_ADAPTER_NODE* Node);
// Frees the node's block (nothing when it has none) and forgets it.
void _BrevFreePacketInfo(BREV_ADAPTER_NODE* Node);
