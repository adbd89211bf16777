// The queue-pair family's 1 MB SPI flash behind its command and data
// registers: the flash description, the command protocol with its busy,
// work-in-progress and FIFO waits, erases, dword programming, reads, and
// the whole-image read and write with progress.
#include <cstring>

#include "mellis_i.h"

using namespace hux_mellis;

namespace {

constexpr UINT32 kFlashMask = 0x80000;
constexpr UINT32 kFlashPolls = 10000000;
constexpr UINT32 kFlashBytes = 0x100000;
constexpr const char* kChipName = "Numonyx M25P080";

// An opcode must also be in the list in _HuxMellisWriteFlashCommand, which refuses others before
// the command register is written.
constexpr UINT8 kWriteStatus = 0x01, kReadStatus = 0x05, kWriteEnable = 0x06;

// A wait's polls are 1 µs apart, 10,000,000 of them: 10 s. A wait also
// ends once those 10 s have passed on the clock (looked at every 256
// polls), so a controller whose reads stall (each read taking a completion
// time-out) gives up after 10 s rather than after 10,000,000 stalled reads.
class PollBudget {
  public:
    // The clock starts at construction, so each wait needs a budget of its own.
    PollBudget() : start_(HuxGetTimeStamp()) {}
    // Whether another poll after `Polls` of them is allowed.
    bool Allows(UINT32 Polls) {
        if (Polls >= kFlashPolls)
            return false;
        // The first poll is allowed without a look at the clock, so a wait tests its condition at
        // least once. Poll 256 reads the clock; polls 257 to 511 do not.
        if (Polls == 0 || Polls % kClockEvery != 0)
            return true;
        const UINT64 per_ms = HuxGetTimeStampsPerMillisecond();
        // A clock rate of 0 leaves the poll count as the only limit.
        return per_ms == 0 || HuxGetTimeStamp() - start_ < per_ms * kBudgetMs;
    }

  private:
    static constexpr UINT32 kClockEvery = 256;
    static constexpr UINT64 kBudgetMs = kFlashPolls / 1000;
    UINT64 start_;
};

// An access of `Width` bytes at `ByteIndex` lies wholly inside the 1 MB
// chip (the end computed wide, so that no index wraps back into it): the
// controller takes 24 address bits and would answer an index past the chip
// with the bytes of another.
bool InsideFlash(UINT32 ByteIndex, UINT32 Width) { return static_cast<UINT64>(ByteIndex) + Width <= kFlashBytes; }

UINT32 CommandRegister(HUX_ADAPTER_HANDLE Handle) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kFlashCommand, &value);
    return value;
}

// Waits for bit 0 of the command register to clear. The test comes before the delay, so an idle
// controller costs one read and no waiting. This covers the controller only; the chip's own erase
// or program is waited for by PollWorkDone.
HUX_STATUS PollNotBusy(HUX_ADAPTER_HANDLE Handle) {
    PollBudget budget;
    for (UINT32 i = 0; budget.Allows(i); ++i) {
        if ((CommandRegister(Handle) & 1u) == 0)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(1);
    }
    HuxMaskedDebugPrint(kFlashMask, "Flash command register busy timeout. Fatal flash controller error\n");
    return kTimeout;
}

