// The switch chip layer's physical function: its MAC and SR-IOV operation
// tables with its mailbox to the switch manager, reset and initialisation,
// MAC address, statistics, VLAN table, faults and the bandwidth of a VF
// (the rest of the SR-IOV side is in plimsk_pf_iov.cpp, the messages to
// the switch manager and their answers in plimsk_pf_msg.cpp).
#include "plimsk_api.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace {

// Fills the PF's operation tables and implements the calls behind them as direct register reads
// and writes, with lasting results kept in plimsk_hw. Reset clears the queue maps and interrupt
// control and stops the queues before it resets the data path; initialisation then writes the
// maps, queue defaults and bus-dependent settings. Initialisation also sets max_queues, which
// bounds the per-queue statistics, and total_vfs, which caps a later VF assignment. The low seven
// bits of queue 0's TXQCTL tell the statistics code whether the queue's owner changed between
// readings.
constexpr UINT32 kGlobalCounters = 0x3800u; // eight 32-bit counters
// Bounds the retries while the owner of queue 0 keeps changing; after the tenth round the last
// readings are used as they are.
constexpr int kSettleRounds = 10;

} // namespace

// The generic setup runs first, so whatever it stores in the tables gives way to the assignments
// below. Its status is dropped; the caller gets only that of the mailbox setup.
INT32 plimsk_init_ops_pf(plimsk_hw* hw) {
    (void)plimsk_init_ops_generic(hw);
    plimsk_mac_ops& ops = hw->mac.ops;
    ops.reset_hw = plimsk_reset_hw_pf;
    ops.init_hw = plimsk_init_hw_pf;
    ops.start_hw = plimsk_start_hw_generic;
    ops.stop_hw = plimsk_stop_hw_generic;
    ops.get_bus_info = plimsk_get_bus_info_generic;
    ops.get_host_state = plimsk_get_host_state_pf;
    ops.request_lport_map = plimsk_request_lport_map_pf;
    ops.is_slot_appropriate = plimsk_is_slot_appropriate_pf;
    ops.update_vlan = plimsk_update_vlan_pf;
    ops.read_mac_addr = plimsk_read_mac_addr_pf;
    ops.update_uc_addr = plimsk_update_uc_addr_pf;
    ops.update_mc_addr = plimsk_update_mc_addr_pf;
    ops.update_xcast_mode = plimsk_update_xcast_mode_pf;
    ops.update_lport_state = plimsk_update_lport_state_pf;
    ops.update_hw_stats = plimsk_update_hw_stats_pf;
    ops.rebind_hw_stats = plimsk_rebind_hw_stats_pf;
    ops.set_dma_mask = plimsk_set_dma_mask_pf;
    ops.get_fault = plimsk_get_fault_pf;
    ops.update_int_moderator = plimsk_update_int_moderator_pf;
    ops.configure_dglort_map = plimsk_configure_dglort_map_pf;
    plimsk_iov_ops& iov = hw->iov.ops;
    iov.assign_resources = plimsk_iov_assign_resources_pf;
    iov.configure_tc = plimsk_iov_configure_tc_pf;
    iov.assign_int_moderator = plimsk_iov_assign_int_moderator_pf;
    iov.assign_default_mac_vlan = plimsk_iov_assign_default_mac_vlan_pf;
    iov.reset_resources = plimsk_iov_reset_resources_pf;
    iov.set_lport = plimsk_iov_set_lport_pf;
    iov.reset_lport = plimsk_iov_reset_lport_pf;
    iov.update_stats = plimsk_iov_update_stats_pf;
    hw->mac.max_msix_vectors = plimsk_get_pcie_msix_count_generic(hw);
    return plimsk_sm_mbx_init(hw, &hw->mbx, plimsk_msg_data_pf);
}

