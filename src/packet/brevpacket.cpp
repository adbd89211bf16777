// The node's frame-builder block: creation and release.
#include "brevpacket.h"

#include <cstring>

#include "diag/brevapi.h"
#include "os/os_i.h"

HUX_STATUS _BrevInitializePacketInfo(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_SUCCESS;
    auto* info = static_cast<BREV_PACKET_INFO*>(HUX_ALLOC(sizeof(BREV_PACKET_INFO)));
    Node->PacketInfo = info;
    if (info == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    std::memset(info, 0, sizeof(*info));
    info->NextTcpSequence = 0;
    info->FrameSequence = 1;
    info->KeepHeaderLengths = 0;
    return HUX_SUCCESS;
}

void _BrevFreePacketInfo(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->PacketInfo == nullptr)
        return;
    HUX_FREE(Node->PacketInfo);
    Node->PacketInfo = nullptr;
}
