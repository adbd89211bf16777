// The gigabit board's Qav transmit scheduler: in QAV mode transmit queues
// 0-3 send their frames on the virtual clock, one at a time on a line of
// the link's speed, by strict priority or shaped to their stream-
// reservation share, at their launch times when the fetch or launch timer
// asks for them, and count the frames each queue sent.
#include <algorithm>
#include <limits>

#include "gigabit_blocks.h"
#include "gigabit_board.h"

namespace sim {

namespace {

constexpr uint32_t kSchedulerControl = 0x3570;
constexpr uint32_t kQavMode = 1u << 0, kFetchTimer = 1u << 5, kSrLaunch = 1u << 8, kLaunchTimer = 1u << 9;
constexpr uint32_t kIdleSlope = 0x3004; // + 64q, q = 0, 1
constexpr uint32_t kSrMode = 0x80000000u;
constexpr uint32_t kFullSlope = 61034;
constexpr uint32_t kFramesSent = 0x10014; // + 256q
constexpr unsigned kQavQueues = 4;
constexpr uint64_t kSecond = 1000000000ull;
// A context descriptor (D2 & 0x20F00000) and its launch time (D1 24:0).
constexpr uint32_t kContextMask = 0x20F00000, kContext = 0x20200000;
constexpr uint32_t kLaunchMask = 0x1FFFFFF;

uint32_t frames_sent_register(unsigned q) { return kFramesSent + 0x100 * q; }

bool is_frames_sent(uint32_t offset, unsigned& q) {
    for (q = 0; q < kQavQueues; ++q)
        if (offset == frames_sent_register(q))
            return true;
    return false;
}

} // namespace

bool GigabitBoard::Qav::active() const {
    return board_.config_.qav && (board_.regs_.get(kSchedulerControl) & kQavMode) != 0;
}

// The system time as seconds and nanoseconds (latched by 0xB6F8), over
// the system-time block's reading of the two halves.
const RegisterSpec GigabitBoard::Qav::kRows[2] = {
    hook("SYSTIML", kSystemTimeLow, read_hook<&Qav::read_time>(), nullptr),
    hook("SYSTIMH", kSystemTimeHigh, read_hook<&Qav::read_time>(), nullptr),
};

std::span<const RegisterSpec> GigabitBoard::Qav::rows() const { return kRows; }

// Mounted after the system-time block; the frames-sent counters inside
// the FIFO window's span are registers.
void GigabitBoard::Qav::mount_in(ModelRegisterFile& file) {
    file.mount(*this, 0);
    for (unsigned q = 0; q < kQavQueues; ++q)
        file.window_hole(frames_sent_register(q), 4);
    file.watch(
        *this, 0, [](RegisterBlock& block, uint32_t offset) { static_cast<Qav&>(block).before_read(offset); },
        [](RegisterBlock& block, uint32_t offset, uint32_t before, uint32_t value) {
            static_cast<Qav&>(block).after_write(offset, before, value);
        });
}

uint32_t GigabitBoard::Qav::read_time(uint32_t offset, uint32_t) {
    const uint64_t latched = board_.time_.latched();
    return static_cast<uint32_t>(offset == kSystemTimeLow ? latched % kSecond : latched / kSecond);
}

// What is due goes before any read but the system time's.
void GigabitBoard::Qav::before_read(uint32_t offset) {
    if (offset != kSystemTimeLow && offset != kSystemTimeHigh && active())
        advance();
}

// Any write but a frames-sent counter's may change what can be sent.
void GigabitBoard::Qav::after_write(uint32_t offset, uint32_t before, uint32_t value) {
    unsigned q = 0;
    if (is_frames_sent(offset, q))
        return;
    earliest_ = 0;
    const uint64_t now = board_.clock_ ? board_.clock_() : 0;
    const bool starts = (offset == kTctl && (value & kTctlEnable) && !(before & kTctlEnable)) ||
                        (offset == kSchedulerControl && (value & kQavMode) && !(before & kQavMode));
    if (starts) {
        // Nothing sent while the line was off gives credit.
        for (uint64_t& next : next_)
            next = std::max(next, now);
        line_free_ = std::max(line_free_, now);
    }
    if (active())
        advance();
}

// A new tail for queue q: what was due goes first under the old tail; a
// queue that was empty starts its shaper now.
void GigabitBoard::Qav::post(unsigned q, uint32_t old_tail) {
    ModelRegisterFile& regs = board_.regs_;
    RingEngine& rings = *board_.data_path_.rings_;
    if (q >= kQavQueues || q >= rings.map().transmit.size()) {
        board_.data_path_.transmit_queue(q);
        return;
    }
    const RingRegisters& r = rings.map().transmit[q];
    const uint32_t new_tail = regs.get(r.tail);
    regs.set(r.tail, old_tail);
    advance();
    regs.set(r.tail, new_tail);
    earliest_ = 0;
    if (regs.get(r.head) == old_tail) {
        const uint64_t now = board_.clock_ ? board_.clock_() : 0;
        next_[q] = std::max(next_[q], now);
    }
    advance();
}

void GigabitBoard::Qav::advance() {
    if (running_ || !active())
        return;
    const uint64_t now = board_.clock_ ? board_.clock_() : 0;
    // Nothing can leave before the earliest time the last look found.
    if (now < earliest_)
        return;
    running_ = true;
    ModelRegisterFile& regs = board_.regs_;
    RingEngine& rings = *board_.data_path_.rings_;
    DataPath& path = board_.data_path_;
    const uint32_t control = regs.get(kSchedulerControl);
    const bool shaped = (control & kSrLaunch) != 0;
    const bool timed = (control & (kFetchTimer | kLaunchTimer)) != 0;
    const uint32_t speed = (path.status_value(regs.get(kStatus)) & kStatusSpeed) >> 6;
    const double share = faults_.rate_percent / 100.0;
    const double line_bps = (speed == 2 ? 1e9 : speed == 1 ? 1e8 : 1e7) * share;
    const unsigned queues = std::min<unsigned>(kQavQueues, static_cast<unsigned>(rings.map().transmit.size()));

    // The shaped rate of a queue in bits per second (0: it may not send).
    auto rate = [&](unsigned q) {
        if (!shaped || q >= 2)
            return line_bps;
        const uint32_t slope = regs.get(kIdleSlope + 0x40 * q);
        if ((slope & kSrMode) == 0)
            return line_bps;
        return line_bps * static_cast<double>(slope & 0xFFFFu) / kFullSlope;
    };
    // The virtual time the head frame of queue q may leave, or nothing.
    auto due = [&](unsigned q, uint64_t& at) {
        const RingRegisters& r = rings.map().transmit[q];
        const uint32_t head = regs.get(r.head);
        const uint32_t count = regs.get(r.length) / 16;
        if (!path.transmit_enabled(q) || count == 0 || head == regs.get(r.tail) || rate(q) <= 0)
            return false;
        at = std::max(next_[q], line_free_);
        if (timed) {
            const uint64_t base = static_cast<uint64_t>(regs.get(r.base_high)) << 32 | regs.get(r.base_low);
            RingDescriptor d{};
            if (board_.dma_.read(base + 16ull * head, d.data(), d.size()) &&
                (descriptor_dword(d, 2) & kContextMask) == kContext) {
                // The launch time within the second, nearest the system time.
                const uint64_t system = board_.time_.system_time();
                int64_t launch = static_cast<int64_t>(system - system % kSecond) +
                                 static_cast<int64_t>(descriptor_dword(d, 1) & kLaunchMask) * 32;
                const int64_t here = static_cast<int64_t>(system);
                if (launch + static_cast<int64_t>(kSecond / 2) < here)
                    launch += static_cast<int64_t>(kSecond);
                else if (launch > here + static_cast<int64_t>(kSecond / 2))
                    launch -= static_cast<int64_t>(kSecond);
                const int64_t virtual_launch = static_cast<int64_t>(now) + (launch - here);
                at = std::max<uint64_t>(at, virtual_launch > 0 ? static_cast<uint64_t>(virtual_launch) : 0);
            }
        }
        return true;
    };

    earliest_ = 0;
    for (unsigned guard = 0; guard < 100000; ++guard) {
        int chosen = -1;
        uint64_t chosen_at = 0;
        uint64_t earliest = std::numeric_limits<uint64_t>::max();
        for (unsigned i = 0; i < queues; ++i) {
            const unsigned q = faults_.round_robin ? (turn_ + i) % queues : i;
            uint64_t at = 0;
            if (!due(q, at))
                continue;
            earliest = std::min(earliest, at);
            if (at <= now && (chosen < 0 || at < chosen_at)) {
                chosen = static_cast<int>(q);
                chosen_at = at;
            }
        }
        if (chosen < 0) {
            earliest_ = earliest;
            break;
        }
        const unsigned q = static_cast<unsigned>(chosen);
        // One frame: the queue runs one descriptor at a time up to its end.
        const RingRegisters& r = rings.map().transmit[q];
        const uint32_t tail = regs.get(r.tail);
        const uint32_t count = regs.get(r.length) / 16;
        size_t bytes = 0;
        bool sent = false;
        for (uint32_t step = 0; step < count && !sent; ++step) {
            const uint32_t head = regs.get(r.head);
            if (head == tail)
                break;
            regs.set(r.tail, (head + 1) % count);
            rings.transmit(q, [&](TxPacket& packet) {
                bytes = packet.bytes.size();
                sent = true;
                path.send(packet);
            });
            regs.set(r.tail, tail);
            if (regs.get(r.head) == head)
                break; // the ring refused
        }
        if (!sent) {
            next_[q] = now + 1; // nothing to send after all: look again later
            continue;
        }
        const double bits = static_cast<double>(bytes) * 8;
        line_free_ = chosen_at + static_cast<uint64_t>(bits * 1e9 / line_bps);
        next_[q] = chosen_at + static_cast<uint64_t>(bits * 1e9 / rate(q));
        ++sent_[q];
        regs.set(frames_sent_register(q), regs.get(frames_sent_register(q)) + 1);
        turn_ = (q + 1) % queues;
    }
    running_ = false;
}

} // namespace sim
