// The gigabit chip layer's hardware record: one per gigabit adapter, with
// its information records, the four operation tables (MAC, PHY, NVM,
// mailbox) and the per-family part. The adapter module allocates it zeroed,
// fills the window pointers and the PCI identity and hands it to
// tarsk_setup_init_funcs; everything else in the layer works on it.
//
// Results of the layer are INT32: 0 success, a negative error number, and a
// few positive answers (12 PHY reset blocked, 13 and 19 from the bit-banged
// I2C routines, 14 not implemented for this type or port).
#pragma once

#include "types/hux_types.h"
#include "os/os_i.h"

// Each information record in this file pairs an operation table with the values its routines work
// on, and code reaches a routine through its slot, as in hw->nvm.ops.read. A family's set-up
// places an init_params routine first, and that routine picks further slots once it knows the
// part, as the jornak NVM set-up does after looking for flash. Family state sits in the dev_spec
// union, so the member used must be the one of the running family. Because the record starts
// zeroed, the enumerator with value 0 is what a field says until some routine sets it.
struct tarsk_hw;
struct tarsk_nvm_protected_block;

// ---------------------------------------------------------------------------
// Status values (used negated for errors, except where a routine answers a
// positive value on purpose)
// ---------------------------------------------------------------------------

#define TARSK_SUCCESS 0
// Negated, this reports a semaphore that could not be taken, a shadow-RAM write that was out of
// range or never finished, and a flash update that timed out. The value alone does not tell these
// apart; the debug messages do in part.
#define TARSK_ERR_NVM 1
#define TARSK_ERR_PHY 2
#define TARSK_ERR_CONFIG 3
#define TARSK_ERR_PARAM 4
#define TARSK_ERR_MAC_INIT 5
#define TARSK_ERR_PHY_TYPE 6
#define TARSK_ERR_RESET 9
#define TARSK_ERR_MASTER_REQUESTS_PENDING 10
#define TARSK_ERR_HOST_INTERFACE_COMMAND 11
#define TARSK_BLK_PHY_RESET 12
// Callers meet this value with both signs: tarsk_acquire_swfw_sync_jornak answers -13, while the
// jornak NVM read, write, validate and update routines answer +13 when their acquire fails. A test
// for a negative result would therefore take the second case for success, so compare with zero.
#define TARSK_ERR_SWFW_SYNC 13
#define TARSK_NOT_IMPLEMENTED 14
#define TARSK_ERR_MBX 15
#define TARSK_ERR_INVALID_ARGUMENT 16
#define TARSK_ERR_NO_SPACE 17
#define TARSK_ERR_NVM_PBA_SECTION 18
#define TARSK_ERR_I2C 19
// Answered negated when the record scan of the on-die NVM finds no entry for a word. For many
// words this is not final: the caller then puts a default in its place, and the error goes up only
// for words 0 to 2.
#define TARSK_ERR_INVM_VALUE_NOT_FOUND 20

// Debug masks: the entry trace and the layer's messages.
#define TARSK_DEBUG_TRACE 0x10000u
#define TARSK_DEBUG_MSG 0x40u

// "Entering <routine>" at the start of nearly every routine.
#define TARSK_TRACE() HuxMaskedDebugPrint(TARSK_DEBUG_TRACE, "Entering %s\n", __func__)
// A message of the layer; the format begins with "%s: " for the routine name.
#define TARSK_DEBUGOUT(...) HuxMaskedDebugPrint(TARSK_DEBUG_MSG, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------

