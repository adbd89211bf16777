// Far ends of the diagnostic sender/responder protocol, for tests in which
// the library plays one role on a cabled adapter and the other role is
// played here. They act when frames reach them (and, for the sender's
// search, when the library polls), so the library's loops and the far end
// share one thread.
//
// The wire protocol: a diagnostic frame carries EtherType 0x8887, four zero
// bytes and the 18 bytes "ADAPTER DIAGNOSTIC" at bytes 14-35; a command
// frame is 100 bytes with 0x64 0x00 at bytes 12-13, "BREV COMMAND" at bytes
// 14-25, the command number (low byte first) at 26-29 and up to 70 data
// bytes after it. Commands: 1 reset adapter, 3 stop, 4 clear statistics,
// 6 get IEEE statistics (the reply carries a 48-byte record).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cable.h"

namespace sim {

using MacAddress = std::array<uint8_t, 6>;

namespace protocol {

inline constexpr MacAddress kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr size_t kCommandFrameBytes = 100;
inline constexpr size_t kCommandDataBytes = 70;
inline constexpr size_t kIeeeRecordBytes = 48;
enum Command : uint32_t {
    kData = 0,
    kResetAdapter = 1,
    kStop = 3,
    kClearStatistics = 4,
    kGetIeeeStatistics = 6,
};

std::vector<uint8_t> command_frame(const MacAddress& destination, const MacAddress& source, uint32_t command,
                                   std::span<const uint8_t> data = {});
// The command of a frame; 0 for any frame that is not a command frame.
uint32_t command_of(std::span<const uint8_t> frame);
std::span<const uint8_t> command_data(std::span<const uint8_t> frame);
bool has_diagnostic_signature(std::span<const uint8_t> frame);
// A diagnostic frame of `length` bytes with an incrementing payload.
std::vector<uint8_t> diagnostic_frame(const MacAddress& destination, const MacAddress& source, size_t length,
                                      uint32_t sequence);
MacAddress destination_of(std::span<const uint8_t> frame);
MacAddress source_of(std::span<const uint8_t> frame);

} // namespace protocol

// A loopback plug at the far end: every frame goes straight back (through
// the cable's faults both ways).
class LoopbackPlug : public CableEnd {
  public:
    explicit LoopbackPlug(Cable& cable) : cable_(cable) {}
    void cable_receive(std::span<const uint8_t> frame) override {
        ++returned_;
        cable_.send(*this, frame);
    }
    uint64_t returned() const { return returned_; }

  private:
    Cable& cable_;
    uint64_t returned_ = 0;
};

// A responder: echoes data frames (addresses swapped, or unchanged) and
// obeys commands 1, 3, 4 and 6.
class ResponderStandIn : public CableEnd {
  public:
    struct Options {
        bool swap_addresses = true;
        uint64_t ignore_first = 0; // frames that arrive before it starts
        uint32_t echo_every = 1;   // echoes only every k-th data frame
        bool silent = false;       // echoes nothing
        std::array<uint8_t, protocol::kIeeeRecordBytes> ieee_record{};
    };

    ResponderStandIn(Cable& cable, const MacAddress& mac, Options options);
    ResponderStandIn(Cable& cable, const MacAddress& mac) : ResponderStandIn(cable, mac, Options{}) {}

    void cable_receive(std::span<const uint8_t> frame) override;

    Options& options() { return options_; }
    const MacAddress& mac() const { return mac_; }
    uint64_t frames_seen() const { return seen_; }
    uint64_t data_frames() const { return data_frames_; }
    uint64_t echoes() const { return echoes_; }
    uint64_t resets() const { return resets_; }
    uint64_t clears() const { return clears_; }
    uint64_t statistics_requests() const { return statistics_requests_; }
    bool stopped() const { return stopped_; }

  private:
    Cable& cable_;
    MacAddress mac_;
    Options options_;
    uint64_t seen_ = 0;
    uint64_t data_frames_ = 0;
    uint64_t echoes_ = 0;
    uint64_t resets_ = 0;
    uint64_t clears_ = 0;
    uint64_t statistics_requests_ = 0;
    bool stopped_ = false;
};

// A sender: broadcasts diagnostic frames until one comes back, then sends
// its data frames one per echo, then its commands in order (a get-IEEE-
// statistics request waits for the reply), and stops after the last.
class SenderStandIn : public CableEnd {
  public:
    struct Options {
        uint32_t data_frames = 10;
        size_t frame_bytes = 1008;
        std::vector<uint32_t> commands = {protocol::kClearStatistics, protocol::kGetIeeeStatistics, protocol::kStop};
        uint32_t rebroadcast_polls = 20000; // library polls between search broadcasts
    };
    enum class Phase { Idle, Searching, Sending, Commands, Done };

    SenderStandIn(Cable& cable, const MacAddress& mac, Options options);
    SenderStandIn(Cable& cable, const MacAddress& mac) : SenderStandIn(cable, mac, Options{}) {}

    // Sends the first search broadcast (the far side's first poll does it
    // otherwise).
    void start();
    void cable_receive(std::span<const uint8_t> frame) override;
    void cable_poll() override;

    Phase phase() const { return phase_; }
    const MacAddress& responder() const { return responder_; }
    uint64_t broadcasts() const { return broadcasts_; }
    uint64_t data_sent() const { return data_sent_; }
    uint64_t echoes() const { return echoes_; }
    // Echoes whose addresses came back swapped (to this sender) or unchanged.
    uint64_t swapped_echoes() const { return swapped_; }
    uint64_t unchanged_echoes() const { return unchanged_; }
    const std::vector<uint8_t>& ieee_reply() const { return ieee_reply_; }
    const std::vector<uint32_t>& commands_sent() const { return commands_sent_; }

  private:
    void broadcast();
    void send_data();
    void next_command();
    bool is_echo(std::span<const uint8_t> frame) const;

    Cable& cable_;
    MacAddress mac_;
    Options options_;
    Phase phase_ = Phase::Idle;
    MacAddress responder_{};
    uint64_t polls_ = 0;
    uint64_t broadcasts_ = 0;
    uint64_t data_sent_ = 0;
    uint64_t echoes_ = 0;
    uint64_t swapped_ = 0;
    uint64_t unchanged_ = 0;
    size_t next_command_ = 0;
    bool awaiting_reply_ = false;
    std::vector<uint8_t> ieee_reply_;
    std::vector<uint32_t> commands_sent_;
};

} // namespace sim
