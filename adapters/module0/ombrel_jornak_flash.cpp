// The secured flash of the on-die-NVM controller: the flash set installed
// by programming mode over the register-sequenced (FLSW) engine, the flash
// modules (shadow RAM, option ROM, firmware image, first free area) with
// their sizes and offsets from the NVM or from an image, module reads and
// updates, combo images, protected and shared image writes with the
// firmware's authentication of a staged image, whole-flash erase, flash
// ownership and verification against an image.
#include <algorithm>
#include <cstring>

#include "core/devicegen_i.h"
#include "core/huxbounds.h"
#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_osdep.h"

namespace {

constexpr UINT32 kEecd = 0x10;
constexpr UINT32 kFwsm = 0x5B54;
constexpr UINT32 kFlswRetry = 0x12044;
constexpr UINT32 kFirmwareUpdate = 0x12108;
constexpr UINT32 kFirmwareValid = 0x8000;
constexpr UINT32 kEecdDumpDone = 1u << 18;
constexpr UINT32 kEecdBank1 = 1u << 25;
constexpr UINT32 kUpdateDone = 1u << 29;
constexpr UINT32 kUpdateRejected = 1u << 30;
constexpr UINT32 kUpdateStart = 1u << 31;
constexpr UINT32 kFlswDeviceErase = 0x03000000;
// One shadow-RAM bank. The two banks fill flash bytes 0 to 0x1FFF, which is why the option ROM
// starts at 0x2000. The same 4096 is also the unit of the pointer and size words.
constexpr UINT32 kBankBytes = 4096;
constexpr UINT32 kOptionRomOffset = 0x2000;
constexpr UINT32 kOneMegabyte = 0x100000;
// The pointer and size constants are word indexes, not byte offsets: word 0x10 occupies bytes 32
// and 33 of a bank.
constexpr UINT16 kFirmwarePointerWord = 0x10;
constexpr UINT16 kFreeAreaPointerWord = 0x40;
constexpr UINT16 kFreeAreaSizeWord = 0x41;
// This index is decimal and counts words inside the firmware module, not in the shadow RAM as the
// three above do; it is read from bytes 82 and 83 of the firmware image.
constexpr UINT16 kMdnsSizeWord = 41;

constexpr HUX_FLASH_MODULES kShadowRam = HUX_FLASH_MODULE_SHADOW_RAM;
constexpr HUX_FLASH_MODULES kOptionRom = HUX_FLASH_MODULE_OPTION_ROM;
constexpr HUX_FLASH_MODULES kFirmware = HUX_FLASH_MODULE_EMP_IMAGE;
constexpr HUX_FLASH_MODULES kFreeArea = HUX_FLASH_MODULE_FREE_AREA_1;

// NVM words never compared by the verification.
constexpr UINT16 kVerifySkipWords[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x30, 0x31, 0x3F, 0x40, 0x41};

// The text goes through "%s", so a percent sign in a message is printed and not taken as a
// conversion.
void Say(const char* text) { HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "%s", text); }

// A pointer word: with bit 15 a count of 4 KB units, else the byte offset.
UINT32 DecodePointer(UINT16 word) { return (word & 0x8000u) ? (word & 0x7FFFu) * 4096u : word; }

// Word `word` of an image buffer; false when it does not lie wholly inside.
bool ImageWord(const UINT8* Buffer, UINT32 Size, UINT32 word, UINT16* value) {
    // The end is computed in 64 bits so that a large word index cannot wrap and pass the test.
    // With Size 34, word 0x10 ends at byte 34 and is accepted; with Size 33 it is refused and
    // *value stays untouched.
    if (static_cast<UINT64>(word) * 2 + 2 > Size)
        return false;
    *value = static_cast<UINT16>(Buffer[2 * word] | Buffer[2 * word + 1] << 8);
    return true;
}

// Whether a shadow-RAM bank of an image carries the valid signature (bits
// 15:14 of its word 0x12 = 01b); a buffer too short for it has none.
bool ImageBankValid(const UINT8* Buffer, UINT32 Size, UINT32 bank) {
    // Words are stored low byte first, so the high byte of word 0x12 is byte 0x25 and the word's
    // bits 15:14 are bits 7:6 of that byte. For bank 1 the byte tested is 4096 + 37 = 4133.
    const UINT32 at = bank * kBankBytes + 0x25;
    return at < Size && (Buffer[at] & 0xC0u) == 0x40u;
}

// The size rule of the modules that come from pointer words (7, 15 and
// 24), over a word source.
template <typename Word>
HUX_STATUS PointerModuleSize(HUX_FLASH_MODULES Module, Word word, UINT32* Size, const char* SizeMessage) {
    // The word source is a parameter so that the live NVM and an image buffer go through one rule.
    // A source reports HUX_FLASH_IMAGE_BAD for a word outside its buffer, and *Size is written on
    // success only.
    UINT16 value = 0;
    if (Module == kOptionRom) {
        UINT16 firmware = 0;
        HUX_STATUS status = word(kFirmwarePointerWord, &firmware);
        // A too short image keeps its own status; other read failures fall into the next test and
        // are reported as corrupted pointers.
        if (status == HUX_FLASH_IMAGE_BAD)
            return status;
        // 0 and 0xFFFF, the value of an erased word, both count as no pointer.
        if (status != 0 || firmware == 0 || firmware == 0xFFFF) {
            Say("Could not read correct FW pointer!\n");
            return HUX_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        UINT16 free_area = 0;
        status = word(kFreeAreaPointerWord, &free_area);
        if (status == HUX_FLASH_IMAGE_BAD)
            return status;
        if (status != 0 || free_area == 0 || free_area == 0xFFFF) {
            Say("Could not read correct Free Area pointer!\n");
            return HUX_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        *Size = std::min(DecodePointer(firmware), DecodePointer(free_area)) - kOptionRomOffset;
        // The option ROM has no size word: it owns the gap from 0x2000 to the nearer of the
        // firmware and the free area. Firmware at 0x8010 (0x10000) and free area at 0x8050
        // (0x50000) give 0x10000 - 0x2000 = 0xE000 bytes, while a nearer pointer of 0x8002 decodes
        // to 0x2000 and gives size 0.
        return HUX_SUCCESS;
    }
    // The firmware and the free area share this one size word, because an update writes the new
    // firmware into the free area and the two regions swap roles. The word counts 4 KB units: 0x40
    // means 0x40000 bytes.
    const HUX_STATUS status = word(kFreeAreaSizeWord, &value);
    if (status != 0)
        return status;
    if (value == 0 || value == 0xFFFF) {
        Say(SizeMessage);
        return HUX_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *Size = static_cast<UINT32>(value) * 4096u;
    return HUX_SUCCESS;
}

// The FLSW engine's range routines in the byte-buffer shape of the slots.
HUX_STATUS FlswReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size, HUX_WRITE_FLASH_CALLBACK Cb) {
    // Only the pointer type changes here; the size pointer and the callback are handed on as they
    // came.
    return _HuxFlswReadFlashImage(Handle, reinterpret_cast<UINT32*>(Buffer), Size, Cb);
}
HUX_STATUS FlswWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                HUX_WRITE_FLASH_CALLBACK Cb) {
    return _HuxFlswWriteFlashRegion(Handle, reinterpret_cast<UINT32*>(Image), Size, Offset, Cb);
}

// Tells whether bit 15 of the register is set. The whole-flash erase uses it to choose between the
// engine's erase command and the serial erase.
bool FirmwareValid(HUX_ADAPTER_HANDLE Handle) { return (_HuxReadMacReg(Handle, kFwsm) & kFirmwareValid) != 0; }

// Format must hold exactly one integer conversion, which receives the status. The status comes
// back unchanged, so callers can log and return in one statement.
HUX_STATUS Fail(const char* Format, HUX_STATUS Status) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, Format, Status);
    return Status;
}

} // namespace

