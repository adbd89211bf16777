// The public traffic calls that reach the engines through the node's
// slots: transmit, transmit and receive, lock-step, responder and sender,
// the loopback calls, the link, flash and bit-error-rate transmit calls,
// and the network tests against a responder on the wire. The calls that
// take the parameter block by value run on their own copy.
#include <cstring>

#include "brevengines.h"
#include "brevstall.h"
#include "core/device_i.h"
#include "diag/brevdiag_internal.h"

using brev::ClearStop;

namespace {

// These masks choose which debug output a line goes to. kErrorMask is kFailureMask and
// kProgressMask together (0x800000 | 0x100000 = 0x900000), so a change to either of those should
// be carried over to it.
constexpr UINT32 kPathMask = 0x18;
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kFailureMask = 0x800000;
constexpr UINT32 kErrorMask = 0x900000;

// Runs a slot with the node's test status at 1 while it runs.
template <auto Slot, typename... Args> HUX_STATUS WithStatus(BREV_ADAPTER_NODE* node, Args... args) {
    // Slot is a template argument, so each caller names its member of the function table at
    // compile time. The arguments are copied, but most of them are pointers, so the slot still
    // works on the caller's objects.
    return brev::CallSlotWithStatus<Slot>(node, args...);
}

// Both results are dropped, so a refused queue number does not stop the test. The node is
// dereferenced here without a check, so callers must reject a null node first.
void SetQueues(BREV_ADAPTER_NODE* node, const BREV_TXRX_PARAMETERS& p) {
    (void)HuxSetCurrentTxQueue(node->AdapterHandle, static_cast<UINT32>(p.TxQueueNumber));
    (void)HuxSetCurrentRxQueue(node->AdapterHandle, static_cast<UINT32>(p.RxQueueNumber));
}

// The start text is printed through "%s" and takes no arguments. The end text is itself a format
// for brev::LogEnd and needs a %08x for the code followed by a %s for its text.
struct LoopbackLines {
    const char* start; // nullptr: none
    const char* end;   // nullptr: none
};

// The steps every loopback call shares around its slot call.
template <typename Call>
HUX_STATUS RunLoopback(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS& p, UINT32* stop, const LoopbackLines& lines,
                       Call call) {
    // Printed ahead of the node check, so a call with a null node still logs its beginning but no
    // ending.
    if (lines.start != nullptr)
        HuxMaskedDebugPrint(kProgressMask, "%s", lines.start);
    // Done before the node is checked, so the caller's flag is reset even when the call is then
    // rejected.
    ClearStop(stop);
    if (node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Only the exact value TRUE keeps the adapter from being reset; any other value, nonzero ones
    // included, lets the reset happen.
    if (p.DontResetAdapter != TRUE)
        (void)HuxResetAdapter(node->AdapterHandle);
    SetQueues(node, p);
    // The status is raised and lowered here, which is why the callables use CallSlot and not
    // CallSlotWithStatus. A new early return between this line and the IDLE assignment would leave
    // the node marked as running.
    node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    // The verification check after the slot call reads the node's total of DataVerifyFailures, not
    // the increase during this run. Failures still counted from earlier runs therefore turn this
    // run into a failure too.
    if (p.ClearStatsCounts == TRUE)
        (void)BrevClearAdapterStatistics(node);
    HUX_STATUS status = call();
    // A run whose frames failed their byte comparison failed, whatever its
    // engine answered.
    if (p.VerifyReceiveData == TRUE && node->DiagsStats.DataVerifyFailures != 0)
        status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    // Lowered only after the failure counter has been read, so someone who waits for IDLE sees
    // counters that this call has finished judging.
    node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    if (lines.end != nullptr)
        brev::LogEnd(lines.end, status);
    return status;
}

// The lambda captures by reference, which holds because RunLoopback calls it before returning and
// does not store it. With a null node RunLoopback returns before the lambda runs, so the slot is
// not looked up through a null pointer. The slot receives the address of p, which is the public
// call's own copy.
template <auto Slot>
HUX_STATUS RunLoopbackSlot(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS& p, HUX_LINK_SETTINGS* link, UINT16 length,
                           UINT8* data, UINT32* stop, const LoopbackLines& lines) {
    return RunLoopback(node, p, stop, lines,
                       [&]() { return brev::CallSlot<Slot>(node, &p, link, length, data, stop); });
}

// One row of the multispeed test. The rows are ordered by speed and not by bit value: 0x400 and
// 0x800 stand before 0x80, so sorting them by bit would change the order of the runs.
struct NetworkSpeed {
    HUX_SPEED_DUPLEX bit;
    // Used when the caller passes 0 as the packet count.
    UINT32 default_packets;
    // A format string that must hold exactly one %d, for the packet count.
    const char* line;
    // When true, the speed is written to ForcedSpeedDuplex as well as to the advertised speeds.
    // The 2.5 gb and 5 gb rows need this.
    bool forced;
};
// The strict network test's speeds, lowest first.
constexpr NetworkSpeed kNetworkSpeeds[10] = {
    {0x1, 2000, "Network test linking at 10 mbit half sending %d packets\n", false},
    {0x2, 2000, "Network test linking at 10 mbit full sending %d packets\n", false},
    {0x4, 5000, "Network test linking at 100 mbit half sending %d packets\n", false},
    {0x8, 5000, "Network test linking at 100 mbit full sending %d packets\n", false},
    {0x20, 15000, "Network test linking at 1gb full sending %d packets\n", false},
    {0x400, 15000, "Network test linking at 2.5 gb full sending %d packets\n", true},
    {0x800, 15000, "Network test linking at 5 gb full sending %d packets\n", true},
    {0x80, 15000, "Network test linking at 10 gb full sending %d packets\n", false},
    {0x100, 30000, "Network test linking at 20 gb full sending %d packets\n", false},
    {0x200, 60000, "Network test linking at 40 gb full sending %d packets\n", false},
};

} // namespace

// ---- traffic calls -----------------------------------------------------------------------------

HUX_STATUS BrevTestTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, HUX_LINK_SETTINGS* LinkSettings,
                            UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kPathMask, "Entering BrevTestTransmit\n");
    // The low 16 bits of the format select the kind of frame, and kind 3 needs bytes from the
    // caller. For example 0xFF010003 & 0xFFFF is 3, so a null Data or a zero DataLength is
    // refused. This happens before the stop flag is cleared, so a refused call leaves the flag as
    // it was.
    if ((Parameters.PacketFormat & 0xFFFF) == 3 && (Data == nullptr || DataLength == 0))
        return HUX_INVALID_PARAMETER;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    ClearStop(Stop);
    HuxMaskedDebugPrint(kPathMask, "Setting queues: TX Queue: %d, RX Queue: %d\n", Parameters.TxQueueNumber,
                        Parameters.RxQueueNumber);
    // The queues are selected before the adapter is started. The result of the start is dropped,
    // so the caller learns of a failed start only through what the slot answers.
    SetQueues(Node, Parameters);
    (void)_BrevStartAdapterForTest(Node, &Parameters, LinkSettings, FALSE);
    // The slot gets the address of this call's own copy of the parameters. The pointer is valid
    // only until this function returns, so an engine must not keep it for later work.
    return WithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTransmit>(Node, &Parameters, LinkSettings, Destination,
                                                                       DataLength, Data, Stop);
}

