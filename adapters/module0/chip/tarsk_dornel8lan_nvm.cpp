// The chipset LAN's NVM: a 2048-word image in two banks of the platform's
// shared flash, reached through the chipset's flash controller one
// hardware-sequenced cycle at a time. Word writes go to the shadow RAM in
// the record; the checksum update copies the valid bank with the shadow
// changes into the other bank and moves the valid signature there.
#include "tarsk_dornel8lan.h"

#include "tarsk_defines.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"

namespace {

// The two top bits of word 0x13 mark a bank as usable. They sit in the word's high byte, at byte
// 0x13 * 2 + 1 = 39 of the bank, and count as valid when they read 10b. Both 11b, as in erased
// flash, and 00b are invalid, so a bank goes from erased to valid to retired by clearing bits
// alone.
constexpr UINT16 kBankSignatureWord = 0x13;
constexpr UINT32 kBankSignatureByte = kBankSignatureWord * 2 + 1; // 39
constexpr UINT8 kSignatureMask = 0xC0;
constexpr UINT8 kSignatureValid = 0x80;
// Counts the repeats after a first failed attempt, so a byte or dword gets up to 101 attempts in
// all.
constexpr UINT32 kProgramRetries = 100;

// The comparison is >=, so a type numbered after tossivar would also take the dword-only paths.
bool is_tossivar(const struct tarsk_hw* hw) { return hw->mac.type >= tarsk_fasker_tossivar; }

// ---- the controller's status and control, 16 bits each or one dword ----------------------------

UINT16 read_hsfsts(struct tarsk_hw* hw) {
    // The last type is read as a dword here, with the status in its low half; the cast drops the
    // control half.
    if (is_tossivar(hw))
        return static_cast<UINT16>(
            _HuxTarskReadDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFSTS));
    return _HuxTarskReadDornel8Reg16(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFSTS);
}

// On the last type the status is written as the dword's low half with the
// control half 0.
void write_hsfsts(struct tarsk_hw* hw, UINT16 value) {
    if (is_tossivar(hw))
        _HuxTarskWriteDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFSTS, value);
    else
        _HuxTarskWriteDornel8Reg16(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFSTS, value);
}

// On the last type the control register is the upper half of the dword at the status offset, so it
// is shifted down and callers see the same 16-bit layout on both kinds.
UINT16 read_hsflctl(struct tarsk_hw* hw) {
    if (is_tossivar(hw))
        return static_cast<UINT16>(
            _HuxTarskReadDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFSTS) >> 16);
    return _HuxTarskReadDornel8Reg16(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFCTL);
}

void write_hsflctl(struct tarsk_hw* hw, UINT16 value) {
    // The status half is written as 0. Its error and done flags are cleared by writing ones, so a
    // control write leaves them as they are.
    if (is_tossivar(hw))
        _HuxTarskWriteDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFSTS,
                                 static_cast<UINT32>(value) << 16);
    else
        _HuxTarskWriteDornel8Reg16(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_HSFCTL, value);
}

void write_faddr(struct tarsk_hw* hw, UINT32 address) {
    _HuxTarskWriteDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_FADDR, address);
}

UINT32 read_fdata0(struct tarsk_hw* hw) {
    return _HuxTarskReadDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_FDATA0);
}

void write_fdata0(struct tarsk_hw* hw, UINT32 value) {
    _HuxTarskWriteDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_FDATA0, value);
}