// ---- the flash set ---------------------------------------------------------------------------------

void _HuxJornakInitFlashFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The table of an adapter with another MAC type is left exactly as it was.
    if (_HuxOmbrelMacType(Adapter) != 68)
        return;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    // The mode decides the overrides further down. The full set is installed first and then cut
    // back, so a slot added above must also be considered in each of the three blocks below.
    const HUX_FLASH_MODE mode = HuxGetFlashProgrammingMode(Adapter);
    t.HuxFuncReadFlash8 = HuxFlswReadFlash8;
    t.HuxFuncReadFlash16 = HuxFlswReadFlash16;
    t.HuxFuncReadFlash32 = HuxFlswReadFlash32;
    t.HuxFuncWriteFlash8 = HuxFlswWriteFlash8;
    t.HuxFuncWriteFlash16 = HuxFlswWriteFlash16;
    t.HuxFuncWriteFlash32 = HuxFlswWriteFlash32;
    t.HuxFuncFlashWriteEnable = _HuxFlswFlashWriteEnable;
    t.HuxFuncFlashWriteDisable = _HuxFlswFlashWriteDisable;
    t.HuxFuncEraseFlashRegion = HuxFlswEraseFlashRegion;
    t.HuxFuncReadFlashImage = FlswReadFlashImage;
    t.HuxFuncEraseFlashImage = _HuxJornakEraseFlashImage;
    t.HuxFuncWriteFlashImage = _HuxJornakWriteFlashImage;
    t.HuxFuncWriteFlashRegion = FlswWriteFlashRegion;
    t.HuxFuncWriteSharedFlashImageEx = _HuxJornakWriteSharedFlashImageEx;
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    t.HuxFuncIsFlashModuleSupported = _HuxJornakIsFlashModuleSupported;
    t.HuxFuncGetFlashModuleSize = _HuxJornakGetFlashModuleSize;
    t.HuxFuncReadFlashModule = _HuxJornakReadFlashModule;
    t.HuxFuncUpdateFlashModule = _HuxJornakUpdateFlashModule;
    t.HuxFuncVerifyNvm = _HuxVerifyNvmJornak;
    t.HuxFuncVerifyNvmModule = _HuxGenericVerifyNvmModule;
    t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxJornakGetFlashModuleSizeFromBuffer;
    t.HuxFuncGetFlashModulePointerOffset = _HuxJornakGetFlashModulePointer;
    t.HuxFuncGetFlashModuleOffset = _HuxJornakGetFlashModuleOffset;
    t.HuxFuncAcquireFlashOwnership = _HuxJornakAcquireFlashOwnership;
    t.HuxFuncReleaseFlashOwnership = _HuxJornakReleaseFlashOwnership;
    // Without a flash, the access, erase, write, verify and module slots are emptied. The image
    // read, the size from a buffer, the pointer and offset lookups and the ownership pair stay
    // installed.
    if (mode == HUX_NO_FLASH_DETECTED) {
        t.HuxFuncReadFlash8 = nullptr;
        t.HuxFuncReadFlash16 = nullptr;
        t.HuxFuncReadFlash32 = nullptr;
        t.HuxFuncWriteFlash8 = nullptr;
        t.HuxFuncWriteFlash16 = nullptr;
        t.HuxFuncWriteFlash32 = nullptr;
        t.HuxFuncFlashWriteEnable = nullptr;
        t.HuxFuncFlashWriteDisable = nullptr;
        t.HuxFuncEraseFlashRegion = nullptr;
        t.HuxFuncEraseFlashImage = nullptr;
        t.HuxFuncWriteFlashImage = nullptr;
        t.HuxFuncWriteFlashRegion = nullptr;
        t.HuxFuncWriteSharedFlashImageEx = nullptr;
        t.HuxFuncVerifyFlash = nullptr;
        t.HuxFuncIsFlashModuleSupported = nullptr;
        t.HuxFuncGetFlashModuleSize = nullptr;
        t.HuxFuncReadFlashModule = nullptr;
        t.HuxFuncUpdateFlashModule = nullptr;
        t.HuxFuncVerifyNvm = nullptr;
        t.HuxFuncVerifyNvmModule = nullptr;
    }
    // This device gets no module or verify functions, and its shared write becomes the plain
    // whole-image write, which takes the same arguments including Flags. The return keeps the
    // protected-mode changes below from being applied to it.
    if (Adapter->VendorInfo.Device == 0x1531) {
        t.HuxFuncIsFlashModuleSupported = nullptr;
        t.HuxFuncGetFlashModuleSize = nullptr;
        t.HuxFuncReadFlashModule = nullptr;
        t.HuxFuncUpdateFlashModule = nullptr;
        t.HuxFuncVerifyFlash = nullptr;
        t.HuxFuncVerifyNvm = nullptr;
        t.HuxFuncVerifyNvmModule = nullptr;
        t.HuxFuncWriteSharedFlashImageEx = _HuxJornakWriteFlashImageEx;
        return;
    }
    // In protected mode the whole-flash erase and write are withdrawn, region writes must pass the
    // protection check, and verification compares module by module, since the firmware may lie at
    // another offset in the flash than in the image.
    if (mode == HUX_PROTECTED_FLASH_MODE) {
        t.HuxFuncEraseFlashImage = nullptr;
        t.HuxFuncWriteFlashImage = nullptr;
        t.HuxFuncWriteFlashRegion = _HuxJornakWriteFlashRegionWithProtectionCheck;
        t.HuxFuncVerifyFlash = _HuxVerifyFlashJornak;
    }
}

// ---- ownership ---------------------------------------------------------------------------------------

HUX_STATUS _HuxJornakAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Reading takes no semaphore, so a request with Write FALSE succeeds without touching the
    // hardware.
    if (!Write)
        return HUX_SUCCESS;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // Ten attempts with 800 ms between them: nine pauses, so a semaphore that stays busy costs at
    // least 7.2 seconds before HUX_TIMEOUT_ERROR, plus the time spent inside acquire itself.
    for (UINT32 attempt = 0; attempt < 10; ++attempt) {
        if (hw->nvm.ops.acquire(hw) == 0)
            return HUX_SUCCESS;
        // No pause follows the last attempt, as nothing would be tried after it.
        if (attempt + 1 < 10)
            HuxDelayMilliseconds(800);
    }
    Say("Error: Unable to acquire SW semaphore\n");
    return HUX_TIMEOUT_ERROR;
}

// Gives back through the same operations table that the acquire uses. No result is taken from the
// release operation, so a valid handle yields success.
HUX_STATUS _HuxJornakReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    hw->nvm.ops.release(hw);
    return HUX_SUCCESS;
}

// ---- whole-flash erase and image writes -------------------------------------------------------------

HUX_STATUS _HuxJornakEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x90000, "Entering _HuxJornakEraseFlashmage\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The engine's erase command is carried out by the firmware, so it is tried only while the
    // firmware reports itself valid. Otherwise, and after any failure in this block, control falls
    // through to the serial erase at the end.
    if (FirmwareValid(Handle)) {
        // The firmware erases the device on the engine's device-erase command.
        if (_HuxGetFlswFlashOperationDone(Handle, nullptr) != 0) {
            Say("Flash not ready!\n");
        } else if (_HuxWriteFlswFlashCommand(Handle, kFlswDeviceErase, 0) != 0) {
            Say("Command not valid!\n");
        } else if (_HuxGetFlswFlashOperationDone(Handle, nullptr) == 0) {
            Say("Flash erased successfully.\n");
            return HUX_SUCCESS;
        } else {
            // A timed-out erase is repeated once, after bit 19 of the retry register has been
            // cleared with the other bits written back as read. A second timeout leads to the
            // serial erase.
            Say("Flash erase timed out Retrying.\n");
            (void)HuxWriteMacRegister32(Handle, kFlswRetry, _HuxReadMacReg(Handle, kFlswRetry) & ~(1u << 19));
            if (_HuxWriteFlswFlashCommand(Handle, kFlswDeviceErase, 0) != 0) {
                Say("Command not valid!\n");
            } else if (_HuxGetFlswFlashOperationDone(Handle, nullptr) == 0) {
                return HUX_SUCCESS;
            } else {
                Say("Flash erase timed out.\n");
            }
        }
    } else {
        Say("Firmware is corrupted!.\n");
    }
    Say("Erase operation failed using FLSW! Trying to erase using Bit-banging\n");
    // Reached by every path that did not return success above, so the caller sees the status of
    // this fallback and not that of the engine attempt.
    return _HuxSerialEraseFlashImage(Handle);
}

