// The switch host interface's smaller services: the offload capabilities
// and mode (checksum and TSO need no register, RSS has its key, control and
// redirection table), the VLAN table, the hardware statistics kept by the
// chip layer, and the adapter's MAC address.
#include <cstring>
#include <initializer_list>

#include "core/device_i_calls.h"
#include "core/devicegen_i.h"
#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

// The sum of kRss and kNoRegisterOffloads. kRsc is not part of it.
constexpr HUX_OFFLOAD_CAPABILITIES kSupportedOffloads = 0x010020DDu;
// Turning these on or off takes no register write. The TSO bit and the three transmit checksum
// bits below are among them.
constexpr HUX_OFFLOAD_CAPABILITIES kNoRegisterOffloads = 0x20DDu;
constexpr HUX_OFFLOAD_CAPABILITIES kRss = 0x1000000u;
constexpr HUX_OFFLOAD_CAPABILITIES kRsc = 0x20000u;
constexpr HUX_OFFLOAD_CAPABILITIES kTso = 0x2000u;
constexpr HUX_OFFLOAD_CAPABILITIES kIpv4TxChecksum = 0x1u, kTcpTxChecksum = 0x4u, kUdpTxChecksum = 0x8u;
// The TSO flags include the checksum flag, so a TSO descriptor asks for both.
constexpr UINT32 kTsoFlags = 0x0C000000u, kChecksumFlag = 0x04000000u;
constexpr UINT32 kLargestTsoHeader = 168, kSmallestMss = 64;
constexpr UINT32 kRssControl = 0x2100;
constexpr UINT32 kRssKey = 0x800;
constexpr UINT32 kRedirection = 0x1000;
constexpr UINT32 kVlanTable = 0x14000;
// 128 registers of 32 bits give one bit for each of the 4096 VLAN ids.
constexpr UINT32 kVlanRegisters = 128;
const UINT8 kFallbackMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

bool Valid(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && Handle->AdapterInterface != nullptr; }

// Disabling clears only the control register and returns the status of that write; key and table
// stay as they are. Enabling rewrites everything and reports success whatever the single writes
// return.
HUX_STATUS SetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!Enable)
        return HuxWriteMacRegister32(Handle, kRssControl, 0);
    for (UINT32 reg = 0x38; reg <= 0x3F; ++reg)
        (void)HuxWriteMacRegister32(Handle, reg, 0x07000000u);
    // The 40-byte key fills ten registers, four bytes each, with the first byte in the lowest
    // bits.
    for (UINT32 k = 0; k < 10; ++k) {
        const UINT8* key = &HuxRssRandomKey[4 * k];
        (void)HuxWriteMacRegister32(Handle, kRssKey + k,
                                    static_cast<UINT32>(key[0]) | static_cast<UINT32>(key[1]) << 8 |
                                        static_cast<UINT32>(key[2]) << 16 | static_cast<UINT32>(key[3]) << 24);
    }
    (void)HuxWriteMacRegister32(Handle, kRssControl, 0x33);
    // Fills 128 one-byte entries, four per register, so that entry n names queue n. Register 1
    // gets 4, 5, 6 and 7, that is 0x07060504.
    for (UINT32 k = 0; k < 32; ++k)
        (void)HuxWriteMacRegister32(Handle, kRedirection + k,
                                    4u * k | (4u * k + 1u) << 8 | (4u * k + 2u) << 16 | (4u * k + 3u) << 24);
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS _HuxPlimskInitOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    Handle->OffloadInfo.SupportedOffload = kSupportedOffloads;
    return HUX_SUCCESS;
}

void _HuxPlimskInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (HuxIsOffloadCapable(Handle, kTso))
        (void)_HuxSetupTsoDefaults(Handle);
}

// Tests what is supported, not what is enabled. With the set stored by
// _HuxPlimskInitOffloadCapabilities the answer is FALSE.
BOOLEAN _HuxPlimskIsRscCapable(HUX_ADAPTER_HANDLE Handle) {
    return (Handle->OffloadInfo.SupportedOffload & kRsc) != 0 ? TRUE : FALSE;
}

