// Fixtures of the chipset-integrated LAN and on-die-NVM tests: a simulated
// machine whose boards are opened through module 0 along the real road, and
// a chip-layer record on a board reached without the module (the adapter
// record hand-made over the board's windows and its PCI function).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine_chipset.h"
#include "module0/ombrel_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/scanned_locations.h"

namespace chipset_test {

// Device ids of the chip types 19 to 25 as the boards carry them.
inline constexpr UINT16 kDeviceOfType[] = {0x1049, 0x10BD, 0x10DE, 0x10EA, 0x1502, 0x153A, 0x156F};
inline UINT16 device_of_type(unsigned type) { return kDeviceOfType[type - 19]; }

class MachineTest : public hux_test::SimMachineTest {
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

    sim::ChipsetMachineBoard& AddChipset(uint8_t bus, UINT16 device_id,
                                         nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json entry = {{"kind", "chipset"},
                                {"name", "lan-" + std::to_string(bus)},
                                {"bus", bus},
                                {"device_id", sim::machine_json::hex_text(device_id, 4)}};
        entry.update(extra);
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return *static_cast<sim::ChipsetMachineBoard*>(board);
    }

    sim::OnDieMachineBoard& AddOnDie(uint8_t bus, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json entry = {{"kind", "ondie"}, {"name", "ondie-" + std::to_string(bus)}, {"bus", bus}};
        entry.update(extra);
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return *static_cast<sim::OnDieMachineBoard*>(board);
    }

    HUX_ADAPTER_HANDLE OpenOrFail(sim::PciAddress address, UINT32 flags = hux_test::kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        const HUX_STATUS status = Open(address, &handle, flags);
        EXPECT_EQ(status, 0u);
        return status == 0 ? handle : nullptr;
    }

    // The same from the locations of one scan (ScanLocations).
    HUX_ADAPTER_HANDLE OpenOrFail(const std::vector<HUX_DEVICE_LOCATION>& scanned, sim::PciAddress address,
                                  UINT32 flags = hux_test::kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        const HUX_STATUS status = hux_test::OpenScanned(scanned, address, &handle, flags);
        EXPECT_EQ(status, 0u);
        return status == 0 ? handle : nullptr;
    }

    std::unique_ptr<sim::Machine> machine;
};

} // namespace chipset_test
