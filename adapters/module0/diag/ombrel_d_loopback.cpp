// The gigabit family's loopback tests. The lock-step engine of the
// framework sends and checks the frames; these routines set up the link and
// loopback, retry after missing frames, split the packet buffer and fill the
// parameter block of each run.
#include "ombrel_d_loopback.h"

#include <cstring>

#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "ombrel_i.h"

namespace ombrel_d_loopback {

// Bit 20 alone. The error mask below is 0x800000 plus this same bit, so the two masks overlap
// there.
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
// Goes through _BrevMakeCode before it is returned, as does the next code. It is used when the
// link's state after the reset does not show the loopback mode that was asked for.
constexpr UINT32 kLoopbackSetupError = 0xC86B701Bu;
constexpr UINT32 kNothingTransferred = 0xC86B701Cu;
// Used only to derive the retry counts of _BrevOmbrelLoopback. The engine is not told of it: each
// call gets the whole parameter block with its full PacketsToSend.
constexpr UINT32 kFramesPerRound = 5000;
constexpr UINT32 kRctl = 0x0100;
constexpr UINT32 kPba = 0x1000;
// Serves both as the capability asked for before a TSO pass and as the offload mode that
// RunWithTso sets.
constexpr HUX_OFFLOAD_CAPABILITIES kTso = 0x2000;

// Only the low 16 bits take part in the type comparisons, so 0x00020035 counts as type 53. Compare
// types through this helper; the raw value may carry more in its upper half.
UINT32 MacType(BREV_ADAPTER_NODE* Node) { return static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu); }

// The result can be null as far as the helpers here are concerned, so check it before reading
// through it, as IsFpga and PhyType do.
const HUX_TARSK_INTERFACE* Module(BREV_ADAPTER_NODE* Node) { return _HuxOmbrelInterface(Node->AdapterHandle); }

bool IsFpga(BREV_ADAPTER_NODE* Node) {
    const HUX_TARSK_INTERFACE* module = Module(Node);
    // Without a module the answer is false, which gives the node the full preconfigured frame
    // count instead of the FPGA's 500.
    return module != nullptr && module->Shared.mac.is_fpga;
}

UINT32 PhyType(BREV_ADAPTER_NODE* Node) {
    const HUX_TARSK_INTERFACE* module = Module(Node);
    return module != nullptr ? static_cast<UINT32>(module->Shared.phy.type) : 0u;
}

// Zeroes the counters kept in the node and touches no register. The external loopback hands it to
// the family recipe as its way to clear statistics.
void ClearNodeStatistics(BREV_ADAPTER_NODE* Node) { std::memset(&Node->DiagsStats, 0, sizeof(Node->DiagsStats)); }

} // namespace ombrel_d_loopback

