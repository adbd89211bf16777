// The wire at one port of a simulated controller. The end is unplugged (the
// port has no link and its frames are lost), carries a loopback plug (every
// frame comes straight back), is tied to another port (frames cross to it),
// or is held by a test, which reads what the port sent and injects frames
// of its own. Frames on the wire carry their FCS.
//
// A port hands the wire what it transmits; the wire hands the port's
// receiver what arrives. Everything happens at once, in the caller's
// thread: a frame a port sends to a tied peer is in the peer's receive path
// before transmit() returns.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace sim {

class WirePort {
  public:
    enum class Plug : uint8_t { Unplugged, Loopback, Tied, Held };
    // Gets each arriving frame, FCS included.
    using Receiver = std::function<void(std::span<const uint8_t> frame)>;

    WirePort() = default;
    ~WirePort();
    WirePort(const WirePort&) = delete;
    WirePort& operator=(const WirePort&) = delete;

    void set_receiver(Receiver receiver) { receiver_ = std::move(receiver); }

    // ---- the plug --------------------------------------------------------------------
    void unplug();
    void plug_loopback();
    void hold();
    // Ties two ports to each other (each let go of what it was tied to).
    static void tie(WirePort& a, WirePort& b);
    Plug plug() const { return plug_; }
    WirePort* peer() const { return peer_; }
    // Link as the port's PHY sees it: a loopback plug and a tied peer give
    // link; a held end gives what the test set (link by default).
    bool link() const;
    void set_held_link(bool up) { held_link_ = up; }
    // Held: what the port sends goes to the tap at once instead of into
    // sent(), and the link, when given, follows what it answers (a cable
    // joins a held port to whatever is at its other end).
    using Tap = std::function<void(std::span<const uint8_t> frame)>;
    void set_tap(Tap tap, std::function<bool()> link = {}) {
        tap_ = std::move(tap);
        held_link_source_ = std::move(link);
    }

    // ---- traffic ---------------------------------------------------------------------
    // A frame the port transmits (FCS included).
    void transmit(std::span<const uint8_t> frame);
    // Held: what the port sent, oldest first, each with its FCS.
    std::deque<std::vector<uint8_t>>& sent() { return sent_; }
    // Held: delivers a frame to the port as the wire would. The FCS is
    // appended (a wrong one with bad_fcs) unless the frame already carries
    // it (raw).
    struct Injection {
        bool bad_fcs = false;
        bool raw = false;
    };
    void inject(std::span<const uint8_t> frame, Injection how);
    void inject(std::span<const uint8_t> frame) { inject(frame, Injection{}); }

    // ---- observation -----------------------------------------------------------------
    uint64_t transmitted() const { return transmitted_; }
    uint64_t lost() const { return lost_; } // sent while unplugged
    uint64_t delivered() const { return delivered_; }

  private:
    void let_go();
    void deliver(std::span<const uint8_t> frame);

    Plug plug_ = Plug::Unplugged;
    WirePort* peer_ = nullptr;
    bool held_link_ = true;
    Receiver receiver_;
    Tap tap_;
    std::function<bool()> held_link_source_;
    std::deque<std::vector<uint8_t>> sent_;
    uint64_t transmitted_ = 0;
    uint64_t lost_ = 0;
    uint64_t delivered_ = 0;
};

} // namespace sim
