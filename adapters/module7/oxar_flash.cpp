// The flash of hardware module 7 through the firmware: the programming
// mode, ownership (kept by the core alone), the byte, word and dword reads
// by NVM read commands.
#include <cstring>

#include "os/os_i.h"
#include "oxar_flash.h"

using namespace hux_oxar;

// Reads, erases and writes flash by sending NVM commands to the firmware over the admin queue,
// addressing a module by its pointer word or the flat flash by pointer 0. Erase and write commands
// are only accepted at first; their outcome arrives later as an event on the receive queue, which
// must be consumed before the next step. An update reads the old content if needed, erases the
// module, then writes it in 4096-byte pieces. Ownership is taken through the core around the
// commands, and module sizes and pointers come from shadow-RAM words.
HUX_FLASH_MODE _HuxOxarGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle) {
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    if (oxar->Shared.nvm.blank_nvm_mode)
        return HUX_BLANK_FLASH_MODE;
    return oxar->IsDebugModeOn ? HUX_UNPROTECTED_FLASH_MODE : HUX_PROTECTED_FLASH_MODE;
}

// Neither call touches the hardware, and the code below takes ownership through
// HuxAcquireFlashOwnership and HuxReleaseFlashOwnership instead of calling these.
HUX_STATUS _HuxOxarAcquireFlashOwnership(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }
HUX_STATUS _HuxOxarReleaseFlashOwnership(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }

namespace oxar_flash_local {

constexpr UINT32 kMask = 0x80000;
constexpr UINT32 kPiece = 4096;
// Measured in the units of the OXAR_NVM_COUNTER register: a write lock with less than this left is
// renewed between pieces.
constexpr UINT32 kCounterUnitsAhead = 80000000u;

// The pointer word of a module (0 for the shadow RAM's bank).
HUX_STATUS PointerOf(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer) {
    // The shadow RAM has no pointer word, and the lookup below would refuse it, so it is answered
    // here.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *Pointer = 0;
        return HUX_SUCCESS;
    }
    return _HuxOxarGetFlashModulePointerOffset(Handle, Module, Pointer);
}

// The top two bits must be 01, so 0x40 to 0x7F pass, while 0x00 and the 0xFF of erased flash do
// not.
bool ValidBank(UINT8 first) { return (first & 0xC0u) == 0x40u; }

} // namespace oxar_flash_local

// Polls the receive queue until an NVM update event matches the module pointer, byte offset and
// byte length of the command just sent. Events that do not match are consumed and dropped, so
// nothing else may be waiting for them meanwhile.
HUX_STATUS _HuxOxarWaitForNvmUpdateCompletion(HUX_ADAPTER_HANDLE Handle, UINT8 ModulePointer, UINT32 Offset,
                                              UINT32 Length) {
    using namespace oxar_flash_local;
    oxar_hw* hw = _HuxOxarHw(Handle);
    // In milliseconds, 80 seconds or 200 on an FPGA. Only the 100 ms pauses on an empty queue are
    // counted, not the 2 ms before each poll.
    const UINT32 limit = hw->is_fpga ? 200000u : 80000u;
    UINT32 waited = 0;
    UINT32 taken = 0;
    UINT16 pending = 0;
    // Bounded also by the events taken: a device that keeps reporting
    // events (or a receive ring it cannot serve) ends the wait as well.
    do {
        HuxDelayMilliseconds(2);
        oxar_rq_event_info event{};
        pending = 0;
        const oxar_status_code status = oxar_clean_rq_element(hw, &hw->adminq, &event, &pending);
        if (status == OXAR_ERR_AQ_NO_WORK) {
            HuxDelayMilliseconds(100);
            waited += 100;
            // In a do-while loop, continue goes to the condition at the bottom, so the limits are
            // still tested.
            continue;
        }
        ++taken;
        if (status != OXAR_SUCCESS) {
            HuxMaskedDebugPrint(0xC0000, "ERROR: SC error %d on CQ (CQ retval: 0x%X) \n", status,
                                hw->adminq.rq_last_status);
            continue;
        }
        const UINT8* params = event.desc.params.raw;
        UINT16 length = 0;
        UINT32 offset = 0;
        // Byte 1 of the parameters is the module pointer, bytes 2 and 3 the length, and bytes 4 to
        // 7 the offset. memcpy reads them from the raw bytes without alignment or aliasing
        // trouble.
        std::memcpy(&length, params + 2, 2);
        std::memcpy(&offset, params + 4, 4);
        if (event.desc.opcode == oxar_aqc_opc_nvm_update && params[1] == ModulePointer && offset == Offset &&
            length == Length)
            return HUX_SUCCESS;
    } while ((pending != 0 || waited < limit) && taken < limit / 2);
    HuxMaskedDebugPrint(0x880000, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", kAqCommandFailed,
                        "Admin Queue command failed");
    return kAqCommandFailed;
}

