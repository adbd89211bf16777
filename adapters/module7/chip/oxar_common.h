// The newest family's chip layer: its hardware record, the bring-up and
// reset requests, the admin-command wrappers, the capability parse and the
// bit-field packing of queue contexts.
#pragma once

#include "oxar_controlq.h"
#include "oxar_nvm.h"
#include "oxar_osdep.h"

// Zero is the unknown value, so a zero-filled hardware record stays unclassified until mac_type is
// set.
enum oxar_mac_type { OXAR_MAC_UNKNOWN = 0, OXAR_MAC_FPGA = 1, OXAR_MAC_VF = 2, OXAR_MAC_GENERIC = 3 };

struct oxar_per_port_info {
    UINT8 lan_addr[6];
    UINT8 perm_addr[6];
    UINT8 port_addr[6];
    UINT8 wol_addr[6];
    BOOLEAN get_link_info;
    UINT32 media_type;
    UINT64 phy_type;
    UINT8 logical_port;
    UINT8 physical_port;
};

struct oxar_bus_info {
    UINT32 speed, width, type;
    UINT16 domain_num, bus_num, device, func;
};

// Embedded as the first member, common_cap, of both the device and the function record. A field
// added here therefore appears twice in oxar_hw, once under dev_caps and once under func_caps, and
// the two copies are independent.
struct oxar_hw_common_capabilities {
    UINT32 switching_mode, mgmt_mode, mgmt_protocols_mctp, os2bmc, valid_functions;
    BOOLEAN sr_iov_1_1, vmdq, evb_802_1_qbg, evb_802_1_qbh, dcb, iscsi, ieee_1588, mgmt_cem, iwarp;
    UINT32 active_tc_bitmap, maxtc, rss_table_size, rss_table_entry_width, num_rx_q, rx_q_first_id, num_tx_q,
        tx_q_first_id, num_msix_vectors, num_msix_vectors_vf, max_mtu;
    BOOLEAN led[12];
    BOOLEAN sdp[8];
    UINT32 led_pin_num, sdp_pin_num;
    BOOLEAN mdio;
    UINT32 mdio_mode, mdio_port;
    UINT64 wr_csr_prot;
    BOOLEAN apm_wol_support, acpi_prog_method, proxy_support;
    UINT32 num_wol_proxy_filters, wol_proxy_vsi_seid;
    BOOLEAN egress_inline_ipsec;
    UINT32 egress_target_select;
    BOOLEAN ingress_inline_ipsec;
    UINT32 ingress_target_select;
};

struct oxar_hw_dev_capabilities {
    oxar_hw_common_capabilities common_cap;
    UINT32 num_vfs_exposed, num_vsi_allocated_to_host, num_flow_director_filters;
};

struct oxar_hw_func_capabilities {
    oxar_hw_common_capabilities common_cap;
    UINT32 num_allocated_vfs, guaranteed_num_vsi, fd_filters_guaranteed, fd_filters_best_effort, vf_base_id;
};

// The record that the chip calls take as their first argument. The three control queues sit in it
// by value, together with their locks and ring pointers, so it must stay at one address while a
// queue is up: a copy would hold a second set of pointers to the same DMA buffers.
struct oxar_hw {
    void* hw_addr;
    void* back; // the adapter record
    oxar_lock test_lock;
    oxar_mac_type mac_type;
    oxar_per_port_info port_info;
    oxar_bus_info bus;
    oxar_nvm_info nvm;
    oxar_hw_dev_capabilities dev_caps;
    oxar_hw_func_capabilities func_caps;
    // The queue that oxar_init_all_controlq starts and oxar_shutdown_all_controlq stops; those two
    // calls leave the two queues below alone.
    oxar_ctl_q_info adminq;
    oxar_ctl_q_info sbioq;
    oxar_ctl_q_info mailboxq;
    // CheckAdminQueue reads api_maj_ver right after a successful get-version command and refuses a
    // value other than 0, unless vorl_force_init is set.
    UINT8 api_maj_ver, api_min_ver, fw_maj_ver, fw_min_ver;
    UINT32 fw_build;
    UINT16 device_id, vendor_id, subsystem_device_id, subsystem_vendor_id;
    UINT8 revision_id;
    UINT8 pf_id;
    UINT16 ctl_vsi_idx;
    // A debug line set is chosen by shared bits: oxar_debug_cq prints nothing unless its mask
    // argument and this field have a bit in common. The control-queue engine passes 0x8000000,
    // which is bit 27.
    UINT64 debug_mask;
    // Adds a 10 ms pause before each command's tail write in oxar_sq_send_command.
    BOOLEAN is_fpga;
    // While set, teardown sends no queue-shutdown command and leaves the ring registers as they
    // are, though the ring memory is still freed.
    BOOLEAN dbg_ena;
    // Lets the admin queue start even when the firmware reports an admin interface major version
    // other than 0.
    BOOLEAN vorl_force_init;
};

