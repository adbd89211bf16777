// The gigabit module's whole-image and field-level NVM operations: the image
// write of the four-port generations, the board's MAC words carried into an
// image, the NVM size word, the MAC addresses kept in the NVM, the tracking
// id, the NVM version and the LAN port number.
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/huxbounds.h"
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_nvm.h"

namespace ombrel_nvm_image {

// kStatus and kEecd are MAC register offsets for _HuxReadMacReg, while kSizeWord,
// kAlternatePointer, kChecksumWord and kSections are 16-bit word indexes into the NVM or an image.
// All are plain integers, so nothing stops one kind being passed where the other is meant.
constexpr UINT32 kStatus = 0x8;
constexpr UINT32 kEecd = 0x10;
// The keep-config write answers this when the blocks of the new image and of the present NVM
// cannot be paired row by row.
constexpr HUX_STATUS HUX_EEPROM_MERGE_FAILED = 0xC86A2037u;
constexpr UINT32 kSizeWord = 0x12;
constexpr UINT32 kAlternatePointer = 0x37;
constexpr UINT32 kChecksumWord = 0x3F;
// First word of each LAN section's address, indexed by section or by LAN port; an index above 3
// must be masked before it gets here.
constexpr UINT16 kSections[4] = {0x000, 0x080, 0x0C0, 0x100};
// The most a kept block's buffer takes: the NVM's 16-bit word space.
constexpr UINT64 kBlockBytesLimit = 0x10000 * sizeof(UINT16);

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

UINT32 PciFunction(const HUX_ADAPTER_STRUCTURE* Adapter) { return Adapter->DeviceLocation.Bytes[1] >> 5; }

// How many LAN sections carry their own MAC words.
UINT32 MacSections(UINT32 MacTypeNumber) {
    // A type that is not listed counts as having four sections. A new type with fewer must be
    // added here, or the image's words at 0x80, 0xC0 and 0x100 would be replaced as if they were
    // addresses.
    switch (MacTypeNumber) {
    case 20:
        return 2;
    case 31:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 57:
    case 60:
    case 62:
    case 68:
    case 69:
        return 1;
    default:
        return 4;
    }
}

// Both 0 and 0xFFFF, the value of erased cells, mean that no pointer was set.
bool IsPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }

// Three words of an address, byte 0 in the low byte of the first. The
// first word that fails ends the access and is the answer: a later word's
// success must not hide it.
HUX_STATUS ReadAddress(HUX_ADAPTER_HANDLE Handle, UINT32 First, UINT8* Address) {
    // A failure in the second or third word leaves the earlier bytes already stored in Address, so
    // the caller may use the buffer only on success.
    for (UINT32 w = 0; w < 3; ++w) {
        UINT16 word = 0;
        const HUX_STATUS status = HuxReadEeprom16(Handle, First + w, &word);
        if (status != 0)
            return status;
        // The low byte comes first: a word of 0x2211 gives 0x11 and then 0x22.
        Address[2 * w] = static_cast<UINT8>(word);
        Address[2 * w + 1] = static_cast<UINT8>(word >> 8);
    }
    return HUX_SUCCESS;
}

// The reverse of ReadAddress with the same byte order. It stops at the first word that fails,
// which leaves the words before it written, and it does not touch the checksum.
HUX_STATUS WriteAddress(HUX_ADAPTER_HANDLE Handle, UINT32 First, const UINT8* Address) {
    for (UINT32 w = 0; w < 3; ++w) {
        const HUX_STATUS status =
            HuxWriteEeprom16(Handle, First + w, static_cast<UINT16>(Address[2 * w] | Address[2 * w + 1] << 8));
        if (status != 0)
            return status;
    }
    return HUX_SUCCESS;
}

// The size word put into an image (`_HuxOmbrelUpdateEepromSizeWord`), which
// forces a new detection of the NVM. On the types without a size word of
// their own the detection probes the size by writing a marker into the
// NVM's last word and putting the word back without looking at that write:
// a write the part drops there leaves the marker in a word the image write
// never reaches. The last word is read before and put back when it changed;
// a word that cannot be put back is the answer, before any image word is
// written. The detection may also find another size than the one known
// before (a size the last detection took from a part that failed): the
// words to write follow the size found now.
HUX_STATUS UpdateSizeWordInImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize, UINT32* Size) {
    // Zero stands for an unknown size; the test below then skips the read, since before - 1 would
    // wrap around.
    UINT32 before = 0;
    (void)HuxGetEepromSize(Handle, &before);
    UINT16 last = 0;
    const bool last_known = before != 0 && HuxReadEeprom16(Handle, before - 1, &last) == 0;
    (void)_HuxOmbrelUpdateEepromSizeWord(Handle, Image, ImageSize, nullptr);
    (void)HuxGetEepromSize(Handle, Size);
    // Nothing is put back when the old value is unknown, when the size found now differs (before -
    // 1 is then no longer the last word), when the word cannot be read again, or when it did not
    // change.
    UINT16 now = 0;
    if (!last_known || *Size != before || HuxReadEeprom16(Handle, before - 1, &now) != 0 || now == last)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Word 0x%x changed by the NVM detection, writing it back\n", before - 1);
    // This is the one path that can answer a failure; the results of the size word update and of
    // the size queries are dropped above.
    return _HuxOmbrelWriteEeprom16(Handle, before - 1, last);
}

