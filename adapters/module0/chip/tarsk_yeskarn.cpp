// Server family: the installer of the parameter initialisers, the MAC, NVM
// and PHY parameters, software/firmware synchronisation, NVM ownership, the
// per-section checksums of the four-section types, protected blocks and the
// LED default.
#include "tarsk_yeskarn.h"

#include "tarsk_defines.h"
#include "tarsk_jornak.h"
#include "tarsk_mac.h"
#include "tarsk_mbx.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

// Installs and implements the initialisation, locking and NVM services of the server family. An
// installer stores the parameter initialisers, and these fill hw with sizes and operation tables
// chosen by MAC type, media and PHY identifier. The MAC step records the FPGA flag that the PHY
// step reads, so it has to run first. NVM ownership nests a generic grant inside a SW_FW_SYNC bit,
// and changes to that register are guarded by the hardware semaphore. The checksum routines go
// through the installed NVM operations and walk the section offsets below, so they need the NVM
// step to have run.
const std::array<UINT16, 4> tarsk_nvm_section_offsets = {0x000, 0x080, 0x0C0, 0x100};

// The rows follow the section layout: the MAC address rows sit at the four section starts, and the
// first four WOL rows at word 0x24 of each section, for example 0x80 + 0x24 = 0x00A4 and 0x100 +
// 0x24 = 0x0124. If a section start changes in tarsk_nvm_section_offsets, these addresses must
// move with it.
const std::array<struct tarsk_nvm_protected_block, 14> tarsk_protected_blocks_dravenic = {{
    {0x0000, tarsk_block_mac_address, FALSE, 0, 3, 0xFFFF, nullptr},
    {0x0080, tarsk_block_mac_address, FALSE, 0, 3, 0xFFFF, nullptr},
    {0x00C0, tarsk_block_mac_address, FALSE, 0, 3, 0xFFFF, nullptr},
    {0x0100, tarsk_block_mac_address, FALSE, 0, 3, 0xFFFF, nullptr},
    {0x0024, tarsk_block_wol_config, FALSE, 0, 1, 0x0480, nullptr},
    {0x00A4, tarsk_block_wol_config, FALSE, 0, 1, 0x0480, nullptr},
    {0x00E4, tarsk_block_wol_config, FALSE, 0, 1, 0x0480, nullptr},
    {0x0124, tarsk_block_wol_config, FALSE, 0, 1, 0x0480, nullptr},
    {0x0030, tarsk_block_preboot_data, FALSE, 0, 7, 0xFFFF, nullptr},
    {0x0038, tarsk_block_preboot_data, FALSE, 0, 4, 0xFFFF, nullptr},
    {0x0037, tarsk_block_alt_mac_address, TRUE, 0, 12, 0xFFFF, nullptr},
    {0x003D, tarsk_block_iscsi_boot_config, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x000F, tarsk_block_flash_config, FALSE, 0, 1, 0x0720, nullptr},
    {0x003C, tarsk_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr},
}};

// One word may appear in several rows: 0x0014 and 0x0024 are each listed as WOL configuration with
// 0x0480 and as flash configuration with 0x2000. The two values share no bits, so the rows
// describe different parts of the same word and neither is a duplicate.
const std::array<struct tarsk_nvm_protected_block, 11> tarsk_protected_blocks_zelmoran = {{
    {0x0000, tarsk_block_mac_address, FALSE, 0, 3, 0xFFFF, nullptr},
    {0x0014, tarsk_block_wol_config, FALSE, 0, 1, 0x0480, nullptr},
    {0x0024, tarsk_block_wol_config, FALSE, 0, 1, 0x0480, nullptr},
    {0x0030, tarsk_block_preboot_data, FALSE, 0, 7, 0xFFFF, nullptr},
    {0x0038, tarsk_block_preboot_data, FALSE, 0, 4, 0xFFFF, nullptr},
    {0x0037, tarsk_block_alt_mac_address, TRUE, 0, 3, 0xFFFF, nullptr},
    {0x003D, tarsk_block_iscsi_boot_config, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x0014, tarsk_block_flash_config, FALSE, 0, 1, 0x2000, nullptr},
    {0x0024, tarsk_block_flash_config, FALSE, 0, 1, 0x2000, nullptr},
    {0x000F, tarsk_block_flash_config, FALSE, 0, 1, 0x0700, nullptr},
    {0x003C, tarsk_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr},
}};

