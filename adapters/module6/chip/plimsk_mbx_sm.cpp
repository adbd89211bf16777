// The switch-manager mailbox of a PF: a window of 512 registers each way
// (a header and 511 data words), 12-bit head and tail fields in 1-511, a
// version handshake and no CRC.
//
// Header: tail in bits 0-11, version in bits 12-15 (0 asks for a reset or
// a (re)connect, 1 is the protocol), head in bits 16-27, error in bits
// 28-31. Here `local` is this side's version and `remote` the peer's.
// Head and tail rest in 1-511; in the index space (1-1022) a peer's field
// that lies behind this side's counterpart is taken one lap on, + 511.
// This side sends whole messages only, and keeps only whole messages it
// received: the words of a message still coming are read again next time.
#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_mbx.h"

namespace plimsk_mbx_sm {

constexpr UINT16 kLap = PLIMSK_SM_MBMEM_LEN - 1u; // 511
constexpr UINT16 kMaxIndex = kLap;

UINT16 Tail(UINT32 hdr) { return static_cast<UINT16>(hdr & 0xFFFu); }
UINT32 Version(UINT32 hdr) { return (hdr >> 12) & 0xFu; }
UINT16 Head(UINT32 hdr) { return static_cast<UINT16>((hdr >> 16) & 0xFFFu); }
UINT32 Error(UINT32 hdr) { return hdr >> 28; }

bool ValidIndex(UINT16 index) { return index >= 1 && index <= kMaxIndex; }

// An index of the second lap back into 1-511.
UINT16 Fold(UINT16 index) { return index > kMaxIndex ? static_cast<UINT16>(index - kLap) : index; }

UINT32 Fields(const plimsk_mbx_info* mbx) {
    return (mbx->tail & 0xFFFu) | static_cast<UINT32>(mbx->remote & 0xFu) << 12 |
           static_cast<UINT32>(mbx->head & 0xFFFu) << 16;
}

void CreateDataHdr(plimsk_mbx_info* mbx) {
    if (mbx->tail_len != 0)
        mbx->mbx_lock |= PLIMSK_MBX_RING;
    mbx->mbx_hdr = Fields(mbx);
}

void CreateConnectHdr(plimsk_mbx_info* mbx, UINT32 error) {
    if (mbx->local != 0)
        mbx->mbx_lock |= PLIMSK_MBX_RING;
    mbx->mbx_hdr = Fields(mbx) | error << 28;
}

// Sending: the peer's head taken onto the lap of this side's tail; then
// only whole messages stay in the window, together shorter than 511 words
// (a full lap would look like no data at all).
void Transmit(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 head) {
    if (head > mbx->tail)
        head = static_cast<UINT16>(head + kLap);
    plimsk_mbx_pull_head(hw, mbx, head);
    // Message ends counted from the FIFO head; the words in the window run
    // from `pulled` to `pulled + tail_len`.
    const UINT32 sent_end = static_cast<UINT32>(mbx->pulled) + mbx->tail_len;
    UINT32 kept = 0;
    for (UINT32 end = 0; end < sent_end;) {
        const UINT16 len =
            plimsk_mbx_msg_len(mbx->tx.buffer[plimsk_fifo_head_offset(&mbx->tx, static_cast<UINT16>(end))]);
        end += len;
        if (end > sent_end || end - mbx->pulled >= kLap)
            break;
        if (end > mbx->pulled)
            kept = end - mbx->pulled;
    }
    mbx->tail = plimsk_mbx_tail_sub(mbx, static_cast<UINT16>(mbx->tail_len - kept));
    mbx->tail_len = static_cast<UINT16>(kept);
    mbx->tail = Fold(mbx->tail);
}

// Receiving: the peer's tail taken onto the lap of this side's head; the
// whole messages handed on; the words of one still coming given back.
INT32 Receive(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 tail) {
    if (tail < mbx->head)
        tail = static_cast<UINT16>(tail + kLap);
    const INT32 err = plimsk_mbx_push_tail(hw, mbx, tail);
    if (err != PLIMSK_SUCCESS)
        return err;
    plimsk_mbx_dequeue_rx(hw, mbx);
    mbx->head = plimsk_mbx_head_sub(mbx, mbx->pushed);
    mbx->pushed = 0;
    mbx->head = Fold(mbx->head);
    return PLIMSK_SUCCESS;
}

void CreateReply(plimsk_hw* hw, plimsk_mbx_info* mbx, UINT16 head) {
    switch (mbx->state) {
    case PLIMSK_STATE_OPEN:
    case PLIMSK_STATE_DISCONNECT:
        Transmit(hw, mbx, head);
        if (mbx->tail_len != 0 || mbx->state == PLIMSK_STATE_OPEN) {
            CreateDataHdr(mbx);
        } else {
            mbx->remote = 0;
            CreateConnectHdr(mbx, 0);
        }
        break;
    default:
        CreateConnectHdr(mbx, 0);
        break;
    }
}

// After an error (ours or the peer's): the link back towards a connect.
void ProcessError(plimsk_mbx_info* mbx) {
    switch (mbx->state) {
    case PLIMSK_STATE_OPEN:
        plimsk_sm_mbx_connect_reset(mbx);
        break;
    case PLIMSK_STATE_DISCONNECT:
        mbx->remote = 0;
        break;
    case PLIMSK_STATE_CONNECT:
        if (mbx->remote != 0) {
            if (mbx->local > 1)
                mbx->local = 1;
            mbx->remote = 0;
        }
        break;
    default:
        break;
    }
}

INT32 ProcessVersion1(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    const UINT32 hdr = mbx->mbx_hdr;
    if (mbx->state == PLIMSK_STATE_CONNECT) {
        if (mbx->remote == 0) {
            CreateReply(hw, mbx, Head(hdr));
            return PLIMSK_SUCCESS;
        }
        if (mbx->remote != 1)
            return PLIMSK_ERR_MBX_VERSION;
        mbx->state = PLIMSK_STATE_OPEN;
    }
    const INT32 err = Receive(hw, mbx, Tail(hdr));
    if (err != PLIMSK_SUCCESS)
        return err;
    CreateReply(hw, mbx, Head(hdr));
    return PLIMSK_SUCCESS;
}

INT32 ProcessReset(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    switch (mbx->state) {
    case PLIMSK_STATE_OPEN:
        plimsk_sm_mbx_connect_reset(mbx);
        break;
    case PLIMSK_STATE_DISCONNECT:
        mbx->state = PLIMSK_STATE_CLOSED;
        mbx->local = 0;
        mbx->remote = 0;
        break;
    case PLIMSK_STATE_CONNECT:
        mbx->remote = mbx->local;
        break;
    default:
        break;
    }
    CreateReply(hw, mbx, mbx->tail);
    return PLIMSK_SUCCESS;
}

// What a disconnect leaves: closed, no peer version, the FIFOs' work undone.
void Closed(plimsk_mbx_info* mbx) {
    mbx->state = PLIMSK_STATE_CLOSED;
    mbx->remote = 0;
    plimsk_mbx_reset_work(mbx);
}

bool Recovers(INT32 err) {
    return err == PLIMSK_ERR_MBX_TAIL || err == PLIMSK_ERR_MBX_HEAD || err == PLIMSK_ERR_MBX_VERSION ||
           err == PLIMSK_ERR_MBX_NO_SPACE || err == PLIMSK_ERR_MBX_RESERVED_BITS;
}

} // namespace plimsk_mbx_sm

