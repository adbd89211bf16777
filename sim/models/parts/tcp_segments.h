// TCP segmentation as a controller's transmit path does it: a TCP/IPv4
// frame leaves as segments of at most `mss` payload bytes. Each segment
// repeats the headers; its sequence number advances by the payload before
// it, its IP total length and identification follow it, FIN and PSH stay on
// the last segment only, and both checksums are computed anew. A frame that
// is not TCP over IPv4 (or an MSS of 0) leaves whole.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

std::vector<std::vector<uint8_t>> TcpSegments(const std::vector<uint8_t>& frame, uint32_t mss);

} // namespace sim
