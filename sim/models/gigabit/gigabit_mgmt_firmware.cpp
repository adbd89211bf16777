#include "gigabit_mgmt_firmware.h"

namespace sim {

GigabitManagementFirmware::GigabitManagementFirmware(GigabitBoard& board, std::function<uint64_t()> clock,
                                                     const Settings& settings)
    : board_(board), clock_(std::move(clock)), settings_(settings) {
    ModelRegisterFile& regs = board_.registers();
    regs.set_reset_value(GigabitBoard::kFwsm, fwsm());
    regs.set(GigabitBoard::kFwsm, fwsm());
    regs.set(GigabitBoard::kHicr, regs.get(GigabitBoard::kHicr) | GigabitBoard::kHicrEnable);
    regs.on_read(kInterconnect, [this](uint32_t, uint32_t value) {
        return settings_.managed_device ? value | (1u << 27) : value & ~(1u << 27);
    });
    regs.on_read(GigabitBoard::kFwsm, [this](uint32_t, uint32_t) {
        if (settings_.reset_loop)
            reset_count_ = (reset_count_ + 1) & 7u;
        return fwsm();
    });
    regs.on_read(kFirmwareClock, [this](uint32_t, uint32_t) {
        // One count per microsecond of virtual time.
        return settings_.clock_stuck || !clock_ ? 0x1234u : static_cast<uint32_t>(clock_() / 1000);
    });
    regs.on_read(kManc, [this](uint32_t, uint32_t) { return settings_.manc; });
    regs.on_read(kSelfTestMailbox, [this](uint32_t, uint32_t value) {
        if (result_pending_ && reads_left_ > 0 && --reads_left_ == 0) {
            result_pending_ = false;
            value = (value & 0xFFFF0000u) | (settings_.self_test_result & 0xFFFFu);
            board_.set(kSelfTestMailbox, value);
        }
        return value;
    });
    board_.set_firmware([this](GigabitBoard& b) {
        if (!settings_.answers)
            return false;
        const uint32_t command = b.ram(0) & 0xFFu;
        if (command == kSelfTestCommand) {
            ++self_tests_;
            result_pending_ = !settings_.self_test_silent;
            reads_left_ = settings_.result_after_reads == 0 ? 1 : settings_.result_after_reads;
        }
        return true;
    });
}

uint32_t GigabitManagementFirmware::fwsm() const {
    return (settings_.state_code & 0x3Fu) << 19 | (reset_count_ & 7u) << 16 | (settings_.mode & 7u) << 1;
}

} // namespace sim
