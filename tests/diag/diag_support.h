// Helpers of the diagnostic-framework tests: hand-built nodes, slot
// routines that record how they were called, and the debug-log lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "diag/brevdiag.h"
#include "diag/families/brevdiag_family.h"
#include "tests/support/driver_log.h"

namespace diag_test {

// A zeroed node on the heap (nodes are large).
inline std::unique_ptr<BREV_ADAPTER_NODE> MakeNode() { return std::make_unique<BREV_ADAPTER_NODE>(); }

// One call of a recording slot routine: the slot, the node's test status
// while it ran and its arguments after the node, each widened to 64 bits.
struct SlotCall {
    int slot;
    UINT32 test_status;
    std::vector<uint64_t> arguments;
};

inline std::vector<SlotCall> g_slot_calls;
inline HUX_STATUS g_slot_answer = 0;

template <typename T> uint64_t Widen(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uint64_t>(value);
}

template <int Slot, typename Routine> struct Recorder;
template <int Slot, typename... Args> struct Recorder<Slot, HUX_STATUS (*)(BREV_ADAPTER_NODE*, Args...)> {
    static HUX_STATUS Call(BREV_ADAPTER_NODE* node, Args... arguments) {
        g_slot_calls.push_back({Slot, node->CurrentTestStatus, {Widen(arguments)...}});
        return g_slot_answer;
    }
};

// Fills every slot of the node with its recording routine.
inline void InstallRecorders(BREV_ADAPTER_NODE* node) {
#define DIAG_TEST_INSTALL(slot, name, type, arguments) node->DiagFunctions.BrevFunc##name = Recorder<slot, type>::Call;
    BREV_DIAG_SLOTS(DIAG_TEST_INSTALL)
#undef DIAG_TEST_INSTALL
}

// The slot pointers of a table, slot i at position i.
inline std::vector<const void*> SlotPointers(const BREV_DIAG_FUNCTION_TABLE& table) {
    std::vector<const void*> slots;
#define DIAG_TEST_SLOT(slot, name, type, arguments)                                                                    \
    slots.push_back(reinterpret_cast<const void*>(table.BrevFunc##name));
    BREV_DIAG_SLOTS(DIAG_TEST_SLOT)
#undef DIAG_TEST_SLOT
    return slots;
}

inline bool TableIsEmpty(const BREV_DIAG_FUNCTION_TABLE& table) {
    for (const void* slot : SlotPointers(table))
        if (slot != nullptr)
            return false;
    return true;
}

// Puts a family of the test's own in a dispatcher's place and the real one
// back afterwards.
class FamilyOverride {
  public:
    FamilyOverride(BREV_DIAG_FAMILY& family, BREV_DIAG_FAMILY replacement) : family_(family), saved_(family) {
        family_ = replacement;
    }
    ~FamilyOverride() { family_ = saved_; }
    FamilyOverride(const FamilyOverride&) = delete;
    FamilyOverride& operator=(const FamilyOverride&) = delete;

  private:
    BREV_DIAG_FAMILY& family_;
    BREV_DIAG_FAMILY saved_;
};

// The driver log's lines without their mask and time prefix.
inline std::vector<std::string> LogMessages(const std::string& log) { return hux_test::DriverLogMessages(log); }

constexpr const char* kDriverLog = hux_test::kDriverLogPath;

} // namespace diag_test
