/*
 * Plays the firmware's end of a two-way ring of words: it takes messages out of the PF's window,
 * applies them to its tables and puts replies into its own window. A ring enters at rung(), which
 * settles acknowledgements, then reads, then writes, then publishes a header and rings back.
 * Replies pass through one queue, out_, whose first written_ words are already in the window
 * awaiting acknowledgement. The helpers at the top split messages into attributes and check
 * self-test attributes against fixed patterns.
 */
#include "switch_manager.h"

#include <algorithm>

namespace sim {

namespace switch_manager {

constexpr uint32_t kMessageFlag = 0x10000u;
// The length field is the top 12 bits, so it can state at most 4095 bytes.
constexpr uint32_t Length(uint32_t header) { return header >> 20; }
// Rounds up to whole words: 7 bytes take 2 words, 0 bytes take none.
constexpr size_t Words(uint32_t bytes) { return (bytes + 3u) / 4u; }

// The self-test's patterns, as attribute k's length and payload; the
// string's and the address's bytes are compared as far as their length
// (and the VLAN) go, a value as far as its width.
struct Pattern {
    uint32_t length;
    std::array<uint32_t, 2> words;
};
// Indexed by attribute id; entry 0 is a filler that keeps ids 1 to 11 in step with their index.
constexpr Pattern kPatterns[12] = {
    {0, {0, 0}},
    {7, {0x6D696C70u, 0x006B73u}}, // "plimsk" and its zero
    {6, {0x78563412u, 0x0FEDBC9Au}},
    {1, {0x87u, 0}},
    {2, {0x8765u, 0}},
    {4, {0x87654321u, 0}},
    {8, {0x76543210u, 0xFEDCBA98u}},
    {1, {0xEEu, 0}},
    {2, {0xEDCCu, 0}},
    {4, {0xFEDCA988u, 0}},
    {8, {0x65432110u, 0xEDCBA987u}},
    {8, {0x12345678u, 0x9ABCDEF0u}},
};
constexpr uint16_t kNested = 12, kResult = 13;
constexpr int32_t kMismatch = -9;

// The id must be below 12, as it indexes the table unchecked; Compare() makes sure of that. Length
// and payload size are tested first, so the byte loop stays inside both arrays.
bool Matches(const SwitchManagerMessage::Attribute& a) {
    const Pattern& p = kPatterns[a.id];
    if (a.length != p.length || a.payload.size() < Words(p.length))
        return false;
    for (uint32_t byte = 0; byte < p.length; ++byte) {
        // Bytes are taken from the low end of each word, so pad bytes beyond the length do not
        // affect the result.
        const uint32_t shift = 8u * (byte % 4u);
        if (((a.payload[byte / 4] >> shift) & 0xFFu) != ((p.words[byte / 4] >> shift) & 0xFFu))
            return false;
    }
    // The address's VLAN sits in the pad bytes of its second word.
    return a.id != 2 || (a.payload[1] >> 16) == (p.words[1] >> 16);
}

// Attributes from `words` (a message's or a nested attribute's payload).
std::vector<SwitchManagerMessage::Attribute> Attributes(const std::vector<uint32_t>& words, bool& complete) {
    // A header of 0x00700001 is id 1 with 7 bytes, so two payload words follow and the next header
    // is three words on. A bare attribute still advances by its header word, so the loop ends.
    std::vector<SwitchManagerMessage::Attribute> found;
    complete = true;
    size_t at = 0;
    while (at < words.size()) {
        SwitchManagerMessage::Attribute a;
        a.id = static_cast<uint16_t>(words[at]);
        a.length = Length(words[at]);
        const size_t payload = Words(a.length);
        // An attribute that would run past the end is not stored; those found before it are still
        // returned.
        if (at + 1 + payload > words.size()) {
            complete = false;
            break;
        }
        a.payload.assign(words.begin() + static_cast<long>(at + 1),
                         words.begin() + static_cast<long>(at + 1 + payload));
        found.push_back(std::move(a));
        at += 1 + payload;
    }
    return found;
}

// Stops at the first mismatch. Ids without a pattern are ignored, so an empty list passes, and a
// nested attribute at depth 16 is passed over without being opened, which bounds the recursion.
int32_t Compare(const std::vector<SwitchManagerMessage::Attribute>& attributes, int depth) {
    for (const SwitchManagerMessage::Attribute& a : attributes) {
        if (a.id >= 1 && a.id <= 11 && !Matches(a))
            return kMismatch;
        if (a.id == kNested && depth < 16) {
            bool complete = true;
            const int32_t inner = Compare(Attributes(a.payload, complete), depth + 1);
            if (inner != 0 || !complete)
                return inner != 0 ? inner : kMismatch;
        }
    }
    return 0;
}

} // namespace switch_manager

// Gives the first attribute with that id, as a pointer into this message that lasts as long as its
// attribute list is unchanged.
const SwitchManagerMessage::Attribute* SwitchManagerMessage::find(uint16_t attribute) const {
    for (const Attribute& a : attributes)
        if (a.id == attribute)
            return &a;
    return nullptr;
}

SwitchTlvWriter& SwitchTlvWriter::raw(uint16_t attribute, uint32_t length, const std::vector<uint32_t>& payload) {
    words_.push_back(attribute | length << 20);
    words_.insert(words_.end(), payload.begin(), payload.end());
    // The message length grows by the words really added, header included, whatever length the
    // attribute claims: value() adds 8 bytes. Adding at bit 20 leaves the id and the flag alone.
    words_[0] += static_cast<uint32_t>(4u * (1u + payload.size())) << 20;
    return *this;
}

// Belongs after the last attribute, because a later raw() adds to the claimed length.
SwitchTlvWriter& SwitchTlvWriter::claim(uint32_t length) {
    words_[0] = (words_[0] & 0xFFFFFu) | length << 20;
    return *this;
}

SwitchManagerMessage SwitchManager::Decode(const std::vector<uint32_t>& words) {
    using namespace switch_manager;
    SwitchManagerMessage m;
    if (words.empty())
        return m;
    m.id = static_cast<uint16_t>(words[0]);
    m.message_flag = (words[0] & kMessageFlag) != 0;
    m.length = Length(words[0]);
    // Cuts at the shorter of the stated length and the words given, so trailing words are ignored
    // and a too large length cannot read past the end.
    const size_t end = std::min(words.size(), 1 + Words(m.length));
    m.attributes = Attributes(std::vector<uint32_t>(words.begin() + 1, words.begin() + static_cast<long>(end)),
                              m.attributes_complete);
    return m;
}

void SwitchManager::reset() {
    start_over();
    out_.clear();
    out_lengths_.clear();
    front_done_ = 0;
    received_.clear();
    tables_ = {};
    port_map_ = kDefaultPortMap;
}

void SwitchManager::start_over() {
    head_ = tail_ = 1;
    connected_ = false;
    // What was in flight goes again from the start of its message.
    written_ = 0;
    front_done_ = 0;
    // A half-received message is forgotten, as its remaining words will not follow once both
    // positions restart.
    rx_.clear();
}

// Removes whole messages, including the unwritten rest of one already begun, since the PF could
// not use a fragment. With lengths 10, 5 and 20, 4 words acknowledged and 8 written, the first
// takes 6 of the 8, the second the other 2, and the third stays queued.
void SwitchManager::drop_in_flight() {
    size_t in_flight = written_;
    while (!out_lengths_.empty() && (in_flight != 0 || front_done_ != 0)) {
        const size_t left = out_lengths_.front() - front_done_;
        out_.erase(out_.begin(), out_.begin() + static_cast<long>(left));
        in_flight = in_flight > left ? in_flight - left : 0;
        out_lengths_.pop_front();
        front_done_ = 0;
        ++counters_.dropped;
    }
}

void SwitchManager::rung() {
    ++counters_.rings;
    if (faults_.silent)
        return;
    const uint32_t header = pf_[0];
    // A header of 0x00051003 gives tail 3, version 1 and head 5.
    const unsigned pf_tail = header & 0xFFFu, pf_head = (header >> 16) & 0xFFFu;
    const uint32_t version = (header >> 12) & 0xFu, error = header >> 28;
    // This fault overrides whatever the PF's header says, and its words go unread.
    if (faults_.reset_next) {
        faults_.reset_next = false;
        ++counters_.resets;
        start_over();
        answer(0);
        return;
    }
    if (error != 0) {
        ++counters_.errors_seen;
        // Must come before start_over(), which zeroes the two counts that tell what was in flight.
        drop_in_flight();
    }
    if (error != 0 || version == 0) {
        ++counters_.resets;
        start_over();
        answer(0);
        return;
    }
    // Any other version is ignored without an answer.
    if (version != 1)
        return;
    connected_ = true;
    // Acknowledging first frees room for write_out(), and reading before writing lets replies go
    // out in this same answer. A position outside 1 to 511 skips its step, but the answer is still
    // sent.
    if (Valid(pf_head))
        acknowledge(pf_head);
    if (Valid(pf_tail))
        read_from(pf_tail);
    write_out();
    answer(1);
}

void SwitchManager::acknowledge(unsigned pf_head) {
    // The PF's head is the next word it will read. With tail 11, 10 words written and head 5, 6
    // are unread and 4 are taken off.
    const size_t unread = Distance(pf_head, tail_);
    if (unread > written_)
        return; // a head it never wrote up to
    size_t taken = written_ - unread;
    written_ = unread;
    while (taken != 0 && !out_lengths_.empty()) {
        // Steps stop at message ends, so front_done_ describes the front message even when one
        // acknowledgement spans several.
        const size_t step = std::min(taken, out_lengths_.front() - front_done_);
        out_.erase(out_.begin(), out_.begin() + static_cast<long>(step));
        front_done_ += step;
        taken -= step;
        if (front_done_ == out_lengths_.front()) {
            out_lengths_.pop_front();
            front_done_ = 0;
        }
    }
}

void SwitchManager::read_from(unsigned pf_tail) {
    using namespace switch_manager;
    // With head 510 and tail 2 this takes three words, at 510, 511 and 1. Equal positions mean
    // nothing new.
    for (unsigned n = Distance(head_, pf_tail), at = head_; n != 0; --n, at = Advance(at, 1))
        rx_.push_back(pf_[at]);
    head_ = pf_tail;
    while (!rx_.empty()) {
        const size_t words = 1 + Words(Length(rx_[0]));
        // A message may arrive over several rings; its first words wait in rx_ until the rest is
        // there.
        if (rx_.size() < words)
            break;
        const std::vector<uint32_t> message(rx_.begin(), rx_.begin() + static_cast<long>(words));
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(words));
        handle(message);
    }
}

