// The second 10-gigabit MAC generation: operation set-up, NVM reads, reset
// and start, media and physical-layer identification, PHY set-up, the
// pluggable-module initialisation script, the shared module I2C bus and
// the analog-register window.
#include "quorin_halbrine.h"

#include <array>

#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_mbx.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace quorin_halbrine {

// The set-up uses this one count for the multicast table, the VLAN table, the receive-address
// entries and both queue limits, so changing it moves all five. Reset also goes back to it when it
// rebuilds the receive-address count.
constexpr UINT32 kHalbrineTableSizes = 128;
constexpr UINT32 kHalbrineRxPbSize = 512;
// This is the last reachable index, not a count, so comparisons against it use "less than or
// equal": 0x3FFF still goes through EERD and 0x4000 does not.
constexpr UINT16 kEerdReachableLastWord = 0x3FFF;
constexpr UINT32 kDeviceControl2 = 0xC8;

using Block = quorin_eeprom_protected_block;
// Rows are not unique by their first value: 0x0006, 0x0009 and 0x000A each appear twice with
// different block types, so a lookup has to consider the type as well. The last column is null in
// each row, and the table itself is constant; the query below works on a copy.
constexpr std::array<Block, 15> kProtectedBlocks = {{
    {0x0007, quorin_type_wol_config, TRUE, 0x1, 1, 0x0100, nullptr},
    {0x0008, quorin_type_wol_config, TRUE, 0x1, 1, 0x0100, nullptr},
    {0x0009, quorin_type_mac_address, TRUE, 0x1, 3, 0xFFFF, nullptr},
    {0x000A, quorin_type_mac_address, TRUE, 0x1, 3, 0xFFFF, nullptr},
    {0x0009, quorin_type_lan_core_module, TRUE, 0x0, 0, 0xFFFF, nullptr},
    {0x000A, quorin_type_lan_core_module, TRUE, 0x0, 0, 0xFFFF, nullptr},
    {0x0017, quorin_type_iscsi_boot_cfg, TRUE, 0x0, 0, 0xFFFF, nullptr},
    {0x0028, quorin_type_alt_san_mac, TRUE, 0x0, 6, 0xFFFF, nullptr},
    {0x0027, quorin_type_san_mac, TRUE, 0x0, 8, 0xFFFF, nullptr},
    {0x0030, quorin_type_preboot_data, FALSE, 0x0, 7, 0xFFFF, nullptr},
    {0x0037, quorin_type_alt_mac_addr, TRUE, 0x0, 6, 0xFFFF, nullptr},
    {0x0038, quorin_type_general_config, FALSE, 0x0, 1, 0x0003, nullptr},
    {0x0006, quorin_type_flash_config, TRUE, 0x7, 1, 0x2700, nullptr},
    {0x0006, quorin_type_general_config, TRUE, 0x11, 3, 0xFFFF, nullptr},
    {0x0020, quorin_type_pxe_vlan, TRUE, 0x0, 0, 0xFFFF, nullptr},
}};

struct MediaRow {
    UINT16 device_id;
    quorin_media_type media;
};
// Device ids missing from this list come out as unknown media. A new id therefore needs a row
// here, unless its PHY is identified as one of the copper types, which are tested before the
// table.
constexpr MediaRow kMediaByDevice[] = {
    {0x10D8, quorin_media_type_backplane},  {0x10F7, quorin_media_type_backplane},
    {0x10F8, quorin_media_type_backplane},  {0x10FC, quorin_media_type_backplane},
    {0x1514, quorin_media_type_backplane},  {0x1517, quorin_media_type_backplane},
    {0x152A, quorin_media_type_backplane},  {0x10F9, quorin_media_type_cx4},
    {0x10FA, quorin_media_type_copper},     {0x151C, quorin_media_type_copper},
    {0x10FB, quorin_media_type_fiber},      {0x1507, quorin_media_type_fiber},
    {0x1529, quorin_media_type_fiber},      {0x154A, quorin_media_type_fiber},
    {0x154D, quorin_media_type_fiber},      {0x1557, quorin_media_type_fiber},
    {0xF0C4, quorin_media_type_fiber},      {0x154F, quorin_media_type_fiber_lco},
    {0x1558, quorin_media_type_fiber_qsfp}, {0x155D, quorin_media_type_fiber_fixed},
};

// Shared QSFP bus arbitration through the software-defined pins.
constexpr UINT32 kEsdpI2cRequest = 0x00000001;
constexpr UINT32 kEsdpI2cGrant = 0x00000002;

