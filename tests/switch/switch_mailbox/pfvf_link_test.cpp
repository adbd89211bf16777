// The PF-VF link end to end: an opened PF with its mailbox for VF 3 and
// the opened VF connect and exchange messages both ways through the
// model's shared words; a message longer than the window crosses in
// parts and arrives once; self-tests with nesting; a changed word, a
// reserved header bit and an oversize message each answered as the link's
// rules say, and recovered from, then a disconnect; a VF's requests passed
// on by its PF to the switch manager for the VF's logical port.
#include "switch_mailbox_fixture.h"

namespace pfvf_link_test {

using switch_mailbox_test::kVfIndex;
using switch_mailbox_test::kVfMac;
using switch_mailbox_test::SwitchMailboxTest;

class SwitchPfVfLink : public SwitchMailboxTest {
  protected:
    void SetUp() override {
        SwitchMailboxTest::SetUp();
        StartSwitch();
        OpenBoth();
        MakeVfRecord();
    }
};

TEST_F(SwitchPfVfLink, MessagesBothWaysWholeAndInParts) {
    // As the open left it: the VF's link to its PF, closed.
    EXPECT_EQ(VfSide().mbx_reg, 0x10u);
    ExpectClosed(vf, VfSide());
    ConnectLink();
    // The connect headers rang each side, with the connect bits.
    EXPECT_EQ(Model().pf_control(kVfIndex).connects, 1u);
    EXPECT_EQ(Model().vf_control(kVfIndex).connects, 1u);
    EXPECT_EQ(PfSide().max_size, 127u);

    // PF to VF: the VF's default address and a forced PF VLAN.
    record->pf_vid = 12;
    ASSERT_EQ(pf->iov.ops.assign_default_mac_vlan(pf, record.get()), 0);
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(std::memcmp(vf->mac.perm_addr, kVfMac, 6), 0);
    EXPECT_EQ(vf->mac.default_vid, 12u);
    EXPECT_TRUE(vf->mac.vlan_override);

    // VF to PF: the interrupt-vector request reaches the PF's handler,
    // which links the VF's highest unmasked vector.
    vf->mac.ops.update_int_moderator(vf);
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(PfSide().rx_messages, 1u);
    EXPECT_EQ(board->registers.at(kPf)->reg(0x12800), 256u + kVfIndex * 32u + 31u);

    // A 9-word message (the self-test with attributes 1-3) crosses in a
    // part of 7 words and one of 2, and arrives once, after the second.
    UINT32 msg[64] = {};
    ASSERT_EQ(plimsk_tlv_msg_test_create(msg, 0xE), 0);
    ASSERT_EQ(plimsk_mbx_msg_len(msg[0]), 9u);
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), msg), 0);
    EXPECT_EQ(VfSide().tail_len, 7u) << "the enqueue started the transfer";
    (void)PfSide().ops.process(pf, &PfSide());
    EXPECT_EQ(PfSide().pushed, 7u);
    EXPECT_EQ(PfSide().rx_messages, 1u);
    (void)VfSide().ops.process(vf, &VfSide());
    EXPECT_EQ(VfSide().tail_len, 2u);
    (void)PfSide().ops.process(pf, &PfSide());
    EXPECT_EQ(PfSide().rx_messages, 2u);
    EXPECT_EQ(PfSide().pushed, 0u);
    VfSide().test_result = 1;
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(VfSide().test_result, 0) << "the PF's answer";
    EXPECT_EQ(PfSide().rx_messages, 2u);

    // Self-tests both ways at once: 0x2FFE, attributes 1-11 and a nested
    // 12 holding attribute 1 (32 words each).
    ASSERT_EQ(plimsk_tlv_msg_test_create(msg, 0x2FFE), 0);
    PfSide().test_result = VfSide().test_result = 1;
    ASSERT_EQ(PfSide().ops.enqueue_tx(pf, &PfSide(), msg), 0);
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), msg), 0);
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(PfSide().test_result, 0);
    EXPECT_EQ(VfSide().test_result, 0);

    // A message of the largest size (127 words, attributes the test's
    // table skips) with another behind it: the PF holds 126 words of the
    // first when the last one comes, so the window carries no more than
    // the 2 words it has room for.
    std::vector<UINT32> largest(127, 20u), next(10, 20u);
    largest[0] = 0x10000u | 126u * 4u << 20;
    next[0] = 0x10000u | 9u * 4u << 20;
    VfSide().test_result = 1;
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), largest.data()), 0);
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), next.data()), 0);
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(VfSide().test_result, 0);

    // Everything crossed once (the VF's interrupt request, its 9-word test,
    // its 0x2FFE test, its answer to the PF's and the last two), no
    // handler refused anything, and both sides' CRCs agree on what crossed.
    EXPECT_EQ(VfSide().tx_messages, 6u);
    EXPECT_EQ(PfSide().rx_messages, 6u);
    EXPECT_EQ(PfSide().tx_messages, VfSide().rx_messages);
    EXPECT_EQ(PfSide().rx_parse_err + VfSide().rx_parse_err, 0u);
    EXPECT_EQ(PfSide().tx_dropped + VfSide().tx_dropped + PfSide().tx_busy + VfSide().tx_busy, 0u);
    EXPECT_EQ(PfSide().local, VfSide().remote);
    EXPECT_EQ(VfSide().local, PfSide().remote);
}

