/*
 * Answers a PHY's cable-test registers from a modelled cable, so that a driver sees the start,
 * busy and result values of the chosen kind. The constructor installs the hooks. A write hook that
 * finds the kind's start bit calls start(), which arms the busy count and settles whether the run
 * is invalid. Read hooks use up busy polls and build each result from Cable::seen() at that
 * moment, so a changed cable shows in the next read even without a new run. Words from set_raw()
 * replace computed ones where a kind's encoder looks at them.
 */
#include "copper_cable.h"

#include <algorithm>
#include <cmath>

namespace sim::copper {

namespace copper_cable {

// Metres per count. A fault at 10 m gives ceil(38.751 / 0.8018) = 49 with the older offset and
// ceil(18.751 / 0.8018) = 24 with the newer. Counts are held to eight bits, so with the older
// offset they stay at 255 from about 175 m on.
constexpr double kCountStep = 0.8018;
constexpr double kOlderOffset = 28.751;
constexpr double kNewerOffset = 8.751;
constexpr uint16_t kLsiRun = 0xBA1B, kLsiStatus = 0xBA1C, kLsiDistance = 0xBA1D;

} // namespace copper_cable

// Unplugged wins over the swap and over stored faults. The swap flips the lowest index bit, so 0
// trades with 1 and 2 with 3. On a plugged cable at() throws for an index above 3.
Pair Cable::seen(unsigned pair) const {
    if (unplugged)
        return Pair{PairState::Open, 0, 0};
    return pairs.at(swapped ? (pair ^ 1u) : pair);
}

// The hooks capture this object and the PHY by reference, so both must stay alive, and at the same
// address, for as long as a hook can run. The cable is shared, which lets a caller alter it
// between two reads.
PhyCableTest::PhyCableTest(CableTestPort& phy, TestKind kind, std::shared_ptr<Cable> cable)
    : kind_(kind), cable_(std::move(cable)) {
    if (kind_ == TestKind::LsiWindow)
        phy.open_cable_test_window();
    pair_select_ = [&phy] { return phy.cable_test_register(0, 22); };
    window_address_ = [&phy] { return phy.cable_test_window_address(); };
    // The clause-45 kinds take only the MMD hooks. The early return leaves the page and register
    // hooks uninstalled, which is why on_write() and answer_register() have empty cases for these
    // two kinds.
    if (kind_ == TestKind::TengigCopper || kind_ == TestKind::Firmware) {
        phy.set_cable_test_mmd_hooks(
            [this](uint32_t device, uint32_t reg, uint16_t value) { return on_read_mmd(device, reg, value); },
            [this](uint32_t device, uint32_t reg, uint16_t value) { on_write_mmd(device, reg, value); });
        return;
    }
    phy.add_cable_test_hooks(
        [this](uint32_t page, uint32_t reg, uint16_t value) { return on_read(page, reg, value); },
        [this](uint32_t page, uint32_t reg, uint16_t value) { return on_write(page, reg, value); });
}

void PhyCableTest::on_write_mmd(uint32_t device, uint32_t reg, uint16_t value) {
    if (device != 30)
        return;
    // A start needs both the kind's own register and its run bit. Writing again during a run
    // restarts it with a full busy count.
    if ((kind_ == TestKind::TengigCopper && reg == 0 && (value & 0x1000) != 0) ||
        (kind_ == TestKind::Firmware && reg == 0xC470 && (value & 0x0010) != 0))
        start();
}

uint16_t PhyCableTest::on_read_mmd(uint32_t device, uint32_t reg, uint16_t value) {
    if (device != 30)
        return value;
    const uint16_t answer = answer_mmd(reg, value);
    // The callback runs after the answer is computed, so what it changes affects the next read and
    // not this one. It also runs for device-30 registers whose value passes through untouched.
    if (behaviour.after_mmd_read)
        behaviour.after_mmd_read(reg);
    return answer;
}

uint16_t PhyCableTest::answer_mmd(uint32_t reg, uint16_t value) {
    if (kind_ == TestKind::TengigCopper) {
        // Reading this register is what moves the test on: each read uses up one busy poll. The
        // other bits keep the value the PHY holds.
        if (reg == 0)
            return static_cast<uint16_t>(busy_poll() ? (value | 0x1000) : (value & ~0x1000));
        if (reg == 17) {
            uint16_t word = 0;
            for (unsigned k = 0; k < 4; ++k) {
                const PairState state = cable_->seen(k).state;
                // A mismatch has no code here and reads 0 like a good pair. An open on pair 1
                // alone gives 2 << 4 = 0x0020.
                const unsigned field = state == PairState::Open                                ? 2
                                       : state == PairState::Short || state == PairState::Tied ? 3
                                                                                               : 0;
                word = static_cast<uint16_t>(word | field << (4 * k));
            }
            return word;
        }
        if (reg >= 18 && reg <= 21) {
            // A good or mismatched pair reports the whole cable's length, the others the distance
            // to the fault: 50 m reads 500. The clamp comes before the cast because converting an
            // out-of-range double to an integer is undefined.
            const Pair p = cable_->seen(reg - 18);
            const double metres =
                p.state == PairState::Good || p.state == PairState::Mismatch ? cable_->length_m : p.at_m;
            return static_cast<uint16_t>(std::clamp(metres * 10.0, 0.0, 65535.0));
        }
        return value;
    }
    if (reg == 0xC470)
        return static_cast<uint16_t>(busy_poll() ? (value | 0x0010) : (value & ~0x0010));
    if (reg == 0xC800) {
        uint16_t word = 0;
        for (unsigned k = 0; k < 4; ++k) {
            const Pair p = cable_->seen(k);
            // The remainder keeps a tied pair's code within 1 to 3, clear of 4 and 7: tied_to 2
            // gives 3. A mismatch reads 0.
            const unsigned field = p.state == PairState::Open    ? 7
                                   : p.state == PairState::Short ? 4
                                   : p.state == PairState::Tied  ? 1 + p.tied_to % 3
                                                                 : 0;
            word = static_cast<uint16_t>(word | field << (4 * k));
        }
        return word;
    }
    // Only the odd registers carry a distance; the even ones between them pass through. 0xC805 is
    // pair (0xC805 - 0xC801) / 2 = 2, and 37 m there reads 0x2500. metres() stops at 255, so the
    // shifted value fits in 16 bits.
    if (reg >= 0xC801 && reg <= 0xC807 && (reg & 1) != 0)
        return static_cast<uint16_t>(metres((reg - 0xC801) / 2) << 8);
    return value;
}

// Whether the run is invalid is fixed here, so a later change to invalid_runs waits for the next
// start. With invalid_runs at 2, two runs fail and the third gives results. The result index goes
// back to pair 0.
void PhyCableTest::start() {
    running_ = true;
    polls_left_ = behaviour.busy_polls;
    invalid_ = behaviour.invalid_runs > 0;
    if (invalid_)
        --behaviour.invalid_runs;
    next_read_ = 0;
    ++runs_;
}

// One read of the busy bit: true while the test still runs.
bool PhyCableTest::busy_poll() {
    // Before the first start, and after a run has ended, the bit reads clear and no count changes.
    if (!running_)
        return false;
    // Checked before the count, so an endless test keeps its remaining polls and can still finish
    // once never_done is cleared.
    if (behaviour.never_done)
        return true;
    // With busy_polls at 2, two reads are busy and the third ends the run.
    if (polls_left_ > 0) {
        --polls_left_;
        return true;
    }
    running_ = false;
    return false;
}

// Whole metres, rounded down and held to 0-255: 12.9 m gives 12. A good pair gives 0, and so does
// a fault at 0 m, so the state has to come from a status field. Neither raw words nor an invalid
// run affect this value.
unsigned PhyCableTest::metres(unsigned pair) const {
    const Pair p = cable_->seen(pair);
    if (p.state == PairState::Good)
        return 0;
    return std::min(255u, static_cast<unsigned>(std::max(0.0, p.at_m)));
}

// Bits 14:13 the status (0 good, 1 short, 2 open, 3 error), bits 7:0 the
// distance count.
uint16_t PhyCableTest::marvell_word(unsigned pair, double offset) const {
    // A raw word comes first, even in an invalid run.
    if (raw_[pair])
        return *raw_[pair];
    // Status 3 with a count of 0.
    if (invalid_)
        return 0x6000;
    const Pair p = cable_->seen(pair);
    if (p.state == PairState::Good)
        return 0;
    // A mismatch and a tied pair share the error status but still carry a count. An open at 10 m
    // with the older offset becomes 2 << 13 | 49 = 0x4031.
    const unsigned status = p.state == PairState::Short ? 1 : p.state == PairState::Open ? 2 : 3;
    const double count = std::ceil((p.at_m + offset) / copper_cable::kCountStep);
    return static_cast<uint16_t>(status << 13 | static_cast<unsigned>(std::clamp(count, 0.0, 255.0)));
}

// 0 for a good pair; else the count, with bit 15 for an open.
uint16_t PhyCableTest::page5c_word(unsigned pair) const {
    if (raw_[pair])
        return *raw_[pair];
    const Pair p = cable_->seen(pair);
    if (p.state == PairState::Good)
        return 0;
    // The offset keeps a fault at 0 m apart from a good pair's 0: ceil(8.751 / 0.8018) = 11. An
    // open at 10 m reads 0x8018. An invalid run is not marked here but by the missing bit 14 of
    // register 23.
    const double count = std::ceil((p.at_m + copper_cable::kNewerOffset) / copper_cable::kCountStep);
    const auto bits = static_cast<uint16_t>(std::clamp(count, 0.0, 255.0));
    return static_cast<uint16_t>(p.state == PairState::Open ? (0x8000 | bits) : bits);
}

// A nibble per pair, pair 0 lowest: 1 good, 2 open, 3 short, 0 error.
uint16_t PhyCableTest::page7_nibbles() const {
    uint16_t word = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const PairState state = cable_->seen(k).state;
        // Raw words are not consulted for these nibbles; they reach only the count registers.
        // Pairs good, open, short, good give 0x1321.
        const unsigned nibble = invalid_                    ? 0
                                : state == PairState::Good  ? 1
                                : state == PairState::Open  ? 2
                                : state == PairState::Short ? 3
                                                            : 0;
        word = static_cast<uint16_t>(word | nibble << (4 * k));
    }
    return word;
}

