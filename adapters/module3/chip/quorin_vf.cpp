// A virtual function of the 10-gigabit family and its register map.
//
// The VF operations reach their registers at the VF map's offsets through
// the adapter's register path: the road under that path (the VF itself, or
// the adapter module's VF adapter translating with the VF's own number)
// decides where an offset lands, so nothing here translates for a VF number
// of its own.
#include "quorin_vf.h"

#include <cstring>

#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_mbx.h"
#include "quorin_osdep.h"

namespace {

constexpr UINT32 kVfCtrlReset = 0x04000000;
constexpr UINT32 kVfLinksUp = 0x40000000;
constexpr UINT32 kVfLinksSpeedMask = 0x30000000;
constexpr UINT32 kTxdctlSwFlush = 0x04000000;
constexpr UINT32 kRxdctlEnable = 0x02000000;
constexpr UINT32 kResetChecks = 200;
constexpr UINT32 kClearedQueues = 7;
constexpr UINT32 kSplitDefault = 0x402; // 256-byte header, 2 KB packet buffer
constexpr UINT32 kRxDcaDefault = 0xA200;
constexpr UINT32 kTxDcaDefault = 0x2A00;
constexpr UINT32 kPostedTimeout = 2000;
// The link check's answer when the physical function stopped serving.
constexpr INT32 kPfNotServing = -1;

// Replies carry the CTS bit as well as the answer, so it is stripped before a reply is compared
// for equality with a request type plus ACK or NACK.
UINT32 without_ready(UINT32 word) { return word & ~QUORIN_VT_MSGTYPE_CTS; }

} // namespace

// ---- register map ------------------------------------------------------------------------

UINT32 quorin_virt_get_mac_register_offset(UINT32 offset, UINT32 vf_number) {
    const UINT32 n = vf_number;
    switch (offset) {
    case 0x0000:
        return 0x0300 + 4 * n;
    case 0x0008:
    case 0x0048:
    case 0x3190:
        return offset;
    case 0x0010:
        return 0x42A4;
    case 0x0100:
        return 0x0B00 + 4 * n;
    case 0x0104:
        return 0x0C00 + 4 * n;
    case 0x0108:
        return 0x0D00 + 4 * n;
    case 0x010C:
        return 0x0E00 + 4 * n;
    case 0x0110:
        return 0x0F00 + 4 * n;
    case 0x0114:
        return 0x4D00 + 4 * n;
    case 0x0140:
        return 0x4E00 + 4 * n;
    case 0x0200:
    case 0x0204:
    case 0x0208:
    case 0x020C:
        // Four consecutive words per VF, each VF's block 64 bytes after the last: offset 0x0208
        // for VF 2 gives 0x13000 + 0x8 + 0x80 = 0x13088.
        return 0x13000 + (offset - 0x0200) + 64 * n;
    case 0x02FC:
        return 0x4C00 + 4 * n;
    case 0x0300:
        return 0xEA00 + 4 * n;
    // These offsets lie inside the queue windows but step once per VF, not once per queue, so they
    // must be caught before the window decoding below.
    case 0x101C:
    case 0x1020:
        return offset + 64 * n;
    case 0x1024:
        return 0xD020 + 64 * n;
    case 0x1034:
        return 0xD01C + 64 * n;
    case 0x201C:
        return 0x8300 + 4 * n;
    case 0x2020:
        return 0x8400 + 8 * n;
    case 0x2024:
        return 0x8404 + 8 * n;
    default:
        break;
    }
    // The VF's queue registers, queues 0 to 3.
    if (offset >= 0x1000 && offset < 0x1100) {
        // Each queue takes 0x40 bytes, so the low six bits pick the register and the bits above
        // pick the queue. With four queues per VF, offset 0x1050 for VF 3 gives reg 0x1010 and q =
        // 12 + 1 = 13, which lands at 0x1010 + 0x340 = 0x1350.
        const UINT32 reg = 0x1000 + (offset & 0x3F);
        const UINT32 q = 4 * n + ((offset - 0x1000) >> 6);
        switch (reg) {
        case 0x1000:
        case 0x1004:
        case 0x1008:
        case 0x100C:
        case 0x1010:
        case 0x1014:
        case 0x1018:
        case 0x1028:
            // Queues from 64 up live in a second bank. The base 0xC000 already allows for the 64
            // queues before it: q = 64 adds 0x1000, so the bank starts at 0xD000.
            return q < 64 ? reg + 0x40 * q : 0xC000 + (reg - 0x1000) + 0x40 * q;
        default:
            break;
        }
    } else if (offset >= 0x2000 && offset < 0x2100) {
        const UINT32 reg = 0x2000 + (offset & 0x3F);
        const UINT32 q = 4 * n + ((offset - 0x2000) >> 6);
        switch (reg) {
        case 0x2000:
        case 0x2004:
        case 0x2008:
        case 0x200C:
        case 0x2010:
        case 0x2018:
        case 0x2028:
        case 0x2038:
        case 0x203C:
            // The transmit queues need no second bank, so one formula serves them all: offset
            // 0x2098 for VF 3 gives reg 0x2018, q = 14 and the result 0x6018 + 0x380 = 0x6398.
            return 0x6000 + (reg - 0x2000) + 0x40 * q;
        default:
            break;
        }
    }
    return offset;
}

