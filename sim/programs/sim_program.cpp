// The process entry of the simulated programs (tamblin-sim, dorrant-sim):
// the same tool body as the real program, run on a simulated machine
// instead of the machine's own hardware, followed by a report of every
// NVM word the run changed.
//
//   <program> [--machine FILE] [--save FILE] [--dump-config FILE] [--runs N] [--quiet]
//
//   --machine FILE  the machine description to run on (default: the
//                   built-in demonstration machine)
//   --save FILE     afterwards, write the machine with its present NVM
//                   contents as a machine description (to run again later)
//   --dump-config FILE  first, write every function's configuration space
//                   as the machine was loaded, in the text form of
//                   `lspci -xxxx` (decode it with `lspci -n -F FILE -vvv`)
//   --runs N        run the tool body N times in a row on the same machine
//   --quiet         only the tool's own output
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/hux_test_support.h"
#include "machines/machine.h"
#include "pci/pci_dump.h"
#include "os/os_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"

namespace {

struct Options {
    std::string machine;
    std::string save;
    std::string dump;
    int runs = 1;
    bool quiet = false;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--quiet") == 0) {
            options.quiet = true;
        } else if (std::strcmp(arg, "--machine") == 0 && has_value) {
            options.machine = argv[++i];
        } else if (std::strcmp(arg, "--save") == 0 && has_value) {
            options.save = argv[++i];
        } else if (std::strcmp(arg, "--dump-config") == 0 && has_value) {
            options.dump = argv[++i];
        } else if (std::strcmp(arg, "--runs") == 0 && has_value) {
            options.runs = std::atoi(argv[++i]);
            if (options.runs < 1 || options.runs > 100)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

double process_cpu_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string location_text(const sim::Board& board) {
    const sim::PciAddress first = board.functions().front();
    char text[48];
    if (board.functions().size() > 1)
        std::snprintf(text, sizeof text, "%04x:%02x:%02x.%u-%u", first.segment, first.bus, first.device,
                      static_cast<unsigned>(first.function), static_cast<unsigned>(board.functions().back().function));
    else
        std::snprintf(text, sizeof text, "%04x:%02x:%02x.%u", first.segment, first.bus, first.device,
                      static_cast<unsigned>(first.function));
    return text;
}

// The changed bytes of a board whose NVM is a flash part's bytes, eight
// to a line (the first 64 of them).
void report_flash_changes(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i] != before[i])
            changed.push_back(i);
    if (changed.empty()) {
        std::printf("unchanged\n");
        return;
    }
    std::printf("%zu flash byte%s changed\n", changed.size(), changed.size() == 1 ? "" : "s");
    const size_t shown = changed.size() < 64 ? changed.size() : 64;
    for (size_t i = 0; i < shown; ++i) {
        const size_t at = changed[i];
        std::printf("%s%06zX: %02X -> %02X", i % 8 == 0 ? "  " : "   ", at, before[at], now[at]);
        if (i % 8 == 7 || i + 1 == shown)
            std::printf("\n");
    }
}

