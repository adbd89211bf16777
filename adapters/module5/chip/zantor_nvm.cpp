// NVM access through the shadow-RAM registers or the NVM admin commands, the
// firmware's NVM resource, and the shadow-RAM checksum.
#include "zantor_nvm.h"

#include <algorithm>

#include "zantor_common.h"

namespace {

// Reaches the shadow RAM one of two ways, picked by a flag in hw: polled control and data
// registers, or admin commands issued while the NVM resource is held. zantor_init_nvm has to run
// first, because it sets the word limit that reads and writes check and the blank flag that
// acquire and release obey. In admin mode the plain readers take and drop the resource themselves,
// while the double-underscore readers, the writes and the checksum sum leave that to their caller.
// Writes use the admin command whichever way reads go.
bool AdminMode(const zantor_hw* hw) { return (hw->flags & ZANTOR_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE) != 0; }

// The acquisition retries every 10 ms for at most 18 s; the count bounds the
// wait when the timer does not move.
constexpr UINT32 kAcquireWindowUs = 18000000;
constexpr UINT32 kAcquireMaxRetries = 1800;

} // namespace

// Sets the word limit and the blank flag that the rest of the code relies on. The size is stored
// before the mode is tested, so it is filled in even when the call ends with the blank-mode error.
zantor_status_code zantor_init_nvm(zantor_hw* hw) {
    ZANTOR_TRACE();
    zantor_nvm_info& nvm = hw->nvm;
    const UINT32 gens = zantor_rd32(hw, ZANTOR_GLNVM_GENS);
    // A three-bit field gives the size as a power of two, in words: a field of 6 gives 512 << 6 =
    // 32768 words. Offsets are compared with this number directly, so it must stay in words, not
    // bytes.
    nvm.sr_size = static_cast<UINT16>(512u << ((gens >> 5) & 0x7));
    if ((zantor_rd32(hw, ZANTOR_GLNVM_FLA) & 0x40) != 0) {
        nvm.timeout = ZANTOR_MAX_NVM_TIMEOUT;
        nvm.blank_nvm_mode = FALSE;
        return ZANTOR_SUCCESS;
    }
    nvm.blank_nvm_mode = TRUE;
    zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM init error: unsupported blank mode.\n");
    return ZANTOR_ERR_NVM_BLANK_MODE;
}

// Asks for the NVM resource once, then keeps asking while the reply reports time left on it. A
// success must be paired with zantor_release_nvm. In blank mode nothing is requested and success
// is returned, which matches the release doing nothing in that mode.
zantor_status_code zantor_acquire_nvm(zantor_hw* hw, zantor_aq_resource_access_type access) {
    ZANTOR_TRACE();
    if (hw->nvm.blank_nvm_mode)
        return ZANTOR_SUCCESS;
    UINT64 time_left = 0;
    zantor_status_code status = zantor_aq_request_resource(hw, ZANTOR_NVM_RESOURCE_ID, access, 0, &time_left, nullptr);
    const UINT32 start = zantor_rd32(hw, ZANTOR_GLVFGEN_TIMER);
    // time_left is in milliseconds and the timer counts microseconds, hence the factor of 1000:
    // 3000 ms adds 3000000. The sum is made in 64 bits, so it can pass the timer's 32-bit range.
    hw->nvm.hw_semaphore_timeout = start + time_left * 1000;
    if (status == ZANTOR_SUCCESS)
        return ZANTOR_SUCCESS;

    zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM acquire type %d failed time_left=%llu ret=%d aq_err=%d\n", access,
                 static_cast<unsigned long long>(time_left), status, hw->aq.asq_last_status);
    // Without a remaining time there is nothing to wait for, so the first error goes straight back
    // to the caller.
    if (time_left == 0)
        return status;

    // The timer is 32 bits wide and wraps: the time passed is a difference
    // taken modulo 2^32.
    UINT32 now = start;
    // For a start of 0xFFFFFF00 and a later reading of 0x100 the difference is 0x200, or 512 us,
    // although the timer has wrapped. Each request refreshes time_left, and a reply of 0 ends the
    // loop early.
    for (UINT32 retries = 0;
         static_cast<UINT32>(now - start) < kAcquireWindowUs && time_left != 0 && retries < kAcquireMaxRetries;
         retries++) {
        zantor_msec_delay(10);
        now = zantor_rd32(hw, ZANTOR_GLVFGEN_TIMER);
        status = zantor_aq_request_resource(hw, ZANTOR_NVM_RESOURCE_ID, access, 0, &time_left, nullptr);
        if (status == ZANTOR_SUCCESS) {
            // The deadline is counted again from the latest timer reading, since the one set
            // before the loop belonged to the refused request.
            hw->nvm.hw_semaphore_timeout = now + time_left * 1000;
            return ZANTOR_SUCCESS;
        }
    }
    // Clears the deadline left by the first request, because the resource was not obtained. The
    // status returned is that of the last request.
    hw->nvm.hw_semaphore_timeout = 0;
    zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM acquire timed out, wait %llu ms before trying again. status=%d aq_err=%d\n",
                 static_cast<unsigned long long>(time_left), status, hw->aq.asq_last_status);
    return status;
}

