// Virtual functions run from a started 40-gigabit physical function: a VF's
// queue pair, admin queue registers, VEB, VSI, filter and queue enables
// through the firmware stand-in and the model's queues, release undoing
// them; messages to and from VFs; the refusals.
#include <cstring>

#include "core/device_priv_i.h"
#include "tests/fortygig/fortygig_datapath/datapath_fixture.h"

namespace fortygig_vf_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;
using sim::FortygigFirmware;

class FortygigVfTest : public FortygigDataPathTest {
  protected:
    static HUX_ZANTOR_VF_INTERFACE* Record(HUX_VF_ADAPTER_HANDLE vf) {
        return static_cast<HUX_ZANTOR_VF_ADAPTER*>(vf)->VfAdapterInterface;
    }
    // The PF's rings and contexts for a queue pair, left disabled: the VF's
    // enable is what starts them.
    void PrepareQueue(HUX_ADAPTER_HANDLE pf, UINT32 q) {
        ASSERT_EQ(_HuxZantorAllocateTransmitResourcesPerQueue(pf, 0xFFFFFFFFu, nullptr, q), 0u);
        ASSERT_EQ(_HuxZantorSetupTransmitStructuresPerQueue(pf, &Interface(pf)->TxControl[q], q), 0u);
        ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(pf, 0xFFFFFFFFu, nullptr, q), 0u);
        ASSERT_EQ(_HuxZantorSetupReceiveStructuresPerQueue(pf, q), 0u);
        ASSERT_EQ(_HuxDisableQueue(pf, q, HUX_TX_QUEUE), 0u);
        ASSERT_EQ(_HuxDisableQueue(pf, q, HUX_RX_QUEUE), 0u);
        ASSERT_FALSE(Model().queues().running(true, q));
        ASSERT_FALSE(Model().queues().running(false, q));
    }
    size_t Sent(uint16_t opcode) {
        size_t n = 0;
        for (const sim::AdminCommand& command : Model().sent())
            n += command.opcode() == opcode ? 1 : 0;
        return n;
    }
};

