// IPsec offload of the 10-gigabit family: the security associations the
// adapter record holds go into the chip's transmit SA table and its three
// receive tables (IP addresses, SPIs, keys), are deleted from them again,
// and the transmit and receive engines are switched on and off. Addresses
// and SPIs are stored with their bytes reversed and compared reversed
// back; an SPI entry and its key entry share their index; SA k's key goes
// to transmit SA k.
#include <cstring>

#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_ipsec {

// Loads, searches and clears the chip's IPsec tables through a small window of registers, driven
// by the association records of the adapter. Each table access has two parts: data registers hold
// one entry, and a command in an index register moves that entry to or from the table. A store
// therefore needs its data registers filled first, and a load replaces what they held.
// _HuxQuorinSetupIpSecOffload drives the whole: it sets the engine bits, optionally wipes the
// tables, then walks the records, writing the transmit side and adding or deleting the receive
// side of each.
constexpr UINT32 kIpsecMask = 0x18;
constexpr UINT32 kIpsecTraceMask = 0x20;
constexpr UINT32 kIpsecErrorMask = 0x38;

constexpr UINT32 kTxIndex = 0x08900;
constexpr UINT32 kTxSalt = 0x08904;
constexpr UINT32 kTxKey = 0x08908;
constexpr UINT32 kRxIndex = 0x08E00;
constexpr UINT32 kRxIpAddress = 0x08E04;
constexpr UINT32 kRxSpi = 0x08E14;
constexpr UINT32 kRxIpIndex = 0x08E18;
constexpr UINT32 kRxKey = 0x08E1C;
constexpr UINT32 kRxSalt = 0x08E2C;
constexpr UINT32 kRxMode = 0x08E30;

constexpr UINT32 kEngineEnable = 0x1;
constexpr UINT32 kReadCommand = 0x40000000;
constexpr UINT32 kWriteCommand = 0x80000000;
// Covers the table selector in bits 1-2 and the entry number in bits 3-12, so one mask clears
// both.
constexpr UINT32 kRxSelectAndIndex = 0x1FFE; // bits 1-12
constexpr UINT32 kTxIndexField = 0x1FF8;     // bits 3-12
// These are already shifted into bits 1-2 and can be or-ed in directly.
constexpr UINT32 kSelectIp = 2, kSelectSpi = 4, kSelectKey = 6;
// With the 10 microsecond delay in each poll, a stuck command is given up after at least 100
// milliseconds.
constexpr UINT32 kCommandPolls = 10000;

// Indexes 0 to 1023 just fill the 10-bit entry field of the index registers.
constexpr UINT32 kMaxSa = 1024;
constexpr UINT32 kIpEntries = 128;
constexpr UINT32 kSpiEntries = 1024;

// The status is dropped, so a failed read cannot be told from a register holding 0.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// 0x0A000001 becomes 0x0100000A. Applying it twice gives the value back, so the same function
// serves storing and comparing.
UINT32 Reversed(UINT32 Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// Virtual functions are left out although their type value lies above the physical ones.
bool SupportsIpsec(HUX_MAC_TYPE Mac) { return Mac >= kMacHalbrine && Mac < kMacVirtualFunction; }

// Starts a table command and waits for the chip to clear its bit; a
// command that never completes is only reported.
void RunCommand(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value, UINT32 Command, const CHAR* Incomplete) {
    Write(Handle, Register, Value | Command);
    for (UINT32 i = 0; i < kCommandPolls; ++i) {
        const UINT32 now = Read(Handle, Register);
        // The delay comes before the test, so even a command that finishes at once costs 10
        // microseconds. This adds up in the table searches, which issue one command per entry.
        HuxDelayMicroseconds(10);
        if ((now & Command) == 0)
            return;
    }
    HuxMaskedDebugPrint(kIpsecTraceMask, "%s", Incomplete);
}

// Builds the index value without a command bit. Old command, selector and entry bits are removed
// and the rest, including the engine enable bit, is kept, so table work does not switch the engine
// off. Entry 5 of the SPI table gives 5 << 3 | 4 = 0x2C, or 0x2D with the engine on.
UINT32 RxCommandValue(HUX_ADAPTER_HANDLE Handle, UINT32 Entry, UINT32 Select) {
    return (Read(Handle, kRxIndex) & ~(kRxSelectAndIndex | kReadCommand | kWriteCommand)) | Select |
           (Entry & 0x3FF) << 3;
}

// The set-up takes a zero key as the end of the record list.
bool KeyIsZero(const HUX_IPSEC_SA_INFO& Sa) {
    return Sa.Key[0] == 0 && Sa.Key[1] == 0 && Sa.Key[2] == 0 && Sa.Key[3] == 0;
}

// Reads the data registers, not the table, so the wanted address entry must have been loaded just
// before.
bool SameAddress(HUX_ADAPTER_HANDLE Handle, const HUX_IPSEC_SA_INFO& Sa) {
    for (UINT32 k = 0; k < 4; ++k)
        if (Reversed(Read(Handle, kRxIpAddress + 4 * k)) != Sa.IpAddress[k])
            return false;
    return true;
}

} // namespace quorin_i_ipsec

