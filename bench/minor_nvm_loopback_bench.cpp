// The two minor families' bit-banged NVMs and data paths: on the
// 100-megabit board (64-word Microwire part) and the first 10-gigabit
// board (64-word part), the host and virtual time of one word read, one
// word write and one checksum update through the public calls; then MAC
// loopback frames per second (64 and 1514 bytes) on both boards: send,
// confirm, receive, and on the 100-megabit board the free-block count that
// reclaims the command blocks.
//
// Run: build/<preset>/bench/bench_minor_nvm_loopback [words] [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

// One board the benchmark runs on: kind selects the model the simulated machine builds, while
// title only labels the printed rows.
struct BoardRow {
    const char* kind;
    const char* title;
    bool reclaims; // the free count reclaims sent blocks
};

const BoardRow kBoards[] = {
    {"fennic", "100-megabit board", true},
    {"sorvel", "first 10-gigabit board", false},
};

// Averages per step in microseconds: host_us from the steady wall clock, virtual_us from the
// simulated host's clock.
struct Timing {
    double host_us = 0;
    double virtual_us = 0;
};

// Runs `body` on the board opened with `flags`; false when it cannot open.
bool WithAdapter(const BoardRow& row, UINT32 flags,
                 const std::function<void(sim::SimHost&, HUX_ADAPTER_HANDLE)>& body) {
    // The library is reset before the simulated host goes in and again after the old one is back,
    // so each run starts from fresh library state.
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    bool ok = false;
    {
        // The inner block destroys the machine while the driver and host it refers to still exist,
        // and before the previous host is put back.
        sim::Machine machine(host);
        std::string error;
        sim::Board* board = machine.add_board({{"kind", row.kind}, {"name", "bench"}, {"bus", 3}}, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        // Setup is nested so that each teardown call runs only if its own setup succeeded: the
        // adapter is released before the OS layer is closed.
        if (board != nullptr && HuxInitializeOs() == 0) {
            HUX_DEVICE_LOCATION location{};
            location.Words[0] = board->functions()[0].slot_word();
            HUX_ADAPTER_HANDLE handle = nullptr;
            if (HuxInitializeAdapter(location, nullptr, &handle, flags) == 0) {
                body(host, handle);
                // True means only that the board opened and the body ran; the body reports its own
                // failures.
                ok = true;
                (void)HuxReleaseAdapter(handle);
            }
            (void)HuxExitOs();
        }
    }
    // The host is a local of this function, so the library must stop pointing at it before the
    // return.
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return ok;
}

// Runs the step count times, passing the index, and averages both clocks over the whole loop. The
// count must be above zero because both results divide by it. For example, 256 steps that advance
// the virtual clock by 512000 ns give 2 us each.
Timing Time(sim::SimHost& host, unsigned long count, const std::function<void(unsigned long)>& step) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t virtual_start = host.now_ns();
    for (unsigned long i = 0; i < count; ++i)
        step(i);
    Timing t;
    t.host_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(count);
    t.virtual_us = static_cast<double>(host.now_ns() - virtual_start) / 1000.0 / static_cast<double>(count);
    return t;
}

void Nvm(const BoardRow& row, unsigned long words) {
    const bool ok = WithAdapter(row, 0x60000000u, [&](sim::SimHost& host, HUX_ADAPTER_HANDLE h) {
        UINT16 value = 0;
        // The modulus keeps the index in words 0 to 59, inside the 64-word part however many reads
        // are asked for.
        const Timing read = Time(host, words, [&](unsigned long i) { (void)HuxReadEeprom16(h, i % 60, &value); });
        // Each step writes back the value it has just read, so the contents stay as they were.
        // Addresses run from 4 to 53 and then wrap: i = 49 gives word 53, i = 50 gives word 4.
        const Timing write = Time(host, words, [&](unsigned long i) {
            UINT16 word = 0;
            (void)HuxReadEeprom16(h, 4 + i % 50, &word);
            (void)HuxWriteEeprom16(h, 4 + i % 50, word);
        });
        // Far fewer rounds than for single words: 256 words give 17 updates. The added one keeps
        // the count above zero when fewer than 16 words are requested.
        const Timing update = Time(host, words / 16 + 1, [&](unsigned long) { (void)HuxUpdateEepromChecksum(h); });
        std::printf("  %-24s word read %8.1f us host %8.1f us virtual; word write (with its read) %8.1f / %8.1f; "
                    "checksum update %9.1f / %9.1f\n",
                    row.title, read.host_us, read.virtual_us, write.host_us, write.virtual_us, update.host_us,
                    update.virtual_us);
    });
    if (!ok)
        std::printf("  %-24s could not open\n", row.title);
}

void Loopback(const BoardRow& row, unsigned long frames, UINT32 size) {
    const bool ok = WithAdapter(row, 0x80000000u, [&](sim::SimHost&, HUX_ADAPTER_HANDLE h) {
        (void)HuxStartAdapter(h);
        (void)HuxSetTransmitUnit(h, TRUE);
        (void)HuxSetReceiveUnit(h, TRUE);
        // Starts from the adapter's current link settings and changes the loopback mode alone, so
        // the reset keeps the rest.
        HUX_LINK_SETTINGS settings = h->LinkSettings;
        settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        (void)HuxResetLink(h, &settings, nullptr);
        std::vector<uint8_t> frame(size);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i);
        // Larger than either frame size, so a frame of unexpected length can still be received and
        // then rejected by the length check.
        std::vector<uint8_t> back(16384);
        bool good = true;
        const std::clock_t cpu = std::clock();
        const auto start = std::chrono::steady_clock::now();
        for (unsigned long i = 0; i < frames && good; ++i) {
            // Done inside the timed loop, so the cost of reclaiming sent blocks counts towards
            // this board's frame rate.
            if (row.reclaims) {
                UINT32 free = 0;
                (void)HuxGetTransmitResourceCount(h, &free);
            }
            // The length goes in as the buffer's capacity and comes back as the received size, so
            // it is set again for every frame.
            UINT32 length = static_cast<UINT32>(back.size()), flags = 0;
            // The receive is tried only after a confirmed send, and the first failure ends the
            // loop. Only the length is compared, not the bytes.
            good = HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), size, 100, nullptr) == 0 &&
                   HuxReceiveDataOnQueue(h, 0, back.data(), &length, &flags) == 0 && length == size;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // CPU time of the whole run in microseconds, divided by the frame count when printed: 0.1
        // s over 5000 frames is 20 us per frame.
        const double cpu_us = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC * 1e6;
        if (good)
            std::printf("  %-24s %4u bytes: %9.0f frames/s %7.2f us CPU/frame\n", row.title, size,
                        static_cast<double>(frames) / seconds, cpu_us / static_cast<double>(frames));
        else
            std::printf("  %-24s %4u bytes: failed\n", row.title, size);
    });
    if (!ok)
        std::printf("  %-24s could not open\n", row.title);
}

} // namespace

int main(int argc, char** argv) {
    const unsigned long words = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256ul;
    const unsigned long frames = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000ul;
    std::printf("Bit-banged NVM words through the public calls, %lu words a run\n", words);
    for (const BoardRow& row : kBoards)
        Nvm(row, words);
    std::printf("MAC loopback: send, confirm and receive, %lu frames a run\n", frames);
    // Each board and size pair opens its own simulated machine, so no adapter state passes between
    // the four runs.
    for (const BoardRow& row : kBoards)
        for (UINT32 size : {64u, 1514u})
            Loopback(row, frames, size);
    return 0;
}
