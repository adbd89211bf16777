// The first 10-gigabit MAC generation.
#include "quorin_gesmaro.h"

#include <initializer_list>

#include "core/huxbounds.h"
#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_regs.h"

namespace {

// Used for both the multicast and the VLAN filter table sizes in quorin_init_ops_gesmaro;
// quorin_clear_vfta_gesmaro then takes its loop bounds from the VLAN size.
constexpr UINT32 kTableSizes = 128;
constexpr UINT32 kRarEntries = 16;
constexpr UINT32 kRxPbSize = 512;
constexpr UINT32 kMaxRxQueues = 64;
constexpr UINT32 kMaxTxQueues = 32;
// Caps the relaxed ordering loops. The queue maxima are 64 and 32, but only the first 16 control
// registers of each kind are touched, the last at base + 0x3C.
constexpr UINT32 kOrderedQueues = 16;
constexpr UINT32 kDeviceControl2 = 0xC8;
// Each poll in quorin_start_mac_link_gesmaro is followed by a 100 ms sleep, so 45 of them wait
// about 4.5 seconds before giving up.
constexpr UINT32 kLinkPolls = 45;
// With a 10 ms sleep after each busy poll, a module read is given up after about one second.
constexpr UINT32 kModulePolls = 100;

// NL PHY registers (device 1).
constexpr UINT32 kNlLinkStatus = 0xC79F;
constexpr UINT32 kNlLinkFault = 0xC00C;
constexpr UINT32 kNlModuleRequest = 0xC30A;
constexpr UINT32 kNlModuleData = 0xC30B;
constexpr UINT32 kNlModuleStatus = 0xC30C;
constexpr UINT16 kNlModuleRead = 0x0100;
// Only the two low status bits matter: 3 is still busy, 1 is done, and 0 or 2 end the polling as a
// failed read.
constexpr UINT16 kNlModuleStatusMask = 0x3;
constexpr UINT16 kNlModuleBusy = 0x3;
constexpr UINT16 kNlModuleDone = 0x1;

// Receive-address high word: the pool field.
constexpr UINT32 kRahVindShift = 18;
// Four bits, 18 to 21, which is 0xF shifted by kRahVindShift. Shift and mask must change together.
constexpr UINT32 kRahVindMask = 0x003C0000;

// Flow control.
constexpr UINT32 kFctrlRfce = 0x00008000; // receive pause
constexpr UINT32 kFctrlDpf = 0x00002000;  // discard pause frames
// Covers bit 0x4000 as well as kFctrlRfce, so both are cleared before a mode is applied. kFctrlDpf
// lies outside the mask and is set separately.
constexpr UINT32 kFctrlFcMask = 0x0000C000;
constexpr UINT32 kFccfgTfce = 0x00000008; // transmit pause
// Clears kFccfgTfce and the neighbouring bit 0x10 together, so that nothing of an earlier transmit
// pause setting survives a mode change.
constexpr UINT32 kFccfgMask = 0x00000018;
constexpr UINT32 kWaterEnable = 0x80000000;

struct MediaRow {
    UINT16 device_id;
    quorin_media_type media;
};
// Searched in order by quorin_get_media_type_gesmaro, and only after the PHY type has failed to
// identify copper. A device missing from this table is reported as unknown media.
constexpr MediaRow kMediaByDevice[] = {
    {0x10B6, quorin_media_type_backplane}, {0x1508, quorin_media_type_backplane}, {0x10C6, quorin_media_type_fiber},
    {0x10C7, quorin_media_type_fiber},     {0x10DB, quorin_media_type_fiber},     {0x10E1, quorin_media_type_fiber},
    {0x10F1, quorin_media_type_fiber},     {0x10F4, quorin_media_type_fiber},     {0x10C8, quorin_media_type_copper},
    {0x150B, quorin_media_type_copper},    {0x10DD, quorin_media_type_cx4},       {0x10EC, quorin_media_type_cx4},
};

// Goes through the operations table, so a replaced hook is honoured. With no hook set, *value is
// left untouched, which is why callers initialise it.
INT32 analog_read(quorin_hw* hw, UINT32 reg, UINT8* value) {
    return hw->mac.ops.read_analog_reg8 != nullptr ? hw->mac.ops.read_analog_reg8(hw, reg, value)
                                                   : QUORIN_NOT_IMPLEMENTED;
}
INT32 analog_write(quorin_hw* hw, UINT32 reg, UINT8 value) {
    return hw->mac.ops.write_analog_reg8 != nullptr ? hw->mac.ops.write_analog_reg8(hw, reg, value)
                                                    : QUORIN_NOT_IMPLEMENTED;
}
void analog_clear(quorin_hw* hw, UINT32 reg, UINT8 bits) {
    UINT8 value = 0;
    (void)analog_read(hw, reg, &value);
    (void)analog_write(hw, reg, static_cast<UINT8>(value & ~bits));
}

// One device reset and its poll; -15 when the bit does not clear.
INT32 device_reset(quorin_hw* hw) {
    // The reset bit is ORed into the current control value so the other control bits are written
    // back unchanged. The flush comes before the first delay, so that the poll does not start
    // timing a write still on its way.
    quorin_wr32(hw, QUORIN_CTRL, quorin_rd32(hw, QUORIN_CTRL) | QUORIN_CTRL_RST);
    quorin_flush(hw);
    UINT32 ctrl = 0;
    // Allows at most ten polls of 1 microsecond each. The delay comes before the read, so the bit
    // is never sampled straight after it was set.
    for (UINT32 i = 0; i < 10; ++i) {
        quorin_udelay(1);
        ctrl = quorin_rd32(hw, QUORIN_CTRL);
        if ((ctrl & QUORIN_CTRL_RST) == 0)
            break;
    }
    // ctrl holds the last value polled, so this tells a loop that ran out from one that broke off
    // early without reading the register again.
    if (ctrl & QUORIN_CTRL_RST) {
        QUORIN_DEBUG("%s: Reset polling failed to complete.\n", "quorin_reset_hw_gesmaro");
        return QUORIN_ERR_RESET_FAILED;
    }
    return QUORIN_SUCCESS;
}

// Steps common to both resets once the device reset is done: register
// 0x110B0 and the stored link mode.
void after_reset(quorin_hw* hw) {
    quorin_wr32(hw, QUORIN_GESMARO_110B0, quorin_rd32(hw, QUORIN_GESMARO_110B0) & ~0x00240240u);
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    // The first reset records the link mode found in the hardware; later resets write it back if
    // it differs. quorin_get_link_capabilities_gesmaro relies on the same stored value, so nothing
    // should change AUTOC before the first reset has captured it.
    if (!hw->mac.orig_link_settings_stored) {
        hw->mac.orig_autoc = autoc;
        hw->mac.orig_link_settings_stored = TRUE;
    } else if (autoc != hw->mac.orig_autoc) {
        quorin_wr32(hw, QUORIN_AUTOC, hw->mac.orig_autoc);
    }
}

// True for the two backplane modes in which KX and KX4 support bits are advertised. Link set-up
// edits those bits, and waits for auto-negotiation, only in these modes.
bool parallel_link_mode(UINT32 autoc) {
    const UINT32 lms = autoc & QUORIN_AUTOC_LMS_MASK;
    return lms == QUORIN_AUTOC_LMS_KX4_KX_KR || lms == QUORIN_AUTOC_LMS_KX4_KX_KR_1G_AN;
}

bool copper_phy(quorin_phy_type type) { return type == quorin_phy_tn || type == quorin_phy_cu_unknown; }

// Without a read hook *value is not written. Callers start from 0, so a missing hook reads as no
// abilities or no link.
INT32 phy_read(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16* value) {
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, dev, value) : QUORIN_NOT_IMPLEMENTED;
}

} // namespace

