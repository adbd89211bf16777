// The admin queue: a send ring of commands that the firmware completes in
// place and a receive ring of events the firmware posts, both rings of
// 32-byte descriptors in DMA memory that belongs to the kernel driver. Every
// touch of a descriptor or a ring buffer goes through the core's
// kernel-memory copy and fill.
#pragma once

#include "zantor_adminq_cmd.h"
#include "zantor_osdep.h"

// One ring.
struct zantor_adminq_ring {
    zantor_virt_mem dma_head; // the per-slot data-buffer records
    zantor_dma_mem desc_buf;  // the descriptors
    zantor_virt_mem cmd_buf;  // send ring: one zantor_asq_cmd_details a slot
    union {
        zantor_dma_mem* asq_bi;
        zantor_dma_mem* arq_bi;
    } r;
    UINT16 count; // slots while the ring is up; 0 while it is down
    UINT16 rx_buf_len;
    UINT16 next_to_use;
    UINT16 next_to_clean;
    // Register offsets of this ring.
    UINT32 head;
    UINT32 tail;
    UINT32 len;
    UINT32 bah;
    UINT32 bal;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(zantor_adminq_ring) == 68);
#endif

typedef void (*zantor_asq_callback)(zantor_hw* hw, zantor_aq_desc* desc);

// Per-send options; one copy stays in the send slot until it is reclaimed.
struct zantor_asq_cmd_details {
    zantor_asq_callback callback; // run when the slot is reclaimed
    UINT64 cookie;
    UINT16 flags_ena;
    UINT16 flags_dis;
    BOOLEAN async;
    BOOLEAN postpone;
    zantor_aq_desc* wb_desc; // receives the written-back descriptor
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(zantor_asq_cmd_details) == 24);
#endif

// One received event.
struct zantor_arq_event_info {
    zantor_aq_desc desc;
    UINT16 msg_len; // bytes copied into msg_buf
    UINT16 buf_len; // capacity of msg_buf, set by the caller
    UINT8* msg_buf;
};

struct zantor_adminq_info {
    zantor_adminq_ring arq;
    zantor_adminq_ring asq;
    UINT32 asq_cmd_timeout; // polls of 1 ms
    UINT16 num_arq_entries;
    UINT16 num_asq_entries;
    UINT16 arq_buf_size;
    UINT16 asq_buf_size;
    UINT16 fw_maj_ver;
    UINT16 fw_min_ver;
    UINT32 fw_build;
    UINT16 api_maj_ver;
    UINT16 api_min_ver;
    zantor_spinlock asq_spinlock;
    zantor_spinlock arq_spinlock;
    zantor_admin_queue_err asq_last_status;
    zantor_admin_queue_err arq_last_status;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(zantor_adminq_info) == 216);
#endif

// Register sets: send then receive, each base low, base high, length, head,
// tail.
constexpr UINT32 ZANTOR_PF_ATQBAL = 0x80000;
constexpr UINT32 ZANTOR_PF_ATQBAH = 0x80100;
constexpr UINT32 ZANTOR_PF_ATQLEN = 0x80200;
constexpr UINT32 ZANTOR_PF_ATQH = 0x80300;
constexpr UINT32 ZANTOR_PF_ATQT = 0x80400;
constexpr UINT32 ZANTOR_PF_ARQBAL = 0x80080;
constexpr UINT32 ZANTOR_PF_ARQBAH = 0x80180;
constexpr UINT32 ZANTOR_PF_ARQLEN = 0x80280;
constexpr UINT32 ZANTOR_PF_ARQH = 0x80380;
constexpr UINT32 ZANTOR_PF_ARQT = 0x80480;
constexpr UINT32 ZANTOR_GL_ATQBAL = 0x80040;
constexpr UINT32 ZANTOR_GL_ATQBAH = 0x80140;
constexpr UINT32 ZANTOR_GL_ATQLEN = 0x80240;
constexpr UINT32 ZANTOR_GL_ATQH = 0x80340;
constexpr UINT32 ZANTOR_GL_ATQT = 0x80440;
constexpr UINT32 ZANTOR_GL_ARQBAL = 0x800C0;
constexpr UINT32 ZANTOR_GL_ARQBAH = 0x801C0;
constexpr UINT32 ZANTOR_GL_ARQLEN = 0x802C0;
constexpr UINT32 ZANTOR_GL_ARQH = 0x803C0;
constexpr UINT32 ZANTOR_GL_ARQT = 0x804C0;
constexpr UINT32 ZANTOR_VF_ATQBAL = 0x7C00;
constexpr UINT32 ZANTOR_VF_ATQBAH = 0x7800;
constexpr UINT32 ZANTOR_VF_ATQLEN = 0x6800;
constexpr UINT32 ZANTOR_VF_ATQH = 0x6400;
constexpr UINT32 ZANTOR_VF_ATQT = 0x8400;
constexpr UINT32 ZANTOR_VF_ARQBAL = 0x6C00;
constexpr UINT32 ZANTOR_VF_ARQBAH = 0x6000;
constexpr UINT32 ZANTOR_VF_ARQLEN = 0x8000;
constexpr UINT32 ZANTOR_VF_ARQH = 0x7400;
constexpr UINT32 ZANTOR_VF_ARQT = 0x7000;
constexpr UINT32 ZANTOR_AQ_LEN_ENABLE = 0x80000000u;
constexpr UINT32 ZANTOR_ARQH_MASK = 0x3FF;

