// Pluggable-module (SFP+/QSFP+) identification from the module EEPROM, the
// module physical layer, the NVM initialisation-script lookup and the
// scripted reset of the NL outside PHY.
#include "quorin_api.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"

namespace {

// Module EEPROM bytes.
constexpr UINT8 kSfpIdentifier = 0x00;
constexpr UINT8 kSfp10gComp = 0x03;
constexpr UINT8 kSfp1gComp = 0x06;
constexpr UINT8 kSfpCableTech = 0x08;
constexpr UINT8 kSfpCableSpecComp = 0x3C;
// First of three consecutive bytes. read_oui adds 0, 1 and 2 to it, just as it does for the QSFP
// start offset below.
constexpr UINT8 kSfpVendorOui0 = 0x25;
constexpr UINT8 kQsfpConnector = 0x82;
constexpr UINT8 kQsfp10gComp = 0x83;
constexpr UINT8 kQsfp1gComp = 0x86;
constexpr UINT8 kQsfpCableLength = 0x92;
constexpr UINT8 kQsfpDeviceTech = 0x93;
constexpr UINT8 kQsfpVendorOui0 = 0xA5;

constexpr UINT8 kIdSfp = 0x03;
constexpr UINT8 kIdQsfpPlus = 0x0D;
constexpr UINT8 kSfp10gSr = 0x10;
constexpr UINT8 kSfp10gLr = 0x20;
constexpr UINT8 kSfp10gEr = 0x80;
// The two optical 1 Gb/s bits serve both cages: the QSFP path tests them against its own byte at
// kQsfp1gComp, so a change here moves both identifications.
constexpr UINT8 kSfp1gSx = 0x01;
constexpr UINT8 kSfp1gLx = 0x02;
constexpr UINT8 kSfp1gBaseT = 0x08;
constexpr UINT8 kSfpDaPassive = 0x04;
constexpr UINT8 kSfpDaActive = 0x08;
// Same value as kSfpDaPassive but tested in another byte, kSfpCableSpecComp, and only once the
// cable-technology byte has already said the cable is active.
constexpr UINT8 kSfpDaActiveLimiting = 0x04;
constexpr UINT8 kQsfpActiveCable = 0x01;
constexpr UINT8 kQsfpPassiveCable = 0x08;
constexpr UINT8 kQsfpSr = 0x10;
constexpr UINT8 kQsfpLr = 0x20;
constexpr UINT8 kQsfpNoSeparableConnector = 0x23;

// Vendor codes sit in the upper three bytes with a zero low byte, the form read_oui builds. A new
// entry has to be shifted the same way or its switch case can never match.
constexpr UINT32 kOuiTyco = 0x00407600;
constexpr UINT32 kOuiFinisar = 0x00906500;
constexpr UINT32 kOuiAvago = 0x00176A00;
constexpr UINT32 kOuiCorva = 0x001B2100;

constexpr const char* kUntestedModuleWarning =
    "%s: WARNING: Corva (R) Network Connections are quality tested using Corva (R) Ethernet "
    "Optics. Using untested modules is not supported and may cause unstable operation or damage "
    "to the module or the adapter. Corva Corporation is not responsible for any harm caused by "
    "using untested modules.\n";

// Picks between the two per-port variants of a module type. Port 0 gets core0 and any other lan_id
// gets core1, so set_lan_id has to run before the first call.
quorin_sfp_type on_port(const quorin_hw* hw, quorin_sfp_type core0, quorin_sfp_type core1) {
    return hw->bus.lan_id == 0 ? core0 : core1;
}

INT32 module_byte(quorin_hw* hw, UINT8 offset, UINT8* value) { return quorin_read_i2c_eeprom(hw, offset, value); }

// Reads three bytes from first upwards and packs them from bit 31 down: 0x00, 0x40, 0x76 give
// 0x00407600. The first failing read ends the loop and leaves *oui as it was, so callers must
// check the status before using it.
INT32 read_oui(quorin_hw* hw, UINT8 first, UINT32* oui) {
    UINT8 bytes[3] = {0, 0, 0};
    for (UINT8 i = 0; i < 3; ++i) {
        const INT32 status = module_byte(hw, static_cast<UINT8>(first + i), &bytes[i]);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    *oui =
        static_cast<UINT32>(bytes[0]) << 24 | static_cast<UINT32>(bytes[1]) << 16 | static_cast<UINT32>(bytes[2]) << 8;
    return QUORIN_SUCCESS;
}

// Bit 0 of the device capabilities lifts the vendor restriction. The read status is dropped and
// caps starts at zero, so a failed read that stores nothing counts as restricted.
bool any_module_allowed(quorin_hw* hw) {
    UINT16 caps = 0;
    (void)quorin_get_device_caps(hw, &caps);
    return (caps & 0x1) != 0;
}

// Common exit for a failed EEPROM read while an SFP+ module is being identified. The NL PHY keeps
// its type and id because it is a PHY in its own right, not something learned from the module; for
// the others both are wiped so that no details of an earlier module linger.
INT32 sfp_read_error(quorin_hw* hw) {
    hw->phy.sfp_type = quorin_sfp_type_not_present;
    if (hw->phy.type != quorin_phy_nl) {
        hw->phy.id = 0;
        hw->phy.type = quorin_phy_unknown;
    }
    return QUORIN_ERR_MODULE_NOT_PRESENT;
}

} // namespace

// Chooses the SFP+ or QSFP+ reader by media type. Each reader repeats the media check, since it
// can also be called directly.
INT32 quorin_identify_module_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    switch (quorin_get_media_type(hw)) {
    case quorin_media_type_fiber:
        return quorin_identify_sfp_module_generic(hw);
    case quorin_media_type_fiber_qsfp:
        return quorin_identify_qsfp_module_generic(hw);
    default:
        hw->phy.sfp_type = quorin_sfp_type_not_present;
        return QUORIN_ERR_MODULE_NOT_PRESENT;
    }
}

