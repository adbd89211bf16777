// The gigabit module's flash: where the flash lives (a memory resource, the
// register window, the chipset's flash controller), its mapping, the
// identification of the chip (serial JEDEC and older commands, the parallel
// id command, the on-board NVM flash of two older parts, the secured flash
// of the on-die-NVM part), the cap by the configured size, and the
// bit-banged interface's hooks and register-driven flash controls.
#include <algorithm>
#include <array>

#include "core/flash/huxflash.h"
#include "os/hwbus_i.h"
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_osdep.h"

namespace ombrel_flash {

// Register offsets by role. Two roles move with the part: the FLA register is at 0x1C, or at
// 0x1201C on MAC type 68, and the flash configuration is read at 0x5BBC on MAC type 64 and at
// 0x5BFC on the other types that use it.
constexpr UINT32 kEecd = 0x10;
constexpr UINT32 kCtrl = 0x0;
constexpr UINT32 kCtrlExt = 0x18;
constexpr UINT32 kFla = 0x1C;
constexpr UINT32 kFlaJornak = 0x1201C;
constexpr UINT32 kFlop = 0x103C;
constexpr UINT32 kFlashConfigDravenic = 0x5BBC;
constexpr UINT32 kFlashConfig = 0x5BFC;
constexpr UINT32 kJornakFlashId = 0x12068;
// Bit 13 and the size field in bits 10:8, the same bits RegisterConfiguredSize decodes. One set
// bit is enough to count the flash as present, so a configuration of size code 0 with bit 13 clear
// reads as no flash.
constexpr UINT32 kFlashPresentBits = 0x2700;
constexpr UINT32 kRegisterFlashOffset = 0x20000;
// The window identification maps: up to and including byte 0x5555, where
// the parallel chips' id command goes (a window of 0x5555 bytes would end
// just before it, and the window accesses refuse a byte at the size).
constexpr UINT32 kIdentificationWindow = 0x5556;
constexpr UINT32 kTrace = 0x80200;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

// Marks the flash absent.
void ClearFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    // 0xFFFF is the "no chip" id here, set in the adapter's record and in the copied chip row. The
    // flash address and the mapped pointer are not touched.
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    info.ActualFlashSize = 0;
    info.UsableFlashSize = 0;
    info.FlashId = 0xFFFF;
    info.FlashWritePercentage = 0;
    info.FlashChipInfo.FlashId = 0xFFFF;
}

// Keeps the rule that a non-null MappedFlashAddress means a live mapping: a failed mapping stores
// null. The old pointer is overwritten without being unmapped, so a window that is still mapped
// has to go through UnmapWindow first.
HUX_STATUS MapWindow(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    void* mapped = nullptr;
    UINT32 length = Length;
    const HUX_STATUS status = HuxMmapAddress(&mapped, Adapter->FlashInfo.FlashAddress, &length);
    Adapter->FlashInfo.MappedFlashAddress = status == 0 ? mapped : nullptr;
    return status;
}

// Length is the length the window was mapped with. With nothing mapped this does nothing, and the
// pointer ends up null either way, which lets a later MapWindow store a new one.
void UnmapWindow(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    if (Adapter->FlashInfo.MappedFlashAddress != nullptr)
        (void)HuxUnmapAddress(Adapter->FlashInfo.MappedFlashAddress, Adapter->FlashInfo.FlashAddress, Length);
    Adapter->FlashInfo.MappedFlashAddress = nullptr;
}

// Looks an id up and copies its row with the given size.
HUX_STATUS PopulateById(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Id, UINT32 Size) {
    // The lookup's own answer is dropped, so the status returned is that of the copy alone. Size
    // is passed on separately because the callers get it from registers or assume it.
    const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
    (void)_HuxGetFlashChipInformationById(&Id, &row);
    return _HuxSerialPopulateFlashInformation(Adapter, row, Size);
}

// Both bits of the field are cleared before one is set, so that a switch from one state to the
// other cannot write 11b. The rest of EECD is kept.
void FlashWritesThroughEecd(HUX_ADAPTER_STRUCTURE* Adapter, bool Enable) {
    const UINT32 eecd = _HuxReadMacReg(Adapter, kEecd) & ~0x30u;
    (void)HuxWriteMacRegister32(Adapter, kEecd, eecd | (Enable ? 0x20u : 0x10u));
}

// The size that register 0x5BBC or 0x5BFC configures.
UINT32 RegisterConfiguredSize(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The size is 64 KB shifted by the code in bits 10:8, less 128 KB when bit 13 is clear and the
    // size is at least 256 KB. Code 3 gives 0x80000, or 0x60000 with bit 13 clear; code 1 gives
    // 0x20000 in both cases.
    const UINT32 config = _HuxReadMacReg(Adapter, MacType(Adapter) == 64 ? kFlashConfigDravenic : kFlashConfig);
    UINT32 size = 0x10000u << ((config >> 8) & 0x7u);
    if ((config & 0x2000u) == 0 && size > 0x3FFFF)
        size -= 0x20000;
    return size;
}

// ---- the on-board NVM flash of the older parts (MAC types 30 and 31) ---------------

// The template image the trial identification writes to the NVM.
constexpr std::array<UINT16, 80> kMorventTemplate = {
    0x8888, 0x8888, 0x8887, 0x0B30, 0xFFFF, 0x00AB, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x226B, 0x0000, 0x8086, 0x108B,
    0x8086, 0x9D5E, 0x0001, 0x2000, 0x7E14, 0x0000, 0x0000, 0x0008, 0x0000, 0x0700, 0x6CC9, 0x3150, 0x070E, 0x040B,
    0x0984, 0x0000, 0xC100, 0x0706, 0x1000, 0x0000, 0x0F04, 0xFFFF, 0x4D01, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0100, 0x4000, 0x0001, 0x4007, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 0x8000, 0x108D, 0x108F, 0x108E, 0x0000,
    0x0000, 0x0000, 0x00F0, 0x0EC0, 0x6000, 0x0000, 0xE000, 0x0000, 0x0701, 0x000C,
};

// Works back from the sector erase opcode in FLOP bits 15:8, where
// _HuxOmbrelSetFlashOpcodesInRegisterSet puts it, to a chip row that uses that opcode. The size of
// 0x80000 is assumed, not read. An opcode outside the three leaves the chip row as it was.
HUX_STATUS SetSerialCommandsFromRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter) {
    const UINT32 opcode = (_HuxReadMacReg(Adapter, kFlop) >> 8) & 0xFFu;
    UINT16 id = 0;
    if (opcode == 0x20)
        id = 0xBF00;
    else if (opcode == 0xD7)
        id = 0x9D00;
    else if (opcode == 0xDB)
        id = 0x2000;
    else
        return HUX_FLASH_ID_UNKNOWN;
    return PopulateById(Adapter, id, 0x80000);
}

