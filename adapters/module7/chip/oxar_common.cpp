// The newest family's chip layer: bring-up self-check and identification,
// reset requests and the admin-command wrappers.
#include "oxar_common.h"

#include <cstddef>
#include <cstring>

namespace oxar_common_local {

// ORs into the flags already in the descriptor, so what oxar_fill_default_direct_cmd_desc set
// there survives. The large-buffer flag joins in above 512 bytes: a size of 512 goes without it,
// 513 gets it.
void SetBufferFlags(oxar_aq_desc* desc, UINT16 flags, UINT32 size) {
    desc->flags = static_cast<UINT16>(desc->flags | flags | (size > 512 ? OXAR_AQ_FLAG_LB : 0));
}

// Offsets in these helpers count from the start of the descriptor, whose parameter area begins at
// byte 16: offset 16 is raw[0] and offset 20 is raw[4]. Nothing checks the range, and an offset
// below 16 would wrap around as unsigned.
UINT8 Param8(const oxar_aq_desc& desc, unsigned offset) { return desc.params.raw[offset - 16]; }
UINT16 Param16(const oxar_aq_desc& desc, unsigned offset) {
    UINT16 value = 0;
    // Copied bytewise because a parameter may sit at an offset the compiler could not assume
    // aligned; the value keeps the host's byte order.
    memcpy(&value, &desc.params.raw[offset - 16], sizeof(value));
    return value;
}
UINT32 Param32(const oxar_aq_desc& desc, unsigned offset) {
    UINT32 value = 0;
    memcpy(&value, &desc.params.raw[offset - 16], sizeof(value));
    return value;
}
void Put8(oxar_aq_desc& desc, unsigned offset, UINT8 value) { desc.params.raw[offset - 16] = value; }
void Put16(oxar_aq_desc& desc, unsigned offset, UINT16 value) {
    memcpy(&desc.params.raw[offset - 16], &value, sizeof(value));
}
void Put32(oxar_aq_desc& desc, unsigned offset, UINT32 value) {
    memcpy(&desc.params.raw[offset - 16], &value, sizeof(value));
}

// The descriptor goes by pointer because the answer comes back in it: callers read their results
// with the Param helpers from the same descriptor after this returns. They do so after success,
// apart from oxar_aq_request_resource, which also reads it when the resource is busy.
oxar_status_code Send(oxar_hw* hw, oxar_aq_desc* desc, void* buf, UINT16 size, oxar_sq_cmd_details* details) {
    return oxar_sq_send_command(hw, &hw->adminq, desc, buf, size, details);
}

// The three NVM commands share their parameters: command flags (16, bit 0
// last command), module pointer (17), byte length (18), byte offset (20,
// 24 bits).
oxar_status_code NvmCommand(oxar_hw* hw, UINT16 opcode, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                            BOOLEAN last_command, oxar_sq_cmd_details* details) {
    // The offset field has 24 bits, so 0xFFFFFF is the last offset accepted. A larger one is
    // refused here, as masking would quietly turn 0x1000000 into offset 0.
    if (offset > 0xFFFFFFu)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    Put8(desc, 16, last_command ? 1u : 0u);
    Put8(desc, 17, module_pointer);
    Put16(desc, 18, length);
    Put32(desc, 20, offset & 0xFFFFFFu);
    // The direction decides the flags: a read has the device fill the buffer, an update adds the
    // RD flag because the buffer carries data to the device, and an erase has no buffer and gets
    // neither. A length of 600 on a read or update also brings the large-buffer flag.
    if (opcode == oxar_aqc_opc_nvm_read)
        SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, length);
    else if (opcode == oxar_aqc_opc_nvm_update)
        SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD, length);
    // An erase still states its byte length in the parameters at 18, but sends a buffer size of 0
    // since no data travels with it.
    return Send(hw, &desc, data, opcode == oxar_aqc_opc_nvm_erase ? 0 : length, details);
}

} // namespace oxar_common_local

// Decided from the device id alone, so the answer does not depend on oxar_set_mac_type having run.
BOOLEAN oxar_is_vf(const oxar_hw* hw) { return hw->device_id == 0xF0A6 ? TRUE : FALSE; }

// Sorts the device by its PCI ids. A foreign vendor id yields the error and leaves mac_type as it
// was, so the closing debug line then prints the earlier value. is_fpga is set for the two listed
// ids and not cleared for the others.
oxar_status_code oxar_set_mac_type(oxar_hw* hw) {
    oxar_debug(hw, 1, "oxar_set_mac_type\n");
    oxar_status_code status = OXAR_SUCCESS;
    if (hw->vendor_id == 0x8086) {
        if (hw->device_id == 0xF0A5 || hw->device_id == 0xF0A6) {
            hw->mac_type = OXAR_MAC_FPGA;
            hw->is_fpga = TRUE;
        } else {
            hw->mac_type = OXAR_MAC_GENERIC;
        }
    } else {
        status = OXAR_ERR_DEVICE_NOT_SUPPORTED;
    }
    oxar_debug(hw, 2, "oxar_set_mac_type found mac: %d, returns: %d\n", hw->mac_type, status);
    return status;
}

// Runs in a fixed order: the memory and lock self-check, identification by PCI ids, the port and
// function numbers from registers, and last the NVM setup, whose status becomes the result. The
// first step that fails ends the bring-up with its own status.
oxar_status_code oxar_init_hw(oxar_hw* hw) {
    oxar_debug(hw, 1, "oxar_init_hw");
    // The DMA and copy services answer before anything relies on them.
    oxar_dma_mem probe{};
    // A failed DMA allocation is reported as a reset failure, while a failed pool allocation
    // further down gives OXAR_ERR_NO_MEMORY, so the status tells the two apart.
    if (oxar_alloc_dma_mem_vorl(hw, &probe, 4096, 0) == nullptr)
        return OXAR_ERR_RESET_FAILED;
    oxar_free_dma_mem_vorl(hw, &probe);
    // Takes the lock through its whole life once. test_lock is destroyed again here, so nothing
    // may use it afterwards without a new init.
    oxar_init_lock_vorl(&hw->test_lock);
    oxar_acquire_lock_vorl(&hw->test_lock);
    oxar_release_lock_vorl(&hw->test_lock);
    oxar_destroy_lock_vorl(&hw->test_lock);
    void* first = HUX_ALLOC(4096);
    void* second = HUX_ALLOC(8192);
    // The two results are tested together, so that when one allocation succeeded and the other
    // failed, the successful one is given back before returning.
    if (first == nullptr || second == nullptr) {
        HUX_FREE(first);
        HUX_FREE(second);
        return OXAR_ERR_NO_MEMORY;
    }
    // The source is filled before the copy so that the copy reads initialised memory. The calls
    // are merely exercised: the copied bytes are not compared, and the upper half of the 8192-byte
    // block stays unwritten.
    oxar_memset_vorl(first, 0xFF, 4096, OXAR_DMA_MEM);
    oxar_memcpy_vorl(second, first, 4096, OXAR_DMA_TO_DMA);
    HUX_FREE(first);
    HUX_FREE(second);
    // Identification comes before the register reads below, so a device of another vendor is
    // turned away without its registers being read here.
    const oxar_status_code status = oxar_set_mac_type(hw);
    if (status != OXAR_SUCCESS)
        return status;
    // The low three bits are kept, giving a port number from 0 to 7; the function number on the
    // next line is cut the same way.
    hw->port_info.logical_port = static_cast<UINT8>(oxar_rd32(hw, 0x1C0480) & 0x7u);
    hw->pf_id = static_cast<UINT8>(oxar_rd32(hw, 0x9E880) & 0x7u);
    return oxar_init_nvm(hw);
}

