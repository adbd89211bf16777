// Generic MAC operations: table defaults, LAN id and bus information,
// addresses, multicast and VLAN tables, counters, the hardware semaphore,
// PCI Express master control and adaptive inter-frame spacing.
#include "tarsk_mac.h"

#include "core/huxbounds.h"
#include "tarsk_defines.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"

namespace tarsk_mac_words {

// The words a 16-bit NVM word number reaches.
constexpr UINT64 kNvmWords = 0x10000;

} // namespace tarsk_mac_words

// Unset table entries are pointed at stubs that do nothing, so callers can go through the pointers
// without testing them. A stub returning 0 looks the same as success, so a chip that needs the
// real operation must overwrite its entry after this call.
void tarsk_init_mac_ops_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_operations* ops = &hw->mac.ops;
    ops->init_params = tarsk_null_ops_generic;
    ops->blink_led = tarsk_null_ops_generic;
    ops->check_for_link = tarsk_null_ops_generic;
    ops->cleanup_led = tarsk_null_ops_generic;
    ops->get_bus_info = tarsk_null_ops_generic;
    ops->led_on = tarsk_null_ops_generic;
    ops->led_off = tarsk_null_ops_generic;
    ops->reset_hw = tarsk_null_ops_generic;
    ops->init_hw = tarsk_null_ops_generic;
    ops->setup_link = tarsk_null_ops_generic;
    ops->setup_physical_interface = tarsk_null_ops_generic;
    ops->setup_led = tarsk_null_ops_generic;
    ops->check_mng_mode = tarsk_null_mng_mode;
    ops->clear_hw_cntrs = tarsk_null_mac_generic;
    ops->clear_vfta = tarsk_null_mac_generic;
    ops->get_link_up_info = tarsk_null_link_info;
    ops->update_mc_addr_list = tarsk_null_update_mc;
    ops->write_vfta = tarsk_null_write_vfta;
    ops->config_collision_dist = tarsk_config_collision_dist_generic;
    ops->rar_set = tarsk_rar_set_generic;
    ops->read_mac_addr = tarsk_read_mac_addr_generic;
    ops->validate_mdi_setting = tarsk_validate_mdi_setting_generic;
    ops->get_mac_addr = tarsk_get_mac_addr_generic;
    ops->set_obff_timer = tarsk_null_set_obff_timer;
    // The bus information routines below call set_lan_id through this table, so replacing this
    // entry also changes how they find the function number.
    ops->set_lan_id = tarsk_set_lan_id_multi_port_pcie;
}

// ---- null operations -------------------------------------------------------------

void tarsk_null_mac_addr(struct tarsk_hw*, UINT8*) { TARSK_TRACE(); }
// The value-returning stubs give the neutral answer of their type, 0 or FALSE, so a caller that
// checks the result carries on as if the operation had worked.
INT32 tarsk_null_set_obff_timer(struct tarsk_hw*, UINT32) {
    TARSK_TRACE();
    return 0;
}
int tarsk_null_rar_set(struct tarsk_hw*, UINT8*, UINT32) {
    TARSK_TRACE();
    return 0;
}
void tarsk_null_write_vfta(struct tarsk_hw*, UINT32, UINT32) { TARSK_TRACE(); }
void tarsk_null_update_mc(struct tarsk_hw*, UINT8*, UINT32) { TARSK_TRACE(); }
BOOLEAN tarsk_null_mng_mode(struct tarsk_hw*) {
    TARSK_TRACE();
    return FALSE;
}
INT32 tarsk_null_link_info(struct tarsk_hw*, UINT16*, UINT16*) {
    TARSK_TRACE();
    return 0;
}
void tarsk_null_mac_generic(struct tarsk_hw*) { TARSK_TRACE(); }
INT32 tarsk_null_ops_generic(struct tarsk_hw*) {
    TARSK_TRACE();
    return 0;
}

// ---- LAN id and bus information --------------------------------------------------