// Bits 9:8: 00 good, 01 short, 10 open, 11 invalid; bits 7:0 metres.
uint16_t PhyCableTest::atheros_result(unsigned pair) const {
    if (raw_[pair])
        return *raw_[pair];
    // Code 3 with no distance.
    if (invalid_)
        return 0x0300;
    const Pair p = cable_->seen(pair);
    // A mismatch reads as a short, while a tied pair gets the invalid code and keeps its distance.
    // An open at 42 m reads 0x022A.
    const unsigned code = p.state == PairState::Good                                      ? 0
                          : p.state == PairState::Open                                    ? 2
                          : p.state == PairState::Short || p.state == PairState::Mismatch ? 1
                                                                                          : 3;
    return static_cast<uint16_t>(code << 8 | metres(pair));
}

// Bits 15:14: 00 good, 01 mismatch, 10 open or short, 11 invalid; bits 9:2
// metres, bits 1:0 the pair.
uint16_t PhyCableTest::lsi_result(unsigned index) const {
    // The index counts reads since the last start, so a fifth read wraps round to pair 0.
    const unsigned pair = index & 3u;
    if (raw_[pair])
        return *raw_[pair];
    const Pair p = cable_->seen(pair);
    // Code 3 stands for an invalid run unless the switch replaces it; distance and pair number are
    // still filled in. An open at 20 m on pair 1 gives 0x8000 | 80 | 1 = 0x8051.
    unsigned code = 3;
    if (!invalid_) {
        switch (p.state) {
        case PairState::Good:
            code = 0;
            break;
        case PairState::Mismatch:
            code = 1;
            break;
        case PairState::Open:
        case PairState::Short:
            code = 2;
            break;
        case PairState::Tied:
            code = 3;
            break;
        }
    }
    return static_cast<uint16_t>(code << 14 | metres(pair) << 2 | pair);
}

