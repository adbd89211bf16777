// Reading a flash module, writing a new module image and having it take
// effect, patching part of a module, and writing a whole combined image
// module by module (protected flash) or in one go (open flash), for the
// third generation's layout (Pendrow) and the fourth's (Rastovel).
//
// A new module never overwrites the running one: it goes to the free
// provisioning area, and then the two NVM pointer words are exchanged
// (Pendrow) or the firmware authenticates and adopts it (Rastovel). The
// option ROM and the PHY firmware of the Pendrow layout are written in
// place.
#include <algorithm>
#include <initializer_list>
#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "quorin_api.h"
#include "quorin_nvm_i.h"
#include "quorin_osdep.h"
#include "quorin_pendrow.h"
#include "quorin_rastovel.h"

using namespace hux_quorin;

namespace {

// Debug mask shared by the flash messages here. The shadow RAM message uses the wider 0xC0000,
// which contains this bit.
constexpr UINT32 kFlashMask = 0x80000;
// Bounds both the loop over module numbers in WriteProtectedImage and the array that collects
// them, so the two must change together.
constexpr UINT32 kLastModule = HUX_FLASH_MODULE_BANK_A; // 21
constexpr UINT32 kUpdateInProgress = 0x200;             // bit 9 of the synchronisation register
constexpr UINT32 kPhyRestart = 0x40;                    // bit 6 of the PHY restart register
// Device address passed with both PHY register numbers below.
constexpr UINT32 kPhyDevice = 30;
constexpr UINT32 kPhyImageControl = 0xC474;
constexpr UINT32 kPhyImageLoad = 0xC442;
// NVM word that receives the PHY firmware version after a Rastovel PHY update.
constexpr UINT32 kPhyVersionWord = 25;
// Byte offset in the PHY firmware image of the version's high byte; the low byte is the one after
// it, at 1535.
constexpr UINT32 kPhyVersionHigh = 1534;
constexpr UINT32 kFreeAreaSizeWord = 65;
// Index of the checksum word in the shadow RAM, so an image needs at least 64 words before it can
// be stored there.
constexpr UINT32 kChecksumWord = 63;

// Whatever is not Pendrow is handled as Rastovel by the helpers that branch on this, so a further
// MAC type would need its own case in each of them.
bool Pendrow(HUX_ADAPTER_HANDLE Handle) { return Handle->HuxMacType == kMacPendrow; }

// Lets ReadModule serve both generations: the offset comes from the layout's own lookup, and its
// error status is handed back unchanged.
HUX_STATUS ModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Offset) {
    return Pendrow(Handle) ? _HuxPendrowGetFlashModuleOffset(Handle, Module, Offset)
                           : _HuxRastovelGetFlashModuleOffset(Handle, Module, Offset);
}

// Passes the status through untouched and prints only on failure, so a routine can log and return
// in one statement.
HUX_STATUS Logged(const char* Routine, HUX_STATUS Status) {
    if (Status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kFlashMask, "Error: %s returned %x\n", Routine, Status);
    return Status;
}

// The register's address is looked up through the hardware structure, so the callers need no case
// for each MAC.
UINT32 SyncRegister(HUX_ADAPTER_HANDLE Handle) { return quorin_mval(_HuxQuorinHw(Handle), QUORIN_MV_SW_FW_SYNC); }

// Sets or clears the update-in-progress bit under the register semaphore;
// `Was` tells whether it was set before.
void SetUpdateInProgress(HUX_ADAPTER_HANDLE Handle, bool On, bool* Was = nullptr) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    // The read and the write below form one read-modify-write of a register that carries other
    // bits too; the semaphore keeps another holder from changing it in between.
    const bool locked = quorin_get_swfw_sync_semaphore(hw) == QUORIN_SUCCESS;
    const UINT32 value = _HuxReadMacReg(Handle, SyncRegister(Handle));
    if (Was != nullptr)
        *Was = (value & kUpdateInProgress) != 0;
    // With `Was` given this is a test and set: a bit that is already set belongs to another
    // update, so nothing is written and the caller learns of it. Without `Was` the bit is written
    // unconditionally, which is how the owner clears it.
    if (Was == nullptr || !*Was)
        (void)HuxWriteMacRegister32(Handle, SyncRegister(Handle),
                                    On ? value | kUpdateInProgress : value & ~kUpdateInProgress);
    // Only a semaphore that was really obtained is given back, so a failed attempt does not
    // release someone else's hold.
    if (locked)
        quorin_release_swfw_sync_semaphore(hw);
}

