// The feature stand-in's offloads (see feature_offload.h): the frame
// parsing, checksum and CRC arithmetic, the transmit and receive work, the
// operation slots and the family slots that read the receive indications.
#include "feature_offload.h"

#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "core/devicegen_i.h"
#include "diag/engines/brevfeatures.h"

namespace sim::feature {

// ---- frame arithmetic ---------------------------------------------------------------------------------

namespace frame_math {

namespace {
// Adds the bytes as big-endian 16-bit words; an odd last byte counts as the high half of a word
// padded with 0. The carries stay in the upper half of the 32-bit sum, so callers must pass the
// result through Fold. The `i + 1 < length` form also copes with a length of 0, where `length - 1`
// would wrap.
uint32_t Sum(const uint8_t* bytes, size_t length, uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    return sum;
}
// Adds the carries back in until 16 bits are left. One pass may not be enough: 0x2FFFE becomes
// 0xFFFE + 2 = 0x10000, which needs a second pass to become 1.
uint16_t Fold(uint32_t sum) {
    while (sum >> 16 != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}
} // namespace

// The stored checksum is taken out of the sum, so the result is the same whether the field is
// stale, zero or already right. That lets InsertIpv4 write with it and Ipv4Good compare with it. A
// sum of 0x2479C folds to 0x479E, and its complement 0xB861 is the checksum.
uint16_t ipv4_checksum(const uint8_t* header, size_t length) {
    uint32_t sum = Sum(header, length);
    if (length >= 12)
        sum -= static_cast<uint32_t>(header[10] << 8 | header[11]);
    // The subtraction may borrow: fold the 32-bit remainder modulo 0xFFFF.
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~Fold(sum));
}

// Bitwise CRC-32C in its reflected form: the register starts as all ones, each byte enters at the
// low end, and the result is complemented. Zero bytes of input therefore give 0, and the ASCII
// digits 1 to 9 give 0xE3069283.
uint32_t crc32c(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

// The TCP or UDP checksum of a segment with its pseudo header, the field
// taken as 0.
uint16_t l4_checksum(const uint8_t* ip, const uint8_t* l4, size_t length, uint8_t protocol, size_t field) {
    // The pseudo header: the source and destination addresses at offset 12 of the IP header, then
    // the protocol and the transport length.
    uint32_t sum = Sum(ip + 12, 8);
    sum += protocol;
    sum += static_cast<uint32_t>(length);
    // `field` is an offset from `l4` and must be even, because only even offsets are compared with
    // it. TCP uses 16 and UDP 6.
    for (size_t i = 0; i + 1 < length; i += 2)
        if (i != field)
            sum += static_cast<uint32_t>(l4[i] << 8 | l4[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(l4[length - 1] << 8);
    uint16_t value = static_cast<uint16_t>(~Fold(sum));
    // In UDP a stored 0 means that no checksum was sent, so a computed 0 goes out as 0xFFFF, its
    // equal in ones' complement arithmetic.
    if (protocol == 17 && value == 0)
        value = 0xFFFF;
    return value;
}

} // namespace frame_math

namespace {

// Receive flag bits, ORed into the frame's flags by on_receive and read back by
// ReceiveAndCheckIpv4 and SctpCheck. Those readers look at the matching examined bit before they
// use an error bit, so a clear error bit alone does not mean a good checksum.
constexpr UINT32 kL4Error = 0x20;
constexpr UINT32 kIpv4Error = 0x40;
constexpr UINT32 kIpv4Examined = 0x100;
constexpr UINT32 kSctpExamined = 0x400;
constexpr UINT32 kMacSec = 0x1000;
constexpr UINT32 kIpSec = 0x10000;
// Transmit flag bits. With kTxVlan the upper 16 bits of the same word carry the tag to insert;
// kTxKeepChecksums makes on_transmit skip InsertChecksums.
constexpr UINT32 kTxVlan = 0x4;
constexpr UINT32 kTxKeepChecksums = 0x10;

// These accessors do no bounds check: the caller must have made sure that the bytes at `at` lie
// inside the frame.
uint16_t Be16(const std::vector<UINT8>& f, size_t at) { return static_cast<uint16_t>(f[at] << 8 | f[at + 1]); }
void PutBe16(std::vector<UINT8>& f, size_t at, uint16_t v) {
    f[at] = static_cast<UINT8>(v >> 8);
    f[at + 1] = static_cast<UINT8>(v);
}
uint32_t Be32(const std::vector<UINT8>& f, size_t at) {
    return static_cast<uint32_t>(f[at]) << 24 | static_cast<uint32_t>(f[at + 1]) << 16 |
           static_cast<uint32_t>(f[at + 2]) << 8 | f[at + 3];
}

// One IPv4 layer of a frame: where its header and its transport lie.
struct Ipv4 {
    // All positions are offsets from the start of the frame, so they hold only until bytes are
    // inserted or erased in front of them. Adding or stripping a VLAN tag must therefore come
    // before the parse.
    size_t ip = 0;
    size_t header = 0;
    uint8_t protocol = 0;
    size_t l4 = 0;
    size_t end = 0; // one past the datagram
};

// The IPv4 layer behind the Ethernet header at `eth` (VLAN tags skipped).
bool FindIpv4(const std::vector<UINT8>& f, size_t eth, Ipv4& out) {
    // The EtherType follows the two 6-byte MAC addresses, and each VLAN tag moves it on by 4. An
    // untagged frame has its IP header at 14, one with a single tag at 18.
    size_t at = eth + 12;
    while (at + 2 <= f.size() && (Be16(f, at) == 0x8100 || Be16(f, at) == 0x88A8))
        at += 4;
    if (at + 2 > f.size() || Be16(f, at) != 0x0800)
        return false;
    const size_t ip = at + 2;
    if (ip + 20 > f.size() || (f[ip] >> 4) != 4)
        return false;
    // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and larger values include
    // options.
    const size_t header = (f[ip] & 0xF) * 4u;
    const size_t total = Be16(f, ip + 2);
    // Together with the clamp of `end` below, these checks keep l4 <= end <= f.size(), so `end -
    // l4` cannot wrap in the checksum code.
    if (header < 20 || total < header || ip + header > f.size())
        return false;
    out.ip = ip;
    out.header = header;
    out.protocol = f[ip + 9];
    out.l4 = ip + header;
    // The IP total length sets the end, which leaves Ethernet padding out; the minimum covers a
    // frame cut shorter than its header claims.
    out.end = std::min(f.size(), ip + total);
    return true;
}

// The layers of a frame: the outer IPv4 and, for a VXLAN or NVGRE frame,
// the inner one.
struct Layers {
    // `outer` is meaningful only when `ipv4` is set, and `inner` only when `tunnel` is set.
    bool ipv4 = false;
    Ipv4 outer;
    bool tunnel = false;
    Ipv4 inner;
};

Layers Parse(const OffloadFeature& feature, const std::vector<UINT8>& f) {
    Layers layers;
    layers.ipv4 = FindIpv4(f, 0, layers.outer);
    if (!layers.ipv4)
        return layers;
    const Ipv4& o = layers.outer;
    // 0 stands for no tunnel, which is unambiguous because an inner frame can never start at the
    // beginning of the outer one.
    size_t inner_eth = 0;
    // 16 bytes are the UDP header plus the VXLAN header, 8 each; the inner Ethernet header follows
    // them. The destination port, at offset 2, tells the tunnel from ordinary UDP.
    if (o.protocol == 17 && o.l4 + 16 <= o.end) {
        const UINT16 port = Be16(f, o.l4 + 2);
        const bool vxlan =
            port == feature.vxlan_port ||
            std::find(feature.udp_tunnels.begin(), feature.udp_tunnels.end(), port) != feature.udp_tunnels.end();
        if (vxlan)
            inner_eth = o.l4 + 16;
    } else if (o.protocol == 47 && o.l4 + 4 <= o.end && Be16(f, o.l4 + 2) == 0x6558) {
        // The GRE header is 4 bytes, plus 4 for each of the checksum, key and sequence fields
        // whose flag is set. An NVGRE frame with only the key flag, 0x2000, has its inner Ethernet
        // header 8 bytes after the start of GRE.
        const UINT16 flags = Be16(f, o.l4);
        size_t length = 4;
        if ((flags & 0x8000) != 0)
            length += 4;
        if ((flags & 0x2000) != 0)
            length += 4;
        if ((flags & 0x1000) != 0)
            length += 4;
        inner_eth = o.l4 + length;
    }
    // A tunnel whose inner frame is not IPv4 leaves `tunnel` false, so the frame is then handled
    // by its outer layer alone.
    if (inner_eth != 0 && inner_eth + 14 <= f.size())
        layers.tunnel = FindIpv4(f, inner_eth, layers.inner);
    return layers;
}

// Where a layer's transport checksum lies; 0 when it has none.
size_t ChecksumField(const Ipv4& layer) {
    // The offsets returned count from the start of the frame, so 0 is free to mean none. A
    // transport header that does not fit before `end` also gives 0, which is why callers test the
    // result before they read or write a checksum.
    switch (layer.protocol) {
    case 6:
        return layer.l4 + 20 <= layer.end ? layer.l4 + 16 : 0;
    case 17:
        return layer.l4 + 8 <= layer.end ? layer.l4 + 6 : 0;
    case 132:
        return layer.l4 + 12 <= layer.end ? layer.l4 + 8 : 0;
    default:
        return 0;
    }
}

// Needs a layer for which ChecksumField is not 0: the subtraction turns the frame offset into the
// offset from the transport header that l4_checksum expects, and would wrap otherwise.
uint16_t ComputeL4(const std::vector<UINT8>& f, const Ipv4& layer) {
    return frame_math::l4_checksum(f.data() + layer.ip, f.data() + layer.l4, layer.end - layer.l4, layer.protocol,
                                   ChecksumField(layer) - layer.l4);
}

// The CRC covers the SCTP header to the end of the frame, padding included,
// as the diagnostic library computes the value it expects.
uint32_t ComputeSctp(const std::vector<UINT8>& f, const Ipv4& layer) {
    // Works on a copy because the CRC is defined with its own field, bytes 8 to 11, as 0, while
    // the frame must keep the received value for the comparison.
    std::vector<UINT8> copy(f.begin() + static_cast<std::ptrdiff_t>(layer.l4), f.end());
    for (size_t i = 8; i < 12 && i < copy.size(); ++i)
        copy[i] = 0;
    return frame_math::crc32c(copy.data(), copy.size());
}

// The CRC goes out least significant byte first.
void PutSctp(std::vector<UINT8>& f, const Ipv4& layer, uint32_t crc) {
    // 0x11223344 is stored as the bytes 44 33 22 11. GetSctp reads them back in the same order.
    // Neither checks bounds, so ChecksumField must have been found non-zero first.
    for (int i = 0; i < 4; ++i)
        f[layer.l4 + 8 + i] = static_cast<UINT8>(crc >> (8 * i));
}
uint32_t GetSctp(const std::vector<UINT8>& f, const Ipv4& layer) {
    uint32_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc |= static_cast<uint32_t>(f[layer.l4 + 8 + i]) << (8 * i);
    return crc;
}

// Covers the header only, options included. It has to run after the last change to a header field
// such as the total length or the identification.
void InsertIpv4(std::vector<UINT8>& f, const Ipv4& layer) {
    PutBe16(f, layer.ip + 10, frame_math::ipv4_checksum(f.data() + layer.ip, layer.header));
}

bool Ipv4Good(const std::vector<UINT8>& f, const Ipv4& layer) {
    return Be16(f, layer.ip + 10) == frame_math::ipv4_checksum(f.data() + layer.ip, layer.header);
}

// Whether a layer's transport checksum is right (a UDP checksum of 0 is
// none); `present` tells whether there was one to check.
bool L4Good(const std::vector<UINT8>& f, const Ipv4& layer, bool& present) {
    const size_t field = ChecksumField(layer);
    present = field != 0;
    if (!present)
        return true;
    // SCTP must branch off here: it carries a CRC-32C, while ComputeL4 gives the ones' complement
    // sum of TCP and UDP.
    if (layer.protocol == 132)
        return GetSctp(f, layer) == ComputeSctp(f, layer);
    // `present` stays true in this case: the field exists, but the sender left it unused, so there
    // is nothing to be wrong.
    if (layer.protocol == 17 && Be16(f, field) == 0)
        return true;
    return Be16(f, field) == ComputeL4(f, layer);
}

// ---- the operation slots ------------------------------------------------------------------------------

OffloadFeature& Of(HUX_ADAPTER_HANDLE h) {
    FeaturePort& port = *FeatureAdapter::PortOf(h);
    port.touch();
    return *port.feature<OffloadFeature>();
}

HUX_STATUS SetupVlanFiltering(HUX_ADAPTER_HANDLE h, BOOLEAN enable) {
    Of(h).vlan_filtering = enable == TRUE;
    return 0;
}
BOOLEAN IsVlanIdEnabled(HUX_ADAPTER_HANDLE h, UINT32 id) {
    // The range test comes first, so an id beyond the 12-bit VLAN range answers FALSE without
    // reaching the table or the port.
    return id < 4096 && Of(h).vlan_enabled.test(id) ? TRUE : FALSE;
}
HUX_STATUS AddUdpTunnel(HUX_ADAPTER_HANDLE h, UINT16 port, UINT8, UINT8* index) {
    OffloadFeature& f = Of(h);
    // A port of 0 marks a free entry. With {5000, 0, 6000} a new port takes index 1; with no free
    // entry the list grows by one and the new index is its last.
    auto free_entry = std::find(f.udp_tunnels.begin(), f.udp_tunnels.end(), 0);
    if (free_entry == f.udp_tunnels.end())
        free_entry = f.udp_tunnels.insert(f.udp_tunnels.end(), 0);
    *free_entry = port;
    if (index != nullptr)
        *index = static_cast<UINT8>(free_entry - f.udp_tunnels.begin());
    return 0;
}
HUX_STATUS DelUdpTunnel(HUX_ADAPTER_HANDLE h, UINT8 index) {
    OffloadFeature& f = Of(h);
    // The entry is zeroed, not erased, so the indexes already given out for later tunnels stay
    // valid. Deleting an entry that is already free is refused.
    if (index >= f.udp_tunnels.size() || f.udp_tunnels[index] == 0)
        return HUX_INVALID_PARAMETER;
    f.udp_tunnels[index] = 0;
    return 0;
}
HUX_STATUS ConfigureVxlanPort(HUX_ADAPTER_HANDLE h, UINT16 port) {
    // Kept apart from the list of added tunnels; Parse accepts a destination port that matches
    // either.
    Of(h).vxlan_port = port;
    return 0;
}
BOOLEAN GerrasolCapable(HUX_ADAPTER_HANDLE h) {
    (void)Of(h);
    return TRUE;
}
UINT32 MaxSaCount(HUX_ADAPTER_HANDLE h) { return Of(h).ipsec_associations; }
UINT32 UsedSaCount(HUX_ADAPTER_HANDLE h) {
    // Without an association table nothing is in use, whatever the count says. The count is capped
    // at the capacity: 10 programmed with room for 8 reports 8.
    const UINT32 programmed = h->IpSecInfo.SaInfo != nullptr ? h->IpSecInfo.NoOfSaToInit : 0;
    return std::min(programmed, Of(h).ipsec_associations);
}

// ---- the family slots ----------------------------------------------------------------------------------

// Slot 10: the next frame of the receive checksum test, and whether the
// adapter found its IPv4 checksum good.
HUX_STATUS ReceiveAndCheckIpv4(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, UINT32* stop, UINT8* good) {
    // One buffer serves all calls, so calls must not overlap, and a frame's bytes last only until
    // the next call.
    static UINT8 buffer[BREV_ENGINE_BUFFER_BYTES];
    // Carries the buffer's capacity into the poll, so it has to be set afresh for each call.
    UINT32 length = sizeof(buffer);
    UINT32 flags = 0;
    const HUX_STATUS status =
        _BrevPollForAndReceivePacket(node, p, HuxGetCurrentRxQueue(node->AdapterHandle), buffer, &length, stop, &flags);
    if (status != HUX_SUCCESS)
        return status;
    // A frame that was never examined has no verdict and fails the call. A bad checksum does not:
    // the call then returns 0 and reports FALSE through `good`.
    if ((flags & kIpv4Examined) == 0)
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    if (good != nullptr)
        *good = (flags & kIpv4Error) == 0 ? TRUE : FALSE;
    return 0;
}

// Slot 13: the SCTP verdict of a received frame's descriptor (word 3 holds
// the receive flags). The receive test expects a good CRC in pass 0 and an
// error in pass 1; the transmit test also expects the inserted CRC.
HUX_STATUS SctpCheck(BREV_ADAPTER_NODE* node, UINT32, UINT32, UINT32, UINT32 status_word, UINT32 expected, UINT8* frame,
                     UINT32 pass) {
    if ((status_word & kSctpExamined) == 0)
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    const bool error = (status_word & kL4Error) != 0;
    // An expected value of 0 selects the receive test. The error bit must equal `pass == 1`: clear
    // in pass 0, set in pass 1; the other two combinations fail.
    if (expected == 0)
        return error == (pass == 1) ? 0 : _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    if (error || frame == nullptr)
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    // The library's expected value is the CRC's bytes as they stand in the
    // frame, read most significant first.
    FeaturePort* port = FeatureAdapter::PortOf(node);
    // FindIpv4 works on a vector, so the start of the frame is copied. The caller's buffer must
    // hold at least 128 readable bytes, even for a shorter frame.
    std::vector<UINT8> bytes(frame, frame + 128);
    Ipv4 layer;
    if (port == nullptr || !FindIpv4(bytes, 0, layer) || layer.protocol != 132)
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    // With a CRC of 0x11223344 the frame holds 44 33 22 11, so the expected value is 0x44332211.
    // GetSctp would give the bytes in the other order and must not be used here.
    return Be32(bytes, layer.l4 + 8) == expected ? 0 : _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
}

HUX_STATUS ConfigureTunnelFilters(BREV_ADAPTER_NODE* node, UINT32, BREV_TXRX_PARAMETERS*) {
    FeaturePort* port = FeatureAdapter::PortOf(node);
    // Steering needs a second queue, because on_receive sends tunnelled frames to queue 1 and the
    // others to queue 0.
    if (port == nullptr || port->config.queues < 2)
        return HUX_NOT_IMPLEMENTED;
    port->feature<OffloadFeature>()->tunnel_filters = true;
    return 0;
}
HUX_STATUS CleanUpTunnelFilters(BREV_ADAPTER_NODE* node, UINT32, BREV_TXRX_PARAMETERS*) {
    // Succeeds without a port too, so cleaning up is harmless when nothing was configured.
    if (FeaturePort* port = FeatureAdapter::PortOf(node))
        port->feature<OffloadFeature>()->tunnel_filters = false;
    return 0;
}

HUX_STATUS TestIncPayload(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, UINT32 value, UINT32* stop) {
    return _BrevGenericTestTransmitAndReceiveIncPayload(node, p, value, stop);
}

} // namespace

// ---- the feature -----------------------------------------------------------------------------------------

OffloadFeature::OffloadFeature() {
    // Ids 1 to 32 and every 64th id pass the filter.
    for (UINT32 id = 1; id <= 32; ++id)
        vlan_enabled.set(id);
    // Gives 64, 128 and so on up to 4032. Id 0 is in neither loop, so it is not opened here.
    for (UINT32 id = 64; id < 4096; id += 64)
        vlan_enabled.set(id);
}

std::vector<UINT32> OffloadTests() { return {20, 21, 22, 27, 28, 29, 33, 40, 57, 58, 59, 60}; }

void OffloadFeature::supported_tests(std::vector<UINT32>& tests) const {
    // Appends and must not clear: the family passes one vector through all features of the port,
    // already holding the machine's base tests.
    for (UINT32 id : OffloadTests())
        tests.push_back(id);
}

// Only the two switches go back to off. The enabled ids, the tunnel ports, the VXLAN port, the
// counters and the faults keep their values across a reset.
void OffloadFeature::reset(FeaturePort&) {
    vlan_filtering = false;
    tunnel_filters = false;
}

void OffloadFeature::fill_operations(HUX_ADAPTER_STRUCTURE& adapter) {
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
    t.HuxFuncSetupVlanFiltering = SetupVlanFiltering;
    t.HuxFuncIsVlanIdEnabled = IsVlanIdEnabled;
    t.HuxFuncAddUdpTunnel = AddUdpTunnel;
    t.HuxFuncDelUdpTunnel = DelUdpTunnel;
    t.HuxFuncConfigureVxlanUdpPort = ConfigureVxlanPort;
    t.HuxFuncIsGerrasolCapable = GerrasolCapable;
    t.HuxFuncGetIpSecMaxSaCount = MaxSaCount;
    t.HuxFuncGetUsedSaCount = UsedSaCount;
    // The segment size every module sets up at its opening.
    (void)_HuxSetupTsoDefaults(&adapter);
}

// FamilyFill calls this after it has set its own generic slots, so an entry written here wins over
// one set there. Slots that need the feature's state or the receive flags get local functions; the
// rest go straight to the generic engines.
void OffloadFeature::fill_family(BREV_ADAPTER_NODE& node) {
    BREV_DIAG_FUNCTION_TABLE& t = node.DiagFunctions;
    t.BrevFuncReceiveAndCheckIpv4Checksum = ReceiveAndCheckIpv4;
    t.BrevFuncSctpOffloadCheck = SctpCheck;
    t.BrevFuncConfigureFiltersForTunneledPackets = ConfigureTunnelFilters;
    t.BrevFuncCleanUpFiltersForTunneledPackets = CleanUpTunnelFilters;
    t.BrevFuncTestRxChecksumOffload = _BrevGenericTestRxChecksumOffload;
    t.BrevFuncTestTxChecksumOffload = _BrevGenericTestTxChecksumOffload;
    t.BrevFuncTestMacSecOffload = _BrevGenericTestMacSecOffload;
    t.BrevFuncTestVlan = _BrevGenericTestVlan;
    t.BrevFuncTestTransmitAndReceiveIncPayload = TestIncPayload;
    t.BrevFuncTestVxlanOffload = _BrevGenericTestVxlanOffload;
    t.BrevFuncTestNvgreOffload = _BrevGenericTestNvgreOffload;
    t.BrevFuncTestVxlanFiltering = _BrevGenericTestVxlanFiltering;
    t.BrevFuncTestNvgreFiltering = _BrevGenericTestNvgreFiltering;
    t.BrevFuncTestSctpRxCrcOffload = _BrevGenericTestSctpRxCrcOffload;
    t.BrevFuncTestSctpTxCrcOffload = _BrevGenericTestSctpTxCrcOffload;
    t.BrevFuncTestIpSecOffload = _BrevGenericTestIpSecOffload;
    t.BrevFuncTestIpSecTsoOffload = _BrevGenericTestIpSecWithTsoOffload;
}

// ---- transmit ------------------------------------------------------------------------------------------

namespace {

void InsertChecksums(std::vector<UINT8>& f, const Layers& layers, HUX_OFFLOAD_CAPABILITIES mode) {
    const bool ip = (mode & HUX_OFFLOAD_TX_IPV4_CHECKSUM) != 0;
    const bool tcp = (mode & HUX_OFFLOAD_TX_TCP_CHECKSUM) != 0;
    const bool udp = (mode & HUX_OFFLOAD_TX_UDP_CHECKSUM) != 0;
    const bool sctp = (mode & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0;
    // For a plain frame this is the outer layer itself, so the transport step below serves both
    // cases.
    const Ipv4& innermost = layers.tunnel ? layers.inner : layers.outer;
    // Inner layer first: the outer UDP checksum covers it.
    if (ChecksumField(innermost) != 0) {
        if (innermost.protocol == 6 && tcp)
            PutBe16(f, ChecksumField(innermost), ComputeL4(f, innermost));
        else if (innermost.protocol == 17 && udp)
            PutBe16(f, ChecksumField(innermost), ComputeL4(f, innermost));
        else if (innermost.protocol == 132 && sctp)
            PutSctp(f, innermost, ComputeSctp(f, innermost));
    }
    // Has to come before the outer UDP checksum, which also covers the inner IP header.
    if (layers.tunnel && ip)
        InsertIpv4(f, layers.inner);
    // The outer UDP datagram contains the inner checksum just written, so it is computed again if
    // any transport offload is on, not only UDP. An NVGRE frame has GRE outside and skips this
    // step.
    if (layers.tunnel && layers.outer.protocol == 17 && (tcp || udp || sctp))
        PutBe16(f, ChecksumField(layers.outer), ComputeL4(f, layers.outer));
    if (ip)
        InsertIpv4(f, layers.outer);
}

// Adds to a big-endian counter of `width` bytes.
void AddBe(std::vector<UINT8>& f, size_t at, size_t width, uint64_t value) {
    // A counter that would run past the frame is left alone.
    if (at + width > f.size())
        return;
    uint64_t counter = 0;
    for (size_t i = 0; i < width; ++i)
        counter = counter << 8 | f[at + i];
    counter += value;
    // Writes from the last byte backwards: 00 00 00 FF plus 2 becomes 00 00 01 01. A carry out of
    // the top byte is dropped, so the counter wraps at its width, which may be at most 8.
    for (size_t i = width; i-- > 0;) {
        f[at + i] = static_cast<UINT8>(counter);
        counter >>= 8;
    }
}

// Cuts a TCP frame into segments of the context's MSS: the headers repeat,
// the sequence number, IP length and identification follow each segment,
// FIN and PSH stay with the last one; checksums are inserted afresh.
std::vector<TxFrame> Segment(const TxFrame& frame, const Layers& layers, UINT32 mss) {
    std::vector<TxFrame> out;
    const Ipv4& o = layers.outer;
    size_t tcp = o.l4;
    // The AH length byte counts 32-bit words less 2: a value of 4 means (4 + 2) * 4 = 24 bytes
    // before the TCP header.
    if (o.protocol == 51 && o.l4 + 2 <= o.end) // an AH header in front of TCP
        tcp = o.l4 + (frame.bytes[o.l4 + 1] + 2u) * 4u;
    const bool ah = tcp != o.l4;
    // With AH, the first AH byte names the protocol that follows. A frame that is not TCP comes
    // back whole as the only element, so the caller needs no separate case.
    if ((ah ? frame.bytes[o.l4] : o.protocol) != 6 || tcp + 20 > o.end)
        return {frame};
    const size_t header = tcp + (frame.bytes[tcp + 12] >> 4) * 4u;
    if (header > o.end || mss == 0)
        return {frame};
    // Measured to the end of the datagram, so Ethernet padding is not sent as data.
    const size_t payload = o.end - header;
    // Rounds up, and an empty payload still yields one segment. 3000 bytes with an MSS of 1460
    // give (3000 + 1459) / 1460 = 3 segments of 1460, 1460 and 80 bytes.
    const size_t n = payload == 0 ? 1 : (payload + mss - 1) / mss;
    for (size_t k = 0; k < n; ++k) {
        const size_t part = k + 1 < n ? mss : payload - k * mss;
        // Copying the frame keeps its other members, such as the flags; only the bytes are then
        // rebuilt from the headers and this segment's share of the payload.
        TxFrame s = frame;
        s.bytes.assign(frame.bytes.begin(), frame.bytes.begin() + static_cast<std::ptrdiff_t>(header));
        s.bytes.insert(s.bytes.end(), frame.bytes.begin() + static_cast<std::ptrdiff_t>(header + k * mss),
                       frame.bytes.begin() + static_cast<std::ptrdiff_t>(header + k * mss + part));
        // Moves on by the data already sent: 0, 1460 and 2920 for the three segments above. The
        // 32-bit addition wraps as TCP sequence numbers do.
        const uint32_t sequence = Be32(s.bytes, tcp + 4) + static_cast<uint32_t>(k * mss);
        for (int i = 0; i < 4; ++i)
            s.bytes[tcp + 4 + i] = static_cast<UINT8>(sequence >> (24 - 8 * i));
        if (k + 1 < n)
            s.bytes[tcp + 13] &= static_cast<UINT8>(~0x09); // FIN and PSH on the last segment only
        // The total length counts from the IP header. With headers ending at 54 and IP at 14, a
        // part of 1460 gives 1500 and a part of 80 gives 120.
        PutBe16(s.bytes, o.ip + 2, static_cast<uint16_t>(header - o.ip + part));
        PutBe16(s.bytes, o.ip + 4, static_cast<uint16_t>(Be16(s.bytes, o.ip + 4) + k));
        if (ah) {
            // The authentication header's sequence number and its 64-bit
            // extension count the segments.
            AddBe(s.bytes, o.l4 + 8, 4, k);
            AddBe(s.bytes, o.l4 + 12, 8, k);
        }
        Ipv4 layer = o;
        // The end must follow the new segment, since the checksum length is taken from it; the
        // original end belongs to the uncut frame.
        layer.end = s.bytes.size();
        // With AH in front, the IP layer's l4 points at AH. The TCP checksum needs the TCP offset
        // and protocol 6 in its pseudo header, hence a second layer description.
        Ipv4 tcp_layer = layer;
        tcp_layer.l4 = tcp;
        tcp_layer.protocol = 6;
        // Both checksums come last, after the length, identification, sequence number and flags
        // have their final values.
        PutBe16(s.bytes, tcp + 16, ComputeL4(s.bytes, tcp_layer));
        InsertIpv4(s.bytes, layer);
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace

void OffloadFeature::on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) {
    // Builds a new list, because one frame may become several. A tag goes in first, then the frame
    // is parsed, and then it is either segmented or given its checksums.
    const HUX_OFFLOAD_CAPABILITIES mode = port.offload_mode;
    std::vector<TxFrame> out;
    for (TxFrame& frame : frames) {
        if ((frame.flags & kTxVlan) != 0 && frame.bytes.size() >= 12) {
            // Flags of 0x00050004 ask for tag 5 and insert 81 00 00 05 after the MAC addresses.
            // The insertion moves all later offsets by 4, so it precedes Parse.
            const UINT16 tag = static_cast<UINT16>(frame.flags >> 16);
            const UINT8 bytes[4] = {0x81, 0x00, static_cast<UINT8>(tag >> 8), static_cast<UINT8>(tag)};
            frame.bytes.insert(frame.bytes.begin() + 12, bytes, bytes + 4);
        }
        const Layers layers = Parse(*this, frame.bytes);
        if ((mode & HUX_OFFLOAD_TSO) != 0 && layers.ipv4 && !layers.tunnel && !faults.not_segmented) {
            // The adapter's TSO parameters give the segment size.
            const UINT32 mss =
                port.handle != nullptr && port.handle->TsoInfo.Mss != 0 ? port.handle->TsoInfo.Mss : default_mss;
            // Segment writes the TCP and IPv4 checksums of the pieces itself, so this path skips
            // InsertChecksums. A frame it cannot cut comes back whole and counts as one segment.
            std::vector<TxFrame> segments = Segment(frame, layers, mss);
            counters.segments += segments.size();
            for (TxFrame& s : segments)
                out.push_back(std::move(s));
            continue;
        }
        if (layers.ipv4 && (frame.flags & kTxKeepChecksums) == 0 && !faults.checksum_left_wrong) {
            InsertChecksums(frame.bytes, layers, mode);
            ++counters.checksums_inserted;
            // The injected fault adds 1 to the CRC only after the right one is in place, so the
            // result is sure to be wrong. The field test keeps PutSctp inside the frame.
            if (faults.sctp_wrong_crc && (mode & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0) {
                const Ipv4& innermost = layers.tunnel ? layers.inner : layers.outer;
                if (innermost.protocol == 132 && ChecksumField(innermost) != 0)
                    PutSctp(frame.bytes, innermost, GetSctp(frame.bytes, innermost) + 1);
            }
        }
        out.push_back(std::move(frame));
    }
    frames = std::move(out);
}

// ---- receive ---------------------------------------------------------------------------------------------

void OffloadFeature::on_receive(FeaturePort& port, RxFrame& frame) {
    std::vector<UINT8>& f = frame.bytes;
    const HUX_OFFLOAD_CAPABILITIES mode = port.offload_mode;
    // VLAN: the outer tag decides; the filter strips it.
    if (f.size() >= 18 && Be16(f, 12) == 0x8100 && vlan_filtering) {
        const UINT16 tag = Be16(f, 14);
        // Only the low 12 bits are the VLAN id; the upper 4 hold priority and the drop indicator.
        // A refused frame returns here, before any flag is set.
        if (!vlan_enabled.test(tag & 0xFFF) && !faults.vlan_disabled_delivered) {
            ++counters.vlan_dropped;
            frame.accept = false;
            return;
        }
        // Takes out the 4 tag bytes before Parse so the offsets fit the shortened frame. The whole
        // tag moves to the upper half of the flags, as on transmit. With filtering off the tag
        // stays, and FindIpv4 skips it.
        f.erase(f.begin() + 12, f.begin() + 16);
        frame.flags |= static_cast<UINT32>(tag) << 16;
        ++counters.vlan_stripped;
    }
    const Layers layers = Parse(*this, f);
    if (layers.ipv4) {
        bool ip_good = Ipv4Good(f, layers.outer);
        bool present = false;
        bool l4_good = L4Good(f, layers.outer, present);
        bool sctp = layers.outer.protocol == 132 && present;
        // Both layers share one error bit per kind, so a tunnelled frame is good only when its
        // outer and inner layers both are.
        if (layers.tunnel) {
            ip_good = ip_good && Ipv4Good(f, layers.inner);
            bool inner_present = false;
            l4_good = l4_good && L4Good(f, layers.inner, inner_present);
            sctp = sctp || (layers.inner.protocol == 132 && inner_present);
        }
        if (!faults.examined_flag_missing)
            frame.flags |= kIpv4Examined;
        if (sctp)
            frame.flags |= kSctpExamined;
        // The fault inverts the verdict, so a good CRC is reported as bad and a bad one as good.
        if (faults.sctp_wrong_crc && sctp)
            l4_good = !l4_good;
        if (!faults.error_flag_missing) {
            if (!ip_good)
                frame.flags |= kIpv4Error;
            if (!l4_good)
                frame.flags |= kL4Error;
        }
        if (layers.tunnel && tunnel_filters) {
            // With the fault active, a tunnelled frame keeps the queue it arrived with, as do all
            // frames while the tunnel filters are off.
            if (!faults.tunnel_not_steered) {
                frame.queue = 1;
                ++counters.tunnels_steered;
            }
        } else if (tunnel_filters) {
            frame.queue = 0;
        }
        // IPsec: a frame of a programmed association is recognised; the
        // integrity check value of an ESP frame is rewritten.
        const uint8_t protocol = layers.outer.protocol;
        if ((mode & HUX_OFFLOAD_IPSEC) != 0 && (protocol == 50 || protocol == 51) && port.handle != nullptr &&
            port.handle->IpSecInfo.SaInfo != nullptr) {
            // An ESP header starts with the SPI; in AH it follows 4 bytes of next header, length
            // and reserved field.
            const size_t spi_at = layers.outer.l4 + (protocol == 51 ? 4 : 0);
            // A frame too short to hold an SPI gives 0, and the lookup below never accepts 0 as a
            // match.
            const UINT32 spi = spi_at + 4 <= f.size() ? Be32(f, spi_at) : 0;
            const HUX_IPSEC_SA_INFO* table = port.handle->IpSecInfo.SaInfo;
            const HUX_IPSEC_SA_INFO* known = nullptr;
            for (UINT32 i = 0; i < ipsec_associations && known == nullptr; ++i)
                if (table[i].SpiValue == spi && spi != 0)
                    known = &table[i];
            if (known != nullptr) {
                ++counters.ipsec_recognised;
                if (!faults.ipsec_flag_missing)
                    frame.flags |= kIpSec;
                // Flips bits in the last 16 bytes, so each of them differs from what was sent. The
                // checksum verdicts above were formed before this change.
                if (protocol == 50 && f.size() >= 16)
                    for (size_t i = f.size() - 16; i < f.size(); ++i)
                        f[i] = static_cast<UINT8>(f[i] ^ 0xA5);
                // Changes the byte just in front of those 16, a place where the frame should have
                // arrived unchanged.
                if (faults.ipsec_earlier_byte_changed && f.size() > 17)
                    f[f.size() - 17] ^= 0xFF;
            }
        }
    }
    // Stands outside the IPv4 branch: with MACsec on, a frame of any protocol that passed the VLAN
    // filter gets the flag.
    if ((mode & HUX_OFFLOAD_MACSEC) != 0 && !faults.macsec_flag_missing)
        frame.flags |= kMacSec;
}

void AddOffloadFeature(FeatureAdapter& adapter) {
    // Registers a factory, not an instance, so each call of it yields an OffloadFeature with its
    // own filters, tunnels, counters and faults.
    adapter.add_feature([] { return std::make_unique<OffloadFeature>(); });
}

} // namespace sim::feature
