// The NVM modules of the switch chip's flash: the base configuration at
// offset 0 with the pointers and sizes of the serial numbers, the board
// configuration and the two banks, of which one is active. Module
// locations and sizes in the flash and in an image, module reads, the
// checksum words and their validation and update, verification against an
// image, the update of one module (a bank is written while inactive, then
// made active), the whole-image updates keeping the adapter's MAC
// addresses, the tracking id and the version text. Every flash byte goes
// through the public flash calls.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace plimsk_flash_nvm {

constexpr UINT32 kNvmMask = 0x80000;
constexpr UINT32 kUnit = 4096;
constexpr HUX_STATUS kRegionEmpty = 0xC86A2036u;
constexpr HUX_STATUS kPointersCorrupted = 0xC86A2038u;
constexpr HUX_STATUS kModuleTooBig = 0xC86A203Fu;
constexpr HUX_STATUS kWrongDevice = 0xC86A201Fu;
constexpr UINT16 kChecksumBase = 0x4546;
constexpr UINT32 kTrackingIdOffset = 84;

constexpr HUX_FLASH_MODULES kBase = HUX_FLASH_MODULE_BASE_CONFIGURATION;
constexpr HUX_FLASH_MODULES kSerial = HUX_FLASH_MODULE_SERIAL_NUMBERS;
constexpr HUX_FLASH_MODULES kBoard = HUX_FLASH_MODULE_WIMBRASSO_CONFIG;
constexpr HUX_FLASH_MODULES kBankB = HUX_FLASH_MODULE_BANK_B;
constexpr HUX_FLASH_MODULES kBankA = HUX_FLASH_MODULE_BANK_A;
constexpr HUX_FLASH_MODULES kActiveBank = HUX_FLASH_MODULE_BANK_A_AND_B;

bool IsBank(HUX_FLASH_MODULES Module) { return Module == kBankA || Module == kBankB; }
bool InLayout(HUX_FLASH_MODULES Module) { return Module >= kBase && Module <= kBankA; }
bool Empty(UINT32 Pointer) { return Pointer == 0 || Pointer == 0xFFFFFFu; }
UINT32 Get24(const UINT8* Bytes) {
    return static_cast<UINT32>(Bytes[0]) << 16 | static_cast<UINT32>(Bytes[1]) << 8 | Bytes[2];
}
void Put24(UINT8* Bytes, UINT32 Value) {
    Bytes[0] = static_cast<UINT8>(Value >> 16);
    Bytes[1] = static_cast<UINT8>(Value >> 8);
    Bytes[2] = static_cast<UINT8>(Value);
}
UINT16 Get16(const UINT8* Bytes) { return static_cast<UINT16>(Bytes[0] | Bytes[1] << 8); }
void Put16(UINT8* Bytes, UINT16 Value) {
    Bytes[0] = static_cast<UINT8>(Value);
    Bytes[1] = static_cast<UINT8>(Value >> 8);
}

// A work buffer freed on every path.
class Work {
  public:
    explicit Work(UINT32 Size) : size_(Size), bytes_(static_cast<UINT8*>(HUX_ALLOC(Size != 0 ? Size : 1))) {}
    ~Work() { HUX_FREE(bytes_); }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    UINT8* bytes() const { return bytes_; }
    UINT32 size() const { return size_; }
    bool ok() const { return bytes_ != nullptr; }

  private:
    UINT32 size_;
    UINT8* bytes_;
};

UINT32 ChecksumOffset(HUX_FLASH_MODULES Module) {
    switch (Module) {
    case kBase:
    case kBankA:
    case kBankB:
        return 126;
    case kSerial:
        return 4094;
    case kBoard:
        return 4;
    default:
        return 0;
    }
}

UINT32 SizeOffset(HUX_FLASH_MODULES Module) {
    switch (Module) {
    case kSerial:
        return 12;
    case kBoard:
        return 16;
    case kBankA:
        return 20;
    case kBankB:
        return 24;
    default:
        return 0;
    }
}

UINT32 PointerOffset(HUX_FLASH_MODULES Module) { return Module == kBase ? 0u : SizeOffset(Module) + 1u; }

HUX_STATUS Fail(const char* Routine, HUX_STATUS Status) {
    HuxMaskedDebugPrint(kNvmMask, "Error: %s returned %x\n", Routine, Status);
    return Status;
}

// The active bank, from bit 0 of flash byte 11.
HUX_STATUS ActiveBank(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES* Bank) {
    UINT8 value = 0;
    const HUX_STATUS status = HuxReadFlash8(Handle, 11, &value);
    *Bank = (value & 1u) != 0 ? kBankB : kBankA;
    return status;
}

