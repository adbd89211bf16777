// The gigabit board's features beside the data path: the system time on the
// virtual clock with its adjustment, increment and target time (which
// toggles the software-definable pin, CTRL bit 18), the PTP transmit and
// receive time stamps, the IPsec receive association table, the receive
// steering (EtherType and five-tuple filters, the RSS hash and its
// redirection table), the wake-up status of received frames and link
// changes, the LED log and the circuit-breaker window.
#include "gigabit_blocks.h"
#include "gigabit_board.h"
#include "gigabit_sriov.h"
#include "models/wire/frame.h"

namespace sim {

namespace {

// Transmit descriptor classes (D2 & 0x20F00000) and their time-stamp bits.
constexpr uint32_t kClassMask = 0x20F00000;
constexpr uint32_t kExtendedData = 0x20100000;
constexpr uint32_t kAdvancedData = 0x20300000;
constexpr uint32_t kAdvancedTimeStamp = 1u << 19; // D2
constexpr uint32_t kExtendedTimeStamp = 1u << 4;  // D3

constexpr uint32_t kFilterEnable = 0x80000000;
constexpr uint32_t kFilterQueueEnable = 1u << 29;
constexpr uint32_t kTupleQueueEnable = 1u << 8;
constexpr uint32_t kTupleProtocolMask = 1u << 28;
constexpr uint32_t kTuplePortBypass = 1u << 17;
constexpr uint32_t kMrqcRss = 0x2;
constexpr uint32_t kMrqcTcpIpv4 = 1u << 16;
constexpr uint32_t kMrqcIpv4 = 1u << 17;
constexpr uint32_t kRssTypeTcpIpv4 = 1;
constexpr uint32_t kRssTypeIpv4 = 2;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeArp = 0x0806;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;

// Wake-up events.
constexpr uint32_t kWakeLink = 0x1, kWakeMagic = 0x2, kWakeExact = 0x4, kWakeMulticast = 0x8;
constexpr uint32_t kWakeBroadcast = 0x10, kWakeArp = 0x20, kWakeIpv4 = 0x40, kWakeIpv6 = 0x80;

// A frame too short for an Ethernet header gives 0, which equals none of the three types named
// above, so callers need no length check before they compare with those.
uint16_t ether_type(std::span<const uint8_t> frame) {
    return frame.size() < 14 ? 0 : static_cast<uint16_t>(frame[12] << 8 | frame[13]);
}

} // namespace

// ---- registers --------------------------------------------------------------------------------------

const RegisterSpec GigabitBoard::Features::kRows[5] = {
    hook("LEDCTL", kLedControl, nullptr, write_hook<&Features::write_led>()),
    hook("WUS", kWakeUpStatus, read_hook<&Features::read_wake_up>(), nullptr),
    driven("IPSRXCMD", kIpsecCommand, nullptr, write_hook<&Features::write_ipsec_command>()),
    hook("IPSRXIDX", kIpsecIndex, read_hook<&Features::read_ipsec_index>(), write_hook<&Features::write_ipsec_index>()),
    hook("CB_CMD", kCircuitCommand, nullptr, write_hook<&Features::write_circuit>()),
};

std::span<const RegisterSpec> GigabitBoard::Features::rows() const { return kRows; }

void GigabitBoard::Features::write_led(uint32_t, uint32_t, uint32_t value) {
    // Without an attached clock the entry carries time 0, but the write is still logged.
    led_log_.push_back(LedWrite{board_.clock_ ? board_.clock_() : 0, value});
}

// A link change the wake-up control asks for shows before the read.
uint32_t GigabitBoard::Features::read_wake_up(uint32_t, uint32_t value) {
    // The change is found by comparing the link now with the link at the previous read, so a link
    // that drops and returns between two reads sets nothing here.
    ModelRegisterFile& regs = board_.regs_;
    const uint32_t stored = regs.get(kWakeUpStatus);
    const bool link = board_.data_path_.link_up();
    if (link != link_seen_ && (regs.get(kWakeUpControl) & kWakeLink))
        regs.set(kWakeUpStatus, stored | kWakeLink);
    // Updated even when the wake-up control does not ask for link events, so a change seen while
    // the event is off does not show up later when it is turned on.
    link_seen_ = link;
    // The hook was handed its value before the link bit was set. Masking with the earlier contents
    // adds just the bit this read produced.
    return value | (regs.get(kWakeUpStatus) & ~stored);
}

// Bit 31 starts a table read and the low eight bits choose the association: 0x80000002 copies
// association 2 into the staging registers, the same ones write_ipsec_index takes a new
// association from.
void GigabitBoard::Features::write_ipsec_command(uint32_t, uint32_t, uint32_t value) {
    if ((value & 0x80000000u) == 0)
        return;
    ModelRegisterFile& regs = board_.regs_;
    const size_t index = value & 0xFFu;
    if (index < ipsec_.size()) {
        const IpsecEntry& entry = ipsec_[index];
        regs.set(kIpsecSalt, entry.salt);
        regs.set(kIpsecSpi, entry.spi);
        for (uint32_t w = 0; w < 4; ++w) {
            regs.set(kIpsecKey + 4 * w, entry.key[w]);
            regs.set(kIpsecAddress + 4 * w, entry.address[w]);
        }
    }
    // Recorded even when the index is past the end of the table, in which case the staging
    // registers keep their contents. write_ipsec_index therefore checks the range again before it
    // removes anything.
    loaded_ = static_cast<int>(index);
}

uint32_t GigabitBoard::Features::read_ipsec_index(uint32_t, uint32_t value) {
    // The number of associations is worked out on each read and placed from bit 8 up, so three
    // associations give 0x300 before the mask. Whatever the stored word holds in these fields is
    // dropped first.
    value = (value & ~(kIpsecBusy | kIpsecInUse)) | (static_cast<uint32_t>(ipsec_.size()) << 8 & kIpsecInUse);
    if (board_.faults_.ipsec_busy_forever) {
        value |= kIpsecBusy;
    } else if (busy_reads_ > 0) {
        // Each read uses up one busy answer. With a count of 2, the first two reads after an index
        // write show busy and the third does not.
        --busy_reads_;
        value |= kIpsecBusy;
    }
    return value;
}

// One register serves two operations. With the valid bit set, the write appends an association;
// without it, the write removes the one that write_ipsec_command loaded last, and does nothing to
// the table if none is loaded.
void GigabitBoard::Features::write_ipsec_index(uint32_t, uint32_t, uint32_t value) {
    ModelRegisterFile& regs = board_.regs_;
    if (value & kIpsecValid) {
        // The staged registers go into the next free association.
        IpsecEntry entry;
        entry.salt = regs.get(kIpsecSalt);
        entry.spi = regs.get(kIpsecSpi);
        for (uint32_t w = 0; w < 4; ++w) {
            entry.key[w] = regs.get(kIpsecKey + 4 * w);
            entry.address[w] = regs.get(kIpsecAddress + 4 * w);
        }
        entry.flags = value & 0x1Cu;
        // A full table drops the new association, and the rest of the write goes on as usual. The
        // limit agrees with the eight-bit index of the read command, which reaches 0 to 255.
        if (ipsec_.size() < 256)
            ipsec_.push_back(entry);
    } else if (loaded_ >= 0 && static_cast<size_t>(loaded_) < ipsec_.size()) {
        // After a table read the association read is removed; the ones
        // behind it move up.
        ipsec_.erase(ipsec_.begin() + loaded_);
    }
    // Forgotten after either operation. Otherwise a second write without the valid bit would
    // remove the association that has just moved up into the freed place.
    loaded_ = -1;
    busy_reads_ = board_.faults_.ipsec_busy_reads;
    // Busy and the count are left out because read_ipsec_index supplies them on each read, and the
    // valid bit because it is a request and not a state.
    regs.set(kIpsecIndex, value & ~(kIpsecBusy | kIpsecInUse | kIpsecValid));
}

// Command 1 reads and command 3 writes one register behind the window. The register's number is at
// offset 4 from the command, read data goes to offset 8 and write data comes from offset 0xC.
// Other commands are just stored.
void GigabitBoard::Features::write_circuit(uint32_t, uint32_t, uint32_t value) {
    ModelRegisterFile& regs = board_.regs_;
    const uint32_t command = value & 0x3u;
    // The done bit a host writes back is dropped, so a poll sees it only when this command has
    // completed.
    uint32_t stored = value & ~kCircuitDone;
    if ((command == 1 || command == 3) && !board_.faults_.circuit_never_done) {
        const uint32_t reg = regs.get(kCircuitCommand + 4);
        // The map is the one breaker_register searches, so a filter written here takes effect on
        // the next frame. Reading a register that was not written before gives 0 and leaves a zero
        // entry, which the breaker treats like a missing one.
        if (command == 3)
            circuit_[reg] = regs.get(kCircuitCommand + 0xC);
        else
            regs.set(kCircuitCommand + 8, circuit_[reg]);
        stored |= kCircuitDone;
    }
    regs.set(kCircuitCommand, stored);
}

// ---- time stamps ---------------------------------------------------------------------------------

void GigabitBoard::Features::latch_transmit_stamp(const RingDescriptor& first) {
    const uint32_t d2 = descriptor_dword(first, 2);
    const uint32_t d3 = descriptor_dword(first, 3);
    // The advanced stamp bit lies outside the class mask, so it does not disturb the comparison:
    // 0x20380000 gives class 0x20300000 and has bit 19 set, which asks for a stamp.
    const uint32_t kind = d2 & kClassMask;
    const bool asks =
        (kind == kAdvancedData && (d2 & kAdvancedTimeStamp)) || (kind == kExtendedData && (d3 & kExtendedTimeStamp));
    if (asks)
        (void)board_.time_.latch_transmit();
}

void GigabitBoard::Features::latch_receive_stamp(std::span<const uint8_t> frame) {
    // Frames of the EtherType filter 0 names are stamped, with the PTP
    // sequence id: bytes 30 and 31 of the PTP message.
    const uint32_t filter = board_.regs_.get(kEtherTypeFilter);
    // The filter's enable bit is enough here; the queue enable bit matters to steer alone.
    if ((filter & kFilterEnable) == 0 || ether_type(frame) != (filter & 0xFFFFu))
        return;
    uint16_t sequence = 0;
    // The sequence id sits at frame bytes 44 and 45, behind the 14-byte Ethernet header. A shorter
    // frame is still stamped, with sequence 0.
    if (frame.size() >= 14 + 32)
        sequence = static_cast<uint16_t>(frame[14 + 30] << 8 | frame[14 + 31]);
    (void)board_.time_.latch_receive(sequence);
}

// ---- receive steering -------------------------------------------------------------------------------

uint32_t GigabitBoard::Features::rss_hash(std::span<const uint8_t> frame, uint32_t& type) const {
    // Type 0 tells the caller that no hash was made. The hash itself cannot say so, since 0 is
    // also a possible result.
    type = 0;
    const uint32_t mrqc = board_.regs_.get(kMrqc);
    if (ether_type(frame) != kEtherTypeIpv4 || frame.size() < 34)
        return 0;
    // The low four bits count 32-bit words: a first byte of 0x45 means a 20-byte header, which
    // puts the TCP ports at frame byte 34.
    const size_t header = static_cast<size_t>(frame[14] & 0xFu) * 4u;
    std::vector<uint8_t> input(frame.begin() + 26, frame.begin() + 34); // source and destination addresses
    // The two ports join the addresses, making 12 input bytes in place of 8. A TCP frame that
    // fails this test, because TCP hashing is off or the ports are cut off, can still be hashed by
    // its addresses below.
    if (frame[23] == 6 && (mrqc & kMrqcTcpIpv4) && frame.size() >= 14 + header + 4) {
        input.insert(input.end(), frame.begin() + 14 + static_cast<long>(header),
                     frame.begin() + 14 + static_cast<long>(header) + 4);
        type = kRssTypeTcpIpv4;
    } else if (mrqc & kMrqcIpv4) {
        type = kRssTypeIpv4;
    } else {
        return 0;
    }
    // Toeplitz over the key: each set input bit adds the 32 key bits that
    // start at its position.
    uint8_t key[40];
    // Each register holds four key bytes, lowest byte first: byte 6 is bits 16 to 23 of the
    // register at offset 4.
    for (uint32_t i = 0; i < 40; ++i)
        key[i] = static_cast<uint8_t>(board_.regs_.get(kHashKey + (i & ~3u)) >> (8 * (i & 3u)));
    // Bits are counted from the top of each byte. The longest input has 96 bits, so the last
    // window ends at key bit 126, well inside the 320.
    auto key_bit = [&key](size_t bit) { return bit < 320 ? (key[bit / 8] >> (7 - bit % 8)) & 1u : 0u; };
    uint32_t hash = 0;
    for (size_t bit = 0; bit < input.size() * 8; ++bit) {
        if ((input[bit / 8] >> (7 - bit % 8)) & 1u) {
            uint32_t window = 0;
            for (size_t k = 0; k < 32; ++k)
                window = window << 1 | key_bit(bit + k);
            hash ^= window;
        }
    }
    return hash;
}

// The order is the priority: EtherType filters, then five-tuple filters, then RSS. The first
// filter that matches ends the search. If nothing matches, the queue keeps the value the caller
// passed in, and the completion is filled in only by the RSS step.
void GigabitBoard::Features::steer(std::span<const uint8_t> frame, unsigned& queue, RxCompletion& completion) const {
    const unsigned queues = static_cast<unsigned>(board_.data_path_.rings_->map().receive.size());
    auto take = [&](unsigned q) {
        // A queue without a receive ring is ignored and the caller's choice stands. A matching
        // filter that names one still ends the search.
        if (q < queues)
            queue = q;
    };
    const uint16_t type = ether_type(frame);
    for (uint32_t n = 0; n < 8; ++n) {
        const uint32_t filter = board_.regs_.get(kEtherTypeFilter + 4 * n);
        if ((filter & kFilterEnable) && (filter & kFilterQueueEnable) && type == (filter & 0xFFFFu)) {
            take((filter >> 16) & 0x7u);
            return;
        }
    }
    if (type == kEtherTypeIpv4 && frame.size() >= 34) {
        const size_t header = static_cast<size_t>(frame[14] & 0xFu) * 4u;
        const uint8_t protocol = frame[23];
        const size_t port = 14 + header + 2;
        // The test covers both port bytes. With a 20-byte header they are bytes 36 and 37, so the
        // frame needs at least 38.
        if (frame.size() >= port + 2) {
            // The port as the filter holds it: its two bytes swapped.
            const uint32_t destination = frame[port] | static_cast<uint32_t>(frame[port + 1]) << 8;
            for (uint32_t n = 0; n < 8; ++n) {
                const uint32_t control = board_.regs_.get(kTupleQueue + 4 * n);
                const uint32_t immediate = board_.regs_.get(kTupleImmediate + 4 * n);
                if ((control & kTupleQueueEnable) == 0)
                    continue;
                const bool protocol_ok = (control & kTupleProtocolMask) || (control & 0xFFu) == protocol;
                // Destination port 319 arrives as the bytes 0x01 and 0x3F, so the filter must hold
                // 0x3F01 to match. With both bypass bits set, a filter takes whatever IPv4 frame
                // gets this far.
                const bool port_ok = (immediate & kTuplePortBypass) || (immediate & 0xFFFFu) == destination;
                if (protocol_ok && port_ok) {
                    take((control >> 16) & 0x7u);
                    return;
                }
            }
        }
    }
    if ((board_.regs_.get(kMrqc) & 0x3u) == kMrqcRss) {
        uint32_t rss_type = 0;
        const uint32_t hash = rss_hash(frame, rss_type);
        if (rss_type != 0) {
            completion.rss_type = rss_type;
            completion.hash = hash;
            // The low seven hash bits pick one of 128 one-byte entries, four to a register. Index
            // 45 reads the register at offset 44 and shifts by 8; the low four bits of that byte
            // are the queue.
            const uint32_t index = hash & 0x7Fu;
            take((board_.regs_.get(kRedirectionTable + (index & ~3u)) >> (8 * (index & 3u))) & 0xFu);
        }
    }
}

// ---- wake-up ---------------------------------------------------------------------------------------------

void GigabitBoard::Features::note_wake_up(std::span<const uint8_t> frame) {
    const uint32_t wanted = board_.regs_.get(kWakeUpControl);
    if (wanted == 0 || frame.size() < 14)
        return;
    uint32_t events = 0;
    // Broadcast is tested first because its address also has the multicast bit set, and would
    // otherwise be reported as multicast.
    if (frame::is_broadcast(frame)) {
        events |= kWakeBroadcast;
    } else if (frame::is_multicast(frame)) {
        events |= kWakeMulticast;
    } else {
        // The destination is packed as the address registers hold it, first byte lowest:
        // 02:00:00:00:00:01 gives low 0x00000002 and high 0x0100.
        const uint32_t low = static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
                             static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
        const uint32_t high = static_cast<uint32_t>(frame[4]) | static_cast<uint32_t>(frame[5]) << 8;
        for (unsigned entry = 0; entry < kReceiveAddresses; ++entry) {
            const uint32_t rah = board_.regs_.get(gigabit_receive_address(entry) + 4);
            // Bit 31 marks the entry as in use, so an empty entry does not match an all-zero
            // address.
            if ((rah & 0x80000000u) && (rah & 0xFFFFu) == high &&
                board_.regs_.get(gigabit_receive_address(entry)) == low)
                events |= kWakeExact;
        }
    }
    switch (ether_type(frame)) {
    case kEtherTypeArp:
        events |= kWakeArp;
        break;
    case kEtherTypeIpv4:
        events |= kWakeIpv4;
        break;
    case kEtherTypeIpv6:
        events |= kWakeIpv6;
        break;
    default:
        break;
    }
    // A magic packet: six 0xFF bytes, then the station address sixteen times.
    const uint32_t ral = board_.regs_.get(kRal0);
    const uint32_t rah = board_.regs_.get(kRah0);
    const uint8_t station[6] = {static_cast<uint8_t>(ral),       static_cast<uint8_t>(ral >> 8),
                                static_cast<uint8_t>(ral >> 16), static_cast<uint8_t>(ral >> 24),
                                static_cast<uint8_t>(rah),       static_cast<uint8_t>(rah >> 8)};
    // The pattern may start at any byte behind the Ethernet header and takes 102 bytes, so a frame
    // below 116 bytes is not searched. The sizes are added on the left because subtracting them
    // from a short frame's unsigned size would wrap.
    for (size_t start = 14; start + 6 + 96 <= frame.size() && (events & kWakeMagic) == 0; ++start) {
        bool match = true;
        for (size_t i = 0; i < 6 && match; ++i)
            match = frame[start + i] == 0xFF;
        for (size_t i = 0; i < 96 && match; ++i)
            match = frame[start + 6 + i] == station[i % 6];
        if (match)
            events |= kWakeMagic;
    }
    // Events add to those already recorded, and those the control does not ask for are dropped
    // here.
    board_.regs_.set(kWakeUpStatus, board_.regs_.get(kWakeUpStatus) | (events & wanted));
}

} // namespace sim
