// The public EEPROM calls: word and buffer access with their log lines, the
// Ipsomar id, and the generic fallbacks for erasing, the part number and the
// MAC address, which work on any module that serves the word slots.
#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

// The public EEPROM calls check the handle and pass the request to the module's entry in
// NdiFunctions, through hux::CallSlot or, where a generic path exists, hux::SlotAnswered. The word
// calls HuxReadEeprom16 and HuxWriteEeprom16 are the base of those generic paths: erasing, the
// part number and the MAC address are built from them when the module gives no answer of its own.
// The checksum and CRC calls go to the module as well, and HuxGetEepromInfo hands out the record
// kept in the adapter itself.
constexpr UINT32 kNvmMask = 0x40000;

// EEPROM words of the generic fallbacks.
constexpr UINT32 kMacAddressWord = 0;
constexpr UINT32 kPartNumberHighWord = 8;
constexpr UINT32 kPartNumberLowWord = 9;

} // namespace

// The module's answer is returned unchanged, with HUX_NOT_IMPLEMENTED supplied as the fallback for
// the slot. *Value is looked at for the log only after a success, so a caller must not rely on it
// after a failure. WordIndex is not checked against the EEPROM size here.
HUX_STATUS HuxReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncReadEeprom16, HUX_NOT_IMPLEMENTED, Handle, WordIndex, Value);
    if (status == 0)
        HuxMaskedDebugPrint(kNvmMask, "Read 0x%04x from word 0x%04x\n", *Value, WordIndex);
    else
        HuxMaskedDebugPrint(kNvmMask, "Read from word %d failed code %08x %s\n", static_cast<int>(WordIndex), status,
                            hux::StatusText(status));
    return status;
}

// The generic erase and the generic MAC address write both store their words through this call, so
// each of their words gets its own handle check and its own log line.
HUX_STATUS HuxWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteEeprom16, HUX_NOT_IMPLEMENTED, Handle, WordIndex, Data);
    if (status == 0)
        HuxMaskedDebugPrint(kNvmMask, "Wrote 0x%04x to word %d\n", Data, static_cast<int>(WordIndex));
    else
        HuxMaskedDebugPrint(kNvmMask, "Write to word %d failed code %08x %s\n", static_cast<int>(WordIndex), status,
                            hux::StatusText(status));
    return status;
}

// DataLength counts 16-bit words, not bytes, so Data must have room for 2 * DataLength bytes. A
// length of 0 is refused before the module is asked.
HUX_STATUS HuxReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Data == nullptr || DataLength == 0)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncReadEepromBuffer16, HUX_NOT_IMPLEMENTED, Handle,
                                            WordIndex, DataLength, Data);
    if (status == 0)
        HuxMaskedDebugPrint(kNvmMask, "Read %04d words from offset 0x%04x\n", static_cast<int>(DataLength), WordIndex);
    else
        HuxMaskedDebugPrint(kNvmMask, "Read from offset 0x%04x failed code %08x %s", WordIndex, status,
                            hux::StatusText(status));
    return status;
}

// Follows the same rules as the buffer read: the length is in words, and a null buffer or a length
// of 0 never reaches the module.
HUX_STATUS HuxWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Data == nullptr || DataLength == 0)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteEepromBuffer16, HUX_NOT_IMPLEMENTED,
                                            Handle, WordIndex, DataLength, Data);
    if (status == 0)
        HuxMaskedDebugPrint(kNvmMask, "Writen buffer of %04d words from offset 0x%04x\n", static_cast<int>(DataLength),
                            WordIndex);
    else
        HuxMaskedDebugPrint(kNvmMask, "Write buffer from offset 0x%04x failed code %08x %s", WordIndex, status,
                            hux::StatusText(status));
    return status;
}

HUX_STATUS HuxReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (IpsomarId == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncReadIpsomarId, HUX_NOT_IMPLEMENTED, Handle, IpsomarId);
    if (status == 0)
        HuxMaskedDebugPrint(kNvmMask, "Read IpsomarId: 0x%08x\n", *IpsomarId);
    else
        HuxMaskedDebugPrint(kNvmMask, "Read IpsomarId failed code %08x %s\n", status, hux::StatusText(status));
    return status;
}

HUX_STATUS HuxWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteIpsomarId, HUX_NOT_IMPLEMENTED, Handle, IpsomarId);
    if (status == 0)
        HuxMaskedDebugPrint(kNvmMask, "Wrote IpsomarId 0x%08X\n", IpsomarId);
    else
        HuxMaskedDebugPrint(kNvmMask, "Write IpsomarId failed code %08X %s\n", status, hux::StatusText(status));
    return status;
}

// The module's own erase comes first; the word loop runs when hux::SlotAnswered returns false.
HUX_STATUS HuxEraseEepromImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncEraseEepromImage, status, Handle))
        return status;
    // Generic erase: every word to 0xFFFF, going on after a failed word; the
    // last word's status is the answer.
    UINT32 size = 0;
    // A failed size query sets the size to 0, which skips the loop below and leaves
    // HUX_NOT_IMPLEMENTED as the answer.
    if (HuxGetEepromSize(Handle, &size) != 0)
        size = 0;
    HuxMaskedDebugPrint(kNvmMask, "Erasing EEPROM generically\n");
    // The starting value matters for an empty loop: without it, status would not say that no word
    // was written.
    status = HUX_NOT_IMPLEMENTED;
    for (UINT32 word = 0; word < size; ++word)
        status = HuxWriteEeprom16(Handle, word, 0xFFFF);
    return status;
}

