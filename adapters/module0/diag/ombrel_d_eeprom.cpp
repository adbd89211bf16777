// The gigabit family's NVM tests. The EEPROM test checks the checksum, the
// size word, the signature bits of a configured image, the settings a
// flash-emulated NVM needs and, on the chipset generations, that a word can
// really be written. The shadow-RAM test checks that the controller commits
// its shadow RAM to flash and loads it back.
#include "ombrel_d_eeprom.h"

#include <cstring>

#include "core/devicegen_i.h"
#include "diag/engines/brevengines.h"
#include "tarsk_api.h"
#include "ombrel_i.h"
#include "os/hwbus_i.h"
#include "os/pci_i.h"

namespace ombrel_d_eeprom {

// Tests the NVM by changing it and reading it back, as well as by checking its contents, so an
// interrupted run can leave test values behind. The EEPROM test works from general checks to ones
// chosen by MAC type, and for MAC types 50 to 57 its answer comes from a write test on a scratch
// word. When that write test fails, a second path finds a bridge on the PCI bus, maps its register
// block and compares the erase opcode there with the flash chip's, for the log only. The
// shadow-RAM test stands apart and uses word 0.
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kEepromTestFailed = 0xC86B8006u;
constexpr UINT32 kEepromUnconfigured = 0x486B7019u;
constexpr UINT32 kFlashConfigurationError = 0xC86B701Eu;
constexpr UINT32 kShadowRamTestFailed = 0xC86B8023u;
// Stands for a register that could not be read. A register that really reads as all ones is
// treated the same way.
constexpr UINT32 kNoVscc = 0xFFFFFFFFu;
constexpr UINT32 kScratchWord = 0x30;
constexpr UINT32 kRootComplexDword = 60;
constexpr UINT32 kRootComplexBytes = 0x4000;
constexpr UINT32 kShadowControl = 0x12010;
constexpr UINT32 kFlashDetected = 1u << 6;
constexpr UINT32 kCommitBusy = 1u << 22;
constexpr UINT32 kActiveSector = 1u << 25;

UINT32 MacType(BREV_ADAPTER_NODE* Node) { return static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu); }

// Takes the number from HuxGetMacType, not the chip-layer type that ChipMacType returns; the two
// must not be mixed.
bool ChipsetMac(UINT32 mac_type) { return mac_type >= 50 && mac_type <= 57; }

// The status is dropped. A read that fails without storing anything yields 0, which none of the
// signature checks below accept.
UINT16 Word(HUX_ADAPTER_HANDLE handle, UINT32 index) {
    UINT16 value = 0;
    (void)HuxReadEeprom16(handle, index, &value);
    return value;
}

// The chip layer's own MAC type, compared with the tarsk constants when the register offset is
// chosen; 0 when the adapter has no interface.
UINT32 ChipMacType(BREV_ADAPTER_NODE* Node) {
    const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Node->AdapterHandle);
    return module != nullptr ? static_cast<UINT32>(module->Shared.mac.type) : 0u;
}

} // namespace ombrel_d_eeprom

// clang-format off
const UINT16 Global_BrevOmbrelLpcBridgeIds[46] = {
    0x2810, 0x2811, 0x2815, 0x2910, 0x2911, 0x2914, 0x2916, 0x2918, 0x3A10, 0x3A14, 0x3A16, 0x3A18, 0x3A1A, 0x3A1E,
    0x3B00, 0x3B01, 0x3B02, 0x3B03, 0x3B04, 0x3B05, 0x3B06, 0x3B07, 0x3B08, 0x3B09, 0x3B0A, 0x3B0B, 0x3B0C, 0x3B0D,
    0x3B0E, 0x3B0F, 0x3B10, 0x3B11, 0x3B12, 0x3B13, 0x3B14, 0x3B15, 0x3B16, 0x3B17, 0x3B18, 0x3B19, 0x3B1A, 0x3B1B,
    0x3B1C, 0x3B1D, 0x3B1E, 0x3B1F,
};
// clang-format on

