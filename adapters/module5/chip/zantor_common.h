// The 40-gigabit chip layer's command wrappers and chip-record routines.
// Every wrapper takes the record first, then its inputs and outputs, then
// (for most) optional command details; it checks its inputs (-5 with
// nothing sent), builds the descriptor, sends it and copies results out.
#pragma once

#include <array>

#include "zantor_type.h"

// Being an alias and not a new type, it mixes freely with the full name. Callers with no details
// to give pass nullptr, as zantor_get_mac_addr does.
typedef zantor_asq_cmd_details zantor_cd; // shorthand in the declarations below

// ---- general and firmware commands ---------------------------------------------------
zantor_status_code zantor_aq_get_firmware_version(zantor_hw* hw, UINT16* fw_major_version, UINT16* fw_minor_version,
                                                  UINT32* fw_build, UINT16* api_major_version,
                                                  UINT16* api_minor_version, zantor_cd* cmd_details);
zantor_status_code zantor_aq_send_driver_version(zantor_hw* hw, zantor_driver_version* dv, zantor_cd* cmd_details);
// Takes no command details, so a caller has only the unloading flag to choose.
zantor_status_code zantor_aq_queue_shutdown(zantor_hw* hw, BOOLEAN unloading);
zantor_status_code zantor_aq_set_pf_context(zantor_hw* hw, UINT8 pf_id, zantor_cd* cmd_details);
zantor_status_code zantor_aq_request_resource(zantor_hw* hw, zantor_aq_resources_ids resource,
                                              zantor_aq_resource_access_type access, UINT8 sdp_number, UINT64* timeout,
                                              zantor_cd* cmd_details);
// No handle comes back from the request, so the release has to name the same resource and
// sdp_number again.
zantor_status_code zantor_aq_release_resource(zantor_hw* hw, zantor_aq_resources_ids resource, UINT8 sdp_number,
                                              zantor_cd* cmd_details);

// ---- MAC address, PXE and wake-up -------------------------------------------------------
zantor_status_code zantor_aq_mac_address_read(zantor_hw* hw, UINT16* flags, zantor_aqc_mac_address_read_data* addrs,
                                              zantor_cd* cmd_details);
// Unlike the read, which fills a structure with several addresses, this takes a single address and
// its flags by value.
zantor_status_code zantor_aq_mac_address_write(zantor_hw* hw, UINT16 flags, const UINT8* mac_addr,
                                               zantor_cd* cmd_details);