// A nibble per pair: 0 invalid, 1 good, 2 open, 3 short; a mismatch reads 5
// (no code of its own).
uint16_t PhyCableTest::lsi_window_nibbles() const {
    uint16_t word = 0;
    for (unsigned k = 0; k < 4; ++k) {
        unsigned nibble = 0;
        if (raw_[k]) {
            // Only the low nibble of a raw word fits here, and it applies even in an invalid run.
            nibble = *raw_[k] & 0xFu;
        } else if (!invalid_) {
            switch (cable_->seen(k).state) {
            case PairState::Good:
                nibble = 1;
                break;
            case PairState::Open:
                nibble = 2;
                break;
            case PairState::Short:
                nibble = 3;
                break;
            case PairState::Mismatch:
                nibble = 5;
                break;
            case PairState::Tied:
                nibble = 0;
                break;
            }
        }
        word = static_cast<uint16_t>(word | nibble << (4 * k));
    }
    return word;
}

uint16_t PhyCableTest::fast_ethernet_reading() {
    bool jitter = behaviour.never_done;
    // This kind has no busy bit, so the busy count sets how many readings jitter. A good pair uses
    // it up too, though it reads a steady 0.
    if (polls_left_ > 0) {
        --polls_left_;
        jitter = true;
    }
    jitter_phase_ = !jitter_phase_;
    if (raw_[0])
        return *raw_[0];
    const Pair p = cable_->seen(0);
    if (p.state == PairState::Good)
        return 0;
    // At 20 m the count is 25. With two busy polls on a fresh object, an open reads 26, then 27,
    // then settles at 25.
    auto count = static_cast<unsigned>(std::clamp(std::ceil(p.at_m * 10.0 / 8.0), 0.0, 511.0));
    // The phase flips on each reading, so two jittering readings in a row differ. The mask keeps a
    // carry out of the fault bits: 511 + 1 becomes 0.
    if (jitter)
        count = (count + (jitter_phase_ ? 1u : 2u)) & 0x1FFu;
    const unsigned bits = p.state == PairState::Open ? 0x0200 : p.state == PairState::Short ? 0x0400 : 0x0600;
    return static_cast<uint16_t>(bits | count);
}