HUX_STATUS _BrevOmbrelTestEepromWrite(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask,
                        "Entering _BrevOmbrelTestEepromWrite to test EEPROM writes for DORNEL\n");
    // Must be read before the first write, since this is the only copy of the word that the
    // restore below can use.
    const UINT16 saved = ombrel_d_eeprom::Word(handle, ombrel_d_eeprom::kScratchWord);
    HUX_STATUS status = HUX_SUCCESS;
    (void)HuxWriteEeprom16(handle, ombrel_d_eeprom::kScratchWord, 0xDEAD);
    (void)HuxUpdateEepromChecksum(handle);
    // The write and checksum statuses are not looked at; after this pause the word read back
    // decides.
    HuxDelayMilliseconds(100);
    UINT16 value = ombrel_d_eeprom::Word(handle, ombrel_d_eeprom::kScratchWord);
    if (value != 0xDEAD) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Eeprom write test failed. Wrote 0x%04x and read 0x%04x\n",
                            0xDEAD, value);
        // The failure is only remembered here, because the original word still has to be put back.
        status = _BrevMakeCode(ombrel_d_eeprom::kEepromTestFailed);
    }
    (void)HuxWriteEeprom16(handle, ombrel_d_eeprom::kScratchWord, saved);
    (void)HuxUpdateEepromChecksum(handle);
    HuxDelayMilliseconds(100);
    value = ombrel_d_eeprom::Word(handle, ombrel_d_eeprom::kScratchWord);
    // Checked even when the first half passed: a word that did not return to its old value fails
    // the test on its own.
    if (value != saved) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "Eeprom write test failed. Wrote 0x%04x and read 0x%04x. Eeprom PXE word 0x%04x may be "
                            "corrupted.\n",
                            saved, value, ombrel_d_eeprom::kScratchWord);
        return _BrevMakeCode(ombrel_d_eeprom::kEepromTestFailed);
    }
    return status;
}

// Checks the signature first, then returns success early unless the NVM is emulated in flash. For
// those it compares the erase opcode and sector size held in words 0x11 and 0x12 with the flash
// chip's description.
HUX_STATUS _BrevIWolsennTestEepromConfiguration(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT16 word12 = ombrel_d_eeprom::Word(handle, 0x12);
    // Bits 14 to 9 must all be set, while bits 15 and 8 are free: 0x7E00, 0x7F84 and 0xFE00 pass,
    // 0x7C00 does not.
    if ((word12 & 0x7E00) != 0x7E00) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "EEPROM configuration check failed (word 0x12 had invalid siguature of 7E)\n");
        return _BrevMakeCode(ombrel_d_eeprom::kEepromUnconfigured);
    }
    const HUX_EEPROM_INFORMATION* info = HuxGetEepromInfo(handle);
    if (info == nullptr || info->Type != HUX_EEPROM_EMULATED)
        return HUX_SUCCESS;
    if (ombrel_d_eeprom::MacType(Node) == 31 && (word12 & 0x0080) == 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "EEPROM configuration check failed (word 0x12 must be set to load FLOP from "
                            "NVM (bit 7) for flash based EEPROMs.)\n");
        return _BrevMakeCode(ombrel_d_eeprom::kEepromUnconfigured);
    }
    HUX_FLASH_INFORMATION flash = {};
    (void)HuxGetFlashInfoStructure(handle, &flash);
    // The lookup takes the ID by address, so it gets a local copy.
    UINT16 id = flash.FlashId;
    const HUX_FLASH_CHIP_INFORMATION* chip = nullptr;
    // For a chip that is not found these stay 0. The opcode byte in word 0x11 must then be 0 as
    // well, and the sector size comparison is skipped.
    UINT8 small_erase = 0;
    UINT32 small_sector = 0;
    if (_HuxGetFlashChipInformationById(&id, &chip) && chip != nullptr) {
        small_erase = chip->SmallSectorErase;
        small_sector = chip->SmallSectorSize;
    }
    const UINT16 word11 = ombrel_d_eeprom::Word(handle, 0x11);
    // The high byte of word 0x11 holds the opcode: 0x2000 fits a chip whose small sector erase is
    // 0x20.
    if ((word11 >> 8) != small_erase) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "EEPROM configuration check failed (word 0x11 has incorrect sector erase opcode. Part "
                            "requires 0x%02x, 11h has 0x%02x)\n",
                            small_erase, word11 >> 8);
        return _BrevMakeCode(ombrel_d_eeprom::kEepromUnconfigured);
    }
    // Only sector sizes of 256 and 4096 have a code to compare, 0 and 1; any other size ends the
    // check with success.
    UINT32 expected = 0;
    if (small_sector == 256)
        expected = 0;
    else if (small_sector == 4096)
        expected = 1;
    else
        return HUX_SUCCESS;
    // The code is in bits 3 and 2: a word of 0x7E84 gives 1, which is right for 4096-byte sectors
    // and wrong for 256-byte ones.
    if (((word12 >> 2) & 3u) != expected) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "EEPROM configuration check failed (Sector size not match. Sector size: %d, word 12h: "
                            "0x%04x)\n",
                            small_sector, word12);
        return _BrevMakeCode(ombrel_d_eeprom::kEepromUnconfigured);
    }
    return HUX_SUCCESS;
}

