// The modules of a 10-gigabit flash from the third generation on: which
// exist, where their NVM pointer words put them and how large they are, in
// the adapter's flash and in a combined image (an image of the whole
// flash); the validation of a combined image before an update, and the
// management firmware's revision.
//
// Third generation (the Pendrow layout): a 4 KB shadow-RAM bank (bank B at
// 4096), modules of 0x40000 bytes and a 0x80000-byte option ROM; pointers of
// 0 and 0xFFFF are absent. Fourth generation (the Rastovel layout, with the
// Sembrik variant of the embedded types): a 0x4000-byte shadow RAM, every
// module NVM word 65 x 4 KB, only 0xFFFF absent in the flash. A pointer with
// bit 15 set counts in 4 KB units, otherwise it is the byte offset.
#include <cstdio>
#include <cstring>

#include "quorin_api.h"
#include "quorin_nvm_i.h"
#include "quorin_osdep.h"
#include "quorin_sem.h"

using namespace hux_quorin;

namespace quorin_flash_modules {

constexpr UINT32 kTraceMask = 0x10000;
constexpr UINT32 kFlashMask = 0x80000;
constexpr UINT32 kErrorMask = 0x840000;
constexpr UINT32 kEecSecondBank = 0x02000000; // EEC bit 25
// This word counts in 4 KB units and sits directly after the free area's pointer word 64, which
// the update validation relies on when it reads pointer + 1.
constexpr UINT32 kAreaSizeWord = 65;
constexpr UINT32 kPendrowBank = 4096;
constexpr UINT32 kPendrowModule = 0x40000;
constexpr UINT32 kPendrowOptionRom = 0x80000;
// Two whole 4096-byte banks, so an image that passes this minimum has room for bank B.
constexpr UINT32 kPendrowMinimum = 8192;
constexpr UINT32 kRastovelBank = 0x4000;
// Two whole 0x4000-byte banks, as with the third generation's minimum.
constexpr UINT32 kRastovelMinimum = 0x8000;
constexpr UINT32 kPhyConfigSize = 8192;
// Bytes to skip at the front of a kMacRastovelSoc2 image when no valid bank starts at its first
// byte.
constexpr UINT32 kSocPrefix = 4096;
// Except in the EMP image, the header compared during validation starts this many bytes before the
// module's end.
constexpr UINT32 kHeaderFromEnd = 660;
// A byte distance despite its name: it is added unscaled to the EMP image's byte offset.
constexpr UINT32 kVersionWord = 656;
// A set bit means the image carries no option ROM, whatever its pointer word says.
constexpr UINT8 kOptionRomAbsentBit = 0x08; // byte 33 of the bank
constexpr UINT8 kUpdateBehaviorCommand = 0x39;
// The one update behavior value that lets an image with a lower security revision through.
constexpr UINT8 kAnySecurityRevision = 3;

constexpr UINT32 kLastModule = HUX_FLASH_MODULE_BANK_A; // 21
// The kCheck values are single bits and may be combined in SecurityCheckFlags; each enables one
// comparison in _HuxRastovelValidateImageForUpdate.
constexpr UINT32 kCheckSecurityRevision = 0x01;
constexpr UINT32 kCheckAreaSize = 0x02;
constexpr UINT32 kCheckModuleId = 0x04;
constexpr UINT32 kCheckModuleSize = 0x08;
constexpr UINT32 kCheckDeviceId = 0x10;
constexpr UINT32 kCheckKeyBlock = 0x20;

// 0x8040 gives 0x40 * 4096 = 0x40000, while 0x4000 has bit 15 clear and stays byte offset 0x4000.
// The largest result, 0x7FFF000, fits in 32 bits. Callers must sort out the absent values first,
// because 0xFFFF would decode to that largest offset like a real pointer.
UINT32 Decode(UINT16 Pointer) { return (Pointer & 0x8000) != 0 ? (Pointer & 0x7FFFu) * 4096u : Pointer; }

// The top two bits of the first byte must be 01, so erased flash (0xFF) and zeroed memory both
// fail. The byte is read unconditionally, so the caller must know the buffer is not empty.
bool ValidBank(const UINT8* Bank) { return (Bank[0] & 0xC0) == 0x40; }

// Words are stored low byte first: word 65 is bytes 130 and 131. Nothing is bounds-checked here;
// the caller must know that both bytes lie inside the buffer.
UINT16 BankWord(const UINT8* Bank, UINT32 Word) {
    return static_cast<UINT16>(Bank[2 * Word] | Bank[2 * Word + 1] << 8);
}

// The valid shadow-RAM bank of a combined image (bank A first), or NULL.
const UINT8* FindBank(const UINT8* Image, UINT32 Size, UINT32 BankBytes) {
    // The size is tested before the first byte is read, so an empty or short image is never
    // touched. A bank that is returned also lies wholly inside the image.
    if (Size >= BankBytes && ValidBank(Image))
        return Image;
    // Bank B counts only when bank A is invalid and both banks fit. With 0x4000-byte banks an
    // image of 0x7FFF bytes can therefore only yield bank A.
    if (Size >= 2 * BankBytes && ValidBank(Image + BankBytes))
        return Image + BankBytes;
    return nullptr;
}

// Logs the failure and hands the status back unchanged, so the image lookups can log and return in
// one statement.
HUX_STATUS ComboFailure(const char* Routine, HUX_STATUS Status) {
    HuxMaskedDebugPrint(kFlashMask, "Error: %s returned %x\n", Routine, Status);
    return Status;
}

// The offset of a module from its pointer word; `absent` says which
// values name no module.
HUX_STATUS OffsetFromPointer(HUX_ADAPTER_HANDLE Handle, UINT32 Word, bool ZeroAbsent, UINT32* ModuleOffset) {
    // The value is judged before the read's status. If a failed read leaves it at 0, a caller with
    // ZeroAbsent set gets kNvmPointersCorrupted instead of the read's own error.
    UINT16 value = 0;
    const HUX_STATUS status = HuxReadEeprom16(Handle, Word, &value);
    if (value == 0xFFFF || (ZeroAbsent && value == 0)) {
        HuxMaskedDebugPrint(kFlashMask, "Shadow RAM pointer corrupted!\n");
        return kNvmPointersCorrupted;
    }
    // The output is written only on success; after any failure the caller's variable keeps its old
    // value.
    if (status == HUX_SUCCESS)
        *ModuleOffset = Decode(value);
    return status;
}

// Maps a module to the index of its pointer word, not to the pointer itself. It returns false and
// leaves Word alone for modules without one, including the shadow RAM, which the callers place by
// other means.
bool PendrowWord(HUX_FLASH_MODULES Module, UINT32* Word) {
    switch (Module) {
    case HUX_FLASH_MODULE_OPTION_ROM:
        *Word = 5;
        return true;
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
        *Word = 4;
        return true;
    case HUX_FLASH_MODULE_EMP_IMAGE:
        *Word = 15;
        return true;
    case HUX_FLASH_MODULE_FREE_AREA_1:
        *Word = 62;
        return true;
    default:
        return false;
    }
}

// Differs from the third generation's map in the EMP image, word 58 instead of 15, in the free
// area, word 64 instead of 62, and in knowing the PHY configuration.
bool RastovelWord(HUX_FLASH_MODULES Module, UINT32* Word) {
    switch (Module) {
    case HUX_FLASH_MODULE_OPTION_ROM:
        *Word = 5;
        return true;
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
        *Word = 4;
        return true;
    case HUX_FLASH_MODULE_EMP_IMAGE:
        *Word = 58;
        return true;
    case HUX_FLASH_MODULE_PHY_CONFIGURATION:
    case HUX_FLASH_MODULE_FREE_AREA_1:
        // The PHY configuration block and the free area share word 64.
        *Word = 64;
        return true;
    default:
        return false;
    }
}

// The modules whose size and offset come from the common pointer and size rules. The shadow RAM
// and the PHY configuration are left out because each has a fixed size and its own way of being
// located.
bool FirmwareModule(HUX_FLASH_MODULES Module) {
    return Module == HUX_FLASH_MODULE_OPTION_ROM || Module == HUX_FLASH_MODULE_PHY_FIRMWARE ||
           Module == HUX_FLASH_MODULE_EMP_IMAGE || Module == HUX_FLASH_MODULE_FREE_AREA_1;
}

} // namespace quorin_flash_modules

