// The second generation's flow director: hashes, masks, filter commands and
// the table re-initialisation.
#include "quorin_fdir.h"

#include <cstring>
#include <initializer_list>

#include "quorin_osdep.h"

namespace {

// With a pause of 1 ms between polls, this allows about 10 ms for the table to initialise.
constexpr UINT32 kInitPolls = 10;
// With 10 microseconds between polls, this allows about 100 microseconds for a command.
constexpr UINT32 kCommandPolls = 10;

// A value held in network byte order, as a number.
UINT32 net32(UINT32 stored) {
    // Working on the bytes gives the same number on any host. The stored bytes 12 34 56 78 (hex)
    // give 0x12345678.
    UINT8 b[4];
    std::memcpy(b, &stored, sizeof b);
    return static_cast<UINT32>(b[0]) << 24 | static_cast<UINT32>(b[1]) << 16 | static_cast<UINT32>(b[2]) << 8 | b[3];
}
UINT16 net16(UINT16 stored) {
    UINT8 b[2];
    std::memcpy(b, &stored, sizeof b);
    return static_cast<UINT16>(b[0] << 8 | b[1]);
}

// Exchanges the 16-bit halves: 0x12345678 becomes 0x56781234. The hashes use it to derive their
// low word from the high one.
UINT32 swap_halves(UINT32 value) { return value >> 16 | value << 16; }

// The MAC types whose flow director also has the SCTP port mask and the
// drop-unmatched bit.
bool later_generation(const quorin_hw* hw) {
    return hw->mac.type == quorin_mac_Rastovel || hw->mac.type == quorin_mac_RastovelEM_x ||
           hw->mac.type == quorin_mac_RastovelEM_a;
}

// The signature hash's three accumulators.
struct SigHashes {
    // Bits that the bucket and signature keys share are gathered here once, and folded into both
    // results at the end.
    UINT32 common = 0;
    UINT32 bucket = 0;
    UINT32 sig = 0;
};

// One step of the key iteration: bit n of a key picks the low word, bit
// n + 16 the high word; the common key first, then the bucket key, then the
// signature key.
void sig_step(SigHashes& h, unsigned n, UINT32 lo, UINT32 hi) {
    // n must be below 16, because bit n + 16 of the keys is tested too. Within each half only the
    // first matching key takes the word. Signature bits are shifted left by 16 - n, so they gather
    // in the upper half, where the final mask looks for them; with n = 3 the shift is 13.
    constexpr UINT32 common_key = QUORIN_ATR_COMMON_HASH_KEY;
    constexpr UINT32 bucket_key = QUORIN_ATR_BUCKET_HASH_KEY;
    constexpr UINT32 sig_key = QUORIN_ATR_SIGNATURE_HASH_KEY;
    const UINT32 lo_bit = 1u << n;
    const UINT32 hi_bit = 1u << (n + 16);
    if (common_key & lo_bit)
        h.common ^= lo >> n;
    else if (bucket_key & lo_bit)
        h.bucket ^= lo >> n;
    else if (sig_key & lo_bit)
        h.sig ^= lo << (16 - n);
    if (common_key & hi_bit)
        h.common ^= hi >> n;
    else if (bucket_key & hi_bit)
        h.bucket ^= hi >> n;
    else if (sig_key & hi_bit)
        h.sig ^= hi << (16 - n);
}

void bucket_step(UINT32& bucket, unsigned n, UINT32 lo, UINT32 hi) {
    // The perfect-match form of sig_step: there is no signature, so the whole bucket key is
    // applied directly and no common part is needed.
    constexpr UINT32 key = QUORIN_ATR_BUCKET_HASH_KEY;
    if (key & (1u << n))
        bucket ^= lo >> n;
    if (key & (1u << (n + 16)))
        bucket ^= hi >> n;
}

// A set-clear pulse of the clear-hash-table bit of the command register.
void clear_hash_table(quorin_hw* hw) {
    // The command word is read once and used for both writes, so the bit ends clear even if it was
    // set on entry. The flush between them keeps the set and the clear apart on the device.
    const UINT32 cmd = quorin_rd32(hw, QUORIN_FDIRCMD);
    quorin_wr32(hw, QUORIN_FDIRCMD, cmd | QUORIN_FDIRCMD_CLEARHT);
    quorin_flush(hw);
    quorin_wr32(hw, QUORIN_FDIRCMD, cmd & ~QUORIN_FDIRCMD_CLEARHT);
    quorin_flush(hw);
}

} // namespace