// ---- set-up ----------------------------------------------------------------------------------

INT32 quorin_init_ops_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_mac_operations& mac = hw->mac.ops;
    mac.init_hw = quorin_init_hw_vf;
    mac.reset_hw = quorin_reset_hw_vf;
    mac.start_hw = quorin_start_hw_vf;
    mac.stop_adapter = quorin_stop_adapter_vf;
    mac.get_mac_addr = quorin_get_mac_addr_vf;
    mac.setup_link = quorin_setup_mac_link_vf;
    mac.check_link = quorin_check_mac_link_vf;
    mac.set_rar = quorin_set_rar_vf;
    mac.set_uc_addr = quorinvf_set_uc_addr_vf;
    mac.update_mc_addr_list = quorin_update_mc_addr_list_vf;
    mac.set_vfta = quorin_set_vfta_vf;
    mac.clear_hw_cntrs = nullptr;
    mac.get_media_type = nullptr;
    mac.get_bus_info = nullptr;
    mac.get_link_capabilities = nullptr;
    mac.init_rx_addrs = nullptr;
    mac.enable_mc = nullptr;
    mac.disable_mc = nullptr;
    mac.clear_vfta = nullptr;
    hw->mbx.ops.init_params = quorin_init_mbx_params_vf;
    hw->mac.max_tx_queues = 1;
    hw->mac.max_rx_queues = 1;
    // The function-level reset belongs to the physical function.
    hw->mac.is_fpga = TRUE;
    return QUORIN_SUCCESS;
}

// Copies the permanent address into the working one after starting. perm_addr is filled by the
// reset handshake in quorin_reset_hw_vf, so a reset has to come first for the address to be
// meaningful. The returned status is that of the start alone.
INT32 quorin_init_hw_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    const INT32 status = quorin_start_hw(hw);
    (void)quorin_get_mac_addr(hw, hw->mac.addr);
    return status;
}

INT32 quorin_start_hw_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    hw->adapter_stopped = FALSE;
    return QUORIN_SUCCESS;
}

INT32 quorin_get_mac_addr_vf(quorin_hw* hw, UINT8* mac_addr) {
    std::memcpy(mac_addr, hw->mac.perm_addr, sizeof hw->mac.perm_addr);
    return QUORIN_SUCCESS;
}

INT32 quorin_setup_mac_link_vf(quorin_hw*, quorin_link_speed, BOOLEAN) { return QUORIN_SUCCESS; }

// Quiesces the function: interrupts first, then transmit, then receive. quorin_reset_hw_vf begins
// with this step.
INT32 quorin_stop_adapter_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    hw->adapter_stopped = TRUE;
    quorin_wr32(hw, QUORIN_VFEIMC, 0x7);
    (void)quorin_rd32(hw, QUORIN_VFEICR);
    // The transmit control register is overwritten whole, leaving only the flush bit set, while
    // the receive loop below reads each register back and clears just the enable bit.
    for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i)
        quorin_wr32(hw, quorin_vftxdctl(i), kTxdctlSwFlush);
    for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i)
        quorin_wr32(hw, quorin_vfrxdctl(i), quorin_rd32(hw, quorin_vfrxdctl(i)) & ~kRxdctlEnable);
    quorin_wr32(hw, QUORIN_VFPSRTYPE, 0);
    // The flush pushes the writes out to the device before the wait, so that the 2 ms count from
    // when the queues were really told to stop.
    quorin_flush(hw);
    quorin_msleep(2);
    return QUORIN_SUCCESS;
}

