// Flash identification (serial chips by the JEDEC and the older id
// commands, parallel chips by the three-cycle id command), the copy of a
// chip row into the adapter, and the accesses of a memory-mapped window.
#include "huxflash.h"

#include "core/device_i.h"

namespace {

// Rejects answers that cannot name a chip. 0x0000 and 0xFFFF are what sixteen samples of a line
// stuck low or high add up to. The legacy search uses this to choose which raw id to report when
// the table knows none of them.
bool Plausible(UINT16 id) { return id != 0x0000 && id != 0x00FE && id != 0xFDFD && id != 0xFFFF; }

// Reads `bits` answer bits after a command: the first is on the line
// already, each further one after a clock pulse.
UINT32 ReadAnswer(HUX_ADAPTER_STRUCTURE* Adapter, unsigned bits) {
    // Must directly follow the last command byte, because the first sample is taken without a
    // pulse. A 16-bit answer therefore costs 15 clocks; a pulse before this sample would lose the
    // top bit and shift the rest up by one.
    UINT32 value = _HuxSerialFlashGetSO(Adapter);
    for (unsigned i = 1; i < bits; ++i)
        value = value << 1 | _HuxSerialFlashClockInBit(Adapter);
    return value;
}

// The hook is optional: a null pointer means this adapter needs no step before its serial lines
// can be driven.
void Enable(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Adapter->FlashInfo.SerialFlashOffsets._HuxEnableSerialFlashInterface != nullptr)
        Adapter->FlashInfo.SerialFlashOffsets._HuxEnableSerialFlashInterface(Adapter);
}

void Disable(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Adapter->FlashInfo.SerialFlashOffsets._HuxDisableSerialFlashInterface != nullptr)
        Adapter->FlashInfo.SerialFlashOffsets._HuxDisableSerialFlashInterface(Adapter);
}

// One legacy id command: the opcode, `address_bytes` zero bytes, 16 bits.
UINT16 LegacyId(HUX_ADAPTER_STRUCTURE* Adapter, UINT8 Opcode, unsigned AddressBytes) {
    // Chip select stays low from the opcode to the last answer bit, since raising it ends the
    // command. Raising it afterwards also lets the next command start from a clean frame.
    _HuxSerialFlashSetCS(Adapter, 0);
    _HuxSerialFlashClockOutCommand(Adapter, Opcode);
    for (unsigned i = 0; i < AddressBytes; ++i)
        _HuxSerialFlashClockOutCommand(Adapter, 0x00);
    UINT16 id = 0;
    _HuxSerialGetFlashIdGeneric(Adapter, &id);
    _HuxSerialFlashSetCS(Adapter, 1);
    return id;
}

} // namespace

// Leaves chip select alone, so the caller has to select the chip, send the command and deselect it
// afterwards, as LegacyId does.
void _HuxSerialGetFlashIdGeneric(HUX_ADAPTER_STRUCTURE* Adapter, UINT16* FlashId) {
    *FlashId = static_cast<UINT16>(ReadAnswer(Adapter, 16));
}

BOOLEAN _HuxSerialGetFlashIdAndSizeJedec(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* FlashSize, UINT16* FlashId,
                                         const HUX_FLASH_CHIP_INFORMATION** ChipInfo) {
    if (Adapter == nullptr || FlashSize == nullptr || FlashId == nullptr || ChipInfo == nullptr)
        return FALSE;
    Enable(Adapter);
    _HuxSerialFlashSetCS(Adapter, 0);
    _HuxSerialFlashClockOutCommand(Adapter, 0x9F);
    // The three answer bytes arrive as manufacturer, type and capacity. For 0x202014 the id
    // becomes 0x2020 and the capacity byte 0x14.
    const UINT32 answer = ReadAnswer(Adapter, 24);
    _HuxSerialFlashSetCS(Adapter, 1);
    Disable(Adapter);
    const UINT8 manufacturer = static_cast<UINT8>(answer >> 16);
    const UINT8 capacity = static_cast<UINT8>(answer);
    *FlashId = static_cast<UINT16>(answer >> 8);

    // The lookup works on a copy, so that a miss keeps the raw id.
    UINT16 id = *FlashId;
    BOOLEAN found = _HuxGetFlashChipInformationById(&id, ChipInfo);
    // Id 0x2020 is shared by several table rows, so the capacity byte picks the final one and the
    // lookup is repeated to fetch that row. Capacity 0x14 leads to 0x20FE; a value outside 0x10 to
    // 0x17 stays at 0x2020.
    if (found && id == 0x2020) {
        UINT16 refined = 0x2020;
        if (capacity == 0x10)
            refined = 0x20FC;
        else if (capacity == 0x11)
            refined = 0x20FD;
        else if (capacity >= 0x12 && capacity <= 0x17)
            refined = 0x20FE;
        id = refined;
        found = _HuxGetFlashChipInformationById(&id, ChipInfo);
    }
    // Same idea for a single capacity: 0x2080 with 0x15 moves to the row of 0x20FB, while other
    // capacities keep the row already found.
    if (found && id == 0x2080 && capacity == 0x15) {
        id = 0x20FB;
        found = _HuxGetFlashChipInformationById(&id, ChipInfo);
    }
    if (found)
        *FlashId = id;
    // A size in the row wins. A row with size 0 leaves it to the capacity byte, which manufacturer
    // 0x1F counts in units of 128 KB (0x08 gives 0x08 << 17, 1 MB) and others give as a power of
    // two (0x14 gives 1 << 20, also 1 MB). The remainder keeps the shift below 32, as a larger one
    // is undefined.
    if ((*ChipInfo)->FlashSize != 0)
        *FlashSize = (*ChipInfo)->FlashSize;
    else if (manufacturer == 0x1F)
        *FlashSize = static_cast<UINT32>(capacity) << 17;
    else
        *FlashSize = 1u << (capacity % 32);
    return found;
}