TEST_F(SwitchPfVfLink, FaultsRecoveriesAndADisconnect) {
    ConnectLink();
    UINT32 msg[16] = {};
    ASSERT_EQ(plimsk_tlv_msg_test_create(msg, 0x8), 0); // attribute 3: 3 words

    // A data word changed on the way: -497 and an error header (type 14,
    // the PF's head, the code's low half); the message is never handed on.
    Model().faults().flip_next_data = 0x100;
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), msg), 0);
    EXPECT_EQ(PfSide().ops.process(pf, &PfSide()), -497);
    const UINT32 error = Model().vf_word(kVfIndex, 0);
    EXPECT_EQ(error & 0xF0FFu, 14u);
    EXPECT_EQ(error >> 16, 0xFE0Fu);
    // The VF drops what the PF read, both sides connect again, and the
    // next message goes through.
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(VfSide().tx_dropped, 1u);
    VfSide().test_result = 1;
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), msg), 0);
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(VfSide().test_result, 0);
    EXPECT_EQ(PfSide().rx_parse_err, 0u);

    // Bit 12 forced into the VF's header as the PF reads it: -498, and an
    // error header carrying 0xFE0E.
    Model().faults().pf_header_bits = 0x1000;
    EXPECT_EQ(PfSide().ops.process(pf, &PfSide()), -498);
    EXPECT_EQ(Model().vf_word(kVfIndex, 0) >> 16, 0xFE0Eu);
    Model().faults().pf_header_bits = 0;
    ASSERT_GT(Settle(), 0);

    // A message claiming 4095 bytes (1025 words) never fits the 512-word
    // FIFO: retried for the budget, then one busy count and no more waits.
    VfSide().timeout = 3;
    const UINT64 start = host.now_ns();
    const UINT32 huge[1] = {0x10000u | 4095u << 20};
    EXPECT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), huge), 0);
    EXPECT_EQ(VfSide().tx_busy, 1u);
    EXPECT_EQ(VfSide().timeout, 0u);
    EXPECT_GE(host.now_ns() - start, 3u * 500u * 1000u);
    EXPECT_TRUE(plimsk_fifo_empty(&VfSide().tx));

    // A disconnect with no budget left (the busy count took it): one
    // process, then closed with the FIFO dropped and the header cleared.
    ASSERT_EQ(VfSide().ops.enqueue_tx(vf, &VfSide(), msg), 0);
    const UINT64 clears = Model().vf_control(kVfIndex).clears;
    VfSide().ops.disconnect(vf, &VfSide());
    EXPECT_EQ(Model().vf_control(kVfIndex).clears, clears + 1) << "one header read";
    EXPECT_EQ(Model().vf_control(kVfIndex).disconnects, 1u);
    EXPECT_TRUE(plimsk_fifo_empty(&VfSide().tx));
    EXPECT_EQ(Model().vf_word(kVfIndex, 8), 0u) << "the VF's header word cleared";
    ExpectClosed(vf, VfSide());
    // The reset of the VF's resources takes the PF's side down, without a
    // budget either.
    ASSERT_EQ(pf->iov.ops.reset_resources(pf, record.get()), 0);
    EXPECT_EQ(PfSide().state, PLIMSK_STATE_CLOSED);
    EXPECT_EQ(PfSide().timeout, 0u);
    EXPECT_EQ(Model().pf_control(kVfIndex).disconnects, 1u);
}