INT32 plimsk_reset_hw_pf(plimsk_hw* hw) {
    plimsk_write_reg(hw, 7, 0x55555555u);
    plimsk_write_reg(hw, PLIMSK_ITR_BASE, 0);
    plimsk_write_reg(hw, PLIMSK_INT_CTRL, 0);
    // A slot holds a queue number, so zeroing both register ranges leaves no slot leading to a VF
    // queue while the queues are being stopped.
    for (UINT32 reg = 0x2800; reg <= 0x2FFF; ++reg)
        plimsk_write_reg(hw, reg, 0);
    for (UINT32 reg = 0x3000; reg <= 0x37FF; ++reg)
        plimsk_write_reg(hw, reg, 0);
    // 256 takes in the VFs' queues as well as the PF's own 128.
    const INT32 disabled = plimsk_disable_queues_generic(hw, 256);
    // Requests still pending do not stop the reset: they are counted, and the DMA check is
    // skipped. Any other failure returns before the reset bit is written.
    if (disabled == PLIMSK_ERR_REQUESTS_PENDING)
        ++hw->mac.reset_while_pending;
    else if (disabled != PLIMSK_SUCCESS)
        return disabled;
    else if ((plimsk_read_reg(hw, PLIMSK_DMA_CTRL) & PLIMSK_DMA_CTRL_PENDING) != 0)
        return PLIMSK_ERR_DMA_PENDING;
    plimsk_write_reg(hw, PLIMSK_DMA_CTRL, PLIMSK_DMA_CTRL_RESET);
    // Pushes the posted write out to the device, so that the delay is counted from the reset
    // itself.
    plimsk_write_flush(hw);
    plimsk_udelay(1000);
    plimsk_write_reg(hw, PLIMSK_GMBX, 0x600);
    return (plimsk_read_reg(hw, PLIMSK_IP) & PLIMSK_IP_RESET_DONE) != 0 ? PLIMSK_SUCCESS : PLIMSK_ERR_RESET_FAILED;
}

INT32 plimsk_init_hw_pf(plimsk_hw* hw) {
    plimsk_write_reg(hw, PLIMSK_DGLORTDEC(0), 0);
    plimsk_write_reg(hw, PLIMSK_DGLORTMAP(0), 0);
    // With the mask in the high half and the glort in the low half, 0 in entry 0 matches every
    // glort, while 0xFFFF has mask 0 and base 0xFFFF and so matches none.
    for (UINT32 i = 1; i < 8; ++i)
        plimsk_write_reg(hw, PLIMSK_DGLORTMAP(i), 0xFFFF);
    plimsk_write_reg(hw, PLIMSK_ITR_BASE, 0);
    plimsk_write_reg(hw, PLIMSK_INT_MAP, 0);
    for (UINT32 k = 0; k <= 254; ++k)
        plimsk_write_reg(hw, PLIMSK_ITR2(k), k);
    // Written after the moderator registers; plimsk_update_int_moderator_pf keeps the same order,
    // with 0 here before its changes and 0x400 after them.
    plimsk_write_reg(hw, PLIMSK_INT_CTRL, 0x400);
    for (UINT32 q = 0; q < 256; ++q) {
        // The largest offset, 8 x 255 = 0x7F8, stays clear of the bits in 0x50000.
        plimsk_write_reg(hw, PLIMSK_TQDLOC(q), 0x50000u | (8u * q));
        // The default VLAN goes in from bit 16: VLAN 5 gives 0x1005003F.
        plimsk_write_reg(hw, PLIMSK_TXQCTL(q), static_cast<UINT32>(hw->mac.default_vid) << 16 | 0x1000003Fu);
        plimsk_write_reg(hw, PLIMSK_TPH_TXCTRL(q), 0x2A20);
        plimsk_write_reg(hw, PLIMSK_TPH_RXCTRL(q), 0xA220);
    }
    UINT32 dma = 0x8111;
    // itr_scale is kept because the SR-IOV side later writes it, shifted left by 9, to TDLEN of a
    // VF's queues. An unlisted speed gets the scale of 8000 and the plain DMA word.
    switch (hw->bus.speed) {
    case plimsk_bus_speed_5000:
        hw->mac.itr_scale = 1;
        dma = 0x04008111;
        break;
    case plimsk_bus_speed_8000:
        hw->mac.itr_scale = 0;
        dma = 0x04808111;
        break;
    case plimsk_bus_speed_2500:
        hw->mac.itr_scale = 2;
        dma = 0x03808111;
        break;
    default:
        hw->mac.itr_scale = 0;
        break;
    }
    plimsk_write_reg(hw, 0x20C5, 0x300FF6);
    plimsk_write_reg(hw, 0x20C6, 0x39);
    plimsk_write_reg(hw, PLIMSK_DMA_CTRL, dma);
    hw->mac.max_queues = 128;
    // Without ARI a PCIe device has at most 8 functions, which leaves 7 beside the PF.
    hw->iov.total_vfs = plimsk_is_ari_hierarchy_pf(hw) ? 64 : 7;
    return PLIMSK_SUCCESS;
}

