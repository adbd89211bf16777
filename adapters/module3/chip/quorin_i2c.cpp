// The bit-banged I2C master of the 10-gigabit family: the lines of the
// generation's I2C control register (its bits come from `mvals`), byte and
// combined (16-bit register) transfers with the PHY semaphore, and the bus
// clear that frees a slave left driving the data line.
#include <initializer_list>

#include "quorin_api.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"

namespace {

// The I2C control register and its bits for this record's generation; a
// bit of 0 does not exist on the generation.
struct I2cBits {
    // reg is the register address and the others are masks within it. Setting data_oe or clk_oe
    // releases that line, and clearing it drives the line. A mask of 0 turns its OR and AND-NOT
    // steps into no-ops, which lets one code path serve generations without the bit.
    UINT32 reg, clk_in, clk_out, data_in, data_out, data_oe, bb_en, clk_oe;
    explicit I2cBits(const quorin_hw* hw)
        : reg(quorin_mval(hw, QUORIN_MV_I2C_CONTROL)), clk_in(quorin_mval(hw, QUORIN_MV_I2C_CLK_IN)),
          clk_out(quorin_mval(hw, QUORIN_MV_I2C_CLK_OUT)), data_in(quorin_mval(hw, QUORIN_MV_I2C_DATA_IN)),
          data_out(quorin_mval(hw, QUORIN_MV_I2C_DATA_OUT)), data_oe(quorin_mval(hw, QUORIN_MV_I2C_DATA_OE)),
          bb_en(quorin_mval(hw, QUORIN_MV_I2C_BB_EN)), clk_oe(quorin_mval(hw, QUORIN_MV_I2C_CLK_OE)) {}
};

// Without the flush the write could still be on its way when the caller's delay starts, and the
// bus timing would come out short.
void write_ctl(quorin_hw* hw, const I2cBits& b, UINT32 ctl) {
    quorin_wr32(hw, b.reg, ctl);
    quorin_flush(hw);
}

// Tests the word passed in and does not read the register again, so the caller must have read it
// just before. The write here only keeps the line released.
bool get_i2c_data(quorin_hw* hw, const I2cBits& b, UINT32* ctl) {
    if (b.data_oe != 0) {
        *ctl |= b.data_oe;
        write_ctl(hw, b, *ctl);
        quorin_udelay(1);
    }
    return (*ctl & b.data_in) != 0;
}

// *ctl is the caller's running copy of the register and is updated here. The output enable is
// cleared so that the value is really driven. A one is then released and read back, while a zero
// is not verified.
INT32 set_i2c_data(quorin_hw* hw, const I2cBits& b, UINT32* ctl, bool data) {
    if (data)
        *ctl |= b.data_out;
    else
        *ctl &= ~b.data_out;
    *ctl &= ~b.data_oe;
    write_ctl(hw, b, *ctl);
    quorin_udelay(3);
    if (!data)
        return QUORIN_SUCCESS;
    if (b.data_oe != 0) {
        *ctl |= b.data_oe;
        write_ctl(hw, b, *ctl);
    }
    // A released line must read high; a slave holding it low is an error.
    *ctl = quorin_rd32(hw, b.reg);
    if (!get_i2c_data(hw, b, ctl)) {
        QUORIN_DEBUG("%s: Error - I2C data was not set to %X.\n\n", "quorin_set_i2c_data", 1u);
        return QUORIN_ERR_I2C;
    }
    return QUORIN_SUCCESS;
}

// Returns no status: if the clock still reads low after 500 tries of about 1 µs, the caller goes
// on without being told.
void raise_i2c_clk(quorin_hw* hw, const I2cBits& b, UINT32* ctl) {
    if (b.clk_oe != 0) {
        *ctl |= b.clk_oe;
        quorin_wr32(hw, b.reg, *ctl);
    }
    // A slave may hold the clock low: wait for it, but not for ever.
    for (UINT32 i = 0; i < 500; ++i) {
        *ctl |= b.clk_out;
        write_ctl(hw, b, *ctl);
        quorin_udelay(1);
        if (quorin_rd32(hw, b.reg) & b.clk_in)
            break;
    }
}

// Both bits are cleared because clearing clk_out alone would leave the clock released, not driven
// low, where clk_oe exists.
void lower_i2c_clk(quorin_hw* hw, const I2cBits& b, UINT32* ctl) {
    *ctl &= ~(b.clk_out | b.clk_oe);
    write_ctl(hw, b, *ctl);
    quorin_udelay(1);
}

// A start is the data line falling while the clock is high, hence data high, clock high, data low.
// It ends with the clock low so that the first data bit can be set up. Reads also use it in
// mid-transfer as a repeated start, which turns the direction without a stop. The data status is
// ignored because the bus clear calls this while a slave may hold the line.
void i2c_start(quorin_hw* hw, const I2cBits& b) {
    UINT32 ctl = quorin_rd32(hw, b.reg);
    // Bit-bang mode is switched on with the first write and stays on until i2c_stop clears it.
    ctl |= b.bb_en;
    (void)set_i2c_data(hw, b, &ctl, true);
    raise_i2c_clk(hw, b, &ctl);
    quorin_udelay(5);
    (void)set_i2c_data(hw, b, &ctl, false);
    quorin_udelay(4);
    lower_i2c_clk(hw, b, &ctl);
    quorin_udelay(5);
}

// A stop is the data line rising while the clock is high, so data must be pulled low before the
// clock goes up. The last 5 µs keep the bus idle before another start.
void i2c_stop(quorin_hw* hw, const I2cBits& b) {
    UINT32 ctl = quorin_rd32(hw, b.reg);
    (void)set_i2c_data(hw, b, &ctl, false);
    raise_i2c_clk(hw, b, &ctl);
    quorin_udelay(4);
    (void)set_i2c_data(hw, b, &ctl, true);
    quorin_udelay(5);
    // Switches bit-bang mode off and leaves both lines released; a generation with none of these
    // bits has nothing to hand back.
    if (b.bb_en != 0 || b.data_oe != 0 || b.clk_oe != 0) {
        ctl &= ~b.bb_en;
        ctl |= b.data_oe | b.clk_oe;
        write_ctl(hw, b, ctl);
    }
}

// Data changes only while the clock is low, since a change during the high phase would look like a
// start or a stop. If the data line cannot be set, no clock pulse is sent.
INT32 clock_out_i2c_bit(quorin_hw* hw, const I2cBits& b, bool data) {
    UINT32 ctl = quorin_rd32(hw, b.reg);
    if (set_i2c_data(hw, b, &ctl, data) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: I2C data was not set to %X\n\n", "quorin_clock_out_i2c_bit", data ? 1u : 0u);
        return QUORIN_ERR_I2C;
    }
    raise_i2c_clk(hw, b, &ctl);
    quorin_udelay(4);
    lower_i2c_clk(hw, b, &ctl);
    quorin_udelay(5);
    return QUORIN_SUCCESS;
}

// The data line is released before the clock rises, so that the slave can drive it.
bool clock_in_i2c_bit(quorin_hw* hw, const I2cBits& b) {
    UINT32 ctl = quorin_rd32(hw, b.reg);
    if (b.data_oe != 0) {
        ctl |= b.data_oe | b.data_out;
        write_ctl(hw, b, ctl);
    }
    raise_i2c_clk(hw, b, &ctl);
    quorin_udelay(4);
    // A fresh read while the clock is high, because get_i2c_data looks only at the word it is
    // given.
    ctl = quorin_rd32(hw, b.reg);
    const bool bit = get_i2c_data(hw, b, &ctl);
    lower_i2c_clk(hw, b, &ctl);
    quorin_udelay(5);
    return bit;
}

// Sends the highest bit first: 0xA0 goes out as 1, 0, 1, 0, 0, 0, 0, 0. A failed bit ends the
// loop, but the data line is still released.
INT32 clock_out_i2c_byte(quorin_hw* hw, const I2cBits& b, UINT8 data) {
    INT32 status = QUORIN_SUCCESS;
    for (int i = 7; i >= 0; --i) {
        status = clock_out_i2c_bit(hw, b, ((data >> i) & 1u) != 0);
        if (status != QUORIN_SUCCESS)
            break;
    }
    // Release the data line.
    UINT32 ctl = quorin_rd32(hw, b.reg);
    // The slave answers by pulling this line low, which it could not do against a driven line.
    ctl |= b.data_out | b.data_oe;
    write_ctl(hw, b, ctl);
    return status;
}

UINT8 clock_in_i2c_byte(quorin_hw* hw, const I2cBits& b) {
    // Bits arrive highest first and shift in from the right: 1, 0, 1 followed by five zeros gives
    // 0xA0.
    UINT8 data = 0;
    for (int i = 0; i < 8; ++i)
        data = static_cast<UINT8>(data << 1 | (clock_in_i2c_bit(hw, b) ? 1u : 0u));
    return data;
}

// The acknowledge is the slave pulling data low during the ninth clock. The line is sampled up to
// ten times, about 1 µs apart, with the clock held high, so a slightly late slave is still
// accepted.
INT32 get_i2c_ack(quorin_hw* hw, const I2cBits& b) {
    UINT32 ctl = quorin_rd32(hw, b.reg);
    if (b.data_oe != 0) {
        ctl |= b.data_out | b.data_oe;
        write_ctl(hw, b, ctl);
    }
    raise_i2c_clk(hw, b, &ctl);
    quorin_udelay(4);
    bool nack = true;
    for (UINT32 i = 0; i < 10; ++i) {
        ctl = quorin_rd32(hw, b.reg);
        nack = get_i2c_data(hw, b, &ctl);
        quorin_udelay(1);
        if (!nack)
            break;
    }
    lower_i2c_clk(hw, b, &ctl);
    quorin_udelay(5);
    if (nack) {
        QUORIN_DEBUG("%s: I2C ack was not received.\n", "quorin_get_i2c_ack");
        return QUORIN_ERR_I2C;
    }
    return QUORIN_SUCCESS;
}

INT32 out_i2c_byte_ack(quorin_hw* hw, const I2cBits& b, UINT8 data) {
    const INT32 status = clock_out_i2c_byte(hw, b, data);
    if (status != QUORIN_SUCCESS)
        return status;
    return get_i2c_ack(hw, b);
}

// The zero bit sent afterwards is the master's acknowledge, which asks the slave for another byte.
INT32 in_i2c_byte_ack(quorin_hw* hw, const I2cBits& b, UINT8* data) {
    *data = clock_in_i2c_byte(hw, b);
    return clock_out_i2c_bit(hw, b, false);
}

// Counts attempts in total, the first one included.
UINT32 read_retries(const quorin_hw* hw) { return hw->mac.type >= quorin_mac_Rastovel ? 3 : 10; }

// The first look at an empty module cage gets the long retry count.
bool quorin_is_sfp_probe(const quorin_hw* hw, UINT8 offset, UINT8 addr) {
    // Applies only while the recorded type is still "not present" and the first byte of the module
    // EEPROM is read; other reads use the generation's usual count.
    return addr == QUORIN_I2C_EEPROM_DEV_ADDR && offset == 0 && hw->phy.sfp_type == quorin_sfp_type_not_present;
}

} // namespace