// Works in three steps: the compliance bytes give sfp_type, the vendor code gives phy.type, and
// the last part decides whether this combination is accepted. The order matters, as the acceptance
// test relies on both results.
INT32 quorin_identify_sfp_module_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    if (quorin_get_media_type(hw) != quorin_media_type_fiber) {
        hw->phy.sfp_type = quorin_sfp_type_not_present;
        return QUORIN_ERR_MODULE_NOT_PRESENT;
    }
    // Kept from before any update, so that the comparison further down can tell a swapped module
    // from one that was already known.
    const quorin_sfp_type stored = hw->phy.sfp_type;
    // on_port reads bus.lan_id, so the port number must be settled before a module type is chosen.
    hw->mac.ops.set_lan_id(hw);

    UINT8 identifier = 0;
    if (module_byte(hw, kSfpIdentifier, &identifier) != QUORIN_SUCCESS)
        return sfp_read_error(hw);
    if (identifier != kIdSfp) {
        hw->phy.type = quorin_phy_sfp_unsupported;
        return QUORIN_ERR_MODULE_NOT_SUPPORTED;
    }
    UINT8 comp_1g = 0;
    UINT8 comp_10g = 0;
    UINT8 cable_tech = 0;
    if (module_byte(hw, kSfp1gComp, &comp_1g) != QUORIN_SUCCESS ||
        module_byte(hw, kSfp10gComp, &comp_10g) != QUORIN_SUCCESS ||
        module_byte(hw, kSfpCableTech, &cable_tech) != QUORIN_SUCCESS)
        return sfp_read_error(hw);

    // Both flags come from the cable-technology byte and are used three times: for the module
    // type, for the vendor type and for acceptance. Passive is tested first each time it matters,
    // so a byte of 0x0C, with both bits set, is handled as passive.
    const bool passive = (cable_tech & kSfpDaPassive) != 0;
    const bool active = (cable_tech & kSfpDaActive) != 0;
    const bool gen1 = hw->mac.type == quorin_mac_gesmaroEB;
    // This MAC type uses the module types without a core suffix, and it only tells passive copper,
    // SR and LR apart. Anything else becomes unknown here, 1 Gb/s modules included.
    if (gen1) {
        if (passive)
            hw->phy.sfp_type = quorin_sfp_type_da_cu;
        else if (comp_10g & kSfp10gSr)
            hw->phy.sfp_type = quorin_sfp_type_sr;
        else if (comp_10g & kSfp10gLr)
            hw->phy.sfp_type = quorin_sfp_type_lr;
        else
            hw->phy.sfp_type = quorin_sfp_type_unknown;
    } else if (passive) {
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_da_cu_core0, quorin_sfp_type_da_cu_core1);
    } else if (active) {
        // Only limiting active cables get a usable type. Others become unknown; they still pass
        // the acceptance test below, but the script lookup later turns them down with
        // QUORIN_ERR_MODULE_NOT_SUPPORTED.
        UINT8 cable_spec = 0;
        (void)module_byte(hw, kSfpCableSpecComp, &cable_spec);
        hw->phy.sfp_type = (cable_spec & kSfpDaActiveLimiting)
                               ? on_port(hw, quorin_sfp_type_da_act_lmt_core0, quorin_sfp_type_da_act_lmt_core1)
                               : quorin_sfp_type_unknown;
    } else if (comp_10g & (kSfp10gSr | kSfp10gLr)) {
        // SR and LR share one type per port. The 10 Gb/s bits are tested before the 1 Gb/s ones,
        // so a dual-rate module with comp_10g 0x10 and comp_1g 0x01 is typed as SR/LR and not as
        // 1G SX.
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_srlr_core0, quorin_sfp_type_srlr_core1);
    } else if (comp_10g & kSfp10gEr) {
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_er_core0, quorin_sfp_type_er_core1);
    } else if (comp_1g & kSfp1gBaseT) {
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_1g_cu_core0, quorin_sfp_type_1g_cu_core1);
    } else if (comp_1g & kSfp1gSx) {
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_1g_sx_core0, quorin_sfp_type_1g_sx_core1);
    } else if (comp_1g & kSfp1gLx) {
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_1g_lx_core0, quorin_sfp_type_1g_lx_core1);
    } else {
        hw->phy.sfp_type = quorin_sfp_type_unknown;
    }

    // Set on a change and never cleared here, so a request that is still pending survives a second
    // identification of the same module.
    if (hw->phy.sfp_type != stored)
        hw->phy.sfp_setup_needed = TRUE;
    // Both speeds must use the same kind of optics: comp_1g 0x01 with comp_10g 0x10 (SX and SR)
    // qualifies, while 0x01 with 0x20 (SX and LR) does not.
    hw->phy.multispeed_fiber =
        ((comp_1g & kSfp1gSx) && (comp_10g & kSfp10gSr)) || ((comp_1g & kSfp1gLx) && (comp_10g & kSfp10gLr));

    // With the NL PHY, id and type describe the PHY itself, so the module's identifier and vendor
    // must not overwrite them.
    if (hw->phy.type != quorin_phy_nl) {
        hw->phy.id = identifier;
        UINT32 oui = 0;
        if (read_oui(hw, kSfpVendorOui0, &oui) != QUORIN_SUCCESS)
            return sfp_read_error(hw);
        switch (oui) {
        case kOuiCorva:
            hw->phy.type = quorin_phy_sfp_corva;
            break;
        // For this vendor only passive cables have a type of their own. With any other module of
        // theirs phy.type keeps the value it had on entry.
        case kOuiTyco:
            if (passive)
                hw->phy.type = quorin_phy_sfp_passive_tyco;
            break;
        case kOuiFinisar:
            hw->phy.type = active ? quorin_phy_sfp_ftl_active : quorin_phy_sfp_ftl;
            break;
        case kOuiAvago:
            hw->phy.type = quorin_phy_sfp_avago;
            break;
        default:
            hw->phy.type = passive  ? quorin_phy_sfp_passive_unknown
                           : active ? quorin_phy_sfp_active_unknown
                                    : quorin_phy_sfp_unknown;
            break;
        }
    }

    // Which modules are taken without question.
    if (passive || active || gen1 || any_module_allowed(hw))
        return QUORIN_SUCCESS;
    // Reached only by modules that are not direct-attach cables, on later MAC types and with the
    // restriction in force. 1 Gb/s and ER modules are accepted from any vendor, which leaves SR/LR
    // and unknown types for the vendor check below.
    switch (hw->phy.sfp_type) {
    case quorin_sfp_type_1g_cu_core0:
    case quorin_sfp_type_1g_cu_core1:
    case quorin_sfp_type_1g_sx_core0:
    case quorin_sfp_type_1g_sx_core1:
    case quorin_sfp_type_1g_lx_core0:
    case quorin_sfp_type_1g_lx_core1:
    case quorin_sfp_type_er_core0:
    case quorin_sfp_type_er_core1:
        return QUORIN_SUCCESS;
    default:
        break;
    }
    if (hw->phy.type == quorin_phy_sfp_corva)
        return QUORIN_SUCCESS;
    // The override accepts the module but logs the warning, and phy.type keeps the vendor result,
    // so the physical-layer query still works for it.
    if (hw->allow_unsupported_sfp) {
        QUORIN_DEBUG(kUntestedModuleWarning, __func__);
        return QUORIN_SUCCESS;
    }
    QUORIN_DEBUG("%s: SFP+ module not supported\n", __func__);
    hw->phy.type = quorin_phy_sfp_unsupported;
    return QUORIN_ERR_MODULE_NOT_SUPPORTED;
}