// Opcodes.
enum oxar_admin_queue_opc : UINT16 {
    oxar_aqc_opc_get_version = 0x0001,
    oxar_aqc_opc_driver_version = 0x0002,
    // Travels over the send ring itself, so it has to go out before that ring is taken down.
    oxar_aqc_opc_queue_shutdown = 0x0003,
    oxar_aqc_opc_set_pf_context = 0x0004,
    oxar_aqc_opc_request_resource = 0x0008,
    oxar_aqc_opc_release_resource = 0x0009,
    // This opcode and the next are the two capability lists. The discover and parse calls both
    // take the opcode as an argument, so the same value must be given to both for one buffer.
    oxar_aqc_opc_list_func_caps = 0x000A,
    oxar_aqc_opc_list_dev_caps = 0x000B,
    oxar_aqc_opc_manage_mac_read = 0x0107,
    oxar_aqc_opc_manage_mac_write = 0x0108,
    oxar_aqc_opc_set_port_params = 0x0203,
    // Allocation and release share oxar_aq_alloc_free_resource and its element layout; the opcode
    // argument tells them apart.
    oxar_aqc_opc_alloc_res = 0x0208,
    oxar_aqc_opc_free_res = 0x0209,
    oxar_aqc_opc_add_vsi = 0x0210,
    oxar_aqc_opc_update_vsi = 0x0211,
    oxar_aqc_opc_get_vsi_params = 0x0212,
    oxar_aqc_opc_free_vsi = 0x0213,
    oxar_aqc_opc_set_storm_cfg = 0x0280,
    oxar_aqc_opc_get_storm_cfg = 0x0281,
    oxar_aqc_opc_add_sw_rules = 0x02A0,
    oxar_aqc_opc_update_sw_rules = 0x02A1,
    oxar_aqc_opc_remove_sw_rules = 0x02A2,
    oxar_aqc_opc_get_phy_caps = 0x0600,
    oxar_aqc_opc_nvm_read = 0x0701,
    oxar_aqc_opc_nvm_erase = 0x0702,
    oxar_aqc_opc_nvm_update = 0x0703,
    oxar_aqc_opc_add_txqs = 0x0C20,
    oxar_aqc_opc_debug_read_reg = 0xFF03,
    oxar_aqc_opc_debug_write_reg = 0xFF04,
    oxar_aqc_opc_debug_modify_reg = 0xFF07,
};

enum oxar_reset_req { OXAR_RESET_PFR = 0, OXAR_RESET_CORER = 1, OXAR_RESET_GLOBR = 2, OXAR_RESET_EMPR = 3 };

// Bring-up and resets.
oxar_status_code oxar_init_hw(oxar_hw* hw);
oxar_status_code oxar_set_mac_type(oxar_hw* hw);
BOOLEAN oxar_is_vf(const oxar_hw* hw);
oxar_status_code oxar_reset(oxar_hw* hw, INT32 request);
oxar_status_code oxar_pf_reset(oxar_hw* hw);

