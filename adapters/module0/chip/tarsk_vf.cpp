// The gigabit virtual function's operations: the parameter initialisers, the
// reset handshake that obtains the permanent MAC address from the PF, the
// link check, and the requests to the PF for the MAC address, the multicast
// list, VLAN filters, the frame size and the promiscuous modes.
#include "tarsk_vf.h"

#include <cstring>

#include "tarsk_defines.h"
#include "tarsk_families.h"
#include "tarsk_mbx.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace {

// Bit 26 of the control register. The reset ORs it into the value just read, so the other control
// bits keep their state.
constexpr UINT32 kCtrlVfReset = 0x04000000;
constexpr UINT32 kStatusLinkUp = 0x2;
// The speed is decoded from the two speed bits below, with 1000 tested first. When neither bit is
// set the link counts as 10 Mb/s.
constexpr UINT32 kStatusFullDuplex = 0x1;
constexpr UINT32 kStatusSpeed100 = 0x40;
constexpr UINT32 kStatusSpeed1000 = 0x80;
// Polls of the reset indication after the reset bit, 5 us apart.
constexpr UINT32 kResetPolls = 200;
// Posted polls once the reset succeeded (500 us apart: one second).
constexpr UINT32 kPostedTimeout = 2000;
// Size of the message buffers: word 0 and 15 words of payload. At two hashes a word that is room
// for exactly 30 multicast addresses.
constexpr UINT16 kReplyWords = 16;

// Packs an address low byte first: 00:11:22:33:44:55 becomes 0x33221100 and 0x00005544. The upper
// half of the second word stays zero.
void address_words(const UINT8* address, UINT32* words) {
    words[0] = static_cast<UINT32>(address[0]) | static_cast<UINT32>(address[1]) << 8 |
               static_cast<UINT32>(address[2]) << 16 | static_cast<UINT32>(address[3]) << 24;
    words[1] = static_cast<UINT32>(address[4]) | static_cast<UINT32>(address[5]) << 8;
}

// The inverse of address_words. Bits 31:16 of the second word are ignored.
void address_bytes(const UINT32* words, UINT8* address) {
    for (int i = 0; i < 4; ++i)
        address[i] = static_cast<UINT8>(words[0] >> (8 * i));
    address[4] = static_cast<UINT8>(words[1]);
    address[5] = static_cast<UINT8>(words[1] >> 8);
}

// An operation that was not filled in becomes a mailbox error here, so callers need no null check
// of their own.
INT32 write_posted(struct tarsk_hw* hw, UINT32* msg, UINT16 size) {
    return hw->mbx.ops.write_posted == nullptr ? -TARSK_ERR_MBX : hw->mbx.ops.write_posted(hw, msg, size, 0);
}

INT32 read_posted(struct tarsk_hw* hw, UINT32* msg, UINT16 size) {
    return hw->mbx.ops.read_posted == nullptr ? -TARSK_ERR_MBX : hw->mbx.ops.read_posted(hw, msg, size, 0);
}

} // namespace

// Installs only the initialisers. The MAC, NVM and PHY ones fill their own operation tables when
// they run, so those tables are not ready on return from here.
void tarsk_init_function_pointers_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_vf;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_vf;
    hw->phy.ops.init_params = tarsk_init_phy_params_vf;
    hw->mbx.ops.init_params = tarsk_init_mbx_params_vf;
}

INT32 tarsk_init_mac_params_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    hw->phy.media_type = tarsk_media_type_unknown;
    mac->asf_firmware_present = FALSE;
    mac->arc_subsystem_valid = FALSE;
    mac->adaptive_ifs = FALSE;
    // Sizes the multicast hash: 128 registers of 32 bits give 4096 bins, hence the 12-bit mask
    // 0xFFF in tarsk_hash_mc_addr_vf.
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 1;
    mac->ops.setup_link = tarsk_setup_link_vf;
    mac->ops.get_bus_info = tarsk_get_bus_info_pcie_vf;
    mac->ops.reset_hw = tarsk_reset_hw_vf;
    mac->ops.init_hw = tarsk_init_hw_vf;
    mac->ops.check_for_link = tarsk_check_for_link_vf;
    mac->ops.get_link_up_info = tarsk_get_link_up_info_vf;
    mac->ops.update_mc_addr_list = tarsk_update_mc_addr_list_vf;
    mac->ops.rar_set = tarsk_rar_set_vf;
    mac->ops.read_mac_addr = tarsk_read_mac_addr_vf;
    return 0;
}

