// What the traffic benchmarks share: a simulated host and driver stand-in
// installed for the length of a run, and one run of a traffic call timed
// by the wall clock, by the process's CPU time and by the simulated host's
// virtual clock.
#pragma once

#include <chrono>
#include <ctime>

#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "testing/hux_test_support.h"

namespace traffic_bench {

// The library reset, a simulated host installed in place of the present one
// and its driver stand-in behind /dev/hux; the host put back at the end.
struct Session {
    Session() {
        HuxResetLibraryForTest();
        previous = hux::install_host(&host);
        driver.install();
    }
    ~Session() { hux::install_host(previous); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    sim::SimHost host;
    hux::Host* previous = nullptr;
    sim::SimDriver driver{host};
};

struct Measure {
    double host_ms = 0;
    // The process's CPU time: what a loaded machine does not inflate.
    double cpu_ms = 0;
    double virtual_ms = 0;
    HUX_STATUS status = 0;

    double per_host_second(double frames) const { return frames / (host_ms / 1000.0); }
    double per_cpu_second(double frames) const { return frames / (cpu_ms / 1000.0); }
};

// One call of `run` (answering a HUX_STATUS) timed.
template <typename F> Measure Time(sim::SimHost& host, F&& run) {
    Measure m;
    const uint64_t virtual_start = host.now_ns();
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    m.status = run();
    const std::clock_t cpu_end = std::clock();
    const auto stop = std::chrono::steady_clock::now();
    m.host_ms = std::chrono::duration<double, std::milli>(stop - start).count();
    m.cpu_ms = static_cast<double>(cpu_end - cpu_start) * 1000.0 / CLOCKS_PER_SEC;
    m.virtual_ms = static_cast<double>(host.now_ns() - virtual_start) / 1e6;
    return m;
}

} // namespace traffic_bench
