// Generic MAC operations of the 10-gigabit family: start and stop, bus
// information and master disable, counters, receive control, packet
// buffers, receive addresses and pools, multicast and VLAN filters and
// anti-spoofing.
#include "quorin_common.h"

#include <initializer_list>

#include "quorin_api.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_regs.h"

namespace {

// PCI configuration words (byte offsets).
constexpr UINT32 kPciMsixControlGen1 = 0x62;
constexpr UINT32 kPciMsixControl = 0x72;
// These offsets follow from a PCI Express capability at 0xA0: device status is 0x0A into it, link
// status 0x12 (0xB2) and device control 2 0x28 (0xC8).
constexpr UINT32 kPciDeviceStatus = 0xAA;
constexpr UINT16 kPciDeviceStatusTransactionPending = 0x0020;
constexpr UINT32 kPciLinkStatus = 0xB2;
constexpr UINT32 kPciDeviceControl2 = 0xC8;

// Counted in steps of 100 microseconds, so 800 steps give the device about 80 ms.
constexpr UINT32 kMasterDisableWaits = 800;
constexpr UINT32 kMaxPacketBuffers = 8;
// 0x28000 is 163840 bytes, or 160 KB, shared by all transmit packet buffers.
constexpr UINT32 kTxPacketBufferBytes = 0x28000;
// 64 pools fill two 32-bit words, which is why the pool code below splits at 32.
constexpr UINT32 kMaxPools = 64;
// Lies outside the range of real pools, so it cannot be mistaken for one.
// quorin_clear_vmdq_generic accepts it; the routines that set a pool reject it.
constexpr UINT32 kAllPools = 0xFFFFFFFFu;

// Packs the first four address bytes with the first one lowest: 00:1B:21:AA:BB:CC gives
// 0xAA211B00. Each byte is widened before the shift because a plain byte becomes a signed int, and
// a top byte of 0x80 or more would run into the sign bit.
UINT32 addr_low(const UINT8* addr) {
    return static_cast<UINT32>(addr[0]) | static_cast<UINT32>(addr[1]) << 8 | static_cast<UINT32>(addr[2]) << 16 |
           static_cast<UINT32>(addr[3]) << 24;
}
// The last two bytes in the same order: BB:CC gives 0xCCBB. The upper 16 bits stay zero, so the
// result can be ORed into the high address register without touching its flags.
UINT32 addr_high(const UINT8* addr) { return static_cast<UINT32>(addr[4]) | static_cast<UINT32>(addr[5]) << 8; }

} // namespace

// ---- life cycle -------------------------------------------------------------------

INT32 quorin_init_hw_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // Both steps go through the dispatchers, so a generation with its own reset or start is
    // honoured even when it shares this routine.
    INT32 status = quorin_reset_hw(hw);
    if (status == QUORIN_SUCCESS)
        status = quorin_start_hw(hw);
    return status;
}

INT32 quorin_start_hw_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // Refreshed at each start, so later code that looks at phy.media_type sees what the dispatcher
    // reports now rather than a value from before the reset.
    hw->phy.media_type = quorin_get_media_type(hw);
    (void)quorin_clear_vfta(hw);
    (void)quorin_clear_hw_cntrs(hw);
    quorin_wr32(hw, QUORIN_CTRL_EXT, quorin_rd32(hw, QUORIN_CTRL_EXT) | QUORIN_CTRL_EXT_NS_DIS);
    quorin_flush(hw);

    // An error here ends the start early: adapter_stopped and need_crosstalk_fix then keep their
    // former values, while the VLAN filters and counters have already been cleared.
    const INT32 status = quorin_setup_fc(hw);
    if (status != QUORIN_SUCCESS)
        return status;

    switch (hw->mac.type) {
    case quorin_mac_halbrineEB:
    case quorin_mac_RastovelEM_x:
    case quorin_mac_RastovelEM_a: {
        // The status of the read is ignored, so caps starts at zero. If the read fails without
        // storing anything, the test below sees bit 7 clear and turns the crosstalk fix on.
        UINT16 caps = 0;
        (void)quorin_get_device_caps(hw, &caps);
        // Bit 7 of the capabilities word means that the fix is not needed: 0x0080 gives FALSE,
        // 0x0000 gives TRUE.
        hw->need_crosstalk_fix = (caps & 0x0080) == 0;
        break;
    }
    default:
        hw->need_crosstalk_fix = FALSE;
        break;
    }
    hw->adapter_stopped = FALSE;
    return QUORIN_SUCCESS;
}

// Additional start step working on every transmit and receive queue. It depends on max_tx_queues
// and max_rx_queues being set already; with zero counts it would leave the queues as they are.
INT32 quorin_start_hw_gen2(quorin_hw* hw) {
    for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i) {
        // The first write selects a queue and the second acts on the selected queue, so the pair
        // must stay together and in this order. Another user of the selector in between would
        // redirect the rate write.
        quorin_wr32(hw, QUORIN_RTTDQSEL, i);
        quorin_wr32(hw, QUORIN_RTTBCNRC, 0);
    }
    quorin_flush(hw);
    // Relaxed ordering off for descriptor and data write-backs.
    for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i) {
        const UINT32 reg = quorin_dca_txctrl(i);
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) & ~QUORIN_DCA_TXCTRL_DESC_WRO_EN);
    }
    for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i) {
        const UINT32 reg = quorin_dca_rxctrl(i);
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) & ~(QUORIN_DCA_RXCTRL_DATA_WRO_EN | QUORIN_DCA_RXCTRL_HEAD_WRO_EN));
    }
    return QUORIN_SUCCESS;
}

// Sets the same bits that quorin_start_hw_gen2 clears, so it has to run after the start to have a
// lasting effect.
void quorin_enable_relaxed_ordering_gen2(quorin_hw* hw) {
    QUORIN_TRACE();
    for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i) {
        const UINT32 reg = quorin_dca_txctrl(i);
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) | QUORIN_DCA_TXCTRL_DESC_WRO_EN);
    }
    for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i) {
        const UINT32 reg = quorin_dca_rxctrl(i);
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) | QUORIN_DCA_RXCTRL_DATA_WRO_EN | QUORIN_DCA_RXCTRL_HEAD_WRO_EN);
    }
}

INT32 quorin_stop_adapter_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // Set before the hardware is touched, so code that checks the flag already sees the adapter as
    // stopped while the queues are being shut down.
    hw->adapter_stopped = TRUE;
    quorin_disable_rx(hw);
    // All interrupt causes are masked first; the read of the cause register that follows then
    // discards what was already pending.
    quorin_wr32(hw, QUORIN_EIMC, 0xFFFFFFFF);
    (void)quorin_rd32(hw, QUORIN_EICR);
    // The whole register is overwritten, so the queue's enable bit and thresholds go along with
    // the flush request. Receive queues are treated differently below: there the remaining
    // settings are kept.
    for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i)
        quorin_wr32(hw, quorin_txdctl(i), QUORIN_TXDCTL_SWFLSH);
    for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i) {
        UINT32 reg = quorin_rd32(hw, quorin_rxdctl(i));
        reg &= ~QUORIN_RXDCTL_ENABLE;
        reg |= QUORIN_RXDCTL_SWFLSH;
        quorin_wr32(hw, quorin_rxdctl(i), reg);
    }
    quorin_flush(hw);
    // Gives the queues time to flush before bus mastering is withdrawn underneath them.
    quorin_msleep(2);
    return quorin_disable_pcie_master(hw);
}