// These PHY types decide the media by themselves, whatever the device id says. The media lookup
// and the physical-layer report share this test, so a new copper PHY type has to be added here for
// both to agree.
bool copper_phy(quorin_phy_type type) {
    return type == quorin_phy_tn || type == quorin_phy_aq || type == quorin_phy_cu_unknown;
}

} // namespace quorin_halbrine

// Hands out the constant table itself rather than a copy, so the caller must neither free nor
// change it. The row count is optional: pass null when it is not wanted.
const quorin_eeprom_protected_block* quorin_protected_blocks_halbrine(UINT16* rows) {
    if (rows != nullptr)
        *rows = static_cast<UINT16>(quorin_halbrine::kProtectedBlocks.size());
    return quorin_halbrine::kProtectedBlocks.data();
}

// ---- set-up ----------------------------------------------------------------------------

INT32 quorin_init_ops_halbrine(quorin_hw* hw) {
    // Fills the operation tables in layers: the generic PHY and MAC defaults go in first, then
    // this generation's entries replace some of them. Moving a generic call below the assignments
    // would let it overwrite them. The status returned is that of the generic MAC set-up; the PHY
    // set-up result is dropped. Media-dependent PHY entries are settled later, when reset calls
    // the PHY init operation.
    QUORIN_TRACE();
    (void)quorin_init_phy_ops_generic(hw);
    const INT32 status = quorin_init_ops_generic(hw);

    hw->phy.ops.identify = quorin_identify_phy_halbrine;
    hw->phy.ops.init = quorin_init_phy_ops_halbrine;

    quorin_mac_operations& mac = hw->mac.ops;
    mac.reset_hw = quorin_reset_hw_halbrine;
    // The choice is made once, here, so the revision id must already be filled in when set-up
    // runs. Revision 0 gets its own start sequence; any other value takes the common one.
    mac.start_hw = hw->revision_id != 0 ? quorin_start_hw_halbrine : quorin_start_hw_rev_0_halbrine;
    mac.enable_relaxed_ordering = quorin_enable_relaxed_ordering_gen2;
    mac.get_media_type = quorin_get_media_type_halbrine;
    mac.get_supported_physical_layer = quorin_get_supported_physical_layer_halbrine;
    mac.disable_sec_rx_path = quorin_disable_sec_rx_path_generic;
    mac.enable_sec_rx_path = quorin_enable_sec_rx_path_generic;
    mac.enable_rx_dma = quorin_enable_rx_dma_halbrine;
    mac.read_analog_reg8 = quorin_read_analog_reg8_halbrine;
    mac.write_analog_reg8 = quorin_write_analog_reg8_halbrine;
    mac.get_san_mac_addr = quorin_get_san_mac_addr_generic;
    mac.set_san_mac_addr = quorin_set_san_mac_addr_generic;
    mac.get_device_caps = quorin_get_device_caps_generic;
    mac.get_wwn_prefix = quorin_get_wwn_prefix_generic;
    mac.get_fcoe_boot_status = quorin_get_fcoe_boot_status_generic;
    mac.prot_autoc_read = prot_autoc_read_halbrine;
    mac.prot_autoc_write = prot_autoc_write_halbrine;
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
    mac.setup_sfp = quorin_setup_sfp_modules_halbrine;
    mac.get_link_capabilities = quorin_get_link_capabilities_halbrine;
    mac.check_link = quorin_check_mac_link_generic;
    mac.setup_rxpba = quorin_set_rxpba_generic;
    // This is a first pass over the link operations. The PHY init repeats it after identification,
    // because the PHY type and media may be known only then.
    quorin_init_mac_link_ops_halbrine(hw);

    hw->mac.mcft_size = quorin_halbrine::kHalbrineTableSizes;
    hw->mac.vft_size = quorin_halbrine::kHalbrineTableSizes;
    hw->mac.num_rar_entries = quorin_halbrine::kHalbrineTableSizes;
    hw->mac.rar_highwater = 1;
    hw->mac.rx_pb_size = quorin_halbrine::kHalbrineRxPbSize;
    hw->mac.max_rx_queues = quorin_halbrine::kHalbrineTableSizes;
    hw->mac.max_tx_queues = quorin_halbrine::kHalbrineTableSizes;
    hw->mac.max_msix_vectors = quorin_get_pcie_msix_count_generic(hw);

    hw->mac.is_fpga = hw->device_id == 0xF0C4 ? TRUE : FALSE;
    // This reads a device register, so register access has to work before the operation set-up is
    // called. A non-zero mode field marks the subsystem as valid.
    hw->mac.arc_subsystem_valid = (quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_FW_MODE)) & QUORIN_FWSM_MODE_MASK) != 0;

    hw->mbx.ops.init_params = quorin_init_mbx_params_pf;
    hw->eeprom.ops.read = quorin_read_eeprom_halbrine;
    hw->eeprom.ops.read_buffer = quorin_read_eeprom_buffer_halbrine;
    hw->eeprom.ops.get_protected_blocks = quorin_get_protected_blocks_halbrine;

    mac.set_fw_drv_ver = quorin_set_fw_drv_ver_generic;
    mac.get_thermal_sensor_data = quorin_get_thermal_sensor_data_generic;
    mac.init_thermal_sensor_thresh = quorin_init_thermal_sensor_thresh_generic;
    mac.bypass_rw = quorin_bypass_rw_generic;
    mac.bypass_valid_rd = quorin_bypass_valid_rd_generic;
    mac.bypass_set = quorin_bypass_set_generic;
    mac.bypass_rd_eep = quorin_bypass_rd_eep_generic;
    mac.get_rtrup2tc = quorin_dcb_get_rtrup2tc_generic;
    return status;
}

