// The general, firmware, MAC-address, wake-up, NVM, alternate-RAM, message,
// receive-control and debug commands.
#include "zantor_aq_params.h"
#include "zantor_common.h"

// Wraps individual firmware commands as functions. A typical one fills a default descriptor for
// its opcode, writes the parameters at fixed byte offsets, sends it through
// zantor_asq_send_command and reads the answer from the same descriptor, which the reply has
// overwritten. Larger data travels in a separate buffer. Results are mostly copied out only on
// success, so callers check the status first. The receive-control accessors at the end sit one
// level higher: they choose between a command and direct register access, and retry while the
// firmware is busy.
zantor_status_code zantor_aq_get_firmware_version(zantor_hw* hw, UINT16* fw_major_version, UINT16* fw_minor_version,
                                                  UINT32* fw_build, UINT16* api_major_version,
                                                  UINT16* api_minor_version, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_version);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    // On failure none of the version outputs is written.
    if (status != ZANTOR_SUCCESS)
        return status;
    const UINT16 fw_major = zantor_get16(&desc, 8);
    const UINT16 fw_minor = zantor_get16(&desc, 10);
    const UINT16 api_major = zantor_get16(&desc, 12);
    // Not constant, because the reported value may be corrected below before it is handed out.
    UINT16 api_minor = zantor_get16(&desc, 14);
    if (fw_build != nullptr)
        *fw_build = zantor_get32(&desc, 4);
    if (fw_major_version != nullptr)
        *fw_major_version = fw_major;
    if (fw_minor_version != nullptr)
        *fw_minor_version = fw_minor;
    if (api_major_version != nullptr)
        *api_major_version = api_major;
    // The correction is made only if the caller also asked for the API major and both firmware
    // numbers. Firmware 4.22 reporting API 1.1 is then returned as 1.2, while firmware 4.1 keeps
    // 1.1. A caller passing null for one of those three gets the minor number as reported.
    if (api_minor_version != nullptr) {
        // Firmware 4.2 and later reports API 1.1 where it speaks 1.2.
        if (api_major_version != nullptr && fw_major_version != nullptr && fw_minor_version != nullptr &&
            api_major == 1 && api_minor == 1 && ((fw_major == 4 && fw_minor > 1) || fw_major > 4))
            api_minor = 2;
        *api_minor_version = api_minor;
    }
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_aq_send_driver_version(zantor_hw* hw, zantor_driver_version* dv, zantor_cd* cmd_details) {
    if (dv == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_driver_version);
    // The version string is input for the firmware, so the descriptor is marked as having a buffer
    // that the firmware reads.
    desc.flags |= ZANTOR_AQ_FLAG_BUF | ZANTOR_AQ_FLAG_RD;
    zantor_put8(&desc, 0, dv->major_version);
    zantor_put8(&desc, 1, dv->minor_version);
    zantor_put8(&desc, 2, dv->build_version);
    zantor_put8(&desc, 3, dv->subbuild_version);
    UINT16 len = 0;
    // The length stops at the first zero, at the first value of 0x80 or above, or at the end of
    // the array, so the string need not be terminated when it fills the array. "2.1" gives 3, and
    // an empty string gives 0.
    while (len < sizeof(dv->driver_string) && dv->driver_string[len] != 0 && dv->driver_string[len] < 0x80)
        len++;
    return zantor_asq_send_command(hw, &desc, dv->driver_string, len, cmd_details);
}

zantor_status_code zantor_aq_queue_shutdown(zantor_hw* hw, BOOLEAN unloading) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_queue_shutdown);
    // When the driver is not unloading, the parameter stays as the default fill left it.
    if (unloading)
        zantor_put32(&desc, 0, 1);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr);
}

zantor_status_code zantor_aq_set_pf_context(zantor_hw* hw, UINT8 pf_id, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_pf_context);
    zantor_put8(&desc, 0, pf_id);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
}

