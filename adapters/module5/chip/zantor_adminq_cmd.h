// The admin command: the 32-byte descriptor every command and event travels
// in, the firmware's opcodes and return codes, and the buffer records the
// commands exchange with the firmware. All fields are little-endian.
#pragma once

#include "types/hux_types.h"

// ---- the descriptor ----------------------------------------------------------------

struct zantor_aq_desc {
    // zantor_flags_in and zantor_flags_out only OR bits in and never clear any, so this word must
    // hold a known value before they run. A descriptor reused from a host-to-firmware command
    // would otherwise keep ZANTOR_AQ_FLAG_RD.
    UINT16 flags;
    UINT16 opcode;
    // Sixteen bits, so one descriptor can describe at most 65535 bytes. The flag helpers look at
    // the buffer size but do not store it here; the length is set separately.
    UINT16 datalen;
    UINT16 retval;
    // The high half comes first. On a little-endian host a 64-bit cookie therefore has to be
    // split: 0x1122334455667788 puts 0x11223344 here and 0x55667788 in cookie_low, while one
    // 8-byte copy would swap the halves.
    UINT32 cookie_high;
    UINT32 cookie_low;
    // Three views of the same 16 bytes, so a write through one changes what the others read. The
    // zantor_put and zantor_get helpers go through `raw` and address it by byte offset: offset 4
    // is param1, offset 8 is param2 or addr_high.
    union {
        struct {
            UINT32 param0;
            UINT32 param1;
            UINT32 param2;
            UINT32 param3;
        } internal;
        // A buffer address takes the last eight bytes, high word first: 0x0000000123456780 is
        // addr_high 0x00000001 and addr_low 0x23456780. A command with a buffer address thus has
        // only bytes 0 to 7 left for its own parameters, and a put at offset 8 or above would
        // overwrite the address.
        struct {
            UINT32 param0;
            UINT32 param1;
            UINT32 addr_high;
            UINT32 addr_low;
        } external;
        // The offset helpers do no bounds check. The last offset that fits is 15 for one byte, 14
        // for a 16-bit value and 12 for a 32-bit value.
        UINT8 raw[16];
    } params;
};
// 16 bytes of header and 16 of parameters. The rings are arrays of this record shared with the
// firmware, so another size would shift every slot after the first.
static_assert(sizeof(zantor_aq_desc) == 32);

// Descriptor flag bits.
constexpr UINT16 ZANTOR_AQ_FLAG_ERR = 0x0004;
// The helpers set this only for sizes strictly above ZANTOR_AQ_LARGE_BUF: 512 bytes leaves it
// clear, 513 sets it. The bit's value is also 512, but one is ORed into the flags and the other
// compared with a size.
constexpr UINT16 ZANTOR_AQ_FLAG_LB = 0x0200;
// Direction is seen from the firmware: set when it reads the buffer, clear when it fills it. For
// 600 bytes zantor_flags_in adds 0x1000 + 0x0400 + 0x0200 = 0x1600 and zantor_flags_out adds
// 0x1200.
constexpr UINT16 ZANTOR_AQ_FLAG_RD = 0x0400;
constexpr UINT16 ZANTOR_AQ_FLAG_BUF = 0x1000;
constexpr UINT16 ZANTOR_AQ_FLAG_SI = 0x2000;
// Buffers above this size carry the large-buffer flag.
constexpr UINT16 ZANTOR_AQ_LARGE_BUF = 512;

// Firmware return codes (the low byte of `retval`).
enum zantor_admin_queue_err : INT32 {
    // Zero means success, so a descriptor cleared before sending already reads as OK. The code
    // says something only once the firmware has completed the descriptor.
    ZANTOR_AQ_RC_OK = 0,
    ZANTOR_AQ_RC_EPERM = 1,
    ZANTOR_AQ_RC_ENOENT = 2,
    ZANTOR_AQ_RC_ESRCH = 3,
    ZANTOR_AQ_RC_EINTR = 4,
    ZANTOR_AQ_RC_EIO = 5,
    ZANTOR_AQ_RC_ENXIO = 6,
    ZANTOR_AQ_RC_E2BIG = 7,
    // Up to E2BIG the numbers agree with the usual errno values; from here on they do not. EAGAIN
    // is 8 here and 11 in errno, and 22 is EFBIG here but EINVAL there, so a code must be
    // translated by name and not passed on as an errno.
    ZANTOR_AQ_RC_EAGAIN = 8,
    ZANTOR_AQ_RC_ENOMEM = 9,
    ZANTOR_AQ_RC_EACCES = 10,
    ZANTOR_AQ_RC_EFAULT = 11,
    ZANTOR_AQ_RC_EBUSY = 12,
    ZANTOR_AQ_RC_EEXIST = 13,
    ZANTOR_AQ_RC_EINVAL = 14,
    ZANTOR_AQ_RC_ENOTTY = 15,
    ZANTOR_AQ_RC_ENOSPC = 16,
    ZANTOR_AQ_RC_ENOSYS = 17,
    ZANTOR_AQ_RC_ERANGE = 18,
    ZANTOR_AQ_RC_EFLUSHED = 19,
    ZANTOR_AQ_RC_BAD_ADDR = 20,
    ZANTOR_AQ_RC_EMODE = 21,
    ZANTOR_AQ_RC_EFBIG = 22
};