// Stops the function, waits for the physical function to finish its own reset, puts the queue
// registers at known values, then performs the mailbox handshake that yields the permanent address
// and the multicast filter type. The order matters: the handshake needs a physical function that
// is answering again and a non-zero mailbox timeout.
INT32 quorin_reset_hw_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    (void)quorin_stop_adapter(hw);
    QUORIN_DEBUG("%s: Issuing a function level reset to MAC\n", __func__);
    if (!hw->mac.is_fpga) {
        quorin_wr32(hw, QUORIN_VFCTRL, kVfCtrlReset);
        quorin_flush(hw);
    }
    quorin_msleep(50);

    // The physical function shows its reset in progress until it is done.
    bool resetting = true;
    // A success from quorin_check_for_rst means a reset is still indicated, so the loop ends on
    // the first other answer. 200 checks 5 microseconds apart allow about 1 ms before giving up.
    for (UINT32 i = 0; i < kResetChecks; ++i) {
        if (quorin_check_for_rst(hw, 0) != QUORIN_SUCCESS) {
            resetting = false;
            break;
        }
        quorin_udelay(5);
    }
    if (resetting)
        return QUORIN_ERR_RESET_FAILED;

    quorin_wr32(hw, QUORIN_VFPSRTYPE, 0);
    for (UINT32 i = 0; i < kClearedQueues; ++i) {
        quorin_wr32(hw, quorin_vfrdh(i), 0);
        quorin_wr32(hw, quorin_vfrdt(i), 0);
        quorin_wr32(hw, quorin_vfrxdctl(i), 0);
        quorin_wr32(hw, quorin_vfsrrctl(i), kSplitDefault);
        quorin_wr32(hw, quorin_vftdh(i), 0);
        quorin_wr32(hw, quorin_vftdt(i), 0);
        quorin_wr32(hw, quorin_vftxdctl(i), 0);
        quorin_wr32(hw, quorin_vftdwbah(i), 0);
        quorin_wr32(hw, quorin_vftdwbal(i), 0);
        quorin_wr32(hw, quorin_vfdca_rxctrl(i), kRxDcaDefault);
        quorin_wr32(hw, quorin_vfdca_txctrl(i), kTxDcaDefault);
    }
    quorin_flush(hw);

    // Posted operations are allowed from here on.
    hw->mbx.timeout = kPostedTimeout;
    UINT32 msg[4] = {QUORIN_VF_RESET, 0, 0, 0};
    (void)quorin_write_posted_mbx(hw, msg, 1, 0);
    quorin_msleep(10);
    // Reply layout: word 0 is the type with its answer bits, the address starts at word 1, and
    // word 3 is the multicast filter type. The outcome of the write is not looked at; a failed
    // exchange shows up as the status of this read.
    const INT32 status = quorin_read_posted_mbx(hw, msg, 4, 0);
    if (status != QUORIN_SUCCESS)
        return status;

    // An ACK delivers a new permanent address. A NACK is accepted too, but perm_addr then keeps
    // its previous content. Any other reply is an error, and mc_filter_type is left alone.
    const UINT32 reply = without_ready(msg[0]);
    if (reply == (QUORIN_VF_RESET | QUORIN_VT_MSGTYPE_ACK))
        std::memcpy(hw->mac.perm_addr, &msg[1], sizeof hw->mac.perm_addr);
    else if (reply != (QUORIN_VF_RESET | QUORIN_VT_MSGTYPE_NACK))
        return QUORIN_ERR_INVALID_MAC_ADDR;
    hw->mac.mc_filter_type = static_cast<INT32>(msg[3]);
    return QUORIN_SUCCESS;
}

