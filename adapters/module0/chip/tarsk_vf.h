// The gigabit virtual function's chip-layer operations (MAC types vfadapt
// and vfadapt_pavu). A virtual function owns no PHY and no NVM and cannot
// set its own receive filters: it asks its physical function through the
// mailbox. Message word 0 holds the type in bits 15:0 and an argument in
// bits 23:16; the PF's replies add the acknowledge (bit 31), refusal (bit
// 30) and clear-to-send (bit 29) bits.
#pragma once

#include "tarsk_hw.h"

// Message types and word-0 bits.
#define TARSK_VF_RESET 0x01u
#define TARSK_VF_SET_MAC_ADDR 0x02u
#define TARSK_VF_SET_MULTICAST 0x03u
#define TARSK_VF_SET_VLAN 0x04u
#define TARSK_VF_SET_LPE 0x05u
#define TARSK_VF_SET_PROMISC 0x06u
#define TARSK_VT_MSGINFO_SHIFT 16
#define TARSK_VT_MSGTYPE_CTS 0x20000000u
#define TARSK_VT_MSGTYPE_NACK 0x40000000u
#define TARSK_VT_MSGTYPE_ACK 0x80000000u
// Addresses a multicast request carries at most.
#define TARSK_VF_MULTICAST_ADDRESSES 30u

enum tarsk_promisc_type {
    tarsk_promisc_disabled = 0,
    tarsk_promisc_unicast = 1,
    tarsk_promisc_multicast = 2,
    tarsk_promisc_enabled = 3,
    tarsk_num_promisc_types
};

INT32 tarsk_init_mac_params_vf(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_vf(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_vf(struct tarsk_hw* hw);
// A VF may not take the PHY or the NVM: always -2.
INT32 tarsk_acquire_vf(struct tarsk_hw* hw);
void tarsk_release_vf(struct tarsk_hw* hw);

INT32 tarsk_setup_link_vf(struct tarsk_hw* hw);
INT32 tarsk_get_bus_info_pcie_vf(struct tarsk_hw* hw);
INT32 tarsk_reset_hw_vf(struct tarsk_hw* hw);
INT32 tarsk_init_hw_vf(struct tarsk_hw* hw);
INT32 tarsk_check_for_link_vf(struct tarsk_hw* hw);
INT32 tarsk_get_link_up_info_vf(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
INT32 tarsk_read_mac_addr_vf(struct tarsk_hw* hw);
int tarsk_rar_set_vf(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
void tarsk_update_mc_addr_list_vf(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count);
UINT32 tarsk_hash_mc_addr_vf(struct tarsk_hw* hw, UINT8* mc_addr);
INT32 tarsk_vfta_set_vf(struct tarsk_hw* hw, UINT16 vid, BOOLEAN set);
INT32 tarsk_rlpml_set_vf(struct tarsk_hw* hw, UINT16 max_size);
INT32 tarsk_promisc_set_vf(struct tarsk_hw* hw, enum tarsk_promisc_type type);
// Sends a request and reads the PF's 16-word reply (not examined).
INT32 tarsk_write_msg_read_ack(struct tarsk_hw* hw, UINT32* msg, UINT16 size);
