// The traffic engines' stand-in adapter.
#include "traffic_adapter.h"

#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "core/huxmodules.h"
#include "diag/engines/brevengines.h"
#include "os/hwbus_i.h"
#include "testing/hux_test_support.h"

namespace hux_test {
namespace {

// Plays a multi-function network adapter entirely in memory, so that the diagnostic traffic
// engines can run without hardware. Building the machine puts PCI functions on a simulated bus,
// registers a port for each function number, and installs a module entry table and a diagnostic
// family. Opening a function leads to Initialize, which ties the adapter handle to its port and
// fills the operation slots. The send slots end in TrafficPort::transmit, which loops a frame back
// into the port's own rings or hands it to a cable; the receive slots take frames from those
// rings. The two static maps are shared by the whole process, so one machine may exist at a time.
constexpr UINT16 kVendor = 0xFADE;
constexpr UINT16 kDevice = 0x7AFF;
// The index under which the constructor installs the entry points and from which Validity reads
// the library's table; both must use the same one.
constexpr UINT32 kModule = 9;
// The constructor places the functions on this bus and Location builds their addresses from it.
constexpr UINT8 kBus = 6;

// Ports by PCI function number. The pointers do not own: the ports belong to the machine's ports_,
// and its destructor clears this map.
std::map<UINT32, TrafficPort*>& Ports() {
    static std::map<UINT32, TrafficPort*> ports;
    return ports;
}

// Ports by open adapter handle. Initialize adds an entry and Release takes it out, so a slot finds
// its port only between those two calls.
std::map<HUX_ADAPTER_HANDLE, TrafficPort*>& Handles() {
    static std::map<HUX_ADAPTER_HANDLE, TrafficPort*> handles;
    return handles;
}

bool IsOurs(HUX_DEVICE_LOCATION* location, UINT32* function) {
    if (location == nullptr)
        return false;
    UINT16 vendor = 0, device = 0;
    // A location can come in the library's own form or as a plain PCI slot, and each form has its
    // own query for the ids.
    if (HuxIsDeviceLocationAHuxDeviceLocation(location)) {
        HUX_DEVICE record{};
        if (HuxGetDeviceInformation(location, &record) != 0)
            return false;
        vendor = record.VendorId;
        device = record.DeviceId;
    } else {
        PCI_DEVICE image{};
        if (HuxGetPciDeviceInformation(*location, &image, 16) != 0)
            return false;
        vendor = image.VendorId;
        device = image.DeviceId;
    }
    // The function number is written before the ids are compared, so it is also set for another
    // vendor's device. Callers must test the result before they use it.
    if (function != nullptr)
        *function = location->Pci.Function;
    return vendor == kVendor && device == kDevice;
}

// The way from a handle to its port for the slots, which also touches the port on each call. The
// map's at() throws for a handle that is not registered, so a slot called after Release ends in an
// exception rather than a status.
TrafficPort& P(HUX_ADAPTER_HANDLE handle) {
    TrafficPort& port = *Handles().at(handle);
    port.touch();
    return port;
}

// Each mode except none and external counts as internal: the link is then up without a cable and
// sent frames come back to the same port.
bool InternalLoopback(HUX_LOOPBACK_MODE mode) {
    return mode != HUX_LOOPBACK_MODE_NONE && mode != HUX_LOOPBACK_MODE_EXTERNAL;
}

// ---- operation slots ------------------------------------------------------------------------

HUX_STATUS ReadMac(HUX_ADAPTER_HANDLE h, UINT8* mac) {
    std::memcpy(mac, P(h).config.mac.data(), 6);
    return 0;
}
HUX_STATUS Release(HUX_ADAPTER_HANDLE h) {
    Handles().erase(h);
    return 0;
}
// Counts the reset and clears the port's stopped mark. Queued frames, the current queues and the
// loopback mode stay as they were.
HUX_STATUS Reset(HUX_ADAPTER_HANDLE h) {
    TrafficPort& p = P(h);
    ++p.resets;
    p.stopped = false;
    return 0;
}
// Start and Stop change the port's mark and the adapter record's AdapterStopped together, so that
// the test and the library see the same state.
HUX_STATUS Start(HUX_ADAPTER_HANDLE h) {
    P(h).stopped = false;
    h->AdapterStopped = FALSE;
    return 0;
}
HUX_STATUS Stop(HUX_ADAPTER_HANDLE h) {
    P(h).stopped = true;
    h->AdapterStopped = TRUE;
    return 0;
}
HUX_STATUS TxUnit(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
    P(h).tx_unit = on == TRUE;
    return 0;
}
HUX_STATUS RxUnit(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
    P(h).rx_unit = on == TRUE;
    return 0;
}
HUX_STATUS ClearStatistics(HUX_ADAPTER_HANDLE h) {
    (void)P(h);
    return 0;
}
UINT32 TxQueues(HUX_ADAPTER_HANDLE h) { return P(h).config.tx_queues; }
UINT32 RxQueues(HUX_ADAPTER_HANDLE h) { return P(h).config.rx_queues; }
HUX_STATUS SetTxQueue(HUX_ADAPTER_HANDLE h, UINT32 q) {
    TrafficPort& p = P(h);
    // The request is logged before the range check, so a refused queue number shows up in the log
    // too while the current queue stays unchanged.
    p.set_tx_queues.push_back(q);
    if (q >= p.config.tx_queues)
        return HUX_INVALID_PARAMETER;
    p.current_tx = q;
    return 0;
}
HUX_STATUS SetRxQueue(HUX_ADAPTER_HANDLE h, UINT32 q) {
    TrafficPort& p = P(h);
    p.set_rx_queues.push_back(q);
    if (q >= p.config.rx_queues)
        return HUX_INVALID_PARAMETER;
    p.current_rx = q;
    return 0;
}
UINT32 CurrentTx(HUX_ADAPTER_HANDLE h) { return P(h).current_tx; }
UINT32 CurrentRx(HUX_ADAPTER_HANDLE h) { return P(h).current_rx; }
BOOLEAN QueueEnabled(HUX_ADAPTER_HANDLE h, UINT32 q, BOOLEAN transmit) {
    TrafficPort& p = P(h);
    return q < (transmit == TRUE ? p.config.tx_queues : p.config.rx_queues) ? TRUE : FALSE;
}
HUX_STATUS TxAllocation(HUX_ADAPTER_HANDLE h, UINT32* amount) {
    *amount = P(h).config.ring_size;
    return 0;
}
HUX_STATUS SetOffload(HUX_ADAPTER_HANDLE h, HUX_OFFLOAD_CAPABILITIES mode) {
    P(h).offload_modes.push_back(mode);
    return 0;
}
HUX_MEDIA_TYPE Media(HUX_ADAPTER_HANDLE h) { return P(h).config.media; }
BOOLEAN CheckMac(HUX_ADAPTER_HANDLE h, UINT8*, UINT32) {
    (void)P(h);
    return 0;
}

HUX_STATUS LinkState(HUX_ADAPTER_HANDLE h, HUX_LINK_STATE* state) {
    TrafficPort& p = P(h);
    state->LinkEstablished = p.link() ? TRUE : FALSE;
    state->LinkSpeedDuplex = state->LinkEstablished == TRUE ? 0x20 : 0;
    state->MediaPresent = TRUE;
    state->MediaType = p.config.media;
    state->LoopbackMode = p.loopback;
    return 0;
}
// Reports a change since the previous call and uses it up: with last_link false and the link now
// up, the first call answers TRUE and the next one FALSE. LinkState reads the link without
// touching last_link.
BOOLEAN LinkChanged(HUX_ADAPTER_HANDLE h) {
    TrafficPort& p = P(h);
    const bool now = p.link();
    const bool changed = now != p.last_link;
    p.last_link = now;
    return changed ? TRUE : FALSE;
}
// Null settings keep the present mode and leave no entry in link_resets. The state is filled after
// the new loopback mode is in force, so a switch to internal loopback already reports the link as
// established.
HUX_STATUS ResetLink(HUX_ADAPTER_HANDLE h, HUX_LINK_SETTINGS* settings, HUX_LINK_STATE* state) {
    TrafficPort& p = P(h);
    if (settings != nullptr) {
        p.link_settings = *settings;
        p.link_resets.push_back(*settings);
        p.loopback = settings->LoopbackMode;
    }
    if (state != nullptr)
        (void)LinkState(h, state);
    return 0;
}
HUX_STATUS LinkSettings(HUX_ADAPTER_HANDLE h, HUX_LINK_SETTINGS* settings) {
    TrafficPort& p = P(h);
    *settings = p.link_settings;
    // Size and LoopbackMode are written after the copy because the stored record need not hold
    // them: it may not have been set by ResetLink yet.
    settings->Size = sizeof(HUX_LINK_SETTINGS);
    settings->LoopbackMode = p.loopback;
    return 0;
}
HUX_STATUS Capabilities(HUX_ADAPTER_HANDLE h, HUX_SPEED_DUPLEX* capabilities) {
    *capabilities = P(h).config.link_capabilities;
    return 0;
}

// The common end of the data-sending slots. Flags are kept before the arguments are checked, with
// 0 for a null pointer, so refused sends leave an entry as well; sent_flags can therefore run
// ahead of the port's sent list.
HUX_STATUS Send(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, const UINT32* flags) {
    TrafficPort& p = P(h);
    if (p.sent_flags.size() < p.sent_kept)
        p.sent_flags.push_back(flags != nullptr ? *flags : 0);
    if (queue >= p.config.tx_queues || data == nullptr)
        return HUX_INVALID_PARAMETER;
    return p.transmit(queue, static_cast<const UINT8*>(data), length);
}
HUX_STATUS TransmitOnQueue(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags) {
    return Send(h, queue, data, length, flags);
}
// The confirming forms do no waiting of their own: they ignore the unnamed parameters and return
// Send's status.
HUX_STATUS TransmitOnQueueAndConfirm(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32,
                                     UINT32* flags) {
    return Send(h, queue, data, length, flags);
}
HUX_STATUS TransmitWithDescriptorAndConfirm(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32,
                                            UINT32* flags, void*) {
    return Send(h, queue, data, length, flags);
}
HUX_STATUS TransmitWithDescriptor(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags, void*) {
    return Send(h, queue, data, length, flags);
}
// Keeps a copy of the descriptor for the test and sends no frame. The caller must supply at least
// 16 readable bytes.
HUX_STATUS TransmitDescriptor(HUX_ADAPTER_HANDLE h, UINT32, void* descriptor) {
    const auto* bytes = static_cast<const UINT8*>(descriptor);
    P(h).descriptors.emplace_back(bytes, bytes + 16);
    return 0;
}

HUX_STATUS ReceiveOnQueue(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags) {
    TrafficPort& p = P(h);
    if (queue >= p.config.rx_queues || p.rx[queue].empty())
        return HUX_RESOURCE_UNAVAILABLE;
    // The frame leaves the ring before the buffer is looked at, so a receive that finds a frame
    // consumes it whatever the caller passed.
    TrafficPort::RxFrame frame = std::move(p.rx[queue].front());
    p.rx[queue].pop_front();
    // Without a buffer the frame is taken and dropped.
    if (data != nullptr && length != nullptr) {
        // On entry the length is the buffer's capacity, on return the bytes copied. A 1514-byte
        // frame read with a length of 60 gives 60 bytes, and the rest is lost with the frame.
        const UINT32 n = std::min<UINT32>(*length, static_cast<UINT32>(frame.bytes.size()));
        std::memcpy(data, frame.bytes.data(), n);
        *length = n;
    }
    if (flags != nullptr)
        *flags = frame.flags;
    return 0;
}
// Logs the offered capacity first, because ReceiveOnQueue overwrites it with the copied length.
HUX_STATUS ReceiveWithDescriptor(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags,
                                 void* descriptor) {
    if (length != nullptr)
        Handles().at(h)->receive_lengths.push_back(*length);
    // Flags are collected locally so that the descriptor gets them even when the caller passes no
    // flags pointer.
    UINT32 local_flags = 0;
    const HUX_STATUS status = ReceiveOnQueue(h, queue, data, length, &local_flags);
    if (status != 0)
        return status;
    if (flags != nullptr)
        *flags = local_flags;
    if (descriptor != nullptr) {
        auto* d = static_cast<UINT8*>(descriptor);
        std::memset(d, 0, 16);
        const UINT32 n = length != nullptr ? *length : 0;
        // Length and flags are stored low byte first. A length of 1514 (0x05EA) gives 0xEA in byte
        // 8 and 0x05 in byte 9; only its low 16 bits fit.
        d[8] = static_cast<UINT8>(n);
        d[9] = static_cast<UINT8>(n >> 8);
        d[12] = static_cast<UINT8>(local_flags);
        d[13] = static_cast<UINT8>(local_flags >> 8);
        d[14] = static_cast<UINT8>(local_flags >> 16);
        d[15] = static_cast<UINT8>(local_flags >> 24);
    }
    return 0;
}
// The ring size is read after the cable poll, so frames that arrive during the poll count in the
// same call. An unknown queue gives a count of 0 with a success status.
HUX_STATUS RxCount(HUX_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
    TrafficPort& p = P(h);
    // The far end may act while the library polls.
    if (p.cable != nullptr)
        p.cable->poll(p);
    *count = queue < p.config.rx_queues ? static_cast<UINT32>(p.rx[queue].size()) : 0;
    return 0;
}
// Answers the full ring size every time: sending takes up no transmit resources here.
HUX_STATUS TxCount(HUX_ADAPTER_HANDLE h, UINT32, UINT32* count) {
    *count = P(h).config.ring_size;
    return 0;
}

HUX_STATUS EthernetTypeFilter(HUX_ADAPTER_HANDLE h, UINT8, UINT8, UINT16, BOOLEAN) {
    ++P(h).type_filter_calls;
    return 0;
}

// Keeps a single copy of the first packet_size bytes and a repeat count, not a whole block of
// packets. The count is capped at the ring size and handed back: asking for 1000 with a ring of
// 512 answers 512.
HUX_STATUS LoadPackets(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32, UINT32 packet_size, UINT32* count) {
    TrafficPort& p = P(h);
    if (queue >= p.config.tx_queues)
        return HUX_INVALID_PARAMETER;
    const auto* bytes = static_cast<const UINT8*>(data);
    p.loaded[queue].assign(bytes, bytes + packet_size);
    p.loaded_count[queue] = std::min(*count, p.config.ring_size);
    *count = p.loaded_count[queue];
    return 0;
}
HUX_STATUS TransmitPackets(HUX_ADAPTER_HANDLE h, UINT32 queue, void*, UINT32, UINT32, UINT32* count) {
    TrafficPort& p = P(h);
    // Calls are numbered from 0 and failed ones use up a number too. This numbering is separate
    // from the per-frame one in TrafficPort::transmit.
    const uint64_t call = p.transmit_packets_calls++;
    if (const auto fault = p.transmit_packets_failures.find(call); fault != p.transmit_packets_failures.end()) {
        *count = 0;
        return fault->second;
    }
    if (queue >= p.config.tx_queues || p.loaded_count[queue] == 0) {
        *count = 0;
        return HUX_RESOURCE_UNAVAILABLE;
    }
    // Sends the loaded packet at most as often as it was loaded. The load stays in place, so a
    // further call sends it again. The status of the single frames is dropped, and the count
    // answered is the number of attempts.
    const UINT32 n = std::min(*count, p.loaded_count[queue]);
    for (UINT32 i = 0; i < n; ++i)
        (void)p.transmit(queue, p.loaded[queue].data(), static_cast<UINT32>(p.loaded[queue].size()));
    *count = n;
    return 0;
}

// The caller must already have put an adapter record behind the handle; this function fills that
// record and does not allocate one.
HUX_STATUS Initialize(HUX_DEVICE_LOCATION location, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32) {
    UINT32 function = 0;
    if (!IsOurs(&location, &function) || Ports().count(function) == 0)
        return 0xC86A201Fu;
    TrafficPort* port = Ports().at(function);
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    // The entry has to exist before any slot runs, since P looks the port up by this handle.
    Handles()[adapter] = port;
    adapter->HuxMacType = port->config.mac_type;
    adapter->MaxPacketSize = port->config.max_packet_size;
    adapter->OffloadInfo.SupportedOffload = port->config.offloads;
    adapter->AdapterStopped = TRUE;
    HUX_NDI_FUNCTION_TABLE& t = adapter->NdiFunctions;
    t.HuxFuncReadAdapterMacAddress = ReadMac;
    t.HuxFuncReleaseAdapter = Release;
    t.HuxFuncResetAdapter = Reset;
    t.HuxFuncStartAdapter = Start;
    t.HuxFuncStopAdapter = Stop;
    t.HuxFuncSetTransmitUnit = TxUnit;
    t.HuxFuncSetReceiveUnit = RxUnit;
    t.HuxFuncClearAdapterStatistics = ClearStatistics;
    t.HuxFuncGetTxQueueCount = TxQueues;
    t.HuxFuncGetRxQueueCount = RxQueues;
    t.HuxFuncSetCurrentTxQueue = SetTxQueue;
    t.HuxFuncSetCurrentRxQueue = SetRxQueue;
    t.HuxFuncGetCurrentTxQueue = CurrentTx;
    t.HuxFuncGetCurrentRxQueue = CurrentRx;
    t.HuxFuncIsQueueEnabled = QueueEnabled;
    t.HuxFuncGetTxResourceAllocation = TxAllocation;
    t.HuxFuncSetOffloadMode = SetOffload;
    t.HuxFuncGetMediaType = Media;
    t.HuxFuncCheckMacAdrForQueue = CheckMac;
    t.HuxFuncGetLinkState = LinkState;
    t.HuxFuncHasLinkChanged = LinkChanged;
    t.HuxFuncResetLink = ResetLink;
    t.HuxFuncGetLinkSettings = LinkSettings;
    t.HuxFuncGetLinkCapabilities = Capabilities;
    t.HuxFuncTransmitDataOnQueue = TransmitOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = TransmitOnQueueAndConfirm;
    t.HuxFuncTransmitDataAndDescOnQueueAndConfirm = TransmitWithDescriptorAndConfirm;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = TransmitWithDescriptor;
    t.HuxFuncTransmitDescriptorOnQueue = TransmitDescriptor;
    t.HuxFuncReceiveDataOnQueue = ReceiveOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = ReceiveWithDescriptor;
    t.HuxFuncGetReceiveResourceCountOnQueue = RxCount;
    t.HuxFuncGetTransmitResourceCountOnQueue = TxCount;
    t.HuxFuncLoadPackets = LoadPackets;
    t.HuxFuncTransmitPackets = TransmitPackets;
    t.HuxFuncEnableEth2FilterRx = EthernetTypeFilter;
    adapter->AdapterInitialized = TRUE;
    return 0;
}

BOOLEAN Supported(HUX_DEVICE_LOCATION* location) { return IsOurs(location, nullptr) ? TRUE : FALSE; }
BOOLEAN SupportedFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info) {
    return info != nullptr && info->Vendor == kVendor && info->Device == kDevice ? TRUE : FALSE;
}
// Answers success in either case; a location that is not a registered function gets the fallback
// type. The order of the tests matters, because the function number is valid only after IsOurs has
// said yes.
HUX_STATUS MacType(HUX_DEVICE_LOCATION* location, HUX_MAC_TYPE* type) {
    UINT32 function = 0;
    *type =
        IsOurs(location, &function) && Ports().count(function) != 0 ? Ports().at(function)->config.mac_type : 0x90001u;
    return 0;
}
HUX_STATUS Branding(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
HUX_STATUS BrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) { return 0xC86A201Fu; }
BOOLEAN Active() { return TRUE; }
UINT32 Validity() { return Global_DeviceValidityTable[kModule]; }
HUX_STATUS ScanVirtual(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS Information(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
BOOLEAN Hulvane(HUX_DEVICE_LOCATION*) { return FALSE; }

// The initialisers are positional, so they must follow the member order of
// HUX_MODULE_ENTRY_POINTS. Supported and Hulvane have the same signature, and swapping them would
// still compile.
const HUX_MODULE_ENTRY_POINTS kEntryPoints = {
    Supported,   SupportedFromVendorInfo,
    MacType,     Initialize,
    Branding,    BrandingFromVendorInfo,
    Active,      Validity,
    ScanVirtual, Information,
    Hulvane,
};

// ---- the stand-in family -------------------------------------------------------------------------

HUX_STATUS DefaultLink(BREV_ADAPTER_NODE*, HUX_LINK_SETTINGS* settings) {
    settings->Size = sizeof(HUX_LINK_SETTINGS);
    settings->AutoNegEnabled = TRUE;
    settings->AutoNegAdvertisedSpeedDuplex = 0x2F;
    return 0;
}
HUX_STATUS SpecificInit(BREV_ADAPTER_NODE* node, UINT32) {
    node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_MAC;
    return 0;
}
// Copies no more entries than the caller has room for but reports the full number: with room for
// 2, the list gets 3 and 5 and the count becomes 3.
HUX_STATUS SupportedTests(BREV_ADAPTER_NODE*, UINT32* count, UINT32* list) {
    const UINT32 tests[] = {3, 5, 12};
    const UINT32 n = std::min<UINT32>(*count, 3);
    std::memcpy(list, tests, n * sizeof(UINT32));
    *count = 3;
    return 0;
}

BOOLEAN FamilySupports(HUX_DEVICE_LOCATION* location) { return IsOurs(location, nullptr) ? TRUE : FALSE; }

// Joins the library's generic engines, which do the traffic work, with the few functions defined
// here for default link settings, initialisation, the test list and MAC loopback.
HUX_STATUS FamilyFill(BREV_ADAPTER_NODE* node) {
    BREV_DIAG_FUNCTION_TABLE& t = node->DiagFunctions;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncGetDefaultLinkSettings = DefaultLink;
    t.BrevFuncAdapterSpecificInit = SpecificInit;
    t.BrevFuncGetSupportedTests = SupportedTests;
    t.BrevFuncTestMacLoopback = TrafficMacLoopback;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncBlastTransmit = _BrevCustomBlastTransmit;
    return 0;
}

} // namespace

// ---- a function's frame path ----------------------------------------------------------------------

TrafficPort::TrafficPort(sim::SimHost& host, TrafficFunctionConfig c) : config(c), host_(host) {
    // The slots check a queue number against the configured counts and then index these vectors
    // directly, so their sizes must keep matching the configuration. At least one receive queue is
    // needed, since cable frames go to queue 0 and loopback takes a remainder by the count.
    rx.resize(config.rx_queues);
    loaded.resize(config.tx_queues);
    loaded_count.assign(config.tx_queues, 0);
}

bool TrafficPort::link() const { return InternalLoopback(loopback) || (cable != nullptr && cable->link_up()); }

HUX_STATUS TrafficPort::transmit(UINT32 queue, const UINT8* frame, UINT32 length) {
    // Each call takes a number, failing ones included. With a fault at 2, the third call fails,
    // and transmit_calls is then 3 but transmitted 2.
    const uint64_t index = transmit_calls++;
    if (const auto fault = transmit_failures.find(index); fault != transmit_failures.end())
        return fault->second;
    ++transmitted;
    // Only the first sent_kept frames are stored. Both lists grow together, so an index in one
    // names the same frame in the other.
    if (sent.size() < sent_kept) {
        sent.emplace_back(frame, frame + length);
        tx_queues_used.push_back(queue);
    }
    const std::span<const uint8_t> bytes(frame, length);
    // Loopback maps the transmit queue onto the receive queues: with 4 of them, queue 5 arrives on
    // queue 1. A frame sent with no link counts as lost, yet the sender still gets success.
    if (InternalLoopback(loopback))
        deliver(queue % config.rx_queues, bytes);
    else if (cable != nullptr && cable->link_up())
        cable->send(*this, bytes);
    else
        ++lost;
    return 0;
}

void TrafficPort::deliver(UINT32 queue, std::span<const uint8_t> frame) {
    // A frame shorter than six bytes has no full destination address, so it counts as neither own
    // nor broadcast and gets through only in promiscuous mode.
    const bool own = frame.size() >= 6 && std::memcmp(frame.data(), config.mac.data(), 6) == 0;
    const bool broadcast =
        frame.size() >= 6 && std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
    if (!config.promiscuous && !own && !broadcast) {
        ++dropped_filter;
        return;
    }
    std::deque<RxFrame>& ring = rx.at(queue);
    // A full ring drops the new frame and keeps the older ones in order.
    if (ring.size() >= config.ring_size) {
        ++dropped_full;
        return;
    }
    // Only accepted frames are numbered, so a receive_flags entry for 0 marks the first frame that
    // passes both the filter and the ring check.
    const uint64_t index = received++;
    UINT32 flags = 0;
    if (const auto marked = receive_flags.find(index); marked != receive_flags.end())
        flags = marked->second;
    ring.push_back(RxFrame{std::vector<UINT8>(frame.begin(), frame.end()), flags});
}

void TrafficPort::cable_receive(std::span<const uint8_t> frame) { deliver(0, frame); }

// ---- the machine -------------------------------------------------------------------------------------

TrafficAdapter::TrafficAdapter(sim::SimHost& host, sim::SimDriver& driver,
                               std::vector<TrafficFunctionConfig> functions) {
    // The maps outlive a machine, so a new one starts by emptying them; this would also cut off
    // any machine still in use.
    Ports().clear();
    Handles().clear();
    _BrevResetQueueRotationForTest();
    bus_ = std::make_unique<sim::PciBus>(host);
    bus_->add_function(sim::PciAddress::at(0, 0)).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
    for (UINT32 f = 0; f < functions.size(); ++f) {
        ports_.push_back(std::make_unique<TrafficPort>(host, functions[f]));
        // The raw pointer stays good while ports_ grows, because the vector moves the owning
        // pointers and not the ports.
        Ports()[f] = ports_.back().get();
        auto& function = bus_->add_function(sim::PciAddress::at(kBus, 0, static_cast<uint8_t>(f)));
        // Each function gets its own window directly after the one before: function 0 at
        // 0xFE400000, function 1 at 0xFE420000.
        function.identity(kVendor, kDevice, kVendor, 0x007A, functions[f].revision)
            .class_code(0x02, 0x00)
            .memory_bar32(0, 0xFE400000u + f * 0x20000u, 0x20000);
        // PCI scans commonly look past function 0 only when its header is marked multifunction.
        if (functions.size() > 1)
            function.multifunction();
    }
    nodes_.assign(functions.size(), nullptr);
    bus_->attach(driver);
    (void)_HuxInstallTestModule(kModule, &kEntryPoints);
    saved_family_ = Global_BrevDiagFamily6;
    Global_BrevDiagFamily6 = BREV_DIAG_FAMILY{FamilySupports, FamilyFill};
}

TrafficAdapter::~TrafficAdapter() {
    // The nodes are closed first, while the module, the family and the handle map are still in
    // place: a slot called during the release needs its port.
    CloseAll();
    Global_BrevDiagFamily6 = saved_family_;
    _HuxRemoveTestModules();
    Ports().clear();
    Handles().clear();
}

HUX_DEVICE_LOCATION TrafficAdapter::Location(UINT32 function) {
    HUX_DEVICE_LOCATION plain{};
    plain.Words[0] = sim::PciAddress::at(kBus, 0, static_cast<uint8_t>(function)).slot_word();
    HUX_DEVICE_LOCATION location{};
    (void)HuxGetDeviceLocationFromPciSlot(&plain, &location);
    return location;
}

// Opening an open function again returns the same node and ignores the new flags. A failed open
// returns null, and an unknown function number throws from at().
BREV_ADAPTER_NODE* TrafficAdapter::Open(UINT32 function, UINT32 flags) {
    if (nodes_.at(function) != nullptr)
        return nodes_[function];
    auto* node = static_cast<BREV_ADAPTER_NODE*>(HUX_ALLOC(sizeof(BREV_ADAPTER_NODE)));
    if (node == nullptr)
        return nullptr;
    HUX_DEVICE_LOCATION location = Location(function);
    if (BrevGenerateAdapterNode(&location, node) != 0 || BrevInitializeAdapter(flags, node) != 0) {
        (void)BrevReleaseAdapter(node);
        HUX_FREE(node);
        return nullptr;
    }
    // Only a fully opened node is stored, so CloseAll does not meet one that the failure path has
    // already freed.
    nodes_[function] = node;
    return node;
}

void TrafficAdapter::CloseAll() {
    // The loop variable is a reference so that the stored pointer itself is cleared. The function
    // can then be opened again, and a second CloseAll passes over it.
    for (BREV_ADAPTER_NODE*& node : nodes_) {
        if (node == nullptr)
            continue;
        (void)BrevReleaseAdapter(node);
        HUX_FREE(node);
        node = nullptr;
    }
}

// The ports keep a plain pointer to the cable, so it must outlive all sending, polling and link
// queries on them.
void TrafficAdapter::Connect(sim::Cable& cable, UINT32 first, UINT32 second) {
    cable.plug(port(first), port(second));
    port(first).cable = &cable;
    port(second).cable = &cable;
}

// Only the near port learns of the cable; the far end is known to the cable alone.
void TrafficAdapter::Connect(sim::Cable& cable, UINT32 function, sim::CableEnd& far_end) {
    cable.plug(port(function), far_end);
    port(function).cable = &cable;
}

// Unlike P, this answers null for an unknown or released handle and does not touch the port.
TrafficPort* TrafficAdapter::PortOf(HUX_ADAPTER_HANDLE handle) {
    const auto found = Handles().find(handle);
    return found != Handles().end() ? found->second : nullptr;
}

// Sets MAC loopback with settings of its own, ignoring those passed in, then runs the lock-step
// engine with the node's own address as destination. The loopback mode is still set when the test
// returns.
HUX_STATUS TrafficMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    (void)LinkSettings;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)HuxResetLink(Node->AdapterHandle, &settings, nullptr);
    return _BrevGenericTestTransmitAndReceiveLockStep(Node, Parameters, Node->PermanentNetAddress, DataLength, Data,
                                                      Stop);
}

} // namespace hux_test