// Turns the completion-timeout code in the low four bits of device control 2 into a number of
// 100-microsecond polls. Code 6 gives 1430 polls, or 143 ms; code 13 gives 88000, or 8.8 seconds.
// Codes not listed get 880 polls, or 88 ms. Callers must pause 100 microseconds per poll for these
// times to hold.
UINT32 quorin_pcie_timeout_poll(quorin_hw* hw) {
    switch (quorin_read_pci_cfg_word(hw, kPciDeviceControl2) & 0xF) {
    case 6:
        return 1430;
    case 9:
        return 5720;
    case 10:
        return 22000;
    case 13:
        return 88000;
    case 14:
        return 37400;
    default:
        return 880;
    }
}

// Asks the device to stop starting bus transactions and waits until it has done so. If the status
// bit stays set, the older MAC types get a second check through PCI configuration space before an
// error is returned.
INT32 quorin_disable_pcie_master(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_wr32(hw, QUORIN_CTRL, QUORIN_CTRL_GIO_DIS);
    for (UINT32 i = 0; i < kMasterDisableWaits; ++i) {
        if ((quorin_rd32(hw, QUORIN_STATUS) & QUORIN_STATUS_GIO) == 0)
            return QUORIN_SUCCESS;
        quorin_udelay(100);
    }
    QUORIN_DEBUG("%s: GIO Master Disable bit didn't clear - requesting resets\n", __func__);
    // Recorded even if the later check succeeds. quorin_clear_tx_pending looks at this flag and
    // does nothing without it.
    hw->mac.flags |= QUORIN_FLAGS_DOUBLE_RESET_REQUIRED;
    // The comparison relies on the order of the MAC-type enumeration. Types after
    // quorin_mac_Pendrow_vf return success here without the configuration-space check, so a new
    // type must be placed in the enumeration with this in mind.
    if (hw->mac.type > quorin_mac_Pendrow_vf)
        return QUORIN_SUCCESS;

    // Waits at least as long as the configured completion timeout suggests, since an outstanding
    // request may still be answered until then.
    const UINT32 polls = quorin_pcie_timeout_poll(hw);
    for (UINT32 i = 0; i < polls; ++i) {
        quorin_udelay(100);
        if ((quorin_read_pci_cfg_word(hw, kPciDeviceStatus) & kPciDeviceStatusTransactionPending) == 0)
            return QUORIN_SUCCESS;
    }
    QUORIN_DEBUG("%s: PCIe transaction pending bit also did not clear.\n\n", __func__);
    return QUORIN_ERR_MASTER_PENDING;
}

// Drains transmit work left over from a master disable that did not finish. Both registers it
// changes are saved first and written back at the end, so the caller finds its own settings again.
void quorin_clear_tx_pending(quorin_hw* hw) {
    if ((hw->mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED) == 0)
        return;
    // Loop transmit back to receive so that pending work drains.
    const UINT32 hlreg0 = quorin_rd32(hw, QUORIN_HLREG0);
    // The saved value stays in hlreg0 for the restore; loopback is ORed in so that the other
    // settings hold while the work drains.
    quorin_wr32(hw, QUORIN_HLREG0, hlreg0 | QUORIN_HLREG0_LPBK);
    quorin_flush(hw);
    quorin_msleep(3);
    // Running out of polls is not treated as an error: the buffers are cleared below either way.
    const UINT32 polls = quorin_pcie_timeout_poll(hw);
    for (UINT32 i = 0; i < polls; ++i) {
        quorin_udelay(100);
        if ((quorin_read_pci_cfg_word(hw, kPciDeviceStatus) & kPciDeviceStatusTransactionPending) == 0)
            break;
    }
    const UINT32 gcr_ext = quorin_rd32(hw, QUORIN_GCR_EXT);
    // The clear bit is held for 20 microseconds and then taken away by writing the saved value
    // back. The flush comes before the delay so that the time counts from when the device has the
    // write.
    quorin_wr32(hw, QUORIN_GCR_EXT, gcr_ext | QUORIN_GCR_EXT_BUFFERS_CLEAR);
    quorin_flush(hw);
    quorin_udelay(20);
    quorin_wr32(hw, QUORIN_GCR_EXT, gcr_ext);
    quorin_wr32(hw, QUORIN_HLREG0, hlreg0);
}

// Every access is a read whose value is dropped, because reading is what resets these counters.
// The register set differs between the first generation and the later ones, so each branch has to
// stay with its own offsets.
INT32 quorin_clear_hw_cntrs_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    const bool gen1 = hw->mac.type == quorin_mac_gesmaroEB;
    auto touch = [hw](UINT32 reg) { (void)quorin_rd32(hw, reg); };
    // Reads count registers lying four bytes apart: range(0x3FA0, 8) covers 0x3FA0 to 0x3FBC.
    auto range = [&touch](UINT32 first, UINT32 count) {
        for (UINT32 i = 0; i < count; ++i)
            touch(first + 4 * i);
    };

    touch(0x4000);
    touch(0x4004);
    touch(0x4008);
    touch(0x4010);
    range(0x3FA0, 8);
    touch(0x4034);
    touch(0x4038);
    touch(0x4040);
    touch(0x3F60);
    touch(0x3F68);
    if (gen1) {
        touch(0xCF60);
        touch(0xCF68);
    } else {
        touch(0x41A4);
        touch(0x41A8);
    }
    // Eight registers per group, the groups read side by side. The first two exist at the same
    // place in all generations; the other two are taken from 0xCF00 and 0xCF20, or from 0x4140 and
    // 0x4160.
    for (UINT32 i = 0; i < 8; ++i) {
        touch(0x3F00 + 4 * i);
        touch(0x3F20 + 4 * i);
        if (gen1) {
            touch(0xCF00 + 4 * i);
            touch(0xCF20 + 4 * i);
        } else {
            touch(0x4140 + 4 * i);
            touch(0x4160 + 4 * i);
        }
    }
    if (!gen1)
        range(0x3240, 8);
    range(0x405C, 10);
    touch(0x4088);
    touch(0x408C);
    touch(0x4090);
    touch(0x4094);
    if (gen1)
        range(0x3FC0, 8);
    range(0x40A4, 6);
    touch(0xCF90);
    touch(0x40C0);
    touch(0x40C4);
    range(0x40D0, 10);
    // The queue counters are reached as offsets from each queue's register block, so the block
    // address comes from quorin_rdq or quorin_tdq rather than from a fixed step.
    for (UINT32 i = 0; i < 16; ++i) {
        touch(quorin_rdq(i) + 0x30);
        touch(quorin_tdq(i) + 0x30);
        if (!gen1) {
            touch(quorin_rdq(i) + 0x34);
            touch(quorin_rdq(i) + 0x38);
            touch(0x8700 + 8 * i);
            touch(0x8704 + 8 * i);
            touch(0x1430 + 0x40 * i);
        } else {
            touch(quorin_rdq(i) + 0x34);
            touch(quorin_tdq(i) + 0x34);
        }
    }
    // These two types also have counters behind the PHY register interface, which a plain register
    // read does not reach. FPGA set-ups are left out.
    if ((hw->mac.type == quorin_mac_Pendrow || hw->mac.type == quorin_mac_Rastovel) && !hw->mac.is_fpga) {
        // An id of zero is taken as not yet identified. Identification comes before the slot check
        // below because it may be what makes the PHY usable.
        if (hw->phy.id == 0)
            (void)quorin_identify_phy(hw);
        // The slot can still be empty after identification, hence the check before it is called
        // directly.
        if (hw->phy.ops.read_reg != nullptr) {
            UINT16 value = 0;
            for (UINT32 reg : {0xE810u, 0xE811u, 0xE820u, 0xE821u})
                (void)hw->phy.ops.read_reg(hw, reg, QUORIN_MDIO_PCS_DEV_TYPE, &value);
        }
    }
    return QUORIN_SUCCESS;
}

