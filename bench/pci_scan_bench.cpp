// The time of a full bus scan on the driver road: configuration reads over
// 255 segments x 256 buses x 32 devices (about two million driver requests,
// each a record built, sent through ioctl and decoded by the stand-in), on a
// simulated machine with a handful of functions.
//
// Run: build/<preset>/bench/bench_pci_scan [scans]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "testing/hux_test_support.h"
#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"

int main(int argc, char** argv) {
    const int scans = argc > 1 ? std::atoi(argv[1]) : 3;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::PciBus bus(host);
        bus.add_function(sim::PciAddress::at(0, 0)).identity(0x8086, 0x3E10).class_code(6, 0);
        for (uint8_t function = 0; function < 4; ++function)
            bus.add_function(sim::PciAddress::at(1, 0, function))
                .identity(0x8086, 0x1521)
                .class_code(2, 0)
                .multifunction();
        bus.add_bridge(sim::PciAddress::at(0, 0x1C), 2, 2);
        bus.add_function(sim::PciAddress::at(2, 0)).identity(0x8086, 0x10FB).class_code(2, 0);
        bus.attach(driver);
        if (HuxInitializeOs() == 0) {
            for (int i = 0; i < scans; ++i) {
                const auto start = std::chrono::steady_clock::now();
                const UINT32 count = HuxGetDeviceCount();
                const auto stop = std::chrono::steady_clock::now();
                std::printf("scan %d: %u functions, %llu requests, %.3f s\n", i + 1, count,
                            static_cast<unsigned long long>(bus.config_requests()),
                            std::chrono::duration<double>(stop - start).count());
            }
            (void)HuxExitOs();
            result = 0;
        }
    }
    hux::install_host(previous);
    return result;
}