// ---- NVM reads -----------------------------------------------------------------------
// EERD reaches the first 16384 words of an SPI EEPROM; everything else is
// read by bit-banging.

INT32 quorin_read_eeprom_halbrine(quorin_hw* hw, UINT16 offset, UINT16* data) {
    // Picks the access path for a single word from both the EEPROM type and the offset. Word
    // 0x3FFF of an SPI part goes through EERD, word 0x4000 is bit-banged, and a part of any other
    // type is bit-banged at every offset.
    QUORIN_TRACE();
    if (hw->eeprom.type == quorin_eeprom_spi && offset <= quorin_halbrine::kEerdReachableLastWord)
        return quorin_read_eerd_generic(hw, offset, data);
    return quorin_read_eeprom_bit_bang_generic(hw, offset, data);
}

INT32 quorin_read_eeprom_buffer_halbrine(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    // The sum is done in 32 bits so that it cannot wrap at 0xFFFF. The last word decides for the
    // whole range, which is never split: offset 0x3FFF with 2 words ends at 0x4000, so both words
    // are bit-banged, while the same offset with 1 word still uses EERD. A zero count at offset 0
    // gives -1, which the signed comparison accepts as reachable.
    const INT32 last = static_cast<INT32>(offset) + static_cast<INT32>(words) - 1;
    if (hw->eeprom.type == quorin_eeprom_spi && last <= quorin_halbrine::kEerdReachableLastWord)
        return quorin_read_eerd_buffer_generic(hw, offset, words, data);
    return quorin_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

INT32 quorin_get_protected_blocks_halbrine(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_size,
                                           UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
    QUORIN_TRACE();
    // Only the size pointer is checked here; the other arguments go to the table walker as they
    // came.
    if (blocks_size == nullptr)
        return QUORIN_ERR_INVALID_ARGUMENT;
    // The walker takes a pointer to writable rows, and the shared table is constant. A fresh copy
    // on the stack gives each call its own rows, so nothing the walker stores in them carries over
    // to the next call or to another port.
    std::array<quorin_halbrine::Block, quorin_halbrine::kProtectedBlocks.size()> table =
        quorin_halbrine::kProtectedBlocks;
    return quorin_get_protected_blocks_from_table(hw, table.data(), static_cast<UINT16>(table.size()), blocks,
                                                  blocks_size, block_type_mask, eeprom_buffer, eeprom_size);
}

// ---- reset and start -------------------------------------------------------------------

INT32 quorin_reset_hw_halbrine(quorin_hw* hw) {
    // Brings the MAC back to a known state in a fixed order: stop traffic, identify and set up the
    // PHY, reset the MAC, restore the link settings, then reload the addresses. A failed stop ends
    // it at once, before anything is reset. The PHY init operation also decides whether a PHY
    // reset is possible, which is why it runs before that test.
    QUORIN_TRACE();
    INT32 status = quorin_stop_adapter(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    quorin_clear_tx_pending(hw);

    if (hw->phy.ops.init != nullptr)
        status = hw->phy.ops.init(hw);
    // The flag asks for one replay of the module script and is cleared afterwards whatever the
    // outcome, so a later reset does not replay it unless something sets the flag again.
    if (hw->phy.sfp_setup_needed) {
        status = hw->mac.ops.setup_sfp != nullptr ? hw->mac.ops.setup_sfp(hw) : status;
        hw->phy.sfp_setup_needed = FALSE;
    }
    // The PHY reset is skipped when it is barred or when the operation is null. PHY init clears
    // the operation once a module type is known, so ports with a known module do not come through
    // here.
    if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr)
        (void)hw->phy.ops.reset(hw);

    // The link mode before the reset, for the restore below.
    const UINT32 current_lms = quorin_rd32(hw, QUORIN_AUTOC) & QUORIN_AUTOC_LMS_MASK;

    // Runs once, or again when the double-reset flag is set. The flag is cleared before the second
    // pass, so that pass is normally the last. The link state and the control register are read
    // afresh each time.
    for (;;) {
        // The link reset is the default and is also what a forced full reset gets, without asking
        // for the link state. Only a link that is currently up, on an unforced reset, switches to
        // the other reset bit.
        UINT32 reset_bit = QUORIN_CTRL_LNK_RST;
        if (!hw->force_full_reset) {
            quorin_link_speed speed = 0;
            BOOLEAN link_up = FALSE;
            (void)quorin_check_link(hw, &speed, &link_up, FALSE);
            if (link_up)
                reset_bit = QUORIN_CTRL_RST;
        }
        UINT32 ctrl = quorin_rd32(hw, QUORIN_CTRL);
        quorin_wr32(hw, QUORIN_CTRL, ctrl | reset_bit);
        // Register writes can be posted, so the flush makes sure the reset request has reached the
        // device before the polling below starts timing it.
        quorin_flush(hw);
        // Polls up to ten times, one microsecond apart, for the reset bits to clear by themselves.
        for (UINT32 i = 0; i < 10; ++i) {
            quorin_udelay(1);
            ctrl = quorin_rd32(hw, QUORIN_CTRL);
            if ((ctrl & QUORIN_CTRL_RST_MASK) == 0)
                break;
        }
        if (ctrl & QUORIN_CTRL_RST_MASK) {
            QUORIN_DEBUG("%s: Reset polling failed to complete.\n", __func__);
            // A timeout is only recorded here. The remaining steps still run, so link settings and
            // addresses are restored as far as possible, and the error is returned at the end.
            status = QUORIN_ERR_RESET_FAILED;
        }
        quorin_msleep(50);
        // Pending transactions at master disable: reset once more.
        if ((hw->mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED) == 0)
            break;
        hw->mac.flags &= static_cast<UINT8>(~QUORIN_FLAGS_DOUBLE_RESET_REQUIRED);
    }

    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    UINT32 autoc2 = quorin_rd32(hw, QUORIN_AUTOC2);
    // The link-disable bits are cleared before the settings are saved below, so the stored copy
    // never contains them and a later restore cannot bring them back.
    if (autoc2 & QUORIN_AUTOC2_LINK_DISABLE_MASK) {
        autoc2 &= ~QUORIN_AUTOC2_LINK_DISABLE_MASK;
        quorin_wr32(hw, QUORIN_AUTOC2, autoc2);
        quorin_flush(hw);
    }
    // The first reset takes the register values as the reference copy. Each later reset compares
    // against that copy and writes back what differs.
    if (!hw->mac.orig_link_settings_stored) {
        hw->mac.orig_autoc = autoc;
        hw->mac.orig_autoc2 = autoc2;
        hw->mac.orig_link_settings_stored = TRUE;
    } else {
        // Keep the link mode firmware or wake-up set while the port is
        // managed or armed.
        if ((hw->phy.multispeed_fiber && quorin_mng_enabled(hw)) || hw->wol_enabled)
            hw->mac.orig_autoc = (hw->mac.orig_autoc & ~QUORIN_AUTOC_LMS_MASK) | current_lms;
        // The register is written only when it differs from the stored value. A failed write
        // returns from here, before the addresses are reloaded.
        if (autoc != hw->mac.orig_autoc) {
            const INT32 write_status = hw->mac.ops.prot_autoc_write(hw, hw->mac.orig_autoc, FALSE);
            if (write_status != QUORIN_SUCCESS)
                return write_status;
        }
        // Only the upper field of AUTOC2 is compared and restored; the bits outside the mask keep
        // the value they had after the reset.
        if ((autoc2 & QUORIN_AUTOC2_UPPER_MASK) != (hw->mac.orig_autoc2 & QUORIN_AUTOC2_UPPER_MASK)) {
            autoc2 &= ~QUORIN_AUTOC2_UPPER_MASK;
            autoc2 |= hw->mac.orig_autoc2 & QUORIN_AUTOC2_UPPER_MASK;
            quorin_wr32(hw, QUORIN_AUTOC2, autoc2);
        }
    }

    (void)quorin_get_mac_addr(hw, hw->mac.perm_addr);
    // A valid storage-network address takes one entry away below, so the full count has to be put
    // back first. With 128 entries that address gets index 127 and 127 remain for other use;
    // without this line the next reset would place it at 126, and the count would shrink each
    // time.
    hw->mac.num_rar_entries = quorin_halbrine::kHalbrineTableSizes;
    (void)quorin_init_rx_addrs(hw);
    (void)quorin_get_san_mac_addr(hw, hw->mac.san_addr);
    if (quorin_validate_mac_addr(hw->mac.san_addr) == QUORIN_SUCCESS) {
        // The storage-network address takes the last receive-address entry.
        hw->mac.san_mac_rar_index = static_cast<UINT8>(hw->mac.num_rar_entries - 1);
        (void)quorin_set_rar(hw, hw->mac.san_mac_rar_index, hw->mac.san_addr, 0, QUORIN_RAH_AV);
        (void)quorin_clear_vmdq(hw, hw->mac.san_mac_rar_index, 0xFFFFFFFFu);
        // Lowering the count keeps code that goes by it from handing out the reserved last entry.
        --hw->mac.num_rar_entries;
    }
    (void)quorin_get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
    return status;
}

// Runs the generic start and then the second-generation steps, and stops at the first failure. The
// autotry flag is set only when both succeed.
INT32 quorin_start_hw_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    INT32 status = quorin_start_hw_generic(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_start_hw_gen2(hw);
    if (status == QUORIN_SUCCESS)
        hw->mac.autotry_restart = TRUE;
    return status;
}

// The start sequence chosen for revision 0 does its steps directly instead of calling the generic
// start. Results of the identification and clearing calls are dropped, so it always reports
// success.
INT32 quorin_start_hw_rev_0_halbrine(quorin_hw* hw) {
    // The media type is stored before identification runs, so it reflects the PHY type known at
    // this moment, or else the device id.
    hw->phy.media_type = quorin_get_media_type(hw);
    if (hw->phy.ops.identify != nullptr)
        (void)hw->phy.ops.identify(hw);
    (void)quorin_init_rx_addrs(hw);
    (void)quorin_clear_vfta(hw);
    (void)quorin_clear_hw_cntrs(hw);
    quorin_wr32(hw, QUORIN_CTRL_EXT, quorin_rd32(hw, QUORIN_CTRL_EXT) | QUORIN_CTRL_EXT_NS_DIS);
    quorin_flush(hw);
    quorin_wr32(hw, 0x02F08, 0);
    quorin_flush(hw);
    // The first write selects a queue and the second sets the value for the selected one, so the
    // pair must stay together and in this order. Each transmit queue ends up with zero.
    for (UINT32 q = 0; q < hw->mac.max_tx_queues; ++q) {
        quorin_wr32(hw, QUORIN_RTTDQSEL, q);
        quorin_wr32(hw, QUORIN_RTTBCNRC, 0);
    }
    quorin_flush(hw);
    // The word is read first and the bits are added to it, which leaves the other settings in that
    // configuration word as they were.
    const UINT16 control2 = quorin_read_pci_cfg_word(hw, quorin_halbrine::kDeviceControl2);
    quorin_write_pci_cfg_word(hw, quorin_halbrine::kDeviceControl2, static_cast<UINT16>(control2 | 0x5));
    hw->adapter_stopped = FALSE;
    return QUORIN_SUCCESS;
}

// ---- media and identification ----------------------------------------------------

quorin_media_type quorin_get_media_type_halbrine(quorin_hw* hw) {
    // An identified copper PHY wins over the device table, so the answer for the same port can
    // change once identification has run. Callers that depend on the media should ask again
    // afterwards, as the PHY init does.
    QUORIN_TRACE();
    if (quorin_halbrine::copper_phy(hw->phy.type))
        return quorin_media_type_copper;
    for (const quorin_halbrine::MediaRow& row : quorin_halbrine::kMediaByDevice) {
        if (row.device_id == hw->device_id) {
            // This lookup has a side effect: a fixed-fibre device is also marked as multispeed
            // fibre. Reset reads that mark when it decides whether to keep the current link mode.
            if (row.media == quorin_media_type_fiber_fixed)
                hw->phy.multispeed_fiber = TRUE;
            return row.media;
        }
    }
    return quorin_media_type_unknown;
}

// Looks for a PHY first and falls back to a pluggable module only when that fails on a port that
// is not copper. On a copper port the PHY error goes straight back, since there is no module to
// look for.
INT32 quorin_identify_phy_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    INT32 status = quorin_identify_phy_generic(hw);
    if (status != QUORIN_SUCCESS) {
        if (quorin_get_media_type(hw) == quorin_media_type_copper)
            return status;
        status = quorin_identify_module_generic(hw);
    }
    // This test comes before the status is returned, so finding nothing at all counts as success.
    // The type becomes "none", which later code can tell apart from "not yet identified".
    if (hw->phy.type == quorin_phy_unknown) {
        // No PHY and no module: the port has no outside PHY to drive.
        hw->phy.type = quorin_phy_none;
        return QUORIN_SUCCESS;
    }
    // An unsupported module is reported as such even if the identification calls themselves
    // returned success.
    if (hw->phy.type == quorin_phy_sfp_unsupported)
        return QUORIN_ERR_MODULE_NOT_SUPPORTED;
    return status;
}

