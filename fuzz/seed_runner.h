// The seed runner both fuzz targets share: runs a target over its seeds (a test in
// both build configurations) and over any files named on the command line.
//
//   <target>_fuzz_seeds [--write-seeds DIR] [FILE...]
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_seeds {

using Target = int (*)(const uint8_t* data, size_t size);

// Writes the seeds into DIR for --write-seeds, runs every named file, then every
// seed, every prefix of it in steps, and the empty input. `what` names the seeds
// in the summary line ("frames", "images"). Answers the process's exit status.
int Run(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds, Target target, const char* what);

} // namespace fuzz_seeds
