/*
 * Moves frames from a port to wherever its plug state leads, by direct calls. A transmitted frame
 * ends in a receiver, the tap, the sent queue or the lost count. Each plug change runs let_go
 * first, so no former peer keeps pointing here.
 */
#include "wire.h"

#include "frame.h"

namespace sim {

WirePort::~WirePort() { let_go(); }

void WirePort::let_go() {
    if (peer_ != nullptr) {
        // Clears both ends, so neither keeps a pointer to a port that may be going away. This
        // port's own plug_ is left for the caller to set.
        WirePort* peer = peer_;
        peer_ = nullptr;
        peer->peer_ = nullptr;
        peer->plug_ = Plug::Unplugged;
    }
}

void WirePort::unplug() {
    let_go();
    plug_ = Plug::Unplugged;
}

void WirePort::plug_loopback() {
    let_go();
    plug_ = Plug::Loopback;
}

void WirePort::hold() {
    let_go();
    plug_ = Plug::Held;
}

void WirePort::tie(WirePort& a, WirePort& b) {
    a.let_go();
    b.let_go();
    // A port tied to itself hears its own frames, which is a loopback.
    if (&a == &b) {
        a.plug_ = Plug::Loopback;
        return;
    }
    a.peer_ = &b;
    b.peer_ = &a;
    a.plug_ = b.plug_ = Plug::Tied;
}

bool WirePort::link() const {
    switch (plug_) {
    case Plug::Unplugged:
        return false;
    case Plug::Loopback:
        return true;
    case Plug::Tied:
        return peer_ != nullptr;
    case Plug::Held:
        // A link function given with the tap overrides the flag.
        return held_link_source_ ? held_link_source_() : held_link_;
    }
    return false;
}

void WirePort::deliver(std::span<const uint8_t> frame) {
    ++delivered_;
    if (receiver_)
        receiver_(frame);
}

void WirePort::transmit(std::span<const uint8_t> frame) {
    ++transmitted_;
    switch (plug_) {
    case Plug::Unplugged:
        ++lost_;
        return;
    case Plug::Loopback:
        deliver(frame);
        return;
    case Plug::Tied:
        if (peer_ != nullptr)
            peer_->deliver(frame);
        else
            ++lost_;
        return;
    case Plug::Held:
        if (tap_)
            tap_(frame);
        else
            sent_.emplace_back(frame.begin(), frame.end());
        return;
    }
}

void WirePort::inject(std::span<const uint8_t> frame, Injection how) {
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    if (!how.raw) {
        frame::append_fcs(bytes);
        // Never empty here, even for an empty frame, because append_fcs has just added four bytes.
        if (how.bad_fcs)
            bytes.back() ^= 0xFF;
    }
    deliver(bytes);
}

} // namespace sim
