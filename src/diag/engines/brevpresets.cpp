// The public tests offered without a parameter block: each builds a fixed
// block of its own, checks the adapter's capability where its test needs
// one and calls its slot; some run the slot again with other offload bits
// and packet formats, stopping at the first failure. The block values are
// the tests' definitions.
#include <cstring>

#include "brevengines.h"
#include "core/device_i.h"
#include "diag/brevdiag_internal.h"

namespace {

// These two masks pick the debug channel of a message: entry lines go out under the first, while
// test progress and the line of each run go out under the second.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kProgressMask = 0x100000;

// Gives the adapter's largest frame size as the upper random size of many blocks below. A failed
// query yields 0, so a value that the call may have written before failing is never used.
UINT32 MaxPacketSize(BREV_ADAPTER_NODE* node) {
    UINT32 size = 0;
    if (HuxGetMaxPacketSize(node->AdapterHandle, &size) != HUX_SUCCESS)
        size = 0;
    return size;
}

HUX_STATUS NotSupported() { return _BrevMakeCode(BREV_TEST_NOT_SUPPORTED); }

// Reads the adapter handle without a check, so callers must reject a null node first. The answer
// counts only when it equals TRUE exactly.
bool Capable(BREV_ADAPTER_NODE* node, HUX_OFFLOAD_CAPABILITIES bits) {
    return HuxIsOffloadCapable(node->AdapterHandle, bits) == TRUE;
}

// Builds a block on the stack from the offload preset and sets only the two random size bounds, in
// bytes. The preset turns random sizes on and leaves every field it doesn't name at zero,
// including the packet count, offload bits and packet format, so each test adds what it needs
// afterwards.
BREV_TXRX_PARAMETERS Standard(UINT32 min, UINT32 max) {
    BREV_TXRX_PARAMETERS p{};
    _BrevSetStandardOffloadPreset(&p);
    p.MinRandomPacketSize = min;
    p.MaxRandomPacketSize = max;
    return p;
}

// The VLAN presets: random sizes up to 4 bytes below the largest frame,
// missing frames tolerated, a hardware error or a bad write-back stops.
BREV_TXRX_PARAMETERS VlanPreset(BREV_ADAPTER_NODE* node) {
    // The 4 bytes equal the size of a VLAN tag, so a frame that gains a tag still fits the largest
    // frame. With a largest frame of 1518 bytes, the random sizes run from 64 to 1514.
    BREV_TXRX_PARAMETERS p = Standard(64, MaxPacketSize(node) - 4);
    p.PacketFormat = 0xFF020001u;
    p.ContinueOnMissingPacket = TRUE;
    p.StopOnHwStatError = TRUE;
    p.StopOnDescWbError = TRUE;
    p.HwStatErrorThreshold = 1;
    return p;
}

// Takes the block by value, so the slot gets the address of a private copy and nothing it writes
// there reaches the caller. The slot is a template argument, a pointer to a member of the function
// table, which lets each public test name its slot at compile time.
template <auto Slot>
HUX_STATUS RunSlot(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS p, HUX_LINK_SETTINGS* link, UINT32* stop) {
    return brev::CallSlot<Slot>(node, &p, link, stop);
}

// The default link settings in the node's preferred loopback mode, for the
// calls that take the link from the family when the caller gives none.
HUX_LINK_SETTINGS* DefaultLoopbackLink(BREV_ADAPTER_NODE* node, HUX_LINK_SETTINGS* link, HUX_LINK_SETTINGS* local) {
    // The caller's own settings win and are passed on untouched. Otherwise the result points at
    // the storage the caller supplied, which therefore has to outlive the slot call; callers
    // declare it in the scope of the call.
    if (link != nullptr)
        return link;
    (void)_BrevGetDefaultLinkSettings(node, local);
    // Set after the defaults are fetched, because the fetch fills the same structure and could
    // overwrite an earlier value.
    local->LoopbackMode = node->PreferredLoopbackMode;
    return local;
}

// One pass of a multi-run test: the progress line to print, the packet format to switch to and the
// complete offload word for the block.
struct Run {
    const char* line;
    UINT32 format; // 0: left as it is
    HUX_OFFLOAD_CAPABILITIES offloads;
};

// Runs a slot once per run of the list with the run's offload bits (and
// format), stopping at the first failure.
template <auto Slot>
HUX_STATUS RunSequence(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS p, HUX_LINK_SETTINGS* link, UINT32* stop,
                       const Run* runs, UINT32 count) {
    // Success is the starting value, so an empty list counts as passed. A failure ends the loop
    // through its condition and is returned as it came from the slot.
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < count && status == HUX_SUCCESS; ++i) {
        HuxMaskedDebugPrint(kProgressMask, "%s", runs[i].line);
        // One block serves all the runs, so a format of 0 keeps what the previous run used, not
        // necessarily what the caller first put in. Lists that mix zero and nonzero formats depend
        // on their order.
        if (runs[i].format != 0)
            p.PacketFormat = runs[i].format;
        // The word is replaced, not combined with the last one. A run that needs a base bit as
        // well must carry it itself, as 0x11000000 does in the RSS list: 0x10000000 plus
        // 0x1000000.
        p.EnableOffloads = runs[i].offloads;
        status = brev::CallSlot<Slot>(node, &p, link, stop);
    }
    return status;
}

