// A 10-gigabit virtual function as an adapter of its own: opened through
// the core with its parent opened beside it, started with the reset
// exchange over the mailbox (and each way that exchange can fail), its
// table, link and counter answers, and its release, which gives the parent
// back.
#include <cstring>

#include "core/huxtxpool.h"
#include "vf_fixture.h"

namespace tengig_test {
namespace {

using Reply = sim::TengigGenerationFaults::VfReset;

TEST_F(TengigVfTest, StartedVfCompletesTheResetExchangeAndReadsItsAddress) {
    ASSERT_NO_FATAL_FAILURE(EnableVfs(4));
    const UINT32 before = OpenCount();
    HUX_ADAPTER_HANDLE vf = StartedVf(2);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(OpenCount(), before + 2) << "the VF and its parent";
    EXPECT_EQ(vf->HuxMacType, hux_quorin::kMacVirtualFunction);
    EXPECT_TRUE(vf->VirtualAdapter.IsVirtualDevice);
    EXPECT_EQ(vf->VirtualAdapter.DeviceNumber, 18u);
    EXPECT_FALSE(vf->AdapterStopped);
    EXPECT_TRUE(vf->AdapterInitialized);

    // The stand-in took one reset request from VF 2 and answered it.
    const std::vector<sim::TengigVfMessage>& messages = board_->vfs().vf_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].vf, 2u);
    EXPECT_EQ(messages[0].words[0], 1u);
    EXPECT_EQ(messages[0].reply, 0x80000001u);
    // The permanent address is receive-address entry 3's.
    const std::array<uint8_t, 6> expected = VfAddress(2);
    quorin_hw* hw = &Interface(vf)->Shared;
    EXPECT_EQ(std::memcmp(hw->mac.perm_addr, expected.data(), 6), 0);
    EXPECT_EQ(hw->mac.mc_filter_type, 0);
    EXPECT_EQ(hw->mbx.timeout, 2000u) << "the VF mailbox operations are installed";
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadAdapterMacAddress(vf, mac), 0u);
    EXPECT_EQ(std::memcmp(mac, expected.data(), 6), 0);

    // One queue each way on parent queue 8, advanced descriptors, 16 KiB
    // buffers, the pool's receive options.
    EXPECT_EQ(HuxGetTxQueueCount(vf), 1u);
    EXPECT_EQ(HuxGetRxQueueCount(vf), 1u);
    EXPECT_EQ(Reg(sim::TengigDataPath::srrctl(8)), 16u | 1u << 25);
    EXPECT_EQ(Reg(RxReg(8, 0x08)), 64u * 16u);
    EXPECT_EQ(Reg(RxReg(8, 0x18)), 63u);
    EXPECT_NE(Reg(RxReg(8, 0x28)) & (1u << 25), 0u);
    EXPECT_EQ(Reg(0x0F000 + 4 * 2) & 0x19000000u, 0x19000000u);
    for (uint32_t offset : {0x051E0u, 0x051E4u, 0x08110u, 0x08114u})
        EXPECT_EQ(Reg(offset), 0xFFFFFFFFu) << offset;
    EXPECT_EQ(HuxGetTxDescriptorType(vf), HUX_DESC_ADVANCED);
    // An unknown or legacy type is refused by keeping advanced descriptors.
    EXPECT_EQ(HuxSetTxDescriptorType(vf, HUX_DESC_LEGACY), 0u);
    EXPECT_EQ(HuxSetRxDescriptorType(vf, HUX_DESC_LEGACY), 0u);
    EXPECT_EQ(HuxGetTxDescriptorType(vf), HUX_DESC_ADVANCED);
    EXPECT_EQ(HuxGetRxDescriptorType(vf), HUX_DESC_ADVANCED);

    // A second start changes nothing.
    const uint64_t resets = board_->vfs().vf_messages().size();
    EXPECT_EQ(HuxStartAdapter(vf), 0u);
    EXPECT_EQ(board_->vfs().vf_messages().size(), resets);

    // The release frees the VF and gives its parent back.
    ASSERT_EQ(HuxReleaseAdapter(vf), 0u);
    EXPECT_EQ(OpenCount(), before);
}

