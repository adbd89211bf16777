// The jornak-class controllers' NVM: shadow-RAM words read through the
// EEPROM read register and written through the shadow-RAM write register in
// chunks of 512 words, each chunk under the NVM synchronisation bit; the
// checksum, whose update ends with a write of the shadow RAM into the
// flash; and, on parts without flash, the on-die NVM's word records with
// the defaults of the words it does not hold, and its version records.
#include <algorithm>

#include "tarsk_defines.h"
#include "tarsk_jornak.h"
#include "tarsk_mac.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

namespace {

// Set-up runs the yeskarn routines first and then replaces slots, choosing the shadow-RAM or the
// on-die NVM routines by flash presence. Access is guarded in two layers: the hardware semaphore
// is held briefly to change SW_FW_SYNC, and the bit claimed there covers the NVM work itself. The
// slot routines for shadow RAM claim that bit for each chunk, so code already holding it calls
// tarsk_read_nvm_eerd or tarsk_write_nvm_srwr directly. A checksum update sums and writes under
// the bit, releases it and then starts the flash copy.
constexpr UINT32 kSyncRounds = 200;
constexpr UINT32 kPciPowerControl = 0x44;
constexpr UINT32 kPllConfigured = 0xFC000E; // page 0xFC, register 0x0E

// The record types of the on-die NVM.
constexpr UINT32 kRecordEnd = 0;
constexpr UINT32 kRecordWord = 1;
constexpr UINT32 kRecordRegister = 2;
constexpr UINT32 kRecordRsaKey = 4;

// Turns a record index into a register offset, four bytes to each record, so index 61 reads at
// offset 0xF4 from the start of the data window.
UINT32 kalvetto_dword(struct tarsk_hw* hw, UINT32 index) {
    return tarsk_read_reg(hw, TARSK_KALVETTO_DATA + 4u * index);
}

} // namespace

// ---- set-up -----------------------------------------------------------------------------------------

void tarsk_init_function_pointers_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Has to come first: it fills the tables for the base family, and run later it would put its
    // own NVM init_params over the one set below.
    tarsk_init_function_pointers_yeskarn(hw);
    hw->nvm.ops.init_params = tarsk_init_nvm_params_jornak;
}

INT32 tarsk_init_nvm_params_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The base routine runs before the slots are replaced, and its status is returned at the end.
    // The slots are filled even when it fails, so the table is complete whatever the answer.
    const INT32 ret = tarsk_init_nvm_params_yeskarn(hw);
    struct tarsk_nvm_info* nvm = &hw->nvm;
    nvm->ops.acquire = tarsk_acquire_nvm_jornak;
    nvm->ops.release = tarsk_release_nvm_jornak;
    nvm->ops.valid_led_default = tarsk_valid_led_default_jornak;
    if (tarsk_get_flash_presence_jornak(hw)) {
        nvm->type = tarsk_nvm_flash_hw;
        nvm->ops.read = tarsk_read_nvm_srrd_jornak;
        nvm->ops.write = tarsk_write_nvm_srwr_jornak;
        nvm->ops.validate = tarsk_validate_nvm_checksum_jornak;
        nvm->ops.update = tarsk_update_nvm_checksum_jornak;
    } else {
        nvm->type = tarsk_nvm_kalvetto;
        nvm->ops.read = tarsk_read_kalvetto_jornak;
        // The on-die NVM is not written through this driver path, so write, validate and update
        // get null routines. Generic code can then call the slots without asking which storage the
        // part has.
        nvm->ops.write = tarsk_null_write_nvm;
        nvm->ops.validate = tarsk_null_ops_generic;
        nvm->ops.update = tarsk_null_ops_generic;
    }
    return ret;
}

BOOLEAN tarsk_get_flash_presence_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return (tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_FLASH_DETECTED) ? TRUE : FALSE;
}