// Scans the PCI devices for the first bridge in the ID table, maps the block its config space
// points to and reads the register from there. Each way of failing returns kNoVscc, which the
// caller takes as a reason to skip its validation.
UINT32 _BrevOmbrelReadVsccRegister(BREV_ADAPTER_NODE* Node) {
    const UINT32 count = HuxGetDeviceCount();
    if (count == 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "No DORNEL8 or DORNEL9 found in the system!\n");
        return ombrel_d_eeprom::kNoVscc;
    }
    auto* locations = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(count * sizeof(HUX_DEVICE_LOCATION)));
    if (locations == nullptr)
        return ombrel_d_eeprom::kNoVscc;
    // Passed in as the number of entries the array holds; afterwards it bounds the loop over the
    // scanned devices.
    UINT32 found = count;
    UINT32 result = ombrel_d_eeprom::kNoVscc;
    bool bridge = false;
    if (HuxScanForDevices(locations, &found) == 0) {
        for (UINT32 i = 0; i < found && !bridge; ++i) {
            HUX_DEVICE device = {};
            if (HuxGetDeviceInformation(&locations[i], &device) != 0 || device.VendorId != 0x8086)
                continue;
            // Once set, the flag also ends the outer loop, so only the first matching bridge is
            // used, whether or not its block can be read.
            for (UINT16 id : Global_BrevOmbrelLpcBridgeIds)
                bridge = bridge || device.DeviceId == id;
            if (!bridge)
                continue;
            UINT32 base = 0;
            (void)HuxReadPciConfig32(locations[i], ombrel_d_eeprom::kRootComplexDword, &base);
            // Bit 0 is not part of the address, so 0 and 1 both mean that no base is set. A value
            // of 0xFED1C001 gives the physical address 0xFED1C000.
            if (base < 2) {
                HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                                    "DORNEL8 SPIBAR not found - cannot read VSCC register\n");
                break;
            }
            void* mapped = nullptr;
            UINT32 length = ombrel_d_eeprom::kRootComplexBytes;
            const HUX_PHYSICAL_ADDRESS physical = base & ~1u;
            // A block that cannot be mapped cannot be read: the register
            // counts as unreadable rather than being read through nothing.
            if (HuxMmapAddress(&mapped, physical, &length) != 0 || mapped == nullptr ||
                length < ombrel_d_eeprom::kRootComplexBytes) {
                HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                                    "Could not map the root complex block - cannot read VSCC register\n");
                // A mapping shorter than asked for still has to be released before giving up.
                if (mapped != nullptr)
                    (void)HuxUnmapAddress(mapped, physical, length);
                break;
            }
            UINT8* block = static_cast<UINT8*>(mapped);
            switch (ombrel_d_eeprom::ChipMacType(Node)) {
            case tarsk_dornel8lan:
                // The shift moves bits 23 to 16 down to bits 15 to 8, where the caller looks for
                // the erase opcode. It also keeps the result at 0x00FFFFFF or below, so it cannot
                // be mistaken for kNoVscc.
                result = HuxReadRegister32(block + 0x30E0) >> 8;
                break;
            case tarsk_dornel9lan:
            case tarsk_dornel10lan:
                // Used unshifted, since here the opcode is already in bits 15 to 8. The lower
                // register is read for the log only. Both offsets lie inside the 0x4000 bytes
                // mapped above.
                result = HuxReadRegister32(block + 0x38C4);
                HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask, "Lower VSCC 0x%08x\n",
                                    HuxReadRegister32(block + 0x38C8));
                break;
            default:
                // The result stays kNoVscc, and the block is still unmapped below.
                HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "\nInvalid MAC Device Id\n");
                break;
            }
            (void)HuxUnmapAddress(mapped, physical, length);
        }
        if (!bridge)
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "No DORNEL8 or DORNEL9 found in the system!\n");
    }
    // Reached on each path after the allocation, including a failed scan, so the array is released
    // in one place.
    HUX_FREE(locations);
    return result;
}

