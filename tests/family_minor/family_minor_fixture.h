// The minor families' boards (100-megabit, first 10-gigabit, queue-pair)
// listed and opened through the diagnostic framework as the programs open
// adapters, for the families' own tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "tests/support/family_node.h"
#include "tests/module1/module1_fixture.h"
#include "tests/module2/module2_fixture.h"
#include "tests/module4/module4_fixture.h"

namespace family_minor_test {

inline constexpr UINT32 kTxRxFlags = 0x80000000u;
inline constexpr UINT32 kToolFlags = 0x60000000u;
inline constexpr UINT32 kFullFlags = 0xE0000000u; // transmit and receive, NVM and flash

using hux_test::Fn;
using hux_test::Slot;
using hux_test::SupportedTests;
using hux_test::TestList;

// A parameter block for a short verified loopback run.
inline BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 size = 256) { return hux_test::LoopbackBlock(frames, size); }

// A 100-megabit board opened through the framework.
class FennicFamilyTest : public module1_test::Module1Test {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        Module1Test::TearDown();
    }

    BREV_ADAPTER_NODE* OpenNode(const sim::FennicBoardConfig& config = {}, UINT32 flags = kFullFlags,
                                const std::function<void(sim::FennicBoard&)>& prepare = {}) {
        StartBoard(config, prepare);
        return hux_test::OpenListedNode(&list, flags);
    }

    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

// A first 10-gigabit board opened through the framework.
class SorvelFamilyTest : public module2_test::Module2Test {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        Module2Test::TearDown();
    }

    BREV_ADAPTER_NODE* OpenNode(const sim::SorvelBoardConfig& config = {}, UINT32 flags = kFullFlags,
                                const std::function<void(sim::SorvelBoard&)>& prepare = {}) {
        AddBoard(config);
        if (prepare)
            prepare(*board);
        StartWithDriver();
        return hux_test::OpenListedNode(&list, flags);
    }

    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

// A queue-pair board of one function opened through the framework.
class MellisFamilyTest : public module4_test::Module4Test {
  protected:
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        Module4Test::TearDown();
    }

    // Port 0 of a board whose ports carry PHY kind `phy` (4: the PHY with
    // its own loopback, 1: CX4), its NVM changed by `change`.
    BREV_ADAPTER_NODE* OpenNode(uint8_t phy = 4, UINT32 flags = kTxRxFlags,
                                const std::function<void(std::vector<uint16_t>&)>& change = {}) {
        sim::QueuePairBoardConfig config = module4_test::WithPhys(phy, phy);
        config.functions = 1;
        std::vector<uint16_t> nvm = sim::BuildQueuePairNvm(config.nvm);
        if (change)
            change(nvm);
        StartBoard(config, {}, nvm);
        return hux_test::OpenListedNode(&list, flags);
    }

    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

} // namespace family_minor_test