// Tells how many MSI-X vectors can be used: the size from PCI configuration space, cut to the
// limit of the MAC type. Types not listed get 1 without a configuration read.
UINT16 quorin_get_pcie_msix_count_generic(quorin_hw* hw) {
    UINT32 offset;
    UINT16 maximum;
    switch (hw->mac.type) {
    case quorin_mac_gesmaroEB:
        offset = kPciMsixControlGen1;
        maximum = 19;
        break;
    case quorin_mac_halbrineEB:
    case quorin_mac_Pendrow:
    case quorin_mac_Rastovel:
    case quorin_mac_RastovelEM_x:
    case quorin_mac_RastovelEM_a:
        offset = kPciMsixControl;
        maximum = 64;
        break;
    default:
        return 1;
    }
    QUORIN_TRACE();
    // The table-size field holds the count minus one in its low 11 bits, so 0x3F means 64 vectors.
    // An all-ones read, as from a device that has dropped off the bus, gives 2048 and is then cut
    // to the limit.
    const UINT16 count = static_cast<UINT16>((quorin_read_pci_cfg_word(hw, offset) & 0x7FF) + 1);
    return count > maximum ? maximum : count;
}

// ---- bus ---------------------------------------------------------------------------

INT32 quorin_get_bus_info_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // The link status is read once and decoded in a separate routine, so width and speed come from
    // the same moment and callers that already hold the word can reuse the decoding.
    quorin_set_pci_config_data_generic(hw, quorin_read_pci_cfg_word(hw, kPciLinkStatus));
    return QUORIN_SUCCESS;
}

void quorin_set_pci_config_data_generic(quorin_hw* hw, UINT16 link_status) {
    if (hw->bus.type == quorin_bus_type_unknown)
        hw->bus.type = quorin_bus_type_pci_express;
    // Bits 4 to 9 hold the lane count and bits 0 to 3 the speed code. A link status of 0x1082
    // gives 8 lanes and speed code 2, thus x8 at 5 GT/s. Other widths, x16 included, are stored as
    // unknown.
    switch ((link_status >> 4) & 0x3F) {
    case 1:
        hw->bus.width = quorin_bus_width_pcie_x1;
        break;
    case 2:
        hw->bus.width = quorin_bus_width_pcie_x2;
        break;
    case 4:
        hw->bus.width = quorin_bus_width_pcie_x4;
        break;
    case 8:
        hw->bus.width = quorin_bus_width_pcie_x8;
        break;
    default:
        hw->bus.width = quorin_bus_width_unknown;
        break;
    }
    switch (link_status & 0xF) {
    case 1:
        hw->bus.speed = quorin_bus_speed_2500;
        break;
    case 2:
        hw->bus.speed = quorin_bus_speed_5000;
        break;
    case 3:
        hw->bus.speed = quorin_bus_speed_8000;
        break;
    default:
        hw->bus.speed = quorin_bus_speed_unknown;
        break;
    }
    // The slot is called without a check for null, so it must be filled before bus information is
    // requested.
    hw->mac.ops.set_lan_id(hw);
}

void quorin_set_lan_id_multi_port_pcie(quorin_hw* hw) {
    QUORIN_TRACE();
    const UINT32 status = quorin_rd32(hw, QUORIN_STATUS);
    // lan_id keeps the physical port, while func below is the PCI function and may differ from it.
    hw->bus.lan_id = static_cast<UINT8>((status & QUORIN_STATUS_LAN_ID_MASK) >> QUORIN_STATUS_LAN_ID_SHIFT);
    hw->bus.func = hw->bus.lan_id;
    if (quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_PORT_CONFIG)) & QUORIN_FACTPS_LFS)
        hw->bus.func ^= 0x1;
    // On this device id an instance number comes from bit 4 of EEPROM word 0x45. word starts at
    // zero, so a read that fails without storing anything yields instance 0.
    if (hw->device_id == 0x15CE) {
        UINT16 word = 0;
        (void)hw->eeprom.ops.read(hw, 0x45, &word);
        hw->bus.instance_id = static_cast<UINT16>((word >> 4) & 0x1);
    }
}

// ---- receive control -----------------------------------------------------------------

INT32 quorin_enable_rx_dma_generic(quorin_hw* hw, UINT32 regval) {
    QUORIN_TRACE();
    // Goes through the dispatchers instead of writing regval, so that the loopback handling in the
    // disable and enable routines also takes place.
    if (regval & QUORIN_RXCTRL_RXEN)
        quorin_enable_rx(hw);
    else
        quorin_disable_rx(hw);
    return QUORIN_SUCCESS;
}

void quorin_disable_rx_generic(quorin_hw* hw) {
    const UINT32 rxctrl = quorin_rd32(hw, QUORIN_RXCTRL);
    // Returning early protects set_lben. A second disable in a row would find loopback already
    // off, store FALSE and so lose the note that enable has to switch it on again.
    if ((rxctrl & QUORIN_RXCTRL_RXEN) == 0)
        return;
    if (hw->mac.type != quorin_mac_gesmaroEB) {
        const UINT32 swc = quorin_rd32(hw, QUORIN_PFDTXGSWC);
        if (swc & QUORIN_PFDTXGSWC_VT_LBEN) {
            // Loopback between pools goes off before the receiver does, and set_lben remembers
            // that this routine was the one to do it.
            quorin_wr32(hw, QUORIN_PFDTXGSWC, swc & ~QUORIN_PFDTXGSWC_VT_LBEN);
            hw->mac.set_lben = TRUE;
        } else {
            hw->mac.set_lben = FALSE;
        }
    }
    quorin_wr32(hw, QUORIN_RXCTRL, rxctrl & ~QUORIN_RXCTRL_RXEN);
}