// These numbers are the firmware's interface and go into the 16-bit `opcode` field, so they must
// not be renumbered and a new one must fit in 0xFFFF. The high byte groups related commands, for
// example 0x06 for PHY and link and 0x07 for NVM. The sequence has gaps, which is why each value
// is written out.
enum zantor_admin_queue_opc {
    zantor_aqc_opc_get_version = 0x0001,
    zantor_aqc_opc_driver_version = 0x0002,
    zantor_aqc_opc_queue_shutdown = 0x0003,
    zantor_aqc_opc_set_pf_context = 0x0004,
    zantor_aqc_opc_request_resource = 0x0008,
    zantor_aqc_opc_release_resource = 0x0009,
    zantor_aqc_opc_list_func_capabilities = 0x000A,
    zantor_aqc_opc_list_dev_capabilities = 0x000B,
    zantor_aqc_opc_set_proxy_config = 0x0104,
    zantor_aqc_opc_set_ns_proxy_table_entry = 0x0105,
    zantor_aqc_opc_mac_address_read = 0x0107,
    zantor_aqc_opc_mac_address_write = 0x0108,
    zantor_aqc_opc_clear_pxe_mode = 0x0110,
    zantor_aqc_opc_set_wol_filter = 0x0120,
    zantor_aqc_opc_get_wake_reason = 0x0121,
    zantor_aqc_opc_get_switch_config = 0x0200,
    zantor_aqc_opc_add_statistics = 0x0201,
    zantor_aqc_opc_remove_statistics = 0x0202,
    zantor_aqc_opc_set_port_parameters = 0x0203,
    zantor_aqc_opc_get_switch_resource_alloc = 0x0204,
    zantor_aqc_opc_set_switch_config = 0x0205,
    zantor_aqc_opc_rx_ctl_reg_read = 0x0206,
    zantor_aqc_opc_rx_ctl_reg_write = 0x0207,
    zantor_aqc_opc_add_vsi = 0x0210,
    zantor_aqc_opc_update_vsi_parameters = 0x0211,
    zantor_aqc_opc_get_vsi_parameters = 0x0212,
    zantor_aqc_opc_add_pv = 0x0220,
    zantor_aqc_opc_update_pv_parameters = 0x0221,
    zantor_aqc_opc_get_pv_parameters = 0x0222,
    zantor_aqc_opc_add_veb = 0x0230,
    zantor_aqc_opc_update_veb_parameters = 0x0231,
    zantor_aqc_opc_get_veb_parameters = 0x0232,
    zantor_aqc_opc_delete_element = 0x0243,
    zantor_aqc_opc_add_macvlan = 0x0250,
    zantor_aqc_opc_remove_macvlan = 0x0251,
    zantor_aqc_opc_add_vlan = 0x0252,
    zantor_aqc_opc_remove_vlan = 0x0253,
    zantor_aqc_opc_set_vsi_promiscuous_modes = 0x0254,
    zantor_aqc_opc_add_tag = 0x0255,
    zantor_aqc_opc_remove_tag = 0x0256,
    zantor_aqc_opc_add_multicast_etag = 0x0257,
    zantor_aqc_opc_remove_multicast_etag = 0x0258,
    zantor_aqc_opc_update_tag = 0x0259,
    zantor_aqc_opc_add_control_packet_filter = 0x025A,
    zantor_aqc_opc_remove_control_packet_filter = 0x025B,
    zantor_aqc_opc_add_cloud_filters = 0x025C,
    zantor_aqc_opc_remove_cloud_filters = 0x025D,
    zantor_aqc_opc_clear_wol_switch_filters = 0x025E,
    zantor_aqc_opc_add_mirror_rule = 0x0260,
    zantor_aqc_opc_delete_mirror_rule = 0x0261,
    zantor_aqc_opc_dcb_ignore_pfc = 0x0301,
    zantor_aqc_opc_dcb_updated = 0x0302,
    zantor_aqc_opc_configure_vsi_bw_limit = 0x0400,
    zantor_aqc_opc_configure_vsi_ets_sla_bw_limit = 0x0406,
    zantor_aqc_opc_configure_vsi_tc_bw = 0x0407,
    zantor_aqc_opc_query_vsi_bw_config = 0x0408,
    zantor_aqc_opc_query_vsi_ets_sla_config = 0x040A,
    zantor_aqc_opc_configure_switching_comp_bw_limit = 0x0410,
    zantor_aqc_opc_enable_switching_comp_ets = 0x0413,
    zantor_aqc_opc_modify_switching_comp_ets = 0x0414,
    zantor_aqc_opc_disable_switching_comp_ets = 0x0415,
    zantor_aqc_opc_configure_switching_comp_ets_bw_limit = 0x0416,
    zantor_aqc_opc_configure_switching_comp_bw_config = 0x0417,
    zantor_aqc_opc_query_switching_comp_ets_config = 0x0418,
    zantor_aqc_opc_query_port_ets_config = 0x0419,
    zantor_aqc_opc_query_switching_comp_bw_config = 0x041A,
    zantor_aqc_opc_suspend_port_tx = 0x041B,
    zantor_aqc_opc_resume_port_tx = 0x041C,
    zantor_aqc_opc_configure_partition_bw = 0x041D,
    zantor_aqc_opc_query_hmc_resource_profile = 0x0500,
    zantor_aqc_opc_set_hmc_resource_profile = 0x0501,
    zantor_aqc_opc_get_phy_abilities = 0x0600,
    zantor_aqc_opc_set_phy_config = 0x0601,
    zantor_aqc_opc_set_mac_config = 0x0603,
    zantor_aqc_opc_set_link_restart_an = 0x0605,
    zantor_aqc_opc_get_link_status = 0x0607,
    zantor_aqc_opc_set_phy_int_mask = 0x0613,
    zantor_aqc_opc_get_local_advt_reg = 0x0614,
    zantor_aqc_opc_set_local_advt_reg = 0x0615,
    zantor_aqc_opc_get_partner_advt = 0x0616,
    zantor_aqc_opc_set_lb_modes = 0x0618,
    zantor_aqc_opc_get_phy_wol_caps = 0x0621,
    zantor_aqc_opc_set_phy_debug = 0x0622,
    zantor_aqc_opc_upload_ext_phy_fm = 0x0625,
    zantor_aqc_opc_run_phy_activity = 0x0626,
    zantor_aqc_opc_nvm_read = 0x0701,
    zantor_aqc_opc_nvm_erase = 0x0702,
    zantor_aqc_opc_nvm_update = 0x0703,
    zantor_aqc_opc_nvm_config_read = 0x0704,
    zantor_aqc_opc_nvm_config_write = 0x0705,
    zantor_aqc_opc_oem_post_update = 0x0720,
    zantor_aqc_opc_thermal_sensor = 0x0721,
    zantor_aqc_opc_send_msg_to_pf = 0x0801,
    zantor_aqc_opc_send_msg_to_vf = 0x0802,
    zantor_aqc_opc_send_msg_to_peer = 0x0803,
    zantor_aqc_opc_alternate_write = 0x0900,
    zantor_aqc_opc_alternate_write_indirect = 0x0901,
    zantor_aqc_opc_alternate_read = 0x0902,
    zantor_aqc_opc_alternate_read_indirect = 0x0903,
    zantor_aqc_opc_alternate_write_done = 0x0904,
    zantor_aqc_opc_alternate_set_mode = 0x0905,
    zantor_aqc_opc_alternate_clear_port = 0x0906,
    zantor_aqc_opc_lldp_get_mib = 0x0A00,
    zantor_aqc_opc_lldp_update_mib = 0x0A01,
    zantor_aqc_opc_lldp_add_tlv = 0x0A02,
    zantor_aqc_opc_lldp_update_tlv = 0x0A03,
    zantor_aqc_opc_lldp_delete_tlv = 0x0A04,
    zantor_aqc_opc_lldp_stop = 0x0A05,
    zantor_aqc_opc_lldp_start = 0x0A06,
    zantor_aqc_opc_get_cee_dcb_cfg = 0x0A07,
    zantor_aqc_opc_lldp_set_local_mib = 0x0A08,
    zantor_aqc_opc_lldp_stop_start_spec_agent = 0x0A09,
    zantor_aqc_opc_add_udp_tunnel = 0x0B00,
    zantor_aqc_opc_del_udp_tunnel = 0x0B01,
    zantor_aqc_opc_set_rss_key = 0x0B02,
    zantor_aqc_opc_set_rss_lut = 0x0B03,
    zantor_aqc_opc_get_rss_key = 0x0B04,
    zantor_aqc_opc_get_rss_lut = 0x0B05,
    zantor_aqc_opc_event_lan_overflow = 0x1001,
    zantor_aqc_opc_oem_parameter_change = 0xFE00,
    zantor_aqc_opc_oem_device_status_change = 0xFE01,
    zantor_aqc_opc_oem_ocsd_initialize = 0xFE02,
    zantor_aqc_opc_oem_ocbb_initialize = 0xFE03,
    zantor_aqc_opc_debug_read_reg = 0xFF03,
    zantor_aqc_opc_debug_write_reg = 0xFF04,
    zantor_aqc_opc_debug_modify_reg = 0xFF07,
    zantor_aqc_opc_debug_dump_internals = 0xFF08
};

