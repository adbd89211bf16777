#include "gigabit_packet_buffer.h"

namespace sim {

GigabitPacketBuffer::GigabitPacketBuffer() {
    for (std::vector<uint8_t>& bytes : regions_)
        bytes.assign(kRegionBytes, 0);
}

uint32_t GigabitPacketBuffer::read32(unsigned region, uint32_t byte) const {
    const std::vector<uint8_t>& bytes = regions_[region % kRegions];
    byte = (byte & ~3u) % kRegionBytes;
    return static_cast<uint32_t>(bytes[byte]) | static_cast<uint32_t>(bytes[byte + 1]) << 8 |
           static_cast<uint32_t>(bytes[byte + 2]) << 16 | static_cast<uint32_t>(bytes[byte + 3]) << 24;
}

void GigabitPacketBuffer::write32(unsigned region, uint32_t byte, uint32_t value) {
    std::vector<uint8_t>& bytes = regions_[region % kRegions];
    byte = (byte & ~3u) % kRegionBytes;
    for (unsigned i = 0; i < 4; ++i)
        bytes[byte + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace sim
