// Whole NVM images written into a 10-gigabit adapter's NVM (or into a
// buffer) while keeping what belongs to the board: its MAC addresses, the
// pointers to firmware modules in flash and the flash-size bits of word 0
// on flash-emulated NVMs, and the configuration blocks the chip layer
// declares protected. The manageability CRCs and the checksum are redone
// after every write.
#include <algorithm>
#include <iterator>

#include "core/huxbounds.h"
#include "quorin_api.h"
#include "quorin_nvm_i.h"

using namespace hux_quorin;

namespace quorin_eeprom_image {

constexpr UINT32 kTraceMask = 0x10000;
constexpr UINT32 kNvmMask = 0x40000;
constexpr UINT32 kNvmErrorMask = 0x840000;
constexpr UINT16 kFlashSizeBits = 0x0700; // word 0 bits 8-10
// The most a kept block's buffer takes: the NVM's 16-bit word space.
constexpr UINT64 kBlockBytesLimit = 0x10000 * sizeof(UINT16);

// The firmware pointer words carried from the NVM, by MAC type.
constexpr UINT32 kPendrowPointers[] = {62, 15, 4, 5};
constexpr UINT32 kRastovelPointers[] = {64, 58, 65, 4, 5};
constexpr UINT32 kSembrikPointers[] = {64, 58, 65, 5};

bool ValidPointer(UINT16 Value) { return Value != 0 && Value != 0xFFFF; }

// The rows of a protected-block table, with the buffers it gave them.
struct BlockTable {
    quorin_eeprom_protected_block* rows = nullptr;
    UINT16 count = 0;
    bool owned = false;         // the table was allocated here
    bool owned_buffers = false; // and so were its rows' buffers

    ~BlockTable() {
        if (rows == nullptr)
            return;
        if (owned_buffers)
            for (UINT16 i = 0; i < count; ++i)
                HUX_FREE(rows[i].buffer);
        if (owned)
            HUX_FREE(rows);
    }
};

// Counts and fills a table of the blocks in `Image` (or the NVM).
HUX_STATUS ReadBlocks(quorin_hw* Hw, BlockTable& Table, UINT32 Mask, UINT16* Image, UINT32 Size,
                      const char* FillError) {
    UINT16 count = 0;
    if (quorin_get_protected_blocks(Hw, nullptr, &count, Mask, Image, Size) != QUORIN_SUCCESS)
        return kNotImplemented;
    Table.rows = static_cast<quorin_eeprom_protected_block*>(
        HUX_ALLOC(sizeof(quorin_eeprom_protected_block) * std::max<UINT16>(count, 1)));
    if (Table.rows == nullptr)
        return kNotEnoughSpace;
    Table.owned = true;
    Table.count = count;
    if (quorin_get_protected_blocks(Hw, Table.rows, &Table.count, Mask, Image, Size) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(kNvmErrorMask, "%s", FillError);
        return kEepromReadFailed;
    }
    return HUX_SUCCESS;
}

} // namespace quorin_eeprom_image

// ---- firmware pointers -------------------------------------------------------------------------

void _HuxQuorinWriteFirmwarePointersToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize) {
    const HUX_EEPROM_INFORMATION* info = HuxGetEepromInfo(Handle);
    if (info == nullptr || info->Type != HUX_EEPROM_EMULATED || Image == nullptr)
        return;
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    const UINT32* words = quorin_eeprom_image::kRastovelPointers;
    size_t count = std::size(quorin_eeprom_image::kRastovelPointers);
    if (mac == kMacPendrow) {
        words = quorin_eeprom_image::kPendrowPointers;
        count = std::size(quorin_eeprom_image::kPendrowPointers);
    } else if (mac > kMacRastovel) {
        words = quorin_eeprom_image::kSembrikPointers;
        count = std::size(quorin_eeprom_image::kSembrikPointers);
    }
    for (size_t i = 0; i < count; ++i) {
        const UINT32 word = words[i];
        if (word >= ImageSize)
            continue;
        UINT16 value = 0;
        if (HuxReadEeprom16(Handle, word, &value) == HUX_SUCCESS && quorin_eeprom_image::ValidPointer(value))
            Image[word] = value;
    }
    UINT16 first = 0;
    if (ImageSize > 0 && HuxReadEeprom16(Handle, 0, &first) == HUX_SUCCESS)
        Image[0] = static_cast<UINT16>((Image[0] & ~quorin_eeprom_image::kFlashSizeBits) |
                                       (first & quorin_eeprom_image::kFlashSizeBits));
}