// QSFP+ counterpart of the SFP+ reader. Here phy.type is set along with the cable type, and a
// vendor code is read only for modules that report SR or LR optics.
INT32 quorin_identify_qsfp_module_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    if (quorin_get_media_type(hw) != quorin_media_type_fiber_qsfp) {
        hw->phy.sfp_type = quorin_sfp_type_not_present;
        return QUORIN_ERR_MODULE_NOT_PRESENT;
    }
    hw->mac.ops.set_lan_id(hw);
    // Unlike sfp_read_error, this clears id and type without looking for the NL PHY first.
    auto read_error = [hw] {
        hw->phy.sfp_type = quorin_sfp_type_not_present;
        hw->phy.id = 0;
        hw->phy.type = quorin_phy_unknown;
        return QUORIN_ERR_MODULE_NOT_PRESENT;
    };

    UINT8 identifier = 0;
    if (module_byte(hw, kSfpIdentifier, &identifier) != QUORIN_SUCCESS)
        return read_error();
    if (identifier != kIdQsfpPlus) {
        hw->phy.type = quorin_phy_sfp_unsupported;
        return QUORIN_ERR_MODULE_NOT_SUPPORTED;
    }
    hw->phy.id = identifier;
    UINT8 comp_10g = 0;
    UINT8 comp_1g = 0;
    if (module_byte(hw, kQsfp10gComp, &comp_10g) != QUORIN_SUCCESS ||
        module_byte(hw, kQsfp1gComp, &comp_1g) != QUORIN_SUCCESS)
        return read_error();

    // Taken just before the type is chosen; nothing above changes sfp_type on a path that gets
    // this far.
    const quorin_sfp_type stored = hw->phy.sfp_type;
    if (comp_10g & kQsfpPassiveCable) {
        hw->phy.type = quorin_phy_qsfp_passive_unknown;
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_da_cu_core0, quorin_sfp_type_da_cu_core1);
    } else if (comp_10g & (kQsfpSr | kQsfpLr)) {
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_srlr_core0, quorin_sfp_type_srlr_core1);
    } else {
        bool active = (comp_10g & kQsfpActiveCable) != 0;
        if (!active) {
            // An active cable that does not say so: a fixed copper
            // assembly with a length and a VCSEL device.
            UINT8 connector = 0;
            UINT8 length = 0;
            UINT8 technology = 0;
            (void)module_byte(hw, kQsfpConnector, &connector);
            (void)module_byte(hw, kQsfpCableLength, &length);
            (void)module_byte(hw, kQsfpDeviceTech, &technology);
            // All three conditions must hold. Connector 0x23, length 3 and technology 0x0F count
            // as an active cable because the upper four bits are zero; technology 0x10 or length 0
            // does not.
            active = connector == kQsfpNoSeparableConnector && length != 0 && (technology >> 4) == 0;
        }
        // Neither passive, optical nor active: the module is refused before sfp_type and the setup
        // flag are touched.
        if (!active) {
            hw->phy.type = quorin_phy_sfp_unsupported;
            return QUORIN_ERR_MODULE_NOT_SUPPORTED;
        }
        hw->phy.type = quorin_phy_qsfp_active_unknown;
        hw->phy.sfp_type = on_port(hw, quorin_sfp_type_da_act_lmt_core0, quorin_sfp_type_da_act_lmt_core1);
    }

    if (hw->phy.sfp_type != stored)
        hw->phy.sfp_setup_needed = TRUE;
    hw->phy.multispeed_fiber =
        ((comp_1g & kSfp1gSx) && (comp_10g & kQsfpSr)) || ((comp_1g & kSfp1gLx) && (comp_10g & kQsfpLr));

    // Without an SR or LR bit the module is a cable, accepted from any vendor with the phy.type
    // chosen above.
    if ((comp_10g & (kQsfpSr | kQsfpLr)) == 0)
        return QUORIN_SUCCESS;
    UINT32 oui = 0;
    if (read_oui(hw, kQsfpVendorOui0, &oui) != QUORIN_SUCCESS)
        return read_error();
    // Optical modules get their type only here. Any vendor code other than Corva's ends up as
    // unknown, which then needs the capability bit or the override to be accepted.
    hw->phy.type = oui == kOuiCorva ? quorin_phy_qsfp_corva : quorin_phy_qsfp_unknown;
    if (any_module_allowed(hw) || hw->phy.type == quorin_phy_qsfp_corva)
        return QUORIN_SUCCESS;
    if (hw->allow_unsupported_sfp) {
        QUORIN_DEBUG(kUntestedModuleWarning, __func__);
        return QUORIN_SUCCESS;
    }
    QUORIN_DEBUG("%s: QSFP module not supported\n", __func__);
    hw->phy.type = quorin_phy_sfp_unsupported;
    return QUORIN_ERR_MODULE_NOT_SUPPORTED;
}