// Resets the link into the wanted loopback mode, checks that it took, then calls the lock-step
// engine in rounds, restarting the adapter after a missing frame. Parameters is edited in place:
// the queue number, the descriptor write-back flag and, on first silicon, the sizes and random
// flags stay changed for the caller. The adapter must already be started; _BrevOmbrelTestLoopback
// does that.
HUX_STATUS _BrevOmbrelLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    const UINT32 mac_type = ombrel_d_loopback::MacType(Node);
    // Hard ceiling on rounds that end with a missing frame. 12,000 frames give the fixed 3, while
    // 20,000 give 20,000 / 5,000 = 4. The fixed value keeps small counts from dividing down to a
    // limit of 0.
    const UINT64 round_limit = p->PacketsToSend > 19999 ? p->PacketsToSend / ombrel_d_loopback::kFramesPerRound : 3;
    if (p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE)
        _BrevShuffleRandomTable(Node, FALSE);

    // The queue is reset to -1 on every run, whatever the caller had set; only the first-silicon
    // case below picks queue 0.
    p->TxQueueNumber = -1;
    if (mac_type > 67 && handle->VendorInfo.Revision == 0) {
        // The first silicon of these types sends whole 128-byte units only.
        p->TxQueueNumber = 0;
        // Random sizes have to be off, or a frame could miss the 128-byte step. The fixed sizes
        // keep to it: 1024 is 8 units and 2048 is 16.
        p->GenerateRandomPacketSize = FALSE;
        p->GenerateRandomPacketData = FALSE;
        p->GenerateRandomPayloadData = FALSE;
        p->ConfirmEveryTransmit = FALSE;
        p->PacketSize = 1024;
        p->BytesPerTransmit = 2048;
    }

    // Without settings of the caller's the link keeps the adapter's own.
    HUX_LINK_SETTINGS current = {};
    if (LinkSettings == nullptr) {
        current.Size = sizeof(current);
        (void)HuxGetLinkSettings(handle, &current);
        // From here on LinkSettings is never null. It may point at the local copy, which lives
        // until the function returns, so the restarts in the loop can use it too.
        LinkSettings = &current;
    }
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    // The reset's own return value is dropped. What counts is the state it reports, which is
    // compared with the requested mode below.
    HUX_LINK_STATE state = {};
    state.Size = sizeof(state);
    (void)HuxResetLink(handle, LinkSettings, &state);
    if (p->ClearStatsCounts == TRUE)
        (void)BrevClearAdapterStatistics(Node);
    // Frames sent without the loopback in place would prove nothing, so the run ends here. The
    // transmit and receive units have not been switched on yet, so there is nothing to switch off
    // on this path.
    if (state.LoopbackMode != LinkSettings->LoopbackMode) {
        HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask,
                            "Failing loopbackmode because loopback state could not be established\n");
        HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask, "Asked for loopback mode %x got %x\n",
                            LinkSettings->LoopbackMode, state.LoopbackMode);
        return _BrevMakeCode(ombrel_d_loopback::kLoopbackSetupError);
    }

    // Rounds the frame count is worth: 12,000 gives 2, and 500 gives 0, raised to 1. The no-limit
    // marker is not a real count, so it also gets 1 instead of its quotient.
    UINT64 rounds = p->PacketsToSend / ombrel_d_loopback::kFramesPerRound;
    if (rounds == 0 || p->PacketsToSend == BREV_NO_PACKET_LIMIT)
        rounds = 1;
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);

    HUX_STATUS last = HUX_SUCCESS;
    // The counter is tested before the first round. A goal of 0, or a node whose counter already
    // stands at the goal, skips the engine and leaves last at success; the zero-packet check at
    // the end then decides.
    if (Node->DiagsStats.PacketsSent < p->PacketsToSend) {
        UINT64 round = 0;
        for (;;) {
            // Clears bits 0, 4 and 15 and sets bit 2, leaving the others as read. This sits inside
            // the loop so that it is applied again after each adapter restart.
            UINT32 rctl = 0;
            (void)HuxReadMacRegister32(handle, ombrel_d_loopback::kRctl, &rctl);
            rctl = (rctl & ~(0x1u | 0x10u | 0x8000u)) | 0x4u;
            (void)HuxWriteMacRegister32(handle, ombrel_d_loopback::kRctl, rctl);
            // This PHY type gets two seconds before every round, including those that follow a
            // restart, so retries on it are slow.
            if (ombrel_d_loopback::PhyType(Node) == tarsk_phy_jorvin)
                HuxDelayMilliseconds(2000);
            if (mac_type == 53 || mac_type == 54)
                p->StopOnDescWbError = FALSE;
            last =
                _BrevGenericTestTransmitAndReceiveLockStep(Node, p, Node->PermanentNetAddress, DataLength, Data, Stop);
            // Only a missing frame is worth another round. Success, any other failure or a raised
            // stop word ends the loop with the engine's status kept in last.
            if (last != BREV_PACKET_NOT_RECEIVED || BrevStopped(Stop))
                break;
            // The comparison is strict and round starts at 0. With a maximum of 2, rounds 0, 1 and
            // 2 go on to the restart and round 3 gives up. ContinueOnMissingPacket lifts this
            // limit but not the two round limits below.
            if (p->ContinueOnMissingPacket != TRUE && p->DiagTestMaxMissingPackets < round)
                break;
            if (p->StopOnHwStatError == TRUE) {
                const UINT32 errors = HuxGetHwStatFailures(handle);
                HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "Errors: %d\n", errors);
                // A count equal to the threshold still passes. On the break, last holds the
                // missing-frame status, so the caller sees that and learns of the hardware errors
                // only from the log.
                if (errors > p->HwStatErrorThreshold) {
                    HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask,
                                        "_BrevOmbrelLoopback returning error due to HW errors (CRC or "
                                        "Alignment errors)\n");
                    break;
                }
            }
            HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask,
                                "_BrevOmbrelLoopback resetting and continuing. Packets Sent: %d\n",
                                static_cast<UINT32>(Node->DiagsStats.PacketsSent));
            (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
            ++round;
            // Takes the lost frames off the sent count. With 700 sent and 699 received it becomes
            // 699, so the goal test below and the next round start from frames that really came
            // back.
            Node->DiagsStats.PacketsSent = Node->DiagsStats.PacketsReceived;
            // Tested before the normal round count because the two can be equal: 20,000 frames
            // give 4 for both, and the message is then logged. With 12,000 frames the loop leaves
            // at round 2 without reaching the limit of 3.
            if (round >= round_limit) {
                HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask,
                                    "_BrevOmbrelLoopback - too many times a packet was expected and not received.\n");
                break;
            }
            if (round >= rounds || Node->DiagsStats.PacketsSent >= p->PacketsToSend)
                break;
        }
    }

    // Both units stay on for 5 ms more before they are switched off; the hardware statistics are
    // read only after that.
    HuxDelayMilliseconds(5);
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    // The buffer is optional, but when present it must hold a whole tarsk_hw_stats, since that
    // size is passed on.
    if (Node->HardwareStats != nullptr)
        (void)HuxGetAdapterStatistics(handle, Node->HardwareStats, sizeof(struct tarsk_hw_stats));
    // The engine's status goes first. A missing frame that ended the loop is still in last even
    // though the adapter was restarted after it, so such a run does not count as passed.
    if (last != HUX_SUCCESS)
        return last;
    // Catches a run in which no step failed but nothing was sent, which would otherwise be
    // reported as success.
    if (Node->DiagsStats.PacketsSent == 0) {
        HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask, "_BrevOmbrelLoopback: Zero packets sent\n");
        return _BrevMakeCode(ombrel_d_loopback::kNothingTransferred);
    }
    return HUX_SUCCESS;
}

