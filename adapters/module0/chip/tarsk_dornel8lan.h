// The chipset-integrated LAN controllers (MAC types tarsk_dornel8lan 19 to
// tarsk_fasker_tossivar 25): the NVM image kept in the platform's shared
// flash behind the chipset's flash controller, with its shadow RAM and bank
// commit; the MAC and PHY parameters, the software flag, resets and the PHY
// bring-up; link, K1, EEE, LPLU, jumbo frames, platform power management,
// suspend and resume.
#pragma once

#include "tarsk_hw.h"

// ---- registers of the chipset flash controller (window offsets) ---------------------------

#define TARSK_ICH_FLASH_GFPREG 0x0000u
// HSFSTS and HSFCTL are 16-bit halves of one dword at offset 4, status low and control high. The
// last type handles them as that dword, so its control bits move up by 16: FLCGO 0x0001 becomes
// 0x00010000. With its window at 0xE000, the dword lies at 0xE004 in register space.
#define TARSK_ICH_FLASH_HSFSTS 0x0004u
#define TARSK_ICH_FLASH_HSFCTL 0x0006u
#define TARSK_ICH_FLASH_FADDR 0x0008u
#define TARSK_ICH_FLASH_FDATA0 0x0010u
// Linear flash addresses have 24 bits, so one window reaches at most 16 MB. An address above
// 0xFFFFFF loses its high bits under this mask and wraps to a low one.
#define TARSK_ICH_FLASH_LINEAR_ADDR_MASK 0x00FFFFFFu
#define TARSK_ICH_FLASH_SECTOR_SIZE 4096u
#define TARSK_ICH_FLASH_GFPREG_BASE_MASK 0x1FFFu
#define TARSK_ICH_FLASH_CYCLE_REPEAT_COUNT 10
// Read, write and erase have separate limits, although the values are equal now, because
// tarsk_flash_cycle_dornel8lan takes its timeout from the caller. One kind of cycle can be tuned
// without touching the others.
#define TARSK_ICH_FLASH_READ_COMMAND_TIMEOUT 10000000u
#define TARSK_ICH_FLASH_WRITE_COMMAND_TIMEOUT 10000000u
#define TARSK_ICH_FLASH_ERASE_COMMAND_TIMEOUT 10000000u
#define TARSK_ICH_FLASH_CYCLE_INIT_POLLS 10000000u
// The window of the last type is in the register space.
#define TARSK_FASKER_TOSSIVAR_FLASH_OFFSET 0xE000u

// Flash status (bits 15:0) and control (bits 15:0, or 31:16 of the one
// dword of the last type).
#define TARSK_HSFSTS_FLCDONE 0x0001u
#define TARSK_HSFSTS_FLCERR 0x0002u
#define TARSK_HSFSTS_DAEL 0x0004u
// A two-bit code, not a size in bytes. A status of 0x4008 has the descriptor-valid bit set and
// gives (0x4008 & 0x0018) >> 3 = 1 as its erase-size code.
#define TARSK_HSFSTS_BERASESZ_MASK 0x0018u
#define TARSK_HSFSTS_BERASESZ_SHIFT 3
#define TARSK_HSFSTS_FLCINPROG 0x0020u
#define TARSK_HSFSTS_FLDESVALID 0x4000u
#define TARSK_HSFSTS_FLOCKDN 0x8000u
#define TARSK_HSFCTL_FLCGO 0x0001u
// The cycle codes below are already in position and need no shift. Clear this field before setting
// a new code: read is 0, so ORing it over an old write code 0x0004 would leave a write selected.
#define TARSK_HSFCTL_FLCYCLE_MASK 0x0006u
#define TARSK_HSFCTL_CYCLE_READ 0x0000u
#define TARSK_HSFCTL_CYCLE_WRITE 0x0004u
#define TARSK_HSFCTL_CYCLE_ERASE 0x0006u
// Two bits hold 0 to 3, so a four-byte transfer can't be entered as a plain 4: 4 << 8 is 0x0400,
// outside the mask.
#define TARSK_HSFCTL_FLDBCOUNT_MASK 0x0300u
#define TARSK_HSFCTL_FLDBCOUNT_SHIFT 8

// ---- MAC registers of the family ------------------------------------------------------------

