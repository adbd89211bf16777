// The 40-gigabit chip layer's record of one physical function, `zantor_hw`,
// and the enumerations and records it holds. The adapter module embeds one
// record per adapter, fills the PCI identity and `back`, and calls
// zantor_init_shared_code().
#pragma once

#include "zantor_adminq.h"
#include "zantor_hmc.h"

// The type decides how `back` is read: for the two VF values zantor_handle() takes it as a VF
// structure, for all others as the adapter handle itself. It therefore has to be set before the
// first register access, and a new virtual-function type also has to be added to zantor_is_vf().
enum zantor_mac_type {
    ZANTOR_MAC_UNKNOWN = 0,
    ZANTOR_MAC_TORVASSA = 1,
    ZANTOR_MAC_ULMENDOR = 2,
    ZANTOR_MAC_VF = 3,
    ZANTOR_MAC_VESPORAN = 4,
    ZANTOR_MAC_VESPORAN_VF = 5,
    ZANTOR_MAC_GENERIC = 6
};

// Values 14 to 16 are not assigned, and MAX is one past the last type, so a loop up to it meets
// numbers without a name. The highest type is 34, so a mask with one bit per type does not fit in
// 32 bits.
enum zantor_aq_phy_type : UINT32 {
    ZANTOR_PHY_TYPE_SGMII = 0,
    ZANTOR_PHY_TYPE_1000BASE_KX = 1,
    ZANTOR_PHY_TYPE_10GBASE_KX4 = 2,
    ZANTOR_PHY_TYPE_10GBASE_KR = 3,
    ZANTOR_PHY_TYPE_40GBASE_KR4 = 4,
    ZANTOR_PHY_TYPE_XAUI = 5,
    ZANTOR_PHY_TYPE_XFI = 6,
    ZANTOR_PHY_TYPE_SFI = 7,
    ZANTOR_PHY_TYPE_XLAUI = 8,
    ZANTOR_PHY_TYPE_XLPPI = 9,
    ZANTOR_PHY_TYPE_40GBASE_CR4_CU = 10,
    ZANTOR_PHY_TYPE_10GBASE_CR1_CU = 11,
    ZANTOR_PHY_TYPE_10GBASE_AOC = 12,
    ZANTOR_PHY_TYPE_40GBASE_AOC = 13,
    ZANTOR_PHY_TYPE_100BASE_TX = 17,
    ZANTOR_PHY_TYPE_1000BASE_T = 18,
    ZANTOR_PHY_TYPE_10GBASE_T = 19,
    ZANTOR_PHY_TYPE_10GBASE_SR = 20,
    ZANTOR_PHY_TYPE_10GBASE_LR = 21,
    ZANTOR_PHY_TYPE_10GBASE_SFPP_CU = 22,
    ZANTOR_PHY_TYPE_10GBASE_CR1 = 23,
    ZANTOR_PHY_TYPE_40GBASE_CR4 = 24,
    ZANTOR_PHY_TYPE_40GBASE_SR4 = 25,
    ZANTOR_PHY_TYPE_40GBASE_LR4 = 26,
    ZANTOR_PHY_TYPE_1000BASE_SX = 27,
    ZANTOR_PHY_TYPE_1000BASE_LX = 28,
    ZANTOR_PHY_TYPE_1000BASE_T_OPTICAL = 29,
    ZANTOR_PHY_TYPE_20GBASE_KR2 = 30,
    ZANTOR_PHY_TYPE_25GBASE_KR = 31,
    ZANTOR_PHY_TYPE_25GBASE_CR = 32,
    ZANTOR_PHY_TYPE_25GBASE_SR = 33,
    ZANTOR_PHY_TYPE_25GBASE_LR = 34,
    ZANTOR_PHY_TYPE_MAX = 35
};

// Each speed is a single bit, so several can be joined in one mask: 10 and 40 gigabit give 0x08 |
// 0x10 = 0x18. The bits do not rise with the speed (20 gigabit is 0x20, above 0x10 for 40), so
// speeds must not be compared by value.
enum zantor_aq_link_speed : UINT32 {
    ZANTOR_LINK_SPEED_UNKNOWN = 0,
    ZANTOR_LINK_SPEED_100MB = 0x02,
    ZANTOR_LINK_SPEED_1GB = 0x04,
    ZANTOR_LINK_SPEED_10GB = 0x08,
    ZANTOR_LINK_SPEED_40GB = 0x10,
    ZANTOR_LINK_SPEED_20GB = 0x20,
    ZANTOR_LINK_SPEED_25GB = 0x40
};