// Runs the identification again when a handler is installed, so the answer follows the module now
// plugged in. Its status is ignored because an absent module shows up in sfp_type and a refused
// one in phy.type, which falls to the default case.
UINT32 quorin_get_supported_phy_sfp_layer_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->phy.ops.identify_sfp != nullptr)
        (void)hw->phy.ops.identify_sfp(hw);
    if (hw->phy.sfp_type == quorin_sfp_type_not_present)
        return QUORIN_PHYSICAL_LAYER_UNKNOWN;

    // Cables are answered from phy.type alone. Optical and 1 Gb/s modules need their compliance
    // bytes read once more, since SR and LR share one sfp_type and cannot be told apart from it.
    switch (hw->phy.type) {
    case quorin_phy_sfp_passive_tyco:
    case quorin_phy_sfp_passive_unknown:
    case quorin_phy_qsfp_passive_unknown:
        return QUORIN_PHYSICAL_LAYER_SFP_PLUS_CU;
    case quorin_phy_sfp_active_unknown:
    case quorin_phy_sfp_ftl_active:
    case quorin_phy_qsfp_active_unknown:
        return QUORIN_PHYSICAL_LAYER_SFP_ACTIVE_DA;
    case quorin_phy_sfp_avago:
    case quorin_phy_sfp_ftl:
    case quorin_phy_sfp_unknown:
    case quorin_phy_sfp_corva: {
        UINT8 comp_1g = 0;
        UINT8 comp_10g = 0;
        (void)module_byte(hw, kSfp1gComp, &comp_1g);
        (void)module_byte(hw, kSfp10gComp, &comp_10g);
        // The first match wins, with 10 Gb/s ahead of 1 Gb/s: a module with comp_10g 0x10 and
        // comp_1g 0x01 reports 10GBASE_SR. ER-only and 1G LX-only modules match none of the tests
        // and report unknown.
        if (comp_10g & kSfp10gSr)
            return QUORIN_PHYSICAL_LAYER_10GBASE_SR;
        if (comp_10g & kSfp10gLr)
            return QUORIN_PHYSICAL_LAYER_10GBASE_LR;
        if (comp_1g & kSfp1gBaseT)
            return QUORIN_PHYSICAL_LAYER_1000BASE_T;
        if (comp_1g & kSfp1gSx)
            return QUORIN_PHYSICAL_LAYER_1000BASE_SX;
        return QUORIN_PHYSICAL_LAYER_UNKNOWN;
    }
    case quorin_phy_qsfp_corva:
    case quorin_phy_qsfp_unknown: {
        UINT8 comp_10g = 0;
        (void)module_byte(hw, kQsfp10gComp, &comp_10g);
        if (comp_10g & kQsfpSr)
            return QUORIN_PHYSICAL_LAYER_10GBASE_SR;
        if (comp_10g & kQsfpLr)
            return QUORIN_PHYSICAL_LAYER_10GBASE_LR;
        return QUORIN_PHYSICAL_LAYER_UNKNOWN;
    }
    default:
        return QUORIN_PHYSICAL_LAYER_UNKNOWN;
    }
}

