// The second 10-gigabit generation's flow director: the filter input
// record, the two hashes the hardware also computes (software and hardware
// must agree bit for bit), the mask programming, the signature and perfect
// filter commands and the table re-initialisation. Plain functions: the
// adapter module's receive filters call them directly.
#pragma once

#include <cstddef>

#include "quorin_type.h"

// The filter input. Multi-byte fields hold network byte order.
union quorin_atr_input {
    struct {
        UINT8 vm_pool;
        UINT8 flow_type; // bits 0-1 layer-4 type (1 TCP, 2 UDP, 3 SCTP), bit 2 IPv6, bit 4 tunnelled
        UINT16 vlan_id;
        UINT32 dst_ip[4];
        UINT32 src_ip[4];
        UINT8 inner_mac[6];
        UINT16 tunnel_type;
        UINT32 tni_vni;
        UINT16 src_port;
        UINT16 dst_port;
        UINT16 flex_bytes;
        UINT16 bkt_hash; // the 13-bit bucket hash, filled by the perfect hash
    } formatted;
    UINT32 dword_stream[14];
};
static_assert(sizeof(quorin_atr_input) == 56);
static_assert(offsetof(quorin_atr_input, formatted.inner_mac) == 36);
static_assert(offsetof(quorin_atr_input, formatted.tni_vni) == 44);
static_assert(offsetof(quorin_atr_input, formatted.bkt_hash) == 54);

// One word of the signature hash's input: the flow word or the "common"
// word combining addresses and ports.
union quorin_atr_hash_dword {
    struct {
        UINT8 vm_pool;
        UINT8 flow_type;
        UINT16 vlan_id;
    } formatted;
    UINT32 ip;
    struct {
        UINT16 src;
        UINT16 dst;
    } port;
    UINT16 flex_bytes;
    UINT32 dword;
};
static_assert(sizeof(quorin_atr_hash_dword) == 4);

// Hash keys (the common key is their AND), written to 0xEE68/0xEE6C by
// every enable.
constexpr UINT32 QUORIN_ATR_BUCKET_HASH_KEY = 0x3DAD14E2;
constexpr UINT32 QUORIN_ATR_SIGNATURE_HASH_KEY = 0x174D3614;
constexpr UINT32 QUORIN_ATR_COMMON_HASH_KEY = QUORIN_ATR_BUCKET_HASH_KEY & QUORIN_ATR_SIGNATURE_HASH_KEY;

// Flow types.
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_IPV4 = 0x0;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_TCPV4 = 0x1;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_UDPV4 = 0x2;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_SCTPV4 = 0x3;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_IPV6 = 0x4;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_TCPV6 = 0x5;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_UDPV6 = 0x6;
constexpr UINT8 QUORIN_ATR_FLOW_TYPE_SCTPV6 = 0x7;
constexpr UINT8 QUORIN_ATR_L4TYPE_MASK = 0x3;
constexpr UINT8 QUORIN_ATR_L4TYPE_IPV6_MASK = 0x4;
constexpr UINT8 QUORIN_ATR_L4TYPE_TUNNEL_MASK = 0x10;

