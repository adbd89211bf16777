#include "plimsk_mbx.h"

#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_tlv.h"

namespace plimsk_mbx_crc {

// Entry i: i through eight rounds of the reflected polynomial.
struct Table {
    UINT16 entry[256];
    constexpr Table() : entry() {
        for (UINT32 i = 0; i < 256; ++i) {
            UINT32 c = i;
            for (int round = 0; round < 8; ++round)
                c = (c >> 1) ^ ((c & 1u) != 0 ? 0xAC9Au : 0u);
            entry[i] = static_cast<UINT16>(c);
        }
    }
};
constexpr Table kTable;

UINT32 Step(UINT32 r) { return (r >> 8) ^ kTable.entry[r & 0xFFu]; }

} // namespace plimsk_mbx_crc

void plimsk_fifo_init(plimsk_mbx_fifo* fifo, UINT32* buffer, UINT16 size) {
    fifo->buffer = buffer;
    fifo->head = 0;
    fifo->tail = 0;
    fifo->size = size;
}

UINT16 plimsk_fifo_used(const plimsk_mbx_fifo* fifo) { return static_cast<UINT16>(fifo->tail - fifo->head); }

UINT16 plimsk_fifo_unused(const plimsk_mbx_fifo* fifo) {
    return static_cast<UINT16>(fifo->size + fifo->head - fifo->tail);
}

BOOLEAN plimsk_fifo_empty(const plimsk_mbx_fifo* fifo) { return fifo->head == fifo->tail ? TRUE : FALSE; }

UINT16 plimsk_fifo_head_offset(const plimsk_mbx_fifo* fifo, UINT16 offset) {
    return static_cast<UINT16>((fifo->head + offset) & (fifo->size - 1u));
}

UINT16 plimsk_fifo_tail_offset(const plimsk_mbx_fifo* fifo, UINT16 offset) {
    return static_cast<UINT16>((fifo->tail + offset) & (fifo->size - 1u));
}

UINT16 plimsk_mbx_msg_len(UINT32 first) {
    // Rounded up from the 12-bit length itself: adding the round-up into
    // the word's top bits would wrap for lengths 4093-4095 and count one
    // word, where such a message is longer than any FIFO.
    return static_cast<UINT16>(1u + ((first >> 20) + 3u) / 4u);
}

UINT16 plimsk_fifo_head_len(const plimsk_mbx_fifo* fifo) {
    if (plimsk_fifo_empty(fifo))
        return 0;
    return plimsk_mbx_msg_len(fifo->buffer[plimsk_fifo_head_offset(fifo, 0)]);
}

UINT16 plimsk_fifo_head_drop(plimsk_mbx_fifo* fifo) {
    const UINT16 len = plimsk_fifo_head_len(fifo);
    fifo->head = static_cast<UINT16>(fifo->head + len);
    return len;
}

void plimsk_fifo_drop_all(plimsk_mbx_fifo* fifo) { fifo->head = fifo->tail; }

void plimsk_fifo_write_copy(plimsk_mbx_fifo* fifo, const UINT32* msg, UINT16 tail_offset, UINT16 len) {
    for (UINT16 i = 0; i < len; ++i)
        fifo->buffer[plimsk_fifo_tail_offset(fifo, static_cast<UINT16>(tail_offset + i))] = msg[i];
}

INT32 plimsk_fifo_enqueue(plimsk_mbx_fifo* fifo, const UINT32* msg) {
    const UINT16 len = plimsk_mbx_msg_len(msg[0]);
    if (len > fifo->size)
        return PLIMSK_ERR_MBX_NO_SPACE;
    if (len > plimsk_fifo_unused(fifo))
        return PLIMSK_ERR_MBX_FULL;
    plimsk_fifo_write_copy(fifo, msg, 0, len);
    fifo->tail = static_cast<UINT16>(fifo->tail + len);
    return PLIMSK_SUCCESS;
}

