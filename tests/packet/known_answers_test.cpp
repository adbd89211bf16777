// Known answers computed outside the code: CRC check values, checksums of
// hand-made headers and the wire images of default frames.
#include <cstring>

#include "packet/brevcrc.h"
#include "packet_fixture.h"

namespace {

using packet_test::PacketTest;

// Pins the CRC routines, the checksum routines and whole built frames to fixed constants. The CRC
// tests feed short byte strings straight to the functions and look into their tables, while the
// fixture tests mostly build a frame through the node and read it back at byte offsets. Byte order
// matters throughout: built frames are in wire order, but the checksum functions take multi-byte
// fields in host order, so a test lays its bytes out that way or converts the frame before
// summing.
const UINT8 kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The published CRC-32C of the nine digits is 0xE3069283; the function returns those four bytes in
// the opposite order, and code that stores the result has to allow for it.
TEST(PacketCrc, Crc32cOfTheCheckStringIsThePublishedValueWithItsBytesReversed) {
    EXPECT_EQ(_BrevSctpCrc32Calculate(kDigits, 9), 0x839206E3u);
    EXPECT_EQ(Global_SctpCrc32Table[1], 0xF26B8303u);
    EXPECT_EQ(_BrevSctpBuildCrcTable(1), 0xF26B8303u);
    EXPECT_EQ(_BrevSctpReflect32(1), 0x80000000u);
}

TEST(PacketCrc, FcoeCrcOfTheCheckStringIsThePublishedCrc32) {
    EXPECT_EQ(_BrevCalculateFcoeCrc(kDigits, 9), 0xCBF43926u);
    // The update function neither seeds nor inverts: starting from all ones and complementing the
    // result gives the value of the one-call form.
    EXPECT_EQ(~_BrevFcoeUpdateCrc(0xFFFFFFFF, kDigits, 9), 0xCBF43926u);
    EXPECT_EQ(Global_FcoeCrcTable[1], 0x77073096u);
}

TEST(PacketCrc, TestFrameCrcKnownAnswersAndTable) {
    const UINT8 abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(_BrevCrc32Calculate(abc, 3), 0xECF2EE00u);
    EXPECT_EQ(_BrevCrc32Calculate(kDigits, 9), 0xE1FFE3ECu);
    EXPECT_EQ(_BrevCrc32Calculate(abc, 0), 0u);
    EXPECT_EQ(Global_Crc32Table[0], 0u);
    EXPECT_EQ(Global_Crc32Table[1], 0x1E000000u);
    EXPECT_EQ(Global_Crc32Table[2], 0x02000000u);
    EXPECT_EQ(Global_Crc32Table[3], 0x1C000000u);
    std::vector<UINT32> values(Global_Crc32Table, Global_Crc32Table + 256);
    // std::unique drops adjacent repeats only, so the values are sorted first. The 256 entries
    // hold just 16 different values.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::unique(values.begin(), values.end()) - values.begin(), 16);
}

TEST_F(PacketTest, Ipv4HeaderChecksumOfAHandMadeHeader) {
    const UINT8 wire[20] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                            0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};
    std::memset(frame.data(), 0, 64);
    frame[12] = 0x00; // EtherType 0x0800 in host order
    frame[13] = 0x08;
    std::memcpy(&frame[14], wire, 20);
    // The checksum function reads the header in host order, so the fields are swapped first. The
    // wire words add up to 0x2479C, which folds to 0x479E, and the complement is 0xB861. The
    // reported field is 14 + 10 = 24.
    _BrevArrangeIpV4HeaderInHostByteOrder(&frame[14]);
    UINT16 field = 0;
    EXPECT_EQ(_BrevGetIpV4Checksum(node, frame.data(), &field), 0xB861);
    EXPECT_EQ(field, 24);
    // After the swap the version and IHL byte sits at 15, not 14. The expected 0xFFFF is the
    // complement of an empty sum, and the field offset is still reported.
    frame[15] = 0x40; // IHL 0
    EXPECT_EQ(_BrevGetIpV4Checksum(node, frame.data(), &field), 0xFFFF);
    EXPECT_EQ(field, 24);
}

