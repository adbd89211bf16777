// The 40-gigabit function's statistics (the port's and the VSI's counters
// as differences from the snapshot taken at the last clear), its VLAN
// filters and port VLAN, the VSI's promiscuous modes, the largest packet
// and the MAC filter of its address.
#include <cstddef>
#include <cstring>

#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "zantor_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace zantor_i_stats {
namespace {

// The frame limit is in the upper 16 bits, which is why _HuxZantorCalculateMaxPacketSize shifts it
// down.
constexpr UINT32 kMaxFrameRegister = 0x1E2140;
// The same register as the crc_errors row of kPortRows, so both ways of reading this counter must
// keep the same base.
constexpr UINT32 kCrcErrorsRegister = 0x300080;
constexpr UINT16 kMacVlanPerfectMatch = 0x1;
constexpr UINT16 kMacVlanIgnoreVlan = 0x4;
// With the first tag 1 the range covers VLANs 1 to 127, which fits the limit of 128 in
// _HuxZantorIsVlanIdEnabled. It also sizes the element arrays on the stack.
constexpr UINT16 kVlanFilters = 127;

// How a counter's register moves with the function: by the LAN port (8
// bytes per port) or by the VSI number (8 or 4 bytes per VSI).
enum class Step : UINT8 { Port, Vsi8, Vsi4 };

// One counter: where its register is for port or VSI 0, how wide it is, how it moves, and which
// statistic it feeds. Adding a counter takes a row here and no further code.
struct StatRow {
    UINT32 low;
    bool wide; // a 48-bit counter: its high register 4 bytes above
    Step step;
    size_t field; // the UINT64 of ZANTOR_HW_STATS it updates
};

// An offset instead of a pointer lets one constant table serve both HwStats and HwStatsBase, which
// have the same layout.
#define ZANTOR_STAT(member) offsetof(ZANTOR_HW_STATS, member)

// Port counters and VSI counters are kept side by side, since one call updates both. The last row
// alone steps by 4 bytes per VSI.
constexpr StatRow kTransmitRows[] = {
    {0x3006A0, true, Step::Port, ZANTOR_STAT(Port.tx_size_64)},
    {0x3006C0, true, Step::Port, ZANTOR_STAT(Port.tx_size_127)},
    {0x3006E0, true, Step::Port, ZANTOR_STAT(Port.tx_size_255)},
    {0x300700, true, Step::Port, ZANTOR_STAT(Port.tx_size_511)},
    {0x300720, true, Step::Port, ZANTOR_STAT(Port.tx_size_1023)},
    {0x300740, true, Step::Port, ZANTOR_STAT(Port.tx_size_big)},
    {0x300680, true, Step::Port, ZANTOR_STAT(Port.eth.tx_bytes)},
    {0x3009C0, true, Step::Port, ZANTOR_STAT(Port.eth.tx_unicast)},
    {0x3009E0, true, Step::Port, ZANTOR_STAT(Port.eth.tx_multicast)},
    {0x300A00, true, Step::Port, ZANTOR_STAT(Port.eth.tx_broadcast)},
    {0x348000, false, Step::Port, ZANTOR_STAT(Port.eth.tx_discards)},
    {0x328000, true, Step::Vsi8, ZANTOR_STAT(Vsi.tx_bytes)},
    {0x33C000, true, Step::Vsi8, ZANTOR_STAT(Vsi.tx_unicast)},
    {0x33CC00, true, Step::Vsi8, ZANTOR_STAT(Vsi.tx_multicast)},
    {0x33D800, true, Step::Vsi8, ZANTOR_STAT(Vsi.tx_broadcast)},
    {0x344000, false, Step::Vsi4, ZANTOR_STAT(Vsi.tx_errors)},
};

// All VSI rows here step by 8 bytes, including the two that are only 32 bits wide: the step does
// not follow from the width.
constexpr StatRow kReceiveRows[] = {
    {0x300480, true, Step::Port, ZANTOR_STAT(Port.rx_size_64)},
    {0x3004A0, true, Step::Port, ZANTOR_STAT(Port.rx_size_127)},
    {0x3004C0, true, Step::Port, ZANTOR_STAT(Port.rx_size_255)},
    {0x3004E0, true, Step::Port, ZANTOR_STAT(Port.rx_size_511)},
    {0x300500, true, Step::Port, ZANTOR_STAT(Port.rx_size_1023)},
    {0x300520, true, Step::Port, ZANTOR_STAT(Port.rx_size_big)},
    {0x300000, true, Step::Port, ZANTOR_STAT(Port.eth.rx_bytes)},
    {0x3005A0, true, Step::Port, ZANTOR_STAT(Port.eth.rx_unicast)},
    {0x3005C0, true, Step::Port, ZANTOR_STAT(Port.eth.rx_multicast)},
    {0x3005E0, true, Step::Port, ZANTOR_STAT(Port.eth.rx_broadcast)},
    {0x300600, false, Step::Port, ZANTOR_STAT(Port.eth.rx_discards)},
    {0x358000, true, Step::Vsi8, ZANTOR_STAT(Vsi.rx_bytes)},
    {0x36C000, true, Step::Vsi8, ZANTOR_STAT(Vsi.rx_unicast)},
    {0x36CC00, true, Step::Vsi8, ZANTOR_STAT(Vsi.rx_multicast)},
    {0x36D800, true, Step::Vsi8, ZANTOR_STAT(Vsi.rx_broadcast)},
    {0x310000, false, Step::Vsi8, ZANTOR_STAT(Vsi.rx_discards)},
    {0x36E400, false, Step::Vsi8, ZANTOR_STAT(Vsi.rx_unknown_protocol)},
};

// Flow-control and error counters of the port, all 32 bits wide. _HuxZantorUpdateTxRxStatistics
// does not refresh them; only UpdatePortRows does.
constexpr StatRow kPortRows[] = {
    {0x300980, false, Step::Port, ZANTOR_STAT(Port.link_xon_tx)},
    {0x3009A0, false, Step::Port, ZANTOR_STAT(Port.link_xoff_tx)},
    {0x300080, false, Step::Port, ZANTOR_STAT(Port.crc_errors)},
    {0x3000E0, false, Step::Port, ZANTOR_STAT(Port.illegal_bytes)},
    {0x3000C0, false, Step::Port, ZANTOR_STAT(Port.error_bytes)},
    {0x300060, false, Step::Port, ZANTOR_STAT(Port.mac_short_packet_dropped)},
    {0x300020, false, Step::Port, ZANTOR_STAT(Port.mac_local_faults)},
    {0x300040, false, Step::Port, ZANTOR_STAT(Port.mac_remote_faults)},
    {0x3000A0, false, Step::Port, ZANTOR_STAT(Port.rx_length_errors)},
    {0x300100, false, Step::Port, ZANTOR_STAT(Port.rx_undersize)},
    {0x300560, false, Step::Port, ZANTOR_STAT(Port.rx_fragments)},
    {0x300120, false, Step::Port, ZANTOR_STAT(Port.rx_oversize)},
    {0x300580, false, Step::Port, ZANTOR_STAT(Port.rx_jabber)},
    {0x300140, false, Step::Port, ZANTOR_STAT(Port.link_xon_rx)},
    {0x300160, false, Step::Port, ZANTOR_STAT(Port.link_xoff_rx)},
};

// The priority flow-control counters: eight 32-bit counters each, 32
// bytes apart.
struct PriorityRow {
    // The register of priority 0 on port 0; the port moves it by 8 bytes and the priority by 32,
    // so four ports interleave within one priority's step.
    UINT32 first;
    size_t field; // the first of the eight UINT64s
};
constexpr PriorityRow kPriorityRows[] = {
    {0x300180, ZANTOR_STAT(Port.priority_xon_rx)},     {0x300280, ZANTOR_STAT(Port.priority_xoff_rx)},
    {0x300380, ZANTOR_STAT(Port.priority_xon_2_xoff)}, {0x300780, ZANTOR_STAT(Port.priority_xon_tx)},
    {0x300880, ZANTOR_STAT(Port.priority_xoff_tx)},
};

#undef ZANTOR_STAT

// Offset must come from ZANTOR_STAT and name a UINT64 member: the cast has no check of its own.
UINT64& Field(ZANTOR_HW_STATS& Stats, size_t Offset) {
    return *reinterpret_cast<UINT64*>(reinterpret_cast<UINT8*>(&Stats) + Offset);
}

// Port 2 gives 16; VSI 5 gives 40 for the 8-byte step and 20 for the 4-byte step. The port case
// reads a hardware register on each call.
UINT32 Displacement(HUX_ADAPTER_HANDLE Handle, Step How) {
    const UINT32 vsi = _HuxZantorInterface(Handle)->VsiCtx.vsi_number;
    switch (How) {
    case Step::Port:
        return 8u * _HuxZantorGetLanPort(Handle);
    case Step::Vsi8:
        return 8u * vsi;
    case Step::Vsi4:
        return 4u * vsi;
    }
    return 0;
}

// The array's length is deduced from the table, so a row added to a table is picked up by itself.
template <size_t N> void UpdateRows(HUX_ADAPTER_HANDLE Handle, const StatRow (&Rows)[N]) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    for (const StatRow& row : Rows) {
        const UINT32 low = row.low + Displacement(Handle, row.step);
        // A high register of 0 tells _HuxZantorComputeStat that the counter is 32 bits wide. The
        // same field offset picks the result and its base, which keeps the two in step.
        _HuxZantorComputeStat(Handle, low, row.wide ? low + 4 : 0, &Field(zantor->HwStats, row.field),
                              Field(zantor->HwStatsBase, row.field));
    }
}

