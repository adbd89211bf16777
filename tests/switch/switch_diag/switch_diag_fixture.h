// The switch family's diagnostics: a switch board of the machine kind
// "switch" (one port function, with BAR4 permission unless asked
// otherwise), the library started on it with the driver stand-in, and the
// function listed and opened through the diagnostic framework as the
// programs open adapters.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "diag/engines/brevsteering.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_nvm.h"
#include "module6/diag/plimsk_d.h"
#include "plimsk_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/family_node.h"

namespace switch_diag_test {

inline constexpr UINT32 kFullFlags = 0xE0000000u; // transmit and receive, NVM and flash access

using hux_test::Fn;
using hux_test::Slot;
using hux_test::SupportedTests;
using hux_test::TestList;

// A parameter block for a short verified loopback run.
inline BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 size = 256) { return hux_test::LoopbackBlock(frames, size); }

class SwitchDiagTest : public hux_test::SimMachineTest {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // The board (entry fields beyond the defaults), its flash holding
    // `layout`'s image, the library started and the function's node opened.
    BREV_ADAPTER_NODE* OpenNode(nlohmann::json fields = nlohmann::json::object(),
                                const sim::SwitchNvmLayout& layout = {}) {
        machine = std::make_unique<sim::Machine>(host);
        nlohmann::json entry = {{"kind", "switch"}, {"name", "sw"}, {"bus", 4}, {"mac", "56:34:12:9A:78:56"}};
        entry.update(fields);
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        LoadFlash(sim::SwitchNvmImage(layout));
        StartWithDriver();
        return hux_test::OpenListedNode(&list, kFullFlags);
    }

    void LoadFlash(const std::vector<uint8_t>& image) {
        std::vector<uint8_t>& bytes = board->spi->bytes();
        std::fill(bytes.begin(), bytes.end(), 0xFF);
        std::copy(image.begin(), image.end(), bytes.begin());
    }

    sim::SwitchBoard& Model() { return *board->registers.at(0); }
    sim::PciFunction& Function() { return *machine->bus().find(board->functions().at(0)); }

    std::unique_ptr<sim::Machine> machine;
    sim::SwitchMachineBoard* board = nullptr;
    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

} // namespace switch_diag_test