// Whatever cannot be judged counts as success: an unreadable register or an unknown flash chip.
// Only a definite mismatch fails.
HUX_STATUS _BrevValidateDornelNvmConfig(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(handle);
    // Stays 0 when there is no mapped flash, and the test of bit 14 below then fails.
    UINT16 flash_status = 0;
    if (module != nullptr && module->Shared.flash_address != nullptr)
        flash_status = HuxReadRegister16(module->Shared.flash_address + 4);
    const UINT32 vscc = _BrevOmbrelReadVsccRegister(Node);
    // Has to come before the tests of single bits, because the all-ones marker would pass them.
    if (vscc == ombrel_d_eeprom::kNoVscc) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask,
                            "VSCC register could not be read. Not doing DORNEL VSCC validation.\n");
        return HUX_SUCCESS;
    }
    if (vscc == 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "VSCC register is 0 and not programmed - failing due to misconfigured BIOS.\n");
        return _BrevMakeCode(ombrel_d_eeprom::kFlashConfigurationError);
    }
    HUX_FLASH_INFORMATION flash = {};
    (void)HuxGetFlashInfoStructure(handle, &flash);
    UINT16 id = 0;
    (void)_HuxDornelFlashControlGetFlashId(handle, &id);
    const CHAR* name = nullptr;
    // The two lookups report the opposite way round: this one returns 0 when the chip is found,
    // the next one returns true.
    const bool known = _HuxLookupFlashChipIdAndStatus(id, &name) == 0;
    // A separate copy, because the lookup takes the ID by address and the original is still needed
    // for the maker test and the messages.
    UINT16 lookup = id;
    const HUX_FLASH_CHIP_INFORMATION* chip = nullptr;
    const bool described = _HuxGetFlashChipInformationById(&lookup, &chip) && chip != nullptr;
    HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask, "Flash ID 0x%04x, small erase 0x%02x, large erase 0x%02x\n", id,
                        described ? chip->SmallSectorErase : 0, described ? chip->LargeSectorErase : 0);
    if ((flash_status & 0x4000) == 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "DORNEL Flash status register error.\n");
        return _BrevMakeCode(ombrel_d_eeprom::kFlashConfigurationError);
    }
    // The high byte of the ID is the maker: 0xBF41 gives 0xBF. For these two makers bit 3 of the
    // register must be set as well.
    const UINT32 maker = id >> 8;
    if ((maker == 0xBF || maker == 0xC2) && (vscc & 0x8) == 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "SST Valid write status bit is not set.\n");
        return _BrevMakeCode(ombrel_d_eeprom::kFlashConfigurationError);
    }
    if (!known || !described) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask, "Flash ID 0x%04x is not known\n", id);
        HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask,
                            "Unable to validate opcodes - returning success by default.\n");
        return HUX_SUCCESS;
    }
    // Either of the chip's two erase opcodes will do. A register value of 0x2015 gives opcode
    // 0x20.
    const UINT32 opcode = (vscc >> 8) & 0xFFu;
    if (opcode == chip->SmallSectorErase || opcode == chip->LargeSectorErase)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Flash ID is recognized but erase opcodes are not correct.\n");
    return _BrevMakeCode(ombrel_d_eeprom::kFlashConfigurationError);
}

namespace ombrel_d_eeprom {

// The chipset generations answer with their write test (its configuration
// check only logged when it fails); the others with their own status.
HUX_STATUS ChipsetOr(BREV_ADAPTER_NODE* Node, UINT32 mac_type, HUX_STATUS other) {
    // For MAC types 50 to 57 the status passed in is dropped: a failed checksum or signature is
    // logged by the caller, but the write test decides what is returned.
    if (!ChipsetMac(mac_type))
        return other;
    const HUX_STATUS status = _BrevOmbrelTestEepromWrite(Node);
    if (status != HUX_SUCCESS) {
        // Runs only after a failed write, and its result goes to the log without changing the
        // status.
        const HUX_STATUS config = _BrevValidateDornelNvmConfig(Node);
        HuxMaskedDebugPrint(kProgressMask, "Flash configuration check returned 0x%08x\n", config);
    }
    return status;
}

} // namespace ombrel_d_eeprom

