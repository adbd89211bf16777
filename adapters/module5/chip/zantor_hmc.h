// The host memory cache's backing store: a table of 2 MB segments, each one
// direct block or a page of 512 descriptors of 4 KB pages, and the routines
// that add and remove its entries and program the device's view of them.
#pragma once

#include "zantor_osdep.h"

constexpr UINT32 ZANTOR_HMC_INFO_SIGNATURE = 0x484D5347;
constexpr UINT32 ZANTOR_HMC_PD_CNT_IN_SD = 512;
constexpr UINT64 ZANTOR_HMC_DIRECT_BP_SIZE = 0x200000;
constexpr UINT32 ZANTOR_HMC_PAGED_BP_SIZE = 4096;
constexpr UINT32 ZANTOR_HMC_PD_BP_BUF_ALIGNMENT = 4096;
constexpr UINT32 ZANTOR_HMC_L2OBJ_BASE_ALIGNMENT = 512;

// Segment-descriptor and page-invalidate registers.
constexpr UINT32 ZANTOR_PFHMC_SDDATAHIGH = 0xC0200;
constexpr UINT32 ZANTOR_PFHMC_SDDATALOW = 0xC0100;
constexpr UINT32 ZANTOR_PFHMC_SDCMD = 0xC0000;
constexpr UINT32 ZANTOR_PFHMC_PDINV = 0xC0300;

enum zantor_sd_entry_type { ZANTOR_SD_TYPE_INVALID = 0, ZANTOR_SD_TYPE_PAGED = 1, ZANTOR_SD_TYPE_DIRECT = 2 };

// One backing block: a direct segment's 2 MB or a page.
struct zantor_hmc_bp {
    zantor_sd_entry_type entry_type;
    zantor_dma_mem addr;
    UINT32 sd_pd_index;
    UINT32 ref_cnt;
};

struct zantor_hmc_pd_entry {
    zantor_hmc_bp bp;
    UINT32 sd_index;
    BOOLEAN rsrc_pg; // the page came from the caller and is not freed here
    BOOLEAN valid;
};

struct zantor_hmc_pd_table {
    zantor_dma_mem pd_page_addr; // the page of 512 descriptors
    zantor_hmc_pd_entry* pd_entry;
    zantor_virt_mem pd_entry_virt_mem;
    UINT32 ref_cnt;
    UINT32 sd_index;
};

struct zantor_hmc_sd_entry {
    zantor_sd_entry_type entry_type;
    BOOLEAN valid;
    union {
        zantor_hmc_pd_table pd_table;
        zantor_hmc_bp bp;
    } u;
};

struct zantor_hmc_sd_table {
    zantor_virt_mem addr;
    UINT32 sd_cnt;
    UINT32 ref_cnt;
    zantor_hmc_sd_entry* sd_entry;
};

struct zantor_hmc_obj_info {
    UINT64 base;    // byte offset of the first object
    UINT32 max_cnt; // device limit
    UINT32 cnt;     // objects in use
    UINT64 size;    // bytes an object; for the whole area its size
};
static_assert(sizeof(zantor_hmc_obj_info) == 24);

struct zantor_hmc_info {
    UINT32 signature;
    UINT8 hmc_fn_id;
    UINT16 first_sd_index;
    zantor_hmc_obj_info* hmc_obj;
    zantor_virt_mem hmc_obj_virt_mem;
    zantor_hmc_sd_table sd_table;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(zantor_hmc_bp) == 32);
static_assert(sizeof(zantor_hmc_pd_entry) == 40);
static_assert(sizeof(zantor_hmc_sd_entry) == 48);
static_assert(sizeof(zantor_hmc_info) == 40);
#endif

zantor_status_code zantor_add_sd_table_entry(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 sd_index,
                                             zantor_sd_entry_type type, UINT64 direct_mode_sz);
zantor_status_code zantor_add_pd_table_entry(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 pd_index,
                                             zantor_dma_mem* rsrc_pg);
zantor_status_code zantor_remove_pd_bp(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx);
zantor_status_code zantor_prep_remove_sd_bp(zantor_hmc_info* hmc_info, UINT32 idx);
zantor_status_code zantor_remove_sd_bp_new(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx, BOOLEAN is_pf);
zantor_status_code zantor_prep_remove_pd_page(zantor_hmc_info* hmc_info, UINT32 idx);
zantor_status_code zantor_remove_pd_page_new(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx, BOOLEAN is_pf);
zantor_status_code zantor_remove_sd_bp(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx);
zantor_status_code zantor_remove_pd_page(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx);
