// The newest family's control queue: a send ring of 32-byte command
// descriptors with data buffers and a receive ring of events, both in DMA
// memory, with the register set each side is programmed through.
#pragma once

#include <cstddef>

#include "oxar_osdep.h"

// The 32-byte descriptor, little-endian as the controller reads it; the
// parameters in their generic form (param0, param1, buffer address).
struct oxar_aq_desc {
    UINT16 flags;
    UINT16 opcode;
    UINT16 datalen;
    UINT16 retval;
    UINT32 cookie_high;
    UINT32 cookie_low;
    union {
        struct {
            UINT32 param0;
            UINT32 param1;
            UINT32 addr_high;
            UINT32 addr_low;
        } generic;
        UINT8 raw[16];
    } params;
};
static_assert(sizeof(oxar_aq_desc) == 32);
static_assert(offsetof(oxar_aq_desc, params) == 16);

// Descriptor flags.
constexpr UINT16 OXAR_AQ_FLAG_ERR = 0x0004;
constexpr UINT16 OXAR_AQ_FLAG_LB = 0x0200;
constexpr UINT16 OXAR_AQ_FLAG_RD = 0x0400;
constexpr UINT16 OXAR_AQ_FLAG_BUF = 0x1000;
constexpr UINT16 OXAR_AQ_FLAG_SI = 0x2000;

enum oxar_admin_queue_err : INT32 {
    OXAR_AQ_RC_OK = 0,
    OXAR_AQ_RC_EPERM = 1,
    OXAR_AQ_RC_ENOENT = 2,
    OXAR_AQ_RC_ESRCH = 3,
    OXAR_AQ_RC_EINTR = 4,
    OXAR_AQ_RC_EIO = 5,
    OXAR_AQ_RC_ENXIO = 6,
    OXAR_AQ_RC_E2BIG = 7,
    OXAR_AQ_RC_EAGAIN = 8,
    OXAR_AQ_RC_ENOMEM = 9,
    OXAR_AQ_RC_EACCES = 10,
    OXAR_AQ_RC_EFAULT = 11,
    OXAR_AQ_RC_EBUSY = 12,
    OXAR_AQ_RC_EEXIST = 13,
    OXAR_AQ_RC_EINVAL = 14,
    OXAR_AQ_RC_ENOTTY = 15,
    OXAR_AQ_RC_ENOSPC = 16,
    OXAR_AQ_RC_ENOSYS = 17,
    OXAR_AQ_RC_ERANGE = 18,
    OXAR_AQ_RC_EFLUSHED = 19,
    OXAR_AQ_RC_BAD_ADDR = 20,
    OXAR_AQ_RC_EMODE = 21,
    OXAR_AQ_RC_EFBIG = 22,
    OXAR_AQ_RC_ESBCOMP = 23,
};

enum oxar_ctl_q { OXAR_CTL_Q_UNKNOWN = 0, OXAR_CTL_Q_ADMIN = 1, OXAR_CTL_Q_MAILBOX = 2, OXAR_CTL_Q_SBIO = 3 };

struct oxar_hw;

// What a send entry keeps of its caller's wishes.
struct oxar_sq_cmd_details {
    void (*callback)(oxar_hw* hw, oxar_aq_desc* desc);
    UINT64 cookie;
    UINT16 flags_ena;
    UINT16 flags_dis;
    BOOLEAN async;
    BOOLEAN postpone;
    oxar_aq_desc* wb_desc;
};

struct oxar_ctl_q_ring {
    void* dma_head;
    oxar_dma_mem desc_buf;
    oxar_sq_cmd_details* cmd_buf; // send ring only
    oxar_dma_mem* r;              // one data buffer per entry
    UINT16 count;                 // 0 while the ring is not running
    UINT16 rx_buf_len;
    UINT16 next_to_use;
    UINT16 next_to_clean;
    UINT32 head, tail, len, bah, bal;
    UINT32 len_mask, len_ena_mask, head_mask;
};

struct oxar_ctl_q_info {
    oxar_ctl_q qtype;
    oxar_ctl_q_ring rq;
    oxar_ctl_q_ring sq;
    UINT32 sq_cmd_timeout;
    UINT16 num_rq_entries;
    UINT16 num_sq_entries;
    UINT16 rq_buf_size;
    UINT16 sq_buf_size;
    oxar_lock sq_lock;
    oxar_lock rq_lock;
    oxar_admin_queue_err sq_last_status;
    oxar_admin_queue_err rq_last_status;
};

struct oxar_rq_event_info {
    oxar_aq_desc desc;
    UINT16 msg_len;
    UINT16 buf_len;
    UINT8* msg_buf;
};

// Register offsets.
constexpr UINT32 OXAR_ASQ_BAL = 0x80000, OXAR_ASQ_BAH = 0x80100, OXAR_ASQ_LEN = 0x80200, OXAR_ASQ_HEAD = 0x80300,
                 OXAR_ASQ_TAIL = 0x80400;
constexpr UINT32 OXAR_ARQ_BAL = 0x80080, OXAR_ARQ_BAH = 0x80180, OXAR_ARQ_LEN = 0x80280, OXAR_ARQ_HEAD = 0x80380,
                 OXAR_ARQ_TAIL = 0x80480;
constexpr UINT32 OXAR_LEN_ENABLE = 0x80000000u;

void oxar_adminq_init_regs(oxar_hw* hw);
void oxar_mailbox_init_regs(oxar_hw* hw);
void oxar_sb_io_init_regs(oxar_hw* hw);
oxar_status_code oxar_init_all_controlq(oxar_hw* hw);
oxar_status_code oxar_init_controlq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_init_sq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_init_rq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_shutdown_all_controlq(oxar_hw* hw);
oxar_status_code oxar_shutdown_controlq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_shutdown_sq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_shutdown_rq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_sq_send_command(oxar_hw* hw, oxar_ctl_q_info* cq, oxar_aq_desc* desc, void* buf, UINT16 buf_size,
                                      oxar_sq_cmd_details* details);
UINT16 oxar_clean_sq(oxar_hw* hw, oxar_ctl_q_info* cq);
oxar_status_code oxar_clean_rq_element(oxar_hw* hw, oxar_ctl_q_info* cq, oxar_rq_event_info* e, UINT16* pending);
void oxar_resume_aq(oxar_hw* hw, oxar_ctl_q_info* cq);
BOOLEAN oxar_sq_done(oxar_hw* hw, oxar_ctl_q_info* cq);
BOOLEAN oxar_check_sq_alive(oxar_hw* hw, oxar_ctl_q_info* cq);
BOOLEAN oxar_check_asq_alive(oxar_hw* hw);
void oxar_idle_aq(oxar_hw* hw, oxar_ctl_q_info* cq);
void oxar_debug_cq(oxar_hw* hw, UINT64 mask, const oxar_aq_desc* desc, const void* buf, UINT16 buf_len);
// Zeroes the descriptor and sets the opcode and the default flags 0x2000.
void oxar_fill_default_direct_cmd_desc(oxar_aq_desc* desc, UINT16 opcode);
