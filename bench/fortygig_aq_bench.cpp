// The 40-gigabit admin queue on its board model: host CPU time of one
// synchronous command through the send ring and the firmware stand-in (a
// direct command answered at once), and of one 4 KB NVM read (a 2048-word
// NVM read command under the NVM resource, its release included), each
// also in virtual device time.
//
// Run: build/<preset>/bench/bench_fortygig_aq [commands]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "pci/pci_bus.h"
#include "testing/hux_test_support.h"
#include "tests/support/test_adapter.h"
#include "zantor_adminq.h"
#include "zantor_common.h"
#include "zantor_nvm.h"

namespace {

// CPU time of the whole process in microseconds. Time spent sleeping or waiting is not counted,
// unlike with a wall clock.
double CpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Prints the average per round, virtual time first and CPU second, matching the header row in
// main. The first failing round ends the measurement with a message on stderr and no row. The
// caller is not told.
template <class F> void Measure(sim::SimHost& host, const char* what, int rounds, F&& run) {
    const uint64_t virtual_start = host.now_ns();
    const double cpu_start = CpuUs();
    for (int i = 0; i < rounds; i++)
        if (!run()) {
            // Rounds count from zero, so a failure on the very first call reads as round 0.
            std::fprintf(stderr, "%s: failed in round %d\n", what, i);
            return;
        }
    const double cpu = (CpuUs() - cpu_start) / rounds;
    const double virtual_us = static_cast<double>(host.now_ns() - virtual_start) / 1e3 / rounds;
    std::printf("%-40s %12.1f us %12.1f us\n", what, virtual_us, cpu);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    // Stays 1 unless the admin queue comes up. A measurement that fails later does not change it.
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        if (HuxInitializeOs() == 0) {
            // The second MAC type: its NVM is read through admin commands.
            sim::FortygigBoardConfig config;
            config.device_id = 0x37D0;
            // Shared ownership: the bus function, the test adapter and the measuring lambdas all
            // work on this one board.
            auto board = std::make_shared<sim::FortygigBoard>(config, sim::BuildFortygigNvm());
            sim::PciBus bus(host);
            (void)sim::AddFortygigFunction(bus, {.address = sim::PciAddress::at(3, 0)}, board);
            {
                // The inner block destroys the adapter and hw before HuxExitOs runs.
                hux_test::TestAdapter adapter(host, board, 0xFE000000, sim::FortygigBoard::kRegisterBytes);
                // make_unique value-initialises the structure, so the plain fields not set below
                // start at zero.
                auto hw = std::make_unique<zantor_hw>();
                hw->back = adapter.handle();
                hw->vendor_id = config.vendor_id;
                hw->device_id = config.device_id;
                // Queue lengths and buffer sizes are set before the init calls, which receive
                // nothing but hw. A 4096-byte buffer is just large enough for the 2048 words of
                // the NVM read.
                hw->aq.num_arq_entries = hw->aq.num_asq_entries = 32;
                hw->aq.arq_buf_size = hw->aq.asq_buf_size = 4096;
                // The queue is started only if the shared code initialised, and it is shut down
                // only on the path where both succeeded.
                if (zantor_init_shared_code(hw.get()) == ZANTOR_SUCCESS &&
                    zantor_init_adminq(hw.get()) == ZANTOR_SUCCESS) {
                    std::printf("%-40s %15s %15s\n", "operation (each)", "virtual", "host CPU");
                    Measure(host, "synchronous command (0x0004)", rounds, [&] {
                        // Runs in every round inside the timed region, so its CPU cost is part of
                        // the printed figure.
                        board->admin_queue(sim::AdminSet::Pf).clear_sent();
                        return zantor_aq_set_pf_context(hw.get(), 0, nullptr) == ZANTOR_SUCCESS;
                    });
                    std::vector<UINT16> words(2048);
                    // Uses about a quarter of the rounds: 2000 gives 501. The added one keeps at
                    // least one round for small counts, so 3 gives 1.
                    Measure(host, "4 KB NVM read (resource, 0x0701)", rounds / 4 + 1, [&] {
                        board->admin_queue(sim::AdminSet::Pf).clear_sent();
                        // The count is passed by pointer and may be changed by the call, so it is
                        // set again each round. A read that reports fewer words fails the round
                        // even if its status is success.
                        UINT16 count = 2048;
                        return zantor_read_nvm_buffer(hw.get(), 2048, &count, words.data()) == ZANTOR_SUCCESS &&
                               count == 2048;
                    });
                    (void)zantor_shutdown_adminq(hw.get());
                    result = 0;
                } else {
                    std::fprintf(stderr, "admin queue bring-up failed\n");
                }
            }
            (void)HuxExitOs();
        }
    }
    // By now the driver, bus and board have been destroyed, while the host they were built on is
    // still alive.
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return result;
}