void tarsk_set_lan_id_single_port(struct tarsk_hw* hw) { hw->bus.func = 0; }

void tarsk_set_lan_id_multi_port_pcie(struct tarsk_hw* hw) {
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    hw->bus.func = static_cast<UINT16>((status & TARSK_STATUS_FUNC_MASK) >> TARSK_STATUS_FUNC_SHIFT);
}

// Only a multi-function device has a meaningful function field in STATUS. Bit 7 of the PCI header
// type, the low byte of the word at 0x0E, tells the two cases apart; a header left at its initial
// 0 selects function 0.
void tarsk_set_lan_id_multi_port_pci(struct tarsk_hw* hw) {
    UINT16 header = 0;
    tarsk_read_pci_cfg(hw, 0x0E, &header);
    if (header & 0x80u) {
        const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
        hw->bus.func = static_cast<UINT16>((status & TARSK_STATUS_FUNC_MASK) >> TARSK_STATUS_FUNC_SHIFT);
    } else {
        hw->bus.func = 0;
    }
}

INT32 tarsk_get_bus_info_pci_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    struct tarsk_bus_info* bus = &hw->bus;
    if (status & TARSK_STATUS_PCIX_MODE) {
        bus->type = tarsk_bus_type_pcix;
        // The shift moves the speed field down to bit 0 so that it matches the case labels; a
        // value without a label is recorded as reserved.
        switch ((status & TARSK_STATUS_PCIX_SPEED) >> 14) {
        case 0:
            bus->speed = tarsk_bus_speed_66;
            break;
        case 1:
            bus->speed = tarsk_bus_speed_100;
            break;
        case 2:
            bus->speed = tarsk_bus_speed_133;
            break;
        default:
            bus->speed = tarsk_bus_speed_reserved;
            break;
        }
    } else {
        bus->type = tarsk_bus_type_pci;
        bus->speed = (status & TARSK_STATUS_PCI66) ? tarsk_bus_speed_66 : tarsk_bus_speed_33;
    }
    bus->width = (status & TARSK_STATUS_BUS64) ? tarsk_bus_width_64 : tarsk_bus_width_32;
    hw->mac.ops.set_lan_id(hw);
    return 0;
}

// A failed capability read is not passed on: speed and width become unknown, the LAN id is still
// set and the result is 0. Callers must look at the bus fields, not at the return value.
INT32 tarsk_get_bus_info_pcie_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_bus_info* bus = &hw->bus;
    bus->type = tarsk_bus_type_pci_express;
    UINT16 link_status = 0;
    if (tarsk_read_pcie_cap_reg(hw, 0x12, &link_status) != 0) {
        bus->speed = tarsk_bus_speed_unknown;
        bus->width = tarsk_bus_width_unknown;
    } else {
        // In the PCI Express link status word, bits 3:0 hold the speed and bits 9:4 the lane
        // count. For example 0x1042 gives speed 2, recorded as 5000, and (0x1042 & 0x03F0) >> 4 =
        // 4 lanes.
        switch (link_status & 0x000Fu) {
        case 1:
            bus->speed = tarsk_bus_speed_2500;
            break;
        case 2:
            bus->speed = tarsk_bus_speed_5000;
            break;
        default:
            bus->speed = tarsk_bus_speed_unknown;
            break;
        }
        // The lane count is cast straight to the enum, so the enumerators must keep the numeric
        // values of the link width.
        bus->width = static_cast<enum tarsk_bus_width>((link_status & 0x03F0u) >> 4);
    }
    hw->mac.ops.set_lan_id(hw);
    return 0;
}

