// NVM access of the 10-gigabit family: size and type from the NVM control
// register, EERD/EEWR register reads and writes, the bit-banged SPI path
// (under the software/firmware NVM semaphore and the controller's grant)
// and the sectioned checksum.
#include "quorin_nvm.h"

#include <array>

#include "core/huxbounds.h"
#include "quorin_api.h"
#include "quorin_osdep.h"
#include "quorin_regs.h"

namespace {

constexpr UINT32 kDonePolls = 100000;
constexpr UINT32 kGrantPolls = 1000;
constexpr UINT32 kReadyPolls = 1000;
constexpr UINT32 kMaxBitBangWords = 256;
constexpr UINT16 kPageProbeWords = 128;

constexpr UINT8 kSpiReadStatus = 0x05;
constexpr UINT8 kSpiWriteEnable = 0x06;
constexpr UINT8 kSpiWrite = 0x02;
constexpr UINT8 kSpiRead = 0x03;
constexpr UINT8 kSpiA8 = 0x08;
constexpr UINT8 kSpiStatusBusy = 0x01;

UINT32 eec_reg(const quorin_hw* hw) { return quorin_mval(hw, QUORIN_MV_NVM_CONTROL); }

UINT16 swap_bytes(UINT16 word) { return static_cast<UINT16>((word >> 8) | (word << 8)); }

// ---- bit-bang primitives ---------------------------------------------------------
// Every write of the NVM control register is followed by a flush.

void write_eec(quorin_hw* hw, UINT32 eec) {
    quorin_wr32(hw, eec_reg(hw), eec);
    quorin_flush(hw);
}

void quorin_raise_eeprom_clk(quorin_hw* hw, UINT32* eec) {
    *eec |= QUORIN_EEC_SK;
    write_eec(hw, *eec);
    quorin_udelay(1);
}

void quorin_lower_eeprom_clk(quorin_hw* hw, UINT32* eec) {
    *eec &= ~QUORIN_EEC_SK;
    write_eec(hw, *eec);
    quorin_udelay(1);
}

// Sends the low `count` bits of `data`, most significant first.
void quorin_shift_out_eeprom_bits(quorin_hw* hw, UINT16 data, UINT16 count) {
    UINT32 eec = quorin_rd32(hw, eec_reg(hw));
    UINT32 mask = 1u << (count - 1);
    for (UINT16 i = 0; i < count; ++i) {
        if (data & mask)
            eec |= QUORIN_EEC_DI;
        else
            eec &= ~QUORIN_EEC_DI;
        write_eec(hw, eec);
        quorin_udelay(1);
        quorin_raise_eeprom_clk(hw, &eec);
        quorin_lower_eeprom_clk(hw, &eec);
        mask >>= 1;
    }
    eec &= ~QUORIN_EEC_DI;
    write_eec(hw, eec);
}

// Receives `count` (at most 16) bits, most significant first; the EEPROM's
// output is read after each rising clock edge.
UINT16 quorin_shift_in_eeprom_bits(quorin_hw* hw, UINT16 count) {
    UINT32 eec = quorin_rd32(hw, eec_reg(hw));
    eec &= ~(QUORIN_EEC_DO | QUORIN_EEC_DI);
    UINT16 data = 0;
    for (UINT16 i = 0; i < count; ++i) {
        data = static_cast<UINT16>(data << 1);
        quorin_raise_eeprom_clk(hw, &eec);
        eec = quorin_rd32(hw, eec_reg(hw));
        eec &= ~QUORIN_EEC_DI;
        if (eec & QUORIN_EEC_DO)
            data |= 1;
        quorin_lower_eeprom_clk(hw, &eec);
    }
    return data;
}

// A chip-select pulse: ends one SPI command and starts the next.
void quorin_standby_eeprom(quorin_hw* hw) {
    UINT32 eec = quorin_rd32(hw, eec_reg(hw));
    eec |= QUORIN_EEC_CS;
    write_eec(hw, eec);
    quorin_udelay(1);
    eec &= ~QUORIN_EEC_CS;
    write_eec(hw, eec);
    quorin_udelay(1);
}

INT32 quorin_acquire_eeprom(quorin_hw* hw) {
    QUORIN_TRACE();
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS)
        return QUORIN_ERR_SWFW_SYNC;