// ---- supported modules -------------------------------------------------------------------------

BOOLEAN _HuxPendrowIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    (void)Handle;
    // The answer depends on the module alone; a supported module can still have an absent pointer,
    // which shows only when its offset is asked for.
    return (Module == HUX_FLASH_MODULE_SHADOW_RAM || quorin_flash_modules::FirmwareModule(Module)) ? TRUE : FALSE;
}

BOOLEAN _HuxRastovelIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    switch (Module) {
    case HUX_FLASH_MODULE_SHADOW_RAM:
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
    case HUX_FLASH_MODULE_EMP_IMAGE:
    case HUX_FLASH_MODULE_FREE_AREA_1:
        return TRUE;
    // The option ROM is optional on the board, so support is decided by reading its pointer. A
    // word of 0xFFFF or a failed read gives FALSE, while a word of 0 still counts as present.
    case HUX_FLASH_MODULE_OPTION_ROM: {
        UINT32 offset = 0;
        return _HuxRastovelGetFlashModuleOffset(Handle, Module, &offset) == HUX_SUCCESS ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
}

// Unlike the Rastovel answer, this one admits the PHY configuration and refuses the PHY firmware.
// The update validation walks the supported modules, so this list also decides what is looked up
// in an image.
BOOLEAN _HuxSembrikIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    switch (Module) {
    case HUX_FLASH_MODULE_SHADOW_RAM:
    case HUX_FLASH_MODULE_EMP_IMAGE:
    case HUX_FLASH_MODULE_PHY_CONFIGURATION:
    case HUX_FLASH_MODULE_FREE_AREA_1:
        return TRUE;
    // Sembrik shares the Rastovel pointer words, so the same lookup decides whether an option ROM
    // exists.
    case HUX_FLASH_MODULE_OPTION_ROM: {
        UINT32 offset = 0;
        return _HuxRastovelGetFlashModuleOffset(Handle, Module, &offset) == HUX_SUCCESS ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
}

// ---- pointers, offsets, sizes --------------------------------------------------------------------

HUX_STATUS _HuxPendrowGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ModulePointer) {
    (void)Handle;
    // The result is the word index in the NVM, which the caller must still read and decode. The
    // largest index here is 62, so the cast to UINT8 loses nothing.
    UINT32 word = 0;
    if (ModulePointer == nullptr || !quorin_flash_modules::PendrowWord(Module, &word))
        return HUX_INVALID_PARAMETER;
    *ModulePointer = static_cast<UINT8>(word);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxRastovelGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module,
                                             UINT8* ModulePointer) {
    (void)Handle;
    // The PHY configuration and the free area both yield 64, and the word after it holds the area
    // size; the validation adds 1 to this result to reach it.
    UINT32 word = 0;
    if (ModulePointer == nullptr || !quorin_flash_modules::RastovelWord(Module, &word))
        return HUX_INVALID_PARAMETER;
    *ModulePointer = static_cast<UINT8>(word);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPendrowGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset) {
    if (ModuleOffset == nullptr || Module > HUX_FLASH_MODULE_FREE_AREA_1)
        return HUX_INVALID_PARAMETER;
    // The shadow RAM has no pointer word. The control register tells which bank is in use: with
    // bit 25 set the offset is 4096, otherwise 0.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        const UINT32 eec = _HuxReadMacReg(Handle, quorin_mval(_HuxQuorinHw(Handle), QUORIN_MV_NVM_CONTROL));
        *ModuleOffset = (eec & quorin_flash_modules::kEecSecondBank) != 0 ? quorin_flash_modules::kPendrowBank : 0;
        return HUX_SUCCESS;
    }
    UINT32 word = 0;
    if (!quorin_flash_modules::PendrowWord(Module, &word))
        return HUX_INVALID_PARAMETER;
    // Here 0 means absent as well as 0xFFFF, in contrast to the fourth generation's lookup.
    return quorin_flash_modules::OffsetFromPointer(Handle, word, true, ModuleOffset);
}

