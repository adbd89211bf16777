// The wendisar family: parameters, SW_FW_SYNC ownership of the NVM, the
// PHYs and the interconnect's MAC registers, paged PHY access with the MDIC
// workaround, interconnect access and its set-up per link speed, copper
// set-up, forced speed and duplex, cable length, configuration done, power,
// the MAC address, reset, hardware initialisation, counters and NVM writes.
#include "tarsk_wendisar.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_manage.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

namespace tarsk_wendisar_file {

// Software ownership bits of SW_FW_SYNC. The firmware's bit for the same resource lies 16
// positions higher, so 0x1 pairs with 0x10000.
constexpr UINT16 kSyncNvm = 0x1;
constexpr UINT16 kSyncPhy0 = 0x2;
constexpr UINT16 kSyncPhy1 = 0x4;
constexpr UINT16 kSyncMacCsr = 0x8;
// With 5 ms between attempts this allows about a quarter of a second before giving up.
constexpr int kSyncAttempts = 50;

constexpr UINT32 kTipg = 0x0410;
constexpr UINT32 kTxdctl0 = 0x3828;
constexpr UINT32 kTxdctl1 = 0x3928;
constexpr UINT32 kTarc0 = 0x3840;
constexpr UINT32 kTarc1 = 0x3940;

// ggsovrant PHY offsets (page << 5 | register).
constexpr UINT32 kPhySpecificControl = 16;
// Page 0, so the offset equals the register number.
constexpr UINT32 kPhyReg26 = 26;
constexpr UINT32 kMacSpecificControl = 85;     // page 2, register 21
constexpr UINT32 kCableLengthStatus = 186;     // page 5, register 26
constexpr UINT32 kKumeranControl = 6192;       // page 193, register 16
constexpr UINT32 kKumeranManageability = 6196; // page 193, register 20
constexpr UINT32 kKumeranFifo = 6226;          // page 194, register 18

// Interconnect registers.
constexpr UINT32 kZolfenFifoControl = 0x00;
constexpr UINT32 kZolfenControl2 = 0x02;
constexpr UINT32 kZolfenLoopback = 0x09;
constexpr UINT32 kZolfenHalfDuplex = 0x10;
constexpr UINT32 kZolfenSpecial = 0x1F;
// Only the low five bits of an offset reach the hardware, so 0x84 selects register 4 and 0x89
// below selects register 9, the same one as kZolfenLoopback.
constexpr UINT32 kZolfenInbandWrite = 0x84;
constexpr UINT32 kZolfenLoopbackWrite = 0x89;

bool copper(const struct tarsk_hw* hw) { return hw->phy.media_type == tarsk_media_type_copper; }

// Sets bits and never clears any. The read and the write each take the MAC register ownership
// themselves, so the caller must not hold it.
INT32 zolfen_rmw(struct tarsk_hw* hw, UINT32 read_offset, UINT32 write_offset, UINT16 set) {
    UINT16 data = 0;
    INT32 ret = tarsk_read_zolfen_reg_wendisar(hw, read_offset, &data);
    if (ret)
        return ret;
    return tarsk_write_zolfen_reg_wendisar(hw, write_offset, static_cast<UINT16>(data | set));
}

// Bits are cleared before others are set, so a bit named in both masks ends up set. A failed read
// returns before anything is written.
INT32 phy_rmw(struct tarsk_hw* hw, UINT32 reg, UINT16 clear, UINT16 set) {
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, reg, &data);
    if (ret)
        return ret;
    return hw->phy.ops.write_reg(hw, reg, static_cast<UINT16>((data & ~clear) | set));
}

// PHY register 6192 read twice until both readings agree (at most five
// pairs); the first reading of the last pair counts.
INT32 read_kumeran_control(struct tarsk_hw* hw, UINT16* value) {
    UINT16 first = 0;
    UINT16 second = 0;
    for (int i = 0; i < 5; ++i) {
        INT32 ret = hw->phy.ops.read_reg(hw, kKumeranControl, &first);
        if (ret)
            return ret;
        ret = hw->phy.ops.read_reg(hw, kKumeranControl, &second);
        if (ret)
            return ret;
        if (first == second)
            break;
    }
    *value = first;
    return 0;
}

// Replaces bits 9:0 only. The new value is not masked, so it must fit in ten bits or it would
// spill into the fields above.
void set_tipg(struct tarsk_hw* hw, UINT32 ipgt) {
    const UINT32 tipg = tarsk_read_reg(hw, kTipg);
    tarsk_write_reg(hw, kTipg, (tipg & ~0x3FFu) | ipgt);
}

