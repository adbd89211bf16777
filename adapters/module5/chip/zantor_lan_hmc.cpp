// The LAN host memory cache: sizing, backing, object addresses and the
// queue contexts.
#include "zantor_lan_hmc.h"

#include <algorithm>
#include <cstring>

namespace {

// These four sizes only serve zantor_calculate_l2fpm_size. The object bases come from the sizes
// the device reports, so the two layouts agree when the device's exponents are 7, 5, 6 and 6 (128,
// 32, 64 and 64 bytes).
constexpr UINT32 kTxContextSize = 128;
constexpr UINT32 kRxContextSize = 32;
constexpr UINT32 kFcoeContextSize = 64;
constexpr UINT32 kFcoeFilterSize = 64;
constexpr UINT64 kSegmentSize = ZANTOR_HMC_DIRECT_BP_SIZE;
constexpr UINT64 kPageSize = ZANTOR_HMC_PAGED_BP_SIZE;

} // namespace

// Offset and host width are taken from the struct itself, so its members can be reordered without
// touching the tables. The width and lsb arguments count bits in the packed context.
#define ZANTOR_RXQ_FIELD(field, width, lsb)                                                                            \
    { static_cast<UINT16>(offsetof(zantor_hmc_obj_rxq, field)), sizeof(zantor_hmc_obj_rxq::field), width, lsb }
#define ZANTOR_TXQ_FIELD(field, width, lsb)                                                                            \
    { static_cast<UINT16>(offsetof(zantor_hmc_obj_txq, field)), sizeof(zantor_hmc_obj_txq::field), width, lsb }

// Each entry is packed on its own by a masked read and write, so the order of entries does not
// matter; recipe at bit 128 can stand after larch1 at bit 148. The entry of zero width ends the
// table, and without it the loops over the table would run off its end. The furthest byte touched
// comes from lrxqthresh (byte 24, two bytes wide) and prefena (byte 25), which makes the layout 26
// bytes long.
const zantor_context_ele zantor_hmc_rxq_ce_info[] = {
    ZANTOR_RXQ_FIELD(head, 13, 0),
    ZANTOR_RXQ_FIELD(cpuid, 8, 13),
    ZANTOR_RXQ_FIELD(base, 57, 32),
    ZANTOR_RXQ_FIELD(qlen, 13, 89),
    ZANTOR_RXQ_FIELD(dbuff, 7, 102),
    ZANTOR_RXQ_FIELD(hbuff, 5, 109),
    ZANTOR_RXQ_FIELD(dtype, 2, 114),
    ZANTOR_RXQ_FIELD(dsize, 1, 116),
    ZANTOR_RXQ_FIELD(crcstrip, 1, 117),
    ZANTOR_RXQ_FIELD(fc_ena, 1, 118),
    ZANTOR_RXQ_FIELD(l2tsel, 1, 119),
    ZANTOR_RXQ_FIELD(hsplit_0, 4, 120),
    ZANTOR_RXQ_FIELD(hsplit_1, 2, 124),
    ZANTOR_RXQ_FIELD(showiv, 1, 127),
    ZANTOR_RXQ_FIELD(rxmax, 14, 174),
    ZANTOR_RXQ_FIELD(tphrdesc_ena, 1, 193),
    ZANTOR_RXQ_FIELD(tphwdesc_ena, 1, 194),
    ZANTOR_RXQ_FIELD(tphdata_ena, 1, 195),
    ZANTOR_RXQ_FIELD(tphhead_ena, 1, 196),
    ZANTOR_RXQ_FIELD(lrxqthresh, 3, 198),
    ZANTOR_RXQ_FIELD(larch0, 16, 132),
    ZANTOR_RXQ_FIELD(larch1, 16, 148),
    ZANTOR_RXQ_FIELD(recipe, 4, 128),
    ZANTOR_RXQ_FIELD(prefena, 1, 201),
    {0, 0, 0, 0},
};