HUX_STATUS GetConfiguredMorventFlashIdAndSize(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(0x10200, "Entering _HuxOmbrelGetConfiguredMorventFlashIdAndSize - reading and "
                                 "setting flash ID and size from the NVM\n");
    // A four-bit code in EECD bits 14:11 shifts 128 bytes, so the range is 0x80 to 0x400000; code
    // 13 gives 0x100000.
    const UINT32 size = 0x80u << ((_HuxReadMacReg(Adapter, kEecd) >> 11) & 0xFu);
    UINT16 id = 0;
    // The low byte of FLOP is the chip erase opcode, and it alone selects the id. Opcode 0x00 is a
    // match in its own right, so the unknown case is marked by id 0 and not by a zero opcode.
    switch (_HuxReadMacReg(Adapter, kFlop) & 0xFFu) {
    case 0x62:
        id = 0x1F86;
        break;
    case 0x60:
        id = 0xBF86;
        break;
    case 0xC7:
        id = 0x9D86;
        break;
    case 0x00:
        id = 0x2086;
        break;
    default:
        id = 0;
        break;
    }
    return PopulateById(Adapter, id, size);
}

// Tries one set of erase commands. It puts them in FLOP and in NVM words 0x11, 0x12 and 0x4A,
// starts the commit through EECD, and then looks whether a sector was really erased. It relies on
// the caller having written 0 to bytes 0x46 and 0x1046 beforehand.
HUX_STATUS FillAndCommitShadowRam(HUX_ADAPTER_STRUCTURE* Adapter, UINT8 DeviceErase, UINT8 SectorErase,
                                  UINT32 SectorBytes, bool Burst) {
    // Chip erase goes in bits 7:0, sector erase in bits 15:8, the 4096-byte sector flag in bit 16
    // and burst in bit 18. Opcodes 0xC7 and 0xD7 with 4096-byte sectors and burst give 0x5D7C7;
    // 0x00 and 0xDB with 256-byte sectors and burst give 0x4DB00.
    const UINT32 flop = DeviceErase | static_cast<UINT32>(SectorErase) << 8 | (SectorBytes == 4096 ? 1u << 16 : 0u) |
                        (Burst ? 1u << 18 : 0u);
    (void)HuxWriteMacRegister32(Adapter, kFlop, flop);
    (void)HuxWriteEeprom16(Adapter, 0x11, static_cast<UINT16>(SectorErase << 8));
    (void)HuxWriteEeprom16(Adapter, 0x12, SectorBytes == 4096 ? 0x7E14 : 0x7E10);
    (void)HuxWriteEeprom16(Adapter, 0x4A, static_cast<UINT16>((Burst ? 1u : 0u) << 5 | DeviceErase << 8));
    (void)HuxWriteMacRegister32(Adapter, kEecd, _HuxReadMacReg(Adapter, kEecd) | 0x80000u);
    // A fixed wait: no completion bit is polled, so the bytes read next are the sole evidence of
    // what the commit did.
    HuxDelayMilliseconds(200);
    // Both start at 0, the value of a byte that was not erased, so a read that stores nothing
    // counts as a failed trial.
    UINT8 first = 0;
    UINT8 second = 0;
    (void)HuxReadFlash8(Adapter, 0x46, &first);
    (void)HuxReadFlash8(Adapter, 0x1046, &second);
    // The bytes lie at the same offset in two neighbouring 4 KB blocks. Either one reading 0xFF is
    // enough, because a 0 can only have become 0xFF through an erase.
    return first == 0xFF || second == 0xFF ? HUX_SUCCESS : HUX_FLASH_ID_UNKNOWN;
}

// Finds the command set by experiment: two marker bytes are programmed to 0, the NVM words are
// filled from the template, and each trial commits with other opcodes until a marker comes back
// erased. This overwrites the NVM contents, which is why _HuxOmbrelMapAndIdFlash comes here just
// when the NVM is not valid.
HUX_STATUS GetMorventFlashIdAndSize(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(0x10200, "Entering _HuxOmbrelGetMorventFlashIdAndSize - using protected flash trial and "
                                 "error mechanism to detect the flash\n");
    // The trials tell which commands work and say nothing of capacity, so 1 MB is assumed for
    // whichever chip is found.
    constexpr UINT32 kSize = 0x100000;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(4096));
    if (buffer == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    // The template covers the first 160 bytes; the other 3936 stay at 0xFF, the erased state of
    // flash.
    std::fill(buffer, buffer + 4096, 0xFF);
    // Words are laid down low byte first, so 0x0B30 becomes 0x30, 0x0B. The loop that writes the
    // NVM puts them together again in the same order.
    for (size_t w = 0; w < kMorventTemplate.size(); ++w) {
        buffer[2 * w] = static_cast<UINT8>(kMorventTemplate[w]);
        buffer[2 * w + 1] = static_cast<UINT8>(kMorventTemplate[w] >> 8);
    }
    (void)HuxWriteMacRegister32(Adapter, kEecd, _HuxReadMacReg(Adapter, kEecd) & ~0x100000u);
    // The markers are written directly to the flash, so writes have to be enabled around them.
    // They are switched off again before the NVM words and the trials.
    FlashWritesThroughEecd(Adapter, true);
    (void)HuxWriteFlash8(Adapter, 0x46, 0);
    // Gives the first byte time to be programmed before the second is sent, as no status is read
    // between them.
    HuxDelayMilliseconds(100);
    (void)HuxWriteFlash8(Adapter, 0x1046, 0);
    FlashWritesThroughEecd(Adapter, false);
    HuxDelayMilliseconds(100);
    // 2048 words are the whole 4096-byte buffer, so the 0xFF padding is written as well as the
    // template.
    for (UINT32 w = 0; w < 2048; ++w)
        (void)HuxWriteEeprom16(Adapter, w, static_cast<UINT16>(buffer[2 * w] | buffer[2 * w + 1] << 8));

    // One guess at the command set, together with the chip id that is recorded if the guess proves
    // right.
    struct Trial {
        UINT8 device_erase;
        UINT8 sector_erase;
        UINT32 sector_bytes;
        bool burst;
        UINT16 id;
    };
    constexpr Trial kTrials[] = {
        {0x60, 0x20, 4096, false, 0xBF86}, {0xC7, 0xD7, 4096, true, 0x9D86}, {0x00, 0xDB, 256, true, 0x2086}};
    HUX_STATUS status = HUX_FLASH_ID_UNKNOWN;
    UINT16 id = 0;
    // The first trial that erases a marker wins. The markers need no rewriting between trials,
    // because a failed trial is by definition one after which neither of them read 0xFF.
    for (const Trial& trial : kTrials) {
        status =
            FillAndCommitShadowRam(Adapter, trial.device_erase, trial.sector_erase, trial.sector_bytes, trial.burst);
        if (status == 0) {
            id = trial.id;
            break;
        }
    }
    // Id 0 means that no trial succeeded; status then holds the last trial's HUX_FLASH_ID_UNKNOWN.
    // The chip row is left alone on this path.
    if (id == 0) {
        Adapter->FlashInfo.FlashId = 0xFFFF;
        Adapter->FlashInfo.ActualFlashSize = 0;
        HUX_FREE(buffer);
        return status;
    }
    (void)PopulateById(Adapter, id, kSize);
    HUX_FREE(buffer);
    return HUX_SUCCESS;
}

