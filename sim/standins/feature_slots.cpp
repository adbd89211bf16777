// The feature stand-in's own operation slots on top of the stand-ins'
// common ones: receive with flags and descriptor words, releasing and
// disabling receive queues, descriptor types, the packet context and the
// FIFO; and its module entry points. Every slot counts as one device access
// of the simulated host.
#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "core/huxmodules.h"
#include "feature_adapter.h"
#include "os/hwbus_i.h"

namespace sim::feature {
namespace {

// Turns a handle into its port and counts one device access, so each slot should come through here
// exactly once, even when it needs nothing from the port. The result of PortOf is dereferenced
// unchecked, so the handle must belong to a port.
FeaturePort& P(HUX_ADAPTER_HANDLE handle) {
    FeaturePort& port = *FeatureAdapter::PortOf(handle);
    port.touch();
    return port;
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

// ---- receive ---------------------------------------------------------------------------------------

HUX_STATUS Take(HUX_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags, void* descriptor) {
    FeaturePort& p = P(h);
    // A queue past the configured count is reported as an unavailable resource here, while
    // ReleaseQueue calls the same condition an invalid parameter.
    if (queue >= p.config.queues)
        return HUX_RESOURCE_UNAVAILABLE;
    RxFrame frame;
    // Any nonzero status goes straight back to the caller, and the descriptor buffer is then left
    // untouched.
    if (const HUX_STATUS status = sim::standin::TakeFrame(p.rx[queue], data, length, flags, frame); status != 0)
        return status;
    // The caller's buffer must hold 16 bytes, the four 32-bit descriptor words. ReceiveOnQueue
    // passes null to leave this copy out.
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
HUX_STATUS ReleaseQueue(HUX_ADAPTER_HANDLE h, UINT32 queue) {
    FeaturePort& p = P(h);
    if (queue >= p.config.queues)
        return HUX_INVALID_PARAMETER;
    // Waiting frames are discarded but the ring itself stays in place, so the queue number remains
    // valid.
    p.rx[queue].clear();
    return 0;
}
// Delegates without calling P itself, which keeps the slot at one counted access.
HUX_STATUS DisableQueue(HUX_ADAPTER_HANDLE h, UINT32 queue) { return ReleaseQueue(h, queue); }
// The transmit context the frame builder keeps: the adapter takes it as a
// context descriptor.
HUX_STATUS UpdateContext(HUX_ADAPTER_HANDLE h, HUX_PACKET_CONTEXT_INFO* context) {
    (void)P(h);
    if (context == nullptr)
        return HUX_INVALID_PARAMETER;
    // The structure is assigned into the adapter record, so later changes to the caller's own
    // fields need another call to take effect.
    h->PacketContextInfo = *context;
    return 0;
}

// ---- FIFO ------------------------------------------------------------------------------------------

UINT32 FifoSize(HUX_ADAPTER_HANDLE h) { return P(h).config.fifo_dwords * 4; }
HUX_STATUS ReadFifo(HUX_ADAPTER_HANDLE h, UINT32 dword, UINT32* value) {
    FeaturePort& p = P(h);
    if (dword >= p.fifo.size())
        return HUX_INVALID_PARAMETER;
    UINT32 v = p.fifo[dword];
    // Stuck bits are ORed in on reading only, so the stored word keeps what was written. With
    // stuck bits 0x10, a written 0x01 reads back as 0x11.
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

HUX_STATUS MacType(HUX_DEVICE_LOCATION* location, HUX_MAC_TYPE* type) {
    *type = sim::standin::Machine::MacTypeIn(kModule, location, 0x80001u);
    return 0;
}

} // namespace

const HUX_MODULE_ENTRY_POINTS kEntryPoints =
    sim::standin::ModuleIdentity<kVendor, kDevice, kModule>::EntryPoints(MacType, InitializeAdapter);

BOOLEAN IsOurs(HUX_DEVICE_LOCATION* location, UINT32* function) {
    return sim::standin::IsOurs(location, kVendor, kDevice, function);
}

// The feature stand-in's own slots on top of the common ones.
void FillBaseOperations(HUX_ADAPTER_STRUCTURE& adapter) {
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
    t.HuxFuncSetRxDescriptorType = SetRxDescriptorType;
    t.HuxFuncSetTxDescriptorType = SetTxDescriptorType;
    t.HuxFuncGetRxDescriptorType = GetRxDescriptorType;
    t.HuxFuncGetTxDescriptorType = GetTxDescriptorType;
    t.HuxFuncReceiveDataOnQueue = ReceiveOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = ReceiveWithDescriptor;
    // This slot and the next are replaced when a SteeringFeature is on the port, because features
    // fill the table after this function.
    t.HuxFuncReleaseReceiveResourcesPerQueue = ReleaseQueue;
    t.HuxFuncDisableRxQueue = DisableQueue;
    t.HuxFuncUpdatePacketContextInfo = UpdateContext;
    t.HuxFuncGetFifoSize = FifoSize;
    t.HuxFuncReadFifo32 = ReadFifo;
    t.HuxFuncWriteFifo32 = WriteFifo;
}

// Binds the adapter record that the handle already points to; no record is allocated here. Without
// a current machine, or a port at this location, it returns kNotOurs and leaves the record as it
// was.
HUX_STATUS InitializeAdapter(HUX_DEVICE_LOCATION location, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32) {
    FeatureAdapter* machine = CurrentAdapter();
    sim::standin::Port* found = machine != nullptr ? machine->PortAt(&location) : nullptr;
    if (found == nullptr)
        return sim::standin::kNotOurs;
    // The cast is unchecked and relies on the ports of a FeatureAdapter being FeaturePort objects.
    auto& port = static_cast<FeaturePort&>(*found);
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    sim::standin::BindHandle(*adapter, port); // the common slots
    FillBaseOperations(*adapter);
    for (auto& f : port.features)
        f->fill_operations(*adapter);
    adapter->AdapterInitialized = TRUE;
    return 0;
}

} // namespace sim::feature
