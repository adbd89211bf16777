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

// Vendor and device go both to the bus identity and to the module's device check, so the two
// agree. kModule is the slot the constructor installs into and the one Initialize and MacType look
// the machine up in.
constexpr UINT16 kVendor = 0xFADE;
constexpr UINT16 kDevice = 0x7AFF;
constexpr UINT32 kModule = 9;
constexpr UINT8 kBus = 6;

// The handle must be bound to a TrafficPort, since the result is used at once. Counts one device
// access, as the common slots do.
TrafficPort& P(HUX_ADAPTER_HANDLE handle) {
    TrafficPort& port = *TrafficAdapter::PortOf(handle);
    port.touch();
    return port;
}

// ---- operation slots (beyond the stand-ins' common ones) ------------------------------------------

HUX_STATUS TransmitDescriptor(HUX_ADAPTER_HANDLE h, UINT32, void* descriptor) {
    const auto* bytes = static_cast<const UINT8*>(descriptor);
    // Records the descriptor and sends nothing. The caller must supply at least 16 readable bytes.
    P(h).descriptors.emplace_back(bytes, bytes + 16);
    return 0;
}

HUX_STATUS ReceiveOnQueue(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags) {
    TrafficPort& p = P(h);
    // Checked before indexing, as rx has one ring per configured receive queue. To the caller a
    // queue out of range looks like an empty ring.
    if (queue >= p.config.rx_queues)
        return HUX_RESOURCE_UNAVAILABLE;
    TrafficPort::RxFrame frame;
    return sim::standin::TakeFrame(p.rx[queue], data, length, flags, frame);
}
HUX_STATUS ReceiveWithDescriptor(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags,
                                 void* descriptor) {
    // The offered buffer size is noted first, because the receive overwrites *length; calls that
    // find no frame are noted too. PortOf is used here so that the access is counted once, in
    // ReceiveOnQueue.
    if (length != nullptr)
        TrafficAdapter::PortOf(h)->receive_lengths.push_back(*length);
    // A local copy, so the descriptor gets the flags even when the caller passes no flags pointer.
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
        // The length goes in low byte first: 1514 is 0x05EA, so d[8] gets 0xEA and d[9] gets 0x05.
        // With a data buffer this is the length after cutting to that buffer, not the frame's full
        // size.
        d[8] = static_cast<UINT8>(n);
        d[9] = static_cast<UINT8>(n >> 8);
        d[12] = static_cast<UINT8>(local_flags);
        d[13] = static_cast<UINT8>(local_flags >> 8);
        d[14] = static_cast<UINT8>(local_flags >> 16);
        d[15] = static_cast<UINT8>(local_flags >> 24);
    }
    return 0;
}
// Counts the call and keeps none of the arguments; deliver does not consult such a filter.
HUX_STATUS EthernetTypeFilter(HUX_ADAPTER_HANDLE h, UINT8, UINT8, UINT16, BOOLEAN) {
    ++P(h).type_filter_calls;
    return 0;
}

HUX_STATUS LoadPackets(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32, UINT32 packet_size, UINT32* count) {
    TrafficPort& p = P(h);
    if (queue >= p.config.tx_queues)
        return HUX_INVALID_PARAMETER;
    const auto* bytes = static_cast<const UINT8*>(data);
    // Keeps one packet, the first packet_size bytes of data, which TransmitPackets then repeats.
    p.loaded[queue].assign(bytes, bytes + packet_size);
    // Capped at the ring size and reported back: asking for 1000 with a ring of 512 loads 512.
    p.loaded_count[queue] = std::min(*count, p.config.ring_size);
    *count = p.loaded_count[queue];
    return 0;
}
HUX_STATUS TransmitPackets(HUX_ADAPTER_HANDLE h, UINT32 queue, void*, UINT32, UINT32, UINT32* count) {
    TrafficPort& p = P(h);
    // Calls are numbered from 0 before the fault lookup, so a failed call uses up its number too.
    const uint64_t call = p.transmit_packets_calls++;
    if (const auto fault = p.transmit_packets_failures.find(call); fault != p.transmit_packets_failures.end()) {
        *count = 0;
        return fault->second;
    }
    // The queue test must come before loaded_count is indexed.
    if (p.never_sends || queue >= p.config.tx_queues || p.loaded_count[queue] == 0) {
        *count = 0;
        return HUX_RESOURCE_UNAVAILABLE;
    }
    // The load is not used up. With 64 loaded, a request for 100 sends 64, and the next call can
    // send the same 64 again. Each frame goes through transmit and takes its own number there.
    const UINT32 n = std::min(*count, p.loaded_count[queue]);
    for (UINT32 i = 0; i < n; ++i)
        (void)p.transmit(queue, p.loaded[queue].data(), static_cast<UINT32>(p.loaded[queue].size()));
    *count = n;
    return 0;
}