// The gate for the operations below: a module has to be added here, and in the pointer and size
// lookups, before it can be read or written.
BOOLEAN _HuxOxarIsFlashModuleSupported(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module) {
    return Module == HUX_FLASH_MODULE_SHADOW_RAM || Module == HUX_FLASH_MODULE_OPTION_ROM ||
                   Module == HUX_FLASH_MODULE_NVM
               ? TRUE
               : FALSE;
}

// Gives the shadow-RAM word that holds the module's pointer, which also serves as the module
// number in NVM commands. The size is stored in the word after it, 69 or 67.
HUX_STATUS _HuxOxarGetFlashModulePointerOffset(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module, UINT8* Pointer) {
    if (Pointer == nullptr)
        return kNotSupportedHere;
    if (Module == HUX_FLASH_MODULE_OPTION_ROM)
        *Pointer = 68;
    else if (Module == HUX_FLASH_MODULE_NVM)
        *Pointer = 66;
    else
        return kNotSupportedHere;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Size) {
    if (Size == nullptr)
        return kNotSupportedHere;
    // One shadow-RAM bank is a fixed 64 KB; the second bank starts right behind it at 0x10000.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *Size = 0x10000;
        return HUX_SUCCESS;
    }
    if (Module != HUX_FLASH_MODULE_OPTION_ROM && Module != HUX_FLASH_MODULE_NVM)
        return kNotSupportedHere;
    UINT16 word = 0;
    // The size word counts 4096-byte sectors, so 16 means 65536 bytes. The largest word, 0xFFFF,
    // still fits in 32 bits after the multiplication.
    const HUX_STATUS status = HuxReadEeprom16(Handle, Module == HUX_FLASH_MODULE_OPTION_ROM ? 69 : 67, &word);
    *Size = status == HUX_SUCCESS ? word * 4096u : 0;
    return status;
}

HUX_STATUS _HuxOxarGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module, UINT8* Image,
                                                UINT32 ImageSize, UINT32* Size) {
    if (Size == nullptr)
        return kNotSupportedHere;
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *Size = 0x10000;
        return HUX_SUCCESS;
    }
    const UINT32 word = Module == HUX_FLASH_MODULE_OPTION_ROM ? 69 : Module == HUX_FLASH_MODULE_NVM ? 67 : 0;
    // Both bytes of the size word must lie inside the image, which takes 136 bytes for the NVM
    // module and 140 for the option ROM. A word of 0 marks an unsupported module.
    if (word == 0 || Image == nullptr || ImageSize < 2 * word + 2)
        return kNotSupportedHere;
    *Size = static_cast<UINT32>(Image[2 * word] | Image[2 * word + 1] << 8) * 4096u;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Offset) {
    using namespace oxar_flash_local;
    if (Offset == nullptr || !_HuxOxarIsFlashModuleSupported(Handle, Module))
        return kNotSupportedHere;
    if (Module != HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT8 pointer = 0;
        (void)_HuxOxarGetFlashModulePointerOffset(Handle, Module, &pointer);
        UINT16 word = 0;
        const HUX_STATUS status = HuxReadEeprom16(Handle, pointer, &word);
        // With the top bit set, the low 15 bits count 4096-byte sectors: 0x8010 gives offset
        // 0x10000.
        if (status == HUX_SUCCESS && (word & 0x8000u) != 0) {
            *Offset = (word & 0x7FFFu) * 4096u;
            HuxMaskedDebugPrint(kMask, "Module %d offset in image: 0x%X\n", static_cast<int>(Module), *Offset);
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to read module (%d) pointer\n", static_cast<int>(Module));
        return status;
    }
    UINT16 first = 0, second = 0;
    // The shadow RAM exists in two banks, at 0 and 0x10000. The first word of each is read from
    // flash to find the valid one, and the first bank wins if both are.
    HUX_STATUS status = HuxReadFlash16(Handle, 0, &first);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to read first basic bank control word\n");
        return status;
    }
    status = HuxReadFlash16(Handle, 0x10000, &second);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to read second basic bank control word\n");
        return status;
    }
    if (ValidBank(static_cast<UINT8>(first)))
        *Offset = 0;
    else if (ValidBank(static_cast<UINT8>(second)))
        *Offset = 0x10000;
    return HUX_SUCCESS;
}

