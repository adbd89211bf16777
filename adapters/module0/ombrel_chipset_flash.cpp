// The chipset LAN's flash through the chipset's flash controller: byte,
// word and dword access and erase of the LAN's region by hardware-sequenced
// cycles of the chip layer, and the controller's software-sequenced cycles
// (an opcode menu, one SPI command per cycle) for identification, write
// enable and disable, byte program and read, sector and block erase, with
// the set-up routines that program the menu and read the flash descriptor.
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "ombrel_i.h"
#include "tarsk_dornel8lan.h"
#include "tarsk_osdep.h"

namespace {

// Software-sequencing registers of the controller.
constexpr UINT32 kSsStatusControl = 0x90; // status byte, control in bits 31:8
constexpr UINT32 kSsPrefix = 0x94;
constexpr UINT32 kSsTypes = 0x96;
constexpr UINT32 kSsMenuLow = 0x98;
constexpr UINT32 kSsMenuHigh = 0x9C;
constexpr UINT32 kSsAddress = 0x08;
constexpr UINT32 kSsData = 0x10;
constexpr UINT32 kHwStatus = 0x04;
constexpr UINT16 kDescriptorValid = 0x4000;

constexpr UINT8 kSsInProgress = 0x01;
constexpr UINT8 kSsDone = 0x04;
constexpr UINT8 kSsError = 0x08;
constexpr UINT32 kSsGo = 0x02;
constexpr UINT16 kSsOpcodeTypes = 0xFA6F;
constexpr UINT32 kShortBudget = 5000;
constexpr UINT32 kEraseBudget = 15000000;
constexpr UINT32 kSector = 4096;
constexpr UINT32 kDescriptorSignature = 0x0FF0A55A;

struct tarsk_hw* ChipOf(HUX_ADAPTER_HANDLE Handle) {
    return _HuxOmbrelHw(Handle);
}

// The block the software-sequenced routines work in: the chip layer's
// controller window (on the type whose controller lies in the register
// space, that place in it).
UINT8* Block(HUX_ADAPTER_HANDLE Handle) { return ChipOf(Handle)->flash_address; }

void WriteAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Address) {
    _HuxTarskWriteDornel8Reg(Handle, Block(Handle), kSsAddress, Address & 0x00FFFFFFu);
}

// Prepares, programs the control of one operation and runs the cycle.
HUX_STATUS RunOperation(HUX_ADAPTER_HANDLE Handle, UINT32 Clear, UINT32 Set, UINT32 Budget) {
    UINT32 control = 0;
    HUX_STATUS status = _HuxDornelFlashControlSSReadCtrl(Handle, &control);
    if (status != 0)
        return status;
    status = _HuxDornelFlashControlSSWriteCtrl(Handle, (control & ~Clear) | Set);
    if (status != 0)
        return status;
    return _HuxDornelFlashControlSSCycle(Handle, Budget);
}

// The byte and word routines of the hardware-sequenced slots.
template <typename Chip> HUX_STATUS ReadThrough(HUX_ADAPTER_HANDLE Handle, bool Present, Chip chip) {
    if (!_HuxIsHandleValid(Handle) || !Present)
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    return chip(ChipOf(Handle)) == 0 ? HUX_SUCCESS : HUX_FLASH_READ_FAILED;
}

template <typename Chip> HUX_STATUS WriteThrough(HUX_ADAPTER_HANDLE Handle, Chip chip) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    return chip(ChipOf(Handle)) == 0 ? HUX_SUCCESS : HUX_FLASH_WRITE_FAILED;
}

// Both banks of the LAN's region; a bank that does not erase makes the
// whole answer a failed write.
HUX_STATUS EraseBothBanks(HUX_ADAPTER_HANDLE Handle) {
    struct tarsk_hw* hw = ChipOf(Handle);
    const INT32 first = tarsk_erase_flash_bank_dornel8lan(hw, 0);
    const INT32 second = tarsk_erase_flash_bank_dornel8lan(hw, 1);
    return first == 0 && second == 0 ? HUX_SUCCESS : HUX_FLASH_WRITE_FAILED;
}

} // namespace

