// The gigabit module's IPsec and MAC-security (Gerrasol) offload set-up:
// the security associations of the adapter record loaded into the receive
// association table and the transmit registers, the MAC-security keys and
// modes, their defaults, and the capability questions.
#include <cstring>

#include "ombrel_i.h"

namespace ombrel_security {

// IPsec.
constexpr UINT32 kIpSecControl = 0xB430;
constexpr UINT32 kTxSaIndex = 0xB450;
constexpr UINT32 kTxSalt = 0xB454;
constexpr UINT32 kTxKey = 0xB460;
constexpr UINT32 kRxTableCommand = 0xB400;
constexpr UINT32 kRxSalt = 0xB404;
constexpr UINT32 kRxIndex = 0xB408;
constexpr UINT32 kRxSpi = 0xB40C;
constexpr UINT32 kRxKey = 0xB410;
constexpr UINT32 kRxAddress = 0xB420;
constexpr UINT32 kIpSecTxEnable = 0x1;
constexpr UINT32 kIpSecRxEnable = 0x2;
constexpr UINT32 kIpSecDeleteAll = 0x4;
// Shares its value with the busy bit but belongs to another register: this one is written to the
// command register, while busy is read from the index register.
constexpr UINT32 kRxTableRead = 0x80000000;
constexpr UINT32 kRxBusy = 0x80000000;
constexpr UINT32 kRxValid = 0x40000000;
constexpr UINT32 kRxIpv6 = 0x10;
constexpr UINT32 kRxProtocol = 0x4;
constexpr UINT32 kRxSecondProtocol = 0x8;
// Also keeps every index within the eight bits that the transmit and receive index fields are
// masked to.
constexpr UINT32 kMaxAssociations = 256;
// The table's busy bit is given 1,000 polls 100 us apart.
constexpr UINT32 kBusyPolls = 1000;
constexpr UINT32 kBusyPollUs = 100;

// MAC security.
constexpr UINT32 kTxControl = 0xB004;
constexpr UINT32 kTxSciLow = 0xB008;
constexpr UINT32 kTxSciHigh = 0xB00C;
constexpr UINT32 kTxSaControl = 0xB010;
constexpr UINT32 kTxPn0 = 0xB018;
constexpr UINT32 kTxPn1 = 0xB01C;
constexpr UINT32 kTxMacSecKey = 0xB020;
constexpr UINT32 kRxControl = 0xB304;
constexpr UINT32 kRxSa = 0xB310;
constexpr UINT32 kRxSaPn = 0xB314;
constexpr UINT32 kRxSaLifetime = 0xB330;
constexpr UINT32 kRxMacSecKey = 0xB350;
constexpr UINT32 kRxSciLow = 0xB3D0;
constexpr UINT32 kRxSciHigh = 0xB3E0;
constexpr UINT32 kCtrlExt = 0x0018;

// The test key both directions get by default.
constexpr UINT32 kDefaultMacSecKey[4] = {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C};
constexpr UINT8 kSecurityTestAddress[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
constexpr UINT16 kSecurityTestDevice = 0xF0FC;

constexpr UINT32 kDebug = 0x18;
constexpr UINT32 kSearchDebug = OMBREL_DEBUG_SWITCHES;

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) { return _HuxReadMacReg(Handle, Offset); }
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}
// Reverses the byte order: 0x0A000001 becomes 0x0100000A.
UINT32 Swap32(UINT32 Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}
// Such a key marks the end of the association list in _HuxOmbrelSetupIpSecOffload.
bool KeyIsZero(const UINT32* Key) { return (Key[0] | Key[1] | Key[2] | Key[3]) == 0; }

// Waits for the receive table to finish a command.
bool WaitNotBusy(HUX_ADAPTER_HANDLE Handle) {
    // Gives up after about 100 ms in all. Callers turn a false result into HUX_TIMEOUT_ERROR.
    for (UINT32 poll = 0; poll < kBusyPolls; ++poll) {
        if ((Read(Handle, kRxIndex) & kRxBusy) == 0)
            return true;
        HuxDelayMicroseconds(kBusyPollUs);
    }
    return false;
}

