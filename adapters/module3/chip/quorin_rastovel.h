// The fourth 10-gigabit MAC generation: the discrete controller and its two
// variants embedded in a system-on-chip. Its NVM is read and written through
// firmware commands on a shadow RAM that the firmware commits to flash; its
// internal PHY and analog blocks are reached over a sideband bus, through a
// register pair or a firmware command; the embedded variants' internal PHY
// (KR, KX4, SFI/IXFI, SGMII) is followed by an outside copper PHY, a Marvell
// gigabit PHY or, on one fiber device, a retimer on the I2C bus.
#pragma once

#include "quorin_type.h"

// ---- firmware command records ------------------------------------------------------------
#pragma pack(push, 1)
struct quorin_hic_hdr2_req {
    UINT8 cmd;
    // The 16-bit length goes out high byte first: a length of 10 gives buf_lenh 0 and buf_lenl
    // 0x0A. The response swaps the two positions, so one set of accessors can't serve both
    // directions.
    UINT8 buf_lenh;
    UINT8 buf_lenl;
    UINT8 checksum;
};
struct quorin_hic_hdr2_rsp {
    UINT8 cmd;
    UINT8 buf_lenl;
    // The upper part of the length shares this byte with the status. Separate the two before
    // joining the length to buf_lenl, or status bits end up in the byte count.
    UINT8 buf_lenh_status;
    UINT8 checksum;
};
// Request and response are two views of the same four bytes. Once an answer is stored here the
// request is gone, and byte 1 means the high length in one view and the low length in the other,
// so read an answer through rsp only.
union quorin_hic_hdr2 {
    quorin_hic_hdr2_req req;
    quorin_hic_hdr2_rsp rsp;
};

// Shadow-RAM read (cmd 0x31) and write (cmd 0x33): address and length are
// byte counts, big-endian; the data word of a write is in host order.
struct quorin_hic_read_shadow_ram {
    quorin_hic_hdr2 hdr;
    // A byte address, so a 16-bit word's index is doubled first: word 0x1234 is byte 0x2468,
    // stored as 00 00 24 68. The doubling is why 32 bits are needed, as word 0xFFFF lies at
    // 0x1FFFE.
    UINT32 address;
    UINT16 length;
    UINT16 pad2;
    // Sits at byte 12 of the record: 4 of header, 4 of address, 2 of length, 2 of padding.
    UINT16 data;
    UINT16 pad3;
};
// Same layout as the read record, field for field; the command and the length in the header tell
// them apart.
struct quorin_hic_write_shadow_ram {
    quorin_hic_hdr2 hdr;
    UINT32 address;
    UINT16 length;
    UINT16 pad2;
    // Not swapped, unlike address and length above it. Converting this field as well would store
    // the word with its bytes reversed.
    UINT16 data;
    UINT16 pad3;
};

// The firmware-kept PHY token (cmd 0x0A); the answer comes back in byte 2.
struct quorin_hic_phy_token_req {
    quorin_hic_hdr hdr;
    // The token request has to name its port, because the header in front of it has no field for
    // one.
    UINT8 port_number;
    UINT8 command_type; // 0 request, 1 release
    UINT16 pad;
};

// A sideband register through the firmware (cmd 0x0B); address and data
// big-endian.
struct quorin_hic_internal_phy_req {
    quorin_hic_hdr hdr;
    UINT8 port_number;
    UINT8 command_type; // 0 read, 1 write
    // Sixteen bits are enough for the sideband registers listed below on both ports: the highest,
    // 0x591C, becomes 0x991C on port 1 and is stored as 99 1C. The record has no field for a
    // device type.
    UINT16 address;
    UINT16 rsv1;
    // Starts at byte 10, which is not a multiple of four. Without the one-byte packing the
    // compiler would move it to byte 12 and the record would no longer match the firmware's
    // layout.
    UINT32 write_data;
    UINT16 pad;
};
// Half the size of the request: 8 bytes against 16. If an answer lands in the request's buffer,
// read_data covers port_number, command_type and address, so take what is needed from those fields
// beforehand.
struct quorin_hic_internal_phy_resp {
    quorin_hic_hdr hdr;
    UINT32 read_data;
};