// ---- hashes ------------------------------------------------------------------------------

UINT32 quorin_atr_compute_sig_hash_halbrine(quorin_atr_hash_dword input, quorin_atr_hash_dword common) {
    // Both inputs arrive in network order and are turned into numbers first. The flow word enters
    // hi at once, with its upper half folded onto the lower.
    const UINT32 flow = net32(input.dword);
    UINT32 hi = net32(common.dword);
    UINT32 lo = swap_halves(hi);
    hi ^= flow ^ (flow >> 16);

    SigHashes h;
    sig_step(h, 0, lo, hi);
    // lo takes the flow word only after step 0 has used it without. This order is part of the
    // hash: moving the line would give a value that differs from the one meant here.
    lo ^= flow ^ (flow << 16);
    for (unsigned n = 1; n < 16; ++n)
        sig_step(h, n, lo, hi);

    // The common part goes into the bucket as it is and into the signature shifted up by 16. Each
    // result keeps 15 bits, and as the two masks do not overlap, the last XOR simply joins them.
    const UINT32 bucket = (h.bucket ^ h.common) & 0x7FFF;
    const UINT32 sig = (h.sig ^ (h.common << 16)) & 0x7FFF0000;
    return sig ^ bucket;
}

void quorin_atr_compute_perfect_hash_halbrine(quorin_atr_input* input, quorin_atr_input* input_mask) {
    // The caller's input is masked in place. Fields that are not compared become zero, so they do
    // not affect the hash, and quorin_fdir_write_perfect_filter_halbrine later writes these masked
    // values.
    for (UINT32 i = 0; i < 14; ++i)
        input->dword_stream[i] &= input_mask->dword_stream[i];

    // Word 0 is kept out of the XOR below because it is mixed in separately as the flow word, as
    // in the signature hash.
    const UINT32 flow = net32(input->dword_stream[0]);
    UINT32 x = 0;
    for (UINT32 i = 1; i < 14; ++i)
        x ^= input->dword_stream[i];
    // One conversion after the loop is enough: reordering bytes and XOR can be done in either
    // order with the same result.
    UINT32 hi = net32(x);
    UINT32 lo = swap_halves(hi);
    hi ^= flow ^ (flow >> 16);

    UINT32 bucket = 0;
    bucket_step(bucket, 0, lo, hi);
    lo ^= flow ^ (flow << 16);
    for (unsigned n = 1; n < 16; ++n)
        bucket_step(bucket, n, lo, hi);
    // Perfect filters use a 13-bit bucket, where the signature hash keeps 15 bits. The result is
    // stored in the input for the write, and must still be there when the filter is erased.
    input->formatted.bkt_hash = static_cast<UINT16>(bucket & 0x1FFF);
}

// ---- masks -------------------------------------------------------------------------------

UINT32 quorin_get_fdirtcpm_halbrine(quorin_atr_input* input_mask) {
    // The destination port mask goes in the upper half and the source in the lower, both as
    // numbers before the bits are turned round.
    UINT32 mask =
        static_cast<UINT32>(net16(input_mask->formatted.dst_port)) << 16 | net16(input_mask->formatted.src_port);
    // Each half bit-reversed: bit 0 to bit 15 and so on.
    mask = ((mask & 0x55555555) << 1) | ((mask & 0xAAAAAAAA) >> 1);
    // Bits were swapped singly above; now pairs, then nibbles, then bytes change places, never
    // crossing the middle of the word. A port mask of 0x0001 goes through 0x0002, 0x0008 and
    // 0x0080 to 0x8000.
    mask = ((mask & 0x33333333) << 2) | ((mask & 0xCCCCCCCC) >> 2);
    mask = ((mask & 0x0F0F0F0F) << 4) | ((mask & 0xF0F0F0F0) >> 4);
    return ((mask & 0x00FF00FF) << 8) | ((mask & 0xFF00FF00) >> 8);
}

