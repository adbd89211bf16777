// The fourth generation's MAC operations: the embedded variants' reset and
// bus information, malicious-driver detection, anti-spoofing and
// source-address pruning, energy-efficient Ethernet, DMA coalescing and
// receive disable through the firmware.
#include <cstring>

#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_rastovel.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace {

// Bounds the functions and pools that have a bit in the spoofing and pruning registers.
constexpr UINT32 kMaxFunctions = 64;
// 128 queues take four 32-bit registers in each detection table, which is why the event scan runs
// over four words.
constexpr UINT32 kMaxQueues = 128;
constexpr UINT32 kDmaTxCtl = 0x4A80;
constexpr UINT32 kDmaTxMdd = 0x00000060;
constexpr UINT32 kDmaRxCtl = 0x2F00;
constexpr UINT32 kDmaRxMdd = 0x30000000;
constexpr UINT32 kMrqc = 0x5818;
constexpr UINT32 kTxMddQueues = 0x8130;
constexpr UINT32 kRxMddQueues = 0x2FB0;
constexpr UINT32 kSourcePruning = 0x50B0;
constexpr UINT32 kEeeBits = 0x00030000;
constexpr UINT32 kDmacEnable = 0x80000000;
constexpr UINT32 kDmacThresholds = 0x3300;

// log2 of the queues of one function, from the receive queue mode.
UINT32 queue_shift(quorin_hw* hw) {
    // The low four bits hold the mode. Mode 12 gives each function 8 queues, modes 10 and 13 give
    // 4, and the others are treated as 2, so 128 queues serve 16, 32 or 64 functions.
    switch (quorin_rd32(hw, kMrqc) & 0xF) {
    case 10:
    case 13:
        return 2;
    case 12:
        return 3;
    default:
        return 1;
    }
}

// Devices whose energy-efficient Ethernet bits are set through the sideband register; a device
// that is neither listed here nor of the quorin_mac_Rastovel type gets no PHY change.
bool kr_device(UINT16 device) { return device == 0x15A7 || device == 0x15AB || device == 0x15C2 || device == 0x15C3; }

// The reset bit for the present link: the full reset without link or when
// forced.
UINT32 reset_kind(quorin_hw* hw) {
    if (hw->force_full_reset)
        return QUORIN_CTRL_LNK_RST;
    // link_up starts FALSE and the status of the check is ignored, so a check that fails without
    // setting it leads to the link reset.
    quorin_link_speed speed = 0;
    BOOLEAN link_up = FALSE;
    (void)quorin_check_link(hw, &speed, &link_up, FALSE);
    return link_up ? QUORIN_CTRL_RST : QUORIN_CTRL_LNK_RST;
}

} // namespace

// ---- reset ------------------------------------------------------------------------------------

INT32 quorin_reset_hw_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    // The adapter must be stopped before the reset; if that fails, nothing below is touched.
    INT32 status = quorin_stop_adapter(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    quorin_clear_tx_pending(hw);
    quorin_set_mdio_speed(hw);

    status = hw->phy.ops.init != nullptr ? hw->phy.ops.init(hw) : QUORIN_NOT_IMPLEMENTED;
    if (hw->phy.type == quorin_phy_rastovelem_ext_t) {
        const INT32 init = quorin_init_ext_t_rastovelem(hw);
        if (init != QUORIN_SUCCESS)
            return init;
    }
    if (hw->phy.sfp_setup_needed) {
        // Where a setup op exists its result replaces the status of the PHY initialisation. The
        // flag is cleared either way, so the setup is not repeated at the next reset.
        status = hw->mac.ops.setup_sfp != nullptr ? hw->mac.ops.setup_sfp(hw) : status;
        hw->phy.sfp_setup_needed = FALSE;
    }
    if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr)
        (void)hw->phy.ops.reset(hw);

    for (bool again = true; again;) {
        // Chosen anew on each pass, since the first reset may have changed the link state.
        const UINT32 kind = reset_kind(hw);
        quorin_wr32(hw, QUORIN_CTRL, quorin_rd32(hw, QUORIN_CTRL) | kind);
        quorin_flush(hw);
        UINT32 ctrl = 0;
        // Polls up to ten times, 1 microsecond apart, for the reset bits to clear. A timeout is
        // recorded in status but does not end the routine: the addresses are still set up below.
        for (UINT32 i = 0; i < 10; ++i) {
            quorin_udelay(1);
            ctrl = quorin_rd32(hw, QUORIN_CTRL);
            if ((ctrl & QUORIN_CTRL_RST_MASK) == 0)
                break;
        }
        if (ctrl & QUORIN_CTRL_RST_MASK) {
            QUORIN_DEBUG("%s: Reset polling failed to complete.\n", __func__);
            status = QUORIN_ERR_RESET_FAILED;
        }
        quorin_msleep(50);
        // A second reset, once, when the master disable asked for it.
        again = (hw->mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED) != 0;
        // Cleared here so that one request causes one further pass and not an endless loop.
        hw->mac.flags &= static_cast<UINT8>(~QUORIN_FLAGS_DOUBLE_RESET_REQUIRED);
    }

    (void)quorin_get_mac_addr(hw, hw->mac.perm_addr);
    // Set before the receive addresses are initialised, so that step sees the full count of 128
    // entries.
    hw->mac.num_rar_entries = kMaxQueues;
    (void)quorin_init_rx_addrs(hw);
    // Applied a second time because the reset can undo the setting made before it.
    quorin_set_mdio_speed(hw);
    if (hw->device_id == 0x15AC)
        quorin_setup_mux_ctl(hw);
    return status;
}