void UpdatePortRows(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    UpdateRows(Handle, kPortRows);
    // Taken once for all forty priority counters, which saves a register read for each.
    const UINT32 p = Displacement(Handle, Step::Port);
    for (const PriorityRow& row : kPriorityRows)
        for (UINT32 k = 0; k < 8; ++k) {
            // The eight counters of a row fill eight consecutive UINT64s. Priority 3 of the first
            // row on port 1 reads 0x300180 + 96 + 8 = 0x3001E8.
            const size_t field = row.field + k * sizeof(UINT64);
            _HuxZantorComputeStat(Handle, row.first + 32 * k + p, 0, &Field(zantor->HwStats, field),
                                  Field(zantor->HwStatsBase, field));
        }
}

// The MAC/VLAN elements of the VLAN filter range: the address with VLANs
// Tag to Tag + Count - 1, perfect match.
template <typename Element> void FillRange(Element* Elements, const UINT8* Mac, UINT16 Count, UINT16 Tag) {
    for (UINT16 i = 0; i < Count; ++i) {
        // The callers' arrays are uninitialised stack memory; without this, leftovers would go to
        // the firmware in the fields not set below.
        std::memset(&Elements[i], 0, sizeof(Element));
        std::memcpy(Elements[i].mac_addr, Mac, 6);
        Elements[i].vlan_tag = static_cast<UINT16>(Tag + i);
        // The cast takes its type from the element, so one template serves the add and the remove
        // structure.
        Elements[i].flags = static_cast<decltype(Elements[i].flags)>(kMacVlanPerfectMatch);
    }
}

