// The gigabit module's MAC address (receive-address entry 0), receive-
// address entries by index, the MAC-address-to-queue check, the largest
// packet size, the printed-board part number, and the physical function's
// side of the virtual-function counts and mailbox.
#include <cstring>

#include "ombrel_i.h"
#include "os/pciexp_i.h"
#include "tarsk_api.h"
#include "tarsk_mbx.h"

namespace ombrel_mac {

constexpr UINT32 kRarLow = 0x5400;
constexpr UINT32 kRarHigh = 0x5404;
constexpr UINT32 kPacketBuffer = 0x1000;
constexpr UINT32 kTransmitPacketSize = 0x2008;
constexpr UINT32 kMailboxInterrupt = 0xC80;
constexpr UINT16 kMailboxes = 16;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

} // namespace ombrel_mac

// Register-array entry 0 holds the address lowest byte first: the low register gives bytes 0 to 3,
// the high register bytes 4 and 5. A low value of 0x33221100 with 0x5544 in the high register
// gives 00 11 22 33 44 55. MacAddress must have room for six bytes.
HUX_STATUS _HuxOmbrelReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 low = _HuxReadMacReg(Handle, ombrel_mac::kRarLow);
    // Both halves must be zero before the entry counts as empty, since an address may begin with
    // four zero bytes. The mask keeps the upper half of the high register, which is not part of
    // the address, out of the test.
    if (low == 0 && (_HuxReadMacReg(Handle, ombrel_mac::kRarHigh) & 0xFFFFu) == 0) {
        // An empty entry 0: the settings are reloaded from the NVM first.
        (void)_HuxOmbrelReloadEeprom(Handle);
        low = _HuxReadMacReg(Handle, ombrel_mac::kRarLow);
    }
    // Read only after the possible reload, so that both halves come from the same load of the
    // entry.
    const UINT32 high = _HuxReadMacReg(Handle, ombrel_mac::kRarHigh);
    for (int i = 0; i < 4; ++i)
        MacAddress[i] = static_cast<UINT8>(low >> (8 * i));
    MacAddress[4] = static_cast<UINT8>(high);
    MacAddress[5] = static_cast<UINT8>(high >> 8);
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The chip layer's current and permanent addresses are overwritten as well, so a call changes
    // shared state and not just the caller's buffer.
    std::memcpy(hw->mac.addr, MacAddress, 6);
    std::memcpy(hw->mac.perm_addr, MacAddress, 6);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address) {
    const UINT32 mac_type = ombrel_mac::MacType(Handle);
    // Type 62 and the types from 64 up accept indexes 0 to 23; the others, 63 among them, accept 0
    // to 7.
    const UINT32 limit = mac_type == 62 || mac_type >= 64 ? 24u : 8u;
    if (Index >= limit)
        return HUX_INVALID_PARAMETER;
    (void)tarsk_rar_set(_HuxOmbrelHw(Handle), Address, Index);
    return HUX_SUCCESS;
}

UINT32 _HuxOmbrelGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return _HuxOmbrelHw(Handle)->mac.rar_entry_count;
}

BOOLEAN _HuxOmbrelCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue) {
    if (MacAdr == nullptr)
        return FALSE;
    UINT32 pools = 0;
    UINT32 queues_per_pool = 0;
    BOOLEAN contiguous = FALSE;
    // A failed query forces the pool count to 0, which switches off the modulo test below and so
    // avoids a division by zero.
    if (HuxGetNoOfVmdqPoolsSupported(Handle, &pools, &queues_per_pool, &contiguous) != 0)
        pools = 0;
    const UINT32 entries = HuxGetNumberOfRarEntries(Handle);
    for (UINT32 i = 0; i < entries; ++i) {
        UINT8 address[6] = {};
        UINT64 pool = 0;
        // Reset on each pass, so an entry whose read does not fill the flag is skipped instead of
        // inheriting the answer of the entry before it.
        BOOLEAN valid = FALSE;
        (void)HuxGetRarEntry(Handle, i, address, &pool, &valid);
        if (!valid)
            continue;
        // An entry matches by its pool number directly or by the queue number folded into the
        // pools: with 8 pools, queue 10 matches pool 10 and pool 2.
        const bool queue_matches = pool == Queue || (pools != 0 && pool == Queue % pools);
        if (queue_matches && std::memcmp(address, MacAdr, 6) == 0)
            return TRUE;
    }
    return FALSE;
}

