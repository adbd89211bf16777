// The 40-gigabit data path end to end: a board's first function opened with
// its own admin queue and the switch configuration, started, put into MAC
// loopback through the link reset, and frames sent, confirmed and received
// back, mapped and through the driver (see loopback_bench.h). Then one
// admin command's round trip on the tools queue, as the programs open the
// function (0x60000000): the public send takes the shared queue, sends a
// direct firmware-version request and gives the queue back.
//
// The frames are not addressed to the function: the open's promiscuous
// start (0x01000000) lets the VSI take them.
//
// Run: build/<preset>/bench/bench_fortygig_loopback [frames] [size]
// Without a size, 64- and 1514-byte frames are measured.
#include <chrono>
#include <ctime>

#include "core/device_i_calls.h"
#include "loopback_bench.h"
#include "machines/machine_fortygig.h"
#include "zantor_adminq.h"

namespace {

constexpr UINT16 kGetVersion = 0x0001;

// Host time per round trip of a direct command on the tools queue.
void ToolsQueueRoundTrip(unsigned long commands) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    {
        sim::Machine machine(host);
        std::string error;
        sim::Board* board = machine.add_board({{"kind", "fortygig"}, {"name", "bench"}, {"bus", 5}}, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        HUX_ADAPTER_HANDLE handle = nullptr;
        if (board != nullptr && HuxInitializeOs() == 0) {
            HUX_DEVICE_LOCATION location{};
            location.Words[0] = board->functions()[0].slot_word();
            if (HuxInitializeAdapter(location, nullptr, &handle, 0x60000000u) == 0) {
                auto one = [&]() {
                    zantor_aq_desc desc{};
                    zantor_fill_default_direct_cmd_desc(&desc, kGetVersion);
                    return HuxSendAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), nullptr, 0, FALSE) ==
                           0;
                };
                bool ok = one();
                const uint64_t virtual_start = host.now_ns();
                const std::clock_t cpu = std::clock();
                const auto start = std::chrono::steady_clock::now();
                for (unsigned long i = 0; i < commands && ok; ++i)
                    ok = one();
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
                if (ok && commands > 0)
                    std::printf("tools-queue round trip (firmware version, %lu commands): %8.2f us host, "
                                "%8.2f us CPU, %8.2f us virtual per command\n",
                                commands, seconds * 1e6 / static_cast<double>(commands),
                                cpu_seconds * 1e6 / static_cast<double>(commands),
                                static_cast<double>(host.now_ns() - virtual_start) / 1e3 /
                                    static_cast<double>(commands));
                else
                    std::printf("tools-queue round trip: failed\n");
                (void)HuxReleaseAdapter(handle);
            } else {
                std::printf("tools-queue round trip: the open failed\n");
            }
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
}

} // namespace

int main(int argc, char** argv) {
    const loopback_bench::Board fortygig{
        "fortygig", 5, "40-gigabit board", [](sim::Board& board) -> sim::ModelRegisterFile& {
            return static_cast<sim::FortygigMachineBoard&>(board).registers.front()->registers();
        }};
    loopback_bench::Options options;
    options.init_flags = 0xF1000000u;
    const int status = loopback_bench::Main(fortygig, argc, argv, options);
    ToolsQueueRoundTrip(argc > 1 ? std::strtoul(argv[1], nullptr, 10) / 10 : 2000ul);
    return status;
}
