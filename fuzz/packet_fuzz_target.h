// The frame builder's fuzz target: arbitrary bytes are taken as a received
// frame and walked by every network-order locator, summed by the checksum
// routines, checked for a command signature and read as a blast file. Every
// answer must lie within the frame; a broken promise prints what happened
// and aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packet_fuzz {

// Runs one input. Always returns 0.
int RunOneInput(const uint8_t* data, size_t size);

// Seed frames: well-formed frames of the main kinds and the malformed ones
// the walks must survive.
std::vector<std::vector<uint8_t>> SeedFrames();

} // namespace packet_fuzz