// Page select and register access happen under one PHY ownership, since another user in between
// could change the page. Offset 6192 splits into page 193 and register 16. Each path after the
// acquire releases again.
INT32 ggsovrant_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read) {
    INT32 ret = tarsk_acquire_phy_wendisar(hw);
    if (ret)
        return ret;
    const UINT32 reg = offset & 0x1Fu;
    const UINT16 page = static_cast<UINT16>(offset >> 5);
    // Registers 30 and 31 are reached through page select register 29, the others through 22.
    const UINT32 page_select = reg < 30 ? 22u : 29u;
    ret = tarsk_write_phy_reg_mdic(hw, page_select, page);
    if (ret) {
        tarsk_release_phy_wendisar(hw);
        return ret;
    }
    if (hw->dev_spec._wendisar.mdic_wa_enable) {
        // The page select is read back and checked, with pauses around the
        // access.
        HuxDelayMicroseconds(200);
        UINT16 selected = page;
        (void)tarsk_read_phy_reg_mdic(hw, page_select, &selected);
        // A page that did not take ends the call before the access, so a write cannot land in the
        // same register of another page.
        if (selected != page) {
            tarsk_release_phy_wendisar(hw);
            return -TARSK_ERR_PHY;
        }
        HuxDelayMicroseconds(200);
        ret = read ? tarsk_read_phy_reg_mdic(hw, reg, data) : tarsk_write_phy_reg_mdic(hw, reg, *data);
        HuxDelayMicroseconds(200);
    } else {
        ret = read ? tarsk_read_phy_reg_mdic(hw, reg, data) : tarsk_write_phy_reg_mdic(hw, reg, *data);
    }
    tarsk_release_phy_wendisar(hw);
    return ret;
}

// One register carries both command and data: the interconnect register number in bits 20:16, the
// read request in bit 21, the data in bits 15:0. Reading register 0x1F writes 0x003F0000; writing
// 0x0808 to register 0 writes 0x00000808.
INT32 zolfen_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read) {
    const INT32 ret = tarsk_acquire_mac_csr_wendisar(hw);
    if (ret)
        return ret;
    const UINT32 reg = (offset & 0x1Fu) << 16;
    tarsk_write_reg(hw, TARSK_ZOLFEN_CTRL_STA, read ? (reg | 0x00200000u) : (reg | *data));
    // Pushes the command out to the device, so that the 2 us pause counts from its arrival and not
    // from a write still on its way.
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(2);
    if (read)
        *data = static_cast<UINT16>(tarsk_read_reg(hw, TARSK_ZOLFEN_CTRL_STA));
    tarsk_release_mac_csr_wendisar(hw);
    return 0;
}

} // namespace tarsk_wendisar_file

// Holds lower and upper bounds in one table: the lower bound is at the index, the upper one five
// entries later. Index 2 gives 115 and 150.
const std::array<UINT16, 11> tarsk_ggsovrant_cable_length_table = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};

// Installs the initialisers only. The MAC one has to run before the PHY one, because it sets the
// media type that the PHY one tests.
void tarsk_init_function_pointers_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_wendisar;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_wendisar;
    hw->phy.ops.init_params = tarsk_init_phy_params_wendisar;
}

// ---- parameters ------------------------------------------------------------------------------------

INT32 tarsk_init_mac_params_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // One device id selects the SerDes variants of the media type, link check and physical set-up;
    // all others are treated as copper.
    const bool serdes = hw->device_id == 0x1098;
    hw->phy.media_type = serdes ? tarsk_media_type_internal_serdes : tarsk_media_type_copper;
    struct tarsk_mac_operations* ops = &mac->ops;
    ops->id_led_init = tarsk_id_led_init_generic;
    ops->blink_led = tarsk_blink_led_generic;
    ops->check_mng_mode = tarsk_check_mng_mode_generic;
    ops->check_for_link = serdes ? tarsk_check_for_serdes_link_generic : tarsk_check_for_copper_link_generic;
    ops->cleanup_led = tarsk_cleanup_led_generic;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_wendisar;
    ops->clear_vfta = tarsk_clear_vfta_generic;
    ops->get_bus_info = tarsk_get_bus_info_pcie_generic;
    ops->get_link_up_info = tarsk_get_link_up_info_wendisar;
    ops->led_on = tarsk_led_on_generic;
    ops->led_off = tarsk_led_off_generic;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->reset_hw = tarsk_reset_hw_wendisar;
    ops->init_hw = tarsk_init_hw_wendisar;
    ops->setup_link = tarsk_setup_link_generic;
    ops->setup_physical_interface = serdes ? tarsk_setup_fiber_serdes_link_generic : tarsk_setup_copper_link_wendisar;
    ops->setup_led = tarsk_setup_led_generic;
    ops->write_vfta = tarsk_write_vfta_generic;
    ops->read_mac_addr = tarsk_read_mac_addr_wendisar;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    mac->asf_firmware_present = TRUE;
    mac->has_fwsm = TRUE;
    mac->adaptive_ifs = FALSE;
    // Any non-zero mode in the firmware register counts as a valid subsystem.
    mac->arc_subsystem_valid = (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_MODE_MASK) ? TRUE : FALSE;
    // This function does not install set_lan_id, so the pointer must be in place already. The PHY
    // ownership and the configuration-done check depend on the port number in hw->bus.func.
    mac->ops.set_lan_id(hw);
    return 0;
}