UINT16 plimsk_crc_16b(const UINT32* data, UINT16 seed, UINT8 len) {
    using plimsk_mbx_crc::Step;
    UINT32 r = seed;
    while (len != 0) {
        r ^= *data++;
        r = Step(Step(r));
        if (--len == 0)
            break;
        r = Step(Step(r));
        --len;
    }
    return static_cast<UINT16>(r);
}

UINT16 plimsk_fifo_crc(const plimsk_mbx_fifo* fifo, UINT16 offset, UINT16 len, UINT16 seed) {
    // Up to the buffer's end, then on from its start.
    const UINT16 first = static_cast<UINT16>(fifo->size - offset < len ? fifo->size - offset : len);
    UINT16 crc = seed;
    for (UINT16 done = 0; done < first; done = static_cast<UINT16>(done + 64)) {
        const UINT16 n = static_cast<UINT16>(first - done < 64 ? first - done : 64);
        crc = plimsk_crc_16b(fifo->buffer + offset + done, crc, static_cast<UINT8>(2 * n));
    }
    for (UINT16 done = 0; done < len - first; done = static_cast<UINT16>(done + 64)) {
        const UINT16 n = static_cast<UINT16>(len - first - done < 64 ? len - first - done : 64);
        crc = plimsk_crc_16b(fifo->buffer + done, crc, static_cast<UINT8>(2 * n));
    }
    return crc;
}

// ---- the index space ---------------------------------------------------------------------------

namespace plimsk_mbx_index {

UINT16 Mask(const plimsk_mbx_info* mbx) { return static_cast<UINT16>(2u * mbx->mbmem_len - 1u); }

// Positions 0 and 2L - 1 never occur: a sum or difference that would land
// there steps over it.
UINT16 Add(const plimsk_mbx_info* mbx, UINT16 index, UINT16 len) {
    const UINT16 t = static_cast<UINT16>((index + len + 1u) & Mask(mbx));
    return static_cast<UINT16>(t > index ? t - 1u : t + 1u);
}

UINT16 Sub(const plimsk_mbx_info* mbx, UINT16 index, UINT16 len) {
    const UINT16 t = static_cast<UINT16>((index - len - 1u) & Mask(mbx));
    return static_cast<UINT16>(t < index ? t + 1u : t - 1u);
}

} // namespace plimsk_mbx_index

UINT16 plimsk_mbx_tail_add(const plimsk_mbx_info* mbx, UINT16 len) {
    return plimsk_mbx_index::Add(mbx, mbx->tail, len);
}
UINT16 plimsk_mbx_tail_sub(const plimsk_mbx_info* mbx, UINT16 len) {
    return plimsk_mbx_index::Sub(mbx, mbx->tail, len);
}
UINT16 plimsk_mbx_head_add(const plimsk_mbx_info* mbx, UINT16 len) {
    return plimsk_mbx_index::Add(mbx, mbx->head, len);
}
UINT16 plimsk_mbx_head_sub(const plimsk_mbx_info* mbx, UINT16 len) {
    return plimsk_mbx_index::Sub(mbx, mbx->head, len);
}

UINT16 plimsk_mbx_index_len(const plimsk_mbx_info* mbx, UINT16 head, UINT16 tail) {
    UINT16 len = static_cast<UINT16>(tail - head);
    // A distance that wrapped steps over the two positions that never occur.
    if (tail < len)
        len = static_cast<UINT16>(len - 2u);
    return static_cast<UINT16>(len & plimsk_mbx_index::Mask(mbx));
}

UINT16 plimsk_mbx_index_word(const plimsk_mbx_info* mbx, UINT16 index) {
    return index < mbx->mbmem_len ? index : static_cast<UINT16>(index - mbx->mbmem_len + 1u);
}

UINT16 plimsk_mbx_pushed_tail_len(const plimsk_mbx_info* mbx) {
    if (mbx->pushed == 0)
        return 0;
    return plimsk_mbx_msg_len(mbx->rx.buffer[plimsk_fifo_tail_offset(&mbx->rx, 0)]);
}