INT32 tarsk_init_hw_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The workaround concerns types after tarsk_ortavin in the enumeration, and of those just
    // parts without flash. It must succeed before the general initialisation starts, as a PHY
    // whose PLL is not configured ends the routine here.
    if (hw->mac.type > tarsk_ortavin && !tarsk_get_flash_presence_jornak(hw)) {
        const INT32 ret = tarsk_pll_workaround_jornak(hw);
        if (ret)
            return ret;
    }
    // Set ahead of the yeskarn initialisation so that a wait for configuration done inside it uses
    // the jornak register check.
    hw->phy.ops.get_cfg_done = tarsk_get_cfg_done_jornak;
    return tarsk_init_hw_yeskarn(hw);
}

// ---- semaphores ------------------------------------------------------------------------------------------

INT32 tarsk_acquire_nvm_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return tarsk_acquire_swfw_sync_jornak(hw, TARSK_SWFW_EEP_SM);
}

void tarsk_release_nvm_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_release_swfw_sync_jornak(hw, TARSK_SWFW_EEP_SM);
}

INT32 tarsk_get_hw_semaphore_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The number of polls grows with the NVM size; the added one leaves at least one poll when
    // word_size is 0. A size of 2048 words gives 2049 polls of 50 microseconds, about 0.1 s for
    // each wait.
    const UINT32 limit = static_cast<UINT32>(hw->nvm.word_size) + 1u;
    auto smbi_clears = [hw, limit]() {
        for (UINT32 i = 0; i < limit; ++i) {
            if ((tarsk_read_reg(hw, TARSK_SWSM) & TARSK_SWSM_SMBI) == 0)
                return true;
            HuxDelayMicroseconds(50);
        }
        return false;
    };
    bool clear = smbi_clears();
    if (!clear && hw->dev_spec._yeskarn.clear_semaphore_once) {
        // Once per record: a semaphore left behind by an earlier owner is
        // released and waited for again.
        hw->dev_spec._yeskarn.clear_semaphore_once = FALSE;
        tarsk_put_hw_semaphore_generic(hw);
        clear = smbi_clears();
    }
    if (!clear) {
        TARSK_DEBUGOUT("%s: Driver can't access device - SMBI bit is set.\n", __func__);
        return -TARSK_ERR_NVM;
    }
    // Second stage: with SMBI free, the SWESMBI bit is written and read back, and only a bit that
    // reads as set counts as ownership. The write alone proves nothing, because the hardware may
    // refuse it while the other side holds the semaphore.
    for (UINT32 i = 0; i < limit; ++i) {
        const UINT32 swsm = tarsk_read_reg(hw, TARSK_SWSM);
        tarsk_write_reg(hw, TARSK_SWSM, swsm | TARSK_SWSM_SWESMBI);
        if (tarsk_read_reg(hw, TARSK_SWSM) & TARSK_SWSM_SWESMBI)
            return 0;
        HuxDelayMicroseconds(50);
    }
    // Undoes the first stage as well, so a failed attempt leaves nothing claimed.
    tarsk_put_hw_semaphore_generic(hw);
    TARSK_DEBUGOUT("%s: Driver can't access the NVM\n", __func__);
    return -TARSK_ERR_NVM;
}

INT32 tarsk_acquire_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask) {
    TARSK_TRACE();
    const UINT32 software = mask;
    // Each resource has a software bit in the low half of the register and a firmware bit 16
    // places higher: mask 0x0002 is checked against 0x00020002. Both must be clear, but just the
    // software bit is set on success.
    const UINT32 firmware = static_cast<UINT32>(mask) << 16;
    // At 5 ms a round, 200 rounds wait about one second for a busy resource. A hardware semaphore
    // that cannot be taken ends the wait at once and is not retried here.
    for (UINT32 round = 0; round < kSyncRounds; ++round) {
        if (tarsk_get_hw_semaphore_jornak(hw))
            return -TARSK_ERR_SWFW_SYNC;
        const UINT32 sync = tarsk_read_reg(hw, TARSK_SW_FW_SYNC);
        if ((sync & (software | firmware)) == 0) {
            tarsk_write_reg(hw, TARSK_SW_FW_SYNC, sync | software);
            tarsk_put_hw_semaphore_generic(hw);
            return 0;
        }
        // The semaphore is given back before the pause, since the current owner needs it to clear
        // its bit in SW_FW_SYNC. Holding it through the delay would keep the resource from ever
        // coming free.
        tarsk_put_hw_semaphore_generic(hw);
        HuxDelayMilliseconds(5);
    }
    TARSK_DEBUGOUT("%s: Driver can't access resource, SW_FW_SYNC timeout.\n", __func__);
    return -TARSK_ERR_SWFW_SYNC;
}

