// FPM query and commit, the sizing of the own function's objects, the
// static-pages and resource-profile commands, and the virtual functions'
// object information found by HMC function id.
#include "rumbel_hmc.h"

#include <cstring>

#include "core/device_i.h"
#include "rumbel_virtchnl.h"

namespace rumbel_hmc {

// The word of the query answer that describes each type, and the bits of
// its maximum count (0: the type has no word).
struct QueryWord {
    // Index of a 64-bit word in the answer; the parser multiplies it by 8 to get the byte offset.
    // Word 0 holds the segment numbers, which leaves 0 free to mark a type without a word.
    UINT32 word;
    UINT32 count_bits;
};
// Indexed by object type, so the order must follow the type numbering. Types 0 to 4 sit one word
// later than their number, type 5 has no word, and from type 6 on the word equals the type.
constexpr QueryWord kQueryWordOf[RUMBEL_HMC_IW_MAX] = {
    {1, 19}, {2, 18}, {3, 32},  {4, 32},  {5, 32},  {0, 0},   {6, 32},  {7, 32},
    {8, 32}, {9, 32}, {10, 32}, {11, 32}, {12, 32}, {13, 32}, {14, 32},
};

// A CQP command of this Part: the entry (opcode, word 2, word 4), then the
// tail read before posting, the post and the chosen wait.
enum class Wait { None, Registers, Completion };

// Shared by the four command routines below. The label goes to the header writer, and count
// matters just for the register wait; the completion wait ignores it.
rumbel_status_code FpmCommand(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 op, UINT64 word2, UINT64 word4,
                              const char* label, BOOLEAN post_sq, Wait wait, UINT32 count) {
    // The tail is read before the entry is taken (nothing is posted in
    // between, so the wait starts from the same index): a CQP in error
    // refuses the command without leaving its entry on the ring, where the
    // next post would send it.
    UINT32 tail = 0;
    if (rumbel_cqp_read_tail(cqp, &tail) != RUMBEL_SUCCESS)
        return RUMBEL_ERR_CQP_COMPL_ERROR;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // The helper takes byte offsets: 16 is word 2 and 32 is word 4. Commands that carry no buffer
    // address pass 0 for word 4, and nothing is written there.
    rumbel_set_64bit_val(wqe, 16, word2);
    if (word4 != 0)
        rumbel_set_64bit_val(wqe, 32, word4);
    rumbel_cqp_write_header(cqp, wqe, rumbel_opcode(op), label);
    // Without posting there is no wait either, whatever the caller chose. Success then means that
    // the entry was written, not that the command ran.
    if (!post_sq)
        return RUMBEL_SUCCESS;
    (void)rumbel_sc_cqp_post_sq(cqp);
    switch (wait) {
    case Wait::Registers:
        // The poll compares against the tail read before the post. A tail read afterwards could
        // already include this command, and the wait would then look for progress that had
        // happened.
        return rumbel_cqp_poll_registers(cqp, tail, count);
    case Wait::Completion:
        return rumbel_sc_poll_for_cqp_op_done(cqp, op, nullptr);
    case Wait::None:
        break;
    }
    return RUMBEL_SUCCESS;
}

// A wait type that is neither of the two polling values means no wait at all, so the caller gets
// control back right after the post.
Wait FpmWait(UINT8 wait_type) {
    return wait_type == RUMBEL_CQP_WAIT_POLL_REGS ? Wait::Registers
           : wait_type == RUMBEL_CQP_WAIT_POLL_CQ ? Wait::Completion
                                                  : Wait::None;
}

// Accepts the device's own id, whatever range it lies in up to the maximum, and ids from
// RUMBEL_FIRST_VF_FPM_ID up to the maximum. Another physical function's id is refused, as its
// memory is not this device's to set up.
rumbel_status_code CheckFunctionId(const rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    if (hmc_fn_id > RUMBEL_MAX_HMC_FN_ID)
        return RUMBEL_ERR_INVALID_HMCFN_ID;
    if (hmc_fn_id != dev->hmc_fn_id && hmc_fn_id < RUMBEL_FIRST_VF_FPM_ID)
        return RUMBEL_ERR_INVALID_HMCFN_ID;
    return RUMBEL_SUCCESS;
}

// The bytes the objects' counts and sizes need, each type's running total
// logged with `format` when one is given, under the name of the routine
// that sizes (`caller`).
UINT64 BytesNeeded(rumbel_sc_dev* dev, const rumbel_hmc_obj_info* obj, const char* format, const char* caller) {
    UINT64 bytes = 0;
    for (UINT32 i = 0; i < RUMBEL_HMC_IW_MAX; ++i) {
        // Sizes of up to 2^63 from the answer: a sum past 64 bits stays at
        // the most, never fits a segment count, and is not taken for a small
        // one.
        const UINT64 cnt = obj[i].cnt;
        // The division tests the product before it is formed: with a size of 2^63 the quotient is
        // 1, so a count of 2 already goes to the maximum. A size of 0 is excluded first because it
        // would divide by zero. Once the sum is at the maximum, later types leave it there.
        if (obj[i].size != 0 && cnt > ~0ull / obj[i].size)
            bytes = ~0ull;
        else
            bytes = cnt * obj[i].size > ~0ull - bytes ? ~0ull : bytes + cnt * obj[i].size;
        // A format has to take the caller's name, the type, the running total, the count and the
        // size in exactly this order, with the total and the size as long long.
        if (format != nullptr)
            rumbel_debug(dev, RUMBEL_DEBUG_HMC, format, caller, i, static_cast<unsigned long long>(bytes), obj[i].cnt,
                         static_cast<unsigned long long>(obj[i].size));
    }
    return bytes;
}

} // namespace rumbel_hmc

// The buffer's physical address travels in word 4 and the function id in word 2. The buffer may be
// parsed once the command has completed, so a caller that skips the post or the wait has to find
// out about completion on its own.
rumbel_status_code rumbel_sc_query_fpm_values(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                              zantor_dma_mem* query_fpm_mem, BOOLEAN post_sq, UINT8 wait_type) {
    return rumbel_hmc::FpmCommand(cqp, scratch, RUMBEL_CQP_OP_QUERY_FPM_VALUES, rumbel_field(hmc_fn_id, 0, 8),
                                  query_fpm_mem->pa, "QUERY_FPM WQE", post_sq, rumbel_hmc::FpmWait(wait_type),
                                  RUMBEL_POLL_FPM);
}

// The buffer works in both directions: it hands over the object counts, and after completion
// rumbel_sc_parse_fpm_commit_buf reads bases and counts back from it.
rumbel_status_code rumbel_sc_commit_fpm_values(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                               zantor_dma_mem* commit_fpm_mem, BOOLEAN post_sq, UINT8 wait_type) {
    return rumbel_hmc::FpmCommand(cqp, scratch, RUMBEL_CQP_OP_COMMIT_FPM_VALUES, rumbel_field(hmc_fn_id, 0, 8),
                                  commit_fpm_mem->pa, "COMMIT_FPM_VALUES WQE", post_sq, rumbel_hmc::FpmWait(wait_type),
                                  RUMBEL_POLL_FPM);
}