// Wraps one run: clears the statistics, starts the adapter, runs in the given mode, then takes the
// link out of loopback and stops the adapter. The cleanup happens whatever the run returned, and
// the run's status is what comes back. The adapter is left stopped.
HUX_STATUS _BrevOmbrelTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxClearAdapterStatistics(handle);
    (void)HuxStartAdapter(handle);
    // Works on a copy, so the caller's settings keep their loopback mode while this one is changed
    // twice.
    HUX_LINK_SETTINGS settings = {};
    if (LinkSettings != nullptr) {
        settings = *LinkSettings;
    } else {
        settings.Size = sizeof(settings);
        (void)HuxGetLinkSettings(handle, &settings);
    }
    settings.LoopbackMode = static_cast<HUX_LOOPBACK_MODE>(LoopbackMode);
    const HUX_STATUS status = _BrevOmbrelLoopback(Node, Parameters, &settings, DataLength, Data, Stop);
    // The mode is set to none, not to what the caller's settings held, so the link does not stay
    // looped after the test.
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &settings, nullptr);
    (void)HuxStopAdapter(handle);
    return status;
}

HUX_STATUS _BrevOmbrelTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevOmbrelTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC);
}

HUX_STATUS _BrevOmbrelTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevOmbrelTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

HUX_STATUS _BrevOmbrelTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop) {
    return _BrevOmbrelTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop,
                                   HUX_LOOPBACK_MODE_TRANSCEIVER);
}