// One read or write cycle of 1 to 4 bytes with its retries: the frame the
// byte, word and dword accesses share.
INT32 flash_cycle_frame(struct tarsk_hw* hw, UINT32 offset, UINT32 size, bool write, UINT32 in, UINT32* out,
                        const char* name) {
    // The offset is in bytes from the start of the LAN's region, and is checked before the
    // region's base is added. A read needs a non-null `out`; a write does not touch it.
    if (offset > TARSK_ICH_FLASH_LINEAR_ADDR_MASK || hw->flash_address == nullptr)
        return -TARSK_ERR_NVM;
    const UINT32 linear = (offset & TARSK_ICH_FLASH_LINEAR_ADDR_MASK) + hw->nvm.flash_base_addr;
    INT32 ret = -TARSK_ERR_NVM;
    // The bound is inclusive, so there is one attempt more than the repeat count. Each attempt
    // sets up the whole cycle again, because the init clears the error flags the previous attempt
    // left.
    for (UINT32 count = 0; count <= TARSK_ICH_FLASH_CYCLE_REPEAT_COUNT; ++count) {
        HuxDelayMicroseconds(1);
        ret = tarsk_flash_cycle_init_dornel8lan(hw);
        // A failed init ends the access at once: an invalid descriptor or a controller that stays
        // busy is not something another attempt here would cure.
        if (ret)
            return ret;
        // The control is read after the init because, on the last type, the init's status writes
        // also put 0 in the control half. Setting the fields earlier would lose them.
        UINT16 ctl = read_hsflctl(hw);
        // The count field holds the size less one: 1 byte is stored as 0, 2 bytes as 1 and 4 bytes
        // as 3. A size of 0 would wrap, so callers must pass 1 to 4.
        ctl = static_cast<UINT16>((ctl & ~(TARSK_HSFCTL_FLCYCLE_MASK | TARSK_HSFCTL_FLDBCOUNT_MASK)) |
                                  ((size - 1) << TARSK_HSFCTL_FLDBCOUNT_SHIFT) |
                                  (write ? TARSK_HSFCTL_CYCLE_WRITE : TARSK_HSFCTL_CYCLE_READ));
        write_hsflctl(hw, ctl);
        write_faddr(hw, linear);
        // The data has to be in place before the cycle call below, which sets the go bit.
        if (write)
            write_fdata0(hw, size == 1 ? (in & 0xFFu) : in);
        ret = tarsk_flash_cycle_dornel8lan(hw, write ? TARSK_ICH_FLASH_WRITE_COMMAND_TIMEOUT
                                                     : TARSK_ICH_FLASH_READ_COMMAND_TIMEOUT);
        if (ret == 0) {
            // `out` is stored to only on success, so a caller's variable keeps its value when the
            // read fails.
            if (!write) {
                const UINT32 data = read_fdata0(hw);
                *out = size == 1 ? (data & 0xFFu) : size == 2 ? (data & 0xFFFFu) : data;
            }
            return 0;
        }
        // The cycle call gives the same error for a timeout and for a failed cycle, so the status
        // is read again to tell them apart. An error or done flag means the controller answered
        // and another attempt makes sense; neither flag means the cycle is still outstanding, and
        // the access is given up.
        const UINT16 status = read_hsfsts(hw);
        if (status & (TARSK_HSFSTS_FLCERR | TARSK_HSFSTS_FLCDONE))
            continue;
        TARSK_DEBUGOUT("%s: Timeout error - flash cycle did not complete.\n", name);
        return -TARSK_ERR_NVM;
    }
    // Reached when the controller answered every attempt with a failure; `ret` holds the last
    // one's error.
    return ret;
}

bool out_of_bounds(struct tarsk_hw* hw, UINT16 offset, UINT16 words, const char* name) {
    const UINT32 size = hw->nvm.word_size;
    // The offset is tested first so that size - offset cannot wrap. With 2048 words, offset 2047
    // with 1 word passes and with 2 words is refused. A request for 0 words is refused too.
    if (offset >= size || words == 0 || words > size - offset) {
        TARSK_DEBUGOUT("%s: nvm parameter(s) out of bounds\n", name);
        return true;
    }
    return false;
}

// The bank the reads and the commit start from; an undetectable bank is
// taken as bank 0.
UINT32 valid_bank_or_zero(struct tarsk_hw* hw, const char* name) {
    UINT32 bank = 0;
    // A flash read error during detection ends here as well, not just a missing signature. For a
    // commit, the fallback makes bank 1 the one that is erased and written.
    if (tarsk_valid_nvm_bank_detect_dornel8lan(hw, &bank) != 0) {
        TARSK_DEBUGOUT("%s: Could not detect valid bank, assuming bank 0\n", name);
        bank = 0;
    }
    return bank;
}

// Dropping the modified flags discards word writes that have not been committed. The 0xFFFF is a
// filler: readers look at a value only when its flag is set.
void clear_shadow_ram(struct tarsk_hw* hw) {
    for (struct tarsk_shadow_ram& entry : hw->dev_spec.dornel8lan.shadow_ram) {
        entry.value = 0xFFFF;
        entry.modified = FALSE;
    }
}

} // namespace

// ---- parameters and ownership ---------------------------------------------------------------------

// The shadow RAM over the flash banks; the tossivar board reads and sums
// its flash its own way.
constexpr tarsk_nvm_operations kDornel8lanNvmOps = [] {
    // The commit also calls ops.reload, which neither table sets, so that entry has to be supplied
    // elsewhere.
    tarsk_nvm_operations ops{};
    ops.acquire = tarsk_acquire_nvm_dornel8lan;
    ops.read = tarsk_read_nvm_dornel8lan;
    ops.release = tarsk_release_nvm_dornel8lan;
    ops.update = tarsk_update_nvm_checksum_dornel8lan;
    ops.valid_led_default = tarsk_valid_led_default_dornel8lan;
    ops.validate = tarsk_validate_nvm_checksum_dornel8lan;
    ops.write = tarsk_write_nvm_dornel8lan;
    return ops;
}();
constexpr tarsk_nvm_operations kTossivarNvmOps = [] {
    // Starts from the common table, so a change there reaches both. The write entry can be shared
    // because it touches nothing but the shadow RAM, whatever the flash access width.
    tarsk_nvm_operations ops = kDornel8lanNvmOps;
    ops.read = tarsk_read_nvm_tossivar;
    ops.update = tarsk_update_nvm_checksum_tossivar;
    return ops;
}();

