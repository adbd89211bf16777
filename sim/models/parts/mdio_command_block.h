// The MDIO command block: the MAC's register interface to the PHYs on its
// management bus (models/parts/mdio_phy.h), one engine for every board.
//
// Two interfaces, by the register layout a family has:
//   - Mdic (one register, the gigabit families): a write names the PHY
//     (bits 25:21), the register (20:16), the operation (bit 27 a read,
//     else a write) and the data (15:0); the cycle runs at once and the
//     register reads the result: ready (bit 28), error (bit 30, nobody
//     answered), and a read's data in bits 15:0 (all ones on an error);
//   - CommandPair (the 10-gigabit families): the command register (MSCA,
//     offset 0) starts a cycle with bit 30 (self-clearing): bits 27:26 the
//     operation (clause 45: 0 address, 1 write, 3 read; with bit 28 clause
//     22: 1 write, 2 read), 25:21 the PHY, 20:16 the MMD device (clause 22:
//     the register), 15:0 the address of an address cycle; the data
//     register (MSRWD, offset 4) holds the data to write in bits 15:0 and
//     the data read in bits 31:16.
//
// A board shows the block's faults and counts in its own records by
// deriving them from the block's and handing them to the block; it may
// look at a read (live PHY state before a clause-45 read cycle, what it
// makes of the data a clause-22 read fetched) and name the semaphore bits
// that should guard a command-pair cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "mdio_phy.h"
#include "register_block.h"

namespace sim {

class MdioCommandBlock : public RegisterBlock {
  public:
    enum class Interface : uint8_t { Mdic, CommandPair };

    // MDIC
    static constexpr uint32_t kMdicRead = 0x08000000, kMdicReady = 0x10000000, kMdicError = 0x40000000;
    // MSCA and MSRWD
    static constexpr uint32_t kCommandStart = 0x40000000, kCommandClause22 = 0x10000000;
    static constexpr uint32_t kCommand = 0x0, kData = 0x4;

    struct Faults {
        // MDIC
        bool mdic_never_ready = false; // the ready bit never sets
        // The next n read cycles never set the ready bit (then counted
        // down); writes run.
        unsigned mdic_stalled_reads = 0;
        bool mdic_error = false;      // every cycle fails
        bool mdic_wrong_echo = false; // the answer names another register
        bool mdic_reads_zero = false; // reads answer 0 (a PHY that lost its page select)
        // The command pair
        bool mdio_busy = false;       // the start bit never clears
        bool phy_reset_stuck = false; // a clause-45 write leaves a device's reset bit set
    };
    struct Counters {
        uint64_t mdic_transactions = 0; // MDIC writes
        uint64_t mdio_cycles = 0;       // command-pair cycles started
        // Command-pair cycles run while none of the guarding semaphore bits was held.
        uint64_t mdio_unguarded_cycles = 0;
    };

    MdioCommandBlock(Interface interface, MdioBus& bus);
    MdioCommandBlock(Interface interface, MdioBus& bus, Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override;

    Interface interface() const { return interface_; }
    MdioBus& bus() { return *bus_; }
    Faults& faults() { return *faults_; }
    const Counters& counters() const { return *counters_; }

    // ---- the board's say ------------------------------------------------------------------
    // Called before a clause-45 read cycle reaches the bus.
    void before_mmd_read(std::function<void(uint32_t phy, uint32_t device)> hook) {
        before_mmd_read_ = std::move(hook);
    }
    // What a clause-22 read that a PHY answered gives software.
    void clause22_view(std::function<uint16_t(uint32_t phy, uint32_t reg, uint16_t data)> view) {
        clause22_view_ = std::move(view);
    }
    // Cycles started while none of `bits` of the register at `offset` (in
    // the mount table) is set count as unguarded.
    void guard_with(uint32_t offset, uint32_t bits) {
        guard_offset_ = offset;
        guard_bits_ = bits;
    }

  private:
    void write_mdic(uint32_t offset, uint32_t before, uint32_t value);
    void write_command(uint32_t offset, uint32_t before, uint32_t value);
    bool clause22_read(uint32_t phy, uint32_t reg, uint16_t& data);

    static const RegisterSpec kMdicRows[];
    static const RegisterSpec kCommandPairRows[];

    Interface interface_;
    MdioBus* bus_;
    Faults own_faults_;
    Counters own_counters_;
    Faults* faults_;
    Counters* counters_;
    std::function<void(uint32_t, uint32_t)> before_mmd_read_;
    std::function<uint16_t(uint32_t, uint32_t, uint16_t)> clause22_view_;
    uint32_t guard_offset_ = 0;
    uint32_t guard_bits_ = 0;
};

} // namespace sim