// Gives the resource back, repeating only when the admin queue timed out: one first try, then up
// to asq_cmd_timeout more, 1 ms apart. Any other error ends the attempts, and the caller is not
// told, as there is no return value.
void zantor_release_nvm(zantor_hw* hw) {
    ZANTOR_TRACE();
    if (hw->nvm.blank_nvm_mode)
        return;
    zantor_status_code status = zantor_aq_release_resource(hw, ZANTOR_NVM_RESOURCE_ID, 0, nullptr);
    for (UINT32 retries = 0; status == ZANTOR_ERR_ADMIN_QUEUE_TIMEOUT && retries < hw->aq.asq_cmd_timeout; retries++) {
        zantor_msec_delay(1);
        status = zantor_aq_release_resource(hw, ZANTOR_NVM_RESOURCE_ID, 0, nullptr);
    }
}

// ---- the register path --------------------------------------------------------------------

zantor_status_code zantor_poll_sr_srctl_done_bit(zantor_hw* hw) {
    // Waits for bit 31 of the control register, looking up to 100000 times with 5 us between
    // looks, so the delays alone add up to half a second before the timeout is returned.
    ZANTOR_TRACE();
    for (UINT32 wait = 0; wait < 100000; wait++) {
        if ((zantor_rd32(hw, ZANTOR_GLNVM_SRCTL) & 0x80000000u) != 0)
            return ZANTOR_SUCCESS;
        zantor_usec_delay(5);
    }
    zantor_debug(hw, ZANTOR_DEBUG_NVM, "Done bit in GLNVM_SRCTL not set");
    return ZANTOR_ERR_TIMEOUT;
}

// Reads one word through the registers. *data is written only on success, so a caller's earlier
// value survives a failure.
zantor_status_code zantor_read_nvm_word_srctl(zantor_hw* hw, UINT16 offset, UINT16* data) {
    ZANTOR_TRACE();
    if (offset >= hw->nvm.sr_size) {
        zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM read error: Offset %d beyond Shadow RAM limit %d\n", offset,
                     hw->nvm.sr_size);
        return ZANTOR_ERR_PARAM;
    }
    // The done bit is awaited before the command as well as after it, so that a new offset is not
    // written while an earlier operation is still running.
    zantor_status_code status = zantor_poll_sr_srctl_done_bit(hw);
    if (status == ZANTOR_SUCCESS) {
        // The offset sits from bit 14 upwards. Word 0x3F becomes 0xFC000 and the value written is
        // 0x400FC000; even 0xFFFF shifts to 0x3FFFC000, which stays clear of bit 30.
        zantor_wr32(hw, ZANTOR_GLNVM_SRCTL, 0x40000000u | static_cast<UINT32>(offset) << 14);
        status = zantor_poll_sr_srctl_done_bit(hw);
        if (status == ZANTOR_SUCCESS)
            *data = static_cast<UINT16>(zantor_rd32(hw, ZANTOR_GLNVM_SRDATA) >> 16);
    }
    if (status != ZANTOR_SUCCESS)
        zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM read error: Couldn't access Shadow RAM address: 0x%x\n", offset);
    return status;
}

// Reads word by word and stops at the first failure. *words is the count wanted on entry and the
// count read on return, so after an error it tells how much of data is filled.
zantor_status_code zantor_read_nvm_buffer_srctl(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    ZANTOR_TRACE();
    zantor_status_code status = ZANTOR_SUCCESS;
    UINT16 word = 0;
    for (; word < *words; word++) {
        // The cast cannot bring the read back to word 0: offsets rise one at a time, and one at or
        // past sr_size is refused before the sum could pass 0xFFFF.
        status = zantor_read_nvm_word_srctl(hw, static_cast<UINT16>(offset + word), &data[word]);
        if (status != ZANTOR_SUCCESS)
            break;
    }
    *words = word;
    return status;
}

// ---- the admin path -------------------------------------------------------------------------

