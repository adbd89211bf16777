// Writing the MAC addresses a 10-gigabit NVM keeps (each port's LAN
// section, the storage-network blocks, the alternative block, the copy
// beside the PCI serial number), carrying the board's own addresses into a
// new NVM image before it is written, and the NVM's version text, tracking
// (Ipsomar) id, pointer words and ASF support. Words go through the public
// NVM calls; a word that cannot be read counts as 0.
#include <cstdio>
#include <initializer_list>

#include "quorin_api.h"
#include "quorin_nvm.h"
#include "quorin_nvm_i.h"

using namespace hux_quorin;

namespace quorin_eeprom_identity {

constexpr UINT32 kLan0Pointer = 9;
constexpr UINT32 kLan1Pointer = 10;
constexpr UINT32 kVersionWord = 24;
constexpr UINT32 kAlternativeSanPointer = 39;
constexpr UINT32 kSanPointer = 40;
constexpr UINT32 kOldVersionLow = 41;
constexpr UINT32 kOldVersionHigh = 42;
constexpr UINT32 kIpsomarLow = 45;
constexpr UINT32 kIpsomarHigh = 46;
constexpr UINT32 kAlternativeMacPointer = 55;

// A failed read comes back as 0, which ValidPointer refuses, so a pointer word that cannot be read
// is handled like one that names no block.
UINT16 Word(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    UINT16 value = 0;
    if (HuxReadEeprom16(Handle, Index, &value) != HUX_SUCCESS)
        return 0;
    return value;
}

bool ValidPointer(UINT16 Pointer) { return Pointer != 0 && Pointer != 0xFFFF; }

// The function number sits in bits 5 and up of the second location byte: 0x20 gives function 1,
// 0x40 function 2.
UINT32 PciFunction(HUX_ADAPTER_HANDLE Handle) { return Handle->DeviceLocation.Bytes[1] >> 5; }

// Low byte first, the order ReadAddressWords unpacks: for the address 02 11 22 33 44 55, index 0
// gives 0x1102 and index 2 gives 0x5544. Index must stay within 0 to 2.
UINT16 AddressWord(const UINT8* MacAddress, UINT32 Index) {
    return static_cast<UINT16>(MacAddress[2 * Index] | MacAddress[2 * Index + 1] << 8);
}

// Three address words from `First`; the last write's status.
HUX_STATUS WriteAddressWords(HUX_ADAPTER_HANDLE Handle, UINT32 First, const UINT8* MacAddress) {
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < 3; ++i)
        status = HuxWriteEeprom16(Handle, First + i, AddressWord(MacAddress, i));
    return status;
}

} // namespace quorin_eeprom_identity

// ---- the serial-number copy ----------------------------------------------------------------

// Only words inside the image are stored; without a location nothing is.
HUX_STATUS _HuxQuorinWriteSerialMacAddress(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                           UINT8* MacAddress) {
    UINT16 location = 0;
    // With an image, the location comes from the image's own word 6, so the address lands where
    // the new layout keeps it. The status has to be tested as well as the location, because an
    // unsupported MAC type answers an error together with a nonzero location.
    HUX_STATUS status = _HuxIQuorinGetSerialMacAddressLocation(Handle, Image, ImageSize, &location);
    if (status != HUX_SUCCESS || location == 0)
        return status;
    for (UINT32 i = 0; i < 3; ++i) {
        // The sum is 32 bits wide, so a location of 0xFFFF goes on to 0x10000 instead of wrapping
        // to word 0.
        const UINT32 at = static_cast<UINT32>(location) + i;
        if (Image != nullptr) {
            if (at < ImageSize)
                Image[at] = quorin_eeprom_identity::AddressWord(MacAddress, i);
            continue;
        }
        status = HuxWriteEeprom16(Handle, at, quorin_eeprom_identity::AddressWord(MacAddress, i));
        // NVM writes stop at the first failure, which becomes the answer. The image branch leaves
        // the status at success even when words past its end are dropped.
        if (status != HUX_SUCCESS)
            break;
    }
    return status;
}

// ---- writing an address --------------------------------------------------------------------

