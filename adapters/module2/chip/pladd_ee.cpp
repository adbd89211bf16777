/*
 * Drives a serial EEPROM bit by bit through the PLADD_EEC register and keeps a copy of its words
 * in hw->eeprom. A word access selects the part, shifts out an instruction and an address, moves
 * the data and ends with a stand-by. The accessors work from the cached copy, which is loaded on
 * first use and counts as present while word 10 carries the signature. Writing a word clears word
 * 10, so the next accessor loads the image again.
 */
#include "pladd_ee.h"

#include <cstring>

#include "pladd_osdep.h"

namespace {

constexpr UINT32 kSk = 0x1, kCs = 0x2, kDi = 0x4, kDo = 0x8;
constexpr UINT32 kStep = 50;
constexpr UINT16 kSignatureMask = 0xC000, kSignature = 0x4000;

// Each line change is followed by a 50 microsecond wait, which paces the clock and gives the part
// time to see the level.
void WriteStep(pladd_hw* hw, UINT32 value) {
    pladd_write_reg(hw, PLADD_EEC, value);
    pladd_usec_delay(kStep);
}

// The top two bits of word 10 must be 01. A zero word fails, which is why clearing word 10 marks
// the cache as not loaded.
bool Signed(const pladd_hw* hw) { return (hw->eeprom[10] & kSignatureMask) == kSignature; }

// The image in its layout (a copy: the record keeps the words 2-byte
// aligned).
pladd_ee_map_type Map(const pladd_hw* hw) {
    pladd_ee_map_type map;
    std::memcpy(&map, hw->eeprom, sizeof(map));
    return map;
}

} // namespace

// ---- the bit routines ----------------------------------------------------------------------

void pladd_setup_eeprom(pladd_hw* hw) {
    // Clock and data go low before chip select rises, so selecting the part does not coincide with
    // a clock edge.
    UINT32 value = pladd_read_reg(hw, PLADD_EEC) & ~(kSk | kDi);
    WriteStep(hw, value);
    value |= kCs;
    WriteStep(hw, value);
}

// The stand-by raises chip select while the clock is high: no clock edge
// reaches the part.
void pladd_standby_eeprom(pladd_hw* hw) {
    const UINT32 value = pladd_read_reg(hw, PLADD_EEC);
    // Dropping chip select ends the current instruction. The sequence finishes selected with the
    // clock low, so the next instruction can be shifted out without another setup.
    WriteStep(hw, value & ~(kCs | kSk));
    WriteStep(hw, (value & ~kCs) | kSk);
    WriteStep(hw, value | kCs | kSk);
    WriteStep(hw, (value | kCs) & ~kSk);
}

void pladd_raise_clock(pladd_hw* hw, UINT32* value) {
    *value |= kSk;
    WriteStep(hw, *value);
}

void pladd_lower_clock(pladd_hw* hw, UINT32* value) {
    *value &= ~kSk;
    WriteStep(hw, *value);
}

void pladd_shift_out_bits(pladd_hw* hw, UINT16 data, UINT16 count) {
    UINT32 value = pladd_read_reg(hw, PLADD_EEC) & ~(kDi | kDo);
    // Sends the highest bit first: data 0x6 with count 3 goes out as 1, 1, 0. Count must be 1 to
    // 16, and data bits above it are dropped.
    for (UINT32 mask = 1u << (count - 1); mask != 0; mask >>= 1) {
        value = (data & mask) ? (value | kDi) : (value & ~kDi);
        // The data line settles while the clock is low, before the rising edge on which the part
        // takes the bit.
        WriteStep(hw, value);
        pladd_raise_clock(hw, &value);
        pladd_lower_clock(hw, &value);
    }
    value &= ~kDi;
    WriteStep(hw, value);
}

// ---- words on the part ---------------------------------------------------------------------

