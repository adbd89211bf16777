// The switch chip layer's physical function, SR-IOV side: the division of
// queues, interrupt vectors and bandwidth among virtual functions, a VF's
// default address and VLAN, its reset, its logical port and its queue
// statistics, the PF's interrupt moderator and the DGLORT decoder, and the
// handlers of a VF's requests on its mailbox (interrupt vectors, VLAN and
// addresses, multicast mode and port state), which the PF passes on to the
// switch manager for the VF's logical port.
//
// Pools: with more than 32 pools a VF has 2 queues and 8 vectors, more than
// 16: 4 and 16, more than 8: 8 and 32, else 16 and 32. VF v's first queue
// is 256 + queues per pool x (v - num_vfs): the VFs sit below queue 256,
// the last one highest. Its first vector is 256 + v x vectors per pool.
// Map slot n is the pair of queue-map registers 0x2800 + n and 0x3000 + n,
// which always hold the same value; each VF owns 256 slots with up to 8
// VFs, else 32.
#include <cstddef>
#include <cstring>

#include "plimsk_api.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace {

constexpr UINT32 kMapLow = 0x2800, kMapHigh = 0x3000, kMapSlots = 2048;
constexpr UINT32 kRateInterval = 0x2080, kRateShaper = 0x2040, kRateLimit = 0x2000;
constexpr UINT32 kVfMailboxes = 0x18000;
constexpr UINT32 kVfResetMask = 0x18846;
constexpr UINT32 kVectorMask = 0x11003; // + 4v: a vector's mask register
constexpr UINT32 kVectorLink = 0x12800; // + 2v: the vector a vector links to
constexpr UINT32 kVectors = 768;
constexpr UINT32 kTxVlanBits = 0x0FFF0000u;

UINT16 QueuesPerPool(const plimsk_hw* hw) {
    const UINT16 pools = hw->iov.num_pools;
    return pools > 32 ? 2 : pools > 16 ? 4 : pools > 8 ? 8 : 16;
}

UINT16 VectorsPerPool(const plimsk_hw* hw) {
    const UINT16 pools = hw->iov.num_pools;
    return pools > 32 ? 8 : pools > 16 ? 16 : 32;
}

UINT16 FirstQueue(const plimsk_hw* hw, UINT16 vf) {
    return static_cast<UINT16>(256 + QueuesPerPool(hw) * (static_cast<int>(vf) - hw->iov.num_vfs));
}

UINT32 FirstVector(const plimsk_hw* hw, UINT16 vf) { return 256u + vf * static_cast<UINT32>(VectorsPerPool(hw)); }

UINT32 SlotsPerVf(const plimsk_hw* hw) { return hw->iov.num_vfs <= 8 ? 256u : 32u; }

void SetMapSlot(plimsk_hw* hw, UINT32 slot, UINT32 value) {
    plimsk_write_reg(hw, kMapLow + slot, value);
    plimsk_write_reg(hw, kMapHigh + slot, value);
}

// The register that links to a VF's first vector: 0x12800 for the last VF,
// else the link of the next VF's first vector.
UINT32 LinkToVf(const plimsk_hw* hw, UINT16 vf) {
    return vf + 1u >= hw->iov.num_vfs ? kVectorLink : kVectorLink + 2u * FirstVector(hw, static_cast<UINT16>(vf + 1));
}

// The highest vector from `last` down to `first` whose mask reads 0;
// `first` when none does.
UINT32 HighestUnmasked(plimsk_hw* hw, UINT32 last, UINT32 first) {
    for (UINT32 v = last; v > first; --v)
        if (plimsk_read_reg(hw, kVectorMask + 4u * v) == 0)
            return v;
    return first;
}

} // namespace

void plimsk_update_int_moderator_pf(plimsk_hw* hw) {
    plimsk_write_reg(hw, PLIMSK_INT_CTRL, 0);
    const UINT32 v = HighestUnmasked(hw, 255, 0);
    plimsk_write_reg(hw, PLIMSK_INT_MAP, v);
    if (hw->iov.num_vfs == 0)
        plimsk_write_reg(hw, PLIMSK_ITR_BASE, v);
    plimsk_write_reg(hw, PLIMSK_INT_CTRL, 0x400);
}

