// Gigabit adapters opened through module 0 on simulated machines: a machine
// of board models on the PCI bus with the driver stand-in, and helpers that
// open and release adapters along the real road.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/device_i.h"
#include "os/hwbus_i.h"
#include "machines/machine_gigabit.h"
#include "module0/ombrel_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/scanned_locations.h"

namespace hux_test {

class GigabitMachineTest : public SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Adds a board from its machine-description entry.
    sim::GigabitServerBoard& AddBoard(const nlohmann::json& entry) {
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return *static_cast<sim::GigabitServerBoard*>(board);
    }

    sim::GigabitServerBoard& AddQuarrin(uint8_t bus = 2, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json entry = {{"kind", "quarrin"}, {"name", "board-" + std::to_string(bus)}, {"bus", bus}};
        entry.update(extra);
        return AddBoard(entry);
    }

    // Opens function 0 of the board on `bus`; fails the test when it cannot.
    HUX_ADAPTER_HANDLE OpenOrFail(uint8_t bus, uint8_t function = 0, UINT32 flags = kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        const HUX_STATUS status = Open(sim::PciAddress::at(bus, 0, function), &handle, flags);
        EXPECT_EQ(status, 0u);
        return status == 0 ? handle : nullptr;
    }

    // The same from the locations of one scan (ScanLocations).
    HUX_ADAPTER_HANDLE OpenOrFail(const std::vector<HUX_DEVICE_LOCATION>& scanned, uint8_t bus, uint8_t function = 0,
                                  UINT32 flags = kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        const HUX_STATUS status = hux_test::OpenScanned(scanned, sim::PciAddress::at(bus, 0, function), &handle, flags);
        EXPECT_EQ(status, 0u);
        return status == 0 ? handle : nullptr;
    }

    std::unique_ptr<sim::Machine> machine;
};

} // namespace hux_test
