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

// Yields null when the machine in the slot is of another kind, so callers have to check the
// result.
FeatureAdapter* CurrentAdapter() { return dynamic_cast<FeatureAdapter*>(sim::standin::Machine::InSlot(kModule)); }

// ---- a port's frame path -----------------------------------------------------------------------

FeaturePort::FeaturePort(FeatureAdapter& adapter, sim::SimHost& host, UINT32 f, FeatureConfig c)
    : ConfiguredPort(host, std::move(c)), function(f), adapter_(adapter) {
    counts_accesses_in(counters.accesses);
    // Sizes come from `config`, because `c` has already been moved into the base.
    rx.resize(config.queues);
    fifo.assign(config.fifo_dwords, 0);
    link_epoch_ns = now_ns();
}

// The last step in list order whose time has come wins, so the script must be sorted by time. With
// steps {100, up} and {200, down} the link is down before 100 ns, up from 100 to 199 and down from
// 200 on.
bool FeaturePort::link() const {
    if (!config.link_script.empty()) {
        const uint64_t since = now_ns() - link_epoch_ns;
        bool up = !config.link_script.front().up;
        for (const LinkStep& step : config.link_script)
            if (since >= step.at_ns)
                up = step.up;
        if (!up)
            return false;
    }
    // A script can only hold the link down; when it says up, loopback and cable still decide.
    return wire_link();
}

void FeaturePort::restart_link_script() { link_epoch_ns = now_ns(); }

// Counters, faults, kept frames, FIFO contents and the link epoch survive a reset. Features go
// last and find the rings already empty.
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

void FeaturePort::on_reset(HUX_ADAPTER_HANDLE h) {
    reset();
    h->AdapterStopped = FALSE;
}

HUX_STATUS FeaturePort::on_start() { return faults.start_fails ? 0xC86A2003u : 0; }

void FeaturePort::on_stop() {
    tx_unit = false;
    rx_unit = false;
}

// Copies `length` bytes, so the frame doesn't depend on the caller's buffer afterwards. A non-null
// descriptor must have 16 readable bytes.
HUX_STATUS FeaturePort::send(UINT32 queue, void* data, UINT32 length, const UINT32* flags, const void* descriptor) {
    if (queue >= config.queues || data == nullptr)
        return HUX_INVALID_PARAMETER;
    TxFrame frame;
    const auto* bytes = static_cast<const UINT8*>(data);
    frame.bytes.assign(bytes, bytes + length);
    frame.queue = queue;
    frame.flags = flags != nullptr ? *flags : 0;
    if (descriptor != nullptr) {
        frame.has_descriptor = true;
        std::memcpy(frame.descriptor.data(), descriptor, frame.descriptor.size());
    }
    return transmit(std::move(frame));
}

HUX_STATUS FeaturePort::transmit(TxFrame frame) {
    // The index starts at 0 and also advances on failed calls, so a fault under key 2 hits the
    // third call. Resets don't restart it.
    const uint64_t index = counters.transmit_calls++;
    if (const auto fault = faults.transmit_failures.find(index); fault != faults.transmit_failures.end())
        return fault->second;
    std::vector<TxFrame> frames;
    frames.push_back(std::move(frame));
    for (auto& f : features)
        f->on_transmit(*this, frames);
    // Features may have split or emptied the list, so each remaining frame is counted and routed
    // by itself; an empty list still succeeds.
    for (const TxFrame& out : frames) {
        ++counters.transmitted;
        if (sent.size() < kept)
            sent.push_back(out);
        const sim::standin::Route route = this->route(out.bytes);
        if (route == sim::standin::Route::Loopback)
            deliver(out.bytes, &out);
        else if (route == sim::standin::Route::Lost)
            ++counters.lost;
    }
    return 0;
}

void FeaturePort::deliver(std::vector<UINT8> bytes, const TxFrame* origin) {
    RxFrame frame;
    // The verdict is set before the features run and tested after them, which lets a feature
    // overrule it either way.
    frame.accept = config.promiscuous || addressed_to_us(bytes, true);
    frame.bytes = std::move(bytes);
    frame.origin = origin;
    // The modulo keeps the queue in range even if a feature changed it: with 4 queues, queue 5
    // comes back on 1.
    if (origin != nullptr && config.rx_queue_follows_tx)
        frame.queue = origin->queue % config.queues;
    for (auto& f : features)
        f->on_receive(*this, frame);
    if (!frame.accept) {
        ++counters.dropped_filter;
        return;
    }
    // Reached when a feature steers the frame to a queue that doesn't exist.
    if (frame.queue >= rx.size()) {
        ++counters.dropped_feature;
        return;
    }
    std::deque<RxFrame>& ring = rx[frame.queue];
    // A full ring loses the new frame and keeps the queued ones.
    if (ring.size() >= config.ring_size) {
        ++counters.dropped_full;
        return;
    }
    ++counters.received;
    frame.origin = nullptr; // the sent frame does not outlive the transmit call
    if (!frame.keep_descriptor) {
        // Done after the features so that the final size counts: 60 bytes turn 0xABCD0000 into
        // 0xABCD003C. Only 16 bits fit, so 65536 bytes read as 0.
        frame.words[2] = (frame.words[2] & 0xFFFF0000u) | static_cast<UINT32>(frame.bytes.size() & 0xFFFF);
        frame.words[3] = frame.flags;
    }
    ring.push_back(std::move(frame));
}

void FeaturePort::cable_receive(std::span<const uint8_t> frame) {
    deliver(std::vector<UINT8>(frame.begin(), frame.end()), nullptr);
}

// ---- the machine -----------------------------------------------------------------------------------

FeatureAdapter::FeatureAdapter(sim::SimHost& host, sim::SimDriver& driver, std::vector<FeatureConfig> functions)
    : Machine(host, sim::standin::FunctionIdentity{kVendor, kDevice, 0x00FE, kBus, 0xFE800000u}) {
    _BrevResetQueueRotationForTest();
    for (UINT32 f = 0; f < functions.size(); ++f) {
        // Read before the next line moves the configuration away.
        const UINT8 revision = functions[f].revision;
        ports_.push_back(std::make_unique<FeaturePort>(*this, host, f, std::move(functions[f])));
        add_function(f, revision, functions.size() > 1, ports_.back().get());
    }
    install(driver, kModule, &kEntryPoints, &Global_BrevDiagFamily5, BREV_DIAG_FAMILY{FamilySupports, FamilyFill});
}

// Shuts down while `ports_` still exists; the base destructor would run only after the ports are
// gone.
FeatureAdapter::~FeatureAdapter() { shut_down(); }

// Calls the factory once per port, so ports share no feature object. Registration order is the
// order in which features see frames.
void FeatureAdapter::add_feature(const FeatureFactory& factory) {
    for (auto& port : ports_)
        port->features.push_back(factory());
}

FeaturePort* FeatureAdapter::PortOf(HUX_ADAPTER_HANDLE handle) {
    return dynamic_cast<FeaturePort*>(sim::standin::PortOf(handle));
}

FeaturePort* FeatureAdapter::PortOf(BREV_ADAPTER_NODE* node) {
    return node != nullptr ? PortOf(node->AdapterHandle) : nullptr;
}

} // namespace sim::feature
