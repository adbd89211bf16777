// Runs the frame builder's fuzz target over its seed frames (a test in both build
// configurations) and over any files named on the command line.
//
//   packet_fuzz_seeds [--write-seeds DIR] [FILE...]
#include "packet_fuzz_target.h"
#include "seed_runner.h"

int main(int argc, char** argv) {
    return fuzz_seeds::Run(argc, argv, packet_fuzz::SeedFrames(), packet_fuzz::RunOneInput, "frames");
}