// Only stores the initialisers and touches no register. The tables they fill do not exist until
// the initialisers are called.
void tarsk_init_function_pointers_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_yeskarn;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_yeskarn;
    hw->phy.ops.init_params = tarsk_init_phy_params_yeskarn;
    hw->mbx.ops.init_params = tarsk_init_mbx_params_pf;
}

// Media detection comes first because the choice of setup_physical_interface further down reads
// hw->phy.media_type. Many choices compare types with < and >, so they depend on the order of the
// MAC type enumerators: a new type inherits behaviour from the place where it is inserted.
INT32 tarsk_init_mac_params_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    struct tarsk_dev_spec_yeskarn* dev_spec = &hw->dev_spec._yeskarn;
    const UINT32 type = mac->type;

    (void)tarsk_get_media_type_yeskarn(hw);

    mac->mta_reg_count = 128;
    // The base type gets no UTA registers, while the others get 128.
    mac->uta_reg_count = type == tarsk_yeskarn ? 0 : 128;
    // 16 is the default for types that neither of the next two tests names, which includes the
    // jornak and krastol types. The two tests name different types, so at most one of them
    // replaces it.
    mac->rar_entry_count = 16;
    if (type == tarsk_zelmoran || type == tarsk_dravenic)
        mac->rar_entry_count = 24;
    if (type == tarsk_pavu || type == tarsk_ortavin)
        mac->rar_entry_count = 32;
    if (type > tarsk_dravenic)
        dev_spec->eee_disable = FALSE;
    if (type > tarsk_ortavin)
        dev_spec->clear_semaphore_once = TRUE;
    mac->asf_firmware_present = TRUE;
    mac->has_fwsm = TRUE;
    // Any non-zero mode field in FWSM counts as valid; the individual modes are not told apart.
    mac->arc_subsystem_valid = (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_MODE_MASK) ? TRUE : FALSE;

    struct tarsk_mac_operations* ops = &mac->ops;
    ops->id_led_init = tarsk_id_led_init_generic;
    ops->blink_led = tarsk_blink_led_generic;
    ops->check_for_link = tarsk_check_for_link_yeskarn;
    ops->cleanup_led = tarsk_cleanup_led_generic;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_yeskarn;
    // The same two types need their own VFTA routines for both clearing and writing, so this test
    // and the one for write_vfta have to stay in step.
    ops->clear_vfta = (type == tarsk_pavu || type == tarsk_ortavin) ? tarsk_clear_vfta_pavu : tarsk_clear_vfta_generic;
    ops->get_bus_info = tarsk_get_bus_info_pcie_generic;
    ops->get_link_up_info = tarsk_get_link_up_info_yeskarn;
    ops->led_on = tarsk_led_on_generic;
    ops->led_off = tarsk_led_off_generic;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->reset_hw = type >= tarsk_dravenic ? tarsk_reset_hw_dravenic : tarsk_reset_hw_yeskarn;
    ops->init_hw = (type == tarsk_jornak || type == tarsk_krastol) ? tarsk_init_hw_jornak : tarsk_init_hw_yeskarn;
    ops->shutdown_serdes = tarsk_shutdown_serdes_link_yeskarn;
    ops->power_up_serdes = tarsk_power_up_serdes_link_yeskarn;
    ops->setup_link = tarsk_setup_link_generic;
    // Everything that is not copper takes the SerDes path, so a new media type would land there
    // unless it is named here.
    ops->setup_physical_interface = hw->phy.media_type == tarsk_media_type_copper ? tarsk_setup_copper_link_yeskarn
                                                                                  : tarsk_setup_serdes_link_yeskarn;
    ops->setup_led = tarsk_setup_led_generic;
    ops->write_vfta = (type == tarsk_pavu || type == tarsk_ortavin) ? tarsk_write_vfta_pavu : tarsk_write_vfta_generic;
    ops->config_collision_dist = tarsk_config_collision_dist_yeskarn;
    ops->read_mac_addr = tarsk_read_mac_addr_yeskarn;
    // Earlier types keep whatever validate_mdi_setting held before this call.
    if (type > tarsk_zelmoran)
        ops->validate_mdi_setting = tarsk_validate_mdi_setting_crossover_generic;
    ops->get_thermal_sensor_data = tarsk_get_thermal_sensor_data_generic;
    ops->init_thermal_sensor_thresh = tarsk_init_thermal_sensor_thresh_generic;
    // Types up to ortavin use the synchronisation routines defined below; later types get another
    // pair. Acquire and release have to come from the same pair.
    if (type <= tarsk_ortavin) {
        ops->acquire_swfw_sync = tarsk_acquire_swfw_sync_yeskarn;
        ops->release_swfw_sync = tarsk_release_swfw_sync_yeskarn;
    } else {
        ops->acquire_swfw_sync = tarsk_acquire_swfw_sync_jornak;
        ops->release_swfw_sync = tarsk_release_swfw_sync_jornak;
    }

    // The flag is only ever raised here, never cleared, so other devices keep its earlier value.
    // The PHY initialiser reads it to replace the ownership calls with null operations and to skip
    // the normal identifier lookup.
    switch (hw->device_id) {
    case 0xF0E0:
    case 0xF0E1:
    case 0xF0E2:
    case 0xF0F0:
    case 0xF0F8:
    case 0xF0F9:
        mac->is_fpga = TRUE;
        break;
    default:
        break;
    }
    // set_lan_id is called through the table but not assigned in this function, so a default must
    // already be installed when this runs.
    mac->ops.set_lan_id(hw);
    return 0;
}

