// The cost of one NVM commit of a chipset-integrated LAN function: the
// checksum update after one shadow-RAM word write, which erases the other
// bank of the platform flash, programs every word of it through the
// chipset's flash controller (bytes on type 22, dwords on type 25) with a
// delay before each cycle, and retires the old bank. Reported per type:
// the host CPU time of the update and the virtual device time the
// simulated clock counts, with the controller's cycle counts.
//
// Run: build/<preset>/bench/bench_chipset_commit [commits]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine_chipset.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Board {
    unsigned type;
    const char* device_id;
};

} // namespace

int main(int argc, char** argv) {
    const int commits = argc > 1 ? std::atoi(argv[1]) : 3;
    const Board boards[] = {{22, "10EA"}, {25, "156F"}};
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 0;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::Machine machine(host);
        std::string error;
        uint8_t bus = 2;
        for (const Board& board : boards) {
            const std::string entry = std::string(R"({"kind": "chipset", "name": "type-)") +
                                      std::to_string(board.type) + R"(", "bus": )" + std::to_string(bus++) +
                                      R"(, "device_id": ")" + board.device_id + "\"}";
            if (machine.add_board(nlohmann::json::parse(entry), error) == nullptr) {
                std::fprintf(stderr, "machine: %s\n", error.c_str());
                hux::install_host(previous);
                return 1;
            }
        }
        machine.bus().attach(driver);
        if (HuxInitializeOs() != 0) {
            std::fprintf(stderr, "the library did not start\n");
            hux::install_host(previous);
            return 1;
        }
        for (size_t b = 0; b < machine.boards().size(); ++b) {
            auto& board = *static_cast<sim::ChipsetMachineBoard*>(machine.boards()[b].get());
            HUX_DEVICE_LOCATION location{};
            location.Words[0] = board.functions().front().slot_word();
            HUX_ADAPTER_HANDLE handle = nullptr;
            const HUX_STATUS opened = HuxInitializeAdapter(location, nullptr, &handle, 0x60000000);
            if (opened != 0) {
                std::fprintf(stderr, "type %u: open 0x%08X\n", boards[b].type, opened);
                result = 1;
                continue;
            }
            UINT16 word = 0;
            (void)HuxReadEeprom16(handle, 0x30, &word); // the NVM set-up runs on first access
            for (int i = 0; i < commits; ++i) {
                (void)HuxWriteEeprom16(handle, 0x30, static_cast<UINT16>(word + i + 1));
                const auto before = board.controller->counters();
                const uint64_t virtual_start = host.now_ns();
                const double start = cpu_ms();
                const HUX_STATUS status = HuxUpdateEepromChecksum(handle);
                const double host_ms = cpu_ms() - start;
                const double device_ms = static_cast<double>(host.now_ns() - virtual_start) / 1e6;
                const auto after = board.controller->counters();
                std::printf("type %u commit %d: host CPU %8.3f ms  virtual device %9.3f ms  "
                            "(%llu writes, %llu erases, %llu reads; status 0x%08X)\n",
                            boards[b].type, i + 1, host_ms, device_ms,
                            static_cast<unsigned long long>(after.writes - before.writes),
                            static_cast<unsigned long long>(after.erases - before.erases),
                            static_cast<unsigned long long>(after.reads - before.reads), status);
                if (status != 0)
                    result = 1;
            }
            (void)HuxReleaseAdapter(handle);
        }
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    return result;
}
