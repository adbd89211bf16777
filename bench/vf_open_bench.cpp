// The cost of opening and starting one gigabit virtual function: the VF
// open (its register window mapped, the PF opened as a second adapter)
// and the start with its reset handshake through the PF/VF mailbox
// (answered by the board's PF stand-in). Reported per round: the host CPU
// time and the virtual device time the simulated clock counts.
//
// Run: build/<preset>/bench/bench_vf_open [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine_gigabit.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

// Process CPU time in milliseconds, meaningful only as a difference between two calls. Time spent
// waiting is not in it.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 0;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::Machine machine(host);
        std::string error;
        // One board with two functions and room for four VFs, of which the run enables two.
        const auto entry = nlohmann::json::parse(
            R"({"kind": "gigabit", "name": "zelmoran", "bus": 2, "device_id": "10C9", "functions": 2,
                "sriov": {"total_vfs": 4}})");
        if (machine.add_board(entry, error) == nullptr) {
            std::fprintf(stderr, "machine: %s\n", error.c_str());
            hux::install_host(previous);
            return 1;
        }
        machine.bus().attach(driver);
        if (HuxInitializeOs() != 0) {
            std::fprintf(stderr, "the library did not start\n");
            hux::install_host(previous);
            return 1;
        }
        HUX_DEVICE_LOCATION location{};
        // The board's first function is the PF that the VFs are enabled on.
        location.Words[0] = machine.boards().front()->functions().front().slot_word();
        HUX_ADAPTER_HANDLE pf = nullptr;
        // The enabling is tried only once the open has succeeded, so `pf` is set by then.
        if (HuxInitializeAdapter(location, nullptr, &pf, 0x60000000) != 0 ||
            HuxEnableVirtualDevices(pf, 2, TRUE) != 0) {
            std::fprintf(stderr, "the PF did not enable its VFs\n");
            hux::install_host(previous);
            return 1;
        }
        std::vector<HUX_DEVICE_LOCATION> vfs(15);
        // Goes in as the capacity of `vfs` and comes back as the number found. The check for at
        // least one is what makes vfs[0] usable below.
        UINT32 count = 15;
        if (HuxScanForEnabledVirtualDevices(pf, vfs.data(), &count) != 0 || count < 1) {
            std::fprintf(stderr, "no VF found\n");
            hux::install_host(previous);
            return 1;
        }
        for (int i = 0; i < rounds; ++i) {
            const uint64_t virtual_start = host.now_ns();
            const double start = cpu_ms();
            HUX_ADAPTER_HANDLE vf = nullptr;
            // Every round opens the same first VF, which the previous round released, so each one
            // pays for a full open.
            const HUX_STATUS opened = HuxInitializeAdapter(vfs[0], nullptr, &vf, 0x60000000);
            // When the open fails, its status is carried into `started`, so one value serves both
            // the printed line and the exit code.
            const HUX_STATUS started = opened == 0 ? HuxStartAdapter(vf) : opened;
            // Both clocks are read before the printing and the release, which keeps those two out
            // of the figures.
            const double host_ms = cpu_ms() - start;
            const double device_ms = static_cast<double>(host.now_ns() - virtual_start) / 1e6;
            std::printf("VF open and start %d: host CPU %8.3f ms  virtual device %9.3f ms  (status 0x%08X)\n", i + 1,
                        host_ms, device_ms, started);
            if (started != 0)
                result = 1;
            // The handle decides here, not the status, so a VF that opened but did not start is
            // released too.
            if (vf != nullptr)
                (void)HuxReleaseAdapter(vf);
        }
        (void)HuxReleaseAdapter(pf);
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    return result;
}
