// Manageability host interface.
#include "tarsk_manage.h"

#include <cstring>

#include "core/huxbounds.h"
#include "tarsk_defines.h"
#include "tarsk_osdep.h"

// Exchanges commands and data with the management firmware through the TARSK_HOST_IF window and
// the HICR register. A sender checks that the interface is enabled, fills the window and sets
// TARSK_HICR_C last, and the firmware clears that bit when it is done. The checksum used for
// headers and cookies is the negated byte sum, so the bytes and their checksum add up to 0 modulo
// 256; a null buffer yields 0. The other functions derive filtering and pass-through decisions
// from firmware state, load firmware, and access the flex area byte by byte.
UINT8 tarsk_calculate_checksum(UINT8* buffer, UINT32 length) {
    if (buffer == nullptr)
        return 0;
    UINT8 sum = 0;
    for (UINT32 i = 0; i < length; ++i)
        sum = static_cast<UINT8>(sum + buffer[i]);
    return static_cast<UINT8>(0u - sum);
}

namespace {

UINT32 fwsm_mode(struct tarsk_hw* hw) {
    return (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_MODE_MASK) >> TARSK_FWSM_MODE_SHIFT;
}

// Four bytes as the little-endian dword of the byte stream.
UINT32 dword_of(const UINT8* bytes) {
    return static_cast<UINT32>(bytes[0]) | static_cast<UINT32>(bytes[1]) << 8 | static_cast<UINT32>(bytes[2]) << 16 |
           static_cast<UINT32>(bytes[3]) << 24;
}

} // namespace

BOOLEAN tarsk_check_mng_mode_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return fwsm_mode(hw) == TARSK_FWSM_MODE_IAMT ? TRUE : FALSE;
}