// Follows the same path as BrevTestTransmit, but starts the adapter with TRUE as the last argument
// where the transmit-only call passes FALSE. It has no check for format 3 without data; such a
// call goes on to the slot.
HUX_STATUS BrevTestTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, UINT16 DataLength,
                                      UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "BrevTestTransmitAndReceive");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    ClearStop(Stop);
    SetQueues(Node, Parameters);
    (void)_BrevStartAdapterForTest(Node, &Parameters, LinkSettings, TRUE);
    return WithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTransmitAndReceive>(Node, &Parameters, LinkSettings,
                                                                                 Destination, DataLength, Data, Stop);
}

// Stop reaches the slot exactly as the caller left it, because this call does not clear it;
// callers set it to 0 themselves. The adapter is started with null link settings. Callers who need
// a certain link use the variant that takes LinkSettings.
HUX_STATUS BrevTestTransmitAndReceiveLockStep(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                              UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    SetQueues(Node, Parameters);
    (void)_BrevStartAdapterForTest(Node, &Parameters, nullptr, TRUE);
    return WithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTransmitAndReceiveLockStep>(Node, &Parameters, Destination,
                                                                                         DataLength, Data, Stop);
}

HUX_STATUS BrevTestTransmitAndReceiveLockStepWithLink(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                                      HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination,
                                                      UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // Stop is required here, unlike in most of the traffic calls, because the retry loop and the
    // final return both read it directly.
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    *Stop = 0;
    (void)_BrevStartAdapterForTest(Node, &Parameters, LinkSettings, TRUE);
    // Cleared after the adapter start and before the first run, so the counts describe the frames
    // of the runs alone.
    if (Parameters.ClearStatsCounts == TRUE)
        (void)BrevClearAdapterStatistics(Node);
    // Gives the link 1.5 seconds after the start before it is polled.
    HuxDelayMilliseconds(1500);
    // The answer when polling finds no valid link. If the poll ended because the caller set Stop
    // to 1, the return statement turns this into success.
    HUX_STATUS status = BREV_ADAPTER_HAS_NO_LINK;
    if (_BrevPollForValidLinkState(Node, Stop, 0, Parameters.IgnoreLinkStatus) == TRUE) {
        // Read once for all runs. A null slot yields HUX_NOT_IMPLEMENTED, which is not
        // BREV_PACKET_NOT_RECEIVED, so the loop ends after one pass.
        const auto slot = Node->DiagFunctions.BrevFuncTestTransmitAndReceiveLockStep;
        Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
        // Runs that miss their frames are run again, until a stretch of the
        // clock passes in which none came back.
        BREV_STALL_WATCH silence{};
        // The body runs at least once. Another run needs three things: the last one missed its
        // frames, ContinueOnMissingPacket is exactly TRUE, and the caller has not set Stop to 1.
        do {
            // Taken before each run so that the watch can be told whether anything arrived. If the
            // count is 40 before and 43 after, the watch gets TRUE for progress; if it is still
            // 40, it gets FALSE.
            const UINT64 received = Node->DiagsStats.PacketsReceived;
            status =
                slot != nullptr ? slot(Node, &Parameters, Destination, DataLength, Data, Stop) : HUX_NOT_IMPLEMENTED;
            // The watch is consulted only after a run that missed frames. Leaving here keeps
            // BREV_PACKET_NOT_RECEIVED as the status, so a silent link is reported as missing
            // packets and does not keep the loop going without end.
            if (status == BREV_PACKET_NOT_RECEIVED &&
                _BrevStalled(&silence, Node->DiagsStats.PacketsReceived != received ? TRUE : FALSE) == TRUE)
                break;
        } while (status == BREV_PACKET_NOT_RECEIVED && Parameters.ContinueOnMissingPacket == TRUE && *Stop != 1);
        Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    }
    // A test its caller stopped counts as passed.
    return *Stop == 1 ? HUX_SUCCESS : status;
}