// Sizes the NVM from EECD, then picks access routines by size and checksum routines by type. The
// order matters because the choice of read routine uses the word size worked out first.
INT32 tarsk_init_nvm_params_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    const UINT32 type = hw->mac.type;
    const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    // The field is an exponent counted from 6: a field of 4 gives 10, and so 1024 words.
    UINT32 size = ((eecd & TARSK_EECD_SIZE_EX_MASK) >> TARSK_EECD_SIZE_EX_SHIFT) + 6u;
    // The cap keeps the shifted value inside the 16-bit word_size. A field of 10 would give 1 <<
    // 16, which the cast would turn into 0; capped, it gives 0x8000.
    if (size > 15)
        size = 15;
    nvm->word_size = static_cast<UINT16>(1u << size);

    // The flash branch sets just the type. Opcode, address and page sizes describe the SPI
    // protocol and keep their earlier values for these types.
    if (type > tarsk_ortavin) {
        nvm->type = tarsk_nvm_flash_hw;
    } else {
        nvm->opcode_bits = 8;
        nvm->delay_usec = 1;
        // An override fixes page size and address width together; without one, the address-bits
        // flag in EECD selects the same two pairs, 32 with 16 or 8 with 8.
        switch (nvm->override) {
        case tarsk_nvm_override_spi_small:
            nvm->page_size = 8;
            nvm->address_bits = 8;
            break;
        case tarsk_nvm_override_spi_large:
            nvm->page_size = 32;
            nvm->address_bits = 16;
            break;
        default:
            nvm->page_size = (eecd & TARSK_EECD_ADDR_BITS) ? 32 : 8;
            nvm->address_bits = (eecd & TARSK_EECD_ADDR_BITS) ? 16 : 8;
            break;
        }
        // This comes after the switch on purpose, so the largest part gets 128-word pages even
        // when an override chose a smaller page.
        if (nvm->word_size == 0x8000)
            nvm->page_size = 128;
        nvm->type = tarsk_nvm_eeprom_spi;
    }

    struct tarsk_nvm_operations* ops = &nvm->ops;
    ops->acquire = tarsk_acquire_nvm_yeskarn;
    ops->release = tarsk_release_nvm_yeskarn;
    // Because of the cap, the SPI read is taken for exactly one size, 0x8000 words. Writing uses
    // SPI at every size.
    ops->read = nvm->word_size < 0x8000 ? tarsk_read_nvm_eerd : tarsk_read_nvm_spi;
    ops->write = tarsk_write_nvm_spi;
    // Validate and update are chosen as a pair, since both must agree on how many sections carry a
    // checksum.
    switch (type) {
    case tarsk_dravenic:
        ops->validate = tarsk_validate_nvm_checksum_dravenic;
        ops->update = tarsk_update_nvm_checksum_dravenic;
        break;
    case tarsk_pavu:
    case tarsk_ortavin:
        ops->validate = tarsk_validate_nvm_checksum_pavu;
        ops->update = tarsk_update_nvm_checksum_pavu;
        break;
    default:
        ops->validate = tarsk_validate_nvm_checksum_generic;
        ops->update = tarsk_update_nvm_checksum_generic;
        break;
    }
    ops->valid_led_default = tarsk_valid_led_default_yeskarn;
    // Types outside these two tests keep the get_protected_blocks entry they had before.
    if (type == tarsk_zelmoran)
        ops->get_protected_blocks = tarsk_get_protected_blocks_zelmoran;
    else if (type >= tarsk_dravenic && type <= tarsk_ortavin)
        ops->get_protected_blocks = tarsk_get_protected_blocks_dravenic;
    return 0;
}