// Unlike the query and commit routines this one has no way to skip the wait once it posts: a false
// poll_registers selects the completion queue.
rumbel_status_code rumbel_sc_STATIC_hmc_pages_allocated(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                                        BOOLEAN post_sq, BOOLEAN poll_registers) {
    return rumbel_hmc::FpmCommand(
        cqp, scratch, RUMBEL_CQP_OP_SHMC_PAGES_ALLOCATED, rumbel_field(hmc_fn_id, 0, 6), 0, "SHMC_PAGES_ALLOCATED WQE",
        post_sq, poll_registers ? rumbel_hmc::Wait::Registers : rumbel_hmc::Wait::Completion, RUMBEL_POLL_SHORT);
}

// Word 2 holds both arguments, the profile type in its low part and the virtual function's number
// in its upper half. There is no buffer, hence the 0 for word 4.
rumbel_status_code rumbel_sc_set_hmc_resource_profile(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_profile_type,
                                                      UINT8 vf_num, BOOLEAN post_sq, BOOLEAN poll_registers) {
    return rumbel_hmc::FpmCommand(
        cqp, scratch, RUMBEL_CQP_OP_SET_HMC_RESOURCE_PROFILE,
        rumbel_field(hmc_profile_type, 0, 3) | rumbel_field(vf_num, 32, 6), 0, "MANAGE_HMC_PM_FUNC_TABLE WQE", post_sq,
        poll_registers ? rumbel_hmc::Wait::Registers : rumbel_hmc::Wait::Completion, RUMBEL_POLL_PROFILE);
}

rumbel_status_code rumbel_sc_parse_fpm_query_buf(UINT64* buf, rumbel_hmc_info* hmc_info,
                                                 rumbel_hmc_fpm_misc* hmc_fpm_misc) {
    const UINT64 first = rumbel_get_64bit_val(buf, 0);
    // A first word of 0x0000020000000010 gives a first segment index of 16, a maximum of 512
    // segments and a table count of 528.
    hmc_info->first_sd_index = static_cast<UINT16>(first & 0x3FFFu);
    hmc_fpm_misc->max_sds = static_cast<UINT32>((first >> 32) & 0x3FFFu);
    // The sum is one past the highest segment index the function may use, so it serves as an upper
    // bound for indexes. For the own function rumbel_config_fpm_values later replaces it with the
    // number of segments that the objects need.
    hmc_info->sd_table.sd_cnt = hmc_fpm_misc->max_sds + hmc_info->first_sd_index;
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type) {
        const rumbel_hmc::QueryWord& where = rumbel_hmc::kQueryWordOf[type];
        // A type without a word keeps the maximum count and size it had; rumbel_sc_init_iw_hmc
        // fills in fixed values for some types after the parse.
        if (where.word == 0)
            continue;
        const UINT64 word = rumbel_get_64bit_val(buf, where.word * 8u);
        // The low bits are the maximum count and the upper half holds the size as a power of two.
        // For type 0, 0x0000000A00040000 gives 262144 objects of 2^10 = 1024 bytes. The 64-bit one
        // in the mask is needed for the types with 32 count bits, where a 32-bit shift would be
        // undefined.
        hmc_info->hmc_obj[type].max_cnt = static_cast<UINT32>(word & ((1ull << where.count_bits) - 1));
        hmc_info->hmc_obj[type].size = 1ull << ((word >> 32) & 0x3Fu);
    }
    // Three fields share word 15: a value of 0x0000020000020040 gives 64 for max_ceqs, 2 for the
    // multiplier and 512 for the timer bucket.
    const UINT64 misc = rumbel_get_64bit_val(buf, 15 * 8u);
    hmc_fpm_misc->max_ceqs = static_cast<UINT32>(misc & 0xFFu);
    hmc_fpm_misc->ht_multiplier = static_cast<UINT32>((misc >> 16) & 0xFu);
    hmc_fpm_misc->timer_bucket = static_cast<UINT32>((misc >> 32) & 0xFFFFu);
    // The upper halves of words 8 and 10 are taken whole as block sizes, although the loop has
    // already read the same bits as size exponents for types 8 and 10. A block size of 0 is
    // accepted here and refused by rumbel_config_fpm_values, which divides by it.
    hmc_fpm_misc->xf_block_size = static_cast<UINT32>(rumbel_get_64bit_val(buf, 8 * 8u) >> 32);
    hmc_fpm_misc->q1_block_size = static_cast<UINT32>(rumbel_get_64bit_val(buf, 10 * 8u) >> 32);
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_sc_parse_fpm_commit_buf(UINT64* buf, rumbel_hmc_obj_info* info) {
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type) {
        const UINT64 word = rumbel_get_64bit_val(buf, type * 8u);
        // The base comes in units of 512 bytes: a word of 0x0000000300000400 gives base 1536 and
        // count 1024.
        info[type].base = (word >> 32) * 512u;
        const UINT32 count = static_cast<UINT32>(word);
        // A count of 0 in the answer leaves the known count in place, while the base is replaced
        // in either case.
        if (count != 0)
            info[type].cnt = count;
    }
    return RUMBEL_SUCCESS;
}

