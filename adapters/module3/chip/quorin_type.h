// The 10-gigabit chip layer's device record, its enumerations, status values
// and the five operation tables that each controller generation fills.
//
// The adapter module embeds one `quorin_hw` per adapter, zeroes it, sets the
// PCI identity and `back`, and calls quorin_init_shared_code(). Everything
// afterwards goes through the dispatchers of quorin_api.h.
#pragma once

#include "types/hux_types.h"

// ---- status values ------------------------------------------------------------
// The chip layer keeps its own signed statuses; the module converts them.

constexpr INT32 QUORIN_SUCCESS = 0;
// quorin_get_eeprom_semaphore returns this when one of its stages is not granted.
// quorin_acquire_swfw_sync replaces it with QUORIN_ERR_SWFW_SYNC, so its callers do not see this
// value.
constexpr INT32 QUORIN_ERR_NVM = -1;
constexpr INT32 QUORIN_ERR_NVM_CHECKSUM = -2;
constexpr INT32 QUORIN_ERR_PHY = -3;
constexpr INT32 QUORIN_ERR_CONFIG = -4;
// quorin_bypass_rw_generic returns this for a null status pointer, before it looks at the
// controller type or touches a pin.
constexpr INT32 QUORIN_ERR_PARAM = -5;
constexpr INT32 QUORIN_ERR_LINK_SETUP = -8;
constexpr INT32 QUORIN_ERR_INVALID_MAC_ADDR = -10;
// quorin_bypass_rw_generic returns this for types without a pin table. quorin_bypass_set_generic
// and quorin_bypass_rd_eep_generic turn it into QUORIN_ERR_INVALID_ARGUMENT, so their callers
// cannot tell the two apart.
constexpr INT32 QUORIN_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr INT32 QUORIN_ERR_MASTER_PENDING = -12;
constexpr INT32 QUORIN_ERR_INVALID_LINK_SETTINGS = -13;
constexpr INT32 QUORIN_ERR_AUTONEG_INCOMPLETE = -14;
constexpr INT32 QUORIN_ERR_RESET_FAILED = -15;
// From quorin_acquire_swfw_sync this means that nothing was acquired, so no release is due.
constexpr INT32 QUORIN_ERR_SWFW_SYNC = -16;
constexpr INT32 QUORIN_ERR_PHY_ADDR_INVALID = -17;
constexpr INT32 QUORIN_ERR_I2C = -18;
constexpr INT32 QUORIN_ERR_MODULE_NOT_SUPPORTED = -19;
constexpr INT32 QUORIN_ERR_MODULE_NOT_PRESENT = -20;
constexpr INT32 QUORIN_ERR_MODULE_NO_INIT_SEQ = -21;
constexpr INT32 QUORIN_ERR_NO_SAN_ADDR_PTR = -22;
constexpr INT32 QUORIN_ERR_FDIR_REINIT = -23;
constexpr INT32 QUORIN_ERR_NVM_VERSION = -24;
constexpr INT32 QUORIN_ERR_NO_SPACE = -25;
constexpr INT32 QUORIN_ERR_OVERTEMP = -26;
constexpr INT32 QUORIN_ERR_FC_NOT_NEGOTIATED = -27;
constexpr INT32 QUORIN_ERR_MODULE_SETUP_INCOMPLETE = -30;
constexpr INT32 QUORIN_ERR_PBA_SECTION = -31;
// The host interface uses this for a length that is not a multiple of 4. A length of zero or above
// the block limit gives QUORIN_ERR_HOST_INTERFACE instead.
constexpr INT32 QUORIN_ERR_INVALID_ARGUMENT = -32;
// Covers several causes: a bad length, a disabled interface, a command without valid status, a
// reply that does not fit and a reply with a failure status.
constexpr INT32 QUORIN_ERR_HOST_INTERFACE = -33;
constexpr INT32 QUORIN_ERR_NO_ROOM = -34;
// Returned after six read-backs of the control page that did not confirm the value. The write was
// sent, so the controller's state is unknown to the caller.
constexpr INT32 QUORIN_ERR_BYPASS = -35;
constexpr INT32 QUORIN_ERR_FEATURE_NOT_SUPPORTED = -36;
constexpr INT32 QUORIN_ERR_FDIR_CMD_INCOMPLETE = -38;
constexpr INT32 QUORIN_ERR_FW_REFUSED = -39;
constexpr INT32 QUORIN_ERR_FW_TOKEN_BUSY = -40;
constexpr INT32 QUORIN_ERR_MBX = -100;
// This is positive, unlike the errors above, so a test for a status below zero misses it. Compare
// with QUORIN_SUCCESS. The thermal functions return it when the port or the NVM offers no sensors
// they can use.
constexpr INT32 QUORIN_NOT_IMPLEMENTED = 0x7FFFFFFF;

// ---- link speeds (bit mask) -----------------------------------------------------

typedef UINT32 quorin_link_speed;
// An alias of the same integer type as quorin_link_speed, so the compiler does not notice when one
// is used for the other.
typedef UINT32 quorin_autoneg_advertised;

