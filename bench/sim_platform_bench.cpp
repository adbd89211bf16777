// The simulated platform's own speed, which most test time is spent in:
// configuration requests per second through the driver stand-in (each a
// record built by the library, sent through the host interface and decoded
// by the stand-in), the stand-in's decode alone, and the host CPU time of
// one adapter open (the Quarrin board, function 0, with the repair
// programs' flags: two full bus scans and the NVM set-up) and release.
//
// Run: build/<preset>/bench/bench_sim_platform [opens]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A configuration dword read record of the driver protocol: function 4 of
// request 0x802, a 28-byte block naming the slot and the dword.
void config_read_record(uint8_t (&record)[40], uint32_t slot_word, uint32_t dword) {
    for (uint8_t& byte : record)
        byte = 0;
    sim::put32(record, 0, 4);
    sim::put32(record, 8, 28);
    sim::put32(record, 16, slot_word);
    sim::put32(record, 32, dword);
}

} // namespace

int main(int argc, char** argv) {
    const int opens = argc > 1 ? std::atoi(argv[1]) : 3;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::Machine machine(host);
        std::string error;
        if (machine.load_text(R"({"boards": [{"kind": "quarrin", "name": "q", "bus": 2}]})", error) == false) {
            std::fprintf(stderr, "machine: %s\n", error.c_str());
            hux::install_host(previous);
            return 1;
        }
        machine.bus().attach(driver);

        // The stand-in's decode alone: the same request over and over, half
        // to a bus with a device, half to an empty one.
        constexpr int kDecodes = 4000000;
        uint8_t record[40];
        const double decode_start = cpu_seconds();
        for (int i = 0; i < kDecodes; ++i) {
            config_read_record(record, (i & 1) ? 0x0002u : 0x0077u, static_cast<uint32_t>(i & 63));
            (void)driver.ioctl(0x802, record);
        }
        const double decode_seconds = cpu_seconds() - decode_start;
        std::printf("stand-in decode: %.1f M configuration requests/s\n", kDecodes / decode_seconds / 1e6);

        if (HuxInitializeOs() == 0) {
            const uint64_t before = machine.bus().config_requests();
            const double scan_start = cpu_seconds();
            const UINT32 count = HuxGetDeviceCount();
            const double scan_seconds = cpu_seconds() - scan_start;
            const uint64_t requests = machine.bus().config_requests() - before;
            std::printf("library scan: %u functions, %llu requests, %.3f s CPU, %.1f M requests/s\n", count,
                        static_cast<unsigned long long>(requests), scan_seconds, requests / scan_seconds / 1e6);

            HUX_DEVICE_LOCATION location{};
            location.Words[0] = sim::PciAddress::at(2, 0).slot_word();
            for (int i = 0; i < opens; ++i) {
                const uint64_t start_requests = machine.bus().config_requests();
                const double start = cpu_seconds();
                HUX_ADAPTER_HANDLE handle = nullptr;
                const HUX_STATUS opened = HuxInitializeAdapter(location, nullptr, &handle, 0x60000000);
                const double open_seconds = cpu_seconds() - start;
                if (opened != 0) {
                    std::fprintf(stderr, "open: 0x%08X\n", opened);
                    break;
                }
                (void)HuxReleaseAdapter(handle);
                std::printf("open %d: %.3f s CPU (%.3f s with release), %llu configuration requests\n", i + 1,
                            open_seconds, cpu_seconds() - start,
                            static_cast<unsigned long long>(machine.bus().config_requests() - start_requests));
            }
            (void)HuxExitOs();
            result = 0;
        }
    }
    hux::install_host(previous);
    return result;
}
