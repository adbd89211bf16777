// The 40-gigabit function's offloads: which it has and switching them on
// and off, receive-side scaling over eight queues for a test and its
// redirection table, the transmit packet context, wake-up filters and
// status, UDP tunnel ports and FCoE steering.
#include <cstring>

#include "core/device_i_calls.h"
#include "core/devicegen_i.h"
#include "module5.h"
#include "os/os_i.h"
#include "zantor_i.h"

using namespace hux_zantor;

namespace zantor_i_offload {
namespace {

// Holds every bit of kTransmitOffloads and kReceiveChecksums, so what _HuxZantorSetOffloadMode can
// switch in those two groups is also announced as supported.
constexpr UINT32 kSupportedOffloads = 0x9E120DDu;
constexpr UINT32 kTransmitOffloads = 0x120200Du; // IPv4, TCP, UDP, SCTP transmit checksums, TSO, RSS
constexpr UINT32 kReceiveChecksums = 0x4000D0u;  // IPv4, TCP, UDP, SCTP receive checksums
constexpr HUX_STATUS kFeatureNotSupported = 0xC86A2026u;

// One of the two is used, picked by Is40GbCapable in _HuxZantorSetOffloadMode, and each goes with
// its own bit: 0x400 in the first, 0x8 in the second.
constexpr UINT32 kMacControl = 0x1E2000, kMacControl10 = 0x1E3560;
constexpr UINT32 kRssControl = 0x1C0AC0;
constexpr UINT32 kHashEnableLow = 0x245900, kHashEnableHigh = 0x245980;
constexpr UINT32 kRssKey = 0x244800, kRssTable = 0x240000;
constexpr UINT32 kWakeUpStatus = 0x6B600, kWakeUpControl = 0x6B400;
constexpr UINT32 kFcoeQueue = 0x269BA4, kFcoeFilter = 0x245700, kVsiFcoe = 0x205800;

// The MAC configuration the offloads need: 0x3000-byte frames, CRC as
// asked.
void SetMacConfig(HUX_ADAPTER_HANDLE Handle, BOOLEAN Crc) {
    // The routine returns nothing: a failure is printed and the caller carries on with its own
    // steps.
    const zantor_status_code status = zantor_aq_set_mac_config(_HuxZantorHw(Handle), 0x3000, Crc, 0, nullptr);
    if (status != ZANTOR_SUCCESS)
        HuxMaskedDebugPrint(0x800800, "Error - failed to set mac config (SC %d)\n", static_cast<int>(status));
}

// A read followed by a write: bits already set stay set, and none can be cleared this way.
void SetBits(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Bits) {
    _HuxZantorWrite(Handle, Offset, _HuxZantorRead(Handle, Offset) | Bits);
}

// Four one-byte entries fit a register, so 512 entries take 128 registers.
constexpr UINT32 kRssTableRegisters = 128;

// Writes the key and the table straight into the registers, for the MAC types that do not take the
// admin queue. Both blocks have their registers 128 bytes apart, not 4, which is why the index is
// multiplied by 128.
HUX_STATUS FillRssByRegisters(HUX_ADAPTER_HANDLE Handle, UINT32 Entries) {
    // Ten registers of four bytes take the first 40 bytes of HuxRssRandomKey. Byte 4k goes into
    // the lowest byte of word k, so the key must have at least 40 bytes.
    for (UINT32 k = 0; k < 10; ++k) {
        UINT32 word = 0;
        for (UINT32 j = 0; j < 4; ++j)
            word |= static_cast<UINT32>(HuxRssRandomKey[4 * k + j]) << (8 * j);
        _HuxZantorWrite(Handle, kRssKey + 128 * k, word);
    }
    // The table's register block holds 512 entries (128 registers, as its
    // read addresses them): a larger size the device reports would run on
    // over the key registers and past them.
    const UINT32 registers = Entries / 4 < kRssTableRegisters ? Entries / 4 : kRssTableRegisters;
    // Entry n names queue n mod 8. Register 0 becomes 0x03020100, register 1 becomes 0x07060504,
    // and the pair repeats to the end of the table.
    for (UINT32 i = 0; i < registers; ++i) {
        UINT32 word = 0;
        for (UINT32 j = 0; j < 4; ++j)
            word |= ((4 * i + j) & 7u) << (8 * j);
        _HuxZantorWrite(Handle, kRssTable + 128 * i, word);
    }
    return HUX_SUCCESS;
}

// The same key and the same round-robin table as FillRssByRegisters, but handed to the firmware as
// two commands for this VSI. The key goes first, and if it is refused the table is not sent.
HUX_STATUS FillRssByAdminQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Entries) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    const UINT16 vsi = zantor->VsiCtx.vsi_number;
    // Zeroed as a whole, so the parts that the copy below does not fill go out as zeros. The copy
    // takes its length from the field, and HuxRssRandomKey must be at least that long.
    zantor_aqc_get_set_rss_key_data key{};
    std::memcpy(key.standard_rss_key, HuxRssRandomKey, sizeof(key.standard_rss_key));
    zantor_status_code status = zantor_aq_set_rss_key(hw, vsi, &key);
    if (status != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x800000, "ERROR: failed to setup RSS Key (SC %d)\n", static_cast<int>(status));
        return kAqCommandFailed;
    }
    // The table goes out with a 16-bit length: a larger one is refused,
    // not cut.
    if (Entries > 0xFFFFu) {
        HuxMaskedDebugPrint(0x800000, "ERROR: failed to setup RSS LUT (SC %d)\n",
                            static_cast<int>(ZANTOR_ERR_INVALID_SIZE));
        return kAqCommandFailed;
    }
    // An empty table still gets one byte, so a null pointer here means that memory ran out and not
    // that nothing was asked for. The length sent is still Entries.
    auto* table = static_cast<UINT8*>(HUX_ALLOC(Entries == 0 ? 1 : Entries));
    if (table == nullptr)
        return kNotEnoughSpace;
    // Entry 13 gets queue 5, since 13 & 7 is 5; with a multiple of eight entries the queues get
    // equal shares.
    for (UINT32 n = 0; n < Entries; ++n)
        table[n] = static_cast<UINT8>(n & 7u);
    status = zantor_aq_set_rss_lut(hw, vsi, TRUE, table, static_cast<UINT16>(Entries));
    // Freed before the status is looked at, so success and failure both release the table.
    HUX_FREE(table);
    if (status != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x800000, "ERROR: failed to setup RSS LUT (SC %d)\n", static_cast<int>(status));
        return kAqCommandFailed;
    }
    return HUX_SUCCESS;
}

} // namespace
} // namespace zantor_i_offload

