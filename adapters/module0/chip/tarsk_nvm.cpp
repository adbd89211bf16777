// Generic NVM operations: table defaults, the request/grant handshake, word
// access through the EEPROM read register and by bit-banging SPI and
// Microwire parts, and the checksum of words 0x00-0x3F.
#include "tarsk_nvm.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_osdep.h"

void tarsk_init_nvm_ops_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_operations* ops = &hw->nvm.ops;
    ops->init_params = tarsk_null_ops_generic;
    ops->acquire = tarsk_null_ops_generic;
    ops->read = tarsk_null_read_nvm;
    ops->release = tarsk_null_nvm_generic;
    ops->reload = tarsk_reload_nvm_generic;
    ops->update = tarsk_null_ops_generic;
    ops->valid_led_default = tarsk_null_led_default;
    ops->validate = tarsk_null_ops_generic;
    ops->write = tarsk_null_write_nvm;
    ops->get_protected_block_size = tarsk_get_protected_block_size_generic;
    ops->read_protected_blocks = tarsk_read_protected_blocks_generic;
    ops->write_protected_blocks = tarsk_write_protected_blocks_generic;
}

namespace tarsk_nvm {

// A row's slot replaces the operation only where the row names one.
template <typename Slot> void fill(Slot& slot, Slot row) {
    if (row != nullptr)
        slot = row;
}

} // namespace tarsk_nvm

// Lays a row of part-specific operations over a table that already has its defaults. A null in the
// row means "keep the present one", so a row can replace an operation but cannot clear it. The
// copy goes slot by slot: a new member of the operations structure needs a line here, or the row's
// value for it is ignored.
void tarsk_apply_nvm_ops(struct tarsk_nvm_operations* ops, const struct tarsk_nvm_operations& row) {
    tarsk_nvm::fill(ops->init_params, row.init_params);
    tarsk_nvm::fill(ops->acquire, row.acquire);
    tarsk_nvm::fill(ops->read, row.read);
    tarsk_nvm::fill(ops->release, row.release);
    tarsk_nvm::fill(ops->reload, row.reload);
    tarsk_nvm::fill(ops->update, row.update);
    tarsk_nvm::fill(ops->valid_led_default, row.valid_led_default);
    tarsk_nvm::fill(ops->validate, row.validate);
    tarsk_nvm::fill(ops->write, row.write);
    tarsk_nvm::fill(ops->get_protected_block_size, row.get_protected_block_size);
    tarsk_nvm::fill(ops->get_protected_blocks, row.get_protected_blocks);
    tarsk_nvm::fill(ops->read_protected_blocks, row.read_protected_blocks);
    tarsk_nvm::fill(ops->write_protected_blocks, row.write_protected_blocks);
}

// Answers success but leaves the data buffer as it was, so a caller that may reach this default
// has to initialise the buffer first, as the checksum loops do with their word.
INT32 tarsk_null_read_nvm(struct tarsk_hw*, UINT16, UINT16, UINT16*) {
    TARSK_TRACE();
    return 0;
}
INT32 tarsk_null_write_nvm(struct tarsk_hw*, UINT16, UINT16, UINT16*) {
    TARSK_TRACE();
    return 0;
}
INT32 tarsk_null_led_default(struct tarsk_hw*, UINT16*) {
    TARSK_TRACE();
    return 0;
}
void tarsk_null_nvm_generic(struct tarsk_hw*) { TARSK_TRACE(); }

// Starts a reload by setting the reset bit on top of the other CTRL_EXT bits. The flush pushes the
// write out, but nothing here waits for the reload to finish.
void tarsk_reload_nvm_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    HuxDelayMicroseconds(10);
    const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext | TARSK_CTRL_EXT_EE_RST);
    tarsk_write_flush(hw);
}

namespace tarsk_nvm {

bool out_of_bounds(struct tarsk_hw* hw, UINT16 offset, UINT16 words, const char* name) {
    const UINT32 size = hw->nvm.word_size;
    // The offset is tested first so that size - offset cannot wrap below zero. With a word_size of
    // 64 and offset 60, four words pass and five are refused. A request for zero words counts as
    // an error too.
    if (offset >= size || words > size - offset || words == 0) {
        TARSK_DEBUGOUT("%s: nvm parameter(s) out of bounds\n", name);
        return true;
    }
    return false;
}

// Every EECD write of the bit-bang routines is followed by a flush and the
// half-period wait.
void write_eecd(struct tarsk_hw* hw, UINT32 eecd) {
    tarsk_write_reg(hw, TARSK_EECD, eecd);
    // The flush comes before the wait so that the delay is measured from the moment the pins
    // change, not from when the write was queued.
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(hw->nvm.delay_usec);
}

// The SPI part sends the low byte of a word first while the shift routines work from the top bit
// down, so a stored 0x1234 arrives as 0x3412 and has to be turned round. Writing needs the same
// swap.
UINT16 swap_bytes(UINT16 word) { return static_cast<UINT16>((word >> 8) | (word << 8)); }

} // namespace tarsk_nvm

