// Golden descriptors of the switch, VSI, filter, promiscuous-mode, tag,
// mirror-rule, tunnel and RSS commands.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zantor_golden.h"

namespace zantor_switch_commands_test {
namespace {

using namespace zantor_test;
using Reply = sim::AdminReply;
using Command = sim::AdminCommand;

// Checks that the switch-related admin-queue calls turn their arguments into the expected
// descriptor and carry the reply's words back into the caller's variables. A case handed to Run
// gives a name, the call, the status it must answer and, where a command goes out, the expected
// descriptor, followed by the expected buffer and a function that fills in the reply when those
// matter. Checks on returned values sit inside the call's lambda, straight after the call. The
// lambdas capture the test's locals by reference, so a case may depend on what an earlier one left
// there, and the order within a list matters.
class ZantorSwitchCommandsTest : public GoldenTest {};

// The VSI cases form a chain through the shared vsi record: the add stores the seid 0x210 it was
// given, and the update and the get then send that seid in word 0. Moving the add behind either of
// them would make their expected descriptors wrong.
TEST_F(ZantorSwitchCommandsTest, SwitchElements) {
    // At 1024 bytes this buffer is over the 512-byte limit at which kLarge starts to be expected,
    // which is why the switch configuration descriptor carries that flag.
    std::vector<UINT8> config(1024);
    // Used both ways: 5 goes out in word 0 as the seid to start from, and the reply's word 0
    // replaces it with 9.
    UINT16 seid = 5;
    UINT16 stat_index = 0;
    UINT8 entries = 0;
    // Sized for the larger of the two allocation cases. An element is 16 bytes, so 40 of them make
    // 640 bytes and 32 make 512.
    std::vector<zantor_aqc_switch_resource_alloc_element_resp> resources(40);
    zantor_vsi_context vsi{};
    // These four fields are spread over the add command's parameters: the uplink seid in the word
    // at byte 0, the connection type in byte 2, the VF number in byte 4 and the flags in the word
    // at byte 6. The seid stays zero until the add's reply sets it.
    vsi.uplink_seid = 0x10;
    vsi.connection_type = 1;
    vsi.vf_num = 4;
    vsi.flags = 0x6;
    // The info part travels as the 128-byte buffer of the add and the update, and both compare it
    // with the record itself. Nothing may alter it before those two cases have run; the get, which
    // overwrites it, comes after them.
    vsi.info.valid_sections = 0x0041;
    vsi.info.pvid = 0x0123;
    UINT16 pv = 0, veb = 0, switch_id = 0, stats = 0, used = 0, free_vebs = 0;
    BOOLEAN floating = FALSE;

    // The numbers passed to P8, P16, set_param8 and set_param16 are byte offsets into the
    // descriptor's parameters, so consecutive words are at 0, 2, 4 and so on. A reply may reuse an
    // offset for something else than the request had there.
    Run({
        {"switch configuration",
         [&](zantor_hw* hw) {
             const zantor_status_code s = zantor_aq_get_switch_config(hw, config.data(), 1024, &seid, nullptr);
             EXPECT_EQ(seid, 9);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0200, kOut | kLarge, [](auto& d) { d.Datalen(1024).P16(0, 5); }),
         {},
         [](const Command&, Reply& r) { r.set_param16(0, 9); }},
        {"add statistics",
         [&](zantor_hw* hw) {
             // The index comes back in the word at byte 4, the same place where the remove case
             // further down sends its 7.
             const zantor_status_code s = zantor_aq_add_statistics(hw, 0x10, 3, &stat_index, nullptr);
             EXPECT_EQ(stat_index, 7);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0201, kDirect, [](auto& d) { d.P16(0, 0x10).P16(2, 3); }),
         {},
         [](const Command&, Reply& r) { r.set_param16(4, 7); }},
        {"add statistics to seid 0",
         [&](zantor_hw* hw) { return zantor_aq_add_statistics(hw, 0, 3, &stat_index, nullptr); }, ZANTOR_ERR_PARAM},
        {"add statistics without an index",
         [](zantor_hw* hw) { return zantor_aq_add_statistics(hw, 0x10, 3, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"remove statistics", [](zantor_hw* hw) { return zantor_aq_remove_statistics(hw, 0x10, 3, 7, nullptr); },
         ZANTOR_SUCCESS, D(0x0202, kDirect, [](auto& d) { d.P16(0, 0x10).P16(2, 3).P16(4, 7); })},
        {"remove statistics of seid 0", [](zantor_hw* hw) { return zantor_aq_remove_statistics(hw, 0, 3, 7, nullptr); },
         ZANTOR_ERR_PARAM},
        {"port parameters",
         [](zantor_hw* hw) { return zantor_aq_set_port_parameters(hw, 0x22, TRUE, FALSE, TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0203, kDirect, [](auto& d) { d.P16(0, 0x5).P16(2, 0x22); })},
        {"resource allocation of 40 elements",
         [&](zantor_hw* hw) {
             // 40 elements of 16 bytes give a data length of 640, past 512, so kLarge is expected.
             // The number of entries is taken from byte 0 of the reply, not from the size of the
             // array offered.
             const zantor_status_code s =
                 zantor_aq_get_switch_resource_alloc(hw, &entries, resources.data(), 40, nullptr);
             EXPECT_EQ(entries, 12);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0204, kOut | kLarge, [](auto& d) { d.Datalen(640); }),
         {},
         [](const Command&, Reply& r) { r.set_param8(0, 12); }},
        {"resource allocation of 32 elements",
         [&](zantor_hw* hw) {
             // The boundary case: 32 elements of 16 bytes are exactly 512, and that length still
             // goes out without kLarge.
             return zantor_aq_get_switch_resource_alloc(hw, &entries, resources.data(), 32, nullptr);
         },
         ZANTOR_SUCCESS, D(0x0204, kOut, [](auto& d) { d.Datalen(512); })},
        {"switch flags", [](zantor_hw* hw) { return zantor_aq_set_switch_config(hw, 0x1, 0x3, nullptr); },
         ZANTOR_SUCCESS, D(0x0205, kDirect, [](auto& d) { d.P16(0, 1).P16(2, 3); })},
        {"add VSI",
         [&](zantor_hw* hw) {
             // Word 0 changes its meaning between request and reply. It leaves as the uplink seid
             // 0x10 and returns as the new VSI's own seid 0x210, which the call stores in vsi.seid
             // for the cases that follow.
             const zantor_status_code s = zantor_aq_add_vsi(hw, &vsi, nullptr);
             EXPECT_EQ(vsi.seid, 0x210);
             EXPECT_EQ(vsi.vsi_number, 3);
             EXPECT_EQ(vsi.vsis_allocated, 5);
             EXPECT_EQ(vsi.vsis_unallocated, 100);
             return s;
         },
         ZANTOR_SUCCESS, D(0x0210, kIn, [](auto& d) { d.Datalen(128).P16(0, 0x10).P8(2, 1).P8(4, 4).P16(6, 6); }),
         Bytes(&vsi.info, 128),
         [](const Command&, Reply& r) {
             // In order: the seid, the VSI number, the allocated count and the unallocated count.
             // The refused update answers with 6 and 99 in the last two words, so values left over
             // from this reply cannot pass there.
             r.set_param16(0, 0x210);
             r.set_param16(2, 3);
             r.set_param16(4, 5);
             r.set_param16(6, 100);
         }},
        // The counts come back even from a refusal.
        {"update VSI, refused",
         [&](zantor_hw* hw) {
             // The seid in this descriptor was never set by the test itself; it is the one the add
             // case stored in the record.
             const zantor_status_code s = zantor_aq_update_vsi_params(hw, &vsi, nullptr);
             EXPECT_EQ(vsi.vsis_allocated, 6);
             EXPECT_EQ(vsi.vsis_unallocated, 99);
             return s;
         },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR, D(0x0211, kIn, [](auto& d) { d.Datalen(128).P16(0, 0x210); }),
         Bytes(&vsi.info, 128),
         [](const Command&, Reply& r) {
             r.set_param16(4, 6);
             r.set_param16(6, 99);
             // The firmware's own code does not become the return value. The caller sees
             // ZANTOR_ERR_ADMIN_QUEUE_ERROR for EINVAL here, just as for ENOSPC in the mirror-rule
             // test.
             r.set_retval(ZANTOR_AQ_RC_EINVAL);
         }},
        {"get VSI",
         [&](zantor_hw* hw) {
             // The number and the pvid both differ from what the record held before, 3 and 0x0123,
             // so the checks pass only if the reply's words and its buffer were both copied in.
             const zantor_status_code s = zantor_aq_get_vsi_params(hw, &vsi);
             EXPECT_EQ(vsi.vsi_number, 8);
             EXPECT_EQ(vsi.info.pvid, 0x0777);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0212, kOut, [](auto& d) { d.Datalen(128).P16(0, 0x210); }),
         {},
         [](const Command&, Reply& r) {
             r.set_param16(0, 0x210);
             r.set_param16(2, 8);
             // The pvid is the little-endian word at offset 8 of the info: 0x77 in byte 8 and 0x07
             // in byte 9 read as 0x0777. The rest of the buffer is zero and clears the other
             // fields on the copy.
             std::vector<uint8_t> info(128);
             info[8] = 0x77;
             info[9] = 0x07;
             r.data = info;
         }},
        {"add port virtualizer",
         [&](zantor_hw* hw) {
             const zantor_status_code s = zantor_aq_add_pvirt(hw, 0x1, 2, 0x210, &pv);
             EXPECT_EQ(pv, 0x300);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0220, kDirect, [](auto& d) { d.P16(0, 1).P16(2, 2).P16(4, 0x210); }),
         {},
         [](const Command&, Reply& r) { r.set_param16(0, 0x300); }},
        {"add port virtualizer without a VSI", [&](zantor_hw* hw) { return zantor_aq_add_pvirt(hw, 0x1, 2, 0, &pv); },
         ZANTOR_ERR_PARAM},
        {"add VEB",
         [&](zantor_hw* hw) {
             // With uplink 5 and downlink 0x210, the pair TRUE and FALSE yields the flag word 0x12
             // at byte 4. The floating case below has both seids zero and the pair reversed, and
             // yields 0x5. Giving just one of the two seids is a parameter error. The new seid is
             // read from byte 8 of the reply, clear of the request's fields.
             const zantor_status_code s = zantor_aq_add_veb(hw, 5, 0x210, 3, TRUE, &veb, FALSE, nullptr);
             EXPECT_EQ(veb, 0xA0);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0230, kDirect, [](auto& d) { d.P16(0, 5).P16(2, 0x210).P16(4, 0x12).P8(6, 3); }),
         {},
         [](const Command&, Reply& r) { r.set_param16(8, 0xA0); }},
        {"add floating VEB", [&](zantor_hw* hw) { return zantor_aq_add_veb(hw, 0, 0, 1, FALSE, &veb, TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0230, kDirect, [](auto& d) { d.P16(4, 0x5).P8(6, 1); })},
        {"add VEB with an uplink and no downlink",
         [&](zantor_hw* hw) { return zantor_aq_add_veb(hw, 5, 0, 1, FALSE, &veb, TRUE, nullptr); }, ZANTOR_ERR_PARAM},
        {"VEB parameters",
         [&](zantor_hw* hw) {
             // The five results come from the words at bytes 2 to 10, in the order of the
             // arguments. The last three have the distinct values 3, 4 and 12, so exchanging any
             // of them fails the case.
             const zantor_status_code s =
                 zantor_aq_get_veb_parameters(hw, 0xA0, &switch_id, &floating, &stats, &used, &free_vebs, nullptr);
             EXPECT_EQ(switch_id, 1);
             EXPECT_TRUE(floating);
             EXPECT_EQ(stats, 3);
             EXPECT_EQ(used, 4);
             EXPECT_EQ(free_vebs, 12);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0232, kDirect, [](auto& d) { d.P16(0, 0xA0); }),
         {},
         [](const Command&, Reply& r) {
             r.set_param16(2, 1);
             r.set_param16(4, 1);
             r.set_param16(6, 3);
             r.set_param16(8, 4);
             r.set_param16(10, 12);
         }},
        {"VEB parameters of seid 0",
         [](zantor_hw* hw) {
             // The results may be null here because a seid of 0 is refused before there is a reply
             // to store.
             return zantor_aq_get_veb_parameters(hw, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         ZANTOR_ERR_PARAM},
        {"delete element", [](zantor_hw* hw) { return zantor_aq_delete_element(hw, 0x210, nullptr); }, ZANTOR_SUCCESS,
         D(0x0243, kDirect, [](auto& d) { d.P16(0, 0x210); })},
        {"delete element 0", [](zantor_hw* hw) { return zantor_aq_delete_element(hw, 0, nullptr); }, ZANTOR_ERR_PARAM},
    });
}

// MAC/VLAN and VLAN lists send the element count in word 0 and the seid with the top bit set in
// word 2, so 0x210 becomes 0x8210. In the promiscuous commands word 2 names the modes being
// changed and word 0 holds their new state, so switching off sends a zero word 0 and keeps word 2.
// A VLAN is sent in word 6 with its top bit set: 100 is 0x64 and goes out as 0x8064.
TEST_F(ZantorSwitchCommandsTest, FiltersAndPromiscuousModes) {
    // One element more than fits in 512 bytes: 32 elements of 16 bytes are 512 and need no kLarge,
    // 33 are 528 and do. The elements not filled in below are zero.
    std::vector<zantor_aqc_add_macvlan_element_data> add(33);
    // The lowest bit of the first byte tells the two kinds of address apart: 0x01 has it set and
    // is a group address, 0x00 is a single station.
    const UINT8 multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const UINT8 unicast[6] = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x02};
    memcpy(add[0].mac_addr, multicast, 6);
    memcpy(add[1].mac_addr, unicast, 6);
    // The unicast element starts with a flag of its own, so the test can show that marking the
    // multicast one leaves its neighbour's flags as they were.
    add[1].flags = 0x0001;
    std::vector<zantor_aqc_remove_macvlan_element_data> remove(2);
    // VLAN elements are 8 bytes, half the size of the MAC ones: three make a data length of 24,
    // one makes 8.
    std::vector<zantor_aqc_add_remove_vlan_element_data> vlans(3);
    vlans[0].vlan_tag = 100;

    Run({
        {"add MAC/VLAN",
         [&](zantor_hw* hw) {
             const zantor_status_code s = zantor_aq_add_macvlan(hw, 0x210, add.data(), 2, nullptr);
             // The multicast element is marked in the caller's list.
             EXPECT_EQ(add[0].flags, 0x0010);
             // Unchanged from the set-up. The 0x0010 mark goes by the address, not to the whole
             // list.
             EXPECT_EQ(add[1].flags, 0x0001);
             return s;
         },
         ZANTOR_SUCCESS, D(0x0250, kIn, [](auto& d) { d.Datalen(32).P16(0, 2).P16(2, 0x8210); })},
        {"add 32 MAC/VLAN elements",
         [&](zantor_hw* hw) { return zantor_aq_add_macvlan(hw, 0x210, add.data(), 32, nullptr); }, ZANTOR_SUCCESS,
         D(0x0250, kIn, [](auto& d) { d.Datalen(512).P16(0, 32).P16(2, 0x8210); })},
        {"add 33 MAC/VLAN elements",
         [&](zantor_hw* hw) { return zantor_aq_add_macvlan(hw, 0x210, add.data(), 33, nullptr); }, ZANTOR_SUCCESS,
         D(0x0250, kIn | kLarge, [](auto& d) { d.Datalen(528).P16(0, 33).P16(2, 0x8210); })},
        {"add no MAC/VLAN", [&](zantor_hw* hw) { return zantor_aq_add_macvlan(hw, 0x210, add.data(), 0, nullptr); },
         ZANTOR_ERR_PARAM},
        {"add MAC/VLAN without a list",
         [](zantor_hw* hw) { return zantor_aq_add_macvlan(hw, 0x210, nullptr, 1, nullptr); }, ZANTOR_ERR_PARAM},
        {"add MAC/VLAN without a record",
         [&](zantor_hw*) { return zantor_aq_add_macvlan(nullptr, 0x210, add.data(), 1, nullptr); }, ZANTOR_ERR_PARAM},
        {"remove MAC/VLAN",
         [&](zantor_hw* hw) { return zantor_aq_remove_macvlan(hw, 0x210, remove.data(), 2, nullptr); }, ZANTOR_SUCCESS,
         D(0x0251, kIn, [](auto& d) { d.Datalen(32).P16(0, 2).P16(2, 0x8210); }), Bytes(remove.data(), 32)},
        {"remove no MAC/VLAN",
         [&](zantor_hw* hw) { return zantor_aq_remove_macvlan(hw, 0x210, remove.data(), 0, nullptr); },
         ZANTOR_ERR_PARAM},
        {"add VLANs", [&](zantor_hw* hw) { return zantor_aq_add_vlan(hw, 0x210, vlans.data(), 3, nullptr); },
         ZANTOR_SUCCESS, D(0x0252, kIn, [](auto& d) { d.Datalen(24).P16(0, 3).P16(2, 0x8210); }),
         Bytes(vlans.data(), 24)},
        {"add no VLAN", [&](zantor_hw* hw) { return zantor_aq_add_vlan(hw, 0x210, vlans.data(), 0, nullptr); },
         ZANTOR_ERR_PARAM},
        {"remove VLANs", [&](zantor_hw* hw) { return zantor_aq_remove_vlan(hw, 0x210, vlans.data(), 1, nullptr); },
         ZANTOR_SUCCESS, D(0x0253, kIn, [](auto& d) { d.Datalen(8).P16(0, 1).P16(2, 0x8210); })},
        {"remove VLANs without a list",
         [](zantor_hw* hw) { return zantor_aq_remove_vlan(hw, 0x210, nullptr, 1, nullptr); }, ZANTOR_ERR_PARAM},
        {"unicast promiscuous, receive only, API 1.5",
         [](zantor_hw* hw) { return zantor_aq_set_vsi_unicast_promiscuous(hw, 0x210, TRUE, nullptr, TRUE); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(0, 0x8001).P16(2, 0x8001).P16(4, 0x210); })},
        {"unicast promiscuous off, API 1.5",
         [](zantor_hw* hw) { return zantor_aq_set_vsi_unicast_promiscuous(hw, 0x210, FALSE, nullptr, TRUE); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(2, 0x8001).P16(4, 0x210); })},
        {"unicast promiscuous, receive only, API 1.4",
         [](zantor_hw* hw) {
             // The minor version decides whether receive-only is sent as an extra bit. At 5 both
             // words are 0x8001, at 4 they are 0x0001 and the request for receive only is dropped
             // without an error. The version is put back before the lambda returns so that later
             // calls on this record do not run as the older API.
             hw->aq.api_min_ver = 4;
             const zantor_status_code s = zantor_aq_set_vsi_unicast_promiscuous(hw, 0x210, TRUE, nullptr, TRUE);
             hw->aq.api_min_ver = 5;
             return s;
         },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(0, 0x0001).P16(2, 0x0001).P16(4, 0x210); })},
        {"multicast promiscuous",
         [](zantor_hw* hw) { return zantor_aq_set_vsi_multicast_promiscuous(hw, 0x210, TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(0, 2).P16(2, 2).P16(4, 0x210); })},
        {"broadcast off", [](zantor_hw* hw) { return zantor_aq_set_vsi_broadcast(hw, 0x210, FALSE, nullptr); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(2, 4).P16(4, 0x210); })},
        {"VLAN promiscuous", [](zantor_hw* hw) { return zantor_aq_set_vsi_vlan_promisc(hw, 0x210, TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(0, 0x10).P16(2, 0x10).P16(4, 0x210); })},
        {"unicast promiscuous on VLAN 100",
         [](zantor_hw* hw) { return zantor_aq_set_vsi_uc_promisc_on_vlan(hw, 0x210, TRUE, 100, nullptr); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(0, 1).P16(2, 1).P16(4, 0x210).P16(6, 0x8064); })},
        {"multicast promiscuous off on VLAN 5",
         [](zantor_hw* hw) { return zantor_aq_set_vsi_mc_promisc_on_vlan(hw, 0x210, FALSE, 5, nullptr); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(2, 2).P16(4, 0x210).P16(6, 0x8005); })},
        {"default VSI", [](zantor_hw* hw) { return zantor_aq_set_default_vsi(hw, 0x210, nullptr); }, ZANTOR_SUCCESS,
         D(0x0254, kDirect, [](auto& d) { d.P16(0, 8).P16(2, 8).P16(4, 0x210); })},
        {"clear default VSI", [](zantor_hw* hw) { return zantor_aq_clear_default_vsi(hw, 0x210, nullptr); },
         ZANTOR_SUCCESS, D(0x0254, kDirect, [](auto& d) { d.P16(2, 8).P16(4, 0x210); })},
    });
}