// Acts only on the bits that differ from the current mode. With current 0x1 and Wanted 0x1000001,
// only the RSS bit is new and nothing is turned off, so RSS is set up and the checksum bit is left
// alone. The new mode is not recorded here.
HUX_STATUS _HuxPlimskSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Wanted) {
    const HUX_OFFLOAD_CAPABILITIES current = HuxGetOffloadMode(Handle);
    const HUX_OFFLOAD_CAPABILITIES on = Wanted & ~current;
    const HUX_OFFLOAD_CAPABILITIES off = current & ~Wanted;
    // Stays the result when no known bit changes, which includes a call where Wanted equals the
    // current mode. A later step overwrites the result of an earlier one.
    HUX_STATUS status = kFeatureUnsupported;
    if (on != 0) {
        if ((on & kNoRegisterOffloads) != 0)
            status = HUX_SUCCESS;
        if ((on & kRss) != 0)
            status = SetupRss(Handle, TRUE);
    }
    if (off != 0) {
        if ((off & kNoRegisterOffloads) != 0)
            status = HUX_SUCCESS;
        if ((off & kRss) != 0)
            status = SetupRss(Handle, FALSE);
    }
    return status;
}

HUX_STATUS _HuxPlimskSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR* Descriptor) {
    if (Descriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    // The packet is described by the context stored in the handle, so
    // _HuxPlimskUpdatePacketContextInfo has to run for this packet first.
    const HUX_OFFLOAD_CAPABILITIES enabled = Handle->OffloadInfo.EnabledOffload;
    const HUX_PACKET_CONTEXT_INFO& context = Handle->PacketContextInfo;
    const UINT32 type = context.PacketType;
    // The fourth dword: MSS in bits 0-15, header length in 16-23, flags in
    // 24-31.
    UINT32 d3 = static_cast<UINT32>(Descriptor->HighPart >> 32);
    if ((enabled & (kTso | kRsc)) != 0 && (type & 0x10u) != 0) {
        // MAC, IP and TCP header lengths together, as segmentation repeats all of them in each
        // segment. 14 + 20 + 20 gives 54.
        const UINT32 header = static_cast<UINT32>(context.MacLength) + context.IpHeaderLength + context.L4HeaderLength;
        // A header of 168 bytes still passes, but an MSS of exactly 64 does not. The descriptor is
        // unchanged after a refusal.
        if (header > kLargestTsoHeader || context.Mss <= kSmallestMss)
            return HUX_INVALID_PARAMETER;
        // Flags already in the top byte are kept; header length and MSS are replaced. A header of
        // 54 and an MSS of 1460 on an empty dword give 0x0C3605B4.
        d3 = (d3 & 0xFF000000u) | kTsoFlags | header << 16 | (context.Mss & 0xFFFFu);
    } else if (((enabled & kTcpTxChecksum) != 0 && (type & 0x10u) != 0) ||
               ((enabled & kUdpTxChecksum) != 0 && (type & 0x20u) != 0) ||
               ((enabled & kIpv4TxChecksum) != 0 && (type & 0x3u) != 0)) {
        // Only the flag is added: the MSS and header length bits keep what the descriptor held.
        d3 |= kChecksumFlag;
    } else {
        // No transmit offload applies to this packet and the descriptor stays as it was. That is
        // acceptable only while RSS is enabled.
        return (enabled & kRss) != 0 ? HUX_SUCCESS : HUX_INVALID_PARAMETER;
    }
    // Puts the fourth dword back and preserves the third, which shares the same 64-bit half.
    Descriptor->HighPart = (Descriptor->HighPart & 0xFFFFFFFFu) | static_cast<UINT64>(d3) << 32;
    return HUX_SUCCESS;
}

// The context counts as changed when any field other than the packet type,
// the payload length and the change mark itself differs.
HUX_STATUS _HuxPlimskUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* Context) {
    if (Context == nullptr)
        return HUX_INVALID_PARAMETER;
    // A reference to the stored context, not a copy: the comparison has to be finished before the
    // assignment below overwrites it.
    const HUX_PACKET_CONTEXT_INFO& a = Handle->PacketContextInfo;
    const HUX_PACKET_CONTEXT_INFO& b = *Context;
    const bool same = a.MacLength == b.MacLength && a.IpHeaderLength == b.IpHeaderLength &&
                      a.IpPacketType == b.IpPacketType && a.L4HeaderLength == b.L4HeaderLength &&
                      a.L4PacketType == b.L4PacketType && a.SnapIndication == b.SnapIndication &&
                      a.TcpChecksumOffset == b.TcpChecksumOffset && a.TcpChecksumStart == b.TcpChecksumStart &&
                      a.Mss == b.Mss && a.Ipv4ChecksumOffset == b.Ipv4ChecksumOffset &&
                      a.EspTrailerLength == b.EspTrailerLength && a.FcoeFrameLength == b.FcoeFrameLength &&
                      a.OuterIpLength == b.OuterIpLength && a.TunnelLength == b.TunnelLength &&
                      a.FabricTagEnabled == b.FabricTagEnabled;
    // This also takes over the caller's UpdatedContext. An unchanged context therefore keeps the
    // caller's mark, and a changed one has it forced to TRUE.
    Handle->PacketContextInfo = b;
    if (!same)
        Handle->PacketContextInfo.UpdatedContext = TRUE;
    return HUX_SUCCESS;
}

