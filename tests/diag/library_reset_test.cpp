// The library's test reset ends a run as a process ends: what one run left
// in the diagnostic framework's process-wide lists and in the modules'
// process-wide virtual-function state is gone in the next run, so that no
// case sees what an earlier case of its process did.
#include <gtest/gtest.h>

#include <memory>

#include "diag/brevapi.h"
#include "host/sim_physical.h"
#include "module0/ombrel_i.h"
#include "module3/quorin_i.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace {

class LibraryResetTest : public hux_test::StartedLibraryTest {
  protected:
    // The run ends and a new one starts, as the next process would.
    void NextRun() {
        ASSERT_EQ(Stop(), 0u);
        HuxResetLibraryForTest();
        ASSERT_EQ(Start(), 0u);
    }
};

TEST_F(LibraryResetTest, TheUserFilterAndTheMultiAdapterListEndWithTheRun) {
    BREV_USER_ADAPTER_FILTER first[1] = {{0x8086, 0x1521, BREV_FILTER_ANY, BREV_FILTER_ANY}};
    ASSERT_EQ(BrevSetUserAdapterFilter(first, 1), 0u);
    BREV_ADAPTER_NODE node{};
    UINT8 mac[6] = {0x02, 0, 0, 0, 0, 1};
    ASSERT_EQ(BrevAddAdapterToTxRxList(&node, mac, 1), 0u);
    ASSERT_EQ(BrevGetAdapterMultiTxrxListSize(), 1u);
    NextRun();
    // A filter of the same size is taken, as in a fresh process (the
    // framework refuses one of the installed filter's size), and the list
    // names no node of the earlier run.
    BREV_USER_ADAPTER_FILTER second[1] = {{0x8086, 0x10F8, BREV_FILTER_ANY, BREV_FILTER_ANY}};
    EXPECT_EQ(BrevSetUserAdapterFilter(second, 1), 0u);
    EXPECT_EQ(BrevGetAdapterMultiTxrxListSize(), 0u);
    EXPECT_EQ(BrevGetAdapterMultiTxrxList()[0].Node, nullptr);
    EXPECT_EQ(BrevFreeUserAdapterFilter(), 0u);
}

TEST_F(LibraryResetTest, AVirtualFunctionsFirstLinkChangeQuestionAnswersTrueInEveryRun) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        {
            // The gigabit module's VF slot reads the VF's status register and
            // answers from the process-wide flag.
            hux_test::TestAdapter vf(host, std::make_shared<sim::RegisterFile>(), 0xFEB00000, 0x4000);
            EXPECT_EQ(_HuxOmbrelVirtHasLinkChanged(vf.handle()), TRUE);
            EXPECT_EQ(_HuxOmbrelVirtHasLinkChanged(vf.handle()), FALSE);
        }
        // The 10-gigabit module's flag and its count of enabled VFs.
        EXPECT_EQ(Global_QuorinVirtLinkChanged, TRUE);
        EXPECT_EQ(Global_QuorinVfCount, 0u);
        Global_QuorinVirtLinkChanged = FALSE;
        Global_QuorinVfCount = 3;
        NextRun();
    }
}

} // namespace
