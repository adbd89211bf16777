// Chip-layer tests on a board of any 10-gigabit generation: the board model
// posing as the generation of a device id (with that generation's factory
// NVM image), behind a test adapter's register window, and a fresh
// chip-layer record carrying its PCI identity.
#pragma once

#include <functional>
#include <memory>

#include "models/tengig/tengig_variants.h"
#include "quorin_fixture.h"

namespace quorin_test {

class QuorinGenerationTest : public QuorinBoardTest {
  protected:
    // A board of `device_id`'s generation; `adjust` may change its
    // configuration first.
    void MakeGeneration(UINT16 device_id, const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        sim::TengigBoardConfig config = sim::TengigConfigFor(device_id);
        if (adjust)
            adjust(config);
        adapter.reset();
        board = sim::MakeTengigBoard(config);
        CurrentBoard() = board.get();
        adapter = std::make_unique<hux_test::TestAdapter>(host, board);
        ResetRecord();
    }

    // The board and the record set up as the adapter module's open does:
    // the shared-code set-up, the PHY set-up, the PF mailbox parameters.
    INT32 OpenGeneration(UINT16 device_id, const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        MakeGeneration(device_id, adjust);
        const INT32 status = quorin_init_shared_code(&hw);
        if (hw.phy.ops.init != nullptr)
            (void)hw.phy.ops.init(&hw);
        return status;
    }
};

} // namespace quorin_test
