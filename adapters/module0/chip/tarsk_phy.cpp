// PHY register access paths of the gigabit chip layer: MDIC and the paging
// of each PHY kind, I2CCMD for SGMII PHYs and pluggable modules, the MAC-PHY
// interconnect, the mPHY, clause-45 registers, the null PHY operations, the
// PHY identifier and the identifier-to-kind map.
#include "tarsk_phy.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_osdep.h"

// ---- null defaults ----------------------------------------------------------------

INT32 tarsk_null_set_page(struct tarsk_hw*, UINT16) {
    TARSK_TRACE();
    return 0;
}
// Reports success and leaves the data word untouched, so a caller that needs a defined value sets
// it before the call.
INT32 tarsk_null_read_reg(struct tarsk_hw*, UINT32, UINT16*) {
    TARSK_TRACE();
    return 0;
}
INT32 tarsk_null_write_reg(struct tarsk_hw*, UINT32, UINT16) {
    TARSK_TRACE();
    return 0;
}
INT32 tarsk_null_lplu_state(struct tarsk_hw*, BOOLEAN) {
    TARSK_TRACE();
    return 0;
}
void tarsk_null_phy_generic(struct tarsk_hw*) { TARSK_TRACE(); }
INT32 tarsk_read_i2c_byte_null(struct tarsk_hw*, UINT8, UINT8, UINT8*) {
    TARSK_TRACE();
    return 0;
}
INT32 tarsk_write_i2c_byte_null(struct tarsk_hw*, UINT8, UINT8, UINT8) {
    TARSK_TRACE();
    return 0;
}

// Gives the slots harmless callable defaults: they report success, where they return anything, and
// touch no hardware. Run it before tarsk_apply_phy_ops; run afterwards, it would wipe out the
// operations a family's row had put in.
void tarsk_init_phy_ops_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_operations* ops = &hw->phy.ops;
    ops->init_params = tarsk_null_ops_generic;
    ops->acquire = tarsk_null_ops_generic;
    ops->cfg_on_link_up = tarsk_null_ops_generic;
    ops->check_polarity = tarsk_null_ops_generic;
    ops->check_reset_block = tarsk_null_ops_generic;
    ops->commit = tarsk_null_ops_generic;
    ops->force_speed_duplex = tarsk_null_ops_generic;
    ops->get_cfg_done = tarsk_null_ops_generic;
    ops->get_cable_length = tarsk_null_ops_generic;
    ops->get_info = tarsk_null_ops_generic;
    ops->set_page = tarsk_null_set_page;
    ops->read_reg = tarsk_null_read_reg;
    ops->read_reg_locked = tarsk_null_read_reg;
    ops->read_reg_page = tarsk_null_read_reg;
    ops->release = tarsk_null_phy_generic;
    ops->reset = tarsk_null_ops_generic;
    ops->set_d0_lplu_state = tarsk_null_lplu_state;
    ops->set_d3_lplu_state = tarsk_null_lplu_state;
    ops->write_reg = tarsk_null_write_reg;
    ops->write_reg_locked = tarsk_null_write_reg;
    ops->write_reg_page = tarsk_null_write_reg;
    ops->power_up = tarsk_null_phy_generic;
    ops->power_down = tarsk_null_phy_generic;
    ops->read_i2c_byte = tarsk_read_i2c_byte_null;
    ops->write_i2c_byte = tarsk_write_i2c_byte_null;
}

namespace tarsk_phy {

// A row's slot replaces the operation only where the row names one.
template <typename Slot> void fill(Slot& slot, Slot row) {
    if (row != nullptr)
        slot = row;
}

} // namespace tarsk_phy

// Lays a family's row over operations already in place. A null in the row keeps the present slot,
// so a row lists just what differs from the defaults, and a slot cannot be reset to null this way.
void tarsk_apply_phy_ops(struct tarsk_phy_operations* ops, const struct tarsk_phy_operations& row) {
    tarsk_phy::fill(ops->init_params, row.init_params);
    tarsk_phy::fill(ops->acquire, row.acquire);
    tarsk_phy::fill(ops->cfg_on_link_up, row.cfg_on_link_up);
    tarsk_phy::fill(ops->check_polarity, row.check_polarity);
    tarsk_phy::fill(ops->check_reset_block, row.check_reset_block);
    tarsk_phy::fill(ops->commit, row.commit);
    tarsk_phy::fill(ops->force_speed_duplex, row.force_speed_duplex);
    tarsk_phy::fill(ops->get_cfg_done, row.get_cfg_done);
    tarsk_phy::fill(ops->get_cable_length, row.get_cable_length);
    tarsk_phy::fill(ops->get_info, row.get_info);
    tarsk_phy::fill(ops->set_page, row.set_page);
    tarsk_phy::fill(ops->read_reg, row.read_reg);
    tarsk_phy::fill(ops->read_reg_locked, row.read_reg_locked);
    tarsk_phy::fill(ops->read_reg_page, row.read_reg_page);
    tarsk_phy::fill(ops->release, row.release);
    tarsk_phy::fill(ops->reset, row.reset);
    tarsk_phy::fill(ops->set_d0_lplu_state, row.set_d0_lplu_state);
    tarsk_phy::fill(ops->set_d3_lplu_state, row.set_d3_lplu_state);
    tarsk_phy::fill(ops->write_reg, row.write_reg);
    tarsk_phy::fill(ops->write_reg_locked, row.write_reg_locked);
    tarsk_phy::fill(ops->write_reg_page, row.write_reg_page);
    tarsk_phy::fill(ops->power_up, row.power_up);
    tarsk_phy::fill(ops->power_down, row.power_down);
    tarsk_phy::fill(ops->read_i2c_byte, row.read_i2c_byte);
    tarsk_phy::fill(ops->write_i2c_byte, row.write_i2c_byte);
}

// ---- MDIC -----------------------------------------------------------------------------