// ---- the secured flash of the on-die-NVM part ------------------------------------------------

HUX_STATUS JornakGetSecuredFlashId(HUX_ADAPTER_STRUCTURE* Adapter) {
    // A secured flash is not asked for its id over the serial lines. The fixed id 0xFAFA stands
    // for it, and the table row found under that id supplies the commands.
    UINT16 id = 0xFAFA;
    const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
    UINT32 size = 0;
    if (_HuxGetFlashChipInformationById(&id, &row)) {
        size = row->FlashSize;
        // A row with size 0 leaves the size to the hardware: FLA bits 19:17 shift 64 KB, so a
        // field of 5 gives 0x200000 and the range is 64 KB to 8 MB.
        if (size == 0) {
            Adapter->FlashInfo.FlashId = 0xFAFA;
            size = 0x10000u << ((_HuxReadMacReg(Adapter, kFlaJornak) >> 17) & 0x7u);
        }
    } else {
        size = row->FlashSize;
    }
    (void)_HuxSerialPopulateFlashInformation(Adapter, row, size);
    return HUX_SUCCESS;
}

} // namespace ombrel_flash

// ---- where the flash lives ----------------------------------------------------------------------

HUX_STATUS _HuxOmbrelDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    // Decides just the physical address and maps nothing. _HuxOmbrelMapAndIdFlash later takes a
    // FlashAddress of 0 to mean that there is no window, so each path that finds no flash leaves
    // it at 0.
    const UINT32 mac_type = ombrel_flash::MacType(Adapter);
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    const HUX_PHYSICAL_ADDRESS candidate = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    // On these types memory resource 1 alone does not prove a flash: resource 2 must be present
    // too, although the address still comes from resource 1.
    if ((mac_type >= 60 && mac_type <= 63) || mac_type == 31) {
        if (HuxGetMemoryResource(Device, 2, HuxIoResourceMemory) == 0) {
            info.FlashAddress = 0;
            return HUX_FLASH_DOES_NOT_EXIST;
        }
        info.FlashAddress = candidate;
        return candidate != 0 ? HUX_SUCCESS : HUX_FLASH_DOES_NOT_EXIST;
    }
    if (mac_type <= 63) {
        // MAC type 57 has its flash window in memory resource 0, the other types on this path in
        // resource 1.
        info.FlashAddress = mac_type == 57 ? HuxGetMemoryResource(Device, 0, HuxIoResourceMemory) : candidate;
        return info.FlashAddress != 0 ? HUX_SUCCESS : HUX_FLASH_DOES_NOT_EXIST;
    }
    if (mac_type >= 68) {
        const UINT32 id = _HuxReadMacReg(Adapter, ombrel_flash::kJornakFlashId);
        // All ones is what an unanswered read looks like. An id whose low byte is 0xFF, or whose
        // upper three bytes are all 0xFF, therefore counts as no chip, and the configuration
        // register is not consulted.
        if ((id & 0xFFu) == 0xFF || (id >> 8) == 0xFFFFFFu) {
            info.FlashId = 0xFFFF;
            info.FlashAddress = 0;
            return HUX_FLASH_DOES_NOT_EXIST;
        }
        // The manufacturer is in bits 15:8 and is followed by two device bytes. Manufacturer 0xBF
        // takes the second device byte, the others the first: 0x4125BF00 gives 0xBF41, while
        // 0x1540EF00 gives 0xEF40.
        const UINT32 manufacturer = (id >> 8) & 0xFFu;
        if (manufacturer == 0xBF)
            info.FlashId = static_cast<UINT16>(0xBF00u | (id >> 24));
        else
            info.FlashId = static_cast<UINT16>(manufacturer << 8 | ((id >> 16) & 0xFFu));
    }
    // MAC types 64 and up get here. They have no memory resource of their own for the flash: it
    // appears 0x20000 bytes above the start of the register window.
    const UINT32 config =
        _HuxReadMacReg(Adapter, mac_type == 64 ? ombrel_flash::kFlashConfigDravenic : ombrel_flash::kFlashConfig);
    if (config & ombrel_flash::kFlashPresentBits) {
        info.FlashAddress = Adapter->HardwarePhysicalAddress + ombrel_flash::kRegisterFlashOffset;
        return HUX_SUCCESS;
    }
    info.FlashAddress = 0;
    return HUX_FLASH_DOES_NOT_EXIST;
}

// Fills the table that the bit-banging code uses to drive the lines. The FLA register chosen here
// has to be the one that the enable and disable hooks request and release, so the MAC type 68 test
// must stay the same in all three.
void _HuxOmbrelSerialFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_SERIAL_FLASH_OFFSETS& lines = Adapter->FlashInfo.SerialFlashOffsets;
    lines = HUX_SERIAL_FLASH_OFFSETS{};
    lines._HuxEnableSerialFlashInterface = _HuxOmbrelSerialFlashEnableBitInterface;
    lines._HuxDisableSerialFlashInterface = _HuxOmbrelSerialFlashDisableBitInterface;
    const UINT32 mac_type = ombrel_flash::MacType(Adapter);
    if (mac_type == 7) {
        // MAC type 7 has its clock in register 0x18 and its data in register 0x00. The last number
        // of the data entry is the bit position of the mask before it: 0x40000 is bit 18, as 0x8
        // is bit 3 in the FLA case.
        lines.FlashClockRegister = {0x18, 0x40, 0x80};
        lines.FlashDataRegister = {0x00, 0x80000, 0x40000, 18};
    } else {
        const UINT32 fla = mac_type == 68 ? ombrel_flash::kFlaJornak : ombrel_flash::kFla;
        lines.FlashClockRegister = {fla, 0x1, 0x2};
        lines.FlashDataRegister = {fla, 0x4, 0x8, 3};
    }
}

