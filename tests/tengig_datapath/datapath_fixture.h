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

namespace tengig_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000;

class TengigDataPathTest : public module3_test::Module3MachineTest {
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

    // Both units on, as a traffic test turns them on.
    static void EnableUnits(HUX_ADAPTER_HANDLE handle) {
        EXPECT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
        EXPECT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
    }

    // The MAC hands what it sends to its own receive side.
    static void MacLoopback(HUX_ADAPTER_HANDLE handle) {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        EXPECT_EQ(_HuxQuorinSetLoopbackMode(handle, &settings), 0u);
    }

    // A frame of `length` bytes without FCS: destination, source, EtherType
    // 0x8887, then a counting pattern starting at `seed`.
    static std::vector<uint8_t> Frame(size_t length, const std::array<uint8_t, 6>& destination, uint8_t seed = 0) {
        std::vector<uint8_t> frame(length, 0);
        for (size_t i = 0; i < 6 && i < length; ++i)
            frame[i] = destination[i];
        const std::array<uint8_t, 6> source = {0x00, 0x1B, 0x21, 0x99, 0x88, 0x77};
        for (size_t i = 0; i < 6 && 6 + i < length; ++i)
            frame[6 + i] = source[i];
        if (length > 13) {
            frame[12] = 0x88;
            frame[13] = 0x87;
        }
        for (size_t i = 14; i < length; ++i)
            frame[i] = static_cast<uint8_t>(seed + i);
        return frame;
    }

    // The station address: what receive address 0 holds.
    std::array<uint8_t, 6> Station() const { return board_->config().mac; }

    // Receives one frame from a queue: its status, flags and bytes cut to
    // the length reported.
    struct Received {
        HUX_STATUS status = 0;
        UINT32 flags = 0;
        std::vector<uint8_t> bytes;
        HUX_GENERIC_DESCRIPTOR descriptor{};
    };
    static Received Receive(HUX_ADAPTER_HANDLE handle, UINT32 queue = 0, UINT32 capacity = 16384) {
        Received received;
        received.bytes.assign(capacity, 0);
        UINT32 length = capacity;
        received.status = HuxReceiveDataAndDescriptorOnQueue(handle, queue, received.bytes.data(), &length,
                                                             &received.flags, &received.descriptor);
        received.bytes.resize(received.status == 0 ? length : 0);
        return received;
    }

    uint32_t Reg(uint32_t offset) const { return board_->registers().get(offset); }
    static uint32_t RxReg(unsigned q, uint32_t reg) { return Board::rx_queue_register(q, reg); }
    static uint32_t TxReg(unsigned q, uint32_t reg) { return Board::tx_queue_register(q, reg); }

    // No DMA access of the board was refused.
    void ExpectNoDmaFault() const {
        EXPECT_TRUE(board_->dma().refusals().empty());
        EXPECT_EQ(board_->rings().counters().refusals, 0u);
    }
};

} // namespace tengig_test
