// The flash behind a 10-gigabit controller: its window (found at opening),
// the chip's identity and usable size, the line map the serial-flash engine
// drives, the erase opcodes, write enable and disable, the third
// generation's erase through the flash access register, and the flash
// ownership of the third generation on; from the fourth generation on the
// flash programming mode, the chip's identity asked of the firmware, and the
// switch of the flash slots to firmware commands.
#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "quorin_api.h"
#include "quorin_nvm_i.h"
#include "quorin_osdep.h"
#include "quorin_sem.h"

using namespace hux_quorin;

namespace quorin_flash_file {

constexpr UINT32 kFlashMask = 0x80000;
constexpr UINT32 kFlashInitMask = 0x80200;
constexpr UINT32 kFirstMapBytes = 0x5555;
constexpr UINT32 kFlopRegister = 0x1013C;
constexpr UINT32 kFlashWindowGen2 = 0x110F4;
constexpr UINT32 kFlashWindowGen4 = 0x11048;

// FLA bits.
constexpr UINT32 kFlaClock = 0x1;
constexpr UINT32 kFlaChipSelect = 0x2;
constexpr UINT32 kFlaDataIn = 0x4;
constexpr UINT32 kFlaDataOut = 0x8;
constexpr UINT32 kFlaRequest = 0x10;
constexpr UINT32 kFlaGrant = 0x20;
constexpr UINT32 kFlaBusy = 0x40000000;
constexpr UINT32 kFlaSectorShift = 20;
constexpr UINT32 kFlaSectorField = 0x1FFu << kFlaSectorShift;
constexpr UINT32 kFlaSectorErase = 0x20000000;
constexpr UINT32 kFlaDeviceErase = 0x80000000;
constexpr UINT32 kSectorLimit = 512;
constexpr UINT32 kSectorBytes = 4096;
constexpr UINT32 kErasePolls = 100000;

constexpr UINT32 kFlaSecure = 0x40;
constexpr UINT32 kEecFlashPresent = 0x100;
constexpr UINT8 kFlashInfoCommand = 0x37;
constexpr UINT8 kJedecValid = 0x80;
constexpr UINT16 kUnknownSecuredId = 0xFAFA;

// EEC flash write-enable field (bits 4-5).
constexpr UINT32 kEecWriteField = 0x30;
constexpr UINT32 kEecWriteEnabled = 0x20;
constexpr UINT32 kEecWriteDisabled = 0x10;

constexpr UINT32 kOwnershipTries = 10;
constexpr UINT32 kOwnershipWaitMs = 800;
constexpr UINT32 kGrantPolls = 10000;

quorin_hw* Hw(HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxQuorinHw(Adapter); }
UINT32 FlashAccessRegister(HUX_ADAPTER_STRUCTURE* Adapter) { return quorin_mval(Hw(Adapter), QUORIN_MV_FLASH_ACCESS); }
UINT32 NvmControlRegister(HUX_ADAPTER_STRUCTURE* Adapter) { return quorin_mval(Hw(Adapter), QUORIN_MV_NVM_CONTROL); }

void UpdateRegister(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Offset, UINT32 Clear, UINT32 Set) {
    const UINT32 value = _HuxReadMacReg(Adapter, Offset);
    (void)HuxWriteMacRegister32(Adapter, Offset, (value & ~Clear) | Set);
}

// The chip behind the window: by the serial-flash engine's JEDEC
// identification over the FLA lines, or, where only firmware may reach the
// flash (always on the second SoC type, in protected mode from the fourth
// generation on), by the firmware's flash-information command.
HUX_STATUS IdentifyChip(HUX_ADAPTER_STRUCTURE* Adapter) {
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    if (mac == kMacRastovelSoc2 ||
        (mac > kMacPendrow && HuxGetFlashProgrammingMode(Adapter) == HUX_PROTECTED_FLASH_MODE))
        return _HuxRastovelGetSecuredFlashId(Adapter);
    return _HuxSerialGetFlashInformation(Adapter);
}

// The size the NVM's flash-size field gives, from a word whose bits 8-10
// hold the exponent over 64 KB.
UINT32 WindowFromSizeField(UINT32 Word) { return 0x10000u << ((Word >> 8) & 0x7); }

// The word that the word-6 pointer names, plus 7 (the flash-size word of
// the first generations).
UINT16 FlashSizeWord(HUX_ADAPTER_HANDLE Handle) {
    UINT16 pointer = 0;
    UINT16 word = 0;
    (void)HuxReadEeprom16(Handle, 6, &pointer);
    (void)HuxReadEeprom16(Handle, static_cast<UINT32>(pointer) + 7, &word);
    return word;
}

// The window the controller gives the flash.
UINT32 WindowSize(HUX_ADAPTER_STRUCTURE* Adapter) {
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    if (mac == kMacGesmaro) {
        if (!_HuxQuorinVerifyEepromChecksum(Adapter))
            return 0x10000;
        return WindowFromSizeField(FlashSizeWord(Adapter));
    }
    if (mac <= kMacPendrow) {
        const UINT32 r = _HuxReadMacReg(Adapter, kFlashWindowGen2);
        UINT32 window = WindowFromSizeField(r);
        if ((r & 0x2000) == 0 && window != 0x10000 && window != 0x20000)
            window -= 0x20000;
        return window;
    }
    const UINT32 r = _HuxReadMacReg(Adapter, kFlashWindowGen4);
    UINT32 window = 0x10000u << ((r >> 6) & 0x7);
    if ((r & 0x4) == 0)
        window -= 0x40000;
    return window;
}

} // namespace quorin_flash_file

