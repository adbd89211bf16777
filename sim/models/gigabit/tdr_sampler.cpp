/*
 * Models a PHY's cable test, in which a pulse is sent down a pair and the echo comes back as
 * samples in a received frame. Software drives it through PHY registers, which the hooks set up by
 * the constructor watch. It arms the sampler, which drops the link, selects a pair, and writes the
 * pulse register. fire then has frame build the samples from the pulse shape, noise and the pair's
 * reflection, and hands the bytes to the sink. attach_tdr_sampler ties that sink to the board's
 * receive path. A PHY reset disarms the sampler.
 */
#include "tdr_sampler.h"

#include <algorithm>
#include <cmath>

#include "gigabit_board.h"
#include "models/parts/mdio_phy.h"
#include "models/wire/copper_cable.h"
#include "models/wire/frame.h"

namespace sim {

namespace tdr_sampler {

// Registers are numbered page * 32 + register, as the hooks compute them: 0x1F33 is page 249
// register 19, and 185 is page 5 register 25.
constexpr uint32_t kArmRegister = 0x1F33, kReadyRegister = 0x1FB6, kSelectRegister = 0x4012;
constexpr uint32_t kStatusRegister = 17, kPulseRegister = 185;
constexpr uint16_t kReadyBits = 0x7000, kLinkBit = 0x0400, kSelectBits = 0xA000;
// The marker follows the two six-byte addresses. That puts the baseline readings at byte 17 and
// the samples at byte 31.
constexpr unsigned kMarkerAt = 12, kBaselineAt = kMarkerAt + 5, kSamplesAt = kMarkerAt + 19;
// The sample step of the line, in metres (a reflection at index i lies
// about (i - 2) steps out).
constexpr double kMetresPerSample = 0.815;
constexpr int kMismatchLevel = 40;
constexpr int kTiedLevel = -60;
constexpr std::array<uint8_t, 6> kSource = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// A few counts of noise, the same for the same capture and sample.
int noise(unsigned capture, unsigned sample) {
    // Adding 1 keeps capture 0 and sample 0 from multiplying to zero. The result lies between -2
    // and 2.
    uint32_t h = (capture + 1) * 0x9E3779B1u ^ (sample + 1) * 0x85EBCA6Bu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<int>(h % 5) - 2;
}

// Limits the level to a signed byte and stores it in two's complement: -60 becomes 0xC4, and 200
// is cut to 127.
uint8_t byte_of(int level) { return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(level, -128, 127))); }

} // namespace tdr_sampler

// The hooks hold this object's address, so it must stay in place and alive as long as the PHY's
// registers are accessed.
TdrSampler::TdrSampler(MdioPhy& phy, std::shared_ptr<copper::Cable> cable, Sink sink, LinkState link)
    : cable_(std::move(cable)), sink_(std::move(sink)), link_(std::move(link)) {
    phy.add_read_hook([this](uint32_t page, uint32_t reg, uint16_t value) { return on_read(page, reg, value); });
    phy.add_write_hook([this](uint32_t page, uint32_t reg, uint16_t value) { return on_write(page, reg, value); });
}

// A fault 10 m out gives 2 + round(12.27) = 14. Negative distances count as 0 and land on index 2;
// distant ones stop at the last sample.
unsigned TdrSampler::index_for(double metres) {
    const double index = 2.0 + std::round(std::max(metres, 0.0) / tdr_sampler::kMetresPerSample);
    return static_cast<unsigned>(std::min(index, static_cast<double>(kSamples - 1)));
}

// Arming takes the link down even while the wire has it. The fault overrides both, and a missing
// link callback counts as no link.
bool TdrSampler::link_up() const { return faults.link_stays_up || (!armed_ && link_ && link_()); }

uint16_t TdrSampler::on_read(uint32_t page, uint32_t reg, uint16_t value) {
    const uint32_t full = page * 32 + reg;
    // The stored bits are replaced either way, so software sees ready exactly while the sampler is
    // armed with the link down.
    if (full == tdr_sampler::kReadyRegister)
        return static_cast<uint16_t>(armed_ && !link_up() ? (value | tdr_sampler::kReadyBits)
                                                          : (value & ~tdr_sampler::kReadyBits));
    if (full == tdr_sampler::kStatusRegister)
        return static_cast<uint16_t>(link_up() ? (value | tdr_sampler::kLinkBit) : (value & ~tdr_sampler::kLinkBit));
    return value;
}

// Passes the value on unchanged; the hook just watches for the writes that matter. Writing
// something other than 2 to the arm register does not disarm, which takes a reset through bit 15
// of register 0.
uint16_t TdrSampler::on_write(uint32_t page, uint32_t reg, uint16_t value) {
    const uint32_t full = page * 32 + reg;
    if (full == 0 && (value & 0x8000u) != 0)
        armed_ = false;
    else if (full == tdr_sampler::kArmRegister && value == 2)
        armed_ = true;
    else if (full == tdr_sampler::kSelectRegister)
        select_ = value;
    else if (full == tdr_sampler::kPulseRegister && (value & 1u) != 0)
        fire();
    return value;
}

