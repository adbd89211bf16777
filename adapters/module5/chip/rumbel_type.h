// The RDMA engine's host records: the device record with its control queue
// pair, completion and event queues, object-memory (HMC) bookkeeping,
// statistics and virtual-channel state, the command parameter records and
// the operation tables through which the adapter module reaches the
// engine's control operations. These are host records, not formats: the
// engine allocates them by their size. What the engine reads and writes in
// device memory is built qword by qword by the routines.
#pragma once

#include "rumbel_uk.h"

// ---- signatures ---------------------------------------------------------------------------
constexpr UINT32 RUMBEL_CQP_SIGNATURE = RUMBEL_QP_SIGNATURE;
// Each kind of record has its own value, so that a check can tell a prepared record of the right
// kind from another or an unprepared one.
constexpr UINT32 RUMBEL_CEQ_SIGNATURE = 0x43455347;
constexpr UINT32 RUMBEL_AEQ_SIGNATURE = 0x41515347;
constexpr UINT32 RUMBEL_PD_SIGNATURE = 0x50445347;
// The pool setup compares this before it trusts the object table of an HMC record.
constexpr UINT32 RUMBEL_HMC_SIGNATURE = 0x484D5347;
// Written into the pool record when its layout is set up.
constexpr UINT32 RUMBEL_PBLE_SIGNATURE = 0x50495347;

// Declared ahead because the records below refer to one another by pointer, and some of these
// pointers appear before the full definitions.
struct rumbel_sc_dev;
struct rumbel_sc_cqp;
struct rumbel_sc_cq;
struct rumbel_sc_ceq;
struct rumbel_sc_aeq;
struct rumbel_sc_qp;
struct rumbel_sc_pd;

// ---- object memory (HMC) ------------------------------------------------------------------
enum rumbel_hmc_rsrc_type : UINT32 {
    // The values index the hmc_obj array, so hmc_obj[14] describes the page-list entries. They
    // have to stay consecutive from 0.
    RUMBEL_HMC_IW_QP = 0,
    RUMBEL_HMC_IW_CQ = 1,
    RUMBEL_HMC_IW_SRQ = 2,
    RUMBEL_HMC_IW_HTE = 3,
    RUMBEL_HMC_IW_ARP = 4,
    RUMBEL_HMC_IW_APBVT_ENTRY = 5,
    RUMBEL_HMC_IW_MR = 6,
    RUMBEL_HMC_IW_XF = 7,
    RUMBEL_HMC_IW_XFFL = 8,
    RUMBEL_HMC_IW_Q1 = 9,
    RUMBEL_HMC_IW_Q1FL = 10,
    RUMBEL_HMC_IW_TIMER = 11,
    RUMBEL_HMC_IW_FSIMC = 12,
    RUMBEL_HMC_IW_FSIAV = 13,
    RUMBEL_HMC_IW_PBLE = 14,
    // The number of object types and the length of hmc_obj, not a type itself.
    RUMBEL_HMC_IW_MAX = 15,
};

// How the 2 MB of a segment are backed. The value also decides which half of the union in
// rumbel_hmc_sd_entry may be read.
enum rumbel_sd_entry_type : UINT32 {
    // Zero, so a cleared entry carries no usable type.
    RUMBEL_SD_TYPE_INVALID = 0,
    // Backed page by page through a descriptor page, so only the pages in use need memory.
    RUMBEL_SD_TYPE_PAGED = 1,
    // Backed by a single 2 MB block, with no page table in between.
    RUMBEL_SD_TYPE_DIRECT = 2,
};

// Describes where one type of object lies: object n starts at base + n * size. With base 0x10000
// and size 8, object 512 starts at 0x11000.
struct rumbel_hmc_obj_info {
    UINT64 base; // position in the function's FPM map
    UINT32 max_cnt;
    // The number the range really holds; the page-list pool splits this number into its chunks. 0
    // means there is nothing to lay out or release.
    UINT32 cnt;
    // Kept in 64 bits so that size * cnt is computed without 32-bit overflow.
    UINT64 size; // bytes per object
};

// One piece of backing memory, used both for a single page and for the 2 MB block of a direct
// segment.
struct rumbel_hmc_bp {
    rumbel_sd_entry_type entry_type;
    // The host address in it serves to compute chunk addresses, the physical one to program the
    // engine.
    zantor_dma_mem addr;
    UINT32 sd_pd_index;
    UINT32 ref_cnt;
};

// One page of a paged segment, found by the page's number within that segment, 0 to 511.
struct rumbel_hmc_pd_entry {
    rumbel_hmc_bp bp;
    UINT32 sd_index;
    BOOLEAN rsrc_pg; // the page is the caller's, not owned here
    // Only valid entries own or refer to a page; adding backing and releasing it both test this
    // first.
    BOOLEAN valid;
};

struct rumbel_hmc_pd_table {
    zantor_dma_mem pd_page_addr; // the page of 512 page descriptors
    // The host's own records for the pages, distinct from the descriptors the engine reads. The
    // array lives in pd_entry_virt_mem, so freeing that memory means clearing this pointer too.
    rumbel_hmc_pd_entry* pd_entry;
    zantor_virt_mem pd_entry_virt_mem;
    // Lowered as pages are released; at 0 the entry array is given back.
    UINT32 ref_cnt;
    UINT32 sd_index;
};

// One 2 MB segment of a function's object memory.
struct rumbel_hmc_sd_entry {
    rumbel_sd_entry_type entry_type;
    // Has to be tested before the union is used, as an entry that is not valid describes no
    // memory.
    BOOLEAN valid;
    // entry_type says which member counts: pd_table for a paged segment, bp for a direct one. The
    // two overlap in memory, so reading the other one yields meaningless addresses.
    union {
        rumbel_hmc_pd_table pd_table;
        rumbel_hmc_bp bp;
    } u;
};

// The segments of one function, indexed by position divided by 2 MB.
struct rumbel_hmc_sd_table {
    zantor_virt_mem addr;
    // The limit for segment numbers; a computed number must be compared with it before sd_entry is
    // indexed.
    UINT32 sd_cnt;
    // Lowered once for each segment the pool's release gives back, and kept from going below 0.
    UINT32 ref_cnt;
    rumbel_hmc_sd_entry* sd_entry;
};

constexpr UINT32 RUMBEL_HMC_MAX_SD_INDEXES = 4096;

// The object memory of one function. A device points to its own, and its record for a virtual
// function holds another, so routines that take a function id first have to choose the right one.
struct rumbel_hmc_info {
    UINT32 signature;
    // Sent with the segment commands, so the engine changes the map of this function and not that
    // of the caller.
    UINT8 hmc_fn_id;
    UINT16 first_sd_index;
    rumbel_hmc_obj_info* hmc_obj; // RUMBEL_HMC_IW_MAX entries
    zantor_virt_mem hmc_obj_virt_mem;
    rumbel_hmc_sd_table sd_table;
    // The array alone takes 4096 * 2 = 8192 bytes in each such record, which makes it too large
    // for a small kernel stack.
    UINT16 sd_indexes[RUMBEL_HMC_MAX_SD_INDEXES];
};

// The firmware's limits from the FPM query answer.
struct rumbel_hmc_fpm_misc {
    UINT32 signature;
    UINT32 max_ceqs;
    UINT32 max_sds;
    UINT32 xf_block_size;
    UINT32 q1_block_size;
    UINT32 ht_multiplier;
    UINT32 timer_bucket;
};

// Names the function's memory and the type and range of the objects to create; passed by pointer
// to create_hmc_object.
struct rumbel_hmc_create_obj_info {
    rumbel_hmc_info* hmc_info;
    rumbel_hmc_rsrc_type rsrc_type;
    UINT32 start_idx;
    UINT32 count;
    UINT32 add_sd_cnt;
    rumbel_sd_entry_type entry_type;
    BOOLEAN is_pf;
};

// The counterpart for del_hmc_object. It carries no entry type, because each segment entry records
// its own.
struct rumbel_hmc_del_obj_info {
    rumbel_hmc_info* hmc_info;
    rumbel_hmc_rsrc_type rsrc_type;
    UINT32 start_idx;
    UINT32 count;
    UINT32 del_sd_cnt;
    BOOLEAN is_pf;
};

// The hardware record: the mapped register window, the library adapter
// every register access goes through, and the function's object memory.
struct rumbel_hw {
    UINT8* hw_addr;
    // Converted to the adapter handle for register writes, so it must be set before any routine
    // that touches a register.
    void* back;
    // Held by value, so this record includes the 8 KB index array of rumbel_hmc_info.
    rumbel_hmc_info hmc;
    // Bytes mapped at hw_addr (0: the physical function's first 4 MB).
    UINT32 hw_addr_len;
};

// ---- page-list pool -----------------------------------------------------------------------
enum rumbel_chunk_size : UINT32 {
    // The values index the type_info array of the pool.
    RUMBEL_PBLE_256 = 0,
    RUMBEL_PBLE_4K = 1,
    // The highest value accepted as a chunk size. The pool setup writes layouts for the two
    // smaller sizes only.
    RUMBEL_PBLE_16K = 2,
};

