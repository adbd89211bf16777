// Golden descriptors of the PHY, link, bandwidth, DCB, LLDP and
// capability-list commands.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zantor_golden.h"

namespace zantor_link_commands_test {
namespace {

using namespace zantor_test;
using Reply = sim::AdminReply;
using Command = sim::AdminCommand;

// Adds nothing to GoldenTest beyond its own suite name. Each test opens the admin queue once and
// passes all its rows to Run in one list, so the rows share one hw and the locals their lambdas
// capture by reference. A row therefore sees what earlier rows left in them, which matters when
// rows are reordered, added or removed.
class ZantorLinkCommandsTest : public GoldenTest {};

TEST_F(ZantorLinkCommandsTest, PhyAndLinkCommands) {
    zantor_aq_get_phy_abilities_resp abilities{};
    // The answer spans the whole 536-byte record. Bytes 0 to 3 read as a little-endian word, so
    // 0x01 in byte 3 gives phy_type 0x01000000, which is bit 24. The 0x02 in byte 13 is expected
    // above the low 32 bits of hw->phy.phy_types, making 0x0000000201000000.
    std::vector<uint8_t> answer(536);
    answer[0] = 0x00;
    answer[3] = 0x01;  // phy_type bit 24
    answer[13] = 0x02; // phy_type_ext
    // The struct keyword is required: a function of the same name hides the type in ordinary
    // lookup. The fields hold different values, and eeer has four different bytes, so a swapped
    // field or byte order changes the expected descriptor.
    struct zantor_aq_set_phy_config config {};
    config.phy_type = 0x01000000;
    config.link_speed = 0x10;
    config.abilities = 0x23;
    config.eeer = 0x11223344;
    // Shared by the local and the partner advertisement rows. The second must replace all of what
    // the first stored.
    UINT64 advt = 0;
    zantor_link_status link{};

    Run({
        {"PHY abilities, qualified modules and initial values",
         [&](zantor_hw* hw) {
             // Both flags land in parameter byte 0: TRUE, TRUE gives 3, and FALSE, TRUE in the
             // next row gives 2, so the first flag is bit 0 and the second is bit 1. The checks
             // run inside the call because they need the state right after the wrapper returns.
             const zantor_status_code s = zantor_aq_get_phy_capabilities(hw, TRUE, TRUE, &abilities, nullptr);
             EXPECT_EQ(abilities.phy_type, 0x01000000u);
             EXPECT_EQ(hw->phy.phy_types, 0x0000000201000000ull);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0600, kOut | kLarge, [](auto& d) { d.Datalen(536).P8(0, 3); }),
         {},
         [&](const Command&, Reply& r) { r.data = answer; }},
        // EIO means an unknown PHY; the types are taken all the same.
        {"PHY abilities refused with EIO",
         [&](zantor_hw* hw) {
             // Clearing the field keeps the previous row's result from satisfying the check below.
             // This row's answer sets only the return code and supplies no record, so the expected
             // types rest on what the previous row left in abilities; keep the two rows in this
             // order.
             hw->phy.phy_types = 0;
             const zantor_status_code s = zantor_aq_get_phy_capabilities(hw, FALSE, TRUE, &abilities, nullptr);
             EXPECT_EQ(hw->phy.phy_types, 0x0000000201000000ull);
             return s;
         },
         ZANTOR_ERR_UNKNOWN_PHY,
         D(0x0600, kOut | kLarge, [](auto& d) { d.Datalen(536).P8(0, 2); }),
         {},
         [](const Command&, Reply& r) { r.set_retval(ZANTOR_AQ_RC_EIO); }},
        {"PHY abilities without a record",
         [](zantor_hw* hw) { return zantor_aq_get_phy_capabilities(hw, FALSE, FALSE, nullptr, nullptr); },
         ZANTOR_ERR_PARAM},
        {"PHY configuration", [&](zantor_hw* hw) { return zantor_aq_set_phy_config(hw, &config, nullptr); },
         ZANTOR_SUCCESS,
         D(0x0601, kDirect, [](auto& d) { d.P32(0, 0x01000000).P8(4, 0x10).P8(5, 0x23).P32(8, 0x11223344); })},
        {"PHY configuration without a record",
         [](zantor_hw* hw) { return zantor_aq_set_phy_config(hw, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"PHY configuration on an FPGA part",
         [&](zantor_hw* hw) {
             // With this flag set the wrapper must report success without sending anything, which
             // is why the row has no descriptor. The flag goes back to FALSE before returning
             // because the following rows use the same hw.
             hw->mac.is_fpga = TRUE;
             const zantor_status_code s = zantor_aq_set_phy_config(hw, &config, nullptr);
             hw->mac.is_fpga = FALSE;
             return s;
         },
         ZANTOR_SUCCESS},
        {"MAC configuration", [](zantor_hw* hw) { return zantor_aq_set_mac_config(hw, 9000, TRUE, 5, nullptr); },
         ZANTOR_SUCCESS, D(0x0603, kDirect, [](auto& d) { d.P16(0, 9000).P8(2, 0x2C); })},
        {"MAC configuration of frame size 0",
         [](zantor_hw* hw) { return zantor_aq_set_mac_config(hw, 0, TRUE, 5, nullptr); }, ZANTOR_ERR_PARAM},
        {"restart with link", [](zantor_hw* hw) { return zantor_aq_set_link_restart_an(hw, TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0605, kDirect, [](auto& d) { d.P8(0, 6); })},
        {"restart", [](zantor_hw* hw) { return zantor_aq_set_link_restart_an(hw, FALSE, nullptr); }, ZANTOR_SUCCESS,
         D(0x0605, kDirect, [](auto& d) { d.P8(0, 2); })},
        {"link status with events",
         [&](zantor_hw* hw) {
             // Besides copying the reply into link, the wrapper must update hw: media type, flow
             // control mode and the cleared get_link_info. Byte 10 of the answer is 0x28 | 0x04 =
             // 0x2C and has to be split into pacing 0x28 and a true crc_enable. The event request
             // shows in the first word sent, 3 here against 2 in the row without events.
             const zantor_status_code s = zantor_aq_get_link_info(hw, TRUE, &link, nullptr);
             EXPECT_EQ(link.phy_type, ZANTOR_PHY_TYPE_40GBASE_SR4);
             EXPECT_EQ(link.link_speed, ZANTOR_LINK_SPEED_40GB);
             EXPECT_EQ(link.link_info, 0x41);
             EXPECT_EQ(link.an_info, 0x61);
             EXPECT_EQ(link.ext_info, 0x3);
             EXPECT_EQ(link.loopback, 0x4);
             EXPECT_EQ(link.max_frame_size, 9728);
             EXPECT_EQ(link.pacing, 0x28);
             EXPECT_TRUE(link.crc_enable);
             EXPECT_TRUE(link.lse_enable);
             EXPECT_EQ(hw->phy.media_type, ZANTOR_MEDIA_TYPE_FIBER);
             EXPECT_EQ(hw->fc.current_mode, ZANTOR_FC_FULL);
             EXPECT_FALSE(hw->phy.get_link_info);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0607, kDirect, [](auto& d) { d.P16(0, 3); }),
         {},
         [](const Command&, Reply& r) {
             // Bytes 0 and 1 are not written here, so the completion keeps the 3 that was sent,
             // and lse_enable is expected to be true without a value of its own in the answer. The
             // frame size fills bytes 8 and 9: 9728 is 0x2600, so byte 8 is 0x00 and byte 9 is
             // 0x26.
             r.set_param8(2, ZANTOR_PHY_TYPE_40GBASE_SR4);
             r.set_param8(3, ZANTOR_LINK_SPEED_40GB);
             r.set_param8(4, 0x41);
             r.set_param8(5, 0x61);
             r.set_param8(6, 0x3);
             r.set_param8(7, 0x4);
             r.set_param16(8, 9728);
             r.set_param8(10, 0x28 | 0x04);
         }},
        {"link status without events",
         [](zantor_hw* hw) { return zantor_aq_get_link_info(hw, FALSE, nullptr, nullptr); }, ZANTOR_SUCCESS,
         D(0x0607, kDirect, [](auto& d) { d.P16(0, 2); })},
        {"PHY interrupt mask", [](zantor_hw* hw) { return zantor_aq_set_phy_int_mask(hw, 0x1234, nullptr); },
         ZANTOR_SUCCESS, D(0x0613, kDirect, [](auto& d) { d.P16(8, 0x1234); })},
        {"local advertisement",
         [&](zantor_hw* hw) {
             // The 48-bit value is joined from a low 32-bit and a high 16-bit part: 0x1234 shifted
             // left by 32, plus 0x89ABCDEF. The comparison covers all 64 bits, so the top 16 must
             // come back zero. The set row that follows passes 0xFFFF up there and expects it to
             // be left out of the descriptor.
             const zantor_status_code s = zantor_aq_get_local_advt_reg(hw, &advt, nullptr);
             EXPECT_EQ(advt, 0x123489ABCDEFull);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0614, kDirect),
         {},
         [](const Command&, Reply& r) {
             r.set_param32(0, 0x89ABCDEF);
             r.set_param16(4, 0x1234);
         }},
        {"set local advertisement",
         [](zantor_hw* hw) { return zantor_aq_set_local_advt_reg(hw, 0xFFFF123489ABCDEFull, nullptr); }, ZANTOR_SUCCESS,
         D(0x0615, kDirect, [](auto& d) { d.P32(0, 0x89ABCDEF).P16(4, 0x1234); })},
        {"partner advertisement",
         [&](zantor_hw* hw) {
             // advt still holds the local advertisement here, so the check also proves that both
             // halves were overwritten: 5 shifted left by 32, plus 6.
             const zantor_status_code s = zantor_aq_get_partner_advt(hw, &advt, nullptr);
             EXPECT_EQ(advt, 0x000500000006ull);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0616, kDirect),
         {},
         [](const Command&, Reply& r) {
             // The two halves differ so that a swap shows: it would give 0x000600000005 instead of
             // 0x000500000006.
             r.set_param32(0, 6);
             r.set_param16(4, 5);
         }},
        {"loopback modes", [](zantor_hw* hw) { return zantor_aq_set_lb_modes(hw, 4, nullptr); }, ZANTOR_SUCCESS,
         D(0x0618, kDirect, [](auto& d) { d.P16(0, 4); })},
        {"PHY debug", [](zantor_hw* hw) { return zantor_aq_set_phy_debug(hw, 0x12, nullptr); }, ZANTOR_SUCCESS,
         D(0x0622, kDirect, [](auto& d) { d.P8(0, 0x12); })},
    });
}

// Rows that end in Bytes(...) compare the buffer the firmware read as well as the descriptor. The
// other buffer commands here check only its length and flags, so a change to those buffers'
// contents would go unnoticed.
TEST_F(ZantorLinkCommandsTest, BandwidthAndDcbCommands) {
    // The records must be filled before Run is called. Bytes copies them while the row list is
    // being built, so a later change would reach the wrapper, which gets the pointer, but not the
    // expected buffer.
    zantor_aqc_configure_vsi_ets_sla_bw_data sla{};
    sla.tc_valid_bits = 0x3;
    zantor_aqc_configure_vsi_tc_bw_data tc{};
    // A nonzero value away from the first entry lets the buffer comparison notice contents that
    // are shifted or left out.
    tc.tc_bw_credits[1] = 9;
    zantor_aqc_query_vsi_bw_config_resp vsi_bw{};
    zantor_aqc_query_vsi_ets_sla_config_resp vsi_sla{};
    // Used by two rows, the ETS limits and the direct zantor_aq_tx_sched_cmd call with 0x0413.
    // Neither gives an expected buffer, so it can stay zero.
    zantor_aqc_configure_switching_comp_ets_bw_limit_data comp_limit{};
    zantor_aqc_query_switching_comp_ets_config_resp comp_ets{};
    zantor_aqc_query_port_ets_config_resp port_ets{};
    zantor_aqc_query_switching_comp_bw_config_resp comp_bw{};
    zantor_aqc_configure_partition_bw_data partition{};
    partition.pf_valid_bits = 0x5;
    // Starts at a value other than the 0x03 expected later, so a wrapper that never stores the map
    // fails the check.
    UINT8 tcmap = 0;

    // The lengths are written as numbers rather than taken with sizeof, so a record whose size
    // drifts from the command's layout fails its row. Opcode 0x0409 goes to zantor_aq_tx_sched_cmd
    // with a buffer and a size like those of the other rows, and must still be refused before
    // anything is sent.
    Run({
        {"VSI bandwidth limit", [](zantor_hw* hw) { return zantor_aq_config_vsi_bw_limit(hw, 0x210, 100, 5, nullptr); },
         ZANTOR_SUCCESS, D(0x0400, kDirect, [](auto& d) { d.P16(0, 0x210).P16(4, 100).P8(8, 5); })},
        {"switching component bandwidth limit",
         [](zantor_hw* hw) { return zantor_aq_config_switch_comp_bw_limit(hw, 0x10, 50, 3, nullptr); }, ZANTOR_SUCCESS,
         D(0x0410, kDirect, [](auto& d) { d.P16(0, 0x10).P16(4, 50).P8(8, 3); })},
        {"VSI ETS SLA limits",
         [&](zantor_hw* hw) { return zantor_aq_config_vsi_ets_sla_bw_limit(hw, 0x210, &sla, nullptr); }, ZANTOR_SUCCESS,
         D(0x0406, kIn, [](auto& d) { d.Datalen(64).P16(0, 0x210); }), Bytes(&sla, 64)},
        {"VSI TC bandwidth", [&](zantor_hw* hw) { return zantor_aq_config_vsi_tc_bw(hw, 0x210, &tc, nullptr); },
         ZANTOR_SUCCESS, D(0x0407, kIn, [](auto& d) { d.Datalen(32).P16(0, 0x210); }), Bytes(&tc, 32)},
        {"query VSI bandwidth",
         [&](zantor_hw* hw) { return zantor_aq_query_vsi_bw_config(hw, 0x210, &vsi_bw, nullptr); }, ZANTOR_SUCCESS,
         D(0x0408, kOut, [](auto& d) { d.Datalen(64).P16(0, 0x210); })},
        {"query VSI ETS SLA",
         [&](zantor_hw* hw) { return zantor_aq_query_vsi_ets_sla_config(hw, 0x210, &vsi_sla, nullptr); },
         ZANTOR_SUCCESS, D(0x040A, kOut, [](auto& d) { d.Datalen(32).P16(0, 0x210); })},
        {"switching component ETS limits",
         [&](zantor_hw* hw) { return zantor_aq_config_switch_comp_ets_bw_limit(hw, 0x10, &comp_limit, nullptr); },
         ZANTOR_SUCCESS, D(0x0416, kIn, [](auto& d) { d.Datalen(64).P16(0, 0x10); })},
        {"query switching component ETS",
         [&](zantor_hw* hw) { return zantor_aq_query_switch_comp_ets_config(hw, 0x10, &comp_ets, nullptr); },
         ZANTOR_SUCCESS, D(0x0418, kOut, [](auto& d) { d.Datalen(64).P16(0, 0x10); })},
        {"query port ETS", [&](zantor_hw* hw) { return zantor_aq_query_port_ets_config(hw, 2, &port_ets, nullptr); },
         ZANTOR_SUCCESS, D(0x0419, kOut, [](auto& d) { d.Datalen(68).P16(0, 2); })},
        {"query switching component bandwidth",
         [&](zantor_hw* hw) { return zantor_aq_query_switch_comp_bw_config(hw, 0x10, &comp_bw, nullptr); },
         ZANTOR_SUCCESS, D(0x041A, kOut, [](auto& d) { d.Datalen(32).P16(0, 0x10); })},
        {"scheduling command 0x0409",
         [&](zantor_hw* hw) { return zantor_aq_tx_sched_cmd(hw, 0x10, &comp_bw, 32, 0x0409, nullptr); },
         ZANTOR_ERR_PARAM},
        {"enable switching component ETS",
         [&](zantor_hw* hw) { return zantor_aq_tx_sched_cmd(hw, 0x10, &comp_limit, 64, 0x0413, nullptr); },
         ZANTOR_SUCCESS, D(0x0413, kIn, [](auto& d) { d.Datalen(64).P16(0, 0x10); })},
        {"resume port transmit", [](zantor_hw* hw) { return zantor_aq_resume_port_tx(hw, nullptr); }, ZANTOR_SUCCESS,
         D(0x041C, kDirect)},
        {"partition bandwidth",
         [&](zantor_hw* hw) { return zantor_aq_configure_partition_bw(hw, &partition, nullptr); }, ZANTOR_SUCCESS,
         D(0x041D, kIn, [](auto& d) { d.Datalen(34); }), Bytes(&partition, 34)},
        {"ignore PFC",
         [&](zantor_hw* hw) {
             // The command sends 0x0F in byte 0 and the answer puts 0x03 in the same byte.
             // Expecting 0x03 therefore shows that the map is read from the completion and is not
             // the argument handed back. The TRUE argument appears as 0x80 in byte 1.
             const zantor_status_code s = zantor_aq_dcb_ignore_pfc(hw, 0x0F, TRUE, &tcmap, nullptr);
             EXPECT_EQ(tcmap, 0x03);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0301, kDirect, [](auto& d) { d.P8(0, 0x0F).P8(1, 0x80); }),
         {},
         [](const Command&, Reply& r) { r.set_param8(0, 0x03); }},
        {"DCB updated", [](zantor_hw* hw) { return zantor_aq_dcb_updated(hw, nullptr); }, ZANTOR_SUCCESS,
         D(0x0302, kDirect)},
    });
}

// The refused rows each spoil one argument of a call that otherwise resembles an accepted one: a
// zero length, a null buffer or a zero offset. They have no descriptor, so Run also checks that
// the wrapper stopped before sending.
TEST_F(ZantorLinkCommandsTest, LldpCommands) {
    std::vector<UINT8> mib(600);
    // These bytes serve both as the buffer handed to the add, update, delete and set rows and as
    // the buffer expected at the firmware. They are all alike, so the comparison catches a wrong
    // length or wrong contents but not a changed order.
    std::vector<UINT8> tlv(20, 0x7E);
    // The add row alone checks mib_len. The update and delete rows pass it only because the
    // wrappers take an output pointer.
    UINT16 local = 0, remote = 0, mib_len = 0;

    // Several arguments are packed or reordered on the way out. The MIB request puts its first
    // type argument two bits up, so 1 and 2 become 1 << 2 | 2 = 6; add and delete shift theirs
    // alike, 1 to 0x4 and 3 to 0x0C. Change events are inverted: off sends 1 and on sends 0.
    // Update takes old length 4, new length 6 and offset 8, but the descriptor holds the offset
    // between the two lengths.
    Run({
        {"LLDP MIB",
         [&](zantor_hw* hw) {
             // The two lengths come from separate words of the completion. The contents of mib are
             // not checked, since the answer supplies no data.
             const zantor_status_code s = zantor_aq_get_lldp_mib(hw, 1, 2, mib.data(), 600, &local, &remote, nullptr);
             EXPECT_EQ(local, 100);
             EXPECT_EQ(remote, 200);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0A00, kOut | kLarge, [](auto& d) { d.Datalen(600).P8(0, 0x6); }),
         {},
         [](const Command&, Reply& r) {
             // Different lengths make a swap of the local and remote outputs visible.
             r.set_param16(2, 100);
             r.set_param16(4, 200);
         }},
        {"LLDP MIB of no bytes",
         [&](zantor_hw* hw) { return zantor_aq_get_lldp_mib(hw, 1, 2, mib.data(), 0, &local, &remote, nullptr); },
         ZANTOR_ERR_PARAM},
        {"LLDP MIB into nothing",
         [&](zantor_hw* hw) { return zantor_aq_get_lldp_mib(hw, 1, 2, nullptr, 600, &local, &remote, nullptr); },
         ZANTOR_ERR_PARAM},
        {"MIB change events off", [](zantor_hw* hw) { return zantor_aq_cfg_lldp_mib_change_event(hw, FALSE, nullptr); },
         ZANTOR_SUCCESS, D(0x0A01, kDirect, [](auto& d) { d.P8(0, 1); })},
        {"MIB change events on", [](zantor_hw* hw) { return zantor_aq_cfg_lldp_mib_change_event(hw, TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0A01, kDirect)},
        {"add TLV",
         [&](zantor_hw* hw) {
             // Three lengths are in play: the 20-byte buffer goes into datalen, the TLV length 10
             // into the word at byte 2, and the new MIB length comes back in the completion's
             // datalen. The answer's 30 differs from the 20 sent, so a wrapper that reported its
             // own request would fail.
             const zantor_status_code s = zantor_aq_add_lldp_tlv(hw, 1, tlv.data(), 20, 10, &mib_len, nullptr);
             EXPECT_EQ(mib_len, 30);
             return s;
         },
         ZANTOR_SUCCESS, D(0x0A02, kIn, [](auto& d) { d.Datalen(20).P8(0, 0x4).P16(2, 10); }), tlv,
         [](const Command&, Reply& r) { r.set_datalen(30); }},
        {"add TLV of length 0",
         [&](zantor_hw* hw) { return zantor_aq_add_lldp_tlv(hw, 1, tlv.data(), 20, 0, &mib_len, nullptr); },
         ZANTOR_ERR_PARAM},
        {"update TLV",
         [&](zantor_hw* hw) { return zantor_aq_update_lldp_tlv(hw, 0, tlv.data(), 20, 4, 6, 8, &mib_len, nullptr); },
         ZANTOR_SUCCESS, D(0x0A03, kIn, [](auto& d) { d.Datalen(20).P16(2, 4).P16(4, 8).P16(6, 6); }), tlv},
        {"update TLV at offset 0",
         [&](zantor_hw* hw) { return zantor_aq_update_lldp_tlv(hw, 0, tlv.data(), 20, 4, 6, 0, &mib_len, nullptr); },
         ZANTOR_ERR_PARAM},
        {"delete TLV",
         [&](zantor_hw* hw) { return zantor_aq_delete_lldp_tlv(hw, 3, tlv.data(), 20, 5, &mib_len, nullptr); },
         ZANTOR_SUCCESS, D(0x0A04, kIn, [](auto& d) { d.Datalen(20).P8(0, 0x0C).P16(2, 5); }), tlv},
        {"delete TLV without a buffer",
         [&](zantor_hw* hw) { return zantor_aq_delete_lldp_tlv(hw, 3, nullptr, 20, 5, &mib_len, nullptr); },
         ZANTOR_ERR_PARAM},
        {"stop the agent", [](zantor_hw* hw) { return zantor_aq_stop_lldp(hw, TRUE, nullptr); }, ZANTOR_SUCCESS,
         D(0x0A05, kDirect, [](auto& d) { d.P8(0, 1); })},
        {"start the agent", [](zantor_hw* hw) { return zantor_aq_start_lldp(hw, nullptr); }, ZANTOR_SUCCESS,
         D(0x0A06, kDirect, [](auto& d) { d.P8(0, 1); })},
        {"CEE configuration", [&](zantor_hw* hw) { return zantor_aq_get_cee_dcb_config(hw, mib.data(), 600, nullptr); },
         ZANTOR_SUCCESS, D(0x0A07, kOut, [](auto& d) { d.Datalen(600); })},
        {"CEE configuration of no bytes",
         [&](zantor_hw* hw) { return zantor_aq_get_cee_dcb_config(hw, mib.data(), 0, nullptr); }, ZANTOR_ERR_PARAM},
        {"set local MIB", [&](zantor_hw* hw) { return zantor_aq_set_lldp_mib(hw, 1, tlv.data(), 20, nullptr); },
         ZANTOR_SUCCESS, D(0x0A08, kIn, [](auto& d) { d.Datalen(20).P8(0, 1).P16(2, 20); }), tlv},
        {"set local MIB without a buffer",
         [](zantor_hw* hw) { return zantor_aq_set_lldp_mib(hw, 1, nullptr, 20, nullptr); }, ZANTOR_ERR_PARAM},
        {"start DCBX", [](zantor_hw* hw) { return zantor_aq_start_stop_dcbx(hw, TRUE, nullptr); }, ZANTOR_SUCCESS,
         D(0x0A09, kDirect, [](auto& d) { d.P8(0, 1); })},
        {"stop DCBX", [](zantor_hw* hw) { return zantor_aq_start_stop_dcbx(hw, FALSE, nullptr); }, ZANTOR_SUCCESS,
         D(0x0A09, kDirect)},
    });
}

// The capability list: the command, the size the firmware asks for, and
// the parse of a canned list.
TEST_F(ZantorLinkCommandsTest, CapabilityList) {
    // Large enough for both 1536-byte requests. The middle row passes the same memory but declares
    // only 512 bytes of it, which is what its descriptor must show.
    std::vector<UINT8> buffer(1536);
    // Reused by the rows as the size output. It holds 64 after the first and must be 2048 after
    // the refused one, so the second check cannot pass on a leftover.
    UINT16 size = 0;
    std::vector<uint8_t> list(64);
    // Writes element i at byte 32 * i of list. The list has 64 bytes and memcpy checks no bounds,
    // so i may only be 0 or 1; a third element needs a longer list, and the datalen and count in
    // the answer must grow with it.
    const auto element = [&](unsigned i, UINT16 id, UINT32 number, UINT32 logical, UINT32 phys) {
        // Zeroed first, so the members not set below reach the parser as zeros rather than stack
        // contents.
        zantor_aqc_list_capabilities_element_resp e{};
        e.id = id;
        e.number = number;
        e.logical_id = logical;
        e.phys_id = phys;
        memcpy(list.data() + 32 * i, &e, 32);
    };
    // The number 65 is what num_msix_vectors must become after the parse. The second element makes
    // the parser step over more than one entry, though no check below reads its values.
    element(0, 0x43, 65, 0, 0);
    element(1, 0x61, 1, 0, 30);

    Run({
        {"function capabilities",
         [&](zantor_hw* hw) {
             // Size 64 is the two elements of 32 bytes. No element contains a 5, so
             // rx_buf_chain_len has to be filled in by the driver's own code while it handles the
             // list.
             const zantor_status_code s =
                 zantor_aq_discover_capabilities(hw, buffer.data(), 1536, &size, 0x000A, nullptr);
             EXPECT_EQ(size, 64);
             EXPECT_EQ(hw->func_caps.num_msix_vectors, 65u);
             EXPECT_EQ(hw->func_caps.rx_buf_chain_len, 5);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x000A, kOut | kLarge, [](auto& d) { d.Datalen(1536); }),
         {},
         [&](const Command&, Reply& r) {
             r.set_datalen(64);
             r.set_param32(4, 2);
             r.data = list;
         },
         5}, // and the four port registers read by debug reads
        {"device capabilities, buffer too short",
         [&](zantor_hw* hw) {
             // The general result says only that the queue reported an error. The firmware's own
             // code stays in asq_last_status and the size it asks for in size, so a caller can
             // tell a short buffer from other failures and repeat the call with 2048 bytes. One
             // command is expected, so a refused list must not lead to the port register reads.
             const zantor_status_code s =
                 zantor_aq_discover_capabilities(hw, buffer.data(), 512, &size, 0x000B, nullptr);
             EXPECT_EQ(size, 2048);
             EXPECT_EQ(hw->aq.asq_last_status, ZANTOR_AQ_RC_ENOMEM);
             return s;
         },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR,
         D(0x000B, kOut, [](auto& d) { d.Datalen(512); }),
         {},
         [](const Command&, Reply& r) {
             // The needed size travels in datalen even though the command fails, so the wrapper
             // has to store it before or regardless of its error return.
             r.set_datalen(2048);
             r.set_retval(ZANTOR_AQ_RC_ENOMEM);
         }},
        {"capability list of opcode 0x000C",
         [&](zantor_hw* hw) {
             // Buffer and size are those of the accepted first row, which leaves the opcode as the
             // only ground for refusal.
             return zantor_aq_discover_capabilities(hw, buffer.data(), 1536, &size, 0x000C, nullptr);
         },
         ZANTOR_ERR_PARAM},
    });
}

} // namespace
} // namespace zantor_link_commands_test