// Reset calls this through the PHY init operation. The order matters: bus routing first, then
// identification, then the link operations that depend on it, and last the overrides for copper
// and for particular PHY types.
INT32 quorin_init_phy_ops_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    // On this device the module bus is shared, so the arbitrated byte routines are installed
    // before identification; any module read made through these operations then asks for the bus
    // first. Bit 0, which is among the cleared pins, is the request bit, so the port starts
    // without claiming the bus.
    if (hw->device_id == 0x1558) {
        hw->phy.qsfp_shared_i2c_bus = TRUE;
        UINT32 esdp = quorin_rd32(hw, QUORIN_ESDP);
        esdp |= 0x00000100;
        esdp &= ~(0x00000001u | 0x00000200u | 0x00010000u | 0x00020000u);
        quorin_wr32(hw, QUORIN_ESDP, esdp);
        quorin_flush(hw);
        hw->phy.ops.read_i2c_byte = quorin_read_i2c_byte_halbrine;
        hw->phy.ops.write_i2c_byte = quorin_write_i2c_byte_halbrine;
    }
    const INT32 status = hw->phy.ops.identify != nullptr ? hw->phy.ops.identify(hw) : QUORIN_NOT_IMPLEMENTED;
    // Must come after identification and before the copper block below, which replaces two MAC
    // operations and would be undone if this ran later.
    quorin_init_mac_link_ops_halbrine(hw);
    // With a known module type there is no PHY reset to offer, and reset treats the null entry as
    // "skip".
    if (hw->phy.sfp_type != quorin_sfp_type_unknown)
        hw->phy.ops.reset = nullptr;
    if (quorin_get_media_type(hw) == quorin_media_type_copper) {
        hw->mac.ops.setup_link = quorin_setup_copper_link_halbrine;
        hw->mac.ops.get_link_capabilities = quorin_get_copper_link_capabilities_generic;
    }
    switch (hw->phy.type) {
    case quorin_phy_tn:
        hw->phy.ops.setup_link = quorin_setup_phy_link_tnx;
        hw->phy.ops.check_link = quorin_check_phy_link_tnx;
        hw->phy.ops.get_firmware_version = quorin_get_phy_firmware_version_tnx;
        break;
    case quorin_phy_aq:
        hw->phy.ops.get_firmware_version = quorin_get_phy_firmware_version_generic;
        break;
    default:
        break;
    }
    return status;
}