// ---- preconfigured runs ------------------------------------------------------------------

namespace ombrel_d_loopback {

// The gigabit block: 500 frames on an FPGA platform, random sizes up to
// 1,024 bytes on MAC types 53 to 57.
void GigabitFrames(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    // The wide-frame recipe comes first so that the values set below have the last word.
    brev::family::WideFrames(Node, Block);
    const UINT32 mac_type = MacType(Node);
    Block->PacketsToSend = IsFpga(Node) ? 500 : BREV_OMBREL_PRECONFIGURED_FRAMES;
    if (mac_type >= 53 && mac_type <= 57)
        Block->MaxRandomPacketSize = 1024;
}

// MAC types 64 and above run the MAC loopback when the PHY's cannot run: an
// SGMII link on media other than copper, or no link on the internal serdes.
bool MacOnly(BREV_ADAPTER_NODE* Node) {
    // Older types leave before the link is queried. For the rest the SGMII test comes first and
    // ignores whether the link is up, whereas media type 3 forces the MAC only while there is no
    // link.
    if (MacType(Node) < 64)
        return false;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HUX_LINK_STATE state = {};
    state.Size = sizeof(state);
    (void)HuxGetLinkState(handle, &state);
    if (HuxGetLinkMode(handle) == _HuxMakeLinkMode(3, "SGMII") && state.MediaType != HUX_MEDIA_TYPE_COPPER) {
        HuxMaskedDebugPrint(kProgressMask, "PHY loopback not supported - forcing MAC loopback");
        return true;
    }
    if (state.LinkEstablished != TRUE && state.MediaType == 3) {
        HuxMaskedDebugPrint(kProgressMask, "Link not found - forcing MAC loopback");
        return true;
    }
    return false;
}

// The gigabit family's preconfigured runs use the recipe's block, pick and
// run; their passes (two on MAC types above 10, with the packet buffer
// split between them), the TSO pass and the packet buffer's restore are the
// family's own.
constexpr brev::family::PreconfiguredHooks kPreconfigured = {
    .Entry = "_BrevOmbrelPerformPreconfiguredLoopbackTest\n",
    .Adjust = GigabitFrames,
    .Loopbacks = brev::family::Offers::MacPhyTransceiver,
    .MacOnly = MacOnly,
    .Announce = true,
};

} // namespace ombrel_d_loopback

// Overwrites the whole block, so the caller may pass it uninitialised. Changes of its own must be
// made after this call.
void _BrevOmbrelBuildPreconfiguredParameters(BREV_ADAPTER_NODE* Node, BOOLEAN Tso, BREV_TXRX_PARAMETERS* Parameters) {
    *Parameters = brev::family::PreconfiguredBlock(Node, ombrel_d_loopback::kPreconfigured);
    if (Tso) {
        // RunWithTso has already reset the adapter and set the offload mode by the time this block
        // is used, so the run is asked not to reset it again.
        Parameters->DontResetAdapter = TRUE;
        Parameters->PacketFormat = 0xFF060001u;
    }
}

// Chooses how the packet buffer is split: partition 2 favours receive and partition 1 gives it the
// least. The preconfigured test uses the small receive share in its first pass and the large one
// in its second.
HUX_STATUS _BrevOmbrelSetPba(BREV_ADAPTER_NODE* Node, BOOLEAN MaximumReceive) {
    if (MaximumReceive) {
        HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "Setting PBA to max for RX\n");
        return _HuxOmbrelPartitionFifo(Node->AdapterHandle, 2);
    }
    HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "Setting PBA to min for RX\n");
    return _HuxOmbrelPartitionFifo(Node->AdapterHandle, 1);
}