// Runs checksum, size word and signature in that order and stops at the first failure. Where the
// others return a failure code, MAC types 50 to 57 go through ChipsetOr, so they reach the write
// test from whichever step they stop at.
HUX_STATUS _BrevOmbrelTestEeprom(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 mac_type = ombrel_d_eeprom::MacType(Node);
    UINT32 size = 0;
    (void)HuxGetEepromSize(handle, &size);
    if (tarsk_validate_nvm_checksum(_HuxOmbrelHw(handle)) != 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "EEPROM Checksum check failed\n");
        return ombrel_d_eeprom::ChipsetOr(Node, mac_type, _BrevMakeCode(ombrel_d_eeprom::kEepromTestFailed));
    }
    HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask, "EEPROM Checksum check passed\n");
    HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask, "Validating EEPROM size word and signature where applicable\n");
    const HUX_STATUS size_word = HuxVerifyEepromSizeWord(handle);
    // An adapter with no size word check reports HUX_NOT_IMPLEMENTED, which must not count as a
    // failure.
    if (size_word != 0 && size_word != HUX_NOT_IMPLEMENTED) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "EEPROM configuration check failed (size word failed)\n");
        return ombrel_d_eeprom::ChipsetOr(Node, mac_type, _BrevMakeCode(ombrel_d_eeprom::kEepromUnconfigured));
    }
    const char* failure = nullptr;
    if (mac_type == 1) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask,
                            "EEPROM configuration check skipped on gorvinth adapters\n");
        return HUX_SUCCESS;
    } else if (mac_type >= 3 && mac_type <= 19) {
        // Only the top two bits count and they must be 01, so words from 0x4000 to 0x7FFF pass.
        if ((ombrel_d_eeprom::Word(handle, 0x0A) >> 14) != 1)
            failure = "EEPROM configuration check failed (word 0x0A had invalid siguature bits 15:14)\n";
    } else if (mac_type == 30 || mac_type == 31) {
        const HUX_STATUS status = _BrevIWolsennTestEepromConfiguration(Node);
        if (status != HUX_SUCCESS)
            return status;
    } else if (ombrel_d_eeprom::ChipsetMac(mac_type)) {
        // The signature here is 10 in the top two bits, so words from 0x8000 to 0xBFFF pass.
        if ((ombrel_d_eeprom::Word(handle, 0x13) >> 14) != 2)
            failure = "EEPROM configuration check failed (word 0x13 had invalid siguature bits 15:14)\n";
    } else if ((ombrel_d_eeprom::Word(handle, 0x12) >> 14) != 1) {
        failure = "EEPROM configuration check failed (word 0x12 had invalid siguature bits 15:14)\n";
    }
    if (failure != nullptr) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "%s", failure);
        return ombrel_d_eeprom::ChipsetOr(Node, mac_type, _BrevMakeCode(ombrel_d_eeprom::kEepromUnconfigured));
    }
    // MAC types up to 10 are done after the signature; the presence bit below is tested only for
    // higher ones outside 50 to 57.
    if (mac_type <= 10)
        return HUX_SUCCESS;
    if (ombrel_d_eeprom::ChipsetMac(mac_type))
        return ombrel_d_eeprom::ChipsetOr(Node, mac_type, HUX_SUCCESS);
    UINT32 eecd = 0;
    (void)HuxReadMacRegister32(handle, 0x0010, &eecd);
    if (eecd & 0x100)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                        "Hardware does not believe EEPROM is present/valid in EEC bit 8. Failing test\n");
    return _BrevMakeCode(ombrel_d_eeprom::kEepromTestFailed);
}