// Reads back the module staged in the free area at `Area` through the
// firmware's reads: the firmware authenticates only the module's header
// and adopts the rest as the free area holds it, so a byte the flash did
// not take would end up in the running module. A difference is a failed
// write.
HUX_STATUS CheckStagedModule(HUX_ADAPTER_HANDLE Handle, const UINT8* Module, UINT32 Size, UINT32 Area) {
    constexpr UINT32 kChunk = 1024;
    // Declared as dwords because the firmware read fills whole dwords. It holds exactly one chunk,
    // and rounding a piece up to a multiple of four cannot pass 1024 because the chunk itself is a
    // multiple of four.
    UINT32 staged[kChunk / 4];
    for (UINT32 done = 0; done < Size;) {
        // The firmware reads whole dwords: a last piece of odd length is
        // read as the dwords that end with the module, or, in a module of
        // less than a chunk, those that begin with it.
        UINT32 length = std::min(Size - done, kChunk);
        UINT32 from = done;
        UINT32 read = length;
        if (length % 4 != 0) {
            // Rounds up to the next multiple of four, for example 3 to 4 or 1021 to 1024.
            read = (length + 3) & ~3u;
            if (Size >= read) {
                // Moves the read back so that it ends with the module. For a size of 1027 the
                // second pass has 3 bytes left at 1024, so it reads 4 bytes from 1023 and compares
                // byte 1023 a second time.
                from = Size - read;
                length = read;
            }
        }
        // If the module is shorter than the rounded read, `from` stays at the start and `read`
        // exceeds `length`: a 3-byte module is read as 4 bytes, of which 3 are compared. What
        // follows the module in the area does not matter.
        const HUX_STATUS status = _HuxQuorinHostIfReadFlashData(Handle, Area + from, read, staged, nullptr);
        if (status != HUX_SUCCESS)
            return status;
        if (std::memcmp(staged, Module + from, length) != 0) {
            HuxMaskedDebugPrint(kFlashMask, "Module staged in the free area does not read back as written\n");
            return kFlashWriteFailed;
        }
        // Computed from the adjusted start and length, so the shifted last piece lands exactly on
        // Size and ends the loop.
        done = from + length;
    }
    return HUX_SUCCESS;
}

// The whole module from both layouts' reads; the region end is checked by
// each layout's rule.
HUX_STATUS ReadModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                      UINT32 BufferSize, const char* Routine) {
    UINT32 size = 0;
    // The size lookup runs before the offset is tested against it, and an offset equal to the size
    // is refused. The subtraction below therefore cannot wrap and leaves at least one byte.
    if (!HuxIsFlashModuleSupported(Handle, Module) || Buffer == nullptr ||
        HuxGetFlashModuleSize(Handle, Module, &size) != HUX_SUCCESS || Offset >= size)
        return Logged(Routine, HUX_INVALID_PARAMETER);
    // The whole buffer is filled first, so the part beyond the module's end reads as 0xFF, like
    // erased flash, when the caller asks for more than the module holds.
    std::memset(Buffer, 0xFF, BufferSize);
    UINT32 count = size - Offset;
    if (count > BufferSize) {
        // A short buffer is not an error: the caller gets as many bytes as fit, starting at
        // Offset.
        count = BufferSize;
    } else if (count < BufferSize) {
        // Too large a request is cut to the module and still succeeds; the caller is not told the
        // shorter count except by this message.
        HuxMaskedDebugPrint(kFlashMask,
                            "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d\n",
                            static_cast<int>(count));
    }
    UINT32 module_offset = 0;
    HUX_STATUS status = ModuleOffset(Handle, Module, &module_offset);
    if (status != HUX_SUCCESS)
        return Logged(Routine, status);
    HuxMaskedDebugPrint(kFlashMask, "Requested to read Module=%d of size=0x%X from offset=0x%X\n",
                        static_cast<int>(Module), size, Offset);
    UINT32 flash_size = 0;
    if (HuxGetFlashSize(Handle, &flash_size) != HUX_SUCCESS)
        return Logged(Routine, HUX_INVALID_PARAMETER);
    // Formed in 64 bits so that a large module offset plus the count cannot wrap around and pass
    // the comparison with the flash size.
    const UINT64 start = static_cast<UINT64>(module_offset) + Offset;
    const UINT64 end = start + count;
    // The fourth generation's firmware reads four bytes even for one, so
    // its region must end before the flash does.
    const bool fits = Pendrow(Handle) ? end <= flash_size : end < flash_size;
    if (!fits) {
        HuxMaskedDebugPrint(kFlashMask, "Error: Requested read region overlaps flash size!\n");
        return Logged(Routine, HUX_INVALID_PARAMETER);
    }
    if (Pendrow(Handle))
        return Logged(Routine, HuxMemReadFlashData(Handle, static_cast<UINT32>(start), count, Buffer, nullptr));
    // The firmware's block read takes whole dwords, so the count is split: 10 bytes become one
    // read of 8 and two single-byte reads, at 8 and 9. A count below 4 is read by bytes alone.
    const UINT32 whole = count > 3 ? count & ~3u : 0;
    if (whole != 0) {
        status = _HuxQuorinHostIfReadFlashData(Handle, static_cast<UINT32>(start), whole,
                                               reinterpret_cast<UINT32*>(Buffer), nullptr);
        if (status != HUX_SUCCESS)
            return Logged(Routine, status);
    }
    // Stops at the first byte that fails; the bytes already read stay in the buffer and the error
    // is returned.
    for (UINT32 i = whole; i < count; ++i) {
        status = _HuxQuorinHostIfReadFlash8(Handle, static_cast<UINT32>(start + i), &Buffer[i]);
        if (status != HUX_SUCCESS)
            break;
    }
    return Logged(Routine, status);
}