// One chunk of the pool. It begins unbacked, becomes backed and free when memory is recorded for
// it, and then moves between free and in use without losing its backing.
struct rumbel_pble_chunk_info {
    // The host address of the chunk's first entry, kept as a number; meaningful once bp_valid is
    // set.
    UINT64 start_va;
    // Counted from the start of the whole PBLE range, so it can be given to the engine without
    // knowing the chunk size.
    UINT32 first_pble_idx;
    // Set on allocation and cleared on free or when the chunk is first recorded.
    BOOLEAN inuse;
    // Once set, it lets the allocator skip the backing step for this chunk.
    BOOLEAN bp_valid;
};

// The pool's state for one chunk size. Chunk n covers the entries from first_fpm_idx + n *
// chunk_size on, and chunks 0 to last_added_chunk are the backed ones.
struct rumbel_pble_type_info {
    UINT32 first_fpm_idx;
    // Bounds each chunk number; chunk_info needs at least this many elements.
    UINT32 max_chunk_cnt;
    // Where the circular search of a virtual function's pool begins. The physical function's
    // allocator searches from 0 and does not use it.
    UINT32 next_avail;
    // Signed because -1 stands for no backed chunk.
    INT32 last_added_chunk;
    // In entries, so multiply by 8 for bytes.
    UINT32 chunk_size;
    // Must be supplied separately from the layout; with nullptr the pool's routines refuse this
    // size.
    rumbel_pble_chunk_info* chunk_info;
};

struct rumbel_hmc_pble_info {
    UINT32 signature;
    // One record for each value of rumbel_chunk_size; adding a size means enlarging this array and
    // the limit in the pool's lookup.
    rumbel_pble_type_info type_info[3];
};

// ---- statistics ---------------------------------------------------------------------------
enum rumbel_hw_stat_index_32b : UINT32 {
    // The values index stat_value_32 and stat_offset_32, so both arrays must use the same order.
    RUMBEL_HW_STAT_INDEX_IP4RXDISCARD = 0,
    RUMBEL_HW_STAT_INDEX_IP4RXTRUNC = 1,
    RUMBEL_HW_STAT_INDEX_IP4TXNOROUTE = 2,
    RUMBEL_HW_STAT_INDEX_IP6RXDISCARD = 3,
    RUMBEL_HW_STAT_INDEX_IP6RXTRUNC = 4,
    RUMBEL_HW_STAT_INDEX_IP6TXNOROUTE = 5,
    RUMBEL_HW_STAT_INDEX_TCPRTXSEG = 6,
    RUMBEL_HW_STAT_INDEX_TCPRXOPTERR = 7,
    RUMBEL_HW_STAT_INDEX_TCPRXPROTOERR = 8,
    // The number of counters in this group and the length of its arrays.
    RUMBEL_HW_STAT_INDEX_MAX_32 = 9,
};

enum rumbel_hw_stat_index_64b : UINT32 {
    // Numbering starts again at 0, so an index means something only together with its group: 0 is
    // IP4RXDISCARD in the 32-bit group and IP4RXOCTS here. The separate enum types keep the two
    // from being mixed by accident.
    RUMBEL_HW_STAT_INDEX_IP4RXOCTS = 0,
    RUMBEL_HW_STAT_INDEX_IP4RXPKTS = 1,
    RUMBEL_HW_STAT_INDEX_IP4RXFRAGS = 2,
    RUMBEL_HW_STAT_INDEX_IP4RXMCPKTS = 3,
    RUMBEL_HW_STAT_INDEX_IP4TXOCTS = 4,
    RUMBEL_HW_STAT_INDEX_IP4TXPKTS = 5,
    RUMBEL_HW_STAT_INDEX_IP4TXFRAGS = 6,
    RUMBEL_HW_STAT_INDEX_IP4TXMCPKTS = 7,
    RUMBEL_HW_STAT_INDEX_IP6RXOCTS = 8,
    RUMBEL_HW_STAT_INDEX_IP6RXPKTS = 9,
    RUMBEL_HW_STAT_INDEX_IP6RXFRAGS = 10,
    RUMBEL_HW_STAT_INDEX_IP6RXMCPKTS = 11,
    RUMBEL_HW_STAT_INDEX_IP6TXOCTS = 12,
    RUMBEL_HW_STAT_INDEX_IP6TXPKTS = 13,
    RUMBEL_HW_STAT_INDEX_IP6TXFRAGS = 14,
    RUMBEL_HW_STAT_INDEX_IP6TXMCPKTS = 15,
    RUMBEL_HW_STAT_INDEX_TCPRXSEGS = 16,
    RUMBEL_HW_STAT_INDEX_TCPTXSEG = 17,
    RUMBEL_HW_STAT_INDEX_RDMARXRDS = 18,
    RUMBEL_HW_STAT_INDEX_RDMARXSNDS = 19,
    RUMBEL_HW_STAT_INDEX_RDMARXWRS = 20,
    RUMBEL_HW_STAT_INDEX_RDMATXRDS = 21,
    RUMBEL_HW_STAT_INDEX_RDMATXSNDS = 22,
    RUMBEL_HW_STAT_INDEX_RDMATXWRS = 23,
    RUMBEL_HW_STAT_INDEX_RDMAVBND = 24,
    RUMBEL_HW_STAT_INDEX_RDMAVINV = 25,
    // The length of the 64-bit group's arrays; a new counter goes before it and raises it.
    RUMBEL_HW_STAT_INDEX_MAX_64 = 26,
};

struct rumbel_dev_hw_stats {
    // Values of the 32-bit group are stored in 64 bits, so a total can grow past the width of its
    // counter.
    UINT64 stat_value_32[RUMBEL_HW_STAT_INDEX_MAX_32];
    UINT64 stat_value_64[RUMBEL_HW_STAT_INDEX_MAX_64];
};

// Laid out like rumbel_dev_hw_stats, so one index finds both a counter's value and its offset.
struct rumbel_dev_hw_stat_offsets {
    UINT32 stat_offset_32[RUMBEL_HW_STAT_INDEX_MAX_32];
    UINT32 stat_offset_64[RUMBEL_HW_STAT_INDEX_MAX_64];
};

// Declared ahead because the operation table takes pointers to this record while the record
// contains the table.
struct rumbel_dev_pestat;

struct rumbel_device_pestat_ops {
    // Takes the function index and is_pf, which the other entries do not; they work from the
    // record alone.
    void (*iw_hw_stat_init)(rumbel_dev_pestat* devstat, UINT8 fcn_idx, rumbel_hw* hw, BOOLEAN is_pf);
    void (*iw_hw_stat_read_32)(rumbel_dev_pestat* devstat, rumbel_hw_stat_index_32b index, UINT64* value);
    void (*iw_hw_stat_read_64)(rumbel_dev_pestat* devstat, rumbel_hw_stat_index_64b index, UINT64* value);
    void (*iw_hw_stat_read_all)(rumbel_dev_pestat* devstat, rumbel_dev_hw_stats* stat_values);
    void (*iw_hw_stat_refresh_all)(rumbel_dev_pestat* devstat);
};

// Running totals over the wrapping hardware counters of one HMC function.
struct rumbel_dev_pestat {
    UINT32 signature;
    rumbel_hw* hw;
    rumbel_device_pestat_ops ops;
    rumbel_dev_hw_stats hw_stats;
    // A running total over a counter that wraps needs the previous reading as well as the sum.
    // When a 32-bit counter goes from 0xFFFFFFF0 to 0x10 it has advanced by 0x20, which the new
    // reading alone does not show.
    rumbel_dev_hw_stats last_read_hw_stats;
    rumbel_dev_hw_stat_offsets hw_stat_offsets;
    zantor_spinlock stats_lock;
};

// ---- control queue pair -------------------------------------------------------------------
struct update_sd_entry {
    // One segment update as the engine takes it: two qwords, 16 bytes. Eight of them fill the
    // 128-byte buffer exactly.
    UINT64 cmd;
    UINT64 data;
};

// At most 11 descriptors: three travel in the work entry, up to eight in
// the control queue pair's 128-byte SD buffer.
constexpr UINT32 RUMBEL_MAX_SD_ENTRIES = 11;

// A batch of segment updates for one function. Everything in it applies to hmc_fn_id, so updates
// for different functions need separate batches.
struct rumbel_update_sds_info {
    // The number of entries filled in, at most RUMBEL_MAX_SD_ENTRIES.
    UINT32 cnt;
    UINT8 hmc_fn_id;
    update_sd_entry entry[RUMBEL_MAX_SD_ENTRIES];
};

struct rumbel_sc_cqp {
    UINT32 signature;
    UINT32 size;
    UINT64 sq_pa;
    UINT64 host_ctx_pa;
    void* back_cqp;
    rumbel_sc_dev* dev;
    // The routine that carries out a batch of segment updates, kept as a pointer so that the way
    // of sending it can be changed.
    rumbel_status_code (*process_cqp_sds)(rumbel_sc_dev* dev, rumbel_update_sds_info* info);
    // Holds the updates that do not fit in the work entry: of 11 entries, three travel in the
    // entry and eight go here.
    zantor_dma_mem sdbuf;
    rumbel_ring sq_ring;
    // The host's pointer to the send queue; the engine is given the physical address in sq_pa
    // instead.
    UINT64* sq_base;
    UINT64* host_ctx;
    UINT64* scratch_array;
    UINT32 cqp_id;
    UINT32 sq_size;
    UINT32 hw_sq_size;
    UINT8 struct_ver;
    UINT8 polarity;
    BOOLEAN en_datacenter_tcp;
    UINT8 hmc_profile;
    UINT8 enabled_vf_count;
    UINT8 timeout_count;
};