// ---- set-up ----------------------------------------------------------------------------

INT32 quorin_init_ops_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    (void)quorin_init_phy_ops_generic(hw);
    // This is the status returned at the end; the result of the generic PHY set-up is dropped.
    const INT32 status = quorin_init_ops_generic(hw);

    // The assignments from here on run after both generic initialisers, so the pointers set here
    // are the ones left standing. Calling a generic initialiser again later could replace them.
    hw->phy.ops.init = quorin_init_phy_ops_gesmaro;
    hw->phy.ops.read_i2c_eeprom = quorin_read_i2c_eeprom_gesmaro;
    hw->phy.ops.read_i2c_sff8472 = quorin_read_i2c_sff8472_gesmaro;

    quorin_mac_operations& mac = hw->mac.ops;
    mac.start_hw = quorin_start_hw_gesmaro;
    mac.enable_relaxed_ordering = quorin_enable_relaxed_ordering_gesmaro;
    // Revision 0 takes a separate reset that repeats the device reset ten times. revision_id must
    // therefore be filled in before this function runs.
    mac.reset_hw = hw->revision_id != 0 ? quorin_reset_hw_gesmaro : quorin_reset_hw_rev_0_gesmaro;
    // These four operations have no implementation on this MAC, so code that uses the hooks must
    // test them for null first.
    mac.set_vlvf = nullptr;
    mac.flap_tx_laser = nullptr;
    mac.set_fw_drv_ver = nullptr;
    mac.get_rtrup2tc = nullptr;
    mac.get_media_type = quorin_get_media_type_gesmaro;
    mac.get_supported_physical_layer = quorin_get_supported_physical_layer_gesmaro;
    mac.read_analog_reg8 = quorin_read_analog_reg8_gesmaro;
    mac.write_analog_reg8 = quorin_write_analog_reg8_gesmaro;
    mac.set_lan_id = quorin_set_lan_id_multi_port_pcie_gesmaro;
    mac.enable_rx_dma = quorin_enable_rx_dma_gesmaro;
    mac.set_vmdq = quorin_set_vmdq_gesmaro;
    mac.clear_vmdq = quorin_clear_vmdq_gesmaro;
    mac.set_vfta = quorin_set_vfta_gesmaro;
    mac.clear_vfta = quorin_clear_vfta_gesmaro;
    mac.fc_enable = quorin_fc_enable_gesmaro;
    mac.check_link = quorin_check_mac_link_gesmaro;
    mac.setup_link = quorin_setup_mac_link_gesmaro;
    mac.get_link_capabilities = quorin_get_link_capabilities_gesmaro;
    mac.setup_rxpba = quorin_set_rxpba_gesmaro;

    hw->mac.mcft_size = kTableSizes;
    hw->mac.vft_size = kTableSizes;
    hw->mac.num_rar_entries = kRarEntries;
    hw->mac.rx_pb_size = kRxPbSize;
    hw->mac.max_rx_queues = kMaxRxQueues;
    hw->mac.max_tx_queues = kMaxTxQueues;
    hw->mac.max_msix_vectors = quorin_get_pcie_msix_count_generic(hw);
    return status;
}

