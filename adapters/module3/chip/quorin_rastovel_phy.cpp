// The fourth generation's embedded variants: PHY identification by device,
// the PHY and link slot fills, media and capabilities, the internal PHY
// programmed over the sideband bus, module support, the link set-up entry
// points, clause-22 MDIO and flow control per media.
#include <initializer_list>

#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_rastovel.h"
#include "quorin_regs.h"

namespace quorin_rastovel_phy {

// Link control 1 (0x420C).
constexpr UINT32 kLc1Restart = 0x80000000;
// The set-up functions clear this bit whenever they force a speed, and
// quorin_setup_kr_speed_rastovelem sets it to negotiate. The restart bit above is separate and is
// set last, by quorin_restart_an_internal_phy_rastovelem.
constexpr UINT32 kLc1AnEnable = 0x20000000;
constexpr UINT32 kLc1Advertise10G = 0x00040000;
constexpr UINT32 kLc1Advertise1G = 0x00010000;
constexpr UINT32 kLc1Sgmii = 0x00003000;
// Covers the whole force-speed field, so it has to be cleared before either value below is ORed
// in. Adding 10 Gb/s over a leftover 1 Gb/s would give 0x600, which is neither.
constexpr UINT32 kLc1ForceSpeedMask = 0x00000700;
constexpr UINT32 kLc1ForceSpeed1G = 0x00000200;
constexpr UINT32 kLc1ForceSpeed10G = 0x00000400;
// Lane mode (0x5054).
constexpr UINT32 kSt20Restart = 0x80000000;
// Six bits, 25 to 30. The KR and SGMII paths rewrite the same field with literal masks instead of
// this constant, so a change to the field has to be carried there too.
constexpr UINT32 kSt20SpeedMask = 0x7E000000;
constexpr UINT32 kSt20Speed1G = 0x20000000;
constexpr UINT32 kSt20Speed10G = 0x30000000;
// Serves as the clear mask for bits 20 and 21. A linear module leaves both at zero, and any other
// accepted module then gets the value below.
constexpr UINT32 kSt20Linear = 0x00300000;
constexpr UINT32 kSt20NotLinear = 0x00100000;
// KX4 link control (0x4C, device type 2).
constexpr UINT32 kKx4Restart = 0x80000000;
constexpr UINT32 kKx4AnEnable = 0x20000000;
constexpr UINT32 kKx4Advertise10G = 0x00020000;
constexpr UINT32 kKx4Advertise1G = 0x00010000;
// Bit 30 plus the three bits 0x700, set together when 2.5 Gb/s is the one speed requested.
constexpr UINT32 kKx4Forced2_5G = 0x40000700;
// Backplane pause (0x422C) and partner (0x436C).
constexpr UINT32 kAnSymPause = 0x10000000;
// The local pause bits sit at 28 and 29 while the partner's sit at 10 and 11 of another word,
// which is why quorin_negotiate_fc is handed a separate pair of masks for each side.
constexpr UINT32 kAnAsmPause = 0x20000000;
constexpr UINT32 kLpSymPause = 0x400;
constexpr UINT32 kLpAsmPause = 0x800;
constexpr UINT32 kLinkS1AnComplete = 0x10000000;

// KR registers go through quorin_sb_port_reg first, so callers pass the plain register name and
// get the one for their own port. The KX4 code skips this helper because it uses another device
// type and an unadjusted address.
INT32 sb_read(quorin_hw* hw, UINT32 reg, UINT32* value) {
    return quorin_read_jessaril_sb_reg(hw, quorin_sb_port_reg(hw, reg), QUORIN_SB_DEV_TYPE_KR, value);
}
INT32 sb_write(quorin_hw* hw, UINT32 reg, UINT32 value) {
    return quorin_write_jessaril_sb_reg(hw, quorin_sb_port_reg(hw, reg), QUORIN_SB_DEV_TYPE_KR, value);
}

// Goes through the slot that quorin_init_phy_ops_Rastovelem fills, so locking and the MDIO clause
// are settled there. With an empty slot the output is not written, and callers therefore start
// their variable at 0.
INT32 phy_read(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16* value) {
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, dev, value) : QUORIN_NOT_IMPLEMENTED;
}
INT32 phy_write(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16 value) {
    return hw->phy.ops.write_reg != nullptr ? hw->phy.ops.write_reg(hw, reg, dev, value) : QUORIN_NOT_IMPLEMENTED;
}

bool kr_device(UINT16 device) { return device == 0x15A7 || device == 0x15AB || device == 0x15C2 || device == 0x15C3; }
bool copper_device(UINT16 device) {
    return device == 0x15AD || device == 0x15AE || device == 0x15C8 || device == 0x15E4 || device == 0x15E5;
}
// Both devices are also in copper_device, so they take the copper paths first and are singled out
// here for clause-22 access and the m88 link set-up.
bool marvell_device(UINT16 device) { return device == 0x15E4 || device == 0x15E5; }

bool one_gig_module(quorin_sfp_type type) {
    return type == quorin_sfp_type_1g_sx_core0 || type == quorin_sfp_type_1g_sx_core1 ||
           type == quorin_sfp_type_1g_lx_core0 || type == quorin_sfp_type_1g_lx_core1;
}

// True when the fuse bit reads zero. It is consulted only for an external T PHY on RastovelEM_x,
// to decide whether the enter_lplu slot is filled.
bool fuses_clear(quorin_hw* hw) { return (quorin_rd32(hw, QUORIN_FUSES0_GROUP0) & QUORIN_FUSES0_300MHZ) == 0; }

// The refusal of receive pause in strict IEEE mode, and the default mode.
INT32 check_requested_mode(quorin_hw* hw, const char* who) {
    // Receive-only pause cannot be advertised on its own: the set-up functions send the same bits
    // for it as for full pause. Strict IEEE mode therefore refuses it before anything is written.
    if (hw->fc.requested_mode == quorin_fc_rx_pause && hw->fc.strict_ieee) {
        QUORIN_DEBUG("%s: quorin_fc_rx_pause not valid in strict IEEE mode\n\n", who);
        return QUORIN_ERR_INVALID_LINK_SETTINGS;
    }
    // This changes the caller's state for good. After a successful return requested_mode is no
    // longer quorin_fc_default, so the switches that follow need no case for it.
    if (hw->fc.requested_mode == quorin_fc_default)
        hw->fc.requested_mode = quorin_fc_full;
    return QUORIN_SUCCESS;
}

// The common frame of the flow-control resolutions: `negotiate` reads the
// words and resolves, answering its status.
template <typename Negotiate> void resolve_fc(quorin_hw* hw, const char* who, Negotiate negotiate) {
    // Starts as a failure, so a disabled negotiation and a link that is down both reach the
    // fallback below without setting anything. Only a success from negotiate replaces it.
    INT32 status = QUORIN_ERR_FC_NOT_NEGOTIATED;
    if (hw->fc.disable_fc_autoneg) {
        QUORIN_DEBUG("%s: Flow control autoneg is disabled\n", who);
    } else {
        quorin_link_speed speed = 0;
        BOOLEAN link_up = FALSE;
        (void)quorin_check_link(hw, &speed, &link_up, FALSE);
        if (!link_up)
            QUORIN_DEBUG("%s: The link is down\n", who);
        else
            status = negotiate();
    }
    if (status == QUORIN_SUCCESS) {
        hw->fc.fc_was_autonegged = TRUE;
    } else {
        // Without a negotiated result the requested mode is applied as it stands, so current_mode
        // is filled even when the partner never answered. On success current_mode is left as
        // negotiate made it.
        hw->fc.fc_was_autonegged = FALSE;
        hw->fc.current_mode = hw->fc.requested_mode;
    }
}

} // namespace quorin_rastovel_phy

