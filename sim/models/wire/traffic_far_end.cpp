/*
 * Plays the far side of a cable for frame-counting runs: one end answers a start command with a
 * burst of frames, one asks for such a burst and sorts what comes back, and one sends bridge
 * frames. The whole burst goes out from inside the transmitter's cable_receive. The counters hold
 * the outcome for the caller to read.
 */
#include "traffic_far_end.h"

#include <algorithm>

namespace sim {
namespace protocol {

std::vector<uint8_t> bridge_frame(const MacAddress& source) {
    constexpr size_t kProtocolBytes = 35;
    // Padded to the 60 bytes of a minimum frame without its FCS.
    std::vector<uint8_t> frame(60, 0);
    std::copy(kSpanningTreeAddress.begin(), kSpanningTreeAddress.end(), frame.begin());
    std::copy(source.begin(), source.end(), frame.begin() + 6);
    // Counts the 3 LLC bytes and the 35 protocol bytes, 38 in all, but not the padding that
    // follows byte 51.
    const size_t length = 3 + kProtocolBytes;
    frame[12] = static_cast<uint8_t>(length >> 8);
    frame[13] = static_cast<uint8_t>(length);
    frame[14] = 0x42;
    frame[15] = 0x42;
    frame[16] = 0x03;
    // Protocol 0, version 0, type 0 (configuration); the root and bridge
    // identifiers carry the source address.
    std::copy(source.begin(), source.end(), frame.begin() + 17 + 7);
    // Protocol data starts at byte 17. Each identifier opens with two priority bytes, left zero,
    // which puts the addresses at 24 and 36.
    std::copy(source.begin(), source.end(), frame.begin() + 17 + 19);
    return frame;
}

} // namespace protocol

void BerTransmitterStandIn::cable_receive(std::span<const uint8_t> frame) {
    if (protocol::command_of(frame) != protocol::kStartBerTransmit)
        return;
    ++starts_;
    const std::span<const uint8_t> data = protocol::command_data(frame);
    uint64_t count = 0;
    // Missing high bytes read as zero, so a command without data asks for 0 frames.
    for (size_t i = 0; i < 8 && i < data.size(); ++i)
        count |= static_cast<uint64_t>(data[i]) << (8 * i);
    asked_ = count;
    // Starts at 1 because the stop command is the last of the count: 3 gives data frames 1 and 2,
    // then the stop. Counts of 0 and 1 both send the stop alone.
    for (uint64_t n = 1; n < count; ++n) {
        cable_.send(*this,
                    protocol::diagnostic_frame(protocol::kBroadcast, mac_, frame_bytes_, static_cast<uint32_t>(n)));
        ++data_sent_;
    }
    cable_.send(*this, protocol::command_frame(protocol::kBroadcast, mac_, protocol::kStop));
    ++stops_sent_;
}

void BerReceiverStandIn::start(uint64_t count) {
    started_ = true;
    uint8_t data[8];
    for (size_t i = 0; i < 8; ++i)
        data[i] = static_cast<uint8_t>(count >> (8 * i));
    cable_.send(*this, protocol::command_frame(protocol::kBroadcast, mac_, protocol::kStartBerTransmit, data));
}

void BerReceiverStandIn::cable_receive(std::span<const uint8_t> frame) {
    const uint32_t command = protocol::command_of(frame);
    if (command == protocol::kStop)
        ++stop_commands_;
    else if (command == protocol::kData)
        ++data_frames_;
    else
        ++other_frames_;
}

void BridgeStandIn::send_hello() {
    cable_.send(*this, protocol::bridge_frame(mac_));
    ++hellos_;
}

} // namespace sim
