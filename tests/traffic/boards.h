// The board models the traffic tests run on: a four-function Quarrin board
// whose ports a test cables to each other or to far ends, and the
// 10-gigabit Dunmarrow Flat pair with its functions cabled to each other.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "machines/machine_cabled.h"
#include "machines/machine_dunmarrow.h"
#include "machines/machine_gigabit.h"
#include "models/wire/traffic_far_end.h"
#include "models/wire/wire_cable.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/located_node.h"

namespace traffic_test {

inline constexpr UINT32 kTxRx = 0x80000000u;
inline const sim::MacAddress kFarMac = {0x02, 0xFA, 0x00, 0x00, 0x00, 0x27};

// Virtual milliseconds since `start_ns`.
inline uint64_t MsSince(const sim::SimHost& host, uint64_t start_ns) { return (host.now_ns() - start_ns) / 1'000'000; }

class BoardTest : public hux_test::SimMachineTest {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        far.reset();
        nodes.clear();
        SimMachineTest::TearDown();
        pair.reset();
        cabled.pair.reset();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Starts the library on a machine of `board`'s functions (none of the
    // tests looks at the adapter list, so their nodes are opened by
    // location).
    void StartOn(const sim::Board& board, UINT32 functions) {
        ASSERT_EQ(board.functions().size(), functions);
        addresses = board.functions();
        StartWithDriver();
    }

    // The node of function n, opened for transmit and receive; a second
    // open of the same function opens its node again.
    BREV_ADAPTER_NODE* Open(UINT32 function) {
        EXPECT_LT(function, addresses.size());
        if (function >= addresses.size())
            return nullptr;
        hux_test::LocatedNode& node = nodes[function];
        if (node != nullptr) {
            EXPECT_EQ(BrevInitializeAdapter(kTxRx, node.get()), 0u);
            return node.get();
        }
        node = hux_test::OpenLocatedNode(addresses[function], kTxRx);
        EXPECT_NE(node, nullptr);
        return node.get();
    }

    static HUX_STATUS SetLoopback(BREV_ADAPTER_NODE* node, HUX_LOOPBACK_MODE mode) {
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        settings.AutoNegEnabled = TRUE;
        settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
        settings.LoopbackMode = mode;
        return HuxResetLink(node->AdapterHandle, &settings, nullptr);
    }

    std::unique_ptr<sim::Machine> machine;
    std::vector<sim::PciAddress> addresses;
    std::map<UINT32, hux_test::LocatedNode> nodes;
    sim::Cable cable{&host};
    std::unique_ptr<sim::WireCableEnd> far;
    std::unique_ptr<sim::CabledPair> pair;
    sim::CabledBoard cabled;
    UINT32 stop = 0;
};

class QuarrinTest : public BoardTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        nlohmann::json entry = {{"kind", "quarrin"}, {"name", "board"}, {"bus", 2}, {"functions", 4}};
        board = static_cast<sim::GigabitServerBoard*>(machine->add_board(entry, error));
        ASSERT_NE(board, nullptr) << error;
        StartOn(*board, 4);
    }

    // A function's port through the fixture's cable to a far end.
    void CableTo(UINT32 function, sim::CableEnd& end) {
        far = std::make_unique<sim::WireCableEnd>(board->registers[function]->wire(), cable);
        cable.plug(*far, end);
    }
    // Two functions' ports cabled to each other.
    void Pair(UINT32 a, UINT32 b) {
        pair = std::make_unique<sim::CabledPair>(board->registers[a]->wire(), board->registers[b]->wire(), &host);
    }

    sim::GigabitServerBoard* board = nullptr;
};

class DunmarrowTest : public BoardTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        cabled = sim::add_cabled_dunmarrow(*machine, 4, error);
        ASSERT_NE(cabled.pair, nullptr) << error;
        StartOn(*cabled.board, 2);
    }
    sim::Cable& Wire() { return cabled.cable(); }
    void Replug() { Wire().plug(cabled.pair->first, cabled.pair->second); }
};

} // namespace traffic_test