// ---- identification and slot fills ------------------------------------------------------

INT32 quorin_read_mng_if_sel_rastovelem(quorin_hw* hw) {
    // The word is cached in the hw structure because later link set-up tests its internal-PHY-mode
    // bit to choose between negotiating and forcing the internal link. It must be read before any
    // of those functions run.
    hw->phy.nw_mng_if_sel = quorin_rd32(hw, QUORIN_NW_MNG_IF_SEL);
    // The PHY address is bits 3 to 7 of the word, so it lies between 0 and 31. A low byte of 0xFB,
    // for instance, gives 0xFB >> 3 = 0x1F, address 31. Without the MDIO bit, or on another MAC
    // type, phy.addr keeps its earlier value.
    if (hw->mac.type == quorin_mac_RastovelEM_a && (hw->phy.nw_mng_if_sel & QUORIN_NW_MNG_IF_SEL_MDIO_ACT) != 0)
        hw->phy.addr = (hw->phy.nw_mng_if_sel >> 3) & 0x1F;
    // Zero means that no particular value is expected for this device. A mismatch is only logged:
    // the function returns success either way and the word that was read stays in use.
    UINT32 expected = 0;
    switch (hw->device_id) {
    case 0x15C2:
    case 0x15C3:
        expected = 0x00000500;
        break;
    case 0x15C4:
        expected = 0x20000001;
        break;
    case 0x15CE:
        expected = 0x290020FB;
        break;
    default:
        break;
    }
    if (expected != 0 && hw->phy.nw_mng_if_sel != expected)
        QUORIN_DEBUG("%s: Invalid NW_MNG_IF_SEL: 0x%08X for device: 0x%04X\n", __func__, hw->phy.nw_mng_if_sel,
                     static_cast<UINT32>(hw->device_id));
    else
        QUORIN_DEBUG("%s: NW_MNG_IF_SEL value: 0x%08X for device: 0x%04X\n", __func__, hw->phy.nw_mng_if_sel,
                     static_cast<UINT32>(hw->device_id));
    return QUORIN_SUCCESS;
}

// Settles phy.type from the device number where that is enough and otherwise asks the generic
// module or PHY identification. Devices that match no branch return success with phy.type as it
// was, which keeps the SGMII type that quorin_get_media_type_Rastovelem assigns to 0x15C6 and
// 0x15C7.
INT32 quorin_identify_phy_rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    hw->mac.ops.set_lan_id(hw);
    (void)quorin_read_mng_if_sel_rastovelem(hw);
    const UINT16 device = hw->device_id;
    if (quorin_rastovel_phy::kr_device(device)) {
        hw->phy.type = quorin_phy_rastovelem_kr;
        return QUORIN_SUCCESS;
    }
    switch (device) {
    case 0x15AA:
        hw->phy.type = quorin_phy_rastovelem_kx4;
        return QUORIN_SUCCESS;
    case 0x15AC:
        // The mux is set up before the two calls that follow, the check of the CS4227 and the
        // identification of the module.
        quorin_setup_mux_ctl(hw);
        quorin_check_cs4227(hw);
        return quorin_identify_module_generic(hw);
    case 0x15C4:
        return quorin_identify_module_generic(hw);
    case 0x15CE: {
        // A failed module identification still leaves a usable PHY type on this device, but the
        // failure is returned, so the caller can tell that no module was accepted.
        const INT32 status = quorin_identify_module_generic(hw);
        if (status != QUORIN_SUCCESS)
            hw->phy.type = quorin_phy_cs4227;
        return status;
    }
    default:
        break;
    }
    if (quorin_rastovel_phy::copper_device(device))
        return quorin_identify_phy_generic(hw);
    return QUORIN_SUCCESS;
}

INT32 quorin_init_phy_ops_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_phy_operations& ops = hw->phy.ops;
    const UINT16 device = hw->device_id;
    if (quorin_get_media_type(hw) == quorin_media_type_fiber) {
        hw->phy.phy_semaphore_mask =
            QUORIN_GSSR_PHY0_SM | QUORIN_GSSR_PHY1_SM | QUORIN_GSSR_I2C0_SM | QUORIN_GSSR_I2C1_SM;
        quorin_setup_mux_ctl(hw);
        ops.identify_sfp = quorin_identify_sfp_module_Rastovelem;
    }
    // 0x15AC is a fiber device, so this replaces the four-lock mask assigned just above. Moving it
    // before the fiber branch would lose it.
    if (device == 0x15AC)
        hw->phy.phy_semaphore_mask = 0x1806;
    if (quorin_rastovel_phy::marvell_device(device)) {
        ops.read_reg_mdi = quorin_read_phy_reg_mdi_22;
        ops.write_reg_mdi = quorin_write_phy_reg_mdi_22;
    }
    // These devices reach their PHY over MDIO under the software/firmware lock. The mask gains the
    // PHY lock of the device's own port with an OR, so locks already chosen for fiber are kept.
    if (quorin_rastovel_phy::marvell_device(device) || device == 0x15C8 || device == 0x15CE) {
        ops.read_reg = quorin_read_phy_reg_rastovela;
        ops.write_reg = quorin_write_phy_reg_rastovela;
        hw->phy.phy_semaphore_mask |= hw->bus.lan_id != 0 ? QUORIN_GSSR_PHY1_SM : QUORIN_GSSR_PHY0_SM;
    }

    const INT32 status = ops.identify != nullptr ? ops.identify(hw) : QUORIN_NOT_IMPLEMENTED;
    // Must follow identify and precede the switch below: once a module type is known the reset
    // slot is dropped, and the external T and m88 cases then install a reset of their own.
    quorin_init_mac_link_ops_Rastovelem(hw);
    if (hw->phy.sfp_type != quorin_sfp_type_unknown)
        ops.reset = nullptr;

    // KR and KX4 get register access functions that only answer QUORIN_NOT_IMPLEMENTED, since
    // their registers are reached over the sideband bus instead. SGMII loses its setup_link slot
    // because the MAC's setup_link does the work.
    switch (hw->phy.type) {
    case quorin_phy_rastovelem_kr:
        ops.setup_link = quorin_setup_kr_rastovelem;
        ops.read_reg = quorin_read_phy_reg_rastovelem;
        ops.write_reg = quorin_write_phy_reg_rastovelem;
        break;
    case quorin_phy_rastovelem_kx4:
        ops.setup_link = quorin_setup_kx4_rastovelem;
        ops.read_reg = quorin_read_phy_reg_rastovelem;
        ops.write_reg = quorin_write_phy_reg_rastovelem;
        break;
    case quorin_phy_rastovelem_ext_t:
        ops.setup_internal_link = quorin_setup_internal_phy_t_rastovelem;
        ops.handle_lasi = quorin_handle_lasi_ext_t_rastovelem;
        ops.reset = quorin_reset_phy_t_Rastovelem;
        if (hw->mac.type == quorin_mac_RastovelEM_x && quorin_rastovel_phy::fuses_clear(hw))
            ops.enter_lplu = quorin_enter_lplu_t_rastovelem;
        break;
    case quorin_phy_sgmii:
        ops.setup_link = nullptr;
        break;
    case quorin_phy_m88:
        ops.setup_link = quorin_setup_m88;
        ops.reset = quorin_reset_phy_m88;
        break;
    default:
        break;
    }
    return status;
}

