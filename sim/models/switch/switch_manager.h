// A stand-in for the switch manager, the firmware that owns the switch,
// as a port function (PF) meets it across its switch-manager mailbox,
// written from the mailbox's and the messages' formats alone.
//
// Its side of the mailbox: a header in word 0 of its window (the PF's read
// window) and data in words 1-511, wrapping from 511 to 1; head (the next
// PF word it reads) and tail (the next word it writes) in 1-511; header =
// tail | version << 12 | head << 16 | error << 28. It answers when the PF
// rings it:
//   - a version-0 header (a reset or a connect) with version 0, starting
//     its side over; a header with the error field the same way, dropping
//     the messages it had in flight;
//   - a version-1 header with version 1: what the PF read is taken off,
//     the PF's new words read and their whole messages handled, and as
//     much as fits of what it has to send written (at most 510 words
//     unread by the PF at a time).
// Messages (TLV: header id | 0x10000 | length << 20, attributes id |
// length << 20 with their payload padded to words):
//   - 0x100, the port-map request: answered with attribute 0 (the table
//     status) and attribute 1, the port map (0xFF000100 unless set);
//   - 1 (multicast mode: attribute 2 = mode << 16 | glort), 2 (forwarding:
//     attribute 3, 12 bytes: address bytes 2-5 big-endian; bytes 0-1
//     big-endian and the VLAN; glort, flags and action 0 add / 1 delete),
//     0x200 and 0x201 (port enable and disable: attribute 12 = count << 16
//     | first glort): applied to its tables and answered with the same id
//     and attribute 0, the 28-byte table status (status, then used and
//     available entries of the MAC, next-hop and FFU tables);
//   - 0, a self-test: attributes 1-11 (and a nested 12) compared with the
//     test patterns, answered with attribute 13 = 0 or -9.
// Every message is recorded, decoded. On demand it sends any words as a
// message (a PVID update 0x400, an id it should not, malformed ones), and
// answers wrongly: silence, a reset, the error field, another version, a
// head or tail out of range, a few words at a time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace sim {

// A TLV message as the stand-in decoded it.
struct SwitchManagerMessage {
    struct Attribute {
        uint16_t id = 0;
        uint32_t length = 0; // bytes
        std::vector<uint32_t> payload;
    };
    uint16_t id = 0;
    bool message_flag = false;
    uint32_t length = 0;             // bytes after the header
    bool attributes_complete = true; // false: an attribute ran past the message
    std::vector<Attribute> attributes;

    const Attribute* find(uint16_t attribute) const;
};

// A TLV message's words, built the stand-in's way.
class SwitchTlvWriter {
  public:
    explicit SwitchTlvWriter(uint16_t id) : words_{id | 0x10000u} {}
    // A 32-bit value, a little-endian structure, a bare attribute.
    SwitchTlvWriter& value(uint16_t attribute, uint32_t v) { return raw(attribute, 4, {v}); }
    SwitchTlvWriter& words(uint16_t attribute, const std::vector<uint32_t>& payload) {
        return raw(attribute, static_cast<uint32_t>(4 * payload.size()), payload);
    }
    SwitchTlvWriter& flag(uint16_t attribute) { return raw(attribute, 0, {}); }
    // An attribute header of any length with the payload words given.
    SwitchTlvWriter& raw(uint16_t attribute, uint32_t length, const std::vector<uint32_t>& payload);
    // The message's length field set to `length` whatever it holds.
    SwitchTlvWriter& claim(uint32_t length);
    std::vector<uint32_t> done() const { return words_; }

  private:
    std::vector<uint32_t> words_;
};

struct SwitchMacEntry {
    std::array<uint8_t, 6> mac{};
    uint16_t vlan = 0;
    uint16_t glort = 0;
    uint8_t flags = 0;
    bool operator==(const SwitchMacEntry&) const = default;
};

