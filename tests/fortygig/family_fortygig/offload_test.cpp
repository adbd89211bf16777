// The 40-gigabit family's offload checks (SCTP from the receive write-back,
// IPv4 on a looped frame), the wake-up and port-VLAN tests, VMDq pools and
// the tunnel cloud filter through the firmware, the protocol engine's
// tests on the engine stand-in; the tests that travel between functions on
// the firmware stand-in's own answers (the admin-queue loopback through the
// peer, the messages between the PF and VFs 0-2 over the VFs' admin rings,
// the mailbox test releasing its VF, frames switched from one VF to
// another); and the board model's wake-up matches and port VLAN without an
// opened adapter.
#include "family_fixture.h"

#include <cstring>

#include "core/device_priv_i.h"
#include "models/fortygig/fortygig_firmware.h"
#include "models/fortygig/fortygig_vsi.h"
#include "module5/chip/zantor_aq_params.h"
#include "module5/zantor_i.h"
#include "module5/zantor_iwarp.h"

namespace family_fortygig_test {
namespace offload_test {
namespace {

// A packet type the table marks SCTP, and one it does not.
UINT32 PacketType(bool sctp) {
    for (UINT32 t = 0; t < 256; ++t) {
        UINT32 entry = 0;
        memcpy(&entry, &zantor_ptype_lookup[t], sizeof(entry));
        if ((((entry >> 16) & 0x0Cu) != 0) == sctp)
            return t;
    }
    return 0;
}

TEST_F(ZantorFamilyTest, OffloadChecksPortVlanAndWakeUp) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    auto check = [&](UINT32 type, UINT32 status, UINT32 crc, UINT8* frame, UINT32 corrupted) {
        const UINT64 word = static_cast<UINT64>(type) << 30 | status;
        return node->DiagFunctions.BrevFuncSctpOffloadCheck(node, 0, 0, static_cast<UINT32>(word),
                                                            static_cast<UINT32>(word >> 32), crc, frame, corrupted);
    };
    const UINT32 sctp = PacketType(true), other = PacketType(false);
    UINT8 frame[64] = {};
    frame[42] = 0x12, frame[43] = 0x34, frame[44] = 0x56, frame[45] = 0x78;
    struct Case {
        UINT32 type, status, corrupted;
        HUX_STATUS expected;
    };
    const Case cases[] = {
        {other, 3, 0, 0x486B701Au},           // not an SCTP packet type
        {sctp, 1, 0, 0x486B701Au},            // no end of packet
        {sctp, 3, 0, 0},                      // good frame, no error bit
        {sctp, 3 | 0x400000, 0, 0x486B701Au}, // error bit on a good frame
        {sctp, 3 | 0x1000000, 1, 0},          // corrupted frame with the error bit
        {sctp, 3, 1, 0x486B701Au},            // corrupted frame without it
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.type, c.status, 0, c.status == 1 || c.type == other ? nullptr : frame, c.corrupted),
                  c.expected)
            << c.type << " " << c.status << " " << c.corrupted;
    // With the transmit CRC offload on, the CRC at frame bytes 42-45 counts.
    node->AdapterHandle->OffloadInfo.EnabledOffload |= HUX_OFFLOAD_TX_SCTP_CHECKSUM;
    EXPECT_EQ(check(sctp, 3, 0x12345678u, frame, 0), 0u);
    EXPECT_EQ(check(sctp, 3, 0x12345679u, frame, 0), 0x486B701Au);
    EXPECT_EQ(check(sctp, 3 | 0x800000, 0x12345678u, frame, 0), 0x486B701Au);
    node->AdapterHandle->OffloadInfo.EnabledOffload &= ~HUX_OFFLOAD_TX_SCTP_CHECKSUM;