// Asks the firmware for ownership of a shared resource. The returned status alone tells whether it
// was granted: timeout is also filled when another holder has it, so a written timeout is no sign
// of success.
zantor_status_code zantor_aq_request_resource(zantor_hw* hw, zantor_aq_resources_ids resource,
                                              zantor_aq_resource_access_type access, UINT8 sdp_number, UINT64* timeout,
                                              zantor_cd* cmd_details) {
    ZANTOR_TRACE();
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_request_resource);
    zantor_put16(&desc, 0, static_cast<UINT16>(resource));
    zantor_put16(&desc, 2, static_cast<UINT16>(access));
    zantor_put32(&desc, 8, sdp_number);
    // The reply's time is a 32-bit value at offset 4, widened to the caller's 64 bits. After any
    // failure other than EBUSY the caller's variable is left alone.
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    // A refusal because another holder has the resource still says how long
    // it may keep it.
    if ((status == ZANTOR_SUCCESS || hw->aq.asq_last_status == ZANTOR_AQ_RC_EBUSY) && timeout != nullptr)
        *timeout = zantor_get32(&desc, 4);
    return status;
}

// Gives back what zantor_aq_request_resource obtained. The resource and sdp_number occupy the same
// offsets, 0 and 8, as in the request, so both calls should be given the same pair.
zantor_status_code zantor_aq_release_resource(zantor_hw* hw, zantor_aq_resources_ids resource, UINT8 sdp_number,
                                              zantor_cd* cmd_details) {
    ZANTOR_TRACE();
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_release_resource);
    zantor_put16(&desc, 0, static_cast<UINT16>(resource));
    zantor_put32(&desc, 8, sdp_number);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
}

// ---- MAC address, PXE and wake-up -------------------------------------------------------

zantor_status_code zantor_aq_mac_address_read(zantor_hw* hw, UINT16* flags, zantor_aqc_mac_address_read_data* addrs,
                                              zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_mac_address_read);
    zantor_flags_out(&desc, sizeof(*addrs));
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, addrs, sizeof(*addrs), cmd_details);
    // The flags are copied whatever the status is, so the caller has to check the status before
    // relying on them.
    if (flags != nullptr)
        *flags = zantor_get16(&desc, 0);
    return status;
}

// The address is taken as six bytes in transmission order, so mac_addr must point to at least that
// many.
zantor_status_code zantor_aq_mac_address_write(zantor_hw* hw, UINT16 flags, const UINT8* mac_addr,
                                               zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_mac_address_write);
    zantor_put16(&desc, 0, flags);
    // The address is split into its first two bytes and its last four, each packed with the
    // earliest byte highest. 00:1B:21:AA:BB:CC becomes 0x001B at offset 2 and 0x21AABBCC at offset
    // 4.
    zantor_put16(&desc, 2, static_cast<UINT16>(mac_addr[0] << 8 | mac_addr[1]));
    zantor_put32(&desc, 4,
                 static_cast<UINT32>(mac_addr[2]) << 24 | static_cast<UINT32>(mac_addr[3]) << 16 |
                     static_cast<UINT32>(mac_addr[4]) << 8 | mac_addr[5]);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
}

zantor_status_code zantor_aq_clear_pxe_mode(zantor_hw* hw, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_clear_pxe_mode);
    zantor_put8(&desc, 0, 2);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    // The register is written whether or not the command succeeded. The returned status describes
    // the command alone.
    zantor_wr32(hw, 0x12A500, 0x1);
    return status;
}

// The proxy and wake-up filter commands pass their records as the attached
// buffer while keeping the direct-command flags.
zantor_status_code zantor_aq_set_arp_proxy_config(zantor_hw* hw, zantor_aqc_arp_proxy_data* proxy_config,
                                                  zantor_cd* cmd_details) {
    if (proxy_config == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_proxy_config);
    return zantor_asq_send_command(hw, &desc, proxy_config, sizeof(*proxy_config), cmd_details);
}

zantor_status_code zantor_aq_set_ns_proxy_table_entry(zantor_hw* hw, zantor_aqc_ns_proxy_data* ns_proxy_table_entry,
                                                      zantor_cd* cmd_details) {
    if (ns_proxy_table_entry == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_ns_proxy_table_entry);
    return zantor_asq_send_command(hw, &desc, ns_proxy_table_entry, sizeof(*ns_proxy_table_entry), cmd_details);
}