// On devices other than FPGAs zantor_clear_pxe_mode sends this, after checking that the send queue
// is alive, and ignores the result.
zantor_status_code zantor_aq_clear_pxe_mode(zantor_hw* hw, zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_arp_proxy_config(zantor_hw* hw, zantor_aqc_arp_proxy_data* proxy_config,
                                                  zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_ns_proxy_table_entry(zantor_hw* hw, zantor_aqc_ns_proxy_data* ns_proxy_table_entry,
                                                      zantor_cd* cmd_details);
// One call both sets and clears, chosen by set_filter. Four BOOLEANs stand side by side, and
// swapped arguments would compile unnoticed, so check their order at each call.
zantor_status_code zantor_aq_set_clear_wol_filter(zantor_hw* hw, UINT8 filter_index,
                                                  zantor_aqc_set_wol_filter_data* filter, BOOLEAN set_filter,
                                                  BOOLEAN no_wol_tco, BOOLEAN filter_valid, BOOLEAN no_wol_tco_valid,
                                                  zantor_cd* cmd_details);
zantor_status_code zantor_aq_get_wake_event_reason(zantor_hw* hw, UINT16* wake_reason, zantor_cd* cmd_details);

// ---- NVM and NVM configuration --------------------------------------------------------
zantor_status_code zantor_aq_read_nvm(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                      BOOLEAN last_command, zantor_cd* cmd_details);
// The 16-bit length limits one call to 65535, so a larger range has to be split and the offset
// advanced between calls.
zantor_status_code zantor_aq_erase_nvm(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length,
                                       BOOLEAN last_command, zantor_cd* cmd_details);
zantor_status_code zantor_aq_update_nvm(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                        BOOLEAN last_command, zantor_cd* cmd_details);
// The buffer's size goes in by value while the element count comes back through a pointer; the two
// are different quantities.
zantor_status_code zantor_aq_read_nvm_config(zantor_hw* hw, UINT8 cmd_flags, UINT32 field_id, void* data,
                                             UINT16 buf_size, UINT16* element_count, zantor_cd* cmd_details);
// Here the element count is an input, the reverse of the read above.
zantor_status_code zantor_aq_write_nvm_config(zantor_hw* hw, UINT8 cmd_flags, void* data, UINT16 buf_size,
                                              UINT16 element_count, zantor_cd* cmd_details);
zantor_status_code zantor_aq_oem_post_update(zantor_hw* hw, void* buff, UINT16 buff_size, zantor_cd* cmd_details);

// ---- alternate RAM --------------------------------------------------------------------
zantor_status_code zantor_aq_alternate_write(zantor_hw* hw, UINT32 reg_addr0, UINT32 reg_val0, UINT32 reg_addr1,
                                             UINT32 reg_val1);
// Moves a run of dw_count double words from one start address, where the direct form takes exactly
// two address and value pairs. A double word is four bytes, so 16 of them need a 64-byte buffer.
zantor_status_code zantor_aq_alternate_write_indirect(zantor_hw* hw, UINT32 addr, UINT32 dw_count, void* buffer);
// Each address is followed by the pointer for its own value, the same pairing as in the write.
zantor_status_code zantor_aq_alternate_read(zantor_hw* hw, UINT32 reg_addr0, UINT32* reg_val0, UINT32 reg_addr1,
                                            UINT32* reg_val1);
zantor_status_code zantor_aq_alternate_read_indirect(zantor_hw* hw, UINT32 addr, UINT32 dw_count, void* buffer);
// Closes a series of alternate writes: zantor_configure_alternate_structure sends it once after
// its loop, with bios_mode 0. The reset that follows is done by zantor_init_mfp_altram.
zantor_status_code zantor_aq_alternate_write_done(zantor_hw* hw, UINT8 bios_mode, BOOLEAN* reset_needed);
zantor_status_code zantor_aq_set_oem_mode(zantor_hw* hw, UINT8 oem_mode);
zantor_status_code zantor_aq_alternate_clear(zantor_hw* hw);
// The two values come first and their two flags after, both in the order max, min. Each value has
// a flag of its own, so look at the matching one before using it.
zantor_status_code zantor_read_bw_from_alt_ram(zantor_hw* hw, UINT32* max_bw, UINT32* min_bw, BOOLEAN* max_valid,
                                               BOOLEAN* min_valid);

// ---- messages, receive-control registers and debug ----------------------------------------
zantor_status_code zantor_aq_send_msg_to_vf(zantor_hw* hw, UINT16 vfid, UINT32 v_opcode, UINT32 v_retval, UINT8* msg,
                                            UINT16 msglen, zantor_cd* cmd_details);
// Reports a status and hands the value back through a pointer, so failure and value stay separate.
zantor_status_code zantor_aq_rx_ctl_read_register(zantor_hw* hw, UINT32 reg_addr, UINT32* reg_val,
                                                  zantor_cd* cmd_details);
zantor_status_code zantor_aq_rx_ctl_write_register(zantor_hw* hw, UINT32 reg_addr, UINT32 reg_val,
                                                   zantor_cd* cmd_details);
// Returns the bare value with no status beside it. zantor_set_filter_control uses it for the read
// half of its update of 0x1C0AC0, paired with the write below.
UINT32 zantor_read_rx_ctl(zantor_hw* hw, UINT32 reg_addr);
// Returns nothing, so zantor_set_filter_control and zantor_configure_hw report success once the
// call has been made.
void zantor_write_rx_ctl(zantor_hw* hw, UINT32 reg_addr, UINT32 reg_val);
// The debug read and write carry 64-bit values, while the receive-control pair above carries 32
// bits.
zantor_status_code zantor_aq_debug_read_register(zantor_hw* hw, UINT32 reg_addr, UINT64* reg_val,
                                                 zantor_cd* cmd_details);
zantor_status_code zantor_aq_debug_write_register(zantor_hw* hw, UINT32 reg_addr, UINT64 reg_val,
                                                  zantor_cd* cmd_details);
// Works with 32-bit masks and a 32-bit value, although the debug read and write beside it use 64
// bits.
zantor_status_code zantor_aq_debug_modify_register(zantor_hw* hw, UINT32 address, UINT32 clear_mask, UINT32 set_mask,
                                                   UINT32* value, zantor_cd* cmd_details);
// The returned next table and next index have the same types as table_id and start_index, so they
// can be handed to a following call without conversion.
zantor_status_code zantor_aq_debug_dump(zantor_hw* hw, UINT8 cluster_id, UINT8 table_id, UINT32 start_index,
                                        UINT16 buff_size, void* buff, UINT16* ret_buff_size, UINT8* ret_next_table,
                                        UINT32* ret_next_index, zantor_cd* cmd_details);

// ---- switch configuration and elements ---------------------------------------------------
zantor_status_code zantor_aq_get_switch_config(zantor_hw* hw, void* buf, UINT16 buf_size, UINT16* start_seid,
                                               zantor_cd* cmd_details);
// The index returned through stat_index identifies the counter and is needed again for its
// removal.
zantor_status_code zantor_aq_add_statistics(zantor_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16* stat_index,
                                            zantor_cd* cmd_details);
// Takes the index by value together with the same seid and vlan_id that the add was given.
zantor_status_code zantor_aq_remove_statistics(zantor_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16 stat_index,
                                               zantor_cd* cmd_details);
// Three BOOLEANs in a row follow the VSI number; the compiler cannot catch a wrong order.
zantor_status_code zantor_aq_set_port_parameters(zantor_hw* hw, UINT16 bad_frame_vsi, BOOLEAN save_bad_pac,
                                                 BOOLEAN pad_short_pac, BOOLEAN double_vlan, zantor_cd* cmd_details);
// The reported number is 8 bits wide and count 16, so at most 255 entries can be reported however
// large the buffer is.
zantor_status_code zantor_aq_get_switch_resource_alloc(zantor_hw* hw, UINT8* num_entries,
                                                       zantor_aqc_switch_resource_alloc_element_resp* buf, UINT16 count,
                                                       zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_switch_config(zantor_hw* hw, UINT16 flags, UINT16 valid_flags, zantor_cd* cmd_details);
// The context is passed without const, here and in the two calls below, so do not rely on its
// being unchanged afterwards.
zantor_status_code zantor_aq_add_vsi(zantor_hw* hw, zantor_vsi_context* vsi_ctx, zantor_cd* cmd_details);
zantor_status_code zantor_aq_update_vsi_params(zantor_hw* hw, zantor_vsi_context* vsi_ctx, zantor_cd* cmd_details);
// Unlike the add and the update, this takes no command details.
zantor_status_code zantor_aq_get_vsi_params(zantor_hw* hw, zantor_vsi_context* vsi_ctx);
// mac_seid and vsi_seid share one type and stand together, so keep their order: the MAC side
// first. The new element's number comes back through ret_seid.
zantor_status_code zantor_aq_add_pvirt(zantor_hw* hw, UINT16 flags, UINT16 mac_seid, UINT16 vsi_seid, UINT16* ret_seid);
// The output veb_seid stands between two BOOLEAN inputs, default_port before it and enable_stats
// after.
zantor_status_code zantor_aq_add_veb(zantor_hw* hw, UINT16 uplink_seid, UINT16 downlink_seid, UINT8 enabled_tc,
                                     BOOLEAN default_port, UINT16* veb_seid, BOOLEAN enable_stats,
                                     zantor_cd* cmd_details);
zantor_status_code zantor_aq_get_veb_parameters(zantor_hw* hw, UINT16 veb_seid, UINT16* switch_id, BOOLEAN* floating,
                                                UINT16* statistic_index, UINT16* vebs_used, UINT16* vebs_free,
                                                zantor_cd* cmd_details);
// Only the number is given, with no word on the kind of element, so a wrong seid cannot be noticed
// from the arguments.
zantor_status_code zantor_aq_delete_element(zantor_hw* hw, UINT16 seid, zantor_cd* cmd_details);

// ---- filters, promiscuous modes, tags and mirror rules ----------------------------------------
zantor_status_code zantor_aq_add_macvlan(zantor_hw* hw, UINT16 seid, zantor_aqc_add_macvlan_element_data* mv_list,
                                         UINT16 count, zantor_cd* cmd_details);
// Removal has an element type of its own, so a list built for the add cannot be passed on as it
// is.
zantor_status_code zantor_aq_remove_macvlan(zantor_hw* hw, UINT16 seid, zantor_aqc_remove_macvlan_element_data* mv_list,
                                            UINT16 count, zantor_cd* cmd_details);
// The count has 8 bits here and 16 in the MAC and VLAN lists above. A list of 600 entries needs
// three calls, of 255, 255 and 90; passing 600 would be cut to 88.
zantor_status_code zantor_aq_add_vlan(zantor_hw* hw, UINT16 seid, zantor_aqc_add_remove_vlan_element_data* v_list,
                                      UINT8 count, zantor_cd* cmd_details);
// Add and remove share one element type, so the same list can serve both.
zantor_status_code zantor_aq_remove_vlan(zantor_hw* hw, UINT16 seid, zantor_aqc_add_remove_vlan_element_data* v_list,
                                         UINT8 count, zantor_cd* cmd_details);
// The extra flag comes after the command details, not before them as inputs do in most of these
// wrappers.
zantor_status_code zantor_aq_set_vsi_unicast_promiscuous(zantor_hw* hw, UINT16 seid, BOOLEAN set,
                                                         zantor_cd* cmd_details, BOOLEAN rx_only_promisc);
zantor_status_code zantor_aq_set_vsi_multicast_promiscuous(zantor_hw* hw, UINT16 seid, BOOLEAN set,
                                                           zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_vsi_broadcast(zantor_hw* hw, UINT16 seid, BOOLEAN set_filter, zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_vsi_vlan_promisc(zantor_hw* hw, UINT16 seid, BOOLEAN enable, zantor_cd* cmd_details);
// The vid follows the enable flag, and both are integer types, so swapped arguments would still
// compile.
zantor_status_code zantor_aq_set_vsi_uc_promisc_on_vlan(zantor_hw* hw, UINT16 seid, BOOLEAN enable, UINT16 vid,
                                                        zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_vsi_mc_promisc_on_vlan(zantor_hw* hw, UINT16 seid, BOOLEAN enable, UINT16 vid,
                                                        zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_default_vsi(zantor_hw* hw, UINT16 seid, zantor_cd* cmd_details);
zantor_status_code zantor_aq_clear_default_vsi(zantor_hw* hw, UINT16 seid, zantor_cd* cmd_details);
// The used and free counts come back through the last two pointers before the details, in the same
// order throughout the tag calls.
zantor_status_code zantor_aq_add_tag(zantor_hw* hw, BOOLEAN direct_to_queue, UINT16 vsi_seid, UINT16 tag,
                                     UINT16 queue_num, UINT16* tags_used, UINT16* tags_free, zantor_cd* cmd_details);
zantor_status_code zantor_aq_remove_tag(zantor_hw* hw, UINT16 vsi_seid, UINT16 tag, UINT16* tags_used,
                                        UINT16* tags_free, zantor_cd* cmd_details);
zantor_status_code zantor_aq_add_mcast_etag(zantor_hw* hw, UINT16 pv_seid, UINT16 etag, UINT8 num_tags_in_buf,
                                            void* buf, UINT16* tags_used, UINT16* tags_free, zantor_cd* cmd_details);
zantor_status_code zantor_aq_remove_mcast_etag(zantor_hw* hw, UINT16 pv_seid, UINT16 etag, UINT16* tags_used,
                                               UINT16* tags_free, zantor_cd* cmd_details);
// old_tag and new_tag have one type and stand together; swapping them would compile and ask for
// the opposite change.
zantor_status_code zantor_aq_update_tag(zantor_hw* hw, UINT16 vsi_seid, UINT16 old_tag, UINT16 new_tag,
                                        UINT16* tags_used, UINT16* tags_free, zantor_cd* cmd_details);
// Add and remove are one call, chosen by is_add, so a removal passes the same kinds of argument as
// the add.
zantor_status_code zantor_aq_add_rem_control_packet_filter(zantor_hw* hw, const UINT8* mac_addr, UINT16 ethtype,
                                                           UINT16 flags, UINT16 vsi_seid, UINT16 queue, BOOLEAN is_add,
                                                           zantor_control_filter_stats* stats, zantor_cd* cmd_details);
// Has no return value, so a caller is not told whether the filter went in.
void zantor_add_filter_to_drop_tx_flow_control_frames(zantor_hw* hw, UINT16 seid);
// Gets neither the hardware record nor a way to return a status; the array is passed without const
// so that entries can be changed in place.
void zantor_fix_up_geneve_vni(zantor_aqc_add_remove_cloud_filters_element_data* filters, UINT8 filter_count);
// Takes no command details, and the 8-bit count limits a call to 255 filters.
zantor_status_code zantor_aq_add_cloud_filters(zantor_hw* hw, UINT16 seid,
                                               zantor_aqc_add_remove_cloud_filters_element_data* filters,
                                               UINT8 filter_count);
zantor_status_code zantor_aq_remove_cloud_filters(zantor_hw* hw, UINT16 seid,
                                                  zantor_aqc_add_remove_cloud_filters_element_data* filters,
                                                  UINT8 filter_count);
// The general form takes the opcode as an argument. The command details stand before the three
// outputs here, not at the end.
zantor_status_code zantor_mirrorrule_op(zantor_hw* hw, UINT16 opcode, UINT16 sw_seid, UINT16 rule_type, UINT16 id,
                                        UINT16 count, UINT16* mr_list, zantor_cd* cmd_details, UINT16* rule_id,
                                        UINT16* rules_used, UINT16* rules_free);
// The rule number is an output here, returned through rule_id, and has to be kept for the
// deletion.
zantor_status_code zantor_aq_add_mirrorrule(zantor_hw* hw, UINT16 sw_seid, UINT16 rule_type, UINT16 dest_vsi,
                                            UINT16 count, UINT16* mr_list, zantor_cd* cmd_details, UINT16* rule_id,
                                            UINT16* rules_used, UINT16* rules_free);
// Takes rule_id by value, in the place where the add has dest_vsi; both are UINT16, so mixing them
// up would compile.
zantor_status_code zantor_aq_delete_mirrorrule(zantor_hw* hw, UINT16 sw_seid, UINT16 rule_type, UINT16 rule_id,
                                               UINT16 count, UINT16* mr_list, zantor_cd* cmd_details,
                                               UINT16* rules_used, UINT16* rules_free);

// ---- tunnels and RSS ---------------------------------------------------------------------
zantor_status_code zantor_aq_add_udp_tunnel(zantor_hw* hw, UINT16 udp_port, UINT8 protocol_index, UINT8* filter_index,
                                            zantor_cd* cmd_details);
// Deletes by index, not by port, so the filter_index returned by the add must be kept.
zantor_status_code zantor_aq_del_udp_tunnel(zantor_hw* hw, UINT8 index, zantor_cd* cmd_details);
// Reading and writing share this form, with set choosing the direction. That is why the key is not
// const, even for a write.
zantor_status_code zantor_aq_get_set_rss_key(zantor_hw* hw, UINT16 vsi_id, zantor_aqc_get_set_rss_key_data* key,
                                             BOOLEAN set);
zantor_status_code zantor_aq_get_rss_key(zantor_hw* hw, UINT16 vsi_id, zantor_aqc_get_set_rss_key_data* key);
zantor_status_code zantor_aq_set_rss_key(zantor_hw* hw, UINT16 vsi_id, zantor_aqc_get_set_rss_key_data* key);
// Like the key form, one call for both directions; the table is a plain byte array, so lut_size is
// all that describes its length.
zantor_status_code zantor_aq_get_set_rss_lut(zantor_hw* hw, UINT16 vsi_id, BOOLEAN pf_lut, UINT8* lut, UINT16 lut_size,
                                             BOOLEAN set);
zantor_status_code zantor_aq_get_rss_lut(zantor_hw* hw, UINT16 vsi_id, BOOLEAN pf_lut, UINT8* lut, UINT16 lut_size);
zantor_status_code zantor_aq_set_rss_lut(zantor_hw* hw, UINT16 vsi_id, BOOLEAN pf_lut, UINT8* lut, UINT16 lut_size);

// ---- PHY and link ------------------------------------------------------------------------
zantor_status_code zantor_aq_get_phy_capabilities(zantor_hw* hw, BOOLEAN qualified_modules, BOOLEAN report_init,
                                                  zantor_aq_get_phy_abilities_resp* abilities, zantor_cd* cmd_details);
// The function and the structure have the same name. Once the function is declared, the plain name
// means the function, so the struct keyword is needed to name the type.
zantor_status_code zantor_aq_set_phy_config(zantor_hw* hw, struct zantor_aq_set_phy_config* config,
                                            zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_mac_config(zantor_hw* hw, UINT16 max_frame_size, BOOLEAN crc_en, UINT16 pacing,
                                            zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_link_restart_an(zantor_hw* hw, BOOLEAN enable_link, zantor_cd* cmd_details);
zantor_status_code zantor_aq_get_link_info(zantor_hw* hw, BOOLEAN enable_lse, zantor_link_status* link,
                                           zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_phy_int_mask(zantor_hw* hw, UINT16 mask, zantor_cd* cmd_details);
// The register is 64 bits wide and comes back through a pointer; the matching set takes it by
// value.
zantor_status_code zantor_aq_get_local_advt_reg(zantor_hw* hw, UINT64* advt_reg, zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_local_advt_reg(zantor_hw* hw, UINT64 advt_reg, zantor_cd* cmd_details);
zantor_status_code zantor_aq_get_partner_advt(zantor_hw* hw, UINT64* advt_reg, zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_lb_modes(zantor_hw* hw, UINT16 lb_modes, zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_phy_debug(zantor_hw* hw, UINT8 cmd_flags, zantor_cd* cmd_details);
// Returns the media type itself and no status, so a failure cannot be seen from the return type.
zantor_media_type zantor_get_media_type(zantor_hw* hw);
zantor_status_code zantor_update_link_info(zantor_hw* hw);
// The return value is the status of the query; whether the link is up comes only through link_up.
zantor_status_code zantor_get_link_status(zantor_hw* hw, BOOLEAN* link_up);
// Returns the speed directly, unlike zantor_get_link_status, which returns a status.
zantor_aq_link_speed zantor_get_link_speed(zantor_hw* hw);
// Besides the status, aq_failures receives a mask built from the constants below, which tells the
// failing step apart from the others.
zantor_status_code zantor_set_fc(zantor_hw* hw, UINT8* aq_failures, BOOLEAN atomic_restart);
// Failure bits of zantor_set_fc.
constexpr UINT8 ZANTOR_SET_FC_AQ_FAIL_GET = 0x1;
// Each constant is a separate bit, so they can be combined and tested one by one: 0x1 | 0x4 = 0x5
// names the get and the update but not the set.
constexpr UINT8 ZANTOR_SET_FC_AQ_FAIL_SET = 0x2;
constexpr UINT8 ZANTOR_SET_FC_AQ_FAIL_UPDATE = 0x4;

// ---- bandwidth, scheduling and DCB -----------------------------------------------------------
zantor_status_code zantor_aq_config_vsi_bw_limit(zantor_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_credit,
                                                 zantor_cd* cmd_details);
zantor_status_code zantor_aq_config_switch_comp_bw_limit(zantor_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_bw,
                                                         zantor_cd* cmd_details);
// Takes an untyped buffer, its size and an opcode. The calls below take one structure type each,
// so there the compiler rejects a buffer of the wrong kind.
zantor_status_code zantor_aq_tx_sched_cmd(zantor_hw* hw, UINT16 seid, void* buff, UINT16 buff_size, UINT16 opcode,
                                          zantor_cd* cmd_details);
zantor_status_code zantor_aq_config_vsi_ets_sla_bw_limit(zantor_hw* hw, UINT16 seid,
                                                         zantor_aqc_configure_vsi_ets_sla_bw_data* bw_data,
                                                         zantor_cd* cmd_details);
zantor_status_code zantor_aq_config_vsi_tc_bw(zantor_hw* hw, UINT16 seid, zantor_aqc_configure_vsi_tc_bw_data* bw_data,
                                              zantor_cd* cmd_details);
zantor_status_code zantor_aq_query_vsi_bw_config(zantor_hw* hw, UINT16 seid,
                                                 zantor_aqc_query_vsi_bw_config_resp* bw_data, zantor_cd* cmd_details);
zantor_status_code zantor_aq_query_vsi_ets_sla_config(zantor_hw* hw, UINT16 seid,
                                                      zantor_aqc_query_vsi_ets_sla_config_resp* bw_data,
                                                      zantor_cd* cmd_details);
zantor_status_code zantor_aq_config_switch_comp_ets_bw_limit(zantor_hw* hw, UINT16 seid,
                                                             zantor_aqc_configure_switching_comp_ets_bw_limit_data* bw,
                                                             zantor_cd* cmd_details);
zantor_status_code zantor_aq_query_switch_comp_ets_config(zantor_hw* hw, UINT16 seid,
                                                          zantor_aqc_query_switching_comp_ets_config_resp* bw_data,
                                                          zantor_cd* cmd_details);
zantor_status_code zantor_aq_query_port_ets_config(zantor_hw* hw, UINT16 seid,
                                                   zantor_aqc_query_port_ets_config_resp* bw_data,
                                                   zantor_cd* cmd_details);
zantor_status_code zantor_aq_query_switch_comp_bw_config(zantor_hw* hw, UINT16 seid,
                                                         zantor_aqc_query_switching_comp_bw_config_resp* bw_data,
                                                         zantor_cd* cmd_details);
// Has no seid or buffer; the hardware record alone says what it applies to.
zantor_status_code zantor_aq_resume_port_tx(zantor_hw* hw, zantor_cd* cmd_details);
zantor_status_code zantor_aq_configure_partition_bw(zantor_hw* hw, zantor_aqc_configure_partition_bw_data* bw_data,
                                                    zantor_cd* cmd_details);
// The map goes in by value and the resulting one comes back through tcmap_ret, so the two can be
// compared.
zantor_status_code zantor_aq_dcb_ignore_pfc(zantor_hw* hw, UINT8 tcmap, BOOLEAN request, UINT8* tcmap_ret,
                                            zantor_cd* cmd_details);
zantor_status_code zantor_aq_dcb_updated(zantor_hw* hw, zantor_cd* cmd_details);

// ---- LLDP agent --------------------------------------------------------------------------------
zantor_status_code zantor_aq_get_lldp_mib(zantor_hw* hw, UINT8 bridge_type, UINT8 mib_type, void* buff,
                                          UINT16 buff_size, UINT16* local_len, UINT16* remote_len,
                                          zantor_cd* cmd_details);
zantor_status_code zantor_aq_cfg_lldp_mib_change_event(zantor_hw* hw, BOOLEAN enable_update, zantor_cd* cmd_details);
// Two lengths are passed: buff_size for the whole buffer and tlv_len for the element, and the
// resulting MIB length comes back separately.
zantor_status_code zantor_aq_add_lldp_tlv(zantor_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size,
                                          UINT16 tlv_len, UINT16* mib_len, zantor_cd* cmd_details);
// Four UINT16 values stand in a row: buffer size, old length, new length, offset. Keep the order,
// as the compiler accepts any.
zantor_status_code zantor_aq_update_lldp_tlv(zantor_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size,
                                             UINT16 old_len, UINT16 new_len, UINT16 offset, UINT16* mib_len,
                                             zantor_cd* cmd_details);
zantor_status_code zantor_aq_delete_lldp_tlv(zantor_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size,
                                             UINT16 tlv_len, UINT16* mib_len, zantor_cd* cmd_details);
// Only the stop has a shutdown_agent choice; the start below takes none.
zantor_status_code zantor_aq_stop_lldp(zantor_hw* hw, BOOLEAN shutdown_agent, zantor_cd* cmd_details);
zantor_status_code zantor_aq_start_lldp(zantor_hw* hw, zantor_cd* cmd_details);
zantor_status_code zantor_aq_get_cee_dcb_config(zantor_hw* hw, void* buff, UINT16 buff_size, zantor_cd* cmd_details);
zantor_status_code zantor_aq_set_lldp_mib(zantor_hw* hw, UINT8 mib_type, void* buff, UINT16 buff_size,
                                          zantor_cd* cmd_details);
// One call for both directions, chosen by start_agent, whereas the LLDP agent has separate start
// and stop calls.
zantor_status_code zantor_aq_start_stop_dcbx(zantor_hw* hw, BOOLEAN start_agent, zantor_cd* cmd_details);

// ---- capability discovery -------------------------------------------------------------------
zantor_status_code zantor_aq_discover_capabilities(zantor_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                                   UINT16 list_type_opc, zantor_cd* cmd_details);
// `buff_size` bounds the parse: no element past the buffer is read.
void zantor_parse_discover_capabilities(zantor_hw* hw, void* buff, UINT32 cap_count, UINT16 list_type_opc,
                                        UINT32 buff_size);

// ---- chip record and shared-code set-up ------------------------------------------------------
zantor_status_code zantor_set_mac_type(zantor_hw* hw);
// Needs vendor_id and device_id set in the record. It returns the not-supported error for a device
// that zantor_set_mac_type accepted only as GENERIC.
zantor_status_code zantor_init_shared_code(zantor_hw* hw);
// Call it after zantor_init_shared_code, since is_fpga changes its delays. It blocks while it
// polls, and an error means that a poll ran out.
zantor_status_code zantor_pf_reset(zantor_hw* hw);
// Leaves the function's interrupts and queues off and reports no status.
void zantor_clear_hw(zantor_hw* hw);
void zantor_clear_pxe_mode(zantor_hw* hw);
// The queue is relative to the function; func_caps.base_queue is added inside, so do not pass an
// absolute number.
void zantor_pre_tx_queue_cfg(zantor_hw* hw, UINT32 queue, BOOLEAN enable);
// Decodes the link status word given by the caller and reads no register itself; unlisted codes
// are stored as unknown.
void zantor_set_pci_config_data(zantor_hw* hw, UINT16 link_status);
// Reads six bytes without a null test, so the pointer must be valid. All-zero and group addresses
// are refused.
zantor_status_code zantor_validate_mac_addr(const UINT8* mac_addr);
// Does not apply zantor_validate_mac_addr to the result: success means only that the firmware
// flagged the address as valid.
zantor_status_code zantor_get_mac_addr(zantor_hw* hw, UINT8* mac_addr);
zantor_status_code zantor_get_port_mac_addr(zantor_hw* hw, UINT8* mac_addr);
// The buffer must hold two bytes for each text word and one for the terminator. A short buffer
// gives ZANTOR_ERR_PARAM and stays unwritten.
zantor_status_code zantor_read_pba_string(zantor_hw* hw, UINT8* pba_num, UINT32 pba_num_size);
void zantor_internally_validate_ptype_table(zantor_hw* hw);
// Uses pf_id for register addresses and mac.type to decide where to stop, so both must be set
// first.
zantor_status_code zantor_configure_hw(zantor_hw* hw);
// Writes two values for each of the pf_count functions and then sends the closing command, which
// it does even when pf_count is 0.
zantor_status_code zantor_configure_alternate_structure(zantor_hw* hw, UINT32 pf_count);
// Accepts only mode 1 on function 0, and on success it may have reset the core, which takes more
// than a second.
zantor_status_code zantor_init_mfp_altram(zantor_hw* hw, UINT32 mode);

// The numbers are exponents, with size = 1024 << value, so 1K is 0 and 1M is 1024 << 10 = 1048576.
// They go straight into register fields and must not be renumbered.
enum zantor_hash_filter_size {
    ZANTOR_HASH_FILTER_SIZE_1K = 0,
    ZANTOR_HASH_FILTER_SIZE_2K = 1,
    ZANTOR_HASH_FILTER_SIZE_4K = 2,
    ZANTOR_HASH_FILTER_SIZE_8K = 3,
    ZANTOR_HASH_FILTER_SIZE_16K = 4,
    // The largest value accepted for fcoe_filt_num; the larger ones are valid only for
    // pe_filt_num.
    ZANTOR_HASH_FILTER_SIZE_32K = 5,
    ZANTOR_HASH_FILTER_SIZE_64K = 6,
    ZANTOR_HASH_FILTER_SIZE_128K = 7,
    ZANTOR_HASH_FILTER_SIZE_256K = 8,
    ZANTOR_HASH_FILTER_SIZE_512K = 9,
    ZANTOR_HASH_FILTER_SIZE_1M = 10
};
// Here the base is 512: size = 512 << value, so 256K is 512 << 9 = 262144. The same name suffix
// therefore has a different number than in the filter sizes: 1K is 1 here and 0 there.
enum zantor_dma_cntx_size {
    ZANTOR_DMA_CNTX_SIZE_512 = 0,
    ZANTOR_DMA_CNTX_SIZE_1K = 1,
    ZANTOR_DMA_CNTX_SIZE_2K = 2,
    // The FCoE limit: 3 is the largest value that fits the two-bit field for fcoe_cntx_num.
    ZANTOR_DMA_CNTX_SIZE_4K = 3,
    ZANTOR_DMA_CNTX_SIZE_8K = 4,
    ZANTOR_DMA_CNTX_SIZE_16K = 5,
    ZANTOR_DMA_CNTX_SIZE_32K = 6,
    ZANTOR_DMA_CNTX_SIZE_64K = 7,
    ZANTOR_DMA_CNTX_SIZE_128K = 8,
    ZANTOR_DMA_CNTX_SIZE_256K = 9
};
// The 512 value sets bit 16 of the control register; any other value leaves that bit cleared.
enum zantor_hash_lut_size { ZANTOR_HASH_LUT_SIZE_128 = 0, ZANTOR_HASH_LUT_SIZE_512 = 1 };
// Filled by the caller and checked in full before any of it reaches the register, so one bad size
// means that none of the settings is applied.
struct zantor_filter_control_settings {
    zantor_hash_filter_size pe_filt_num;
    zantor_dma_cntx_size pe_cntx_num;
    // Together with fcoe_cntx_num this must fit the limit the chip reports. Codes 0 and 0 need
    // 1024 + 512 = 1536.
    zantor_hash_filter_size fcoe_filt_num;
    zantor_dma_cntx_size fcoe_cntx_num;
    zantor_hash_lut_size hash_lut_size;
    // The three switches only add their bits: FALSE does not clear a bit that is already set in
    // the register.
    BOOLEAN enable_fdir;
    BOOLEAN enable_ethtype;
    BOOLEAN enable_macvlan;
};
// Changes nothing, but reads the chip's FCoE limit, so the record must be usable. A value out of
// range gives ZANTOR_ERR_PARAM, and a sum above the limit gives ZANTOR_ERR_INVALID_SIZE.
zantor_status_code zantor_validate_filter_settings(zantor_hw* hw, zantor_filter_control_settings* settings);
// Runs the validation itself, so callers need not do so first.
zantor_status_code zantor_set_filter_control(zantor_hw* hw, zantor_filter_control_settings* settings);

// The receive packet-type table: one word per 8-bit packet type.
struct zantor_rx_ptype_decoded {
    // Eight bits hold 0 to 255, the full index range of the table below.
    UINT32 ptype : 8;
    UINT32 known : 1;
    UINT32 outer_ip : 1;
    UINT32 outer_ip_ver : 1;
    UINT32 outer_frag : 1;
    // Three bits allow the values 0 to 7; a larger one would be cut off when stored.
    UINT32 tunnel_type : 3;
    UINT32 tunnel_end_prot : 2;
    UINT32 tunnel_end_frag : 1;
    UINT32 inner_prot : 4;
    UINT32 payload_layer : 3;
};
// The fields add up to 8 + 4 + 3 + 2 + 1 + 4 + 3 = 25 bits, so 7 are spare. Growing past 32 would
// spill into a second word and stop the build here.
static_assert(sizeof(zantor_rx_ptype_decoded) == 4);
// With 256 entries, an 8-bit packet type can index the table without a range check.
extern const std::array<zantor_rx_ptype_decoded, 256> zantor_ptype_lookup;

// ---- MDIO PHY registers and LEDs ---------------------------------------------------------------
UINT8 zantor_get_phy_address(zantor_hw* hw, UINT8 dev_num);
// Clause 22 of the Ethernet standard has a flat space of 32 registers, so a register number alone
// is enough and there is no page argument.
zantor_status_code zantor_read_phy_register_clause22(zantor_hw* hw, UINT16 reg, UINT8 phy_addr, UINT16* value);
zantor_status_code zantor_write_phy_register_clause22(zantor_hw* hw, UINT16 reg, UINT8 phy_addr, UINT16 value);
// Clause 45 adds a device level, passed here as page, so the same register number can mean
// different registers on different pages.
zantor_status_code zantor_read_phy_register_clause45(zantor_hw* hw, UINT8 page, UINT16 reg, UINT8 phy_addr,
                                                     UINT16* value);
zantor_status_code zantor_write_phy_register_clause45(zantor_hw* hw, UINT8 page, UINT16 reg, UINT8 phy_addr,
                                                      UINT16 value);
// Takes a signed index and returns a UINT32, not a status code, so do not compare the result with
// ZANTOR_SUCCESS.
UINT32 zantor_led_is_mine(zantor_hw* hw, int idx);
UINT32 zantor_led_get(zantor_hw* hw);
// The mode has the same type as the result of zantor_led_get, so a mode that was read can be kept
// and set again later.
void zantor_led_set(zantor_hw* hw, UINT32 mode, BOOLEAN blink);
// Returns two things, the LED register's address and its value; keep both if the state is to be
// restored.
zantor_status_code zantor_led_get_phy(zantor_hw* hw, UINT16* led_addr, UINT16* val);
// Needs the led_addr obtained from the get above. The mode is 32 bits wide, so the 16-bit value
// from the get fits into it.
zantor_status_code zantor_led_set_phy(zantor_hw* hw, BOOLEAN on, UINT16 led_addr, UINT32 mode);
// time and interval have one type and stand together, so swapped arguments would compile.
zantor_status_code zantor_blink_phy_link_led(zantor_hw* hw, UINT32 time, UINT32 interval);