    // The IPv4 check: nothing pending keeps "not received"; a looped
    // frame's write-back is done and carries no checksum error.
    BREV_TXRX_PARAMETERS block = Block(1, 128);
    UINT8 good = 0xEE;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    ASSERT_EQ(HuxGetLinkSettings(node->AdapterHandle, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)_BrevStartAdapterForTest(node, &block, &settings, TRUE);
    EXPECT_EQ(_BrevZantorReceiveAndCheckIpv4Checksum(node, &block, nullptr, &good), 0xC86B7014u);
    EXPECT_EQ(good, 0xEE);
    UINT8 tx[256];
    UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const UINT16 length = _BrevBuildPacket(node, &block, broadcast, 0, nullptr, tx);
    UINT32 flags = 1;
    ASSERT_EQ(_BrevSendOnePacket(node, &block, HuxGetCurrentTxQueue(node->AdapterHandle), tx, length, &flags), 0u);
    EXPECT_EQ(_BrevZantorReceiveAndCheckIpv4Checksum(node, &block, nullptr, &good), 0u);
    EXPECT_EQ(good, TRUE);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(node->AdapterHandle, &settings, nullptr);

    // The wake-up test in the preferred (MAC) loopback: the broadcast frame
    // under filters 0xF00FF sets the status; the loopback is off after it.
    block = Block(1, 128);
    const uint64_t woken = board->wakeup().wake_frames();
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestWakeUpFilters(node, &block, nullptr, &stop), 0u);
    EXPECT_EQ(board->wakeup().wake_frames(), woken + 1);
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    // A status that never shows the match fails it.
    board->registers().on_read(sim::FortygigWakeupBlock::kStatus, [](uint32_t, uint32_t value) { return 0u * value; });
    block = Block(1, 128);
    EXPECT_EQ(_BrevZantorTestWakeUpFilters(node, &block, nullptr, &stop), 0xC86B8020u);
    board->registers().on_read(sim::FortygigWakeupBlock::kStatus, {});

    // The port VLAN over ids 1 to 4095 and 1 again, the frames coming back
    // through a loopback plug: each carries its id, and at the multiples of
    // 50 the frame under the changed tag is not taken. The state word is
    // back to 0, the block set as the test sets it, no VLAN left on.
    board->wire().plug_loopback();
    const sim::FortygigQueuesBlock::Counters before = board->queues().counters();
    block = Block(1, 128);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestPortVlan(node, &block, 0, &stop), 0u);
    EXPECT_EQ(block.PacketsToSend, 4096u);
    EXPECT_EQ(block.PacketFormat, 0xFF030001u);
    EXPECT_FALSE(block.VlanStrippingEnabled);
    EXPECT_EQ(node->CurrentTestStatus, 0u);
    EXPECT_EQ(board->queues().counters().tx_packets - before.tx_packets, 4096u + 81u);
    EXPECT_EQ(board->queues().counters().dropped - before.dropped, 81u);
    const sim::FortygigFirmware::Element* vsi = board->firmware().element(sim::FortygigFirmware::kMainVsiSeid);
    ASSERT_NE(vsi, nullptr);
    EXPECT_EQ(vsi->properties[12] & 0x4, 0);
    EXPECT_FALSE(Interface(node->AdapterHandle)->VlanRangeEnabled);
    // A board that inserts no tag sends the frame back untagged: 0x486B7020
    // at the first id; a refused VSI update: 0xC86B7024.
    board->firmware().answer(0x0211, [](const sim::AdminCommand&, sim::AdminReply&) {});
    block = Block(1, 128);
    EXPECT_EQ(_BrevZantorTestPortVlan(node, &block, 0, &stop), 0x486B7020u);
    board->firmware().answer(0x0211, {});
    board->firmware().fault(0x0211).retval = 1;
    block = Block(1, 128);
    EXPECT_EQ(_BrevZantorTestPortVlan(node, &block, 0, &stop), 0xC86B7024u);
    board->firmware().clear_faults();
    EXPECT_EQ(node->CurrentTestStatus, 0u);
}

