// Gigabit adapters opened for transmit and receive (init flags 0x80000000)
// on a machine's Quarrin board, started through the public calls, and the
// frames the tests send, inject and compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "models/wire/frame.h"
#include "module0/ombrel_i.h"
#include "tests/module0/ombrel_fixture.h"

namespace hux_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000;

class GigabitDataPathTest : public GigabitMachineTest {
  protected:
    // A Quarrin board on bus 2 (entry fields from `extra`), the library
    // started with the driver stand-in.
    sim::GigabitServerBoard& Machine(nlohmann::json extra = nlohmann::json::object()) {
        sim::GigabitServerBoard& board = AddQuarrin(2, std::move(extra));
        StartWithDriver();
        return board;
    }

    // Opens a function for transmit and receive and starts it.
    HUX_ADAPTER_HANDLE OpenStarted(uint8_t function = 0, uint8_t bus = 2) {
        HUX_ADAPTER_HANDLE handle = OpenOrFail(bus, function, kTxRxFlags);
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

    static HUX_TARSK_INTERFACE* Module(HUX_ADAPTER_HANDLE handle) { return _HuxOmbrelInterface(handle); }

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

    // The station address of a function: what receive address 0 holds.
    static std::array<uint8_t, 6> StationAddress(sim::GigabitBoard& board) {
        const uint32_t low = board.get(sim::GigabitBoard::kRal0);
        const uint32_t high = board.get(sim::GigabitBoard::kRah0);
        return {static_cast<uint8_t>(low),       static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low >> 16),
                static_cast<uint8_t>(low >> 24), static_cast<uint8_t>(high),     static_cast<uint8_t>(high >> 8)};
    }

    // Receives one frame from a queue: its status, and its bytes cut to the
    // length reported.
    struct Received {
        HUX_STATUS status = 0;
        UINT32 flags = 0;
        std::vector<uint8_t> bytes;
    };
    static Received Receive(HUX_ADAPTER_HANDLE handle, UINT32 queue = 0, UINT32 capacity = 16384) {
        Received received;
        received.bytes.assign(capacity, 0);
        UINT32 length = capacity;
        received.status = HuxReceiveDataOnQueue(handle, queue, received.bytes.data(), &length, &received.flags);
        received.bytes.resize(received.status == 0 ? length : 0);
        return received;
    }
};

} // namespace hux_test
