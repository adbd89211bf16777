// The 10-gigabit flash roads on their board models, opened with the repair
// programs' flags: a whole-NVM image write on a fourth-generation board
// whose flash the firmware owns (every NVM word one firmware command), and
// a 256 KB management-firmware update on each flash layout (the third
// generation's through the flash window and a pointer exchange, the fourth
// generation's through the firmware's flash commands, its authentication
// and activation). Each in virtual device time (the simulated clock the
// driver's delays advance) and host CPU time.
//
// Run: build/<preset>/bench/bench_tengig_flash [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/tengig/tengig_flash_image.h"
#include "models/tengig/tengig_machine.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kToolFlags = 0x60000000;
// Command code that FirmwareCommands looks for in the firmware's log to count NVM writes.
constexpr uint8_t kFirmwareNvmWrite = 0x33;

// CPU time of the whole process in milliseconds, used as a difference of two readings.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One row of the board table. The table sets everything up to bus; made stays empty until Place
// fills it, and must be filled before FirmwareCommands or the NVM read uses it.
struct Board {
    const char* name;
    uint16_t device;
    sim::TengigFlashLayout layout;
    bool protected_flash;
    uint8_t bus;
    sim::TengigFlashBoard made;
};

void Place(sim::PciBus& bus, Board& b) {
    b.made = sim::MakeTengigFlashBoard(b.device, b.layout);
    if (b.protected_flash)
        b.made.window->set_secure(true);
    sim::TengigPlacement placement;
    placement.address = sim::PciAddress::at(b.bus, 0, 0);
    // All address ranges are derived from the bus number so that boards do not overlap. Bus 4 gets
    // registers at 0xE4000000, MSI-X at 0xDF040000 and ports at 0xD080; bus 5 gets 0xE5000000,
    // 0xDF050000 and 0xD0A0. Two rows with the same bus number would collide.
    placement.registers = 0xE0000000ull + b.bus * 0x1000000ull;
    placement.register_bar = b.made.register_bar;
    placement.msix = 0xDF000000ull + b.bus * 0x10000ull;
    placement.io_ports = static_cast<uint16_t>(0xD000 + b.bus * 0x20);
    placement.window = b.made.window;
    sim::AddTengigFunction(bus, placement, b.made.board);
}

// Finds the adapter by the same bus, device and function that Place used. On failure it prints the
// status and returns null, and the caller has nothing to release.
HUX_ADAPTER_HANDLE Open(const Board& b) {
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = sim::PciAddress::at(b.bus, 0, 0).slot_word();
    HUX_ADAPTER_HANDLE handle = nullptr;
    const HUX_STATUS status = HuxInitializeAdapter(location, nullptr, &handle, kToolFlags);
    if (status != 0) {
        std::fprintf(stderr, "%s: open 0x%08X\n", b.name, status);
        return nullptr;
    }
    return handle;
}

// Counts matching entries in the whole log since the board was made, so callers take the
// difference of two counts to get one operation's commands.
size_t FirmwareCommands(const Board& b, uint8_t code) {
    size_t count = 0;
    for (const auto& command : b.made.board->generation_state().firmware.log())
        if (command.cmd == code)
            ++count;
    return count;
}

struct Timing {
    double virtual_ms = 0;
    double cpu_ms = 0;
};

// Adds the run's cost on both clocks to timing, whether or not it succeeds, and returns true for
// status 0 only. Anything done outside the run callable stays out of the figures.
template <class F> bool Time(sim::SimHost& host, Timing& timing, F&& run) {
    const UINT64 virtual_start = host.now_ns();
    const double cpu_start = cpu_ms();
    const HUX_STATUS status = run();
    timing.virtual_ms += static_cast<double>(host.now_ns() - virtual_start) / 1e6;
    timing.cpu_ms += cpu_ms() - cpu_start;
    return status == 0;
}