// The checksum of a module's area in a buffer, before any bank is folded in.
HUX_STATUS AreaChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, const UINT8* Buffer, UINT32 Size,
                        UINT16* Checksum) {
    UINT32 area = 0;
    if (Module == kBase) {
        area = 126;
    } else if (InLayout(Module)) {
        const HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &area);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Could not get checksum area size.\n");
            return status;
        }
    } else {
        HuxMaskedDebugPrint(kNvmMask, "Could not get checksum area size.\n");
        return kWrongDevice;
    }
    if (Buffer == nullptr || Size < area) {
        HuxMaskedDebugPrint(kNvmMask, "Buffer too small.\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    // The word's own two bytes are left out where it lies inside the area
    // (the serial numbers and the board configuration).
    const bool own_word = !IsBank(Module) && Module != kBase;
    const UINT32 word = ChecksumOffset(Module);
    UINT32 sum = 0;
    for (UINT32 i = 0; i < area; ++i)
        if (!own_word || (i != word && i != word + 1))
            sum += Buffer[i];
    *Checksum = static_cast<UINT16>(sum - kChecksumBase);
    return HUX_SUCCESS;
}

// A module read whole from the flash into `Out`.
HUX_STATUS ReadWhole(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, Work*& Out) {
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Error reading module size.\n");
        return status;
    }
    Out = new Work(size);
    if (!Out->ok())
        return kAllocationFailed;
    status = _HuxPlimskReadFlashModule(Handle, Module, 0, Out->bytes(), size);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kNvmMask, "Failed to read NVM Module %d.\n", static_cast<int>(Module));
    return status;
}

// The checksum of a module in the flash, alone.
HUX_STATUS FlashAreaChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT16* Checksum) {
    Work* work = nullptr;
    HUX_STATUS status = ReadWhole(Handle, Module, work);
    if (status == HUX_SUCCESS)
        status = AreaChecksum(Handle, Module, work->bytes(), work->size(), Checksum);
    delete work;
    return status;
}

} // namespace plimsk_flash_nvm

using namespace plimsk_flash_nvm;

// ---- layout ---------------------------------------------------------------------------------

