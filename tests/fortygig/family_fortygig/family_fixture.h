// 40-gigabit boards listed and opened through the diagnostic framework as
// the programs open adapters, for the family's own tests: 0000:05:00.0 is
// the board under test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "models/parts/spi_flash.h"
#include "module5/diag/zantor_d.h"
#include "tests/module5/module5_fixture.h"
#include "tests/support/family_node.h"

namespace family_fortygig_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000u;
inline constexpr UINT32 kToolFlags = 0x60000000u;
// Transmit and receive, NVM, flash, from the driver, and the promiscuous
// start (the loopback frames go to the broadcast address).
inline constexpr UINT32 kFullFlags = 0xF1000000u;

using hux_test::Fn;
using hux_test::Slot;
using hux_test::SupportedTests;
using hux_test::TestList;

// A parameter block for a short verified loopback run, broadcast frames
// accepted.
inline BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 size = 256) {
    BREV_TXRX_PARAMETERS p = hux_test::LoopbackBlock(frames, size);
    p.AcceptBroadcastPackets = TRUE;
    return p;
}

class ZantorFamilyTest : public module5_test::Module5MachineTest {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        Module5MachineTest::TearDown();
    }

    // The board at 05:00.0 made ready by `prepare`, the library started, the
    // adapters listed and the board's node opened with `flags`.
    BREV_ADAPTER_NODE* OpenNode(const sim::FortygigBoardConfig& config = {}, UINT32 flags = kFullFlags,
                                const std::function<void(sim::FortygigBoard&)>& prepare = {},
                                std::vector<uint16_t> image = {}) {
        if (msi) {
            // The fixture's placement with an MSI capability besides MSI-X.
            board = MakeBoard(config, std::move(image));
            sim::FortygigPlacement placement;
            placement.address = kBoard;
            placement.registers = 0xE0000000ull;
            placement.msix = 0xE0800000ull;
            placement.msi = true;
            sim::AddFortygigFunction(*bus, placement, board);
            boards[kBoard.key()] = board;
        } else {
            board = AddBoard(kBoard, config, std::move(image));
        }
        if (prepare)
            prepare(*board);
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags);
    }

    // The same with a flash of `bytes` behind the board's window.
    BREV_ADAPTER_NODE* OpenFlashNode(std::vector<uint8_t> bytes, const sim::FortygigBoardConfig& config = {},
                                     UINT32 flags = kFullFlags) {
        sim::SpiFlashChip chip;
        chip.manufacturer = 0x20;
        chip.memory_type = 0xBB;
        chip.capacity = 0x17;
        chip.size = 0x800000;
        flash = std::make_shared<sim::SpiFlash>(chip);
        flash->bytes() = std::move(bytes);
        flash->bytes().resize(chip.size, 0xFF);
        board = MakeBoard(config);
        sim::FortygigPlacement placement;
        placement.address = kBoard;
        placement.registers = 0xE0000000ull;
        placement.msix = 0xE1000000ull;
        placement.flash = flash;
        sim::AddFortygigFunction(*bus, placement, board);
        boards[kBoard.key()] = board;
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags);
    }

    static zantor_hw* HwOf(BREV_ADAPTER_NODE* node) { return Hw(node->AdapterHandle); }

    // OpenNode puts an MSI capability on the function.
    bool msi = false;
    std::shared_ptr<sim::FortygigBoard> board;
    std::shared_ptr<sim::SpiFlash> flash;
    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

} // namespace family_fortygig_test