// Selects the queues but neither starts the adapter nor applies link settings.
HUX_STATUS BrevTestResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, UINT32 Value, UINT32* Stop) {
    ClearStop(Stop);
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    SetQueues(Node, Parameters);
    return WithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestResponder>(Node, &Parameters, Value, Stop);
}

HUX_STATUS BrevTestSender(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength,
                          UINT32 Value, UINT32* Stop) {
    ClearStop(Stop);
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Null settings leave the link as it stands. No queues are selected, since this call has no
    // parameter block to take them from.
    if (LinkSettings != nullptr)
        (void)HuxResetLink(Node->AdapterHandle, LinkSettings, nullptr);
    return WithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestSender>(Node, Count, LinkSettings, DataLength, Value,
                                                                     Stop);
}

// ---- loopback calls ------------------------------------------------------------------------------

HUX_STATUS BrevTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // The MAC, PHY, PCS PHY and switch calls differ only in the slot and the two log texts. A
    // change to reset, queue or statistics handling belongs in RunLoopback, where it reaches all
    // of them.
    return RunLoopbackSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestMacLoopback>(
        Node, Parameters, LinkSettings, DataLength, Data, Stop,
        {"\nMAC Loopback Test Beginning\n", "MAC Loopback Test ending returning %08x - %s\n"});
}

HUX_STATUS BrevTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return RunLoopbackSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestPhyLoopback>(
        Node, Parameters, LinkSettings, DataLength, Data, Stop,
        {"\nPHY Loopback Test Beginning\n", "PHY Loopback Test ending returning %08x - %s\n"});
}

HUX_STATUS BrevTestPcsPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                  HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return RunLoopbackSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestPcsPhyLoopback>(
        Node, Parameters, LinkSettings, DataLength, Data, Stop,
        {"\nPCS PHY Loopback Test Beginning\n", "PCS PHY Loopback Test ending returning %08x - %s\n"});
}

HUX_STATUS BrevTestSwitchLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                  HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return RunLoopbackSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestSwitchLoopback>(
        Node, Parameters, LinkSettings, DataLength, Data, Stop,
        {"\nSwitch Loopback Test Beginning\n", "Switch Loopback Test ending returning %08x - %s\n"});
}

