// The newest family's NVM roads through the firmware on its board model,
// opened with the repair programs' flags: a checksum update of the
// 32768-word shadow RAM (16 sector reads and a confirmed one-word update)
// and a 64 KB option-ROM update (the module erased, then written in 4 KB
// pieces, each confirmed by its event). Each in virtual device time (the
// simulated clock the driver's delays advance) and host CPU time.
//
// Run: build/<preset>/bench/bench_oxar_nvm [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/newest/newest_machine.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kToolFlags = 0x60000000;

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timing {
    double virtual_ms = 0;
    double cpu_ms = 0;
};

template <class F> bool Time(sim::SimHost& host, Timing& timing, F&& run) {
    const UINT64 virtual_start = host.now_ns();
    const double cpu_start = cpu_ms();
    const HUX_STATUS status = run();
    timing.virtual_ms += static_cast<double>(host.now_ns() - virtual_start) / 1e6;
    timing.cpu_ms += cpu_ms() - cpu_start;
    return status == 0;
}

void Report(const char* what, const Timing& t, int rounds) {
    std::printf("%-44s %10.3f ms %10.3f ms\n", what, t.virtual_ms / rounds, t.cpu_ms / rounds);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::PciBus bus(host);
        auto board = std::make_shared<sim::NewestBoard>();
        sim::NewestPlacement placement;
        placement.address = sim::PciAddress::at(7, 0, 0);
        placement.registers = 0xE0000000ull;
        sim::AddNewestFunction(bus, placement, board);
        bus.attach(driver);
        if (HuxInitializeOs() == 0) {
            HUX_DEVICE_LOCATION location{};
            location.Words[0] = placement.address.slot_word();
            HUX_ADAPTER_HANDLE handle = nullptr;
            const HUX_STATUS opened = HuxInitializeAdapter(location, nullptr, &handle, kToolFlags);
            if (opened == 0) {
                std::printf("%-44s %13s %13s\n", "operation", "virtual", "CPU");
                result = 0;
                Timing checksum;
                for (int round = 0; round < rounds; ++round)
                    if (!Time(host, checksum, [&] { return HuxUpdateEepromChecksum(handle); })) {
                        std::fprintf(stderr, "checksum update failed\n");
                        result = 1;
                    }
                Report("checksum update, 32768 words", checksum, rounds);
                Timing rom;
                for (int round = 0; round < rounds; ++round) {
                    std::vector<UINT8> module(0x10000, static_cast<UINT8>(0x11 * (round + 1)));
                    if (!Time(host, rom, [&] {
                            return HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, module.data(),
                                                        static_cast<UINT32>(module.size()));
                        })) {
                        std::fprintf(stderr, "option-ROM update failed\n");
                        result = 1;
                    }
                }
                Report("64 KB option-ROM update", rom, rounds);
                (void)HuxReleaseAdapter(handle);
            } else {
                std::fprintf(stderr, "open 0x%08X\n", opened);
            }
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    return result;
}