// What the caller provides to set up the control queue pair. The queue and the context each come
// as a host pointer and a physical address, and the two must describe the same memory.
struct rumbel_cqp_init_info {
    UINT64 cqp_compl_ctx;
    UINT64 host_ctx_pa;
    UINT64 sq_pa;
    rumbel_sc_dev* dev;
    UINT64* sq;
    UINT64* host_ctx;
    UINT64* scratch_array;
    UINT32 sq_size;
    UINT8 struct_ver;
    BOOLEAN en_datacenter_tcp;
    UINT8 hmc_profile;
    UINT8 enabled_vf_count;
};

// One control completion.
struct rumbel_ccq_cqe_info {
    rumbel_sc_cqp* cqp;
    // The control operations take a scratch value of the same type, which gives a completion a
    // place to carry the caller's own value.
    UINT64 scratch;
    // The operation's result value, kept apart from the error codes below.
    UINT32 op_ret_val;
    UINT16 maj_err_code;
    UINT16 min_err_code;
    UINT8 op_code;
    BOOLEAN error;
};

// ---- completion and event queues ----------------------------------------------------------
struct rumbel_sc_cq {
    rumbel_cq_uk cq_uk;
    UINT64 cq_pa;
    UINT64 shadow_area_pa;
    rumbel_sc_dev* dev;
    void* pbl_list;
    void* back_cq;
    UINT32 ceq_id;
    UINT32 shadow_read_threshold;
    BOOLEAN ceqe_mask;
    // Says that the queue's memory is described by page-list entries rather than by one physical
    // address.
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    UINT8 cq_type;
    // Needed next to ceq_id because 0 is itself a usable queue number and cannot mean none.
    BOOLEAN ceq_id_valid;
    BOOLEAN tph_en;
    UINT8 tph_val;
    // The first page-list entry of the queue when virtual_map is set, in the numbering that the
    // pool returns as a chunk's first index.
    UINT32 first_pm_pbl_idx;
    BOOLEAN check_overflow;
};

// Input for ccq_init, with the same mapping fields as the queue record itself.
struct rumbel_ccq_init_info {
    UINT64 cq_pa;
    UINT64 shadow_area_pa;
    rumbel_sc_dev* dev;
    rumbel_cqe* cq_base;
    UINT64* shadow_area;
    void* pbl_list;
    UINT32 num_elem;
    UINT32 ceq_id;
    UINT32 shadow_read_threshold;
    BOOLEAN ceqe_mask;
    BOOLEAN ceq_id_valid;
    BOOLEAN tph_en;
    UINT8 tph_val;
    BOOLEAN avoid_mem_cflct;
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    UINT32 first_pm_pbl_idx;
};

struct rumbel_sc_ceq {
    UINT32 signature;
    UINT32 size;
    UINT64 ceq_elem_pa;
    rumbel_sc_dev* dev;
    // One qword per entry, so entry n is ceqe_base[n] and 512 entries take 4096 bytes.
    UINT64* ceqe_base; // 8-byte entries
    void* pbl_list;
    UINT32 ceq_id;
    UINT32 elem_cnt;
    rumbel_ring ceq_ring;
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    BOOLEAN tph_en;
    UINT8 tph_val;
    UINT32 first_pm_pbl_idx;
    UINT8 polarity;
};

// Its ceqe_base has the same type as in rumbel_sc_ceq, so the pointer needs no conversion.
struct rumbel_ceq_init_info {
    UINT64 ceqe_pa;
    rumbel_sc_dev* dev;
    UINT64* ceqe_base;
    void* pbl_list;
    UINT32 elem_cnt;
    UINT32 ceq_id;
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    BOOLEAN tph_en;
    UINT8 tph_val;
    UINT32 first_pm_pbl_idx;
};

struct rumbel_sc_aeq {
    UINT32 signature;
    UINT32 size;
    UINT64 aeq_elem_pa;
    rumbel_sc_dev* dev;
    // Each entry spans two qwords, so entry n starts at index 2 * n: entry 3 is at aeqe_base[6].
    UINT64* aeqe_base; // 16-byte entries
    void* pbl_list;
    UINT32 elem_cnt;
    rumbel_ring aeq_ring;
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    UINT32 first_pm_pbl_idx;
    UINT8 polarity;
};

struct rumbel_aeq_init_info {
    UINT64 aeq_elem_pa;
    rumbel_sc_dev* dev;
    // Here the pointer is to 32-bit words, while the queue record holds a qword pointer. It has to
    // be converted, and entry n would be at index 4 * n through this one.
    UINT32* aeqe_base;
    void* pbl_list;
    UINT32 elem_cnt;
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    UINT32 first_pm_pbl_idx;
};

// One asynchronous event, decoded.
struct rumbel_aeqe_info {
    UINT64 compl_ctx;
    // Shared by queue pairs and completion queues; the qp and cq flags below tell which kind of
    // number it is.
    UINT32 qp_cq_id;
    UINT16 ae_id;
    UINT16 wqe_idx;
    UINT8 tcp_state;
    UINT8 iwarp_state;
    BOOLEAN qp;
    BOOLEAN cq;
    BOOLEAN sq;
    BOOLEAN in_rdrsp_wr;
    BOOLEAN out_rdrsp;
    UINT8 q2_data_written;
    BOOLEAN aeqe_overflow;
};

// ---- queue pairs and completion queues ----------------------------------------------------
struct rumbel_sc_pd {
    UINT32 signature;
    UINT32 size;
    rumbel_sc_dev* dev;
    UINT16 pd_id;
};

// The kernel's side of a queue pair. It adds physical addresses, the engine's context and the
// connection state to the user-level part at its start.
struct rumbel_sc_qp {
    rumbel_qp_uk qp_uk;
    UINT64 sq_pa; // page-list indexes instead with virtual_map
    // As with sq_pa, the meaning follows virtual_map.
    UINT64 rq_pa;
    UINT64 hw_host_ctx_pa;
    UINT64 shadow_area_pa;
    UINT64 q2_pa;
    rumbel_sc_dev* dev;
    // The domain must outlive the queue pair, which keeps just this pointer.
    rumbel_sc_pd* pd;
    UINT64* hw_host_ctx;
    void* llp_stream_handle;
    void* back_qp;
    UINT32* q2_buf;
    UINT64 qp_compl_ctx;
    UINT16 qs_handle;
    UINT16 exception_lan_queue;
    UINT16 push_idx;
    UINT8 sq_tph_val;
    UINT8 rq_tph_val;
    UINT8 qp_state;
    UINT8 qp_type;
    UINT8 hw_sq_size;
    UINT8 hw_rq_size;
    BOOLEAN sq_tph_en;
    BOOLEAN rq_tph_en;
    BOOLEAN rcv_tph_en;
    BOOLEAN xmit_tph_en;
    // Covers both queues at once, so either both addresses are page-list indexes or both are
    // physical addresses.
    BOOLEAN virtual_map;
    BOOLEAN flush_sq;
    BOOLEAN flush_rq;
};

// Input for qp_init. There is no device field, as the protection domain it points to carries one.
struct rumbel_qp_init_info {
    rumbel_qp_uk_init_info qp_uk_init_info;
    rumbel_sc_pd* pd;
    UINT64* host_ctx;
    UINT32* q2;
    UINT64 sq_pa;
    UINT64 rq_pa;
    UINT64 host_ctx_pa;
    UINT64 q2_pa;
    UINT64 shadow_area_pa;
    UINT8 sq_tph_val;
    UINT8 rq_tph_val;
    UINT8 type;
    BOOLEAN sq_tph_en;
    BOOLEAN rq_tph_en;
    BOOLEAN rcv_tph_en;
    BOOLEAN xmit_tph_en;
    BOOLEAN virtual_map;
};

// Input for cq_init. Unlike the queue pair's input it names the device directly, since a
// completion queue belongs to no protection domain.
struct rumbel_cq_init_info {
    rumbel_sc_dev* dev;
    UINT64 cq_base_pa;
    UINT64 shadow_area_pa;
    UINT32 ceq_id;
    UINT32 shadow_read_threshold;
    BOOLEAN virtual_map;
    BOOLEAN ceqe_mask;
    UINT8 pbl_chunk_size;
    UINT32 first_pm_pbl_idx;
    BOOLEAN ceq_id_valid;
    BOOLEAN tph_en;
    UINT8 tph_val;
    UINT8 type;
    rumbel_cq_uk_init_info cq_uk_init_info;
};

