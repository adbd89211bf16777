/*
 * Plays management firmware on a simulated board through register read hooks and a command
 * callback. Both public constructors first delegate to the private one, which installs the
 * register hooks, then route the board's host commands to command(). A self-test command only arms
 * a countdown; later mailbox reads run it down and deliver the result. The hooks capture this, so
 * the object must stay at its address while the board can call them.
 */
#include "gigabit_mgmt_firmware.h"

namespace sim {

namespace {
constexpr uint32_t kFwsm = 0x5B54, kHicr = 0x8F00, kHicrEnable = 0x1;
} // namespace

GigabitManagementFirmware::GigabitManagementFirmware(GigabitBoard& board, std::function<uint64_t()> clock,
                                                     const Settings& settings)
    : GigabitManagementFirmware(board.registers(), std::move(clock), settings) {
    board.host_interface().set_firmware(
        board, GigabitBoard::Firmware([this](GigabitBoard& b) { return command(b.host_interface().ram(0)); }));
}

GigabitManagementFirmware::GigabitManagementFirmware(LegacyGigabitBoard& board, std::function<uint64_t()> clock,
                                                     const Settings& settings)
    : GigabitManagementFirmware(board.registers(), std::move(clock), settings) {
    board.set_firmware([this](LegacyGigabitBoard& b) { return command(b.ram(0)); });
}

GigabitManagementFirmware::GigabitManagementFirmware(ModelRegisterFile& registers, std::function<uint64_t()> clock,
                                                     const Settings& settings)
    : regs_(registers), clock_(std::move(clock)), settings_(settings) {
    ModelRegisterFile& regs = regs_;
    regs.set_reset_value(kFwsm, fwsm());
    regs.set(kFwsm, fwsm());
    regs.set(kHicr, regs.get(kHicr) | kHicrEnable);
    // The interface stays enabled across device resets.
    regs.on_read(kHicr, [](uint32_t, uint32_t value) { return value | kHicrEnable; });
    // Settings are consulted at each read, so a change made through settings() shows at once.
    regs.on_read(kInterconnect, [this](uint32_t, uint32_t value) {
        return settings_.managed_device ? value | (1u << 27) : value & ~(1u << 27);
    });
    regs.on_read(kFwsm, [this](uint32_t, uint32_t) {
        if (settings_.reset_loop)
            reset_count_ = (reset_count_ + 1) & 7u;
        return fwsm();
    });
    // With no clock the counter stands still, as in the stuck case; otherwise the cast keeps the
    // low 32 bits and the count wraps.
    regs.on_read(kFirmwareClock, [this](uint32_t, uint32_t) {
        // One count per microsecond of virtual time.
        return settings_.clock_stuck || !clock_ ? 0x1234u : static_cast<uint32_t>(clock_() / 1000);
    });
    regs.on_read(kManc, [this](uint32_t, uint32_t) { return settings_.manc; });
    regs.on_read(kSelfTestMailbox, [this](uint32_t, uint32_t value) {
        // With reads_left_ at 3, two reads return the old value and the third carries the result.
        if (result_pending_ && reads_left_ > 0 && --reads_left_ == 0) {
            result_pending_ = false;
            value = (value & 0xFFFF0000u) | (settings_.self_test_result & 0xFFFFu);
            regs_.set(kSelfTestMailbox, value);
        }
        return value;
    });
}

bool GigabitManagementFirmware::command(uint32_t first) {
    if (!settings_.answers)
        return false;
    if ((first & 0xFFu) == kSelfTestCommand) {
        if (self_tests_ >= settings_.self_tests_answered)
            return false;
        ++self_tests_;
        result_pending_ = !settings_.self_test_silent;
        // Zero becomes one because the mailbox hook delivers only when a positive count reaches
        // zero.
        reads_left_ = settings_.result_after_reads == 0 ? 1 : settings_.result_after_reads;
    }
    return true;
}

uint32_t GigabitManagementFirmware::fwsm() const {
    // State code 1, reset count 0 and mode 3 give 0x80006.
    return (settings_.state_code & 0x3Fu) << 19 | (reset_count_ & 7u) << 16 | (settings_.mode & 7u) << 1;
}

} // namespace sim