// A PF reset is carried out and waited for by oxar_pf_reset. The other three kinds are just
// requested: success means that the request bit was written, not that the reset has finished, so
// the caller has to wait for the device itself.
oxar_status_code oxar_reset(oxar_hw* hw, INT32 request) {
    UINT32 bit = 0;
    switch (request) {
    case OXAR_RESET_PFR:
        return oxar_pf_reset(hw);
    case OXAR_RESET_CORER:
        bit = 1;
        oxar_debug(hw, 0x40, "%s: CoreR requested\n", "oxar_reset");
        break;
    case OXAR_RESET_GLOBR:
        bit = 2;
        oxar_debug(hw, 0x40, "%s: GlobalR requested\n", "oxar_reset");
        break;
    case OXAR_RESET_EMPR:
        bit = 4;
        oxar_debug(hw, 0x40, "%s: EMP Reset requested\n", "oxar_reset");
        break;
    // An unknown request leaves before the register write, so no reset can be triggered by a stray
    // value.
    default:
        oxar_debug(hw, 0x40, "%s: Unknown RESET type requested\n", "oxar_reset");
        return OXAR_ERR_OUT_OF_RANGE;
    }
    // Read, OR and write back, so the register's other bits keep their values. The read that
    // follows has its result thrown away: a PCI read makes the posted write reach the device
    // before this function returns.
    oxar_wr32(hw, 0xB8190, oxar_rd32(hw, 0xB8190) | bit);
    (void)oxar_rd32(hw, 0xB612C);
    return OXAR_SUCCESS;
}

// Works in three stages: wait out a global reset in progress, wait until the core and global
// modules report ready, then reset this function and wait for that to end. Running out of time in
// any of the three returns OXAR_ERR_RESET_FAILED. The function sleeps between polls, for seconds
// in the worst case.
oxar_status_code oxar_pf_reset(oxar_hw* hw) {
    // A global reset under way gets the delay field's count of 100 ms
    // waits, each after a read that found it busy; the budget spent, it has
    // not ended (a delay of 0 gives it none).
    const UINT32 delay = oxar_rd32(hw, 0xB8180) & 0x3Fu;
    UINT32 waited = 0;
    // With a delay field of 3 and a device that stays busy, the status is read three times, 300 ms
    // pass and the error is returned without a fourth read. A field of 0 enters the loop by the
    // first condition and fails at once, with no status read. The largest field, 63, allows 6.3
    // seconds.
    while (delay == 0 || (oxar_rd32(hw, 0xB8188) & 0x3u) != 0) {
        if (delay != 0) {
            oxar_msec_delay(100);
            ++waited;
        }
        if (waited >= delay) {
            oxar_debug(hw, 2, "Global reset polling failed to complete.\n");
            return OXAR_ERR_RESET_FAILED;
        }
    }
    UINT32 polls = 0;
    UINT32 ready = 0;
    // Both bits of 0x18 have to be set in the same read. Up to 200 polls 10 ms apart give about 2
    // seconds; the last value is kept outside the loop because the check after it and the timeout
    // message use it.
    for (; polls < 200; ++polls) {
        ready = oxar_rd32(hw, 0xB6008);
        if ((ready & 0x18u) == 0x18u)
            break;
        oxar_msec_delay(10);
    }
    if ((ready & 0x18u) != 0x18u) {
        oxar_debug(hw, 2, "Wait for FW Reset complete timed out.  GLNVM_ULD = 0x%x\n", ready);
        return OXAR_ERR_RESET_FAILED;
    }
    oxar_debug(hw, 2, "Core and Global modules ready. %d\n", static_cast<int>(polls));
    // A wait above zero means that a global reset has just ended. It covered this function too, so
    // a separate PF reset would be redundant.
    if (waited > 0)
        return OXAR_SUCCESS;
    // Setting bit 0 starts the reset, with the other bits written back unchanged. The bit reading
    // as 0 again is the sign of completion, awaited for about 200 ms in 1 ms steps.
    oxar_wr32(hw, 0x91800, oxar_rd32(hw, 0x91800) | 1u);
    for (UINT32 i = 0; i < 200; ++i) {
        if ((oxar_rd32(hw, 0x91800) & 1u) == 0)
            return OXAR_SUCCESS;
        oxar_msec_delay(1);
    }
    oxar_debug(hw, 2, "PF reset polling failed to complete.\n");
    return OXAR_ERR_RESET_FAILED;
}

oxar_status_code oxar_aq_get_fw_version(oxar_hw* hw, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_get_version);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, details);
    // The version fields in hw change only on success; after a failed command they keep what they
    // held before. The build number takes the four bytes from 20, while the version numbers are
    // single bytes.
    if (status == OXAR_SUCCESS) {
        hw->fw_build = Param32(desc, 20);
        hw->fw_maj_ver = Param8(desc, 25);
        hw->fw_min_ver = Param8(desc, 26);
        hw->api_maj_ver = Param8(desc, 29);
        hw->api_min_ver = Param8(desc, 30);
    }
    return status;
}