HUX_STATUS _HuxRastovelGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset) {
    if (ModuleOffset == nullptr || Module > HUX_FLASH_MODULE_FREE_AREA_1)
        return HUX_INVALID_PARAMETER;
    // The fourth generation reports offset 0 without asking the hardware for a bank.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *ModuleOffset = 0;
        return HUX_SUCCESS;
    }
    UINT32 word = 0;
    // FirmwareModule must be tested as well as the word map: the map knows the PHY configuration,
    // but its offset is refused here. Only the combined-image lookup locates that block.
    if (!quorin_flash_modules::FirmwareModule(Module) || !quorin_flash_modules::RastovelWord(Module, &word))
        return HUX_INVALID_PARAMETER;
    // A pointer of 0 is accepted and gives offset 0; only 0xFFFF is reported as corrupted.
    return quorin_flash_modules::OffsetFromPointer(Handle, word, false, ModuleOffset);
}

HUX_STATUS _HuxPendrowGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize) {
    if (ModuleSize == nullptr)
        return HUX_INVALID_PARAMETER;
    switch (Module) {
    case HUX_FLASH_MODULE_SHADOW_RAM:
        *ModuleSize = quorin_flash_modules::kPendrowBank;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_OPTION_ROM: {
        // Cut where it would pass the end of the usable flash.
        UINT32 offset = 0;
        // The size depends on where the option ROM starts, so a missing pointer makes the size
        // query fail too, with the same status.
        const HUX_STATUS status = _HuxPendrowGetFlashModuleOffset(Handle, Module, &offset);
        if (status != HUX_SUCCESS)
            return status;
        const UINT32 usable = Handle->FlashInfo.UsableFlashSize;
        UINT32 size = quorin_flash_modules::kPendrowOptionRom;
        // The sum is taken in 64 bits so that it cannot wrap. With 0x800000 usable bytes and an
        // offset of 0x7C0000, the end would be 0x840000, so the size is cut to 0x40000. An offset
        // at or past the end gives size 0 and still succeeds.
        if (static_cast<UINT64>(offset) + size > usable) {
            size = usable > offset ? usable - offset : 0;
            HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Warning! OROM size decreased to 0x%x", size);
        }
        *ModuleSize = size;
        return HUX_SUCCESS;
    }
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
    case HUX_FLASH_MODULE_EMP_IMAGE:
    case HUX_FLASH_MODULE_FREE_AREA_1:
        *ModuleSize = quorin_flash_modules::kPendrowModule;
        return HUX_SUCCESS;
    default:
        return HUX_INVALID_PARAMETER;
    }
}