enum zantor_aq_resources_ids { ZANTOR_NVM_RESOURCE_ID = 1 };
// Both values start above zero, so a parameter left cleared asks for neither kind of access.
enum zantor_aq_resource_access_type { ZANTOR_RESOURCE_READ = 1, ZANTOR_RESOURCE_WRITE = 2 };

// Log classes of the shared code.
enum zantor_debug_mask : UINT32 {
    ZANTOR_DEBUG_INIT = 0x00000001,
    ZANTOR_DEBUG_RELEASE = 0x00000002,
    ZANTOR_DEBUG_LINK = 0x00000010,
    ZANTOR_DEBUG_PHY = 0x00000020,
    ZANTOR_DEBUG_HMC = 0x00000040,
    ZANTOR_DEBUG_NVM = 0x00000080,
    ZANTOR_DEBUG_LAN = 0x00000100,
    ZANTOR_DEBUG_FLOW = 0x00000200,
    ZANTOR_DEBUG_DCB = 0x00000400,
    ZANTOR_DEBUG_DIAG = 0x00000800,
    ZANTOR_DEBUG_FD = 0x00001000,
    ZANTOR_DEBUG_AQ_MESSAGE = 0x01000000,
    ZANTOR_DEBUG_AQ_DESCRIPTOR = 0x02000000,
    ZANTOR_DEBUG_AQ_DESC_BUFFER = 0x04000000,
    // Two classes in one: 0x02000000 for the descriptor plus 0x04000000 for its buffer. A plain
    // AND with this mask is nonzero when either is on; to require both, compare the result with
    // the mask.
    ZANTOR_DEBUG_AQ_COMMAND = 0x06000000,
    // Covers bits 24 to 27, that is the message, descriptor and buffer classes and also bit 27,
    // which has no name of its own here.
    ZANTOR_DEBUG_AQ = 0x0F000000,
    // The top bits do not fit a signed 32-bit value, hence the enum's unsigned base type.
    ZANTOR_DEBUG_USER = 0xF0000000,
    ZANTOR_DEBUG_ALL = 0xFFFFFFFF
};