// Every changed word of every board, four to a line.
void report_changes(sim::Machine& machine, const std::vector<std::vector<uint16_t>>& before,
                    const std::vector<std::vector<uint8_t>>& flash_before) {
    std::printf("\n-- NVM changes --\n");
    for (size_t b = 0; b < machine.boards().size(); ++b) {
        sim::Board& board = *machine.boards()[b];
        const std::vector<uint16_t>* now = board.nvm();
        std::printf("%s at %s (%s): ", board.name().c_str(), location_text(board).c_str(), board.identity().c_str());
        if (now == nullptr) {
            const std::vector<uint8_t>* flash = board.flash_bytes();
            if (flash != nullptr)
                report_flash_changes(*flash, flash_before[b]);
            else
                std::printf("no NVM\n");
            continue;
        }
        std::vector<size_t> changed;
        for (size_t w = 0; w < now->size() && w < before[b].size(); ++w)
            if ((*now)[w] != before[b][w])
                changed.push_back(w);
        if (changed.empty()) {
            std::printf("unchanged\n");
            continue;
        }
        std::printf("%zu word%s changed\n", changed.size(), changed.size() == 1 ? "" : "s");
        for (size_t i = 0; i < changed.size(); ++i) {
            const size_t w = changed[i];
            std::printf("%s%04zX: %04X -> %04X", i % 4 == 0 ? "  " : "   ", w, before[b][w], (*now)[w]);
            if (i % 4 == 3 || i + 1 == changed.size())
                std::printf("\n");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--machine FILE] [--save FILE] [--dump-config FILE] [--runs N] [--quiet]\n",
                     argv[0]);
        return 2;
    }

    sim::SimHost host;
    sim::SimDriver driver(host);
    driver.install();
    sim::Machine machine(host);
    std::string error;
    const bool loaded = options.machine.empty() ? machine.load_text(sim::demo_machine_description(), error)
                                                : machine.load_file(options.machine, error);
    if (!loaded) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 2;
    }
    if (!options.dump.empty()) {
        const std::string text = sim::LspciDump(machine.bus());
        FILE* file = std::fopen(options.dump.c_str(), "w");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], options.dump.c_str());
            if (file != nullptr)
                std::fclose(file);
            return 2;
        }
        std::fclose(file);
    }
    machine.bus().attach(driver);
    // A bus scan is millions of requests: keep their count, not their bytes.
    driver.set_record_bytes(false);

    std::vector<std::vector<uint16_t>> before;
    for (const auto& board : machine.boards())
        before.push_back(board->nvm() != nullptr ? *board->nvm() : std::vector<uint16_t>{});
    std::vector<std::vector<uint8_t>> flash_before;
    for (const auto& board : machine.boards())
        flash_before.push_back(board->flash_bytes() != nullptr ? *board->flash_bytes() : std::vector<uint8_t>{});

    int result = 0;
    struct Timing {
        double virtual_ms;
        double cpu_ms;
    };
    std::vector<Timing> timings;
    for (int run = 1; run <= options.runs; ++run) {
        const uint64_t virtual_start = host.now_ns();
        const double cpu_start = process_cpu_ms();
        if (options.runs > 1 && !options.quiet)
            std::printf("%s-- run %d --\n", run == 1 ? "" : "\n", run);
        std::fflush(stdout);
        HuxResetLibraryForTest();
        hux::Host* previous = hux::install_host(&host);
        if (HuxInitializeOs() == 0) {
            result = HuxMain();
            (void)HuxExitOs();
        }
        hux::install_host(previous);
        std::fflush(stdout);
        timings.push_back({static_cast<double>(host.now_ns() - virtual_start) / 1e6, process_cpu_ms() - cpu_start});
    }

    if (!options.quiet) {
        report_changes(machine, before, flash_before);
        std::printf("\n-- simulated platform --\n");
        std::printf("machine: %s\n",
                    options.machine.empty() ? "the built-in demonstration machine" : options.machine.c_str());
        size_t requests = 0;
        for (unsigned long request = 0x801; request <= 0x804; ++request)
            for (uint32_t function = 0; function < 64; ++function)
                requests += driver.count(request, function);
        std::printf("driver requests: %zu\n", requests);
        for (const auto& command : host.commands())
            std::printf("shell command: %s (exit %d)\n", command.command.c_str(), command.status);
        std::printf("driver reference count at exit: %u\n", driver.references());
        for (size_t run = 0; run < timings.size(); ++run)
            std::printf("run %zu: virtual device time %.3f ms, host CPU time %.1f ms\n", run + 1,
                        timings[run].virtual_ms, timings[run].cpu_ms);
    }
    if (!options.save.empty()) {
        if (!machine.save_file(options.save, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 2;
        }
        if (!options.quiet)
            std::printf("machine state saved to %s\n", options.save.c_str());
    }
    return result;
}
