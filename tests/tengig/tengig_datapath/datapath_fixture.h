// 10-gigabit adapters opened for transmit and receive (init flags
// 0x80000000) on a Dunmarrow Flat board model at 04:00.0, started through
// the public calls, and the frames the tests send, inject and compare.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "models/wire/frame.h"
#include "tests/module3/module3_fixture.h"
#include "tests/support/frames.h"

namespace tengig_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000;

class TengigDataPathTest : public module3_test::Module3MachineTest,
                           public hux_test::FrameHelpers<hux_test::ReceiveRoad::DataAndDescriptor> {
  protected:
    using Board = sim::TengigBoard;

    // A board of this configuration, made ready by `prepare` before the
    // library starts, opened for traffic and started.
    HUX_ADAPTER_HANDLE OpenStarted(const sim::TengigBoardConfig& config = {},
                                   const std::function<void(sim::TengigBoard&)>& prepare = {}) {
        HUX_ADAPTER_HANDLE handle = StartAndOpen(config, prepare, kTxRxFlags);
        if (handle == nullptr)
            return nullptr;
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        return handle;
    }

    // The MAC hands what it sends to its own receive side.
    static void MacLoopback(HUX_ADAPTER_HANDLE handle) {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        EXPECT_EQ(_HuxQuorinSetLoopbackMode(handle, &settings), 0u);
    }

    // The station address: what receive address 0 holds.
    std::array<uint8_t, 6> Station() const { return board_->config().mac; }

    uint32_t Reg(uint32_t offset) const { return board_->registers().get(offset); }
    static uint32_t RxReg(unsigned q, uint32_t reg) { return sim::TengigDataPath::rx_queue_register(q, reg); }
    static uint32_t TxReg(unsigned q, uint32_t reg) { return sim::TengigDataPath::tx_queue_register(q, reg); }

    // No DMA access of the board was refused.
    void ExpectNoDmaFault() const {
        EXPECT_TRUE(board_->dma().refusals().empty());
        EXPECT_EQ(board_->rings().counters().refusals, 0u);
    }
};

} // namespace tengig_test
