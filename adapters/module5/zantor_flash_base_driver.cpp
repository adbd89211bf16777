// The 40-gigabit flash and shadow RAM reached through the operating
// system's network driver while the library runs without its own: the
// driver's NVM requests (single reads, start/continue/stop writes, module
// erases, the checksum update) with its busy answers retried, the flash
// size found by probing, module reads and module writes as transactions,
// the shadow RAM's words and checksum, and the shared image write.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "linux/library/linuxdevice_i_nvm.h"
#include "module5.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace zantor_flash_base_driver {

constexpr UINT32 kDriverMask = 0x80000;
constexpr UINT32 kEepromMask = 0x40000;
constexpr UINT32 kDriverPage = 4096;
// Paired with kBusyTries: 1800 tries with 100 ms between them give the 180 s limit. Changing one
// alone changes how long a request may block.
constexpr UINT32 kBusyRetryMs = 100;
constexpr UINT32 kBusyTries = 1800; // 180 s
constexpr HUX_STATUS kDriverModuleNotSupported = 0xC86A201Fu;
constexpr HUX_STATUS kDriverNoActiveBank = 0xC86A2009u;
// An answer the shared image write counts as success, so a region the driver refuses does not end
// the walk.
constexpr HUX_STATUS kDriverRegionProtected = 0xC86A2035u;
// A wait status the shared image write accepts between two pieces; the next request is repeated
// anyway while the driver is busy.
constexpr HUX_STATUS kDriverWriting = 0x086A2047u;
// Long limits follow an erase, a complete module write, a single word write and the checksum
// steps; the short ones below serve the waits between the pages of a transaction and the wait
// before an update.
constexpr UINT32 kLongWaitMs = 180000, kLongGrid = 100000;
constexpr UINT32 kShortWaitMs = 4000, kShortGrid = 20000;
constexpr UINT32 kDriverChecksumWord = 63;
// Byte offset inside the EMP image module at which the shared image write reads the four version
// bytes.
constexpr UINT32 kDriverEmpVersionAt = 968;

// A request repeated while the driver answers busy, every 100 ms for at
// most 180 s (after which the busy answer stands).
template <typename Request> HUX_STATUS RetryWhileBusy(Request request) {
    HUX_STATUS status = kBaseDriverBusy;
    for (UINT32 i = 0; i < kBusyTries; ++i) {
        // Only the busy answer leads to another try. Success and every other error leave the loop
        // at once, so callers see the driver's real error without delay.
        status = request();
        if (status != kBaseDriverBusy)
            break;
        HuxDelayMilliseconds(kBusyRetryMs);
    }
    return status;
}

// Module is the module pointer word, with Offset relative to it. Module 0 makes Offset an absolute
// flash address, which is how the byte reads, the image read and the shadow RAM read use it.
HUX_STATUS DriverReadSingle(HUX_ADAPTER_HANDLE Handle, UINT32 Module, UINT32 Offset, UINT8* Buffer, UINT32 Length) {
    return RetryWhileBusy([&] {
        return _HuxBaseDriverReadFlashEx(Handle, HUX_IOCTL_SINGLE_TRANSACTION, Module, Offset, Buffer, Length);
    });
}

HUX_STATUS DriverModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Pointer) {
    // The shadow RAM has no pointer word: its banks lie at the start of the flash, so pointer 0
    // with a plain offset reaches them.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *Pointer = 0;
        return HUX_SUCCESS;
    }
    UINT8 word = 0;
    // Pointer is also set when the lookup fails, so callers must check the status before they use
    // it.
    const HUX_STATUS status = HuxGetFlashModulePointerOffset(Handle, Module, &word);
    *Pointer = word;
    return status;
}

// A read of 1 to 4 bytes of the flash, within its size.
HUX_STATUS DriverReadBytes(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Bytes, UINT32 Length) {
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    // The sum is formed in 64 bits because a 32-bit one could wrap: index 0xFFFFFFFF with length 1
    // would give 0 and pass the test.
    if (static_cast<UINT64>(ByteIndex) + Length > size)
        return kFlashIndexBad;
    return DriverReadSingle(Handle, 0, ByteIndex, Bytes, Length);
}

} // namespace zantor_flash_base_driver

