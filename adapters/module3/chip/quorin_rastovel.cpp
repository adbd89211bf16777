// The fourth 10-gigabit MAC generation: the operation fills of its three MAC
// types, the NVM through firmware commands, its checksum, the sideband bus
// and the synchronisation of the embedded variants.
#include "quorin_rastovel.h"

#include <array>
#include <cstring>

#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_pendrow.h"
#include "quorin_phy.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace {

// With the 10 microsecond pause between polls in quorin_jessaril_wait, this allows about one
// millisecond.
constexpr UINT32 kSidebandPolls = 100;
constexpr UINT16 kChecksumWords = 66; // words 0..65 (the checksum word 63 not summed)
// Header words 2 to 14 are treated as section pointers by the checksum walk, which leaves out 4
// and 5.
constexpr UINT16 kFirstPointer = 2;
constexpr UINT16 kLastPointer = 14;
// Size in words of the stack buffer used to sum a section, so that a long section needs no
// allocation.
constexpr UINT32 kSectionChunk = 256;

using Block = quorin_eeprom_protected_block;
// 0x09 and 0x0A each occur twice, under two different types, so the first column alone does not
// identify a row.
constexpr std::array<Block, 17> kProtectedBlocks = {{
    {0x07, quorin_type_wol_config, TRUE, 1, 1, 0x0100, nullptr},
    {0x08, quorin_type_wol_config, TRUE, 1, 1, 0x0100, nullptr},
    {0x09, quorin_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr},
    {0x0A, quorin_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr},
    {0x09, quorin_type_lan_core_module, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x0A, quorin_type_lan_core_module, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x17, quorin_type_iscsi_boot_cfg, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x28, quorin_type_alt_san_mac, TRUE, 0, 6, 0xFFFF, nullptr},
    {0x27, quorin_type_san_mac, TRUE, 0, 8, 0xFFFF, nullptr},
    {0x30, quorin_type_preboot_data, FALSE, 0, 2, 0xFFFF, nullptr},
    {0x33, quorin_type_preboot_data, FALSE, 0, 3, 0xFFFF, nullptr},
    {0x37, quorin_type_alt_mac_addr, TRUE, 0, 6, 0xFFFF, nullptr},
    {0x38, quorin_type_general_config, FALSE, 0, 1, 0x0003, nullptr},
    {0x06, quorin_type_flash_config, TRUE, 7, 1, 0x2000, nullptr},
    {0x00, quorin_type_flash_config, FALSE, 0, 1, 0x0700, nullptr},
    {0x06, quorin_type_general_config, TRUE, 0x11, 3, 0xFFFF, nullptr},
    {0x20, quorin_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr},
}};

// Big-endian fields of the firmware records.
UINT32 be32(UINT32 value) {
    // Building the bytes by shifts, highest first, gives the same layout in memory on any host. On
    // a little-endian machine be32(0x00000200) returns 0x00020000; on a big-endian one it returns
    // its argument.
    const UINT8 b[4] = {static_cast<UINT8>(value >> 24), static_cast<UINT8>(value >> 16),
                        static_cast<UINT8>(value >> 8), static_cast<UINT8>(value)};
    UINT32 stored = 0;
    std::memcpy(&stored, b, sizeof b);
    return stored;
}
UINT16 be16(UINT16 value) {
    const UINT8 b[2] = {static_cast<UINT8>(value >> 8), static_cast<UINT8>(value)};
    UINT16 stored = 0;
    std::memcpy(&stored, b, sizeof b);
    return stored;
}
// The inverse of be32: it reads the bytes in memory order and so also works whatever the host's
// byte order.
UINT32 from_be32(UINT32 stored) {
    UINT8 b[4];
    std::memcpy(b, &stored, sizeof b);
    return static_cast<UINT32>(b[0]) << 24 | static_cast<UINT32>(b[1]) << 16 | static_cast<UINT32>(b[2]) << 8 | b[3];
}

// Sends a record through the host interface; the reply, when asked for,
// comes back into the record.
template <typename Record> INT32 send(quorin_hw* hw, Record& record, BOOLEAN return_data) {
    // The host interface works on 32-bit words. The record is copied through a word array, which
    // gives it the right alignment, and its size must be a multiple of four for that copy to cover
    // it exactly.
    static_assert(sizeof(Record) % 4 == 0);
    UINT32 words[sizeof(Record) / 4];
    std::memcpy(words, &record, sizeof record);
    const INT32 status =
        quorin_host_interface_command(hw, words, sizeof record, QUORIN_HI_COMMAND_TIMEOUT, return_data);
    // The copy back happens even when the command failed. Callers therefore look at the status
    // before they trust the record, or accept what it holds.
    if (return_data)
        std::memcpy(&record, words, sizeof record);
    return status;
}

