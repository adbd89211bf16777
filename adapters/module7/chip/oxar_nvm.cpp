// The newest family's NVM in the chip layer: its information, the
// firmware's NVM lock, shadow-RAM reads and writes by admin-queue NVM
// commands of module 0, the checksum and the part-number string.
#include "oxar_nvm.h"

#include <cstring>

#include "oxar_common.h"

// Sizes the shadow RAM in 16-bit words as 512 shifted left by a three-bit code from register
// 0xB6100; a code of 5 gives 16384 words. The size is stored before the blank-mode test, so it is
// set even when this fails. The range checks and the checksum loop depend on it, so this has to
// run before them.
oxar_status_code oxar_init_nvm(oxar_hw* hw) {
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_init_nvm");
    oxar_nvm_info* nvm = &hw->nvm;
    // Kept in 16 bits: a size code of 7 gives 0.
    nvm->sr_size = static_cast<UINT16>(512u << ((oxar_rd32(hw, 0xB6100) >> 5) & 7u));
    if ((oxar_rd32(hw, 0xB6108) & 0x40u) != 0) {
        nvm->timeout = 18000;
        nvm->blank_nvm_mode = FALSE;
        return OXAR_SUCCESS;
    }
    nvm->blank_nvm_mode = TRUE;
    oxar_debug(hw, 0x80, "NVM init error: unsupported blank mode.\n");
    return OXAR_ERR_NVM_BLANK_MODE;
}

// Asks the firmware for the NVM resource and, if refused with time remaining, polls until granted
// or out of time. In blank mode it succeeds without asking, and oxar_release_nvm skips its command
// on the same flag, so the pair stays balanced. A caller that gets success must call the release.
oxar_status_code oxar_acquire_nvm(oxar_hw* hw, UINT32 access) {
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_acquire_nvm");
    if (hw->nvm.blank_nvm_mode)
        return OXAR_SUCCESS;
    UINT64 time_left = 0;
    oxar_status_code status =
        oxar_aq_request_resource(hw, OXAR_NVM_RESOURCE_ID, static_cast<UINT16>(access), 0, &time_left, nullptr);
    UINT32 now = oxar_rd32(hw, OXAR_NVM_COUNTER);
    // The time left is in milliseconds and the counter is treated as microseconds, hence the
    // factor 1000. The result is an expiry on the counter's own scale: 3000 ms left at counter
    // 500000 gives 3500000.
    hw->nvm.hw_semaphore_timeout = time_left * 1000u + now;
    if (status == OXAR_SUCCESS)
        return OXAR_SUCCESS;
    oxar_debug(hw, 0x80, "NVM acquire type %d failed time_left=%llu ret=%d aq_err=%d\n", static_cast<int>(access),
               static_cast<unsigned long long>(time_left), status, hw->adminq.sq_last_status);
    // A refusal that reports no remaining time is returned at once instead of being polled.
    if (time_left == 0)
        return status;
    // Bounded twice: by the counter (which may stop) and by the tries.
    const UINT64 deadline = static_cast<UINT64>(now) + 18000000u;
    // 1800 tries with a 10 ms delay come to about 18 s, the same span as the 18000000 counter
    // ticks in the deadline. The deadline is 64-bit, so adding to a counter value near the 32-bit
    // top does not wrap. Each request also refreshes time_left, and a zero there ends the wait
    // early.
    for (UINT32 tries = 0; tries < 1800 && now < deadline && time_left != 0; ++tries) {
        oxar_msec_delay(10);
        now = oxar_rd32(hw, OXAR_NVM_COUNTER);
        status =
            oxar_aq_request_resource(hw, OXAR_NVM_RESOURCE_ID, static_cast<UINT16>(access), 0, &time_left, nullptr);
        if (status == OXAR_SUCCESS) {
            hw->nvm.hw_semaphore_timeout = time_left * 1000u + now;
            return OXAR_SUCCESS;
        }
    }
    // Zero clears the expiry stored after the first request, since the lock was not obtained.
    hw->nvm.hw_semaphore_timeout = 0;
    oxar_debug(hw, 0x80, "NVM acquire timed out, wait %llu ms before trying again. status=%d aq_err=%d\n",
               static_cast<unsigned long long>(time_left), status, hw->adminq.sq_last_status);
    return status;
}

