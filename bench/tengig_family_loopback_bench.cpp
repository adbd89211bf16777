// The 10-gigabit diagnostic family's preconfigured MAC loopback (its fixed
// block of 50,000 frames of random size and data) on a Dunmarrow board,
// opened through the diagnostic framework as the programs open it: host
// frames per second, host CPU per frame and the virtual time the run took.
// The boards are rows of a table, so other families' boards can join it.
//
// Run: build/release/bench/bench_tengig_family_loopback [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

struct FamilyBoard {
    const char* kind;
    int bus;
    const char* title;
};

constexpr FamilyBoard kBoards[] = {
    {"dunmarrow", 4, "Dunmarrow board (10-gigabit, MAC 0x30002)"},
};

constexpr double kFrames = 50000;

bool RunOnce(const FamilyBoard& target) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    bool ok = false;
    {
        sim::Machine machine(host);
        std::string error;
        sim::Board* board = machine.add_board({{"kind", target.kind}, {"name", "bench"}, {"bus", target.bus}}, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        BREV_ADAPTER_LIST list = nullptr;
        if (board != nullptr && HuxInitializeOs() == 0 &&
            BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) == 0) {
            BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
            if (node != nullptr && BrevInitializeAdapter(0x80000000u, node) == 0) {
                UINT32 stop = 0;
                const uint64_t virtual_start = host.now_ns();
                const std::clock_t cpu = std::clock();
                const auto start = std::chrono::steady_clock::now();
                const HUX_STATUS status = BrevPreconfiguredMacLoopbackTest(node, &stop);
                const auto end = std::chrono::steady_clock::now();
                const double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
                const double seconds = std::chrono::duration<double>(end - start).count();
                const double virtual_seconds = static_cast<double>(host.now_ns() - virtual_start) / 1e9;
                ok = status == 0;
                std::printf("%-44s status %08X  %9.0f frames/s  %6.2f us CPU/frame  %7.3f s virtual\n", target.title,
                            status, kFrames / seconds, cpu_seconds * 1e6 / kFrames, virtual_seconds);
                (void)BrevReleaseAdapter(node);
            }
            (void)BrevFreeAdapterList(&list);
            (void)HuxExitOs();
        }
        if (!ok && board == nullptr)
            std::printf("%s: %s\n", target.title, error.c_str());
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
    bool ok = true;
    for (const FamilyBoard& board : kBoards)
        for (int i = 0; i < runs; ++i)
            ok = RunOnce(board) && ok;
    return ok ? 0 : 1;
}
