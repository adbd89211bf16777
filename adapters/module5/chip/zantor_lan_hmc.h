// The LAN part of the host memory cache: its sizing from the device's object
// sizes and limits, its backing, the object addresses, and the queue
// contexts packed into their slots by field tables.
#pragma once

#include "zantor_type.h"

// These values index hmc_obj. The first is not a kind of object but the record for the whole area,
// and the last is the length of the array. The four kinds between them must stay in the order in
// which they lie in memory, as each base is derived from the record before it.
enum zantor_hmc_lan_rsrc_type {
    ZANTOR_HMC_LAN_FULL = 0,
    ZANTOR_HMC_LAN_TX = 1,
    ZANTOR_HMC_LAN_RX = 2,
    ZANTOR_HMC_FCOE_CTX = 3,
    ZANTOR_HMC_FCOE_FILT = 4,
    ZANTOR_HMC_LAN_MAX = 5
};

// The preferred model tries direct blocks and falls back to pages. zantor_configure_lan_hmc
// refuses the unknown value with ZANTOR_ERR_INVALID_SD_TYPE.
enum zantor_hmc_model {
    ZANTOR_HMC_MODEL_DIRECT_PREFERRED = 0,
    ZANTOR_HMC_MODEL_DIRECT_ONLY = 1,
    ZANTOR_HMC_MODEL_PAGED_ONLY = 2,
    ZANTOR_HMC_MODEL_UNKNOWN = 3
};

// Names a run of count objects from start_idx. The hmc_info must carry the signature set by
// zantor_init_lan_hmc.
struct zantor_hmc_lan_create_obj_info {
    zantor_hmc_info* hmc_info;
    UINT32 rsrc_type;
    UINT32 start_idx;
    UINT32 count;
    zantor_sd_entry_type entry_type;
    // Passed on for each segment added; 0 means 2 MB.
    UINT64 direct_mode_sz;
};

// Has no entry type, because delete reads the type of each segment from the table.
struct zantor_hmc_lan_delete_obj_info {
    zantor_hmc_info* hmc_info;
    UINT32 rsrc_type;
    UINT32 start_idx;
    UINT32 count;
};

// Object sizes, limits, bases and counts.
constexpr UINT32 ZANTOR_GLHMC_LANTXOBJSZ = 0xC2004;
// Limits both the Tx and the Rx contexts.
constexpr UINT32 ZANTOR_GLHMC_LANQMAX = 0xC2008;
// The size registers hold an exponent of two, so 5 means 32 bytes.
constexpr UINT32 ZANTOR_GLHMC_LANRXOBJSZ = 0xC200C;
constexpr UINT32 ZANTOR_GLHMC_FCOEDDPOBJSZ = 0xC2010;
constexpr UINT32 ZANTOR_GLHMC_FCOEMAX = 0xC2014;
constexpr UINT32 ZANTOR_GLHMC_FCOEFOBJSZ = 0xC2018;
constexpr UINT32 ZANTOR_GLHMC_FCOEFMAX = 0xC20D0;
// From here on each register is the first of an array indexed by function number. The arrays lie
// 0x100 bytes apart, which leaves room for 64 functions.
constexpr UINT32 ZANTOR_GLHMC_LANTXBASE = 0xC6200;
constexpr UINT32 ZANTOR_GLHMC_LANTXCNT = 0xC6300;
constexpr UINT32 ZANTOR_GLHMC_LANRXBASE = 0xC6400;
constexpr UINT32 ZANTOR_GLHMC_LANRXCNT = 0xC6500;
constexpr UINT32 ZANTOR_GLHMC_FCOEDDPBASE = 0xC6600;
constexpr UINT32 ZANTOR_GLHMC_FCOEDDPCNT = 0xC6700;
constexpr UINT32 ZANTOR_GLHMC_FCOEFBASE = 0xC6800;
constexpr UINT32 ZANTOR_GLHMC_FCOEFCNT = 0xC6900;

// The host forms of the queue contexts.
struct zantor_hmc_obj_rxq {
    UINT16 head;
    // Only 8 bits are packed, but they start 5 bits into a byte, so the field needs two bytes; an
    // 8-bit member would lose its top bits.
    UINT16 cpuid;
    UINT64 base;
    UINT16 qlen;
    UINT16 dbuff;
    UINT16 hbuff;
    UINT8 dtype;
    UINT8 dsize;
    UINT8 crcstrip;
    UINT8 fc_ena;
    UINT8 l2tsel;
    UINT8 hsplit_0;
    UINT8 hsplit_1;
    UINT8 showiv;
    // 14 bits are packed from bit 6 of a byte, 20 in all, which is more than a UINT16 could cover.
    UINT32 rxmax;
    UINT8 tphrdesc_ena;
    UINT8 tphwdesc_ena;
    UINT8 tphdata_ena;
    UINT8 tphhead_ena;
    UINT16 lrxqthresh;
    UINT8 prefena;
    UINT16 larch0;
    UINT16 larch1;
    UINT8 recipe;
};