// Decoder register 56 + idx, as this layer lays it out: queue_b in bits
// 0-7, rss_l 8-10, pc_l 11-12, vsi_l 13-15, vsi_b 16-22, queue_l 24-27,
// inner RSS bit 28. Map register 48 + idx: the first glort in the low half,
// the mask that keeps the glorts' common bits in the high half. The queues
// of the entry (1 << queue_l from queue_b, below 256) get the glort of
// their VSI and priority class (one per RSS set) in 0x800D and 0x400E, and
// their priority class in bits 7-9 of 0x8007.
INT32 plimsk_configure_dglort_map_pf(plimsk_hw* hw, plimsk_dglort_cfg* dglort) {
    if (dglort == nullptr || dglort->idx > 7 || dglort->rss_l > 7 || dglort->pc_l > 3 || dglort->vsi_l > 6 ||
        dglort->vsi_b > 64 || dglort->queue_l > 8 || dglort->queue_b >= 256)
        return PLIMSK_ERR_PARAM;
    const UINT32 queues = 1u << dglort->queue_l;
    for (UINT32 i = 0; i < queues && dglort->queue_b + i < 256; ++i) {
        const UINT32 q = dglort->queue_b + i;
        const UINT32 set = i >> dglort->rss_l;
        const UINT32 glort = (dglort->glort + set) & 0xFFFFu;
        const UINT32 pc = set & ((1u << dglort->pc_l) - 1u);
        plimsk_write_reg(hw, 0x800Du + 64u * q, glort);
        plimsk_write_reg(hw, 0x400Eu + 64u * q, glort);
        plimsk_write_reg(hw, PLIMSK_TXQCTL(q), (plimsk_read_reg(hw, PLIMSK_TXQCTL(q)) & ~0x380u) | pc << 7);
    }
    const UINT32 decoder = dglort->queue_b | static_cast<UINT32>(dglort->rss_l) << 8 |
                           static_cast<UINT32>(dglort->pc_l) << 11 | static_cast<UINT32>(dglort->vsi_l) << 13 |
                           static_cast<UINT32>(dglort->vsi_b) << 16 | static_cast<UINT32>(dglort->queue_l) << 24 |
                           (dglort->inner_rss != 0 ? 1u << 28 : 0u);
    const UINT32 span = dglort->vsi_l + dglort->pc_l;
    const UINT32 mask = (0xFFFFu << span) & 0xFFFFu;
    plimsk_write_reg(hw, PLIMSK_DGLORTDEC(dglort->idx), decoder);
    plimsk_write_reg(hw, PLIMSK_DGLORTMAP(dglort->idx), mask << 16 | (dglort->glort & mask));
    return PLIMSK_SUCCESS;
}