enum zantor_media_type {
    ZANTOR_MEDIA_TYPE_UNKNOWN = 0,
    ZANTOR_MEDIA_TYPE_FIBER = 1,
    ZANTOR_MEDIA_TYPE_BASET = 2,
    ZANTOR_MEDIA_TYPE_BACKPLANE = 3,
    ZANTOR_MEDIA_TYPE_CX4 = 4,
    ZANTOR_MEDIA_TYPE_DA = 5,
    ZANTOR_MEDIA_TYPE_VIRTUAL = 6
};

// The first four values work as two bits: receive pause 1 and transmit pause 2 together make FULL,
// 3. The values from PFC on are plain numbers and must not be tested bit by bit.
enum zantor_fc_mode {
    ZANTOR_FC_NONE = 0,
    ZANTOR_FC_RX_PAUSE = 1,
    ZANTOR_FC_TX_PAUSE = 2,
    ZANTOR_FC_FULL = 3,
    ZANTOR_FC_PFC = 4,
    ZANTOR_FC_DEFAULT = 5
};

// Bits of zantor_link_status: link_info and an_info.
constexpr UINT8 ZANTOR_AQ_LINK_UP = 0x01;
// The same value as ZANTOR_AQ_LINK_PAUSE_RX: 0x40 means one or the other depending on which of the
// two status bytes it is tested against.
constexpr UINT8 ZANTOR_AQ_MEDIA_AVAILABLE = 0x40;
constexpr UINT8 ZANTOR_AQ_LINK_PAUSE_TX = 0x20;
constexpr UINT8 ZANTOR_AQ_LINK_PAUSE_RX = 0x40;

// The members end at byte 22 with one pad byte before `max_frame_size`, and the four-byte
// alignment of the two enumerations rounds the size up to the 24 asserted below. Their UINT32 base
// type keeps them at four bytes each.
struct zantor_link_status {
    zantor_aq_phy_type phy_type;
    zantor_aq_link_speed link_speed;
    UINT8 link_info;
    UINT8 an_info;
    UINT8 ext_info;
    UINT8 loopback;
    BOOLEAN lse_enable;
    UINT16 max_frame_size;
    BOOLEAN crc_enable;
    UINT8 pacing;
    UINT8 requested_speeds;
    UINT8 module_type[3];
};
static_assert(sizeof(zantor_link_status) == 24);

struct zantor_phy_info {
    zantor_link_status link_info;
    zantor_link_status link_info_old;
    BOOLEAN get_link_info;
    zantor_media_type media_type;
    UINT64 phy_types;
};

struct zantor_mac_info {
    zantor_mac_type type;
    UINT8 addr[6];
    UINT8 perm_addr[6];
    UINT8 san_addr[6];
    UINT8 port_addr[6];
    UINT16 max_fcoeq;
    BOOLEAN is_fpga;
};

enum zantor_bus_type {
    zantor_bus_type_unknown = 0,
    zantor_bus_type_pci = 1,
    zantor_bus_type_pcix = 2,
    zantor_bus_type_pci_express = 3,
    zantor_bus_type_reserved = 4
};

enum zantor_bus_speed {
    zantor_bus_speed_unknown = 0,
    zantor_bus_speed_33 = 33,
    zantor_bus_speed_66 = 66,
    zantor_bus_speed_100 = 100,
    zantor_bus_speed_120 = 120,
    zantor_bus_speed_133 = 133,
    zantor_bus_speed_2500 = 2500,
    zantor_bus_speed_5000 = 5000,
    zantor_bus_speed_8000 = 8000,
    zantor_bus_speed_reserved = 8001
};

// The numbers mix PCI Express lane counts (1 to 8) with parallel bus widths in bits (32 and 64),
// so a width is only meaningful together with the bus type.
enum zantor_bus_width {
    zantor_bus_width_unknown = 0,
    zantor_bus_width_pcie_x1 = 1,
    zantor_bus_width_pcie_x2 = 2,
    zantor_bus_width_pcie_x4 = 4,
    zantor_bus_width_pcie_x8 = 8,
    zantor_bus_width_32 = 32,
    zantor_bus_width_64 = 64,
    zantor_bus_width_reserved = 65
};