HUX_STATUS Initialize(HUX_DEVICE_LOCATION location, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32) {
    sim::standin::Machine* machine = sim::standin::Machine::InSlot(kModule);
    sim::standin::Port* port = machine != nullptr ? machine->PortAt(&location) : nullptr;
    // Returns before the record is touched, so a device that is not ours leaves it unchanged.
    if (port == nullptr)
        return sim::standin::kNotOurs;
    // The caller provides the record; *handle must already point to it. The slots below go in
    // after BindHandle, which fills the common ones, and the record is marked initialised last.
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    sim::standin::BindHandle(*adapter, *port); // the common slots
    HUX_NDI_FUNCTION_TABLE& t = adapter->NdiFunctions;
    t.HuxFuncTransmitDescriptorOnQueue = TransmitDescriptor;
    t.HuxFuncReceiveDataOnQueue = ReceiveOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = ReceiveWithDescriptor;
    t.HuxFuncLoadPackets = LoadPackets;
    t.HuxFuncTransmitPackets = TransmitPackets;
    t.HuxFuncEnableEth2FilterRx = EthernetTypeFilter;
    adapter->AdapterInitialized = TRUE;
    return 0;
}

HUX_STATUS MacType(HUX_DEVICE_LOCATION* location, HUX_MAC_TYPE* type) {
    *type = sim::standin::Machine::MacTypeIn(kModule, location, 0x90001u);
    return 0;
}

using Identity = sim::standin::ModuleIdentity<kVendor, kDevice, kModule>;
// Kept at namespace scope because install is given its address, which has to stay valid while the
// module is installed.
const HUX_MODULE_ENTRY_POINTS kEntryPoints = Identity::EntryPoints(MacType, Initialize);

// ---- the stand-in family -------------------------------------------------------------------------

HUX_STATUS SpecificInit(BREV_ADAPTER_NODE* node, UINT32) {
    node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_MAC;
    return 0;
}
HUX_STATUS SupportedTests(BREV_ADAPTER_NODE*, UINT32* count, UINT32* list) {
    const UINT32 tests[] = {3, 5, 12};
    // The 3 is the length of the array above and must change with it.
    return sim::standin::AnswerTestList(tests, 3, count, list);
}