// Sets or clears one of eight wake-up filters and, separately, the no_wol_tco setting. The two
// valid arguments are sent in a word of their own.
zantor_status_code zantor_aq_set_clear_wol_filter(zantor_hw* hw, UINT8 filter_index,
                                                  zantor_aqc_set_wol_filter_data* filter, BOOLEAN set_filter,
                                                  BOOLEAN no_wol_tco, BOOLEAN filter_valid, BOOLEAN no_wol_tco_valid,
                                                  zantor_cd* cmd_details) {
    // Filter slots run from 0 to 7.
    if (filter_index > 7)
        return ZANTOR_ERR_PARAM;
    // A filter record is required only for setting. Clearing works with a null pointer.
    if (set_filter && filter == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_wol_filter);
    zantor_put16(&desc, 0, filter_index);
    UINT16 cmd_flags = 0;
    UINT16 buff_len = 0;
    // Setting raises the top bit and attaches the record. Clearing leaves the bit at 0 and the
    // length at 0.
    if (set_filter) {
        cmd_flags |= 0x8000;
        buff_len = sizeof(*filter);
    }
    if (no_wol_tco)
        cmd_flags |= 0x4000;
    zantor_put16(&desc, 2, cmd_flags);
    // This word uses the same bit positions as the command flags: 0x8000 for the filter and 0x4000
    // for no_wol_tco. Setting a filter with only filter_valid given sends 0x8000 at both offset 2
    // and offset 4.
    UINT16 valid_flags = 0;
    if (filter_valid)
        valid_flags |= 0x8000;
    if (no_wol_tco_valid)
        valid_flags |= 0x4000;
    zantor_put16(&desc, 4, valid_flags);
    // When clearing, a record the caller passed anyway is not sent.
    return zantor_asq_send_command(hw, &desc, set_filter ? filter : nullptr, buff_len, cmd_details);
}

zantor_status_code zantor_aq_get_wake_event_reason(zantor_hw* hw, UINT16* wake_reason, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_wake_reason);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    // The reason sits at offset 2 of the reply and is copied only on success. A null pointer
    // simply skips it.
    if (status == ZANTOR_SUCCESS && wake_reason != nullptr)
        *wake_reason = zantor_get16(&desc, 2);
    return status;
}

// ---- NVM and NVM configuration --------------------------------------------------------

namespace {

// The highest start offset accepted, which is the largest 24-bit value. 0xFFFFFF passes and
// 0x1000000 is refused before anything is sent.
constexpr UINT32 kNvmMaxOffset = 0xFFFFFF;

// Lays out the parameters shared by the NVM read, erase and update commands, so a change here
// affects all three. Any nonzero last_command is sent as exactly 1.
void NvmParams(zantor_aq_desc* desc, UINT8 module_pointer, UINT32 offset, UINT16 length, BOOLEAN last_command) {
    zantor_put8(desc, 0, last_command ? 1 : 0);
    zantor_put8(desc, 1, module_pointer);
    zantor_put16(desc, 2, length);
    zantor_put32(desc, 4, offset);
}

} // namespace

zantor_status_code zantor_aq_read_nvm(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                      BOOLEAN last_command, zantor_cd* cmd_details) {
    ZANTOR_TRACE();
    if (offset > kNvmMaxOffset)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_nvm_read);
    // Data flows from the firmware into the buffer here, hence the out variant of the flags. The
    // update command uses the in variant. The length appears twice, once for the buffer and once
    // in the parameters.
    zantor_flags_out(&desc, length);
    NvmParams(&desc, module_pointer, offset, length, last_command);
    return zantor_asq_send_command(hw, &desc, data, length, cmd_details);
}