// Finds the receive association holding the salt and key and removes it.
HUX_STATUS DeleteReceiveEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Salt, const UINT32* Key) {
    // The count of used entries sits in bits 8 to 16, nine bits wide because a full table holds
    // 256. A register value of 0x300 means three entries, so entries 0 to 2 are searched.
    const UINT32 used = (Read(Handle, kRxIndex) >> 8) & 0x1FFu;
    for (UINT32 j = 0; j < used; ++j) {
        // The entry number goes into the command's index field.
        Write(Handle, kRxTableCommand, (Read(Handle, kRxTableCommand) & ~0xFFu) | kRxTableRead | j);
        // Gives the table time to bring the entry into the salt and key registers before they are
        // compared.
        HuxDelayMicroseconds(100);
        bool match = Read(Handle, kRxSalt) == Salt;
        // The key is read only if the salt matched, and reading stops at the first differing word.
        for (UINT32 w = 0; w < 4 && match; ++w)
            match = Read(Handle, kRxKey + 4 * w) == Key[w];
        if (match) {
            HuxMaskedDebugPrint(kSearchDebug, "Found a match to delete from Rx SA entry\n");
            // Relies on entry j still being the one selected by the last command, so the removal
            // must happen before the loop selects another. The remaining index bits are written
            // back as read.
            Write(Handle, kRxIndex, Read(Handle, kRxIndex) & ~kRxValid);
            return HUX_SUCCESS;
        }
    }
    // Also reached when the table is empty. The error travels up through LoadAssociation and stops
    // the loading of further associations.
    HuxMaskedDebugPrint(kSearchDebug, "Error Found no match in Rx table\n");
    return HUX_INVALID_PARAMETER;
}

void AddReceiveEntry(HUX_ADAPTER_HANDLE Handle, const HUX_IPSEC_SA_INFO& Entry) {
    // The entry's data goes in first and the index register, with its valid bit, last, so that no
    // half-filled entry is marked valid. Key and salt are written as stored, while the SPI and the
    // address words are byte-swapped.
    for (UINT32 w = 0; w < 4; ++w)
        Write(Handle, kRxKey + 4 * w, Entry.Key[w]);
    Write(Handle, kRxSalt, Entry.Salt);
    Write(Handle, kRxSpi, Swap32(Entry.SpiValue));
    for (UINT32 w = 0; w < 4; ++w)
        Write(Handle, kRxAddress + 4 * w, Swap32(Entry.IpAddress[w]));
    // The type bits are cleared first because the register may still describe the previous entry;
    // without this an IPv4 entry could inherit the IPv6 bit.
    UINT32 index = Read(Handle, kRxIndex) & ~(kRxIpv6 | kRxProtocol | kRxSecondProtocol);
    if (Entry.IpType)
        index |= kRxIpv6;
    // The second test adds to this one: type 0 sets neither bit, type 1 gives 0x4 and type 2 gives
    // 0xC.
    if (Entry.ProtocolType != 0)
        index |= kRxProtocol;
    if (Entry.ProtocolType == 2)
        index |= kRxSecondProtocol;
    Write(Handle, kRxIndex, index | kRxValid);
}

// One association of the array: its transmit entry, then the receive table.
HUX_STATUS LoadAssociation(HUX_ADAPTER_HANDLE Handle, UINT32 Index, HUX_IPSEC_SA_INFO& Entry) {
    // Selects the transmit entry that the key and salt registers below refer to. Index must be
    // below 256, which the calling loop ensures, or it would spill into the bits kept here.
    Write(Handle, kTxSaIndex, (Read(Handle, kTxSaIndex) & ~0xFFu) | Index);
    // Entry is a reference, so the key and salt are wiped in the adapter's own record and not in a
    // copy. The writes below then clear the transmit entry with these zeros.
    if (Entry.Delete == 1) {
        std::memset(Entry.Key, 0, sizeof(Entry.Key));
        Entry.Salt = 0;
    }
    // The old key and salt must be read before they are overwritten: for a deletion they are the
    // only means of finding the matching receive entry, since the record has just been wiped.
    UINT32 old_key[4];
    for (UINT32 w = 0; w < 4; ++w)
        old_key[w] = Read(Handle, kTxKey + 4 * w);
    const UINT32 old_salt = Read(Handle, kTxSalt);
    for (UINT32 w = 0; w < 4; ++w)
        Write(Handle, kTxKey + 4 * w, Entry.Key[w]);
    Write(Handle, kTxSalt, Entry.Salt);
    if (Entry.Delete == 1) {
        const HUX_STATUS status = DeleteReceiveEntry(Handle, old_salt, old_key);
        if (status != HUX_SUCCESS)
            return status;
    } else {
        // The table registers must not be filled while an earlier command is still running. A
        // timeout here leaves the transmit entry already written.
        if (!WaitNotBusy(Handle))
            return HUX_TIMEOUT_ERROR;
        AddReceiveEntry(Handle, Entry);
    }
    // Waits for this command too, so the next association starts with an idle table.
    return WaitNotBusy(Handle) ? HUX_SUCCESS : HUX_TIMEOUT_ERROR;
}

