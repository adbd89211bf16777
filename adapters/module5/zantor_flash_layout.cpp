// The layout of a 40-gigabit NVM: the two basic banks of the shadow RAM at
// the flash's start, the modules found through the shadow RAM's pointer
// words (which of the shared module list this family has by MAC type,
// revision and map version, each one's pointer word, size, staging free
// area and signature), flat NVMs, and a module cut out of a whole NVM
// image in memory.
#include <algorithm>
#include <vector>

#include "module5.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

// Finds where each flash module lies and how large it is, both on an adapter and inside an image
// held in memory. Most queries first settle whether the NVM is flat, then whether the module
// exists there, then which shadow RAM word points to it, and last turn that word into a byte
// offset. The adapter path reads the words through the handle, while the image path reads them
// from the buffer, but both take the support check and the word number from the adapter. Nothing
// is cached here, so the map version is read again on each query and a failed read surfaces in
// nearly every method.
constexpr UINT32 kLayoutMask = 0x80000;
// Byte offset of the second bank, which begins right where the 0x10000 bytes of the first one end.
constexpr UINT32 kSecondBank = 0x10000;
constexpr UINT32 kShadowRamBytes = 0x10000;
// Unit of the free area size words and of pointer words with bit 15 set; both must be multiplied
// by it to give bytes.
constexpr UINT32 kSectorBytes = 4096;

bool IsFirstMac(HUX_ADAPTER_HANDLE Handle) { return Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_FIRST; }
bool IsChipsetMac(HUX_ADAPTER_HANDLE Handle) { return Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET; }

// Bits 7 and 6 must read 01. Erased flash (0xFFFF) gives 11 and a zeroed word gives 00, so neither
// passes. Both bits sit in the low byte, which is why the image path can pass just that one byte.
bool BankValid(UINT16 ControlWord) { return (ControlWord & 0xC0u) == 0x40u; }

// The chipset MAC's newer maps, on which the activity list takes word 61
// and the PE settings move to word 83.
bool NewerChipsetMap(HUX_ADAPTER_HANDLE Handle, UINT16 Map) {
    // Both bounds are exclusive: on revision 0 map 0x1034 is still the older layout and 0x1035 the
    // newer. A revision other than 0 or 1 counts as older whatever its map.
    const UINT8 revision = Handle->VendorInfo.Revision;
    return (revision == 0 && Map > 0x1034) || (revision == 1 && Map > 0x1024);
}

// The map version for the module table (a failed read counts as 0 where
// the table asks).
UINT16 MapOrZero(HUX_ADAPTER_HANDLE Handle) {
    UINT16 map = 0;
    // Zero lies below both bounds in NewerChipsetMap, so an unreadable map is treated as an older
    // one and the activity list is then reported as unsupported on the chipset MAC.
    if (_HuxZantorGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0) != 0)
        map = 0;
    return map;
}

// Ties a free area to the shadow RAM word that points to it. The word right after the pointer
// holds the area's size in sectors, so area 1 has its pointer in word 64 and its size in word 65.
struct FreeArea {
    HUX_FLASH_MODULES module;
    UINT8 pointer;
};
// The pointer words don't rise with the area numbers (area 2 is at 70, area 4 at 66), so they have
// to be looked up, not computed.
constexpr FreeArea kFreeAreas[] = {
    {HUX_FLASH_MODULE_FREE_AREA_1, 64},
    {HUX_FLASH_MODULE_FREE_AREA_2, 70},
    {HUX_FLASH_MODULE_FREE_AREA_3, 68},
    {HUX_FLASH_MODULE_FREE_AREA_4, 66},
};

// Null means the module is not a free area; callers use this both as the test and as the lookup.
const FreeArea* FreeAreaOf(HUX_FLASH_MODULES Module) {
    for (const FreeArea& area : kFreeAreas)
        if (area.module == Module)
            return &area;
    return nullptr;
}

} // namespace

