// Far ends for the frame-counting tests: the two halves of the smart
// bit-error-rate pair, and a bridge that sends spanning-tree frames. Like
// the protocol stand-ins they act when frames reach them or when the test
// tells them to, in the caller's thread.
//
// The smart pair's start command is command 5; its first 8 data bytes
// (low byte first) say how many frames the transmitter sends, the stop
// command (3) that ends the run counting as the last of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "far_end.h"

namespace sim {

namespace protocol {

inline constexpr uint32_t kStartBerTransmit = 5;
inline constexpr MacAddress kSpanningTreeAddress = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};

// A configuration bridge protocol frame from `source` (802.3 length, LLC
// 42 42 03, 35 bytes of protocol data).
std::vector<uint8_t> bridge_frame(const MacAddress& source);

} // namespace protocol

// The transmitting half: a start command makes it send the count less one
// data frames to the broadcast address, then the stop command.
class BerTransmitterStandIn : public CableEnd {
  public:
    BerTransmitterStandIn(Cable& cable, const MacAddress& mac, size_t frame_bytes = 1024)
        : cable_(cable), mac_(mac), frame_bytes_(frame_bytes) {}
    void cable_receive(std::span<const uint8_t> frame) override;

    uint64_t starts() const { return starts_; }
    uint64_t asked() const { return asked_; }
    uint64_t data_sent() const { return data_sent_; }
    uint64_t stops_sent() const { return stops_sent_; }

  private:
    Cable& cable_;
    MacAddress mac_;
    size_t frame_bytes_;
    uint64_t starts_ = 0;
    uint64_t asked_ = 0;
    uint64_t data_sent_ = 0;
    uint64_t stops_sent_ = 0;
};

// The receiving half: start() sends the start command asking for `count`
// frames; it then counts what arrives.
class BerReceiverStandIn : public CableEnd {
  public:
    BerReceiverStandIn(Cable& cable, const MacAddress& mac) : cable_(cable), mac_(mac) {}
    void start(uint64_t count);
    void cable_receive(std::span<const uint8_t> frame) override;

    bool started() const { return started_; }
    uint64_t data_frames() const { return data_frames_; }
    uint64_t stop_commands() const { return stop_commands_; }
    uint64_t other_frames() const { return other_frames_; }

  private:
    Cable& cable_;
    MacAddress mac_;
    bool started_ = false;
    uint64_t data_frames_ = 0;
    uint64_t stop_commands_ = 0;
    uint64_t other_frames_ = 0;
};

// A bridge on the far end: sends a spanning-tree frame when told to, and
// counts what reaches it.
class BridgeStandIn : public CableEnd {
  public:
    BridgeStandIn(Cable& cable, const MacAddress& mac) : cable_(cable), mac_(mac) {}
    void send_hello();
    void cable_receive(std::span<const uint8_t>) override { ++received_; }

    uint64_t hellos() const { return hellos_; }
    uint64_t received() const { return received_; }

  private:
    Cable& cable_;
    MacAddress mac_;
    uint64_t hellos_ = 0;
    uint64_t received_ = 0;
};

} // namespace sim