using namespace zantor_i_offload;

HUX_STATUS _HuxZantorInitOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    Handle->OffloadInfo.SupportedOffload = kSupportedOffloads;
    return HUX_SUCCESS;
}

// Each set of defaults is prepared only if the capability check says yes. Their results are
// dropped, so a failure in one does not keep the other from running.
void _HuxZantorInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TSO))
        (void)_HuxSetupTsoDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TIMESYNC))
        (void)_HuxZantorSetupTimeSyncDefaults(Handle);
}

BOOLEAN _HuxZantorIsRscCapable(HUX_ADAPTER_HANDLE) { return FALSE; }

// Compares the wanted mode with the current one and acts on the differences alone. Offloads that
// are turned on come first, then those turned off, and the answer is that of the last branch that
// ran.
HUX_STATUS _HuxZantorSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Mode) {
    const UINT32 current = HuxGetOffloadMode(Handle);
    // With current 0110 and Mode 0011, `on` is 0001 and `off` is 0100; the bit set in both is left
    // alone.
    const UINT32 on = Mode & ~current, off = current & ~Mode;
    // Stays the answer when no branch below runs, for example when Mode equals the current mode.
    HUX_STATUS status = kFeatureNotSupported;
    // The mask counts RSS as well, so turning on RSS alone configures the MAC here first, and the
    // RSS branch further down then replaces the status.
    if ((on & kTransmitOffloads) != 0) {
        SetMacConfig(Handle, TRUE);
        if (_HuxZantorInterface(Handle)->Is40GbCapable)
            SetBits(Handle, kMacControl, 0x400u);
        else
            SetBits(Handle, kMacControl10, 0x8u);
        // The caller is blocked for 100 ms here and again in the receive branch, so turning on
        // both groups takes at least 200 ms.
        HuxDelayMilliseconds(100);
        status = HUX_SUCCESS;
    }
    if ((on & kReceiveChecksums) != 0) {
        SetMacConfig(Handle, FALSE);
        HuxDelayMilliseconds(100);
        status = HUX_SUCCESS;
    }
    if ((on & HUX_OFFLOAD_TIMESYNC) != 0)
        status = _HuxZantorSetupTimesyncOffload(Handle, FALSE, TRUE);
    if ((on & HUX_OFFLOAD_RSS) != 0)
        status = _HuxZantorSetupRss(Handle, TRUE);
    if (off == 0)
        return status;
    if ((off & HUX_OFFLOAD_TIMESYNC) != 0)
        status = _HuxZantorSetupTimesyncOffload(Handle, FALSE, FALSE);
    // Nothing is written for these: turning receive checksums off is just answered as done.
    if ((off & kReceiveChecksums) != 0)
        status = HUX_SUCCESS;
    if ((off & HUX_OFFLOAD_RSS) != 0)
        status = _HuxZantorSetupRss(Handle, FALSE);
    // Turning off transmit checksums, TSO or the FCoE CRC alone changes
    // nothing: the answer stays "not supported".
    return status;
}