// Apart from the link settings, the initialisation, the test list and the MAC loopback, the
// entries are the library's own engines, so tests run the real engine code against the simulated
// port.
HUX_STATUS FamilyFill(BREV_ADAPTER_NODE* node) {
    BREV_DIAG_FUNCTION_TABLE& t = node->DiagFunctions;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncGetDefaultLinkSettings = sim::standin::DefaultLinkSettings;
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

TrafficPort::TrafficPort(sim::SimHost& host, TrafficFunctionConfig c) : ConfiguredPort(host, c) {
    // Hands the base a pointer to this port's own counter, so the port must stay at its address.
    // The per-queue vectors are sized here once; the queue counts in config must not grow
    // afterwards.
    counts_accesses_in(accesses);
    rx.resize(config.rx_queues);
    loaded.resize(config.tx_queues);
    loaded_count.assign(config.tx_queues, 0);
}

HUX_STATUS TrafficPort::send(UINT32 queue, void* data, UINT32 length, const UINT32* flags, const void*) {
    // Noted before the checks, so refused sends are in the list as well; a missing flags pointer
    // is noted as 0.
    if (sent_flags.size() < sent_kept)
        sent_flags.push_back(flags != nullptr ? *flags : 0);
    if (queue >= config.tx_queues || data == nullptr)
        return HUX_INVALID_PARAMETER;
    // Leaves before transmit, so such a call uses no transmit number.
    if (never_sends)
        return HUX_RESOURCE_UNAVAILABLE;
    return transmit(queue, static_cast<const UINT8*>(data), length);
}

HUX_STATUS TrafficPort::transmit(UINT32 queue, const UINT8* frame, UINT32 length) {
    // Attempts are numbered from 0 across all queues, failed ones included: a fault under key 2
    // hits the third. A failed attempt is neither counted as transmitted nor kept.
    const uint64_t index = transmit_calls++;
    if (const auto fault = transmit_failures.find(index); fault != transmit_failures.end())
        return fault->second;
    ++transmitted;
    // The cap bounds memory in long runs while transmitted goes on counting. Both lists grow
    // together, so one index gives a frame and its queue.
    if (sent.size() < sent_kept) {
        sent.emplace_back(frame, frame + length);
        tx_queues_used.push_back(queue);
    }
    const std::span<const uint8_t> bytes(frame, length);
    // A looped-back frame lands on the transmit queue modulo the receive queues: queue 5 with 4
    // receive queues arrives on queue 1. That needs at least one receive queue. A lost frame is
    // counted, yet the send still answers 0.
    const sim::standin::Route route = this->route(bytes);
    if (route == sim::standin::Route::Loopback)
        deliver(queue % config.rx_queues, bytes);
    else if (route == sim::standin::Route::Lost)
        ++lost;
    return 0;
}

void TrafficPort::deliver(UINT32 queue, std::span<const uint8_t> frame) {
    // Its own address and broadcasts only, unless promiscuous.
    if (!config.promiscuous && !addressed_to_us(frame, false)) {
        ++dropped_filter;
        return;
    }
    std::deque<RxFrame>& ring = rx.at(queue);
    // A full ring drops the new frame and keeps the waiting ones. The address filter comes first,
    // so foreign frames do not count as dropped_full.
    if (ring.size() >= config.ring_size) {
        ++dropped_full;
        return;
    }
    // Numbers accepted frames only, across all queues, so the keys of receive_flags skip dropped
    // frames.
    const uint64_t index = received++;
    UINT32 flags = 0;
    if (const auto marked = receive_flags.find(index); marked != receive_flags.end())
        flags = marked->second;
    // The bytes are copied because the span refers to the sender's buffer.
    ring.push_back(RxFrame{std::vector<UINT8>(frame.begin(), frame.end()), flags});
}

// Frames from the cable go to queue 0; there is no spreading over receive queues.
void TrafficPort::cable_receive(std::span<const uint8_t> frame) { deliver(0, frame); }

// ---- the machine -------------------------------------------------------------------------------------

TrafficAdapter::TrafficAdapter(sim::SimHost& host, sim::SimDriver& driver, std::vector<TrafficFunctionConfig> functions)
    : Machine(host, sim::standin::FunctionIdentity{kVendor, kDevice, 0x007A, kBus, 0xFE400000u}) {
    _BrevResetQueueRotationForTest();
    for (UINT32 f = 0; f < functions.size(); ++f) {
        // This class owns the ports and the base holds bare pointers. The unique_ptr keeps a port
        // in place when the vector grows. The index is also the function number on the bus.
        ports_.push_back(std::make_unique<TrafficPort>(host, functions[f]));
        add_function(f, functions[f].revision, functions.size() > 1, ports_.back().get());
    }
    install(driver, kModule, &kEntryPoints, &Global_BrevDiagFamily6, BREV_DIAG_FAMILY{Identity::Supported, FamilyFill});
}

// Must run here: the ports are members of this class and are gone by the time the base destructor
// runs, which would otherwise do the shutdown with pointers to them.
TrafficAdapter::~TrafficAdapter() { shut_down(); }

HUX_DEVICE_LOCATION TrafficAdapter::Location(UINT32 function) { return LocationOn(kBus, function); }

TrafficPort* TrafficAdapter::PortOf(HUX_ADAPTER_HANDLE handle) {
    return dynamic_cast<TrafficPort*>(sim::standin::PortOf(handle));
}

HUX_STATUS TrafficMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // The link reset starts from empty settings, not the caller's.
    (void)LinkSettings;
    return sim::standin::LoopbackThenLockStep(Node, Parameters, nullptr, HUX_LOOPBACK_MODE_MAC, DataLength, Data, Stop);
}

} // namespace hux_test