namespace tarsk_phy {

// One MDIC transaction at phy.addr: the write of the command, the ready
// poll and the checks of the answer.
INT32 mdic_transaction(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read, const char* name) {
    // Neither number is masked here, so a register number too wide for its field would alter the
    // neighbouring bits. The hestrel, kovrant and skallen paths cut it to five bits before they
    // get here.
    UINT32 mdic = hw->phy.addr << TARSK_MDIC_PHY_SHIFT | offset << TARSK_MDIC_REG_SHIFT;
    mdic |= read ? TARSK_MDIC_OP_READ : (TARSK_MDIC_OP_WRITE | *data);
    tarsk_write_reg(hw, TARSK_MDIC, mdic);
    // Abrosk PHYs of revision 0 to 2 get an extra 10 ms between the command and the first poll,
    // for reads and writes alike.
    if (hw->phy.type == tarsk_phy_abrosk && hw->revision_id <= 2)
        HuxDelayMilliseconds(10);
    // Each round waits before it reads, so the limit is TARSK_GEN_POLL_TIMEOUT times 50
    // microseconds plus the reads. The last value read stays in mdic and is what the checks below
    // judge.
    UINT32 i = 0;
    for (; i < TARSK_GEN_POLL_TIMEOUT; ++i) {
        HuxDelayMicroseconds(50);
        mdic = tarsk_read_reg(hw, TARSK_MDIC);
        if (mdic & TARSK_MDIC_READY)
            break;
    }
    // Ready has to be checked first: the error bit, the register number and the data describe this
    // transaction only once it has completed.
    if ((mdic & TARSK_MDIC_READY) == 0) {
        if (read)
            TARSK_DEBUGOUT("%s: MDI Read did not complete\n", name);
        else
            TARSK_DEBUGOUT("%s: MDI Write did not complete\n", name);
        return -TARSK_ERR_PHY;
    }
    if (mdic & TARSK_MDIC_ERROR) {
        TARSK_DEBUGOUT("%s: MDI Error\n", name);
        return -TARSK_ERR_PHY;
    }
    // The answer carries the register number it belongs to. If that is not the requested one, the
    // data would be credited to the wrong register, so the transaction counts as failed.
    const UINT32 returned = (mdic & TARSK_MDIC_REG_MASK) >> TARSK_MDIC_REG_SHIFT;
    if (returned != offset) {
        if (read)
            TARSK_DEBUGOUT("%s: MDI Read offset error - requested %d, returned %d\n", name, static_cast<int>(offset),
                           static_cast<int>(returned));
        else
            TARSK_DEBUGOUT("%s: MDI Write offset error - requested %d, returned %d\n", name, static_cast<int>(offset),
                           static_cast<int>(returned));
        return -TARSK_ERR_PHY;
    }
    // The cast keeps the low 16 bits, which are the data field. It comes after all the checks, so
    // a failed read leaves *data as it was.
    if (read)
        *data = static_cast<UINT16>(mdic);
    // Keeps a gap before the next transaction on this MAC type; the failure paths above return
    // without it.
    if (hw->mac.type == tarsk_fasker2lan)
        HuxDelayMicroseconds(100);
    return 0;
}

// Lets one body serve both directions in the paged paths: a read fills *data, a write sends it.
// Like the two functions it picks from, it takes no lock.
INT32 mdic_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read) {
    return read ? tarsk_read_phy_reg_mdic(hw, offset, data) : tarsk_write_phy_reg_mdic(hw, offset, *data);
}

// The full register number of the kovrant and skallen encodings.
UINT32 full_register(UINT32 offset) { return (offset & 0x1Fu) | ((offset >> 21) << 5); }
// The page sits in bits 5 to 20 of an offset, and bits 21 and up extend the register number.
// Offset 0x6031 is page 769, register 17; offset (1 << 21) | 3 is page 0, register 35 by
// full_register.
UINT32 page_of(UINT32 offset) { return (offset >> 5) & 0xFFFFu; }

} // namespace tarsk_phy

// Takes no lock and talks to whatever PHY address phy.addr holds, so the caller acquires the PHY
// and sets the address and page first.
INT32 tarsk_read_phy_reg_mdic(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    return tarsk_phy::mdic_transaction(hw, offset, data, true, __func__);
}

INT32 tarsk_write_phy_reg_mdic(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_phy::mdic_transaction(hw, offset, &data, false, __func__);
}

// ---- M88 ---------------------------------------------------------------------------------

INT32 tarsk_read_phy_reg_m88(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    // With no acquire slot there is nothing to do: the result is 0 and *data is not written.
    if (hw->phy.ops.acquire == nullptr)
        return 0;
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    // No page is selected, and the bits above the low five are dropped: offset 0x2F reads register
    // 15. The lock is given back whether or not the transfer worked.
    ret = tarsk_read_phy_reg_mdic(hw, offset & 0x1Fu, data);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_write_phy_reg_m88(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    if (hw->phy.ops.acquire == nullptr)
        return 0;
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_write_phy_reg_mdic(hw, offset & 0x1Fu, data);
    hw->phy.ops.release(hw);
    return ret;
}

// ---- hestrel --------------------------------------------------------------------------------

namespace tarsk_phy {

// Shared body of the hestrel reads and writes. With locked set, the caller already owns the PHY,
// and neither acquire nor release is called here. Otherwise both happen here, and a failed page
// select still reaches the release at the end.
INT32 hestrel_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read, BOOLEAN locked) {
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr)
            return 0;
        const INT32 ret = hw->phy.ops.acquire(hw);
        if (ret)
            return ret;
    }
    INT32 ret = 0;
    // Registers 0 to 15 need no page. For higher offsets the low 16 bits go to register 31 as they
    // are, register bits included: 0x6031 writes 0x6031 there and then accesses register 17. If
    // the select fails, the transfer is skipped, as it would hit whichever page was chosen last.
    if (offset > 15)
        ret = tarsk_write_phy_reg_mdic(hw, 31, static_cast<UINT16>(offset));
    if (ret == 0)
        ret = mdic_access(hw, offset & 0x1Fu, data, read);
    if (!locked)
        hw->phy.ops.release(hw);
    return ret;
}

} // namespace tarsk_phy