INT32 tarsk_init_nvm_params_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    nvm->type = tarsk_nvm_flash_sw;
    // Apart from this type, the flash registers must already be mapped when this runs. Here the
    // address is derived from the register space instead.
    if (is_tossivar(hw)) {
        // The bank size comes from the strap register; the controller is in
        // the register space.
        nvm->flash_base_addr = 0;
        // A five-bit field starting at bit 1 holds the number of 1024-word units less one. A
        // register value of 0x02 gives a field of 1, so 2 units and a bank of 2048 words.
        const UINT32 units = ((tarsk_read_reg(hw, TARSK_DORNEL_STRAP) >> 1) & 0x1Fu) + 1u;
        nvm->flash_bank_size = units * 1024u;
        hw->flash_address = hw->hw_addr + TARSK_FASKER_TOSSIVAR_FLASH_OFFSET;
    } else {
        if (hw->flash_address == nullptr) {
            TARSK_DEBUGOUT("%s: ERROR: Flash registers not mapped\n", __func__);
            return -TARSK_ERR_CONFIG;
        }
        const UINT32 gfpreg = _HuxTarskReadDornel8Reg(tarsk_adapter(hw), hw->flash_address, TARSK_ICH_FLASH_GFPREG);
        // Base and limit are sector numbers in the low and high half of the register, and the
        // limit is inclusive, hence the + 1 below. Base 1 and limit 2 make two sectors, so each
        // bank is one sector of bytes and its size in words is half the sector size. Bank sizes
        // are kept in words; the base address is kept in bytes.
        const UINT32 base = gfpreg & TARSK_ICH_FLASH_GFPREG_BASE_MASK;
        const UINT32 limit = (gfpreg >> 16) & TARSK_ICH_FLASH_GFPREG_BASE_MASK;
        nvm->flash_base_addr = base * TARSK_ICH_FLASH_SECTOR_SIZE;
        // The region holds two banks of 16-bit words.
        nvm->flash_bank_size = (limit - base + 1u) * TARSK_ICH_FLASH_SECTOR_SIZE / 4u;
    }
    // Requests are checked against this size, and the same count drives the commit loops, so a
    // checked word offset is also a valid index into the shadow RAM.
    nvm->word_size = TARSK_SHADOW_RAM_WORDS;
    clear_shadow_ram(hw);
    TARSK_DEBUGOUT("Shared code requesting mutex init, we ignore");
    TARSK_DEBUGOUT("Shared code requesting mutex init, we ignore");

    tarsk_apply_nvm_ops(&nvm->ops, is_tossivar(hw) ? kTossivarNvmOps : kDornel8lanNvmOps);
    return 0;
}

// Takes no lock and returns 0 every time, and the callers here do not look at the result. Keeping
// two users off the single set of flash registers is up to the code above.
INT32 tarsk_acquire_nvm_dornel8lan(struct tarsk_hw*) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("Shared code requesting mutex acquire, we ignore");
    return 0;
}

void tarsk_release_nvm_dornel8lan(struct tarsk_hw*) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("Shared code requesting mutex release, we ignore");
}

// ---- flash cycles ---------------------------------------------------------------------------------

INT32 tarsk_flash_cycle_init_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Must run before each cycle is set up. It returns 0 only when the controller is idle with its
    // done and error flags cleared.
    if (hw->flash_address == nullptr)
        return -TARSK_ERR_NVM;
    UINT16 status = read_hsfsts(hw);
    if ((status & TARSK_HSFSTS_FLDESVALID) == 0) {
        TARSK_DEBUGOUT("%s: Flash descriptor invalid.  SW Sequencing must be used.\n", __func__);
        return -TARSK_ERR_NVM;
    }
    // Clears the error flags of an earlier cycle.
    status = static_cast<UINT16>(status | TARSK_HSFSTS_FLCERR | TARSK_HSFSTS_DAEL);
    write_hsfsts(hw, status);
    BOOLEAN& timed_out = hw->dev_spec.dornel8lan.flash_busy_timed_out;
    // The done flag has to be cleared before a new cycle, since tarsk_flash_cycle_dornel8lan polls
    // that same flag. One left over from an earlier cycle would look like instant completion.
    if ((status & TARSK_HSFSTS_FLCINPROG) == 0) {
        timed_out = FALSE;
        write_hsfsts(hw, static_cast<UINT16>(status | TARSK_HSFSTS_FLCDONE | TARSK_HSFSTS_FLCERR | TARSK_HSFSTS_DAEL));
        return 0;
    }
    // A controller that stayed busy through a whole wait and is busy still
    // is not waited for again: every cycle of a commit or a bank read would
    // wait its ten seconds anew (and each programmed byte a hundred times
    // over), hours for one image. The first look that finds it free takes
    // it again.
    if (!timed_out) {
        // Polls about once a microsecond. The flag is set below only when the whole wait runs out,
        // and it lives in the device record, so it carries over to later calls.
        for (UINT32 i = 0; i < TARSK_ICH_FLASH_CYCLE_INIT_POLLS; ++i) {
            status = read_hsfsts(hw);
            if ((status & TARSK_HSFSTS_FLCINPROG) == 0) {
                write_hsfsts(hw, static_cast<UINT16>(status | TARSK_HSFSTS_FLCDONE));
                return 0;
            }
            HuxDelayMicroseconds(1);
        }
        timed_out = TRUE;
    }
    TARSK_DEBUGOUT("%s: Flash controller busy, cannot get access\n", __func__);
    return -TARSK_ERR_NVM;
}