    UINT32 eec = quorin_rd32(hw, eec_reg(hw));
    eec |= QUORIN_EEC_REQ;
    quorin_wr32(hw, eec_reg(hw), eec);
    for (UINT32 i = 0; i < kGrantPolls; ++i) {
        eec = quorin_rd32(hw, eec_reg(hw));
        if (eec & QUORIN_EEC_GNT)
            break;
        quorin_udelay(5);
    }
    if ((eec & QUORIN_EEC_GNT) == 0) {
        eec &= ~QUORIN_EEC_REQ;
        quorin_wr32(hw, eec_reg(hw), eec);
        QUORIN_DEBUG("%s: Could not acquire EEPROM grant\n", __func__);
        quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
        return QUORIN_ERR_NVM;
    }
    // Clock low, EEPROM selected.
    eec &= ~(QUORIN_EEC_CS | QUORIN_EEC_SK);
    write_eec(hw, eec);
    quorin_udelay(1);
    return QUORIN_SUCCESS;
}

void quorin_release_eeprom(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT32 eec = quorin_rd32(hw, eec_reg(hw));
    eec |= QUORIN_EEC_CS;
    eec &= ~QUORIN_EEC_SK;
    write_eec(hw, eec);
    quorin_udelay(1);
    eec &= ~QUORIN_EEC_REQ;
    quorin_wr32(hw, eec_reg(hw), eec);
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    quorin_msleep(hw->eeprom.semaphore_delay);
}

INT32 quorin_ready_eeprom(quorin_hw* hw) {
    QUORIN_TRACE();
    for (UINT32 i = 0; i < kReadyPolls; ++i) {
        quorin_shift_out_eeprom_bits(hw, kSpiReadStatus, 8);
        const UINT16 status = quorin_shift_in_eeprom_bits(hw, 8);
        if ((status & kSpiStatusBusy) == 0)
            return QUORIN_SUCCESS;
        quorin_udelay(5);
        quorin_standby_eeprom(hw);
    }
    QUORIN_DEBUG("%s: SPI EEPROM Status error\n", __func__);
    return QUORIN_ERR_NVM;
}