// VF 2 with one queue pair: PF queue pair 3, its admin rings at 0x80808 /
// 0x80C08 onwards, a VEB below the PF's VSI, the VF's VSI on it with the
// VF's filter to queue 3, both queues running; a re-size of the admin
// queue brings it up at the new length; release takes it all back.
TEST_F(FortygigVfTest, VfQueuePairAdminQueueAndSwitchElements) {
    HUX_ADAPTER_HANDLE pf = OpenStarted();
    ASSERT_NE(pf, nullptr);
    PrepareQueue(pf, 3);
    HUX_VF_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(_HuxVfInitializeAdapter(pf, 2, &vf, 1), 0u);
    ASSERT_NE(vf, nullptr);
    HUX_ZANTOR_VF_INTERFACE* record = Record(vf);
    EXPECT_EQ(static_cast<HUX_ZANTOR_VF_ADAPTER*>(vf)->PfHandle, pf);
    EXPECT_EQ(record->Shared.device_id, 0x154C);
    EXPECT_EQ(record->Shared.mac.type, ZANTOR_MAC_VF);
    EXPECT_EQ(record->FirstQueuePair, 3u);
    EXPECT_EQ(record->NumberOfQueuePairs, 1u);
    UINT32 queue = 0;
    EXPECT_EQ(_HuxVfGetCurrentTxQueue(vf, &queue), 0u);
    EXPECT_EQ(queue, 3u);
    EXPECT_EQ(_HuxVfGetCurrentRxQueue(vf, &queue), 0u);
    EXPECT_EQ(queue, 3u);

    // The admin rings, VF 2's registers of the PF's window.
    ASSERT_TRUE(record->IsAqEnabled);
    const UINT64 send = record->Shared.aq.asq.desc_buf.pa, receive = record->Shared.aq.arq.desc_buf.pa;
    EXPECT_EQ(Model().reg(0x80808), static_cast<uint32_t>(send));
    EXPECT_EQ(Model().reg(0x81008), static_cast<uint32_t>(send >> 32));
    EXPECT_EQ(Model().reg(0x81808), 0x80000000u | 100);
    EXPECT_EQ(Model().reg(0x80C08), static_cast<uint32_t>(receive));
    EXPECT_EQ(Model().reg(0x81408), static_cast<uint32_t>(receive >> 32));
    EXPECT_EQ(Model().reg(0x81C08), 0x80000000u | 100);
    EXPECT_EQ(record->Shared.aq.asq.tail, 0x82808u);
    EXPECT_EQ(record->Shared.aq.arq.head, 0x82408u);
    EXPECT_EQ(Model().reg(0x81804), 0u); // VF 1's stay untouched

    // The switch: one VEB below the PF's VSI, the VF's VSI on it with its
    // filter steering to queue 3.
    HUX_ZANTOR_INTERFACE* zantor = Interface(pf);
    ASSERT_TRUE(zantor->IsVebEnabled);
    const FortygigFirmware::Element* veb = Model().firmware().element(zantor->VebCtx.seid);
    ASSERT_NE(veb, nullptr);
    EXPECT_EQ(veb->type, FortygigFirmware::kVebElement);
    EXPECT_EQ(veb->downlink, FortygigFirmware::kMainVsiSeid);
    const uint16_t vsi_seid = record->VsiCtx.seid;
    const FortygigFirmware::Element* vsi = Model().firmware().element(vsi_seid);
    ASSERT_NE(vsi, nullptr);
    EXPECT_EQ(vsi->type, FortygigFirmware::kVsiElement);
    EXPECT_EQ(vsi->uplink, zantor->VebCtx.seid);
    EXPECT_EQ(vsi->vf_id, 2);
    ASSERT_EQ(vsi->macvlans.size(), 1u);
    EXPECT_EQ(vsi->macvlans[0][8] | vsi->macvlans[0][9] << 8, 5);
    EXPECT_EQ(vsi->macvlans[0][10] | vsi->macvlans[0][11] << 8, 3);
    EXPECT_TRUE(Model().queues().running(true, 3));
    EXPECT_TRUE(Model().queues().running(false, 3));
    EXPECT_EQ(Sent(0x0230), 1u);

    // The admin queue again: at its length refused, at another brought up.
    EXPECT_EQ(_HuxVfInitializeAdminQ(vf, 100), 0xC86A0A00u);
    EXPECT_EQ(_HuxVfInitializeAdminQ(vf, 64), 0u);
    EXPECT_TRUE(record->IsAqEnabled);
    EXPECT_EQ(Model().reg(0x81808), 0x80000000u | 64);
    EXPECT_EQ(Model().reg(0x81C08), 0x80000000u | 64);

    // A second VF shares the VEB.
    PrepareQueue(pf, 6);
    HUX_VF_ADAPTER_HANDLE second = nullptr;
    ASSERT_EQ(_HuxVfInitializeAdapter(pf, 5, &second, 0), 0u);
    EXPECT_EQ(Record(second)->FirstQueuePair, 6u);
    EXPECT_FALSE(Record(second)->IsAqEnabled); // init flags 0: no admin queue
    EXPECT_EQ(Sent(0x0230), 1u);
    EXPECT_EQ(_HuxVfReleaseAdapter(second), 0u);

    EXPECT_EQ(_HuxVfReleaseAdapter(vf), 0u);
    EXPECT_FALSE(Model().queues().running(true, 3));
    EXPECT_FALSE(Model().queues().running(false, 3));
    EXPECT_EQ(Model().firmware().element(vsi_seid), nullptr);
    EXPECT_EQ(Sent(0x0251), 2u);
    EXPECT_EQ(Model().reg(0x81808), 0u);
    EXPECT_EQ(Model().reg(0x81C08), 0u);
    EXPECT_EQ(HuxReleaseAdapter(pf), 0u);
}

// Messages: to a VF through the firmware (its failure converted), from a
// VF by the event's high cookie, with ten tries; the VF's own ends answer
// what the port does not serve; a queue range reaching the PF's queue
// count and a current queue outside the VF's range are refused.
TEST_F(FortygigVfTest, MessagesAndRefusals) {
    HUX_ADAPTER_HANDLE pf = OpenStarted();
    ASSERT_NE(pf, nullptr);
    UINT8 message[24];
    for (UINT8 i = 0; i < sizeof(message); ++i)
        message[i] = static_cast<UINT8>(0xA0 + i);
    ASSERT_EQ(_HuxVfSendMessageToVf(pf, 2, message, sizeof(message)), 0u);
    const sim::AdminCommand* sent = Model().last_command(0x0802);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->param32(0), 2u);
    EXPECT_EQ(sim::AdminGet32(sent->descriptor, sim::admin_field::kCookieHigh), 1u);
    EXPECT_EQ(sent->buffer, std::vector<uint8_t>(message, message + sizeof(message)));
    Model().firmware().fault(0x0802).retval = 0x0D; // EINVAL
    EXPECT_EQ(_HuxVfSendMessageToVf(pf, 2, message, sizeof(message)), 0xC86A0A02u);
    Model().firmware().fault(0x0802).retval.reset();

    // Only another channel opcode arrives: ten tries, then the last receive's
    // answer.
    Model().post_vf_message(2, {1, 2, 3}, 2);
    UINT8 buffer[4096] = {};
    UINT16 length = 0;
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxVfReceiveMessageFromVf(pf, buffer, &length), 0xC86A2023u);
    EXPECT_GE(host.now_ns() - before, 90000000u);
    Model().post_vf_message(2, {9, 8, 7, 6, 5});
    length = 0;
    ASSERT_EQ(_HuxVfReceiveMessageFromVf(pf, buffer, &length), 0u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::vector<UINT8>(buffer, buffer + 5), (std::vector<UINT8>{9, 8, 7, 6, 5}));

    // VF 62's pair would be PF queue 63, reaching the count: refused before
    // any VSI is made.
    const size_t vsis = Sent(0x0210);
    HUX_VF_ADAPTER_HANDLE vf = nullptr;
    EXPECT_EQ(_HuxVfInitializeAdapter(pf, 62, &vf, 1), 0xC86A8001u);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(Sent(0x0210), vsis);
    EXPECT_FALSE(Model().queues().running(true, 63));
    // The VF's own ends.
    EXPECT_EQ(_HuxVfSendMessageToPf(vf, message, sizeof(message)), 0u);
    EXPECT_EQ(_HuxVfReceiveMessageFromPf(vf, buffer, &length), 0xC86A0003u);
    EXPECT_EQ(_HuxVfClearSendAdminQ(vf), 0xC86A0003u);
    EXPECT_EQ(_HuxVfReset(vf), 0xC86A0003u);
    UINT32 queue = 0;
    Record(vf)->CurrentQueuePair = 5;
    EXPECT_EQ(_HuxVfGetCurrentTxQueue(vf, &queue), 0xC86A2014u);
    EXPECT_EQ(_HuxVfGetCurrentRxQueue(vf, &queue), 0xC86A2014u);
    EXPECT_EQ(_HuxVfReleaseAdapter(vf), 0u);
    EXPECT_EQ(HuxReleaseAdapter(pf), 0u);
}