INT32 quorin_get_bus_info_Rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    // Width and speed are reported as unknown; the LAN id is the one item looked up, through an op
    // that must be installed.
    hw->bus.width = quorin_bus_width_unknown;
    hw->bus.speed = quorin_bus_speed_unknown;
    hw->mac.ops.set_lan_id(hw);
    return QUORIN_SUCCESS;
}

// ---- malicious-driver detection ------------------------------------------------------------

void quorin_enable_mdd_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    // Only the detection bits are added, first for transmit and then for receive;
    // quorin_disable_mdd_Rastovel clears the same masks.
    quorin_wr32(hw, kDmaTxCtl, quorin_rd32(hw, kDmaTxCtl) | kDmaTxMdd);
    quorin_wr32(hw, kDmaRxCtl, quorin_rd32(hw, kDmaRxCtl) | kDmaRxMdd);
}

void quorin_disable_mdd_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_wr32(hw, kDmaTxCtl, quorin_rd32(hw, kDmaTxCtl) & ~kDmaTxMdd);
    quorin_wr32(hw, kDmaRxCtl, quorin_rd32(hw, kDmaRxCtl) & ~kDmaRxMdd);
}

void quorin_mdd_event_Rastovel(quorin_hw* hw, UINT32* vf_bitmap) {
    QUORIN_TRACE();
    // Maps each flagged queue to its function by dividing by the queues per function. Queue 37 is
    // bit 5 of word 1; with 4 queues each it belongs to function 9, which sets bit 9 of
    // vf_bitmap[0].
    const UINT32 shift = queue_shift(hw);
    for (UINT32 i = 0; i < 4; ++i) {
        const UINT32 events = quorin_rd32(hw, kTxMddQueues + 4 * i) | quorin_rd32(hw, kRxMddQueues + 4 * i);
        for (UINT32 j = 0; j < 32; ++j) {
            if ((events & (1u << j)) == 0)
                continue;
            const UINT32 function = (32 * i + j) >> shift;
            // Bits are only added, so the caller clears the bitmap first. It needs two words,
            // because with 2 queues each the highest function is 63.
            vf_bitmap[function / 32] |= 1u << (function % 32);
        }
    }
}

void quorin_restore_mdd_vf_Rastovel(quorin_hw* hw, UINT32 vf) {
    QUORIN_TRACE();
    const UINT32 shift = queue_shift(hw);
    const UINT32 queues = 1u << shift;
    // One bit for each queue of the function. With 4 queues each, function 5 starts at queue 20,
    // so 0xF is shifted to 0x00F00000 in word 0. Groups are powers of two and do not cross a
    // register.
    const UINT32 mask = (1u << queues) - 1;
    const UINT32 first = vf * queues;
    // A function whose queues start past the last queue has no bits in the
    // two tables.
    if (vf >= kMaxQueues || first >= kMaxQueues)
        return;
    // Written without a read first: the value holds this function's bits and zeros for the others.
    quorin_wr32(hw, kTxMddQueues + 4 * (first / 32), mask << (first % 32));
    quorin_wr32(hw, kRxMddQueues + 4 * (first / 32), mask << (first % 32));
}

// ---- anti-spoofing and pruning --------------------------------------------------------------

void quorin_set_ethertype_anti_spoofing_Rastovel(quorin_hw* hw, BOOLEAN enable, int vf) {
    QUORIN_TRACE();
    // Only functions 0 to 63 have a bit in the spoofing registers.
    if (vf < 0 || static_cast<UINT32>(vf) >= kMaxFunctions)
        return;
    // Eight functions share a register, with their bits starting at 16. Function 13 uses the
    // second register and bit 21.
    const UINT32 reg = QUORIN_PFVFSPOOF0 + 4 * (static_cast<UINT32>(vf) / 8);
    const UINT32 bit = 1u << (16 + static_cast<UINT32>(vf) % 8);
    const UINT32 value = quorin_rd32(hw, reg);
    quorin_wr32(hw, reg, enable ? (value | bit) : (value & ~bit));
}