// ---- request and grant ---------------------------------------------------------------

INT32 tarsk_acquire_nvm_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    // Access to the pins is shared, so the request bit is raised and the grant bit polled, 5 us
    // apart. Only a caller that got 0 holds the NVM and owes a release.
    tarsk_write_reg(hw, TARSK_EECD, eecd | TARSK_EECD_REQ);
    for (int i = 0; i < TARSK_NVM_GRANT_ATTEMPTS; ++i) {
        eecd = tarsk_read_reg(hw, TARSK_EECD);
        if (eecd & TARSK_EECD_GNT)
            return 0;
        HuxDelayMicroseconds(5);
    }
    // Withdraws the request after a time-out, so that a late grant is not left with a caller that
    // has already given up.
    eecd &= ~TARSK_EECD_REQ;
    tarsk_write_reg(hw, TARSK_EECD, eecd);
    TARSK_DEBUGOUT("%s: Could not acquire NVM grant\n", __func__);
    return -TARSK_ERR_NVM;
}

void tarsk_release_nvm_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The part is deselected while the grant is still held, because this drives the EECD pins. The
    // register is then read afresh, since stopping the part has changed it.
    tarsk_stop_nvm(hw);
    const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    tarsk_write_reg(hw, TARSK_EECD, eecd & ~TARSK_EECD_REQ);
}

// ---- bit-bang primitives -------------------------------------------------------------------

void tarsk_raise_eec_clk(struct tarsk_hw* hw, UINT32* eecd) {
    *eecd |= TARSK_EECD_SK;
    // The caller's copy of EECD is updated along with the register, so the next write made from
    // that copy keeps the clock level.
    tarsk_nvm::write_eecd(hw, *eecd);
}

void tarsk_lower_eec_clk(struct tarsk_hw* hw, UINT32* eecd) {
    *eecd &= ~TARSK_EECD_SK;
    tarsk_nvm::write_eecd(hw, *eecd);
}

// Sends the lowest count bits of data, highest bit first. With count 8 and data 0x03 the part sees
// six zeros and then two ones.
void tarsk_shift_out_eec_bits(struct tarsk_hw* hw, UINT16 data, UINT16 count) {
    // A count of 0 has to leave here, as the mask below would otherwise be shifted by a negative
    // amount.
    if (count == 0)
        return;
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    UINT32 mask = 1u << (count - 1);
    if (hw->nvm.type == tarsk_nvm_eeprom_spi)
        eecd |= TARSK_EECD_DO;
    else if (hw->nvm.type == tarsk_nvm_eeprom_microwire)
        eecd &= ~TARSK_EECD_DO;
    do {
        eecd &= ~TARSK_EECD_DI;
        if (data & mask)
            eecd |= TARSK_EECD_DI;
        // The data bit is put out and given its settling time before the clock rises, because the
        // part samples its input on the rising edge.
        tarsk_nvm::write_eecd(hw, eecd);
        tarsk_raise_eec_clk(hw, &eecd);
        tarsk_lower_eec_clk(hw, &eecd);
        mask >>= 1;
    } while (mask);
    // Leaves the data line low, whatever the last bit was.
    eecd &= ~TARSK_EECD_DI;
    tarsk_write_reg(hw, TARSK_EECD, eecd);
}

// Reads count bits, highest first, and returns them right-aligned. Beyond 16 bits the earliest
// ones would be shifted out of the result.
UINT16 tarsk_shift_in_eec_bits(struct tarsk_hw* hw, UINT16 count) {
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    eecd &= ~(TARSK_EECD_DO | TARSK_EECD_DI);
    UINT16 data = 0;
    for (UINT16 i = 0; i < count; ++i) {
        data = static_cast<UINT16>(data << 1);
        tarsk_raise_eec_clk(hw, &eecd);
        // The part's output is sampled while the clock is high. The fresh value also becomes the
        // base for the write that lowers the clock again.
        eecd = tarsk_read_reg(hw, TARSK_EECD);
        eecd &= ~TARSK_EECD_DI;
        if (eecd & TARSK_EECD_DO)
            data |= 1;
        tarsk_lower_eec_clk(hw, &eecd);
    }
    return data;
}

