// The framework's public frame builders.
#include "brevdiag_build.h"

namespace {
// Stands in for a null Destination in both builders, so the frame builder is handed six readable
// address bytes either way.
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// 0x4000 is 16,384, which fits in a UINT16, so the narrowing cast after the cut cannot lose bits.
constexpr UINT32 kMaxCallerData = 0x4000;
} // namespace

UINT16 BrevBuildSimplePacket(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 PacketType, UINT32 Pattern,
                             UINT32 Size, const UINT8* Data, UINT16 DataLength, UINT8* Frame) {
    if (Node == nullptr || Frame == nullptr)
        return 0;
    return _BrevBuildSimplePacket(Node, Destination != nullptr ? Destination : kBroadcast, PacketType, Pattern, Size,
                                  Data, DataLength, Frame);
}

UINT16 BrevBuildPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                       UINT32 DataLength, const UINT8* Data, UINT8* Frame) {
    if (Node == nullptr || Parameters == nullptr || Frame == nullptr)
        return 0;
    // The cut has to come before the cast: a length of 0x10010 would narrow to 0x10, but cut first
    // it becomes 0x4000.
    if (DataLength > kMaxCallerData)
        DataLength = kMaxCallerData;
    return _BrevBuildPacket(Node, Parameters, Destination != nullptr ? Destination : kBroadcast,
                            static_cast<UINT16>(DataLength), Data, Frame);
}