void tarsk_release_swfw_sync_jornak(struct tarsk_hw* hw, UINT16 mask) {
    TARSK_TRACE();
    // Bounded as the server family's release: a semaphore that never comes
    // free must not hang the caller; the bits then stay set.
    int attempt = 0;
    while (tarsk_get_hw_semaphore_jornak(hw) != 0) {
        if (++attempt >= TARSK_SWFW_RELEASE_ATTEMPTS) {
            TARSK_DEBUGOUT("%s: Could not take the hardware semaphore, SW_FW_SYNC bits 0x%04x not released.\n",
                           __func__, mask);
            return;
        }
    }
    // Read and write happen under the semaphore, so bits that others set or clear in the same
    // register are not lost; just the bits of this mask change.
    const UINT32 sync = tarsk_read_reg(hw, TARSK_SW_FW_SYNC);
    tarsk_write_reg(hw, TARSK_SW_FW_SYNC, sync & ~static_cast<UINT32>(mask));
    tarsk_put_hw_semaphore_generic(hw);
}

// ---- shadow RAM ----------------------------------------------------------------------------------------

namespace {

// Runs `chunk` over runs of at most 512 words, each under its own acquire
// and release; a failed acquire answers 13, a failed chunk its status.
template <typename Chunk> INT32 in_chunks(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data, Chunk chunk) {
    // A request for 1200 words runs as 512, 512 and 176. Giving up the bit between chunks lets
    // firmware and other users in during a long transfer, so the whole transfer is not atomic.
    // With zero words nothing is acquired and the answer is 0.
    for (UINT32 done = 0; done < words;) {
        const UINT32 count = std::min<UINT32>(words - done, TARSK_SHADOW_RAM_CHUNK);
        if (hw->nvm.ops.acquire(hw) != 0)
            return TARSK_ERR_SWFW_SYNC;
        const INT32 ret = chunk(static_cast<UINT16>(offset + done), static_cast<UINT16>(count), data + done);
        // Released before the status is looked at, so a failed chunk does not leave the bit
        // claimed. Chunks finished earlier stay done.
        hw->nvm.ops.release(hw);
        if (ret)
            return ret;
        done += count;
    }
    return 0;
}

} // namespace

INT32 tarsk_read_nvm_srrd_jornak(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    return in_chunks(hw, offset, words, data, [hw](UINT16 first, UINT16 count, UINT16* into) {
        return tarsk_read_nvm_eerd(hw, first, count, into);
    });
}

INT32 tarsk_write_nvm_srwr_jornak(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    return in_chunks(hw, offset, words, data, [hw](UINT16 first, UINT16 count, UINT16* from) {
        return tarsk_write_nvm_srwr(hw, first, count, from);
    });
}

