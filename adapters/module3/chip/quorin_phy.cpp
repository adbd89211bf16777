// The generic PHY layer of the 10-gigabit family: clause-45 MDIO access
// through the MAC's MDIO command registers, PHY discovery and
// identification, reset, and the copper link operations.
#include "quorin_phy.h"

#include "quorin_api.h"
#include "quorin_osdep.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace quorin_phy {

// Upper bound for one MDIO cycle: 100 polls of 10 us each, so a cycle that never finishes is given
// up after about 1 ms.
constexpr UINT32 kMdioPolls = 100;

// Goes through the ops table, so a read routine installed in place of the generic one is used here
// too. With an empty slot *value is left untouched, which is why callers give it a start value.
INT32 phy_read(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16* value) {
    if (hw->phy.ops.read_reg == nullptr)
        return QUORIN_NOT_IMPLEMENTED;
    return hw->phy.ops.read_reg(hw, reg, dev, value);
}

INT32 phy_write(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16 value) {
    if (hw->phy.ops.write_reg == nullptr)
        return QUORIN_NOT_IMPLEMENTED;
    return hw->phy.ops.write_reg(hw, reg, dev, value);
}

// Waits for the MDIO cycle in flight: true when it completed.
bool mdio_wait(quorin_hw* hw) {
    // The delay comes before the register read, so even a cycle that finishes at once costs 10 us.
    // The command bit set by mdio_command reads back as 0 once the hardware is done.
    for (UINT32 i = 0; i < kMdioPolls; ++i) {
        quorin_udelay(10);
        if ((quorin_rd32(hw, QUORIN_MSCA) & QUORIN_MSCA_MDI_COMMAND) == 0)
            return true;
    }
    return false;
}

// Builds the part shared by both cycles of an access: register number, device type, the PHY
// address currently in hw->phy.addr and the start bit. The caller ORs in the cycle type. Only the
// register number is masked, so the device type must fit its field.
UINT32 mdio_command(const quorin_hw* hw, UINT32 reg, UINT32 dev) {
    return (reg & 0xFFFF) | (dev << QUORIN_MSCA_DEV_TYPE_SHIFT) | (hw->phy.addr << QUORIN_MSCA_PHY_ADDR_SHIFT) |
           QUORIN_MSCA_MDI_COMMAND;
}

// Read-modify-write of one PHY register bit set; errors are not reported.
void phy_update(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16 clear, UINT16 set) {
    UINT16 value = 0;
    (void)phy_read(hw, reg, dev, &value);
    // Bits in clear go first, then those in set are added, so a bit named in both ends up set.
    // With value 0x01E1, clear 0x0180 and set 0x0100 the result is 0x0061 | 0x0100 = 0x0161.
    value = static_cast<UINT16>((value & ~clear) | set);
    (void)phy_write(hw, reg, dev, value);
}

// One identifier and the driver's type for it. The lookup compares the whole 32-bit value, with no
// mask for the low bits.
struct PhyIdRow {
    UINT32 id;
    quorin_phy_type type;
};

// Searched from the top and the first equal id wins; several ids may share one type. An id missing
// here is not an error: quorin_probe_phy then falls back to a copper or generic type.
constexpr PhyIdRow kPhyIds[] = {
    {0x0043A400, quorin_phy_qt},
    {0x00A19410, quorin_phy_tn},
    {0x01410DD0, quorin_phy_m88},
    {0x01410EA0, quorin_phy_m88},
    {0x01540200, quorin_phy_aq},
    {0x01540220, quorin_phy_aq},
    {0x01540221, quorin_phy_aq},
    {0x01540223, quorin_phy_aq},
    {0x03A1B420, quorin_phy_aq},
    {0x01540240, quorin_phy_rastovelem_ext_t},
    {0x01540250, quorin_phy_rastovelem_ext_t},
    {0x03429050, quorin_phy_nl},
};

} // namespace quorin_phy

