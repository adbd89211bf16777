// Runs the frame builder's fuzz target over its seed frames (a test in both build
// configurations) and over any files named on the command line.
//
//   packet_fuzz_seeds [--write-seeds DIR] [FILE...]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "packet_fuzz_target.h"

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
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    const auto seeds = packet_fuzz::SeedFrames();
    size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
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
        packet_fuzz::RunOneInput(bytes.data(), bytes.size());
        ++runs;
    }
    // Every seed, every prefix of it in steps, and the empty input.
    for (const auto& seed : seeds) {
        packet_fuzz::RunOneInput(seed.data(), seed.size());
        ++runs;
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 16) {
            packet_fuzz::RunOneInput(seed.data(), cut);
            ++runs;
        }
    }
    std::printf("%zu seed frames, %zu inputs run\n", seeds.size(), runs);
    return 0;
}
