// The fuzz targets over data an adapter or its firmware writes: admin-queue
// answers and events, capability lists, NVM and flash layouts, completion
// entries, mailbox messages. Each target lives in devices/<name>_fuzz.cpp and
// registers itself with HUX_DEVICE_FUZZ_TARGET; one seed program runs any of
// them (a test per target in both build configurations), and with clang and
// HUX_FUZZ=ON each gets a libFuzzer program of its own, <name>_fuzzer.
//
// A target takes the road a caller takes: it hands the input to a stand-in
// (or a board model) as the bytes the device answers with, calls the public
// or module routine that reads them, and checks what the routine promises: it
// ends, it reads nothing outside the buffers the library owns, and it never
// reports success for a structure it could not read. A broken promise prints
// what happened and aborts, which both the seed program and libFuzzer report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace device_fuzz {

using RunOne = int (*)(const uint8_t* data, size_t size);
using SeedList = std::vector<std::vector<uint8_t>> (*)();

struct Target {
    const char* name;
    RunOne run;       // one input; always returns 0
    SeedList seeds;   // the target's seed inputs
    const char* what; // what a seed is, for the summary line ("answers", "chains")
};

// Registers a target at start-up; answers true so it can initialise a
// namespace-scope constant.
bool Register(const Target& target);

// Every registered target, in registration order.
const std::vector<Target>& Targets();

// The target of that name, or null.
const Target* Find(const char* name);

// Reports a broken promise of target `name` and aborts.
[[noreturn]] void Fail(const char* name, const char* what);

} // namespace device_fuzz

// In a target's source, at namespace scope:
//   HUX_DEVICE_FUZZ_TARGET(switch_tlv, RunOneInput, Seeds, "messages");
#define HUX_DEVICE_FUZZ_TARGET(name, run, seeds, what)                                                                 \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool registered_##name = ::device_fuzz::Register({#name, run, seeds, what});                \
    }