// Only fills in the function table and touches no register, so it can run before the PHY is
// identified. Slots replaced by generation-specific code must be set after this call, or it
// overwrites them.
INT32 quorin_init_phy_ops_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_phy_operations& ops = hw->phy.ops;
    ops.identify = quorin_identify_phy_generic;
    ops.identify_sfp = quorin_identify_module_generic;
    ops.reset = quorin_reset_phy_generic;
    // The read_reg and write_reg entries take the semaphore and then call the _mdi entries with it
    // held. Replacing just an _mdi slot therefore keeps the locking.
    ops.read_reg = quorin_read_phy_reg_generic;
    ops.write_reg = quorin_write_phy_reg_generic;
    ops.read_reg_mdi = quorin_read_phy_reg_mdi;
    ops.write_reg_mdi = quorin_write_phy_reg_mdi;
    ops.setup_link = quorin_setup_phy_link_generic;
    ops.setup_link_speed = quorin_setup_phy_link_speed_generic;
    // No generic link check is installed, so a caller has to test this slot before using it unless
    // other code has filled it.
    ops.check_link = nullptr;
    ops.get_firmware_version = quorin_get_phy_firmware_version_generic;
    ops.read_i2c_byte = quorin_read_i2c_byte_generic;
    ops.write_i2c_byte = quorin_write_i2c_byte_generic;
    ops.read_i2c_sff8472 = quorin_read_i2c_sff8472_generic;
    ops.read_i2c_eeprom = quorin_read_i2c_eeprom_generic;
    ops.write_i2c_eeprom = quorin_write_i2c_eeprom_generic;
    ops.i2c_bus_clear = quorin_i2c_bus_clear;
    ops.check_overtemp = quorin_tn_check_overtemp;
    ops.read_i2c_byte_unlocked = quorin_read_i2c_byte_generic_unlocked;
    ops.write_i2c_byte_unlocked = quorin_write_i2c_byte_generic_unlocked;
    hw->phy.sfp_type = quorin_sfp_type_unknown;
    return QUORIN_SUCCESS;
}

// ---- MDIO ----------------------------------------------------------------------------------