INT32 __tarsk_read_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN locked) {
    TARSK_TRACE();
    return tarsk_phy::hestrel_access(hw, offset, data, true, locked);
}

INT32 __tarsk_write_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16 data, BOOLEAN locked) {
    TARSK_TRACE();
    return tarsk_phy::hestrel_access(hw, offset, &data, false, locked);
}

// FALSE makes the call take and release the PHY by itself, so do not use it while already holding
// the PHY; the _locked pair below is for that.
INT32 tarsk_read_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_phy_reg_hestrel(hw, offset, data, FALSE);
}
INT32 tarsk_write_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_phy_reg_hestrel(hw, offset, data, FALSE);
}
INT32 tarsk_read_phy_reg_hestrel_locked(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_phy_reg_hestrel(hw, offset, data, TRUE);
}
INT32 tarsk_write_phy_reg_hestrel_locked(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_phy_reg_hestrel(hw, offset, data, TRUE);
}

// The argument is the page number already shifted left by 5, so page 769 is passed as 0x6020. It
// leaves phy.addr at 1, and a caller working with another address has to put it back, as
// skallen_access does.
INT32 tarsk_set_page_hestrel(struct tarsk_hw* hw, UINT16 page) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Setting page 0x%x\n", __func__, page);
    hw->phy.addr = 1;
    return tarsk_write_phy_reg_mdic(hw, 31, page);
}

// ---- kovrant ---------------------------------------------------------------------------------

#define TARSK_PORT_CTRL_PAGE 769u
#define TARSK_WAKEUP_PAGE 800u
#define TARSK_PORT_GEN_CFG_REG 17u
// On the wakeup page these two registers form a window: the wanted register number is written to
// 17, then the data moves through 18.
#define TARSK_WAKEUP_ADDRESS_OPCODE 17u
#define TARSK_WAKEUP_DATA_OPCODE 18u

// Decides which of two PHY addresses answers. kovrant_access passes its whole offset as reg, which
// for a plain page 0 offset is the register number itself: 25 gives address 1, 26 gives address 2,
// and a page of 768 or above gives 1 whatever the register.
UINT32 tarsk_get_phy_addr_for_kovrant_page(UINT32 page, UINT32 reg) {
    return (page >= 768 || (page == 0 && reg == 25) || reg == 31) ? 1u : 2u;
}

// Opens the wakeup page: selects page 769, keeps its register 17 in *saved, writes it back changed
// and selects page 800. The caller holds the PHY from here until
// tarsk_disable_phy_wakeup_reg_access_kovrant has been given the same saved word, because the
// selected page is state shared by all accesses.
INT32 tarsk_enable_phy_wakeup_reg_access_kovrant(struct tarsk_hw* hw, UINT16* saved) {
    TARSK_TRACE();
    if (saved == nullptr)
        return -TARSK_ERR_PARAM;
    hw->phy.addr = 1;
    INT32 ret = tarsk_set_page_hestrel(hw, TARSK_PORT_CTRL_PAGE << 5);
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not set Port Control page\n", __func__);
        return ret;
    }
    ret = tarsk_read_phy_reg_mdic(hw, TARSK_PORT_GEN_CFG_REG, saved);
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not read PHY register %d.%d\n", __func__, 769, 17);
        return ret;
    }
    // The mask clears bits 2, 4 and 5, then bit 2 is set again, so the net effect is bits 4 and 5
    // off and bit 2 on: 0x1234 becomes 0x1204. *saved keeps the original for the restore.
    ret = tarsk_write_phy_reg_mdic(hw, TARSK_PORT_GEN_CFG_REG, static_cast<UINT16>((*saved & 0xFFCBu) | 0x0004u));
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not write PHY register %d.%d\n", __func__, 769, 17);
        return ret;
    }
    return tarsk_set_page_hestrel(hw, TARSK_WAKEUP_PAGE << 5);
}

INT32 tarsk_disable_phy_wakeup_reg_access_kovrant(struct tarsk_hw* hw, UINT16* saved) {
    TARSK_TRACE();
    if (saved == nullptr)
        return -TARSK_ERR_PARAM;
    // Page 769 has to be selected again before the restore. The enable step left page 800
    // selected, where register 17 is the address opcode and not the register that was saved.
    INT32 ret = tarsk_set_page_hestrel(hw, TARSK_PORT_CTRL_PAGE << 5);
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not set Port Control page\n", __func__);
        return ret;
    }
    ret = tarsk_write_phy_reg_mdic(hw, TARSK_PORT_GEN_CFG_REG, *saved);
    if (ret)
        TARSK_DEBUGOUT("%s: Could not restore PHY register %d.%d\n", __func__, 769, 17);
    return ret;
}

// Reaches one register of the wakeup page through the address and data opcodes. With page_set the
// caller has opened the page and will close it, so several registers can share one opening;
// without it, this call does both. The PHY must be held in either case.
INT32 tarsk_access_phy_wakeup_reg_kovrant(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN read,
                                          BOOLEAN page_set) {
    TARSK_TRACE();
    const UINT32 reg = tarsk_phy::full_register(offset);
    const UINT32 page = tarsk_phy::page_of(offset);
    // This condition only produces a debug message; the access goes ahead regardless.
    if (hw->mac.type == tarsk_faskerlan && (tarsk_read_reg(hw, TARSK_PHY_CTRL) & 0x40u) == 0)
        TARSK_DEBUGOUT("%s: Attempting to access page %d while gig enabled.\n", __func__, static_cast<int>(page));
    UINT16 saved = 0;
    INT32 ret = 0;
    if (!page_set) {
        ret = tarsk_enable_phy_wakeup_reg_access_kovrant(hw, &saved);
        if (ret) {
            TARSK_DEBUGOUT("%s: Could not enable PHY wakeup reg access\n", __func__);
            return ret;
        }
    }
    TARSK_DEBUGOUT("%s: Accessing PHY page %d reg 0x%x\n", __func__, static_cast<int>(page), reg);
    // The register number travels as data here and is not limited to five bits, which is why the
    // full number is used: register 35 is sent as 35 and not as 3.
    ret = tarsk_write_phy_reg_mdic(hw, TARSK_WAKEUP_ADDRESS_OPCODE, static_cast<UINT16>(reg));
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not write address opcode to page %d\n", __func__, static_cast<int>(page));
        return ret;
    }
    ret = tarsk_phy::mdic_access(hw, TARSK_WAKEUP_DATA_OPCODE, data, read);
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not access PHY reg %d.%d\n", __func__, static_cast<int>(page), static_cast<int>(reg));
        return ret;
    }
    // The result becomes that of the restore, so a transfer that worked is still reported as an
    // error when register 17 could not be put back.
    if (!page_set)
        ret = tarsk_disable_phy_wakeup_reg_access_kovrant(hw, &saved);
    return ret;
}

