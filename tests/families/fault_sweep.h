// The rules of the fault-injection sweeps (fault_sweep_<road>_test.cpp):
// every step of a road that can fail, made to fail in turn through the
// simulated platform's fault plan (sim/host/fault_plan.h).
//
// A road is a list of calls, each with the check of what it did. A clean
// run counts the steps of each kind the road meets; the road then runs
// once per position and fault of each kind, on a board of its own, with
// that one step failing. For every run:
//   - the call whose step failed answers a failure, never 0 (a call that
//     gets over the fault itself, retrying a busy command say, and whose
//     check holds, is counted apart as absorbed; one whose check then
//     fails is a wrong success);
//   - that call asked again once the fault is gone answers 0 and its check
//     holds, and the road goes on to its end: the adapter then works (the
//     road's own frame or self-check) and is released;
//   - after the release no DMA block or device mapping the driver stand-in
//     counts, no host allocation, no mapped window, no descriptor and no
//     open adapter is left over the count before the opening (and
//     LeakSanitizer finds nothing in the sanitized build);
//   - no call's virtual time passes the bound: nothing hangs.
// CI sweeps a spread of the positions of each kind (the first, the last and
// an even spread between); HUX_FAULT_SWEEP=all sweeps every one, and
// prints the tally per road, kind of step and fault.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/device_i.h"
#include "host/fault_plan.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "tests/support/bus_fixture.h"

namespace hux_test::fault_sweep {

using sim::FaultKind;
using sim::FaultStep;

// One call of a road: what it answers and the check of what it did (an
// empty text when it holds).
struct Call {
    std::string name;
    std::function<HUX_STATUS()> run;
    std::function<std::string()> check = nullptr;
    // For a call whose failure the device reported stays answered by design
    // (asked again, the call sends nothing and answers the failure again):
    // true when the failure answered again is that one. The road goes on.
    std::function<bool(HUX_STATUS)> stands = nullptr;
};

// The faults each kind of step is swept with.
inline const std::vector<std::pair<FaultStep, FaultKind>>& SweptFaults() {
    static const std::vector<std::pair<FaultStep, FaultKind>> faults = {
        {FaultStep::Command, FaultKind::Error},         {FaultStep::Command, FaultKind::Busy},
        {FaultStep::Command, FaultKind::Silent},        {FaultStep::RingEntry, FaultKind::Full},
        {FaultStep::DmaAllocation, FaultKind::Refused}, {FaultStep::HostAllocation, FaultKind::Refused},
        {FaultStep::Wait, FaultKind::Endless},
    };
    return faults;
}

// Whether every position is swept (HUX_FAULT_SWEEP=all).
inline bool SweepAll() {
    const char* value = std::getenv("HUX_FAULT_SWEEP");
    return value != nullptr && std::string(value) == "all";
}

// The positions 1..count swept: all of them, or the first, the last and an
// even spread of `spread` between.
inline std::vector<uint64_t> Positions(uint64_t count, uint64_t spread) {
    std::set<uint64_t> at;
    if (count == 0)
        return {};
    if (SweepAll() || count <= spread + 2) {
        for (uint64_t p = 1; p <= count; ++p)
            at.insert(p);
    } else {
        at.insert(1);
        at.insert(count);
        for (uint64_t k = 1; k <= spread; ++k)
            at.insert(1 + (count - 1) * k / (spread + 1));
    }
    return {at.begin(), at.end()};
}

// What the runs of one road, kind of step and fault came to.
struct Tally {
    uint64_t swept = 0;     // runs
    uint64_t failed = 0;    // the failing call answered a failure
    uint64_t retried = 0;   // ... and answered 0 asked again, its check holding
    uint64_t absorbed = 0;  // the call got over the fault itself, its check holding
    uint64_t leaks = 0;     // runs that left something behind
    uint64_t wrong = 0;     // a success whose check failed
    uint64_t hangs = 0;     // a call past the time bound
    uint64_t held = 0;      // a later call worked only once the firmware's hold had run out
    uint64_t stands = 0;    // a failure the device reported, answered again by design
    uint64_t unreached = 0; // the position was past the run's steps
};

using TallyKey = std::tuple<std::string, FaultStep, FaultKind>;

inline std::map<TallyKey, Tally>& Tallies() {
    static std::map<TallyKey, Tally> tallies;
    return tallies;
}

inline void PrintTallies(const std::string& road) {
    std::printf("%-22s %-16s %-8s %7s %7s %7s %7s %5s %6s %5s %5s %5s\n", "road", "step", "fault", "swept", "failed",
                "retried", "absorb", "held", "stands", "leaks", "wrong", "hangs");
    for (const auto& [key, t] : Tallies()) {
        if (std::get<0>(key) != road)
            continue;
        std::printf("%-22s %-16s %-8s %7llu %7llu %7llu %7llu %5llu %6llu %5llu %5llu %5llu\n", road.c_str(),
                    sim::FaultStepName(std::get<1>(key)), sim::FaultKindName(std::get<2>(key)),
                    static_cast<unsigned long long>(t.swept), static_cast<unsigned long long>(t.failed),
                    static_cast<unsigned long long>(t.retried), static_cast<unsigned long long>(t.absorbed),
                    static_cast<unsigned long long>(t.held), static_cast<unsigned long long>(t.stands),
                    static_cast<unsigned long long>(t.leaks), static_cast<unsigned long long>(t.wrong),
                    static_cast<unsigned long long>(t.hangs));
    }
}

// What is held before a road opens its adapter, and must be held again
// after its release.
struct Held {
    size_t dma_blocks = 0;
    size_t host_blocks = 0;
    int windows = 0;
    size_t descriptors = 0;
    UINT32 adapters = 0;