// Writes an image from flash offset 0. In Flags, bit 1 must be set, by which the caller accepts
// that the MAC address is not preserved, and bit 0 skips the erase. All arguments are checked
// before the erase, so a refused call leaves the flash as it was.
HUX_STATUS _HuxJornakWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY, "Entering _HuxJornakWriteFlashImage\n");
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != 0) {
        Say("Flash size cannot be defined\n");
        return status;
    }
    // An image may be smaller than the device or fill it exactly, but not exceed it: with a flash
    // of 0x200000 bytes, 0x200001 is refused.
    if (Image == nullptr || ImageSize == 0 || ImageSize > flash_size) {
        Say("Flash image doesn't fit flash device\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    if ((Flags & 0x2u) == 0) {
        Say("MAC address preservation not supported.\n");
        return HUX_NOT_IMPLEMENTED;
    }
    // With bit 0 set nothing is erased here, and the image is written over whatever the caller
    // left in the flash.
    if ((Flags & 0x1u) == 0) {
        status = HuxEraseFlashImage(Handle);
        if (status != 0) {
            Say("Flash region cannot be erased\n");
            return status;
        }
    }
    // Once the erase has run, a failure here leaves the flash without a complete image; the status
    // is passed on and nothing is restored.
    status = _HuxFlswWriteFlashData(Handle, 0, ImageSize, reinterpret_cast<UINT32*>(Image), DisplayPercent);
    if (status != 0)
        Say("Flash region cannot be written\n");
    return status;
}

HUX_STATUS _HuxJornakWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    // Flag 0x2 alone means erase first and take the MAC address from the image.
    return _HuxJornakWriteFlashImageEx(Handle, Image, ImageSize, 0x2u, DisplayPercent);
}

// ---- modules -----------------------------------------------------------------------------------------

BOOLEAN _HuxJornakIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    // Shadow RAM, firmware and free area are supported on any flash size; only the option ROM
    // depends on it.
    if (Module == kShadowRam || Module == kFirmware || Module == kFreeArea)
        return TRUE;
    // The flash must be larger than 1 MB; exactly 0x100000 bytes does not qualify. The size starts
    // at 0, so if the query fails without setting it, the option ROM counts as unsupported.
    if (Module == kOptionRom) {
        UINT32 size = 0;
        (void)HuxGetFlashSize(Handle, &size);
        if (size > kOneMegabyte)
            return TRUE;
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash module not supported: %d\n", static_cast<int>(Module));
    return FALSE;
}

// Returns the index of the NVM word that holds the module's pointer, not the pointer's value: 16
// (0x10) for the firmware and 64 (0x40) for the free area. The other modules have no pointer word
// and are refused.
HUX_STATUS _HuxJornakGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer) {
    if (Pointer == nullptr || (Module != kFirmware && Module != kFreeArea) ||
        !_HuxJornakIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    *Pointer = Module == kFirmware ? 16 : 64;
    return HUX_SUCCESS;
}

// Takes the sizes from the adapter's NVM words. Support is not tested here, so the option ROM gets
// a size from the pointers even on a flash where the support check would refuse it.
HUX_STATUS _HuxJornakGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize) {
    if (ModuleSize == nullptr)
        return HUX_INVALID_PARAMETER;
    // The size is that of one bank, although the flash holds two.
    if (Module == kShadowRam) {
        *ModuleSize = kBankBytes;
        return HUX_SUCCESS;
    }
    if (Module != kOptionRom && Module != kFirmware && Module != kFreeArea)
        return HUX_INVALID_PARAMETER;
    // Feeds the shared size rule from the live NVM, so the answer follows pointer changes made
    // during an update.
    auto nvm_word = [Handle](UINT16 word, UINT16* value) { return HuxReadEeprom16(Handle, word, value); };
    return PointerModuleSize(Module, nvm_word, ModuleSize, "Shadow RAM FPA size corrupted!\n");
}

