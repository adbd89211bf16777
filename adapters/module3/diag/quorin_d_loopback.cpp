// The 10-gigabit loopback engine and the tests on it: internal loopback in
// MAC, PHY and transceiver mode, the preconfigured loopback with its fixed
// parameter block, and the external loopback over a plug at each speed the
// adapter offers.
#include "quorin_d.h"

#include <cstdio>
#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"

#include "core/huxstatus.h"
#include "quorin_i.h"

namespace {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kLoopbackModeFailed = 0xC86B701Bu;
constexpr HUX_STATUS kExternalLoopbackFailed = 0xC86B7017u;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
// Text room the external loopback assumes behind the caller's buffer.
constexpr size_t kTextBytes = 1024;

void AppendText(CHAR* Text, const char* Format, UINT32 Speed) {
    if (Text == nullptr)
        return;
    const size_t used = strnlen(Text, kTextBytes);
    if (used + 1 >= kTextBytes)
        return;
    (void)snprintf(Text + used, kTextBytes - used, Format, Speed);
}

HUX_SPEED_DUPLEX ForcedSpeedOf(UINT32 SpeedMbps) {
    switch (SpeedMbps) {
    case 100:
        return 0x8;
    case 1000:
        return 0x20;
    case 10000:
        return 0x80;
    default:
        return 0x8000;
    }
}

} // namespace

HUX_STATUS _BrevQuorinLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    const quorin_hw* hw = &_HuxQuorinInterface(handle)->Shared;
    if (p->GenerateRandomPacketData || p->GenerateRandomPayloadData)
        _BrevShuffleRandomTable(Node, FALSE);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    HUX_LINK_STATE state{};
    (void)HuxResetLink(handle, LinkSettings, &state);
    if (hw->phy.type == quorin_phy_tn || hw->phy.type == quorin_phy_aq) {
        // Bit 11 of the PHY's control register is cleared before each loop.
        UINT16 control = 0;
        (void)HuxReadPhyRegister16Ex(handle, 1, 0, &control);
        (void)HuxWritePhyRegister16Ex(handle, 1, 0, static_cast<UINT16>(control & ~0x0800u));
    }
    if (p->ClearStatsCounts)
        (void)BrevClearAdapterStatistics(Node);
    if (LinkSettings != nullptr && state.LoopbackMode != LinkSettings->LoopbackMode) {
        HuxMaskedDebugPrint(kErrors, "Failing loopbackmode because loopback state could not be established\n");
        return _BrevMakeCode(kLoopbackModeFailed);
    }
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);

    const BREV_LOOPBACK_ROUNDS rounds = {"_BrevQuorinLoopback", Node->PermanentNetAddress,
                                         _BrevLoopbackRoundLimit(p->PacketsToSend), FALSE};
    const HUX_STATUS status = _BrevRunLoopbackRounds(Node, p, LinkSettings, DataLength, Data, Stop, &rounds);
    return _BrevEndLoopbackRounds(Node, status, "_BrevQuorinLoopback", sizeof(quorin_hw_stats));
}

HUX_STATUS _BrevQuorinTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode) {
    return _BrevRunLoopbackTest(Node, Parameters, LinkSettings, DataLength, Data, Stop, LoopbackMode,
                                _BrevQuorinLoopback);
}

HUX_STATUS _BrevQuorinTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevQuorinTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC);
}

HUX_STATUS _BrevQuorinTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevQuorinTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

HUX_STATUS _BrevQuorinTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop) {
    return _BrevQuorinTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop,
                                   HUX_LOOPBACK_MODE_TRANSCEIVER);
}

HUX_STATUS _BrevQuorinPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, BOOLEAN Extended,
                                                       UINT32* Stop) {
    // A PHY run on fibre is the transceiver loopback; the extended test is
    // the framework's TSO test.
    static constexpr brev::family::PreconfiguredHooks kHooks = {
        .Entry = "_BrevQuorinPreconfiguredLoopbackTest\n",
        .Adjust = brev::family::WideFrames,
        .Loopbacks = brev::family::Offers::MacPhyTransceiver,
        .ExtendedIsTso = true,
        .Announce = true,
        .Link = brev::family::Restore::SavedNoLoopback,
        .ClearResetDelay = true,
    };
    return brev::family::PreconfiguredLoopback(Node, kHooks, PhyLoopback == 1, Extended != FALSE, Stop);
}

HUX_STATUS _BrevQuorinPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevQuorinPerformPreconfiguredLoopbackTest(Node, PhyLoopback, FALSE, Stop);
}

