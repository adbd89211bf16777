// The virtual channel: the requests a virtual function sends its physical
// function, the answers it takes in, and the physical function's receiver
// and responders.
#include "rumbel_virtchnl.h"

#include <cstring>

#include "rumbel_hmc.h"

namespace rumbel_virtchnl {

// Length in bytes of a whole request that carries no parameters, as passed to the channel's send.
constexpr UINT16 kNoParameterRequest = 17;
constexpr UINT16 kRangeRequest = RUMBEL_VCHNL_HEADER_BYTES + sizeof(rumbel_virtchnl_hmc_obj_range);
// The largest response sent here; SendResponse sizes its buffer by it.
constexpr UINT16 kStatsMessage = RUMBEL_VCHNL_HEADER_BYTES + sizeof(rumbel_dev_hw_stats);
constexpr UINT16 kStatusOnlyResponse = 17;

// The channel line each request prints when its send fails.
struct RequestKind {
    // length is what goes out with the request; parm_len is the payload expected back, compared in
    // rumbel_vchnl_recv_vf.
    UINT16 length;
    UINT16 parm_len;
    const char* name;
    const char* channel_line;
};
// Indexed directly by operation code, so the rows must stay in the numeric order of
// rumbel_virtchnl_op, and a new operation needs its row at the matching place.
constexpr RequestKind kRequests[] = {
    {kNoParameterRequest, 4, "vchnl_vf_send_get_ver_req",
     "%s: vchnl_send_get_hmc_fcn_req: virt channel send failed 0x%x\n"},
    {kNoParameterRequest, 2, "vchnl_vf_send_get_hmc_fcn_req",
     "%s: vchnl_send_get_hmc_fcn_req: virt channel send failed 0x%x\n"},
    {kRangeRequest, 0, "vchnl_vf_send_add_hmc_objs_req",
     "%s: vchnl_vf_send_add_hmc_objs_req: virt channel send failed 0x%x\n"},
    {kRangeRequest, 0, "vchnl_vf_send_del_hmc_objs_req",
     "%s: vchnl_vf_send_add_hmc_objs_req: virt channel send failed 0x%x\n"},
    {kStatsMessage, sizeof(rumbel_dev_hw_stats), "vchnl_vf_send_get_pe_stats_req",
     "%s: vchnl_vf_send_get_pe_stats_req: virt channel send failed 0x%x\n"},
};

// Sends one request and waits for its answer. The device has a single message buffer and a single
// waiting pointer, so callers must not run two requests on one device at the same time. range may
// be null; parm receives the answer's payload.
rumbel_status_code Request(rumbel_sc_dev* dev, rumbel_virtchnl_op code, void* parm,
                           const rumbel_virtchnl_hmc_obj_range* range) {
    const RequestKind& kind = kRequests[code];
    rumbel_virtchnl_req request = {};
    request.dev = dev;
    request.vchnl_msg = &dev->vchnl_vf_msg_buf.vchnl_msg;
    request.parm = parm;
    request.parm_len = kind.parm_len;
    rumbel_virtchnl_op_buf* msg = request.vchnl_msg;
    std::memset(msg, 0, RUMBEL_VCHNL_HEADER_BYTES);
    msg->iw_op_code = code;
    msg->iw_op_ver = 0;
    msg->iw_chnl_buf_len = kind.length;
    // The address of the request on this stack frame serves as the cookie. The physical function
    // echoes it, and rumbel_vchnl_recv_vf uses it to tell the awaited answer from others.
    msg->iw_chnl_op_ctx = rumbel_pointer_word(&request);
    if (range != nullptr)
        std::memcpy(msg->iw_chnl_buf, range, sizeof(*range));
    // The answer may come while the message is still being sent: the
    // request waits from before the send, so that its code is kept.
    request.ret_code = 0;
    dev->vchnl_waiting = &request;
    rumbel_status_code status = dev->vchnl_if.vchnl_send != nullptr
                                    ? dev->vchnl_if.vchnl_send(dev, 0, reinterpret_cast<UINT8*>(msg), kind.length)
                                    : RUMBEL_ERR_NOT_READY;
    if (status != RUMBEL_SUCCESS) {
        // The request lives on this stack frame, so the device must not keep pointing to it after
        // the return, here or after the wait below. A late answer then finds nothing waiting and
        // is ignored.
        dev->vchnl_waiting = nullptr;
        (void)HuxMaskedDebugPrint(0x40u, kind.channel_line, kind.name, static_cast<unsigned>(status));
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s Send message failed 0x%0x\n", kind.name,
                     static_cast<unsigned>(status));
        return status;
    }
    status = rumbel_vf_wait_vchnl_resp(dev);
    dev->vchnl_waiting = nullptr;
    // A failed wait takes precedence, since ret_code may then still hold its initial 0; otherwise
    // the result is the code the physical function sent.
    return status != RUMBEL_SUCCESS ? status : static_cast<rumbel_status_code>(request.ret_code);
}