HUX_STATUS _HuxRastovelGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize) {
    if (ModuleSize == nullptr || Module > HUX_FLASH_MODULE_FREE_AREA_1)
        return HUX_INVALID_PARAMETER;
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *ModuleSize = quorin_flash_modules::kRastovelBank;
        return HUX_SUCCESS;
    }
    if (Module == HUX_FLASH_MODULE_PHY_CONFIGURATION) {
        *ModuleSize = quorin_flash_modules::kPhyConfigSize;
        return HUX_SUCCESS;
    }
    // All four firmware modules share one size, read from word 65 below, so a change to that word
    // resizes all of them together.
    if (!quorin_flash_modules::FirmwareModule(Module))
        return HUX_INVALID_PARAMETER;
    UINT16 units = 0;
    const HUX_STATUS status = HuxReadEeprom16(Handle, quorin_flash_modules::kAreaSizeWord, &units);
    // As with the pointers, the value is judged before the read's status, so a failed read that
    // leaves 0 is reported as corruption.
    if (units == 0 || units == 0xFFFF) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Shadow RAM FPA size corrupted!\n");
        return kNvmPointersCorrupted;
    }
    // 64 units give 0x40000 bytes. The largest accepted value, 0xFFFE, gives 0xFFFE000, so the
    // product cannot overflow 32 bits.
    if (status == HUX_SUCCESS)
        *ModuleSize = units * 4096u;
    return status;
}

HUX_STATUS _HuxPendrowGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                   UINT32 BufferSize, UINT32* ModuleSize) {
    // Every other module has a fixed size on this generation, so the buffer is not needed and may
    // be null for them.
    if (Module != HUX_FLASH_MODULE_OPTION_ROM)
        return _HuxPendrowGetFlashModuleSize(Handle, Module, ModuleSize);
    if (ModuleSize == nullptr || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 offset = 0;
    // The offset still comes from the adapter's own pointer; the buffer contributes only its
    // length as the limit.
    const HUX_STATUS status = _HuxPendrowGetFlashModuleOffset(Handle, Module, &offset);
    if (status != HUX_SUCCESS)
        return status;
    UINT32 size = quorin_flash_modules::kPendrowOptionRom;
    // The same cut as for the adapter's flash, with the end of the buffer in place of the end of
    // the usable flash: a buffer that ends 0x20000 bytes past the offset gives size 0x20000.
    if (static_cast<UINT64>(offset) + size > BufferSize) {
        size = BufferSize > offset ? BufferSize - offset : 0;
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Warning! OROM size decreased to 0x%x", size);
    }
    *ModuleSize = size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxRastovelGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                    UINT32 BufferSize, UINT32* ModuleSize) {
    if (ModuleSize == nullptr || Buffer == nullptr || Module > HUX_FLASH_MODULE_FREE_AREA_1)
        return HUX_INVALID_PARAMETER;
    // The fixed sizes are answered before the buffer is looked at, so success for these two
    // modules says nothing about the image holding a valid bank.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *ModuleSize = quorin_flash_modules::kRastovelBank;
        return HUX_SUCCESS;
    }
    if (Module == HUX_FLASH_MODULE_PHY_CONFIGURATION) {
        *ModuleSize = quorin_flash_modules::kPhyConfigSize;
        return HUX_SUCCESS;
    }
    if (!quorin_flash_modules::FirmwareModule(Module))
        return HUX_INVALID_PARAMETER;
    // Word 65 of the image's valid bank, found past the second embedded
    // variant's prefix as the module lookup finds it.
    if (Handle->HuxMacType == kMacRastovelSoc2 && BufferSize >= quorin_flash_modules::kSocPrefix &&
        !quorin_flash_modules::ValidBank(Buffer)) {
        Buffer += quorin_flash_modules::kSocPrefix;
        BufferSize -= quorin_flash_modules::kSocPrefix;
    }
    // A bank is returned only if all its 0x4000 bytes fit, which keeps the read of word 65, at
    // bytes 130 and 131, inside the buffer.
    const UINT8* bank = quorin_flash_modules::FindBank(Buffer, BufferSize, quorin_flash_modules::kRastovelBank);
    if (bank == nullptr) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "No valid Shadow RAM bank found in image!\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    const UINT16 units = quorin_flash_modules::BankWord(bank, quorin_flash_modules::kAreaSizeWord);
    if (units == 0 || units == 0xFFFF) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Shadow RAM FPA size offset corrupted!\n");
        return kNvmPointersCorrupted;
    }
    *ModuleSize = units * 4096u;
    return HUX_SUCCESS;
}