// True only if all three bits 0x10000000, 0x20000000 and 0x40000000 are present. A capability word
// of 0x30000000 masks to 0x30000000, which differs from 0x70000000, and so fails.
bool AllCtsSia(HUX_OFFLOAD_CAPABILITIES capabilities) { return (capabilities & 0x70000000u) == 0x70000000u; }

// Shared body of the receive and transmit checksum tests. The first run always takes place; the
// other three are added together or not at all, depending on the adapter's capability word.
template <auto Slot>
HUX_STATUS RunChecksumOffload(BREV_ADAPTER_NODE* node, HUX_LINK_SETTINGS* link, UINT32* stop, const Run (&runs)[4],
                              bool keep_mode) {
    if (node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = Standard(64, MaxPacketSize(node));
    p.PacketsToSend = 15000;
    // With one run the test sends 15000 packets. With four runs it sends 3500 in each, 14000 in
    // total, so the longer list costs about the same traffic.
    UINT32 count = 1;
    if (AllCtsSia(HuxGetOffloadCapabilities(node->AdapterHandle))) {
        p.PacketsToSend = 3500;
        count = 4;
    }
    // Read before the first run, since the slot may change the mode. The restore further down
    // happens after a failed run too, because the sequence returns its status instead of leaving
    // this function early.
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(node->AdapterHandle);
    const HUX_STATUS status = RunSequence<Slot>(node, p, link, stop, runs, count);
    if (keep_mode)
        (void)HuxSetOffloadMode(node->AdapterHandle, saved);
    return status;
}

// Shared body of the two SCTP checksum tests. The caller passes the capability bit to ask for and
// a list whose first run needs only that bit, while the second and third add 0x10000000 and
// 0x40000000.
template <auto Slot>
HUX_STATUS RunSctpOffload(BREV_ADAPTER_NODE* node, HUX_LINK_SETTINGS* link, UINT32* stop,
                          HUX_OFFLOAD_CAPABILITIES capability, const Run (&runs)[3]) {
    // The order matters: the capability query reads the node, so the null test has to come first.
    // A null node, a null stop word and a missing capability all give the same answer here, unlike
    // in the other tests.
    if (node == nullptr || stop == nullptr || !Capable(node, capability))
        return HUX_NOT_IMPLEMENTED;
    BREV_TXRX_PARAMETERS p = Standard(64, 1008);
    p.AcceptBroadcastPackets = TRUE;
    const HUX_OFFLOAD_CAPABILITIES capabilities = HuxGetOffloadCapabilities(node->AdapterHandle);
    // Both extra bits are needed for the longer list. An adapter with only 0x10000000 gets the
    // first run alone, even though it could match the second entry.
    const bool three = (capabilities & 0x10000000u) != 0 && (capabilities & 0x40000000u) != 0;
    return RunSequence<Slot>(node, p, link, stop, runs, three ? 3 : 1);
}

// The tunnel offload tests keep the adapter's offload mode as it was.
template <auto Slot> HUX_STATUS RunTunnelOffload(BREV_ADAPTER_NODE* node, HUX_LINK_SETTINGS* link, UINT32* stop) {
    if (node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = Standard(64, MaxPacketSize(node));
    p.PacketsToSend = 15000;
    // The mode is saved before the slot runs and written back whatever status the slot gives, so a
    // failed tunnel test leaves no changed mode behind for the next test.
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(node->AdapterHandle);
    const HUX_STATUS status = RunSlot<Slot>(node, p, link, stop);
    (void)HuxSetOffloadMode(node->AdapterHandle, saved);
    return status;
}

// Shared body of the VXLAN and NVGRE filter tests, which differ only in the slot. Random sizes
// start at 74 bytes instead of 64, and broadcast frames are accepted.
template <auto Slot> HUX_STATUS RunTunnelFilter(BREV_ADAPTER_NODE* node, HUX_LINK_SETTINGS* link, UINT32* stop) {
    if (node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = Standard(74, MaxPacketSize(node));
    p.AcceptBroadcastPackets = TRUE;
    return RunSlot<Slot>(node, p, link, stop);
}

// The preconfigured rule: a stop word is needed and must not already ask
// to stop.
bool Refused(BREV_ADAPTER_NODE* node, const UINT32* stop) { return node == nullptr || stop == nullptr || *stop == 1; }

// Prints the line that tells a reader of the log that the family had no test of its own and the
// common loopback runs instead. The result is always success and callers drop it.
HUX_STATUS Generic(const char* line) {
    HuxMaskedDebugPrint(kProgressMask, "%s", line);
    return HUX_SUCCESS;
}

// Returned by value, so each caller owns its block and may change fields, as the TSO test does,
// without affecting other tests.
BREV_TXRX_PARAMETERS LoopbackPreset() {
    BREV_TXRX_PARAMETERS p{};
    _BrevSetStandardLoopbackPreset(&p);
    return p;
}

// Asks the adapter family for its own preconfigured loopback: kind 0 is used by the MAC test and
// kind 1 by the PHY test. An empty slot and a slot that itself answers not implemented look the
// same to the callers, and both lead to the generic loopback.
HUX_STATUS PreconfiguredSlot(BREV_ADAPTER_NODE* node, UINT32 kind, UINT32* stop) {
    const auto slot = node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest;
    return slot != nullptr ? slot(node, kind, stop) : HUX_NOT_IMPLEMENTED;
}

} // namespace

// Clears the whole block before setting its fields, so anything a caller stored earlier is lost.
// Call this first and adjust afterwards. The pointer is not checked.
void _BrevSetStandardOffloadPreset(BREV_TXRX_PARAMETERS* Parameters) {
    std::memset(Parameters, 0, sizeof(*Parameters));
    Parameters->ClearStatsCounts = TRUE;
    Parameters->VerifyReceiveData = TRUE;
    Parameters->GenerateRandomPacketData = TRUE;
    Parameters->GenerateRandomPayloadData = TRUE;
    Parameters->GenerateRandomPacketSize = TRUE;
    Parameters->ConfirmEveryTransmit = TRUE;
    Parameters->DontResetAdapter = FALSE;
    Parameters->PacketSize = 1008;
    Parameters->PacketVerifyPercentage = 100;
}

// Like the offload preset it wipes the block first, but the result is complete enough to run as it
// stands: 50000 packets of 100 to 1024 random bytes. Missing packets are tolerated, while one
// hardware status error or a bad descriptor write-back ends the run.
void _BrevSetStandardLoopbackPreset(BREV_TXRX_PARAMETERS* Parameters) {
    std::memset(Parameters, 0, sizeof(*Parameters));
    Parameters->PacketsToSend = 50000;
    Parameters->PacketSize = 1008;
    Parameters->ClearStatsCounts = TRUE;
    Parameters->VerifyReceiveData = TRUE;
    Parameters->GenerateRandomPacketData = TRUE;
    Parameters->GenerateRandomPayloadData = TRUE;
    Parameters->GenerateRandomPacketSize = TRUE;
    Parameters->ConfirmEveryTransmit = TRUE;
    Parameters->ContinueOnMissingPacket = TRUE;
    Parameters->StopOnHwStatError = TRUE;
    Parameters->StopOnDescWbError = TRUE;
    Parameters->HwStatErrorThreshold = 1;
    Parameters->PacketVerifyPercentage = 100;
    Parameters->PacketFormat = 0xFF020001u;
    Parameters->MinRandomPacketSize = 100;
    Parameters->MaxRandomPacketSize = 1024;
}

// ---- offload and filter tests ------------------------------------------------------------------------

HUX_STATUS BrevTestWakeUpFilters(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    // The stop word is compulsory here, though most of the tests below pass a null one on to their
    // slot. No link settings are taken from the caller, so the slot receives null for them.
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p{};
    p.ClearStatsCounts = TRUE;
    p.AcceptBroadcastPackets = TRUE;
    p.PacketSize = 1008;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestWakeUpFilters>(Node, p, nullptr, Stop);
}

// Random sizes run from 512 to 4096 bytes and the standard preset is otherwise unchanged. No
// capability is asked for, so an adapter without this test is told apart only by its slot.
HUX_STATUS BrevTestNfsPacketIdentification(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestNfsPacketIdentification>(Node, Standard(512, 4096),
                                                                                   LinkSettings, Stop);
}

HUX_STATUS BrevTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = Standard(64, 4096);
    p.PacketFormat = 0xFF030001u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestMultipleRxQueues>(Node, p, LinkSettings, Stop);
}

// Runs the same block as the receive queue test, 64 to 4096 bytes in format 0xFF030001, through a
// different slot. A change meant for both has to be made in both places.
HUX_STATUS BrevTestDceArbiters(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = Standard(64, 4096);
    p.PacketFormat = 0xFF030001u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestDceArbiters>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestVMDqSupportInHw(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = Standard(64, 4096);
    p.PacketFormat = 0xFF190001u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestVMDqSupportInHw>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestPortVlan(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering: %s\n", "BrevTestPortVlan");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS p = VlanPreset(Node);
    // Calls the slot directly because this one takes a plain 32-bit value where the common helper
    // passes link settings.
    return brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestPortVlan>(Node, &p, Value, Stop);
}

HUX_STATUS BrevTestVlan(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering: %s\n", "BrevTestVlan");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestVlan>(Node, VlanPreset(Node), LinkSettings, Stop);
}

HUX_STATUS BrevTestVxlanFiltering(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return RunTunnelFilter<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestVxlanFiltering>(Node, LinkSettings, Stop);
}

HUX_STATUS BrevTestNvgreFiltering(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return RunTunnelFilter<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestNvgreFiltering>(Node, LinkSettings, Stop);
}

HUX_STATUS BrevTestVxlanOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return RunTunnelOffload<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestVxlanOffload>(Node, LinkSettings, Stop);
}

HUX_STATUS BrevTestNvgreOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return RunTunnelOffload<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestNvgreOffload>(Node, LinkSettings, Stop);
}

// Checks the node, then the capability, and only then builds the block, because both the
// capability query and the frame size query need the adapter handle. The bit asked for, 0x2000000,
// is also the one enabled in the block, and the two must stay equal.
HUX_STATUS BrevTestFlowDirectorOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Capable(Node, 0x2000000u))
        return NotSupported();
    BREV_TXRX_PARAMETERS p = Standard(74, MaxPacketSize(Node));
    p.AcceptBroadcastPackets = TRUE;
    p.EnableOffloads = 0x2000000u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestFlowDirectorOffload>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestFcoeTxRxFeatures(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Capable(Node, 0x800000u))
        return NotSupported();
    BREV_TXRX_PARAMETERS p = Standard(64, 1008);
    p.AcceptBroadcastPackets = TRUE;
    p.EnableOffloads = 0x800000u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestFcoeTxRxFeatures>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestTimeSyncOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Capable(Node, 0x10000u))
        return NotSupported();
    BREV_TXRX_PARAMETERS p = Standard(64, 1400);
    p.EnableOffloads = 0x10000u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTimeSyncOffload>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestIpSecTsoOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The query covers two bits at once, 0x8000 and 0x2000; the first is the bit that the plain
    // IPsec test asks for. The block keeps its offload word at 0, so the slot gets no offload bits
    // from here.
    if (!Capable(Node, 0xA000u))
        return NotSupported();
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestIpSecTsoOffload>(Node, Standard(91, 1842), LinkSettings,
                                                                           Stop);
}