// ---- general command records ----------------------------------------------------------

struct zantor_driver_version {
    UINT8 major_version;
    UINT8 minor_version;
    UINT8 build_version;
    UINT8 subbuild_version;
    // A fixed field, not a pointer: text of 32 characters fills it and leaves no room for a
    // terminating zero, so 31 is the limit if one is wanted.
    UINT8 driver_string[32];
};
static_assert(sizeof(zantor_driver_version) == 36);

// The answer of the MAC-address read (0x0107).
struct zantor_aqc_mac_address_read_data {
    // Four addresses back to back at offsets 0, 6, 12 and 18, in the same order as the validity
    // bits below. Flags of 0x50, for instance, vouch for pf_lan_mac and port_mac only; the other
    // two must then not be used.
    UINT8 pf_lan_mac[6];
    UINT8 pf_san_mac[6];
    UINT8 port_mac[6];
    UINT8 pf_wol_mac[6];
};
static_assert(sizeof(zantor_aqc_mac_address_read_data) == 24);

// Validity bits of the MAC-address read's flags.
constexpr UINT16 ZANTOR_AQC_LAN_ADDR_VALID = 0x10;
constexpr UINT16 ZANTOR_AQC_SAN_ADDR_VALID = 0x20;
constexpr UINT16 ZANTOR_AQC_PORT_ADDR_VALID = 0x40;
constexpr UINT16 ZANTOR_AQC_WOL_ADDR_VALID = 0x80;