enum tarsk_mac_type {
    // Zero is kept for no type, so a zeroed record whose type has not been set cannot pass for a
    // real controller.
    tarsk_undefined = 0,
    tarsk_gorvinth,        // 1
    tarsk_hallobrin,       // 2
    tarsk_jostrel,         // 3
    tarsk_dobrane,         // 4
    tarsk_kavenor,         // 5
    tarsk_kavenor_rev_3,   // 6
    tarsk_lumbrick,        // 7
    tarsk_lumbrick_rev_3,  // 8
    tarsk_fessaly,         // 9
    tarsk_fessaly_rev_2,   // 10
    tarsk_nobrath,         // 11
    tarsk_nobrath_rev_2,   // 12
    tarsk_trelvish,        // 13
    tarsk_umbrast,         // 14
    tarsk_vantrel,         // 15
    tarsk_wolsenn,         // 16
    tarsk_elsmerok,        // 17
    tarsk_wendisar,        // 18
    tarsk_dornel8lan,      // 19
    tarsk_dornel9lan,      // 20
    tarsk_dornel10lan,     // 21
    tarsk_faskerlan,       // 22
    tarsk_fasker2lan,      // 23
    tarsk_fasker_zabbet,   // 24
    tarsk_fasker_tossivar, // 25
    tarsk_yeskarn,         // 26
    tarsk_zelmoran,        // 27
    tarsk_dravenic,        // 28
    tarsk_pavu,            // 29
    // The order of this list has meaning: tarsk_init_hw_jornak tests for a type greater than this
    // one before it tries the PLL workaround. A type inserted above or below this line changes
    // which side of that test it falls on, so place new entries with such comparisons in mind.
    tarsk_ortavin,         // 30
    tarsk_jornak,          // 31
    tarsk_krastol,         // 32
    tarsk_vfadapt,         // 33
    tarsk_vfadapt_pavu,    // 34
    // Stays last, as its value is the number of entries before it, tarsk_undefined included:
    // entries 0 to 34 make 35. It can size a table indexed by type but is no type itself.
    tarsk_num_macs         // 35
};

enum tarsk_phy_type {
    tarsk_phy_unknown = 0,
    tarsk_phy_none,
    tarsk_phy_m88,
    tarsk_phy_hestrel,
    tarsk_phy_hestrel_2,
    tarsk_phy_ggsovrant,
    tarsk_phy_hestrel_3,
    tarsk_phy_jorvin,
    tarsk_phy_kovrant,
    tarsk_phy_bentrovy,
    tarsk_phy_abrosk,
    tarsk_phy_culvesh,
    tarsk_phy_lustrom,
    tarsk_phy_dravenic,
    tarsk_phy_vf,
    tarsk_phy_jornak
};

// The media type also steers NVM defaults: tarsk_valid_led_default_jornak picks one LED word for
// internal serdes and another for the remaining values, unknown included. It must therefore be
// settled before that routine is called.
enum tarsk_media_type {
    tarsk_media_type_unknown = 0,
    tarsk_media_type_copper,
    tarsk_media_type_fiber,
    tarsk_media_type_internal_serdes
};

// Records which storage the NVM slots work on. The jornak set-up writes it in the same branch that
// fills read, write, validate and update, so type and slots must change together:
// tarsk_nvm_flash_hw goes with the shadow-RAM routines and tarsk_nvm_kalvetto with the on-die
// record reader.
enum tarsk_nvm_type {
    tarsk_nvm_unknown = 0,
    tarsk_nvm_none,
    tarsk_nvm_eeprom_spi,
    tarsk_nvm_eeprom_microwire,
    tarsk_nvm_flash_hw,
    tarsk_nvm_kalvetto,
    tarsk_nvm_flash_sw
};

enum tarsk_nvm_override {
    tarsk_nvm_override_none = 0,
    tarsk_nvm_override_spi_small,
    tarsk_nvm_override_spi_large,
    tarsk_nvm_override_microwire_small,
    tarsk_nvm_override_microwire_large
};

enum tarsk_bus_type {
    tarsk_bus_type_unknown = 0,
    tarsk_bus_type_pci,
    tarsk_bus_type_pcix,
    tarsk_bus_type_pci_express,
    tarsk_bus_type_reserved
};

// The values are plain ordinals and not rates: tarsk_bus_speed_66 is 2 and tarsk_bus_speed_2500 is
// 6. Code that needs a rate has to map them.
enum tarsk_bus_speed {
    tarsk_bus_speed_unknown = 0,
    tarsk_bus_speed_33,
    tarsk_bus_speed_66,
    tarsk_bus_speed_100,
    tarsk_bus_speed_120,
    tarsk_bus_speed_133,
    tarsk_bus_speed_2500,
    tarsk_bus_speed_5000,
    tarsk_bus_speed_reserved
};

// The PCI Express entries equal their lane count, so x4 is 4, but this stops after x8: the 32-bit
// and 64-bit widths are 9 and 10. A value may be used as a lane count only after the bus type has
// been checked.
enum tarsk_bus_width {
    tarsk_bus_width_unknown = 0,
    tarsk_bus_width_pcie_x1 = 1,
    tarsk_bus_width_pcie_x2 = 2,
    tarsk_bus_width_pcie_x4 = 4,
    tarsk_bus_width_pcie_x8 = 8,
    tarsk_bus_width_32 = 9,
    tarsk_bus_width_64 = 10,
    tarsk_bus_width_reserved = 11
};

