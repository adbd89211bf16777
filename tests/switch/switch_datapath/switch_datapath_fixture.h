// The switch data path's tests: a switch board of the machine kind "switch"
// (two port functions and a VF, MAC 56:34:12:9A:78:56), the library
// started on it with the driver stand-in, a function opened by its location
// for transmit and receive and started, with both units on.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine_switch.h"
#include "plimsk_api.h"
#include "plimsk_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/frames.h"

namespace switch_datapath_test {

inline constexpr UINT32 kFullFlags = 0xE0000000u; // transmit and receive, NVM and flash access
inline constexpr std::array<uint8_t, 6> kPfStation = {0x56, 0x34, 0x12, 0x9A, 0x78, 0x56};

class SwitchDatapathTest : public hux_test::SimMachineTest {
  protected:
    static constexpr unsigned kPf0 = 0, kPf1 = 1, kVf = 2;

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    void Build() {
        machine = std::make_unique<sim::Machine>(host);
        const nlohmann::json entry = {{"kind", "switch"}, {"name", "sw"}, {"bus", 4},
                                      {"functions", 2},   {"vf", true},   {"mac", "56:34:12:9A:78:56"}};
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
        ASSERT_NE(board, nullptr) << error;
    }

    // The board built and the library started with the driver.
    void StartSwitch() {
        if (machine == nullptr)
            Build();
        StartWithDriver();
    }

    // A function opened for transmit and receive, started, its units on
    // and, with `loopback`, in switch loopback (mode 6 through the link
    // reset).
    HUX_ADAPTER_HANDLE OpenStarted(unsigned function, bool loopback = true, HUX_TX_MODE mode = HUX_TX_MODE_PULL) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(board->functions().at(function), &handle, kFullFlags), 0u);
        if (handle == nullptr)
            return nullptr;
        if (mode != HUX_TX_MODE_PULL) {
            EXPECT_EQ(HuxSetTxMode(handle, mode), 0u);
        }
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        hux_test::EnableTransmitAndReceive(handle);
        if (loopback) {
            HUX_LINK_SETTINGS settings = handle->LinkSettings;
            settings.LoopbackMode = HUX_LOOPBACK_MODE_SWITCH;
            EXPECT_EQ(HuxResetLink(handle, &settings, nullptr), 0u);
        }
        return handle;
    }

    sim::SwitchBoard& Model(unsigned function) { return *board->registers.at(function); }
    static HUX_PLIMSK_INTERFACE* Interface(HUX_ADAPTER_HANDLE handle) { return _HuxPlimskInterface(handle); }

    // No DMA access of the function's model was refused.
    void ExpectNoDmaFault(unsigned function) {
        EXPECT_TRUE(Model(function).dma().refusals().empty());
        EXPECT_EQ(Model(function).rings().counters().refusals, 0u);
    }

    // One frame sent (and confirmed) on queue 0 and taken back from the
    // receive queue, with its 32-byte descriptor.
    struct Received {
        HUX_STATUS status = 0;
        UINT32 flags = 0;
        std::vector<uint8_t> bytes;
        std::array<UINT32, 8> descriptor{};
    };
    static Received Receive(HUX_ADAPTER_HANDLE handle, UINT32 queue = 0, UINT32 capacity = 16384) {
        Received received;
        received.bytes.assign(capacity, 0);
        UINT32 length = capacity;
        received.status = HuxReceiveDataAndDescriptorOnQueue(handle, queue, received.bytes.data(), &length,
                                                             &received.flags, received.descriptor.data());
        received.bytes.resize(received.status == 0 ? length : 0);
        return received;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::SwitchMachineBoard* board = nullptr;
};

} // namespace switch_datapath_test
