// The switch chip layer's operations common to both functions: the MAC
// type from the PCI identity, the operation tables' installation, the bus
// information from the PCI Express capability, the queue disable with its
// shared poll budget, start and stop, the host state, and the statistics
// arithmetic.
#include <cstring>

#include "os/os_i.h"
#include "plimsk_api.h"

namespace {

constexpr UINT16 kVendor = 0x8086;
// A "read again while it changes" loop gives up after this many rounds
// and keeps the last values: a register that never settles (a device
// gone, a queue changing hands without end) must not hang the caller.
constexpr int kSettleRounds = 10;

// Bits 4 to 9 hold the lane count, in the same place in the link capabilities and the link status
// word, so one helper serves both. A word of 0x0083 gives 0x80, hence x8, and SpeedOf reads 3 from
// its low four bits, hence 8000.
plimsk_bus_width WidthOf(UINT16 word) {
    switch (word & 0x3F0u) {
    case 0x10:
        return plimsk_bus_width_pcie_x1;
    case 0x20:
        return plimsk_bus_width_pcie_x2;
    case 0x40:
        return plimsk_bus_width_pcie_x4;
    case 0x80:
        return plimsk_bus_width_pcie_x8;
    default:
        return plimsk_bus_width_unknown;
    }
}

plimsk_bus_speed SpeedOf(UINT16 word) {
    switch (word & 0xFu) {
    case 1:
        return plimsk_bus_speed_2500;
    case 2:
        return plimsk_bus_speed_5000;
    case 3:
        return plimsk_bus_speed_8000;
    default:
        return plimsk_bus_speed_unknown;
    }
}

} // namespace

// An unknown vendor or device id returns -1 and leaves hw->mac.type as it was.
INT32 plimsk_set_mac_type(plimsk_hw* hw) {
    INT32 status = 0;
    if (hw->vendor_id != kVendor) {
        HuxMaskedDebugPrint(0x40, "%s: Unsupported vendor id: %x\n\n", __func__, hw->vendor_id);
        status = -1;
    } else {
        switch (hw->device_id) {
        case 0x15A4:
        case 0x15D0:
        case 0x15D5:
            hw->mac.type = plimsk_mac_pf;
            break;
        case 0x15A5:
            hw->mac.type = plimsk_mac_vf;
            break;
        default:
            HuxMaskedDebugPrint(0x40, "%s: Unsupported device id: %x\n\n", __func__, hw->device_id);
            status = -1;
            break;
        }
    }
    HuxMaskedDebugPrint(0x40, "%s: plimsk_set_mac_type found mac: %d, returns: %d\n", __func__,
                        static_cast<int>(hw->mac.type), static_cast<int>(status));
    return status;
}

INT32 plimsk_init_shared_code(plimsk_hw* hw) {
    hw->fpga = plimsk_read_reg(hw, PLIMSK_FPGA_VER) != 0 ? TRUE : FALSE;
    (void)plimsk_set_mac_type(hw);
    // The choice rests on hw->mac.type alone; a type that is neither PF nor VF has no operation
    // table and ends in -1.
    switch (hw->mac.type) {
    case plimsk_mac_pf:
        return plimsk_init_ops_pf(hw);
    case plimsk_mac_vf:
        return plimsk_init_ops_vf(hw);
    default:
        return -1;
    }
}

// Example: 02:11:22:33:44:55 gives low 0x33445500 and high 0xFF021122. The 0xFF byte keeps high
// nonzero for every address that is encoded, so a pair of zeros can only mean that there is none.
void plimsk_mac_encoding(const UINT8* m, UINT32* low, UINT32* high) {
    bool zero = true;
    for (int i = 0; i < 6; ++i)
        zero = zero && m[i] == 0;
    if (zero || (m[0] & 1u) != 0) {
        *low = *high = 0;
        return;
    }
    *low = static_cast<UINT32>(m[3]) << 24 | static_cast<UINT32>(m[4]) << 16 | static_cast<UINT32>(m[5]) << 8;
    *high = 0xFF000000u | static_cast<UINT32>(m[0]) << 16 | static_cast<UINT32>(m[1]) << 8 | m[2];
}

// The lowest bit of the first byte marks a group address, so broadcast counts as multicast too.
BOOLEAN plimsk_multicast_address(const UINT8* mac) { return (mac[0] & 1u) != 0 ? TRUE : FALSE; }

BOOLEAN plimsk_unicast_address(const UINT8* mac) {
    bool zero = true;
    for (int i = 0; i < 6; ++i)
        zero = zero && mac[i] == 0;
    return !zero && !plimsk_multicast_address(mac) ? TRUE : FALSE;
}