INT32 quorin_init_phy_ops_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // Identification has to come first: both the media type test and the switch below depend on
    // hw->phy.type.
    if (hw->phy.ops.identify != nullptr)
        (void)hw->phy.ops.identify(hw);
    if (quorin_get_media_type(hw) == quorin_media_type_copper) {
        // Replaces the hook set by quorin_init_ops_gesmaro, so that link set-up on copper goes
        // through the PHY before the MAC link is restarted.
        hw->mac.ops.setup_link = quorin_setup_copper_link_gesmaro;
        hw->mac.ops.get_link_capabilities = quorin_get_copper_link_capabilities_generic;
    }
    switch (hw->phy.type) {
    case quorin_phy_tn:
        hw->phy.ops.setup_link = quorin_setup_phy_link_tnx;
        hw->phy.ops.check_link = quorin_check_phy_link_tnx;
        hw->phy.ops.get_firmware_version = quorin_get_phy_firmware_version_tnx;
        break;
    case quorin_phy_nl: {
        hw->phy.ops.reset = quorin_reset_phy_nl;
        // For a pluggable module three things must hold: it can be identified, its type is known,
        // and the NVM has an init sequence for it. Failing the first returns the identify status;
        // failing either of the others returns QUORIN_ERR_MODULE_NOT_SUPPORTED.
        if (hw->phy.ops.identify_sfp != nullptr) {
            const INT32 status = hw->phy.ops.identify_sfp(hw);
            if (status != QUORIN_SUCCESS)
                return status;
        }
        if (hw->phy.sfp_type == quorin_sfp_type_unknown)
            return QUORIN_ERR_MODULE_NOT_SUPPORTED;
        // The offsets are not used afterwards. The lookup only serves to prove that an init
        // sequence exists for this module.
        UINT16 list_offset = 0;
        UINT16 data_offset = 0;
        if (quorin_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset) != QUORIN_SUCCESS)
            return QUORIN_ERR_MODULE_NOT_SUPPORTED;
        break;
    }
    default:
        break;
    }
    return QUORIN_SUCCESS;
}

// ---- reset and start --------------------------------------------------------------------

INT32 quorin_reset_hw_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // A failure to stop the adapter ends the reset before any PHY or MAC register is touched here.
    INT32 status = quorin_stop_adapter(hw);
    if (status != QUORIN_SUCCESS)
        return status;

    // Transmit lanes left powered down (by a MAC loopback) come back up.
    UINT8 analog = 0;
    (void)analog_read(hw, 0x24, &analog);
    // Bit 0x10 of analog register 0x24 marks the powered-down state. It is cleared first, then the
    // high nibbles of 0x0B, 0x0C and 0x0D; their low nibbles are kept, so 0xF3 becomes 0x03.
    if (analog & 0x10) {
        analog_clear(hw, 0x24, 0x10);
        for (UINT32 reg : {0x0Bu, 0x0Cu, 0x0Du})
            analog_clear(hw, reg, 0xF0);
    }

    // reset_disable skips the PHY init as well as the PHY reset. The results of both are ignored,
    // so an unsupported module does not stop the MAC from being reset.
    if (!hw->phy.reset_disable) {
        if (hw->phy.ops.init != nullptr)
            (void)hw->phy.ops.init(hw);
        if (hw->phy.ops.reset != nullptr)
            (void)hw->phy.ops.reset(hw);
    }

    // Runs once, or twice when the double reset flag is set. The flag is cleared before the second
    // pass, which ends the loop. A failed pass leaves status at QUORIN_ERR_RESET_FAILED even if
    // the next one succeeds, and the steps after the loop still run.
    for (;;) {
        if (device_reset(hw) != QUORIN_SUCCESS)
            status = QUORIN_ERR_RESET_FAILED;
        quorin_msleep(50);
        if ((hw->mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED) == 0)
            break;
        hw->mac.flags &= static_cast<UINT8>(~QUORIN_FLAGS_DOUBLE_RESET_REQUIRED);
    }

    // Must follow the last device reset, because it compares the link mode the reset left in AUTOC
    // with the stored one.
    after_reset(hw);
    (void)quorin_get_mac_addr(hw, hw->mac.perm_addr);
    (void)quorin_init_rx_addrs(hw);
    return status;
}

INT32 quorin_reset_hw_rev_0_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    INT32 status = quorin_stop_adapter(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    if (hw->phy.ops.reset != nullptr)
        (void)hw->phy.ops.reset(hw);

    // The first revision needs its reset repeated, each time behind a master
    // disable.
    for (UINT32 i = 0; i < 10; ++i) {
        (void)quorin_disable_pcie_master(hw);
        // There is no early exit: all ten resets are done even when one succeeds, and a single
        // failure is enough to make the returned status a failure.
        if (device_reset(hw) != QUORIN_SUCCESS)
            status = QUORIN_ERR_RESET_FAILED;
    }
    quorin_msleep(50);
    // The flag is cleared before the extra reset, so this normally adds one pass with its own 50
    // ms settling time.
    while (hw->mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED) {
        hw->mac.flags &= static_cast<UINT8>(~QUORIN_FLAGS_DOUBLE_RESET_REQUIRED);
        if (device_reset(hw) != QUORIN_SUCCESS)
            status = QUORIN_ERR_RESET_FAILED;
        quorin_msleep(50);
    }

    after_reset(hw);
    (void)quorin_get_mac_addr(hw, hw->mac.perm_addr);
    return status;
}

INT32 quorin_start_hw_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // The generic start runs first, and on failure the ordering bits and the completion timeout
    // are left as they were.
    const INT32 status = quorin_start_hw_generic(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    // Turns relaxed ordering off for the descriptor, data and head writes of the first 16 queues.
    // quorin_enable_relaxed_ordering_gesmaro sets the same bits again, so it has to be called
    // after the start or its effect is lost.
    for (UINT32 q = 0; q < hw->mac.max_tx_queues && q < kOrderedQueues; ++q) {
        const UINT32 reg = QUORIN_TXCTRL_GESMARO0 + 4 * q;
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) & ~QUORIN_DCA_TXCTRL_DESC_WRO_EN);
    }
    for (UINT32 q = 0; q < hw->mac.max_rx_queues && q < kOrderedQueues; ++q) {
        const UINT32 reg = QUORIN_RXCTRL_GESMARO0 + 4 * q;
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) & ~(QUORIN_DCA_RXCTRL_DATA_WRO_EN | QUORIN_DCA_RXCTRL_HEAD_WRO_EN));
    }
    quorin_set_pcie_completion_timeout(hw);
    return QUORIN_SUCCESS;
}