// Built and ended like the receive table. Its furthest fields are rdylist, rdylist_act and
// rdylist_nextp, which all end at byte 124, so a device object of 128 bytes holds the layout and
// one of 64 does not.
const zantor_context_ele zantor_hmc_txq_ce_info[] = {
    ZANTOR_TXQ_FIELD(head, 13, 0),
    ZANTOR_TXQ_FIELD(new_context, 1, 30),
    ZANTOR_TXQ_FIELD(base, 57, 32),
    ZANTOR_TXQ_FIELD(fc_ena, 1, 89),
    ZANTOR_TXQ_FIELD(timesync_ena, 1, 90),
    ZANTOR_TXQ_FIELD(fd_ena, 1, 91),
    ZANTOR_TXQ_FIELD(alt_vlan_ena, 1, 92),
    ZANTOR_TXQ_FIELD(cpuid, 8, 96),
    ZANTOR_TXQ_FIELD(thead_wb, 13, 128),
    ZANTOR_TXQ_FIELD(head_wb_ena, 1, 160),
    ZANTOR_TXQ_FIELD(qlen, 13, 161),
    ZANTOR_TXQ_FIELD(tphrdesc_ena, 1, 174),
    ZANTOR_TXQ_FIELD(tphrpacket_ena, 1, 175),
    ZANTOR_TXQ_FIELD(tphwdesc_ena, 1, 176),
    ZANTOR_TXQ_FIELD(head_wb_addr, 64, 192),
    ZANTOR_TXQ_FIELD(crc, 32, 896),
    ZANTOR_TXQ_FIELD(rdylist, 10, 980),
    ZANTOR_TXQ_FIELD(rdylist_act, 1, 990),
    ZANTOR_TXQ_FIELD(ttail, 13, 13),
    ZANTOR_TXQ_FIELD(tlan_mal_detect, 1, 26),
    ZANTOR_TXQ_FIELD(lan_lso, 1, 27),
    ZANTOR_TXQ_FIELD(qena_req, 1, 28),
    ZANTOR_TXQ_FIELD(qena_stat, 1, 29),
    ZANTOR_TXQ_FIELD(eiplen, 7, 384),
    ZANTOR_TXQ_FIELD(eipt, 2, 391),
    ZANTOR_TXQ_FIELD(natt, 2, 393),
    ZANTOR_TXQ_FIELD(natlen, 4, 395),
    ZANTOR_TXQ_FIELD(l2tag2, 16, 399),
    ZANTOR_TXQ_FIELD(l2tag3, 16, 415),
    ZANTOR_TXQ_FIELD(tsvn, 1, 453),
    ZANTOR_TXQ_FIELD(il2tag2, 1, 454),
    ZANTOR_TXQ_FIELD(swtch, 2, 456),
    ZANTOR_TXQ_FIELD(swpe, 1, 458),
    ZANTOR_TXQ_FIELD(tlen, 18, 478),
    ZANTOR_TXQ_FIELD(mss_vsi, 14, 498),
    ZANTOR_TXQ_FIELD(wait_sos, 1, 512),
    ZANTOR_TXQ_FIELD(wait_sop, 1, 513),
    ZANTOR_TXQ_FIELD(wait_sor, 1, 514),
    ZANTOR_TXQ_FIELD(frst_seg, 1, 515),
    ZANTOR_TXQ_FIELD(dur_head, 1, 516),
    ZANTOR_TXQ_FIELD(dur_diff, 1, 517),
    ZANTOR_TXQ_FIELD(head_bc, 10, 518),
    ZANTOR_TXQ_FIELD(tot_bc, 18, 528),
    ZANTOR_TXQ_FIELD(head_num, 3, 546),
    ZANTOR_TXQ_FIELD(chead_num, 3, 549),
    ZANTOR_TXQ_FIELD(pay_bc, 16, 552),
    ZANTOR_TXQ_FIELD(last_off, 16, 568),
    ZANTOR_TXQ_FIELD(seq_cnt, 8, 584),
    ZANTOR_TXQ_FIELD(lso_bc, 22, 592),
    ZANTOR_TXQ_FIELD(lso_seg, 16, 614),
    ZANTOR_TXQ_FIELD(hdr_addr0, 64, 640),
    ZANTOR_TXQ_FIELD(hdr_addr1, 64, 704),
    ZANTOR_TXQ_FIELD(hdr_addr2, 64, 768),
    ZANTOR_TXQ_FIELD(hdr_size0, 10, 832),
    ZANTOR_TXQ_FIELD(hdr_size1, 10, 842),
    ZANTOR_TXQ_FIELD(hdr_size2, 10, 852),
    ZANTOR_TXQ_FIELD(rdylist_nextp, 52, 928),
    {0, 0, 0, 0},
};

#undef ZANTOR_RXQ_FIELD
#undef ZANTOR_TXQ_FIELD

// Rounds up to the next multiple of 512: 0 stays 0, 384 becomes 512, 512 stays 512 and 513 becomes
// 1024.
UINT64 zantor_align_l2obj_base(UINT64 offset) {
    const UINT64 alignment = ZANTOR_HMC_L2OBJ_BASE_ALIGNMENT;
    return (offset + alignment - 1) / alignment * alignment;
}

// Lays the four kinds end to end in the order in which zantor_init_lan_hmc assigns their bases,
// aligning after each one. With 3 Tx and 3 Rx contexts and no FCoE, 384 rounds to 512, adding 96
// gives 608, and that rounds to 1024. The counts are widened before the multiplication so that the
// products are formed in 64 bits.
UINT64 zantor_calculate_l2fpm_size(UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num, UINT32 fcoe_filt_num) {
    UINT64 fpm_size = static_cast<UINT64>(txq_num) * kTxContextSize;
    fpm_size = zantor_align_l2obj_base(fpm_size);
    fpm_size += static_cast<UINT64>(rxq_num) * kRxContextSize;
    fpm_size = zantor_align_l2obj_base(fpm_size);
    fpm_size += static_cast<UINT64>(fcoe_cntx_num) * kFcoeContextSize;
    fpm_size = zantor_align_l2obj_base(fpm_size);
    fpm_size += static_cast<UINT64>(fcoe_filt_num) * kFcoeFilterSize;
    return zantor_align_l2obj_base(fpm_size);
}