INT32 quorin_read_eeprom_buffer_bit_bang(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    INT32 status = quorin_acquire_eeprom(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    if (quorin_ready_eeprom(hw) != QUORIN_SUCCESS) {
        quorin_release_eeprom(hw);
        return QUORIN_ERR_NVM;
    }
    UINT8 opcode = kSpiRead;
    for (UINT32 i = 0; i < words; ++i) {
        const UINT32 word = offset + i;
        quorin_standby_eeprom(hw);
        if (hw->eeprom.address_bits == 8 && word >= 128)
            opcode |= kSpiA8;
        quorin_shift_out_eeprom_bits(hw, opcode, 8);
        quorin_shift_out_eeprom_bits(hw, static_cast<UINT16>(word * 2), hw->eeprom.address_bits);
        data[i] = swap_bytes(quorin_shift_in_eeprom_bits(hw, 16));
    }
    quorin_release_eeprom(hw);
    return QUORIN_SUCCESS;
}

INT32 quorin_write_eeprom_buffer_bit_bang(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    INT32 status = quorin_acquire_eeprom(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    if (quorin_ready_eeprom(hw) != QUORIN_SUCCESS) {
        quorin_release_eeprom(hw);
        return QUORIN_ERR_NVM;
    }
    UINT8 opcode = kSpiWrite;
    for (UINT32 i = 0; i < words; ++i) {
        quorin_standby_eeprom(hw);
        quorin_shift_out_eeprom_bits(hw, kSpiWriteEnable, 8);
        quorin_standby_eeprom(hw);
        if (hw->eeprom.address_bits == 8 && offset + i >= 128)
            opcode |= kSpiA8;
        quorin_shift_out_eeprom_bits(hw, opcode, 8);
        quorin_shift_out_eeprom_bits(hw, static_cast<UINT16>((offset + i) * 2), hw->eeprom.address_bits);
        // One burst: words up to the end of the EEPROM's page (one word
        // when the page size is not known).
        const UINT32 page = hw->eeprom.word_page_size;
        do {
            quorin_shift_out_eeprom_bits(hw, swap_bytes(data[i]), 16);
            if (page == 0 || ((offset + i) & (page - 1)) == page - 1)
                break;
            ++i;
        } while (i < words);
        quorin_standby_eeprom(hw);
        quorin_msleep(10);
    }
    quorin_release_eeprom(hw);
    return QUORIN_SUCCESS;
}

// The page-size probe's burst and read-back (quorin_detect_eeprom_page_size_generic
// puts the words it wrote over back).
INT32 quorin_probe_eeprom_page_size(quorin_hw* hw, UINT16 offset);

// Puts back the words the page-size probe wrote over at `offset`: the run
// from the first to the last word that no longer holds what `saved` says
// (all of them when they cannot be read back), in the write's bursts (one
// per page once the page size is known, else one per word).
INT32 quorin_restore_probed_words(quorin_hw* hw, UINT16 offset, std::array<UINT16, kPageProbeWords> saved) {
    std::array<UINT16, kPageProbeWords> now{};
    UINT32 first = 0, last = kPageProbeWords - 1;
    if (quorin_read_eeprom_buffer_bit_bang(hw, offset, kPageProbeWords, now.data()) == QUORIN_SUCCESS) {
        while (first < kPageProbeWords && now[first] == saved[first])
            ++first;
        if (first == kPageProbeWords)
            return QUORIN_SUCCESS;
        while (now[last] == saved[last])
            --last;
    }
    return quorin_write_eeprom_buffer_bit_bang(hw, static_cast<UINT16>(offset + first),
                                               static_cast<UINT16>(last - first + 1), saved.data() + first);
}

} // namespace

// ---- parameters ------------------------------------------------------------------

INT32 quorin_init_eeprom_params_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_eeprom_info& eeprom = hw->eeprom;
    if (eeprom.type != quorin_eeprom_uninitialized)
        return QUORIN_SUCCESS;
    eeprom.type = quorin_eeprom_none;
    eeprom.semaphore_delay = 10;
    eeprom.word_page_size = 0;

    const UINT32 eec = quorin_rd32(hw, eec_reg(hw));
    if (eec & QUORIN_EEC_PRES) {
        eeprom.type = quorin_eeprom_spi;
        const UINT32 field = (eec & QUORIN_EEC_SIZE_MASK) >> QUORIN_EEC_SIZE_SHIFT;
        // A size field of 10 or more does not fit the 16-bit size: it stores 0.
        eeprom.word_size = static_cast<UINT16>(1u << (field + QUORIN_EEPROM_WORD_SIZE_SHIFT));
    }
    eeprom.address_bits = (eec & QUORIN_EEC_ADDR_SIZE) ? 16 : 8;
    QUORIN_DEBUG("%s: Eeprom params: type = %d, size = %d, address bits: %d\n", __func__, static_cast<int>(eeprom.type),
                 static_cast<int>(eeprom.word_size), static_cast<int>(eeprom.address_bits));
    return QUORIN_SUCCESS;
}

// ---- register paths ----------------------------------------------------------------

