// The MAC addresses a 10-gigabit NVM keeps and the LAN port a PCI function
// is: each port's LAN section holds its address (words 9 and 10 point to
// them), the chip layer's storage-network block another, an alternative
// block a third, and some MAC types keep a copy beside the PCI serial
// number. Words are read through the public NVM call.
#include "core/huxbounds.h"
#include "quorin_api.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_eeprom_addresses {

// The words a 16-bit word number reaches.
constexpr UINT64 kWordSpace = 0x10000;

} // namespace quorin_eeprom_addresses

namespace {

constexpr UINT32 kFunctionSelectWord = 1;
constexpr UINT32 kConfigurationPointer = 6;
constexpr UINT32 kLan0Pointer = 9;
constexpr UINT32 kLan1Pointer = 10;
constexpr UINT32 kAlternativeMacPointer = 55;
constexpr UINT16 kPortOverrideDevices[] = {0x10C7, 0x10C8};

// A word that cannot be read counts as 0.
UINT16 Word(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    UINT16 value = 0;
    if (HuxReadEeprom16(Handle, Index, &value) != HUX_SUCCESS)
        return 0;
    return value;
}

bool ValidPointer(UINT16 Pointer) { return Pointer != 0 && Pointer != 0xFFFF; }

UINT32 PciFunction(HUX_ADAPTER_HANDLE Handle) { return Handle->DeviceLocation.Bytes[1] >> 5; }

bool PortOverrideDevice(UINT16 Device) {
    for (UINT16 id : kPortOverrideDevices)
        if (id == Device)
            return true;
    return false;
}

// Three words from `First` into six bytes, low byte first. A word that
// cannot be read gives two zero bytes, and the first failure is the
// answer, so that a partly read address is never reported as read.
HUX_STATUS ReadAddressWords(HUX_ADAPTER_HANDLE Handle, UINT32 First, UINT8* MacAddress) {
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < 3; ++i) {
        UINT16 word = 0;
        const HUX_STATUS read = HuxReadEeprom16(Handle, First + i, &word);
        if (read != HUX_SUCCESS) {
            word = 0;
            if (status == HUX_SUCCESS)
                status = read;
        }
        MacAddress[2 * i] = static_cast<UINT8>(word);
        MacAddress[2 * i + 1] = static_cast<UINT8>(word >> 8);
    }
    return status;
}

} // namespace

// ---- LAN port ---------------------------------------------------------------------------------

// The configuration section's word 5 is found in 32-bit arithmetic, so
// that a pointer of 0xFFFF (no section) reads nothing instead of wrapping
// to word 4.
BOOLEAN _HuxQuorinGetLanFuncSelect(HUX_ADAPTER_HANDLE Handle) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    if (mac > kMacPendrow)
        return (Word(Handle, kFunctionSelectWord) & 0x8000) != 0 ? TRUE : FALSE;
    const UINT32 section = Word(Handle, kConfigurationPointer);
    const UINT16 control = Word(Handle, section + 5);
    const UINT16 bit = mac == kMacGesmaro ? 0x0400 : 0x0008;
    return (control & bit) != 0 ? TRUE : FALSE;
}

UINT32 _HuxQuorinGetLanPort(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 function = PciFunction(Handle);
    const BOOLEAN swapped = _HuxQuorinGetLanFuncSelect(Handle);
    if (!PortOverrideDevice(Handle->VendorInfo.Device)) {
        if (swapped)
            return function == 0 ? 1 : 0;
        return function;
    }
    const UINT32 section = Word(Handle, kConfigurationPointer);
    const UINT16 control = Word(Handle, section + 5);
    if (!swapped && (control & 0x0400) != 0 && function == 0)
        return 1 - (control & 0x1);
    return function;
}

// ---- the serial-number copy ----------------------------------------------------------------

// A valid pointer is never below 1, so a location of 0 means there is
// none: no address is read, written or copied then.
HUX_STATUS _HuxIQuorinGetSerialMacAddressLocation(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                                  UINT16* MacAddressLocation) {
    *MacAddressLocation = 0;
    UINT32 limit = 0;
    UINT16 pointer = 0;
    if (Image != nullptr) {
        if (ImageSize <= 5)
            return kConfigurationFailed;
        pointer = ImageSize > kConfigurationPointer ? Image[kConfigurationPointer] : 0;
        limit = ImageSize;
    } else {
        HUX_STATUS status = HuxGetEepromSize(Handle, &limit);
        if (status != HUX_SUCCESS)
            return status;
        status = HuxReadEeprom16(Handle, kConfigurationPointer, &pointer);
        if (status != HUX_SUCCESS)
            return status;
    }
    if (!ValidPointer(pointer) || pointer >= limit)
        return HUX_SUCCESS;
    // The copy's place is computed wide: a section near the end of the word
    // space names no word there, not one of the image's first words.
    UINT64 location = 0;
    switch (Handle->HuxMacType) {
    case kMacHalbrine:
    case kMacPendrow:
        location = static_cast<UINT64>(pointer) + 17;
        break;
    case kMacRastovel:
        location = static_cast<UINT64>(pointer) + 4;
        break;
    default:
        *MacAddressLocation = pointer;
        return HUX_FEATURE_NOT_SUPPORTED;
    }
    if (_HuxIndexInside(location, quorin_eeprom_addresses::kWordSpace))
        *MacAddressLocation = static_cast<UINT16>(location);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxIQuorinReadSerialMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    UINT16 location = 0;
    const HUX_STATUS status = _HuxIQuorinGetSerialMacAddressLocation(Handle, nullptr, 0, &location);
    if (status != HUX_SUCCESS || location == 0)
        return status;
    return ReadAddressWords(Handle, location, MacAddress);
}

// ---- reading an address ---------------------------------------------------------------------

HUX_STATUS _HuxQuorinReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                              UINT8* MacAddress) {
    switch (AddressType) {
    case HUX_MAC_ADDRESS_LAN: {
        const UINT32 section = Word(Handle, _HuxQuorinGetLanPort(Handle) != 0 ? kLan1Pointer : kLan0Pointer);
        return ReadAddressWords(Handle, section + 1, MacAddress);
    }
    case HUX_MAC_ADDRESS_SAN:
        return quorin_get_san_mac_addr(_HuxQuorinHw(Handle), MacAddress) != QUORIN_SUCCESS ? HUX_FEATURE_NOT_SUPPORTED
                                                                                           : HUX_SUCCESS;
    case HUX_MAC_ADDRESS_PCI_SERIAL:
        return _HuxIQuorinReadSerialMacAddress(Handle, MacAddress);
    case HUX_MAC_ADDRESS_ALTERNATE:
        // The block's first entry, whatever the port.
        return ReadAddressWords(Handle, Word(Handle, kAlternativeMacPointer), MacAddress);
    default:
        return HUX_FEATURE_NOT_SUPPORTED;
    }
}

HUX_STATUS _HuxIQuorinReadMacAddressByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                            UINT8* MacAddress, UINT32 Index) {
    (void)Index;
    return _HuxQuorinReadMacAddressFromEeprom(Handle, AddressType, MacAddress);
}
