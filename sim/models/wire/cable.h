// A cable between two ports: two functions of one board, two boards, or a
// board and a far-end stand-in. A frame one end sends reaches the other end
// before send() returns (delivery takes no virtual time). While the cable
// is plugged both ends have link, from a settable virtual delay after the
// plug on. Faults are set per direction by the index of the frame in that
// direction (0 is the first): drop it, corrupt one of its bytes, deliver it
// twice, hold it back until the next frame has passed, or put another frame
// in front of it. Each direction keeps a log of what it carried.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace sim {

class SimHost;
class Cable;

// What a port gives the cable: the frames that arrive at it, and a chance
// to act each time its owner polls for frames (far ends that act on their
// own time use it).
class CableEnd {
  public:
    virtual ~CableEnd() = default;
    virtual void cable_receive(std::span<const uint8_t> frame) = 0;
    virtual void cable_poll() {}
};

class Cable {
  public:
    // Frames of end A travel A to B; frames of end B travel B to A.
    enum Direction : unsigned { kAtoB = 0, kBtoA = 1 };

    enum class FaultKind : uint8_t { Drop, Corrupt, Duplicate, HoldBack, Inject };
    struct Fault {
        FaultKind kind = FaultKind::Drop;
        size_t offset = 0;          // Corrupt: the byte
        uint8_t flip = 0xFF;        // Corrupt: the bits flipped
        std::vector<uint8_t> frame; // Inject: delivered in front of the frame
    };
    static Fault Drop() { return Fault{FaultKind::Drop, 0, 0, {}}; }
    static Fault Corrupt(size_t offset, uint8_t flip = 0xFF) { return Fault{FaultKind::Corrupt, offset, flip, {}}; }
    static Fault Duplicate() { return Fault{FaultKind::Duplicate, 0, 0, {}}; }
    static Fault HoldBack() { return Fault{FaultKind::HoldBack, 0, 0, {}}; }
    static Fault Inject(std::vector<uint8_t> frame) { return Fault{FaultKind::Inject, 0, 0, std::move(frame)}; }

    struct LogEntry {
        uint64_t index;             // in its direction; injected frames repeat the index they precede
        std::vector<uint8_t> frame; // as it travelled (after a corruption)
        bool delivered;
        bool injected;
        uint64_t time_ns;
    };

    // The host's clock times the link delay and stamps the log; without a
    // host the link is up at once and the stamps are 0.
    explicit Cable(SimHost* host = nullptr) : host_(host) {}
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    void plug(CableEnd& a, CableEnd& b);
    void unplug();
    bool plugged() const { return a_ != nullptr; }
    // The link comes up this long after the plug (0: at once).
    void set_link_delay_ns(uint64_t ns) { link_delay_ns_ = ns; }
    bool link_up() const;
    // Scripted flaps: the link is down from `from_ns` to `to_ns` after the
    // plug (each call adds one drop; a new plug keeps them).
    void add_link_drop(uint64_t from_ns, uint64_t to_ns) { drops_.emplace_back(from_ns, to_ns); }
    void clear_link_drops() { drops_.clear(); }
    // The other end, or nullptr when the end is not on this cable.
    CableEnd* peer(const CableEnd& end) const;

    // A frame an end sends. Without link it is lost (and logged as such).
    void send(const CableEnd& from, std::span<const uint8_t> frame);
    // The end's owner polls for frames: the far end may act.
    void poll(const CableEnd& at);

    void add_fault(Direction direction, uint64_t index, Fault fault);
    void clear_faults() { faults_[0].clear(), faults_[1].clear(); }
    // Delivers what was held back in a direction.
    void release_held(Direction direction);

    // Runs after every frame an end sent was handled (a test can set a
    // stop word after n frames).
    using Hook = std::function<void(Direction direction, uint64_t index, std::span<const uint8_t> frame)>;
    void on_frame(Hook hook) { hook_ = std::move(hook); }

    const std::vector<LogEntry>& log(Direction direction) const { return log_[direction]; }
    void clear_log() { log_[0].clear(), log_[1].clear(); }
    uint64_t frames(Direction direction) const { return count_[direction]; }

  private:
    void deliver(Direction direction, uint64_t index, std::vector<uint8_t> frame, bool injected);
    uint64_t now() const;

    SimHost* host_;
    CableEnd* a_ = nullptr;
    CableEnd* b_ = nullptr;
    uint64_t plugged_at_ns_ = 0;
    uint64_t link_delay_ns_ = 0;
    std::vector<std::pair<uint64_t, uint64_t>> drops_;
    std::multimap<uint64_t, Fault> faults_[2];
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> held_[2];
    std::vector<LogEntry> log_[2];
    uint64_t count_[2] = {0, 0};
    Hook hook_;
};

} // namespace sim
