/*
 * Holds the process's single plan object and turns fault steps and kinds into printable words; the
 * counting and arming themselves are inline in the header.
 */
#include "fault_plan.h"

namespace sim {

FaultPlan g_fault_plan;

const char* FaultStepName(FaultStep step) {
    switch (step) {
    case FaultStep::Command:
        return "command";
    case FaultStep::RingEntry:
        return "ring entry";
    case FaultStep::DmaAllocation:
        return "DMA allocation";
    case FaultStep::HostAllocation:
        return "host allocation";
    case FaultStep::Wait:
        return "wait";
    }
    // Reached only with a value outside the enumeration; callers get an empty string, never null.
    return "";
}

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::Error:
        return "error";
    case FaultKind::Busy:
        return "busy";
    case FaultKind::Silent:
        return "silent";
    case FaultKind::Full:
        return "full";
    case FaultKind::Refused:
        return "refused";
    case FaultKind::Endless:
        return "endless";
    }
    return "";
}

} // namespace sim
