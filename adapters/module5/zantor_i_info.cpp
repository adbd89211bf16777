// What a 40-gigabit device and its firmware report of themselves, all over
// the admin queue: the alternate RAM, the firmware version and whether the
// firmware is usable, the part number, the device and function capability
// lists and the switch configuration with the element ids the adapter keeps.
#include <cstdio>
#include <cstring>

#include "zantor_i.h"

using namespace hux_zantor;

namespace {

// Answers questions about the adapter by sending admin commands and translating each result into a
// HUX status. A routine that may need the tools queue puts a ZantorToolsAqHold on its stack before
// the first command and gives up with the hold's status if that is nonzero. Most answers go out
// through the caller's pointers. The switch walk instead leaves its results in the interface
// structure: the seids, the VSI and VEB contexts and a heap copy of the raw page.
constexpr UINT32 kAltRamWords = 2048;
constexpr HUX_STATUS kAltRamReadFailed = 0xC86A2040u;
constexpr HUX_STATUS kAltRamWriteFailed = 0xC86A2041u;
constexpr HUX_STATUS kEepromReadFailed = 0xC86A2029u;
// Size of the first attempt only; _HuxZantorDiscoverCapabilities allocates again when the firmware
// asks for more.
constexpr UINT16 kCapabilityBuffer = 1536;
constexpr UINT16 kSwitchPage = 512;
constexpr UINT32 kSwitchHeader = 16, kSwitchElement = 16;
// A 512-byte page holds its header and at most this many elements,
// whatever count the firmware reports.
constexpr UINT32 kSwitchElementsPerPage = (kSwitchPage - kSwitchHeader) / kSwitchElement;
// Bit 0 of this register decides whether the version string ends in DBG.
constexpr UINT32 kDebugModeRegister = 0x78E8C;

// Values of an element's first byte. The walk skips elements of other types.
enum : UINT8 { kElementMac = 1, kElementPf = 2, kElementVeb = 17, kElementVsi = 19 };

// Joins two bytes, low one first, so neither the alignment of the page nor the host's byte order
// matters: 0x34, 0x12 gives 0x1234.
UINT16 Le16(const UINT8* Bytes) { return static_cast<UINT16>(Bytes[0] | Bytes[1] << 8); }

} // namespace

// Sends no command; the answer is a constant. Size is written unchecked and must not be null.
HUX_STATUS _HuxZantorGetAltRamSize(HUX_ADAPTER_HANDLE, UINT32* Size) {
    *Size = kAltRamWords;
    return HUX_SUCCESS;
}

// The alternate-RAM routines and the part-number read take the tools queue
// like every other routine of the module that sends admin commands: on an
// adapter whose commands go through the tools queue the parked ring would
// otherwise never answer them. The acquire answers 0 without taking
// anything on an adapter with its own queue.
HUX_STATUS _HuxZantorReadAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32* Value) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    // The command reads two address and value pairs. Only one word is wanted, so the second value
    // lands here and is dropped.
    UINT32 unused = 0;
    if (zantor_aq_alternate_read(_HuxZantorHw(Handle), Address, Value, 0xFFFFFFFFu, &unused) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x800000, "_HuxZantorReadAltRam32: read failed at address: %x", Address);
        return kAltRamReadFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Value) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    if (zantor_aq_alternate_write(_HuxZantorHw(Handle), Address, Value, 0xFFFFFFFFu, 0) != ZANTOR_SUCCESS)
        return kAltRamWriteFailed;
    return HUX_SUCCESS;
}

// Count goes to the shared code as it stands, so Buffer must have room for that many 32-bit words.
HUX_STATUS _HuxZantorReadAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32* Buffer) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    if (zantor_aq_alternate_read_indirect(_HuxZantorHw(Handle), Address, Count, Buffer) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x800000, "_HuxZantorReadAltRam: read failed at address: %x", Address);
        return kAltRamReadFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32* Buffer) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    if (zantor_aq_alternate_write_indirect(_HuxZantorHw(Handle), Address, Count, Buffer) != ZANTOR_SUCCESS)
        return kAltRamReadFailed;
    return HUX_SUCCESS;
}