BOOLEAN _HuxPlimskIsFlashModuleSupported(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module) {
    return Module <= kActiveBank && ((0xBE0000u >> Module) & 1u) != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxPlimskIsBankAActive(HUX_ADAPTER_HANDLE Handle) {
    HUX_FLASH_MODULES bank = kBankA;
    (void)ActiveBank(Handle, &bank);
    return bank == kBankA ? TRUE : FALSE;
}

HUX_STATUS _HuxPlimskGetFlashModulePointer(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module, UINT8* Pointer) {
    if (Pointer == nullptr || !InLayout(Module))
        return HUX_INVALID_PARAMETER;
    *Pointer = static_cast<UINT8>(PointerOffset(Module));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Offset) {
    if (Offset == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Module == kBase) {
        *Offset = 0;
        return HUX_SUCCESS;
    }
    if (!InLayout(Module)) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Unknown module %d\n", static_cast<int>(Module));
        return HUX_INVALID_PARAMETER;
    }
    UINT8 bytes[3] = {};
    for (UINT32 i = 0; i < 3; ++i) {
        const HUX_STATUS status = HuxReadFlash8(Handle, PointerOffset(Module) + i, &bytes[i]);
        if (status != HUX_SUCCESS)
            return status;
    }
    const UINT32 pointer = Get24(bytes);
    if (Empty(pointer)) {
        HuxMaskedDebugPrint(kNvmMask, "Pointer for module %d is empty\n", static_cast<int>(Module));
        return kRegionEmpty;
    }
    *Offset = pointer;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Size) {
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Module == kBase) {
        *Size = kUnit;
        return HUX_SUCCESS;
    }
    if (!InLayout(Module))
        return HUX_INVALID_PARAMETER;
    UINT8 units = 0;
    const HUX_STATUS status = HuxReadFlash8(Handle, SizeOffset(Module), &units);
    if (status != HUX_SUCCESS)
        return status;
    if (units == 0 || units == 0xFF) {
        HuxMaskedDebugPrint(kNvmMask, "Module %d size corrupted!\n", static_cast<int>(Module));
        return kPointersCorrupted;
    }
    *Size = units * kUnit;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module, UINT8* Image,
                                                  UINT32 ImageSize, UINT32* Size) {
    if (Size == nullptr || Image == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Module == kBase) {
        *Size = kUnit;
        return HUX_SUCCESS;
    }
    if (!InLayout(Module))
        return HUX_INVALID_PARAMETER;
    const UINT32 at = SizeOffset(Module);
    if (ImageSize <= at) {
        HuxMaskedDebugPrint(kNvmMask, "Module size offset is higher than Base Configuration module size!\n");
        return kPointersCorrupted;
    }
    if (Image[at] == 0 || Image[at] == 0xFF) {
        HuxMaskedDebugPrint(kNvmMask, "Module size value in Base Configuration module is corrupted!\n");
        return kPointersCorrupted;
    }
    *Size = Image[at] * kUnit;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image,
                                             UINT32 ImageSize, UINT8** ModuleBuffer, UINT32* ModuleSize) {
    constexpr const char* kRoutine = "_HuxPlimskGetModuleFromComboImage";
    if (Image == nullptr || ModuleBuffer == nullptr || ModuleSize == nullptr || !InLayout(Module))
        return Fail(kRoutine, HUX_INVALID_PARAMETER);
    if (ImageSize < kUnit) {
        HuxMaskedDebugPrint(kNvmMask, "Given image is too small!\n");
        return Fail(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    UINT32 size = 0;
    const HUX_STATUS status = _HuxPlimskGetFlashModuleSizeFromBuffer(Handle, Module, Image, ImageSize, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to get module %d from buffer!\n", static_cast<int>(Module));
        return Fail(kRoutine, status);
    }
    if (Module == kBase) {
        *ModuleBuffer = Image;
        *ModuleSize = size;
        return HUX_SUCCESS;
    }
    const UINT32 at = PointerOffset(Module);
    if (at + 3u > ImageSize) {
        HuxMaskedDebugPrint(kNvmMask, "Error detected in image - pointer point out of image size!\n");
        return Fail(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    const UINT32 pointer = Get24(Image + at);
    if (Empty(pointer)) {
        *ModuleSize = 0;
        HuxMaskedDebugPrint(kNvmMask, "Pointer for module %d is empty\n", static_cast<int>(Module));
        return Fail(kRoutine, kRegionEmpty);
    }
    if (static_cast<UINT64>(pointer) + size <= ImageSize) {
        *ModuleBuffer = Image + pointer;
        *ModuleSize = size;
        return HUX_SUCCESS;
    }
    if (Module == kBankB && pointer < ImageSize) {
        // Bank B is the rest of a shorter image.
        *ModuleBuffer = Image + pointer;
        *ModuleSize = ImageSize - pointer;
        return HUX_SUCCESS;
    }
    *ModuleSize = 0;
    HuxMaskedDebugPrint(kNvmMask, "Corrupted image detected! ModuleOffset + ModuleSize exceeds buffer size\n");
    return Fail(kRoutine, HUX_FLASH_IMAGE_BAD);
}

// ---- reads ----------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 BufferSize) {
    constexpr const char* kRoutine = "_HuxPlimskReadFlashModule";
    if (Buffer == nullptr || !_HuxPlimskIsFlashModuleSupported(Handle, Module))
        return Fail(kRoutine, HUX_INVALID_PARAMETER);
    UINT32 size = 0;
    if (_HuxPlimskGetFlashModuleSize(Handle, Module, &size) != HUX_SUCCESS || Offset >= size)
        return Fail(kRoutine, HUX_INVALID_PARAMETER);
    UINT32 length = BufferSize;
    if (static_cast<UINT64>(Offset) + BufferSize > size) {
        length = size - Offset;
        HuxMaskedDebugPrint(kNvmMask,
                            "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d\n",
                            static_cast<int>(length));
    }
    HuxMaskedDebugPrint(kNvmMask, "Requested to read Module=%d of size=0x%X from offset=0x%X\n",
                        static_cast<int>(Module), length, Offset);
    UINT32 module_offset = 0;
    HUX_STATUS status = _HuxPlimskGetFlashModuleOffset(Handle, Module, &module_offset);
    if (status != HUX_SUCCESS)
        return Fail(kRoutine, status);
    UINT32 flash_size = 0;
    status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS)
        return Fail(kRoutine, status);
    if (static_cast<UINT64>(module_offset) + Offset + length > flash_size) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Requested read region overlaps flash size!\n");
        return Fail(kRoutine, HUX_INVALID_PARAMETER);
    }
    if (length == 0)
        return HUX_SUCCESS;
    // Only the bytes the read covers are the caller's: a length past the
    // module's end says nothing of how large the buffer really is, so the
    // bytes past the cut are left as they are (the caller finds the cut
    // from the module's size).
    std::memset(Buffer, 0xFF, length);
    status = _HuxPlimskReadFlashData(Handle, module_offset + Offset, Buffer, &length, nullptr);
    return status == HUX_SUCCESS ? status : Fail(kRoutine, status);
}

// ---- checksums ------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskCalculateModuleChecksumFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module,
                                                       UINT8* Buffer, UINT32 Size, UINT16* Checksum) {
    return AreaChecksum(Handle, Module, Buffer, Size, Checksum);
}