// Identifies again on each call, because the answer depends on the PHY type. Copper PHYs are asked
// for their abilities; other ports are judged by the link mode in AUTOC, and by the module when
// the mode alone does not settle it.
UINT32 quorin_get_supported_physical_layer_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    const UINT32 autoc2 = quorin_rd32(hw, QUORIN_AUTOC2);
    if (hw->phy.ops.identify != nullptr)
        (void)hw->phy.ops.identify(hw);

    if (quorin_halbrine::copper_phy(hw->phy.type)) {
        // Starting from zero means that a missing register-read operation yields an empty set
        // instead of stray bits. The tests add up: an ability word of 0x00A4 holds 0x80, 0x20 and
        // 0x04 and so reports all three speeds.
        UINT16 ext = 0;
        if (hw->phy.ops.read_reg != nullptr)
            (void)hw->phy.ops.read_reg(hw, QUORIN_MDIO_PHY_EXT_ABILITY, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &ext);
        UINT32 layer = 0;
        if (ext & 0x0004)
            layer |= QUORIN_PHYSICAL_LAYER_10GBASE_T;
        if (ext & 0x0020)
            layer |= QUORIN_PHYSICAL_LAYER_1000BASE_T;
        if (ext & 0x0080)
            layer |= QUORIN_PHYSICAL_LAYER_100BASE_TX;
        return layer;
    }

    switch (autoc & QUORIN_AUTOC_LMS_MASK) {
    case QUORIN_AUTOC_LMS_1G_LINK_NO_AN:
    case QUORIN_AUTOC_LMS_1G_AN:
        // A non-zero PMA field settles the 1G modes as backplane. With zero the switch is left,
        // and the module layer at the end of the function answers instead.
        if (autoc & QUORIN_AUTOC_1G_PMA_PMD_MASK)
            return QUORIN_PHYSICAL_LAYER_1000BASE_KX | QUORIN_PHYSICAL_LAYER_1000BASE_BX;
        break;
    case QUORIN_AUTOC_LMS_10G_LINK_NO_AN:
        switch (autoc & QUORIN_AUTOC_10G_PMA_PMD_MASK) {
        case QUORIN_AUTOC_10G_CX4:
            return QUORIN_PHYSICAL_LAYER_10GBASE_CX4;
        case QUORIN_AUTOC_10G_KX4:
            return QUORIN_PHYSICAL_LAYER_10GBASE_KX4;
        case 0:
            return QUORIN_PHYSICAL_LAYER_10GBASE_XAUI;
        default:
            return QUORIN_PHYSICAL_LAYER_UNKNOWN;
        }
    case QUORIN_AUTOC_LMS_10G_SERIAL:
        // A zero serial field means KR. Any other value leaves the switch, so the module decides.
        if ((autoc2 & QUORIN_AUTOC2_10G_SERIAL_PMA_PMD_MASK) == 0)
            return QUORIN_PHYSICAL_LAYER_10GBASE_KR;
        break;
    case QUORIN_AUTOC_LMS_KX4_KX_KR:
    case QUORIN_AUTOC_LMS_KX4_KX_KR_1G_AN: {
        // These modes negotiate, so several layers can be reported together, one for each support
        // bit that is set. With none set the result is zero, not the unknown value.
        UINT32 layer = 0;
        if (autoc & QUORIN_AUTOC_KX_SUPP)
            layer |= QUORIN_PHYSICAL_LAYER_1000BASE_KX;
        if (autoc & QUORIN_AUTOC_KX4_SUPP)
            layer |= QUORIN_PHYSICAL_LAYER_10GBASE_KX4;
        if (autoc & QUORIN_AUTOC_KR_SUPP)
            layer |= QUORIN_PHYSICAL_LAYER_10GBASE_KR;
        return layer;
    }
    default:
        return QUORIN_PHYSICAL_LAYER_UNKNOWN;
    }
    return quorin_get_supported_phy_sfp_layer_generic(hw);
}