// Asks the chip itself by sending the read-status command on each poll and testing bit 0 of the
// answer, which stays set while an erase or program runs. A command that fails does not end the
// wait: it is tried again until the budget is spent.
HUX_STATUS PollWorkDone(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = HUX_SUCCESS;
    PollBudget budget;
    for (UINT32 i = 0; budget.Allows(i); ++i) {
        status = _HuxMellisWriteFlashCommand(Handle, kReadStatus, 0);
        if (status == 0) {
            UINT32 chip_status = 0;
            (void)HuxReadMacRegister32(Handle, kFlashData, &chip_status);
            if ((chip_status & 1u) == 0)
                return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(1);
    }
    HuxMaskedDebugPrint(kFlashMask, "Flash command is in progress. Fatal flash controller error\n");
    // Status holds the last command's result; 0 here means the commands went through but the chip
    // stayed at work, which is reported as a timeout.
    return status != 0 ? status : kTimeout;
}

// SPI flash drops its write-enable latch after each program, erase or status write, so this has to
// be sent anew before every one of them.
HUX_STATUS EnableWrite(HUX_ADAPTER_HANDLE Handle) {
    const HUX_STATUS status = _HuxMellisWriteFlashCommand(Handle, kWriteEnable, 0);
    if (status != 0)
        HuxMaskedDebugPrint(kFlashMask, "Failed to enable flash for write\n");
    return status;
}

// Idle means bit 1 set and bit 2 clear: a register value of 3 passes, while 6 or 4 does not.
bool FifoIdle(HUX_ADAPTER_HANDLE Handle) {
    PollBudget budget;
    for (UINT32 i = 0; budget.Allows(i); ++i) {
        if ((CommandRegister(Handle) & 6u) == 2u)
            return true;
        HuxDelayMicroseconds(1);
    }
    return false;
}

HUX_STATUS FinishFifoRecovery(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxWriteMacRegister32(Handle, kFlashData, 0);
    HUX_STATUS status = PollWorkDone(Handle);
    if (status != 0)
        return status;
    status = EnableWrite(Handle);
    if (status != 0)
        return status;
    return _HuxMellisWriteFlashCommand(Handle, kWriteStatus, 0);
}

// Waits for the controller's FIFO to be idle, clearing the chip's status
// register between rounds.
HUX_STATUS PollFifoStatus(HUX_ADAPTER_HANDLE Handle) {
    // If the first wait finds the FIFO idle, the chip is left untouched. Otherwise the status
    // register is written with 0 and the FIFO is waited for once more; FinishFifoRecovery then
    // runs whether that second wait succeeded or not, and its status is the answer.
    HUX_STATUS r = kFlashFifoNotIdle;
    UINT32 rounds = 0;
    for (;;) {
        if (FifoIdle(Handle)) {
            if (rounds == 8) {
                HuxMaskedDebugPrint(kFlashMask, "Flash FIFO is not empty. Fatal flash controller error\n");
                return kFlashFifoNotIdle;
            }
            if (rounds == 0)
                return HUX_SUCCESS;
            return FinishFifoRecovery(Handle);
        }
        if (r == 0)
            return FinishFifoRecovery(Handle);
        HUX_STATUS status = EnableWrite(Handle);
        if (status != 0)
            return status;
        status = _HuxMellisWriteFlashCommand(Handle, kWriteStatus, 0);
        if (status != 0) {
            HuxMaskedDebugPrint(kFlashMask, "Failed to write flash status register\n");
            return status;
        }
        r = HUX_SUCCESS;
        if (++rounds == 8) {
            HuxMaskedDebugPrint(kFlashMask, "Flash FIFO is not empty. Fatal flash controller error\n");
            return kFlashFifoNotIdle;
        }
    }
}

// The dword the controller reads for a byte index (the chip's dword at
// index & ~3): the fast-read command, then the data register.
HUX_STATUS ReadDword(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    const HUX_STATUS status = _HuxMellisWriteFlashCommand(Handle, 0x0B, ByteIndex);
    if (status != 0)
        return status;
    (void)HuxReadMacRegister32(Handle, kFlashData, Value);
    return HUX_SUCCESS;
}

} // namespace

