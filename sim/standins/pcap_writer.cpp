// The pcap writer and reader: little-endian headers as this host writes
// them.
#include "pcap_writer.h"

#include <cstdio>

namespace hux_test {
namespace {

// Turns a list of frames into a pcap image in memory and reads such an image back. WritePcap
// builds the 24-byte file header and a 16-byte header per frame with Put16 and Put32, then writes
// the image in one call; ReadPcap loads the whole file and walks it with Get32. Shifts fix the
// byte order.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first: 0xA1B2C3D4 is stored as D4 C3 B2 A1.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t kSnapLength = 65535;

} // namespace

bool WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> out;
    Put32(out, 0xA1B2C3D4);
    Put16(out, 2);
    Put16(out, 4);
    Put32(out, 0); // time zone
    Put32(out, 0); // time-stamp accuracy
    Put32(out, kSnapLength);
    Put32(out, 1); // Ethernet
    uint32_t second = 1;
    for (const auto& frame : frames) {
        Put32(out, second++);
        Put32(out, 0);
        Put32(out, static_cast<uint32_t>(frame.size()));
        Put32(out, static_cast<uint32_t>(frame.size()));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered data may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

bool ReadPcap(const std::string& path, PcapFile& file) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
    if (bytes.size() < 24)
        return false;
    file.magic = Get32(&bytes[0]);
    file.version_major = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    file.version_minor = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    file.snap_length = Get32(&bytes[16]);
    file.link_type = Get32(&bytes[20]);
    file.frames.clear();
    size_t at = 24;
    while (at + 16 <= bytes.size()) {
        const uint32_t captured = Get32(&bytes[at + 8]);
        at += 16;
        // Compares with the bytes that remain, since adding a huge length to the position could
        // wrap where size_t is 32 bits.
        if (captured > bytes.size() - at)
            return false;
        file.frames.emplace_back(bytes.begin() + static_cast<long>(at),
                                 bytes.begin() + static_cast<long>(at + captured));
        at += captured;
    }
    // One to 15 stray bytes at the end make the file invalid, while a bare header is valid with no
    // frames. The magic is checked only here, so the fields may be filled although the answer is
    // false.
    return at == bytes.size() && file.magic == 0xA1B2C3D4;
}

} // namespace hux_test