UINT16 pladd_read_eeprom(pladd_hw* hw, UINT16 offset) {
    pladd_setup_eeprom(hw);
    // A start bit and the read opcode, then six address bits, so offsets run from 0 to 63.
    pladd_shift_out_bits(hw, 0x6, 3);
    pladd_shift_out_bits(hw, offset, 6);
    UINT32 value = pladd_read_reg(hw, PLADD_EEC) & ~(kDi | kDo);
    UINT16 word = 0;
    for (int bit = 0; bit < 16; ++bit) {
        pladd_raise_clock(hw, &value);
        // The register is read again after the clock rises, because the part's output bit is in
        // it. Bits arrive highest first: 1, 0, 1 builds 1, 2, 5.
        value = pladd_read_reg(hw, PLADD_EEC);
        word = static_cast<UINT16>(word << 1 | ((value & kDo) ? 1 : 0));
        value &= ~kDi;
        pladd_lower_clock(hw, &value);
    }
    pladd_standby_eeprom(hw);
    return word;
}

BOOLEAN pladd_write_eeprom(pladd_hw* hw, UINT16 offset, UINT16 data) {
    pladd_setup_eeprom(hw);
    // The part ignores writes until this instruction has been sent. Five bits plus four padding
    // bits match the nine-bit length of the other instructions.
    pladd_shift_out_bits(hw, 0x13, 5); // erase/write enable
    pladd_shift_out_bits(hw, 0x0, 4);
    pladd_standby_eeprom(hw);
    pladd_shift_out_bits(hw, 0x5, 3);
    pladd_shift_out_bits(hw, offset, 6);
    pladd_shift_out_bits(hw, data, 16);
    // The fall of chip select starts the programming cycle; raising it again lets the part show
    // ready on its data output.
    pladd_standby_eeprom(hw);
    BOOLEAN done = FALSE;
    // Gives up after 200 polls, about 10 milliseconds of waiting, and then returns FALSE. The
    // disable and release steps below run in either case.
    for (UINT32 poll = 0; poll < 200 && !done; ++poll) {
        if (pladd_read_reg(hw, PLADD_EEC) & kDo)
            done = TRUE;
        else
            pladd_usec_delay(kStep);
    }
    pladd_standby_eeprom(hw);
    pladd_shift_out_bits(hw, 0x10, 5); // erase/write disable
    pladd_shift_out_bits(hw, 0x0, 4);
    // Releases chip select and gives one more clock cycle with the part deselected.
    UINT32 value = pladd_read_reg(hw, PLADD_EEC) & ~(kCs | kDi);
    WriteStep(hw, value);
    pladd_raise_clock(hw, &value);
    pladd_lower_clock(hw, &value);
    // The cached image is stale: the next access loads it again.
    hw->eeprom[10] = 0;
    return done;
}

// ---- the cached image ------------------------------------------------------------------------

BOOLEAN pladd_get_eeprom_data(pladd_hw* hw) {
    HuxMaskedDebugPrint(PLADD_DEBUG_MASK, "%s: pladd_ee: Reading eeprom data\n", "pladd_get_eeprom_data");
    UINT16 sum = 0;
    for (UINT16 w = 0; w < PLADD_EEPROM_WORDS; ++w) {
        hw->eeprom[w] = pladd_read_eeprom(hw, w);
        // The sum wraps at 16 bits, and the whole image must add up to PLADD_EEPROM_SUM.
        sum = static_cast<UINT16>(sum + hw->eeprom[w]);
    }
    if (sum != PLADD_EEPROM_SUM) {
        HuxMaskedDebugPrint(PLADD_DEBUG_MASK, "%s: pladd_ee: Checksum invalid.\n", "pladd_get_eeprom_data");
        // Word 10 may already hold a good signature, so without this the rejected image would pass
        // as loaded.
        hw->eeprom[10] = 0;
        return FALSE;
    }
    // Nothing needs clearing here: the word that failed keeps the cache marked as not loaded.
    if (!Signed(hw)) {
        HuxMaskedDebugPrint(PLADD_DEBUG_MASK, "%s: pladd_ee: Signature invalid.\n", "pladd_get_eeprom_data");
        return FALSE;
    }
    return TRUE;
}