// Reads the VSI's parameters into VsiCtx, applies Change and writes them
// back; failures as the VLAN routines report them.
template <typename Change> HUX_STATUS RewriteVsi(HUX_ADAPTER_HANDLE Handle, const char* Routine, Change change) {
    // The fresh read makes sure that fields which Change does not touch go back with their current
    // values.
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    zantor_status_code status = zantor_aq_get_vsi_params(hw, &zantor->VsiCtx);
    if (status != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x800000, "%s: Error - failed to read VSI configuration (SC %d)\n", Routine,
                            static_cast<int>(status));
        return kAqCommandFailed;
    }
    // Edits VsiCtx in place, so the context keeps the new settings after the call, and
    // _HuxZantorSetupVlanFilteringEx builds on it.
    change(zantor->VsiCtx.info);
    status = zantor_aq_update_vsi_params(hw, &zantor->VsiCtx, nullptr);
    if (status != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x800000, "%s: Error - failed to setup VSI configuration (SC %d)\n", Routine,
                            static_cast<int>(status));
        return kAqCommandFailed;
    }
    return HUX_SUCCESS;
}

} // namespace
} // namespace zantor_i_stats

using namespace zantor_i_stats;

void _HuxZantorComputeStat(HUX_ADAPTER_HANDLE Handle, UINT32 LowRegister, UINT32 HighRegister, UINT64* Statistic,
                           UINT64 Base) {
    // Leaves in *Statistic the events since Base. Of the high register only the lower 16 bits
    // belong to the counter, which makes 48 bits with the low register. For a 32-bit counter with
    // base 0xFFFFFFF0 and value 0x10 the result is 0x20.
    UINT64 value = _HuxZantorRead(Handle, LowRegister);
    if (HighRegister != 0)
        value |= static_cast<UINT64>(_HuxZantorRead(Handle, HighRegister) & 0xFFFFu) << 32;
    // A counter that wrapped since the snapshot reads below it: the events
    // since are counted modulo the counter's width.
    const UINT64 mask = HighRegister != 0 ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull;
    *Statistic = (value - Base) & mask;
}