// Applies the rule of the live lookup to the words of an image; the adapter handle is not used.
HUX_STATUS _HuxJornakGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                  UINT32 BufferSize, UINT32* ModuleSize) {
    if (ModuleSize == nullptr || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    // The answer is fixed and BufferSize is not consulted, so a caller that goes on to use the
    // bank must check the buffer's length itself, as the combo-image lookup does.
    if (Module == kShadowRam) {
        *ModuleSize = kBankBytes;
        return HUX_SUCCESS;
    }
    if (Module != kOptionRom && Module != kFirmware && Module != kFreeArea)
        return HUX_INVALID_PARAMETER;
    // A word outside the image becomes HUX_FLASH_IMAGE_BAD, the one status the size rule hands on
    // unchanged for the option ROM pointers.
    auto image_word = [Buffer, BufferSize](UINT16 word, UINT16* value) -> HUX_STATUS {
        return ImageWord(Buffer, BufferSize, word, value) ? HUX_SUCCESS : HUX_FLASH_IMAGE_BAD;
    };
    return PointerModuleSize(Module, image_word, ModuleSize, "Shadow RAM FPA size offset corrupted!\n");
}

// Gives the module's byte offset in the flash as the adapter uses it now. The variant below gives
// the offset inside an image, and the two can differ for shadow RAM, firmware and free area.
HUX_STATUS _HuxJornakGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset) {
    if (ModuleOffset == nullptr || !_HuxJornakIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    switch (Module) {
    // The hardware bit tells which bank is in use: set means bank 1 at 4096, clear means bank 0 at
    // 0.
    case kShadowRam:
        *ModuleOffset = (_HuxReadMacReg(Handle, kEecd) & kEecdBank1) ? kBankBytes : 0u;
        return HUX_SUCCESS;
    case kOptionRom: {
        UINT32 size = 0;
        (void)HuxGetFlashSize(Handle, &size);
        if (size <= kOneMegabyte)
            return HUX_FLASH_REGION_EMPTY;
        *ModuleOffset = kOptionRomOffset;
        return HUX_SUCCESS;
    }
    // The support check above leaves only the firmware and the free area for this branch; each has
    // its offset in its own pointer word.
    default: {
        UINT16 pointer = 0;
        const HUX_STATUS status =
            HuxReadEeprom16(Handle, Module == kFirmware ? kFirmwarePointerWord : kFreeAreaPointerWord, &pointer);
        if (status != 0)
            return status;
        // 0xFFFF is what an erased word reads as, and decoding it would give the meaningless
        // offset 0x7FFF * 4096.
        if (pointer == 0xFFFF) {
            Say("Shadow RAM FPA pointer corrupted!\n");
            return HUX_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        *ModuleOffset = DecodePointer(pointer);
        return HUX_SUCCESS;
    }
    }
}

// Finds where a module lies inside an image. The image's own words decide, except for the option
// ROM, whose offset is fixed.
HUX_STATUS _HuxJornakGetFlashModuleOffsetFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                    UINT32 BufferSize, UINT32* ModuleOffset) {
    if (ModuleOffset == nullptr || Buffer == nullptr || !_HuxJornakIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    // The signatures in the image choose the bank, not the adapter's bank bit. Bank 0 is tested
    // first and wins when both are valid.
    if (Module == kShadowRam) {
        if (ImageBankValid(Buffer, BufferSize, 0)) {
            *ModuleOffset = 0;
            return HUX_SUCCESS;
        }
        if (ImageBankValid(Buffer, BufferSize, 1)) {
            *ModuleOffset = kBankBytes;
            return HUX_SUCCESS;
        }
        Say("No valid Shadow RAM bank found in image!\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    // The offset does not depend on the image, but the live lookup still applies the flash size
    // condition.
    if (Module == kOptionRom)
        return _HuxJornakGetFlashModuleOffset(Handle, Module, ModuleOffset);
    UINT16 pointer = 0;
    if (!ImageWord(Buffer, BufferSize, Module == kFirmware ? kFirmwarePointerWord : kFreeAreaPointerWord, &pointer))
        return HUX_FLASH_IMAGE_BAD;
    // An image without this module is reported as HUX_FLASH_REGION_EMPTY, apart from a damaged
    // one, so that the image writers can skip the module instead of failing.
    if (pointer == 0 || pointer == 0xFFFF) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Pointer for module %d is empty\n", static_cast<int>(Module));
        return HUX_FLASH_REGION_EMPTY;
    }
    *ModuleOffset = DecodePointer(pointer);
    return HUX_SUCCESS;
}

// Locates a module inside a combo image. On success *ModuleBuffer points into ComboBuffer: nothing
// is copied, so it must not be freed and is valid only as long as the image is.
HUX_STATUS _HuxJornakGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                             UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize) {
    auto fail = [](HUX_STATUS status) {
        return Fail("Error: _HuxJornakGetModuleFromComboImage returned %x\n", status);
    };
    if (ComboBuffer == nullptr || ModuleBuffer == nullptr || ModuleBufferSize == nullptr ||
        !_HuxJornakIsFlashModuleSupported(Handle, Module))
        return fail(HUX_INVALID_PARAMETER);
    // The size is stored in *ModuleBufferSize before the offset is known, so the caller may use it
    // only when the whole call succeeds.
    HUX_STATUS status = HuxGetFlashModuleSizeFromBuffer(Handle, Module, ComboBuffer, ComboBufferSize, ModuleBufferSize);
    if (status != 0)
        return fail(status);
    // Either bank may turn out to be the valid one, so the image must hold both, 8192 bytes,
    // before one is chosen.
    if (Module == kShadowRam && ComboBufferSize < 2 * kBankBytes) {
        Say("Given image is too small!\n");
        return fail(HUX_FLASH_IMAGE_BAD);
    }
    UINT32 offset = 0;
    if (Module == kOptionRom) {
        UINT16 firmware = 0;
        // 0x8002 decodes to 2 * 4096 = 0x2000, the start of the option ROM. Firmware placed there
        // leaves no room for a ROM, so the image has none.
        if (ImageWord(ComboBuffer, ComboBufferSize, kFirmwarePointerWord, &firmware) && firmware == 0x8002)
            return fail(HUX_FLASH_REGION_EMPTY);
        status = _HuxJornakGetFlashModuleOffset(Handle, Module, &offset);
    } else {
        status = _HuxJornakGetFlashModuleOffsetFromBuffer(Handle, Module, ComboBuffer, ComboBufferSize, &offset);
    }
    if (status != 0)
        return fail(status);
    // The sum is formed in 64 bits so that it cannot wrap. A module at 0x10000 with 0x40000 bytes
    // needs an image of at least 0x50000 bytes; a shorter one is refused and the size set to 0.
    if (static_cast<UINT64>(offset) + *ModuleBufferSize > ComboBufferSize) {
        *ModuleBufferSize = 0;
        Say("Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
        return fail(HUX_FLASH_IMAGE_BAD);
    }
    *ModuleBuffer = ComboBuffer + offset;
    return HUX_SUCCESS;
}

// ---- protected regions -----------------------------------------------------------------------------------

BOOLEAN _HuxJornakIsFlashRegionProtected(HUX_ADAPTER_HANDLE Handle, UINT32 Start, UINT32 Size) {
    // Both shadow-RAM banks, bytes 0 to 0x1FFF, are protected whatever the write's length, and
    // this is decided without reading the NVM.
    if (Start < 2 * kBankBytes)
        return TRUE;
    UINT32 offset = 0;
    UINT32 size = 0;
    // When the firmware's place or size cannot be read, the region counts as protected: a write is
    // refused rather than risked over the running firmware.
    if (HuxGetFlashModuleOffset(Handle, kFirmware, &offset) != 0) {
        Say("Error reading FLASH module offset");
        return TRUE;
    }
    if (HuxGetFlashModuleSize(Handle, kFirmware, &size) != 0) {
        Say("Error reading FLASH module size");
        return TRUE;
    }
    // Both ends are exclusive and held in 64 bits, so a start and size near 4 GB cannot wrap to a
    // small end and slip past the overlap test.
    const UINT64 end = static_cast<UINT64>(offset) + size;
    const UINT64 last = static_cast<UINT64>(Start) + Size;
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Protected module Start 0x%x, End 0x%x\n", offset,
                        static_cast<UINT32>(end));
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Tried to write from 0x%x to 0x%x\n", Start, static_cast<UINT32>(last));
    // Two ranges overlap when each starts before the other ends. With firmware from 0x10000 to
    // 0x50000, a write ending at 0x10000 or starting at 0x50000 is allowed, while one of a single
    // byte at 0x4FFFF is refused.
    if (Start < end && last > offset) {
        Say("Tried to write to protected region!\n");
        return TRUE;
    }
    return FALSE;
}

// Stands in for the plain region write in protected mode. The whole range is judged before
// anything is written, so a refused write changes nothing.
HUX_STATUS _HuxJornakWriteFlashRegionWithProtectionCheck(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                         UINT32 RegionOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (_HuxJornakIsFlashRegionProtected(Handle, RegionOffset, ImageSize)) {
        Say("ERROR: Trying to write to protected region\n");
        return HUX_FLASH_REGION_PROTECTED;
    }
    // The engine routine is called directly: in protected mode the region-write slot holds this
    // very function.
    return FlswWriteFlashRegion(Handle, Image, ImageSize, RegionOffset, DisplayPercent);
}

// ---- module reads and updates -------------------------------------------------------------------------

HUX_STATUS _HuxJornakReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 BufferSize) {
    auto fail = [](HUX_STATUS status) { return Fail("Error: _HuxJornakReadFlashModule returned %x\n", status); };
    UINT32 module_size = 0;
    // The order matters: the size is read only for a supported module, and the offset is compared
    // only with a size that was read. Offset < module_size keeps the subtractions below from
    // wrapping.
    if (Buffer == nullptr || !_HuxJornakIsFlashModuleSupported(Handle, Module) ||
        HuxGetFlashModuleSize(Handle, Module, &module_size) != 0 || Offset >= module_size)
        return fail(HUX_INVALID_PARAMETER);
    // Bytes beyond the module's end stay 0xFF, as erased flash reads, so the caller gets a fully
    // defined buffer.
    std::memset(Buffer, 0xFF, BufferSize);
    UINT32 length = BufferSize;
    // A request past the module's end is shortened and still succeeds. For a 4096-byte module,
    // Offset 4000 and a 200-byte buffer, 96 bytes are read and the last 104 stay 0xFF; only the
    // log tells the caller.
    if (length > module_size - Offset) {
        length = module_size - Offset;
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH,
                            "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d\n",
                            static_cast<int>(length));
    }
    UINT32 module_offset = 0;
    HUX_STATUS status = HuxGetFlashModuleOffset(Handle, Module, &module_offset);
    if (status != 0)
        return fail(status);
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Requested to read Module=%d of size=0x%X from offset=0x%X\n",
                        static_cast<int>(Module), length, Offset);
    UINT32 flash_size = 0;
    // Computed wide so that the sum cannot wrap. After the comparison with the flash size, the
    // casts back to 32 bits in the loops lose nothing.
    const UINT64 first = static_cast<UINT64>(module_offset) + Offset;
    if (HuxGetFlashSize(Handle, &flash_size) != 0 || first + length >= flash_size) {
        Say("Error: Requested read region overlaps flash size!\n");
        return fail(HUX_INVALID_PARAMETER);
    }
    (void)HuxAcquireFlashOwnership(Handle, FALSE);
    UINT32 done = 0;
    // Whole 32-bit reads come first, and the loop below picks up the rest: a length of 10 takes
    // two of them and then two single bytes. done never exceeds length, so the unsigned difference
    // cannot wrap.
    for (; length - done >= 4; done += 4) {
        UINT32 value = 0;
        // From the acquire on, each exit has to release ownership, so the failure paths do it
        // before returning.
        if (HuxReadFlash32(Handle, static_cast<UINT32>(first) + done, &value) != 0) {
            (void)HuxReleaseFlashOwnership(Handle);
            return fail(HUX_FLASH_READ_FAILED);
        }
        // The value is split low byte first, so flash byte order is kept whatever the host's byte
        // order is.
        for (UINT32 i = 0; i < 4; ++i)
            Buffer[done + i] = static_cast<UINT8>(value >> (8 * i));
    }
    for (; done < length; ++done) {
        if (HuxReadFlash8(Handle, static_cast<UINT32>(first) + done, &Buffer[done]) != 0) {
            (void)HuxReleaseFlashOwnership(Handle);
            return fail(HUX_FLASH_READ_FAILED);
        }
    }
    (void)HuxReleaseFlashOwnership(Handle);
    return HUX_SUCCESS;
}