// The manageability CRCs and the checksum over the written words, as
// HuxUpdateEepromChecksumAndCrc computes them (the CRCs, then the checksum).
// An NVM kept in flash takes its words into a shadow that the checksum
// update commits into the flash, and a flash can take a commit's
// programming without changing (a protected or worn part) where the commit
// cannot see it: there the words written are read back after the commit and
// compared with what the shadow held before it, bar the checksum word the
// commit computes; a word that differs answers the NVM write failure.
HUX_STATUS UpdateChecksumAndCrc(HUX_ADAPTER_HANDLE Handle, UINT32 Length) {
    // For the other NVM types, or with no words written, there is no shadow to compare and the
    // core's routine does both steps.
    if (Handle->EepromInfo.Type != HUX_EEPROM_EMULATED || Length == 0)
        return HuxUpdateEepromChecksumAndCrc(Handle);
    (void)HuxUpdateManageabilityCrcs(Handle, nullptr, 0);
    // One word is kept for each word written. The loops below stop on a bad status instead of
    // returning, so that the single release at the end is reached from every path after this one.
    auto* expected = static_cast<UINT16*>(HUX_ALLOC(sizeof(UINT16) * Length));
    if (expected == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    HUX_STATUS status = HUX_SUCCESS;
    // The snapshot is taken after the CRC update and before the commit. Taken earlier, the fresh
    // CRC words would show up as differences; taken later, there would be nothing independent to
    // compare with.
    for (UINT32 w = 0; w < Length && status == 0; ++w)
        status = HuxReadEeprom16(Handle, w, &expected[w]);
    if (status == 0)
        status = HuxUpdateEepromChecksum(Handle);
    for (UINT32 w = 0; w < Length && status == 0; ++w) {
        // The commit computes this word anew, so its old value in the snapshot proves nothing.
        if (w == kChecksumWord)
            continue;
        UINT16 back = 0;
        // A word that cannot be read back counts as one that did not take. The status set below
        // also ends the loop, so the first such word is the one reported.
        if (HuxReadEeprom16(Handle, w, &back) != 0 || back != expected[w]) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Word 0x%x did not take: 0x%04x where 0x%04x was written\n", w, back,
                                expected[w]);
            status = HUX_EEPROM_WRITE_FAILURE;
        }
    }
    HUX_FREE(expected);
    return status;
}

} // namespace ombrel_nvm_image

// ---- the image write -----------------------------------------------------------------------

void _HuxGandrelWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize) {
    // Works on the caller's image in place: the address words of each section are replaced by what
    // the NVM holds now, so that writing the image afterwards leaves the board's addresses as they
    // were.
    const UINT32 sections = ombrel_nvm_image::MacSections(ombrel_nvm_image::MacType(Handle));
    for (UINT32 s = 0; s < sections; ++s) {
        for (UINT32 w = 0; w < 3; ++w) {
            // A short image simply lacks the later sections; those words are skipped rather than
            // written past its end.
            const UINT32 index = ombrel_nvm_image::kSections[s] + w;
            if (index >= ImageSize)
                continue;
            UINT16 word = 0;
            (void)HuxReadEeprom16(Handle, index, &word);
            Image[index] = word;
        }
    }
    // The size test makes word 0x37 (55) readable before its pointer is looked at.
    if (ombrel_nvm_image::MacType(Handle) > 64 && ImageSize > 55 &&
        ombrel_nvm_image::IsPointer(Image[ombrel_nvm_image::kAlternatePointer])) {
        // The image's alternate addresses are blanked, three words for each section. With a
        // pointer of 0x200 and four sections that is 0x200 to 0x20B, with one section 0x200 to
        // 0x202, and the image's end cuts the range short.
        const UINT32 first = Image[ombrel_nvm_image::kAlternatePointer];
        for (UINT32 i = first; i < first + 3 * sections && i < ImageSize; ++i)
            Image[i] = 0xFFFF;
    }
}

// Prepares the image first (kept addresses, then size word), writes the words that differ, then
// updates the checksum. ImageToWrite is changed on the way. CurrentHardwareEepromData may be null,
// and then every word in range is written; otherwise it must hold at least as many words as are
// written.
HUX_STATUS _HuxIBrisletWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                        BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_EEPROM_IMAGE_BAD;
    UINT32 start = 0;
    // When the board keeps its address, words 0 to 2 are both taken over into the image and left
    // out of the write. The other sections' address words do go through the loop, with the values
    // just read from the NVM.
    if (!WriteMacAddress) {
        _HuxGandrelWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
        start = 3;
    }
    UINT32 size = 0;
    // This has to come before the first image word is written: it settles the size that bounds the
    // loop, and a failure here still leaves the image unwritten.
    const HUX_STATUS kept = ombrel_nvm_image::UpdateSizeWordInImage(Handle, ImageToWrite, ImageToWriteSize, &size);
    if (kept != 0)
        return kept;
    // The smaller of the two sizes bounds the loop, so neither the image is read nor the NVM
    // written past its end.
    const UINT32 length = ImageToWriteSize < size ? ImageToWriteSize : size;
    for (UINT32 w = start; w < length; ++w) {
        if (CurrentHardwareEepromData != nullptr && CurrentHardwareEepromData[w] == ImageToWrite[w])
            continue;
        // The first word that fails ends the call; the words before it stay written, and the
        // checksum and reload steps are not reached.
        const HUX_STATUS status = _HuxOmbrelWriteEeprom16(Handle, w, ImageToWrite[w]);
        if (status != 0)
            return status;
    }
    // The CRCs and the checksum cover the written words, so they come last.
    const HUX_STATUS status = HuxUpdateEepromChecksumAndCrc(Handle);
    // The reload is done even when the checksum update failed, and its own result does not replace
    // that status.
    if (Handle->EepromInfo.Type == HUX_EEPROM_SPI)
        (void)_HuxOmbrelReloadEeprom(Handle);
    return status;
}

