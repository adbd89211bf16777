// The switch family's loopback engine (the switch's own loopback, mode 6),
// the loopback tests on it, the preconfigured loopback and the push-mode
// transmit test, which runs the same loopback with descriptors written
// into the adapter's push window.
#include "plimsk_d.h"

#include "core/device_i_calls.h"
#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"

#include "plimsk_i.h"

namespace plimsk_d_loopback {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kLoopbackModeFailed = 0xC86B701Bu;
constexpr const char* kEngineName = "_BrevPlimskLoopback";

} // namespace plimsk_d_loopback

HUX_STATUS _BrevPlimskLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    using namespace plimsk_d_loopback;
    if (Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    if (p->GenerateRandomPacketData || p->GenerateRandomPayloadData)
        _BrevShuffleRandomTable(Node, FALSE);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    HUX_LINK_STATE state{};
    (void)HuxResetLink(handle, LinkSettings, &state);
    if (p->ClearStatsCounts)
        (void)BrevClearAdapterStatistics(Node);
    if (LinkSettings != nullptr && state.LoopbackMode != LinkSettings->LoopbackMode) {
        HuxMaskedDebugPrint(kErrors, "Failing loopbackmode because loopback state could not be established\n");
        return _BrevMakeCode(kLoopbackModeFailed);
    }
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    const BREV_LOOPBACK_ROUNDS rounds = {kEngineName, Node->PermanentNetAddress,
                                         _BrevLoopbackRoundLimit(p->PacketsToSend), FALSE};
    const HUX_STATUS status = _BrevRunLoopbackRounds(Node, p, LinkSettings, DataLength, Data, Stop, &rounds);
    return _BrevEndLoopbackRounds(Node, status, kEngineName, sizeof(plimsk_hw_stats));
}

HUX_STATUS _BrevPlimskTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode) {
    return _BrevRunLoopbackTest(Node, Parameters, LinkSettings, DataLength, Data, Stop, LoopbackMode,
                                _BrevPlimskLoopback);
}

HUX_STATUS _BrevPlimskTestQuembitLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                          HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                          UINT32* Stop) {
    return _BrevPlimskTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_SWITCH);
}

HUX_STATUS _BrevPlimskPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Segmentation, UINT32* Stop) {
    // Every run is the framework's loopback in the node's preferred mode
    // (the switch loopback); the segmentation flag runs the TSO test.
    static constexpr brev::family::PreconfiguredHooks kHooks = {
        .Adjust = brev::family::WideFrames,
        .Loopbacks = brev::family::Offers::Preferred,
        .ExtendedIsTso = true,
        .Announce = true,
        .Link = brev::family::Restore::Saved,
        .ClearResetDelay = true,
    };
    return brev::family::PreconfiguredLoopback(Node, kHooks, false, Segmentation != 0, Stop);
}

HUX_STATUS _BrevPlimskPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Segmentation, UINT32* Stop) {
    return _BrevPlimskPerformPreconfiguredLoopbackTest(Node, Segmentation, Stop);
}

HUX_STATUS _BrevPlimskTestPushMode(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    using namespace plimsk_d_loopback;
    if (Node == nullptr || Stop == nullptr || *Stop == 1)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgress, "Using generic preconfigured Switch loopback\n");
    // The preconfigured block with random sizes 100 to 1,024 bytes and
    // missing frames passed over: the framework's standard loopback block.
    BREV_TXRX_PARAMETERS block{};
    _BrevSetStandardLoopbackPreset(&block);
    HuxMaskedDebugPrint(kProgress, "\nPush Mode Switch Loopback Test Beginning\n");
    *Stop = 0;

    (void)HuxResetAdapter(handle);
    (void)HuxSetCurrentTxQueue(handle, block.TxQueueNumber);
    (void)HuxSetCurrentRxQueue(handle, block.RxQueueNumber);
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    (void)BrevClearAdapterStatistics(Node);

    const HUX_TX_MODE mode = HuxGetTxMode(handle);
    (void)_HuxPlimskSetTxMode(handle, HUX_TX_MODE_PUSH);
    (void)HuxStartAdapter(handle);
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    (void)HuxGetLinkSettings(handle, &settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_SWITCH;
    HUX_STATUS status = _BrevPlimskLoopback(Node, &block, &settings, 0, nullptr, Stop);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &settings, nullptr);
    (void)HuxStopAdapter(handle);
    (void)_HuxPlimskSetTxMode(handle, mode);

    if (status == HUX_SUCCESS && block.VerifyReceiveData && Node->DiagsStats.DataVerifyFailures != 0)
        status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    HuxMaskedDebugPrint(kProgress, "Push Mode Switch Loopback Test ending returning %08x - %s\n", status,
                        _BrevStatusText(status));
    return status;
}
