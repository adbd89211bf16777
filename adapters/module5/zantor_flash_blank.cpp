// The shadow RAM of a blank 40-gigabit NVM found and kept in the flash
// itself, while the firmware does not serve it: the active basic bank, the
// sections its pointer words name, the checksum, the immediate fields and
// the MAC addresses, each change a rewrite of the 4 KB sectors it touches.
#include "module5.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace zantor_flash_blank {

// Reads and patches a 64 KB shadow RAM bank directly in flash.
// _HuxZantorBlankFlashGetShadowRamPointer picks the bank, and the functions after it add its base
// to the word offsets they look up. Changes go through BlankSector: a 4 KB sector is loaded, bytes
// are put into the copy, and the whole sector is stored back. The two field writers leave the
// checksum word alone; _HuxZantorBlankFlashUpdateChecksum recomputes it from what the flash holds,
// so it has to run after the last change.
constexpr UINT32 kBlankMask = 0x80000;
constexpr UINT32 kBlankSecondBank = 0x10000;
constexpr UINT32 kBlankBankBytes = 0x10000;
// kSrChecksum counts 16-bit words while the flash reads take byte offsets, hence the doubling.
constexpr UINT32 kChecksumAt = 2 * kSrChecksum;
constexpr UINT32 kSkippedSectionBytes = 1024;
// The blank-flash sector read and write both refuse a buffer shorter than 4096 bytes, so this
// cannot shrink.
constexpr UINT32 kBlankSectorBytes = 4096;
// A byte offset inside the bank, the same place as word 78.
constexpr UINT32 kImmediateFieldsPointerAt = 156;

// Bits 7 and 6 have to read 01. An erased word 0xFFFF gives 0xC0 and a zero word gives 0, so both
// count as invalid, while 0x0040 is valid.
bool BlankBankValid(UINT16 ControlWord) { return (ControlWord & 0xC0u) == 0x40u; }

// A sector read, patched and written back: through the SPI controller on
// the chipset-integrated MAC, else by the direct writes.
class BlankSector {
  public:
    explicit BlankSector(HUX_ADAPTER_HANDLE Handle) : handle_(Handle) {}
    UINT32 index() const { return index_; }
    bool loaded() const { return loaded_; }
    // Replaces the whole copy, so pending puts must be stored first. After a failure index_
    // already names the new sector while loaded_ is false, which is why loaded() is tested before
    // index().
    HUX_STATUS load(UINT32 Index) {
        UINT32 length = kBlankSectorBytes;
        const HUX_STATUS status = _HuxZantorBlankFlashReadSector(handle_, Index, bytes_, &length);
        index_ = Index;
        loaded_ = status == 0;
        return status;
    }
    // Changes the copy in memory; the flash keeps its old byte until store(). The sector part of
    // the offset is dropped, so 0x11234 lands on byte 0x234 of whichever sector is held.
    void put(UINT32 FlashOffset, UINT8 Value) { bytes_[FlashOffset % kBlankSectorBytes] = Value; }
    // The offset must be even: at position 4095 the high byte would be read past the copy.
    UINT16 word(UINT32 FlashOffset) const {
        const UINT32 at = FlashOffset % kBlankSectorBytes;
        return static_cast<UINT16>(bytes_[at] | bytes_[at + 1] << 8);
    }
    // The direct path erases the sector before writing the copy back, so the copy must come from a
    // successful load or the unpatched bytes are lost.
    HUX_STATUS store(bool SpiController) const {
        return SpiController ? _HuxMistrovaWriteFlashSector(handle_, index_, bytes_, kBlankSectorBytes)
                             : _HuxZantorBlankFlashWriteSector(handle_, index_, bytes_, kBlankSectorBytes);
    }

  private:
    HUX_ADAPTER_HANDLE handle_;
    UINT32 index_ = 0;
    bool loaded_ = false;
    UINT8 bytes_[kBlankSectorBytes] = {};
};

} // namespace zantor_flash_blank

using namespace zantor_flash_blank;