namespace {

// The PHY kinds the family recognises by identifier, with their operations.
// The PHYs the family is built with, by identifier: the kind and its
// operation row (the kind's row with the family's cable reading and power
// states where they differ).
struct phy_setup_row {
    // Compared as a whole value, so identifiers that differ only in the last digit need separate
    // rows, as 0x02A80390 and 0x02A80391 show.
    UINT32 id;
    enum tarsk_phy_type type;
    tarsk_phy_operations ops;
};

// This row and the three after it are built at compile time by copying a shared row and replacing
// single entries. An entry that is not replaced follows the shared row when that changes.
constexpr tarsk_phy_operations m88_gen2_ops = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_m88;
    ops.get_cable_length = tarsk_get_cable_length_m88_gen2;
    return ops;
}();
// Starts from m88_gen2_ops, not from the plain m88 row, so it carries the second-generation cable
// reading as well. That row must therefore be defined above this one.
constexpr tarsk_phy_operations jornak_ops = [] {
    tarsk_phy_operations ops = m88_gen2_ops;
    ops.set_d0_lplu_state = tarsk_set_d0_lplu_state_dravenic;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_dravenic;
    return ops;
}();
constexpr tarsk_phy_operations dravenic_ops = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_abrosk;
    ops.set_d0_lplu_state = tarsk_set_d0_lplu_state_dravenic;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_dravenic;
    return ops;
}();
constexpr tarsk_phy_operations hestrel_3_ops = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_hestrel;
    ops.get_cable_length = tarsk_get_cable_length_hestrel_2;
    ops.set_d0_lplu_state = tarsk_set_d0_lplu_state_yeskarn;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_generic;
    return ops;
}();

// The identifiers must stay unique: the search in tarsk_init_phy_params_yeskarn does not stop at a
// hit, so a later duplicate would win. The M88 identifiers are split between the plain and the
// second-generation cable reading, so a new one needs the right row and not just the right kind.
constexpr phy_setup_row phy_setup_rows[] = {
    {0x01410C00, tarsk_phy_jornak, jornak_ops},       {0x01410C90, tarsk_phy_m88, m88_gen2_ops},
    {0x01410CC0, tarsk_phy_m88, tarsk_phy_ops_m88},   {0x01410CD0, tarsk_phy_m88, tarsk_phy_ops_m88},
    {0x01410DC0, tarsk_phy_m88, m88_gen2_ops},        {0x01410DF0, tarsk_phy_m88, m88_gen2_ops},
    {0x01410DD0, tarsk_phy_m88, m88_gen2_ops},        {0x01410EA0, tarsk_phy_m88, m88_gen2_ops},
    {0x015403A0, tarsk_phy_dravenic, dravenic_ops},   {0x015403B0, tarsk_phy_dravenic, dravenic_ops},
    {0x02A80390, tarsk_phy_hestrel_3, hestrel_3_ops}, {0x02A80391, tarsk_phy_hestrel_3, hestrel_3_ops},
};

} // namespace