// Runs from the PHY slot fill and again from quorin_setup_sfp_modules_Rastovelem when a module is
// set up, so it has to be repeatable. Slots that a branch does not mention keep what they held
// before, such as check_link for copper on RastovelEM_a.
void quorin_init_mac_link_ops_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_mac_operations& mac = hw->mac.ops;
    switch (quorin_get_media_type(hw)) {
    case quorin_media_type_copper:
        if (hw->mac.type == quorin_mac_RastovelEM_a) {
            mac.setup_link = quorin_rastovel_phy::marvell_device(hw->device_id) ? quorin_setup_sgmii_m88
                                                                                : quorin_setup_mac_link_t_Rastovelem;
        } else {
            mac.setup_link = quorin_setup_mac_link_t_Rastovelem;
            mac.check_link = quorin_check_link_t_Rastovelem;
        }
        break;
    case quorin_media_type_backplane:
        if (hw->device_id == 0x15C6 || hw->device_id == 0x15C7)
            mac.setup_link = quorin_setup_sgmii;
        break;
    case quorin_media_type_fiber:
        // The laser slots are emptied for these devices. setup_link is the shared multispeed
        // routine, while setup_mac_link holds the device's own function, so the two slots must be
        // filled as a pair.
        mac.disable_tx_laser = nullptr;
        mac.enable_tx_laser = nullptr;
        mac.flap_tx_laser = nullptr;
        mac.setup_link = quorin_setup_mac_link_multispeed_fiber;
        mac.set_rate_select_speed = quorin_set_soft_rate_select_speed;
        mac.setup_mac_link = (hw->device_id == 0x15C4 || hw->device_id == 0x15CE)
                                 ? quorin_setup_mac_link_sfp_rastovela
                                 : quorin_setup_mac_link_sfp_rastovelem;
        break;
    default:
        break;
    }
}

// Decides by device number alone and touches no hardware. For 0x15C6 and 0x15C7 it also writes
// phy.type, so a call has a lasting effect on the slot fill and on the reported capabilities.
quorin_media_type quorin_get_media_type_Rastovelem(quorin_hw* hw) {
    switch (hw->device_id) {
    case 0x15A7:
    case 0x15AB:
    case 0x15C2:
    case 0x15C3:
    case 0x15AA:
        return quorin_media_type_backplane;
    case 0x15C6:
    case 0x15C7:
        hw->phy.type = quorin_phy_sgmii;
        return quorin_media_type_backplane;
    case 0x15AC:
    case 0x15C4:
    case 0x15CA:
    case 0x15CC:
    case 0x15CE:
        return quorin_media_type_fiber;
    case 0x15AD:
    case 0x15AE:
    case 0x15C8:
    case 0x15E4:
    case 0x15E5:
        return quorin_media_type_copper;
    default:
        return quorin_media_type_unknown;
    }
}

INT32 quorin_get_link_capabilities_Rastovelem(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg) {
    QUORIN_TRACE();
    if (hw->mac.is_fpga) {
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = FALSE;
        return QUORIN_SUCCESS;
    }
    // Reads the stored media_type field, not quorin_get_media_type, so that field must be filled
    // before the call.
    if (hw->phy.media_type == quorin_media_type_fiber) {
        *autoneg = FALSE;
        // The 1 Gb/s module types are tested before multispeed_fiber, so such a module reports 1
        // Gb/s alone even when the multispeed flag is set.
        if (quorin_rastovel_phy::one_gig_module(hw->phy.sfp_type))
            *speed = QUORIN_LINK_SPEED_1GB_FULL;
        else if (hw->phy.multispeed_fiber)
            *speed = QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL;
        else
            *speed = QUORIN_LINK_SPEED_10GB_FULL;
        return QUORIN_SUCCESS;
    }
    *autoneg = TRUE;
    switch (hw->phy.type) {
    case quorin_phy_sgmii:
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        break;
    case quorin_phy_m88:
        *speed = QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL | QUORIN_LINK_SPEED_10_FULL;
        break;
    case quorin_phy_rastovelem_kx4:
        *speed = QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_2_5GB_FULL | QUORIN_LINK_SPEED_1GB_FULL;
        break;
    default:
        *speed = QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL;
        break;
    }
    return QUORIN_SUCCESS;
}

// ---- modules -------------------------------------------------------------------------------

INT32 quorin_supported_sfp_modules_Rastovelem(quorin_hw* hw, BOOLEAN* linear) {
    // Turns the module type into accept or refuse plus the linear flag that picks the equalization
    // words later on. The flag is written only on success, so callers initialise it. An absent
    // module has its own status because the link set-up treats that case as harmless.
    switch (hw->phy.sfp_type) {
    case quorin_sfp_type_not_present:
        return QUORIN_ERR_MODULE_NOT_PRESENT;
    case quorin_sfp_type_da_cu_core0:
    case quorin_sfp_type_da_cu_core1:
        *linear = TRUE;
        return QUORIN_SUCCESS;
    case quorin_sfp_type_srlr_core0:
    case quorin_sfp_type_srlr_core1:
    case quorin_sfp_type_da_act_lmt_core0:
    case quorin_sfp_type_da_act_lmt_core1:
    case quorin_sfp_type_1g_sx_core0:
    case quorin_sfp_type_1g_sx_core1:
    case quorin_sfp_type_1g_lx_core0:
    case quorin_sfp_type_1g_lx_core1:
        *linear = FALSE;
        return QUORIN_SUCCESS;
    default:
        return QUORIN_ERR_MODULE_NOT_SUPPORTED;
    }
}

INT32 quorin_setup_sfp_modules_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    BOOLEAN linear = FALSE;
    const INT32 status = quorin_supported_sfp_modules_Rastovelem(hw, &linear);
    if (status != QUORIN_SUCCESS)
        return status;
    // The link slots are rebuilt only for an accepted module; an unsupported or absent one leaves
    // all slots untouched.
    quorin_init_mac_link_ops_Rastovelem(hw);
    hw->phy.ops.reset = nullptr;
    return QUORIN_SUCCESS;
}

INT32 quorin_identify_sfp_module_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    const INT32 status = quorin_identify_module_generic(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    // The flag is needed only to satisfy the call. What matters here is the status, which turns a
    // module that was identified but is not on the accepted list into an error.
    BOOLEAN linear = FALSE;
    return quorin_supported_sfp_modules_Rastovelem(hw, &linear);
}

// ---- internal PHY ---------------------------------------------------------------------------

