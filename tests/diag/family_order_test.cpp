// The first steps of the families' preconfigured and external loopbacks in
// each family's own order: whether the entry line comes before or after the
// link settings are read, and whether the statistics are cleared before or
// after. The adapter's calls for both are made to log a line of their own,
// so the driver log shows the order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/device_i_calls.h"
#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "machines/machine.h"
#include "module3/diag/quorin_d.h"
#include "module4/diag/mellis_d.h"
#include "module5/diag/zantor_d.h"
#include "os/os_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/driver_log.h"
#include "tests/support/family_node.h"
#include "types/hux_adapter.h"

namespace family_order_test {
namespace {

// Printed by the two wrappers and compared with whole log lines by the test, so both sides must
// use the same text.
constexpr char kLinkRead[] = "link settings read";
constexpr char kCleared[] = "statistics cleared";

// The adapter's own routines, saved by Open before it puts the wrappers in their place. The
// wrappers are plain functions without state and find the way back through these globals.
HUX_GET_LINK_SETTINGS g_get_link = nullptr;
HUX_CLEAR_ADAPTER_STATISTICS g_clear = nullptr;

HUX_STATUS LoggedGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    // The line is written before the real call, so it comes ahead of anything that call logs
    // itself.
    HuxMaskedDebugPrint(0x100000, "%s\n", kLinkRead);
    return g_get_link(Handle, Settings);
}

HUX_STATUS LoggedClearStatistics(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x100000, "%s\n", kCleared);
    return g_clear(Handle);
}

// Takes the place of the PHY, MAC and transceiver loopback slots, so a run gets past them without
// sending a frame. Only the steps before them matter here.
HUX_STATUS Passes(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS*, HUX_LINK_SETTINGS*, UINT16, UINT8*, UINT32*) {
    return HUX_SUCCESS;
}

HUX_STATUS Preconfigured(BREV_ADAPTER_NODE* node) {
    UINT32 stop = 0;
    return node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest(node, 0, &stop);
}

// One external run with nothing plugged in: it fails after its attempts.
template <HUX_STATUS (*Perform)(BREV_ADAPTER_NODE*, UINT32, UINT32, CHAR*, UINT32*), UINT32 Speed>
HUX_STATUS External(BREV_ADAPTER_NODE* node) {
    UINT32 stop = 0;
    CHAR text[1024] = {};
    return Perform(node, Speed, 10, text, &stop);
}

// One run on one board. The name also becomes the last part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct Case {
    const char* name;
    nlohmann::json board;
    HUX_STATUS (*run)(BREV_ADAPTER_NODE*);
    // The line the run logs on entry (NULL: none looked for).
    const char* entry;
    // The first two of the entry line and the two calls' lines.
    std::vector<std::string> first;
};

// The dunmarrow and mellis boards read the link settings first in both kinds of run. The fortygig
// board is the other way round: its entry line or the clearing comes first and the reading second.
const Case kCases[] = {
    {"tengig_preconfigured",
     {{"kind", "dunmarrow"}, {"functions", 1}},
     Preconfigured,
     "_BrevQuorinPreconfiguredLoopbackTest",
     {kLinkRead, "_BrevQuorinPreconfiguredLoopbackTest"}},
    {"fortygig_preconfigured",
     {{"kind", "fortygig"}, {"functions", 1}},
     Preconfigured,
     "Entering _BrevZantorPerformPreconfiguredLoopbackTest",
     {"Entering _BrevZantorPerformPreconfiguredLoopbackTest", kLinkRead}},
    {"queue_pair_preconfigured",
     {{"kind", "mellis"}, {"functions", 1}},
     Preconfigured,
     "_BrevMellisPreconfiguredLoopbackTest",
     {kLinkRead, "_BrevMellisPreconfiguredLoopbackTest"}},
    {"tengig_external",
     {{"kind", "dunmarrow"}, {"functions", 1}},
     External<_BrevQuorinPerformExternalLoopback, 10000>,
     nullptr,
     {kLinkRead, kCleared}},
    {"fortygig_external",
     {{"kind", "fortygig"}, {"functions", 1}},
     External<_BrevZantorPerformExternalLoopback, 0x80>,
     nullptr,
     {kCleared, kLinkRead}},
    {"queue_pair_external",
     {{"kind", "mellis"}, {"functions", 1}},
     External<_BrevMellisPerformExternalLoopback, 10000>,
     nullptr,
     {kLinkRead, kCleared}},
};

class FamilyOrder : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        // The machine is built on the host, so the base class has to set that up first.
        machine = std::make_unique<sim::Machine>(host);
    }
    // The order matters: the adapter list is freed while the driver and the board are still there,
    // and the machine goes last because the base class reaches its bus through MachineBus.
    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Takes the entry by value, since it adds a name and a bus number that must not end up in the
    // shared case table.
    BREV_ADAPTER_NODE* Open(nlohmann::json entry) {
        entry["name"] = "board";
        entry["bus"] = 2;
        std::string error;
        EXPECT_NE(machine->add_board(entry, error), nullptr) << error;
        // The board has to be on the bus before the driver starts, or there would be no adapter to
        // list.
        StartWithDriver();
        BREV_ADAPTER_NODE* node = hux_test::OpenListedNode(&list, 0x80000000u);
        if (node != nullptr) {
            node->DiagFunctions.BrevFuncTestPhyLoopback = Passes;
            node->DiagFunctions.BrevFuncTestMacLoopback = Passes;
            node->DiagFunctions.BrevFuncTestTcvrLoopback = Passes;
            HUX_NDI_FUNCTION_TABLE& table = node->AdapterHandle->NdiFunctions;
            // Both pointers are saved before the table is changed. Saved afterwards, they would
            // hold the wrappers, which would then call themselves without end.
            g_get_link = table.HuxFuncGetLinkSettings;
            g_clear = table.HuxFuncClearAdapterStatistics;
            table.HuxFuncGetLinkSettings = LoggedGetLinkSettings;
            table.HuxFuncClearAdapterStatistics = LoggedClearStatistics;
        }
        return node;
    }

    std::unique_ptr<sim::Machine> machine;
    BREV_ADAPTER_LIST list = nullptr;
};

TEST_P(FamilyOrder, TheFirstStepsComeInTheFamilysOrder) {
    const Case& c = GetParam();
    BREV_ADAPTER_NODE* node = Open(c.board);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(g_get_link, nullptr);
    ASSERT_NE(g_clear, nullptr);
    // Logging is switched on only after the node is open, so lines from opening cannot be taken
    // for first steps. The mask includes 0x100000, the bit the wrappers print under.
    HuxEnableDebugPrint(0x110000);
    (void)c.run(node);
    HuxEnableDebugPrint(0);
    std::vector<std::string> first;
    for (const std::string& line : hux_test::DriverLogMessages(host)) {
        // Collecting stops at two lines, so later readings and clearings in the same run do not
        // count. A case without an entry line compares only with the two wrappers' texts.
        if (first.size() < 2 && (line == kLinkRead || line == kCleared || (c.entry != nullptr && line == c.entry)))
            first.push_back(line);
    }
    EXPECT_EQ(first, c.first);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace family_order_test
