// The switch host interface's mailboxes. A PF talks to the switch manager
// and to each of its VFs, a VF to its PF, over a small window of shared
// registers per direction: word 0 a header, words 1 to mbmem_len - 1 a ring
// of data words, and a control register that rings the peer. The header
// tells the peer how far this side has written and read, so data moves
// both ways with every exchange. Two variants share the record and the
// FIFO routines: the PF-VF link (4-bit indexes, typed headers, a CRC-16
// over the data) and the switch-manager link (12-bit indexes, a version
// handshake, no CRC).
//
// This file's first layer: the FIFOs of 32-bit words in host memory that
// queue a side's outgoing and incoming TLV messages, and the CRC-16.
#pragma once

#include "plimsk_type.h"

// ---- statuses --------------------------------------------------------------------------------
#define PLIMSK_ERR_MBX_CRC (-497)           // the data's CRC does not check
#define PLIMSK_ERR_MBX_RESERVED_BITS (-498) // reserved header bits set
#define PLIMSK_ERR_MBX_PENDING (-500)       // a connect while not closed; a header still unanswered
#define PLIMSK_ERR_MBX_NO_SPACE (-501)      // a message or size the FIFOs cannot take
#define PLIMSK_ERR_MBX_TYPE (-503)          // an unknown header type
#define PLIMSK_ERR_MBX_VERSION (-504)       // a switch-manager version other than 0 or 1
#define PLIMSK_ERR_MBX_HEAD (-506)          // a bad head field
#define PLIMSK_ERR_MBX_TAIL (-507)          // a bad tail field; a disconnect during a message
#define PLIMSK_ERR_MBX_FULL (-509)          // no receive buffer; the transmit FIFO full
#define PLIMSK_ERR_MBX_CLOSED (-511)        // a bad side or VF index; an enqueue on a closed link

// ---- registers (BAR0 register numbers) -----------------------------------------------------
#define PLIMSK_SM_MBX 0x18842u   // the switch-manager mailbox's control
#define PLIMSK_SM_MBMEM 0x18600u // the PF's write window to the switch manager (its read window 0x18400)
#define PLIMSK_SM_MBMEM_LEN 512u
#define PLIMSK_PFVF_MBX(vf) (0x18800u + (vf)) // a PF's control for VF vf
#define PLIMSK_PFVF_MBMEM(vf) (0x18000u + 16u * (vf))
#define PLIMSK_VFPF_MBX 0x10u   // a VF's control
#define PLIMSK_VFPF_MBMEM 0x28u // a VF's write window (its read window 0x20)
#define PLIMSK_PFVF_MBMEM_LEN 8u
#define PLIMSK_MAX_VFS 64u

// Control register bits: ring the peer, acknowledge it, the peer rang
// (read), the clearing write before each header read, what a connect and
// a disconnect start from, and an FPGA's ring of its own answer.
#define PLIMSK_MBX_RING 0x2u
#define PLIMSK_MBX_ACKNOWLEDGE 0x4u
#define PLIMSK_MBX_RUNG 0x8u
#define PLIMSK_MBX_CLEAR_EVENTS 0x18u
#define PLIMSK_MBX_CONNECT_BITS 0x38u
#define PLIMSK_MBX_DISCONNECT_BITS 0x42u
#define PLIMSK_MBX_FPGA_RING 0x100u

// PF-VF header types.
#define PLIMSK_HDR_DATA 8u
#define PLIMSK_HDR_CONNECT 12u
#define PLIMSK_HDR_DISCONNECT 13u
#define PLIMSK_HDR_ERROR 14u

#define PLIMSK_MBX_TIMEOUT 2000u   // enqueue retries after a connect
#define PLIMSK_MBX_USEC_DELAY 500u // between enqueue retries
#define PLIMSK_MBX_MAX_SIZE 127u   // words a message may take before the peer says
#define PLIMSK_MBX_DISCONNECT_BUDGET 500u
#define PLIMSK_MBX_POLL_DELAY 19u