void SwitchManager::write_out() {
    // At most 510 words unread by the PF: a full lap would read as none.
    const size_t room = kPositions - 1 - written_;
    // With 500 words unread and 30 unsent, 10 are written and 20 wait for a later acknowledgement.
    size_t n = std::min(room, out_.size() - written_);
    if (faults_.words_per_answer != 0)
        n = std::min<size_t>(n, faults_.words_per_answer);
    for (size_t i = 0; i < n; ++i) {
        own_[tail_] = out_[written_ + i];
        tail_ = Advance(tail_, 1);
    }
    written_ += n;
}

// Call it after write_out(), so that the tail it publishes covers words already in the window. The
// ring comes last, when the header is in place.
void SwitchManager::answer(uint32_t version) {
    const uint32_t head = faults_.head_next >= 0 ? static_cast<uint32_t>(faults_.head_next) : head_;
    const uint32_t tail = faults_.tail_next >= 0 ? static_cast<uint32_t>(faults_.tail_next) : tail_;
    if (faults_.version_next >= 0)
        version = static_cast<uint32_t>(faults_.version_next);
    const uint32_t error = faults_.error_next ? 1u : 0u;
    // These faults last for one answer; silent and words_per_answer stay until changed.
    faults_.head_next = faults_.tail_next = faults_.version_next = -1;
    faults_.error_next = false;
    own_[0] = (tail & 0xFFFu) | (version & 0xFu) << 12 | (head & 0xFFFu) << 16 | error << 28;
    ++counters_.answers;
    ring_pf_();
}