// Finds a module inside a full flash image held in memory. ModuleStart receives a pointer into the
// caller's Image, not a copy, so it is good only as long as that buffer is.
HUX_STATUS _HuxOxarGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image,
                                           UINT32 ImageSize, UINT8** ModuleStart, UINT32* ModuleSize) {
    using namespace oxar_flash_local;
    if (!_HuxOxarIsFlashModuleSupported(Handle, Module) || Image == nullptr || ModuleStart == nullptr ||
        ModuleSize == nullptr)
        return kNotSupportedHere;
    // The second bank counts only when the image holds it.
    UINT32 bank = 0;
    if (ImageSize > 0 && ValidBank(Image[0]))
        bank = 0;
    else if (ImageSize > 0x10000 && ValidBank(Image[0x10000]))
        bank = 0x10000;
    else {
        HuxMaskedDebugPrint(kMask, "ERROR: Both SR basic banks are invalid. Status: %x\n", kFlashImageBad);
        return kFlashImageBad;
    }
    UINT32 start = bank;
    if (Module != HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT8 pointer = 0;
        (void)_HuxOxarGetFlashModulePointerOffset(Handle, Module, &pointer);
        // Pointer words are looked up in the chosen bank. For the NVM module, word 66, that is
        // byte 132 in the first bank and 0x10084 in the second.
        const UINT32 at = bank + 2u * pointer;
        if (at + 2 > ImageSize) {
            HuxMaskedDebugPrint(kMask, "ERROR: Module offset exceeds buffer size. Status: %x\n", kNotSupportedHere);
            return kNotSupportedHere;
        }
        const UINT16 word = static_cast<UINT16>(Image[at] | Image[at + 1] << 8);
        // Both values have all 15 low bits set, as erased flash does, and are refused before they
        // can be decoded into an offset.
        if (word == 0xFFFF || word == 0x7FFF) {
            HuxMaskedDebugPrint(kMask, "ERROR: Invalid module pointer. Status: %x\n", kInvalidModulePointer);
            return kInvalidModulePointer;
        }
        // The top bit selects the unit: 0x8010 is 16 sectors, byte 0x10000, while 0x1000 without
        // the bit is a word offset, byte 0x2000.
        start = (word & 0x8000u) != 0 ? (word & 0x7FFFu) * 4096u : word * 2u;
    }
    UINT32 size = 0;
    const HUX_STATUS sized = HuxGetFlashModuleSize(Handle, Module, &size);
    if (sized != HUX_SUCCESS)
        return sized;
    // A module that does not fit in the image (its size is the adapter's)
    // would be read past the image's end.
    if (start >= ImageSize || size > ImageSize - start) {
        HuxMaskedDebugPrint(kMask, "ERROR: Module offset exceeds buffer size. Status: %x\n", kNotSupportedHere);
        return kNotSupportedHere;
    }
    *ModuleStart = Image + start;
    *ModuleSize = size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                   UINT32 Size) {
    using namespace oxar_flash_local;
    if (!_HuxOxarIsFlashModuleSupported(Handle, Module) || Buffer == nullptr)
        return kNotSupportedHere;
    UINT32 module_size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &module_size);
    if (status != HUX_SUCCESS)
        return status;
    // An offset at or past the module's end reads nothing and returns success, leaving Buffer as
    // it was.
    if (Offset >= module_size)
        return HUX_SUCCESS;
    // Offset is known to be below module_size here, so the subtraction cannot wrap, as Offset +
    // Size could.
    if (module_size - Offset < Size) {
        HuxMaskedDebugPrint(kMask, "ERROR: Requested Offset+BufferSize overlaps module size.\n");
        return kNotSupportedHere;
    }
    UINT8 pointer = 0;
    UINT32 offset = Offset;
    // The shadow RAM is read through pointer 0 with flat flash offsets, so the bank's start is
    // added. Other modules are addressed through their pointer, with offsets relative to the
    // module.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT32 bank = 0;
        (void)HuxGetFlashModuleOffset(Handle, Module, &bank);
        offset += bank;
    } else {
        (void)PointerOf(Handle, Module, &pointer);
    }
    // After a failure part way through, the bytes not yet read look like erased flash.
    std::memset(Buffer, 0xFF, Size);
    oxar_hw* hw = _HuxOxarHw(Handle);
    UINT32 done = 0;
    while (done < Size) {
        const UINT32 at = offset + done;
        // The first piece ends at the next 4096-byte boundary, so no command crosses one. Offset
        // 5000 with size 10000 gives pieces of 3192, 4096 and 2712 bytes.
        UINT32 piece = at % kPiece != 0 ? kPiece - at % kPiece : kPiece;
        if (piece > Size - done)
            piece = Size - done;
        // Ownership is taken and released for each piece, so it is not held across a long read.
        if (HuxAcquireFlashOwnership(Handle, FALSE) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: NVM Module read failed (0x%X)\n", kResourceUnavailable);
            return kResourceUnavailable;
        }
        // Tells the firmware which command closes the sequence; earlier pieces leave it open.
        const BOOLEAN last = done + piece >= Size ? TRUE : FALSE;
        const oxar_status_code read =
            oxar_aq_read_nvm(hw, pointer, at, static_cast<UINT16>(piece), Buffer + done, last, nullptr);
        (void)HuxReleaseFlashOwnership(Handle);
        if (read != OXAR_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: NVM Module read failed (0x%X)\n", kFlashReadFailed);
            return kFlashReadFailed;
        }
        done += piece;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarEraseFlashModuleFpa(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    using namespace oxar_flash_local;
    if (!_HuxOxarIsFlashModuleSupported(Handle, Module) || Module == HUX_FLASH_MODULE_SHADOW_RAM)
        return kNotSupportedHere;
    UINT8 pointer = 0;
    HUX_STATUS status = _HuxOxarGetFlashModulePointerOffset(Handle, Module, &pointer);
    if (status != HUX_SUCCESS)
        return status;
    status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != HUX_SUCCESS)
        return status;
    oxar_hw* hw = _HuxOxarHw(Handle);
    // Assumes failure, so a refused command or a missing event needs no assignment of its own.
    status = kFlashWriteFailed;
    if (oxar_aq_erase_nvm(hw, pointer, 0, 0xFFFF, TRUE, nullptr) == OXAR_SUCCESS) {
        oxar_rq_event_info event{};
        const oxar_status_code received = oxar_clean_rq_element(hw, &hw->adminq, &event, nullptr);
        // An event that carries an error is still the erase's answer, so both statuses are
        // accepted and the event's retval decides.
        if ((received == OXAR_SUCCESS || received == OXAR_ERR_AQ_ERROR) &&
            event.desc.opcode == oxar_aqc_opc_nvm_erase) {
            status = event.desc.retval == 0 ? HUX_SUCCESS : kFlashWriteFailed;
        } else {
            // Without the erase event in hand, ownership is kept for another 80 seconds before the
            // release, and the result remains kFlashWriteFailed.
            HuxDelayMilliseconds(80000);
        }
    }
    (void)HuxReleaseFlashOwnership(Handle);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kMask, "ERROR: NVM module %d erase failed 0x%X\n", static_cast<int>(Module), status);
    return status;
}

