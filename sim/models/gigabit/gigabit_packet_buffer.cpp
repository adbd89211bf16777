#include "gigabit_packet_buffer.h"

namespace sim {

// A region takes its 256 KiB at its first write: until then it reads as
// zeros. Most boards a test makes never touch their packet buffer.
GigabitPacketBuffer::GigabitPacketBuffer() = default;

std::vector<uint8_t>& GigabitPacketBuffer::region(unsigned index) {
    std::vector<uint8_t>& bytes = regions_[index % kRegions];
    if (bytes.empty())
        bytes.assign(kRegionBytes, 0);
    return bytes;
}

uint32_t GigabitPacketBuffer::read32(unsigned region, uint32_t byte) const {
    const std::vector<uint8_t>& bytes = regions_[region % kRegions];
    if (bytes.empty())
        return 0;
    byte = (byte & ~3u) % kRegionBytes;
    return static_cast<uint32_t>(bytes[byte]) | static_cast<uint32_t>(bytes[byte + 1]) << 8 |
           static_cast<uint32_t>(bytes[byte + 2]) << 16 | static_cast<uint32_t>(bytes[byte + 3]) << 24;
}

void GigabitPacketBuffer::write32(unsigned region, uint32_t byte, uint32_t value) {
    std::vector<uint8_t>& bytes = this->region(region);
    byte = (byte & ~3u) % kRegionBytes;
    for (unsigned i = 0; i < 4; ++i)
        bytes[byte + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace sim