// Refreshes HwStats in place for the chosen directions; the half that is not asked for keeps its
// older values.
HUX_STATUS _HuxZantorUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive) {
    if (Transmit)
        UpdateRows(Handle, kTransmitRows);
    if (Receive)
        UpdateRows(Handle, kReceiveRows);
    // On these two devices the PHY's own counters are collected as well. Their result does not
    // affect the answer.
    const UINT16 device = Handle->VendorInfo.Device;
    if (device == 0x158A || device == 0x158B)
        (void)_HuxZantorKordaneGetTxRxStatistics(Handle, Transmit, Receive);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 Size) {
    // The size is checked before the pointer. A larger buffer is accepted, and the bytes beyond
    // the structure are left alone.
    if (Size < sizeof(ZANTOR_HW_STATS))
        return kNotEnoughSpace;
    if (Buffer == nullptr)
        return 1;
    (void)_HuxZantorUpdateTxRxStatistics(Handle, TRUE, TRUE);
    // The port's error and flow-control rows are not part of the transmit and receive update, so
    // both calls are needed before the copy.
    UpdatePortRows(Handle);
    std::memcpy(Buffer, &_HuxZantorInterface(Handle)->HwStats, sizeof(ZANTOR_HW_STATS));
    return HUX_SUCCESS;
}

// The hardware counters are not reset; clearing means moving the base. The order matters: zero the
// base, read the raw values into HwStats, copy them to the base, then zero HwStats.
HUX_STATUS _HuxZantorClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    std::memset(&zantor->HwStats, 0, sizeof(ZANTOR_HW_STATS));
    // A base left from an earlier clear would be subtracted from the readings below, and the new
    // snapshot would be a difference instead of a raw value.
    std::memset(&zantor->HwStatsBase, 0, sizeof(ZANTOR_HW_STATS));
    // With a zero base every statistic is the counter's raw value: the
    // snapshot.
    (void)_HuxZantorUpdateTxRxStatistics(Handle, TRUE, TRUE);
    UpdatePortRows(Handle);
    zantor->HwStatsBase = zantor->HwStats;
    // After the copy HwStats holds raw values, which would be taken for events since the clear
    // until the next update.
    std::memset(&zantor->HwStats, 0, sizeof(ZANTOR_HW_STATS));
    const UINT16 device = Handle->VendorInfo.Device;
    // The same two devices as in the update: the PHY's counters and the totals kept in the handle
    // are cleared together with the MAC's.
    if (device == 0x158A || device == 0x158B) {
        _HuxZantorKordaneClearStatiscs(Handle);
        std::memset(&Handle->PhyInfo.TxRxStatistics, 0, sizeof(HUX_PHY_STATISTICS));
    }
    return HUX_SUCCESS;
}