void quorin_set_source_address_pruning_Rastovel(quorin_hw* hw, BOOLEAN enable, UINT32 pool) {
    if (pool >= kMaxFunctions)
        return;
    // The two registers are joined into one 64-bit map, so a pool needs no choice of half: pool 40
    // ends up as bit 8 of the upper register.
    UINT64 pools = quorin_rd32(hw, kSourcePruning) | static_cast<UINT64>(quorin_rd32(hw, kSourcePruning + 4)) << 32;
    const UINT64 bit = 1ull << pool;
    pools = enable ? (pools | bit) : (pools & ~bit);
    quorin_wr32(hw, kSourcePruning, static_cast<UINT32>(pools));
    quorin_wr32(hw, kSourcePruning + 4, static_cast<UINT32>(pools >> 32));
}

// ---- energy-efficient Ethernet --------------------------------------------------------------

namespace {

INT32 eee_at_phy(quorin_hw* hw, bool enable) {
    if (hw->mac.type == quorin_mac_Rastovel) {
        UINT16 value = 0;
        (void)quorin_read_phy_reg(hw, 0x3C, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &value);
        // The three bits 1 to 3 are switched together and the rest of the word is kept.
        value = enable ? static_cast<UINT16>(value | 0xE) : static_cast<UINT16>(value & ~0xE);
        (void)quorin_write_phy_reg(hw, 0x3C, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, value);
        return QUORIN_SUCCESS;
    }
    if (!kr_device(hw->device_id))
        return QUORIN_SUCCESS;
    UINT32 value = 0;
    const UINT32 reg = quorin_sb_port_reg(hw, QUORIN_KRM_LINK_CTRL_1);
    const INT32 status = quorin_read_jessaril_sb_reg(hw, reg, QUORIN_SB_DEV_TYPE_KR, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    if (enable) {
        // Enabling sets the two high bits and clears bit 15; disabling does the exact reverse, so
        // both groups have to change together.
        value |= 0x05000000; // bits 24 and 26
        value &= ~0x00008000u;
    } else {
        value &= ~0x05000000u;
        value |= 0x00008000;
    }
    return quorin_write_jessaril_sb_reg(hw, reg, QUORIN_SB_DEV_TYPE_KR, value);
}

} // namespace

INT32 quorin_enable_eee_rastovel(quorin_hw* hw) { return eee_at_phy(hw, true); }
INT32 quorin_disable_eee_rastovel(quorin_hw* hw) { return eee_at_phy(hw, false); }

INT32 quorin_setup_eee_Rastovel(quorin_hw* hw, BOOLEAN enable_eee) {
    QUORIN_TRACE();
    UINT32 eeer = quorin_rd32(hw, QUORIN_EEE_CTRL);
    INT32 status = QUORIN_SUCCESS;
    if (enable_eee) {
        // On this MAC type a clear fuse bit means the feature is skipped: success is returned and
        // no register is written. Disabling has no such test.
        if (hw->mac.type == quorin_mac_RastovelEM_x &&
            (quorin_rd32(hw, QUORIN_FUSES0_GROUP0) & QUORIN_FUSES0_300MHZ) == 0)
            return QUORIN_SUCCESS;
        status = quorin_enable_eee_rastovel(hw);
        eeer |= kEeeBits;
    } else {
        status = quorin_disable_eee_rastovel(hw);
        eeer &= ~kEeeBits;
    }
    // The MAC register is written only after the PHY step succeeded, so a failure does not leave
    // the MAC switched without the PHY.
    if (status != QUORIN_SUCCESS)
        return status;
    quorin_wr32(hw, QUORIN_EEE_CTRL, eeer);
    return QUORIN_SUCCESS;
}

// ---- DMA coalescing -----------------------------------------------------------------------------

INT32 quorin_dmac_config_tcs_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    // Room kept free in the packet buffer for frames that arrive while the DMA wakes up. It grows
    // with link speed, and this largest value also serves speeds not listed below.
    UINT32 headroom = 85; // KB
    switch (hw->mac.dmac_config.link_speed) {
    case QUORIN_LINK_SPEED_10_FULL:
    case QUORIN_LINK_SPEED_100_FULL:
        headroom = 1;
        break;
    case QUORIN_LINK_SPEED_1GB_FULL:
        headroom = 9;
        break;
    default:
        break;
    }
    const UINT32 max_frame = quorin_rd32(hw, QUORIN_MAXFRS) >> 26;
    for (UINT32 tc = 0; tc < QUORIN_DCB_MAX_TRAFFIC_CLASS; ++tc) {
        UINT32 reg = quorin_rd32(hw, kDmacThresholds + 4 * tc) & ~0x1FFu;
        if (tc < hw->mac.dmac_config.num_tcs) {
            const UINT32 buffer = (quorin_rd32(hw, QUORIN_RXPBSIZE0 + 4 * tc) >> 10) & 0x3FF;
            // Buffer less headroom, held at zero so the subtraction cannot wrap, then raised to at
            // least the largest frame. A 96 KB buffer gives 87 at 1 Gb/s and 11 with the default
            // headroom; a 64 KB buffer with that default gives 0 and takes the frame size instead.
            UINT32 threshold = buffer > headroom ? buffer - headroom : 0;
            if (threshold < max_frame)
                threshold = max_frame;
            reg |= threshold & 0x1FF;
        }
        // Classes beyond the configured count are written as well, with their threshold bits
        // cleared, so no old threshold remains.
        quorin_wr32(hw, kDmacThresholds + 4 * tc, reg);
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_dmac_update_tcs_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    // Coalescing is off while the thresholds change and is turned on again afterwards, whatever
    // its state was before the call.
    quorin_wr32(hw, QUORIN_DMACR, quorin_rd32(hw, QUORIN_DMACR) & ~kDmacEnable);
    (void)quorin_dmac_config_tcs_Rastovel(hw);
    quorin_wr32(hw, QUORIN_DMACR, quorin_rd32(hw, QUORIN_DMACR) | kDmacEnable);
    return QUORIN_SUCCESS;
}

INT32 quorin_dmac_config_Rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT32 reg = quorin_rd32(hw, QUORIN_DMACR) & ~kDmacEnable;
    quorin_wr32(hw, QUORIN_DMACR, reg);
    const auto& config = hw->mac.dmac_config;
    // A zero timer means coalescing is not wanted: the register was already written with the
    // enable bit clear, and it stays that way.
    if (config.watchdog_timer == 0)
        return QUORIN_SUCCESS;
    (void)quorin_dmac_config_tcs_Rastovel(hw);
    reg &= 0xFF000000;
    // Multiplying by 100 and shifting by 12 divides by 40.96, rounded down: 1000 gives 24, and
    // values up to 40 give 0.
    reg |= (static_cast<UINT32>(config.watchdog_timer) * 100) >> 12;
    // One bit for each traffic class from bit 16 up, so class 3 gives 0x00080000; the mask drops
    // class 8, which would land above the field.
    if (config.fcoe_en)
        reg |= (0x10000u << config.fcoe_tc) & 0x00FF0000u;
    reg |= 0x90000000; // enabled, with its companion bit
    quorin_wr32(hw, QUORIN_DMACR, reg);
    return QUORIN_SUCCESS;
}

