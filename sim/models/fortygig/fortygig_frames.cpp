// The 40-gigabit function's frame path behind its queues
// (fortygig_queues.h): where a sent packet goes (the switch's loopback to a
// VSI that allows it, the port's MAC loopback, the wire) and which VSI and
// receive queue take an arriving frame.
#include <algorithm>

#include "fortygig_board.h"
#include "fortygig_queues.h"
#include "fortygig_vsi.h"
#include "models/parts/tcp_segments.h"
#include "models/parts/toeplitz.h"
#include "models/wire/frame.h"
#include "models/wire/wire.h"

namespace sim {

namespace {

// Tested against the little-endian word at byte 2 of a VSI's properties; without it a frame aimed
// at that VSI goes on to the port instead.
constexpr uint16_t kAllowLoopback = 0x4000;
constexpr uint16_t kPromiscuousUnicast = 0x1, kPromiscuousMulticast = 0x2, kPromiscuousBroadcast = 0x4;
// A bit of the flags word in bytes 8-9 of a MAC/VLAN filter; when set, only the filter's address
// has to match.
constexpr uint16_t kFilterAnyVlan = 0x4;

// Reads low byte first, as the VSI properties are laid out. There is no bounds check, so at + 1
// must lie inside the span.
uint16_t Get16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The frame's VLAN id (0: untagged).
uint16_t VlanOf(std::span<const uint8_t> frame) {
    // A tagged frame needs 18 bytes: two addresses, the 4-byte tag and the inner type. The mask
    // drops the priority bits, so a tag of 0xA005 gives 5, and a tag with id 0 reads the same as
    // no tag.
    if (frame.size() >= 18 && frame[12] == 0x81 && frame[13] == 0x00)
        return static_cast<uint16_t>((frame[14] << 8 | frame[15]) & 0x0FFF);
    return 0;
}

constexpr uint32_t kHashEnable = 0x245900, kRssKey = 0x244800, kRssTable = 0x240000, kRssControl = 0x1C0AC0;

// Network byte order, for fields of the frame itself; Get16 is the little-endian counterpart for
// the VSI properties.
uint16_t Be16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The packet type and, for TCP and UDP, the hash input (addresses, then
// ports) of an IP frame.
struct Parsed {
    uint8_t packet_type = 0;
    std::vector<uint8_t> input;
};
// An empty input tells steer() not to hash. The packet type is still set for an IP frame without
// usable ports, and stays 0 for anything that is not IPv4 or IPv6.
Parsed Parse(std::span<const uint8_t> frame) {
    Parsed parsed;
    size_t at = 12;
    // One VLAN tag is skipped, which moves the type field from byte 12 to byte 16.
    if (frame.size() >= 18 && Be16(frame, 12) == 0x8100)
        at = 16;
    if (frame.size() < at + 2)
        return parsed;
    const uint16_t type = Be16(frame, at);
    const size_t ip = at + 2;
    uint8_t protocol = 0;
    size_t l4 = 0;
    bool v6 = false;
    if (type == 0x0800 && frame.size() >= ip + 20) {
        protocol = frame[ip + 9];
        // The low nibble counts 32-bit words, so a first byte of 0x45 puts the ports 20 bytes
        // after the IP header's start, and options move them further.
        l4 = ip + 4u * (frame[ip] & 0xFu);
        parsed.input.assign(frame.begin() + ip + 12, frame.begin() + ip + 20);
    } else if (type == 0x86DD && frame.size() >= ip + 40) {
        v6 = true;
        protocol = frame[ip + 6];
        // Only the fixed header is looked at: with an extension header in between, the protocol
        // matches no case below and the frame gets the plain IPv6 type and no hash.
        l4 = ip + 40;
        parsed.input.assign(frame.begin() + ip + 8, frame.begin() + ip + 40);
    } else {
        return parsed;
    }
    // The protocol adds to the base: TCP is 26 over IPv4 and 92 over IPv6, UDP 24 and 90.
    const uint8_t base = v6 ? 89 : 23;
    switch (protocol) {
    case 17:
        parsed.packet_type = base + 1;
        break;
    case 6:
        parsed.packet_type = base + 3;
        break;
    case 132:
        parsed.packet_type = base + 4;
        break;
    default:
        parsed.packet_type = base;
        break;
    }
    // The source and destination ports are the first four bytes of both headers, making 12 bytes
    // of input for IPv4 and 36 for IPv6. If they are cut off, the addresses are discarded too, so
    // there is no hash over addresses alone.
    if ((protocol == 6 || protocol == 17) && frame.size() >= l4 + 4)
        parsed.input.insert(parsed.input.end(), frame.begin() + l4, frame.begin() + l4 + 4);
    else
        parsed.input.clear();
    return parsed;
}

} // namespace

// Starts from the first queue of the VSI's range and moves within that range only when a hash can
// be computed. An unknown VSI acts as a map of 0: queue 0 and a span of one.
FortygigQueuesBlock::Steering FortygigQueuesBlock::steer(std::span<const uint8_t> frame, uint16_t vsi_seid) {
    Steering steering;
    const FortygigFirmware::Element* vsi = board_.firmware().element(vsi_seid);
    // The VSI's queue map: traffic class 0's offset and 2^n queues.
    const uint16_t map = vsi != nullptr ? Get16(vsi->properties, 62) : 0;
    // For example, a map of 0x0610 gives offset 16 and 2^3 = 8 queues. The span is at least 1, so
    // the modulo below cannot divide by zero.
    const unsigned offset = map & 0x1FFu, span = 1u << (map >> 9 & 0xFu);
    steering.queue = offset;
    const Parsed parsed = Parse(frame);
    steering.packet_type = parsed.packet_type;
    ModelRegisterFile& regs = board_.registers();
    if ((regs.get(kHashEnable) & 0x80000000u) == 0 || parsed.input.empty())
        return steering;
    // A firmware key shorter than 40 bytes leaves the rest zero, and a longer one is cut.
    std::vector<uint8_t> key(40, 0);
    std::vector<uint8_t> table;
    // Key and table come from the firmware, by VSI number, on a chipset MAC, and otherwise from
    // the function's registers.
    if (board_.chipset_mac()) {
        const uint16_t number = vsi != nullptr ? vsi->vsi_number : 0;
        if (const std::vector<uint8_t>* k = board_.firmware().rss_key(number))
            std::copy_n(k->begin(), std::min<size_t>(40, k->size()), key.begin());
        if (const std::vector<uint8_t>* t = board_.firmware().rss_lut(number))
            table = *t;
    } else {
        for (unsigned k = 0; k < 10; ++k)
            for (unsigned j = 0; j < 4; ++j)
                key[4 * k + j] = static_cast<uint8_t>(regs.get(kRssKey + 128 * k) >> (8 * j));
        // Each table register holds four one-byte entries, lowest first, with registers 128 bytes
        // apart: entry 5 is bits 8-15 of the register at kRssTable + 128.
        const unsigned entries = (regs.get(kRssControl) & 0x10000u) != 0 ? 512 : 128;
        for (unsigned n = 0; n < entries; ++n)
            table.push_back(static_cast<uint8_t>(regs.get(kRssTable + 128 * (n / 4)) >> (8 * (n % 4))));
    }
    steering.hashed = true;
    steering.hash = ToeplitzHash(key, parsed.input);
    // With offset 16 and span 8, a table entry of 11 selects queue 16 + 11 % 8 = 19. Without a
    // table the frame stays on the first queue, but its hash is still reported.
    if (!table.empty())
        steering.queue = offset + table[steering.hash % table.size()] % span;
    return steering;
}

// The receiver captures this block, so the block must outlive the wire's use of it. With a null
// wire, send() still counts frames for the wire but transmits nothing.
void FortygigQueuesBlock::attach_wire(WirePort* wire) {
    wire_ = wire;
    if (wire_ != nullptr)
        wire_->set_receiver([this](std::span<const uint8_t> frame) { receive_from_wire(frame); });
}

// Runs the stages in a fixed order: segmentation, log, port VLAN, copies to other VFs, then
// exactly one of switch loopback, port loopback or wire. The packet is changed in place when a
// port VLAN applies.
void FortygigQueuesBlock::send(TxPacket& packet) {
    // A context descriptor asking for segmentation (command bit 4) sends
    // the packet as TCP segments of its MSS (quadword 1 bits 50-63), each
    // on the rest of the path; the transmit log keeps the packet as the
    // function sent it.
    if (packet.context) {
        const uint64_t q1 = descriptor_qword(*packet.context, 1);
        if ((q1 & 0xFu) == 1u && (q1 >> 4 & 1u) != 0) {
            if (logging_)
                tx_log_.push_back({packet.queue, packet.bytes, packet.context, packet.first});
            // The whole packet is already logged, so logging is off while its segments pass
            // through send(), and the earlier setting is put back afterwards. Dropping the context
            // keeps a segment from entering this branch again. Each segment, not the whole packet,
            // is counted in tx_packets.
            const bool logging = logging_;
            logging_ = false;
            for (std::vector<uint8_t>& segment : TcpSegments(packet.bytes, static_cast<uint32_t>(q1 >> 50 & 0x3FFFu))) {
                TxPacket part = packet;
                part.bytes = std::move(segment);
                part.context.reset();
                send(part);
            }
            logging_ = logging;
            return;
        }
    }
    ++counters_.tx_packets;
    // The function's queues count for its main VSI.
    board_.statistics().vsi_sent(FortygigFirmware::kMainVsiNumber, packet.bytes);
    if (logging_)
        tx_log_.push_back({packet.queue, packet.bytes, packet.context, packet.first});
    // The VSI sending: a virtual function's that the queue belongs to, else
    // the main VSI; its port VLAN tags the frame, and a VF's frame is also
    // switched to the other VFs below its VEB.
    const FortygigFirmware& firmware = board_.firmware();
    const FortygigFirmware::Element* vf = fortygig_vsi::VfVsiOfQueue(firmware, packet.queue);
    const FortygigFirmware::Element* source = vf != nullptr ? vf : firmware.element(FortygigFirmware::kMainVsiSeid);
    // This comes after the log and the VSI's sent count, which therefore see the frame as the
    // function queued it; everything below sees it with the port VLAN applied.
    if (source != nullptr && (source->properties[12] & fortygig_vsi::kPortVlanOn) != 0)
        fortygig_vsi::OnSend(*source, packet.bytes);
    // These are extra copies: the frame still continues to the loopback or wire path below. Each
    // target names its queue, so deliver() skips the address filters for it.
    if (vf != nullptr)
        for (const fortygig_vsi::Target& target : fortygig_vsi::SwitchedFromVf(firmware, *vf, packet.bytes))
            deliver(packet.bytes, target.seid, target.queue);
    if (packet.context) {
        const uint64_t q1 = descriptor_qword(*packet.context, 1);
        // Bits 50-59 name the target VSI here, while a segmentation request uses bits 50-63 as the
        // MSS; the two cannot clash because that branch has already returned. If the target is no
        // VSI or does not allow loopback, the frame goes on to the port.
        if ((q1 >> 8 & 0x3u) == 3u) {
            const auto seid = static_cast<uint16_t>(q1 >> 50 & 0x3FFu);
            const FortygigFirmware::Element* vsi = board_.firmware().element(seid);
            if (vsi != nullptr && vsi->type == FortygigFirmware::kVsiElement &&
                (Get16(vsi->properties, 2) & kAllowLoopback) != 0) {
                ++counters_.switch_loopback;
                deliver(packet.bytes, seid);
                return;
            }
        }
    }
    // Reached only by frames that leave through the port; one looped inside the switch has
    // returned above.
    board_.timesync().frame_sent();
    // MAC loopback takes precedence when both are on, so looped() is told of a PHY loopback only
    // when the MAC is not looping.
    const bool phy_loopback = !board_.port().mac_loopback() && board_.loopbacks().phy_loopback();
    if (board_.port().mac_loopback() || phy_loopback) {
        ++counters_.mac_loopback;
        // Loopback works on a copy, which keeps the sent statistics on the frame as it was
        // transmitted.
        std::vector<uint8_t> looped = packet.bytes;
        board_.loopbacks().looped(looped, phy_loopback);
        board_.timesync().frame_received(looped);
        board_.wakeup().frame_received(looped);
        board_.statistics().port_sent(board_.config().port, packet.bytes);
        board_.statistics().port_received(board_.config().port, looped);
        deliver(looped, 0);
        return;
    }
    ++counters_.to_wire;
    board_.statistics().port_sent(board_.config().port, packet.bytes);
    if (wire_ != nullptr) {
        // The checksum goes on a copy, since packets inside the model carry none;
        // receive_from_wire() takes the same four bytes off again.
        std::vector<uint8_t> frame = packet.bytes;
        frame::append_fcs(frame);
        wire_->transmit(frame);
    }
}

// Strips the trailing 4-byte checksum without verifying it and hands the rest to the observers and
// then to the main VSI. Anything shorter than four bytes is ignored uncounted, because size() - 4
// would wrap around.
void FortygigQueuesBlock::receive_from_wire(std::span<const uint8_t> frame) {
    if (frame.size() < 4)
        return;
    board_.statistics().port_received(board_.config().port, frame.first(frame.size() - 4));
    board_.timesync().frame_received(frame.first(frame.size() - 4));
    board_.wakeup().frame_received(frame.first(frame.size() - 4));
    deliver(frame.first(frame.size() - 4), 0);
}

bool FortygigQueuesBlock::accepts(uint16_t vsi_seid, std::span<const uint8_t> frame) const {
    const FortygigFirmware::Element* vsi = board_.firmware().element(vsi_seid);
    // The 14-byte minimum, a full Ethernet header, also covers the fixed-position address reads
    // below.
    if (vsi == nullptr || frame.size() < 14)
        return false;
    // Broadcast is tested first because its group bit would also make it multicast.
    const bool broadcast = std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
    const bool multicast = !broadcast && (frame[0] & 1u) != 0;
    const uint16_t kind = broadcast ? kPromiscuousBroadcast : multicast ? kPromiscuousMulticast : kPromiscuousUnicast;
    if ((vsi->promiscuous & kind) != 0)
        return true;
    const uint16_t vlan = VlanOf(frame);
    // A filter holds the address in bytes 0-5, the VLAN in 6-7 and the flags in 8-9, both low byte
    // first. An untagged frame has VLAN 0 and so matches a filter whose tag is 0. Several filters
    // may share an address, hence the search goes on after a VLAN mismatch.
    for (const std::array<uint8_t, 16>& filter : vsi->macvlans) {
        if (!std::equal(filter.begin(), filter.begin() + 6, frame.begin()))
            continue;
        const uint16_t flags = static_cast<uint16_t>(filter[8] | filter[9] << 8);
        const uint16_t tag = static_cast<uint16_t>((filter[6] | filter[7] << 8) & 0x0FFF);
        if ((flags & kFilterAnyVlan) != 0 || tag == vlan)
            return true;
    }
    // The port's own address reaches the function's main VSI untagged.
    if (vsi_seid == FortygigFirmware::kMainVsiSeid && vlan == 0) {
        const std::array<uint8_t, 6>& mac = board_.firmware().mac();
        return std::equal(mac.begin(), mac.end(), frame.begin());
    }
    return false;
}

// A frame can fail in two ways: refused by the VSI, which counts as dropped, or accepted with
// nowhere to put it, which counts as no_descriptor and as a discard of that VSI.
void FortygigQueuesBlock::deliver(std::span<const uint8_t> frame, uint16_t vsi_seid, std::optional<unsigned> queue) {
    if (vsi_seid == 0)
        vsi_seid = FortygigFirmware::kMainVsiSeid;
    const FortygigFirmware::Element* vsi = board_.firmware().element(vsi_seid);
    // A frame the VEB switched comes with its queue: its filters were met.
    if (vsi == nullptr || !fortygig_vsi::Admits(*vsi, frame) || (!queue && !accepts(vsi_seid, frame))) {
        ++counters_.dropped;
        return;
    }
    const unsigned vsi_number = vsi->vsi_number;
    // Steering runs even when the queue is given, because the completion still needs the packet
    // type and the hash.
    const Steering steering = steer(frame, vsi_seid);
    const unsigned q = queue.value_or(steering.queue) % kQueues;
    const QueueState& s = state(false, q);
    // The context must be present before the code below reads its buffer size and checksum
    // setting.
    if (!s.status || !s.context || !rings_) {
        ++counters_.no_descriptor;
        board_.statistics().vsi_discarded(vsi_number);
        return;
    }
    RxCompletion completion;
    completion.packet_type = steering.packet_type;
    if (steering.hashed) {
        completion.hash = steering.hash;
        completion.status |= 0x3000u; // filter status: the hash is valid
    }
    // The VSI's receive handling works on a copy, and the checksum is appended after it so that it
    // covers the bytes the host will see. The statistics below count the frame as it arrived.
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    fortygig_vsi::OnReceive(*vsi, bytes);
    if (!s.context->strip_crc)
        frame::append_fcs(bytes);
    if (rings_->receive(q, bytes, s.context->buffer_bytes, completion) != RingEngine::RxResult::Delivered) {
        ++counters_.no_descriptor;
        board_.statistics().vsi_discarded(vsi_number);
        return;
    }
    ++counters_.rx_frames;
    board_.statistics().vsi_received(vsi_number, frame);
}

} // namespace sim