// The member types set how many bytes are read and written for each field in context memory, so
// changing a type also changes the packing.
struct zantor_hmc_obj_txq {
    UINT16 head;
    UINT8 new_context;
    UINT64 base;
    UINT8 fc_ena;
    UINT8 timesync_ena;
    UINT8 fd_ena;
    UINT8 alt_vlan_ena;
    UINT16 thead_wb;
    UINT8 cpuid;
    UINT8 head_wb_ena;
    UINT16 qlen;
    UINT8 tphrdesc_ena;
    UINT8 tphrpacket_ena;
    UINT8 tphwdesc_ena;
    UINT64 head_wb_addr;
    UINT32 crc;
    UINT16 rdylist;
    UINT8 rdylist_act;
    UINT16 ttail;
    UINT8 tlan_mal_detect;
    UINT8 lan_lso;
    UINT8 qena_req;
    UINT8 qena_stat;
    UINT8 eiplen;
    UINT8 eipt;
    UINT8 natt;
    UINT8 natlen;
    UINT16 l2tag2;
    UINT16 l2tag3;
    UINT8 tsvn;
    UINT8 il2tag2;
    UINT8 swtch;
    UINT8 swpe;
    UINT32 tlen;
    UINT32 mss_vsi;
    UINT8 wait_sos;
    UINT8 wait_sop;
    UINT8 wait_sor;
    UINT8 frst_seg;
    UINT8 dur_head;
    UINT8 dur_diff;
    UINT16 head_bc;
    UINT32 tot_bc;
    UINT8 head_num;
    UINT8 chead_num;
    UINT16 pay_bc;
    UINT16 last_off;
    UINT8 seq_cnt;
    UINT32 lso_bc;
    UINT16 lso_seg;
    UINT64 hdr_addr0;
    UINT64 hdr_addr1;
    UINT64 hdr_addr2;
    UINT16 hdr_size0;
    UINT16 hdr_size1;
    UINT16 hdr_size2;
    UINT64 rdylist_nextp;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
// The sizes include padding and are checked only on 32-bit builds.
static_assert(sizeof(zantor_hmc_obj_rxq) == 48);
static_assert(sizeof(zantor_hmc_obj_txq) == 140);
#endif

// One field of a packed context: where it sits in the host record, its host
// width in bytes, its width in bits and its first bit in the context.
struct zantor_context_ele {
    UINT16 offset;
    // At most 8, since a field passes through a 64-bit value.
    UINT16 size_of;
    // Zero marks the end of a table.
    UINT16 width;
    // The field starts in byte lsb / 8, shifted by lsb % 8: bit 89 is byte 11, shift 1.
    UINT16 lsb;
};

extern const zantor_context_ele zantor_hmc_rxq_ce_info[];
extern const zantor_context_ele zantor_hmc_txq_ce_info[];

// Call order is init, then configure, then the queue context routines, and shutdown last.
zantor_status_code zantor_init_lan_hmc(zantor_hw* hw, UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num,
                                       UINT32 fcoe_filt_num);
zantor_status_code zantor_configure_lan_hmc(zantor_hw* hw, zantor_hmc_model model);
zantor_status_code zantor_shutdown_lan_hmc(zantor_hw* hw);
UINT64 zantor_align_l2obj_base(UINT64 offset);
UINT64 zantor_calculate_l2fpm_size(UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num, UINT32 fcoe_filt_num);
zantor_status_code zantor_create_lan_hmc_object(zantor_hw* hw, zantor_hmc_lan_create_obj_info* info);
zantor_status_code zantor_delete_lan_hmc_object(zantor_hw* hw, zantor_hmc_lan_delete_obj_info* info);
zantor_status_code zantor_hmc_get_object_va(zantor_hw* hw, UINT8** object_base, zantor_hmc_lan_rsrc_type rsrc_type,
                                            UINT32 obj_idx);

// The caller must supply a slot at least as long as the table's layout; no length is checked here.
zantor_status_code zantor_set_hmc_context(UINT8* context_bytes, const zantor_context_ele* ce_info, const UINT8* src);
zantor_status_code zantor_get_hmc_context(UINT8* context_bytes, const zantor_context_ele* ce_info, UINT8* dest);

zantor_status_code zantor_clear_lan_tx_queue_context(zantor_hw* hw, UINT16 queue);
zantor_status_code zantor_set_lan_tx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_txq* s);
zantor_status_code zantor_get_lan_tx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_txq* s);
zantor_status_code zantor_clear_lan_rx_queue_context(zantor_hw* hw, UINT16 queue);
zantor_status_code zantor_set_lan_rx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_rxq* s);
zantor_status_code zantor_get_lan_rx_queue_context(zantor_hw* hw, UINT16 queue, zantor_hmc_obj_rxq* s);
