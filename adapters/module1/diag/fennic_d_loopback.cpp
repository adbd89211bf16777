// The 100-megabit loopback engine and the tests on it: MAC and PHY
// loopback, the preconfigured loopback with its fixed parameter block, and
// the external loopback over a plug at 10 and 100 Mb/s.
#include "fennic_d.h"

#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"

#include "fennic_i.h"

using namespace hux_fennic;

namespace {

// Sends test frames through the adapter while its path is looped back in the MAC, in the PHY or
// over an external plug. The MAC, PHY and external tests choose link settings and pass them to
// _BrevFennicLoopback, which resets the link, checks that the loopback mode took, enables both
// units and runs the shared lock-step exchange. They then clear the loopback mode in the same
// settings record and reset the link with it. The external test adds a run per speed with up to
// three attempts each, while the preconfigured test hands its hooks to the shared family code.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kNoPacketsTransferred = 0xC86B701Cu;
// The external test stops trying on this status just as it does on success; another failing status
// leaves it free to try again.
constexpr HUX_STATUS kNoLinkStatus = 0xC86A2008u;
constexpr HUX_SPEED_DUPLEX kAnySpeed = 0x8000, k10Full = 0x2, k100Full = 0x8;
constexpr UINT32 kExternalAttempts = 3;

bool OutsideVendorPhy(BREV_ADAPTER_NODE* Node) {
    UINT32 id = 0;
    (void)HuxGetPhyId(Node->AdapterHandle, &id);
    return IsOutsideVendorPhy(id);
}

// MAC or PHY loopback: the engine in the given mode, the link put back to no
// loopback afterwards.
HUX_STATUS RunInMode(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                     UINT16 DataLength, UINT8* Data, UINT32* Stop, HUX_LOOPBACK_MODE Mode) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStartAdapter(handle);
    HUX_LINK_SETTINGS current{};
    HUX_LINK_SETTINGS* settings = LinkSettings;
    // Without settings from the caller the adapter's present ones are read into a local record. A
    // caller's own record is edited in place: it comes back with no loopback mode and, after a PHY
    // run, with its forced speed set to kAnySpeed.
    if (settings == nullptr) {
        current.Size = sizeof(current);
        (void)HuxGetLinkSettings(handle, &current);
        settings = &current;
    }
    settings->LoopbackMode = Mode;
    if (Mode == HUX_LOOPBACK_MODE_PHY)
        settings->ForcedSpeedDuplex = kAnySpeed;
    const HUX_STATUS status = _BrevFennicLoopback(Node, Parameters, settings, DataLength, Data, Stop);
    // The reset applies what the record holds, so the mode has to be cleared before it or the link
    // would come up looped again. The test's status is already saved, and the results of the reset
    // and the stop do not replace it.
    settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, settings, nullptr);
    (void)HuxStopAdapter(handle);
    return status;
}

} // namespace

// Expects a started adapter; RunInMode and the external test both start it first. The station
// address is read anew because the lock-step run takes it as an argument. LinkSettings may be
// null, which skips the mode check.
HUX_STATUS _BrevFennicLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)_HuxFennicReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    HUX_LINK_STATE state{};
    (void)_HuxFennicResetLink(handle, LinkSettings, &state);
    (void)BrevClearAdapterStatistics(Node);
    // The status of the link reset is dropped, so this comparison is what catches a loopback that
    // did not take. It returns before either unit is enabled and so has nothing to switch off.
    if (LinkSettings != nullptr && state.LoopbackMode != LinkSettings->LoopbackMode) {
        HuxMaskedDebugPrint(kErrors, "_BrevFennicLoopback: Loopback Mode in LinkSettings and LinkState is different\n");
        return _BrevMakeCode(BREV_LOOPBACK_FAILED);
    }
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    HUX_STATUS status =
        _BrevGenericTestTransmitAndReceiveLockStep(Node, Parameters, Node->PermanentNetAddress, DataLength, Data, Stop);
    HuxDelayMilliseconds(5);
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    // A run that reports success without having sent a frame has tested nothing, so it becomes a
    // failure. A failing status from the run itself is kept.
    if (status == HUX_SUCCESS && Node->DiagsStats.PacketsSent == 0) {
        HuxMaskedDebugPrint(kErrors, "_BrevFennicLoopback: Zero packets sent\n");
        status = _BrevMakeCode(kNoPacketsTransferred);
    }
    return status;
}

HUX_STATUS _BrevFennicTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kProgress, "_BrevFennicTestMacLoopback - ENTRY\n");
    return RunInMode(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC);
}

HUX_STATUS _BrevFennicTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return RunInMode(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

namespace {

// 10,000 frames of random sizes 100 to 1,510 bytes, up to ten missing.
void FennicFrames(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    (void)Node;
    // The hook sets these three fields and leaves the rest of the block as it finds it.
    Block->PacketsToSend = 10000;
    Block->MaxRandomPacketSize = 1510;
    Block->DiagTestMaxMissingPackets = 10;
}

} // namespace

HUX_STATUS _BrevFennicPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    // The two outside vendors' PHYs run the MAC loopback instead of the
    // PHY's; no progress lines, the link left as the run leaves it; the
    // extended slot runs the same test.
    static constexpr brev::family::PreconfiguredHooks kHooks = {
        .Entry = "_BrevFennicPreconfiguredLoopbackTest\n",
        .Adjust = FennicFrames,
        .MacOnly = OutsideVendorPhy,
    };
    // The PHY is asked for by a PhyLoopback of exactly 1; a 2 counts the same as a 0.
    return brev::family::PreconfiguredLoopback(Node, kHooks, PhyLoopback == 1, false, Stop);
}

