// Boards of the simulated machine opened through the framework by location
// for the interrupt tests: the function's configuration space, its MSI-X
// table and the board's interrupt model at hand, and the log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "diag/brevapi.h"
#include "diag/engines/brevengines.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/driver_log.h"
#include "tests/support/located_node.h"

namespace interrupts_test {

class InterruptBoardTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        opened.reset();
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Adds one board (function 0 on bus 2), starts the library and opens the
    // node of that function by its location (no test here looks at the
    // adapter list).
    BREV_ADAPTER_NODE* OpenBoard(nlohmann::json entry, UINT32 flags = hux_test::kToolFlags) {
        std::string error;
        entry["bus"] = 2;
        added = machine->add_board(entry, error);
        EXPECT_NE(added, nullptr) << error;
        StartWithDriver();
        opened = hux_test::OpenLocatedNode(sim::PciAddress::at(2, 0, 0), flags);
        EXPECT_NE(opened, nullptr);
        return opened.get();
    }

    sim::PciFunction& Function() { return machine->bus().at(sim::PciAddress::at(2, 0, 0)); }

    // The function's first 256 configuration bytes.
    std::array<uint8_t, 256> ConfigBytes() {
        std::array<uint8_t, 256> bytes{};
        for (uint32_t i = 0; i < bytes.size(); ++i)
            bytes[i] = Function().peek8(i);
        return bytes;
    }

    bool Logged(const std::string& line) {
        const auto lines = hux_test::DriverLogMessages(host);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool LoggedStartingWith(const std::string& prefix) {
        for (const std::string& line : hux_test::DriverLogMessages(host))
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    bool LoggedContaining(const std::string& text) {
        for (const std::string& line : hux_test::DriverLogMessages(host))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::Board* added = nullptr;
    hux_test::LocatedNode opened;
};

} // namespace interrupts_test