// ---- table commands -------------------------------------------------------------------------

void _HuxQuorinIpSecLoadRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Entry, UINT32 Select) {
    // Afterwards the data registers of the selected table hold the entry, until the next load or
    // write replaces it.
    quorin_i_ipsec::RunCommand(Handle, quorin_i_ipsec::kRxIndex, quorin_i_ipsec::RxCommandValue(Handle, Entry, Select),
                               quorin_i_ipsec::kReadCommand, "Read Incomplete in HuxIpSecLoadRxSaTableEntry function");
}

// Stores what the data registers hold at this moment; the caller fills them first.
void _HuxQuorinIpSecStoreRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Entry, UINT32 Select) {
    quorin_i_ipsec::RunCommand(Handle, quorin_i_ipsec::kRxIndex, quorin_i_ipsec::RxCommandValue(Handle, Entry, Select),
                               quorin_i_ipsec::kWriteCommand,
                               "Write Incomplete in HuxIpSecStoreRxSaTableEntry function");
}

// The transmit index has no table selector, so only the entry field is replaced: association 5
// gives 0x28. The key and salt registers must already be filled.
void _HuxQuorinIpSecStoreTxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Sa) {
    const UINT32 value =
        (quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kTxIndex) &
         ~(quorin_i_ipsec::kTxIndexField | quorin_i_ipsec::kReadCommand | quorin_i_ipsec::kWriteCommand)) |
        (Sa & 0x3FF) << 3;
    quorin_i_ipsec::RunCommand(Handle, quorin_i_ipsec::kTxIndex, value, quorin_i_ipsec::kWriteCommand,
                               "Write Incomplete in HuxIpSecStoreTxSaTableEntry function");
}

// Changes only bit 0 of each index register. The two directions are independent.
void _HuxQuorinIpSecSetEnableBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableTxIpSec, BOOLEAN EnableRxIpSec) {
    UINT32 value = quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kTxIndex);
    quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kTxIndex,
                          EnableTxIpSec ? value | quorin_i_ipsec::kEngineEnable
                                        : value & ~quorin_i_ipsec::kEngineEnable);
    value = quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxIndex);
    quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxIndex,
                          EnableRxIpSec ? value | quorin_i_ipsec::kEngineEnable
                                        : value & ~quorin_i_ipsec::kEngineEnable);
}

// ---- entries --------------------------------------------------------------------------------

void _HuxQuorinIpSecUpdateTxSaTable(HUX_ADAPTER_HANDLE Handle, UINT32 Sa) {
    // A reference, so the clearing below changes the adapter's own record. SaInfo must not be null
    // and Sa must lie inside it.
    HUX_IPSEC_SA_INFO& record = Handle->IpSecInfo.SaInfo[Sa];
    if (record.Delete == 1) {
        // Only the key and salt are wiped. The address, SPI and Delete mark must survive, because
        // the set-up uses them next to find the receive entries.
        std::memset(record.Key, 0, sizeof(record.Key));
        record.Salt = 0;
    }
    for (UINT32 k = 0; k < 4; ++k)
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kTxKey + 4 * k, record.Key[k]);
    quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kTxSalt, record.Salt);
    _HuxQuorinIpSecStoreTxSaTableEntry(Handle, Sa);
}

// The address index is stored along with the SPI but is not set here: it is whatever kRxIpIndex
// holds, from the last load or from the caller's write.
void _HuxQuorinIpSecUpdateHwRxSpiTable(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_SA_INFO* Sa, UINT32 Entry) {
    quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxSpi, quorin_i_ipsec::Reversed(Sa->SpiValue));
    _HuxQuorinIpSecStoreRxSaTableEntry(Handle, Entry, quorin_i_ipsec::kSelectSpi);
}