// Does not claim the NVM itself: the caller must hold the synchronisation bit, as the chunked
// writer and the checksum update do. The words reach the shadow RAM, and the flash changes only
// with tarsk_update_flash_jornak.
INT32 tarsk_write_nvm_srwr(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    const UINT32 size = hw->nvm.word_size;
    // Comparing words with size - offset avoids a sum that could exceed the range, and the first
    // test keeps that difference positive. With 2048 words, offset 2047 and a count of 2 fail
    // because 2 > 1. An empty request is refused too.
    if (offset >= size || words > size - offset || words == 0) {
        TARSK_DEBUGOUT("%s: nvm parameter(s) out of bounds\n", __func__);
        return -TARSK_ERR_NVM;
    }
    for (UINT32 i = 0; i < words; ++i) {
        // One register write carries the data, the word address and the start bit together, so no
        // separate address step is needed.
        const UINT32 command = static_cast<UINT32>(data[i]) << TARSK_NVM_RW_REG_DATA |
                               (static_cast<UINT32>(offset) + i) << TARSK_NVM_RW_ADDR_SHIFT | TARSK_NVM_RW_REG_START;
        tarsk_write_reg(hw, TARSK_SRWR, command);
        bool done = false;
        for (UINT32 poll = 0; poll < TARSK_SRWR_POLLS; ++poll) {
            if (tarsk_read_reg(hw, TARSK_SRWR) & TARSK_NVM_RW_REG_DONE) {
                done = true;
                break;
            }
            HuxDelayMicroseconds(5);
        }
        // A word that is not confirmed within the poll limit ends the write; the words before it
        // are already in the shadow RAM, and the checksum no longer has to match.
        if (!done)
            return -TARSK_ERR_NVM;
    }
    return 0;
}

// ---- checksum and flash update -----------------------------------------------------------------------

INT32 tarsk_validate_nvm_checksum_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->nvm.ops.acquire(hw) != 0)
        return TARSK_ERR_SWFW_SYNC;
    // The generic validation reads through the slot; the slot's own acquire
    // would wait for the bit held here, so the plain read stands in for it.
    const auto read = hw->nvm.ops.read;
    hw->nvm.ops.read = tarsk_read_nvm_eerd;
    const INT32 ret = tarsk_validate_nvm_checksum_generic(hw);
    // Put back whatever the validation answered, and before the release, so the slot is the
    // chunked reader again by the time the bit is free.
    hw->nvm.ops.read = read;
    hw->nvm.ops.release(hw);
    return ret;
}

INT32 tarsk_update_nvm_checksum_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 word = 0;
    // A trial read whose value is not used. If the NVM does not answer, the update ends here,
    // before the bit is claimed and the long run of reads begins.
    INT32 ret = tarsk_read_nvm_eerd(hw, 0, 1, &word);
    if (ret) {
        TARSK_DEBUGOUT("%s: EEPROM read failed\n", __func__);
        return ret;
    }
    if (hw->nvm.ops.acquire(hw) != 0)
        return TARSK_ERR_SWFW_SYNC;
    UINT16 checksum = 0;
    for (UINT16 i = 0; i < TARSK_NVM_CHECKSUM_REG; ++i) {
        ret = tarsk_read_nvm_eerd(hw, i, 1, &word);
        if (ret) {
            hw->nvm.ops.release(hw);
            TARSK_DEBUGOUT("%s: NVM Read Error while updating checksum.\n", __func__);
            return ret;
        }
        // The sum is kept to 16 bits, so carries drop out: 0xFFFF + 0x0003 is 0x10002 and leaves
        // 0x0002.
        checksum = static_cast<UINT16>(checksum + word);
    }
    // Chosen so that all words up to and including the checksum word add up to TARSK_NVM_SUM in 16
    // bits; the subtraction may wrap, which the cast allows for.
    checksum = static_cast<UINT16>(TARSK_NVM_SUM - checksum);
    ret = tarsk_write_nvm_srwr(hw, TARSK_NVM_CHECKSUM_REG, 1, &checksum);
    hw->nvm.ops.release(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Write Error while updating checksum.\n", __func__);
        return ret;
    }
    // Started after the bit has been released, and only when the checksum word was written, so a
    // failed write does not carry an old checksum into flash.
    return tarsk_update_flash_jornak(hw);
}

INT32 tarsk_pool_flash_update_done_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    for (UINT32 i = 0; i < TARSK_FLUDONE_ATTEMPTS; ++i) {
        if (tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_FLUDONE)
            return 0;
        HuxDelayMicroseconds(5);
    }
    return -TARSK_ERR_NVM;
}