// Fills the description from constants without asking the chip. Other MAC types get success with
// FlashInfo unchanged. The erase and write routines take their opcodes and sector size from here,
// so this has to run before them.
HUX_STATUS _HuxMellisMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Adapter->HuxMacType != HUX_MELLIS_MAC_TYPE)
        return HUX_SUCCESS;
    HUX_FLASH_INFORMATION& f = Adapter->FlashInfo;
    f.FlashId = 0x2020;
    f.UsableFlashSize = kFlashBytes;
    f.ActualFlashSize = kFlashBytes;
    f.SerialFlash = TRUE;
    HUX_FLASH_CHIP_INFORMATION& c = f.FlashChipInfo;
    c.FlashId = 0x2020;
    c.FlashSize = kFlashBytes;
    c.SmallSectorSize = 0;
    // 64 KB, so the 1 MB chip has 16 of these sectors.
    c.LargeSectorSize = 0x10000;
    c.StringName = kChipName;
    c.Strategy = HUX_FLASH_ATMEL_STRATEGY;
    c.ChipErase = 0xC7;
    c.SmallSectorErase = 0;
    c.LargeSectorErase = 0xD8;
    c.FastRead = 0x0B;
    c.BulkWrite = 0x02;
    c.PreOpMenu = 6;
    c.NeedsUnprotect = FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId) {
    *ChipId = Handle->FlashInfo.FlashId;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    *Size = Handle->FlashInfo.FlashChipInfo.FlashSize;
    return HUX_SUCCESS;
}

// Can be called first to learn the size: with a null Buffer or too little room it stores the
// needed length, terminator included, and returns kNotEnoughSpace. The 15-character name needs 16.
// On success Length keeps the caller's value.
HUX_STATUS _HuxMellisGetFlashChipIdString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Length) {
    const char* name = Handle->FlashInfo.FlashChipInfo.StringName;
    if (name == nullptr || Length == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 needed = static_cast<UINT32>(std::strlen(name)) + 1;
    if (*Length < needed || Buffer == nullptr) {
        *Length = needed;
        return kNotEnoughSpace;
    }
    std::memcpy(Buffer, name, needed);
    return HUX_SUCCESS;
}

// Waits for the controller both before and after issuing a command. The opcode goes in the top 8
// bits and the address in the low 24, so 0xD8 at 0x30000 is written as 0xD8030000. Success means
// the controller took the command, not that the chip has finished an erase or program.
HUX_STATUS _HuxMellisWriteFlashCommand(HUX_ADAPTER_HANDLE Handle, UINT8 Opcode, UINT32 Data) {
    HUX_STATUS status = PollNotBusy(Handle);
    if (status != 0)
        return status;
    switch (Opcode) {
    case 0x01:
    case 0x02:
    case 0x05:
    case 0x06:
    case 0x0B:
    case 0xC7:
    case 0xD8:
        break;
    default:
        return kFlashUnknownOpcode;
    }
    (void)HuxWriteMacRegister32(Handle, kFlashCommand, static_cast<UINT32>(Opcode) << 24 | (Data & 0xFFFFFFu));
    return PollNotBusy(Handle);
}

// All four bytes counted from ByteIndex must fit: 0xFFFFC is the last index accepted, and 0xFFFFD
// is refused.
HUX_STATUS _HuxMellisReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (!InsideFlash(ByteIndex, sizeof(UINT32)))
        return HUX_INVALID_PARAMETER;
    return ReadDword(Handle, ByteIndex, Value);
}

HUX_STATUS _HuxMellisReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (!InsideFlash(ByteIndex, sizeof(UINT16)))
        return HUX_INVALID_PARAMETER;
    UINT32 dword = 0;
    const HUX_STATUS status = ReadDword(Handle, ByteIndex, &dword);
    // Bit 1 of the index picks the half: index 6 reads the dword at 4 and takes its upper 16 bits.
    // On failure Value is left as it was.
    if (status == 0)
        *Value = static_cast<UINT16>((ByteIndex & 2u) != 0 ? dword >> 16 : dword);
    return status;
}

HUX_STATUS _HuxMellisReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (!InsideFlash(ByteIndex, sizeof(UINT8)))
        return HUX_INVALID_PARAMETER;
    UINT32 dword = 0;
    const HUX_STATUS status = ReadDword(Handle, ByteIndex, &dword);
    // The lowest address is the lowest byte: index 7 reads the dword at 4 and shifts it by 24.
    if (status == 0)
        *Value = static_cast<UINT8>(dword >> (8 * (ByteIndex & 3u)));
    return status;
}