INT32 tarsk_flash_cycle_dornel8lan(struct tarsk_hw* hw, UINT32 timeout) {
    TARSK_TRACE();
    // The go bit is added to what the control already holds, so the cycle type and byte count must
    // have been written before this call, along with the address and any data.
    write_hsflctl(hw, static_cast<UINT16>(read_hsflctl(hw) | TARSK_HSFCTL_FLCGO));
    UINT16 status = 0;
    // The timeout is a count of polls about a microsecond apart. Running out leaves the done flag
    // clear in `status`, which the return below turns into an error.
    for (UINT32 i = 0; i <= timeout; ++i) {
        status = read_hsfsts(hw);
        if (status & TARSK_HSFSTS_FLCDONE)
            break;
        HuxDelayMicroseconds(1);
    }
    // A cycle can be done and still have failed, so both flags are tested.
    return ((status & TARSK_HSFSTS_FLCDONE) && !(status & TARSK_HSFSTS_FLCERR)) ? 0 : -TARSK_ERR_NVM;
}

INT32 tarsk_read_flash_data_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 size, UINT16* data) {
    TARSK_TRACE();
    if (size < 1 || size > 2 || data == nullptr)
        return -TARSK_ERR_NVM;
    UINT32 value = 0;
    const INT32 ret = flash_cycle_frame(hw, offset, size, false, 0, &value, __func__);
    if (ret == 0)
        *data = static_cast<UINT16>(value);
    return ret;
}

INT32 tarsk_read_flash_byte_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8* data) {
    TARSK_TRACE();
    // The last type moves only dwords.
    if (is_tossivar(hw) || data == nullptr)
        return -TARSK_ERR_NVM;
    UINT16 word = 0;
    const INT32 ret = tarsk_read_flash_data_dornel8lan(hw, offset, 1, &word);
    if (ret == 0)
        *data = static_cast<UINT8>(word);
    return ret;
}

INT32 tarsk_read_flash_word_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    if (data == nullptr)
        return -TARSK_ERR_NVM;
    // Callers give a word offset and the controller takes bytes: word 0x13 becomes byte 38.
    return tarsk_read_flash_data_dornel8lan(hw, offset * 2u, 2, data);
}

INT32 tarsk_read_flash_data32_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32* data) {
    TARSK_TRACE();
    if (!is_tossivar(hw) || data == nullptr)
        return -TARSK_ERR_NVM;
    return flash_cycle_frame(hw, offset, 4, false, 0, data, __func__);
}

INT32 tarsk_read_flash_dword_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32* data) {
    TARSK_TRACE();
    if (data == nullptr)
        return -TARSK_ERR_NVM;
    // The offset is in words here too. The low half of the result is the word at that offset and
    // the high half is the next word.
    return tarsk_read_flash_data32_dornel8lan(hw, offset * 2u, data);
}

INT32 tarsk_write_flash_data_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 size, UINT16 data) {
    TARSK_TRACE();
    // The width must suit the type: the last one takes dwords alone, so the byte and word writers
    // below fail on it without starting a cycle.
    const bool fits = is_tossivar(hw) ? size == 4 : (size == 1 || size == 2);
    if (!fits)
        return -TARSK_ERR_NVM;
    return flash_cycle_frame(hw, offset, size, true, data, nullptr, __func__);
}

INT32 tarsk_write_flash_byte_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 data) {
    TARSK_TRACE();
    return tarsk_write_flash_data_dornel8lan(hw, offset, 1, data);
}

INT32 tarsk_write_flash_word_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    return tarsk_write_flash_data_dornel8lan(hw, offset * 2u, 2, data);
}