void _HuxOmbrelFlswFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_FLSW_FLASH_OFFSETS& flsw = Adapter->FlashInfo.FlswFlashOffsets;
    // The offsets are cleared first, so that types other than 68 end up with 0 and not with
    // whatever the record held before.
    flsw.FlashFlswCtlRegister.RegisterOffset = 0;
    flsw.FlashFlswDataRegister.RegisterOffset = 0;
    flsw.FlashFlswCntRegister.RegisterOffset = 0;
    if (ombrel_flash::MacType(Adapter) == 68) {
        flsw.FlashFlswCtlRegister.RegisterOffset = 0x12048;
        flsw.FlashFlswDataRegister.RegisterOffset = 0x1204C;
        flsw.FlashFlswCntRegister.RegisterOffset = 0x12050;
    }
}

// Depends on the shared code's nvm.type as well as on the MAC type, so the answer is meaningful
// only after that code has set up its NVM parameters.
BOOLEAN _HuxOmbrelIsMorventOnboardNvmFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    const UINT32 mac_type = ombrel_flash::MacType(Adapter);
    return (mac_type == 30 || mac_type == 31) && _HuxOmbrelHw(Adapter)->nvm.type == tarsk_nvm_flash_hw ? TRUE : FALSE;
}

// Two different tests. The on-board NVM flash is judged by EECD bit 8 with no checksum; the rest
// compute the checksum and compare it with the one stored in word 0x3F. A checksum that cannot be
// computed counts as invalid.
BOOLEAN _HuxOmbrelIsEepromValid(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (_HuxOmbrelIsMorventOnboardNvmFlash(Adapter))
        return (_HuxReadMacReg(Adapter, ombrel_flash::kEecd) & 0x100u) ? TRUE : FALSE;
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Validating EEPROM checksum\n");
    UINT16 checksum = 0;
    UINT16 stored = 0;
    if (_HuxOmbrelCalculateEepromChecksum(Adapter, &checksum) != 0)
        return FALSE;
    (void)HuxReadEeprom16(Adapter, 0x3F, &stored);
    return stored == checksum ? TRUE : FALSE;
}

// ---- mapping and identification ----------------------------------------------------------

HUX_STATUS _HuxOmbrelSetFlashOpcodesInRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Takes the erase opcodes from the copied chip row, so the row has to be filled first. MAC
    // types 60 and up get the two opcodes alone: 0xC7 and 0x20 give 0x20C7. Types that match
    // neither branch get no write.
    HuxMaskedDebugPrint(0x90200, "Entering _HuxOmbrelSetFlashOpcodesInRegisterSet - programming FLOP register\n");
    const UINT32 mac_type = ombrel_flash::MacType(Adapter);
    const HUX_FLASH_CHIP_INFORMATION& chip = Adapter->FlashInfo.FlashChipInfo;
    UINT32 value = 0;
    if (mac_type >= 60) {
        value = chip.ChipErase | static_cast<UINT32>(chip.SmallSectorErase) << 8;
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kFlop, value);
    } else if (mac_type == 30 || mac_type == 31) {
        // MAC types 30 and 31 also need the sector size in bit 16 and burst in bit 18. Burst is
        // withheld from manufacturer 0xBF, in line with the trial table. Opcodes 0xC7 and 0x20
        // with 4096-byte sectors and another manufacturer give 0x520C7.
        value = chip.ChipErase | static_cast<UINT32>(chip.SmallSectorErase) << 8 |
                (chip.SmallSectorSize == 4096 ? 1u << 16 : 0u) | ((chip.FlashId >> 8) != 0xBF ? 1u << 18 : 0u);
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kFlop, value);
    }
    HuxMaskedDebugPrint(ombrel_flash::kTrace, "Wrote 0x%08X to FLOP offset 0x%08X register\n", value,
                        ombrel_flash::kFlop);
    return HUX_SUCCESS;
}