// The SPI part read through EERD, with the board's grant and writer.
constexpr tarsk_nvm_operations kWendisarNvmOps = [] {
    // Starts from the common SPI table and replaces four entries; the rest stay as they are there.
    tarsk_nvm_operations ops = tarsk_nvm_ops_spi;
    ops.acquire = tarsk_acquire_nvm_wendisar;
    ops.read = tarsk_read_nvm_eerd;
    ops.release = tarsk_release_nvm_wendisar;
    ops.write = tarsk_write_nvm_wendisar;
    return ops;
}();

INT32 tarsk_init_nvm_params_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    nvm->type = tarsk_nvm_eeprom_spi;
    nvm->opcode_bits = 8;
    nvm->delay_usec = 1;
    bool wide = false;
    // An explicit override decides the part's size class; otherwise the address bit in EECD does.
    switch (nvm->override) {
    case tarsk_nvm_override_spi_small:
        wide = false;
        break;
    case tarsk_nvm_override_spi_large:
        wide = true;
        break;
    default:
        wide = (eecd & TARSK_EECD_ADDR_BITS) != 0;
        break;
    }
    // The large class uses 32-byte pages and 16-bit addresses, the small one 8-byte pages and
    // 8-bit addresses.
    nvm->page_size = wide ? 32 : 8;
    nvm->address_bits = wide ? 16 : 8;
    // The size field counts powers of two from 64 words: a field of 2 gives exponent 8, or 256
    // words. The cap at 14 limits the result to 16384 words, which also fits the 16-bit word_size.
    UINT32 exponent = ((eecd & TARSK_EECD_SIZE_EX_MASK) >> TARSK_EECD_SIZE_EX_SHIFT) + 6u;
    if (exponent > 14)
        exponent = 14;
    nvm->word_size = static_cast<UINT16>(1u << exponent);
    tarsk_apply_nvm_ops(&nvm->ops, kWendisarNvmOps);
    return 0;
}

// An M88 kind behind the board's own PHY path, forcing and cable reading.
constexpr tarsk_phy_operations kWendisarPhyOps = [] {
    // Starts from the M88 table. The paged register access and the ownership functions are
    // replaced together, as the access functions take the ownership themselves.
    tarsk_phy_operations ops = tarsk_phy_ops_m88;
    ops.acquire = tarsk_acquire_phy_wendisar;
    ops.cfg_on_link_up = tarsk_cfg_on_link_up_wendisar;
    ops.check_reset_block = tarsk_check_reset_block_generic;
    ops.commit = tarsk_phy_sw_reset_generic;
    ops.force_speed_duplex = tarsk_phy_force_speed_duplex_wendisar;
    ops.get_cfg_done = tarsk_get_cfg_done_wendisar;
    ops.get_cable_length = tarsk_get_cable_length_wendisar;
    ops.read_reg = tarsk_read_phy_reg_ggsovrant_wendisar;
    ops.release = tarsk_release_phy_wendisar;
    ops.reset = tarsk_phy_hw_reset_generic;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_generic;
    ops.write_reg = tarsk_write_phy_reg_ggsovrant_wendisar;
    ops.power_up = tarsk_power_up_phy_copper;
    ops.power_down = tarsk_power_down_phy_copper_wendisar;
    return ops;
}();

INT32 tarsk_init_phy_params_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // With SerDes media there is no PHY to identify, so the operation table is left alone and the
    // call succeeds.
    if (!tarsk_wendisar_file::copper(hw)) {
        phy->type = tarsk_phy_none;
        return 0;
    }
    phy->addr = 1;
    phy->autoneg_mask = ADVERTISE_ALL_SPEEDS;
    phy->reset_delay_us = 100;
    phy->type = tarsk_phy_ggsovrant;
    tarsk_apply_phy_ops(&phy->ops, kWendisarPhyOps);
    // The identifier is checked before the read's own result, so a failed read that leaves another
    // id is reported as a PHY error.
    const INT32 ret = tarsk_get_phy_id(hw);
    if (phy->id != 0x01410CA0u)
        return -TARSK_ERR_PHY;
    return ret;
}

// ---- ownership ------------------------------------------------------------------------------------------

INT32 tarsk_acquire_swfw_sync_wendisar(struct tarsk_hw* hw, UINT16 mask) {
    TARSK_TRACE();
    // Ownership has two levels. The hardware semaphore protects the read-modify-write of
    // SW_FW_SYNC and is held only for that moment; the bit set there protects the resource itself
    // until the release.
    const UINT32 software = mask;
    const UINT32 firmware = static_cast<UINT32>(mask) << 16;
    for (int attempt = 0; attempt < tarsk_wendisar_file::kSyncAttempts; ++attempt) {
        if (tarsk_get_hw_semaphore_generic(hw) != 0)
            return -TARSK_ERR_SWFW_SYNC;
        const UINT32 sync = tarsk_read_reg(hw, TARSK_SW_FW_SYNC);
        // Both bits must be clear: the software bit may be held by another software user, the
        // upper one by the firmware.
        if ((sync & (software | firmware)) == 0) {
            tarsk_write_reg(hw, TARSK_SW_FW_SYNC, sync | software);
            tarsk_put_hw_semaphore_generic(hw);
            return 0;
        }
        // Given back before the pause, because the current owner needs this semaphore to clear its
        // bit. Holding it while waiting would block the very release being waited for.
        tarsk_put_hw_semaphore_generic(hw);
        HuxDelayMilliseconds(5);
    }
    TARSK_DEBUGOUT("%s: Driver can't access resource, SW_FW_SYNC timeout.\n", __func__);
    return -TARSK_ERR_SWFW_SYNC;
}

