/*
 * Applies a VSI's port VLAN to frames and finds which virtual functions' VSIs receive what another
 * one sends. The functions keep no state and read the firmware's elements afresh on each call. A
 * sent frame should pass OnSend before SwitchedFromVf, because Admits compares the tag it finds
 * and lets an untagged frame past the pvid check.
 */
#include "fortygig_vsi.h"

#include <algorithm>

namespace sim::fortygig_vsi {

namespace {

constexpr uint16_t kFilterAnyVlan = 0x4;
constexpr unsigned kPvid = 8, kPortVlanFlags = 12;
constexpr uint8_t kTaggedOnly = 1, kUntaggedOnly = 2;

uint8_t FlagsOf(const FortygigFirmware::Element& vsi) { return vsi.properties[kPortVlanFlags]; }
uint16_t PvidOf(const FortygigFirmware::Element& vsi) {
    // Stored low byte first; the mask drops the upper four bits, so bytes 0x64 0x20 give VLAN 100.
    return static_cast<uint16_t>((vsi.properties[kPvid] | vsi.properties[kPvid + 1] << 8) & 0x0FFF);
}

uint16_t Get16(const std::array<uint8_t, 16>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The queue a filter of the VSI steers the frame to (none: no filter
// takes it).
std::optional<unsigned> FilterQueue(const FortygigFirmware::Element& vsi, std::span<const uint8_t> frame,
                                    bool any_address) {
    // A filter is 16 bytes: address at 0, VLAN at 6, flags at 8, queue at 10. The first match
    // decides. The address comparison needs at least 6 frame bytes, which the caller checks.
    const std::optional<uint16_t> tag = TagOf(frame);
    for (const std::array<uint8_t, 16>& filter : vsi.macvlans) {
        if (!any_address && !std::equal(filter.begin(), filter.begin() + 6, frame.begin()))
            continue;
        const uint16_t flags = Get16(filter, 8);
        // An untagged frame counts as VLAN 0 here, so a filter for VLAN 0 takes it.
        if ((flags & kFilterAnyVlan) != 0 || (Get16(filter, 6) & 0x0FFF) == tag.value_or(0))
            return Get16(filter, 10);
    }
    return std::nullopt;
}

} // namespace

std::optional<uint16_t> TagOf(std::span<const uint8_t> frame) {
    // Two addresses, the tag and the EtherType behind it make 18 bytes. A tag with id 0 is still a
    // tag, distinct from none.
    if (frame.size() >= 18 && frame[12] == 0x81 && frame[13] == 0x00)
        return static_cast<uint16_t>((frame[14] << 8 | frame[15]) & 0x0FFF);
    return std::nullopt;
}

void OnSend(const FortygigFirmware::Element& vsi, std::vector<uint8_t>& frame) {
    if ((FlagsOf(vsi) & kPortVlanOn) == 0 || frame.size() < 14 || TagOf(frame))
        return;
    const uint16_t pvid = PvidOf(vsi);
    const uint8_t tag[4] = {0x81, 0x00, static_cast<uint8_t>(pvid >> 8), static_cast<uint8_t>(pvid)};
    // Pvid 100 inserts 81 00 00 64, with priority 0.
    frame.insert(frame.begin() + 12, tag, tag + 4);
}

bool Admits(const FortygigFirmware::Element& vsi, std::span<const uint8_t> frame) {
    const uint8_t flags = FlagsOf(vsi);
    const std::optional<uint16_t> tag = TagOf(frame);
    const uint8_t mode = flags & 0x3u;
    if ((mode == kTaggedOnly && !tag) || (mode == kUntaggedOnly && tag))
        return false;
    // With flags 0x05 and pvid 100, a frame tagged 100 enters, while one tagged 200 or untagged is
    // refused.
    return (flags & kPortVlanOn) == 0 || !tag || *tag == PvidOf(vsi);
}

void OnReceive(const FortygigFirmware::Element& vsi, std::vector<uint8_t>& frame) {
    const uint8_t flags = FlagsOf(vsi);
    // Flags 0x04 strip the tag and 0x1C keep it. The pvid is not compared here; Admits does that.
    if ((flags & kPortVlanOn) == 0 || (flags >> 3 & 0x3u) == 0x3u || !TagOf(frame))
        return;
    frame.erase(frame.begin() + 12, frame.begin() + 16);
}

const FortygigFirmware::Element* VfVsiOfQueue(const FortygigFirmware& firmware, unsigned queue) {
    for (const auto& [seid, e] : firmware.elements()) {
        // The main VSI is left out even if its filters name the queue.
        if (e.type != FortygigFirmware::kVsiElement || seid == FortygigFirmware::kMainVsiSeid ||
            firmware.element(e.uplink) == nullptr || firmware.element(e.uplink)->type != FortygigFirmware::kVebElement)
            continue;
        for (const std::array<uint8_t, 16>& filter : e.macvlans)
            if (Get16(filter, 10) == queue)
                return &e;
    }
    return nullptr;
}

std::vector<Target> SwitchedFromVf(const FortygigFirmware& firmware, const FortygigFirmware::Element& source,
                                   std::span<const uint8_t> frame) {
    std::vector<Target> targets;
    if (frame.size() < 14)
        return targets;
    // The low bit of the first address byte marks multicast and broadcast; such frames skip the
    // filters' address but still need a matching VLAN.
    const bool group = (frame[0] & 1u) != 0;
    for (const auto& [seid, e] : firmware.elements()) {
        if (seid == source.seid || seid == FortygigFirmware::kMainVsiSeid || e.type != FortygigFirmware::kVsiElement ||
            e.uplink != source.uplink || !Admits(e, frame))
            continue;
        if (const std::optional<unsigned> queue = FilterQueue(e, frame, group))
            targets.push_back({seid, *queue});
    }
    return targets;
}

} // namespace sim::fortygig_vsi