// The older types' image write: the size word in the image, word 0x12
// through the unlock where the hardware keeps it read-only, the on-board
// flash's own words, then every word that differs, the CRCs and the
// checksum.
HUX_STATUS _HuxOmbrelWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                      BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_EEPROM_IMAGE_BAD;
    // Asked for up front because the on-board flash case skips UpdateSizeWordInImage and would
    // otherwise have no size to bound the write.
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    // Unlike the writer above, the loop here still starts at word 0: the address words now equal
    // the NVM's, so the comparison passes over them.
    if (!WriteMacAddress)
        _HuxGandrelWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    const bool onboard_flash = (mac_type == 30 || mac_type == 31) && _HuxOmbrelIsMorventOnboardNvmFlash(Handle);
    // With on-board flash, word 0x12 is built from the flash's properties further down, so no size
    // detection is run for it.
    if (!onboard_flash) {
        const HUX_STATUS kept = ombrel_nvm_image::UpdateSizeWordInImage(Handle, ImageToWrite, ImageToWriteSize, &size);
        if (kept != 0)
            return kept;
    }
    // Taken only after the detection, which may have changed size.
    const UINT32 length = ImageToWriteSize < size ? ImageToWriteSize : size;
    // Set once the firmware has written word 0x12, so that the main loop does not try the ordinary
    // write on a word the hardware keeps read-only.
    bool size_word_done = false;
    if (mac_type != 30 && mac_type != 31) {
        UINT16 current = 0;
        (void)HuxReadEeprom16(Handle, ombrel_nvm_image::kSizeWord, &current);
        // The firmware is asked only on type 20, with the word locked, not erased in the NVM and
        // different from the image's. In the other cases the main loop treats it like any other
        // word.
        if (mac_type == 20 && ImageToWriteSize > ombrel_nvm_image::kSizeWord &&
            _HuxOmbrelIsEepromSizeWordReadOnly(Handle) && current != 0xFFFF &&
            current != ImageToWrite[ombrel_nvm_image::kSizeWord]) {
            // The hardware keeps the word read-only: the firmware writes it.
            // When it cannot, the image is not what was asked for, and that
            // is the answer.
            const HUX_STATUS unlocked =
                _HuxITrelvishWriteWord12h(Handle, ImageToWrite[ombrel_nvm_image::kSizeWord], size);
            if (unlocked != 0)
                return unlocked;
            size_word_done = true;
        }
    } else if (onboard_flash) {
        // The NVM lives in the flash: its words name the flash's opcodes.
        (void)_HuxOmbrelMapAndIdFlash(Handle);
        // This information is read only after the flash has been mapped and identified by the call
        // above.
        const HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
        const HUX_FLASH_CHIP_INFORMATION& chip = flash.FlashChipInfo;
        // The low byte of the image's word stays and the erase opcode becomes the high byte:
        // 0xABCD with opcode 0x20 becomes 0x20CD.
        if (ImageToWriteSize > 0x11)
            ImageToWrite[0x11] = static_cast<UINT16>((ImageToWrite[0x11] & 0x00FFu) | chip.SmallSectorErase << 8);
        if (ImageToWriteSize > ombrel_nvm_image::kSizeWord) {
            // Of the image's word only the bits in 0x53 survive. An image word of 0xFFFF becomes
            // 0x7E53, then 0x7E57 with 4096-byte sectors, and 0x7ED7 on type 31.
            UINT16 word = static_cast<UINT16>((ImageToWrite[ombrel_nvm_image::kSizeWord] & 0x53u) | 0x7E00u);
            if (chip.SmallSectorSize == 4096)
                word = static_cast<UINT16>(word | 0x4u);
            if (mac_type == 31)
                word = static_cast<UINT16>((word & 0xFFu) | 0x90u | 0x7E00u);
            ImageToWrite[ombrel_nvm_image::kSizeWord] = word;
        }
        if (mac_type == 31 && length > 15) {
            // The position of the lowest set bit is the base-two logarithm when units is a power
            // of two: an ActualFlashSize of 1024 gives 8 units and position 3, so a word of 0x1234
            // becomes 0x1334. The bound of 31 keeps the shift within 32 bits, and zero units give
            // position 0.
            const UINT32 units = flash.ActualFlashSize / 128u;
            UINT32 position = 0;
            while (position < 31 && units != 0 && (units & (1u << position)) == 0)
                ++position;
            ImageToWrite[0x0F] = static_cast<UINT16>((ImageToWrite[0x0F] & 0xF0FFu) | (position & 0xFu) << 8);
            // Word 0x4A is 74, hence the test. The whole word is replaced, with the opcode in the
            // high byte and zero in the low one.
            if (length > 74)
                ImageToWrite[0x4A] = static_cast<UINT16>(chip.ChipErase << 8);
        }
    }
    if ((mac_type == 30 || mac_type == 31) && Handle->EepromInfo.Type == HUX_EEPROM_EMULATED) {
        // Read, then written back with bit 20 alone cleared, so that the register's other bits
        // keep their state; this is done ahead of the word loop.
        const UINT32 eecd = _HuxReadMacReg(Handle, ombrel_nvm_image::kEecd);
        (void)HuxWriteMacRegister32(Handle, ombrel_nvm_image::kEecd, eecd & ~0x00100000u);
    }
    HUX_STATUS status = HUX_SUCCESS;
    // The status in the loop condition ends the write at the first word that fails, and the
    // checksum step below is then skipped.
    for (UINT32 w = 0; w < length && status == 0; ++w) {
        if (w == ombrel_nvm_image::kSizeWord && size_word_done)
            continue;
        UINT16 current = 0;
        // Without the caller's copy the NVM itself is read. If that read fails, the complement of
        // the image word is taken as the current value (0xEDCB for 0x1234), which can never be
        // equal and so forces the write.
        if (CurrentHardwareEepromData != nullptr)
            current = CurrentHardwareEepromData[w];
        else if (HuxReadEeprom16(Handle, w, &current) != 0)
            current = static_cast<UINT16>(~ImageToWrite[w]);
        if (current == ImageToWrite[w])
            continue;
        status = _HuxOmbrelWriteEeprom16(Handle, w, ImageToWrite[w]);
    }
    if (status == 0)
        status = ombrel_nvm_image::UpdateChecksumAndCrc(Handle, length);
    UINT16 first = 0;
    (void)HuxReadEeprom16(Handle, 0, &first);
    // The reload runs after a failed write as well, and its result does not change the answer.
    if (Handle->EepromInfo.Type == HUX_EEPROM_SPI)
        (void)_HuxOmbrelReloadEeprom(Handle);
    return status;
}