INT32 quorin_fdir_set_input_mask_halbrine(quorin_hw* hw, quorin_atr_input* input_mask, BOOLEAN cloud_mode) {
    QUORIN_TRACE();
    // In the caller's mask a set bit means compare; in the registers a set bit means ignore, hence
    // the inversions further down. All checks that can fail come before the first register write,
    // so a refused mask leaves the old one in force.
    auto& mask = input_mask->formatted;
    // The field mask names the fields a filter does not compare; 0x20 is
    // always set, 0x40 marks cloud mode.
    UINT32 fdirm = 0x20;
    if (mask.bkt_hash != 0)
        QUORIN_DEBUG("%s:  bucket hash should always be 0 in mask\n", __func__);

    // Only all or none of the seven pool bits can be compared; a partial mask is refused.
    switch (mask.vm_pool & 0x7F) {
    case 0x0:
        fdirm |= 0x04;
        break;
    case 0x7F:
        break;
    default:
        QUORIN_DEBUG("%s:  Error on vm pool mask\n", __func__);
        return QUORIN_ERR_CONFIG;
    }

    switch (mask.flow_type & QUORIN_ATR_L4TYPE_MASK) {
    case 0x0:
        fdirm |= 0x08;
        // Ports have no meaning when the layer 4 type is ignored, so a port mask is refused
        // together with it.
        if (mask.dst_port != 0 || mask.src_port != 0) {
            QUORIN_DEBUG("%s:  Error on src/dst port mask\n", __func__);
            return QUORIN_ERR_CONFIG;
        }
        break;
    case QUORIN_ATR_L4TYPE_MASK:
        break;
    default:
        QUORIN_DEBUG("%s:  Error on flow type mask\n", __func__);
        return QUORIN_ERR_CONFIG;
    }

    // Bit 12 of the tag is dropped before the test, so it never matters. The identifier (0x0FFF)
    // and the priority (0xE000) can each be compared or ignored as a whole. With 0x0FFF, pool and
    // flexible bytes ignored and layer 4 compared, fdirm ends as 0x20 + 0x04 + 0x02 + 0x10 = 0x36.
    switch (net16(mask.vlan_id) & 0xEFFF) {
    case 0x0000:
        fdirm |= 0x03;
        break;
    case 0x0FFF:
        fdirm |= 0x02;
        break;
    case 0xE000:
        fdirm |= 0x01;
        break;
    case 0xEFFF:
        break;
    default:
        QUORIN_DEBUG("%s:  Error on VLAN mask\n", __func__);
        return QUORIN_ERR_CONFIG;
    }

    switch (mask.flex_bytes) {
    case 0x0000:
        fdirm |= 0x10;
        break;
    case 0xFFFF:
        break;
    default:
        QUORIN_DEBUG("%s:  Error on flexible byte mask\n", __func__);
        return QUORIN_ERR_CONFIG;
    }

    if (cloud_mode) {
        UINT32 ip6m = 0;
        // The first byte stands for the whole inner MAC mask and picks the starting value; the
        // next two switches add ignore bits. MAC compared, a tunnel identifier mask of 0x00FFFFFF
        // and no tunnel type give 0xFFFF040F + 0x1000 + 0x0800 = 0xFFFF1C0F.
        switch (mask.inner_mac[0]) {
        case 0x00:
            ip6m = 0xFFFF07FF;
            break;
        case 0xFF:
            ip6m = 0xFFFF040F;
            break;
        default:
            QUORIN_DEBUG("%s:  Error on inner_mac byte mask\n", __func__);
            return QUORIN_ERR_CONFIG;
        }
        switch (mask.tni_vni) {
        case 0x00FFFFFF:
            ip6m |= 0x1000;
            break;
        case 0xFFFFFFFF:
            break;
        case 0x00000000:
            ip6m |= 0xF000;
            break;
        default:
            QUORIN_DEBUG("%s:  Error on TNI/VNI byte mask\n", __func__);
            return QUORIN_ERR_CONFIG;
        }
        switch (mask.tunnel_type) {
        case 0x0000:
            ip6m |= 0x0800;
            break;
        case 0xFFFF:
            break;
        default:
            QUORIN_DEBUG("%s:  Error on tunnel type byte mask\n", __func__);
            return QUORIN_ERR_CONFIG;
        }
        quorin_wr32(hw, QUORIN_FDIRIP6M, ip6m);
        // Cloud filters match on the inner MAC and the tunnel, so ports and IPv4 addresses are
        // ignored in full by setting every mask bit.
        quorin_wr32(hw, QUORIN_FDIRTCPM, 0xFFFFFFFF);
        quorin_wr32(hw, QUORIN_FDIRUDPM, 0xFFFFFFFF);
        if (later_generation(hw))
            quorin_wr32(hw, QUORIN_FDIRSCTPM, 0xFFFFFFFF);
        quorin_wr32(hw, QUORIN_FDIRDIP4M, 0xFFFFFFFF);
        quorin_wr32(hw, QUORIN_FDIRSIP4M, 0xFFFFFFFF);
        quorin_wr32(hw, QUORIN_FDIRM, fdirm | 0x40);
        return QUORIN_SUCCESS;
    }

    quorin_wr32(hw, QUORIN_FDIRM, fdirm);
    const UINT32 tcpm = quorin_get_fdirtcpm_halbrine(input_mask);
    quorin_wr32(hw, QUORIN_FDIRTCPM, ~tcpm);
    quorin_wr32(hw, QUORIN_FDIRUDPM, ~tcpm);
    if (later_generation(hw))
        quorin_wr32(hw, QUORIN_FDIRSCTPM, ~tcpm);
    // The address masks are inverted but not byte-swapped, in line with the filter addresses,
    // which are also written as stored.
    quorin_wr32(hw, QUORIN_FDIRSIP4M, ~mask.src_ip[0]);
    quorin_wr32(hw, QUORIN_FDIRDIP4M, ~mask.dst_ip[0]);
    quorin_wr32(hw, QUORIN_FDIRIP6M, ~((mask.dst_ip[0] & 0xFFFF) << 16 | (mask.src_ip[0] & 0xFFFF)));
    return QUORIN_SUCCESS;
}