// ---- the handler table ----------------------------------------------------------------------------

INT32 plimsk_mbx_validate_handlers(const plimsk_msg_data* msg_data) {
    if (msg_data == nullptr)
        return PLIMSK_SUCCESS;
    bool first = true;
    UINT32 last_id = 0;
    for (; msg_data->id != PLIMSK_TLV_TABLE_END; ++msg_data) {
        if (msg_data->func == nullptr || (!first && msg_data->id <= last_id))
            return PLIMSK_ERR_PARAM;
        first = false;
        last_id = msg_data->id;
        if (msg_data->attr == nullptr)
            continue;
        bool first_attr = true;
        UINT32 last_attr = 0;
        for (const plimsk_tlv_attr* attr = msg_data->attr; attr->id != PLIMSK_TLV_TABLE_END; ++attr) {
            if (attr->id >= PLIMSK_TLV_RESULTS || (!first_attr && attr->id <= last_attr))
                return PLIMSK_ERR_PARAM;
            first_attr = false;
            last_attr = attr->id;
        }
    }
    return msg_data->func != nullptr ? PLIMSK_SUCCESS : PLIMSK_ERR_PARAM;
}

INT32 plimsk_mbx_register_handlers(plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data) {
    if (plimsk_mbx_validate_handlers(msg_data) != PLIMSK_SUCCESS)
        return PLIMSK_ERR_PARAM;
    mbx->msg_data = msg_data;
    return PLIMSK_SUCCESS;
}

// ---- readiness and queueing -----------------------------------------------------------------------

BOOLEAN plimsk_mbx_rx_ready(plimsk_mbx_info* mbx) {
    const UINT16 len = plimsk_fifo_head_len(&mbx->rx);
    return len != 0 && len <= plimsk_fifo_used(&mbx->rx) ? TRUE : FALSE;
}

BOOLEAN plimsk_mbx_tx_ready(plimsk_mbx_info* mbx, UINT16 len) {
    return plimsk_fifo_unused(&mbx->tx) >= len && mbx->state == PLIMSK_STATE_OPEN ? TRUE : FALSE;
}

BOOLEAN plimsk_mbx_tx_complete(plimsk_mbx_info* mbx) { return plimsk_fifo_empty(&mbx->tx); }

INT32 plimsk_mbx_enqueue_tx(plimsk_hw* hw, plimsk_mbx_info* mbx, const UINT32* msg) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    if (mbx->state == PLIMSK_STATE_CLOSED || mbx->state == PLIMSK_STATE_DISCONNECT)
        return PLIMSK_ERR_MBX_CLOSED;
    if (msg == nullptr)
        return PLIMSK_ERR_PARAM;
    INT32 err = plimsk_fifo_enqueue(&mbx->tx, msg);
    // While it does not fit, give the peer time to take what is queued.
    const UINT32 budget = mbx->timeout;
    for (UINT32 retry = 0; err != PLIMSK_SUCCESS && retry < budget; ++retry) {
        plimsk_udelay(mbx->usec_delay);
        (void)mbx->ops.process(hw, mbx);
        err = plimsk_fifo_enqueue(&mbx->tx, msg);
    }
    if (err != PLIMSK_SUCCESS) {
        mbx->timeout = 0;
        ++mbx->tx_busy;
    }
    // Nothing in flight: start the transfer.
    if (mbx->tail_len == 0)
        (void)mbx->ops.process(hw, mbx);
    return PLIMSK_SUCCESS;
}

// ---- the header ---------------------------------------------------------------------------------