// Either pointer may be null when the caller wants just the other number. Without RSS in the
// device's capabilities both are left untouched.
HUX_STATUS _HuxZantorGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* TableEntries) {
    const zantor_hw* hw = _HuxZantorHw(Handle);
    if (!hw->dev_caps.rss) {
        HuxMaskedDebugPrint(0x100000, "RSS is not supported by this device.\n");
        return kNotImplemented;
    }
    // Eight is the count that the `& 7` in both table fills relies on; changing one means changing
    // the others.
    if (QueueCount != nullptr)
        *QueueCount = 8;
    if (TableEntries != nullptr)
        *TableEntries = hw->dev_caps.rss_table_size;
    return HUX_SUCCESS;
}

// The order matters when enabling: table size, then key and table, then the hash enables, and last
// the queue 0 teardown and the VSI's queue mapping. Hashing is thus switched on after the table it
// looks up has been filled.
HUX_STATUS _HuxZantorSetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    HuxMaskedDebugPrint(0x10200, "Entering %s.\n", "_HuxZantorSetupRss");
    if (!hw->dev_caps.rss) {
        HuxMaskedDebugPrint(0x100000, "RSS is not supported by this device.\n");
        return kNotImplemented;
    }
    // Clearing both hash enables is all that disabling does. The key, the table, the size bit and
    // the VSI's mapping stay as the last enable left them.
    if (!Enable) {
        zantor_write_rx_ctl(hw, kHashEnableLow, 0);
        zantor_write_rx_ctl(hw, kHashEnableHigh, 0);
        return HUX_SUCCESS;
    }
    const UINT32 entries = hw->dev_caps.rss_table_size;
    const UINT32 control = _HuxZantorRead(Handle, kRssControl);
    // Bit 16 is set for a table of exactly 512 entries and cleared for other sizes, so a value
    // left from before cannot disagree with the size in use.
    _HuxZantorWrite(Handle, kRssControl, entries == 512 ? control | 0x10000u : control & ~0x10000u);
    const HUX_STATUS filled = Handle->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET ? FillRssByAdminQueue(Handle, entries)
                                                                                : FillRssByRegisters(Handle, entries);
    // On a failed fill the hash enables are not written and keep whatever state they had.
    if (filled != HUX_SUCCESS)
        return filled;
    // Both are whole writes, not ORs. The high register also carries the two bits 0x30 that
    // _HuxZantorEnableRxFcoeFiltering sets, and 0x7A1E has 0x10 of them but not 0x20. FCoE
    // filtering therefore has to be switched on after RSS, not before.
    zantor_write_rx_ctl(hw, kHashEnableLow, 0x80000000u);
    zantor_write_rx_ctl(hw, kHashEnableHigh, 0x7A1Eu);
    (void)HuxDisableRxQueue(Handle, 0);
    (void)HuxReleaseReceiveResourcesPerQueue(Handle, 0);
    // The current parameters are read first because a field is edited below and the whole context
    // is sent back.
    if (zantor_aq_get_vsi_params(hw, &zantor->VsiCtx) != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    zantor_aqc_vsi_properties_data& info = zantor->VsiCtx.info;
    info.valid_sections = 0x0040;
    // The top four bits are kept and the lower twelve replaced: 0x1234 becomes 0x1600.
    info.tc_mapping[0] = static_cast<UINT16>((info.tc_mapping[0] & 0xF000u) | 0x600u);
    (void)zantor_aq_update_vsi_params(hw, &zantor->VsiCtx, nullptr);
    return HUX_SUCCESS;
}

// The inverse of the table fill: finds the register of an entry and picks its byte. Index 5 gives
// 5 << 5 = 0xA0, masked to 0x80, which is register 1, and 5 & 3 picks its byte 1. The mask wraps
// indexes of 512 and above back into the table.
UINT32 _HuxZantorGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    const UINT32 word = _HuxZantorRead(Handle, kRssTable | ((Index << 5) & 0x3F80u));
    return (word >> (8 * (Index & 3u))) & 0xFFu;
}