oxar_status_code oxar_aq_send_driver_version(oxar_hw* hw, const oxar_driver_version* dv, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (dv == nullptr)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_driver_version);
    desc.flags |= OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD;
    Put8(desc, 16, dv->major_version);
    Put8(desc, 17, dv->minor_version);
    Put8(desc, 18, dv->build_version);
    Put8(desc, 19, dv->subbuild_version);
    UINT16 length = 0;
    // The length sent stops at the first zero, at the first byte not below 0x80, or at the end of
    // the array, and the terminator is not counted: "1.2" gives 3. An array with no zero in it is
    // therefore not overrun.
    while (length < sizeof(dv->driver_string) && dv->driver_string[length] != 0 && dv->driver_string[length] < 0x80)
        ++length;
    // The text is copied because dv is const while Send takes a writable buffer. The whole 32
    // bytes are copied, and length limits how many of them go out.
    UINT8 text[32];
    memcpy(text, dv->driver_string, sizeof(text));
    return Send(hw, &desc, text, length, details);
}

oxar_status_code oxar_aq_queue_shutdown(oxar_hw* hw, BOOLEAN unloading) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_queue_shutdown);
    Put32(desc, 16, unloading ? 2u : 0u);
    return Send(hw, &desc, nullptr, 0, nullptr);
}

oxar_status_code oxar_aq_request_resource(oxar_hw* hw, UINT16 resource, UINT16 access, UINT8 sdp_number,
                                          UINT64* timeout, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_debug(hw, 1, "oxar_aq_request_resource");
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_request_resource);
    Put16(desc, 16, resource);
    Put16(desc, 18, access);
    Put32(desc, 24, sdp_number);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, details);
    // The timeout is also filled in when the resource is busy, where the status is an error, so a
    // caller can learn how long to wait before asking again. sq_last_status is read after Send
    // because it belongs to the command just sent. On other failures *timeout keeps its old value,
    // and the value passed in is not sent to the device.
    if ((status == OXAR_SUCCESS || hw->adminq.sq_last_status == OXAR_AQ_RC_EBUSY) && timeout != nullptr)
        *timeout = Param32(desc, 20);
    return status;
}

// The resource and sdp_number take the same places, 16 and 24, as in oxar_aq_request_resource, so
// a release must name the same pair as the request it ends.
oxar_status_code oxar_aq_release_resource(oxar_hw* hw, UINT16 resource, UINT8 sdp_number,
                                          oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_release_resource);
    Put16(desc, 16, resource);
    Put32(desc, 24, sdp_number);
    return Send(hw, &desc, nullptr, 0, details);
}

// Sends one of the two list commands, then hands the answer to oxar_parse_discover_capabilities,
// which stores it in hw. On failure neither *data_size nor the stored capabilities change.
oxar_status_code oxar_aq_discover_capabilities(oxar_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                               UINT16 opcode, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (opcode != oxar_aqc_opc_list_func_caps && opcode != oxar_aqc_opc_list_dev_caps)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, buff_size);
    const oxar_status_code status = Send(hw, &desc, buff, buff_size, details);
    if (status != OXAR_SUCCESS)
        return status;
    if (data_size != nullptr)
        *data_size = desc.datalen;
    // At most the elements the answer's data and the caller's buffer hold.
    UINT32 count = Param32(desc, 20);
    // An element takes 32 bytes, and a partial one at the end is dropped. With 1000 bytes of
    // answer in a 4096-byte buffer the room is 31 elements, so a reported count of 40 is cut to 31
    // and the parser stays within the data.
    const UINT32 room = (desc.datalen < buff_size ? desc.datalen : buff_size) / 32u;
    if (count > room)
        count = room;
    oxar_parse_discover_capabilities(hw, buff, count, opcode);
    return status;
}

oxar_status_code oxar_aq_manage_mac_read(oxar_hw* hw, void* buff, UINT16 size, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    // The answer is 24 bytes: a smaller buffer cannot hold the addresses.
    if (buff == nullptr || size < 24)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_manage_mac_read);
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, size);
    const oxar_status_code status = Send(hw, &desc, buff, size, details);
    if (status != OXAR_SUCCESS)
        return status;
    const UINT16 flags = Param16(desc, 16);
    const auto* bytes = static_cast<const UINT8*>(buff);
    // An address is copied only when the answer's flag for it is set; otherwise hw keeps the
    // previous one. The answer holds four 6-byte slots, so the last starts at 18 and ends at the
    // 24 bytes checked above. The second slot, at 6, is logged as valid but not stored.
    if ((flags & 0x10) != 0)
        memcpy(hw->port_info.lan_addr, bytes, 6);
    if ((flags & 0x20) != 0)
        oxar_debug(hw, 2, "%s: Manage MAC read: SAN Address valid\n", "oxar_aq_manage_mac_read");
    if ((flags & 0x40) != 0)
        memcpy(hw->port_info.port_addr, bytes + 12, 6);
    if ((flags & 0x80) != 0)
        memcpy(hw->port_info.wol_addr, bytes + 18, 6);
    return status;
}

oxar_status_code oxar_aq_read_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                  BOOLEAN last_command, oxar_sq_cmd_details* details) {
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_aq_read_nvm");
    return oxar_common_local::NvmCommand(hw, oxar_aqc_opc_nvm_read, module_pointer, offset, length, data, last_command,
                                         details);
}

oxar_status_code oxar_aq_erase_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length,
                                   BOOLEAN last_command, oxar_sq_cmd_details* details) {
    // There is no data for an erase, hence the null pointer; the length still tells the device how
    // much to erase.
    return oxar_common_local::NvmCommand(hw, oxar_aqc_opc_nvm_erase, module_pointer, offset, length, nullptr,
                                         last_command, details);
}

oxar_status_code oxar_aq_update_nvm(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                    BOOLEAN last_command, oxar_sq_cmd_details* details) {
    return oxar_common_local::NvmCommand(hw, oxar_aqc_opc_nvm_update, module_pointer, offset, length, data,
                                         last_command, details);
}