// ---- hardware-sequenced slots ---------------------------------------------------------------

HUX_STATUS _HuxDornel8ReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    return ReadThrough(Handle, Value != nullptr,
                       [&](struct tarsk_hw* hw) { return tarsk_read_flash_byte_dornel8lan(hw, ByteIndex, Value); });
}

HUX_STATUS _HuxDornel8ReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    return ReadThrough(Handle, Value != nullptr,
                       [&](struct tarsk_hw* hw) { return tarsk_read_flash_word_dornel8lan(hw, ByteIndex / 2, Value); });
}

HUX_STATUS _HuxDornel8ReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    return ReadThrough(Handle, Value != nullptr, [&](struct tarsk_hw* hw) {
        UINT16 first = 0;
        UINT16 second = 0;
        INT32 ret = tarsk_read_flash_word_dornel8lan(hw, ByteIndex / 2, &first);
        if (ret == 0)
            ret = tarsk_read_flash_word_dornel8lan(hw, ByteIndex / 2 + 1, &second);
        if (ret == 0)
            *Value = static_cast<UINT32>(second) << 16 | first;
        return ret;
    });
}

HUX_STATUS _HuxDornel8WriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    return WriteThrough(Handle,
                        [&](struct tarsk_hw* hw) { return tarsk_write_flash_byte_dornel8lan(hw, ByteIndex, Value); });
}

HUX_STATUS _HuxDornel8WriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value) {
    return WriteThrough(
        Handle, [&](struct tarsk_hw* hw) { return tarsk_write_flash_word_dornel8lan(hw, ByteIndex / 2, Value); });
}

HUX_STATUS _HuxDornel8WriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    return WriteThrough(Handle, [&](struct tarsk_hw* hw) {
        const INT32 ret = tarsk_write_flash_word_dornel8lan(hw, ByteIndex / 2, static_cast<UINT16>(Value));
        if (ret)
            return ret;
        return tarsk_write_flash_word_dornel8lan(hw, ByteIndex / 2 + 1, static_cast<UINT16>(Value >> 16));
    });
}

HUX_STATUS _HuxDornel8EraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    return EraseBothBanks(Handle);
}

HUX_STATUS _HuxDornel8EraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    (void)_HuxOmbrelMapAndIdFlash(Handle);
    const UINT64 start = Offset & ~(kSector - 1u);
    const UINT64 length = (static_cast<UINT64>(Size) + kSector - 1u) & ~static_cast<UINT64>(kSector - 1u);
    if (start + length > Handle->FlashInfo.UsableFlashSize)
        return HUX_INVALID_PARAMETER;
    // The region stands for the LAN's whole image: both banks go.
    return EraseBothBanks(Handle);
}

// ---- software-sequencing registers ---------------------------------------------------------------

