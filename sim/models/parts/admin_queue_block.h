// The admin queue of the 40-gigabit controller, which the newest family's
// controller keeps at the same registers: a pair of rings of 32-byte
// descriptors in host memory between the driver and the firmware, one
// register block per register set. Both boards mount it (fortygig_board.h,
// newest_board.h).
//
// Each set has five registers a ring, send ring first: base low (offset
// 0x000), base high (0x100), length (0x200: the entry count in bits 0-9,
// bit 31 enables the ring), head (0x300) and tail (0x400); the receive
// ring's are 0x080 further on. The physical function's set sits at
// 0x80000, the tools set at 0x80040; a virtual function's registers are
// scattered (kVfAdminRegisters) and live in the VF's own window.
//
// The send ring: a tail write on an enabled ring hands the slots from the
// head up to the tail to the firmware. For each slot in turn the block
// reads the descriptor and, when it carries a buffer (flag 0x1000),
// `datalen` bytes at addr_high:addr_low, records both, lets the firmware
// execute it, writes the answer's data into the buffer and the answered
// descriptor into the same slot, and only then advances the head. An
// answer may be held back for some virtual time (the slots behind it wait)
// or never come (the ring stalls at that slot until it is enabled again). A
// length write with bit 31 sets the ring's index, the head, back to 0. A
// disabled ring is never served.
//
// The receive ring: the firmware posts events into the slots the driver
// handed it, from the head up to (not including) the tail; each takes the
// slot's buffer (the address and buffer size the driver armed it with) and
// the head advances. Events that find no free slot wait in order until a
// tail write frees one; events posted while the ring is disabled are
// dropped, and disabling it drops those waiting (nobody listens). The
// head's low 10 bits count.
//
// Every transfer goes through the board's DMA port; a refused descriptor or
// buffer read stalls the ring.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/register_block.h"

namespace sim {

// The register sets of the admin queue.
enum class AdminSet : uint8_t { Pf, Tools };

struct AdminRegisters {
    uint32_t send_base_low, send_base_high, send_length, send_head, send_tail;
    uint32_t receive_base_low, receive_base_high, receive_length, receive_head, receive_tail;
};
inline constexpr AdminRegisters kPfAdminRegisters = {0x80000, 0x80100, 0x80200, 0x80300, 0x80400,
                                                     0x80080, 0x80180, 0x80280, 0x80380, 0x80480};
inline constexpr AdminRegisters kToolsAdminRegisters = {0x80040, 0x80140, 0x80240, 0x80340, 0x80440,
                                                        0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};
// A virtual function's set, in the VF's register window (not on this board).
inline constexpr AdminRegisters kVfAdminRegisters = {0x7C00, 0x7800, 0x6800, 0x6400, 0x8400,
                                                     0x6C00, 0x6000, 0x8000, 0x7400, 0x7000};

using AdminDescriptor = std::array<uint8_t, 32>;

// Descriptor fields by byte offset, little-endian.
namespace admin_field {
constexpr unsigned kFlags = 0, kOpcode = 2, kDatalen = 4, kRetval = 6, kCookieHigh = 8, kCookieLow = 12;
constexpr unsigned kParams = 16, kAddrHigh = 24, kAddrLow = 28;
} // namespace admin_field

// Descriptor flags.
constexpr uint16_t kAdminFlagDone = 0x0001, kAdminFlagComplete = 0x0002, kAdminFlagError = 0x0004;
constexpr uint16_t kAdminFlagLargeBuffer = 0x0200, kAdminFlagRead = 0x0400, kAdminFlagBuffer = 0x1000;

uint16_t AdminGet16(const AdminDescriptor& d, unsigned offset);
uint32_t AdminGet32(const AdminDescriptor& d, unsigned offset);
void AdminPut16(AdminDescriptor& d, unsigned offset, uint16_t value);
void AdminPut32(AdminDescriptor& d, unsigned offset, uint32_t value);

// One command as the firmware found it in a send slot.
struct AdminCommand {
    AdminSet set = AdminSet::Pf;
    uint16_t slot = 0;
    AdminDescriptor descriptor{};
    std::vector<uint8_t> buffer; // `datalen` bytes when the descriptor carries a buffer
    uint64_t at_ns = 0;          // virtual time of receipt

