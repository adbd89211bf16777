// The blocks that only some generations of the 10-gigabit board mount
// (tengig_generations.h names which), and the pin register every
// generation has:
//
//   TengigPinsBlock          the software-definable pins (ESDP): the shared
//                            module bus's request and grant, a bypass board's
//                            microcontroller on its lines
//   TengigSidebandBlock      the fourth generation's sideband pair: a control
//                            register latching the address and device type,
//                            a data register answering or storing
//   TengigFirmwareRestarts   the fourth generation's firmware restart counter
//   TengigFlowDirector       the flow director's initialisation and commands
//   TengigVfMailboxBlock     the virtual function's mailbox and buffer, with
//                            a stand-in for its physical function
//   TengigDebugProbe         the third generation's probe register, which a
//                            debug variant lets change
//
// Each block keeps its state in a record the board's generation state
// derives from, and its faults and counts in records the board's derive
// from, so the board shows them as its own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "models/parts/bypass_controller.h"
#include "models/parts/register_block.h"
#include "tengig_firmware.h"

namespace sim {

constexpr uint64_t kTengigForever = ~0ull;

// ---- the pin register ---------------------------------------------------------------------

// Where a bypass board's microcontroller hangs on the pin register.
struct TengigBypassPins {
    uint32_t clock = 0;
    uint32_t data_in = 0;  // to the microcontroller
    uint32_t data_out = 0; // from it
};

// Pin 0 asks for the shared module bus, pin 1 shows the arbiter's grant
// (while an arbiter is fitted); a bypass board's microcontroller takes its
// clock and data from two pins and drives a third back.
class TengigPinsBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kRequest = 0x1, kGrant = 0x2;
    struct State {
        // A bypass board's microcontroller (0x155C and 0x155D).
        std::shared_ptr<BypassController> bypass;
        TengigBypassPins bypass_pins;
    };
    explicit TengigPinsBlock(State& state) : state_(state) {}
    std::span<const RegisterSpec> rows() const override;
    void set_arbiter(bool present, bool grants = true) {
        arbiter_ = present;
        grants_ = grants;
    }

  private:
    uint32_t read_pins(uint32_t offset, uint32_t value);
    void write_pins(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    State& state_;
    bool arbiter_ = false;
    bool grants_ = true;
};

// ---- the sideband pair ----------------------------------------------------------------------

// The sideband register file, keyed by (device type, address); unset
// registers read 0.
class TengigSideband {
  public:
    uint32_t get(uint32_t device_type, uint32_t address) const;
    void set(uint32_t device_type, uint32_t address, uint32_t value) { values_[key(device_type, address)] = value; }
    struct Access {
        bool write;
        bool firmware; // through command 0x0B
        uint32_t device_type;
        uint32_t address;
        uint32_t value;
    };
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // The values written to one register, in order.
    std::vector<uint32_t> writes_to(uint32_t device_type, uint32_t address) const;
    void record(const Access& access) { log_.push_back(access); }

  private:
    static uint64_t key(uint32_t device_type, uint32_t address) {
        return static_cast<uint64_t>(device_type) << 32 | address;
    }
    std::map<uint64_t, uint32_t> values_;
    std::vector<Access> log_;
};

// The control register (base + 0) takes the address (bits 0-27) and the
// device type (28-31) of a command and shows busy (bit 31) and the error
// bits (18-19, code 20-27); the data register (base + 4) then answers the
// register or stores what is written to it.
class TengigSidebandBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBusy = 0x80000000, kStatusBits = 0x8FFC0000;
    struct Faults {
        // Control reads that show busy after a command (kTengigForever:
        // always); error bits shown after the next command.
        uint64_t sideband_busy_reads = 0;
        uint32_t sideband_error = 0;
    };
    struct Counters {
        uint64_t sideband_reads = 0;
        uint64_t sideband_writes = 0;
    };
    struct State {
        uint32_t sideband_address = 0;
        uint32_t sideband_type = 0;
        uint64_t sideband_busy = 0;
        uint32_t sideband_status = 0;
        TengigSideband sideband;
    };
    TengigSidebandBlock(State& state, Faults& faults, Counters& counters)
        : state_(state), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override {
        state_.sideband_busy = 0;
        state_.sideband_status = 0;
    }