// Admin commands (each sends one descriptor and unpacks its answer).
oxar_status_code oxar_aq_get_fw_version(oxar_hw* hw, oxar_sq_cmd_details* details);
struct oxar_driver_version {
    UINT8 major_version, minor_version, build_version, subbuild_version;
    UINT8 driver_string[32];
};
// As with the other wrappers, details is the optional per-command record that oxar_sq_send_command
// copies into the ring's bookkeeping; that function takes null there and clears the entry instead.
oxar_status_code oxar_aq_send_driver_version(oxar_hw* hw, const oxar_driver_version* dv, oxar_sq_cmd_details* details);
// Must be called while the send ring is still up. oxar_shutdown_controlq calls it first and
// ignores the result, because teardown goes on either way.
oxar_status_code oxar_aq_queue_shutdown(oxar_hw* hw, BOOLEAN unloading);
oxar_status_code oxar_aq_request_resource(oxar_hw* hw, UINT16 resource, UINT16 access, UINT8 sdp_number,
                                          UINT64* timeout, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_release_resource(oxar_hw* hw, UINT16 resource, UINT8 sdp_number, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_discover_capabilities(oxar_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                               UINT16 opcode, oxar_sq_cmd_details* details);
void oxar_parse_discover_capabilities(oxar_hw* hw, const void* buff, UINT32 cap_count, UINT16 opcode);
oxar_status_code oxar_aq_manage_mac_read(oxar_hw* hw, void* buff, UINT16 size, oxar_sq_cmd_details* details);
// The length parameter is 16 bits wide, so one call cannot ask for more than 65535; a longer range
// has to be split by the caller.
oxar_status_code oxar_aq_read_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                  BOOLEAN last_command, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_erase_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length,
                                   BOOLEAN last_command, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_update_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                    BOOLEAN last_command, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_manage_mac_write(oxar_hw* hw, void* buff, UINT16 size, const UINT8* mac_addr, UINT16 flags,
                                          oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_set_port_parameters(oxar_hw* hw, UINT16 bad_frame_vsi, BOOLEAN save_bad_pac,
                                             BOOLEAN pad_short_pac, BOOLEAN double_vlan, oxar_sq_cmd_details* details);
// One element of a resource allocation or release: type, count, element.
struct oxar_aqc_alloc_free_resource_data_elem {
    UINT16 resource_type;
    UINT16 num_elements;
    UINT16 element;
};
// Three 16-bit fields with no padding make 6 bytes, so the elements of an array lie back to back
// in the command buffer. A 32-bit field would raise the alignment to 4 and change the stride, and
// this check stops the build.
static_assert(sizeof(oxar_aqc_alloc_free_resource_data_elem) == 6);
oxar_status_code oxar_aq_alloc_free_resource(oxar_hw* hw, UINT16 num_entries,
                                             oxar_aqc_alloc_free_resource_data_elem* buf, UINT16 buf_size,
                                             UINT16 opcode, oxar_sq_cmd_details* details);
oxar_status_code oxar_alloc_switch(oxar_hw* hw, BOOLEAN with_stats, UINT16* switch_id, UINT16* counter_id);
oxar_status_code oxar_free_switch(oxar_hw* hw, UINT16 switch_id, UINT16 counter_id);
// A VSI's context as the VSI commands carry it.
struct oxar_vsi_ctx {
    UINT16 vsi_num;
    BOOLEAN alloc_from_pool;
    UINT16 vf_num;
    UINT16 flags;
    UINT16 vsis_allocd;
    UINT16 vsis_unallocated;
    // Kept as raw bytes: this header gives no field layout for the 128 bytes, so code that fills
    // them must place each value itself.
    UINT8 info[128];
};
oxar_status_code oxar_aq_add_vsi(oxar_hw* hw, oxar_vsi_ctx* ctx, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_update_vsi(oxar_hw* hw, oxar_vsi_ctx* ctx, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_get_vsi_params(oxar_hw* hw, oxar_vsi_ctx* ctx, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_free_vsi(oxar_hw* hw, oxar_vsi_ctx* ctx, BOOLEAN keep_alloc, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_set_storm_control(oxar_hw* hw, UINT32 bcast, UINT32 mcast, UINT32 ctl);
oxar_status_code oxar_aq_get_storm_control(oxar_hw* hw, UINT32* bcast, UINT32* mcast, UINT32* ctl);
oxar_status_code oxar_aq_switch_rules(oxar_hw* hw, void* buff, UINT16 size, UINT16 opcode,
                                      oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_get_phy_capabilities(oxar_hw* hw, UINT8 port, BOOLEAN qualified, BOOLEAN report_init,
                                              void* abilities, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_add_lan_txq(oxar_hw* hw, UINT8 count, void* groups, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_debug_read_register(oxar_hw* hw, UINT32 reg, UINT64* value, oxar_sq_cmd_details* details);
oxar_status_code oxar_aq_debug_write_register(oxar_hw* hw, UINT32 reg, UINT64 value, oxar_sq_cmd_details* details);
// Takes 32-bit masks and returns a 32-bit value, whereas the read and write calls above carry 64
// bits.
oxar_status_code oxar_aq_debug_modify_register(oxar_hw* hw, UINT32 reg, UINT32 clear_mask, UINT32 set_mask,
                                               UINT32* value, oxar_sq_cmd_details* details);

// ---- context packing --------------------------------------------------------------------------
struct oxar_ctx_ele {
    UINT16 offset; // the field's place in the unpacked record
    UINT16 size_of;
    UINT16 width; // bits in the packed image (0 ends a table)
    UINT16 lsb;
};
// The unpacked form of a receive queue context: each field has a whole integer of its own, however
// few bits it takes in the packed image. The table below ties the fields to their places in that
// image, so a change to this record needs a matching change there.
struct oxar_rlan_ctx {
    UINT16 head;
    UINT16 cpuid;
    UINT64 base;
    UINT16 qlen;
    UINT16 dbuff;
    UINT16 hbuff;
    UINT8 dtype;
    UINT8 dsize;
    UINT8 crcstrip;
    UINT8 l2tsel;
    UINT8 hsplit_0;
    UINT8 hsplit_1;
    UINT8 dsi;
    UINT8 showiv;
    UINT32 rxmax;
    UINT8 tphrdesc_ena;
    UINT8 tphwdesc_ena;
    UINT8 tphdata_ena;
    UINT8 tphhead_ena;
    UINT8 adv_desc;
    UINT16 lrxqthresh;
};
// The record has 21 fields and the table 22 entries, the last place being for the entry of width 0
// that ends it. A new field needs its own entry and a larger bound, or the terminator no longer
// fits.
extern const oxar_ctx_ele oxar_rlan_ctx_info[22];
// 32 bytes give a packed image of 256 bits, which is the space the table's entries have to share.
constexpr UINT32 OXAR_RXQ_CTX_BYTES = 32;
// No length is passed for the source, the destination or the table. The caller must supply buffers
// large enough for the places the table names, and a table that ends with a width of 0.
oxar_status_code oxar_set_ctx(const UINT8* src_ctx, UINT8* dest_ctx, const oxar_ctx_ele* ce_info);
oxar_status_code oxar_get_ctx(const UINT8* src_ctx, UINT8* dest_ctx, const oxar_ctx_ele* ce_info);
// Takes the packed image of OXAR_RXQ_CTX_BYTES bytes, not the record; oxar_write_rxq_context is
// the call that accepts the unpacked oxar_rlan_ctx.
oxar_status_code oxar_copy_rxq_context_to_hw(oxar_hw* hw, const UINT8* ctx, UINT32 rxq_index);
oxar_status_code oxar_write_rxq_context(oxar_hw* hw, const oxar_rlan_ctx* ctx, UINT32 rxq_index);
oxar_status_code oxar_clear_rxq_context(oxar_hw* hw, UINT32 rxq_index);