// The firmware takes byte addresses and byte lengths, hence the doubling: word 0x3F becomes
// address 0x7E, one word becomes length 2. No reply is copied; the data is left in the registers
// from QUORIN_FW_FLEX_DATA on, so the caller must hold the NVM semaphore until it has read them.
INT32 send_read_record(quorin_hw* hw, UINT32 first_word, UINT32 words) {
    quorin_hic_read_shadow_ram command{};
    command.hdr.req.cmd = QUORIN_FW_READ_SHADOW_RAM_CMD;
    command.hdr.req.buf_lenh = 0;
    command.hdr.req.buf_lenl = QUORIN_FW_READ_SHADOW_RAM_LEN;
    command.hdr.req.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    command.address = be32(first_word * 2);
    command.length = be16(static_cast<UINT16>(words * 2));
    return send(hw, command, FALSE);
}

} // namespace

// Hands out the shared constant table itself, not a copy. rows may be null when the count is not
// wanted.
const quorin_eeprom_protected_block* quorin_protected_blocks_Rastovel(UINT16* rows) {
    if (rows != nullptr)
        *rows = static_cast<UINT16>(kProtectedBlocks.size());
    return kProtectedBlocks.data();
}

// ---- fills ----------------------------------------------------------------------------------

INT32 quorin_init_ops_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    const INT32 status = quorin_init_ops_Pendrow(hw);
    // The base fill's status does not stop the overrides; the table is completed and the status is
    // passed back at the end.
    if (hw->device_id == 0xF0C6)
        hw->mac.is_fpga = TRUE;

    quorin_mac_operations& mac = hw->mac.ops;
    mac.dmac_config = quorin_dmac_config_Rastovel;
    mac.dmac_config_tcs = quorin_dmac_config_tcs_Rastovel;
    mac.dmac_update_tcs = quorin_dmac_update_tcs_Rastovel;
    mac.setup_eee = quorin_setup_eee_Rastovel;
    mac.set_source_address_pruning = quorin_set_source_address_pruning_Rastovel;
    mac.set_ethertype_anti_spoofing = quorin_set_ethertype_anti_spoofing_Rastovel;
    mac.disable_mdd = quorin_disable_mdd_Rastovel;
    mac.enable_mdd = quorin_enable_mdd_Rastovel;
    mac.mdd_event = quorin_mdd_event_Rastovel;
    mac.restore_mdd_vf = quorin_restore_mdd_vf_Rastovel;
    mac.disable_rx = quorin_disable_rx_rastovel;
    mac.get_rtrup2tc = quorin_dcb_get_rtrup2tc_generic;

    // From here on NVM access goes through firmware commands. Variants that call this fill inherit
    // these entries unless they replace them afterwards.
    quorin_eeprom_operations& ee = hw->eeprom.ops;
    ee.init_params = quorin_init_eeprom_params_Rastovel;
    ee.read = quorin_read_ee_hostif_Rastovel;
    ee.read_buffer = quorin_read_ee_hostif_buffer_Rastovel;
    ee.write = quorin_write_ee_hostif_Rastovel;
    ee.write_buffer = quorin_write_ee_hostif_buffer_Rastovel;
    ee.validate_checksum = quorin_validate_eeprom_checksum_Rastovel;
    ee.update_checksum = quorin_update_eeprom_checksum_Rastovel;
    ee.calc_checksum = quorin_calc_eeprom_checksum_Rastovel;
    ee.get_protected_blocks = quorin_get_protected_blocks_Rastovel;

    // The copper devices drive their LEDs in the outside PHY.
    if (hw->device_id == 0x15AD || hw->device_id == 0x15C8) {
        mac.led_on = quorin_led_on_t_Rastovelem;
        mac.led_off = quorin_led_off_t_Rastovelem;
    }
    return status;
}