INT32 plimsk_iov_assign_resources_pf(plimsk_hw* hw, UINT16 num_vfs, UINT16 num_pools) {
    if (num_pools > 64 || num_pools < num_vfs || num_vfs > hw->iov.total_vfs)
        return PLIMSK_ERR_PARAM;
    hw->iov.num_vfs = num_vfs;
    hw->iov.num_pools = num_pools;
    for (UINT32 i = 0; i < num_vfs; ++i) {
        plimsk_write_reg(hw, kRateShaper + i, 0);
        plimsk_write_reg(hw, kRateInterval + i, 0);
        plimsk_write_reg(hw, kRateLimit + i, 0x1FFFFF);
    }
    for (UINT32 reg = kVfMailboxes; reg < kVfMailboxes + 16u * num_vfs; ++reg)
        plimsk_write_reg(hw, reg, 0);
    plimsk_write_reg(hw, kVfResetMask, 0xFFFFFFFFu);
    plimsk_write_reg(hw, kVfResetMask + 1, 0xFFFFFFFFu);
    const UINT32 vid = static_cast<UINT32>(hw->mac.default_vid) << 16;
    for (UINT32 q = 128; q < FirstQueue(hw, 0); ++q) {
        plimsk_write_reg(hw, PLIMSK_TXDCTL(q), 0);
        plimsk_write_reg(hw, PLIMSK_TXQCTL(q), vid | 0x1000003Fu);
        plimsk_write_reg(hw, PLIMSK_RXQCTL(q), 0xFC);
    }
    const UINT32 vectors = VectorsPerPool(hw);
    for (UINT32 i = 257; i < kVectors; ++i)
        plimsk_write_reg(hw, kVectorLink + 2u * i, (i & (vectors - 1u)) != 0 ? i - 1u : i - vectors);
    if (num_vfs != 0)
        plimsk_write_reg(hw, kVectorLink, FirstVector(hw, static_cast<UINT16>(num_vfs - 1)));
    const UINT32 per_vf = SlotsPerVf(hw);
    UINT32 slot = 0;
    for (UINT16 k = 0; k < num_vfs; ++k) {
        const UINT32 first = FirstQueue(hw, k);
        for (UINT32 i = 0; i < QueuesPerPool(hw); ++i) {
            const UINT32 q = first + i;
            plimsk_write_reg(hw, PLIMSK_TXDCTL(q), 0);
            plimsk_write_reg(hw, PLIMSK_TXQCTL(q), k | static_cast<UINT32>(k) << 10 | vid | 0x40u);
            plimsk_write_reg(hw, 0x4007u + 64u * q, 0x201);
            if (k < 64)
                plimsk_write_reg(hw, PLIMSK_RXQCTL(q), 0x100u | static_cast<UINT32>(k) << 2);
            SetMapSlot(hw, slot++, q);
        }
        for (UINT32 i = QueuesPerPool(hw); i < per_vf; ++i)
            SetMapSlot(hw, slot++, first);
    }
    if (num_vfs == 0)
        SetMapSlot(hw, slot++, 0);
    for (; slot < kMapSlots; ++slot)
        SetMapSlot(hw, slot, 0);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_iov_assign_int_moderator_pf(plimsk_hw* hw, UINT16 vf) {
    if (vf >= hw->iov.num_vfs)
        return PLIMSK_ERR_PARAM;
    const UINT32 first = FirstVector(hw, vf);
    const UINT32 v = HighestUnmasked(hw, first + VectorsPerPool(hw) - 1u, first);
    plimsk_write_reg(hw, LinkToVf(hw, vf), v);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_iov_assign_default_mac_vlan_pf(plimsk_hw* hw, plimsk_vf_info* vf_info) {
    if (vf_info == nullptr || vf_info->vf_idx >= hw->iov.num_vfs)
        return PLIMSK_ERR_PARAM;
    const UINT16 vf = vf_info->vf_idx;
    const UINT32 queue = FirstQueue(hw, vf);
    const UINT32 first_slot = vf * SlotsPerVf(hw);
    SetMapSlot(hw, first_slot, 0);
    plimsk_write_reg(hw, PLIMSK_TXDCTL(queue), 0);
    const UINT32 vlan = vf_info->pf_vid != 0 ? (vf_info->pf_vid | 0x8000u) : vf_info->sw_vid;
    // The VF is told its address and VLAN (a PF VLAN marked as forced).
    UINT32 msg[4];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_MAC_VLAN);
    (void)plimsk_tlv_attr_put_mac_vlan(msg, PLIMSK_MAC_VLAN_ATTR_DEFAULT, vf_info->mac, static_cast<UINT16>(vlan));
    (void)plimsk_mbx_send(hw, &vf_info->mbx, msg);
    INT32 status = PLIMSK_ERR_DMA_PENDING;
    for (int read = 0; read < 11; ++read) {
        if ((plimsk_read_reg(hw, PLIMSK_TXDCTL(queue)) & PLIMSK_TXDCTL_ENABLE) == 0) {
            UINT32 low = 0, high = 0;
            plimsk_mac_encoding(vf_info->mac, &low, &high);
            plimsk_write_reg(hw, PLIMSK_TDBAL(queue), low);
            plimsk_write_reg(hw, PLIMSK_TDBAH(queue), high);
            plimsk_write_reg(hw, PLIMSK_TDLEN(queue), static_cast<UINT32>(hw->mac.itr_scale) << 9);
            status = PLIMSK_SUCCESS;
            break;
        }
        plimsk_udelay(100);
    }
    for (UINT32 i = 0; i < QueuesPerPool(hw); ++i)
        plimsk_write_reg(hw, PLIMSK_TXQCTL(queue + i),
                         vf | 0x40u | static_cast<UINT32>(vf) << 10 | ((vlan << 16) & kTxVlanBits));
    SetMapSlot(hw, first_slot, queue);
    return status;
}

INT32 plimsk_iov_reset_resources_pf(plimsk_hw* hw, plimsk_vf_info* vf_info) {
    if (vf_info == nullptr || vf_info->vf_idx >= hw->iov.num_vfs)
        return PLIMSK_ERR_PARAM;
    const UINT16 vf = vf_info->vf_idx;
    const UINT32 queue = FirstQueue(hw, vf);
    const UINT32 qpp = QueuesPerPool(hw);
    const UINT32 first_slot = vf * SlotsPerVf(hw);
    plimsk_write_reg(hw, kVfResetMask + vf / 32u, 1u << (vf % 32u));
    vf_info->mbx.timeout = 0;
    if (vf_info->mbx.ops.disconnect != nullptr)
        vf_info->mbx.ops.disconnect(hw, &vf_info->mbx);
    for (UINT32 i = 0; i < SlotsPerVf(hw); ++i)
        SetMapSlot(hw, first_slot + i, 0);
    const UINT32 vlan = vf_info->pf_vid != 0 ? vf_info->pf_vid : vf_info->sw_vid;
    for (UINT32 i = 0; i < qpp; ++i) {
        const UINT32 q = queue + i;
        plimsk_write_reg(hw, PLIMSK_TXDCTL(q), 0);
        plimsk_write_reg(hw, PLIMSK_TXQCTL(q), vf | 0x40u | static_cast<UINT32>(vf) << 10 | vlan << 16);
        plimsk_write_reg(hw, 0x4007u + 64u * q, 0x201);
        plimsk_write_reg(hw, PLIMSK_RXQCTL(q), ((static_cast<UINT32>(vf) >> 6 | 1u) << 8) | ((4u * vf) & 0xFFu));
    }
    plimsk_write_reg(hw, kRateShaper + vf, 0);
    plimsk_write_reg(hw, kRateInterval + vf, 0);
    plimsk_write_reg(hw, kRateLimit + vf, 0x1FFFFF);
    if (vf == 0)
        plimsk_update_int_moderator_pf(hw);
    else
        (void)plimsk_iov_assign_int_moderator_pf(hw, static_cast<UINT16>(vf - 1));
    const UINT32 first_vector = FirstVector(hw, vf);
    plimsk_write_reg(hw, LinkToVf(hw, vf), first_vector);
    for (UINT32 j = first_vector + 1; j < first_vector + VectorsPerPool(hw); ++j)
        plimsk_write_reg(hw, kVectorLink + 2u * j, j - 1u);
    for (UINT32 i = 0; i < 16; ++i)
        plimsk_write_reg(hw, kVfMailboxes + 16u * vf + i, 0);
    const UINT32 vsi = vf_info->vsi;
    for (UINT32 i = 0; i < 128; ++i)
        plimsk_write_reg(hw, 0x14000u + 128u * vsi + i, 0);
    for (UINT32 i = 0; i < 32; ++i)
        plimsk_write_reg(hw, 0x1000u + 32u * vsi + i, 0);
    for (UINT32 i = 0; i < 10; ++i)
        plimsk_write_reg(hw, 0x800u + 16u * vsi + i, 0);
    plimsk_write_reg(hw, 0x2100u + vsi, 0);
    UINT32 low = 0, high = 0;
    plimsk_mac_encoding(vf_info->mac, &low, &high);
    for (UINT32 i = qpp; i-- > 0;) {
        const UINT32 q = queue + i;
        plimsk_write_reg(hw, PLIMSK_TDBAL(q), low);
        plimsk_write_reg(hw, PLIMSK_TDBAH(q), high);
        plimsk_write_reg(hw, PLIMSK_TDLEN(q), static_cast<UINT32>(hw->mac.itr_scale) << 9);
        SetMapSlot(hw, first_slot + i, q);
    }
    for (UINT32 i = qpp; i < SlotsPerVf(hw); ++i)
        SetMapSlot(hw, first_slot + i, queue);
    return PLIMSK_SUCCESS;
}

INT32 plimsk_iov_set_lport_pf(plimsk_hw* hw, plimsk_vf_info* vf_info, UINT16 lport_idx, UINT8 flags) {
    const UINT16 glort = static_cast<UINT16>((hw->mac.dglort_map & 0xFFFFu) + lport_idx);
    if (vf_info == nullptr || !plimsk_glort_valid_pf(hw, glort))
        return PLIMSK_ERR_PARAM;
    vf_info->glort = glort;
    vf_info->vf_flags = static_cast<UINT8>(flags | 0x8u);
    return PLIMSK_SUCCESS;
}

// The VF's queues' statistics, q holding one record per queue of the VF
// (its queues lie above the PF's 128, past the PF's own records).
void plimsk_iov_update_stats_pf(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT16 vf) {
    if (q == nullptr || vf >= hw->iov.num_vfs)
        return;
    const UINT32 first = FirstQueue(hw, vf);
    for (UINT32 i = 0; i < QueuesPerPool(hw); ++i) {
        plimsk_update_hw_stats_tx_q(hw, &q[i], first + i);
        plimsk_update_hw_stats_rx_q(hw, &q[i], first + i);
    }
}

void plimsk_iov_reset_lport_pf(plimsk_hw* hw, plimsk_vf_info* vf_info) {
    if (vf_info == nullptr)
        return;
    // A port with enabled modes is disabled and the VF told of the reset.
    if (vf_info->vf_flags >= 0x10) {
        (void)plimsk_update_lport_state_pf(hw, vf_info->glort, 1, FALSE);
        UINT32 msg[1];
        (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_LPORT_STATE);
        (void)plimsk_mbx_send(hw, &vf_info->mbx, msg);
    }
    vf_info->vf_flags = 0;
    vf_info->glort = 0;
}

// ---- a VF's requests ----------------------------------------------------------------------------

namespace plimsk_pf_iov {

constexpr UINT16 kRemove = 0x8000;
constexpr UINT8 kModesAllowed = 0x0F; // bits 0-3: the modes a VF may use
constexpr UINT8 kModesEnabled = 0xF0; // bits 4-7: the enabled mode, 0x10 << mode
constexpr UINT8 kPortAssigned = 0x08; // mode 3, set with the port
constexpr UINT8 kMulticastModes = 0x70;
constexpr UINT8 kAllMode = 3;

// The record a VF's mailbox sits at the start of.
static_assert(offsetof(plimsk_vf_info, mbx) == 0);
plimsk_vf_info* VfOf(plimsk_mbx_info* mbx) { return reinterpret_cast<plimsk_vf_info*>(mbx); }

} // namespace plimsk_pf_iov

INT32 plimsk_iov_select_vid(const plimsk_vf_info* vf_info, UINT16 vid) {
    using namespace plimsk_pf_iov;
    UINT16 vlan = static_cast<UINT16>(vid & ~kRemove);
    if (vlan == 0)
        vlan = vf_info->pf_vid != 0 ? vf_info->pf_vid : vf_info->sw_vid;
    else if (vf_info->pf_vid != 0 && vlan != vf_info->pf_vid)
        return PLIMSK_ERR_PARAM;
    return vlan | (vid & kRemove);
}

UINT8 plimsk_iov_supported_xcast_mode_pf(const plimsk_vf_info* vf_info, UINT8 mode) {
    using namespace plimsk_pf_iov;
    // Up the modes to the first the VF may use; mode 3 comes with the port.
    if (mode > kAllMode)
        mode = kAllMode;
    while (mode < kAllMode && (vf_info->vf_flags & kModesAllowed & (1u << mode)) == 0)
        ++mode;
    return mode;
}

INT32 plimsk_iov_msg_msix_pf(plimsk_hw* hw, UINT32**, plimsk_mbx_info* mbx) {
    return plimsk_iov_assign_int_moderator_pf(hw, plimsk_pf_iov::VfOf(mbx)->vf_idx);
}

INT32 plimsk_iov_msg_mac_vlan_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx) {
    using namespace plimsk_pf_iov;
    plimsk_vf_info* vf = VfOf(mbx);
    if (vf->vf_flags < 0x10)
        return PLIMSK_ERR_PARAM;
    INT32 err = PLIMSK_SUCCESS;
    if (results[PLIMSK_MAC_VLAN_ATTR_VLAN] != nullptr) {
        UINT32 vlan = 0;
        err = plimsk_tlv_attr_get_value(results[PLIMSK_MAC_VLAN_ATTR_VLAN], &vlan, 4);
        if (err != PLIMSK_SUCCESS)
            return err;
        if (vlan < 0x10000u) {
            const INT32 vid = plimsk_iov_select_vid(vf, static_cast<UINT16>(vlan));
            if (vid < 0)
                return vid;
            vlan = static_cast<UINT32>(vid);
        } else if (vf->pf_vid != 0) {
            // A range while the PF forces a VLAN.
            return PLIMSK_ERR_PARAM;
        }
        err = plimsk_update_vlan_pf(hw, vlan, vf->vsi, (vlan & kRemove) == 0 ? TRUE : FALSE);
        if (err != PLIMSK_SUCCESS)
            return err;
    }
    if (results[PLIMSK_MAC_VLAN_ATTR_UNICAST] != nullptr) {
        UINT8 mac[6] = {};
        UINT16 vlan = 0;
        err = plimsk_tlv_attr_get_mac_vlan(results[PLIMSK_MAC_VLAN_ATTR_UNICAST], mac, &vlan);
        if (err != PLIMSK_SUCCESS)
            return err;
        // A VF with an assigned address keeps it.
        if (plimsk_unicast_address(vf->mac) && std::memcmp(vf->mac, mac, sizeof(mac)) != 0)
            return PLIMSK_ERR_PARAM;
        const INT32 vid = plimsk_iov_select_vid(vf, vlan);
        if (vid < 0)
            return vid;
        err = plimsk_update_uc_addr_pf(hw, vf->glort, mac, static_cast<UINT16>(vid & ~kRemove),
                                       (vid & kRemove) == 0 ? TRUE : FALSE, 0);
        if (err != PLIMSK_SUCCESS)
            return err;
    }
    if (results[PLIMSK_MAC_VLAN_ATTR_MULTICAST] != nullptr) {
        UINT8 mac[6] = {};
        UINT16 vlan = 0;
        err = plimsk_tlv_attr_get_mac_vlan(results[PLIMSK_MAC_VLAN_ATTR_MULTICAST], mac, &vlan);
        if (err != PLIMSK_SUCCESS)
            return err;
        if ((vf->vf_flags & kMulticastModes) == 0)
            return PLIMSK_ERR_PARAM;
        const INT32 vid = plimsk_iov_select_vid(vf, vlan);
        if (vid < 0)
            return vid;
        err = plimsk_update_mc_addr_pf(hw, vf->glort, mac, static_cast<UINT16>(vid & ~kRemove),
                                       (vid & kRemove) == 0 ? TRUE : FALSE);
    }
    return err;
}