INT32 plimsk_mbx_send(plimsk_hw* hw, plimsk_mbx_info* mbx, const UINT32* msg) {
    if (mbx->ops.enqueue_tx == nullptr)
        return PLIMSK_NOT_IMPLEMENTED;
    return mbx->ops.enqueue_tx(hw, mbx, msg);
}

INT32 plimsk_init_ops_generic(plimsk_hw* hw) {
    // 0xFFFF stands for "no port map assigned"; plimsk_get_host_state_generic requests a map while
    // it finds this value.
    hw->mac.dglort_map = 0xFFFF;
    hw->mac.ops.get_bus_info = plimsk_get_bus_info_generic;
    return PLIMSK_SUCCESS;
}

INT32 plimsk_start_hw_generic(plimsk_hw* hw) {
    // From here on plimsk_get_host_state_generic takes a disabled queue 0 as a reason to request a
    // reset.
    hw->mac.tx_ready = TRUE;
    return PLIMSK_SUCCESS;
}

INT32 plimsk_stop_hw_generic(plimsk_hw* hw) { return plimsk_disable_queues_generic(hw, hw->mac.max_queues); }

INT32 plimsk_disable_queues_generic(plimsk_hw* hw, UINT16 count) {
    // Cleared before any queue is touched, so that the host state check does not take the queues
    // disabled below for a fault.
    hw->mac.tx_ready = FALSE;
    if (hw->hw_addr == nullptr)
        return PLIMSK_SUCCESS;
    for (UINT32 q = 0; q < count; ++q) {
        UINT32 tx = plimsk_read_reg(hw, PLIMSK_TXDCTL(q));
        // Clears bit 14 and keeps every other bit: 0x4123 becomes 0x0123.
        tx = (tx & ~0xFF00u) | ((tx & 0xFF00u) & 0xBF00u);
        plimsk_write_reg(hw, PLIMSK_TXDCTL(q), tx);
        plimsk_write_reg(hw, PLIMSK_RXQCTL(q), plimsk_read_reg(hw, PLIMSK_RXQCTL(q)) & ~PLIMSK_RXQCTL_ENABLE);
    }
    plimsk_write_flush(hw);
    plimsk_udelay(1);
    // One budget of 1000 polls for all the queues.
    int budget = 1000;
    // The budget is not refilled between queues, so a slow queue leaves fewer polls for those
    // after it. The poll that uses it up returns PLIMSK_ERR_REQUESTS_PENDING, and the remaining
    // queues are then not checked, though all were told to stop above.
    for (UINT32 q = 0; q < count; ++q) {
        for (;;) {
            const UINT32 tx = plimsk_read_reg(hw, PLIMSK_TXDCTL(q));
            const UINT32 rx = plimsk_read_reg(hw, PLIMSK_RXQCTL(q));
            // All ones is what a read from a vanished device returns; it counts as stopped, so a
            // removed adapter does not use up the budget.
            const bool tx_done = tx == 0xFFFFFFFFu || (tx & PLIMSK_TXDCTL_ENABLE) == 0;
            const bool rx_done = rx == 0xFFFFFFFFu || (rx & PLIMSK_RXQCTL_ENABLE) == 0;
            if (tx_done && rx_done)
                break;
            if (--budget <= 0)
                return PLIMSK_ERR_REQUESTS_PENDING;
            plimsk_udelay(1);
        }
    }
    return PLIMSK_SUCCESS;
}

// Fills bus_caps with what the device can do and bus with what the link runs at now. Codes outside
// the known ones become "unknown", and the call still succeeds.
INT32 plimsk_get_bus_info_generic(plimsk_hw* hw) {
    const UINT16 link_caps = plimsk_read_pci_cfg_word(hw, PLIMSK_PCIE_LINK_CAPS);
    hw->bus_caps.width = WidthOf(link_caps);
    hw->bus_caps.speed = SpeedOf(link_caps);
    switch (plimsk_read_pci_cfg_word(hw, PLIMSK_PCIE_DEVICE_CAPS) & 0x7u) {
    case 0:
        hw->bus_caps.payload = plimsk_bus_payload_128;
        break;
    case 1:
        hw->bus_caps.payload = plimsk_bus_payload_256;
        break;
    case 2:
        hw->bus_caps.payload = plimsk_bus_payload_512;
        break;
    default:
        hw->bus_caps.payload = plimsk_bus_payload_unknown;
        break;
    }
    const UINT16 link_status = plimsk_read_pci_cfg_word(hw, PLIMSK_PCIE_LINK_STATUS);
    hw->bus.width = WidthOf(link_status);
    hw->bus.speed = SpeedOf(link_status);
    // The same payload code as in the capabilities, but in bits 5 to 7: 0x2830 masks to 0x20, code
    // 1, hence 256.
    switch (plimsk_read_pci_cfg_word(hw, PLIMSK_PCIE_DEVICE_CONTROL) & 0xE0u) {
    case 0x00:
        hw->bus.payload = plimsk_bus_payload_128;
        break;
    case 0x20:
        hw->bus.payload = plimsk_bus_payload_256;
        break;
    case 0x40:
        hw->bus.payload = plimsk_bus_payload_512;
        break;
    default:
        hw->bus.payload = plimsk_bus_payload_unknown;
        break;
    }
    return PLIMSK_SUCCESS;
}

