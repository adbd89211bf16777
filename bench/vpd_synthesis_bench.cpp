// The repair tool's whole VPD synthesis on buffers, per second: load a
// damaged image from words, find its SN, build the empty image, apply the
// fourteen synthesis steps, pad it as a save does and take its words.
//
// Run: build/<preset>/bench/bench_vpd_synthesis [syntheses]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/vpd_synthesis.h"

namespace {

using namespace vpd_tamblin;

// A damaged board's image: the saved layout with the marker in SN.
std::vector<UINT16> DamagedImage() {
    VPD_IMAGE image;
    VPD_FIELD_VALUE value;
    std::vector<UINT16> words;
    if (CreateBufferVPD(256, &image) != 0 || SynthesizeQuarrinVPD(&image, &value, "001B21AABBCC") != 0)
        return words;
    value.Kind = hux_vpd::VPD_FIELD_RO_KEYWORD;
    value.Key[0] = 'S';
    value.Key[1] = 'N';
    std::memcpy(value.Data, kQuarrinDamageMarker, sizeof(kQuarrinDamageMarker));
    value.Length = 10;
    if (ModifyVPDField(&image, &value) != 0 || alignVPD(&image) != 0)
        return words;
    UINT16* data = nullptr;
    UINT16 count = 0;
    (void)GetVPDData(&image, &data, &count);
    words.assign(data, data + count);
    return words;
}

// One synthesis; returns the number of words produced (111), 0 on failure.
UINT16 Synthesize(const std::vector<UINT16>& damaged, VPD_IMAGE& image, VPD_FIELD_VALUE& value) {
    if (LoadVPDFromBuffer(damaged.data(), static_cast<UINT16>(damaged.size()), &image) != 0)
        return 0;
    if (FindVPDField(&image, hux_vpd::VPD_FIELD_RO_KEYWORD, "SN", &value) != 0 || !IsQuarrinDamageMarker(&value))
        return 0;
    if (CreateBufferVPD(256, &image) != 0 || SynthesizeQuarrinVPD(&image, &value, "001B21AABBCC") != 0)
        return 0;
    if (alignVPD(&image) != 0)
        return 0;
    UINT16* words = nullptr;
    UINT16 count = 0;
    (void)GetVPDData(&image, &words, &count);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned long runs = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000ul;
    const std::vector<UINT16> damaged = DamagedImage();
    static VPD_IMAGE image;
    static VPD_FIELD_VALUE value;
    if (damaged.empty() || Synthesize(damaged, image, value) != 111) {
        std::fprintf(stderr, "the synthesis does not give the 221-byte layout\n");
        return 1;
    }
    for (unsigned long i = 0; i < runs / 10 + 1; ++i) // warm up
        (void)Synthesize(damaged, image, value);
    unsigned long words = 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned long i = 0; i < runs; ++i)
        words += Synthesize(damaged, image, value);
    const auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    if (words != runs * 111ul) {
        std::fprintf(stderr, "a synthesis failed\n");
        return 1;
    }
    std::printf("VPD synthesis (load, 14 steps, padding, words), %lu runs\n", runs);
    std::printf("  %10.0f syntheses per second, %8.2f us each\n", runs / seconds, seconds * 1e6 / runs);
    return 0;
}