TEST_F(ZantorFamilyTest, VmdqPoolsCloudFilterMailboxAndProtocolEngine) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    sim::FortygigFirmware& firmware = board->firmware();
    const uint16_t seid = static_cast<uint16_t>(Interface(handle)->VsiSeid);
    const sim::FortygigFirmware::Element* vsi = firmware.element(seid);
    ASSERT_NE(vsi, nullptr);
    const size_t before = vsi->macvlans.size();

    // Ten pools on the started adapter: computed addresses, VLAN 1, flags
    // 9, queue i.
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    UINT32 pools = 0, queues = 0, per_pool = 0;
    BOOLEAN enabled = FALSE;
    EXPECT_EQ(node->DiagFunctions.BrevFuncSetupVMDqForTest(node, &pools, &queues, &per_pool, &enabled, 1), 0u);
    EXPECT_EQ(pools, 10u);
    EXPECT_EQ(queues, 10u);
    EXPECT_EQ(per_pool, 1u);
    EXPECT_TRUE(enabled);
    ASSERT_EQ(vsi->macvlans.size(), before + 10);
    UINT8 mac[6];
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, mac), 0u);
    for (UINT32 i = 0; i < 10; ++i) {
        const std::array<uint8_t, 16>& e = vsi->macvlans[before + i];
        UINT8 expected[6];
        ASSERT_EQ(_HuxComputeMacAddress(mac, i, expected), 0u);
        EXPECT_TRUE(std::equal(expected, expected + 6, e.begin())) << i;
        EXPECT_EQ(e[6] | e[7] << 8, 1) << i;
        EXPECT_EQ(e[8] | e[9] << 8, 9) << i;
        EXPECT_EQ(e[10] | e[11] << 8, static_cast<int>(i)) << i;
    }
    EXPECT_EQ(HuxGetCurrentRxQueue(handle), 9u);
    // Their removal puts the queues back to 0.
    EXPECT_EQ(node->DiagFunctions.BrevFuncSetupVMDqForTest(node, &pools, &queues, &per_pool, &enabled, 0), 0u);
    EXPECT_EQ(vsi->macvlans.size(), before);
    EXPECT_EQ(HuxGetCurrentRxQueue(handle), 0u);
    EXPECT_EQ(HuxGetCurrentTxQueue(handle), 0u);
    // A refused add answers 0xC86B7024.
    firmware.fault(0x0250).retval = 1;
    EXPECT_EQ(_BrevZantorSetupVMDqForTest(node, &pools, &queues, &per_pool, &enabled, 1), 0xC86B7024u);
    firmware.clear_faults();

    // The tunnel cloud filter: recorded, then removed (the removal goes out
    // twice); refused, 0xC86B7024.
    EXPECT_EQ(node->DiagFunctions.BrevFuncConfigureFiltersForTunneledPackets(node, 0, nullptr), 0u);
    ASSERT_EQ(firmware.cloud_filters().size(), 1u);
    const std::array<uint8_t, 64>& filter = firmware.cloud_filters()[0].second;
    EXPECT_TRUE(std::all_of(filter.begin() + 6, filter.begin() + 12, [](uint8_t b) { return b == 0xFF; }));
    const size_t removals = std::count_if(board->sent().begin(), board->sent().end(),
                                          [](const sim::AdminCommand& c) { return c.opcode() == 0x025D; });
    EXPECT_EQ(node->DiagFunctions.BrevFuncCleanUpFiltersForTunneledPackets(node, 0, nullptr), 0u);
    EXPECT_TRUE(firmware.cloud_filters().empty());
    EXPECT_EQ(std::count_if(board->sent().begin(), board->sent().end(),
                            [](const sim::AdminCommand& c) { return c.opcode() == 0x025D; }),
              static_cast<std::ptrdiff_t>(removals + 2));
    firmware.fault(0x025C).retval = 1;
    EXPECT_EQ(_BrevZantorConfigureFiltersForTunneledPackets(node, 0, nullptr), 0xC86B7024u);
    firmware.clear_faults();

    // The mailbox: the PF's queue pair 1 has no resources here, so the
    // VF's open (its first step) fails.
    EXPECT_EQ(BrevTestIov(node, &stop), 0xC86B8031u);
    EXPECT_EQ(_BrevZantorTestVfToPfCommunication(node), 0xC86A0003u);

    // The protocol engine's basic test: brought up, an ARP entry added and
    // removed, released.
    EXPECT_EQ(BrevPreconfiguredPeBasicTest(node), 0u);
    // The iWARP loopback: its sends come back into the partner's receives
    // and both complete; what the test made is taken down again.
    EXPECT_EQ(BrevPreconfiguredIwarpLoopbackTest(node), 0u);
    EXPECT_FALSE(_HuxZantorProtocolEngineHasObjects(handle));
    // A disabled engine fails both tests at their first step.
    board->registers().set(0xB81A0, 0);
    EXPECT_EQ(BrevPreconfiguredPeBasicTest(node), 0xC86B6009u);
    EXPECT_EQ(BrevPreconfiguredIwarpLoopbackTest(node), 0xC86B6009u);
}

constexpr UINT8 kMessage[10] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89};

