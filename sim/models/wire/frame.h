// Ethernet frames as the simulated wire carries them: the frame check
// sequence (CRC-32 of the frame, sent least significant byte first), the
// minimum size, 802.1Q tags, and the IPv4 header and TCP/UDP checksums a
// controller inserts on the way out and verifies on the way in. Family-free:
// every board's frame path builds on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::frame {

inline constexpr size_t kFcsBytes = 4;
inline constexpr size_t kMinimumWithoutFcs = 60;
inline constexpr size_t kVlanTagBytes = 4;
inline constexpr uint16_t kVlanTpid = 0x8100;
inline constexpr uint16_t kIpv4Type = 0x0800;

// The CRC-32 (IEEE 802.3) of a byte range.
uint32_t crc32(std::span<const uint8_t> bytes);
// Appends the FCS of what the frame holds.
void append_fcs(std::vector<uint8_t>& frame);
// Whether the last four bytes are the FCS of the bytes before them.
bool fcs_valid(std::span<const uint8_t> frame_with_fcs);
// Pads with zeros to the minimum frame size (without FCS).
void pad(std::vector<uint8_t>& frame, size_t minimum = kMinimumWithoutFcs);

// The frame's destination address kinds.
bool is_broadcast(std::span<const uint8_t> frame);
bool is_multicast(std::span<const uint8_t> frame); // broadcast included
// An 802.1Q tag after the two addresses: its tag control word, or -1.
int vlan_tag(std::span<const uint8_t> frame);
void insert_vlan(std::vector<uint8_t>& frame, uint16_t tag);
void strip_vlan(std::vector<uint8_t>& frame);

// The one's-complement sum used by the IP checksums, folded, not inverted.
uint32_t ones_sum(std::span<const uint8_t> bytes, uint32_t sum = 0);

// Where an untagged or tagged IPv4 frame keeps its headers; false when the
// frame is not IPv4 or too short.
struct Ipv4Layout {
    size_t ip = 0; // first byte of the IP header
    size_t ip_length = 0;
    size_t l4 = 0; // first byte of the TCP or UDP header
    uint8_t protocol = 0;
    size_t l4_length = 0; // header and payload, from the IP total length
};
bool ipv4_layout(std::span<const uint8_t> frame, Ipv4Layout& layout);

// Inserts the IPv4 header checksum / the TCP or UDP checksum (with the
// pseudo header) into a frame; false when the frame holds no such header.
bool insert_ipv4_checksum(std::vector<uint8_t>& frame);
bool insert_l4_checksum(std::vector<uint8_t>& frame);
// The checks a receiver makes: whether the header and the TCP/UDP checksum
// are right. `present` says whether there was such a header to check.
struct ChecksumCheck {
    bool ipv4_present = false;
    bool ipv4_good = false;
    bool l4_present = false;
    bool l4_good = false;
};
ChecksumCheck check_checksums(std::span<const uint8_t> frame);

} // namespace sim::frame