// ---- pluggable-module script ------------------------------------------------------

INT32 quorin_setup_sfp_modules_halbrine(quorin_hw* hw) {
    // Replays the module's initialisation words from the EEPROM into the analog core and then
    // switches AUTOC to the serial 10G mode. An unknown module type, or a module with no stored
    // sequence, is a success with nothing to do; in the second case the link operations have
    // already been refreshed.
    QUORIN_TRACE();
    if (hw->phy.sfp_type == quorin_sfp_type_unknown)
        return QUORIN_SUCCESS;
    quorin_init_mac_link_ops_halbrine(hw);
    hw->phy.ops.reset = nullptr;

    UINT16 list_offset = 0;
    UINT16 data_offset = 0;
    INT32 status = quorin_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
    if (status == QUORIN_ERR_MODULE_NO_INIT_SEQ)
        return QUORIN_SUCCESS; // nothing to replay for this module
    if (status != QUORIN_SUCCESS)
        return status;

    // The semaphore is held across the whole script, so other users of these registers cannot get
    // in between two words.
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;

    // The script: analog-core words up to a 0xFFFF terminator.
    UINT16 word = 0;
    // A read error is remembered rather than returned from inside the loop, because both ways out
    // must pass the semaphore release below.
    bool read_ok = true;
    // The limit ends the loop even if no terminator is ever found: the 16-bit offset wraps, so
    // 0x10000 steps visit each offset once.
    for (UINT32 step = 0; step < 0x10000; ++step) {
        // The offset advances before the read, so the word at the starting offset is not part of
        // the script. Starting at 0x0100, the first word sent comes from 0x0101.
        ++data_offset;
        if (quorin_read_eeprom(hw, data_offset, &word) != QUORIN_SUCCESS) {
            read_ok = false;
            break;
        }
        if (word == 0xFFFF)
            break;
        quorin_wr32(hw, QUORIN_CORECTL, word);
        quorin_flush(hw);
    }
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
    // The pause follows the release, which leaves others time to take the semaphore before this
    // code can ask for it again.
    quorin_msleep(hw->eeprom.semaphore_delay);
    if (!read_ok) {
        QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, data_offset);
        return QUORIN_ERR_PHY;
    }

    status = hw->mac.ops.prot_autoc_write(hw, hw->mac.orig_autoc | QUORIN_AUTOC_LMS_10G_SERIAL, FALSE);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: sfp module setup not complete\n", __func__);
        return QUORIN_ERR_MODULE_SETUP_INCOMPLETE;
    }
    return QUORIN_SUCCESS;
}