// With a null Image the adapter's own NVM is asked, otherwise the image's shadow RAM. The image
// branch cuts out the shadow RAM with _HuxZantorGetModuleFromComboImage, whose support check calls
// back here with a null Image; that second call takes the adapter branch, which ends the
// recursion. *IsFlatNvmModel is written only on success.
HUX_STATUS _HuxZantorIsFlatNvmImage(HUX_ADAPTER_HANDLE Handle, BOOLEAN* IsFlatNvmModel, UINT8* Image,
                                    UINT32 ImageSize) {
    if (IsFlatNvmModel == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 structure = 0;
    HUX_STATUS status = HUX_SUCCESS;
    if (Image != nullptr) {
        UINT8* shadow = nullptr;
        UINT32 shadow_size = 0;
        (void)_HuxZantorGetModuleFromComboImage(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &shadow,
                                                &shadow_size);
        // Only the bytes the image holds are copied.
        UINT32 words = 0;
        // The status of the cut is dropped because a failure leaves shadow null and so words at 0,
        // which is caught below. A full shadow RAM of 0x10000 bytes gives 0x8000 words.
        if (shadow != nullptr && shadow >= Image && shadow < Image + ImageSize)
            words = std::min<UINT32>(shadow_size, static_cast<UINT32>(Image + ImageSize - shadow)) / 2;
        std::vector<UINT16> array;
        array.reserve(words);
        // Words are stored low byte first: bytes 0x34, 0x12 become 0x1234. Building them bytewise
        // also avoids any alignment demand on the image pointer.
        for (UINT32 i = 0; i < words; ++i)
            array.push_back(static_cast<UINT16>(shadow[2 * i] | shadow[2 * i + 1] << 8));
        status = _HuxZantorGetNvmMapVersion(Handle, nullptr, &structure, array.data(), words);
        // An empty vector may hand out a null data(), and a null array with length 0 is also how
        // the adapter's version is requested. A success here would then say nothing about the
        // image, so it is turned into an error.
        if (array.empty() && status == 0)
            status = kEepromIndexBad;
    } else {
        status = _HuxZantorGetNvmMapVersion(Handle, nullptr, &structure, nullptr, 0);
    }
    if (status != 0)
        return status;
    *IsFlatNvmModel = structure >= kFlatStructureVersion ? TRUE : FALSE;
    return HUX_SUCCESS;
}

// Decides by layout first, then by MAC type, device ID, map version or firmware version, depending
// on the module. When the map version can't be read, no module counts as supported, and the
// methods that check support first then refuse with HUX_INVALID_PARAMETER.
BOOLEAN _HuxZantorIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    BOOLEAN flat = FALSE;
    if (_HuxZantorIsFlatNvmImage(Handle, &flat, nullptr, 0) != 0)
        return FALSE;
    // A flat NVM has just these three modules; the free areas are not among them.
    // HUX_FLASH_MODULE_NVM in turn exists only here, since the switch below sends it to the
    // default.
    if (flat)
        return Module == HUX_FLASH_MODULE_SHADOW_RAM || Module == HUX_FLASH_MODULE_OPTION_ROM ||
               Module == HUX_FLASH_MODULE_NVM;
    switch (Module) {
    case HUX_FLASH_MODULE_SHADOW_RAM:
    case HUX_FLASH_MODULE_EMP_GLOBAL:
    case HUX_FLASH_MODULE_MANAGEABILITY:
    case HUX_FLASH_MODULE_EMP_SETTINGS:
    case HUX_FLASH_MODULE_OPTION_ROM:
    case HUX_FLASH_MODULE_EMP_IMAGE:
    case HUX_FLASH_MODULE_FREE_AREA_1:
    case HUX_FLASH_MODULE_FREE_AREA_2:
    case HUX_FLASH_MODULE_FREE_AREA_3:
    case HUX_FLASH_MODULE_FREE_AREA_4:
        return TRUE;
    case HUX_FLASH_MODULE_PCIE_ANALOG:
    case HUX_FLASH_MODULE_PHY_ANALOG:
        return IsFirstMac(Handle) ? TRUE : FALSE;
    case HUX_FLASH_MODULE_PE_IMAGE:
    case HUX_FLASH_MODULE_PE_SETTINGS:
        return IsChipsetMac(Handle) ? TRUE : FALSE;
    // Here the PCI device ID decides, not the MAC type.
    case HUX_FLASH_MODULE_PHY_FIRMWARE: {
        const UINT16 device = Handle->VendorInfo.Device;
        return device == 0x158A || device == 0x158B ? TRUE : FALSE;
    }
    case HUX_FLASH_MODULE_PHY_ACTIVITY_LIST:
        if (IsFirstMac(Handle))
            return TRUE;
        // The chipset MAC has this list only on the newer maps. On older ones word 61 points to
        // the PE settings instead, so claiming support would lead callers to the wrong module.
        return IsChipsetMac(Handle) && NewerChipsetMap(Handle, MapOrZero(Handle)) ? TRUE : FALSE;
    case HUX_FLASH_MODULE_CONFIG_METADATA: {
        UINT32 value = 0;
        // The version is read before the MAC type is looked at, so a failed read refuses the
        // module on the chipset MAC too.
        if (HuxReadFlashModule(Handle, HUX_FLASH_MODULE_EMP_IMAGE, 0x3C8, reinterpret_cast<UINT8*>(&value), 4) != 0) {
            HuxMaskedDebugPrint(kLayoutMask, "Can't read flash module.\n");
            return FALSE;
        }
        // The two halves of the version are stored high word first, so they are swapped to make it
        // comparable: 0x00150004 as read becomes 0x00040015, major 4 and minor 0x15.
        const UINT32 swapped = value << 16 | value >> 16;
        const zantor_hw* hw = _HuxZantorHw(Handle);
        HuxMaskedDebugPrint(kLayoutMask, "FW version from: structure: %X, flash: %X.\n",
                            static_cast<UINT32>(hw->aq.fw_maj_ver) << 16 | hw->aq.fw_min_ver, swapped);
        // The version in flash decides; the one in the hw structure is only printed. The bound is
        // exclusive, so 0x40015 is refused and 0x40016 is the first accepted outside the chipset
        // MAC.
        if (IsChipsetMac(Handle) || swapped > 0x40015)
            return TRUE;
        HuxMaskedDebugPrint(kLayoutMask,
                            "WARNING: FW do not support HULVANE images skipping Metadata module update.\n");
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Yields a word number in the shadow RAM, not a byte offset: HuxReadEeprom16 takes it as it is,
// while a byte buffer needs it doubled. The shadow RAM is a supported module but has no pointer
// word, so asking for it ends in HUX_INVALID_PARAMETER.
HUX_STATUS _HuxZantorGetFlashModulePointerOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module,
                                                 UINT8* ModulePointer) {
    if (ModulePointer == nullptr || !_HuxZantorIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    BOOLEAN flat = FALSE;
    HUX_STATUS status = _HuxZantorIsFlatNvmImage(Handle, &flat, nullptr, 0);
    if (status != 0)
        return status;
    if (flat) {
        // Flat NVMs reuse words 68 and 66, which point to free areas 3 and 4 on the other layout.
        // This must come before the switch, which would give word 5 for the option ROM.
        if (Module == HUX_FLASH_MODULE_OPTION_ROM)
            *ModulePointer = 68;
        else if (Module == HUX_FLASH_MODULE_NVM)
            *ModulePointer = 66;
        else
            return HUX_INVALID_PARAMETER;
        return HUX_SUCCESS;
    }
    if (const FreeArea* area = FreeAreaOf(Module)) {
        *ModulePointer = area->pointer;
        return HUX_SUCCESS;
    }
    UINT16 map = 0;
    switch (Module) {
    case HUX_FLASH_MODULE_PCIE_ANALOG:
        *ModulePointer = 3;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PHY_ANALOG:
        *ModulePointer = 4;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_OPTION_ROM:
        *ModulePointer = 5;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_EMP_GLOBAL:
        *ModulePointer = 9;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_EMP_IMAGE:
        *ModulePointer = 11;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PE_IMAGE:
        *ModulePointer = 12;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_MANAGEABILITY:
        *ModulePointer = 14;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_EMP_SETTINGS:
        *ModulePointer = 15;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_CONFIG_METADATA:
        *ModulePointer = 77;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
        *ModulePointer = 79;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PHY_ACTIVITY_LIST:
        if (IsChipsetMac(Handle) && (status = _HuxZantorGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0)) != 0)
            return status;
        *ModulePointer = 61;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PE_SETTINGS:
        if (IsFirstMac(Handle)) {
            *ModulePointer = 83;
            return HUX_SUCCESS;
        }
        // Unlike in the support check, a failed map read is an error here, since guessing could
        // pick the wrong word.
        status = _HuxZantorGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0);
        // On revision 0, map 0x1034 gives word 61 and map 0x1035 gives word 83. The switch happens
        // at the same bound that makes the activity list supported, so the two modules never claim
        // word 61 on the same map.
        if (status != 0)
            return status;
        *ModulePointer = NewerChipsetMap(Handle, map) ? 83 : 61;
        return HUX_SUCCESS;
    default:
        return HUX_INVALID_PARAMETER;
    }
}

// Free areas carry their size in the shadow RAM; the other modules have fixed sizes, chosen by
// layout and MAC type where these differ. Support is not checked, so a size returned here doesn't
// prove that the adapter has the module.
HUX_STATUS _HuxZantorGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize) {
    if (ModuleSize == nullptr)
        return HUX_INVALID_PARAMETER;
    if (const FreeArea* area = FreeAreaOf(Module)) {
        UINT16 sectors = 0;
        // A size word of 0x10 means 16 sectors, or 0x10000 bytes. Even 0xFFFF sectors come to
        // 0xFFFF000 bytes, which still fits 32 bits.
        const HUX_STATUS status = HuxReadEeprom16(Handle, area->pointer + 1u, &sectors);
        if (status == 0)
            *ModuleSize = static_cast<UINT32>(sectors) * kSectorBytes;
        return status;
    }
    switch (Module) {
    case HUX_FLASH_MODULE_SHADOW_RAM:
        *ModuleSize = kShadowRamBytes;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PCIE_ANALOG:
    case HUX_FLASH_MODULE_PHY_ANALOG:
    case HUX_FLASH_MODULE_EMP_GLOBAL:
    case HUX_FLASH_MODULE_MANAGEABILITY:
    case HUX_FLASH_MODULE_EMP_SETTINGS:
    case HUX_FLASH_MODULE_PE_SETTINGS:
    case HUX_FLASH_MODULE_PHY_ACTIVITY_LIST:
        *ModuleSize = 0x2000;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
    case HUX_FLASH_MODULE_CONFIG_METADATA:
        *ModuleSize = 0x20000;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_NVM:
        *ModuleSize = 0x200000;
        return HUX_SUCCESS;
    case HUX_FLASH_MODULE_OPTION_ROM:
    case HUX_FLASH_MODULE_PE_IMAGE:
    case HUX_FLASH_MODULE_EMP_IMAGE: {
        // Only the option ROM has a size of its own on a flat NVM. Otherwise these three share one
        // size, which is larger on the chipset MAC.
        BOOLEAN flat = FALSE;
        const HUX_STATUS status = _HuxZantorIsFlatNvmImage(Handle, &flat, nullptr, 0);
        if (status != 0)
            return status;
        if (flat && Module == HUX_FLASH_MODULE_OPTION_ROM)
            *ModuleSize = 0xAF000;
        else
            *ModuleSize = IsChipsetMac(Handle) ? 0x138000 : 0x122000;
        return HUX_SUCCESS;
    }
    default:
        return HUX_INVALID_PARAMETER;
    }
}

