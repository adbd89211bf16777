// Receive classification by traffic class and RSS within pools on the
// 10-gigabit board (tengig_steering_dcb.cpp):
//   - DCB is on while the receive packet buffer is split in eight
//     (0x03C00 + 4 x 7 has a size) and, on the first generation, bit 31 of
//     0x050A0 is set, or, from the second generation on, MRQC (0x05818)
//     bit 1 is set outside the pool modes (bit 3 clear). A frame's VLAN
//     priority (untagged: 0) gives its traffic class: the priority itself on
//     the first generation, the priority's 3-bit field of 0x03020 later.
//     The first generation puts a frame of pool j and class c on queue
//     j + 8c, the later ones a frame of class c on queue 16c.
//   - In the pool-and-RSS modes (MRQC low bits 0xA: four queues a pool,
//     0xB: two) an IPv4 frame is hashed whatever MRQC bit 0 says and lands
//     on its pool's queue the redirection entry names (the entry's low bits,
//     as many as the pool has queues).
#pragma once

#include <cstdint>

namespace sim {

struct TengigQueueFaults {
    // Frames of this VLAN priority land on the queue of the next class
    // (-1: none).
    int misrouted_priority = -1;
    // The pool-and-RSS modes put every frame on its pool's first queue.
    bool pool_rss_off = false;
};

constexpr uint32_t kTengigRxPacketBufferSize = 0x03C00; // 8 registers, size in bits 10-19
constexpr uint32_t kTengigFirstGenerationArbiter = 0x050A0;
constexpr uint32_t kTengigRxUserPriorityMap = 0x03020;
constexpr uint32_t kTengigTxUserPriorityMap = 0x0C800;

} // namespace sim