// Turns the list of 32-byte elements into fields of hw. The buffer must hold cap_count whole
// elements, which oxar_aq_discover_capabilities ensures by trimming the count. Nothing is cleared
// first: a capability absent from the list leaves its field as it was, and an unknown id is
// skipped.
void oxar_parse_discover_capabilities(oxar_hw* hw, const void* buff, UINT32 cap_count, UINT16 opcode) {
    if (buff == nullptr)
        return;
    const bool device = opcode == oxar_aqc_opc_list_dev_caps;
    if (!device && opcode != oxar_aqc_opc_list_func_caps)
        return;
    // Other opcodes have already returned, so "not device" means the function list. Shared fields
    // go to the common part of the chosen set, while some ids below also fill fields that exist
    // for just one of the two lists.
    oxar_hw_common_capabilities* caps = device ? &hw->dev_caps.common_cap : &hw->func_caps.common_cap;
    const auto* bytes = static_cast<const UINT8*>(buff);
    for (UINT32 i = 0; i < cap_count; ++i) {
        const UINT8* element = bytes + 32u * i;
        UINT16 id = 0;
        UINT32 n = 0, l = 0, p = 0;
        // An element has its id in bytes 0 and 1 and three 32-bit values at 4, 8 and 12; the
        // remaining bytes are not read. They are copied out because the buffer comes as untyped
        // memory with no promised alignment.
        memcpy(&id, element, 2);
        memcpy(&n, element + 4, 4);
        memcpy(&l, element + 8, 4);
        memcpy(&p, element + 12, 4);
        switch (id) {
        case 0x01:
            caps->switching_mode = n;
            oxar_debug(hw, 2, "HW Capability: Switch mode = %d\n", n);
            break;
        case 0x02:
            caps->mgmt_mode = n;
            caps->mgmt_protocols_mctp = l;
            oxar_debug(hw, 2, "HW Capability: Manageability Mode = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: Mgmt supported proto = %d\n", l);
            break;
        case 0x04:
            caps->os2bmc = n;
            oxar_debug(hw, 2, "HW Capability: OS2BMC = %d\n", n);
            break;
        case 0x05:
            caps->valid_functions = n;
            oxar_debug(hw, 2, "HW Capability: Valid Functions = %d\n", n);
            break;
        case 0x08:
            // The low three bits of the third value are separate switches: a value of 5 turns on
            // apm_wol_support and proxy_support and leaves acpi_prog_method off.
            caps->apm_wol_support = (p & 1u) != 0;
            caps->acpi_prog_method = (p & 2u) != 0;
            caps->proxy_support = (p & 4u) != 0;
            caps->num_wol_proxy_filters = n;
            caps->wol_proxy_vsi_seid = l;
            oxar_debug(hw, 2, "HW Capability: WOL proxy filters = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: WOL proxy VSI seid = %d\n", l);
            break;
        case 0x12:
            // Flags of this kind are true for exactly 1; a value of 2 counts as not supported,
            // rather than as any nonzero value being true.
            caps->sr_iov_1_1 = n == 1;
            oxar_debug(hw, 2, "HW Capability: SR-IOV = %d\n", caps->sr_iov_1_1);
            break;
        case 0x13:
            // The same id means different things in the two lists: the device list gives one
            // total, while the function list gives this function's share and the id its range
            // starts at.
            if (device) {
                hw->dev_caps.num_vfs_exposed = n;
                oxar_debug(hw, 2, "HW Capability: VFs exposed = %d\n", n);
            } else {
                hw->func_caps.num_allocated_vfs = n;
                hw->func_caps.vf_base_id = l;
                oxar_debug(hw, 2, "HW Capability: VFs allocated = %d\n", n);
                oxar_debug(hw, 2, "HW Capability: VF base_id = %d\n", l);
            }
            break;
        case 0x14:
            caps->vmdq = n == 1;
            oxar_debug(hw, 2, "HW Capability: VMDQ = %d\n", caps->vmdq);
            break;
        case 0x15:
            caps->evb_802_1_qbg = n == 1;
            oxar_debug(hw, 2, "HW Capability: 802.1Qbg = %d\n", n);
            break;
        case 0x16:
            caps->evb_802_1_qbh = n == 1;
            oxar_debug(hw, 2, "HW Capability: 802.1Qbh = %d\n", n);
            break;
        case 0x17:
            if (device) {
                hw->dev_caps.num_vsi_allocated_to_host = n;
                oxar_debug(hw, 2, "HW Capability: Dev.VSI cnt = %d\n", n);
            } else {
                hw->func_caps.guaranteed_num_vsi = n;
                oxar_debug(hw, 2, "HW Capability: Func.VSI cnt = %d\n", n);
            }
            break;
        case 0x18:
            caps->dcb = n == 1;
            caps->active_tc_bitmap = l;
            caps->maxtc = p;
            oxar_debug(hw, 2, "HW Capability: DCB = %d\n", caps->dcb);
            oxar_debug(hw, 2, "HW Capability: Active TC bitmap = %d\n", l);
            oxar_debug(hw, 2, "HW Capability: TC Max = %d\n", p);
            break;
        case 0x22:
            caps->iscsi = n == 1;
            oxar_debug(hw, 2, "HW Capability: iSCSI = %d\n", caps->iscsi);
            break;
        case 0x40:
            caps->rss_table_size = n;
            caps->rss_table_entry_width = l;
            oxar_debug(hw, 2, "HW Capability: RSS table size = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: RSS table width = %d\n", l);
            break;
        case 0x41:
            caps->num_rx_q = n;
            // The first queue id comes from the third value, not the second; the transmit case
            // below does the same.
            caps->rx_q_first_id = p;
            oxar_debug(hw, 2, "HW Capability: Num Rx Qs = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: Rx first queue ID = %d\n", p);
            break;
        case 0x42:
            caps->num_tx_q = n;
            caps->tx_q_first_id = p;
            oxar_debug(hw, 2, "HW Capability: Num Tx Qs = %d\n", n);
            oxar_debug(hw, 2, "HW Capability: Tx first queue ID = %d\n", p);
            break;
        case 0x43:
            caps->num_msix_vectors = n;
            oxar_debug(hw, 2, "HW Capability: MSIX vector count = %d\n", n);
            break;
        case 0x44:
            caps->num_msix_vectors_vf = n;
            oxar_debug(hw, 2, "HW Capability: MSIX VF vector count = %d\n", n);
            break;
        case 0x45:
            // The device list gives a single filter count, whereas the function list splits it
            // into a guaranteed number and a best-effort number taken from the second value.
            if (device) {
                hw->dev_caps.num_flow_director_filters = n;
                oxar_debug(hw, 2, "HW Capability: Dev.fd_filters =%d\n", n);
            } else {
                hw->func_caps.fd_filters_guaranteed = n;
                hw->func_caps.fd_filters_best_effort = l;
                oxar_debug(hw, 2, "HW:func.fd_filters guaranteed= %d\n", n);
                oxar_debug(hw, 2, "HW:func.fd_filters best effort=%d\n", l);
            }
            break;
        case 0x46:
            caps->ieee_1588 = n == 1;
            oxar_debug(hw, 2, "HW Capability: IEEE 1588 = %d\n", caps->ieee_1588);
            break;
        case 0x47:
            caps->max_mtu = n;
            if (device)
                oxar_debug(hw, 2, "HW Capability: Dev.MaxMTU = %d\n", n);
            else
                oxar_debug(hw, 2, "HW Capability: func.MaxMTU = %d\n", n);
            break;
        case 0x51:
            caps->iwarp = n == 1;
            oxar_debug(hw, 2, "HW Capability: iWARP = %d\n", caps->iwarp);
            break;
        case 0x61:
            // The third value is the pin number and indexes the array, so pins above 11 are logged
            // but not stored. Pins are only ever switched to TRUE here: one missing from a later
            // list stays set.
            if (p <= 11)
                caps->led[p] = TRUE;
            oxar_debug(hw, 2, "HW Capability: LED - PIN %d\n", p);
            break;
        case 0x62:
            // Same scheme as the LED pins, with 7 as the highest index stored.
            if (p <= 7)
                caps->sdp[p] = TRUE;
            oxar_debug(hw, 2, "HW Capability: SDP - PIN %d\n", p);
            break;
        case 0x63:
            // Mode and port are stored only when the first value is 1. The debug lines print the
            // reported values either way, so the log can show numbers that caps does not hold.
            if (n == 1) {
                caps->mdio_mode = l;
                caps->mdio_port = p;
            }
            oxar_debug(hw, 2, "HW Capability: MDIO port mode = %d\n", l);
            oxar_debug(hw, 2, "HW Capability: MDIO port number = %d\n", p);
            break;
        case 0x64:
            // The second value is the high half and the first the low half: l = 1 and n = 2 give
            // 0x100000002. The cast has to come before the shift, as shifting a 32-bit value by 32
            // is undefined.
            caps->wr_csr_prot = static_cast<UINT64>(l) << 32 | n;
            oxar_debug(hw, 2, "HW Capability: wr_csr_prot = 0x%llX\n",
                       static_cast<unsigned long long>(caps->wr_csr_prot));
            break;
        case 0x70:
            caps->egress_inline_ipsec = n == 1;
            caps->egress_target_select = l;
            oxar_debug(hw, 2, "HW Capability: EGRESS inline_ipsec= %d\n", caps->egress_inline_ipsec);
            oxar_debug(hw, 2, "HW Capability: EGRESS target select = %d\n", l);
            break;
        case 0x71:
            caps->ingress_inline_ipsec = n == 1;
            caps->ingress_target_select = l;
            oxar_debug(hw, 2, "HW Capability: INGRESS inline_ipsec= %d\n", caps->ingress_inline_ipsec);
            oxar_debug(hw, 2, "HW Capability: INGRESS target select = %d\n", l);
            break;
        case 0xF2:
            caps->mgmt_cem = n == 1;
            oxar_debug(hw, 2, "HW Capability: CEM = %d\n", caps->mgmt_cem);
            break;
        default:
            break;
        }
    }
}