// Read, patch and write back the module, or write the buffer as the
// whole new module from offset 0.
HUX_STATUS UpdateModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                        UINT32 BufferSize, const char* Routine,
                        HUX_STATUS (*Write)(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES, UINT8*, UINT32*)) {
    if (!HuxIsFlashModuleSupported(Handle, Module))
        return Logged(Routine, HUX_INVALID_PARAMETER);
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "Error reading module size.\n");
        return Logged(Routine, status);
    }
    // Testing the offset first keeps `size - Offset` from wrapping, and comparing against the
    // remainder avoids an overflowing sum. With a size of 0x1000 and an offset of 0xF00, 0x100
    // bytes are accepted and 0x101 are refused.
    if (Offset >= size || BufferSize > size - Offset) {
        HuxMaskedDebugPrint(kFlashMask, "Error: Requested Offset+BufferSize overlaps module size.\n");
        return Logged(Routine, HUX_FLASH_IMAGE_BAD);
    }
    // At offset 0 nothing is read back or merged: the writer gets the caller's buffer and its
    // length as the complete module.
    if (Offset == 0) {
        UINT32 length = BufferSize;
        status = Write(Handle, Module, Buffer, &length);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(kFlashMask, "Error writing module %d.\n", static_cast<int>(Module));
        return Logged(Routine, status);
    }
    // The copy is as large as the module, not the patch, because the write at the end covers all
    // of it. This routine owns it and frees it on success and failure alike.
    auto* merged = static_cast<UINT8*>(HUX_ALLOC(size));
    if (merged == nullptr)
        return Logged(Routine, kAllocationFailed);
    std::memset(merged, 0xFF, size);
    status = HuxReadFlashModule(Handle, Module, 0, merged, size);
    // A failed read must not reach the writer, since the copy would then hold filler in place of
    // the module's real contents.
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "Error reading module %d.\n", static_cast<int>(Module));
    } else {
        // Only the patched range changes; the bytes before and after it are the ones just read
        // from the board.
        std::memcpy(merged + Offset, Buffer, BufferSize);
        UINT32 length = size;
        status = Write(Handle, Module, merged, &length);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(kFlashMask, "Error writing module %d.\n", static_cast<int>(Module));
    }
    HUX_FREE(merged);
    return Logged(Routine, status);
}