// Merges the image into a buffer instead of the NVM, which is still read for the board's
// addresses. The image itself is changed too, by the kept addresses and the size word. No CRC or
// checksum is computed here.
HUX_STATUS _HuxOmbrelWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                              BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                              UINT32 EepromImageDataSize) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ImageToWrite == nullptr || EepromImageData == nullptr)
        return HUX_EEPROM_IMAGE_BAD;
    UINT32 start = 0;
    if (!WriteMacAddress) {
        _HuxGandrelWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
        // Words 0 to 2 of the buffer then stay as they are, whatever the image holds there.
        start = 3;
    }
    // Bounded by both arrays, so a buffer shorter than the image gets only the leading part.
    const UINT32 length = ImageToWriteSize < EepromImageDataSize ? ImageToWriteSize : EepromImageDataSize;
    (void)HuxUpdateEepromSizeWord(Handle, ImageToWrite, ImageToWriteSize, nullptr);
    const bool keep_sections = !WriteMacAddress && _HuxOmbrelMacIn(Handle, 64, 69);
    for (UINT32 w = start; w < length; ++w) {
        // The other LAN functions' addresses stay as the buffer has them.
        if (keep_sections && ((w >= 0x80 && w < 0x83) || (w >= 0xC0 && w < 0xC3) || (w >= 0x100 && w < 0x103)))
            continue;
        EepromImageData[w] = ImageToWrite[w];
    }
    return HUX_SUCCESS;
}

// Carries the NVM's protected blocks into a new image. It lists the blocks of both sides, checks
// that they pair up, reads the current contents into buffers, writes those into the image and,
// when WriteToEeprom is set, writes the image out. Without it the merged result is left in
// ImageToWrite only.
HUX_STATUS _HuxOmbrelWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite,
                                                UINT32 ImageToWriteSize, BOOLEAN WriteToEeprom,
                                                UINT16* CurrentHardwareEepromData, UINT32 BlockTypeMask,
                                                void* ProtectedBlockList, UINT16 ProtectedBlocksCount) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY, "Entering _HuxOmbrelWriteEepromImageKeepConfig\n");
    // The core's slot carries the chip layer's block list untyped.
    auto* ProtectedBlocks = static_cast<struct tarsk_nvm_protected_block*>(ProtectedBlockList);
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_EEPROM_IMAGE_BAD;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    UINT32 nvm_size = 0;
    (void)HuxGetEepromSize(Handle, &nvm_size);
    using Block = struct tarsk_nvm_protected_block;
    Block* new_blocks = nullptr;
    Block* current_blocks = nullptr;
    UINT16 count = 0;
    // Decides who owns the list: it selects both where the rows come from and what finish
    // releases.
    const bool callers_list = ProtectedBlocks != nullptr;
    // Everything allocated here goes when the call ends; a caller's list and
    // the buffers hung on it stay with the caller.
    auto finish = [&](HUX_STATUS status) {
        // The rows of both lists point at the same buffers, so they are released through
        // current_blocks alone; going through new_blocks as well would free them twice. On the
        // exits before the lists are matched count is still 0 and no buffer has been taken yet.
        if (!callers_list && current_blocks != nullptr)
            for (UINT16 i = 0; i < count; ++i)
                HUX_FREE(current_blocks[i].buffer);
        HUX_FREE(new_blocks);
        if (!callers_list)
            HUX_FREE(current_blocks);
        return status;
    };
    // At least one row is taken, so that a null result means lack of memory and not an empty list.
    // Zeroing the rows leaves their buffer pointers null until one is assigned.
    auto allocate = [](UINT16 blocks) {
        Block* list = static_cast<Block*>(HUX_ALLOC(sizeof(Block) * (blocks == 0 ? 1u : blocks)));
        if (list != nullptr)
            std::memset(list, 0, sizeof(Block) * (blocks == 0 ? 1u : blocks));
        return list;
    };
    if (callers_list) {
        count = ProtectedBlocksCount;
        new_blocks = allocate(count);
        if (new_blocks == nullptr)
            return finish(HUX_NOT_ENOUGH_SPACE);
        // new_blocks is a copy, while current_blocks is the caller's own array. The buffers
        // allocated below are therefore stored in the caller's rows and remain there after the
        // call, failed or not.
        std::memcpy(new_blocks, ProtectedBlocks, sizeof(Block) * count);
        current_blocks = ProtectedBlocks;
    } else {
        UINT16 new_count = 0;
        // A first call without a list gets only the number of rows, which sizes the allocation for
        // the second call that fills it.
        if (tarsk_get_protected_blocks(hw, nullptr, &new_count, BlockTypeMask, ImageToWrite, ImageToWriteSize) != 0)
            return finish(HUX_NOT_IMPLEMENTED);
        new_blocks = allocate(new_count);
        if (new_blocks == nullptr)
            return finish(HUX_NOT_ENOUGH_SPACE);
        if (tarsk_get_protected_blocks(hw, new_blocks, &new_count, BlockTypeMask, ImageToWrite, ImageToWriteSize) !=
            0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Error: Cannot read new EEPROM blocks!\n");
            return finish(HUX_EEPROM_READ_FAILURE);
        }
        UINT16 current_count = 0;
        if (tarsk_get_protected_blocks(hw, nullptr, &current_count, BlockTypeMask, CurrentHardwareEepromData,
                                       nvm_size) != 0)
            return finish(HUX_NOT_IMPLEMENTED);
        current_blocks = allocate(current_count);
        if (current_blocks == nullptr)
            return finish(HUX_NOT_ENOUGH_SPACE);
        if (tarsk_get_protected_blocks(hw, current_blocks, &current_count, BlockTypeMask, CurrentHardwareEepromData,
                                       nvm_size) != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Error: Cannot read current EEPROM blocks!\n");
            return finish(HUX_EEPROM_READ_FAILURE);
        }
        // Rows are paired by their index alone, so a different count leaves no way to tell which
        // block belongs to which. The call gives up before any block is written into the image.
        if (new_count != current_count) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Cannot merge config data with new EEPROM image!\n");
            return finish(ombrel_nvm_image::HUX_EEPROM_MERGE_FAILED);
        }
        count = new_count;
    }
    for (UINT16 i = 0; i < count; ++i) {
        // A pair must also agree in size, since the buffer filled from the current block is
        // written out as the new one. For a caller's list both sides are the same rows and this
        // holds by itself.
        if (new_blocks[i].block_size != current_blocks[i].block_size) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Block size mismatch at block %d!\n", static_cast<int>(i));
            return finish(ombrel_nvm_image::HUX_EEPROM_MERGE_FAILED);
        }
    }
    for (UINT16 i = 0; i < count; ++i) {
        // A caller's row may name any size: a block is kept only inside the
        // NVM's 16-bit word space, so no larger buffer is taken for it.
        size_t bytes = 0;
        // A block of size 0 still gets one word, so that a null buffer below can only mean lack of
        // memory.
        const UINT32 words = current_blocks[i].block_size == 0 ? 1u : current_blocks[i].block_size;
        if (!_HuxCheckedArraySize(words, sizeof(UINT16), ombrel_nvm_image::kBlockBytesLimit, &bytes)) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Error: Cannot read current EEPROM blocks content!\n");
            return finish(HUX_EEPROM_READ_FAILURE);
        }
        // The limit allows up to 131072 bytes for a block; a block of 3 words takes 6. The row's
        // buffer pointer is replaced here, whatever it held.
        current_blocks[i].buffer = static_cast<UINT16*>(HUX_ALLOC(bytes));
        if (current_blocks[i].buffer == nullptr)
            return finish(HUX_NOT_ENOUGH_SPACE);
    }
    if (tarsk_read_protected_blocks(hw, current_blocks, count, CurrentHardwareEepromData, nvm_size) != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Error: Cannot read current EEPROM blocks content!\n");
        return finish(HUX_EEPROM_READ_FAILURE);
    }
    // The contents read under the current rows are now written under the new image's rows, which
    // is what moves a block whose place differs between the two.
    for (UINT16 i = 0; i < count; ++i)
        new_blocks[i].buffer = current_blocks[i].buffer;
    if (tarsk_write_protected_blocks(hw, new_blocks, count, ImageToWrite, ImageToWriteSize) != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Error: Cannot write current EEPROM blocks content!\n");
        return finish(HUX_EEPROM_READ_FAILURE);
    }
    HUX_STATUS status = HUX_SUCCESS;
    // TRUE for the MAC address stops the image write from fetching the addresses from the NVM
    // again, so the merged image goes out with the addresses it has.
    if (WriteToEeprom)
        status = HuxWriteEepromImage(Handle, ImageToWrite, ImageToWriteSize, TRUE, CurrentHardwareEepromData);
    return finish(status);
}

