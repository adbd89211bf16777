// The fault plan: one place where every step of the simulated platform that
// can fail is counted, and where a test arms one of them to fail.
//
// A step is one of the kinds below, met where the platform answers it: a
// firmware, admin, control or mailbox command as its stand-in takes it in,
// a control-ring entry as the library asks for one, a DMA block the driver
// stand-in allocates, a host allocation through the host seam, a bounded
// wait (a done bit a model sets when its work ends). Each kind keeps its
// own count from 1; a test that arms kind K at position N with a fault
// makes the N-th step of K meet that fault, once (or, sticky, every step
// of K from there until the test disarms it): the steps before and after
// it run as on a clean run. A clean run's counts say how many
// positions a road has.
//
// The plan is the process's own and costs a count and a compare per step:
// the platform answers millions of requests in a test. A new simulated
// host clears it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

enum class FaultStep : uint8_t { Command, RingEntry, DmaAllocation, HostAllocation, Wait };
inline constexpr size_t kFaultSteps = 5;

// What an armed step meets. A command: refused with an error code, refused
// as busy, or left unanswered past the library's time-out. A ring entry:
// the ring full. An allocation: refused. A wait: its work never ends.
enum class FaultKind : uint8_t { None, Error, Busy, Silent, Full, Refused, Endless };

const char* FaultStepName(FaultStep step);
const char* FaultKindName(FaultKind kind);

class FaultPlan {
  public:
    // Counts one step of `step` and answers the fault it meets.
    FaultKind step(FaultStep step) {
        if (suspended_)
            return FaultKind::None;
        const size_t i = static_cast<size_t>(step);
        const uint64_t n = ++counts_[i];
        if (n != armed_at_[i])
            return FaultKind::None;
        armed_at_[i] = sticky_[i] ? n + 1 : 0;
        ++fired_;
        return armed_kind_[i];
    }
    // Whether steps of `step` are counted for a fault that may come: a model
    // whose answer to a step costs more than a count asks first.
    bool armed(FaultStep step) const { return armed_at_[static_cast<size_t>(step)] != 0; }

    // The `position`-th step of `step` from now on (1 is the next) meets
    // `kind`.
    // A sticky fault stays on from there (memory that has run out) until
    // the plan is disarmed.
    void arm(FaultStep step, uint64_t position, FaultKind kind, bool sticky = false) {
        const size_t i = static_cast<size_t>(step);
        armed_at_[i] = counts_[i] + position;
        armed_kind_[i] = kind;
        sticky_[i] = sticky;
    }
    void disarm() { armed_at_ = {}; }
    // Counts back to 0, nothing armed, nothing fired.
    void reset() {
        counts_ = {};
        armed_at_ = {};
        fired_ = 0;
        suspended_ = false;
    }
    // While suspended no step is counted and none fails: a test's own
    // checks between the calls it sweeps.
    void suspend(bool on) { suspended_ = on; }
    uint64_t count(FaultStep step) const { return counts_[static_cast<size_t>(step)]; }
    // Armed faults met since the last reset.
    uint64_t fired() const { return fired_; }

    // How long a silent command stays unanswered (virtual time): past the
    // library's time-out, so that the library gives it up, and short enough
    // that the command after it is answered within its own. The command is
    // lost on its way: it does nothing, and its late answer is an error.
    uint64_t silent_ns = 300'000'000ull;

  private:
    std::array<uint64_t, kFaultSteps> counts_{};
    std::array<uint64_t, kFaultSteps> armed_at_{};
    std::array<FaultKind, kFaultSteps> armed_kind_{};
    std::array<bool, kFaultSteps> sticky_{};
    uint64_t fired_ = 0;
    bool suspended_ = false;
};

// The process's plan.
extern FaultPlan g_fault_plan;
inline FaultPlan& fault_plan() { return g_fault_plan; }

} // namespace sim