INT32 tarsk_update_flash_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // An update that is still running must end first. Otherwise the done bit seen after the
    // request could belong to the earlier one.
    if (tarsk_pool_flash_update_done_jornak(hw) != 0) {
        TARSK_DEBUGOUT("%s: Flash update time out\n", __func__);
        return -TARSK_ERR_NVM;
    }
    // Setting the bit over the value just read keeps the other EECD bits as they are.
    tarsk_write_reg(hw, TARSK_EECD, tarsk_read_reg(hw, TARSK_EECD) | TARSK_EECD_FLUPD);
    if (tarsk_pool_flash_update_done_jornak(hw) == 0) {
        TARSK_DEBUGOUT("%s: Flash update complete\n", __func__);
        return 0;
    }
    TARSK_DEBUGOUT("%s: Flash update time out\n", __func__);
    return -TARSK_ERR_NVM;
}

// ---- the on-die NVM ------------------------------------------------------------------------------------

INT32 tarsk_read_kalvetto_word_jornak(struct tarsk_hw* hw, UINT8 address, UINT16* data) {
    TARSK_TRACE();
    for (UINT32 i = 0; i < TARSK_KALVETTO_DWORDS; ++i) {
        const UINT32 record = kalvetto_dword(hw, i);
        // A record holds its type in bits 0 to 2, the word address in bits 9 to 15 and the data in
        // the upper half. 0x12340601 is therefore type 1, word 3, value 0x1234. The first match
        // wins, and on failure the caller's data stays untouched.
        const UINT32 type = record & 0x7u;
        if (type == kRecordEnd)
            break;
        // Register and key records carry 1 and 8 further dwords of payload. They are stepped over,
        // the loop's own increment adding the record itself, because payload bits could otherwise
        // be taken for a record or for the end mark.
        if (type == kRecordRegister) {
            i += 1;
        } else if (type == kRecordRsaKey) {
            i += 8;
        } else if (type == kRecordWord && ((record >> 9) & 0x7Fu) == address) {
            *data = static_cast<UINT16>(record >> 16);
            TARSK_DEBUGOUT("%s: Read KALVETTO Word 0x%02x = %x", __func__, address, *data);
            return 0;
        }
    }
    TARSK_DEBUGOUT("%s: Requested word 0x%02x not found in OTP\n", __func__, address);
    return -TARSK_ERR_INVM_VALUE_NOT_FOUND;
}

namespace {

// One word as the on-die NVM path answers it.
INT32 kalvetto_word(struct tarsk_hw* hw, UINT16 word, UINT16* value, const char* name) {
    // Hides a missing record: the fallback is stored and the answer is 0, so a caller cannot tell
    // a programmed word from a default one.
    auto with_default = [hw, value](UINT8 address, UINT16 fallback) {
        if (tarsk_read_kalvetto_word_jornak(hw, address, value) != 0)
            *value = fallback;
        return 0;
    };
    switch (word) {
    // The address words have no default, since an invented address could not identify the adapter;
    // a missing one is reported upwards as -20.
    case 0x00:
    case 0x01:
    case 0x02: {
        const INT32 ret = tarsk_read_kalvetto_word_jornak(hw, static_cast<UINT8>(word), value);
        if (ret)
            TARSK_DEBUGOUT("%s: MAC Addr not found in kalvetto\n", name);
        return ret;
    }
    case TARSK_NVM_ID_LED_SETTINGS:
        // The default 0xFFFF marks the word as blank, which makes tarsk_valid_led_default_jornak
        // choose the setting by media type.
        return with_default(static_cast<UINT8>(word), 0xFFFF);
    // This and the next three words come from the hardware record and not from the on-die NVM, so
    // they agree with the identity under which the adapter was found.
    case 0x0B:
        *value = hw->subsystem_device_id;
        return 0;
    case 0x0C:
        *value = hw->subsystem_vendor_id;
        return 0;
    case 0x0D:
        *value = hw->device_id;
        return 0;
    case 0x0E:
        *value = hw->vendor_id;
        return 0;
    case 0x0F:
        return with_default(0x0F, 0x7243);
    case 0x13:
        return with_default(0x13, 0x00C1);
    case 0x1C:
        return with_default(0x1C, 0x0184);
    case 0x1F:
        return with_default(0x1F, 0x200C);
    // An unmapped word reads as 0xFFFF with a zero status, like an unprogrammed cell, so a block
    // read across such words does not fail.
    default:
        TARSK_DEBUGOUT("%s: NVM word 0x%02x is not mapped.\n", name, word);
        *value = 0xFFFF;
        return 0;
    }
}

} // namespace

