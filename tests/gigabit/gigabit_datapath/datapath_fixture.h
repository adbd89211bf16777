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
#include "tests/support/frames.h"

namespace hux_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000;

class GigabitDataPathTest : public GigabitMachineTest, public FrameHelpers<ReceiveRoad::Data> {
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

    static HUX_TARSK_INTERFACE* Module(HUX_ADAPTER_HANDLE handle) { return _HuxOmbrelInterface(handle); }

    // The station address of a function: what receive address 0 holds.
    static std::array<uint8_t, 6> StationAddress(sim::GigabitBoard& board) {
        const uint32_t low = board.registers().get(sim::GigabitBoard::kRal0);
        const uint32_t high = board.registers().get(sim::GigabitBoard::kRah0);
        return {static_cast<uint8_t>(low),       static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low >> 16),
                static_cast<uint8_t>(low >> 24), static_cast<uint8_t>(high),     static_cast<uint8_t>(high >> 8)};
    }
};

} // namespace hux_test