UINT8 quorin_ones_comp_byte_add(UINT8 add1, UINT8 add2) {
    // Adds with end-around carry: 0xFF + 0x02 is 0x101, and folding the carry back gives 0x02. One
    // fold is enough, as the largest sum, 0x1FE, folds to 0xFF.
    UINT32 sum = static_cast<UINT32>(add1) + add2;
    sum = (sum & 0xFF) + (sum >> 8);
    return static_cast<UINT8>(sum & 0xFF);
}

// Called after failed transfers, so it runs within whatever semaphore the caller holds and takes
// none itself. Errors while setting the data line are ignored, since a stuck line is the very case
// it handles.
void quorin_i2c_bus_clear(quorin_hw* hw) {
    QUORIN_TRACE();
    const I2cBits b(hw);
    i2c_start(hw, b);
    UINT32 ctl = quorin_rd32(hw, b.reg);
    (void)set_i2c_data(hw, b, &ctl, true);
    // Nine pulses cover eight data bits and the acknowledge, so a slave stopped inside a byte can
    // finish it and let go of the line.
    for (UINT32 i = 0; i < 9; ++i) {
        raise_i2c_clk(hw, b, &ctl);
        quorin_udelay(4);
        lower_i2c_clk(hw, b, &ctl);
        quorin_udelay(5);
    }
    // A start followed by a stop ends whatever transfer a slave still believes is open and leaves
    // the bus idle.
    i2c_start(hw, b);
    i2c_stop(hw, b);
}