// Writes the complement of word 0, commits it and then looks for it in flash and in the RAL0
// register. Word 0 holds the start of the MAC address, so it is changed for the length of the test
// and must be restored on each path that changed it.
HUX_STATUS _BrevJornakTestShadowRam(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Failure is the starting value, and only the last comparison replaces it, so each early
    // return below reports a failed test.
    HUX_STATUS status = _BrevMakeCode(ombrel_d_eeprom::kShadowRamTestFailed);
    HuxMaskedDebugPrint(ombrel_d_eeprom::kProgressMask,
                        "Entering _BrevJornakTestShadowRam to test Shadow RAM related operations\n");
    UINT32 control = 0;
    (void)HuxReadMacRegister32(handle, ombrel_d_eeprom::kShadowControl, &control);
    if ((control & ombrel_d_eeprom::kFlashDetected) == 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "Shadow RAM can't be committed because FLASH device is not detected\n");
        return status;
    }
    // Has to be taken now, because the polling loop below overwrites control.
    const bool sector_before = (control & ombrel_d_eeprom::kActiveSector) != 0;
    UINT16 saved = 0;
    if (HuxReadEeprom16(handle, 0, &saved) != 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Shadow RAM can't be read\n");
        return status;
    }
    // The complement differs from the old word in each bit, so a stale value cannot pass for the
    // new one: 0x1B00 becomes 0xE4FF.
    const UINT16 complement = static_cast<UINT16>(~saved);
    // Every step below runs only while the ones before it succeeded; word 0
    // is put back whatever happened.
    [&]() {
        if (HuxWriteEeprom16(handle, 0, complement) != 0) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Shadow RAM can't be written\n");
            return;
        }
        UINT16 again = 0;
        if (HuxReadEeprom16(handle, 0, &again) != 0 || again != complement) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Shadow RAM can't be read again\n");
            return;
        }
        if (HuxUpdateEepromChecksum(handle) != 0) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Committing Shadow RAM to Flash failed\n");
            return;
        }
        bool done = false;
        // Up to 500 polls with 500 ms between them, so a commit that never finishes holds the test
        // for about 250 seconds.
        for (UINT32 poll = 0; poll < 500; ++poll) {
            (void)HuxReadMacRegister32(handle, ombrel_d_eeprom::kShadowControl, &control);
            if ((control & ombrel_d_eeprom::kCommitBusy) == 0) {
                done = true;
                break;
            }
            HuxDelayMilliseconds(500);
        }
        if (!done) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Shadow RAM commit timeout\n");
            return;
        }
        const bool sector_after = (control & ombrel_d_eeprom::kActiveSector) != 0;
        // A commit is expected to switch the active sector, so an unchanged bit means the new
        // image did not take effect.
        if (sector_after == sector_before) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                                "Active sector didn't change after Shadow RAM commit and is: %d\n",
                                sector_after ? 1 : 0);
            return;
        }
        UINT16 flash_word = 0;
        // Word 0 of the newly active sector: offset 4096 when the bit is set after the commit, 0
        // when it is clear.
        if (HuxReadFlash16(handle, sector_after ? 4096u : 0u, &flash_word) != 0) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "Flash read failed\n");
            return;
        }
        if (flash_word != complement) {
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                                "Value written to Shadow RAM : %04X and the one read from FLASH: %04X doesn't "
                                "match\n",
                                complement, flash_word);
            return;
        }
        // Bit 26 is set and 500 ms allowed to pass before RAL0 is read, since that register has to
        // show the word as loaded back from the NVM.
        UINT32 ctrl = 0;
        (void)HuxReadMacRegister32(handle, 0x0000, &ctrl);
        (void)HuxWriteMacRegister32(handle, 0x0000, ctrl | 0x4000000u);
        HuxDelayMilliseconds(500);
        UINT32 ral0 = 0;
        (void)HuxReadMacRegister32(handle, 0x5400, &ral0);
        // Only the low 16 bits correspond to word 0; the upper half of the register is ignored.
        if ((ral0 & 0xFFFFu) == complement)
            status = HUX_SUCCESS;
        else
            HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                                "RAL0 register content doesn't match value set in Shadow RAM\n");
    }();
    // The returned status speaks for the test alone; trouble with the restore shows up in the log.
    if (HuxWriteEeprom16(handle, 0, saved) != 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask, "MAC address recovery failed on Shadow RAM write\n");
    } else if (HuxUpdateEepromChecksum(handle) != 0) {
        HuxMaskedDebugPrint(ombrel_d_eeprom::kErrorMask,
                            "MAC address recovery failed on comitting Shadow RAM to Flash\n");
    } else {
        // The same step as in the test, so that the controller takes up the restored address
        // instead of keeping the complement.
        UINT32 ctrl = 0;
        (void)HuxReadMacRegister32(handle, 0x0000, &ctrl);
        (void)HuxWriteMacRegister32(handle, 0x0000, ctrl | 0x4000000u);
        HuxDelayMilliseconds(500);
    }
    return status;
}
