// The third 10-gigabit MAC generation.
#include "quorin_pendrow.h"

#include <array>

#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_mbx.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace quorin_pendrow {

// One value serves as the multicast, VLAN filter, receive-address, receive-queue and
// transmit-queue size alike, so changing it changes all five in quorin_init_ops_Pendrow, and also
// the receive-address count that a reset restores.
constexpr UINT32 kTableSizes = 128;
constexpr UINT32 kRxPbSize = 384;
constexpr UINT32 kSemaphorePolls = 2000;
constexpr UINT32 kSyncAttempts = 200;
constexpr UINT32 kFlashPolls = 20000;
// The highest valid index, not a count: the LED routines accept 0 to 3, one for each byte of the
// 32-bit LED control register.
constexpr UINT32 kMaxLed = 3;
constexpr UINT32 kMaccBlinkBits = 0x00070001; // bits 0, 16, 17, 18
// These three values describe one LED's byte and are shifted by 8 * index before use.
constexpr UINT32 kLedModeMask = 0x0F;
constexpr UINT32 kLedBlink = 0x80;
constexpr UINT32 kLedModeLinkActive = 0x4;

using Block = quorin_eeprom_protected_block;
// An offset can appear in more than one row under different types (0x0006, 0x0009 and 0x000A do),
// so a row is identified by offset and type together. The array length is written out, so it has
// to grow with the rows; a length larger than the list would add zeroed rows.
constexpr std::array<Block, 20> kProtectedBlocks = {{
    {0x0007, quorin_type_wol_config, TRUE, 0x1, 1, 0x0100, nullptr},
    {0x0008, quorin_type_wol_config, TRUE, 0x1, 1, 0x0100, nullptr},
    {0x0009, quorin_type_mac_address, TRUE, 0x1, 3, 0xFFFF, nullptr},
    {0x000A, quorin_type_mac_address, TRUE, 0x1, 3, 0xFFFF, nullptr},
    {0x0009, quorin_type_lan_core_module, TRUE, 0x0, 0, 0xFFFF, nullptr},
    {0x000A, quorin_type_lan_core_module, TRUE, 0x0, 0, 0xFFFF, nullptr},
    {0x0017, quorin_type_iscsi_boot_cfg, TRUE, 0x0, 0, 0xFFFF, nullptr},
    {0x0028, quorin_type_alt_san_mac, TRUE, 0x0, 6, 0xFFFF, nullptr},
    {0x0027, quorin_type_san_mac, TRUE, 0x0, 8, 0xFFFF, nullptr},
    {0x0030, quorin_type_preboot_data, FALSE, 0x0, 2, 0xFFFF, nullptr},
    {0x0033, quorin_type_preboot_data, FALSE, 0x0, 3, 0xFFFF, nullptr},
    {0x0037, quorin_type_alt_mac_addr, TRUE, 0x0, 6, 0xFFFF, nullptr},
    {0x0038, quorin_type_general_config, FALSE, 0x0, 1, 0x0003, nullptr},
    {0x0006, quorin_type_flash_config, TRUE, 0x7, 1, 0x2000, nullptr},
    {0x0000, quorin_type_flash_config, FALSE, 0x0, 1, 0x0700, nullptr},
    {0x0004, quorin_type_pointer, FALSE, 0x0, 1, 0xFFFF, nullptr},
    {0x000F, quorin_type_pointer, FALSE, 0x0, 1, 0xFFFF, nullptr},
    {0x0005, quorin_type_pointer, FALSE, 0x0, 1, 0xFFFF, nullptr},
    {0x0006, quorin_type_general_config, TRUE, 0x11, 3, 0xFFFF, nullptr},
    {0x0020, quorin_type_pxe_vlan, TRUE, 0x0, 0, 0xFFFF, nullptr},
}};

// The offsets of these three registers come from the table in the hardware record, so hw->mvals
// must be set before any semaphore or NVM routine below runs.
UINT32 swsm_reg(const quorin_hw* hw) { return quorin_mval(hw, QUORIN_MV_SW_SEMAPHORE); }
UINT32 sync_reg(const quorin_hw* hw) { return quorin_mval(hw, QUORIN_MV_SW_FW_SYNC); }
UINT32 eec_reg(const quorin_hw* hw) { return quorin_mval(hw, QUORIN_MV_NVM_CONTROL); }

// The firmware and hardware bits that must also be clear for a mask.
UINT32 firmware_bits(UINT32 mask) {
    // Moves software bits 0-3 up to bits 5-8 and bits 11-12 up to bits 13-14. For example, mask
    // 0x0002 gives 0x0040 and mask 0x0800 gives 0x2000. The NVM resource also brings in the flash
    // bit, which has no software counterpart in this shift.
    UINT32 bits = (mask & 0xF) << 5 | (mask & 0x1800) << 2;
    if (mask & QUORIN_GSSR_NVM_SM)
        bits |= QUORIN_GSSR_FLASH_SM;
    return bits;
}