// Module by module from a combined image, the option ROM left alone with
// flag 0x04.
HUX_STATUS WriteProtectedImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                               HUX_WRITE_FLASH_CALLBACK DisplayPercent, const char* Routine) {
    // Has room for numbers 1 to kLastModule, which is the most the loop below can add.
    HUX_FLASH_MODULES modules[kLastModule];
    UINT32 count = 0;
    // Starts at 1, so module 0 is not handled here; the shared image writers deal with the shadow
    // RAM in a step of their own after this one.
    for (UINT32 m = 1; m <= kLastModule; ++m)
        if (HuxIsFlashModuleSupported(Handle, static_cast<HUX_FLASH_MODULES>(m)))
            modules[count++] = static_cast<HUX_FLASH_MODULES>(m);
    if (DisplayPercent != nullptr)
        DisplayPercent(0);
    // A board that supports none of these modules is an error rather than an empty success, and
    // returning here also keeps the percentage from dividing by zero.
    if (count == 0)
        return Logged(Routine, HUX_INVALID_PARAMETER);
    for (UINT32 k = 0; k < count; ++k) {
        const HUX_FLASH_MODULES module = modules[k];
        // The option ROM is passed over before the image is searched for it, so an image without a
        // usable one does not fail when the flag is set.
        if (module == HUX_FLASH_MODULE_OPTION_ROM && (Flags & kImageFlagSkipOptionRom) != 0)
            continue;
        UINT8* data = nullptr;
        UINT32 size = 0;
        HUX_STATUS status = HuxGetModuleFromComboImage(Handle, module, Image, ImageSize, &data, &size);
        // A module the image leaves empty is no failure: the board keeps the one it has and the
        // loop goes on.
        if (status == HUX_FLASH_REGION_EMPTY) {
            HuxMaskedDebugPrint(kFlashMask, "Warning: Empty module pointer %x\n", static_cast<UINT32>(module));
            continue;
        }
        if (status == HUX_SUCCESS)
            status = HuxUpdateFlashModule(Handle, module, data, size);
        // The first real error ends the run. Modules handled before it have already been updated
        // and are not rolled back, so the board may be left with a mix of old and new ones.
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kFlashMask, "Error: Problem updating module %x\n", static_cast<UINT32>(module));
            return Logged(Routine, status);
        }
        // Counts modules, not bytes: with four modules the calls give 25, 50, 75 and 100. A
        // skipped module makes no call but still counts towards the next figure.
        if (DisplayPercent != nullptr)
            DisplayPercent(100 * (k + 1) / count);
    }
    return HUX_SUCCESS;
}

// The image's shadow RAM as words, written as the NVM with the board's
// addresses unless flag 0x02 asks for the image's own.
HUX_STATUS WriteShadowRamOfImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                 bool CarryFreeArea) {
    UINT8* data = nullptr;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetModuleFromComboImage(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &data, &size);
    // Unlike in the module loop, an empty region is an error here, because the image has to supply
    // the shadow RAM.
    if (status != HUX_SUCCESS)
        return status;
    // Counts whole words only; a trailing odd byte is dropped.
    const UINT32 words = size / 2;
    // Works on a copy, so changes to the free area words do not reach the caller's image and the
    // data is aligned for word access. At least one word is requested, which avoids an allocation
    // of zero bytes.
    auto* buffer = static_cast<UINT16*>(HUX_ALLOC(sizeof(UINT16) * std::max<UINT32>(words, 1)));
    if (buffer == nullptr)
        return kAllocationFailed;
    std::memcpy(buffer, data, sizeof(UINT16) * words);
    if (CarryFreeArea) {
        // The board keeps its own free area and its size.
        for (UINT32 word : {64u, kFreeAreaSizeWord}) {
            UINT16 value = 0;
            // The words are read now, after the callers have updated the modules, so they describe
            // the free area as those updates left it. A word the board cannot deliver, or one
            // beyond a short image, is left as it is.
            if (word < words && HuxReadEeprom16(Handle, word, &value) == HUX_SUCCESS)
                buffer[word] = value;
        }
    }
    HuxMaskedDebugPrint(0xC0000, "Writing EEPROM portion of shared flash image.\n");
    // The flag's bit is turned into a plain TRUE or FALSE, since the masked value itself need not
    // equal TRUE.
    status = HuxWriteSharedEepromImage(Handle, buffer, words, (Flags & kImageFlagWriteMacAddress) != 0 ? TRUE : FALSE,
                                       FALSE, nullptr);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kFlashMask, "Error: Problem updating module %x\n", 0u);
    HUX_FREE(buffer);
    return status;
}

} // namespace

// ---- reading and patching modules ------------------------------------------------------------

