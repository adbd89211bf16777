// The 40-gigabit controller's MDIO masters and GPIO pins, one register
// block mounted at 0x88100.
//
// Per MDIO port p (0-3), each in front of its own bus of PHYs
// (models/parts/mdio_phy.h): the command register 0x8818C + 4p (bits 0-15
// the clause-45 register address, 16-20 the device or the clause-22
// register, 21-25 the PHY, 26-27 the operation, 28-29 the frame type: 0
// clause 45, 1 clause 22; bit 30 starts the cycle and reads 1 while it
// runs, here until the cycle is done at once), the data register 0x8819C +
// 4p (bits 0-15 the data to write, bits 16-31 the data read) and the PHY
// address register 0x881C0 + 4p (the address of PHY n at bits 5n + 5, set
// by the board). Clause 45: operation 0 address, 1 write, 3 read; clause
// 22: 1 write, 2 read. Nobody at an address reads all ones. A clause-45
// cycle at an address where an outside PHY (models/parts/external_phy.h)
// sits on the port's outside-PHY bus goes to it instead.
//
// GPIO pin i (0-29): 0x88100 + 4i, plain storage the board presets (bits
// 0-1 port, bit 3 not assigned, bit 11 blink, bits 12-16 LED mode).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "models/parts/external_phy.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/register_block.h"

namespace sim {

class FortygigMdioBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x88100;
    static constexpr uint32_t kGpio = 0x00, kCommand = 0x8C, kData = 0x9C, kPhyAddress = 0xC0; // from the base
    static constexpr unsigned kPorts = 4, kPins = 30;
    static constexpr uint32_t kBusy = 0x40000000u;

    struct Faults {
        bool mdio_never_done = false; // the busy bit never clears (no cycle runs)
    };
    struct Counters {
        uint64_t mdio_cycles = 0; // cycles run, every port
    };

    FortygigMdioBlock(std::array<MdioBus, kPorts>& buses, std::array<ExternalPhyBus, kPorts>& outside, Faults& faults,
                      Counters& counters)
        : buses_(&buses), outside_(&outside), faults_(&faults), counters_(&counters) {}

    std::span<const RegisterSpec> rows() const override;

  private:
    void write_command(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    std::array<MdioBus, kPorts>* buses_;
    std::array<ExternalPhyBus, kPorts>* outside_;
    // The register an outside PHY's address cycle named, by port, PHY and device.
    std::map<uint32_t, uint16_t> outside_address_;
    Faults* faults_;
    Counters* counters_;
};

} // namespace sim