// get_link_status means "link still to be confirmed". While it is FALSE the registers and mailbox
// message are not read again and the link is reported up. A detected reset or a zero mailbox
// timeout sets it back to TRUE. A link that is merely down still returns success, so callers must
// look at *link_up as well as the status.
INT32 quorin_check_mac_link_vf(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up, BOOLEAN) {
    QUORIN_TRACE();
    quorin_mac_info& mac = hw->mac;
    INT32 status = QUORIN_SUCCESS;
    if (quorin_check_for_rst(hw, 0) == QUORIN_SUCCESS || hw->mbx.timeout == 0)
        mac.get_link_status = TRUE;

    // The lambda lets each failed check leave early while *link_up is still set from
    // get_link_status in one place afterwards.
    [&] {
        if (!mac.get_link_status)
            return;
        UINT32 links = quorin_rd32(hw, QUORIN_VFLINKS);
        if ((links & kVfLinksUp) == 0)
            return;
        // The up bit must hold through five further reads 100 microseconds apart, about half a
        // millisecond; one read without it counts as link down. The speed is taken from the last
        // read.
        if (mac.type == quorin_mac_halbrine_vf) {
            // This generation reports a link it has not settled yet.
            for (UINT32 i = 0; i < 5; ++i) {
                quorin_udelay(100);
                links = quorin_rd32(hw, QUORIN_VFLINKS);
                if ((links & kVfLinksUp) == 0)
                    return;
            }
        }
        // The two speed bits give 0 to 3: links = 0x70000000 is up with value 3, so 10 Gb. For 0,
        // and on each path that returns earlier, *speed is not written, so it keeps the caller's
        // value.
        switch ((links & kVfLinksSpeedMask) >> 28) {
        case 3:
            *speed = QUORIN_LINK_SPEED_10GB_FULL;
            break;
        case 2:
            *speed = QUORIN_LINK_SPEED_1GB_FULL;
            break;
        case 1:
            *speed = QUORIN_LINK_SPEED_100_FULL;
            break;
        default:
            break;
        }
        // The physical function must still be serving this function.
        UINT32 in_msg = 0;
        if (quorin_read_mbx(hw, &in_msg, 1, 0) != QUORIN_SUCCESS)
            return;
        // Without CTS the link stays unconfirmed, but only an explicit NACK is turned into an
        // error; otherwise the next call simply tries again.
        if ((in_msg & QUORIN_VT_MSGTYPE_CTS) == 0) {
            if (in_msg & QUORIN_VT_MSGTYPE_NACK)
                status = kPfNotServing;
            return;
        }
        if (hw->mbx.timeout == 0) {
            status = kPfNotServing;
            return;
        }
        mac.get_link_status = FALSE;
    }();
    *link_up = mac.get_link_status ? FALSE : TRUE;
    return status;
}

// ---- requests to the physical function ---------------------------------------------------

INT32 quorinvf_write_msg_read_ack(quorin_hw* hw, UINT32* msg, UINT32* retmsg, UINT16 size) {
    INT32 status = quorin_write_posted_mbx(hw, msg, size, 0);
    if (status == QUORIN_SUCCESS)
        status = quorin_read_posted_mbx(hw, retmsg, size, 0);
    return status;
}

INT32 quorin_set_rar_vf(quorin_hw* hw, UINT32, UINT8* addr, UINT32, UINT32) {
    QUORIN_TRACE();
    UINT32 msg[3] = {QUORIN_VF_SET_MAC_ADDR, 0, 0};
    // The six address bytes fill word 1 and the first half of word 2; the rest stays zero.
    std::memcpy(&msg[1], addr, 6);
    const INT32 status = quorinvf_write_msg_read_ack(hw, msg, msg, 3);
    // On refusal the working address falls back to the permanent one, so the driver does not go on
    // using an address the physical function rejected.
    if (status == QUORIN_SUCCESS && without_ready(msg[0]) == (QUORIN_VF_SET_MAC_ADDR | QUORIN_VT_MSGTYPE_NACK)) {
        std::memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof hw->mac.addr);
        return QUORIN_ERR_MBX;
    }
    return status;
}

INT32 quorinvf_set_uc_addr_vf(quorin_hw* hw, UINT32 index, UINT8* addr) {
    QUORIN_TRACE();
    UINT32 msg[3] = {QUORIN_VF_SET_MACVLAN | (index << QUORIN_VT_MSGINFO_SHIFT), 0, 0};
    // Kept because the reply lands in msg. A refusal is recognised by the whole first word, index
    // included, plus the NACK bit.
    const UINT32 request = msg[0];
    // A null addr sends only the first word, which carries the index; with an address the message
    // grows to three words.
    UINT16 size = 1;
    if (addr != nullptr) {
        std::memcpy(&msg[1], addr, 6);
        size = 3;
    }
    const INT32 status = quorinvf_write_msg_read_ack(hw, msg, msg, size);
    if (status == QUORIN_SUCCESS && without_ready(msg[0]) == (request | QUORIN_VT_MSGTYPE_NACK))
        return QUORIN_ERR_NO_ROOM;
    return status;
}

INT32 quorin_set_vfta_vf(quorin_hw* hw, UINT32 vlan, UINT32, BOOLEAN vlan_on, BOOLEAN) {
    QUORIN_TRACE();
    UINT32 msg[2] = {QUORIN_VF_SET_VLAN | (static_cast<UINT32>(vlan_on ? 1 : 0) << QUORIN_VT_MSGINFO_SHIFT), vlan};
    const INT32 status = quorinvf_write_msg_read_ack(hw, msg, msg, 2);
    if (status == QUORIN_SUCCESS && (msg[0] & QUORIN_VT_MSGTYPE_ACK) != 0)
        return QUORIN_SUCCESS;
    // With a successful exchange but no ACK, this is the bare NACK bit if it is set, and not one
    // of the error codes. Callers should therefore compare with QUORIN_SUCCESS rather than look
    // for a particular error.
    return status | static_cast<INT32>(msg[0] & QUORIN_VT_MSGTYPE_NACK);
}