void tarsk_release_swfw_sync_wendisar(struct tarsk_hw* hw, UINT16 mask) {
    TARSK_TRACE();
    // Bounded as the server family's release: a hardware semaphore that
    // never comes free must not hang the caller. The bits then stay set, as
    // if the release had not run.
    int attempt = 0;
    while (tarsk_get_hw_semaphore_generic(hw) != 0) {
        if (++attempt >= TARSK_SWFW_RELEASE_ATTEMPTS) {
            TARSK_DEBUGOUT("%s: Could not take the hardware semaphore, SW_FW_SYNC bits 0x%04x not released.\n",
                           __func__, mask);
            return;
        }
    }
    // Read only once the semaphore is held, so that a change made by another owner is not
    // overwritten. Bits outside the mask are written back unchanged.
    const UINT32 sync = tarsk_read_reg(hw, TARSK_SW_FW_SYNC);
    tarsk_write_reg(hw, TARSK_SW_FW_SYNC, sync & ~static_cast<UINT32>(mask));
    tarsk_put_hw_semaphore_generic(hw);
}

// Each port has its own PHY bit: function 0 uses 0x2, any other function uses 0x4. The release
// must pick the same one, so hw->bus.func may not change in between.
INT32 tarsk_acquire_phy_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return tarsk_acquire_swfw_sync_wendisar(hw, hw->bus.func ? tarsk_wendisar_file::kSyncPhy1
                                                             : tarsk_wendisar_file::kSyncPhy0);
}

void tarsk_release_phy_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_release_swfw_sync_wendisar(hw,
                                     hw->bus.func ? tarsk_wendisar_file::kSyncPhy1 : tarsk_wendisar_file::kSyncPhy0);
}

// One bit for both ports, unlike the PHY ownership, so interconnect accesses from the two ports
// exclude each other.
INT32 tarsk_acquire_mac_csr_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return tarsk_acquire_swfw_sync_wendisar(hw, tarsk_wendisar_file::kSyncMacCsr);
}

void tarsk_release_mac_csr_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_release_swfw_sync_wendisar(hw, tarsk_wendisar_file::kSyncMacCsr);
}

// Takes the shared ownership first and the NVM grant second. If the grant fails the ownership is
// returned here, so after an error the caller has nothing to release.
INT32 tarsk_acquire_nvm_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = tarsk_acquire_swfw_sync_wendisar(hw, tarsk_wendisar_file::kSyncNvm);
    if (ret)
        return ret;
    ret = tarsk_acquire_nvm_generic(hw);
    if (ret)
        tarsk_release_swfw_sync_wendisar(hw, tarsk_wendisar_file::kSyncNvm);
    return ret;
}

// Releases in the reverse order of the acquire, so the grant is gone before another owner can get
// in.
void tarsk_release_nvm_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_release_nvm_generic(hw);
    tarsk_release_swfw_sync_wendisar(hw, tarsk_wendisar_file::kSyncNvm);
}

// ---- PHY and interconnect registers -------------------------------------------------------------------------

INT32 tarsk_read_phy_reg_ggsovrant_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    return tarsk_wendisar_file::ggsovrant_access(hw, offset, data, true);
}

// The shared helper takes a pointer for both directions; here it points at the local copy of the
// value.
INT32 tarsk_write_phy_reg_ggsovrant_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_wendisar_file::ggsovrant_access(hw, offset, &data, false);
}

INT32 tarsk_read_zolfen_reg_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    return tarsk_wendisar_file::zolfen_access(hw, offset, data, true);
}

INT32 tarsk_write_zolfen_reg_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_wendisar_file::zolfen_access(hw, offset, &data, false);
}

// Gigabit settings: the half-duplex register is zeroed, the gap is 8, and bit 11 of PHY register
// 6192 is cleared. A failure part way leaves the earlier steps in force.
INT32 tarsk_cfg_zolfen_1000_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = tarsk_write_zolfen_reg_wendisar(hw, tarsk_wendisar_file::kZolfenHalfDuplex, 0x0000);
    if (ret)
        return ret;
    tarsk_wendisar_file::set_tipg(hw, 8);
    UINT16 data = 0;
    ret = tarsk_wendisar_file::read_kumeran_control(hw, &data);
    if (ret)
        return ret;
    return hw->phy.ops.write_reg(hw, tarsk_wendisar_file::kKumeranControl, static_cast<UINT16>(data & ~0x0800u));
}