// ---- FIFOs and CRC ---------------------------------------------------------------------------
void plimsk_fifo_init(plimsk_mbx_fifo* fifo, UINT32* buffer, UINT16 size);
UINT16 plimsk_fifo_used(const plimsk_mbx_fifo* fifo);
UINT16 plimsk_fifo_unused(const plimsk_mbx_fifo* fifo);
BOOLEAN plimsk_fifo_empty(const plimsk_mbx_fifo* fifo);
UINT16 plimsk_fifo_head_offset(const plimsk_mbx_fifo* fifo, UINT16 offset);
UINT16 plimsk_fifo_tail_offset(const plimsk_mbx_fifo* fifo, UINT16 offset);
// The words of a message whose first word is `first`: the header word and
// the TLV length (bits 20-31, bytes) rounded up to words.
UINT16 plimsk_mbx_msg_len(UINT32 first);
// The length of the message at the head (0 when empty); dropping it
// answers that length.
UINT16 plimsk_fifo_head_len(const plimsk_mbx_fifo* fifo);
UINT16 plimsk_fifo_head_drop(plimsk_mbx_fifo* fifo);
void plimsk_fifo_drop_all(plimsk_mbx_fifo* fifo);
// Copies `len` words in at tail + tail_offset, wrapping.
void plimsk_fifo_write_copy(plimsk_mbx_fifo* fifo, const UINT32* msg, UINT16 tail_offset, UINT16 len);
// Queues a whole message: -501 when it is longer than the FIFO, -509 when
// it does not fit in the free words.
INT32 plimsk_fifo_enqueue(plimsk_mbx_fifo* fifo, const UINT32* msg);

// CRC-16 (reflected, polynomial 0x5935) over `len` 16-bit halves of
// `data`, from `seed`. With an odd count the last word's upper half is
// folded in unstepped: a header whose bits 16-31 hold the CRC of its lower
// half checks to 0.
UINT16 plimsk_crc_16b(const UINT32* data, UINT16 seed, UINT8 len);
// The CRC over `len` words of the FIFO from buffer index `offset`,
// continuing at index 0 past the buffer's end.
UINT16 plimsk_fifo_crc(const plimsk_mbx_fifo* fifo, UINT16 offset, UINT16 len, UINT16 seed);

// ---- the index space ---------------------------------------------------------------------------
// Data positions run 1 .. 2L - 2 (L = mbmem_len): index i names window
// word i below L and word i - L + 1 from L on, so the space is two laps of
// the window's data words. These add to and take from this side's tail or
// head, and measure from head to tail.
UINT16 plimsk_mbx_tail_add(const plimsk_mbx_info* mbx, UINT16 len);
UINT16 plimsk_mbx_tail_sub(const plimsk_mbx_info* mbx, UINT16 len);
UINT16 plimsk_mbx_head_add(const plimsk_mbx_info* mbx, UINT16 len);
UINT16 plimsk_mbx_head_sub(const plimsk_mbx_info* mbx, UINT16 len);
UINT16 plimsk_mbx_index_len(const plimsk_mbx_info* mbx, UINT16 head, UINT16 tail);
// The window word an index names.
UINT16 plimsk_mbx_index_word(const plimsk_mbx_info* mbx, UINT16 index);
// The length of the message at the receive FIFO's tail once words have
// been pushed there (0 otherwise).
UINT16 plimsk_mbx_pushed_tail_len(const plimsk_mbx_info* mbx);

