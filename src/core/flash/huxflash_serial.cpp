// The bit-banged serial flash engine: four lines of MAC registers drive an
// SPI flash chip by software. Every line change is a read-modify-write of
// its whole register; clock edges are followed by a 1 microsecond wait.
#include "core/device_i.h"
#include "huxflash.h"

namespace {

constexpr UINT8 kWriteStatus = 0x01;
constexpr UINT8 kPageProgram = 0x02;
constexpr UINT8 kRead = 0x03;
constexpr UINT8 kWriteDisable = 0x04;
constexpr UINT8 kReadStatus = 0x05;
constexpr UINT8 kWriteEnable = 0x06;
// Sent instead of the ordinary write enable before a status register write, for chips of the SST
// strategy only.
constexpr UINT8 kEnableWriteStatus = 0x50;
constexpr UINT8 kStatusBusy = 0x01;
// Unit of both image writers: each chunk gets its own write enable, address and busy wait. A page
// program commonly wraps inside its 256-byte page, so chunks line up with pages only if the flash
// offset is a multiple of 256.
constexpr UINT32 kChunk = 256;
constexpr UINT32 kTraceMask = 0x80000;

const HUX_SERIAL_FLASH_OFFSETS& Lines(HUX_ADAPTER_STRUCTURE* Adapter) { return Adapter->FlashInfo.SerialFlashOffsets; }

// Sets (1) or clears (0) `mask` in a register; any other value rewrites the
// register unchanged.
void SetBits(HUX_ADAPTER_STRUCTURE* Adapter, HUX_REGISTER Register, UINT32 Mask, UINT32 Value) {
    // The rest of the register has to survive the write: chip select and clock share one register,
    // so writing the mask alone would move the other line as well.
    UINT32 current = 0;
    (void)HuxReadMacRegister32(Adapter, Register, &current);
    if (Value == 1)
        current |= Mask;
    else if (Value == 0)
        current &= ~Mask;
    (void)HuxWriteMacRegister32(Adapter, Register, current);
}

// The hooks are optional; an adapter without one simply goes on to the line changes.
void Enable(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Lines(Adapter)._HuxEnableSerialFlashInterface != nullptr)
        Lines(Adapter)._HuxEnableSerialFlashInterface(Adapter);
}

void Disable(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Lines(Adapter)._HuxDisableSerialFlashInterface != nullptr)
        Lines(Adapter)._HuxDisableSerialFlashInterface(Adapter);
}

// The enable and disable hooks around a whole operation.
class InterfaceScope {
  public:
    explicit InterfaceScope(HUX_ADAPTER_STRUCTURE* Adapter) : adapter_(Adapter) { Enable(adapter_); }
    // Running the hook from the destructor covers the early returns too, such as a timeout in the
    // middle of an image write.
    ~InterfaceScope() { Disable(adapter_); }
    // A copy would run the disable hook a second time, possibly while the first scope is still
    // using the lines.
    InterfaceScope(const InterfaceScope&) = delete;
    InterfaceScope& operator=(const InterfaceScope&) = delete;

  private:
    // Not owned; the adapter must outlive the scope.
    HUX_ADAPTER_STRUCTURE* adapter_;
};

// Sends 24 bits, highest byte first, so 0x012345 goes out as 01, 23, 45. Bits above 23 are lost,
// which is why callers check ranges beforehand.
void Address(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Address) {
    _HuxSerialFlashClockOutCommand(Adapter, static_cast<UINT8>(Address >> 16));
    _HuxSerialFlashClockOutCommand(Adapter, static_cast<UINT8>(Address >> 8));
    _HuxSerialFlashClockOutCommand(Adapter, static_cast<UINT8>(Address));
}

// A byte of an answer: the first bit is on the line already when `first`,
// each further bit (and every bit of a later byte) after a clock pulse.
UINT8 ReadByte(HUX_ADAPTER_STRUCTURE* Adapter, bool first) {
    // The falling edge of the last command or address bit has already put the first answer bit on
    // the line. Clocking before this sample would lose it and shift the whole byte by one.
    UINT8 value = first ? _HuxSerialFlashGetSO(Adapter) : _HuxSerialFlashClockInBit(Adapter);
    for (int bit = 1; bit < 8; ++bit)
        value = static_cast<UINT8>(value << 1 | _HuxSerialFlashClockInBit(Adapter));
    return value;
}