// Called at the start of nearly every flash access here, so the tests at the top make repeated
// calls cheap. The full path maps a short window, identifies the chip, unmaps, caps the size by
// the configuration and maps again with the final length. FlashAddress must have been set by
// _HuxOmbrelDetectFlash.
HUX_STATUS _HuxOmbrelMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    const UINT32 mac_type = ombrel_flash::MacType(Adapter);
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    HuxMaskedDebugPrint(0x10200, "Entering HuxOmbrelMapAndIdFlash, MacType: %x\n", mac_type);
    if (mac_type == 67 || (Adapter->InitFlags & HUX_INIT_FLASH) == 0) {
        ombrel_flash::ClearFlash(Adapter);
        return HUX_FLASH_DOES_NOT_EXIST;
    }
    // MAC type 68 is left unmapped at the end of this function, so the mapped pointer cannot show
    // that the work is done. A nonzero UsableFlashSize does so instead.
    if (mac_type == 68 && HuxGetFlashProgrammingMode(Adapter) != HUX_NO_FLASH_DETECTED && info.UsableFlashSize != 0)
        return HUX_SUCCESS;
    if (info.MappedFlashAddress != nullptr)
        return HUX_SUCCESS;
    // No flash on this type is a normal state and not an error: the record is cleared and the call
    // succeeds, leaving the callers to see id 0xFFFF and size 0.
    if (mac_type == 68 && HuxGetFlashProgrammingMode(Adapter) == HUX_NO_FLASH_DETECTED) {
        ombrel_flash::ClearFlash(Adapter);
        return HUX_SUCCESS;
    }
    // The NVM is not in a flash here, so there is nothing to identify. Id 0 makes
    // _HuxOmbrelGetFlashAddress report that no flash exists.
    if ((mac_type == 30 || mac_type == 31) && !_HuxOmbrelIsMorventOnboardNvmFlash(Adapter)) {
        info.ActualFlashSize = 0;
        info.FlashId = 0;
        info.UsableFlashSize = 0;
        return HUX_SUCCESS;
    }
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    const auto address_high = static_cast<UINT32>(info.FlashAddress >> 32);
    const auto address_low = static_cast<UINT32>(info.FlashAddress);
    if (mac_type >= 50 && mac_type <= 57 && !hw->mac.is_fpga) {
        // The chipset's flash controller: its registers stay mapped for the
        // adapter's life.
        HuxMaskedDebugPrint(ombrel_flash::kTrace, "Flash Address: %08X'%08X\n", address_high, address_low);
        if (info.FlashAddress == 0)
            return HUX_FLASH_DOES_NOT_EXIST;
        HuxMaskedDebugPrint(ombrel_flash::kTrace, "Mapping DORNEL8 Flash Controller\n");
        const HUX_STATUS mapped = ombrel_flash::MapWindow(Adapter, OMBREL_CHIPSET_FLASH_WINDOW_SIZE);
        if (mapped != 0)
            return mapped;
        // The shared code keeps its own pointer to the controller registers, and the register read
        // below goes through it, so it must be set first. The window is not unmapped on this path,
        // and the non-null pointer ends later calls early.
        hw->flash_address = static_cast<UINT8*>(info.MappedFlashAddress);
        HuxMaskedDebugPrint(ombrel_flash::kTrace, "DORNEL8 Flash Controller Registers Mapped to: %8.8x",
                            static_cast<UINT32>(reinterpret_cast<UINTN>(info.MappedFlashAddress)));
        HuxMaskedDebugPrint(ombrel_flash::kTrace, "Reading flash size from DORNEL8 flash controller register 0\n");
        const UINT32 region = _HuxTarskReadDornel8Reg(Adapter, hw->flash_address, 0);
        // Bits 12:0 are the first and bits 28:16 the last 4 KB block of the region. The last block
        // belongs to it, hence the extra 4096: 0x007F0000 gives 0x7F000 + 0x1000 = 0x80000.
        const UINT32 size = (((region >> 16) & 0x1FFFu) - (region & 0x1FFFu)) * 4096u + 4096u;
        HuxMaskedDebugPrint(ombrel_flash::kTrace, "Flash Size = 0x%08x\n", size);
        // The chip itself is not asked behind the controller, so a fixed id stands for it and the
        // chip row is marked as holding none.
        info.FlashId = 0xA086;
        info.FlashWritePercentage = 0;
        info.FlashChipInfo.FlashId = 0xFFFF;
        info.ActualFlashSize = size;
        info.UsableFlashSize = size;
        return HUX_SUCCESS;
    }

    HuxMaskedDebugPrint(ombrel_flash::kTrace, "Flash Address: %08X'%08X\n", address_high, address_low);
    const bool window = info.FlashAddress != 0;
    bool mapped = false;
    HUX_STATUS status = HUX_SUCCESS;
    // A protected flash on MAC types 68 and up gets the fixed secured id; everything else is asked
    // over the serial lines.
    auto identify_serial = [&]() {
        if (mac_type >= 68 && HuxGetFlashProgrammingMode(Adapter) == HUX_PROTECTED_FLASH_MODE)
            return ombrel_flash::JornakGetSecuredFlashId(Adapter);
        return _HuxSerialGetFlashInformation(Adapter);
    };
    bool parallel = false;
    if (window) {
        // Mapped with the identification length; a window that cannot be
        // mapped is identified over the serial lines all the same.
        mapped = ombrel_flash::MapWindow(Adapter, ombrel_flash::kIdentificationWindow) == 0;
        // The window accesses are bounded by this size, so it has to hold the mapped length while
        // the chip is being asked. It is a temporary value that the end of the function replaces.
        info.UsableFlashSize = ombrel_flash::kIdentificationWindow;
        if (mac_type <= 10 && mac_type != 7) {
            // Parallel parts: no chip row is copied.
            parallel = true;
            // The result of the identification is dropped. What counts is the size: a size of 0
            // leads to the "cannot detect" exit further down.
            UINT32 size = 0;
            UINT16 id = 0;
            (void)_HuxGetFlashIdAndSize(Adapter, &size, &id);
            info.FlashChipInfo.FlashSize = size;
            HuxMaskedDebugPrint(ombrel_flash::kTrace, "Flash ID: %04X Size: %08X\n", id, size);
            if (mapped)
                ombrel_flash::UnmapWindow(Adapter, ombrel_flash::kIdentificationWindow);
            info.ActualFlashSize = size;
            info.FlashId = id;
        } else {
            status = identify_serial();
        }
    } else {
        // MAC type 68 can reach its flash without a window, so it alone is still identified when
        // the address is 0.
        if (mac_type != 68)
            return HUX_FLASH_DOES_NOT_EXIST;
        status = identify_serial();
    }
    if (!parallel) {
        UINT32 size = info.ActualFlashSize;
        UINT16 id = info.FlashId;
        // MAC type 40 may carry a chip that does not answer the serial commands, so the older
        // identification gets a second chance and its status replaces the failed one.
        if (mac_type == 40 && status != 0) {
            status = _HuxGetFlashIdAndSize(Adapter, &size, &id);
            info.ActualFlashSize = size;
            info.FlashId = id;
        }
        // The opcodes come from the row that the identification just copied, so they are
        // programmed only after it succeeded; otherwise FLOP would get the opcodes of a stale or
        // empty row.
        if (status == 0 && mac_type >= 60)
            (void)_HuxOmbrelSetFlashOpcodesInRegisterSet(Adapter);
        if (mac_type == 30 || mac_type == 31) {
            // The serial identification failed, and EECD bit 25 decides what may be done about it.
            // Set, the flash may be unprotected and probed; clear, it is shared and protected, and
            // nothing is written to it to identify it.
            if (status != 0) {
                if (_HuxReadMacReg(Adapter, ombrel_flash::kEecd) & 0x2000000u) {
                    info.FlashChipInfo.NeedsUnprotect = 1;
                    HuxUnprotectFlash(Adapter);
                    // A valid NVM has already configured the size and opcodes, so reading the
                    // registers is enough. The destructive trial is kept for an NVM with nothing
                    // worth saving.
                    if (_HuxOmbrelIsEepromValid(Adapter))
                        (void)ombrel_flash::GetConfiguredMorventFlashIdAndSize(Adapter);
                    else
                        (void)ombrel_flash::GetMorventFlashIdAndSize(Adapter);
                } else {
                    info.FlashId = 0x8086;
                    info.ActualFlashSize = 0x80000;
                    info.UsableFlashSize = 0;
                    info.SerialFlash = 0;
                    HuxMaskedDebugPrint(ombrel_flash::kTrace,
                                        "Shared and protected flash. Reading configuration data from "
                                        "register set\n");
                    (void)ombrel_flash::SetSerialCommandsFromRegisterSet(Adapter);
                    // The register set gave the commands' chip row; the
                    // flash stays the shared one, not reached serially.
                    info.FlashId = 0x8086;
                    info.ActualFlashSize = 0x80000;
                    info.SerialFlash = 0;
                    UINT32 words = 0;
                    (void)HuxGetEepromSize(Adapter, &words);
                    HuxMaskedDebugPrint(ombrel_flash::kTrace, "Validating and correcting EEPROM checksum\n");
                    (void)tarsk_validate_nvm_checksum(hw);
                }
            } else if (!_HuxOmbrelIsEepromValid(Adapter)) {
                (void)_HuxOmbrelSetFlashOpcodesInRegisterSet(Adapter);
            }
        }
        // Read again because the branches above, and the functions they call, store their results
        // in the record and not in these locals.
        size = info.ActualFlashSize;
        id = info.FlashId;
        info.FlashChipInfo.FlashSize = size;
        if (window) {
            HuxMaskedDebugPrint(ombrel_flash::kTrace, "Flash ID: %04X Size: %08X\n", id, size);
            if (mapped)
                ombrel_flash::UnmapWindow(Adapter, ombrel_flash::kIdentificationWindow);
        }
    }

    // The cap by the configured size, and the final mapping.
    UINT32 size = info.ActualFlashSize;
    const UINT16 id = info.FlashId;
    // Starts at the detected size, so MAC types 30 and 31, which match neither branch, are not
    // capped. Types up to 63 take the configured size from the NVM, types from 64 up from the
    // configuration register.
    UINT32 configured = size;
    if (mac_type <= 63 && mac_type != 30 && mac_type != 31)
        configured = _HuxOmbrelGetEepromFlashSize(Adapter);
    else if (mac_type >= 64)
        configured = ombrel_flash::RegisterConfiguredSize(Adapter);
    info.ActualFlashSize = size;
    // The configuration can lower the size but not raise it. A chip of 0x200000 configured as
    // 0x80000 keeps ActualFlashSize at 0x200000, while the mapping and UsableFlashSize use
    // 0x80000.
    if (configured < size) {
        HuxMaskedDebugPrint(ombrel_flash::kTrace,
                            "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                            static_cast<int>(configured));
        size = configured;
    }
    if (size == 0) {
        // Nothing usable either: the identification's window length must not
        // stay behind as a flash size.
        info.ActualFlashSize = 0;
        // With the address cleared too, a later call finds no window and ends early on types other
        // than 68, until the address is detected again.
        info.UsableFlashSize = 0;
        info.FlashAddress = 0;
        info.FlashId = 0;
        info.MappedFlashAddress = nullptr;
        HuxMaskedDebugPrint(0x4000, "_HuxOmbrelMapAndIdFlash: Cannot detect flash size (it is 0!)\n");
        return HUX_FLASH_DOES_NOT_EXIST;
    }
    // A failure here is not returned. It shows as a null MappedFlashAddress, which
    // _HuxOmbrelGetFlashAddress checks.
    if (window)
        (void)ombrel_flash::MapWindow(Adapter, size);
    info.FlashId = id;
    info.FlashWritePercentage = 0;
    info.UsableFlashSize = size;
    // The first read on MAC type 64 is spent here and its value only traced, so that no caller
    // depends on it. It has to follow the setting of UsableFlashSize, which bounds the window
    // accesses.
    if (mac_type == 64 && info.MappedFlashAddress != nullptr) {
        UINT8 first = 0;
        const HUX_STATUS read = HuxReadFlash8(Adapter, 0, &first);
        HuxMaskedDebugPrint(ombrel_flash::kTrace, "Workaround for first FLASH read: value 0x%02X (0x%08x)\n", first,
                            read);
    }
    // MAC type 68 gets its own flash functions and does not keep the window. The cap is undone for
    // it: UsableFlashSize goes back to the physical size, and being nonzero it also marks the
    // identification as done.
    if (mac_type == 68) {
        _HuxJornakInitFlashFunctions(Adapter);
        if (info.MappedFlashAddress != nullptr)
            ombrel_flash::UnmapWindow(Adapter, size);
        info.UsableFlashSize = info.ActualFlashSize;
    }
    return HUX_SUCCESS;
}