// Tells whether a new command may be placed in the window: the subsystem must be valid, the
// interface enabled and the previous command finished.
INT32 tarsk_mng_enable_host_if_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!hw->mac.arc_subsystem_valid) {
        TARSK_DEBUGOUT("%s: ARC subsystem not valid.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    UINT32 hicr = tarsk_read_reg(hw, TARSK_HICR);
    if ((hicr & TARSK_HICR_EN) == 0) {
        TARSK_DEBUGOUT("%s: TARSK_HOST_EN bit disabled.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    // The pending command gets up to ten polls, 1 ms apart. Writing earlier would overwrite a
    // window the firmware may still be reading.
    for (int i = 0; i < 10; ++i) {
        hicr = tarsk_read_reg(hw, TARSK_HICR);
        if ((hicr & TARSK_HICR_C) == 0)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: Previous command timeout failed .\n", __func__);
    return -TARSK_ERR_HOST_INTERFACE_COMMAND;
}

// Copies bytes to any byte offset in a window that is accessed in dwords. The byte sum is added to
// *sum without resetting it, so the caller supplies the start value and can chain several writes.
INT32 tarsk_mng_host_if_write_generic(struct tarsk_hw* hw, UINT8* buffer, UINT16 length, UINT16 offset, UINT8* sum) {
    TARSK_TRACE();
    if (length == 0 || static_cast<UINT32>(offset) + length > TARSK_HI_MAX_DATA_LENGTH)
        return -TARSK_ERR_PARAM;
    UINT32 dword = offset / 4u;
    UINT32 remaining = length;
    UINT32 next = 0;
    const UINT32 prev_bytes = offset % 4u;
    // An unaligned start merges into the existing dword, so bytes written before it survive.
    // Offset 6 with length 7 puts 2 bytes into dword 1, 4 into dword 2 and the last one into dword
    // 3.
    if (prev_bytes != 0) {
        UINT32 data = tarsk_read_reg_array(hw, TARSK_HOST_IF, dword);
        for (UINT32 j = prev_bytes; j < 4 && remaining > 0; ++j, --remaining) {
            data = (data & ~(0xFFu << (8 * j))) | static_cast<UINT32>(buffer[next]) << (8 * j);
            *sum = static_cast<UINT8>(*sum + buffer[next]);
            ++next;
        }
        tarsk_write_reg_array(hw, TARSK_HOST_IF, dword, data);
        ++dword;
    }
    while (remaining >= 4) {
        for (UINT32 j = 0; j < 4; ++j)
            *sum = static_cast<UINT8>(*sum + buffer[next + j]);
        tarsk_write_reg_array(hw, TARSK_HOST_IF, dword, dword_of(buffer + next));
        next += 4;
        remaining -= 4;
        ++dword;
    }
    if (remaining > 0) {
        // The tail is padded with zeros, which overwrites the rest of that dword in the window.
        // The padding does not alter the sum.
        UINT8 last[4] = {0, 0, 0, 0};
        for (UINT32 j = 0; j < remaining; ++j) {
            last[j] = buffer[next + j];
            *sum = static_cast<UINT8>(*sum + last[j]);
        }
        tarsk_write_reg_array(hw, TARSK_HOST_IF, dword, dword_of(last));
    }
    return 0;
}

INT32 tarsk_mng_write_cmd_header_generic(struct tarsk_hw* hw, struct tarsk_host_mng_command_header* hdr) {
    TARSK_TRACE();
    UINT8 bytes[sizeof(*hdr)];
    std::memcpy(bytes, hdr, sizeof(bytes));
    // On entry the checksum field holds the byte sum of the payload, so negating the header's sum
    // covers both. A payload sum of 0x10 and other header bytes adding up to 0x20 give 0xD0, and
    // the three add up to 0x100. Call this once per payload, since the field is overwritten by the
    // result.
    hdr->checksum = tarsk_calculate_checksum(bytes, sizeof(bytes));
    // Copied again because the checksum has just changed; the first copy still holds the payload
    // sum.
    std::memcpy(bytes, hdr, sizeof(bytes));
    for (UINT32 i = 0; i < sizeof(bytes) / 4u; ++i) {
        tarsk_write_reg_array(hw, TARSK_HOST_IF, i, dword_of(bytes + 4u * i));
        tarsk_write_flush(hw);
    }
    return 0;
}

INT32 tarsk_mng_write_dhcp_info_generic(struct tarsk_hw* hw, UINT8* buffer, UINT16 length) {
    TARSK_TRACE();
    struct tarsk_host_mng_command_header hdr = {};
    hdr.command_id = TARSK_MNG_DHCP_TX_PAYLOAD_CMD;
    hdr.command_length = length;
    INT32 ret = tarsk_mng_enable_host_if_generic(hw);
    if (ret)
        return ret;
    // The payload goes behind the space of the header, and its sum collects in hdr.checksum, which
    // starts at zero. The header can therefore be written only afterwards.
    ret = tarsk_mng_host_if_write_generic(hw, buffer, length, sizeof(hdr), &hdr.checksum);
    if (ret)
        return ret;
    (void)tarsk_mng_write_cmd_header_generic(hw, &hdr);
    // Setting the command bit comes last, as it hands the window to the firmware. Completion is
    // not awaited here; the next tarsk_mng_enable_host_if_generic call does that.
    const UINT32 hicr = tarsk_read_reg(hw, TARSK_HICR);
    tarsk_write_reg(hw, TARSK_HICR, hicr | TARSK_HICR_C);
    return 0;
}

BOOLEAN tarsk_enable_tx_pkt_filtering_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    mac->tx_pkt_filtering = TRUE;
    // Without management mode or a ready interface there is no cookie to read, so filtering is
    // switched off.
    if (!mac->ops.check_mng_mode(hw) || tarsk_mng_enable_host_if_generic(hw) != 0) {
        mac->tx_pkt_filtering = FALSE;
        return FALSE;
    }
    UINT8 bytes[sizeof(hw->mng_cookie)];
    for (UINT32 i = 0; i < sizeof(bytes) / 4u; ++i) {
        // Each dword is split lowest byte first, the reverse of dword_of, so the byte stream does
        // not depend on the host's byte order.
        const UINT32 dword = tarsk_read_reg_array(hw, TARSK_MNG_DHCP_COOKIE, i);
        for (UINT32 j = 0; j < 4; ++j)
            bytes[4 * i + j] = static_cast<UINT8>(dword >> (8 * j));
    }
    std::memcpy(&hw->mng_cookie, bytes, sizeof(bytes));
    const UINT8 stored = hw->mng_cookie.checksum;
    // The checksum was formed with its own field as zero, so the field is blanked in the local
    // copy. mng_cookie keeps the stored value.
    bytes[offsetof(struct tarsk_host_mng_dhcp_cookie, checksum)] = 0;
    const UINT8 computed = tarsk_calculate_checksum(bytes, sizeof(bytes));
    if (stored != computed || hw->mng_cookie.signature != TARSK_IAMT_SIGNATURE)
        return TRUE; // no valid cookie: keep filtering
    // Only a valid cookie without the parsing flag turns filtering off.
    if ((hw->mng_cookie.status & TARSK_MNG_DHCP_COOKIE_STATUS_PARSING) == 0)
        mac->tx_pkt_filtering = FALSE;
    return mac->tx_pkt_filtering;
}

// Decides whether management traffic must keep flowing. Firmware presence and the receive enable
// in MANC are needed in every case, and then the source of the answer depends on the chip.
BOOLEAN tarsk_enable_mng_pass_thru(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    if (!mac->asf_firmware_present)
        return FALSE;
    const UINT32 manc = tarsk_read_reg(hw, TARSK_MANC);
    if ((manc & TARSK_MANC_RCV_TCO_EN) == 0)
        return FALSE;
    if (mac->has_fwsm) {
        const UINT32 mode = fwsm_mode(hw);
        const UINT32 factps = tarsk_read_reg(hw, TARSK_FACTPS);
        return ((factps & TARSK_FACTPS_MNGCG) == 0 && mode == TARSK_FWSM_MODE_PT) ? TRUE : FALSE;
    }
    if (mac->type == tarsk_wolsenn || mac->type == tarsk_elsmerok) {
        const UINT32 factps = tarsk_read_reg(hw, TARSK_FACTPS);
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_INIT_CONTROL2_REG, 1, &word);
        // Bits 13 and 14 of the word must equal 2, so 0x4000 qualifies and 0x6000 does not. A
        // failed read counts as no.
        return (ret == 0 && (factps & TARSK_FACTPS_MNGCG) == 0 && ((word >> 13) & 3u) == 2u) ? TRUE : FALSE;
    }
    // Other chips need SMBus enabled and ASF disabled at the same time.
    return ((manc & (TARSK_MANC_SMBUS_EN | TARSK_MANC_ASF_EN)) == TARSK_MANC_SMBUS_EN) ? TRUE : FALSE;
}

INT32 tarsk_host_interface_command(struct tarsk_hw* hw, UINT32* buffer, UINT32 length) {
    TARSK_TRACE();
    // An absent subsystem or firmware is reported as 0 with the buffer untouched, so a zero result
    // does not prove that a command ran.
    if (!hw->mac.arc_subsystem_valid) {
        TARSK_DEBUGOUT("%s: Hardware doesn't support host interface command.\n", __func__);
        return 0;
    }
    if (!hw->mac.asf_firmware_present) {
        TARSK_DEBUGOUT("%s: Firmware is not present.\n", __func__);
        return 0;
    }
    // The length is in bytes but must be a whole number of dwords, as the window is filled and
    // read back by dword.
    if (length == 0 || (length & 3u) != 0 || length > TARSK_HI_MAX_BLOCK_BYTE_LENGTH) {
        TARSK_DEBUGOUT("%s: Buffer length failure.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    UINT32 hicr = tarsk_read_reg(hw, TARSK_HICR);
    if ((hicr & TARSK_HICR_EN) == 0) {
        TARSK_DEBUGOUT("%s: TARSK_HOST_EN bit disabled.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    const UINT32 dwords = length / 4u;
    for (UINT32 i = 0; i < dwords; ++i)
        tarsk_write_reg_array(hw, TARSK_HOST_IF, i, buffer[i]);
    tarsk_write_reg(hw, TARSK_HICR, hicr | TARSK_HICR_C);
    for (int i = 0; i < TARSK_HI_COMMAND_TIMEOUT; ++i) {
        hicr = tarsk_read_reg(hw, TARSK_HICR);
        if ((hicr & TARSK_HICR_C) == 0) {
            // The firmware has finished but offers no valid status, so waiting longer is pointless
            // and the failure path is taken.
            if ((hicr & TARSK_HICR_SV) == 0)
                break;
            // The reply replaces the command in the caller's buffer, with the same number of
            // dwords.
            for (UINT32 j = 0; j < dwords; ++j)
                buffer[j] = tarsk_read_reg_array(hw, TARSK_HOST_IF, j);
            return 0;
        }
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: Command has failed with no status valid.\n", __func__);
    return -TARSK_ERR_HOST_INTERFACE_COMMAND;
}

INT32 tarsk_load_firmware(struct tarsk_hw* hw, UINT32* buffer, UINT32 length) {
    TARSK_TRACE();
    // Relies on the order of the type enumeration: every type up to and including this one is
    // refused.
    if (hw->mac.type <= tarsk_ortavin) {
        TARSK_DEBUGOUT("%s: Hardware doesn't support loading FW by the driver\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    UINT32 hicr = tarsk_read_reg(hw, TARSK_HICR);
    if ((hicr & TARSK_HICR_EN) == 0) {
        TARSK_DEBUGOUT("%s: TARSK_HOST_EN bit disabled.\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    if ((hicr & TARSK_HICR_MEMORY_BASE_EN) == 0) {
        TARSK_DEBUGOUT("%s: TARSK_HICR_MEMORY_BASE_EN bit disabled.\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    if (length == 0 || (length & 3u) != 0 || length > TARSK_HI_MAX_FW_LENGTH) {
        TARSK_DEBUGOUT("%s: Buffer length failure.\n", __func__);
        return -TARSK_ERR_INVALID_ARGUMENT;
    }
    (void)tarsk_read_reg(hw, TARSK_EICR);
    hicr = tarsk_read_reg(hw, TARSK_HICR);
    // The reset is enabled by one write and triggered by the next. Both use the HICR value sampled
    // just before.
    tarsk_write_reg(hw, TARSK_HICR, hicr | TARSK_HICR_FW_RESET_ENABLE);
    tarsk_write_reg(hw, TARSK_HICR, hicr | TARSK_HICR_FW_RESET_ENABLE | TARSK_HICR_FW_RESET);
    tarsk_write_flush(hw);
    bool reset = false;
    // Waits up to about one second for the management cause bit that signals the reset.
    for (int i = 0; i < 1000; ++i) {
        if (tarsk_read_reg(hw, TARSK_EICR) & TARSK_EICR_MNG) {
            reset = true;
            break;
        }
        HuxDelayMilliseconds(1);
    }
    if (!reset) {
        TARSK_DEBUGOUT("%s: FW reset failed.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    bool ready = false;
    for (int i = 0; i < TARSK_HI_COMMAND_TIMEOUT; ++i) {
        const UINT32 fwsm = tarsk_read_reg(hw, TARSK_FWSM);
        // Both the valid flag and the loaded mode are required before the image may be written.
        if ((fwsm & TARSK_FWSM_FW_VALID) &&
            ((fwsm & TARSK_FWSM_MODE_MASK) >> TARSK_FWSM_MODE_SHIFT) == TARSK_FWSM_MODE_LOADED) {
            ready = true;
            break;
        }
        HuxDelayMilliseconds(1);
    }
    if (!ready) {
        TARSK_DEBUGOUT("%s: FW reset failed.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    const UINT32 dwords = length / 4u;
    for (UINT32 i = 0; i < dwords; ++i) {
        // The window shows one block at a time. At each block start HIBBA moves on by 1024 bytes
        // and the window index returns to 0, so the first dword of the second block goes to index
        // 0 at base + 1024.
        if (i % TARSK_HI_FW_BLOCK_DWORDS == 0)
            tarsk_write_reg(hw, TARSK_HIBBA, TARSK_HI_FW_BASE_ADDRESS + 1024u * (i / TARSK_HI_FW_BLOCK_DWORDS));
        tarsk_write_reg_array(hw, TARSK_HOST_IF, i % TARSK_HI_FW_BLOCK_DWORDS, buffer[i]);
    }
    // HICR is read again because the reset may have changed it since the earlier sample.
    hicr = tarsk_read_reg(hw, TARSK_HICR);
    tarsk_write_reg(hw, TARSK_HICR, hicr | TARSK_HICR_C);
    for (int i = 0; i < TARSK_HI_COMMAND_TIMEOUT; ++i) {
        // Here the cleared command bit alone counts as success; no status flag is tested.
        if ((tarsk_read_reg(hw, TARSK_HICR) & TARSK_HICR_C) == 0)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: New FW did not start within timeout period.\n", __func__);
    return -TARSK_ERR_HOST_INTERFACE_COMMAND;
}

namespace {

// Polls up to ten times with 5 ms pauses, and false means the flex interface stayed busy
// throughout.
bool wait_flex_idle(struct tarsk_hw* hw) {
    for (int i = 0; i < 10; ++i) {
        if ((tarsk_read_reg(hw, TARSK_MANC) & TARSK_MANC_FLEX_BUSY) == 0)
            return true;
        HuxDelayMilliseconds(5);
    }
    return false;
}

} // namespace

INT32 tarsk_flex_write(struct tarsk_hw* hw, UINT32 offset, UINT8* buffer, UINT32 length) {
    TARSK_TRACE();
    if (!hw->mac.asf_firmware_present)
        return -TARSK_ERR_MAC_INIT;
    // An empty request, a null buffer or a range leaving the flex area is refused before any
    // hardware access.
    if (length == 0 || !_HuxRangeInside(offset, length, TARSK_FLEX_AREA_BYTES) || buffer == nullptr)
        return -TARSK_ERR_PARAM;
    if ((tarsk_read_reg(hw, TARSK_MANC) & TARSK_MANC_SMBUS_EN) == 0)
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    for (UINT32 i = 0; i < length; ++i) {
        // Idle is awaited before every byte. If it fails part way, the bytes already written stay
        // written.
        if (!wait_flex_idle(hw))
            return -TARSK_ERR_HOST_INTERFACE_COMMAND;
        tarsk_write_flex_byte(hw, offset + i, buffer[i]);
    }
    return 0;
}

INT32 tarsk_flex_read(struct tarsk_hw* hw, UINT32 offset, UINT8* buffer, UINT32 length) {
    TARSK_TRACE();
    if (!hw->mac.asf_firmware_present)
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    // Reading also requires a valid ARC subsystem, a condition the write path does not have.
    if (!hw->mac.arc_subsystem_valid) {
        TARSK_DEBUGOUT("%s: Flex Manageability registers and ARC subsystem not enabled.\n", __func__);
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    }
    if (length == 0 || !_HuxRangeInside(offset, length, TARSK_FLEX_AREA_BYTES) || buffer == nullptr)
        return -TARSK_ERR_PARAM;
    if ((tarsk_read_reg(hw, TARSK_MANC) & TARSK_MANC_SMBUS_EN) == 0)
        return -TARSK_ERR_HOST_INTERFACE_COMMAND;
    for (UINT32 i = 0; i < length; ++i) {
        // Each byte is fetched twice; the second fetch is the one kept.
        for (int pass = 0; pass < 2; ++pass) {
            // Both fetches wait for idle. On a timeout the buffer may be partly filled, so its
            // contents count only when 0 is returned.
            if (!wait_flex_idle(hw))
                return -TARSK_ERR_HOST_INTERFACE_COMMAND;
            buffer[i] = tarsk_read_flex_byte(hw, offset + i);
        }
    }
    return 0;
}