// When no read routine is installed *value is left untouched, so callers set it to 0 beforehand.
INT32 phy_read(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16* value) {
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, dev, value) : QUORIN_NOT_IMPLEMENTED;
}

bool second_port(quorin_hw* hw) { return (quorin_rd32(hw, QUORIN_STATUS) & QUORIN_STATUS_LAN_ID_1) != 0; }

// Runs an NVM access under the NVM semaphore, released on every path.
template <typename Access> INT32 under_nvm_semaphore(quorin_hw* hw, Access access) {
    // The semaphore does not nest: quorin_acquire_swfw_sync_Pendrow waits while its own software
    // bit is set. Code that already holds the NVM semaphore must therefore call the generic
    // accessors directly instead of coming through here.
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    const INT32 status = access();
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return status;
}

} // namespace quorin_pendrow

// Returns the shared constant table itself, so the caller neither frees nor changes it. The row
// count is optional and is skipped for a null pointer.
const quorin_eeprom_protected_block* quorin_protected_blocks_Pendrow(UINT16* rows) {
    if (rows != nullptr)
        *rows = static_cast<UINT16>(quorin_pendrow::kProtectedBlocks.size());
    return quorin_pendrow::kProtectedBlocks.data();
}

// ---- set-up ----------------------------------------------------------------------------

INT32 quorin_init_ops_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    (void)quorin_init_phy_ops_generic(hw);
    // The generic operations go in first so that the assignments below replace them. The status is
    // only returned at the end; a failure here does not stop the rest of the table from being
    // filled.
    const INT32 status = quorin_init_ops_generic(hw);
    // Has to be known before the link set-up call is chosen further down; the reset, link
    // capability and flash polling code also depend on it.
    hw->mac.is_fpga = hw->device_id == 0xF0C2 ? TRUE : FALSE;

    quorin_eeprom_operations& ee = hw->eeprom.ops;
    ee.init_params = quorin_init_eeprom_params_Pendrow;
    ee.read = quorin_read_eerd_Pendrow;
    ee.read_buffer = quorin_read_eerd_buffer_Pendrow;
    ee.write = quorin_write_eewr_Pendrow;
    ee.write_buffer = quorin_write_eewr_buffer_Pendrow;
    ee.update_checksum = quorin_update_eeprom_checksum_Pendrow;
    ee.validate_checksum = quorin_validate_eeprom_checksum_Pendrow;
    ee.calc_checksum = quorin_calc_eeprom_checksum_Pendrow;
    ee.get_protected_blocks = quorin_get_protected_blocks_Pendrow;

    hw->phy.ops.init = quorin_init_phy_ops_generic;
    // A null entry marks an operation this generation does not provide, replacing whatever the
    // generic set-up installed.
    hw->phy.ops.reset = nullptr;
    hw->phy.ops.set_phy_power = quorin_set_copper_phy_power;

    quorin_mac_operations& mac = hw->mac.ops;
    mac.reset_hw = quorin_reset_hw_Pendrow;
    mac.start_hw = quorin_start_hw_Pendrow;
    mac.get_media_type = quorin_get_media_type_Pendrow;
    mac.get_supported_physical_layer = quorin_get_supported_physical_layer_Pendrow;
    mac.get_link_capabilities = quorin_get_link_capabilities_Pendrow;
    // On the FPGA device the entry stays as the generic set-up left it, because the Pendrow
    // routine hands link set-up to the PHY.
    if (!hw->mac.is_fpga)
        mac.setup_link = quorin_setup_mac_link_Pendrow;
    mac.acquire_swfw_sync = quorin_acquire_swfw_sync_Pendrow;
    mac.release_swfw_sync = quorin_release_swfw_sync_Pendrow;
    mac.init_swfw_sync = quorin_init_swfw_sync_Pendrow;
    mac.blink_led_start = quorin_blink_led_start_Pendrow;
    mac.blink_led_stop = quorin_blink_led_stop_Pendrow;
    mac.get_thermal_sensor_data = quorin_get_thermal_sensor_data_Pendrow;
    mac.init_thermal_sensor_thresh = quorin_init_thermal_sensor_thresh_Pendrow;
    mac.read_analog_reg8 = nullptr;
    mac.write_analog_reg8 = nullptr;

    mac.enable_relaxed_ordering = quorin_enable_relaxed_ordering_gen2;
    mac.get_san_mac_addr = quorin_get_san_mac_addr_generic;
    mac.set_san_mac_addr = quorin_set_san_mac_addr_generic;
    mac.get_device_caps = quorin_get_device_caps_generic;
    mac.get_wwn_prefix = quorin_get_wwn_prefix_generic;
    mac.get_fcoe_boot_status = quorin_get_fcoe_boot_status_generic;
    mac.disable_sec_rx_path = quorin_disable_sec_rx_path_generic;
    mac.enable_sec_rx_path = quorin_enable_sec_rx_path_generic;
    mac.set_vmdq = quorin_set_vmdq_generic;
    mac.set_vmdq_san_mac = quorin_set_vmdq_san_mac_generic;
    mac.clear_vmdq = quorin_clear_vmdq_generic;
    mac.insert_mac_addr = quorin_insert_mac_addr_generic;
    mac.set_vfta = quorin_set_vfta_generic;
    mac.set_vlvf = quorin_set_vlvf_generic;
    mac.clear_vfta = quorin_clear_vfta_generic;
    mac.init_uta_tables = quorin_init_uta_tables_generic;
    mac.set_mac_anti_spoofing = quorin_set_mac_anti_spoofing;
    mac.set_vlan_anti_spoofing = quorin_set_vlan_anti_spoofing;
    mac.setup_rxpba = quorin_set_rxpba_generic;
    mac.check_link = quorin_check_mac_link_generic;
    mac.bypass_rw = quorin_bypass_rw_generic;
    mac.bypass_valid_rd = quorin_bypass_valid_rd_generic;
    mac.bypass_set = quorin_bypass_set_generic;
    mac.bypass_rd_eep = quorin_bypass_rd_eep_generic;
    mac.set_fw_drv_ver = quorin_set_fw_drv_ver_generic;
    mac.get_rtrup2tc = quorin_dcb_get_rtrup2tc_generic;

    hw->mbx.ops.init_params = quorin_init_mbx_params_pf;

    hw->mac.mcft_size = quorin_pendrow::kTableSizes;
    hw->mac.vft_size = quorin_pendrow::kTableSizes;
    hw->mac.num_rar_entries = quorin_pendrow::kTableSizes;
    hw->mac.rx_pb_size = quorin_pendrow::kRxPbSize;
    hw->mac.max_rx_queues = quorin_pendrow::kTableSizes;
    hw->mac.max_tx_queues = quorin_pendrow::kTableSizes;
    hw->mac.rar_highwater = 1;
    hw->mac.max_msix_vectors = quorin_get_pcie_msix_count_generic(hw);
    // Any nonzero mode field in the firmware mode register counts as a running management
    // subsystem.
    hw->mac.arc_subsystem_valid = (quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_FW_MODE)) & QUORIN_FWSM_MODE_MASK) != 0;
    return status;
}