// Neither bank valid: the second one; both valid: refused.
HUX_STATUS _HuxZantorBlankFlashGetShadowRamPointer(HUX_ADAPTER_HANDLE Handle, UINT32* ShadowRamPointer) {
    if (ShadowRamPointer == nullptr) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Invalid parameter\n");
        return HUX_INVALID_PARAMETER;
    }
    UINT16 first = 0, second = 0;
    HUX_STATUS status = HuxReadFlash16(Handle, 0, &first);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Flash read failed\n");
        return status;
    }
    status = HuxReadFlash16(Handle, kBlankSecondBank, &second);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: flash read failed\n");
        return status;
    }
    // With two valid banks nothing tells which is in use, so the output stays unwritten.
    if (BlankBankValid(first) && BlankBankValid(second)) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: both banks marked valid\n");
        return kFlashIndexBad;
    }
    *ShadowRamPointer = BlankBankValid(first) ? 0 : kBlankSecondBank;
    return HUX_SUCCESS;
}

// Goes from section type to flash byte address in three steps: the bank's base, the word that
// holds the section's pointer, and the pointer's value.
HUX_STATUS _HuxZantorBlankFlashGetSectionPointer(HUX_ADAPTER_HANDLE Handle, UINT32 SectionType, UINT32* SectionPtr) {
    static constexpr const char* kName = "_HuxZantorBlankFlashGetSectionPointer";
    if (SectionPtr == nullptr) {
        HuxMaskedDebugPrint(kBlankMask, "%s: invalid parameter\n", kName);
        return HUX_INVALID_PARAMETER;
    }
    UINT32 bank = 0;
    HUX_STATUS status = _HuxZantorBlankFlashGetShadowRamPointer(Handle, &bank);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "%s: failed to get Shadow RAM pointer\n", kName);
        return status;
    }
    UINT8 word = 0;
    status = _HuxZantorGetFlashSectionPointerOffset(Handle, SectionType, &word);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "%s: failed to get Auto Generated Pointers module pointer\n", kName);
        return status;
    }
    UINT16 value = 0;
    // The pointer's place is a word offset in the bank: word 0x20 of the second bank is read at
    // 0x10040.
    status = HuxReadFlash16(Handle, bank + 2u * word, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "%s: flash read failed\n", kName);
        return status;
    }
    // A nonzero sector addresses the section by 4 KB units from the start of flash, so 0x30
    // becomes 0x30000. Zero means the value is a word offset in the bank: 0x400 in the second bank
    // becomes 0x10800.
    UINT32 sector = 0;
    status = _HuxZantorBlankFlashIsSectionInShadowRam(Handle, value, &sector);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "%s: error recognizing module pointer\n", kName);
        return status;
    }
    *SectionPtr = sector != 0 ? sector * kBlankSectorBytes : bank + value * 2u;
    return HUX_SUCCESS;
}