// Describes the area without backing it: it fills one record for each kind of object from the
// device's limits and sizes, then allocates an empty segment table large enough for the whole. On
// failure the object array is released and hmc_obj is null again. zantor_configure_lan_hmc needs
// the records made here.
zantor_status_code zantor_init_lan_hmc(zantor_hw* hw, UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num,
                                       UINT32 fcoe_filt_num) {
    static constexpr const char* kName = "zantor_init_lan_hmc";
    zantor_hmc_info& hmc = hw->hmc;
    hmc.signature = ZANTOR_HMC_INFO_SIGNATURE;
    hmc.hmc_fn_id = hw->pf_id;
    zantor_status_code status =
        zantor_allocate_virt_mem(hw, &hmc.hmc_obj_virt_mem, sizeof(zantor_hmc_obj_info) * ZANTOR_HMC_LAN_MAX);
    if (status != ZANTOR_SUCCESS)
        return status;
    hmc.hmc_obj = static_cast<zantor_hmc_obj_info*>(hmc.hmc_obj_virt_mem.va);
    // This slot describes the whole area as if it were one object. It starts from zero because the
    // loop below adds each kind's max_cnt and cnt to it.
    zantor_hmc_obj_info* full = &hmc.hmc_obj[ZANTOR_HMC_LAN_FULL];
    *full = zantor_hmc_obj_info{};

    struct Kind {
        zantor_hmc_lan_rsrc_type type;
        UINT32 limit_reg;
        UINT32 size_reg;
        UINT32 count;
        const char* what;
    };
    // The order must follow the enum values, since each base is worked out from the record just
    // before it in hmc_obj. Tx and Rx share one limit register, so each of them may ask for up to
    // that number.
    const Kind kinds[] = {
        {ZANTOR_HMC_LAN_TX, ZANTOR_GLHMC_LANQMAX, ZANTOR_GLHMC_LANTXOBJSZ, txq_num, "Tx context"},
        {ZANTOR_HMC_LAN_RX, ZANTOR_GLHMC_LANQMAX, ZANTOR_GLHMC_LANRXOBJSZ, rxq_num, "Rx context"},
        {ZANTOR_HMC_FCOE_CTX, ZANTOR_GLHMC_FCOEMAX, ZANTOR_GLHMC_FCOEDDPOBJSZ, fcoe_cntx_num, "FCoE context"},
        {ZANTOR_HMC_FCOE_FILT, ZANTOR_GLHMC_FCOEFMAX, ZANTOR_GLHMC_FCOEFOBJSZ, fcoe_filt_num, "FCoE filter"},
    };
    for (const Kind& kind : kinds) {
        zantor_hmc_obj_info* obj = &hmc.hmc_obj[kind.type];
        obj->max_cnt = zantor_rd32(hw, kind.limit_reg);
        obj->cnt = kind.count;
        if (kind.type == ZANTOR_HMC_LAN_TX) {
            obj->base = 0;
        } else {
            const zantor_hmc_obj_info* prev = obj - 1;
            // The previous kind's end, rounded up to 512. With 3 Tx objects of 128 bytes the end
            // is 384 and the Rx base is 512. The previous record's cnt, base and size must already
            // be set, which the loop order ensures.
            obj->base = zantor_align_l2obj_base(prev->base + prev->cnt * prev->size);
        }
        // The device gives the size as a power of two; one past 63 bits is
        // no size at all.
        const UINT32 exponent = zantor_rd32(hw, kind.size_reg);
        // Shifting a 64-bit value by 64 or more is undefined in C++, so the exponent is checked
        // before the shift below. An exponent of 7 gives objects of 128 bytes.
        if (exponent >= 64) {
            status = ZANTOR_ERR_INVALID_SIZE;
            goto init_lan_hmc_out;
        }
        obj->size = static_cast<UINT64>(1) << exponent;
        // A count equal to the limit is accepted; only a larger one fails the whole
        // initialisation.
        if (kind.count > obj->max_cnt) {
            status = ZANTOR_ERR_INVALID_HMC_OBJ_COUNT;
            ZANTOR_DEBUG("%s: zantor_init_lan_hmc: %s: asks for 0x%x but max allowed is 0x%x, returns error %d\n",
                         kName, kind.what, kind.count, obj->max_cnt, status);
            goto init_lan_hmc_out;
        }
        full->max_cnt += obj->max_cnt;
        full->cnt += obj->cnt;
    }

    hmc.first_sd_index = 0;
    hmc.sd_table.ref_cnt = 0;
    {
        const UINT64 l2fpm_size = zantor_calculate_l2fpm_size(txq_num, rxq_num, fcoe_cntx_num, fcoe_filt_num);
        // A segment table that is already there is kept together with its sd_cnt; only a missing
        // one is sized and allocated.
        if (hmc.sd_table.sd_entry == nullptr) {
            // Rounds up to whole segments of 2 MB: 0x200000 bytes need one segment, 0x200200 need
            // two.
            hmc.sd_table.sd_cnt = (static_cast<UINT32>(l2fpm_size) + static_cast<UINT32>(kSegmentSize) - 1) /
                                  static_cast<UINT32>(kSegmentSize);
            status =
                zantor_allocate_virt_mem(hw, &hmc.sd_table.addr, sizeof(zantor_hmc_sd_entry) * hmc.sd_table.sd_cnt);
            if (status != ZANTOR_SUCCESS)
                goto init_lan_hmc_out;
            hmc.sd_table.sd_entry = static_cast<zantor_hmc_sd_entry*>(hmc.sd_table.addr.va);
        }
        // The size of the whole-area record is the area's byte length, not the size of a single
        // context. Together with a start of 0 and a count of 1, it lets the create and delete
        // routines cover everything in one call.
        full->size = l2fpm_size;
    }
    return ZANTOR_SUCCESS;

init_lan_hmc_out:
    (void)zantor_free_virt_mem(hw, &hmc.hmc_obj_virt_mem);
    // A null array is what later calls test for, so zantor_hmc_get_object_va answers with
    // ZANTOR_ERR_BAD_PTR and does not read freed records.
    hmc.hmc_obj = nullptr;
    return status;
}