// Zero is the empty mask. Each speed has its own bit, so 1 Gb and 10 Gb together are 0x20 | 0x80 =
// 0xA0, and a speed in a set has to be tested with &, not with ==.
constexpr quorin_link_speed QUORIN_LINK_SPEED_UNKNOWN = 0;
constexpr quorin_link_speed QUORIN_LINK_SPEED_10_FULL = 0x2;
constexpr quorin_link_speed QUORIN_LINK_SPEED_100_FULL = 0x8;
constexpr quorin_link_speed QUORIN_LINK_SPEED_1GB_FULL = 0x20;
constexpr quorin_link_speed QUORIN_LINK_SPEED_10GB_FULL = 0x80;
constexpr quorin_link_speed QUORIN_LINK_SPEED_2_5GB_FULL = 0x400;
constexpr quorin_link_speed QUORIN_LINK_SPEED_5GB_FULL = 0x800;

// ---- physical-layer bits of get_supported_physical_layer -----------------------

constexpr UINT32 QUORIN_PHYSICAL_LAYER_UNKNOWN = 0;
// Each layer is one bit so that a port can report several at once: 10GBASE-T with 1000BASE-T is
// 0x1 | 0x2 = 0x3.
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_T = 0x1;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_1000BASE_T = 0x2;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_100BASE_TX = 0x4;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_SFP_PLUS_CU = 0x8;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_LR = 0x10;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_LRM = 0x20;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_SR = 0x40;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_KX4 = 0x80;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_CX4 = 0x100;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_1000BASE_KX = 0x200;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_1000BASE_BX = 0x400;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_KR = 0x800;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_10GBASE_XAUI = 0x1000;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_SFP_ACTIVE_DA = 0x2000;
constexpr UINT32 QUORIN_PHYSICAL_LAYER_1000BASE_SX = 0x4000;

// ---- software/firmware semaphore masks ------------------------------------------

constexpr UINT32 QUORIN_GSSR_NVM_SM = 0x1;
// These are the software bits. quorin_acquire_swfw_sync shifts the mask left by five to find the
// firmware's bits, so 0x2 pairs with 0x40. Callers pass the software bits alone.
constexpr UINT32 QUORIN_GSSR_PHY0_SM = 0x2;
constexpr UINT32 QUORIN_GSSR_PHY1_SM = 0x4;
constexpr UINT32 QUORIN_GSSR_MAC_CSR_SM = 0x8;
// Held by quorin_host_interface_command around the whole exchange through the command RAM. Its
// firmware partner is 0x8000.
constexpr UINT32 QUORIN_GSSR_SW_MNG_SM = 0x400;
// The two I2C bits pair with 0x10000 and 0x20000 on the firmware side.
constexpr UINT32 QUORIN_GSSR_I2C0_SM = 0x800;
constexpr UINT32 QUORIN_GSSR_I2C1_SM = 0x1000;

// ---- enumerations -----------------------------------------------------------------
// Operations compare MAC types by range, so the numbering is part of the
// contract.

enum quorin_mac_type {
    // A record that was only zeroed has this type. quorin_mng_present answers FALSE for it, and
    // quorin_bypass_rw_generic refuses it.
    quorin_mac_unknown = 0,
    quorin_mac_gesmaroEB,
    quorin_mac_halbrineEB,
    // The virtual-function types stand between the others, so a range takes them in as well: a
    // test for types up to quorin_mac_Pendrow (4) also accepts this one (3).
    quorin_mac_halbrine_vf,
    quorin_mac_Pendrow,
    quorin_mac_Pendrow_vf,
    // The first type above quorin_mac_Pendrow, and so not covered by the gate check in
    // quorin_mng_enabled. A new type must be placed with such comparisons in mind.
    quorin_mac_Rastovel,
    quorin_mac_RastovelEM_x,
    quorin_mac_RastovelEM_a,
    quorin_mac_Rastovel_vf,
    quorin_mac_RastovelEM_x_vf,
    quorin_mac_RastovelEM_a_vf,
    // The number of values, 12 with quorin_mac_unknown included, and not a controller type.
    quorin_num_macs
};

// The first value is zero, so a zeroed record says that the type has not been determined yet,
// which differs from quorin_eeprom_none.
enum quorin_eeprom_type { quorin_eeprom_uninitialized = 0, quorin_eeprom_spi, quorin_flash, quorin_eeprom_none };

enum quorin_media_type {
    quorin_media_type_unknown = 0,
    quorin_media_type_fiber,
    quorin_media_type_fiber_fixed,
    quorin_media_type_fiber_qsfp,
    quorin_media_type_fiber_lco,
    quorin_media_type_copper,
    quorin_media_type_backplane,
    quorin_media_type_cx4,
    quorin_media_type_virtual
};

// The values combine like bits: rx_pause (1) | tx_pause (2) equals full (3), while default (4)
// stands outside. A zeroed quorin_fc_info reads as quorin_fc_none, not as quorin_fc_default.
enum quorin_fc_mode { quorin_fc_none = 0, quorin_fc_rx_pause, quorin_fc_tx_pause, quorin_fc_full, quorin_fc_default };

enum quorin_bus_type {
    quorin_bus_type_unknown = 0,
    quorin_bus_type_pci,
    quorin_bus_type_pcix,
    quorin_bus_type_pci_express,
    quorin_bus_type_internal,
    quorin_bus_type_reserved
};

// The names carry their numbers: clock rates in MHz for the PCI and PCI-X entries, and
// megatransfers per second for PCI Express, so 2500 is 2.5 GT/s. The values are sparse and do not
// suit use as an array index.
enum quorin_bus_speed {
    quorin_bus_speed_unknown = 0,
    quorin_bus_speed_33 = 33,
    quorin_bus_speed_66 = 66,
    quorin_bus_speed_100 = 100,
    quorin_bus_speed_120 = 120,
    quorin_bus_speed_133 = 133,
    quorin_bus_speed_2500 = 2500,
    quorin_bus_speed_5000 = 5000,
    quorin_bus_speed_8000 = 8000,
    // Takes the value after the last speed, 8001, so it must not be read as a rate.
    quorin_bus_speed_reserved
};