// A virtual function reaches neither NVM nor PHY: only the grant, through
// the mailbox.
constexpr tarsk_nvm_operations kVfNvmOps = [] {
    // Value-initialised, so every operation not assigned below is null in this table.
    tarsk_nvm_operations ops{};
    ops.acquire = tarsk_acquire_vf;
    ops.release = tarsk_release_vf;
    return ops;
}();
constexpr tarsk_phy_operations kVfPhyOps = [] {
    tarsk_phy_operations ops{};
    ops.acquire = tarsk_acquire_vf;
    ops.release = tarsk_release_vf;
    return ops;
}();

INT32 tarsk_init_nvm_params_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->nvm.type = tarsk_nvm_none;
    tarsk_apply_nvm_ops(&hw->nvm.ops, kVfNvmOps);
    return 0;
}

INT32 tarsk_init_phy_params_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->phy.type = tarsk_phy_vf;
    tarsk_apply_phy_ops(&hw->phy.ops, kVfPhyOps);
    return 0;
}

// Shared by the NVM and PHY tables, so a refused NVM grant also comes back as the PHY error.
INT32 tarsk_acquire_vf(struct tarsk_hw*) {
    TARSK_TRACE();
    return -TARSK_ERR_PHY;
}

void tarsk_release_vf(struct tarsk_hw*) { TARSK_TRACE(); }

INT32 tarsk_setup_link_vf(struct tarsk_hw*) {
    TARSK_TRACE();
    return 0;
}

INT32 tarsk_get_bus_info_pcie_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Fixed values; no register is read for them.
    hw->bus.type = tarsk_bus_type_reserved;
    hw->bus.speed = tarsk_bus_speed_2500;
    return 0;
}

// Runs the reset handshake: set the reset bit, wait for the indication to go away, enable the
// posted mailbox calls, send the reset message, then take the permanent address from the reply. On
// success only perm_addr is filled; tarsk_read_mac_addr_vf copies it to addr.
INT32 tarsk_reset_hw_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mbx_info* mbx = &hw->mbx;
    TARSK_DEBUGOUT("%s: Issuing a function level reset to MAC\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, tarsk_read_reg(hw, TARSK_CTRL) | kCtrlVfReset);

    // The reset indication shows while the PF handles the reset.
    UINT32 polls = kResetPolls;
    // A result of 0 from check_for_rst means the indication is still there, so the loop ends on
    // the first non-zero result or after 200 polls of 5 us, about 1 ms. Without the operation
    // there is no wait.
    while (polls != 0 && mbx->ops.check_for_rst != nullptr && mbx->ops.check_for_rst(hw, 0) == 0) {
        --polls;
        HuxDelayMicroseconds(5);
    }
    if (polls == 0)
        return -TARSK_ERR_MAC_INIT;

    // Must precede the posted calls below. tarsk_check_for_link_vf takes a zero timeout as a sign
    // that the mailbox needs a new reset.
    mbx->timeout = kPostedTimeout;
    // The request is one word, but the reply brings two address words as well, so the buffer holds
    // three.
    UINT32 msg[3] = {TARSK_VF_RESET, 0, 0};
    (void)write_posted(hw, msg, 1);
    HuxDelayMilliseconds(10);

    const INT32 ret = read_posted(hw, msg, 3);
    if (ret)
        return ret;
    // The whole word is compared, so a refusal or any extra bit in the reply fails the reset and
    // leaves perm_addr untouched.
    if (msg[0] != (TARSK_VF_RESET | TARSK_VT_MSGTYPE_ACK))
        return -TARSK_ERR_MAC_INIT;
    address_bytes(&msg[1], hw->mac.perm_addr);
    return 0;
}