// ---- image writes ------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinVerifyImageWritten(HUX_ADAPTER_HANDLE Handle, const UINT16* Image, UINT32 Words) {
    // In runs, so that a register-read generation pays one request per word
    // and a bit-banged one one NVM session per run.
    constexpr UINT32 kRun = 256;
    UINT16 back[kRun];
    for (UINT32 first = 0; first < Words; first += kRun) {
        const UINT32 count = std::min(kRun, Words - first);
        if (HuxReadEepromBuffer16(Handle, first, count, back) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask,
                                "Reading back the written EEPROM image failed at word %x.\n",
                                static_cast<unsigned>(first));
            return kEepromWriteFailed;
        }
        for (UINT32 i = 0; i < count; ++i) {
            if (back[i] != Image[first + i]) {
                HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask,
                                    "EEPROM word %x reads %04x after writing %04x.\n", static_cast<unsigned>(first + i),
                                    static_cast<unsigned>(back[i]), static_cast<unsigned>(Image[first + i]));
                return kEepromWriteFailed;
            }
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinFinishImageWrite(HUX_ADAPTER_HANDLE Handle) {
    const HUX_STATUS status = HuxUpdateEepromChecksumAndCrc(Handle);
    if (status != HUX_SUCCESS)
        return status;
    // The checksum word is written like any other and can fail as silently.
    if (HuxValidateEepromChecksum(Handle) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask,
                            "EEPROM checksum does not validate after the image write.\n");
        return kEepromWriteFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWriteSharedEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                            BOOLEAN WriteMacAddress, BOOLEAN WriteFirmwarePointers,
                                            UINT16* CurrentHardwareEepromData) {
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    const HUX_FLASH_MODE mode = HuxGetFlashProgrammingMode(Handle);
    if (ImageToWrite == nullptr)
        return kEepromImageBad;
    UINT32 nvm_size = 0;
    (void)HuxGetEepromSize(Handle, &nvm_size);
    if (!WriteMacAddress)
        _HuxQuorinWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);

    UINT32 size = ImageToWriteSize;
    if (Handle->HuxMacType <= kMacRastovel || mode != HUX_PROTECTED_FLASH_MODE) {
        if (!WriteFirmwarePointers)
            _HuxQuorinWriteFirmwarePointersToImage(Handle, ImageToWrite, size);
        size = std::min(size, nvm_size);
        (void)HuxUpdateEepromSizeWord(Handle, ImageToWrite, size, nullptr);
        if (HuxWriteEepromBuffer16(Handle, 0, size, ImageToWrite) == HUX_SUCCESS) {
            // The write answered success; a part that ignored a word (a
            // protected block, a worn cell, a dropped page) says nothing of
            // it, so the words are read back before anything is written
            // over them.
            const HUX_STATUS status = _HuxQuorinVerifyImageWritten(Handle, ImageToWrite, size);
            return status == HUX_SUCCESS ? _HuxQuorinFinishImageWrite(Handle) : status;
        }
    }

    // Word by word, leaving the words the NVM already holds. The loop stops
    // at the NVM's end even where the image was not cut to it.
    HuxMaskedDebugPrint(quorin_eeprom_image::kNvmMask, "Writing EEPOM buffer did ont succeed, trying write by word");
    const UINT32 words = std::min(size, nvm_size);
    for (UINT32 i = 0; i < words; ++i) {
        if (CurrentHardwareEepromData != nullptr && CurrentHardwareEepromData[i] == ImageToWrite[i])
            continue;
        const HUX_STATUS status = HuxWriteEeprom16(Handle, i, ImageToWrite[i]);
        if (status != HUX_SUCCESS) {
            // The words before it are written and the rest are not: the
            // checksum and CRCs are left as they were, so the damage shows
            // to a later validation instead of being sealed as valid.
            HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask, "Writing EEPOM word failed, terminating the loop.");
            (void)status;
            return kEepromWriteFailed;
        }
    }
    const HUX_STATUS status = _HuxQuorinVerifyImageWritten(Handle, ImageToWrite, words);
    return status == HUX_SUCCESS ? _HuxQuorinFinishImageWrite(Handle) : status;
}

HUX_STATUS _HuxQuorinWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                      BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData) {
    return _HuxQuorinWriteSharedEepromImage(Handle, ImageToWrite, ImageToWriteSize, WriteMacAddress, FALSE,
                                            CurrentHardwareEepromData);
}

