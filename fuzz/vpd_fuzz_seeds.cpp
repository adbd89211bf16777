// Runs the VPD fuzz target over its seed images (a test in both build
// configurations) and over any files named on the command line.
//
//   vpd_fuzz_seeds [--write-seeds DIR] [FILE...]
#include "seed_runner.h"
#include "vpd_fuzz_target.h"

int main(int argc, char** argv) {
    return fuzz_seeds::Run(argc, argv, vpd_fuzz::SeedImages(), vpd_fuzz::RunOneInput, "images");
}