// A reflection placed by hand wins over what the cable shows. A good pair, or no cable, gives
// none, and a pair number out of range throws.
std::optional<TdrSampler::Reflection> TdrSampler::reflection(unsigned pair) const {
    if (placed_.at(pair))
        return placed_[pair];
    if (!cable_)
        return std::nullopt;
    const copper::Pair seen = cable_->seen(pair);
    const unsigned at = index_for(seen.at_m);
    switch (seen.state) {
    case copper::PairState::Open:
        return Reflection{at, kOpenLevel, 1};
    case copper::PairState::Short:
        return Reflection{at, kShortLevel, 1};
    case copper::PairState::Mismatch:
        return Reflection{at, tdr_sampler::kMismatchLevel, 1};
    case copper::PairState::Tied:
        return Reflection{at, tdr_sampler::kTiedLevel, 1};
    case copper::PairState::Good:
        break;
    }
    return std::nullopt;
}

std::vector<uint8_t> TdrSampler::frame(unsigned pair) const {
    using namespace tdr_sampler;
    // The number of pulses before this one, so frame must run before fire raises the count. It
    // seeds the noise, and its low byte goes into the frame.
    const unsigned capture = pulses_;
    const int base = faults.baseline;
    std::vector<int> p(kSamples);
    for (unsigned j = 0; j < kSamples; ++j)
        p[j] = base + noise(capture, j) + (j < kPulse.size() ? kPulse[j] : 0);
    if (const std::optional<Reflection> r = reflection(pair)) {
        const unsigned width = std::clamp(r->width, 1u, 3u);
        unsigned at = r->index + (faults.jitter && (capture & 1u) != 0 ? 1u : 0u);
        // Pulls the echo back so that its full width fits, even after jitter has moved it one
        // sample out on odd captures.
        at = std::min(at, kSamples - width);
        for (unsigned j = at; j < at + width; ++j) {
            // Within the pulse the echo adds to it; beyond, it stands alone.
            p[j] = j < kPulse.size() ? p[j] + r->level : base + r->level;
        }
    }
    // The first six bytes stay zero for the sink to fill with the destination address.
    std::vector<uint8_t> out(kFrameBytes, 0);
    std::copy(kSource.begin(), kSource.end(), out.begin() + 6);
    out[kMarkerAt] = 0x7F;
    out[kMarkerAt + 1] = static_cast<uint8_t>(pair);
    out[kMarkerAt + 2] = static_cast<uint8_t>(capture);
    for (unsigned i = 0; i < 10; ++i)
        out[kBaselineAt + i] = byte_of(base + noise(capture, 1000 + i));
    for (unsigned j = 0; j < kSamples; ++j)
        out[kSamplesAt + j] = byte_of(p[j]);
    // 0 means no cut, and a length beyond the frame changes nothing.
    if (faults.truncate_to != 0 && faults.truncate_to < out.size())
        out.resize(faults.truncate_to);
    return out;
}

// Bits 11:10 of the select register name the pair, and bits 15 and 13 must both be set: 0xA800
// selects pair 2.
void TdrSampler::fire() {
    const unsigned pair = (select_ >> 10) & 3u;
    const bool selected = (select_ & tdr_sampler::kSelectBits) == tdr_sampler::kSelectBits;
    if (selected && armed_ && !link_up() && !faults.no_frame && sink_) {
        std::vector<uint8_t> bytes = frame(pair);
        ++frames_;
        sink_(std::move(bytes));
    }
    // Recorded even when no frame went out, so the capture number in later frames shows a gap.
    pulse_pairs_.push_back(pair);
    ++pulses_;
}

// Returns null when the board has no link PHY. The sampler refers to the board, which must outlive
// it.
std::unique_ptr<TdrSampler> attach_tdr_sampler(GigabitBoard& board, std::shared_ptr<copper::Cable> cable) {
    MdioPhy* phy = board.data_path().link_phy();
    if (phy == nullptr)
        return nullptr;
    auto sink = [&board](std::vector<uint8_t> bytes) {
        // Addresses the frame to the board's own receive address, low byte first: 0x40211B00 gives
        // 00 1B 21 40. The frame needs at least six bytes for this, and the check sequence is
        // added afterwards because it covers the address.
        const uint32_t low = board.registers().get(GigabitBoard::kRal0);
        const uint32_t high = board.registers().get(GigabitBoard::kRah0);
        for (unsigned i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(low >> (8 * i));
        bytes[4] = static_cast<uint8_t>(high);
        bytes[5] = static_cast<uint8_t>(high >> 8);
        frame::append_fcs(bytes);
        board.data_path().receive_frame(bytes);
    };
    return std::make_unique<TdrSampler>(*phy, std::move(cable), std::move(sink),
                                        [&board] { return board.wire().link(); });
}

} // namespace sim