// Layered on the Rastovel fill: entries that this variant does not support are cleared, others are
// replaced, and the rest stays as inherited. Calling a cleared entry would crash, so users have to
// test it for null first.
INT32 quorin_init_ops_RastovelEM(quorin_hw* hw) {
    QUORIN_TRACE();
    const INT32 status = quorin_init_ops_Rastovel(hw);
    quorin_mac_operations& mac = hw->mac.ops;

    mac.get_thermal_sensor_data = nullptr;
    mac.init_thermal_sensor_thresh = nullptr;
    mac.bypass_rw = nullptr;
    mac.bypass_valid_rd = nullptr;
    mac.bypass_set = nullptr;
    mac.bypass_rd_eep = nullptr;
    mac.get_san_mac_addr = nullptr;
    mac.set_san_mac_addr = nullptr;
    mac.get_wwn_prefix = nullptr;
    mac.get_fcoe_boot_status = nullptr;
    mac.disable_sec_rx_path = nullptr;
    mac.enable_sec_rx_path = nullptr;
    mac.prot_autoc_read = nullptr;
    mac.prot_autoc_write = nullptr;
    hw->mac.thermal_sensor_enabled = FALSE;
    hw->bus.type = quorin_bus_type_internal;

    // Installed ahead of the media query a few lines down, so that a query going through this
    // pointer gets this variant's answer.
    mac.get_media_type = quorin_get_media_type_Rastovelem;
    mac.get_bus_info = quorin_get_bus_info_Rastovelem;
    mac.setup_sfp = quorin_setup_sfp_modules_Rastovelem;
    mac.get_link_capabilities = quorin_get_link_capabilities_Rastovelem;
    mac.reset_hw = quorin_reset_hw_Rastovelem;
    mac.get_supported_physical_layer = quorin_get_supported_physical_layer_Rastovelem;
    const bool copper = quorin_get_media_type(hw) == quorin_media_type_copper;
    mac.setup_fc = copper ? quorin_setup_fc_generic : quorin_setup_fc_Rastovelem;
    // setup_eee was filled in by the inherited call. Only these three devices keep it.
    switch (hw->device_id) {
    case 0x15AB:
    case 0x15C2:
    case 0x15C3:
        break;
    default:
        mac.setup_eee = nullptr;
        break;
    }

    hw->phy.ops.init = quorin_init_phy_ops_Rastovelem;
    hw->phy.ops.identify = quorin_identify_phy_rastovelem;
    if (!copper)
        hw->phy.ops.set_phy_power = nullptr;
    if (hw->device_id == 0xF0C7 || hw->device_id == 0xF0C9)
        hw->mac.is_fpga = TRUE;

    // Only the parameter setup goes back to the Pendrow routine; reading, writing and checksums
    // stay with the firmware-based versions.
    hw->eeprom.ops.init_params = quorin_init_eeprom_params_Pendrow;
    return status;
}

// Adds what this variant has on top of the shared EM fill: register access to the sideband,
// semaphores that also switch the I2C multiplexer, and link access to the retimer over I2C.
INT32 quorin_init_ops_RastovelEM_x(quorin_hw* hw) {
    QUORIN_TRACE();
    const INT32 status = quorin_init_ops_RastovelEM(hw);
    hw->mac.ops.read_jessaril_sb_reg = quorin_read_jessaril_sb_reg_rastovel;
    hw->mac.ops.write_jessaril_sb_reg = quorin_write_jessaril_sb_reg_rastovel;
    hw->mac.ops.acquire_swfw_sync = quorin_acquire_swfw_sync_Rastovelem;
    hw->mac.ops.release_swfw_sync = quorin_release_swfw_sync_Rastovelem;
    // The retimer in front of the module cage.
    hw->link.addr = QUORIN_CS4227;
    hw->link.ops.read_link = quorin_read_i2c_combined_generic;
    hw->link.ops.read_link_unlocked = quorin_read_i2c_combined_generic_unlocked;
    hw->link.ops.write_link = quorin_write_i2c_combined_generic;
    hw->link.ops.write_link_unlocked = quorin_write_i2c_combined_generic_unlocked;
    return status;
}

INT32 quorin_init_ops_RastovelEM_a(quorin_hw* hw) {
    QUORIN_TRACE();
    const INT32 status = quorin_init_ops_RastovelEM(hw);
    quorin_mac_operations& mac = hw->mac.ops;
    // These two devices reach the sideband through registers; the others ask the firmware, using
    // the pair of functions whose names end in rastovela.
    if (hw->device_id == 0x15C6 || hw->device_id == 0x15C7) {
        mac.read_jessaril_sb_reg = quorin_read_jessaril_sb_reg_rastovel;
        mac.write_jessaril_sb_reg = quorin_write_jessaril_sb_reg_rastovel;
    } else {
        mac.read_jessaril_sb_reg = quorin_read_jessaril_sb_reg_rastovela;
        mac.write_jessaril_sb_reg = quorin_write_jessaril_sb_reg_rastovela;
    }
    mac.acquire_swfw_sync = quorin_acquire_swfw_sync_Rastovela;
    mac.release_swfw_sync = quorin_release_swfw_sync_Rastovela;
    // Copper and other media fall to the default and keep the setup_fc chosen by the EM fill.
    switch (quorin_get_media_type(hw)) {
    case quorin_media_type_fiber:
        mac.setup_fc = quorin_setup_fc_fiber_rastovelem_a;
        mac.fc_autoneg = quorin_fc_autoneg_fiber_rastovelem_a;
        break;
    case quorin_media_type_backplane:
        mac.setup_fc = quorin_setup_fc_backplane_rastovelem_a;
        mac.fc_autoneg = quorin_fc_autoneg_backplane_rastovelem_a;
        break;
    default:
        break;
    }
    // Has to follow the media switch, because it overrides whatever flow-control pair was picked
    // there for these devices.
    if (hw->device_id == 0x15E4 || hw->device_id == 0x15E5) {
        mac.setup_fc = quorin_setup_fc_sgmii_rastovelem_a;
        mac.fc_autoneg = quorin_fc_autoneg_sgmii_rastovelem_a;
    }
    return status;
}