INT32 quorin_restart_an_internal_phy_rastovelem(quorin_hw* hw) {
    // Reads each register back and adds only the restart bit, so whatever the caller has just
    // configured takes part in the restart. Every configuration write therefore has to come before
    // this call.
    UINT32 value = 0;
    INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_CTRL_1, &value);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Auto-negotiation did not complete\n", __func__);
        return status;
    }
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_LINK_CTRL_1, value | quorin_rastovel_phy::kLc1Restart);
    // On RastovelEM_a the lane-mode register carries a restart bit of its own, so both registers
    // are touched. value is read afresh because it still holds the link control word.
    if (hw->mac.type == quorin_mac_RastovelEM_a) {
        status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, &value);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Auto-negotiation did not complete\n", __func__);
            return status;
        }
        status =
            quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, value | quorin_rastovel_phy::kSt20Restart);
    }
    return status;
}

// Negotiates on the internal KR link with the speeds in the mask. Old advertisement bits are
// cleared first, so asking for 1 Gb/s after 10 Gb/s does not keep offering both. Only 10 and 1
// Gb/s can be advertised; other bits in speed have no effect.
INT32 quorin_setup_kr_speed_rastovelem(quorin_hw* hw, quorin_link_speed speed) {
    UINT32 value = 0;
    INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_CTRL_1, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    value |= quorin_rastovel_phy::kLc1AnEnable;
    value &= ~(quorin_rastovel_phy::kLc1Advertise10G | quorin_rastovel_phy::kLc1Advertise1G);
    if (speed & QUORIN_LINK_SPEED_10GB_FULL)
        value |= quorin_rastovel_phy::kLc1Advertise10G;
    if (speed & QUORIN_LINK_SPEED_1GB_FULL)
        value |= quorin_rastovel_phy::kLc1Advertise1G;
    (void)quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_LINK_CTRL_1, value);

    // The write that follows sets the whole six-bit lane speed field to 0x48000000. The mask
    // 0x89FFFFFF clears bits 30, 29, 28, 26 and 25, and bit 27 may stay because the OR sets it
    // anyway. Any other bits of the register, including the linear setting, survive.
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    (void)quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, (value & 0x89FFFFFF) | 0x48000000);
    return quorin_restart_an_internal_phy_rastovelem(hw);
}

INT32 quorin_setup_kr_rastovelem(quorin_hw* hw) {
    // RastovelEM_a answers success without touching the sideband registers; the other MAC types
    // negotiate with the advertised speeds.
    if (hw->mac.type == quorin_mac_RastovelEM_a)
        return QUORIN_SUCCESS;
    return quorin_setup_kr_speed_rastovelem(hw, hw->phy.autoneg_advertised);
}

INT32 quorin_setup_kx4_rastovelem(quorin_hw* hw) {
    UINT32 value = 0;
    // The KX4 register has its own device type on the sideband bus, so the shared KR helper cannot
    // be used here.
    INT32 status = quorin_read_jessaril_sb_reg(hw, QUORIN_KX4_LINK_CNTL_1, QUORIN_SB_DEV_TYPE_KX4, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    // Two ways to program the link. With 2.5 Gb/s alone the link is forced; with 10 or 1 Gb/s in
    // the mask it is negotiated and a 2.5 bit beside them is ignored. A mask of 2.5 and 1 Gb/s,
    // for example, advertises 1 Gb/s only.
    const quorin_link_speed adv = hw->phy.autoneg_advertised;
    if ((adv & QUORIN_LINK_SPEED_2_5GB_FULL) != 0 &&
        (adv & (QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL)) == 0) {
        // 2.5 Gb/s alone is forced, not negotiated.
        value &= ~quorin_rastovel_phy::kKx4AnEnable;
        value |= quorin_rastovel_phy::kKx4Forced2_5G;
    } else {
        // Both advertisement bits are cleared so that earlier choices do not linger, and bit 30
        // goes too because the forced branch sets it.
        value &= ~(quorin_rastovel_phy::kKx4Advertise10G | quorin_rastovel_phy::kKx4Advertise1G | 0x40000000u);
        value |= quorin_rastovel_phy::kKx4AnEnable;
        if (adv & QUORIN_LINK_SPEED_10GB_FULL)
            value |= quorin_rastovel_phy::kKx4Advertise10G;
        if (adv & QUORIN_LINK_SPEED_1GB_FULL)
            value |= quorin_rastovel_phy::kKx4Advertise1G;
        value |= quorin_rastovel_phy::kKx4Restart;
    }
    return quorin_write_jessaril_sb_reg(hw, QUORIN_KX4_LINK_CNTL_1, QUORIN_SB_DEV_TYPE_KX4, value);
}

// Extra KR settings for RastovelEM_x when the internal link is forced. Each step is a
// read-modify-write that keeps the unrelated bits. The first failure ends the sequence, so
// registers already written stay changed.
INT32 quorin_setup_ixfi_rastovelem_x(quorin_hw* hw) {
    UINT32 value = 0;
    INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_RX_TRN_LINKUP_CTRL, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_RX_TRN_LINKUP_CTRL, value | 0x10);
    if (status != QUORIN_SUCCESS)
        return status;
    // The braced list is deduced as a std::initializer_list, which needs both register constants
    // to have the same type.
    for (UINT32 reg : {QUORIN_KRM_DSP_TXFFE_STATE_4, QUORIN_KRM_DSP_TXFFE_STATE_5}) {
        status = quorin_rastovel_phy::sb_read(hw, reg, &value);
        if (status != QUORIN_SUCCESS)
            return status;
        status = quorin_rastovel_phy::sb_write(hw, reg, value & ~0x00018040u);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_TX_COEFF_CTRL_1, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    return quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_TX_COEFF_CTRL_1, value | 0x8000000Eu);
}

// Forces the internal link to one speed. speed is compared for equality, not tested as a mask, so
// a combination such as 10 and 1 Gb/s together is refused before any register is touched. Callers
// that hold a mask must reduce it first, as quorin_setup_mac_link_t_Rastovelem does.
INT32 quorin_setup_ixfi_rastovelem(quorin_hw* hw, quorin_link_speed speed) {
    UINT32 force = 0;
    if (speed == QUORIN_LINK_SPEED_10GB_FULL)
        force = quorin_rastovel_phy::kLc1ForceSpeed10G;
    else if (speed == QUORIN_LINK_SPEED_1GB_FULL)
        force = quorin_rastovel_phy::kLc1ForceSpeed1G;
    else
        return QUORIN_ERR_LINK_SETUP;
    UINT32 value = 0;
    INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_CTRL_1, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    // Negotiation has to be off and the old speed field empty before the new value goes in. From
    // 0x20000200, for example, the clear leaves 0 and forcing 10 Gb/s gives 0x00000400.
    value &= ~(quorin_rastovel_phy::kLc1AnEnable | quorin_rastovel_phy::kLc1ForceSpeedMask);
    value |= force;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_LINK_CTRL_1, value);
    if (status != QUORIN_SUCCESS)
        return status;
    // The additional RastovelEM_x settings go in before the restart, so that the restarted link
    // comes up with them.
    if (hw->mac.type == quorin_mac_RastovelEM_x) {
        status = quorin_setup_ixfi_rastovelem_x(hw);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    return quorin_restart_an_internal_phy_rastovelem(hw);
}

