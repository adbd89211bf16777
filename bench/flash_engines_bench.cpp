// The cost of the flash engines on the simulated platform, per KiB: host
// time and the virtual device time the simulated clock counts (the delays
// and register accesses of the engine), for
//   - a range read through a mapped flash window (with ownership pauses),
//   - a register-sequenced (FLSW) burst read,
//   - an image write whose window attempts fail and that goes over the
//     bit-banged serial lines.
//
// Run: build/<preset>/bench/bench_flash_engines [KiB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/parts/flsw_flash.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"
#include "testing/hux_test_support.h"
#include "tests/support/test_module.h"

namespace {

// One timed run. The status of the timed call is kept beside both times, so a run that fails still
// yields a row.
struct Measure {
    double host_ms = 0;
    double virtual_ms = 0;
    HUX_STATUS status = 0;
};

// Calls run exactly once and returns its status unjudged. The host clock is read right around the
// call, inside the first reading of the simulated clock. That clock counts nanoseconds, so an
// advance of 2,500,000 becomes 2.5 ms.
template <typename F> Measure Time(sim::SimHost& host, F&& run) {
    Measure m;
    const uint64_t virtual_start = host.now_ns();
    const auto start = std::chrono::steady_clock::now();
    m.status = run();
    const auto stop = std::chrono::steady_clock::now();
    m.host_ms = std::chrono::duration<double, std::milli>(stop - start).count();
    m.virtual_ms = static_cast<double>(host.now_ns() - virtual_start) / 1e6;
    return m;
}

// A test module with a serial flash behind a gigabit-style window.
std::unique_ptr<hux_test::TestModule> WindowModule(sim::SimHost& host, std::shared_ptr<sim::SpiFlash> flash,
                                                   UINT32 usable) {
    auto window = std::make_shared<sim::GigabitFlashWindow>(std::make_shared<sim::RegisterFile>(), flash);
    auto module = std::make_unique<hux_test::TestModule>(host);
    // One mapping holds 0x20000 bytes of registers followed by the whole flash. A 0x20000-byte
    // chip gives 0x40000 bytes, with the flash starting at base + 0x20000, which is bus address
    // 0xFE820000 below.
    UINT8* base = module->Map(window, 0xFE800000, 0x20000 + static_cast<UINT32>(flash->bytes().size()));
    (*module)->RegisterSet = base;
    module->FillRegisterSlots();
    module->UseSerialLines();
    (void)_HuxSerialGetFlashInformation(module->handle());
    // Takes the chip's size and id from FlashInfo, so it has to follow the serial identification
    // call above.
    module->UseFlashWindow(base + 0x20000, 0xFE820000, usable, (*module)->FlashInfo.ActualFlashSize,
                           (*module)->FlashInfo.FlashId);
    (*module)->FlashInfo.SerialFlash = TRUE;
    return module;
}

// Turns milliseconds into microseconds per KiB: 3.2 ms over 64 KiB prints as 50. The status is
// only printed and does not change the exit code.
void Report(const char* name, UINT32 kib, const Measure& m) {
    std::printf("  %-34s %6u KiB  host %8.3f us/KiB  device %9.3f us/KiB  (status 0x%08X)\n", name, kib,
                m.host_ms * 1000 / kib, m.virtual_ms * 1000 / kib, m.status);
}

} // namespace

int main(int argc, char** argv) {
    const UINT32 kib = argc > 1 ? static_cast<UINT32>(std::strtoul(argv[1], nullptr, 10)) : 64;
    const UINT32 bytes = kib * 1024;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    driver.set_record_bytes(false);
    if (HuxInitializeOs() != 0) {
        std::printf("the library did not start\n");
        return 0;
    }
    std::printf("flash engines, %u KiB each\n", kib);
    sim::SpiFlashChip chip = sim::winbond_w25x10();
    // The chip grows with the request but never goes below 0x20000 bytes: 64 KiB still gets
    // 0x20000, while 256 KiB gets 0x40000.
    chip.size = bytes < 0x20000 ? 0x20000 : bytes;
    std::vector<UINT8> buffer(bytes);
    {
        // Each case builds its own flash and module in its own block, so they are gone before the
        // next case starts and before HuxExitOs.
        auto flash = std::make_shared<sim::SpiFlash>(chip);
        auto module = WindowModule(host, flash, chip.size);
        // Only this case adds ownership; the image write below uses the same window setup without
        // it.
        module->AddOwnership();
        Report("window range read", kib,
               Time(host, [&] { return HuxMemReadFlashData(module->handle(), 0, bytes, buffer.data(), nullptr); }));
    }
    {
        auto flsw = std::make_shared<sim::FlswFlash>(std::make_shared<sim::RegisterFile>(), bytes);
        hux_test::TestModule module(host);
        module.MapRegisters(flsw, 0xFE900000);
        HUX_FLASH_INFORMATION& info = module->FlashInfo;
        // This module runs no identification call, so the register offsets, sizes and flash id are
        // filled in by hand before the read.
        info.FlswFlashOffsets.FlashFlswCtlRegister.RegisterOffset = 0x12048;
        info.FlswFlashOffsets.FlashFlswDataRegister.RegisterOffset = 0x1204C;
        info.FlswFlashOffsets.FlashFlswCntRegister.RegisterOffset = 0x12050;
        info.UsableFlashSize = info.ActualFlashSize = bytes;
        info.FlashId = 0xEF40;
        // The byte buffer is handed over as 32-bit words. Its length is a multiple of 1024, so it
        // always holds a whole number of them.
        Report("FLSW burst read", kib, Time(host, [&] {
                   return _HuxFlswReadFlashData(module.handle(), 0, bytes, reinterpret_cast<UINT32*>(buffer.data()),
                                                nullptr);
               }));
    }
    {
        auto flash = std::make_shared<sim::SpiFlash>(chip);
        auto module = WindowModule(host, flash, chip.size);
        // Replaces what the reads left in the buffer with 1, 8, 15 and so on, cut to 8 bits: index
        // 37 gives 260, stored as 4. The pattern repeats every 256 bytes.
        for (UINT32 i = 0; i < bytes; ++i)
            buffer[i] = static_cast<UINT8>(i * 7 + 1);
        Report("image write, serial fallback", kib,
               Time(host, [&] { return HuxGenericWriteFlashImage(module->handle(), buffer.data(), bytes, nullptr); }));
    }
    (void)HuxExitOs();
    // Puts the earlier host back while the local one still exists, so the library is not left
    // pointing at a destroyed object.
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return 0;
}