// ---- semaphores -----------------------------------------------------------------------------

INT32 quorin_get_swfw_sync_semaphore(quorin_hw* hw) {
    QUORIN_TRACE();
    // Two locks are taken in a fixed order: SMBI first, between drivers, then REGSMP, which guards
    // the sync register. Each is polled up to 2000 times with 50 microseconds between reads, about
    // 100 ms per lock, so a call can spin for roughly 200 ms before it fails.
    if (hw->mac.debug_mode != 1) {
        bool taken = false;
        for (UINT32 i = 0; i < quorin_pendrow::kSemaphorePolls; ++i) {
            // The read that finds SMBI clear takes it.
            if ((quorin_rd32(hw, quorin_pendrow::swsm_reg(hw)) & QUORIN_SWSM_SMBI) == 0) {
                taken = true;
                break;
            }
            quorin_udelay(50);
        }
        if (!taken) {
            QUORIN_DEBUG("%s: Software semaphore SMBI between device drivers not granted.\n\n", __func__);
            return QUORIN_ERR_NVM;
        }
    }
    for (UINT32 i = 0; i < quorin_pendrow::kSemaphorePolls; ++i) {
        // As with SMBI, the read that finds the bit clear is itself the take; no write follows it.
        // An additional read of this register is therefore not a harmless peek.
        if ((quorin_rd32(hw, quorin_pendrow::sync_reg(hw)) & QUORIN_SWFW_REGSMP) == 0)
            return QUORIN_SUCCESS;
        quorin_udelay(50);
    }
    QUORIN_DEBUG("%s: REGSMP Software NVM semaphore not granted.\n\n", __func__);
    // SMBI was taken above, so it must be handed back before the failure is reported, or other
    // drivers would stay locked out.
    quorin_release_swfw_sync_semaphore(hw);
    return QUORIN_ERR_NVM;
}

void quorin_release_swfw_sync_semaphore(quorin_hw* hw) {
    QUORIN_TRACE();
    // Releases in the reverse order of taking: REGSMP first, then SMBI. Only the lock bit is
    // cleared; the resource bits in the same register are written back as read, so ownership
    // recorded there survives.
    quorin_wr32(hw, quorin_pendrow::sync_reg(hw), quorin_rd32(hw, quorin_pendrow::sync_reg(hw)) & ~QUORIN_SWFW_REGSMP);
    if (!hw->mac.debug_mode)
        quorin_wr32(hw, quorin_pendrow::swsm_reg(hw),
                    quorin_rd32(hw, quorin_pendrow::swsm_reg(hw)) & ~QUORIN_SWSM_SMBI);
    // Pushes the writes out to the device before returning, so that a waiting party sees the locks
    // free without delay.
    quorin_flush(hw);
}