namespace ombrel_nvm_image {

// The alternate-address words of an image or the NVM: three per LAN
// function from the pointer word (four functions on the four-port types,
// one from type 68 on).
UINT32 AlternateAddressWords(UINT32 MacTypeNumber) {
    // Types below 65 get 0, which turns the clearing loops of both callers into no-ops.
    if (MacTypeNumber >= 65 && MacTypeNumber <= 67)
        return 12;
    return MacTypeNumber > 67 ? 3u : 0u;
}

} // namespace ombrel_nvm_image

// Fills the alternate addresses in an image with 0xFFFF and leaves the pointer words themselves
// alone. An image without a usable pointer is not an error.
HUX_STATUS _HuxClearAlternateMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_EEPROM_IMAGE_BAD;
    const UINT32 words = ombrel_nvm_image::AlternateAddressWords(ombrel_nvm_image::MacType(Handle));
    // Looks at word 0x37 and at its counterpart in the second bank, 0x837. Each is handled on its
    // own, so an image that ends before the second bank is still cleared in the first.
    for (UINT32 pointer_word : {ombrel_nvm_image::kAlternatePointer, ombrel_nvm_image::kAlternatePointer + 0x800u}) {
        if (pointer_word >= ImageSize || !ombrel_nvm_image::IsPointer(Image[pointer_word]))
            continue;
        // The second bank's pointer counts from the second bank.
        const UINT32 first = Image[pointer_word] + (pointer_word > ombrel_nvm_image::kAlternatePointer ? 0x800u : 0u);
        // With 0x0100 in word 0x837 on type 66, words 0x900 to 0x90B are filled; the image's end
        // cuts the range short.
        for (UINT32 i = first; i < first + words && i < ImageSize; ++i)
            Image[i] = 0xFFFF;
    }
    return HUX_SUCCESS;
}

