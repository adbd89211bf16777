// The family diagnostics' preconfigured MAC loopback end to end: a board
// listed and opened through the diagnostic framework for transmit and
// receive, and the preconfigured MAC loopback test run once (its fixed
// parameter block: random frames of 64 to 4096 bytes, every frame checked;
// 50,000 frames a pass, two packet-buffer passes on the gigabit boards, one
// pass on the 10-gigabit boards).
// Reports host frames per second and host CPU per frame, release build.
// Each board is one row of the table below.
//
// Run: build/release/bench/bench_family_loopback
#include <chrono>
#include <cstdio>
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

struct BoardRow {
    const char* kind;
    const char* title;
    int bus;
    // PCI functions of the board (0: the board's own count).
    int functions;
    // Frames the preconfigured test sends on this board (all its passes).
    unsigned long frames;
};

// clang-format off
const BoardRow kBoards[] = {
    {"quarrin",   "Quarrin board (gigabit, MAC type 65)",          2, 1, 100000},
    {"dunmarrow", "Dunmarrow board (10-gigabit, MAC 0x30002)",     4, 0,  50000},
};
// clang-format on

bool Run(const BoardRow& row) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    bool ok = false;
    {
        sim::Machine machine(host);
        std::string error;
        sim::Board* board =
            row.functions > 0
                ? machine.add_board(
                      {{"kind", row.kind}, {"name", "bench"}, {"bus", row.bus}, {"functions", row.functions}}, error)
                : machine.add_board({{"kind", row.kind}, {"name", "bench"}, {"bus", row.bus}}, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        BREV_ADAPTER_LIST list = nullptr;
        if (board == nullptr) {
            std::printf("  %-40s: no board (%s)\n", row.title, error.c_str());
        } else if (HuxInitializeOs() == 0) {
            BREV_ADAPTER_NODE* node = nullptr;
            if (BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) == 0)
                node = BrevGetNthAdapter(list, 0);
            if (node != nullptr && BrevInitializeAdapter(0x80000000u, node) == 0) {
                UINT32 stop = 0;
                const std::clock_t cpu = std::clock();
                const auto start = std::chrono::steady_clock::now();
                const uint64_t virtual_start = host.now_ns();
                const HUX_STATUS status = BrevPreconfiguredMacLoopbackTest(node, &stop);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
                const double frames = static_cast<double>(row.frames);
                ok = status == 0;
                std::printf("  %-40s: status %08X, %lu frames, %9.0f frames/s, %6.2f us CPU/frame, "
                            "%.3f s virtual\n",
                            row.title, status, row.frames, frames / seconds, cpu_seconds * 1e6 / frames,
                            static_cast<double>(host.now_ns() - virtual_start) / 1e9);
                (void)BrevReleaseAdapter(node);
            } else {
                std::printf("  %-40s: could not open\n", row.title);
            }
            (void)BrevFreeAdapterList(&list);
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return ok;
}

} // namespace

int main() {
    std::printf("Preconfigured MAC loopback through the family diagnostics\n");
    bool ok = true;
    for (const BoardRow& row : kBoards)
        ok = Run(row) && ok;
    return ok ? 0 : 1;
}