// Backs the whole area with memory and then tells the device where each kind of object starts and
// how many there are. It must follow a successful zantor_init_lan_hmc, because it reads hmc_obj
// without testing it. If no queue or FCoE object was asked for, the whole-area cnt is 0 and the
// create call fails with ZANTOR_ERR_INVALID_HMC_OBJ_INDEX.
zantor_status_code zantor_configure_lan_hmc(zantor_hw* hw, zantor_hmc_model model) {
    zantor_hmc_lan_create_obj_info info{};
    info.hmc_info = &hw->hmc;
    info.rsrc_type = ZANTOR_HMC_LAN_FULL;
    info.start_idx = 0;
    // One object of the whole-area kind spans every segment, so a single create call backs all
    // four kinds.
    info.count = 1;
    info.direct_mode_sz = hw->hmc.hmc_obj[ZANTOR_HMC_LAN_FULL].size;

    zantor_status_code status = ZANTOR_SUCCESS;
    bool paged = false;
    switch (model) {
    case ZANTOR_HMC_MODEL_DIRECT_PREFERRED:
    case ZANTOR_HMC_MODEL_DIRECT_ONLY:
        info.entry_type = ZANTOR_SD_TYPE_DIRECT;
        status = zantor_create_lan_hmc_object(hw, &info);
        if (status != ZANTOR_SUCCESS) {
            // Only the preferred model goes on to try 4 KB pages after direct blocks fail; the
            // direct-only model hands the failure back. The create routine has by then taken down
            // the segments it added before the failing one, so the second attempt can add them as
            // paged.
            if (model == ZANTOR_HMC_MODEL_DIRECT_ONLY)
                return status;
            paged = true;
        }
        break;
    case ZANTOR_HMC_MODEL_PAGED_ONLY:
        paged = true;
        break;
    default:
        ZANTOR_DEBUG("%s: zantor_configure_lan_hmc: Unknown SD type: %d\n", __func__, ZANTOR_ERR_INVALID_SD_TYPE);
        return ZANTOR_ERR_INVALID_SD_TYPE;
    }
    if (paged) {
        info.entry_type = ZANTOR_SD_TYPE_PAGED;
        status = zantor_create_lan_hmc_object(hw, &info);
        if (status != ZANTOR_SUCCESS)
            return status;
    }

    struct Registers {
        zantor_hmc_lan_rsrc_type type;
        UINT32 base;
        UINT32 count;
    };
    static constexpr Registers kRegisters[] = {
        {ZANTOR_HMC_LAN_TX, ZANTOR_GLHMC_LANTXBASE, ZANTOR_GLHMC_LANTXCNT},
        {ZANTOR_HMC_LAN_RX, ZANTOR_GLHMC_LANRXBASE, ZANTOR_GLHMC_LANRXCNT},
        {ZANTOR_HMC_FCOE_CTX, ZANTOR_GLHMC_FCOEDDPBASE, ZANTOR_GLHMC_FCOEDDPCNT},
        {ZANTOR_HMC_FCOE_FILT, ZANTOR_GLHMC_FCOEFBASE, ZANTOR_GLHMC_FCOEFCNT},
    };
    // Each base and count register is an array with one 32-bit entry per function, hence the step
    // of 4 bytes times the function number.
    const UINT32 fn = hw->hmc.hmc_fn_id;
    for (const Registers& regs : kRegisters) {
        const zantor_hmc_obj_info& obj = hw->hmc.hmc_obj[regs.type];
        // The base register counts in units of 512 bytes, so an Rx base of 1024 is written as 2.
        // Nothing is lost in the shift because zantor_init_lan_hmc aligns each base to 512.
        zantor_wr32(hw, regs.base + 4 * fn, static_cast<UINT32>((obj.base >> 9) & 0x7FFF));
        zantor_wr32(hw, regs.count + 4 * fn, obj.cnt);
    }
    return ZANTOR_SUCCESS;
}

// Undoes configure and init. The backing goes first, since the delete routine finds it through the
// segment table and the object records that are freed afterwards. Both are freed whatever the
// delete returns, and its status is the result.
zantor_status_code zantor_shutdown_lan_hmc(zantor_hw* hw) {
    zantor_hmc_lan_delete_obj_info info{};
    info.hmc_info = &hw->hmc;
    info.rsrc_type = ZANTOR_HMC_LAN_FULL;
    info.start_idx = 0;
    info.count = 1;
    const zantor_status_code status = zantor_delete_lan_hmc_object(hw, &info);
    (void)zantor_free_virt_mem(hw, &hw->hmc.sd_table.addr);
    hw->hmc.sd_table.sd_cnt = 0;
    // The null pointer makes a further delete stop with ZANTOR_ERR_BAD_PTR, and makes the next
    // zantor_init_lan_hmc allocate a new table.
    hw->hmc.sd_table.sd_entry = nullptr;
    (void)zantor_free_virt_mem(hw, &hw->hmc.hmc_obj_virt_mem);
    hw->hmc.hmc_obj = nullptr;
    return status;
}