// Prints means per round, so timing must hold the sum over exactly that many rounds.
void Report(const char* what, const Timing& t, int rounds, const char* note) {
    std::printf("%-44s %10.3f ms %10.3f ms  %s\n", what, t.virtual_ms / rounds, t.cpu_ms / rounds, note);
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
        // 256 KB modules on both layouts.
        Board boards[] = {
            {"fourth (1563), NVM", 0x1563, sim::RastovelFlashLayout(4), true, 4, {}},
            {"third (1528)", 0x1528, sim::PendrowFlashLayout(), false, 5, {}},
            {"fourth (1563)", 0x1563, sim::RastovelFlashLayout(64), true, 6, {}},
        };
        // Every board is on the bus before the bus is attached to the driver and the library
        // starts.
        for (Board& b : boards)
            Place(bus, b);
        bus.attach(driver);

        if (HuxInitializeOs() == 0) {
            std::printf("%-44s %13s %13s\n", "operation", "virtual", "CPU");
            // Success is assumed from here on; any later failure sets 1 and nothing sets it back,
            // so one failed step decides the exit code while the rest still runs.
            result = 0;
            // The whole NVM, every word of its upper half changed.
            Board& nvm_board = boards[0];
            if (HUX_ADAPTER_HANDLE handle = Open(nvm_board); handle != nullptr) {
                // A copy taken before the first write, from which every round's image is derived.
                const std::vector<uint16_t> nvm = nvm_board.made.board->nvm();
                Timing timing;
                size_t commands = 0;
                for (int round = 0; round < rounds; ++round) {
                    std::vector<UINT16> image(nvm.begin(), nvm.end());
                    // The mask changes with the round, 0x5A5A in round 0 and 0x5A5B in round 1, so
                    // each round's words differ both from the original and from what the round
                    // before wrote. Without that, a later round would write data already in place.
                    // The bound i + 1 leaves the last word as it was.
                    for (size_t i = image.size() / 2; i + 1 < image.size(); ++i)
                        image[i] = static_cast<UINT16>(image[i] ^ (0x5A5A + round));
                    // The log is counted before and after the write, outside the timed call, so
                    // scanning it costs the measurement nothing.
                    const size_t before = FirmwareCommands(nvm_board, kFirmwareNvmWrite);
                    if (!Time(host, timing, [&] {
                            return HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE,
                                                       nullptr);
                        })) {
                        std::fprintf(stderr, "%s: image write failed\n", nvm_board.name);
                        result = 1;
                    }
                    commands += FirmwareCommands(nvm_board, kFirmwareNvmWrite) - before;
                }
                char note[96];
                // The command count is a mean per round, rounded down by the integer division.
                std::snprintf(note, sizeof note, "%zu words, %zu NVM write commands", nvm.size(),
                              commands / static_cast<size_t>(rounds));
                Report("whole-NVM image write, fourth (1563)", timing, rounds, note);
                (void)HuxReleaseAdapter(handle);
            } else {
                result = 1;
            }
            // A 256 KB management-firmware update on each layout.
            for (size_t k = 1; k < std::size(boards); ++k) {
                Board& b = boards[k];
                HUX_ADAPTER_HANDLE handle = Open(b);
                if (handle == nullptr) {
                    result = 1;
                    // A board that fails to open does not keep the next layout from being
                    // measured.
                    continue;
                }
                Timing timing;
                for (int round = 0; round < rounds; ++round) {
                    sim::TengigFlashImageOptions options;
                    // A different seed per round, 11 then 12 and so on, changes the options the
                    // module is built from; the cast wraps to 0 at round 245.
                    options.seed = static_cast<uint8_t>(11 + round);
                    std::vector<UINT8> module = sim::TengigFlashModule(b.layout, b.device, b.layout.emp, options);
                    // Brings the module to the layout's full size, filling the tail with 0xFF, the
                    // value of erased flash. Building and padding happen before the clocks are
                    // read.
                    module.resize(b.layout.module_size, 0xFF);
                    if (!Time(host, timing, [&] {
                            return HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, module.data(),
                                                        static_cast<UINT32>(module.size()));
                        })) {
                        std::fprintf(stderr, "%s: module update failed\n", b.name);
                        result = 1;
                    }
                }
                char what[64];
                // The title takes the row's name, so each layout gets its own line in the table.
                std::snprintf(what, sizeof what, "256 KB module update, %s", b.name);
                char note[64];
                std::snprintf(note, sizeof note, "%u-byte module", b.layout.module_size);
                Report(what, timing, rounds, note);
                (void)HuxReleaseAdapter(handle);
            }
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    return result;
}
