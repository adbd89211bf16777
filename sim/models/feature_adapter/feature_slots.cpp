// The feature stand-in's base operation slots: start and stop, queues and
// rings, transmit and receive with flags and descriptor words, link,
// offload mode, descriptor types and the FIFO; and its module entry points.
// Every slot counts as one device access of the simulated host.
#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "core/huxmodules.h"
#include "feature_adapter.h"
#include "os/hwbus_i.h"

namespace sim::feature {
namespace {

// Slots reach their port through here so that the access is counted; those that need nothing from
// the port still call it and discard the result. An unregistered handle throws.
FeaturePort& P(HUX_ADAPTER_HANDLE handle) {
    FeaturePort& port = *Handles().at(handle);
    port.touch();
    return port;
}

HUX_STATUS ReadMac(HUX_ADAPTER_HANDLE h, UINT8* mac) {
    std::memcpy(mac, P(h).config.mac.data(), 6);
    return 0;
}
// Looks the port up without P, so releasing a handle that is already gone changes nothing and
// still reports success.
HUX_STATUS Release(HUX_ADAPTER_HANDLE h) {
    if (FeaturePort* port = FeatureAdapter::PortOf(h))
        port->handle = nullptr;
    Handles().erase(h);
    return 0;
}
// Leaves the adapter running. The stopped state is held twice, in the port and in the library's
// structure, and both copies have to change together here, in Start and in Stop.
HUX_STATUS Reset(HUX_ADAPTER_HANDLE h) {
    FeaturePort& p = P(h);
    p.reset();
    p.stopped = false;
    h->AdapterStopped = FALSE;
    return 0;
}
HUX_STATUS Start(HUX_ADAPTER_HANDLE h) {
    FeaturePort& p = P(h);
    // The injected failure returns before any state changes, so an adapter that was stopped stays
    // stopped.
    if (p.faults.start_fails)
        return 0xC86A2003u;
    p.stopped = false;
    h->AdapterStopped = FALSE;
    return 0;
}
// Also switches both units off. Start does not switch them on again; that takes TxUnit and RxUnit.
// Frames already in the rings stay there.
HUX_STATUS Stop(HUX_ADAPTER_HANDLE h) {
    FeaturePort& p = P(h);
    p.stopped = true;
    p.tx_unit = false;
    p.rx_unit = false;
    h->AdapterStopped = TRUE;
    return 0;
}
// Only the exact value TRUE switches the unit on; another nonzero value switches it off.
HUX_STATUS TxUnit(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
    P(h).tx_unit = on == TRUE;
    return 0;
}
HUX_STATUS RxUnit(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
    P(h).rx_unit = on == TRUE;
    return 0;
}
// Succeeds without clearing anything, so the port's counters keep running totals for the tests
// that read them.
HUX_STATUS ClearStatistics(HUX_ADAPTER_HANDLE h) {
    (void)P(h);
    return 0;
}
// Serves as both the transmit and the receive queue count, because a port has one number for both
// directions.
UINT32 QueueCount(HUX_ADAPTER_HANDLE h) { return P(h).config.queues; }
// An out-of-range queue is refused and the earlier selection stays. The selection is only
// remembered here: the transmit slots take their queue as an argument.
HUX_STATUS SetTxQueue(HUX_ADAPTER_HANDLE h, UINT32 q) {
    FeaturePort& p = P(h);
    if (q >= p.config.queues)
        return HUX_INVALID_PARAMETER;
    p.current_tx = q;
    return 0;
}
HUX_STATUS SetRxQueue(HUX_ADAPTER_HANDLE h, UINT32 q) {
    FeaturePort& p = P(h);
    if (q >= p.config.queues)
        return HUX_INVALID_PARAMETER;
    p.current_rx = q;
    return 0;
}
UINT32 CurrentTx(HUX_ADAPTER_HANDLE h) { return P(h).current_tx; }
UINT32 CurrentRx(HUX_ADAPTER_HANDLE h) { return P(h).current_rx; }
// Enabled means no more than that the queue exists; the last argument is ignored.
BOOLEAN QueueEnabled(HUX_ADAPTER_HANDLE h, UINT32 q, BOOLEAN) { return q < P(h).config.queues ? TRUE : FALSE; }
// Reports the ring size of the configuration, which is the same for each queue.
HUX_STATUS TxAllocation(HUX_ADAPTER_HANDLE h, UINT32* amount) {
    *amount = P(h).config.ring_size;
    return 0;
}
// The history gets an entry per call, repeats included. A port reset zeroes the current mode but
// leaves the history.
HUX_STATUS SetOffload(HUX_ADAPTER_HANDLE h, HUX_OFFLOAD_CAPABILITIES mode) {
    FeaturePort& p = P(h);
    p.offload_mode = mode;
    p.offload_modes.push_back(mode);
    return 0;
}
HUX_STATUS SetRxDescriptorType(HUX_ADAPTER_HANDLE h, HUX_DESCRIPTOR_TYPE type) {
    P(h).rx_descriptor_type = type;
    return 0;
}
HUX_STATUS SetTxDescriptorType(HUX_ADAPTER_HANDLE h, HUX_DESCRIPTOR_TYPE type) {
    P(h).tx_descriptor_type = type;
    return 0;
}
HUX_DESCRIPTOR_TYPE GetRxDescriptorType(HUX_ADAPTER_HANDLE h) { return P(h).rx_descriptor_type; }
HUX_DESCRIPTOR_TYPE GetTxDescriptorType(HUX_ADAPTER_HANDLE h) { return P(h).tx_descriptor_type; }
HUX_MEDIA_TYPE Media(HUX_ADAPTER_HANDLE h) { return P(h).config.media; }
// Answers FALSE for any address and queue.
BOOLEAN CheckMac(HUX_ADAPTER_HANDLE h, UINT8*, UINT32) {
    (void)P(h);
    return FALSE;
}

// ---- link ------------------------------------------------------------------------------------------

HUX_STATUS LinkState(HUX_ADAPTER_HANDLE h, HUX_LINK_STATE* state) {
    FeaturePort& p = P(h);
    // The link is evaluated once and the speed derived from that answer, so the two fields cannot
    // disagree even if the script moves on. Media counts as present without a cable too.
    state->LinkEstablished = p.link() ? TRUE : FALSE;
    state->LinkSpeedDuplex = state->LinkEstablished == TRUE ? 0x20 : 0;
    state->MediaPresent = TRUE;
    state->MediaType = p.config.media;
    state->LoopbackMode = p.loopback;
    return 0;
}
// Compares with the state seen by the previous call and then stores the new one, so one change is
// reported once. A link that drops and returns between two calls goes unnoticed. LinkState does
// not update the remembered value.
BOOLEAN LinkChanged(HUX_ADAPTER_HANDLE h) {
    FeaturePort& p = P(h);
    const bool now = p.link();
    const bool changed = now != p.last_link;
    p.last_link = now;
    return changed ? TRUE : FALSE;
}
// Null settings keep the previous settings and loopback mode, but the link script still starts
// over.
HUX_STATUS ResetLink(HUX_ADAPTER_HANDLE h, HUX_LINK_SETTINGS* settings, HUX_LINK_STATE* state) {
    FeaturePort& p = P(h);
    if (settings != nullptr) {
        p.link_settings = *settings;
        p.link_resets.push_back(*settings);
        // This also redirects traffic: from here on transmit and link() follow the new loopback
        // mode.
        p.loopback = settings->LoopbackMode;
    }
    // Restarted before the state is read, so the caller gets the link as it is at script time
    // zero. If the first step is up at 1000 ns, the link reads down here and comes up 1000 ns
    // later.
    p.restart_link_script();
    if (state != nullptr)
        (void)LinkState(h, state);
    return 0;
}
HUX_STATUS LinkSettings(HUX_ADAPTER_HANDLE h, HUX_LINK_SETTINGS* settings) {
    FeaturePort& p = P(h);
    *settings = p.link_settings;
    // The size and the loopback mode are filled in afterwards, since the stored settings may never
    // have been set by a ResetLink call.
    settings->Size = sizeof(HUX_LINK_SETTINGS);
    settings->LoopbackMode = p.loopback;
    return 0;
}
HUX_STATUS Capabilities(HUX_ADAPTER_HANDLE h, HUX_SPEED_DUPLEX* capabilities) {
    *capabilities = P(h).config.link_capabilities;
    return 0;
}

// ---- transmit --------------------------------------------------------------------------------------

HUX_STATUS Send(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, const UINT32* flags,
                const void* descriptor) {
    // The four transmit slots end here. The queue comes from the argument, not from SetTxQueue,
    // and the stopped and transmit-unit flags are not consulted.
    FeaturePort& p = P(h);
    if (queue >= p.config.queues || data == nullptr)
        return HUX_INVALID_PARAMETER;
    TxFrame frame;
    const auto* bytes = static_cast<const UINT8*>(data);
    // The bytes are copied, so the caller may reuse its buffer as soon as the call returns.
    frame.bytes.assign(bytes, bytes + length);
    frame.queue = queue;
    frame.flags = flags != nullptr ? *flags : 0;
    // The caller's descriptor must be as long as the frame's descriptor array. The flag lets a
    // feature tell an absent descriptor from one that is all zero.
    if (descriptor != nullptr) {
        frame.has_descriptor = true;
        std::memcpy(frame.descriptor.data(), descriptor, frame.descriptor.size());
    }
    return p.transmit(std::move(frame));
}
HUX_STATUS TransmitOnQueue(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags) {
    return Send(h, queue, data, length, flags, nullptr);
}
// The frame has already been passed on when transmit returns, so there is nothing to wait for and
// the unnamed argument is ignored.
HUX_STATUS TransmitOnQueueAndConfirm(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32,
                                     UINT32* flags) {
    return Send(h, queue, data, length, flags, nullptr);
}
HUX_STATUS TransmitWithDescriptorAndConfirm(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32,
                                            UINT32* flags, void* descriptor) {
    return Send(h, queue, data, length, flags, descriptor);
}
HUX_STATUS TransmitWithDescriptor(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags,
                                  void* descriptor) {
    return Send(h, queue, data, length, flags, descriptor);
}
// Reports a full ring of free entries, since transmit finishes within the call and keeps none
// occupied.
HUX_STATUS TxCount(HUX_ADAPTER_HANDLE h, UINT32, UINT32* count) {
    *count = P(h).config.ring_size;
    return 0;
}

// ---- receive ---------------------------------------------------------------------------------------

HUX_STATUS Take(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags, void* descriptor) {
    FeaturePort& p = P(h);
    // A queue that does not exist gives the same answer as an empty one.
    if (queue >= p.config.queues || p.rx[queue].empty())
        return HUX_RESOURCE_UNAVAILABLE;
    // The frame leaves the ring before any output pointer is looked at, so a call with null
    // pointers still consumes it.
    RxFrame frame = std::move(p.rx[queue].front());
    p.rx[queue].pop_front();
    // Without a buffer the frame is taken and dropped.
    if (data != nullptr && length != nullptr) {
        // On entry the length is the buffer's size, on return the bytes copied. A 1514-byte frame
        // read into 64 bytes yields 64, and the rest is gone because the frame has already left
        // the ring.
        const UINT32 n = std::min<UINT32>(*length, static_cast<UINT32>(frame.bytes.size()));
        std::memcpy(data, frame.bytes.data(), n);
        *length = n;
    }
    if (flags != nullptr)
        *flags = frame.flags;
    // The 16 bytes are the four 32-bit descriptor words that deliver or a feature filled in.
    if (descriptor != nullptr)
        std::memcpy(descriptor, frame.words.data(), 16);
    return 0;
}
HUX_STATUS ReceiveOnQueue(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags) {
    return Take(h, queue, data, length, flags, nullptr);
}
HUX_STATUS ReceiveWithDescriptor(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags,
                                 void* descriptor) {
    return Take(h, queue, data, length, flags, descriptor);
}
// The cable is polled before counting, so a frame the far end sends in response is already
// included. A bad queue gives a count of 0, not an error.
HUX_STATUS RxCount(HUX_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
    FeaturePort& p = P(h);
    // The far end may act while the library polls.
    if (p.cable != nullptr)
        p.cable->poll(p);
    *count = queue < p.config.queues ? static_cast<UINT32>(p.rx[queue].size()) : 0;
    return 0;
}

// Throws away the frames waiting in this one ring; the other queues keep theirs.
HUX_STATUS ReleaseQueue(HUX_ADAPTER_HANDLE h, UINT32 queue) {
    FeaturePort& p = P(h);
    if (queue >= p.config.queues)
        return HUX_INVALID_PARAMETER;
    p.rx[queue].clear();
    return 0;
}
// Does no more than empty the ring; QueueEnabled still answers TRUE for the queue.
HUX_STATUS DisableQueue(HUX_ADAPTER_HANDLE h, UINT32 queue) { return ReleaseQueue(h, queue); }
// The transmit context the frame builder keeps: the adapter takes it as a
// context descriptor.
HUX_STATUS UpdateContext(HUX_ADAPTER_HANDLE h, HUX_PACKET_CONTEXT_INFO* context) {
    (void)P(h);
    if (context == nullptr)
        return HUX_INVALID_PARAMETER;
    // Stored by value in the library's structure, so the caller's context need not outlive the
    // call.
    h->PacketContextInfo = *context;
    return 0;
}

// ---- FIFO ------------------------------------------------------------------------------------------

UINT32 FifoSize(HUX_ADAPTER_HANDLE h) { return P(h).config.fifo_dwords * 4; }
// The index counts dwords while FifoSize reports bytes: 1024 dwords make 4096 bytes, and the last
// valid index is 1023.
HUX_STATUS ReadFifo(HUX_ADAPTER_HANDLE h, UINT32 dword, UINT32* value) {
    FeaturePort& p = P(h);
    if (dword >= p.fifo.size())
        return HUX_INVALID_PARAMETER;
    UINT32 v = p.fifo[dword];
    // Stuck bits are merged into the answer only, so the stored dword stays intact, and they can
    // stick at 1 but not at 0. With 0x4 stuck, a dword written as 0 reads back as 0x4.
    if (const auto stuck = p.faults.fifo_stuck_bits.find(dword); stuck != p.faults.fifo_stuck_bits.end())
        v |= stuck->second;
    *value = v;
    return 0;
}
HUX_STATUS WriteFifo(HUX_ADAPTER_HANDLE h, UINT32 dword, UINT32 value) {
    FeaturePort& p = P(h);
    if (dword >= p.fifo.size())
        return HUX_INVALID_PARAMETER;
    p.fifo[dword] = value;
    return 0;
}

// ---- module entry points -----------------------------------------------------------------------------

BOOLEAN Supported(HUX_DEVICE_LOCATION* location) { return IsOurs(location, nullptr); }
// Compares vendor and device only; a null pointer is simply not supported.
BOOLEAN SupportedFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info) {
    return info != nullptr && info->Vendor == kVendor && info->Device == kDevice ? TRUE : FALSE;
}
// A location that is none of the ports gets the type 0x80001 and the call still returns 0, so the
// caller has to look at the type rather than the status.
HUX_STATUS MacType(HUX_DEVICE_LOCATION* location, HUX_MAC_TYPE* type) {
    UINT32 function = 0;
    FeatureAdapter* adapter = CurrentAdapter();
    *type = IsOurs(location, &function) == TRUE && adapter != nullptr && function < adapter->functions()
                ? adapter->port(function).config.mac_type
                : 0x80001u;
    return 0;
}
// Fails without writing to the buffer or its length.
HUX_STATUS Branding(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
HUX_STATUS BrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) { return 0xC86A201Fu; }
BOOLEAN Active() { return TRUE; }
UINT32 Validity() { return Global_DeviceValidityTable[kModule]; }
// Reports success without writing the count, so the caller's initial value stands.
HUX_STATUS ScanVirtual(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS Information(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
BOOLEAN Hulvane(HUX_DEVICE_LOCATION*) { return FALSE; }

} // namespace

// Filled by position, so the order must match the structure's declaration. Supported and Hulvane
// have the same signature, and swapping them would compile without a warning.
const HUX_MODULE_ENTRY_POINTS kEntryPoints = {
    Supported,   SupportedFromVendorInfo,
    MacType,     InitializeAdapter,
    Branding,    BrandingFromVendorInfo,
    Active,      Validity,
    ScanVirtual, Information,
    Hulvane,
};

// Accepts both forms of location, the library's own and a plain PCI slot, and looks up the IDs in
// the way that suits each. A lookup that fails counts as not ours.
BOOLEAN IsOurs(HUX_DEVICE_LOCATION* location, UINT32* function) {
    if (location == nullptr)
        return FALSE;
    UINT16 vendor = 0, device = 0;
    if (HuxIsDeviceLocationAHuxDeviceLocation(location)) {
        HUX_DEVICE record{};
        if (HuxGetDeviceInformation(location, &record) != 0)
            return FALSE;
        vendor = record.VendorId;
        device = record.DeviceId;
    } else {
        // The vendor and device IDs are the first two fields of PCI configuration space, so a
        // short read is enough.
        PCI_DEVICE image{};
        if (HuxGetPciDeviceInformation(*location, &image, 16) != 0)
            return FALSE;
        vendor = image.VendorId;
        device = image.DeviceId;
    }
    // Written before the IDs are compared, so the number means something only when the result is
    // TRUE; MacType and InitializeAdapter test that first.
    if (function != nullptr)
        *function = location->Pci.Function;
    return vendor == kVendor && device == kDevice ? TRUE : FALSE;
}

// Sets only the entries named here and leaves the others as they were. It has to run before the
// features fill theirs, or it would overwrite their replacements.
void FillBaseOperations(HUX_ADAPTER_STRUCTURE& adapter) {
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
    t.HuxFuncReadAdapterMacAddress = ReadMac;
    t.HuxFuncReleaseAdapter = Release;
    t.HuxFuncResetAdapter = Reset;
    t.HuxFuncStartAdapter = Start;
    t.HuxFuncStopAdapter = Stop;
    t.HuxFuncSetTransmitUnit = TxUnit;
    t.HuxFuncSetReceiveUnit = RxUnit;
    t.HuxFuncClearAdapterStatistics = ClearStatistics;
    t.HuxFuncGetTxQueueCount = QueueCount;
    t.HuxFuncGetRxQueueCount = QueueCount;
    t.HuxFuncSetCurrentTxQueue = SetTxQueue;
    t.HuxFuncSetCurrentRxQueue = SetRxQueue;
    t.HuxFuncGetCurrentTxQueue = CurrentTx;
    t.HuxFuncGetCurrentRxQueue = CurrentRx;
    t.HuxFuncIsQueueEnabled = QueueEnabled;
    t.HuxFuncGetTxResourceAllocation = TxAllocation;
    t.HuxFuncSetOffloadMode = SetOffload;
    t.HuxFuncSetRxDescriptorType = SetRxDescriptorType;
    t.HuxFuncSetTxDescriptorType = SetTxDescriptorType;
    t.HuxFuncGetRxDescriptorType = GetRxDescriptorType;
    t.HuxFuncGetTxDescriptorType = GetTxDescriptorType;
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
    t.HuxFuncReceiveDataOnQueue = ReceiveOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = ReceiveWithDescriptor;
    t.HuxFuncGetReceiveResourceCountOnQueue = RxCount;
    t.HuxFuncGetTransmitResourceCountOnQueue = TxCount;
    t.HuxFuncReleaseReceiveResourcesPerQueue = ReleaseQueue;
    t.HuxFuncDisableRxQueue = DisableQueue;
    t.HuxFuncUpdatePacketContextInfo = UpdateContext;
    t.HuxFuncGetFifoSize = FifoSize;
    t.HuxFuncReadFifo32 = ReadFifo;
    t.HuxFuncWriteFifo32 = WriteFifo;
}

// The caller passes a handle that already points to an allocated structure; this fills it in and
// ties it to a port. With no current adapter, a foreign device or a function number beyond the
// ports, it fails and leaves the structure alone.
HUX_STATUS InitializeAdapter(HUX_DEVICE_LOCATION location, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32) {
    UINT32 function = 0;
    FeatureAdapter* machine = CurrentAdapter();
    if (machine == nullptr || IsOurs(&location, &function) != TRUE || function >= machine->functions())
        return 0xC86A201Fu;
    FeaturePort& port = machine->port(function);
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    // The slots find their port through this entry, so it must exist before any of them is called.
    Handles()[adapter] = &port;
    port.handle = adapter;
    adapter->HuxMacType = port.config.mac_type;
    adapter->MaxPacketSize = port.config.max_packet_size;
    adapter->OffloadInfo.SupportedOffload = port.config.offloads;
    // The adapter begins stopped; Start or Reset changes that.
    adapter->AdapterStopped = TRUE;
    FillBaseOperations(*adapter);
    // Features come after the base slots so that they can replace them; where two fill the same
    // slot, the later one wins.
    for (auto& f : port.features)
        f->fill_operations(*adapter);
    adapter->AdapterInitialized = TRUE;
    return 0;
}

} // namespace sim::feature