// Claims resources by setting their software bits in the sync register. The hardware semaphore
// pair is held only for the short check and update of that register; the software bit is what
// keeps the resource afterwards, until quorin_release_swfw_sync_Pendrow clears it.
INT32 quorin_acquire_swfw_sync_Pendrow(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    const UINT32 swmask = mask & QUORIN_GSSR_SW_MASK;
    const UINT32 fwmask = quorin_pendrow::firmware_bits(mask);
    // 200 attempts with a 5 ms sleep after each busy one give other holders about one second, plus
    // any time spent polling for the semaphore.
    for (UINT32 attempt = 0; attempt < quorin_pendrow::kSyncAttempts; ++attempt) {
        if (quorin_get_swfw_sync_semaphore(hw) != QUORIN_SUCCESS)
            return QUORIN_ERR_SWFW_SYNC;
        const UINT32 sync = quorin_rd32(hw, quorin_pendrow::sync_reg(hw));
        // Both sides must be free. For mask 0x0002 the firmware bits include 0x0040, so a sync
        // value of 0x0040 counts as busy although no software bit is set. Only the software bits
        // are then written; the firmware bits are never set by the driver.
        if ((sync & (swmask | fwmask)) == 0) {
            quorin_wr32(hw, quorin_pendrow::sync_reg(hw), sync | swmask);
            quorin_release_swfw_sync_semaphore(hw);
            return QUORIN_SUCCESS;
        }
        // The semaphore is dropped before sleeping, because the current owner needs it to clear
        // its own bit.
        quorin_release_swfw_sync_semaphore(hw);
        quorin_msleep(5);
    }

    // Nobody answered in time.
    if (swmask == QUORIN_GSSR_SW_MNG_SM) {
        QUORIN_DEBUG("%s: Failed to get SW only semaphore\n", __func__);
        return QUORIN_ERR_SWFW_SYNC;
    }
    if (quorin_get_swfw_sync_semaphore(hw) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    // The register is read afresh under the semaphore, since the owner may have changed after the
    // last attempt.
    const UINT32 sync = quorin_rd32(hw, quorin_pendrow::sync_reg(hw));
    if (sync & fwmask) {
        // Firmware or hardware stopped answering: take the resource over.
        quorin_wr32(hw, quorin_pendrow::sync_reg(hw), sync | swmask);
        quorin_release_swfw_sync_semaphore(hw);
        quorin_msleep(5);
        return QUORIN_SUCCESS;
    }
    // Only software bits are held, stale ones of this driver: clear them so
    // that the next try succeeds.
    quorin_release_swfw_sync_Pendrow(hw, (swmask & (QUORIN_GSSR_I2C0_SM | QUORIN_GSSR_I2C1_SM)) != 0 ? 0x180Fu : 0xFu);
    quorin_release_swfw_sync_semaphore(hw);
    return QUORIN_ERR_SWFW_SYNC;
}

void quorin_release_swfw_sync_Pendrow(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    (void)quorin_get_swfw_sync_semaphore(hw);
    // Clears only bits inside the software mask, so a caller passing wider bits cannot drop a
    // firmware claim.
    quorin_wr32(hw, quorin_pendrow::sync_reg(hw),
                quorin_rd32(hw, quorin_pendrow::sync_reg(hw)) & ~(mask & QUORIN_GSSR_SW_MASK));
    quorin_release_swfw_sync_semaphore(hw);
}

void quorin_init_swfw_sync_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    (void)quorin_get_swfw_sync_semaphore(hw);
    quorin_release_swfw_sync_semaphore(hw);
}

// ---- NVM -------------------------------------------------------------------------------------

INT32 quorin_init_eeprom_params_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_eeprom_info& eeprom = hw->eeprom;
    // The type doubles as the "already done" mark, so the register is read once and later calls
    // keep the stored values.
    if (eeprom.type != quorin_eeprom_uninitialized)
        return QUORIN_SUCCESS;
    eeprom.semaphore_delay = 10;
    eeprom.type = quorin_flash;
    // The field is an exponent: the word count doubles with each step. Field 9 gives 32768 words,
    // the largest count that the 16-bit size can hold.
    const UINT32 field = (quorin_rd32(hw, quorin_pendrow::eec_reg(hw)) & QUORIN_EEC_SIZE_MASK) >> QUORIN_EEC_SIZE_SHIFT;
    // A size field of 10 or more does not fit the 16-bit size: it stores 0.
    eeprom.word_size = static_cast<UINT16>(1u << (field + QUORIN_EEPROM_WORD_SIZE_SHIFT));
    QUORIN_DEBUG("%s: Eeprom params: type = %d, size = %d\n", __func__, static_cast<int>(eeprom.type),
                 static_cast<int>(eeprom.word_size));
    return QUORIN_SUCCESS;
}

