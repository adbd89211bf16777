// The gigabit loopback tests' remaining paths on the board models: the
// preconfigured test forcing MAC loopback on an SGMII port with a fibre
// module, the extended test's TSO pass, and the first silicon of MAC type
// 68 sending 1024-byte frames on transmit queue 0. The server boards are
// FPGA parts (device 0xF0F8, MAC type 65), whose preconfigured passes send
// 500 frames each.
#include <vector>

#include "diag/engines/brevengines.h"
#include "family_fixture.h"
#include "machines/machine_chipset.h"
#include "machines/machine_gigabit.h"
#include "module0/diag/ombrel_d_loopback.h"
#include "ombrel_i.h"

namespace {

using family_gigabit::FamilyTest;
using family_gigabit::kFullFlags;

constexpr UINT32 kFpgaFrames = 500;
constexpr uint32_t kLinkModeSgmii = 2u << 22;

class FpgaLoopback : public FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenFpga(bool sgmii_fibre = false) {
        board = static_cast<sim::GigabitServerBoard*>(
            Add({{"kind", "gigabit"}, {"device_id", "F0F8"}, {"functions", 1}, {"wire", "loopback"}}));
        if (sgmii_fibre) {
            // CTRL_EXT in SGMII mode without an MDIO PHY, and an SFP module
            // of 100BASE-FX (identifier 3, compliance byte bit 5).
            Model().registers().set_reset_value(sim::GigabitBoard::kCtrlExt, kLinkModeSgmii);
            Model().registers().set(sim::GigabitBoard::kCtrlExt, kLinkModeSgmii);
            std::vector<uint8_t> module(512, 0);
            module[0] = 0x03;
            module[6] = 0x20;
            Model().i2c().set_sfp(module);
        }
        // The receive control as each run leaves it: its loopback field.
        Model().registers().on_read(sim::GigabitBoard::kRctl, [this](uint32_t, uint32_t value) {
            modes_seen |= 1u << ((value >> 6) & 0x3u);
            return value;
        });
        return Open(kFullFlags);
    }
    sim::GigabitBoard& Model() { return *board->registers[0]; }

    sim::GigabitServerBoard* board = nullptr;
    uint32_t modes_seen = 0; // bit n: RCTL loopback field n was read
};

TEST_F(FpgaLoopback, AnSgmiiPortWithAFibreModuleForcesMacLoopback) {
    BREV_ADAPTER_NODE* node = OpenFpga(true);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 65u);
    ASSERT_EQ(HuxGetLinkMode(node->AdapterHandle), _HuxMakeLinkMode(3, "SGMII"));
    ASSERT_NE(HuxGetMediaType(node->AdapterHandle), HUX_MEDIA_TYPE_COPPER);
    const uint64_t looped = Model().counters().frames_looped;
    modes_seen = 0;
    // The PHY loopback is asked for; MAC loopback is what runs.
    EXPECT_EQ(BrevPreconfiguredPhyLoopbackTest(node, &stop), 0u);
    EXPECT_EQ(Model().counters().frames_looped - looped, 2u * kFpgaFrames);
    EXPECT_NE(modes_seen & (1u << 1), 0u); // MAC loopback
    EXPECT_EQ(modes_seen & (1u << 3), 0u); // no transceiver loopback
    EXPECT_EQ(Model().data_path().link_phy()->get(0, 0) & 0x4000u, 0u);
}

TEST_F(FpgaLoopback, TheExtendedTestRunsItsLastPassWithTso) {
    BREV_ADAPTER_NODE* node = OpenFpga();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_EQ(HuxIsOffloadCapable(handle, 0x2000), TRUE);
    const uint64_t looped = Model().counters().frames_looped;
    const uint64_t hooks = Model().counters().offload_hooks;
    EXPECT_EQ(BrevPreconfiguredExtendedMacLoopbackTest(node, &stop), 0u);
    // Two passes of the FPGA part's 500 frames; the second one's frames
    // went out through the segmentation offload.
    EXPECT_GE(Model().counters().frames_looped - looped, 2u * kFpgaFrames);
    EXPECT_GE(Model().counters().offload_hooks - hooks, kFpgaFrames);
    // The segmentation offload is off again.
    EXPECT_EQ(HuxGetOffloadMode(handle) & 0x2000u, 0u);
}

class FirstSilicon : public FamilyTest {};

TEST_F(FirstSilicon, TheFirstSiliconOfType68Sends1024ByteFramesOnQueue0) {
    sim::OnDieMachineBoard* ondie = static_cast<sim::OnDieMachineBoard*>(Add({{"kind", "ondie"}, {"revision", 0}}));
    BREV_ADAPTER_NODE* node = Open(kFullFlags);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 68u);
    sim::GigabitBoard& model = *ondie->parts.board;
    const uint64_t tail_writes = model.registers().writes_to(sim::gigabit_tx_queue(0, sim::GigabitBoard::kTail));
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = 40;
    p.PacketSize = 256;
    p.PacketFormat = 0xFF020000u;
    p.GenerateRandomPacketSize = TRUE;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 512;
    p.ClearStatsCounts = TRUE;
    p.DiagTestMaxMissingPackets = 10;
    EXPECT_EQ(BrevTestMacLoopback(node, p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 40u);
    // Every frame 1024 bytes (1028 with its FCS): counted in 1024-1522.
    const auto* stats = static_cast<const tarsk_hw_stats*>(node->HardwareStats);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->ptc1522, 40u);
    EXPECT_EQ(stats->ptc511 + stats->ptc255 + stats->ptc127 + stats->ptc64, 0u);
    // Queue 0's tail moved; the other queues' tails only had their 0 at set-up.
    EXPECT_GT(model.registers().writes_to(sim::gigabit_tx_queue(0, sim::GigabitBoard::kTail)), tail_writes);
    for (unsigned q = 1; q < 4; ++q)
        EXPECT_EQ(model.registers().last_write(sim::gigabit_tx_queue(q, sim::GigabitBoard::kTail)), 0u) << q;
}

} // namespace