HUX_STATUS _HuxPendrowReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                      UINT32 BufferSize) {
    return ReadModule(Handle, Module, Offset, Buffer, BufferSize, "_HuxPendrowReadFlashModule");
}

HUX_STATUS _HuxRastovelReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 BufferSize) {
    return ReadModule(Handle, Module, Offset, Buffer, BufferSize, "_HuxRastovelReadFlashModule");
}

// Supplies the Pendrow writer, so the merged or whole module goes to the free area and takes
// effect through the pointer exchange, except for the modules written in place.
HUX_STATUS _HuxPendrowUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                        UINT8* Buffer, UINT32 BufferSize) {
    return UpdateModule(Handle, Module, Offset, Buffer, BufferSize, "_HuxPendrowUpdateFlashModule",
                        _HuxPendrowWriteFlashModule);
}

// Supplies the Rastovel writer, so the data is staged, read back and handed to the firmware as a
// complete module, even when the caller patches only a few bytes.
HUX_STATUS _HuxRastovelUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                         UINT8* Buffer, UINT32 BufferSize) {
    return UpdateModule(Handle, Module, Offset, Buffer, BufferSize, "_HuxRastovelUpdateFlashModule",
                        _HuxRastovelWriteFlashModule);
}

// ---- writing a module ------------------------------------------------------------------------------

HUX_STATUS _HuxPendrowWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                       UINT32* BufferSize) {
    constexpr const char* kRoutine = "_HuxPendrowWriteFlashModule";
    if (!HuxIsFlashModuleSupported(Handle, Module) || Buffer == nullptr || BufferSize == nullptr || *BufferSize == 0)
        return Logged(kRoutine, HUX_INVALID_PARAMETER);
    // These two are written over their own area, so a write that fails partway leaves the module
    // damaged; the others leave the running copy intact until the pointers change.
    const bool in_place = Module == HUX_FLASH_MODULE_OPTION_ROM || Module == HUX_FLASH_MODULE_PHY_FIRMWARE;
    const HUX_FLASH_MODULES target = in_place ? Module : HUX_FLASH_MODULE_FREE_AREA_1;
    UINT32 area = 0;
    UINT32 area_size = 0;
    // Offset and size both come from the target, so for a module that is not written in place the
    // limit is the free area's size and not that of the module's present area.
    HUX_STATUS status = _HuxPendrowGetFlashModuleOffset(Handle, target, &area);
    if (status == HUX_SUCCESS)
        status = _HuxPendrowGetFlashModuleSize(Handle, target, &area_size);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);
    // Checked before the first write, so a module that is too big leaves the flash untouched.
    if (*BufferSize > area_size) {
        HuxMaskedDebugPrint(kFlashMask, "Module too big for provisioning area.\n");
        return Logged(kRoutine, HUX_FLASH_TOO_SMALL);
    }
    HuxMaskedDebugPrint(kFlashMask, "Writing new image to free area\n");
    status = HuxWriteFlashRegion(Handle, Buffer, *BufferSize, area, nullptr);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);
    // The new PHY firmware is in flash but not yet running; the reload makes the PHY fetch it.
    if (Module == HUX_FLASH_MODULE_PHY_FIRMWARE)
        return Logged(kRoutine, _HuxPendrowReloadPhyImage(Handle));
    // These have no pointer to exchange: the option ROM already lies in its final place, and for
    // the shadow RAM and the free area itself the data simply stays in the free area.
    if (in_place || Module == HUX_FLASH_MODULE_SHADOW_RAM || Module == HUX_FLASH_MODULE_FREE_AREA_1)
        return HUX_SUCCESS;

    // The module written into the free area takes the area's pointer; its
    // old area becomes the free one.
    UINT8 area_word = 0;
    UINT8 module_word = 0;
    (void)_HuxPendrowGetFlashModulePointer(Handle, HUX_FLASH_MODULE_FREE_AREA_1, &area_word);
    (void)_HuxPendrowGetFlashModulePointer(Handle, Module, &module_word);
    UINT16 area_pointer = 0;
    UINT16 module_pointer = 0;
    // Both old pointers are read before either is written, because each is needed to fill the
    // other's word. If the module's word holds A and the free area's holds B, they end up as B and
    // A.
    status = HuxReadEeprom16(Handle, area_word, &area_pointer);
    if (status == HUX_SUCCESS)
        status = HuxReadEeprom16(Handle, module_word, &module_pointer);
    if (status == HUX_SUCCESS)
        status = HuxWriteEeprom16(Handle, module_word, area_pointer);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);
    // Comes second, so until the module points to its new area the old one is not offered as free.
    status = HuxWriteEeprom16(Handle, area_word, module_pointer);
    if (status != HUX_SUCCESS) {
        // Both pointers would name one area: the module's goes back.
        (void)HuxWriteEeprom16(Handle, module_word, module_pointer);
        return Logged(kRoutine, status);
    }
    // Done once, after both pointer words have their final values; a checksum taken between the
    // two writes would not match the finished NVM.
    return Logged(kRoutine, HuxUpdateEepromChecksumAndCrc(Handle));
}