// ---- modules in a combined image ------------------------------------------------------------------

HUX_STATUS _HuxPendrowGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                              UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize) {
    constexpr const char* kRoutine = "_HuxPendrowGetModuleFromComboImage";
    if (ComboBuffer == nullptr || ModuleBuffer == nullptr || ModuleBufferSize == nullptr ||
        !HuxIsFlashModuleSupported(Handle, Module))
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_INVALID_PARAMETER);
    *ModuleBuffer = nullptr;
    UINT32 size = 0;
    // The size is the adapter's, not the image's. An option ROM that was cut to the usable flash
    // is therefore taken from the image with the same cut size.
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != HUX_SUCCESS)
        return quorin_flash_modules::ComboFailure(kRoutine, status);
    // Both banks must fit even when bank A alone would be valid.
    if (ComboBufferSize < quorin_flash_modules::kPendrowMinimum) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Given image is too small!\n");
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    const UINT8* bank =
        quorin_flash_modules::FindBank(ComboBuffer, ComboBufferSize, quorin_flash_modules::kPendrowBank);
    if (bank == nullptr) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "No valid Shadow RAM bank found in image!\n");
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    // The module is the valid bank itself, so no pointer is followed. The result points into the
    // caller's buffer and nothing is copied; it lives only as long as that buffer. The same holds
    // for the other modules.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *ModuleBuffer = const_cast<UINT8*>(bank);
        *ModuleBufferSize = size;
        return HUX_SUCCESS;
    }
    UINT32 word = 0;
    (void)quorin_flash_modules::PendrowWord(Module, &word);
    // Both bytes of the pointer word must lie in the image. For word 62 in bank B the last byte is
    // at 4096 + 125 = 4221.
    if (static_cast<UINT32>(bank - ComboBuffer) + 2 * word + 1 >= ComboBufferSize)
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    const UINT16 pointer = quorin_flash_modules::BankWord(bank, word);
    // An empty pointer has its own status, apart from HUX_FLASH_IMAGE_BAD, so that a caller can
    // tell a module that was left out from a damaged image.
    if (pointer == 0 || pointer == 0xFFFF) {
        *ModuleBufferSize = 0;
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Pointer for module %d is empty\n",
                            static_cast<int>(Module));
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_REGION_EMPTY);
    }
    const UINT32 offset = quorin_flash_modules::Decode(pointer);
    // Added in 64 bits so that a large offset cannot wrap past the test. In a 0x800000-byte image,
    // a 0x40000-byte module at 0x7E0000 would end at 0x820000 and is refused.
    if (static_cast<UINT64>(offset) + size > ComboBufferSize) {
        *ModuleBufferSize = 0;
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask,
                            "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    *ModuleBuffer = ComboBuffer + offset;
    *ModuleBufferSize = size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxRastovelGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                               UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize) {
    constexpr const char* kRoutine = "_HuxRastovelGetModuleFromComboImage";
    if (ComboBuffer == nullptr || ModuleBuffer == nullptr || ModuleBufferSize == nullptr ||
        !HuxIsFlashModuleSupported(Handle, Module))
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_INVALID_PARAMETER);
    *ModuleBuffer = nullptr;
    UINT8* image = ComboBuffer;
    UINT32 image_size = ComboBufferSize;
    // The length is tested before the first byte is read. Once the prefix is skipped, every offset
    // and limit below counts from the new start, so image and image_size must be used from here
    // on, not ComboBuffer and ComboBufferSize.
    if (Handle->HuxMacType == kMacRastovelSoc2 && !(image_size > 0 && quorin_flash_modules::ValidBank(image))) {
        if (image_size < quorin_flash_modules::kSocPrefix)
            return quorin_flash_modules::ComboFailure(kRoutine, HUX_INVALID_PARAMETER);
        image += quorin_flash_modules::kSocPrefix;
        image_size -= quorin_flash_modules::kSocPrefix;
    }
    UINT32 size = 0;
    // Here the size is the image's own, from its word 65, so an image laid out with another area
    // size is cut by its own layout. The call comes before the minimum-size test, so a short image
    // may fail here first with that function's status.
    HUX_STATUS status = HuxGetFlashModuleSizeFromBuffer(Handle, Module, image, image_size, &size);
    if (status != HUX_SUCCESS)
        return quorin_flash_modules::ComboFailure(kRoutine, status);
    if (image_size < quorin_flash_modules::kRastovelMinimum) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Given image is too small!\n");
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    const UINT8* bank = quorin_flash_modules::FindBank(image, image_size, quorin_flash_modules::kRastovelBank);
    if (bank == nullptr) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "No valid Shadow RAM bank found in image!\n");
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *ModuleBuffer = const_cast<UINT8*>(bank);
        *ModuleBufferSize = size;
        return HUX_SUCCESS;
    }
    // Tested before the pointer, because the bit alone makes the option ROM empty.
    if (Module == HUX_FLASH_MODULE_OPTION_ROM && (bank[33] & quorin_flash_modules::kOptionRomAbsentBit) != 0) {
        *ModuleBufferSize = 0;
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_REGION_EMPTY);
    }
    UINT32 word = 0;
    (void)quorin_flash_modules::RastovelWord(Module, &word);
    // The PHY configuration's pointer is taken from the image's start.
    const UINT8* pointers = Module == HUX_FLASH_MODULE_PHY_CONFIGURATION ? image : bank;
    if (static_cast<UINT32>(pointers - image) + 2 * word + 1 >= image_size)
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    const UINT16 pointer = quorin_flash_modules::BankWord(pointers, word);
    // In an image 0 counts as empty too, although the adapter's lookup on this generation accepts
    // it.
    if (pointer == 0 || pointer == 0xFFFF) {
        *ModuleBufferSize = 0;
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Pointer for module %d is empty\n",
                            static_cast<int>(Module));
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_REGION_EMPTY);
    }
    const UINT32 offset = quorin_flash_modules::Decode(pointer);
    if (static_cast<UINT64>(offset) + size > image_size) {
        *ModuleBufferSize = 0;
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask,
                            "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    // A block whose first byte is 0xFF is taken as erased and reported as empty, despite its valid
    // pointer. The read must stay after the bounds test, which proves that the byte is inside the
    // image.
    if (Module == HUX_FLASH_MODULE_PHY_CONFIGURATION && image[offset] == 0xFF) {
        *ModuleBufferSize = 0;
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Pointer for module %d is empty\n",
                            static_cast<int>(Module));
        return quorin_flash_modules::ComboFailure(kRoutine, HUX_FLASH_REGION_EMPTY);
    }
    *ModuleBuffer = image + offset;
    *ModuleBufferSize = size;
    return HUX_SUCCESS;
}

