// The public diagnostic calls that need nothing of the adapter beyond the
// node's table: the forwarding calls, the progress callback, the supported
// tests, the corrupted-packet record and the software transmit count.
#include <cstring>

#include "brevdiag_internal.h"
#include "core/huxmodules.h"

using brev::CallSlot;
using brev::CallSlotWithStatus;
using brev::LogEnd;

namespace {

// The preconfigured calls refuse to start without a stop word or with one
// that already says stop.
bool RefusesToStart(const UINT32* stop) { return stop == nullptr || *stop == 1; }

} // namespace

// ---- forwarding calls --------------------------------------------------------

HUX_STATUS BrevCalculateCurrentWireSpeed(BREV_ADAPTER_NODE* Node) {
    // The forwarding calls share this shape: Node is tested first because the slot is read from
    // the node's own table, then CallSlot is given the table entry as a compile-time member
    // pointer and the arguments in the slot's order. CallSlot's answer goes back to the caller as
    // it is, so a new forwarding call needs only its own argument checks and its slot name.
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncCalculateCurrentWireSpeed>(Node);
}

// Bytes is not tested here; it reaches the slot as the caller gave it, null included.
HUX_STATUS BrevGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetTotalBytesReceived>(Node, Bytes);
}

HUX_STATUS BrevGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetTotalBytesTransmitted>(Node, Bytes);
}

// Reads the table directly instead of using CallSlot, because the answer is a BOOLEAN and an empty
// slot has to mean FALSE. A status would not do: the low byte of 0xC86A0003 is 3, which reads as
// true. Only the low byte of the slot's answer is kept, so 0x101 gives 1 and 0x100 gives 0.
BOOLEAN BrevIsDesSupported(BREV_ADAPTER_NODE* Node, UINT32 Value) {
    if (Node == nullptr || Node->DiagFunctions.BrevFuncIsDesSupported == nullptr)
        return FALSE;
    return static_cast<BOOLEAN>(Node->DiagFunctions.BrevFuncIsDesSupported(Node, Value) & 0xFF);
}

// Both output pointers are required, so a caller that wants only one of the two values must still
// supply storage for the other.
HUX_STATUS BrevGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (Node == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetCableQuality>(Node, Result, Quality);
}

HUX_STATUS BrevTestCircuitBreakerFilter(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestCircuitBreakerFilter>(Node);
}

HUX_STATUS BrevGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics) {
    if (Node == nullptr || Statistics == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetIeeeStats>(Node, Statistics);
}

HUX_STATUS BrevSetMacAddressPacketClassification(BREV_ADAPTER_NODE* Node, UINT32 Classification, UINT8 Value) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncSetMacAddressPacketClassification>(Node, Classification, Value);
}

HUX_STATUS BrevTestPhyPowerDown(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestPhyPowerDown>(Node);
}

HUX_STATUS BrevTestLinkDisconnect(BREV_ADAPTER_NODE* Node, UINT8 Value) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestLinkDisconnect>(Node, Value);
}

// Stop must be present, but its value is not looked at: a word that already holds 1 is passed to
// the slot, unlike in the preconfigured calls that use RefusesToStart.
HUX_STATUS BrevTestIov(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestIov>(Node, Stop);
}

// The caller must set the stop word before the call. With 0 the test goes ahead, with 1 the answer
// is HUX_INVALID_PARAMETER and the slot is not run; any other value, such as 2, also goes ahead
// because only 1 means stop.
HUX_STATUS BrevPreconfiguredRxFilterTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr || RefusesToStart(Stop))
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncPreconfiguredRxFilterTest>(Node, Stop);
}

HUX_STATUS BrevTestFanFailure(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestFanFailure>(Node);
}

HUX_STATUS BrevCheckHwAlarm(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncCheckHwAlarm>(Node);
}

HUX_STATUS BrevTestOverheatingAlarms(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestOverheatingAlarms>(Node);
}

// TestArgument is untyped and passed on unchecked, so its layout is a matter between the caller
// and the family's slot.
HUX_STATUS BrevTestEee(BREV_ADAPTER_NODE* Node, void* TestArgument, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestEee>(Node, TestArgument, Stop);
}

HUX_STATUS BrevPreconfiguredPeBasicTest(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncPreconfiguredPeBasicTest>(Node);
}

// Stop is optional at this level: a null pointer is handed to the slot rather than refused.
HUX_STATUS BrevTestAutoload(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestAutoload>(Node, Stop);
}