HUX_STATUS _HuxQuorinWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                              BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                              UINT32 EepromImageDataSize) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ImageToWrite == nullptr || EepromImageData == nullptr)
        return kEepromImageBad;
    if (!WriteMacAddress)
        _HuxQuorinWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
    const UINT32 words = std::min(ImageToWriteSize, EepromImageDataSize);
    (void)HuxUpdateEepromSizeWord(Handle, ImageToWrite, words, nullptr);
    std::copy_n(ImageToWrite, words, EepromImageData);
    return HUX_SUCCESS;
}

// ---- keeping the protected configuration -----------------------------------------------------

HUX_STATUS HuxQuorinWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                               BOOLEAN WriteToEeprom, UINT16* CurrentHardwareEepromData,
                                               UINT32 BlockTypeMask, void* ProtectedBlocks,
                                               UINT16 ProtectedBlocksCount) {
    HuxMaskedDebugPrint(quorin_eeprom_image::kTraceMask, "Entering HuxQuorinWriteEepromImageKeepConfig\n");
    quorin_hw* hw = _HuxQuorinHw(Handle);
    quorin_eeprom_image::BlockTable fresh;   // the new image's blocks
    quorin_eeprom_image::BlockTable current; // the board's blocks
    HUX_STATUS status;
    if (ProtectedBlocks != nullptr) {
        auto* caller = static_cast<quorin_eeprom_protected_block*>(ProtectedBlocks);
        fresh.rows = static_cast<quorin_eeprom_protected_block*>(
            HUX_ALLOC(sizeof(quorin_eeprom_protected_block) * std::max<UINT16>(ProtectedBlocksCount, 1)));
        if (fresh.rows == nullptr)
            return kNotEnoughSpace;
        fresh.owned = true;
        fresh.count = ProtectedBlocksCount;
        std::copy_n(caller, ProtectedBlocksCount, fresh.rows);
        current.rows = caller;
        current.count = ProtectedBlocksCount;
    } else {
        status = ReadBlocks(hw, fresh, BlockTypeMask, ImageToWrite, ImageToWriteSize,
                            "Error: Cannot read new EEPROM blocks!\n");
        if (status != HUX_SUCCESS)
            return status;
        status = ReadBlocks(hw, current, BlockTypeMask, CurrentHardwareEepromData, ImageToWriteSize,
                            "Error: Cannot read current EEPROM blocks!\n");
        if (status != HUX_SUCCESS)
            return status;
    }

    if (fresh.count != current.count) {
        HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask, "Cannot merge config data with new EEPROM image!\n");
        return kNvmCannotMergeImages;
    }
    for (UINT16 i = 0; i < current.count; ++i) {
        if (fresh.rows[i].block_size != current.rows[i].block_size) {
            HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask, "Block size mismatch at block %d!\n",
                                static_cast<int>(i));
            return kNvmCannotMergeImages;
        }
    }

    // The board's blocks, read from its copy, go into the new image.
    current.owned_buffers = current.owned;
    for (UINT16 i = 0; i < current.count; ++i) {
        // A caller's row may name any size: a block is kept only inside the
        // NVM's 16-bit word space, so no larger buffer is taken for it.
        size_t bytes = 0;
        if (!_HuxCheckedArraySize(std::max<UINT32>(current.rows[i].block_size, 1), sizeof(UINT16),
                                  quorin_eeprom_image::kBlockBytesLimit, &bytes)) {
            HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask,
                                "Error: Cannot read current EEPROM blocks content!\n");
            return kEepromReadFailed;
        }
        current.rows[i].buffer = static_cast<UINT16*>(HUX_ALLOC(bytes));
        if (current.rows[i].buffer == nullptr)
            return kNotEnoughSpace;
    }
    if (quorin_read_protected_blocks(hw, current.rows, current.count, CurrentHardwareEepromData, ImageToWriteSize) !=
        QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask, "Error: Cannot read current EEPROM blocks content!\n");
        return kEepromReadFailed;
    }
    for (UINT16 i = 0; i < fresh.count; ++i)
        fresh.rows[i].buffer = current.rows[i].buffer;
    if (quorin_write_protected_blocks(hw, fresh.rows, fresh.count, ImageToWrite, ImageToWriteSize) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(quorin_eeprom_image::kNvmErrorMask, "Error: Cannot write current EEPROM blocks content!\n");
        return kEepromReadFailed;
    }
    if (!WriteToEeprom)
        return HUX_SUCCESS;
    return HuxWriteEepromImage(Handle, ImageToWrite, ImageToWriteSize, TRUE, CurrentHardwareEepromData);
}