#define TARSK_DORNEL_STRAP 0x0000Cu
#define TARSK_DORNEL_EXTCNF_SIZE 0x00F08u
#define TARSK_DORNEL_FEXTNVM 0x00028u
#define TARSK_DORNEL_FEXTNVM3 0x0003Cu
#define TARSK_DORNEL_FEXTNVM4 0x00024u
#define TARSK_DORNEL_FEXTNVM6 0x00010u
#define TARSK_DORNEL_PBA 0x01000u
#define TARSK_DORNEL_PBS 0x01008u
#define TARSK_DORNEL_PBECCSTS 0x0100Cu
#define TARSK_DORNEL_IOSFPC 0x00F28u
#define TARSK_DORNEL_PCIEANACFG 0x00F18u
#define TARSK_DORNEL_SVCR 0x000F0u
#define TARSK_DORNEL_SVT 0x000F4u
#define TARSK_DORNEL_LTRV 0x000F8u
#define TARSK_DORNEL_TIPG 0x00410u
#define TARSK_DORNEL_TXDCTL0 0x03828u
#define TARSK_DORNEL_TXDCTL1 0x03928u
#define TARSK_DORNEL_TARC0 0x03840u
#define TARSK_DORNEL_TARC1 0x03940u
#define TARSK_DORNEL_SHRAL_FASKER2 0x05438u // shared receive address 1 (entries from 1)
#define TARSK_DORNEL_FFLT_DBG 0x05F04u
#define TARSK_DORNEL_PCH_RAICC 0x05F50u
#define TARSK_DORNEL_ANA_BIAS 0x03004u
#define TARSK_DORNEL_PCI_LTR_MAX_SNOOP 0xA8u
#define TARSK_DORNEL_PCI_LTR_MAX_NOSNOOP 0xAAu

// EXTCNF_CTRL (0x0F00)
#define TARSK_EXTCNF_CTRL_LCD_WRITE_ENABLE 0x00000001u
#define TARSK_EXTCNF_CTRL_OEM_WRITE_ENABLE 0x00000008u
// The flag shares its register with the configuration pointer and the write-enable and gate bits,
// so taking or dropping it must write the other bits back as they were read.
#define TARSK_EXTCNF_CTRL_SWFLAG 0x00000020u
#define TARSK_EXTCNF_CTRL_GATE_PHY_CFG 0x00000080u
// A 12-bit pointer above the control bits. A register value of 0x01230020 gives pointer 0x123 with
// SWFLAG also set.
#define TARSK_EXTCNF_CTRL_EXT_CNF_POINTER_MASK 0x0FFF0000u
#define TARSK_EXTCNF_CTRL_EXT_CNF_POINTER_SHIFT 16
#define TARSK_EXTCNF_SIZE_EXT_PCIE_LENGTH_MASK 0x00FF0000u
#define TARSK_EXTCNF_SIZE_EXT_PCIE_LENGTH_SHIFT 16
// PHY_CTRL (0x0F10)
#define TARSK_PHY_CTRL_D0A_LPLU 0x00000002u
// The NOND0A bits cover power states other than D0a and are independent of the D0a bit, so a
// change for one state has to keep the bits of the other.
#define TARSK_PHY_CTRL_NOND0A_LPLU 0x00000004u
#define TARSK_PHY_CTRL_NOND0A_GBE_DISABLE 0x00000008u
#define TARSK_PHY_CTRL_GBE_DISABLE 0x00000040u
// FWSM
#define TARSK_FWSM_RSPCIPHY 0x00000040u
// Three bits, giving 0 to 7 after the shift. A register value of 0x0100 yields 2.
#define TARSK_FWSM_WLOCK_MAC_MASK 0x00000380u
#define TARSK_FWSM_WLOCK_MAC_SHIFT 7
// CTRL
#define TARSK_CTRL_LANPHYPC_OVERRIDE 0x00010000u
#define TARSK_CTRL_LANPHYPC_VALUE 0x00020000u
// CTRL_EXT
#define TARSK_CTRL_EXT_LPCD 0x00000004u
#define TARSK_CTRL_EXT_FORCE_SMBUS 0x00000800u
#define TARSK_CTRL_EXT_RO_DIS 0x00020000u
#define TARSK_CTRL_EXT_PHYPDEN 0x00100000u
// STATUS
#define TARSK_STATUS_LAN_INIT_DONE 0x00000200u
#define TARSK_STATUS_PHYRA 0x00000400u
// EECD of the first two types
#define TARSK_EECD_SEC1VAL_VALID_MASK 0x00000300u
#define TARSK_EECD_SEC1VAL 0x00400000u
// FEXTNVM
#define TARSK_FEXTNVM_SW_CONFIG 0x00000001u
// The same register has a second software-configuration bit, at bit 27 instead of bit 0, so the
// code has to choose between the two by MAC type.
#define TARSK_FEXTNVM_SW_CONFIG_FASKER 0x08000000u
// FEXTNVM3
#define TARSK_FEXTNVM3_PHY_CFG_COUNTER_MASK 0x0C000000u
// This is a value for the two-bit field above, not a flag. Clear the mask first: ORing it over an
// old 0x04000000 gives 0x0C000000, a different setting.
#define TARSK_FEXTNVM3_PHY_CFG_COUNTER_50MSEC 0x08000000u
// FEXTNVM6
#define TARSK_FEXTNVM6_REQ_PLL_CLK 0x00000100u
#define TARSK_FEXTNVM6_K1_OFF_ENABLE 0x80000000u
#define TARSK_FEXTNVM6_ENABLE_K1_ENTRY_CONDITION 0x00000200u