namespace tarsk_phy {

// Shared body of the kovrant reads and writes. It takes the PHY on each call, sends page 800
// through the wakeup window and otherwise selects the page and transfers. Each return after the
// acquire has to release first.
INT32 kovrant_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read) {
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    const UINT32 page = page_of(offset);
    if (page == TARSK_WAKEUP_PAGE) {
        ret = tarsk_access_phy_wakeup_reg_kovrant(hw, offset, data, read, FALSE);
        hw->phy.ops.release(hw);
        return ret;
    }
    // Set while the PHY is held, as the page select and the transfer below both go to phy.addr.
    hw->phy.addr = tarsk_get_phy_addr_for_kovrant_page(page, offset);
    if (offset > 15) {
        // The two addresses select pages differently. Address 1 takes the shifted page in register
        // 31, so page 769 is written as 0x6020; address 2 takes the plain number in register 22,
        // so page 2 is written as 2.
        if (hw->phy.addr == 1)
            ret = tarsk_write_phy_reg_mdic(hw, 31, static_cast<UINT16>(page << 5));
        else
            ret = tarsk_write_phy_reg_mdic(hw, 22, static_cast<UINT16>(page));
        if (ret) {
            hw->phy.ops.release(hw);
            return ret;
        }
    }
    ret = mdic_access(hw, offset & 0x1Fu, data, read);
    hw->phy.ops.release(hw);
    return ret;
}

// Differs from kovrant_access in using PHY address 1 for all pages but 800 and in writing the
// unshifted page number to register 22. Failures fall through to the single release at the end.
INT32 kovrant2_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read) {
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    const UINT32 page = page_of(offset);
    if (page == TARSK_WAKEUP_PAGE) {
        ret = tarsk_access_phy_wakeup_reg_kovrant(hw, offset, data, read, FALSE);
    } else {
        hw->phy.addr = 1;
        if (offset > 15)
            ret = tarsk_write_phy_reg_mdic(hw, 22, static_cast<UINT16>(page));
        if (ret == 0)
            ret = mdic_access(hw, offset & 0x1Fu, data, read);
    }
    hw->phy.ops.release(hw);
    return ret;
}

} // namespace tarsk_phy

INT32 tarsk_read_phy_reg_kovrant(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    return tarsk_phy::kovrant_access(hw, offset, data, true);
}
INT32 tarsk_write_phy_reg_kovrant(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_phy::kovrant_access(hw, offset, &data, false);
}
INT32 tarsk_read_phy_reg_kovrant2(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    return tarsk_phy::kovrant2_access(hw, offset, data, true);
}
INT32 tarsk_write_phy_reg_kovrant2(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_phy::kovrant2_access(hw, offset, &data, false);
}

// ---- skallen ---------------------------------------------------------------------------------

UINT32 tarsk_get_phy_addr_for_skallen_page(UINT32 page) { return page >= 768 ? 1u : 2u; }

// Reaches a debug register through a pair of PHY registers, 29 and 30 on bentrovy, 16 and 17 on
// the other kinds: the first takes the debug register number, the second carries the data. Only
// the low six bits of the offset count, so 0x43 means debug register 3. It leaves phy.addr at 2
// and needs the PHY held.
INT32 tarsk_access_phy_debug_regs_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN read) {
    TARSK_TRACE();
    const UINT32 address_reg = hw->phy.type == tarsk_phy_bentrovy ? 29u : 16u;
    const UINT32 data_reg = address_reg + 1;
    hw->phy.addr = 2;
    INT32 ret = tarsk_write_phy_reg_mdic(hw, address_reg, static_cast<UINT16>(offset & 0x3Fu));
    if (ret) {
        TARSK_DEBUGOUT("%s: Could not write the Address Offset port register\n", __func__);
        return ret;
    }
    ret = tarsk_phy::mdic_access(hw, data_reg, data, read);
    if (ret)
        TARSK_DEBUGOUT("%s: Could not access the Data port register\n", __func__);
    return ret;
}

