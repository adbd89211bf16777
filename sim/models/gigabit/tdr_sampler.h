// The sampling engine of the gigabit family's own PHYs (identifiers
// 0x02A80380 and 0x02A80390), which measure a cable by sending the sampled
// reflection of a pulse to the host as a received frame.
//
// The sampler watches the PHY's registers (hooks on its `MdioPhy`; the
// register a paged access reaches is page x 32 + register, as the PHY's
// register-31 paging gives it):
//   - once the set-up has written 0x1F33 with 2 the sampler is armed and the
//     link is forced down; 0x1FB6 bits 14:12 read set while it is armed and
//     the link is down, and register 17 bit 10 follows the link (the
//     board's, before the set-up);
//   - 0x4012 = 0xA000 | k << 10 selects pair k; a write of register 185 with
//     bit 0 set fires the pulse, and the sampler hands one sample frame to
//     the board's receive path: two addresses free of 0x7F, the marker
//     0x7F, the baseline in marker bytes 5-14, then from byte 19 the 251
//     signed samples, the outgoing pulse in samples 0-4.
// A pair's reflection comes from the copper cable (an open a peak, a short
// a dip, at the sample index of its distance; a fault within the first
// metres rides on the pulse itself), or is placed by index, as a peak or a
// dip one, two or three samples wide. A good pair shows only the noise: a
// deterministic few counts, and the reflection moves by one sample on
// every other capture. Faults: no frame, a frame cut short, a baseline
// beyond 100, a link that stays up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

class GigabitBoard;
class MdioPhy;

namespace copper {
class Cable;
}

class TdrSampler {
  public:
    // Where the frame goes (the board's receive path) and whether the
    // board's wire has link.
    using Sink = std::function<void(std::vector<uint8_t> frame)>;
    using LinkState = std::function<bool()>;

    static constexpr unsigned kSamples = 251;
    static constexpr unsigned kFrameBytes = 12 + 270;
    static constexpr int kOpenLevel = 110;
    static constexpr int kShortLevel = -120;
    // The outgoing pulse in samples 0-4.
    static constexpr std::array<int, 5> kPulse = {20, 40, 30, 15, 5};

    TdrSampler(MdioPhy& phy, std::shared_ptr<copper::Cable> cable, Sink sink, LinkState link);
    TdrSampler(const TdrSampler&) = delete;
    TdrSampler& operator=(const TdrSampler&) = delete;

    // A reflection by index in place of the cable's, for one pair.
    struct Reflection {
        unsigned index = 0;
        int level = kOpenLevel; // positive a peak, negative a dip
        unsigned width = 1;     // samples of the same level
    };
    void place(unsigned pair, std::optional<Reflection> reflection) { placed_.at(pair) = reflection; }

    struct Faults {
        bool no_frame = false;
        unsigned truncate_to = 0; // non-zero: frames cut to this many bytes
        int baseline = 0;         // the line's DC level
        bool link_stays_up = false;
        bool jitter = true; // the reflection one sample later on odd captures
    };
    Faults faults;

    // The sample index of a reflection at a distance.
    static unsigned index_for(double metres);
    // The frame a pulse down a pair gives now (no capture counted).
    std::vector<uint8_t> frame(unsigned pair) const;

    bool armed() const { return armed_; }
    bool link_up() const;
    unsigned pulses() const { return pulses_; }
    unsigned frames_sent() const { return frames_; }
    // The pair of each pulse fired, in order.
    const std::vector<unsigned>& pulse_pairs() const { return pulse_pairs_; }

  private:
    uint16_t on_read(uint32_t page, uint32_t reg, uint16_t value);
    uint16_t on_write(uint32_t page, uint32_t reg, uint16_t value);
    std::optional<Reflection> reflection(unsigned pair) const;
    void fire();

    std::shared_ptr<copper::Cable> cable_;
    Sink sink_;
    LinkState link_;
    std::array<std::optional<Reflection>, 4> placed_{};
    bool armed_ = false;
    uint16_t select_ = 0; // 0x4012
    unsigned pulses_ = 0;
    unsigned frames_ = 0;
    std::vector<unsigned> pulse_pairs_;
};

// A sampler on a server-family board's link PHY: frames to the board's
// receive path, addressed to its receive address 0, with their FCS; the
// link is the board's wire.
std::unique_ptr<TdrSampler> attach_tdr_sampler(GigabitBoard& board, std::shared_ptr<copper::Cable> cable);

} // namespace sim