// ---- receive disable ---------------------------------------------------------------------------------

void quorin_disable_rx_rastovel(quorin_hw* hw) {
    QUORIN_TRACE();
    if ((quorin_rd32(hw, QUORIN_RXCTRL) & QUORIN_RXCTRL_RXEN) == 0)
        return;
    const UINT32 swc = quorin_rd32(hw, QUORIN_PFDTXGSWC);
    // Loopback is switched off before receive is disabled, and set_lben records whether this call
    // did it. The other branch stores FALSE so that an earlier TRUE does not linger.
    if (swc & QUORIN_PFDTXGSWC_VT_LBEN) {
        quorin_wr32(hw, QUORIN_PFDTXGSWC, swc & ~QUORIN_PFDTXGSWC_VT_LBEN);
        hw->mac.set_lben = TRUE;
    } else {
        hw->mac.set_lben = FALSE;
    }
    // The firmware may be using the receive path: it decides first.
    quorin_hic_disable_rxen command{};
    command.hdr.cmd = QUORIN_FW_DISABLE_RXEN_CMD;
    command.hdr.buf_len = QUORIN_FW_DISABLE_RXEN_LEN;
    command.hdr.cmd_or_resp = 0;
    command.hdr.checksum = QUORIN_FW_DEFAULT_CHECKSUM;
    command.port_number = hw->bus.lan_id;
    // Copied into an array of 32-bit words because the host interface takes words. The command
    // size has to stay a multiple of four for the array to hold it all.
    UINT32 words[sizeof(command) / 4];
    std::memcpy(words, &command, sizeof command);
    const INT32 status = quorin_host_interface_command(hw, words, sizeof command, QUORIN_HI_COMMAND_TIMEOUT, TRUE);
    // If the firmware does not carry out the command, the driver clears the enable bit itself. The
    // register is read again because the firmware may have changed it in the meantime.
    if (status != QUORIN_SUCCESS) {
        const UINT32 rxctrl = quorin_rd32(hw, QUORIN_RXCTRL);
        if (rxctrl & QUORIN_RXCTRL_RXEN)
            quorin_wr32(hw, QUORIN_RXCTRL, rxctrl & ~QUORIN_RXCTRL_RXEN);
    }
}