// Works in a fixed order: family defaults, register access, identification, then the row for the
// identified PHY and its special set-up. An error from identification, an unknown identifier or a
// failed set-up step is returned to the caller, with the entries installed so far left in place.
INT32 tarsk_init_phy_params_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    struct tarsk_phy_operations* ops = &phy->ops;
    const UINT32 type = hw->mac.type;
    const bool sgmii = hw->dev_spec._yeskarn.sgmii_active != 0;

    // Set before the media test so that ports without a copper PHY have the I2C byte access too.
    ops->read_i2c_byte = tarsk_read_i2c_byte_generic;
    ops->write_i2c_byte = tarsk_write_i2c_byte_generic;
    // A port without a copper PHY is a normal case: it succeeds with type none, and the remaining
    // PHY entries are left as they were.
    if (phy->media_type != tarsk_media_type_copper) {
        phy->type = tarsk_phy_none;
        return 0;
    }
    phy->autoneg_mask = ADVERTISE_ALL_SPEEDS;
    phy->reset_delay_us = 100;
    ops->power_up = tarsk_power_up_phy_copper;
    ops->power_down = tarsk_power_down_phy_copper_yeskarn;
    ops->acquire = tarsk_acquire_phy_yeskarn;
    ops->check_reset_block = tarsk_check_reset_block_generic;
    ops->commit = tarsk_phy_sw_reset_generic;
    ops->get_cfg_done = tarsk_get_cfg_done_yeskarn;
    ops->release = tarsk_release_phy_yeskarn;

    // The other bits of CTRL_EXT are kept; only the I2C enable bit is made to match the SGMII
    // state, and it is cleared as well as set so that an earlier setting does not persist.
    UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    if (sgmii) {
        ops->reset = tarsk_phy_hw_reset_sgmii_yeskarn;
        ctrl_ext |= TARSK_CTRL_EXT_I2C_ENABLE;
    } else {
        ops->reset = tarsk_phy_hw_reset_generic;
        ctrl_ext &= ~TARSK_CTRL_EXT_I2C_ENABLE;
    }
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext);
    (void)tarsk_reset_mdicnfg_dravenic(hw);

    // An SGMII port that reaches its PHY over MDIO falls through to the choice by MAC type, like
    // any other copper port.
    if (sgmii && !tarsk_sgmii_uses_mdio_yeskarn(hw)) {
        ops->read_reg = tarsk_read_phy_reg_sgmii_yeskarn;
        ops->write_reg = tarsk_write_phy_reg_sgmii_yeskarn;
    } else if (type < tarsk_dravenic || type > tarsk_krastol) {
        ops->read_reg = tarsk_read_phy_reg_hestrel;
        // This branch takes the types on both sides of the dravenic to krastol range. The next two
        // split that range at ortavin.
        ops->write_reg = tarsk_write_phy_reg_hestrel;
    } else if (type <= tarsk_ortavin) {
        ops->read_reg = tarsk_read_phy_reg_dravenic;
        ops->write_reg = tarsk_write_phy_reg_dravenic;
    } else {
        ops->read_reg = tarsk_read_phy_reg_yorbel;
        ops->write_reg = tarsk_write_phy_reg_yorbel;
    }

    INT32 ret;
    // On an FPGA the ownership calls become null operations and the address search's result is
    // ignored, but the identifier must still match a row below or the initialisation fails.
    if (hw->mac.is_fpga) {
        ops->acquire = tarsk_null_ops_generic;
        ops->release = tarsk_null_phy_generic;
        (void)tarsk_determine_phy_address(hw);
        ret = 0;
    } else {
        ret = tarsk_get_phy_id_yeskarn(hw);
        if (ret)
            return ret;
    }

    const phy_setup_row* row = nullptr;
    for (const auto& candidate : phy_setup_rows)
        if (candidate.id == phy->id)
            row = &candidate;
    // An unlisted PHY is refused, so support for a new one starts with a row in phy_setup_rows.
    if (row == nullptr)
        return -TARSK_ERR_PHY;
    phy->type = row->type;
    // Applied after the family defaults, so the order decides which entry stands when the row
    // supplies one that was already set. The register calls in the switch below run on the table
    // as it is after this step.
    tarsk_apply_phy_ops(ops, row->ops);

    switch (phy->id) {
    case 0x01410C90: {
        // A dual-media PHY: check which media the link comes up on.
        ret = ops->write_reg(hw, 22, 2);
        if (ret)
            return ret;
        UINT16 data = 0;
        ret = ops->read_reg(hw, 16, &data);
        if (ret)
            return ret;
        // Extracts bits 7 to 9: a reading of 0x0100 gives 2 and 0x0180 gives 3, and both select
        // the media-swap link check. Other values keep the check installed by the MAC initialiser,
        // which is another reason for that one to run earlier.
        const UINT32 mode = (data & 0x0380u) >> 7;
        if (mode == 2 || mode == 3)
            hw->mac.ops.check_for_link = tarsk_check_for_link_media_swap;
        break;
    }
    case 0x01410DD0:
        ret = tarsk_initialize_M88E1512_phy(hw);
        break;
    case 0x01410EA0:
        ret = tarsk_initialize_M88E1543_phy(hw);
        break;
    default:
        break;
    }
    return ret;
}