HUX_STATUS _HuxPlimskGetModuleChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT16* Checksum) {
    HUX_STATUS status = FlashAreaChecksum(Handle, Module, Checksum);
    if (status != HUX_SUCCESS || (Module != kBase && !IsBank(Module)))
        return status;
    // The base configuration's word covers the active bank, and a bank's
    // sum counts with the base configuration's.
    HUX_FLASH_MODULES other = kBase;
    if (Module == kBase) {
        status = ActiveBank(Handle, &other);
        if (status != HUX_SUCCESS)
            return status;
    }
    UINT16 folded = 0;
    status = FlashAreaChecksum(Handle, other, &folded);
    if (status == HUX_SUCCESS)
        *Checksum = static_cast<UINT16>(*Checksum + folded + kChecksumBase);
    return status;
}

HUX_STATUS _HuxPlimskValidateNvmChecksums(HUX_ADAPTER_HANDLE Handle) {
    for (HUX_FLASH_MODULES module : {kBase, kSerial, kBoard}) {
        UINT16 checksum = 0;
        HUX_STATUS status = _HuxPlimskGetModuleChecksum(Handle, module, &checksum);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error getting module %d checksum.\n", static_cast<int>(module));
            return status;
        }
        UINT32 offset = 0;
        status = _HuxPlimskGetFlashModuleOffset(Handle, module, &offset);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error getting module %d offset.\n", static_cast<int>(module));
            return status;
        }
        UINT16 stored = 0;
        status = HuxReadFlash16(Handle, offset + ChecksumOffset(module), &stored);
        if (status != HUX_SUCCESS)
            return status;
        if (stored != checksum) {
            HuxMaskedDebugPrint(kNvmMask, "Checksum verification for module %d failed.\n", static_cast<int>(module));
            return HUX_FLASH_IMAGE_BAD;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskUpdateModuleChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    if (!InLayout(Module))
        return HUX_INVALID_PARAMETER;
    Work* first = nullptr;
    Work* second = nullptr;
    auto done = [&](HUX_STATUS Status) {
        delete first;
        delete second;
        return Status;
    };
    HUX_STATUS status = ReadWhole(Handle, Module, first);
    if (status != HUX_SUCCESS)
        return done(status);
    UINT16 checksum = 0;
    status = AreaChecksum(Handle, Module, first->bytes(), first->size(), &checksum);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to calculate checksum.\n");
        return done(status);
    }
    // The base configuration: its own part and the bank it names; a bank:
    // the base configuration's part and its own; the other modules alone.
    HUX_FLASH_MODULES other = kBase;
    if (Module == kBase && (status = ActiveBank(Handle, &other)) != HUX_SUCCESS)
        return done(status);
    Work* target = first;
    HUX_FLASH_MODULES written = Module;
    if (Module == kBase || IsBank(Module)) {
        status = ReadWhole(Handle, other, second);
        UINT16 folded = 0;
        if (status == HUX_SUCCESS)
            status = AreaChecksum(Handle, other, second->bytes(), second->size(), &folded);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Failed to calculate checksum.\n");
            return done(status);
        }
        checksum = static_cast<UINT16>(checksum + folded + kChecksumBase);
        if (IsBank(Module)) {
            target = second;
            written = kBase;
        }
    }
    Put16(target->bytes() + ChecksumOffset(written), checksum);
    if (IsBank(Module)) {
        status = _HuxPlimskWriteFlashModule(Handle, kBase, target->bytes(), target->size());
    } else {
        UINT32 offset = 0;
        status = _HuxPlimskGetFlashModuleOffset(Handle, written, &offset);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Failed to get flash module %d offset.\n", static_cast<int>(written));
            return done(status);
        }
        // Only the module's first sector holds the word: it alone is
        // rewritten.
        status = _HuxPlimskWriteFlashRegion(Handle, target->bytes(), target->size() < kUnit ? target->size() : kUnit,
                                            offset, nullptr);
    }
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kNvmMask, "Failed to write module %d checksum.\n", static_cast<int>(Module));
    return done(status);
}

HUX_STATUS _HuxPlimskUpdateNvmChecksums(HUX_ADAPTER_HANDLE Handle) {
    for (HUX_FLASH_MODULES module : {kBase, kSerial, kBoard}) {
        const HUX_STATUS status = _HuxPlimskUpdateModuleChecksum(Handle, module);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error updating module %d checksum.\n", static_cast<int>(module));
            return status;
        }
    }
    return HUX_SUCCESS;
}