using namespace zantor_flash_base_driver;

// ---- the flash ---------------------------------------------------------------------------------

HUX_STATUS _HuxZantorBaseDriverGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    // Returns the remembered size if there is one, otherwise probes for it. The probe calls
    // DriverReadSingle directly, since DriverReadBytes first asks for the flash size itself.
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    if (info.ActualFlashSize != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Flash size read from structure.\n");
        *Size = info.ActualFlashSize;
        return HUX_SUCCESS;
    }
    // The largest size must be tried first, because a low address can be read on a bigger flash
    // too. On a 4 MB part the read at 0x7FFFFF fails and the one at 0x3FFFFF succeeds, giving
    // 0x400000. Any failure, including a busy answer that outlasts the retries, moves on to the
    // next smaller size.
    for (UINT32 size : {0x800000u, 0x400000u, 0x200000u}) {
        UINT8 byte = 0;
        if (DriverReadSingle(Handle, 0, size - 1, &byte, 1) == 0) {
            // Kept in the adapter so that later calls need no driver request. A failed probe
            // stores nothing, and the next call probes again.
            info.ActualFlashSize = size;
            HuxMaskedDebugPrint(kDriverMask, "Read flash size is %d.\n", static_cast<int>(size));
            *Size = size;
            return HUX_SUCCESS;
        }
    }
    HuxMaskedDebugPrint(kDriverMask, "Error. Flash doesn't exist.\n");
    *Size = 0;
    return kFlashDoesNotExist;
}

HUX_STATUS _HuxZantorBaseDriverReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return DriverReadBytes(Handle, ByteIndex, Value, 1);
}

// Two bytes on either side of a page end are two byte reads.
HUX_STATUS _HuxZantorBaseDriverReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8 bytes[2] = {};
    HUX_STATUS status = HUX_SUCCESS;
    // With 4096-byte pages, index 0xFFF is the last byte of its page, so 0xFFF and 0x1000 are
    // fetched by separate requests; index 0xFFE still goes as one read of two bytes.
    if (ByteIndex % kDriverPage == kDriverPage - 1) {
        status = DriverReadBytes(Handle, ByteIndex, &bytes[0], 1);
        if (status == 0)
            status = DriverReadBytes(Handle, ByteIndex + 1, &bytes[1], 1);
    } else {
        status = DriverReadBytes(Handle, ByteIndex, bytes, 2);
    }
    // The lower address holds the low byte: bytes 0x34, 0x12 give 0x1234. Value is left untouched
    // when either read failed.
    if (status == 0)
        *Value = static_cast<UINT16>(bytes[0] | bytes[1] << 8);
    return status;
}

HUX_STATUS _HuxZantorBaseDriverReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8 bytes[4] = {};
    const HUX_STATUS status = DriverReadBytes(Handle, ByteIndex, bytes, 4);
    // Each byte is widened to UINT32 before its shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit. Bytes 0x78, 0x56, 0x34, 0x12 give 0x12345678.
    if (status == 0)
        *Value = static_cast<UINT32>(bytes[0]) | static_cast<UINT32>(bytes[1]) << 8 |
                 static_cast<UINT32>(bytes[2]) << 16 | static_cast<UINT32>(bytes[3]) << 24;
    return status;
}

// Copies the whole flash page by page from address 0. BufferSize is in and out: the caller passes
// the room it has and gets the flash size back, also when the room is too small, so it can
// allocate and call again. After a read error the pages before the failing one remain in the
// buffer.
HUX_STATUS _HuxZantorBaseDriverReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize,
                                              HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (Buffer == nullptr || BufferSize == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not retrieve flash size.\n");
        return status;
    }
    if (*BufferSize < size) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Buffer is too small.\n");
        *BufferSize = size;
        return kNotEnoughSpace;
    }
    *BufferSize = size;
    const UINT32 pages = size / kDriverPage;
    for (UINT32 page = 0; page < pages; ++page) {
        status = DriverReadSingle(Handle, 0, page * kDriverPage, Buffer + page * kDriverPage, kDriverPage);
        if (status != 0) {
            HuxMaskedDebugPrint(kDriverMask, "Error: Can not read Flash page %d (offset: %d).\n",
                                static_cast<int>(page), static_cast<int>(page * kDriverPage));
            return status;
        }
        // The percentage comes from the zero-based index of the page just read. With 8 MB there
        // are 2048 pages, so the first call reports 0 and the last 2047 * 100 / 2048 = 99.
        if (DisplayPercent != nullptr)
            DisplayPercent(page * 100 / pages);
    }
    return HUX_SUCCESS;
}