// ---- NVM through the firmware -------------------------------------------------------------

INT32 quorin_init_eeprom_params_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_eeprom_info& eeprom = hw->eeprom;
    // The type doubles as the "already done" mark, so later calls cost nothing and leave the
    // stored values alone. quorin_calc_checksum_Rastovel calls the parameter setup on each run.
    if (eeprom.type != quorin_eeprom_uninitialized)
        return QUORIN_SUCCESS;
    eeprom.semaphore_delay = 10;
    eeprom.type = quorin_flash;
    const UINT32 field = (quorin_rd32(hw, 0x10010) >> QUORIN_EEC_SIZE_SHIFT) & 0xF;
    // A size field of 10 or more does not fit the 16-bit size: it stores 0.
    eeprom.word_size = static_cast<UINT16>(1u << (field + QUORIN_EEPROM_WORD_SIZE_SHIFT));
    QUORIN_DEBUG("%s: Eeprom params: type = %d, size = %d\n", __func__, static_cast<int>(eeprom.type),
                 static_cast<int>(eeprom.word_size));
    return QUORIN_SUCCESS;
}

// Must be called with the NVM semaphore held, since command and result register are shared. One
// word sits in the low half of the register; *data stays untouched when the command fails.
INT32 quorin_read_ee_hostif_data_Rastovel(quorin_hw* hw, UINT16 offset, UINT16* data) {
    QUORIN_TRACE();
    const INT32 status = send_read_record(hw, offset, 1);
    if (status == QUORIN_SUCCESS)
        *data = static_cast<UINT16>(quorin_rd32(hw, QUORIN_FW_FLEX_DATA));
    return status;
}

// Locked form of the single-word read. Whatever reason the semaphore gives for failing is reported
// as QUORIN_ERR_SWFW_SYNC, whereas the buffer version passes the original status on.
INT32 quorin_read_ee_hostif_Rastovel(quorin_hw* hw, UINT16 offset, UINT16* data) {
    QUORIN_TRACE();
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    const INT32 status = quorin_read_ee_hostif_data_Rastovel(hw, offset, data);
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return status;
}

// Splits the request into commands of at most QUORIN_HI_MAX_SR_WORDS and holds the semaphore
// across all of them, so no other holder can slip in between. If a command fails, the words from
// earlier ones are already in data.
INT32 quorin_read_ee_hostif_buffer_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    INT32 status = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read buffer - semaphore failed\n", __func__);
        return status;
    }
    UINT32 done = 0;
    while (done < words) {
        const UINT32 count = words - done > QUORIN_HI_MAX_SR_WORDS ? QUORIN_HI_MAX_SR_WORDS : words - done;
        // offset + done is computed in 32 bits, so a read near the top of the word space does not
        // wrap to the start.
        status = send_read_record(hw, offset + done, count);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Host interface command failed\n", __func__);
            break;
        }
        // Two words a register, the low half first.
        for (UINT32 i = 0; i < count; i += 2) {
            // i counts words and registers are four bytes apart, hence 2 * i. With count 3, the
            // register at +0 fills words 0 and 1, the one at +4 fills word 2, and its upper half
            // is dropped so that nothing is stored past the end.
            const UINT32 value = quorin_rd32(hw, QUORIN_FW_FLEX_DATA + 2 * i);
            data[done + i] = static_cast<UINT16>(value);
            if (i + 1 < count)
                data[done + i + 1] = static_cast<UINT16>(value >> 16);
        }
        done += count;
    }
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return status;
}

// Writes one word with the NVM semaphore already held by the caller. Address and length are stored
// big-endian, while the data word goes in as it is.
INT32 quorin_write_ee_hostif_data_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 data) {
    QUORIN_TRACE();
    quorin_hic_write_shadow_ram command{};
    command.hdr.req.cmd = QUORIN_FW_WRITE_SHADOW_RAM_CMD;
    command.hdr.req.buf_lenh = 0;
    command.hdr.req.buf_lenl = QUORIN_FW_WRITE_SHADOW_RAM_LEN;
    command.hdr.req.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    command.address = be32(static_cast<UINT32>(offset) * 2);
    command.length = be16(2);
    command.data = data;
    return send(hw, command, FALSE);
}

INT32 quorin_write_ee_hostif_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 data) {
    QUORIN_TRACE();
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: write ee hostif failed to get semaphore", __func__);
        return QUORIN_ERR_SWFW_SYNC;
    }
    const INT32 status = quorin_write_ee_hostif_data_Rastovel(hw, offset, data);
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return status;
}

// Sends one command per word under a single semaphore hold. After a failure the words before it
// remain written, so the caller cannot assume all or nothing.
INT32 quorin_write_ee_hostif_buffer_Rastovel(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    INT32 status = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM write buffer - semaphore failed\n", __func__);
        return status;
    }
    for (UINT32 i = 0; i < words; ++i) {
        status = quorin_write_ee_hostif_data_Rastovel(hw, static_cast<UINT16>(offset + i), data[i]);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Eeprom buffered write failed\n", __func__);
            quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
            return status;
        }
    }
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return QUORIN_SUCCESS;
}