// ---- writes ---------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer, UINT32 Size) {
    constexpr const char* kRoutine = "_HuxPlimskWriteFlashModule";
    if (Buffer == nullptr || !InLayout(Module))
        return Fail(kRoutine, HUX_INVALID_PARAMETER);
    UINT32 offset = 0;
    HUX_STATUS status = _HuxPlimskGetFlashModuleOffset(Handle, Module, &offset);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "ERROR: Could not get flash module offset.\n");
        return Fail(kRoutine, status);
    }
    UINT32 size = 0;
    status = _HuxPlimskGetFlashModuleSize(Handle, Module, &size);
    if (status != HUX_SUCCESS)
        return Fail(kRoutine, status);
    if (Size > size) {
        HuxMaskedDebugPrint(kNvmMask, "Module too big for module area.\n");
        return Fail(kRoutine, kModuleTooBig);
    }
    HuxMaskedDebugPrint(kNvmMask, "Upgrading NVM module %d\n", static_cast<int>(Module));
    status = HuxWriteFlashRegion(Handle, Buffer, Size, offset, nullptr);
    return status == HUX_SUCCESS ? status : Fail(kRoutine, status);
}

HUX_STATUS _HuxPlimskSwitchActiveModules(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Bank) {
    Work* base = nullptr;
    UINT32 size = 0;
    HUX_STATUS status = _HuxPlimskGetFlashModuleSize(Handle, kBase, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to get Base Configuration Module Size.\n");
        return status;
    }
    base = new Work(size);
    auto done = [&](HUX_STATUS Status) {
        delete base;
        return Status;
    };
    if (!base->ok()) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to allocate memory for Base Configuration Module.\n");
        return done(kAllocationFailed);
    }
    status = _HuxPlimskReadFlashModule(Handle, kBase, 0, base->bytes(), size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to read Base Configuration Module.\n");
        return done(status);
    }
    UINT8* bytes = base->bytes();
    bytes[11] = Bank == kBankB ? static_cast<UINT8>(bytes[11] | 1u) : static_cast<UINT8>(bytes[11] & ~1u);
    UINT32 bank = 0;
    status = _HuxPlimskGetFlashModuleOffset(Handle, Bank, &bank);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to change active bank address.\n");
        return done(status);
    }
    Put24(bytes + 1, bank);
    UINT32 offset = 0;
    status = _HuxPlimskGetFlashModuleOffset(Handle, kBase, &offset);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to get Base Configuration Module Offset.\n");
        return done(status);
    }
    status = _HuxPlimskWriteFlashRegion(Handle, bytes, size, offset, nullptr);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kNvmMask, "Failed to write Base Configuration Module with new pointers.\n");
    return done(status);
}

HUX_STATUS _HuxPlimskPreserveModulePointers(HUX_ADAPTER_HANDLE Handle, UINT8* Base) {
    UINT8 byte = 0;
    HUX_STATUS status = HuxReadFlash8(Handle, 11, &byte);
    if (status != HUX_SUCCESS)
        return status;
    Base[11] = static_cast<UINT8>((Base[11] & ~1u) | (byte & 1u));
    for (HUX_FLASH_MODULES module : {kSerial, kBoard, kBankA, kBankB}) {
        UINT32 offset = 0;
        status = _HuxPlimskGetFlashModuleOffset(Handle, module, &offset);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Failed to obtain module offset for module %d\n", static_cast<int>(module));
            return status;
        }
        UINT8 pointer = 0;
        status = _HuxPlimskGetFlashModulePointer(Handle, module, &pointer);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Failed to obtain module pointer for module %d\n", static_cast<int>(module));
            return status;
        }
        Put24(Base + pointer, offset);
    }
    for (UINT32 i = 1; i <= 3; ++i) {
        status = HuxReadFlash8(Handle, i, &Base[i]);
        if (status != HUX_SUCCESS)
            return status;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 Size) {
    constexpr const char* kRoutine = "_HuxPlimskUpdateFlashModule";
    if (!InLayout(Module) || Buffer == nullptr) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Not supported module: %d.\n", static_cast<int>(Module));
        return Fail(kRoutine, HUX_INVALID_PARAMETER);
    }
    HUX_STATUS status = HUX_SUCCESS;
    if (IsBank(Module)) {
        HUX_FLASH_MODULES active = kBankA;
        status = ActiveBank(Handle, &active);
        if (status != HUX_SUCCESS)
            return Fail(kRoutine, status);
        if (active == Module) {
            HuxMaskedDebugPrint(kNvmMask, "Error: Trying to overwrite active bank.\n");
            return Fail(kRoutine, kFlashWriteFailed);
        }
    }
    UINT32 size = 0;
    status = _HuxPlimskGetFlashModuleSize(Handle, Module, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Error reading module size.\n");
        return Fail(kRoutine, status);
    }
    if (Offset >= size || static_cast<UINT64>(Offset) + Size > size) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Requested Offset+BufferSize overlaps module size.\n");
        return Fail(kRoutine, HUX_FLASH_IMAGE_BAD);
    }
    // Bytes that do not fill the module are merged into the module as the
    // flash holds it: a region write erases whole sectors, and the base
    // configuration's pointers lie anywhere in its first 28 bytes.
    Work* work = nullptr;
    auto done = [&](HUX_STATUS Status) {
        delete work;
        return Status == HUX_SUCCESS ? Status : Fail(kRoutine, Status);
    };
    UINT8* data = Buffer;
    UINT32 length = Size;
    if (Offset != 0 || Size != size) {
        work = new Work(size);
        if (!work->ok())
            return done(kAllocationFailed);
        status = _HuxPlimskReadFlashModule(Handle, Module, 0, work->bytes(), size);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error reading module %d.\n", static_cast<int>(Module));
            return done(status);
        }
        std::memcpy(work->bytes() + Offset, Buffer, Size);
        data = work->bytes();
        length = size;
    }
    if (Module == kBase && (status = _HuxPlimskPreserveModulePointers(Handle, data)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Could not preserve modules pointers.\n");
        return done(status);
    }
    status = _HuxPlimskWriteFlashModule(Handle, Module, data, length);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Error writing module %d.\n", static_cast<int>(Module));
        return done(status);
    }
    if (IsBank(Module) && (status = _HuxPlimskSwitchActiveModules(Handle, Module)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Error switching active module to %d.\n", static_cast<int>(Module));
        return done(status);
    }
    status = _HuxPlimskUpdateModuleChecksum(Handle, Module);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kNvmMask, "Error updating module %d checksum.\n", static_cast<int>(Module));
    return done(status);
}