// Pieces up to the next page end, then whole pages and the rest.
HUX_STATUS _HuxZantorBaseDriverReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                               UINT8* Buffer, UINT32 BufferSize) {
    UINT32 pointer = 0;
    HUX_STATUS status = DriverModulePointer(Handle, Module, &pointer);
    if (status != 0)
        return status;
    UINT32 size = 0;
    status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not retrieve module size.\n");
        return status;
    }
    // An offset equal to the module size is refused even for an empty read. A zero BufferSize at a
    // valid offset passes and reads no data.
    if (Offset >= size || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (static_cast<UINT64>(Offset) + BufferSize > size) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Requested Offset+BufferSize overlaps module size.\n");
        return HUX_INVALID_PARAMETER;
    }
    // Pieces not reached because of an earlier error stay 0xFF, the value of erased flash.
    std::fill(Buffer, Buffer + BufferSize, 0xFF);
    UINT32 offset = Offset;
    // The shadow RAM exists in two banks, and only the one whose first word has 01 in bits 7 and 6
    // is valid. Word 0 is tried first, then word 0x8000, which is byte 0x10000, the start of the
    // second bank. This is why the single-word read accepts indexes past one bank.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT16 control = 0;
        status = HuxReadEeprom16(Handle, 0, &control);
        if (status != 0 || (control & 0xC0u) != 0x40u) {
            status = HuxReadEeprom16(Handle, 0x8000, &control);
            if (status != 0 || (control & 0xC0u) != 0x40u) {
                HuxMaskedDebugPrint(kDriverMask, "Error: Can't read number of active Shadow RAM bank.\n");
                return kDriverNoActiveBank;
            }
            // The shift comes after the range checks, so Offset is always measured within one
            // bank: byte 0x20 of the second bank is read at 0x10020.
            offset += 0x10000;
        }
    }
    for (UINT32 done = 0; done < BufferSize;) {
        const UINT32 at = offset + done;
        // No request crosses a page end. For 0x1020 bytes from 0xFF0 the pieces are 0x10 bytes up
        // to 0x1000, then 0x1000, then the last 0x10.
        const UINT32 chunk = std::min(kDriverPage - at % kDriverPage, BufferSize - done);
        status = DriverReadSingle(Handle, pointer, at, Buffer + done, chunk);
        if (status != 0) {
            HuxMaskedDebugPrint(kDriverMask, "Error: Can not read Flash Module %d, page %d (offset: %d).\n",
                                static_cast<int>(Module), static_cast<int>(at / kDriverPage), static_cast<int>(at));
            return status;
        }
        done += chunk;
    }
    return HUX_SUCCESS;
}

// Erases the area that _HuxZantorGetFlashModuleFpa assigns to the module, not the place the
// module's own pointer refers to. The page count still comes from the module's size. The function
// returns only once the driver is ready again or the wait has failed, so a write may follow
// directly on success.
HUX_STATUS _HuxZantorBaseDriverEraseFlashModuleFpa(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    if (!HuxIsFlashModuleSupported(Handle, Module)) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Flash Module %d is not supported by this device.\n",
                            static_cast<int>(Module));
        return kDriverModuleNotSupported;
    }
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not retrieve module size.\n");
        return status;
    }
    HUX_FLASH_MODULES area = HUX_FLASH_MODULE_INVALID;
    status = _HuxZantorGetFlashModuleFpa(Handle, Module, &area);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not retrieve FPA type for specified module.\n");
        return status;
    }
    UINT8 pointer = 0;
    status = HuxGetFlashModulePointerOffset(Handle, area, &pointer);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not retrieve module pointer for specified FPA.\n");
        return status;
    }
    // The erase is counted in 4096-byte pages: a module of 0x20000 bytes asks for 32. Success here
    // means the request was accepted; the wait below covers the erase itself.
    status = RetryWhileBusy([&] { return _HuxBaseDriverEraseFlashModule(Handle, pointer, size / kDriverPage); });
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not erase FPA.\n");
        return status;
    }
    status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kLongWaitMs, kLongGrid);
    if (status != 0)
        HuxMaskedDebugPrint(kDriverMask, "Error: Timeout waiting for erase completion.\n");
    return status;
}