// The generic read does the register work; this wrapper adds the NVM semaphore, and returns
// QUORIN_ERR_SWFW_SYNC with no read made when that is not granted.
INT32 quorin_read_eerd_Pendrow(quorin_hw* hw, UINT16 offset, UINT16* data) {
    QUORIN_TRACE();
    return quorin_pendrow::under_nvm_semaphore(hw, [&] { return quorin_read_eerd_generic(hw, offset, data); });
}

INT32 quorin_read_eerd_buffer_Pendrow(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    // The semaphore is held across the whole buffer, so no other holder can change words in the
    // middle of the read.
    return quorin_pendrow::under_nvm_semaphore(
        hw, [&] { return quorin_read_eerd_buffer_generic(hw, offset, words, data); });
}

// Nothing in this routine recomputes the checksum or requests a flash update;
// quorin_update_eeprom_checksum_Pendrow does both and belongs after the last write of a series.
INT32 quorin_write_eewr_Pendrow(quorin_hw* hw, UINT16 offset, UINT16 data) {
    QUORIN_TRACE();
    return quorin_pendrow::under_nvm_semaphore(hw, [&] { return quorin_write_eewr_generic(hw, offset, data); });
}

INT32 quorin_write_eewr_buffer_Pendrow(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    return quorin_pendrow::under_nvm_semaphore(
        hw, [&] { return quorin_write_eewr_buffer_generic(hw, offset, words, data); });
}

// Returns the 16-bit checksum as a value from 0 to 0xFFFF, or a negative error code; callers tell
// the two apart by the sign. The sum covers the leading words plus the sections that pointer words
// among them refer to, and wraps modulo 0x10000.
INT32 quorin_calc_eeprom_checksum_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    // The callers hold the NVM semaphore: the words are read directly.
    UINT16 head[QUORIN_NVM_CHECKSUM + 1] = {};
    // One buffered read fetches both the words to be summed and the section pointers, so the
    // pointer range below must stay within this array.
    if (quorin_read_eerd_buffer_generic(hw, 0, QUORIN_NVM_CHECKSUM + 1, head) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return QUORIN_ERR_NVM;
    }
    UINT16 sum = 0;
    for (UINT16 i = 0; i < QUORIN_NVM_CHECKSUM_WORDS; ++i)
        sum = static_cast<UINT16>(sum + head[i]);

    const UINT32 size = hw->eeprom.word_size;
    for (UINT16 p = QUORIN_NVM_FIRST_SECTION_PTR; p <= QUORIN_NVM_LAST_SECTION_PTR; ++p) {
        // The sections behind these two words are left out of the sum. Update and validation share
        // this routine, so both leave out the same ones.
        if (p == 0x04 || p == 0x05)
            continue;
        const UINT16 pointer = head[p];
        // 0 and 0xFFFF mean that no section is present, and a pointer beyond the device is skipped
        // rather than treated as an error.
        if (pointer == 0 || pointer == 0xFFFF || pointer >= size)
            continue;
        UINT16 length = 0;
        if (quorin_read_eerd_generic(hw, pointer, &length) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
            return QUORIN_ERR_NVM;
        }
        // The end is computed in 32 bits so that it cannot wrap. With 0x8000 words, pointer 0x7FF0
        // and length 0xFFF0 give 0x17FE0 and the section is skipped; cut to 16 bits this would be
        // 0x7FE0 and pass.
        if (length == 0 || length == 0xFFFF || static_cast<UINT32>(pointer) + length >= size)
            continue;
        // The length word itself is not added. Pointer 0x0100 with length 0x20 sums words 0x0101
        // to 0x0120.
        for (UINT32 j = 1; j <= length; ++j) {
            UINT16 word = 0;
            if (quorin_read_eerd_generic(hw, static_cast<UINT16>(pointer + j), &word) != QUORIN_SUCCESS) {
                QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
                return QUORIN_ERR_NVM;
            }
            sum = static_cast<UINT16>(sum + word);
        }
    }
    // The value that brings the sum up to QUORIN_NVM_SUM modulo 0x10000. The inner cast to 16 bits
    // keeps the result from going negative and being taken for an error.
    return static_cast<INT32>(static_cast<UINT16>(QUORIN_NVM_SUM - sum));
}