// The counterpart for 10 and 100 Mb/s: value 4, a gap of 9, and bit 11 following the duplex. Both
// functions write the same three places, so changing speed replaces all the settings of the other
// one.
INT32 tarsk_cfg_zolfen_10_100_wendisar(struct tarsk_hw* hw, UINT16 duplex) {
    TARSK_TRACE();
    INT32 ret = tarsk_write_zolfen_reg_wendisar(hw, tarsk_wendisar_file::kZolfenHalfDuplex, 0x0004);
    if (ret)
        return ret;
    tarsk_wendisar_file::set_tipg(hw, 9);
    UINT16 data = 0;
    ret = tarsk_wendisar_file::read_kumeran_control(hw, &data);
    if (ret)
        return ret;
    // Half duplex sets bit 11 and full duplex clears it, so a value left from an earlier link does
    // not survive.
    if (duplex == HALF_DUPLEX)
        data |= 0x0800;
    else
        data &= static_cast<UINT16>(~0x0800u);
    return hw->phy.ops.write_reg(hw, tarsk_wendisar_file::kKumeranControl, data);
}

// Reads the speed and duplex afresh instead of taking them from the caller, then chooses the
// matching interconnect settings. Other media need none and succeed at once.
INT32 tarsk_cfg_on_link_up_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!tarsk_wendisar_file::copper(hw))
        return 0;
    UINT16 speed = 0;
    UINT16 duplex = 0;
    const INT32 ret = tarsk_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
    if (ret)
        return ret;
    if (speed == SPEED_1000)
        return tarsk_cfg_zolfen_1000_wendisar(hw);
    return tarsk_cfg_zolfen_10_100_wendisar(hw, duplex);
}

// ---- link ---------------------------------------------------------------------------------------------------

INT32 tarsk_get_link_up_info_wendisar(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    if (!tarsk_wendisar_file::copper(hw))
        return tarsk_get_speed_and_duplex_fiber_serdes_generic(hw, speed, duplex);
    // Asking for the link state also retunes the interconnect to the current speed. That step's
    // result is dropped; the caller gets the result of the speed read.
    const INT32 ret = tarsk_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    (void)hw->phy.ops.cfg_on_link_up(hw);
    return ret;
}

// Works from the MAC outwards: control register, interconnect, PHY, and last the generic link
// set-up. The first failure stops the sequence, leaving the earlier writes in place.
INT32 tarsk_setup_copper_link_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // Sets the link-up bit and lets go of forced speed and duplex, so the MAC does not hold on to
    // an earlier forced mode.
    ctrl |= TARSK_CTRL_SLU;
    ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    INT32 ret = tarsk_write_zolfen_reg_wendisar(hw, tarsk_wendisar_file::kZolfenInbandWrite, 0xFFFF);
    if (ret)
        return ret;
    // Turns on the low six bits of interconnect register 9, keeping the rest.
    ret = tarsk_wendisar_file::zolfen_rmw(hw, tarsk_wendisar_file::kZolfenLoopbackWrite,
                                          tarsk_wendisar_file::kZolfenLoopbackWrite, 0x003F);
    if (ret)
        return ret;
    ret = tarsk_wendisar_file::zolfen_rmw(hw, tarsk_wendisar_file::kZolfenControl2,
                                          tarsk_wendisar_file::kZolfenControl2, 0x0010);
    if (ret)
        return ret;
    ret = tarsk_copper_link_setup_ggsovrant_wendisar(hw);
    if (ret)
        return ret;
    return tarsk_setup_copper_link_generic(hw);
}