// ---- the flash slots ---------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                     HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    // The identification's status is ignored and the record judged instead, since some paths
    // succeed without leaving a usable window. MAC type 68 finishes identification unmapped and so
    // has no address to give. PhysicalAddress is optional.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (VirtualAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    const HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    if (info.FlashId == 0 || info.FlashAddress == 0 || info.MappedFlashAddress == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    *VirtualAddress = info.MappedFlashAddress;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = info.FlashAddress;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    // The size is stored before the id is looked up, so a caller gets it even when the status says
    // that the chip is unknown. The id and structure queries below work the same way.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    *Size = Handle->FlashInfo.UsableFlashSize;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxOmbrelGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ChipId == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    *ChipId = Handle->FlashInfo.FlashId;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxOmbrelGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (FlashInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    *FlashInfo = Handle->FlashInfo;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

UINT32 _HuxOmbrelGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle) {
    // With an NVM that cannot be relied on, the smallest size, 64 KB, is reported. For the types
    // that are capped from the NVM this limits the usable flash to 64 KB until the NVM is valid.
    if (!_HuxOmbrelIsEepromValid(Handle))
        return 0x10000;
    const UINT32 mac_type = ombrel_flash::MacType(Handle);
    UINT16 word = 0;
    UINT32 field = 0;
    if (mac_type == 65) {
        (void)HuxReadEeprom16(Handle, 0x28, &word);
        field = (word >> 1) & 0x7u;
    } else if (mac_type > 67) {
        (void)HuxReadEeprom16(Handle, 0x11, &word);
        field = word & 0x7u;
        // On these types codes 0 to 2 all mean 64 KB; from 3 upward the code is used as the shift,
        // so 3 gives 0x80000.
        if (field <= 2)
            field = 0;
    } else {
        (void)HuxReadEeprom16(Handle, 0x0F, &word);
        // MAC types up to 19 have a two-bit code in bits 10:9, the later ones three bits in 10:8.
        // A word of 0x0400 is code 2, 0x40000 bytes, on the former and code 4, 0x100000 bytes, on
        // the latter.
        field = mac_type <= 19 ? (word >> 9) & 0x3u : (word >> 8) & 0x7u;
    }
    UINT32 size = 0x10000u << field;
    if (mac_type <= 63)
        return size;
    // From MAC type 64 up a separate flag tells whether the whole size counts. Without it 128 KB
    // are taken off sizes of 256 KB and more, the same rule as in RegisterConfiguredSize but with
    // the flag read from the NVM.
    bool full = false;
    if (mac_type == 64) {
        (void)HuxReadEeprom16(Handle, 0x0F, &word);
        full = (word & 0x20u) != 0;
    } else {
        (void)HuxReadEeprom16(Handle, 0x28, &word);
        full = (word & 0x1u) != 0;
    }
    if (!full && size > 0x3FFFF)
        size -= 0x20000;
    return size;
}

// ---- the bit-banged interface and register-driven controls -------------------------------

