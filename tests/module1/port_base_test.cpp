// A board whose I/O BAR is unassigned has port base 0, and the ports from 0
// are the PC's legacy DMA controller: every family with an I/O-port access
// mode (the gigabit family's registers and flash, the 100-megabit family's
// CSRs, the first and the later 10-gigabit families' registers) answers
// the I/O failure there and drives no port.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "host/sim_driver.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"

namespace port_base_test {
namespace {

using hux_test::kToolFlags;

// Counts every access to the ports it claims.
class PortWatch : public sim::PortDevice {
  public:
    // Reads give all ones, and the count goes up whatever the port or width, so even a discarded
    // read shows.
    uint32_t in(uint16_t, unsigned) override {
        ++accesses;
        return 0xFFFFFFFFu;
    }
    void out(uint16_t, unsigned, uint32_t) override { ++accesses; }
    unsigned accesses = 0;
};

class PortBaseTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }
    // The base tears down first because MachineBus() hands it a reference into the machine;
    // resetting the machine earlier would leave that reference dangling.
    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    std::unique_ptr<sim::Machine> machine;
};

TEST_F(PortBaseTest, NoPortIsDrivenWithoutAnIoBar) {
    using Access = std::function<HUX_STATUS(HUX_ADAPTER_HANDLE)>;
    // For cases opened without an extra flag: registers move to ports after the opening, while the
    // last argument keeps memory mode.
    const Access port_registers = [](HUX_ADAPTER_HANDLE h) {
        return HuxSetIoMode(h, HUX_IO_MODE_PORT, HUX_IO_MODE_MEMORY);
    };
    // For cases whose opening flags carry an extra bit (0x200 or 0x4): no mode call is made, and
    // the 0 satisfies the check in the loop.
    const Access stay = [](HUX_ADAPTER_HANDLE) { return HUX_STATUS{0}; };
    const Access read_register = [](HUX_ADAPTER_HANDLE h) {
        UINT32 value = 0;
        return HuxReadMacRegister32(h, 0x8, &value);
    };
    const Access write_register = [](HUX_ADAPTER_HANDLE h) { return HuxWriteMacRegister32(h, 0x8, 0); };
    struct Case {
        const char* what;
        nlohmann::json entry;
        UINT32 flags;
        Access mode;  // after the opening
        Access read;  // answers the I/O failure
        Access write; // as well
    };
    const Case cases[] = {
        {"gigabit flash by ports",
         {{"kind", "legacy-gigabit"}, {"device_id", "1013"}},
         kToolFlags | 0x200,
         stay,
         [](HUX_ADAPTER_HANDLE h) {
             UINT8 value = 0;
             return HuxReadFlash8(h, 0x10, &value);
         },
         [](HUX_ADAPTER_HANDLE h) { return HuxWriteFlash8(h, 0x10, 0x5A); }},
        {"gigabit registers by ports",
         {{"kind", "legacy-gigabit"}, {"device_id", "1013"}},
         kToolFlags,
         port_registers,
         read_register,
         write_register},
        {"100-megabit CSRs by ports", {{"kind", "fennic"}}, kToolFlags | 0x4, stay, read_register, write_register},
        {"first 10-gigabit registers by ports",
         {{"kind", "sorvel"}},
         kToolFlags | 0x4,
         stay,
         read_register,
         write_register},
        {"10-gigabit registers by ports",
         {{"kind", "dunmarrow"}, {"functions", 1}},
         kToolFlags,
         port_registers,
         read_register,
         write_register},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A copy, since the table is const and each board still needs its own name and bus.
        nlohmann::json entry = cases[i].entry;
        entry["name"] = "board-" + std::to_string(i);
        // Case i sits alone on bus 2 + i, so the five boards take buses 2 to 6; the lookup below
        // and the later opening rely on the same sum.
        entry["bus"] = 2 + i;
        std::string error;
        ASSERT_NE(machine->add_board(entry, error), nullptr) << error;
        // The firmware left the I/O BAR unassigned.
        sim::PciFunction* function = machine->bus().find(sim::PciAddress::at(static_cast<uint8_t>(2 + i), 0, 0));
        ASSERT_NE(function, nullptr);
        bool had_io = false;
        for (unsigned bar = 0; bar < 6; ++bar) {
            const sim::PciFunction::Bar placed = function->bars()[bar];
            if (placed.kind == sim::PciFunction::BarKind::Io) {
                // Only the base becomes 0; the BAR keeps its kind and size.
                function->io_bar(bar, 0, static_cast<uint16_t>(placed.size));
                had_io = true;
            }
        }
        // A board without an I/O BAR would make its case prove nothing, so the set-up fails here
        // instead.
        ASSERT_TRUE(had_io) << cases[i].what;
    }
    auto watch = std::make_shared<PortWatch>();
    // Boards, zeroed BARs and the watch are all in place before the start, so each opening already
    // meets port base 0.
    driver->add_port_device(0, 0x100, watch);
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // One watch serves all cases. Clearing it before the opening makes the final zero cover
        // the opening, the mode change, the read and the write.
        watch->accesses = 0;
        HUX_ADAPTER_HANDLE handle = nullptr;
        const HUX_STATUS opened = Open(sim::PciAddress::at(static_cast<uint8_t>(2 + i), 0, 0), &handle, c.flags);
        ASSERT_EQ(opened, 0u);
        EXPECT_EQ(handle->HardwareIoAddress, 0u);
        // Choosing port mode succeeds even with base 0; it is the accesses afterwards that must
        // fail.
        ASSERT_EQ(c.mode(handle), 0u);
        EXPECT_EQ(c.read(handle), HUX_OS_IO_FAILURE);
        EXPECT_EQ(c.write(handle), HUX_OS_IO_FAILURE);
        EXPECT_EQ(watch->accesses, 0u);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

} // namespace
} // namespace port_base_test
