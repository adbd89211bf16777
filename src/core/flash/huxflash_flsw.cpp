// The register-sequenced (FLSW) flash engine: commands, the done state,
// single transfers, bursts, sector erases and the region and image
// operations on them. Flash ownership is held only around write bursts,
// single writes and erase chunks, and given back on every path that took it.
#include "huxflash_flsw.h"

#include <algorithm>
#include <cstring>

#include "core/device_i.h"

namespace {

constexpr UINT32 kTraceMask = 0x80000;
constexpr UINT32 kEntryMask = 0x10000;
// Read back from the control register after a command; a clear bit means the command was refused.
constexpr UINT32 kAccepted = 1u << 28;
constexpr UINT32 kSector = 0x1000;
// Four sectors make 16 KB, the most that is erased under one hold of ownership.
constexpr UINT32 kChunkSectors = 4;
// A full read burst is 1023 words or 4092 bytes, because the burst counter takes bytes.
constexpr UINT32 kReadBurstWords = 1023;
constexpr UINT32 kWriteBurstWords = 64;

// The register offsets come from the adapter, so one engine serves different register layouts. The
// handle must have been checked before these helpers run.
UINT32 Control(HUX_ADAPTER_HANDLE Handle) {
    return Handle->FlashInfo.FlswFlashOffsets.FlashFlswCtlRegister.RegisterOffset;
}
UINT32 Data(HUX_ADAPTER_HANDLE Handle) {
    return Handle->FlashInfo.FlswFlashOffsets.FlashFlswDataRegister.RegisterOffset;
}
UINT32 CountRegister(HUX_ADAPTER_HANDLE Handle) {
    return Handle->FlashInfo.FlswFlashOffsets.FlashFlswCntRegister.RegisterOffset;
}

// Write ownership for the life of the object, when it could be taken; a
// module without ownership has nobody to ask.
class WriteOwnership {
  public:
    explicit WriteOwnership(HUX_ADAPTER_HANDLE Handle) : handle_(Handle) {
        status_ = HuxAcquireFlashOwnership(Handle, TRUE);
        // Mapped to success so that callers have a single test. They must look at status() before
        // touching the flash, as the constructor cannot report a failed acquire in another way.
        if (status_ == HUX_NOT_IMPLEMENTED)
            status_ = HUX_SUCCESS;
    }
    ~WriteOwnership() {
        // A failed acquire holds nothing and must release nothing. This also covers early returns
        // inside the scope.
        if (status_ == 0)
            (void)HuxReleaseFlashOwnership(handle_);
    }
    // A copy would release the same ownership a second time.
    WriteOwnership(const WriteOwnership&) = delete;
    WriteOwnership& operator=(const WriteOwnership&) = delete;
    HUX_STATUS status() const { return status_; }

  private:
    HUX_ADAPTER_HANDLE handle_;
    HUX_STATUS status_;
};

// Bytes of the caller's buffer as words, least significant first.
UINT32 WordAt(const UINT8* Bytes, UINT32 Index) {
    UINT32 word = 0;
    // Copied rather than read through a cast, so the bytes need no alignment. On a little-endian
    // host 11 22 33 44 becomes 0x44332211.
    std::memcpy(&word, Bytes + 4 * static_cast<size_t>(Index), sizeof(word));
    return word;
}

// The whole must not be 0; the loops below call this only while words remain, which guarantees it.
// The 64-bit product keeps large word counts from overflowing. 1023 of 2048 gives 49, rounded
// down.
UINT8 Percent(UINT64 part, UINT64 whole) { return static_cast<UINT8>(part * 100 / whole); }

// Common gate of the single transfers. The order decides the answer: handle, flash size, range,
// then a count above 4. A count of 0 passes.
HUX_STATUS Checked(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status = HuxGetFlashSize(Handle, Size);
    if (status != 0)
        return status;
    // The same text serves reads and writes.
    if (static_cast<UINT64>(Address) + Count > *Size) {
        HuxMaskedDebugPrint(kTraceMask, "Error: Trying to write beyond Flash Size");
        return HUX_INVALID_PARAMETER;
    }
    return Count > 4 ? HUX_INVALID_PARAMETER : HUX_SUCCESS;
}

} // namespace

HUX_STATUS _HuxFlswFlashWriteEnable(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }
HUX_STATUS _HuxFlswFlashWriteDisable(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }

// Count is in bytes, not words, and has to be set before the command that starts the transfer. Too
// large a count is refused before the register is touched.
HUX_STATUS _HuxSetFlswFlashBurstCounter(HUX_ADAPTER_HANDLE Handle, UINT32 Count) {
    if (Count > HUX_FLSW_MAX_BURST)
        return HUX_INVALID_PARAMETER;
    (void)HuxWriteMacRegister32(Handle, CountRegister(Handle), Count);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxWriteFlswFlashCommand(HUX_ADAPTER_HANDLE Handle, UINT32 Opcode, UINT32 Address) {
    // The address may use the low 24 bits and the opcode only bits 24 to 27. As they cannot
    // overlap, a plain OR packs both into the one control register.
    if (Address > 0xFFFFFFu || (Opcode & ~0x0F000000u) != 0)
        return HUX_INVALID_PARAMETER;
    (void)HuxWriteMacRegister32(Handle, Control(Handle), Address | Opcode);
    // The engine answers in the register just written, so acceptance is known at once. Acceptance
    // does not mean completion; that is what the done poll is for.
    if ((_HuxReadMacReg(Handle, Control(Handle)) & kAccepted) != 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kTraceMask, "Hardware rejected opcode=%x, addr=%x\n", Opcode, Address);
    return HUX_INVALID_PARAMETER;
}

// Polls about once a microsecond until the engine is done or HUX_FLSW_DONE_POLLS is used up.
// Success says that the operation ended, not that it worked: a status of 0xC0000000 returns
// success with Error set to TRUE.
HUX_STATUS _HuxGetFlswFlashOperationDone(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Error) {
    for (UINT32 poll = 0; poll < HUX_FLSW_DONE_POLLS; ++poll) {
        const UINT32 status = _HuxReadMacReg(Handle, Control(Handle));
        // Rewritten on each poll, so it reflects the last status read, also after a timeout. It is
        // TRUE when bit 31 is set and bit 29 clear.
        if (Error != nullptr)
            *Error = (status & 0x80000000u) != 0 && (status & 0x20000000u) == 0 ? TRUE : FALSE;
        // Needs bit 30 set and bit 29 clear: 0x40000000 gives 2 and ends the wait, 0x60000000
        // gives 3 and goes on.
        if (((status >> 29) & 3u) == 2u)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(1);
    }
    return HUX_TIMEOUT_ERROR;
}

HUX_STATUS _HuxFlswReadData(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT8 Count, UINT32* Value) {
    UINT32 size = 0;
    HUX_STATUS status = Checked(Handle, Address, Count, &size);
    if (status != 0)
        return status;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // An earlier operation may still be running, so the engine must be idle before its counter and
    // command are changed.
    status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
    if (status != 0)
        return status;
    status = _HuxSetFlswFlashBurstCounter(Handle, Count);
    if (status == 0)
        status = _HuxWriteFlswFlashCommand(Handle, HUX_FLSW_OPCODE_READ, Address);
    if (status != 0)
        return status; // a command the engine refused has no data to read
    (void)_HuxGetFlswFlashOperationDone(Handle, nullptr);
    // Read only after the command and the wait, since the data register is filled by that command.
    // The fetched bytes sit at the low end of the word, where the 8 and 16-bit readers pick them
    // up.
    return HuxReadMacRegister32(Handle, Data(Handle), Value);
}

HUX_STATUS _HuxFlswWriteData(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32 Value) {
    UINT32 size = 0;
    HUX_STATUS status = Checked(Handle, Address, Count, &size);
    if (status != 0)
        return status;
    status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
    if (status != 0)
        return status;
    // Taken after the idle wait, so a busy engine costs no ownership, and held to the end of the
    // function.
    WriteOwnership ownership(Handle);
    if (ownership.status() != 0)
        return ownership.status();
    status = _HuxSetFlswFlashBurstCounter(Handle, Count);
    if (status == 0)
        status = _HuxWriteFlswFlashCommand(Handle, HUX_FLSW_OPCODE_WRITE, Address);
    if (status != 0)
        return status;
    (void)_HuxGetFlswFlashOperationDone(Handle, nullptr);
    status = HuxWriteMacRegister32(Handle, Data(Handle), Value);
    if (status != 0)
        return status;
    // The wait runs before the ownership object is destroyed, so the flash is not given back while
    // the word is still being programmed.
    return _HuxGetFlswFlashOperationDone(Handle, nullptr);
}

// The result passes through a local word, so Value becomes 0 when the read is refused early. The
// 32-bit reader passes its pointer on and leaves it untouched in that case.
HUX_STATUS HuxFlswReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 word = 0;
    const HUX_STATUS status = _HuxFlswReadData(Handle, ByteIndex, 1, &word);
    *Value = static_cast<UINT8>(word);
    return status;
}

HUX_STATUS HuxFlswReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 word = 0;
    const HUX_STATUS status = _HuxFlswReadData(Handle, ByteIndex, 2, &word);
    *Value = static_cast<UINT16>(word);
    return status;
}

HUX_STATUS HuxFlswReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    return _HuxFlswReadData(Handle, ByteIndex, 4, Value);
}