HUX_STATUS BrevPreconfiguredIwarpLoopbackTest(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncPreconfiguredIwarpLoopbackTest>(Node);
}

HUX_STATUS BrevTestPushMode(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    // The trace comes before the argument check, so a refused call still reaches the debug print.
    // The tunneled-packet, flash security and VMDq calls keep the same order.
    HuxMaskedDebugPrint(brev::kProgressMask, "BrevTestPushMode\n");
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestPushMode>(Node, Stop);
}

HUX_STATUS BrevConfigureFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Value,
                                                  BREV_TXRX_PARAMETERS* Parameters) {
    HuxMaskedDebugPrint(brev::kTestStartMask, "\nSetting device filters for cloud traffic\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncConfigureFiltersForTunneledPackets>(Node, Value, Parameters);
}

HUX_STATUS BrevCleanUpFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Value,
                                                BREV_TXRX_PARAMETERS* Parameters) {
    HuxMaskedDebugPrint(brev::kTestStartMask, "\nSetting device filters for cloud traffic\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncCleanUpFiltersForTunneledPackets>(Node, Value, Parameters);
}

// The MAC and PHY variants share one slot, and the second argument alone tells them apart: 0 here,
// 1 in BrevPreconfiguredExtendedPhyLoopbackTest. A change to that slot's signature must be made in
// both.
HUX_STATUS BrevPreconfiguredExtendedMacLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr || RefusesToStart(Stop))
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncPreconfiguredExtendedLoopbackTest>(Node, 0u, Stop);
}

HUX_STATUS BrevPreconfiguredExtendedPhyLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr || RefusesToStart(Stop))
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncPreconfiguredExtendedLoopbackTest>(Node, 1u, Stop);
}

HUX_STATUS BrevTestFlashSecurity(BREV_ADAPTER_NODE* Node) {
    HuxMaskedDebugPrint(brev::kTestStartMask, "\nFlash Security test beginning\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The status is held in a variable so that the end line can report it. The format passed to
    // LogEnd must keep one %08x followed by one %s, as in each of the other LogEnd calls.
    const HUX_STATUS status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestFlashSecurity>(Node);
    return LogEnd("Flash Security test returning %08x - %s\n", status);
}

HUX_STATUS BrevTestDresmo(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Printed only after Node has passed its check, so a refused call leaves neither a beginning
    // nor an ending line. The firmware interface and interrupt tests below follow the same order.
    HuxMaskedDebugPrint(brev::kProgressMask, "\nDRESMO Test Beginning\n");
    const HUX_STATUS status = CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestDresmo>(Node);
    return LogEnd("DRESMO Test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestFirmwareInterface(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kProgressMask, "\nFirmware Interface Test Beginning\n");
    const HUX_STATUS status = CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestFirmwareInterface>(Node);
    return LogEnd("Firmware Interface Test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestAdapterMsiXInterrupt(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kProgressMask, "\nMSIx Interrupt Test Beginning\n");
    const HUX_STATUS status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestAdapterMsiXInterrupt>(Node);
    return LogEnd("MSIx Interrupt Test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestAdapterInterrupt(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kProgressMask, "\nInterrupt Test Beginning\n");
    const HUX_STATUS status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestAdapterInterrupt>(Node);
    return LogEnd("Interrupt Test ending returning %08x - %s\n", status);
}

HUX_STATUS _BrevSetupVMDqForTest(BREV_ADAPTER_NODE* Node, void* First, void* Second, void* Third, void* Fourth,
                                 UINT8 Value) {
    HuxMaskedDebugPrint(brev::kTestStartMask, "\nSetting VMDq for test\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncSetupVMDqForTest>(Node, First, Second, Third, Fourth, Value);
}

// Only Node is checked; Parameters, LinkSettings, Data and Stop go to the slot as given.
// DataLength is a UINT16, so one call can describe at most 65535 bytes.
HUX_STATUS _BrevLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                         UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncLoopback>(Node, Parameters, LinkSettings, DataLength, Data,
                                                                 Stop);
}

HUX_STATUS _BrevTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                   UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTransmitAndReceive>(Node, Parameters, Destination, DataLength,
                                                                           Data, Stop);
}

HUX_STATUS _BrevSetupExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 Value, BREV_TXRX_PARAMETERS* Parameters) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncSetupExternalLoopback>(Node, Value, Parameters);
}

// Needs two nodes and a non-zero Value. The two nodes are not compared, so passing the same one
// twice is not refused here.
HUX_STATUS _BrevTestIovMailbox(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second, UINT32 Value) {
    if (Node == nullptr || Second == nullptr || Value == 0)
        return HUX_INVALID_PARAMETER;
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestIovMailbox>(Node, Second, Value);
}

HUX_STATUS _BrevGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    if (Node == nullptr || LinkSettings == nullptr)
        return HUX_INVALID_PARAMETER;
    // Zeroed before the slot runs, so a field the slot does not fill reads as 0 and nothing from
    // the caller's earlier use remains. The caller's contents are therefore lost even when the
    // slot is empty or fails.
    std::memset(LinkSettings, 0, sizeof(*LinkSettings));
    return CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetDefaultLinkSettings>(Node, LinkSettings);
}

