#include "toeplitz.h"

namespace sim {

uint32_t ToeplitzHash(std::span<const uint8_t> key, std::span<const uint8_t> input) {
    uint32_t result = 0;
    // The key window at the current bit, and the key bit that enters next.
    uint32_t window = 0;
    for (size_t i = 0; i < 4 && i < key.size(); ++i)
        window = window << 8 | key[i];
    size_t next_bit = 32;
    for (uint8_t byte : input) {
        for (int bit = 7; bit >= 0; --bit) {
            if (byte & (1u << bit))
                result ^= window;
            const size_t k = next_bit / 8;
            const uint32_t incoming = k < key.size() ? (key[k] >> (7 - next_bit % 8)) & 1u : 0u;
            window = window << 1 | incoming;
            ++next_bit;
        }
    }
    return result;
}

} // namespace sim
