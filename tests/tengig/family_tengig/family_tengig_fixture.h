// A 10-gigabit board of a chosen PCI device id at 04:00.0, listed and
// opened through the diagnostic framework as the programs open adapters,
// for the family's own tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "models/tengig/tengig_variants.h"
#include "module3/diag/quorin_d.h"
#include "tests/module3/module3_fixture.h"
#include "tests/support/family_node.h"

namespace family_tengig_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000u;
using module3_test::kToolFlags;

// Word 0 of a configured NVM: the signature bits 7-6 = 01 and, for an SPI
// EEPROM, the size exponent in bits 8-11; the checksum repaired.
inline void ConfigureWordZero(sim::TengigBoard& board, uint16_t exponent) {
    std::vector<uint16_t>& image = board.nvm();
    image[0] = static_cast<uint16_t>(0x0040 | exponent << 8);
    sim::TengigNvmFixChecksumFor(board.generation(), image, board.config().eeprom_words);
}

class TengigFamilyTest : public module3_test::Module3MachineTest {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        Module3MachineTest::TearDown();
    }

    // A board of `device` (its generation's configuration, changed by
    // `adjust`), made ready by `prepare` before the library starts, its
    // node opened with `flags`.
    BREV_ADAPTER_NODE* OpenNode(uint16_t device, UINT32 flags = kTxRxFlags,
                                const std::function<void(sim::TengigBoardConfig&)>& adjust = {},
                                const std::function<void(sim::TengigBoard&)>& prepare = {}) {
        sim::TengigBoardConfig config = sim::TengigConfigFor(device);
        if (adjust)
            adjust(config);
        board_ = Place(kBoard, sim::MakeTengigBoard(config));
        if (prepare)
            prepare(*board_);
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags);
    }

    static quorin_hw* Hw(BREV_ADAPTER_NODE* node) { return &Interface(node->AdapterHandle)->Shared; }

    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

} // namespace family_tengig_test