// Before a connection the message just waits in the queue for the first version-1 ring. An empty
// one queues nothing, though a connected PF is still rung.
void SwitchManager::send(const std::vector<uint32_t>& message) {
    queue(message);
    // Connected, it writes what fits at once and rings the PF.
    if (connected_ && !faults_.silent) {
        write_out();
        answer(1);
    }
}

void SwitchManager::queue(const std::vector<uint32_t>& message) {
    if (message.empty())
        return;
    out_.insert(out_.end(), message.begin(), message.end());
    out_lengths_.push_back(message.size());
}

std::vector<uint32_t> SwitchManager::table_status() const {
    const uint32_t used = static_cast<uint32_t>(tables_.mac.size());
    // Only the MAC counts move: two entries give 2 used and 16382 available.
    return {0, used, kMacTableSize - used, 0, kNextHopTableSize, 0, kFfuTableSize};
}

int32_t SwitchManager::self_test(const SwitchManagerMessage& message) const {
    return message.attributes_complete ? switch_manager::Compare(message.attributes, 0) : switch_manager::kMismatch;
}

void SwitchManager::handle(const std::vector<uint32_t>& words) {
    using namespace switch_manager;
    const SwitchManagerMessage m = Decode(words);
    // Recorded before the checks, so malformed messages can be inspected although they get no
    // reply.
    received_.push_back(m);
    if (!m.message_flag || !m.attributes_complete)
        return;
    switch (m.id) {
    case 0x100:
        queue(SwitchTlvWriter(0x100).words(0, table_status()).value(1, port_map_).done());
        break;
    case 0x1:
        // A payload of 0x00030005 sets mode 3 for glort 5. The reply goes out even if the
        // attribute is missing.
        if (const auto* a = m.find(2); a != nullptr && !a->payload.empty())
            tables_.xcast_modes[static_cast<uint16_t>(a->payload[0])] = static_cast<uint8_t>(a->payload[0] >> 16);
        queue(SwitchTlvWriter(0x1).words(0, table_status()).done());
        break;
    case 0x2:
        if (const auto* a = m.find(3); a != nullptr && a->payload.size() >= 3) {
            const uint32_t lower = a->payload[0], upper = a->payload[1], rest = a->payload[2];
            SwitchMacEntry entry;
            // The address 02:11:22:33:44:55 arrives as lower 0x22334455 with 0x0211 in the low
            // half of upper.
            entry.mac = {static_cast<uint8_t>(upper >> 8),  static_cast<uint8_t>(upper),
                         static_cast<uint8_t>(lower >> 24), static_cast<uint8_t>(lower >> 16),
                         static_cast<uint8_t>(lower >> 8),  static_cast<uint8_t>(lower)};
            entry.vlan = static_cast<uint16_t>((upper >> 16) & 0x7FFFu);
            entry.glort = static_cast<uint16_t>(rest);
            entry.flags = static_cast<uint8_t>(rest >> 16);
            const bool remove = (rest >> 24) == 1;
            auto& table = tables_.mac;
            const auto same = [&entry](const SwitchMacEntry& e) {
                return e.mac == entry.mac && e.vlan == entry.vlan && e.glort == entry.glort;
            };
            // The old entry goes first, so adding it again updates its flags instead of making a
            // duplicate. An add to a full table is dropped, with the usual reply.
            table.erase(std::remove_if(table.begin(), table.end(), same), table.end());
            if (!remove && table.size() < kMacTableSize)
                table.push_back(entry);
        }
        queue(SwitchTlvWriter(0x2).words(0, table_status()).done());
        break;
    case 0x200:
    case 0x201:
        if (const auto* a = m.find(12); a != nullptr && !a->payload.empty()) {
            const uint16_t first = static_cast<uint16_t>(a->payload[0]);
            const uint32_t count = a->payload[0] >> 16;
            // A payload of 0x00040010 covers glorts 0x10 to 0x13. Disabling stores false and keeps
            // the entry.
            for (uint32_t g = 0; g < count; ++g)
                tables_.ports[static_cast<uint16_t>(first + g)] = m.id == 0x200;
        }
        queue(SwitchTlvWriter(m.id).words(0, table_status()).done());
        break;
    case 0x0:
        // A message that carries a result is itself an answer; replying to it could start an
        // endless exchange.
        if (m.find(kResult) == nullptr)
            queue(SwitchTlvWriter(0).value(kResult, static_cast<uint32_t>(self_test(m))).done());
        break;
    default:
        break;
    }
}

} // namespace sim