// The same for the NVM itself, through the pointer in word 0x37 only. The words are written one by
// one without a checksum update.
HUX_STATUS _HuxClearAlternateMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT16 pointer = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, ombrel_nvm_image::kAlternatePointer, &pointer);
    // With an unset pointer status is still success, so having nothing to clear answers success.
    if (status != 0 || !ombrel_nvm_image::IsPointer(pointer))
        return status;
    const UINT32 words = ombrel_nvm_image::AlternateAddressWords(ombrel_nvm_image::MacType(Handle));
    for (UINT32 i = 0; i < words && status == 0; ++i)
        status = HuxWriteEeprom16(Handle, pointer + i, 0xFFFF);
    return status;
}

// ---- the size word ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord, UINT16* EepromImage,
                                             UINT32 ImageSize) {
    // Success here leaves EepromSizeWord unwritten, so a caller must set it beforehand if it may
    // meet another NVM type.
    if (Handle->EepromInfo.Type != HUX_EEPROM_SPI)
        return HUX_SUCCESS;
    (void)_HuxOmbrelManuallyDetectEeprom(Handle);
    UINT32 size = 0;
    HUX_STATUS status = HuxGetEepromSize(Handle, &size);
    if (status != 0)
        return status;
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    // Counts the halvings down to 1, which makes n the base-two logarithm of the size in words
    // less 6: 64 words give 0 and 0x4000 words give 8.
    int n = -6;
    for (UINT32 v = size; v > 1; v >>= 1)
        ++n;
    if (size == 0)
        n = -6;
    // The types below 20 count one lower from 128 words up: 64 and 128 words both give 0, 256
    // gives 1 and 0x4000 gives 7.
    if (mac_type < 20 && n != 0)
        --n;
    // The field sits at bit 8 on types 30 and 31 and at bit 10 on the others. For 0x4000 words a
    // word of 0x1234 becomes 0x1834 on type 30 and 0x2234 on type 20.
    const UINT16 field =
        static_cast<UINT16>((static_cast<UINT32>(n) & 0xFu) << (mac_type == 30 || mac_type == 31 ? 8 : 10));
    UINT16 word = 0;
    // Only the size field is replaced, so the remaining bits have to come from the word that will
    // be updated: the image's if it reaches that far, otherwise the NVM's.
    if (EepromImage != nullptr && ImageSize > ombrel_nvm_image::kSizeWord) {
        word = EepromImage[ombrel_nvm_image::kSizeWord];
    } else {
        status = HuxReadEeprom16(Handle, ombrel_nvm_image::kSizeWord, &word);
        if (status != 0)
            return status;
    }
    if (EepromSizeWord == nullptr)
        return HUX_INVALID_PARAMETER;
    if (mac_type == 30 || mac_type == 31) {
        *EepromSizeWord = static_cast<UINT16>((word & 0xF0FF) | field);
    } else if (mac_type >= 20) {
        *EepromSizeWord = static_cast<UINT16>((word & 0xC3FF) | field);
    } else {
        // On these types bit 9 goes with the size and is set exactly when the part uses 16 address
        // bits.
        UINT16 value = static_cast<UINT16>((word & 0xE3FF) | field);
        if (Handle->EepromInfo.AddressBits == 16)
            value = static_cast<UINT16>(value | 0x200);
        else
            value = static_cast<UINT16>(value & ~0x200);
        *EepromSizeWord = value;
    }
    return HUX_SUCCESS;
}

// Without an image the bits outside the size field are taken from the NVM's own word.
HUX_STATUS HuxOmbrelCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord) {
    return _HuxOmbrelCalculateEepromSizeWord(Handle, EepromSizeWord, nullptr, 0);
}

HUX_STATUS _HuxOmbrelUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                          BOOLEAN* Updated) {
    // Cleared first, so that each exit without a change, failures included, reports FALSE.
    if (Updated != nullptr)
        *Updated = FALSE;
    if (Handle->EepromInfo.Type != HUX_EEPROM_SPI)
        return HUX_SUCCESS;
    UINT16 computed = 0;
    HUX_STATUS status = _HuxOmbrelCalculateEepromSizeWord(Handle, &computed, EepromImage, ImageSize);
    if (status != 0)
        return status;
    // The same test as in the calculation, so the word compared and replaced is the one the new
    // value was built from.
    const bool in_image = EepromImage != nullptr && ImageSize > ombrel_nvm_image::kSizeWord;
    UINT16 current = 0;
    if (in_image) {
        current = EepromImage[ombrel_nvm_image::kSizeWord];
    } else {
        status = HuxReadEeprom16(Handle, ombrel_nvm_image::kSizeWord, &current);
        if (status != 0)
            return status;
    }
    // An equal word is left alone, which spares the NVM a write.
    if (current == computed)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Word 12h = 0x%04x. Need to write 0x%04x\n", current, computed);
    if (in_image) {
        EepromImage[ombrel_nvm_image::kSizeWord] = computed;
    } else {
        // One type keeps the word read-only: the firmware writes it.
        if (ombrel_nvm_image::MacType(Handle) == 20) {
            // The firmware's write takes the NVM size along with the word, so it is looked up
            // first.
            UINT32 size = 0;
            (void)HuxGetEepromSize(Handle, &size);
            status = _HuxITrelvishWriteWord12h(Handle, computed, size);
        } else {
            status = HuxWriteEeprom16(Handle, ombrel_nvm_image::kSizeWord, computed);
        }
        if (status != 0)
            return status;
    }
    if (Updated != nullptr)
        *Updated = TRUE;
    return HUX_SUCCESS;
}

// These three answer success without touching their arguments, so a caller's size word keeps
// whatever it held before.
HUX_STATUS _HuxOmbrelGenericCalculateEepromSizeWord(HUX_ADAPTER_HANDLE, UINT16*) { return HUX_SUCCESS; }
// Updated is not set to FALSE here, unlike in _HuxOmbrelUpdateEepromSizeWord; a caller that reads
// it must initialise it.
HUX_STATUS _HuxOmbrelGenericUpdateEepromSizeWord(HUX_ADAPTER_HANDLE, UINT16*, UINT32, BOOLEAN*) { return HUX_SUCCESS; }
HUX_STATUS _HuxOmbrelGenericVerifyEepromSizeWord(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }

// Only type 20 has this lock, shown by bit 8 of register 0x10; for the other types the register is
// not read.
BOOLEAN _HuxOmbrelIsEepromSizeWordReadOnly(HUX_ADAPTER_HANDLE Handle) {
    if (ombrel_nvm_image::MacType(Handle) != 20)
        return FALSE;
    return (_HuxReadMacReg(Handle, 0x10) & 0x100u) ? TRUE : FALSE;
}

// ---- MAC addresses in the NVM ------------------------------------------------------------------

UINT32 _HuxOmbrelGetLanPort(HUX_ADAPTER_HANDLE Handle) {
    // From type 64 on the port is read from bits 2 and 3 of the status register, types 53 to 59
    // have port 0 only, and the rest start from the PCI function.
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    UINT32 port = 0;
    if (mac_type >= 64)
        port = (_HuxReadMacReg(Handle, ombrel_nvm_image::kStatus) >> 2) & 0x3u;
    else if (mac_type >= 53 && mac_type <= 59)
        port = 0;
    else
        port = ombrel_nvm_image::PciFunction(Handle);
    // On these types bit 12 of NVM word 0x21 swaps the two ports: with it set, function 0 becomes
    // port 1 and function 1 becomes port 0.
    if (mac_type == 20 || (mac_type >= 60 && mac_type <= 63)) {
        UINT16 word = 0;
        (void)HuxReadEeprom16(Handle, 0x21, &word);
        if (word & 0x1000u)
            port = port == 0 ? 1 : 0;
    }
    return port;
}

HUX_STATUS _HuxOmbrelReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    // The NVM holds a single LAN address, that of port 0. Port 1 uses it with the lowest bit of
    // the last byte flipped, so a stored ending of 0x10 reads as 0x11.
    const bool port1 = _HuxOmbrelGetLanPort(Handle) == 1;
    HUX_STATUS status = HUX_SUCCESS;
    switch (Type) {
    case HUX_MAC_ADDRESS_LAN:
        status = ombrel_nvm_image::ReadAddress(Handle, 0, MacAddress);
        if (port1)
            MacAddress[5] ^= 0x01;
        return status;
    case HUX_MAC_ADDRESS_BMC: {
        // The start word depends on the type, and on some types on the port. The write function
        // below repeats this choice, and the two must stay in step or an address would be read
        // from another place than it was written to.
        UINT32 first = 0;
        if (mac_type == 11) {
            first = 0x9B;
        } else if (mac_type == 20 || mac_type == 40) {
            first = _HuxOmbrelGetLanPort(Handle) == 0 ? 0x42 : 0x52;
        } else if (mac_type == 30) {
            first = 0x80;
        } else if (mac_type == 62) {
            UINT16 pointer = 0;
            status = HuxReadEeprom16(Handle, _HuxOmbrelGetLanPort(Handle) == 0 ? 0x56 : 0x59, &pointer);
            if (status != 0)
                return status;
            // On type 62 the address lies 9 words into the block the pointer names: a pointer of
            // 0x200 gives word 0x209.
            first = pointer + 9u;
        } else {
            return HUX_FEATURE_NOT_SUPPORTED;
        }
        return ombrel_nvm_image::ReadAddress(Handle, first, MacAddress);
    }
    case HUX_MAC_ADDRESS_ALTERNATE: {
        UINT16 pointer = 0;
        status = HuxReadEeprom16(Handle, ombrel_nvm_image::kAlternatePointer, &pointer);
        if (status != 0)
            return status;
        status = ombrel_nvm_image::ReadAddress(Handle, pointer, MacAddress);
        if (port1)
            MacAddress[5] ^= 0x01;
        return status;
    }
    default:
        return HUX_FEATURE_NOT_SUPPORTED;
    }
}

HUX_STATUS _HuxOmbrelWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    if (Type == HUX_MAC_ADDRESS_LAN) {
        // The flip below works on a copy, so the caller's address stays as passed in.
        UINT8 address[6];
        for (int i = 0; i < 6; ++i)
            address[i] = MacAddress[i];
        // Undoes in advance the flip made on reading: port 1 given an ending of 0x11 stores 0x10.
        // Because the words are shared, this also sets port 0's address.
        if (_HuxOmbrelGetLanPort(Handle) == 1)
            address[5] ^= 0x01;
        return ombrel_nvm_image::WriteAddress(Handle, 0, address);
    }
    if (Type == HUX_MAC_ADDRESS_BMC) {
        UINT32 first = 0;
        if (mac_type == 11) {
            first = 0x9B;
        } else if (mac_type == 20 || mac_type == 40) {
            first = _HuxOmbrelGetLanPort(Handle) == 0 ? 0x42 : 0x52;
        } else if (mac_type == 30) {
            first = 0x80;
        } else if (mac_type == 62) {
            UINT16 pointer = 0;
            const HUX_STATUS status =
                HuxReadEeprom16(Handle, _HuxOmbrelGetLanPort(Handle) == 0 ? 0x56 : 0x59, &pointer);
            if (status != 0)
                return status;
            first = pointer + 9u;
        } else {
            return HUX_FEATURE_NOT_SUPPORTED;
        }
        return ombrel_nvm_image::WriteAddress(Handle, first, MacAddress);
    }
    // The alternate address can be read on these types but not written through this function.
    return HUX_FEATURE_NOT_SUPPORTED;
}

