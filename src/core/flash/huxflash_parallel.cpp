// The programming and erase algorithms of the older parallel flash chips,
// chosen by the chip's id, over the flash byte slots: the program/verify
// command pair, byte programming with the toggle-bit wait, page programming,
// the two-byte erase with per-byte erase verify and the six-byte chip
// erase. Addresses 0x5555 and 0x2AAA take the chips' unlock cycles.
#include "core/device_i.h"
#include "huxflash.h"

namespace {

constexpr UINT32 kTraceMask = 0x80000;
constexpr UINT32 kFirst = 0x5555;
constexpr UINT32 kSecond = 0x2AAA;
// Bounds two different retries: whole program-and-verify cycles in the non-polling writer, but
// only repeated read-backs in the polling writer, which sends its program command once per byte.
constexpr UINT32 kAttempts = 25;

// The caller's next write completes the sequence: after 0xA0 the following writes are data. The
// chip erase calls this twice, with 0x80 and then 0x10, which makes up its six cycles.
void Unlock(HUX_ADAPTER_HANDLE Handle, UINT8 Command) {
    (void)HuxWriteFlash8(Handle, kFirst, 0xAA);
    (void)HuxWriteFlash8(Handle, kSecond, 0x55);
    (void)HuxWriteFlash8(Handle, kFirst, Command);
}

// The access status is dropped. Because the value starts at 0, an access that stores nothing reads
// as 0, which the blank checks never take for an erased byte.
UINT8 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT8 value = 0;
    (void)HuxReadFlash8(Handle, Offset, &value);
    return value;
}

} // namespace

// The page size counts only in the page rows and is 0 elsewhere. The row constant must match the
// list: spare elements would be zero-filled and would answer to an id of 0.
const HUX_PARALLEL_FLASH_ROW Global_ParallelFlashTable[HUX_PARALLEL_FLASH_ROWS] = {
    {0x012A, HUX_PARALLEL_FLASH_NON_POLLING, 0}, {0x2002, HUX_PARALLEL_FLASH_NON_POLLING, 0},
    {0x31B4, HUX_PARALLEL_FLASH_NON_POLLING, 0}, {0x31B8, HUX_PARALLEL_FLASH_NON_POLLING, 0},
    {0x31B9, HUX_PARALLEL_FLASH_NON_POLLING, 0}, {0x31BD, HUX_PARALLEL_FLASH_NON_POLLING, 0},
    {0x89B4, HUX_PARALLEL_FLASH_NON_POLLING, 0}, {0x89BD, HUX_PARALLEL_FLASH_NON_POLLING, 0},
    {0x1F03, HUX_PARALLEL_FLASH_POLLING, 0},     {0x1F05, HUX_PARALLEL_FLASH_POLLING, 0},
    {0x1F07, HUX_PARALLEL_FLASH_POLLING, 0},     {0x1F13, HUX_PARALLEL_FLASH_POLLING, 0},
    {0x1F17, HUX_PARALLEL_FLASH_POLLING, 0},     {0x1F3D, HUX_PARALLEL_FLASH_POLLING, 0},
    {0x2027, HUX_PARALLEL_FLASH_POLLING, 0},     {0xBFB4, HUX_PARALLEL_FLASH_POLLING, 0},
    {0xBFD4, HUX_PARALLEL_FLASH_POLLING, 0},     {0xBFD5, HUX_PARALLEL_FLASH_POLLING, 0},
    {0xBFD6, HUX_PARALLEL_FLASH_POLLING, 0},     {0xBFD7, HUX_PARALLEL_FLASH_POLLING, 0},
    {0x1F35, HUX_PARALLEL_FLASH_PAGE, 128},      {0x1FBA, HUX_PARALLEL_FLASH_PAGE, 256},
    {0x1FDC, HUX_PARALLEL_FLASH_PAGE, 64},       {0xBF3D, HUX_PARALLEL_FLASH_PAGE, 128},
};

// An unknown id gives null, which callers must handle: the page writer then falls back on 128-byte
// pages and the generic erase on the six-byte sequence.
const HUX_PARALLEL_FLASH_ROW* _HuxGetParallelFlashRow(UINT16 FlashId) {
    for (const HUX_PARALLEL_FLASH_ROW& row : Global_ParallelFlashTable)
        if (row.FlashId == FlashId)
            return &row;
    return nullptr;
}

