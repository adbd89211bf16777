#include "plimsk_mbx.h"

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
