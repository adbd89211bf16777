// The switch host interface's SPI flash through module 6, opened with the
// repair programs' flags on a switch board whose flash holds an NVM image:
// the part's identification, the checksum validation of the NVM modules, a
// whole 1 MB read and a shared-image update (the inactive bank written and
// activated), each in virtual device time (the simulated clock the
// driver's delays advance) and host CPU time.
//
// Run: build/<preset>/bench/bench_switch_flash [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_nvm.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kToolFlags = 0x60000000;
constexpr UINT32 kFlashBytes = 0x100000;

// CPU time of the whole process in milliseconds; callers subtract two readings.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Sums over all rounds of one operation; Report turns them into means.
struct Timing {
    double virtual_ms = 0;
    double cpu_ms = 0;
};

// Runs one operation and adds its cost on both clocks to timing, even when it fails. run must
// return a HUX_STATUS, and only status 0 gives true.
template <class F> bool Time(sim::SimHost& host, Timing& timing, F&& run) {
    const UINT64 virtual_start = host.now_ns();
    const double cpu_start = cpu_ms();
    const HUX_STATUS status = run();
    timing.virtual_ms += static_cast<double>(host.now_ns() - virtual_start) / 1e6;
    timing.cpu_ms += cpu_ms() - cpu_start;
    return status == 0;
}

// Divides the summed times by rounds, so the figures are means per round.
void Report(const char* what, const Timing& t, int rounds) {
    std::printf("%-36s %12.3f ms %10.3f ms\n", what, t.virtual_ms / rounds, t.cpu_ms / rounds);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        // Declared after the host and driver, so it is destroyed before them, and the closing
        // brace comes before the previous host is restored.
        sim::Machine machine(host);
        std::string error;
        // The downcast relies on the kind requested being "switch". A null result stays null
        // through the cast, so the check below still works.
        auto* board = static_cast<sim::SwitchMachineBoard*>(
            machine.add_board({{"kind", "switch"}, {"name", "sw"}, {"bus", 4}}, error));
        machine.bus().attach(driver);
        if (board == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        board->spi->record = false;
        std::vector<uint8_t> image = sim::SwitchNvmImage();
        // The image is put straight into the model's flash before the adapter opens, so the open
        // already finds an NVM there. The flash must be at least as large as the image, since the
        // copy has no bound of its own.
        std::copy(image.begin(), image.end(), board->spi->bytes().begin());
        HUX_DEVICE_LOCATION location{};
        location.Words[0] = board->functions().front().slot_word();
        HUX_ADAPTER_HANDLE handle = nullptr;
        if (HuxInitializeOs() == 0 && HuxInitializeAdapter(location, nullptr, &handle, kToolFlags) == 0) {
            Timing identify, validate, read, update;
            // Allocated once, outside the timed calls, and as large as the size passed to the
            // read.
            std::vector<UINT8> buffer(kFlashBytes);
            bool ok = true;
            for (int r = 0; r < rounds && ok; ++r) {
                // Clears the id held in the handle so that each round's identification starts from
                // the same state and not from the previous round's result.
                handle->FlashInfo.FlashId = 0;
                UINT16 id = 0;
                // Each step is chained through ok: after the first failure the remaining steps are
                // skipped and the loop ends.
                ok = ok && Time(host, identify, [&] { return HuxGetFlashChipId(handle, &id); });
                ok = ok && Time(host, validate, [&] { return HuxValidateEepromChecksum(handle); });
                // Passed by pointer, so it is set to the full capacity again in every round.
                UINT32 size = kFlashBytes;
                ok = ok && Time(host, read, [&] { return HuxReadFlashImage(handle, buffer.data(), &size, nullptr); });
                // Built outside the timed call, so making the image does not count towards the
                // update.
                std::vector<uint8_t> next = sim::SwitchNvmImage();
                ok = ok && Time(host, update,
                                [&] { return HuxWriteSharedFlashImage(handle, next.data(), kFlashBytes, nullptr); });
            }
            std::printf("Switch SPI flash (1 MB part), %d rounds: %-8s %15s %13s\n", rounds, "", "virtual", "host CPU");
            Report("identification", identify, rounds);
            Report("checksum validation", validate, rounds);
            Report("1 MB read", read, rounds);
            Report("shared-image update", update, rounds);
            result = ok ? 0 : 1;
            (void)HuxReleaseAdapter(handle);
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    return result;
}