// Ends an open write transaction by sending a stop request with a single zero byte at offset 0. It
// is sent once without busy retries; the write functions call it after a failed request and still
// return that request's error.
HUX_STATUS _HuxZantorBaseDriverStopTransaction(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    UINT32 pointer = 0;
    if (Module != HUX_FLASH_MODULE_SHADOW_RAM) {
        const HUX_STATUS status = DriverModulePointer(Handle, Module, &pointer);
        if (status != 0)
            return status;
    }
    const UINT8 byte = 0;
    return _HuxBaseDriverWriteFlash(Handle, HUX_IOCTL_STOP_TRANSACTION, pointer, 0, &byte, 1);
}

// Writes a complete module as one transaction of 4096-byte pages and then waits for the driver to
// finish the update. The offset parameter is unnamed because writing starts at the beginning of
// the module. The erase is left to the caller, as the update function does it.
HUX_STATUS _HuxZantorBaseDriverWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32,
                                                UINT8* Buffer, UINT32 BufferSize) {
    if (!HuxIsFlashModuleSupported(Handle, Module)) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Flash Module %d is not supported by this device.\n",
                            static_cast<int>(Module));
        return kDriverModuleNotSupported;
    }
    // The shadow RAM is refused here; it is written by the word write and the shared image write.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    (void)HuxGetFlashModuleSize(Handle, Module, &size);
    // Only a full image is accepted, so the size must match the module exactly.
    if (Buffer == nullptr || BufferSize != size) {
        HuxMaskedDebugPrint(kDriverMask,
                            "Error: Data buffer wrong size or buffer doesn't exist, buffer address %X buffer size: "
                            "%X, module size %X.\n",
                            static_cast<UINT32>(reinterpret_cast<uintptr_t>(Buffer)), BufferSize, size);
        return HUX_INVALID_PARAMETER;
    }
    UINT32 pointer = 0;
    HUX_STATUS status = DriverModulePointer(Handle, Module, &pointer);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not get module pointer.\n");
        return status;
    }
    const UINT32 pages = BufferSize / kDriverPage;
    if (pages == 0)
        return HUX_SUCCESS;
    for (UINT32 page = 0; page < pages; ++page) {
        const UINT32 offset = page * kDriverPage;
        HuxMaskedDebugPrint(kDriverMask, "Write offset: 0x%X, data size %d.\n", offset, static_cast<int>(kDriverPage));
        // The last page is tested first, so a module of one page is sent as STOP alone. Three
        // pages go out as START, CONTINUE, STOP.
        const HUX_IOCTL_ACCESS_TYPE access = page + 1 == pages ? HUX_IOCTL_STOP_TRANSACTION
                                             : page == 0       ? HUX_IOCTL_START_TRANSACTION
                                                               : HUX_IOCTL_CONTINUE_TRANSACTION;
        status = RetryWhileBusy(
            [&] { return _HuxBaseDriverWriteFlash(Handle, access, pointer, offset, Buffer + offset, kDriverPage); });
        if (status != 0) {
            (void)_HuxZantorBaseDriverStopTransaction(Handle, Module);
            HuxMaskedDebugPrint(kDriverMask, "Error: Can not write Flash %d, offset: %d.\n", static_cast<int>(Module),
                                0);
            return status;
        }
        // The driver must be ready before the next page is sent. After the last page this short
        // wait is skipped, as the long one below covers completion.
        if (page + 1 < pages) {
            status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kShortWaitMs, kShortGrid);
            if (status != 0)
                return status;
        }
    }
    // Writing the EMP image involves an EMP reset, which has to be over before readiness is
    // polled. If its completion can't be confirmed, a fixed pause of 5 seconds takes its place and
    // the final wait decides the result.
    if (Module == HUX_FLASH_MODULE_EMP_IMAGE) {
        if (_HuxZantorWaitForResetCompletion(Handle) != 0)
            HuxDelayMilliseconds(5000);
        else
            HuxMaskedDebugPrint(kDriverMask, "EMP reset is finished.\n");
    }
    HuxMaskedDebugPrint(kDriverMask, "Waiting for update module 0x%X completion.\n", static_cast<UINT32>(Module));
    status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kLongWaitMs, kLongGrid);
    // A timeout and other failures differ only in the message; both are returned to the caller.
    if (status == kTimeout)
        HuxMaskedDebugPrint(kDriverMask, "Error: Waiting for completion timeout.\n");
    else if (status != 0)
        HuxMaskedDebugPrint(kDriverMask, "Error: Can't finish waiting for completion - error 0x%X occus.\n", status);
    return status;
}

