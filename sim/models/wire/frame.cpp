/*
 * Computes and checks the frame check sequence, edits 802.1Q tags, and writes or verifies IPv4,
 * TCP and UDP checksums in frames held as plain bytes. The CRC side runs on tables built at
 * compile time, and append_fcs and fcs_valid share crc32 and one byte order. The checksum side
 * starts at ipv4_layout, which does the bounds checks; the helpers after it index the frame
 * without checking again. Pad, tag and insert checksums before append_fcs, since the FCS covers
 * the bytes those steps change. No state is kept between calls.
 */
#include "frame.h"

#include <array>

namespace sim::frame {

namespace {

// Entry i is what byte i becomes after eight shifts through the reflected polynomial. Byte 0x80
// shifts down to 1 in seven steps, and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Slicing by eight: table k holds the CRC of a byte followed by k zero
// bytes, so eight bytes fold into the register with eight lookups and no
// dependency between them. Every frame the board models send or take is
// checked this way, so long traffic runs spend much of their time here.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlicedTables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    tables[0] = kCrcTable;
    // Table k is table k - 1 advanced by one more zero byte, so k has to rise from 1.
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = kCrcTable[tables[k - 1][i] & 0xFFu] ^ (tables[k - 1][i] >> 8);
    return tables;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSlicedTables = MakeSlicedTables();

constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;

// Reads in network byte order with no bounds check: the caller must know that at + 1 is inside the
// range.
uint16_t be16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
void put_be16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}
// One pass is not enough, because adding the carry can carry again: 0x1FFFF becomes 0x10000, and
// only the second pass gives 1.
uint16_t fold(uint32_t sum) {
    while (sum >> 16)
        sum = (sum & 0xFFFFu) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

// The pseudo header's sum and the L4 bytes' sum of an IPv4 frame.
uint32_t l4_sum(std::span<const uint8_t> frame, const Ipv4Layout& layout) {
    // The eight bytes at offset 12 of the IP header are the source and destination addresses.
    // Their sum, with the protocol and L4 length added, seeds the sum over the L4 bytes.
    uint32_t sum = ones_sum(frame.subspan(layout.ip + 12, 8));
    sum += layout.protocol;
    sum += static_cast<uint32_t>(layout.l4_length);
    return ones_sum(frame.subspan(layout.l4, layout.l4_length), sum);
}

// A protocol other than TCP gets the UDP offset, so callers rule out the rest first.
size_t checksum_field(const Ipv4Layout& layout) { return layout.l4 + (layout.protocol == kTcp ? 16 : 6); }

} // namespace

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    const auto& t = kSlicedTables;
    for (; n >= 8; n -= 8, p += 8) {
        // The register is 32 bits wide, so it mixes with only the first four bytes of each block.
        // Building the word from single bytes keeps the result free of host byte order and
        // alignment.
        const uint32_t low = c ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                  static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        // A byte's table number is how many bytes follow it in the block: seven for p[0], none for
        // p[7].
        c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    // Takes the last zero to seven bytes one at a time. An empty range skips both loops and
    // returns 0.
    for (; n > 0; --n, ++p)
        c = kCrcTable[(c ^ *p) & 0xFFu] ^ (c >> 8);
    return ~c;
}

void append_fcs(std::vector<uint8_t>& frame) {
    const uint32_t fcs = crc32(frame);
    // One allocation of the exact size, not a doubling of a full frame.
    frame.reserve(frame.size() + kFcsBytes);
    for (unsigned i = 0; i < 4; ++i)
        frame.push_back(static_cast<uint8_t>(fcs >> (8 * i)));
}

bool fcs_valid(std::span<const uint8_t> frame) {
    // Four bytes are enough to go on: the body is then empty, its CRC is 0, and four zero bytes
    // count as valid.
    if (frame.size() < kFcsBytes)
        return false;
    const size_t body = frame.size() - kFcsBytes;
    const uint32_t fcs = crc32(frame.first(body));
    for (unsigned i = 0; i < 4; ++i)
        if (frame[body + i] != static_cast<uint8_t>(fcs >> (8 * i)))
            return false;
    return true;
}

// Runs before append_fcs, or the zeros would land behind the FCS. Longer frames are left as they
// are.
void pad(std::vector<uint8_t>& frame, size_t minimum) {
    if (frame.size() < minimum)
        frame.resize(minimum, 0);
}

bool is_broadcast(std::span<const uint8_t> frame) {
    if (frame.size() < 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (frame[i] != 0xFF)
            return false;
    return true;
}

bool is_multicast(std::span<const uint8_t> frame) { return !frame.empty() && (frame[0] & 1u) != 0; }

int vlan_tag(std::span<const uint8_t> frame) {
    // Two addresses and a tag take 16 bytes. A tag word of 0 is a real tag, so callers test for a
    // negative result, not for zero.
    if (frame.size() < 16 || be16(frame, 12) != kVlanTpid)
        return -1;
    return be16(frame, 14);
}

// The old type field and all after it move up four bytes, so a tag already there becomes the inner
// one.
void insert_vlan(std::vector<uint8_t>& frame, uint16_t tag) {
    if (frame.size() < 12)
        return;
    const uint8_t inserted[4] = {static_cast<uint8_t>(kVlanTpid >> 8), static_cast<uint8_t>(kVlanTpid),
                                 static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag)};
    frame.insert(frame.begin() + 12, inserted, inserted + 4);
}

void strip_vlan(std::vector<uint8_t>& frame) {
    // This also proves that the frame has the 16 bytes the erase needs.
    if (vlan_tag(frame) < 0)
        return;
    frame.erase(frame.begin() + 12, frame.begin() + 16);
}

uint32_t ones_sum(std::span<const uint8_t> bytes, uint32_t sum) {
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    // An odd last byte is the high half of a word padded with zero: 01 02 03 sums to 0x0102 +
    // 0x0300 = 0x0402. A sum carried on from an earlier range is therefore right only if that
    // range had an even length.
    if (i < bytes.size())
        sum += static_cast<uint32_t>(bytes[i] << 8);
    return fold(sum);
}

bool ipv4_layout(std::span<const uint8_t> frame, Ipv4Layout& layout) {
    size_t type_at = 12;
    // Steps over one tag only; with a second tag the type check below fails.
    if (frame.size() >= 16 && be16(frame, 12) == kVlanTpid)
        type_at = 16;
    if (frame.size() < type_at + 2 + 20 || be16(frame, type_at) != kIpv4Type)
        return false;
    const size_t ip = type_at + 2;
    if ((frame[ip] >> 4) != 4)
        return false;
    // The low four bits count 32-bit words, so a first byte of 0x45 means 5 * 4 = 20 bytes.
    const size_t ip_length = static_cast<size_t>(frame[ip] & 0x0Fu) * 4;
    const size_t total = be16(frame, ip + 2);
    // Both lengths come from the frame itself, so they are checked before use: the subtraction
    // below cannot wrap, and the L4 range ends inside the frame. Padding after the total length
    // stays out of the checksums. The layout is written only on success.
    if (ip_length < 20 || total < ip_length || ip + total > frame.size())
        return false;
    layout.ip = ip;
    layout.ip_length = ip_length;
    layout.protocol = frame[ip + 9];
    layout.l4 = ip + ip_length;
    layout.l4_length = total - ip_length;
    return true;
}

bool insert_ipv4_checksum(std::vector<uint8_t>& frame) {
    Ipv4Layout layout;
    if (!ipv4_layout(frame, layout))
        return false;
    // The field lies inside the range being summed, so it must be zero first.
    put_be16(frame, layout.ip + 10, 0);
    put_be16(frame, layout.ip + 10,
             static_cast<uint16_t>(~ones_sum(std::span<const uint8_t>(frame).subspan(layout.ip, layout.ip_length))));
    return true;
}

bool insert_l4_checksum(std::vector<uint8_t>& frame) {
    Ipv4Layout layout;
    if (!ipv4_layout(frame, layout))
        return false;
    const size_t minimum = layout.protocol == kTcp ? 20u : 8u;
    if ((layout.protocol != kTcp && layout.protocol != kUdp) || layout.l4_length < minimum)
        return false;
    const size_t field = checksum_field(layout);
    put_be16(frame, field, 0);
    uint16_t sum = static_cast<uint16_t>(~fold(l4_sum(frame, layout)));
    // In UDP a zero field means that no checksum was sent. A computed zero goes out as 0xFFFF,
    // which is the same value in one's complement.
    if (layout.protocol == kUdp && sum == 0)
        sum = 0xFFFF;
    put_be16(frame, field, sum);
    return true;
}

ChecksumCheck check_checksums(std::span<const uint8_t> frame) {
    ChecksumCheck check;
    Ipv4Layout layout;
    if (!ipv4_layout(frame, layout))
        return check;
    check.ipv4_present = true;
    // The sum includes the stored checksum, so a good header gives all ones: words adding to
    // 0x1234 store 0xEDCB, and the two make 0xFFFF.
    check.ipv4_good = ones_sum(frame.subspan(layout.ip, layout.ip_length)) == 0xFFFF;
    const size_t minimum = layout.protocol == kTcp ? 20u : 8u;
    if ((layout.protocol == kTcp || layout.protocol == kUdp) && layout.l4_length >= minimum) {
        check.l4_present = true;
        if (layout.protocol == kUdp && be16(frame, checksum_field(layout)) == 0)
            check.l4_good = true; // no checksum sent
        else
            check.l4_good = fold(l4_sum(frame, layout)) == 0xFFFF;
    }
    return check;
}

} // namespace sim::frame