// The table size must agree with the 32 registers of four entries that SetupRss fills.
HUX_STATUS _HuxPlimskGetRssHwSpecs(HUX_ADAPTER_HANDLE, UINT32* QueueCount, UINT32* TableEntries) {
    if (QueueCount != nullptr)
        *QueueCount = 128;
    if (TableEntries != nullptr)
        *TableEntries = 128;
    return HUX_SUCCESS;
}

// An index past the table wraps around at 128. Index 130 reads register 0 and takes byte 2, which
// is queue 2 in the table written by SetupRss.
UINT32 _HuxPlimskGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kRedirection + (Index / 4u) % 32u, &value);
    return (value >> (8u * (Index % 4u))) & 0xFFu;
}

HUX_STATUS _HuxPlimskSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    // Turning the filter off is refused, and the table is left untouched.
    if (!Enable)
        return HUX_INVALID_PARAMETER;
    // Admits all VLAN ids, then clears two registers: number 1 covers ids 32 to 63 and number 0x7F
    // covers ids 4064 to 4095. The full fill has to come first, or it would set those again.
    for (UINT32 i = 0; i < kVlanRegisters; ++i)
        (void)HuxWriteMacRegister32(Handle, kVlanTable + i, 0xFFFFFFFFu);
    (void)HuxWriteMacRegister32(Handle, kVlanTable + 1, 0);
    (void)HuxWriteMacRegister32(Handle, kVlanTable + 0x7F, 0);
    return HUX_SUCCESS;
}

// Each register holds 32 ids: id 100 is bit 4 of register 3. Ids from 4096 up wrap around to the
// start of the table.
BOOLEAN _HuxPlimskIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kVlanTable + (VlanId % 4096u) / 32u, &value);
    const BOOLEAN enabled = (value >> (VlanId % 32u) & 1u) != 0 ? TRUE : FALSE;
    HuxMaskedDebugPrint(0x10000, "Checking if Vlan: %d is enabled: %s\n", static_cast<int>(VlanId),
                        enabled ? "TRUE" : "FALSE");
    return enabled;
}

HUX_STATUS _HuxPlimskSetPromiscuousMode(HUX_ADAPTER_HANDLE, HUX_PROMISCUOUS_MODE) {
    HuxMaskedDebugPrint(0x10000, "Entering =EMPTY= %s\n", __func__);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 Size) {
    if (!Valid(Handle))
        return kHandleInvalid;
    // A null Buffer gets the same status as one that is too small. A larger one is accepted, and
    // the bytes past the structure are left alone.
    if (Buffer == nullptr || Size < sizeof(plimsk_hw_stats))
        return kNotEnoughSpace;
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // The counts are brought up to date before the copy, so the caller does not get those of an
    // earlier update.
    plimsk_update_hw_stats(&plimsk->Shared, &plimsk->HwStats);
    std::memcpy(Buffer, &plimsk->HwStats, sizeof(plimsk_hw_stats));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    if (!Valid(Handle))
        return kHandleInvalid;
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // The current counter values become the new bases, then the counts
    // start again from 0. The bases and owner tags stay: zeroed too, the
    // next update would take the whole counters as a new base and the
    // frames since the clear would never be counted.
    plimsk_rebind_hw_stats(&plimsk->Shared, &plimsk->HwStats);
    // The counters are listed by hand. One added to plimsk_hw_stats must be added here too, or it
    // will keep its count through a clear.
    plimsk_hw_stats& stats = plimsk->HwStats;
    for (plimsk_hw_stat* stat : {&stats.timeout, &stats.ur, &stats.ca, &stats.um, &stats.xec, &stats.vlan_drop,
                                 &stats.loopback_drop, &stats.nodesc_drop})
        stat->count = 0;
    for (plimsk_hw_stats_q& q : stats.q)
        for (plimsk_hw_stat* stat : {&q.tx_bytes, &q.tx_packets, &q.rx_bytes, &q.rx_packets, &q.rx_drops})
            stat->count = 0;
    return HUX_SUCCESS;
}