HUX_STATUS BrevTestTcvrLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // RunLoopback would refuse a null node too, but without a log line. The early return therefore
    // has to clear the stop flag itself to behave like the other loopback calls.
    if (Node == nullptr) {
        ClearStop(Stop);
        HuxMaskedDebugPrint(kEntryMask, "BrevTestTcvrLoopback Adapter node is invalid\n");
        return HUX_INVALID_PARAMETER;
    }
    // Both texts are null, so RunLoopback logs nothing. The line inside the lambda appears after
    // the reset and the queue selection, directly before the slot is called.
    return RunLoopback(Node, Parameters, Stop, {nullptr, nullptr}, [&]() {
        HuxMaskedDebugPrint(kEntryMask, "Calling BrevFuncTestTcvrLoopback\n");
        return brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTcvrLoopback>(Node, &Parameters, LinkSettings,
                                                                                   DataLength, Data, Stop);
    });
}

HUX_STATUS BrevTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, HUX_LINK_SETTINGS* LinkSettings,
                            UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return RunLoopback(Node, Parameters, Stop, {nullptr, "Loopback Test ending returning %08x - %s\n"}, [&]() {
        // The mode comes from the caller's link settings if there are any, otherwise from the
        // node. Node can be dereferenced because the lambda runs only after RunLoopback has
        // checked it.
        const UINT32 mode = LinkSettings != nullptr ? static_cast<UINT32>(LinkSettings->LoopbackMode)
                                                    : static_cast<UINT32>(Node->PreferredLoopbackMode);
        return brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestLoopback>(Node, &Parameters, LinkSettings,
                                                                               DataLength, Data, Stop, mode);
    });
}

// Does not go through RunLoopback, as there is no parameter block: the adapter is not reset here,
// no queues are selected, the statistics are cleared on every accepted call, and the slot's status
// is not overruled by the verification counter.
HUX_STATUS BrevTestExternalLoopback(BREV_ADAPTER_NODE* Node, void* TestArgument, UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kProgressMask, "\nExternal Loopback Test Beginning\n");
    UINT32 local_stop = 0;
    // Callers may pass no flag. The local one stands in for it, so the slot gets a valid pointer
    // that stays at 0 unless the slot changes it.
    if (Stop == nullptr)
        Stop = &local_stop;
    *Stop = 0;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    (void)BrevClearAdapterStatistics(Node);
    const HUX_STATUS status =
        brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestExternalLoopback>(Node, TestArgument, Data, Stop);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return brev::LogEnd("External Loopback ending returning %08x - %s\n", status);
}

// ---- link, flash and bit-error-rate calls --------------------------------------------------------

