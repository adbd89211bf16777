// The cost of one 32-bit register read through the host interface, on both
// roads: the register window mapped into the process (a load the host
// forwards to the device model) and the driver's register request (a record
// built, sent through ioctl and decoded by the driver stand-in).
//
// Run: build/<preset>/bench/bench_register_read [reads]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testing/hux_test_support.h"
#include "os/os_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"

namespace {

double time_reads(void* window, unsigned long reads) {
    volatile UINT32 sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned long i = 0; i < reads; ++i)
        sink = sink + HuxReadRegister32(static_cast<UINT8*>(window) + 8);
    const auto stop = std::chrono::steady_clock::now();
    (void)sink;
    return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(reads);
}

double run(bool mapped, unsigned long reads) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    if (!mapped)
        host.set_env("MAP_USER_MODE", "0");
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    driver.set_record_bytes(false);
    double per_read = -1;
    if (HuxInitializeOs() == 0) {
        auto registers = std::make_shared<sim::RegisterFile>();
        registers->set(8, 0x00080000);
        host.physical().add_device(0xFEBC0000, 0x20000, registers);
        void* window = nullptr;
        UINT32 length = 0x20000;
        if (HuxMmapAddress(&window, 0xFEBC0000, &length) == 0) {
            (void)time_reads(window, reads / 10 + 1); // warm up
            per_read = time_reads(window, reads);
            (void)HuxUnmapAddress(window, 0xFEBC0000, length);
        }
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return per_read;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned long reads = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000000ul;
    std::printf("32-bit register read, %lu reads per road\n", reads);
    std::printf("  mapped window : %8.1f ns per read\n", run(true, reads));
    std::printf("  driver request: %8.1f ns per read\n", run(false, reads));
    return 0;
}