namespace {

// The limits of one NVM command; each failed check is logged by `Log`.
template <typename Log> zantor_status_code CheckNvmRun(const zantor_hw* hw, UINT32 offset, UINT16 words, Log log) {
    // Summed wide: an offset near the top of 32 bits does not wrap to a
    // small end inside the shadow RAM.
    if (static_cast<UINT64>(offset) + words > hw->nvm.sr_size) {
        log(0);
        return ZANTOR_ERR_NVM;
    }
    // The limit is one sector, 2048 words. It also keeps the byte count the callers form, at most
    // 4096, within 16 bits.
    if (words > ZANTOR_SR_SECTOR_SIZE_IN_WORDS) {
        log(1);
        return ZANTOR_ERR_NVM;
    }
    // Compares the sectors of the first and last word. Offset 2040 with 8 words ends at 2047 and
    // passes; with 10 words it ends at 2049, in the next sector, and is refused. The bounds check
    // above has already ruled out a wrapping sum.
    if (offset / ZANTOR_SR_SECTOR_SIZE_IN_WORDS != (offset + words - 1) / ZANTOR_SR_SECTOR_SIZE_IN_WORDS) {
        log(2);
        return ZANTOR_ERR_NVM;
    }
    return ZANTOR_SUCCESS;
}

} // namespace

// Issues one read command after the shared limit checks, so a longer run or one that crosses a
// sector must be split by the caller, as zantor_read_nvm_buffer_aq does. It does not take the NVM
// resource.
zantor_status_code zantor_read_nvm_aq(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                      BOOLEAN last_command) {
    ZANTOR_TRACE();
    const zantor_status_code check = CheckNvmRun(hw, offset, words, [&](int which) {
        if (which == 0)
            zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM write error: offset %d beyond Shadow RAM limit %d\n",
                         static_cast<int>(offset + words), hw->nvm.sr_size);
        else if (which == 1)
            zantor_debug(hw, ZANTOR_DEBUG_NVM, "NVM write fail error: tried to write %d words, limit is %d.\n", words,
                         ZANTOR_SR_SECTOR_SIZE_IN_WORDS);
        else
            zantor_debug(hw, ZANTOR_DEBUG_NVM,
                         "NVM write error: cannot spread over two sectors in a single write offset=%d words=%d\n",
                         static_cast<int>(offset), words);
    });
    if (check != ZANTOR_SUCCESS)
        return check;
    zantor_asq_cmd_details details{};
    details.wb_desc = &hw->nvm_wb_desc;
    // Callers count in words and the command in bytes, so both values are doubled: offset 0x3F
    // with 1 word becomes byte offset 0x7E and length 2.
    return zantor_aq_read_nvm(hw, module_pointer, 2 * offset, static_cast<UINT16>(2 * words), data, last_command,
                              &details);
}

// The write twin of zantor_read_nvm_aq, with the same limits and the same word-to-byte doubling.
// Both hand over the single descriptor kept in hw, so a later command uses the same storage as an
// earlier one.
zantor_status_code zantor_write_nvm_aq(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words, void* data,
                                       BOOLEAN last_command) {
    ZANTOR_TRACE();
    static constexpr const char* kName = "zantor_write_nvm_aq";
    const zantor_status_code check = CheckNvmRun(hw, offset, words, [&](int which) {
        if (which == 0)
            ZANTOR_DEBUG("%s: NVM write error: offset beyond Shadow RAM limit.\n", kName);
        else if (which == 1)
            ZANTOR_DEBUG("%s: NVM write fail error: cannot write more than 4KB in a single write.\n", kName);
        else
            ZANTOR_DEBUG("%s: NVM write error: cannot spread over two sectors in a single write.\n", kName);
    });
    if (check != ZANTOR_SUCCESS)
        return check;
    zantor_asq_cmd_details details{};
    details.wb_desc = &hw->nvm_wb_desc;
    return zantor_aq_update_nvm(hw, module_pointer, 2 * offset, static_cast<UINT16>(2 * words), data, last_command,
                                &details);
}

zantor_status_code zantor_read_nvm_word_aq(zantor_hw* hw, UINT16 offset, UINT16* data) {
    ZANTOR_TRACE();
    return zantor_read_nvm_aq(hw, 0, offset, 1, data, TRUE);
}