HUX_STATUS _HuxOxarWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                    UINT32* Length) {
    using namespace oxar_flash_local;
    if (!_HuxOxarIsFlashModuleSupported(Handle, Module) || Buffer == nullptr || Length == nullptr)
        return kNotSupportedHere;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != HUX_SUCCESS)
        return status;
    UINT8 pointer = 0;
    status = PointerOf(Handle, Module, &pointer);
    if (status != HUX_SUCCESS)
        return status;
    status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != HUX_SUCCESS)
        return status;
    oxar_hw* hw = _HuxOxarHw(Handle);
    const UINT32 length = *Length;
    // For exits after ownership was acquired: releases it, logs, and passes the status through so
    // that it can be returned in one statement.
    auto fail = [&](HUX_STATUS result) {
        (void)HuxReleaseFlashOwnership(Handle);
        HuxMaskedDebugPrint(kMask, "ERROR: NVM module %d write failed 0x%X\n", static_cast<int>(Module), result);
        return result;
    };
    for (UINT32 offset = 0; offset < length; offset += kPiece) {
        // A lock about to run out is taken anew before the next piece.
        const UINT64 now = oxar_rd32(hw, OXAR_NVM_COUNTER);
        const UINT64 expiry = hw->nvm.hw_semaphore_timeout;
        // The first comparison keeps the unsigned subtraction from wrapping, and an expiry of 0,
        // meaning not held, normally fails it. With 50000000 units left the lock is renewed; with
        // 90000000 it is kept.
        if (expiry >= now && expiry - now < kCounterUnitsAhead) {
            (void)HuxReleaseFlashOwnership(Handle);
            if (HuxAcquireFlashOwnership(Handle, TRUE) != HUX_SUCCESS)
                return fail(kFlashWriteFailed);
        }
        const bool last = offset + kPiece >= length;
        // A length of 10000 is sent as 4096, 4096 and 1808 bytes, and only the final piece carries
        // the last-command flag.
        const UINT32 piece = last ? length - offset : kPiece;
        if (oxar_aq_update_nvm(hw, pointer, offset, static_cast<UINT16>(piece), Buffer + offset, last ? TRUE : FALSE,
                               nullptr) != OXAR_SUCCESS)
            return fail(kFlashWriteFailed);
        // The next piece is sent only after this one's event has arrived, matched by pointer,
        // offset and length.
        status = _HuxOxarWaitForNvmUpdateCompletion(Handle, pointer, offset, piece);
        if (status != HUX_SUCCESS)
            return fail(status);
    }
    (void)HuxReleaseFlashOwnership(Handle);
    if (Module == HUX_FLASH_MODULE_NVM) {
        // The NVM module's update closes with one more event.
        for (int attempt = 0; attempt < 800; ++attempt) {
            // Up to 800 tries with 100 ms between them, about 80 seconds. The outcome does not
            // change the result, since each piece was already confirmed.
            oxar_rq_event_info event{};
            if (oxar_clean_rq_element(hw, &hw->adminq, &event, nullptr) == OXAR_SUCCESS &&
                event.desc.opcode == oxar_aqc_opc_nvm_update)
                break;
            HuxDelayMilliseconds(100);
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 Size) {
    using namespace oxar_flash_local;
    if (!_HuxOxarIsFlashModuleSupported(Handle, Module) || Module == HUX_FLASH_MODULE_SHADOW_RAM || Buffer == nullptr)
        return kNotSupportedHere;
    UINT32 module_size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &module_size);
    if (status != HUX_SUCCESS)
        return status;
    // The second test relies on the first: Offset is below module_size, so the subtraction cannot
    // wrap.
    if (Offset >= module_size || module_size - Offset < Size) {
        HuxMaskedDebugPrint(kMask, "ERROR: Requested Offset+BufferSize overlaps module size 0x%X\n", module_size);
        return kFlashImageBad;
    }
    UINT8* image = Buffer;
    UINT8* copy = nullptr;
    UINT32 length = Size;
    // The erase clears the whole module, so a change that starts inside it is laid over a copy of
    // the current content and the full module is written back. At offset 0 Buffer is written as it
    // is, and only Size bytes are programmed.
    if (Offset != 0) {
        copy = static_cast<UINT8*>(HUX_ALLOC(module_size));
        if (copy == nullptr)
            return kModuleUpdateFailed | Module;
        std::memset(copy, 0xFF, module_size);
        // If this read fails, status keeps the failure and the erase below is skipped, so the
        // flash content stays as it was.
        status = HuxReadFlashModule(Handle, Module, 0, copy, module_size);
        std::memcpy(copy + Offset, Buffer, Size);
        image = copy;
        length = module_size;
    }
    if (status == HUX_SUCCESS)
        status = _HuxOxarEraseFlashModuleFpa(Handle, Module);
    if (status == HUX_SUCCESS)
        status = _HuxOxarWriteFlashModule(Handle, Module, image, &length);
    HUX_FREE(copy);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: NVM Module (%d) update failed ().\n", static_cast<int>(Module));
        // The module number is combined into the failure code, which tells the caller which module
        // did not update.
        return kModuleUpdateFailed | Module;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size,
                                  HUX_WRITE_FLASH_CALLBACK Progress) {
    using namespace oxar_flash_local;
    if (Size == nullptr)
        return kNotSupportedHere;
    UINT32 flash = 0;
    const HUX_STATUS sized = HuxGetFlashSize(Handle, &flash);
    // Passing a null Buffer is a way to ask for the needed size: *Size receives it along with
    // kNotEnoughSpace. A failed size query returns the same status.
    if (Buffer == nullptr || sized != HUX_SUCCESS || *Size < flash) {
        *Size = flash;
        return kNotEnoughSpace;
    }
    // Reads whole dwords only, so the bound stops before a dword that would run past the end of
    // the flash.
    for (UINT32 i = 0; i + 4 <= flash; i += 4) {
        // The index moves in steps of 4, which divides 10000, so progress is reported at 0, 10000,
        // 20000 and so on. The 64-bit product matters because i * 100 would overflow 32 bits above
        // 42949672. The value stays below 100.
        if (Progress != nullptr && i % 10000 == 0)
            Progress(static_cast<UINT8>(static_cast<UINT64>(i) * 100 / flash));
        UINT32 dword = 0;
        const HUX_STATUS status = HuxReadFlash32(Handle, i, &dword);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: Read flash failed (0x%X)\n", status);
            return status;
        }
        std::memcpy(Buffer + i, &dword, 4);
    }
    return HUX_SUCCESS;
}