// Lowers the PCI-X maximum memory read byte count in the command word when it exceeds what the
// status word says the device supports; it never raises it. Needs bus.type, so the bus information
// must have been collected first.
void tarsk_pcix_mmrbc_workaround_generic(struct tarsk_hw* hw) {
    if (hw->bus.type != tarsk_bus_type_pcix)
        return;
    UINT16 command = 0;
    UINT16 status = 0;
    tarsk_read_pci_cfg(hw, 0xE6, &command);
    tarsk_read_pci_cfg(hw, 0xEA, &status);
    const UINT16 command_burst = static_cast<UINT16>((command & 0x000Cu) >> 2);
    UINT16 status_burst = static_cast<UINT16>((status & 0x0060u) >> 5);
    // Code 3, 4096 bytes, is capped to 2, 2048 bytes. With command 0x000C and status 0x0060 both
    // fields read 3, the cap makes the limit 2, and the command is rewritten as 0x0008.
    if (status_burst == 3)
        status_burst = 2;
    if (status_burst < command_burst) {
        command = static_cast<UINT16>((command & ~0x000Cu) | (status_burst << 2));
        tarsk_write_pci_cfg(hw, 0xE6, &command);
    }
}

// ---- addresses ----------------------------------------------------------------------

void tarsk_get_mac_addr_generic(struct tarsk_hw* hw, UINT8* addr) {
    // The address is read back from receive address slot 0, not from hw->mac.addr, so it is
    // whatever was last programmed there. The byte order mirrors tarsk_rar_set_generic, and the
    // casts drop the valid bit of the high half.
    const UINT32 low = tarsk_read_rar(hw, TARSK_RAL0, 0, 0);
    const UINT32 high = tarsk_read_rar(hw, TARSK_RAL0, 0, 1);
    for (int i = 0; i < 4; ++i)
        addr[i] = static_cast<UINT8>(low >> (8 * i));
    addr[4] = static_cast<UINT8>(high);
    addr[5] = static_cast<UINT8>(high >> 8);
}

int tarsk_rar_set_generic(struct tarsk_hw* hw, UINT8* addr, UINT32 index) {
    TARSK_TRACE();
    // The first address byte goes into the lowest bits. 00:11:22:33:44:55 becomes low 0x33221100
    // and high 0x5544, or 0x80005544 once the valid bit is added.
    const UINT32 low = static_cast<UINT32>(addr[0]) | static_cast<UINT32>(addr[1]) << 8 |
                       static_cast<UINT32>(addr[2]) << 16 | static_cast<UINT32>(addr[3]) << 24;
    UINT32 high = static_cast<UINT32>(addr[4]) | static_cast<UINT32>(addr[5]) << 8;
    // An all-zero address keeps the valid bit clear, which is how a slot is emptied;
    // tarsk_init_rx_addrs_generic relies on this.
    if (low != 0 || high != 0)
        high |= 0x80000000u; // address valid
    // Slots from 16 up live in a second register bank, but the index is passed on unreduced, so
    // the bank's base has to be paired with the full slot number.
    const UINT32 base = index < 16 ? TARSK_RAL0 : TARSK_RAL16;
    tarsk_write_rar(hw, base, index, 0, low);
    // Flushing between the halves pushes the low half out before the high half, which carries the
    // valid bit.
    tarsk_write_flush(hw);
    tarsk_write_rar(hw, base, index, 1, high);
    tarsk_write_flush(hw);
    return 0;
}

// hw->mac.addr must be filled in beforehand, because it is copied into slot 0 and replaces
// whatever was there, including an alternative address installed by
// tarsk_check_alt_mac_addr_generic. With a rar_count of 1 no other slot is touched.
void tarsk_init_rx_addrs_generic(struct tarsk_hw* hw, UINT16 rar_count) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Programming MAC Address into RAR[0]\n", __func__);
    hw->mac.ops.rar_set(hw, hw->mac.addr, 0);
    TARSK_DEBUGOUT("%s: Clearing RAR[1-%u]\n", __func__, static_cast<unsigned>(rar_count - 1));
    UINT8 zero[6] = {0, 0, 0, 0, 0, 0};
    for (UINT32 i = 1; i < rar_count; ++i)
        hw->mac.ops.rar_set(hw, zero, i);
}