namespace ombrel_d_loopback {

using brev::family::Loopback;

// The TSO pass: the adapter reset into the segmentation offload, one run,
// the offload mode put back.
HUX_STATUS RunWithTso(BREV_ADAPTER_NODE* Node, Loopback run, bool descriptor_type, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Read before the reset, so that the mode put back at the end is the one the adapter had on
    // entry. The new mode must be set after the reset for the same reason of order.
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(handle);
    (void)HuxResetAdapter(handle);
    (void)HuxSetOffloadMode(handle, kTso);
    if (descriptor_type)
        (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
    BREV_TXRX_PARAMETERS p;
    _BrevOmbrelBuildPreconfiguredParameters(Node, TRUE, &p);
    HuxMaskedDebugPrint(kProgressMask, "Running Loopback with TSO enabled\n");
    // The status is kept while the offload mode is restored, so a failed run puts the mode back as
    // well.
    const HUX_STATUS status = brev::family::RunLoopback(Node, run, p, Stop);
    HuxMaskedDebugPrint(kProgressMask, "Loopback function returned %08x\n", status);
    (void)HuxSetOffloadMode(handle, saved);
    return status;
}

} // namespace ombrel_d_loopback

// Runs one pass on MAC types up to 10 and two on later ones, each with its own buffer split. With
// Extended set and TSO available, the last pass becomes the TSO run. Types 53 to 57 are handed
// over before any of this and never reach the buffer code.
HUX_STATUS _BrevOmbrelPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, BOOLEAN Phy, BOOLEAN Extended,
                                                       UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 mac_type = ombrel_d_loopback::MacType(Node);
    if (mac_type >= 53 && mac_type <= 57)
        return _BrevFaskerPerformPreconfiguredLoopbackTest(Node, Phy, Extended, Stop);
    const brev::family::PreconfiguredHooks& hooks = ombrel_d_loopback::kPreconfigured;
    HuxMaskedDebugPrint(hooks.EntryMask, "%s", hooks.Entry);
    const BREV_TXRX_PARAMETERS p = brev::family::PreconfiguredBlock(Node, hooks);
    const ombrel_d_loopback::Loopback run = brev::family::PickLoopback(Node, hooks, Phy != FALSE);

    // Only types below 62 have the register saved and written back. On later types this stays 0,
    // and the restore message prints that 0.
    UINT32 saved_pba = 0;
    if (mac_type < 62)
        (void)HuxReadMacRegister32(handle, ombrel_d_loopback::kPba, &saved_pba);
    const UINT32 passes = mac_type > 10 ? 2 : 1;
    const bool tso = Extended && HuxIsOffloadCapable(handle, ombrel_d_loopback::kTso);
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 pass = 0; pass < passes; ++pass) {
        if (passes == 2)
            (void)_BrevOmbrelSetPba(Node, pass == 1 ? TRUE : FALSE);
        // On type 30 with TSO, pass 0 is a plain run with little receive buffer and pass 1 a TSO
        // run with the most. On type 8 the single pass is itself the last, so the TSO run replaces
        // the plain one.
        if (tso && pass == passes - 1) {
            status = ombrel_d_loopback::RunWithTso(Node, run, mac_type >= 20, Stop);
        } else {
            status = brev::family::RunLoopback(Node, run, p, Stop);
            HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "Loopback function returned %08x\n", status);
        }
        // Matters only when a pass is still to come; a failure in the last pass simply falls out
        // of the loop. The break, not a return, keeps the buffer restore below in the path.
        if (status != HUX_SUCCESS && pass + 1 < passes) {
            HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask,
                                "Not running second pass because first pass failed 0x%08x - %s\n", status,
                                _BrevStatusText(status));
            break;
        }
    }
    if (!(Extended && status == HUX_SUCCESS && mac_type >= 52))
        HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "VMDq test not supported\n");
    HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "Restoring original PBA value of 0x%08x\n", saved_pba);
    if (mac_type < 62) {
        UINT32 now = 0;
        (void)HuxReadMacRegister32(handle, ombrel_d_loopback::kPba, &now);
        // Written only if the passes really changed the value.
        if (now != saved_pba)
            (void)HuxWriteMacRegister32(handle, ombrel_d_loopback::kPba, saved_pba);
    }
    return status;
}