namespace tarsk_phy {

// Picks one of three routes by page: 800 goes through the wakeup window, 1 to 767 through the
// debug register pair, and 0 or 768 and up through a page select and a plain transfer. locked says
// that the caller owns the PHY, page_set that it has selected the page as well.
INT32 skallen_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read, BOOLEAN locked, BOOLEAN page_set,
                     const char* name) {
    UINT32 page = page_of(offset);
    const UINT32 reg = full_register(offset);
    const UINT32 phy_addr = tarsk_get_phy_addr_for_skallen_page(page);
    hw->phy.addr = phy_addr;
    INT32 ret = 0;
    if (!locked) {
        ret = hw->phy.ops.acquire(hw);
        if (ret)
            return ret;
    }
    if (page == TARSK_WAKEUP_PAGE) {
        ret = tarsk_access_phy_wakeup_reg_kovrant(hw, offset, data, read, page_set);
    } else if (page > 0 && page < 768) {
        ret = tarsk_access_phy_debug_regs_skallen(hw, offset, data, read);
    } else {
        if (!page_set) {
            // phy_addr was worked out from the number before this change, so page 768 still goes
            // to PHY address 1 while page 0 is what gets selected there.
            if (page == 768)
                page = 0;
            // A write that sets power-down in the control register, register 0, of a bentrovy PHY
            // of revision 1 or later at address 2 is preceded by a write to debug register 3. If
            // that write fails, the control register is not written.
            if (!read && hw->phy.type == tarsk_phy_bentrovy && hw->phy.revision >= 1 && hw->phy.addr == 2 &&
                (offset & 0x1Fu) == 0 && (*data & MII_CR_POWER_DOWN)) {
                UINT16 value = 0x7EFF;
                ret = tarsk_access_phy_debug_regs_skallen(hw, 0x43, &value, FALSE);
            }
            // Registers above 15 depend on the selected page. tarsk_set_page_hestrel switches
            // phy.addr to 1, so the address is put back before the transfer; without that, an
            // access meant for address 2 would go to address 1.
            if (ret == 0 && reg > 15) {
                ret = tarsk_set_page_hestrel(hw, static_cast<UINT16>(page << 5));
                hw->phy.addr = phy_addr;
            }
        }
        if (ret == 0) {
            if (read)
                TARSK_DEBUGOUT("%s: reading PHY page %d (or 0x%x shifted) reg 0x%x\n", name, static_cast<int>(page),
                               page << 5, reg);
            else
                TARSK_DEBUGOUT("%s: writing PHY page %d (or 0x%x shifted) reg 0x%x\n", name, static_cast<int>(page),
                               page << 5, reg);
            ret = mdic_access(hw, offset & 0x1Fu, data, read);
        }
    }
    if (!locked)
        hw->phy.ops.release(hw);
    return ret;
}

} // namespace tarsk_phy

INT32 __tarsk_read_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN locked, BOOLEAN page_set) {
    TARSK_TRACE();
    return tarsk_phy::skallen_access(hw, offset, data, true, locked, page_set, __func__);
}
INT32 __tarsk_write_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16 data, BOOLEAN locked, BOOLEAN page_set) {
    TARSK_TRACE();
    return tarsk_phy::skallen_access(hw, offset, &data, false, locked, page_set, __func__);
}
INT32 tarsk_read_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_phy_reg_skallen(hw, offset, data, FALSE, FALSE);
}
INT32 tarsk_write_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_phy_reg_skallen(hw, offset, data, FALSE, FALSE);
}
// For callers that already hold the PHY; the page is still selected on each call where the
// register needs it.
INT32 tarsk_read_phy_reg_skallen_locked(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_phy_reg_skallen(hw, offset, data, TRUE, FALSE);
}
INT32 tarsk_write_phy_reg_skallen_locked(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_phy_reg_skallen(hw, offset, data, TRUE, FALSE);
}
// For runs of accesses to one page: the caller holds the PHY and has selected the page, so no
// select is repeated. For page 800 that means the wakeup access has been enabled beforehand.
INT32 tarsk_read_phy_reg_page_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_phy_reg_skallen(hw, offset, data, TRUE, TRUE);
}
INT32 tarsk_write_phy_reg_page_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_phy_reg_skallen(hw, offset, data, TRUE, TRUE);
}

// ---- yorbel ------------------------------------------------------------------------------------

namespace tarsk_phy {

// The page is the upper half of the offset and the register the lower half: 0x00020010 writes 2 to
// register 22 and then accesses register 16. The page is written on each call, even for low
// registers, and a failure there skips the transfer but not the release.
INT32 yorbel_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read) {
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_write_phy_reg_mdic(hw, 22, static_cast<UINT16>(offset >> 16));
    if (ret == 0)
        ret = mdic_access(hw, offset & 0xFFFFu, data, read);
    hw->phy.ops.release(hw);
    return ret;
}

} // namespace tarsk_phy

INT32 tarsk_read_phy_reg_yorbel(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    return tarsk_phy::yorbel_access(hw, offset, data, true);
}
INT32 tarsk_write_phy_reg_yorbel(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_phy::yorbel_access(hw, offset, &data, false);
}

// ---- I2CCMD
// ----------------------------------------------------------------------------------------

namespace tarsk_phy {

// Polls I2CCMD for ready; the last value read comes back in i2ccmd.
bool poll_i2ccmd(struct tarsk_hw* hw, UINT32* i2ccmd) {
    // Ready is the only thing that ends the wait early. The error bit is left to the callers,
    // which look at it once ready has been seen.
    for (UINT32 i = 0; i < TARSK_I2CCMD_PHY_TIMEOUT; ++i) {
        HuxDelayMicroseconds(50);
        *i2ccmd = tarsk_read_reg(hw, TARSK_I2CCMD);
        if (*i2ccmd & TARSK_I2CCMD_READY)
            return true;
    }
    return false;
}

// I2CCMD holds the two bytes of a PHY register in the opposite order, so both directions pass
// through here: 0x1234 becomes 0x3412. Bits above 15 are dropped, so a raw I2CCMD value can be
// passed in.
UINT16 swap16(UINT32 value) { return static_cast<UINT16>(((value & 0x00FFu) << 8) | ((value & 0xFF00u) >> 8)); }

} // namespace tarsk_phy

INT32 tarsk_read_phy_reg_i2c(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    tarsk_write_reg(hw, TARSK_I2CCMD,
                    offset << TARSK_I2CCMD_REG_ADDR_SHIFT | hw->phy.addr << TARSK_I2CCMD_PHY_ADDR_SHIFT |
                        TARSK_I2CCMD_OPCODE_READ);
    UINT32 i2ccmd = 0;
    if (!tarsk_phy::poll_i2ccmd(hw, &i2ccmd)) {
        TARSK_DEBUGOUT("%s: I2CCMD Read did not complete\n", __func__);
        return -TARSK_ERR_PHY;
    }
    // The data is taken only after both checks, so *data keeps its old value on failure.
    if (i2ccmd & TARSK_I2CCMD_ERROR) {
        TARSK_DEBUGOUT("%s: I2CCMD Error bit set\n", __func__);
        return -TARSK_ERR_PHY;
    }
    *data = tarsk_phy::swap16(i2ccmd);
    return 0;
}