INT32 quorin_validate_eeprom_checksum_Pendrow(quorin_hw* hw, UINT16* checksum_val) {
    QUORIN_TRACE();
    UINT16 word = 0;
    // Probes a single word before the long scan, so an NVM that does not answer fails early. It
    // has to come before the semaphore is taken, because the installed read routine takes that
    // semaphore itself.
    INT32 status = quorin_read_eeprom(hw, 0, &word);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    // Called through the table with the semaphore held, so a replacement for calc_checksum must
    // not take the NVM semaphore either.
    const INT32 checksum = hw->eeprom.ops.calc_checksum(hw);
    if (checksum < 0) {
        quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
        return checksum;
    }
    UINT16 stored = 0;
    status = quorin_read_eerd_generic(hw, QUORIN_NVM_CHECKSUM, &stored);
    if (status == QUORIN_SUCCESS) {
        if (stored != static_cast<UINT16>(checksum)) {
            QUORIN_DEBUG("%s: Invalid EEPROM checksum\n", __func__);
            status = QUORIN_ERR_NVM_CHECKSUM;
        }
        // The computed value is reported on a mismatch too, so the caller can see what was
        // expected. It is not written when one of the reads fails.
        if (checksum_val != nullptr)
            *checksum_val = static_cast<UINT16>(checksum);
    }
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return status;
}

INT32 quorin_update_eeprom_checksum_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT16 word = 0;
    INT32 status = quorin_read_eeprom(hw, 0, &word);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    // The status variable briefly carries the checksum: a value of 0 or more is the word to store,
    // and the write's own status then replaces it.
    status = hw->eeprom.ops.calc_checksum(hw);
    if (status >= 0) {
        status = quorin_write_eewr_generic(hw, QUORIN_NVM_CHECKSUM, static_cast<UINT16>(status));
        // The flash update is requested only once the checksum word is written, and still under
        // the semaphore, so no other holder can alter words between the two steps.
        if (status == QUORIN_SUCCESS)
            status = quorin_update_flash_Pendrow(hw);
    }
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return status;
}

INT32 quorin_get_protected_blocks_Pendrow(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_size,
                                          UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    QUORIN_TRACE();
    if (blocks_size == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    // A copy for this call, so whatever the helper writes into the rows stays local and the
    // constant table keeps its contents.
    std::array<quorin_pendrow::Block, quorin_pendrow::kProtectedBlocks.size()> table = quorin_pendrow::kProtectedBlocks;
    return quorin_get_protected_blocks_from_table(hw, table.data(), static_cast<UINT16>(table.size()), blocks,
                                                  blocks_size, block_type_mask, eeprom_buffer, eeprom_size);
}

INT32 quorin_poll_flash_update_done_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    // With 20000 polls this allows about 100 seconds on real hardware, and about 50 minutes on the
    // FPGA. The callers hold the NVM semaphore during that time.
    const UINT32 wait = hw->mac.is_fpga ? 150 : 5;
    for (UINT32 i = 0; i < quorin_pendrow::kFlashPolls; ++i) {
        if (quorin_rd32(hw, quorin_pendrow::eec_reg(hw)) & QUORIN_EEC_FLUDONE)
            return QUORIN_SUCCESS;
        quorin_msleep(wait);
    }
    QUORIN_DEBUG("%s: Flash update status polling timed out\n", __func__);
    return QUORIN_ERR_NVM;
}

INT32 quorin_update_flash_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    // An update already in progress must finish before a new one is requested; if it does not,
    // nothing is written.
    INT32 status = quorin_poll_flash_update_done_Pendrow(hw);
    if (status == QUORIN_ERR_NVM) {
        QUORIN_DEBUG("%s: Flash update time out\n", __func__);
        return status;
    }
    quorin_wr32(hw, quorin_pendrow::eec_reg(hw), quorin_rd32(hw, quorin_pendrow::eec_reg(hw)) | QUORIN_EEC_FLUP);
    status = quorin_poll_flash_update_done_Pendrow(hw);
    if (status == QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: Flash update complete\n", __func__);
    else
        QUORIN_DEBUG("%s: Flash update time out\n", __func__);

    // The first revision must commit once more when the second sector holds
    // the image.
    if (hw->mac.type == quorin_mac_Pendrow && hw->revision_id == 0) {
        if (quorin_rd32(hw, quorin_pendrow::eec_reg(hw)) & QUORIN_EEC_SEC1VAL) {
            quorin_wr32(hw, quorin_pendrow::eec_reg(hw),
                        quorin_rd32(hw, quorin_pendrow::eec_reg(hw)) | QUORIN_EEC_FLUP);
            // The result of this second commit replaces that of the first.
            status = quorin_poll_flash_update_done_Pendrow(hw);
            if (status == QUORIN_SUCCESS) {
                QUORIN_DEBUG("%s: Flash update complete\n", __func__);
                return QUORIN_SUCCESS;
            }
            QUORIN_DEBUG("%s: Flash update time out\n", __func__);
            return status;
        }
    }
    return status;
}

// ---- reset and start ---------------------------------------------------------------------