HUX_STATUS HuxFlswWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    return _HuxFlswWriteData(Handle, ByteIndex, 1, Value & 0xFFu);
}

HUX_STATUS HuxFlswWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value) {
    return _HuxFlswWriteData(Handle, ByteIndex, 2, Value & 0xFFFFu);
}

HUX_STATUS HuxFlswWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    return _HuxFlswWriteData(Handle, ByteIndex, 4, Value);
}

HUX_STATUS _HuxFlswReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length, UINT32* Buffer,
                                 HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(kEntryMask, "Entering _HuxFlswReadFlashData\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    // Only whole words can be read, so the length must be a multiple of 4; the write counterpart
    // has no such limit.
    if (Buffer == nullptr || Length % 4 != 0 || static_cast<UINT64>(Offset) + Length > size)
        return HUX_INVALID_PARAMETER;
    status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "Flash not ready!\n");
        return status;
    }
    auto* bytes = reinterpret_cast<UINT8*>(Buffer);
    const UINT32 total = Length / 4;
    UINT32 done = 0;
    UINT32 in_full_bursts = 0;
    UINT32 address = Offset;
    // Bursts of 1023 words while at least 1024 remain, then the rest; a
    // read of nothing issues no burst.
    while (done < total) {
        // 1024 words split into 1023 and 1; 2048 split into 1023, 1023 and 2. Exactly 1023 words
        // count as the rest, not as a full burst.
        const bool full = total - done >= kReadBurstWords + 1;
        const UINT32 words = full ? kReadBurstWords : total - done;
        status = _HuxSetFlswFlashBurstCounter(Handle, words * 4);
        if (status == 0)
            status = _HuxWriteFlswFlashCommand(Handle, HUX_FLSW_OPCODE_READ, address);
        if (status != 0)
            return status;
        for (UINT32 w = 0; w < words; ++w) {
            // Each word has its own wait, because the data register presents the burst one word at
            // a time.
            status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
            if (status != 0)
                return status;
            const UINT32 word = _HuxReadMacReg(Handle, Data(Handle));
            std::memcpy(bytes + 4 * static_cast<size_t>(done + w), &word, sizeof(word));
            // The command carries an address only at the start of a burst, so this count merely
            // prepares the next one.
            address += 4;
        }
        done += words;
        // Progress counts full bursts alone, so the last burst repeats the previous figure: 2048
        // words report 49, 99 and 99. A caller that wants 100 has to report it itself.
        if (full)
            in_full_bursts += words;
        if (Callback != nullptr)
            Callback(Percent(in_full_bursts, total));
    }
    return HUX_SUCCESS;
}

// Programs without erasing, and flash cells can only be cleared by programming, so the range has
// to be erased beforehand, as _HuxFlswWriteFlashRegion does.
HUX_STATUS _HuxFlswWriteFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length, UINT32* Buffer,
                                  HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(kEntryMask, "Entering _HuxFlswWriteFlashData\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    if (Buffer == nullptr || static_cast<UINT64>(Offset) + Length > size)
        return HUX_INVALID_PARAMETER;
    status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "Flash not ready!\n");
        return status;
    }
    const auto* bytes = reinterpret_cast<const UINT8*>(Buffer);
    const UINT32 total = Length / 4;
    UINT32 done = 0;
    UINT32 address = Offset;
    // Bursts of 64 words while more than 64 remain, then the rest; fewer
    // than four bytes issue no burst.
    while (done < total) {
        // 130 words go out as 64, 64 and 2.
        const UINT32 words = total - done > kWriteBurstWords ? kWriteBurstWords : total - done;
        status = _HuxSetFlswFlashBurstCounter(Handle, words * 4);
        if (status == 0)
            status = _HuxWriteFlswFlashCommand(Handle, HUX_FLSW_OPCODE_WRITE, address);
        if (status != 0)
            return status;
        (void)_HuxGetFlswFlashOperationDone(Handle, nullptr);
        {
            // The block ends the ownership after each burst, so a long write does not keep others
            // off the flash throughout. A timeout inside the loop releases it as well.
            WriteOwnership ownership(Handle);
            if (ownership.status() != 0)
                return ownership.status();
            for (UINT32 w = 0; w < words; ++w) {
                (void)HuxWriteMacRegister32(Handle, Data(Handle), WordAt(bytes, done + w));
                address += 4;
                // The next word may go into the data register only once this one has been taken.
                // The wait after the last word also keeps ownership until the burst is finished.
                status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
                if (status != 0)
                    return status;
            }
        }
        done += words;
        if (Callback != nullptr)
            Callback(Percent(done, total));
    }
    // The bytes after the last whole word, one by one.
    for (UINT32 i = total * 4; i < Length; ++i) {
        status = HuxWriteFlash8(Handle, Offset + i, bytes[i]);
        if (status != 0)
            return status;
    }
    // Reported even when there was nothing to write, and again when the last burst already gave
    // 100, so a callback must accept repeats.
    if (Callback != nullptr)
        Callback(100);
    return HUX_SUCCESS;
}