// ---- set-up -------------------------------------------------------------------------------

void quorin_fdir_enable_halbrine(quorin_hw* hw, UINT32 fdirctrl) {
    QUORIN_TRACE();
    // The keys are written before the control word, because that write starts the initialisation.
    // They must be the same keys the software hashes use, or computed buckets would not match
    // those of the device.
    quorin_wr32(hw, QUORIN_FDIRHKEY, QUORIN_ATR_BUCKET_HASH_KEY);
    quorin_wr32(hw, QUORIN_FDIRSKEY, QUORIN_ATR_SIGNATURE_HASH_KEY);
    quorin_wr32(hw, QUORIN_FDIRCTRL, fdirctrl);
    quorin_flush(hw);
    for (UINT32 i = 0; i < kInitPolls; ++i) {
        if (quorin_rd32(hw, QUORIN_FDIRCTRL) & QUORIN_FDIRCTRL_INIT_DONE)
            return;
        quorin_msleep(1);
    }
    // A time-out is only logged; the function has no way to tell its caller.
    QUORIN_DEBUG("%s: Flow Director poll time exceeded!\n", __func__);
}

namespace {

// Room for the filter memory in the packet buffers.
void make_room(quorin_hw* hw, UINT32 fdirctrl) {
    // The low five bits of fdirctrl select the size, doubling at each step: 1 gives 64, 2 gives
    // 128 and 3 gives 256. A MAC without the hook is skipped.
    if (hw->mac.ops.setup_rxpba != nullptr)
        hw->mac.ops.setup_rxpba(hw, 0, 32u << (fdirctrl & 0x1F), 0);
}

} // namespace

INT32 quorin_init_fdir_signature_halbrine(quorin_hw* hw, UINT32 fdirctrl) {
    QUORIN_TRACE();
    make_room(hw, fdirctrl);
    // No field masked but the flexible bytes and the pool.
    quorin_wr32(hw, QUORIN_FDIRM, 0x7);
    // Flexible bytes at word 6, up to 10 filters a bucket, full threshold 4.
    quorin_fdir_enable_halbrine(hw, fdirctrl | 0x4A060000);
    return QUORIN_SUCCESS;
}

INT32 quorin_init_fdir_perfect_halbrine(quorin_hw* hw, UINT32 fdirctrl, BOOLEAN cloud_mode) {
    QUORIN_TRACE();
    // The buffers are divided before the flow director is switched on, so its memory is set aside
    // by the time the table is initialised.
    make_room(hw, fdirctrl);
    // Perfect match, hash reported in the receive descriptor, drop queue 127;
    // cloud mode adds its filter kind.
    quorin_fdir_enable_halbrine(hw, fdirctrl | (cloud_mode ? 0x4A467F30u : 0x4A067F30u));
    return QUORIN_SUCCESS;
}

