/*
 * Models two PHYs by hanging read and write hooks on an MdioPhy register file. Plain registers
 * keep the values the constructors store, while the hooks work out the live ones, such as
 * heartbeat, ready code, link bit and reset bit, at the moment of access. In the 10-gigabit model,
 * writes move running_ and kicked_, and later reads derive their answers from them. The hooks
 * capture this, so a model has to outlive the use of its part.
 */
#include "queue_pair_phy.h"

namespace sim {

QueuePairTengigPhy::QueuePairTengigPhy(const QueuePairPhySettings& settings)
    : phy_(MdioPhy::clause45()), settings_(settings), running_(settings.running_at_power_up) {
    phy_->set_mmd(1, 2, static_cast<uint16_t>(settings.id >> 16));
    phy_->set_mmd(1, 3, static_cast<uint16_t>(settings.id));
    phy_->set_mmd(7, kSpeed, settings.speed);
    set_link(settings.link);
    phy_->on_read_mmd([this](uint32_t device, uint32_t reg, uint16_t value) { return on_read(device, reg, value); });
    phy_->on_write_mmd([this](uint32_t device, uint32_t reg, uint16_t value) { on_write(device, reg, value); });
}

void QueuePairTengigPhy::set_link(bool up) {
    const uint16_t status = phy_->get_mmd(3, kLinkStatus);
    phy_->set_mmd(3, kLinkStatus, static_cast<uint16_t>(up ? status | 0x8000u : status & 0x7FFFu));
}

// heartbeat_ is left alone and carries on from its old value. kicked_ and last_kick_ have to
// clear, or an earlier kick would still make the ready register climb.
void QueuePairTengigPhy::power_up(bool running) {
    running_ = running;
    kicked_ = false;
    last_kick_ = 0;
    ready_reads_ = 0;
    starts_ = 0;
}

uint16_t QueuePairTengigPhy::on_read(uint32_t device, uint32_t reg, uint16_t value) {
    if (device != 3)
        return value;
    // The stored bit stays as it is, so link shows again as soon as the wire reports it.
    if (reg == kLinkStatus && wire_link_ && !loopback() && !wire_link_())
        return static_cast<uint16_t>(value & 0x7FFFu);
    if (reg == kHeartbeat) {
        if (running_ && !faults_.firmware_stopped)
            ++heartbeat_;
        return heartbeat_;
    }
    if (reg == kReady) {
        if (!running_ && !kicked_)
            return 0;
        if (faults_.never_ready)
            return 0x20;
        if (ready_reads_ < settings_.ready_reads) {
            ++ready_reads_;
            // With ready_reads at 3 the reads give 0x10, 0x20 and 0x2F, the cap keeping them below
            // 0x30, and the fourth gives 0x70.
            return static_cast<uint16_t>(0x10 * ready_reads_ > 0x2F ? 0x2F : 0x10 * ready_reads_);
        }
        return 0x70;
    }
    return value;
}

void QueuePairTengigPhy::on_write(uint32_t device, uint32_t reg, uint16_t value) {
    if (device == 1 && reg == kControl) {
        if (value == 2 && !running_) {
            running_ = true;
            ready_reads_ = 0;
            ++starts_;
        } else if (value == 0) {
            running_ = false;
        }
    } else if (device == 3 && reg == kKick) {
        // Only 0x40 straight after 0xC0 counts; another value written between them breaks the
        // pair.
        if (last_kick_ == 0xC0 && value == 0x40)
            kicked_ = true;
        last_kick_ = value;
    }
}

QueuePairGigabitPhy::QueuePairGigabitPhy(uint32_t id, unsigned reset_reads)
    : phy_(std::make_shared<MdioPhy>(id)), reset_reads_(reset_reads) {
    phy_->set(0, 0, 0x1140);
    phy_->set(0, 2, static_cast<uint16_t>(id >> 16));
    phy_->set(0, 3, static_cast<uint16_t>(id));
    phy_->on_write([this](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
        if (reg != 0)
            return value;
        // The PHY clears the reset bit itself, a few reads later.
        if (phy_->log().back().value & 0x8000u) {
            left_ = reset_reads_;
            return static_cast<uint16_t>(value | 0x8000u);
        }
        return value;
    });
    phy_->on_read([this](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
        if (reg != 0 || (value & 0x8000u) == 0)
            return value;
        if (stuck_)
            return value;
        // With 2 loaded, the first read still shows the bit set and the second shows it clear.
        if (left_ > 0)
            --left_;
        if (left_ == 0) {
            phy_->set(0, 0, static_cast<uint16_t>(value & 0x7FFFu));
            return static_cast<uint16_t>(value & 0x7FFFu);
        }
        return value;
    });
}

} // namespace sim