// The first four values work as two bits, receive pause being 1 and transmit pause 2, so both
// together give 1 | 2 = 3, tarsk_fc_full. The default marker 0xFF lies outside that scheme and has
// to be replaced by a real mode before bits are tested. A zeroed record reads as tarsk_fc_none and
// not as the default marker.
enum tarsk_fc_mode {
    tarsk_fc_none = 0,
    tarsk_fc_rx_pause = 1,
    tarsk_fc_tx_pause = 2,
    tarsk_fc_full = 3,
    tarsk_fc_default = 0xFF
};

// Undefined is 0xFF here and not 0, so a zeroed record says not_ok. Code that wants to express
// that nothing has been measured must store the undefined value itself.
enum tarsk_1000t_rx_status {
    tarsk_1000t_rx_status_not_ok = 0,
    tarsk_1000t_rx_status_ok = 1,
    tarsk_1000t_rx_status_undefined = 0xFF
};

// As with the receiver status, zero is a real answer, normal polarity, and the unknown state has
// to be written explicitly as 0xFF.
enum tarsk_rev_polarity {
    tarsk_rev_polarity_normal = 0,
    tarsk_rev_polarity_reversed = 1,
    tarsk_rev_polarity_undefined = 0xFF
};

enum tarsk_ms_type { tarsk_ms_hw_default = 0, tarsk_ms_force_master, tarsk_ms_force_slave, tarsk_ms_auto };

enum tarsk_smart_speed { tarsk_smart_speed_default = 0, tarsk_smart_speed_on, tarsk_smart_speed_off };

enum tarsk_ffe_config { tarsk_ffe_config_enabled = 0, tarsk_ffe_config_active, tarsk_ffe_config_blocked };

// The zero value means disabled, so a zeroed family record starts without this feature;
// tarsk_ffe_config above works the other way round, its zero being enabled.
enum tarsk_dsp_config {
    tarsk_dsp_config_disabled = 0,
    tarsk_dsp_config_enabled,
    tarsk_dsp_config_activated,
    tarsk_dsp_config_undefined = 0xFF
};

enum tarsk_serdes_link_state {
    tarsk_serdes_link_down = 0,
    tarsk_serdes_link_autoneg_progress,
    tarsk_serdes_link_autoneg_complete,
    tarsk_serdes_link_forced_up
};

// Kinds of NVM blocks an image update keeps (bit values, combined as masks).
enum tarsk_nvm_block_type : UINT32 {
    // The fixed UINT32 base type is needed because 0x80000000 and 0xFFFFFFFF do not fit a signed
    // 32-bit integer. Each named kind from here to tarsk_block_user takes one bit, so kinds
    // combine by OR: the MAC address (1) with a pointer block (16) gives the mask 17. A new kind
    // needs a bit that is still free.
    tarsk_block_undefined = 0,
    tarsk_block_mac_address = 1,
    tarsk_block_alt_mac_address = 2,
    tarsk_block_fcoe_config = 4,
    tarsk_block_wol_config = 8,
    tarsk_block_pointer = 16,
    tarsk_block_general_config = 32,
    tarsk_block_preboot_data = 64,
    tarsk_block_iscsi_boot_config = 128,
    tarsk_block_flash_config = 256,
    tarsk_type_lan_core_module = 512,
    tarsk_type_san_mac = 1024,
    tarsk_type_alt_san_mac = 2048,
    tarsk_type_pxe_vlan = 4096,
    tarsk_block_user = 0x80000000u,
    // Sets all 32 bits, those without a name included, so a kind added later is selected by this
    // mask without any change to its users.
    tarsk_block_all = 0xFFFFFFFFu
};

// ---------------------------------------------------------------------------
// Operation tables (slot order is fixed; every operation takes the record
// first; a null slot means the operation is not provided)
// ---------------------------------------------------------------------------

