/*
 * Gives the optional blocks of the board and its pin register their register rows and the hooks
 * behind them. A row binds an offset to hooks: a read hook gets the stored value and returns what
 * the reader sees, and a write hook acts on the value written. Slow hardware is modelled by
 * counting reads, not time: a write arms an operation, and later reads of the same register finish
 * it once the limit in the block's fault record is reached. The limit kTengigForever keeps such an
 * operation from finishing. Results that must outlast one read are put back with set().
 */
#include "tengig_generation_blocks.h"

namespace sim {

// clang-format off
const RegisterSpec TengigPinsBlock::kRows[] = {
    {.name = "ESDP", .offset = 0, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigPinsBlock::read_pins>(), .on_write = write_hook<&TengigPinsBlock::write_pins>()},
    {.name = "ESDP.GRANT", .offset = 0, .access = Access::ReadWrite, .bits = kGrant, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> TengigPinsBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigSidebandBlock::kRows[] = {
    {.name = "SB_CTL", .offset = 0, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigSidebandBlock::read_control>(),
     .on_write = write_hook<&TengigSidebandBlock::write_control>()},
    {.name = "SB_CTL.STATUS", .offset = 0, .access = Access::ReadWrite, .bits = kStatusBits, .driven = true},
    {.name = "SB_DATA", .offset = 4, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&TengigSidebandBlock::read_data>(),
     .on_write = write_hook<&TengigSidebandBlock::write_data>()},
};
// clang-format on

std::span<const RegisterSpec> TengigSidebandBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigFirmwareRestarts::kRows[] = {
    {.name = "FW_RESTARTS", .offset = 0, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&TengigFirmwareRestarts::read_count>()},
};
// clang-format on

std::span<const RegisterSpec> TengigFirmwareRestarts::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigFlowDirector::kRows[] = {
    {.name = "FDIRCTRL", .offset = 0, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigFlowDirector::read_control>(),
     .on_write = write_hook<&TengigFlowDirector::write_control>()},
    {.name = "FDIRCTRL.INIT_DONE", .offset = 0, .access = Access::ReadWrite, .bits = kInitDone, .driven = true},
    {.name = "FDIRCMD", .offset = kCommand, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigFlowDirector::read_command>(),
     .on_write = write_hook<&TengigFlowDirector::write_command>()},
    {.name = "FDIRCMD.CMD.VALID", .offset = kCommand, .access = Access::ReadWrite, .bits = 0x7, .driven = true},
    // FDIRLEN, FDIRUSTAT, FDIRFSTAT, FDIRMATCH, FDIRMISS
    {.name = "FDIR statistics", .offset = 0x4C, .access = Access::ClearOnRead, .count = 5},
};
// clang-format on

std::span<const RegisterSpec> TengigFlowDirector::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigVfMailboxBlock::kRows[] = {
    {.name = "VFMBMEM", .offset = 0, .access = Access::ReadWrite, .count = kBufferWords},
    {.name = "VFMAILBOX", .offset = kMailbox, .access = Access::ReadOnly,
     .on_read = read_hook<&TengigVfMailboxBlock::read_mailbox>(),
     .on_write = write_hook<&TengigVfMailboxBlock::write_mailbox>()},
    {.name = "VFMAILBOX.REQ.ACK", .offset = kMailbox, .access = Access::SelfClearing, .bits = 0x03},
    {.name = "VFMAILBOX.VFU.RSTI", .offset = kMailbox, .access = Access::ReadOnly, .bits = 0x44, .driven = true},
    {.name = "VFMAILBOX.PF", .offset = kMailbox, .access = Access::ClearOnRead, .reset = 0x80, .bits = 0xB0},
};
// clang-format on

std::span<const RegisterSpec> TengigVfMailboxBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigDebugProbe::kRows[] = {
    {.name = "DEBUG_PROBE", .offset = 0, .access = Access::ReadOnly, .reset = 0x0000A5A5,
     .on_write = write_hook<&TengigDebugProbe::write_probe>()},
};
// clang-format on

std::span<const RegisterSpec> TengigDebugProbe::rows() const { return kRows; }

// ---- the pin register ---------------------------------------------------------------------

uint32_t TengigPinsBlock::read_pins(uint32_t, uint32_t value) {
    // With an arbiter fitted the grant is worked out on each read, whatever was stored: a stored
    // 0x1 reads as 0x3 if the arbiter grants and as 0x1 if it does not. Without one the stored bit
    // passes through.
    if (arbiter_) {
        value &= ~kGrant;
        if ((value & kRequest) && grants_)
            value |= kGrant;
    }
    // A bypass board's microcontroller drives its data line back.
    if (state_.bypass != nullptr)
        value = (value & ~state_.bypass_pins.data_out) | (state_.bypass->data_out() ? state_.bypass_pins.data_out : 0);
    return value;
}

// The microcontroller gets the levels of both lines on every write, so a clock pulse takes two
// writes, one with the clock bit set and one with it clear.
void TengigPinsBlock::write_pins(uint32_t, uint32_t, uint32_t value) {
    if (state_.bypass != nullptr)
        state_.bypass->drive((value & state_.bypass_pins.clock) != 0, (value & state_.bypass_pins.data_in) != 0);
}

// ---- the sideband pair ----------------------------------------------------------------------

uint32_t TengigSideband::get(uint32_t device_type, uint32_t address) const {
    // A lookup with find leaves the map unchanged, so reading an unset register does not create
    // it.
    const auto found = values_.find(key(device_type, address));
    return found == values_.end() ? 0 : found->second;
}

std::vector<uint32_t> TengigSideband::writes_to(uint32_t device_type, uint32_t address) const {
    std::vector<uint32_t> values;
    // Writes made by firmware are included, since the firmware flag is not looked at. After
    // clear_log the list is empty although the registers keep their values.
    for (const Access& access : log_)
        if (access.write && access.device_type == device_type && access.address == address)
            values.push_back(access.value);
    return values;
}

// Busy is shown first and counted down afterwards, so a count of 2 gives two busy reads and an
// idle third. The error bits are visible during the busy reads too.
uint32_t TengigSidebandBlock::read_control(uint32_t, uint32_t value) {
    uint32_t status = state_.sideband_status;
    if (state_.sideband_busy != 0) {
        status |= kBusy;
        if (state_.sideband_busy != kTengigForever)
            --state_.sideband_busy;
    }
    // Bits 18-27 and 31 come from the model, the others from the last command written.
    return (value & ~kStatusBits) | (status & kStatusBits);
}

// A command: the address and device type latched, the data register
// answers or stores what follows.
void TengigSidebandBlock::write_control(uint32_t, uint32_t, uint32_t value) {
    // 0x30001234 selects address 0x1234 of device type 3. The pair stays latched, so repeated data
    // accesses reach the same register until the next command.
    state_.sideband_address = value & 0x0FFFFFFF;
    state_.sideband_type = value >> 28;
    // The faults are copied when the command is given, so changing them afterwards affects the
    // next command only.
    state_.sideband_busy = faults_.sideband_busy_reads;
    state_.sideband_status = faults_.sideband_error;
}

// The busy count plays no part here: data is answered even while the control register still shows
// busy. The read is logged with the value it returned.
uint32_t TengigSidebandBlock::read_data(uint32_t, uint32_t) {
    const uint32_t data = state_.sideband.get(state_.sideband_type, state_.sideband_address);
    state_.sideband.record({false, false, state_.sideband_type, state_.sideband_address, data});
    ++counters_.sideband_reads;
    return data;
}

void TengigSidebandBlock::write_data(uint32_t, uint32_t, uint32_t value) {
    state_.sideband.set(state_.sideband_type, state_.sideband_address, value);
    // The second flag is false because this access came through the register pair and not through
    // a firmware command.
    state_.sideband.record({true, false, state_.sideband_type, state_.sideband_address, value});
    ++counters_.sideband_writes;
}

// ---- the firmware restart counter ------------------------------------------------------------

uint32_t TengigFirmwareRestarts::read_count(uint32_t, uint32_t) { return firmware_.read_restarts(faults_) + first_; }

// ---- the flow director ------------------------------------------------------------------------

uint32_t TengigFlowDirector::read_control(uint32_t, uint32_t value) {
    // The read that reaches the limit already shows the done bit: with a limit of 3, two reads
    // show it clear and the third shows it set. Storing the value keeps the bit for later reads,
    // which no longer count.
    if (init_running_ && faults_.fdir_init_polls != kTengigForever && ++init_reads_ >= faults_.fdir_init_polls) {
        init_running_ = false;
        value |= kInitDone;
        set(0, value);
    }
    return value;
}

void TengigFlowDirector::write_control(uint32_t, uint32_t, uint32_t value) {
    ++counters_.fdir_enables;
    // A write during a running initialisation starts the count again. A limit of 0 means that the
    // done bit is stored at once and no read has to finish it.
    init_reads_ = 0;
    init_running_ = faults_.fdir_init_polls != 0;
    set(0, init_running_ ? (value & ~kInitDone) : (value | kInitDone));
}

uint32_t TengigFlowDirector::read_command(uint32_t, uint32_t value) {
    if (command_running_ && faults_.fdir_command_reads != kTengigForever &&
        ++command_reads_ >= faults_.fdir_command_reads) {
        command_running_ = false;
        // The command must be recognised before its bits are cleared. A finished query (0x3) reads
        // as 0x4 if the filter is valid, and as 0x0 if it is not.
        const bool query = (value & 0x3) == kQuery;
        value &= ~0x3u;
        if (query && faults_.fdir_query_valid)
            value |= kValid;
        set(kCommand, value);
    }
    return value;
}

void TengigFlowDirector::write_command(uint32_t, uint32_t, uint32_t value) {
    // A write without a command leaves a running command and its read count alone.
    if ((value & 0x3) == 0)
        return;
    // The valid bit is dropped as the command starts, so an earlier query's answer cannot be taken
    // for this one's.
    command_reads_ = 0;
    command_running_ = true;
    set(kCommand, value & ~kValid);
    // A limit of 0 finishes the command within the write. The result is stored by read_command, so
    // its return value is not needed.
    if (faults_.fdir_command_reads == 0)
        (void)read_command(kCommand, get(kCommand));
}

// ---- the virtual function's mailbox ----------------------------------------------------------

namespace {

// Bits of the mailbox register.
constexpr uint32_t kRequest = 0x01;
constexpr uint32_t kAcknowledge = 0x02;
constexpr uint32_t kVfOwns = 0x04;
constexpr uint32_t kPfMessage = 0x10;
constexpr uint32_t kPfAck = 0x20;
constexpr uint32_t kResetInProgress = 0x40;

// Flags in word 0 of a reply. They lie above the 24 bits echoed from the request and so cannot
// collide with them.
constexpr uint32_t kAck = 0x80000000;
constexpr uint32_t kNack = 0x40000000;
constexpr uint32_t kReady = 0x20000000;

// Message types, from the low 16 bits of word 0. A type without a constant here, such as 7, is
// refused.
constexpr uint32_t kReset = 1, kSetMac = 2, kMulticast = 3, kVlan = 4, kMaxFrame = 5, kMacVlan = 6, kApi = 8;
constexpr uint32_t kKnownApis = 4; // interface versions 0 to 3 are accepted

} // namespace

uint32_t TengigVfMailboxBlock::read_mailbox(uint32_t, uint32_t value) {
    const uint64_t reads = faults_.vf_reset_in_progress_reads;
    // The bit is added to the returned value only and never stored, so it vanishes by itself once
    // the counted reads are over. A block reset starts the count again.
    if (reads == kTengigForever || reset_reads_ < reads) {
        ++reset_reads_;
        value |= kResetInProgress;
    }
    return value;
}

void TengigVfMailboxBlock::write_mailbox(uint32_t, uint32_t, uint32_t value) {
    // The new state is built on the stored register, so bits written outside the ownership,
    // request and acknowledge bits are ignored. Ownership is taken before it is released: a write
    // of 0x5 ends with the buffer released.
    uint32_t mailbox = get(kMailbox);
    if (value & kVfOwns)
        mailbox |= kVfOwns;
    if ((value & (kRequest | kAcknowledge)) != 0)
        mailbox &= ~kVfOwns; // the buffer handed back
    if ((value & kRequest) == 0) {
        set(kMailbox, mailbox);
        return;
    }

    // The whole buffer is copied before the reply overwrites its first words, so the message kept
    // for inspection is what the VF sent.
    TengigVfMessage message;
    for (uint32_t i = 0; i < kBufferWords; ++i)
        message.words.push_back(get(4 * i));
    const uint32_t request = message.words[0];
    const uint32_t type = request & 0xFFFF;
    // By default the reply is one word echoing the request: 0x00010002 acknowledged becomes
    // 0x80010002, or 0xA0010002 with the ready bit.
    std::vector<uint32_t> reply = {request & 0x00FFFFFF};
    switch (type) {
    case kReset: {
        // Set before the reply is completed, so an acknowledged reset already carries the ready
        // bit: word 0 is 0xA0000001.
        served_ = true;
        const auto& mac = parameters_.mac;
        switch (faults_.vf_reset_reply) {
        case Faults::VfReset::Ack:
            // The address is packed lowest byte first: 02:11:22:33:44:55 gives 0x33221102 and
            // 0x00005544. The filter type follows as the fourth word.
            reply = {kReset | kAck,
                     static_cast<uint32_t>(mac[0]) | static_cast<uint32_t>(mac[1]) << 8 |
                         static_cast<uint32_t>(mac[2]) << 16 | static_cast<uint32_t>(mac[3]) << 24,
                     static_cast<uint32_t>(mac[4]) | static_cast<uint32_t>(mac[5]) << 8, parameters_.filter_type};
            break;
        case Faults::VfReset::Nack:
            reply = {kReset | kNack};
            break;
        case Faults::VfReset::Other:
            reply = {kSetMac | kAck};
            break;
        case Faults::VfReset::Silent:
            // No acknowledgement and no reply: the buffer stays as the VF left it.
            state_.vf_messages.push_back(std::move(message));
            ++counters_.vf_messages;
            set(kMailbox, mailbox);
            return;
        }
        break;
    }
    case kSetMac:
    case kMulticast:
    case kVlan:
    case kMaxFrame:
    case kMacVlan:
        // Multicast requests are acknowledged even when the others are refused.
        reply[0] |= faults_.vf_refuse && type != kMulticast ? kNack : kAck;
        break;
    case kApi:
        reply[0] |= message.words[1] < kKnownApis ? kAck : kNack;
        break;
    default:
        reply[0] |= kNack;
        break;
    }
    if (served_)
        reply[0] |= kReady;
    // Only the reply's own words are overwritten; the rest of the buffer still holds the request.
    for (uint32_t i = 0; i < reply.size(); ++i)
        set(4 * i, reply[i]);
    // Has to be filled in before the message is moved into the list.
    message.reply = reply[0];
    state_.vf_messages.push_back(std::move(message));
    ++counters_.vf_messages;
    set(kMailbox, mailbox | kPfAck | kPfMessage);
}

// ---- the probe register ---------------------------------------------------------------------

void TengigDebugProbe::write_probe(uint32_t, uint32_t, uint32_t value) {
    if (takes_writes_)
        set(0, value);
}

} // namespace sim
