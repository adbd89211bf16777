// The PF-VF mailbox: a window of 8 registers each way (a header and 7 data
// words), 4-bit indexes 1-14, typed headers and a CRC-16 over the data.
//
// Header: type in bits 0-3 (8 data, 12 connect, 13 disconnect, 14 error),
// the sender's tail in bits 4-7 (0 in connect and error headers), its head
// in bits 8-11, bits 12-15 reserved; bits 16-31 the CRC (data and
// disconnect), the sender's largest message (connect) or the low half of
// the error code (error).
//
// Both sides keep a running CRC: `local` over this side's data the peer has
// acknowledged, `remote` over the peer's data read so far. A data header
// carries the CRC, seeded with `local`, over the words still unacknowledged
// and its own low half, so the receiver's `remote`, extended over what it
// just read, checks the header to 0.
#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_mbx.h"

namespace plimsk_mbx_pfvf {

UINT32 Type(UINT32 hdr) { return hdr & 0xFu; }
UINT16 Tail(UINT32 hdr) { return static_cast<UINT16>((hdr >> 4) & 0xFu); }
UINT16 Head(UINT32 hdr) { return static_cast<UINT16>((hdr >> 8) & 0xFu); }
UINT16 Size(UINT32 hdr) { return static_cast<UINT16>(hdr >> 16); }

bool ValidIndex(UINT16 index) { return index >= 1 && index <= 14; }

UINT32 Fields(UINT32 type, UINT16 tail, UINT16 head) {
    return type | static_cast<UINT32>(tail & 0xFu) << 4 | static_cast<UINT32>(head & 0xFu) << 8;
}

// A header's low half and, above it, its CRC seeded with `seed`.
UINT32 WithCrc(UINT32 low, UINT16 seed) { return low | static_cast<UINT32>(plimsk_crc_16b(&low, seed, 1)) << 16; }

// `local` extended over the words the peer acknowledged since the last
// exchange (before pull_head takes them off).
void UpdateLocalCrc(plimsk_mbx_info* mbx, UINT16 head) {
    const UINT16 len = static_cast<UINT16>(mbx->tail_len - plimsk_mbx_index_len(mbx, head, mbx->tail));
    if (len != 0)
        mbx->local = plimsk_fifo_crc(&mbx->tx, plimsk_fifo_head_offset(&mbx->tx, mbx->pulled), len, mbx->local);
}

// `remote` extended over the words just read; the header must then check.
INT32 VerifyRemoteCrc(plimsk_mbx_info* mbx) {
    if (mbx->head_len != 0) {
        const UINT16 first = plimsk_fifo_tail_offset(&mbx->rx, static_cast<UINT16>(mbx->pushed - mbx->head_len));
        mbx->remote = plimsk_fifo_crc(&mbx->rx, first, mbx->head_len, mbx->remote);
    }
    return plimsk_crc_16b(&mbx->mbx_hdr, mbx->remote, 1) == 0 ? PLIMSK_SUCCESS : PLIMSK_ERR_MBX_CRC;
}

void CreateConnectHdr(plimsk_mbx_info* mbx) {
    mbx->mbx_lock |= PLIMSK_MBX_RING;
    mbx->mbx_hdr = Fields(PLIMSK_HDR_CONNECT, 0, mbx->head) | static_cast<UINT32>(mbx->rx.size - 1u) << 16;
}

void CreateDataHdr(plimsk_mbx_info* mbx) {
    if (mbx->tail_len != 0)
        mbx->mbx_lock |= PLIMSK_MBX_RING;
    const UINT16 crc =
        plimsk_fifo_crc(&mbx->tx, plimsk_fifo_head_offset(&mbx->tx, mbx->pulled), mbx->tail_len, mbx->local);
    mbx->mbx_hdr = WithCrc(Fields(PLIMSK_HDR_DATA, mbx->tail, mbx->head), crc);
}

void CreateDisconnectHdr(plimsk_mbx_info* mbx) {
    mbx->mbx_lock |= PLIMSK_MBX_ACKNOWLEDGE;
    mbx->mbx_hdr = WithCrc(Fields(PLIMSK_HDR_DISCONNECT, mbx->tail, mbx->head), mbx->local);
}

// The disconnect the peer would have sent: this side's head and tail
// exchanged.
UINT32 FakeDisconnectHdr(const plimsk_mbx_info* mbx) {
    return WithCrc(Fields(PLIMSK_HDR_DISCONNECT, mbx->head, mbx->tail), mbx->local);
}

void CreateReply(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 head) {
    switch (mbx->state) {
    case PLIMSK_STATE_CONNECT:
        CreateConnectHdr(mbx);
        break;
    case PLIMSK_STATE_CLOSED:
        CreateDisconnectHdr(mbx);
        break;
    case PLIMSK_STATE_OPEN:
    case PLIMSK_STATE_DISCONNECT:
        UpdateLocalCrc(mbx, head);
        plimsk_mbx_pull_head(hw, mbx, head);
        if (mbx->tail_len != 0 || mbx->state == PLIMSK_STATE_OPEN)
            CreateDataHdr(mbx);
        else
            CreateDisconnectHdr(mbx);
        break;
    }
}

// The peer's largest message: queued messages longer than it are dropped.
void UpdateMaxSize(plimsk_mbx_info* mbx, UINT16 size) {
    mbx->max_size = size;
    for (UINT16 len = plimsk_fifo_head_len(&mbx->tx); len > size; len = plimsk_fifo_head_len(&mbx->tx)) {
        (void)plimsk_fifo_head_drop(&mbx->tx);
        ++mbx->tx_dropped;
    }
}

INT32 ProcessConnect(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    const UINT32 hdr = mbx->mbx_hdr;
    const UINT16 size = Size(hdr);
    switch (mbx->state) {
    case PLIMSK_STATE_OPEN:
    case PLIMSK_STATE_DISCONNECT:
        plimsk_mbx_connect_reset(mbx);
        break;
    case PLIMSK_STATE_CONNECT:
        if (size > mbx->rx.size) {
            mbx->max_size = static_cast<UINT16>(mbx->rx.size - 1u);
        } else {
            mbx->state = PLIMSK_STATE_OPEN;
            UpdateMaxSize(mbx, size);
        }
        break;
    default:
        break;
    }
    mbx->tail = Head(hdr);
    CreateReply(hw, mbx, Head(hdr));
    return PLIMSK_SUCCESS;
}

INT32 ProcessData(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    const UINT32 hdr = mbx->mbx_hdr;
    if (mbx->state == PLIMSK_STATE_CONNECT) {
        mbx->state = PLIMSK_STATE_OPEN;
        mbx->tail = Head(hdr);
    }
    INT32 err = plimsk_mbx_push_tail(hw, mbx, Tail(hdr));
    if (err != PLIMSK_SUCCESS)
        return err;
    err = VerifyRemoteCrc(mbx);
    if (err != PLIMSK_SUCCESS)
        return err;
    plimsk_mbx_dequeue_rx(hw, mbx);
    CreateReply(hw, mbx, Head(hdr));
    return PLIMSK_SUCCESS;
}

INT32 ProcessDisconnect(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    const UINT32 hdr = mbx->mbx_hdr;
    if (mbx->pushed != 0)
        return PLIMSK_ERR_MBX_TAIL;
    mbx->head_len = 0;
    const INT32 err = VerifyRemoteCrc(mbx);
    if (err != PLIMSK_SUCCESS)
        return err;
    if ((mbx->state == PLIMSK_STATE_OPEN || mbx->state == PLIMSK_STATE_DISCONNECT) && plimsk_fifo_empty(&mbx->tx)) {
        if (Head(hdr) != mbx->tail)
            return PLIMSK_ERR_MBX_HEAD;
        plimsk_mbx_connect_reset(mbx);
    }
    CreateReply(hw, mbx, Head(hdr));
    return PLIMSK_SUCCESS;
}

INT32 ProcessError(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    const UINT32 hdr = mbx->mbx_hdr;
    if (mbx->state == PLIMSK_STATE_OPEN || mbx->state == PLIMSK_STATE_DISCONNECT) {
        plimsk_mbx_reset_work(mbx);
        mbx->local = 0xFFFF;
        mbx->remote = 0xFFFF;
        mbx->tail = Head(hdr);
        if (mbx->state == PLIMSK_STATE_DISCONNECT) {
            CreateConnectHdr(mbx);
            return PLIMSK_SUCCESS;
        }
        mbx->state = PLIMSK_STATE_CONNECT;
    }
    CreateReply(hw, mbx, Head(hdr));
    return PLIMSK_SUCCESS;
}

} // namespace plimsk_mbx_pfvf