zantor_status_code zantor_aq_erase_nvm(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length,
                                       BOOLEAN last_command, zantor_cd* cmd_details) {
    ZANTOR_TRACE();
    if (offset > kNvmMaxOffset)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_nvm_erase);
    // An erase carries no buffer, so the parameters are the only place where the length to erase
    // is given.
    NvmParams(&desc, module_pointer, offset, length, last_command);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
}

zantor_status_code zantor_aq_update_nvm(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 length, void* data,
                                        BOOLEAN last_command, zantor_cd* cmd_details) {
    ZANTOR_TRACE();
    if (offset > kNvmMaxOffset)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_nvm_update);
    // The buffer is input for the firmware in this direction.
    zantor_flags_in(&desc, length);
    NvmParams(&desc, module_pointer, offset, length, last_command);
    return zantor_asq_send_command(hw, &desc, data, length, cmd_details);
}

zantor_status_code zantor_aq_read_nvm_config(zantor_hw* hw, UINT8 cmd_flags, UINT32 field_id, void* data,
                                             UINT16 buf_size, UINT16* element_count, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_nvm_config_read);
    zantor_flags_out(&desc, buf_size);
    zantor_put16(&desc, 0, cmd_flags);
    // The 32-bit field id is split in two. With flag 0x2 set, 0x00120034 goes out as 0x0034 at
    // offset 4 and 0x0012 at offset 6. Without the flag the upper half is sent as 0 and its value
    // is dropped.
    zantor_put16(&desc, 4, static_cast<UINT16>(field_id));
    zantor_put16(&desc, 6, (cmd_flags & 0x2) != 0 ? static_cast<UINT16>(field_id >> 16) : 0);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, data, buf_size, cmd_details);
    // The number of elements returned is known only from the reply, and is not written on failure.
    if (status == ZANTOR_SUCCESS && element_count != nullptr)
        *element_count = zantor_get16(&desc, 2);
    return status;
}

zantor_status_code zantor_aq_write_nvm_config(zantor_hw* hw, UINT8 cmd_flags, void* data, UINT16 buf_size,
                                              UINT16 element_count, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_nvm_config_write);
    zantor_flags_in(&desc, buf_size);
    zantor_put16(&desc, 0, cmd_flags);
    // The element count is the caller's and is not checked against buf_size, so the two must
    // describe the same data.
    zantor_put16(&desc, 2, element_count);
    return zantor_asq_send_command(hw, &desc, data, buf_size, cmd_details);
}

zantor_status_code zantor_aq_oem_post_update(zantor_hw* hw, void*, UINT16, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_oem_post_update);
    zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    // The firmware's own return code in the descriptor tells an unsupported command from other
    // errors. Only ESRCH is translated, and other failures are returned as they came.
    if (status != ZANTOR_SUCCESS && desc.retval == ZANTOR_AQ_RC_ESRCH)
        status = ZANTOR_ERR_NOT_IMPLEMENTED;
    return status;
}

// ---- alternate RAM --------------------------------------------------------------------

zantor_status_code zantor_aq_alternate_write(zantor_hw* hw, UINT32 reg_addr0, UINT32 reg_val0, UINT32 reg_addr1,
                                             UINT32 reg_val1) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_alternate_write);
    // Two address and value pairs are sent, with addresses at offsets 0 and 8 and values at 4 and
    // 12. Both pairs go out on every call. The direct read uses the same layout, with the reply
    // supplying the values.
    zantor_put32(&desc, 0, reg_addr0);
    zantor_put32(&desc, 4, reg_val0);
    zantor_put32(&desc, 8, reg_addr1);
    zantor_put32(&desc, 12, reg_val1);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr);
}

