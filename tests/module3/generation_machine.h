// Module-3 tests on a machine with a board of any 10-gigabit generation at
// 0000:04:00.0, the library started with the driver stand-in and the board
// opened through the core, as the repair programs open theirs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "models/tengig/tengig_variants.h"
#include "module3_fixture.h"

namespace module3_test {

class GenerationMachineTest : public Module3MachineTest {
  protected:
    // Places a board of `device_id`'s generation (its configuration changed
    // by `adjust`).
    std::shared_ptr<sim::TengigBoard> PlaceDevice(UINT16 device_id,
                                                  const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        sim::TengigBoardConfig config = sim::TengigConfigFor(device_id);
        if (adjust)
            adjust(config);
        board = Place(kBoard, sim::MakeTengigBoard(config));
        return board;
    }

    // Starts the library and opens the board with `flags`.
    HUX_ADAPTER_HANDLE StartAndOpen(UINT32 flags = kToolFlags) {
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kBoard, &handle, flags), 0u);
        return handle;
    }

    HUX_ADAPTER_HANDLE OpenDevice(UINT16 device_id, const std::function<void(sim::TengigBoardConfig&)>& adjust = {},
                                  UINT32 flags = kToolFlags) {
        PlaceDevice(device_id, adjust);
        return StartAndOpen(flags);
    }

    static quorin_hw* Hw(HUX_ADAPTER_HANDLE handle) { return &Interface(handle)->Shared; }

    void WatchMessages(UINT32 mask = 0x40) { (void)HuxEnableDebugPrint(mask); }
    bool Printed(const std::string& text) const {
        std::string all = host.file_content("/var/log/kelvadrv.log");
        for (const auto& line : host.syslog_lines())
            all += line;
        return all.find(text) != std::string::npos;
    }

    std::shared_ptr<sim::TengigBoard> board;
};

} // namespace module3_test