INT32 quorin_poll_eerd_eewr_done(quorin_hw* hw, UINT32 ee_reg) {
    QUORIN_TRACE();
    const UINT32 reg = ee_reg == QUORIN_NVM_POLL_READ ? QUORIN_EERD : QUORIN_EEWR;
    for (UINT32 i = 0; i < kDonePolls; ++i) {
        if (quorin_rd32(hw, reg) & QUORIN_EEPROM_RW_REG_DONE)
            return QUORIN_SUCCESS;
        quorin_udelay(5);
    }
    QUORIN_DEBUG("%s: EEPROM read/write done polling timed out\n", __func__);
    return QUORIN_ERR_NVM;
}

INT32 quorin_read_eerd_buffer_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    if (words == 0) {
        QUORIN_DEBUG("%s: Invalid EEPROM words\n", __func__);
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // Every word of the run lies inside the NVM: a run that starts inside
    // it and goes on past its end would read words the part does not have
    // (or, on a part that wraps addresses, its first words).
    if (!_HuxRangeInside(offset, words, hw->eeprom.word_size)) {
        QUORIN_DEBUG("%s: Invalid EEPROM offset\n", __func__);
        return QUORIN_ERR_NVM;
    }
    for (UINT32 i = 0; i < words; ++i) {
        const UINT32 eerd = ((offset + i) << QUORIN_EEPROM_RW_ADDR_SHIFT) | QUORIN_EEPROM_RW_REG_START;
        quorin_wr32(hw, QUORIN_EERD, eerd);
        if (quorin_poll_eerd_eewr_done(hw, QUORIN_NVM_POLL_READ) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Eeprom read timed out\n", __func__);
            return QUORIN_ERR_NVM;
        }
        data[i] = static_cast<UINT16>(quorin_rd32(hw, QUORIN_EERD) >> QUORIN_EEPROM_RW_REG_DATA);
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_read_eerd_generic(quorin_hw* hw, UINT16 offset, UINT16* data) {
    return quorin_read_eerd_buffer_generic(hw, offset, 1, data);
}

INT32 quorin_write_eewr_buffer_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    if (words == 0) {
        QUORIN_DEBUG("%s: Invalid EEPROM words\n", __func__);
        return QUORIN_ERR_INVALID_ARGUMENT;
    }
    // As for a read: nothing is written unless the whole run fits.
    if (!_HuxRangeInside(offset, words, hw->eeprom.word_size)) {
        QUORIN_DEBUG("%s: Invalid EEPROM offset\n", __func__);
        return QUORIN_ERR_NVM;
    }
    for (UINT32 i = 0; i < words; ++i) {
        if (quorin_poll_eerd_eewr_done(hw, QUORIN_NVM_POLL_WRITE) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Eeprom write EEWR timed out\n", __func__);
            return QUORIN_ERR_NVM;
        }
        const UINT32 eewr = (static_cast<UINT32>(data[i]) << QUORIN_EEPROM_RW_REG_DATA) |
                            ((offset + i) << QUORIN_EEPROM_RW_ADDR_SHIFT) | QUORIN_EEPROM_RW_REG_START;
        quorin_wr32(hw, QUORIN_EEWR, eewr);
        if (quorin_poll_eerd_eewr_done(hw, QUORIN_NVM_POLL_WRITE) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: Eeprom write EEWR timed out\n", __func__);
            return QUORIN_ERR_NVM;
        }
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_write_eewr_generic(quorin_hw* hw, UINT16 offset, UINT16 data) {
    return quorin_write_eewr_buffer_generic(hw, offset, 1, &data);
}

// ---- bit-bang paths ------------------------------------------------------------------

INT32 quorin_read_eeprom_bit_bang_generic(quorin_hw* hw, UINT16 offset, UINT16* data) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size)
        return QUORIN_ERR_NVM;
    return quorin_read_eeprom_buffer_bit_bang(hw, offset, 1, data);
}

INT32 quorin_read_eeprom_buffer_bit_bang_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    if (words == 0)
        return QUORIN_ERR_INVALID_ARGUMENT;
    if (static_cast<UINT32>(offset) + words > hw->eeprom.word_size)
        return QUORIN_ERR_NVM;
    INT32 status = QUORIN_SUCCESS;
    for (UINT32 i = 0; i < words; i += kMaxBitBangWords) {
        const UINT32 count = words - i > kMaxBitBangWords ? kMaxBitBangWords : words - i;
        status = quorin_read_eeprom_buffer_bit_bang(hw, static_cast<UINT16>(offset + i), static_cast<UINT16>(count),
                                                    data + i);
        if (status != QUORIN_SUCCESS)
            break;
    }
    return status;
}