HUX_STATUS _HuxRastovelWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                        UINT32* BufferSize) {
    constexpr const char* kRoutine = "_HuxRastovelWriteFlashModule";
    quorin_hw* hw = _HuxQuorinHw(Handle);
    // An FPGA platform reports success for PHY firmware without touching the flash. This precedes
    // the parameter checks, so even a null buffer succeeds there.
    if (hw->mac.is_fpga && Module == HUX_FLASH_MODULE_PHY_FIRMWARE)
        return HUX_SUCCESS;
    if (!HuxIsFlashModuleSupported(Handle, Module) || Buffer == nullptr || BufferSize == nullptr || *BufferSize == 0)
        return Logged(kRoutine, HUX_INVALID_PARAMETER);
    UINT32 area = 0;
    UINT32 area_size = 0;
    // Every module goes through the free area on this layout, including the option ROM and PHY
    // firmware that Pendrow writes in place.
    HUX_STATUS status = _HuxRastovelGetFlashModuleOffset(Handle, HUX_FLASH_MODULE_FREE_AREA_1, &area);
    if (status == HUX_SUCCESS)
        status = _HuxRastovelGetFlashModuleSize(Handle, HUX_FLASH_MODULE_FREE_AREA_1, &area_size);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);
    if (*BufferSize > area_size) {
        HuxMaskedDebugPrint(kFlashMask, "Module too big for provisioning area.\n");
        return Logged(kRoutine, HUX_FLASH_TOO_SMALL);
    }
    HuxMaskedDebugPrint(kFlashMask, "Upgrading NVM module - redirecting writes to 1st free area\n");
    HuxMaskedDebugPrint(kFlashMask, "Storing current MAC address.\n");
    UINT8 address[6] = {};
    // Read before anything is written, since it is put back after the firmware has adopted the new
    // module. Without a saved address the update does not start.
    status = HuxReadMacAddressFromEeprom(Handle, HUX_MAC_ADDRESS_LAN, address);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "Error: Cannot read MAC address!\n");
        return Logged(kRoutine, status);
    }

    HuxMaskedDebugPrint(kFlashMask, "Writing new image to free area\n");
    bool busy = false;
    SetUpdateInProgress(Handle, true, &busy);
    // The bit was set by someone else and has not been changed, so this path must return without
    // clearing it.
    if (busy) {
        HuxMaskedDebugPrint(kFlashMask, "Another image update in progress, wait until it's finished and retry\n");
        return Logged(kRoutine, kNvmUpdateInProgress);
    }
    status = HuxWriteFlashRegion(Handle, Buffer, *BufferSize, area, nullptr);
    if (status == HUX_SUCCESS)
        status = CheckStagedModule(Handle, Buffer, *BufferSize, area);
    // Cleared on success and failure alike, and before the firmware is asked to act; a bit left
    // set would make each later update return as busy.
    SetUpdateInProgress(Handle, false);
    // A module only partly in the free area, or not as written, is never
    // handed to the firmware: it would adopt it as it stands.
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);

    // The module takes effect here: up to this point the new data sits in the free area and the
    // running module is unchanged.
    status = _HuxQuorinHostIfFlashModuleUpdate(Handle, Module);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);

    HuxMaskedDebugPrint(kFlashMask, "Reverting MAC Address\n");
    status = HuxWriteMacAddressToEeprom(Handle, HUX_MAC_ADDRESS_LAN, address);
    // Runs even if writing the address failed, because the NVM may have changed and must still
    // validate. The address error takes precedence in the result, and the checksum's own error is
    // reported only when the address went in.
    const HUX_STATUS checksum = HuxUpdateEepromChecksumAndCrc(Handle);
    if (status == HUX_SUCCESS)
        status = checksum;
    // The module must reach past byte 1535 for both version bytes to exist, so the smallest one
    // that qualifies has 1536 bytes.
    if (status == HUX_SUCCESS && Module == HUX_FLASH_MODULE_PHY_FIRMWARE && *BufferSize > kPhyVersionHigh + 1) {
        // The image stores the version high byte first: bytes 0x02 and 0x1A become 0x021A.
        const UINT16 version = static_cast<UINT16>(Buffer[kPhyVersionHigh] << 8 | Buffer[kPhyVersionHigh + 1]);
        // The version word is covered by the checksum: a word written
        // after it gets it computed again, else the NVM no longer
        // validates.
        if (HuxWriteEeprom16(Handle, kPhyVersionWord, version) == HUX_SUCCESS)
            status = HuxUpdateEepromChecksumAndCrc(Handle);
        (void)HuxReloadPhyImage(Handle);
    }
    return Logged(kRoutine, status);
}