INT32 plimsk_mbx_read(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    // A header still unanswered: a process inside a handler's enqueue.
    if (mbx->mbx_hdr != 0)
        return PLIMSK_ERR_MBX_PENDING;
    if ((plimsk_read_reg(hw, mbx->mbx_reg) & PLIMSK_MBX_RUNG) != 0)
        mbx->mbx_lock = PLIMSK_MBX_ACKNOWLEDGE;
    plimsk_write_reg(hw, mbx->mbx_reg, PLIMSK_MBX_CLEAR_EVENTS);
    mbx->mbx_hdr = plimsk_read_reg(hw, mbx->mbmem_reg ^ mbx->mbmem_len);
    return PLIMSK_SUCCESS;
}

void plimsk_mbx_write(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    // An FPGA has no switch manager: this side writes the answer it would
    // give, acknowledging everything and echoing the version.
    if (mbx->mbmem_len == PLIMSK_SM_MBMEM_LEN && hw->fpga) {
        const UINT32 peer = mbx->mbmem_reg ^ mbx->mbmem_len;
        const UINT32 version = (mbx->mbx_hdr >> 12) & 0xFu;
        const UINT32 tail = version == 0 ? 1u : plimsk_read_reg(hw, peer) & 0xFFFu;
        plimsk_write_reg(hw, peer, (mbx->mbx_hdr & 0xFFFu) << 16 | version << 12 | tail);
        if ((mbx->mbx_lock & PLIMSK_MBX_RING) != 0)
            plimsk_write_reg(hw, mbx->mbx_reg, PLIMSK_MBX_FPGA_RING);
    }
    plimsk_write_reg(hw, mbx->mbmem_reg, mbx->mbx_hdr);
    if (mbx->mbx_lock != 0)
        plimsk_write_reg(hw, mbx->mbx_reg, mbx->mbx_lock);
    mbx->mbx_hdr = 0;
    mbx->mbx_lock = 0;
}

// ---- sending ------------------------------------------------------------------------------------

void plimsk_mbx_write_copy(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    UINT16 word = plimsk_mbx_index_word(mbx, plimsk_mbx_tail_sub(mbx, mbx->tail_len));
    UINT16 position = mbx->pulled;
    for (UINT16 i = 0; i < mbx->tail_len; ++i) {
        plimsk_write_reg(hw, mbx->mbmem_reg + word, mbx->tx.buffer[plimsk_fifo_head_offset(&mbx->tx, position++)]);
        ++mbx->tx_mbmem_pulled;
        if (++word == mbx->mbmem_len)
            word = 1;
    }
}

void plimsk_mbx_pull_head(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 head) {
    // What the peer read since the last exchange.
    const UINT16 unread = plimsk_mbx_index_len(mbx, head, mbx->tail);
    mbx->pulled = static_cast<UINT16>(mbx->pulled + mbx->tail_len - unread);
    const UINT16 used = plimsk_fifo_used(&mbx->tx);
    UINT16 len = used > mbx->pulled ? static_cast<UINT16>(used - mbx->pulled) : 0;
    if (len > mbx->mbmem_len - 1u)
        len = static_cast<UINT16>(mbx->mbmem_len - 1u);
    // On the PF-VF link the peer must read every word in the window for
    // the header's CRC to check, and it holds the words it has of the
    // message at our head (`pulled` of them) besides what it reads: the
    // window takes no more than its receive FIFO (the peer's largest
    // message + 1 words) has room for. Otherwise a message of nearly the
    // largest size followed by another fails the check, and the reset
    // that follows drops both.
    if (mbx->mbmem_len == PLIMSK_PFVF_MBMEM_LEN) {
        const UINT32 room = mbx->max_size + 1u > mbx->pulled ? mbx->max_size + 1u - mbx->pulled : 0u;
        if (len > room)
            len = static_cast<UINT16>(room);
    }
    mbx->tail = plimsk_mbx_tail_add(mbx, static_cast<UINT16>(len - unread));
    mbx->tail_len = len;
    // Messages the peer has read whole are done.
    for (UINT16 msg_len = plimsk_fifo_head_len(&mbx->tx); msg_len != 0 && msg_len <= mbx->pulled;
         msg_len = plimsk_fifo_head_len(&mbx->tx)) {
        (void)plimsk_fifo_head_drop(&mbx->tx);
        ++mbx->tx_messages;
        mbx->tx_dwords += msg_len;
        mbx->pulled = static_cast<UINT16>(mbx->pulled - msg_len);
    }
    plimsk_mbx_write_copy(hw, mbx);
}

