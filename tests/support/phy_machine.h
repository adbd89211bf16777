// A machine for the PHY test-mode and cable tests: boards added from their
// machine entries, the library started once with the driver stand-in, and
// nodes opened by location (no adapter list, no extra bus scans). Header-
// only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/located_node.h"

namespace hux_test {

inline constexpr UINT32 kFullSetUpFlags = 0x80000000u;

class PhyMachineTest : public SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        nodes_.clear();
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Adds a board from its machine entry ("name" and "bus" filled in).
    sim::Board* Add(nlohmann::json entry) {
        if (!entry.contains("name"))
            entry["name"] = "board" + std::to_string(boards_);
        if (!entry.contains("bus"))
            entry["bus"] = 2 + boards_;
        ++boards_;
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return board;
    }

    // Opens the function on `bus` (device 0) with the flags; the node stays
    // open until the test ends. The library starts at the first open.
    // `plain`: the node made from the plain slot word (OpenLocatedNode).
    BREV_ADAPTER_NODE* OpenAt(uint8_t bus, uint8_t function = 0, UINT32 flags = kFullSetUpFlags, bool plain = false) {
        if (!started_) {
            StartWithDriver();
            started_ = true;
        }
        LocatedNode node = OpenLocatedNode(sim::PciAddress::at(bus, 0, function), flags, plain);
        EXPECT_NE(node, nullptr);
        BREV_ADAPTER_NODE* raw = node.get();
        if (node != nullptr)
            nodes_.push_back(std::move(node));
        return raw;
    }

    std::unique_ptr<sim::Machine> machine;

  private:
    int boards_ = 0;
    bool started_ = false;
    std::vector<LocatedNode> nodes_;
};

} // namespace hux_test