// ---- software/firmware synchronisation -------------------------------------------------------

INT32 tarsk_acquire_swfw_sync_yeskarn(struct tarsk_hw* hw, UINT16 mask) {
    TARSK_TRACE();
    const UINT32 swmask = mask;
    // The register keeps software bits in the low half and the matching firmware bits 16 places
    // higher, so a mask of 0x0002 also tests 0x00020000.
    const UINT32 fwmask = static_cast<UINT32>(mask) << 16;
    // Up to 200 rounds with a 5 ms wait give about one second before giving up. The time is spent
    // waiting for the resource; failing to get the semaphore itself ends the attempt at once.
    for (int i = 0; i < 200; ++i) {
        if (tarsk_get_hw_semaphore_generic(hw) != 0)
            return -TARSK_ERR_SWFW_SYNC;
        const UINT32 swfw_sync = tarsk_read_reg(hw, TARSK_SW_FW_SYNC);
        // Both halves must be clear, but only the software bit is claimed. Test and write happen
        // under one hold of the semaphore, otherwise two owners could both find the bits clear. A
        // mask with several bits is taken as a whole or not at all.
        if ((swfw_sync & (swmask | fwmask)) == 0) {
            tarsk_write_reg(hw, TARSK_SW_FW_SYNC, swfw_sync | swmask);
            tarsk_put_hw_semaphore_generic(hw);
            return 0;
        }
        // Held by software or firmware: give the semaphore back and wait.
        tarsk_put_hw_semaphore_generic(hw);
        // The wait comes after the semaphore is returned, because the current owner needs that
        // semaphore to clear its own bits.
        HuxDelayMilliseconds(5);
    }
    TARSK_DEBUGOUT("%s: Driver can't access resource, SW_FW_SYNC timeout.\n", __func__);
    return -TARSK_ERR_SWFW_SYNC;
}

// Clears the software bits in the mask and leaves all others alone: 0x00040002 released with mask
// 0x0002 becomes 0x00040000. It returns no status, so a release that could not be done shows only
// in the debug output, and later acquirers of the same bits will time out.
void tarsk_release_swfw_sync_yeskarn(struct tarsk_hw* hw, UINT16 mask) {
    TARSK_TRACE();
    // The retries are bounded: a semaphore that never comes free must not
    // hang the caller. The bits then stay set, as if the release had not run.
    int attempt = 0;
    while (tarsk_get_hw_semaphore_generic(hw) != 0) {
        if (++attempt >= TARSK_SWFW_RELEASE_ATTEMPTS) {
            TARSK_DEBUGOUT("%s: Could not take the hardware semaphore, SW_FW_SYNC bits 0x%04x not "
                           "released.\n",
                           __func__, mask);
            return;
        }
    }
    // Read again under the semaphore instead of using a remembered value, since other owners may
    // have changed their bits in the meantime.
    const UINT32 swfw_sync = tarsk_read_reg(hw, TARSK_SW_FW_SYNC);
    tarsk_write_reg(hw, TARSK_SW_FW_SYNC, swfw_sync & ~static_cast<UINT32>(mask));
    tarsk_put_hw_semaphore_generic(hw);
}

// ---- NVM ownership
// ---------------------------------------------------------------------------------