INT32 tarsk_write_phy_reg_i2c(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    // Only addresses 1 to 7 are accepted, and the refusal comes before I2CCMD is written, so no
    // command is started.
    if (hw->phy.addr == 0 || hw->phy.addr > 7) {
        TARSK_DEBUGOUT("%s: PHY I2C Address %d is out of range.\n", __func__, static_cast<int>(hw->phy.addr));
        return -TARSK_ERR_CONFIG;
    }
    tarsk_write_reg(hw, TARSK_I2CCMD,
                    offset << TARSK_I2CCMD_REG_ADDR_SHIFT | hw->phy.addr << TARSK_I2CCMD_PHY_ADDR_SHIFT |
                        TARSK_I2CCMD_OPCODE_WRITE | tarsk_phy::swap16(data));
    UINT32 i2ccmd = 0;
    if (!tarsk_phy::poll_i2ccmd(hw, &i2ccmd)) {
        TARSK_DEBUGOUT("%s: I2CCMD Write did not complete\n", __func__);
        return -TARSK_ERR_PHY;
    }
    if (i2ccmd & TARSK_I2CCMD_ERROR) {
        TARSK_DEBUGOUT("%s: I2CCMD Error bit set\n", __func__);
        return -TARSK_ERR_PHY;
    }
    return 0;
}

// Unlike the PHY register commands, this one carries no PHY address: the offset alone selects the
// byte, which is why it is checked against the upper limit first. The byte comes from the low
// eight bits, without a swap.
INT32 tarsk_read_sfp_data_byte(struct tarsk_hw* hw, UINT16 offset, UINT8* data) {
    TARSK_TRACE();
    if (offset > TARSK_I2CCMD_SFP_DATA_ADDR_MAX) {
        TARSK_DEBUGOUT("%s: I2CCMD command address exceeds upper limit\n", __func__);
        return -TARSK_ERR_PHY;
    }
    tarsk_write_reg(hw, TARSK_I2CCMD,
                    static_cast<UINT32>(offset) << TARSK_I2CCMD_REG_ADDR_SHIFT | TARSK_I2CCMD_OPCODE_READ);
    UINT32 i2ccmd = 0;
    if (!tarsk_phy::poll_i2ccmd(hw, &i2ccmd)) {
        TARSK_DEBUGOUT("%s: I2CCMD Read did not complete\n", __func__);
        return -TARSK_ERR_PHY;
    }
    if (i2ccmd & TARSK_I2CCMD_ERROR) {
        TARSK_DEBUGOUT("%s: I2CCMD Error bit set\n", __func__);
        return -TARSK_ERR_PHY;
    }
    *data = static_cast<UINT8>(i2ccmd & 0xFFu);
    return 0;
}

INT32 tarsk_write_sfp_data_byte(struct tarsk_hw* hw, UINT16 offset, UINT8 data) {
    TARSK_TRACE();
    if (offset > TARSK_I2CCMD_SFP_DATA_ADDR_MAX) {
        TARSK_DEBUGOUT("%s: I2CCMD command address exceeds upper limit\n", __func__);
        return -TARSK_ERR_PHY;
    }
    // A read of the 16-bit lane first, then the write of the lane with the
    // new byte; both phases share one poll budget.
    const UINT32 address = static_cast<UINT32>(offset) << TARSK_I2CCMD_REG_ADDR_SHIFT;
    tarsk_write_reg(hw, TARSK_I2CCMD, address | TARSK_I2CCMD_OPCODE_READ);
    UINT32 i2ccmd = 0;
    bool done = false;
    for (UINT32 i = 0; i < TARSK_I2CCMD_PHY_TIMEOUT; ++i) {
        HuxDelayMicroseconds(50);
        i2ccmd = tarsk_read_reg(hw, TARSK_I2CCMD);
        if ((i2ccmd & TARSK_I2CCMD_READY) == 0)
            continue;
        // I2CCMD still shows the opcode it was given, so ready together with the read opcode is
        // the answer of the first phase. The write keeps the lane's high byte and replaces the low
        // one: 0xAB12 with new byte 0x34 goes out as 0xAB34. The next ready comes without the read
        // opcode and ends the loop.
        if (i2ccmd & TARSK_I2CCMD_OPCODE_READ) {
            tarsk_write_reg(hw, TARSK_I2CCMD, address | (i2ccmd & 0xFF00u) | data);
            continue;
        }
        done = true;
        break;
    }
    // Reached with done unset when either phase used up the shared budget, so this failure can
    // mean that the write was never started.
    if (!done) {
        TARSK_DEBUGOUT("%s: I2CCMD Write did not complete\n", __func__);
        return -TARSK_ERR_PHY;
    }
    if (i2ccmd & TARSK_I2CCMD_ERROR) {
        TARSK_DEBUGOUT("%s: I2CCMD Error bit set\n", __func__);
        return -TARSK_ERR_PHY;
    }
    return 0;
}

// ---- MAC-PHY interconnect
// ---------------------------------------------------------------------------

namespace tarsk_phy {

// Shared body of the interconnect reads and writes. There is no ready bit to poll, only a fixed
// wait, so once the PHY is held the result is 0.
INT32 zolfen_access(struct tarsk_hw* hw, UINT32 offset, UINT16* data, bool read, BOOLEAN locked) {
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr)
            return 0;
        const INT32 ret = hw->phy.ops.acquire(hw);
        if (ret)
            return ret;
    }
    const UINT32 reg = (offset & 0x1Fu) << 16;
    // The register number sits from bit 16 up, and bit 21 asks for a read. Reading register 3
    // writes 0x00230000; writing 0x1234 to it writes 0x00031234.
    tarsk_write_reg(hw, TARSK_ZOLFEN_CTRL_STA, read ? (reg | 0x00200000u) : (reg | *data));
    // The flush pushes the command out to the device, so the two microseconds start after it has
    // arrived and not while the write is still on its way.
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(2);
    if (read)
        *data = static_cast<UINT16>(tarsk_read_reg(hw, TARSK_ZOLFEN_CTRL_STA));
    if (!locked)
        hw->phy.ops.release(hw);
    return 0;
}

} // namespace tarsk_phy