// Receive disable through the firmware (cmd 0xDE).
struct quorin_hic_disable_rxen {
    quorin_hic_hdr hdr;
    UINT8 port_number;
    UINT8 pad2;
    UINT16 pad3;
};
#pragma pack(pop)
// These checks stop the build if a field is added or the packing is lost. The trailing pads keep
// each record a whole number of 32-bit words, and a changed field must keep it so.
static_assert(sizeof(quorin_hic_hdr2) == 4);
static_assert(sizeof(quorin_hic_read_shadow_ram) == 16);
static_assert(sizeof(quorin_hic_write_shadow_ram) == 16);
static_assert(sizeof(quorin_hic_phy_token_req) == 8);
static_assert(sizeof(quorin_hic_internal_phy_req) == 16);
static_assert(sizeof(quorin_hic_internal_phy_resp) == 8);
static_assert(sizeof(quorin_hic_disable_rxen) == 8);

constexpr UINT8 QUORIN_FW_READ_SHADOW_RAM_CMD = 0x31;
// Counts the bytes after the header that carry meaning: 4 of address and 2 of length. The padding
// and the data field are left out, since a read sends no data.
constexpr UINT8 QUORIN_FW_READ_SHADOW_RAM_LEN = 0x6;
constexpr UINT8 QUORIN_FW_WRITE_SHADOW_RAM_CMD = 0x33;
// Four more than a read: address 4, length 2, pad2 2 and data 2 make 10. Only the closing pad3 is
// left out.
constexpr UINT8 QUORIN_FW_WRITE_SHADOW_RAM_LEN = 0xA;
constexpr UINT8 QUORIN_FW_SHADOW_RAM_DUMP_CMD = 0x36;
constexpr UINT8 QUORIN_FW_PHY_TOKEN_REQ_CMD = 0x0A;
// port_number and command_type; the two pad bytes are not counted.
constexpr UINT8 QUORIN_FW_PHY_TOKEN_REQ_LEN = 2;
constexpr UINT8 QUORIN_FW_INT_PHY_REQ_CMD = 0x0B;
// Port 1, command 1, address 2, rsv1 2 and write_data 4 make 10, without the final pad.
constexpr UINT8 QUORIN_FW_INT_PHY_REQ_LEN = 10;
constexpr UINT8 QUORIN_FW_DISABLE_RXEN_CMD = 0xDE;
// Just port_number. The three bytes behind it are padding.
constexpr UINT8 QUORIN_FW_DISABLE_RXEN_LEN = 0x1;
constexpr UINT8 QUORIN_FW_DEFAULT_CHECKSUM = 0xFF;
constexpr UINT8 QUORIN_FW_PHY_TOKEN_REQ = 0;
constexpr UINT8 QUORIN_FW_PHY_TOKEN_REL = 1;
// Shares the value 1 with QUORIN_FW_PHY_TOKEN_REL, but belongs to the answer and not to
// command_type. Success is therefore not zero here.
constexpr UINT8 QUORIN_FW_PHY_TOKEN_OK = 1;
constexpr UINT8 QUORIN_FW_PHY_TOKEN_RETRY = 0x80;
// Counted from 0x15800 this is 12 bytes in, the same offset as the data field of the read record.
// Moving that field would break the match.
constexpr UINT32 QUORIN_FW_FLEX_DATA = 0x1580C; // words read by a shadow-RAM read
// In the byte units of the records' length field this is 1024, or 04 00 in big-endian order. A
// span of 1300 words divides into 512, 512 and 276.
constexpr UINT32 QUORIN_HI_MAX_SR_WORDS = 512;
constexpr UINT32 QUORIN_PHY_TOKEN_ATTEMPTS = 999;

// The firmware PHY token bit of a semaphore mask.
constexpr UINT32 QUORIN_GSSR_TOKEN_SM = 0x40000000;