  private:
    uint32_t read_control(uint32_t offset, uint32_t value);
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_data(uint32_t offset, uint32_t value);
    void write_data(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    State& state_;
    Faults& faults_;
    Counters& counters_;
};

// ---- the firmware restart counter ------------------------------------------------------------

// Reads the firmware's restart count; a firmware that started once as the
// board came out of reset counts from `first`.
class TengigFirmwareRestarts : public RegisterBlock {
  public:
    TengigFirmwareRestarts(TengigFirmware& firmware, const TengigFirmware::Faults& faults, uint32_t first)
        : firmware_(firmware), faults_(faults), first_(first) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_count(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[];
    TengigFirmware& firmware_;
    const TengigFirmware::Faults& faults_;
    uint32_t first_;
};

// ---- the flow director ------------------------------------------------------------------------

// A write of the control register (base + 0) starts the initialisation,
// whose done bit (3) sets after some reads; a command (bits 0-1 of base +
// 0x2C) runs for some reads and then clears, a query answering the
// filter-valid bit (2). The statistics (base + 0x4C, five) clear on read.
class TengigFlowDirector : public RegisterBlock {
  public:
    static constexpr uint32_t kInitDone = 0x8, kQuery = 0x3, kValid = 0x4;
    static constexpr uint32_t kCommand = 0x2C;
    struct Faults {
        // Reads of the control register before the done bit sets after an
        // enable, reads of the command register before a command's bits
        // clear (kTengigForever: never); a query answers the valid bit.
        uint64_t fdir_init_polls = 1;
        uint64_t fdir_command_reads = 1;
        bool fdir_query_valid = false;
    };
    struct Counters {
        uint64_t fdir_enables = 0;
    };
    TengigFlowDirector(Faults& faults, Counters& counters) : faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override {
        init_running_ = false;
        command_running_ = false;
    }

  private:
    uint32_t read_control(uint32_t offset, uint32_t value);
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_command(uint32_t offset, uint32_t value);
    void write_command(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    Faults& faults_;
    Counters& counters_;
    bool init_running_ = false;
    uint64_t init_reads_ = 0;
    bool command_running_ = false;
    uint64_t command_reads_ = 0;
};

// ---- the virtual function's mailbox ----------------------------------------------------------

// A message the physical-function stand-in took from the VF, and its reply.
struct TengigVfMessage {
    std::vector<uint32_t> words;
    uint32_t reply = 0;
    unsigned vf = 0; // on a physical function: the VF that sent it
};

// The VF's 16-word buffer (base + 0) and its mailbox register (base +
// 0xFC): bits 0-1 request and acknowledge; 2 the VF owns the buffer; 4, 5,
// 7 message, acknowledge and reset done from the PF; 6 reset in progress.
// The VF's request hands the buffer's message to a stand-in for its
// physical function, which acknowledges it, puts its reply in the buffer
// and shows a message; bits 4, 5 and 7 clear when read. The stand-in
// serves the VF (sets the ready bit in its replies) once it has reset it.
class TengigVfMailboxBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kMailbox = 0xFC;
    static constexpr uint32_t kBufferWords = 16;
    struct Faults {
        // The stand-in's answer to a VF reset (Other: a wrong word 0,
        // 0x80000002; Silent: no acknowledgement and no reply), reads of the
        // mailbox that show a reset in progress, refusals of the other
        // requests. The physical function's own stand-in answers by them too.
        enum class VfReset { Ack, Nack, Other, Silent } vf_reset_reply = VfReset::Ack;
        uint64_t vf_reset_in_progress_reads = 0;
        bool vf_refuse = false;
    };
    struct Counters {
        uint64_t vf_messages = 0;
    };
    struct State {
        std::vector<TengigVfMessage> vf_messages;
    };
    // What the physical function gives the VF at its reset.
    struct Parameters {
        std::array<uint8_t, 6> mac{};
        uint32_t filter_type = 0;
    };
    TengigVfMailboxBlock(const Parameters& parameters, State& state, Faults& faults, Counters& counters)
        : parameters_(parameters), state_(state), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override {
        served_ = false;
        reset_reads_ = 0;
    }

  private:
    uint32_t read_mailbox(uint32_t offset, uint32_t value);
    void write_mailbox(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    Parameters parameters_;
    State& state_;
    Faults& faults_;
    Counters& counters_;
    bool served_ = false;
    uint64_t reset_reads_ = 0;
};

// ---- the probe register ---------------------------------------------------------------------

// Reads 0xA5A5; a debug variant's takes writes.
class TengigDebugProbe : public RegisterBlock {
  public:
    explicit TengigDebugProbe(bool takes_writes) : takes_writes_(takes_writes) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_probe(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    bool takes_writes_;
};

} // namespace sim