// The debug mask 4 merged in while a routine prints its series of lines.
struct PushedMask {
    // Remembers whether the push succeeded, because only then may the destructor pop. The index
    // filled in here tells the pop which mask to remove.
    explicit PushedMask(UINT32 Required) { pushed_ = HuxDebugPrintCheckAndPushMask(Required, 0x4, &index_, TRUE) == 0; }
    ~PushedMask() {
        if (pushed_)
            (void)HuxDebugPrintCheckAndPopMask(0, index_);
    }
    // A copy would pop the same mask a second time, so copying is ruled out.
    PushedMask(const PushedMask&) = delete;
    PushedMask& operator=(const PushedMask&) = delete;

  private:
    UINT32 index_ = 0;
    bool pushed_ = false;
};

} // namespace ombrel_security

BOOLEAN _HuxOmbrelIsGerrasolCapable(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    // Type 52 is capable although the types between it and 62 are not, so this cannot become a
    // single lower bound.
    return mac_type == 52 || mac_type >= 62 ? TRUE : FALSE;
}

UINT32 _HuxOmbrelGetIpSecMaxSaCount(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return _HuxOmbrelMacType(Handle) >= 62 ? ombrel_security::kMaxAssociations : 0u;
}

UINT32 _HuxOmbrelGetUsedSaCount(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return (ombrel_security::Read(Handle, ombrel_security::kRxIndex) >> 8) & 0x1FFu;
}

void _HuxOmbrelIpSecSetEnableBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive) {
    // Both bits are cleared first, so passing FALSE really switches a direction off; the other
    // control bits are preserved.
    UINT32 control = ombrel_security::Read(Handle, ombrel_security::kIpSecControl) &
                     ~(ombrel_security::kIpSecTxEnable | ombrel_security::kIpSecRxEnable);
    if (Transmit)
        control |= ombrel_security::kIpSecTxEnable;
    if (Receive)
        control |= ombrel_security::kIpSecRxEnable;
    ombrel_security::Write(Handle, ombrel_security::kIpSecControl, control);
}

HUX_STATUS _HuxOmbrelSetupIpSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Only type 62 is set up here. Disabling elsewhere succeeds because there is nothing to switch
    // off.
    if (_HuxOmbrelMacType(Handle) != 62)
        return Enable ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    // Comes before the record is read, since the flags and associations used below may come from
    // these defaults.
    if (UseDefaults)
        (void)_HuxSetupIpSecDefaults(Handle);
    HUX_IPSEC_INFO& info = Handle->IpSecInfo;
    // With DescriptorOnly the record is kept but no register is written.
    if (!Enable || info.DescriptorOnly)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(ombrel_security::kDebug, "Initializing IpSec configuration settings:\n");
    HUX_STATUS status = HUX_SUCCESS;
    {
        // The inner block bounds the mask's lifetime: it is popped at the closing brace, before
        // the completion message.
        ombrel_security::PushedMask mask(ombrel_security::kDebug);
        _HuxOmbrelIpSecSetEnableBit(Handle, info.EnableTxIpSec, info.EnableRxIpSec);
        // The register is read again so that the enable bits just written are kept.
        if (info.DeleteAll)
            ombrel_security::Write(Handle, ombrel_security::kIpSecControl,
                                   ombrel_security::Read(Handle, ombrel_security::kIpSecControl) |
                                       ombrel_security::kIpSecDeleteAll);
        // Ends at the first failure, leaving the associations loaded so far in place. An array
        // shorter than 256 entries must close with an all-zero key, as nothing else marks its
        // length. A null array still gets the enable bits set above, but loads nothing.
        for (UINT32 i = 0; info.SaInfo != nullptr && i < ombrel_security::kMaxAssociations && status == HUX_SUCCESS;
             ++i) {
            HUX_IPSEC_SA_INFO& entry = info.SaInfo[i];
            if (ombrel_security::KeyIsZero(entry.Key))
                break;
            status = ombrel_security::LoadAssociation(Handle, i, entry);
        }
    }
    if (status == HUX_SUCCESS)
        HuxMaskedDebugPrint(ombrel_security::kDebug, "IPSec initialization complete.\n");
    return status;
}