TEST_F(TengigVfTest, TableLinkCountersAndSmallAnswers) {
    ASSERT_NO_FATAL_FAILURE(EnableVfs(2));
    HUX_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(OpenVf(1, &vf, 0), 0u);
    // The slots left empty answer "Not Implemented".
    EXPECT_EQ(HuxClearAdapterStatistics(vf), 0xC86A0003u);
    const HUX_NDI_FUNCTION_TABLE& t = vf->NdiFunctions;
    EXPECT_EQ(t.HuxFuncClearAdapterStatistics, nullptr);
    EXPECT_EQ(t.HuxFuncGetHwStatFailures, nullptr);
    EXPECT_EQ(t.HuxFuncGetFifoSize, nullptr);
    EXPECT_EQ(t.HuxFuncSetOffloadMode, nullptr);
    EXPECT_EQ(t.HuxFuncInitializeAdapterFunctions, &_HuxQuorinVirtInitAdapterFunctions);
    EXPECT_EQ(t.HuxFuncGetTransmitResourceCountOnQueue, &_HuxGetTransmitResourceCountOnQueue);
    EXPECT_EQ(HuxGetAdapterFamily(vf), 3u);
    EXPECT_EQ(HuxInitializeOffloadCapabilities(vf), 0u);
    EXPECT_EQ(vf->OffloadInfo.SupportedOffload, 0x2055u);
    EXPECT_EQ(_HuxQuorinVirtGetAdapterMsiXInterruptMask(vf), 0u);
    EXPECT_EQ(HuxSetInterrupts(vf, TRUE), 0u);
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    EXPECT_EQ(vf->MaxPacketSize, largest < 0x4000u ? largest : 0x4000u);

    // The link: the parent's link register, media "virtual".
    board_->registers().set(Board::kLinks, 0x60000000); // up, bit 29
    HUX_LINK_STATE state{};
    ASSERT_EQ(HuxGetLinkState(vf, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_TRUE(state.MediaPresent);
    EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_VIRTUAL);
    EXPECT_EQ(state.LinkSpeedDuplex, HUX_SPEED_10G_FULL);
    board_->registers().set(Board::kLinks, 0x40000000);
    ASSERT_EQ(HuxGetLinkState(vf, &state), 0u);
    EXPECT_EQ(state.LinkSpeedDuplex, HUX_SPEED_1000_FULL);
    // Only the first link-change question of the process answers TRUE.
    EXPECT_TRUE(HuxHasLinkChanged(vf));
    EXPECT_FALSE(HuxHasLinkChanged(vf));
    // Media and capabilities are the parent's.
    EXPECT_EQ(HuxGetMediaType(vf), HuxGetMediaType(pf));
    HUX_SPEED_DUPLEX mine = 0, parents = 0;
    EXPECT_EQ(HuxGetLinkCapabilities(vf, &mine), HuxGetLinkCapabilities(pf, &parents));
    EXPECT_EQ(mine, parents);

    // The VF's 32-bit counters roll over into 64 bits.
    {
        quorin_hw_stats& stats = Interface(vf)->HwStats;
        board_->registers().set(Board::kVfPacketsSent + 4, 0xFFFFFFF0u);
        board_->registers().set(Board::kVfPacketsReceived + 0x40, 0xFFFFFFFEu);
        ASSERT_EQ(HuxUpdateTxRxStatistics(vf, TRUE, TRUE), 0u);
        EXPECT_EQ(stats.tpt, 0xFFFFFFF0u);
        EXPECT_EQ(stats.tpr, 0xFFFFFFFEu);
        board_->registers().set(Board::kVfPacketsSent + 4, 5);
        ASSERT_EQ(HuxUpdateTxRxStatistics(vf, TRUE, FALSE), 0u);
        EXPECT_EQ(stats.tpt, 0x100000005ull);
        EXPECT_EQ(vf->VirtualAdapter.VfgptcRollovers, 1u);
        EXPECT_EQ(stats.tpr, 0xFFFFFFFEu) << "receive not asked for";
        board_->registers().set(Board::kVfPacketsReceived + 0x40, 2);
        ASSERT_EQ(HuxUpdateTxRxStatistics(vf, FALSE, TRUE), 0u);
        EXPECT_EQ(stats.tpr, 0x100000002ull);
        EXPECT_EQ(vf->VirtualAdapter.VfgprcRollovers, 1u);

        // The routine itself: 5 after 0xFFFFFFF0 is one rollover.
        UINT64 accumulator = 0xFFFFFFF0u;
        UINT32 rollovers = 0;
        _HuxQuorinVirtUpdateStat(&accumulator, 5, &rollovers);
        EXPECT_EQ(accumulator, 0x100000005ull);
        EXPECT_EQ(rollovers, 1u);
        _HuxQuorinVirtUpdateStat(&accumulator, 6, &rollovers);
        EXPECT_EQ(accumulator, 0x100000006ull);

        // A chip record that counts in hardware: the octet counters too.
        Interface(vf)->Shared.mac.is_fpga = FALSE;
        board_->registers().set(Board::kVfOctetsReceived + 0x40, 0xFFFFFF00u);
        board_->registers().set(Board::kVfOctetsSent + 8, 0x10);
        board_->registers().set(Board::kVfMulticastReceived + 0x40, 9);
        quorin_hw_stats copy{};
        ASSERT_EQ(HuxGetAdapterStatistics(vf, &copy, sizeof(copy)), 0u);
        board_->registers().set(Board::kVfOctetsReceived + 0x40, 0x100);
        EXPECT_EQ(_HuxQuorinVirtGetAdapterStatistics(vf, nullptr, 0), 1u) << "the counters are updated all the same";
        EXPECT_EQ(stats.gorc, 0x100000100ull);
        EXPECT_EQ(stats.tor, stats.gorc);
        EXPECT_EQ(stats.gotc, 0x10u);
        EXPECT_EQ(stats.mprc, 9u);
        EXPECT_EQ(stats.gptc, stats.tpt);
    }
    Interface(vf)->Shared.mac.is_fpga = TRUE;

    // A VF opened without flags runs neither the hardware initialisation
    // nor the rings when started.
    ASSERT_EQ(HuxStartAdapter(vf), 0u);
    EXPECT_FALSE(vf->AdapterInitialized);
    EXPECT_TRUE(board_->vfs().vf_messages().empty());
    EXPECT_EQ(Interface(vf)->TxControl[0].TxDescVirtual, nullptr);
}

// The reset exchange against each answer of the PF-driver stand-in and
// each course of the reset indication.
TEST_F(TengigVfTest, EachResetFaultHasItsAnswer) {
    struct Case {
        const char* name;
        Reply reply;
        unsigned resetting_reads; // reads that show the reset in progress
        bool never_done;
        HUX_STATUS status;
        bool exchanged; // a reset request reached the PF
    };
    const Case cases[] = {
        {"answered", Reply::Ack, 0, false, 0, true},
        {"silence", Reply::Silent, 0, false, 0xC86A2006u, true},
        {"refused with 0x40000001", Reply::Nack, 0, false, 0xC86A2006u, true},
        {"a wrong word 0", Reply::Other, 0, false, 0xC86A2006u, true},
        {"the reset ends with rounds left", Reply::Ack, 199, false, 0, true},
        {"the reset ends in the last round", Reply::Ack, 200, false, 0xC86A2001u, false},
        {"the reset never ends", Reply::Ack, 0, true, 0, false},
    };
    ASSERT_NO_FATAL_FAILURE(EnableVfs(2));
    HUX_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(OpenVf(1, &vf, 0), 0u);
    quorin_hw* hw = &Interface(vf)->Shared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board_->faults().generations.vf_reset_reply = c.reply;
        board_->vfs().vf_mailbox().faults().resetting_reads = c.resetting_reads;
        board_->vfs().vf_mailbox().faults().reset_never_completes = c.never_done;
        std::memset(hw->mac.perm_addr, 0, sizeof(hw->mac.perm_addr));
        const size_t before = board_->vfs().vf_messages().size();
        EXPECT_EQ(_HuxQuorinVirtResetHardware(vf), c.status);
        EXPECT_EQ(board_->vfs().vf_messages().size(), before + (c.exchanged ? 1u : 0u));
        if (c.status == 0 && c.exchanged) {
            const std::array<uint8_t, 6> expected = VfAddress(1);
            EXPECT_EQ(std::memcmp(hw->mac.perm_addr, expected.data(), 6), 0);
        }
        // Whatever happened, a later reset on a healthy stand-in works.
        board_->faults().generations.vf_reset_reply = Reply::Ack;
        board_->vfs().vf_mailbox().faults() = {};
        board_->vfs().vf_mailbox().faults().resetting_reads = 0;
        EXPECT_EQ(_HuxQuorinVirtResetHardware(vf), 0u);
    }
    // A silent PF leaves the request for the PF's driver to see.
    board_->faults().generations.vf_reset_reply = Reply::Silent;
    board_->vfs().vf_mailbox().clear_events(0x2u);
    EXPECT_EQ(_HuxQuorinVirtResetHardware(vf), 0xC86A2006u);
    EXPECT_EQ(board_->vfs().vf_mailbox().events(0) & 0x2u, 0x2u);
    // The VF's reset stopped its queues and raised its reset event.
    EXPECT_NE(Reg(Board::kVfre) & 0x2u, 0u);
}