// The TCP connection state handed to the engine when it takes over a connection. It must be one
// consistent picture of the stream: values read at different moments could make the engine send or
// acknowledge the wrong bytes.
struct rumbel_tcp_offload_info {
    BOOLEAN ipv4;
    BOOLEAN no_nagle;
    BOOLEAN insert_vlan_tag;
    BOOLEAN time_stamp;
    UINT8 cwnd_inc_limit;
    BOOLEAN drop_ooo_seg;
    BOOLEAN dup_ack_thresh;
    UINT8 ttl;
    UINT8 src_mac_addr_idx;
    BOOLEAN avoid_stretch_ack;
    UINT8 tos;
    UINT16 src_port;
    UINT16 dst_port;
    // Four words have room for an IPv6 address; the ipv4 flag says that the connection uses IPv4
    // addresses.
    UINT32 dest_ip_addr0;
    UINT32 dest_ip_addr1;
    UINT32 dest_ip_addr2;
    UINT32 dest_ip_addr3;
    UINT32 snd_mss;
    UINT16 vlan_tag;
    UINT16 arp_idx;
    UINT32 flow_label;
    BOOLEAN wscale;
    UINT8 tcp_state;
    UINT8 snd_wscale;
    UINT8 rcv_wscale;
    UINT32 time_stamp_recent;
    UINT32 time_stamp_age;
    // Sequence numbers are 32-bit and wrap, so they must be compared by their difference: 0x10
    // comes 0x20 after 0xFFFFFFF0 although it is the smaller number.
    UINT32 snd_nxt;
    UINT32 snd_wnd;
    UINT32 rcv_nxt;
    UINT32 rcv_wnd;
    UINT32 snd_max;
    // The oldest byte not yet acknowledged. In sequence order it never lies after snd_nxt, and the
    // difference is the data in flight.
    UINT32 snd_una;
    UINT32 srtt;
    UINT32 rtt_var;
    UINT32 ss_thresh;
    UINT32 cwnd;
    UINT32 snd_wl1;
    UINT32 snd_wl2;
    UINT32 max_snd_window;
    UINT8 rexmit_thresh;
    UINT32 local_ipaddr0;
    UINT32 local_ipaddr1;
    UINT32 local_ipaddr2;
    UINT32 local_ipaddr3;
    BOOLEAN ignore_tcp_opt;
    BOOLEAN ignore_tcp_uns_opt;
};

// The RDMA half of a connection's context, beside the TCP half above; rumbel_qp_host_ctx_info
// points to both.
struct rumbelarp_offload_info {
    UINT16 rcv_mark_offset;
    UINT16 snd_mark_offset;
    // Has the same width as the number in rumbel_sc_pd.
    UINT16 pd_id;
    UINT8 ddp_ver;
    UINT8 rdmap_ver;
    UINT8 ord_size;
    UINT8 ird_size;
    BOOLEAN wr_rdresp_en;
    BOOLEAN rd_enable;
    BOOLEAN snd_mark_en;
    BOOLEAN rcv_mark_en;
    BOOLEAN bind_en;
    BOOLEAN fast_reg_en;
    BOOLEAN priv_mode_en;
    BOOLEAN lsmm_present;
    UINT8 iwarp_mode;
    BOOLEAN align_hdrs;
    BOOLEAN rcv_no_mpa_crc;
    UINT8 last_byte_sent;
};

// Input for writing a queue pair's context. Both halves are referenced, not copied, so they must
// stay in place for the length of the call.
struct rumbel_qp_host_ctx_info {
    UINT64 qp_compl_ctx;
    rumbel_tcp_offload_info* tcp_info;
    rumbelarp_offload_info* iwarp_info;
    UINT32 send_cq_num;
    UINT32 rcv_cq_num;
    UINT16 push_idx;
    BOOLEAN push_mode_en;
    // The valid flags tell which of the two halves is to be used, so one can be given without the
    // other.
    BOOLEAN tcp_info_valid;
    BOOLEAN iwarp_info_valid;
};

// Options of the create operation; the context itself is prepared separately through qp_setctx.
struct rumbel_create_qp_info {
    UINT8 next_iwarp_state;
    BOOLEAN ord_valid;
    BOOLEAN tcp_ctx_valid;
    BOOLEAN cq_num_valid;
    BOOLEAN static_rsrc;
    BOOLEAN arp_cache_idx_valid;
};

// Options of the modify operation. The flags decide which of the values count, so the record
// should be cleared first and then only the wanted parts set.
struct rumbel_modify_qp_info {
    UINT64 rx_win0;
    UINT64 rx_win1;
    UINT16 new_mss;
    UINT8 next_iwarp_state;
    UINT8 termlen;
    BOOLEAN ord_valid;
    BOOLEAN tcp_ctx_valid;
    BOOLEAN cq_num_valid;
    BOOLEAN static_rsrc;
    BOOLEAN arp_cache_idx_valid;
    BOOLEAN reset_tcp_conn;
    BOOLEAN remove_hash_idx;
    BOOLEAN dont_send_term;
    BOOLEAN dont_send_fin;
    BOOLEAN cached_var_valid;
    // Goes with new_mss, which has no value of its own that could mean unchanged.
    BOOLEAN mss_change;
    BOOLEAN force_loopback;
};

// The two queues can be flushed separately, and each has its own major and minor code to report.
struct rumbel_qp_flush_info {
    UINT16 sq_minor_code;
    UINT16 sq_major_code;
    UINT16 rq_minor_code;
    UINT16 rq_major_code;
    UINT16 ae_code;
    UINT8 ae_source;
    BOOLEAN sq;
    BOOLEAN rq;
    BOOLEAN userflushcode;
    BOOLEAN generate_ae;
};

// buf_pa is a physical address, because it is the engine and not the host that writes the context
// there.
struct rumbel_upload_context_info {
    UINT64 buf_pa;
    BOOLEAN freeze_qp;
    BOOLEAN raw_format;
    UINT32 qp_id;
    UINT8 qp_type;
};

// Describes changes to an existing completion queue. Each new value has a flag that says whether
// it applies: cq_resize for the size, ceq_change for the event queue.
struct rumbel_modify_cq_info {
    UINT64 cq_pa;
    rumbel_cqe* cq_base;
    void* pbl_list;
    UINT32 ceq_id;
    UINT32 cq_size;
    UINT32 shadow_read_threshold;
    BOOLEAN virtual_map;
    UINT8 pbl_chunk_size;
    BOOLEAN check_overflow;
    BOOLEAN cq_resize;
    BOOLEAN ceq_change;
    // Needed because both values of check_overflow are valid settings, so FALSE alone could not
    // tell turning the check off from leaving it as it is.
    BOOLEAN check_overflow_change;
    UINT32 first_pm_pbl_idx;
    BOOLEAN ceq_valid;
};

// ---- steering tags and memory regions -----------------------------------------------------
enum rumbel_addressing_type : UINT32 {
    // Addresses in the region count from 0. In a region whose memory starts at 0x10000, byte 0x20
    // has the address 0x20.
    RUMBEL_ADDR_TYPE_ZERO_BASED = 0,
    // Addresses are the owner's virtual ones: the same byte then has the address 0x10020.
    RUMBEL_ADDR_TYPE_VA_BASED = 1,
};

// ---- work requests and completions --------------------------------------------------------
struct rumbel_post_send {
    rumbel_sge* sg_list;
    // 8 bits wide here but 32 bits in rumbel_post_send_w_inv, so the two records cannot stand in
    // for each other in the union below.
    UINT8 num_sges;
};
struct rumbel_post_send_w_inv {
    rumbel_sge* sg_list;
    UINT32 num_sges;
    // The steering tag that the receiving side is to invalidate along with the send.
    UINT32 remote_stag_to_inv;
};
struct rumbel_rdma_write {
    rumbel_sge* lo_sg_list;
    UINT8 num_lo_sges;
    // A write gathers from several local pieces but fills one contiguous remote range, so there is
    // a single remote element.
    rumbel_sge rem_addr;
};
struct rumbel_rdma_read {
    // A read has just one local element too, so data for scattered buffers takes several requests.
    rumbel_sge lo_addr;
    rumbel_sge rem_addr;
};
// Opens a window, named by mw_stag, on part of the region named by mr_stag. The window has its own
// access rights.
struct rumbel_bind_window {
    UINT32 mr_stag;
    UINT64 bind_length;
    void* va;
    rumbel_addressing_type addressing_type;
    BOOLEAN enable_reads;
    BOOLEAN enable_writes;
    UINT32 mw_stag;
};
struct rumbel_inv_local_stag {
    UINT32 target_stag;
};
struct rumbel_inline_rdma_write {
    // The payload is given by plain pointer and length, without a steering tag for local memory.
    void* data;
    UINT32 len;
    rumbel_sge rem_addr;
};
struct rumbel_post_inline_send {
    void* data;
    UINT32 len;
};
struct rumbel_post_inline_send_w_inv {
    void* data;
    UINT32 len;
    UINT32 remote_stag_to_inv;
};