// Fills the object table of one function from the firmware's answer. The own function uses the
// buffer and table held by the device; a virtual function uses those in its own structure, and
// also gets its counts committed and its segment table allocated here. For the own function those
// two steps are left to rumbel_config_fpm_values.
rumbel_status_code rumbel_sc_init_iw_hmc(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    rumbel_status_code status = rumbel_hmc::CheckFunctionId(dev, hmc_fn_id);
    if (status != RUMBEL_SUCCESS)
        return status;
    rumbel_debug(dev, RUMBEL_DEBUG_HMC, "hmc_fn_id %u, dev->hmc_fn_id %u\n", hmc_fn_id, dev->hmc_fn_id);

    const bool own = hmc_fn_id == dev->hmc_fn_id;
    rumbel_hmc_info* hmc_info = nullptr;
    rumbel_vfdev* vf_dev = nullptr;
    zantor_dma_mem query = {};
    if (own) {
        hmc_info = dev->hmc_info;
        query.va = dev->fpm_query_buf;
        query.pa = dev->fpm_query_buf_pa;
        query.size = RUMBEL_FPM_QUERY_BUF_BYTES;
    } else {
        vf_dev = rumbel_vfdev_from_fpm(dev, hmc_fn_id);
        if (vf_dev == nullptr) {
            rumbel_debug(dev, RUMBEL_DEBUG_HMC, "rumbel_sc_init_iw_hmc: incorrect vf_dev\n");
            return RUMBEL_ERR_BAD_PTR;
        }
        hmc_info = &vf_dev->hmc_info;
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "vf_dev %p, hmc_info %p, hmc_obj %p\n", static_cast<void*>(vf_dev),
                     static_cast<void*>(hmc_info), static_cast<void*>(hmc_info->hmc_obj));
        if (vf_dev->fpm_query_buf == nullptr) {
            // The buffer belongs to the device's array, not to the virtual function, which just
            // keeps its address. One that already has memory is used again without a new
            // allocation. The modulo keeps the index below RUMBEL_MAX_VF_PER_PF.
            zantor_dma_mem* buffer = &dev->vf_fpm_query_buf[vf_dev->iw_vf_idx % RUMBEL_MAX_VF_PER_PF];
            if (buffer->va == nullptr) {
                status = rumbel_alloc_query_fpm_buf(dev, buffer);
                if (status != RUMBEL_SUCCESS)
                    return status;
            }
            // The hook may leave the buffer without memory: there is then no
            // answer to parse.
            if (buffer->va == nullptr)
                return RUMBEL_ERR_NO_MEMORY;
            vf_dev->fpm_query_buf = static_cast<UINT64*>(buffer->va);
            vf_dev->fpm_query_buf_pa = buffer->pa;
        }
        query.va = vf_dev->fpm_query_buf;
        query.pa = vf_dev->fpm_query_buf_pa;
        query.size = RUMBEL_FPM_QUERY_BUF_BYTES;
    }
    if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr || query.va == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    // The id and signature are stored before the query goes out. rumbel_sc_configure_iw_fpm looks
    // for the signature before it commits and takes the id for its command from here.
    hmc_info->hmc_fn_id = hmc_fn_id;
    hmc_info->signature = RUMBEL_HMC_SIGNATURE;

    // The own function posts directly and polls the registers; a virtual function's query goes
    // through the command helper. Either way a failure ends the routine before the buffer is
    // parsed.
    status = own ? rumbel_sc_query_fpm_values(dev->cqp, 0, hmc_fn_id, &query, TRUE, RUMBEL_CQP_WAIT_POLL_REGS)
                 : rumbel_cqp_query_fpm_values_cmd(dev, &query, hmc_fn_id);
    if (status != RUMBEL_SUCCESS)
        return status;
    // The limits and block sizes land in the device's single hmc_fpm_misc, whichever function was
    // queried. A later query replaces them, so code that sizes from them must query the function
    // concerned first.
    auto* buffer = static_cast<UINT64*>(query.va);
    (void)rumbel_sc_parse_fpm_query_buf(buffer, hmc_info, &dev->hmc_fpm_misc);
    rumbel_debug_buf(dev, RUMBEL_DEBUG_HMC, "QUERY FPM BUFFER", buffer, RUMBEL_FPM_QUERY_BUF_BYTES);

    // The commit uses the query buffer again, which is why the query answer had to be parsed
    // before this point. What the second parse reads are the bases and counts.
    if (!own) {
        (void)rumbel_cqp_commit_fpm_values_cmd(dev, &query, hmc_fn_id);
        (void)rumbel_sc_parse_fpm_commit_buf(buffer, hmc_info->hmc_obj);
        // sd_cnt already includes first_sd_index, so index sd_cnt - 1 fits with room to spare:
        // with a first index of 16 and a maximum of 512 the table gets 16 + 528 = 544 entries.
        const UINT32 entries = hmc_info->first_sd_index + hmc_info->sd_table.sd_cnt;
        status = rumbel_allocate_virt_mem(dev->hw, &hmc_info->sd_table.addr,
                                          static_cast<UINT32>(sizeof(rumbel_hmc_sd_entry) * entries));
        if (status != RUMBEL_SUCCESS)
            return status;
        hmc_info->sd_table.sd_entry = static_cast<rumbel_hmc_sd_entry*>(hmc_info->sd_table.addr.va);
        rumbel_debug(dev, RUMBEL_DEBUG_HMC,
                     "TBD: Free SD table on VF reset once implemented in the client interface!!!!");
    }
    rumbel_hmc_obj_info* obj = hmc_info->hmc_obj;
    // These fixed values must come after the parse, or the sizes derived from the answer would
    // replace them.
    obj[RUMBEL_HMC_IW_XFFL].size = 4;
    obj[RUMBEL_HMC_IW_Q1FL].size = 4;
    obj[RUMBEL_HMC_IW_PBLE].size = 8;
    obj[RUMBEL_HMC_IW_APBVT_ENTRY].size = 8192;
    obj[RUMBEL_HMC_IW_APBVT_ENTRY].max_cnt = 1;
    return RUMBEL_SUCCESS;
}

// Hands the object counts of one function to the firmware and takes the bases back into the same
// table. The counts must have been chosen before the call, and ranges of objects can be located
// only after it, since they are computed from the bases.
rumbel_status_code rumbel_sc_configure_iw_fpm(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    rumbel_status_code status = rumbel_hmc::CheckFunctionId(dev, hmc_fn_id);
    if (status != RUMBEL_SUCCESS)
        return status;
    const bool own = hmc_fn_id == dev->hmc_fn_id;
    // The lookup returns null for an id that no virtual function has; the check below turns that
    // into an error, along with a table that rumbel_sc_init_iw_hmc has not signed.
    rumbel_hmc_info* hmc_info = own ? dev->hmc_info : rumbel_vf_hmcinfo_from_fpm(dev, hmc_fn_id);
    if (hmc_info == nullptr || hmc_info->signature != RUMBEL_HMC_SIGNATURE || hmc_info->hmc_obj == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    UINT64* commit = dev->fpm_commit_buf;
    // Each count fills a whole 64-bit word, so the upper half, where the parser looks for the
    // base, goes out as 0.
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type)
        rumbel_set_64bit_val(commit, type * 8u, hmc_info->hmc_obj[type].cnt);
    // This type is committed with a count of 0, although the table holds 1. The parser skips zero
    // counts, so a 0 in the answer does not erase the table's value.
    rumbel_set_64bit_val(commit, RUMBEL_HMC_IW_APBVT_ENTRY * 8u, 0);
    zantor_dma_mem commit_mem = {commit, dev->fpm_commit_buf_pa, RUMBEL_FPM_COMMIT_BUF_BYTES};
    status = rumbel_sc_commit_fpm_values(dev->cqp, 0, hmc_info->hmc_fn_id, &commit_mem, TRUE,
                                         own ? RUMBEL_CQP_WAIT_POLL_REGS : RUMBEL_CQP_WAIT_POLL_CQ);
    // After a failed commit the buffer is not parsed, and the table keeps the counts and bases it
    // had.
    if (status == RUMBEL_SUCCESS) {
        (void)rumbel_sc_parse_fpm_commit_buf(commit, hmc_info->hmc_obj);
        rumbel_debug_buf(dev, RUMBEL_DEBUG_HMC, "COMMIT FPM BUFFER", commit, RUMBEL_FPM_COMMIT_BUF_BYTES);
    }
    return status;
}