// Sums the bank's words modulo 65536 and returns what brings the total to 0xBABA: a sum of 0xC000
// gives 0xFABA. When a read fails midway the output covers the partial sum, so the status has to
// be checked first.
HUX_STATUS _HuxZantorBlankFlashCalculateChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorBlankFlashCalculateChecksum");
    if (Checksum == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 bank = 0, vpd = 0, alternate = 0;
    HUX_STATUS status = _HuxZantorBlankFlashGetShadowRamPointer(Handle, &bank);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "Failed to get Shadow RAM pointer\n");
        return status;
    }
    status = _HuxZantorBlankFlashGetSectionPointer(Handle, HUX_ZANTOR_FLASH_SECTION_VPD_MODULE, &vpd);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "Failed to get VPD pointer\n");
        return status;
    }
    status = _HuxZantorBlankFlashGetSectionPointer(Handle, HUX_ZANTOR_FLASH_SECTION_PCIE_ALT_AUTO_LOAD, &alternate);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "Failed to get PCIe ALT Auto-Load pointer\n");
        return status;
    }
    UINT16 sum = 0;
    for (UINT32 at = bank; at < bank + kBlankBankBytes;) {
        if (at == bank + kChecksumAt) {
            at += 2;
            continue;
        }
        // The skip depends on the cursor landing exactly on a section's start, which works because
        // both addresses are even, like the cursor. A section outside the bank is not met, and
        // nothing is skipped for it.
        if (at == vpd || at == alternate) {
            at += kSkippedSectionBytes;
            continue;
        }
        UINT16 word = 0;
        status = _HuxZantorReadFlash16(Handle, at, &word);
        if (status != 0) {
            HuxMaskedDebugPrint(kBlankMask, "Failed to read flash at offset: %x\n", at);
            *Checksum = static_cast<UINT16>(0xBABA - sum);
            return status;
        }
        sum = static_cast<UINT16>(sum + word);
        at += 2;
    }
    *Checksum = static_cast<UINT16>(0xBABA - sum);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorBlankFlashUpdateChecksum(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorBlankFlashUpdateChecksum");
    UINT32 bank = 0;
    HUX_STATUS status = _HuxZantorBlankFlashGetShadowRamPointer(Handle, &bank);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to get ShadowRam pointer\n");
        return status;
    }
    UINT16 checksum = 0;
    status = _HuxZantorBlankFlashCalculateChecksum(Handle, &checksum);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed calculate checksum\n");
        return status;
    }
    const UINT32 at = bank + kChecksumAt;
    BlankSector sector(Handle);
    status = sector.load(at / kBlankSectorBytes);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to read flash sector\n");
        return status;
    }
    // The address is even, so both bytes lie in the sector just loaded. The low byte goes first,
    // as the checksum is read back as a little-endian word.
    sector.put(at, static_cast<UINT8>(checksum));
    sector.put(at + 1, static_cast<UINT8>(checksum >> 8));
    status = sector.store(Handle->HuxMacType > HUX_ZANTOR_MAC_TYPE_FIRST);
    if (status != 0)
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to write new checksum\n");
    return status;
}

// Finds the word equal to FieldId in the module and writes FieldValue into the word after it. An
// id that is not found gives kInvalidConfiguration, which the MAC address writer tolerates.
HUX_STATUS _HuxZantorBlankFlashWriteImmediateField(HUX_ADAPTER_HANDLE Handle, UINT16 FieldId, UINT16 FieldValue) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorBlankFlashWriteImmediateField");
    UINT16 structure = 0;
    HUX_STATUS status = _HuxZantorGetNvmMapVersion(Handle, nullptr, &structure, nullptr, 0);
    if (status != 0)
        return status;
    if (structure >= kFlatStructureVersion)
        return kInvalidConfiguration;
    // The module's pointer and the module itself are the active bank's:
    // with the second bank active, the first holds a stale copy.
    UINT32 bank = 0;
    status = _HuxZantorBlankFlashGetShadowRamPointer(Handle, &bank);
    if (status != 0)
        return status;
    UINT16 pointer = 0;
    status = HuxReadFlash16(Handle, bank + kImmediateFieldsPointerAt, &pointer);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to get Immediate Fiels module offset\n");
        return status;
    }
    if (IsEmptyPointer(pointer)) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Invalid Immediate Field module pointer\n");
        return kInvalidConfiguration;
    }
    // The pointer counts words from the bank's start: 0x800 in the second bank gives 0x11000. The
    // size comes first there and the fields follow it.
    const UINT32 module = bank + pointer * 2u;
    UINT16 size = 0;
    status = HuxReadFlash16(Handle, module, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to get Immediate Fiels module size\n");
        return status;
    }
    BlankSector sector(Handle);
    // The size counts words, so a size of 4 visits the words 2, 4, 6 and 8 bytes past the module's
    // start. A loaded sector is reused until the scan crosses a 4 KB border.
    for (UINT32 i = 0; i < size * 2u; i += 2) {
        const UINT32 at = module + 2 + i;
        if (!sector.loaded() || sector.index() != at / kBlankSectorBytes) {
            status = sector.load(at / kBlankSectorBytes);
            if (status != 0) {
                HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to read Flash sector\n");
                return status;
            }
        }
        if (sector.word(at) != FieldId)
            continue;
        const UINT32 value_at = at + 2;
        // An id at 0x11FFE has its value at 0x12000, in the next sector. The copy holds no changes
        // yet, so loading over it loses nothing.
        if (sector.index() != value_at / kBlankSectorBytes) {
            status = sector.load(value_at / kBlankSectorBytes);
            if (status != 0) {
                HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to read Flash sector\n");
                return status;
            }
        }
        sector.put(value_at, static_cast<UINT8>(FieldValue));
        sector.put(value_at + 1, static_cast<UINT8>(FieldValue >> 8));
        status = sector.store(false);
        if (status != 0)
            HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to replace Flash sector\n");
        return status;
    }
    return kInvalidConfiguration;
}

