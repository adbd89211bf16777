// The chip record's set-up: MAC type, shared-code initialisation, function
// reset, quiescing before a reset, PXE exit, transmit-queue pre-configuration,
// bus data, MAC addresses, the part number, receive filter control and the
// optional hardware and alternate-RAM configuration.
#include "zantor_common.h"

#include <cstring>

#include "zantor_nvm.h"

// ---- MAC type and shared-code set-up -------------------------------------------------------

zantor_status_code zantor_set_mac_type(zantor_hw* hw) {
    ZANTOR_TRACE();
    zantor_status_code status = ZANTOR_SUCCESS;
    // A vendor other than 0x8086 leaves mac.type as it was and fails. With 0x8086 the call
    // succeeds even for an unlisted device, which becomes GENERIC; it is zantor_init_shared_code
    // that turns GENERIC away.
    if (hw->vendor_id == 0x8086) {
        const UINT16 id = hw->device_id;
        if (id == 0x154B || (id >= 0x1572 && id <= 0x1574) || (id >= 0x1580 && id <= 0x158B) || id == 0xFAFA)
            hw->mac.type = ZANTOR_MAC_ULMENDOR;
        else if (id == 0x374C || id == 0x37CC || (id >= 0x37CE && id <= 0x37D3) || id == 0xF0A2)
            hw->mac.type = ZANTOR_MAC_VESPORAN;
        else
            hw->mac.type = ZANTOR_MAC_GENERIC;
    } else {
        status = ZANTOR_ERR_DEVICE_NOT_SUPPORTED;
    }
    ZANTOR_DEBUG("%s: zantor_set_mac_type found mac: %d, returns: %d\n", __func__, hw->mac.type, status);
    return status;
}

// Run this before the reset and configuration routines: it fills mac.type, is_fpga and pf_id, on
// which they branch or build register addresses. The status of the closing NVM set-up becomes its
// own.
zantor_status_code zantor_init_shared_code(zantor_hw* hw) {
    ZANTOR_TRACE();
    (void)zantor_set_mac_type(hw);
    // A GENERIC device returns here, before any register is read.
    if (hw->mac.type != ZANTOR_MAC_ULMENDOR && hw->mac.type != ZANTOR_MAC_VESPORAN)
        return ZANTOR_ERR_DEVICE_NOT_SUPPORTED;

    hw->phy.get_link_info = TRUE;
    hw->port = static_cast<UINT8>(zantor_rd32(hw, 0x1C0480) & 0x3);
    const UINT32 function = zantor_rd32(hw, 0x9C000);
    // Bit 4 of 0xBE4A8 selects how wide the function number is: eight bits when set, three when
    // clear. A raw value of 0x2B gives pf_id 43 with the bit set and 3 with it clear.
    hw->pf_id = static_cast<UINT8>((zantor_rd32(hw, 0xBE4A8) & 0x10) != 0 ? function & 0xFF : function & 0x7);
    const UINT16 id = hw->device_id;
    if (id == 0x154B || id == 0x154C || id == 0xF0A2 || id == 0xF0A3)
        hw->mac.is_fpga = TRUE;
    if (hw->mac.type == ZANTOR_MAC_VESPORAN)
        hw->flags |= ZANTOR_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE;
    return zantor_init_nvm(hw);
}

// ---- function reset ------------------------------------------------------------------------