HUX_STATUS _HuxDornelFlashControlSSReadCtrl(HUX_ADAPTER_HANDLE Handle, UINT32* Control) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    *Control = _HuxTarskReadDornel8Reg(Handle, Block(Handle), kSsStatusControl) >> 8;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashControlSSWriteCtrl(HUX_ADAPTER_HANDLE Handle, UINT32 Control) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    // The status byte goes along as 0, which clears nothing.
    _HuxTarskWriteDornel8Reg(Handle, Block(Handle), kSsStatusControl, (Control & 0x00FFFFFFu) << 8);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashControlSSReadStatus(HUX_ADAPTER_HANDLE Handle, UINT8* Status) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    *Status = _HuxTarskReadDornel8Reg8(Handle, Block(Handle), kSsStatusControl);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashControlSSWriteStatus(HUX_ADAPTER_HANDLE Handle, UINT8 Status) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    _HuxTarskWriteDornel8Reg8(Handle, Block(Handle), kSsStatusControl, Status);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashControlSSWriteOpcodeMenu(HUX_ADAPTER_HANDLE Handle, const SW_SEQ_OPCODE_MENU* Menu) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    if (Menu == nullptr)
        return HUX_INVALID_PARAMETER;
    _HuxTarskWriteDornel8Reg(Handle, Block(Handle), kSsMenuLow, Menu->OpcodeMenuLow32);
    _HuxTarskWriteDornel8Reg(Handle, Block(Handle), kSsMenuHigh, Menu->OpcodeMenuHigh32);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashControlSSWriteOpcodeTypes(HUX_ADAPTER_HANDLE Handle, UINT16 Types) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    _HuxTarskWriteDornel8Reg16(Handle, Block(Handle), kSsTypes, Types);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashControlSSInitCycle(HUX_ADAPTER_HANDLE Handle) {
    UINT8 status = 0;
    HUX_STATUS result = _HuxDornelFlashControlSSReadStatus(Handle, &status);
    if (result != 0)
        return result;
    if ((status & kSsError) == 0) {
        UINT32 poll = 0;
        while ((status & kSsInProgress) != 0) {
            if (++poll > kShortBudget)
                return HUX_TIMEOUT_ERROR;
            HuxDelayMicroseconds(1);
            (void)_HuxDornelFlashControlSSReadStatus(Handle, &status);
        }
    }
    return _HuxDornelFlashControlSSWriteStatus(Handle, static_cast<UINT8>(status | kSsDone | kSsError));
}

HUX_STATUS _HuxDornelFlashControlSSCycle(HUX_ADAPTER_HANDLE Handle, UINT32 Budget) {
    UINT32 control = 0;
    HUX_STATUS status = _HuxDornelFlashControlSSReadCtrl(Handle, &control);
    if (status != 0)
        return status;
    status = _HuxDornelFlashControlSSWriteCtrl(Handle, control | kSsGo);
    if (status != 0)
        return status;
    if (Budget == 0)
        return HUX_TIMEOUT_ERROR;
    for (UINT32 poll = 0; poll < Budget; ++poll) {
        UINT8 state = 0;
        (void)_HuxDornelFlashControlSSReadStatus(Handle, &state);
        if (state & kSsError)
            return HUX_HARDWARE_FAILURE;
        if (state & kSsDone)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(1);
    }
    return HUX_TIMEOUT_ERROR;
}

// ---- software-sequenced operations ------------------------------------------------------------------