// ---- PHY registers of the family (page << 5 | register, register >> 5 << 21) ---------------

#define TARSK_BM_PHY_REG(page, reg) ((((reg)&0x1Fu) | (((page)&0xFFFFu) << 5) | (((reg) & ~0x1Fu) << 16)))
// The packing worked through for page 768, register 25: 768 << 5 is 0x6000, plus 0x19 gives
// 0x6019. The page takes bits 20:5, which is why register bits from 5 upward are moved to bit 21
// and above, clear of it.
#define TARSK_HV_OEM_BITS TARSK_BM_PHY_REG(768, 25)
#define TARSK_HV_SMB_ADDR TARSK_BM_PHY_REG(768, 26)
#define TARSK_HV_LED_CONFIG TARSK_BM_PHY_REG(768, 30)
#define TARSK_CV_SMB_CTRL TARSK_BM_PHY_REG(769, 23)
#define TARSK_HV_PM_CTRL TARSK_BM_PHY_REG(770, 17)
#define TARSK_HV_KMRN_MODE_CTRL TARSK_BM_PHY_REG(769, 16)
#define TARSK_HV_PORT_GEN_CFG TARSK_BM_PHY_REG(769, 17)
#define TARSK_HV_KMRN_FIFO_CTRLSTA TARSK_BM_PHY_REG(770, 16)
#define TARSK_HV_MUX_DATA_CTRL TARSK_BM_PHY_REG(776, 16)
#define TARSK_I217_LPI_GPIO_CTRL TARSK_BM_PHY_REG(772, 18)
#define TARSK_I82579_LPI_CTRL TARSK_BM_PHY_REG(772, 20)
#define TARSK_I217_MEMPWR TARSK_BM_PHY_REG(772, 26)
#define TARSK_I217_PLL_CLOCK_GATE_REG TARSK_BM_PHY_REG(772, 28)
#define TARSK_I217_CGFREG TARSK_BM_PHY_REG(772, 29)
#define TARSK_I217_INBAND_CTRL TARSK_BM_PHY_REG(770, 18)
// A register number above 31 uses the high part of the packing. 70 is 0x46: the low five bits give
// 6, the remaining 0x40 << 16 gives 0x400000, and page 800 gives 0x6400, so the result is
// 0x406406.
#define TARSK_I217_PROXY_CTRL TARSK_BM_PHY_REG(800, 70)
#define TARSK_I217_SxCTRL TARSK_BM_PHY_REG(769, 28)
#define TARSK_I82579_DFT_CTRL TARSK_BM_PHY_REG(769, 20)
#define TARSK_I82579_RX_CONFIG TARSK_BM_PHY_REG(776, 20)
#define TARSK_I82579_TX_PTR_GAP TARSK_BM_PHY_REG(776, 23)
// A bare register number without a page. It equals what the packing macro would give for page 0.
#define TARSK_I82578_ADDR_REG 29u
#define TARSK_HV_KMRN_DIAG TARSK_BM_PHY_REG(770, 19)
#define TARSK_HV_FC_PAUSE TARSK_BM_PHY_REG(769, 27)
#define TARSK_HV_VR_CTRL TARSK_BM_PHY_REG(776, 18)
// An EMI access takes two PHY operations, the address here and then the data through the next
// register. Another user coming in between would redirect the second one, so the pair must run
// under one hold of the PHY.
#define TARSK_PHY_EMI_ADDR 0x10u
#define TARSK_PHY_EMI_DATA 0x11u