void _HuxQuorinSetFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_SERIAL_FLASH_OFFSETS& lines = Adapter->FlashInfo.SerialFlashOffsets;
    lines = HUX_SERIAL_FLASH_OFFSETS{};
    const UINT32 fla = quorin_flash_file::FlashAccessRegister(Adapter);
    lines.FlashClockRegister = {fla, quorin_flash_file::kFlaClock, quorin_flash_file::kFlaChipSelect};
    lines.FlashDataRegister = {fla, quorin_flash_file::kFlaDataIn, quorin_flash_file::kFlaDataOut, 3};
    lines._HuxEnableSerialFlashInterface = _HuxQuorinSerialFlashEnableBitInterface;
    lines._HuxDisableSerialFlashInterface = _HuxQuorinSerialFlashDisableBitInterface;
}

void _HuxQuorinSetFlashOpcodesInRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter) {
    const HUX_FLASH_CHIP_INFORMATION& chip = Adapter->FlashInfo.FlashChipInfo;
    const UINT32 sector = Adapter->HuxMacType <= kMacHalbrine ? chip.LargeSectorErase : chip.SmallSectorErase;
    const UINT32 wanted = static_cast<UINT32>(chip.ChipErase) * 256u + sector;
    if (_HuxReadMacReg(Adapter, quorin_flash_file::kFlopRegister) != wanted) {
        (void)HuxWriteMacRegister32(Adapter, quorin_flash_file::kFlopRegister, wanted);
        HuxMaskedDebugPrint(quorin_flash_file::kFlashMask, "Wrote %X to FLOP register\n", wanted);
    }
}