HUX_STATUS _HuxDornelFlashControlGetFlashId(HUX_ADAPTER_HANDLE Handle, UINT16* FlashId) {
    HUX_STATUS status = _HuxDornelFlashControlSSInitCycle(Handle);
    if (status != 0)
        return status;
    if (FlashId == nullptr)
        return HUX_INVALID_PARAMETER;
    WriteAddress(Handle, 0);
    status = RunOperation(Handle, 0x374, 0x4250, kShortBudget);
    if (status != 0)
        return status;
    const UINT32 data = _HuxTarskReadDornel8Reg(Handle, Block(Handle), kSsData);
    UINT16 id = static_cast<UINT16>((data & 0xFFu) << 8 | ((data >> 8) & 0xFFu));
    // A part that repeats its one id byte is taken as a Winbond-style id;
    // all ones is no part answering, and stays so.
    if (id != 0 && id != 0xFFFF && (id >> 8) == (id & 0xFFu))
        id = static_cast<UINT16>(0xEF00u | (id & 0xFFu));
    *FlashId = id;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxDornelFlashSSTWriteEnable(HUX_ADAPTER_HANDLE Handle) {
    UINT8 status = 0;
    HUX_STATUS result = _HuxDornelFlashControlSSReadStatus(Handle, &status);
    if (result != 0)
        return result;
    if ((status & (kSsDone | kSsError)) == 0)
        return HUX_SUCCESS;
    HuxDelayMilliseconds(1);
    result = _HuxDornelFlashControlSSInitCycle(Handle);
    if (result != 0)
        return result;
    _HuxTarskWriteDornel8Reg(Handle, Block(Handle), kSsData, status & 0x32u);
    WriteAddress(Handle, 0);
    return RunOperation(Handle, 0x370, 0x400C, kShortBudget);
}

HUX_STATUS _HuxDornelFlashControlWriteEnable(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if ((Handle->FlashInfo.FlashChipInfo.FlashId >> 8) != 0xBF)
        return HUX_SUCCESS;
    return _HuxDornelFlashSSTWriteEnable(Handle);
}

HUX_STATUS HuxDornelFlashControlWriteDisable(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = _HuxDornelFlashControlSSInitCycle(Handle);
    if (status != 0)
        return status;
    WriteAddress(Handle, 0);
    return RunOperation(Handle, 0x4370, 0x30, kShortBudget);
}

HUX_STATUS _HuxDornelFlashControlSSWriteData(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    HUX_STATUS status = _HuxDornelFlashControlSSInitCycle(Handle);
    if (status != 0)
        return status;
    WriteAddress(Handle, ByteIndex);
    _HuxTarskWriteDornel8Reg(Handle, Block(Handle), kSsData, Value);
    return RunOperation(Handle, 0x378, 0x4014, kShortBudget);
}

HUX_STATUS _HuxDornelFlashControlSSReadData(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    HUX_STATUS status = _HuxDornelFlashControlSSInitCycle(Handle);
    if (status != 0)
        return status;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    WriteAddress(Handle, ByteIndex);
    status = RunOperation(Handle, 0x374, 0x4020, kShortBudget);
    if (status == 0)
        *Value = static_cast<UINT8>(_HuxTarskReadDornel8Reg(Handle, Block(Handle), kSsData));
    return status;
}

HUX_STATUS HuxDornelFlashControlSSEraseRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)_HuxDornelFlashSSTWriteEnable(Handle);
    const UINT64 end = static_cast<UINT64>(Offset) + Size;
    if (Size == 0 || end > 0xFFFFFFFFull)
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT64 address = Offset; address < end; address += kSector) {
        status = _HuxDornelFlashControlSSInitCycle(Handle);
        if (status != 0)
            return status;
        WriteAddress(Handle, static_cast<UINT32>(address));
        status = RunOperation(Handle, 0x4078, 0x64, kEraseBudget);
        if (status != 0)
            break;
    }
    return status;
}

HUX_STATUS HuxDornelFlashControlSSEraseFlash(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = _HuxDornelFlashControlSSInitCycle(Handle);
    if (status != 0)
        return status;
    const HUX_FLASH_CHIP_INFORMATION& chip = Handle->FlashInfo.FlashChipInfo;
    // A row without a large-sector size erases nothing.
    const UINT32 blocks = chip.LargeSectorSize != 0 ? chip.FlashSize / chip.LargeSectorSize : 0u;
    for (UINT32 block = 0; block < blocks; ++block) {
        WriteAddress(Handle, block * chip.LargeSectorSize);
        status = RunOperation(Handle, 0x4378, 0x74, kEraseBudget);
        if (status != 0)
            return status;
        status = _HuxDornelFlashControlSSInitCycle(Handle);
    }
    return status;
}

// ---- set-up ------------------------------------------------------------------------------------------

void _HuxDornelSetSoftwareSequencing(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncReadFlash8 = _HuxDornelFlashControlSSReadData;
    t.HuxFuncWriteFlash8 = _HuxDornelFlashControlSSWriteData;
    t.HuxFuncEraseFlashImage = HuxDornelFlashControlSSEraseFlash;
    t.HuxFuncEraseFlashRegion = HuxDornelFlashControlSSEraseRegion;
    t.HuxFuncFlashWriteEnable = _HuxDornelFlashControlWriteEnable;
    t.HuxFuncFlashWriteDisable = HuxDornelFlashControlWriteDisable;
}