rumbel_status_code RangeRequest(rumbel_sc_dev* dev, rumbel_virtchnl_op code, rumbel_hmc_rsrc_type type,
                                UINT32 start_index, UINT32 count) {
    rumbel_virtchnl_hmc_obj_range range = {};
    range.obj_type = static_cast<UINT16>(type);
    range.start_index = start_index;
    range.obj_count = count;
    return Request(dev, code, nullptr, &range);
}

// Reads the cookie at byte 8 of a raw message. It is copied by bytes because the buffer's
// alignment isn't known.
UINT64 CookieOf(const UINT8* msg) {
    UINT64 cookie = 0;
    std::memcpy(&cookie, msg + 8, sizeof(cookie));
    return cookie;
}

// A response to `request` with `data` after the header, sent to the
// function.
rumbel_status_code SendResponse(rumbel_sc_dev* dev, UINT32 vf_id, const rumbel_virtchnl_op_buf* request,
                                rumbel_status_code code, const void* data, UINT16 data_len, UINT16 length) {
    // The buffer starts zeroed, so bytes that no field fills go out as zero rather than as
    // leftover stack contents. data_len must fit behind the header in a buffer of kStatsMessage
    // bytes.
    UINT8 buffer[kStatsMessage] = {};
    auto* resp = reinterpret_cast<rumbel_virtchnl_resp_buf*>(buffer);
    // The requester's cookie is returned unchanged; without it the virtual function would discard
    // the response.
    resp->iw_chnl_op_ctx = request->iw_chnl_op_ctx;
    resp->iw_chnl_buf_len = length;
    resp->iw_op_ret_code = static_cast<INT16>(code);
    if (data != nullptr)
        std::memcpy(resp->iw_chnl_buf, data, data_len);
    // The send pointer isn't tested here. rumbel_vchnl_recv_pf refuses messages while it is null,
    // before a response or a record can come about.
    return dev->vchnl_if.vchnl_send(dev, vf_id, buffer, length);
}

// Counterpart of Answer for requests finished within the receiver. A null record is allowed
// because a virtual function may send an operation before it has one.
void EndMessage(rumbel_vfdev* vf_dev) {
    if (vf_dev != nullptr)
        vf_dev->msg_count = 0;
}

// Stores the message in the record for handlers that run later. A longer message is cut to the
// size of the buffer.
void KeepMessage(rumbel_vfdev* vf_dev, const UINT8* msg, UINT16 len) {
    const size_t bytes = len < sizeof(vf_dev->vf_msg_buffer) ? len : sizeof(vf_dev->vf_msg_buffer);
    std::memcpy(&vf_dev->vf_msg_buffer, msg, bytes);
}