struct zantor_bus_info {
    zantor_bus_speed speed;
    zantor_bus_width width;
    zantor_bus_type type;
    UINT16 func;
    UINT16 device;
    UINT16 lan_id;
};

struct zantor_nvm_info {
    UINT64 hw_semaphore_timeout; // global timer value until which the NVM resource is held
    UINT32 timeout;
    UINT16 sr_size; // shadow-RAM words
    BOOLEAN blank_nvm_mode;
    UINT16 version;
    UINT32 eipsomar;
    UINT32 oem_ver;
};

struct zantor_fc_info {
    zantor_fc_mode current_mode;
    zantor_fc_mode requested_mode;
};

enum zantor_acpi_programming_method {
    ZANTOR_ACPI_PROGRAMMING_METHOD_HW_BENZIK = 0,
    ZANTOR_ACPI_PROGRAMMING_METHOD_AQC_MISTROVA = 1
};

// Sizes both `led` and `sdp`, so an index has to stay below 30. Together they take 60 of the
// record's 216 bytes, and a change moves every member after them.
constexpr UINT32 ZANTOR_HW_CAP_MAX_GPIO = 30;

// zantor_hw holds this record twice, as `dev_caps` and `func_caps`. The diagnostic family takes
// its partitioning answers from `dev_caps`, so filling only the other copy leaves those tests
// unaffected.
struct zantor_hw_capabilities {
    UINT32 switch_mode;
    UINT32 management_mode;
    UINT32 npar_enable;
    UINT32 os2bmc;
    UINT32 valid_functions;
    BOOLEAN sr_iov_1_1;
    BOOLEAN vmdq;
    BOOLEAN evb_802_1_qbg;
    BOOLEAN evb_802_1_qbh;
    BOOLEAN dcb;
    BOOLEAN fcoe;
    BOOLEAN iscsi;
    BOOLEAN sarvix_enable;
    BOOLEAN sarvix_capable;
    UINT32 sarvix_mode;
    UINT32 sarvix_status;
    BOOLEAN sec_rev_disabled;
    BOOLEAN update_disabled;
    BOOLEAN mgmt_cem;
    BOOLEAN ieee_1588;
    BOOLEAN iwarp;
    BOOLEAN fd;
    UINT32 fd_filters_guaranteed;
    UINT32 fd_filters_best_effort;
    BOOLEAN rss;
    UINT32 rss_table_size;
    UINT32 rss_table_entry_width;
    BOOLEAN led[ZANTOR_HW_CAP_MAX_GPIO];
    BOOLEAN sdp[ZANTOR_HW_CAP_MAX_GPIO];
    UINT32 nvm_image_type;
    UINT32 num_flow_director_filters;
    UINT32 num_vfs;
    UINT32 vf_base_id;
    UINT32 num_vsis;
    UINT32 num_rx_qp;
    UINT32 num_tx_qp;
    UINT32 base_queue;
    UINT32 num_msix_vectors;
    UINT32 num_msix_vectors_vf;
    UINT32 led_pin_num;
    UINT32 sdp_pin_num;
    UINT32 mdio_port_num;
    UINT32 mdio_port_mode;
    UINT8 rx_buf_chain_len;
    UINT32 enabled_tcmap;
    UINT32 maxtc;
    UINT64 wr_csr_prot;
    BOOLEAN apm_wol_support;
    zantor_acpi_programming_method acpi_prog_method;
    BOOLEAN proxy_support;
};

// INIT is zero, so a record cleared with zeros starts in this state without being set.
enum zantor_nvmupd_state {
    ZANTOR_NVMUPD_STATE_INIT = 0,
    ZANTOR_NVMUPD_STATE_READING = 1,
    ZANTOR_NVMUPD_STATE_WRITING = 2,
    ZANTOR_NVMUPD_STATE_INIT_WAIT = 3,
    ZANTOR_NVMUPD_STATE_WRITE_WAIT = 4
};