INT32 tarsk_check_alt_mac_addr_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 compat = 0;
    INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_COMPAT, 1, &compat);
    if (ret)
        return ret;
    const UINT32 type = hw->mac.type;
    // These are range tests on the enum, so they depend on the order of the MAC types; a type
    // inserted in the list may fall on the wrong side. Excluded types return success with slot 0
    // unchanged.
    if (type <= tarsk_nobrath_rev_2 || type == tarsk_vantrel || type >= tarsk_dravenic)
        return 0;
    UINT16 pointer = 0;
    ret = hw->nvm.ops.read(hw, TARSK_NVM_ALT_MAC_ADDR_PTR, 1, &pointer);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    // Both an all-zeros and an all-ones pointer word mean that no alternative address is stored,
    // which is not an error.
    if (pointer == 0x0000 || pointer == 0xFFFF)
        return 0;
    UINT32 first = pointer;
    // Each function owns three consecutive words. With pointer 0x0037, function 0 starts at 0x0037
    // and function 2 at 0x003D.
    if (hw->bus.func >= 1 && hw->bus.func <= 3)
        first += 3u * hw->bus.func;
    // The function's three words are placed wide: an address that passes
    // the 16-bit word space is not in the NVM (cut to 16 bits it would name
    // the first words, and those would be installed as the address), so the
    // function has no alternative address.
    if (!_HuxRangeInside(first, 3, tarsk_mac_words::kNvmWords))
        return 0;
    // The address is gathered in full before slot 0 is written, so a read error halfway leaves the
    // programmed address intact.
    UINT8 alt[6];
    for (UINT32 i = 0; i < 3; ++i) {
        UINT16 word = 0;
        ret = hw->nvm.ops.read(hw, static_cast<UINT16>(first + i), 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return ret;
        }
        alt[i * 2] = static_cast<UINT8>(word & 0xFF);
        alt[i * 2 + 1] = static_cast<UINT8>(word >> 8);
    }
    // Bit 0 of the first byte marks a group address, which cannot serve as a station address.
    if (alt[0] & 0x01u) {
        TARSK_DEBUGOUT("%s: Ignoring Alternate Mac Address with MC bit set\n", __func__);
        return 0;
    }
    // Only the register slot changes here; hw->mac.addr keeps its old value.
    hw->mac.ops.rar_set(hw, alt, 0);
    return 0;
}

// Picks a bit number in the multicast table from the last two address bytes. With 128 registers
// the mask is 0xFFF and the shift 4, so bytes 0x12, 0x34 under filter type 0 give 0x01 | 0x340 =
// 0x341. The mask works only if mta_reg_count is a power of two.
UINT32 tarsk_hash_mc_addr_generic(struct tarsk_hw* hw, UINT8* mc_addr) {
    TARSK_TRACE();
    const UINT32 hash_mask = static_cast<UINT32>(hw->mac.mta_reg_count) * 32u - 1u;
    // The shift that brings the mask down to one byte (bounded, so a table
    // smaller than eight registers cannot loop forever).
    UINT32 bit_shift = 0;
    while (bit_shift < 24 && (hash_mask >> bit_shift) != 0xFF)
        ++bit_shift;
    // The filter type slides the window of address bits used. In the same example type 3 raises
    // the shift to 8, giving 0x12 | 0x3400, masked to 0x412. It has to match the filter type the
    // receiver is set to, or the wrong bits are tested.
    switch (hw->mac.mc_filter_type) {
    case 1:
        bit_shift += 1;
        break;
    case 2:
        bit_shift += 2;
        break;
    case 3:
        bit_shift += 4;
        break;
    default:
        break;
    }
    // A shift above 8 would make the right-shift count negative, hence the second form. It is
    // reached with 256 registers and type 3, where the shift is 5 + 4 = 9.
    const UINT32 low = bit_shift <= 8 ? static_cast<UINT32>(mc_addr[4]) >> (8 - bit_shift)
                                      : static_cast<UINT32>(mc_addr[4]) << (bit_shift - 8);
    return hash_mask & (low | static_cast<UINT32>(mc_addr[5]) << bit_shift);
}