INT32 tarsk_acquire_nvm_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = tarsk_acquire_swfw_sync_yeskarn(hw, TARSK_SWFW_EEP_SM);
    if (ret)
        return ret;
    // Error flags left by an earlier access are dealt with before the grant is requested, but only
    // once the synchronisation bit is held, so that EECD is not changed under another owner.
    if (hw->mac.type == tarsk_pavu) {
        const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
        if (eecd & (TARSK_EECD_BLOCKED | TARSK_EECD_ABORT | TARSK_EECD_TIMEOUT)) {
            tarsk_write_reg(hw, TARSK_EECD, eecd | TARSK_EECD_ERROR_CLR);
            TARSK_DEBUGOUT("%s: Nvm bit banging access error detected and cleared.\n", __func__);
        }
    }
    if (hw->mac.type == tarsk_dravenic) {
        const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
        if (eecd & TARSK_EECD_BLOCKED) {
            // The bit is already set in the value read, so the OR changes nothing: the write hands
            // the flag back as a one to clear it.
            tarsk_write_reg(hw, TARSK_EECD, eecd | TARSK_EECD_BLOCKED);
            TARSK_DEBUGOUT("%s: Nvm bit banging access error detected and cleared.\n", __func__);
        }
    }
    ret = tarsk_acquire_nvm_generic(hw);
    if (ret) {
        // Without this undo the bit would stay claimed after a failed grant and block later users
        // of the NVM.
        tarsk_release_swfw_sync_yeskarn(hw, TARSK_SWFW_EEP_SM);
        return ret;
    }
    return 0;
}

// Undoes the acquire in reverse order, so the grant is gone before another owner can pass the
// synchronisation bit.
void tarsk_release_nvm_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_release_nvm_generic(hw);
    tarsk_release_swfw_sync_yeskarn(hw, TARSK_SWFW_EEP_SM);
}

// ---- section checksums
// -----------------------------------------------------------------------------

INT32 tarsk_update_nvm_checksum_with_offset(struct tarsk_hw* hw, UINT16 offset) {
    TARSK_TRACE();
    UINT16 checksum = 0;
    for (UINT32 i = offset; i < static_cast<UINT32>(offset) + TARSK_NVM_CHECKSUM_REG; ++i) {
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, static_cast<UINT16>(i), 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error while updating checksum.\n", __func__);
            return ret;
        }
        checksum = static_cast<UINT16>(checksum + word);
    }
    // The 16-bit arithmetic wraps on purpose: words 0xFFFF and 0x0003 sum to 0x0002, and
    // TARSK_NVM_SUM - 0x0002 is stored. Adding the stored word to the others then gives
    // TARSK_NVM_SUM again, modulo 65536.
    UINT16 value = static_cast<UINT16>(TARSK_NVM_SUM - checksum);
    const INT32 ret = hw->nvm.ops.write(hw, static_cast<UINT16>(offset + TARSK_NVM_CHECKSUM_REG), 1, &value);
    if (ret)
        TARSK_DEBUGOUT("%s: NVM Write Error while updating checksum.\n", __func__);
    return ret;
}

INT32 tarsk_validate_nvm_checksum_with_offset(struct tarsk_hw* hw, UINT16 offset) {
    TARSK_TRACE();
    UINT16 checksum = 0;
    // The bound is inclusive here, unlike in the update, because the stored checksum word has to
    // be part of the sum.
    for (UINT32 i = offset; i <= static_cast<UINT32>(offset) + TARSK_NVM_CHECKSUM_REG; ++i) {
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, static_cast<UINT16>(i), 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return ret;
        }
        checksum = static_cast<UINT16>(checksum + word);
    }
    if (checksum != TARSK_NVM_SUM) {
        TARSK_DEBUGOUT("%s: NVM Checksum Invalid\n", __func__);
        return -TARSK_ERR_NVM;
    }
    return 0;
}

namespace {

// Stops at the first section that fails and returns its error. Sections are independent, so an
// update that fails part way leaves the earlier ones already rewritten and the later ones
// untouched.
template <typename Section> INT32 each_section(struct tarsk_hw* hw, Section section) {
    for (UINT16 offset : tarsk_nvm_section_offsets) {
        const INT32 ret = section(hw, offset);
        if (ret)
            return ret;
    }
    return 0;
}

} // namespace