INT32 quorin_reset_hw_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    INT32 status = quorin_stop_adapter(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    quorin_clear_tx_pending(hw);

    // Normally runs once. When the double-reset flag is set, the flag is cleared at the bottom and
    // the loop makes exactly one more pass.
    for (;;) {
        quorin_wr32(hw, QUORIN_CTRL, quorin_rd32(hw, QUORIN_CTRL) | QUORIN_CTRL_RST);
        quorin_flush(hw);
        UINT32 ctrl = 0;
        // Allows about 10 microseconds for the reset bits to clear, leaving as soon as they do.
        for (UINT32 i = 0; i < 10; ++i) {
            quorin_udelay(1);
            ctrl = quorin_rd32(hw, QUORIN_CTRL);
            if ((ctrl & QUORIN_CTRL_RST_MASK) == 0)
                break;
        }
        // The FPGA needs far longer, so the polled value is dropped and the register is sampled
        // again after a second.
        if (hw->mac.is_fpga) {
            quorin_msleep(1000);
            ctrl = quorin_rd32(hw, QUORIN_CTRL);
        }
        if (ctrl & QUORIN_CTRL_RST_MASK) {
            QUORIN_DEBUG("%s: Reset polling failed to complete.\n\n", __func__);
            // The failure is remembered, not returned at once: the remaining set-up still runs,
            // and a later successful pass does not erase the error.
            status = QUORIN_ERR_RESET_FAILED;
        }
        quorin_msleep(100);
        if ((hw->mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED) == 0)
            break;
        hw->mac.flags &= static_cast<UINT8>(~QUORIN_FLAGS_DOUBLE_RESET_REQUIRED);
    }

    // 0x60000 is 393216 bytes, the same 384 KB as kRxPbSize.
    quorin_wr32(hw, QUORIN_RXPBSIZE0, 0x60000); // 384 KB
    (void)quorin_get_mac_addr(hw, hw->mac.perm_addr);
    // Restores the full count before the entries are initialised, since an earlier reset may have
    // lowered it by one for the storage address below.
    hw->mac.num_rar_entries = quorin_pendrow::kTableSizes;
    (void)quorin_init_rx_addrs(hw);
    (void)quorin_get_san_mac_addr(hw, hw->mac.san_addr);
    if (quorin_validate_mac_addr(hw->mac.san_addr) == QUORIN_SUCCESS) {
        // The storage-network address takes the last receive-address entry.
        hw->mac.san_mac_rar_index = static_cast<UINT8>(hw->mac.num_rar_entries - 1);
        (void)quorin_set_rar(hw, hw->mac.san_mac_rar_index, hw->mac.san_addr, 0, QUORIN_RAH_AV);
        (void)quorin_clear_vmdq(hw, hw->mac.san_mac_rar_index, 0xFFFFFFFFu);
        // Takes the reserved entry out of general use. The storage address sits at index 127 and
        // the count drops from 128 to 127, leaving 0 to 126 for ordinary addresses.
        --hw->mac.num_rar_entries;
    }
    (void)quorin_get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
    if (quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_FW_MODE)) & QUORIN_FWSM_TS_ENABLED)
        hw->mac.thermal_sensor_enabled = TRUE;
    return status;
}

INT32 quorin_start_hw_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    INT32 status = quorin_start_hw_generic(hw);
    if (status == QUORIN_SUCCESS)
        status = quorin_start_hw_gen2(hw);
    return status;
}

// ---- link -------------------------------------------------------------------------------------

quorin_media_type quorin_get_media_type_Pendrow(quorin_hw*) { return quorin_media_type_copper; }

INT32 quorin_get_link_capabilities_Pendrow(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg) {
    QUORIN_TRACE();
    // The FPGA reports a fixed speed without asking the PHY.
    if (hw->mac.is_fpga) {
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = FALSE;
        return QUORIN_SUCCESS;
    }
    (void)quorin_get_copper_link_capabilities_generic(hw, speed, autoneg);
    return QUORIN_SUCCESS;
}

INT32 quorin_setup_mac_link_Pendrow(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    return quorin_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
}

UINT32 quorin_get_supported_physical_layer_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    // Stays 0 when the PHY read fails or is not available, so the result is then an empty set of
    // layers, not an error.
    UINT16 ext = 0;
    (void)quorin_pendrow::phy_read(hw, QUORIN_MDIO_PHY_EXT_ABILITY, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &ext);
    UINT32 layer = 0;
    // The bits are independent and several may be set: an ability word of 0x0024 gives 10GBASE-T
    // and 1000BASE-T together.
    if (ext & 0x0004)
        layer |= QUORIN_PHYSICAL_LAYER_10GBASE_T;
    if (ext & 0x0020)
        layer |= QUORIN_PHYSICAL_LAYER_1000BASE_T;
    if (ext & 0x0080)
        layer |= QUORIN_PHYSICAL_LAYER_100BASE_TX;
    return layer;
}