// ---- receiving ----------------------------------------------------------------------------------

void plimsk_mbx_read_copy(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    const UINT32 window = mbx->mbmem_reg ^ mbx->mbmem_len;
    UINT16 word = plimsk_mbx_index_word(mbx, plimsk_mbx_head_sub(mbx, mbx->head_len));
    UINT16 position = mbx->pushed;
    for (UINT16 i = 0; i < mbx->head_len; ++i) {
        mbx->rx.buffer[plimsk_fifo_tail_offset(&mbx->rx, position++)] = plimsk_read_reg(hw, window + word);
        ++mbx->rx_mbmem_pushed;
        if (++word == mbx->mbmem_len)
            word = 1;
    }
}

INT32 plimsk_mbx_validate_msg_size(plimsk_mbx_info* mbx, UINT16 len) {
    const UINT32 total = static_cast<UINT32>(mbx->pushed) + len;
    UINT32 end = 0, msg_len = 0;
    do {
        msg_len = plimsk_mbx_msg_len(mbx->rx.buffer[plimsk_fifo_tail_offset(&mbx->rx, static_cast<UINT16>(end))]);
        end += msg_len;
    } while (end < total);
    // The words end at a message's end, or in a message this side takes.
    return end == total || msg_len <= mbx->max_size ? PLIMSK_SUCCESS : PLIMSK_ERR_MBX_NO_SPACE;
}

INT32 plimsk_mbx_push_tail(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 tail) {
    UINT16 len = plimsk_mbx_index_len(mbx, mbx->head, tail);
    const UINT16 unused = plimsk_fifo_unused(&mbx->rx);
    const UINT16 room = unused > mbx->pushed ? static_cast<UINT16>(unused - mbx->pushed) : 0;
    if (len > room)
        len = room;
    mbx->head = plimsk_mbx_head_add(mbx, len);
    mbx->head_len = len;
    if (len == 0)
        return PLIMSK_SUCCESS;
    plimsk_mbx_read_copy(hw, mbx);
    const INT32 err = plimsk_mbx_validate_msg_size(mbx, len);
    if (err != PLIMSK_SUCCESS)
        return err;
    mbx->pushed = static_cast<UINT16>(mbx->pushed + len);
    for (UINT16 msg_len = plimsk_mbx_pushed_tail_len(mbx); msg_len != 0 && msg_len <= mbx->pushed;
         msg_len = plimsk_mbx_pushed_tail_len(mbx)) {
        mbx->rx.tail = static_cast<UINT16>(mbx->rx.tail + msg_len);
        mbx->pushed = static_cast<UINT16>(mbx->pushed - msg_len);
        ++mbx->rx_messages;
        mbx->rx_dwords += msg_len;
    }
    return PLIMSK_SUCCESS;
}

void plimsk_mbx_dequeue_rx(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    plimsk_mbx_fifo* fifo = &mbx->rx;
    while (!plimsk_fifo_empty(fifo)) {
        const INT32 err = plimsk_tlv_msg_parse(hw, &fifo->buffer[plimsk_fifo_head_offset(fifo, 0)], mbx, mbx->msg_data);
        if (err < 0)
            ++mbx->rx_parse_err;
        (void)plimsk_fifo_head_drop(fifo);
    }
    // The start of a message still coming moves to the buffer's start: the
    // receive FIFO never wraps, so every message lies in one piece.
    for (UINT16 i = 0; i < mbx->pushed; ++i)
        fifo->buffer[i] = fifo->buffer[plimsk_fifo_tail_offset(fifo, i)];
    fifo->head = 0;
    fifo->tail = 0;
}