constexpr UINT32 ZANTOR_ASQ_CMD_TIMEOUT = 250;
constexpr UINT32 ZANTOR_ASQ_CMD_TIMEOUT_EMULATION = 40000;

// ---- entry points -----------------------------------------------------------------

zantor_status_code zantor_init_adminq(zantor_hw* hw);
zantor_status_code zantor_shutdown_adminq(zantor_hw* hw);
zantor_status_code zantor_asq_send_command(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size,
                                           zantor_asq_cmd_details* cmd_details);
zantor_status_code zantor_asq_send_command_sc(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size,
                                              zantor_asq_cmd_details* cmd_details);
zantor_status_code zantor_clean_arq_element(zantor_hw* hw, zantor_arq_event_info* e, UINT16* pending);
void zantor_fill_default_direct_cmd_desc(zantor_aq_desc* desc, UINT16 opcode);
void zantor_resume_aq(zantor_hw* hw);
void zantor_idle_aq(zantor_hw* hw);
BOOLEAN zantor_check_asq_alive(zantor_hw* hw);
BOOLEAN zantor_asq_done(zantor_hw* hw);
UINT16 zantor_clean_asq(zantor_hw* hw);
void zantor_debug_aq(zantor_hw* hw, UINT32 mask, void* desc, void* buffer, UINT16 buf_len);
void zantor_adminq_init_regs(zantor_hw* hw);

// Ring building blocks, shared with the virtual function's admin queue.
zantor_status_code zantor_alloc_adminq_asq_ring(zantor_hw* hw);
zantor_status_code zantor_alloc_adminq_arq_ring(zantor_hw* hw);
zantor_status_code zantor_alloc_asq_bufs(zantor_hw* hw);
zantor_status_code zantor_alloc_arq_bufs(zantor_hw* hw);
void zantor_free_adminq_asq(zantor_hw* hw);
void zantor_free_adminq_arq(zantor_hw* hw);
void zantor_free_asq_bufs(zantor_hw* hw);
void zantor_free_arq_bufs(zantor_hw* hw);
zantor_status_code zantor_init_asq(zantor_hw* hw);
zantor_status_code zantor_init_arq(zantor_hw* hw);
zantor_status_code zantor_shutdown_asq(zantor_hw* hw);
zantor_status_code zantor_shutdown_arq(zantor_hw* hw);
zantor_status_code zantor_config_asq_regs(zantor_hw* hw);
zantor_status_code zantor_config_arq_regs(zantor_hw* hw);

// The driverless road: without the kernel driver a command is handed to the
// network base driver's admin-command channel instead of the rings. The
// adapter module installs the routine that does so; it answers a library
// status, and any failure becomes ZANTOR_ERR_ADMIN_QUEUE_ERROR. With none
// installed every driverless command fails so.
typedef HUX_STATUS (*zantor_base_driver_aq_command)(zantor_hw* hw, zantor_aq_desc* desc, void* buff, UINT16 buff_size);
zantor_base_driver_aq_command zantor_set_base_driver_aq_command(zantor_base_driver_aq_command command);
