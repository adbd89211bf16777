// The process entry of the simulated programs (tamblin-sim, dorrant-sim): the
// same tool body as the real program, run on the simulated platform instead
// of the machine's own hardware.
//
//   tamblin-sim [--quiet]
#include <cstdio>
#include <cstring>
#include <string>

#include "hux_test_support.h"
#include "os_i.h"
#include "sim_driver.h"
#include "sim_host.h"

int main(int argc, char** argv) {
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            std::fprintf(stderr, "usage: %s [--quiet]\n", argv[0]);
            return 2;
        }
    }

    sim::SimHost host;
    sim::SimDriver driver(host);
    driver.install();
    HuxResetLibraryForTest();
    hux::Host* previous = hux::install_host(&host);

    int result = 0;
    if (HuxInitializeOs() == 0) {
        result = HuxMain();
        (void)HuxExitOs();
    }
    hux::install_host(previous);

    if (!quiet) {
        std::printf("\n-- simulated platform --\n");
        std::printf("driver requests: %zu\n", driver.requests().size());
        for (const auto& command : host.commands())
            std::printf("shell command: %s (exit %d)\n", command.command.c_str(), command.status);
        std::printf("driver reference count at exit: %u\n", driver.references());
    }
    return result;
}