// PCI Express entries equal their lane count and the other two equal the bus width in bits.
// Neither kind says which it is, so quorin_bus_type has to be looked at too.
enum quorin_bus_width {
    quorin_bus_width_unknown = 0,
    quorin_bus_width_pcie_x1 = 1,
    quorin_bus_width_pcie_x2 = 2,
    quorin_bus_width_pcie_x4 = 4,
    quorin_bus_width_pcie_x8 = 8,
    quorin_bus_width_32 = 32,
    quorin_bus_width_64 = 64,
    // This becomes 65 and is not a real width.
    quorin_bus_width_reserved
};

// Zero leaves the choice to the hardware default, so a zeroed record forces neither role.
enum quorin_ms_type { quorin_ms_hw_default = 0, quorin_ms_force_master, quorin_ms_force_slave, quorin_ms_auto };

// The zero value is auto, so a zeroed record does not mean off.
enum quorin_smart_speed { quorin_smart_speed_auto = 0, quorin_smart_speed_on, quorin_smart_speed_off };

// The values follow the order of declaration, so an entry added in the middle renumbers those
// after it. Unknown (0) and none (1) are separate answers.
enum quorin_phy_type {
    quorin_phy_unknown = 0,
    quorin_phy_none,
    quorin_phy_tn,
    quorin_phy_aq,
    quorin_phy_rastovelem_kr,
    quorin_phy_rastovelem_kx4,
    quorin_phy_rastovelem_ext_t,
    quorin_phy_cu_unknown,
    quorin_phy_qt,
    quorin_phy_xaui,
    quorin_phy_nl,
    quorin_phy_sfp_passive_tyco,
    quorin_phy_sfp_passive_unknown,
    quorin_phy_sfp_active_unknown,
    quorin_phy_sfp_avago,
    quorin_phy_sfp_ftl,
    quorin_phy_sfp_ftl_active,
    quorin_phy_sfp_unknown,
    quorin_phy_sfp_corva,
    quorin_phy_qsfp_passive_unknown,
    quorin_phy_qsfp_active_unknown,
    quorin_phy_qsfp_corva,
    quorin_phy_qsfp_unknown,
    quorin_phy_sfp_unsupported,
    quorin_phy_cs4227,
    quorin_phy_sgmii,
    quorin_phy_m88,
    quorin_phy_generic
};

enum quorin_sfp_type {
    // Zero is a real module type here. The sfp_type of a zeroed record therefore reads as this
    // value and not as quorin_sfp_type_unknown until something else is stored.
    quorin_sfp_type_da_cu = 0,
    quorin_sfp_type_sr = 1,
    quorin_sfp_type_lr = 2,
    // From here to 16 the types come in pairs, an odd value for core0 and the next even value for
    // core1: 3 and 4, 5 and 6, up to 15 and 16. A new pair must keep that pattern if code derives
    // one from the other.
    quorin_sfp_type_da_cu_core0 = 3,
    quorin_sfp_type_da_cu_core1 = 4,
    quorin_sfp_type_srlr_core0 = 5,
    quorin_sfp_type_srlr_core1 = 6,
    quorin_sfp_type_da_act_lmt_core0 = 7,
    quorin_sfp_type_da_act_lmt_core1 = 8,
    quorin_sfp_type_1g_cu_core0 = 9,
    quorin_sfp_type_1g_cu_core1 = 10,
    quorin_sfp_type_1g_sx_core0 = 11,
    quorin_sfp_type_1g_sx_core1 = 12,
    quorin_sfp_type_1g_lx_core0 = 13,
    quorin_sfp_type_1g_lx_core1 = 14,
    quorin_sfp_type_er_core0 = 15,
    quorin_sfp_type_er_core1 = 16,
    // The two special answers lie at the top of the 16-bit range, well away from the running
    // numbers, so new module types can be added after 16.
    quorin_sfp_type_not_present = 0xFFFE,
    quorin_sfp_type_unknown = 0xFFFF
};

// Kinds of protected NVM blocks (one bit each; a mask of them selects rows).
enum quorin_eeprom_block_type : UINT32 {
    // No bit is set, so as a selection mask this matches no kind.
    quorin_type_undefined = 0,
    quorin_type_mac_address = 0x1,
    quorin_type_alt_mac_addr = 0x2,
    quorin_type_fcoe_config = 0x4,
    quorin_type_wol_config = 0x8,
    quorin_type_pointer = 0x10,
    quorin_type_general_config = 0x20,
    quorin_type_preboot_data = 0x40,
    quorin_type_iscsi_boot_cfg = 0x80,
    quorin_type_flash_config = 0x100,
    quorin_type_lan_core_module = 0x200,
    quorin_type_san_mac = 0x400,
    quorin_type_alt_san_mac = 0x800,
    quorin_type_pxe_vlan = 0x1000,
    // The top bit lies apart from the run that ends at 0x1000. It needs the unsigned 32-bit
    // underlying type declared for the enumeration.
    quorin_type_user = 0x80000000u,
    // Has every bit set, including quorin_type_user and bits that have no name yet, so kinds added
    // later are selected too.
    quorin_type_all = 0xFFFFFFFFu
};