// ---- I2C on the shared QSFP bus ----------------------------------------------------

namespace quorin_halbrine {

// Wraps one bus access in a request and grant handshake. Ports without the shared bus call
// straight through. Otherwise it raises the request pin and checks for the grant up to 200 times,
// 5 ms apart, so it can sleep for about one second and must not be called where sleeping is
// forbidden.
template <typename Access> INT32 arbitrated_i2c(quorin_hw* hw, Access access) {
    if (!hw->phy.qsfp_shared_i2c_bus)
        return access();
    quorin_wr32(hw, QUORIN_ESDP, quorin_rd32(hw, QUORIN_ESDP) | kEsdpI2cRequest);
    quorin_flush(hw);
    // This is the result if the grant never comes. The access is then not attempted at all, so a
    // read leaves the caller's buffer untouched.
    INT32 status = QUORIN_ERR_I2C;
    bool granted = false;
    for (UINT32 i = 0; i < 200; ++i) {
        if (quorin_rd32(hw, QUORIN_ESDP) & kEsdpI2cGrant) {
            status = access();
            granted = true;
            break;
        }
        quorin_msleep(5);
    }
    if (!granted)
        QUORIN_DEBUG("%s: Driver can't access resource, acquiring I2C bus timeout.\n", "quorin_read_i2c_byte_halbrine");
    // The request is withdrawn after success, failure and timeout alike; leaving it set would keep
    // claiming the bus from the other users.
    quorin_wr32(hw, QUORIN_ESDP, quorin_rd32(hw, QUORIN_ESDP) & ~kEsdpI2cRequest);
    quorin_flush(hw);
    return status;
}

} // namespace quorin_halbrine