HUX_STATUS _HuxPlimskPreserveMacAddresses(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize) {
    if (Image == nullptr || ImageSize < 16) {
        HuxMaskedDebugPrint(kNvmMask, "Module pointer points outside Buffer size boundry.\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    const UINT32 pointer = Get24(Image + PointerOffset(kSerial));
    if (Empty(pointer)) {
        HuxMaskedDebugPrint(kNvmMask, "Pointer for module %d is empty\n", static_cast<int>(kSerial));
        return kRegionEmpty;
    }
    UINT32 size = 0;
    HUX_STATUS status = _HuxPlimskGetFlashModuleSize(Handle, kSerial, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Error reading module size.\n");
        return status;
    }
    // The addresses and the checksum word land inside the image's module.
    if (static_cast<UINT64>(pointer) + size > ImageSize) {
        HuxMaskedDebugPrint(kNvmMask, "Module pointer points outside Buffer size boundry.\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    UINT32 offset = 0;
    status = _HuxPlimskGetFlashModuleOffset(Handle, kSerial, &offset);
    if (status != HUX_SUCCESS)
        return status;
    struct Range {
        UINT32 from, to;
    };
    for (const Range range : {Range{8, 80}, Range{92, 124}}) {
        for (UINT32 at = range.from; at < range.to; at += 8) {
            for (UINT32 half = 0; half < 8 && at + half < range.to; half += 4) {
                UINT32 value = 0;
                status = HuxReadFlash32(Handle, offset + at + half, &value);
                if (status != HUX_SUCCESS)
                    return status;
                for (UINT32 i = 0; i < 4; ++i)
                    Image[pointer + at + half + i] = static_cast<UINT8>(value >> (8 * i));
            }
        }
    }
    UINT16 checksum = 0;
    status = AreaChecksum(Handle, kSerial, Image + pointer, size, &checksum);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Failed to calculate module checksum.\n");
        return status;
    }
    Put16(Image + pointer + ChecksumOffset(kSerial), checksum);
    return HUX_SUCCESS;
}

// ---- image checks and verification ------------------------------------------------------------

HUX_STATUS _HuxPlimskVerifyNvmFileImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize) {
    if (Image == nullptr || ImageSize < kUnit)
        return HUX_FLASH_IMAGE_BAD;
    if ((Image[11] & 1u) != 0) {
        HuxMaskedDebugPrint(kNvmMask, "Error: Images with active bank B are not supported\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    for (HUX_FLASH_MODULES module : {kBase, kBoard}) {
        UINT8* bytes = nullptr;
        UINT32 size = 0;
        HUX_STATUS status = _HuxPlimskGetModuleFromComboImage(Handle, module, Image, ImageSize, &bytes, &size);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error: Problem getting module %x from file\n", static_cast<UINT32>(module));
            return status;
        }
        UINT16 checksum = 0;
        status = AreaChecksum(Handle, module, bytes, size, &checksum);
        if (status == HUX_SUCCESS && module == kBase) {
            UINT8* bank = nullptr;
            UINT32 bank_size = 0;
            UINT16 folded = 0;
            status = _HuxPlimskGetModuleFromComboImage(Handle, kBankA, Image, ImageSize, &bank, &bank_size);
            if (status == HUX_SUCCESS)
                status = AreaChecksum(Handle, kBankA, bank, bank_size, &folded);
            checksum = static_cast<UINT16>(checksum + folded + kChecksumBase);
        }
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Failed to calculate checksum.\n");
            return status;
        }
        if (Get16(bytes + ChecksumOffset(module)) != checksum) {
            HuxMaskedDebugPrint(kNvmMask, "Module %x checksum verification in NVM file failed.\n",
                                static_cast<UINT32>(module));
            return HUX_FLASH_IMAGE_BAD;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32, UINT8* Image, UINT32 ImageSize) {
    return _HuxPlimskVerifyNvmFileImage(Handle, Image, ImageSize);
}

namespace plimsk_flash_nvm {

// Bytes a verification does not compare: the checksum word (bank A
// compares all), the base configuration's active-bank pointer and bit, the
// serial numbers' MAC addresses.
bool Skipped(HUX_FLASH_MODULES Module, UINT32 Index) {
    const UINT32 word = ChecksumOffset(Module);
    if (Module != kBankA && (Index == word || Index == word + 1))
        return true;
    if (Module == kBase)
        return (Index >= 1 && Index <= 3) || Index == 11;
    if (Module == kSerial)
        return (Index >= 8 && Index <= 79) || (Index >= 92 && Index <= 123);
    return false;
}

} // namespace plimsk_flash_nvm

HUX_STATUS _HuxPlimskVerifyNvmModule(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_FLASH_MODULES Module, UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK) {
    if (Module == kActiveBank) {
        HUX_FLASH_MODULES bank = kBankA;
        const HUX_STATUS status = ActiveBank(Handle, &bank);
        if (status != HUX_SUCCESS)
            return status;
        HuxMaskedDebugPrint(kNvmMask, "%s: Warning - verification will be done on currently active module Bank %s\n",
                            __func__, bank == kBankA ? "A" : "B");
        Module = bank;
    }
    Work* flash = nullptr;
    auto done = [&](HUX_STATUS Status) {
        delete flash;
        return Status;
    };
    HUX_STATUS status = ReadWhole(Handle, Module, flash);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask,
                            status == kAllocationFailed ? "%s: Error 0x%X - memory allocation failed for module %d\n"
                                                        : "%s: Error 0x%X - read module %d failed\n",
                            __func__, status, static_cast<int>(Module));
        return done(status);
    }
    UINT8* bytes = nullptr;
    UINT32 size = 0;
    status = _HuxPlimskGetModuleFromComboImage(Handle, Module, Image, ImageSize, &bytes, &size);
    if (status == kRegionEmpty) {
        HuxMaskedDebugPrint(kNvmMask, "%s: Warning 0x%X - Module %d is empty\n", __func__, status,
                            static_cast<int>(Module));
        return done(status);
    }
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "%s: Error 0x%X - get module %d form NVM Image failed\n", __func__, status,
                            static_cast<int>(Module));
        return done(status);
    }
    for (UINT32 i = 0; i < size; ++i) {
        // An image module longer than the flash's fails at the first byte
        // the flash module does not have.
        const bool beyond = i >= flash->size();
        if (!beyond && (Skipped(Module, i) || bytes[i] == flash->bytes()[i]))
            continue;
        if (FailOffset != nullptr)
            *FailOffset = i;
        HuxMaskedDebugPrint(kNvmMask, "%s: Error 0x%X - module %d verification failed on offset 0x%X\n", __func__,
                            HUX_FLASH_IMAGE_BAD, static_cast<int>(Module), i);
        return done(HUX_FLASH_IMAGE_BAD);
    }
    return done(HUX_SUCCESS);
}