namespace {

// Common body of the indirect write and read, which differ only in opcode. The count is in dwords,
// and buffer must hold four bytes for each.
zantor_status_code AlternateIndirect(zantor_hw* hw, UINT16 opcode, UINT32 addr, UINT32 dw_count, void* buffer) {
    if (buffer == nullptr)
        return ZANTOR_ERR_PARAM;
    // The buffer's length is sent in 16 bits: more dwords than it can
    // describe are refused, not cut (computed wide, so that no count wraps).
    const UINT64 bytes = static_cast<UINT64>(dw_count) * 4u;
    // 16383 dwords make 65532 bytes and pass, while 16384 make 65536 and are refused. The
    // narrowing cast in the send below depends on this check.
    if (bytes > 0xFFFFu)
        return ZANTOR_ERR_INVALID_SIZE;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, opcode);
    // Both directions mark the buffer as read by the firmware; above 128
    // dwords it is a large buffer.
    desc.flags |= ZANTOR_AQ_FLAG_BUF | ZANTOR_AQ_FLAG_RD;
    // Exactly 128 dwords, 512 bytes, still goes without the large-buffer flag. 129 dwords set it.
    if (dw_count > 128)
        desc.flags |= ZANTOR_AQ_FLAG_LB;
    zantor_put32(&desc, 0, addr);
    zantor_put32(&desc, 4, dw_count);
    return zantor_asq_send_command(hw, &desc, buffer, static_cast<UINT16>(bytes), nullptr);
}

} // namespace

zantor_status_code zantor_aq_alternate_write_indirect(zantor_hw* hw, UINT32 addr, UINT32 dw_count, void* buffer) {
    return AlternateIndirect(hw, zantor_aqc_opc_alternate_write_indirect, addr, dw_count, buffer);
}

zantor_status_code zantor_aq_alternate_read(zantor_hw* hw, UINT32 reg_addr0, UINT32* reg_val0, UINT32 reg_addr1,
                                            UINT32* reg_val1) {
    // The first value is mandatory. The second pointer may be null, but the second address is sent
    // all the same.
    if (reg_val0 == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_alternate_read);
    zantor_put32(&desc, 0, reg_addr0);
    zantor_put32(&desc, 8, reg_addr1);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr);
    if (status == ZANTOR_SUCCESS) {
        *reg_val0 = zantor_get32(&desc, 4);
        // Both outputs keep their former contents if the command fails, which
        // zantor_read_bw_from_alt_ram has to reckon with.
        if (reg_val1 != nullptr)
            *reg_val1 = zantor_get32(&desc, 12);
    }
    return status;
}

zantor_status_code zantor_aq_alternate_read_indirect(zantor_hw* hw, UINT32 addr, UINT32 dw_count, void* buffer) {
    return AlternateIndirect(hw, zantor_aqc_opc_alternate_read_indirect, addr, dw_count, buffer);
}

// Ends a series of alternate RAM writes and reports whether a reset is needed.
zantor_status_code zantor_aq_alternate_write_done(zantor_hw* hw, UINT8 bios_mode, BOOLEAN* reset_needed) {
    if (reset_needed == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_alternate_write_done);
    zantor_put16(&desc, 0, bios_mode);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr);
    // The reply reuses offset 0, where bios_mode was sent, so the value has to be read after the
    // send. Bit 0x2 is the reset indication, and reset_needed is not written on failure.
    if (status == ZANTOR_SUCCESS)
        *reset_needed = (zantor_get16(&desc, 0) & 0x2) != 0 ? TRUE : FALSE;
    return status;
}

zantor_status_code zantor_aq_set_oem_mode(zantor_hw* hw, UINT8 oem_mode) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_alternate_set_mode);
    zantor_put8(&desc, 0, oem_mode);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr);
}

zantor_status_code zantor_aq_alternate_clear(zantor_hw* hw) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_alternate_clear_port);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, nullptr);
}

// Reads the function's maximum and minimum bandwidth words in one command and derives a valid flag
// for each.
zantor_status_code zantor_read_bw_from_alt_ram(zantor_hw* hw, UINT32* max_bw, UINT32* min_bw, BOOLEAN* max_valid,
                                               BOOLEAN* min_valid) {
    // Each function has a block of 64 addresses, with the maximum at 15 and the minimum at 14.
    // Function 2 reads 2 * 64 + 15 = 143 and 142.
    const UINT32 max_bw_addr = hw->pf_id * 64u + 15u;
    const UINT32 min_bw_addr = hw->pf_id * 64u + 14u;
    // Bit 31 of each word is its valid mark and is not removed from the value: 0x80000032 gives
    // TRUE and is returned unchanged. All four pointers are dereferenced after the read, so none
    // may be null. If the read fails, the flags come from what the caller's words already held, so
    // the status must be checked first.
    const zantor_status_code status = zantor_aq_alternate_read(hw, max_bw_addr, max_bw, min_bw_addr, min_bw);
    *min_valid = (*min_bw & 0x80000000u) != 0 ? TRUE : FALSE;
    *max_valid = (*max_bw & 0x80000000u) != 0 ? TRUE : FALSE;
    return status;
}