uint16_t PhyCableTest::on_write(uint32_t page, uint32_t reg, uint16_t value) {
    switch (kind_) {
    case TestKind::OlderMarvell:
        if (reg == 28 && (value & 0x8000) != 0)
            start();
        break;
    case TestKind::MarvellPage7:
        if (page == 7 && reg == 21 && (value & 0x8000) != 0)
            start();
        break;
    case TestKind::MarvellPage5A:
        if (page == 5 && reg == 16 && (value & 0x8000) != 0)
            start();
        break;
    case TestKind::MarvellPage5B:
    case TestKind::MarvellPage5C:
        if (page == 5 && reg == 23 && (value & 0x8000) != 0)
            start();
        break;
    case TestKind::Atheros:
        if (reg == 22 && (value & 1) != 0) {
            // The result register does not name a pair, so the choice is kept from the start
            // write: 0x0201 runs pair 2.
            pair_ = (value >> 8) & 3u;
            start();
        }
        break;
    case TestKind::TengigCopper:
    case TestKind::Firmware:
        break;
    case TestKind::FastEthernet:
        // The first start after an end begins a test; its readings jitter
        // for a while.
        if (reg == 29 && value == 0xA000 && !fe_session_) {
            // Repeating 0xA000 within a session does not restart the jitter; a write of 0 must
            // come first.
            start();
            fe_session_ = true;
        } else if (reg == 29 && value == 0) {
            fe_session_ = false;
        }
        break;
    case TestKind::LsiStandby:
    case TestKind::LsiWindow:
        // refuse_standby is sampled at this write, so changing it later has no effect until bit 2
        // is written again.
        if (reg == 18 && (value & 4) != 0)
            standby_ = !behaviour.refuse_standby;
        if (kind_ == TestKind::LsiStandby && reg == 30 && (value & 0x8000) != 0)
            start();
        // Register 17 is the window's data register, so the address must be set to the run
        // register before this write.
        if (kind_ == TestKind::LsiWindow && page == 0 && reg == 17 && window_address_() == copper_cable::kLsiRun &&
            (value & 0x8000) != 0)
            start();
        break;
    }
    return value;
}