INT32 quorin_update_mc_addr_list_vf(quorin_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, quorin_mc_addr_itr next,
                                    BOOLEAN) {
    QUORIN_TRACE();
    UINT32 msg[QUORIN_VFMAILBOX_SIZE] = {};
    QUORIN_DEBUG("%s: MC Addr Count = %d\n", __func__, static_cast<int>(mc_addr_count));
    // Addresses beyond the limit are dropped without an error. The cap also keeps the writes to
    // hashes in bounds, so QUORIN_VF_MC_HASHES must not exceed twice the mailbox words after the
    // first.
    const UINT32 count = mc_addr_count > QUORIN_VF_MC_HASHES ? QUORIN_VF_MC_HASHES : mc_addr_count;
    msg[0] = QUORIN_VF_SET_MULTICAST | (count << QUORIN_VT_MSGINFO_SHIFT);
    // The hashes follow the first word, two to a word, low half first.
    UINT16 hashes[2 * (QUORIN_VFMAILBOX_SIZE - 1)] = {};
    for (UINT32 i = 0; i < count; ++i) {
        UINT32 vmdq = 0;
        // next receives the address of the list pointer so that it can step through the list; the
        // vmdq value it may give is not used.
        const UINT8* addr = next(hw, &mc_addr_list, &vmdq);
        const UINT32 hash = quorin_mta_vector(hw, addr);
        QUORIN_DEBUG("%s: Hash value = 0x%03X\n", __func__, hash);
        hashes[i] = static_cast<UINT16>(hash);
    }
    // Hashes 0x123 and 0x456 pack into 0x04560123. The whole mailbox is sent whatever the count,
    // with unused places zero, and no reply is read.
    for (UINT32 w = 1; w < QUORIN_VFMAILBOX_SIZE; ++w)
        msg[w] = static_cast<UINT32>(hashes[2 * (w - 1)]) | static_cast<UINT32>(hashes[2 * (w - 1) + 1]) << 16;
    return quorin_write_posted_mbx(hw, msg, QUORIN_VFMAILBOX_SIZE, 0);
}

INT32 quorinvf_rlpml_set_vf(quorin_hw* hw, UINT16 max_size) {
    QUORIN_TRACE();
    UINT32 msg[2] = {QUORIN_VF_SET_LPE, max_size};
    const INT32 status = quorinvf_write_msg_read_ack(hw, msg, msg, 2);
    if (status != QUORIN_SUCCESS)
        return status;
    // Only a reply with the NACK bit can become an error here; one with neither ACK nor NACK
    // counts as accepted.
    if ((msg[0] & 0x5) != 0 && (msg[0] & QUORIN_VT_MSGTYPE_NACK) != 0)
        return QUORIN_ERR_MBX;
    return QUORIN_SUCCESS;
}

INT32 quorinvf_negotiate_api_version(quorin_hw* hw, int api) {
    QUORIN_TRACE();
    UINT32 msg[3] = {QUORIN_VF_API_NEGOTIATE, static_cast<UINT32>(api), 0};
    const INT32 status = quorinvf_write_msg_read_ack(hw, msg, msg, 3);
    if (status != QUORIN_SUCCESS)
        return status;
    // The version is recorded only on an exact ACK, so after a refusal hw->api_version keeps its
    // old value and the caller can try another version.
    if (without_ready(msg[0]) == (QUORIN_VF_API_NEGOTIATE | QUORIN_VT_MSGTYPE_ACK)) {
        hw->api_version = api;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_INVALID_ARGUMENT;
}

// A fixed figure, independent of the max_tx_queues value of 1 set in quorin_init_ops_vf.
UINT32 quorin_get_num_of_tx_queues_vf(quorin_hw*) { return 8; }
UINT32 quorin_get_num_of_rx_queues_vf(quorin_hw*) { return 8; }
INT32 quorinvf_update_xcast_mode(quorin_hw*, int) { return QUORIN_SUCCESS; }
// Reports success without writing through either pointer, so callers keep whatever values they had
// stored there.
INT32 quorinvf_get_queues(quorin_hw*, UINT32*, UINT32*) { return QUORIN_SUCCESS; }
