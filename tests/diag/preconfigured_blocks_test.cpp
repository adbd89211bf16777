// The preconfigured loopback of each family that offers one, through its
// slot on its own board, with the family's loopback test slots replaced by
// one that keeps the block it is handed: the block each family runs, where
// it departs from the framework's standard loopback block (the block of the
// framework's own preconfigured loopback), and the loopback each family
// takes for the caller's flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/device_i_calls.h"
#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/family_node.h"

namespace preconfigured_blocks_test {
namespace {

// The loopback test slots a preconfigured run reaches.
enum Reached : unsigned { kLoopback = 16, kPhy = 17, kMac = 19, kTransceiver = 21 };

struct SlotRun {
    unsigned slot;
    BREV_TXRX_PARAMETERS block;
};
std::vector<SlotRun> g_runs;

template <unsigned Slot>
HUX_STATUS Keep(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS*, UINT16, UINT8*, UINT32*) {
    g_runs.push_back({Slot, *Parameters});
    return HUX_SUCCESS;
}

HUX_STATUS KeepLoopback(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS*, UINT16, UINT8*,
                        UINT32*, UINT32) {
    g_runs.push_back({kLoopback, *Parameters});
    return HUX_SUCCESS;
}

// What a family's block gives that differs between the families; every
// other field is the same for all of them: 1,008-byte random diagnostic
// frames of random data, every frame confirmed and its data verified,
// counters cleared, a hardware error (one allowed) or a bad write-back
// stops the run, the adapter reset.
struct Block {
    UINT64 frames;
    UINT32 min_size;
    UINT32 max_size;
    UINT32 missing;
    BOOLEAN continue_on_missing;
    BOOLEAN accept_broadcast;
};

BREV_TXRX_PARAMETERS FamilyBlock(const Block& b) {
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = b.frames;
    p.PacketSize = 1008;
    p.MinRandomPacketSize = b.min_size;
    p.MaxRandomPacketSize = b.max_size;
    p.HwStatErrorThreshold = 1;
    p.DiagTestMaxMissingPackets = b.missing;
    p.PacketFormat = 0xFF020001u;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = TRUE;
    p.StopOnDescWbError = TRUE;
    p.ConfirmEveryTransmit = TRUE;
    p.ContinueOnMissingPacket = b.continue_on_missing;
    p.AcceptBroadcastPackets = b.accept_broadcast;
    p.GenerateRandomPacketData = TRUE;
    p.GenerateRandomPayloadData = TRUE;
    p.GenerateRandomPacketSize = TRUE;
    p.StopOnHwStatError = TRUE;
    p.VerifyReceiveData = TRUE;
    p.DontResetAdapter = FALSE;
    return p;
}

// The framework's TSO test block: the standard loopback block with
// segmentation frames of 64 bytes up to the adapter's largest, no data
// compared, the adapter not reset, the segmentation offload on.
BREV_TXRX_PARAMETERS TsoBlock(UINT32 max_size) {
    BREV_TXRX_PARAMETERS p = FamilyBlock({50000, 64, max_size, 0, TRUE, FALSE});
    p.PacketFormat = 0xFF060001u;
    p.PacketVerifyPercentage = 0;
    p.DontResetAdapter = TRUE;
    p.EnableOffloads = HUX_OFFLOAD_TSO;
    return p;
}

// 50,000 frames of 64 to 4,096 bytes, up to ten missing, a missing frame
// not passed over.
constexpr Block kWide = {50000, 64, 4096, 10, FALSE, FALSE};
constexpr const char* kWideDeparts =
    "MinRandomPacketSize MaxRandomPacketSize DiagTestMaxMissingPackets ContinueOnMissingPacket ";

struct Family {
    const char* name;
    nlohmann::json board;
    Block block;
    // The fields in which the family's block departs from the framework's
    // standard loopback block.
    const char* departs;
    // Runs of one call (the gigabit family makes two passes on MAC types
    // above 10).
    size_t runs;
    // The slot the flag clear and the flag 1 reach.
    unsigned mac;
    unsigned phy;
    // Flag 1 is the segmentation flag: the framework's TSO test runs.
    bool tso = false;
};

const Family kFamilies[] = {
    {"gigabit", {{"kind", "gigabit"}, {"functions", 1}}, kWide, kWideDeparts, 2, kMac, kPhy},
    // MAC type 53: the chipset variant, one pass, frames up to 1,024 bytes,
    // the PHY loopback on any media.
    {"gigabit_chipset",
     {{"kind", "chipset"}},
     {50000, 64, 1024, 10, FALSE, FALSE},
     "MinRandomPacketSize DiagTestMaxMissingPackets ContinueOnMissingPacket ",
     1,
     kMac,
     kPhy},
    // MAC type 3 on fibre: one pass, the flag runs the transceiver loopback.
    {"gigabit_fibre", {{"kind", "legacy-gigabit"}, {"device_id", "1001"}}, kWide, kWideDeparts, 1, kMac, kTransceiver},
    // The board's media is not copper: the flag runs the transceiver
    // loopback.
    {"tengig", {{"kind", "dunmarrow"}, {"functions", 1}}, kWide, kWideDeparts, 1, kMac, kTransceiver},
    {"fortygig", {{"kind", "fortygig"}, {"functions", 1}}, kWide, kWideDeparts, 1, kMac, kPhy},
    // The two outside vendors' PHYs (the board's default is the first) run
    // the MAC loopback for the flag too.
    {"hundred_meg",
     {{"kind", "fennic"}},
     {10000, 100, 1510, 10, TRUE, FALSE},
     "PacketsToSend MaxRandomPacketSize DiagTestMaxMissingPackets ",
     1,
     kMac,
     kMac},
    {"hundred_meg_second_vendor",
     {{"kind", "fennic"}, {"phy_id", "004DD061"}},
     {10000, 100, 1510, 10, TRUE, FALSE},
     "PacketsToSend MaxRandomPacketSize DiagTestMaxMissingPackets ",
     1,
     kMac,
     kMac},
    {"hundred_meg_other_phy",
     {{"kind", "fennic"}, {"phy_id", "02A80380"}},
     {10000, 100, 1510, 10, TRUE, FALSE},
     "PacketsToSend MaxRandomPacketSize DiagTestMaxMissingPackets ",
     1,
     kMac,
     kPhy},
    {"queue_pair",
     {{"kind", "mellis"}, {"functions", 1}},
     {50000, 64, 1024, 10, FALSE, TRUE},
     "MinRandomPacketSize DiagTestMaxMissingPackets ContinueOnMissingPacket AcceptBroadcastPackets ",
     1,
     kMac,
     kPhy},
    // Every run is the switch loopback in the node's preferred mode.
    {"switch", {{"kind", "switch"}}, kWide, kWideDeparts, 1, kLoopback, kLoopback, true},
};

class PreconfiguredBlocks : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        g_runs.clear();
    }
    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    BREV_ADAPTER_NODE* Open(nlohmann::json entry) {
        entry["name"] = "board";
        entry["bus"] = 2;
        std::string error;
        EXPECT_NE(machine->add_board(entry, error), nullptr) << error;
        StartWithDriver();
        BREV_ADAPTER_NODE* node = hux_test::OpenListedNode(&list, 0x80000000u);
        if (node != nullptr) {
            node->DiagFunctions.BrevFuncTestLoopback = KeepLoopback;
            node->DiagFunctions.BrevFuncTestPhyLoopback = Keep<kPhy>;
            node->DiagFunctions.BrevFuncTestMacLoopback = Keep<kMac>;
            node->DiagFunctions.BrevFuncTestTcvrLoopback = Keep<kTransceiver>;
        }
        return node;
    }