// Takes exactly one speed, like the IXFI set-up, and refuses any other value. It changes only the
// speed field of the lane-mode register, so the linear bits written earlier by
// quorin_setup_mac_link_sfp_rastovela remain.
INT32 quorin_setup_sfi_rastovela(quorin_hw* hw, quorin_link_speed speed) {
    UINT32 field = 0;
    if (speed == QUORIN_LINK_SPEED_10GB_FULL)
        field = quorin_rastovel_phy::kSt20Speed10G;
    else if (speed == QUORIN_LINK_SPEED_1GB_FULL)
        field = quorin_rastovel_phy::kSt20Speed1G;
    else
        return QUORIN_ERR_LINK_SETUP;
    UINT32 value = 0;
    const INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    (void)quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_PMD_FLX_MASK_ST20,
                                        (value & ~quorin_rastovel_phy::kSt20SpeedMask) | field);
    return quorin_restart_an_internal_phy_rastovelem(hw);
}

// Sets up the MAC side completely before touching the external PHY: link control, SGMII control,
// lane mode, then the restart. The PHY gets its speed only once all of that has succeeded, because
// every failure returns at once.
INT32 quorin_setup_sgmii(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    UINT32 value = 0;
    INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_CTRL_1, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    value &= ~(quorin_rastovel_phy::kLc1AnEnable | quorin_rastovel_phy::kLc1ForceSpeedMask);
    value |= quorin_rastovel_phy::kLc1Sgmii | quorin_rastovel_phy::kLc1ForceSpeed1G; // clause 37, SGMII, forced 1 Gb/s
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_LINK_CTRL_1, value);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_SGMII_CTRL, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_SGMII_CTRL, value | 0x81000);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    // The lane speed field becomes 0x26000000 whatever it held. The mask clears bits 27 to 30, and
    // bits 25 and 26 are set by the OR, so they need no clearing.
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, (value & 0x87FFFFFF) | 0x26000000);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_restart_an_internal_phy_rastovelem(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    return quorin_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
}

// Differs from quorin_setup_sgmii in two points: the force-speed field is left at zero, not set to
// 1 Gb/s, and the two SGMII control bits 0x81000 are cleared where the other function sets them.
INT32 quorin_setup_sgmii_m88(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    UINT32 link_ctrl = 0;
    INT32 status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_CTRL_1, &link_ctrl);
    if (status != QUORIN_SUCCESS)
        return status;
    link_ctrl &= ~(quorin_rastovel_phy::kLc1AnEnable | quorin_rastovel_phy::kLc1ForceSpeedMask);
    link_ctrl |= quorin_rastovel_phy::kLc1Sgmii;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_LINK_CTRL_1, link_ctrl);
    if (status != QUORIN_SUCCESS)
        return status;
    // A second variable is used so that link_ctrl survives the next read. The same link control
    // word is written once more after the SGMII control register has changed.
    UINT32 value = 0;
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_SGMII_CTRL, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_SGMII_CTRL, value & ~0x81000u);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_LINK_CTRL_1, link_ctrl);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, (value & 0x87FFFFFF) | 0x26000000);
    if (status != QUORIN_SUCCESS)
        return status;
    (void)quorin_restart_an_internal_phy_rastovelem(hw);
    return quorin_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
}

INT32 quorin_setup_phy_loopback_rastovelem(quorin_hw* hw) {
    struct Step {
        UINT32 reg, clear, set;
    };
    // Each row is applied as a read-modify-write, clearing first and then setting, in the order
    // listed. For the first row a register value of 0x20010200 loses 0x20000700 and gains 0x400,
    // which gives 0x00010400: negotiation off, 10 Gb/s forced, the advertisement bit kept.
    const Step steps[] = {
        {QUORIN_KRM_LINK_CTRL_1, quorin_rastovel_phy::kLc1AnEnable | quorin_rastovel_phy::kLc1ForceSpeedMask,
         quorin_rastovel_phy::kLc1ForceSpeed10G},
        {QUORIN_KRM_PORT_CAR_GEN_CTRL, 0, 0x00000A00},
        {QUORIN_KRM_PMD_DFX_BURNIN, 0, 0x00030000},
        {QUORIN_KRM_RX_TRN_LINKUP_CTRL, 0, 0x00000004},
    };
    for (const Step& step : steps) {
        UINT32 value = 0;
        INT32 status = quorin_rastovel_phy::sb_read(hw, step.reg, &value);
        if (status != QUORIN_SUCCESS)
            return status;
        status = quorin_rastovel_phy::sb_write(hw, step.reg, (value & ~step.clear) | step.set);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    return QUORIN_SUCCESS;
}

// ---- link set-up ---------------------------------------------------------------------------

INT32 quorin_setup_mac_link_sfp_rastovelem(quorin_hw* hw, quorin_link_speed speed, BOOLEAN) {
    // Programs the external CS4227 for the module and then the internal link. An empty cage counts
    // as success, so link set-up does not fail merely because nothing is plugged in; an
    // unsupported module is still an error.
    BOOLEAN linear = FALSE;
    INT32 status = quorin_supported_sfp_modules_Rastovelem(hw, &linear);
    if (status == QUORIN_ERR_MODULE_NOT_PRESENT)
        return QUORIN_SUCCESS;
    if (status != QUORIN_SUCCESS)
        return status;
    // Each port has its own block of registers in the external part, 0x1000 apart: port 0 adds
    // nothing and port 1 adds 0x1000.
    const UINT16 slice = static_cast<UINT16>(hw->bus.lan_id * 0x1000);
    const UINT16 mode = linear ? 0x5 : 0x9;
    // With the internal PHY mode bit set, the internal side negotiates and the module's mode word
    // goes to the line side. Otherwise the line side gets a fixed 0x9, the host side gets the mode
    // word, and the internal link is forced, which requires speed to be a single value.
    if (hw->phy.nw_mng_if_sel & QUORIN_NW_MNG_IF_SEL_INT_PHY_MODE) {
        (void)quorin_setup_kr_speed_rastovelem(hw, speed);
        return quorin_write_link(hw, hw->link.addr, static_cast<UINT16>(QUORIN_CS4227_LINE_SPARE24_LSB + slice), mode);
    }
    (void)quorin_write_link(hw, hw->link.addr, static_cast<UINT16>(QUORIN_CS4227_LINE_SPARE22_MSB + slice), 0);
    (void)quorin_write_link(hw, hw->link.addr, static_cast<UINT16>(QUORIN_CS4227_LINE_SPARE24_LSB + slice), 0x9);
    (void)quorin_write_link(hw, hw->link.addr, static_cast<UINT16>(QUORIN_CS4227_HOST_SPARE22_MSB + slice),
                            (speed & QUORIN_LINK_SPEED_10GB_FULL) ? 0 : 0x8000);
    (void)quorin_write_link(hw, hw->link.addr, static_cast<UINT16>(QUORIN_CS4227_HOST_SPARE24_LSB + slice), mode);
    return quorin_setup_ixfi_rastovelem(hw, speed);
}

INT32 quorin_setup_mac_link_sfp_rastovela(quorin_hw* hw, quorin_link_speed speed, BOOLEAN) {
    BOOLEAN linear = FALSE;
    INT32 status = quorin_supported_sfp_modules_Rastovelem(hw, &linear);
    if (status == QUORIN_ERR_MODULE_NOT_PRESENT)
        return QUORIN_SUCCESS;
    if (status != QUORIN_SUCCESS)
        return status;
    // This device drives the module straight from the internal PHY. The linear bits are written
    // first, and quorin_setup_sfi_rastovela then reads the register again and alters only the
    // speed field before restarting.
    if (hw->device_id == 0x15C4) {
        UINT32 value = 0;
        status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, &value);
        if (status != QUORIN_SUCCESS)
            return status;
        value &= ~quorin_rastovel_phy::kSt20Linear;
        if (!linear)
            value |= quorin_rastovel_phy::kSt20NotLinear;
        status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_PMD_FLX_MASK_ST20, value);
        if (status != QUORIN_SUCCESS)
            return status;
        return quorin_setup_sfi_rastovela(hw, speed);
    }
    (void)quorin_setup_kr_speed_rastovelem(hw, speed);
    // The address comes from the management interface word when its MDIO bit is set. Without a
    // usable address the external PHY cannot be programmed, so the function stops with an error of
    // its own.
    if (hw->phy.addr == 0 || hw->phy.addr == 0xFFFF) {
        QUORIN_DEBUG("%s: Invalid NW_MNG_IF_SEL.MDIO_PHY_ADD value\n", __func__);
        return QUORIN_ERR_PHY_ADDR_INVALID;
    }
    UINT16 id = 0;
    (void)quorin_rastovel_phy::phy_read(hw, 0x1, QUORIN_SB_DEV_TYPE_KR, &id);
    // Picks the register block for this port. When the identifier is 0x7003 the instance counts as
    // well: port 1 of instance 1 gives (1 + 2) << 12 = 0x3000, so register 0x42B0 is written. With
    // any other identifier the same port gives 0x1000 and register 0x22B0.
    const UINT32 slice = id == 0x7003 ? (hw->bus.lan_id + 2u * hw->bus.instance_id) << 12 : hw->bus.lan_id << 12u;
    return quorin_rastovel_phy::phy_write(hw, 0x12B0 + slice, QUORIN_SB_DEV_TYPE_KR, linear ? 0x5 : 0x9);
}