HUX_STATUS _HuxPlimskVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, HUX_FLASH_MODULES* FailModule,
                               UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    for (HUX_FLASH_MODULES module : {kBase, kSerial, kBoard, kBankA}) {
        if (module == kBankA && !_HuxPlimskIsBankAActive(Handle)) {
            HuxMaskedDebugPrint(kNvmMask, "%s: Bank B cannot be active on properly configured device\n", __func__);
            return HUX_FLASH_IMAGE_BAD;
        }
        const HUX_STATUS status = _HuxPlimskVerifyNvmModule(Handle, Image, ImageSize, module, FailOffset, nullptr);
        if (status != HUX_SUCCESS) {
            if (FailModule != nullptr)
                *FailModule = module;
            HuxMaskedDebugPrint(kNvmMask, "%s: Error 0x%X - module %d verification failed\n", __func__, status,
                                static_cast<int>(module));
            return status;
        }
        if (DisplayPercent != nullptr)
            DisplayPercent(static_cast<UINT32>(module - 16) * 20u);
    }
    return HUX_SUCCESS;
}

// ---- whole images ---------------------------------------------------------------------------

HUX_STATUS _HuxPlimskWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    constexpr const char* kRoutine = "_HuxPlimskWriteSharedFlashImageEx";
    auto report = [&](UINT32 Percent) {
        if (DisplayPercent != nullptr)
            DisplayPercent(Percent);
    };
    report(0);
    HUX_STATUS status = HUX_SUCCESS;
    if ((Flags & 0x20u) == 0 && (status = HuxValidateImageForUpdate(Handle, 0, Image, ImageSize)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Error: NVM image file verification failed\n");
        return Fail(kRoutine, status);
    }
    // The active bank is decided once: the walk activates the bank it
    // writes, and the bank that was active stays as the fallback.
    HUX_FLASH_MODULES active = kBankA;
    if ((status = ActiveBank(Handle, &active)) != HUX_SUCCESS)
        return Fail(kRoutine, status);
    // The modules are located in the image as the caller gave it: the base
    // configuration's update writes the flash's layout into the image, and
    // a bank the image leaves empty would then be found at the flash's
    // pointer and activated over blank bytes.
    struct Located {
        UINT8* bytes = nullptr;
        UINT32 size = 0;
        HUX_STATUS status = HUX_SUCCESS;
    };
    const HUX_FLASH_MODULES order[] = {kBase, kSerial, kBoard, kBankB, kBankA};
    Located located[5];
    for (UINT32 i = 0; i < 5; ++i)
        located[i].status =
            _HuxPlimskGetModuleFromComboImage(Handle, order[i], Image, ImageSize, &located[i].bytes, &located[i].size);
    for (UINT32 i = 0; i < 5; ++i) {
        const HUX_FLASH_MODULES module = order[i];
        if ((module == kBoard && (Flags & 0x10u) != 0) || module == active) {
            HuxMaskedDebugPrint(kNvmMask, "Skipping update of module %x\n", static_cast<UINT32>(module));
            continue;
        }
        if (module == kSerial && (Flags & 0x2u) == 0 &&
            (status = _HuxPlimskPreserveMacAddresses(Handle, Image, ImageSize)) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error: Problem preserving mac addresses\n");
            return Fail(kRoutine, status);
        }
        UINT8* bytes = located[i].bytes;
        const UINT32 size = located[i].size;
        status = located[i].status;
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error: Problem getting module %x from file\n", static_cast<UINT32>(module));
            return Fail(kRoutine, status);
        }
        status = HuxUpdateFlashModule(Handle, module, bytes, size);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kNvmMask, "Error: Problem updating module %x\n", static_cast<UINT32>(module));
            return Fail(kRoutine, status);
        }
        report(static_cast<UINT32>(module - 16) * 20u);
    }
    report(100);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    // The image must fit before anything is erased.
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS)
        return status;
    if (Image == nullptr || Size == 0 || Size > flash_size) {
        HuxMaskedDebugPrint(kNvmMask, "Flash image doesn't fit flash device\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    if ((Flags & 0x2u) == 0 && (status = _HuxPlimskPreserveMacAddresses(Handle, Image, Size)) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x880000, "Preserve MAC addresses failed!\n");
        return status;
    }
    status = HuxEraseFlashImage(Handle);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "Flash could not be erased\n");
        return status;
    }
    status = HuxWriteFlashRegionEx(Handle, Image, Size, 0, Flags & 0x1u, DisplayPercent);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxPlimskUpdateNvmChecksums(Handle);
}

