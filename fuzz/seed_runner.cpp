/*
 * Drives a fuzz target from files and built-in seeds without a fuzzing engine. Arguments are
 * handled first, in order, and a file that cannot be read or written ends the run with status 1
 * before the seeds are reached. The target's return value is ignored, so a target has to abort to
 * report a failure.
 */
#include "seed_runner.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace fuzz_seeds {
namespace {

bool read_file(const char* path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes, so its failure counts as a failed write; it comes first in
    // the expression so that a short write still closes the file.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int Run(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds, Target target, const char* what) {
    size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        // Without a directory after it, the option is taken as a file name.
        if (std::strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc) {
            const std::string dir = argv[++i];
            for (size_t n = 0; n < seeds.size(); ++n) {
                if (!write_file(dir + "/seed-" + std::to_string(n), seeds[n])) {
                    std::fprintf(stderr, "cannot write %s/seed-%zu\n", dir.c_str(), n);
                    return 1;
                }
            }
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!read_file(argv[i], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        target(bytes.data(), bytes.size());
        ++runs;
    }
    for (const auto& seed : seeds) {
        target(seed.data(), seed.size());
        ++runs;
        // The added 1 keeps the step above zero for seeds under 16 bytes. A 64-byte seed is cut at
        // 0, 5, 10 and so on up to 60.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 16) {
            target(seed.data(), cut);
            ++runs;
        }
    }
    std::printf("%zu seed %s, %zu inputs run\n", seeds.size(), what, runs);
    return 0;
}

} // namespace fuzz_seeds