// Start is rounded down to a dword. The range is checked one dword at a time, so a run that
// crosses the chip's end fails there with the earlier entries of Out already filled: from 0xFFFF8,
// the third dword is refused.
HUX_STATUS _HuxMellisReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Start, UINT32 Dwords, UINT32* Out) {
    for (UINT32 i = 0; i < Dwords; ++i) {
        const HUX_STATUS status = _HuxMellisReadFlash32(Handle, (Start & 0xFFFFFCu) + 4 * i, &Out[i]);
        if (status != 0)
            return status;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisWriteFlashData(HUX_ADAPTER_HANDLE Handle, const UINT32* Source, UINT32 Destination,
                                    UINT32 Dwords) {
    HUX_STATUS status = PollFifoStatus(Handle);
    if (status != 0)
        return status;
    // The order is fixed for each dword: load the data register, enable writing, issue the program
    // command that uses that data, then wait for the chip. Programming flash can only turn 1 bits
    // into 0, so the range must have been erased before.
    for (UINT32 i = 0; i < Dwords; ++i) {
        (void)HuxWriteMacRegister32(Handle, kFlashData, Source[i]);
        status = EnableWrite(Handle);
        if (status != 0)
            return status;
        status =
            _HuxMellisWriteFlashCommand(Handle, Handle->FlashInfo.FlashChipInfo.BulkWrite, (Destination & ~3u) + 4 * i);
        if (status != 0)
            return status;
        status = PollWorkDone(Handle);
        if (status != 0)
            return status;
    }
    return status;
}

HUX_STATUS _HuxMellisEraseEntireFlashImage(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kFlashMask, "Entering _HuxMellisEraseEntireFlashImage ...\n");
    HUX_STATUS status = EnableWrite(Handle);
    if (status != 0)
        return status;
    status = _HuxMellisWriteFlashCommand(Handle, Handle->FlashInfo.FlashChipInfo.ChipErase, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kFlashMask, "Failed to erase entire flash\n");
        return status;
    }
    return PollWorkDone(Handle);
}

// Erases from address 0 in whole sectors, rounding up: 0x10001 bytes with 64 KB sectors erases
// two, including whatever lay behind the image in the second. SectorSize must not be 0. With
// ImageSize 0 no sector is erased and the starting status, kTimeout, is returned.
HUX_STATUS _HuxMellisEraseFlashSectors(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 ImageSize, UINT8 Opcode,
                                       UINT32 SectorSize) {
    HuxMaskedDebugPrint(kFlashMask, "Entering _HuxMellisEraseFlashSectors...\n");
    const UINT32 sectors = ImageSize / SectorSize + (ImageSize % SectorSize != 0 ? 1 : 0);
    HUX_STATUS status = kTimeout;
    for (UINT32 k = 0; k < sectors; ++k) {
        const UINT32 a = k * SectorSize;
        HuxMaskedDebugPrint(kFlashMask, "Erasing Sector cmd(%x) range %d-%d\n", Opcode, static_cast<int>(a),
                            static_cast<int>(a + SectorSize));
        status = EnableWrite(Adapter);
        if (status != 0)
            return status;
        status = _HuxMellisWriteFlashCommand(Adapter, Opcode, a);
        if (status != 0) {
            HuxMaskedDebugPrint(kFlashMask, "Failed to erase Sector range %d-%d\n", static_cast<int>(a),
                                static_cast<int>(a + SectorSize));
            return status;
        }
        // The chip must finish this sector before it accepts the next write enable.
        status = PollWorkDone(Adapter);
        if (status != 0)
            return status;
    }
    return status;
}