// Gives the lock back. The outcome is not reported to the caller, even when the last attempt
// failed.
void oxar_release_nvm(oxar_hw* hw) {
    (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", "oxar_release_nvm");
    if (hw->nvm.blank_nvm_mode)
        return;
    oxar_status_code status = oxar_aq_release_resource(hw, OXAR_NVM_RESOURCE_ID, 0, nullptr);
    // Only an admin-queue timeout is retried, 1 ms apart and at most sq_cmd_timeout times; any
    // other error ends the loop.
    for (UINT32 tries = 0; status == OXAR_ERR_AQ_TIMEOUT && tries < hw->adminq.sq_cmd_timeout; ++tries) {
        oxar_msec_delay(1);
        status = oxar_aq_release_resource(hw, OXAR_NVM_RESOURCE_ID, 0, nullptr);
    }
}

// Issues one read command for a range that must lie inside the shadow RAM and within a single
// sector. It takes no lock itself, so the caller is expected to hold it. Offset and length are in
// words.
oxar_status_code oxar_read_nvm_aq(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                  BOOLEAN last_command) {
    if (offset + words > hw->nvm.sr_size) {
        oxar_debug(hw, 0x80, "NVM write error: offset %d beyond Shadow RAM limit %d\n",
                   static_cast<int>(offset + words), hw->nvm.sr_size);
        return OXAR_ERR_NVM;
    }
    if (words > OXAR_SR_SECTOR_WORDS) {
        oxar_debug(hw, 0x80, "NVM write fail error: tried to write %d words, limit is %d.\n", words,
                   static_cast<int>(OXAR_SR_SECTOR_WORDS));
        return OXAR_ERR_NVM;
    }
    // The first and last word must have the same sector number. With 2048-word sectors, offset
    // 2047 and 2 words span sectors 0 and 1 and are refused, while offset 2046 and 2 words pass.
    // Zero words is tested first because the last-word formula would wrap at offset 0.
    if (words == 0 || (offset + words - 1u) / OXAR_SR_SECTOR_WORDS != offset / OXAR_SR_SECTOR_WORDS) {
        oxar_debug(hw, 0x80, "NVM write error: cannot spread over two sectors in a single write offset=%d words=%d\n",
                   static_cast<int>(offset), words);
        return OXAR_ERR_NVM;
    }
    // The command counts bytes, so both values are doubled. The sector limit above keeps the
    // doubled length within 16 bits.
    return oxar_aq_read_nvm(hw, module_pointer, offset * 2u, static_cast<UINT16>(words * 2u), data, last_command,
                            nullptr);
}

// Write counterpart of oxar_read_nvm_aq, with the same bounds, sector and zero-length rules and
// the same need for a lock held by the caller. It does not touch the checksum;
// oxar_update_nvm_checksum does that separately.
oxar_status_code oxar_write_nvm_aq(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                   BOOLEAN last_command) {
    if (offset + words > hw->nvm.sr_size) {
        oxar_debug(hw, 0x40, "%s: NVM write error: offset beyond Shadow RAM limit.\n", "oxar_write_nvm_aq");
        return OXAR_ERR_NVM;
    }
    if (words > OXAR_SR_SECTOR_WORDS) {
        oxar_debug(hw, 0x40, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n",
                   "oxar_write_nvm_aq");
        return OXAR_ERR_NVM;
    }
    if (words == 0 || (offset + words - 1u) / OXAR_SR_SECTOR_WORDS != offset / OXAR_SR_SECTOR_WORDS) {
        oxar_debug(hw, 0x40, "%s: NVM write error: cannot spread over two sectors in a single write.\n",
                   "oxar_write_nvm_aq");
        return OXAR_ERR_NVM;
    }
    return oxar_aq_update_nvm(hw, module_pointer, offset * 2u, static_cast<UINT16>(words * 2u), data, last_command,
                              nullptr);
}

// Splits a read of any length into commands that each stay inside one sector. On return *words
// holds the number of words actually read, which after a failure is the total of the pieces that
// succeeded. A count of zero still enters the loop once and is refused by oxar_read_nvm_aq.
oxar_status_code oxar_read_nvm_buffer_aq(oxar_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    const UINT32 count = *words;
    UINT32 read = 0;
    UINT32 at = offset;
    oxar_status_code status = OXAR_SUCCESS;
    do {
        UINT32 piece;
        // Only the first piece can start off a sector boundary, and it runs at most to the next
        // one. With 2048-word sectors, 3000 words from offset 2000 become pieces of 48, 2048 and
        // 904. Nothing has been read yet at that point, so comparing with the full count is
        // enough.
        if (at % OXAR_SR_SECTOR_WORDS != 0) {
            piece = OXAR_SR_SECTOR_WORDS - at % OXAR_SR_SECTOR_WORDS;
            if (piece > count)
                piece = count;
        } else {
            piece = count - read < OXAR_SR_SECTOR_WORDS ? count - read : OXAR_SR_SECTOR_WORDS;
        }
        // Marks the piece that completes the request, so just the final command carries the
        // last-command flag.
        const BOOLEAN last = read + piece >= count ? TRUE : FALSE;
        status = oxar_read_nvm_aq(hw, 0, at, static_cast<UINT16>(piece), data + read, last);
        if (status != OXAR_SUCCESS)
            break;
        read += piece;
        at += piece;
    } while (read < count);
    *words = static_cast<UINT16>(read);
    return status;
}

oxar_status_code oxar_read_nvm_word_aq(oxar_hw* hw, UINT16 offset, UINT16* data) {
    return oxar_read_nvm_aq(hw, 0, offset, 1, data, TRUE);
}

// The forms with leading underscores take no lock, which lets a caller do several accesses under
// one acquisition.
oxar_status_code __oxar_read_nvm_word(oxar_hw* hw, UINT16 offset, UINT16* data) {
    return oxar_read_nvm_word_aq(hw, offset, data);
}

oxar_status_code __oxar_read_nvm_buffer(oxar_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    return oxar_read_nvm_buffer_aq(hw, offset, words, data);
}

// Sends the write with last_command FALSE, whereas the checksum write in oxar_update_nvm_checksum
// passes TRUE. A sequence of data writes followed by the checksum update therefore ends with the
// flagged command.
oxar_status_code __oxar_write_nvm_word(oxar_hw* hw, UINT32 offset, void* data) {
    return oxar_write_nvm_aq(hw, 0, offset, 1, data, FALSE);
}

oxar_status_code __oxar_write_nvm_buffer(oxar_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data) {
    return oxar_write_nvm_aq(hw, module_pointer, offset, words, data, FALSE);
}

// Takes and releases the lock around a single word, so it must not be called by code that already
// holds it.
oxar_status_code oxar_read_nvm_word(oxar_hw* hw, UINT16 offset, UINT16* data) {
    oxar_status_code status = oxar_acquire_nvm(hw, OXAR_RESOURCE_READ);
    if (status != OXAR_SUCCESS)
        return status;
    status = __oxar_read_nvm_word(hw, offset, data);
    oxar_release_nvm(hw);
    return status;
}

// Locked form of the buffer read. If the lock is refused, *words keeps the requested count, so the
// status must be checked before relying on it.
oxar_status_code oxar_read_nvm_buffer(oxar_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    oxar_status_code status = oxar_acquire_nvm(hw, OXAR_RESOURCE_READ);
    if (status != OXAR_SUCCESS)
        return status;
    status = __oxar_read_nvm_buffer(hw, offset, words, data);
    oxar_release_nvm(hw);
    return status;
}

// Sums the shadow RAM a sector at a time, leaving out the checksum word and two 512-word areas.
// The caller must hold the NVM lock. Any failure, including allocation or a read, comes back as
// OXAR_ERR_NVM_CHECKSUM and leaves *checksum untouched.
oxar_status_code oxar_calc_nvm_checksum(oxar_hw* hw, UINT16* checksum) {
    auto* work = static_cast<UINT16*>(HUX_ALLOC(OXAR_SR_SECTOR_WORDS * sizeof(UINT16)));
    if (work == nullptr)
        return OXAR_ERR_NVM_CHECKSUM;
    UINT16 first = 0, second = 0;
    oxar_status_code status = OXAR_SUCCESS;
    // Words 47 and 62 hold the starting word offsets of the two areas left out of the sum.
    if (__oxar_read_nvm_word(hw, 47, &first) != OXAR_SUCCESS || __oxar_read_nvm_word(hw, 62, &second) != OXAR_SUCCESS)
        status = OXAR_ERR_NVM_CHECKSUM;
    UINT16 sum = 0;
    const UINT32 size = hw->nvm.sr_size;
    for (UINT32 i = 0; status == OXAR_SUCCESS && i < size; ++i) {
        // The sector is loaded before the skip test below. If the first word of a sector lies in
        // an excluded area, later words of that sector may still count and need the fresh buffer.
        if (i % OXAR_SR_SECTOR_WORDS == 0) {
            // A shadow RAM smaller than one piece is read as far as it goes.
            UINT16 words = static_cast<UINT16>(size - i < OXAR_SR_SECTOR_WORDS ? size - i : OXAR_SR_SECTOR_WORDS);
            if (__oxar_read_nvm_buffer(hw, static_cast<UINT16>(i), &words, work) != OXAR_SUCCESS) {
                status = OXAR_ERR_NVM_CHECKSUM;
                break;
            }
        }
        // Adding 512u makes the upper bounds 32-bit, so an area starting near 65535 does not wrap
        // round to low offsets.
        if (i == OXAR_SR_SW_CHECKSUM_WORD || (i >= first && i < first + 512u) || (i >= second && i < second + 512u))
            continue;
        sum = static_cast<UINT16>(sum + work[i % OXAR_SR_SECTOR_WORDS]);
    }
    // The covered words plus the stored checksum add up to 0xBABA modulo 65536. A sum of 0xC000,
    // for example, gives 0xFABA.
    if (status == OXAR_SUCCESS)
        *checksum = static_cast<UINT16>(0xBABA - sum);
    HUX_FREE(work);
    return status;
}

// Recomputes the checksum from the current shadow RAM and writes it, so it belongs after the data
// writes it should cover. The caller must hold the lock for writing, as neither step acquires it.
oxar_status_code oxar_update_nvm_checksum(oxar_hw* hw) {
    UINT16 checksum = 0;
    oxar_status_code status = oxar_calc_nvm_checksum(hw, &checksum);
    if (status != OXAR_SUCCESS)
        return status;
    return oxar_write_nvm_aq(hw, 0, OXAR_SR_SW_CHECKSUM_WORD, 1, &checksum, TRUE);
}

// Compares a computed checksum with the stored one. The optional output receives the computed
// value on a mismatch too, but stays unset if a lock or read fails.
oxar_status_code oxar_validate_nvm_checksum(oxar_hw* hw, UINT16* checksum) {
    UINT16 computed = 0;
    oxar_status_code status = oxar_acquire_nvm(hw, OXAR_RESOURCE_READ);
    if (status != OXAR_SUCCESS)
        return status;
    status = oxar_calc_nvm_checksum(hw, &computed);
    // Released before the stored word is fetched, because oxar_read_nvm_word acquires the lock
    // itself.
    oxar_release_nvm(hw);
    if (status != OXAR_SUCCESS)
        return status;
    UINT16 stored = 0;
    status = oxar_read_nvm_word(hw, OXAR_SR_SW_CHECKSUM_WORD, &stored);
    if (status != OXAR_SUCCESS)
        return status;
    if (checksum != nullptr)
        *checksum = computed;
    return computed == stored ? OXAR_SUCCESS : OXAR_ERR_NVM_CHECKSUM;
}

// Follows word 22 to a block whose first word is its length and whose remaining words each hold
// two characters. Each word is read under its own lock acquisition. If a read fails partway, the
// buffer holds a partial string with no terminator.
oxar_status_code oxar_read_pba_string(oxar_hw* hw, UINT8* buffer, UINT32 size) {
    UINT16 flags = 0;
    oxar_status_code status = oxar_read_nvm_word(hw, 21, &flags);
    // No PBA block is a failed read, as the other admin-queue families
    // answer it: the caller would otherwise take an untouched buffer.
    if (status != OXAR_SUCCESS || flags != 0xFAFA) {
        oxar_debug(hw, 0x40, "%s: Failed to read PBA flags or flag is invalid.\n", "oxar_read_pba_string");
        return status != OXAR_SUCCESS ? status : OXAR_ERR_NVM;
    }
    UINT16 pointer = 0, length = 0;
    status = oxar_read_nvm_word(hw, 22, &pointer);
    if (status != OXAR_SUCCESS) {
        oxar_debug(hw, 0x40, "%s: Failed to read PBA Block pointer.\n", "oxar_read_pba_string");
        return status;
    }
    status = oxar_read_nvm_word(hw, pointer, &length);
    // A zero length is refused here because subtracting one from it below would wrap.
    if (status != OXAR_SUCCESS || length == 0) {
        oxar_debug(hw, 0x40, "%s: Failed to read PBA Block size.\n", "oxar_read_pba_string");
        return status != OXAR_SUCCESS ? status : OXAR_ERR_NVM;
    }
    // The length counts its own word, and this value counts words of text, not characters. A
    // length of 6 leaves 5 words, or 10 characters, and needs a buffer of at least 11 bytes with
    // the terminator. A length of 1 yields an empty string.
    const UINT32 characters = length - 1u;
    if (buffer == nullptr || size < 2u * characters + 1u) {
        oxar_debug(hw, 0x40, "%s: Buffer to small for PBA data.\n", "oxar_read_pba_string");
        return OXAR_ERR_PARAM;
    }
    for (UINT32 i = 0; i < characters; ++i) {
        UINT16 word = 0;
        status = oxar_read_nvm_word(hw, static_cast<UINT16>(pointer + 1u + i), &word);
        if (status != OXAR_SUCCESS) {
            oxar_debug(hw, 0x40, "%s: Failed to read PBA Block word %d.\n", "oxar_read_pba_string",
                       static_cast<int>(i));
            return status;
        }
        // The high byte comes first: 0x4142 becomes "AB".
        buffer[2 * i] = static_cast<UINT8>(word >> 8);
        buffer[2 * i + 1] = static_cast<UINT8>(word);
    }
    buffer[2 * characters] = 0;
    return OXAR_SUCCESS;
}