// Ends the current command by deselecting the part, then selects it again, so that the next opcode
// can follow directly. The select line works in opposite senses: a set CS bit selects a Microwire
// part but deselects an SPI part. Microwire also gets a clock pulse around the deselected phase.
void tarsk_standby_nvm(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    if (hw->nvm.type == tarsk_nvm_eeprom_microwire) {
        eecd &= ~(TARSK_EECD_CS | TARSK_EECD_SK);
        tarsk_nvm::write_eecd(hw, eecd);
        tarsk_raise_eec_clk(hw, &eecd);
        eecd |= TARSK_EECD_CS;
        tarsk_nvm::write_eecd(hw, eecd);
        tarsk_lower_eec_clk(hw, &eecd);
    } else if (hw->nvm.type == tarsk_nvm_eeprom_spi) {
        eecd |= TARSK_EECD_CS;
        tarsk_nvm::write_eecd(hw, eecd);
        eecd &= ~TARSK_EECD_CS;
        tarsk_nvm::write_eecd(hw, eecd);
    }
}

void tarsk_stop_nvm(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    if (hw->nvm.type == tarsk_nvm_eeprom_spi) {
        eecd |= TARSK_EECD_CS;
        // The raised select bit is still only in the local copy, so this one write both deselects
        // the SPI part and lowers the clock.
        tarsk_lower_eec_clk(hw, &eecd);
    } else if (hw->nvm.type == tarsk_nvm_eeprom_microwire) {
        eecd &= ~(TARSK_EECD_CS | TARSK_EECD_DI);
        tarsk_nvm::write_eecd(hw, eecd);
        tarsk_raise_eec_clk(hw, &eecd);
        tarsk_lower_eec_clk(hw, &eecd);
    }
}

// Selects the part and makes sure that it can take a command. Microwire only needs its select
// line; an SPI part may still be busy with an earlier write, so its status register is polled.
// Other types return 0 without touching the pins. The caller must already hold the NVM.
INT32 tarsk_ready_nvm_eeprom(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    if (hw->nvm.type == tarsk_nvm_eeprom_microwire) {
        eecd &= ~(TARSK_EECD_SK | TARSK_EECD_DI);
        tarsk_nvm::write_eecd(hw, eecd);
        eecd |= TARSK_EECD_CS;
        tarsk_nvm::write_eecd(hw, eecd);
        return 0;
    }
    if (hw->nvm.type == tarsk_nvm_eeprom_spi) {
        eecd &= ~(TARSK_EECD_CS | TARSK_EECD_SK);
        tarsk_write_reg(hw, TARSK_EECD, eecd);
        tarsk_write_flush(hw);
        HuxDelayMicroseconds(1);
        for (int i = 0; i < TARSK_NVM_MAX_RETRY_SPI; ++i) {
            tarsk_shift_out_eec_bits(hw, TARSK_NVM_RDSR_OPCODE_SPI, hw->nvm.opcode_bits);
            const UINT16 status = tarsk_shift_in_eec_bits(hw, 8);
            // The status bit is set while the part is busy, so a clear bit means ready. The part
            // is still selected inside the status command at this point, which is why the SPI
            // routines call tarsk_standby_nvm before their first opcode.
            if ((status & TARSK_NVM_STATUS_RDY_SPI) == 0)
                return 0;
            HuxDelayMicroseconds(5);
            // Closes this status command so that the next pass can send a new one.
            tarsk_standby_nvm(hw);
        }
        TARSK_DEBUGOUT("%s: SPI NVM Status error\n", __func__);
        return -TARSK_ERR_NVM;
    }
    return 0;
}

// ---- EEPROM read register ------------------------------------------------------------------

INT32 tarsk_poll_eerd_eewr_done(struct tarsk_hw* hw, int ee_reg) {
    TARSK_TRACE();
    // Any value other than TARSK_NVM_POLL_READ selects the write register.
    const UINT32 reg = ee_reg == TARSK_NVM_POLL_READ ? TARSK_EERD : TARSK_EEWR;
    for (int i = 0; i < TARSK_NVM_EERD_POLLS; ++i) {
        if (tarsk_read_reg(hw, reg) & TARSK_NVM_RW_REG_DONE)
            return 0;
        HuxDelayMicroseconds(5);
    }
    return -TARSK_ERR_NVM;
}