// ---- records ------------------------------------------------------------------

struct quorin_hw;

// Caller-supplied address iterator: returns the next 6-byte address, moves
// the caller's position and gives the address's pool.
typedef UINT8* (*quorin_mc_addr_itr)(quorin_hw* hw, UINT8** mc_addr_ptr, UINT32* vmdq);

// Filled in two steps: quorin_init_thermal_sensor_thresh_generic sets the location and both
// thresholds, and quorin_get_thermal_sensor_data_generic adds the temperature.
struct quorin_thermal_diode_data {
    // Zero marks an entry without a recorded sensor, as the initialisation clears all entries and
    // stores only locations other than zero.
    UINT8 location;
    UINT8 temp;
    // Derived as the limit minus the distance in the NVM configuration word, so 90 and 5 give 85.
    // max_op_thresh is the limit itself.
    UINT8 caution_thresh;
    UINT8 max_op_thresh;
};

// The NVM count field can hold up to 7. Code that walks the NVM list has to check against this
// limit before it indexes the array.
constexpr UINT32 QUORIN_MAX_SENSORS = 3;

struct quorin_thermal_sensor_data {
    // Indexed by the position in the NVM list. The register index from the sensor word is used
    // only to pick the device registers, so slot 0 may belong to any register pair.
    quorin_thermal_diode_data sensor[QUORIN_MAX_SENSORS];
};

struct quorin_dmac_config {
    UINT16 watchdog_timer;
    BOOLEAN fcoe_en;
    UINT32 link_speed;
    UINT8 fcoe_tc;
    UINT8 num_tcs;
};

// One row of a protected-block list.
struct quorin_eeprom_protected_block {
    UINT32 word_address;
    quorin_eeprom_block_type block_type;
    BOOLEAN pointer;
    UINT32 pointed_word_offset;
    UINT32 block_size;
    UINT16 word_mask;
    // A plain pointer: copying a row copies the address and not the words behind it, so the
    // storage must outlive each copy of the row.
    UINT16* buffer;
};

// The PBA number as stored: words 0x15/0x16 and, when stored as a string,
// the section they point to.
struct quorin_pba {
    UINT16 word[2];
    // A plain pointer too. Copies of the record share the same section, and whoever provides the
    // storage has to keep it alive.
    UINT16* pba_block;
};

// This is a decoded result and not an image of the NVM. The compiler pads between members, for
// instance after nvm_major, so it must be filled member by member.
struct quorin_nvm_version {
    UINT32 etk_id;
    UINT8 nvm_major;
    UINT16 nvm_minor;
    UINT8 nvm_id;
    UINT8 phy_fw_maj;
    UINT16 phy_fw_min;
    UINT8 phy_fw_id;
    UINT8 devstart_major;
    UINT8 devstart_minor;
    UINT16 oem_specific;
    UINT8 phy_vend_maj;
    UINT8 phy_vend_min;
    BOOLEAN or_valid;
    UINT8 or_major;
    UINT16 or_build;
    UINT8 or_patch;
};

// Host-interface command header and the driver-information command; both
// travel byte for byte through the firmware's command RAM.
#pragma pack(push, 1)
struct quorin_hic_hdr {
    // On a little-endian host the header read as one dword has cmd in bits 0 to 7, buf_len in 8 to
    // 15, cmd_or_resp in 16 to 23 and checksum in 24 to 31. The shifts by 8 and 16 in the
    // host-interface functions depend on this order.
    UINT8 cmd;
    // Counts the bytes after the header, without the header itself. The driver-information command
    // has 5 here, though 12 bytes are sent.
    UINT8 buf_len;
    // Serves both directions. The driver-information command sends it as zero, and in the reply it
    // carries the firmware's status, where QUORIN_FW_CEM_RESP_STATUS_SUCCESS means accepted.
    UINT8 cmd_or_resp;
    // Must be zero while quorin_calculate_checksum runs over the command; the result then makes
    // all covered bytes add up to zero.
    UINT8 checksum;
};

// The version bytes stand in the reverse of the argument order of quorin_set_fw_drv_ver_generic:
// sub at byte 5, build at 6, min at 7 and maj at 8. Assign them by name and not by position.
struct quorin_hic_drv_info {
    quorin_hic_hdr hdr;
    UINT8 port_num;
    UINT8 ver_sub;
    UINT8 ver_build;
    UINT8 ver_min;
    UINT8 ver_maj;
    // Bytes 9 to 11 fill the command up to three dwords. Without them the length would be 9, which
    // quorin_host_interface_command refuses because it is not a multiple of 4. They lie outside
    // buf_len and the checksum.
    UINT8 pad;
    UINT16 pad2;
};
#pragma pack(pop)
static_assert(sizeof(quorin_hic_hdr) == 4);
// The sending code divides this size by 4 to size its dword buffer and copies the whole structure
// into it, so the size must stay a multiple of 4.
static_assert(sizeof(quorin_hic_drv_info) == 12);

// ---- operation tables ------------------------------------------------------------

