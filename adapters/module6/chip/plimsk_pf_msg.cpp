// The switch chip layer's physical function, its messages to the switch
// manager and the handlers of the answers: multicast mode, forwarding
// updates (an address and VLAN of a logical port), port state, the
// port-map request, and the port map, PVID and table status that come
// back. A logical port (glort) is valid when it lies in the PF's port map:
// (glort & mask) == base, mask the map's high half, base its low half.
#include "plimsk_api.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace plimsk_pf_msg {

constexpr UINT32 kHostStateRegister = PLIMSK_DMA_CTRL2;
constexpr UINT32 kHostStateBit = 0x2000;
constexpr UINT32 kFpgaPortMap = 0xFF007000u;
constexpr UINT16 kMaxVlan = 4095;
constexpr UINT8 kDisabledMode = 3;

// A message of at most one attribute of a few words.
constexpr int kShortMessage = 8;

} // namespace plimsk_pf_msg

INT32 plimsk_get_host_state_pf(plimsk_hw* hw, BOOLEAN* host_ready) {
    using namespace plimsk_pf_msg;
    if ((plimsk_read_reg(hw, kHostStateRegister) & kHostStateBit) == 0)
        return PLIMSK_SUCCESS;
    return plimsk_get_host_state_generic(hw, host_ready);
}

INT32 plimsk_request_lport_map_pf(plimsk_hw* hw) {
    using namespace plimsk_pf_msg;
    // An FPGA has no switch manager: while the answer side stands where a
    // connect left it, the map it would give is put there directly.
    if (hw->fpga) {
        const UINT32 reg = hw->mbx.mbmem_reg ^ 0x200u;
        const UINT32 header = plimsk_read_reg(hw, reg);
        if ((header & 0xFFFu) == 1) {
            UINT32 answer[3];
            (void)plimsk_tlv_msg_init(answer, PLIMSK_SM_MSG_LPORT_MAP);
            (void)plimsk_tlv_attr_put_value(answer, PLIMSK_SM_ATTR_LPORT_MAP, kFpgaPortMap, 4);
            for (UINT32 i = 0; i < 3; ++i)
                plimsk_write_reg(hw, reg + 1 + i, answer[i]);
            plimsk_write_reg(hw, reg, header + 3);
        }
    }
    UINT32 msg[1];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_SM_MSG_LPORT_MAP);
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

INT32 plimsk_update_xcast_mode_pf(plimsk_hw* hw, UINT16 glort, UINT8 mode) {
    using namespace plimsk_pf_msg;
    if (mode > 3 || !plimsk_glort_valid_pf(hw, glort))
        return PLIMSK_ERR_PARAM;
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_SM_MSG_XCAST_MODE);
    (void)plimsk_tlv_attr_put_value(msg, PLIMSK_SM_ATTR_XCAST_MODE, static_cast<INT64>(mode) << 16 | glort, 4);
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

// The forwarding update's 12 bytes as they lie on the wire: the address's
// bytes 2-5 as a big-endian word; bytes 0-1 big-endian and the VLAN; the
// glort, the flags and the action (0 add, 1 delete).
INT32 plimsk_update_xc_addr_pf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags) {
    using namespace plimsk_pf_msg;
    if (mac == nullptr || !plimsk_glort_valid_pf(hw, glort) || vid > kMaxVlan)
        return PLIMSK_ERR_PARAM;
    const UINT32 update[3] = {
        static_cast<UINT32>(mac[2]) << 24 | static_cast<UINT32>(mac[3]) << 16 | static_cast<UINT32>(mac[4]) << 8 |
            mac[5],
        (static_cast<UINT32>(mac[0]) << 8 | mac[1]) | static_cast<UINT32>(vid & 0x7FFFu) << 16,
        glort | static_cast<UINT32>(flags) << 16 | static_cast<UINT32>(add ? 0u : 1u) << 24,
    };
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, PLIMSK_SM_MSG_MAC_UPDATE);
    (void)plimsk_tlv_attr_put_le_struct(msg, PLIMSK_SM_ATTR_MAC_UPDATE, update, PLIMSK_MAC_UPDATE_LEN);
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

INT32 plimsk_update_uc_addr_pf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags) {
    if (mac == nullptr || !plimsk_unicast_address(mac))
        return PLIMSK_ERR_PARAM;
    return plimsk_update_xc_addr_pf(hw, glort, mac, vid, add, flags);
}

INT32 plimsk_update_mc_addr_pf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add) {
    if (mac == nullptr || !plimsk_multicast_address(mac))
        return PLIMSK_ERR_PARAM;
    return plimsk_update_xc_addr_pf(hw, glort, mac, vid, add, 0);
}

INT32 plimsk_update_lport_state_pf(plimsk_hw* hw, UINT16 glort, UINT16 count, BOOLEAN enable) {
    using namespace plimsk_pf_msg;
    if (count == 0)
        return PLIMSK_SUCCESS;
    if (!plimsk_glort_valid_pf(hw, glort))
        return PLIMSK_ERR_PARAM;
    if (!enable)
        (void)plimsk_update_xcast_mode_pf(hw, glort, kDisabledMode);
    UINT32 msg[kShortMessage];
    (void)plimsk_tlv_msg_init(msg, enable ? PLIMSK_SM_MSG_PORT_ENABLE : PLIMSK_SM_MSG_PORT_DISABLE);
    (void)plimsk_tlv_attr_put_value(msg, PLIMSK_SM_ATTR_PORT, static_cast<INT64>(count) << 16 | glort, 4);
    return plimsk_mbx_send(hw, &hw->mbx, msg);
}

INT32 plimsk_msg_lport_map_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info*) {
    UINT32 map = 0;
    const INT32 err = plimsk_tlv_attr_get_value(results[PLIMSK_SM_ATTR_LPORT_MAP], &map, 4);
    if (err != PLIMSK_SUCCESS)
        return err;
    // The mask a run of ones from bit 15 down, the base inside it.
    const UINT32 mask = map >> 16, base = map & 0xFFFFu;
    const UINT32 below = ~mask & 0xFFFFu;
    if (mask == 0 || (below & (below + 1u)) != 0 || (base & ~mask) != 0)
        return PLIMSK_ERR_PARAM;
    hw->mac.dglort_map = map;
    return PLIMSK_SUCCESS;
}

INT32 plimsk_msg_update_pvid_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info*) {
    using namespace plimsk_pf_msg;
    UINT32 pvid = 0;
    const INT32 err = plimsk_tlv_attr_get_value(results[PLIMSK_SM_ATTR_PVID], &pvid, 4);
    if (err != PLIMSK_SUCCESS)
        return err;
    const UINT16 glort = static_cast<UINT16>(pvid), vlan = static_cast<UINT16>(pvid >> 16);
    if (!plimsk_glort_valid_pf(hw, glort) || vlan > kMaxVlan)
        return PLIMSK_ERR_PARAM;
    hw->mac.default_vid = vlan;
    return PLIMSK_SUCCESS;
}

INT32 plimsk_msg_err_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info*) {
    UINT32 words[PLIMSK_SWAPI_ERROR_LEN / 4] = {};
    const INT32 err = plimsk_tlv_attr_get_le_struct(results[PLIMSK_SM_ATTR_ERROR], words, PLIMSK_SWAPI_ERROR_LEN);
    if (err != PLIMSK_SUCCESS)
        return err;
    plimsk_swapi_info& swapi = hw->swapi;
    swapi.status = words[0];
    swapi.mac = {words[1], words[2]};
    swapi.nexthop = {words[3], words[4]};
    swapi.ffu = {words[5], words[6]};
    return PLIMSK_SUCCESS;
}