// The address is split over two registers, each with a filler byte that must read 0xFF. High
// 0x001122FF and low 0xFF334455 give 00 11 22 33 44 55. On failure the stored addresses stay
// unchanged.
INT32 plimsk_read_mac_addr_pf(plimsk_hw* hw) {
    if (hw->fpga) {
        plimsk_write_reg(hw, PLIMSK_SM_MAC_HIGH, 0xDEADFF);
        plimsk_write_reg(hw, PLIMSK_SM_MAC_LOW, 0xFFBEEFFF);
    }
    const UINT32 high = plimsk_read_reg(hw, PLIMSK_SM_MAC_HIGH);
    if ((high & 0xFFu) != 0xFFu)
        return PLIMSK_ERR_INVALID_MAC_ADDR;
    const UINT32 low = plimsk_read_reg(hw, PLIMSK_SM_MAC_LOW);
    if ((low >> 24) != 0xFFu)
        return PLIMSK_ERR_INVALID_MAC_ADDR;
    const UINT8 mac[6] = {static_cast<UINT8>(high >> 24), static_cast<UINT8>(high >> 16), static_cast<UINT8>(high >> 8),
                          static_cast<UINT8>(low >> 16),  static_cast<UINT8>(low >> 8),   static_cast<UINT8>(low)};
    for (int i = 0; i < 6; ++i)
        hw->mac.addr[i] = hw->mac.perm_addr[i] = mac[i];
    return PLIMSK_SUCCESS;
}

void plimsk_update_hw_stats_pf(plimsk_hw* hw, plimsk_hw_stats* stats) {
    plimsk_hw_stat* global[8] = {
        &stats->timeout,       &stats->ur,         &stats->ca, &stats->um, &stats->xec, &stats->vlan_drop,
        &stats->loopback_drop, &stats->nodesc_drop};
    UINT32 tag = plimsk_read_reg(hw, PLIMSK_TXQCTL(0));
    UINT32 deltas[8] = {};
    for (int round = 0; round < kSettleRounds; ++round) {
        // Each round overwrites the deltas, and the bases move only after the loop, so a repeated
        // round counts nothing twice.
        for (UINT32 i = 0; i < 8; ++i)
            deltas[i] = plimsk_read_hw_stats_32b(hw, kGlobalCounters + i, global[i]);
        const UINT32 again = plimsk_read_reg(hw, PLIMSK_TXQCTL(0));
        const bool settled = ((again ^ tag) & 0x7Fu) == 0;
        tag = again;
        if (settled)
            break;
    }
    // Bit 31 keeps a real tag from ever equalling 0, the value a rebind leaves in base_h.
    tag = (tag & 0x7Fu) | 0x80000000u;
    // The timeout counter's base_h holds the tag of the previous update. If the owner differs, the
    // deltas are left out of the counts but still move the bases, so the next update starts from
    // here.
    const bool owner = tag == stats->timeout.base_h;
    for (UINT32 i = 0; i < 8; ++i) {
        if (owner)
            global[i]->count += deltas[i];
        global[i]->base_l += deltas[i];
    }
    stats->timeout.base_h = tag;
    plimsk_update_hw_stats_q(hw, stats->q, 0, hw->mac.max_queues);
}

// Clearing base_h makes the update below take new bases without adding to the global counts.
void plimsk_rebind_hw_stats_pf(plimsk_hw* hw, plimsk_hw_stats* stats) {
    plimsk_hw_stat* global[8] = {
        &stats->timeout,       &stats->ur,         &stats->ca, &stats->um, &stats->xec, &stats->vlan_drop,
        &stats->loopback_drop, &stats->nodesc_drop};
    for (plimsk_hw_stat* stat : global)
        stat->base_h = 0;
    plimsk_unbind_hw_stats_q(stats->q, 0, hw->mac.max_queues);
    plimsk_update_hw_stats_pf(hw, stats);
}

BOOLEAN plimsk_is_slot_appropriate_pf(plimsk_hw* hw) {
    return hw->bus.speed == hw->bus_caps.speed && hw->bus.width == hw->bus_caps.width ? TRUE : FALSE;
}

void plimsk_set_dma_mask_pf(plimsk_hw* hw, UINT64 mask) {
    // Only the upper 32 bits of the mask reach the device.
    plimsk_write_reg(hw, 0x381C, static_cast<UINT32>(mask >> 32));
}