INT32 __tarsk_read_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN locked) {
    TARSK_TRACE();
    return tarsk_phy::zolfen_access(hw, offset, data, true, locked);
}
INT32 __tarsk_write_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data, BOOLEAN locked) {
    TARSK_TRACE();
    return tarsk_phy::zolfen_access(hw, offset, &data, false, locked);
}
INT32 tarsk_read_zolfen_reg_generic(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_zolfen_reg(hw, offset, data, FALSE);
}
INT32 tarsk_write_zolfen_reg_generic(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_zolfen_reg(hw, offset, data, FALSE);
}
// For callers that already hold the PHY; the generic pair above takes and releases it on each
// call.
INT32 tarsk_read_zolfen_reg_locked(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    return __tarsk_read_zolfen_reg(hw, offset, data, TRUE);
}
INT32 tarsk_write_zolfen_reg_locked(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    return __tarsk_write_zolfen_reg(hw, offset, data, TRUE);
}

// ---- mPHY
// ------------------------------------------------------------------------------------------------

#define TARSK_MPHY_BUSY 0x00010000u
#define TARSK_MPHY_ADDRESS_MASK 0x0000FFFFu
#define TARSK_MPHY_LINE_OVERRIDE 0x20000000u
#define TARSK_MPHY_ENABLE_ACCESS 0x40000000u
#define TARSK_MPHY_DIS_ACCESS 0x80000000u

// Reads the control register at most twice, with a 20 microsecond delay after each busy answer.
// TRUE means that the busy bit was seen clear, so mphy_access asks again before each step that
// needs an idle mPHY.
BOOLEAN tarsk_is_mphy_ready(struct tarsk_hw* hw) {
    TARSK_TRACE();
    for (int i = 0; i < 2; ++i) {
        if ((tarsk_read_reg(hw, TARSK_SCTL) & TARSK_MPHY_BUSY) == 0)
            return TRUE;
        HuxDelayMicroseconds(20);
    }
    TARSK_DEBUGOUT("%s: ERROR READING mPHY control register, phy is busy.\n", __func__);
    return FALSE;
}

namespace tarsk_phy {

// Moves one 32-bit value in order: turn access on if it is off, put the address into the control
// register, move the data, turn access off. The address has to be settled before the data register
// is touched, since that register serves whatever address is selected.
INT32 mphy_access(struct tarsk_hw* hw, UINT32 address, UINT32* data, bool read, BOOLEAN line_override) {
    if (!tarsk_is_mphy_ready(hw))
        return -TARSK_ERR_PHY;
    UINT32 control = tarsk_read_reg(hw, TARSK_SCTL);
    bool enabled_here = false;
    // Access is normally found off here, because a completed call ends by switching it off;
    // enabled_here remembers that this call turned it on.
    if (control & TARSK_MPHY_DIS_ACCESS) {
        if (!tarsk_is_mphy_ready(hw))
            return -TARSK_ERR_PHY;
        control |= TARSK_MPHY_ENABLE_ACCESS;
        tarsk_write_reg(hw, TARSK_SCTL, control);
        enabled_here = true;
    }
    if (!tarsk_is_mphy_ready(hw))
        return -TARSK_ERR_PHY;
    // Replaces just the low 16 bits and keeps the remaining control bits as read: address 0x12345
    // is used as 0x2345.
    control = (control & ~TARSK_MPHY_ADDRESS_MASK) | (address & TARSK_MPHY_ADDRESS_MASK);
    // The override is meant for writes that ask for it. Other accesses clear the bit, so one left
    // over in the control register does not carry on into them.
    if (!read && line_override)
        control |= TARSK_MPHY_LINE_OVERRIDE;
    else
        control &= ~TARSK_MPHY_LINE_OVERRIDE;
    tarsk_write_reg(hw, TARSK_SCTL, control);
    if (!tarsk_is_mphy_ready(hw))
        return -TARSK_ERR_PHY;
    if (read)
        *data = tarsk_read_reg(hw, TARSK_MPHY_DATA);
    else
        tarsk_write_reg(hw, TARSK_MPHY_DATA, *data);
    // When this call turned access on, the data step has to finish before access is turned off
    // again below.
    if (enabled_here && !tarsk_is_mphy_ready(hw))
        return -TARSK_ERR_PHY;
    // Writes the disable bit alone, which also clears the address, the enable bit and any line
    // override.
    tarsk_write_reg(hw, TARSK_SCTL, TARSK_MPHY_DIS_ACCESS);
    return 0;
}

} // namespace tarsk_phy

INT32 tarsk_read_phy_reg_mphy(struct tarsk_hw* hw, UINT32 address, UINT32* data) {
    TARSK_TRACE();
    return tarsk_phy::mphy_access(hw, address, data, true, FALSE);
}

INT32 tarsk_write_phy_reg_mphy(struct tarsk_hw* hw, UINT32 address, UINT32 data, BOOLEAN line_override) {
    TARSK_TRACE();
    return tarsk_phy::mphy_access(hw, address, &data, false, line_override);
}

// ---- clause 45
// --------------------------------------------------------------------------------------------

#define TARSK_MMDAC 13u
#define TARSK_MMDAAD 14u
#define TARSK_MMDAC_FUNC_DATA 0x4000u

