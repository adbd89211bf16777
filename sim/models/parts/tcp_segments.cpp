/*
 * Cuts one TCP/IPv4 frame into segments by copying its headers in front of each slice of payload
 * and then patching the fields that differ. The bounds are settled before the loop, and a frame
 * that fails them is returned whole as the only element. The checksums come last in each pass,
 * since they cover the patched fields.
 */
#include "tcp_segments.h"

#include "models/wire/frame.h"

namespace sim {

namespace tcp_segments {

constexpr uint8_t kTcp = 6;
constexpr uint8_t kFinAndPush = 0x09;

uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

void put_be16(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    b[at] = static_cast<uint8_t>(value >> 8);
    b[at + 1] = static_cast<uint8_t>(value);
}

} // namespace tcp_segments

std::vector<std::vector<uint8_t>> TcpSegments(const std::vector<uint8_t>& frame, uint32_t mss) {
    using namespace tcp_segments;
    frame::Ipv4Layout layout;
    // The 20 bytes of the basic TCP header must be present before the header length at byte 12 is
    // read.
    if (mss == 0 || !frame::ipv4_layout(frame, layout) || layout.protocol != kTcp || layout.l4 + 20 > frame.size())
        return {frame};
    const size_t header = layout.l4 + (frame[layout.l4 + 12] >> 4) * 4u;
    // Bytes of the frame beyond the TCP length, such as padding, are not carried into the
    // segments.
    const size_t end = layout.l4 + layout.l4_length;
    if (header > end || end > frame.size())
        return {frame};
    const size_t payload = end - header;
    // Rounds up: 3000 bytes at an MSS of 1460 give segments of 1460, 1460 and 80. An empty payload
    // still gives one segment.
    const size_t n = payload == 0 ? 1 : (payload + mss - 1) / mss;
    std::vector<std::vector<uint8_t>> out;
    out.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t part = k + 1 < n ? mss : payload - k * mss;
        std::vector<uint8_t> s(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(header));
        s.insert(s.end(), frame.begin() + static_cast<std::ptrdiff_t>(header + k * mss),
                 frame.begin() + static_cast<std::ptrdiff_t>(header + k * mss + part));
        const size_t tcp = layout.l4;
        uint32_t sequence = static_cast<uint32_t>(s[tcp + 4]) << 24 | static_cast<uint32_t>(s[tcp + 5]) << 16 |
                            static_cast<uint32_t>(s[tcp + 6]) << 8 | s[tcp + 7];
        // The sum wraps modulo 2^32, as TCP sequence numbers do.
        sequence += static_cast<uint32_t>(k * mss);
        for (int i = 0; i < 4; ++i)
            s[tcp + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
        if (k + 1 < n)
            s[tcp + 13] &= static_cast<uint8_t>(~kFinAndPush);
        put_be16(s, layout.ip + 2, static_cast<uint32_t>(header - layout.ip + part));
        // The first segment keeps the frame's own identification.
        put_be16(s, layout.ip + 4, static_cast<uint32_t>(be16(s, layout.ip + 4) + k));
        (void)frame::insert_ipv4_checksum(s);
        (void)frame::insert_l4_checksum(s);
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace sim