INT32 quorin_read_phy_reg_mdi(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
    const UINT32 command = quorin_phy::mdio_command(hw, reg_addr, device_type);
    // Clause 45 needs two cycles per access: the first latches the register address in the PHY,
    // the second moves the data. The second may start only when the first has completed.
    quorin_wr32(hw, QUORIN_MSCA, command | QUORIN_MSCA_ADDR_CYCLE);
    if (!quorin_phy::mdio_wait(hw)) {
        QUORIN_DEBUG("%s: PHY address command did not complete.\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    // Same address fields, now as a read cycle. The data register is read only after this cycle
    // completes, so on a timeout *phy_data keeps its old value.
    quorin_wr32(hw, QUORIN_MSCA, command | QUORIN_MSCA_READ);
    if (!quorin_phy::mdio_wait(hw)) {
        QUORIN_DEBUG("%s: PHY read command didn't complete\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    *phy_data = static_cast<UINT16>(quorin_rd32(hw, QUORIN_MSRWD) >> QUORIN_MSRWD_READ_DATA_SHIFT);
    return QUORIN_SUCCESS;
}

INT32 quorin_write_phy_reg_mdi(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
    // The data must be in place before the write cycle below starts, since that command makes the
    // MAC send whatever this register holds.
    quorin_wr32(hw, QUORIN_MSRWD, phy_data);
    const UINT32 command = quorin_phy::mdio_command(hw, reg_addr, device_type);
    quorin_wr32(hw, QUORIN_MSCA, command | QUORIN_MSCA_ADDR_CYCLE);
    if (!quorin_phy::mdio_wait(hw)) {
        QUORIN_DEBUG("%s: PHY address cmd didn't complete\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    quorin_wr32(hw, QUORIN_MSCA, command | QUORIN_MSCA_WRITE);
    if (!quorin_phy::mdio_wait(hw)) {
        QUORIN_DEBUG("%s: PHY write cmd didn't complete\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_read_phy_reg_generic(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
    QUORIN_TRACE();
    // The mask is copied once so that acquire and release name the same bits.
    // quorin_identify_phy_generic sets the field from the port number if it is still 0.
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    if (quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    // The status is kept rather than returned at once, so the semaphore is also released when the
    // MDIO access fails. An empty slot falls back to the plain MDIO routine.
    const INT32 status = hw->phy.ops.read_reg_mdi != nullptr
                             ? hw->phy.ops.read_reg_mdi(hw, reg_addr, device_type, phy_data)
                             : quorin_read_phy_reg_mdi(hw, reg_addr, device_type, phy_data);
    quorin_release_swfw_semaphore(hw, mask);
    return status;
}

INT32 quorin_write_phy_reg_generic(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
    QUORIN_TRACE();
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    // Any failure to get the semaphore is reported as QUORIN_ERR_SWFW_SYNC, and no MDIO cycle is
    // started.
    if (quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    const INT32 status = hw->phy.ops.write_reg_mdi != nullptr
                             ? hw->phy.ops.write_reg_mdi(hw, reg_addr, device_type, phy_data)
                             : quorin_write_phy_reg_mdi(hw, reg_addr, device_type, phy_data);
    quorin_release_swfw_semaphore(hw, mask);
    return status;
}

// ---- identification ------------------------------------------------------------------

quorin_phy_type quorin_get_phy_type_from_id(UINT32 phy_id) {
    QUORIN_TRACE();
    // Stays in force when no row matches; quorin_probe_phy relies on it to detect an unlisted PHY.
    quorin_phy_type type = quorin_phy_unknown;
    for (const quorin_phy::PhyIdRow& row : quorin_phy::kPhyIds) {
        if (row.id == phy_id) {
            type = row.type;
            break;
        }
    }
    QUORIN_DEBUG("%s: phy type found is %d\n", __func__, static_cast<int>(type));
    return type;
}

// Reads the two identifier registers at the current hw->phy.addr and stores id and revision in hw.
// If the first read fails both fields keep their old values.
INT32 quorin_get_phy_id(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT16 high = 0;
    UINT16 low = 0;
    INT32 status = quorin_phy::phy_read(hw, QUORIN_MDIO_PHY_ID_HIGH, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &high);
    if (status != QUORIN_SUCCESS)
        return status;
    // The low half is zero until the second read succeeds. If that read fails, the id holds the
    // high half only, the revision is 0 and the error is returned.
    hw->phy.id = static_cast<UINT32>(high) << 16;
    status = quorin_phy::phy_read(hw, QUORIN_MDIO_PHY_ID_LOW, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &low);
    // The low four bits are the revision and are kept out of the id, so steppings of one chip
    // share an id. High 0x0154 and low 0x0223 give id 0x01540220 and revision 3.
    hw->phy.id |= low & 0xFFF0u;
    hw->phy.revision = low & 0xFu;
    return status;
}

// Selects the address as a side effect, because the register reads take it from hw->phy.addr. The
// new address stays selected even when the result is FALSE.
BOOLEAN quorin_validate_phy_addr(quorin_hw* hw, UINT32 phy_addr) {
    QUORIN_TRACE();
    hw->phy.addr = phy_addr;
    // Starting at 0 makes a failed read count as no PHY. An MDIO bus on which nobody answers reads
    // as all ones, hence the check for 0xFFFF.
    UINT16 id = 0;
    (void)quorin_phy::phy_read(hw, QUORIN_MDIO_PHY_ID_HIGH, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &id);
    return id != 0 && id != 0xFFFF;
}

// Order matters: the validation selects the address that the identifier and ability reads then
// use. On TRUE, hw->phy holds address, id, revision and a type other than unknown.
BOOLEAN quorin_probe_phy(quorin_hw* hw, UINT16 phy_addr) {
    QUORIN_TRACE();
    if (!quorin_validate_phy_addr(hw, phy_addr))
        return FALSE;
    if (quorin_get_phy_id(hw) != QUORIN_SUCCESS)
        return FALSE;
    hw->phy.type = quorin_get_phy_type_from_id(hw->phy.id);
    if (hw->phy.type == quorin_phy_unknown) {
        UINT16 ext = 0;
        (void)quorin_phy::phy_read(hw, QUORIN_MDIO_PHY_EXT_ABILITY, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &ext);
        // Either of the bits 0x20 and 0x04 marks a copper PHY. An ability value of 0x0020 gives
        // quorin_phy_cu_unknown, while 0x0010, or 0 after a failed read, gives quorin_phy_generic.
        hw->phy.type = (ext & 0x24) != 0 ? quorin_phy_cu_unknown : quorin_phy_generic;
    }
    return TRUE;
}

INT32 quorin_identify_phy_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // Must come before any probing, since the generic register routines take the semaphore with
    // this mask. Each port has its own PHY semaphore bit; a mask already set is kept.
    if (hw->phy.phy_semaphore_mask == 0)
        hw->phy.phy_semaphore_mask = hw->bus.lan_id != 0 ? QUORIN_GSSR_PHY1_SM : QUORIN_GSSR_PHY0_SM;
    // A known type ends the search, so repeated calls cost no MDIO traffic. To identify again, the
    // type must first be put back to quorin_phy_unknown.
    if (hw->phy.type != quorin_phy_unknown)
        return QUORIN_SUCCESS;

    INT32 status = QUORIN_ERR_PHY_ADDR_INVALID;
    if (hw->phy.nw_mng_if_sel != 0) {
        // A non-zero selection value names the one address to try, in bits 3 to 7, and no scan
        // follows. For example 0x28 & 0xF8 is 0x28, and shifted right by 3 it gives address 5.
        const UINT16 addr = static_cast<UINT16>((hw->phy.nw_mng_if_sel & 0xF8) >> 3);
        if (quorin_probe_phy(hw, addr))
            status = QUORIN_SUCCESS;
    } else {
        // Tries addresses 0 to 31 and stops at the first PHY that answers, leaving that address
        // selected.
        for (UINT16 addr = 0; addr < QUORIN_MAX_PHY_ADDR; ++addr) {
            if (quorin_probe_phy(hw, addr)) {
                status = QUORIN_SUCCESS;
                break;
            }
        }
    }
    // On this MAC type a failed probe is not an error: a default id is assumed, which the table
    // maps to quorin_phy_aq, at address 0. As the type is then known, later calls return early and
    // do not probe again.
    if (hw->phy.type == quorin_phy_unknown && hw->mac.type == quorin_mac_Rastovel) {
        QUORIN_DEBUG("%s: Unable to read PHY dev ID from HW, assuming default.\n", __func__);
        hw->phy.id = 0x01540220;
        hw->phy.addr = 0;
        hw->phy.type = quorin_get_phy_type_from_id(hw->phy.id);
        return QUORIN_SUCCESS;
    }
    // Probing leaves the last address tried in hw->phy.addr, 31 after a full scan, so it is put
    // back to 0.
    if (status != QUORIN_SUCCESS)
        hw->phy.addr = 0;
    return status;
}

// Tells whether management firmware has vetoed disturbing the link. The PHY reset, powering down
// and the restart of negotiation all ask here first. One MAC type is answered FALSE without
// reading the register.
BOOLEAN quorin_check_reset_blocked(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->mac.type == quorin_mac_gesmaroEB)
        return FALSE;
    if (quorin_rd32(hw, QUORIN_MMNGC) & 0x1) {
        QUORIN_DEBUG("%s: MNG_VETO bit detected.\n\n", __func__);
        return TRUE;
    }
    return FALSE;
}

// Success does not prove that a reset took place: a missing PHY, an overheated one and a firmware
// veto all return QUORIN_SUCCESS without touching the reset bit.
INT32 quorin_reset_phy_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->phy.type == quorin_phy_unknown) {
        const INT32 status = quorin_identify_phy_generic(hw);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    if (hw->phy.type == quorin_phy_none)
        return QUORIN_SUCCESS;
    // An overheated PHY is left alone unless reset_if_overtemp asks for the reset. With that flag
    // set the sensor is not even read.
    if (!hw->phy.reset_if_overtemp && hw->phy.ops.check_overtemp != nullptr &&
        hw->phy.ops.check_overtemp(hw) == QUORIN_ERR_OVERTEMP)
        return QUORIN_SUCCESS;
    if (quorin_check_reset_blocked(hw))
        return QUORIN_SUCCESS;

    (void)quorin_phy::phy_write(hw, QUORIN_MDIO_PHY_XS_CONTROL, QUORIN_MDIO_PHY_XS_DEV_TYPE, QUORIN_MDIO_PHY_XS_RESET);
    // The reset bit clears itself when the PHY is done. Thirty polls of 100 ms allow about 3
    // seconds, and the caller sleeps meanwhile.
    for (UINT32 i = 0; i < 30; ++i) {
        quorin_msleep(100);
        // Preset with the reset bit, so that a read which fails without storing a value counts as
        // still in reset rather than as finished.
        UINT16 ctrl = QUORIN_MDIO_PHY_XS_RESET;
        (void)quorin_phy::phy_read(hw, QUORIN_MDIO_PHY_XS_CONTROL, QUORIN_MDIO_PHY_XS_DEV_TYPE, &ctrl);
        if ((ctrl & QUORIN_MDIO_PHY_XS_RESET) == 0) {
            quorin_udelay(2);
            return QUORIN_SUCCESS;
        }
    }
    QUORIN_DEBUG("%s: PHY reset polling failed to complete.\n\n", __func__);
    return QUORIN_ERR_RESET_FAILED;
}

INT32 quorin_set_copper_phy_power(quorin_hw* hw, BOOLEAN on) {
    QUORIN_TRACE();
    // Powering down would cut the link management firmware may be using, so it is skipped and
    // reported as success. Powering up is never held back.
    if (!on && (quorin_mng_present(hw) || quorin_check_reset_blocked(hw)))
        return QUORIN_SUCCESS;
    UINT16 reg = 0;
    INT32 status = quorin_phy::phy_read(hw, QUORIN_MDIO_VENDOR_CONTROL, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &reg);
    if (status != QUORIN_SUCCESS)
        return status;
    constexpr UINT16 kLowPower = 0x0800;
    // The bit is set for low power, so switching on clears it: 0x0801 becomes 0x0001, and
    // switching off turns 0x0001 back into 0x0801. The other bits are kept.
    reg = on ? static_cast<UINT16>(reg & ~kLowPower) : static_cast<UINT16>(reg | kLowPower);
    return quorin_phy::phy_write(hw, QUORIN_MDIO_VENDOR_CONTROL, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, reg);
}

// ---- copper link ---------------------------------------------------------------------

INT32 quorin_get_copper_link_capabilities_generic(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg) {
    QUORIN_TRACE();
    *autoneg = TRUE;
    INT32 status = QUORIN_SUCCESS;
    // Zero means not read yet; later calls return the stored set without MDIO access. If the read
    // fails the set stays 0, *speed is 0 and the next call tries again.
    if (hw->phy.speeds_supported == 0) {
        UINT16 ability = 0;
        status = quorin_phy::phy_read(hw, QUORIN_MDIO_PHY_SPEED_ABILITY, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &ability);
        if (status == QUORIN_SUCCESS) {
            if (ability & 0x0001)
                hw->phy.speeds_supported |= QUORIN_LINK_SPEED_10GB_FULL;
            if (ability & 0x0010)
                hw->phy.speeds_supported |= QUORIN_LINK_SPEED_1GB_FULL;
            if (ability & 0x0020)
                hw->phy.speeds_supported |= QUORIN_LINK_SPEED_100_FULL;
            // Adjusts for the MAC, whatever the PHY reported. Ability 0x0031 gives 10 Gb, 1 Gb and
            // 100 Mb; quorin_mac_Rastovel adds 2.5 and 5 Gb, while the two RastovelEM types drop
            // 100 Mb.
            switch (hw->mac.type) {
            case quorin_mac_Rastovel:
                hw->phy.speeds_supported |= QUORIN_LINK_SPEED_2_5GB_FULL | QUORIN_LINK_SPEED_5GB_FULL;
                break;
            case quorin_mac_RastovelEM_x:
            case quorin_mac_RastovelEM_a:
                hw->phy.speeds_supported &= ~QUORIN_LINK_SPEED_100_FULL;
                break;
            default:
                break;
            }
        }
    }
    *speed = hw->phy.speeds_supported;
    return status;
}

// Writes what to advertise, then restarts negotiation. Supported speeds choose which registers are
// touched, and autoneg_advertised chooses whether the bit is set or cleared; bits of unsupported
// speeds stay as they are. Register errors are not passed on, so the result is always success.
INT32 quorin_setup_phy_link_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    (void)quorin_get_copper_link_capabilities_generic(hw, &speed, &autoneg);
    const quorin_link_speed adv = hw->phy.autoneg_advertised;
    // Gives 0 for a speed that is not advertised. As phy_update clears the bit first, the speed is
    // then actively withdrawn and not just left unchanged.
    auto bit = [adv](quorin_link_speed s, UINT16 b) -> UINT16 { return (adv & s) ? b : 0; };

    if (speed & QUORIN_LINK_SPEED_10GB_FULL)
        quorin_phy::phy_update(hw, QUORIN_MII_10GBASE_T_AUTONEG_CTRL, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x1000,
                               bit(QUORIN_LINK_SPEED_10GB_FULL, 0x1000));
    // The 5, 2.5 and 1 Gb bits share one vendor register, so each update clears only its own bit
    // and keeps those written before it.
    if (hw->mac.type == quorin_mac_Rastovel) {
        if (speed & QUORIN_LINK_SPEED_5GB_FULL)
            quorin_phy::phy_update(hw, QUORIN_MII_AUTONEG_VENDOR_PROVISION_1, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x0800,
                                   bit(QUORIN_LINK_SPEED_5GB_FULL, 0x0800));
        if (speed & QUORIN_LINK_SPEED_2_5GB_FULL)
            quorin_phy::phy_update(hw, QUORIN_MII_AUTONEG_VENDOR_PROVISION_1, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x0400,
                                   bit(QUORIN_LINK_SPEED_2_5GB_FULL, 0x0400));
    }
    if (speed & QUORIN_LINK_SPEED_1GB_FULL)
        quorin_phy::phy_update(hw, QUORIN_MII_AUTONEG_VENDOR_PROVISION_1, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x8000,
                               bit(QUORIN_LINK_SPEED_1GB_FULL, 0x8000));
    // Clears two bits but sets at most one: 0x01E1 becomes 0x0161 when 100 Mb is advertised and
    // 0x0061 when it is not.
    if (speed & QUORIN_LINK_SPEED_100_FULL)
        quorin_phy::phy_update(hw, QUORIN_MDIO_AUTO_NEG_ADVT, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x0180,
                               bit(QUORIN_LINK_SPEED_100_FULL, 0x0100));
    // Has to come last, because the link partner learns of the new bits only through a fresh
    // negotiation. Under a firmware veto the registers are written but the restart is left out.
    if (!quorin_check_reset_blocked(hw))
        quorin_phy::phy_update(hw, QUORIN_MDIO_AUTO_NEG_CONTROL, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0, 0x0200);
    return QUORIN_SUCCESS;
}

// Same scheme as quorin_setup_phy_link_generic for a PHY with another register layout: 1 Gb sits
// in the next-page register, and 2.5 and 5 Gb are not handled.
INT32 quorin_setup_phy_link_tnx(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    (void)quorin_get_copper_link_capabilities_generic(hw, &speed, &autoneg);
    const quorin_link_speed adv = hw->phy.autoneg_advertised;
    auto bit = [adv](quorin_link_speed s, UINT16 b) -> UINT16 { return (adv & s) ? b : 0; };

    if (speed & QUORIN_LINK_SPEED_10GB_FULL)
        quorin_phy::phy_update(hw, QUORIN_MII_10GBASE_T_AUTONEG_CTRL, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x1000,
                               bit(QUORIN_LINK_SPEED_10GB_FULL, 0x1000));
    if (speed & QUORIN_LINK_SPEED_1GB_FULL)
        quorin_phy::phy_update(hw, QUORIN_MDIO_AUTO_NEG_XNP_TX, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x4000,
                               bit(QUORIN_LINK_SPEED_1GB_FULL, 0x4000));
    // Only 0x0100 is cleared here, so unlike in the generic routine bit 0x0080 keeps its value.
    if (speed & QUORIN_LINK_SPEED_100_FULL)
        quorin_phy::phy_update(hw, QUORIN_MDIO_AUTO_NEG_ADVT, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0x0100,
                               bit(QUORIN_LINK_SPEED_100_FULL, 0x0100));
    if (!quorin_check_reset_blocked(hw))
        quorin_phy::phy_update(hw, QUORIN_MDIO_AUTO_NEG_CONTROL, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, 0, 0x0200);
    return QUORIN_SUCCESS;
}

// The wait flag is ignored: the call returns once negotiation has been set up, not when the link
// is up. The set-up result is dropped as well, so callers must check the link themselves.
INT32 quorin_setup_phy_link_speed_generic(quorin_hw* hw, quorin_link_speed speed, BOOLEAN) {
    QUORIN_TRACE();
    constexpr quorin_link_speed kAdvertisable = QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_5GB_FULL |
                                                QUORIN_LINK_SPEED_2_5GB_FULL | QUORIN_LINK_SPEED_1GB_FULL |
                                                QUORIN_LINK_SPEED_100_FULL | QUORIN_LINK_SPEED_10_FULL;
    // Replaces the earlier choice instead of adding to it, and drops bits that are not speeds in
    // this list. The link set-up below reads this field, so it must be stored first.
    hw->phy.autoneg_advertised = speed & kAdvertisable;
    (void)quorin_setup_phy_link(hw);
    return QUORIN_SUCCESS;
}

INT32 quorin_check_phy_link_tnx(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up) {
    QUORIN_TRACE();
    *link_up = FALSE;
    *speed = QUORIN_LINK_SPEED_10GB_FULL;
    INT32 status = QUORIN_SUCCESS;
    // Ten reads 10 us apart, a short look at the link and not a wait for negotiation. A failed
    // read does not end the loop, and the status returned is that of the last read made.
    for (UINT32 i = 0; i < 10; ++i) {
        quorin_udelay(10);
        UINT16 reg = 0;
        status = quorin_phy::phy_read(hw, QUORIN_MDIO_VENDOR_STATUS, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &reg);
        // Bit 0x0008 means link up and 0x0010 selects 1 Gb: 0x0018 reports 1 Gb, 0x0008 keeps the
        // preset 10 Gb. Without link the speed output has no meaning.
        if (status == QUORIN_SUCCESS && (reg & 0x0008) != 0) {
            *link_up = TRUE;
            if (reg & 0x0010)
                *speed = QUORIN_LINK_SPEED_1GB_FULL;
            break;
        }
    }
    return status;
}

INT32 quorin_get_phy_firmware_version_generic(quorin_hw* hw, UINT16* firmware_version) {
    QUORIN_TRACE();
    return quorin_phy::phy_read(hw, QUORIN_PHY_FW_REV_GENERIC, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE,
                                firmware_version);
}

// Differs from the generic version only in the register number; both read from the first
// vendor-specific device.
INT32 quorin_get_phy_firmware_version_tnx(quorin_hw* hw, UINT16* firmware_version) {
    QUORIN_TRACE();
    return quorin_phy::phy_read(hw, QUORIN_PHY_FW_REV_TNX, QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, firmware_version);
}

INT32 quorin_tn_check_overtemp(quorin_hw* hw) {
    QUORIN_TRACE();
    // Only this device id has the check. The others return success without an MDIO read, so the
    // routine can sit in the generic table for all of them.
    if (hw->device_id != 0x151C)
        return QUORIN_SUCCESS;
    UINT16 status = 0;
    (void)quorin_phy::phy_read(hw, QUORIN_TN_LASI_STATUS_REG, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &status);
    // quorin_reset_phy_generic compares with exactly this error code to decide whether to leave
    // the PHY alone.
    if (status & 0x0008) {
        QUORIN_DEBUG("%s: Device over temperature\n", __func__);
        return QUORIN_ERR_OVERTEMP;
    }
    return QUORIN_SUCCESS;
}