INT32 plimsk_sm_mbx_validate_fifo_hdr(plimsk_mbx_info* mbx) {
    using namespace plimsk_mbx_sm;
    const UINT32 hdr = mbx->mbx_hdr;
    const UINT32 version = Version(hdr);
    if (version == 0)
        return PLIMSK_SUCCESS;
    if (version != 1)
        return PLIMSK_ERR_MBX_VERSION;
    UINT16 head = Head(hdr), tail = Tail(hdr);
    if (!ValidIndex(head))
        return PLIMSK_ERR_MBX_HEAD;
    if (!ValidIndex(tail))
        return PLIMSK_ERR_MBX_TAIL;
    if (head > mbx->tail)
        head = static_cast<UINT16>(head + kLap);
    if (tail < mbx->head)
        tail = static_cast<UINT16>(tail + kLap);
    if (plimsk_mbx_index_len(mbx, head, mbx->tail) > mbx->tail_len)
        return PLIMSK_ERR_MBX_HEAD;
    if (plimsk_mbx_index_len(mbx, mbx->head, tail) >= mbx->mbmem_len)
        return PLIMSK_ERR_MBX_TAIL;
    return PLIMSK_SUCCESS;
}

void plimsk_sm_mbx_connect_reset(plimsk_mbx_info* mbx) {
    plimsk_mbx_reset_work(mbx);
    mbx->local = 1;
    mbx->remote = 0;
    mbx->head = 1;
    mbx->tail = 1;
    mbx->state = PLIMSK_STATE_CONNECT;
}