HUX_STATUS BrevTestForLink(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    HuxMaskedDebugPrint(kProgressMask, "\nLink Test Beginning\n");
    ClearStop(Stop);
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Raised before the adapter is started, so the node already counts as running during the
    // start.
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    // Zeroed first because the result of the default lookup is not checked, and the settings go to
    // the adapter start either way.
    HUX_LINK_SETTINGS settings{};
    (void)_BrevGetDefaultLinkSettings(Node, &settings);
    (void)_BrevStartAdapterForTest(Node, nullptr, &settings, FALSE);
    const HUX_STATUS status = brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestForLink>(Node, Stop);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return brev::LogEnd("Link Test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestFlash(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    HUX_FLASH_INFORMATION flash{};
    HUX_STATUS code = HUX_SUCCESS;
    // The address is looked at only if the query succeeded. A failed query and a zero address are
    // treated alike.
    if (HuxGetFlashInfoStructure(Node->AdapterHandle, &flash) != HUX_SUCCESS || flash.FlashAddress == 0) {
        HuxMaskedDebugPrint(kProgressMask, "Flash test was not run because the flash memory BAR is not present\n");
        code = _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    } else if (flash.ActualFlashSize == 0) {
        HuxMaskedDebugPrint(kErrorMask, "Flash test failed because flash was unknown\n");
        HuxMaskedDebugPrint(kErrorMask, " FlashID: 0x%04x\n", flash.FlashId);
        HuxMaskedDebugPrint(kErrorMask, " Flash Size: 0x%08x\n", flash.ActualFlashSize);
        code = _BrevMakeCode(BREV_FLASH_TEST_FAILED);
    }
    if (code != BREV_FLASH_TEST_FAILED) {
        const auto slot = Node->DiagFunctions.BrevFuncTestFlash;
        // A node without a flash slot passes, and so does one whose slot answers
        // HUX_NOT_IMPLEMENTED.
        code = slot != nullptr ? slot(Node) : HUX_SUCCESS;
        if (code == HUX_NOT_IMPLEMENTED)
            code = HUX_SUCCESS;
    }
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return code;
}

HUX_STATUS BrevTestPerformBerTransmit(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT64 Count, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The block is allocated here and freed here once the slot has returned, so the engine must
    // neither free it nor keep a pointer to it. A failed allocation is reported with the same code
    // as a null node.
    BREV_TXRX_PARAMETERS* block = BrevAllocateTxrxParametersStructure(0);
    if (block == nullptr)
        return HUX_INVALID_PARAMETER;
    block->GenerateRandomPacketData = TRUE;
    block->PacketSize = 1024;
    block->PacketsToSend = Count;
    // This value is not above 0xFF01FFFF, so _BrevCheckPacketDataCrc would count these frames
    // among those that carry no data CRC.
    block->PacketFormat = 0xFF010001u;
    // The current settings are read before the adapter is reset, and the switch below changes only
    // some of their fields. Whatever it does not touch reaches the slot as the adapter reported
    // it.
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    (void)HuxGetLinkSettings(Node->AdapterHandle, &settings);
    (void)HuxResetAdapter(Node->AdapterHandle);
    // Mode uses the same bits as the network speed table: 1 and 2 are 10 mbit, 4 and 8 are 100
    // mbit, 32 is 1 gb full. The pause between packets shrinks as the speed rises, from 500 to 300
    // to 2 microseconds.
    switch (Mode) {
    case 1:
    case 2:
        block->PacketPacingMicrosecondValue = 500;
        // At 10 mbit the speed is forced with negotiation off; the faster modes negotiate and
        // advertise just the one speed.
        settings.AutoNegEnabled = FALSE;
        settings.AutoNegAdvertisedSpeedDuplex = Mode;
        settings.ForcedSpeedDuplex = Mode;
        break;
    case 4:
    case 8:
        block->PacketPacingMicrosecondValue = 300;
        settings.AutoNegEnabled = TRUE;
        settings.AutoNegAdvertisedSpeedDuplex = Mode;
        break;
    case 32:
        block->PacketPacingMicrosecondValue = 2;
        settings.AutoNegEnabled = TRUE;
        settings.AutoNegAdvertisedSpeedDuplex = 32;
        break;
    // Any other mode, such as 128, keeps the pacing the allocated block came with and the
    // advertised speeds read from the adapter. Only the forced speed is cleared.
    default:
        settings.AutoNegEnabled = TRUE;
        settings.ForcedSpeedDuplex = 0;
        break;
    }
    const HUX_STATUS status =
        WithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestPerformBerTransmit>(Node, &settings, block, Stop);
    HUX_FREE(block);
    return status;
}

HUX_STATUS _BrevGenericTestFlashSecurity(BREV_ADAPTER_NODE* Node) {
    (void)_BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestFlashSecurity: Running Flash security Test\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Mode 0 passes, mode 3 means the test does not apply, and each other value is a security
    // failure.
    switch (static_cast<UINT32>(HuxGetFlashProgrammingMode(Node->AdapterHandle))) {
    case 0:
        return HUX_SUCCESS;
    case 3:
        return BREV_TEST_NOT_SUPPORTED;
    default:
        return _BrevMakeCode(BREV_FLASH_SECURITY_FAILED);
    }
}

// ---- network tests against a responder ------------------------------------------------------------

HUX_STATUS BrevFindResponderOnNetwork(BREV_ADAPTER_NODE* Node, UINT8* Address, HUX_LINK_SETTINGS* LinkSettings,
                                      UINT32* Stop) {
    // Address has to point to room for a six-byte hardware address. The strict network test passes
    // an array of that size.
    if (Node == nullptr || Address == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 local_stop = 0;
    if (Stop == nullptr)
        Stop = &local_stop;
    (void)_BrevStartAdapterForTest(Node, nullptr, nullptr, TRUE);
    // The adapter is not stopped afterwards, in contrast to BrevStrictNetworkTest, and a flag
    // supplied by the caller is passed on without being cleared.
    return _BrevFindResponder(Node, Address, LinkSettings, Stop);
}

HUX_STATUS BrevStrictNetworkTest(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32 Packets, UINT32 Retry,
                                 UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    // Zero asks for the default count. BrevMultispeedStrictNetworkTest replaces zero with its own
    // defaults first, so it does not reach this one.
    if (Packets == 0)
        Packets = 20000;
    (void)_BrevStartAdapterForTest(Node, nullptr, LinkSettings, TRUE);
    Node->CurrentTestStatus = BREV_TEST_STATUS_LOCATING_RESPONDER;
    UINT8 responder[6] = {};
    HUX_STATUS status = _BrevFindResponder(Node, responder, LinkSettings, Stop);
    if (status == HUX_SUCCESS) {
        Node->CurrentTestStatus = BREV_TEST_STATUS_RESPONDER_FOUND;
        // With Retry at 1 there are at most six runs. The adapter is restarted after each of the
        // first five, and after the fifth a further 3 seconds pass before the last attempt.
        for (UINT32 run = 1;; ++run) {
            status = _BrevGenericTransmitToSenderLockStep(Node, Packets, LinkSettings, 0, nullptr, 0xFF020001u,
                                                          responder, Stop);
            // Only missing packets are worth another run. Success, any other error, or a Retry
            // value other than 1 ends the loop with the status of the run just made.
            if (status != BREV_PACKET_NOT_RECEIVED || Retry != 1 || run == 6)
                break;
            (void)_BrevStartAdapterForTest(Node, nullptr, LinkSettings, TRUE);
            if (run == 5)
                HuxDelayMilliseconds(3000);
        }
    }
    (void)HuxStopAdapter(Node->AdapterHandle);
    // Reached with the adapter stopped, whether the responder was missing, the runs failed or they
    // passed.
    return status;
}

HUX_STATUS BrevPreconfiguredNetworkTest(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    HUX_STATUS status = HUX_SUCCESS;
    // Only a missing responder leads to another round, at most three in all. A null Node or Stop
    // comes back as HUX_INVALID_PARAMETER and breaks out at once, so the reset below does not
    // dereference a null node.
    for (UINT32 round = 0; round < 3; ++round) {
        status = BrevStrictNetworkTest(Node, LinkSettings, 5000, 1, Stop);
        if (status != BREV_RESPONDER_NOT_FOUND)
            break;
        HuxMaskedDebugPrint(kProgressMask, "Iteration %d result = %x\n", round, status);
        (void)HuxResetAdapter(Node->AdapterHandle);
    }
    return status;
}

HUX_STATUS BrevMultispeedStrictNetworkTest(BREV_ADAPTER_NODE* Node, UINT32 Packets, UINT32 Retry, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Holds the link as it was before the test. It is put back after the loop whether the speeds
    // passed or failed.
    HUX_LINK_SETTINGS saved{};
    saved.Size = sizeof(saved);
    (void)HuxGetLinkSettings(handle, &saved);
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)HuxGetLinkCapabilities(handle, &capabilities);
    HUX_LINK_SETTINGS settings{};
    const bool defaults = _BrevGetDefaultLinkSettings(Node, &settings) == HUX_SUCCESS;
    // An answer of 0xFFFF is not taken as a set of speeds. With the mask at 0 no row of the table
    // matches and no test is run.
    if (capabilities == 0xFFFF)
        capabilities = 0;
    // None of these three bits has a row in the speed table.
    capabilities &= ~(0x10u | 0x40u | 0x8000u);
    HUX_STATUS status = HUX_SUCCESS;
    // Only the speeds of the table are run; other capability bits end the
    // loop once no handled one is left.
    for (const NetworkSpeed& speed : kNetworkSpeeds) {
        // Tested at the top of each row, so the first speed that fails ends the test and its
        // status is the one reported.
        if (!defaults || status != HUX_SUCCESS)
            break;
        if ((capabilities & speed.bit) == 0)
            continue;
        capabilities &= ~speed.bit;
        settings.AutoNegAdvertisedSpeedDuplex = speed.bit;
        if (speed.forced)
            settings.ForcedSpeedDuplex = speed.bit;
        // A count from the caller applies to every speed. With Packets at 0, a 1 gb link sends
        // 15000 and a 40 gb link 60000; with Packets at 700, both send 700.
        const UINT32 packets = Packets != 0 ? Packets : speed.default_packets;
        HuxMaskedDebugPrint(kProgressMask, speed.line, packets);
        status = BrevStrictNetworkTest(Node, &settings, packets, Retry, Stop);
    }
    (void)HuxResetLink(handle, &saved, nullptr);
    if (status == HUX_SUCCESS)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kFailureMask, "Multispeed Test failed 0x%x (%s)\n", status, _BrevStatusText(status));
    return status;
}