// 83 slots, in this order.
struct quorin_mac_operations {
    // The slots take the device record first, with bypass_valid_rd as the one exception. A slot
    // can thus be called with nothing but the record and its own arguments.
    INT32 (*init_hw)(quorin_hw*);
    INT32 (*reset_hw)(quorin_hw*);
    INT32 (*start_hw)(quorin_hw*);
    INT32 (*clear_hw_cntrs)(quorin_hw*);
    void (*enable_relaxed_ordering)(quorin_hw*);
    quorin_media_type (*get_media_type)(quorin_hw*);
    UINT32 (*get_supported_physical_layer)(quorin_hw*);
    INT32 (*get_mac_addr)(quorin_hw*, UINT8* mac_addr);
    INT32 (*get_san_mac_addr)(quorin_hw*, UINT8* san_mac_addr);
    INT32 (*set_san_mac_addr)(quorin_hw*, UINT8* san_mac_addr);
    INT32 (*get_device_caps)(quorin_hw*, UINT16* device_caps);
    INT32 (*get_wwn_prefix)(quorin_hw*, UINT16* wwnn_prefix, UINT16* wwpn_prefix);
    INT32 (*get_fcoe_boot_status)(quorin_hw*, UINT16* bs);
    INT32 (*stop_adapter)(quorin_hw*);
    INT32 (*get_bus_info)(quorin_hw*);
    void (*set_lan_id)(quorin_hw*);
    INT32 (*read_analog_reg8)(quorin_hw*, UINT32 reg, UINT8* val);
    INT32 (*write_analog_reg8)(quorin_hw*, UINT32 reg, UINT8 val);
    INT32 (*setup_sfp)(quorin_hw*);
    INT32 (*enable_rx_dma)(quorin_hw*, UINT32 regval);
    INT32 (*disable_sec_rx_path)(quorin_hw*);
    INT32 (*enable_sec_rx_path)(quorin_hw*);
    // A pair: release_swfw_sync returns nothing and is due only after this call succeeded, with
    // the same mask.
    INT32 (*acquire_swfw_sync)(quorin_hw*, UINT32 mask);
    void (*release_swfw_sync)(quorin_hw*, UINT32 mask);
    void (*init_swfw_sync)(quorin_hw*);
    INT32 (*prot_autoc_read)(quorin_hw*, BOOLEAN* locked, UINT32* reg_val);
    INT32 (*prot_autoc_write)(quorin_hw*, UINT32 reg_val, BOOLEAN locked);
    void (*disable_tx_laser)(quorin_hw*);
    void (*enable_tx_laser)(quorin_hw*);
    void (*flap_tx_laser)(quorin_hw*);
    INT32 (*setup_link)(quorin_hw*, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
    INT32 (*setup_mac_link)(quorin_hw*, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
    INT32 (*check_link)(quorin_hw*, quorin_link_speed* speed, BOOLEAN* link_up, BOOLEAN link_up_wait_to_complete);
    INT32 (*get_link_capabilities)(quorin_hw*, quorin_link_speed* speed, BOOLEAN* autoneg);
    void (*set_rate_select_speed)(quorin_hw*, quorin_link_speed speed);
    void (*setup_rxpba)(quorin_hw*, int num_pb, UINT32 headroom, int strategy);
    INT32 (*led_on)(quorin_hw*, UINT32 index);
    INT32 (*led_off)(quorin_hw*, UINT32 index);
    INT32 (*blink_led_start)(quorin_hw*, UINT32 index);
    INT32 (*blink_led_stop)(quorin_hw*, UINT32 index);
    INT32 (*set_rar)(quorin_hw*, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
    INT32 (*set_uc_addr)(quorin_hw*, UINT32 index, UINT8* addr);
    INT32 (*clear_rar)(quorin_hw*, UINT32 index);
    INT32 (*insert_mac_addr)(quorin_hw*, UINT8* addr, UINT32 vmdq);
    INT32 (*set_vmdq)(quorin_hw*, UINT32 rar, UINT32 vmdq);
    INT32 (*set_vmdq_san_mac)(quorin_hw*, UINT32 vmdq);
    INT32 (*clear_vmdq)(quorin_hw*, UINT32 rar, UINT32 vmdq);
    INT32 (*init_rx_addrs)(quorin_hw*);
    INT32 (*update_uc_addr_list)(quorin_hw*, UINT8* addr_list, UINT32 addr_count, quorin_mc_addr_itr func);
    // clang-format off
    INT32 (*update_mc_addr_list)(quorin_hw*, UINT8* mc_addr_list, UINT32 mc_addr_count, quorin_mc_addr_itr func,
                                 BOOLEAN clear);
    // clang-format on
    INT32 (*enable_mc)(quorin_hw*);
    INT32 (*disable_mc)(quorin_hw*);
    INT32 (*clear_vfta)(quorin_hw*);
    INT32 (*set_vfta)(quorin_hw*, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass);
    // clang-format off
    INT32 (*set_vlvf)(quorin_hw*, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, UINT32* vfta_delta, UINT32 vfta,
                      BOOLEAN vlvf_bypass);
    // clang-format on
    INT32 (*init_uta_tables)(quorin_hw*);
    void (*set_mac_anti_spoofing)(quorin_hw*, BOOLEAN enable, int vf);
    void (*set_vlan_anti_spoofing)(quorin_hw*, BOOLEAN enable, int vf);
    INT32 (*fc_enable)(quorin_hw*);
    INT32 (*setup_fc)(quorin_hw*);
    void (*fc_autoneg)(quorin_hw*);
    // The last argument, ver, corresponds to sub in quorin_set_fw_drv_ver_generic and ends up in
    // ver_sub.
    INT32 (*set_fw_drv_ver)(quorin_hw*, UINT8 maj, UINT8 min, UINT8 build, UINT8 ver);
    INT32 (*get_thermal_sensor_data)(quorin_hw*);
    // The generic version clears the whole thermal record before filling it. Calling it after
    // get_thermal_sensor_data throws the temperatures away until the next reading.
    INT32 (*init_thermal_sensor_thresh)(quorin_hw*);
    INT32 (*bypass_rw)(quorin_hw*, UINT32 cmd, UINT32* status);
    // Takes no device record, since it only compares two words: the one that was written and the
    // one read back.
    BOOLEAN (*bypass_valid_rd)(UINT32 in_reg, UINT32 out_reg);
    // The first word is sent as it is to fetch the current value, so it should select a page
    // without the write bit. event names the bits to clear and action the bits to set.
    INT32 (*bypass_set)(quorin_hw*, UINT32 cmd, UINT32 event, UINT32 action);
    INT32 (*bypass_rd_eep)(quorin_hw*, UINT32 addr, UINT8* value);
    void (*get_rtrup2tc)(quorin_hw*, UINT8* map);
    void (*disable_rx)(quorin_hw*);
    void (*enable_rx)(quorin_hw*);
    void (*set_source_address_pruning)(quorin_hw*, BOOLEAN enable, UINT32 pool);
    void (*set_ethertype_anti_spoofing)(quorin_hw*, BOOLEAN enable, int vf);
    INT32 (*dmac_update_tcs)(quorin_hw*);
    INT32 (*dmac_config_tcs)(quorin_hw*);
    INT32 (*dmac_config)(quorin_hw*);
    INT32 (*setup_eee)(quorin_hw*, BOOLEAN enable_eee);
    INT32 (*read_jessaril_sb_reg)(quorin_hw*, UINT32 reg_addr, UINT32 device_type, UINT32* phy_data);
    INT32 (*write_jessaril_sb_reg)(quorin_hw*, UINT32 reg_addr, UINT32 device_type, UINT32 phy_data);
    void (*disable_mdd)(quorin_hw*);
    void (*enable_mdd)(quorin_hw*);
    void (*mdd_event)(quorin_hw*, UINT32* vf_bitmap);
    void (*restore_mdd_vf)(quorin_hw*, UINT32 vf);
};
// Adding or removing a slot stops the build until the count is changed. Swapping two slots keeps
// the size the same and is not caught here.
static_assert(sizeof(quorin_mac_operations) == 83 * sizeof(void*));

// 25 slots, in this order.
struct quorin_phy_operations {
    INT32 (*identify)(quorin_hw*);
    INT32 (*identify_sfp)(quorin_hw*);
    INT32 (*init)(quorin_hw*);
    INT32 (*reset)(quorin_hw*);
    INT32 (*read_reg)(quorin_hw*, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
    INT32 (*write_reg)(quorin_hw*, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
    INT32 (*read_reg_mdi)(quorin_hw*, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
    INT32 (*write_reg_mdi)(quorin_hw*, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
    INT32 (*setup_link)(quorin_hw*);
    INT32 (*setup_internal_link)(quorin_hw*);
    INT32 (*setup_link_speed)(quorin_hw*, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
    INT32 (*check_link)(quorin_hw*, quorin_link_speed* speed, BOOLEAN* link_up);
    INT32 (*get_firmware_version)(quorin_hw*, UINT16* firmware_version);
    // The register offset comes before the device address, and both are UINT8, so swapped
    // arguments compile without a warning. The thermal code passes the register from its table
    // first and QUORIN_I2C_THERMAL_SENSOR_ADDR second.
    INT32 (*read_i2c_byte)(quorin_hw*, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
    INT32 (*write_i2c_byte)(quorin_hw*, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
    INT32 (*read_i2c_sff8472)(quorin_hw*, UINT8 byte_offset, UINT8* data);
    INT32 (*read_i2c_eeprom)(quorin_hw*, UINT8 byte_offset, UINT8* eeprom_data);
    INT32 (*write_i2c_eeprom)(quorin_hw*, UINT8 byte_offset, UINT8 eeprom_data);
    void (*i2c_bus_clear)(quorin_hw*);
    INT32 (*check_overtemp)(quorin_hw*);
    INT32 (*set_phy_power)(quorin_hw*, BOOLEAN on);
    INT32 (*enter_lplu)(quorin_hw*);
    INT32 (*handle_lasi)(quorin_hw*);
    INT32 (*read_i2c_byte_unlocked)(quorin_hw*, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
    INT32 (*write_i2c_byte_unlocked)(quorin_hw*, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
};
static_assert(sizeof(quorin_phy_operations) == 25 * sizeof(void*));

// Operations on an external link device at a bus address (4 slots).
struct quorin_link_operations {
    // Here the bus address comes first and the register second, the opposite of the I2C slots in
    // quorin_phy_operations.
    INT32 (*read_link)(quorin_hw*, UINT8 addr, UINT16 reg, UINT16* val);
    INT32 (*read_link_unlocked)(quorin_hw*, UINT8 addr, UINT16 reg, UINT16* val);
    INT32 (*write_link)(quorin_hw*, UINT8 addr, UINT16 reg, UINT16 val);
    INT32 (*write_link_unlocked)(quorin_hw*, UINT8 addr, UINT16 reg, UINT16 val);
};
static_assert(sizeof(quorin_link_operations) == 4 * sizeof(void*));

// 12 slots, in this order.
struct quorin_eeprom_operations {
    INT32 (*init_params)(quorin_hw*);
    // Offsets count 16-bit words and not bytes: the thermal code reads its sensor words at pointer
    // + 1, pointer + 2 and so on, one call for each word.
    INT32 (*read)(quorin_hw*, UINT16 offset, UINT16* data);
    INT32 (*read_buffer)(quorin_hw*, UINT16 offset, UINT16 words, UINT16* data);
    INT32 (*write)(quorin_hw*, UINT16 offset, UINT16 data);
    INT32 (*write_buffer)(quorin_hw*, UINT16 offset, UINT16 words, UINT16* data);
    INT32 (*validate_checksum)(quorin_hw*, UINT16* checksum_val);
    INT32 (*update_checksum)(quorin_hw*);
    INT32 (*calc_checksum)(quorin_hw*);
    // clang-format off
    INT32 (*get_protected_block_size)(quorin_hw*, quorin_eeprom_protected_block* block, UINT16* eeprom_buffer,
                                      UINT32 eeprom_buffer_size);
    // clang-format on
    // clang-format off
    INT32 (*get_protected_blocks)(quorin_hw*, quorin_eeprom_protected_block* blocks, UINT16* blocks_number,
                                  UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
    // clang-format on
    // clang-format off
    INT32 (*read_protected_blocks)(quorin_hw*, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                   UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
    // clang-format on
    // clang-format off
    INT32 (*write_protected_blocks)(quorin_hw*, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                    UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
    // clang-format on
};
static_assert(sizeof(quorin_eeprom_operations) == 12 * sizeof(void*));

// 8 slots, in this order.
struct quorin_mbx_operations {
    void (*init_params)(quorin_hw*);
    INT32 (*read)(quorin_hw*, UINT32* msg, UINT16 size, UINT16 mbx_id);
    INT32 (*write)(quorin_hw*, UINT32* msg, UINT16 size, UINT16 mbx_id);
    INT32 (*read_posted)(quorin_hw*, UINT32* msg, UINT16 size, UINT16 mbx_id);
    INT32 (*write_posted)(quorin_hw*, UINT32* msg, UINT16 size, UINT16 mbx_id);
    INT32 (*check_for_msg)(quorin_hw*, UINT16 mbx_id);
    INT32 (*check_for_ack)(quorin_hw*, UINT16 mbx_id);
    INT32 (*check_for_rst)(quorin_hw*, UINT16 mbx_id);
};
static_assert(sizeof(quorin_mbx_operations) == 8 * sizeof(void*));

// ---- per-area state ----------------------------------------------------------------

constexpr UINT32 QUORIN_MAX_MTA = 128;
// Sizes both watermark arrays in quorin_fc_info, so a traffic class used as an index there must be
// below 8.
constexpr UINT32 QUORIN_DCB_MAX_TRAFFIC_CLASS = 8;

struct quorin_mac_info {
    quorin_mac_operations ops;
    // Selects behaviour throughout the chip layer by equality and by range, so it has to be set
    // before functions that test it are called.
    quorin_mac_type type;
    UINT8 addr[6];
    UINT8 perm_addr[6];
    UINT8 san_addr[6];
    UINT16 wwnn_prefix;
    UINT16 wwpn_prefix;
    // Held inside the record: 128 words of 32 bits, which is 4096 bits or 512 bytes for each
    // adapter.
    UINT32 mta_shadow[QUORIN_MAX_MTA];
    INT32 mc_filter_type;
    UINT32 mcft_size;
    UINT32 vft_size;
    UINT32 num_rar_entries;
    UINT32 rar_highwater;
    UINT32 rx_pb_size;
    UINT32 max_tx_queues;
    UINT32 max_rx_queues;
    UINT32 orig_autoc;
    UINT8 san_mac_rar_index;
    BOOLEAN get_link_status;
    UINT32 orig_autoc2;
    UINT16 max_msix_vectors;
    BOOLEAN arc_subsystem_valid;
    BOOLEAN orig_link_settings_stored;
    BOOLEAN autotry_restart;
    UINT8 flags;
    // Shared by the two thermal functions, and meaningful only after the initialisation has run on
    // a port that supports sensors.
    quorin_thermal_sensor_data thermal_sensor_data;
    BOOLEAN thermal_sensor_enabled;
    // When set, the EEPROM semaphore functions do nothing and report success. The GSSR bits are
    // still read and written, but without that semaphore around the change.
    BOOLEAN debug_mode;
    BOOLEAN is_fpga;
    quorin_dmac_config dmac_config;
    BOOLEAN set_lben;
    UINT32 max_link_up_time;
};

// Bit 0 of mac.flags: master disable timed out, the next reset must clear
// pending transactions and run twice.
constexpr UINT8 QUORIN_FLAGS_DOUBLE_RESET_REQUIRED = 0x01;

struct quorin_addr_filter_info {
    UINT32 num_mc_addrs;
    UINT32 rar_used_count;
    UINT32 mta_in_use;
    UINT32 overflow_promisc;
    BOOLEAN user_set_promisc;
};

struct quorin_fc_info {
    UINT32 high_water[QUORIN_DCB_MAX_TRAFFIC_CLASS];
    UINT32 low_water[QUORIN_DCB_MAX_TRAFFIC_CLASS];
    UINT16 pause_time;
    BOOLEAN send_xon;
    BOOLEAN strict_ieee;
    BOOLEAN disable_fc_autoneg;
    BOOLEAN fc_was_autonegged;
    quorin_fc_mode current_mode;
    quorin_fc_mode requested_mode;
};

struct quorin_phy_info {
    quorin_phy_operations ops;
    quorin_phy_type type;
    UINT32 addr;
    UINT32 id;
    quorin_sfp_type sfp_type;
    BOOLEAN sfp_setup_needed;
    UINT32 revision;
    quorin_media_type media_type;
    UINT32 phy_semaphore_mask;
    BOOLEAN reset_disable;
    // A set of quorin_link_speed bits, so several speeds can be advertised together.
    quorin_autoneg_advertised autoneg_advertised;
    quorin_link_speed speeds_supported;
    quorin_ms_type ms_type;
    quorin_ms_type original_ms_type;
    quorin_smart_speed smart_speed;
    BOOLEAN smart_speed_active;
    BOOLEAN multispeed_fiber;
    BOOLEAN reset_if_overtemp;
    BOOLEAN qsfp_shared_i2c_bus;
    UINT32 nw_mng_if_sel;
};

struct quorin_link_info {
    quorin_link_operations ops;
    UINT8 addr;
};

struct quorin_eeprom_info {
    quorin_eeprom_operations ops;
    quorin_eeprom_type type;
    UINT32 semaphore_delay;
    UINT16 word_size;
    UINT16 address_bits;
    UINT16 word_page_size;
    UINT16 ctrl_word_3;
};

struct quorin_bus_info {
    quorin_bus_speed speed;
    quorin_bus_width width;
    quorin_bus_type type;
    // quorin_set_fw_drv_ver_generic sends this as port_num and keeps only the low eight bits.
    UINT16 func;
    UINT8 lan_id;
    UINT16 instance_id;
};

struct quorin_mbx_stats {
    UINT32 msgs_tx;
    UINT32 msgs_rx;
    UINT32 acks;
    UINT32 reqs;
    UINT32 rsts;
};

struct quorin_mbx_info {
    quorin_mbx_operations ops;
    quorin_mbx_stats stats;
    UINT32 timeout;
    UINT32 usec_delay;
    UINT32 v2p_mailbox;
    UINT16 size;
};

// Entries of the generation's register-offset table (`mvals`): registers
// and bits that moved between generations.
enum quorin_mval_index : UINT32 {
    QUORIN_MV_NVM_CONTROL = 0,  // EEC
    QUORIN_MV_FLASH_ACCESS = 1, // read by the adapter module's flash code
    // The reserved entries keep the later indices in place. Each generation's table has to fill
    // these positions too, or its following offsets would shift.
    QUORIN_MV_RESERVED_2 = 2,
    QUORIN_MV_PHY_RESTART = 3,  // bit 6 restarts the integrated PHY (adapter module)
    QUORIN_MV_PORT_CONFIG = 4,  // bit 29 manageability gate, bit 30 LAN functions swapped
    // Both bits are handled by quorin_get_eeprom_semaphore, SMBI first and SWESMBI second, and
    // quorin_release_eeprom_semaphore clears them together.
    QUORIN_MV_SW_SEMAPHORE = 5, // bit 0 SMBI, bit 1 SWESMBI
    QUORIN_MV_SW_FW_SYNC = 6,
    // The two manageability checks compare the whole mode field with one mode value, so a single
    // set bit in it is not enough.
    QUORIN_MV_FW_MODE = 7, // bits 1-3 firmware mode
    QUORIN_MV_RESERVED_8 = 8,
    QUORIN_MV_RESERVED_9 = 9,
    QUORIN_MV_RESERVED_10 = 10,
    QUORIN_MV_RESERVED_11 = 11,
    QUORIN_MV_RESERVED_12 = 12,
    QUORIN_MV_RESERVED_13 = 13,
    QUORIN_MV_RESERVED_14 = 14,
    QUORIN_MV_RESERVED_15 = 15,
    QUORIN_MV_I2C_CLK_IN = 16,
    QUORIN_MV_I2C_CLK_OUT = 17,
    QUORIN_MV_I2C_DATA_IN = 18,
    QUORIN_MV_I2C_DATA_OUT = 19,
    QUORIN_MV_I2C_DATA_OE = 20,
    QUORIN_MV_I2C_BB_EN = 21,
    QUORIN_MV_I2C_CLK_OE = 22,
    QUORIN_MV_I2C_CONTROL = 23,
    // One more than the last index, which makes it the length a generation's table must have.
    QUORIN_MVALS_COUNT = 24
};

// The device record.
struct quorin_hw {
    UINT8* hw_addr;
    // An untyped pointer for the owner's use. The code that reads it must cast it back to the type
    // that was stored.
    void* back;
    // The area records are held by value, so zeroing the device record also clears all operation
    // tables. They have to be filled again before anything is called through them.
    quorin_mac_info mac;
    quorin_addr_filter_info addr_ctrl;
    quorin_fc_info fc;
    quorin_phy_info phy;
    quorin_link_info link;
    quorin_eeprom_info eeprom;
    quorin_bus_info bus;
    quorin_mbx_info mbx;
    // Points to a constant table that the record does not contain, so copies of the record share
    // it. It has to be set before any register is looked up through a quorin_mval_index, which
    // includes the semaphore functions.
    const UINT32* mvals;
    UINT16 device_id;
    UINT16 vendor_id;
    UINT16 subsystem_device_id;
    UINT16 subsystem_vendor_id;
    UINT8 revision_id;
    BOOLEAN adapter_stopped;
    int api_version;
    BOOLEAN force_full_reset;
    BOOLEAN allow_unsupported_sfp;
    BOOLEAN wol_enabled;
    BOOLEAN need_crosstalk_fix;
};