HUX_STATUS _HuxQuorinWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                             UINT8* MacAddress) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    switch (AddressType) {
    case HUX_MAC_ADDRESS_SAN: {
        const INT32 chip = quorin_set_san_mac_addr(_HuxQuorinHw(Handle), MacAddress);
        // The alternative block keeps function 1's address second.
        const UINT16 pointer = quorin_eeprom_identity::Word(Handle, quorin_eeprom_identity::kAlternativeSanPointer);
        // The first word of this block is skipped. With a pointer of 0x200, function 1 writes
        // words 0x204 to 0x206 and any other function writes 0x201 to 0x203. The result is
        // dropped, so the chip layer's status alone decides the answer.
        if (quorin_eeprom_identity::ValidPointer(pointer))
            (void)quorin_eeprom_identity::WriteAddressWords(
                Handle, pointer + (quorin_eeprom_identity::PciFunction(Handle) == 1 ? 4u : 1u), MacAddress);
        return chip != QUORIN_SUCCESS ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    }
    case HUX_MAC_ADDRESS_PCI_SERIAL:
        return _HuxQuorinWriteSerialMacAddress(Handle, nullptr, 0, MacAddress);
    // Only the LAN type goes on below the switch. The alternative block has no case of its own
    // here; it is updated along with the LAN address.
    case HUX_MAC_ADDRESS_LAN:
        break;
    default:
        return HUX_FEATURE_NOT_SUPPORTED;
    }

    const UINT32 port = _HuxQuorinGetLanPort(Handle);
    const UINT16 section = quorin_eeprom_identity::Word(Handle, port != 0 ? quorin_eeprom_identity::kLan1Pointer
                                                                          : quorin_eeprom_identity::kLan0Pointer);
    // The address starts one word into the section, matching the read side.
    HUX_STATUS status = quorin_eeprom_identity::WriteAddressWords(Handle, section + 1u, MacAddress);
    // The serial-number copy follows port 0's address only, and only once the LAN section has been
    // written, so a failed write does not leave the copy ahead of it.
    if (mac == kMacHalbrine && status == HUX_SUCCESS && port == 0)
        status = _HuxQuorinWriteSerialMacAddress(Handle, nullptr, 0, MacAddress);
    if (mac == kMacGesmaro)
        return status;
    // The alternative MAC block: one entry per port.
    const UINT16 alternative = quorin_eeprom_identity::Word(Handle, quorin_eeprom_identity::kAlternativeMacPointer);
    if (!quorin_eeprom_identity::ValidPointer(alternative))
        return status;
    // Entries are three words long. Unswapped, port 0 takes offset 0 and port 1 offset 3. Swapped,
    // port 1 takes offset 0 and port 0 offset 3, which undoes the exchange _HuxQuorinGetLanPort
    // makes for functions 0 and 1 on devices without a port override.
    const UINT32 entry = (_HuxQuorinGetLanFuncSelect(Handle) ? (port != 1 ? 1u : 0u) : port) * 3;
    (void)quorin_eeprom_identity::WriteAddressWords(Handle, alternative + entry, MacAddress);
    return status;
}

// ---- the board's addresses into a new image ------------------------------------------------------

void _HuxQuorinWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize) {
    if (ImageToWrite == nullptr)
        return;
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    const UINT32 size = ImageToWriteSize;
    // The LAN sections of both ports.
    for (UINT32 pointer_word : {quorin_eeprom_identity::kLan0Pointer, quorin_eeprom_identity::kLan1Pointer}) {
        if (size <= pointer_word)
            continue;
        // The source comes from the NVM's pointer and the destination from the image's, since the
        // two layouts may differ: with 0x100 and 0x180, words 0x101 to 0x103 go to 0x181 to 0x183.
        // If either pointer is invalid, the image keeps its own address.
        const UINT16 nvm = quorin_eeprom_identity::Word(Handle, pointer_word);
        const UINT16 image = ImageToWrite[pointer_word];
        if (!quorin_eeprom_identity::ValidPointer(nvm) || !quorin_eeprom_identity::ValidPointer(image))
            continue;
        for (UINT32 i = 1; i <= 3; ++i)
            if (static_cast<UINT32>(image) + i < size)
                ImageToWrite[image + i] = quorin_eeprom_identity::Word(Handle, nvm + i);
    }
    // The new image's alternative MAC block is emptied.
    if (mac > kMacGesmaro && size > quorin_eeprom_identity::kAlternativeMacPointer) {
        const UINT16 block = ImageToWrite[quorin_eeprom_identity::kAlternativeMacPointer];
        // Six words cover both ports' entries of three words each.
        if (quorin_eeprom_identity::ValidPointer(block))
            for (UINT32 i = 0; i < 6 && static_cast<UINT32>(block) + i < size; ++i)
                ImageToWrite[block + i] = 0xFFFF;
    }
    // The serial-number copy, when the NVM has one.
    if (mac >= kMacHalbrine && mac <= kMacRastovel) {
        UINT16 location = 0;
        // The location is checked before reading because the read also answers success when there
        // is no location and leaves the buffer untouched; without this check six zero bytes would
        // go into the image.
        if (_HuxIQuorinGetSerialMacAddressLocation(Handle, nullptr, 0, &location) == HUX_SUCCESS && location != 0) {
            UINT8 address[6] = {};
            if (_HuxIQuorinReadSerialMacAddress(Handle, address) == HUX_SUCCESS)
                (void)_HuxQuorinWriteSerialMacAddress(Handle, ImageToWrite, size, address);
        }
    }
    // Both ports' storage-network addresses.
    if (mac >= kMacHalbrine && size > quorin_eeprom_identity::kSanPointer) {
        const UINT16 nvm = quorin_eeprom_identity::Word(Handle, quorin_eeprom_identity::kSanPointer);
        const UINT16 image = ImageToWrite[quorin_eeprom_identity::kSanPointer];
        // Unlike the LAN sections, this block has no leading word to skip: two addresses of three
        // words start right at the pointer.
        if (quorin_eeprom_identity::ValidPointer(nvm) && quorin_eeprom_identity::ValidPointer(image))
            for (UINT32 i = 0; i < 6; ++i)
                if (static_cast<UINT32>(image) + i < size)
                    ImageToWrite[image + i] = quorin_eeprom_identity::Word(Handle, nvm + i);
    }
}