HUX_STATUS BrevTestBcnTx(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Capable(Node, 0x80000u))
        return NotSupported();
    BREV_TXRX_PARAMETERS p = Standard(64, 1842);
    p.EnableOffloads = 0x80000u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestBcnTx>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestIpSecOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Capable(Node, 0x8000u))
        return NotSupported();
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestIpSecOffload>(Node, Standard(91, 1842), LinkSettings, Stop);
}

HUX_STATUS BrevTestMacSecOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The bit is used only to decide whether the test may run. It isn't copied into the block, so
    // the slot sees an offload word of 0 and has the packet format to go by.
    if (!Capable(Node, 0x4000u))
        return NotSupported();
    BREV_TXRX_PARAMETERS p = Standard(64, 1842);
    p.PacketFormat = 0xFF060001u;
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestMacSecOffload>(Node, p, LinkSettings, Stop);
}

HUX_STATUS BrevTestTupleOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Either of the two capability bits is enough to run; only an adapter with neither is reported
    // as unsupported.
    if (!Capable(Node, 0x4000000u) && !Capable(Node, 0x40000u))
        return NotSupported();
    BREV_TXRX_PARAMETERS p = Standard(74, MaxPacketSize(Node));
    p.EnableOffloads = 0x4000000u;
    // Stays alive until the slot returns, which is needed because the link pointer handed to the
    // slot refers to it when the caller gave no settings.
    HUX_LINK_SETTINGS local{};
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTupleOffload>(
        Node, p, DefaultLoopbackLink(Node, LinkSettings, &local), Stop);
}