zantor_status_code zantor_pf_reset(zantor_hw* hw) {
    // The reset has three stages: wait out a global reset, wait for the ready bits, then reset
    // this function alone if no global reset was waited for. Each wait sleeps between polls, so
    // the caller must be able to block for seconds.
    static constexpr const char* kName = "zantor_pf_reset";
    if (hw->mac.is_fpga) {
        zantor_wr32(hw, 0x78E8C, zantor_rd32(hw, 0x78E8C) | 0x2);
        // The low six bits are cleared first so that 8 replaces the old count instead of merging
        // with it. The next read takes its poll limit from these same bits.
        zantor_wr32(hw, 0xB8180, (zantor_rd32(hw, 0xB8180) & ~0x3Fu) | 8);
    }

    // A global reset in progress resets the function too: wait for it.
    const UINT32 grst_del = zantor_rd32(hw, 0xB8180) & 0x3F;
    // Counts the sleeps spent on a global reset and later decides whether the function reset runs.
    // It stays 0 when the first read already shows no reset under way.
    UINT32 global_waits = 0;
    if (grst_del != 0) {
        UINT32 reg = 0;
        // Each unit of grst_del allows 20 polls of 100 ms, or two seconds: 8 allows 160 polls,
        // about 16 s, and the largest value, 63, allows 1260 polls, about 126 s.
        for (global_waits = 0; global_waits < grst_del * 20; global_waits++) {
            reg = zantor_rd32(hw, 0xB8188);
            if ((reg & 0x3) == 0)
                break;
            zantor_msec_delay(100);
        }
        // The loop can end at its limit as well as by the break, so the last value read tells the
        // two apart.
        if ((reg & 0x3) != 0) {
            ZANTOR_DEBUG("%s: Global reset polling failed to complete.\n", kName);
            return ZANTOR_ERR_RESET_FAILED;
        }
    }

    UINT32 uld = 0;
    UINT32 ready_waits = 0;
    // Leaving early takes both bits of 0x18; 200 polls 10 ms apart bound the wait to about two
    // seconds.
    for (; ready_waits < 200; ready_waits++) {
        uld = zantor_rd32(hw, 0xB6008) & 0x18;
        if (uld == 0x18) {
            ZANTOR_DEBUG("%s: Core and Global modules ready %d\n", kName, static_cast<int>(ready_waits));
            break;
        }
        zantor_msec_delay(10);
    }
    if (uld == 0) {
        ZANTOR_DEBUG("%s: wait for FW Reset complete timedout\n", kName);
        ZANTOR_DEBUG("%s: ZANTOR_GLNVM_ULD = 0x%x\n", kName, uld);
        return ZANTOR_ERR_RESET_FAILED;
    }

    if (global_waits == 0) {
        // The bit that starts the reset is also the one polled: the reset is over when it reads
        // back as 0.
        zantor_wr32(hw, 0x92400, zantor_rd32(hw, 0x92400) | 0x1);
        UINT32 reg = 0;
        for (UINT32 polls = 0; polls < 200; polls++) {
            reg = zantor_rd32(hw, 0x92400);
            if ((reg & 0x1) == 0)
                break;
            zantor_msec_delay(1);
            // An FPGA poll takes 501 ms instead of 1 ms, so the same 200 polls stretch from about
            // 0.2 s to about 100 s.
            if (hw->mac.is_fpga)
                zantor_msec_delay(500);
        }
        if ((reg & 0x1) != 0) {
            ZANTOR_DEBUG("%s: PF reset polling failed to complete.\n", kName);
            return ZANTOR_ERR_RESET_FAILED;
        }
    }

    if (hw->mac.is_fpga)
        zantor_msec_delay(2000);
    return ZANTOR_SUCCESS;
}

namespace {

// The transmit-queue pre-configuration register of an absolute queue.
UINT32 PreTxQueueRegister(UINT32 queue) { return 0xE6500 + 4 * (queue / 128); }

// One register serves 128 queues, so the queue is split into a register and an index within it.
// Queue 300 uses 0xE6500 + 4 * 2 = 0xE6508 with index 300 & 0x7F = 44.
void PreTxQueue(zantor_hw* hw, UINT32 queue, UINT32 bit) {
    const UINT32 reg = PreTxQueueRegister(queue);
    // The low 11 bits are emptied before the new index goes in, since bits left from an earlier
    // queue would select a wrong one. The higher bits are written back as read.
    const UINT32 value = (zantor_rd32(hw, reg) & ~0x7FFu) | (queue & 0x7F) | bit;
    zantor_wr32(hw, reg, value);
}

} // namespace