oxar_status_code oxar_aq_manage_mac_write(oxar_hw* hw, void* buff, UINT16 size, const UINT8* mac_addr, UINT16 flags,
                                          oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (mac_addr == nullptr)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_manage_mac_write);
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, size);
    // Only the top two bits of the caller's flags are passed on; the rest are dropped without an
    // error.
    Put16(desc, 16, static_cast<UINT16>(flags & 0xC000u));
    // The address is packed with its first byte as the most significant: 02:11:22:33:44:55 becomes
    // 0x0211 here and 0x22334455 in the next parameter. The casts there keep the shift by 24 out
    // of the sign bit of an int.
    Put16(desc, 18, static_cast<UINT16>(mac_addr[0] << 8 | mac_addr[1]));
    Put32(desc, 20,
          static_cast<UINT32>(mac_addr[2]) << 24 | static_cast<UINT32>(mac_addr[3]) << 16 |
              static_cast<UINT32>(mac_addr[4]) << 8 | mac_addr[5]);
    return Send(hw, &desc, buff, size, details);
}

oxar_status_code oxar_aq_set_port_parameters(oxar_hw* hw, UINT16 bad_frame_vsi, BOOLEAN save_bad_pac,
                                             BOOLEAN pad_short_pac, BOOLEAN double_vlan, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_set_port_params);
    // The three options are independent bits of one word: saving bad packets together with double
    // VLAN gives 1 + 4 = 5.
    Put16(desc, 16,
          static_cast<UINT16>((save_bad_pac ? 1u : 0u) | (pad_short_pac ? 2u : 0u) | (double_vlan ? 4u : 0u)));
    Put16(desc, 18, bad_frame_vsi);
    return Send(hw, &desc, nullptr, 0, details);
}

oxar_status_code oxar_aq_alloc_free_resource(oxar_hw* hw, UINT16 num_entries,
                                             oxar_aqc_alloc_free_resource_data_elem* buf, UINT16 buf_size,
                                             UINT16 opcode, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_aq_alloc_free_resource");
    if (buf == nullptr || buf_size < num_entries * 2u)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    // The RD flag is set for both directions of use because the device must read the request from
    // the buffer in either case. An allocation's answer comes back in the same buffer, which is
    // where OneResource picks it up.
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD, buf_size);
    Put16(desc, 16, num_entries);
    return Send(hw, &desc, buf, buf_size, details);
}

namespace oxar_common_local {

// Allocates or frees a single resource of the given type. element works both ways: a free reads
// the id to give back from it, an allocation writes the new id to it, and only on success. The
// request buffer is released whether or not the command worked.
oxar_status_code OneResource(oxar_hw* hw, UINT16 opcode, UINT16 type, UINT16* element) {
    auto* buf =
        static_cast<oxar_aqc_alloc_free_resource_data_elem*>(HUX_ALLOC(sizeof(oxar_aqc_alloc_free_resource_data_elem)));
    if (buf == nullptr)
        return OXAR_ERR_NO_MEMORY;
    buf->resource_type = type;
    buf->num_elements = 1;
    buf->element = opcode == oxar_aqc_opc_free_res ? *element : 0;
    const oxar_status_code status = oxar_aq_alloc_free_resource(hw, 1, buf, sizeof(*buf), opcode, nullptr);
    if (status == OXAR_SUCCESS && opcode == oxar_aqc_opc_alloc_res)
        *element = buf->element;
    HUX_FREE(buf);
    return status;
}

} // namespace oxar_common_local

oxar_status_code oxar_alloc_switch(oxar_hw* hw, BOOLEAN with_stats, UINT16* switch_id, UINT16* counter_id) {
    using namespace oxar_common_local;
    // The pointers are checked before anything is allocated, so a bad call takes no resource.
    // counter_id may be null only without with_stats, and in that case it is not touched.
    if (switch_id == nullptr || (with_stats && counter_id == nullptr))
        return OXAR_ERR_PARAM;
    oxar_status_code status = OneResource(hw, oxar_aqc_opc_alloc_res, 7, switch_id);
    // The counter is requested only once the switch id has been granted.
    if (status == OXAR_SUCCESS && with_stats)
        status = OneResource(hw, oxar_aqc_opc_alloc_res, 0, counter_id);
    return status;
}