// Waits for the end of an erase: `polls` waits of 100 ms at most.
bool WaitErased(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Polls, UINT8* Status) {
    // Waits before it reads, so even a quick erase costs 100 ms; 100 polls make about 10 seconds
    // and 600 about a minute. The status keeps the last value read, for the caller's trace.
    for (UINT32 poll = 0; poll < Polls; ++poll) {
        HuxDelayMilliseconds(100);
        *Status = _HuxSerialFlashReadStatusRegister(Adapter);
        if ((*Status & kStatusBusy) == 0)
            return true;
    }
    return false;
}

// The sector loop of the erases: sectors at Start, Start + Size, ... below
// End. 0 once at least one sector was erased; a busy chip or nothing to
// erase answers a timeout.
HUX_STATUS EraseSectorLoop(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Start, UINT32 End, UINT8 Opcode, UINT32 SectorSize) {
    HUX_STATUS status = HUX_TIMEOUT_ERROR;
    if (SectorSize == 0)
        return status;
    // The 64-bit counter cannot wrap near the top of the 32-bit range and start over. Sectors go
    // whole: with a start of 0, an end of 100000 and 65536-byte sectors, those at 0 and 65536 are
    // erased, the second running past the end.
    for (UINT64 a = Start; a < End; a += SectorSize) {
        const UINT32 address = static_cast<UINT32>(a);
        HuxMaskedDebugPrint(kTraceMask, "Erasing Sector cmd(%x) range %d-%d\n", Opcode, address, address + SectorSize);
        // Needed for every sector, because the chip drops its write enable once an erase is done.
        _HuxSerialFlashWriteEnable(Adapter);
        _HuxSerialFlashSetCS(Adapter, 0);
        _HuxSerialFlashClockOutCommand(Adapter, Opcode);
        Address(Adapter, address);
        // The chip starts erasing when chip select rises after the complete address, so this must
        // come before the status polls.
        _HuxSerialFlashSetCS(Adapter, 1);
        UINT8 flash_status = 0;
        // A timeout leaves the sectors before this one erased; nothing is undone.
        if (!WaitErased(Adapter, 100, &flash_status)) {
            HuxMaskedDebugPrint(kTraceMask, "Status Register = %08X\n", flash_status);
            HuxMaskedDebugPrint(kTraceMask, "Timeout error on erase\n");
            return HUX_TIMEOUT_ERROR;
        }
        HuxMaskedDebugPrint(kTraceMask, "Status Register = %08X\n", flash_status);
        status = HUX_SUCCESS;
    }
    return status;
}

// The busy poll after a page program: every 5 microseconds, 1000 times.
bool WaitProgrammed(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Reads the status before the first pause, so a chip that is already done costs no wait. The 5
    // ms of pauses come on top of the time the status reads themselves take.
    for (UINT32 poll = 0; poll < 1000; ++poll) {
        if ((_HuxSerialFlashReadStatusRegister(Adapter) & kStatusBusy) == 0)
            return true;
        HuxDelayMicroseconds(5);
    }
    return false;
}

// Adds the share of this write to the share of the chip below the offset, each rounded down:
// position 1024, length 4096, offset 4096 and chip size 8192 give 12 + 50 = 62. The chip size must
// not be 0; both writers check it first.
UINT8 Progress(UINT32 Position, UINT32 Length, UINT32 Offset, UINT32 ChipSize) {
    const UINT64 percent = 100ull * Position / (static_cast<UINT64>(Length) + Offset) + 100ull * Offset / ChipSize;
    return static_cast<UINT8>(percent);
}

} // namespace

// ---- line primitives -------------------------------------------------------------------------

void _HuxSerialFlashSetCS(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Value) {
    // Chip select is active low: 0 selects the chip and opens a command, 1 ends it.
    SetBits(Adapter, Lines(Adapter).FlashClockRegister.RegisterOffset, Lines(Adapter).FlashClockRegister.Cs, Value);
}

void _HuxSerialFlashSetSI(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Value) {
    SetBits(Adapter, Lines(Adapter).FlashDataRegister.RegisterOffset, Lines(Adapter).FlashDataRegister.Si, Value);
}