// The full sequence for a module: wait for readiness, erase its area, write. The first wait also
// detects a driver without the extended requests before anything has been erased. The write starts
// only after the erase has succeeded and completed.
HUX_STATUS _HuxZantorBaseDriverUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                                 UINT8* Buffer, UINT32 BufferSize) {
    HUX_STATUS status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kShortWaitMs, kShortGrid);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Waiting for driver readiness failed, probably driver is not supporting "
                                         "extended communication.\n");
        return status;
    }
    if (Module != HUX_FLASH_MODULE_SHADOW_RAM) {
        HuxMaskedDebugPrint(kDriverMask, "Erasing FPA for module 0x%X.\n", static_cast<UINT32>(Module));
        status = _HuxZantorBaseDriverEraseFlashModuleFpa(Handle, Module);
        if (status != 0)
            return status;
    }
    HuxMaskedDebugPrint(kDriverMask, "Writing module 0x%X.\n", static_cast<UINT32>(Module));
    return _HuxZantorBaseDriverWriteFlashModule(Handle, Module, Offset, Buffer, BufferSize);
}

// Taking and releasing ownership does nothing and succeeds, so code that brackets its flash access
// with these calls works here too.
HUX_STATUS _HuxZantorBaseDriverAcquireFlashOwnership(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }
HUX_STATUS _HuxZantorBaseDriverReleaseFlashOwnership(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }

// ---- the shadow RAM ----------------------------------------------------------------------------

// The index may reach twice the word count (the shadow RAM's two banks).
HUX_STATUS _HuxZantorBaseDriverReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    if (Value == nullptr) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Invalid parameter.\n");
        return HUX_INVALID_PARAMETER;
    }
    UINT32 size = 0;
    if (HuxGetEepromSize(Handle, &size) != 0) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Can not retrieve Eeprom size.\n");
        return kEepromSizeBad;
    }
    // The size counts words of one bank. With 0x8000 words, indexes up to 0xFFFF pass, and the
    // bank search in the module read depends on reaching word 0x8000.
    if (WordIndex >= 2 * static_cast<UINT64>(size)) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Offset is beyond Eeprom/Shadow RAM limit.\n");
        return HUX_INVALID_PARAMETER;
    }
    return RetryWhileBusy([&] { return _HuxBaseDriverReadEeprom16(Handle, WordIndex, Value); });
}

HUX_STATUS _HuxZantorBaseDriverReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 Count,
                                                  UINT16* Data) {
    if (Data == nullptr || Count == 0) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Invalid parameter.\n");
        return HUX_INVALID_PARAMETER;
    }
    UINT32 size = 0;
    if (HuxGetEepromSize(Handle, &size) != 0) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Can not retrieve Eeprom size.\n");
        return kEepromSizeBad;
    }
    // Unlike the single-word read, this one is limited to one bank, because the module read picks
    // the valid bank itself. The 64-bit sum keeps a large index from wrapping past the test.
    if (static_cast<UINT64>(WordIndex) + Count > size) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Offset is beyond Eeprom limit.\n");
        return HUX_INVALID_PARAMETER;
    }
    // Words become bytes: 4 words from index 0x10 are 8 bytes from offset 0x20.
    return _HuxZantorBaseDriverReadFlashModule(Handle, HUX_FLASH_MODULE_SHADOW_RAM, 2 * WordIndex,
                                               reinterpret_cast<UINT8*>(Data), 2 * Count);
}