namespace oxar_flash_local {

HUX_STATUS ReadThroughQueue(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, void* Value, UINT16 Length) {
    if (Value == nullptr)
        return kNotSupportedHere;
    // A read is refused while read ownership is already marked as held, so the small reads must
    // not be called between a read acquire and its release.
    if (Handle->FlashInfo.FlashReadOwnership)
        return kFlashReadFailed;
    if (HuxAcquireFlashOwnership(Handle, FALSE) != HUX_SUCCESS)
        return kFlashReadFailed;
    // Pointer 0 makes ByteIndex an offset into the flat flash. The last-command flag is TRUE
    // because each small read is a complete sequence by itself.
    const oxar_status_code read = oxar_aq_read_nvm(_HuxOxarHw(Handle), 0, ByteIndex, Length, Value, TRUE, nullptr);
    (void)HuxReleaseFlashOwnership(Handle);
    return read == OXAR_SUCCESS ? HUX_SUCCESS : kFlashReadFailed;
}

} // namespace oxar_flash_local

HUX_STATUS _HuxOxarReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    return oxar_flash_local::ReadThroughQueue(Handle, ByteIndex, Value, 1);
}

HUX_STATUS _HuxOxarReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    return oxar_flash_local::ReadThroughQueue(Handle, ByteIndex, Value, 2);
}