// ---- resets and set-up ----------------------------------------------------------------------------

void plimsk_mbx_reset_work(plimsk_mbx_info* mbx) {
    mbx->max_size = static_cast<UINT16>(mbx->rx.size - 1u);
    // What the peer took of the words in flight.
    const UINT16 head = static_cast<UINT16>((mbx->mbx_hdr >> 8) & 0xFu);
    mbx->pulled = static_cast<UINT16>(mbx->pulled + mbx->tail_len - plimsk_mbx_index_len(mbx, head, mbx->tail));
    // Messages the peer began are gone with the link; the loop ends with
    // the FIFO.
    while (mbx->pulled != 0 && !plimsk_fifo_empty(&mbx->tx)) {
        const UINT16 len = plimsk_fifo_head_drop(&mbx->tx);
        ++mbx->tx_dropped;
        mbx->pulled = len > mbx->pulled ? 0 : static_cast<UINT16>(mbx->pulled - len);
    }
    mbx->pushed = 0;
    mbx->pulled = 0;
    mbx->tail_len = 0;
    mbx->head_len = 0;
    mbx->rx.head = 0;
    mbx->rx.tail = 0;
}

void plimsk_mbx_disconnect_common(plimsk_hw* hw, plimsk_mbx_info* mbx, plimsk_mbx_process_fn process,
                                  plimsk_mbx_reset_fn reset) {
    mbx->state = PLIMSK_STATE_DISCONNECT;
    plimsk_write_reg(hw, mbx->mbx_reg, PLIMSK_MBX_DISCONNECT_BITS);
    // Give the peer a few exchanges to take what is in flight.
    UINT32 budget = mbx->timeout != 0 ? PLIMSK_MBX_DISCONNECT_BUDGET : 0u;
    do {
        plimsk_udelay(PLIMSK_MBX_POLL_DELAY);
        (void)process(hw, mbx);
        budget = budget > PLIMSK_MBX_POLL_DELAY ? budget - PLIMSK_MBX_POLL_DELAY : 0u;
    } while (mbx->state != PLIMSK_STATE_CLOSED && budget >= PLIMSK_MBX_POLL_DELAY + 1u);
    reset(mbx);
    plimsk_fifo_drop_all(&mbx->tx);
    plimsk_write_reg(hw, mbx->mbmem_reg, 0);
}

INT32 plimsk_mbx_init_common(plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data, UINT32 mbx_reg, UINT32 mbmem_reg,
                             UINT16 mbmem_len) {
    mbx->mbx_reg = mbx_reg;
    mbx->mbmem_reg = mbmem_reg;
    mbx->mbmem_len = mbmem_len;
    mbx->state = PLIMSK_STATE_CLOSED;
    if (plimsk_mbx_validate_handlers(msg_data) != PLIMSK_SUCCESS)
        return PLIMSK_ERR_PARAM;
    mbx->msg_data = msg_data;
    mbx->timeout = 0;
    mbx->usec_delay = PLIMSK_MBX_USEC_DELAY;
    mbx->max_size = PLIMSK_MBX_MAX_SIZE;
    plimsk_fifo_init(&mbx->tx, mbx->buffer, PLIMSK_MBX_TX_BUFFER_SIZE);
    plimsk_fifo_init(&mbx->rx, mbx->buffer + PLIMSK_MBX_TX_BUFFER_SIZE, PLIMSK_MBX_RX_BUFFER_SIZE);
    mbx->ops.rx_ready = plimsk_mbx_rx_ready;
    mbx->ops.tx_ready = plimsk_mbx_tx_ready;
    mbx->ops.tx_complete = plimsk_mbx_tx_complete;
    mbx->ops.enqueue_tx = plimsk_mbx_enqueue_tx;
    mbx->ops.register_handlers = plimsk_mbx_register_handlers;
    return PLIMSK_SUCCESS;
}