struct tarsk_mac_operations {
    // The set-up routine slot of the MAC table. The PHY, NVM and mailbox tables open with a slot
    // of the same name and signature.
    INT32 (*init_params)(struct tarsk_hw*);
    INT32 (*id_led_init)(struct tarsk_hw*);
    INT32 (*blink_led)(struct tarsk_hw*);
    BOOLEAN (*check_mng_mode)(struct tarsk_hw*);
    INT32 (*check_for_link)(struct tarsk_hw*);
    INT32 (*cleanup_led)(struct tarsk_hw*);
    void (*clear_hw_cntrs)(struct tarsk_hw*);
    void (*clear_vfta)(struct tarsk_hw*);
    INT32 (*get_bus_info)(struct tarsk_hw*);
    void (*set_lan_id)(struct tarsk_hw*);
    INT32 (*get_link_up_info)(struct tarsk_hw*, UINT16* speed, UINT16* duplex);
    INT32 (*led_on)(struct tarsk_hw*);
    INT32 (*led_off)(struct tarsk_hw*);
    void (*update_mc_addr_list)(struct tarsk_hw*, UINT8* addresses, UINT32 count);
    INT32 (*reset_hw)(struct tarsk_hw*);
    INT32 (*init_hw)(struct tarsk_hw*);
    void (*shutdown_serdes)(struct tarsk_hw*);
    void (*power_up_serdes)(struct tarsk_hw*);
    INT32 (*setup_link)(struct tarsk_hw*);
    INT32 (*setup_physical_interface)(struct tarsk_hw*);
    INT32 (*setup_led)(struct tarsk_hw*);
    void (*write_vfta)(struct tarsk_hw*, UINT32 offset, UINT32 value);
    void (*config_collision_dist)(struct tarsk_hw*);
    int (*rar_set)(struct tarsk_hw*, UINT8* address, UINT32 index);
    INT32 (*read_mac_addr)(struct tarsk_hw*);
    INT32 (*validate_mdi_setting)(struct tarsk_hw*);
    void (*get_mac_addr)(struct tarsk_hw*, UINT8* address);
    INT32 (*set_obff_timer)(struct tarsk_hw*, UINT32 interval);
    INT32 (*get_thermal_sensor_data)(struct tarsk_hw*);
    INT32 (*init_thermal_sensor_thresh)(struct tarsk_hw*);
    // The mask is 16 bits wide because the synchronisation register holds two halves: jornak uses
    // the mask as given for software and shifted left by 16 for firmware. The same mask must later
    // go to release_swfw_sync, which clears just the bits it is handed.
    INT32 (*acquire_swfw_sync)(struct tarsk_hw*, UINT16 mask);
    // Returns nothing, so a release that could not be carried out is not reported to the caller.
    // In the jornak routine the bits then stay set, and later acquires of the same mask run into
    // their time limit.
    void (*release_swfw_sync)(struct tarsk_hw*, UINT16 mask);
};

