// The 40-gigabit NVM roads on the board model with its 8 MB flash behind
// the window, the board opened with the repair programs' flags: a read of
// the whole 64 KB shadow RAM (HuxReadEepromBuffer16), the same words written
// back by the shared image write (HuxWriteSharedEepromImage, every word
// sent: no current contents), and an update of the 0x122000-byte option ROM
// through the firmware (HuxUpdateFlashModule), each in virtual device time
// (the simulated clock the driver's delays and the firmware's answers
// advance) and host CPU time.
//
// Run: build/<preset>/bench/bench_fortygig_nvm [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "models/parts/spi_flash.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kOptionRomBytes = 0x122000;
constexpr UINT32 kToolFlags = 0x60000000;

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times one call: virtual and CPU milliseconds added to the totals; false
// when the call failed.
template <typename Call> bool Timed(sim::SimHost& host, double& virtual_ms, double& cpu, Call call) {
    const UINT64 virtual_start = host.now_ns();
    const double cpu_start = cpu_ms();
    const HUX_STATUS status = call();
    virtual_ms += static_cast<double>(host.now_ns() - virtual_start) / 1e6;
    cpu += cpu_ms() - cpu_start;
    if (status != 0)
        std::fprintf(stderr, "status 0x%08X\n", status);
    return status == 0;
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
        sim::PciBus bus(host);

        // An 8 MB chip (table id 0x20BB) with the builder's flash, its
        // window exposed at full size.
        sim::SpiFlashChip chip;
        chip.manufacturer = 0x20;
        chip.memory_type = 0xBB;
        chip.capacity = 0x17;
        chip.size = 0x800000;
        auto flash = std::make_shared<sim::SpiFlash>(chip);
        flash->bytes() = sim::BuildFortygigFlash();
        sim::FortygigBoardConfig config;
        config.flash_strap |= 0x8u | 7u << 6;
        auto board = std::make_shared<sim::FortygigBoard>(config, sim::BuildFortygigNvm());
        sim::FortygigPlacement placement;
        placement.address = sim::PciAddress::at(5, 0, 0);
        placement.registers = 0xE0000000ull;
        placement.msix = 0xE2000000ull;
        placement.flash = flash;
        sim::AddFortygigFunction(bus, placement, board);
        bus.attach(driver);
        driver.set_record_bytes(false);

        if (HuxInitializeOs() == 0) {
            HUX_DEVICE_LOCATION location{};
            location.Words[0] = placement.address.slot_word();
            HUX_ADAPTER_HANDLE handle = nullptr;
            const HUX_STATUS opened = HuxInitializeAdapter(location, nullptr, &handle, kToolFlags);
            if (opened != 0) {
                std::fprintf(stderr, "open 0x%08X\n", opened);
            } else {
                UINT32 size = 0;
                (void)HuxGetEepromSize(handle, &size);
                std::vector<UINT16> words(size);
                std::vector<UINT8> rom(kOptionRomBytes);
                for (UINT32 i = 0; i < kOptionRomBytes; ++i)
                    rom[i] = static_cast<UINT8>(i * 7 + (i >> 12));
                double read_virtual = 0, read_cpu = 0, write_virtual = 0, write_cpu = 0, rom_virtual = 0, rom_cpu = 0;
                result = 0;
                for (int round = 0; round < rounds && result == 0; ++round) {
                    const bool ok =
                        Timed(host, read_virtual, read_cpu,
                              [&] { return HuxReadEepromBuffer16(handle, 0, size, words.data()); }) &&
                        Timed(host, write_virtual, write_cpu,
                              [&] {
                                  return HuxWriteSharedEepromImage(handle, words.data(), size, TRUE, FALSE, nullptr);
                              }) &&
                        Timed(host, rom_virtual, rom_cpu, [&] {
                            return HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, rom.data(),
                                                        kOptionRomBytes);
                        });
                    result = ok ? 0 : 1;
                }
                std::printf("%-36s %12s %12s\n", "operation", "virtual", "CPU");
                std::printf("%-36s %9.3f ms %9.3f ms\n", "read the shadow RAM (64 KB)", read_virtual / rounds,
                            read_cpu / rounds);
                std::printf("%-36s %9.3f ms %9.3f ms\n", "write it by the shared image write", write_virtual / rounds,
                            write_cpu / rounds);
                std::printf("%-36s %9.3f ms %9.3f ms\n", "update the option ROM (0x122000 B)", rom_virtual / rounds,
                            rom_cpu / rounds);
                (void)HuxReleaseAdapter(handle);
            }
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    return result;
}