void _HuxOmbrelSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The lines are given their idle levels before the control bits are changed, so that the chip
    // does not see a stray select or clock edge when they take effect. Bit 4 of register 0x18 is
    // set last, in a write of its own.
    if (ombrel_flash::MacType(Adapter) == 7) {
        _HuxSerialFlashSetCS(Adapter, 1);
        _HuxSerialFlashSetSI(Adapter, 0);
        _HuxSerialFlashLowerClock(Adapter);
        UINT32 ctrl = _HuxReadMacReg(Adapter, ombrel_flash::kCtrl);
        UINT32 ctrl_ext = _HuxReadMacReg(Adapter, ombrel_flash::kCtrlExt);
        ctrl = (ctrl & ~(1u << 22)) | 1u << 23;
        ctrl_ext |= 1u << 10 | 1u << 11;
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kCtrl, ctrl);
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kCtrlExt, ctrl_ext);
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kCtrlExt,
                                    _HuxReadMacReg(Adapter, ombrel_flash::kCtrlExt) | 1u << 4);
        return;
    }
    // Elsewhere the interface is shared: bit 4 of FLA requests it and bit 5 shows the grant.
    const UINT32 fla = ombrel_flash::MacType(Adapter) == 68 ? ombrel_flash::kFlaJornak : ombrel_flash::kFla;
    (void)HuxWriteMacRegister32(Adapter, fla, _HuxReadMacReg(Adapter, fla) | 0x10u);
    // A grant that does not come is not reported: the transaction itself
    // then fails.
    for (UINT32 poll = 0; poll < 10000; ++poll) {
        // The wait comes before the test, so even an immediate grant costs 100 microseconds. 10000
        // polls give up after about a second.
        const UINT32 value = _HuxReadMacReg(Adapter, fla);
        HuxDelayMicroseconds(100);
        if (value & 0x20u)
            break;
    }
    // The lines are touched after the request and not before, because they sit in the same shared
    // register and belong to the requester only once it is granted.
    _HuxSerialFlashSetCS(Adapter, 1);
    _HuxSerialFlashSetSI(Adapter, 0);
    _HuxSerialFlashLowerClock(Adapter);
}

void _HuxOmbrelSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Undoes the enabling roughly in reverse: idle levels first, then bit 4 of register 0x18, and
    // the remaining control bits after it.
    if (ombrel_flash::MacType(Adapter) == 7) {
        _HuxSerialFlashSetCS(Adapter, 1);
        _HuxSerialFlashSetSI(Adapter, 0);
        _HuxSerialFlashLowerClock(Adapter);
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kCtrlExt,
                                    _HuxReadMacReg(Adapter, ombrel_flash::kCtrlExt) & ~(1u << 4));
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kCtrl,
                                    _HuxReadMacReg(Adapter, ombrel_flash::kCtrl) & ~(1u << 23));
        (void)HuxWriteMacRegister32(Adapter, ombrel_flash::kCtrlExt,
                                    _HuxReadMacReg(Adapter, ombrel_flash::kCtrlExt) & ~(1u << 10 | 1u << 11));
        return;
    }
    // Dropping the request hands the interface back. Leaving this out after an enable would keep
    // the request standing.
    const UINT32 fla = ombrel_flash::MacType(Adapter) == 68 ? ombrel_flash::kFlaJornak : ombrel_flash::kFla;
    (void)HuxWriteMacRegister32(Adapter, fla, _HuxReadMacReg(Adapter, fla) & ~0x10u);
}

// Flash writes through EECD bits 5:4: 10b enables them, 01b disables them.
HUX_STATUS _HuxOmbrelEnableFlashWrites(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    ombrel_flash::FlashWritesThroughEecd(Handle, true);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelDisableFlashWrites(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    ombrel_flash::FlashWritesThroughEecd(Handle, false);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelRegisterSetEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // EECD bits 5:4 are set to 00b for the erase, neither the enabled nor the disabled value used
    // for writes. The saved value is restored on success and on timeout alike, so the earlier
    // write setting survives.
    const UINT32 saved = _HuxReadMacReg(Handle, ombrel_flash::kEecd);
    (void)HuxWriteMacRegister32(Handle, ombrel_flash::kEecd, saved & ~0x30u);
    (void)HuxWriteMacRegister32(Handle, ombrel_flash::kFla, 0x80000000u);
    // Bit 31 started the erase and bit 30 shows it as busy. The limit of 100000 polls at 1 ms each
    // allows about 100 seconds for a whole chip.
    for (UINT32 poll = 0; poll < 100000; ++poll) {
        if ((_HuxReadMacReg(Handle, ombrel_flash::kFla) & 0x40000000u) == 0) {
            (void)HuxWriteMacRegister32(Handle, ombrel_flash::kEecd, saved);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(1);
    }
    HuxMaskedDebugPrint(0x80000, "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
    (void)HuxWriteMacRegister32(Handle, ombrel_flash::kEecd, saved);
    return HUX_FLASH_WRITE_FAILED;
}

// ---- the flash that also holds the NVM (MAC types 30 and 31) ----------------------------------------

namespace ombrel_flash {

// The same EECD bit that _HuxOmbrelMapAndIdFlash tests before it unprotects and probes the flash.
constexpr UINT32 kEecdUnprotected = 0x2000000u;
constexpr UINT32 kFlaErase = 0x80000000u;
constexpr UINT32 kNvmArea = 8192; // the flash bytes that hold the NVM
constexpr UINT32 kRegisterEraseWaitMs = 3000;

} // namespace ombrel_flash

// The mapping call comes first because the choice of method rests on FlashId, which it fills in.
// Id 0x8086, set there for a shared flash, is refused; 0x2086 and other ids go to the serial
// erase.
HUX_STATUS _HuxOmbrelMorventEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    const UINT32 eecd = _HuxReadMacReg(Handle, ombrel_flash::kEecd);
    const UINT16 id = Handle->FlashInfo.FlashId;
    // A flash the firmware shares and protects may not be erased.
    if (id == 0x8086 || (eecd & ombrel_flash::kEecdUnprotected) == 0)
        return HUX_FLASH_WRITE_FAILED;
    if (id == 0x1F86 || id == 0x9D86 || id == 0xBF86) {
        // These parts erase through the register: a fixed wait, no status.
        (void)HuxWriteMacRegister32(Handle, ombrel_flash::kEecd, eecd & ~0x30u);
        (void)HuxWriteMacRegister32(Handle, ombrel_flash::kFla,
                                    _HuxReadMacReg(Handle, ombrel_flash::kFla) | ombrel_flash::kFlaErase);
        // Bits 5:4 of EECD stay at 00b through the wait. They are moved to 01b only afterwards, so
        // that the erase is not disturbed while it may still be running.
        HuxDelayMilliseconds(ombrel_flash::kRegisterEraseWaitMs);
        (void)_HuxOmbrelDisableFlashWrites(Handle);
        return HUX_SUCCESS;
    }
    return _HuxSerialEraseFlashImage(Handle);
}

// Erases from byte 8192 to the end of the physical chip: with 0x80000 bytes that is a start of
// 0x2000 and a length of 0x7E000.
HUX_STATUS _HuxOmbrelSollimarEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_FLASH_INFORMATION info = {};
    (void)HuxGetFlashInfoStructure(Handle, &info);
    // The NVM in the first bytes survives; without anything after it there
    // is nothing to erase.
    if (info.ActualFlashSize <= ombrel_flash::kNvmArea)
        return HUX_FLASH_DOES_NOT_EXIST;
    return HuxEraseFlashSectorRange(Handle, ombrel_flash::kNvmArea, info.ActualFlashSize - ombrel_flash::kNvmArea);
}

// The image goes behind the NVM, but the generic writer gets one buffer that starts at byte 0. The
// NVM bytes are therefore read first and placed in front of the image. A flash of 0x80000 bytes
// takes an image of at most 0x7E000.
HUX_STATUS _HuxOmbrelSollimarWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                             HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_FLASH_INFORMATION info = {};
    (void)HuxGetFlashInfoStructure(Handle, &info);
    // The sum is made in 64 bits: an ImageSize of 0xFFFFF000 would wrap to 0x1000 in 32 bits and
    // pass. Once the test has passed, total below fits in 32 bits, since it is no larger than
    // ActualFlashSize.
    if (Image == nullptr || static_cast<UINT64>(ImageSize) + ombrel_flash::kNvmArea > info.ActualFlashSize)
        return HUX_FLASH_IMAGE_BAD;
    const UINT32 total = ImageSize + ombrel_flash::kNvmArea;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(total));
    if (buffer == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    // The NVM area is written back as it is; a byte of it that cannot be
    // read ends the write before anything is erased or written, so that the
    // NVM is never overwritten with what was not read.
    for (UINT32 i = 0; i < ombrel_flash::kNvmArea; ++i) {
        const HUX_STATUS status = HuxReadFlash8(Handle, i, &buffer[i]);
        if (status != 0) {
            HUX_FREE(buffer);
            return status;
        }
    }
    // From here the buffer is an exact picture of the flash from byte 0, so the NVM is rewritten
    // with its own contents.
    std::copy(Image, Image + ImageSize, buffer + ombrel_flash::kNvmArea);
    const HUX_STATUS status = HuxGenericWriteFlashImage(Handle, buffer, total, Callback);
    HUX_FREE(buffer);
    return status;
}

