// What a PHY model offers a cable test that answers through the PHY's own
// registers (the copper cable's tests, models/wire/copper_cable.h), so that
// the test needs to know no PHY model by name: a register as the PHY holds
// it, the address its page-0 window last took, hooks on its clause-22
// registers that run after the board's own, and hooks on its clause-45
// registers. The management-bus PHY (mdio_phy.h) and the chipset LAN's PHY
// (models/gigabit/chipset_phy.h) offer it.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

class CableTestPort {
  public:
    // Clause 22: a read hook gets what the bus would see and answers what it
    // sees, a write hook gets what was written and answers what the PHY
    // keeps; both get the page the access reaches.
    using Hook = std::function<uint16_t(uint32_t page, uint32_t reg, uint16_t value)>;
    // Clause 45: the read hook answers what the PHY drives, the write hook
    // runs after a write cycle stored its value.
    using MmdReadHook = std::function<uint16_t(uint32_t device, uint32_t reg, uint16_t value)>;
    using MmdWriteHook = std::function<void(uint32_t device, uint32_t reg, uint16_t value)>;

    virtual ~CableTestPort() = default;

    // A clause-22 register on a page, as the PHY holds it (no log entry).
    virtual uint16_t cable_test_register(uint32_t page, uint32_t reg) const = 0;
    // The address the PHY's page-0 window last took.
    virtual uint16_t cable_test_window_address() const = 0;
    // Opens the page-0 window (16/17) a windowed test runs through; a PHY
    // whose window is always there has nothing to do.
    virtual void open_cable_test_window() = 0;
    virtual void add_cable_test_hooks(Hook read, Hook write) = 0;
    // A PHY without clause-45 registers has nothing to hook.
    virtual void set_cable_test_mmd_hooks(MmdReadHook read, MmdWriteHook write) = 0;
};

} // namespace sim