HUX_STATUS _BrevQuorinPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevQuorinPerformPreconfiguredLoopbackTest(Node, PhyLoopback, TRUE, Stop);
}

HUX_STATUS _BrevQuorinPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgress, "Performing Ext. Loopback @ %dMbps ...\n", SpeedMbps);
    HUX_LINK_SETTINGS saved{};
    saved.Size = sizeof(saved);
    (void)HuxGetLinkSettings(handle, &saved);

    BREV_TXRX_PARAMETERS block{};
    block.PacketsToSend = Count;
    block.PacketsToReceive = Count;
    block.PacketSize = 1008;
    block.PacketFormat = 0xFF020000u;
    block.ClearStatsCounts = TRUE;
    block.ConfirmEveryTransmit = TRUE;
    block.VerifyReceiveData = TRUE;
    (void)BrevClearAdapterStatistics(Node);

    // Without a caller's stop word the test keeps its own.
    UINT32 own_stop = 0;
    UINT32* stop = Stop != nullptr ? Stop : &own_stop;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < 5; ++attempt) {
        (void)HuxResetAdapter(handle);
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        settings.AutoNegEnabled = TRUE;
        settings.ForcedSpeedDuplex = ForcedSpeedOf(SpeedMbps);
        settings.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
        (void)HuxResetLink(handle, &settings, nullptr);
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
        status = _BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance(Node, &block, Node->PermanentNetAddress, 0,
                                                                            nullptr, stop);
        if (status != BREV_PACKET_NOT_RECEIVED && status != kNoLink)
            break;
        // The attempt number printed runs from 5 to 9.
        HuxMaskedDebugPrint(kProgress, "_BrevGenericTestTransmitAndReceiveLockStep returns 0x%08x, attempt %d of 5\n",
                            status, attempt + 5);
    }
    if (status == HUX_SUCCESS) {
        if (Node->DiagsStats.DataVerifyFailures != 0 || Node->DiagsStats.DataVerifySuccesses == 0 ||
            (Stop == nullptr && BrevStopped(stop))) {
            status = _BrevMakeCode(kExternalLoopbackFailed);
        } else {
            HuxMaskedDebugPrint(kProgress, "External Loopback success - %d data verify failure, %d data successes\n",
                                static_cast<UINT32>(Node->DiagsStats.DataVerifyFailures),
                                static_cast<UINT32>(Node->DiagsStats.DataVerifySuccesses));
        }
    }
    saved.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &saved, nullptr);
    (void)HuxStopAdapter(handle);

    if (BrevStopped(stop)) {
        HuxMaskedDebugPrint(kProgress, "ExternalLoopback @ %dMbps cancelled by user.\n", SpeedMbps);
        AppendText(Text, "External Loopback Test cancelled by user during %dMbps test.\n", SpeedMbps);
        return _BrevMakeCode(BREV_OPERATOR_TERMINATION);
    }
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrors, "ExternalLoopback - %dMbps loopback failed. %08X\n", SpeedMbps, status);
        AppendText(Text, "External Loopback Test failed loopback at %dMbps.\n", SpeedMbps);
        return status;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop) {
    if (Counts == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 counts[5];
    memcpy(counts, Counts, sizeof(counts));
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[4] == 0) {
        HuxMaskedDebugPrint(0x810000u, "Incorrect number of packets set for all supported speeds");
        return HUX_INVALID_PARAMETER;
    }
    CHAR* text = reinterpret_cast<CHAR*>(Text);
    if (text != nullptr)
        text[0] = '\0';
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)HuxGetLinkCapabilities(Node->AdapterHandle, &capabilities);

    struct Run {
        UINT32 Capability;
        UINT32 CountWord;
        UINT32 Speed;
    };
    constexpr Run kRuns[] = {{0x2, 0, 100}, {0x8, 1, 100}, {0x20, 2, 1000}, {0x80, 4, 10000}};
    HUX_STATUS status = HUX_INVALID_PARAMETER;
    for (const Run& run : kRuns) {
        if ((capabilities & run.Capability) == 0 || counts[run.CountWord] == 0)
            continue;
        status = _BrevQuorinPerformExternalLoopback(Node, run.Speed, counts[run.CountWord], text, Stop);
        if (status != HUX_SUCCESS && run.Speed != 10000)
            break;
    }
    if (status == HUX_SUCCESS)
        HuxMaskedDebugPrint(kProgress, "ExternalLoopback test - successful.\n");
    else
        HuxMaskedDebugPrint(kErrors, "Extlb returns: %s", HuxGetStatusCodeDescription(status));
    return status;
}