// Replaces the whole multicast table: the shadow is zeroed, rebuilt from the list and then written
// out, so addresses absent from the list stop matching and a count of 0 empties the table. The
// list is packed, six bytes per address.
void tarsk_update_mc_addr_list_generic(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    for (UINT32& word : mac->mta_shadow)
        word = 0;
    const UINT32 regs = mac->mta_reg_count;
    for (UINT32 i = 0; i < mc_addr_count; ++i) {
        const UINT32 hash = tarsk_hash_mc_addr_generic(hw, mc_addr_list + 6u * i);
        // The upper hash bits choose the register and the low five the bit within it: 0x341 lands
        // in register 26, bit 1. Several addresses may share a bit, hence the OR.
        const UINT32 reg = (hash >> 5) & (regs - 1u);
        if (reg < TARSK_MTA_SHADOW_WORDS)
            mac->mta_shadow[reg] |= 1u << (hash & 0x1Fu);
    }
    // The post-decrement test lets the unsigned index reach 0 and stop, and does nothing for a
    // count of 0. Registers beyond the shadow are written as 0.
    for (UINT32 i = regs; i-- > 0;)
        tarsk_write_reg_array(hw, TARSK_MTA, i, i < TARSK_MTA_SHADOW_WORDS ? mac->mta_shadow[i] : 0u);
    tarsk_write_flush(hw);
}

// The offset is a register index, as in tarsk_clear_vfta_generic, not a VLAN id. The value
// replaces all 32 bits, so a caller changing one VLAN must supply the others' bits too.
void tarsk_write_vfta_generic(struct tarsk_hw* hw, UINT32 offset, UINT32 value) {
    TARSK_TRACE();
    tarsk_write_reg_array(hw, TARSK_VFTA, offset, value);
    tarsk_write_flush(hw);
}

void tarsk_clear_vfta_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // 128 registers of 32 bits cover the 4096 possible VLAN ids.
    for (UINT32 i = 0; i < 128; ++i) {
        tarsk_write_reg_array(hw, TARSK_VFTA, i, 0);
        tarsk_write_flush(hw);
    }
}

void tarsk_clear_hw_cntrs_base_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The counters are cleared by being read, so the reads below must stay although their values
    // are discarded. The size check catches an entry dropped or added by accident.
    static constexpr UINT32 counters[] = {
        0x4000, 0x4008, 0x4010, 0x4014, 0x4018, 0x401C, 0x4020, 0x4028, 0x4030, 0x4038, 0x4040, 0x4048, 0x404C,
        0x4050, 0x4054, 0x4058, 0x4074, 0x4078, 0x407C, 0x4080, 0x4088, 0x408C, 0x4090, 0x4094, 0x40A0, 0x40A4,
        0x40A8, 0x40AC, 0x40B0, 0x40C0, 0x40C4, 0x40C8, 0x40CC, 0x40D0, 0x40D4, 0x40F0, 0x40F4};
    static_assert(sizeof(counters) / sizeof(counters[0]) == 37);
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}

void tarsk_config_collision_dist_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 tctl = tarsk_read_reg(hw, TARSK_TCTL);
    // The ten-bit field at bits 12 to 21 is emptied before 0x3F is put in, since an OR alone would
    // leave old higher bits standing. The other TCTL bits are kept.
    tctl = (tctl & ~0x003FF000u) | (0x3Fu << 12);
    tarsk_write_reg(hw, TARSK_TCTL, tctl);
    tarsk_write_flush(hw);
}

// ---- hardware semaphore ---------------------------------------------------------------

