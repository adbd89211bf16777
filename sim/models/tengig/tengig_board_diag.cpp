// The implemented bits of the registers the 10-gigabit register scripts
// walk (a write keeps only those, the others read 0 afterwards), and the
// receive checks the offload tests judge.
#include "tengig_board_diag.h"

#include <cstddef>
#include <vector>

#include "models/wire/frame.h"

namespace sim {

namespace {

// Two independent helpers that keep no state: one maps a generation and register offset to a mask
// of kept bits, the other parses a received frame and ORs its verdicts into the completion. The
// frame checks run from the IPv4 header inwards and stop early when a layer is absent or cut
// short. They only set bits, so whatever the completion already held stays.
constexpr uint32_t kRingBaseBits = 0xFFFFFF80u;     // bases are 128-byte aligned
constexpr uint32_t kPacketBufferBits = 0x000FFC00u; // sizes in KB, bits 10-19

// The lower bound is tested first, so offset - base cannot wrap. With base 0x06000, 0x06040 is
// entry 1, while 0x06044 leaves remainder 4 and is refused.
bool InQueueArray(uint32_t offset, uint32_t base, uint32_t count) {
    return offset >= base && offset < base + 0x40u * count && (offset - base) % 0x40u == 0;
}

bool InArray(uint32_t offset, uint32_t base, uint32_t count) {
    return offset >= base && offset < base + 4u * count && (offset - base) % 4u == 0;
}

} // namespace

uint32_t TengigImplementedBits(TengigGeneration generation, uint32_t offset) {
    // Returns before the offset tests, so no mask below applies to a virtual function.
    if (generation == TengigGeneration::VirtualFunction)
        return 0xFFFFFFFFu;
    const bool first = generation == TengigGeneration::First;
    if (InQueueArray(offset, 0x06000, 128) || InQueueArray(offset, 0x01000, 64))
        return kRingBaseBits;
    // On the first generation these offsets fall through to the default and keep all bits.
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

namespace {

constexpr uint8_t kSctp = 132, kTcp = 6, kUdp = 17;
constexpr uint16_t kNfsPort = 2049;

// CRC32c (reflected, polynomial 0x82F63B78), complemented.
uint32_t Crc32c(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

uint16_t Port(std::span<const uint8_t> frame, size_t at) {
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

} // namespace

void TengigReceiveChecks(TengigGeneration generation, uint32_t filter_control, std::span<const uint8_t> frame,
                         RxCompletion& completion) {
    const frame::ChecksumCheck check = frame::check_checksums(frame);
    if (!check.ipv4_present)
        return;
    completion.status |= 0x40;
    if (!check.ipv4_good)
        completion.errors |= 0x80;
    frame::Ipv4Layout layout;
    // Every later read relies on this bound: with l4 at 34 and l4_length 20 the frame needs 54
    // bytes. The IPv4 verdict above stands even when this returns.
    if (!frame::ipv4_layout(frame, layout) || layout.l4 + layout.l4_length > frame.size())
        return;
    // Twelve bytes are the SCTP common header, which ends with the CRC in bytes 8-11.
    if (generation != TengigGeneration::First && layout.protocol == kSctp && layout.l4_length >= 12) {
        // The CRC covers the SCTP packet with its CRC field zero and goes
        // out least significant byte first.
        std::vector<uint8_t> packet(frame.begin() + static_cast<std::ptrdiff_t>(layout.l4),
                                    frame.begin() + static_cast<std::ptrdiff_t>(layout.l4 + layout.l4_length));
        const uint32_t carried =
            packet[8] | packet[9] << 8 | packet[10] << 16 | static_cast<uint32_t>(packet[11]) << 24;
        // Must follow the read of carried; the copy leaves the caller's frame unchanged.
        packet[8] = packet[9] = packet[10] = packet[11] = 0;
        completion.packet_type |= 0x40;
        completion.status |= 0x20;
        if (Crc32c(packet) != carried)
            completion.errors |= 0x40;
    }
    // Both bits are compared, so 0x300 does not switch typing on. Four bytes cover the two ports.
    if ((filter_control & 0x300u) == 0x200u && (layout.protocol == kTcp || layout.protocol == kUdp) &&
        layout.l4_length >= 4 && (Port(frame, layout.l4) == kNfsPort || Port(frame, layout.l4 + 2) == kNfsPort))
        completion.packet_type |= 0x80;
}

} // namespace sim