// Restarts the PHY and makes it load its image from flash again. Failed register accesses are not
// reported, so the result is success in any case and says nothing about whether the new firmware
// runs.
HUX_STATUS _HuxPendrowReloadPhyImage(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const UINT32 restart = quorin_mval(hw, QUORIN_MV_PHY_RESTART);
    // Read once and reused for both writes, so the restart bit goes up and comes down as a pulse
    // while the other bits keep their values.
    const UINT32 value = _HuxReadMacReg(Handle, restart);
    (void)HuxWriteMacRegister32(Handle, restart, value | kPhyRestart);
    (void)HuxWriteMacRegister32(Handle, restart, value & ~kPhyRestart);
    UINT16 data = 0;
    // Bit 0 is cleared in the control register before bit 0 is set in the load register, and the
    // order must stay so. Each write happens only if its read succeeded, since the remaining bits
    // would otherwise be invented.
    if (quorin_read_phy_reg(hw, kPhyImageControl, kPhyDevice, &data) == QUORIN_SUCCESS)
        (void)quorin_write_phy_reg(hw, kPhyImageControl, kPhyDevice, static_cast<UINT16>(data & ~1u));
    if (quorin_read_phy_reg(hw, kPhyImageLoad, kPhyDevice, &data) == QUORIN_SUCCESS)
        (void)quorin_write_phy_reg(hw, kPhyImageLoad, kPhyDevice, static_cast<UINT16>(data | 1u));
    // Blocks the caller for a full second, giving the PHY time to load its image before anything
    // else uses it.
    HuxDelayMilliseconds(1000);
    return HUX_SUCCESS;
}

// ---- whole images -------------------------------------------------------------------------------------

HUX_STATUS _HuxPendrowWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                 UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return WriteProtectedImage(Handle, Image, ImageSize, Flags, DisplayPercent,
                               "_HuxPendrowWriteProtectedFlashImageEx");
}

HUX_STATUS _HuxRastovelWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                  UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return WriteProtectedImage(Handle, Image, ImageSize, Flags, DisplayPercent,
                               "_HuxRastovelWriteProtectedFlashImageEx");
}

// Passes no flags, so the option ROM is updated along with the other modules.
HUX_STATUS _HuxRastovelWriteProtectedFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxRastovelWriteProtectedFlashImageEx(Handle, Image, ImageSize, 0, DisplayPercent);
}

HUX_STATUS _HuxRastovelWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                               HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    constexpr const char* kRoutine = "_HuxRastovelWriteSharedFlashImageEx";
    HUX_STATUS status;
    // Validation covers the whole image before the first module is written, so an unsuitable one
    // is refused with the board unchanged. It is done only in protected mode, and the caller can
    // turn it off by flag.
    if (HuxGetFlashProgrammingMode(Handle) == HUX_PROTECTED_FLASH_MODE && (Flags & kImageFlagSkipValidation) == 0) {
        status = HuxValidateImageForUpdate(Handle, 0xFFFFFFFFu, Image, ImageSize);
        if (status != HUX_SUCCESS)
            return Logged(kRoutine, status);
    }
    // The modules go first and the shadow RAM last: the shadow RAM step reads the free area words
    // from the board, and the module updates must be finished by then.
    status = _HuxRastovelWriteProtectedFlashImageEx(Handle, Image, ImageSize, Flags, DisplayPercent);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);
    // Passing true keeps the board's own free area words instead of the image's.
    return Logged(kRoutine, WriteShadowRamOfImage(Handle, Image, ImageSize, Flags, true));
}