// mac.get_host_state means "still to be found out", and *host_ready is its inverse. Once it is
// FALSE, calls stay on the short path until queue 0 is disabled or the device vanishes. While it
// is TRUE, readiness needs three things in turn: no reset condition, a mailbox with room for 7
// words, and an assigned port map.
INT32 plimsk_get_host_state_generic(plimsk_hw* hw, BOOLEAN* host_ready) {
    plimsk_mac_info& mac = hw->mac;
    plimsk_mbx_info& mbx = hw->mbx;
    INT32 ret = PLIMSK_SUCCESS;
    const UINT32 txdctl = plimsk_read_reg(hw, PLIMSK_TXDCTL(0));
    if (mbx.ops.process != nullptr)
        (void)mbx.ops.process(hw, &mbx);
    const bool enabled = (txdctl & PLIMSK_TXDCTL_ENABLE) != 0;
    // Tested first because all ones has the enable bit set too and would otherwise pass for a
    // running queue.
    if (txdctl == 0xFFFFFFFFu) {
        // The device has gone.
        mac.get_host_state = TRUE;
    } else if (enabled && !mac.get_host_state) {
        // Ready, as it was.
    } else {
        if (!enabled)
            mac.get_host_state = TRUE;
        // Two cases call for a reset: the hardware was started but queue 0 is off, or the mailbox
        // timeout is 0, which plimsk_mbx_enqueue_tx sets when a message still does not fit after
        // all its retries.
        if ((mac.tx_ready && !enabled) || mbx.timeout == 0) {
            ret = PLIMSK_ERR_RESET_REQUESTED;
        } else if (mbx.ops.tx_ready == nullptr || !mbx.ops.tx_ready(&mbx, 7)) {
            // The mailbox cannot take a request yet.
        } else if (mac.dglort_map == 0xFFFF) {
            // The host stays not ready in this call even if the request succeeds; a later call
            // finds the map assigned and goes on.
            if (mac.ops.request_lport_map != nullptr)
                ret = mac.ops.request_lport_map(hw);
        } else {
            mac.get_host_state = FALSE;
        }
    }
    *host_ready = mac.get_host_state ? FALSE : TRUE;
    return ret;
}

UINT16 plimsk_get_pcie_msix_count_generic(plimsk_hw* hw) {
    // The field holds the table size less one: 0x01F means 32 vectors, and 0x7FF means 2048, which
    // is cut to 256.
    const UINT32 count = (plimsk_read_pci_cfg_word(hw, PLIMSK_PCIE_MSIX_CONTROL) & 0x7FFu) + 1u;
    return static_cast<UINT16>(count > 256 ? 256 : count);
}

// ---- statistics ----------------------------------------------------------------------------

void plimsk_update_hw_base_48b(plimsk_hw_stat* stat, UINT64 delta) {
    if (delta == 0)
        return;
    // The base wraps at 48 bits like the counter: 0xFFFFFFFFFFFF plus 2 is stored as 1.
    UINT64 base = (static_cast<UINT64>(stat->base_h) << 32 | stat->base_l) + delta;
    stat->base_l = static_cast<UINT32>(base);
    stat->base_h = static_cast<UINT32>(base >> 32) & 0xFFFFu;
}

// Returns the growth since the base and leaves the base alone; the caller advances it with
// plimsk_update_hw_base_48b. The high half is read on both sides of the low half, because a carry
// between the two reads would pair halves of different moments.
UINT64 plimsk_read_hw_stats_48b(plimsk_hw* hw, UINT32 reg, plimsk_hw_stat* stat) {
    UINT32 high = plimsk_read_reg(hw, reg + 1);
    UINT32 low = plimsk_read_reg(hw, reg);
    for (int round = 0; round < kSettleRounds; ++round) {
        const UINT32 again = plimsk_read_reg(hw, reg + 1);
        if (again == high)
            break;
        high = again;
        low = plimsk_read_reg(hw, reg);
    }
    const UINT64 value = static_cast<UINT64>(high) << 32 | low;
    const UINT64 base = static_cast<UINT64>(stat->base_h) << 32 | stat->base_l;
    // The mask makes the difference right across a wrap: base 0xFFFFFFFFFFF0 and value 0x10 give
    // 0x20.
    return (value - base) & 0xFFFFFFFFFFFFull;
}