INT32 quorin_read_i2c_byte_halbrine(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
    return quorin_halbrine::arbitrated_i2c(
        hw, [&] { return quorin_read_i2c_byte_generic(hw, byte_offset, dev_addr, data); });
}

INT32 quorin_write_i2c_byte_halbrine(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
    return quorin_halbrine::arbitrated_i2c(
        hw, [&] { return quorin_write_i2c_byte_generic(hw, byte_offset, dev_addr, data); });
}

// ---- analog registers and receive DMA -----------------------------------------------

INT32 quorin_read_analog_reg8_halbrine(quorin_hw* hw, UINT32 reg, UINT8* val) {
    quorin_wr32(hw, QUORIN_CORECTL, 0x00010000u | (reg << 8));
    quorin_flush(hw);
    quorin_udelay(10);
    *val = static_cast<UINT8>(quorin_rd32(hw, QUORIN_CORECTL) & 0xFF);
    return QUORIN_SUCCESS;
}

INT32 quorin_write_analog_reg8_halbrine(quorin_hw* hw, UINT32 reg, UINT8 val) {
    // Address and data travel in a single word without the read bit: register 0x24 with value 0x0F
    // is written as 0x240F. The delay gives the write time to finish before the window is used
    // again.
    quorin_wr32(hw, QUORIN_CORECTL, (reg << 8) | val);
    quorin_flush(hw);
    quorin_udelay(10);
    return QUORIN_SUCCESS;
}

INT32 quorin_enable_rx_dma_halbrine(quorin_hw* hw, UINT32 regval) {
    // The security receive path is closed around the change and opened again on both branches, so
    // receive is never switched while that path is active. Only the enable bit of the given value
    // is used; its other bits are not written anywhere here.
    QUORIN_TRACE();
    (void)quorin_disable_sec_rx_path(hw);
    if (regval & QUORIN_RXCTRL_RXEN)
        quorin_enable_rx(hw);
    else
        quorin_disable_rx(hw);
    (void)quorin_enable_sec_rx_path(hw);
    return QUORIN_SUCCESS;
}