// ---- version, tracking id, pointer words, ASF ----------------------------------------------------

HUX_STATUS _HuxQuorinGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    // Version must have room for kEepromVersionTextBytes; it is left unwritten when a read fails.
    if (Handle == nullptr || Version == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 low = 0;
    UINT16 high = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, quorin_eeprom_identity::kOldVersionLow, &low);
    if (status == HUX_SUCCESS)
        status = HuxReadEeprom16(Handle, quorin_eeprom_identity::kOldVersionHigh, &high);
    if (status != HUX_SUCCESS)
        return status;
    if (Handle->HuxMacType > kMacHalbrine) {
        // Major in bits 12-15, minor in 4-11, id in 0-3.
        UINT16 version = 0;
        status = HuxReadEeprom16(Handle, quorin_eeprom_identity::kVersionWord, &version);
        // A word of 0x1234 gives the text 1.23.4.
        if (status == HUX_SUCCESS)
            std::snprintf(Version, kEepromVersionTextBytes, "%.1x.%02x.%.1x", version >> 12, (version & 0xFF0) >> 4,
                          version & 0xF);
        return status;
    }
    // The low word is printed first: 0x0001 and 0x0A2B give 0001.0a2b.
    std::snprintf(Version, kEepromVersionTextBytes, "%04x.%04x", low, high);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId) {
    // The structure starts zeroed, so the id is 0 unless the chip layer fills it in.
    quorin_nvm_version version{};
    quorin_get_nvm_version(_HuxQuorinHw(Handle), &version);
    *IpsomarId = version.etk_id;
    return HUX_SUCCESS;
}

// The high half follows only a successful low half; the first failure is
// the answer.
HUX_STATUS _HuxQuorinWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId) {
    // An id of 0x80001234 puts 0x1234 in word 45 and 0x8000 in word 46.
    const HUX_STATUS status =
        HuxWriteEeprom16(Handle, quorin_eeprom_identity::kIpsomarLow, static_cast<UINT16>(IpsomarId));
    if (status != HUX_SUCCESS)
        return status;
    return HuxWriteEeprom16(Handle, quorin_eeprom_identity::kIpsomarHigh, static_cast<UINT16>(IpsomarId >> 16));
}

BOOLEAN _HuxQuorinIsEepromWordPointer(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex) {
    (void)Handle;
    // The range takes in the configuration, LAN and firmware pointers at words 6, 9, 10 and 15.
    // The answer is the same for every MAC type.
    return (WordIndex == 43 || (WordIndex >= 3 && WordIndex <= 15)) ? TRUE : FALSE;
}

HUX_ASF_SUPPORT _HuxQuorinGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize) {
    (void)Handle;
    (void)EepromImage;
    (void)EepromImageSize;
    // The answer is constant, so a null image is accepted.
    return HUX_ASF2_SUPPORTED;
}

HUX_STATUS _HuxQuorinGetOriginalIpsomarIdOffset(UINT32* IpsomarIdOffset) {
    // The offset is optional; a null pointer still answers success.
    if (IpsomarIdOffset != nullptr)
        *IpsomarIdOffset = 0;
    return HUX_SUCCESS;
}