HUX_STATUS _HuxZantorUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* Context) {
    if (Context == nullptr)
        return HUX_SUCCESS;
    // The stored context with the three per-packet fields taken from the new one. What still
    // differs in the comparison below is then a change in the other fields, and that raises
    // UpdatedContext. A new packet type or length alone leaves the caller's own flag.
    HUX_PACKET_CONTEXT_INFO copy = Handle->PacketContextInfo;
    copy.PacketType = Context->PacketType;
    copy.PayLength = Context->PayLength;
    copy.UpdatedContext = Context->UpdatedContext;
    Handle->PacketContextInfo = *Context;
    if (std::memcmp(&copy, Context, sizeof(copy)) != 0)
        Handle->PacketContextInfo.UpdatedContext = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters) {
    struct Bit {
        UINT32 offset, bit;
    };
    // Sets one bit in each of three registers by read and write, keeping the others, before the
    // filter choice itself is written to kWakeUpControl.
    for (const Bit& b : {Bit{0xB8080, 0x1}, Bit{0x6B200, 0x20}, Bit{0x6C800, 0x1}}) {
        UINT32 value = 0;
        (void)_HuxZantorReadMacRegister32Aq(Handle, b.offset, &value);
        (void)_HuxZantorWriteMacRegister32Aq(Handle, b.offset, value | b.bit);
    }
    // The magic-packet filter gives 2, all filters give 11, and other values, including no filter,
    // fall to 1.
    const UINT32 control = Filters == HUX_WAKEUP_MAG_BIT ? 2u : Filters == HUX_WAKEUP_FILTERS_ALL ? 11u : 1u;
    (void)_HuxZantorWriteMacRegister32Aq(Handle, kWakeUpControl, control);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle) {
    // Writes ones to all 32 bits instead of zero, in the write-one-to-clear manner of status
    // registers.
    return _HuxZantorWriteMacRegister32Aq(Handle, kWakeUpStatus, 0xFFFFFFFFu);
}

// Found reasons are ORed into *Status, so the caller must give it a starting value; bits already
// there survive. A failed register read leaves it unchanged.
HUX_STATUS _HuxZantorGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* Status) {
    if (Status == nullptr)
        return 1;
    UINT32 value = 0;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, kWakeUpStatus, &value);
    if (status != HUX_SUCCESS)
        return status;
    // Bits 0 and 1 count only while bit 2 is set: 0x6 reports the magic packet, 0x2 reports
    // nothing.
    if ((value & 0x4u) != 0) {
        if ((value & 0x1u) != 0)
            *Status |= HUX_WAKEUP_LNKC_BIT;
        if ((value & 0x2u) != 0)
            *Status |= HUX_WAKEUP_MAG_BIT;
    }
    return HUX_SUCCESS;
}

// Each admin-queue failure becomes kNotSupported, so a caller cannot tell a full table from a
// refused command.
HUX_STATUS _HuxZantorAddUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT16 UdpPort, UINT8 Protocol, UINT8* FilterIndex) {
    return zantor_aq_add_udp_tunnel(_HuxZantorHw(Handle), UdpPort, Protocol, FilterIndex, nullptr) == ZANTOR_SUCCESS
               ? HUX_SUCCESS
               : kNotSupported;
}

HUX_STATUS _HuxZantorDelUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT8 FilterIndex) {
    return zantor_aq_del_udp_tunnel(_HuxZantorHw(Handle), FilterIndex, nullptr) == ZANTOR_SUCCESS ? HUX_SUCCESS
                                                                                                  : kNotSupported;
}

HUX_STATUS _HuxZantorEnableRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    // Read before the branch because both ways write this value back with just the two bits 0x30
    // changed, which keeps the hash enables that _HuxZantorSetupRss put there.
    const UINT32 filter = zantor_read_rx_ctl(hw, kHashEnableHigh);
    if (!Enable) {
        zantor_write_rx_ctl(hw, kHashEnableHigh, filter & ~0x30u);
        return kNotImplemented;
    }
    UINT32 value = 0;
    if (HuxReadMacRegister32(Handle, kRssControl, &value) == HUX_SUCCESS)
        (void)HuxWriteMacRegister32(Handle, kRssControl, value | 0x40000u);
    zantor_write_rx_ctl(hw, kHashEnableHigh, filter | 0x30u);
    if (HuxReadMacRegister32(Handle, kFcoeQueue, &value) == HUX_SUCCESS)
        (void)HuxWriteMacRegister32(Handle, kFcoeQueue, value & ~0x4u);
    // In the low byte only bits 0 and 4 survive, and the upper 24 bits are kept: 0x1FF becomes
    // 0x111.
    if (HuxReadMacRegister32(Handle, kFcoeFilter, &value) == HUX_SUCCESS)
        (void)HuxWriteMacRegister32(Handle, kFcoeFilter, (value & ~0xFFu) | (value & 0x11u));
    const UINT32 vsi_register = kVsiFcoe + 4u * zantor->VsiSeid;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, vsi_register, &value);
    if (status != HUX_SUCCESS)
        return status;
    (void)HuxWriteMacRegister32(Handle, vsi_register, value | 0x800u);
    return HUX_SUCCESS;
}
