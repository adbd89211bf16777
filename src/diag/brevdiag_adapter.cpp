// The public diagnostic calls that reach the adapter itself before their
// slot: the tests that reset it first, the statistics clear and the reset
// loop.
#include <cstring>

#include "brevdiag_internal.h"
#include "core/device_i.h"

using brev::CallSlot;
using brev::CallSlotWithStatus;
using brev::ClearStop;
using brev::LogEnd;

namespace {

// Resets the node's adapter; true when the adapter is ready for a test.
bool ResetForTest(BREV_ADAPTER_NODE* node) { return HuxResetAdapter(node->AdapterHandle) == 0; }

// Tells the caller that the reset failed and the slot was therefore not run, as distinct from a
// status that the test itself returned.
HUX_STATUS NotReady() { return _BrevMakeCode(BREV_ADAPTER_NOT_READY); }

// The memory tests run with a stop word of their own when the caller has
// none; the reset's answer does not matter to them.
template <auto Slot> HUX_STATUS RunMemoryTest(BREV_ADAPTER_NODE* node, UINT32* stop) {
    // This check has to come before the reset, which reads the adapter handle out of the node.
    if (node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Gives the slot a readable stop word even when the caller passes null. It starts at 0 and
    // nothing in this function changes it. A word supplied by the caller is not cleared here, so a
    // 1 already in it reaches the slot.
    UINT32 local_stop = 0;
    if (stop == nullptr)
        stop = &local_stop;
    (void)ResetForTest(node);
    return CallSlot<Slot>(node, stop);
}

// The two trace texts of one Qav test. The start text is printed through "%s" and so is plain
// text, while the end text is itself a format and must hold one %08x followed by one %s.
struct QavLines {
    const char* start;
    const char* end;
};

// Common body of the four Qav calls, which share one slot and are told apart by test_id. The
// braced lines each caller passes are a temporary that lives until this call returns, so the
// reference must not be kept.
HUX_STATUS RunQavTest(BREV_ADAPTER_NODE* node, UINT32 test_id, UINT32 value, UINT32* stop, const QavLines& lines) {
    if (node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kTestStartMask, "%s", lines.start);
    HUX_STATUS status;
    // A failed reset skips the slot but not the end line, so each beginning line gets its ending
    // with the status that is returned.
    if (!ResetForTest(node))
        status = NotReady();
    else
        status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestQav>(node, test_id, value, stop);
    return LogEnd(lines.end, status);
}

} // namespace

HUX_STATUS BrevTestMemoryShorts(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    return RunMemoryTest<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestMemoryShorts>(Node, Stop);
}

HUX_STATUS BrevTestEcc(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    return RunMemoryTest<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestEcc>(Node, Stop);
}

HUX_STATUS BrevTestTdr(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Done before the slot starts, so that a 1 left over from an earlier run does not end this
    // test at once. A stop request made before the call is lost for the same reason; it has to
    // arrive while the test runs.
    ClearStop(Stop);
    (void)ResetForTest(Node);
    // Runs whether or not the reset succeeded, as with the memory tests. HUX_NOT_IMPLEMENTED adds
    // a line to the error trace but is still returned to the caller.
    const HUX_STATUS status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTdr>(Node, Text, Stop);
    if (status == HUX_NOT_IMPLEMENTED)
        HuxMaskedDebugPrint(brev::kErrorMask, "TDR not supported by this adapter\n");
    return status;
}

HUX_STATUS BrevTestDmac(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kTestStartMask, "\nDMAC Test beginning\n");
    HUX_STATUS status;
    if (!ResetForTest(Node))
        status = HUX_INVALID_PARAMETER;
    else
        status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestDmac>(Node);
    return LogEnd("DMAC test returning %08x - %s\n", status);
}