INT32 quorin_setup_mac_link_t_Rastovelem(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    // The internal link runs at one forced speed while the external PHY still receives the full
    // mask to negotiate with. A mask of 10 and 1 Gb/s forces 10 inside; a mask without 10 Gb/s,
    // even 100 Mb/s alone, forces 1 Gb/s inside.
    const quorin_link_speed force =
        (speed & QUORIN_LINK_SPEED_10GB_FULL) ? QUORIN_LINK_SPEED_10GB_FULL : QUORIN_LINK_SPEED_1GB_FULL;
    if ((hw->phy.nw_mng_if_sel & QUORIN_NW_MNG_IF_SEL_INT_PHY_MODE) == 0) {
        const INT32 status = quorin_setup_ixfi_rastovelem(hw, force);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    return quorin_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
}

// Makes the internal link follow what the external PHY has negotiated, or lets it negotiate by
// itself when the internal PHY mode bit is set. No external link is not an error: there is nothing
// to match yet, so the function returns success and leaves the internal link alone.
INT32 quorin_setup_internal_phy_t_rastovelem(quorin_hw* hw) {
    if (quorin_get_media_type(hw) != quorin_media_type_copper)
        return QUORIN_ERR_CONFIG;
    if (hw->phy.nw_mng_if_sel & QUORIN_NW_MNG_IF_SEL_INT_PHY_MODE)
        return quorin_setup_kr_speed_rastovelem(hw, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL);
    BOOLEAN link_up = FALSE;
    INT32 status = quorin_ext_phy_t_rastovelem_get_link(hw, &link_up);
    if (status != QUORIN_SUCCESS || !link_up)
        return QUORIN_SUCCESS;
    UINT16 vendor = 0;
    status = quorin_rastovel_phy::phy_read(hw, 0xC800, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &vendor);
    if (status != QUORIN_SUCCESS)
        return status;
    // The link is checked again after the speed has been read, so a speed taken while the link was
    // dropping is not applied.
    status = quorin_ext_phy_t_rastovelem_get_link(hw, &link_up);
    if (status != QUORIN_SUCCESS || !link_up)
        return QUORIN_SUCCESS;
    // Only the low three bits matter here. A vendor word of 0x000F gives 7 and forces 10 Gb/s;
    // 0x000D gives 5 and forces 1 Gb/s. Other results are reported as invalid settings.
    switch (vendor & 0x7) {
    case 5:
        return quorin_setup_ixfi_rastovelem(hw, QUORIN_LINK_SPEED_1GB_FULL);
    case 7:
        return quorin_setup_ixfi_rastovelem(hw, QUORIN_LINK_SPEED_10GB_FULL);
    default:
        return QUORIN_ERR_INVALID_LINK_SETTINGS;
    }
}

INT32 quorin_check_link_t_Rastovelem(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                                     BOOLEAN link_up_wait_to_complete) {
    if (quorin_get_media_type(hw) != quorin_media_type_copper)
        return QUORIN_ERR_CONFIG;
    // The external PHY is asked only when the MAC already reports a link. The PHY can therefore
    // turn an up into a down, but never a down into an up.
    INT32 status = quorin_check_mac_link_generic(hw, speed, link_up, link_up_wait_to_complete);
    if (status != QUORIN_SUCCESS || !*link_up)
        return status;
    // The auto-negotiation status is latched: the second read counts.
    UINT16 an = 0;
    (void)quorin_rastovel_phy::phy_read(hw, 0x1, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &an);
    // Bit 2 is the link status in this register. If the read fails, the MAC's answer stays in
    // *link_up and the error is returned, so callers must check the status as well.
    status = quorin_rastovel_phy::phy_read(hw, 0x1, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &an);
    if (status == QUORIN_SUCCESS && (an & 0x4) == 0)
        *link_up = FALSE;
    return status;
}

UINT32 quorin_get_supported_physical_layer_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    // Identification runs again so that phy.type and the module type are current before they are
    // translated into layers.
    if (hw->phy.ops.identify != nullptr)
        (void)hw->phy.ops.identify(hw);
    UINT32 layer = QUORIN_PHYSICAL_LAYER_UNKNOWN;
    switch (hw->phy.type) {
    case quorin_phy_rastovelem_kx4:
        layer = QUORIN_PHYSICAL_LAYER_10GBASE_KX4 | QUORIN_PHYSICAL_LAYER_1000BASE_KX;
        break;
    case quorin_phy_rastovelem_ext_t: {
        // Starts at 0, so when nothing is read no ability is reported. Bit 2 of the word stands
        // for 10GBASE-T and bit 5 for 1000BASE-T, and both may be set together.
        UINT16 ext = 0;
        (void)quorin_rastovel_phy::phy_read(hw, QUORIN_MDIO_PHY_EXT_ABILITY, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &ext);
        if (ext & 0x0004)
            layer |= QUORIN_PHYSICAL_LAYER_10GBASE_T;
        if (ext & 0x0020)
            layer |= QUORIN_PHYSICAL_LAYER_1000BASE_T;
        break;
    }
    case quorin_phy_rastovelem_kr:
        layer = QUORIN_PHYSICAL_LAYER_10GBASE_KR | QUORIN_PHYSICAL_LAYER_1000BASE_KX;
        break;
    default:
        break;
    }
    // On fiber the layer depends on the module, so this result replaces whatever the switch chose.
    if (quorin_get_media_type(hw) == quorin_media_type_fiber)
        layer = quorin_get_supported_phy_sfp_layer_generic(hw);
    return layer;
}

