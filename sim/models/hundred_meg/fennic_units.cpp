// The 100-megabit controller's command unit, receive unit, port and
// counter dump (fennic_board.h), and its Microwire and flash lines.
#include <algorithm>
#include <iterator>

#include "fennic_board.h"
#include "models/wire/frame.h"

namespace sim {

namespace {

// Command block and receive frame descriptor layout.
constexpr uint32_t kBlockStatus = 0, kBlockCommand = 2, kBlockLink = 4, kBlockBody = 8;
// The data follows the 16-byte transmit header directly, and kTcbDataBytes caps what transmit()
// copies from there, whatever count the block gives.
constexpr uint32_t kTcbByteCount = 12, kTcbData = 16, kTcbDataBytes = 2032;
constexpr uint32_t kRfdActualSize = 12, kRfdSize = 14, kRfdBuffer = 16;
// The first two are tested in command words, the last two are written back as results. kGoodCount
// sets bits 15 and 14, just above the 14-bit byte count, so a 60-byte frame is reported as 0xC03C.
constexpr uint16_t kEndOfList = 0x8000, kSuspend = 0x4000, kDone = 0xA000, kGoodCount = 0xC000;
constexpr uint32_t kCommandByte = 0x00FF0000u, kSoftwareInterrupt = 0x02000000u;
// The dump counters traffic feeds.
constexpr unsigned kTransmittedGood = 0, kReceivedGood = 9, kReceiveResourceErrors = 12;
// Blocks one command runs at most before the unit stops to look again (a
// ring with no end-of-list or suspend bit would run for ever).
constexpr unsigned kBlocksPerKick = 4096;

uint16_t le16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
// Each byte is widened before it is shifted, since a top byte of 0x80 or more shifted by 24 does
// not fit a signed int.
uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

// clang-format off
const RegisterSpec FennicUnitsBlock::kRows[] = {
    {.name = "SCB", .offset = kStatusCommand, .access = Access::ReadWrite,
     .on_read = read_hook<&FennicUnitsBlock::read_status>(), .on_write = write_hook<&FennicUnitsBlock::write_status>()},
    {.name = "SCB.STATUS", .offset = kStatusCommand, .access = Access::ReadOnly, .bits = 0x000000FF, .driven = true},
    {.name = "SCB.INTERRUPTS", .offset = kStatusCommand, .access = Access::WriteOneToClear, .bits = 0x0000FF00},
    {.name = "SCB.COMMAND", .offset = kStatusCommand, .access = Access::ReadWrite, .bits = kCommandByte, .driven = true},
    {.name = "SCB.SOFTWARE_INTERRUPT", .offset = kStatusCommand, .access = Access::SelfClearing, .bits = kSoftwareInterrupt},
    {.name = "SCB.POINTER", .offset = kPointer, .access = Access::ReadWrite},
    {.name = "PORT", .offset = kPort, .access = Access::ReadWrite, .on_write = write_hook<&FennicUnitsBlock::write_port>()},
};
const RegisterSpec FennicLinesBlock::kRows[] = {
    {.name = "FLASH_EEPROM_CONTROL", .offset = 0, .access = Access::ReadWrite,
     .on_read = read_hook<&FennicLinesBlock::read_lines>(), .on_write = write_hook<&FennicLinesBlock::write_lines>()},
    {.name = "EEPROM_CONTROL.DO", .offset = 0, .access = Access::ReadOnly, .bits = kDo, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> FennicUnitsBlock::rows() const { return kRows; }
std::span<const RegisterSpec> FennicLinesBlock::rows() const { return kRows; }

// ---- the Microwire lines ------------------------------------------------------------------

uint32_t FennicLinesBlock::read_lines(uint32_t, uint32_t value) {
    // DO comes from the EEPROM model at the moment of the read, in place of whatever the register
    // holds in that bit.
    return (value & ~kDo) | (eeprom_.data_out() ? kDo : 0u);
}

void FennicLinesBlock::write_lines(uint32_t, uint32_t, uint32_t value) {
    // The EEPROM lines are driven only by writes that cover byte 2. Without this check a write to
    // the flash byte alone would also drive them.
    if ((lanes_ & 0x00FF0000u) == 0)
        return;
    (void)eeprom_.drive((value & kCs) != 0, (value & kSk) != 0, (value & kDi) != 0);
}

// ---- the units ----------------------------------------------------------------------------

void FennicUnitsBlock::units_idle() {
    cu_state_ = kCuIdle;
    ru_state_ = kRuIdle;
    // Clearing the flag also disarms a run_due() that is already scheduled: it finds nothing
    // waiting and returns.
    waiting_ = false;
}

// Zeroes the configuration, station address, dump counters and all three host addresses. The SCB
// and pointer registers are left alone here, so write_port() clears them itself.
void FennicUnitsBlock::reset() {
    units_idle();
    config_ = {};
    station_ = {};
    dump_ = {};
    cu_block_ = ru_next_ = dump_address_ = 0;
}

// The unit states are merged in on each read, so a state change needs no register update. The
// interrupt causes latched in byte 1 pass through.
uint32_t FennicUnitsBlock::read_status(uint32_t, uint32_t value) { return (value & ~0xFFu) | cu_state_ | ru_state_; }

// Causes are ORed into byte 1 of the SCB, so several can be pending together until the driver
// writes ones to clear them.
void FennicUnitsBlock::interrupt(uint32_t bits) {
    if (!faults_.interrupts_never_latch)
        set(kStatusCommand, get(kStatusCommand) | bits << 8);
}

// Acts only on the bytes the write covers: byte 3 can raise the software interrupt and byte 2
// carries a command, so acknowledging interrupts through byte 1 alone starts nothing.
void FennicUnitsBlock::write_status(uint32_t, uint32_t, uint32_t value) {
    if ((lanes_ & 0xFF000000u) != 0 && (value & kSoftwareInterrupt) != 0)
        interrupt(kIrqSoftware);
    if ((lanes_ & kCommandByte) == 0)
        return;
    const uint8_t byte = static_cast<uint8_t>(value >> 16);
    if (byte == 0)
        return;
    // Under this fault the byte stays non-zero and the command is not run, so a driver that polls
    // for acceptance keeps waiting.
    if (faults_.command_byte_stuck) {
        set(kStatusCommand, (get(kStatusCommand) & ~kCommandByte) | static_cast<uint32_t>(byte) << 16);
        return;
    }
    set(kStatusCommand, get(kStatusCommand) & ~kCommandByte);
    // The pointer is sampled here, so a driver must write SCB.POINTER before the command byte.
    command(byte, get(kPointer));
}

// The low four bits pick the function and the rest is a 16-byte aligned address: 0x00123451 asks
// for a self-test with its result at 0x00123450.
void FennicUnitsBlock::write_port(uint32_t, uint32_t, uint32_t value) {
    switch (value & 0xFu) {
    case 0: { // software reset: the dump address is kept
        const uint32_t dump_address = dump_address_;
        reset();
        dump_address_ = dump_address;
        set(kStatusCommand, 0);
        set(kPointer, 0);
        break;
    }
    case 2: // selective reset
        // Both units stop, but the configuration, station address, dump address and counters
        // survive, unlike after a software reset.
        units_idle();
        break;
    case 1:
        self_test(value & ~0xFu);
        break;
    default:
        break;
    }
}

// The controller's self-test: its ROM signature and a zero result (or a
// failure) land in host memory once the test has run.
void FennicUnitsBlock::self_test(uint32_t address) {
    // Revisions up to 7 ignore the request, and it is not counted.
    if (board_.config().revision_id <= 7)
        return;
    ++counters_.self_tests;
    if (faults_.self_test_silent)
        return;
    constexpr uint64_t kSelfTestNs = 20'000'000;
    constexpr uint32_t kRomSignature = 0x5A3C9E01u, kFailedResult = 0x00000040u;
    const uint32_t result = faults_.self_test_fails ? kFailedResult : 0;
    // The result arrives 20 ms of virtual time later. The DMA port is fetched inside the event, so
    // the port attached at that time is used.
    board_.schedule(board_.now_ns() + kSelfTestNs, [this, address, result] {
        DmaPort& dma = board_.dma();
        (void)dma.write32(address, kRomSignature);
        (void)dma.write32(address + 4, result);
    });
}

// One byte can hold two commands: bits 0-2 for the receive unit and bits 4-7 for the command unit,
// both taking the same pointer. The receive half goes first, so it is in effect before any block
// runs.
void FennicUnitsBlock::command(uint8_t command, uint32_t pointer) {
    ++counters_.commands;
    switch (command & 0x07u) {
    case 1:
        ru_next_ = pointer;
        ru_state_ = kRuReady;
        break;
    case 4:
        ru_state_ = kRuIdle;
        break;
    default: // 6: load base (the model keeps no base)
        break;
    }
    switch (command >> 4) {
    case 1:
        cu_block_ = pointer;
        cu_state_ = kCuActive;
        run_blocks();
        break;
    case 2:
        if (cu_state_ != kCuSuspended)
            break;
        {
            uint32_t link = 0;
            // A suspended unit still points at the block that suspended it. Its link is read again
            // now, so blocks the driver has chained on since then are found.
            if (!board_.dma().read32(cu_block_ + kBlockLink, link)) {
                cu_state_ = kCuIdle;
                break;
            }
            cu_block_ = link;
        }
        cu_state_ = kCuActive;
        run_blocks();
        break;
    case 4:
        dump_address_ = pointer;
        break;
    case 5:
        dump(false);
        break;
    case 7:
        dump(true);
        break;
    default: // 6: load base
        break;
    }
}

// Finishes a wait set up by run_blocks(). The block is read here rather than when the wait began,
// so changes made by the driver in the meantime count.
void FennicUnitsBlock::run_due() {
    if (!waiting_)
        return;
    waiting_ = false;
    uint8_t header[8] = {};
    if (!board_.dma().read(cu_block_, header, sizeof header)) {
        cu_state_ = kCuIdle;
        return;
    }
    run_block(cu_block_, le16(header + kBlockCommand));
    // run_blocks() starts a new wait for the next block if the delay fault is still set.
    if (cu_state_ == kCuActive)
        run_blocks();
}

// Runs blocks back to back inside the register write that started the unit, until one ends the
// list, suspends, fails a DMA access or has to wait.
void FennicUnitsBlock::run_blocks() {
    for (unsigned n = 0; n < kBlocksPerKick && cu_state_ == kCuActive && !waiting_; ++n) {
        if (faults_.blocks_never_complete) {
            // No event is scheduled, so the unit stays active on this block until a reset through
            // the port clears the flag.
            waiting_ = true;
            return;
        }
        if (faults_.block_delay_us != 0) {
            waiting_ = true;
            // The delay is in microseconds and the clock in nanoseconds: 50 becomes 50,000. The
            // chain then continues from run_due().
            board_.schedule(board_.now_ns() + faults_.block_delay_us * 1000u, [this] { run_due(); });
            return;
        }
        uint8_t header[8] = {};
        if (!board_.dma().read(cu_block_, header, sizeof header)) {
            cu_state_ = kCuIdle;
            return;
        }
        run_block(cu_block_, le16(header + kBlockCommand));
    }
}

// Runs the block at `address`, marks it done and moves the unit on.
void FennicUnitsBlock::run_block(uint32_t address, uint16_t command) {
    ++counters_.blocks;
    DmaPort& dma = board_.dma();
    switch (command & 0x7u) {
    case 1: {
        uint8_t address_bytes[6] = {};
        if (dma.read(address + kBlockBody, address_bytes, sizeof address_bytes))
            std::copy(std::begin(address_bytes), std::end(address_bytes), station_.begin());
        break;
    }
    case 2: {
        std::array<uint8_t, 32> bytes{};
        if (dma.read(address + kBlockBody, bytes.data(), bytes.size()))
            config_ = bytes;
        break;
    }
    case 4:
        // transmit() reports no failure: if it cannot read the frame, nothing is sent but the
        // block is still marked done below.
        transmit(address);
        if (faults_.transmit_never_completes) {
            waiting_ = true;
            return;
        }
        break;
    default: // no-operation
        break;
    }
    const uint16_t done = kDone;
    // The status is written before the interrupt is raised, so a driver that answers the interrupt
    // finds the block done. Only two bytes change; the command word behind them stays.
    if (!dma.write(address + kBlockStatus, &done, sizeof done)) {
        cu_state_ = kCuIdle;
        return;
    }
    interrupt(kIrqCommandDone);
    // End of list wins over suspend: a command word of 0xC004 transmits and leaves the unit idle,
    // where a resume has no effect.
    if (command & kEndOfList) {
        cu_state_ = kCuIdle;
        return;
    }
    if (command & kSuspend) {
        // cu_block_ is left on this block, because resume needs its link.
        cu_state_ = kCuSuspended;
        return;
    }
    uint32_t link = 0;
    if (!dma.read32(address + kBlockLink, link)) {
        cu_state_ = kCuIdle;
        return;
    }
    cu_block_ = link;
}

void FennicUnitsBlock::transmit(uint32_t address) {
    DmaPort& dma = board_.dma();
    uint8_t count_bytes[2] = {};
    if (!dma.read(address + kTcbByteCount, count_bytes, sizeof count_bytes))
        return;
    // The mask drops the two flag bits above the count, and the cap keeps the copy within the
    // block's data area: a count word of 0x803C gives 60 bytes.
    const uint32_t count = std::min<uint32_t>(le16(count_bytes) & 0x3FFFu, kTcbDataBytes);
    std::vector<uint8_t> frame(count);
    if (count != 0 && !dma.read(address + kTcbData, frame.data(), count))
        return;
    // Byte 18 bit 1 pads a short frame; the FCS goes on behind it.
    if (config_[18] & 0x02)
        frame::pad(frame);
    frame::append_fcs(frame);
    ++counters_.frames_sent;
    ++dump_[kTransmittedGood];
    // Loopback: a value of 01 in bits 7-6 of byte 10 sends the frame straight to receive(), FCS
    // included, and the PHY does not see it.
    if (((config_[10] >> 6) & 0x3u) == 1) {
        receive(std::move(frame));
        return;
    }
    board_.to_phy(std::move(frame));
}

// Takes a frame with its FCS and filters it by length, FCS and address before looking for a
// descriptor, so a frame that was not wanted is not counted as a resource error.
void FennicUnitsBlock::receive(std::vector<uint8_t> frame) {
    if (frame.size() < 14 + 4) {
        ++counters_.frames_dropped;
        return;
    }
    const bool good_fcs = frame::fcs_valid(frame);
    // Bit 7 of configuration byte 6 lets frames with a bad FCS through.
    if (!good_fcs && (config_[6] & 0x80) == 0) {
        ++counters_.frames_dropped;
        return;
    }
    // Bit 0 of byte 15 accepts every address. Otherwise a frame must be for the station address,
    // or be a broadcast while bit 1 is clear; other multicast frames are dropped.
    if ((config_[15] & 0x01) == 0) {
        const bool broadcast = frame::is_broadcast(frame);
        const bool ours = std::equal(station_.begin(), station_.end(), frame.begin());
        if (!(ours || (broadcast && (config_[15] & 0x02) == 0))) {
            ++counters_.frames_dropped;
            return;
        }
    }
    // Byte 18 bit 2 hands the FCS up with the frame.
    if ((config_[18] & 0x04) == 0)
        frame.resize(frame.size() - 4);
    // Covers a unit that is idle or out of descriptors, as well as the fault that imitates a full
    // ring.
    if (ru_state_ != kRuReady || faults_.receive_ring_full) {
        ++counters_.frames_dropped;
        ++dump_[kReceiveResourceErrors];
        return;
    }
    DmaPort& dma = board_.dma();
    uint8_t header[16] = {};
    if (!dma.read(ru_next_, header, sizeof header)) {
        ru_state_ = kRuIdle;
        return;
    }
    const uint16_t command = le16(header + kBlockCommand);
    const uint32_t link = le32(header + kBlockLink);
    const uint32_t room = le16(header + kRfdSize);
    // A frame longer than the descriptor's buffer is cut to fit, yet the count written back gives
    // its full length: 1514 bytes into 1000 stores 1000 and reports 1514.
    const uint32_t taken = std::min<uint32_t>(static_cast<uint32_t>(frame.size()), room);
    const uint16_t actual = static_cast<uint16_t>((frame.size() & 0x3FFFu) | kGoodCount);
    const uint16_t done = kDone;
    // Data, then count, then done status: a driver that polls the status must find the other two
    // in place.
    if ((taken != 0 && !dma.write(ru_next_ + kRfdBuffer, frame.data(), taken)) ||
        !dma.write(ru_next_ + kRfdActualSize, &actual, sizeof actual) ||
        !dma.write(ru_next_ + kBlockStatus, &done, sizeof done)) {
        ru_state_ = kRuIdle;
        return;
    }
    ++counters_.frames_received;
    ++dump_[kReceivedGood];
    interrupt(kIrqFrame);
    if (command & kEndOfList) {
        // The last descriptor is used up and ru_next_ stays on it, so reception needs a new start
        // command with a fresh pointer.
        ru_state_ = kRuNoResources;
        interrupt(kIrqNoResources);
        return;
    }
    ru_next_ = link;
}

// The completion word goes behind the counters and after them, so seeing it means the counters
// have landed. If the counters cannot be written, no completion word follows and they are not
// cleared, even when a reset was asked for.
void FennicUnitsBlock::dump(bool reset) {
    ++counters_.dumps;
    DmaPort& dma = board_.dma();
    if (!dma.write(dump_address_, dump_.data(), sizeof dump_))
        return;
    const uint32_t complete = reset ? kDumpComplete : 0xA005u;
    (void)dma.write32(dump_address_ + 4 * kDumpCounters, complete);
    if (reset)
        dump_ = {};
}

} // namespace sim