// The write routines above change the shadow RAM. This command has the firmware dump it into the
// flash, and without it those changes are not made permanent.
INT32 quorin_update_flash_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_hic_hdr2 command{};
    command.req.cmd = QUORIN_FW_SHADOW_RAM_DUMP_CMD;
    command.req.buf_lenh = 0;
    command.req.buf_lenl = 0;
    command.req.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    const INT32 status = send(hw, command, FALSE);
    if (status != QUORIN_SUCCESS)
        return status;
    // The commit answers without a reply copy; a firmware that could not
    // carry it out into the flash says so in the status byte only.
    return quorin_get_hi_status(hw, nullptr);
}

// Adds one section to *csum, modulo 65536, from a caller's image if buffer is given and from the
// device otherwise. A non-zero size is the number of words from ptr on; zero means that the
// section starts with its own length.
INT32 quorin_checksum_ptr_rastovel(quorin_hw* hw, UINT16 ptr, UINT16 size, UINT16* csum, UINT16* buffer,
                                   UINT32 buffer_size) {
    const UINT32 word_size = hw->eeprom.word_size;
    UINT32 start = ptr;
    UINT32 length = size;
    // Checked before anything else because the length word is read from buffer[ptr] just below.
    if (buffer != nullptr && ptr >= buffer_size)
        return QUORIN_ERR_PARAM;
    if (size == 0) {
        // A section that begins with its length word.
        UINT16 word = 0;
        if (buffer != nullptr) {
            word = buffer[ptr];
        } else {
            const INT32 status = quorin_read_ee_hostif_buffer_Rastovel(hw, ptr, 1, &word);
            if (status != QUORIN_SUCCESS) {
                QUORIN_DEBUG("%s: Failed to read EEPROM image\n", __func__);
                return status;
            }
        }
        // An absent or implausible length makes the section count as empty rather than as an
        // error. ptr + word is the last word that would be summed, so it has to lie below
        // word_size.
        if (word == 0 || word == 0xFFFF || static_cast<UINT32>(ptr) + word >= word_size)
            return QUORIN_SUCCESS;
        // The length word is not part of the sum: ptr 0x100 with length 0x20 adds words 0x101 to
        // 0x120.
        start = static_cast<UINT32>(ptr) + 1;
        length = word;
    }
    if (buffer != nullptr) {
        if (start + length > buffer_size)
            return QUORIN_ERR_PARAM;
        for (UINT32 i = 0; i < length; ++i)
            *csum = static_cast<UINT16>(*csum + buffer[start + i]);
        return QUORIN_SUCCESS;
    }
    UINT16 chunk[kSectionChunk];
    // A section of 600 words is read as 256, 256 and 88. Each read takes and releases the NVM
    // semaphore by itself.
    for (UINT32 done = 0; done < length;) {
        const UINT32 count = length - done > kSectionChunk ? kSectionChunk : length - done;
        const INT32 status = quorin_read_ee_hostif_buffer_Rastovel(hw, static_cast<UINT16>(start + done),
                                                                   static_cast<UINT16>(count), chunk);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Failed to read EEPROM image\n", __func__);
            return status;
        }
        for (UINT32 i = 0; i < count; ++i)
            *csum = static_cast<UINT16>(*csum + chunk[i]);
        done += count;
    }
    return QUORIN_SUCCESS;
}

// Returns the checksum as a value from 0 to 0xFFFF or a negative error code, so callers test for
// less than zero and not for QUORIN_SUCCESS. With a buffer the image is taken from memory and must
// hold at least the 66 header words.
INT32 quorin_calc_checksum_Rastovel(quorin_hw* hw, UINT16* buffer, UINT32 buffer_size) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    UINT16 head[kChecksumWords] = {};
    const UINT16* local = head;
    if (buffer != nullptr) {
        if (buffer_size < kChecksumWords)
            return QUORIN_ERR_PARAM;
        local = buffer;
    } else {
        const INT32 status = quorin_read_ee_hostif_buffer_Rastovel(hw, 0, kChecksumWords, head);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Failed to read EEPROM image\n", __func__);
            return status;
        }
    }

    // Word 63 is left out because it stores the result; including it would make the outcome depend
    // on the old checksum.
    UINT16 sum = 0;
    for (UINT16 i = 0; i < kChecksumWords; ++i)
        if (i != QUORIN_NVM_CHECKSUM)
            sum = static_cast<UINT16>(sum + local[i]);

    for (UINT16 i = kFirstPointer; i <= kLastPointer; ++i) {
        // Words 4 and 5 are still summed as plain header words above, but what they hold is not
        // followed as a pointer.
        if (i == 0x04 || i == 0x05)
            continue;
        const UINT16 pointer = local[i];
        // 0 and 0xFFFF mark an unused pointer, and one beyond the NVM size cannot be followed.
        // Such entries are skipped without failing the calculation.
        if (pointer == 0 || pointer == 0xFFFF || pointer >= hw->eeprom.word_size)
            continue;
        // Sections 6, 7 and 8 have fixed lengths; zero tells quorin_checksum_ptr_rastovel to take
        // the length from the section's first word.
        UINT16 size = 0; // a section with a length word
        if (i == 0x06)
            size = 36;
        else if (i == 0x07 || i == 0x08)
            size = 8;
        const INT32 status = quorin_checksum_ptr_rastovel(hw, pointer, size, &sum, buffer, buffer_size);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    // The 16-bit cast keeps the result from going negative: a sum one above QUORIN_NVM_SUM gives
    // 0xFFFF and not -1, which callers would take for an error.
    return static_cast<INT32>(static_cast<UINT16>(QUORIN_NVM_SUM - sum));
}