oxar_status_code oxar_free_switch(oxar_hw* hw, UINT16 switch_id, UINT16 counter_id) {
    using namespace oxar_common_local;
    // A failure here is logged and does not stop the counter from being freed; the status returned
    // is that of the counter alone.
    if (OneResource(hw, oxar_aqc_opc_free_res, 7, &switch_id) != OXAR_SUCCESS)
        oxar_debug(hw, 2, "%s: Switch id resource could not be freed\n", "oxar_free_switch");
    const oxar_status_code status = OneResource(hw, oxar_aqc_opc_free_res, 0, &counter_id);
    if (status != OXAR_SUCCESS)
        oxar_debug(hw, 2, "%s: VEB counter resource could not be freed\n", "oxar_free_switch");
    return status;
}

namespace oxar_common_local {

// Common body of the four VSI commands. The caller chooses the opcode, the flags and whether the
// word at 18 is written; the context supplies the number and the data buffer and receives the
// answer. On failure the context's number and counts are left alone.
oxar_status_code VsiCommand(oxar_hw* hw, UINT16 opcode, oxar_vsi_ctx* ctx, UINT16 flags, bool pool,
                            oxar_sq_cmd_details* details, UINT16 word18, bool word18_set) {
    if (ctx == nullptr)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    desc.flags |= flags;
    // Bit 15 marks the number as one the caller has chosen: VSI 5 is sent as 0x8005. With pool set
    // the mark is left off, which oxar_aq_add_vsi uses when the context asks for an allocation
    // from the pool.
    Put16(desc, 16, pool ? ctx->vsi_num : static_cast<UINT16>(ctx->vsi_num | 0x8000u));
    if (opcode == oxar_aqc_opc_add_vsi) {
        Put8(desc, 20, static_cast<UINT8>(ctx->vf_num));
        Put16(desc, 22, ctx->flags);
    }
    if (word18_set)
        Put16(desc, 18, word18);
    const oxar_status_code status = Send(hw, &desc, ctx->info, sizeof(ctx->info), details);
    if (status == OXAR_SUCCESS) {
        // The low 11 bits are the number, so 0x8005 in the answer is stored as 5. Without the mask
        // the mark bit would stay in the context's number.
        ctx->vsi_num = static_cast<UINT16>(Param16(desc, 16) & 0x7FFu);
        ctx->vsis_allocd = Param16(desc, 20);
        ctx->vsis_unallocated = Param16(desc, 22);
    }
    return status;
}

} // namespace oxar_common_local

oxar_status_code oxar_aq_add_vsi(oxar_hw* hw, oxar_vsi_ctx* ctx, oxar_sq_cmd_details* details) {
    // ctx is tested before alloc_from_pool is read, since this argument is evaluated before
    // VsiCommand makes its own null check; a null context thus still ends in OXAR_ERR_PARAM.
    return oxar_common_local::VsiCommand(hw, oxar_aqc_opc_add_vsi, ctx, OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD,
                                         ctx != nullptr && ctx->alloc_from_pool, details, 0, false);
}

oxar_status_code oxar_aq_update_vsi(oxar_hw* hw, oxar_vsi_ctx* ctx, oxar_sq_cmd_details* details) {
    return oxar_common_local::VsiCommand(hw, oxar_aqc_opc_update_vsi, ctx, OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_RD, false,
                                         details, 0, false);
}

oxar_status_code oxar_aq_get_vsi_params(oxar_hw* hw, oxar_vsi_ctx* ctx, oxar_sq_cmd_details* details) {
    // No RD flag here: the buffer is for the device to fill, so the parameters arrive in ctx->info
    // and replace what it held.
    return oxar_common_local::VsiCommand(hw, oxar_aqc_opc_get_vsi_params, ctx, OXAR_AQ_FLAG_BUF, false, details, 0,
                                         false);
}

oxar_status_code oxar_aq_free_vsi(oxar_hw* hw, oxar_vsi_ctx* ctx, BOOLEAN keep_alloc, oxar_sq_cmd_details* details) {
    // The last argument makes VsiCommand write the word at 18 even when it is 0. Bit 0 there asks
    // the device to keep the allocation.
    return oxar_common_local::VsiCommand(hw, oxar_aqc_opc_free_vsi, ctx, 0, false, details, keep_alloc ? 1u : 0u, true);
}

oxar_status_code oxar_aq_set_storm_control(oxar_hw* hw, UINT32 bcast, UINT32 mcast, UINT32 ctl) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_set_storm_cfg);
    // The thresholds have 19 bits and higher bits are dropped silently: 0x80001 is sent as 1.
    // Callers must keep both values at or below 0x7FFFF; ctl is passed on whole.
    Put32(desc, 16, bcast & 0x7FFFFu);
    Put32(desc, 20, mcast & 0x7FFFFu);
    Put32(desc, 24, ctl);
    return Send(hw, &desc, nullptr, 0, nullptr);
}

oxar_status_code oxar_aq_get_storm_control(oxar_hw* hw, UINT32* bcast, UINT32* mcast, UINT32* ctl) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_get_storm_cfg);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, nullptr);
    if (status != OXAR_SUCCESS)
        return status;
    // Each output is optional, so a caller may pass null for those it does not need. After a
    // failed command none of them is written.
    if (bcast != nullptr)
        *bcast = Param32(desc, 16) & 0x7FFFFu;
    if (mcast != nullptr)
        *mcast = Param32(desc, 20) & 0x7FFFFu;
    if (ctl != nullptr)
        *ctl = Param32(desc, 24);
    return status;
}

oxar_status_code oxar_aq_switch_rules(oxar_hw* hw, void* buff, UINT16 size, UINT16 opcode,
                                      oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    // An opcode from outside the three rule commands is refused before a descriptor is built, so
    // this wrapper cannot be used to send an unrelated command with the caller's buffer.
    if (opcode != oxar_aqc_opc_add_sw_rules && opcode != oxar_aqc_opc_update_sw_rules &&
        opcode != oxar_aqc_opc_remove_sw_rules)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, opcode);
    SetBufferFlags(&desc, OXAR_AQ_FLAG_BUF, size);
    return Send(hw, &desc, buff, size, details);
}

