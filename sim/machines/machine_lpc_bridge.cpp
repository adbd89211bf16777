/*
 * Gives the machine a bridge function whose configuration space points at a zeroed block of
 * simulated RAM. The returned struct keeps a raw pointer into that RAM, so a capability set later
 * is visible to the next read through the block, and until then it reads as zero.
 */
#include "machine_lpc_bridge.h"

#include <cstring>

#include "host/sim_host.h"

namespace sim {

namespace {

constexpr uint32_t kBlockBytes = 0x4000;
constexpr uint32_t kRootComplexBase = 0xF0; // configuration dword 60
constexpr uint32_t kCapability = 0x38C4;
constexpr uint32_t kFirstGenerationCapability = 0x30E0;

} // namespace

void LpcBridge::set_capability(uint32_t value, bool first_generation) {
    if (first_generation) {
        // The register keeps this value above its low byte: 0x12 is stored as 0x1200, and bits
        // 31:24 of the value are lost.
        const uint32_t shifted = value << 8;
        std::memcpy(bytes + kFirstGenerationCapability, &shifted, 4);
    } else {
        std::memcpy(bytes + kCapability, &value, 4);
    }
}

LpcBridge add_lpc_bridge(Machine& machine, SimHost& host) {
    LpcBridge bridge;
    bridge.block = machine.allocate_memory(kBlockBytes);
    bridge.bytes = host.physical().add_ram(bridge.block, kBlockBytes);
    std::memset(bridge.bytes, 0, kBlockBytes);
    PciFunction& function = machine.bus().add_function(PciAddress::at(0, 0x1F, 0));
    function.identity(0x8086, 0x3A18).class_code(0x06, 0x01);
    // Bit 0: the block is enabled.
    function.poke32(kRootComplexBase, static_cast<uint32_t>(bridge.block) | 1u);
    bridge.function = &function;
    return bridge;
}

} // namespace sim