// A null buffer selects the device as the source; the two-argument form serves callers that
// already have an image in memory.
INT32 quorin_calc_eeprom_checksum_Rastovel(quorin_hw* hw) { return quorin_calc_checksum_Rastovel(hw, nullptr, 0); }

// Compares a fresh calculation with the stored word. On a mismatch it returns
// QUORIN_ERR_NVM_CHECKSUM but still hands out the calculated value, so a caller can see what
// should have been stored. checksum_val may be null.
INT32 quorin_validate_eeprom_checksum_Rastovel(quorin_hw* hw, UINT16* checksum_val) {
    QUORIN_TRACE();
    UINT16 word = 0;
    // Word 0 is read only as a probe: if the NVM does not answer, this fails early and spares the
    // long walk over all sections. The value is not used.
    INT32 status = hw->eeprom.ops.read(hw, 0, &word);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    // Goes through the operation table, so a device that installs its own calculation is checked
    // against that one.
    const INT32 checksum = hw->eeprom.ops.calc_checksum(hw);
    if (checksum < 0)
        return checksum;
    UINT16 stored = 0;
    status = quorin_read_ee_hostif_Rastovel(hw, QUORIN_NVM_CHECKSUM, &stored);
    if (status != QUORIN_SUCCESS)
        return status;
    if (stored != static_cast<UINT16>(checksum)) {
        QUORIN_DEBUG("%s: Invalid EEPROM checksum\n", __func__);
        status = QUORIN_ERR_NVM_CHECKSUM;
    }
    if (checksum_val != nullptr)
        *checksum_val = static_cast<UINT16>(checksum);
    return status;
}

INT32 quorin_update_eeprom_checksum_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT16 word = 0;
    INT32 status = hw->eeprom.ops.read(hw, 0, &word);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    const INT32 checksum = quorin_calc_eeprom_checksum_Rastovel(hw);
    if (checksum < 0)
        return checksum;
    // The order is fixed: the checksum has to be in the shadow RAM before the dump, or the flash
    // would receive the new contents with the old checksum.
    status = quorin_write_ee_hostif_Rastovel(hw, QUORIN_NVM_CHECKSUM, static_cast<UINT16>(checksum));
    if (status != QUORIN_SUCCESS)
        return status;
    return quorin_update_flash_Rastovel(hw);
}