// The two flags are ignored: one update refreshes transmit and receive counts together.
HUX_STATUS _HuxPlimskUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN, BOOLEAN) {
    if (!Valid(Handle))
        return kHandleInvalid;
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    plimsk_update_hw_stats(&plimsk->Shared, &plimsk->HwStats);
    return HUX_SUCCESS;
}

UINT32 _HuxPlimskGetHwStatFailures(HUX_ADAPTER_HANDLE) {
    HuxMaskedDebugPrint(0x10018, "Entering ***EMPTY*** %s\n", __func__);
    return 0;
}

HUX_STATUS _HuxPlimskSetMacAddress(HUX_ADAPTER_HANDLE, UINT32, UINT8*) { return kNotImplemented; }

// Tries the port's flash record first and the chip layer second. An unknown port, a missing module
// or a failed flash read all lead to the second way, which always ends in success, if need be with
// the fallback address.
HUX_STATUS _HuxPlimskReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (MacAddress == nullptr || !Valid(Handle))
        return HUX_INVALID_PARAMETER;
    // The port's record in the flash's serial-numbers module. The module's
    // base is its 24-bit big-endian pointer, as the NVM layout stores it
    // (a dword read there would take the bytes in the other order and
    // agree only for symmetric offsets such as 0x1000).
    const UINT8 port = _HuxPlimskInterface(Handle)->PepNumber;
    if (port != kUnknownPep) {
        UINT32 base = 0;
        UINT32 d1 = 0;
        UINT32 d2 = 0;
        const HUX_STATUS located = _HuxPlimskGetFlashModuleOffset(Handle, HUX_FLASH_MODULE_SERIAL_NUMBERS, &base);
        if (located != HUX_SUCCESS)
            HuxMaskedDebugPrint(0x80000, "Failed to get pointer for module %d.\n",
                                static_cast<int>(HUX_FLASH_MODULE_SERIAL_NUMBERS));
        // Records are 8 bytes each and start 8 bytes into the module. With base 0x1000 and port 2,
        // the record is at 0x1018 and its second dword at 0x101C.
        const UINT32 record = base + 8u + 8u * port;
        // The tests run in order, so no flash is read at an offset computed from a base that was
        // not found.
        if (located == HUX_SUCCESS && HuxReadFlash32(Handle, record, &d1) == HUX_SUCCESS &&
            HuxReadFlash32(Handle, record + 4, &d2) == HUX_SUCCESS) {
            // The address starts in the second dword and ends in the first. d2 = 0x00332211 and d1
            // = 0x66554400 give 11:22:33:44:55:66; the top byte of d2 and the low byte of d1 are
            // not used.
            const UINT8 address[6] = {static_cast<UINT8>(d2),       static_cast<UINT8>(d2 >> 8),
                                      static_cast<UINT8>(d2 >> 16), static_cast<UINT8>(d1 >> 8),
                                      static_cast<UINT8>(d1 >> 16), static_cast<UINT8>(d1 >> 24)};
            std::memcpy(MacAddress, address, 6);
            return HUX_SUCCESS;
        }
    }
    // Otherwise the chip layer's address. All six bytes are cleared first:
    // with only some of them, a failed read after the fallback would leave a
    // mix of the fallback and zeros, a different address on every call.
    plimsk_hw* hw = _HuxPlimskHw(Handle);
    std::memset(hw->mac.addr, 0, 6);
    (void)plimsk_read_mac_addr(hw);
    // Points into hw rather than to a copy, so the message below prints the fallback after it has
    // been stored.
    const UINT8* mac = hw->mac.addr;
    bool zero = true;
    for (int i = 0; i < 6; ++i)
        zero = zero && mac[i] == 0;
    // The lowest bit of the first byte marks a group address, which cannot belong to an adapter.
    // All zeros means that no address was read.
    if ((mac[0] & 1u) != 0 || zero) {
        HuxMaskedDebugPrint(0x240, "%s: Failed to read MAC address from Shared Code.\n", __func__);
        // Stored in the chip layer's structure as well, so code that later reads hw->mac.addr sees
        // the same address as the caller.
        std::memcpy(hw->mac.addr, kFallbackMac, 6);
        HuxMaskedDebugPrint(0x240, "Setting arbitrary MAC address: %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1],
                            mac[2], mac[3], mac[4], mac[5]);
    }
    std::memcpy(MacAddress, hw->mac.addr, 6);
    return HUX_SUCCESS;
}