// Offers the current address to the PF and ignores the outcome, so hw->mac.addr must be filled in
// beforehand.
INT32 tarsk_init_hw_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    (void)tarsk_rar_set_vf(hw, hw->mac.addr, 0);
    return 0;
}

// get_link_status is TRUE while the link still has to be confirmed. Once it is FALSE, calls return
// early without reading the mailbox, until a reset indication or a zero timeout sets it again.
INT32 tarsk_check_for_link_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mbx_info* mbx = &hw->mbx;
    struct tarsk_mac_info* mac = &hw->mac;
    const bool reset = mbx->ops.check_for_rst != nullptr && mbx->ops.check_for_rst(hw, 0) == 0;
    if (reset || mbx->timeout == 0)
        mac->get_link_status = TRUE;
    if (!mac->get_link_status)
        return 0;
    // With the link down the flag stays TRUE, so the next call looks again.
    if ((tarsk_read_reg(hw, TARSK_STATUS) & kStatusLinkUp) == 0)
        return 0;
    // A read that collides with the PF is tried again at the next check.
    UINT32 word = 0;
    if (mbx->ops.read == nullptr || mbx->ops.read(hw, &word, 1, 0) != 0)
        return 0;
    if (word & TARSK_VT_MSGTYPE_CTS) {
        // The PF is ready but the posted calls are disabled. The error tells the caller to reset,
        // which sets the timeout again.
        if (mbx->timeout == 0)
            return -TARSK_ERR_MAC_INIT;
        mac->get_link_status = FALSE;
        return 0;
    }
    // Without clear-to-send only a refusal is an error. Any other message returns 0 and leaves the
    // link unconfirmed.
    return (word & TARSK_VT_MSGTYPE_NACK) ? -TARSK_ERR_MAC_INIT : 0;
}

INT32 tarsk_get_link_up_info_vf(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    if (status & kStatusSpeed1000) {
        *speed = 1000;
        TARSK_DEBUGOUT("%s: 1000 Mbs, ", __func__);
    } else if (status & kStatusSpeed100) {
        *speed = 100;
        TARSK_DEBUGOUT("%s: 100 Mbs, ", __func__);
    } else {
        *speed = 10;
        TARSK_DEBUGOUT("%s: 10 Mbs, ", __func__);
    }
    if (status & kStatusFullDuplex) {
        *duplex = 2;
        TARSK_DEBUGOUT("%s: Full Duplex\n", __func__);
    } else {
        *duplex = 1;
        TARSK_DEBUGOUT("%s: Half Duplex\n", __func__);
    }
    return 0;
}

INT32 tarsk_read_mac_addr_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    std::memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof(hw->mac.addr));
    return 0;
}

// Returns 0 whatever happens and ignores the index, as there is a single address entry.
// Clear-to-send is masked off before the reply is compared, because it may accompany a refusal.
int tarsk_rar_set_vf(struct tarsk_hw* hw, UINT8* addr, UINT32) {
    TARSK_TRACE();
    UINT32 msg[3] = {TARSK_VF_SET_MAC_ADDR, 0, 0};
    address_words(addr, &msg[1]);
    if (write_posted(hw, msg, 3) != 0)
        return 0;
    // A refused address leaves the permanent one in force.
    if (read_posted(hw, msg, 3) == 0 &&
        (msg[0] & ~TARSK_VT_MSGTYPE_CTS) == (TARSK_VF_SET_MAC_ADDR | TARSK_VT_MSGTYPE_NACK))
        (void)tarsk_read_mac_addr_vf(hw);
    return 0;
}

// Takes the hash from the last two address bytes. With mask 0xFFF the shift is 4, so bytes 4 and 5
// of 0xAB and 0xCD give 0xCD0 | 0xA = 0xCDA.
UINT32 tarsk_hash_mc_addr_vf(struct tarsk_hw* hw, UINT8* mc_addr) {
    TARSK_TRACE();
    const UINT32 mask = static_cast<UINT32>(hw->mac.mta_reg_count) * 32u - 1u;
    // The shift that brings the mask down to its top 8 bits; a mask below
    // 8 bits has none, and the bytes then go in unshifted.
    UINT32 shift = 0;
    // The bound of 31 matters: shifting a 32-bit value by 32 is undefined, and a mask below 0xFF
    // never matches.
    while (shift <= 31 && (mask >> shift) != 0xFF)
        ++shift;
    if (shift > 31)
        shift = 0;
    const UINT32 low = shift == 0 ? 0u : static_cast<UINT32>(mc_addr[4]) >> (8 - shift);
    return ((static_cast<UINT32>(mc_addr[5]) << shift) | low) & mask;
}