BOOLEAN pladd_check_and_get_eeprom_data(pladd_hw* hw) {
    // Only the signature is tested on this path; the sum was checked when the image was loaded.
    if (Signed(hw))
        return TRUE;
    return pladd_get_eeprom_data(hw);
}

BOOLEAN pladd_validate_eeprom_checksum(pladd_hw* hw) {
    UINT16 sum = 0;
    // Reads the part itself and neither uses nor changes the cache.
    for (UINT16 w = 0; w < PLADD_EEPROM_WORDS; ++w)
        sum = static_cast<UINT16>(sum + pladd_read_eeprom(hw, w));
    return sum == PLADD_EEPROM_SUM ? TRUE : FALSE;
}

BOOLEAN pladd_update_eeprom_checksum(pladd_hw* hw) {
    UINT16 sum = 0;
    for (UINT16 w = 0; w < PLADD_EEPROM_CHECKSUM_WORD; ++w)
        sum = static_cast<UINT16>(sum + pladd_read_eeprom(hw, w));
    // Stores what the preceding words lack, modulo 65536: if they add up to 3, the word is
    // PLADD_EEPROM_SUM minus 3. This agrees with the validation only while the checksum word is
    // the last one.
    return pladd_write_eeprom(hw, PLADD_EEPROM_CHECKSUM_WORD, static_cast<UINT16>(PLADD_EEPROM_SUM - sum));
}

// ---- accessors -----------------------------------------------------------------------------------

void pladd_get_ee_mac_addr(pladd_hw* hw, UINT8* address) {
    // Without a valid image the caller's address bytes stay as they were.
    if (!pladd_check_and_get_eeprom_data(hw))
        return;
    for (int i = 0; i < 6; ++i) {
        address[i] = Map(hw).mac_addr[i];
        HuxMaskedDebugPrint(PLADD_DEBUG_MASK, "%s: mac(%d) = %.2X\n", "pladd_get_ee_mac_addr", i, address[i]);
    }
}

// Each accessor returns 0 when no valid image can be loaded, which looks the same as a stored 0.
#define PLADD_ACCESSOR(type, name, member)                                                                             \
    type name(pladd_hw* hw) { return pladd_check_and_get_eeprom_data(hw) ? Map(hw).member : static_cast<type>(0); }

PLADD_ACCESSOR(UINT16, pladd_get_ee_compatibility, compatibility)
PLADD_ACCESSOR(UINT16, pladd_get_ee_init_ctrl_reg_1, init_ctrl_reg_1)
PLADD_ACCESSOR(UINT16, pladd_get_ee_init_ctrl_reg_2, init_ctrl_reg_2)
PLADD_ACCESSOR(UINT16, pladd_get_ee_subsystem_id, subsystem_id)
PLADD_ACCESSOR(UINT16, pladd_get_ee_subvendor_id, subvendor_id)
PLADD_ACCESSOR(UINT16, pladd_get_ee_device_id, device_id)
PLADD_ACCESSOR(UINT16, pladd_get_ee_vendor_id, vendor_id)
PLADD_ACCESSOR(UINT16, pladd_get_ee_swdpins_reg, swdpins_reg)
PLADD_ACCESSOR(UINT8, pladd_get_ee_d3_power, d3_power)
PLADD_ACCESSOR(UINT8, pladd_get_ee_d0_power, d0_power)

UINT32 pladd_get_ee_pba_number(pladd_hw* hw) {
    if (!pladd_check_and_get_eeprom_data(hw))
        return 0;
    UINT32 pba = 0;
    // Joins words 8 and 9; on a little-endian host 0x1234 and 0x5678 give 0x56781234.
    std::memcpy(&pba, &hw->eeprom[8], sizeof(pba));
    return pba;
}

UINT16 pladd_get_eeprom_word(pladd_hw* hw, UINT16 index) {
    // The index is tested first, so an out-of-range request never starts a load.
    if (index >= PLADD_EEPROM_WORDS || !pladd_check_and_get_eeprom_data(hw))
        return 0;
    return hw->eeprom[index];
}