HUX_STATUS _HuxQuorinMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_FLASH_INFORMATION& flash = Adapter->FlashInfo;
    if ((Adapter->InitFlags & HUX_INIT_FLASH) == 0) {
        flash.ActualFlashSize = 0;
        flash.UsableFlashSize = 0;
        flash.FlashId = 0xFFFF;
        flash.FlashWritePercentage = 0;
        flash.FlashChipInfo.FlashId = 0xFFFF;
        return kFlashDoesNotExist;
    }
    if (flash.MappedFlashAddress != nullptr)
        return HUX_SUCCESS;
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    // From the fourth generation on the flash may be unmapped once sized.
    if (mac > kMacPendrow && flash.UsableFlashSize != 0 && HuxGetFlashProgrammingMode(Adapter) != HUX_NO_FLASH_DETECTED)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(quorin_flash_file::kFlashInitMask, "Flash Address: %08X'%08X\n",
                        static_cast<UINT32>(flash.FlashAddress >> 32), static_cast<UINT32>(flash.FlashAddress));
    if (flash.FlashAddress == 0)
        return kFlashDoesNotExist;

    // A first, small mapping for the identification.
    UINT32 length = quorin_flash_file::kFirstMapBytes;
    void* window = nullptr;
    if (HuxMmapAddress(&window, flash.FlashAddress, &length) != 0)
        window = nullptr;
    flash.MappedFlashAddress = window;
    flash.UsableFlashSize = window != nullptr ? length : 0;

    (void)quorin_flash_file::IdentifyChip(Adapter);
    const UINT16 id = flash.FlashId;
    const UINT32 chip_size = flash.FlashChipInfo.FlashSize;
    HuxMaskedDebugPrint(quorin_flash_file::kFlashInitMask, "Flash ID: %04X Size: %08X\n", id, chip_size);
    _HuxQuorinSetFlashOpcodesInRegisterSet(Adapter);

    if (flash.MappedFlashAddress != nullptr)
        (void)HuxUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, length);
    flash.MappedFlashAddress = nullptr;

    const UINT32 window_size = quorin_flash_file::WindowSize(Adapter);
    flash.ActualFlashSize = chip_size;
    UINT32 size = chip_size;
    if (window_size < size) {
        HuxMaskedDebugPrint(quorin_flash_file::kFlashInitMask,
                            "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                            static_cast<int>(window_size));
        size = window_size;
    }
    window = nullptr;
    if (size != 0) {
        UINT32 mapped = size;
        if (HuxMmapAddress(&window, flash.FlashAddress, &mapped) != 0)
            window = nullptr;
    }
    flash.MappedFlashAddress = window;
    flash.FlashId = id;
    flash.FlashWritePercentage = 0;
    flash.UsableFlashSize = size;
    if (mac <= kMacPendrow)
        return HUX_SUCCESS;
    const HUX_FLASH_MODE mode = HuxGetFlashProgrammingMode(Adapter);
    if (mode == HUX_BLANK_FLASH_MODE)
        return HUX_SUCCESS;
    // The flash belongs to the firmware: its slots become firmware
    // commands, and the window goes.
    _HuxRastovelInitFlashFunctions(Adapter);
    if (flash.MappedFlashAddress != nullptr) {
        (void)HuxUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, size);
        flash.MappedFlashAddress = nullptr;
    }
    flash.UsableFlashSize = flash.ActualFlashSize;
    return HUX_SUCCESS;
}

// EEC bit 8 says whether a flash is fitted; FLA bit 6 that it is
// protected; otherwise a valid firmware means open flash and an invalid one
// a blank board.
HUX_FLASH_MODE _HuxRastovelGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle) {
    if ((_HuxReadMacReg(Handle, quorin_flash_file::NvmControlRegister(Handle)) & quorin_flash_file::kEecFlashPresent) ==
        0)
        return HUX_NO_FLASH_DETECTED;
    if ((_HuxReadMacReg(Handle, quorin_flash_file::FlashAccessRegister(Handle)) & quorin_flash_file::kFlaSecure) != 0)
        return HUX_PROTECTED_FLASH_MODE;
    HUX_FIRMWARE_STATUS firmware = HUX_FIRMWARE_INVALID;
    if (HuxGetFirmwareStatus(Handle, &firmware) != HUX_SUCCESS || firmware != HUX_FIRMWARE_VALID)
        return HUX_BLANK_FLASH_MODE;
    return HUX_UNPROTECTED_FLASH_MODE;
}

