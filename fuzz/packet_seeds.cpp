// Seed frames of the frame builder's fuzz target.
#include <initializer_list>

#include "packet_fuzz_target.h"

namespace packet_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// A frame: broadcast to a locally administered source, the type field, then
// the given bytes, zero-filled to a length.
Bytes Frame(uint16_t type, std::initializer_list<uint8_t> body, size_t length) {
    Bytes f = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0, 1};
    f.push_back(static_cast<uint8_t>(type >> 8));
    f.push_back(static_cast<uint8_t>(type));
    f.insert(f.end(), body);
    if (f.size() < length)
        f.resize(length, 0);
    return f;
}

} // namespace

std::vector<Bytes> SeedFrames() {
    std::vector<Bytes> seeds;
    // UDP over IPv4 as the builder makes it.
    seeds.push_back(Frame(0x0800, {0x45, 0, 0,    0x32, 0,    0,    0,    0,    0xFF, 0x11, 0xFB, 0x11, 0xC0, 0xA8,
                                   0,    1, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFD, 0x03, 0xFE, 0,    0x1E, 0xC8, 0x94},
                          64));
    // TCP over IPv4.
    seeds.push_back(Frame(0x0800, {0x45, 0,    0, 0x32, 0,    0,    0,    0,    0xFF, 0x06, 0xFB, 0x1C,
                                   0xC0, 0xA8, 0, 1,    0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFD, 0x03, 0xFE,
                                   0,    0,    0, 0,    0,    0,    0,    0,    0x50, 0,    0xFF, 0xFF},
                          64));
    // IPv6 with a hop-by-hop header, then UDP.
    seeds.push_back(Frame(0x86DD, {0x60, 0, 0, 0, 0, 16, 0, 64, 0x20, 1}, 54));
    seeds.back()[20] = 0; // next header: hop-by-hop
    seeds.back().resize(120, 0);
    seeds.back()[54] = 17; // the extension's next header
    seeds.back()[55] = 6;  // length byte
    // SCTP over IPv4 with one DATA chunk.
    seeds.push_back(Frame(0x0800,
                          {0x45, 0,    0,    0x38, 0,    0,    0, 0, 0xFF, 132, 0, 0, 0xC0, 0xA8, 0, 1, 0xFF, 0xFF,
                           0xFF, 0xFF, 0x03, 0xFE, 0x03, 0xFD, 1, 2, 3,    4,   0, 0, 0,    0,    0, 7, 0,    24},
                          70));
    // NFS write request over UDP port 2049.
    seeds.push_back(Frame(0x0800,
                          {0x45, 0,    0,    0x50, 0,    0,    0, 0,    0xFF, 17, 0, 0, 0xC0, 0xA8, 0, 1, 0xFF, 0xFF,
                           0xFF, 0xFF, 0x03, 0xFD, 0x08, 0x01, 0, 0x3C, 0,    0,  0, 0, 0,    0,    0, 0, 0,    2},
                          120));
    // A VLAN-tagged frame and a tagged FCoE frame.
    seeds.push_back(Frame(0x8100, {0, 1, 0x08, 0x00, 0x45}, 80));
    seeds.push_back(Frame(0x8100, {0, 1, 0x89, 0x06}, 80));
    // IP in IP whose inner header has IHL 0.
    seeds.push_back(Frame(0x0800, {0x45, 0, 0, 40, 0, 0, 0, 0, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}, 60));
    // The diagnostic frame and a command frame.
    seeds.push_back(Frame(0x8887, {0, 0, 0, 0, 'A', 'D', 'A', 'P', 'T', 'E', 'R'}, 60));
    seeds.push_back(Frame(0x8887, {'B', 'R', 'E', 'V', ' ', 'C', 'O', 'M', 'M', 'A', 'N', 'D', 1, 0, 0, 0}, 60));
    // Blast-file text.
    const char text[] = "0a 1B 2c;ff 00 zz;";
    seeds.emplace_back(text, text + sizeof(text) - 1);
    return seeds;
}

} // namespace packet_fuzz