INT32 quorin_write_eeprom_generic(quorin_hw* hw, UINT16 offset, UINT16 data) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size)
        return QUORIN_ERR_NVM;
    return quorin_write_eeprom_buffer_bit_bang(hw, offset, 1, &data);
}

INT32 quorin_write_eeprom_buffer_bit_bang_generic(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    QUORIN_TRACE();
    (void)quorin_init_eeprom_params(hw);
    if (words == 0)
        return QUORIN_ERR_INVALID_ARGUMENT;
    if (static_cast<UINT32>(offset) + words > hw->eeprom.word_size)
        return QUORIN_ERR_NVM;
    // A long write pays for the page-size probe with one cycle per page.
    if (hw->eeprom.word_page_size == 0 && words > kPageProbeWords)
        (void)quorin_detect_eeprom_page_size_generic(hw, offset);
    INT32 status = QUORIN_SUCCESS;
    for (UINT32 i = 0; i < words; i += kMaxBitBangWords) {
        const UINT32 count = words - i > kMaxBitBangWords ? kMaxBitBangWords : words - i;
        status = quorin_write_eeprom_buffer_bit_bang(hw, static_cast<UINT16>(offset + i), static_cast<UINT16>(count),
                                                     data + i);
        if (status != QUORIN_SUCCESS)
            break;
    }
    return status;
}

INT32 quorin_detect_eeprom_page_size_generic(quorin_hw* hw, UINT16 offset) {
    QUORIN_TRACE();
    // The probe writes over live words: what they hold is read first and
    // put back on every road out of the probe, so that a later write of
    // them that does not take finds them as they were. Words that cannot
    // be read first are not probed (the page size stays unknown).
    std::array<UINT16, kPageProbeWords> saved{};
    INT32 status = quorin_read_eeprom_buffer_bit_bang(hw, offset, kPageProbeWords, saved.data());
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_probe_eeprom_page_size(hw, offset);
    const INT32 restored = quorin_restore_probed_words(hw, offset, saved);
    return status != QUORIN_SUCCESS ? status : restored;
}

namespace {

INT32 quorin_probe_eeprom_page_size(quorin_hw* hw, UINT16 offset) {
    // A smaller page wraps inside itself, so the first word ends up holding
    // the value written one page later.
    std::array<UINT16, kPageProbeWords> pattern{};
    for (UINT16 i = 0; i < kPageProbeWords; ++i)
        pattern[i] = i;
    hw->eeprom.word_page_size = kPageProbeWords;
    INT32 status = quorin_write_eeprom_buffer_bit_bang(hw, offset, kPageProbeWords, pattern.data());
    hw->eeprom.word_page_size = 0;
    if (status != QUORIN_SUCCESS)
        return status;
    UINT16 first = 0;
    status = quorin_read_eeprom(hw, offset, &first);
    if (status != QUORIN_SUCCESS)
        return status;
    // A page of p words leaves the value 128 - p in the first word and the
    // last value, 127, in the page's last word (offset + p - 1), and p is a
    // power of two from 1 to 128. Anything else is not what a wrapping page
    // leaves: the first word kept an older value (a protected or worn cell,
    // a dropped write cycle), and an older 0 would pass for a page of 128
    // words had the last word not been read too. The page size then stays
    // unknown and every word of the writes that follow is its own write
    // cycle, where a guessed page size would wrap the bursts over words they
    // never meant to reach.
    const UINT32 page = kPageProbeWords - static_cast<UINT32>(first);
    UINT16 last = 0;
    if (first >= kPageProbeWords || (page & (page - 1)) != 0 ||
        quorin_read_eeprom(hw, static_cast<UINT16>(offset + page - 1), &last) != QUORIN_SUCCESS ||
        last != kPageProbeWords - 1) {
        QUORIN_DEBUG("%s: EEPROM page size probe read back %d: page size not detected.", __func__,
                     static_cast<int>(first));
        return QUORIN_ERR_NVM;
    }
    hw->eeprom.word_page_size = static_cast<UINT16>(page);
    QUORIN_DEBUG("%s: Detected EEPROM page size = %d words.", __func__, static_cast<int>(hw->eeprom.word_page_size));
    return QUORIN_SUCCESS;
}

} // namespace

