// The gigabit board's SCTP receive check (the generations from the
// four-port one on): an IPv4 SCTP frame is recognised (packet type 0x400),
// its CRC32c checked (status 0x20) and a bad one flagged (error 0x20, the
// write-back's bit 29).
#include "gigabit_board.h"

namespace sim {

namespace {

constexpr uint32_t kSctpPacketType = 0x400;
constexpr uint32_t kRxL4Checked = 0x20, kRxL4Error = 0x20;
constexpr uint8_t kProtocolSctp = 132;

// CRC32c (Castagnoli), reflected.
uint32_t crc32c(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

} // namespace

void GigabitBoard::DataPath::check_sctp(std::span<const uint8_t> frame, RxCompletion& completion) const {
    if (!gigabit_generation(board_.config_.generation).sctp_check || frame.size() < 34 || frame[12] != 0x08 ||
        frame[13] != 0x00 || frame[23] != kProtocolSctp)
        return;
    const size_t header = static_cast<size_t>(frame[14] & 0xFu) * 4u;
    const size_t total = static_cast<size_t>(frame[16]) << 8 | frame[17];
    const size_t start = 14 + header;
    if (total < header + 12 || 14 + total > frame.size())
        return;
    completion.packet_type |= kSctpPacketType;
    completion.status |= kRxL4Checked;
    // The CRC over the SCTP packet with its checksum field zero, carried
    // least significant byte first.
    std::vector<uint8_t> packet(frame.begin() + static_cast<long>(start),
                                frame.begin() + static_cast<long>(14 + total));
    const uint32_t carried = static_cast<uint32_t>(packet[8]) | static_cast<uint32_t>(packet[9]) << 8 |
                             static_cast<uint32_t>(packet[10]) << 16 | static_cast<uint32_t>(packet[11]) << 24;
    for (size_t i = 8; i < 12; ++i)
        packet[i] = 0;
    if (crc32c(packet) != carried)
        completion.errors |= kRxL4Error;
}

} // namespace sim