// A quick look at the CRC errors alone: one counter is read and stored, and the other statistics
// are not refreshed.
UINT32 _HuxZantorGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    const UINT32 raw = _HuxZantorRead(Handle, kCrcErrorsRegister + 8u * _HuxZantorGetLanPort(Handle));
    // The subtraction is done in 32 bits, so a wrapped counter still counts right: raw 3 with base
    // 0xFFFFFFFE gives 5.
    zantor->HwStats.Port.crc_errors =
        static_cast<UINT32>(raw - static_cast<UINT32>(zantor->HwStatsBase.Port.crc_errors));
    return static_cast<UINT32>(zantor->HwStats.Port.crc_errors);
}

UINT32 _HuxZantorCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 buffer = _HuxZantorBufferSize();
    const UINT32 frame = _HuxZantorRead(Handle, kMaxFrameRegister) >> 16;
    // The smaller of the driver's buffer and the port's frame limit, so that a packet fits both. A
    // register value of 0x05EE0000 means a limit of 1518 bytes.
    Handle->MaxPacketSize = buffer < frame ? buffer : frame;
    return Handle->MaxPacketSize;
}

HUX_STATUS _HuxZantorSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    const UINT32 mode = static_cast<UINT32>(Mode);
    const auto seid = static_cast<UINT16>(zantor->VsiSeid);
    // Each bit is applied both ways, so a clear bit switches its mode off: mode 5 turns broadcast
    // and unicast on and multicast off. The steps run one after another, and one that fails leaves
    // the earlier ones in effect.
    if (zantor_aq_set_vsi_broadcast(hw, seid, (mode & 4u) != 0, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x18, "_HuxZantorSetPromiscueousMode: Failed to set/remove broadcast filters");
        return kAqCommandFailed;
    }
    // Multicast is not tried when unicast fails; the same message covers both.
    if (zantor_aq_set_vsi_unicast_promiscuous(hw, seid, (mode & 1u) != 0, nullptr, FALSE) != ZANTOR_SUCCESS ||
        zantor_aq_set_vsi_multicast_promiscuous(hw, seid, (mode & 2u) != 0, nullptr) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x18, "_HuxZantorSetPromiscueousMode: Failed to set/remove unicast filters");
        return kAqCommandFailed;
    }
    return HUX_SUCCESS;
}

// Adds a filter for the address to the VSI and removes none; the second argument is not used.
HUX_STATUS _HuxZantorSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32, UINT8* Address) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    if (Address == nullptr)
        return kAqCommandFailed;
    zantor_aqc_add_macvlan_element_data element{};
    std::memcpy(element.mac_addr, Address, 6);
    element.vlan_tag = 0;
    // With the VLAN ignored, the zero tag above is not a condition, and frames to this address
    // match with whatever tag they carry.
    element.flags = kMacVlanPerfectMatch | kMacVlanIgnoreVlan;
    return zantor_aq_add_macvlan(&zantor->Shared, zantor->VsiCtx.seid, &element, 1, nullptr) == ZANTOR_SUCCESS
               ? HUX_SUCCESS
               : kAqCommandFailed;
}

// Changes just the port VLAN id: the VSI's other settings are read and written back by RewriteVsi,
// and the filters are not touched.
HUX_STATUS _HuxZantorChangeVlanTag(HUX_ADAPTER_HANDLE Handle, UINT16 Tag) {
    return RewriteVsi(Handle, "_HuxZantorChangeVlanTag", [Tag](zantor_aqc_vsi_properties_data& info) {
        info.valid_sections = 5;
        info.pvid = Tag;
    });
}

// There is no record per VLAN: the range is on or off as a whole, so each id below 128 gets the
// same answer and larger ids get FALSE.
BOOLEAN _HuxZantorIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId) {
    return VlanId < 128 ? _HuxZantorInterface(Handle)->VlanRangeEnabled : FALSE;
}

