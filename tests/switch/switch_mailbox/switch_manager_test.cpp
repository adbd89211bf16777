// A PF and the switch-manager stand-in end to end: the mailbox as the
// open leaves it, the version handshake, the host state with its port-map
// request, the PF's updates in the stand-in's tables and the table status
// coming back, a PVID, the self-test, unknown and malformed messages;
// protocol faults the link recovers from, then silence; an FPGA, which
// answers for the switch manager itself.
#include "switch_mailbox_fixture.h"

namespace switch_manager_test {

using sim::SwitchTlvWriter;
using switch_mailbox_test::SwitchMailboxTest;

constexpr UINT8 kUnicast[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr UINT8 kMulticast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};

sim::SwitchMacEntry Entry(const UINT8* mac, uint16_t vlan, uint16_t glort, uint8_t flags) {
    sim::SwitchMacEntry e;
    std::memcpy(e.mac.data(), mac, 6);
    e.vlan = vlan;
    e.glort = glort;
    e.flags = flags;
    return e;
}

class SwitchManagerLink : public SwitchMailboxTest {
  protected:
    void SetUp() override {
        SwitchMailboxTest::SetUp();
        StartSwitch(Fields());
        OpenBoth(false);
    }
    virtual nlohmann::json Fields() const { return nlohmann::json::object(); }
};

class SwitchManagerFpga : public SwitchManagerLink {
  protected:
    nlohmann::json Fields() const override { return {{"fpga", true}}; }
};

TEST_F(SwitchManagerLink, HandshakeHostStateUpdatesAndMessages) {
    // As the open left it: closed, and a host state that asks for a reset.
    EXPECT_EQ(Sm().mbx_reg, 0x18842u);
    ExpectClosed(pf, Sm());
    BOOLEAN ready = TRUE;
    EXPECT_EQ(pf->mac.ops.get_host_state(pf, &ready), -5);
    EXPECT_FALSE(ready);

    // Version 0 from the PF, version 0 back, version 1 from the PF,
    // version 1 back: OPEN.
    ConnectSm();
    EXPECT_TRUE(Manager().connected());
    EXPECT_EQ(Sm().remote, 1u);
    EXPECT_EQ((Model().sm_write_word(0) >> 12) & 0xFu, 1u);
    EXPECT_EQ(Model().sm_control().connects, 1u);
    EXPECT_EQ(Manager().counters().resets, 1u);

    // The host state asks for the port map, then is ready with it.
    TakePortMap();

    // Updates of logical ports inside the map, and the refusals.
    ASSERT_EQ(pf->mac.ops.update_uc_addr(pf, 0x105, kUnicast, 10, TRUE, 0x3), 0);
    ASSERT_EQ(pf->mac.ops.update_mc_addr(pf, 0x105, kMulticast, 10, TRUE), 0);
    ASSERT_EQ(pf->mac.ops.update_xcast_mode(pf, 0x105, 1), 0);
    ASSERT_EQ(pf->mac.ops.update_lport_state(pf, 0x105, 2, TRUE), 0);
    ASSERT_EQ(pf->mac.ops.update_lport_state(pf, 0x106, 1, FALSE), 0);
    EXPECT_EQ(pf->mac.ops.update_uc_addr(pf, 0x205, kUnicast, 10, TRUE, 0), -2) << "outside the map";
    EXPECT_EQ(pf->mac.ops.update_uc_addr(pf, 0x105, kMulticast, 10, TRUE, 0), -2);
    EXPECT_EQ(pf->mac.ops.update_mc_addr(pf, 0x105, kUnicast, 10, TRUE), -2);
    EXPECT_EQ(pf->mac.ops.update_uc_addr(pf, 0x105, kUnicast, 4096, TRUE, 0), -2);
    EXPECT_EQ(pf->mac.ops.update_xcast_mode(pf, 0x105, 4), -2);
    EXPECT_EQ(pf->mac.ops.update_lport_state(pf, 0x205, 0, TRUE), 0) << "no ports: nothing to do";
    ASSERT_GT(SmSettle(), 0);
    // Disabling a port sets its multicast mode to 3 first.
    EXPECT_EQ(ReceivedIds(), (std::vector<uint16_t>{0x100, 2, 2, 1, 0x200, 1, 0x201}));
    const sim::SwitchManager::Tables& tables = Manager().tables();
    EXPECT_EQ(tables.mac,
              (std::vector<sim::SwitchMacEntry>{Entry(kUnicast, 10, 0x105, 3), Entry(kMulticast, 10, 0x105, 0)}));
    EXPECT_EQ(tables.xcast_modes, (std::map<uint16_t, uint8_t>{{0x105, 1}, {0x106, 3}}));
    EXPECT_EQ(tables.ports, (std::map<uint16_t, bool>{{0x105, true}, {0x106, false}}));
    EXPECT_EQ(pf->swapi.mac.used, 2u);
    EXPECT_EQ(pf->swapi.mac.avail, 16382u);
    ASSERT_EQ(pf->mac.ops.update_uc_addr(pf, 0x105, kUnicast, 10, FALSE, 0), 0);
    ASSERT_GT(SmSettle(), 0);
    EXPECT_EQ(tables.mac.size(), 1u);
    EXPECT_EQ(pf->swapi.mac.used, 1u);

    // A PVID for a port in the map becomes the default VLAN; one outside it
    // is refused.
    Manager().send(SwitchTlvWriter(0x400).value(13, 0x105u | 42u << 16).done());
    Manager().send(SwitchTlvWriter(0x400).value(13, 0x205u | 43u << 16).done());
    ASSERT_GT(SmSettle(), 0);
    EXPECT_EQ(pf->mac.default_vid, 42u);
    EXPECT_EQ(Sm().rx_parse_err, 1u);

    // The stand-in answers a self-test (the PF's table given one).
    const plimsk_msg_data with_test[] = {{0, plimsk_tlv_msg_test_attr, plimsk_tlv_msg_test},
                                         {PLIMSK_TLV_TABLE_END, nullptr, plimsk_tlv_msg_error}};
    ASSERT_EQ(Sm().ops.register_handlers(&Sm(), with_test), 0);
    UINT32 msg[64] = {};
    ASSERT_EQ(plimsk_tlv_msg_test_create(msg, 0x2FFE), 0);
    Sm().test_result = 1;
    ASSERT_EQ(Sm().ops.enqueue_tx(pf, &Sm(), msg), 0);
    ASSERT_GT(SmSettle(), 0);
    EXPECT_EQ(Sm().test_result, 0);
    EXPECT_EQ(Sm().tx_busy + Sm().tx_dropped, 0u);
    ASSERT_EQ(Sm().ops.register_handlers(&Sm(), plimsk_msg_data_pf), 0);

    // Unknown and malformed messages: an unknown id reaches the error
    // handler (logged, not refused); a malformed one reaches no handler
    // and counts as refused, as does an answer its handler refuses.
    (void)HuxEnableDebugPrint(0x40);
    struct Row {
        const char* what;
        std::vector<UINT32> words;
        UINT64 parse_errors; // added
        UINT32 map;          // the port map after it
    };
    const Row rows[] = {
        {"an id between two of the table's", SwitchTlvWriter(0x150).value(1, 0).done(), 0, 0xFF000100u},
        {"an attribute the table lacks, beside a good one",
         SwitchTlvWriter(0x100).value(5, 7).value(1, 0xFFF00100u).done(), 0, 0xFFF00100u},
        {"an attribute running past its message", SwitchTlvWriter(0x100).raw(1, 40, {0xFF000200u}).done(), 1,
         0xFFF00100u},
        {"no message flag", {0x100u | 8u << 20, 1u | 4u << 20, 0xFF000200u}, 1, 0xFFF00100u},
        {"a mask that is no run of ones from bit 15", SwitchTlvWriter(0x100).value(1, 0x00FF0000u).done(), 1,
         0xFFF00100u},
        {"a base outside its mask", SwitchTlvWriter(0x100).value(1, 0xFF000101u).done(), 1, 0xFFF00100u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const UINT64 before = Sm().rx_parse_err;
        Manager().send(row.words);
        ASSERT_GT(SmSettle(), 0);
        EXPECT_EQ(Sm().rx_parse_err - before, row.parse_errors);
        EXPECT_EQ(pf->mac.dglort_map, row.map);
    }
    EXPECT_NE(Messages().find("plimsk_tlv_msg_error: Unknown message ID 336"), std::string::npos);
}

TEST_F(SwitchManagerLink, ProtocolFaultsRecoveredFromAndSilence) {
    ConnectSm();
    TakePortMap();
    struct Row {
        const char* what;
        std::function<void(sim::SwitchManager&)> fault;
        INT32 status; // of the PF's process that meets it
    };
    const Row rows[] = {
        {"version 2", [](sim::SwitchManager& m) { m.faults().version_next = 2; }, -504},
        {"head 600", [](sim::SwitchManager& m) { m.faults().head_next = 600; }, -506},
        {"tail 0", [](sim::SwitchManager& m) { m.faults().tail_next = 0; }, -507},
        {"the error field", [](sim::SwitchManager& m) { m.faults().error_next = true; }, 0},
        {"a message of 4093 bytes", [](sim::SwitchManager& m) { m.send(SwitchTlvWriter(0x100).claim(4093).done()); },
         -501},
        {"a message of 4095 bytes", [](sim::SwitchManager& m) { m.send(SwitchTlvWriter(0x100).claim(4095).done()); },
         -501},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The fault meets the PF in the stand-in's next header (a header
        // fault rides on a port-map message of its own).
        row.fault(Manager());
        if (Manager().faults().version_next >= 0 || Manager().faults().head_next >= 0 ||
            Manager().faults().tail_next >= 0 || Manager().faults().error_next)
            Manager().send(SwitchTlvWriter(0x100).value(1, 0xFF000100u).done());
        EXPECT_EQ(SmProcess(), row.status);
        EXPECT_EQ(Sm().state, PLIMSK_STATE_CONNECT);
        // The handshake again, and the port map still comes.
        ASSERT_GT(SmSettle(), 0);
        pf->mac.dglort_map = 0xFFFF;
        TakePortMap();
    }
    EXPECT_EQ(Sm().rx_parse_err, 0u);

    // A reset in the middle of a message: the PF has the message's first
    // words (which it gives back), the stand-in starts over, the link
    // connects again and the message arrives once, whole.
    Manager().faults().words_per_answer = 4;
    Manager().send(SwitchTlvWriter(0x400).value(13, 0x105u | 77u << 16).value(14, 0).done());
    const UINT16 head = Sm().head;
    const UINT64 pushed = Sm().rx_mbmem_pushed;
    (void)SmProcess();
    EXPECT_EQ(Sm().rx_mbmem_pushed, pushed + 4u);
    EXPECT_EQ(Sm().head, head) << "a partial message is not acknowledged";
    EXPECT_EQ(pf->mac.default_vid, 0u);
    Manager().faults().reset_next = true;
    Manager().faults().words_per_answer = 0;
    UINT32 request[1];
    ASSERT_EQ(plimsk_tlv_msg_init(request, 0x100), 0);
    ASSERT_EQ(Sm().ops.enqueue_tx(pf, &Sm(), request), 0);
    ASSERT_GT(SmSettle(), 0);
    EXPECT_EQ(pf->mac.default_vid, 77u);
    EXPECT_EQ(Sm().rx_parse_err, 0u);

    // The stand-in stops answering: the FIFO fills, the next message waits
    // out its (shortened) budget and is given up, and so is every one
    // after it without waiting.
    Manager().faults().silent = true;
    Sm().timeout = 5;
    for (int i = 0; i < 520; ++i)
        ASSERT_EQ(Sm().ops.enqueue_tx(pf, &Sm(), request), 0);
    EXPECT_EQ(plimsk_fifo_used(&Sm().tx), 512u);
    EXPECT_EQ(Sm().tx_busy, 8u);
    EXPECT_EQ(Sm().timeout, 0u);
    BOOLEAN ready = TRUE;
    EXPECT_EQ(pf->mac.ops.get_host_state(pf, &ready), -5);
    EXPECT_FALSE(ready);
    // With 0x20C4 bit 13 clear the PF does not look: 0, the answer as it was.
    board->registers.at(kPf)->set_reg(0x20C4, 0);
    ready = TRUE;
    EXPECT_EQ(pf->mac.ops.get_host_state(pf, &ready), 0);
    EXPECT_TRUE(ready);
}

TEST_F(SwitchManagerFpga, AnFpgaAnswersForTheSwitchManagerItself) {
    ASSERT_TRUE(pf->fpga);
    ConnectSm();
    TakePortMap(0xFF007000u);
    EXPECT_EQ(Manager().counters().answers, 0u);
    EXPECT_GT(Model().sm_control().fpga_rings, 0u);
}

} // namespace switch_manager_test