    bool operator==(const Held&) const = default;
};

inline UINT32 OpenAdapters() {
    UINT32 count = 0;
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
        count += entry != nullptr;
    return count;
}

inline Held HeldNow(const sim::SimHost& host, const sim::SimDriver& driver) {
    return {driver.live_allocations(), host.live_blocks(), host.mapped_windows(), host.open_descriptors(),
            OpenAdapters()};
}

inline std::string Describe(const Held& h) {
    return "DMA blocks " + std::to_string(h.dma_blocks) + ", host blocks " + std::to_string(h.host_blocks) +
           ", windows " + std::to_string(h.windows) + ", descriptors " + std::to_string(h.descriptors) + ", adapters " +
           std::to_string(h.adapters);
}

// The longest the firmware holds what a refused release left with it (the
// 40-gigabit NVM resource's write hold is 180 s).
inline constexpr uint64_t kHoldNs = 200'000'000'000ull;

// The virtual time one call may take.
inline constexpr uint64_t kCallBoundNs = 600'000'000'000ull;

// Runs `road` once. With `fault` set, the position-th step of its kind from
// the start of the road meets the fault; the run's outcome goes to `tally`.
// `release` gives back whatever the road left open when it had to stop.
// Answers the counts of each kind the run met.
struct Armed {
    FaultStep step;
    FaultKind kind;
    uint64_t position;
};

// What a run met: the steps of each kind, and where each call's steps of
// each kind began (counted from the road's start).
using StepCounts = std::array<uint64_t, sim::kFaultSteps>;
struct RoadSteps {
    StepCounts total{};
    std::map<std::string, StepCounts> call_starts;
};

inline RoadSteps RunRoad(sim::SimHost& host, const sim::SimDriver& driver, const std::vector<Call>& road,
                         const Armed* fault, Tally* tally, const std::function<void()>& release) {
    RoadSteps steps;
    sim::FaultPlan& plan = sim::fault_plan();
    plan.disarm();
    const Held before = HeldNow(host, driver);
    StepCounts start{};
    for (size_t s = 0; s < sim::kFaultSteps; ++s)
        start[s] = plan.count(static_cast<FaultStep>(s));
    // Memory refused stays refused until the call that met it returns
    // (the library may try another block at once); a command or ring entry
    // fails once.
    if (fault != nullptr)
        plan.arm(fault->step, fault->position, fault->kind, fault->kind == FaultKind::Refused);
    const std::string where = fault == nullptr
                                  ? std::string("clean run")
                                  : std::string(sim::FaultStepName(fault->step)) + " " +
                                        std::to_string(fault->position) + " " + sim::FaultKindName(fault->kind);
    SCOPED_TRACE(where);
    bool fired_any = false, broken = false;
    std::string fired_in;
    for (const Call& call : road) {
        StepCounts& call_start = steps.call_starts[call.name];
        for (size_t s = 0; s < sim::kFaultSteps; ++s)
            call_start[s] = plan.count(static_cast<FaultStep>(s)) - start[s];
        const uint64_t fired_before = plan.fired();
        const uint64_t t0 = host.now_ns();
        const HUX_STATUS status = call.run();
        const bool fired = plan.fired() != fired_before;
        fired_any = fired_any || fired;
        if (host.now_ns() - t0 > kCallBoundNs) {
            ADD_FAILURE() << call.name << " took " << (host.now_ns() - t0) / 1000000 << " ms";
            if (tally != nullptr)
                ++tally->hangs;
        }
        auto check = [&](HUX_STATUS answered) {
            if (answered != 0 || !call.check)
                return std::string();
            plan.suspend(true);
            std::string text = call.check();
            plan.suspend(false);
            return text;
        };
        std::string checked = check(status);
        if (fired) {
            fired_in = call.name;
            plan.disarm();
            if (status != 0) {
                if (tally != nullptr)
                    ++tally->failed;
                const HUX_STATUS again = call.run();
                checked = check(again);
                if (again == 0 && checked.empty()) {
                    if (tally != nullptr)
                        ++tally->retried;
                    continue;
                }
                if (again != 0 && call.stands && call.stands(again)) {
                    if (tally != nullptr)
                        ++tally->stands;
                    continue;
                }
                ADD_FAILURE() << call.name << " failed under the fault (" << std::hex << status
                              << ") and asked again answered " << again << std::dec << " " << checked;
                broken = true;
                break;
            }
            if (checked.empty()) {
                if (tally != nullptr)
                    ++tally->absorbed;
                continue;
            }
            ADD_FAILURE() << call.name << " answered success under the fault: " << checked;
            if (tally != nullptr)
                ++tally->wrong;
            broken = true;
            break;
        }
        if (status != 0 && fired_any && tally != nullptr) {
            // A step the library got over may have left the firmware
            // holding what it gives up only after its own time (a resource
            // whose release was refused): once that time is past, the call
            // asked again must work.
            host.advance_ns(kHoldNs);
            const HUX_STATUS again = call.run();
            checked = check(again);
            if (again == 0 && checked.empty()) {
                ++tally->held;
                continue;
            }
        }
        if (status != 0 || !checked.empty()) {
            ADD_FAILURE() << call.name << " answered " << std::hex << status << std::dec
                          << (fired_any ? " after the fault met in " + fired_in : std::string(" with no fault met"))
                          << " " << checked;
            if (tally != nullptr && status == 0)
                ++tally->wrong;
            broken = true;
            break;
        }
    }
    plan.disarm();
    if (broken && release)
        release();
    if (fault != nullptr && tally != nullptr) {
        ++tally->swept;
        if (!fired_any)
            ++tally->unreached;
    }
    const Held after = HeldNow(host, driver);
    if (!(after == before)) {
        ADD_FAILURE() << "after the release (the fault met in " << fired_in << "): " << Describe(after)
                      << "; before the opening: " << Describe(before);
        if (tally != nullptr)
            ++tally->leaks;
    }
    for (size_t s = 0; s < sim::kFaultSteps; ++s)
        steps.total[s] = plan.count(static_cast<FaultStep>(s)) - start[s];
    return steps;
}

} // namespace hux_test::fault_sweep
