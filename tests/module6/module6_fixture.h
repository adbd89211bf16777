// The switch module's tests: a switch board of the machine kind "switch"
// (two port functions, the first with BAR4 permission, and a VF), the
// library started on it with the driver stand-in, and the functions opened
// from one scan.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_machine.h"
#include "plimsk_api.h"
#include "plimsk_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/scanned_locations.h"

namespace module6_test {

using hux_test::kToolFlags;

class SwitchTest : public hux_test::SimMachineTest {
  protected:
    static constexpr unsigned kPf0 = 0, kPf1 = 1, kVf = 2;

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // The board, with entry fields beyond the defaults (two PFs, a VF, MAC
    // 56:34:12:9A:78:56).
    void Build(nlohmann::json fields = nlohmann::json::object()) {
        machine = std::make_unique<sim::Machine>(host);
        nlohmann::json entry = {{"kind", "switch"}, {"name", "sw"}, {"bus", 4},
                                {"functions", 2},   {"vf", true},   {"mac", "56:34:12:9A:78:56"}};
        entry.update(fields);
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
        ASSERT_NE(board, nullptr) << error;
    }

    // Builds the board (unless built), starts the library with the driver
    // and scans once.
    void StartSwitch() {
        if (machine == nullptr)
            Build();
        StartWithDriver();
        scanned = hux_test::ScanLocations();
    }

    HUX_ADAPTER_HANDLE OpenFunction(unsigned function, UINT32 flags = kToolFlags, HUX_STATUS expected = 0) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(hux_test::OpenScanned(scanned, board->functions().at(function), &handle, flags), expected);
        return handle;
    }

    sim::SwitchBoard& Model(unsigned function) { return *board->registers.at(function); }
    sim::PciFunction& Function(unsigned function) { return *machine->bus().find(board->functions().at(function)); }
    static HUX_PLIMSK_INTERFACE* Interface(HUX_ADAPTER_HANDLE handle) { return _HuxPlimskInterface(handle); }

    std::unique_ptr<sim::Machine> machine;
    sim::SwitchMachineBoard* board = nullptr;
    std::vector<HUX_DEVICE_LOCATION> scanned;
};

} // namespace module6_test