void _HuxQuorinIpSecUpdateHwRxKeyTable(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_SA_INFO* Sa, UINT32 Entry, BOOLEAN Delete) {
    for (UINT32 k = 0; k < 4; ++k)
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxKey + 4 * k, Delete ? 0u : Sa->Key[k]);
    quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxSalt, Delete ? 0u : Sa->Salt);
    if (Delete) {
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxMode, 0);
    } else {
        // The mode is changed bit by bit on top of the register's present content. With those bits
        // clear at first, a set IpType and ProtocolType 2 give 0x10 | 0x4 | 0x8 | 0x1 = 0x1D,
        // while no IpType and ProtocolType 1 give 0x5.
        UINT32 mode = quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxMode);
        mode = Sa->IpType ? mode | 0x10 : mode & ~0x10u;
        mode = Sa->ProtocolType != 0 ? mode | 0x4 : mode & ~0x4u;
        mode = Sa->ProtocolType == 2 ? mode | 0x8 : mode & ~0x8u;
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxMode, mode | 0x1);
    }
    _HuxQuorinIpSecStoreRxSaTableEntry(Handle, Entry, quorin_i_ipsec::kSelectKey);
}

// Returns the first entry whose SPI is 0, which marks it free, or kSpiEntries when none is. The
// search leaves the last loaded entry in the data registers.
UINT32 _HuxQuorinIpSecGetAvailableSpiTableEntry(HUX_ADAPTER_HANDLE Handle) {
    for (UINT32 n = 0; n < quorin_i_ipsec::kSpiEntries; ++n) {
        _HuxQuorinIpSecLoadRxSaTableEntry(Handle, n, quorin_i_ipsec::kSelectSpi);
        if (quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxSpi) == 0)
            return n;
    }
    return quorin_i_ipsec::kSpiEntries;
}