INT32 tarsk_write_flash_data32_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32 data) {
    TARSK_TRACE();
    // Unlike the dword read, this does not check the type. The commit that leads here is installed
    // for the last type only.
    return flash_cycle_frame(hw, offset, 4, true, data, nullptr, __func__);
}

INT32 tarsk_retry_write_flash_byte_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT8 byte) {
    TARSK_TRACE();
    INT32 ret = tarsk_write_flash_byte_dornel8lan(hw, offset, byte);
    if (ret == 0)
        return 0;
    // These repeats come on top of those inside flash_cycle_frame and are spaced 100 microseconds
    // apart, so a byte that cannot be programmed takes a long time to report.
    for (UINT32 retry = 0; retry < kProgramRetries; ++retry) {
        TARSK_DEBUGOUT("%s: Retrying Byte %2.2X at offset %u\n", __func__, byte, offset);
        HuxDelayMicroseconds(100);
        ret = tarsk_write_flash_byte_dornel8lan(hw, offset, byte);
        if (ret == 0)
            return 0;
    }
    return -TARSK_ERR_NVM;
}

INT32 tarsk_retry_write_flash_dword_dornel8lan(struct tarsk_hw* hw, UINT32 offset, UINT32 dword) {
    TARSK_TRACE();
    // This one takes a word offset, whereas the byte version above takes a byte offset. Word 0x12
    // becomes byte 36.
    const UINT32 byte_offset = offset * 2u;
    INT32 ret = tarsk_write_flash_data32_dornel8lan(hw, byte_offset, dword);
    if (ret == 0)
        return 0;
    for (UINT32 retry = 0; retry < kProgramRetries; ++retry) {
        TARSK_DEBUGOUT("%s: Retrying Byte %8.8X at offset %u\n", __func__, dword, byte_offset);
        HuxDelayMicroseconds(100);
        ret = tarsk_write_flash_data32_dornel8lan(hw, byte_offset, dword);
        if (ret == 0)
            return 0;
    }
    return -TARSK_ERR_NVM;
}

INT32 tarsk_erase_flash_bank_dornel8lan(struct tarsk_hw* hw, UINT32 bank) {
    TARSK_TRACE();
    if (hw->flash_address == nullptr)
        return -TARSK_ERR_NVM;
    // The bank size is in words, and the erase addresses are in bytes.
    const UINT32 bank_bytes = hw->nvm.flash_bank_size * 2u;
    const UINT16 status = read_hsfsts(hw);
    UINT32 block = 0;
    UINT32 blocks = 1;
    // The controller reports its erase block size. With 256-byte blocks the bank takes several
    // erases, for example 4096 / 256 = 16 for a bank of 2048 words. The larger sizes issue a
    // single erase at the bank's start.
    switch ((status & TARSK_HSFSTS_BERASESZ_MASK) >> TARSK_HSFSTS_BERASESZ_SHIFT) {
    case 0:
        block = 256;
        blocks = bank_bytes / 256u;
        break;
    case 1:
        block = 4096;
        break;
    case 2:
        block = 8192;
        break;
    default:
        block = 65536;
        break;
    }
    const UINT32 start = hw->nvm.flash_base_addr + (bank != 0 ? bank_bytes : 0u);
    // One budget of retries serves the whole bank.
    UINT32 failures = 0;
    for (UINT32 j = 0; j < blocks; ++j) {
        for (;;) {
            // The init is repeated for each attempt, as it clears the flags of the failed one.
            INT32 ret = tarsk_flash_cycle_init_dornel8lan(hw);
            if (ret)
                return ret;
            const UINT16 ctl = read_hsflctl(hw);
            write_hsflctl(hw, static_cast<UINT16>((ctl & ~TARSK_HSFCTL_FLCYCLE_MASK) | TARSK_HSFCTL_CYCLE_ERASE));
            write_faddr(hw, start + j * block);
            ret = tarsk_flash_cycle_dornel8lan(hw, TARSK_ICH_FLASH_ERASE_COMMAND_TIMEOUT);
            if (ret == 0)
                break;
            const UINT16 after = read_hsfsts(hw);
            // Neither flag set means the erase never finished, so the next cycle is not started on
            // top of it.
            if ((after & (TARSK_HSFSTS_FLCERR | TARSK_HSFSTS_FLCDONE)) == 0)
                return -TARSK_ERR_NVM;
            // The count is not reset between blocks, and the failure that reaches the limit ends
            // the erase, leaving the bank partly erased.
            if (++failures >= TARSK_ICH_FLASH_CYCLE_REPEAT_COUNT)
                return -TARSK_ERR_NVM;
        }
    }
    return 0;
}

// ---- banks and words ------------------------------------------------------------------------------