// There is no size parameter: abilities must point to at least 536 bytes. The unnamed second
// argument is ignored.
oxar_status_code oxar_aq_get_phy_capabilities(oxar_hw* hw, UINT8, BOOLEAN qualified, BOOLEAN report_init,
                                              void* abilities, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    constexpr UINT16 kAnswerBytes = 536;
    if (abilities == nullptr)
        return OXAR_ERR_PARAM;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_get_phy_caps);
    // The answer's size is fixed at 536 bytes, above the 512-byte limit, so the large-buffer flag
    // is set outright instead of through SetBufferFlags.
    desc.flags |= OXAR_AQ_FLAG_BUF | OXAR_AQ_FLAG_LB;
    UINT16 param0 = Param16(desc, 18);
    if (qualified)
        param0 |= 1;
    if (report_init)
        param0 |= 2;
    Put16(desc, 18, param0);
    const oxar_status_code status = Send(hw, &desc, abilities, kAnswerBytes, details);
    // hw takes over the PHY type only from an answer to a report_init request; other requests just
    // fill the caller's buffer. The type is 40 bits long, four low bytes and then a fifth: 01 00
    // 00 00 02 gives 0x200000001.
    if (status == OXAR_SUCCESS && report_init) {
        const auto* bytes = static_cast<const UINT8*>(abilities);
        UINT32 low = 0;
        memcpy(&low, bytes, 4);
        hw->port_info.phy_type = static_cast<UINT64>(bytes[4]) << 32 | low;
    }
    return status;
}

oxar_status_code oxar_aq_add_lan_txq(oxar_hw* hw, UINT8 count, void* groups, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_aq_add_lan_txq");
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_add_txqs);
    desc.flags |= OXAR_AQ_FLAG_BUF;
    // A group is counted as 40 bytes: 12 groups make 480 bytes and fit below the 512-byte limit,
    // while 13 make 520 and need the large-buffer flag. The largest count, 255, gives 10200, which
    // still fits the 16-bit size.
    if (count > 12)
        desc.flags |= OXAR_AQ_FLAG_LB;
    Put8(desc, 16, count);
    return Send(hw, &desc, groups, static_cast<UINT16>(count * 40u), details);
}

oxar_status_code oxar_aq_debug_read_register(oxar_hw* hw, UINT32 reg, UINT64* value, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (value == nullptr)
        return OXAR_ERR_BAD_PTR;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_debug_read_reg);
    Put32(desc, 20, reg);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, details);
    if (status == OXAR_SUCCESS)
        *value = static_cast<UINT64>(Param32(desc, 24)) << 32 | Param32(desc, 28);
    return status;
}

oxar_status_code oxar_aq_debug_write_register(oxar_hw* hw, UINT32 reg, UINT64 value, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_debug_write_reg);
    Put32(desc, 20, reg);
    Put32(desc, 24, static_cast<UINT32>(value >> 32));
    Put32(desc, 28, static_cast<UINT32>(value));
    return Send(hw, &desc, nullptr, 0, details);
}

// Has the device clear and set bits in one command, so no separate read and write is needed. The
// register number goes at 16, not at 20 as in the read and write commands, because 20 is where the
// answer's value is read. *value changes only on success.
oxar_status_code oxar_aq_debug_modify_register(oxar_hw* hw, UINT32 reg, UINT32 clear_mask, UINT32 set_mask,
                                               UINT32* value, oxar_sq_cmd_details* details) {
    using namespace oxar_common_local;
    if (value == nullptr)
        return OXAR_ERR_BAD_PTR;
    oxar_aq_desc desc;
    oxar_fill_default_direct_cmd_desc(&desc, oxar_aqc_opc_debug_modify_reg);
    Put32(desc, 16, reg);
    Put32(desc, 24, clear_mask);
    Put32(desc, 28, set_mask);
    const oxar_status_code status = Send(hw, &desc, nullptr, 0, details);
    if (status == OXAR_SUCCESS)
        *value = Param32(desc, 20);
    return status;
}

// ---- context packing --------------------------------------------------------------------------

#define OXAR_CTX(field, width, lsb)                                                                                    \
    {                                                                                                                  \
        static_cast<UINT16>(offsetof(oxar_rlan_ctx, field)), static_cast<UINT16>(sizeof(oxar_rlan_ctx::field)), width, \
            lsb                                                                                                        \
    }

// Maps members of oxar_rlan_ctx to bit positions in the packed image: member offset and size, then
// width and lowest bit. The entry of zeros ends the walk in oxar_set_ctx and oxar_get_ctx, which
// stop at width 0, so it must stay last. Fields must not overlap: base takes bits 32 to 88 and
// qlen starts at 89. Bits between fields, such as 21 to 31, belong to no member.
const oxar_ctx_ele oxar_rlan_ctx_info[22] = {
    OXAR_CTX(head, 13, 0),          OXAR_CTX(cpuid, 8, 13),
    OXAR_CTX(base, 57, 32),         OXAR_CTX(qlen, 13, 89),
    OXAR_CTX(dbuff, 7, 102),        OXAR_CTX(hbuff, 5, 109),
    OXAR_CTX(dtype, 2, 114),        OXAR_CTX(dsize, 1, 116),
    OXAR_CTX(crcstrip, 1, 117),     OXAR_CTX(l2tsel, 1, 119),
    OXAR_CTX(hsplit_0, 4, 120),     OXAR_CTX(hsplit_1, 2, 124),
    OXAR_CTX(dsi, 1, 126),          OXAR_CTX(showiv, 1, 127),
    OXAR_CTX(rxmax, 14, 174),       OXAR_CTX(tphrdesc_ena, 1, 193),
    OXAR_CTX(tphwdesc_ena, 1, 194), OXAR_CTX(tphdata_ena, 1, 195),
    OXAR_CTX(tphhead_ena, 1, 196),  OXAR_CTX(adv_desc, 1, 197),
    OXAR_CTX(lrxqthresh, 3, 198),   {0, 0, 0, 0},
};
#undef OXAR_CTX

namespace oxar_common_local {

// Assembles the value byte by byte, so the address needs no alignment and no bytes beyond size are
// read. size must not exceed 8, or the shift would pass the width of the result. For a struct
// member this gives its value on a little-endian host.
UINT64 ReadLe(const UINT8* bytes, unsigned size) {
    UINT64 value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= static_cast<UINT64>(bytes[i]) << (8 * i);
    return value;
}

void WriteLe(UINT8* bytes, unsigned size, UINT64 value) {
    for (unsigned i = 0; i < size; ++i)
        bytes[i] = static_cast<UINT8>(value >> (8 * i));
}

// The image bytes a field's bits touch: the field's own width, one more
// byte when its bits pass the last (a 57-bit field at bit 32 spans 8 bytes;
// a field not starting on a byte may need the next).
unsigned ImageBytes(const oxar_ctx_ele& e) { return (e.lsb % 8u + e.width + 7u) / 8u; }

} // namespace oxar_common_local