// ModuleOffset is an absolute flash offset chosen by the caller; for the firmware it must be that
// of the free area, not of the running image. Size is only read. The firmware takes the long path
// through authentication, the other modules a plain region write.
HUX_STATUS _HuxJornakWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 ModuleOffset,
                                      UINT8* Buffer, UINT32* Size) {
    auto fail = [](HUX_STATUS status) { return Fail("Error: _HuxJornakWriteFlashModule returned %x\n", status); };
    if (Buffer == nullptr || Size == nullptr || *Size == 0 || !_HuxJornakIsFlashModuleSupported(Handle, Module)) {
        Say("Flash module not supported.\n");
        return fail(HUX_INVALID_PARAMETER);
    }
    if (Module != kFirmware) {
        const HUX_STATUS status = HuxWriteFlashRegion(Handle, Buffer, *Size, ModuleOffset, nullptr);
        if (status != 0) {
            Say("Writing flash region failed.\n");
            return fail(status);
        }
        return HUX_SUCCESS;
    }
    Say("Upgrading EMP Image - redirecting writes to 1st free area\n");
    // A new update starts only when the register still shows the previous one as finished, so an
    // update in progress is not overwritten.
    if ((_HuxReadMacReg(Handle, kFirmwareUpdate) & kUpdateDone) == 0) {
        Say("Previous FW update not succeeded.\n");
        return fail(HUX_FIRMWARE_AUTHENTICATION_FAILED);
    }
    Say("Previous FW update succeeded.\n");
    // The second gate is the finished-dump bit. Both gates are tested before the MAC address is
    // read and before any flash write.
    if ((_HuxReadMacReg(Handle, kEecd) & kEecdDumpDone) == 0) {
        // Nothing is written; the caller learns that the update did not run.
        Say("Previous EEPROM dump not succeeded.\n");
        return fail(HUX_FIRMWARE_AUTHENTICATION_FAILED);
    }
    Say("Previous EEPROM dump succeeded.\n");
    Say("Storing current MAC address.\n");
    // The address is kept here across the update and written back once the new image is accepted.
    // It must be read before the write; if that fails, the update stops with the flash unchanged.
    UINT8 mac[6] = {};
    HUX_STATUS status = HuxReadMacAddressFromEeprom(Handle, HUX_MAC_ADDRESS_LAN, mac);
    if (status != 0) {
        Say("Error: Cannot read MAC address!\n");
        return fail(status);
    }
    Say("Writing new image to free area\n");
    status = HuxWriteFlashRegion(Handle, Buffer, *Size, ModuleOffset, nullptr);
    if (status != 0) {
        Say("Writing flash region failed.\n");
        return fail(status);
    }
    Say("Triggering the update\n");
    // The mask 0x5FFFFFFF clears bits 31 and 29, then bit 31 is set to start. Clearing the done
    // bit matters: left over from the previous update, it would end the wait below at the first
    // poll.
    const UINT32 control = _HuxReadMacReg(Handle, kFirmwareUpdate);
    (void)HuxWriteMacRegister32(Handle, kFirmwareUpdate, (control & 0x5FFFFFFFu) | kUpdateStart);
    HuxDelayMilliseconds(200);
    Say("Waiting for authentication\n");
    // Polls at 200 ms steps for 25 rounds, about 5 seconds on top of the first 200 ms. The wait is
    // bounded so that firmware that does not answer ends in a timeout status.
    for (UINT32 waited = 0; waited < 5000; waited += 200) {
        // Done and rejected are taken from one reading, so both bits describe the same moment.
        const UINT32 state = _HuxReadMacReg(Handle, kFirmwareUpdate);
        if (state & kUpdateDone) {
            Say("FW Image authentication finished.\n");
            // A finished authentication is not yet success: the rejected bit has a meaning only
            // together with done and is tested first, so a refused image does not reach the MAC
            // address write.
            if (state & kUpdateRejected) {
                Say("Bad FW image!\n");
                return fail(HUX_FLASH_IMAGE_AUTHENTICATION_FAILED);
            }
            Say("FW image authenticated.\n");
            Say("Reverting MAC Address\n");
            status = HuxWriteMacAddressToEeprom(Handle, HUX_MAC_ADDRESS_LAN, mac);
            // The checksum is refreshed even when the MAC write failed, since some words may
            // already have changed. The first error is the one reported.
            const HUX_STATUS checksum = HuxUpdateEepromChecksumAndCrc(Handle);
            if (status == 0)
                status = checksum;
            return status == 0 ? HUX_SUCCESS : fail(status);
        }
        HuxDelayMilliseconds(200);
    }
    Say("FW authentication timeout.\n");
    return fail(HUX_FIRMWARE_AUTHENTICATION_TIMEOUT);
}

// Replaces a module or part of it. With Offset 0 the caller's bytes are written directly, and only
// they. With another Offset the module is read into a temporary area, the new bytes are laid over
// it, and the whole area is written.
HUX_STATUS _HuxJornakUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 BufferSize) {
    auto fail = [](HUX_STATUS status) { return Fail("Error: _HuxJornakUpdateFlashModule returned %x\n", status); };
    if (!_HuxJornakIsFlashModuleSupported(Handle, Module)) {
        Say("Error: Flash module not supported.\n");
        return fail(HUX_INVALID_PARAMETER);
    }
    UINT8* work = Buffer;
    UINT32 work_size = BufferSize;
    UINT8* merged = nullptr;
    if (Offset != 0) {
        UINT32 module_size = 0;
        HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &module_size);
        if (status != 0) {
            Say("Error reading module size.\n");
            return fail(status);
        }
        if (Offset >= BufferSize) {
            Say("Error: Requested Offset is bigger than BufferSize.\n");
            return fail(HUX_INVALID_PARAMETER);
        }
        // The merged area ends at the larger of the caller's end and the
        // module's: the end is computed wide, so that a size and offset
        // that wrap 32 bits take no area smaller than what is copied.
        UINT64 end = 0;
        if (!_HuxCheckedEnd(Offset, BufferSize, 0xFFFFFFFFu, &end))
            return fail(HUX_INVALID_PARAMETER);
        // The larger end makes room for the copy and keeps the rest of the module. Offset 0x1000
        // with 0x2000 bytes ends at 0x3000; for a module of 0x10000 bytes the area is 0x10000, so
        // the bytes behind the change are written back as they were.
        work_size = std::max(static_cast<UINT32>(end), module_size);
        merged = static_cast<UINT8*>(HUX_ALLOC(work_size));
        if (merged == nullptr)
            return fail(HUX_RESOURCE_ALLOCATION_FAILED);
        // Whatever the read does not fill must look like erased flash, as the whole area goes to
        // the device.
        std::memset(merged, 0xFF, work_size);
        // The read comes before the overlay; the other way round it would replace the caller's
        // bytes with the old contents.
        status = HuxReadFlashModule(Handle, Module, 0, merged, work_size);
        if (status != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Error reading module %d.\n", static_cast<int>(Module));
            HUX_FREE(merged);
            return fail(status);
        }
        std::memcpy(merged + Offset, Buffer, BufferSize);
        work = merged;
    }
    UINT32 target = 0;
    // New firmware goes to the free area, so the running image stays whole until the new one is
    // authenticated. The other modules are written in place.
    HUX_STATUS status = HuxGetFlashModuleOffset(Handle, Module == kFirmware ? kFreeArea : Module, &target);
    if (status != 0) {
        Say("Could not get flash module offset.\n");
    } else {
        // The whole merged area goes to the flash, not the caller's size
        // from its start.
        status = _HuxJornakWriteFlashModule(Handle, Module, target, work, &work_size);
        if (status != 0)
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Error writing module %d.\n", static_cast<int>(Module));
    }
    // Only the temporary area is released. work may be the caller's own Buffer, which stays the
    // caller's.
    HUX_FREE(merged);
    return status == 0 ? HUX_SUCCESS : fail(status);
}