INT32 tarsk_valid_nvm_bank_detect_dornel8lan(struct tarsk_hw* hw, UINT32* bank) {
    TARSK_TRACE();
    const UINT32 type = hw->mac.type;
    if (type == tarsk_dornel8lan || type == tarsk_dornel9lan) {
        const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
        // The register's answer counts only when all bits of the valid mask are set; otherwise
        // these two types fall through to the signatures in flash.
        if ((eecd & TARSK_EECD_SEC1VAL_VALID_MASK) == TARSK_EECD_SEC1VAL_VALID_MASK) {
            *bank = (eecd & TARSK_EECD_SEC1VAL) ? 1u : 0u;
            return 0;
        }
        TARSK_DEBUGOUT("%s: Unable to determine valid NVM bank via EEC - reading flash signature\n", __func__);
    }
    *bank = 0;
    if (is_tossivar(hw)) {
        // Bank 0 is looked at first, so it wins if both banks carry a valid signature. A read
        // error ends the search without trying the other bank.
        for (UINT32 b = 0; b < 2; ++b) {
            UINT32 dword = 0;
            const INT32 ret =
                tarsk_read_flash_dword_dornel8lan(hw, b * hw->nvm.flash_bank_size + kBankSignatureWord, &dword);
            if (ret)
                return ret;
            // The dword read starts at word 0x13, so the signature is in bits 15:14, and the shift
            // brings its byte under the mask. In the commit the dword starts at word 0x12, and
            // there the signature is in bits 31:30.
            if (((dword >> 8) & kSignatureMask) == kSignatureValid) {
                *bank = b;
                return 0;
            }
        }
    } else {
        for (UINT32 b = 0; b < 2; ++b) {
            UINT8 signature = 0;
            // With banks of 2048 words, bank 1's signature byte is at 2048 * 2 + 39 = 4135.
            const INT32 ret =
                tarsk_read_flash_byte_dornel8lan(hw, b * hw->nvm.flash_bank_size * 2u + kBankSignatureByte, &signature);
            if (ret)
                return ret;
            if ((signature & kSignatureMask) == kSignatureValid) {
                *bank = b;
                return 0;
            }
        }
    }
    TARSK_DEBUGOUT("%s: ERROR: No valid NVM bank present\n", __func__);
    return -TARSK_ERR_NVM;
}