// ---- NVM initialisation scripts ---------------------------------------------------

INT32 quorin_get_sfp_init_sequence_offsets(quorin_hw* hw, UINT16* list_offset, UINT16* data_offset) {
    QUORIN_TRACE();
    // The enum value itself is compared with the ids stored in the NVM list, so renumbering
    // quorin_sfp_type would break the lookup. It relies on an earlier identification having filled
    // in sfp_type.
    UINT16 sfp_id = static_cast<UINT16>(hw->phy.sfp_type);
    if (hw->phy.sfp_type == quorin_sfp_type_unknown)
        return QUORIN_ERR_MODULE_NOT_SUPPORTED;
    if (hw->phy.sfp_type == quorin_sfp_type_not_present)
        return QUORIN_ERR_MODULE_NOT_PRESENT;
    if (hw->device_id == 0x10E1 && hw->phy.sfp_type == quorin_sfp_type_da_cu)
        return QUORIN_ERR_MODULE_NOT_SUPPORTED;

    // Active-limiting, 1 Gb/s and ER modules share the SR/LR script.
    switch (hw->phy.sfp_type) {
    // The mapping stays within a port, because the list holds separate entries for core0 and
    // core1. Types not named here, such as the passive cables, are looked up under their own
    // number.
    case quorin_sfp_type_da_act_lmt_core0:
    case quorin_sfp_type_1g_cu_core0:
    case quorin_sfp_type_1g_sx_core0:
    case quorin_sfp_type_1g_lx_core0:
    case quorin_sfp_type_er_core0:
        sfp_id = quorin_sfp_type_srlr_core0;
        break;
    case quorin_sfp_type_da_act_lmt_core1:
    case quorin_sfp_type_1g_cu_core1:
    case quorin_sfp_type_1g_sx_core1:
    case quorin_sfp_type_1g_lx_core1:
    case quorin_sfp_type_er_core1:
        sfp_id = quorin_sfp_type_srlr_core1;
        break;
    default:
        break;
    }

    UINT16 pointer = 0;
    if (quorin_read_eeprom(hw, QUORIN_NVM_SFP_INIT_PTR, &pointer) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, QUORIN_NVM_SFP_INIT_PTR);
        return QUORIN_ERR_MODULE_NO_INIT_SEQ;
    }
    // 0 and 0xFFFF both mean that there is no list. Otherwise the word at the pointer is skipped:
    // a pointer of 0x0100 puts the first id at 0x0101, its data pointer at 0x0102 and the next id
    // at 0x0103.
    if (pointer == 0 || pointer == 0xFFFF)
        return QUORIN_ERR_MODULE_NO_INIT_SEQ;
    *list_offset = static_cast<UINT16>(pointer + 1);

    // Pairs {module id, data pointer} up to the 0xFFFF end mark; the walk
    // ends at the latest when it has passed the whole word space.
    for (UINT32 step = 0; step < 0x8000; ++step) {
        UINT16 id = 0;
        if (quorin_read_eeprom(hw, *list_offset, &id) != QUORIN_SUCCESS)
            goto read_failed;
        if (id == 0xFFFF) {
            QUORIN_DEBUG("%s: No matching SFP+ module found\n", __func__);
            return QUORIN_ERR_MODULE_NOT_SUPPORTED;
        }
        if (id == sfp_id) {
            // On success *list_offset is left on the data pointer word and not on the id, and
            // *data_offset holds what was read there.
            ++*list_offset;
            if (quorin_read_eeprom(hw, *list_offset, data_offset) != QUORIN_SUCCESS)
                goto read_failed;
            // An entry may name a module and still have no script behind it; that is reported as
            // unsupported, just like a missing entry.
            if (*data_offset == 0 || *data_offset == 0xFFFF) {
                QUORIN_DEBUG("%s: SFP+ module not supported\n", __func__);
                return QUORIN_ERR_MODULE_NOT_SUPPORTED;
            }
            return QUORIN_SUCCESS;
        }
        *list_offset = static_cast<UINT16>(*list_offset + 2);
    }
    QUORIN_DEBUG("%s: No matching SFP+ module found\n", __func__);
    return QUORIN_ERR_MODULE_NOT_SUPPORTED;