// ---- 5.105: NVM in shared flash ---------------------------------------------------------------

INT32 tarsk_init_nvm_params_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_acquire_nvm_dornel8lan(struct tarsk_hw* hw);
void tarsk_release_nvm_dornel8lan(struct tarsk_hw* hw);
// Offset and count are in 16-bit words, and data must have room for the given number of words. The
// tossivar variant has the same signature, so one function pointer can hold either.
INT32 tarsk_read_nvm_dornel8lan(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_read_nvm_tossivar(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_write_nvm_dornel8lan(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_validate_nvm_checksum_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum_tossivar(struct tarsk_hw* hw);
INT32 tarsk_valid_led_default_dornel8lan(struct tarsk_hw* hw, UINT16* data);
// The bank number comes back through the pointer and the return value is a status, so check the
// status before using the bank.
INT32 tarsk_valid_nvm_bank_detect_dornel8lan(struct tarsk_hw* hw, UINT32* bank);

INT32 tarsk_flash_cycle_init_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_flash_cycle_dornel8lan(struct tarsk_hw* hw, UINT32 timeout);
// The result is a UINT16, so size can ask for one or two bytes at most. Four-byte reads have their
// own function with a UINT32 result, and the write functions are split the same way.
INT32 tarsk_read_flash_data_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 size, UINT16* data);
INT32 tarsk_read_flash_byte_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8* data);
INT32 tarsk_read_flash_word_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_read_flash_data32_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32* data);
INT32 tarsk_read_flash_dword_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32* data);
INT32 tarsk_write_flash_data_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 size, UINT16 data);
INT32 tarsk_write_flash_byte_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 data);
INT32 tarsk_write_flash_word_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_write_flash_data32_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32 data);
// Programming flash can only turn ones into zeros, so repeating the same byte leaves the same
// value. A different value needs an erase first: 0xA5 written over 0x5A would leave 0x00.
INT32 tarsk_retry_write_flash_byte_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 byte);
INT32 tarsk_retry_write_flash_dword_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32 dword);
// Takes a bank number, unlike the read and write functions above, which take a flash offset.
INT32 tarsk_erase_flash_bank_dornel8lan(struct tarsk_hw* hw, UINT32 bank);

// ---- 5.106: set-up, reset and PHY bring-up ------------------------------------------------------

