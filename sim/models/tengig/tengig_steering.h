// Where the 10-gigabit board's receive side puts a frame: the address
// filters (the receive-address entries, the multicast table, broadcast and
// promiscuous modes), the VLAN filter, then the queue: a matched address's
// pool (by the pool mode), else the Ethertype filters and receive-side
// scaling (tengig_steering.cpp), with the traffic class applied while DCB is
// on (tengig_steering_dcb.cpp, tengig_board_dcb.h). It reads the board's
// registers and keeps no state.
#pragma once

#include <cstdint>
#include <vector>

#include "models/parts/register_file.h"
#include "tengig_board_dcb.h"
#include "tengig_generations.h"

namespace sim {

class TengigSteering {
  public:
    // What steering decided for a received frame.
    struct Result {
        uint32_t queue = 0;
        bool ethertype_match = false;
        int ethertype_filter = -1;
        bool hashed = false;
        uint32_t hash = 0;     // advanced write-back dword 1
        uint32_t rss_type = 0; // advanced write-back dword 0 bits 0-3: 1 TCP over IPv4, 2 other IPv4
    };
    static constexpr unsigned kQueues = 128;

    TengigSteering(const ModelRegisterFile& registers, TengigGeneration generation, const TengigQueueFaults& faults)
        : regs_(registers), generation_(generation), faults_(faults) {}

    // The address and VLAN filters, then the queue; FALSE when a filter
    // refuses the frame (without FCS).
    bool classify(const std::vector<uint8_t>& frame, unsigned& queue, Result& steering) const;
    // The queue a received frame goes to by the Ethertype filters, then by
    // receive-side scaling (IPv4 addresses, and TCP ports, hashed over the
    // key registers), with the hash and its type for the write-back.
    Result steer(const std::vector<uint8_t>& frame) const;
    // The IPv4 hash of a frame over the key registers into `result`
    // (hashed stays false for other frames).
    void rss_hash(const std::vector<uint8_t>& frame, Result& result) const;
    // The redirection-table byte the hash's low seven bits name.
    uint8_t redirection_entry(uint32_t hash) const;
    // The queue of a frame of `pool` (0 outside pools) once the traffic
    // class of its VLAN priority is applied, while DCB is on.
    unsigned dcb_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned queue) const;
    // The queue of a frame of `pool` in the pool-and-RSS modes.
    unsigned pool_rss_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned per_pool,
                            Result& steering) const;

  private:
    const ModelRegisterFile& regs_;
    TengigGeneration generation_;
    const TengigQueueFaults& faults_;
};

} // namespace sim
