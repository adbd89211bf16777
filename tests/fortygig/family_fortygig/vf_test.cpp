// The 40-gigabit family's tests that travel between functions, on the
// firmware stand-in's own answers: the admin-queue loopback through the
// peer, the messages between the PF and VFs 0-2 over the VFs' admin rings,
// the mailbox test (no VF left open when a step fails) and frames switched
// from one VF to another.
#include "family_fixture.h"

#include <cstring>

#include "core/device_priv_i.h"
#include "models/fortygig/fortygig_firmware.h"
#include "module5/chip/zantor_aq_params.h"
#include "module5/zantor_i.h"

namespace family_fortygig_test {
namespace vf_test {
namespace {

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

} // namespace
} // namespace vf_test
} // namespace family_fortygig_test