void tarsk_init_function_pointers_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_faskerlan(struct tarsk_hw* hw);
// Taking the flag can fail and returns a status, while releasing it returns nothing. Touch what
// the flag guards only after success, and match each successful acquire with one release.
INT32 tarsk_acquire_swflag_dornel8lan(struct tarsk_hw* hw);
void tarsk_release_swflag_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_check_reset_block_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_reset_hw_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_init_hw_dornel8lan(struct tarsk_hw* hw);
void tarsk_initialize_hw_bits_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_phy_hw_reset_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_post_phy_reset_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_get_cfg_done_dornel8lan(struct tarsk_hw* hw);
void tarsk_lan_init_done_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_sw_lcd_config_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_oem_bits_config_dornel8lan(struct tarsk_hw* hw, BOOLEAN d0_state);
INT32 tarsk_write_smbus_addr(struct tarsk_hw* hw);
void tarsk_gate_hw_phy_config_dornel8lan(struct tarsk_hw* hw, BOOLEAN gate);
void tarsk_toggle_lanphypc_fasker_zabbet(struct tarsk_hw* hw);
BOOLEAN tarsk_phy_is_accessible_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_init_phy_workarounds_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_skallen_phy_workarounds_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_skallen_phy_tuning_workaround_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_skallen_phy_powerdown_workaround_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_plovin_phy_workarounds_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_set_mdio_slow_mode_skallen(struct tarsk_hw* hw);
// One routine serves both directions: with read set, data receives the value, otherwise it
// supplies it. As the suffix says, the caller already holds the PHY lock, which keeps the address
// and data steps together.
INT32 __tarsk_access_emi_reg_locked(struct tarsk_hw* hw, UINT16 address, UINT16* data, BOOLEAN read);
INT32 tarsk_read_emi_reg_locked(struct tarsk_hw* hw, UINT16 address, UINT16* data);
INT32 tarsk_write_emi_reg_locked(struct tarsk_hw* hw, UINT16 address, UINT16 data);
void tarsk_clear_hw_cntrs_dornel8lan(struct tarsk_hw* hw);
int tarsk_rar_set_fasker2lan(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
int tarsk_rar_set_fasker_zabbet(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
// mc_addr_count counts addresses, not bytes. At six bytes an address, packed back to back, a count
// of 3 covers 18 bytes of the list.
void tarsk_update_mc_addr_list_fasker2lan(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count);
void tarsk_copy_rx_addrs_to_phy_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_get_bus_info_dornel8lan(struct tarsk_hw* hw);
BOOLEAN tarsk_check_mng_mode_dornel8lan(struct tarsk_hw* hw);
BOOLEAN tarsk_check_mng_mode_faskerlan(struct tarsk_hw* hw);
void tarsk_power_down_phy_copper_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_id_led_init_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_setup_led_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_cleanup_led_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_led_on_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_led_off_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_led_on_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_led_off_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_cleanup_led_dornel8lan(struct tarsk_hw* hw);
void tarsk_set_zolfen_lock_loss_workaround_dornel8lan(struct tarsk_hw* hw, BOOLEAN state);
BOOLEAN tarsk_get_zolfen_lock_loss_workaround_dornel8lan(struct tarsk_hw* hw);

// ---- 5.107: link, K1, EEE, LPLU and power management ----------------------------------------------

INT32 tarsk_setup_link_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_fasker_zabbet(struct tarsk_hw* hw);
INT32 tarsk_check_for_copper_link_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_get_link_up_info_dornel8lan(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
INT32 tarsk_configure_k1_dornel8lan(struct tarsk_hw* hw, BOOLEAN k1_enable);
INT32 tarsk_k1_gig_workaround_skallen(struct tarsk_hw* hw, BOOLEAN link);
INT32 tarsk_k1_workaround_zabbet_lp(struct tarsk_hw* hw, BOOLEAN link);
INT32 tarsk_k1_workaround_plovin(struct tarsk_hw* hw);
INT32 tarsk_set_eee_faskerlan(struct tarsk_hw* hw);
INT32 tarsk_set_lplu_state_faskerlan(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d0_lplu_state_dornel8lan(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d3_lplu_state_dornel8lan(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_zolfen_lock_loss_workaround_dornel8lan(struct tarsk_hw* hw);
void tarsk_gig_downshift_workaround_dornel8lan(struct tarsk_hw* hw);
void tarsk_hestrel3_phy_powerdown_workaround_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_plovin_jumbo_workaround_dornel8lan(struct tarsk_hw* hw, BOOLEAN enable);
// The [6] is not enforced, since an array parameter is a pointer in C. The caller must supply six
// readable bytes, and sizeof on it gives the pointer's size.
UINT32 tarsk_calc_rx_da_crc(UINT8 mac[6]);
void tarsk_phy_timing_recovery_workaround_plovin(struct tarsk_hw* hw);
INT32 tarsk_platform_pm_fasker_zabbet(struct tarsk_hw* hw, BOOLEAN link);
INT32 tarsk_set_obff_timer_fasker_zabbet(struct tarsk_hw* hw, UINT32 itr);
// Raw LTR values can't be compared directly, because bits 12:10 scale the low ten bits by powers
// of 32. 0x1001 is 1 << 20 = 1048576 ns, yet the smaller-looking 0x0FFF is 1023 << 15 = 33521664
// ns. The largest, 1023 << 25, needs more than 32 bits, hence the UINT64.
UINT64 tarsk_ltr2ns(UINT16 ltr);
// Suspend returns nothing, so a caller learns of no failure here, whereas the resume counterpart
// returns a status that can be checked.
void tarsk_suspend_workarounds_dornel8lan(struct tarsk_hw* hw);
INT32 tarsk_resume_workarounds_faskerlan(struct tarsk_hw* hw);