HUX_STATUS _HuxQuorinIpSecAddRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32* IpEntriesInUse, HUX_IPSEC_SA_INFO* Sa) {
    // An index equal to the table size means not found, here and for the SPI entry below.
    UINT32 ip_index = quorin_i_ipsec::kIpEntries;
    for (UINT32 i = 0; i < quorin_i_ipsec::kIpEntries && ip_index == quorin_i_ipsec::kIpEntries; ++i) {
        _HuxQuorinIpSecLoadRxSaTableEntry(Handle, i, quorin_i_ipsec::kSelectIp);
        if (quorin_i_ipsec::SameAddress(Handle, *Sa))
            ip_index = i;
    }
    const bool new_address = ip_index == quorin_i_ipsec::kIpEntries;
    if (new_address) {
        if (*IpEntriesInUse >= quorin_i_ipsec::kIpEntries) {
            // No room for the address: this association is not added, so
            // that no SPI or key entry points at another one's address.
            HuxMaskedDebugPrint(quorin_i_ipsec::kIpsecErrorMask,
                                "Ipaddress table is full. No more IP addresses will be added.\n");
            return kNotEnoughSpace;
        }
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxIpAddress + 4 * k,
                                  quorin_i_ipsec::Reversed(Sa->IpAddress[k]));
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxIpIndex, *IpEntriesInUse);
        _HuxQuorinIpSecStoreRxSaTableEntry(Handle, *IpEntriesInUse, quorin_i_ipsec::kSelectIp);
        // The new address takes the slot numbered by the old count: with 3 in use it goes to slot
        // 3 and the count becomes 4.
        ip_index = *IpEntriesInUse;
        ++*IpEntriesInUse;
    }

    UINT32 entry = quorin_i_ipsec::kSpiEntries;
    for (UINT32 n = 0; n < quorin_i_ipsec::kSpiEntries; ++n) {
        _HuxQuorinIpSecLoadRxSaTableEntry(Handle, n, quorin_i_ipsec::kSelectSpi);
        if (quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxIpIndex) != ip_index)
            continue;
        // The same address and SPI are already in the table, so the entry is reused and only its
        // key, salt and mode are written again.
        if (quorin_i_ipsec::Reversed(quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxSpi)) == Sa->SpiValue) {
            entry = n;
            break;
        }
        if (new_address) {
            _HuxQuorinIpSecUpdateHwRxSpiTable(Handle, Sa, n);
            entry = n;
            break;
        }
    }
    if (entry == quorin_i_ipsec::kSpiEntries) {
        entry = _HuxQuorinIpSecGetAvailableSpiTableEntry(Handle);
        if (entry == quorin_i_ipsec::kSpiEntries)
            return kNotEnoughSpace;
        // This must follow the search for a free entry, since each load there overwrites
        // kRxIpIndex. The SPI store then picks the index up.
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxIpIndex, ip_index);
        _HuxQuorinIpSecUpdateHwRxSpiTable(Handle, Sa, entry);
    }
    // The key goes to the same index as the SPI.
    _HuxQuorinIpSecUpdateHwRxKeyTable(Handle, Sa, entry, FALSE);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinIpSecDeleteRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32* IpEntriesInUse,
                                               HUX_IPSEC_SA_INFO* Sa) {
    // The address table holds 128 entries: the search stays inside it.
    UINT32 ip_index = quorin_i_ipsec::kIpEntries;
    for (UINT32 i = 0; i < quorin_i_ipsec::kIpEntries && ip_index == quorin_i_ipsec::kIpEntries; ++i) {
        _HuxQuorinIpSecLoadRxSaTableEntry(Handle, i, quorin_i_ipsec::kSelectIp);
        if (quorin_i_ipsec::SameAddress(Handle, *Sa))
            ip_index = i;
    }
    // An address that is not in the table leaves nothing to delete, which counts as success.
    if (ip_index == quorin_i_ipsec::kIpEntries)
        return HUX_SUCCESS;

    // The SPI entries that use the address; a free entry (SPI 0) uses none.
    UINT32 users = 0;
    // Counting stops at 2, because it only matters whether the address is shared. It runs before
    // the SPI entry is cleared, so the association being deleted is still counted.
    for (UINT32 n = 0; n < quorin_i_ipsec::kSpiEntries && users < 2; ++n) {
        _HuxQuorinIpSecLoadRxSaTableEntry(Handle, n, quorin_i_ipsec::kSelectSpi);
        if (quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxSpi) != 0 &&
            quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxIpIndex) == ip_index)
            ++users;
    }
    // A single user means the address can go as well; a shared one must stay for the others.
    if (users == 1) {
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxIpAddress + 4 * k, 0);
        _HuxQuorinIpSecStoreRxSaTableEntry(Handle, ip_index, quorin_i_ipsec::kSelectIp);
        // The set-up starts its count at 0, so a deletion may come before any addition; the test
        // keeps the unsigned count from wrapping.
        if (*IpEntriesInUse > 0)
            --*IpEntriesInUse;
    }

    for (UINT32 n = 0; n < quorin_i_ipsec::kSpiEntries; ++n) {
        _HuxQuorinIpSecLoadRxSaTableEntry(Handle, n, quorin_i_ipsec::kSelectSpi);
        if (quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxIpIndex) != ip_index ||
            quorin_i_ipsec::Reversed(quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxSpi)) != Sa->SpiValue)
            continue;
        // The record is zeroed first so that the SPI update below writes 0, the mark of a free
        // entry.
        std::memset(Sa, 0, sizeof(*Sa));
        _HuxQuorinIpSecUpdateHwRxSpiTable(Handle, Sa, n);
        _HuxQuorinIpSecUpdateHwRxKeyTable(Handle, Sa, n, TRUE);
    }
    return HUX_SUCCESS;
}

// Clears the chip's tables only; the adapter's records stay, so the set-up can load them again
// afterwards. With 1024 associations this takes 128 + 3 * 1024 = 3200 commands, at least 32
// milliseconds.
void _HuxQuorinIpSecDeleteAllSaInHw(HUX_ADAPTER_HANDLE Handle) {
    for (UINT32 i = 0; i < quorin_i_ipsec::kIpEntries; ++i) {
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxIpAddress + 4 * k, 0);
        _HuxQuorinIpSecStoreRxSaTableEntry(Handle, i, quorin_i_ipsec::kSelectIp);
    }
    const UINT32 count = HuxGetIpSecMaxSecurityAssociations(Handle);
    for (UINT32 n = 0; n < count; ++n) {
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxSpi, 0);
        _HuxQuorinIpSecStoreRxSaTableEntry(Handle, n, quorin_i_ipsec::kSelectSpi);
        // Drops bit 0, which a live key entry has set, and keeps the other mode bits.
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxMode,
                              quorin_i_ipsec::Read(Handle, quorin_i_ipsec::kRxMode) & ~0x1u);
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxKey + 4 * k, 0);
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kRxSalt, 0);
        _HuxQuorinIpSecStoreRxSaTableEntry(Handle, n, quorin_i_ipsec::kSelectKey);
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kTxKey + 4 * k, 0);
        quorin_i_ipsec::Write(Handle, quorin_i_ipsec::kTxSalt, 0);
        _HuxQuorinIpSecStoreTxSaTableEntry(Handle, n);
    }
}