HUX_ZANTOR_VF_INTERFACE* Record(HUX_VF_ADAPTER_HANDLE vf) {
    return static_cast<HUX_ZANTOR_VF_ADAPTER*>(vf)->VfAdapterInterface;
}

// The PF's rings and contexts for queue pair q, left disabled, as the
// queue pairs of VFs 0-2 (1 to 3) need them: the VF's enable starts them.
void PrepareQueue(HUX_ADAPTER_HANDLE pf, UINT32 q) {
    ASSERT_EQ(_HuxZantorAllocateTransmitResourcesPerQueue(pf, 0xFFFFFFFFu, nullptr, q), 0u);
    ASSERT_EQ(_HuxZantorSetupTransmitStructuresPerQueue(pf, &_HuxZantorInterface(pf)->TxControl[q], q), 0u);
    ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(pf, 0xFFFFFFFFu, nullptr, q), 0u);
    ASSERT_EQ(_HuxZantorSetupReceiveStructuresPerQueue(pf, q), 0u);
    ASSERT_EQ(_HuxDisableQueue(pf, q, HUX_TX_QUEUE), 0u);
    ASSERT_EQ(_HuxDisableQueue(pf, q, HUX_RX_QUEUE), 0u);
}

// The VSIs of virtual functions the firmware holds.
size_t VfVsis(sim::FortygigFirmware& firmware) {
    size_t n = 0;
    for (const auto& [seid, e] : firmware.elements())
        n += e.type == sim::FortygigFirmware::kVsiElement && seid != sim::FortygigFirmware::kMainVsiSeid ? 1 : 0;
    return n;
}