// ---- calls with behaviour of their own -----------------------------------

HUX_STATUS BrevTestHwAlarm(BREV_ADAPTER_NODE* Node) {
    // Runs the fan test, then the overheating test, and treats a missing one as passed. If the fan
    // slot answers HUX_NOT_IMPLEMENTED and the heat slot succeeds, the result is success, and so
    // it is when neither is implemented. A real fan failure ends the call before the heat test.
    // Node needs no check here: BrevTestFanFailure refuses a null one and that answer is returned
    // at once.
    const HUX_STATUS fan = BrevTestFanFailure(Node);
    if (fan != HUX_SUCCESS && fan != HUX_NOT_IMPLEMENTED)
        return fan;
    const HUX_STATUS heat = BrevTestOverheatingAlarms(Node);
    return heat == HUX_NOT_IMPLEMENTED ? HUX_SUCCESS : heat;
}

HUX_STATUS BrevGetDresmoStatus(BREV_ADAPTER_NODE* Node, UINT32* First, UINT32* Second, UINT32* Third) {
    if (Node == nullptr || First == nullptr || Second == nullptr || Third == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetDresmoStatus>(Node, First, Second, Third);
    // Any other status, failures included, leaves the three outputs as the slot left them. For
    // HUX_NOT_IMPLEMENTED the defaults 0, 1, 0 are stored, yet the status still says so; a caller
    // can use the values and tell that they did not come from the adapter family.
    if (status != HUX_NOT_IMPLEMENTED)
        return status;
    *First = 0;
    *Second = 1;
    *Third = 0;
    return HUX_NOT_IMPLEMENTED;
}

HUX_STATUS BrevGetCableDiagnostics(void) { return HUX_NOT_IMPLEMENTED; }

// Hands out a pointer into the node, not a copy: the caller must not free it, and it is good only
// as long as the node lives. Null means a null node or no valid record, where valid means that the
// flag is exactly 1.
BREV_CORRUPTED_PACKET* BrevGetCorruptedPacketData(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->CorruptedPacket.Valid != 1)
        return nullptr;
    return &Node->CorruptedPacket;
}

HUX_STATUS _BrevUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    // The slot is tried only when the caller asked for hardware counts and the family has one. Its
    // answer is final unless it is HUX_NOT_IMPLEMENTED, which falls through to the software count.
    // A failure must return here, or a packet the hardware path had dealt with could be counted
    // again.
    if (Parameters->UseBrevHardwareStats == 1 && Node->DiagFunctions.BrevFuncUpdateTxStats != nullptr) {
        const HUX_STATUS status = Node->DiagFunctions.BrevFuncUpdateTxStats(Node, Parameters);
        if (status != HUX_NOT_IMPLEMENTED)
            return status;
    }
    // Counted in software: the first thread's count and the node's.
    if (Node->ThreadBuffers != nullptr)
        ++Node->ThreadBuffers[0].PacketsSent;
    // Each call that gets here adds exactly one, so callers counting in software must call once
    // per packet. The node's total grows even when there are no thread buffers.
    ++Node->DiagsStats.PacketsSent;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevGenericTestTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, UINT16 DataLength,
                                              UINT8* Data, UINT32* Stop) {
    (void)LinkSettings;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The all-ones Ethernet broadcast address stands in for a missing destination. The array lives
    // on this stack frame, so it is good only until the slot returns; a slot that works on after
    // returning must copy it.
    UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (Destination == nullptr)
        Destination = broadcast;
    // Set before the slot runs so that anyone reading the node during the transfer sees this
    // state. It is not put back here, so the value remains after the call unless other code
    // changes it.
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    return _BrevTransmitAndReceive(Node, Parameters, Destination, DataLength, Data, Stop);
}