// Reads a free area's size from a buffer instead of the adapter. The buffer has to begin at word 0
// of a shadow RAM bank, because the size word is counted from its first byte.
HUX_STATUS _HuxZantorGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                  UINT32 BufferSize, UINT32* ModuleSize) {
    const FreeArea* area = FreeAreaOf(Module);
    // Other modules have no size word, so the buffer plays no part and may even be null.
    if (area == nullptr)
        return HuxGetFlashModuleSize(Handle, Module, ModuleSize);
    // The size word's both bytes lie inside the buffer.
    const UINT32 word = area->pointer + 1u;
    // For free area 2 the size is word 71, bytes 142 and 143, so the buffer must hold at least 144
    // bytes.
    if (Buffer == nullptr || ModuleSize == nullptr || 2 * word + 2 > BufferSize)
        return HUX_INVALID_PARAMETER;
    *ModuleSize = static_cast<UINT32>(Buffer[2 * word] | Buffer[2 * word + 1] << 8) * kSectorBytes;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetFlashModuleFpa(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module,
                                       HUX_FLASH_MODULES* FpaModule) {
    if (FpaModule == nullptr || !_HuxZantorIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    BOOLEAN flat = FALSE;
    const HUX_STATUS status = _HuxZantorIsFlatNvmImage(Handle, &flat, nullptr, 0);
    if (status != 0)
        return status;
    // A flat NVM has no free areas to stage in, so each module is named as its own.
    if (flat) {
        *FpaModule = Module;
        return HUX_SUCCESS;
    }
    // The grouping follows the fixed sizes: 0x2000-byte modules go to area 2, the large images to
    // area 1 and the 0x20000-byte modules to area 3.
    switch (Module) {
    case HUX_FLASH_MODULE_PCIE_ANALOG:
    case HUX_FLASH_MODULE_PHY_ANALOG:
    case HUX_FLASH_MODULE_EMP_GLOBAL:
    case HUX_FLASH_MODULE_MANAGEABILITY:
    case HUX_FLASH_MODULE_EMP_SETTINGS:
    case HUX_FLASH_MODULE_PE_SETTINGS:
    case HUX_FLASH_MODULE_PHY_ACTIVITY_LIST:
        *FpaModule = HUX_FLASH_MODULE_FREE_AREA_2;
        break;
    case HUX_FLASH_MODULE_OPTION_ROM:
    case HUX_FLASH_MODULE_PE_IMAGE:
    case HUX_FLASH_MODULE_EMP_IMAGE:
        *FpaModule = HUX_FLASH_MODULE_FREE_AREA_1;
        break;
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
    case HUX_FLASH_MODULE_CONFIG_METADATA:
        *FpaModule = HUX_FLASH_MODULE_FREE_AREA_3;
        break;
    default:
        break;
    }
    return HUX_SUCCESS;
}

BOOLEAN _HuxZantorIsFlashModuleSigned(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    // The first test relies on the order of the module enum: whatever comes after
    // HUX_FLASH_MODULE_EMP_IMAGE is unsigned, and that is settled without touching the adapter. A
    // signed module added behind it would need this bound changed as well as the switch.
    if (Module > HUX_FLASH_MODULE_EMP_IMAGE || !_HuxZantorIsFlashModuleSupported(Handle, Module))
        return FALSE;
    switch (Module) {
    case HUX_FLASH_MODULE_OPTION_ROM:
    case HUX_FLASH_MODULE_PE_IMAGE:
    case HUX_FLASH_MODULE_NVM:
    case HUX_FLASH_MODULE_EMP_IMAGE:
        return TRUE;
    case HUX_FLASH_MODULE_PCIE_ANALOG:
    case HUX_FLASH_MODULE_PHY_ANALOG:
        return IsFirstMac(Handle) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

// WordOffset is a word number like those from _HuxZantorGetFlashModulePointerOffset, and
// NvmFirmwareVer is packed with the major version in the high half.
BOOLEAN _HuxZantorIsFlashModulePointer(HUX_ADAPTER_HANDLE Handle, UINT32 NvmFirmwareVer, UINT32 WordOffset) {
    HuxMaskedDebugPrint(0x10000, "Entering %s.\n", "_HuxZantorIsFlashModulePointer");
    // Must run before the table lookup, because the table holds both words and would accept them
    // for any firmware. The bound is exclusive: 0x40016 gives FALSE, 0x40017 TRUE.
    if (!IsChipsetMac(Handle) && (WordOffset == 77 || WordOffset == 68))
        return NvmFirmwareVer > 0x40016 ? TRUE : FALSE;
    static constexpr UINT32 kPointers[] = {3, 4, 5, 9, 11, 12, 14, 15, 61, 64, 66, 68, 70, 77};
    for (UINT32 word : kPointers)
        if (word == WordOffset)
            return word == 3 && IsChipsetMac(Handle) ? FALSE : TRUE;
    return FALSE;
}

// Gives a byte offset into the flash. The shadow RAM is located by the banks' control words, as it
// can't be found through itself; other modules go through their pointer word.
HUX_STATUS _HuxZantorGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset) {
    static constexpr const char* kName = "_HuxZantorGetFlashModuleOffset";
    if (ModuleOffset == nullptr || !HuxIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT16 first = 0, second = 0;
        HUX_STATUS status = HuxReadFlash16(Handle, 0, &first);
        if (status != 0) {
            HuxMaskedDebugPrint(kLayoutMask, "%s: ERROR - failed to read first basic bank control word\n", kName);
            return status;
        }
        // Read even when the first bank is valid, so a failure on either control word fails the
        // call.
        status = HuxReadFlash16(Handle, kSecondBank, &second);
        if (status != 0) {
            HuxMaskedDebugPrint(kLayoutMask, "%s: ERROR - failed to read second basic bank control word\n", kName);
            return status;
        }
        // The first bank wins when both are valid, the same preference the image path has.
        if (BankValid(first))
            *ModuleOffset = 0;
        else if (BankValid(second))
            *ModuleOffset = kSecondBank;
        return HUX_SUCCESS;
    }
    UINT8 pointer = 0;
    HUX_STATUS status = _HuxZantorGetFlashModulePointerOffset(Handle, Module, &pointer);
    if (status != 0)
        return status;
    UINT16 value = 0;
    status = HuxReadEeprom16(Handle, pointer, &value);
    if (status != 0)
        return status;
    // An empty pointer word says no module is there: it has no offset (0xFFFF
    // would otherwise read as sector 0x7FFF, past any flash of the family).
    if (IsEmptyPointer(value)) {
        HuxMaskedDebugPrint(kLayoutMask, "%s: ERROR - the module's pointer word is empty\n", kName);
        return kFlashIndexBad;
    }
    // Bit 15 marks the low 15 bits as a sector number: 0x8123 is sector 0x123, byte offset
    // 0x123000. The highest, 0x7FFF, gives 0x7FFF000, so the product can't overflow.
    if ((value & 0x8000u) != 0)
        *ModuleOffset = static_cast<UINT32>(value & 0x7FFFu) * kSectorBytes;
    return HUX_SUCCESS;
}

// An offset at or past the buffer's end, or a module that does not end
// inside the buffer, is refused: the pointer handed out covers bytes the
// caller holds. The module's routines are this module's own, not the
// table's: the blank-mode image writers cut the shadow RAM out of an image
// while the module slots are empty.
HUX_STATUS _HuxZantorGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                             UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorGetModuleFromComboImage");
    if (ComboBuffer == nullptr || ModuleBuffer == nullptr || ModuleBufferSize == nullptr ||
        !_HuxZantorIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    // Reads past the end yield 0xFF, like erased flash. A short image thus shows an invalid second
    // bank, and a pointer word outside it reads as 0xFFFF, which counts as empty, so neither case
    // needs its own length check.
    auto control = [&](UINT32 at) -> UINT8 { return at < ComboBufferSize ? ComboBuffer[at] : 0xFF; };
    UINT32 bank = 0;
    if (BankValid(control(0))) {
        bank = 0;
    } else if (BankValid(control(kSecondBank))) {
        bank = kSecondBank;
    } else {
        HuxMaskedDebugPrint(kLayoutMask, "Error: Both SR basic banks are invalid. Status: %x\n", kFlashImageBad);
        return kFlashImageBad;
    }
    UINT32 start = bank;
    if (Module != HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT8 pointer = 0;
        const HUX_STATUS status = _HuxZantorGetFlashModulePointerOffset(Handle, Module, &pointer);
        if (status != 0)
            return status;
        // The pointer is a word number inside the chosen bank, hence the doubling: word 5 in the
        // second bank is at byte 0x1000A.
        const UINT32 at = bank + 2u * pointer;
        const UINT16 value = static_cast<UINT16>(control(at) | control(at + 1) << 8);
        if (IsEmptyPointer(value)) {
            HuxMaskedDebugPrint(kLayoutMask, "Error: Invalid module pointer. Status: %x\n", kFlashIndexBad);
            return kFlashIndexBad;
        }
        // With bit 15 set the rest is a sector number, so 0x8010 gives 0x10000. With it clear the
        // value counts words, so 0x1234 gives 0x2468.
        start = (value & 0x8000u) != 0 ? static_cast<UINT32>(value & 0x7FFFu) * kSectorBytes : value * 2u;
    }
    if (start >= ComboBufferSize) {
        HuxMaskedDebugPrint(kLayoutMask, "Error: Module offset exceeds buffer size. Status: %x\n",
                            HUX_INVALID_PARAMETER);
        return HUX_INVALID_PARAMETER;
    }
    UINT32 size = 0;
    const HUX_STATUS status = _HuxZantorGetFlashModuleSize(Handle, Module, &size);
    if (status != 0)
        return status;
    // A module may end exactly at the buffer's end. A shadow RAM taken from the second bank, for
    // example, needs an image of at least 0x20000 bytes. The sum is made in 64 bits so that it
    // can't wrap whatever the sizes are.
    if (static_cast<UINT64>(start) + size > ComboBufferSize) {
        HuxMaskedDebugPrint(kLayoutMask, "Error: Module ends past the buffer. Status: %x\n", kFlashImageBad);
        return kFlashImageBad;
    }
    *ModuleBuffer = ComboBuffer + start;
    *ModuleBufferSize = size;
    // Nothing is copied: the result points into ComboBuffer, so it is valid only as long as the
    // caller keeps that buffer, and writes through it change the image.
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetFlashSectionPointerOffset(HUX_ADAPTER_HANDLE, UINT32 Section, UINT8* SectionPointerOffset) {
    // Indexed by section number, so the order of the entries matters: section 0 is word 6, section
    // 1 word 10.
    static constexpr UINT8 kWords[] = {6, 10, 13, 55, 40, 39, 22, 48, 49, 47, 23, 8,  56, 60, 59, 74, 72,
                                       7, 62, 3,  4,  9,  14, 15, 70, 5,  11, 64, 66, 68, 75, 77, 73, 78};
    // Catches a section added without its word, but not entries in the wrong order.
    static_assert(std::size(kWords) == HUX_ZANTOR_FLASH_SECTION_COUNT);
    if (SectionPointerOffset == nullptr || Section >= std::size(kWords))
        return HUX_INVALID_PARAMETER;
    *SectionPointerOffset = kWords[Section];
    return HUX_SUCCESS;
}

// Returns the sector number without scaling it to bytes: 0x8012 gives 0x12. A pointer with bit 15
// clear gives 0, and so does 0x8000, so 0 alone doesn't tell the two apart.
HUX_STATUS _HuxZantorBlankFlashIsSectionInShadowRam(HUX_ADAPTER_HANDLE, UINT16 SectionPtr, UINT32* SectionIndex) {
    if (SectionIndex == nullptr) {
        HuxMaskedDebugPrint(kLayoutMask, "%s: invalid parameter\n", "_HuxZantorBlankFlashIsSectionInShadowRam");
        return HUX_INVALID_PARAMETER;
    }
    *SectionIndex = (SectionPtr & 0x8000u) != 0 ? SectionPtr & 0x7FFFu : 0;
    return HUX_SUCCESS;
}