// Packs the members into the image bit field by bit field and leaves bits outside the fields as
// they were, so a caller wanting zeros there must clear the image first. The table must end with a
// zero width. An unsupported member size stops the walk, with the fields before it already
// written.
oxar_status_code oxar_set_ctx(const UINT8* src_ctx, UINT8* dest_ctx, const oxar_ctx_ele* ce_info) {
    using namespace oxar_common_local;
    for (const oxar_ctx_ele* e = ce_info; e->width != 0; ++e) {
        if (e->size_of != 1 && e->size_of != 2 && e->size_of != 4 && e->size_of != 8)
            return OXAR_ERR_INVALID_SIZE;
        // A width of 64 is handled apart because shifting by 64 is undefined. Masking the value
        // drops bits above the field's width, so an oversized member is cut and cannot spill into
        // its neighbour.
        const UINT64 mask = e->width >= 64 ? ~0ull : (1ull << e->width) - 1;
        const UINT64 value = ReadLe(src_ctx + e->offset, e->size_of) & mask;
        const unsigned shift = e->lsb % 8u;
        UINT8* at = dest_ctx + e->lsb / 8u;
        // Up to 9 image bytes: a 64-bit field off a byte boundary.
        const unsigned bytes = ImageBytes(*e);
        const unsigned low = bytes > 8 ? 8 : bytes;
        UINT64 image = ReadLe(at, low);
        // Clears the field's bits and inserts the new ones. For qlen, 13 bits at 89, the shift is
        // 1 and the two bytes from 11 are rewritten under the mask 0x3FFE. Byte 11 also holds the
        // last bit of base, which this step preserves.
        image = (image & ~(mask << shift)) | (value << shift);
        WriteLe(at, low, image);
        // Bits pushed beyond the 64-bit word go to a ninth byte. A 60-bit field at shift 5 ends at
        // bit 65: its lowest 59 bits fit in the word, and value >> 59 leaves one bit for at[8],
        // whose other bits are kept.
        if (bytes > 8 && shift != 0) {
            const UINT8 high_mask = static_cast<UINT8>(mask >> (64 - shift));
            at[8] = static_cast<UINT8>((at[8] & ~high_mask) | (value >> (64 - shift)));
        }
    }
    return OXAR_SUCCESS;
}

// The reverse of oxar_set_ctx, using the same table. An entry with an unsupported member size is
// skipped here instead of ending the walk, so the result is success in either case and that member
// keeps its old content.
oxar_status_code oxar_get_ctx(const UINT8* src_ctx, UINT8* dest_ctx, const oxar_ctx_ele* ce_info) {
    using namespace oxar_common_local;
    for (const oxar_ctx_ele* e = ce_info; e->width != 0; ++e) {
        if (e->size_of != 1 && e->size_of != 2 && e->size_of != 4 && e->size_of != 8)
            continue;
        const UINT64 mask = e->width >= 64 ? ~0ull : (1ull << e->width) - 1;
        const unsigned shift = e->lsb % 8u;
        const UINT8* at = src_ctx + e->lsb / 8u;
        const unsigned bytes = ImageBytes(*e);
        UINT64 value = ReadLe(at, bytes > 8 ? 8 : bytes) >> shift;
        // Fetches the bits that did not fit in the first eight bytes. For a 60-bit field at shift
        // 5 the ninth byte's lowest bit lands at position 59, and the mask below removes the bits
        // of a neighbouring field that came along.
        if (bytes > 8 && shift != 0)
            value |= static_cast<UINT64>(at[8]) << (64 - shift);
        // Writes the member at its full size, so bytes above the field's width become zero instead
        // of keeping old data.
        WriteLe(dest_ctx + e->offset, e->size_of, value & mask);
    }
    return OXAR_SUCCESS;
}

namespace oxar_common_local {

oxar_status_code ContextRegister(const oxar_hw* hw, UINT32 rxq_index, UINT32* first) {
    // The highest accepted pair is queue 2047 of function 7. On refusal *first is not written, and
    // the callers return the status before they touch a register.
    if (rxq_index >= 2048 || hw->bus.func > 7)
        return OXAR_ERR_PARAM;
    *first = 0x280000u + 4u * (hw->bus.func * 2048u + rxq_index);
    return OXAR_SUCCESS;
}

} // namespace oxar_common_local

// Takes the packed image, not the struct: ctx must point to at least 32 bytes already laid out by
// oxar_set_ctx, as the loop writes eight dwords.
oxar_status_code oxar_copy_rxq_context_to_hw(oxar_hw* hw, const UINT8* ctx, UINT32 rxq_index) {
    if (ctx == nullptr)
        return OXAR_ERR_BAD_PTR;
    UINT32 first = 0;
    const oxar_status_code status = oxar_common_local::ContextRegister(hw, rxq_index, &first);
    if (status != OXAR_SUCCESS)
        return status;
    for (UINT32 i = 0; i < 8; ++i) {
        UINT32 dword = 0;
        // The image is a plain byte array with no promised alignment, so the dword is copied out
        // instead of being read through a cast pointer.
        memcpy(&dword, ctx + 4 * i, 4);
        oxar_wr32(hw, first + 4 * i, dword);
    }
    return OXAR_SUCCESS;
}

oxar_status_code oxar_write_rxq_context(oxar_hw* hw, const oxar_rlan_ctx* ctx, UINT32 rxq_index) {
    // The image has to start as zeros because oxar_set_ctx preserves bits that no table entry
    // covers; otherwise stack leftovers would reach the device's registers.
    UINT8 image[OXAR_RXQ_CTX_BYTES] = {};
    const oxar_status_code status = oxar_set_ctx(reinterpret_cast<const UINT8*>(ctx), image, oxar_rlan_ctx_info);
    if (status != OXAR_SUCCESS)
        return status;
    // The queue index is checked inside this call, after packing, so a bad index costs the packing
    // work but writes no register. ctx itself must not be null, since it is read before this
    // point.
    return oxar_copy_rxq_context_to_hw(hw, image, rxq_index);
}

// Writes zeros to the same eight registers that oxar_copy_rxq_context_to_hw fills and applies the
// same index limits, so the two have to change together.
oxar_status_code oxar_clear_rxq_context(oxar_hw* hw, UINT32 rxq_index) {
    UINT32 first = 0;
    const oxar_status_code status = oxar_common_local::ContextRegister(hw, rxq_index, &first);
    if (status != OXAR_SUCCESS)
        return status;
    for (UINT32 i = 0; i < 8; ++i)
        oxar_wr32(hw, first + 4 * i, 0);
    return OXAR_SUCCESS;
}