// ---- registers -----------------------------------------------------------------------------
constexpr UINT32 QUORIN_SB_CTL = 0x11144; // sideband control: address, device type; busy, error
constexpr UINT32 QUORIN_SB_DATA = 0x11148;
constexpr UINT32 QUORIN_SB_CTL_BUSY = 0x80000000;
constexpr UINT32 QUORIN_SB_CTL_RESP_MASK = 0x000C0000;
constexpr UINT32 QUORIN_SB_CTL_CODE_SHIFT = 20;
// Bits 20-27, brought down with the shift above: a control value of 0x01240000 gives code 0x12.
// Its response bits, masked with 0x000C0000, are then 0x00040000.
constexpr UINT32 QUORIN_SB_CTL_CODE_MASK = 0x0FF00000;
// Leaves bits 28-30 below the busy bit, so a device type must be 0 to 7. Type 2 becomes
// 0x20000000; a value of 8 would set the busy bit instead.
constexpr UINT32 QUORIN_SB_CTL_TARGET_SHIFT = 28;
constexpr UINT32 QUORIN_NW_MNG_IF_SEL = 0x11178;
constexpr UINT32 QUORIN_NW_MNG_IF_SEL_MDIO_ACT = 0x00000002;
constexpr UINT32 QUORIN_NW_MNG_IF_SEL_INT_PHY_MODE = 0x01000000; // KR in place of IXFI
constexpr UINT32 QUORIN_FUSES0_GROUP0 = 0x11158;                 // bits 6-7
// Covers two bits, so a nonzero test and an equality test differ: 0x40 passes the first and fails
// the second.
constexpr UINT32 QUORIN_FUSES0_300MHZ = 0x000000C0;
constexpr UINT32 QUORIN_ESDP_MUX = 0x00000002; // register 0x20, port 1
constexpr UINT32 QUORIN_EEE_CTRL = 0x43A0;
constexpr UINT32 QUORIN_DMACR = 0x2400;
constexpr UINT32 QUORIN_MAXFRS = 0x4268;

// Sideband registers (port 0's address; port 1 at + 0x4000).
constexpr UINT32 QUORIN_KRM_LINK_CTRL_1 = 0x420C;
constexpr UINT32 QUORIN_KRM_LINK_S1 = 0x4200;
constexpr UINT32 QUORIN_KRM_AN_CNTL_1 = 0x422C;
constexpr UINT32 QUORIN_KRM_LP_BASE_PAGE_HIGH = 0x436C;
constexpr UINT32 QUORIN_KRM_SGMII_CTRL = 0x42A0;
constexpr UINT32 QUORIN_KRM_PMD_FLX_MASK_ST20 = 0x5054;
constexpr UINT32 QUORIN_KRM_DSP_TXFFE_STATE_4 = 0x4634;
constexpr UINT32 QUORIN_KRM_DSP_TXFFE_STATE_5 = 0x4638;
constexpr UINT32 QUORIN_KRM_RX_TRN_LINKUP_CTRL = 0x4B00;
constexpr UINT32 QUORIN_KRM_PMD_DFX_BURNIN = 0x4E00;
constexpr UINT32 QUORIN_KRM_PORT_CAR_GEN_CTRL = 0x4010;
constexpr UINT32 QUORIN_KRM_TX_COEFF_CTRL_1 = 0x5520;
constexpr UINT32 QUORIN_KRM_AN_ABILITY = 0x5918;
constexpr UINT32 QUORIN_KRM_AN_LP_ABILITY = 0x591C;
// Use this address as it stands. Passing it through quorin_sb_port_reg would turn it into 0x404C
// on port 1.
constexpr UINT32 QUORIN_KX4_LINK_CNTL_1 = 0x4C; // device type 2, both ports
constexpr UINT32 QUORIN_SB_DEV_TYPE_KR = 0;
constexpr UINT32 QUORIN_SB_DEV_TYPE_KX4 = 2;

