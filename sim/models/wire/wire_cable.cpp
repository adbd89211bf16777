/*
 * Couples a wire port to a cable by holding the port and tapping what it sends; the FCS comes off
 * on the way out, and inject adds a new one on the way in.
 */
#include "wire_cable.h"

#include "frame.h"

namespace sim {

WireCableEnd::WireCableEnd(WirePort& port, Cable& cable) : port_(port), cable_(cable) {
    port_.hold();
    port_.set_tap(
        [this](std::span<const uint8_t> frame) {
            const size_t length = frame.size() >= frame::kFcsBytes ? frame.size() - frame::kFcsBytes : 0;
            cable_.send(*this, frame.first(length));
        },
        [this]() { return cable_.peer(*this) != nullptr && cable_.link_up(); });
}

WireCableEnd::~WireCableEnd() {
    // Both the tap and the link function capture this object, so they are cleared before it goes.
    port_.set_tap({});
    port_.unplug();
}

void WireCableEnd::cable_receive(std::span<const uint8_t> frame) { port_.inject(frame); }

} // namespace sim