UINT32 _HuxOmbrelCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 contiguous = HuxGetMaximumContiguousAllocationSize();
    // 0x3FEF is 16367, that is 16 KB less the same 17 bytes taken off the buffer limit below.
    const UINT32 cap = contiguous < 0x3FEF ? contiguous : 0x3FEFu;
    const UINT32 mac_type = ombrel_mac::MacType(Handle);
    bool transmit_alone = false;
    if (mac_type >= 50 && mac_type <= 57)
        transmit_alone = (_HuxReadMacReg(Handle, ombrel_mac::kTransmitPacketSize) & 0x1FFFu) != 0;
    Handle->MaxPacketSize = cap;
    if (mac_type < 62) {
        const UINT32 pba = _HuxReadMacReg(Handle, ombrel_mac::kPacketBuffer);
        // The register counts in KB, receive in the low half and transmit in the high half:
        // 0x00080030 gives 49152 bytes for receive and 8192 for transmit, and the limit becomes
        // 8192 - 17 = 8175.
        const auto rx = static_cast<UINT16>((pba & 0xFFFFu) * 1024u);
        const auto tx = static_cast<UINT16>((pba >> 16) * 1024u);
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "RxPba is 0x%x, TxPba is 0x%x\n", rx, tx);
        UINT32 limit = tx;
        // The smaller buffer sets the limit, unless the transmit packet size register holds a
        // non-zero size; then the transmit buffer counts alone.
        if (rx < tx && !transmit_alone)
            limit = rx;
        if (limit < Handle->MaxPacketSize)
            Handle->MaxPacketSize = limit - 17;
    }
    if (mac_type >= 50 && Handle->MaxPacketSize > 9216)
        Handle->MaxPacketSize = 9216;
    if (mac_type >= 50 && mac_type <= 57 && _HuxOmbrelHw(Handle)->phy.type == tarsk_phy_jorvin &&
        Handle->MaxPacketSize > 1500)
        Handle->MaxPacketSize = 1500;
    return cap;
}

HUX_STATUS _HuxOmbrelReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PartNumberSize == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 mac_type = ombrel_mac::MacType(Handle);
    if (mac_type == 69 || (mac_type == 68 && HuxGetFlashProgrammingMode(Handle) == HUX_NO_FLASH_DETECTED)) {
        if (PartNumber == nullptr || *PartNumberSize < 4)
            return HUX_INVALID_PARAMETER;
        // The four bytes are the text and its terminating zero, hence the size check above.
        std::memcpy(PartNumber, "N/A", 4);
        return HUX_SUCCESS;
    }
    const INT32 result =
        tarsk_read_pba_string(_HuxOmbrelHw(Handle), reinterpret_cast<UINT8*>(PartNumber), *PartNumberSize);
    switch (result) {
    case 0:
        return HUX_SUCCESS;
    case TARSK_NOT_IMPLEMENTED:
        return HUX_NOT_IMPLEMENTED;
    // PartNumberSize is both input and output: the caller's capacity goes in, and on this answer
    // 11 comes back as the size to provide.
    case TARSK_ERR_NO_SPACE:
        *PartNumberSize = 11;
        return HUX_NOT_ENOUGH_SPACE;
    default:
        return HUX_EEPROM_READ_FAILURE;
    }
}

HUX_STATUS _HuxOmbrelGetVfDeviceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (ombrel_mac::MacType(Handle) != 62)
        return HUX_INVALID_PARAMETER;
    return HuxReadPciExConfig32(Handle->DeviceLocation, 92, Count);
}

UINT32 _HuxOmbrelGetNumOfSupportedVfs(HUX_ADAPTER_HANDLE Handle) {
    if (ombrel_mac::MacType(Handle) != 62)
        return 0;
    UINT32 dword = 0;
    (void)HuxReadPciExConfig32(Handle->DeviceLocation, 91, &dword);
    const UINT32 supported = dword >> 16;
    const UINT32 flash = _HuxOmbrelGetEepromFlashSize(Handle);
    if (flash < 0x10000)
        HuxMaskedDebugPrint(OMBREL_DEBUG_SWITCHES,
                            " _HuxOmbrelGetNumOfSupportedVfs: Flash did not have any memory for VFs.");
    // Each VF needs 0x10000 of flash, and the smaller count wins: a flash size of 0x80000 allows 8
    // VFs even where the configuration space reports 16.
    const UINT32 by_flash = flash / 0x10000u;
    return supported < by_flash ? supported : by_flash;
}

HUX_STATUS _HuxOmbrelRcvPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    // Mailboxes exist for VFs 0 to 15: a higher number would name other
    // registers.
    if (Message == nullptr || Message->VfNumber >= ombrel_mac::kMailboxes)
        return HUX_INVALID_PARAMETER;
    // One check per millisecond, so a call can block for about a second before it gives up.
    for (UINT32 poll = 0; poll < 1000; ++poll) {
        // Each VF has its own bit, VF 3 being 0x8. A failing mailbox read is answered as a timeout
        // too, so the caller cannot tell it from mail that never came.
        if (_HuxReadMacReg(Handle, ombrel_mac::kMailboxInterrupt) & (1u << Message->VfNumber)) {
            const INT32 result =
                tarsk_read_mbx(_HuxOmbrelHw(Handle), Message->MsgData, Message->MsgSize, Message->VfNumber);
            return result != 0 ? HUX_TIMEOUT_ERROR : HUX_SUCCESS;
        }
        HuxDelayMilliseconds(1);
    }
    return HUX_TIMEOUT_ERROR;
}

HUX_STATUS _HuxOmbrelSendPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (Message == nullptr || Message->VfNumber >= ombrel_mac::kMailboxes)
        return HUX_INVALID_PARAMETER;
    // Sending does not poll the interrupt register first; whatever error the chip layer gives is
    // answered as a timeout.
    const INT32 result = tarsk_write_mbx(_HuxOmbrelHw(Handle), Message->MsgData, Message->MsgSize, Message->VfNumber);
    return result != 0 ? HUX_TIMEOUT_ERROR : HUX_SUCCESS;
}