// The firmware's flash-information command: the size comes big-endian, the
// id bytes only count when bit 7 of their bank byte is set. The answer of
// the command itself does not decide anything: an unanswered command leaves
// the id unknown.
HUX_STATUS _HuxRastovelGetSecuredFlashId(HUX_ADAPTER_STRUCTURE* Adapter) {
    QUORIN_HOSTIF_FLASH_INFO info{};
    info.Header.Command = quorin_flash_file::kFlashInfoCommand;
    info.Header.BufferLength = 0;
    info.Header.Checksum = 0xFF;
    UINT32 buffer[sizeof(info) / 4] = {};
    std::memcpy(buffer, &info, sizeof(info));
    quorin_hw* hw = quorin_flash_file::Hw(Adapter);
    (void)quorin_host_interface_command(hw, buffer, sizeof(info), 500, TRUE);
    (void)quorin_get_hi_status(hw, nullptr);
    std::memcpy(&info, buffer, sizeof(info));
    UINT16 id = quorin_flash_file::kUnknownSecuredId;
    if ((info.JedecIdBank & quorin_flash_file::kJedecValid) != 0)
        id = static_cast<UINT16>(info.JedecIdManufacturer << 8 | info.JedecId1stByte);
    const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
    (void)_HuxGetFlashChipInformationById(&id, &row);
    const UINT32 size = (info.FlashSize & 0xFFu) << 24 | (info.FlashSize & 0xFF00u) << 8 |
                        (info.FlashSize & 0xFF0000u) >> 8 | info.FlashSize >> 24;
    (void)_HuxSerialPopulateFlashInformation(Adapter, row, size);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                     HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    if (VirtualAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxQuorinMapAndIdFlash(Handle);
    const HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    if (flash.FlashId == 0 || flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr)
        return kFlashDoesNotExist;
    *VirtualAddress = flash.MappedFlashAddress;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = flash.FlashAddress;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    (void)_HuxQuorinMapAndIdFlash(Handle);
    *Size = Handle->FlashInfo.UsableFlashSize;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxQuorinGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId) {
    (void)_HuxQuorinMapAndIdFlash(Handle);
    *ChipId = Handle->FlashInfo.FlashId;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxQuorinGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo) {
    (void)_HuxQuorinMapAndIdFlash(Handle);
    *FlashInfo = Handle->FlashInfo;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxQuorinEnableFlashWrites(HUX_ADAPTER_HANDLE Handle) {
    quorin_flash_file::UpdateRegister(Handle, quorin_flash_file::NvmControlRegister(Handle),
                                      quorin_flash_file::kEecWriteField, quorin_flash_file::kEecWriteEnabled);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinDisableFlashWrites(HUX_ADAPTER_HANDLE Handle) {
    quorin_flash_file::UpdateRegister(Handle, quorin_flash_file::NvmControlRegister(Handle),
                                      quorin_flash_file::kEecWriteField, quorin_flash_file::kEecWriteDisabled);
    return HUX_SUCCESS;
}

// The firmware shares the flash: ownership is the NVM bit of the
// software/firmware semaphore, asked only while the flash is not busy.
HUX_STATUS _HuxPendrowAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
    (void)Write;
    quorin_hw* hw = quorin_flash_file::Hw(Handle);
    for (UINT32 attempt = 0; attempt < quorin_flash_file::kOwnershipTries; ++attempt) {
        if (attempt != 0)
            HuxDelayMilliseconds(quorin_flash_file::kOwnershipWaitMs);
        if ((_HuxReadMacReg(Handle, quorin_flash_file::FlashAccessRegister(Handle)) & quorin_flash_file::kFlaBusy) != 0)
            continue;
        if (hw->mac.ops.acquire_swfw_sync != nullptr && hw->mac.ops.acquire_swfw_sync(hw, QUORIN_GSSR_NVM_SM) == 0)
            return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(quorin_flash_file::kFlashMask, "Error: Unable to acquire SW semaphore\n");
    return kTimeout;
}

HUX_STATUS _HuxPendrowReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = quorin_flash_file::Hw(Handle);
    if (hw->mac.ops.release_swfw_sync != nullptr)
        hw->mac.ops.release_swfw_sync(hw, QUORIN_GSSR_NVM_SM);
    return HUX_SUCCESS;
}

UINT32 _HuxIQuorinGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    if (mac <= kMacHalbrine) {
        if (!_HuxQuorinVerifyEepromChecksum(Handle))
            return 0x10000;
        const UINT16 word = quorin_flash_file::FlashSizeWord(Handle);
        const UINT32 size = quorin_flash_file::WindowFromSizeField(word);
        if (mac == kMacHalbrine && (word & 0x2000) == 0 && size > 0x20000)
            return size - 0x20000;
        return size;
    }
    UINT16 word0 = 0;
    (void)HuxReadEeprom16(Handle, 0, &word0);
    const UINT32 size = quorin_flash_file::WindowFromSizeField(word0);
    if (mac == kMacPendrow) {
        const UINT16 word = quorin_flash_file::FlashSizeWord(Handle);
        return ((word & 0x2000) != 0 || size <= 0x20000) ? size : size - 0x20000;
    }
    return (_HuxReadMacReg(Handle, quorin_flash_file::kFlashWindowGen4) & 0x4) != 0 ? size : size - 0x40000;
}

// Erases one 4 KB sector, or the whole chip for sector 0xFFFFFFFF, through
// the flash access register; the flash write-enable field is cleared while
// the controller works and put back afterwards.
HUX_STATUS _HuxQuorinRegisterSetEraseFlash(HUX_ADAPTER_HANDLE Handle, UINT32 SectorAddress) {
    const UINT32 fla_register = quorin_flash_file::FlashAccessRegister(Handle);
    UINT32 fla = _HuxReadMacReg(Handle, fla_register);
    if (SectorAddress == 0xFFFFFFFFu) {
        fla |= quorin_flash_file::kFlaDeviceErase;
    } else {
        if (SectorAddress >= quorin_flash_file::kSectorLimit)
            return HUX_INVALID_PARAMETER;
        fla = (fla & ~(quorin_flash_file::kFlaSectorField | quorin_flash_file::kFlaSectorErase)) |
              (SectorAddress << quorin_flash_file::kFlaSectorShift) | quorin_flash_file::kFlaSectorErase;
    }
    const UINT32 eec_register = quorin_flash_file::NvmControlRegister(Handle);
    const UINT32 saved_eec = _HuxReadMacReg(Handle, eec_register);
    (void)HuxWriteMacRegister32(Handle, eec_register, saved_eec & ~quorin_flash_file::kEecWriteField);
    (void)HuxWriteMacRegister32(Handle, fla_register, fla);
    HUX_STATUS status = HUX_SUCCESS;
    UINT32 polls = 0;
    while ((_HuxReadMacReg(Handle, fla_register) & quorin_flash_file::kFlaBusy) != 0) {
        if (++polls > quorin_flash_file::kErasePolls) {
            HuxMaskedDebugPrint(quorin_flash_file::kFlashMask,
                                "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
            status = kFlashWriteFailed;
            break;
        }
        HuxDelayMilliseconds(1);
    }
    (void)HuxWriteMacRegister32(Handle, eec_register, saved_eec);
    return status;
}

HUX_STATUS _HuxQuorinRegisterSetEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    const HUX_STATUS owned = HuxAcquireFlashOwnership(Handle, TRUE);
    if (owned != 0)
        return owned;
    const HUX_STATUS status = _HuxQuorinRegisterSetEraseFlash(Handle, 0xFFFFFFFFu);
    (void)HuxReleaseFlashOwnership(Handle);
    return status;
}

// Erases the 4 KB sectors that cover a region. Ownership is dropped and
// taken again after every fourth sector so that firmware can reach the
// flash during a long erase.
HUX_STATUS _HuxQuorinRegisterSetEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize) {
    if (RegionOffset % quorin_flash_file::kSectorBytes != 0)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != 0) {
        HuxMaskedDebugPrint(0x880000, "Unable to acquire access!\n");
        return status;
    }
    const UINT32 first = RegionOffset / quorin_flash_file::kSectorBytes;
    const UINT32 count =
        RegionSize / quorin_flash_file::kSectorBytes + (RegionSize % quorin_flash_file::kSectorBytes != 0 ? 1 : 0);
    bool owned = true;
    for (UINT32 sector = first; sector < first + count; ++sector) {
        status = _HuxQuorinRegisterSetEraseFlash(Handle, sector);
        if (status != 0) {
            HuxMaskedDebugPrint(quorin_flash_file::kFlashMask, "Unable to erase sector %x!\n", sector);
            break;
        }
        if (sector != 0 && sector % 4 == 0) {
            (void)HuxReleaseFlashOwnership(Handle);
            HuxDelayMilliseconds(5);
            status = HuxAcquireFlashOwnership(Handle, TRUE);
            if (status != 0) {
                HuxMaskedDebugPrint(quorin_flash_file::kFlashMask, "Lost flash access!\n");
                owned = false;
                break;
            }
        }
    }
    if (owned)
        (void)HuxReleaseFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxPendrowGetFlashVerifyStartOffset(HUX_ADAPTER_HANDLE Handle, UINT32* ImageStart) {
    (void)Handle;
    *ImageStart += 8192;
    return HUX_SUCCESS;
}