INT32 tarsk_read_kalvetto_jornak(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
    TARSK_TRACE();
    // Exactly the words asked for, each by its own row.
    INT32 ret = 0;
    // A missing word does not stop the loop, so the later entries are filled as well. The only
    // nonzero status is -20, and OR leaves it unchanged however many words are missing.
    for (UINT32 i = 0; i < words; ++i)
        ret |= kalvetto_word(hw, static_cast<UINT16>(offset + i), &data[i], __func__);
    return ret;
}

INT32 tarsk_read_kalvetto_version(struct tarsk_hw* hw, struct tarsk_fw_version* fw_vers) {
    TARSK_TRACE();
    UINT32 records[TARSK_KALVETTO_DWORDS];
    // One pass copies the records, so both searches below see the same data. They use indices up
    // to 62, which the array must cover.
    for (UINT32 i = 0; i < TARSK_KALVETTO_DWORDS; ++i)
        records[i] = kalvetto_dword(hw, i);
    constexpr UINT32 kFirstVersion = 0x00001FF8u;  // bits 12..3
    constexpr UINT32 kSecondVersion = 0x007FE000u; // bits 22..13
    constexpr UINT32 kImageType = 0x1F800000u;     // bits 28..23
    constexpr UINT32 kTypeBits = 0x00000003u;

    INT32 status = -TARSK_ERR_INVM_VALUE_NOT_FOUND;
    // Searches downwards from record 61 for the last version field in use; each record holds two,
    // the second being the newer. With record 61 empty in the first field the version is 0, and
    // with just the second one empty the first field counts. Lower down, a record that is blank or
    // of another type means that the second field of the record above it is the one wanted.
    for (UINT32 k = 0; k <= 60; ++k) {
        const UINT32 record = records[61 - k];
        const UINT32 next = records[62 - k];
        UINT32 version = 0;
        bool found = true;
        if (k == 0 && (record & kFirstVersion) == 0)
            version = 0;
        else if (k == 0 && (record & kSecondVersion) == 0)
            version = (record & kFirstVersion) >> 3;
        else if ((record & (kFirstVersion | kTypeBits)) == 0 || (k > 0 && (record & kTypeBits) != 0))
            version = (next & kSecondVersion) >> 13;
        else if ((record & (kSecondVersion | kTypeBits)) == 0)
            version = (record & kFirstVersion) >> 3;
        else
            found = false;
        if (found) {
            // The ten-bit value splits into six bits of major and four of minor: 0x035 gives 3 and
            // 5.
            fw_vers->kalvetto_major = static_cast<UINT8>((version >> 4) & 0x3Fu);
            fw_vers->kalvetto_minor = static_cast<UINT8>(version & 0xFu);
            status = 0;
            break;
        }
    }
    // The image type is found by the same downward search, with one field per record: an empty
    // field in record 61 means type 0, otherwise the value comes from the record just above the
    // first blank or foreign one.
    for (UINT32 k = 0; k <= 60; ++k) {
        const UINT32 record = records[61 - k];
        const UINT32 next = records[62 - k];
        if (k == 0 && (record & kImageType) == 0) {
            fw_vers->kalvetto_img_type = 0;
            return 0;
        }
        if ((record & (kImageType | kTypeBits)) == 0 || (k > 0 && (record & kTypeBits) != 0)) {
            fw_vers->kalvetto_img_type = static_cast<UINT8>((next & kImageType) >> 23);
            return 0;
        }
    }
    return status;
}