// Silences the function in a fixed order: read how many interrupts, queues and virtual functions
// it owns, quiet the interrupts, announce the queue shutdown, wait, then zero the queue registers.
// Whatever it clears must be set up again before traffic can run.
void zantor_clear_hw(zantor_hw* hw) {
    // One word holds two 11-bit counts: 0x20014 gives (0x20014 >> 2) & 0x7FF = 5 for the physical
    // function and 0x20014 >> 13 = 16 for the virtual ones.
    const UINT32 interrupts = zantor_rd32(hw, 0xBE494);
    const UINT32 num_pf_int = (interrupts >> 2) & 0x7FF;
    const UINT32 num_vf_int = (interrupts >> 13) & 0x7FF;

    UINT32 base_queue = 0;
    UINT32 num_queues = 0;
    const UINT32 queues = zantor_rd32(hw, 0x1C0400);
    // The range counts only when bit 31 is set. 0x803F0010 means first queue 16 and last 63, so 63
    // - 16 + 1 = 48 queues; with the bit clear both numbers stay 0 and the queue loops do nothing.
    if ((queues & 0x80000000u) != 0) {
        base_queue = queues & 0x7FF;
        const UINT32 last = (queues >> 16) & 0x7FF;
        // A last queue below the first is no range: counted as it stands
        // it would wrap to four billion queues.
        num_queues = last >= base_queue ? last - base_queue + 1 : 0;
    }
    UINT32 num_vfs = 0;
    const UINT32 vfs = zantor_rd32(hw, 0x1C0500);
    // Same layout idea with 8-bit fields: 0x80000F08 means 8 to 15, which is 8 virtual functions.
    if ((vfs & 0x80000000u) != 0) {
        const UINT32 first = vfs & 0xFF;
        const UINT32 last = (vfs >> 8) & 0xFF;
        num_vfs = last >= first ? last - first + 1 : 0;
    }

    zantor_wr32(hw, 0x38800, 0);
    // The 2 is added to i because num_pf_int - 2 would wrap for a count of 0 or 1. A count of 5
    // writes three registers, and a count of 2 or less writes none.
    for (UINT32 i = 0; i + 2 < num_pf_int; i++)
        zantor_wr32(hw, 0x34800 + 4 * i, 0x18);
    zantor_wr32(hw, 0x38500, 0x7FF);
    for (UINT32 i = 0; i + 2 < num_pf_int; i++)
        zantor_wr32(hw, 0x35000 + 4 * i, 0x7FF);
    for (UINT32 i = 0; i < num_vfs; i++)
        zantor_wr32(hw, 0x2A800 + 4 * i, 0x7FF);
    for (UINT32 i = 0; i + 2 < num_vf_int; i++)
        zantor_wr32(hw, 0x25000 + 4 * i, 0x7FF);

    // The announcement takes the absolute queue number, hence base_queue + i. The loop covers all
    // queues first so that one 400 us delay serves them together.
    for (UINT32 i = 0; i < num_queues; i++)
        PreTxQueue(hw, base_queue + i, 0x40000000u);
    zantor_usec_delay(400);
    // These registers are indexed from the function's own first queue, so base_queue is left out
    // here.
    for (UINT32 i = 0; i < num_queues; i++) {
        zantor_wr32(hw, 0x3C000 + 4 * i, 0);
        zantor_wr32(hw, 0x100000 + 4 * i, 0);
        zantor_wr32(hw, 0x3A000 + 4 * i, 0);
        zantor_wr32(hw, 0x120000 + 4 * i, 0);
    }
    zantor_usec_delay(50);
}

// An FPGA sets the register bit directly; other devices send the admin command, and only if the
// send queue is alive. The command's result is dropped because there is no status to return.
void zantor_clear_pxe_mode(zantor_hw* hw) {
    if (hw->mac.is_fpga) {
        zantor_wr32(hw, 0x12A500, zantor_rd32(hw, 0x12A500) | 0x1);
        return;
    }
    if (zantor_check_asq_alive(hw))
        (void)zantor_aq_clear_pxe_mode(hw, nullptr);
}