TEST_F(PacketTest, UdpOverIpv4DefaultFrameMatchesItsWireImage) {
    ASSERT_EQ(Build(8, 0, 64), 64);
    const std::vector<UINT8> expected = {0x45, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x11, 0xFB, 0x11, 0xC0,
                                         0xA8, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFD, 0x03, 0xFE, 0x00, 0x1E,
                                         0xC8, 0x94, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                         0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    EXPECT_EQ(Bytes(14, 64), expected);
    EXPECT_EQ(Bytes(0, 6), std::vector<UINT8>(6, 0xFF));
    EXPECT_EQ(Bytes(6, 12), std::vector<UINT8>(hux_test::kPacketAdapterMac, hux_test::kPacketAdapterMac + 6));
    EXPECT_EQ(Be16(12), 0x0800);
}

TEST_F(PacketTest, DefaultFramesCarryTheChecksumsWorkedOutByHand) {
    ASSERT_EQ(Build(6, 0, 64), 64);
    // Larger by 11 than the 0xFB11 of the UDP frame, because protocol 6 replaces 17 in an
    // otherwise equal header.
    EXPECT_EQ(Be16(24), 0xFB1C);
    EXPECT_EQ(Be16(50), 0xD31D);
    ASSERT_EQ(Build(24, 0, 80), 80);
    EXPECT_EQ(Be16(58), 26); // UDP length
    EXPECT_EQ(Be16(60), 0x8F6D);
    ASSERT_EQ(Build(5, 0, 84), 84);
    EXPECT_EQ(Be16(70), 0x73C6);
}

TEST_F(PacketTest, SctpFrameCarriesTheCrc32cLeastSignificantByteFirst) {
    BREV_TXRX_PARAMETERS* p = Format(12, 0, 70);
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    BREV_PROTOCOL_HEADER* sctp = BrevAddProtocol(node, BREV_HEADER_SCTP);
    ASSERT_NE(sctp, nullptr);
    // The verification tag 0x01020304 (host order in the slot).
    sctp->Header[4] = 0x04;
    sctp->Header[5] = 0x03;
    sctp->Header[6] = 0x02;
    sctp->Header[7] = 0x01;
    ASSERT_EQ(BrevAddSctpChunk(node, p, 7, 0, nullptr, 0), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    ASSERT_EQ(BrevBuildProtocolPacket(node, p, nullptr, 0, frame.data()), 70);
    EXPECT_EQ(Bytes(34, 46), (std::vector<UINT8>{0x03, 0xFE, 0x03, 0xFD, 1, 2, 3, 4, 0x58, 0x3A, 0xBC, 0x82}));
    EXPECT_EQ(Bytes(46, 50), (std::vector<UINT8>{0x00, 0x07, 0x00, 0x18}));
    EXPECT_EQ(Bytes(62, 70), (std::vector<UINT8>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PacketTest, FcoeFrameOfAFreshNode) {
    const UINT16 length = Build(11, 0, 72);
    ASSERT_EQ(length, 72);
    const std::vector<UINT8> expected = {0x06, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x11, 0x00, 0x29, 0x00,
                                         0x00, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x50, 0x03, 0x50, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    EXPECT_EQ(Bytes(32, 64), expected);
    EXPECT_EQ(Bytes(64, 68), (std::vector<UINT8>{0xA3, 0xF1, 0xEF, 0x6D}));
    EXPECT_EQ(frame[68], 0x42);
    // The CRC covers the 24-byte header and the 8 payload bytes from 32 to 63, and its value lies
    // in the frame low byte first.
    EXPECT_EQ(_BrevCalculateFcoeCrc(&frame[32], 32), 0x6DEFF1A3u);
    // The builder's own road gives the CRC byte-swapped.
    BREV_TXRX_PARAMETERS* p = Format(11, 0, 72);
    UINT32 crc = 0;
    EXPECT_EQ(_BrevBuildFcoeFrame(node, p, &crc, frame.data()), 72);
    EXPECT_EQ(crc, 0xA3F1EF6Du);
    EXPECT_EQ(adapter->handle()->PacketContextInfo.FcoeFrameLength, 72);
}

TEST_F(PacketTest, ZeroUdpChecksumGoesOutAsAllOnesAndTcpModesDifferByTheLength) {
    // Pseudo-header only: the sum of a zero-address datagram folds to a
    // value; a full checksum that comes out 0 becomes 0xFFFF.
    std::vector<UINT8> f(64, 0);
    f[12] = 0x00;
    f[13] = 0x08;
    f[14] = 0x00;
    f[15] = 0x45;
    f[22] = 17; // protocol, host order
    // UDP at 34: length 8, no payload; choose the source port so that the
    // full sum is 0xFFFF.
    f[38] = 8;
    // Protocol 17, then the length 8 twice, once from the pseudo-header and once from the UDP
    // header, make 33. The port becomes 0xFFDE, stored low byte first as host order requires.
    const UINT32 partial = 17 + 8 + 8;
    const UINT32 port = 0xFFFF - partial;
    f[34] = static_cast<UINT8>(port);
    f[35] = static_cast<UINT8>(port >> 8);
    UINT16 field = 0;
    EXPECT_EQ(_BrevGetUdpChecksum(node, f.data(), &field, 42, 0), 0xFFFF);
    EXPECT_EQ(field, 40);

    ASSERT_EQ(Build(6, 0, 100), 100);
    // Back to host order to sum again.
    ASSERT_EQ(_BrevReorderPacketInHostByteOrder(node, 3, frame.data()), 0u);
    // Mode 1 has the TCP length in its pseudo-header sum and mode 2 leaves it out, so adding 100 -
    // 34 = 66 to the second and folding the carry must give the first.
    const UINT16 one = _BrevGetTcpChecksum(node, frame.data(), &field, 1, 100);
    const UINT16 two = _BrevGetTcpChecksum(node, frame.data(), &field, 2, 100);
    UINT32 sum = two + (100u - 34u);
    sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(one, sum);
    EXPECT_EQ(field, 50);
}

} // namespace