INT32 plimsk_sm_mbx_process(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    using namespace plimsk_mbx_sm;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    if (mbx->state == PLIMSK_STATE_CLOSED)
        return PLIMSK_SUCCESS;
    INT32 err = plimsk_mbx_read(hw, mbx);
    if (err != PLIMSK_SUCCESS)
        return err;
    err = plimsk_sm_mbx_validate_fifo_hdr(mbx);
    if (err == PLIMSK_SUCCESS) {
        if (Error(mbx->mbx_hdr) != 0) {
            ProcessError(mbx);
            CreateConnectHdr(mbx, 0);
        } else if (Version(mbx->mbx_hdr) == 1) {
            err = ProcessVersion1(hw, mbx);
        } else {
            err = ProcessReset(hw, mbx);
        }
    }
    if (err < 0 && Recovers(err)) {
        ProcessError(mbx);
        CreateConnectHdr(mbx, 1);
    }
    plimsk_mbx_write(hw, mbx);
    return err;
}

INT32 plimsk_sm_mbx_connect(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    using namespace plimsk_mbx_sm;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    if (mbx->rx.buffer == nullptr)
        return PLIMSK_ERR_MBX_FULL;
    if (mbx->state != PLIMSK_STATE_CLOSED)
        return PLIMSK_ERR_MBX_PENDING;
    mbx->timeout = PLIMSK_MBX_TIMEOUT;
    mbx->state = PLIMSK_STATE_CONNECT;
    mbx->max_size = PLIMSK_MBX_MAX_SIZE;
    plimsk_sm_mbx_connect_reset(mbx);
    mbx->mbx_lock = PLIMSK_MBX_CONNECT_BITS;
    CreateConnectHdr(mbx, 0);
    plimsk_mbx_write(hw, mbx);
    return PLIMSK_SUCCESS;
}

void plimsk_sm_mbx_disconnect(plimsk_hw* hw, plimsk_mbx_info* mbx) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    plimsk_mbx_disconnect_common(hw, mbx, plimsk_sm_mbx_process, plimsk_mbx_sm::Closed);
}

INT32 plimsk_sm_mbx_init(plimsk_hw*, plimsk_mbx_info* mbx, const plimsk_msg_data* msg_data) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    const INT32 err = plimsk_mbx_init_common(mbx, msg_data, PLIMSK_SM_MBX, PLIMSK_SM_MBMEM, PLIMSK_SM_MBMEM_LEN);
    if (err != PLIMSK_SUCCESS)
        return err;
    mbx->ops.connect = plimsk_sm_mbx_connect;
    mbx->ops.disconnect = plimsk_sm_mbx_disconnect;
    mbx->ops.process = plimsk_sm_mbx_process;
    return PLIMSK_SUCCESS;
}
