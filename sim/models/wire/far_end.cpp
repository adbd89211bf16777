/*
 * Builds and parses the diagnostic protocol's frames and plays its two far-end roles on a
 * simulated cable. The responder counts each arriving frame, obeys the commands it knows and
 * treats other frames as data to echo. The sender is a state machine that goes from Idle through
 * Searching, Sending and Commands to Done. Received frames push it forward, while polls only start
 * or repeat the search. Both update their state before they call send(), so a reply delivered from
 * inside that call meets the right state.
 */
#include "far_end.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace protocol {
namespace {

// Neither array has a terminating zero, so sizeof is exactly the number of bytes to copy or
// compare.
constexpr char kCommandSignature[12] = {'B', 'R', 'E', 'V', ' ', 'C', 'O', 'M', 'M', 'A', 'N', 'D'};
constexpr char kDiagnosticText[18] = {'A', 'D', 'A', 'P', 'T', 'E', 'R', ' ', 'D',
                                      'I', 'A', 'G', 'N', 'O', 'S', 'T', 'I', 'C'};

// The frame must already hold at least 12 bytes; nothing is checked or resized here.
void put_addresses(std::vector<uint8_t>& frame, const MacAddress& destination, const MacAddress& source) {
    std::copy(destination.begin(), destination.end(), frame.begin());
    std::copy(source.begin(), source.end(), frame.begin() + 6);
}

} // namespace

std::vector<uint8_t> command_frame(const MacAddress& destination, const MacAddress& source, uint32_t command,
                                   std::span<const uint8_t> data) {
    // The zero fill also pads short data, so a receiver always finds 70 data bytes. Longer data is
    // cut off, since 30 + 70 is the end of the frame.
    std::vector<uint8_t> frame(kCommandFrameBytes, 0);
    put_addresses(frame, destination, source);
    frame[12] = static_cast<uint8_t>(kCommandFrameBytes);
    frame[13] = 0;
    std::memcpy(frame.data() + 14, kCommandSignature, sizeof(kCommandSignature));
    for (int i = 0; i < 4; ++i)
        frame[26 + i] = static_cast<uint8_t>(command >> (8 * i));
    std::copy_n(data.begin(), std::min(data.size(), kCommandDataBytes), frame.begin() + 30);
    return frame;
}

// The size test comes first because the compare and the number reach up to byte 29. Bytes 12-13
// are not looked at.
uint32_t command_of(std::span<const uint8_t> frame) {
    if (frame.size() < 30 || std::memcmp(frame.data() + 14, kCommandSignature, sizeof(kCommandSignature)) != 0)
        return kData;
    return static_cast<uint32_t>(frame[26]) | static_cast<uint32_t>(frame[27]) << 8 |
           static_cast<uint32_t>(frame[28]) << 16 | static_cast<uint32_t>(frame[29]) << 24;
}

// The signature is not checked, so call command_of() first. The result points into the frame and
// is valid only as long as the frame's bytes are.
std::span<const uint8_t> command_data(std::span<const uint8_t> frame) {
    if (frame.size() <= 30)
        return {};
    return frame.subspan(30, std::min(frame.size() - 30, kCommandDataBytes));
}

// 36 is the end of the text: 18 + 18. The EtherType is not tested.
bool has_diagnostic_signature(std::span<const uint8_t> frame) {
    if (frame.size() < 36)
        return false;
    for (size_t i = 14; i < 18; ++i)
        if (frame[i] != 0)
            return false;
    return std::memcmp(frame.data() + 18, kDiagnosticText, sizeof(kDiagnosticText)) == 0;
}

std::vector<uint8_t> diagnostic_frame(const MacAddress& destination, const MacAddress& source, size_t length,
                                      uint32_t sequence) {
    // Lengths below 48 are raised to 48 so that the fixed fields fit.
    std::vector<uint8_t> frame(std::max<size_t>(length, 48), 0);
    put_addresses(frame, destination, source);
    frame[12] = 0x88;
    frame[13] = 0x87;
    std::memcpy(frame.data() + 18, kDiagnosticText, sizeof(kDiagnosticText));
    // The 14 header bytes are left out: a 1008-byte frame carries 994, stored as 00 00 03 E2.
    // These fields are high byte first, unlike the command number.
    const uint32_t carried = static_cast<uint32_t>(frame.size() - 14);
    for (int i = 0; i < 4; ++i) {
        frame[36 + i] = static_cast<uint8_t>(carried >> (24 - 8 * i));
        frame[40 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    }
    for (size_t i = 48; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i - 48);
    return frame;
}

// A frame shorter than six bytes gives a partial address padded with zeros.
MacAddress destination_of(std::span<const uint8_t> frame) {
    MacAddress a{};
    std::copy_n(frame.begin(), std::min<size_t>(6, frame.size()), a.begin());
    return a;
}

MacAddress source_of(std::span<const uint8_t> frame) {
    MacAddress a{};
    if (frame.size() >= 12)
        std::copy_n(frame.begin() + 6, 6, a.begin());
    return a;
}

} // namespace protocol

// ---- the responder ----------------------------------------------------------------------------

ResponderStandIn::ResponderStandIn(Cable& cable, const MacAddress& mac, Options options)
    : cable_(cable), mac_(mac), options_(options) {}