// A new function's record: one block, the record followed by its object
// table.
rumbel_status_code NewVfRecord(rumbel_sc_dev* dev, UINT32 vf_id, UINT32 slot, const UINT8* msg, UINT16 len,
                               const rumbel_virtchnl_op_buf* request) {
    zantor_virt_mem block = {};
    // The object table is sized for all types up front, so one allocation and one free cover both
    // the record and the table.
    const UINT32 bytes = sizeof(rumbel_vfdev) + sizeof(rumbel_hmc_obj_info) * RUMBEL_HMC_IW_MAX;
    if (rumbel_allocate_virt_mem(dev->hw, &block, bytes) != RUMBEL_SUCCESS) {
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "VF%u Unable to allocate a VF device structure.\n", vf_id);
        vchnl_pf_send_error_resp(dev, vf_id, const_cast<rumbel_virtchnl_op_buf*>(request), RUMBEL_ERR_NO_MEMORY);
        // The virtual function has already been told of the failure, so for the receiver the
        // message counts as handled.
        return RUMBEL_SUCCESS;
    }
    auto* vf_dev = static_cast<rumbel_vfdev*>(block.va);
    vf_dev->hmc_info_mem = block;
    vf_dev->pf_dev = dev;
    vf_dev->vf_id = vf_id;
    vf_dev->iw_vf_idx = static_cast<UINT16>(slot);
    // The record is born with its request in progress: the answer comes from the command's
    // completion, and until then further messages are turned away.
    vf_dev->msg_count = 1;
    // vf_dev + 1 is the first byte after the record, where the object table begins.
    vf_dev->hmc_info.hmc_obj = reinterpret_cast<rumbel_hmc_obj_info*>(vf_dev + 1);
    vf_dev->pf_hmc_initialized = FALSE;
    vf_dev->stats_initialized = FALSE;
    rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "vf_dev %p, hmc_info %p, hmc_obj %p\n", static_cast<void*>(vf_dev),
                 static_cast<void*>(&vf_dev->hmc_info), static_cast<void*>(vf_dev->hmc_info.hmc_obj));
    // The slot and the stored message must be in place before the command is issued, because its
    // completion answers from that message and, on error, clears that slot.
    dev->vf_dev[slot] = vf_dev;
    KeepMessage(vf_dev, msg, len);
    rumbel_hmc_fcn_info info = {};
    info.callback_fcn = pf_cqp_get_hmc_fcn_callback;
    info.cqp_callback_param = vf_dev;
    info.vf_id = vf_id;
    info.iw_vf_idx = static_cast<UINT16>(slot);
    info.free_fcn = FALSE;
    if (rumbel_cqp_manage_hmc_fcn_cmd(dev, &info) != RUMBEL_SUCCESS)
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "VF%u error CQP HMC Function operation.\n", vf_id);
    if (rumbel_device_init_pestat(&vf_dev->dev_pestat) != RUMBEL_SUCCESS)
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "VF%u - rumbel_device_init_pestat failed\n", vf_id);
    vf_dev->dev_pestat.ops.iw_hw_stat_init(&vf_dev->dev_pestat, static_cast<UINT8>(vf_dev->pmf_index), dev->hw, FALSE);
    vf_dev->stats_initialized = TRUE;
    return RUMBEL_SUCCESS;
}

} // namespace rumbel_virtchnl

rumbel_status_code rumbel_vchnl_vf_get_ver(rumbel_sc_dev* dev, UINT32* vchnl_ver) {
    return rumbel_virtchnl::Request(dev, RUMBEL_VCHNL_OP_GET_VER, vchnl_ver, nullptr);
}

rumbel_status_code rumbel_vchnl_vf_get_hmc_fcn(rumbel_sc_dev* dev, UINT16* hmc_fcn) {
    return rumbel_virtchnl::Request(dev, RUMBEL_VCHNL_OP_GET_HMC_FCN, hmc_fcn, nullptr);
}

rumbel_status_code rumbel_vchnl_vf_add_hmc_objs(rumbel_sc_dev* dev, rumbel_hmc_rsrc_type rsrc_type, UINT32 start_index,
                                                UINT32 rsrc_count) {
    return rumbel_virtchnl::RangeRequest(dev, RUMBEL_VCHNL_OP_ADD_HMC_OBJ_RANGE, rsrc_type, start_index, rsrc_count);
}

rumbel_status_code rumbel_vchnl_vf_del_hmc_obj(rumbel_sc_dev* dev, rumbel_hmc_rsrc_type rsrc_type, UINT32 start_index,
                                               UINT32 rsrc_count) {
    return rumbel_virtchnl::RangeRequest(dev, RUMBEL_VCHNL_OP_DEL_HMC_OBJ_RANGE, rsrc_type, start_index, rsrc_count);
}

rumbel_status_code rumbel_vchnl_vf_get_pe_stats(rumbel_sc_dev* dev, rumbel_dev_hw_stats* hw_stats) {
    return rumbel_virtchnl::Request(dev, RUMBEL_VCHNL_OP_GET_STATS, hw_stats, nullptr);
}