// Sizes the own function in four steps: query the limits, lower the wanted counts until the
// estimate fits, commit them, and allocate a segment table for the counts that came back. obj
// points into the live table throughout, so a failure after the loop leaves the chosen counts
// behind without a new table.
rumbel_status_code rumbel_config_fpm_values(rumbel_sc_dev* dev, UINT32 qp_count) {
    dev->hmc_fpm_misc.signature = RUMBEL_HMC_SIGNATURE;
    // Without the firmware's answer there is nothing to size from.
    rumbel_status_code status = rumbel_sc_init_iw_hmc(dev, dev->hmc_fn_id);
    if (status != RUMBEL_SUCCESS)
        return status;
    rumbel_hmc_info* hmc_info = dev->hmc_info;
    rumbel_hmc_obj_info* obj = hmc_info->hmc_obj;
    const rumbel_hmc_fpm_misc& misc = dev->hmc_fpm_misc;
    // The free-list counts divide by the block sizes.
    if (misc.xf_block_size == 0 || misc.q1_block_size == 0)
        return RUMBEL_ERR_INVALID_SIZE;

    // This sum uses the counts the table held before the sizing and serves the log line below; no
    // decision depends on it.
    const UINT64 initial = rumbel_hmc::BytesNeeded(dev, obj, nullptr, __func__);
    rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: FW initial max sd_count[%08lld] first_sd_index[%04d]\n", __func__,
                 static_cast<long long>(initial / RUMBEL_HMC_SD_BYTES + 1), hmc_info->first_sd_index);
    // Starting from the maximum matters for the completion queues: the loop takes the smaller of
    // their present count and twice the queue pairs, and so cannot exceed what the firmware
    // allows.
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type)
        obj[type].cnt = obj[type].max_cnt;
    rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: dwarnik var sd count %d where max sd is %d\n", __func__,
                 hmc_info->sd_table.sd_cnt, misc.max_sds);

    UINT32 qpwanted = qp_count < obj[RUMBEL_HMC_IW_QP].max_cnt ? qp_count : obj[RUMBEL_HMC_IW_QP].max_cnt;
    UINT32 mrwanted = 512;
    UINT32 pblewanted = 0x80000;
    for (;;) {
        obj[RUMBEL_HMC_IW_QP].cnt = qpwanted;
        const UINT32 cq_limit = 2 * qpwanted;
        obj[RUMBEL_HMC_IW_CQ].cnt = obj[RUMBEL_HMC_IW_CQ].cnt < cq_limit ? obj[RUMBEL_HMC_IW_CQ].cnt : cq_limit;
        obj[RUMBEL_HMC_IW_SRQ].cnt = 0;
        // Hash entries are sized from the queue pairs rounded up to a power of two: 1000 pairs
        // round to 1024, and a multiplier of 2 gives 2048 entries. For 0 pairs the power stays at
        // 1.
        UINT32 power = 1;
        while (power < qpwanted)
            power <<= 1;
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: dwarnik  powerof2round[x%04X] hteactual[x%04X]\n", __func__, power,
                     qpwanted * misc.ht_multiplier);
        obj[RUMBEL_HMC_IW_HTE].cnt = power * misc.ht_multiplier;
        obj[RUMBEL_HMC_IW_ARP].cnt = obj[RUMBEL_HMC_IW_ARP].max_cnt;
        obj[RUMBEL_HMC_IW_APBVT_ENTRY].cnt = 1;
        obj[RUMBEL_HMC_IW_MR].cnt = mrwanted;
        // With 1024 queue pairs and block sizes of 4 this gives 2048 XF objects with 512 free-list
        // entries, and 32768 Q1 objects with 8192. The free lists are derived from the counts just
        // set, so the order of these lines matters.
        obj[RUMBEL_HMC_IW_XF].cnt = 2 * qpwanted;
        obj[RUMBEL_HMC_IW_XFFL].cnt = obj[RUMBEL_HMC_IW_XF].cnt / misc.xf_block_size;
        obj[RUMBEL_HMC_IW_Q1].cnt = 32 * qpwanted;
        obj[RUMBEL_HMC_IW_Q1FL].cnt = obj[RUMBEL_HMC_IW_Q1].cnt / misc.q1_block_size;
        // One bucket's worth is added for each full 512 queue pairs, on top of a first one: a
        // bucket of 512 and 1024 pairs give 512 * 3 = 1536 timers.
        obj[RUMBEL_HMC_IW_TIMER].cnt = misc.timer_bucket * (qpwanted / 512 + 1);
        obj[RUMBEL_HMC_IW_FSIMC].cnt = 0;
        obj[RUMBEL_HMC_IW_FSIAV].cnt = 0;
        obj[RUMBEL_HMC_IW_PBLE].cnt = pblewanted;

        const UINT64 bytes =
            rumbel_hmc::BytesNeeded(dev, obj, "%s: i[%04d] bytes_needed[x%08llX] cnt[x%04X] size[x%08llX]\n", __func__);
        // The estimate adds 11 segments to the full ones, while the check after the commit adds 1.
        // The loop therefore aims lower than the limit, which leaves some room for committed
        // counts that come back larger.
        const UINT64 sd_needed = bytes / RUMBEL_HMC_SD_BYTES + 11;
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: calculated sd_count[%08lld] first_sd_index[%04d]\n", __func__,
                     static_cast<long long>(sd_needed), hmc_info->first_sd_index);
        // The steps in 64 bits: ten and a thousand times a large count
        // would wrap to a small one. A step of 0 (a count of 0) shrinks
        // nothing and must not keep the loop going.
        const UINT64 step = qp_count;
        bool shrank = false;
        if (qpwanted > step && step != 0) {
            qpwanted -= qp_count;
            shrank = true;
        }
        // The strict comparison keeps the count above 0. For a qp_count of 16 it goes 512, 352,
        // 192, 32 and then stays, because 32 is not above 160.
        if (mrwanted > 10 * step && step != 0) {
            mrwanted -= static_cast<UINT32>(10 * step);
            shrank = true;
        }
        // For a qp_count of 16 the step is 16000, so 0x80000 entries shrink 32 times and stop at
        // 12288. This usually outlasts the memory regions and decides how long the loop can go on.
        if (pblewanted > 1000 * step && step != 0) {
            pblewanted -= static_cast<UINT32>(1000 * step);
            shrank = true;
        }
        // The wanted numbers have already been lowered for the next pass, but the table still
        // holds the counts that were measured. Leaving here keeps exactly the set that fits.
        if (sd_needed <= misc.max_sds)
            break;
        // Nothing can shrink further and the segments still do not fit.
        if (!shrank)
            return RUMBEL_ERR_INVALID_SIZE;
    }

    status = rumbel_sc_configure_iw_fpm(dev, dev->hmc_fn_id);
    if (status != RUMBEL_SUCCESS) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "configure_iw_fpm returned error_cde[x%08X]\n",
                     rumbel_rd32(dev, rumbel_reg(dev, RUMBEL_CQPERRCODES)));
        return status;
    }
    // The sum is taken again because the commit's answer may have changed the counts in the table.
    const UINT64 bytes =
        rumbel_hmc::BytesNeeded(dev, obj, "%s i[%04d] bytes_needed[x%08llX] cnt[x%04X] size[x%08llX]\n", __func__);
    // The answer's counts may exceed what was sized: segments beyond the
    // firmware's maximum cannot be backed, and their count would not survive
    // the cut to 32 bits with the table sized from it.
    const UINT64 segments = bytes / RUMBEL_HMC_SD_BYTES + 1;
    if (segments > misc.max_sds) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: committed counts need %llu segments, at most %u\n", __func__,
                     static_cast<unsigned long long>(segments), misc.max_sds);
        return RUMBEL_ERR_INVALID_SIZE;
    }
    hmc_info->sd_table.sd_cnt = static_cast<UINT32>(segments);
    // With a first index of 16 and 100 segments the table gets 117 entries, while sd_cnt stays at
    // 100 and remains the bound the page and segment routines check against.
    const UINT32 entries = hmc_info->first_sd_index + hmc_info->sd_table.sd_cnt + 1;
    status = rumbel_allocate_virt_mem(dev->hw, &hmc_info->sd_table.addr,
                                      static_cast<UINT32>(sizeof(rumbel_hmc_sd_entry) * entries));
    if (status != RUMBEL_SUCCESS) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: failed to allocate memory for sd_entry buffer\n", __func__);
        return status;
    }
    // Set last, once memory exists. The create and delete routines take a null pointer here as the
    // sign that sizing did not finish.
    hmc_info->sd_table.sd_entry = static_cast<rumbel_hmc_sd_entry*>(hmc_info->sd_table.addr.va);
    return RUMBEL_SUCCESS;
}

// Slots without a virtual function are null and skipped. The first match wins, and null tells the
// caller that the id is unknown.
rumbel_vfdev* rumbel_vfdev_from_fpm(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    for (rumbel_vfdev* vf_dev : dev->vf_dev)
        if (vf_dev != nullptr && vf_dev->pmf_index == hmc_fn_id)
            return vf_dev;
    return nullptr;
}