INT32 tarsk_get_hw_semaphore_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The number of tries grows with the NVM size, so word_size should be set before the first
    // call. A size of 64 allows 65 tries 50 microseconds apart in each of the two phases; the
    // extra one guarantees a try when the size is 0.
    const UINT32 tries = static_cast<UINT32>(hw->nvm.word_size) + 1u;
    UINT32 i = 0;
    for (; i < tries; ++i) {
        if ((tarsk_read_reg(hw, TARSK_SWSM) & TARSK_SWSM_SMBI) == 0)
            break;
        HuxDelayMicroseconds(50);
    }
    // Failing here returns without a release, because the SMBI bit belongs to another holder.
    if (i == tries) {
        TARSK_DEBUGOUT("%s: Driver can't access device - SMBI bit is set.\n", __func__);
        return -TARSK_ERR_NVM;
    }
    for (i = 0; i < tries; ++i) {
        const UINT32 swsm = tarsk_read_reg(hw, TARSK_SWSM);
        tarsk_write_reg(hw, TARSK_SWSM, swsm | TARSK_SWSM_SWESMBI);
        // Writing SWESMBI is only a request. The bit must read back as set before the semaphore
        // counts as owned.
        if (tarsk_read_reg(hw, TARSK_SWSM) & TARSK_SWSM_SWESMBI)
            break;
        HuxDelayMicroseconds(50);
    }
    if (i == tries) {
        // The first phase has already been passed, so both bits are given back before failing;
        // otherwise later callers would wait on SMBI in vain.
        tarsk_put_hw_semaphore_generic(hw);
        TARSK_DEBUGOUT("%s: Driver can't access the NVM\n", __func__);
        return -TARSK_ERR_NVM;
    }
    return 0;
}

// Drops both semaphore bits in one write without checking who holds them, so call it only after a
// successful acquire.
void tarsk_put_hw_semaphore_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 swsm = tarsk_read_reg(hw, TARSK_SWSM);
    tarsk_write_reg(hw, TARSK_SWSM, swsm & ~(TARSK_SWSM_SMBI | TARSK_SWSM_SWESMBI));
}

INT32 tarsk_get_auto_rd_done_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Waits about 10 milliseconds at most for the automatic NVM read to finish, and returns as
    // soon as the bit is seen.
    for (int i = 0; i < 10; ++i) {
        if (tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_AUTO_RD)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: Auto read by HW from NVM has not completed.\n", __func__);
    return -TARSK_ERR_RESET;
}

// ---- PCI Express master and no-snoop --------------------------------------------------

INT32 tarsk_disable_pcie_master_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Other bus types have nothing to disable and count as success, so bus.type must be known by
    // now.
    if (hw->bus.type != tarsk_bus_type_pci_express)
        return 0;
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_GIO_MASTER_DISABLE);
    // Setting the disable bit only stops new requests; those in flight must drain, which is given
    // 800 polls of 100 microseconds, about 80 milliseconds. On a timeout the disable bit stays set
    // until tarsk_enable_pcie_master_generic clears it.
    for (int i = 0; i < 800; ++i) {
        if ((tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_GIO_MASTER_ENABLE) == 0)
            return 0;
        HuxDelayMicroseconds(100);
    }
    TARSK_DEBUGOUT("%s: Master requests are pending.\n", __func__);
    return -TARSK_ERR_MASTER_REQUESTS_PENDING;
}

INT32 tarsk_enable_pcie_master_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->bus.type == tarsk_bus_type_pci_express) {
        const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_GIO_MASTER_DISABLE);
    }
    return 0;
}

void tarsk_set_pcie_no_snoop_generic(struct tarsk_hw* hw, UINT32 no_snoop) {
    TARSK_TRACE();
    // A value of 0 means leave the register alone, so this call cannot be used to clear all six
    // bits.
    if (hw->bus.type != tarsk_bus_type_pci_express || no_snoop == 0)
        return;
    UINT32 gcr = tarsk_read_reg(hw, TARSK_GCR);
    gcr = (gcr & ~0x3Fu) | (no_snoop & 0x3Fu);
    tarsk_write_reg(hw, TARSK_GCR, gcr);
}