// ---- protected and shared image writes ---------------------------------------------------------------

HUX_STATUS _HuxJornakWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                                HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    auto progress = [DisplayPercent](UINT32 percent) {
        if (DisplayPercent != nullptr)
            DisplayPercent(percent);
    };
    // Logs and returns the status. The third argument is just the number printed, which is a
    // module in most calls and the status in one.
    auto problem = [](const char* format, HUX_STATUS status, UINT32 module) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, format, module);
        return status;
    };
    progress(0);
    // True once the ROM needs no further work, be it written, absent from the image, unsupported
    // or excluded by the flag. While it is false, rom and rom_size must stay valid for the late
    // write at the end.
    bool rom_done = false;
    UINT8* rom = nullptr;
    UINT32 rom_size = 0;
    if (!HuxIsFlashModuleSupported(Handle, kOptionRom) || (Flags & 0x4u)) {
        progress(30);
        rom_done = true;
    } else {
        HUX_STATUS status = HuxGetModuleFromComboImage(Handle, kOptionRom, Image, ImageSize, &rom, &rom_size);
        if (status == HUX_FLASH_REGION_EMPTY) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Warning: Empty module pointer %x\n", kOptionRom);
            progress(30);
            rom_done = true;
        } else if (status != 0) {
            return problem("Error: Problem getting module %x from combo image\n", status, kOptionRom);
        } else {
            UINT32 flash_rom_size = 0;
            status = HuxGetFlashModuleSize(Handle, kOptionRom, &flash_rom_size);
            if (status != 0)
                return problem("Error: Could not get module size: %x\n", status, status);
            // The present gap must hold the image's ROM. A larger one would run into the region
            // behind it, so it waits until the firmware has been moved.
            if (flash_rom_size >= rom_size) {
                status = _HuxJornakUpdateFlashModule(Handle, kOptionRom, 0, rom, rom_size);
                if (status != 0)
                    return problem("Error: Problem updating module %x\n", status, kOptionRom);
                progress(30);
                rom_done = true;
            }
        }
    }
    UINT8* firmware = nullptr;
    UINT32 firmware_size = 0;
    HUX_STATUS status = HuxGetModuleFromComboImage(Handle, kFirmware, Image, ImageSize, &firmware, &firmware_size);
    // An image without firmware ends here with success, and the free-area words stay as they are.
    if (status == HUX_FLASH_REGION_EMPTY) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Warning: Empty module pointer %x\n", kFirmware);
        return HUX_SUCCESS;
    }
    if (status != 0)
        return problem("Error: Problem getting module %x from combo image\n", status, kFirmware);
    // Where the running firmware lies; the new image must not be written over it.
    UINT32 current = 0;
    status = HuxGetFlashModuleOffset(Handle, kFirmware, &current);
    if (status != 0) {
        Say("Could not get flash module offset.\n");
        return status;
    }
    UINT32 image_firmware = 0;
    UINT32 image_free_area = 0;
    status = _HuxJornakGetFlashModuleOffsetFromBuffer(Handle, kFirmware, Image, ImageSize, &image_firmware);
    if (status == 0)
        status = _HuxJornakGetFlashModuleOffsetFromBuffer(Handle, kFreeArea, Image, ImageSize, &image_free_area);
    if (status != 0) {
        Say("Could not get flash module offset from buffer.\n");
        return status;
    }
    // The image names two regions, and the lower one is the preferred place for the new firmware.
    const UINT32 fresh = std::min(image_firmware, image_free_area);
    UINT32 position = fresh;
    // Tests whether the running firmware starts inside the area the new one would take. With fresh
    // 0x10000 and 0x40000 bytes, current 0x10000 gives 0, which is below 0x40000, so the new image
    // must move; current 0x50000 gives 0x40000, which is not below, and fresh is used.
    if (current - fresh < firmware_size) {
        // The new image would overlap the running one: it goes behind both.
        UINT32 current_size = 0;
        status = HuxGetFlashModuleSize(Handle, kFirmware, &current_size);
        if (status != 0) {
            Say("Could not get flash module size.\n");
            return status;
        }
        // Continuing the example with fresh and current both 0x10000 and both sizes 0x40000, the
        // larger of the two ends is 0x50000, and the new firmware goes there.
        position = std::max(fresh + firmware_size, current + current_size);
        UINT32 flash_size = 0;
        status = HuxGetFlashSize(Handle, &flash_size);
        if (status != 0) {
            Say("Could not get correct flash size\n");
            return status;
        }
        UINT16 mdns = 0;
        // A missing, zero or erased size is logged and counts as 0; it does not stop the update.
        if (!ImageWord(firmware, firmware_size, kMdnsSizeWord, &mdns) || mdns == 0 || mdns == 0xFFFF) {
            Say("mDNS size is incorrect\n");
            mdns = 0;
        }
        // Tested before the first pointer write, so a flash that is too small leaves the NVM words
        // alone. The sum is taken in 64 bits to rule out a wrap.
        if (static_cast<UINT64>(position) + mdns + firmware_size > flash_size) {
            Say("Flash device too small\n");
            return HUX_FLASH_TOO_SMALL;
        }
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "New FW pointer: %x\n", position);
    // This must precede the firmware update, which finds its target through the free-area pointer;
    // without it the image would go to the old free area. Bit 15 marks 4 KB units: 0x50000 / 4096
    // = 0x50 is stored as 0x8050.
    status = HuxWriteEeprom16(Handle, kFreeAreaPointerWord, static_cast<UINT16>(position / 4096u | 0x8000u));
    if (status != 0) {
        Say("New FPA pointer write failed.\n");
        return status;
    }
    // Offset 0 sends the firmware straight from the image. The call returns success only after the
    // firmware has authenticated it, so the layout words below are changed for an accepted image
    // only.
    status = _HuxJornakUpdateFlashModule(Handle, kFirmware, 0, firmware, firmware_size);
    if (status != 0)
        return problem("Error: Problem updating module %x\n", status, kFirmware);
    // The free area becomes the region the new firmware does not use. Firmware written at fresh
    // 0x10000 with 0x40000 bytes leaves 0x50000; firmware moved to 0x50000 leaves 0x10000, where
    // the old one ran.
    const UINT32 free_area = position == fresh ? position + firmware_size : fresh;
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "New FPA pointer: %x\n", free_area);
    status = HuxWriteEeprom16(Handle, kFreeAreaPointerWord, static_cast<UINT16>(free_area / 4096u | 0x8000u));
    if (status != 0) {
        Say("Writing FPA pointer failed.\n");
        return status;
    }
    // Stored in 4 KB units, so 0x40000 bytes become 0x40. The size lookups for firmware and free
    // area both read this word from now on.
    status = HuxWriteEeprom16(Handle, kFreeAreaSizeWord, static_cast<UINT16>(firmware_size / 4096u));
    if (status != 0) {
        Say("Writing new FPA size failed.\n");
        return status;
    }
    // The firmware counts for 40 and the ROM for 30, so this reports 70 when the ROM is settled
    // and 40 when it is still to come.
    progress(40 + (rom_done ? 30 : 0));
    if (rom_done)
        return HUX_SUCCESS;
    // The postponed ROM is written now that the firmware and the free-area words are in their new
    // state.
    status = _HuxJornakUpdateFlashModule(Handle, kOptionRom, 0, rom, rom_size);
    if (status != 0)
        return problem("Error: Problem updating module %x\n", status, kOptionRom);
    progress(70);
    return HUX_SUCCESS;
}

