// A Quarrin board on the simulated machine, listed and opened through the
// framework as the programs do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "diag/brevapi.h"
#include "machines/machine_gigabit.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/family_node.h"

namespace engines_test {

class QuarrinNodeTest : public hux_test::SimMachineTest {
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

    // A one-function Quarrin board on bus 2, its node opened with `flags`.
    BREV_ADAPTER_NODE* OpenQuarrin(UINT32 flags = hux_test::kToolFlags) {
        std::string error;
        nlohmann::json entry = {{"kind", "quarrin"}, {"name", "board"}, {"bus", 2}, {"functions", 1}};
        auto* added = machine->add_board(entry, error);
        EXPECT_NE(added, nullptr) << error;
        board = static_cast<sim::GigabitServerBoard*>(added);
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags);
    }

    std::unique_ptr<sim::Machine> machine;
    sim::GigabitServerBoard* board = nullptr;
    BREV_ADAPTER_LIST list = nullptr;
};

} // namespace engines_test
