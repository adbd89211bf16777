// The feature stand-in's ports and machine: the frame path through the
// features, the scripted link, the PCI functions, the module and the family.
#include "feature_adapter.h"

#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "core/huxmodules.h"
#include "diag/engines/brevengines.h"
#include "diag/families/brevdiag_family.h"
#include "os/hwbus_i.h"
#include "testing/hux_test_support.h"

namespace sim::feature {
namespace {

// Handed out by reference so that the constructor and destructor can assign through it. It is null
// whenever no adapter has registered itself.
FeatureAdapter*& Current() {
    static FeatureAdapter* current = nullptr;
    return current;
}

// Keeps the library's own family entry while the adapter's replacement is installed; the
// destructor writes it back.
BREV_DIAG_FAMILY& SavedFamily() {
    static BREV_DIAG_FAMILY saved{};
    return saved;
}

} // namespace

FeatureAdapter* CurrentAdapter() { return Current(); }

// InitializeAdapter adds entries and the Release slot removes them. The slots look ports up with
// at(), so a handle that is not in the map throws.
std::map<HUX_ADAPTER_HANDLE, FeaturePort*>& Handles() {
    static std::map<HUX_ADAPTER_HANDLE, FeaturePort*> handles;
    return handles;
}

// ---- a port's frame path -----------------------------------------------------------------------

FeaturePort::FeaturePort(FeatureAdapter& adapter, sim::SimHost& host, UINT32 f, FeatureConfig c)
    : function(f), config(std::move(c)), adapter_(adapter), host_(host) {
    rx.resize(config.queues);
    fifo.assign(config.fifo_dwords, 0);
    link_epoch_ns = host_.now_ns();
}

// Any mode other than none and external turns frames around inside the port, so neither transmit
// nor link() needs a cable then.
bool FeaturePort::internal_loopback() const {
    return loopback != HUX_LOOPBACK_MODE_NONE && loopback != HUX_LOOPBACK_MODE_EXTERNAL;
}

// The script can only hold the link down. When it says up, a live cable or an internal loopback is
// still needed.
bool FeaturePort::link() const {
    if (!config.link_script.empty()) {
        const uint64_t since = host_.now_ns() - link_epoch_ns;
        // Before the first step the state is the opposite of that step. The loop does not stop
        // early, so the last listed step whose time has come wins and steps belong in ascending
        // time. With down at 100 ns and up at 300 ns, the link is up at 50, down at 200 and up
        // again from 300.
        bool up = !config.link_script.front().up;
        for (const LinkStep& step : config.link_script)
            if (since >= step.at_ns)
                up = step.up;
        if (!up)
            return false;
    }
    return internal_loopback() || (cable != nullptr && cable->link_up());
}

void FeaturePort::restart_link_script() { link_epoch_ns = host_.now_ns(); }

// Frames still waiting in the rings are lost. The FIFO contents, the sent record, the loopback
// mode and the script's start time are not touched here.
void FeaturePort::reset() {
    ++counters.resets;
    for (auto& ring : rx)
        ring.clear();
    current_tx = 0;
    current_rx = 0;
    offload_mode = 0;
    for (auto& f : features)
        f->reset(*this);
}

HUX_STATUS FeaturePort::transmit(TxFrame frame) {
    // The index starts at 0 and advances for failing calls too, so a fault under key 2 hits the
    // third call. A failed frame reaches no feature and is not recorded.
    const uint64_t index = counters.transmit_calls++;
    if (const auto fault = faults.transmit_failures.find(index); fault != faults.transmit_failures.end())
        return fault->second;
    // A list, because a feature may turn one frame into several or remove it; each feature works
    // on what the one before it left.
    std::vector<TxFrame> frames;
    frames.push_back(std::move(frame));
    for (auto& f : features)
        f->on_transmit(*this, frames);
    for (const TxFrame& out : frames) {
        ++counters.transmitted;
        // The record keeps the first frames up to the limit and then stops growing, while the
        // counter goes on.
        if (sent.size() < kept)
            sent.push_back(out);
        // Loopback comes before the cable, so a looped frame does not reach the far end. A frame
        // with no way out counts as lost, yet the call still succeeds.
        if (internal_loopback())
            deliver(out.bytes, &out);
        else if (cable != nullptr && link())
            cable->send(*this, out.bytes);
        else
            ++counters.lost;
    }
    return 0;
}

void FeaturePort::deliver(std::vector<UINT8> bytes, const TxFrame* origin) {
    RxFrame frame;
    // The destination address is the first six bytes; a shorter frame cannot match the port's own.
    const bool own = bytes.size() >= 6 && std::memcmp(bytes.data(), config.mac.data(), 6) == 0;
    // The lowest bit of the first byte marks multicast and broadcast, as in 01 or FF.
    const bool group = !bytes.empty() && (bytes[0] & 1) != 0;
    frame.accept = config.promiscuous || own || group;
    frame.bytes = std::move(bytes);
    frame.origin = origin;
    if (origin != nullptr && config.rx_queue_follows_tx)
        frame.queue = origin->queue % config.queues;
    // The features run after the default filter and queue choice so that they can overrule both.
    for (auto& f : features)
        f->on_receive(*this, frame);
    if (!frame.accept) {
        ++counters.dropped_filter;
        return;
    }
    // A feature may have chosen a queue that does not exist; such a frame is counted apart from
    // filtered ones.
    if (frame.queue >= rx.size()) {
        ++counters.dropped_feature;
        return;
    }
    std::deque<RxFrame>& ring = rx[frame.queue];
    // A full ring refuses the new frame and keeps the older ones.
    if (ring.size() >= config.ring_size) {
        ++counters.dropped_full;
        return;
    }
    ++counters.received;
    frame.origin = nullptr; // the sent frame does not outlive the transmit call
    // Unless a feature wrote its own descriptor, the low half of word 2 takes the length and word
    // 3 the flags. A 60-byte frame puts 0x003C there, and the upper half of word 2 survives.
    if (!frame.keep_descriptor) {
        frame.words[2] = (frame.words[2] & 0xFFFF0000u) | static_cast<UINT32>(frame.bytes.size() & 0xFFFF);
        frame.words[3] = frame.flags;
    }
    ring.push_back(std::move(frame));
}

void FeaturePort::cable_receive(std::span<const uint8_t> frame) {
    deliver(std::vector<UINT8>(frame.begin(), frame.end()), nullptr);
}

// ---- the machine -----------------------------------------------------------------------------------

FeatureAdapter::FeatureAdapter(sim::SimHost& host, sim::SimDriver& driver, std::vector<FeatureConfig> functions) {
    Handles().clear();
    _BrevResetQueueRotationForTest();
    bus_ = std::make_unique<sim::PciBus>(host);
    bus_->add_function(sim::PciAddress::at(0, 0)).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
    // The revision is read first because the configuration is moved into the port on the next
    // line. Each function gets its own 128 KiB window, so function 1 sits at 0xFE820000.
    for (UINT32 f = 0; f < functions.size(); ++f) {
        const UINT8 revision = functions[f].revision;
        ports_.push_back(std::make_unique<FeaturePort>(*this, host, f, std::move(functions[f])));
        auto& function = bus_->add_function(sim::PciAddress::at(kBus, 0, static_cast<uint8_t>(f)));
        function.identity(kVendor, kDevice, kVendor, 0x00FE, revision)
            .class_code(0x02, 0x00)
            .memory_bar32(0, 0xFE800000u + f * 0x20000u, 0x20000);
        // PCI enumeration looks beyond function 0 only when the header is marked multifunction.
        if (functions.size() > 1)
            function.multifunction();
    }
    nodes_.assign(ports_.size(), nullptr);
    bus_->attach(driver);
    Current() = this;
    (void)_HuxInstallTestModule(kModule, &kEntryPoints);
    // Saving has to come before the overwrite, or the destructor would restore the replacement.
    SavedFamily() = Global_BrevDiagFamily5;
    Global_BrevDiagFamily5 = BREV_DIAG_FAMILY{FamilySupports, FamilyFill};
}

FeatureAdapter::~FeatureAdapter() {
    // Open nodes are released first, while the module, the handle map and the current pointer they
    // depend on are still in place.
    CloseAll();
    Global_BrevDiagFamily5 = SavedFamily();
    _HuxRemoveTestModules();
    Handles().clear();
    Current() = nullptr;
}

// Each port gets its own instance, run in the order added. Add features before Open, since
// InitializeAdapter asks them for their slots only once, at that point.
void FeatureAdapter::add_feature(const FeatureFactory& factory) {
    for (auto& port : ports_)
        port->features.push_back(factory());
}

HUX_DEVICE_LOCATION FeatureAdapter::Location(UINT32 function) {
    HUX_DEVICE_LOCATION plain{};
    plain.Words[0] = sim::PciAddress::at(kBus, 0, static_cast<uint8_t>(function)).slot_word();
    HUX_DEVICE_LOCATION location{};
    (void)HuxGetDeviceLocationFromPciSlot(&plain, &location);
    return location;
}

BREV_ADAPTER_NODE* FeatureAdapter::Open(UINT32 function, UINT32 flags) {
    // A second Open returns the existing node and ignores the new flags. An unknown function
    // number throws from at().
    if (nodes_.at(function) != nullptr)
        return nodes_[function];
    auto* node = static_cast<BREV_ADAPTER_NODE*>(HUX_ALLOC(sizeof(BREV_ADAPTER_NODE)));
    if (node == nullptr)
        return nullptr;
    HUX_DEVICE_LOCATION location = Location(function);
    // On failure the node is released and freed and the table entry stays null, so Open can be
    // tried again.
    if (BrevGenerateAdapterNode(&location, node) != 0 || BrevInitializeAdapter(flags, node) != 0) {
        (void)BrevReleaseAdapter(node);
        HUX_FREE(node);
        return nullptr;
    }
    nodes_[function] = node;
    return node;
}

void FeatureAdapter::Close(UINT32 function) {
    // A reference into the table, so that clearing it below makes a second Close do nothing.
    BREV_ADAPTER_NODE*& node = nodes_.at(function);
    if (node == nullptr)
        return;
    (void)BrevReleaseAdapter(node);
    HUX_FREE(node);
    node = nullptr;
}

void FeatureAdapter::CloseAll() {
    for (UINT32 f = 0; f < nodes_.size(); ++f)
        Close(f);
}

// The ports keep a plain pointer to the cable and do not own it, so it must live as long as they
// use it.
void FeatureAdapter::Connect(sim::Cable& cable, UINT32 first, UINT32 second) {
    cable.plug(port(first), port(second));
    port(first).cable = &cable;
    port(second).cable = &cable;
}

void FeatureAdapter::Connect(sim::Cable& cable, UINT32 function, sim::CableEnd& far_end) {
    cable.plug(port(function), far_end);
    port(function).cable = &cable;
}

// Answers null for an unknown handle where the slots' own lookup would throw.
FeaturePort* FeatureAdapter::PortOf(HUX_ADAPTER_HANDLE handle) {
    const auto found = Handles().find(handle);
    return found != Handles().end() ? found->second : nullptr;
}

FeaturePort* FeatureAdapter::PortOf(BREV_ADAPTER_NODE* node) {
    return node != nullptr ? PortOf(node->AdapterHandle) : nullptr;
}

} // namespace sim::feature