// A result of 0 means that a reply arrived, not that the PF granted the request. Reading the reply
// also takes it out of the mailbox.
INT32 tarsk_write_msg_read_ack(struct tarsk_hw* hw, UINT32* msg, UINT16 size) {
    INT32 ret = write_posted(hw, msg, size);
    if (ret)
        return ret;
    UINT32 reply[kReplyWords] = {};
    ret = read_posted(hw, reply, kReplyWords);
    return ret;
}

void tarsk_update_mc_addr_list_vf(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: MC Addr Count = %d\n", __func__, static_cast<int>(mc_addr_count));
    // Addresses past the thirtieth are dropped, which keeps the index below within the 16 words.
    const UINT32 count = mc_addr_count < TARSK_VF_MULTICAST_ADDRESSES ? mc_addr_count : TARSK_VF_MULTICAST_ADDRESSES;
    UINT32 msg[kReplyWords] = {};
    // Three addresses give 0x00030003: the count in bits 23:16, the type in the low half.
    msg[0] = TARSK_VF_SET_MULTICAST | count << TARSK_VT_MSGINFO_SHIFT;
    // Two 12-bit hashes a word from word 1 on, the first in the low half.
    for (UINT32 i = 0; i < count; ++i) {
        const UINT32 hash = tarsk_hash_mc_addr_vf(hw, mc_addr_list + 6u * i);
        TARSK_DEBUGOUT("%s: Hash value = 0x%03X\n", __func__, static_cast<unsigned>(hash));
        // The fourth address (i = 3) lands in the upper half of word 2. Unused words stay zero and
        // are sent too.
        msg[1 + i / 2] |= (hash & 0xFFFu) << (16 * (i % 2));
    }
    (void)tarsk_write_msg_read_ack(hw, msg, kReplyWords);
}

INT32 tarsk_vfta_set_vf(struct tarsk_hw* hw, UINT16 vid, BOOLEAN set) {
    TARSK_TRACE();
    // Adding VLAN 5 sends 0x00010004 and 5; removing it sends 0x00000004 and 5.
    UINT32 msg[2] = {TARSK_VF_SET_VLAN, vid};
    if (set)
        msg[0] |= 1u << TARSK_VT_MSGINFO_SHIFT;
    return tarsk_write_msg_read_ack(hw, msg, 2);
}

INT32 tarsk_rlpml_set_vf(struct tarsk_hw* hw, UINT16 max_size) {
    TARSK_TRACE();
    UINT32 msg[2] = {TARSK_VF_SET_LPE, max_size};
    return tarsk_write_msg_read_ack(hw, msg, 2);
}

// Unlike the VLAN and frame-size requests, this one examines the reply and reports a refusal.
INT32 tarsk_promisc_set_vf(struct tarsk_hw* hw, enum tarsk_promisc_type type) {
    TARSK_TRACE();
    // Also rejects tarsk_num_promisc_types, which is a count and not a mode.
    if (static_cast<UINT32>(type) > tarsk_promisc_enabled)
        return -TARSK_ERR_MAC_INIT;
    // tarsk_promisc_enabled gives 0x00030006. The same word then receives the reply.
    UINT32 msg = TARSK_VF_SET_PROMISC | static_cast<UINT32>(type) << TARSK_VT_MSGINFO_SHIFT;
    INT32 ret = write_posted(hw, &msg, 1);
    if (ret == 0)
        ret = read_posted(hw, &msg, 1);
    if (ret)
        return ret;
    return (msg & TARSK_VT_MSGTYPE_ACK) ? 0 : -TARSK_ERR_MAC_INIT;
}