// Takes a queue number relative to the function, so func_caps.base_queue must be filled in
// beforehand. With a base of 64, queue 70 becomes absolute queue 134: register 0xE6504, index 6.
void zantor_pre_tx_queue_cfg(zantor_hw* hw, UINT32 queue, BOOLEAN enable) {
    PreTxQueue(hw, queue + hw->func_caps.base_queue, enable ? 0x80000000u : 0x40000000u);
}

void zantor_set_pci_config_data(zantor_hw* hw, UINT16 link_status) {
    hw->bus.type = zantor_bus_type_pci_express;
    // Bits 4 to 9 carry the lane count and bits 0 to 3 the speed code. A link_status of 0x83 gives
    // 8 lanes and code 3, so width x8 and speed 8000; a count such as 16 ends as unknown.
    switch ((link_status >> 4) & 0x3F) {
    case 1:
        hw->bus.width = zantor_bus_width_pcie_x1;
        break;
    case 2:
        hw->bus.width = zantor_bus_width_pcie_x2;
        break;
    case 4:
        hw->bus.width = zantor_bus_width_pcie_x4;
        break;
    case 8:
        hw->bus.width = zantor_bus_width_pcie_x8;
        break;
    default:
        hw->bus.width = zantor_bus_width_unknown;
        break;
    }
    switch (link_status & 0xF) {
    case 1:
        hw->bus.speed = zantor_bus_speed_2500;
        break;
    case 2:
        hw->bus.speed = zantor_bus_speed_5000;
        break;
    case 3:
        hw->bus.speed = zantor_bus_speed_8000;
        break;
    default:
        hw->bus.speed = zantor_bus_speed_unknown;
        break;
    }
}

// ---- MAC addresses and part number -----------------------------------------------------------

zantor_status_code zantor_validate_mac_addr(const UINT8* mac_addr) {
    ZANTOR_TRACE();
    // The lowest bit of the first octet marks a group address, so this one test rejects broadcast
    // as well as multicast.
    const bool multicast = (mac_addr[0] & 0x1) != 0;
    const bool zero = mac_addr[0] == 0 && mac_addr[1] == 0 && mac_addr[2] == 0 && mac_addr[3] == 0 &&
                      mac_addr[4] == 0 && mac_addr[5] == 0;
    return multicast || zero ? ZANTOR_ERR_INVALID_MAC_ADDR : ZANTOR_SUCCESS;
}

zantor_status_code zantor_get_mac_addr(zantor_hw* hw, UINT8* mac_addr) {
    zantor_aqc_mac_address_read_data addrs{};
    UINT16 flags = 0;
    const zantor_status_code status = zantor_aq_mac_address_read(hw, &flags, &addrs, nullptr);
    if (status != ZANTOR_SUCCESS)
        return status;
    // Without its validity flag the firmware has given no LAN address: the
    // caller's buffer holds none either.
    if ((flags & ZANTOR_AQC_LAN_ADDR_VALID) == 0)
        return ZANTOR_ERR_INVALID_MAC_ADDR;
    memcpy(mac_addr, addrs.pf_lan_mac, sizeof(addrs.pf_lan_mac));
    return status;
}

zantor_status_code zantor_get_port_mac_addr(zantor_hw* hw, UINT8* mac_addr) {
    zantor_aqc_mac_address_read_data addrs{};
    UINT16 flags = 0;
    const zantor_status_code status = zantor_aq_mac_address_read(hw, &flags, &addrs, nullptr);
    if (status != ZANTOR_SUCCESS)
        return status;
    // The same command returns both addresses, but each has its own validity flag: the LAN address
    // can be present when the port address is not. The caller's buffer is written only after this
    // test.
    if ((flags & ZANTOR_AQC_PORT_ADDR_VALID) == 0)
        return ZANTOR_ERR_INVALID_MAC_ADDR;
    memcpy(mac_addr, addrs.port_mac, sizeof(addrs.port_mac));
    return status;
}