HUX_STATUS _HuxPlimskWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxPlimskWriteFlashImageEx(Handle, Image, Size, 0, DisplayPercent);
}

// ---- tracking id and version -------------------------------------------------------------------

HUX_STATUS _HuxPlimskReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* Id) {
    if (Id == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = HuxReadFlash32(Handle, kTrackingIdOffset, Id);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kNvmMask, "%s: Error reading IpsomarId: 0x%08x\n", __func__, status);
        *Id = 0xDEADBEAFu;
    }
    return status;
}

HUX_STATUS _HuxPlimskWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 Id) {
    const HUX_STATUS status = HuxWriteFlash32(Handle, kTrackingIdOffset, Id);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kNvmMask, "%s: Error writing IpsomarId: 0x%08x\n", __func__, status);
    return status;
}

HUX_STATUS _HuxPlimskGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 word = 0;
    const HUX_STATUS status = HuxReadFlash32(Handle, 4, &word);
    if (status != HUX_SUCCESS)
        return status;
    // At most "ff.ff.f": eight characters with the end.
    std::snprintf(Version, 8, "%.02x.%02x.%.01x", (word >> 16) & 0xFFu, (word >> 24) & 0xFFu, (word >> 8) & 0xFu);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetOriginalIpsomarIdOffset(UINT32* Offset) {
    if (Offset == nullptr)
        return HUX_INVALID_PARAMETER;
    *Offset = kTrackingIdOffset;
    return HUX_SUCCESS;
}