INT32 tarsk_read_nvm_dornel8lan(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    if (out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    hw->nvm.ops.acquire(hw);
    const UINT32 bank = valid_bank_or_zero(hw, __func__);
    const UINT32 base = bank != 0 ? hw->nvm.flash_bank_size : 0u;
    const struct tarsk_shadow_ram* shadow = hw->dev_spec.dornel8lan.shadow_ram;
    INT32 ret = 0;
    for (UINT32 i = 0; i < words; ++i) {
        const UINT32 word = offset + i;
        // A pending write hides the flash, so callers read back what they wrote before it is
        // committed.
        if (shadow[word].modified) {
            data[i] = shadow[word].value;
            continue;
        }
        UINT16 value = 0;
        ret = tarsk_read_flash_word_dornel8lan(hw, base + word, &value);
        // The words already read stay in `data` when a later one fails, so the buffer is
        // meaningful only on a 0 return.
        if (ret)
            break;
        data[i] = value;
    }
    hw->nvm.ops.release(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: NVM read error: %d\n", __func__, static_cast<int>(ret));
    return ret;
}

INT32 tarsk_read_nvm_tossivar(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    if (out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    hw->nvm.ops.acquire(hw);
    const UINT32 bank = valid_bank_or_zero(hw, __func__);
    const UINT32 base = bank != 0 ? hw->nvm.flash_bank_size : 0u;
    const struct tarsk_shadow_ram* shadow = hw->dev_spec.dornel8lan.shadow_ram;
    INT32 ret = 0;
    for (UINT32 i = 0; i < words; i += 2) {
        const UINT32 word = offset + i;
        const UINT32 at = base + word;
        UINT32 dword = 0;
        // An odd count leaves one word at the end. The dword that holds it is read from an even
        // word offset and the matching half is taken: for word 5 the dword at word 4 is read and
        // its upper half used. This branch also keeps the code below from reaching past the
        // request.
        if (words - i == 1) {
            if (shadow[word].modified) {
                data[i] = shadow[word].value;
                continue;
            }
            ret = tarsk_read_flash_dword_dornel8lan(hw, at & ~1u, &dword);
            if (ret)
                break;
            data[i] = static_cast<UINT16>((at & 1u) ? dword >> 16 : dword);
            continue;
        }
        // Flash is read unless both words come from the shadow RAM. When the read is skipped,
        // `dword` stays 0 and neither line below uses it.
        if (!(shadow[word].modified && shadow[word + 1].modified)) {
            ret = tarsk_read_flash_dword_dornel8lan(hw, at, &dword);
            if (ret)
                break;
        }
        data[i] = shadow[word].modified ? shadow[word].value : static_cast<UINT16>(dword);
        data[i + 1] = shadow[word + 1].modified ? shadow[word + 1].value : static_cast<UINT16>(dword >> 16);
    }
    hw->nvm.ops.release(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: NVM read error: %d\n", __func__, static_cast<int>(ret));
    return ret;
}

INT32 tarsk_write_nvm_dornel8lan(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    if (out_of_bounds(hw, offset, words, __func__))
        return -TARSK_ERR_NVM;
    hw->nvm.ops.acquire(hw);
    struct tarsk_shadow_ram* shadow = hw->dev_spec.dornel8lan.shadow_ram;
    // Nothing reaches the flash here. The words stay pending until ops.update commits them, and
    // are lost if the parameters are initialised again first.
    for (UINT32 i = 0; i < words; ++i) {
        shadow[offset + i].value = data[i];
        shadow[offset + i].modified = TRUE;
    }
    hw->nvm.ops.release(hw);
    return 0;
}

INT32 tarsk_valid_led_default_dornel8lan(struct tarsk_hw* hw, UINT16* data) {
    TARSK_TRACE();
    const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_ID_LED_SETTINGS, 1, data);
    // A failed read, 0x0000 and 0xFFFF are all replaced by the default, so the caller gets a
    // usable value and a 0 return in each case.
    if (ret || *data == 0x0000 || *data == 0xFFFF)
        *data = 0x1981;
    return 0;
}

// ---- checksum and commit ----------------------------------------------------------------------------

INT32 tarsk_validate_nvm_checksum_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const bool later = hw->mac.type == tarsk_fasker_zabbet || hw->mac.type == tarsk_fasker_tossivar;
    const UINT16 word = later ? 0x03 : 0x19;
    const UINT16 valid_mask = later ? 0x0001 : 0x0040;
    UINT16 data = 0;
    INT32 ret = hw->nvm.ops.read(hw, word, 1, &data);
    if (ret)
        return ret;
    // A clear bit is set and committed before the check, so validating can erase and rewrite a
    // bank. In the older layout a word of 0x0000 becomes 0x0040 and the update then recomputes the
    // checksum over it.
    if ((data & valid_mask) == 0) {
        data = static_cast<UINT16>(data | valid_mask);
        ret = hw->nvm.ops.write(hw, word, 1, &data);
        if (ret)
            return ret;
        ret = hw->nvm.ops.update(hw);
        if (ret)
            return ret;
    }
    return tarsk_validate_nvm_checksum_generic(hw);
}

namespace {

// The commit of both layouts: the bank roles, the erase of the new bank, the
// copy (by bytes or dwords), the signatures, and the shadow RAM cleared on
// success. `copy` programs the new bank from the old one and sets the
// signatures; it answers the first failure.
template <typename Copy> INT32 commit_banks(struct tarsk_hw* hw, const char* name, Copy copy) {
    // The checksum comes first so that a word it stores through ops.write is in the shadow RAM
    // when the copy runs.
    INT32 ret = tarsk_update_nvm_checksum_generic(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM update error: %d\n", name, static_cast<int>(ret));
        return ret;
    }
    if (hw->nvm.type != tarsk_nvm_flash_sw)
        return 0;
    hw->nvm.ops.acquire(hw);
    const UINT32 bank = valid_bank_or_zero(hw, name);
    const UINT32 new_bank = bank == 0 ? 1u : 0u;
    const UINT32 new_offset = new_bank != 0 ? hw->nvm.flash_bank_size : 0u;
    const UINT32 old_offset = bank != 0 ? hw->nvm.flash_bank_size : 0u;
    // Programming can only turn ones into zeros, so the target bank must be erased before the
    // copy. The old bank keeps its valid signature meanwhile.
    ret = tarsk_erase_flash_bank_dornel8lan(hw, new_bank);
    if (ret == 0) {
        ret = copy(new_offset, old_offset);
        if (ret)
            TARSK_DEBUGOUT("%s: Flash commit failed.\n", name);
    }
    // The shadow RAM is left alone on failure, so reads still return the pending words and a later
    // update can try again.
    if (ret) {
        hw->nvm.ops.release(hw);
        TARSK_DEBUGOUT("%s: NVM update error: %d\n", name, static_cast<int>(ret));
        return ret;
    }
    // By now the flash holds the pending words, so the flags can go. Doing this before the copy
    // had succeeded would lose the changes.
    clear_shadow_ram(hw);
    hw->nvm.ops.release(hw);
    hw->nvm.ops.reload(hw);
    HuxDelayMilliseconds(10);
    return 0;
}

} // namespace

INT32 tarsk_update_nvm_checksum_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return commit_banks(hw, __func__, [hw](UINT32 new_offset, UINT32 old_offset) -> INT32 {
        const struct tarsk_shadow_ram* shadow = hw->dev_spec.dornel8lan.shadow_ram;
        for (UINT32 i = 0; i < TARSK_SHADOW_RAM_WORDS; ++i) {
            UINT16 data = 0;
            if (shadow[i].modified) {
                data = shadow[i].value;
            } else {
                const INT32 ret = tarsk_read_flash_word_dornel8lan(hw, i + old_offset, &data);
                if (ret)
                    return ret;
            }
            // The new bank stays invalid until everything is in it.
            if (i == kBankSignatureWord)
                data = static_cast<UINT16>(data | 0xC000u);
            // The low byte goes to the even address and the high byte after it. Word 0x13 of bank
            // 1, with 2048-word banks, goes to bytes 4134 and 4135, the latter being the byte the
            // detection reads.
            const UINT32 at = (i + new_offset) * 2u;
            HuxDelayMicroseconds(100);
            INT32 ret = tarsk_retry_write_flash_byte_dornel8lan(hw, at, static_cast<UINT8>(data));
            if (ret)
                return ret;
            HuxDelayMicroseconds(100);
            ret = tarsk_retry_write_flash_byte_dornel8lan(hw, at + 1u, static_cast<UINT8>(data >> 8));
            if (ret)
                return ret;
        }
        UINT16 data = 0;
        // Everything is copied by now, and the signature still reads 11b. Clearing bit 14 makes it
        // 10b, for example a high byte of 0xC5 becomes 0x85. That takes one bit from 1 to 0 and so
        // needs no erase.
        INT32 ret = tarsk_read_flash_word_dornel8lan(hw, new_offset + kBankSignatureWord, &data);
        if (ret)
            return ret;
        data = static_cast<UINT16>(data & 0xBFFFu);
        // The new bank is made valid before the old one is retired. In the reverse order, an
        // interruption between the two writes would leave no valid bank.
        ret = tarsk_retry_write_flash_byte_dornel8lan(hw, (new_offset + kBankSignatureWord) * 2u + 1u,
                                                      static_cast<UINT8>(data >> 8));
        if (ret)
            return ret;
        // The old bank's signature becomes 00b by programming alone.
        return tarsk_retry_write_flash_byte_dornel8lan(hw, (old_offset + kBankSignatureWord) * 2u + 1u, 0);
    });
}

INT32 tarsk_update_nvm_checksum_tossivar(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return commit_banks(hw, __func__, [hw](UINT32 new_offset, UINT32 old_offset) -> INT32 {
        const struct tarsk_shadow_ram* shadow = hw->dev_spec.dornel8lan.shadow_ram;
        constexpr UINT32 kSignatureUnit = kBankSignatureWord - 1u; // words 0x12 and 0x13
        for (UINT32 i = 0; i < TARSK_SHADOW_RAM_WORDS; i += 2) {
            UINT32 dword = 0;
            // The old dword is read even when both words are pending; the shadow values then
            // replace its halves, the even word in the low half and the odd word in the high half.
            INT32 ret = tarsk_read_flash_dword_dornel8lan(hw, i + old_offset, &dword);
            if (ret)
                return ret;
            if (shadow[i].modified)
                dword = (dword & 0xFFFF0000u) | shadow[i].value;
            if (shadow[i + 1].modified)
                dword = (dword & 0x0000FFFFu) | static_cast<UINT32>(shadow[i + 1].value) << 16;
            // Word 0x13 is the upper half of this dword, so its two top bits are bits 31:30.
            // Setting both keeps the new bank invalid during the copy.
            if (i == kSignatureUnit)
                dword |= 0xC0000000u;
            HuxDelayMicroseconds(100);
            ret = tarsk_retry_write_flash_dword_dornel8lan(hw, i + new_offset, dword);
            if (ret)
                return ret;
        }
        UINT32 dword = 0;
        INT32 ret = tarsk_read_flash_dword_dornel8lan(hw, new_offset + kSignatureUnit, &dword);
        if (ret)
            return ret;
        // Clears bit 30 alone, turning 11b into 10b, and so makes the new bank valid.
        ret = tarsk_retry_write_flash_dword_dornel8lan(hw, new_offset + kSignatureUnit, dword & 0xBFFFFFFFu);
        if (ret)
            return ret;
        // A lone byte cannot be written on this type, so the dword is read first and its other
        // three bytes are written back unchanged. For example 0x80123456 becomes 0x00123456, and
        // the old bank's signature is 00b.
        ret = tarsk_read_flash_dword_dornel8lan(hw, old_offset + kSignatureUnit, &dword);
        if (ret)
            return ret;
        return tarsk_retry_write_flash_dword_dornel8lan(hw, old_offset + kSignatureUnit, dword & 0x00FFFFFFu);
    });
}