struct rumbel_post_sq_info {
    UINT64 wr_id;
    UINT8 op_type;
    // Asks for a completion of this request.
    BOOLEAN signaled;
    BOOLEAN read_fence;
    BOOLEAN local_fence;
    BOOLEAN inline_data;
    BOOLEAN defer_flag;
    // op_type and inline_data say which member is filled in. The plain and solicited forms share
    // one record type, while the forms with invalidation need the added tag.
    union {
        rumbel_post_send send;
        rumbel_post_send send_w_sol;
        rumbel_post_send_w_inv send_w_inv;
        rumbel_post_send_w_inv send_w_sol_inv;
        struct rumbel_rdma_write rdma_write;
        struct rumbel_rdma_read rdma_read;
        // Uses the same record as a plain read; just the operation type tells them apart.
        struct rumbel_rdma_read rdma_read_inv;
        rumbel_bind_window bind_window;
        rumbel_inv_local_stag inv_local_stag;
        struct rumbel_inline_rdma_write inline_rdma_write;
        rumbel_post_inline_send inline_send;
        rumbel_post_inline_send inline_send_w_sol;
        rumbel_post_inline_send_w_inv inline_send_w_inv;
        rumbel_post_inline_send_w_inv inline_send_w_sol_inv;
    } op;
};

// A receive needs no operation type; wr_id is what links it to its completion.
struct rumbel_post_rq_info {
    UINT64 wr_id;
    rumbel_sge* sg_list;
    UINT32 num_sges;
};

enum rumbel_completion_status : UINT32 {
    RUMBEL_COMPL_STATUS_SUCCESS = 0,
    RUMBEL_COMPL_STATUS_FLUSHED = 1,
    // The values are not consecutive, so they cannot serve as an index into a table.
    RUMBEL_COMPL_STATUS_INVALID_TOTAL_LENGTH = 23,
};

// One completion as reported to the consumer. wr_id is the value that was given when the request
// was posted, which is how the consumer finds its request again.
struct rumbel_cq_poll_info {
    UINT64 wr_id;
    void* qp_handle;
    UINT32 bytes_xfered;
    UINT32 tcp_seq_num;
    UINT32 qp_id;
    UINT32 inv_stag;
    rumbel_completion_status comp_status;
    // The error pair adds detail to comp_status and is of interest only for a failed completion.
    UINT16 major_err;
    UINT16 minor_err;
    UINT8 op_type;
    BOOLEAN stag_invalid_set;
    BOOLEAN push_dropped;
    BOOLEAN error;
    BOOLEAN is_srq;
    BOOLEAN solicited_event;
};

// A shared receive queue as the poll recognises its completions (none is
// ever created here).
constexpr UINT32 RUMBEL_SRQ_SIGNATURE = 0x53525347;
constexpr UINT8 RUMBEL_OP_TYPE_RECEIVE = 7;

#if defined(__i386__)
// Fixes the record sizes on 32-bit builds, so a changed field stops the build. The sizes depend on
// 4-byte pointers and therefore do not hold on 64-bit builds.
static_assert(sizeof(rumbel_post_sq_info) == 48);
// 8 bytes of wr_id, 4 of pointer and 4 of count.
static_assert(sizeof(rumbel_post_rq_info) == 16);
// The fields add up to 42 bytes and are rounded up to 44, which holds only where UINT64 is aligned
// to 4 bytes inside a record; with 8-byte alignment it would be 48.
static_assert(sizeof(rumbel_cq_poll_info) == 44);
#endif

// Reserves a steering tag without giving it memory: there is a length and a page size, but no
// address.
struct rumbel_allocate_stag_info {
    UINT64 total_len;
    UINT32 chunk_size;
    UINT32 stag_idx;
    UINT32 page_size;
    UINT16 pd_id;
    UINT16 access_rights;
    BOOLEAN remote_access;
    // Says whether hmc_fcn_index is to be used, since 0 is a possible function number as well.
    BOOLEAN use_hmc_fcn_index;
    UINT8 hmc_fcn_index;
    BOOLEAN use_pf_rid;
};

// Registers memory and its steering tag in one step, so in addition to the sizes it carries the
// address and the first page-list entry.
struct rumbel_reg_ns_stag_info {
    UINT64 reg_addr_pa;
    UINT64 fbo;
    void* va;
    UINT64 total_len;
    UINT32 page_size;
    UINT32 chunk_size; // 0: one physically contiguous block at reg_addr_pa
    // Matters only when chunk_size is not 0, as a contiguous block needs no page list. It is the
    // first index that the pool reports for the chunk.
    UINT32 first_pm_pbl_index;
    rumbel_addressing_type addr_type;
    UINT32 stag_idx;
    UINT16 access_rights;
    UINT16 pd_id;
    // In iWARP the key is the low 8 bits of a steering tag and the index is above it: index 5 with
    // key 0x12 makes the tag 0x512.
    UINT8 stag_key;
    BOOLEAN use_hmc_fcn_index;
    UINT8 hmc_fcn_index;
    BOOLEAN use_pf_rid;
};

// A second tag for memory that is already registered. It names the parent tag instead of a page
// list, and has its own rights, domain and key.
struct rumbel_register_shared_stag {
    void* va;
    rumbel_addressing_type addr_type;
    UINT32 new_stag_idx;
    UINT32 parent_stag_idx;
    UINT32 access_rights;
    UINT16 pd_id;
    UINT8 new_stag_key;
};

struct rumbel_dealloc_stag_info {
    UINT32 stag_idx;
    UINT16 pd_id;
    BOOLEAN mr; // a memory region rather than a window
    BOOLEAN dealloc_pbl;
};

// Carries the registration fields of rumbel_reg_ns_stag_info and adds wr_id, fences and signaling,
// because this registration is posted on a queue pair like other work and not sent as a device
// command.
struct rumbel_fast_reg_stag_info {
    UINT64 wr_id;
    UINT64 reg_addr_pa;
    UINT64 fbo;
    void* va;
    UINT64 total_len;
    UINT32 page_size;
    UINT32 chunk_size;
    UINT32 first_pm_pbl_index;
    rumbel_addressing_type addr_type;
    UINT32 stag_idx;
    UINT16 access_rights;
    UINT16 pd_id;
    UINT8 stag_key;
    BOOLEAN local_fence;
    BOOLEAN read_fence;
    BOOLEAN signaled;
    BOOLEAN use_hmc_fcn_index;
    UINT8 hmc_fcn_index;
    BOOLEAN use_pf_rid;
    BOOLEAN defer_flag;
};

// ---- table and resource maintenance -------------------------------------------------------
struct rumbel_add_arp_cache_entry_info {
    UINT8 mac_addr[6];
    UINT32 reach_max;
    UINT16 arp_index;
    BOOLEAN permanent;
};

struct rumbel_apbvt_info {
    UINT16 port;
    // One record serves both directions: TRUE adds the port, FALSE removes it.
    BOOLEAN add;
};

enum rumbel_quad_entry_type : UINT32 {
    // The values start at 1, so a cleared record names no entry type.
    RUMBEL_QHASH_TYPE_TCP_ESTABLISHED = 1,
    RUMBEL_QHASH_TYPE_TCP_SYN = 2,
};

enum rumbel_quad_hash_manage_type : UINT32 {
    // Zero is the delete request, so a record that was merely cleared asks for a removal; set the
    // field explicitly each time.
    RUMBEL_QHASH_MANAGE_TYPE_DELETE = 0,
    RUMBEL_QHASH_MANAGE_TYPE_ADD = 1,
    RUMBEL_QHASH_MANAGE_TYPE_MODIFY = 2,
};

// One entry of the connection lookup: the two addresses and ports, with the optional VLAN, lead to
// the queue pair in qp_num.
struct rumbel_qhash_table_info {
    rumbel_quad_hash_manage_type manage;
    rumbel_quad_entry_type entry_type;
    BOOLEAN vlan_valid;
    BOOLEAN ipv4_valid;
    UINT8 mac_addr[6];
    UINT16 vlan_id;
    UINT16 qs_handle; // not sent: the device's is
    UINT32 qp_num;
    // Room for an IPv6 address; with ipv4_valid set the addresses are IPv4.
    UINT32 dest_ip[4];
    UINT32 src_ip[4];
    UINT32 dest_port;
    UINT32 src_port;
};

struct rumbel_local_mac_ipaddr_entry_info {
    UINT8 mac_addr[6];
    UINT8 entry_idx;
};

struct rumbel_cqp_manage_push_page_info {
    UINT32 push_idx;
    UINT16 qs_handle;
    UINT8 free_page;
};

// ---- virtual functions and the virtual channel ----------------------------------------------
struct rumbel_manage_vf_pble_info {
    UINT32 sd_index;
    // Counted within the segment, 0 to 511, not over the whole map.
    UINT16 first_pd_index;
    UINT16 pd_entry_cnt;
    UINT8 inv_pd_ent;
    // The physical address of the segment's descriptor page, not of the backing page itself.
    UINT64 pd_pl_pba;
};

struct rumbel_hmc_fcn_info {
    // Receives cqp_callback_param unchanged next to the completion, so whatever that parameter
    // points to must live until the call.
    void (*callback_fcn)(rumbel_sc_dev* dev, void* cqp_callback_param, rumbel_ccq_cqe_info* completion);
    void* cqp_callback_param;
    UINT32 vf_id;
    UINT16 iw_vf_idx;
    // TRUE gives a function back instead of requesting one.
    BOOLEAN free_fcn;
};

// Work to be run later for one virtual function; the callback's argument is untyped, so the
// callback has to know what it points to.
struct rumbel_virtchnl_work_info {
    void (*callback_fcn)(void* worker_vf_dev);
    void* worker_vf_dev;
};

