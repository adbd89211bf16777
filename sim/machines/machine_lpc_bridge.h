// The chipset's LPC bridge (8086:3A18) as the chipset LAN functions' flash
// checks find it: configuration dword 60 points at the root-complex block in
// simulated memory, which holds the chipset's flash capability register.
#pragma once

#include <cstdint>

#include "machine.h"

namespace sim {

struct LpcBridge {
    PciFunction* function = nullptr;
    uint64_t block = 0;       // physical address of the root-complex block
    uint8_t* bytes = nullptr; // its 0x4000 bytes
    void set_capability(uint32_t value, bool first_generation = false);
};

// Adds the bridge at 0:1F.0 with the capability register at +0x38C4 (the
// first chipset generation's at +0x30E0, its value in bits 31:8).
LpcBridge add_lpc_bridge(Machine& machine, SimHost& host);

} // namespace sim