// The third generation's whole image, as the generic writer writes it. Its
// verify passes over the two shadow-RAM banks (the first 8 KB), and the
// writer's fallback over the serial lines does not read back what it
// wrote: a byte of the banks that did not take would be found by nothing.
// So the banks' bytes are read back here, and one that differs from the
// image is the write's failure.
HUX_STATUS _HuxPendrowWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                        HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HUX_STATUS status = HuxGenericWriteFlashImageEx(Handle, Image, ImageSize, Flags, DisplayPercent);
    if (status != HUX_SUCCESS)
        return status;
    UINT32 banks = 0;
    (void)_HuxPendrowGetFlashVerifyStartOffset(Handle, &banks);
    const UINT32 checked = ImageSize < banks ? ImageSize : banks;
    status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (status != HUX_SUCCESS && status != HUX_NOT_IMPLEMENTED)
        return status;
    status = HUX_SUCCESS;
    for (UINT32 i = 0; i < checked && status == HUX_SUCCESS; ++i) {
        UINT8 byte = 0;
        if (HuxReadFlash8(Handle, i, &byte) != HUX_SUCCESS || byte != Image[i]) {
            HuxMaskedDebugPrint(quorin_flash_file::kFlashMask, "Flash write failed for offset 0x%x\n", i);
            status = HUX_FLASH_WRITE_FAILED;
        }
    }
    (void)HuxReleaseFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxPendrowWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxPendrowWriteFlashImageEx(Handle, Image, ImageSize, HUX_FLASH_FLAG_IMAGE_AS_IS, DisplayPercent);
}