UINT32 plimsk_read_hw_stats_32b(plimsk_hw* hw, UINT32 reg, plimsk_hw_stat* stat) {
    if (hw->hw_addr == nullptr) {
        // With no registers mapped, the zero clears the owner tag when stat is a queue's packet
        // counter, so the running update adds nothing to the totals.
        stat->base_h = 0;
        return 0;
    }
    // Unsigned subtraction survives one wrap: base 0xFFFFFFF0 and reading 0x10 give 0x20.
    return plimsk_read_reg(hw, reg) - stat->base_l;
}

// The tag, the low 7 bits of the queue's control register, tells whose traffic the counters hold.
// It is read before and after the counters, and they are read again if it changed in between. The
// growth is added to the totals only if the tag equals the one stored last time; the bases move in
// either case, so a new owner starts from the present reading.
void plimsk_update_hw_stats_tx_q(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT32 idx) {
    const UINT32 tag_reg = PLIMSK_TXQCTL(idx);
    UINT32 tag = plimsk_read_reg(hw, tag_reg);
    UINT32 packets = 0;
    UINT64 bytes = 0;
    for (int round = 0; round < kSettleRounds; ++round) {
        packets = plimsk_read_hw_stats_32b(hw, 0x8009u + 64u * idx, &q->tx_packets);
        bytes = packets != 0 ? plimsk_read_hw_stats_48b(hw, 0x800Au + 64u * idx, &q->tx_bytes) : 0;
        const UINT32 again = plimsk_read_reg(hw, tag_reg);
        const bool settled = ((again ^ tag) & 0x7Fu) == 0;
        tag = again;
        if (settled)
            break;
    }
    // Bit 31 keeps a real tag from ever being 0, the value that plimsk_unbind_hw_stats_q stores.
    tag = (tag & 0x7Fu) | 0x80000000u;
    if (tag == q->tx_packets.base_h) {
        q->tx_packets.count += packets;
        q->tx_bytes.count += bytes;
    }
    q->tx_packets.base_l += packets;
    plimsk_update_hw_base_48b(&q->tx_bytes, bytes);
    q->tx_packets.base_h = tag;
}

void plimsk_update_hw_stats_rx_q(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT32 idx) {
    const UINT32 tag_reg = PLIMSK_RXQCTL(idx);
    UINT32 tag = plimsk_read_reg(hw, tag_reg);
    UINT32 drops = 0, packets = 0;
    UINT64 bytes = 0;
    for (int round = 0; round < kSettleRounds; ++round) {
        drops = plimsk_read_hw_stats_32b(hw, 0x400Bu + 64u * idx, &q->rx_drops);
        packets = plimsk_read_hw_stats_32b(hw, 0x400Au + 64u * idx, &q->rx_packets);
        bytes = packets != 0 ? plimsk_read_hw_stats_48b(hw, 0x400Cu + 64u * idx, &q->rx_bytes) : 0;
        const UINT32 again = plimsk_read_reg(hw, tag_reg);
        const bool settled = ((again ^ tag) & 0x1FCu) == 0;
        tag = again;
        if (settled)
            break;
    }
    tag = (tag & 0x1FCu) | 0x80000000u;
    if (tag == q->rx_packets.base_h) {
        q->rx_drops.count += drops;
        q->rx_packets.count += packets;
        q->rx_bytes.count += bytes;
    }
    q->rx_drops.base_l += drops;
    q->rx_packets.base_l += packets;
    plimsk_update_hw_base_48b(&q->rx_bytes, bytes);
    q->rx_packets.base_h = tag;
}

// q is indexed by the absolute queue number, so it must point at the entry of queue 0, not of
// queue idx. Queues from PLIMSK_MAX_QUEUES on are skipped.
void plimsk_update_hw_stats_q(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT32 idx, UINT32 count) {
    for (UINT32 i = 0; i < count && idx + i < PLIMSK_MAX_QUEUES; ++i) {
        plimsk_update_hw_stats_tx_q(hw, &q[idx + i], idx + i);
        plimsk_update_hw_stats_rx_q(hw, &q[idx + i], idx + i);
    }
}

// Totals and bases stay. The next update finds no matching tag, so it only moves the bases and
// stores the tag; counting resumes with the update after that.
void plimsk_unbind_hw_stats_q(plimsk_hw_stats_q* q, UINT32 idx, UINT32 count) {
    for (UINT32 i = 0; i < count && idx + i < PLIMSK_MAX_QUEUES; ++i) {
        q[idx + i].rx_packets.base_h = 0;
        q[idx + i].tx_packets.base_h = 0;
    }
}