HUX_STATUS _HuxDornelFlashControlInitSwSeq(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (!_HuxOmbrelMacIn(Handle, 50, 57) || Block(Handle) == nullptr)
        return HUX_FLASH_IMAGE_BAD;
    constexpr UINT8 kCandidates[] = {0x90, 0xAB, 0x15, 0x9F};
    for (UINT8 candidate : kCandidates) {
        SW_SEQ_OPCODE_MENU menu{};
        menu.Opcodes.WriteStatusReg = 0x01;
        menu.Opcodes.ProgramData = 0x02;
        menu.Opcodes.ReadData = 0x03;
        menu.Opcodes.WriteDisable = 0x04;
        menu.Opcodes.ReadStatusReg = 0x05;
        menu.Opcodes.ReadId = candidate;
        (void)_HuxDornelFlashControlSSWriteOpcodeMenu(Handle, &menu);
        (void)_HuxDornelFlashControlSSWriteOpcodeTypes(Handle, kSsOpcodeTypes);
        UINT16 id = 0;
        (void)_HuxDornelFlashControlGetFlashId(Handle, &id);
        if (_HuxLookupFlashChipIdAndStatus(id, nullptr) != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "FlashId 0x%04x is not recognized, trying another method to ID\n",
                                id);
            continue;
        }
        const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
        UINT16 lookup = id;
        (void)_HuxGetFlashChipInformationById(&lookup, &row);
        (void)_HuxSerialPopulateFlashInformation(Handle, row, 0);
        menu.Opcodes.SmallSectorErase = row->SmallSectorErase;
        menu.Opcodes.LargeBlockErase = row->LargeSectorErase;
        (void)_HuxDornelFlashControlSSWriteOpcodeMenu(Handle, &menu);
        _HuxTarskWriteDornel8Reg16(Handle, Block(Handle), kSsPrefix, row->PreOpMenu);
        HUX_FLASH_CHIP_INFORMATION& chip = Handle->FlashInfo.FlashChipInfo;
        if (row->FlashSize == 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash 0x%04x not in table, setting size to 64k default\n", id);
            chip.FlashSize = 0x10000;
        } else {
            chip.FlashSize = row->FlashSize;
        }
        return HUX_SUCCESS;
    }
    return HUX_FLASH_IMAGE_BAD;
}

HUX_STATUS _HuxDornelDetectFlashComponents(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Block(Handle) == nullptr)
        return HUX_FLASH_DOES_NOT_EXIST;
    if ((_HuxTarskReadDornel8Reg16(Handle, Block(Handle), kHwStatus) & kDescriptorValid) == 0)
        _HuxDornelSetSoftwareSequencing(Handle);
    UINT8 bytes[6] = {};
    for (UINT32 i = 0; i < 6; ++i)
        if (HuxReadFlash8(Handle, i, &bytes[i]) != 0)
            return HUX_FLASH_IMAGE_BAD;
    const UINT32 signature = static_cast<UINT32>(bytes[0]) | static_cast<UINT32>(bytes[1]) << 8 |
                             static_cast<UINT32>(bytes[2]) << 16 | static_cast<UINT32>(bytes[3]) << 24;
    if (signature != kDescriptorSignature)
        return HUX_FLASH_IMAGE_BAD;
    const UINT32 components_base = static_cast<UINT32>(bytes[4]) << 4;
    const UINT32 components = (bytes[5] & 0x3u) + 1u;
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash descriptor: %u component(s) at 0x%x\n", components, components_base);
    UINT8 component[3] = {};
    for (UINT32 i = 0; i < 3; ++i)
        if (HuxReadFlash8(Handle, components_base + i, &component[i]) != 0)
            return HUX_FLASH_IMAGE_BAD;
    const UINT32 size = 0x80000u << (component[0] & 0x7u);
    Handle->FlashInfo.ActualFlashSize = size;
    Handle->FlashInfo.UsableFlashSize = size;
    Handle->FlashInfo.FlashChipInfo.FlashSize = size;
    return HUX_SUCCESS;
}