TEST_F(SwitchPfVfLink, AVfsRequestsTravelToTheSwitchManagerWithItsPort) {
    ConnectSm();
    TakePortMap();
    // The VF's logical port 0x105, multicast modes 0-2 allowed (3 comes
    // with the port).
    ASSERT_EQ(pf->iov.ops.set_lport(pf, record.get(), 5, 0x7), 0);
    EXPECT_EQ(record->vf_flags, 0x0Fu);
    ConnectLink();
    auto both = [this] {
        ASSERT_GT(Settle(), 0);
        ASSERT_GT(SmSettle(), 0);
    };
    // The PF tells the VF its address.
    ASSERT_EQ(pf->iov.ops.assign_default_mac_vlan(pf, record.get()), 0);
    ASSERT_GT(Settle(), 0);

    // The VF asks for its port: the PF applies the VF's rate, tells it the
    // port is ready and enables the port at the switch manager.
    ASSERT_EQ(vf->mac.ops.update_lport_state(vf, 0, 1, TRUE), 0);
    both();
    EXPECT_EQ(vf->mac.dglort_map, 0xFFFF0000u);
    EXPECT_EQ(record->vf_flags, 0x8Fu);
    EXPECT_EQ(Manager().tables().ports.at(0x105), true);
    EXPECT_EQ(board->registers.at(kPf)->reg(0x2080 + kVfIndex), 0x80000u | 0xFFFFu) << "the rate: none set";

    // Its own address with VLAN 10, and a multicast mode, then a
    // multicast address, which that mode allows; another unicast address
    // is refused by the VF itself (it keeps the address its PF gave it).
    ASSERT_EQ(vf->mac.ops.update_uc_addr(vf, 0, kVfMac, 10, TRUE, 0), 0);
    const UINT8 other[6] = {0x02, 0, 0, 0, 0, 1};
    EXPECT_EQ(vf->mac.ops.update_uc_addr(vf, 0, other, 10, TRUE, 0), -2);
    ASSERT_EQ(vf->mac.ops.update_xcast_mode(vf, 0, 1), 0);
    both();
    EXPECT_EQ(record->vf_flags, 0x2Fu);
    const UINT8 group[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x07};
    ASSERT_EQ(vf->mac.ops.update_mc_addr(vf, 0, group, 10, TRUE), 0);
    // A VLAN lands in the VF's VLAN table at the PF.
    ASSERT_EQ(vf->mac.ops.update_vlan(vf, 10, 0, TRUE), 0);
    both();
    ASSERT_EQ(Manager().tables().mac.size(), 2u);
    const sim::SwitchMacEntry& unicast = Manager().tables().mac[0];
    EXPECT_EQ(std::memcmp(unicast.mac.data(), kVfMac, 6), 0);
    EXPECT_EQ(unicast.vlan, 10u);
    EXPECT_EQ(unicast.glort, 0x105u);
    EXPECT_EQ(Manager().tables().mac[1].glort, 0x105u);
    EXPECT_EQ(Manager().tables().xcast_modes.at(0x105), 1u);
    EXPECT_EQ(board->registers.at(kPf)->reg(0x14000) & (1u << 10), 1u << 10);
    EXPECT_EQ(PfSide().rx_parse_err, 0u);

    // A PF VLAN forced on the VF refuses another VLAN: the request counts
    // as refused.
    record->pf_vid = 20;
    ASSERT_EQ(vf->mac.ops.update_vlan(vf, 30, 0, TRUE), 0);
    ASSERT_GT(Settle(), 0);
    EXPECT_EQ(PfSide().rx_parse_err, 1u);

    // The port's reset: disabled at the switch manager, the VF told.
    pf->iov.ops.reset_lport(pf, record.get());
    both();
    EXPECT_EQ(record->vf_flags, 0u);
    EXPECT_EQ(record->glort, 0u);
    EXPECT_EQ(vf->mac.dglort_map, 0xFFFFu);
    EXPECT_EQ(Manager().tables().ports.at(0x105), false);
    EXPECT_EQ(Manager().tables().xcast_modes.at(0x105), 3u);
}

} // namespace pfvf_link_test
