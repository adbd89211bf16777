// Gigabit adapters for the feature tests: the Quarrin board (type 65), a
// 0x10C9 board (type 62) and the 0x10C9 board as an SR-IOV physical
// function with its virtual functions, opened through the public calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/device_i_calls.h"
#include "machines/machine_gigabit.h"
#include "tests/gigabit/gigabit_datapath/datapath_fixture.h"

namespace hux_test {

class GigabitFeaturesTest : public GigabitDataPathTest {
  protected:
    // A 0x10C9 board on bus 2; with `vfs` above 0 its function 0 is an
    // SR-IOV physical function with that many VFs.
    sim::GigabitServerBoard& Zelmoran(unsigned vfs = 0, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json entry = {
            {"kind", "gigabit"}, {"name", "zelmoran"}, {"bus", 2}, {"device_id", "10C9"}, {"functions", 2}};
        if (vfs != 0)
            entry["sriov"] = {{"total_vfs", vfs}};
        entry.update(extra);
        sim::GigabitServerBoard& board = AddBoard(entry);
        StartWithDriver();
        return board;
    }

    static UINT32 Config(sim::PciFunction& function, uint32_t offset) { return function.peek32(offset); }

    // The locations of the enabled VFs of a PF adapter (room for 15).
    static std::vector<HUX_DEVICE_LOCATION> ScanVfs(HUX_ADAPTER_HANDLE pf) {
        std::vector<HUX_DEVICE_LOCATION> locations(15);
        UINT32 count = 15;
        EXPECT_EQ(HuxScanForEnabledVirtualDevices(pf, locations.data(), &count), 0u);
        locations.resize(count <= 15 ? count : 0);
        return locations;
    }
};

} // namespace hux_test