// ---- the layer both variants share ---------------------------------------------------------------
// The handler table: a null table is valid; else every entry needs a
// handler, ids strictly increase, and each attribute table's ids strictly
// increase up to 31, up to the tables' ends. -2 when not.
INT32 plimsk_mbx_validate_handlers(const plimsk_msg_data* msg_data);
INT32 plimsk_mbx_register_handlers(plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data);
BOOLEAN plimsk_mbx_rx_ready(plimsk_mbx_info* mbx);
BOOLEAN plimsk_mbx_tx_ready(plimsk_mbx_info* mbx, UINT16 len);
BOOLEAN plimsk_mbx_tx_complete(plimsk_mbx_info* mbx);
INT32 plimsk_mbx_enqueue_tx(plimsk_hw* hw, plimsk_mbx_info* mbx, const UINT32* msg);
// The peer's header into mbx_hdr (-500 while one is unanswered), and this
// side's header out with the control bits collected for it.
INT32 plimsk_mbx_read(plimsk_hw* hw, plimsk_mbx_info* mbx);
void plimsk_mbx_write(plimsk_hw* hw, plimsk_mbx_info* mbx);
// Sending, given the peer's head: what it read is taken off, the window
// refilled from the transmit FIFO.
void plimsk_mbx_pull_head(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 head);
void plimsk_mbx_write_copy(plimsk_hw* hw, plimsk_mbx_info* mbx);
// Receiving, given the peer's tail: its new words into the receive FIFO.
INT32 plimsk_mbx_push_tail(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 tail);
void plimsk_mbx_read_copy(plimsk_hw* hw, plimsk_mbx_info* mbx);
INT32 plimsk_mbx_validate_msg_size(plimsk_mbx_info* mbx, UINT16 len);
// Every whole received message to its handler.
void plimsk_mbx_dequeue_rx(plimsk_hw* hw, plimsk_mbx_info* mbx);
// What a reset leaves: in-flight messages dropped, the FIFOs' work undone.
void plimsk_mbx_reset_work(plimsk_mbx_info* mbx);
// A disconnect: the state DISCONNECT, the peer told, and a few exchanges
// through `process` (when the link has a retry budget) for the peer to take
// what is in flight; then `reset` puts the link back to closed, the queued
// messages are dropped and this side's header cleared.
using plimsk_mbx_process_fn = INT32 (*)(plimsk_hw*, plimsk_mbx_info*);
using plimsk_mbx_reset_fn = void (*)(plimsk_mbx_info*);
void plimsk_mbx_disconnect_common(plimsk_hw* hw, plimsk_mbx_info* mbx, plimsk_mbx_process_fn process,
                                  plimsk_mbx_reset_fn reset);
// Registers, FIFOs and defaults; the handler table checked (-2).
INT32 plimsk_mbx_init_common(plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data, UINT32 mbx_reg, UINT32 mbmem_reg,
                             UINT16 mbmem_len);

// ---- the PF-VF link -----------------------------------------------------------------------------
INT32 plimsk_pfvf_mbx_init(plimsk_hw* hw, plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data, UINT8 id);
INT32 plimsk_mbx_connect(plimsk_hw* hw, plimsk_mbx_info* mbx);
void plimsk_mbx_disconnect(plimsk_hw* hw, plimsk_mbx_info* mbx);
INT32 plimsk_mbx_process(plimsk_hw* hw, plimsk_mbx_info* mbx);
INT32 plimsk_mbx_validate_msg_hdr(plimsk_mbx_info* mbx);
void plimsk_mbx_connect_reset(plimsk_mbx_info* mbx);
void plimsk_mbx_create_error_msg(plimsk_mbx_info* mbx, INT32 err);

// ---- the switch-manager link --------------------------------------------------------------------
INT32 plimsk_sm_mbx_init(plimsk_hw* hw, plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data);
INT32 plimsk_sm_mbx_connect(plimsk_hw* hw, plimsk_mbx_info* mbx);
void plimsk_sm_mbx_disconnect(plimsk_hw* hw, plimsk_mbx_info* mbx);
INT32 plimsk_sm_mbx_process(plimsk_hw* hw, plimsk_mbx_info* mbx);
INT32 plimsk_sm_mbx_validate_fifo_hdr(plimsk_mbx_info* mbx);
void plimsk_sm_mbx_connect_reset(plimsk_mbx_info* mbx);