// Example for the generic path: word 8 = 0xE123 and word 9 = 0x4500 give 0xE1234500.
HUX_STATUS HuxReadPartNumber(HUX_ADAPTER_HANDLE Handle, UINT32* PartNumber) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PartNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncReadPartNumber, status, Handle, PartNumber))
        return status;
    // Words 8 and 9 hold the part number, high word first; a word that cannot
    // be read counts as 0.
    UINT16 high = 0;
    UINT16 low = 0;
    // status keeps the answer for the high word and is what the caller gets; the low word's answer
    // just decides whether its half becomes 0.
    status = HuxReadEeprom16(Handle, kPartNumberHighWord, &high);
    if (status != 0)
        high = 0;
    if (HuxReadEeprom16(Handle, kPartNumberLowWord, &low) != 0)
        low = 0;
    *PartNumber = static_cast<UINT32>(high) << 16 | low;
    return status;
}

// MacAddress must have room for 6 bytes. The address type is judged after the module has had its
// chance, so a module can serve a SAN address although the generic path knows just the LAN one.
HUX_STATUS HuxReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType, UINT8* MacAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncReadMacAddressFromEeprom, status, Handle, AddressType,
                          MacAddress))
        return status;
    if (AddressType == HUX_MAC_ADDRESS_SAN)
        return HUX_FEATURE_NOT_SUPPORTED;
    if (AddressType != HUX_MAC_ADDRESS_LAN)
        return HUX_NOT_IMPLEMENTED;
    // Words 0 to 2, each stored low byte first; a word that cannot be read
    // gives two zero bytes. The answer is the last word's.
    for (UINT32 i = 0; i < 3; ++i) {
        // A fresh 0 for each round keeps one word's value from leaking into the next.
        UINT16 word = 0;
        status = HuxReadEeprom16(Handle, kMacAddressWord + i, &word);
        if (status != 0)
            word = 0;
        // Example: word 0 = 0x1100 gives MacAddress[0] = 0x00 and MacAddress[1] = 0x11; word 2
        // fills bytes 4 and 5.
        MacAddress[2 * i] = static_cast<UINT8>(word & 0xFF);
        MacAddress[2 * i + 1] = static_cast<UINT8>(word >> 8);
    }
    return status;
}

// The generic path is the inverse of HuxReadMacAddressFromEeprom and reads 6 bytes from
// MacAddress. A SAN address gets HUX_NOT_IMPLEMENTED here, where the read answers
// HUX_FEATURE_NOT_SUPPORTED. It writes the three address words and makes no checksum call.
HUX_STATUS HuxWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType, UINT8* MacAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncWriteMacAddressToEeprom, status, Handle, AddressType, MacAddress))
        return status;
    if (AddressType != HUX_MAC_ADDRESS_LAN)
        return HUX_NOT_IMPLEMENTED;
    for (UINT32 i = 0; i < 3; ++i) {
        // The shift binds tighter than the OR, so the odd byte lands in the high half: bytes 0x00,
        // 0x11 become 0x1100, the layout the read takes apart.
        const UINT16 word = static_cast<UINT16>(MacAddress[2 * i] | MacAddress[2 * i + 1] << 8);
        status = HuxWriteEeprom16(Handle, kMacAddressWord + i, word);
    }
    return status;
}

// Shares its slot with HuxUpdateManageabilityCrcs; the last argument, FALSE here and TRUE there,
// is what tells the module to check or to update. EepromImage is passed on without a null check,
// since HuxUpdateEepromChecksumAndCrc passes null on purpose.
HUX_STATUS HuxValidateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEvaluateManageabilityCrcs, HUX_NOT_IMPLEMENTED, Handle,
                         EepromImage, EepromImageSize, static_cast<BOOLEAN>(FALSE));
}

HUX_STATUS HuxUpdateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEvaluateManageabilityCrcs, HUX_NOT_IMPLEMENTED, Handle,
                         EepromImage, EepromImageSize, static_cast<BOOLEAN>(TRUE));
}

// The checksum call comes last and its status is the result, so a module without manageability
// CRCs can still succeed.
HUX_STATUS HuxUpdateEepromChecksumAndCrc(HUX_ADAPTER_HANDLE Handle) {
    // The manageability CRCs of the live NVM first; their answer does not
    // decide the call.
    (void)HuxUpdateManageabilityCrcs(Handle, nullptr, 0);
    return HuxUpdateEepromChecksum(Handle);
}

// The pointer leads into the adapter record itself: the caller must not free it, and it dies with
// the record in HuxReleaseAdapter. An invalid handle gives null, but a failed size query does not,
// so SizeInWords can still be 0 in the returned record.
HUX_EEPROM_INFORMATION* HuxGetEepromInfo(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    // The size query lets the module fill the record the first time.
    if (Handle->EepromInfo.SizeInWords == 0) {
        // The size itself is dropped; the query is made for what it leaves in EepromInfo.
        UINT32 size = 0;
        (void)HuxGetEepromSize(Handle, &size);
    }
    return &Handle->EepromInfo;
}