HUX_STATUS BrevTestShadowRam(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kTestStartMask, "\nShadow RAM Test beginning\n");
    HUX_STATUS status;
    // The slot runs only on an adapter that has just been reset; otherwise the not-ready status
    // takes the place of a test result.
    if (!ResetForTest(Node))
        status = NotReady();
    else
        status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestShadowRam>(Node);
    return LogEnd("Shadow RAM test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestEeprom(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(brev::kProgressMask, "\nEEPROM Test Beginning\n");
    HUX_STATUS status;
    if (!ResetForTest(Node))
        status = NotReady();
    else
        status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestEeprom>(Node);
    return LogEnd("EEPROM Test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestFifo(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    ClearStop(Stop);
    HuxMaskedDebugPrint(brev::kProgressMask, "\nFIFO Test Beginning\n");
    HUX_STATUS status;
    if (!ResetForTest(Node))
        status = NotReady();
    else
        status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestFifo>(Node, Stop);
    return LogEnd("FIFO Test ending returning %08x - %s\n", status);
}

// Result is passed on unchecked and is not written here, so after a failed reset it still holds
// whatever the caller had in it.
HUX_STATUS BrevTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* Result, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    ClearStop(Stop);
    HuxMaskedDebugPrint(brev::kProgressMask, "\nRegister Test Beginning\n");
    HuxMaskedDebugPrint(brev::kProgressMask, "Resetting adapter to put it into a known state\n");
    HUX_STATUS status;
    if (!ResetForTest(Node))
        status = NotReady();
    else
        status = CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestAdapterRegisters>(Node, Result, Stop);
    return LogEnd("Register Test ending returning %08x - %s\n", status);
}

HUX_STATUS BrevTestForModem(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    ClearStop(Stop);
    // There is no ending trace to write in this call, so a failed reset can return directly
    // instead of carrying the status to a common exit.
    if (!ResetForTest(Node))
        return NotReady();
    return CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestForModem>(Node);
}

HUX_STATUS BrevTestIPSecurity(BREV_ADAPTER_NODE* Node, void* TestArgument, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    ClearStop(Stop);
    if (!ResetForTest(Node))
        return NotReady();
    return CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestIPSecurity>(Node, TestArgument, Stop);
}

// Test ids 51 to 54 belong to this call and the three after it, in order. The id is what selects
// the test within the shared slot, so it must stay matched to its trace texts.
HUX_STATUS BrevTestQavBandwidth1Q(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop) {
    return RunQavTest(Node, 51, Value, Stop,
                      {"\nQAV transmission with straem reservation for 1 queue test beginning\n",
                       "QAV transmission with straem reservation for 1 queue returning %08x - %s\n"});
}

HUX_STATUS BrevTestQavBandwidth2Q(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop) {
    return RunQavTest(Node, 52, Value, Stop,
                      {"\nQAV transmission with straem reservation for 2 queues test beginning\n",
                       "QAV transmission with straem reservation for 2 queues returning %08x - %s\n"});
}

HUX_STATUS BrevTestQavPriority(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop) {
    return RunQavTest(Node, 53, Value, Stop,
                      {"\nTransmission with mixed queues modes - Legacy and QAV - test beginning\n",
                       "Transmission with mixed queues modes - Legacy and QAV -  returning %08x - %s\n"});
}

HUX_STATUS BrevTestQavFetchConst(BREV_ADAPTER_NODE* Node, UINT32 Value, UINT32* Stop) {
    return RunQavTest(Node, 54, Value, Stop,
                      {"\nQAV transmission with packets fetched in constant intervals\n",
                       "QAV transmission with packets fetched in constant intervals returning %08x - %s\n"});
}

HUX_STATUS BrevClearAdapterStatistics(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Clears the node's software totals, then the adapter's statistics, then the per-queue packet
    // counts. The answers of the last two steps are ignored, so any non-null node gets success,
    // even if the adapter refused the clear.
    std::memset(&Node->DiagsStats, 0, sizeof(Node->DiagsStats));
    (void)HuxClearAdapterStatistics(Node->AdapterHandle);
    (void)_BrevGenericClearMultiQueueStats(Node);
    return HUX_SUCCESS;
}

// Takes an adapter handle rather than a node and blocks the calling thread until it is stopped.
// Stop is required because it is the only way out, and it is zeroed at the start, so a 1 stored
// before the call does not count.
HUX_STATUS BrevPerformResetLoop(HUX_ADAPTER_HANDLE Handle, UINT32* Stop, UINT32* Count) {
    if (Handle == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Count != nullptr)
        *Count = 0;
    *Stop = 0;
    // Ends only when a timer or signal handler stores 1 in the stop word;
    // at least one reset always happens.
    do {
        (void)HuxResetAdapter(Handle);
        // Counts attempts, not successes, since the reset's answer is ignored. If 1 is stored
        // during the third reset, that reset finishes, the count becomes 3 and the loop ends.
        // Values other than 1 keep it going.
        if (Count != nullptr)
            ++*Count;
    } while (*Stop != 1);
    return HUX_SUCCESS;
}