zantor_status_code zantor_read_pba_string(zantor_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
    static constexpr const char* kName = "zantor_read_pba_string";
    UINT16 pba_word = 0;
    // The part number is reached in steps: word 0x15 must hold the flag 0xFAFA, word 0x16 points
    // to the block, the block's first word is its length, and the text follows.
    zantor_status_code status = zantor_read_nvm_word(hw, 0x15, &pba_word);
    if (status != ZANTOR_SUCCESS || pba_word != 0xFAFA) {
        ZANTOR_DEBUG("%s: Failed to read PBA flags or flag is invalid.\n", kName);
        // A device without the flag has no part number to give.
        return status != ZANTOR_SUCCESS ? status : ZANTOR_ERR_NVM;
    }
    UINT16 pba_ptr = 0;
    status = zantor_read_nvm_word(hw, 0x16, &pba_ptr);
    if (status != ZANTOR_SUCCESS) {
        ZANTOR_DEBUG("%s: Failed to read PBA Block pointer.\n", kName);
        return status;
    }
    UINT16 pba_size = 0;
    status = zantor_read_nvm_word(hw, pba_ptr, &pba_size);
    if (status != ZANTOR_SUCCESS) {
        ZANTOR_DEBUG("%s: Failed to read PBA Block size.\n", kName);
        return status;
    }
    // The length counts itself: 0 is no block at all.
    if (pba_size == 0)
        return ZANTOR_ERR_NVM;
    // A length of 6 leaves 5 text words, so 10 characters and a terminator: the buffer needs at
    // least 11 bytes.
    const UINT32 words = pba_size - 1u;
    if (pba_num_size < words * 2 + 1) {
        ZANTOR_DEBUG("%s: Buffer to small for PBA data.\n", kName);
        return ZANTOR_ERR_PARAM;
    }
    for (UINT32 i = 0; i < words; i++) {
        UINT16 pba_word_i = 0;
        status = zantor_read_nvm_word(hw, static_cast<UINT16>(pba_ptr + 1 + i), &pba_word_i);
        // A failure midway leaves the characters stored so far without a terminator, so the buffer
        // is text only after success.
        if (status != ZANTOR_SUCCESS) {
            ZANTOR_DEBUG("%s: Failed to read PBA Block word %d.\n", kName, static_cast<int>(i));
            return status;
        }
        // Each word holds two characters, the high byte first: 0x4B31 is stored as 0x4B, then
        // 0x31.
        pba_num[i * 2] = static_cast<UINT8>(pba_word_i >> 8);
        pba_num[i * 2 + 1] = static_cast<UINT8>(pba_word_i);
    }
    pba_num[words * 2] = 0;
    return ZANTOR_SUCCESS;
}

// ---- receive filter control -----------------------------------------------------------------