// Uses registers 13 and 14 as the standard window to clause-45 registers. For device 7, register
// 0x3C, it writes 7 to 13, 0x3C to 14 and 0x4007 to 13, and then moves the data through 14. A
// failing step ends the sequence at once with its error.
INT32 __tarsk_access_xmdio_reg(struct tarsk_hw* hw, UINT16 address, UINT8 dev_addr, UINT16* data, BOOLEAN read) {
    TARSK_TRACE();
    INT32 ret = hw->phy.ops.write_reg(hw, TARSK_MMDAC, dev_addr);
    if (ret)
        return ret;
    ret = hw->phy.ops.write_reg(hw, TARSK_MMDAAD, address);
    if (ret)
        return ret;
    ret = hw->phy.ops.write_reg(hw, TARSK_MMDAC, static_cast<UINT16>(TARSK_MMDAC_FUNC_DATA | dev_addr));
    if (ret)
        return ret;
    // Register 14 took the address in the second step; now that 13 selects the data function, the
    // same register carries the value.
    ret = read ? hw->phy.ops.read_reg(hw, TARSK_MMDAAD, data) : hw->phy.ops.write_reg(hw, TARSK_MMDAAD, *data);
    if (ret)
        return ret;
    // Returns register 13 to 0. Its result is the final one, so a read may have filled *data and
    // still report an error.
    return hw->phy.ops.write_reg(hw, TARSK_MMDAC, 0);
}

INT32 tarsk_read_xmdio_reg(struct tarsk_hw* hw, UINT16 address, UINT8 dev_addr, UINT16* data) {
    return __tarsk_access_xmdio_reg(hw, address, dev_addr, data, TRUE);
}

INT32 tarsk_write_xmdio_reg(struct tarsk_hw* hw, UINT16 address, UINT8 dev_addr, UINT16 data) {
    return __tarsk_access_xmdio_reg(hw, address, dev_addr, &data, FALSE);
}

// ---- PHY identity
// ----------------------------------------------------------------------------------------------

const std::array<tarsk_phy_id_kind, 31> tarsk_phy_id_table = {{
    {0x01410C20, tarsk_phy_m88},       {0x01410C30, tarsk_phy_m88},       {0x01410C50, tarsk_phy_m88},
    {0x01410C90, tarsk_phy_m88},       {0x01410CC0, tarsk_phy_m88},       {0x01410CD0, tarsk_phy_m88},
    {0x01410DC0, tarsk_phy_m88},       {0x01410DD0, tarsk_phy_m88},       {0x01410DF0, tarsk_phy_m88},
    {0x01410EA0, tarsk_phy_m88},       {0x02A80380, tarsk_phy_hestrel_2}, {0x01410CA0, tarsk_phy_ggsovrant},
    {0x02A80390, tarsk_phy_hestrel_3}, {0x001378E0, tarsk_phy_jorvin},    {0x02A80310, tarsk_phy_jorvin},
    {0x02A80320, tarsk_phy_jorvin},    {0x02A80330, tarsk_phy_jorvin},    {0x01410CB0, tarsk_phy_kovrant},
    {0x01410CB1, tarsk_phy_kovrant},   {0x004DD040, tarsk_phy_bentrovy},  {0x004DD041, tarsk_phy_bentrovy},
    {0x004DD042, tarsk_phy_bentrovy},  {0x004DD3A0, tarsk_phy_bentrovy},  {0x01540050, tarsk_phy_abrosk},
    {0x01540051, tarsk_phy_abrosk},    {0x01540052, tarsk_phy_abrosk},    {0x01540053, tarsk_phy_abrosk},
    {0x01540090, tarsk_phy_culvesh},   {0x015400A0, tarsk_phy_lustrom},   {0x015403A0, tarsk_phy_dravenic},
    {0x01410C00, tarsk_phy_jornak},
}};

// Compares the whole identifier, so it has to be in the form tarsk_get_phy_id stores, without the
// revision bits. An identifier not in the table, 0 included, gives tarsk_phy_unknown.
enum tarsk_phy_type tarsk_get_phy_type_from_id(UINT32 phy_id) {
    for (const auto& row : tarsk_phy_id_table)
        if (row.id == phy_id)
            return row.type;
    return tarsk_phy_unknown;
}

// Builds the identifier from two 16-bit registers: 0x0141 followed by a word whose masked part is
// 0x0C20 gives 0x01410C20, an m88 in the table. A return of 0 does not prove that a PHY answered,
// so callers look at phy.id.
INT32 tarsk_get_phy_id(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr)
        return 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Zeroed before each read: a read slot that delivers nothing (the
        // null default) gives the identifier 0.
        UINT16 word = 0;
        INT32 ret = phy->ops.read_reg(hw, PHY_ID1, &word);
        if (ret)
            return ret;
        phy->id = static_cast<UINT32>(word) << 16;
        HuxDelayMicroseconds(20);
        word = 0;
        ret = phy->ops.read_reg(hw, PHY_ID2, &word);
        if (ret)
            return ret;
        // The second word is split by the mask: the masked part completes the identifier, the rest
        // becomes the revision that other code here compares against.
        phy->id |= static_cast<UINT32>(word) & PHY_REVISION_MASK;
        phy->revision = static_cast<UINT32>(word) & ~PHY_REVISION_MASK;
        // An identifier of 0 or equal to the mask is not taken as an answer and gets one more
        // attempt. After the second, the function still returns 0 and leaves that value in phy.id.
        if (phy->id != 0 && phy->id != PHY_REVISION_MASK)
            return 0;
    }
    return 0;
}

// Tries addresses 0 to 7, up to ten times each with a millisecond between tries, and stops at the
// first identifier in the table. This relies on a read_reg slot that uses phy.addr as given; the
// kovrant slots, for example, set it themselves.
INT32 tarsk_determine_phy_address(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Cleared so that an identifier from an earlier probe cannot pass for a find when the reads
    // below fail before storing anything.
    hw->phy.id = 0;
    for (UINT32 address = 0; address < 8; ++address) {
        hw->phy.addr = address;
        for (int i = 0; i < 10; ++i) {
            (void)tarsk_get_phy_id(hw);
            // The lookup decides, not the result of the read: an address where nothing answers may
            // fail or deliver a meaningless identifier, and either way the search goes on.
            if (tarsk_get_phy_type_from_id(hw->phy.id) != tarsk_phy_unknown)
                return 0;
            HuxDelayMilliseconds(1);
        }
    }
    return -TARSK_ERR_PHY_TYPE;
}