INT32 plimsk_iov_msg_lport_state_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx) {
    using namespace plimsk_pf_iov;
    plimsk_vf_info* vf = VfOf(mbx);
    if ((vf->vf_flags & kPortAssigned) == 0)
        return PLIMSK_ERR_PARAM;
    INT32 err = PLIMSK_SUCCESS;
    bool was_enabled = (vf->vf_flags & kModesEnabled) != 0;
    UINT8 enabled = 0;
    if (results[PLIMSK_LPORT_STATE_ATTR_XCAST_MODE] != nullptr) {
        UINT8 mode = 0;
        err = plimsk_tlv_attr_get_value(results[PLIMSK_LPORT_STATE_ATTR_XCAST_MODE], &mode, 1);
        if (err != PLIMSK_SUCCESS)
            return err;
        mode = plimsk_iov_supported_xcast_mode_pf(vf, mode);
        enabled = static_cast<UINT8>(0x10u << mode);
        if ((vf->vf_flags & enabled) == 0)
            err = plimsk_update_xcast_mode_pf(hw, vf->glort, mode);
    } else if (results[PLIMSK_LPORT_STATE_ATTR_DISABLE] != nullptr) {
        // The VF gives its port up.
        enabled = 0;
    } else {
        // A port reset: a port still enabled goes down first, the VF's rate
        // is applied again and the VF told its port is ready.
        if (was_enabled) {
            (void)plimsk_update_lport_state_pf(hw, vf->glort, 1, FALSE);
            was_enabled = false;
        }
        (void)plimsk_iov_configure_tc_pf(hw, vf->vf_idx, vf->rate);
        UINT32 msg[2];
        (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_LPORT_STATE);
        (void)plimsk_tlv_attr_put_bool(msg, PLIMSK_LPORT_STATE_ATTR_READY);
        (void)plimsk_mbx_send(hw, mbx, msg);
        enabled = static_cast<UINT8>(0x10u << kAllMode);
    }
    const bool now_enabled = enabled != 0;
    if (now_enabled != was_enabled) {
        const INT32 state = plimsk_update_lport_state_pf(hw, vf->glort, 1, now_enabled ? TRUE : FALSE);
        if (err == PLIMSK_SUCCESS)
            err = state;
    }
    vf->vf_flags = static_cast<UINT8>((vf->vf_flags & kModesAllowed) | enabled);
    return err;
}