// Writes a whole combo image in two stages: option ROM and firmware through the protected write,
// then the shadow RAM through the EEPROM interface.
HUX_STATUS _HuxJornakWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    auto fail = [](HUX_STATUS status) {
        return Fail("Error: _HuxJornakWriteSharedFlashImageEx returned %x\n", status);
    };
    // The shadow RAM comes last: if the firmware is not accepted, the function returns before the
    // image's NVM words are written.
    HUX_STATUS status = _HuxJornakWriteProtectedFlashImageEx(Handle, Image, ImageSize, Flags, DisplayPercent);
    if (status != 0)
        return fail(status);
    UINT8* shadow = nullptr;
    UINT32 shadow_size = 0;
    status = HuxGetModuleFromComboImage(Handle, kShadowRam, Image, ImageSize, &shadow, &shadow_size);
    if (status == HUX_FLASH_REGION_EMPTY) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Warning: Empty module pointer %x\n", kShadowRam);
        return HUX_SUCCESS;
    }
    if (status != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Error: Problem updating module %x\n", kShadowRam);
        return fail(status);
    }
    // A bank of 4096 bytes gives 2048 words.
    const UINT32 words = shadow_size / 2;
    auto* image = static_cast<UINT16*>(HUX_ALLOC(words * sizeof(UINT16)));
    if (image == nullptr)
        return fail(HUX_RESOURCE_ALLOCATION_FAILED);
    // The words are put together from bytes, low byte first, so neither the alignment of the image
    // nor the host's byte order matters. The copy also lets the layout words be replaced without
    // changing the caller's image.
    for (UINT32 w = 0; w < words; ++w)
        image[w] = static_cast<UINT16>(shadow[2 * w] | shadow[2 * w + 1] << 8);
    // The flash layout of this adapter stays: its free-area pointer and size.
    if (words > kFreeAreaSizeWord) {
        (void)HuxReadEeprom16(Handle, kFreeAreaPointerWord, &image[kFreeAreaPointerWord]);
        (void)HuxReadEeprom16(Handle, kFreeAreaSizeWord, &image[kFreeAreaSizeWord]);
    }
    HuxMaskedDebugPrint(0xC0000, "Writing EEPROM portion of shared flash image.\n");
    // Bit 1 of Flags is handed on as a BOOLEAN. The copy is released straight afterwards, before
    // the status is looked at, so success and failure both free it.
    status = HuxWriteEepromImage(Handle, image, words, (Flags & 0x2u) ? TRUE : FALSE, nullptr);
    HUX_FREE(image);
    if (status != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Error: Problem updating module %x\n", kShadowRam);
        return fail(status);
    }
    if (DisplayPercent != nullptr)
        DisplayPercent(100);
    return HUX_SUCCESS;
}

// ---- verification --------------------------------------------------------------------------------------

namespace {

// Compares `length` bytes of the flash and the image from the given
// offsets: 0xC86A2052 for a failed read, `mismatch` for a difference,
// 0xC86A2010 for an image byte beyond the buffer, each with its offset.
HUX_STATUS CompareRange(HUX_ADAPTER_HANDLE Handle, UINT32 flash_offset, const UINT8* Buffer, UINT32 Size,
                        UINT32 image_offset, UINT32 length, UINT32* FailOffset, HUX_STATUS mismatch) {
    // Stops at the first problem. The image bound is tested before the byte is used, and
    // *FailOffset is then an image offset; for a read error or a difference it is a flash offset.
    // The two offsets are separate because a module may lie at different places in flash and
    // image.
    for (UINT32 i = 0; i < length; ++i) {
        if (static_cast<UINT64>(image_offset) + i >= Size) {
            *FailOffset = image_offset + i;
            return HUX_FLASH_IMAGE_BAD;
        }
        UINT8 byte = 0;
        if (HuxReadFlash8(Handle, flash_offset + i, &byte) != 0) {
            *FailOffset = flash_offset + i;
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash read error at offset 0x%x\n", *FailOffset);
            return HUX_FLASH_READ_FAILED;
        }
        if (byte != Buffer[image_offset + i]) {
            *FailOffset = flash_offset + i;
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash verify error at offset 0x%x\n", *FailOffset);
            return mismatch;
        }
    }
    return HUX_SUCCESS;
}

} // namespace