void quorin_set_fdir_drop_queue_halbrine(quorin_hw* hw, UINT8 dropqueue) {
    QUORIN_TRACE();
    // The control word is kept from before the table is cleared and written back with the new
    // queue, which starts a new initialisation. Filters already in the table are lost, so choose
    // the drop queue before adding any.
    UINT32 fdirctrl = quorin_rd32(hw, QUORIN_FDIRCTRL);
    clear_hash_table(hw);
    // The done flag is removed so that the old state is not written back, and bits 8 to 14 are
    // emptied for the new queue number. Queue 127 gives 0x7F00, queue 5 gives 0x0500.
    fdirctrl &= ~(QUORIN_FDIRCTRL_INIT_DONE | 0x00007F00u);
    fdirctrl |= static_cast<UINT32>(dropqueue & 0x7F) << 8;
    if (later_generation(hw))
        fdirctrl |= 0x00008000;
    quorin_fdir_enable_halbrine(hw, fdirctrl);
}

// ---- filters --------------------------------------------------------------------------------

void quorin_fdir_add_signature_filter_halbrine(quorin_hw* hw, quorin_atr_hash_dword input, quorin_atr_hash_dword common,
                                               UINT8 queue) {
    QUORIN_TRACE();
    // The low four bits must name a known protocol; the tunnel bit is looked at separately below.
    // An unknown type is logged and no filter is written.
    const UINT8 flow_type = input.formatted.flow_type;
    switch (flow_type & 0xF) {
    case QUORIN_ATR_FLOW_TYPE_TCPV4:
    case QUORIN_ATR_FLOW_TYPE_UDPV4:
    case QUORIN_ATR_FLOW_TYPE_SCTPV4:
    case QUORIN_ATR_FLOW_TYPE_TCPV6:
    case QUORIN_ATR_FLOW_TYPE_UDPV6:
    case QUORIN_ATR_FLOW_TYPE_SCTPV6:
        break;
    default:
        QUORIN_DEBUG("%s:  Error on flow type input\n", __func__);
        return;
    }
    // The pool and the VLAN are not part of a signature.
    quorin_atr_hash_dword flow{};
    flow.formatted.flow_type = flow_type;
    const UINT32 hash = quorin_atr_compute_sig_hash_halbrine(flow, common);
    quorin_wr32(hw, QUORIN_FDIRHASH, hash);

    // The type goes in from bit 5 and the queue from bit 16: a type of 2 and queue 5 give
    // 0x00058849. The command is not waited for, which keeps this path short.
    UINT32 cmd = 0x8809 | static_cast<UINT32>(flow_type & 0xF) << 5 | static_cast<UINT32>(queue) << 16;
    if (flow_type & QUORIN_ATR_L4TYPE_TUNNEL_MASK)
        cmd |= 0x00800000;
    quorin_wr32(hw, QUORIN_FDIRCMD, cmd);
    QUORIN_DEBUG("%s: Tx Queue=%x hash=%x\n", __func__, static_cast<UINT32>(queue), hash);
}

// Polls until the command field reads zero. *fdircmd holds the last value read in either case, so
// the caller can look at the result bits of a finished command.
INT32 quorin_fdir_check_cmd_complete(quorin_hw* hw, UINT32* fdircmd) {
    for (UINT32 i = 0; i < kCommandPolls; ++i) {
        *fdircmd = quorin_rd32(hw, QUORIN_FDIRCMD);
        if ((*fdircmd & QUORIN_FDIRCMD_CMD_MASK) == 0)
            return QUORIN_SUCCESS;
        quorin_udelay(10);
    }
    return QUORIN_ERR_FDIR_CMD_INCOMPLETE;
}