// Retimer and port expander.
constexpr UINT8 QUORIN_CS4227 = 0xBE;
// Above 0x7F like the retimer's address, so neither is a plain 7-bit I2C address; shifted right by
// one they are 0x70 and 0x5F.
constexpr UINT8 QUORIN_PE = 0xE0;
constexpr UINT8 QUORIN_PE_OUTPUT = 1;
constexpr UINT8 QUORIN_PE_CONFIG = 3;
// A mask within an 8-bit expander register. quorin_write_pe takes the whole byte, so read the
// register first and change this bit alone, or the other seven lines change too.
constexpr UINT8 QUORIN_PE_BIT1 = 0x2;
constexpr UINT16 QUORIN_CS4227_SCRATCH = 0x0002;
constexpr UINT16 QUORIN_CS4227_GLOBAL_ID_LSB = 0x0181;
constexpr UINT16 QUORIN_CS4227_EEPROM_STATUS = 0x5001;
constexpr UINT16 QUORIN_CS4227_RESET_PENDING = 0x1357;
constexpr UINT16 QUORIN_CS4227_RESET_COMPLETE = 0x5AA5;
constexpr UINT16 QUORIN_CS4227_LINE_SPARE22_MSB = 0x12AD;
constexpr UINT16 QUORIN_CS4227_LINE_SPARE24_LSB = 0x12B0;
// The host-side registers lie 0x800 above their line-side counterparts: 0x12AD and 0x1AAD, 0x12B0
// and 0x1AB0.
constexpr UINT16 QUORIN_CS4227_HOST_SPARE22_MSB = 0x1AAD;
constexpr UINT16 QUORIN_CS4227_HOST_SPARE24_LSB = 0x1AB0;
constexpr UINT32 QUORIN_CS4227_RETRIES = 15;

// ---- set-up -------------------------------------------------------------------------------
INT32 quorin_init_ops_Rastovel(quorin_hw* hw);
INT32 quorin_init_ops_RastovelEM(quorin_hw* hw);
INT32 quorin_init_ops_RastovelEM_x(quorin_hw* hw);
INT32 quorin_init_ops_RastovelEM_a(quorin_hw* hw);

// ---- NVM through the firmware -----------------------------------------------------------------
INT32 quorin_init_eeprom_params_Rastovel(quorin_hw* hw);
INT32 quorin_read_ee_hostif_data_Rastovel(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_ee_hostif_Rastovel(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_ee_hostif_buffer_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_write_ee_hostif_data_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 data);
INT32 quorin_write_ee_hostif_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 data);
INT32 quorin_write_ee_hostif_buffer_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_checksum_ptr_rastovel(quorin_hw* hw, UINT16 ptr, UINT16 size, UINT16* csum, UINT16* buffer,
                                   UINT32 buffer_size);
// There is no output pointer for the sum, so the return value has to serve for both sum and error.
// Test it for an error before narrowing it to 16 bits.
INT32 quorin_calc_checksum_Rastovel(quorin_hw* hw, UINT16* buffer, UINT32 buffer_size);
INT32 quorin_calc_eeprom_checksum_Rastovel(quorin_hw* hw);
INT32 quorin_validate_eeprom_checksum_Rastovel(quorin_hw* hw, UINT16* checksum_val);
INT32 quorin_update_eeprom_checksum_Rastovel(quorin_hw* hw);
// Writes stay in the shadow RAM until this commit. Bring the checksum up to date first, or the
// flash keeps words and a checksum that disagree.
INT32 quorin_update_flash_Rastovel(quorin_hw* hw);
INT32 quorin_get_protected_blocks_Rastovel(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_size,
                                           UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
// The table is const and its length comes back through rows, so read no entry beyond that count.
const quorin_eeprom_protected_block* quorin_protected_blocks_Rastovel(UINT16* rows);

// ---- sideband -------------------------------------------------------------------------------------
INT32 quorin_jessaril_wait(quorin_hw* hw, UINT32* ctrl);
INT32 quorin_read_jessaril_sb_reg_rastovel(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32* data);
INT32 quorin_write_jessaril_sb_reg_rastovel(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32 data);
INT32 quorin_read_jessaril_sb_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32* data);
INT32 quorin_write_jessaril_sb_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32 data);