// ---- the progress callback -------------------------------------------------

HUX_STATUS BrevRegisterTxRxCallback(BREV_ADAPTER_NODE* Node, HUX_TIMER_CALLBACK Callback, UINT32 IntervalMilliseconds,
                                    void* Context) {
    // An interval of 0 has to be refused because 0 in the node's record is the mark of a free
    // registration.
    if (Node == nullptr || Callback == nullptr || IntervalMilliseconds == 0)
        return HUX_INVALID_PARAMETER;
    // There is one registration per node. A second one is turned away without touching the first,
    // so replacing a callback takes BrevUnregisterTxRxCallback and then a new registration.
    if (Node->TxRxCallback.IntervalMilliseconds != 0)
        return _BrevMakeCode(BREV_CALLBACK_NOT_REGISTERED);
    Node->TxRxCallback.IntervalMilliseconds = IntervalMilliseconds;
    Node->TxRxCallback.LastRunTimeStamp = 0;
    // Context is stored as a bare pointer, so what it points to must stay alive until the callback
    // is unregistered.
    Node->TxRxCallback.Context = Context;
    Node->TxRxCallback.Callback = Callback;
    return HUX_SUCCESS;
}

HUX_STATUS BrevUnregisterTxRxCallback(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Must be worked out before the memset, which wipes the two fields it reads. Clearing the
    // record sets the interval to 0 and so opens it for the next registration; unregistering twice
    // is harmless but answers BREV_CALLBACK_NOT_REGISTERED the second time.
    const bool registered = Node->TxRxCallback.IntervalMilliseconds != 0 && Node->TxRxCallback.Callback != nullptr;
    std::memset(&Node->TxRxCallback, 0, sizeof(Node->TxRxCallback));
    return registered ? HUX_SUCCESS : _BrevMakeCode(BREV_CALLBACK_NOT_REGISTERED);
}

// ---- supported tests -----------------------------------------------------------

HUX_STATUS BrevGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* List) {
    if (Node == nullptr || Count == nullptr)
        return HUX_INVALID_PARAMETER;
    // The size query: without a list the caller gets the upper bound of 67, not the number this
    // adapter offers, and HUX_NOT_ENOUGH_SPACE is the expected answer.
    if (List == nullptr) {
        *Count = BREV_MAX_SUPPORTED_TESTS;
        return HUX_NOT_ENOUGH_SPACE;
    }
    // Saved now because the slot receives the same Count pointer and overwrites it with the number
    // of identifiers; the room check further down needs the original capacity.
    const UINT32 capacity = *Count;
    if (_HuxIsDriverlessModeOs()) {
        // Without the kernel driver the family is not asked: the NVM,
        // register and FIFO tests are offered (the 40-gigabit family offers
        // the first two only when its adapter was taken from the base driver,
        // otherwise none). The caller's count stays as it was.
        const bool forty_gigabit = HuxIsSupportedDeviceModule5(&Node->DeviceLocation);
        // For a family other than the 40-gigabit one, a capacity of 3 gives 1, 3, 2 and a capacity
        // of 2 gives 1, 3. A 40-gigabit adapter with the flag set gets 1, 3 whatever the room
        // beyond two. The capacity checks keep each store inside the caller's list.
        const bool offer_all = !forty_gigabit;
        const bool offer_two = offer_all || (Node->HuxInitFlags & 0x10000000u) != 0;
        if (offer_two && capacity >= 1)
            List[0] = BREV_TEST_ID_EEPROM;
        if (offer_two && capacity >= 2)
            List[1] = BREV_TEST_ID_REGISTER;
        if (offer_all && capacity >= 3)
            List[2] = BREV_TEST_ID_FIFO;
        return HUX_INVALID_PARAMETER;
    }
    const HUX_STATUS status = CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncGetSupportedTests>(Node, Count, List);
    if (status != HUX_SUCCESS)
        return status;
    // The plain loopback test runs whichever of the MAC and PHY loopbacks the
    // family offers; it is listed when there is room for it, once (a family
    // that lists it already keeps its list as it is).
    const UINT32 count = *Count;
    // An empty list has nothing to derive the loopback test from, and List[count] must lie within
    // the caller's capacity. With room for 10 and a slot list of 1, 5, 3 the loop finds 5, stores
    // 17 at index 3 and reports 4; with room for only 3 the list is left as it is.
    if (count >= 1 && count < BREV_MAX_SUPPORTED_TESTS && count < capacity) {
        bool loopback = false;
        bool listed = false;
        for (UINT32 i = 0; i < count; ++i) {
            loopback = loopback || List[i] == BREV_TEST_ID_MAC_LOOPBACK || List[i] == BREV_TEST_ID_PHY_LOOPBACK;
            listed = listed || List[i] == BREV_TEST_ID_LOOPBACK;
        }
        if (loopback && !listed) {
            List[count] = BREV_TEST_ID_LOOPBACK;
            *Count = count + 1;
        }
    }
    return HUX_SUCCESS;
}