HUX_STATUS _HuxOxarReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    return oxar_flash_local::ReadThroughQueue(Handle, ByteIndex, Value, 4);
}

HUX_STATUS _HuxOxarVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, HUX_FLASH_MODULES* FailedModule,
                             UINT32* FailedOffset, HUX_WRITE_FLASH_CALLBACK Progress) {
    using namespace oxar_flash_local;
    HUX_FLASH_MODULES modules[11];
    UINT32 count = 0;
    // The supported modules are collected before any is verified because the progress percentage
    // needs their total. At most three pass the test, so the array of 11 cannot fill up.
    for (UINT32 m = 1; m <= 21 && count < 11; ++m)
        if (_HuxOxarIsFlashModuleSupported(Handle, static_cast<HUX_FLASH_MODULES>(m)))
            modules[count++] = static_cast<HUX_FLASH_MODULES>(m);
    for (UINT32 k = 0; k < count; ++k) {
        // The callback is not handed down; progress is reported here after each finished module,
        // for three modules as 33, 66 and 100.
        const HUX_STATUS status =
            _HuxGenericVerifyNvmModule(Handle, Image, ImageSize, modules[k], FailedOffset, nullptr);
        // Verification ends at the first module that fails, so FailedModule names that one and
        // later modules remain unchecked.
        if (status != HUX_SUCCESS) {
            if (FailedModule != nullptr)
                *FailedModule = modules[k];
            HuxMaskedDebugPrint(kMask, "ERROR: module %d verification failed 0x%X\n", static_cast<int>(modules[k]),
                                status);
            return status;
        }
        if (Progress != nullptr)
            Progress(static_cast<UINT8>(100 * (k + 1) / count));
    }
    return HUX_SUCCESS;
}

// Refuses without looking at its arguments or touching the flash; a single module is written
// through _HuxOxarUpdateFlashModule.
HUX_STATUS _HuxOxarWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE, UINT8*, UINT32, UINT32, HUX_WRITE_FLASH_CALLBACK) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxOxarWriteSharedFlashImageEx");
    return kNotSupportedHere;
}