// Writes the offset first, then reads one byte after a repeated start. A failed attempt clears the
// bus and begins again from the start. *data may already have been written when the final bit
// fails, so use it only after QUORIN_SUCCESS.
INT32 quorin_read_i2c_byte_generic_int(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data, BOOLEAN lock) {
    QUORIN_TRACE();
    const I2cBits b(hw);
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    const UINT32 retries = quorin_is_sfp_probe(hw, byte_offset, dev_addr) ? 10 : read_retries(hw);
    INT32 status = QUORIN_ERR_I2C;
    for (UINT32 attempt = 1; attempt <= retries; ++attempt) {
        // The semaphore is taken anew for each attempt and dropped between them, so other users of
        // the PHY can get in. Failing to take it ends the call without a retry.
        if (lock && quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
            return QUORIN_ERR_SWFW_SYNC;
        i2c_start(hw, b);
        status = out_i2c_byte_ack(hw, b, dev_addr);
        if (status == QUORIN_SUCCESS)
            status = out_i2c_byte_ack(hw, b, byte_offset);
        if (status == QUORIN_SUCCESS) {
            i2c_start(hw, b);
            // Bit 0 of the address byte selects reading: 0xA0 becomes 0xA1.
            status = out_i2c_byte_ack(hw, b, static_cast<UINT8>(dev_addr | 0x1));
        }
        if (status == QUORIN_SUCCESS) {
            *data = clock_in_i2c_byte(hw, b);
            status = clock_out_i2c_bit(hw, b, true); // no acknowledge: last byte
        }
        if (status == QUORIN_SUCCESS) {
            i2c_stop(hw, b);
            if (lock)
                quorin_release_swfw_semaphore(hw, mask);
            return QUORIN_SUCCESS;
        }
        quorin_i2c_bus_clear(hw);
        if (lock) {
            // Released before the 100 ms sleep, so the others are not kept waiting. Without lock
            // there is no pause, as the caller's semaphore is still held.
            quorin_release_swfw_semaphore(hw, mask);
            quorin_msleep(100);
        }
        if (attempt < retries)
            QUORIN_DEBUG("%s: I2C byte read error - Retrying.\n", "quorin_read_i2c_byte_generic_int");
        else
            QUORIN_DEBUG("%s: I2C byte read error.\n", "quorin_read_i2c_byte_generic_int");
    }
    return status;
}

// Makes a single attempt, unlike the read; a caller that wants retries has to repeat the call.
INT32 quorin_write_i2c_byte_generic_int(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data, BOOLEAN lock) {
    QUORIN_TRACE();
    const I2cBits b(hw);
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    if (lock && quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    i2c_start(hw, b);
    INT32 status = out_i2c_byte_ack(hw, b, dev_addr);
    if (status == QUORIN_SUCCESS)
        status = out_i2c_byte_ack(hw, b, byte_offset);
    if (status == QUORIN_SUCCESS)
        status = out_i2c_byte_ack(hw, b, data);
    if (status == QUORIN_SUCCESS) {
        i2c_stop(hw, b);
    } else {
        // Clears the bus before the semaphore is released, so the next owner does not inherit a
        // half-finished transfer.
        quorin_i2c_bus_clear(hw);
        QUORIN_DEBUG("%s: I2C byte write error.\n", "quorin_write_i2c_byte_generic_int");
    }
    if (lock)
        quorin_release_swfw_semaphore(hw, mask);
    return status;
}

INT32 quorin_read_i2c_byte_generic(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
    return quorin_read_i2c_byte_generic_int(hw, byte_offset, dev_addr, data, TRUE);
}
INT32 quorin_read_i2c_byte_generic_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
    // Takes no semaphore, so the caller must already hold the one in hw->phy.phy_semaphore_mask.
    return quorin_read_i2c_byte_generic_int(hw, byte_offset, dev_addr, data, FALSE);
}
INT32 quorin_write_i2c_byte_generic(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
    return quorin_write_i2c_byte_generic_int(hw, byte_offset, dev_addr, data, TRUE);
}
INT32 quorin_write_i2c_byte_generic_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
    return quorin_write_i2c_byte_generic_int(hw, byte_offset, dev_addr, data, FALSE);
}