// Configures the PHY and the remaining interconnect registers. reset_disable skips only the first
// block, which ends in a PHY software reset; the steps after it run in both cases.
INT32 tarsk_copper_link_setup_ggsovrant_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    INT32 ret = 0;
    if (!phy->reset_disable) {
        // Sets bits 0, 1, 2 and 4 and keeps the others.
        ret = tarsk_wendisar_file::phy_rmw(hw, tarsk_wendisar_file::kMacSpecificControl, 0, 0x0017);
        if (ret)
            return ret;
        UINT16 data = 0;
        ret = phy->ops.read_reg(hw, tarsk_wendisar_file::kPhySpecificControl, &data);
        if (ret)
            return ret;
        // Bits 6:5 choose the crossover mode: 00 for mdix 1, 01 for mdix 2, 11 for any other
        // value. They are cleared first so that the cases need only add bits.
        data &= static_cast<UINT16>(~0x0060u);
        switch (phy->mdix) {
        case 1:
            break;
        case 2:
            data |= 0x0020;
            break;
        default:
            data |= 0x0060;
            break;
        }
        // Bit 1 disables polarity correction. It is cleared first, so a setting from an earlier
        // call does not linger.
        data &= static_cast<UINT16>(~0x0002u);
        if (phy->disable_polarity_correction)
            data |= 0x0002;
        ret = phy->ops.write_reg(hw, tarsk_wendisar_file::kPhySpecificControl, data);
        if (ret)
            return ret;
        // The commit operation is the PHY software reset, so it follows the register writes it has
        // to put into effect.
        ret = phy->ops.commit(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error Resetting the PHY\n", __func__);
            return ret;
        }
    }
    ret = tarsk_write_zolfen_reg_wendisar(hw, tarsk_wendisar_file::kZolfenFifoControl, 0x0808);
    if (ret)
        return ret;
    ret = tarsk_wendisar_file::zolfen_rmw(hw, tarsk_wendisar_file::kZolfenSpecial, tarsk_wendisar_file::kZolfenSpecial,
                                          0x2000);
    if (ret)
        return ret;
    ret = tarsk_wendisar_file::phy_rmw(hw, tarsk_wendisar_file::kPhyReg26, 0x2000, 0);
    if (ret)
        return ret;
    // Clears the whole link mode field, which selects mode 0.
    const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext & ~TARSK_CTRL_EXT_LINK_MODE_MASK);
    UINT16 data = 0;
    ret = phy->ops.read_reg(hw, tarsk_wendisar_file::kKumeranManageability, &data);
    if (ret)
        return ret;
    // These two registers are changed only when management mode is off; otherwise the values in
    // use there stay. The read above is done in both cases, and its failure ends the set-up either
    // way.
    if (!hw->mac.ops.check_mng_mode(hw)) {
        ret = phy->ops.write_reg(hw, tarsk_wendisar_file::kKumeranManageability, static_cast<UINT16>(data | 0x0001u));
        if (ret)
            return ret;
        // Clears bit 11, the one tarsk_cfg_zolfen_10_100_wendisar sets again when the link comes
        // up at half duplex.
        ret = tarsk_wendisar_file::phy_rmw(hw, tarsk_wendisar_file::kKumeranControl, 0x0800, 0);
        if (ret)
            return ret;
    }
    return tarsk_wendisar_file::phy_rmw(hw, tarsk_wendisar_file::kKumeranFifo, 0, 0x0010);
}

// Writes the forced mode and a reset to the PHY, optionally waits for link, then sets the MAC-side
// PHY register to match. Without a read operation it does nothing and reports success.
INT32 tarsk_phy_force_speed_duplex_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    INT32 ret = phy->ops.read_reg(hw, tarsk_wendisar_file::kPhySpecificControl, &data);
    if (ret)
        return ret;
    // Bits 6:5 become 00, the same crossover setting as mdix 1, whatever phy->mdix asks for.
    data &= static_cast<UINT16>(~0x0060u);
    ret = phy->ops.write_reg(hw, tarsk_wendisar_file::kPhySpecificControl, data);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: GGSOVRANT PSCR: %X\n", __func__, data);
    ret = phy->ops.read_reg(hw, PHY_CONTROL, &data);
    if (ret)
        return ret;
    // The helper edits the control value in place. The reset bit is added to that same value, so
    // the forced mode and the reset go out in a single write.
    tarsk_phy_force_speed_duplex_setup(hw, &data);
    data |= MII_CR_RESET;
    ret = phy->ops.write_reg(hw, PHY_CONTROL, data);
    if (ret)
        return ret;
    HuxDelayMicroseconds(1);
    if (phy->autoneg_wait_to_complete) {
        TARSK_DEBUGOUT("%s: Waiting for forced speed/duplex link on GGSOVRANT phy.\n", __func__);
        BOOLEAN link = FALSE;
        ret = tarsk_phy_has_link_generic(hw, 20, 100000, &link);
        if (ret)
            return ret;
        // Without link the DSP is reset once and the link is polled again. Only a failed access is
        // an error, so the function can still return 0 with no link.
        if (!link) {
            ret = tarsk_phy_reset_dsp_generic(hw);
            if (ret)
                return ret;
        }
        ret = tarsk_phy_has_link_generic(hw, 20, 100000, &link);
        if (ret)
            return ret;
    }
    ret = phy->ops.read_reg(hw, tarsk_wendisar_file::kMacSpecificControl, &data);
    if (ret)
        return ret;
    // Replaces the low three bits: 4 when either of the two lowest bits of forced_speed_duplex is
    // set, 5 otherwise. Bit 4 is then added, so the low five bits end as 0x14 or 0x15. This comes
    // after the PHY reset above.
    data &= static_cast<UINT16>(~0x0007u);
    data |= (hw->mac.forced_speed_duplex & 0x03u) ? 0x0004 : 0x0005;
    data |= 0x0010;
    return phy->ops.write_reg(hw, tarsk_wendisar_file::kMacSpecificControl, data);
}