// Programs from flash offset 0, one byte at a time, and stops at the first byte that never
// verifies; the bytes before it stay programmed.
HUX_STATUS _HuxNonPollingFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                         HUX_WRITE_FLASH_CALLBACK Callback) {
    if (Length == 0)
        return HUX_SUCCESS;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    for (UINT32 i = 0; i < Length; ++i) {
        // Reports before the byte is written, so a 4096-byte image gives 0, 25, 50 and 75 but
        // never 100. The 64-bit product keeps 100 * i from wrapping on large images.
        if (Callback != nullptr && i % 1024 == 0)
            Callback(static_cast<UINT32>(100ull * i / Length));
        bool programmed = false;
        for (UINT32 attempt = 0; attempt < kAttempts && !programmed; ++attempt) {
            (void)HuxWriteFlash8(Handle, 0, 0x40); // program set-up
            (void)HuxWriteFlash8(Handle, i, Image[i]);
            HuxDelayMicroseconds(20);
            (void)HuxWriteFlash8(Handle, 0, 0xC0); // program verify
            HuxDelayMicroseconds(10);
            // The read must follow the verify command and its wait. A mismatch repeats the whole
            // cycle, set-up command included, not just the read.
            programmed = Read(Handle, i) == Image[i];
        }
        if (!programmed)
            return HUX_FLASH_WRITE_FAILED;
    }
    return HUX_SUCCESS;
}

// While the chip is busy, bit 6 flips on each read, so two reads that agree there mean it is done:
// 0x40 then 0x00 differ by 0x40 and poll again. Gives up after 1000 polls, at least 10 ms.
HUX_STATUS _HuxFlashWaitBit6Toggle(HUX_ADAPTER_HANDLE Handle) {
    for (UINT32 poll = 0; poll < 1000; ++poll) {
        const UINT8 first = Read(Handle, 0);
        const UINT8 second = Read(Handle, 0);
        if (((first ^ second) & 0x40) == 0)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(10);
    }
    return HUX_FLASH_WRITE_FAILED;
}