// ---- messages, receive-control registers and debug ----------------------------------------

zantor_status_code zantor_aq_send_msg_to_vf(zantor_hw* hw, UINT16 vfid, UINT32 v_opcode, UINT32 v_retval, UINT8* msg,
                                            UINT16 msglen, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_send_msg_to_vf);
    zantor_put32(&desc, 0, vfid);
    // The message opcode and return value travel in the descriptor's cookie fields, while the
    // parameter area carries the target vfid.
    desc.cookie_high = v_opcode;
    desc.cookie_low = v_retval;
    // A message without a body is sent as a plain command, with no buffer flags or length set.
    if (msglen > 0) {
        zantor_flags_in(&desc, msglen);
        desc.datalen = msglen;
    }
    return zantor_asq_send_command(hw, &desc, msg, msglen, cmd_details);
}

zantor_status_code zantor_aq_rx_ctl_read_register(zantor_hw* hw, UINT32 reg_addr, UINT32* reg_val,
                                                  zantor_cd* cmd_details) {
    if (reg_val == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_rx_ctl_reg_read);
    // The register address goes at offset 4 and the value comes back at offset 12. The write
    // command below uses the same two places.
    zantor_put32(&desc, 4, reg_addr);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    if (status == ZANTOR_SUCCESS)
        *reg_val = zantor_get32(&desc, 12);
    return status;
}

zantor_status_code zantor_aq_rx_ctl_write_register(zantor_hw* hw, UINT32 reg_addr, UINT32 reg_val,
                                                   zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_rx_ctl_reg_write);
    zantor_put32(&desc, 4, reg_addr);
    zantor_put32(&desc, 12, reg_val);
    return zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
}

namespace {

// Firmware API 1.0 to 1.4 has no receive-control commands.
bool RxCtlByRegister(const zantor_hw* hw) { return hw->aq.api_maj_ver == 1 && hw->aq.api_min_ver < 5; }

// At most six sends, 1 ms apart, while the firmware answers EAGAIN.
template <typename Send> zantor_status_code RetryWhileBusy(zantor_hw* hw, Send send) {
    // The loop body runs at least once, so this initial value is never what the caller receives.
    zantor_status_code status = ZANTOR_SUCCESS;
    for (UINT32 sends = 0; sends < 6; sends++) {
        status = send();
        // The busy test looks at the queue's last firmware status, not at the returned status, so
        // send must issue exactly one command through hw. Leaving on the sixth pass avoids a
        // pointless final delay, which makes five delays at most.
        if (hw->aq.asq_last_status != ZANTOR_AQ_RC_EAGAIN || sends == 5)
            break;
        zantor_msec_delay(1);
    }
    return status;
}

} // namespace

// Returns the register's value and has no way to report an error. If the command is unavailable or
// still fails after the retries, the register is read directly.
UINT32 zantor_read_rx_ctl(zantor_hw* hw, UINT32 reg_addr) {
    UINT32 val = 0;
    // API 1.4 goes straight to the register, while 1.5 and any other major version try the command
    // first.
    if (!RxCtlByRegister(hw)) {
        const zantor_status_code status =
            RetryWhileBusy(hw, [&] { return zantor_aq_rx_ctl_read_register(hw, reg_addr, &val, nullptr); });
        if (status == ZANTOR_SUCCESS)
            return val;
    }
    return zantor_rd32(hw, reg_addr);
}

