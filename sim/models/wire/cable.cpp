/*
 * Carries frames between two ends within the sender's call. send() numbers a frame in its
 * direction, applies the faults filed under that number and passes what is to travel to deliver(),
 * which logs it and hands it to the far end if the link is up. The number advances even without
 * link, so faults count frames sent, not frames that arrived. Unplugging discards held frames but
 * keeps counts, faults and logs.
 */
#include "cable.h"

#include "host/sim_host.h"

namespace sim {

uint64_t Cable::now() const { return host_ != nullptr ? host_->now_ns() : 0; }

void Cable::plug(CableEnd& a, CableEnd& b) {
    a_ = &a;
    b_ = &b;
    plugged_at_ns_ = now();
}

void Cable::unplug() {
    a_ = nullptr;
    b_ = nullptr;
    held_[0].clear();
    held_[1].clear();
}

bool Cable::link_up() const {
    if (!plugged() || now() < plugged_at_ns_ + link_delay_ns_)
        return false;
    // A scripted drop takes the link down for its span.
    const uint64_t since = now() - plugged_at_ns_;
    // Spans count from the plug, not from link-up, and exclude their end: plugged at 1000 with a
    // drop from 700 to 900, the link is down from 1700 to 1899.
    for (const auto& [from, to] : drops_)
        if (since >= from && since < to)
            return false;
    return true;
}

CableEnd* Cable::peer(const CableEnd& end) const {
    if (&end == a_)
        return b_;
    if (&end == b_)
        return a_;
    return nullptr;
}

void Cable::poll(const CableEnd& at) {
    if (CableEnd* far = peer(at); far != nullptr)
        far->cable_poll();
}

void Cable::add_fault(Direction direction, uint64_t index, Fault fault) {
    faults_[direction].emplace(index, std::move(fault));
}

void Cable::deliver(Direction direction, uint64_t index, std::vector<uint8_t> frame, bool injected) {
    CableEnd* to = direction == kAtoB ? b_ : a_;
    const bool delivered = to != nullptr && link_up();
    // Logged before the hand-over, because the receiver may send from within cable_receive().
    log_[direction].push_back(LogEntry{index, frame, delivered, injected, now()});
    if (delivered)
        to->cable_receive(frame);
}

void Cable::send(const CableEnd& from, std::span<const uint8_t> frame) {
    if (&from != a_ && &from != b_)
        return;
    const Direction direction = &from == a_ ? kAtoB : kBtoA;
    const uint64_t index = count_[direction]++;
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    bool drop = false, duplicate = false, hold = false;
    std::vector<std::vector<uint8_t>> injected;
    // Several faults may share an index; they apply in the order they were added.
    auto [first, last] = faults_[direction].equal_range(index);
    for (auto it = first; it != last; ++it) {
        const Fault& fault = it->second;
        switch (fault.kind) {
        case FaultKind::Drop:
            drop = true;
            break;
        case FaultKind::Corrupt:
            if (fault.offset < bytes.size())
                bytes[fault.offset] ^= fault.flip;
            break;
        case FaultKind::Duplicate:
            duplicate = true;
            break;
        case FaultKind::HoldBack:
            hold = true;
            break;
        case FaultKind::Inject:
            injected.push_back(fault.frame);
            break;
        }
    }
    // Injected frames go first, even when the frame itself is then dropped or held.
    for (std::vector<uint8_t>& extra : injected)
        deliver(direction, index, std::move(extra), true);
    // A drop wins over a hold, and a hold over a duplicate. A held frame enters the log only when
    // it is delivered.
    if (drop) {
        log_[direction].push_back(LogEntry{index, bytes, false, false, now()});
    } else if (hold) {
        held_[direction].emplace_back(index, std::move(bytes));
    } else {
        // What was held back arrives after the frame that overtook it.
        std::deque<std::pair<uint64_t, std::vector<uint8_t>>> overtaken;
        // Emptied before delivering, so a send nested in a delivery cannot release the same frames
        // again. With frame 3 held, sending 4 delivers 4, then 3.
        overtaken.swap(held_[direction]);
        if (duplicate)
            deliver(direction, index, bytes, false);
        deliver(direction, index, std::move(bytes), false);
        for (auto& [held_index, held_frame] : overtaken)
            deliver(direction, held_index, std::move(held_frame), false);
    }
    // The hook sees the frame as sent, before any corruption, and also runs for dropped and held
    // ones.
    if (hook_)
        hook_(direction, index, frame);
}

void Cable::release_held(Direction direction) {
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> held;
    held.swap(held_[direction]);
    for (auto& [index, frame] : held)
        deliver(direction, index, std::move(frame), false);
}

} // namespace sim