struct zantor_aqc_arp_proxy_data {
    UINT16 command_flags;
    UINT16 table_id;
    UINT32 enabled_offloads;
    UINT32 ip_addr;
    UINT8 mac_addr[6];
    // Fills the record from 18 to 20 bytes. Without it the compiler would add the same two bytes
    // as padding, which no field assignment would set before they go to the firmware.
    UINT8 reserved[2];
};
static_assert(sizeof(zantor_aqc_arp_proxy_data) == 20);

struct zantor_aqc_ns_proxy_data {
    UINT16 table_idx_mac_addr_0;
    UINT16 table_idx_mac_addr_1;
    UINT16 table_idx_ipv6_0;
    UINT16 table_idx_ipv6_1;
    UINT16 control;
    UINT8 mac_addr_0[6];
    UINT8 mac_addr_1[6];
    UINT8 local_mac_addr[6];
    // The three MAC addresses end at offset 28, so the IPv6 addresses lie at 28 and 44. Neither is
    // 8-byte aligned; copy them as bytes.
    UINT8 ipv6_addr_0[16];
    UINT8 ipv6_addr_1[16];
};
static_assert(sizeof(zantor_aqc_ns_proxy_data) == 60);

struct zantor_aqc_set_wol_filter_data {
    UINT8 filter[128];
    // 16 bytes are 128 bits, as many as the filter has bytes.
    UINT8 mask[16];
};
static_assert(sizeof(zantor_aqc_set_wol_filter_data) == 144);

// ---- capability element ---------------------------------------------------------------

struct zantor_aqc_list_capabilities_element_resp {
    UINT16 id;
    UINT8 major_rev;
    UINT8 minor_rev;
    UINT32 number;
    UINT32 logical_id;
    UINT32 phys_id;
    UINT8 reserved[16];
};
static_assert(sizeof(zantor_aqc_list_capabilities_element_resp) == 32);

// ---- switch, VSI and filter records ------------------------------------------------------

// VSI properties: the buffer of the VSI commands.
struct zantor_aqc_vsi_properties_data {
    // Shared with the firmware byte for byte, so the reserved fields are part of the layout and a
    // field cannot be moved or resized alone.
    UINT16 valid_sections;
    UINT16 switch_id;
    UINT8 sec_reserved[2];
    UINT8 sec_flags;
    UINT8 sec_reserved2;
    UINT16 pvid;
    UINT16 fcoe_pvid;
    UINT8 port_vlan_flags;
    UINT8 pvlan_reserved[3];
    UINT32 ingress_table;
    UINT32 egress_table;
    UINT16 cas_pv_tag;
    UINT8 cas_pv_flags;
    UINT8 cas_pv_reserved;
    UINT16 mapping_flags;
    // Lies at offset 30, which suits a 16-bit array but not a 32-bit field. Widening the entries
    // or putting a UINT32 in front would bring in padding and shift everything behind it.
    UINT16 queue_mapping[16];
    UINT16 tc_mapping[8];
    UINT8 queueing_opt_flags;
    UINT8 queueing_opt_reserved[3];
    UINT8 up_enable_bits;
    UINT8 sched_reserved;
    UINT32 outer_up_table;
    UINT8 cmd_reserved[8];
    UINT16 qs_handle[8];
    UINT16 stat_counter_idx;
    UINT16 sched_id;
    UINT8 resp_reserved[12];
};
static_assert(sizeof(zantor_aqc_vsi_properties_data) == 128);
// The size check alone would pass if two fields of equal size changed places. These offsets pin
// three points in the record as well: 30, 84 and 96.
static_assert(offsetof(zantor_aqc_vsi_properties_data, queue_mapping) == 30);
static_assert(offsetof(zantor_aqc_vsi_properties_data, outer_up_table) == 84);
static_assert(offsetof(zantor_aqc_vsi_properties_data, qs_handle) == 96);