void quorin_enable_relaxed_ordering_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // The exact reverse of the loops in quorin_start_hw_gesmaro, with the same queue limits. The
    // two must cover the same registers and bits.
    for (UINT32 q = 0; q < hw->mac.max_tx_queues && q < kOrderedQueues; ++q) {
        const UINT32 reg = QUORIN_TXCTRL_GESMARO0 + 4 * q;
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) | QUORIN_DCA_TXCTRL_DESC_WRO_EN);
    }
    for (UINT32 q = 0; q < hw->mac.max_rx_queues && q < kOrderedQueues; ++q) {
        const UINT32 reg = QUORIN_RXCTRL_GESMARO0 + 4 * q;
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) | QUORIN_DCA_RXCTRL_DATA_WRO_EN | QUORIN_DCA_RXCTRL_HEAD_WRO_EN);
    }
}

void quorin_set_pcie_completion_timeout(quorin_hw* hw) {
    constexpr UINT32 kTimeoutMask = 0x0000F000;
    constexpr UINT32 kTimeout10ms = 0x00001000;
    constexpr UINT32 kCapabilityVersion2 = 0x00040000;
    constexpr UINT32 kTimeoutDisable = 0x00010000;
    UINT32 gcr = quorin_rd32(hw, QUORIN_PCIE_CTRL_GESMARO);
    // A timeout already chosen is kept; only an empty field gets a value. For example, 0x00010000
    // has no range and no version 2 capability, so it gains 0x1000 and is written as 0x00001000.
    // With 0x00050000 the range goes to configuration space and 0x00040000 is written.
    if ((gcr & kTimeoutMask) == 0) {
        if (gcr & kCapabilityVersion2) {
            // A version-2 capability takes the range in device control 2.
            const UINT16 control2 = quorin_read_pci_cfg_word(hw, kDeviceControl2);
            quorin_write_pci_cfg_word(hw, kDeviceControl2, static_cast<UINT16>(control2 | 0x5));
        } else {
            gcr |= kTimeout10ms;
        }
    }
    // Written on every path, since the timeout disable bit has to be cleared whether or not a
    // range was chosen above.
    quorin_wr32(hw, QUORIN_PCIE_CTRL_GESMARO, gcr & ~kTimeoutDisable);
}

// ---- media, physical layer, analog window ------------------------------------------

quorin_media_type quorin_get_media_type_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // The PHY type outranks the device table, so a copper PHY is reported as copper whatever the
    // device ID says.
    if (copper_phy(hw->phy.type))
        return quorin_media_type_copper;
    for (const MediaRow& row : kMediaByDevice)
        if (row.device_id == hw->device_id)
            return row.media;
    return quorin_media_type_unknown;
}

UINT32 quorin_get_supported_physical_layer_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // The layer is worked out in stages, each able to replace the one before: the link mode in
    // AUTOC, then the module type on an NL PHY, then the fixed device IDs. A copper PHY returns
    // early and takes no part in the later stages.
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    if (hw->phy.ops.identify != nullptr)
        (void)hw->phy.ops.identify(hw);

    if (copper_phy(hw->phy.type)) {
        // The ability bits add up, so 0x00A4 yields all three copper layers and 0x0020 only
        // 1000BASE-T. A read that leaves ext at 0 yields no layer at all.
        UINT16 ext = 0;
        (void)phy_read(hw, QUORIN_MDIO_PHY_EXT_ABILITY, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &ext);
        UINT32 layer = 0;
        if (ext & 0x0004)
            layer |= QUORIN_PHYSICAL_LAYER_10GBASE_T;
        if (ext & 0x0020)
            layer |= QUORIN_PHYSICAL_LAYER_1000BASE_T;
        if (ext & 0x0080)
            layer |= QUORIN_PHYSICAL_LAYER_100BASE_TX;
        return layer;
    }

    UINT32 layer = QUORIN_PHYSICAL_LAYER_UNKNOWN;
    switch (autoc & QUORIN_AUTOC_LMS_MASK) {
    case QUORIN_AUTOC_LMS_1G_LINK_NO_AN:
    case QUORIN_AUTOC_LMS_1G_AN:
        layer = (autoc & QUORIN_AUTOC_1G_PMA_PMD_MASK) ? QUORIN_PHYSICAL_LAYER_1000BASE_KX
                                                       : QUORIN_PHYSICAL_LAYER_1000BASE_BX;
        break;
    case QUORIN_AUTOC_LMS_10G_LINK_NO_AN:
        switch (autoc & QUORIN_AUTOC_10G_PMA_PMD_MASK) {
        case QUORIN_AUTOC_10G_CX4:
            layer = QUORIN_PHYSICAL_LAYER_10GBASE_CX4;
            break;
        case QUORIN_AUTOC_10G_KX4:
            layer = QUORIN_PHYSICAL_LAYER_10GBASE_KX4;
            break;
        default:
            break;
        }
        break;
    case QUORIN_AUTOC_LMS_KX4_KX_KR:
    case QUORIN_AUTOC_LMS_KX4_KX_KR_1G_AN:
        // Both bits may be set, in which case both layers are reported. With neither set the layer
        // stays unknown.
        if (autoc & QUORIN_AUTOC_KX_SUPP)
            layer |= QUORIN_PHYSICAL_LAYER_1000BASE_KX;
        if (autoc & QUORIN_AUTOC_KX4_SUPP)
            layer |= QUORIN_PHYSICAL_LAYER_10GBASE_KX4;
        break;
    default:
        break;
    }

    // On an NL PHY the module decides, so the layer derived from AUTOC is replaced in each case,
    // even by unknown when the module type is not listed.
    if (hw->phy.type == quorin_phy_nl) {
        if (hw->phy.ops.identify_sfp != nullptr)
            (void)hw->phy.ops.identify_sfp(hw);
        switch (hw->phy.sfp_type) {
        case quorin_sfp_type_da_cu:
            layer = QUORIN_PHYSICAL_LAYER_SFP_PLUS_CU;
            break;
        case quorin_sfp_type_sr:
            layer = QUORIN_PHYSICAL_LAYER_10GBASE_SR;
            break;
        case quorin_sfp_type_lr:
            layer = QUORIN_PHYSICAL_LAYER_10GBASE_LR;
            break;
        default:
            layer = QUORIN_PHYSICAL_LAYER_UNKNOWN;
            break;
        }
    }

    // For these boards the layer is fixed by the device ID and overrides whatever was found
    // before. Keep this switch last.
    switch (hw->device_id) {
    case 0x10C6:
    case 0x10C7:
    case 0x10E1:
        layer = QUORIN_PHYSICAL_LAYER_10GBASE_SR;
        break;
    case 0x10F1:
        layer = QUORIN_PHYSICAL_LAYER_SFP_PLUS_CU;
        break;
    case 0x10F4:
        layer = QUORIN_PHYSICAL_LAYER_10GBASE_LR;
        break;
    default:
        break;
    }
    return layer;
}

