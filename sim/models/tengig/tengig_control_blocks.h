// The 10-gigabit board's own control registers as blocks:
//
//   TengigControlBlock   CTRL with its self-clearing reset bits (a device
//                        reset also resets the data path) and STATUS with
//                        the master-disable (GIO) bit
//   TengigLinkBlock      AUTOC, LINKS and ANLP1: auto-negotiation and the
//                        link through a partner or the port's wire
//   TengigVfResetEvents  the VF reset events and their clear registers
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "models/parts/register_block.h"
#include "models/wire/wire.h"

namespace sim {

// CTRL at base + 0, STATUS at base + 8.
class TengigControlBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kCtrl = 0x0, kStatus = 0x8;
    static constexpr uint32_t kMasterDisable = 0x4, kLinkReset = 0x8, kDeviceReset = 0x04000000;
    static constexpr uint32_t kStatusGio = 0x00080000;
    struct Faults {
        bool reset_stuck = false;          // CTRL reset bits never clear
        bool master_disable_stuck = false; // STATUS bit 19 stays set
    };
    struct Counters {
        uint64_t device_resets = 0;
        uint64_t link_resets = 0;
        uint64_t master_disables = 0; // CTRL writes with bit 2
    };
    // `device_reset` runs at each device reset (the board's data path).
    TengigControlBlock(Faults& faults, Counters& counters, std::function<void()> device_reset)
        : faults_(faults), counters_(counters), device_reset_(std::move(device_reset)) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_status(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[];
    Faults& faults_;
    Counters& counters_;
    std::function<void()> device_reset_;
};

// AUTOC at base + 0, LINKS at base + 4, ANLP1 at base + 0x10. A partner on
// the wire: an auto-negotiation restart (AUTOC bit 12) brings LINKS up at
// the speed code (LINKS bits 28-29). Without one the link goes down at
// once. Every change of LINKS bit 30 sets the link-change bit of the cause
// register. A port whose wire has link has a partner too: its link comes
// up at the restart (or, once one was made, at the first LINKS read that
// finds the wire with link) at the speed code, and goes down at the first
// LINKS read that finds the wire without link.
class TengigLinkBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kAutoc = 0x0, kLinks = 0x4, kAnlp1 = 0x10;
    static constexpr uint32_t kRestart = 0x1000, kPartnerSeen = 0x00010000;
    static constexpr uint32_t kLinksUp = 0x40000000, kLinksSpeed = 0x30000000;
    struct Faults {
        bool an_never_starts = false; // no auto-negotiation activity after restart
    };
    struct Counters {
        uint64_t link_changes = 0;
    };
    // `cause`, `change`: the cause register in the mount table and its
    // link-change bit.
    TengigLinkBlock(const WirePort& wire, uint32_t cause, uint32_t change, Faults& faults, Counters& counters)
        : wire_(wire), cause_(cause), change_(change), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override {
        autoneg_started_ = false;
        from_wire_ = false;
    }
    // A partner on the wire: an auto-negotiation restart (AUTOC bit 12)
    // brings LINKS up at the speed code (LINKS bits 28-29: 3 = 10 Gb/s, 2 =
    // 1 Gb/s, 1 = 100 Mb/s). Without one the link goes down at once. Every
    // change of LINKS bit 30 sets the link-change cause. A port whose wire
    // has link (a loopback plug, a tied peer, a cable to a far end) has a
    // partner too: its link comes up at the restart (or, once one was made,
    // at the first LINKS read that finds the wire with link) at the speed
    // code, and goes down at the first LINKS read that finds the wire
    // without link.
    void set_partner(bool present, uint32_t speed_code = 3);
    // A loopback plug in the port: the external-loopback state a PHY
    // reports (device 7 register 0xC810 bits 9-13) needs it.
    void set_loopback_plug(bool fitted) { loopback_plug_ = fitted; }
    bool loopback_plug() const { return loopback_plug_; }

  private:
    void write_autoc(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_links(uint32_t offset, uint32_t value);
    void set_links(uint32_t links);
    static const RegisterSpec kRows[];
    const WirePort& wire_;
    uint32_t cause_;
    uint32_t change_;
    Faults& faults_;
    Counters& counters_;
    bool partner_ = false;
    uint32_t speed_code_ = 3;
    bool autoneg_started_ = false; // an AUTOC restart since the last reset
    bool from_wire_ = false;       // LINKS bit 30 came up through the wire's partner
    bool loopback_plug_ = false;
};

// Mounted at 0 (the registers lie apart): the VF reset events (VFRE for
// VFs 0-31, VFRE_HIGH for 32-63), and their clear registers, whose written
// 1s clear the events.
class TengigVfResetEvents : public RegisterBlock {
  public:
    static constexpr uint32_t kVfreHigh = 0x001C0, kVfre = 0x00600, kVfreClear = 0x00700, kVfreClearHigh = 0x00704;
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_clear(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
};

} // namespace sim