// The host's VSI record: the identity the firmware answers and the
// properties sent and received.
struct zantor_vsi_context {
    // Only `info` has the firmware's layout. The fields in front of it are the host's own, so a
    // command buffer must start at `info` and be 128 bytes long, not the whole record.
    UINT16 seid;
    UINT16 uplink_seid;
    UINT16 vsi_number;
    UINT16 vsis_allocated;
    UINT16 vsis_unallocated;
    UINT16 flags;
    UINT8 pf_num;
    UINT8 vf_num;
    UINT8 connection_type;
    zantor_aqc_vsi_properties_data info;
};
// The fields above end at byte 15 and `info` needs 4-byte alignment because of its UINT32 members,
// so the compiler adds one byte of padding: 16 + 128 = 144.
static_assert(offsetof(zantor_vsi_context, info) == 16);
static_assert(sizeof(zantor_vsi_context) == 144);

// As large as one element, so a header followed by elements keeps a 16-byte step: a 512-byte
// buffer has room for the header and 31 elements.
struct zantor_aqc_get_switch_config_header_resp {
    UINT16 num_reported;
    UINT16 num_total;
    UINT8 reserved[12];
};
static_assert(sizeof(zantor_aqc_get_switch_config_header_resp) == 16);

struct zantor_aqc_switch_config_element_resp {
    UINT8 element_type;
    UINT8 revision;
    UINT16 seid;
    UINT16 uplink_seid;
    UINT16 downlink_seid;
    UINT8 reserved[3];
    UINT8 connection_type;
    UINT16 scheduler_id;
    UINT16 element_info;
};
static_assert(sizeof(zantor_aqc_switch_config_element_resp) == 16);

struct zantor_aqc_switch_resource_alloc_element_resp {
    UINT8 resource_type;
    UINT8 reserved1;
    UINT16 guaranteed;
    UINT16 total;
    UINT16 used;
    UINT16 total_unalloced;
    UINT8 reserved2[6];
};
static_assert(sizeof(zantor_aqc_switch_resource_alloc_element_resp) == 16);

// With 16 bytes an element, 32 elements make exactly 512 bytes and go without the large-buffer
// flag; 33 make 528 and need it.
struct zantor_aqc_add_macvlan_element_data {
    UINT8 mac_addr[6];
    UINT16 vlan_tag;
    UINT16 flags;
    UINT16 queue_number;
    UINT8 match_method;
    UINT8 reserved1[3];
};
static_assert(sizeof(zantor_aqc_add_macvlan_element_data) == 16);
// Element flag of a multicast address: the MAC is shared.
constexpr UINT16 ZANTOR_AQC_MACVLAN_ADD_USE_SHARED_MAC = 0x0010;

// The first eight bytes match the add element, but `flags` is one byte here and two there, so an
// add element cannot be reused for removal without rewriting what follows the VLAN tag. The error
// code has its place in the element, giving each entry of a batch its own result.
struct zantor_aqc_remove_macvlan_element_data {
    UINT8 mac_addr[6];
    UINT16 vlan_tag;
    UINT8 flags;
    UINT8 reserved[3];
    UINT8 error_code;
    UINT8 reply_reserved[3];
};
static_assert(sizeof(zantor_aqc_remove_macvlan_element_data) == 16);

struct zantor_aqc_add_remove_vlan_element_data {
    UINT16 vlan_tag;
    UINT8 vlan_flags;
    UINT8 reserved;
    UINT8 result;
    UINT8 reserved1[3];
};
static_assert(sizeof(zantor_aqc_add_remove_vlan_element_data) == 8);

struct zantor_aqc_add_remove_cloud_filters_element_data {
    UINT8 outer_mac[6];
    UINT8 inner_mac[6];
    UINT16 inner_vlan;
    // Starts at offset 14, so it is not aligned for 32-bit access; copy the address bytes.
    UINT8 ipaddr[16];
    UINT16 flags;
    UINT32 tenant_id;
    UINT8 reserved[4];
    UINT16 queue_number;
    UINT8 reserved2[14];
    UINT8 allocation_result;
    UINT8 reserved3[7];
};
static_assert(sizeof(zantor_aqc_add_remove_cloud_filters_element_data) == 64);
static_assert(offsetof(zantor_aqc_add_remove_cloud_filters_element_data, tenant_id) == 32);
static_assert(offsetof(zantor_aqc_add_remove_cloud_filters_element_data, allocation_result) == 56);
// Tunnel type in bits 9-12 of a cloud filter's flags.
constexpr UINT16 ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_SHIFT = 9;
// 0xF shifted by 9 is 0x1E00. To change the type, clear these bits first, since ORing a new type
// over an old one mixes the two.
constexpr UINT16 ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_MASK = 0xF << ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_SHIFT;
// The plain type number, not yet in place: shifted by 9 it becomes 0x0400. ORed in unshifted it
// would set bit 1 of the flags instead.
constexpr UINT16 ZANTOR_AQC_ADD_CLOUD_TNL_TYPE_GENEVE = 2;

