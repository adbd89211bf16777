// The cost of a whole NVM image write on the older gigabit boards, per word:
// host CPU time and the virtual device time the simulated clock counts (the
// delays and register accesses of the NVM routines), through
//   - a Microwire part bit-banged on the EEPROM control register (256 words),
//   - an SPI part bit-banged on the same register (1024 words, 16-bit
//     addresses),
//   - the EEPROM write register EEWR (1024 words).
// Every word of the image differs from the NVM, so every word is written,
// and no word holds the marker the size detection's aliasing probe writes:
// the image write detects the part anew, and a marker already in a probed
// word would make it find a smaller part. The CRCs and the checksum update
// at the end are part of the write.
//
// Run: build/<preset>/bench/bench_nvm_bitbang [passes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "testing/hux_test_support.h"

namespace {

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The value the size detection's aliasing probe writes into the last word.
constexpr UINT16 kProbeMarker = 0xA5A5;

struct Road {
    const char* name;
    uint8_t bus;
};

} // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 1;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::Machine machine(host);
        std::string error;
        const char* description = R"({"boards": [
            {"kind": "legacy-gigabit", "name": "microwire", "bus": 2, "device_id": "1013"},
            {"kind": "legacy-gigabit", "name": "spi", "bus": 3, "device_id": "1019"},
            {"kind": "legacy-gigabit", "name": "eewr", "bus": 4, "device_id": "108B"}]})";
        if (!machine.load_text(description, error)) {
            std::fprintf(stderr, "machine: %s\n", error.c_str());
            hux::install_host(previous);
            return 1;
        }
        machine.bus().attach(driver);
        if (HuxInitializeOs() == 0) {
            const Road roads[] = {{"Microwire (bit-banged)", 2}, {"SPI (bit-banged)", 3}, {"EEWR", 4}};
            for (const Road& road : roads) {
                HUX_DEVICE_LOCATION location{};
                location.Words[0] = sim::PciAddress::at(road.bus, 0).slot_word();
                HUX_ADAPTER_HANDLE handle = nullptr;
                if (HuxInitializeAdapter(location, nullptr, &handle, 0x60000000) != 0) {
                    std::fprintf(stderr, "%s: the board did not open\n", road.name);
                    continue;
                }
                UINT32 words = 0;
                (void)HuxGetEepromSize(handle, &words);
                std::vector<UINT16> image(words);
                (void)HuxReadEepromBuffer16(handle, 0, words, image.data());
                double host_seconds = 0;
                uint64_t device_ns = 0;
                HUX_STATUS status = 0;
                for (int pass = 0; pass < passes; ++pass) {
                    for (UINT32 w = 3; w < words; ++w) {
                        image[w] = static_cast<UINT16>(image[w] ^ 0x0F0F);
                        if (image[w] == kProbeMarker)
                            image[w] ^= 0x0001;
                    }
                    const uint64_t virtual_start = host.now_ns();
                    const double start = cpu_seconds();
                    const HUX_STATUS written = HuxWriteEepromImage(handle, image.data(), words, FALSE, nullptr);
                    if (status == 0)
                        status = written;
                    host_seconds += cpu_seconds() - start;
                    device_ns += host.now_ns() - virtual_start;
                }
                const double written = static_cast<double>(words) * passes;
                std::printf("  %-24s %5u words  host %8.2f us/word  device %9.2f us/word  (status 0x%08X)\n", road.name,
                            words, host_seconds * 1e6 / written, static_cast<double>(device_ns) / 1e3 / written,
                            status);
                (void)HuxReleaseAdapter(handle);
            }
            (void)HuxExitOs();
            result = 0;
        }
    }
    hux::install_host(previous);
    return result;
}
