// Fixtures of the older gigabit families' tests: boards of the
// "legacy-gigabit" kind on a simulated machine, opened through module 0
// along the real road, and a chip-layer record over one function's
// register model.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machines/machine_legacy_gigabit.h"
#include "models/gigabit/legacy_devices.h"
#include "module0/chip/tarsk_api.h"
#include "module0/ombrel_i.h"
#include "ombrel_fixture.h"
#include "tarsk_fixture.h"

namespace hux_test {

class LegacyMachineTest : public GigabitMachineTest {
  protected:
    // Adds a board of the device id on `bus`; `extra` adds entry fields.
    sim::LegacyGigabitCard& AddLegacy(uint16_t device_id, uint8_t bus = 2,
                                      nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json entry = {{"kind", "legacy-gigabit"},
                                {"name", "legacy-" + std::to_string(bus)},
                                {"bus", bus},
                                {"device_id", sim::machine_json::hex_text(device_id, 4)}};
        entry.update(extra);
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return *static_cast<sim::LegacyGigabitCard*>(board);
    }

    static struct tarsk_hw* Hw(HUX_ADAPTER_HANDLE handle) { return _HuxOmbrelHw(handle); }
};

} // namespace hux_test

namespace tarsk_test {

// The chip layer over one function's register model of an older device.
class LegacyTarskTest : public TarskTest {
  protected:
    std::shared_ptr<sim::LegacyGigabitBoard> AttachLegacy(uint16_t device_id,
                                                          const sim::LegacyFunctionOptions& options = {}) {
        row = sim::find_legacy_device(device_id);
        EXPECT_NE(row, nullptr);
        parts = sim::make_legacy_parts(*row, options);
        legacy = sim::make_legacy_function(*row, parts, options);
        Attach(legacy, device_id);
        // The I/O window, for the resets some families write through it.
        constexpr uint16_t kPorts = 0xD000;
        handle()->HardwareIoAddress = kPorts;
        hw.io_base = kPorts;
        driver->add_port_device(kPorts, 0x20, legacy->io_ports(kPorts));
        return legacy;
    }

    // The chip layer's set-up with the family's parameters; `phy` runs the
    // PHY parameters too.
    void SetUpFamily(bool phy = false) {
        ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
        ASSERT_EQ(tarsk_init_mac_params(&hw), 0);
        ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
        if (phy) {
            ASSERT_EQ(tarsk_init_phy_params(&hw), 0);
        }
    }

    sim::MdioPhy* Phy() { return legacy->mdio().phy(1); }

    const sim::LegacyDeviceRow* row = nullptr;
    sim::LegacyBoardParts parts;
    std::shared_ptr<sim::LegacyGigabitBoard> legacy;
};

} // namespace tarsk_test