INT32 tarsk_read_nvm_eerd(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    if (tarsk_nvm::out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    // Each word is a separate start, poll and fetch. If a poll times out, the words already read
    // stay in data and the rest is untouched.
    for (UINT32 i = 0; i < words; ++i) {
        // The address is computed in 32 bits, and the shift binds tighter than the OR, so the
        // start bit is added to the finished address field.
        const UINT32 eerd = (static_cast<UINT32>(offset) + i) << TARSK_NVM_RW_ADDR_SHIFT | TARSK_NVM_RW_REG_START;
        tarsk_write_reg(hw, TARSK_EERD, eerd);
        const INT32 ret = tarsk_poll_eerd_eewr_done(hw, TARSK_NVM_POLL_READ);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM read error: %d\n", __func__, static_cast<int>(ret));
            return ret;
        }
        // The result shares the register with the control bits, so it is shifted down and cut to
        // 16 bits.
        data[i] = static_cast<UINT16>(tarsk_read_reg(hw, TARSK_EERD) >> TARSK_NVM_RW_REG_DATA);
    }
    return 0;
}

// ---- SPI -------------------------------------------------------------------------------------

INT32 tarsk_read_nvm_spi(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    // Bounds are checked before the acquire, so this exit has nothing to release.
    if (tarsk_nvm::out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    INT32 ret = nvm->ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_ready_nvm_eeprom(hw);
    if (ret == 0) {
        tarsk_standby_nvm(hw);
        UINT16 opcode = TARSK_NVM_READ_OPCODE_SPI;
        // Eight address bits reach only bytes 0 to 255, which is words 0 to 127, so the ninth bit
        // travels in the opcode. Word 200 is byte 400: the opcode carries 256 and the address
        // field the remaining 144.
        if (nvm->address_bits == 8 && offset >= 128)
            opcode |= TARSK_NVM_A8_OPCODE_SPI;
        tarsk_shift_out_eec_bits(hw, opcode, nvm->opcode_bits);
        tarsk_shift_out_eec_bits(hw, static_cast<UINT16>(offset * 2u), nvm->address_bits);
        // One command serves the whole range, because the part moves to the next address by itself
        // as long as it stays selected.
        for (UINT32 i = 0; i < words; ++i)
            data[i] = tarsk_nvm::swap_bytes(tarsk_shift_in_eec_bits(hw, 16));
    }
    // Reached after a failed ready check as well, since the acquire succeeded; ret still carries
    // that failure.
    nvm->ops.release(hw);
    return ret;
}

INT32 tarsk_write_nvm_spi(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    if (tarsk_nvm::out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    UINT32 widx = 0;
    // Each pass writes at most one page under its own acquire and release, so the NVM is given up
    // between pages. A failure returns at once, and pages written earlier stay written.
    while (widx < words) {
        INT32 ret = nvm->ops.acquire(hw);
        if (ret)
            return ret;
        ret = tarsk_ready_nvm_eeprom(hw);
        if (ret) {
            nvm->ops.release(hw);
            return ret;
        }
        tarsk_standby_nvm(hw);
        // Write enable is needed for every page because the part drops it after each write cycle.
        // The standby that follows matters too: the enable takes effect only when the part is
        // deselected.
        tarsk_shift_out_eec_bits(hw, TARSK_NVM_WREN_OPCODE_SPI, nvm->opcode_bits);
        tarsk_standby_nvm(hw);
        UINT16 opcode = TARSK_NVM_WRITE_OPCODE_SPI;
        if (nvm->address_bits == 8 && offset + widx >= 128)
            opcode |= TARSK_NVM_A8_OPCODE_SPI;
        tarsk_shift_out_eec_bits(hw, opcode, nvm->opcode_bits);
        tarsk_shift_out_eec_bits(hw, static_cast<UINT16>((offset + widx) * 2u), nvm->address_bits);
        // The words of one page go in one command.
        while (widx < words) {
            tarsk_shift_out_eec_bits(hw, tarsk_nvm::swap_bytes(data[widx]), 16);
            ++widx;
            // page_size is in bytes. A command that ran past the page end would wrap to the start
            // of the same page. With 32-byte pages, offset 14 and four words, the first pass stops
            // after word 15 (byte 32 is next) and the second writes words 16 and 17. A page_size
            // of 0 turns the split off.
            if (nvm->page_size != 0 && ((offset + widx) * 2u) % nvm->page_size == 0) {
                tarsk_standby_nvm(hw);
                break;
            }
        }
        HuxDelayMilliseconds(nvm->semaphore_delay);
        nvm->ops.release(hw);
    }
    return 0;
}

// ---- Microwire ----------------------------------------------------------------------------------

INT32 tarsk_read_nvm_microwire(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    if (tarsk_nvm::out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    INT32 ret = nvm->ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_ready_nvm_eeprom(hw);
    if (ret == 0) {
        for (UINT32 i = 0; i < words; ++i) {
            // Here every word gets its own opcode and address, with a standby after it. The
            // address counts words, so it is not doubled, and the data needs no byte swap.
            tarsk_shift_out_eec_bits(hw, TARSK_NVM_READ_OPCODE_MICROWIRE, nvm->opcode_bits);
            tarsk_shift_out_eec_bits(hw, static_cast<UINT16>(offset + i), nvm->address_bits);
            data[i] = tarsk_shift_in_eec_bits(hw, 16);
            tarsk_standby_nvm(hw);
        }
    }
    nvm->ops.release(hw);
    return ret;
}

INT32 tarsk_write_nvm_microwire(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    if (tarsk_nvm::out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    INT32 ret = nvm->ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_ready_nvm_eeprom(hw);
    if (ret == 0) {
        // The enable opcode is two bits longer than the others and takes them from the address
        // field, so the command keeps its length: with 3 opcode and 6 address bits it is 5 + 4
        // instead of 3 + 6.
        tarsk_shift_out_eec_bits(hw, TARSK_NVM_EWEN_OPCODE_MICROWIRE, static_cast<UINT16>(nvm->opcode_bits + 2));
        tarsk_shift_out_eec_bits(hw, 0, static_cast<UINT16>(nvm->address_bits - 2));
        tarsk_standby_nvm(hw);
        for (UINT32 i = 0; i < words; ++i) {
            tarsk_shift_out_eec_bits(hw, TARSK_NVM_WRITE_OPCODE_MICROWIRE, nvm->opcode_bits);
            tarsk_shift_out_eec_bits(hw, static_cast<UINT16>(offset + i), nvm->address_bits);
            tarsk_shift_out_eec_bits(hw, data[i], 16);
            // Dropping the select line starts the write inside the part; selecting it again lets
            // the part show on DO when it is done.
            tarsk_standby_nvm(hw);
            bool done = false;
            // Waits up to 200 x 50 us, about 10 ms, for each word.
            for (int poll = 0; poll < 200; ++poll) {
                if (tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_DO) {
                    done = true;
                    break;
                }
                HuxDelayMicroseconds(50);
            }
            if (!done) {
                TARSK_DEBUGOUT("%s: NVM Write did not complete\n", __func__);
                nvm->ops.release(hw);
                return -TARSK_ERR_NVM;
            }
            tarsk_standby_nvm(hw);
        }
        // Locks the part against writes again, with the same two-bit shift between opcode and
        // address as the enable command.
        tarsk_shift_out_eec_bits(hw, TARSK_NVM_EWDS_OPCODE_MICROWIRE, static_cast<UINT16>(nvm->opcode_bits + 2));
        tarsk_shift_out_eec_bits(hw, 0, static_cast<UINT16>(nvm->address_bits - 2));
    }
    nvm->ops.release(hw);
    return ret;
}

// ---- checksum
// ------------------------------------------------------------------------------------

INT32 tarsk_validate_nvm_checksum_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 checksum = 0;
    // The range includes the checksum word itself, which was chosen to bring the 16-bit sum to
    // TARSK_NVM_SUM. Carries beyond 16 bits are dropped.
    for (UINT16 i = 0; i <= TARSK_NVM_CHECKSUM_REG; ++i) {
        UINT16 word = 0;
        // Reads go through the table, one word at a time, so the same check works for each access
        // method.
        const INT32 ret = hw->nvm.ops.read(hw, i, 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return ret;
        }
        checksum = static_cast<UINT16>(checksum + word);
    }
    if (checksum != TARSK_NVM_SUM) {
        TARSK_DEBUGOUT("%s: NVM Checksum Invalid\n", __func__);
        return -TARSK_ERR_NVM;
    }
    return 0;
}

INT32 tarsk_update_nvm_checksum_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 checksum = 0;
    // Stops before the checksum word, whose old value must not enter the new sum.
    for (UINT16 i = 0; i < TARSK_NVM_CHECKSUM_REG; ++i) {
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, i, 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error while updating checksum.\n", __func__);
            return ret;
        }
        checksum = static_cast<UINT16>(checksum + word);
    }
    // The subtraction wraps in 16 bits just as the sum does. If the other words add up to
    // TARSK_NVM_SUM + 1, the value is 0xFFFF, and adding it wraps back to TARSK_NVM_SUM.
    UINT16 value = static_cast<UINT16>(TARSK_NVM_SUM - checksum);
    const INT32 ret = hw->nvm.ops.write(hw, TARSK_NVM_CHECKSUM_REG, 1, &value);
    if (ret)
        TARSK_DEBUGOUT("%s: NVM Write Error while updating checksum.\n", __func__);
    return ret;
}