TEST_F(ZantorFamilyTest, PeerVfMessagesMailboxAndVfToVf) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE pf = node->AdapterHandle;
    sim::FortygigFirmware& firmware = board->firmware();

    // The admin-queue loopback: the peer answers each of the six sends with
    // its parameters; other parameters, or silence (after 80 s of the
    // clock), fail it.
    EXPECT_EQ(_BrevZantorTestAdminQueue(node), 0u);
    EXPECT_EQ(firmware.peer().messages, 6u);
    firmware.peer().params = std::array<uint8_t, 16>{0, 0, 0, 0, 7};
    EXPECT_EQ(_BrevZantorTestAdminQueue(node), 0xC86A0A02u);
    firmware.peer().params.reset();
    firmware.peer().silent = true;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevZantorTestAdminQueue(node), 0xC86A0A02u);
    EXPECT_GE(host.now_ns() - start, 80000ull * 1000000ull);
    firmware.peer().silent = false;

    for (UINT32 q = 1; q <= 3; ++q)
        ASSERT_NO_FATAL_FAILURE(PrepareQueue(pf, q));

    // The ten bytes both ways for VFs 0-2: the PF's message lands in the
    // VF's receive ring, the VF's message to its PF (0x0801 on its send
    // ring) reaches the PF as a VF message.
    for (UINT32 v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        HUX_VF_ADAPTER_HANDLE vf = nullptr;
        ASSERT_EQ(_HuxVfInitializeAdapter(pf, v, &vf, 0xFF000000u), 0u);
        zantor_hw* hw = &Record(vf)->Shared;
        // The VF's receive slots handed to the firmware, as a VF's own
        // driver does (the PF's bring-up of the VF's rings leaves the tail).
        zantor_wr32(hw, hw->aq.arq.tail, hw->aq.num_arq_entries - 1u);
        UINT8 message[10];
        memcpy(message, kMessage, sizeof(message));
        ASSERT_EQ(_HuxVfSendMessageToVf(pf, v, message, sizeof(message)), 0u);
        UINT8 buffer[64] = {};
        zantor_arq_event_info event{};
        event.buf_len = sizeof(buffer);
        event.msg_buf = buffer;
        UINT16 pending = 0;
        ASSERT_EQ(zantor_clean_arq_element(hw, &event, &pending), ZANTOR_SUCCESS);
        EXPECT_EQ(event.desc.opcode, 0x0802);
        EXPECT_EQ(event.desc.cookie_high, 1u);
        ASSERT_EQ(event.msg_len, sizeof(kMessage));
        EXPECT_EQ(memcmp(buffer, kMessage, sizeof(kMessage)), 0);

        zantor_aq_desc desc{};
        zantor_fill_default_direct_cmd_desc(&desc, 0x0801);
        desc.cookie_high = 1;
        zantor_flags_in(&desc, sizeof(message));
        desc.datalen = sizeof(message);
        ASSERT_EQ(zantor_asq_send_command(hw, &desc, message, sizeof(message), nullptr), ZANTOR_SUCCESS);
        memset(buffer, 0, sizeof(buffer));
        UINT16 length = sizeof(buffer);
        ASSERT_EQ(_HuxVfReceiveMessageFromVf(pf, buffer, &length), 0u);
        ASSERT_EQ(length, sizeof(kMessage));
        EXPECT_EQ(memcmp(buffer, kMessage, sizeof(kMessage)), 0);
        EXPECT_EQ(_HuxVfReleaseAdapter(vf), 0u);
    }
    EXPECT_EQ(firmware.vf_mailboxes().counters().to_vf, 3u);
    EXPECT_EQ(firmware.vf_mailboxes().counters().to_pf, 3u);
    EXPECT_EQ(VfVsis(firmware), 0u);

    // The mailbox test: the VF's own send to its PF carries nothing, so the
    // PF finds no message; with one from VF 0 waiting, the PF's ten bytes
    // go to VF 0 and the VF's receive finds nothing. Either way the VF is
    // released: its VSI and admin rings are gone.
    EXPECT_EQ(BrevTestIov(node, &stop), 0xC86B8031u);
    EXPECT_EQ(VfVsis(firmware), 0u);
    EXPECT_EQ(board->reg(0x81800), 0u);
    board->post_vf_message(0, std::vector<uint8_t>(kMessage, kMessage + sizeof(kMessage)));
    board->admin_queue(sim::AdminSet::Pf).clear_sent();
    EXPECT_EQ(_BrevZantorTestIovMailbox(node), 0xC86B8031u);
    const sim::AdminCommand* to_vf = board->last_command(0x0802);
    ASSERT_NE(to_vf, nullptr);
    EXPECT_EQ(to_vf->param32(0), 0u);
    EXPECT_EQ(to_vf->buffer, std::vector<uint8_t>(kMessage, kMessage + sizeof(kMessage)));
    EXPECT_EQ(VfVsis(firmware), 0u);
    EXPECT_EQ(board->reg(0x81800), 0u);
    EXPECT_EQ(board->reg(0x81C00), 0u);

    // VF 1 to VF 2 in MAC loopback: the eight frames switched into VF 2's
    // queue, both VFs released.
    const uint64_t switched = board->queues().counters().rx_frames;
    EXPECT_EQ(_BrevZantorTestVfToVfCommunication(node), 0u);
    EXPECT_GE(board->queues().counters().rx_frames - switched, 8u);
    EXPECT_EQ(VfVsis(firmware), 0u);
    // VF 2 refused (its queue pair past the PF's queues): VF 1 is released
    // too.
    const UINT32 queues = Interface(pf)->NumberOfTxQueues;
    Interface(pf)->NumberOfTxQueues = 4;
    EXPECT_EQ(_BrevZantorTestVfToVfCommunication(node), 0xC86B8031u);
    Interface(pf)->NumberOfTxQueues = queues;
    EXPECT_EQ(VfVsis(firmware), 0u);
}

std::vector<uint8_t> Frame(std::array<uint8_t, 6> destination, std::optional<uint16_t> vlan = std::nullopt) {
    std::vector<uint8_t> frame(destination.begin(), destination.end());
    frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 1});
    if (vlan)
        frame.insert(frame.end(), {0x81, 0x00, static_cast<uint8_t>(*vlan >> 8), static_cast<uint8_t>(*vlan)});
    frame.insert(frame.end(), {0x08, 0x00});
    frame.resize(frame.size() + 46, 0);
    return frame;
}