read_failed:
    QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, *list_offset);
    return QUORIN_ERR_PHY;
}

// Resets the PHY, waits for it to come back and then replays the script chosen by the current
// sfp_type. The module must have been identified beforehand, and a lookup error is returned
// although the reset itself has already taken place.
INT32 quorin_reset_phy_nl(quorin_hw* hw) {
    QUORIN_TRACE();
    if (quorin_check_reset_blocked(hw))
        return QUORIN_SUCCESS;

    UINT16 ctrl = 0;
    (void)quorin_read_phy_reg(hw, QUORIN_MDIO_PHY_XS_CONTROL, QUORIN_MDIO_PHY_XS_DEV_TYPE, &ctrl);
    (void)quorin_write_phy_reg(hw, QUORIN_MDIO_PHY_XS_CONTROL, QUORIN_MDIO_PHY_XS_DEV_TYPE,
                               static_cast<UINT16>(ctrl | QUORIN_MDIO_PHY_XS_RESET));
    bool done = false;
    // The reset bit clears itself when the PHY is done. 100 polls with 10 ms between them allow
    // roughly one second.
    for (UINT32 i = 0; i < 100; ++i) {
        (void)quorin_read_phy_reg(hw, QUORIN_MDIO_PHY_XS_CONTROL, QUORIN_MDIO_PHY_XS_DEV_TYPE, &ctrl);
        if ((ctrl & QUORIN_MDIO_PHY_XS_RESET) == 0) {
            done = true;
            break;
        }
        quorin_msleep(10);
    }
    if (!done) {
        QUORIN_DEBUG("%s: PHY reset did not complete.\n", __func__);
        return QUORIN_ERR_PHY;
    }

    UINT16 list_offset = 0;
    UINT16 data_offset = 0;
    const INT32 status = quorin_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
    if (status != QUORIN_SUCCESS)
        return status;

    UINT16 word = 0;
    // The block's first word (its check value) is not interpreted.
    if (quorin_read_eeprom(hw, data_offset, &word) != QUORIN_SUCCESS)
        goto read_failed;
    ++data_offset;
    // Each pass handles one control word and leaves data_offset on the next one. The limit matters
    // because the 16-bit offset wraps around, so a script with no end mark would otherwise run for
    // ever.
    for (UINT32 step = 0; step < 0x10000; ++step) {
        if (quorin_read_eeprom(hw, data_offset, &word) != QUORIN_SUCCESS)
            goto read_failed;
        // The top four bits select the action and the lower twelve carry its argument: 0x0064
        // waits 100 ms, 0x1003 announces three data words, 0xF000 is the start mark and 0xFFFF the
        // end.
        const UINT16 kind = word >> 12;
        const UINT16 value = word & 0x0FFF;
        switch (kind) {
        case 0x0:
            QUORIN_DEBUG("%s: DELAY: %d MS\n", __func__, value);
            quorin_msleep(value);
            ++data_offset;
            break;
        case 0x1: {
            QUORIN_DEBUG("%s: DATA:\n", __func__);
            // A data block is the control word, a start register and then the values. With 0x1003
            // the values go to reg, reg+1 and reg+2, and the offset ends five words past the
            // control word's own position. A count of zero writes nothing.
            ++data_offset;
            UINT16 reg = 0;
            if (quorin_read_eeprom(hw, data_offset, &reg) != QUORIN_SUCCESS)
                goto read_failed;
            ++data_offset;
            for (UINT16 i = 0; i < value; ++i) {
                UINT16 data = 0;
                if (quorin_read_eeprom(hw, data_offset, &data) != QUORIN_SUCCESS)
                    goto read_failed;
                (void)quorin_write_phy_reg(hw, reg, QUORIN_MDIO_PMA_PMD_DEV_TYPE, data);
                QUORIN_DEBUG("%s: Wrote %4.4x to %4.4x\n", __func__, data, reg);
                ++data_offset;
                ++reg;
            }
            break;
        }
        case 0xF:
            QUORIN_DEBUG("%s: CONTROL:\n", __func__);
            if (value == 0x000) {
                QUORIN_DEBUG("%s: SOL\n", __func__);
                ++data_offset;
                break;
            }
            if (value == 0xFFF) {
                QUORIN_DEBUG("%s: EOL\n", __func__);
                return QUORIN_SUCCESS;
            }
            QUORIN_DEBUG("%s: Bad control value\n", __func__);
            return QUORIN_ERR_PHY;
        // Kinds 2 to 14 abort the script. Registers written up to this point are not rolled back.
        default:
            QUORIN_DEBUG("%s: Bad control type\n", __func__);
            return QUORIN_ERR_PHY;
        }
    }
    return QUORIN_ERR_PHY;
read_failed:
    QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, data_offset);
    return QUORIN_ERR_PHY;
}