// ---- PHY register access --------------------------------------------------------------------

INT32 quorin_read_phy_reg_rastovelem(quorin_hw*, UINT32, UINT32, UINT16*) { return QUORIN_NOT_IMPLEMENTED; }
// Placed in the slots for KR and KX4, so that a register access through them is refused with a
// status instead of starting an MDIO cycle.
INT32 quorin_write_phy_reg_rastovelem(quorin_hw*, UINT32, UINT32, UINT16) { return QUORIN_NOT_IMPLEMENTED; }

// Holds the PHY locks and the token for exactly one register access, and releases them whether or
// not it worked. A failed acquire returns before the hardware is touched. The read_reg_mdi slot is
// called without a null test, so it must be filled before this function is installed.
INT32 quorin_read_phy_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
    const UINT32 mask = hw->phy.phy_semaphore_mask | QUORIN_GSSR_TOKEN_SM;
    if (quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    const INT32 status = hw->phy.ops.read_reg_mdi(hw, reg_addr, device_type, phy_data);
    quorin_release_swfw_semaphore(hw, mask);
    return status;
}

// The write counterpart, with the same mask for acquire and release. A read followed by a write
// takes the locks twice, so the pair is not atomic against others that use the same PHY.
INT32 quorin_write_phy_reg_rastovela(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
    const UINT32 mask = hw->phy.phy_semaphore_mask | QUORIN_GSSR_TOKEN_SM;
    if (quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    const INT32 status = hw->phy.ops.write_reg_mdi(hw, reg_addr, device_type, phy_data);
    quorin_release_swfw_semaphore(hw, mask);
    return status;
}

namespace quorin_rastovel_phy {

// With 10 microseconds before each check, a cycle is given about one millisecond before it counts
// as failed.
constexpr UINT32 kMdio22Polls = 100;
constexpr UINT32 kMdio22Write = 0x54000000; // start, clause 22, write
constexpr UINT32 kMdio22Read = 0x58000000;  // start, clause 22, read

// Starts one cycle and waits until the hardware clears the command bit. The register number is cut
// to five bits, the clause-22 range, and placed at bit 16: reading register 4 gives 0x58040000
// plus the shifted PHY address. It moves no data itself; the read and write functions handle the
// data register around it.
bool mdio22_cycle(quorin_hw* hw, UINT32 reg_addr, UINT32 kind) {
    const UINT32 command = (hw->phy.addr << QUORIN_MSCA_PHY_ADDR_SHIFT) | ((reg_addr & 0x1F) << 16) | kind;
    quorin_wr32(hw, QUORIN_MSCA, command);
    for (UINT32 i = 0; i < kMdio22Polls; ++i) {
        quorin_udelay(10);
        if ((quorin_rd32(hw, QUORIN_MSCA) & QUORIN_MSCA_MDI_COMMAND) == 0)
            return true;
    }
    return false;
}

} // namespace quorin_rastovel_phy

// Clause 22 has no device type, so that parameter is unnamed and ignored. The data register is
// read only after the cycle has finished, and after a time-out *phy_data is left unwritten.
// Locking is the caller's task, done in quorin_read_phy_reg_rastovela.
INT32 quorin_read_phy_reg_mdi_22(quorin_hw* hw, UINT32 reg_addr, UINT32, UINT16* phy_data) {
    if (!quorin_rastovel_phy::mdio22_cycle(hw, reg_addr, quorin_rastovel_phy::kMdio22Read)) {
        QUORIN_DEBUG("%s: PHY read command did not complete.\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    *phy_data = static_cast<UINT16>(quorin_rd32(hw, QUORIN_MSRWD) >> QUORIN_MSRWD_READ_DATA_SHIFT);
    return QUORIN_SUCCESS;
}

INT32 quorin_write_phy_reg_mdi_22(quorin_hw* hw, UINT32 reg_addr, UINT32, UINT16 phy_data) {
    // The data has to be in place before the command is issued, since the command starts the cycle
    // that sends it.
    quorin_wr32(hw, QUORIN_MSRWD, phy_data);
    if (!quorin_rastovel_phy::mdio22_cycle(hw, reg_addr, quorin_rastovel_phy::kMdio22Write)) {
        QUORIN_DEBUG("%s: PHY write cmd didn't complete\n\n", __func__);
        return QUORIN_ERR_PHY;
    }
    return QUORIN_SUCCESS;
}

void quorin_set_mdio_speed(quorin_hw* hw) {
    switch (hw->device_id) {
    case 0x15AD:
    case 0x15C6:
    case 0x15C7:
    case 0x15C8:
    case 0x15CA:
    case 0x15CE:
    case 0x15E4:
    case 0x15E5:
        // Clears bit 16 and keeps the rest of the register. Devices not listed are left exactly as
        // they were.
        quorin_wr32(hw, QUORIN_HLREG0, quorin_rd32(hw, QUORIN_HLREG0) & ~0x00010000u);
        break;
    default:
        break;
    }
}

// ---- flow control ---------------------------------------------------------------------------

INT32 quorin_setup_fc_Rastovelem(quorin_hw* hw) {
    // Also replaces the default mode with full, so the switch below sees a concrete mode. An
    // invalid one is reported for every device, including those whose registers are not written.
    INT32 status = quorin_rastovel_phy::check_requested_mode(hw, __func__);
    if (status != QUORIN_SUCCESS)
        return status;
    UINT32 pause = 0;
    switch (hw->fc.requested_mode) {
    case quorin_fc_none:
        break;
    case quorin_fc_tx_pause:
        // Asymmetric pause alone announces transmit-only pause. Receive-only has no encoding of
        // its own and shares both bits with full pause.
        pause = quorin_rastovel_phy::kAnAsmPause;
        break;
    case quorin_fc_rx_pause:
    case quorin_fc_full:
        pause = quorin_rastovel_phy::kAnSymPause | quorin_rastovel_phy::kAnAsmPause;
        break;
    default:
        QUORIN_DEBUG("%s: Flow control param set incorrectly\n\n", __func__);
        return QUORIN_ERR_CONFIG;
    }
    // Only these three devices have the pause bits programmed here; for the rest the function ends
    // after validating the mode.
    if (hw->device_id != 0x15AB && hw->device_id != 0x15C2 && hw->device_id != 0x15C3)
        return QUORIN_SUCCESS;
    UINT32 value = 0;
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_AN_CNTL_1, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    value = (value & ~(quorin_rastovel_phy::kAnSymPause | quorin_rastovel_phy::kAnAsmPause)) | pause;
    status = quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_AN_CNTL_1, value);
    // From here on resolve_fc skips negotiation and applies the requested mode, even though the
    // pause bits were advertised.
    hw->fc.disable_fc_autoneg = TRUE;
    return status;
}

INT32 quorin_setup_fc_backplane_rastovelem_a(quorin_hw* hw) {
    INT32 status = quorin_rastovel_phy::check_requested_mode(hw, __func__);
    if (status != QUORIN_SUCCESS)
        return status;
    UINT32 value = 0;
    status = quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_AN_CNTL_1, &value);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Auto-Negotiation did not complete\n", __func__);
        return status;
    }
    // Old pause bits are removed first, so going from full to transmit-only really drops the
    // symmetric bit: 0x30000000 becomes 0, then 0x20000000.
    value &= ~(quorin_rastovel_phy::kAnSymPause | quorin_rastovel_phy::kAnAsmPause);
    switch (hw->fc.requested_mode) {
    case quorin_fc_none:
        break;
    case quorin_fc_tx_pause:
        value |= quorin_rastovel_phy::kAnAsmPause;
        break;
    case quorin_fc_rx_pause:
    case quorin_fc_full:
        value |= quorin_rastovel_phy::kAnSymPause | quorin_rastovel_phy::kAnAsmPause;
        break;
    default:
        QUORIN_DEBUG("%s: Flow control param set incorrectly\n\n", __func__);
        return QUORIN_ERR_CONFIG;
    }
    (void)quorin_rastovel_phy::sb_write(hw, QUORIN_KRM_AN_CNTL_1, value);
    // The partner learns of changed pause bits only through a new negotiation, hence the restart
    // after the write.
    return quorin_restart_an_internal_phy_rastovelem(hw);
}