BOOLEAN _HuxSerialGetFlashIdAndSizeLegacy(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* FlashSize, UINT16* FlashId,
                                          const HUX_FLASH_CHIP_INFORMATION** ChipInfo) {
    if (Adapter == nullptr || FlashSize == nullptr || FlashId == nullptr || ChipInfo == nullptr)
        return FALSE;
    struct Command {
        UINT8 opcode;
        unsigned address_bytes;
    };
    // The order is the priority: the first command whose answer is in the table ends the search.
    // The last one takes no address, so its answer follows the opcode directly.
    constexpr Command kCommands[] = {{0x90, 3}, {0xAB, 3}, {0x15, 0}};
    UINT16 raw[3] = {};
    BOOLEAN found = FALSE;
    Enable(Adapter);
    for (size_t i = 0; i < 3 && !found; ++i) {
        raw[i] = LegacyId(Adapter, kCommands[i].opcode, kCommands[i].address_bytes);
        if (i == 2)
            Disable(Adapter);
        UINT16 id = raw[i];
        if (_HuxGetFlashChipInformationById(&id, ChipInfo)) {
            *FlashId = id;
            *FlashSize = (*ChipInfo)->FlashSize;
            found = TRUE;
        }
    }
    if (!found) {
        // After a miss the three raw answers are filled in, and the first plausible one is
        // reported. If none is, FlashId keeps the caller's value, which is why the caller starts
        // it at 0. FlashSize is not written on a miss.
        for (UINT16 id : raw) {
            if (Plausible(id)) {
                *FlashId = id;
                break;
            }
        }
    }
    Disable(Adapter);
    return found;
}

// Tries the JEDEC command first and the older ones only after a miss. A null Adapter makes both
// attempts answer FALSE and ends as a chip that is not present.
HUX_STATUS _HuxSerialGetFlashInformation(HUX_ADAPTER_STRUCTURE* Adapter) {
    UINT32 size = 0;
    UINT16 jedec_id = 0;
    const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
    if (_HuxSerialGetFlashIdAndSizeJedec(Adapter, &size, &jedec_id, &row)) {
        (void)_HuxSerialPopulateFlashInformation(Adapter, row, size);
        return HUX_SUCCESS;
    }
    UINT16 legacy_id = 0;
    if (_HuxSerialGetFlashIdAndSizeLegacy(Adapter, &size, &legacy_id, &row)) {
        (void)_HuxSerialPopulateFlashInformation(Adapter, row, size);
        return HUX_SUCCESS;
    }
    if (Adapter != nullptr) {
        auto keep = [](UINT16 id) { return id != 0x0000 && id != 0xFFFF && id != 0x00FE; };
        // The JEDEC id is preferred over the legacy one, and 0 stands for neither being usable. In
        // that case the ids already in the adapter stay as they were.
        UINT16 id = keep(jedec_id) ? jedec_id : (keep(legacy_id) ? legacy_id : 0);
        if (id != 0) {
            Adapter->FlashInfo.FlashId = id;
            Adapter->FlashInfo.FlashChipInfo.FlashId = id;
        }
    }
    return HUX_FLASH_NOT_PRESENT;
}

