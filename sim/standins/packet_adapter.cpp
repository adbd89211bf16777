// The frame builder's stand-in adapter.
#include "packet_adapter.h"

#include <cstring>

#include "core/device_i.h"
#include "core/devicegen_i.h"
#include "core/huxmodules.h"
#include "os/hwbus_i.h"
#include "testing/hux_test_support.h"

namespace hux_test {
namespace {

// Simulates an adapter with one function whose operation slots answer from a single record,
// g_state, and log there what they are given. The constructor resets the record, adds the function
// and installs the entry points; opening a node then leads to Initialize, which fills the
// adapter's slot table. Settings that Initialize copies, such as the packet size and the offloads,
// take effect at the next open, while those the slots read, such as filter counts and tag
// settings, change at once.
constexpr UINT16 kVendor = 0xFADE;
constexpr UINT16 kDevice = 0x1717;
constexpr UINT32 kModule = 8;
constexpr UINT8 kBus = 4;

PacketAdapterState g_state;

// ---- the operation slots ---------------------------------------------------------------------------

HUX_STATUS ReadMac(HUX_ADAPTER_HANDLE, UINT8* mac) {
    std::memcpy(mac, kPacketAdapterMac, 6);
    return 0;
}
HUX_STATUS Release(HUX_ADAPTER_HANDLE) { return 0; }
UINT32 QueueCount(HUX_ADAPTER_HANDLE) { return 1; }
UINT32 FilterCount(HUX_ADAPTER_HANDLE, HUX_HW_FILTER_TYPE type) {
    if (type == HUX_HW_FILTER_TYPE_TUPLE)
        return g_state.tuple_filters;
    if (type == HUX_HW_FILTER_TYPE_FLOW_DIRECTION)
        return g_state.flow_director_filters;
    return 0;
}
HUX_STATUS SetOffloadMode(HUX_ADAPTER_HANDLE, HUX_OFFLOAD_CAPABILITIES mode) {
    g_state.offload_modes.push_back(mode);
    return 0;
}
UINT32 SecurityAssociations(HUX_ADAPTER_HANDLE) { return g_state.security_associations; }
HUX_STATUS TagInfo(HUX_ADAPTER_HANDLE, HUX_OFFLOAD_CAPABILITIES kind, UINT32* word1, UINT32* word2, UINT32* shift1,
                   UINT32* shift2, UINT32* shift3) {
    // The kind is compared as a whole value, so a mask that combines several kinds matches none;
    // the caller then gets HUX_NOT_IMPLEMENTED and its output words stay unwritten.
    const TagSettings* s = kind == HUX_OFFLOAD_CTS_L2   ? &g_state.cts_l2
                           : kind == HUX_OFFLOAD_CTS_L3 ? &g_state.cts_l3
                           : kind == HUX_OFFLOAD_SIA    ? &g_state.sia
                                                        : nullptr;
    if (s == nullptr)
        return HUX_NOT_IMPLEMENTED;
    *word1 = s->word1;
    *word2 = s->word2;
    *shift1 = s->shift1;
    *shift2 = s->shift2;
    *shift3 = s->shift3;
    return 0;
}
HUX_STATUS DoubleVlan(HUX_ADAPTER_HANDLE, BOOLEAN enable) {
    g_state.double_vlan.push_back(enable);
    return 0;
}
HUX_STATUS UpdateSia(HUX_ADAPTER_HANDLE, UINT32 word1, UINT32 word2) {
    g_state.sia_updates.emplace_back(word1, word2);
    // The new words also become the setting, so a later TagInfo call for HUX_OFFLOAD_SIA answers
    // them. The shifts keep their values.
    g_state.sia.word1 = word1;
    g_state.sia.word2 = word2;
    return 0;
}
HUX_STATUS UpdateContext(HUX_ADAPTER_HANDLE handle, HUX_PACKET_CONTEXT_INFO* context) {
    // Written into the adapter structure as well as the log, so code that reads PacketContextInfo
    // from the handle sees the update.
    handle->PacketContextInfo = *context;
    g_state.contexts.push_back(*context);
    return 0;
}
HUX_STATUS TxDescriptors(HUX_ADAPTER_HANDLE, UINT32* count) {
    *count = g_state.tx_descriptors;
    return 0;
}
HUX_STATUS LoadPackets(HUX_ADAPTER_HANDLE, UINT32, void* data, UINT32 buffer_size, UINT32, UINT32* count) {
    const auto* bytes = static_cast<const UINT8*>(data);
    // Takes a copy of the whole buffer, so the record does not depend on how long the caller keeps
    // it. The count is logged as it came in and is not changed.
    g_state.loaded_frames.emplace_back(bytes, bytes + buffer_size);
    g_state.load_contexts.push_back(*count);
    return 0;
}

HUX_STATUS Initialize(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE* handle, UINT32) {
    // The handle must already point to an adapter structure; it is filled in place and none is
    // allocated here.
    HUX_ADAPTER_STRUCTURE* adapter = *handle;
    adapter->HuxMacType = g_state.mac_type;
    adapter->MaxPacketSize = g_state.max_packet_size;
    adapter->OffloadInfo.SupportedOffload = g_state.supported_offloads;
    HUX_NDI_FUNCTION_TABLE& t = adapter->NdiFunctions;
    t.HuxFuncReadAdapterMacAddress = ReadMac;
    t.HuxFuncReleaseAdapter = Release;
    t.HuxFuncGetTxQueueCount = QueueCount;
    t.HuxFuncGetRxQueueCount = QueueCount;
    t.HuxFuncGetFilterCount = FilterCount;
    t.HuxFuncSetOffloadMode = SetOffloadMode;
    t.HuxFuncGetIpSecMaxSaCount = SecurityAssociations;
    t.HuxFuncGetCtsSiaHeaderInfo = TagInfo;
    t.HuxFuncEnableDoubleVlanTag = DoubleVlan;
    t.HuxFuncUpdateSiaHeaderInfo = UpdateSia;
    t.HuxFuncUpdatePacketContextInfo = UpdateContext;
    t.HuxFuncGetTxResourceAllocation = TxDescriptors;
    t.HuxFuncLoadPackets = LoadPackets;
    adapter->AdapterInitialized = TRUE;
    return 0;
}

HUX_STATUS MacType(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* type) {
    *type = g_state.mac_type;
    return 0;
}

const HUX_MODULE_ENTRY_POINTS kEntryPoints =
    sim::standin::ModuleIdentity<kVendor, kDevice, kModule>::EntryPoints(MacType, Initialize);

} // namespace

PacketAdapterState& PacketAdapter::State() { return g_state; }

PacketAdapter::PacketAdapter(sim::SimHost& host, sim::SimDriver& driver)
    : Machine(host, sim::standin::FunctionIdentity{kVendor, kDevice, 0x0017, kBus, 0xFE800000u}) {
    // Drops everything an earlier adapter recorded and restores the defaults, so settings have to
    // be made after construction. References from State stay good, because the same object is
    // assigned to.
    g_state = PacketAdapterState{};
    // No Port is registered for the function, so member(0) must not be used on this machine: it
    // would dereference null.
    add_function(0, 0x01, false, nullptr);
    install(driver, kModule, &kEntryPoints);
}

// Shuts down while this class is still whole; the base destructor's own call then finds nothing
// installed and returns.
PacketAdapter::~PacketAdapter() { shut_down(); }

BREV_ADAPTER_NODE* PacketAdapter::Open(UINT32 flags) {
    // Machine::Open hands back a node that is already open and ignores the flags, so the old one
    // is closed first. Node pointers from an earlier Open are invalid afterwards.
    Close();
    return Machine::Open(0, flags);
}

void PacketAdapter::Close() { Machine::Close(0); }

} // namespace hux_test
