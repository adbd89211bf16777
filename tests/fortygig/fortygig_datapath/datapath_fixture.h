// A 40-gigabit function opened for transmit and receive on the simulated
// machine (from the network driver: its own admin queue and the switch
// configuration), started, and the frames the data-path tests send.
#pragma once

#include <array>
#include <vector>

#include "core/device_i_calls.h"
#include "tests/module5/module5_fixture.h"
#include "tests/support/frames.h"

namespace fortygig_datapath_test {

constexpr UINT32 kDataPathFlags = 0xF0000000;

class FortygigDataPathTest : public module5_test::Module5MachineTest {
  protected:
    // The board at 05:00.0 opened and started; the method is set before the
    // start so that the queue contexts carry it.
    HUX_ADAPTER_HANDLE OpenStarted(const sim::FortygigBoardConfig& config = {},
                                   HUX_RESOURCE_METHOD method = HUX_RESOURCE_DEFAULT) {
        board_ = AddBoard(kBoard, config);
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = OpenBoard(kDataPathFlags);
        if (handle == nullptr)
            return nullptr;
        EXPECT_EQ(HuxSetResourceCalculationMethod(handle, method, TRUE), 0u);
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        return handle;
    }

    // MAC loopback through the link reset, as the diagnostics ask for it.
    static void MacLoopback(HUX_ADAPTER_HANDLE handle, HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_MAC) {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = mode;
        HUX_LINK_STATE state{};
        ASSERT_EQ(HuxResetLink(handle, &settings, &state), 0u);
        ASSERT_EQ(state.LoopbackMode, mode);
    }

    std::array<uint8_t, 6> Station() const { return board_->firmware().mac(); }
    std::vector<uint8_t> Frame(size_t length, uint8_t seed = 0) const {
        return hux_test::TestFrame(length, Station(), seed);
    }
    sim::FortygigBoard& Model() { return *board_; }

    std::shared_ptr<sim::FortygigBoard> board_;
};

} // namespace fortygig_datapath_test