// *Size is only read, as the size of Buffer; it is not updated to the length of the string.
HUX_STATUS _HuxZantorReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size) {
    if (Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    if (zantor_read_pba_string(_HuxZantorHw(Handle), reinterpret_cast<UINT8*>(Buffer), *Size) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x40000, "ERROR: Failed to read Part Number string.\n");
        return kEepromReadFailed;
    }
    return HUX_SUCCESS;
}

// The verdict travels in Status alone: the return value is HUX_SUCCESS even for invalid firmware.
// It goes by stored flags and sends no admin command itself.
HUX_STATUS _HuxZantorGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* Status) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    HUX_FIRMWARE_STATUS status = HUX_FIRMWARE_INVALID;
    if (zantor->IsFwEnabled && zantor->IsAqEnabled) {
        status = HUX_FIRMWARE_VALID;
    } else if (HuxIsDriverlessMode()) {
        // Without a driver the flags may be unset, so an EEPROM that answers a read of word 0
        // counts as valid firmware. The word's value is not looked at.
        UINT16 word = 0;
        if (HuxReadEeprom16(Handle, 0, &word) == 0)
            status = HUX_FIRMWARE_VALID;
    }
    if (Status != nullptr)
        *Status = status;
    return HUX_SUCCESS;
}

// Buffer needs 35 bytes. The longest text, "FW:65535.65535 API:65535.65535 DBG", has 34 characters
// and fills it exactly with its terminator. A failed version query still returns HUX_SUCCESS, with
// an empty string; only a refused hold is reported as an error.
HUX_STATUS _HuxZantorGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    UINT32 debug = 0;
    (void)HuxReadMacRegister32(Handle, kDebugModeRegister, &debug);
    UINT16 fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
    UINT32 build = 0;
    if (zantor_aq_get_firmware_version(_HuxZantorHw(Handle), &fw_major, &fw_minor, &build, &api_major, &api_minor,
                                       nullptr) == ZANTOR_SUCCESS) {
        (void)std::snprintf(Buffer, 35, "FW:%d.%d API:%d.%d %s", fw_major, fw_minor, api_major, api_minor,
                            (debug & 1u) != 0 ? "DBG" : "");
    } else {
        Buffer[0] = '\0';
        HuxMaskedDebugPrint(0x200, "Failed to fetch firmware version\n");
    }
    return HUX_SUCCESS;
}

// The list is freed before the return, so the caller receives only the status.
HUX_STATUS _HuxZantorDiscoverCapabilities(HUX_ADAPTER_HANDLE Handle, BOOLEAN Device) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    zantor_hw* hw = _HuxZantorHw(Handle);
    const UINT16 opcode = Device ? zantor_aqc_opc_list_dev_capabilities : zantor_aqc_opc_list_func_capabilities;
    void* buffer = HUX_ALLOC(kCapabilityBuffer);
    if (buffer == nullptr)
        return kAllocationFailed;
    UINT16 needed = 0;
    HUX_STATUS answer = HUX_SUCCESS;
    if (zantor_aq_discover_capabilities(hw, buffer, kCapabilityBuffer, &needed, opcode, nullptr) != ZANTOR_SUCCESS) {
        // Once more with the size the list needs.
        HUX_FREE(buffer);
        // If the failed call left needed at 0 there is no size to retry with; the null pointer
        // then ends in kAllocationFailed. With needed at 2048 the second attempt gets 2048 bytes.
        buffer = needed != 0 ? HUX_ALLOC(needed) : nullptr;
        if (buffer == nullptr)
            answer = kAllocationFailed;
        else if (zantor_aq_discover_capabilities(hw, buffer, needed, &needed, opcode, nullptr) != ZANTOR_SUCCESS)
            answer = kAqCommandFailed;
    }
    HUX_FREE(buffer);
    return answer;
}