zantor_status_code zantor_validate_filter_settings(zantor_hw* hw, zantor_filter_control_settings* settings) {
    if (settings == nullptr)
        return ZANTOR_ERR_PARAM;
    // These limits come before the shifts below, and they also keep each value inside its register
    // field: at most 5 in four bits and 3 in two for FCoE.
    if (settings->fcoe_filt_num > ZANTOR_HASH_FILTER_SIZE_32K || settings->fcoe_cntx_num > ZANTOR_DMA_CNTX_SIZE_4K ||
        settings->pe_filt_num > ZANTOR_HASH_FILTER_SIZE_1M || settings->pe_cntx_num > ZANTOR_DMA_CNTX_SIZE_256K)
        return ZANTOR_ERR_PARAM;
    // The codes are exponents: the largest allowed pair gives 1024 << 5 = 32768 filters and 512 <<
    // 3 = 4096 contexts, 36864 in all, which must not exceed the limit read from the chip. The pe
    // sizes get only the range check.
    const UINT32 fcoe_filt_size = 1024u << settings->fcoe_filt_num;
    const UINT32 fcoe_cntx_size = 512u << settings->fcoe_cntx_num;
    const UINT32 fcoe_fmax = zantor_rd32(hw, 0xC20D0) & 0xFFFF;
    if (fcoe_filt_size + fcoe_cntx_size > fcoe_fmax)
        return ZANTOR_ERR_INVALID_SIZE;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_set_filter_control(zantor_hw* hw, zantor_filter_control_settings* settings) {
    if (settings == nullptr)
        return ZANTOR_ERR_PARAM;
    const zantor_status_code status = zantor_validate_filter_settings(hw, settings);
    if (status != ZANTOR_SUCCESS)
        return status;
    // The register is read, altered and written back whole, so bits outside the fields set here
    // survive. Nothing is written unless the settings have passed validation.
    UINT32 val = zantor_read_rx_ctl(hw, 0x1C0AC0);
    // Clears bits 0 to 16, the four size fields and the table-size bit. Codes pe 1 and 2, FCoE 0
    // and 0 with a 512-entry table then give 0x1 + 0x40 + 0x10000 = 0x10041.
    val &= ~0x1FFFFu;
    val |= (static_cast<UINT32>(settings->pe_filt_num) & 0x1F);
    val |= (static_cast<UINT32>(settings->pe_cntx_num) & 0x1F) << 5;
    val |= (static_cast<UINT32>(settings->fcoe_filt_num) & 0xF) << 10;
    val |= (static_cast<UINT32>(settings->fcoe_cntx_num) & 0x3) << 14;
    if (settings->hash_lut_size == ZANTOR_HASH_LUT_SIZE_512)
        val |= 1u << 16;
    // Bits 17 to 19 lie outside the cleared mask, so a switch that is FALSE leaves its bit as
    // read.
    if (settings->enable_fdir)
        val |= 1u << 17;
    if (settings->enable_ethtype)
        val |= 1u << 18;
    if (settings->enable_macvlan)
        val |= 1u << 19;
    zantor_write_rx_ctl(hw, 0x1C0AC0, val);
    return ZANTOR_SUCCESS;
}

// ---- optional hardware and alternate-RAM configuration ------------------------------------------

zantor_status_code zantor_configure_hw(zantor_hw* hw) {
    const UINT32 pf = hw->pf_id;
    zantor_wr32(hw, 0xB8180, 8);
    // The next three registers exist once per function, four bytes apart: pf_id 3 writes 0x10003
    // to 0xC080C.
    zantor_wr32(hw, 0xC0800 + 4 * pf, pf + 0x10000);
    zantor_wr32(hw, 0xC0C00 + 4 * pf, pf);
    zantor_wr32(hw, 0xC0B00 + 4 * pf, 0x80000000u);
    zantor_wr32(hw, 0x442F0, zantor_rd32(hw, 0x442F0) | 0xF);
    zantor_wr32(hw, 0xAE080, zantor_rd32(hw, 0xAE080) | 0xF);
    // The comparison depends on the order of the MAC type values; a new type placed after VESPORAN
    // would also stop here.
    if (hw->mac.type >= ZANTOR_MAC_VESPORAN)
        return ZANTOR_SUCCESS;
    // Both bits of the mask have to be set, so the full mask is compared; a test for non-zero
    // would accept either one alone.
    if ((zantor_rd32(hw, 0xB6100) & 0x2000001u) != 0x2000001u) {
        ZANTOR_DEBUG("%s: NVM Autoload failed : Error Configuring HW\n", "zantor_configure_hw");
        return ZANTOR_ERR_NVM;
    }
    zantor_write_rx_ctl(hw, 0x246280, 2);
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_configure_alternate_structure(zantor_hw* hw, UINT32 pf_count) {
    static constexpr const char* kName = "zantor_configure_alternate_structure";
    ZANTOR_DEBUG("%s: Start alt ram config for %d pfs\n", kName, static_cast<int>(pf_count));
    zantor_status_code status = ZANTOR_SUCCESS;
    for (UINT32 k = 0; k < pf_count; k++) {
        // Each function has a block of 64 addresses and gets two of them written. For k = 2 these
        // are 141 with 0x80000003 and 140 with 0x80000000. A failure is logged and the loop goes
        // on to the next function.
        status = zantor_aq_alternate_write(hw, 64 * k + 13, 0x80000001u + k, 64 * k + 12, 0x80000000u);
        if (status == ZANTOR_SUCCESS) {
            ZANTOR_DEBUG("%s: AQ command sent Status : Success\n", kName);
            ZANTOR_DEBUG("%s: PF[%d], after alternate_set_outer _vlan_user_priority , status = 0x%x\n", kName,
                         static_cast<int>(k), status);
        } else if (status == ZANTOR_ERR_ADMIN_QUEUE_ERROR) {
            ZANTOR_DEBUG("%s: AQ command set outer vlan tag priority failed Opcode %x AQ Error: %d\n", kName,
                         zantor_aqc_opc_alternate_write, hw->aq.asq_last_status);
        } else {
            ZANTOR_DEBUG("%s: AQ command set outer vlan tag priority failed Opcode %x Status: %d\n", kName,
                         zantor_aqc_opc_alternate_write, status);
        }
    }
    BOOLEAN reset_needed = FALSE;
    // Sent once after all the writes; its status is the one returned to the caller.
    status = zantor_aq_alternate_write_done(hw, 0, &reset_needed);
    if (status == ZANTOR_SUCCESS)
        ZANTOR_DEBUG("%s: AQ command sent Status : Success\n", kName);
    else if (status == ZANTOR_ERR_ADMIN_QUEUE_ERROR)
        ZANTOR_DEBUG("%s: AQ command alternate_write_done failed Opcode %x AQ Error: %d\n", kName,
                     zantor_aqc_opc_alternate_write_done, hw->aq.asq_last_status);
    else
        ZANTOR_DEBUG("%s: AQ command alternate_write_done failed Opcode %x Status: %d\n", kName,
                     zantor_aqc_opc_alternate_write_done, status);
    ZANTOR_DEBUG("%s: end atr ram config , status = 0x%x\n", kName, status);
    return status;
}

zantor_status_code zantor_init_mfp_altram(zantor_hw* hw, UINT32 mode) {
    static constexpr const char* kName = "zantor_init_mfp_altram";
    // Only function 0 does the work, as the reset below reaches beyond one function. The others
    // return success before mode is even looked at.
    if (hw->pf_id != 0)
        return ZANTOR_SUCCESS;
    if (mode != 1)
        return ZANTOR_ERR_CONFIG;
    if ((zantor_rd32(hw, 0xBE4C0) & 0x2) == 0) {
        ZANTOR_DEBUG("%s: MFP Sarvix mode disabled\n", kName);
        return ZANTOR_SUCCESS;
    }
    ZANTOR_DEBUG("%s: MFP Sarvix mode enabled\n", kName);
    zantor_status_code status = zantor_configure_alternate_structure(hw, zantor_rd32(hw, 0x1C0AB4) & 0x1F);
    if (status != ZANTOR_SUCCESS)
        return status;
    // The admin queue is idled before the core reset and resumed after it, so these calls must
    // stay in a pair around the reset.
    zantor_idle_aq(hw);
    zantor_wr32(hw, 0xB8190, 1);
    zantor_msec_delay(1000);
    UINT32 uld = 0;
    UINT32 waits = 0;
    // Up to 103 reads with 102 sleeps of 50 ms, about 5.1 s, on top of the first second.
    for (;; waits++) {
        uld = zantor_rd32(hw, 0xB6008);
        if ((uld & 0x8) != 0) {
            ZANTOR_DEBUG("%s: wait for CoreR done #%d\n", kName, static_cast<int>(waits));
            break;
        }
        if (waits == 102) {
            ZANTOR_DEBUG("%s: wait for Reset done timeout\n", kName);
            // A timeout is recorded and not returned at once, so that the queue is resumed on this
            // path too.
            status = ZANTOR_ERR_TIMEOUT;
            break;
        }
        zantor_msec_delay(50);
    }
    ZANTOR_DEBUG("%s: ZANTOR_GLNVM_ULD = 0x%x\n", kName, uld);
    zantor_msec_delay(100);
    zantor_resume_aq(hw);
    zantor_msec_delay(100);
    return status;
}
