// What the 10-gigabit board model shows the family's self-tests: the
// implemented bits of the registers the register scripts walk, faults of those registers
// and of the packet-buffer memories, and the ECC controls 0x3F70/0xCF70
// (while both hold bit 0 a packet-buffer dword reads 0).
#pragma once

#include <cstdint>

#include <span>

#include "models/parts/ring_engine.h"
#include "tengig_generations.h"

namespace sim {

// The bits of a register a write keeps (the others read 0 after it): ring
// bases, packet-buffer sizes, the first generation's filter control
// 0x5008, register 0x11010 (the first generation's LED control has its
// row in the generation's table); all bits for any other register.
uint32_t TengigImplementedBits(TengigGeneration generation, uint32_t offset);

struct TengigDiagFaults {
    // A register whose bits `stuck_bits` always read 1 (0: none).
    uint32_t stuck_register = 0;
    uint32_t stuck_bits = 0;
    // Two packet-buffer data bits shorted: a dword stored with either set
    // holds both (0: none).
    uint32_t shorted_bits = 0;
    // The ECC controls change nothing on a read.
    bool ecc_ignored = false;
};

constexpr uint32_t kTengigRxEccControl = 0x3F70;
constexpr uint32_t kTengigTxEccControl = 0xCF70;

// The stuck bits a read of `offset` shows.
inline uint32_t TengigStuckBits(const TengigDiagFaults& faults, uint32_t offset) {
    return faults.stuck_bits != 0 && faults.stuck_register == offset ? faults.stuck_bits : 0;
}

// A packet-buffer dword as it is stored, with the shorted bits joined.
inline uint32_t TengigStoredFifoDword(const TengigDiagFaults& faults, uint32_t value) {
    return (value & faults.shorted_bits) != 0 ? value | faults.shorted_bits : value;
}

// The receive checks of a frame (without FCS) for its write-back: an IPv4
// header's checksum is always checked (status bit 6 done, error bit 7 a
// bad header checksum; the legacy write-back's dword 3 bits 6 and 15).
void TengigReceiveChecks(std::span<const uint8_t> frame, RxCompletion& completion);

} // namespace sim