HUX_STATUS _HuxIDravenicReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                 UINT8* MacAddress) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    // Here each port has an address of its own, so no bit is flipped. The mask keeps the index
    // within the four entries of kSections.
    const UINT32 port = _HuxOmbrelGetLanPort(Handle) & 0x3u;
    if (Type == HUX_MAC_ADDRESS_LAN)
        return ombrel_nvm_image::ReadAddress(Handle, ombrel_nvm_image::kSections[port], MacAddress);
    if (Type == HUX_MAC_ADDRESS_ALTERNATE) {
        UINT16 pointer = 0;
        const HUX_STATUS status = HuxReadEeprom16(Handle, ombrel_nvm_image::kAlternatePointer, &pointer);
        if (status != 0)
            return status;
        // Alternate addresses lie one after another, three words for each port: with a pointer of
        // 0x200, port 2 starts at 0x206.
        return ombrel_nvm_image::ReadAddress(Handle, pointer + 3u * port, MacAddress);
    }
    return HUX_FEATURE_NOT_SUPPORTED;
}

HUX_STATUS _HuxIDravenicWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                UINT8* MacAddress) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Type != HUX_MAC_ADDRESS_LAN)
        return HUX_FEATURE_NOT_SUPPORTED;
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    // On type 68 with bit 6 of register 0x12010 clear, the address goes byte by byte to flash
    // offsets 0 to 5 instead of through the NVM words.
    if (mac_type == 68 && (_HuxReadMacReg(Handle, 0x12010) & 0x40u) == 0) {
        for (UINT32 i = 0; i < 6; ++i)
            status = HuxWriteFlash8(Handle, i, MacAddress[i]);
    } else {
        status = ombrel_nvm_image::WriteAddress(
            Handle, ombrel_nvm_image::kSections[_HuxOmbrelGetLanPort(Handle) & 0x3u], MacAddress);
    }
    // An alternate address that is present gets the new address as well. Its result is dropped, so
    // the answer speaks for the LAN address alone.
    if (mac_type > 64) {
        UINT16 pointer = 0;
        if (HuxReadEeprom16(Handle, ombrel_nvm_image::kAlternatePointer, &pointer) == 0 &&
            ombrel_nvm_image::IsPointer(pointer))
            (void)ombrel_nvm_image::WriteAddress(Handle, pointer + 3u * ombrel_nvm_image::PciFunction(Handle),
                                                 MacAddress);
    }
    return status;
}

// ---- tracking id and version -----------------------------------------------------------------------

HUX_STATUS _HuxOmbrelReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId) {
    // The id comes from the firmware version structure and not directly from words 0x42 and 0x43.
    // A null IpsomarId is accepted and only skips the store.
    struct tarsk_fw_version version = {};
    tarsk_get_fw_version(_HuxOmbrelHw(Handle), &version);
    if (IpsomarId != nullptr)
        *IpsomarId = version.ipsomar_id;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId) {
    // The high half only after the low half took; the first failure is the
    // answer.
    const HUX_STATUS status = HuxWriteEeprom16(Handle, 0x42, static_cast<UINT16>(IpsomarId));
    if (status != 0)
        return status;
    // An id of 0x80001234 puts 0x1234 into word 0x42 and 0x8000 into word 0x43.
    return HuxWriteEeprom16(Handle, 0x43, static_cast<UINT16>(IpsomarId >> 16));
}

HUX_STATUS _HuxOmbrelGetOriginalIpsomarIdOffset(UINT32* Offset) {
    if (Offset != nullptr)
        *Offset = 0;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    if (Handle == nullptr || Version == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 w3 = 0, w8 = 0, w9 = 0, w5 = 0;
    // All four words are read before the type is looked at, so a failure in one the type does not
    // use still ends the call.
    for (auto [index, word] : {std::pair<UINT32, UINT16*>{3, &w3}, {8, &w8}, {9, &w9}, {5, &w5}}) {
        const HUX_STATUS status = HuxReadEeprom16(Handle, index, word);
        if (status != 0)
            return status;
    }
    // Version must have room for 16 characters including the terminating zero, as the size of the
    // caller's buffer is not passed in.
    constexpr size_t kVersionText = 16;
    const UINT32 mac_type = ombrel_nvm_image::MacType(Handle);
    if (mac_type > 64) {
        if (w5 == 0xFFFF)
            return HUX_NOT_IMPLEMENTED;
        // Hexadecimal digits are printed as they stand: 0x1063 in word 5 gives "1.63". An erased
        // word 5 has no version to show.
        std::snprintf(Version, kVersionText, "%x.%x", w5 >> 12, w5 & 0xFF);
        return HUX_SUCCESS;
    }
    if (mac_type <= 10)
        return HUX_NOT_IMPLEMENTED;
    if (mac_type <= 49) {
        // With bit 11 of word 3 clear, words 8 and 9 are printed raw: 0x1234 and 0x5678 give
        // "12345678".
        if ((w3 & 0x800u) == 0) {
            std::snprintf(Version, kVersionText, "%04x%04x", w8, w9);
            return HUX_SUCCESS;
        }
        // Otherwise word 8 splits into three decimal numbers: 0x5123 gives "5.18.3". When both
        // words are erased, control falls through to word 5 below.
        if (!(w8 == 0xFFFF && w9 == 0xFFFF)) {
            std::snprintf(Version, kVersionText, "%d.%d.%d", w8 >> 12, (w8 >> 4) & 0xFF, w8 & 0xF);
            return HUX_SUCCESS;
        }
    }
    if (w5 == 0xFFFF)
        return HUX_NOT_IMPLEMENTED;
    // Reached by types 50 to 64 and by the older ones with erased words 8 and 9. The numbers are
    // decimal here, bit 15 and the low four bits are ignored, and 0x2150 gives "2.21".
    std::snprintf(Version, kVersionText, "%d.%d", (w5 >> 12) & 0x7, (w5 >> 4) & 0xFF);
    return HUX_SUCCESS;
}