TEST_F(ZantorSwitchCommandsTest, TagsFiltersAndMirrorRules) {
    UINT16 used = 0, free_tags = 0, rule = 0;
    std::vector<UINT16> etags = {0x11, 0x22};
    const UINT8 mac[6] = {1, 2, 3, 4, 5, 6};
    zantor_control_filter_stats stats{};
    std::vector<zantor_aqc_add_remove_cloud_filters_element_data> clouds(2);
    // The tunnel type sits in the flags from bit 9 up, so this is type 2 and the other element is
    // type 1. Both get the tenant id 0x12, which makes the type the only reason for them to end up
    // different.
    clouds[0].flags = 2 << 9;
    clouds[0].tenant_id = 0x12;
    clouds[1].flags = 1 << 9;
    clouds[1].tenant_id = 0x12;
    std::vector<UINT16> rules = {0x210, 0x211};
    // Builds a reply with 2 tags used and 62 free in the two words starting at the given offset.
    // The tag commands return them at byte 12, the multicast E-tag ones at byte 4. The offset is
    // captured by value because the returned lambda outlives this call's parameter.
    const auto tag_counts = [](unsigned at) {
        return [at](const Command&, Reply& r) {
            r.set_param16(at, 2);
            r.set_param16(at + 2, 62);
        };
    };
    // Setting both counts back to zero keeps the next case honest: a call that failed to store its
    // counts would otherwise pass on the values left by the one before.
    const auto expect_counts = [&]() {
        EXPECT_EQ(used, 2);
        EXPECT_EQ(free_tags, 62);
        used = free_tags = 0;
    };

    Run({
        {"add tag to a queue",
         [&](zantor_hw* hw) {
             // The TRUE makes the queue count: flag word 1 and queue 3 are sent. The next case
             // passes the same queue with FALSE, and then neither the flag nor the queue is in the
             // descriptor.
             const zantor_status_code s = zantor_aq_add_tag(hw, TRUE, 0x210, 0x55, 3, &used, &free_tags, nullptr);
             expect_counts();
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0255, kDirect, [](auto& d) { d.P16(0, 1).P16(2, 0x210).P16(4, 0x55).P16(6, 3); }),
         {},
         tag_counts(12)},
        {"add tag",
         [](zantor_hw* hw) { return zantor_aq_add_tag(hw, FALSE, 0x210, 0x55, 3, nullptr, nullptr, nullptr); },
         ZANTOR_SUCCESS, D(0x0255, kDirect, [](auto& d) { d.P16(2, 0x210).P16(4, 0x55); })},
        {"add tag to seid 0",
         [](zantor_hw* hw) { return zantor_aq_add_tag(hw, FALSE, 0, 0x55, 3, nullptr, nullptr, nullptr); },
         ZANTOR_ERR_PARAM},
        {"remove tag",
         [&](zantor_hw* hw) {
             const zantor_status_code s = zantor_aq_remove_tag(hw, 0x210, 0x55, &used, &free_tags, nullptr);
             expect_counts();
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0256, kDirect, [](auto& d) { d.P16(0, 0x210).P16(2, 0x55); }),
         {},
         tag_counts(12)},
        {"remove tag of seid 0",
         [](zantor_hw* hw) { return zantor_aq_remove_tag(hw, 0, 0x55, nullptr, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"add multicast E-tags",
         [&](zantor_hw* hw) {
             // Two 16-bit tags make the data length 4, and their number goes in byte 4. The reply
             // puts the used count at that same offset.
             const zantor_status_code s =
                 zantor_aq_add_mcast_etag(hw, 0x300, 0x77, 2, etags.data(), &used, &free_tags, nullptr);
             expect_counts();
             return s;
         },
         ZANTOR_SUCCESS, D(0x0257, kIn, [](auto& d) { d.Datalen(4).P16(0, 0x300).P16(2, 0x77).P8(4, 2); }),
         Bytes(etags.data(), 4), tag_counts(4)},
        {"add multicast E-tags without a buffer",
         [&](zantor_hw* hw) {
             // The count and the buffer must both be present. This case has a count of 2 with no
             // buffer, the next a buffer with a count of 0, and both are refused.
             return zantor_aq_add_mcast_etag(hw, 0x300, 0x77, 2, nullptr, &used, &free_tags, nullptr);
         },
         ZANTOR_ERR_PARAM},
        {"add no multicast E-tag",
         [&](zantor_hw* hw) {
             return zantor_aq_add_mcast_etag(hw, 0x300, 0x77, 0, etags.data(), &used, &free_tags, nullptr);
         },
         ZANTOR_ERR_PARAM},
        {"remove multicast E-tag",
         [&](zantor_hw* hw) {
             const zantor_status_code s = zantor_aq_remove_mcast_etag(hw, 0x300, 0x77, &used, &free_tags, nullptr);
             expect_counts();
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0258, kDirect, [](auto& d) { d.P16(0, 0x300).P16(2, 0x77); }),
         {},
         tag_counts(4)},
        {"remove multicast E-tag of seid 0",
         [](zantor_hw* hw) { return zantor_aq_remove_mcast_etag(hw, 0, 0x77, nullptr, nullptr, nullptr); },
         ZANTOR_ERR_PARAM},
        {"update tag",
         [&](zantor_hw* hw) {
             // The two tags go out in argument order, 1 at byte 2 and 2 at byte 4.
             const zantor_status_code s = zantor_aq_update_tag(hw, 0x210, 1, 2, &used, &free_tags, nullptr);
             expect_counts();
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0259, kDirect, [](auto& d) { d.P16(0, 0x210).P16(2, 1).P16(4, 2); }),
         {},
         tag_counts(12)},
        {"update tag of seid 0",
         [](zantor_hw* hw) { return zantor_aq_update_tag(hw, 0, 1, 2, nullptr, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"add control filter",
         [&](zantor_hw* hw) {
             // The MAC address fills bytes 0 to 5, followed by the EtherType, the flags, the seid
             // and the queue as words from byte 6 to 12. The reply's four counts start at byte 0
             // and so lie over the address: the two used counts first, then the two free ones.
             const zantor_status_code s =
                 zantor_aq_add_rem_control_packet_filter(hw, mac, 0x88CC, 0x1, 0x210, 4, TRUE, &stats, nullptr);
             EXPECT_EQ(stats.mac_etype_used, 1);
             EXPECT_EQ(stats.etype_used, 2);
             EXPECT_EQ(stats.mac_etype_free, 3);
             EXPECT_EQ(stats.etype_free, 4);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x025A, kDirect,
           [](auto& d) {
               d.P8(0, 1).P8(1, 2).P8(2, 3).P8(3, 4).P8(4, 5).P8(5, 6).P16(6, 0x88CC).P16(8, 1).P16(10, 0x210).P16(12,
                                                                                                                   4);
           }),
         {},
         [](const Command&, Reply& r) {
             r.set_param16(0, 1);
             r.set_param16(2, 2);
             r.set_param16(4, 3);
             r.set_param16(6, 4);
         }},
        {"remove control filter",
         [](zantor_hw* hw) {
             // The MAC address may be null, which leaves bytes 0 to 5 zero. The queue 4 is passed
             // here too, but a removal does not send it.
             return zantor_aq_add_rem_control_packet_filter(hw, nullptr, 0x88CC, 0x1, 0x210, 4, FALSE, nullptr,
                                                            nullptr);
         },
         ZANTOR_SUCCESS, D(0x025B, kDirect, [](auto& d) { d.P16(6, 0x88CC).P16(8, 1).P16(10, 0x210); })},
        {"control filter on seid 0",
         [](zantor_hw* hw) {
             return zantor_aq_add_rem_control_packet_filter(hw, nullptr, 0x88CC, 0x1, 0, 4, TRUE, nullptr, nullptr);
         },
         ZANTOR_ERR_PARAM},
        {"drop transmitted flow-control frames",
         [](zantor_hw* hw) {
             // The lambda answers success by itself, so the descriptor is the real check of this
             // helper. It must be an add command for EtherType 0x8808, the one Ethernet flow
             // control uses, with flags 0xB and no MAC address.
             zantor_add_filter_to_drop_tx_flow_control_frames(hw, 0x210);
             return ZANTOR_SUCCESS;
         },
         ZANTOR_SUCCESS, D(0x025A, kDirect, [](auto& d) { d.P16(6, 0x8808).P16(8, 0xB).P16(10, 0x210); })},
        // Tunnel type 2 shifts the tenant id in the caller's array, once per
        // send.
        {"add cloud filters",
         [&](zantor_hw* hw) {
             // The shift is by 8 bits: 0x12 becomes 0x1200 in the type 2 element and stays 0x12 in
             // the type 1 element. Two elements of 64 bytes give the data length of 128.
             const zantor_status_code s = zantor_aq_add_cloud_filters(hw, 0x210, clouds.data(), 2);
             EXPECT_EQ(clouds[0].tenant_id, 0x1200u);
             EXPECT_EQ(clouds[1].tenant_id, 0x12u);
             return s;
         },
         ZANTOR_SUCCESS, D(0x025C, kIn, [](auto& d) { d.Datalen(128).P8(0, 2).P16(2, 0x210); })},
        {"remove cloud filters, the same array",
         [&](zantor_hw* hw) {
             // The array still holds the shifted id from the add, and this send shifts it again,
             // from 0x1200 to 0x120000. A caller that reuses its array must set the tenant id anew
             // before each send.
             const zantor_status_code s = zantor_aq_remove_cloud_filters(hw, 0x210, clouds.data(), 2);
             EXPECT_EQ(clouds[0].tenant_id, 0x120000u);
             // The tenant id is little-endian from byte 32 of the element, so 0x120000 has 0x00 in
             // byte 32 and 0x12 in byte 34. This shows that the shifted value is what went out,
             // not just what was left in the array.
             EXPECT_EQ(Sent()[0].buffer[32], 0x00);
             EXPECT_EQ(Sent()[0].buffer[34], 0x12);
             return s;
         },
         ZANTOR_SUCCESS, D(0x025D, kIn, [](auto& d) { d.Datalen(128).P8(0, 2).P16(2, 0x210); })},
        {"add mirror rule",
         [&](zantor_hw* hw) {
             // Two 16-bit entries make a data length of 4. The request holds the switch seid, the
             // rule type, the entry count and the destination; the reply returns the rule id at
             // byte 2 and the used and free counts at bytes 4 and 6.
             const zantor_status_code s =
                 zantor_aq_add_mirrorrule(hw, 0x10, 1, 0x210, 2, rules.data(), nullptr, &rule, &used, &free_tags);
             EXPECT_EQ(rule, 5);
             EXPECT_EQ(used, 1);
             EXPECT_EQ(free_tags, 15);
             return s;
         },
         ZANTOR_SUCCESS, D(0x0260, kIn, [](auto& d) { d.Datalen(4).P16(0, 0x10).P16(2, 1).P16(4, 2).P16(6, 0x210); }),
         Bytes(rules.data(), 4),
         [](const Command&, Reply& r) {
             r.set_param16(2, 5);
             r.set_param16(4, 1);
             r.set_param16(6, 15);
         }},
        // A refusal for want of space still reports the counts.
        {"add mirror rule refused with ENOSPC",
         [&](zantor_hw* hw) {
             // Cleared since the previous case left 1 here. The free count still holds that case's
             // 15, so the 0 expected below shows that it was stored as well.
             used = 0;
             const zantor_status_code s =
                 zantor_aq_add_mirrorrule(hw, 0x10, 4, 0x210, 0, nullptr, nullptr, &rule, &used, &free_tags);
             EXPECT_EQ(used, 16);
             EXPECT_EQ(free_tags, 0);
             return s;
         },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR,
         D(0x0260, kDirect, [](auto& d) { d.P16(0, 0x10).P16(2, 4).P16(6, 0x210); }),
         {},
         [](const Command&, Reply& r) {
             r.set_param16(4, 16);
             r.set_param16(6, 0);
             r.set_retval(ZANTOR_AQ_RC_ENOSPC);
         }},
        {"add mirror rule of type 1 without a list",
         [&](zantor_hw* hw) {
             // Type 1 needs its list when the rule is added, while type 4 above goes through with
             // none and is sent without a buffer.
             return zantor_aq_add_mirrorrule(hw, 0x10, 1, 0x210, 0, nullptr, nullptr, &rule, &used, &free_tags);
         },
         ZANTOR_ERR_PARAM},
        {"delete mirror rule",
         [&](zantor_hw* hw) {
             // Deleting differs from adding: type 1 needs no list here, and the word at byte 6
             // holds the rule id 5 where the add has the destination. Type 3 does need its list,
             // as the next case shows.
             return zantor_aq_delete_mirrorrule(hw, 0x10, 1, 5, 0, nullptr, nullptr, &used, &free_tags);
         },
         ZANTOR_SUCCESS, D(0x0261, kDirect, [](auto& d) { d.P16(0, 0x10).P16(2, 1).P16(6, 5); })},
        {"delete mirror rule of type 3 without a list",
         [&](zantor_hw* hw) {
             return zantor_aq_delete_mirrorrule(hw, 0x10, 3, 5, 0, nullptr, nullptr, &used, &free_tags);
         },
         ZANTOR_ERR_PARAM},
    });
}

// Lists longer than the descriptor's 16-bit data length can describe are
// refused before anything is sent (cut to 16 bits, 4096 elements of 16
// bytes would go out as a buffer of 0 bytes and answer success).
TEST_F(ZantorSwitchCommandsTest, ListsPastTheSixteenBitLengthAreRefused) {
    // The first length that no longer fits: 4095 elements of 16 bytes are 65520, 4096 are 65536.
    std::vector<zantor_aqc_add_macvlan_element_data> add(4096);
    std::vector<zantor_aqc_remove_macvlan_element_data> remove(4096);
    // One element further than the MAC lists. 4097 elements of 16 bytes are 65552, which cut to 16
    // bits would be 16 and not 0, so a check for a zero length alone would not catch it.
    std::vector<zantor_aqc_switch_resource_alloc_element_resp> resources(4097);
    // Mirror-rule entries are 2 bytes each, so the limit is reached later: 0x7FFF entries make
    // 65534 bytes and 0x8000 make 65536.
    std::vector<UINT16> rules(0x8000);
    UINT8 entries = 0;
    UINT16 rule = 0, used = 0, free_rules = 0;
    Run({
        {"add 4096 MAC/VLAN elements",
         [&](zantor_hw* hw) { return zantor_aq_add_macvlan(hw, 0x210, add.data(), 4096, nullptr); },
         ZANTOR_ERR_INVALID_SIZE},
        {"remove 4096 MAC/VLAN elements",
         [&](zantor_hw* hw) { return zantor_aq_remove_macvlan(hw, 0x210, remove.data(), 4096, nullptr); },
         ZANTOR_ERR_INVALID_SIZE},
        {"switch resources into 4097 elements",
         [&](zantor_hw* hw) {
             return zantor_aq_get_switch_resource_alloc(hw, &entries, resources.data(), 4097, nullptr);
         },
         ZANTOR_ERR_INVALID_SIZE},
        {"mirror rule of 0x8000 entries",
         [&](zantor_hw* hw) {
             return zantor_aq_add_mirrorrule(hw, 0x10, 1, 0x210, 0x8000, rules.data(), nullptr, &rule, &used,
                                             &free_rules);
         },
         ZANTOR_ERR_INVALID_SIZE},
    });
    // The multicast marking did not run on the refused list.
    add[0].mac_addr[0] = 0x01;
    // The first element now has a multicast address and would get 0x0010 in its flags if the
    // marking came before the size check. The status is asserted because the flags prove nothing
    // unless the list was refused for its size.
    ASSERT_EQ(zantor_aq_add_macvlan(&hw, 0x210, add.data(), 4096, nullptr), ZANTOR_ERR_INVALID_SIZE);
    EXPECT_EQ(add[0].flags, 0);
}

// The RSS commands send the VSI number cut to 10 bits with the top bit set: 0x412 becomes 0x012
// and goes out as 0x8012, while 5 goes out as 0x8005. The get commands are expected with kIn and a
// data length, just like the set ones.
TEST_F(ZantorSwitchCommandsTest, TunnelsAndRss) {
    UINT8 index = 0;
    zantor_aqc_get_set_rss_key_data key{};
    // Every byte of the 52 gets its own value, so a key sent shifted or with its parts exchanged
    // would differ from the expected buffer.
    for (UINT8 i = 0; i < 52; i++)
        reinterpret_cast<UINT8*>(&key)[i] = i;
    // Large enough for the PF's table; the VSI case uses its first 64 bytes. Word 2 tells the
    // tables apart, 1 for the PF's and 0 for a VSI's. The 1024-byte table is expected with kIn
    // alone, so the kLarge rule seen with the element lists does not carry over to it.
    std::vector<UINT8> lut(1024, 3);

    Run({
        {"add UDP tunnel",
         [&](zantor_hw* hw) {
             // The port is sent as the number given, 4789 in word 0, and the protocol in byte 5.
             // The index is read from byte 2 of the reply, the place where the delete command
             // sends it.
             const zantor_status_code s = zantor_aq_add_udp_tunnel(hw, 4789, 1, &index, nullptr);
             EXPECT_EQ(index, 3);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0B00, kDirect, [](auto& d) { d.P16(0, 4789).P8(5, 1); }),
         {},
         [](const Command&, Reply& r) { r.set_param8(2, 3); }},
        {"delete UDP tunnel", [](zantor_hw* hw) { return zantor_aq_del_udp_tunnel(hw, 3, nullptr); }, ZANTOR_SUCCESS,
         D(0x0B01, kDirect, [](auto& d) { d.P8(2, 3); })},
        {"set RSS key", [&](zantor_hw* hw) { return zantor_aq_set_rss_key(hw, 0x412, &key); }, ZANTOR_SUCCESS,
         D(0x0B02, kIn, [](auto& d) { d.Datalen(52).P16(0, 0x8012); }), Bytes(&key, 52)},
        {"get RSS key", [&](zantor_hw* hw) { return zantor_aq_get_rss_key(hw, 5, &key); }, ZANTOR_SUCCESS,
         D(0x0B04, kIn, [](auto& d) { d.Datalen(52).P16(0, 0x8005); })},
        {"set the PF's RSS table of 1024 entries",
         [&](zantor_hw* hw) { return zantor_aq_set_rss_lut(hw, 5, TRUE, lut.data(), 1024); }, ZANTOR_SUCCESS,
         D(0x0B03, kIn, [](auto& d) { d.Datalen(1024).P16(0, 0x8005).P16(2, 1); })},
        {"get a VSI's RSS table", [&](zantor_hw* hw) { return zantor_aq_get_rss_lut(hw, 7, FALSE, lut.data(), 64); },
         ZANTOR_SUCCESS, D(0x0B05, kIn, [](auto& d) { d.Datalen(64).P16(0, 0x8007); })},
    });
}

} // namespace
} // namespace zantor_switch_commands_test