INT32 quorin_read_analog_reg8_gesmaro(quorin_hw* hw, UINT32 reg, UINT8* val) {
    // Bit 16 asks for a read and the register number sits in bits 8 to 15, so register 0x24 is
    // requested as 0x00012400. The answer comes back in the low byte of the same control register,
    // so no other analog access may come between the request and the read. reg must stay below
    // 0x100, or it would spill into the command bits.
    quorin_wr32(hw, QUORIN_ATLASCTL, 0x00010000u | (reg << 8));
    quorin_flush(hw);
    quorin_udelay(10);
    *val = static_cast<UINT8>(quorin_rd32(hw, QUORIN_ATLASCTL) & 0xFF);
    return QUORIN_SUCCESS;
}

INT32 quorin_write_analog_reg8_gesmaro(quorin_hw* hw, UINT32 reg, UINT8 val) {
    // Without bit 16 the same register takes a write: register 0x0B with value 0x0F is sent as
    // 0x0B0F. The delay gives the write time to finish before the next access.
    quorin_wr32(hw, QUORIN_ATLASCTL, (reg << 8) | val);
    quorin_flush(hw);
    quorin_udelay(10);
    return QUORIN_SUCCESS;
}

void quorin_set_lan_id_multi_port_pcie_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    // Runs first because the check below may override the function number with 0.
    quorin_set_lan_id_multi_port_pcie(hw);
    // Starting from 0 means that a failed read which leaves it untouched counts as an absent
    // pointer, just like 0 and the erased value 0xFFFF.
    UINT16 pointer = 0;
    (void)hw->eeprom.ops.read(hw, 0x06, &pointer);
    if (pointer == 0 || pointer == 0xFFFF)
        return;
    // The word is placed wide and read only inside the NVM: a pointer near
    // the end of the word space would otherwise wrap onto the NVM's first
    // words and let them decide the function number. Elsewhere the
    // pointer is taken as absent.
    const UINT32 at = static_cast<UINT32>(pointer) + 5;
    if (!_HuxIndexInside(at, hw->eeprom.word_size))
        return;
    // Zero does not match the test below, so a read that stores nothing keeps the function number.
    // A word of 0x0002 forces function 0, while 0x000A has the select bit set and leaves it alone.
    UINT16 word = 0;
    (void)hw->eeprom.ops.read(hw, static_cast<UINT16>(at), &word);
    // A disabled LAN port without a function select is always function 0.
    if ((word & 0x3) == 0x2 && (word & 0x8) == 0)
        hw->bus.func = 0;
}

INT32 quorin_enable_rx_dma_gesmaro(quorin_hw* hw, UINT32 regval) {
    QUORIN_TRACE();
    quorin_wr32(hw, QUORIN_RXCTRL, regval);
    return QUORIN_SUCCESS;
}

// ---- link -----------------------------------------------------------------------------------

