// The mailbox's first layer: the FIFOs of 32-bit words in host memory that
// queue a side's outgoing and incoming TLV messages, and the CRC-16 that
// protects the PF-VF link's data.
#pragma once

#include "plimsk_type.h"

#define PLIMSK_ERR_MBX_NO_SPACE (-501)
#define PLIMSK_ERR_MBX_FULL (-509)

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