// Sends the register number with a check byte, then reads two data bytes and a check byte after a
// repeated start. *val is written only on success. Failed attempts are retried without a pause,
// and once they run out the result is QUORIN_ERR_I2C whichever step failed.
INT32 quorin_read_i2c_combined_generic_int(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val, BOOLEAN lock) {
    QUORIN_TRACE();
    const I2cBits b(hw);
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    // Register bits 14 to 8 move into bits 7 to 1, and bit 0 is set to mark a read. Register
    // 0x1234 gives 0x25 here and 0x34 for the low byte. Bit 15 does not fit and is dropped.
    const UINT8 reg_high = static_cast<UINT8>((reg >> 7) | 0x1);
    const UINT8 reg_low = static_cast<UINT8>(reg & 0xFF);
    // The inverted ones' complement sum of the two register bytes: 0x25 + 0x34 is 0x59, so 0xA6 is
    // sent. The device address is not part of the sum.
    const UINT8 check = static_cast<UINT8>(~quorin_ones_comp_byte_add(reg_high, reg_low));
    const UINT32 retries = read_retries(hw);
    for (UINT32 attempt = 1; attempt <= retries; ++attempt) {
        if (lock && quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
            return QUORIN_ERR_SWFW_SYNC;
        i2c_start(hw, b);
        INT32 status = out_i2c_byte_ack(hw, b, addr);
        if (status == QUORIN_SUCCESS)
            status = out_i2c_byte_ack(hw, b, reg_high);
        if (status == QUORIN_SUCCESS)
            status = out_i2c_byte_ack(hw, b, reg_low);
        if (status == QUORIN_SUCCESS)
            status = out_i2c_byte_ack(hw, b, check);
        if (status == QUORIN_SUCCESS) {
            i2c_start(hw, b);
            status = out_i2c_byte_ack(hw, b, static_cast<UINT8>(addr | 0x1));
        }
        UINT8 high = 0;
        UINT8 low = 0;
        if (status == QUORIN_SUCCESS)
            status = in_i2c_byte_ack(hw, b, &high);
        if (status == QUORIN_SUCCESS)
            status = in_i2c_byte_ack(hw, b, &low);
        if (status == QUORIN_SUCCESS) {
            (void)clock_in_i2c_byte(hw, b); // check byte, not verified
            // The check byte is acknowledged too, whereas the single-byte read ends with a
            // no-acknowledge.
            status = clock_out_i2c_bit(hw, b, false);
        }
        if (status == QUORIN_SUCCESS) {
            i2c_stop(hw, b);
            if (lock)
                quorin_release_swfw_semaphore(hw, mask);
            *val = static_cast<UINT16>(high << 8 | low);
            return QUORIN_SUCCESS;
        }
        quorin_i2c_bus_clear(hw);
        if (lock)
            quorin_release_swfw_semaphore(hw, mask);
        if (attempt < retries)
            QUORIN_DEBUG("%s: I2C byte read combined error - Retrying.\n", "quorin_read_i2c_combined_generic_int");
        else
            QUORIN_DEBUG("%s: I2C byte read combined error.\n", "quorin_read_i2c_combined_generic_int");
    }
    return QUORIN_ERR_I2C;
}

// Sends everything in one direction, so no repeated start is needed. It makes one attempt and
// reports any bus failure as QUORIN_ERR_I2C.
INT32 quorin_write_i2c_combined_generic_int(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val, BOOLEAN lock) {
    QUORIN_TRACE();
    const I2cBits b(hw);
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    // Same layout as in the combined read, but with bit 0 clear to mark a write: register 0x1234
    // gives 0x24.
    const UINT8 reg_high = static_cast<UINT8>((reg >> 7) & 0xFE);
    const UINT8 reg_low = static_cast<UINT8>(reg & 0xFF);
    const UINT8 val_high = static_cast<UINT8>(val >> 8);
    const UINT8 val_low = static_cast<UINT8>(val & 0xFF);
    // The sum also covers the value. For register 0x1234 and value 0xABCD: 0x24 + 0x34 is 0x58,
    // adding 0xAB wraps to 0x04, adding 0xCD gives 0xD1, and the check byte is 0x2E.
    UINT8 sum = quorin_ones_comp_byte_add(reg_high, reg_low);
    sum = quorin_ones_comp_byte_add(sum, val_high);
    sum = quorin_ones_comp_byte_add(sum, val_low);
    const UINT8 check = static_cast<UINT8>(~sum);

    if (lock && quorin_acquire_swfw_semaphore(hw, mask) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;
    i2c_start(hw, b);
    INT32 status = QUORIN_SUCCESS;
    // The list order is the order on the wire. The first byte without an acknowledge ends the
    // transfer.
    for (UINT8 byte : {addr, reg_high, reg_low, val_high, val_low, check}) {
        status = out_i2c_byte_ack(hw, b, byte);
        if (status != QUORIN_SUCCESS)
            break;
    }
    if (status == QUORIN_SUCCESS) {
        i2c_stop(hw, b);
        if (lock)
            quorin_release_swfw_semaphore(hw, mask);
        return QUORIN_SUCCESS;
    }
    quorin_i2c_bus_clear(hw);
    if (lock)
        quorin_release_swfw_semaphore(hw, mask);
    QUORIN_DEBUG("%s: I2C byte write combined error.\n", "quorin_write_i2c_combined_generic_int");
    return QUORIN_ERR_I2C;
}

INT32 quorin_read_i2c_combined_generic(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val) {
    return quorin_read_i2c_combined_generic_int(hw, addr, reg, val, TRUE);
}
INT32 quorin_read_i2c_combined_generic_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val) {
    // For callers already holding the PHY semaphore, which stays held through all retries.
    return quorin_read_i2c_combined_generic_int(hw, addr, reg, val, FALSE);
}
INT32 quorin_write_i2c_combined_generic(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val) {
    return quorin_write_i2c_combined_generic_int(hw, addr, reg, val, TRUE);
}
INT32 quorin_write_i2c_combined_generic_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val) {
    return quorin_write_i2c_combined_generic_int(hw, addr, reg, val, FALSE);
}

INT32 quorin_read_i2c_eeprom_generic(quorin_hw* hw, UINT8 byte_offset, UINT8* eeprom_data) {
    QUORIN_TRACE();
    // Only the device address is fixed here; retries and locking are those of
    // quorin_read_i2c_byte.
    return quorin_read_i2c_byte(hw, byte_offset, QUORIN_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

INT32 quorin_write_i2c_eeprom_generic(quorin_hw* hw, UINT8 byte_offset, UINT8 eeprom_data) {
    QUORIN_TRACE();
    return quorin_write_i2c_byte(hw, byte_offset, QUORIN_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

INT32 quorin_read_i2c_sff8472_generic(quorin_hw* hw, UINT8 byte_offset, UINT8* sff8472_data) {
    QUORIN_TRACE();
    // The same offsets as in the EEPROM read, but at the second device address, which is a
    // separate 256-byte space.
    return quorin_read_i2c_byte(hw, byte_offset, QUORIN_I2C_EEPROM_DEV_ADDR2, sff8472_data);
}