// ---- update validation ------------------------------------------------------------------------------

UINT8 _HuxRastovelGetNvmUpdateBehavior(HUX_ADAPTER_HANDLE Handle) {
    QUORIN_HOSTIF_GET_FLASH_UPDATE_BEHAVIOR query{};
    query.Header = QUORIN_HOSTIF_HEADER{quorin_flash_modules::kUpdateBehaviorCommand, 0, 0xFF};
    UINT32 buffer[sizeof(query) / 4] = {};
    std::memcpy(buffer, &query, sizeof(query));
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const INT32 sent = quorin_host_interface_command(hw, buffer, sizeof(query), 5000, TRUE);
    UINT8 status = 0;
    // The status is fetched even when sending failed, so that the message below can show it;
    // either failure then counts.
    const INT32 answered = quorin_get_hi_status(hw, &status);
    if (sent != QUORIN_SUCCESS || answered != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "Unable to read Update Behavior 0x%02x\n", status);
        // Any failure answers 1, which is not kAnySecurityRevision, so the caller goes on refusing
        // a lower revision when the firmware cannot be asked.
        return 1;
    }
    std::memcpy(&query, buffer, sizeof(query));
    return query.SystemFirmwareUpdateControl;
}

// Works in two stages: first the optional comparison of the area size, then a walk over the
// supported modules that compares header fields in the image with those in the flash. The first
// mismatch or error ends it. With no flags set, the walk still refuses an image in which a
// supported module cannot be located.
HUX_STATUS _HuxRastovelValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32 SecurityCheckFlags, UINT8* Image,
                                              UINT32 ImageSize) {
    HuxMaskedDebugPrint(quorin_flash_modules::kTraceMask, "Entering %s\n", "_HuxRastovelValidateImageForUpdate");
    if ((SecurityCheckFlags & quorin_flash_modules::kCheckAreaSize) != 0) {
        // The free area's size must be the board's.
        UINT8* shadow = nullptr;
        UINT32 shadow_size = 0;
        HUX_STATUS status =
            HuxGetModuleFromComboImage(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &shadow, &shadow_size);
        // Only logged here: the status is overwritten next, and a lookup that left shadow null is
        // caught by the readable test below.
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "ERROR 0x%X: Cannot get module %d from image\n",
                                status, 0);
        UINT8 pointer = 0;
        status = HuxGetFlashModulePointerOffset(Handle, HUX_FLASH_MODULE_FREE_AREA_1, &pointer);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask,
                                "ERROR 0x%X: Cannot get FPA module %d pointer offset\n", status,
                                static_cast<int>(HUX_FLASH_MODULE_FREE_AREA_1));
        UINT16 board = 0;
        if (status == HUX_SUCCESS) {
            // Pointer word 64 plus 1 is word 65, the area size in 4 KB units.
            status = HuxReadEeprom16(Handle, pointer + 1u, &board);
            if (status != HUX_SUCCESS)
                HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "ERROR 0x%X: Cannot get FPA module %d size\n",
                                    status, static_cast<int>(HUX_FLASH_MODULE_FREE_AREA_1));
        }
        // An image without a shadow RAM has no size to agree.
        const bool readable = shadow != nullptr && shadow_size > 2 * quorin_flash_modules::kAreaSizeWord + 1;
        // Raw unit counts are compared, without scaling. This test comes before the status test,
        // so a mismatch is reported as a bad image even if reading the board's value failed.
        if (!readable || quorin_flash_modules::BankWord(shadow, quorin_flash_modules::kAreaSizeWord) != board) {
            HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "ERROR 0x%X: FPA Module %d size mismatch\n",
                                HUX_FLASH_IMAGE_BAD, 0);
            return HUX_FLASH_IMAGE_BAD;
        }
        if (status != HUX_SUCCESS)
            return status;
    }

    // The bound is inclusive and module value 0 is never visited. The support test skips the
    // values this adapter does not know.
    for (UINT32 m = 1; m <= quorin_flash_modules::kLastModule; ++m) {
        const auto module = static_cast<HUX_FLASH_MODULES>(m);
        if (!HuxIsFlashModuleSupported(Handle, module))
            continue;
        UINT8* data = nullptr;
        UINT32 size = 0;
        HUX_STATUS status = HuxGetModuleFromComboImage(Handle, module, Image, ImageSize, &data, &size);
        // A module the image leaves out is no reason to refuse it; every other failure ends the
        // validation.
        if (status == HUX_FLASH_REGION_EMPTY)
            continue;
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, "ERROR 0x%X: Cannot get module %d from image\n",
                                status, static_cast<int>(m));
            return status;
        }
        // The block must be locatable, but its contents are not compared.
        if (module == HUX_FLASH_MODULE_PHY_CONFIGURATION)
            continue;
        // A 0x40000-byte module has its header at 0x40000 - 660 = 0x3FD6C; the EMP image has it at
        // the front. For a size below 660 the subtraction wraps, so header must not be used before
        // the size test in the loop below.
        const UINT32 header = module == HUX_FLASH_MODULE_EMP_IMAGE ? 0 : size - quorin_flash_modules::kHeaderFromEnd;
        // At counts from the header, and Length must not exceed the 260-byte read buffer below.
        // Both texts are used as format strings and must take a status and then a module number,
        // in that order.
        struct Check {
            UINT32 Flag;
            UINT32 At;
            UINT32 Length;
            const char* ReadError;
            const char* Mismatch;
        };
        // The order of the rows decides which mismatch is reported when several fields differ. The
        // furthest field ends at 644 + 2 = 646, inside the 660 header bytes.
        const Check checks[] = {
            {quorin_flash_modules::kCheckModuleId, 60, 4, "ERROR 0x%X: Could not read LAD ModuleID for module %d\n",
             "ERROR 0x%X: LAD ModuleID for module %d do not match\n"},
            {quorin_flash_modules::kCheckModuleSize, 24, 4, "ERROR 0x%X: Could not read Module Size for module %d\n",
             "ERROR 0x%X: Module Size for module %d do not match\n"},
            {quorin_flash_modules::kCheckSecurityRevision, 40, 4,
             "ERROR 0x%X: Could not read module %d Security Revision\n",
             "ERROR 0x%X: Module %d has Security Revision lower than one in NVM\n"},
            {quorin_flash_modules::kCheckDeviceId, 644, 2, "ERROR 0x%X: Could not read DeviceID for module %d\n",
             "ERROR 0x%X: Device ID for module %d do not match\n"},
            {quorin_flash_modules::kCheckKeyBlock, 128, 260, "ERROR 0x%X: Could not read module %d RSA Private Key\n",
             "ERROR 0x%X: RSA Private Key for module %d do not match\n"},
        };
        for (const Check& check : checks) {
            if ((SecurityCheckFlags & check.Flag) == 0)
                continue;
            // A header that lies outside the image's module is no match.
            if (size < quorin_flash_modules::kHeaderFromEnd ||
                static_cast<UINT64>(header) + check.At + check.Length > size) {
                HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, check.Mismatch, HUX_FLASH_IMAGE_BAD,
                                    static_cast<int>(m));
                return HUX_FLASH_IMAGE_BAD;
            }
            UINT8 flash[260] = {};
            // The adapter is read at the same place within the module as the image, and header
            // comes from the image's module size. The two places correspond when both area sizes
            // agree, which kCheckAreaSize tests beforehand.
            status = HuxReadFlashModule(Handle, module, header + check.At, flash, check.Length);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, check.ReadError, status, static_cast<int>(m));
                return status;
            }
            const UINT8* field = data + header + check.At;
            bool refused;
            // The revision is the one field that may differ: equal or higher passes, compared as
            // signed numbers. With 5 in the flash, an image with 6 passes and one with 4 is
            // refused unless the behavior is 3. The firmware is asked only when the image's
            // revision is lower, since the left side of the condition is evaluated first.
            if (check.Flag == quorin_flash_modules::kCheckSecurityRevision) {
                INT32 ours = 0;
                INT32 theirs = 0;
                std::memcpy(&ours, flash, 4);
                std::memcpy(&theirs, field, 4);
                refused = theirs < ours &&
                          _HuxRastovelGetNvmUpdateBehavior(Handle) != quorin_flash_modules::kAnySecurityRevision;
            } else {
                refused = std::memcmp(flash, field, check.Length) != 0;
            }
            if (refused) {
                HuxMaskedDebugPrint(quorin_flash_modules::kFlashMask, check.Mismatch, HUX_FLASH_IMAGE_BAD,
                                    static_cast<int>(m));
                return HUX_FLASH_IMAGE_BAD;
            }
        }
    }
    return HUX_SUCCESS;
}