void quorin_enable_rx_generic(quorin_hw* hw) {
    // The receiver comes back first and loopback second, the reverse of the disable order.
    quorin_wr32(hw, QUORIN_RXCTRL, quorin_rd32(hw, QUORIN_RXCTRL) | QUORIN_RXCTRL_RXEN);
    if (hw->mac.type != quorin_mac_gesmaroEB && hw->mac.set_lben) {
        quorin_wr32(hw, QUORIN_PFDTXGSWC, quorin_rd32(hw, QUORIN_PFDTXGSWC) | QUORIN_PFDTXGSWC_VT_LBEN);
        // The note is used up here, so a further enable does not switch on loopback that someone
        // has turned off since.
        hw->mac.set_lben = FALSE;
    }
}

INT32 quorin_disable_sec_rx_path_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_wr32(hw, QUORIN_SECRXCTRL, quorin_rd32(hw, QUORIN_SECRXCTRL) | QUORIN_SECRXCTRL_RX_DIS);
    // Up to 40 polls of one millisecond each. Running out is reported in the debug output but not
    // to the caller.
    for (UINT32 i = 0; i < 40; ++i) {
        if (quorin_rd32(hw, QUORIN_SECRXSTAT) & QUORIN_SECRXSTAT_SECRX_RDY)
            return QUORIN_SUCCESS;
        quorin_udelay(1000);
    }
    QUORIN_DEBUG("%s: Rx unit being enabled before security path fully disabled.  Continuing with init.\n", __func__);
    return QUORIN_SUCCESS;
}

INT32 quorin_enable_sec_rx_path_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_wr32(hw, QUORIN_SECRXCTRL, quorin_rd32(hw, QUORIN_SECRXCTRL) & ~QUORIN_SECRXCTRL_RX_DIS);
    quorin_flush(hw);
    return QUORIN_SUCCESS;
}

void quorin_set_rxpba_generic(quorin_hw* hw, int num_pb, UINT32 headroom, int strategy) {
    // The controller has eight packet buffers: a larger count is cut to
    // eight so that no write lands past the last buffer register.
    UINT32 buffers = num_pb < 1 ? 1u : static_cast<UINT32>(num_pb);
    if (buffers > kMaxPacketBuffers)
        buffers = kMaxPacketBuffers;
    // Both values are in kilobytes and unsigned, so headroom must not exceed rx_pb_size; a larger
    // one would wrap to a huge size.
    UINT32 available = hw->mac.rx_pb_size - headroom;

    // i runs on through the whole routine: each stage starts at the buffer where the one before it
    // stopped.
    UINT32 i = 0;
    switch (strategy) {
    case QUORIN_PBA_STRATEGY_WEIGHTED: {
        // The first half get a quarter more than an equal share; the rest
        // share what is left equally.
        const UINT32 size = (available * 5) / (buffers * 4);
        // With 512 KB and 8 buffers, size is 512 * 5 / 32 = 80. The first four take 320 KB, which
        // leaves 192 KB, or 48 KB for each of the other four. With a single buffer the first half
        // is empty and the equal share below hands it everything.
        available -= size * (buffers / 2);
        for (; i < buffers / 2; ++i)
            quorin_wr32(hw, QUORIN_RXPBSIZE0 + 4 * i, size << 10);
        [[fallthrough]];
    }
    case QUORIN_PBA_STRATEGY_EQUAL: {
        // Divides by the buffers still to be filled, so the same code serves a plain equal split
        // (i is 0) and the second half of the weighted one. The shift by 10 then turns kilobytes
        // into bytes.
        const UINT32 size = available / (buffers - i);
        for (; i < buffers; ++i)
            quorin_wr32(hw, QUORIN_RXPBSIZE0 + 4 * i, size << 10);
        break;
    }
    // An unknown strategy leaves the receive sizes of the buffers in use as they were; the
    // transmit side is still set up.
    default:
        break;
    }

    const UINT32 tx_size = kTxPacketBufferBytes / buffers;
    // The threshold is in kilobytes, 10 below the buffer size. Eight buffers get 20480 bytes each
    // and a threshold of 10; one buffer gets 163840 bytes and 150. The cap of eight keeps the
    // subtraction above zero.
    const UINT32 tx_threshold = tx_size / 1024 - 10;
    for (i = 0; i < buffers; ++i) {
        quorin_wr32(hw, QUORIN_TXPBSIZE0 + 4 * i, tx_size);
        quorin_wr32(hw, QUORIN_TXPBTHRESH0 + 4 * i, tx_threshold);
    }
    // Buffers beyond the requested count are set to zero, so sizes from an earlier layout with
    // more buffers do not linger and claim memory twice.
    for (; i < kMaxPacketBuffers; ++i) {
        quorin_wr32(hw, QUORIN_RXPBSIZE0 + 4 * i, 0);
        quorin_wr32(hw, QUORIN_TXPBSIZE0 + 4 * i, 0);
        quorin_wr32(hw, QUORIN_TXPBTHRESH0 + 4 * i, 0);
    }
}

void quorin_dcb_get_rtrup2tc_generic(quorin_hw* hw, UINT8* map) {
    // Each priority has three bits, priority 0 lowest. A register value of 0xFAC688 maps every
    // priority to the class of the same number.
    const UINT32 reg = quorin_rd32(hw, QUORIN_RTRUP2TC);
    for (UINT32 i = 0; i < 8; ++i)
        map[i] = static_cast<UINT8>((reg >> (3 * i)) & 0x7);
}

// This generic form takes no lock and says so through locked. The caller is expected to hand that
// value back to the write routine, so both forms keep a signature with room for it.
INT32 prot_autoc_read_generic(quorin_hw* hw, BOOLEAN* locked, UINT32* reg_val) {
    *locked = FALSE;
    *reg_val = quorin_rd32(hw, QUORIN_AUTOC);
    return QUORIN_SUCCESS;
}

// The last argument is the locked value from the read. It has no name because there is no lock to
// release here.
INT32 prot_autoc_write_generic(quorin_hw* hw, UINT32 reg_val, BOOLEAN) {
    quorin_wr32(hw, QUORIN_AUTOC, reg_val);
    return QUORIN_SUCCESS;
}

// ---- receive addresses -----------------------------------------------------------