// Turns a three-bit length code into a minimum, a maximum and their midpoint. Code 1 gives 60 and
// 115, and the integer division makes the midpoint 87.
INT32 tarsk_get_cable_length_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    const INT32 ret = phy->ops.read_reg(hw, tarsk_wendisar_file::kCableLengthStatus, &data);
    if (ret)
        return ret;
    const UINT32 index = data & 0x7u;
    // Codes 6 and 7 would put index + 5 beyond the table's 11 entries. They fail before any length
    // is stored.
    if (index > 5)
        return -TARSK_ERR_PHY;
    phy->min_cable_length = tarsk_ggsovrant_cable_length_table[index];
    phy->max_cable_length = tarsk_ggsovrant_cable_length_table[index + 5];
    phy->cable_length = static_cast<UINT16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return 0;
}

INT32 tarsk_get_cfg_done_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Each port has its own completion bit: bit 19 for function 1, bit 18 for any other.
    const UINT32 bit = hw->bus.func == 1 ? 0x00080000u : 0x00040000u;
    // Polls up to 100 times, 1 ms apart. A timeout is returned as a reset error.
    for (int i = 0; i < 100; ++i) {
        if (tarsk_read_reg(hw, TARSK_MNG_CFG) & bit)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: MNG configuration cycle has not completed.\n", __func__);
    return -TARSK_ERR_RESET;
}

// Both conditions must hold before power is cut: management mode is off, and check_reset_block
// returns 0, which means a reset is allowed.
void tarsk_power_down_phy_copper_wendisar(struct tarsk_hw* hw) {
    // A PHY the manageability engine uses, or may not reset, stays powered.
    if (!hw->mac.ops.check_mng_mode(hw) && hw->phy.ops.check_reset_block(hw) == 0)
        tarsk_power_down_phy_copper(hw);
}

INT32 tarsk_read_mac_addr_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The alternate address is dealt with first, so that the generic read afterwards picks up its
    // effect. An error here leaves the address unread.
    const INT32 ret = tarsk_check_alt_mac_addr_generic(hw);
    if (ret)
        return ret;
    return tarsk_read_mac_addr_generic(hw);
}

// ---- reset, initialisation, counters ---------------------------------------------------------------------------

INT32 tarsk_reset_hw_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // A bus-master disable that times out is only logged; the reset goes ahead regardless.
    if (tarsk_disable_pcie_master_generic(hw) != 0)
        TARSK_DEBUGOUT("%s: PCI-E Master disable polling has failed.\n", __func__);
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    // Quiets the device before the reset: interrupts masked, then receive and transmit stopped.
    // The flush and the 10 ms pause let these writes land and traffic in progress drain.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 0x00000008u);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(10);
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // The PHY ownership is held across the reset write, so the MAC is not reset in the middle of
    // another owner's PHY access. If it cannot be had, the function returns without resetting,
    // with receive still off and interrupts masked.
    INT32 ret = tarsk_acquire_phy_wendisar(hw);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: Issuing a global reset to MAC\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    tarsk_release_phy_wendisar(hw);
    // Sets bit 9 of interconnect register 9. A failure is logged and does not stop the reset.
    if (tarsk_wendisar_file::zolfen_rmw(hw, tarsk_wendisar_file::kZolfenLoopback, tarsk_wendisar_file::kZolfenLoopback,
                                        0x0200) != 0)
        TARSK_DEBUGOUT("%s: Error disabling far-end loopback\n", __func__);
    // The NVM contents have to be reloaded after the reset before set-up can go on, so a timeout
    // here ends the function.
    ret = tarsk_get_auto_rd_done_generic(hw);
    if (ret)
        return ret;
    // The reset undoes the earlier masking, so it is repeated, and reading the cause register
    // clears whatever is pending.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    return tarsk_check_alt_mac_addr_generic(hw);
}

void tarsk_initialize_hw_bits_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // This flag leaves all the registers below as they are.
    if (hw->mac.disable_hw_init_bits)
        return;
    // Sets bit 22 for both transmit queues.
    for (UINT32 reg : {tarsk_wendisar_file::kTxdctl0, tarsk_wendisar_file::kTxdctl1})
        tarsk_write_reg(hw, reg, tarsk_read_reg(hw, reg) | 0x00400000u);
    // Clears bits 30:27. Bit 20 is cleared as well when the media is not copper.
    UINT32 tarc = tarsk_read_reg(hw, tarsk_wendisar_file::kTarc0) & ~(0xFu << 27);
    if (!tarsk_wendisar_file::copper(hw))
        tarc &= ~(1u << 20);
    tarsk_write_reg(hw, tarsk_wendisar_file::kTarc0, tarc);
    tarc = tarsk_read_reg(hw, tarsk_wendisar_file::kTarc1);
    // Bit 28 here is kept as the inverse of bit 28 in the transmit control register, so anything
    // that changes one must update the other.
    if (tarsk_read_reg(hw, TARSK_TCTL) & (1u << 28))
        tarc &= ~(1u << 28);
    else
        tarc |= 1u << 28;
    tarsk_write_reg(hw, tarsk_wendisar_file::kTarc1, tarc);
    tarsk_write_reg(hw, TARSK_RFCTL, tarsk_read_reg(hw, TARSK_RFCTL) | 0x00030000u);
}

