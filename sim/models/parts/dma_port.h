// A board model's bus-master access to simulated host memory: reads and
// writes by physical address, reaching only RAM (the driver stand-in's DMA
// blocks and other allocations) and only while the function's PCI command
// register has its bus-master bit (bit 2) set. An access that would leave
// one RAM block, touch a device window or nothing at all, or go out while
// bus mastering is off moves no byte: the port answers false and records
// the refusal, and the engine that asked decides what stops.
//
// A port made without memory is detached (a board on its own, outside a
// machine) and refuses everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sim_physical.h"
#include "pci/pci_bus.h"

namespace sim {

class DmaPort {
  public:
    enum class Refusal : uint8_t {
        None,
        Detached,     // the board is not on a machine
        BusMasterOff, // command register bit 2 clear
        NotRam,       // the range is not inside one RAM block
    };
    struct Refused {
        bool write;
        uint64_t physical;
        size_t length;
        Refusal why;
    };

    DmaPort() = default;
    DmaPort(PhysicalMemory& memory, const PciFunction& function) : memory_(&memory), function_(&function) {}

    bool attached() const { return memory_ != nullptr; }
    bool bus_master() const;

    // Length 0 moves nothing and succeeds while the port may master.
    bool read(uint64_t physical, void* bytes, size_t length);
    bool write(uint64_t physical, const void* bytes, size_t length);
    bool read32(uint64_t physical, uint32_t& value) { return read(physical, &value, sizeof value); }
    bool write32(uint64_t physical, uint32_t value) { return write(physical, &value, sizeof value); }
    bool read64(uint64_t physical, uint64_t& value) { return read(physical, &value, sizeof value); }
    bool write64(uint64_t physical, uint64_t value) { return write(physical, &value, sizeof value); }

    // ---- observation ----------------------------------------------------------------
    uint64_t bytes_read() const { return bytes_read_; }
    uint64_t bytes_written() const { return bytes_written_; }
    const std::vector<Refused>& refusals() const { return refusals_; }
    Refusal last_refusal() const { return refusals_.empty() ? Refusal::None : refusals_.back().why; }
    void clear_refusals() { refusals_.clear(); }

  private:
    // The host bytes of the range, or nullptr with the refusal recorded.
    uint8_t* reach(bool write, uint64_t physical, size_t length);

    PhysicalMemory* memory_ = nullptr;
    const PciFunction* function_ = nullptr;
    uint64_t bytes_read_ = 0;
    uint64_t bytes_written_ = 0;
    std::vector<Refused> refusals_;
};

} // namespace sim