// Registers.
constexpr UINT32 QUORIN_FDIRCTRL = 0x0EE00;
constexpr UINT32 QUORIN_FDIRSIPv6 = 0x0EE0C; // three tunnelled-filter words
constexpr UINT32 QUORIN_FDIRIPSA = 0x0EE18;
constexpr UINT32 QUORIN_FDIRIPDA = 0x0EE1C;
constexpr UINT32 QUORIN_FDIRPORT = 0x0EE20;
constexpr UINT32 QUORIN_FDIRVLAN = 0x0EE24;
constexpr UINT32 QUORIN_FDIRHASH = 0x0EE28;
constexpr UINT32 QUORIN_FDIRCMD = 0x0EE2C;
constexpr UINT32 QUORIN_FDIRFREE = 0x0EE38;
constexpr UINT32 QUORIN_FDIRDIP4M = 0x0EE3C;
constexpr UINT32 QUORIN_FDIRSIP4M = 0x0EE40;
constexpr UINT32 QUORIN_FDIRTCPM = 0x0EE44;
constexpr UINT32 QUORIN_FDIRUDPM = 0x0EE48;
constexpr UINT32 QUORIN_FDIRUSTAT = 0x0EE50;
constexpr UINT32 QUORIN_FDIRFSTAT = 0x0EE54;
constexpr UINT32 QUORIN_FDIRMATCH = 0x0EE58;
constexpr UINT32 QUORIN_FDIRMISS = 0x0EE5C;
constexpr UINT32 QUORIN_FDIRLEN = 0x0EE4C;
constexpr UINT32 QUORIN_FDIRHKEY = 0x0EE68;
constexpr UINT32 QUORIN_FDIRSKEY = 0x0EE6C;
constexpr UINT32 QUORIN_FDIRM = 0x0EE70;
constexpr UINT32 QUORIN_FDIRIP6M = 0x0EE74;
constexpr UINT32 QUORIN_FDIRSCTPM = 0x0EE78;

constexpr UINT32 QUORIN_FDIRCTRL_INIT_DONE = 0x00000008;
constexpr UINT32 QUORIN_FDIRCMD_CMD_MASK = 0x00000003;
constexpr UINT32 QUORIN_FDIRCMD_CMD_ADD_FLOW = 0x00000001;
constexpr UINT32 QUORIN_FDIRCMD_CMD_REMOVE_FLOW = 0x00000002;
constexpr UINT32 QUORIN_FDIRCMD_CMD_QUERY_REM_FILT = 0x00000003;
constexpr UINT32 QUORIN_FDIRCMD_FILTER_VALID = 0x00000004;
constexpr UINT32 QUORIN_FDIRCMD_CLEARHT = 0x00000100;

UINT32 quorin_atr_compute_sig_hash_halbrine(quorin_atr_hash_dword input, quorin_atr_hash_dword common);
void quorin_atr_compute_perfect_hash_halbrine(quorin_atr_input* input, quorin_atr_input* input_mask);
UINT32 quorin_get_fdirtcpm_halbrine(quorin_atr_input* input_mask);
INT32 quorin_fdir_set_input_mask_halbrine(quorin_hw* hw, quorin_atr_input* input_mask, BOOLEAN cloud_mode);
void quorin_fdir_enable_halbrine(quorin_hw* hw, UINT32 fdirctrl);
INT32 quorin_init_fdir_signature_halbrine(quorin_hw* hw, UINT32 fdirctrl);
INT32 quorin_init_fdir_perfect_halbrine(quorin_hw* hw, UINT32 fdirctrl, BOOLEAN cloud_mode);
void quorin_set_fdir_drop_queue_halbrine(quorin_hw* hw, UINT8 dropqueue);
void quorin_fdir_add_signature_filter_halbrine(quorin_hw* hw, quorin_atr_hash_dword input, quorin_atr_hash_dword common,
                                               UINT8 queue);
INT32 quorin_fdir_check_cmd_complete(quorin_hw* hw, UINT32* fdircmd);
INT32 quorin_fdir_write_perfect_filter_halbrine(quorin_hw* hw, quorin_atr_input* input, UINT16 soft_id, UINT8 queue,
                                                BOOLEAN cloud_mode);
INT32 quorin_fdir_add_perfect_filter_halbrine(quorin_hw* hw, quorin_atr_input* input, quorin_atr_input* input_mask,
                                              UINT16 soft_id, UINT8 queue, BOOLEAN cloud_mode);
INT32 quorin_fdir_erase_perfect_filter_halbrine(quorin_hw* hw, quorin_atr_input* input, UINT16 soft_id);
INT32 quorin_reinit_fdir_tables_halbrine(quorin_hw* hw);