// A VF admin-queue length the rings cannot count is refused and leaves the
// queue as it was: 0x10064 would otherwise re-size the queue to 100 slots
// and answer success, and 0x10000 take it down.
TEST_F(FortygigVfTest, AdminQueueLengthPastSixteenBitsIsRefused) {
    HUX_ADAPTER_HANDLE pf = OpenStarted();
    ASSERT_NE(pf, nullptr);
    PrepareQueue(pf, 3);
    HUX_VF_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(_HuxVfInitializeAdapter(pf, 2, &vf, 1), 0u);
    ASSERT_TRUE(Record(vf)->IsAqEnabled);
    ASSERT_EQ(Record(vf)->Shared.aq.num_asq_entries, 100u);
    for (const UINT32 length : {0x10064u, 0x10000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(_HuxVfInitializeAdminQ(vf, length), 0xC86A0A00u);
        EXPECT_TRUE(Record(vf)->IsAqEnabled);
        EXPECT_EQ(Record(vf)->Shared.aq.num_asq_entries, 100u);
        EXPECT_EQ(Record(vf)->Shared.aq.asq.count, 100u);
    }
    EXPECT_EQ(_HuxVfReleaseAdapter(vf), 0u);
    EXPECT_EQ(HuxReleaseAdapter(pf), 0u);
}

// A VF number past the 256 slots of the VF register arrays is refused with
// nothing made: VF 256's send ring would be written into VF 0's receive
// registers (0x80C00 on) and its VSI named VF 0; VF 0xFFFFFFFF's queue pair
// (n x VfId + 1 cut to 32 bits) would be the PF's own queue 0.
TEST_F(FortygigVfTest, VfNumberPastTheRegisterSlotsIsRefused) {
    HUX_ADAPTER_HANDLE pf = OpenStarted();
    ASSERT_NE(pf, nullptr);
    PrepareQueue(pf, 0);
    const size_t vsis = Sent(0x0210);
    const size_t vebs = Sent(0x0230);
    for (const UINT32 number : {256u, 0x100u + 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(number);
        UINT8 marker = 0;
        HUX_VF_ADAPTER_HANDLE vf = &marker; // a refusal leaves no handle
        EXPECT_EQ(_HuxVfInitializeAdapter(pf, number, &vf, 1), 1u);
        EXPECT_EQ(vf, nullptr);
        EXPECT_EQ(Model().reg(0x80C00), 0u);
        EXPECT_EQ(Model().reg(0x80C08), 0u);
        EXPECT_EQ(Model().reg(0x807FC), 0u);
        EXPECT_EQ(Sent(0x0210), vsis);
        EXPECT_EQ(Sent(0x0230), vebs);
        EXPECT_FALSE(Model().queues().running(true, 0));
        EXPECT_FALSE(Model().queues().running(false, 0));
    }
    // The last slot is a VF like any other (its queue pair, 256, lies past
    // the PF's queues and is refused as such).
    HUX_VF_ADAPTER_HANDLE last = nullptr;
    EXPECT_EQ(_HuxVfInitializeAdapter(pf, 255, &last, 0), 0xC86A8001u);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(_HuxVfReleaseAdapter(last), 0u);
    EXPECT_EQ(HuxReleaseAdapter(pf), 0u);
}

} // namespace
} // namespace fortygig_vf_test
