// The switch chip layer's physical function, SR-IOV side: the division of
// queues, interrupt vectors and bandwidth among virtual functions, a VF's
// default address and VLAN, its reset, its logical port and its queue
// statistics, the PF's interrupt moderator and the DGLORT decoder. The
// messages these would send (to a VF or to the switch manager) come with
// the mailbox; until then they are not sent.
//
// Pools: with more than 32 pools a VF has 2 queues and 8 vectors, more than
// 16: 4 and 16, more than 8: 8 and 32, else 16 and 32. VF v's first queue
// is 256 + queues per pool x (v - num_vfs): the VFs sit below queue 256,
// the last one highest. Its first vector is 256 + v x vectors per pool.
// Map slot n is the pair of queue-map registers 0x2800 + n and 0x3000 + n,
// which always hold the same value; each VF owns 256 slots with up to 8
// VFs, else 32.
#include "plimsk_api.h"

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
    // The VF would be told its address and VLAN here (message 2,
    // attribute 3) once the mailbox is there.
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
    // The VF's mailbox would be disconnected here once it is there.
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