void _HuxSerialFlashRaiseClock(HUX_ADAPTER_STRUCTURE* Adapter) {
    SetBits(Adapter, Lines(Adapter).FlashClockRegister.RegisterOffset, Lines(Adapter).FlashClockRegister.Sck, 1);
    HuxDelayMicroseconds(1);
}

void _HuxSerialFlashLowerClock(HUX_ADAPTER_STRUCTURE* Adapter) {
    SetBits(Adapter, Lines(Adapter).FlashClockRegister.RegisterOffset, Lines(Adapter).FlashClockRegister.Sck, 0);
    HuxDelayMicroseconds(1);
}

// Isolates the input line and shifts it down to bit 0: a mask of 0x08 with position 3 turns a
// register value of 0x0C into 1.
UINT8 _HuxSerialFlashGetSO(HUX_ADAPTER_STRUCTURE* Adapter) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Adapter, Lines(Adapter).FlashDataRegister.RegisterOffset, &value);
    return static_cast<UINT8>((value & Lines(Adapter).FlashDataRegister.So) >>
                              Lines(Adapter).FlashDataRegister.SoPosition);
}

// The data line must be settled before the rising edge, where the chip samples it. Ending with the
// clock low leaves the line ready for the next bit in either direction.
void _HuxSerialFlashClockOutBit(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Bit) {
    _HuxSerialFlashSetSI(Adapter, Bit);
    _HuxSerialFlashRaiseClock(Adapter);
    _HuxSerialFlashLowerClock(Adapter);
}

// The chip puts out its next bit on the falling edge, so the line is sampled only after the clock
// is low again.
UINT8 _HuxSerialFlashClockInBit(HUX_ADAPTER_STRUCTURE* Adapter) {
    _HuxSerialFlashRaiseClock(Adapter);
    _HuxSerialFlashLowerClock(Adapter);
    return _HuxSerialFlashGetSO(Adapter);
}

// Highest bit first: 0x05 goes out as 0, 0, 0, 0, 0, 1, 0, 1. Chip select is left alone, so the
// caller can join opcode, address and data into one command.
void _HuxSerialFlashClockOutCommand(HUX_ADAPTER_STRUCTURE* Adapter, UINT8 Byte) {
    for (int bit = 7; bit >= 0; --bit)
        _HuxSerialFlashClockOutBit(Adapter, (Byte >> bit) & 1u);
}

// Each pass is a complete command of its own, since the chip takes a write enable only when chip
// select rises. Callers must therefore not have another command open.
void _HuxSerialFlashWriteEnable(HUX_ADAPTER_STRUCTURE* Adapter) {
    for (int i = 0; i < 2; ++i) {
        _HuxSerialFlashSetCS(Adapter, 0);
        _HuxSerialFlashClockOutCommand(Adapter, kWriteEnable);
        _HuxSerialFlashSetCS(Adapter, 1);
    }
}

void _HuxSerialFlashWriteDisable(HUX_ADAPTER_STRUCTURE* Adapter) {
    _HuxSerialFlashSetCS(Adapter, 0);
    _HuxSerialFlashClockOutCommand(Adapter, kWriteDisable);
    _HuxSerialFlashSetCS(Adapter, 1);
}

// Opens and closes its own command, so it must not be called between the bytes of another one:
// raising chip select would end that too. Bit 0 of the result is the busy flag.
UINT8 _HuxSerialFlashReadStatusRegister(HUX_ADAPTER_STRUCTURE* Adapter) {
    _HuxSerialFlashSetCS(Adapter, 0);
    _HuxSerialFlashClockOutCommand(Adapter, kReadStatus);
    const UINT8 status = ReadByte(Adapter, true);
    _HuxSerialFlashSetCS(Adapter, 1);
    return status;
}

// ---- reads and writes --------------------------------------------------------------------------

namespace {

// Whether `Length` bytes from `ByteIndex` run past the chip, once its size
// is known (identification reads come before it). A chip takes only the
// low address bits, so such an access would land at its start; the end is
// computed wide, so that it cannot wrap. The mapped window refuses such an
// access with the same answer.
bool PastTheChip(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT64 Length) {
    const UINT32 size = Handle->FlashInfo.ActualFlashSize;
    // The end may equal the size: on a chip of 0x20000 bytes, one byte at 0x1FFFF passes and two
    // bytes there are refused.
    return size != 0 && static_cast<UINT64>(ByteIndex) + Length > size;
}

} // namespace

