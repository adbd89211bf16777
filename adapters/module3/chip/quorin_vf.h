// A virtual function of the 10-gigabit family: its operation fill, the
// reset handshake with its physical function, the link check, the address,
// multicast and VLAN requests it sends through the mailbox, and the
// translation of the VF's own register map into its physical function's
// map for a VF number.
#pragma once

#include "quorin_type.h"

INT32 quorin_init_ops_vf(quorin_hw* hw);

INT32 quorin_init_hw_vf(quorin_hw* hw);
INT32 quorin_reset_hw_vf(quorin_hw* hw);
INT32 quorin_start_hw_vf(quorin_hw* hw);
INT32 quorin_stop_adapter_vf(quorin_hw* hw);
INT32 quorin_get_mac_addr_vf(quorin_hw* hw, UINT8* mac_addr);
INT32 quorin_setup_mac_link_vf(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_check_mac_link_vf(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                               BOOLEAN link_up_wait_to_complete);
INT32 quorin_set_rar_vf(quorin_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
INT32 quorinvf_set_uc_addr_vf(quorin_hw* hw, UINT32 index, UINT8* addr);
INT32 quorin_update_mc_addr_list_vf(quorin_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, quorin_mc_addr_itr next,
                                    BOOLEAN clear);
INT32 quorin_set_vfta_vf(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass);

INT32 quorinvf_write_msg_read_ack(quorin_hw* hw, UINT32* msg, UINT32* retmsg, UINT16 size);
INT32 quorinvf_rlpml_set_vf(quorin_hw* hw, UINT16 max_size);
INT32 quorinvf_negotiate_api_version(quorin_hw* hw, int api);
UINT32 quorin_get_num_of_tx_queues_vf(quorin_hw* hw);
UINT32 quorin_get_num_of_rx_queues_vf(quorin_hw* hw);
INT32 quorinvf_update_xcast_mode(quorin_hw* hw, int xcast_mode);
INT32 quorinvf_get_queues(quorin_hw* hw, UINT32* num_tcs, UINT32* default_tc);

// The physical function's offset of VF register `offset` for VF number
// `vf_number` (queues 4n to 4n + 3 are the VF's queues 0 to 3).
UINT32 quorin_virt_get_mac_register_offset(UINT32 offset, UINT32 vf_number);

// Registers of the VF's own map.
constexpr UINT32 QUORIN_VFCTRL = 0x0000;
constexpr UINT32 QUORIN_VFSTATUS = 0x0008;
constexpr UINT32 QUORIN_VFLINKS = 0x0010;
constexpr UINT32 QUORIN_VFEICR = 0x0100;
constexpr UINT32 QUORIN_VFEIMC = 0x010C;
constexpr UINT32 QUORIN_VFPSRTYPE = 0x0300;
constexpr UINT32 quorin_vfrdh(UINT32 i) { return 0x1010 + 0x40 * i; }
constexpr UINT32 quorin_vfsrrctl(UINT32 i) { return 0x1014 + 0x40 * i; }
constexpr UINT32 quorin_vfrdt(UINT32 i) { return 0x1018 + 0x40 * i; }
constexpr UINT32 quorin_vfrxdctl(UINT32 i) { return 0x1028 + 0x40 * i; }
constexpr UINT32 quorin_vfdca_rxctrl(UINT32 i) { return 0x100C + 0x40 * i; }
constexpr UINT32 quorin_vftdh(UINT32 i) { return 0x2010 + 0x40 * i; }
constexpr UINT32 quorin_vftdt(UINT32 i) { return 0x2018 + 0x40 * i; }
constexpr UINT32 quorin_vftxdctl(UINT32 i) { return 0x2028 + 0x40 * i; }
constexpr UINT32 quorin_vftdwbal(UINT32 i) { return 0x2038 + 0x40 * i; }
constexpr UINT32 quorin_vftdwbah(UINT32 i) { return 0x203C + 0x40 * i; }
constexpr UINT32 quorin_vfdca_txctrl(UINT32 i) { return 0x200C + 0x40 * i; }

// Message types the VF sends.
constexpr UINT32 QUORIN_VF_RESET = 0x01;
constexpr UINT32 QUORIN_VF_SET_MAC_ADDR = 0x02;
constexpr UINT32 QUORIN_VF_SET_MULTICAST = 0x03;
constexpr UINT32 QUORIN_VF_SET_VLAN = 0x04;
constexpr UINT32 QUORIN_VF_SET_LPE = 0x05;
constexpr UINT32 QUORIN_VF_SET_MACVLAN = 0x06;
constexpr UINT32 QUORIN_VF_API_NEGOTIATE = 0x08;
constexpr UINT32 QUORIN_VF_MC_HASHES = 30;
