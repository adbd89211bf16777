// The implemented bits of the registers the 10-gigabit register scripts
// walk (a write keeps only those, the others read 0 afterwards), and the
// receive checks the offload tests judge.
#include "tengig_board_diag.h"

#include "models/wire/frame.h"

namespace sim {

namespace {

constexpr uint32_t kRingBaseBits = 0xFFFFFF80u;     // bases are 128-byte aligned
constexpr uint32_t kPacketBufferBits = 0x000FFC00u; // sizes in KB, bits 10-19

bool InQueueArray(uint32_t offset, uint32_t base, uint32_t count) {
    return offset >= base && offset < base + 0x40u * count && (offset - base) % 0x40u == 0;
}

bool InArray(uint32_t offset, uint32_t base, uint32_t count) {
    return offset >= base && offset < base + 4u * count && (offset - base) % 4u == 0;
}

} // namespace

uint32_t TengigImplementedBits(TengigGeneration generation, uint32_t offset) {
    if (generation == TengigGeneration::VirtualFunction)
        return 0xFFFFFFFFu;
    const bool first = generation == TengigGeneration::First;
    if (InQueueArray(offset, 0x06000, 128) || InQueueArray(offset, 0x01000, 64))
        return kRingBaseBits;
    if (!first && InQueueArray(offset, 0x0D000, 64))
        return kRingBaseBits;
    if (InArray(offset, 0x03C00, 8) || InArray(offset, 0x0CC00, 8))
        return kPacketBufferBits;
    switch (offset) {
    case 0x05008:
        return first ? 0x00034FFFu : 0xFFFFFFFFu;
    case 0x11010:
        return first ? 0xF800000Fu : 0xF80000FFu;
    default:
        return 0xFFFFFFFFu;
    }
}

void TengigReceiveChecks(std::span<const uint8_t> frame, RxCompletion& completion) {
    const frame::ChecksumCheck check = frame::check_checksums(frame);
    if (!check.ipv4_present)
        return;
    completion.status |= 0x40;
    if (!check.ipv4_good)
        completion.errors |= 0x80;
}

} // namespace sim