struct zantor_aqc_get_set_rss_key_data {
    // Both parts are byte arrays with no gap between them, so the whole key can be handled as 52
    // consecutive bytes.
    UINT8 standard_rss_key[40];
    UINT8 extended_hash_key[12];
};
static_assert(sizeof(zantor_aqc_get_set_rss_key_data) == 52);

struct zantor_control_filter_stats {
    UINT16 mac_etype_used;
    UINT16 etype_used;
    UINT16 mac_etype_free;
    UINT16 etype_free;
};

// Promiscuous bits of 0x0254.
constexpr UINT16 ZANTOR_AQC_SET_VSI_PROMISC_UNICAST = 0x0001;
// Each constant is a single bit, and they combine by OR: unicast with multicast is 0x0003.
constexpr UINT16 ZANTOR_AQC_SET_VSI_PROMISC_MULTICAST = 0x0002;
constexpr UINT16 ZANTOR_AQC_SET_VSI_PROMISC_BROADCAST = 0x0004;
constexpr UINT16 ZANTOR_AQC_SET_VSI_DEFAULT = 0x0008;
constexpr UINT16 ZANTOR_AQC_SET_VSI_PROMISC_VLAN = 0x0010;
constexpr UINT16 ZANTOR_AQC_SET_VSI_PROMISC_RX_ONLY = 0x8000;

// ---- PHY, link and bandwidth records -----------------------------------------------------

struct zantor_aqc_module_desc {
    UINT8 oui[3];
    UINT8 reserved1;
    // Fixed-length text. A part number of 16 characters has no terminating zero and runs straight
    // into `revision`, so print or compare it with an explicit length.
    UINT8 part_number[16];
    UINT8 revision[4];
    UINT8 reserved2[8];
};
static_assert(sizeof(zantor_aqc_module_desc) == 32);

struct zantor_aq_get_phy_abilities_resp {
    UINT32 phy_type;
    UINT8 link_speed;
    UINT8 abilities;
    UINT16 eee_capability;
    UINT32 eeer_val;
    UINT8 d3_lpan;
    UINT8 phy_type_ext;
    UINT8 mod_type_ext;
    UINT8 ext_comp_code;
    UINT8 phy_id[4];
    UINT8 module_type[3];
    // The array behind it has 16 slots, and this byte can hold up to 255. A loop over the modules
    // has to stop at 16 whatever the count says.
    UINT8 qualified_module_count;
    zantor_aqc_module_desc qualified_module[16];
};
// 24 bytes of fields and 16 modules of 32 bytes. At 536 bytes the answer is above the 512-byte
// limit, so zantor_flags_out gives it the large-buffer flag.
static_assert(sizeof(zantor_aq_get_phy_abilities_resp) == 536);
// Transmit and receive pause are separate bits: 0x03 is both, 0 is neither. To replace the
// setting, clear both before ORing in the new one.
constexpr UINT8 ZANTOR_AQ_PHY_FLAG_PAUSE_TX = 0x01;
constexpr UINT8 ZANTOR_AQ_PHY_FLAG_PAUSE_RX = 0x02;
constexpr UINT8 ZANTOR_AQ_PHY_ENABLE_ATOMIC_LINK = 0x20;

// The first 14 bytes line up with zantor_aq_get_phy_abilities_resp, so current settings can be
// carried over field by field. A 16-byte copy would also bring mod_type_ext and ext_comp_code into
// the reserved bytes.
struct zantor_aq_set_phy_config {
    UINT32 phy_type;
    UINT8 link_speed;
    UINT8 abilities;
    UINT16 eee_capability;
    UINT32 eeer;
    UINT8 low_power_ctrl;
    UINT8 phy_type_ext;
    UINT8 reserved[2];
};
static_assert(sizeof(zantor_aq_set_phy_config) == 16);