// DCB configuration; kept in the record for the adapter module.
constexpr UINT32 ZANTOR_MAX_TRAFFIC_CLASS = 8;
// Bounds `app`; `numapps` is a separate 32-bit field that nothing in the type ties to this limit,
// so a count has to be checked against 32 before it is used to walk the table.
constexpr UINT32 ZANTOR_DCBX_MAX_APPS = 32;
struct zantor_dcb_ets_config {
    UINT8 willing;
    UINT8 cbs;
    UINT8 maxtcs;
    UINT8 prioritytable[ZANTOR_MAX_TRAFFIC_CLASS];
    UINT8 tcbwtable[ZANTOR_MAX_TRAFFIC_CLASS];
    UINT8 tsatable[ZANTOR_MAX_TRAFFIC_CLASS];
};
struct zantor_dcb_pfc_config {
    UINT8 willing;
    UINT8 mbc;
    UINT8 pfccap;
    UINT8 pfcenable;
};
struct zantor_dcb_app_priority_table {
    UINT8 priority;
    UINT8 selector;
    UINT16 protocolid;
};
// Two mode bytes padded to 4, two counters to 12, two 27-byte ETS records to 66, the PFC bytes to
// 70 and 32 four-byte applications to 198; alignment rounds this to 200. There are no pointers, so
// the size is asserted for every build.
struct zantor_dcbx_config {
    UINT8 dcbx_mode;
    UINT8 app_mode;
    UINT32 numapps;
    UINT32 tlv_status;
    zantor_dcb_ets_config etscfg;
    zantor_dcb_ets_config etsrec;
    zantor_dcb_pfc_config pfc;
    zantor_dcb_app_priority_table app[ZANTOR_DCBX_MAX_APPS];
};
static_assert(sizeof(zantor_dcb_ets_config) == 27);
static_assert(sizeof(zantor_dcbx_config) == 200);

// `flags` bit 0: the NVM is read and written through admin commands.
constexpr UINT64 ZANTOR_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE = 0x1;

struct zantor_hw {
    UINT8* hw_addr;
    // An adapter handle, or for the VF types a VF structure whose PfHandle leads to the parent.
    // The memory routines return ZANTOR_ERR_PARAM while it is null.
    void* back;
    zantor_phy_info phy;
    zantor_mac_info mac;
    zantor_bus_info bus;
    zantor_nvm_info nvm;
    zantor_fc_info fc;
    UINT16 device_id;
    UINT16 vendor_id;
    UINT16 subsystem_device_id;
    UINT16 subsystem_vendor_id;
    UINT8 revision_id;
    UINT8 port;
    BOOLEAN adapter_stopped;
    zantor_hw_capabilities dev_caps;
    zantor_hw_capabilities func_caps;
    UINT16 fdir_shared_filter_count;
    UINT8 pf_id;
    UINT16 main_vsi_seid;
    UINT16 partition_id;
    UINT16 num_partitions;
    UINT16 num_ports;
    UINT16 numa_node;
    zantor_adminq_info aq;
    BOOLEAN aq_dbg_ena;
    BOOLEAN vorl_force_init;
    zantor_nvmupd_state nvmupd_state;
    zantor_aq_desc nvm_wb_desc;
    zantor_virt_mem nvm_buff;
    BOOLEAN nvm_release_on_done;
    UINT16 nvm_wait_opcode;
    zantor_hmc_info hmc;
    UINT16 dcbx_status;
    zantor_dcbx_config local_dcbx_config;
    zantor_dcbx_config remote_dcbx_config;
    zantor_dcbx_config desired_dcbx_config;
    UINT16 num_wol_proxy_filters;
    UINT16 wol_proxy_vsi_seid;
    UINT64 flags;
    // zantor_debug() does not look at this field; it tests the core's own mask for 0x40.
    UINT32 debug_mask;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
// These sizes hold only for 32-bit builds in which a UINT64 is aligned to four bytes. In
// zantor_nvm_info the members then end at exactly 28; with eight-byte alignment the size would be
// 32.
static_assert(sizeof(zantor_phy_info) == 64);
static_assert(sizeof(zantor_mac_info) == 32);
static_assert(sizeof(zantor_nvm_info) == 28);
static_assert(sizeof(zantor_hw_capabilities) == 216);
static_assert(sizeof(zantor_hw) == 1548);
#endif

// Whether the record's MAC type is one of the virtual functions'.
inline bool zantor_is_vf(const zantor_hw* hw) {
    // ZANTOR_MAC_UNKNOWN counts as physical, so until the type is set `back` is used as an adapter
    // handle. A VF type left out here would have its VF structure passed to the core as if it were
    // that handle.
    return hw->mac.type == ZANTOR_MAC_VF || hw->mac.type == ZANTOR_MAC_VESPORAN_VF;
}