HUX_STATUS HuxSerialReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr || PastTheChip(Handle, ByteIndex, 1))
        return HUX_INVALID_PARAMETER;
    *Value = 0;
    // Taken only after the checks, so a refused call moves no line and runs no hook.
    InterfaceScope scope(Handle);
    _HuxSerialFlashSetCS(Handle, 0);
    _HuxSerialFlashClockOutCommand(Handle, kRead);
    Address(Handle, ByteIndex);
    *Value = ReadByte(Handle, true);
    // The chip would go on streaming the following bytes until chip select rises.
    _HuxSerialFlashSetCS(Handle, 1);
    return HUX_SUCCESS;
}

// Two separate byte reads, lower address in the low half: bytes 0x34, 0x12 give 0x1234. The whole
// range is checked first, so a value that straddles the chip's end is refused before either half
// is read.
HUX_STATUS HuxSerialReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr || PastTheChip(Handle, ByteIndex, 2))
        return HUX_INVALID_PARAMETER;
    UINT8 low = 0;
    UINT8 high = 0;
    (void)HuxSerialReadFlash8(Handle, ByteIndex, &low);
    const HUX_STATUS status = HuxSerialReadFlash8(Handle, ByteIndex + 1, &high);
    *Value = static_cast<UINT16>(low | high << 8);
    return status;
}

// Built from two 16-bit reads, so it costs four complete read commands; the image read is much
// cheaper for longer runs.
HUX_STATUS HuxSerialReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr || PastTheChip(Handle, ByteIndex, 4))
        return HUX_INVALID_PARAMETER;
    UINT16 low = 0;
    UINT16 high = 0;
    (void)HuxSerialReadFlash16(Handle, ByteIndex, &low);
    const HUX_STATUS status = HuxSerialReadFlash16(Handle, ByteIndex + 2, &high);
    *Value = static_cast<UINT32>(low) | static_cast<UINT32>(high) << 16;
    return status;
}

// Unlike the byte read, this takes no interface scope, so a caller whose adapter has enable and
// disable hooks must also run them around the write.
HUX_STATUS HuxSerialWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PastTheChip(Handle, ByteIndex, 1))
        return HUX_INVALID_PARAMETER;
    // The write enable and the wait for the chip are the caller's.
    _HuxSerialFlashSetCS(Handle, 0);
    _HuxSerialFlashClockOutCommand(Handle, kPageProgram);
    Address(Handle, ByteIndex);
    _HuxSerialFlashClockOutCommand(Handle, Value);
    _HuxSerialFlashSetCS(Handle, 1);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSerialWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Checks both bytes at once; otherwise the first could be programmed before the second is
    // refused.
    if (PastTheChip(Handle, ByteIndex, 2))
        return HUX_INVALID_PARAMETER;
    (void)HuxSerialWriteFlash8(Handle, ByteIndex, static_cast<UINT8>(Value));
    return HuxSerialWriteFlash8(Handle, ByteIndex + 1, static_cast<UINT8>(Value >> 8));
}

HUX_STATUS HuxSerialWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PastTheChip(Handle, ByteIndex, 4))
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    // Lowest byte to the lowest address: 0x12345678 is sent as 78, 56, 34, 12, each as a page
    // program command of its own.
    for (UINT32 i = 0; i < 4; ++i)
        status = HuxSerialWriteFlash8(Handle, ByteIndex + i, static_cast<UINT8>(Value >> (8 * i)));
    return status;
}