INT32 plimsk_mbx_validate_msg_hdr(plimsk_mbx_info* mbx) {
    using namespace plimsk_mbx_pfvf;
    const UINT32 hdr = mbx->mbx_hdr;
    if ((hdr & 0xF000u) != 0)
        return PLIMSK_ERR_MBX_RESERVED_BITS;
    const UINT16 head = Head(hdr), tail = Tail(hdr);
    switch (Type(hdr)) {
    case PLIMSK_HDR_CONNECT: {
        const UINT32 size = Size(hdr);
        if (size < 7 || (size & (size + 1u)) != 0)
            return PLIMSK_ERR_MBX_NO_SPACE;
        [[fallthrough]];
    }
    case PLIMSK_HDR_ERROR:
        if (!ValidIndex(head))
            return PLIMSK_ERR_MBX_HEAD;
        if (tail != 0)
            return PLIMSK_ERR_MBX_TAIL;
        return PLIMSK_SUCCESS;
    case PLIMSK_HDR_DISCONNECT:
        if (tail != mbx->head)
            return PLIMSK_ERR_MBX_TAIL;
        [[fallthrough]];
    case PLIMSK_HDR_DATA:
        if (!ValidIndex(head) || plimsk_mbx_index_len(mbx, head, mbx->tail) > mbx->tail_len)
            return PLIMSK_ERR_MBX_HEAD;
        if (!ValidIndex(tail) || plimsk_mbx_index_len(mbx, mbx->head, tail) >= mbx->mbmem_len)
            return PLIMSK_ERR_MBX_TAIL;
        return PLIMSK_SUCCESS;
    default:
        return PLIMSK_ERR_MBX_TYPE;
    }
}