class SwitchManager {
  public:
    static constexpr unsigned kWindowWords = 512;
    static constexpr unsigned kPositions = kWindowWords - 1; // data words 1-511
    static constexpr uint32_t kDefaultPortMap = 0xFF000100u;
    static constexpr uint32_t kMacTableSize = 16384, kNextHopTableSize = 8192, kFfuTableSize = 4096;

    struct Faults {
        bool silent = false;           // never answers
        bool reset_next = false;       // the next ring: a reset (version 0), its side started over
        bool error_next = false;       // the next answer carries error 1
        int version_next = -1;         // the next answer's version (-1: the protocol's)
        int head_next = -1;            // the next answer's head field (-1: its own)
        int tail_next = -1;            // the next answer's tail field (-1: its own)
        unsigned words_per_answer = 0; // new words written per answer at most (0: all that fit)
    };
    struct Counters {
        uint64_t rings = 0;
        uint64_t answers = 0;
        uint64_t resets = 0;      // its side started over
        uint64_t errors_seen = 0; // PF headers with the error field
        uint64_t dropped = 0;     // messages in flight dropped by an error
    };
    struct Tables {
        std::vector<SwitchMacEntry> mac;
        std::map<uint16_t, uint8_t> xcast_modes; // by glort
        std::map<uint16_t, bool> ports;          // by glort: enabled
    };

    // `words`: its own write window (the PF's read window), then the PF's
    // write window, 512 words each. `ring_pf` rings the PF.
    SwitchManager(uint32_t* words, std::function<void()> ring_pf)
        : own_(words), pf_(words + kWindowWords), ring_pf_(std::move(ring_pf)) {}

    // The PF wrote its control register with the ring bit.
    void rung();
    // Power-on: nothing queued, received or applied, its side at 1 (its
    // faults and counters stay).
    void reset();

    // Words to send as one message, queued behind the answers; while
    // connected it writes what fits at once and rings the PF.
    void send(const std::vector<uint32_t>& message);
    void set_port_map(uint32_t map) { port_map_ = map; }

    // Version 1 seen since its side last started over.
    bool connected() const { return connected_; }
    unsigned head() const { return head_; }
    unsigned tail() const { return tail_; }
    // Words queued or in flight, and those of them not yet written.
    size_t pending_words() const { return out_.size(); }
    size_t unsent_words() const { return out_.size() - written_; }
    const std::vector<SwitchManagerMessage>& received() const { return received_; }
    static SwitchManagerMessage Decode(const std::vector<uint32_t>& words);

    Tables& tables() { return tables_; }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

  private:
    static unsigned Advance(unsigned position, unsigned n) { return (position - 1 + n) % kPositions + 1; }
    static unsigned Distance(unsigned from, unsigned to) { return (to + kPositions - from) % kPositions; }
    static bool Valid(unsigned position) { return position >= 1 && position <= kPositions; }

    void start_over();
    void drop_in_flight();
    void acknowledge(unsigned pf_head);
    void read_from(unsigned pf_tail);
    void write_out();
    void answer(uint32_t version);
    void handle(const std::vector<uint32_t>& words);
    void queue(const std::vector<uint32_t>& message);
    std::vector<uint32_t> table_status() const;
    int32_t self_test(const SwitchManagerMessage& message) const;

    uint32_t* own_;
    uint32_t* pf_;
    std::function<void()> ring_pf_;
    unsigned head_ = 1, tail_ = 1;
    bool connected_ = false;
    // What it sends: the words in order, each message's length, the words
    // in the window the PF has not yet acknowledged (from the front) and
    // the front message's words already acknowledged.
    std::deque<uint32_t> out_;
    std::deque<size_t> out_lengths_;
    size_t written_ = 0;
    size_t front_done_ = 0;
    std::vector<uint32_t> rx_;
    std::vector<SwitchManagerMessage> received_;
    uint32_t port_map_ = kDefaultPortMap;
    Tables tables_;
    Faults faults_;
    Counters counters_;
};

} // namespace sim