uint16_t PhyCableTest::on_read(uint32_t page, uint32_t reg, uint16_t value) {
    const uint16_t answer = answer_register(page, reg, value);
    if (behaviour.after_read)
        behaviour.after_read(page, reg);
    return answer;
}

uint16_t PhyCableTest::answer_register(uint32_t page, uint32_t reg, uint16_t value) {
    switch (kind_) {
    case TestKind::OlderMarvell:
        // The pair is looked up when the result is read, so changing register 22 after a run
        // selects another pair's word without a new test.
        if (reg == 28)
            return busy_poll() ? 0x8000 : marvell_word(pair_select_() & 3u, copper_cable::kOlderOffset);
        break;
    case TestKind::MarvellPage7:
        if (page != 7)
            break;
        // Once done, both busy bit 11 and start bit 15 read clear, so the start bit clears itself.
        if (reg == 21)
            return static_cast<uint16_t>(busy_poll() ? (value | 0x0800) : (value & ~0x8800));
        if (reg == 20)
            return page7_nibbles();
        // The status is stripped because register 20 carries it; an invalid run therefore reads 0
        // here.
        if (reg >= 16 && reg <= 19)
            return static_cast<uint16_t>(marvell_word(reg - 16, copper_cable::kOlderOffset) & 0xFFu);
        break;
    case TestKind::MarvellPage5A:
        // Register 16 is both the busy flag and pair 0's word. When the poll finds the run over,
        // control falls to the next test and the same read returns the result.
        if (page == 5 && reg == 16 && busy_poll())
            return 0x8000;
        if (page == 5 && reg >= 16 && reg <= 19)
            return marvell_word(reg - 16, copper_cable::kOlderOffset);
        break;
    case TestKind::MarvellPage5B:
    case TestKind::MarvellPage5C:
        if (page == 5 && reg == 23)
            return busy_poll() ? 0x8000 : (invalid_ ? 0 : 0x4000);
        if (page == 5 && reg >= 16 && reg <= 19)
            return kind_ == TestKind::MarvellPage5B ? marvell_word(reg - 16, copper_cable::kOlderOffset)
                                                    : page5c_word(reg - 16);
        break;
    case TestKind::Atheros:
        if (reg == 22)
            return static_cast<uint16_t>(busy_poll() ? (value | 1) : (value & ~1));
        if (reg == 28)
            return atheros_result(pair_);
        break;
    case TestKind::FastEthernet:
        if (reg == 29)
            return fast_ethernet_reading();
        break;
    case TestKind::TengigCopper:
    case TestKind::Firmware:
        break;
    case TestKind::LsiStandby:
    case TestKind::LsiWindow:
        if (reg == 26)
            return static_cast<uint16_t>(standby_ ? (value | 0x8000) : (value & ~0x8000));
        if (kind_ == TestKind::LsiStandby && reg == 30)
            return busy_poll() ? 0x8000 : (invalid_ ? 0 : 0x4000);
        // Each read moves on to the next pair, so reads must not be skipped or repeated; bits 1:0
        // tell which pair came back.
        if (kind_ == TestKind::LsiStandby && reg == 31)
            return lsi_result(next_read_++);
        if (kind_ == TestKind::LsiWindow && page == 0 && reg == 17) {
            const uint16_t address = window_address_();
            if (address == copper_cable::kLsiRun)
                return static_cast<uint16_t>(busy_poll() ? (value | 0x0800) : (value & ~0x8800));
            if (address == copper_cable::kLsiStatus)
                return lsi_window_nibbles();
            if (address >= copper_cable::kLsiDistance && address < copper_cable::kLsiDistance + 4)
                return static_cast<uint16_t>(metres(address - copper_cable::kLsiDistance));
        }
        break;
    }
    return value;
}

} // namespace sim::copper