INT32 tarsk_update_nvm_checksum_pavu(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return each_section(hw, tarsk_update_nvm_checksum_with_offset);
}

INT32 tarsk_validate_nvm_checksum_pavu(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return each_section(hw, tarsk_validate_nvm_checksum_with_offset);
}

// Makes sure the compatibility flag is set before the sections are written, because the matching
// validation looks at all four only when it finds that flag. If the flag cannot be read or
// written, no checksum is changed.
INT32 tarsk_update_nvm_checksum_dravenic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 compat = 0;
    INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_COMPAT, 1, &compat);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error while updating checksum compatibility bit.\n", __func__);
        return ret;
    }
    // The write is skipped when the flag is already present, which saves an NVM write on later
    // updates. It has to precede the summing so that a section containing this word is summed with
    // its new content.
    if ((compat & TARSK_NVM_COMPAT_SECTIONS) == 0) {
        compat |= TARSK_NVM_COMPAT_SECTIONS;
        ret = hw->nvm.ops.write(hw, TARSK_NVM_COMPAT, 1, &compat);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Write Error while updating checksum compatibility bit.\n", __func__);
            return ret;
        }
    }
    return each_section(hw, tarsk_update_nvm_checksum_with_offset);
}

// The flag decides the scope: with it all four sections must be valid, without it only the one at
// offset 0 is checked, so an image without per-section checksums is not rejected for the other
// three.
INT32 tarsk_validate_nvm_checksum_dravenic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 compat = 0;
    const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_COMPAT, 1, &compat);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    if (compat & TARSK_NVM_COMPAT_SECTIONS)
        return each_section(hw, tarsk_validate_nvm_checksum_with_offset);
    return tarsk_validate_nvm_checksum_with_offset(hw, 0);
}

// ---- protected blocks and LED default
// ---------------------------------------------------------------

namespace {

// The template takes the row count from the array type, so the 14-row and 11-row tables share this
// code and a new row needs no separate count. A null blocks_size is refused before the table is
// copied; the other arguments are passed on as they are.
template <size_t N>
INT32 blocks_from(struct tarsk_hw* hw, const std::array<struct tarsk_nvm_protected_block, N>& table,
                  struct tarsk_nvm_protected_block* blocks, UINT16* blocks_size, UINT32 block_type_mask,
                  UINT16* eeprom_buffer, UINT32 eeprom_size) {
    if (blocks_size == nullptr)
        return -TARSK_ERR_INVALID_ARGUMENT;
    // A copy: working out the block sizes must not change the family table.
    std::array<struct tarsk_nvm_protected_block, N> copy = table;
    return tarsk_get_protected_blocks_from_table(hw, copy.data(), static_cast<UINT16>(N), blocks, blocks_size,
                                                 block_type_mask, eeprom_buffer, eeprom_size);
}

} // namespace

INT32 tarsk_get_protected_blocks_dravenic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                          UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                          UINT32 eeprom_size) {
    TARSK_TRACE();
    return blocks_from(hw, tarsk_protected_blocks_dravenic, blocks, blocks_size, block_type_mask, eeprom_buffer,
                       eeprom_size);
}

INT32 tarsk_get_protected_blocks_zelmoran(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                          UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                          UINT32 eeprom_size) {
    TARSK_TRACE();
    return blocks_from(hw, tarsk_protected_blocks_zelmoran, blocks, blocks_size, block_type_mask, eeprom_buffer,
                       eeprom_size);
}

// Replaces an unusable setting with a default that depends on the media. All zeros and all ones
// both count as not programmed.
INT32 tarsk_valid_led_default_yeskarn(struct tarsk_hw* hw, UINT16* data) {
    TARSK_TRACE();
    const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_ID_LED_SETTINGS, 1, data);
    // The read status is tested first, so the data is not inspected after a failed read. In that
    // case *data still receives the default, but the error is returned too, and the caller decides
    // which of the two to act on.
    if (ret || *data == 0x0000 || *data == 0xFFFF)
        *data = hw->phy.media_type == tarsk_media_type_internal_serdes ? TARSK_ID_LED_DEFAULT_YESKARN_SERDES
                                                                       : TARSK_ID_LED_DEFAULT;
    return ret;
}