// A null or too small buffer is how a caller asks for the size: it gets HUX_NOT_ENOUGH_SPACE with
// the flash size in BufferSize, and can call again with a buffer of exactly that size.
HUX_STATUS _HuxFlswReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT32* Buffer, UINT32* BufferSize,
                                  HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(kTraceMask, "Entering _HuxFlswReadFlashImage\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (BufferSize == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    // A buffer larger than the flash is refused by the range check.
    if (Buffer != nullptr && *BufferSize >= size)
        return _HuxFlswReadFlashData(Handle, 0, *BufferSize, Buffer, Callback);
    *BufferSize = size;
    return HUX_NOT_ENOUGH_SPACE;
}

HUX_STATUS HuxFlswEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size) {
    HuxMaskedDebugPrint(kEntryMask, "Entering HuxFlswEraseFlashRegion\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Every sector the region touches: from the sector holding its first
    // byte to the one holding its last, computed without wrap-around.
    const UINT64 start = Offset - Offset % kSector;
    // Offset 0x1800 with size 0x1000 gives start 0x1000 and end 0x3000, so two sectors are erased,
    // including bytes outside the region. The caller must save what it needs from them.
    const UINT64 end = (static_cast<UINT64>(Offset) + Size + kSector - 1) / kSector * kSector;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    // Compares the rounded end, so the last sector must lie in the flash as a whole.
    if (size < end) {
        HuxMaskedDebugPrint(kTraceMask, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", Offset,
                            Size, size);
        return HUX_INVALID_PARAMETER;
    }
    status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "Flash not ready!\n");
        return status;
    }
    // Nine sectors are erased as 4, 4 and 1, with two pauses between them and none after the last.
    // The 64-bit counter cannot wrap near the top of the address range.
    for (UINT64 chunk = start; chunk < end; chunk += kChunkSectors * kSector) {
        {
            // Its scope closes before the pause; inside it the pause would be useless, as the
            // flash would still be owned.
            WriteOwnership ownership(Handle);
            if (ownership.status() != 0)
                return ownership.status();
            const UINT64 chunk_end = std::min<UINT64>(chunk + kChunkSectors * kSector, end);
            for (UINT64 sector = chunk; sector < chunk_end; sector += kSector) {
                // Fits in 32 bits, because the end was checked against the 32-bit flash size.
                const auto address = static_cast<UINT32>(sector);
                status = _HuxWriteFlswFlashCommand(Handle, HUX_FLSW_OPCODE_ERASE, address);
                if (status != 0) {
                    HuxMaskedDebugPrint(kTraceMask, "Cannot erase sector %08x\n", address);
                    return status;
                }
                // One sector must finish before the next command is given. On a failure the
                // sectors before it stay erased, so the caller cannot assume that the old contents
                // survived.
                status = _HuxGetFlswFlashOperationDone(Handle, nullptr);
                if (status != 0) {
                    HuxMaskedDebugPrint(kTraceMask, "Sector erase timed out for sector %08x\n", address);
                    return status;
                }
            }
        }
        // The firmware gets the flash between chunks.
        if (chunk + kChunkSectors * kSector < end)
            HuxDelayMilliseconds(10);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFlswWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32* Image, UINT32 ImageSize, UINT32 RegionOffset,
                                    HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(kEntryMask, "Entering _HuxFlswWriteFlashRegion\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(0x880000, "Flash size cannot be defined\n");
        return status;
    }
    // Checked before the erase, so an image that does not fit leaves the present contents intact.
    // An empty image is refused here, although the data writer would accept it.
    if (Image == nullptr || ImageSize == 0 || static_cast<UINT64>(RegionOffset) + ImageSize > size) {
        HuxMaskedDebugPrint(kTraceMask, "Flash image doesn't fit flash device\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    // Must come before the write. If it fails, nothing is programmed, though part of the region
    // may already be erased.
    status = HuxEraseFlashRegion(Handle, RegionOffset, ImageSize);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "Flash region cannot be erased\n");
        return status;
    }
    // After a failure the region is left erased and partly written, and the whole call has to be
    // repeated. The data is not read back here, so verifying it is up to the caller.
    status = _HuxFlswWriteFlashData(Handle, RegionOffset, ImageSize, Image, Callback);
    if (status != 0)
        HuxMaskedDebugPrint(kTraceMask, "Flash region cannot be written\n");
    return status;
}
