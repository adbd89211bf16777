// The receive checks of the 10-gigabit board model that the family's
// offload tests judge: the IPv4 header checksum, the SCTP CRC32c from the
// second generation on, NFS typing by register 0x5008.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/tengig/tengig_board_diag.h"
#include "models/wire/frame.h"

namespace {

using sim::TengigGeneration;

// An IPv4 frame carrying `protocol` with `l4` as its payload.
std::vector<uint8_t> Ipv4(uint8_t protocol, const std::vector<uint8_t>& l4) {
    std::vector<uint8_t> frame(14 + 20, 0);
    frame[12] = 0x08;
    frame[14] = 0x45;
    const size_t total = 20 + l4.size();
    frame[16] = static_cast<uint8_t>(total >> 8);
    frame[17] = static_cast<uint8_t>(total);
    frame[22] = 64;
    frame[23] = protocol;
    frame.insert(frame.end(), l4.begin(), l4.end());
    EXPECT_TRUE(sim::frame::insert_ipv4_checksum(frame));
    return frame;
}

// An SCTP packet (common header and a data chunk) with the right CRC32c,
// stored least significant byte first.
std::vector<uint8_t> Sctp() {
    std::vector<uint8_t> packet = {0x04, 0x00, 0x04, 0x01, 0, 0, 0, 1, 0, 0, 0, 0,
                                   0x00, 0x03, 0x00, 0x14, 1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : packet) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        packet[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return packet;
}

sim::RxCompletion Check(TengigGeneration generation, uint32_t filter_control, const std::vector<uint8_t>& frame) {
    sim::RxCompletion completion;
    sim::TengigReceiveChecks(generation, filter_control, frame, completion);
    return completion;
}

TEST(TengigReceiveChecks, Ipv4HeaderChecksum) {
    std::vector<uint8_t> frame = Ipv4(17, std::vector<uint8_t>(16, 0));
    sim::RxCompletion c = Check(TengigGeneration::Second, 0, frame);
    EXPECT_EQ(c.status, 0x40u);
    EXPECT_EQ(c.errors, 0u);
    frame[24] ^= 1;
    c = Check(TengigGeneration::Second, 0, frame);
    EXPECT_EQ(c.status, 0x40u);
    EXPECT_EQ(c.errors, 0x80u);
    frame[12] = 0x88; // not IPv4: nothing checked
    c = Check(TengigGeneration::Second, 0, frame);
    EXPECT_EQ(c.status, 0u);
}

TEST(TengigReceiveChecks, SctpCrcFromTheSecondGenerationOn) {
    std::vector<uint8_t> frame = Ipv4(132, Sctp());
    sim::RxCompletion c = Check(TengigGeneration::Second, 0, frame);
    EXPECT_EQ(c.packet_type, 0x40u);
    EXPECT_EQ(c.status, 0x60u);
    EXPECT_EQ(c.errors, 0u);
    frame[34 + 20] ^= 0x10; // a payload byte
    c = Check(TengigGeneration::Fourth, 0, frame);
    EXPECT_EQ(c.errors, 0x40u);
    c = Check(TengigGeneration::First, 0, frame);
    EXPECT_EQ(c.packet_type, 0u);
    EXPECT_EQ(c.errors, 0u);
}

TEST(TengigReceiveChecks, NfsTypingByPort2049) {
    std::vector<uint8_t> udp(16, 0);
    udp[2] = 0x08; // destination port 2049
    udp[3] = 0x01;
    const std::vector<uint8_t> nfs = Ipv4(17, udp);
    EXPECT_EQ(Check(TengigGeneration::Second, 0x200, nfs).packet_type, 0x80u);
    EXPECT_EQ(Check(TengigGeneration::Second, 0x300, nfs).packet_type, 0u);
    EXPECT_EQ(Check(TengigGeneration::Second, 0, nfs).packet_type, 0u);
    udp[3] = 0x02;
    EXPECT_EQ(Check(TengigGeneration::Second, 0x200, Ipv4(17, udp)).packet_type, 0u);
}

} // namespace