// Sends the read command and address once, then lets the chip advance its own address, with chip
// select low until the last byte. A length of 0 passes and moves no data.
HUX_STATUS HuxSerialReadFlashImageFromOffset(HUX_ADAPTER_HANDLE Handle, UINT32 Length, UINT8* Buffer, UINT32 Offset,
                                             HUX_WRITE_FLASH_CALLBACK Callback, UINT32 StartPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr || PastTheChip(Handle, Offset, Length))
        return HUX_INVALID_PARAMETER;
    InterfaceScope scope(Handle);
    _HuxSerialFlashSetCS(Handle, 0);
    _HuxSerialFlashClockOutCommand(Handle, kRead);
    Address(Handle, Offset);
    for (UINT32 i = 0; i < Length; ++i) {
        // Only the very first byte finds its first bit waiting on the line; later bytes start with
        // a clock pulse.
        Buffer[i] = ReadByte(Handle, i == 0);
        // Maps the read onto the range from the start percentage to 100, so a caller that did part
        // of the work elsewhere shows steady progress: start 50, byte 100 of 200 gives 75.
        if (Callback != nullptr && i != 0 && i % 50 == 0)
            Callback(static_cast<UINT32>(StartPercent + (100ull - StartPercent) * i / Length));
    }
    _HuxSerialFlashSetCS(Handle, 1);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSerialReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT32 Length, UINT8* Buffer) {
    return HuxSerialReadFlashImageFromOffset(Handle, Length, Buffer, 0, nullptr, 0);
}

// Only the value 1 unprotects; any other value, not just 0, protects and locks. The parameter
// hides the helper of the same name here, but the scope still calls the helper.
HUX_STATUS _HuxSerialFlashWriteStatusRegister(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(0x10200, "Entering _HuxSerialFlashWriteStatusRegister - writing status register\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    InterfaceScope scope(Handle);
    const bool sst = Handle->FlashInfo.FlashChipInfo.Strategy == HUX_FLASH_SST_STRATEGY;
    _HuxSerialFlashSetCS(Handle, 0);
    _HuxSerialFlashClockOutCommand(Handle, sst ? kEnableWriteStatus : kWriteEnable);
    // The enable has to be a closed command before the status write opens; sent in one frame, the
    // chip would not take them as two commands.
    _HuxSerialFlashSetCS(Handle, 1);
    _HuxSerialFlashSetCS(Handle, 0);
    _HuxSerialFlashClockOutCommand(Handle, kWriteStatus);
    // 0x02 leaves every block unprotected; 0xBE protects them and locks the
    // status register.
    _HuxSerialFlashClockOutCommand(Handle, Enable == 1 ? 0x02 : 0xBE);
    _HuxSerialFlashSetCS(Handle, 1);
    return HUX_SUCCESS;
}

// ---- erases ----------------------------------------------------------------------------------------

HUX_STATUS _HuxEraseFlashSectors(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length, UINT8 Opcode, UINT32 SectorSize) {
    // Starts at offset 0 and rounds up to whole sectors, so a length of 1 still erases one. It
    // runs no enable hook; the caller holds the interface.
    return EraseSectorLoop(Adapter, 0, Length, Opcode, SectorSize);
}

// An invalid handle is answered with a timeout, not the handle error of the neighbouring methods.
// A length of 0 also ends in a timeout, as no sector gets erased.
HUX_STATUS HuxEraseFlashSectorRange(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_TIMEOUT_ERROR;
    // A range that runs past the chip is refused before any command: a chip
    // takes only the low address bits, so an erase there would land on
    // sectors at its start. The end is computed wide, so that it cannot wrap.
    if (static_cast<UINT64>(Offset) + Length > Handle->FlashInfo.ActualFlashSize)
        return HUX_FLASH_INDEX_BAD;
    const HUX_FLASH_CHIP_INFORMATION& chip = Handle->FlashInfo.FlashChipInfo;
    // Small sectors are preferred whenever the chip has them, so that less is erased beyond the
    // requested range.
    const bool small = chip.SmallSectorSize != 0;
    InterfaceScope scope(Handle);
    // Whole sectors go: offset 0x1000 and length 0x1800 with 4096-byte sectors erase 0x1000 to
    // 0x2FFF, so data between the range's end and the sector's end is lost. The size check above
    // keeps this sum from wrapping.
    return EraseSectorLoop(Handle, Offset, Offset + Length, small ? chip.SmallSectorErase : chip.LargeSectorErase,
                           small ? chip.SmallSectorSize : chip.LargeSectorSize);
}

HUX_STATUS _HuxSerialEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize) {
    return HuxEraseFlashSectorRange(Handle, RegionOffset, RegionSize);
}

