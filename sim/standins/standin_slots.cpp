// The stand-ins' common operation slots. Each finds its port by the
// handle and counts as one device access of the simulated host.
#include "core/device_i.h"
#include "standin.h"

namespace sim::standin {

// The table from adapter handle to port that the slots below work through. BindHandle enters a
// pair and Release removes it; a slot call is answered in between. The function-local static is
// built on first use and shared by all machines in the process. It holds bare pointers and owns
// neither side, so a port must outlive its entry.
std::map<HUX_ADAPTER_HANDLE, Port*>& Handles() {
    static std::map<HUX_ADAPTER_HANDLE, Port*> handles;
    return handles;
}

// Uses find, not the index operator, so an unknown handle gives NULL and leaves no empty entry
// behind. Unlike P, it counts no device access.
Port* PortOf(HUX_ADAPTER_HANDLE handle) {
    const auto found = Handles().find(handle);
    return found != Handles().end() ? found->second : nullptr;
}

namespace {

// The slots' way to their port. The handle must be bound: at() throws for one that was not entered
// or is already released. Each use counts an access, so a slot that needs the port more than once
// keeps the reference.
Port& P(HUX_ADAPTER_HANDLE handle) {
    Port& port = *Handles().at(handle);
    port.touch();
    return port;
}

HUX_STATUS ReadMac(HUX_ADAPTER_HANDLE h, UINT8* mac) {
    std::memcpy(mac, P(h).mac().data(), 6);
    return 0;
}
// Goes through PortOf, not P, so releasing an unbound handle, or releasing twice, still answers 0
// and counts no access. The port is looked up before the entry goes, since the entry is the way to
// it.
HUX_STATUS Release(HUX_ADAPTER_HANDLE h) {
    if (Port* port = PortOf(h))
        port->handle = nullptr;
    Handles().erase(h);
    return 0;
}
HUX_STATUS Reset(HUX_ADAPTER_HANDLE h) {
    Port& p = P(h);
    // The hook runs first and still sees the old stopped flag.
    p.on_reset(h);
    p.stopped = false;
    return 0;
}
HUX_STATUS Start(HUX_ADAPTER_HANDLE h) {
    Port& p = P(h);
    // A refused start returns before either flag changes, so a stopped port stays stopped in both
    // the port and the library's record.
    if (const HUX_STATUS status = p.on_start(); status != 0)
        return status;
    p.stopped = false;
    h->AdapterStopped = FALSE;
    return 0;
}
HUX_STATUS Stop(HUX_ADAPTER_HANDLE h) {
    Port& p = P(h);
    // Set before the hook, so on_stop sees a port that is already stopped.
    p.stopped = true;
    p.on_stop();
    h->AdapterStopped = TRUE;
    return 0;
}
HUX_STATUS TxUnit(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
    // Compares with TRUE, so a non-zero value other than TRUE turns the unit off.
    P(h).tx_unit = on == TRUE;
    return 0;
}
HUX_STATUS RxUnit(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
    P(h).rx_unit = on == TRUE;
    return 0;
}
// Touches the port for the access count and clears nothing, so a test's tallies survive the call.
HUX_STATUS ClearStatistics(HUX_ADAPTER_HANDLE h) {
    (void)P(h);
    return 0;
}

// ---- queues and rings -----------------------------------------------------------------------------

UINT32 TxQueues(HUX_ADAPTER_HANDLE h) { return P(h).tx_queue_count(); }
UINT32 RxQueues(HUX_ADAPTER_HANDLE h) { return P(h).rx_queue_count(); }
// A current-queue set: recorded, then taken when the queue exists.
HUX_STATUS SetQueue(std::vector<UINT32>& record, UINT32 count, UINT32& current, UINT32 q) {
    // Recorded before the range check, so refused values show up too. With a count of 4, queue 3
    // is recorded and taken; queue 4 is recorded and refused, and the current queue stays.
    record.push_back(q);
    if (q >= count)
        return HUX_INVALID_PARAMETER;
    current = q;
    return 0;
}
HUX_STATUS SetTxQueue(HUX_ADAPTER_HANDLE h, UINT32 q) {
    Port& p = P(h);
    return SetQueue(p.set_tx_queues, p.tx_queue_count(), p.current_tx, q);
}
HUX_STATUS SetRxQueue(HUX_ADAPTER_HANDLE h, UINT32 q) {
    Port& p = P(h);
    return SetQueue(p.set_rx_queues, p.rx_queue_count(), p.current_rx, q);
}
UINT32 CurrentTx(HUX_ADAPTER_HANDLE h) { return P(h).current_tx; }
UINT32 CurrentRx(HUX_ADAPTER_HANDLE h) { return P(h).current_rx; }
// A queue counts as enabled when it exists. With 2 transmit and 4 receive queues, queue 3 is
// enabled for receive but not for transmit.
BOOLEAN QueueEnabled(HUX_ADAPTER_HANDLE h, UINT32 q, BOOLEAN transmit) {
    Port& p = P(h);
    return q < (transmit == TRUE ? p.tx_queue_count() : p.rx_queue_count()) ? TRUE : FALSE;
}
HUX_STATUS TxAllocation(HUX_ADAPTER_HANDLE h, UINT32* amount) {
    *amount = P(h).ring_size();
    return 0;
}
// Reports the full ring size for whatever queue is asked, so sent frames take up no transmit
// resources.
HUX_STATUS TxCount(HUX_ADAPTER_HANDLE h, UINT32, UINT32* count) {
    *count = P(h).ring_size();
    return 0;
}
// The cable is polled before counting, so what the poll puts on the ring is in this answer. A
// queue out of range gives a count of 0 with status 0.
HUX_STATUS RxCount(HUX_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
    Port& p = P(h);
    // The far end may act while the library polls.
    if (p.cable != nullptr)
        p.cable->poll(p);
    *count = queue < p.rx_queue_count() ? static_cast<UINT32>(p.rx_pending(queue)) : 0;
    return 0;
}
// The mode is taken as given, with no check against the port's offloads().
HUX_STATUS SetOffload(HUX_ADAPTER_HANDLE h, HUX_OFFLOAD_CAPABILITIES mode) {
    Port& p = P(h);
    p.offload_mode = mode;
    p.offload_modes.push_back(mode);
    return 0;
}
HUX_MEDIA_TYPE Media(HUX_ADAPTER_HANDLE h) { return P(h).media(); }
BOOLEAN CheckMac(HUX_ADAPTER_HANDLE h, UINT8*, UINT32) {
    (void)P(h);
    return FALSE;
}

// ---- link -------------------------------------------------------------------------------------------

HUX_STATUS LinkState(HUX_ADAPTER_HANDLE h, HUX_LINK_STATE* state) {
    Port& p = P(h);
    state->LinkEstablished = p.link() ? TRUE : FALSE;
    // Follows the link flag set just above: one fixed value while up, 0 while down, whatever
    // link_capabilities says.
    state->LinkSpeedDuplex = state->LinkEstablished == TRUE ? 0x20 : 0;
    state->MediaPresent = TRUE;
    state->MediaType = p.media();
    state->LoopbackMode = p.loopback;
    return 0;
}
// Compares with the link seen by the previous call and then stores the new one, so asking uses up
// the change. last_link starts false: on a link that is up, the first call answers TRUE and the
// second FALSE. A drop and return between two calls goes unreported.
BOOLEAN LinkChanged(HUX_ADAPTER_HANDLE h) {
    Port& p = P(h);
    const bool now = p.link();
    const bool changed = now != p.last_link;
    p.last_link = now;
    return changed ? TRUE : FALSE;
}
HUX_STATUS ResetLink(HUX_ADAPTER_HANDLE h, HUX_LINK_SETTINGS* settings, HUX_LINK_STATE* state) {
    Port& p = P(h);
    // Without settings the earlier settings and loopback mode stay and nothing is recorded, but
    // the hook below still runs.
    if (settings != nullptr) {
        p.link_settings = *settings;
        p.link_resets.push_back(*settings);
        p.loopback = settings->LoopbackMode;
    }
    // Runs after the new loopback mode is in place and before the state is read, so the state
    // includes what the hook changed. Reading the state goes through P again and counts a second
    // access.
    p.on_link_reset();
    if (state != nullptr)
        (void)LinkState(h, state);
    return 0;
}
HUX_STATUS LinkSettings(HUX_ADAPTER_HANDLE h, HUX_LINK_SETTINGS* settings) {
    Port& p = P(h);
    *settings = p.link_settings;
    // Size and loopback mode are written over the copy, because before the first link reset the
    // stored settings are all zero.
    settings->Size = sizeof(HUX_LINK_SETTINGS);
    settings->LoopbackMode = p.loopback;
    return 0;
}
HUX_STATUS Capabilities(HUX_ADAPTER_HANDLE h, HUX_SPEED_DUPLEX* capabilities) {
    *capabilities = P(h).link_capabilities();
    return 0;
}

// ---- transmit ---------------------------------------------------------------------------------------

HUX_STATUS TransmitOnQueue(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags) {
    return P(h).send(queue, data, length, flags, nullptr);
}
// The unnamed argument is ignored and there is no separate wait: the status of send is passed
// straight back.
HUX_STATUS TransmitOnQueueAndConfirm(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32,
                                     UINT32* flags) {
    return P(h).send(queue, data, length, flags, nullptr);
}
HUX_STATUS TransmitWithDescriptorAndConfirm(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32,
                                            UINT32* flags, void* descriptor) {
    return P(h).send(queue, data, length, flags, descriptor);
}
HUX_STATUS TransmitWithDescriptor(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags,
                                  void* descriptor) {
    return P(h).send(queue, data, length, flags, descriptor);
}

} // namespace

// Packet size, MAC type and offloads are copied here once, so a later change to the port's
// configuration does not reach the record, while the slots read the port at each call.
void BindHandle(HUX_ADAPTER_STRUCTURE& adapter, Port& port) {
    Handles()[&adapter] = &port;
    port.handle = &adapter;
    adapter.HuxMacType = port.mac_type();
    adapter.MaxPacketSize = port.max_packet_size();
    adapter.OffloadInfo.SupportedOffload = port.offloads();
    adapter.AdapterStopped = TRUE;
    FillOperations(adapter);
}

void FillOperations(HUX_ADAPTER_STRUCTURE& adapter) {
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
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
    t.HuxFuncGetReceiveResourceCountOnQueue = RxCount;
    t.HuxFuncGetTransmitResourceCountOnQueue = TxCount;
}

} // namespace sim::standin