HUX_STATUS _HuxZantorBlankFlashWriteMacAddressByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                      UINT8* Address, UINT32 Index) {
    HuxMaskedDebugPrint(0x10000, "Entering %s (MAC Address type: %d)\n", "_HuxZantorBlankFlashWriteMacAddressByIndex",
                        static_cast<int>(Type));
    if (Address == nullptr)
        return HUX_INVALID_PARAMETER;
    // These two types are kept in immediate fields as well as in the shadow RAM, so the fields are
    // tried first; the other types go straight to the shadow RAM bytes.
    if (Type == HUX_MAC_ADDRESS_PCI_SERIAL || Type == HUX_MAC_ADDRESS_PORT) {
        UINT16 id = 0;
        HUX_STATUS status = _HuxZantorGetMacAddressImmediateFiledId(Handle, Type, &id);
        if (status != 0)
            return status;
        for (UINT32 w = 0; w < 3; ++w) {
            // The bytes 0x12 and 0x34 make 0x3412, which the field writer stores low byte first,
            // so the address keeps its order in flash.
            const auto value = static_cast<UINT16>(Address[2 * w] | Address[2 * w + 1] << 8);
            status = _HuxZantorBlankFlashWriteImmediateField(Handle, static_cast<UINT16>(id + w), value);
            if (status != 0 && status != kInvalidConfiguration)
                break;
        }
    }
    UINT32 offset = 0, high = 0;
    HUX_STATUS status = _HuxZantorGetMacAddressOffset(Handle, Type, Index, &offset, &high, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to get MAC address offset\n");
        return status;
    }
    // The offsets are shadow-RAM words of the active bank.
    UINT32 bank = 0;
    status = _HuxZantorBlankFlashGetShadowRamPointer(Handle, &bank);
    if (status != 0)
        return status;
    // A port address may lie in two pieces. With offset 0x100, high 0x110 and the second bank,
    // bytes 0 to 3 go to 0x10200 through 0x10203 and bytes 4 and 5 to 0x10220 and 0x10221. Other
    // types take six consecutive bytes.
    UINT32 at[6] = {};
    for (UINT32 b = 0; b < 6; ++b)
        at[b] = bank + (Type == HUX_MAC_ADDRESS_PORT && b >= 4 ? high * 2 + (b - 4) : offset * 2 + b);
    BlankSector sector(Handle);
    for (UINT32 b = 0; b < 6; ++b) {
        // Moving to another sector stores the patched copy first, since load() overwrites it.
        // Neighbouring bytes in one sector share a single erase and write.
        if (!sector.loaded() || sector.index() != at[b] / kBlankSectorBytes) {
            if (sector.loaded() && (status = sector.store(false)) != 0) {
                HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to replace Flash sector\n");
                return status;
            }
            status = sector.load(at[b] / kBlankSectorBytes);
            if (status != 0) {
                HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to read Flash sector\n");
                return status;
            }
        }
        sector.put(at[b], Address[b]);
    }
    // The loop stores a sector when it moves off it, so the last one still has to be written here.
    status = sector.store(false);
    if (status != 0)
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Failed to replace Flash sector\n");
    return status;
}
