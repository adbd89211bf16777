// A board's wire port as one end of a cable: the port is held, what it
// sends goes onto the cable without its FCS, and what arrives from the
// cable reaches the port with a fresh FCS (so a byte the cable corrupts
// arrives as good bytes of another frame, as the data checks want it). The
// port has link while the cable does.
#pragma once

#include "cable.h"
#include "wire.h"

namespace sim {

class WireCableEnd : public CableEnd {
  public:
    WireCableEnd(WirePort& port, Cable& cable);
    ~WireCableEnd() override;
    WireCableEnd(const WireCableEnd&) = delete;
    WireCableEnd& operator=(const WireCableEnd&) = delete;

    void cable_receive(std::span<const uint8_t> frame) override;
    WirePort& port() { return port_; }

  private:
    WirePort& port_;
    Cable& cable_;
};

// Two ports joined by a cable (two functions of a board, or two boards).
struct CabledPair {
    CabledPair(WirePort& a, WirePort& b, SimHost* host) : cable(host), first(a, cable), second(b, cable) {
        cable.plug(first, second);
    }
    Cable cable;
    WireCableEnd first;
    WireCableEnd second;
};

} // namespace sim