// ---- counts and the set-up ---------------------------------------------------------------------

UINT32 _HuxQuorinGetIpSecMaxSaCount(HUX_ADAPTER_HANDLE Handle) {
    return Handle->HuxMacType >= kMacHalbrine ? quorin_i_ipsec::kMaxSa : 0;
}

// Counts the leading records up to the first with both key and salt zero. If records 0, 1 and 3
// are filled and 2 is empty, the answer is 2.
UINT32 _HuxQuorinGetUsedSaCount(HUX_ADAPTER_HANDLE Handle) {
    const HUX_IPSEC_SA_INFO* records = Handle->IpSecInfo.SaInfo;
    if (records == nullptr)
        return 0;
    const UINT32 max = _HuxQuorinGetIpSecMaxSaCount(Handle);
    UINT32 used = 0;
    while (used < max) {
        const HUX_IPSEC_SA_INFO& sa = records[used];
        if (quorin_i_ipsec::KeyIsZero(sa) && sa.Salt == 0)
            break;
        ++used;
    }
    return used;
}

HUX_STATUS _HuxQuorinSetupIpSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefault, BOOLEAN Enable) {
    if (!quorin_i_ipsec::SupportsIpsec(Handle->HuxMacType))
        return Enable ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    // Comes before the Enable test, so the defaults are set even when the offload is being
    // switched off.
    if (UseDefault)
        (void)_HuxSetupIpSecDefaults(Handle);
    if (!Enable) {
        // Only the engine bits are cleared; the table entries stay in the chip.
        _HuxQuorinIpSecSetEnableBit(Handle, FALSE, FALSE);
        return HUX_SUCCESS;
    }
    quorin_i_ipsec::Write(Handle, 0x08800, 4);
    quorin_i_ipsec::Write(Handle, 0x08808, 0x15);
    quorin_i_ipsec::Write(Handle, 0x08D00, 0);
    HUX_IPSEC_INFO& info = Handle->IpSecInfo;
    // In this mode the three registers above are all that is written: the engine bits and the
    // tables are left alone.
    if (info.DescriptorOnly)
        return HUX_SUCCESS;

    HuxMaskedDebugPrint(quorin_i_ipsec::kIpsecMask, "Initializing IpSec configuration settings:\n");
    HUX_STATUS status = HUX_SUCCESS;
    {
        // Lives only to the end of this block, so the completion message is printed after it is
        // gone.
        const QuorinDebugMaskRaise raise(quorin_i_ipsec::kIpsecMask, 0x4);
        _HuxQuorinIpSecSetEnableBit(Handle, info.EnableTxIpSec, info.EnableRxIpSec);
        // The wipe precedes the loop, so the records loaded below are not lost to it.
        if (info.DeleteAll)
            _HuxQuorinIpSecDeleteAllSaInHw(Handle);
        // The address entries in use are counted afresh in every set-up.
        UINT32 in_use = 0;
        // Without associations there is nothing to load.
        for (UINT32 k = 0; info.SaInfo != nullptr && k < quorin_i_ipsec::kMaxSa; ++k) {
            HUX_IPSEC_SA_INFO& sa = info.SaInfo[k];
            // The first zero key ends the walk, so records must be packed from index 0; one behind
            // a gap is not loaded.
            if (quorin_i_ipsec::KeyIsZero(sa))
                break;
            _HuxQuorinIpSecUpdateTxSaTable(Handle, k);
            // The transmit update leaves the Delete mark in place, so it can still be tested here.
            // A mark other than 0 or 1 gets the transmit update only.
            if (sa.Delete == 1) {
                status = _HuxQuorinIpSecDeleteRxSaTableEntry(Handle, &in_use, &sa);
            } else if (sa.Delete == 0) {
                status = _HuxQuorinIpSecAddRxSaTableEntry(Handle, &in_use, &sa);
                if (status == HUX_INVALID_PARAMETER)
                    HuxMaskedDebugPrint(quorin_i_ipsec::kIpsecErrorMask, "Invalid parameter at index = %d\n",
                                        static_cast<int>(k));
            }
        }
    }
    HuxMaskedDebugPrint(quorin_i_ipsec::kIpsecMask, "IpSec initialization complete.\n");
    return status;
}