// A single run without splitting the packet buffer. The loopback follows Phy directly, without the
// MacOnly check that the general path makes.
HUX_STATUS _BrevFaskerPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, BOOLEAN Phy, BOOLEAN Extended,
                                                       UINT32* Stop) {
    BREV_TXRX_PARAMETERS p;
    _BrevOmbrelBuildPreconfiguredParameters(Node, FALSE, &p);
    // Set here for every MAC type, while GigabitFrames does so only for types 53 to 57.
    p.MaxRandomPacketSize = 1024;
    const ombrel_d_loopback::Loopback run = Phy ? ombrel_d_loopback::Loopback::Phy : ombrel_d_loopback::Loopback::Mac;
    // The TSO run takes the place of the plain one and builds its own block, so p is not used on
    // this path. Advanced descriptors are always requested here.
    if (Extended && HuxIsOffloadCapable(Node->AdapterHandle, ombrel_d_loopback::kTso))
        return ombrel_d_loopback::RunWithTso(Node, run, true, Stop);
    const HUX_STATUS status = brev::family::RunLoopback(Node, run, p, Stop);
    HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "Loopback function returned %08x\n", status);
    return status;
}

HUX_STATUS _BrevOmbrelPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Phy, UINT32* Stop) {
    // Any nonzero Phy counts as true; comparing with 0 avoids losing high bits in a narrowing
    // cast.
    return _BrevOmbrelPerformPreconfiguredLoopbackTest(Node, Phy != 0 ? TRUE : FALSE, FALSE, Stop);
}

HUX_STATUS _BrevOmbrelPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Phy, UINT32* Stop) {
    return _BrevOmbrelPerformPreconfiguredLoopbackTest(Node, Phy != 0 ? TRUE : FALSE, TRUE, Stop);
}

// ---- external loopback -------------------------------------------------------------------

HUX_STATUS _BrevOmbrelSetupExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 Speed, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HUX_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    (void)HuxGetLinkSettings(handle, &settings);
    (void)HuxStartAdapter(handle);
    // Writes PHY register 0 twice, with 10 ms after each write; the two words differ only in bit
    // 15, set first and then cleared. The MAC register at 0 then has bits 8 and 9 cleared before
    // ctrl_bits is merged in, so an old speed value cannot linger: 0x341 becomes 0x41, and with
    // 0x1841 the result is 0x1841.
    auto force = [&](UINT16 reset_word, UINT16 speed_word, UINT32 ctrl_bits) {
        (void)HuxWritePhyRegister16(handle, 0, reset_word);
        HuxDelayMilliseconds(10);
        (void)HuxWritePhyRegister16(handle, 0, speed_word);
        HuxDelayMilliseconds(10);
        UINT32 ctrl = 0;
        (void)HuxReadMacRegister32(handle, 0x0000, &ctrl);
        (void)HuxWriteMacRegister32(handle, 0x0000, ctrl_bits | (ctrl & 0xFFFFFC00u) | (ctrl & 0xFFu));
    };
    // 1000 goes through a link reset in PHY loopback mode, while 100 and 10 are forced by register
    // writes.
    switch (Speed) {
    case 1000:
        settings.ForcedSpeedDuplex = 0x8000;
        settings.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
        (void)HuxResetLink(handle, &settings, nullptr);
        break;
    case 100:
        force(0xA100, 0x2100, 0x1941);
        break;
    case 10:
        force(0x8100, 0x0100, 0x1841);
        break;
    default:
        // The adapter has been started by now, but the units are not enabled and the statistics
        // are not cleared.
        return HUX_NOT_IMPLEMENTED;
    }
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    (void)BrevClearAdapterStatistics(Node);
    return HUX_SUCCESS;
}

