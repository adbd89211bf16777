// The PHYs of the queue-pair board, on its MDIO bus: a 10-gigabit clause-45
// PHY whose firmware the driver starts and watches, and a clause-22
// 1-gigabit PHY whose reset takes a few reads to finish.
//
// The 10-gigabit PHY's firmware stand-in: it runs from power-up when the
// settings say so, or once 1.0xC300 is written 2; while it runs its
// heartbeat (3.0xD7EE) changes on every read. Its ready register
// (3.0xD7FD) reads 0 until the firmware runs or is kicked (3.0xE854 written
// 0xC0, then 0x40), then climbs to 0x70 over a few reads. 3.0x21 bit 15
// tells the link, 7.0x30 the speed code, 4.0xC000 bit 14 the PHY's own
// loopback; 1.2 and 1.3 hold its identifier. The link bit reads set only
// while the PHY's own loopback is on or the wire behind it gives link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "models/parts/mdio_phy.h"

namespace sim {

struct QueuePairPhySettings {
    uint32_t id = 0x03625D20; // registers 1.2 and 1.3
    bool running_at_power_up = false;
    unsigned ready_reads = 3; // reads of 3.0xD7FD until it shows 0x70
    uint16_t speed = 0x19;    // 7.0x30: 0x19 or 0x09 10 Gb/s, 0x03 1 Gb/s
    bool link = true;         // 3.0x21 bit 15
};

class QueuePairTengigPhy {
  public:
    static constexpr uint32_t kHeartbeat = 0xD7EE, kReady = 0xD7FD, kKick = 0xE854;
    static constexpr uint32_t kControl = 0xC300, kLinkStatus = 0x21, kSpeed = 0x30, kLoopback = 0xC000;

    struct Faults {
        bool firmware_stopped = false; // the heartbeat stands still
        bool never_ready = false;      // 3.0xD7FD stays below 0x30
    };

    explicit QueuePairTengigPhy(const QueuePairPhySettings& settings = {});
    QueuePairTengigPhy(const QueuePairTengigPhy&) = delete;
    QueuePairTengigPhy& operator=(const QueuePairTengigPhy&) = delete;

    std::shared_ptr<MdioPhy> part() const { return phy_; }
    MdioPhy& registers() { return *phy_; }
    Faults& faults() { return faults_; }
    bool running() const { return running_; }
    // 4.0xC000 bit 14: frames turn round inside the PHY.
    bool loopback() const { return (phy_->get_mmd(4, kLoopback) & 0x4000u) != 0; }
    void set_link(bool up);
    // What the wire behind the PHY gives (none set: link).
    void set_wire_link(std::function<bool()> link) { wire_link_ = std::move(link); }
    // The PHY as at power-up, its firmware running or not; the start count
    // back to 0.
    void power_up(bool running);
    // How many times the firmware was started through 1.0xC300.
    unsigned starts() const { return starts_; }

  private:
    uint16_t on_read(uint32_t device, uint32_t reg, uint16_t value);
    void on_write(uint32_t device, uint32_t reg, uint16_t value);

    std::shared_ptr<MdioPhy> phy_;
    QueuePairPhySettings settings_;
    Faults faults_;
    bool running_ = false;
    bool kicked_ = false;
    uint16_t last_kick_ = 0;
    unsigned ready_reads_ = 0;
    uint16_t heartbeat_ = 0x1000;
    unsigned starts_ = 0;
    std::function<bool()> wire_link_;
};

// The 1-gigabit PHY: clause 22, identifier `id`; register 0 bit 15 (reset)
// reads set for `reset_reads` reads after it was written, or for ever while
// `stuck` says so.
class QueuePairGigabitPhy {
  public:
    explicit QueuePairGigabitPhy(uint32_t id = 0x01410CC2, unsigned reset_reads = 2);
    QueuePairGigabitPhy(const QueuePairGigabitPhy&) = delete;
    QueuePairGigabitPhy& operator=(const QueuePairGigabitPhy&) = delete;

    std::shared_ptr<MdioPhy> part() const { return phy_; }
    MdioPhy& registers() { return *phy_; }
    bool& reset_stuck() { return stuck_; }

  private:
    std::shared_ptr<MdioPhy> phy_;
    unsigned reset_reads_;
    unsigned left_ = 0;
    bool stuck_ = false;
};

} // namespace sim