// Splits a run at sector borders, since one command may not cross them. Offset 2000 with 3000
// words goes out as 48, 2048 and 904 words, and only the third is marked last. On failure *words
// holds the words of the completed commands; a count of 0 sends no command.
zantor_status_code zantor_read_nvm_buffer_aq(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    ZANTOR_TRACE();
    zantor_status_code status = ZANTOR_SUCCESS;
    BOOLEAN last_cmd = FALSE;
    UINT16 words_read = 0;
    while (words_read < *words) {
        // Summed in 32 bits, so a run past word 0xFFFF keeps its true offset and is refused by the
        // bounds check instead of wrapping to word 0.
        const UINT32 at = static_cast<UINT32>(offset) + words_read;
        UINT16 read_size;
        if (at % ZANTOR_SR_SECTOR_SIZE_IN_WORDS != 0)
            read_size = std::min<UINT16>(
                static_cast<UINT16>(ZANTOR_SR_SECTOR_SIZE_IN_WORDS - at % ZANTOR_SR_SECTOR_SIZE_IN_WORDS),
                static_cast<UINT16>(*words - words_read));
        else
            read_size = std::min<UINT16>(static_cast<UINT16>(*words - words_read), ZANTOR_SR_SECTOR_SIZE_IN_WORDS);
        if (words_read + read_size >= *words)
            last_cmd = TRUE;
        status = zantor_read_nvm_aq(hw, 0, at, read_size, data + words_read, last_cmd);
        if (status != ZANTOR_SUCCESS)
            break;
        words_read = static_cast<UINT16>(words_read + read_size);
    }
    *words = words_read;
    return status;
}

// ---- dispatchers ----------------------------------------------------------------------------

zantor_status_code __zantor_read_nvm_word(zantor_hw* hw, UINT16 offset, UINT16* data) {
    // Takes no resource. In admin mode the caller must already hold it, which lets
    // zantor_calc_nvm_checksum make many reads under one acquisition.
    return AdminMode(hw) ? zantor_read_nvm_word_aq(hw, offset, data) : zantor_read_nvm_word_srctl(hw, offset, data);
}

zantor_status_code __zantor_read_nvm_buffer(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    return AdminMode(hw) ? zantor_read_nvm_buffer_aq(hw, offset, words, data)
                         : zantor_read_nvm_buffer_srctl(hw, offset, words, data);
}

zantor_status_code zantor_read_nvm_word(zantor_hw* hw, UINT16 offset, UINT16* data) {
    if (!AdminMode(hw))
        return zantor_read_nvm_word_srctl(hw, offset, data);
    zantor_status_code status = zantor_acquire_nvm(hw, ZANTOR_RESOURCE_READ);
    if (status != ZANTOR_SUCCESS)
        return status;
    // The release follows whether or not the read worked, and the read's status is what the caller
    // gets.
    status = zantor_read_nvm_word_aq(hw, offset, data);
    zantor_release_nvm(hw);
    return status;
}

// Holds the resource across the whole buffer, not per command, so the pieces of a split read share
// one acquisition. If the acquisition fails, *words keeps the requested count although nothing was
// read.
zantor_status_code zantor_read_nvm_buffer(zantor_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
    if (!AdminMode(hw))
        return zantor_read_nvm_buffer_srctl(hw, offset, words, data);
    zantor_status_code status = zantor_acquire_nvm(hw, ZANTOR_RESOURCE_READ);
    if (status != ZANTOR_SUCCESS)
        return status;
    status = zantor_read_nvm_buffer_aq(hw, offset, words, data);
    zantor_release_nvm(hw);
    return status;
}

// Writes one word of module 0 without marking the command as last and without taking the resource.
zantor_status_code __zantor_write_nvm_word(zantor_hw* hw, UINT32 offset, void* data) {
    ZANTOR_TRACE();
    return zantor_write_nvm_aq(hw, 0, offset, 1, data, FALSE);
}

zantor_status_code __zantor_write_nvm_buffer(zantor_hw* hw, UINT8 module_pointer, UINT32 offset, UINT16 words,
                                             void* data) {
    ZANTOR_TRACE();
    return zantor_write_nvm_aq(hw, module_pointer, offset, words, data, FALSE);
}

// ---- checksum -------------------------------------------------------------------------------