HUX_STATUS _HuxZantorGetSwitchConfiguration(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorGetSwitchConfiguration";
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    UINT8 page[kSwitchPage] = {};
    UINT16 next = 0;
    const zantor_status_code chip = zantor_aq_get_switch_config(hw, page, sizeof(page), &next, nullptr);
    // Cleared before the result is checked, so a failed query also leaves it FALSE. Only a VEB
    // element sets it again.
    zantor->IsVebEnabled = FALSE;
    if (chip != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x200, "%s: get switch config failed %d aq_err=%x\n", kName, chip,
                            static_cast<UINT32>(hw->aq.asq_last_status));
        return kAqCommandFailed;
    }
    const UINT32 reported = Le16(page);
    HuxMaskedDebugPrint(0x200, "%s: header: %d reported %d total\n", kName, static_cast<int>(reported),
                        static_cast<int>(Le16(page + 2)));
    // The interface owns this copy. It is released and nulled before the zero check, so an empty
    // report leaves no stale page behind.
    HUX_FREE(zantor->SwitchConfig);
    zantor->SwitchConfig = nullptr;
    if (reported == 0)
        return HUX_SUCCESS;
    // The count is the firmware's: the walk and the copy stop at the page.
    const UINT32 elements = reported < kSwitchElementsPerPage ? reported : kSwitchElementsPerPage;
    // Three elements take 3 * 16 + 16 = 64 bytes; the limit of 31 takes 512, exactly the page.
    const UINT32 bytes = elements * kSwitchElement + kSwitchHeader;
    zantor->SwitchConfig = HUX_ALLOC(bytes);
    // A failed allocation is not an error: the walk below reads the page on the stack, not this
    // copy.
    if (zantor->SwitchConfig != nullptr)
        std::memcpy(zantor->SwitchConfig, page, bytes);
    HUX_STATUS answer = HUX_SUCCESS;
    for (UINT32 i = 0; i < elements; ++i) {
        // Element 2 starts at 16 + 2 * 16 = 48. Byte 0 is the type, bytes 2 and 3 the seid, bytes
        // 4 and 5 the uplink.
        const UINT8* element = page + kSwitchHeader + i * kSwitchElement;
        const UINT16 seid = Le16(element + 2);
        const UINT16 uplink = Le16(element + 4);
        switch (element[0]) {
        case kElementMac:
            zantor->MacSeid = seid;
            break;
        case kElementPf:
            zantor->PfSeid = seid;
            // Provisional: a VSI element later in the page replaces it with its own seid.
            zantor->VsiSeid = uplink;
            HuxMaskedDebugPrint(0x200, "%s: PF seid %d, uplink %d\n", kName, seid, uplink);
            break;
        case kElementVeb:
            zantor->VebCtx.seid = seid;
            // Takes the PF seid stored so far, so the result depends on whether the PF element
            // came earlier in the page.
            zantor->VebCtx.uplink_seid = static_cast<UINT16>(zantor->PfSeid);
            zantor->IsVebEnabled = TRUE;
            break;
        case kElementVsi:
            zantor->VsiSeid = seid;
            // Set before the query, which is handed this context.
            zantor->VsiCtx.seid = seid;
            if (zantor_aq_get_vsi_params(hw, &zantor->VsiCtx) != ZANTOR_SUCCESS) {
                HuxMaskedDebugPrint(0x200, "%s: get switch config failed %d aq_err=%x\n", kName, -53,
                                    static_cast<UINT32>(hw->aq.asq_last_status));
                // The failure is remembered but the walk goes on, so the remaining elements are
                // still stored.
                answer = kAqCommandFailed;
            }
            // Written after the query, so the element's uplink is what stays in the context, even
            // when the query failed.
            zantor->VsiCtx.uplink_seid = uplink;
            break;
        default:
            break;
        }
    }
    return answer;
}

HUX_STATUS _HuxZantorReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    zantor_hw* hw = _HuxZantorHw(Handle);
    ZantorToolsAqHold hold(Handle);
    // A refused hold matters only on an adapter in debug-queue mode; otherwise the routine carries
    // on.
    if (hw->aq_dbg_ena && hold.status() != 0)
        return hold.status();
    // Major version in the high half, minor in the low: 4.0 packs to 0x40000 and still reads the
    // EEPROM in debug-queue mode, while 4.1 packs to 0x40001 and asks the shared code.
    const UINT32 firmware = static_cast<UINT32>(hw->aq.fw_maj_ver) << 16 | hw->aq.fw_min_ver;
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE ||
        (hw->aq_dbg_ena && firmware <= 0x40000u) || HuxIsDriverlessMode())
        return HuxReadMacAddressFromEeprom(Handle, HUX_MAC_ADDRESS_LAN, MacAddress);
    return zantor_get_mac_addr(hw, MacAddress) == ZANTOR_SUCCESS ? HUX_SUCCESS : kHardwareFailure;
}