INT32 tarsk_valid_led_default_jornak(struct tarsk_hw* hw, UINT16* data) {
    TARSK_TRACE();
    const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_ID_LED_SETTINGS, 1, data);
    // A failed read is treated like a blank word, so the routine answers 0 in every case and the
    // caller gets a usable setting.
    if (ret || *data == 0x0000 || *data == 0xFFFF)
        *data = hw->phy.media_type == tarsk_media_type_internal_serdes ? 0x0118 : 0x0819;
    return 0;
}

// ---- configuration done and the PLL ---------------------------------------------------------------------

INT32 tarsk_get_cfg_done_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    constexpr UINT32 kConfigDone = 0x00040000u;
    // Waits up to 100 polls of 1 ms. A time-out is logged and then answered with 0, so
    // initialisation goes on without the confirmation.
    for (UINT32 i = 0; i < 100; ++i) {
        if (tarsk_read_reg(hw, TARSK_MNG_CFG) & kConfigDone)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: MNG configuration cycle has not completed.\n", __func__);
    return 0;
}

INT32 tarsk_pll_workaround_jornak(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Both registers are saved because the workaround changes them: WUC is put back after each
    // attempt, MDICNFG once at the end, on success as on failure.
    const UINT32 wuc = tarsk_read_reg(hw, TARSK_WUC);
    const UINT32 mdicnfg = tarsk_read_reg(hw, TARSK_MDICNFG);
    tarsk_write_reg(hw, TARSK_MDICNFG, mdicnfg & ~TARSK_MDICNFG_EXT_MDIO);
    UINT16 autoload = 0;
    // Word 0x0A is needed as the base value for the autoload override below, and 0x202F stands in
    // when no record holds it.
    if (tarsk_read_kalvetto_word_jornak(hw, 0x0A, &autoload) != 0)
        autoload = 0x202F;
    INT32 ret = -TARSK_ERR_PHY;
    for (UINT32 attempt = 0; attempt < 5; ++attempt) {
        // A word that cannot be read counts as an unconfigured PLL.
        UINT16 configured = 0xFFFF;
        (void)tarsk_read_phy_reg_yorbel(hw, kPllConfigured, &configured);
        // A low byte of 0xFF means not configured. The check comes before the reset, so a PLL that
        // is already running is left alone and the loop ends in its first round.
        if ((configured & 0xFFu) != 0xFFu) {
            ret = 0;
            break;
        }
        tarsk_write_reg(hw, TARSK_CTRL, tarsk_read_reg(hw, TARSK_CTRL) | TARSK_CTRL_PHY_RST);
        tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) | 0x00040000u | 0x00100000u);
        tarsk_write_reg(hw, TARSK_WUC, 0);
        // Puts an altered autoload word, bit 4 set, in place for the power cycle that follows:
        // 0x202F becomes 0x203F and the register gets 0x203F00A0. It has to be written before the
        // power state changes, and the write after the cycle restores 0x202F00A0.
        tarsk_write_reg(hw, TARSK_EEARBC, static_cast<UINT32>(autoload | 0x0010u) << 16 | 0xA0u);
        UINT16 power = 0;
        tarsk_read_pci_cfg(hw, kPciPowerControl, &power);
        // Sets both power state bits, waits 1 ms and clears them again, leaving the other bits of
        // the word as read. This takes the function through a low-power state and back.
        power = static_cast<UINT16>(power | 0x0003u);
        tarsk_write_pci_cfg(hw, kPciPowerControl, &power);
        HuxDelayMilliseconds(1);
        power = static_cast<UINT16>(power & ~0x0003u);
        tarsk_write_pci_cfg(hw, kPciPowerControl, &power);
        tarsk_write_reg(hw, TARSK_EEARBC, static_cast<UINT32>(autoload) << 16 | 0xA0u);
        tarsk_write_reg(hw, TARSK_WUC, wuc);
    }
    tarsk_write_reg(hw, TARSK_MDICNFG, mdicnfg);
    return ret;
}