// ---- the I/O-port window and the programming mode ------------------------------------------------

namespace ombrel_flash {

// The flash through the I/O BAR: the byte address (above 0x80000) to the
// address port, the data through the data port's byte lanes. Without an
// I/O BAR (port base 0) no port is driven (the ports from 0 are the PC's
// legacy DMA controller): the access answers the I/O failure.

// An access of `Width` bytes at `ByteIndex` lies wholly on the chip once its
// size is known (the identification itself reads before it is); the end is
// computed wide, so that a large index cannot wrap round to the registers
// below 0x80000.
bool OnChip(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Width) {
    // The limit is the physical size, not the capped one, and the last byte may touch it: on
    // 0x80000 bytes, four bytes at 0x7FFFC pass and at 0x7FFFD do not.
    const UINT32 size = Handle->FlashInfo.ActualFlashSize;
    return size == 0 || static_cast<UINT64>(ByteIndex) + Width <= size;
}

// The mapping call has to come before the range check, because it is what supplies the size. The
// handle and pointer are checked before that, as both are used afterwards.
template <typename T> HUX_STATUS IoRead(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, T* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    if (!OnChip(Handle, ByteIndex, sizeof(T)))
        return HUX_INVALID_PARAMETER;
    if (Handle->HardwareIoAddress == 0)
        return HUX_OS_IO_FAILURE;
    // The address port is at the base and the data port four bytes above it. The address has to be
    // written first, as it selects what the data port shows: byte 0x102 writes 0x80102 and is then
    // read at base + 6.
    const PORT_ADDR base = Handle->HardwareIoAddress;
    (void)HuxWritePort32(base, 0x80000u + ByteIndex);
    if constexpr (sizeof(T) == 1)
        *Value = HuxReadPort8(static_cast<PORT_ADDR>(base + 4 + (ByteIndex & 3u)));
    else if constexpr (sizeof(T) == 2)
        *Value = HuxReadPort16(static_cast<PORT_ADDR>(base + 4 + (ByteIndex & 1u)));
    else
        *Value = HuxReadPort32(static_cast<PORT_ADDR>(base + 4));
    return HUX_SUCCESS;
}

// Mirrors IoRead with the same order of checks. It does not enable flash writes or wait for the
// chip to finish; both are left to the caller.
template <typename T> HUX_STATUS IoWrite(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, T Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    if (!OnChip(Handle, ByteIndex, sizeof(T)))
        return HUX_INVALID_PARAMETER;
    if (Handle->HardwareIoAddress == 0)
        return HUX_OS_IO_FAILURE;
    const PORT_ADDR base = Handle->HardwareIoAddress;
    (void)HuxWritePort32(base, 0x80000u + ByteIndex);
    if constexpr (sizeof(T) == 1)
        (void)HuxWritePort8(static_cast<PORT_ADDR>(base + 4 + (ByteIndex & 3u)), Value);
    else if constexpr (sizeof(T) == 2)
        (void)HuxWritePort16(static_cast<PORT_ADDR>(base + 4 + (ByteIndex & 1u)), Value);
    else
        (void)HuxWritePort32(static_cast<PORT_ADDR>(base + 4), Value);
    return HUX_SUCCESS;
}

} // namespace ombrel_flash

// The pointer's type selects the width, and with it the port access and the range checked, so
// these wrappers must keep their exact value types.
HUX_STATUS _HuxOmbrelReadFlashIo8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    return ombrel_flash::IoRead(Handle, ByteIndex, Value);
}
HUX_STATUS _HuxOmbrelReadFlashIo16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    return ombrel_flash::IoRead(Handle, ByteIndex, Value);
}
HUX_STATUS _HuxOmbrelReadFlashIo32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    return ombrel_flash::IoRead(Handle, ByteIndex, Value);
}
HUX_STATUS _HuxOmbrelWriteFlashIo8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    return ombrel_flash::IoWrite(Handle, ByteIndex, Value);
}
HUX_STATUS _HuxOmbrelWriteFlashIo16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value) {
    return ombrel_flash::IoWrite(Handle, ByteIndex, Value);
}
HUX_STATUS _HuxOmbrelWriteFlashIo32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    return ombrel_flash::IoWrite(Handle, ByteIndex, Value);
}

// The order of the tests matters: presence first, then protection, and the firmware is asked only
// about a flash that is present and not protected.
HUX_FLASH_MODE _HuxJornakGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle) {
    if ((_HuxReadMacReg(Handle, ombrel_flash::kEecd) & 0x80000u) == 0)
        return HUX_NO_FLASH_DETECTED;
    if (_HuxReadMacReg(Handle, ombrel_flash::kFlaJornak) & 0x40u)
        return HUX_PROTECTED_FLASH_MODE;
    // Starts as invalid, so a status query that stores nothing leads to the blank mode and not to
    // the unprotected one.
    HUX_FIRMWARE_STATUS firmware = HUX_FIRMWARE_INVALID;
    (void)HuxGetFirmwareStatus(Handle, &firmware);
    return firmware == HUX_FIRMWARE_VALID ? HUX_UNPROTECTED_FLASH_MODE : HUX_BLANK_FLASH_MODE;
}
