// Helpers the public diagnostic calls share: running one slot of a node's
// table, with or without the current test status held at "running", and
// the start and end lines of the logged calls.
#pragma once

#include "brevdiag.h"

namespace brev {

// Runs the slot with the node and the given arguments; an empty slot
// answers "Not Implemented".
template <auto Slot, typename... Args> HUX_STATUS CallSlot(BREV_ADAPTER_NODE* node, Args... args) {
    const auto routine = node->DiagFunctions.*Slot;
    if (routine == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return routine(node, args...);
}

// The same with the node's test status at 1 while the slot runs.
template <auto Slot, typename... Args> HUX_STATUS CallSlotWithStatus(BREV_ADAPTER_NODE* node, Args... args) {
    const auto routine = node->DiagFunctions.*Slot;
    if (routine == nullptr)
        return HUX_NOT_IMPLEMENTED;
    node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    const HUX_STATUS status = routine(node, args...);
    node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kTestStartMask = 0x110000;
constexpr UINT32 kErrorMask = 0x900000;

// The end line of a logged call: its format takes the result as eight hex
// digits and the result's text.
inline HUX_STATUS LogEnd(const char* format, HUX_STATUS status) {
    HuxMaskedDebugPrint(kProgressMask, format, status, _BrevStatusText(status));
    return status;
}

// Stores 0 in a caller's stop word before a test starts.
inline void ClearStop(UINT32* stop) {
    if (stop != nullptr)
        *stop = 0;
}

} // namespace brev