void ResponderStandIn::cable_receive(std::span<const uint8_t> frame) {
    ++seen_;
    // Ignored frames still count as seen: with ignore_first at 3, the fourth frame is the first
    // one handled. After a stop nothing is answered again.
    if (seen_ <= options_.ignore_first || stopped_)
        return;
    switch (protocol::command_of(frame)) {
    case protocol::kResetAdapter:
        ++resets_;
        return;
    case protocol::kStop:
        stopped_ = true;
        return;
    case protocol::kClearStatistics:
        ++clears_;
        return;
    case protocol::kGetIeeeStatistics: {
        ++statistics_requests_;
        // The reply repeats the request's command number, which is how the sender recognises it.
        // The silent option does not hold it back.
        const std::vector<uint8_t> reply = protocol::command_frame(protocol::source_of(frame), mac_,
                                                                   protocol::kGetIeeeStatistics, options_.ieee_record);
        cable_.send(*this, reply);
        return;
    }
    // Command numbers not listed above are handled as data and may be echoed.
    default:
        break;
    }
    ++data_frames_;
    // The zero test must come before the remainder, which would divide by zero. With echo_every at
    // 3, data frames 3, 6 and 9 are echoed.
    if (options_.silent || options_.echo_every == 0 || data_frames_ % options_.echo_every != 0)
        return;
    std::vector<uint8_t> echo(frame.begin(), frame.end());
    if (options_.swap_addresses && echo.size() >= 12) {
        std::copy(frame.begin() + 6, frame.begin() + 12, echo.begin());
        // The echo's source is this responder's own address, not the old destination, because a
        // search frame was sent to broadcast.
        std::copy(mac_.begin(), mac_.end(), echo.begin() + 6);
    }
    ++echoes_;
    cable_.send(*this, echo);
}

// ---- the sender ----------------------------------------------------------------------------------

SenderStandIn::SenderStandIn(Cable& cable, const MacAddress& mac, Options options)
    : cable_(cable), mac_(mac), options_(std::move(options)) {}

void SenderStandIn::start() {
    phase_ = Phase::Searching;
    broadcast();
}

// Clearing the poll count gives each broadcast a full wait. The sequence number is the broadcast's
// ordinal, while data frames count from 1001.
void SenderStandIn::broadcast() {
    polls_ = 0;
    ++broadcasts_;
    cable_.send(*this, protocol::diagnostic_frame(protocol::kBroadcast, mac_, options_.frame_bytes,
                                                  static_cast<uint32_t>(broadcasts_)));
}

void SenderStandIn::send_data() {
    ++data_sent_;
    cable_.send(*this, protocol::diagnostic_frame(responder_, mac_, options_.frame_bytes,
                                                  static_cast<uint32_t>(1000 + data_sent_)));
}

// Sends commands until one has to wait. The default list sends clear and the statistics request,
// then returns; the reply calls this again, which sends stop. Commands after a stop are not sent,
// and a list without one ends in Done.
void SenderStandIn::next_command() {
    while (next_command_ < options_.commands.size()) {
        const uint32_t command = options_.commands[next_command_++];
        commands_sent_.push_back(command);
        // Set before the send, or a reply arriving during it would not be recognised.
        if (command == protocol::kGetIeeeStatistics)
            awaiting_reply_ = true;
        if (command == protocol::kStop)
            phase_ = Phase::Done;
        cable_.send(*this, protocol::command_frame(responder_, mac_, command));
        if (command == protocol::kGetIeeeStatistics || command == protocol::kStop)
            return;
    }
    phase_ = Phase::Done;
}

// A swapped echo is addressed to this sender and an unchanged one still has it as source; other
// stations' frames match neither.
bool SenderStandIn::is_echo(std::span<const uint8_t> frame) const {
    return protocol::destination_of(frame) == mac_ || protocol::source_of(frame) == mac_;
}

void SenderStandIn::cable_receive(std::span<const uint8_t> frame) {
    if (phase_ == Phase::Commands && awaiting_reply_ && protocol::command_of(frame) == protocol::kGetIeeeStatistics) {
        const auto data = protocol::command_data(frame);
        // A command frame holds 70 data bytes, of which only the first 48 are the record.
        ieee_reply_.assign(data.begin(), data.begin() + std::min(data.size(), protocol::kIeeeRecordBytes));
        // Cleared first, because next_command() may send another request and set it again.
        awaiting_reply_ = false;
        next_command();
        return;
    }
    if (!protocol::has_diagnostic_signature(frame) || !is_echo(frame))
        return;
    const bool swapped = protocol::destination_of(frame) == mac_;
    if (phase_ == Phase::Searching) {
        // A swapped echo names the responder; an unchanged one does not,
        // and the data frames go to everyone.
        responder_ = swapped ? protocol::source_of(frame) : protocol::kBroadcast;
        // The echo that ends the search is not counted in echoes_, but it does release the first
        // data frame.
        phase_ = Phase::Sending;
    } else if (phase_ == Phase::Sending) {
        ++echoes_;
        ++(swapped ? swapped_ : unchanged_);
    } else {
        // Late echoes in the command phase or after it must not trigger another send.
        return;
    }
    // Each echo releases one frame, so ten data frames need ten further echoes before the commands
    // begin. With data_frames at 0 the search echo leads straight to them.
    if (data_sent_ < options_.data_frames) {
        send_data();
        return;
    }
    phase_ = Phase::Commands;
    next_command();
}

// Polls are counted only while searching, and the poll that starts the search is not one of them.
void SenderStandIn::cable_poll() {
    // The first poll of the far side starts the search.
    if (phase_ == Phase::Idle)
        start();
    else if (phase_ == Phase::Searching && ++polls_ >= options_.rebroadcast_polls)
        broadcast();
}

} // namespace sim
