// The RDMA engine of a 40-gigabit board opened through module 5, on the
// protocol-engine stand-in: host CPU time of one send and one receive of a
// 1024-byte region posted between two iWARP endpoints in loopback with
// their two polls, and of one engine bring-up plus release (with the
// library's virtual time of the latter).
//
// Run: build/<preset>/bench/bench_rdma_loopback [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "testing/hux_test_support.h"
#include "zantor_iwarp.h"

namespace {

// Returns the CPU time the whole process has used so far, in microseconds. Only differences
// between two calls mean anything, and time spent asleep or waiting does not count.
double CpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Calls run up to the given number of times and prints the mean CPU time per call. The clock is
// read once before the loop and once after it, so its own cost is spread over all rounds. The
// first false ends the run with a message and no figure. rounds must be above zero because it is
// the divisor.
template <class F> bool Measure(const char* what, int rounds, F&& run) {
    const double start = CpuUs();
    for (int i = 0; i < rounds; i++)
        if (!run()) {
            std::fprintf(stderr, "%s: failed in round %d\n", what, i);
            return false;
        }
    std::printf("%-52s %10.2f us\n", what, (CpuUs() - start) / rounds);
    return true;
}

// Builds the request for endpoint n, which must be 1 or 2. It writes n into the last byte of the
// caller's MAC array and stores a pointer to that array, so the array has to outlive the request.
HUX_PE_INIT_IWARP_RESOURCES_INFO Endpoint(UINT8 n, UINT8* mac) {
    mac[5] = n;
    HUX_PE_INIT_IWARP_RESOURCES_INFO request{};
    request.SourceMacAddress = mac;
    request.ArpTableIndex = n;
    request.SourceIpv4Address = 0xC0A80A00u | n;
    // 3 - n names the peer: endpoint 1 gets a source ending in 1 and a destination ending in 2,
    // and endpoint 2 the reverse. With equal ports on both sides, the two connections mirror each
    // other.
    request.DestinationIpv4Address = 0xC0A80A00u | (3u - n);
    request.SourcePort = 5001;
    request.DestinationPort = 5001;
    // Both endpoints name the same protection domain, while their queue pair and completion queue
    // ids differ.
    request.ProtectionDomainId = 1;
    request.QueuePairId = n;
    request.CompletionQueueId = n;
    return request;
}

// Returns 0 only if every measured step succeeded. The machine lives in an inner block so that it
// is destroyed before the previous host is put back, while the simulated host and driver still
// exist.
int Run(int rounds) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    int result = 1;
    {
        sim::Machine machine(host);
        std::string error;
        sim::Board* board =
            machine.add_board({{"kind", "fortygig"}, {"name", "bench"}, {"bus", 5}, {"functions", 1}}, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        HUX_ADAPTER_HANDLE handle = nullptr;
        HUX_DEVICE_LOCATION location{};
        if (board != nullptr && HuxInitializeOs() == 0) {
            location.Words[0] = board->functions()[0].slot_word();
            // A failed open resets the handle to null, so the single test below covers a missing
            // board, a failed library start and a failed open.
            if (HuxInitializeAdapter(location, nullptr, &handle, 0x60000000u) != 0)
                handle = nullptr;
        }
        if (handle == nullptr) {
            std::fprintf(stderr, "no adapter: %s\n", error.c_str());
        } else {
            const uint64_t virtual_start = host.now_ns();
            // Bring-up is run far less often than the send: 2000 rounds give 2000 / 100 + 1 = 21
            // here. The + 1 keeps the count above zero for fewer than 100 rounds.
            bool ok = Measure("engine bring-up plus release", rounds / 100 + 1, [&] {
                return _HuxZantorInitializeProtocolEngine(handle, 0, TRUE) == 0 &&
                       _HuxZantorReleaseProtocolEngine(handle) == 0;
            });
            std::printf("%-52s %10.2f us\n", "  library virtual time per bring-up plus release",
                        static_cast<double>(host.now_ns() - virtual_start) / 1e3 / (rounds / 100 + 1));
            UINT8 macs[2][6] = {{0x00, 0x1B, 0x21, 0x44, 0x55, 0}, {0x00, 0x1B, 0x21, 0x44, 0x55, 0}};
            HUX_PE_IWARP_RESOURCES_INFO sets[2] = {};
            // Zeroed so that a null VirtualAddress marks a region that was never registered, which
            // the clean-up tests.
            HUX_PE_MEMORY_REGION_WITH_STAG regions[2] = {};
            // Counted while the engine is down, so that the difference from the next count is the
            // engine's own share.
            const size_t opened = driver.live_allocations();
            // Unlike the measured bring-ups, this one stays up for the endpoints and the send
            // test.
            ok = ok && _HuxZantorInitializeProtocolEngine(handle, 0, TRUE) == 0;
            const size_t engine = driver.live_allocations();
            // n runs from 1 because it doubles as the endpoint's id; n - 1 is the array index.
            for (UINT8 n = 1; n <= 2 && ok; ++n) {
                HUX_PE_INIT_IWARP_RESOURCES_INFO request = Endpoint(n, macs[n - 1]);
                ok = _HuxZantorInitializeIwarpResources(handle, &request, &sets[n - 1]) == 0 &&
                     _HuxZantorRegisterPeSteeringTag(handle, &sets[n - 1].ProtectionDomain, n, 1024, 0,
                                                     &regions[n - 1]) == 0;
            }
            ok = ok && _HuxZantorEnableVsiLoopback(handle, 0, TRUE, FALSE) == 0;
            // The driver's DMA blocks at the run's peak: the engine up with
            // both endpoints and their regions.
            std::printf("%-52s %10zu (%zu with the adapter open, +%zu for the engine)\n", "DMA blocks at the peak",
                        driver.live_allocations(), opened, engine - opened);
            UINT64 id = 0;
            ok = ok && Measure("send + receive of 1024 bytes and their two polls", rounds, [&] {
                     rumbel_cq_poll_info info{};
                     // Each round uses a fresh id, starting at 1, so a completion left over from
                     // an earlier round fails the wr_id comparison.
                     ++id;
                     // The receive is posted first so that a buffer is waiting when the message
                     // arrives. Set 0 sends and set 1 receives, and the byte count is checked on
                     // the receiver's completion.
                     return _HuxZantorPostWorkRequestToIwarpReceiveQueue(&regions[1], &sets[1], id) == 0 &&
                            _HuxZantorPostWorkRequestToIwarpSendQueue(&regions[0], &sets[0], id) == 0 &&
                            _HuxZantorGetWorkQueueCompletion(&sets[0], &info) == 0 && info.wr_id == id &&
                            _HuxZantorGetWorkQueueCompletion(&sets[1], &info) == 0 && info.wr_id == id &&
                            info.bytes_xfered == 1024;
                 });
            // Teardown runs against the order of creation: regions, endpoint resources, engine,
            // adapter. Its results are discarded, so they do not change the exit code.
            for (HUX_PE_MEMORY_REGION_WITH_STAG& region : regions)
                if (region.VirtualAddress != nullptr)
                    (void)_HuxZantorFreePeSteeringTag(handle, &region);
            for (HUX_PE_IWARP_RESOURCES_INFO& set : sets)
                (void)_HuxZantorFreeIwarpResources(handle, &set);
            (void)_HuxZantorReleaseProtocolEngine(handle);
            (void)HuxReleaseAdapter(handle);
            result = ok ? 0 : 1;
        }
    }
    hux::install_host(previous);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    // atoi yields 0 for text that is not a number, so such input falls back to 2000, as does a
    // negative count.
    return Run(rounds > 0 ? rounds : 2000);
}