// ---- LEDs ------------------------------------------------------------------------------------------

INT32 quorin_blink_led_start_Pendrow(quorin_hw* hw, UINT32 index) {
    QUORIN_TRACE();
    if (index > quorin_pendrow::kMaxLed)
        return QUORIN_ERR_PARAM;
    quorin_link_speed speed = 0;
    BOOLEAN link_up = FALSE;
    (void)quorin_check_link(hw, &speed, &link_up, FALSE);
    // With the link down, extra MACC bits are set as well; quorin_blink_led_stop_Pendrow clears
    // them again.
    if (!link_up)
        quorin_wr32(hw, QUORIN_MACC, quorin_rd32(hw, QUORIN_MACC) | quorin_pendrow::kMaccBlinkBits);
    UINT32 led = quorin_rd32(hw, QUORIN_LEDCTL);
    // Only this LED's byte changes. For index 2 the mask clears 0x000F0000 and the blink bit sets
    // 0x00800000, while the other three LEDs keep their modes.
    led &= ~(quorin_pendrow::kLedModeMask << (8 * index));
    led |= quorin_pendrow::kLedBlink << (8 * index);
    quorin_wr32(hw, QUORIN_LEDCTL, led);
    quorin_flush(hw);
    return QUORIN_SUCCESS;
}

INT32 quorin_blink_led_stop_Pendrow(quorin_hw* hw, UINT32 index) {
    QUORIN_TRACE();
    if (index > quorin_pendrow::kMaxLed)
        return QUORIN_ERR_PARAM;
    UINT32 led = quorin_rd32(hw, QUORIN_LEDCTL);
    // Returns the LED to link/activity mode, not to the mode it had before blinking. For index 2
    // this clears 0x008F0000 and sets 0x00040000.
    led &= ~((quorin_pendrow::kLedModeMask | quorin_pendrow::kLedBlink) << (8 * index));
    led |= quorin_pendrow::kLedModeLinkActive << (8 * index);
    quorin_wr32(hw, QUORIN_LEDCTL, led);
    // Cleared without asking whether the start call set them, because the link may have come up in
    // between.
    quorin_wr32(hw, QUORIN_MACC, quorin_rd32(hw, QUORIN_MACC) & ~quorin_pendrow::kMaccBlinkBits);
    quorin_flush(hw);
    return QUORIN_SUCCESS;
}

// ---- thermal sensor -------------------------------------------------------------------------------

INT32 quorin_init_thermal_sensor_thresh_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_thermal_sensor_data& data = hw->mac.thermal_sensor_data;
    // Cleared before any check, so each early return leaves zeros and not thresholds from a
    // previous call.
    data = quorin_thermal_sensor_data{};
    if (hw->mac.type < quorin_mac_Pendrow || quorin_pendrow::second_port(hw))
        return QUORIN_NOT_IMPLEMENTED;
    // The flag is set by quorin_reset_hw_Pendrow from the firmware mode register, so a reset has
    // to come before this call.
    if (!hw->mac.thermal_sensor_enabled)
        return QUORIN_ERR_FEATURE_NOT_SUPPORTED;
    UINT16 caution = 0;
    INT32 status = quorin_pendrow::phy_read(hw, 0xC421, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &caution);
    if (status != QUORIN_SUCCESS)
        return status;
    UINT16 max_op = 0;
    status = quorin_pendrow::phy_read(hw, 0xC423, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &max_op);
    if (status != QUORIN_SUCCESS)
        return status;
    // Filled in only after both reads succeed, so a half-read pair is never stored. The threshold
    // is the high byte of each register: 0x6400 gives 0x64, or 100.
    data.sensor[0].location = 1;
    data.sensor[0].caution_thresh = static_cast<UINT8>(caution >> 8);
    data.sensor[0].max_op_thresh = static_cast<UINT8>(max_op >> 8);
    return QUORIN_SUCCESS;
}

INT32 quorin_get_thermal_sensor_data_Pendrow(quorin_hw* hw) {
    QUORIN_TRACE();
    // The same conditions as in the threshold routine, so a port that has no thresholds does not
    // report a temperature either.
    if (hw->mac.type < quorin_mac_Pendrow || quorin_pendrow::second_port(hw))
        return QUORIN_NOT_IMPLEMENTED;
    if (!hw->mac.thermal_sensor_enabled)
        return QUORIN_ERR_FEATURE_NOT_SUPPORTED;
    UINT16 temp = 0;
    const INT32 status = quorin_pendrow::phy_read(hw, 0xC820, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &temp);
    // A failed read leaves the previous temperature in place, so the status must be checked before
    // the value is used. The high byte is kept: 0x3780 gives 0x37, or 55.
    if (status == QUORIN_SUCCESS)
        hw->mac.thermal_sensor_data.sensor[0].temp = static_cast<UINT8>(temp >> 8);
    return status;
}