// The null test comes before taking the member's address, since the address of a member of a null
// structure would not itself come out as null.
rumbel_hmc_info* rumbel_vf_hmcinfo_from_fpm(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    rumbel_vfdev* vf_dev = rumbel_vfdev_from_fpm(dev, hmc_fn_id);
    return vf_dev != nullptr ? &vf_dev->hmc_info : nullptr;
}

// ---- backing pages and object ranges ------------------------------------------------------

namespace rumbel_hmc_pages {

constexpr UINT32 kSdCommand = 0x80008000u;
constexpr UINT32 kInvalidateOwn = 0x8000u;

void WriteRegister(rumbel_hw* hw, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(static_cast<HUX_ADAPTER_HANDLE>(hw->back), reg, value);
}

void FillSdEntry(update_sd_entry* entry, UINT64 pa, UINT32 sd_idx, rumbel_sd_entry_type type, BOOLEAN setsd) {
    const bool paged = type == RUMBEL_SD_TYPE_PAGED;
    // The index is combined with fixed bits by OR, so it must stay below 0x8000 to leave them
    // intact.
    entry->cmd = sd_idx | kSdCommand;
    // The low bits are ORed into the address, which works because the segment's memory is
    // allocated on a page boundary. A direct block at 0x12340000 becomes 0x12340803. When
    // clearing, the address is left out and the lowest bit is 0, with the segment's kind still
    // encoded.
    entry->data = setsd ? pa | (paged ? 0x801u : 0x803u) : (paged ? 0x800u : 0x802u);
}

// The physical address a set segment entry names: its page of page
// descriptors, or its block.
UINT64 SegmentAddress(const rumbel_hmc_sd_entry* sd_entry) {
    // The entry's two forms share a union, so the type has to be looked at before either member is
    // read.
    return sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED ? sd_entry->u.pd_table.pd_page_addr.pa : sd_entry->u.bp.addr.pa;
}

// The FPM byte range of an object range: first byte and one past the last.
struct Range {
    UINT64 first;
    // Holds the last byte itself, as RangeOf subtracts one. The two fields ending in lmt are the
    // exclusive ends, one past the last segment and the last page.
    UINT64 last;
    UINT32 sd_idx, sd_lmt;
    UINT32 pd_idx, pd_lmt;
};
// With 4096-byte pages, base 0, objects of 1024 bytes, start 8 and count 4, the bytes run from
// 8192 to 12287, so pd_idx is 2 and pd_lmt is 3. Dividing the last byte instead of the end keeps a
// range that stops on a page boundary from claiming the next page.
Range RangeOf(const rumbel_hmc_obj_info& obj, UINT32 start, UINT32 count) {
    Range r{};
    r.first = obj.base + obj.size * start;
    r.last = obj.base + obj.size * (static_cast<UINT64>(start) + count) - 1;
    r.sd_idx = static_cast<UINT32>(r.first / RUMBEL_HMC_SD_BYTES);
    r.sd_lmt = static_cast<UINT32>(r.last / RUMBEL_HMC_SD_BYTES) + 1;
    r.pd_idx = static_cast<UINT32>(r.first / RUMBEL_HMC_PAGE_BYTES);
    r.pd_lmt = static_cast<UINT32>(r.last / RUMBEL_HMC_PAGE_BYTES) + 1;
    return r;
}

// A segment's own memory freed and the entry emptied (a creation that
// failed part-way hands back what it added).
void FreeSegment(rumbel_hw* hw, rumbel_hmc_info* hmc_info, UINT32 sd_idx) {
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    // The type decides which union member owns memory. Each pointer is tested first, since a
    // segment may hold just a part of its allocations.
    if (sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED) {
        rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
        if (pd_table->pd_page_addr.va != nullptr)
            (void)rumbel_free_dma_mem(hw, &pd_table->pd_page_addr);
        if (pd_table->pd_entry_virt_mem.va != nullptr)
            (void)rumbel_free_virt_mem(hw, &pd_table->pd_entry_virt_mem);
    } else if (sd_entry->entry_type == RUMBEL_SD_TYPE_DIRECT && sd_entry->u.bp.addr.va != nullptr) {
        (void)rumbel_free_dma_mem(hw, &sd_entry->u.bp.addr);
    }
    // Zeroing also clears the valid flag, so the next creation over this segment allocates its
    // memory anew.
    std::memset(sd_entry, 0, sizeof(*sd_entry));
    if (hmc_info->sd_table.ref_cnt > 0)
        hmc_info->sd_table.ref_cnt--;
}

// Undoes a creation that failed: the pages it added (highest first), the
// references it took on direct segments that were there before, and the
// segments it allocated.
void ReleaseAdded(rumbel_sc_dev* dev, rumbel_hmc_create_obj_info* info, const Range& r, UINT32 sd_end, UINT32 pages_end,
                  bool current_fresh) {
    rumbel_hmc_info* hmc_info = info->hmc_info;
    // Pages go before segments: rumbel_remove_pd_bp still needs the segment's descriptor page and
    // entry array, which FreeSegment hands back. A page that was there before the failed call
    // loses just the reference this call took.
    for (UINT32 i = pages_end; i-- > r.pd_idx;)
        (void)rumbel_remove_pd_bp(dev->hw, hmc_info, i, info->is_pf);
    auto listed = [&](UINT32 j) {
        for (UINT32 k = 0; k < info->add_sd_cnt; ++k)
            if (hmc_info->sd_indexes[k] == j)
                return true;
        return false;
    };
    for (UINT32 j = r.sd_idx; j < sd_end; ++j) {
        rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[j];
        // A segment enters sd_indexes after its pages are in place, so the one that failed while
        // adding pages is not listed yet. The flag covers it, and it can be only the last segment
        // before sd_end.
        const bool fresh = listed(j) || (j + 1 == sd_end && current_fresh);
        if (fresh)
            FreeSegment(dev->hw, hmc_info, j);
        else if (sd_entry->entry_type == RUMBEL_SD_TYPE_DIRECT && sd_entry->u.bp.ref_cnt > 0)
            sd_entry->u.bp.ref_cnt--;
    }
    // Emptied last, because the lookup above searches the list up to this count.
    info->add_sd_cnt = 0;
}

} // namespace rumbel_hmc_pages