HUX_STATUS _HuxPollingFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                      HUX_WRITE_FLASH_CALLBACK Callback) {
    if (Image == nullptr && Length != 0)
        return HUX_INVALID_PARAMETER;
    // The flash must be blank beforehand: 0xFF bytes are skipped without a read-back, so an old
    // value under one of them would stay and go unnoticed.
    for (UINT32 i = 0; i < Length; ++i) {
        // Erased bytes already hold 0xFF.
        if (Image[i] == 0xFF)
            continue;
        Unlock(Handle, 0xA0);
        (void)HuxWriteFlash8(Handle, i, Image[i]);
        HuxDelayMicroseconds(50);
        // Running out of rounds is not an error here; the read-back below decides whether the byte
        // was programmed.
        for (UINT32 round = 0; round < 200; ++round) {
            if (_HuxFlashWaitBit6Toggle(Handle) == 0)
                break;
            HuxDelayMicroseconds(50);
        }
        bool programmed = false;
        for (UINT32 read = 0; read < kAttempts && !programmed; ++read) {
            programmed = Read(Handle, i) == Image[i];
            if (!programmed)
                HuxDelayMicroseconds(50);
        }
        if (!programmed) {
            (void)Read(Handle, 0); // leaves read mode
            return HUX_FLASH_WRITE_FAILED;
        }
    }
    if (Callback != nullptr)
        Callback(100);
    (void)Read(Handle, 0);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPageFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                   HUX_WRITE_FLASH_CALLBACK Callback) {
    if (Image == nullptr && Length != 0)
        return HUX_INVALID_PARAMETER;
    const HUX_PARALLEL_FLASH_ROW* row = _HuxGetParallelFlashRow(Handle->FlashInfo.FlashId);
    // The fallback also covers a known chip of another method, whose page size of 0 would keep the
    // page loop from ever advancing.
    const UINT32 page = row != nullptr && row->Method == HUX_PARALLEL_FLASH_PAGE ? row->PageSize : 128;
    for (UINT32 base = 0; base < Length; base += page) {
        if (Callback != nullptr && base % 1024 == 0)
            Callback(static_cast<UINT32>(100ull * base / Length));
        // The last page may be short: with 300 bytes and 128-byte pages, the third starts at 256,
        // has 44 bytes left and ends at 300. Comparing the remainder first avoids a wrap in base +
        // page.
        const UINT32 end = Length - base < page ? Length : base + page;
        // One unlock serves the whole page, so the data bytes must follow it with no other flash
        // access in between.
        Unlock(Handle, 0xA0);
        HuxDelayMicroseconds(10);
        for (UINT32 i = base; i < end; ++i)
            (void)HuxWriteFlash8(Handle, i, Image[i]);
        HuxDelayMicroseconds(50);
        for (UINT32 wait = 0; wait < 100; ++wait)
            if (_HuxFlashWaitBit6Toggle(Handle) == 0)
                break;
        // Up to ten comparison passes; a mismatch starts the page's
        // comparison again.
        bool equal = false;
        // Passes only read again and never reprogram the page. They give a chip that is still
        // finishing after the toggle wait more chances to show the right data.
        for (UINT32 pass = 0; pass < 10 && !equal; ++pass) {
            equal = true;
            for (UINT32 i = base; i < end && equal; ++i)
                equal = Read(Handle, i) == Image[i];
        }
        if (!equal)
            return HUX_FLASH_WRITE_FAILED;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSixByteCommandErase(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxFlashWriteEnable(Handle);
    Unlock(Handle, 0x80);
    Unlock(Handle, 0x10);
    // The first settled toggle bit ends the erase as a success without a blank check; the
    // byte-by-byte scan below runs only when no round saw it settle.
    for (UINT32 round = 0; round < 100000; ++round) {
        HuxDelayMicroseconds(50);
        if (_HuxFlashWaitBit6Toggle(Handle) == 0) {
            (void)HuxFlashWriteDisable(Handle);
            return HUX_SUCCESS;
        }
    }
    (void)HuxFlashWriteDisable(Handle);
    HuxMaskedDebugPrint(kTraceMask, "Flash polling didnt work. Checking flash manually\n");
    const UINT32 usable = Handle->FlashInfo.UsableFlashSize;
    for (UINT32 i = 0; i < usable; ++i) {
        const UINT8 value = Read(Handle, i);
        if (value != 0xFF) {
            HuxMaskedDebugPrint(kTraceMask, "Byte %d did not erase. Contains: %02x\n", static_cast<int>(i), value);
            return HUX_FLASH_WRITE_FAILED;
        }
    }
    return HUX_SUCCESS;
}

// The erase covers the whole chip, so a single byte that is not blank costs another full round, up
// to ten. Failure is reported as an I/O failure, unlike the six-byte erase's write failure.
HUX_STATUS _HuxTwoByteCommandErase(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxFlashWriteEnable(Handle);
    const UINT32 usable = Handle->FlashInfo.UsableFlashSize;
    for (UINT32 round = 0; round < 10; ++round) {
        (void)HuxWriteFlash8(Handle, 0, 0x20); // erase set-up
        (void)HuxWriteFlash8(Handle, 0, 0x20); // erase confirm
        HuxDelayMilliseconds(20);
        bool blank = true;
        // The verify command is addressed to the byte under test, so it has to be sent again
        // before each read.
        for (UINT32 i = 0; i < usable && blank; ++i) {
            (void)HuxWriteFlash8(Handle, i, 0xA0); // erase verify
            HuxDelayMicroseconds(10);
            blank = Read(Handle, i) == 0xFF;
        }
        if (blank) {
            (void)HuxFlashWriteDisable(Handle);
            return HUX_SUCCESS;
        }
    }
    (void)HuxFlashWriteDisable(Handle);
    return HUX_OS_IO_FAILURE;
}

// An invalid handle counts as filled, so that it is never mistaken for a blank flash. A usable
// size of 0 counts as blank.
BOOLEAN _HuxCheckFlashFilled(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return TRUE;
    const UINT32 usable = Handle->FlashInfo.UsableFlashSize;
    for (UINT32 i = 0; i < usable; ++i)
        if (Read(Handle, i) != 0xFF)
            return TRUE;
    return FALSE;
}

HUX_STATUS HuxGenericEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 size = 0;
    (void)HuxGetFlashSize(Handle, &size);
    if (!_HuxCheckFlashFilled(Handle))
        return HUX_SUCCESS; // a blank flash needs no erase
    const HUX_PARALLEL_FLASH_ROW* row = _HuxGetParallelFlashRow(Handle->FlashInfo.FlashId);
    // Only the non-polling chips take the two-byte erase; polling, page and unknown chips all go
    // to the six-byte one.
    if (row != nullptr && row->Method == HUX_PARALLEL_FLASH_NON_POLLING)
        return _HuxTwoByteCommandErase(Handle);
    return _HuxSixByteCommandErase(Handle);
}