// Compares three parts in turn: the valid shadow-RAM bank, the option ROM if there is one, and the
// firmware. Words and areas that belong to the single adapter are left out. The second parameter
// is not used.
HUX_STATUS _HuxVerifyFlashJornak(HUX_ADAPTER_HANDLE Handle, UINT32, UINT8* Buffer, UINT32 BufferSize,
                                 UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr || FailOffset == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 alt_area = 0;
    UINT16 alt_mac = 0;
    // Both pointer words are read before the comparison because the areas they name are skipped in
    // it. On a failed read *FailOffset holds the word index, not a byte offset.
    for (const auto& [word, value] : {std::pair<UINT16, UINT16*>{0x2F, &alt_area}, {0x37, &alt_mac}}) {
        if (HuxReadEeprom16(Handle, word, value) != 0) {
            *FailOffset = word;
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash read error at offset 0x%x\n", word);
            return HUX_FLASH_READ_FAILED;
        }
    }
    UINT32 shadow_size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, kShadowRam, &shadow_size);
    if (status != 0) {
        Say("Error reading flash Shadow Ram module siz\n");
        return status;
    }
    UINT16 signature = 0;
    // Byte 36 is word 0x12 of bank 0, the word with the bank's signature.
    if (HuxReadFlash16(Handle, 36, &signature) != 0) {
        *FailOffset = 36;
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash read error at offset 0x%x\n", 36u);
        return HUX_FLASH_READ_FAILED;
    }
    // The signed comparison selects bank 0 only for bits 15:14 = 01b. 0x4000 to 0x7FFF are not
    // below 0x4000; 0x0000 to 0x3FFF are below, and values from 0x8000 up are negative, so 0xFFFF,
    // read as -1, selects bank 1.
    const UINT32 flash_bank = static_cast<INT16>(signature) < 0x4000 ? kBankBytes : 0u;
    // Byte 37 is read next, so the image must have at least 38 bytes. This also keeps BufferSize
    // from being zero in the progress division below.
    if (BufferSize <= 37) {
        *FailOffset = 37;
        return HUX_FLASH_IMAGE_BAD;
    }
    // The same test on the high byte alone: 0x40 to 0x7F selects bank 0, anything else bank 1.
    // Flash and image may have different banks valid, so each gets its own base.
    const UINT32 image_bank = static_cast<INT8>(Buffer[37]) < 0x40 ? kBankBytes : 0u;
    // Goes byte by byte so that both bytes of a skipped word are left out: bytes 32 and 33 both
    // give word 0x10.
    for (UINT32 b = 0; b < kBankBytes; ++b) {
        const UINT32 word = b / 2;
        bool skip =
            std::find(std::begin(kVerifySkipWords), std::end(kVerifySkipWords), word) != std::end(kVerifySkipWords);
        // The pointer counts words, and 0xFFFF means there is no such area. A pointer of 0x100
        // leaves out bytes 0x200 to 0x5FF, 1024 in all.
        if (alt_area != 0xFFFF && b >= 2u * alt_area && b < 2u * alt_area + 1024u)
            skip = true;
        // Leaves out the six bytes of an address: a pointer of 0x80 skips bytes 0x100 to 0x105.
        if (alt_mac != 0xFFFF && b >= 2u * alt_mac && b < 2u * alt_mac + 6u)
            skip = true;
        if (!skip) {
            // A difference in the shadow RAM is returned as HUX_FLASH_READ_FAILED, whereas the ROM
            // and firmware comparisons below return HUX_INVALID_PARAMETER for one.
            status = CompareRange(Handle, flash_bank + b, Buffer, BufferSize, image_bank + b, 1, FailOffset,
                                  HUX_FLASH_READ_FAILED);
            if (status != 0)
                return status;
        }
        // Reports at bytes 0, 1000, 2000, 3000 and 4000, as a share of the whole image: with
        // 0x100000 bytes, 4000 * 100 / 1048576 is still 0.
        if (b % 1000 == 0 && DisplayPercent != nullptr)
            DisplayPercent(b * 100 / BufferSize);
    }
    UINT16 free_area = 0;
    UINT16 firmware = 0;
    // These are the adapter's own pointers. They are left out of the comparison above because a
    // correct update may place the regions elsewhere than the image does.
    if (HuxReadEeprom16(Handle, kFreeAreaPointerWord, &free_area) != 0) {
        *FailOffset = kFreeAreaPointerWord;
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Eeprom read error at offset 0x%x\n", kFreeAreaPointerWord);
        Say("Shadow RAM FW pointer corrupted!\n");
        return HUX_FLASH_READ_FAILED;
    }
    if (free_area == 0xFFFF) {
        *FailOffset = kFreeAreaPointerWord;
        Say("Shadow RAM FW pointer corrupted!\n");
        return HUX_FLASH_READ_FAILED;
    }
    if (HuxReadEeprom16(Handle, kFirmwarePointerWord, &firmware) != 0) {
        *FailOffset = kFirmwarePointerWord;
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Eeprom read error at offset 0x%x\n", kFirmwarePointerWord);
        return HUX_FLASH_READ_FAILED;
    }
    if (firmware == 0xFFFF) {
        *FailOffset = kFirmwarePointerWord;
        Say("Shadow RAM FW pointer corrupted!\n");
        return HUX_FLASH_READ_FAILED;
    }
    // A region that starts at 0x2000 takes the option ROM's place, so there is nothing to compare;
    // a pointer word of 0x8002 is such a case.
    if (DecodePointer(free_area) == kOptionRomOffset || DecodePointer(firmware) == kOptionRomOffset) {
        Say("Option ROM not present in Flash ");
    } else {
        UINT32 flash_rom = 0;
        UINT32 image_rom = 0;
        status = HuxGetFlashModuleSize(Handle, kOptionRom, &flash_rom);
        if (status != 0) {
            Say("Error reading flash module size!\n");
            return status;
        }
        status = HuxGetFlashModuleSizeFromBuffer(Handle, kOptionRom, Buffer, BufferSize, &image_rom);
        if (status != 0) {
            Say("Error reading flash module size from buffer!\n");
            return status;
        }
        // A size of 0 means the image brings no ROM, and the ROM in the flash is then not
        // compared.
        if (image_rom != 0) {
            // Sizes must agree before the bytes are compared, or a shorter ROM would match as far
            // as it goes. *FailOffset is set to the ROM's start.
            if (image_rom != flash_rom) {
                *FailOffset = kOptionRomOffset;
                Say("Option ROM in file has different size than Option ROM in NVM!\n");
                return HUX_INVALID_PARAMETER;
            }
            // The ROM starts at 0x2000 in flash and image alike, so both offsets are the same.
            status = CompareRange(Handle, kOptionRomOffset, Buffer, BufferSize, kOptionRomOffset, image_rom, FailOffset,
                                  HUX_INVALID_PARAMETER);
            if (status != 0)
                return status;
        }
    }
    UINT16 image_firmware = 0;
    // The image's own pointer is needed to find its firmware. In an image that ends before this
    // word, *FailOffset is the word's byte offset, 32.
    if (!ImageWord(Buffer, BufferSize, kFirmwarePointerWord, &image_firmware)) {
        *FailOffset = 2u * kFirmwarePointerWord;
        return HUX_FLASH_IMAGE_BAD;
    }
    UINT32 firmware_size = 0;
    status = HuxGetFlashModuleSize(Handle, kFirmware, &firmware_size);
    if (status != 0) {
        Say("Error reading FLASH FW module size");
        return status;
    }
    // Each side uses its own pointer: with 0x8050 in the NVM and 0x8010 in the image, flash bytes
    // from 0x50000 are compared with image bytes from 0x10000. The length is the adapter's
    // firmware size.
    status = CompareRange(Handle, DecodePointer(firmware), Buffer, BufferSize, DecodePointer(image_firmware),
                          firmware_size, FailOffset, HUX_INVALID_PARAMETER);
    if (status != 0)
        return status;
    if (DisplayPercent != nullptr)
        DisplayPercent(100);
    return HUX_SUCCESS;
}

// Fits the flash verification to the signature of the NVM slot; the module argument is not used,
// so the same parts are compared whatever it names.
HUX_STATUS _HuxVerifyNvmJornak(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize, HUX_FLASH_MODULES*,
                               UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxVerifyFlashJornak(Handle, 0, Buffer, BufferSize, FailOffset, DisplayPercent);
}

// Adds to the value the caller passes in and does not replace it, so *ImageStart must be set
// beforehand. MAC type 31 moves it on by 8192 bytes, past two banks; for other types and for a
// null pointer nothing happens and success is returned.
HUX_STATUS _HuxOmbrelGetFlashVerifyStartOffset(HUX_ADAPTER_HANDLE Handle, UINT32* ImageStart) {
    if (ImageStart != nullptr && _HuxOmbrelMacType(Handle) == 31)
        *ImageStart += 2 * kBankBytes;
    return HUX_SUCCESS;
}

// ---- two routines nothing calls ----------------------------------------------------------------------

HUX_STATUS _HuxJornakProtectMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize) {
    UINT8 mac[6] = {};
    const HUX_STATUS status = HuxReadMacAddressFromEeprom(Handle, HUX_MAC_ADDRESS_LAN, mac);
    if (status != 0) {
        Say("MAC Address cannot be saved\n");
        return status;
    }
    const bool zeros = std::all_of(std::begin(mac), std::end(mac), [](UINT8 b) { return b == 0x00; });
    const bool ones = std::all_of(std::begin(mac), std::end(mac), [](UINT8 b) { return b == 0xFF; });
    if (!zeros && !ones && ImageSize != 0 && Image != nullptr)
        Image[0] = mac[0];
    return HUX_SUCCESS;
}

HUX_STATUS _HuxGandrelUpdateChecksumInImage(UINT8* Image) {
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 sum = 0;
    for (UINT32 w = 0; w < 0x3F; ++w)
        sum = static_cast<UINT16>(sum + (Image[2 * w] | Image[2 * w + 1] << 8));
    const UINT16 checksum = static_cast<UINT16>(0xBABA - sum);
    Image[2 * 0x3F] = static_cast<UINT8>(checksum);
    Image[2 * 0x3F + 1] = static_cast<UINT8>(checksum >> 8);
    return HUX_SUCCESS;
}