// The serial-flash engine's hooks around a bit-banged session: read
// ownership, the controller's bit-bang grant, and the lines at rest (chip
// deselected, data and clock low).
void _HuxQuorinSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    const HUX_STATUS owned = HuxAcquireFlashOwnership(Adapter, FALSE);
    if (owned != 0 && owned != kNotImplemented)
        return;
    const UINT32 fla = quorin_flash_file::FlashAccessRegister(Adapter);
    quorin_flash_file::UpdateRegister(Adapter, fla, 0, quorin_flash_file::kFlaRequest);
    for (UINT32 i = 0; i < quorin_flash_file::kGrantPolls; ++i) {
        if ((_HuxReadMacReg(Adapter, fla) & quorin_flash_file::kFlaGrant) != 0)
            break;
        HuxDelayMicroseconds(100);
    }
    quorin_flash_file::UpdateRegister(Adapter, fla, quorin_flash_file::kFlaDataIn | quorin_flash_file::kFlaClock,
                                      quorin_flash_file::kFlaChipSelect);
    HuxDelayMicroseconds(1);
}

void _HuxQuorinSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    quorin_flash_file::UpdateRegister(Adapter, quorin_flash_file::FlashAccessRegister(Adapter),
                                      quorin_flash_file::kFlaRequest, 0);
    (void)HuxReleaseFlashOwnership(Adapter);
}