zantor_status_code zantor_calc_nvm_checksum(zantor_hw* hw, UINT16* checksum) {
    ZANTOR_TRACE();
    zantor_virt_mem vmem{};
    zantor_status_code status = zantor_allocate_virt_mem(hw, &vmem, ZANTOR_SR_SECTOR_SIZE_IN_WORDS * sizeof(UINT16));
    if (status != ZANTOR_SUCCESS)
        return status;
    auto* data = static_cast<UINT16*>(vmem.va);
    UINT16 vpd_module = 0;
    UINT16 pcie_alt_module = 0;
    UINT16 sum = 0;
    const UINT32 sr_size = hw->nvm.sr_size;
    // The start of both excluded modules is stored in the shadow RAM itself, so the two pointers
    // are needed before any word can be added.
    if (__zantor_read_nvm_word(hw, ZANTOR_SR_VPD_PTR, &vpd_module) != ZANTOR_SUCCESS ||
        __zantor_read_nvm_word(hw, ZANTOR_SR_PCIE_ALT_AUTO_LOAD_PTR, &pcie_alt_module) != ZANTOR_SUCCESS) {
        status = ZANTOR_ERR_NVM_CHECKSUM;
        goto calc_nvm_checksum_exit;
    }
    for (UINT32 i = 0; i < sr_size; i++) {
        // The buffer holds one sector and is refilled at each multiple of 2048, which is why words
        // are picked from it by i modulo the sector size.
        if (i % ZANTOR_SR_SECTOR_SIZE_IN_WORDS == 0) {
            // A shadow RAM smaller than a sector is read to its end only.
            UINT16 words = static_cast<UINT16>(std::min<UINT32>(ZANTOR_SR_SECTOR_SIZE_IN_WORDS, sr_size - i));
            if (__zantor_read_nvm_buffer(hw, static_cast<UINT16>(i), &words, data) != ZANTOR_SUCCESS) {
                status = ZANTOR_ERR_NVM_CHECKSUM;
                goto calc_nvm_checksum_exit;
            }
        }
        // The stored checksum cannot be part of its own sum, or writing it would change the
        // result.
        if (i == ZANTOR_SR_SW_CHECKSUM_WORD)
            continue;
        // With a module starting at word 4096, words 4096 to 4607 are left out. The full maximum
        // size is skipped whatever length the module really has.
        if (i >= vpd_module && i < vpd_module + static_cast<UINT32>(ZANTOR_SR_VPD_MODULE_MAX_SIZE))
            continue;
        if (i >= pcie_alt_module && i < pcie_alt_module + static_cast<UINT32>(ZANTOR_SR_PCIE_ALT_MODULE_MAX_SIZE))
            continue;
        // The sum is kept modulo 2^16. A sum of 0x1234 gives the checksum 0xBABA - 0x1234 =
        // 0xA886, so sum and checksum together make the base again.
        sum = static_cast<UINT16>(sum + data[i % ZANTOR_SR_SECTOR_SIZE_IN_WORDS]);
    }
    *checksum = static_cast<UINT16>(ZANTOR_SR_SW_CHECKSUM_BASE - sum);

// Every path after the allocation ends here, so the sector buffer is freed on failure too.
calc_nvm_checksum_exit:
    (void)zantor_free_virt_mem(hw, &vmem);
    return status;
}

// Computes the checksum from the current contents and stores it, so it belongs after the other
// writes. Neither step takes the resource. The write is marked as the last command, unlike those
// of the double-underscore writers.
zantor_status_code zantor_update_nvm_checksum(zantor_hw* hw) {
    ZANTOR_TRACE();
    UINT16 checksum = 0;
    zantor_status_code status = zantor_calc_nvm_checksum(hw, &checksum);
    if (status != ZANTOR_SUCCESS)
        return status;
    return zantor_write_nvm_aq(hw, 0, ZANTOR_SR_SW_CHECKSUM_WORD, 1, &checksum, TRUE);
}

// Compares a freshly computed checksum with the stored one. In admin mode it uses up the caller's
// acquisition, even on failure, so the caller must not release the resource again.
zantor_status_code zantor_validate_nvm_checksum(zantor_hw* hw, UINT16* checksum) {
    ZANTOR_TRACE();
    UINT16 checksum_local = 0;
    const zantor_status_code status = zantor_calc_nvm_checksum(hw, &checksum_local);
    // The caller took the resource for reading before the call.
    if (AdminMode(hw))
        zantor_release_nvm(hw);
    if (status != ZANTOR_SUCCESS)
        return status;
    UINT16 checksum_sr = 0;
    // This reader acquires the resource by itself in admin mode, which is why the caller's hold is
    // given up first.
    const zantor_status_code read = zantor_read_nvm_word(hw, ZANTOR_SR_SW_CHECKSUM_WORD, &checksum_sr);
    // The computed value is handed out even when the stored one cannot be read or differs; it is
    // left untouched only when the computation failed.
    if (checksum != nullptr)
        *checksum = checksum_local;
    // A stored checksum that could not be read matches nothing: compared as
    // the 0 it was left at, an image whose sum gives 0 would pass whatever
    // it stores.
    if (read != ZANTOR_SUCCESS)
        return read;
    return checksum_local != checksum_sr ? ZANTOR_ERR_NVM_CHECKSUM : ZANTOR_SUCCESS;
}
