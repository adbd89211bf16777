// The queue-pair board through module 4: its 1 MB SPI flash, opened with the
// repair programs' flags (a whole-image write: sector erases, then every
// dword programmed with its own status polling; and a whole-image read),
// each in virtual device time (the simulated clock the driver's delays
// advance) and host CPU time; then its data path, opened for transmit and
// receive, frames confirmed and received back in PHY loopback (see
// loopback_bench.h).
//
// Run: build/<preset>/bench/bench_queue_pair [rounds] [frames]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "loopback_bench.h"
#include "machines/machine_mellis.h"
#include "host/sim_host.h"
#include "models/queue_pair/queue_pair_machine.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kToolFlags = 0x60000000;
constexpr UINT32 kFlashBytes = 0x100000;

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
    std::printf("%-36s %10.3f ms %10.3f ms\n", what, t.virtual_ms / rounds, t.cpu_ms / rounds);
}

int FlashImages(int rounds) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::PciBus bus(host);
        sim::QueuePairBoardConfig config;
        config.functions = 1;
        auto board = std::make_shared<sim::QueuePairBoard>(config);
        sim::QueuePairPlacement placement;
        placement.address = sim::PciAddress::at(4, 0, 0);
        placement.registers = 0xFB000000ull;
        sim::AddQueuePairFunction(bus, placement, board);
        bus.attach(driver);
        HUX_DEVICE_LOCATION location{};
        location.Words[0] = placement.address.slot_word();
        HUX_ADAPTER_HANDLE handle = nullptr;
        if (HuxInitializeOs() == 0 && HuxInitializeAdapter(location, nullptr, &handle, kToolFlags) == 0) {
            std::vector<UINT8> image(kFlashBytes), read(kFlashBytes);
            for (UINT32 i = 0; i < kFlashBytes; ++i)
                image[i] = static_cast<UINT8>(i * 7 + (i >> 10));
            Timing write, readback;
            bool ok = true;
            for (int r = 0; r < rounds && ok; ++r) {
                ok = Time(host, write, [&] { return HuxWriteFlashImage(handle, image.data(), kFlashBytes, nullptr); });
                UINT32 size = kFlashBytes;
                ok = ok && Time(host, readback, [&] { return HuxReadFlashImage(handle, read.data(), &size, nullptr); });
                ok = ok && read == image;
            }
            std::printf("%-36s %13s %13s\n", "queue-pair 1 MB SPI flash", "virtual", "host CPU");
            Report("image write (16 sectors, 262144 dwords)", write, rounds);
            Report("image read", readback, rounds);
            result = ok ? 0 : 1;
            (void)HuxReleaseAdapter(handle);
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    const unsigned long frames = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000ul;
    const int result = FlashImages(rounds);
    // Port 0's 10-gigabit PHY loops the frames; the PHY is identified at
    // the open (NVM access), as the diagnostics open the adapter.
    const loopback_bench::Board mellis{"mellis", 2, "queue-pair board",
                                       [](sim::Board& board) -> sim::ModelRegisterFile& {
                                           return static_cast<sim::MellisBoard&>(board).chip->registers(0);
                                       }};
    const loopback_bench::Options phy_loopback{
        .loopback = HUX_LOOPBACK_MODE_PHY, .loopback_name = "PHY", .init_flags = 0xE0000000u};
    std::printf("\nPHY loopback on the queue-pair board: transmit, confirm and receive, %lu frames per run\n", frames);
    for (UINT32 size : {64u, 1514u})
        loopback_bench::Report(mellis, frames, size, phy_loopback);
    return result;
}