HUX_STATUS _HuxPendrowWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                              HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    constexpr const char* kRoutine = "_HuxPendrowWriteSharedFlashImageEx";
    UINT32 offset = 0;
    // The lookup serves as a probe and the offset itself is not used. With corrupted pointers no
    // module can be located one by one, so the image is written as a whole by the generic routine,
    // which does not receive the flags. Other lookup errors do not stop the normal path.
    if (_HuxPendrowGetFlashModuleOffset(Handle, HUX_FLASH_MODULE_EMP_IMAGE, &offset) == kNvmPointersCorrupted)
        return HuxGenericWriteSharedFlashImage(Handle, Image, ImageSize, DisplayPercent);
    HUX_STATUS status = _HuxPendrowWriteProtectedFlashImageEx(Handle, Image, ImageSize, Flags, DisplayPercent);
    if (status != HUX_SUCCESS)
        return Logged(kRoutine, status);
    // Passing false writes words 64 and 65 as the image has them, unlike on Rastovel.
    return Logged(kRoutine, WriteShadowRamOfImage(Handle, Image, ImageSize, Flags, false));
}

// ---- open flash ------------------------------------------------------------------------------------

// The board's addresses go into the image's shadow RAM, whose checksum is
// then redone; a checksum that cannot be computed leaves the image as it
// was.
HUX_STATUS _HuxRastovelPreserveMacAddressInFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize) {
    UINT8* data = nullptr;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetModuleFromComboImage(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &data, &size);
    if (status != HUX_SUCCESS)
        return status;
    const UINT32 words = size / 2;
    // Patching happens in a copy, and `data` points into the caller's image, so every early return
    // leaves that image unmodified.
    auto* buffer = static_cast<UINT16*>(HUX_ALLOC(sizeof(UINT16) * std::max<UINT32>(words, 1)));
    if (buffer == nullptr)
        return kAllocationFailed;
    std::memcpy(buffer, data, sizeof(UINT16) * words);
    _HuxQuorinWriteMacAddressToImage(Handle, buffer, words);
    // Must follow the address change, because the sum has to cover the new addresses. It comes
    // back as a signed value so that a negative one can mean failure.
    const INT32 checksum = quorin_calc_checksum_Rastovel(_HuxQuorinHw(Handle), buffer, words);
    // With 63 words or fewer the checksum word would lie outside the buffer, so such an image is
    // rejected.
    if (checksum < 0 || words <= kChecksumWord) {
        HUX_FREE(buffer);
        return HUX_FLASH_IMAGE_BAD;
    }
    buffer[kChecksumWord] = static_cast<UINT16>(checksum);
    // The only write into the caller's image, made when addresses and checksum are both in place.
    // It copies whole words, so an odd last byte stays as it was.
    std::memcpy(data, buffer, sizeof(UINT16) * words);
    HUX_FREE(buffer);
    return HUX_SUCCESS;
}

// Changes the caller's image as well as the flash: after the call the buffer holds this board's
// addresses and the new checksum. A failed preparation returns before any flash is written.
HUX_STATUS _HuxRastovelDebugWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                            HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const HUX_STATUS status = _HuxRastovelPreserveMacAddressInFlashImage(Handle, Image, ImageSize);
    if (status != HUX_SUCCESS)
        return status;
    return HuxGenericWriteFlashImage(Handle, Image, ImageSize, DisplayPercent);
}

// The buffer gets the same address and checksum changes as in the write, because the flash holds
// the patched image and a comparison with the raw one would report those words as differences. The
// caller's buffer is modified here too.
HUX_STATUS _HuxRastovelDebugVerifyFlash(HUX_ADAPTER_HANDLE Handle, UINT32 StartingOffset, UINT8* Buffer,
                                        UINT32 BufferSize, UINT32* FailOffset,
                                        HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const HUX_STATUS status = _HuxRastovelPreserveMacAddressInFlashImage(Handle, Buffer, BufferSize);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxVerifyFlash(Handle, StartingOffset, Buffer, BufferSize, FailOffset, DisplayPercent);
}