// Writes one word as a transaction of its own, within one bank. The wait that follows runs whether
// or not the request succeeded, and the returned status is that of the request.
HUX_STATUS _HuxZantorBaseDriverWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Value) {
    UINT32 size = 0;
    if (HuxGetEepromSize(Handle, &size) != 0) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Can not retrieve Eeprom size.\n");
        return kEepromSizeBad;
    }
    if (WordIndex >= size) {
        HuxMaskedDebugPrint(kEepromMask, "Error: Offset is beyond Eeprom limit.\n");
        return HUX_INVALID_PARAMETER;
    }
    const HUX_STATUS status = RetryWhileBusy(
        [&] { return _HuxBaseDriverWriteEeprom16(Handle, HUX_IOCTL_SINGLE_TRANSACTION, WordIndex, &Value); });
    (void)_HuxZantorBaseDriverWaitForDriverReadiness(Handle, kLongWaitMs, kLongGrid);
    return status;
}

// Works in two steps, each followed by a long wait: first the checksum word is written, then the
// driver is told to update the checksum. The second request must not be sent before the first has
// completed, so any failure ends the sequence.
HUX_STATUS _HuxZantorBaseDriverUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    const UINT16 value = 0xBABA;
    HUX_STATUS status = RetryWhileBusy([&] {
        // CONTINUE is the access type the shared image write uses after its first piece; that
        // function sends no stop request on success before it asks for the checksum update.
        return _HuxBaseDriverWriteEeprom16(Handle, HUX_IOCTL_CONTINUE_TRANSACTION, kDriverChecksumWord, &value);
    });
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Timeout while sending IOCLT.\n");
        return status;
    }
    status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kLongWaitMs, kLongGrid);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Waiting for completion timeout.\n");
        return status;
    }
    // This request carries one byte of the value, which is 0xBA whichever byte comes first in
    // memory.
    status = RetryWhileBusy([&] {
        return _HuxBaseDriverWriteFlash(Handle, HUX_IOCTL_UPDATE_CHECKSUM, 0, 0, reinterpret_cast<const UINT8*>(&value),
                                        1);
    });
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Error: Can't update EEPROM checksum.\n");
        return status;
    }
    status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kLongWaitMs, kLongGrid);
    if (status != 0)
        HuxMaskedDebugPrint(kDriverMask, "Error: Waiting for checksum update completion timeout.\n");
    return status;
}