    std::unique_ptr<sim::Machine> machine;
    BREV_ADAPTER_LIST list = nullptr;
};

TEST_P(PreconfiguredBlocks, EachFamilyRunsItsBlockInTheLoopbackItPicks) {
    const Family& family = GetParam();
    BREV_ADAPTER_NODE* node = Open(family.board);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest, nullptr);
    const BREV_TXRX_PARAMETERS block = FamilyBlock(family.block);
    BREV_TXRX_PARAMETERS standard{};
    _BrevSetStandardLoopbackPreset(&standard);
    EXPECT_EQ(hux_test::BlockDifferences(block, standard), family.departs);

    for (const UINT32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        g_runs.clear();
        UINT32 stop = 0;
        EXPECT_EQ(node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest(node, flag, &stop), 0u);
        BREV_TXRX_PARAMETERS expected = block;
        size_t runs = family.runs;
        if (flag == 1 && family.tso) {
            UINT32 max_size = 0;
            ASSERT_EQ(HuxGetMaxPacketSize(node->AdapterHandle, &max_size), 0u);
            expected = TsoBlock(max_size);
            runs = 1;
        }
        ASSERT_EQ(g_runs.size(), runs);
        for (const SlotRun& run : g_runs) {
            EXPECT_EQ(run.slot, flag == 1 ? family.phy : family.mac);
            EXPECT_EQ(hux_test::BlockDifferences(run.block, expected), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PreconfiguredBlocks, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

} // namespace
} // namespace preconfigured_blocks_test