// The write counterpart of zantor_read_rx_ctl. A command that ends in failure is followed by a
// direct write of the same value, so the caller is not told which path was used.
void zantor_write_rx_ctl(zantor_hw* hw, UINT32 reg_addr, UINT32 reg_val) {
    if (!RxCtlByRegister(hw)) {
        const zantor_status_code status =
            RetryWhileBusy(hw, [&] { return zantor_aq_rx_ctl_write_register(hw, reg_addr, reg_val, nullptr); });
        if (status == ZANTOR_SUCCESS)
            return;
    }
    zantor_wr32(hw, reg_addr, reg_val);
}

zantor_status_code zantor_aq_debug_read_register(zantor_hw* hw, UINT32 reg_addr, UINT64* reg_val,
                                                 zantor_cd* cmd_details) {
    if (reg_val == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_debug_read_reg);
    zantor_put32(&desc, 4, reg_addr);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    // The upper half is at offset 8 and the lower at 12, so words 0x1 and 0x2 make 0x100000002. On
    // failure the caller's value is kept, which the port count in capability discovery relies on.
    if (status == ZANTOR_SUCCESS)
        *reg_val = static_cast<UINT64>(zantor_get32(&desc, 8)) << 32 | zantor_get32(&desc, 12);
    return status;
}

zantor_status_code zantor_aq_debug_write_register(zantor_hw* hw, UINT32 reg_addr, UINT64 reg_val,
                                                  zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_debug_write_reg);
    zantor_put32(&desc, 4, reg_addr);
    // Splits the value in the order the read command joins it, upper half first.
    zantor_put32(&desc, 8, static_cast<UINT32>(reg_val >> 32));
    zantor_put32(&desc, 12, static_cast<UINT32>(reg_val));
    return zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
}

// Changes selected bits of a register with a single command, so the driver does not need a
// separate read and write.
zantor_status_code zantor_aq_debug_modify_register(zantor_hw* hw, UINT32 address, UINT32 clear_mask, UINT32 set_mask,
                                                   UINT32* value, zantor_cd* cmd_details) {
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_debug_modify_reg);
    // The address goes at offset 0 here, unlike the debug read and write, which place it at 4.
    // Offset 4 instead carries the value that comes back.
    zantor_put32(&desc, 0, address);
    zantor_put32(&desc, 8, clear_mask);
    zantor_put32(&desc, 12, set_mask);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, nullptr, 0, cmd_details);
    if (status == ZANTOR_SUCCESS && value != nullptr)
        *value = zantor_get32(&desc, 4);
    return status;
}

// Fetches internal firmware tables piece by piece. The reply gives the next table and index at the
// same offsets where the request had table_id and start_index, so they can be passed to the
// following call.
zantor_status_code zantor_aq_debug_dump(zantor_hw* hw, UINT8 cluster_id, UINT8 table_id, UINT32 start_index,
                                        UINT16 buff_size, void* buff, UINT16* ret_buff_size, UINT8* ret_next_table,
                                        UINT32* ret_next_index, zantor_cd* cmd_details) {
    // The dump has no use without a buffer, so an empty or null one is refused before the command
    // is built.
    if (buff_size == 0 || buff == nullptr)
        return ZANTOR_ERR_PARAM;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_debug_dump_internals);
    zantor_flags_out(&desc, buff_size);
    desc.datalen = buff_size;
    zantor_put8(&desc, 0, cluster_id);
    zantor_put8(&desc, 1, table_id);
    zantor_put32(&desc, 4, start_index);
    const zantor_status_code status = zantor_asq_send_command(hw, &desc, buff, buff_size, cmd_details);
    if (status == ZANTOR_SUCCESS) {
        // After the send, datalen holds the reply's length instead of the size offered. Each of
        // the three outputs may be null on its own, and none is written on failure.
        if (ret_buff_size != nullptr)
            *ret_buff_size = desc.datalen;
        if (ret_next_table != nullptr)
            *ret_next_table = zantor_get8(&desc, 1);
        if (ret_next_index != nullptr)
            *ret_next_index = zantor_get32(&desc, 4);
    }
    return status;
}
