// Gigabit boards listed and opened through the diagnostic framework for the
// family's feature tests: the Quarrin board (type 65), a 0x10A7 board with a
// circuit breaker (type 60) and the SR-IOV 0x10C9 board (type 62).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "module0/diag/ombrel_d_features.h"
#include "machines/machine_chipset.h"
#include "tests/module0/ombrel_fixture.h"
#include "tests/support/family_node.h"

namespace family_gigabit2 {

inline constexpr UINT32 kTxRx = 0x80000000u;

class FamilyTest : public hux_test::GigabitMachineTest {
  protected:
    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        GigabitMachineTest::TearDown();
    }

    // Adds one board, starts the library and opens the node of function 0.
    BREV_ADAPTER_NODE* OpenBoard(nlohmann::json entry, UINT32 flags = hux_test::kToolFlags) {
        std::string error;
        sim::Board* added = machine->add_board(entry, error);
        EXPECT_NE(added, nullptr) << error;
        board = dynamic_cast<sim::GigabitServerBoard*>(added);
        if (before_start && board != nullptr)
            before_start(*board);
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags);
    }

    BREV_ADAPTER_NODE* OpenQuarrin(UINT32 flags = hux_test::kToolFlags) {
        return OpenBoard({{"kind", "quarrin"}, {"name", "quarrin"}, {"bus", 2}, {"functions", 1}}, flags);
    }

    sim::GigabitBoard& Function0() { return *board->registers.front(); }

    std::function<void(sim::GigabitServerBoard&)> before_start;
    sim::GigabitServerBoard* board = nullptr;
    BREV_ADAPTER_LIST list = nullptr;
};

} // namespace family_gigabit2