namespace {

// The segment and page ranges of objects start_idx .. start_idx + count - 1.
struct Ranges {
    // Both limits are exclusive. The page indexes count from the start of the whole area, not from
    // the start of a segment, so page 512 is the first page of segment 1.
    UINT32 sd_idx;
    UINT32 sd_lmt;
    UINT32 pd_idx;
    UINT32 pd_lmt;
};

// Takes the last byte of the last object and adds one to its segment and page, so an object that
// ends exactly on a boundary does not pull in the next one. One object of 0x200000 bytes at base 0
// has its last byte at 0x1FFFFF and gives segments 0 to 1 and pages 0 to 512, limits excluded. The
// count must be at least 1.
Ranges RangesOf(const zantor_hmc_obj_info& obj, UINT32 start_idx, UINT32 count) {
    const UINT64 first = obj.base + obj.size * start_idx;
    const UINT64 last = first + obj.size * count - 1;
    return Ranges{static_cast<UINT32>(first / kSegmentSize), static_cast<UINT32>(last / kSegmentSize + 1),
                  static_cast<UINT32>(first / kPageSize), static_cast<UINT32>(last / kPageSize + 1)};
}

// Hands one segment to the device. The address is that of the 2 MB block for a direct segment and
// that of the page of descriptors for a paged one, and the low word differs between the two in one
// bit. Both address halves are written before the command register, which names the segment; keep
// that order.
void ProgramSegment(zantor_hw* hw, UINT64 pa, UINT32 sd_index, bool direct) {
    zantor_wr32(hw, ZANTOR_PFHMC_SDDATAHIGH, static_cast<UINT32>(pa >> 32));
    zantor_wr32(hw, ZANTOR_PFHMC_SDDATALOW, static_cast<UINT32>(pa) | (direct ? 0x803u : 0x801u));
    zantor_wr32(hw, ZANTOR_PFHMC_SDCMD, sd_index | 0x80000000u);
}

} // namespace