// Messages of the virtual channel (byte layouts shared with the peer).
#pragma pack(push, 1)
struct rumbel_virtchnl_op_buf {
    UINT16 iw_op_code;
    UINT16 iw_op_ver;
    UINT16 iw_chnl_buf_len;
    UINT16 rsvd;
    // Returned in the answer's field of the same name, which is how an answer is matched to its
    // waiting request.
    UINT64 iw_chnl_op_ctx;
    // The first byte of a payload of variable length. The header before it is 16 bytes, so a
    // message with a 12-byte payload takes 28 bytes, not sizeof plus 12.
    UINT8 iw_chnl_buf[1];
};

struct rumbel_virtchnl_resp_buf {
    // The answer begins with the context, while the request has it after 8 bytes of other fields,
    // so the two layouts cannot be read through one another.
    UINT64 iw_chnl_op_ctx;
    UINT16 iw_chnl_buf_len;
    // Signed, because the status codes include negative values.
    INT16 iw_op_ret_code;
    UINT8 rsvd[4];
    UINT8 iw_chnl_buf[1];
};

struct rumbel_virtchnl_hmc_obj_range {
    UINT16 obj_type;
    UINT16 rsvd;
    UINT32 start_index;
    UINT32 obj_count;
};
#pragma pack(pop)
// Holds only with the packing above: 16 header bytes and one payload byte. With normal alignment
// the size would be rounded up to a multiple of the alignment.
static_assert(sizeof(rumbel_virtchnl_op_buf) == 17);
static_assert(sizeof(rumbel_virtchnl_resp_buf) == 17);
static_assert(sizeof(rumbel_virtchnl_hmc_obj_range) == 12);

constexpr UINT32 RUMBEL_VCHNL_MAX_VF_MSG_SIZE = 512;

struct rumbel_vchnl_vf_msg_buffer {
    rumbel_virtchnl_op_buf vchnl_msg;
    // One byte fewer than the maximum, because the message's own iw_chnl_buf already has the first
    // payload byte. Together they hold 512 bytes behind the 16-byte header, 528 in all.
    char parm_buffer[RUMBEL_VCHNL_MAX_VF_MSG_SIZE - 1];
};
static_assert(sizeof(rumbel_vchnl_vf_msg_buffer) == 528);

// Connects the engine to the transport that carries the messages. The length is 16 bits wide,
// ample for the largest message of 528 bytes.
struct rumbel_vchnl_if {
    rumbel_status_code (*vchnl_recv)(rumbel_sc_dev* dev, UINT32 vf_id, UINT8* msg, UINT16 len);
    rumbel_status_code (*vchnl_send)(rumbel_sc_dev* dev, UINT32 vf_id, UINT8* msg, UINT16 len);
};

// A virtual function's record on its physical function.
struct rumbel_vfdev {
    rumbel_sc_dev* pf_dev;
    zantor_virt_mem hmc_info_mem;
    rumbel_dev_pestat dev_pestat;
    // A pool record of its own for the virtual function, held by value beside its object memory
    // record.
    rumbel_hmc_pble_info pble_info;
    rumbel_hmc_info hmc_info;
    // Each virtual function has its own buffer, so a message from one does not overwrite that of
    // another.
    rumbel_vchnl_vf_msg_buffer vf_msg_buffer;
    // The physical address of the buffer that fpm_query_buf points to on the host side.
    UINT64 fpm_query_buf_pa;
    UINT64* fpm_query_buf;
    UINT32 vf_id;
    UINT32 msg_count;
    BOOLEAN pf_hmc_initialized;
    UINT16 pmf_index;
    UINT16 iw_vf_idx;
    BOOLEAN stats_initialized;
};

// ---- operation tables ---------------------------------------------------------------------
struct rumbel_cqp_ops {
    rumbel_status_code (*cqp_init)(rumbel_sc_cqp* cqp, rumbel_cqp_init_info* info);
    rumbel_status_code (*cqp_create)(rumbel_sc_cqp* cqp, BOOLEAN disable_pfpdus, UINT16* maj_err, UINT16* min_err);
    rumbel_status_code (*cqp_post_sq)(rumbel_sc_cqp* cqp);
    // Returns the entry to be filled in, as qwords, rather than a status. The caller has to handle
    // nullptr.
    UINT64* (*cqp_get_next_send_wqe)(rumbel_sc_cqp* cqp, UINT64 scratch);
    rumbel_status_code (*cqp_destroy)(rumbel_sc_cqp* cqp);
    rumbel_status_code (*poll_for_cqp_op_done)(rumbel_sc_cqp* cqp, UINT8 op_code, rumbel_ccq_cqe_info* compl_info);
};

struct rumbel_ccq_ops {
    rumbel_status_code (*ccq_init)(rumbel_sc_cq* cq, rumbel_ccq_init_info* info);
    rumbel_status_code (*ccq_create)(rumbel_sc_cq* ccq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
    rumbel_status_code (*ccq_destroy)(rumbel_sc_cq* ccq, UINT64 scratch, BOOLEAN post_sq);
    // Creation and its completion are separate calls, so a caller that does not wait for the first
    // must make the second before using the queue.
    rumbel_status_code (*ccq_create_done)(rumbel_sc_cq* ccq);
    rumbel_status_code (*ccq_get_cqe_info)(rumbel_sc_cq* ccq, rumbel_ccq_cqe_info* info);
    void (*ccq_arm)(rumbel_sc_cq* ccq);
};

struct rumbel_ceq_ops {
    rumbel_status_code (*ceq_init)(rumbel_sc_ceq* ceq, rumbel_ceq_init_info* info);
    rumbel_status_code (*ceq_create)(rumbel_sc_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*cceq_create_done)(rumbel_sc_ceq* ceq);
    rumbel_status_code (*cceq_destroy_done)(rumbel_sc_ceq* ceq);
    rumbel_status_code (*cceq_create)(rumbel_sc_ceq* ceq, UINT64 scratch);
    rumbel_status_code (*ceq_destroy)(rumbel_sc_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
    // Returns the completion queue that an event names, or a null pointer, instead of a status.
    rumbel_sc_cq* (*process_ceq)(rumbel_sc_dev* dev, rumbel_sc_ceq* ceq);
};

struct rumbel_aeq_ops {
    rumbel_status_code (*aeq_init)(rumbel_sc_aeq* aeq, rumbel_aeq_init_info* info);
    rumbel_status_code (*aeq_create)(rumbel_sc_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*aeq_destroy)(rumbel_sc_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*get_next_aeqe)(rumbel_sc_aeq* aeq, rumbel_aeqe_info* info);
    rumbel_status_code (*repost_aeq_entries)(rumbel_sc_dev* dev, UINT32 count);
    rumbel_status_code (*aeq_create_done)(rumbel_sc_aeq* aeq);
    rumbel_status_code (*aeq_destroy_done)(rumbel_sc_aeq* aeq);
};

struct rumbel_pd_ops {
    rumbel_status_code (*pd_init)(rumbel_sc_dev* dev, rumbel_sc_pd* pd, UINT16 pd_id);
};

struct rumbel_priv_qp_ops {
    rumbel_status_code (*qp_init)(rumbel_sc_qp* qp, rumbel_qp_init_info* info);
    rumbel_status_code (*qp_create)(rumbel_sc_qp* qp, rumbel_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*qp_modify)(rumbel_sc_qp* qp, rumbel_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*qp_destroy)(rumbel_sc_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx, BOOLEAN ignore_mw_bnd,
                                     BOOLEAN post_sq);
    rumbel_status_code (*qp_flush_wqes)(rumbel_sc_qp* qp, rumbel_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*qp_upload_context)(rumbel_sc_dev* dev, rumbel_upload_context_info* info, UINT64 scratch,
                                            BOOLEAN post_sq);
    rumbel_status_code (*qp_setctx)(rumbel_sc_qp* qp, UINT64* qp_ctx, rumbel_qp_host_ctx_info* info);
    rumbel_status_code (*qp_send_lsmm)(rumbel_sc_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag);
    rumbel_status_code (*qp_send_lsmm_nostag)(rumbel_sc_qp* qp, void* lsmm_buf, UINT32 size);
    rumbel_status_code (*qp_send_rtt)(rumbel_sc_qp* qp, BOOLEAN read);
    // The one registration that goes through a queue pair; the other tag operations are in
    // rumbel_mr_ops and take the device.
    rumbel_status_code (*iw_mr_fast_register)(rumbel_sc_qp* qp, rumbel_fast_reg_stag_info* info, BOOLEAN post_sq);
};

struct rumbel_priv_cq_ops {
    rumbel_status_code (*cq_init)(rumbel_sc_cq* cq, rumbel_cq_init_info* info);
    rumbel_status_code (*cq_create)(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
    rumbel_status_code (*cq_destroy)(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*cq_modify)(rumbel_sc_cq* cq, rumbel_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq);
};

struct rumbel_mr_ops {
    rumbel_status_code (*alloc_stag)(rumbel_sc_dev* dev, rumbel_allocate_stag_info* info, UINT64 scratch,
                                     BOOLEAN post_sq);
    rumbel_status_code (*mr_reg_non_shared)(rumbel_sc_dev* dev, rumbel_reg_ns_stag_info* info, UINT64 scratch,
                                            BOOLEAN post_sq);
    rumbel_status_code (*mr_reg_shared)(rumbel_sc_dev* dev, rumbel_register_shared_stag* info, UINT64 scratch,
                                        BOOLEAN post_sq);
    rumbel_status_code (*dealloc_stag)(rumbel_sc_dev* dev, rumbel_dealloc_stag_info* info, UINT64 scratch,
                                       BOOLEAN post_sq);
    rumbel_status_code (*query_stag)(rumbel_sc_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq);
    rumbel_status_code (*mw_alloc)(rumbel_sc_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id,
                                   BOOLEAN post_sq);
};

struct rumbel_cqp_misc_ops {
    rumbel_status_code (*manage_push_page)(rumbel_sc_cqp* cqp, rumbel_cqp_manage_push_page_info* info, UINT64 scratch,
                                           BOOLEAN post_sq);
    rumbel_status_code (*manage_hmc_pm_func_table)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 vf_index,
                                                   BOOLEAN free_pm_fcn, BOOLEAN post_sq);
    rumbel_status_code (*set_hmc_resource_profile)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_profile_type,
                                                   UINT8 vf_num, BOOLEAN post_sq, BOOLEAN poll_registers);
    rumbel_status_code (*commit_fpm_values)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                            zantor_dma_mem* commit_fpm_mem, BOOLEAN post_sq, UINT8 wait_type);
    rumbel_status_code (*query_fpm_values)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                           zantor_dma_mem* query_fpm_mem, BOOLEAN post_sq, UINT8 wait_type);
    // Takes poll_registers besides post_sq, as does the resource profile call above; the other
    // entries in this table do not offer that choice.
    rumbel_status_code (*static_hmc_pages_allocated)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                                     BOOLEAN post_sq, BOOLEAN poll_registers);
    rumbel_status_code (*add_arp_cache_entry)(rumbel_sc_cqp* cqp, rumbel_add_arp_cache_entry_info* info, UINT64 scratch,
                                              BOOLEAN post_sq);
    rumbel_status_code (*del_arp_cache_entry)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
    rumbel_status_code (*query_arp_cache_entry)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
    rumbel_status_code (*manage_apbvt_entry)(rumbel_sc_cqp* cqp, rumbel_apbvt_info* info, UINT64 scratch,
                                             BOOLEAN post_sq);
    rumbel_status_code (*manage_qhash_table_entry)(rumbel_sc_cqp* cqp, rumbel_qhash_table_info* info, UINT64 scratch,
                                                   BOOLEAN post_sq);
    rumbel_status_code (*alloc_local_mac_ipaddr_table_entry)(rumbel_sc_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*add_local_mac_ipaddr_entry)(rumbel_sc_cqp* cqp, rumbel_local_mac_ipaddr_entry_info* info,
                                                     UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*del_local_mac_ipaddr_entry)(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 entry_idx,
                                                     UINT8 ignore_ref_count, BOOLEAN post_sq);
    rumbel_status_code (*cqp_nop)(rumbel_sc_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
    rumbel_status_code (*commit_fpm_values_done)(rumbel_sc_cqp* cqp);
    rumbel_status_code (*query_fpm_values_done)(rumbel_sc_cqp* cqp);
    rumbel_status_code (*manage_hmc_pm_func_table_done)(rumbel_sc_cqp* cqp);
    rumbel_status_code (*update_suspend_qp)(rumbel_sc_cqp* cqp, rumbel_sc_qp* qp, UINT64 scratch);
    rumbel_status_code (*update_resume_qp)(rumbel_sc_cqp* cqp, rumbel_sc_qp* qp, UINT64 scratch);
};