struct tarsk_phy_operations {
    INT32 (*init_params)(struct tarsk_hw*);
    INT32 (*acquire)(struct tarsk_hw*);
    INT32 (*cfg_on_link_up)(struct tarsk_hw*);
    INT32 (*check_polarity)(struct tarsk_hw*);
    INT32 (*check_reset_block)(struct tarsk_hw*);
    INT32 (*commit)(struct tarsk_hw*);
    INT32 (*force_speed_duplex)(struct tarsk_hw*);
    // A zero answer does not prove that the configuration finished: the jornak routine logs a
    // time-out and still answers 0, so that initialisation can go on.
    INT32 (*get_cfg_done)(struct tarsk_hw*);
    INT32 (*get_cable_length)(struct tarsk_hw*);
    INT32 (*get_info)(struct tarsk_hw*);
    INT32 (*set_page)(struct tarsk_hw*, UINT16 page);
    INT32 (*read_reg)(struct tarsk_hw*, UINT32 offset, UINT16* data);
    INT32 (*read_reg_locked)(struct tarsk_hw*, UINT32 offset, UINT16* data);
    INT32 (*read_reg_page)(struct tarsk_hw*, UINT32 offset, UINT16* data);
    void (*release)(struct tarsk_hw*);
    INT32 (*reset)(struct tarsk_hw*);
    INT32 (*set_d0_lplu_state)(struct tarsk_hw*, BOOLEAN active);
    INT32 (*set_d3_lplu_state)(struct tarsk_hw*, BOOLEAN active);
    INT32 (*write_reg)(struct tarsk_hw*, UINT32 offset, UINT16 data);
    INT32 (*write_reg_locked)(struct tarsk_hw*, UINT32 offset, UINT16 data);
    INT32 (*write_reg_page)(struct tarsk_hw*, UINT32 offset, UINT16 data);
    void (*power_up)(struct tarsk_hw*);
    void (*power_down)(struct tarsk_hw*);
    INT32 (*read_i2c_byte)(struct tarsk_hw*, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
    INT32 (*write_i2c_byte)(struct tarsk_hw*, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
};

struct tarsk_nvm_operations {
    // The one NVM slot that the jornak function-pointer set-up replaces itself. The routine behind
    // it then fills the slots below, so it has to run before any of them is relied on.
    INT32 (*init_params)(struct tarsk_hw*);
    // A nonzero answer means the NVM was not claimed, and release must then not be called. After
    // success, every way out of the caller needs exactly one release, error paths included.
    INT32 (*acquire)(struct tarsk_hw*);
    // Offset and count are in 16-bit words, not bytes. On jornak parts with flash this slot
    // acquires and releases the NVM by itself for each chunk, so a caller that already holds it
    // would wait for its own bit until the time-out. Such callers use tarsk_read_nvm_eerd.
    INT32 (*read)(struct tarsk_hw*, UINT16 offset, UINT16 words, UINT16* data);
    void (*release)(struct tarsk_hw*);
    void (*reload)(struct tarsk_hw*);
    // With flash on jornak this recomputes the checksum word and then starts the copy of the
    // shadow RAM into flash. Words written through the write slot last beyond the shadow RAM only
    // after this call has succeeded.
    INT32 (*update)(struct tarsk_hw*);
    // Fills in the LED settings word and puts a usable default in place of a blank one, so a
    // caller need not check for 0x0000 or 0xFFFF after the jornak version.
    INT32 (*valid_led_default)(struct tarsk_hw*, UINT16* data);
    INT32 (*validate)(struct tarsk_hw*);
    INT32 (*write)(struct tarsk_hw*, UINT16 offset, UINT16 words, UINT16* data);
    // clang-format off
    INT32 (*get_protected_block_size)(struct tarsk_hw*, struct tarsk_nvm_protected_block* block, UINT16* eeprom_buffer,
                                      UINT32 eeprom_size);
    // clang-format on
    // clang-format off
    INT32 (*get_protected_blocks)(struct tarsk_hw*, struct tarsk_nvm_protected_block* blocks, UINT16* blocks_size,
                                  UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
    // clang-format on
    // clang-format off
    INT32 (*read_protected_blocks)(struct tarsk_hw*, struct tarsk_nvm_protected_block* blocks, UINT16 blocks_size,
                                   UINT16* eeprom_buffer, UINT32 eeprom_size);
    // clang-format on
    // clang-format off
    INT32 (*write_protected_blocks)(struct tarsk_hw*, struct tarsk_nvm_protected_block* blocks, UINT16 blocks_size,
                                    UINT16* eeprom_buffer, UINT32 eeprom_size);
    // clang-format on
};

struct tarsk_mbx_operations {
    INT32 (*init_params)(struct tarsk_hw*);
    INT32 (*read)(struct tarsk_hw*, UINT32* message, UINT16 size, UINT16 mbx_id);
    INT32 (*write)(struct tarsk_hw*, UINT32* message, UINT16 size, UINT16 mbx_id);
    INT32 (*read_posted)(struct tarsk_hw*, UINT32* message, UINT16 size, UINT16 mbx_id);
    INT32 (*write_posted)(struct tarsk_hw*, UINT32* message, UINT16 size, UINT16 mbx_id);
    INT32 (*check_for_msg)(struct tarsk_hw*, UINT16 mbx_id);
    INT32 (*check_for_ack)(struct tarsk_hw*, UINT16 mbx_id);
    INT32 (*check_for_rst)(struct tarsk_hw*, UINT16 mbx_id);
};

// ---------------------------------------------------------------------------
// Information records
// ---------------------------------------------------------------------------

struct tarsk_thermal_diode_data {
    UINT8 location;
    UINT8 temp;
    UINT8 caution_thresh;
    UINT8 max_op_thresh;
};

// Fixes the size of the sensor array; at four one-byte fields a sensor, three sensors take 12
// bytes.
#define TARSK_MAX_SENSORS 3

struct tarsk_thermal_sensor_data {
    struct tarsk_thermal_diode_data sensor[TARSK_MAX_SENSORS];
};

// 128 words of 32 bits give room for 4096 bits. A register count above 128 would index past the
// end of mta_shadow, so mta_reg_count has to stay within this number.
#define TARSK_MTA_SHADOW_WORDS 128

struct tarsk_mac_info {
    struct tarsk_mac_operations ops;
    UINT8 addr[6];
    UINT8 perm_addr[6];
    // Set before family code runs, since routines branch on it and compare it by order. It also
    // decides which member of dev_spec may be touched.
    enum tarsk_mac_type type;
    UINT32 collision_delta;
    UINT32 ledctl_default;
    UINT32 ledctl_mode1;
    UINT32 ledctl_mode2;
    UINT32 mc_filter_type;
    UINT32 tx_packet_delta;
    UINT32 txcw;
    UINT16 current_ifs_val;
    UINT16 ifs_max_val;
    UINT16 ifs_min_val;
    UINT16 ifs_ratio;
    UINT16 ifs_step_size;
    UINT16 mta_reg_count;
    UINT16 uta_reg_count;
    UINT32 mta_shadow[TARSK_MTA_SHADOW_WORDS];
    UINT16 rar_entry_count;
    UINT8 forced_speed_duplex;
    BOOLEAN adaptive_ifs;
    BOOLEAN has_fwsm;
    BOOLEAN arc_subsystem_valid;
    BOOLEAN asf_firmware_present;
    BOOLEAN autoneg;
    BOOLEAN autoneg_failed;
    BOOLEAN disable_hw_init_bits;
    BOOLEAN get_link_status;
    BOOLEAN in_ifs_mode;
    BOOLEAN report_tx_early;
    enum tarsk_serdes_link_state serdes_link_state;
    BOOLEAN serdes_has_link;
    BOOLEAN tx_pkt_filtering;
    BOOLEAN is_fpga;
    UINT32 max_frame_size;
    struct tarsk_thermal_sensor_data thermal_sensor_data;
};

struct tarsk_fc_info {
    UINT32 high_water;
    UINT32 low_water;
    UINT16 pause_time;
    UINT16 refresh_time;
    BOOLEAN send_xon;
    BOOLEAN strict_ieee;
    enum tarsk_fc_mode current_mode;
    // Kept apart from current_mode so that the mode asked for is still known when a different one
    // is in force.
    enum tarsk_fc_mode requested_mode;
};

struct tarsk_phy_info {
    struct tarsk_phy_operations ops;
    enum tarsk_phy_type type;
    enum tarsk_1000t_rx_status local_rx;
    enum tarsk_1000t_rx_status remote_rx;
    enum tarsk_ms_type ms_type;
    enum tarsk_ms_type original_ms_type;
    enum tarsk_rev_polarity cable_polarity;
    enum tarsk_smart_speed smart_speed;
    UINT32 addr;
    UINT32 id;
    UINT32 reset_delay_us;
    UINT32 revision;
    // Read when the LED default is chosen, although it sits in the PHY record; see
    // tarsk_valid_led_default_jornak.
    enum tarsk_media_type media_type;
    UINT16 autoneg_advertised;
    UINT16 autoneg_mask;
    UINT16 cable_length;
    UINT16 max_cable_length;
    UINT16 min_cable_length;
    UINT8 mdix;
    BOOLEAN disable_polarity_correction;
    BOOLEAN is_mdix;
    BOOLEAN polarity_correction;
    BOOLEAN reset_disable;
    BOOLEAN speed_downgraded;
    BOOLEAN autoneg_wait_to_complete;
};

struct tarsk_nvm_info {
    struct tarsk_nvm_operations ops;
    enum tarsk_nvm_type type;
    enum tarsk_nvm_override override;
    UINT32 flash_bank_size;
    UINT32 flash_base_addr;
    UINT32 semaphore_delay;
    // The size in 16-bit words. The jornak code uses it twice: as the upper bound of shadow-RAM
    // writes, where 0 refuses every write, and as the base of the semaphore's poll count, where 0
    // leaves a single poll. It must be set before the NVM is used, or both behave as for an empty
    // device.
    UINT16 word_size;
    UINT16 delay_usec;
    UINT16 address_bits;
    UINT16 opcode_bits;
    UINT16 page_size;
};

struct tarsk_bus_info {
    enum tarsk_bus_type type;
    enum tarsk_bus_speed speed;
    enum tarsk_bus_width width;
    UINT16 func;
    UINT16 pci_cmd_word;
};

// The 84 hardware statistics counters, in the order the statistics slots
// copy them out.
struct tarsk_hw_stats {
    UINT64 crcerrs, algnerrc, symerrs, rxerrc, mpc, scc, ecol, mcc, latecol, colc, dc, tncrs, sec, cexterr, rlec,
        xonrxc, xontxc, xoffrxc, xofftxc, fcruc, prc64, prc127, prc255, prc511, prc1023, prc1522, gprc, bprc, mprc,
        gptc, gorc, gotc, rnbc, ruc, rfc, roc, rjc, mgprc, mgpdc, mgptc, tor, tot, tpr, tpt, ptc64, ptc127, ptc255,
        ptc511, ptc1023, ptc1522, mptc, bptc, tsctc, tsctfc, iac, icrxptc, icrxatc, ictxptc, ictxatc, ictxqec, ictxqmtc,
        icrxdmtc, icrxoc, cbtmpc, htdpmc, cbrdpc, cbrmpc, rpthc, dbgc1, dbgc2, dbgc3, dbgc4, hgptc, htcbdpc, hgorc,
        hgotc, lenerrs, scvpc, hrmpc, doosync, o2bgptc, o2bspc, b2ospc, b2ogprc;
};
// 84 counters of 8 bytes make 672 bytes. The check catches a counter added or dropped without its
// partner change in the code that copies them by position; it cannot catch two counters that were
// swapped.
static_assert(sizeof(struct tarsk_hw_stats) == 84 * 8);

struct tarsk_mbx_stats {
    UINT32 msgs_tx;
    UINT32 msgs_rx;
    UINT32 acks;
    UINT32 reqs;
    UINT32 rsts;
};

struct tarsk_mbx_info {
    struct tarsk_mbx_operations ops;
    struct tarsk_mbx_stats stats;
    UINT32 timeout;
    UINT32 usec_delay;
    UINT16 size;
};

// The DHCP cookie the manageability firmware keeps in its RAM window.
#pragma pack(push, 1)
struct tarsk_host_mng_dhcp_cookie {
    // Packing keeps the layout free of padding: 4 + 1 + 1 + 2 + 4 + 2 + 1 + 1 bytes give 16. The
    // reserved fields hold the later ones at their offsets and must stay even though they carry no
    // value.
    UINT32 signature;
    UINT8 status;
    UINT8 reserved0;
    UINT16 vlan_id;
    UINT32 reserved1;
    UINT16 reserved2;
    UINT8 reserved3;
    UINT8 checksum;
};

// The header in front of every host-interface command.
struct tarsk_host_mng_command_header {
    UINT8 command_id;
    UINT8 checksum;
    UINT16 reserved1;
    UINT16 reserved2;
    UINT16 command_length;
};
#pragma pack(pop)
static_assert(sizeof(struct tarsk_host_mng_dhcp_cookie) == 16);
static_assert(sizeof(struct tarsk_host_mng_command_header) == 8);

// ---------------------------------------------------------------------------
// Per-family records
// ---------------------------------------------------------------------------

struct tarsk_dev_spec_fessaly {
    enum tarsk_dsp_config dsp_config;
    enum tarsk_ffe_config ffe_config;
    UINT32 tx_fifo_head;
    UINT32 tx_fifo_start;
    UINT32 tx_fifo_size;
    UINT16 dsp_reset_counter;
    UINT16 spd_default;
    BOOLEAN phy_init_script;
    BOOLEAN ttl_workaround;
};

struct tarsk_dev_spec_gorvinth {
    BOOLEAN dma_fairness;
};

struct tarsk_dev_spec_hallobrin {
    UINT32 tbi_compatibility;
    BOOLEAN dma_fairness;
    BOOLEAN init_phy_disabled;
};

struct tarsk_dev_spec_trelvish {
    BOOLEAN laa_is_present;
    UINT32 smb_counter;
    // The lock lives inside the dev_spec union, so it must be initialised after the family is
    // known, and writing through another member of the union would destroy it.
    HUX_SPIN_LOCK swflag_mutex;
};

struct tarsk_dev_spec_wendisar {
    BOOLEAN mdic_wa_enable;
};

// One cached NVM word with a mark for a changed value. The mark lets a writer tell changed words
// from those that merely mirror the NVM.
struct tarsk_shadow_ram {
    UINT16 value;
    BOOLEAN modified;
};

// With 2048 entries this array makes dornel8lan by far the largest member of the dev_spec union,
// so each hardware record carries its size whatever the family.
#define TARSK_SHADOW_RAM_WORDS 2048

struct tarsk_dev_spec_dornel8lan {
    BOOLEAN zolfen_lock_loss_workaround_enabled;
    struct tarsk_shadow_ram shadow_ram[TARSK_SHADOW_RAM_WORDS];
    HUX_SPIN_LOCK nvm_mutex;
    HUX_SPIN_LOCK swflag_mutex;
    BOOLEAN nvm_k1_enabled;
    BOOLEAN disable_k1_off;
    BOOLEAN eee_disable;
    UINT16 eee_lp_ability;
    BOOLEAN disable_pll_stop_in_k1;
    BOOLEAN disable_pll_stop_in_k1_giga;
    BOOLEAN phy_timing_recovery_workaround;
    // A flash cycle's preparation found the controller busy to the end of
    // its wait, and no preparation has found it free since.
    BOOLEAN flash_busy_timed_out;
};

// The Ethernet compliance byte of an SFP module, bit 0 first.
struct sfp_tarsk_flags {
    // The compiler decides how bit-fields are laid out in a byte; with the low bit first, the
    // value 0x08 sets tarsk_base_t. The size check below proves that the flags fill one byte, but
    // not their order.
    UINT8 tarsk_base_sx : 1;
    UINT8 tarsk_base_lx : 1;
    UINT8 tarsk_base_cx : 1;
    UINT8 tarsk_base_t : 1;
    UINT8 pelk_base_lx : 1;
    UINT8 pelk_base_fx : 1;
    UINT8 e10_base_bx10 : 1;
    UINT8 e10_base_px : 1;
};
static_assert(sizeof(struct sfp_tarsk_flags) == 1);

struct tarsk_dev_spec_yeskarn {
    BOOLEAN sgmii_active;
    BOOLEAN global_device_reset;
    BOOLEAN eee_disable;
    BOOLEAN module_plugged;
    // Permits one forced release of the hardware semaphore. tarsk_get_hw_semaphore_jornak clears
    // it before using that chance, so a record gets no second one unless some code sets the flag
    // again.
    BOOLEAN clear_semaphore_once;
    UINT32 mtu;
    struct sfp_tarsk_flags eth_flags;
    UINT8 media_port;
    BOOLEAN media_changed;
};

struct tarsk_dev_spec_vf {
    UINT32 vf_number;
    UINT32 v2p_mailbox;
};

// The members share one storage, so a write through one overwrites the others. The family named
// need not be that of the type itself: jornak code uses _yeskarn, because it builds on the yeskarn
// set-up and shares its fields.
union tarsk_dev_spec {
    struct tarsk_dev_spec_fessaly _fessaly;
    struct tarsk_dev_spec_gorvinth _gorvinth;
    struct tarsk_dev_spec_hallobrin _hallobrin;
    struct tarsk_dev_spec_trelvish _trelvish;
    struct tarsk_dev_spec_wendisar _wendisar;
    struct tarsk_dev_spec_dornel8lan dornel8lan;
    struct tarsk_dev_spec_yeskarn _yeskarn;
    struct tarsk_dev_spec_vf vf;
};

// ---------------------------------------------------------------------------
// The hardware record
// ---------------------------------------------------------------------------

struct tarsk_hw {
    void* back;            // the owning adapter (HUX_ADAPTER_HANDLE)
    UINT8* hw_addr;        // mapped register window
    UINT8* flash_address;  // mapped chipset flash-controller window
    unsigned long io_base; // I/O-port register window
    struct tarsk_mac_info mac;
    struct tarsk_fc_info fc;
    struct tarsk_phy_info phy;
    struct tarsk_nvm_info nvm;
    struct tarsk_bus_info bus;
    struct tarsk_mbx_info mbx;
    struct tarsk_host_mng_dhcp_cookie mng_cookie;
    union tarsk_dev_spec dev_spec;
    // This field, the two subsystem numbers and vendor_id answer words 0x0B to 0x0E of the on-die
    // NVM on jornak parts without flash. They must be filled before the NVM is read, or those
    // words come back as 0.
    UINT16 device_id;
    UINT16 subsystem_vendor_id;
    UINT16 subsystem_device_id;
    UINT16 vendor_id;
    UINT8 revision_id;
};

// ---------------------------------------------------------------------------
// NVM protected blocks, part-number and version records
// ---------------------------------------------------------------------------

struct tarsk_nvm_protected_block {
    UINT32 word_address;
    enum tarsk_nvm_block_type block_type;
    BOOLEAN pointer;
    UINT32 pointed_word_offset;
    UINT32 block_size;
    UINT16 word_mask;
    UINT16* buffer;
};

struct tarsk_pba {
    UINT16 word[2];
    UINT16* pba_block;
};

// tarsk_read_kalvetto_version writes just the three kalvetto fields and leaves the rest as they
// were, so the caller clears the record first if it means to look at the others.
struct tarsk_fw_version {
    UINT32 ipsomar_id;
    UINT16 eep_major;
    UINT16 eep_minor;
    UINT16 eep_build;
    // Taken from the upper six bits of a ten-bit version, so it reaches at most 63; the minor
    // number is the lower four bits and reaches at most 15.
    UINT8 kalvetto_major;
    UINT8 kalvetto_minor;
    UINT8 kalvetto_img_type;
    BOOLEAN or_valid;
    UINT16 or_major;
    UINT16 or_build;
    UINT16 or_patch;
};
