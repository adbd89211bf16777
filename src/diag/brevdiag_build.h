// The framework's public frame builders: thin wrappers over the frame
// builder that supply the broadcast address when the caller gives none.
#pragma once

#include "brevapi.h"

// A frame of the type, payload pattern and size; 0 for a NULL node or
// buffer.
UINT16 BrevBuildSimplePacket(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 PacketType, UINT32 Pattern,
                             UINT32 Size, const UINT8* Data, UINT16 DataLength, UINT8* Frame);
// A frame as the parameter block says; caller data is cut to 16,384 bytes.
// 0 for a NULL node, block or buffer.
UINT16 BrevBuildPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                       UINT32 DataLength, const UINT8* Data, UINT8* Frame);
