// The switch diagnostic family's register and MSI-X tests on a switch port
// function: host CPU per run of the register script over the 256 queue
// blocks (8,192 steps) and of the MSI-X test of all 256 vectors, with the
// register accesses each run takes.
//
// Run: build/<preset>/bench/bench_family_diag_others [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine_switch.h"
#include "module6/diag/plimsk_d.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kFullFlags = 0xE0000000u;

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class Run> void Report(const char* name, unsigned rounds, sim::ModelRegisterFile& registers, Run run) {
    const uint64_t accesses = registers.reads() + registers.writes();
    const double start = CpuMs();
    HUX_STATUS status = 0;
    for (unsigned i = 0; i < rounds && status == 0; ++i)
        status = run();
    const double ms = (CpuMs() - start) / rounds;
    const double per_run = static_cast<double>(registers.reads() + registers.writes() - accesses) / rounds;
    std::printf("  %-28s %9.2f ms host CPU per run, %9.0f register accesses per run%s\n", name, ms, per_run,
                status == 0 ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char** argv) {
    const unsigned rounds = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 5u;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    {
        sim::Machine machine(host);
        std::string error;
        auto* board = static_cast<sim::SwitchMachineBoard*>(
            machine.add_board({{"kind", "switch"}, {"name", "bench"}, {"bus", 4}}, error));
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        BREV_ADAPTER_LIST list = nullptr;
        if (board != nullptr && HuxInitializeOs() == 0 &&
            BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) == 0) {
            BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
            if (node != nullptr && BrevInitializeAdapter(kFullFlags, node) == 0) {
                sim::ModelRegisterFile& registers = board->registers[0]->registers();
                std::printf("Switch diagnostic family on a switch port function, %u runs each\n", rounds);
                UINT32 failing = 0, stop = 0;
                Report("register test", rounds, registers,
                       [&]() { return _BrevPlimskTestAdapterRegisters(node, &failing, &stop); });
                Report("MSI-X test (256 vectors)", rounds, registers,
                       [&]() { return _BrevPlimskTestMsiXInterrupts(node); });
            } else {
                std::printf("the switch port function did not open\n");
            }
            (void)BrevFreeAdapterList(&list);
        }
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    return 0;
}