INT32 quorin_fdir_write_perfect_filter_halbrine(quorin_hw* hw, quorin_atr_input* input, UINT16 soft_id, UINT8 queue,
                                                BOOLEAN cloud_mode) {
    QUORIN_TRACE();
    // Fills the filter registers, then the hash, and last the command that makes the device take
    // them. The input must already be masked and hashed by
    // quorin_atr_compute_perfect_hash_halbrine, since bkt_hash is used as found.
    auto& in = input->formatted;
    if (!cloud_mode) {
        quorin_wr32(hw, QUORIN_FDIRIPSA, in.src_ip[0]);
        quorin_wr32(hw, QUORIN_FDIRIPDA, in.dst_ip[0]);
        // Ports are converted to numbers, destination in the upper half. The addresses above go
        // out in stored order.
        quorin_wr32(hw, QUORIN_FDIRPORT, static_cast<UINT32>(net16(in.dst_port)) << 16 | net16(in.src_port));
    }
    quorin_wr32(hw, QUORIN_FDIRVLAN, static_cast<UINT32>(in.flex_bytes) << 16 | net16(in.vlan_id));
    if (cloud_mode) {
        // The inner MAC is packed with its first byte lowest: 00 11 22 33 44 55 (hex) gives
        // 0x33221100 here and 0x5544 in the next word, whose top bit marks a nonzero tunnel type.
        const UINT8* mac = in.inner_mac;
        quorin_wr32(hw, QUORIN_FDIRSIPv6,
                    static_cast<UINT32>(mac[0]) | static_cast<UINT32>(mac[1]) << 8 | static_cast<UINT32>(mac[2]) << 16 |
                        static_cast<UINT32>(mac[3]) << 24);
        UINT32 word = static_cast<UINT32>(mac[4]) | static_cast<UINT32>(mac[5]) << 8;
        if (in.tunnel_type != 0)
            word |= 0x80000000;
        quorin_wr32(hw, QUORIN_FDIRSIPv6 + 4, word);
        quorin_wr32(hw, QUORIN_FDIRSIPv6 + 8, in.tni_vni);
    }
    // The software identifier shares the register with the bucket: identifier 0x12 and bucket
    // 0x345 give 0x00120345. The flush makes sure all fields have arrived before the command is
    // given.
    quorin_wr32(hw, QUORIN_FDIRHASH, static_cast<UINT32>(soft_id) << 16 | in.bkt_hash);
    quorin_flush(hw);

    // Queue 127 is the drop queue: the filter drops.
    UINT32 cmd = queue == 127 ? 0x8A09u : 0x8809u;
    if (in.flow_type & QUORIN_ATR_L4TYPE_TUNNEL_MASK)
        cmd |= 0x00800000;
    cmd |= static_cast<UINT32>(in.flow_type) << 5;
    cmd |= static_cast<UINT32>(queue) << 16;
    cmd |= static_cast<UINT32>(in.vm_pool) << 24;
    quorin_wr32(hw, QUORIN_FDIRCMD, cmd);

    UINT32 fdircmd = 0;
    const INT32 status = quorin_fdir_check_cmd_complete(hw, &fdircmd);
    if (status != QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: Flow Director command did not complete!\n", __func__);
    return status;
}

INT32 quorin_fdir_add_perfect_filter_halbrine(quorin_hw* hw, quorin_atr_input* input, quorin_atr_input* input_mask,
                                              UINT16 soft_id, UINT8 queue, BOOLEAN cloud_mode) {
    QUORIN_TRACE();
    const UINT8 flow_type = input->formatted.flow_type;
    // The port test uses the mask, not the filter: port values in the input do no harm as long as
    // the mask ignores them.
    const bool ports = input_mask->formatted.src_port != 0 || input_mask->formatted.dst_port != 0;
    if (flow_type > 23) {
        QUORIN_DEBUG("%s:  Error on flow type input\n", __func__);
        return QUORIN_ERR_CONFIG;
    }
    // Types 0 to 7 and 16 to 23 are accepted, the second group being the first plus 16. Types 8 to
    // 15 pass the range test above and are refused by the default case.
    switch (flow_type) {
    case 0:
    case 4:
    case 16:
    case 20:
        // Addresses only.
        input_mask->formatted.flow_type = QUORIN_ATR_L4TYPE_IPV6_MASK;
        // The mask's flow type was just set without the layer 4 bits, so the mask routine would
        // refuse ports too; stopping here avoids going that far.
        if (ports) {
            QUORIN_DEBUG("%s:  Error on src/dst port\n", __func__);
            return QUORIN_ERR_CONFIG;
        }
        break;
    case 3:
    case 7:
    case 19:
    case 23:
        // SCTP filters compare no ports.
        if (ports) {
            QUORIN_DEBUG("%s:  Error on src/dst port\n", __func__);
            return QUORIN_ERR_CONFIG;
        }
        [[fallthrough]];
    case 1:
    case 2:
    case 5:
    case 6:
    case 17:
    case 18:
    case 21:
    case 22:
        // Adding the layer 4 bits makes the mask routine compare the protocol. The caller's mask
        // is changed for good.
        input_mask->formatted.flow_type = QUORIN_ATR_L4TYPE_IPV6_MASK | QUORIN_ATR_L4TYPE_MASK;
        break;
    default:
        QUORIN_DEBUG("%s:  Error on flow type input\n", __func__);
        return QUORIN_ERR_CONFIG;
    }

    // The mask registers exist once, not per filter, and are rewritten on each add. Filters meant
    // to live side by side should therefore use the same mask.
    const INT32 status = quorin_fdir_set_input_mask_halbrine(hw, input_mask, cloud_mode);
    if (status != QUORIN_SUCCESS)
        return status;
    // The hash must follow the mask step and precede the write, as it clears the ignored fields
    // and stores the bucket that the write sends.
    quorin_atr_compute_perfect_hash_halbrine(input, input_mask);
    return quorin_fdir_write_perfect_filter_halbrine(hw, input, soft_id, queue, cloud_mode);
}

INT32 quorin_fdir_erase_perfect_filter_halbrine(quorin_hw* hw, quorin_atr_input* input, UINT16 soft_id) {
    QUORIN_TRACE();
    // This must be the same pair of identifier and bucket that the filter was written with, so the
    // input has to be one already hashed by the add.
    const UINT32 hash = static_cast<UINT32>(soft_id) << 16 | input->formatted.bkt_hash;
    quorin_wr32(hw, QUORIN_FDIRHASH, hash);
    quorin_flush(hw);
    quorin_wr32(hw, QUORIN_FDIRCMD, QUORIN_FDIRCMD_CMD_QUERY_REM_FILT);
    UINT32 fdircmd = 0;
    const INT32 status = quorin_fdir_check_cmd_complete(hw, &fdircmd);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Flow Director command did not complete!\n", __func__);
        return status;
    }
    // The query reports whether the filter exists, and only then is it removed. A filter that is
    // not there counts as success. The hash register is loaded again for the second command, whose
    // end is not waited for.
    if (fdircmd & QUORIN_FDIRCMD_FILTER_VALID) {
        quorin_wr32(hw, QUORIN_FDIRHASH, hash);
        quorin_flush(hw);
        quorin_wr32(hw, QUORIN_FDIRCMD, QUORIN_FDIRCMD_CMD_REMOVE_FLOW);
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_reinit_fdir_tables_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    // The done flag is stripped now, so that writing this word back later asks for a new
    // initialisation.
    UINT32 fdirctrl = quorin_rd32(hw, QUORIN_FDIRCTRL) & ~QUORIN_FDIRCTRL_INIT_DONE;
    UINT32 fdircmd = 0;
    // The table must not be reset under a running command. If one is still pending, nothing has
    // been changed yet and the caller may try again.
    if (quorin_fdir_check_cmd_complete(hw, &fdircmd) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Flow Director previous command did not complete, aborting table re-initialization.\n",
                     __func__);
        return QUORIN_ERR_FDIR_CMD_INCOMPLETE;
    }
    quorin_wr32(hw, QUORIN_FDIRFREE, 0);
    quorin_flush(hw);
    clear_hash_table(hw);
    quorin_wr32(hw, QUORIN_FDIRHASH, 0);
    quorin_flush(hw);

    // Writing the saved settings back restarts the table with the same configuration but no
    // filters. The free-space, clear and hash steps above must be done first, each flushed in
    // turn.
    quorin_wr32(hw, QUORIN_FDIRCTRL, fdirctrl);
    quorin_flush(hw);
    bool done = false;
    for (UINT32 i = 0; i < kInitPolls; ++i) {
        if (quorin_rd32(hw, QUORIN_FDIRCTRL) & QUORIN_FDIRCTRL_INIT_DONE) {
            done = true;
            break;
        }
        quorin_msleep(1);
    }
    // Unlike quorin_fdir_enable_halbrine, a time-out here is returned as an error, and the
    // statistics are then left unread.
    if (!done) {
        QUORIN_DEBUG("%s: Flow Director Signature poll time exceeded!\n", __func__);
        return QUORIN_ERR_FDIR_REINIT;
    }
    // The statistics clear when read.
    for (UINT32 reg : {QUORIN_FDIRUSTAT, QUORIN_FDIRFSTAT, QUORIN_FDIRMATCH, QUORIN_FDIRMISS, QUORIN_FDIRLEN})
        (void)quorin_rd32(hw, reg);
    return QUORIN_SUCCESS;
}