INT32 quorin_get_mac_addr_generic(quorin_hw* hw, UINT8* mac_addr) {
    QUORIN_TRACE();
    // Undoes the packing of addr_low and addr_high: the lowest byte of the low register is the
    // first address byte. From the high register just the lower 16 bits are used; its flag bits do
    // not reach the address.
    const UINT32 low = quorin_rd32(hw, quorin_ral(0));
    const UINT32 high = quorin_rd32(hw, quorin_rah(0));
    for (UINT32 i = 0; i < 4; ++i)
        mac_addr[i] = static_cast<UINT8>(low >> (8 * i));
    for (UINT32 i = 0; i < 2; ++i)
        mac_addr[i + 4] = static_cast<UINT8>(high >> (8 * i));
    return QUORIN_SUCCESS;
}

INT32 quorin_validate_mac_addr(const UINT8* mac_addr) {
    QUORIN_TRACE();
    // The lowest bit of the first byte marks a group address. The broadcast address has it set as
    // well, so it is rejected here too.
    if (mac_addr[0] & 0x01) {
        QUORIN_DEBUG("%s: MAC address is multicast\n", __func__);
        return QUORIN_ERR_INVALID_MAC_ADDR;
    }
    bool all_zero = true;
    for (UINT32 i = 0; i < 6; ++i)
        all_zero = all_zero && mac_addr[i] == 0;
    if (all_zero) {
        QUORIN_DEBUG("%s: MAC address is all zeros\n", __func__);
        return QUORIN_ERR_INVALID_MAC_ADDR;
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_set_rar_generic(quorin_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr) {
    QUORIN_TRACE();
    if (index >= hw->mac.num_rar_entries) {
        QUORIN_DEBUG("%s: RAR index %d is out of range.\n\n", __func__, static_cast<int>(index));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    (void)quorin_set_vmdq(hw, index, vmdq);
    // The high word is read first because it also holds bits that do not belong to the address;
    // the keep mask carries those over.
    UINT32 high = quorin_rd32(hw, quorin_rah(index));
    // The low part is written before the high part, whose valid bit puts the entry to use. In the
    // other order a new entry could match on a half-written address.
    quorin_wr32(hw, quorin_ral(index), addr_low(addr));
    high &= QUORIN_RAH_KEEP_MASK;
    high |= addr_high(addr);
    if (enable_addr != 0)
        high |= QUORIN_RAH_AV;
    quorin_wr32(hw, quorin_rah(index), high);
    return QUORIN_SUCCESS;
}

INT32 quorin_clear_rar_generic(quorin_hw* hw, UINT32 index) {
    QUORIN_TRACE();
    if (index >= hw->mac.num_rar_entries) {
        QUORIN_DEBUG("%s: RAR index %d is out of range.\n\n", __func__, static_cast<int>(index));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // This routine and quorin_clear_vmdq_generic can call each other. The chain ends because the
    // pool words are zero by the second round, and the pool routine returns at once when it finds
    // both zero.
    const UINT32 high = quorin_rd32(hw, quorin_rah(index));
    quorin_wr32(hw, quorin_ral(index), 0);
    quorin_wr32(hw, quorin_rah(index), high & QUORIN_RAH_KEEP_MASK);
    (void)quorin_clear_vmdq(hw, index, kAllPools);
    return QUORIN_SUCCESS;
}

INT32 quorin_init_rx_addrs_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT8* addr = hw->mac.addr;
    // addr points into hw->mac.addr. If no usable address was set there, it is filled from entry
    // 0, so the software copy follows the hardware; otherwise the software copy is written to
    // entry 0.
    if (quorin_validate_mac_addr(addr) != QUORIN_SUCCESS) {
        (void)quorin_get_mac_addr(hw, addr);
        QUORIN_DEBUG("%s:  Keeping Current RAR0 Addr =%.2X %.2X %.2X ", __func__, addr[0], addr[1], addr[2]);
        QUORIN_DEBUG("%s: %.2X %.2X %.2X\n", __func__, addr[3], addr[4], addr[5]);
    } else {
        QUORIN_DEBUG("%s: Overriding MAC Address in RAR[0]\n", __func__);
        QUORIN_DEBUG("%s:  New MAC Addr =%.2X %.2X %.2X ", __func__, addr[0], addr[1], addr[2]);
        QUORIN_DEBUG("%s: %.2X %.2X %.2X\n", __func__, addr[3], addr[4], addr[5]);
        (void)quorin_set_rar(hw, 0, addr, 0, QUORIN_RAH_AV);
    }
    (void)quorin_clear_vmdq(hw, 0, kAllPools);
    hw->addr_ctrl.overflow_promisc = 0;
    // Entry 0 belongs to the station address, so the next secondary address goes to entry 1.
    hw->addr_ctrl.rar_used_count = 1;

    QUORIN_DEBUG("%s: Clearing RAR[1-%d]\n", __func__, static_cast<int>(hw->mac.num_rar_entries - 1));
    for (UINT32 i = 1; i < hw->mac.num_rar_entries; ++i) {
        quorin_wr32(hw, quorin_ral(i), 0);
        quorin_wr32(hw, quorin_rah(i), 0);
    }
    hw->addr_ctrl.mta_in_use = 0;
    // The filter type is written without the enable bit, so multicast filtering stays off until
    // addresses have been loaded.
    quorin_wr32(hw, QUORIN_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type));
    QUORIN_DEBUG("%s:  Clearing MTA\n", __func__);
    for (UINT32 i = 0; i < hw->mac.mcft_size; ++i)
        quorin_wr32(hw, QUORIN_MTA0 + 4 * i, 0);
    (void)quorin_init_uta_tables(hw);
    return QUORIN_SUCCESS;
}

void quorin_add_uc_addr(quorin_hw* hw, UINT8* addr, UINT32 vmdq) {
    QUORIN_DEBUG("%s:  UC Addr = %.2X %.2X %.2X %.2X %.2X %.2X\n", __func__, addr[0], addr[1], addr[2], addr[3],
                 addr[4], addr[5]);
    // rar_used_count is both the number of entries in use and the index of the next free one. Once
    // it reaches num_rar_entries, further addresses are merely counted, and the caller makes up
    // for them with promiscuous mode.
    if (hw->addr_ctrl.rar_used_count < hw->mac.num_rar_entries) {
        const UINT32 rar = hw->addr_ctrl.rar_used_count;
        (void)quorin_set_rar(hw, rar, addr, vmdq, QUORIN_RAH_AV);
        QUORIN_DEBUG("%s: Added a secondary address to RAR[%d]\n", __func__, static_cast<int>(rar));
        ++hw->addr_ctrl.rar_used_count;
    } else {
        ++hw->addr_ctrl.overflow_promisc;
    }
    QUORIN_DEBUG("%s: quorin_add_uc_addr Complete\n", __func__);
}

INT32 quorin_update_uc_addr_list_generic(quorin_hw* hw, UINT8* addr_list, UINT32 addr_count, quorin_mc_addr_itr next) {
    QUORIN_TRACE();
    // The old overflow count is kept so that the end of the routine can tell a change of state
    // from more of the same.
    const UINT32 old_promisc = hw->addr_ctrl.overflow_promisc;
    const UINT32 in_use = hw->addr_ctrl.rar_used_count;
    hw->addr_ctrl.rar_used_count = 1;
    hw->addr_ctrl.overflow_promisc = 0;

    QUORIN_DEBUG("%s: Clearing RAR[1-%d]\n", __func__, static_cast<int>(in_use));
    for (UINT32 i = 1; i < in_use; ++i) {
        quorin_wr32(hw, quorin_ral(i), 0);
        quorin_wr32(hw, quorin_rah(i), 0);
    }
    for (UINT32 i = 0; i < addr_count; ++i) {
        QUORIN_DEBUG("%s:  Adding the secondary addresses:\n", __func__);
        UINT32 vmdq = 0;
        // The iterator receives the address of the local list pointer, moves it to the next entry
        // and returns the current one. It may also set the pool, which otherwise stays 0.
        UINT8* addr = next(hw, &addr_list, &vmdq);
        quorin_add_uc_addr(hw, addr, vmdq);
    }
    // When the user has asked for promiscuous mode, the bit belongs to that request and overflow
    // must not clear it.
    if (!hw->addr_ctrl.user_set_promisc) {
        // The register is touched just on entering or leaving overflow. With 128 entries and 130
        // secondary addresses, entries 1 to 127 take 127 of them, three overflow and unicast
        // promiscuous mode goes on.
        if (hw->addr_ctrl.overflow_promisc != 0 && old_promisc == 0) {
            QUORIN_DEBUG("%s:  Entering address overflow promisc mode\n", __func__);
            quorin_wr32(hw, QUORIN_FCTRL, quorin_rd32(hw, QUORIN_FCTRL) | QUORIN_FCTRL_UPE);
        } else if (hw->addr_ctrl.overflow_promisc == 0 && old_promisc != 0) {
            QUORIN_DEBUG("%s:  Leaving address overflow promisc mode\n", __func__);
            quorin_wr32(hw, QUORIN_FCTRL, quorin_rd32(hw, QUORIN_FCTRL) & ~QUORIN_FCTRL_UPE);
        }
    }
    QUORIN_DEBUG("%s: quorin_update_uc_addr_list_generic Complete\n", __func__);
    return QUORIN_SUCCESS;
}

INT32 quorin_insert_mac_addr_generic(quorin_hw* hw, UINT8* addr, UINT32 vmdq) {
    QUORIN_TRACE();
    constexpr UINT32 kNone = 0xFFFFFFFFu;
    const UINT32 want_low = addr_low(addr);
    const UINT32 want_high = addr_high(addr);
    UINT32 first_empty = kNone;
    UINT32 rar = 0;
    // The scan goes on past the first gap, because the address may already sit further up; using
    // the gap at once would store it twice.
    for (; rar < hw->mac.rar_highwater; ++rar) {
        const UINT32 high = quorin_rd32(hw, quorin_rah(rar));
        if ((high & QUORIN_RAH_AV) == 0 && first_empty == kNone) {
            first_empty = rar;
        } else if ((high & 0xFFFF) == want_high) {
            // The low register is read just when the upper 16 address bits match, which spares a
            // register read for most entries.
            if (quorin_rd32(hw, quorin_ral(rar)) == want_low)
                break;
        }
    }
    if (rar < hw->mac.rar_highwater) {
        (void)quorin_set_vmdq(hw, rar, vmdq);
    } else if (first_empty != kNone) {
        // No match: the lowest gap is reused before the high-water mark is raised, which keeps
        // later scans short.
        rar = first_empty;
        (void)quorin_set_rar(hw, rar, addr, vmdq, QUORIN_RAH_AV);
    } else if (rar == hw->mac.rar_highwater && rar < hw->mac.num_rar_entries) {
        (void)quorin_set_rar(hw, rar, addr, vmdq, QUORIN_RAH_AV);
        // Raised after the entry has been written, since the mark bounds the scan above and an
        // entry beyond it would not be found again.
        ++hw->mac.rar_highwater;
    } else {
        return QUORIN_ERR_INVALID_MAC_ADDR;
    }
    // Entry 0 holds the station address; pool 0 is taken off it when the inserted address turns
    // out to be that one.
    if (rar == 0)
        (void)quorin_clear_vmdq(hw, 0, 0);
    return static_cast<INT32>(rar);
}

INT32 quorin_set_vmdq_generic(quorin_hw* hw, UINT32 rar, UINT32 vmdq) {
    QUORIN_TRACE();
    if (rar >= hw->mac.num_rar_entries) {
        QUORIN_DEBUG("%s: RAR index %d is out of range.\n\n", __func__, static_cast<int>(rar));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // Pools 32..63 live in the high word; there is no pool 64 or above.
    if (vmdq >= kMaxPools) {
        QUORIN_DEBUG("%s: Pool index %d is out of range.\n", __func__, static_cast<int>(vmdq));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // Pool 5 is bit 5 of the low word, pool 37 is bit 5 of the high word. The bit is ORed in so
    // that the entry's other pools stay.
    if (vmdq < 32) {
        const UINT32 reg = quorin_mpsar_lo(rar);
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) | (1u << vmdq));
    } else {
        const UINT32 reg = quorin_mpsar_hi(rar);
        quorin_wr32(hw, reg, quorin_rd32(hw, reg) | (1u << (vmdq - 32)));
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_set_vmdq_san_mac_generic(quorin_hw* hw, UINT32 vmdq) {
    QUORIN_TRACE();
    if (vmdq >= kMaxPools) {
        QUORIN_DEBUG("%s: Pool index %d is out of range.\n", __func__, static_cast<int>(vmdq));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // The entry for the storage-network address has one pool at a time, so both words are written
    // outright and a pool from an earlier call disappears.
    const UINT32 rar = hw->mac.san_mac_rar_index;
    if (vmdq < 32) {
        quorin_wr32(hw, quorin_mpsar_lo(rar), 1u << vmdq);
        quorin_wr32(hw, quorin_mpsar_hi(rar), 0);
    } else {
        quorin_wr32(hw, quorin_mpsar_lo(rar), 0);
        quorin_wr32(hw, quorin_mpsar_hi(rar), 1u << (vmdq - 32));
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_clear_vmdq_generic(quorin_hw* hw, UINT32 rar, UINT32 vmdq) {
    QUORIN_TRACE();
    if (rar >= hw->mac.num_rar_entries) {
        QUORIN_DEBUG("%s: RAR index %d is out of range.\n\n", __func__, static_cast<int>(rar));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    if (vmdq >= kMaxPools && vmdq != kAllPools) {
        QUORIN_DEBUG("%s: Pool index %d is out of range.\n", __func__, static_cast<int>(vmdq));
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    UINT32 lo = quorin_rd32(hw, quorin_mpsar_lo(rar));
    UINT32 hi = quorin_rd32(hw, quorin_mpsar_hi(rar));
    // Nothing to remove. This return also ends the mutual calls with quorin_clear_rar_generic.
    if (lo == 0 && hi == 0)
        return QUORIN_SUCCESS;
    // lo and hi are brought up to date along with the registers, because the check further down
    // decides from them whether any pool is left.
    if (vmdq == kAllPools) {
        if (lo != 0) {
            quorin_wr32(hw, quorin_mpsar_lo(rar), 0);
            lo = 0;
        }
        if (hi != 0) {
            quorin_wr32(hw, quorin_mpsar_hi(rar), 0);
            hi = 0;
        }
    } else if (vmdq < 32) {
        lo &= ~(1u << vmdq);
        quorin_wr32(hw, quorin_mpsar_lo(rar), lo);
    } else {
        hi &= ~(1u << (vmdq - 32));
        quorin_wr32(hw, quorin_mpsar_hi(rar), hi);
    }
    // Another pool still uses the address, so the entry has to stay.
    if (lo != 0 || hi != 0)
        return QUORIN_SUCCESS;
    // No pool uses the entry any more: drop the address too. Entry 0 keeps
    // the station address, and the storage-network entry keeps its address
    // (the reset stores it and then takes all pools off it).
    if (rar != 0 && rar != hw->mac.san_mac_rar_index)
        (void)quorin_clear_rar(hw, rar);
    return QUORIN_SUCCESS;
}

// ---- multicast ----------------------------------------------------------------------

UINT32 quorin_mta_vector(quorin_hw* hw, const UINT8* mc_addr) {
    UINT32 vector;
    // The filter type chooses which 12 bits of the last two address bytes form the hash. For bytes
    // 0x12 and 0x34, type 0 gives 0x341, while type 3 gives 0x3412, cut to 0x412. The same type
    // must be written to QUORIN_MCSTCTRL, or hardware and software would look at different bits.
    switch (hw->mac.mc_filter_type) {
    case 0:
        vector = (mc_addr[4] >> 4) | (static_cast<UINT32>(mc_addr[5]) << 4);
        break;
    case 1:
        vector = (mc_addr[4] >> 3) | (static_cast<UINT32>(mc_addr[5]) << 5);
        break;
    case 2:
        vector = (mc_addr[4] >> 2) | (static_cast<UINT32>(mc_addr[5]) << 6);
        break;
    case 3:
        vector = mc_addr[4] | (static_cast<UINT32>(mc_addr[5]) << 8);
        break;
    default:
        QUORIN_DEBUG("%s: MC filter type param set incorrectly\n", __func__);
        // An unknown type puts every address on bit 0 of the table instead of failing.
        vector = 0;
        break;
    }
    // Types 1 to 3 shift the last byte beyond bit 11; the mask keeps the index within the 4096
    // table bits.
    return vector & 0xFFF;
}

void quorin_set_mta(quorin_hw* hw, const UINT8* mc_addr) {
    // Counts addresses, not distinct bits: two addresses with the same hash raise it by two.
    // Callers test it against zero.
    ++hw->addr_ctrl.mta_in_use;
    const UINT32 vector = quorin_mta_vector(hw, mc_addr);
    QUORIN_DEBUG("%s:  bit-vector = 0x%03X\n", __func__, vector);
    // The upper seven bits select the word and the lower five the bit: 0x341 is word 26, bit 1.
    // The shadow is changed here, and the hardware follows when the list update copies it.
    hw->mac.mta_shadow[(vector >> 5) & 0x7F] |= 1u << (vector & 0x1F);
}

INT32 quorin_update_mc_addr_list_generic(quorin_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count,
                                         quorin_mc_addr_itr next, BOOLEAN clear) {
    QUORIN_TRACE();
    hw->addr_ctrl.num_mc_addrs = mc_addr_count;
    // Restarted for each list, even when the old hash bits are kept, so it describes the latest
    // call and not the whole table.
    hw->addr_ctrl.mta_in_use = 0;
    if (clear) {
        QUORIN_DEBUG("%s:  Clearing MTA\n", __func__);
        for (UINT32& word : hw->mac.mta_shadow)
            word = 0;
    }
    for (UINT32 i = 0; i < mc_addr_count; ++i) {
        QUORIN_DEBUG("%s:  Adding the multicast addresses:\n", __func__);
        UINT32 vmdq = 0;
        quorin_set_mta(hw, next(hw, &mc_addr_list, &vmdq));
    }
    // Bounded by the hardware table size and by QUORIN_MAX_MTA, so that a larger configured size
    // does not read past the shadow. Copying the finished shadow also avoids a moment in which the
    // hardware table is empty.
    const UINT32 words = hw->mac.mcft_size < QUORIN_MAX_MTA ? hw->mac.mcft_size : QUORIN_MAX_MTA;
    for (UINT32 i = 0; i < words; ++i)
        quorin_wr32(hw, QUORIN_MTA0 + 4 * i, hw->mac.mta_shadow[i]);
    // With an empty list the control register is left as it was.
    if (hw->addr_ctrl.mta_in_use != 0)
        quorin_wr32(hw, QUORIN_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type) | QUORIN_MCSTCTRL_MFE);
    QUORIN_DEBUG("%s: quorin_update_mc_addr_list_generic Complete\n", __func__);
    return QUORIN_SUCCESS;
}

INT32 quorin_enable_mc_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // Without multicast addresses from the latest list there is nothing to filter, so the control
    // register is left alone. The disable routine below uses the same test.
    if (hw->addr_ctrl.mta_in_use != 0)
        quorin_wr32(hw, QUORIN_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type) | QUORIN_MCSTCTRL_MFE);
    return QUORIN_SUCCESS;
}

INT32 quorin_disable_mc_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    // The filter type is written again without the enable bit. The table keeps its contents, so
    // enabling later does not need the address list.
    if (hw->addr_ctrl.mta_in_use != 0)
        quorin_wr32(hw, QUORIN_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type));
    return QUORIN_SUCCESS;
}

// ---- VLAN filters --------------------------------------------------------------------

INT32 quorin_clear_vfta_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    for (UINT32 i = 0; i < hw->mac.vft_size; ++i)
        quorin_wr32(hw, QUORIN_VFTA0 + 4 * i, 0);
    // Each VLAN pool entry has two pool words, at 2i for pools 0 to 31 and 2i + 1 for pools 32 to
    // 63.
    for (UINT32 i = 0; i < QUORIN_VLVF_ENTRIES; ++i) {
        quorin_wr32(hw, QUORIN_VLVF0 + 4 * i, 0);
        quorin_wr32(hw, QUORIN_VLVFB0 + 4 * (2 * i), 0);
        quorin_wr32(hw, QUORIN_VLVFB0 + 4 * (2 * i + 1), 0);
    }
    return QUORIN_SUCCESS;
}

// Finds the pool-filter entry for a VLAN: a match if there is one, else a free entry. A negative
// result is an error code, so callers must check the sign before using it as an index.
INT32 quorin_find_vlvf_slot(quorin_hw* hw, UINT32 vlan, BOOLEAN vlvf_bypass) {
    if (vlan == 0)
        return 0;
    // The enable bit is part of the comparison, so an entry holding the same VLAN id without being
    // enabled does not match.
    const UINT32 wanted = vlan | QUORIN_VLVF_VIEN;
    INT32 first_empty = 0;
    // Runs from the top down and stops before entry 0, which is kept for VLAN 0. That is also why
    // 0 can stand for no free entry found.
    for (UINT32 index = QUORIN_VLVF_ENTRIES - 1; index > 0; --index) {
        const UINT32 entry = quorin_rd32(hw, QUORIN_VLVF0 + 4 * index);
        if (entry == wanted)
            return static_cast<INT32>(index);
        if (first_empty == 0 && entry == 0 && !vlvf_bypass)
            first_empty = static_cast<INT32>(index);
    }
    // With bypass set, no new entry may be taken, so a missing match is reported as lack of space.
    // quorin_set_vfta_generic expects this and carries on.
    if (vlvf_bypass)
        return QUORIN_ERR_NO_SPACE;
    if (first_empty == 0) {
        QUORIN_DEBUG("%s: No space in VLVF.\n\n", __func__);
        return QUORIN_ERR_NO_SPACE;
    }
    return first_empty;
}

INT32 quorin_set_vlvf_generic(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, UINT32* vfta_delta, UINT32 vfta,
                              BOOLEAN vlvf_bypass) {
    QUORIN_TRACE();
    if (vlan > 4095 || vind >= kMaxPools)
        return QUORIN_ERR_PARAM;
    // Without virtualization there are no pools to keep track of. vfta_delta stays as passed, so
    // the caller still updates the filter table.
    if ((quorin_rd32(hw, QUORIN_VT_CTL) & QUORIN_VT_CTL_VT_ENABLE) == 0)
        return QUORIN_SUCCESS;
    const INT32 index = quorin_find_vlvf_slot(hw, vlan, vlvf_bypass);
    if (index < 0)
        return index;
    const UINT32 entry = static_cast<UINT32>(index);
    // Entry 3 with pool 40 gives word 2 * 3 + 1 = 7 as the word to change and word 6 as the other
    // half.
    const UINT32 word_reg = QUORIN_VLVFB0 + 4 * (2 * entry + vind / 32);
    const UINT32 other_reg = QUORIN_VLVFB0 + 4 * (2 * entry + 1 - vind / 32);
    UINT32 bits = quorin_rd32(hw, word_reg);
    if (vlan_on) {
        bits |= 1u << (vind % 32);
    } else {
        bits &= ~(1u << (vind % 32));
        // The VLAN is unused when both halves are empty; checking just the changed word would drop
        // it while pools in the other half still need it.
        if (bits == 0 && quorin_rd32(hw, other_reg) == 0) {
            // The last pool left the VLAN: drop the filter entry too.
            if (vfta_delta != nullptr && *vfta_delta != 0)
                quorin_wr32(hw, QUORIN_VFTA0 + 4 * (vlan / 32), vfta);
            // The filter-table bit has been taken out before the entry goes, so the table does not
            // let the VLAN through while its pool entry is already gone.
            quorin_wr32(hw, QUORIN_VLVF0 + 4 * entry, 0);
            quorin_wr32(hw, word_reg, 0);
            return QUORIN_SUCCESS;
        }
        // Other pools still use the VLAN: the filter-table bit stays.
        if (vfta_delta != nullptr)
            *vfta_delta = 0;
    }
    // The pool word is written before the entry is enabled, so a new entry does not go live with
    // an incomplete pool set.
    quorin_wr32(hw, word_reg, bits);
    quorin_wr32(hw, QUORIN_VLVF0 + 4 * entry, QUORIN_VLVF_VIEN | vlan);
    return QUORIN_SUCCESS;
}

INT32 quorin_set_vfta_generic(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass) {
    QUORIN_TRACE();
    if (vlan > 4095 || vind >= kMaxPools)
        return QUORIN_ERR_PARAM;
    // VLAN 100 is bit 4 of table word 3.
    const UINT32 reg = QUORIN_VFTA0 + 4 * (vlan / 32);
    const UINT32 bit = 1u << (vlan % 32);
    UINT32 vfta = quorin_rd32(hw, reg);
    // delta holds the bit just when it really has to change. Switching on a VLAN that is already
    // on gives 0, and the XOR then leaves vfta as read.
    UINT32 delta = bit & (vlan_on ? ~vfta : vfta);
    vfta ^= delta;
    // Called before the table is written because it may zero delta, which happens when a pool
    // leaves a VLAN that others still use.
    const INT32 status = quorin_set_vlvf_generic(hw, vlan, vind, vlan_on, &delta, vfta, vlvf_bypass);
    // With bypass, a missing pool entry is not a failure and the filter table is still updated.
    // Bad arguments have been turned away above.
    if (status != QUORIN_SUCCESS && !vlvf_bypass)
        return status;
    if (delta != 0)
        quorin_wr32(hw, reg, vfta);
    return QUORIN_SUCCESS;
}

INT32 quorin_init_uta_tables_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    QUORIN_DEBUG("%s:  Clearing UTA\n", __func__);
    // 128 words of 32 bits, thus 4096 hash bits.
    for (UINT32 i = 0; i < 128; ++i)
        quorin_wr32(hw, QUORIN_UTA0 + 4 * i, 0);
    return QUORIN_SUCCESS;
}

namespace {

void set_spoof_bit(quorin_hw* hw, BOOLEAN enable, int vf, UINT32 extra_shift) {
    // The first generation is skipped, and a negative vf is turned away before the cast below
    // would make it a huge register index.
    if (hw->mac.type == quorin_mac_gesmaroEB || vf < 0)
        return;
    const UINT32 target = static_cast<UINT32>(vf);
    // One register serves eight functions, with the MAC bits in 0 to 7 and the VLAN bits in 8 to
    // 15. For vf 10 that is register 1, bit 2 for MAC and bit 10 for VLAN.
    const UINT32 reg = QUORIN_PFVFSPOOF0 + 4 * (target / 8);
    const UINT32 bit = 1u << (target % 8 + extra_shift);
    // Read, changed and written back because the register is shared with seven other functions and
    // with the other kind of check.
    UINT32 value = quorin_rd32(hw, reg);
    value = enable ? (value | bit) : (value & ~bit);
    quorin_wr32(hw, reg, value);
}

} // namespace

void quorin_set_mac_anti_spoofing(quorin_hw* hw, BOOLEAN enable, int vf) { set_spoof_bit(hw, enable, vf, 0); }

void quorin_set_vlan_anti_spoofing(quorin_hw* hw, BOOLEAN enable, int vf) { set_spoof_bit(hw, enable, vf, 8); }