    uint16_t flags() const { return AdminGet16(descriptor, admin_field::kFlags); }
    uint16_t opcode() const { return AdminGet16(descriptor, admin_field::kOpcode); }
    uint16_t datalen() const { return AdminGet16(descriptor, admin_field::kDatalen); }
    bool has_buffer() const { return (flags() & kAdminFlagBuffer) != 0; }
    // A parameter at byte `offset` of the 16 parameter bytes.
    uint8_t param8(unsigned offset) const { return descriptor[admin_field::kParams + offset]; }
    uint16_t param16(unsigned offset) const { return AdminGet16(descriptor, admin_field::kParams + offset); }
    uint32_t param32(unsigned offset) const { return AdminGet32(descriptor, admin_field::kParams + offset); }
    uint64_t buffer_address() const {
        return static_cast<uint64_t>(AdminGet32(descriptor, admin_field::kAddrHigh)) << 32 |
               AdminGet32(descriptor, admin_field::kAddrLow);
    }
};

// An event the firmware posts into a receive slot.
struct AdminEvent {
    uint16_t opcode = 0;
    uint16_t flags = kAdminFlagDone | kAdminFlagComplete; // plus kAdminFlagError on an error
    uint16_t retval = 0;
    uint32_t cookie_high = 0, cookie_low = 0;
    std::array<uint8_t, 16> params{}; // bytes 8-15 stay the slot's buffer address when data goes along
    std::vector<uint8_t> data;        // cut to the slot's buffer
};

// The firmware's answer to one command.
struct AdminReply {
    enum class Timing : uint8_t { Now, After, Never };
    Timing timing = Timing::Now;
    uint64_t delay_ns = 0;                    // Timing::After
    AdminDescriptor descriptor{};             // written back into the slot
    std::optional<std::vector<uint8_t>> data; // into the slot's buffer, cut to the `datalen` sent
    std::vector<AdminEvent> events;           // posted once the slot is written back

    void set_retval(uint16_t value) {
        AdminPut16(descriptor, admin_field::kRetval, value);
        const uint16_t flags = AdminGet16(descriptor, admin_field::kFlags);
        AdminPut16(descriptor, admin_field::kFlags,
                   (value & 0xFF) != 0 ? flags | kAdminFlagError : flags & ~kAdminFlagError);
    }
    uint16_t retval() const { return AdminGet16(descriptor, admin_field::kRetval); }
    void set_datalen(uint16_t value) { AdminPut16(descriptor, admin_field::kDatalen, value); }
    void set_param8(unsigned offset, uint8_t value) { descriptor[admin_field::kParams + offset] = value; }
    void set_param16(unsigned offset, uint16_t value) { AdminPut16(descriptor, admin_field::kParams + offset, value); }
    void set_param32(unsigned offset, uint32_t value) { AdminPut32(descriptor, admin_field::kParams + offset, value); }
    uint16_t param16(unsigned offset) const { return AdminGet16(descriptor, admin_field::kParams + offset); }
    uint32_t param32(unsigned offset) const { return AdminGet32(descriptor, admin_field::kParams + offset); }
};

class AdminQueueBlock : public RegisterBlock {
  public:
    // Offsets from the set's base.
    static constexpr uint32_t kSendBaseLow = 0x000, kSendBaseHigh = 0x100, kSendLength = 0x200, kSendHead = 0x300,
                              kSendTail = 0x400;
    static constexpr uint32_t kReceive = 0x080;
    static constexpr uint32_t kLengthEnable = 0x80000000u, kLengthEntries = 0x3FFu, kReceiveHeadBits = 0x3FFu;

