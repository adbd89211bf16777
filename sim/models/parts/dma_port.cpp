/*
 * Turns a physical range into a host pointer and copies bytes through it, or refuses the access.
 * Both copy directions go through reach, which checks attachment, then mastering, then the range,
 * and logs the first check that fails. The byte totals grow only after a copy.
 */
#include "dma_port.h"

#include <cstring>
#include <limits>

namespace sim {

namespace {
constexpr uint16_t kBusMaster = 0x0004; // PCI command register
} // namespace

bool DmaPort::bus_master() const { return function_ != nullptr && (function_->command() & kBusMaster) != 0; }

uint8_t* DmaPort::reach(bool write, uint64_t physical, size_t length) {
    Refusal why = Refusal::None;
    uint8_t* bytes = nullptr;
    if (!attached()) {
        why = Refusal::Detached;
    } else if (!bus_master()) {
        why = Refusal::BusMasterOff;
    } else if (length > std::numeric_limits<uint64_t>::max() - physical) {
        // Subtracting keeps the end of the range from wrapping: at physical 0xFFFFFFFFFFFFFFF0,
        // length 0x0F goes on to ram_at and 0x10 stops here.
        why = Refusal::NotRam;
    } else {
        bytes = memory_->ram_at(physical, length);
        if (bytes == nullptr)
            why = Refusal::NotRam;
    }
    if (why != Refusal::None)
        refusals_.push_back({write, physical, length, why});
    return bytes;
}

bool DmaPort::read(uint64_t physical, void* bytes, size_t length) {
    if (length == 0) {
        if (attached() && bus_master())
            return true;
        // Mastering is not possible here, so reach logs the reason and returns null.
        return reach(false, physical, 0) != nullptr;
    }
    const uint8_t* source = reach(false, physical, length);
    if (source == nullptr)
        return false;
    std::memcpy(bytes, source, length);
    bytes_read_ += length;
    return true;
}

bool DmaPort::write(uint64_t physical, const void* bytes, size_t length) {
    if (length == 0) {
        if (attached() && bus_master())
            return true;
        return reach(true, physical, 0) != nullptr;
    }
    uint8_t* target = reach(true, physical, length);
    if (target == nullptr)
        return false;
    std::memcpy(target, bytes, length);
    bytes_written_ += length;
    return true;
}

} // namespace sim