HUX_STATUS _BrevFennicTestExternalLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                           UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)BrevClearAdapterStatistics(Node);
    (void)HuxStartAdapter(handle);
    HUX_LINK_STATE state{};
    (void)HuxGetLinkState(handle, &state);
    HUX_LINK_SETTINGS current{};
    HUX_LINK_SETTINGS* settings = LinkSettings;
    // The external mode is filled in here for the local record alone. A caller that passes
    // settings must have set HUX_LOOPBACK_MODE_EXTERNAL and the speed itself.
    if (settings == nullptr) {
        current.Size = sizeof(current);
        (void)HuxGetLinkSettings(handle, &current);
        current.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
        current.ForcedSpeedDuplex = kAnySpeed;
        settings = &current;
    }
    settings->WaitForAutoNegToComplete = TRUE;
    // Negotiation is off for the run so that the forced speed decides the link. It is switched on
    // again before the closing reset, which brings the link back negotiating and without loopback.
    settings->AutoNegEnabled = FALSE;
    const HUX_STATUS status = _BrevFennicLoopback(Node, Parameters, settings, DataLength, Data, Stop);
    settings->AutoNegEnabled = TRUE;
    settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, settings, nullptr);
    return status;
}

HUX_STATUS _BrevFennicPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop) {
    // This status stands until a loopback has run, so if the reset fails on all three attempts the
    // outcome is HUX_INVALID_PARAMETER.
    HUX_STATUS status = HUX_INVALID_PARAMETER;
    // The last reset's status, which the not-ready line reports (0 while no
    // attempt has reset the adapter).
    HUX_STATUS reset = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kExternalAttempts; ++attempt) {
        if (Node != nullptr && !BrevStopped(Stop)) {
            // The block is built anew for each attempt, so nothing a failed run left in it reaches
            // the next one.
            BREV_TXRX_PARAMETERS block{};
            block.PacketsToSend = Count;
            block.PacketsToReceive = Count;
            block.PacketSize = 1008;
            block.PacketFormat = 0xFF020000u;
            block.ClearStatsCounts = TRUE;
            block.VerifyReceiveData = TRUE;
            reset = HuxResetAdapter(Node->AdapterHandle);
            if (reset == HUX_SUCCESS) {
                if (!_BrevPollForValidLinkState(Node, Stop, 0, 0))
                    break;
                // The settings must be fresh as well: _BrevFennicTestExternalLoopback hands them
                // back with no loopback mode, and a second attempt with the same record would run
                // without loopback.
                HUX_LINK_SETTINGS settings{};
                settings.Size = sizeof(settings);
                settings.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
                // A speed of 10 gives 10 Mb/s full duplex; another value, not just 100, gives 100
                // Mb/s full duplex.
                settings.ForcedSpeedDuplex = SpeedMbps == 10 ? k10Full : k100Full;
                status = _BrevFennicTestExternalLoopback(Node, &block, &settings, 0, nullptr, Stop);
            }
        } else {
            status = _BrevMakeCode(BREV_ADAPTER_NOT_READY);
            HuxMaskedDebugPrint(kErrors, "_BrevFennicPerformExternalLoopback: HuxResetAdapter Failed %x\n", reset);
        }
        if (status == HUX_SUCCESS || status == kNoLinkStatus)
            break;
    }
    static constexpr brev::family::ExternalHooks kHooks = {
        .ProgressMask = kProgress,
        .ErrorMask = kErrors,
    };
    return brev::family::ExternalLoopbackOutcome(kHooks, SpeedMbps, status, Text, Stop);
}

HUX_STATUS _BrevFennicExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop) {
    if (Counts == nullptr)
        return _BrevMakeCode(BREV_LOOPBACK_FAILED);
    BREV_FENNIC_EXTERNAL_COUNTS counts{};
    // Counts is an untyped pointer, so its eight bytes are copied into a typed record instead of
    // being read through a cast.
    memcpy(&counts, Counts, sizeof(counts));
    if (counts.Count10 == 0 && counts.Count100 == 0) {
        HuxMaskedDebugPrint(0x810000u, "Incorrect number of packets set for all supported speeds");
        return HUX_INVALID_PARAMETER;
    }
    CHAR* text = reinterpret_cast<CHAR*>(Text);
    if (text != nullptr)
        text[0] = '\0';
    // A count of zero skips its speed: counts of 0 and 500 run 500 frames at 100 Mb/s alone. With
    // both set, 10 Mb/s goes first and its failure returns before 100 Mb/s is tried.
    if (counts.Count10 != 0) {
        const HUX_STATUS status = _BrevFennicPerformExternalLoopback(Node, 10, counts.Count10, text, Stop);
        if (status != HUX_SUCCESS)
            return status;
    }
    if (counts.Count100 != 0) {
        const HUX_STATUS status = _BrevFennicPerformExternalLoopback(Node, 100, counts.Count100, text, Stop);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrors, "Extlb returns %08x\n", status);
            return status;
        }
    }
    HuxMaskedDebugPrint(kProgress, "ExternalLoopback test - successful.\n");
    return HUX_SUCCESS;
}