// The type doubles as the address of a four-register record: address low, address high, specinfo,
// flags. PLIMSK_ERR_PARAM also means that no fault is recorded, with *fault left untouched.
INT32 plimsk_get_fault_pf(plimsk_hw* hw, int type, plimsk_fault* fault) {
    if (type != 0x8 && type != 0x10 && type != 0x1C)
        return PLIMSK_ERR_PARAM;
    const UINT32 reg = static_cast<UINT32>(type);
    const UINT32 flags = plimsk_read_reg(hw, reg + 3);
    if ((flags & 0x8000u) == 0)
        return PLIMSK_ERR_PARAM;
    fault->address = static_cast<UINT64>(plimsk_read_reg(hw, reg + 1)) << 32 | plimsk_read_reg(hw, reg);
    fault->specinfo = plimsk_read_reg(hw, reg + 2);
    // Acknowledged only once the address and specinfo have been read.
    plimsk_write_reg(hw, reg + 3, 0x8000);
    // 0 is the PF and VF n is n + 1: flags 0x8205 give function 3 and type 5.
    fault->func = (flags & 0x4000u) != 0 ? 0 : static_cast<UINT8>(((flags >> 8) & 0x3Fu) + 1);
    fault->type = static_cast<UINT8>(flags);
    return PLIMSK_SUCCESS;
}

// With dglort_map 0xFF004000, glort 0x4012 is valid and 0x4112 is not.
BOOLEAN plimsk_glort_valid_pf(plimsk_hw* hw, UINT16 glort) {
    const UINT16 mask = static_cast<UINT16>(hw->mac.dglort_map >> 16);
    const UINT16 base = static_cast<UINT16>(hw->mac.dglort_map);
    return (glort & mask) == base ? TRUE : FALSE;
}

BOOLEAN plimsk_is_ari_hierarchy_pf(plimsk_hw* hw) {
    return (plimsk_read_pci_cfg_word(hw, PLIMSK_PCIE_ARI) & 0x10u) != 0 ? TRUE : FALSE;
}

// The low half of vid is the first VLAN, the high half how many more follow it. Bit 15 is
// tolerated because the VF request handler leaves its remove mark there; only set decides the
// direction.
INT32 plimsk_update_vlan_pf(plimsk_hw* hw, UINT32 vid, UINT8 vsi, BOOLEAN set) {
    if (vsi > 64 || vid > 0x0FFFFFFFu || (vid & 0x7FFFu) > 4095)
        return PLIMSK_ERR_PARAM;
    const UINT32 first = vid & 0xFFFu;
    const UINT32 last = first + ((vid >> 16) & 0xFFFu);
    // A range that runs past VLAN 4095 would reach the next VSI's table.
    if (last > 4095)
        return PLIMSK_ERR_PARAM;
    UINT32 reg = 0x14000u + 128u * vsi + first / 32u;
    UINT32 bits = 0;
    for (UINT32 v = first; v <= last; ++v) {
        bits |= 1u << (v % 32u);
        // Bits are gathered per 32-VLAN register and written at its end. For vid 0x0003001E, VLANs
        // 30 to 33, that is bits 30-31 of one register and bits 0-1 of the next.
        if (v % 32u == 31u || v == last) {
            const UINT32 value = plimsk_read_reg(hw, reg);
            const UINT32 updated = set ? (value | bits) : (value & ~bits);
            if (updated != value)
                plimsk_write_reg(hw, reg, updated);
            ++reg;
            bits = 0;
        }
    }
    return PLIMSK_SUCCESS;
}

// A rate of 0 means the full credit of 0xFFFF. plimsk_iov_reset_resources_pf overwrites these
// three registers, so the rate has to be applied again after it.
INT32 plimsk_iov_configure_tc_pf(plimsk_hw* hw, UINT16 vf, int rate) {
    if (vf >= hw->iov.num_vfs)
        return PLIMSK_ERR_PARAM;
    UINT32 interval = hw->bus.speed == plimsk_bus_speed_2500   ? 0x20000u
                      : hw->bus.speed == plimsk_bus_speed_5000 ? 0x40000u
                                                               : 0x80000u;
    UINT32 credit = 0xFFFF;
    if (rate != 0) {
        if (rate < 1 || rate > 100000)
            return PLIMSK_ERR_PARAM;
        credit = static_cast<UINT32>(rate) * 128u / 125u;
        // Both branches keep the same ratio of credit to interval: 1000 gives 1024 over a doubled
        // interval, 10000 gives 5120 over the plain one. Halving also keeps the credit within 16
        // bits, below the interval bits: 100000 gives 51200, not 102400.
        if (rate >= 4000) {
            credit /= 2;
        } else {
            interval <<= 1;
            if (hw->fpga)
                credit *= 5;
        }
    }
    plimsk_write_reg(hw, 0x2080u + vf, interval | credit);
    plimsk_write_reg(hw, 0x2040u + vf, 0x10000);
    plimsk_write_reg(hw, 0x2000u + vf, 0x10000);
    return PLIMSK_SUCCESS;
}