// ---- checksum ---------------------------------------------------------------------------

INT32 quorin_calc_eeprom_checksum_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT16 sum = 0;
    UINT16 word = 0;
    for (UINT16 i = 0; i < QUORIN_NVM_CHECKSUM_WORDS; ++i) {
        if (quorin_read_eeprom(hw, i, &word) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
            return QUORIN_ERR_NVM;
        }
        sum = static_cast<UINT16>(sum + word);
    }
    for (UINT16 p = QUORIN_NVM_FIRST_SECTION_PTR; p <= QUORIN_NVM_LAST_SECTION_PTR; ++p) {
        UINT16 pointer = 0;
        if (quorin_read_eeprom(hw, p, &pointer) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
            return QUORIN_ERR_NVM;
        }
        if (pointer == 0 || pointer == 0xFFFF)
            continue;
        UINT16 length = 0;
        if (quorin_read_eeprom(hw, pointer, &length) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
            return QUORIN_ERR_NVM;
        }
        if (length == 0 || length == 0xFFFF)
            continue;
        for (UINT32 j = 1; j <= length; ++j) {
            if (quorin_read_eeprom(hw, static_cast<UINT16>(pointer + j), &word) != QUORIN_SUCCESS) {
                QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
                return QUORIN_ERR_NVM;
            }
            sum = static_cast<UINT16>(sum + word);
        }
    }
    return static_cast<INT32>(static_cast<UINT16>(QUORIN_NVM_SUM - sum));
}

namespace {

INT32 calc_checksum(quorin_hw* hw) {
    if (hw->eeprom.ops.calc_checksum != nullptr)
        return hw->eeprom.ops.calc_checksum(hw);
    return quorin_calc_eeprom_checksum_generic(hw);
}

} // namespace

INT32 quorin_validate_eeprom_checksum_generic(quorin_hw* hw, UINT16* checksum_val) {
    QUORIN_TRACE();
    UINT16 word = 0;
    INT32 status = quorin_read_eeprom(hw, 0, &word);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    const INT32 checksum = calc_checksum(hw);
    if (checksum < 0)
        return checksum;
    UINT16 stored = 0;
    status = quorin_read_eeprom(hw, QUORIN_NVM_CHECKSUM, &stored);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    if (checksum_val != nullptr)
        *checksum_val = static_cast<UINT16>(checksum);
    return stored == static_cast<UINT16>(checksum) ? QUORIN_SUCCESS : QUORIN_ERR_NVM_CHECKSUM;
}

INT32 quorin_update_eeprom_checksum_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT16 word = 0;
    const INT32 status = quorin_read_eeprom(hw, 0, &word);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: EEPROM read failed\n", __func__);
        return status;
    }
    const INT32 checksum = calc_checksum(hw);
    if (checksum < 0)
        return checksum;
    return quorin_write_eeprom(hw, QUORIN_NVM_CHECKSUM, static_cast<UINT16>(checksum));
}