// Adds backing for a run of objects, segment by segment, and programs each new segment into the
// device. Neighbouring objects can share a segment or a page, so the work is done on ranges of
// these and not per object. The rsrc_type must be below ZANTOR_HMC_LAN_MAX because it indexes
// hmc_obj directly.
zantor_status_code zantor_create_lan_hmc_object(zantor_hw* hw, zantor_hmc_lan_create_obj_info* info) {
    static constexpr const char* kName = "zantor_create_lan_hmc_object";
    if (info == nullptr) {
        ZANTOR_DEBUG("%s: zantor_create_lan_hmc_object: bad info ptr\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (info->hmc_info == nullptr) {
        ZANTOR_DEBUG("%s: zantor_create_lan_hmc_object: bad hmc_info ptr\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    zantor_hmc_info* hmc_info = info->hmc_info;
    if (hmc_info->signature != ZANTOR_HMC_INFO_SIGNATURE) {
        ZANTOR_DEBUG("%s: zantor_create_lan_hmc_object: bad signature\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    const zantor_hmc_obj_info& obj = hmc_info->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt) {
        ZANTOR_DEBUG("%s: zantor_create_lan_hmc_object: returns error %d\n", kName, ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
        return ZANTOR_ERR_INVALID_HMC_OBJ_INDEX;
    }
    // The sum is formed in 64 bits: a start of 1 with a count of 0xFFFFFFFF would wrap to 0 in 32
    // bits and pass the test.
    if (static_cast<UINT64>(info->start_idx) + info->count > obj.cnt) {
        ZANTOR_DEBUG("%s: zantor_create_lan_hmc_object: returns error %d\n", kName, ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
        return ZANTOR_ERR_INVALID_HMC_OBJ_COUNT;
    }
    const Ranges r = RangesOf(obj, info->start_idx, info->count);
    if (r.sd_idx >= hmc_info->sd_table.sd_cnt || r.sd_lmt > hmc_info->sd_table.sd_cnt)
        return ZANTOR_ERR_INVALID_SD_INDEX;

    zantor_status_code status = ZANTOR_SUCCESS;
    // Declared outside the loop because the undo path needs to know which segment failed.
    UINT32 j = r.sd_idx;
    for (; j < r.sd_lmt; j++) {
        // A direct_mode_sz of 0 stands for a full segment of 2 MB.
        const zantor_status_code added = zantor_add_sd_table_entry(
            hw, hmc_info, j, info->entry_type, info->direct_mode_sz != 0 ? info->direct_mode_sz : kSegmentSize);
        if (added != ZANTOR_SUCCESS) {
            status = added;
            goto create_lan_hmc_object_undo;
        }
        zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[j];
        if (sd_entry->entry_type == ZANTOR_SD_TYPE_PAGED) {
            // Clips the page range to this segment. For pages 500 up to 600, segment 0 takes 500
            // to 511 and segment 1 takes 512 to 599.
            const UINT32 pd_idx1 = std::max(r.pd_idx, j * ZANTOR_HMC_PD_CNT_IN_SD);
            const UINT32 pd_lmt1 = std::min(r.pd_lmt, (j + 1) * ZANTOR_HMC_PD_CNT_IN_SD);
            for (UINT32 i = pd_idx1; i < pd_lmt1; i++) {
                const zantor_status_code page = zantor_add_pd_table_entry(hw, hmc_info, i, nullptr);
                if (page != ZANTOR_SUCCESS) {
                    // The pages of this segment added so far go again; the
                    // failure stays the result.
                    status = page;
                    while (i > pd_idx1)
                        (void)zantor_remove_pd_bp(hw, hmc_info, --i);
                    break;
                }
            }
        }
        // A segment that is already valid keeps the programming it has; only a new one is written
        // to the device.
        if (!sd_entry->valid) {
            sd_entry->valid = TRUE;
            switch (sd_entry->entry_type) {
            case ZANTOR_SD_TYPE_PAGED:
                ProgramSegment(hw, sd_entry->u.pd_table.pd_page_addr.pa, j, false);
                break;
            case ZANTOR_SD_TYPE_DIRECT:
                ProgramSegment(hw, sd_entry->u.bp.addr.pa, j, true);
                break;
            default:
                return ZANTOR_ERR_INVALID_SD_TYPE;
            }
        }
    }
    return status;

create_lan_hmc_object_undo:
    // The segments before the failing one are taken down again, last first.
    while (j > r.sd_idx) {
        // On entry j is the segment that could not be added, so stepping down first leaves that
        // one alone.
        j--;
        zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[j];
        if (sd_entry->entry_type == ZANTOR_SD_TYPE_PAGED) {
            const UINT32 pd_idx1 = std::max(r.pd_idx, j * ZANTOR_HMC_PD_CNT_IN_SD);
            const UINT32 pd_lmt1 = std::min(r.pd_lmt, (j + 1) * ZANTOR_HMC_PD_CNT_IN_SD);
            // The pages go before the page that holds their descriptors, which is removed after
            // this loop.
            for (UINT32 i = pd_idx1; i < pd_lmt1; i++)
                (void)zantor_remove_pd_bp(hw, hmc_info, i);
            (void)zantor_remove_pd_page(hw, hmc_info, j);
        } else if (sd_entry->entry_type == ZANTOR_SD_TYPE_DIRECT) {
            (void)zantor_remove_sd_bp(hw, hmc_info, j);
        } else {
            status = ZANTOR_ERR_INVALID_SD_TYPE;
        }
    }
    return status;
}

// Works in two passes over the same ranges that create uses: first the single pages of paged
// segments, then the segments themselves. Pages and segments that are not valid are passed over,
// so a partly backed range can be deleted. The first removal that fails ends the call and leaves
// the rest in place.
zantor_status_code zantor_delete_lan_hmc_object(zantor_hw* hw, zantor_hmc_lan_delete_obj_info* info) {
    static constexpr const char* kName = "zantor_delete_lan_hmc_object";
    if (info == nullptr) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: bad info ptr\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (info->hmc_info == nullptr) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: bad info->hmc_info ptr\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    zantor_hmc_info* hmc_info = info->hmc_info;
    if (hmc_info->signature != ZANTOR_HMC_INFO_SIGNATURE) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: bad hmc_info->signature\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (hmc_info->sd_table.sd_entry == nullptr) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: bad sd_entry\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (hmc_info->hmc_obj == nullptr) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: bad hmc_info->hmc_obj\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    const zantor_hmc_obj_info& obj = hmc_info->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: returns error %d\n", kName, ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
        return ZANTOR_ERR_INVALID_HMC_OBJ_INDEX;
    }
    if (static_cast<UINT64>(info->start_idx) + info->count > obj.cnt) {
        ZANTOR_DEBUG("%s: zantor_delete_hmc_object: returns error %d\n", kName, ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
        return ZANTOR_ERR_INVALID_HMC_OBJ_COUNT;
    }
    const Ranges r = RangesOf(obj, info->start_idx, info->count);
    zantor_hmc_sd_table& table = hmc_info->sd_table;
    for (UINT32 j = r.pd_idx; j < r.pd_lmt; j++) {
        const UINT32 sd_idx = j / ZANTOR_HMC_PD_CNT_IN_SD;
        // This pass runs before the segment range is checked, so it tests each index itself. The
        // entry type must be known to be paged before the union is read as a page table; in a
        // direct segment the same bytes describe a block.
        if (sd_idx >= table.sd_cnt || table.sd_entry[sd_idx].entry_type != ZANTOR_SD_TYPE_PAGED)
            continue;
        const zantor_hmc_pd_table& pd_table = table.sd_entry[sd_idx].u.pd_table;
        if (pd_table.pd_entry == nullptr || !pd_table.pd_entry[j % ZANTOR_HMC_PD_CNT_IN_SD].valid)
            continue;
        const zantor_status_code status = zantor_remove_pd_bp(hw, hmc_info, j);
        if (status != ZANTOR_SUCCESS)
            return status;
    }
    if (r.sd_idx >= table.sd_cnt || r.sd_lmt > table.sd_cnt)
        return ZANTOR_ERR_INVALID_SD_INDEX;
    for (UINT32 i = r.sd_idx; i < r.sd_lmt; i++) {
        if (!table.sd_entry[i].valid)
            continue;
        zantor_status_code status = ZANTOR_SUCCESS;
        // A segment of neither type is left as it is and does not count as a failure.
        if (table.sd_entry[i].entry_type == ZANTOR_SD_TYPE_PAGED)
            status = zantor_remove_pd_page(hw, hmc_info, i);
        else if (table.sd_entry[i].entry_type == ZANTOR_SD_TYPE_DIRECT)
            status = zantor_remove_sd_bp(hw, hmc_info, i);
        if (status != ZANTOR_SUCCESS)
            return status;
    }
    return ZANTOR_SUCCESS;
}

// Turns an object's index into a host address: index to byte offset, offset to segment, then
// either to a page and an offset within it or to an offset within the direct block. The caller's
// pointer is written only on success.
zantor_status_code zantor_hmc_get_object_va(zantor_hw* hw, UINT8** object_base, zantor_hmc_lan_rsrc_type rsrc_type,
                                            UINT32 obj_idx) {
    static constexpr const char* kName = "zantor_hmc_get_object_va";
    zantor_hmc_info* hmc_info = &hw->hmc;
    if (hmc_info->hmc_obj == nullptr) {
        ZANTOR_DEBUG("%s: zantor_hmc_get_object_va: bad hmc_info->hmc_obj ptr\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (object_base == nullptr) {
        ZANTOR_DEBUG("%s: zantor_hmc_get_object_va: bad object_base ptr\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (hmc_info->signature != ZANTOR_HMC_INFO_SIGNATURE) {
        ZANTOR_DEBUG("%s: zantor_hmc_get_object_va: bad hmc_info->signature\n", kName);
        return ZANTOR_ERR_BAD_PTR;
    }
    const zantor_hmc_obj_info& obj = hmc_info->hmc_obj[rsrc_type];
    if (obj_idx >= obj.cnt) {
        ZANTOR_DEBUG("%s: zantor_hmc_get_object_va: returns error %d\n", kName, 0);
        return ZANTOR_ERR_INVALID_HMC_OBJ_INDEX;
    }
    // The object sizes are the device's, the segment table was sized from
    // the fixed ones: an object counts only when it lies wholly inside
    // memory that backs it (its offset computed without wrap-around).
    if (obj.size != 0 && obj_idx > (~0ull - obj.base) / obj.size)
        return ZANTOR_ERR_INVALID_HMC_OBJ_INDEX;
    // With an Rx base of 512 and objects of 32 bytes, index 5 gives offset 672, which lies in
    // segment 0, page 0.
    const UINT64 obj_offset = obj.base + obj.size * obj_idx;
    const UINT64 segment = obj_offset / kSegmentSize;
    if (hmc_info->sd_table.sd_entry == nullptr || segment >= hmc_info->sd_table.sd_cnt)
        return ZANTOR_ERR_INVALID_SD_INDEX;
    const zantor_hmc_sd_entry& sd_entry = hmc_info->sd_table.sd_entry[segment];
    if (!sd_entry.valid)
        return ZANTOR_ERR_INVALID_SD_TYPE;
    if (sd_entry.entry_type == ZANTOR_SD_TYPE_PAGED) {
        const zantor_hmc_pd_entry& pd_entry =
            sd_entry.u.pd_table.pd_entry[(obj_offset / kPageSize) % ZANTOR_HMC_PD_CNT_IN_SD];
        // Pages are separate allocations, so an object that crosses a page end has no single host
        // address and is refused. Sizes are powers of two and bases are multiples of 512, so an
        // object of up to 512 bytes cannot cross one.
        if (!pd_entry.valid || pd_entry.bp.addr.va == nullptr || obj_offset % kPageSize + obj.size > kPageSize)
            return ZANTOR_ERR_INVALID_PAGE_DESC_INDEX;
        *object_base = static_cast<UINT8*>(pd_entry.bp.addr.va) + obj_offset % kPageSize;
    } else {
        // Compared with the block's own size and not with 2 MB, since a direct block is allocated
        // with the size the caller of create gave.
        if (sd_entry.u.bp.addr.va == nullptr || obj_offset % kSegmentSize + obj.size > sd_entry.u.bp.addr.size)
            return ZANTOR_ERR_INVALID_HMC_OBJ_INDEX;
        *object_base = static_cast<UINT8*>(sd_entry.u.bp.addr.va) + obj_offset % kSegmentSize;
    }
    return ZANTOR_SUCCESS;
}

// ---- context packing ----------------------------------------------------------------------

namespace {

// A mask of the lowest bits: 13 gives 0x1FFF. The case of 64 is split off because a shift by the
// full width is undefined; the 64-bit address fields need it.
UINT64 LowBits(UINT32 bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

} // namespace

// Packs a host record into context memory field by field. Bits that no table entry covers keep
// their old value, so a slot with unknown contents has to be cleared first. For an Rx cpuid of 5
// at bit 13, the field starts in byte 1 with a shift of 5; two bytes are read, bits 5 to 12 are
// replaced with 0xA0, and the low five bits, which belong to head, stay.
zantor_status_code zantor_set_hmc_context(UINT8* context_bytes, const zantor_context_ele* ce_info, const UINT8* src) {
    for (const zantor_context_ele* f = ce_info; f->width != 0; f++) {
        const UINT32 bytes = f->size_of;
        const UINT32 shift = f->lsb % 8;
        const UINT64 room = LowBits(bytes * 8);
        const UINT64 mask = LowBits(f->width);
        UINT64 value = 0;
        // Copying the host field into the low bytes of a zeroed 64-bit value relies on a
        // little-endian host. It also lets one loop handle fields of 1, 2, 4 and 8 bytes.
        memcpy(&value, src + f->offset, bytes);
        // Cuts a host value that is too large for its field, so it cannot spill into the
        // neighbouring bits.
        value &= mask;
        UINT8* dest = context_bytes + f->lsb / 8;
        UINT64 current = 0;
        (void)zantor_memcpy_vorl(&current, dest, bytes, ZANTOR_DMA_TO_NONDMA);
        // Shifted bits past the field's own bytes are not written.
        current &= ~((mask << shift) & room);
        current |= (value << shift) & room;
        (void)zantor_memcpy_vorl(dest, &current, bytes, ZANTOR_NONDMA_TO_DMA);
    }
    return ZANTOR_SUCCESS;
}

// The reverse of zantor_set_hmc_context, using the same table. It writes only the members the
// table names, each in its full host width with the unused high bits zero; padding in the record
// is left as it was.
zantor_status_code zantor_get_hmc_context(UINT8* context_bytes, const zantor_context_ele* ce_info, UINT8* dest) {
    for (const zantor_context_ele* f = ce_info; f->width != 0; f++) {
        const UINT32 bytes = f->size_of;
        const UINT32 shift = f->lsb % 8;
        const UINT64 room = LowBits(bytes * 8);
        const UINT64 mask = LowBits(f->width);
        UINT64 current = 0;
        (void)zantor_memcpy_vorl(&current, context_bytes + f->lsb / 8, bytes, ZANTOR_DMA_TO_NONDMA);
        const UINT64 value = (current & ((mask << shift) & room)) >> shift;
        memcpy(dest + f->offset, &value, bytes);
    }
    return ZANTOR_SUCCESS;
}

namespace {

// The bytes a packed context spans: each field is written as its host width
// from the byte of its first bit.
UINT32 ContextLength(const zantor_context_ele* ce_info) {
    UINT32 length = 0;
    for (const zantor_context_ele* f = ce_info; f->width != 0; f++)
        length = std::max<UINT32>(length, f->lsb / 8u + f->size_of);
    return length;
}

// The object size is the device's: an object smaller than the context's
// layout would have the context run into the next object or past its page.
zantor_status_code ContextObject(zantor_hw* hw, zantor_hmc_lan_rsrc_type type, UINT16 queue,
                                 const zantor_context_ele* ce_info, UINT8** context_bytes) {
    // The lookup comes first because it checks that hmc_obj exists and that the queue is below the
    // configured count; only then is the object size read below.
    const zantor_status_code status = zantor_hmc_get_object_va(hw, context_bytes, type, queue);
    if (status != ZANTOR_SUCCESS)
        return status;
    if (hw->hmc.hmc_obj[type].size < ContextLength(ce_info))
        return ZANTOR_ERR_INVALID_SIZE;
    return ZANTOR_SUCCESS;
}

// The record type must be the one the table was built from, since the record is handed on as plain
// bytes and the table's offsets are applied to it. The slot is updated in place and not cleared
// first.
template <typename Record>
zantor_status_code SetContext(zantor_hw* hw, zantor_hmc_lan_rsrc_type type, UINT16 queue, const Record* s,
                              const zantor_context_ele* ce_info) {
    UINT8* context_bytes = nullptr;
    const zantor_status_code status = ContextObject(hw, type, queue, ce_info, &context_bytes);
    if (status != ZANTOR_SUCCESS)
        return status;
    return zantor_set_hmc_context(context_bytes, ce_info, reinterpret_cast<const UINT8*>(s));
}

// Like SetContext, the record type and the table must belong together. When the slot cannot be
// found or is too small, the record is not touched.
template <typename Record>
zantor_status_code GetContext(zantor_hw* hw, zantor_hmc_lan_rsrc_type type, UINT16 queue, Record* s,
                              const zantor_context_ele* ce_info) {
    UINT8* context_bytes = nullptr;
    const zantor_status_code status = ContextObject(hw, type, queue, ce_info, &context_bytes);
    if (status != ZANTOR_SUCCESS)
        return status;
    return zantor_get_hmc_context(context_bytes, ce_info, reinterpret_cast<UINT8*>(s));
}

// Zeroes the device's full object size, including bytes past the packed layout. It needs no layout
// check, because the lookup has already shown that the whole object lies inside its backing.
zantor_status_code ClearContext(zantor_hw* hw, zantor_hmc_lan_rsrc_type type, UINT16 queue) {
    UINT8* context_bytes = nullptr;
    const zantor_status_code status = zantor_hmc_get_object_va(hw, &context_bytes, type, queue);
    if (status != ZANTOR_SUCCESS)
        return status;
    (void)zantor_memset_vorl(context_bytes, 0, static_cast<UINT32>(hw->hmc.hmc_obj[type].size), ZANTOR_DMA_MEM);
    return ZANTOR_SUCCESS;
}

} // namespace

zantor_status_code zantor_clear_lan_tx_queue_context(zantor_hw* hw, UINT16 queue) {
    return ClearContext(hw, ZANTOR_HMC_LAN_TX, queue);
}

// Changes only the bits named in the transmit table. Call zantor_clear_lan_tx_queue_context first
// when the slot may hold an earlier queue's data.
zantor_status_code zantor_set_lan_tx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_txq* s) {
    return SetContext(hw, ZANTOR_HMC_LAN_TX, queue, s, zantor_hmc_txq_ce_info);
}

zantor_status_code zantor_get_lan_tx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_txq* s) {
    return GetContext(hw, ZANTOR_HMC_LAN_TX, queue, s, zantor_hmc_txq_ce_info);
}

zantor_status_code zantor_clear_lan_rx_queue_context(zantor_hw* hw, UINT16 queue) {
    return ClearContext(hw, ZANTOR_HMC_LAN_RX, queue);
}

// The same rule as for transmit holds here: clear the slot first if the bits between the fields
// have to be zero.
zantor_status_code zantor_set_lan_rx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_rxq* s) {
    return SetContext(hw, ZANTOR_HMC_LAN_RX, queue, s, zantor_hmc_rxq_ce_info);
}

zantor_status_code zantor_get_lan_rx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_rxq* s) {
    return GetContext(hw, ZANTOR_HMC_LAN_RX, queue, s, zantor_hmc_rxq_ce_info);
}