INT32 quorin_get_protected_blocks_Rastovel(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_size,
                                           UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    QUORIN_TRACE();
    if (blocks_size == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    // The table is constant and the lookup takes a pointer it may write through, so each call
    // works on its own copy on the stack.
    std::array<Block, kProtectedBlocks.size()> table = kProtectedBlocks;
    return quorin_get_protected_blocks_from_table(hw, table.data(), static_cast<UINT16>(table.size()), blocks,
                                                  blocks_size, block_type_mask, eeprom_buffer, eeprom_size);
}

// ---- sideband -------------------------------------------------------------------------------

INT32 quorin_jessaril_wait(quorin_hw* hw, UINT32* ctrl) {
    // Keeps the last value read, which is handed to the caller even after a timeout. sideband_pair
    // uses it to look at the response bits without reading the register again.
    UINT32 command = 0;
    for (UINT32 i = 0; i < kSidebandPolls; ++i) {
        command = quorin_rd32(hw, QUORIN_SB_CTL);
        if ((command & QUORIN_SB_CTL_BUSY) == 0)
            break;
        quorin_udelay(10);
    }
    if (ctrl != nullptr)
        *ctrl = command;
    if (command & QUORIN_SB_CTL_BUSY) {
        QUORIN_DEBUG("%s: Wait timed out\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    return QUORIN_SUCCESS;
}

namespace {

// Both PHY bits are taken together, so that users on either port who honour them cannot interleave
// the address and data steps of one access.
constexpr UINT32 kSidebandSemaphore = QUORIN_GSSR_PHY0_SM | QUORIN_GSSR_PHY1_SM;

// Does one sideband access in either direction; a null write_data means a read. The sequence is:
// lock, wait until idle, write the address and target, supply data for a write, wait for
// completion, check the response and fetch the result.
INT32 sideband_pair(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32* read_data, const UINT32* write_data) {
    INT32 status = quorin_acquire_swfw_semaphore(hw, kSidebandSemaphore);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_jessaril_wait(hw, nullptr);
    if (status == QUORIN_SUCCESS) {
        quorin_wr32(hw, QUORIN_SB_CTL, reg_addr | (device_type << QUORIN_SB_CTL_TARGET_SHIFT));
        if (write_data != nullptr)
            quorin_wr32(hw, QUORIN_SB_DATA, *write_data);
        UINT32 command = 0;
        status = quorin_jessaril_wait(hw, &command);
        // An idle bus only means that the access has ended. Whether it worked is in the response
        // bits, which are therefore tested separately from the timeout.
        if (status == QUORIN_SUCCESS && (command & QUORIN_SB_CTL_RESP_MASK) != 0) {
            const UINT32 error = (command & QUORIN_SB_CTL_CODE_MASK) >> QUORIN_SB_CTL_CODE_SHIFT;
            if (write_data == nullptr)
                QUORIN_DEBUG("%s: Failed to read, error %x\n\n", "quorin_read_jessaril_sb_reg_rastovel", error);
            else
                QUORIN_DEBUG("%s: Failed to write, error %x\n\n", "quorin_write_jessaril_sb_reg_rastovel", error);
            status = QUORIN_ERR_PHY;
        }
        // Data is fetched only after a clean response, so *read_data keeps its old value on any
        // error.
        if (status == QUORIN_SUCCESS && read_data != nullptr)
            *read_data = quorin_rd32(hw, QUORIN_SB_DATA);
    }
    // Every path after a successful acquire comes through here, timeouts and error responses
    // included.
    quorin_release_swfw_semaphore(hw, kSidebandSemaphore);
    return status;
}

} // namespace

INT32 quorin_read_jessaril_sb_reg_rastovel(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32* data) {
    return sideband_pair(hw, reg_addr, device_type, data, nullptr);
}

INT32 quorin_write_jessaril_sb_reg_rastovel(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32 data) {
    return sideband_pair(hw, reg_addr, device_type, nullptr, &data);
}

// Firmware version of the sideband read. Request and response share one buffer, so the reply that
// send copies back can be read through rsp. The device type is ignored, and only the low 16 bits
// of reg_addr are sent.
INT32 quorin_read_jessaril_sb_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32, UINT32* data) {
    union {
        quorin_hic_internal_phy_req cmd;
        quorin_hic_internal_phy_resp rsp;
    } record{};
    record.cmd.hdr.cmd = QUORIN_FW_INT_PHY_REQ_CMD;
    record.cmd.hdr.buf_len = QUORIN_FW_INT_PHY_REQ_LEN;
    record.cmd.hdr.cmd_or_resp = 0;
    record.cmd.hdr.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    record.cmd.port_number = hw->bus.lan_id;
    record.cmd.command_type = 0;
    record.cmd.address = be16(static_cast<UINT16>(reg_addr));
    const INT32 status = send(hw, record, TRUE);
    // The value is taken whatever the command answered.
    *data = from_be32(record.rsp.read_data);
    return status;
}

// Uses the same request record with command_type 1 in place of 0. Unlike the NVM write, the data
// is stored big-endian too, and no reply is copied back.
INT32 quorin_write_jessaril_sb_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32, UINT32 data) {
    quorin_hic_internal_phy_req command{};
    command.hdr.cmd = QUORIN_FW_INT_PHY_REQ_CMD;
    command.hdr.buf_len = QUORIN_FW_INT_PHY_REQ_LEN;
    command.hdr.cmd_or_resp = 0;
    command.hdr.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    command.port_number = hw->bus.lan_id;
    command.command_type = 1;
    command.address = be16(static_cast<UINT16>(reg_addr));
    command.write_data = be32(data);
    return send(hw, command, FALSE);
}

// ---- synchronisation --------------------------------------------------------------------------

namespace {

// The field cmd_or_resp is zero on the way out and carries the firmware's verdict on the way back.
// The answer means something only when the returned status is QUORIN_SUCCESS.
INT32 token_command(quorin_hw* hw, UINT8 type, UINT8* answer) {
    quorin_hic_phy_token_req token{};
    token.hdr.cmd = QUORIN_FW_PHY_TOKEN_REQ_CMD;
    token.hdr.buf_len = QUORIN_FW_PHY_TOKEN_REQ_LEN;
    token.hdr.cmd_or_resp = 0;
    token.hdr.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    token.port_number = hw->bus.lan_id;
    token.command_type = type;
    token.pad = 0;
    const INT32 status = send(hw, token, TRUE);
    *answer = token.hdr.cmd_or_resp;
    return status;
}

} // namespace

// Separates a token that is busy, which the acquire loop below tries again, from a refusal, which
// ends the attempt at once.
INT32 quorin_get_phy_token(quorin_hw* hw) {
    UINT8 answer = 0;
    const INT32 status = token_command(hw, QUORIN_FW_PHY_TOKEN_REQ, &answer);
    if (status != QUORIN_SUCCESS)
        return status;
    if (answer == QUORIN_FW_PHY_TOKEN_OK)
        return QUORIN_SUCCESS;
    if (answer == QUORIN_FW_PHY_TOKEN_RETRY)
        return QUORIN_ERR_FW_TOKEN_BUSY;
    return QUORIN_ERR_FW_REFUSED;
}

INT32 quorin_put_phy_token(quorin_hw* hw) {
    UINT8 answer = 0;
    const INT32 status = token_command(hw, QUORIN_FW_PHY_TOKEN_REL, &answer);
    if (status != QUORIN_SUCCESS)
        return status;
    if (answer == QUORIN_FW_PHY_TOKEN_OK)
        return QUORIN_SUCCESS;
    QUORIN_DEBUG("%s: Put PHY Token host interface command failed", __func__);
    return QUORIN_ERR_FW_REFUSED;
}

void quorin_set_mux(quorin_hw* hw, UINT8 state) {
    // Only the second port switches the shared I2C bus over.
    if (hw->bus.lan_id == 0)
        return;
    // Read, change and write back, so that the other bits of the register keep their state. The
    // flush pushes the write out before the caller goes on to use the bus.
    UINT32 esdp = quorin_rd32(hw, QUORIN_ESDP);
    esdp = state ? (esdp | QUORIN_ESDP_MUX) : (esdp & ~QUORIN_ESDP_MUX);
    quorin_wr32(hw, QUORIN_ESDP, esdp);
    quorin_flush(hw);
}

INT32 quorin_acquire_swfw_sync_Rastovelem(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    // The multiplexer is switched only once the semaphore is held; doing it earlier could pull the
    // bus away from a transfer by another holder.
    const INT32 status = quorin_acquire_swfw_sync_Pendrow(hw, mask);
    if (status == QUORIN_SUCCESS && (mask & (QUORIN_GSSR_I2C0_SM | QUORIN_GSSR_I2C1_SM)) != 0)
        quorin_set_mux(hw, TRUE);
    return status;
}

void quorin_release_swfw_sync_Rastovelem(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    // Mirror image of the acquire: the multiplexer goes back while the semaphore is still held, so
    // the next owner does not find it changing underneath.
    if (mask & (QUORIN_GSSR_I2C0_SM | QUORIN_GSSR_I2C1_SM))
        quorin_set_mux(hw, FALSE);
    quorin_release_swfw_sync_Pendrow(hw, mask);
}

INT32 quorin_acquire_swfw_sync_Rastovela(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    // The token bit stands for a firmware token and not for a semaphore bit, so it is stripped
    // before the mask goes to the Pendrow routines. What is left may be zero when only the token
    // is wanted.
    const UINT32 hmask = mask & ~QUORIN_GSSR_TOKEN_SM;
    for (UINT32 attempt = 0; attempt < QUORIN_PHY_TOKEN_ATTEMPTS; ++attempt) {
        if (hmask != 0) {
            const INT32 status = quorin_acquire_swfw_sync_Pendrow(hw, hmask);
            if (status != QUORIN_SUCCESS)
                return status;
        }
        // Without the token bit the semaphore alone is enough, and the function returns in its
        // first pass.
        if ((mask & QUORIN_GSSR_TOKEN_SM) == 0)
            return QUORIN_SUCCESS;
        const INT32 token = quorin_get_phy_token(hw);
        if (token == QUORIN_SUCCESS)
            return QUORIN_SUCCESS;
        // The semaphore is given up before each new attempt. Keeping it while waiting for the
        // token could block the very party that has to finish before the token comes free. It also
        // means that a failed call returns with nothing held.
        if (hmask != 0)
            quorin_release_swfw_sync_Pendrow(hw, hmask);
        if (token != QUORIN_ERR_FW_TOKEN_BUSY)
            return token;
    }
    return QUORIN_ERR_FW_TOKEN_BUSY;
}

void quorin_release_swfw_sync_Rastovela(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    const UINT32 hmask = mask & ~QUORIN_GSSR_TOKEN_SM;
    // Released in the reverse order of the acquire, token first. The function returns nothing, so
    // a failure to give the token back is only logged by quorin_put_phy_token when the firmware
    // refuses, and the semaphore is released regardless.
    if (mask & QUORIN_GSSR_TOKEN_SM)
        (void)quorin_put_phy_token(hw);
    if (hmask != 0)
        quorin_release_swfw_sync_Pendrow(hw, hmask);
}