namespace ombrel_d_loopback {

// MAC types 53 to 57 send their own frame format.
void ExternalBlock(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    const UINT32 mac_type = MacType(Node);
    if (mac_type >= 53 && mac_type <= 57)
        Block->PacketFormat = 0xFF030004u;
}

} // namespace ombrel_d_loopback

HUX_STATUS _BrevOmbrelPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 Speed, UINT32 Packets, CHAR* Text,
                                              UINT32* Stop) {
    // The frames go to the node's own address; the node's counters are
    // cleared in the node alone; the caller's stop word (or none) is the
    // run's; the link goes back as it was.
    static constexpr brev::family::ExternalHooks kHooks = {
        .ProgressMask = ombrel_d_loopback::kProgressMask,
        .ErrorMask = ombrel_d_loopback::kErrorMask,
        .Adjust = ombrel_d_loopback::ExternalBlock,
        .ClearStatistics = ombrel_d_loopback::ClearNodeStatistics,
        .OwnStopWord = false,
    };
    HUX_LINK_SETTINGS attempt = {};
    attempt.Size = 32;
    attempt.AutoNegEnabled = TRUE;
    // Each speed has its own code: 10 gives 2 and 100 gives 8. Any other value falls to 0x8000,
    // the code the 1000 setup above uses too.
    attempt.ForcedSpeedDuplex = Speed == 10 ? 2 : Speed == 100 ? 8 : 0x8000;
    attempt.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    return brev::family::ExternalLoopbackAtSpeed(Node, kHooks, Speed, attempt, Packets, Text, Stop);
}

// Runs the external loopback at 10, 100 and 1000 in that order, skipping speeds with no packets
// and stopping at the first failure. Counts must point at a BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS,
// since the cast cannot check it.
HUX_STATUS _BrevOmbrelExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop) {
    auto* counts = static_cast<BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS*>(Counts);
    // Rejected before Text is touched, so on this error the caller's buffer keeps its old content.
    if (counts == nullptr || (counts->Packets10 == 0 && counts->Packets100 == 0 && counts->Packets1000 == 0)) {
        HuxMaskedDebugPrint(0x810000, "Incorrect number of packets set for all supported speeds");
        return HUX_INVALID_PARAMETER;
    }
    CHAR* text = reinterpret_cast<CHAR*>(Text);
    if (text != nullptr)
        text[0] = '\0';
    // A local copy, so that dropping the 1000 run on MAC types up to 10 leaves the caller's counts
    // unchanged. The zero then takes that speed through the skip branch of the loop.
    UINT32 packets1000 = counts->Packets1000;
    if (ombrel_d_loopback::MacType(Node) <= 10) {
        HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask,
                            "Adapter does not support 1gb external loopback. Setting 1gb packet count to 0\n");
        packets1000 = 0;
    }
    struct Speed {
        UINT32 mbps;
        UINT32 packets;
        const char* name;
    };
    const Speed speeds[] = {
        {10, counts->Packets10, "10mbit"}, {100, counts->Packets100, "100mbit"}, {1000, packets1000, "1gbit"}};
    for (const Speed& speed : speeds) {
        if (speed.packets == 0) {
            HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask,
                                "External loopback at %s requested 0 packets - skipping.\n", speed.name);
            continue;
        }
        HuxMaskedDebugPrint(ombrel_d_loopback::kProgressMask, "External loopback at %s running.\n", speed.name);
        // All speeds share the one text buffer, which is emptied once before the loop and not
        // between speeds.
        const HUX_STATUS status = _BrevOmbrelPerformExternalLoopback(Node, speed.mbps, speed.packets, text, Stop);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(ombrel_d_loopback::kErrorMask, "External loopback at %s failed. Quitting\n",
                                speed.name);
            return status;
        }
    }
    return HUX_SUCCESS;
}