struct rumbel_hmc_ops {
    rumbel_status_code (*init_iw_hmc)(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
    rumbel_status_code (*parse_fpm_query_buf)(UINT64* buf, rumbel_hmc_info* info, rumbel_hmc_fpm_misc* hmc_fpm_misc);
    rumbel_status_code (*configure_iw_fpm)(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
    rumbel_status_code (*parse_fpm_commit_buf)(UINT64* buf, rumbel_hmc_obj_info* info);
    // From here to the first-index lookup the entries have the signatures of the page-list pool's
    // routines. The order of use is setup, allocation, address and index lookup, free, and finally
    // the release of the backing.
    rumbel_status_code (*pf_hmc_init_pble)(rumbel_sc_dev* dev);
    rumbel_status_code (*pf_hmc_allocate_pble)(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32* idx);
    rumbel_status_code (*pfvf_hmc_free_pble)(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx);
    // Takes a function id, so the physical function can also release the range of a virtual
    // function.
    rumbel_status_code (*pf_hmc_del_pble_objects)(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
    rumbel_status_code (*pf_hmc_pble_get_va)(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx, UINT64* va);
    rumbel_status_code (*pf_hmc_pble_get_first_fpm_index)(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx,
                                                          UINT32* first_fpm_idx);
    rumbel_status_code (*create_hmc_object)(rumbel_sc_dev* dev, rumbel_hmc_create_obj_info* info);
    rumbel_status_code (*del_hmc_object)(rumbel_sc_dev* dev, rumbel_hmc_del_obj_info* info);
    rumbel_status_code (*pf_init_vfhmc)(rumbel_sc_dev* dev, UINT8 vf_hmc_fn_id, UINT32* vf_cnt_array);
    rumbel_status_code (*vf_configure_vffpm)(rumbel_sc_dev* dev, UINT32* vf_cnt_array);
};

struct rumbel_vf_cqp_ops {
    rumbel_status_code (*manage_vf_pble_bp)(rumbel_sc_cqp* cqp, rumbel_manage_vf_pble_info* info, UINT64 scratch,
                                            BOOLEAN post_sq);
};

// ---- the device record --------------------------------------------------------------------
constexpr UINT32 RUMBEL_MAX_VF_PER_PF = 32;
// Sets the length of the ceq array of the device record, so valid event queue numbers there run
// from 0 to 255.
constexpr UINT32 RUMBEL_MAX_CEQS = 256;
// The length of cqp_cmd_stats, which is indexed by command code. It has to grow together with
// rumbel_cqp_cmd_code and equal OP_SIZE_CQP_STAT_ARRAY.
constexpr UINT32 RUMBEL_CQP_CMD_CODES = 31; // command codes 0 to 30
// Queue records a device keeps track of (the control completion queue
// apart): completion contexts read from engine memory are trusted only
// when they name one of them.
constexpr UINT32 RUMBEL_MAX_TRACKED_QUEUES = 256;

// The centre of the engine's state, to which most other records point back. It is large, as it
// embeds the statistics, the message buffer and arrays of up to 256 pointers, so it should be
// allocated and not placed on a stack.
struct rumbel_sc_dev {
    zantor_list_item cqp_cmd_head; // deferred control commands
    zantor_spinlock cqp_lock;
    // Carries the signature that the pool's setup and allocation compare before they use anything
    // else in the device.
    rumbel_dev_uk dev_uk;
    rumbel_dev_pestat dev_pestat;
    zantor_dma_mem vf_fpm_query_buf[RUMBEL_MAX_VF_PER_PF];
    UINT64 fpm_query_buf_pa;
    UINT64 fpm_commit_buf_pa;
    UINT64* fpm_query_buf;
    UINT64* fpm_commit_buf;
    void* back_dev;
    // Gives access to the registers and is passed to the routines that allocate and free memory.
    rumbel_hw* hw;
    UINT8* db_addr;
    // The device's own object memory; the pool uses it whenever the requested function id equals
    // hmc_fn_id.
    rumbel_hmc_info* hmc_info;
    // nullptr when the device has no page-list pool, in which case the pool's routines return an
    // error.
    rumbel_hmc_pble_info* pble_info;
    // One slot for each virtual function.
    rumbel_vfdev* vf_dev[RUMBEL_MAX_VF_PER_PF];
    rumbel_sc_cqp* cqp;
    rumbel_sc_aeq* aeq;
    rumbel_sc_ceq* ceq[RUMBEL_MAX_CEQS];
    rumbel_sc_cq* ccq;
    // The operation tables are constant and merely referenced, so devices can share them.
    const rumbel_cqp_ops* cqp_ops;
    const rumbel_ccq_ops* ccq_ops;
    const rumbel_ceq_ops* ceq_ops;
    const rumbel_aeq_ops* aeq_ops;
    const rumbel_pd_ops* iw_pd_ops;
    const rumbel_priv_qp_ops* iw_priv_qp_ops;
    const rumbel_priv_cq_ops* iw_priv_cq_ops;
    const rumbel_mr_ops* mr_ops;
    const rumbel_cqp_misc_ops* cqp_misc_ops;
    const rumbel_hmc_ops* hmc_ops;
    rumbel_vchnl_if vchnl_if;
    const rumbel_vf_cqp_ops* iw_vf_cqp_ops;
    rumbel_hmc_fpm_misc hmc_fpm_misc;
    UINT16 qs_handle;
    UINT32 debug_mask;
    UINT16 exception_lan_queue;
    // Compared with a requested function id to tell the device's own memory from that of a virtual
    // function.
    UINT8 hmc_fn_id;
    // Decides how backing becomes known: a physical function programs its segments itself, a
    // virtual one asks over the virtual channel.
    BOOLEAN is_pf;
    UINT8 vf_id;
    UINT64 cqp_cmd_stats[RUMBEL_CQP_CMD_CODES];
    rumbel_vchnl_vf_msg_buffer vchnl_vf_msg_buf;
    // The virtual-channel request waiting for its answer (nullptr: none):
    // an answer whose cookie names no waiting request is dropped.
    struct rumbel_virtchnl_req* vchnl_waiting;
    // The completion queues and queue pairs initialised on this device and
    // not yet destroyed.
    rumbel_sc_cq* cq_set[RUMBEL_MAX_TRACKED_QUEUES];
    // Together with cq_set this is the list against which a context read from engine memory is
    // checked. A queue pair must be removed when it is destroyed, or a late completion could still
    // lead to the freed record.
    rumbel_sc_qp* qp_set[RUMBEL_MAX_TRACKED_QUEUES];
};

// What the caller supplies to initialise a device: the two exchange buffers with their physical
// addresses, the hardware record and the send routine of the virtual channel.
struct rumbel_device_init_info {
    UINT64 fpm_query_buf_pa;
    UINT64 fpm_commit_buf_pa;
    UINT64* fpm_query_buf;
    UINT64* fpm_commit_buf;
    rumbel_hw* hw;
    void* bar0;
    rumbel_status_code (*vchnl_send)(rumbel_sc_dev* dev, UINT32 vf_id, UINT8* msg, UINT16 len);
    UINT16 qs_handle;
    UINT16 exception_lan_queue;
    UINT8 hmc_fn_id;
    BOOLEAN is_pf;
    UINT32 debug_mask;
};

// ---- deferred control commands ------------------------------------------------------------
enum rumbel_cqp_cmd_code : UINT8 {
    // The codes start at 1, so a cleared command record has no valid code. They also index the
    // per-command statistics, so they must stay below RUMBEL_CQP_CMD_CODES.
    OP_DELETE_LOCAL_MAC_IPADDR_ENTRY = 1,
    OP_CEQ_DESTROY = 2,
    OP_AEQ_DESTROY = 3,
    OP_DELETE_ARP_CACHE_ENTRY = 4,
    OP_MANAGE_APBVT_ENTRY = 5,
    OP_CEQ_CREATE = 6,
    OP_AEQ_CREATE = 7,
    OP_ALLOC_LOCAL_MAC_IPADDR_ENTRY = 8,
    OP_ADD_LOCAL_MAC_IPADDR_ENTRY = 9,
    OP_MANAGE_QHASH_TABLE_ENTRY = 10,
    OP_QP_MODIFY = 11,
    OP_QP_UPLOAD_CONTEXT = 12,
    OP_CQ_CREATE = 13,
    OP_CQ_DESTROY = 14,
    OP_QP_CREATE = 15,
    OP_QP_DESTROY = 16,
    OP_ALLOC_STAG = 17,
    OP_MR_REG_NON_SHARED = 18,
    OP_DEALLOC_STAG = 19,
    OP_MW_ALLOC = 20,
    OP_QP_FLUSH_WQES = 21,
    OP_ADD_ARP_CACHE_ENTRY = 22,
    OP_MANAGE_PUSH_PAGE = 23,
    OP_UPDATE_PE_SDS = 24,
    OP_MANAGE_HMC_PM_FUNC_TABLE = 25,
    OP_SUSPEND = 26,
    OP_RESUME = 27,
    OP_MANAGE_VF_PBLE_BP = 28,
    OP_QUERY_FPM_VALUES = 29,
    OP_COMMIT_FPM_VALUES = 30,
    // Not a command but the number of slots, including the unused code 0.
    OP_SIZE_CQP_STAT_ARRAY = 31,
};

// The arguments of one command, kept until it can be sent. Parameter records are held by value, so
// the caller's copy may go away after queuing; the objects behind pointers such as cqp, qp or dev
// must stay alive until the command has run.
struct cqp_info {
    // The command code in cqp_commands_info says which member is filled in; nothing in the union
    // itself records it.
    union {
        struct {
            rumbel_sc_cqp* cqp;
            UINT64 scratch;
            UINT8 entry_idx;
            UINT8 ignore_ref_count;
        } del_local_mac_ipaddr_entry;
        struct {
            rumbel_sc_ceq* ceq;
            UINT64 scratch;
        } ceq_destroy;
        struct {
            rumbel_sc_aeq* aeq;
            UINT64 scratch;
        } aeq_destroy;
        struct {
            rumbel_sc_cqp* cqp;
            UINT64 scratch;
            UINT16 arp_index;
        } del_arp_cache_entry;
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_apbvt_info info;
            UINT64 scratch;
        } manage_apbvt_entry;
        struct {
            rumbel_sc_ceq* ceq;
            UINT64 scratch;
        } ceq_create;
        struct {
            rumbel_sc_aeq* aeq;
            UINT64 scratch;
        } aeq_create;
        struct {
            rumbel_sc_cqp* cqp;
            UINT64 scratch;
        } alloc_local_mac_ipaddr_entry;
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_local_mac_ipaddr_entry_info info;
            UINT64 scratch;
        } add_local_mac_ipaddr_entry;
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_qhash_table_info info;
            UINT64 scratch;
        } manage_qhash_table_entry;
        struct {
            rumbel_sc_qp* qp;
            rumbel_modify_qp_info info;
            UINT64 scratch;
        } qp_modify;
        struct {
            rumbel_sc_dev* dev;
            rumbel_upload_context_info info;
            UINT64 scratch;
        } qp_upload_context;
        struct {
            rumbel_sc_cq* cq;
            UINT64 scratch;
            // Has to be kept with the command, since it is an argument of the create call and not
            // part of the queue's parameters.
            BOOLEAN check_overflow;
        } cq_create;
        struct {
            rumbel_sc_cq* cq;
            UINT64 scratch;
        } cq_destroy;
        struct {
            rumbel_sc_qp* qp;
            rumbel_create_qp_info info;
            UINT64 scratch;
        } qp_create;
        struct {
            rumbel_sc_qp* qp;
            UINT64 scratch;
            BOOLEAN remove_hash_idx;
            BOOLEAN ignore_mw_bnd;
        } qp_destroy;
        struct {
            rumbel_sc_dev* dev;
            rumbel_allocate_stag_info info;
            UINT64 scratch;
        } alloc_stag;
        struct {
            rumbel_sc_dev* dev;
            rumbel_reg_ns_stag_info info;
            UINT64 scratch;
        } mr_reg_non_shared;
        struct {
            rumbel_sc_dev* dev;
            rumbel_dealloc_stag_info info;
            UINT64 scratch;
        } dealloc_stag;
        struct {
            rumbel_sc_dev* dev;
            UINT64 scratch;
            UINT32 mw_stag_index;
            UINT16 pd_id;
        } mw_alloc;
        struct {
            rumbel_sc_qp* qp;
            rumbel_qp_flush_info info;
            UINT64 scratch;
        } qp_flush_wqes;
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_add_arp_cache_entry_info info;
            UINT64 scratch;
        } add_arp_cache_entry;
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_cqp_manage_push_page_info info;
            UINT64 scratch;
        } manage_push_page;
        struct {
            rumbel_sc_dev* dev;
            // The largest parameter records matter for all commands: the union makes each queued
            // command as big as its biggest member.
            rumbel_update_sds_info info;
            UINT64 scratch;
        } update_pe_sds;
        struct {
            rumbel_sc_dev* dev;
            rumbel_hmc_fcn_info info;
            UINT64 scratch;
        } manage_hmc_pm;
        // Shared by suspend and resume, whose arguments are the same; the command code alone tells
        // which is meant.
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_sc_qp* qp;
            UINT64 scratch;
        } suspend_resume;
        struct {
            rumbel_sc_cqp* cqp;
            rumbel_manage_vf_pble_info info;
            UINT64 scratch;
        } manage_vf_pble_bp;
        struct {
            rumbel_sc_cqp* cqp;
            // The host and physical address of one buffer; the engine works with the physical one,
            // the host reads or fills it through the other.
            void* fpm_values_va;
            UINT64 fpm_values_pa;
            UINT8 hmc_fn_id;
            UINT64 scratch;
        } query_fpm_values;
        // Shaped like the query above, but the buffer now carries values to the engine, so it must
        // be filled before the command is queued.
        struct {
            rumbel_sc_cqp* cqp;
            void* fpm_values_va;
            UINT64 fpm_values_pa;
            UINT8 hmc_fn_id;
            UINT64 scratch;
        } commit_fpm_values;
    } u;
};

// One queued command: the list link, the code and the arguments. It stays linked in the device's
// list until it is sent, so its memory must not be freed or reused before that.
struct cqp_commands_info {
    zantor_list_item cqp_cmd_entry; // the link in the device's deferred list
    // Selects the union member in the arguments; a code that does not match them would have them
    // read as another command's.
    UINT8 cqp_cmd;
    UINT8 post_sq;
    cqp_info in;
};