// Takes an incoming message on the virtual function's side. Anything that isn't the awaited
// answer, including a message too short to hold a cookie, is ignored and still reported as
// success.
rumbel_status_code rumbel_vchnl_recv_vf(rumbel_sc_dev* dev, UINT32, UINT8* msg, UINT16 len) {
    // Only an answer to the request now waiting is taken.
    rumbel_virtchnl_req* request = dev != nullptr ? dev->vchnl_waiting : nullptr;
    if (request == nullptr || msg == nullptr || len < RUMBEL_VCHNL_HEADER_BYTES ||
        rumbel_virtchnl::CookieOf(msg) != rumbel_pointer_word(request))
        return RUMBEL_SUCCESS;
    const auto* resp = reinterpret_cast<const rumbel_virtchnl_resp_buf*>(msg);
    // The code is taken before the length is looked at, so an error answer without the expected
    // payload still delivers its status to Request.
    request->ret_code = resp->iw_op_ret_code;
    // The payload is copied when its size is exactly the expected one. For GET_HMC_FCN that is the
    // header plus 2 bytes; with any other length the caller's parameter stays as it was.
    if (len == request->parm_len + RUMBEL_VCHNL_HEADER_BYTES) {
        if (request->parm_len != 0 && request->parm != nullptr)
            std::memcpy(request->parm, resp->iw_chnl_buf, request->parm_len);
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s: Got response, data size %u\n", __func__,
                     static_cast<unsigned>(request->parm_len));
    } else {
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s: error length on response, Got %u, expected %u\n", __func__,
                     static_cast<unsigned>(len), static_cast<unsigned>(request->parm_len + RUMBEL_VCHNL_HEADER_BYTES));
    }
    return RUMBEL_SUCCESS;
}

// Dispatches a virtual function's message. Version requests are answered at once, without a
// record. Other operations look up the sender's record, mark it busy through msg_count, and either
// finish here or pass the work on to a callback that clears the mark when it answers.
rumbel_status_code rumbel_vchnl_recv_pf(rumbel_sc_dev* dev, UINT32 vf_id, UINT8* msg, UINT16 len) {
    if (dev == nullptr || msg == nullptr || len == 0)
        return RUMBEL_ERR_PARAM;
    // A message shorter than its header names no operation or cookie.
    if (len < RUMBEL_VCHNL_HEADER_BYTES)
        return RUMBEL_ERR_PARAM;
    if (dev->vchnl_if.vchnl_send == nullptr)
        return RUMBEL_ERR_NOT_READY;
    auto* request = reinterpret_cast<rumbel_virtchnl_op_buf*>(msg);
    const UINT16 code = request->iw_op_code;
    if (code == RUMBEL_VCHNL_OP_GET_VER) {
        vchnl_pf_send_get_ver_resp(dev, vf_id, request);
        return RUMBEL_SUCCESS;
    }

    rumbel_vfdev* vf_dev = nullptr;
    INT32 free_slot = -1;
    // One pass finds the sender's record or, failing that, the lowest empty slot. With slot 0
    // taken by another function and slots 1 and 2 empty, free_slot becomes 1.
    for (UINT32 slot = 0; slot < RUMBEL_MAX_VF_PER_PF; ++slot) {
        rumbel_vfdev* candidate = dev->vf_dev[slot];
        if (candidate == nullptr) {
            if (free_slot < 0)
                free_slot = static_cast<INT32>(slot);
        } else if (candidate->vf_id == vf_id) {
            vf_dev = candidate;
            break;
        }
    }
    if (vf_dev != nullptr) {
        // One message per virtual function is handled at a time, since the record has room for
        // just one. A second one is dropped without a response, and the stored message stays
        // intact for the pending handler.
        if (vf_dev->msg_count != 0) {
            rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "VF%u already has a channel message in progress.\n", vf_id);
            return RUMBEL_SUCCESS;
        }
        // From here on each way through the switch must lead to the count being cleared, by
        // EndMessage here or by Answer in the worker.
        vf_dev->msg_count = 1;
    }

    switch (code) {
    case RUMBEL_VCHNL_OP_GET_HMC_FCN:
        if (vf_dev != nullptr) {
            // The function number is already known, so a repeated request is answered from the
            // record without a new command.
            vchnl_pf_send_get_hmc_fcn_resp(dev, vf_id, request, vf_dev->pmf_index);
            rumbel_virtchnl::EndMessage(vf_dev);
            return RUMBEL_SUCCESS;
        }
        if (free_slot < 0) {
            vchnl_pf_send_error_resp(dev, vf_id, request, RUMBEL_ERR_NO_MEMORY);
            return RUMBEL_SUCCESS;
        }
        return rumbel_virtchnl::NewVfRecord(dev, vf_id, static_cast<UINT32>(free_slot), msg, len, request);
    case RUMBEL_VCHNL_OP_ADD_HMC_OBJ_RANGE:
    case RUMBEL_VCHNL_OP_DEL_HMC_OBJ_RANGE:
        if (vf_dev != nullptr) {
            // The handlers read the range and the cookie from the record, so the message must be
            // stored before the worker is started.
            rumbel_virtchnl::KeepMessage(vf_dev, msg, len);
            rumbel_virtchnl_work_info work = {};
            work.callback_fcn =
                code == RUMBEL_VCHNL_OP_ADD_HMC_OBJ_RANGE ? pf_add_hmc_obj_callback : pf_del_hmc_obj_callback;
            work.worker_vf_dev = vf_dev;
            rumbel_cqp_spawn_worker(dev, &work, vf_dev->iw_vf_idx);
        }
        return RUMBEL_SUCCESS;
    case RUMBEL_VCHNL_OP_GET_STATS:
        if (vf_dev != nullptr) {
            rumbel_dev_hw_stats stats = {};
            zantor_acquire_spinlock_vorl(&dev->dev_pestat.stats_lock);
            vf_dev->dev_pestat.ops.iw_hw_stat_read_all(&vf_dev->dev_pestat, &stats);
            zantor_release_spinlock_vorl(&dev->dev_pestat.stats_lock);
            // The length sent is the header plus the whole statistics structure, which matches the
            // parm_len in the request table, so the receiving side accepts the payload.
            const rumbel_status_code status = rumbel_virtchnl::SendResponse(
                dev, vf_id, request, RUMBEL_SUCCESS, &stats, sizeof(stats), rumbel_virtchnl::kStatsMessage);
            if (status != RUMBEL_SUCCESS)
                rumbel_debug(dev, RUMBEL_DEBUG_VIRT,
                             "%s: vchnl_pf_send_get_pe_stats_resp: virt channel send failed 0x%x\n", __func__,
                             static_cast<unsigned>(status));
            rumbel_virtchnl::EndMessage(vf_dev);
        }
        return RUMBEL_SUCCESS;
    default:
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s: rumbel_vchnl_recv_pf: Invalid OpCode 0x%x\n", __func__, code);
        // An unknown operation is still answered, so that the sender's wait ends with a status.
        vchnl_pf_send_error_resp(dev, vf_id, request, RUMBEL_ERR_NOT_IMPLEMENTED);
        rumbel_virtchnl::EndMessage(vf_dev);
        return RUMBEL_SUCCESS;
    }
}

