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
    // A register whose bits `stuck_bits` always read 1 (0: none); the
    // board's register file applies it to every read.
    uint32_t stuck_register = 0;
    uint32_t stuck_bits = 0;
    // Two packet-buffer data bits shorted: a dword stored with either set
    // holds both (0: none).
    uint32_t shorted_bits = 0;
    // The ECC controls change nothing on a read.
    bool ecc_ignored = false;
    // With NFS typing on, every received frame is typed NFS.
    bool nfs_types_every_frame = false;
};

constexpr uint32_t kTengigRxEccControl = 0x3F70;
constexpr uint32_t kTengigTxEccControl = 0xCF70;

// A packet-buffer dword as it is stored, with the shorted bits joined.
inline uint32_t TengigStoredFifoDword(const TengigDiagFaults& faults, uint32_t value) {
    return (value & faults.shorted_bits) != 0 ? value | faults.shorted_bits : value;
}

constexpr uint32_t kTengigFilterControl2 = 0x5008; // bits 8-9 = 10b: NFS typing

// The receive checks of a frame (without FCS) for its write-back:
//   IPv4 header checksum, always: status bit 6 done, error bit 7 bad (the
//     legacy write-back's dword 3 bits 6 and 15);
//   from the second generation on, the SCTP CRC32c of an SCTP packet over
//     IPv4: packet type bit 6 (advanced dword 0 bit 10), status bit 5 (L4
//     checked), error bit 6 a bad CRC (advanced dword 2 bit 30);
//   with NFS typing on (0x5008 bits 8-9 = 10b), TCP or UDP to or from port
//     2049: packet type bit 7 (advanced dword 0 bit 11).
void TengigReceiveChecks(TengigGeneration generation, uint32_t filter_control, std::span<const uint8_t> frame,
                         RxCompletion& completion);

} // namespace sim