HUX_STATUS _HuxOmbrelSetupMacSecDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_MACSEC_INFO& info = Handle->MacSecInfo;
    // Discards everything the caller had set. Fields not assigned below therefore stay zero, among
    // them DescriptorOnly and RxPortIdentifier, so a following enable does write the registers.
    std::memset(&info, 0, sizeof(info));
    info.EnableRxMacSecMode = 2;
    info.EnableTxMacSec = 2;
    info.IncludeSci = TRUE;
    info.PostGerrasolHdr = FALSE;
    info.TxPnThreshold = 0xFFFFFF;
    info.TxSaSelect = 1;
    info.TxSaPn0 = 1;
    info.TxSaPn1 = 1;
    info.RxSaSelect = 1;
    info.RxAnValue[0] = 0;
    info.RxReplayProtectEnable = TRUE;
    std::memcpy(info.TxKey0, ombrel_security::kDefaultMacSecKey, sizeof(info.TxKey0));
    std::memcpy(info.RxKey0, ombrel_security::kDefaultMacSecKey, sizeof(info.RxKey0));
    // Starts as zeros because the status of the read is ignored.
    UINT8 address[6] = {};
    (void)HuxReadAdapterMacAddress(Handle, address);
    // Packs the station address with its first byte lowest: 02:11:22:33:44:55 gives 0x33221102
    // here and 0x5544 in the high word. The upper half of the high word stays free for the port
    // identifier that the set-up adds.
    info.RxSciLow = static_cast<UINT32>(address[0]) | static_cast<UINT32>(address[1]) << 8 |
                    static_cast<UINT32>(address[2]) << 16 | static_cast<UINT32>(address[3]) << 24;
    info.RxSciHigh = static_cast<UINT32>(address[4]) | static_cast<UINT32>(address[5]) << 8;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupMacSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Done before Enable is looked at, so the record is replaced even when the offload is being
    // switched off.
    if (UseDefaults)
        (void)_HuxOmbrelSetupMacSecDefaults(Handle);
    // Clears only the two mode fields, bits 0 and 1 for transmit and bits 2 and 3 for receive.
    // These are the fields the enable path fills from the record; keys and packet numbers stay
    // loaded.
    if (Enable == FALSE) {
        ombrel_security::Write(Handle, ombrel_security::kTxControl,
                               ombrel_security::Read(Handle, ombrel_security::kTxControl) & ~0x3u);
        ombrel_security::Write(Handle, ombrel_security::kRxControl,
                               ombrel_security::Read(Handle, ombrel_security::kRxControl) & ~0xCu);
        return HUX_SUCCESS;
    }
    HUX_MACSEC_INFO& info = Handle->MacSecInfo;
    // A value that is neither TRUE nor FALSE changes no register, yet returns success.
    if (Enable != TRUE || info.DescriptorOnly)
        return HUX_SUCCESS;
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    const UINT16 device = Handle->VendorInfo.Device;
    HuxMaskedDebugPrint(ombrel_security::kDebug, "Initializing Gerrasol configuration settings:\n");
    {
        ombrel_security::PushedMask mask(ombrel_security::kDebug);
        if (mac_type >= 54 && mac_type <= 57)
            (void)_HuxFasker2ConfigureJumboFrames(Handle, FALSE);
        if (device == ombrel_security::kSecurityTestDevice)
            ombrel_security::Write(Handle, ombrel_security::kCtrlExt,
                                   ombrel_security::Read(Handle, ombrel_security::kCtrlExt) & ~0x1000u);

        // The threshold's low eight bits are dropped to make room for the flags. The defaults,
        // threshold 0xFFFFFF and mode 2 with the SCI included, give 0xFFFF22; type 52 adds 0x80
        // and gets 0xFFFFA2.
        UINT32 control = (info.EnableTxMacSec & 0x3u) | ((info.TxPnThreshold >> 8) << 8);
        if (info.IncludeSci)
            control |= 0x20;
        if (mac_type == 52) {
            control |= 0x80;
            HuxMaskedDebugPrint(0x4, "Regvalue %x\n", control);
        }
        ombrel_security::Write(Handle, ombrel_security::kTxControl, control);
        // Each enable keeps the threshold it wrote, 256 times smaller.
        info.TxPnThreshold >>= 8;

        if (device == ombrel_security::kSecurityTestDevice) {
            UINT8 address[6];
            std::memcpy(address, ombrel_security::kSecurityTestAddress, sizeof(address));
            (void)_HuxOmbrelSetRarEntry(Handle, address, 0);
        }
        // The transmit SCI is built from the station address in the same byte order as the default
        // receive SCI, but its upper 16 bits remain zero.
        UINT8 station[6] = {};
        (void)HuxReadAdapterMacAddress(Handle, station);
        ombrel_security::Write(Handle, ombrel_security::kTxSciLow,
                               static_cast<UINT32>(station[0]) | static_cast<UINT32>(station[1]) << 8 |
                                   static_cast<UINT32>(station[2]) << 16 | static_cast<UINT32>(station[3]) << 24);
        ombrel_security::Write(Handle, ombrel_security::kTxSciHigh,
                               static_cast<UINT32>(station[4]) | static_cast<UINT32>(station[5]) << 8);

        UINT32 sa_control = ombrel_security::Read(Handle, ombrel_security::kTxSaControl) | 0x8u;
        // Only the value 2 sets bit 4; any other selection, the default 1 included, clears it.
        sa_control = info.TxSaSelect == 2 ? sa_control | 0x10u : sa_control & ~0x10u;
        ombrel_security::Write(Handle, ombrel_security::kTxSaControl, sa_control);
        // The packet numbers are byte-swapped, so the default 1 is written as 0x01000000. The keys
        // below go in unswapped.
        ombrel_security::Write(Handle, ombrel_security::kTxPn0, ombrel_security::Swap32(info.TxSaPn0));
        ombrel_security::Write(Handle, ombrel_security::kTxPn1, ombrel_security::Swap32(info.TxSaPn1));
        for (UINT32 w = 0; w < 4; ++w)
            ombrel_security::Write(Handle, ombrel_security::kTxMacSecKey + 4 * w, info.TxKey0[w]);

        // Each field is cleared or set explicitly, so leftovers of an earlier set-up do not
        // survive, while bits 4 and 5 are always set. With the defaults, the low byte's upper six
        // bits come to 0xB8: 0x30, mode 2 shifted to 0x8, and replay protection as 0x80.
        UINT32 rx_control = ombrel_security::Read(Handle, ombrel_security::kRxControl) | 0x30u;
        rx_control = info.PostGerrasolHdr ? rx_control | 0x40u : rx_control & ~0x40u;
        rx_control = (rx_control & ~0xCu) | (info.EnableRxMacSecMode & 0x3u) << 2;
        rx_control = info.RxReplayProtectEnable ? rx_control | 0x80u : rx_control & ~0x80u;
        ombrel_security::Write(Handle, ombrel_security::kRxControl, rx_control);
        ombrel_security::Write(Handle, ombrel_security::kRxSciLow, info.RxSciLow);
        // The identifier fills the upper 16 bits, so RxSciHigh must fit in the lower 16, as the
        // defaults ensure. Identifier 1 with 0x5544 gives 0x00015544.
        ombrel_security::Write(Handle, ombrel_security::kRxSciHigh, info.RxPortIdentifier << 16 | info.RxSciHigh);

        // The low two bits carry the AN value and bit 2 is set only when RxSaSelect is 1. The
        // defaults therefore write 0x4.
        ombrel_security::Write(Handle, ombrel_security::kRxSa,
                               (info.RxAnValue[0] & 0x3u) | (info.RxSaSelect == 1 ? 0x4u : 0u));
        ombrel_security::Write(Handle, ombrel_security::kRxSaPn, 1);
        ombrel_security::Write(Handle, ombrel_security::kRxSaLifetime, 0x01000000);
        for (UINT32 w = 0; w < 4; ++w)
            ombrel_security::Write(Handle, ombrel_security::kRxMacSecKey + 4 * w, info.RxKey0[w]);
    }
    HuxMaskedDebugPrint(ombrel_security::kDebug, "Gerrasol initialization complete.\n");
    return HUX_SUCCESS;
}