// ---- synchronisation ----------------------------------------------------------------------------
INT32 quorin_get_phy_token(quorin_hw* hw);
// Pairs with a successful quorin_get_phy_token. The firmware keeps the token, so leaving out the
// release on an error path can hold up the next one to ask.
INT32 quorin_put_phy_token(quorin_hw* hw);
void quorin_set_mux(quorin_hw* hw, UINT8 state);
INT32 quorin_acquire_swfw_sync_Rastovelem(quorin_hw* hw, UINT32 mask);
// Reports nothing, so call it only after the acquire succeeded, and with the same mask; a
// differing mask would leave something held or give up something never taken.
void quorin_release_swfw_sync_Rastovelem(quorin_hw* hw, UINT32 mask);
INT32 quorin_acquire_swfw_sync_Rastovela(quorin_hw* hw, UINT32 mask);
void quorin_release_swfw_sync_Rastovela(quorin_hw* hw, UINT32 mask);

// ---- PHY identification, internal PHY, link (embedded variants) ----------------------------
INT32 quorin_init_phy_ops_Rastovelem(quorin_hw* hw);
INT32 quorin_identify_phy_rastovelem(quorin_hw* hw);
INT32 quorin_read_mng_if_sel_rastovelem(quorin_hw* hw);
quorin_media_type quorin_get_media_type_Rastovelem(quorin_hw* hw);
INT32 quorin_get_link_capabilities_Rastovelem(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg);
void quorin_init_mac_link_ops_Rastovelem(quorin_hw* hw);
INT32 quorin_supported_sfp_modules_Rastovelem(quorin_hw* hw, BOOLEAN* linear);
INT32 quorin_setup_sfp_modules_Rastovelem(quorin_hw* hw);
INT32 quorin_identify_sfp_module_Rastovelem(quorin_hw* hw);
INT32 quorin_setup_mac_link_sfp_rastovelem(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_mac_link_sfp_rastovela(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_mac_link_t_Rastovelem(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
// The return value and link_up answer different questions: whether the check worked, and whether
// there is a link. Look at the first before relying on speed or link_up.
INT32 quorin_check_link_t_Rastovelem(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                                     BOOLEAN link_up_wait_to_complete);
INT32 quorin_setup_sgmii(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_sgmii_m88(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_kr_rastovelem(quorin_hw* hw);
INT32 quorin_setup_kx4_rastovelem(quorin_hw* hw);
INT32 quorin_setup_internal_phy_t_rastovelem(quorin_hw* hw);
INT32 quorin_setup_kr_speed_rastovelem(quorin_hw* hw, quorin_link_speed speed);
INT32 quorin_setup_ixfi_rastovelem(quorin_hw* hw, quorin_link_speed speed);
INT32 quorin_setup_ixfi_rastovelem_x(quorin_hw* hw);
INT32 quorin_setup_sfi_rastovela(quorin_hw* hw, quorin_link_speed speed);
INT32 quorin_restart_an_internal_phy_rastovelem(quorin_hw* hw);
INT32 quorin_setup_phy_loopback_rastovelem(quorin_hw* hw);
UINT32 quorin_get_supported_physical_layer_Rastovelem(quorin_hw* hw);
// PHY registers are 16 bits wide here while the sideband functions move 32, so the two families
// are not interchangeable despite their like arguments.
INT32 quorin_read_phy_reg_rastovelem(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
INT32 quorin_write_phy_reg_rastovelem(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
INT32 quorin_read_phy_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
INT32 quorin_write_phy_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
INT32 quorin_read_phy_reg_mdi_22(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
INT32 quorin_write_phy_reg_mdi_22(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
void quorin_set_mdio_speed(quorin_hw* hw);
INT32 quorin_setup_fc_Rastovelem(quorin_hw* hw);
INT32 quorin_setup_fc_backplane_rastovelem_a(quorin_hw* hw);
INT32 quorin_setup_fc_fiber_rastovelem_a(quorin_hw* hw);
INT32 quorin_setup_fc_sgmii_rastovelem_a(quorin_hw* hw);
// The three autoneg functions return nothing and take only hw, so a caller can't learn of a
// failure from the call itself, unlike with the setup functions above.
void quorin_fc_autoneg_backplane_rastovelem_a(quorin_hw* hw);
void quorin_fc_autoneg_fiber_rastovelem_a(quorin_hw* hw);
void quorin_fc_autoneg_sgmii_rastovelem_a(quorin_hw* hw);

// ---- MAC reset, MDD, EEE, DMA coalescing, receive disable ---------------------------------
INT32 quorin_reset_hw_Rastovelem(quorin_hw* hw);
INT32 quorin_get_bus_info_Rastovelem(quorin_hw* hw);
void quorin_enable_mdd_Rastovel(quorin_hw* hw);
void quorin_disable_mdd_Rastovel(quorin_hw* hw);
// The pointer carries no length, so the caller must provide enough words, and clear them if stale
// bits would matter. One word has room for 32 functions; 64 need two.
void quorin_mdd_event_Rastovel(quorin_hw* hw, UINT32* vf_bitmap);
// Takes a function's number and not a mask, so a bitmap with several bits set needs one call per
// bit.
void quorin_restore_mdd_vf_Rastovel(quorin_hw* hw, UINT32 vf);
// vf is signed here but unsigned in the call above; a negative number must not be passed.
void quorin_set_ethertype_anti_spoofing_Rastovel(quorin_hw* hw, BOOLEAN enable, int vf);
void quorin_set_source_address_pruning_Rastovel(quorin_hw* hw, BOOLEAN enable, UINT32 pool);
INT32 quorin_setup_eee_Rastovel(quorin_hw* hw, BOOLEAN enable_eee);
INT32 quorin_enable_eee_rastovel(quorin_hw* hw);
INT32 quorin_disable_eee_rastovel(quorin_hw* hw);
INT32 quorin_dmac_config_Rastovel(quorin_hw* hw);
INT32 quorin_dmac_config_tcs_Rastovel(quorin_hw* hw);
INT32 quorin_dmac_update_tcs_Rastovel(quorin_hw* hw);
// Has no return value, so a caller that must know whether receiving stopped has to check for
// itself.
void quorin_disable_rx_rastovel(quorin_hw* hw);

// ---- outside PHYs and the retimer -----------------------------------------------------------
INT32 quorin_init_ext_t_rastovelem(quorin_hw* hw);
INT32 quorin_ext_phy_t_rastovelem_get_link(quorin_hw* hw, BOOLEAN* link_up);
INT32 quorin_get_lcd_t_rastovelem(quorin_hw* hw, quorin_link_speed* lcd_speed);
INT32 quorin_enter_lplu_t_rastovelem(quorin_hw* hw);
INT32 quorin_get_lasi_ext_t_rastovelem(quorin_hw* hw, BOOLEAN* lsc);
INT32 quorin_handle_lasi_ext_t_rastovelem(quorin_hw* hw);
INT32 quorin_enable_lasi_ext_t_rastovelem(quorin_hw* hw);
INT32 quorin_reset_phy_t_Rastovelem(quorin_hw* hw);
INT32 quorin_led_on_t_Rastovelem(quorin_hw* hw, UINT32 led_idx);
INT32 quorin_led_off_t_Rastovelem(quorin_hw* hw, UINT32 led_idx);
INT32 quorin_reset_phy_m88(quorin_hw* hw);
INT32 quorin_setup_m88(quorin_hw* hw);
INT32 quorin_read_cs4227(quorin_hw* hw, UINT16 reg, UINT16* value);
INT32 quorin_write_cs4227(quorin_hw* hw, UINT16 reg, UINT16 value);
INT32 quorin_read_pe(quorin_hw* hw, UINT8 reg, UINT8* value);
INT32 quorin_write_pe(quorin_hw* hw, UINT8 reg, UINT8 value);
INT32 quorin_reset_cs4227(quorin_hw* hw);
void quorin_check_cs4227(quorin_hw* hw);
void quorin_setup_mux_ctl(quorin_hw* hw);

// Internal: the sideband address of a port-0 register on this port.
inline UINT32 quorin_sb_port_reg(const quorin_hw* hw, UINT32 reg) {
    // On port 0 the address is unchanged; on port 1 0x420C becomes 0x820C. lan_id must be 0 or 1,
    // and the result must not be passed in again, as the offset would be added twice.
    return reg + 0x4000u * static_cast<UINT32>(hw->bus.lan_id);
}