TEST(FortygigBoardModel, WakeUpMatchesByFilter) {
    sim::FortygigBoard board;
    const std::array<uint8_t, 6> mac = board.firmware().mac();
    const std::array<uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> magic = Frame(mac);
    magic.insert(magic.begin() + 20, 6, 0xFF);
    for (int k = 0; k < 16; ++k)
        magic.insert(magic.begin() + 26 + 6 * k, mac.begin(), mac.end());
    struct Case {
        uint32_t control;
        std::vector<uint8_t> frame;
        bool wakes;
    };
    const Case cases[] = {
        {0x2, magic, true},                                                  // the magic frame
        {0x2, Frame(broadcast), false},                                      // no group filter
        {0x8, Frame(broadcast), true},                                       // broadcast
        {0x8, Frame({0x01, 0x00, 0x5E, 0, 0, 1}), true},                     // multicast
        {0x8, Frame(mac), false},                                            // unicast
        {0x0, magic, false},                                                 // no filter on
        {0x2, std::vector<uint8_t>(magic.begin(), magic.end() - 60), false}, // cut short of its copies
    };
    for (const Case& c : cases) {
        board.reg_write(sim::FortygigWakeupBlock::kControl, c.control);
        board.reg_write(sim::FortygigWakeupBlock::kStatus, 0xFFFFFFFFu);
        board.wakeup().frame_received(c.frame);
        EXPECT_EQ(board.reg(sim::FortygigWakeupBlock::kStatus), c.wakes ? 0x6u : 0u) << c.control;
    }
}

TEST(FortygigBoardModel, PortVlanAdmitsAndStrips) {
    sim::FortygigFirmware::Element vsi;
    vsi.properties[8] = 100; // pvid
    const std::array<uint8_t, 6> to = {0x02, 0, 0, 0, 0, 2};
    struct Case {
        uint8_t flags;
        std::optional<uint16_t> vlan;
        bool admitted;
        std::optional<uint16_t> kept; // the tag the queue sees
    };
    const Case cases[] = {
        {0x1F, 100, true, 100}, // port VLAN, tag kept
        {0x1F, 101, false, {}}, // another VLAN
        {0x1F, {}, true, {}},   // untagged
        {0x07, 100, true, {}},  // port VLAN, tag stripped
        {0x05, {}, false, {}},  // tagged frames only
        {0x06, 100, false, {}}, // untagged frames only
        {0x03, 101, true, 101}, // no port VLAN: left alone
        {0x00, 7, true, 7},     // the default record
    };
    for (const Case& c : cases) {
        vsi.properties[12] = c.flags;
        std::vector<uint8_t> frame = Frame(to, c.vlan);
        EXPECT_EQ(sim::fortygig_vsi::Admits(vsi, frame), c.admitted) << int(c.flags);
        if (!c.admitted)
            continue;
        sim::fortygig_vsi::OnReceive(vsi, frame);
        EXPECT_EQ(sim::fortygig_vsi::TagOf(frame), c.kept) << int(c.flags);
    }
    // Sending inserts the pvid into an untagged frame only.
    vsi.properties[12] = 0x1F;
    std::vector<uint8_t> frame = Frame(to);
    sim::fortygig_vsi::OnSend(vsi, frame);
    EXPECT_EQ(sim::fortygig_vsi::TagOf(frame), 100);
    frame = Frame(to, 5);
    sim::fortygig_vsi::OnSend(vsi, frame);
    EXPECT_EQ(sim::fortygig_vsi::TagOf(frame), 5);
}

} // namespace
} // namespace offload_test
} // namespace family_fortygig_test

namespace family_fortygig_test {
namespace offload_test {
namespace {

// A VMDq removal of no pools: the firmware's removal refuses an empty list
// (no command goes out), so the removal answers the configuration failure,
// and the queues still go back to 0.
TEST_F(ZantorFamilyTest, VmdqRemovalOfNoPoolsStillResetsTheQueues) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    UINT32 pools = 0, queues = 0, per_pool = 0;
    BOOLEAN enabled = FALSE;
    ASSERT_EQ(_BrevZantorSetupVMDqForTest(node, &pools, &queues, &per_pool, &enabled, 1), 0u);
    ASSERT_EQ(HuxGetCurrentRxQueue(handle), 9u);
    const auto removals = [&] {
        return std::count_if(board->sent().begin(), board->sent().end(),
                             [](const sim::AdminCommand& c) { return c.opcode() == 0x0251; });
    };
    const auto before = removals();
    pools = 0;
    EXPECT_EQ(_BrevZantorSetupVMDqForTest(node, &pools, &queues, &per_pool, &enabled, 0), 0xC86B7024u);
    EXPECT_EQ(removals(), before);
    EXPECT_EQ(HuxGetCurrentRxQueue(handle), 0u);
    EXPECT_EQ(HuxGetCurrentTxQueue(handle), 0u);
}

} // namespace
} // namespace offload_test
} // namespace family_fortygig_test