TEST_F(TengigVfTest, AFailedOpenGivesTheParentBack) {
    ASSERT_NO_FATAL_FAILURE(EnableVfs(2));
    const UINT32 before = OpenCount();
    // The parent cannot open: the table of adapters has room for the VF's
    // own record only. The parent's answer is the VF's.
    static HUX_ADAPTER_STRUCTURE placeholder{};
    std::vector<HUX_ADAPTER_HANDLE*> taken;
    bool left_one = false;
    for (HUX_ADAPTER_HANDLE& entry : Global_HuxAdapters) {
        if (entry != nullptr)
            continue;
        if (!left_one) {
            left_one = true;
            continue;
        }
        entry = &placeholder;
        taken.push_back(&entry);
    }
    HUX_ADAPTER_HANDLE vf = nullptr;
    const HUX_STATUS status = OpenVf(1, &vf);
    for (HUX_ADAPTER_HANDLE* entry : taken)
        *entry = nullptr;
    EXPECT_EQ(status, 0xC86A2002u) << "no record for the parent";
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(OpenCount(), before + 1) << "only the VF's own record, for its caller to release";
    EXPECT_EQ(vf->AdapterInterface, nullptr);
    EXPECT_EQ(vf->VirtualAdapter.PhysHandle, nullptr);
    ASSERT_EQ(HuxReleaseAdapter(vf), 0u);
    EXPECT_EQ(OpenCount(), before);

    // A VF whose identity is no 10-gigabit VF: the parent opened, then was
    // given back with the interface record.
    HUX_DEVICE device{};
    ASSERT_EQ(HuxGetDeviceInformation(&vfs[1], &device), 0u);
    device.DeviceId = 0x1234;
    vf = nullptr;
    EXPECT_EQ(HuxInitializeAdapter(vfs[1], &device, &vf, kVfFlags), 0xC86A2002u);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(OpenCount(), before + 1);
    EXPECT_EQ(vf->AdapterInterface, nullptr);
    ASSERT_EQ(HuxReleaseAdapter(vf), 0u);
    EXPECT_EQ(OpenCount(), before);
}

} // namespace
} // namespace tengig_test