void vchnl_pf_send_get_ver_resp(rumbel_sc_dev* dev, UINT32 vf_id, rumbel_virtchnl_op_buf* vchnl_msg) {
    const UINT32 version = RUMBEL_VCHNL_CHNL_VER_V0;
    // The payload is the 4-byte version, the size the GET_VER row of the request table expects.
    const rumbel_status_code status = rumbel_virtchnl::SendResponse(
        dev, vf_id, vchnl_msg, RUMBEL_SUCCESS, &version, sizeof(version), RUMBEL_VCHNL_HEADER_BYTES + sizeof(version));
    if (status != RUMBEL_SUCCESS)
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s: vchnl_pf_send_get_ver_resp: virt channel send failed 0x%x\n",
                     __func__, static_cast<unsigned>(status));
}

// Called from the receiver when the record already exists and from the command's completion when
// it is new. The 2-byte payload matches the GET_HMC_FCN row of the request table.
void vchnl_pf_send_get_hmc_fcn_resp(rumbel_sc_dev* dev, UINT32 vf_id, rumbel_virtchnl_op_buf* vchnl_msg,
                                    UINT16 hmc_fcn) {
    const rumbel_status_code status = rumbel_virtchnl::SendResponse(
        dev, vf_id, vchnl_msg, RUMBEL_SUCCESS, &hmc_fcn, sizeof(hmc_fcn), RUMBEL_VCHNL_HEADER_BYTES + sizeof(hmc_fcn));
    if (status != RUMBEL_SUCCESS)
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s: vchnl_send_get_hmc_fcn_resp: virt channel send failed 0x%x\n",
                     __func__, static_cast<unsigned>(status));
}

// Sends a bare status without payload. Despite its name it also reports success: the add and
// delete handlers send their result through it whatever the status is.
void vchnl_pf_send_error_resp(rumbel_sc_dev* dev, UINT32 vf_id, rumbel_virtchnl_op_buf* vchnl_msg,
                              rumbel_status_code op_ret_code) {
    const rumbel_status_code status = rumbel_virtchnl::SendResponse(dev, vf_id, vchnl_msg, op_ret_code, nullptr, 0,
                                                                    rumbel_virtchnl::kStatusOnlyResponse);
    if (status != RUMBEL_SUCCESS)
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "%s: vchnl_send_unsupported_resp: virt channel send failed 0x%x\n",
                     __func__, static_cast<unsigned>(status));
}