// ---- firmware revision ----------------------------------------------------------------------------

HUX_STATUS _HuxRastovelGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer) {
    if (HuxGetFlashProgrammingMode(Handle) == HUX_NO_FLASH_DETECTED) {
        HuxMaskedDebugPrint(quorin_flash_modules::kErrorMask, "Flash not present");
        return kFlashDoesNotExist;
    }
    UINT32 offset = 0;
    HUX_STATUS status = _HuxRastovelGetFlashModuleOffset(Handle, HUX_FLASH_MODULE_EMP_IMAGE, &offset);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_flash_modules::kErrorMask, "Error reading EEPROM");
        return status;
    }
    UINT16 version = 0;
    // The version word lies 656 bytes into the EMP image, whose start comes from pointer word 58.
    status = HuxReadFlash16(Handle, offset + quorin_flash_modules::kVersionWord, &version);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_flash_modules::kErrorMask, "Error reading FLASH");
        return status;
    }
    // The high byte is the major and the low byte the minor number, both in decimal: 0x020A
    // becomes REV:2.10. Longer text would be cut to the buffer size and still end in a zero byte.
    std::snprintf(Buffer, kFirmwareRevisionTextBytes, "REV:%d.%d", version >> 8, version & 0xFF);
    return HUX_SUCCESS;
}
