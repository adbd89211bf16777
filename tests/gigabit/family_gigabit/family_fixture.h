// A machine with one gigabit board of any kind, listed and opened through
// the framework as the programs do, for the gigabit family's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/family_node.h"

namespace family_gigabit {

inline constexpr UINT32 kFullFlags = 0x80000000u;

class FamilyTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Adds a board from its machine entry ("name" and "bus" filled in).
    sim::Board* Add(nlohmann::json entry) {
        if (!entry.contains("name"))
            entry["name"] = "board";
        if (!entry.contains("bus"))
            entry["bus"] = 2;
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return board;
    }

    // Starts the library, lists the boards and opens the first node.
    BREV_ADAPTER_NODE* Open(UINT32 flags = hux_test::kToolFlags, UINT32 index = 0) {
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags, index);
    }

    UINT32 MacType(BREV_ADAPTER_NODE* node) { return HuxGetMacType(node->AdapterHandle) & 0xFFFFu; }

    std::unique_ptr<sim::Machine> machine;
    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

} // namespace family_gigabit
