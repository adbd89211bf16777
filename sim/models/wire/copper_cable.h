// A twisted-pair copper cable as a PHY's cable test sees it, and the cable
// tests of the PHY kinds that answer from it.
//
// The cable has a length and four pairs (A to D); each pair is good, open
// or shorted at a distance, mismatched in impedance at a distance, or tied
// to another pair at a distance. Pairs may be swapped (A with B, C with D:
// each pair's reflection shows on its partner) and the cable may be
// unplugged (every pair open at 0 m).
//
// A `PhyCableTest` answers one PHY kind's cable test through the PHY's own
// registers (hooks the PHY model offers, models/parts/cable_test_port.h), in
// that kind's encoding: distance
// counts of the older Marvell-style words are ceil((d + offset) / 0.8018)
// with the kind's offset, the other kinds give whole metres. A test can be
// busy for a number of polls, never finish, give invalid results for a
// number of runs, or (for the kinds that enter standby first) refuse
// standby. Where a kind has no code for a fault (a mismatch on the
// Marvell-style words, a tied pair on most kinds) it reports that kind's
// error code, or a short where it has none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "models/parts/cable_test_port.h"

namespace sim {
namespace copper {

enum class PairState : uint8_t { Good, Open, Short, Mismatch, Tied };

struct Pair {
    PairState state = PairState::Good;
    double at_m = 0;      // where the fault sits
    unsigned tied_to = 0; // Tied: the other pair (0-3)
};

class Cable {
  public:
    double length_m = 50;
    std::array<Pair, 4> pairs{};
    bool swapped = false;
    bool unplugged = false;

    // Every pair good, plugged, not swapped.
    void reset() { *this = Cable{}; }
    void set(unsigned pair, PairState state, double at_m = 0, unsigned tied_to = 0) {
        pairs.at(pair) = Pair{state, at_m, tied_to};
    }
    // Pair k as a test sent down it sees it.
    Pair seen(unsigned pair) const;
};

// The PHY kinds' cable tests (the PHY's registers in brackets).
enum class TestKind : uint8_t {
    OlderMarvell,  // register 28 starts and reads the word of the pair register 22 names (offset 28.751)
    MarvellPage7,  // page 7: register 21 starts (bit 11 busy), 20 the status nibbles, 16-19 the counts
    MarvellPage5A, // page 5 register 16 starts (bit 15 busy), 16-19 the words (offset 28.751)
    MarvellPage5B, // page 5 register 23 starts (bit 15 busy, 14 valid), 16-19 the words (offset 28.751)
    MarvellPage5C, // as B, words with bit 15 open and the low nibble 0 good (offset 8.751)
    Atheros,       // register 22 runs one pair (bit 0 busy), register 28 its result in metres
    LsiStandby,    // standby by 18 bit 2 (26 bit 15), register 30 runs (15 busy, 14 valid), 31 four results
    LsiWindow,     // standby as above; the window's 0xBA1B runs (bit 11 busy), 0xBA1C nibbles, 0xBA1D+k metres
    // Register 29: 0xA000 takes one reading of pair A (bits 8:0 the count,
    // ceil(d x 10 / 8); bit 9 open, bit 10 short; a mismatch or a tied pair
    // sets both). The first `busy_polls` readings jitter by one count; a
    // test that is never done jitters for ever.
    FastEthernet,
    // Clause 45, device 30: register 0 bit 12 runs (and stays set while
    // busy), 17 a nibble per pair (bit 1 fault, bit 0 short), 18-21 the
    // pairs' lengths in tenths of a metre.
    TengigCopper,
    // Clause 45, device 30: 0xC470 bit 4 runs (busy while set), 0xC800 a
    // nibble per pair (1-3 tied to another pair, 4 short, 7 open),
    // 0xC801 + 2k pair k's distance in metres in the high byte.
    Firmware,
};

struct TestBehaviour {
    unsigned busy_polls = 2;   // polls of the busy bit that still read busy
    bool never_done = false;   // the busy bit never clears
    unsigned invalid_runs = 0; // runs whose results are invalid (then counted down)
    bool refuse_standby = false;
    // The clause-45 kinds: runs after the test answered a read of one of
    // its device-30 registers, with the register, so that a check can
    // change the board between two reads (the management bus failing from
    // then on, say).
    std::function<void(uint32_t reg)> after_mmd_read;
    // The clause-22 kinds: the same, after the test answered a read of one
    // of the PHY's registers (with its page).
    std::function<void(uint32_t page, uint32_t reg)> after_read;
};

class PhyCableTest {
  public:
    // Attaches to the PHY (its hooks); the test reads the cable at each run.
    PhyCableTest(CableTestPort& phy, TestKind kind, std::shared_ptr<Cable> cable);
    PhyCableTest(const PhyCableTest&) = delete;
    PhyCableTest& operator=(const PhyCableTest&) = delete;

    TestBehaviour behaviour;
    // A raw word (count and status bits as the kind encodes them) reported
    // for a pair in place of the cable's, for results no distance gives.
    void set_raw(unsigned pair, std::optional<uint16_t> word) { raw_.at(pair) = word; }

    unsigned runs() const { return runs_; }
    Cable& cable() { return *cable_; }

  private:
    uint16_t on_read(uint32_t page, uint32_t reg, uint16_t value);
    uint16_t answer_register(uint32_t page, uint32_t reg, uint16_t value);
    uint16_t on_write(uint32_t page, uint32_t reg, uint16_t value);
    void start();
    bool busy_poll();
    uint16_t marvell_word(unsigned pair, double offset) const;
    uint16_t page5c_word(unsigned pair) const;
    uint16_t page7_nibbles() const;
    uint16_t atheros_result(unsigned pair) const;
    uint16_t lsi_result(unsigned index) const;
    uint16_t lsi_window_nibbles() const;
    uint16_t fast_ethernet_reading();
    uint16_t on_read_mmd(uint32_t device, uint32_t reg, uint16_t value);
    uint16_t answer_mmd(uint32_t reg, uint16_t value);
    void on_write_mmd(uint32_t device, uint32_t reg, uint16_t value);
    unsigned metres(unsigned pair) const;

    std::function<uint16_t()> pair_select_;    // register 22 as the PHY holds it
    std::function<uint16_t()> window_address_; // the page-0 window's address
    TestKind kind_;
    std::shared_ptr<Cable> cable_;
    std::array<std::optional<uint16_t>, 4> raw_{};
    bool running_ = false;
    unsigned polls_left_ = 0;
    bool invalid_ = false;
    bool standby_ = false;
    unsigned runs_ = 0;
    unsigned pair_ = 0;       // Atheros: the pair of the run
    unsigned next_read_ = 0;  // LSI: the next result register 31 gives
    bool fe_session_ = false; // fast Ethernet: a test runs (0xA000 seen, no 0 yet)
    bool jitter_phase_ = false;
};

} // namespace copper
} // namespace sim
