// The feature stand-in's receive steering (see feature_steering.h).
#include "feature_steering.h"

#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "diag/engines/brevsteering.h"

namespace sim::feature {
namespace {

// Forty bytes are just enough for the longest input: 36 bytes (two IPv6 addresses and two ports)
// plus the 32-bit window that slides ahead of them.
constexpr UINT8 kKey[40] = {0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
                            0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
                            0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA};

// Frame fields are read byte by byte in network order, so neither alignment nor the host's byte
// order matters. Callers check the length first.
UINT16 Be16(const UINT8* p) { return static_cast<UINT16>(p[0] << 8 | p[1]); }
UINT32 Be32(const UINT8* p) {
    return static_cast<UINT32>(p[0]) << 24 | static_cast<UINT32>(p[1]) << 16 | static_cast<UINT32>(p[2]) << 8 | p[3];
}

// What the stand-in reads from a frame: EtherType, IP addresses, protocol
// and ports.
struct Parsed {
    UINT16 ether_type = 0;
    UINT32 l3 = 0; // offset of the IP header
    bool ipv4 = false;
    bool ipv6 = false;
    UINT8 protocol = 0;
    UINT32 l4 = 0;
    bool has_ports = false;
    UINT32 source = 0, destination = 0; // IPv4
    UINT16 source_port = 0, destination_port = 0;
};

// Locates the headers by offset and fills only what the frame is long enough to hold; a failed
// length check leaves the matching flag false and the fields zero. Callers must therefore test
// ipv4, ipv6 or has_ports before using the offsets or values.
Parsed Parse(const std::vector<UINT8>& f) {
    Parsed p;
    if (f.size() < 14)
        return p;
    UINT32 at = 12;
    UINT16 type = Be16(&f[at]);
    // Steps over any number of stacked VLAN tags, four bytes each. The bound covers the EtherType
    // read after the step. An untagged frame gets l3 = 14, one tag gives 18 and two give 22.
    while ((type == 0x8100 || type == 0x88A8) && at + 6 <= f.size()) {
        at += 4;
        type = Be16(&f[at]);
    }
    p.ether_type = type;
    p.l3 = at + 2;
    if (type == 0x0800 && p.l3 + 20 <= f.size()) {
        p.ipv4 = true;
        p.protocol = f[p.l3 + 9];
        p.source = Be32(&f[p.l3 + 12]);
        p.destination = Be32(&f[p.l3 + 16]);
        // The low nibble of the first header byte counts 32-bit words, so IPv4 options are
        // skipped: 5 gives 20 bytes and 6 gives 24.
        p.l4 = p.l3 + (f[p.l3] & 0xF) * 4u;
    } else if (type == 0x86DD && p.l3 + 40 <= f.size()) {
        p.ipv6 = true;
        p.protocol = f[p.l3 + 6];
        // Extension headers are not walked: the transport header is taken to follow the fixed
        // 40-byte IPv6 header directly.
        p.l4 = p.l3 + 40;
    }
    // TCP, UDP and SCTP all begin with the source and destination ports, so one read serves the
    // three. Only four bytes of the transport header are known to be present afterwards.
    if ((p.ipv4 || p.ipv6) && (p.protocol == 6 || p.protocol == 17 || p.protocol == 132) && p.l4 + 4 <= f.size()) {
        p.has_ports = true;
        p.source_port = Be16(&f[p.l4]);
        p.destination_port = Be16(&f[p.l4 + 2]);
    }
    return p;
}

// Numbers TCP, UDP and SCTP as 0, 1 and 2, which is both the index into DefaultQueue and the value
// compared with a filter's ProtocolType. The 3 for other protocols must not be used as an index.
UINT32 ProtocolIndex(UINT8 protocol) { return protocol == 6 ? 0 : protocol == 17 ? 1 : protocol == 132 ? 2 : 3; }

// Bitwise CRC-32 in its reflected form: it starts from all ones, takes the low bit first and
// complements the result. An empty input gives 0.
UINT32 FcCrc(const UINT8* bytes, size_t length) {
    UINT32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

bool IsFcoe(const Parsed& p) { return p.ether_type == 0x8906; }

// Finds the steering feature of a port and counts the device access. A SteeringFeature must be
// attached to the port, as the pointer is dereferenced unchecked.
SteeringFeature& S(HUX_ADAPTER_HANDLE h) {
    FeaturePort* port = FeatureAdapter::PortOf(h);
    port->touch();
    return *port->feature<SteeringFeature>();
}

// Reaches the port without counting, so a slot that has already called S still costs a single
// access.
FeaturePort& Port(HUX_ADAPTER_HANDLE h) { return *FeatureAdapter::PortOf(h); }

// ---- operation slots ---------------------------------------------------------------------------------

HUX_STATUS SetMacAddress(HUX_ADAPTER_HANDLE h, UINT32 index, UINT8* address) {
    SteeringFeature& s = S(h);
    if (index >= s.rar.size() || address == nullptr)
        return HUX_INVALID_PARAMETER;
    // An entry becomes valid as soon as it is written. No slot here invalidates one again; reset
    // does so for the whole table.
    s.rar[index].valid = true;
    std::memcpy(s.rar[index].address.data(), address, 6);
    return 0;
}
// Same operation with index and address in the opposite order, as this slot's signature has them.
HUX_STATUS SetRarEntry(HUX_ADAPTER_HANDLE h, UINT8* address, UINT32 index) { return SetMacAddress(h, index, address); }
HUX_STATUS SetPromiscuous(HUX_ADAPTER_HANDLE h, HUX_PROMISCUOUS_MODE mode) {
    S(h).promiscuous = mode;
    return 0;
}
UINT32 RarEntries(HUX_ADAPTER_HANDLE h) { return S(h).settings.rar_entries; }
HUX_STATUS Classification(HUX_ADAPTER_HANDLE h, BOOLEAN enable) {
    S(h).classification = enable == TRUE;
    return 0;
}
HUX_STATUS Pools(HUX_ADAPTER_HANDLE h, UINT32* pools, UINT32* per_pool, BOOLEAN* contiguous) {
    SteeringFeature& s = S(h);
    if (pools != nullptr)
        *pools = s.settings.pools;
    if (per_pool != nullptr)
        *per_pool = s.settings.queues_per_pool;
    if (contiguous != nullptr)
        *contiguous = s.settings.contiguous;
    return 0;
}
// The receive queue a classified address lands on (or -1).
int PoolQueueOf(const SteeringFeature& s, const UINT8* destination) {
    // The first valid entry with the address decides, so a duplicate at a higher index has no
    // effect.
    for (UINT32 n = 0; n < s.rar.size(); ++n) {
        if (!s.rar[n].valid || std::memcmp(s.rar[n].address.data(), destination, 6) != 0)
            continue;
        // Entries are dealt to the pools in turn. With 4 pools, entry 6 belongs to pool 2; at 2
        // queues per pool that is queue 4 in the contiguous layout and queue 2 otherwise. Zero
        // pools count as one to avoid a division by zero.
        const UINT32 pool = n % (s.settings.pools != 0 ? s.settings.pools : 1);
        return static_cast<int>(s.settings.contiguous == TRUE ? pool * s.settings.queues_per_pool : pool);
    }
    return -1;
}
// Uses the same lookup as on_receive, so the answer agrees with where a classified frame is sent,
// leaving the injected faults aside.
BOOLEAN CheckMacForQueue(HUX_ADAPTER_HANDLE h, UINT8* address, UINT32 queue) {
    const SteeringFeature& s = S(h);
    return s.classification && address != nullptr && PoolQueueOf(s, address) == static_cast<int>(queue) ? TRUE : FALSE;
}
HUX_STATUS EtherTypeFilterSlot(HUX_ADAPTER_HANDLE h, UINT8 queue, UINT8 number, UINT16 type, BOOLEAN enable) {
    SteeringFeature& s = S(h);
    if (number >= s.settings.ethertype_filters)
        return HUX_INVALID_PARAMETER;
    // Disabling keeps the entry in the map with its flag off, and on_receive passes over it.
    // Writing the same number again replaces the earlier filter.
    s.ethertype[number] = {enable == TRUE, type, queue};
    return 0;
}
UINT32 FilterCount(HUX_ADAPTER_HANDLE h, HUX_HW_FILTER_TYPE type) {
    const SteeringFeature& s = S(h);
    switch (type) {
    case HUX_HW_FILTER_TYPE_TUPLE:
        return s.settings.tuple_filters;
    case HUX_HW_FILTER_TYPE_FLOW_DIRECTION:
        return s.settings.fd_filters;
    // Any type other than the two above gets the EtherType count.
    default:
        return s.settings.ethertype_filters;
    }
}
HUX_STATUS RssSpecs(HUX_ADAPTER_HANDLE h, UINT32* queues, UINT32* table) {
    const SteeringFeature& s = S(h);
    *queues = s.settings.rss_queues;
    *table = s.settings.rss_table;
    return 0;
}
UINT32 RssQueueOf(const SteeringFeature& s, UINT32 hash) {
    // The table size is reduced to one of two masks, 7 bits up to 128 entries and 9 bits above.
    // With 128 entries and 4 queues, hash 0x86 selects entry 6 and thus queue 2.
    const UINT32 mask = s.settings.rss_table <= 128 ? 127 : 511;
    const UINT32 queues = s.settings.rss_queues != 0 ? s.settings.rss_queues : 1;
    // Entry i of the redirection table names queue i mod the queue count.
    return (hash & mask) % queues;
}
UINT32 QueueFromTable(HUX_ADAPTER_HANDLE h, UINT32 hash) { return RssQueueOf(S(h), hash); }
HUX_STATUS Throttle(HUX_ADAPTER_HANDLE h, UINT32, UINT32 value) {
    SteeringFeature& s = S(h);
    s.throttle = value;
    // A nonzero value releases the segments that on_receive has been holding; zero starts holding
    // again in coalescing mode. The new value is stored before the flush.
    if (value != 0)
        s.flush(Port(h));
    return 0;
}
HUX_STATUS FcoeFiltering(HUX_ADAPTER_HANDLE h, BOOLEAN enable) {
    S(h).fcoe_filtering = enable == TRUE;
    return 0;
}
HUX_STATUS FcoeLegacy(HUX_ADAPTER_HANDLE h, BOOLEAN legacy) {
    S(h).fcoe_legacy = legacy == TRUE;
    return 0;
}
HUX_STATUS ReleaseQueue(HUX_ADAPTER_HANDLE h, UINT32 queue) {
    SteeringFeature& s = S(h);
    FeaturePort& port = Port(h);
    // The request is recorded even when the queue number has no ring, and the call still succeeds.
    s.released_queues.push_back(queue);
    if (queue < port.rx.size())
        port.rx[queue].clear();
    return 0;
}
HUX_STATUS DisableQueue(HUX_ADAPTER_HANDLE h, UINT32 queue) {
    // Only records the request; frames waiting in the ring stay there, unlike in ReleaseQueue.
    S(h).disabled_queues.push_back(queue);
    return 0;
}
HUX_STATUS MoveQueue(HUX_ADAPTER_HANDLE h, UINT32, UINT32) {
    (void)S(h);
    return 0;
}
HUX_STATUS FreeResources(HUX_ADAPTER_HANDLE h) {
    (void)S(h);
    // Empties the rings but keeps their number, because other code compares queue numbers with
    // rx.size().
    for (auto& ring : Port(h).rx)
        ring.clear();
    return 0;
}

// Slot 14 of the family: five-tuple filters for the test.
HUX_STATUS ConfigureTupleFilters(BREV_ADAPTER_NODE* node, HUX_5TUPLE_INFO* info, UINT32) {
    if (node == nullptr || info == nullptr || info->FilterInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 count = HuxGetFilterCount(node->AdapterHandle, HUX_HW_FILTER_TYPE_TUPLE);
    const UINT32 queues = HuxGetRxQueueCount(node->AdapterHandle);
    info->PacketType.ProtocolMask = 7;
    // With 4 queues the TCP, UDP and SCTP defaults are 1, 2 and 3. With a single queue everything
    // falls to queue 0.
    for (UINT32 i = 0; i < 3; ++i)
        info->DefaultQueue[i] = queues != 0 ? (i + 1) % queues : 0;
    // FilterInfo must have room for as many entries as the filter count. Each filter gets its own
    // addresses and ports, so a frame can match only one of them.
    for (UINT32 i = 0; i < count; ++i) {
        HUX_5TUPLE_FILTER_INFO& f = info->FilterInfo[i];
        f.SourceIpaddress = 0x0A000001u + i;
        f.DestIpaddress = 0x0A010001u + i;
        f.SourcePort = static_cast<UINT16>(0x200 + i);
        f.DestPort = static_cast<UINT16>(0x300 + i);
        f.ProtocolType = static_cast<UINT8>(i % 2);
        f.RxQueue = static_cast<UINT8>(queues != 0 ? (i + 2) % queues : 0);
        // Mask 15 on the last filter makes on_receive leave a matching frame in the default queue.
        // With 4 filters and 4 queues, filter 3 names queue 1, but its UDP frames land in default
        // queue 2.
        f.Mask = i == count - 1 ? 15 : 0;
        f.Priority = 1;
        f.QueueEnable = TRUE;
    }
    info->DeleteAll = TRUE;
    return HuxSetTupleParams(node->AdapterHandle, info, TRUE);
}

} // namespace

// Toeplitz hash: for each set input bit, highest first, the 32 key bits starting at that bit's
// position are XORed into the result. Empty input gives 0.
UINT32 SteeringFeature::Hash(const UINT8* input, UINT32 length) {
    UINT32 result = 0;
    UINT32 window = Be32(kKey);
    for (UINT32 i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((input[i] >> bit & 1) != 0)
                result ^= window;
            // The window already holds key bytes i to i + 3, so the bit shifted in comes from byte
            // i + 4. Past the end of the key, zeros are shifted in.
            const UINT32 next_byte = i + 4 < sizeof(kKey) ? kKey[i + 4] : 0;
            window = window << 1 | ((next_byte >> bit) & 1);
        }
    }
    return result;
}

// Gathers the hash input straight from the frame in network order: source address, destination
// address, then both ports for TCP. Other protocols are hashed over the addresses alone, so a UDP
// frame over IPv4 reports type 2 and a TCP frame type 1.
UINT32 SteeringFeature::FrameHash(const std::vector<UINT8>& bytes, UINT32* type) {
    const Parsed p = Parse(bytes);
    UINT8 input[36];
    UINT32 n = 0;
    *type = 0;
    if (p.ipv4) {
        // Source and destination address are adjacent in the header, so one copy takes both; the
        // same holds for the 32 bytes of IPv6.
        std::memcpy(input, &bytes[p.l3 + 12], 8);
        n = 8;
        *type = 2;
    } else if (p.ipv6) {
        std::memcpy(input, &bytes[p.l3 + 8], 32);
        n = 32;
        *type = 5;
    } else {
        return 0;
    }
    // has_ports guards the four-byte read: a TCP frame cut off before its ports keeps the
    // address-only hash and type.
    if (p.protocol == 6 && p.has_ports) {
        std::memcpy(input + n, &bytes[p.l4], 4);
        n += 4;
        *type = p.ipv4 ? 1 : 3;
    }
    return Hash(input, n);
}

void SteeringFeature::fill_operations(HUX_ADAPTER_STRUCTURE& adapter) {
    // on_receive reads the flow-director and 5-tuple tables through this pointer and writes the
    // last hash back, so the adapter record must outlive its use here.
    record = &adapter;
    // The table is rebuilt only when its size differs from the settings, so addresses already
    // programmed survive another initialisation.
    if (rar.size() != settings.rar_entries)
        rar.assign(settings.rar_entries, Rar{});
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
    t.HuxFuncSetMacAddress = SetMacAddress;
    t.HuxFuncSetRarEntry = SetRarEntry;
    t.HuxFuncSetPromiscuousMode = SetPromiscuous;
    t.HuxFuncGetNumberOfRarEntries = RarEntries;
    t.HuxFuncSetHwMacAddressPacketClassification = Classification;
    t.HuxFuncGetNoOfVmdqPoolsSupported = Pools;
    t.HuxFuncCheckMacAdrForQueue = CheckMacForQueue;
    t.HuxFuncEnableEth2FilterRx = EtherTypeFilterSlot;
    t.HuxFuncGetFilterCount = FilterCount;
    t.HuxFuncGetRssHwSpecs = RssSpecs;
    t.HuxFuncGetQueueFromRDTable = QueueFromTable;
    t.HuxFuncStartInterruptThrottleTimer = Throttle;
    t.HuxFuncEnableRxFcoeFiltering = FcoeFiltering;
    t.HuxFuncSetLegacyRxFcoeFiltering = FcoeLegacy;
    t.HuxFuncReleaseReceiveResourcesPerQueue = ReleaseQueue;
    t.HuxFuncDisableRxQueue = DisableQueue;
    t.HuxFuncMoveAndSetupRxResourcesToQueue = MoveQueue;
    t.HuxFuncFreeReceiveResources = FreeResources;
}

void SteeringFeature::fill_family(BREV_ADAPTER_NODE& node) {
    BREV_DIAG_FUNCTION_TABLE& t = node.DiagFunctions;
    // Only this slot gets a function defined in this file; the nine below point to the generic
    // engines.
    t.BrevFuncConfigureTupleFilters = ConfigureTupleFilters;
    t.BrevFuncSetupVMDqForTest = _BrevGenericSetupVMDqForTest;
    t.BrevFuncTestVMDqSupportInHw = _BrevGenericTestVMDqSupportInHw;
    t.BrevFuncTestBcnRx = _BrevGenericTestBcnRx;
    t.BrevFuncPreconfiguredRxFilterTest = _BrevGenericTestRxFilters;
    t.BrevFuncTestRscOffload = _BrevGenericTestRscOffload;
    t.BrevFuncTestTupleOffload = _BrevGenericTestTupleOffload;
    t.BrevFuncTestRss = _BrevGenericTestRssOffload;
    t.BrevFuncTestFcoeTxRxFeatures = _BrevGenericTestFcoeTxRxFeatures;
    t.BrevFuncTestFlowDirectorOffload = _BrevGenericTestFlowDirectorOffload;
}

void SteeringFeature::supported_tests(std::vector<UINT32>&) const {}

// Clears the address table, promiscuous mode, classification, EtherType filters, throttle value
// and held segments, which are dropped rather than delivered. Settings, faults, the FCoE switches,
// the queue records and the merged count carry over.
void SteeringFeature::reset(FeaturePort&) {
    rar.assign(settings.rar_entries, Rar{});
    promiscuous = HUX_PROMISCUOUS_NONE;
    classification = false;
    ethertype.clear();
    throttle = 0;
    held.clear();
}

void SteeringFeature::on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) {
    // Frames are extended only while the FCoE CRC offload is switched on in the port's mode.
    if ((port.offload_mode & HUX_OFFLOAD_TX_FCOE_CRC) == 0)
        return;
    for (TxFrame& frame : frames) {
        const Parsed p = Parse(frame.bytes);
        if (!IsFcoe(p) || frame.bytes.size() < 32)
            continue;
        // The FC CRC covers the FC header and payload; the end-of-frame
        // byte and three reserved bytes follow it.
        UINT32 crc = FcCrc(frame.bytes.data() + 32, frame.bytes.size() - 32);
        if (faults.fcoe_wrong_crc)
            crc ^= 0xFF;
        // The CRC goes out low byte first. With the five bytes after it, each frame grows by 8
        // bytes.
        for (int i = 0; i < 4; ++i)
            frame.bytes.push_back(static_cast<UINT8>(crc >> (8 * i)));
        frame.bytes.push_back(0x42);
        frame.bytes.insert(frame.bytes.end(), 3, 0);
    }
}

// Decides acceptance first, then the queue. Classification, EtherType filters and scaling each
// overwrite the queue of the step before, so the last match wins. FCoE redirection, flow-director
// or 5-tuple filters and coalescing return early and shut out whatever follows them.
void SteeringFeature::on_receive(FeaturePort& port, RxFrame& frame) {
    const std::vector<UINT8>& f = frame.bytes;
    if (f.size() < 14)
        return;
    const UINT8* destination = f.data();
    const bool broadcast = std::all_of(f.begin(), f.begin() + 6, [](UINT8 b) { return b == 0xFF; });
    // The lowest bit of the first address byte marks a group address. Broadcast has it set too,
    // but is accepted earlier without needing the multicast mode.
    const bool group = (destination[0] & 1) != 0;
    bool programmed = false;
    for (const Rar& entry : rar)
        programmed = programmed || (entry.valid && std::memcmp(entry.address.data(), destination, 6) == 0);
    const bool own = std::memcmp(destination, port.config.mac.data(), 6) == 0;
    if (broadcast || own || programmed || port.config.promiscuous)
        frame.accept = true;
    else if (group)
        frame.accept = (promiscuous & HUX_PROMISCUOUS_MULTICAST) != 0;
    else
        frame.accept = (promiscuous & HUX_PROMISCUOUS_UNICAST) != 0 || faults.accept_unprogrammed;
    if (!frame.accept)
        return;

    const Parsed p = Parse(f);
    // MAC-address classification into the pools.
    if (classification) {
        const int queue = PoolQueueOf(*this, destination);
        if (queue >= 0)
            frame.queue = static_cast<UINT32>(queue) + (faults.wrong_pool_queue ? 1 : 0);
    }
    // EtherType filters.
    for (const auto& [number, filter] : ethertype) {
        if (!filter.enabled || filter.type != p.ether_type)
            continue;
        frame.queue = faults.ethertype_wrong_queue ? 0 : filter.queue;
        // Filter 3 reports 0x300000. Numbers 0 to 7 stay within bits 20 to 22, below the hash type
        // that scaling puts at bit 23.
        frame.flags |= (number + faults.wrong_filter_number) << 20;
        break;
    }
    const UINT32 mode = port.offload_mode;
    // FCoE redirection by the exchange id's low bits.
    if (IsFcoe(p) && fcoe_filtering && f.size() >= 52) {
        const bool context = (f[41] & 0x80) != 0;
        // Legacy mode takes the id at byte 50 when the top bit of byte 41 is clear; otherwise the
        // id at byte 48 is used. An id of 0x1235 then selects queue 5. The length check above
        // covers both reads.
        const UINT16 id = fcoe_legacy && !context ? Be16(&f[50]) : Be16(&f[48]);
        frame.queue = faults.fcoe_wrong_queue ? 7 : (id & 7u);
        return;
    }
    // Flow-director and 5-tuple filters.
    if (p.ipv4 && p.has_ports && record != nullptr) {
        if ((mode & HUX_OFFLOAD_FLOW_DIRECTOR) != 0 && record->FDInfo.FilterInfo != nullptr) {
            const HUX_FLOWDIRECTOR_INFO& info = record->FDInfo;
            // A frame that matches no filter goes to the drop queue. The filter array must hold at
            // least settings.fd_filters entries, since the loop has no other bound.
            UINT32 queue = info.DropQueue;
            for (UINT32 i = 0; i < settings.fd_filters; ++i) {
                const HUX_FLOWDIRECTOR_FILTER_INFO& filter = info.FilterInfo[i];
                if (filter.FlowId.SourceIp[3] == p.source && filter.FlowId.DestIp[3] == p.destination &&
                    filter.FlowId.SourcePort == p.source_port && filter.FlowId.DestPort == p.destination_port) {
                    queue = filter.RxQueue;
                    break;
                }
            }
            frame.queue = faults.filters_ignored ? 0 : queue;
            return;
        }
        if ((mode & HUX_OFFLOAD_TUPLE_FILTERS) != 0 && record->FiveTupleInfo.FilterInfo != nullptr) {
            const HUX_5TUPLE_INFO& info = record->FiveTupleInfo;
            const UINT32 protocol = ProtocolIndex(p.protocol);
            // Starts from the protocol's default queue, so a frame without a match needs no
            // further handling.
            UINT32 queue = protocol < 3 ? info.DefaultQueue[protocol] : 0;
            for (UINT32 i = 0; i < settings.tuple_filters; ++i) {
                const HUX_5TUPLE_FILTER_INFO& filter = info.FilterInfo[i];
                if (filter.SourceIpaddress == p.source && filter.DestIpaddress == p.destination &&
                    filter.SourcePort == p.source_port && filter.DestPort == p.destination_port &&
                    filter.ProtocolType == protocol) {
                    // A match with mask 15 still ends the search but leaves the default queue in
                    // force.
                    if (filter.Mask != 15)
                        queue = filter.RxQueue;
                    break;
                }
            }
            frame.queue = faults.filters_ignored ? 0 : queue;
            return;
        }
    }
    // Receive-side coalescing: TCP segments wait for the throttle timer.
    if ((mode & HUX_OFFLOAD_RSC) != 0 && p.ipv4 && p.protocol == 6 && throttle == 0) {
        held.push_back(f);
        // This number is one past the last ring, so it names no existing queue. The held copy
        // waits in arrival order until Throttle calls flush.
        frame.queue = static_cast<UINT32>(port.rx.size()); // taken off the path
        return;
    }
    // Receive-side scaling.
    if ((mode & HUX_OFFLOAD_RSS) != 0) {
        UINT32 type = 0;
        UINT32 hash = FrameHash(f, &type);
        if (type != 0) {
            // The queue is taken from the true hash before any fault alters it, so a wrong
            // reported hash does not move the frame.
            const UINT32 queue = RssQueueOf(*this, hash);
            if (faults.wrong_rss_hash)
                hash ^= 0x80000000u;
            if (faults.wrong_rss_type)
                type += 1;
            frame.queue = queue + (faults.wrong_rss_queue ? 1 : 0);
            // A queue without a ring falls back to 0: with 4 rings, the fault that turns queue 3
            // into 4 lands in queue 0.
            if (frame.queue >= port.rx.size())
                frame.queue = 0;
            frame.flags |= (type & 0xF) << 23;
            frame.words[1] = hash;
            if (record != nullptr)
                record->RssInfo.CurrentRssHash = hash;
        }
    }
}

void SteeringFeature::flush(FeaturePort& port) {
    // Segments of one flow (same addresses and ports) merge in arrival
    // order: the first segment's headers, every segment's payload.
    std::vector<std::vector<UINT8>> segments = std::move(held);
    // Leaves held in a known empty state after the move, so segments arriving later start a new
    // batch.
    held.clear();
    std::vector<bool> taken(segments.size(), false);
    // Each pass takes the oldest segment not yet used and collects the rest of its flow. Flows
    // therefore go up in the order of their first segments.
    for (size_t i = 0; i < segments.size(); ++i) {
        if (taken[i])
            continue;
        const Parsed first = Parse(segments[i]);
        const UINT32 data_at = first.l4 + ((segments[i][first.l4 + 12] >> 4) * 4u);
        std::vector<std::vector<UINT8>> flow = {segments[i]};
        taken[i] = true;
        for (size_t j = i + 1; j < segments.size(); ++j) {
            const Parsed q = Parse(segments[j]);
            if (taken[j] || q.source != first.source || q.destination != first.destination ||
                q.source_port != first.source_port || q.destination_port != first.destination_port)
                continue;
            flow.push_back(segments[j]);
            taken[j] = true;
        }
        auto deliver_one = [&](std::vector<UINT8> bytes, UINT32 count) {
            RxFrame out;
            out.bytes = std::move(bytes);
            out.queue = port.current_rx;
            // Bits 17 to 20 hold the number of segments merged beyond the first, capped at 15 to
            // fit four bits. Three segments give 2, so the word is 0x40000.
            out.words[0] = count > 1 ? (std::min<UINT32>(count - 1, 15) << 17) : 0;
            out.words[2] = static_cast<UINT32>(out.bytes.size() & 0xFFFF);
            out.words[3] = out.flags;
            out.keep_descriptor = true;
            // Delivery goes directly into the ring and does not pass through on_receive again;
            // without a ring for current_rx the frame is dropped.
            if (out.queue < port.rx.size())
                port.rx[out.queue].push_back(std::move(out));
        };
        // A flow with one segment takes this path as well, so it does not add to merged_frames.
        if (faults.unmerged || flow.size() == 1) {
            for (auto& segment : flow)
                deliver_one(std::move(segment), 1);
            continue;
        }
        std::vector<UINT8> merged = flow.front();
        for (size_t k = 1; k < flow.size(); ++k) {
            const Parsed s = Parse(flow[k]);
            // The high nibble of byte 12 in the TCP header counts 32-bit words: 0x50 means 20
            // bytes. Only what follows is appended, and a segment without payload adds nothing.
            const UINT32 at = s.l4 + ((flow[k][s.l4 + 12] >> 4) * 4u);
            if (at < flow[k].size())
                merged.insert(merged.end(), flow[k].begin() + at, flow[k].end());
        }
        // The IP total length must cover the joined payload. Three segments of 1460 bytes behind
        // 54 header bytes make 4434 bytes, less 14 for Ethernet: 4420, stored as 0x11 0x44.
        const UINT32 ip_length = static_cast<UINT32>(merged.size() - first.l3);
        merged[first.l3 + 2] = static_cast<UINT8>(ip_length >> 8);
        merged[first.l3 + 3] = static_cast<UINT8>(ip_length);
        (void)data_at;
        ++merged_frames;
        deliver_one(std::move(merged), static_cast<UINT32>(flow.size()));
    }
}

} // namespace sim::feature