// Makes sure a segment has memory. The valid flag is deliberately not set here:
// rumbel_sc_create_hmc_obj reads it afterwards to tell a new segment, which must be listed for the
// device, from an existing one. For an existing segment the requested type is ignored and the
// stored one counts.
rumbel_status_code rumbel_add_sd_table_entry(rumbel_hw* hw, rumbel_hmc_info* hmc_info, UINT32 sd_index,
                                             rumbel_sd_entry_type type, UINT64 direct_mode_sz) {
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_index];
    if (!sd_entry->valid) {
        const bool paged = type == RUMBEL_SD_TYPE_PAGED;
        // A paged segment needs one page for its descriptors, and the pages they name are added
        // one by one later. A direct segment gets its whole block at once.
        const UINT64 bytes = paged ? RUMBEL_HMC_PAGE_BYTES : direct_mode_sz;
        zantor_dma_mem mem{};
        rumbel_status_code status = rumbel_allocate_dma_mem(hw, &mem, bytes, RUMBEL_HMC_PAGE_BYTES);
        if (status != RUMBEL_SUCCESS)
            return status;
        HuxKMemset(mem.va, 0, static_cast<UINT32>(bytes));
        if (paged) {
            rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
            status = rumbel_allocate_virt_mem(hw, &pd_table->pd_entry_virt_mem,
                                              sizeof(rumbel_hmc_pd_entry) * RUMBEL_HMC_PD_CNT_IN_SD);
            // The descriptor page is still held just by the local variable here, so it must be
            // given back now; after the return nobody would know its address.
            if (status != RUMBEL_SUCCESS) {
                (void)rumbel_free_dma_mem(hw, &mem);
                return status;
            }
            pd_table->pd_entry = static_cast<rumbel_hmc_pd_entry*>(pd_table->pd_entry_virt_mem.va);
            std::memset(pd_table->pd_entry, 0, sizeof(rumbel_hmc_pd_entry) * RUMBEL_HMC_PD_CNT_IN_SD);
            pd_table->pd_page_addr = mem;
            pd_table->sd_index = sd_index;
        } else {
            sd_entry->u.bp.addr = mem;
            sd_entry->u.bp.sd_pd_index = sd_index;
            sd_entry->u.bp.entry_type = RUMBEL_SD_TYPE_DIRECT;
        }
        sd_entry->entry_type = type;
        hmc_info->sd_table.ref_cnt++;
    }
    // A direct block counts one reference for each creation that covers it. Paged segments count
    // their pages instead, in rumbel_add_pd_table_entry.
    if (sd_entry->entry_type == RUMBEL_SD_TYPE_DIRECT)
        sd_entry->u.bp.ref_cnt++;
    return RUMBEL_SUCCESS;
}