namespace {

// The sectors an image of Length bytes from offset 0 needs, erased over the
// serial lines: large sectors unless the image fits one small sector.
HUX_STATUS EraseSectorsSerially(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    const HUX_FLASH_CHIP_INFORMATION& chip = Adapter->FlashInfo.FlashChipInfo;
    // With sectors of 4096 and 65536 bytes, an image of 4096 bytes takes one small sector, while
    // 5000 bytes take one large one. A chip with just one of the two opcodes uses that one for any
    // length.
    const bool large = chip.SmallSectorErase == 0 || (chip.LargeSectorErase != 0 && Length > chip.SmallSectorSize);
    HuxMaskedDebugPrint(kTraceMask, large ? "Running large sector erase\n" : "Running small sector erase\n");
    InterfaceScope scope(Adapter);
    return _HuxEraseFlashSectors(Adapter, Length, large ? chip.LargeSectorErase : chip.SmallSectorErase,
                                 large ? chip.LargeSectorSize : chip.SmallSectorSize);
}

} // namespace

HUX_STATUS HuxEraseSectorsForImage(HUX_ADAPTER_HANDLE Handle, UINT32 Length) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    // A flash not marked serial is erased whole, whatever the length.
    if (!Handle->FlashInfo.SerialFlash)
        return HuxEraseFlashImage(Handle);
    return EraseSectorsSerially(Handle, Length);
}

HUX_STATUS _HuxSerialEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 size = 0;
    (void)HuxGetFlashSize(Handle, &size);
    InterfaceScope scope(Handle);
    _HuxSerialFlashWriteEnable(Handle);
    _HuxSerialFlashSetCS(Handle, 0);
    HUX_STATUS status = HUX_SUCCESS;
    // An opcode of 0 means the chip has no whole-chip erase, so the sectors are erased one after
    // another instead.
    const UINT8 chip_erase = Handle->FlashInfo.FlashChipInfo.ChipErase;
    if (chip_erase != 0) {
        _HuxSerialFlashClockOutCommand(Handle, chip_erase);
    } else {
        // Sector by sector, and always over the serial lines: this erase is
        // itself the whole-image erase that the sector erase of a flash not
        // known as serial falls back on, so going back there would never end.
        status = EraseSectorsSerially(Handle, Handle->FlashInfo.ActualFlashSize);
    }
    // After a chip erase opcode this edge sets the erase going, so it must come before the wait,
    // whose status reads need commands of their own.
    _HuxSerialFlashSetCS(Handle, 1);
    // A chip still busy after a minute ends the wait without complaint.
    UINT8 flash_status = 0;
    (void)WaitErased(Handle, 600, &flash_status);
    return status;
}

// ---- programming -------------------------------------------------------------------------------------

HUX_STATUS _HuxAtmelSerialWriteFlashFirst8(HUX_ADAPTER_HANDLE Handle, UINT32 Address32, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    _HuxSerialFlashClockOutCommand(Handle, kPageProgram);
    Address(Handle, Address32);
    _HuxSerialFlashClockOutCommand(Handle, Value);
    return HUX_SUCCESS;
}