// Another public name for the tuple test, with the same checks, block and slot.
HUX_STATUS BrevTest5TupleOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return BrevTestTupleOffload(Node, LinkSettings, Stop);
}

HUX_STATUS BrevTestRscOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Capable(Node, 0x20000u))
        return NotSupported();
    (void)HuxResetAdapter(Node->AdapterHandle);
    // Built from zero instead of from the standard preset: frames have a fixed size of 1800 bytes,
    // and received data is not verified. The adapter was reset just above, so the block asks for
    // no second reset.
    BREV_TXRX_PARAMETERS p{};
    p.PacketSize = 1800;
    p.ClearStatsCounts = TRUE;
    p.GenerateRandomPacketData = TRUE;
    p.GenerateRandomPayloadData = TRUE;
    p.ConfirmEveryTransmit = TRUE;
    p.DontResetAdapter = TRUE;
    p.ContinueOnMissingPacket = TRUE;
    p.StopOnHwStatError = TRUE;
    p.StopOnDescWbError = TRUE;
    p.HwStatErrorThreshold = 1;
    p.PacketFormat = 0xFF060001u;
    p.EnableOffloads = 0x20000u;
    HUX_LINK_SETTINGS local{};
    return RunSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestRscOffload>(
        Node, p, DefaultLoopbackLink(Node, LinkSettings, &local), Stop);
}

