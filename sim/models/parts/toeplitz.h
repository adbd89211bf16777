// The Toeplitz hash of receive-side scaling: for every set bit of the
// input, most significant bit of the first byte first, the 32-bit window
// of the key that starts at that bit position is XORed into the result.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

// The key must hold at least four bytes more than the input.
uint32_t ToeplitzHash(std::span<const uint8_t> key, std::span<const uint8_t> input);

} // namespace sim