// Sends bare data with no address: the chip advances its own address inside the page as long as
// chip select stays low after the first byte.
HUX_STATUS _HuxAtmelSerialWriteFlashNext8(HUX_ADAPTER_STRUCTURE* Adapter, UINT8 Value) {
    if (Adapter == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    _HuxSerialFlashClockOutCommand(Adapter, Value);
    return HUX_SUCCESS;
}

// Starts a run of word writes: this command alone carries the address, and the chip keeps count
// from there. Each word is a closed command, followed by a fixed wait in place of a status poll.
HUX_STATUS _HuxSstSerialWriteFlashFirst8(HUX_ADAPTER_HANDLE Handle, UINT32 Address32, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    _HuxSerialFlashSetCS(Handle, 0);
    _HuxSerialFlashClockOutCommand(Handle, Handle->FlashInfo.FlashChipInfo.BulkWrite);
    Address(Handle, Address32);
    _HuxSerialFlashClockOutCommand(Handle, static_cast<UINT8>(Data));
    _HuxSerialFlashClockOutCommand(Handle, static_cast<UINT8>(Data >> 8));
    _HuxSerialFlashSetCS(Handle, 1);
    HuxDelayMicroseconds(21);
    return HUX_SUCCESS;
}

// Valid only straight after the first word or another next word; a write disable in between ends
// the run, and the chip then needs an address again.
HUX_STATUS _HuxSstSerialWriteFlashNext8(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Data) {
    if (Adapter == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    _HuxSerialFlashSetCS(Adapter, 0);
    _HuxSerialFlashClockOutCommand(Adapter, Adapter->FlashInfo.FlashChipInfo.BulkWrite);
    _HuxSerialFlashClockOutCommand(Adapter, static_cast<UINT8>(Data));
    _HuxSerialFlashClockOutCommand(Adapter, static_cast<UINT8>(Data >> 8));
    _HuxSerialFlashSetCS(Adapter, 1);
    HuxDelayMicroseconds(21);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxAtmelSerialFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                          HUX_WRITE_FLASH_CALLBACK Callback) {
    UINT32 chip_size = 0;
    // The size is the divisor of the progress figure, so a size of 0 is refused along with a
    // failed query.
    if (HuxGetFlashChipSize(Handle, &chip_size) != 0 || chip_size == 0) {
        HuxMaskedDebugPrint(kTraceMask, "Failed to read flash chip size\n");
        return HUX_FLASH_NOT_PRESENT;
    }
    InterfaceScope scope(Handle);
    for (UINT32 p = 0; p < Length; p += kChunk) {
        if (Callback != nullptr && p % 1024 == 0)
            Callback(Progress(p, Length, Offset, chip_size));
        // Repeated for each page, because the chip drops its write enable when a page program
        // completes.
        _HuxSerialFlashWriteEnable(Handle);
        _HuxSerialFlashSetCS(Handle, 0);
        (void)_HuxAtmelSerialWriteFlashFirst8(Handle, Offset + p, Image[p]);
        // Bounded by both page and image: 600 bytes go out as 256, 256 and 88.
        for (UINT32 i = p + 1; i < p + kChunk && i < Length; ++i)
            (void)_HuxAtmelSerialWriteFlashNext8(Handle, Image[i]);
        // Raising chip select makes the chip program the bytes it has buffered; the busy poll
        // means nothing before that.
        _HuxSerialFlashSetCS(Handle, 1);
        if (!WaitProgrammed(Handle)) {
            HuxMaskedDebugPrint(kTraceMask, "_HuxAtmelSerialFlashWriteImage: Flash write failed for offset 0x%x\n", p);
            return HUX_FLASH_WRITE_FAILED;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSstSerialFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                        HUX_WRITE_FLASH_CALLBACK Callback) {
    UINT32 chip_size = 0;
    if (HuxGetFlashChipSize(Handle, &chip_size) != 0 || chip_size == 0) {
        HuxMaskedDebugPrint(kTraceMask, "Failed to read flash chip size\n");
        return HUX_FLASH_NOT_PRESENT;
    }
    // Words go low byte first; an odd last byte is programmed with 0xFF
    // above it, which leaves the byte after the image as it was.
    auto word_at = [&](UINT32 i) {
        // For an image of 0x11, 0x22, 0x33 the words are 0x2211 and 0xFF33; the bound keeps the
        // last one from reading past the buffer.
        const UINT16 high = i + 1 < Length ? Image[i + 1] : 0xFF;
        return static_cast<UINT16>(Image[i] | high << 8);
    };
    InterfaceScope scope(Handle);
    for (UINT32 p = 0; p < Length; p += kChunk) {
        if (Callback != nullptr && p % 1024 == 0)
            Callback(Progress(p, Length, Offset, chip_size));
        _HuxSerialFlashWriteEnable(Handle);
        (void)_HuxSstSerialWriteFlashFirst8(Handle, Offset + p, word_at(p));
        // The chunk size is even, so a word never straddles two chunks, and each chunk starts a
        // new run with its own address.
        for (UINT32 i = p + 2; i < p + kChunk && i < Length; i += 2)
            (void)_HuxSstSerialWriteFlashNext8(Handle, word_at(i));
        // Ends the run of word writes. The chip keeps taking only the commands of that run until
        // then, so this must come before the busy poll and the next chunk's addressed write.
        _HuxSerialFlashWriteDisable(Handle);
        if (!WaitProgrammed(Handle)) {
            HuxMaskedDebugPrint(kTraceMask, "_HuxSstSerialFlashWriteImage: Flash write failed for offset 0x%x\n",
                                Offset + p);
            return HUX_FLASH_WRITE_FAILED;
        }
    }
    return HUX_SUCCESS;
}
