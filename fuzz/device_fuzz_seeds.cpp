// Runs one device fuzz target over its seeds and over any files named on the
// command line, or, without a name, every target over its seeds.
//
//   device_fuzz_seeds [TARGET [--write-seeds DIR] [FILE...]]
//   device_fuzz_seeds --list
#include <cstdio>
#include <cstring>

#include "device_targets.h"
#include "seed_runner.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
        for (const device_fuzz::Target& target : device_fuzz::Targets())
            std::printf("%s\n", target.name);
        return 0;
    }
    if (argc > 1) {
        const device_fuzz::Target* target = device_fuzz::Find(argv[1]);
        if (target == nullptr) {
            std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
            return 2;
        }
        return fuzz_seeds::Run(argc - 1, argv + 1, target->seeds(), target->run, target->what);
    }
    int status = 0;
    for (const device_fuzz::Target& target : device_fuzz::Targets()) {
        std::printf("%s: ", target.name);
        char* none[] = {argv[0], nullptr};
        status |= fuzz_seeds::Run(1, none, target.seeds(), target.run, target.what);
    }
    return status;
}
