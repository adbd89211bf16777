// The 40-gigabit function's frame path behind its queues
// (fortygig_queues.h): where a sent packet goes (the switch's loopback to a
// VSI that allows it, the port's MAC loopback, the wire) and which VSI and
// receive queue take an arriving frame.
#include <algorithm>

#include "fortygig_board.h"
#include "fortygig_queues.h"
#include "models/wire/frame.h"
#include "models/wire/wire.h"

namespace sim {

namespace {

constexpr uint16_t kAllowLoopback = 0x4000;
constexpr uint16_t kPromiscuousUnicast = 0x1, kPromiscuousMulticast = 0x2, kPromiscuousBroadcast = 0x4;
constexpr uint16_t kFilterAnyVlan = 0x4;

uint16_t Get16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The frame's VLAN id (0: untagged).
uint16_t VlanOf(std::span<const uint8_t> frame) {
    if (frame.size() >= 18 && frame[12] == 0x81 && frame[13] == 0x00)
        return static_cast<uint16_t>((frame[14] << 8 | frame[15]) & 0x0FFF);
    return 0;
}

} // namespace

void FortygigQueuesBlock::attach_wire(WirePort* wire) {
    wire_ = wire;
    if (wire_ != nullptr)
        wire_->set_receiver([this](std::span<const uint8_t> frame) { receive_from_wire(frame); });
}

void FortygigQueuesBlock::send(TxPacket& packet) {
    ++counters_.tx_packets;
    if (logging_)
        tx_log_.push_back({packet.queue, packet.bytes, packet.context, packet.first});
    if (packet.context) {
        const uint64_t q1 = descriptor_qword(*packet.context, 1);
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
    if (board_.port().mac_loopback()) {
        ++counters_.mac_loopback;
        deliver(packet.bytes, 0);
        return;
    }
    ++counters_.to_wire;
    if (wire_ != nullptr) {
        std::vector<uint8_t> frame = packet.bytes;
        frame::append_fcs(frame);
        wire_->transmit(frame);
    }
}

void FortygigQueuesBlock::receive_from_wire(std::span<const uint8_t> frame) {
    if (frame.size() < 4)
        return;
    deliver(frame.first(frame.size() - 4), 0);
}

bool FortygigQueuesBlock::accepts(uint16_t vsi_seid, std::span<const uint8_t> frame) const {
    const FortygigFirmware::Element* vsi = board_.firmware().element(vsi_seid);
    if (vsi == nullptr || frame.size() < 14)
        return false;
    const bool broadcast = std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
    const bool multicast = !broadcast && (frame[0] & 1u) != 0;
    const uint16_t kind = broadcast ? kPromiscuousBroadcast : multicast ? kPromiscuousMulticast : kPromiscuousUnicast;
    if ((vsi->promiscuous & kind) != 0)
        return true;
    const uint16_t vlan = VlanOf(frame);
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

void FortygigQueuesBlock::deliver(std::span<const uint8_t> frame, uint16_t vsi_seid) {
    if (vsi_seid == 0)
        vsi_seid = FortygigFirmware::kMainVsiSeid;
    if (!accepts(vsi_seid, frame)) {
        ++counters_.dropped;
        return;
    }
    const unsigned q = 0;
    const QueueState& s = state(false, q);
    if (!s.status || !s.context || !rings_) {
        ++counters_.no_descriptor;
        return;
    }
    RxCompletion completion;
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    if (!s.context->strip_crc)
        frame::append_fcs(bytes);
    if (rings_->receive(q, bytes, s.context->buffer_bytes, completion) != RingEngine::RxResult::Delivered) {
        ++counters_.no_descriptor;
        return;
    }
    ++counters_.rx_frames;
}

} // namespace sim