INT32 quorin_get_link_capabilities_gesmaro(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg) {
    QUORIN_TRACE();
    // The stored link mode is preferred because quorin_setup_mac_link_gesmaro removes support bits
    // from the live register. After a 1 Gb/s only set-up the live value would no longer show 10
    // Gb/s, and that speed could never be requested again.
    const UINT32 autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : quorin_rd32(hw, QUORIN_AUTOC);
    switch (autoc & QUORIN_AUTOC_LMS_MASK) {
    case QUORIN_AUTOC_LMS_1G_LINK_NO_AN:
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = FALSE;
        break;
    case QUORIN_AUTOC_LMS_10G_LINK_NO_AN:
        *speed = QUORIN_LINK_SPEED_10GB_FULL;
        *autoneg = FALSE;
        break;
    case QUORIN_AUTOC_LMS_1G_AN:
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = TRUE;
        break;
    case QUORIN_AUTOC_LMS_KX4_KX_KR:
    case QUORIN_AUTOC_LMS_KX4_KX_KR_1G_AN:
        *speed = QUORIN_LINK_SPEED_UNKNOWN;
        if (autoc & QUORIN_AUTOC_KX4_SUPP)
            *speed |= QUORIN_LINK_SPEED_10GB_FULL;
        if (autoc & QUORIN_AUTOC_KX_SUPP)
            *speed |= QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = TRUE;
        break;
    default:
        // An unlisted link mode leaves *speed and *autoneg unwritten, so callers need their own
        // starting values.
        return QUORIN_ERR_LINK_SETUP;
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_setup_mac_link_gesmaro(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    quorin_link_speed capabilities = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN autoneg = FALSE;
    (void)quorin_get_link_capabilities(hw, &capabilities, &autoneg);
    // Reduces the request to what the link mode offers. If the capability query fails,
    // capabilities keeps its unknown starting value, nothing remains and the set-up is refused.
    speed &= capabilities;
    if (speed == QUORIN_LINK_SPEED_UNKNOWN)
        return QUORIN_ERR_LINK_SETUP;
    // Only the parallel modes advertise speeds through these bits. In the serial modes the speed
    // follows from the link mode itself, so AUTOC is left as it is and the link is merely
    // restarted.
    if (parallel_link_mode(autoc)) {
        UINT32 wanted = autoc & ~(QUORIN_AUTOC_KX4_SUPP | QUORIN_AUTOC_KX_SUPP);
        if (speed & QUORIN_LINK_SPEED_10GB_FULL)
            wanted |= QUORIN_AUTOC_KX4_SUPP;
        if (speed & QUORIN_LINK_SPEED_1GB_FULL)
            wanted |= QUORIN_AUTOC_KX_SUPP;
        // Skips the write when the wanted bits are already in place; the restart that follows
        // writes the register in any case.
        if (wanted != autoc)
            quorin_wr32(hw, QUORIN_AUTOC, wanted);
    }
    return quorin_start_mac_link_gesmaro(hw, autoneg_wait_to_complete);
}

INT32 quorin_start_mac_link_gesmaro(quorin_hw* hw, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC) | QUORIN_AUTOC_AN_RESTART;
    quorin_wr32(hw, QUORIN_AUTOC, autoc);
    INT32 status = QUORIN_SUCCESS;
    // The wait applies only where auto-negotiation completion can be read from LINKS. In other
    // modes a request to wait is ignored and success is returned.
    if (autoneg_wait_to_complete && parallel_link_mode(autoc)) {
        bool complete = false;
        for (UINT32 i = 0; i < kLinkPolls; ++i) {
            if (quorin_rd32(hw, QUORIN_LINKS) & QUORIN_LINKS_KX_AN_COMP) {
                complete = true;
                break;
            }
            quorin_msleep(100);
        }
        if (!complete) {
            QUORIN_DEBUG("%s: Autonegotiation did not complete.\n", __func__);
            // Only reports the timeout: the restart is not undone, and the link may still come up
            // later.
            status = QUORIN_ERR_AUTONEG_INCOMPLETE;
        }
    }
    quorin_msleep(50);
    return status;
}

INT32 quorin_setup_copper_link_gesmaro(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    // The PHY result is what the caller gets. The MAC link is restarted even when the PHY set-up
    // failed, and the result of that restart is dropped.
    const INT32 status = quorin_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
    (void)quorin_start_mac_link_gesmaro(hw, autoneg_wait_to_complete);
    return status;
}

INT32 quorin_check_mac_link_gesmaro(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                                    BOOLEAN link_up_wait_to_complete) {
    QUORIN_TRACE();
    // An NL PHY has to report link before the MAC is asked. If it does not, the function returns
    // success with *link_up false and *speed unwritten, so callers must look at *link_up before
    // using the speed.
    if (hw->phy.type == quorin_phy_nl) {
        // The link register is read twice and only the second value counts, which drops a state
        // left over from before. Link needs bit 0 of the status set and bit 0 of the fault
        // register clear; since link starts at 0, failed reads count as down.
        auto nl_link_up = [hw]() {
            UINT16 link = 0;
            UINT16 fault = 0;
            (void)phy_read(hw, kNlLinkStatus, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &link);
            (void)phy_read(hw, kNlLinkStatus, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &link);
            (void)phy_read(hw, kNlLinkFault, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &fault);
            return (link & 0x1) != 0 && (fault & 0x1) == 0;
        };
        bool up = nl_link_up();
        if (link_up_wait_to_complete) {
            // Waits in steps of 100 ms, max_link_up_time at most. The MAC wait below has its own
            // full budget, so on an NL PHY the two can add up.
            for (UINT32 i = 0; i < hw->mac.max_link_up_time && !up; ++i) {
                quorin_msleep(100);
                up = nl_link_up();
            }
        }
        if (!up) {
            *link_up = FALSE;
            return QUORIN_SUCCESS;
        }
    }

    UINT32 links = quorin_rd32(hw, QUORIN_LINKS);
    if (link_up_wait_to_complete) {
        for (UINT32 i = 0; i < hw->mac.max_link_up_time && (links & QUORIN_LINKS_UP) == 0; ++i) {
            quorin_msleep(100);
            links = quorin_rd32(hw, QUORIN_LINKS);
        }
    }
    *link_up = (links & QUORIN_LINKS_UP) != 0 ? TRUE : FALSE;
    *speed = (links & 0x20000000) != 0 ? QUORIN_LINK_SPEED_10GB_FULL : QUORIN_LINK_SPEED_1GB_FULL;
    // Device 0x150B needs a second opinion from its PHY. This can take up to 5 seconds even when
    // the caller did not ask to wait.
    if (hw->device_id == 0x150B && *link_up && quorin_validate_link_ready(hw) != QUORIN_SUCCESS)
        *link_up = FALSE;
    return QUORIN_SUCCESS;
}

INT32 quorin_validate_link_ready(quorin_hw* hw) {
    if (hw->device_id != 0x150B)
        return QUORIN_SUCCESS;
    constexpr UINT16 kReady = 0x0024; // link status and auto-negotiation complete
    for (UINT32 i = 0; i < 50; ++i) {
        UINT16 status = 0;
        (void)phy_read(hw, 0x1, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &status);
        // Both bits, 0x20 and 0x04, must be seen in the same read; a status of 0x0020 alone keeps
        // polling. After 50 tries of 100 ms the link is treated as down.
        if ((status & kReady) == kReady)
            return QUORIN_SUCCESS;
        quorin_msleep(100);
    }
    QUORIN_DEBUG("%s: Link was indicated but link is down\n", __func__);
    return QUORIN_ERR_LINK_SETUP;
}

INT32 quorin_fc_enable_gesmaro(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_fc_info& fc = hw->fc;
    if (fc.pause_time == 0)
        return QUORIN_ERR_INVALID_LINK_SETTINGS;
    const bool tx_pause_wanted = (fc.current_mode & quorin_fc_tx_pause) != 0;
    for (UINT32 i = 0; i < QUORIN_DCB_MAX_TRAFFIC_CLASS; ++i) {
        // A class with a high mark needs a low mark that is above zero and below the high one: 64
        // and 96 pass, 96 and 96 do not. A high mark of 0 means the class is not used for pause
        // and is skipped. The check comes before any register write, so a refusal leaves the
        // hardware settings alone.
        if (tx_pause_wanted && fc.high_water[i] != 0 && (fc.low_water[i] == 0 || fc.low_water[i] >= fc.high_water[i])) {
            QUORIN_DEBUG("%s: Invalid water mark configuration\n", __func__);
            return QUORIN_ERR_INVALID_LINK_SETTINGS;
        }
    }

    // A 1 Gb/s link cannot receive pause frames here.
    quorin_link_speed speed = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN link_up = FALSE;
    (void)quorin_check_link(hw, &speed, &link_up, FALSE);
    // Adjusted before quorin_fc_autoneg so that negotiation starts from the reduced mode. The
    // change is made in hw->fc itself and therefore outlasts this call.
    if (link_up && speed == QUORIN_LINK_SPEED_1GB_FULL) {
        if (fc.requested_mode == quorin_fc_rx_pause)
            fc.requested_mode = quorin_fc_none;
        else if (fc.requested_mode == quorin_fc_full)
            fc.requested_mode = quorin_fc_tx_pause;
    }
    quorin_fc_autoneg(hw);

    UINT32 fctrl = quorin_rd32(hw, QUORIN_FCTRL) & ~kFctrlFcMask;
    UINT32 fccfg = quorin_rd32(hw, QUORIN_FCCFG) & ~kFccfgMask;
    // The new values are built up in local variables first. An unknown mode returns before either
    // register is written, so the receive and transmit sides are never left half changed.
    switch (fc.current_mode) {
    case quorin_fc_none:
        break;
    case quorin_fc_rx_pause:
        fctrl |= kFctrlRfce;
        break;
    case quorin_fc_tx_pause:
        fccfg |= kFccfgTfce;
        break;
    case quorin_fc_full:
        fctrl |= kFctrlRfce;
        fccfg |= kFccfgTfce;
        break;
    default:
        QUORIN_DEBUG("%s: Flow control param set incorrectly\n", __func__);
        return QUORIN_ERR_CONFIG;
    }
    // Set in every mode, so pause frames are dropped by the MAC even when flow control is off.
    fctrl |= kFctrlDpf;
    quorin_wr32(hw, QUORIN_FCTRL, fctrl);
    quorin_wr32(hw, QUORIN_FCCFG, fccfg);

    const bool tx_pause = (fc.current_mode & quorin_fc_tx_pause) != 0;
    for (UINT32 i = 0; i < QUORIN_DCB_MAX_TRAFFIC_CLASS; ++i) {
        if (tx_pause && fc.high_water[i] != 0) {
            // The marks are scaled by 1024 and bit 31 switches the threshold on: a mark of 64
            // becomes 0x10000 and is written as 0x80010000. The registers of successive classes
            // lie 8 bytes apart.
            quorin_wr32(hw, QUORIN_FCRTL0 + 8 * i, fc.low_water[i] << 10 | kWaterEnable);
            quorin_wr32(hw, QUORIN_FCRTH0 + 8 * i, fc.high_water[i] << 10 | kWaterEnable);
        } else {
            // Writing zero also clears the enable bit, so marks from an earlier configuration
            // cannot keep causing pause frames.
            quorin_wr32(hw, QUORIN_FCRTL0 + 8 * i, 0);
            quorin_wr32(hw, QUORIN_FCRTH0 + 8 * i, 0);
        }
    }
    // Each register serves two traffic classes, so the multiplication copies the 16-bit time into
    // both halves: 0x0680 becomes 0x06800680.
    for (UINT32 i = 0; i < 4; ++i)
        quorin_wr32(hw, QUORIN_FCTTV0 + 4 * i, static_cast<UINT32>(fc.pause_time) * 0x00010001u);
    // The refresh is set to half the pause time, so a new pause frame goes out before the previous
    // one has run out at the other end.
    quorin_wr32(hw, QUORIN_FCRTV, fc.pause_time / 2u);
    return QUORIN_SUCCESS;
}

// ---- pluggable modules through the NL PHY ------------------------------------------

INT32 quorin_read_i2c_phy_gesmaro(quorin_hw* hw, UINT8 dev_addr, UINT8 byte_offset, UINT8* data) {
    QUORIN_TRACE();
    // The semaphore is picked by the port's LAN ID, as each port has its own PHY. The same mask
    // must be used for the release.
    const UINT32 mask =
        (quorin_rd32(hw, QUORIN_STATUS) & QUORIN_STATUS_LAN_ID_1) != 0 ? QUORIN_GSSR_PHY1_SM : QUORIN_GSSR_PHY0_SM;
    if (quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;

    // This is the answer when the PHY is not an NL type or lacks the direct register hooks. Once
    // the semaphore is held every path must reach the release below, so do not add an early return
    // here.
    INT32 status = QUORIN_ERR_PHY;
    if (hw->phy.type == quorin_phy_nl && hw->phy.ops.write_reg_mdi != nullptr && hw->phy.ops.read_reg_mdi != nullptr) {
        // The device address goes in the high byte, the offset in the low byte, and bit 0x0100
        // marks a read. A device address of 0xA0 with offset 0x14 gives 0xA114.
        const UINT16 request = static_cast<UINT16>(dev_addr << 8 | byte_offset | kNlModuleRead);
        (void)hw->phy.ops.write_reg_mdi(hw, kNlModuleRequest, QUORIN_MDIO_PMA_PMD_DEV_TYPE, request);
        // Starting as busy means that a status read which stores nothing is simply tried again
        // instead of being taken for a result.
        UINT16 sfp_stat = kNlModuleBusy;
        for (UINT32 i = 0; i < kModulePolls; ++i) {
            (void)hw->phy.ops.read_reg_mdi(hw, kNlModuleStatus, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &sfp_stat);
            sfp_stat &= kNlModuleStatusMask;
            if (sfp_stat != kNlModuleBusy)
                break;
            quorin_msleep(10);
        }
        if (sfp_stat == kNlModuleDone) {
            // The module byte arrives in the upper half of the data word, so 0x5A00 yields 0x5A.
            // On failure *data is not written.
            UINT16 word = 0;
            (void)hw->phy.ops.read_reg_mdi(hw, kNlModuleData, QUORIN_MDIO_PMA_PMD_DEV_TYPE, &word);
            *data = static_cast<UINT8>(word >> 8);
            status = QUORIN_SUCCESS;
        } else {
            QUORIN_DEBUG("%s: EEPROM read did not pass.\n", __func__);
            status = QUORIN_ERR_MODULE_NOT_PRESENT;
        }
    }
    quorin_release_swfw_semaphore(hw, mask);
    return status;
}

INT32 quorin_read_i2c_eeprom_gesmaro(quorin_hw* hw, UINT8 byte_offset, UINT8* eeprom_data) {
    return quorin_read_i2c_phy_gesmaro(hw, QUORIN_I2C_EEPROM_DEV_ADDR, byte_offset, eeprom_data);
}

INT32 quorin_read_i2c_sff8472_gesmaro(quorin_hw* hw, UINT8 byte_offset, UINT8* sff8472_data) {
    return quorin_read_i2c_phy_gesmaro(hw, QUORIN_I2C_EEPROM_DEV_ADDR2, byte_offset, sff8472_data);
}

// ---- packet buffers, VLANs and pools ---------------------------------------------------

void quorin_set_rxpba_gesmaro(quorin_hw* hw, int num_pb, UINT32, int strategy) {
    // Zero leaves the buffers as they are. Any other count gives the same eight-buffer layout, as
    // only the strategy changes the sizes.
    if (num_pb == 0)
        return;
    for (UINT32 i = 0; i < 8; ++i) {
        // Both layouts share out the same total of 0x80000: eight times 0x10000, or four times
        // 0x14000 plus four times 0xC000. A change to one size has to be balanced by another.
        UINT32 size = 0x10000;
        if (strategy == QUORIN_PBA_STRATEGY_WEIGHTED)
            size = i < 4 ? 0x14000 : 0xC000;
        quorin_wr32(hw, QUORIN_RXPBSIZE0 + 4 * i, size);
    }
    for (UINT32 i = 0; i < 8; ++i)
        quorin_wr32(hw, QUORIN_TXPBSIZE0 + 4 * i, 0xA000);
}

INT32 quorin_set_vfta_gesmaro(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN) {
    if (vlan > 4095)
        return QUORIN_ERR_PARAM;
    // A pool index that does not fit the four-bit nibble would spill into
    // the next VLAN's nibble.
    if (vind > 0xF)
        return QUORIN_ERR_PARAM;
    // A VLAN is found in two tables: a filter bit, and a four-bit pool number spread over four
    // tables 0x200 apart. VLAN 1234 gives word 38, table 2, nibble shift 8 and filter bit 18, so
    // its pool register is at VFTAVIND0 + 0x498.
    const UINT32 word = (vlan >> 5) & 0x7F;

    const UINT32 byte = (vlan >> 3) & 0x3;
    const UINT32 shift = (vlan & 0x7) << 2;
    const UINT32 pool_reg = QUORIN_VFTAVIND0 + 0x200 * byte + 4 * word;
    UINT32 pools = quorin_rd32(hw, pool_reg);
    // Only this VLAN's nibble is replaced; the other seven in the register belong to other VLANs.
    // It is written whatever vlan_on says, and before the filter bit, so a newly accepted VLAN
    // already has its pool.
    pools = (pools & ~(0xFu << shift)) | (vind << shift);
    quorin_wr32(hw, pool_reg, pools);

    const UINT32 filter_reg = QUORIN_VFTA0 + 4 * word;
    const UINT32 bit = 1u << (vlan & 0x1F);
    UINT32 filter = quorin_rd32(hw, filter_reg);
    filter = vlan_on ? (filter | bit) : (filter & ~bit);
    quorin_wr32(hw, filter_reg, filter);
    return QUORIN_SUCCESS;
}

INT32 quorin_clear_vfta_gesmaro(quorin_hw* hw) {
    for (UINT32 i = 0; i < hw->mac.vft_size; ++i)
        quorin_wr32(hw, QUORIN_VFTA0 + 4 * i, 0);
    // With 128 entries of 4 bytes, each pool table exactly fills its 0x200 stride. A larger
    // vft_size would make the loop run into the next table.
    for (UINT32 table = 0; table < 4; ++table)
        for (UINT32 i = 0; i < hw->mac.vft_size; ++i)
            quorin_wr32(hw, QUORIN_VFTAVIND0 + 0x200 * table + 4 * i, 0);
    return QUORIN_SUCCESS;
}

INT32 quorin_set_vmdq_gesmaro(quorin_hw* hw, UINT32 rar, UINT32 vmdq) {
    if (rar >= hw->mac.num_rar_entries) {
        QUORIN_DEBUG("%s: RAR index %d is out of range.\n", __func__, static_cast<int>(rar));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    UINT32 rah = quorin_rd32(hw, quorin_rah(rar));
    // The rest of the address high word is kept. Pool 5 is stored as 0x00140000; a number above 15
    // is cut to four bits by the mask, so 17 would select pool 1.
    rah = (rah & ~kRahVindMask) | ((vmdq << kRahVindShift) & kRahVindMask);
    quorin_wr32(hw, quorin_rah(rar), rah);
    return QUORIN_SUCCESS;
}

INT32 quorin_clear_vmdq_gesmaro(quorin_hw* hw, UINT32 rar, UINT32) {
    if (rar >= hw->mac.num_rar_entries) {
        QUORIN_DEBUG("%s: RAR index %d is out of range.\n", __func__, static_cast<int>(rar));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    const UINT32 rah = quorin_rd32(hw, quorin_rah(rar));
    // Skips the write when the field is already zero. Clearing it leaves the entry's address bits
    // in place but assigns it to pool 0.
    if (rah & kRahVindMask)
        quorin_wr32(hw, quorin_rah(rar), rah & ~kRahVindMask);
    return QUORIN_SUCCESS;
}