HUX_STATUS _HuxZantorSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    return _HuxZantorSetupVlanFilteringEx(Handle, Enable, FALSE, 1);
}

// Works as a small state machine over VlanRangeEnabled. Enabling while on first removes the old
// filters and then adds the new ones; disabling while off does nothing and succeeds. Tag and
// PortVlan are not remembered, so a disable must be given the values of the enable, or it removes
// other filters than those in place.
HUX_STATUS _HuxZantorSetupVlanFilteringEx(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, BOOLEAN PortVlan, UINT16 Tag) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorSetupVlanFilteringEx");
    (void)HuxSetRxDescriptorType(Handle, static_cast<HUX_DESCRIPTOR_TYPE>(1));
    UINT8 mac[6] = {};
    // The filters pair the address with a tag, so without the address nothing can be added or
    // removed, and the call ends before the VSI is changed.
    HUX_STATUS status = HuxReadAdapterMacAddress(Handle, mac);
    if (status != HUX_SUCCESS)
        return status;
    // One filter for a port VLAN, otherwise the full range; neither exceeds the arrays below.
    const UINT16 count = PortVlan ? 1 : kVlanFilters;
    const auto seid = static_cast<UINT16>(zantor->VsiSeid);
    // Remembers a failed removal while the new filters are still put in place, so the caller
    // learns of it at the end.
    HUX_STATUS kept = HUX_SUCCESS;

    if (zantor->VlanRangeEnabled) {
        zantor_aqc_remove_macvlan_element_data removed[kVlanFilters];
        FillRange(removed, mac, count, Tag);
        const zantor_status_code removal = zantor_aq_remove_macvlan(hw, seid, removed, count, nullptr);
        // Taken when enabling of either kind or when the plain range is switched off. What remains
        // for the other branch is switching off a port VLAN, which also has to change the VSI.
        if (Enable || !PortVlan) {
            zantor->VlanRangeEnabled = FALSE;
            if (removal != ZANTOR_SUCCESS) {
                HuxMaskedDebugPrint(0x18, "Unable to disable VLAN tagging\n");
                kept = kAqCommandFailed;
            }
            if (!Enable)
                return kept;
        } else {
            status = RewriteVsi(Handle, "_HuxZantorSetupVlanFilteringEx", [](zantor_aqc_vsi_properties_data& vsi) {
                vsi.valid_sections = 5;
                vsi.port_vlan_flags = 3;
            });
            if (status != HUX_SUCCESS)
                return status;
            // Cleared only after the VSI took the settings: after a failure the flag stays set,
            // and a repeated call comes through this branch again.
            zantor->VlanRangeEnabled = FALSE;
            return HUX_SUCCESS;
        }
    } else if (!Enable) {
        return HUX_SUCCESS;
    }

    // The parameters VsiCtx holds (read at the open or by the last change)
    // go back with the range's settings.
    zantor_aqc_vsi_properties_data& info = zantor->VsiCtx.info;
    zantor->VsiCtx.seid = seid;
    // Both ways set the flags and mark the sections to be applied. The plain range also adds two
    // bits to sec_flags, keeping the others, and its section mask 7 is the 5 of the port VLAN plus
    // one more bit.
    if (PortVlan) {
        info.valid_sections = 5;
        info.port_vlan_flags = 0x1F;
        info.pvid = Tag;
    } else {
        info.sec_flags |= 6;
        info.valid_sections = 7;
        info.port_vlan_flags = 3;
    }
    // The VSI's settings go before the filters; if they are refused, no filter is added and
    // VlanRangeEnabled is still FALSE.
    if (zantor_aq_update_vsi_params(hw, &zantor->VsiCtx, nullptr) != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    zantor_aqc_add_macvlan_element_data added[kVlanFilters];
    FillRange(added, mac, count, Tag);
    if (zantor_aq_add_macvlan(hw, seid, added, count, nullptr) != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    // Set last, so it says that both the settings and the filters were accepted.
    zantor->VlanRangeEnabled = TRUE;
    return kept;
}