INT32 quorin_setup_fc_fiber_rastovelem_a(quorin_hw* hw) {
    // Pause is not negotiated on this path. With the flag set, resolve_fc copies requested_mode
    // into current_mode.
    hw->fc.disable_fc_autoneg = TRUE;
    return QUORIN_SUCCESS;
}

INT32 quorin_setup_fc_sgmii_rastovelem_a(quorin_hw* hw) {
    INT32 status = quorin_rastovel_phy::check_requested_mode(hw, __func__);
    if (status != QUORIN_SUCCESS)
        return status;
    UINT16 adv = 0;
    status = quorin_rastovel_phy::phy_read(hw, 0x4, 0, &adv);
    if (status != QUORIN_SUCCESS)
        return status;
    // Bits 10 and 11 of the clause-22 advertisement register are the symmetric and asymmetric
    // pause bits. Both are cleared first, so the none mode needs no case below and ends with
    // neither advertised.
    adv = static_cast<UINT16>(adv & ~0x0C00);
    switch (hw->fc.requested_mode) {
    case quorin_fc_tx_pause:
        adv = static_cast<UINT16>(adv | 0x0800);
        break;
    case quorin_fc_rx_pause:
    case quorin_fc_full:
        adv = static_cast<UINT16>(adv | 0x0C00);
        break;
    default:
        break;
    }
    (void)quorin_rastovel_phy::phy_write(hw, 0x4, 0, adv);
    // Bit 9 of the control register restarts negotiation, so the partner sees the advertisement
    // just written. The register is read first to keep its speed and duplex bits.
    UINT16 control = 0;
    status = quorin_rastovel_phy::phy_read(hw, 0x0, 0, &control);
    if (status != QUORIN_SUCCESS)
        return status;
    (void)quorin_rastovel_phy::phy_write(hw, 0x0, 0, static_cast<UINT16>(control | 0x0200));
    return QUORIN_SUCCESS;
}

void quorin_fc_autoneg_backplane_rastovelem_a(quorin_hw* hw) {
    quorin_rastovel_phy::resolve_fc(hw, __func__, [hw]() -> INT32 {
        // The words below mean something only after negotiation has completed, so a failed read
        // and a missing completion bit are treated alike: resolve_fc falls back to the requested
        // mode.
        UINT32 status_word = 0;
        if (quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_S1, &status_word) != QUORIN_SUCCESS ||
            (status_word & quorin_rastovel_phy::kLinkS1AnComplete) == 0) {
            // The function name is spelled out because __func__ inside a lambda names its call
            // operator, not the enclosing function.
            QUORIN_DEBUG("%s: Auto-Negotiation did not complete\n", "quorin_fc_autoneg_backplane_rastovelem_a");
            return QUORIN_ERR_FC_NOT_NEGOTIATED;
        }
        UINT32 local = 0;
        UINT32 partner = 0;
        if (quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_AN_CNTL_1, &local) != QUORIN_SUCCESS ||
            quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LP_BASE_PAGE_HIGH, &partner) != QUORIN_SUCCESS)
            return QUORIN_ERR_FC_NOT_NEGOTIATED;
        return quorin_negotiate_fc(hw, local, partner, quorin_rastovel_phy::kAnSymPause,
                                   quorin_rastovel_phy::kAnAsmPause, quorin_rastovel_phy::kLpSymPause,
                                   quorin_rastovel_phy::kLpAsmPause);
    });
}

void quorin_fc_autoneg_fiber_rastovelem_a(quorin_hw* hw) {
    quorin_rastovel_phy::resolve_fc(hw, __func__, [hw]() -> INT32 {
        // Reached only while disable_fc_autoneg is clear. After quorin_setup_fc_fiber_rastovelem_a
        // has set it, resolve_fc applies the requested mode without running this lambda.
        UINT32 status_word = 0;
        if (quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_LINK_S1, &status_word) != QUORIN_SUCCESS ||
            (status_word & quorin_rastovel_phy::kLinkS1AnComplete) == 0) {
            QUORIN_DEBUG("%s: Auto-Negotiation did not complete\n", "quorin_fc_autoneg_fiber_rastovelem_a");
            return QUORIN_ERR_FC_NOT_NEGOTIATED;
        }
        UINT32 local = 0;
        UINT32 partner = 0;
        if (quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_AN_ABILITY, &local) != QUORIN_SUCCESS ||
            quorin_rastovel_phy::sb_read(hw, QUORIN_KRM_AN_LP_ABILITY, &partner) != QUORIN_SUCCESS)
            return QUORIN_ERR_FC_NOT_NEGOTIATED;
        // The two ability words place the same pause bits differently: symmetric and asymmetric
        // are 0x2 and 0x4 in the local word but 0x4 and 0x8 in the partner's. Swapping the pairs
        // would read the partner's symmetric bit as local asymmetric pause.
        return quorin_negotiate_fc(hw, local, partner, 0x2, 0x4, 0x4, 0x8);
    });
}

void quorin_fc_autoneg_sgmii_rastovelem_a(quorin_hw* hw) {
    quorin_rastovel_phy::resolve_fc(hw, __func__, [hw]() -> INT32 {
        UINT16 status_word = 0;
        // Works on the external PHY's clause-22 registers, not the sideband bus. Bit 5 of the
        // status register reports that negotiation has completed.
        if (quorin_rastovel_phy::phy_read(hw, 0x1, 0, &status_word) != QUORIN_SUCCESS || (status_word & 0x20) == 0) {
            QUORIN_DEBUG("%s: Auto-Negotiation did not complete\n", "quorin_fc_autoneg_sgmii_rastovelem_a");
            return QUORIN_ERR_FC_NOT_NEGOTIATED;
        }
        UINT16 local = 0;
        UINT16 partner = 0;
        if (quorin_rastovel_phy::phy_read(hw, 0x4, 0, &local) != QUORIN_SUCCESS ||
            quorin_rastovel_phy::phy_read(hw, 0x5, 0, &partner) != QUORIN_SUCCESS)
            return QUORIN_ERR_FC_NOT_NEGOTIATED;
        // Registers 4 and 5 share one layout, so both sides use the same masks, the two bits that
        // quorin_setup_fc_sgmii_rastovelem_a writes.
        return quorin_negotiate_fc(hw, local, partner, 0x400, 0x800, 0x400, 0x800);
    });
}