    struct Faults {
        bool base_low_mismatch = false;               // base low reads another value than was written
        std::optional<uint32_t> send_head_reads{};    // the send head reads this (out of range) value
        std::optional<uint32_t> receive_head_reads{}; // the receive head reads this value
    };
    struct Counters {
        uint64_t commands = 0;             // send slots taken in
        uint64_t events = 0;               // events written into receive slots
        uint64_t disabled_tail_writes = 0; // send tail writes on a disabled ring
        uint64_t stalls = 0;               // slots that stopped the ring
        uint64_t dropped_events = 0;       // posted while the receive ring was disabled
    };
    // Executes one command and answers it.
    using Firmware = std::function<void(const AdminCommand& command, AdminReply& reply)>;

    AdminQueueBlock(AdminSet set, DmaPort& dma, Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    AdminSet register_set() const { return set_; }
    void attach_firmware(Firmware firmware) { firmware_ = std::move(firmware); }
    void attach_clock(std::function<uint64_t()> now_ns) { now_ns_ = std::move(now_ns); }

    // An answer held back whose time has come is written back, and the
    // slots behind it served (the board calls this on every access).
    void poll() {
        if (held_ && now() >= held_due_ns_)
            serve();
    }
    // Posts an event (it waits while the receive ring has no free slot).
    void post(AdminEvent event);

    bool send_enabled() const { return (get(kSendLength) & kLengthEnable) != 0; }
    bool receive_enabled() const { return (get(kReceive + kSendLength) & kLengthEnable) != 0; }
    // Every command taken in, in order.
    const std::vector<AdminCommand>& sent() const { return sent_; }
    void clear_sent() { sent_.clear(); }
    // Every event written into a receive slot, in order.
    const std::vector<AdminEvent>& posted() const { return posted_; }
    void clear_posted() { posted_.clear(); }
    size_t waiting_events() const { return waiting_.size(); }
    // The slot the ring stalls at (a command that is never answered).
    std::optional<uint16_t> stalled_at() const { return stalled_; }
    // The registers back to 0 and the firmware's view of both rings
    // forgotten (a function reset).
    void clear();

  private:
    uint64_t now() const { return now_ns_ ? now_ns_() : 0; }
    uint32_t read_base_low(uint32_t offset, uint32_t value);
    uint32_t read_send_head(uint32_t offset, uint32_t value);
    uint32_t read_receive_head(uint32_t offset, uint32_t value);
    void write_send_length(uint32_t offset, uint32_t before, uint32_t value);
    void write_send_head(uint32_t offset, uint32_t before, uint32_t value);
    void write_send_tail(uint32_t offset, uint32_t before, uint32_t value);
    void write_receive_length(uint32_t offset, uint32_t before, uint32_t value);
    void write_receive_tail(uint32_t offset, uint32_t before, uint32_t value);

    uint64_t ring_base(uint32_t low) const {
        return static_cast<uint64_t>(get(low + (kSendBaseHigh - kSendBaseLow))) << 32 | get(low);
    }
    void serve();
    // Writes a held or immediate answer back and advances the head.
    bool complete(uint32_t slot, uint32_t count, AdminReply& reply);
    void flush_events();

    static const RegisterSpec kRows[];

    AdminSet set_;
    DmaPort* dma_;
    Faults* faults_;
    Counters* counters_;
    Firmware firmware_;
    std::function<uint64_t()> now_ns_;
    bool serving_ = false;
    std::optional<uint16_t> stalled_;
    bool held_ = false;
    uint64_t held_due_ns_ = 0;
    uint32_t held_slot_ = 0;
    AdminReply held_reply_;
    std::vector<AdminCommand> sent_;
    std::vector<AdminEvent> posted_;
    std::deque<AdminEvent> waiting_;
};

} // namespace sim