void plimsk_mbx_create_error_msg(plimsk_mbx_info* mbx, INT32 err) {
    switch (err) {
    case PLIMSK_ERR_MBX_TAIL:
    case PLIMSK_ERR_MBX_HEAD:
    case PLIMSK_ERR_MBX_TYPE:
    case PLIMSK_ERR_MBX_NO_SPACE:
    case PLIMSK_ERR_MBX_RESERVED_BITS:
    case PLIMSK_ERR_MBX_CRC:
        break;
    default:
        return;
    }
    mbx->mbx_lock |= PLIMSK_MBX_RING;
    mbx->mbx_hdr = plimsk_mbx_pfvf::Fields(PLIMSK_HDR_ERROR, 0, mbx->head) | (static_cast<UINT32>(err) & 0xFFFFu) << 16;
}

void plimsk_mbx_connect_reset(plimsk_mbx_info* mbx) {
    plimsk_mbx_reset_work(mbx);
    mbx->local = 0xFFFF;
    mbx->remote = 0xFFFF;
    mbx->state = mbx->state == PLIMSK_STATE_OPEN ? PLIMSK_STATE_CONNECT : PLIMSK_STATE_CLOSED;
}

INT32 plimsk_mbx_process(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    using namespace plimsk_mbx_pfvf;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    if (mbx->state == PLIMSK_STATE_CLOSED)
        return PLIMSK_SUCCESS;
    INT32 err = plimsk_mbx_read(hw, mbx);
    if (err != PLIMSK_SUCCESS)
        return err;
    err = plimsk_mbx_validate_msg_hdr(mbx);
    if (err == PLIMSK_SUCCESS) {
        switch (Type(mbx->mbx_hdr)) {
        case PLIMSK_HDR_CONNECT:
            err = ProcessConnect(hw, mbx);
            break;
        case PLIMSK_HDR_DATA:
            err = ProcessData(hw, mbx);
            break;
        case PLIMSK_HDR_DISCONNECT:
            err = ProcessDisconnect(hw, mbx);
            break;
        default:
            err = ProcessError(hw, mbx);
            break;
        }
    }
    if (err < 0)
        plimsk_mbx_create_error_msg(mbx, err);
    plimsk_mbx_write(hw, mbx);
    return err;
}

INT32 plimsk_mbx_connect(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    using namespace plimsk_mbx_pfvf;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    if (mbx->rx.buffer == nullptr)
        return PLIMSK_ERR_MBX_FULL;
    if (mbx->state != PLIMSK_STATE_CLOSED)
        return PLIMSK_ERR_MBX_PENDING;
    mbx->timeout = PLIMSK_MBX_TIMEOUT;
    mbx->state = PLIMSK_STATE_CONNECT;
    plimsk_mbx_reset_work(mbx);
    // Until the peer writes, this side reads a disconnect as the peer
    // would have sent it, which asks for the connect again.
    plimsk_write_reg(hw, mbx->mbmem_reg ^ mbx->mbmem_len, FakeDisconnectHdr(mbx));
    mbx->mbx_lock = PLIMSK_MBX_CONNECT_BITS;
    CreateConnectHdr(mbx);
    plimsk_mbx_write(hw, mbx);
    return PLIMSK_SUCCESS;
}

void plimsk_mbx_disconnect(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    plimsk_mbx_disconnect_common(hw, mbx, plimsk_mbx_process, plimsk_mbx_connect_reset);
}

INT32 plimsk_pfvf_mbx_init(plimsk_hw* hw, plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data, UINT8 id) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    UINT32 mbx_reg = 0, mbmem_reg = 0;
    switch (hw->mac.type) {
    case plimsk_mac_pf:
        if (id >= PLIMSK_MAX_VFS)
            return PLIMSK_ERR_MBX_CLOSED;
        mbx_reg = PLIMSK_PFVF_MBX(id);
        mbmem_reg = PLIMSK_PFVF_MBMEM(id);
        break;
    case plimsk_mac_vf:
        mbx_reg = PLIMSK_VFPF_MBX;
        mbmem_reg = PLIMSK_VFPF_MBMEM;
        break;
    default:
        return PLIMSK_ERR_MBX_CLOSED;
    }
    const INT32 err = plimsk_mbx_init_common(mbx, msg_data, mbx_reg, mbmem_reg, PLIMSK_PFVF_MBMEM_LEN);
    if (err != PLIMSK_SUCCESS)
        return err;
    mbx->ops.connect = plimsk_mbx_connect;
    mbx->ops.disconnect = plimsk_mbx_disconnect;
    mbx->ops.process = plimsk_mbx_process;
    mbx->head = 1;
    mbx->tail = 1;
    mbx->local = 0xFFFF;
    mbx->remote = 0xFFFF;
    return PLIMSK_SUCCESS;
}