// Prepares the filters first, then brings the link up, then tunes transmit and clears the
// counters. It sets up registers only; the reset is a separate call. Failure of the identification
// LED or the loopback step is logged, while a failed link set-up ends the function.
INT32 tarsk_init_hw_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    tarsk_initialize_hw_bits_wendisar(hw);
    if (mac->ops.id_led_init(hw) != 0)
        TARSK_DEBUGOUT("%s: Error initializing identification LED\n", __func__);
    TARSK_DEBUGOUT("%s: Initializing the IEEE VLAN\n", __func__);
    mac->ops.clear_vfta(hw);
    // Takes the entry count from the MAC parameters, 15 here, so tarsk_init_mac_params_wendisar
    // must have run before.
    tarsk_init_rx_addrs_generic(hw, mac->rar_entry_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < mac->mta_reg_count; ++i)
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
    INT32 ret = mac->ops.setup_link(hw);
    if (ret)
        return ret;
    // The reset makes the same change; it is repeated here after the link set-up has worked on the
    // interconnect registers.
    if (tarsk_wendisar_file::zolfen_rmw(hw, tarsk_wendisar_file::kZolfenLoopback, tarsk_wendisar_file::kZolfenLoopback,
                                        0x0200) != 0)
        TARSK_DEBUGOUT("%s: Error disabling far-end loopback\n", __func__);
    for (UINT32 reg : {tarsk_wendisar_file::kTxdctl0, tarsk_wendisar_file::kTxdctl1}) {
        // The mask clears bits 22:16 and bit 24, then bits 16, 22 and 24 are set. Bit 22, set
        // earlier by tarsk_initialize_hw_bits_wendisar, therefore stays on.
        const UINT32 value = tarsk_read_reg(hw, reg);
        tarsk_write_reg(hw, reg, (value & 0xFE80FFFFu) | 0x01410000u);
    }
    tarsk_write_reg(hw, TARSK_TCTL, tarsk_read_reg(hw, TARSK_TCTL) | 0x01000000u);
    // Replaces the ten-bit field in bits 19:10 with 0x40 and keeps everything around it.
    const UINT32 tctl_ext = tarsk_read_reg(hw, TARSK_TCTL_EXT);
    tarsk_write_reg(hw, TARSK_TCTL_EXT, (tctl_ext & 0xFFF003FFu) | 0x00010000u);
    // Starts with the gigabit gap. The link-up configuration changes it to 9 when the link runs at
    // 10 or 100 Mb/s.
    tarsk_wendisar_file::set_tipg(hw, 8);
    tarsk_write_reg(hw, 0x5F04, tarsk_read_reg(hw, 0x5F04) & ~(1u << 20));
    // The MDIC workaround stays on unless the interconnect says otherwise.
    hw->dev_spec._wendisar.mdic_wa_enable = TRUE;
    UINT16 special = 0;
    // Bits 3:2 equal to 01 turn the workaround off, for example a value of 0x0004. A failed read
    // leaves it on, so PHY accesses stay slow but checked, and the error becomes this function's
    // result once the counters are cleared.
    ret = tarsk_read_zolfen_reg_wendisar(hw, tarsk_wendisar_file::kZolfenSpecial, &special);
    if (ret == 0 && ((special >> 2) & 0x3u) == 0x1u)
        hw->dev_spec._wendisar.mdic_wa_enable = FALSE;
    // Done last, so that anything counted during the set-up does not show in later statistics.
    tarsk_clear_hw_cntrs_wendisar(hw);
    return ret;
}

void tarsk_clear_hw_cntrs_wendisar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    // These counters reset to zero when read, so the values are discarded. They come on top of the
    // common set cleared by the generic function above.
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC,
                                          0x40E0, 0x40E4, 0x40E8, 0x40EC, 0x4004, 0x400C, 0x4034, 0x403C,
                                          0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124, 0x4104,
                                          0x4108, 0x410C, 0x4110, 0x4118, 0x411C, 0x4120};
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}

// ---- NVM --------------------------------------------------------------------------------------------------------

void tarsk_validate_nvm_bits_wendisar(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    (void)hw;
    // Edits the caller's buffer in place. A write of four words at offset 0x18 changes data[1],
    // word 0x19, where bit 12 is set, and data[3], word 0x1B, where bits 9:6 are cleared. The sum
    // is formed in 32 bits, so a high offset does not wrap round to these words.
    for (UINT32 i = 0; i < words; ++i) {
        if (offset + i == 0x19)
            data[i] |= 0x1000;
        else if (offset + i == 0x1B)
            data[i] &= static_cast<UINT16>(~0x03C0u);
    }
}

// The words are adjusted before they are written, so afterwards the caller's buffer holds what was
// sent to the NVM, which may differ from what was passed in.
INT32 tarsk_write_nvm_wendisar(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    tarsk_validate_nvm_bits_wendisar(hw, offset, words, data);
    return tarsk_write_nvm_spi(hw, offset, words, data);
}