INT32 tarsk_write_8bit_ctrl_reg_generic(struct tarsk_hw* hw, UINT32 reg, UINT32 offset, UINT8 data) {
    TARSK_TRACE();
    // Offset and data share one register write: offset 0x12 with data 0x34 is sent as 0x1234.
    tarsk_write_reg(hw, reg, (offset << 8) | data);
    // Each poll waits before reading, which gives the device time to take the write. Bit 31
    // reports completion, and the limit is 640 polls of 5 microseconds, about 3.2 milliseconds.
    for (int i = 0; i < 640; ++i) {
        HuxDelayMicroseconds(5);
        if (tarsk_read_reg(hw, reg) & 0x80000000u)
            return 0;
    }
    TARSK_DEBUGOUT("%s: Reg %08x did not indicate ready\n", __func__, reg);
    return -TARSK_ERR_PHY;
}

// ---- adaptive inter-frame spacing ----------------------------------------------------------

void tarsk_reset_adaptive_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    if (!mac->adaptive_ifs) {
        TARSK_DEBUGOUT("%s: Not in Adaptive IFS mode!\n", __func__);
        return;
    }
    // A current value of 0 means no extra spacing is in force; tarsk_update_adaptive_generic uses
    // it to recognise the first step. This reset must run before the first update, which depends
    // on the limits and ratio set here.
    mac->current_ifs_val = 0;
    mac->ifs_min_val = 40;
    mac->ifs_max_val = 80;
    mac->ifs_step_size = 10;
    mac->ifs_ratio = 4;
    mac->in_ifs_mode = FALSE;
    tarsk_write_reg(hw, TARSK_AIT, 0);
}

void tarsk_update_adaptive_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    if (!mac->adaptive_ifs) {
        TARSK_DEBUGOUT("%s: Not in Adaptive IFS mode!\n", __func__);
        return;
    }
    // Spacing grows when collisions are frequent relative to packets sent and traffic is heavy.
    // With ratio 4, 300 collisions in 1100 packets give 1200 > 1100, so the spacing starts at 40
    // and rises by 10 per call up to 80. Frequent collisions in light traffic change nothing.
    if (mac->collision_delta * mac->ifs_ratio > mac->tx_packet_delta) {
        if (mac->tx_packet_delta > 1000) {
            mac->in_ifs_mode = TRUE;
            if (mac->current_ifs_val < mac->ifs_max_val) {
                if (mac->current_ifs_val == 0)
                    mac->current_ifs_val = mac->ifs_min_val;
                else
                    mac->current_ifs_val = static_cast<UINT16>(mac->current_ifs_val + mac->ifs_step_size);
                tarsk_write_reg(hw, TARSK_AIT, mac->current_ifs_val);
            }
        }
    } else if (mac->in_ifs_mode && mac->tx_packet_delta <= 1000) {
        mac->current_ifs_val = 0;
        mac->in_ifs_mode = FALSE;
        tarsk_write_reg(hw, TARSK_AIT, 0);
    }
}

// The caller owns the stopped flag, which makes repeated calls harmless: once it is TRUE the
// hardware is not touched again. Whoever restarts the adapter must set it back to FALSE.
void tarsk_stop_adapter(struct tarsk_hw* hw, BOOLEAN* stopped) {
    TARSK_TRACE();
    if (*stopped) {
        TARSK_DEBUGOUT("%s: Exiting because the adapter is already stopped!!!\n", __func__);
        return;
    }
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    // All interrupt causes are masked before the reset, so none is raised while the device is
    // being torn down. The result of reset_hw is dropped, so the flag records that a stop was
    // carried out, not how the reset ended.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    *stopped = TRUE;
    (void)hw->mac.ops.reset_hw(hw);
}
