// The VPD editor's fuzz target: arbitrary bytes are loaded as a buffer image
// in both editor configurations, then enumerated, edited, padded and
// re-serialised, and every result is checked against the editor's promises.
// A broken promise prints what happened and aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpd_fuzz {

// Runs one input through both configurations. Always returns 0.
int RunOneInput(const uint8_t* data, size_t size);

// The seed images: well-formed, byte-reversed, blank, undecodable in each
// way the parser refuses, and sections that need padding.
std::vector<std::vector<uint8_t>> SeedImages();

} // namespace vpd_fuzz