HUX_STATUS _HuxMellisWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_WRITE_FLASH_CALLBACK Progress) {
    HuxMaskedDebugPrint(kFlashMask, "Entering _HuxMellisWriteFlashImage...\n");
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    UINT32 flash_size = 0;
    (void)HuxGetFlashSize(Handle, &flash_size);
    if (Image == nullptr || ImageSize > flash_size)
        return kFlashImageBad;
    const HUX_FLASH_CHIP_INFORMATION& chip = Handle->FlashInfo.FlashChipInfo;
    if (!Handle->FlashInfo.SerialFlash && (chip.LargeSectorErase == 0 || ImageSize <= chip.SmallSectorSize))
        return 0x086A200Eu;
    // From here on the flash is changed: a later failure leaves it erased or partly written.
    HUX_STATUS status = _HuxMellisEraseFlashSectors(Handle, ImageSize, chip.LargeSectorErase, chip.LargeSectorSize);
    if (status != 0)
        return status;
    // The image in whole dwords: a last part of 1 to 3 bytes is written as
    // a dword padded with 0xFF (the erased value), so no byte is lost.
    const UINT32 dwords = (ImageSize + 3) / 4;
    if (dwords == 0)
        return status;
    auto* padded = static_cast<UINT32*>(HUX_ALLOC(dwords * sizeof(UINT32)));
    if (padded == nullptr)
        return kAllocationFailed;
    // Set before the copy, which then overwrites all but the spare bytes. A 10-byte image takes 3
    // dwords, and bytes 10 and 11 stay 0xFF.
    padded[dwords - 1] = 0xFFFFFFFFu;
    std::memcpy(padded, Image, ImageSize);
    // A hundredth of the image in dwords. For 1 MB this is 2,621, and the last of the 100 chunks
    // takes the 2,665 left over. Below 400 bytes it would be 0, so such an image goes one dword at
    // a time.
    UINT32 chunk = ImageSize / 400;
    UINT32 chunks = 100;
    if (chunk == 0) {
        chunk = 1;
        chunks = dwords;
    }
    UINT32 offset = 0;
    for (UINT32 n = 0; n < chunks; ++n) {
        const UINT32 count = n + 1 == chunks ? dwords - offset : chunk;
        status = _HuxMellisWriteFlashData(Handle, padded + offset, offset * 4, count);
        // Leaves the loop instead of returning, so that the padded copy is freed.
        if (status != 0)
            break;
        // Reports run up to 99, not 100: a full set of chunks gives 0 to 99, and 3 chunks give 97,
        // 98, 99. Small images have at most 100 chunks, so the value cannot go below 0.
        if (Progress != nullptr)
            Progress(static_cast<UINT8>(100 - (chunks - n)));
        offset += count;
    }
    HUX_FREE(padded);
    return status;
}

HUX_STATUS _HuxMellisReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size,
                                    HUX_WRITE_FLASH_CALLBACK Progress) {
    HuxMaskedDebugPrint(kFlashMask, "Entering _HuxMellisReadFlashImage ...\n");
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 flash_size = 0;
    (void)HuxGetFlashSize(Handle, &flash_size);
    // Also serves as a size query: a null Buffer or too small a size gets the chip's size back in
    // Size.
    if (Buffer == nullptr || *Size < flash_size) {
        *Size = flash_size;
        return kNotEnoughSpace;
    }
    // The chip holds flash_size bytes; a larger buffer gets those, and its
    // rest is left as it was (reads past the chip's end would wrap round
    // to its start).
    const UINT32 dwords = flash_size / 4;
    const UINT32 chunk = flash_size / 400;
    UINT32 offset = 0;
    for (UINT32 n = 0; n < 100; ++n) {
        const UINT32 count = n == 99 ? dwords - offset : chunk;
        // At least one dword is requested, since an allocation of 0 bytes might return null and
        // pass for a failure.
        UINT32* out = static_cast<UINT32*>(HUX_ALLOC((count == 0 ? 1 : count) * sizeof(UINT32)));
        if (out == nullptr)
            return kAllocationFailed;
        const HUX_STATUS status = _HuxMellisReadFlashData(Handle, offset * 4, count, out);
        // Copied only after the whole chunk was read; if a chunk fails, Buffer keeps the chunks
        // before it.
        if (status == 0)
            std::memcpy(Buffer + offset * 4, out, count * sizeof(UINT32));
        // Freed before the status is looked at, so the failure return does not leak the chunk.
        HUX_FREE(out);
        if (status != 0)
            return status;
        if (Progress != nullptr)
            Progress(static_cast<UINT8>(100 - (100 - n)));
        offset += count;
    }
    return HUX_SUCCESS;
}