// ---- tests that run their slot more than once ----------------------------------------------------------

HUX_STATUS BrevTestRss(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Reading the base bit here lets the first run go ahead without another check; the three
    // optional bits are looked at one by one below.
    if (!Capable(Node, 0x1000000u))
        return NotSupported();
    const HUX_OFFLOAD_CAPABILITIES capabilities = HuxGetOffloadCapabilities(Node->AdapterHandle);
    // Four entries are enough for the base run and one for each optional bit, so the count can't
    // pass the end. Capabilities of 0x51000000 give three runs with offload words 0x1000000,
    // 0x11000000 and 0x41000000, packed without a gap for the missing CTSL3 run.
    Run runs[4] = {{"Testing RSS offload.....\n", 0, 0x1000000u}};
    UINT32 count = 1;
    if ((capabilities & 0x10000000u) != 0)
        runs[count++] = {"Testing CTSL2 RSS offload.....\n", 0, 0x11000000u};
    if ((capabilities & 0x20000000u) != 0)
        runs[count++] = {"Testing CTSL3 RSS offload.....\n", 0, 0x21000000u};
    if ((capabilities & 0x40000000u) != 0)
        runs[count++] = {"Testing SIA RSS offload.....\n", 0, 0x41000000u};
    return RunSequence<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestRss>(Node, Standard(74, MaxPacketSize(Node)),
                                                                   LinkSettings, Stop, runs, count);
}

HUX_STATUS BrevTestSctpTxCrcOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    static constexpr Run kRuns[3] = {
        {"Testing SCTP IPV4 Tx checksum offload.....\n", 0, 0x200000u},
        {"Testing CTSL2 SCTP IPV4 Tx checksum offload.....\n", 0, 0x10200000u},
        {"Testing SIA SCTP IPV4 RX checksum offload.....\n", 0, 0x40200000u},
    };
    return RunSctpOffload<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestSctpTxCrcOffload>(Node, LinkSettings, Stop, 0x200000u,
                                                                                   kRuns);
}

HUX_STATUS BrevTestSctpRxCrcOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    static constexpr Run kRuns[3] = {
        {"Testing SCTP IPV4 RX checksum offload.....\n", 0, 0x400000u},
        {"Testing CTSL2 SCTP IPV4 RX checksum offload.....\n", 0, 0x10400000u},
        {"Testing SIA SCTP IPV4 RX checksum offload.....\n", 0, 0x40400000u},
    };
    return RunSctpOffload<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestSctpRxCrcOffload>(Node, LinkSettings, Stop, 0x400000u,
                                                                                   kRuns);
}

HUX_STATUS BrevTestRxChecksumOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Each run names its own packet format here, so frames change together with the offload bit.
    // The table is static because the runs are passed on by reference, and its length of four is
    // part of the helper's signature.
    static constexpr Run kRuns[4] = {
        {"Testing IPV4 RX checksum offload.....\n", 0xFF1F0001u, 0x10u},
        {"Testing CTSL2 IPV4 RX checksum offload.....\n", 0xFF2D0001u, 0x10000000u},
        {"Testing CTSL3 IPV4 RX checksum offload.....\n", 0xFF2E0001u, 0x20000000u},
        {"Testing SIA IPV4 RX checksum offload.....\n", 0xFF2F0001u, 0x40000000u},
    };
    // The false argument means that the offload mode is not put back after this test, whereas the
    // transmit test below asks for that.
    return RunChecksumOffload<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestRxChecksumOffload>(Node, LinkSettings, Stop, kRuns,
                                                                                        false);
}

HUX_STATUS BrevTestTxChecksumOffload(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // All formats are 0, so the block's format stays at the preset's zero through all four runs
    // and only the offload word changes.
    static constexpr Run kRuns[4] = {
        {"Testing IPV4/TCP/UDP TX checksum offload.....\n", 0, 0x1u},
        {"Testing CTSL2 IPV4/TCP/UDP TX checksum offload.....\n", 0, 0x10000000u},
        {"Testing CTSL3 IPV4/TCP/UDP TX checksum offload.....\n", 0, 0x20000000u},
        {"Testing SIA IPV4/TCP/UDP TX checksum offload.....\n", 0, 0x40000000u},
    };
    return RunChecksumOffload<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTxChecksumOffload>(Node, LinkSettings, Stop, kRuns,
                                                                                        true);
}

// Drives the adapter itself instead of leaving that to the slot: for each index it starts the
// adapter, sets up the link, sends one 60-byte packet through the slot and restores the link. The
// stop word is cleared before the arguments are checked.
HUX_STATUS BrevTestBcnRx(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32 Selector, UINT32* Stop) {
    brev::ClearStop(Stop);
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS p{};
    p.ClearStatsCounts = TRUE;
    p.ConfirmEveryTransmit = TRUE;
    p.PacketSize = 60;
    p.PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
    p.PacketCountLimit = 100;
    p.PacketsToSend = 1;
    p.PacketsToReceive = 1;
    // Used as a probe with all arguments zero. Only the not implemented answer ends the test;
    // other failures are ignored, and the reset that follows gives the loop a fresh start.
    if (HuxEnableEth2FilterRx(handle, 0, 0, 0, 0) == HUX_NOT_IMPLEMENTED)
        return HUX_NOT_IMPLEMENTED;
    (void)HuxResetAdapter(handle);
    // A selector of 0 or 1 tests index 4 alone. Any larger one tests indexes 0 to 7, eight passes
    // at most, as the first failure ends the loop.
    const UINT32 first = Selector > 1 ? 0 : 4;
    const UINT32 last = Selector > 1 ? 7 : 4;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 index = first; index <= last && status == HUX_SUCCESS; ++index) {
        Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
        (void)BrevClearAdapterStatistics(Node);
        (void)_BrevStartAdapterForTest(Node, &p, LinkSettings, TRUE);
        // The link is touched only when the caller gave no settings. The current settings are
        // read, the loopback mode is remembered and replaced by the preferred one, and the same
        // structure is later used to put the old mode back. The delay gives the link time to
        // settle before the packet goes out.
        HUX_LINK_SETTINGS link{};
        HUX_LOOPBACK_MODE remembered = HUX_LOOPBACK_MODE_NONE;
        const bool changed = LinkSettings == nullptr;
        if (changed) {
            link.Size = sizeof(link);
            (void)HuxGetLinkSettings(handle, &link);
            remembered = link.LoopbackMode;
            link.LoopbackMode = Node->PreferredLoopbackMode;
            (void)HuxResetLink(handle, &link, nullptr);
            HuxDelayMilliseconds(100);
        }
        status = brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestBcnRx>(Node, &p, index, Stop);
        Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
        // Runs after a failing slot too, since the loop condition is checked only afterwards.
        // Without it the adapter would stay in loopback after the test.
        if (changed) {
            link.LoopbackMode = remembered;
            (void)HuxResetLink(handle, &link, nullptr);
        }
    }
    (void)HuxStopAdapter(handle);
    return status;
}