// Backs one page of a paged segment, or adds a reference if it is already backed. pd_index counts
// pages across the whole table; the quotient picks the segment and the remainder the descriptor
// inside it.
rumbel_status_code rumbel_add_pd_table_entry(rumbel_hw* hw, rumbel_hmc_info* hmc_info, UINT32 pd_index,
                                             zantor_dma_mem* rsrc_pg) {
    const UINT32 sd_idx = pd_index / RUMBEL_HMC_PD_CNT_IN_SD;
    const UINT32 rel = pd_index % RUMBEL_HMC_PD_CNT_IN_SD;
    if (sd_idx >= hmc_info->sd_table.sd_cnt)
        return RUMBEL_ERR_INVALID_PAGE_DESC_INDEX;
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    // A direct segment is one block without descriptors, so there is nothing to add, and the call
    // succeeds.
    if (sd_entry->entry_type != RUMBEL_SD_TYPE_PAGED)
        return RUMBEL_SUCCESS;
    rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
    if (pd_table->pd_entry == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    rumbel_hmc_pd_entry* pd_entry = &pd_table->pd_entry[rel];
    if (!pd_entry->valid) {
        zantor_dma_mem page{};
        // A page handed in by the caller stays the caller's: the flag keeps rumbel_remove_pd_bp
        // from freeing it. A page allocated here is freed there with its last reference.
        if (rsrc_pg != nullptr) {
            pd_entry->rsrc_pg = TRUE;
            page = *rsrc_pg;
        } else {
            const rumbel_status_code status =
                rumbel_allocate_dma_mem(hw, &page, RUMBEL_HMC_PAGE_BYTES, RUMBEL_HMC_PAGE_BYTES);
            if (status != RUMBEL_SUCCESS)
                return status;
            HuxKMemset(page.va, 0, RUMBEL_HMC_PAGE_BYTES);
            pd_entry->rsrc_pg = FALSE;
        }
        pd_entry->bp.addr = page;
        pd_entry->bp.entry_type = RUMBEL_SD_TYPE_PAGED;
        pd_entry->bp.sd_pd_index = pd_index;
        // The device finds the page through this 8-byte descriptor. The lowest bit is set next to
        // the address, which a page-aligned address leaves free. The page has been filled in
        // before its address is published.
        rumbel_set_64bit_val(static_cast<UINT64*>(pd_table->pd_page_addr.va), rel * 8u, page.pa | 1u);
        pd_entry->sd_index = sd_idx;
        pd_entry->valid = TRUE;
        pd_table->ref_cnt++;
        // The register depends on whose table changed. Ids below the first virtual function use
        // the common register: segment 2 with page 5 writes 0x00058002. Other ids use a register
        // of their own, 4 bytes apart, unless the id is that of this hardware structure, where
        // nothing is written.
        if (hmc_info->hmc_fn_id < RUMBEL_FIRST_VF_FPM_ID)
            rumbel_hmc_pages::WriteRegister(hw, RUMBEL_PD_INVALIDATE,
                                            sd_idx | rumbel_hmc_pages::kInvalidateOwn | rel << 16);
        else if (hmc_info->hmc_fn_id != hw->hmc.hmc_fn_id)
            rumbel_hmc_pages::WriteRegister(hw, RUMBEL_PD_INVALIDATE_FN + 4u * hmc_info->hmc_fn_id, sd_idx | rel << 16);
    }
    // Counted for new and existing pages alike, so ranges that share a page each hold it and the
    // first one deleted does not take it away from the others.
    pd_entry->bp.ref_cnt++;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_remove_pd_bp(rumbel_hw* hw, rumbel_hmc_info* hmc_info, UINT32 idx, BOOLEAN is_pf) {
    const UINT32 sd_idx = idx / RUMBEL_HMC_PD_CNT_IN_SD;
    const UINT32 rel = idx % RUMBEL_HMC_PD_CNT_IN_SD;
    if (sd_idx >= hmc_info->sd_table.sd_cnt)
        return RUMBEL_ERR_INVALID_PAGE_DESC_INDEX;
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    if (sd_entry->entry_type != RUMBEL_SD_TYPE_PAGED)
        return RUMBEL_ERR_INVALID_SD_TYPE;
    rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
    if (pd_table->pd_entry == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    rumbel_hmc_pd_entry* pd_entry = &pd_table->pd_entry[rel];
    // A page no range holds has nothing to drop.
    if (!pd_entry->valid || pd_entry->bp.ref_cnt == 0)
        return RUMBEL_SUCCESS;
    if (--pd_entry->bp.ref_cnt != 0)
        return RUMBEL_SUCCESS;
    // The descriptor is cleared and the register written before the memory is freed below; in the
    // opposite order the device could still reach a page that already belongs to someone else.
    pd_entry->valid = FALSE;
    pd_table->ref_cnt--;
    rumbel_set_64bit_val(static_cast<UINT64*>(pd_table->pd_page_addr.va), rel * 8u, 0);
    if (is_pf)
        rumbel_hmc_pages::WriteRegister(hw, RUMBEL_PD_INVALIDATE,
                                        sd_idx | rumbel_hmc_pages::kInvalidateOwn | idx << 16);
    else
        rumbel_hmc_pages::WriteRegister(hw, RUMBEL_PD_INVALIDATE_FN + 4u * hmc_info->hmc_fn_id, sd_idx | idx << 16);
    if (!pd_entry->rsrc_pg)
        (void)rumbel_free_dma_mem(hw, &pd_entry->bp.addr);
    // With the last page gone the entry array is freed too, and the null pointer tells later calls
    // so. The descriptor page stays until rumbel_finish_del_sd_reg has had the segment cleared in
    // the device.
    if (pd_table->ref_cnt == 0) {
        (void)rumbel_free_virt_mem(hw, &pd_table->pd_entry_virt_mem);
        pd_table->pd_entry = nullptr;
    }
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_prep_remove_sd_bp(rumbel_hmc_info* hmc_info, UINT32 idx) {
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[idx];
    // Not ready means that another range still holds the block, or that no reference was left to
    // drop. The delete routine takes it as a reason to leave the segment alone, not as a failure.
    if (sd_entry->u.bp.ref_cnt == 0 || --sd_entry->u.bp.ref_cnt != 0)
        return RUMBEL_ERR_NOT_READY;
    hmc_info->sd_table.ref_cnt--;
    sd_entry->valid = FALSE;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_prep_remove_pd_page(rumbel_hmc_info* hmc_info, UINT32 idx) {
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[idx];
    // A paged segment may go when none of its pages is in use, so the page references of the range
    // have to be dropped first. Like its direct counterpart this just updates the bookkeeping; the
    // memory is freed after the device has been told.
    if (sd_entry->u.pd_table.ref_cnt != 0)
        return RUMBEL_ERR_NOT_READY;
    sd_entry->valid = FALSE;
    hmc_info->sd_table.ref_cnt--;
    return RUMBEL_SUCCESS;
}

// Programs or clears a single segment from explicit values, without looking at a segment table.
rumbel_status_code rumbel_hmc_sd_one(rumbel_sc_dev* dev, UINT8 hmc_fn_id, UINT64 pa, UINT32 sd_idx,
                                     rumbel_sd_entry_type type, BOOLEAN setsd) {
    rumbel_update_sds_info sdinfo{};
    sdinfo.cnt = 1;
    sdinfo.hmc_fn_id = hmc_fn_id;
    rumbel_hmc_pages::FillSdEntry(&sdinfo.entry[0], pa, sd_idx, type, setsd);
    return dev->cqp->process_cqp_sds(dev, &sdinfo);
}

// Programs or clears consecutive segments, starting at sd_index and clipped to the table's end, in
// batches of up to RUMBEL_MAX_SD_ENTRIES per command.
rumbel_status_code rumbel_hmc_sd_grp(rumbel_sc_dev* dev, rumbel_hmc_info* hmc_info, UINT32 sd_index, UINT32 sd_cnt,
                                     BOOLEAN setsd) {
    rumbel_update_sds_info sdinfo{};
    sdinfo.hmc_fn_id = hmc_info->hmc_fn_id;
    rumbel_status_code status = RUMBEL_SUCCESS;
    for (UINT32 i = sd_index; i < sd_index + sd_cnt && i < hmc_info->sd_table.sd_cnt; ++i) {
        const rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[i];
        // Setting applies to segments marked valid and clearing to those no longer valid. Callers
        // must therefore update the flag first, as the create routine and the two prepare routines
        // do.
        if ((setsd && !sd_entry->valid) || (!setsd && sd_entry->valid))
            continue;
        const rumbel_sd_entry_type type =
            sd_entry->entry_type == RUMBEL_SD_TYPE_DIRECT ? RUMBEL_SD_TYPE_DIRECT : RUMBEL_SD_TYPE_PAGED;
        rumbel_hmc_pages::FillSdEntry(&sdinfo.entry[sdinfo.cnt], setsd ? rumbel_hmc_pages::SegmentAddress(sd_entry) : 0,
                                      i, type, setsd);
        // A full batch is sent at once and the same structure is filled again from the start. If a
        // later batch fails, those already sent stay in effect.
        if (++sdinfo.cnt == RUMBEL_MAX_SD_ENTRIES) {
            status = dev->cqp->process_cqp_sds(dev, &sdinfo);
            if (status != RUMBEL_SUCCESS) {
                rumbel_debug(dev, RUMBEL_DEBUG_HMC, "rumbel_hmc_sd_grp: sd_programming failed\n");
                return status;
            }
            sdinfo.cnt = 0;
        }
    }
    // Sends what is left after the last full batch; without any matching segment no command goes
    // out and the result is success.
    if (sdinfo.cnt != 0) {
        status = dev->cqp->process_cqp_sds(dev, &sdinfo);
        if (status != RUMBEL_SUCCESS)
            rumbel_debug(dev, RUMBEL_DEBUG_HMC, "rumbel_hmc_sd_grp: sd_programming failed\n");
    }
    return status;
}

rumbel_status_code rumbel_hmc_finish_add_sd_reg(rumbel_sc_dev* dev, rumbel_hmc_create_obj_info* info) {
    const rumbel_hmc_obj_info& obj = info->hmc_info->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt)
        return RUMBEL_ERR_INVALID_HMC_OBJ_INDEX;
    if (static_cast<UINT64>(info->start_idx) + info->count > obj.cnt)
        return RUMBEL_ERR_INVALID_HMC_OBJ_COUNT;
    // No new segment means that the range fell into segments the device already knows, so no
    // command is needed.
    if (info->add_sd_cnt == 0)
        return RUMBEL_SUCCESS;
    return rumbel_hmc_sd_grp(dev, info->hmc_info, info->hmc_info->sd_indexes[0], info->add_sd_cnt, TRUE);
}

rumbel_status_code rumbel_sc_create_hmc_obj(rumbel_sc_dev* dev, rumbel_hmc_create_obj_info* info) {
    rumbel_hmc_info* hmc_info = info->hmc_info;
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt)
        return RUMBEL_ERR_INVALID_HMC_OBJ_INDEX;
    // The sum is formed in 64 bits: a start of 10 with a count of 4294967290 would come out as 4
    // in 32 bits and pass.
    if (static_cast<UINT64>(info->start_idx) + info->count > obj.cnt) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error type %u, start = %u, req cnt %u, cnt = %u\n", __func__,
                     info->rsrc_type, info->start_idx, info->count, obj.cnt);
        return RUMBEL_ERR_INVALID_HMC_OBJ_COUNT;
    }
    // A virtual function does not back the objects itself; it passes the request on over the
    // virtual channel and returns that answer.
    if (!dev->is_pf)
        return rumbel_vchnl_vf_add_hmc_objs(dev, info->rsrc_type, 0, info->count);
    // A sizing that failed after choosing the counts left no segment table.
    if (hmc_info->sd_table.sd_entry == nullptr)
        return RUMBEL_ERR_BAD_PTR;

    const rumbel_hmc_pages::Range r = rumbel_hmc_pages::RangeOf(obj, info->start_idx, info->count);
    // Besides the table's end, the number of segments is limited, because each new one takes a
    // slot in the sd_indexes list.
    if (r.sd_idx >= hmc_info->sd_table.sd_cnt || r.sd_lmt > hmc_info->sd_table.sd_cnt ||
        r.sd_lmt - r.sd_idx > RUMBEL_HMC_MAX_SD_INDEXES)
        return RUMBEL_ERR_INVALID_SD_INDEX;

    info->add_sd_cnt = 0;
    // Pages are added here for the device's own objects except page lists. In the other cases a
    // paged segment gets its descriptor page but no data pages from this routine.
    const bool own_pages = hmc_info == dev->hmc_info && info->rsrc_type != RUMBEL_HMC_IW_PBLE;
    // One past the last page added so far. Starting at the first page makes the undo loop empty if
    // a failure comes before any page.
    UINT32 pages_end = r.pd_idx;
    for (UINT32 j = r.sd_idx; j < r.sd_lmt; ++j) {
        rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[j];
        const bool fresh = !sd_entry->valid;
        rumbel_status_code status =
            rumbel_add_sd_table_entry(dev->hw, hmc_info, j, info->entry_type, RUMBEL_HMC_SD_BYTES);
        if (status != RUMBEL_SUCCESS) {
            // Nothing of this segment was added.
            rumbel_hmc_pages::ReleaseAdded(dev, info, r, j, pages_end, false);
            return status;
        }
        if (sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED && own_pages) {
            // The range is cut to the pages of this segment. With 512 pages per segment, pages 500
            // to 1029 split into 500 to 511, 512 to 1023 and 1024 to 1029.
            const UINT32 first = r.pd_idx > j * RUMBEL_HMC_PD_CNT_IN_SD ? r.pd_idx : j * RUMBEL_HMC_PD_CNT_IN_SD;
            const UINT32 end =
                r.pd_lmt < (j + 1) * RUMBEL_HMC_PD_CNT_IN_SD ? r.pd_lmt : (j + 1) * RUMBEL_HMC_PD_CNT_IN_SD;
            for (UINT32 i = first; i < end; ++i) {
                status = rumbel_add_pd_table_entry(dev->hw, hmc_info, i, nullptr);
                if (status != RUMBEL_SUCCESS)
                    break;
                pages_end = i + 1;
            }
            if (status != RUMBEL_SUCCESS) {
                // The pages of this segment and of the earlier ones go back,
                // and the segments this call allocated: the caller hears of
                // the failure.
                rumbel_hmc_pages::ReleaseAdded(dev, info, r, j + 1, pages_end, fresh);
                return status;
            }
        }
        // Reached after the segment's pages are in place. Marking it valid here lets the group
        // command below pick it up, and the list gives the undo path the segments this call made.
        if (!sd_entry->valid) {
            hmc_info->sd_indexes[info->add_sd_cnt++] = static_cast<UINT16>(j);
            sd_entry->valid = TRUE;
        }
    }
    return rumbel_hmc_finish_add_sd_reg(dev, info);
}

rumbel_status_code rumbel_finish_del_sd_reg(rumbel_sc_dev* dev, rumbel_hmc_del_obj_info* info) {
    rumbel_hmc_info* hmc_info = info->hmc_info;
    rumbel_status_code status = RUMBEL_SUCCESS;
    // The device must drop the segments before their memory is freed in the loop below. The
    // command is issued just when the request is marked as the physical function's.
    if (info->is_pf && info->del_sd_cnt != 0) {
        status = rumbel_hmc_sd_grp(dev, hmc_info, hmc_info->sd_indexes[0], info->del_sd_cnt, FALSE);
        if (status != RUMBEL_SUCCESS)
            rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error cqp sd sd_grp\n", __func__);
    }
    for (UINT32 k = 0; k < info->del_sd_cnt; ++k) {
        rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[hmc_info->sd_indexes[k]];
        rumbel_status_code freed = RUMBEL_SUCCESS;
        if (sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED) {
            rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
            freed = rumbel_free_dma_mem(dev->hw, &pd_table->pd_page_addr);
            // A segment whose pages were never added (the page-list range)
            // still holds its page-entry array.
            if (pd_table->pd_entry_virt_mem.va != nullptr) {
                (void)rumbel_free_virt_mem(dev->hw, &pd_table->pd_entry_virt_mem);
                pd_table->pd_entry = nullptr;
            }
        } else if (sd_entry->entry_type == RUMBEL_SD_TYPE_DIRECT) {
            freed = rumbel_free_dma_mem(dev->hw, &sd_entry->u.bp.addr);
        }
        // A failed free does not stop the loop, so the remaining segments are still released; the
        // status returned is that of the last failure.
        if (freed != RUMBEL_SUCCESS) {
            rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error cqp sd mem\n", __func__);
            status = freed;
        }
    }
    return status;
}

rumbel_status_code rumbel_sc_del_hmc_obj(rumbel_sc_dev* dev, rumbel_hmc_del_obj_info* info) {
    rumbel_hmc_info* hmc_info = info->hmc_info;
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error start_idx[%04d]  >= [type %04d].cnt[%04d]\n", __func__,
                     info->start_idx, info->rsrc_type, obj.cnt);
        return RUMBEL_ERR_INVALID_HMC_OBJ_INDEX;
    }
    if (static_cast<UINT64>(info->start_idx) + info->count > obj.cnt) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error start_idx[%04d] + count %04d  >= [type %04d].cnt[%04d]\n",
                     __func__, info->start_idx, info->count, info->rsrc_type, obj.cnt);
        return RUMBEL_ERR_INVALID_HMC_OBJ_COUNT;
    }
    // For a virtual function the channel request settles the matter, except for page lists, where
    // the routine goes on to release what its own table holds.
    if (!dev->is_pf) {
        const rumbel_status_code status = rumbel_vchnl_vf_del_hmc_obj(dev, info->rsrc_type, 0, info->count);
        if (info->rsrc_type != RUMBEL_HMC_IW_PBLE)
            return status;
    }
    // A sizing that failed after choosing the counts left no segment table:
    // no page or segment of the range was ever backed.
    if (hmc_info->sd_table.sd_entry == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    const rumbel_hmc_pages::Range r = rumbel_hmc_pages::RangeOf(obj, info->start_idx, info->count);
    for (UINT32 j = r.pd_idx; j < r.pd_lmt; ++j) {
        const UINT32 sd_idx = j / RUMBEL_HMC_PD_CNT_IN_SD;
        if (sd_idx >= hmc_info->sd_table.sd_cnt)
            break;
        const rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
        // Pages that were not backed are passed over, so a partly filled range can be deleted. The
        // null test matters because the entry array disappears with the segment's last page.
        if (sd_entry->entry_type != RUMBEL_SD_TYPE_PAGED || sd_entry->u.pd_table.pd_entry == nullptr ||
            !sd_entry->u.pd_table.pd_entry[j % RUMBEL_HMC_PD_CNT_IN_SD].valid)
            continue;
        const rumbel_status_code status = rumbel_remove_pd_bp(dev->hw, hmc_info, j, info->is_pf);
        if (status != RUMBEL_SUCCESS) {
            rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error\n", __func__);
            return status;
        }
    }
    if (r.sd_idx >= hmc_info->sd_table.sd_cnt || r.sd_lmt > hmc_info->sd_table.sd_cnt ||
        r.sd_lmt - r.sd_idx > RUMBEL_HMC_MAX_SD_INDEXES) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "%s: error invalid sd_idx\n", __func__);
        return RUMBEL_ERR_INVALID_SD_INDEX;
    }
    info->del_sd_cnt = 0;
    for (UINT32 i = r.sd_idx; i < r.sd_lmt; ++i) {
        const rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[i];
        if (!sd_entry->valid)
            continue;
        // A segment is listed for removal when its last user has gone. One that other ranges still
        // use reports not ready, stays valid and keeps its memory.
        const rumbel_status_code status = sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED
                                              ? rumbel_prep_remove_pd_page(hmc_info, i)
                                              : rumbel_prep_remove_sd_bp(hmc_info, i);
        if (status == RUMBEL_SUCCESS)
            hmc_info->sd_indexes[info->del_sd_cnt++] = static_cast<UINT16>(i);
    }
    // All pages and references are settled by now, so what remains is to clear the listed segments
    // in the device and free their memory.
    return rumbel_finish_del_sd_reg(dev, info);
}
