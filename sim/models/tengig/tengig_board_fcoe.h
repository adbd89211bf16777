// FCoE transmit CRC on the 10-gigabit board: a frame whose advanced
// context descriptor has the FCoE bit (dword 2 bit 15) leaves with the FC
// CRC and the end-of-frame trailer appended. The CRC covers the frame from
// the end of the FCoE encapsulation header (the context's MAC header length,
// dword 0 bits 9-15, plus the four-byte start-of-frame word) to its end; it
// goes out least significant byte first, followed by the end-of-frame byte
// (EOFt, 0x42) and three reserved zero bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct TengigFcoeFaults {
    bool crc_not_appended = false; // the frame leaves as the host gave it
};

constexpr uint32_t kTengigContextFcoe = 0x8000; // context dword 2
constexpr uint8_t kTengigFcoeEndOfFrame = 0x42;

// Appends the trailer when the context asks for it; TRUE when it did.
bool TengigAppendFcoeTrailer(const TengigFcoeFaults& faults, uint32_t context_d0, uint32_t context_d2,
                             std::vector<uint8_t>& frame);

} // namespace sim