// Uses an allocated block, so every path after the allocation has to reach the common end, where
// the adapter is stopped and the block is freed.
HUX_STATUS BrevTestIovTransmitAndReceive(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = BrevAllocateTxrxParametersStructure(1);
    if (p == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 format = p->PacketFormat;
    _BrevSetStandardOffloadPreset(p);
    p->PacketFormat = format;
    p->StopOnHwStatError = TRUE;
    p->StopOnDescWbError = TRUE;
    p->ContinueOnMissingPacket = FALSE;
    p->PacketsToSend = 500;
    p->DiagTestMaxMissingPackets = 10;
    p->PacketFormat = 0xFF020001u;
    p->MinRandomPacketSize = 64;
    p->MaxRandomPacketSize = 1500;
    p->HwStatErrorThreshold = 1;
    // Setup failures are collected here instead of returned at once. The remaining steps still run
    // and log their own lines, and one not ready answer covers them all.
    bool ready = true;
    if (HuxResetAdapter(handle) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x800, "BrevTestIovTransmitAndReceive: Adapter reset failed\n");
        ready = false;
    }
    struct Step {
        HUX_STATUS status;
        const char* line;
    };
    // The calls are made while the array is being initialized, from top to bottom: transmit unit,
    // receive unit, then the two descriptor types. The loop below only reads the results, so
    // moving an entry changes the order of hardware setup.
    const Step steps[] = {
        {HuxSetTransmitUnit(handle, TRUE), "BrevTestIovTransmitAndReceive: Could not enable transmit unit\n"},
        {HuxSetReceiveUnit(handle, TRUE), "BrevTestIovTransmitAndReceive: Could not enable receive unit\n"},
        {HuxSetTxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(1)),
         "BrevTestIovTransmitAndReceive: Could not set transmit descriptor type\n"},
        {HuxSetRxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(1)),
         "BrevTestIovTransmitAndReceive: Could not set receive descriptor type\n"},
    };
    for (const Step& step : steps) {
        if (step.status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(0x18, "%s", step.line);
            ready = false;
        }
    }
    HUX_STATUS status;
    if (!ready) {
        status = _BrevMakeCode(BREV_ADAPTER_NOT_READY);
    } else {
        status = _BrevGenericTestTransmitAndReceiveLockStep(Node, p, Node->PermanentNetAddress, 0, nullptr, Stop);
        // A failed first run gets one more chance after a reset, and only the second result is
        // returned. Both runs share the stop word, so a stop request raised in the first is still
        // there for the second.
        if (status != HUX_SUCCESS) {
            (void)HuxResetAdapter(handle);
            status = _BrevGenericTestTransmitAndReceiveLockStep(Node, p, Node->PermanentNetAddress, 0, nullptr, Stop);
        }
    }
    (void)HuxStopAdapter(handle);
    HUX_FREE(p);
    return status;
}

// ---- preconfigured loopback tests ------------------------------------------------------------------------

HUX_STATUS BrevPreconfiguredMacLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Refused(Node, Stop))
        return HUX_INVALID_PARAMETER;
    // The family's own test has priority. Its failures are returned as they are; only a not
    // implemented answer goes on to the generic MAC loopback.
    const HUX_STATUS status = PreconfiguredSlot(Node, 0, Stop);
    if (status != HUX_NOT_IMPLEMENTED)
        return status;
    (void)Generic("Using generic preconfigured MAC loopback\n");
    return BrevTestMacLoopback(Node, LoopbackPreset(), nullptr, 0, nullptr, Stop);
}

HUX_STATUS BrevPreconfiguredPhyLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Refused(Node, Stop))
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = PreconfiguredSlot(Node, 1, Stop);
    if (status != HUX_NOT_IMPLEMENTED)
        return status;
    (void)Generic("Using generic preconfigured PHY loopback\n");
    // A nonzero media type sends the generic case to the transceiver loopback, zero to the PHY
    // loopback. Both run the same preset.
    if (HuxGetMediaType(Node->AdapterHandle) != 0)
        return BrevTestTcvrLoopback(Node, LoopbackPreset(), nullptr, 0, nullptr, Stop);
    return BrevTestPhyLoopback(Node, LoopbackPreset(), nullptr, 0, nullptr, Stop);
}

// Has no family slot to ask, so it runs the common loopback straight away, as the switch variant
// below does.
HUX_STATUS BrevPreconfiguredPcsPhyLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Refused(Node, Stop))
        return HUX_INVALID_PARAMETER;
    (void)Generic("Using generic preconfigured PHY PCS loopback\n");
    return BrevTestPcsPhyLoopback(Node, LoopbackPreset(), nullptr, 0, nullptr, Stop);
}

HUX_STATUS BrevPreconfiguredSwitchLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Refused(Node, Stop))
        return HUX_INVALID_PARAMETER;
    (void)Generic("Using generic preconfigured Switch loopback\n");
    return BrevTestSwitchLoopback(Node, LoopbackPreset(), nullptr, 0, nullptr, Stop);
}

HUX_STATUS BrevPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Chooses the test from the node's preferred mode. The stop word is not checked here because
    // each chosen test refuses a null one, or one already set to 1, by itself.
    switch (Node->PreferredLoopbackMode) {
    case HUX_LOOPBACK_MODE_PHY:
    case HUX_LOOPBACK_MODE_TRANSCEIVER:
        return BrevPreconfiguredPhyLoopbackTest(Node, Stop);
    case HUX_LOOPBACK_MODE_SWITCH:
        HuxMaskedDebugPrint(kProgressMask, "And here comes the Switch loopback test...\n");
        return BrevPreconfiguredSwitchLoopbackTest(Node, Stop);
    // Every mode not named above, including none, ends up at the MAC loopback, but only if the
    // adapter lists that test as supported.
    default:
        if (BrevIsTestSupported(Node, BREV_TEST_ID_MAC_LOOPBACK) == TRUE)
            return BrevPreconfiguredMacLoopbackTest(Node, Stop);
        return HUX_NOT_IMPLEMENTED;
    }
}

HUX_STATUS BrevPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The switch mode has no extended test of its own, so it takes the MAC path below, unlike in
    // the plain loopback choice.
    if (Node->PreferredLoopbackMode == HUX_LOOPBACK_MODE_PHY ||
        Node->PreferredLoopbackMode == HUX_LOOPBACK_MODE_TRANSCEIVER)
        return BrevPreconfiguredExtendedPhyLoopbackTest(Node, Stop);
    if (BrevIsTestSupported(Node, BREV_TEST_ID_MAC_LOOPBACK) == TRUE)
        return BrevPreconfiguredExtendedMacLoopbackTest(Node, Stop);
    return HUX_NOT_IMPLEMENTED;
}

// Prepares the adapter by hand, then lets the common loopback engine send. Reset comes first, then
// the offload mode and the descriptor type, since a reset after them could undo both.
HUX_STATUS BrevPreconfiguredTsoTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Refused(Node, Stop))
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxResetAdapter(handle);
    // Taken after the reset, so what is restored at the end is the mode the adapter had once
    // reset. The restore happens after a failed loopback too.
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(handle);
    (void)HuxSetOffloadMode(handle, HUX_OFFLOAD_TSO);
    (void)HuxSetTxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(1));
    BREV_TXRX_PARAMETERS p = LoopbackPreset();
    p.PacketFormat = 0xFF060001u;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = MaxPacketSize(Node);
    p.PacketVerifyPercentage = 0;
    // Keeps the engine from resetting the adapter, which would put the offload mode and descriptor
    // type set above at risk.
    p.DontResetAdapter = TRUE;
    p.EnableOffloads = HUX_OFFLOAD_TSO;
    const HUX_STATUS status = BrevTestLoopback(Node, p, nullptr, 0, nullptr, Stop);
    (void)HuxSetOffloadMode(handle, saved);
    return status;
}