// Words outside 0x1000-0xEFFF (byte offsets) that equal the current
// contents, and module pointer words, are passed over; the range between
// goes in 4 KB pieces. The walk ends with the image or the shadow RAM,
// whichever is smaller, and its last piece is cut there; without current
// contents every word is written.
HUX_STATUS _HuxZantorBaseDriverWriteSharedEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite,
                                                      UINT32 ImageToWriteSize, BOOLEAN WriteMacAddress, BOOLEAN,
                                                      UINT16* CurrentImage) {
    static constexpr const char* kName = "_HuxZantorBaseDriverWriteSharedEepromImage";
    if ((Handle->InitFlags & kInitNvm) == 0) {
        HuxMaskedDebugPrint(kEepromMask,
                            "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init "
                            "level.\n",
                            kName);
        return kResourceUnavailable;
    }
    if (ImageToWrite == nullptr)
        return kEepromImageBad;
    UINT32 raw = 0;
    HUX_STATUS status =
        HuxReadFlashModule(Handle, HUX_FLASH_MODULE_EMP_IMAGE, kDriverEmpVersionAt, reinterpret_cast<UINT8*>(&raw), 4);
    if (status != 0) {
        HuxMaskedDebugPrint(kDriverMask, "Can't read flash module.\n");
        return status;
    }
    // The version is stored with its 16-bit halves in the opposite order: a raw value of
    // 0x00010005 becomes 0x00050001. The pointer test in the loop takes it in this form.
    const UINT32 firmware = raw << 16 | raw >> 16;
    HuxMaskedDebugPrint(kDriverMask, "FW version from flash: %X.\n", firmware);
    // This works on the caller's buffer, so ImageToWrite may be changed on return. It must come
    // before the walk, which compares and writes the updated words.
    if (!WriteMacAddress) {
        status = _HuxZantorWriteMacAddressToImage(Handle, ImageToWrite, ImageToWriteSize);
        if (status != 0) {
            HuxMaskedDebugPrint(kEepromMask, "%s: Can not update image to write", kName);
            return status;
        }
    }
    UINT32 eeprom = 0;
    status = HuxGetEepromSize(Handle, &eeprom);
    if (status != 0)
        return status;
    // Both sizes count words while the walk counts bytes, hence the doubling: 0x8000 words end at
    // 0x10000.
    const UINT32 end = 2 * std::min(ImageToWriteSize, eeprom);
    const auto* bytes = reinterpret_cast<const UINT8*>(ImageToWrite);
    bool started = false;
    UINT32 step = 2, grid = 1000;
    // Both switch points are met exactly: steps of 2 from 0 reach 0x1000, and 14 pages from there
    // reach 0xF000. A different step or start could jump over them and leave the wrong step in
    // force.
    for (UINT32 c = 0; c < end; c += step) {
        if (c == 0x1000) {
            step = kDriverPage;
            grid = kShortGrid;
        } else if (c == 0xF000) {
            step = 2;
            grid = 1000;
        }
        // In the paged range neither the current contents nor the pointer test is consulted, so
        // these pieces are sent even if nothing in them changed.
        const bool paged = c >= 0x1000 && c < 0xF000;
        if (!paged) {
            const UINT32 word = c / 2;
            // Pointer words are skipped even when CurrentImage is null, which leaves the device's
            // own module pointers in place. The comparison needs CurrentImage to cover each word
            // visited outside the paged range.
            if ((CurrentImage != nullptr && CurrentImage[word] == ImageToWrite[word]) ||
                _HuxZantorIsFlashModulePointer(Handle, firmware, word))
                continue;
        }
        // If the image ends at 0x8800, the piece at 0x8000 is cut to 0x800 bytes, so nothing past
        // the image is read.
        const UINT32 length = std::min(step, end - c);
        HuxMaskedDebugPrint(kDriverMask, "Write offset: 0x%X, data size %d.\n", c, static_cast<int>(length));
        // START goes with the first piece actually sent, not with offset 0, because leading words
        // may have been skipped.
        const HUX_IOCTL_ACCESS_TYPE access = started ? HUX_IOCTL_CONTINUE_TRANSACTION : HUX_IOCTL_START_TRANSACTION;
        status = RetryWhileBusy([&] { return _HuxBaseDriverWriteFlash(Handle, access, 0, c, bytes + c, length); });
        // A protected region keeps its contents and the walk goes on. The piece still counts as
        // sent, so the next one uses CONTINUE.
        if (status == kDriverRegionProtected)
            status = HUX_SUCCESS;
        if (status != 0) {
            (void)_HuxZantorBaseDriverStopTransaction(Handle, HUX_FLASH_MODULE_SHADOW_RAM);
            HuxMaskedDebugPrint(kDriverMask, "Error: Can not write Shadow RAM, offset: %d.\n", static_cast<int>(c));
            return status;
        }
        started = true;
        status = _HuxZantorBaseDriverWaitForDriverReadiness(Handle, kShortWaitMs, grid);
        if (status != 0 && status != kDriverWriting)
            return status;
    }
    // Runs after the whole walk, also when every word was skipped, and its status becomes the
    // result of the image write.
    status = HuxUpdateEepromChecksum(Handle);
    if (status != 0)
        HuxMaskedDebugPrint(kDriverMask, "Error: Can not update Shadow RAM checksum in flash.\n");
    return status;
}
