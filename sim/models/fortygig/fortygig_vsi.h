// What the 40-gigabit switch does with a VSI's frames beyond its filters
// (fortygig_frames.cpp applies it): the port VLAN and the VEB's switching
// between the VSIs of virtual functions.
//
// Port VLAN, from the VSI's properties (pvid at byte 8, the flags at byte
// 12): bits 0-1 name the frames the VSI takes (1 tagged only, 2 untagged
// only, 0 or 3 both); bit 2 turns the port VLAN on: an untagged frame the
// VSI sends leaves with the pvid's tag inserted after the source address,
// and of the tagged frames arriving only those of the pvid are taken; while
// it is on, bits 3-4 tell whether the tag stays in the frame (3: stripping
// off) or is taken out.
//
// VF switching: a queue belongs to a virtual function's VSI when one of
// that VSI's MAC/VLAN filters steers to it. What such a VSI sends is
// switched by the VEB above it to the other virtual functions' VSIs below
// the same VEB: a multicast or broadcast frame to each of them, a unicast
// one to the VSI whose filter holds its address, each into the queue its
// filter names. The frame goes on to the port as any other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fortygig_firmware.h"

namespace sim::fortygig_vsi {

inline constexpr uint8_t kPortVlanOn = 0x04;

// The VLAN id of a tagged frame (none: untagged).
std::optional<uint16_t> TagOf(std::span<const uint8_t> frame);

// The frame as the VSI puts it on the switch (the port VLAN's tag inserted).
void OnSend(const FortygigFirmware::Element& vsi, std::vector<uint8_t>& frame);
// Whether the VSI's port VLAN lets the frame in.
bool Admits(const FortygigFirmware::Element& vsi, std::span<const uint8_t> frame);
// The frame as the VSI's queue gets it (the tag taken out while stripping).
void OnReceive(const FortygigFirmware::Element& vsi, std::vector<uint8_t>& frame);

// The virtual function's VSI a queue belongs to (none: the function's own).
const FortygigFirmware::Element* VfVsiOfQueue(const FortygigFirmware& firmware, unsigned queue);

// Where the VEB switches a frame a virtual function's VSI sent: the seid
// and queue of each other VF's VSI below the same VEB that takes it.
struct Target {
    uint16_t seid = 0;
    unsigned queue = 0;
};
std::vector<Target> SwitchedFromVf(const FortygigFirmware& firmware, const FortygigFirmware::Element& source,
                                   std::span<const uint8_t> frame);

} // namespace sim::fortygig_vsi