BOOLEAN BrevIsTestSupported(BREV_ADAPTER_NODE* Node, UINT32 TestId) {
    UINT32 list[BREV_MAX_SUPPORTED_TESTS] = {};
    // Count goes in as the full capacity of the local list. The status is dropped on purpose: in
    // driverless mode the identifiers are stored although the answer is not success, and the count
    // stays 67, so the scan runs over the stored entries and the zeros behind them.
    UINT32 count = BREV_MAX_SUPPORTED_TESTS;
    (void)BrevGetSupportedTests(Node, &count, list);
    // The slot writes this count, so it is capped before it bounds a scan of a fixed array of 67
    // entries.
    if (count > BREV_MAX_SUPPORTED_TESTS)
        count = BREV_MAX_SUPPORTED_TESTS;
    for (UINT32 i = 0; i < count; ++i)
        if (list[i] == TestId)
            return TRUE;
    return FALSE;
}

// ---- per-queue receive counters -----------------------------------------------

HUX_STATUS _BrevGenericClearMultiQueueStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // A node without queue counters has nothing to clear and still answers success. Only the
    // packet counts go to 0; the Enabled flags stay, so a queue switched on before the clear is
    // still on after it.
    for (UINT32 q = 0; Node->QueueRxCounters != nullptr && q < Node->QueueRxCounterCount; ++q)
        Node->QueueRxCounters[q].PacketsReceived = 0;
    return HUX_SUCCESS;
}

UINT64 BrevGetPacketsCountReceivedOnQueue(BREV_ADAPTER_NODE* Node, UINT32 Queue) {
    // The result 0 stands both for a queue that received nothing and for a null node, missing
    // counters or a queue out of range. With 4 counters the valid queues are 0 to 3.
    if (Node == nullptr || Node->QueueRxCounters == nullptr || Queue >= Node->QueueRxCounterCount)
        return 0;
    return Node->QueueRxCounters[Queue].PacketsReceived;
}

HUX_STATUS BrevEnableMultiQueueReceiveOnQueue(BREV_ADAPTER_NODE* Node, UINT32 Queue) {
    if (Node == nullptr || Node->QueueRxCounters == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 count = Node->QueueRxCounterCount;
    // The two special values must be handled before the range check, which would otherwise refuse
    // them as queue numbers far beyond the count.
    if (Queue == BREV_ALL_QUEUES_OFF) {
        // Only the flags are dropped; packets already counted can still be read with
        // BrevGetPacketsCountReceivedOnQueue.
        for (UINT32 q = 0; q < count; ++q)
            Node->QueueRxCounters[q].Enabled = 0;
        HuxMaskedDebugPrint(brev::kProgressMask, "Cleared RX all queues for multi queue rx function\n");
        return HUX_SUCCESS;
    }
    if (Queue == BREV_ALL_QUEUES_ON) {
        for (UINT32 q = 0; q < count; ++q) {
            Node->QueueRxCounters[q].Enabled = 1;
            HuxMaskedDebugPrint(brev::kProgressMask, "Enabling RX queue %d for multi queue rx function\n", q);
        }
        return HUX_SUCCESS;
    }
    if (Queue >= count) {
        HuxMaskedDebugPrint(brev::kProgressMask, "Cannot enable queue 0x%08x. Invalid range\n", Queue);
        return HUX_INVALID_PARAMETER;
    }
    // Adds this queue to those already enabled. To receive on one queue alone, first call with
    // BREV_ALL_QUEUES_OFF and then with the queue's number.
    Node->QueueRxCounters[Queue].Enabled = 1;
    HuxMaskedDebugPrint(brev::kProgressMask, "Enabling RX queue %d for multi queue rx function\n", Queue);
    return HUX_SUCCESS;
}
