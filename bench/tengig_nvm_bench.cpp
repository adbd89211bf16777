// The NVM road of every 10-gigabit generation on its board model: for a
// board of each generation, opened with the repair programs' flags, one
// read of the whole NVM into a buffer (HuxReadEepromBuffer16) and one
// checksum update (HuxUpdateEepromChecksum), each in virtual device time
// (the simulated clock the driver's delays advance) and host CPU time.
//
// Run: build/<preset>/bench/bench_tengig_nvm [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

// Gives the CPU time used so far by the whole process, all threads together, in milliseconds: 2 s
// and 500000 ns become 2000.5. Callers only use the difference of two calls.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// An empty `device` selects the "dunmarrow" kind in main, which takes no device id. The bus number
// also forms the board's name and its location, so it must differ from entry to entry.
struct Entry {
    const char* generation;
    const char* device;
    int bus;
};

constexpr Entry kBoards[] = {
    {"first (10C6)", "10C6", 3},  {"second (10F8)", "", 2},         {"third (1528)", "1528", 4},
    {"fourth (1563)", "1563", 5}, {"embedded x (15AC)", "15AC", 6}, {"embedded a (15C8)", "15C8", 7},
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    // Failure is assumed until the library has started, so a run in which HuxInitializeOs fails
    // prints no table and exits with 1.
    int result = 1;
    {
        // The driver and the machine live in this inner block, so a run that reaches its end
        // destroys them before the previous host is put back.
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::Machine machine(host);
        std::string description = R"({"boards": [)";
        // Each entry is appended with a trailing comma. The 10C6 board becomes {"kind": "tengig",
        // "name": "b3", "bus": 3, "device_id": "10C6"} and a comma.
        for (const Entry& e : kBoards) {
            if (e.device[0] == '\0')
                description += R"({"kind": "dunmarrow", "name": "b)" + std::to_string(e.bus) + R"(", "bus": )" +
                               std::to_string(e.bus) + R"(, "functions": 1},)";
            else
                description += R"({"kind": "tengig", "name": "b)" + std::to_string(e.bus) + R"(", "bus": )" +
                               std::to_string(e.bus) + R"(, "device_id": ")" + e.device + R"("},)";
        }
        // Overwrites the comma after the last board with the bracket that closes the array, which
        // relies on kBoards not being empty.
        description.back() = ']';
        description += "}";
        std::string error;
        if (!machine.load_text(description, error)) {
            std::fprintf(stderr, "machine: %s\n", error.c_str());
            hux::install_host(previous);
            return 1;
        }
        machine.bus().attach(driver);

        if (HuxInitializeOs() == 0) {
            std::printf("%-20s %6s  %12s %12s  %12s %12s\n", "generation", "words", "read (virt)", "read (CPU)",
                        "update (virt)", "update (CPU)");
            result = 0;
            for (const Entry& e : kBoards) {
                HUX_DEVICE_LOCATION location{};
                // Addresses the board by the same bus number its description was given, at slot 0.
                location.Words[0] = sim::PciAddress::at(static_cast<uint8_t>(e.bus), 0).slot_word();
                HUX_ADAPTER_HANDLE handle = nullptr;
                const HUX_STATUS opened = HuxInitializeAdapter(location, nullptr, &handle, 0x60000000);
                // A board that does not open fails the run but not the others: the loop goes on to
                // the next generation.
                if (opened != 0) {
                    std::fprintf(stderr, "%s: open 0x%08X\n", e.generation, opened);
                    result = 1;
                    continue;
                }
                UINT32 size = 0;
                (void)HuxGetEepromSize(handle, &size);
                std::vector<UINT16> words(size);
                double read_virtual = 0, read_cpu = 0, update_virtual = 0, update_cpu = 0;
                for (int round = 0; round < rounds; ++round) {
                    UINT64 virtual_start = host.now_ns();
                    double cpu_start = cpu_ms();
                    const HUX_STATUS read = HuxReadEepromBuffer16(handle, 0, size, words.data());
                    read_virtual += static_cast<double>(host.now_ns() - virtual_start) / 1e6;
                    read_cpu += cpu_ms() - cpu_start;
                    // Both starting marks are taken again, so the update's figures leave out the
                    // read before it.
                    virtual_start = host.now_ns();
                    cpu_start = cpu_ms();
                    const HUX_STATUS update = HuxUpdateEepromChecksum(handle);
                    update_virtual += static_cast<double>(host.now_ns() - virtual_start) / 1e6;
                    update_cpu += cpu_ms() - cpu_start;
                    // The statuses are looked at only after both timings, so printing stays out of
                    // them. A failed call still adds its time to the sums.
                    if (read != 0 || update != 0) {
                        std::fprintf(stderr, "%s: read 0x%08X, update 0x%08X\n", e.generation, read, update);
                        result = 1;
                    }
                }
                // The sums become averages per round: 12 ms over 3 rounds prints as 4.000.
                std::printf("%-20s %6u  %9.3f ms %9.3f ms  %9.3f ms %9.3f ms\n", e.generation, size,
                            read_virtual / rounds, read_cpu / rounds, update_virtual / rounds, update_cpu / rounds);
                (void)HuxReleaseAdapter(handle);
            }
            (void)HuxExitOs();
        }
    }
    // `host` is a local of main, so the library must not keep pointing at it after the return.
    hux::install_host(previous);
    return result;
}