HUX_STATUS _HuxSerialPopulateFlashInformation(HUX_ADAPTER_STRUCTURE* Adapter,
                                              const HUX_FLASH_CHIP_INFORMATION* ChipInfo, UINT32 FlashSize) {
    if (Adapter == nullptr || ChipInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    info.ActualFlashSize = FlashSize;
    info.SerialFlash = TRUE;
    info.FlashChipInfo = *ChipInfo;
    // Comes after the row copy because it overrides one of the copied fields: a row may carry size
    // 0, with the real size worked out from the capacity byte.
    info.FlashChipInfo.FlashSize = FlashSize;
    info.FlashId = ChipInfo->FlashId;
    // Runs last, when the adapter already describes the chip that is to be unprotected.
    if (ChipInfo->NeedsUnprotect)
        HuxUnprotectFlash(Adapter);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxGetFlashIdAndSize(HUX_ADAPTER_HANDLE Handle, UINT32* FlashSize, UINT16* FlashId) {
    HuxMaskedDebugPrint(0x10200, "Entering _HuxGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
    if (FlashSize == nullptr || FlashId == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)HuxFlashWriteEnable(Handle);
    (void)HuxWriteFlash8(Handle, 0x5555, 0xAA);
    (void)HuxWriteFlash8(Handle, 0x2AAA, 0x55);
    (void)HuxWriteFlash8(Handle, 0x5555, 0x90);
    // The two unlock writes and 0x90 switch the chip to id mode, where bytes 0 and 1 read as
    // manufacturer and device instead of stored data. The same unlock with 0xF0 below restores
    // normal reads; without it later reads would see ids.
    HuxDelayMicroseconds(10);
    UINT8 manufacturer = 0;
    UINT8 device = 0;
    (void)HuxReadFlash8(Handle, 0, &manufacturer);
    (void)HuxReadFlash8(Handle, 1, &device);
    *FlashId = static_cast<UINT16>(manufacturer << 8 | device);
    (void)HuxWriteFlash8(Handle, 0x5555, 0xAA);
    (void)HuxWriteFlash8(Handle, 0x2AAA, 0x55);
    (void)HuxWriteFlash8(Handle, 0x5555, 0xF0);
    HuxDelayMicroseconds(10);
    (void)HuxFlashWriteDisable(Handle);
    *FlashSize = _HuxGetFlashSizeById(*FlashId);
    return HUX_SUCCESS;
}

// ---- the memory-mapped window ----------------------------------------------------------------

namespace {

// The window address of an access, or nullptr when it may not be made.
void* WindowAt(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Width) {
    if (Handle->FlashInfo.MappedFlashAddress == nullptr)
        return nullptr;
    // Starting at 0 means that a size query which leaves it untouched refuses the access, since
    // each width is at least one byte.
    UINT32 size = 0;
    (void)HuxGetFlashSize(Handle, &size);
    // Added in 64 bits so that an index near 4 GB cannot wrap to a small sum. With a size of
    // 0x100000, a 4-byte access at 0xFFFFC just fits and one at 0xFFFFD is refused.
    if (static_cast<UINT64>(ByteIndex) + Width > size)
        return nullptr;
    return static_cast<UINT8*>(Handle->FlashInfo.MappedFlashAddress) + ByteIndex;
}

// The handle is checked first because WindowAt dereferences it. The width of T sets both the range
// check and the register accessor, and a refused read leaves Value untouched.
template <typename T> HUX_STATUS MemRead(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, T* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    void* at = WindowAt(Handle, ByteIndex, sizeof(T));
    if (at == nullptr)
        return HUX_INVALID_PARAMETER;
    if constexpr (sizeof(T) == 1)
        *Value = HuxReadRegister8(at);
    else if constexpr (sizeof(T) == 2)
        *Value = HuxReadRegister16(at);
    else
        *Value = HuxReadRegister32(at);
    return HUX_SUCCESS;
}

template <typename T> HUX_STATUS MemWrite(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, T Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    void* at = WindowAt(Handle, ByteIndex, sizeof(T));
    if (at == nullptr)
        return HUX_INVALID_PARAMETER;
    // Placed after the checks, so a refused write costs no wait.
    HuxDelayMicroseconds(2);
    if constexpr (sizeof(T) == 1)
        (void)HuxWriteRegister8(at, Value);
    else if constexpr (sizeof(T) == 2)
        (void)HuxWriteRegister16(at, Value);
    else
        (void)HuxWriteRegister32(at, Value);
    return HUX_SUCCESS;
}

} // namespace

// The type behind Value selects the instance of MemRead and so the access width; changing it
// changes what is read from the window.
HUX_STATUS HuxMemReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    return MemRead(Handle, ByteIndex, Value);
}
HUX_STATUS HuxMemReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    return MemRead(Handle, ByteIndex, Value);
}
HUX_STATUS HuxMemReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    return MemRead(Handle, ByteIndex, Value);
}
// Here the type of the Value parameter fixes the width, so it must stay exactly as wide as the
// name says.
HUX_STATUS HuxMemWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    return MemWrite(Handle, ByteIndex, Value);
}
HUX_STATUS HuxMemWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value) {
    return MemWrite(Handle, ByteIndex, Value);
}
HUX_STATUS HuxMemWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    return MemWrite(Handle, ByteIndex, Value);
}

HUX_STATUS _HuxGenericEraseFlashRegion(HUX_ADAPTER_HANDLE, UINT32, UINT32) { return HUX_TIMEOUT_ERROR; }
