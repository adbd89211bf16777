// The loopback benchmarks' shared run: a board opened for transmit and receive,
// put into a loopback (MAC unless the family's benchmark asks for another)
// through the link reset, and frames sent, confirmed and received back through
// the public calls, with the register window and DMA
// memory mapped into the process and without (every access a driver request).
// Reports frames per second, host CPU per frame, and the register accesses and
// driver requests each frame costs. Each family's benchmark names its board.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "models/parts/register_file.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace loopback_bench {

// The board under test: its machine-file kind and bus, the name the report
// gives it, and the register file of its first function.
struct Board {
    const char* kind;
    int bus;
    const char* title;
    sim::ModelRegisterFile& (*registers)(sim::Board& board);
};

// How a family's board is opened and looped, where it differs from MAC
// loopback after an open for transmit and receive alone: the loopback the
// link reset asks for, the open's flags and the transmit mode selected
// before the start.
struct Options {
    HUX_LOOPBACK_MODE loopback = HUX_LOOPBACK_MODE_MAC;
    const char* loopback_name = "MAC";
    UINT32 init_flags = 0x80000000u;
    HUX_TX_MODE tx_mode = HUX_TX_MODE_PULL;
};

struct Result {
    bool ok = false;
    double frames_per_second = 0;
    double cpu_us_per_frame = 0;
    double register_accesses = 0;
    double driver_requests = 0;
};

inline size_t DriverRequests(const sim::SimDriver& driver) {
    size_t total = 0;
    for (unsigned long request = 0x801; request <= 0x804; ++request)
        for (uint32_t function = 0; function < 64; ++function)
            total += driver.count(request, function);
    return total;
}

inline Result Run(const Board& target, bool mapped, unsigned long frames, UINT32 size, const Options& options = {}) {
    Result result;
    HuxResetLibraryForTest();
    sim::SimHost host;
    if (!mapped)
        host.set_env("MAP_USER_MODE", "0");
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    {
        sim::Machine machine(host);
        std::string error;
        sim::Board* board = machine.add_board({{"kind", target.kind}, {"name", "bench"}, {"bus", target.bus}}, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        if (board != nullptr && HuxInitializeOs() == 0) {
            sim::ModelRegisterFile& registers = target.registers(*board);
            HUX_DEVICE_LOCATION location{};
            location.Words[0] = board->functions()[0].slot_word();
            HUX_ADAPTER_HANDLE handle = nullptr;
            if (HuxInitializeAdapter(location, nullptr, &handle, options.init_flags) == 0 &&
                (options.tx_mode == HUX_TX_MODE_PULL || HuxSetTxMode(handle, options.tx_mode) == 0) &&
                HuxStartAdapter(handle) == 0) {
                (void)HuxSetTransmitUnit(handle, TRUE);
                (void)HuxSetReceiveUnit(handle, TRUE);
                HUX_LINK_SETTINGS settings{};
                settings.Size = sizeof(settings);
                settings.AutoNegEnabled = TRUE;
                settings.ForcedSpeedDuplex = 0xFFFF;
                settings.LoopbackMode = options.loopback;
                (void)HuxResetLink(handle, &settings, nullptr);
                std::vector<uint8_t> frame(size, 0);
                for (size_t i = 0; i < frame.size(); ++i)
                    frame[i] = static_cast<uint8_t>(i);
                std::vector<uint8_t> back(16384);
                auto one = [&]() {
                    UINT32 flags = 1;
                    if (HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), size, 0, &flags) != 0)
                        return false;
                    UINT32 length = static_cast<UINT32>(back.size());
                    UINT32 status = 0;
                    return HuxReceiveDataOnQueue(handle, 0, back.data(), &length, &status) == 0 && length == size;
                };
                bool ok = true;
                for (unsigned long i = 0; i < frames / 10 + 1 && ok; ++i) // warm up
                    ok = one();
                const uint64_t accesses = registers.reads() + registers.writes();
                const size_t requests = DriverRequests(driver);
                const std::clock_t cpu = std::clock();
                const auto start = std::chrono::steady_clock::now();
                for (unsigned long i = 0; i < frames && ok; ++i)
                    ok = one();
                const auto stop = std::chrono::steady_clock::now();
                const double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
                const double seconds = std::chrono::duration<double>(stop - start).count();
                if (ok && frames > 0) {
                    result.ok = true;
                    result.frames_per_second = static_cast<double>(frames) / seconds;
                    result.cpu_us_per_frame = cpu_seconds * 1e6 / static_cast<double>(frames);
                    result.register_accesses = static_cast<double>(registers.reads() + registers.writes() - accesses) /
                                               static_cast<double>(frames);
                    result.driver_requests =
                        static_cast<double>(DriverRequests(driver) - requests) / static_cast<double>(frames);
                }
                (void)HuxReleaseAdapter(handle);
            }
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return result;
}

inline void Report(const Board& target, unsigned long frames, UINT32 size, const Options& options = {}) {
    for (bool mapped : {true, false}) {
        const Result r = Run(target, mapped, frames, size, options);
        if (!r.ok) {
            std::printf("  %4u bytes, %-8s: failed\n", size, mapped ? "mapped" : "unmapped");
            continue;
        }
        std::printf("  %4u bytes, %-8s: %9.0f frames/s  %7.2f us CPU/frame  %6.1f register accesses  "
                    "%6.1f driver requests per frame\n",
                    size, mapped ? "mapped" : "unmapped", r.frames_per_second, r.cpu_us_per_frame, r.register_accesses,
                    r.driver_requests);
    }
}

// bench_<name> [frames] [size]: without a size, 64- and 1514-byte frames.
inline int Main(const Board& target, int argc, char** argv, const Options& options = {}) {
    const unsigned long frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000ul;
    std::printf("%s loopback on the %s: transmit, confirm and receive, %lu frames per run\n", options.loopback_name,
                target.title, frames);
    if (argc > 2) {
        Report(target, frames, static_cast<UINT32>(std::strtoul(argv[2], nullptr, 10)), options);
        return 0;
    }
    for (UINT32 size : {64u, 1514u})
        Report(target, frames, size, options);
    return 0;
}

} // namespace loopback_bench