struct zantor_aqc_configure_vsi_ets_sla_bw_data {
    // One bit for each entry of the eight-entry arrays: 0x09 marks entries 0 and 3.
    UINT8 tc_valid_bits;
    UINT8 reserved[15];
    UINT16 tc_bw_credits[8];
    // Two words for all eight traffic classes together, so it cannot be indexed by class as
    // tc_bw_credits is.
    UINT16 tc_bw_max[2];
    UINT8 reserved1[28];
};
static_assert(sizeof(zantor_aqc_configure_vsi_ets_sla_bw_data) == 64);

struct zantor_aqc_configure_vsi_tc_bw_data {
    UINT8 tc_valid_bits;
    UINT8 reserved[3];
    // Credits are one byte a class here, against two bytes in
    // zantor_aqc_configure_vsi_ets_sla_bw_data; a value above 255 would be cut.
    UINT8 tc_bw_credits[8];
    UINT8 reserved1[4];
    UINT16 qs_handles[8];
};
static_assert(sizeof(zantor_aqc_configure_vsi_tc_bw_data) == 32);

struct zantor_aqc_query_vsi_bw_config_resp {
    UINT8 tc_valid_bits;
    UINT8 tc_suspended_bits;
    UINT8 reserved[14];
    UINT16 qs_handles[8];
    UINT8 reserved1[4];
    UINT16 port_bw_limit;
    UINT8 reserved2[2];
    UINT8 max_bw;
    UINT8 reserved3[23];
};
static_assert(sizeof(zantor_aqc_query_vsi_bw_config_resp) == 64);

// Same offsets as zantor_aqc_query_switching_comp_bw_config_resp, except that byte 3 is reserved
// here and holds absolute_credits_enable there.
struct zantor_aqc_query_vsi_ets_sla_config_resp {
    UINT8 tc_valid_bits;
    UINT8 reserved[3];
    UINT8 share_credits[8];
    UINT16 credits[8];
    UINT16 tc_bw_max[2];
};
static_assert(sizeof(zantor_aqc_query_vsi_ets_sla_config_resp) == 32);

// Byte for byte the layout of zantor_aqc_configure_vsi_ets_sla_bw_data, though the credit array is
// spelled differently. The opcode, not the buffer, tells the two apart.
struct zantor_aqc_configure_switching_comp_ets_bw_limit_data {
    UINT8 tc_valid_bits;
    UINT8 reserved[15];
    UINT16 tc_bw_credit[8];
    UINT16 tc_bw_max[2];
    UINT8 reserved1[28];
};
static_assert(sizeof(zantor_aqc_configure_switching_comp_ets_bw_limit_data) == 64);

struct zantor_aqc_query_switching_comp_ets_config_resp {
    UINT8 tc_valid_bits;
    UINT8 reserved[35];
    UINT16 port_bw_limit;
    UINT8 reserved1[2];
    // A single byte at offset 40, unlike the two-word tc_bw_max of the neighbouring records.
    UINT8 tc_bw_max;
    UINT8 reserved2[23];
};
static_assert(sizeof(zantor_aqc_query_switching_comp_ets_config_resp) == 64);

struct zantor_aqc_query_port_ets_config_resp {
    UINT8 reserved[4];
    // At offset 4, where the other bandwidth records have their valid bits at 0. A reader shared
    // between them would pick up a reserved byte here.
    UINT8 tc_valid_bits;
    UINT8 reserved1;
    UINT8 tc_strict_priority_bits;
    UINT8 reserved2;
    UINT8 tc_bw_share_credits[8];
    UINT16 tc_bw_limits[8];
    UINT16 tc_bw_max[2];
    UINT8 reserved3[32];
};
static_assert(sizeof(zantor_aqc_query_port_ets_config_resp) == 68);

struct zantor_aqc_query_switching_comp_bw_config_resp {
    UINT8 tc_valid_bits;
    UINT8 reserved[2];
    UINT8 absolute_credits_enable;
    UINT8 tc_bw_share_credits[8];
    UINT16 tc_bw_limits[8];
    UINT16 tc_bw_max[2];
};
static_assert(sizeof(zantor_aqc_query_switching_comp_bw_config_resp) == 32);

struct zantor_aqc_configure_partition_bw_data {
    // 16 bits for the 16 entries of each array: 0x0005 marks entries 0 and 2.
    UINT16 pf_valid_bits;
    UINT8 min_bw[16];
    UINT8 max_bw[16];
};
// 2 + 16 + 16, with no padding because the widest field is 16 bits. A 32-bit mask in front would
// make it 36.
static_assert(sizeof(zantor_aqc_configure_partition_bw_data) == 34);
