// The family recipe steps (brevfamily.h).
#include "brevfamily.h"

#include "core/device_i.h"

namespace brev::family {

// ---- preconfigured loopback ------------------------------------------------------------------

void WideFrames(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    (void)Node;
    Block->MinRandomPacketSize = 64;
    Block->MaxRandomPacketSize = 4096;
    Block->DiagTestMaxMissingPackets = 10;
    Block->ContinueOnMissingPacket = FALSE;
}

BREV_TXRX_PARAMETERS PreconfiguredBlock(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks) {
    BREV_TXRX_PARAMETERS block{};
    _BrevSetStandardLoopbackPreset(&block);
    if (Hooks.Adjust != nullptr)
        Hooks.Adjust(Node, &block);
    return block;
}

Loopback PickLoopback(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks, bool Phy) {
    if (Hooks.Loopbacks == Offers::Preferred)
        return Loopback::Preferred;
    if (Hooks.MacOnly != nullptr && Hooks.MacOnly(Node))
        return Loopback::Mac;
    Loopback kind = Loopback::Mac;
    if (Phy) {
        kind = Hooks.Loopbacks == Offers::MacPhyTransceiver &&
                       HuxGetMediaType(Node->AdapterHandle) != HUX_MEDIA_TYPE_COPPER
                   ? Loopback::Transceiver
                   : Loopback::Phy;
    }
    if (Hooks.Announce) {
        static constexpr const char* kLines[] = {"Running MAC loopback\n", "Running PHY loopback\n",
                                                 "Running Transceiver loopback\n"};
        HuxMaskedDebugPrint(Hooks.ProgressMask, "%s", kLines[static_cast<UINT8>(kind)]);
    }
    return kind;
}

HUX_STATUS RunLoopback(BREV_ADAPTER_NODE* Node, Loopback Kind, const BREV_TXRX_PARAMETERS& Block, UINT32* Stop) {
    switch (Kind) {
    case Loopback::Phy:
        return BrevTestPhyLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    case Loopback::Transceiver:
        return BrevTestTcvrLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    case Loopback::Preferred:
        return BrevTestLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    default:
        return BrevTestMacLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    }
}

HUX_STATUS PreconfiguredLoopback(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks, bool Phy, bool Extended,
                                 UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Hooks.Entry != nullptr)
        HuxMaskedDebugPrint(Hooks.EntryMask, "%s", Hooks.Entry);
    HUX_LINK_SETTINGS saved{};
    if (Hooks.Link != Restore::Untouched) {
        saved.Size = sizeof(saved);
        (void)HuxGetLinkSettings(handle, &saved);
    }
    const BREV_TXRX_PARAMETERS block = PreconfiguredBlock(Node, Hooks);

    HUX_STATUS status = HUX_SUCCESS;
    if (Extended && Hooks.ExtendedIsTso) {
        status = BrevPreconfiguredTsoTest(Node, Stop);
        if (Hooks.Announce)
            HuxMaskedDebugPrint(Hooks.ProgressMask, "TSO test function returned %08x\n", status);
    } else {
        status = RunLoopback(Node, PickLoopback(Node, Hooks, Phy), block, Stop);
        if (Hooks.Announce)
            HuxMaskedDebugPrint(Hooks.ProgressMask, "Loopback function returned %08x\n", status);
    }

    if (Hooks.Link == Restore::Untouched)
        return status;
    if (Hooks.ClearResetDelay)
        (void)HuxSetResetDelay(handle, 0);
    if (Hooks.Link == Restore::SavedNoLoopback)
        saved.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &saved, nullptr);
    (void)HuxStopAdapter(handle);
    return status;
}

} // namespace brev::family
