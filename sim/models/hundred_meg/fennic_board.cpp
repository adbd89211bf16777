/*
 * Builds the board from its parts and routes accesses between them. Memory and port accesses both
 * end in the same pair of CSR functions, which turn a narrow access into one on its dword and
 * publish the covered bytes in `lanes_`, a member the unit and line blocks hold by reference. The
 * flash window asks the line block on each write whether the flash may take it. PHY register
 * accesses pass through hooks that work the link and speed out of board state at that moment, and
 * the same link state decides whether an outgoing frame comes back or is counted lost.
 */
#include "fennic_board.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint16_t kChecksumSum = 0xBABA;

// PHY registers the model gives a say to.
constexpr uint32_t kPhyControl = 0, kPhyStatus = 1, kPhyPartner = 5, kPhySpeed = 16, kPhyVendorStatus = 17;
constexpr uint16_t kControlLoopback = 0x4000, kControlSpeed100 = 0x2000, kControlAutoNeg = 0x1000;
constexpr uint16_t kControlRestart = 0x0200, kControlDuplex = 0x0100;
constexpr uint16_t kStatusLink = 0x0004, kStatusAutoNegDone = 0x0020, kPartnerAcknowledge = 0x4000;
constexpr uint16_t kVendorLink = 0x0400;

} // namespace

std::vector<uint16_t> BuildFennicNvm(const FennicBoardConfig& config) {
    // The fixed indices below reach word 12 and the checksum takes the last word, so the image
    // needs at least 14 words.
    std::vector<uint16_t> words(config.nvm_words, 0);
    // The first address byte goes in the low half: the default 00 1B 21 00 00 00 gives 0x1B00,
    // 0x0021, 0x0000.
    for (unsigned i = 0; i < 3; ++i)
        words[i] = static_cast<uint16_t>(config.mac[2 * i] | config.mac[2 * i + 1] << 8);
    // Word 3: the compatibility word, its MDI-X bit (7) set.
    words[3] = 0x0080;
    words[10] = config.device_id;
    words[11] = config.subsystem_id;
    words[12] = config.subsystem_vendor_id;
    // Both the sum and the subtraction wrap at 16 bits, so a sum past 0xBABA still works: 0xC000
    // gives a last word of 0xFABA, and the two add up to 0xBABA again.
    uint16_t sum = 0;
    for (size_t w = 0; w + 1 < words.size(); ++w)
        sum = static_cast<uint16_t>(sum + words[w]);
    words.back() = static_cast<uint16_t>(kChecksumSum - sum);
    return words;
}

// The CSRs by I/O port: BAR1's ports are the CSR offsets.
class FennicBoard::Ports : public PortDevice {
  public:
    Ports(FennicBoard& board, uint16_t base) : board_(board), base_(base) {}
    uint32_t in(uint16_t port, unsigned width) override {
        // A port below the base wraps to a large 16-bit offset, which the board's range check
        // answers with all ones on a read and ignores on a write.
        return static_cast<uint32_t>(board_.read(static_cast<uint16_t>(port - base_), width));
    }
    void out(uint16_t port, unsigned width, uint32_t value) override {
        board_.write(static_cast<uint16_t>(port - base_), width, value);
    }

  private:
    FennicBoard& board_;
    uint16_t base_;
};

// BAR2: reads reach the chip; writes only while the flash control is 01.
class FennicBoard::FlashGate : public MmioDevice {
  public:
    explicit FlashGate(FennicBoard& board) : board_(board) {}
    uint64_t read(uint64_t offset, unsigned width) override {
        if (board_.flash_ == nullptr || offset >= board_.flash_->chip().size)
            return ~0ull;
        return board_.flash_->read(offset, width);
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        if (board_.flash_ == nullptr || offset >= board_.flash_->chip().size || !board_.lines_.flash_writable())
            return;
        board_.flash_->write(offset, width, value);
    }

  private:
    FennicBoard& board_;
};

// `lines_` keeps references to the EEPROM and to `lanes_`, so both must be declared before it in
// the class; the NVM contents can still be replaced below, as the EEPROM object stays the same.
FennicBoard::FennicBoard(const FennicBoardConfig& config, std::vector<uint16_t> nvm)
    : config_(config), eeprom_(std::make_shared<MicrowireEeprom>(config.nvm_words, config.nvm_words == 64 ? 6u : 8u)),
      lines_(*eeprom_, lanes_) {
    eeprom_->set_dummy_zero(true);
    if (nvm.empty())
        nvm = BuildFennicNvm(config_);
    // A given image is cut or padded with 0xFFFF to the configured size; its checksum is not
    // worked out again.
    nvm.resize(config_.nvm_words, 0xFFFF);
    eeprom_->words() = std::move(nvm);
    if (config_.flash_size != 0) {
        ParallelFlashChip chip;
        chip.id = config_.flash_id;
        chip.size = config_.flash_size;
        flash_ = std::make_shared<ParallelFlash>(chip);
    }
    phy_ = std::make_shared<MdioPhy>(config_.phy_id);
    // Auto-negotiation, 100 and full duplex are set, so `speed_bits()` answers 3 until the driver
    // writes register 0.
    phy_->set(0, kPhyControl, 0x3100);
    // The link and auto-negotiation-done bits are left clear here; the read hook supplies them
    // from the board's link.
    phy_->set(0, kPhyStatus, 0x7809);
    phy_->set(0, 4, 0x01E1);
    mdio_.attach(phy_address(), phy_);
    phy_hooks_.attach();
    // The mount table of the one generation.
    const BlockMount mounts[] = {
        {&units_, 0},
        {&lines_, FennicLinesBlock::kBase},
        {&mdi_, kMdi},
    };
    regs_.mount(mounts);
    reset();
}

void FennicBoard::attach_clock(std::function<uint64_t()> now_ns,
                               std::function<void(uint64_t, std::function<void()>)> schedule) {
    clock_ = std::move(now_ns);
    schedule_ = std::move(schedule);
}

void FennicBoard::schedule(uint64_t due_ns, std::function<void()> event) {
    // Without an attached scheduler the event is dropped, not run at once, so work that waits for
    // its time needs `attach_clock` first.
    if (schedule_)
        schedule_(due_ns, std::move(event));
}

void FennicBoard::reset() {
    regs_.reset();
    // The status byte is bits 8-15 of this dword, read-only to the host, so it is put in place
    // with `set`: 0x10 becomes 0x00001000.
    regs_.set(kGeneralControl, static_cast<uint32_t>(config_.general_status) << 8);
}

std::shared_ptr<PortDevice> FennicBoard::io_ports(uint16_t base) { return std::make_shared<Ports>(*this, base); }

std::shared_ptr<MmioDevice> FennicBoard::flash_window() { return std::make_shared<FlashGate>(*this); }

// ---- CSR accesses -------------------------------------------------------------------------
//
// The CSRs are bytes, words and dwords of eight dwords; a narrow access is
// an access to its dword with only its own bytes given: the other bytes'
// read-write bits are written back as they are and their write-1-to-clear
// and self-clearing bits as 0, and the blocks' hooks see which bytes the
// access covered.

uint32_t FennicBoard::csr_read(uint32_t offset, unsigned width) {
    // A one-byte read at 0x1D becomes dword 0x1C with shift 8 and mask 0x0000FF00. Width 4 has its
    // own mask because shifting a 32-bit one by 32 is undefined.
    const uint32_t aligned = offset & ~3u;
    const unsigned shift = (offset & 3u) * 8u;
    const uint32_t mask = width >= 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1u) << shift;
    // Set before the access so that the blocks' hooks see it, and put back to all ones afterwards,
    // the value a full-dword write relies on.
    lanes_ = mask;
    const uint32_t value = regs_.read(aligned);
    lanes_ = 0xFFFFFFFFu;
    return (value & mask) >> shift;
}

void FennicBoard::csr_write(uint32_t offset, unsigned width, uint32_t value) {
    const uint32_t aligned = offset & ~3u;
    const unsigned shift = (offset & 3u) * 8u;
    if (width >= 4) {
        regs_.write(aligned, value);
        return;
    }
    const uint32_t mask = ((1u << (8 * width)) - 1u) << shift;
    uint32_t others = regs_.get(aligned);
    if (const RegisterRule* rule = regs_.rule(aligned))
        others &= rule->read_write();
    lanes_ = mask;
    // A 16-bit write of 0x0001 at 0x0E reaches dword 0x0C as 0x00010000, the SK line, with the
    // flash control bits below it taken from `others`.
    regs_.write(aligned, (others & ~mask) | ((value << shift) & mask));
    lanes_ = 0xFFFFFFFFu;
}

uint64_t FennicBoard::read(uint64_t offset, unsigned width) {
    // Testing the offset first keeps a huge one from wrapping in the sum. An access running past
    // the end is refused whole: four bytes at 30 read 0xFFFFFFFF.
    if (offset >= kCsrBytes || width > 4 || offset + width > kCsrBytes)
        return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
    return csr_read(static_cast<uint32_t>(offset), width);
}

void FennicBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (offset >= kCsrBytes || width > 4 || offset + width > kCsrBytes)
        return;
    csr_write(static_cast<uint32_t>(offset), width, static_cast<uint32_t>(value));
}

// ---- the PHY and the wire ------------------------------------------------------------------

// The outside vendor's two PHYs, by the identifier the PHY answers.
bool FennicBoard::PhyHooks::outside_vendor() const {
    const uint32_t id = static_cast<uint32_t>(board_.phy_->get(0, 2)) << 16 | board_.phy_->get(0, 3);
    return id == 0x00154061 || id == 0x004DD061;
}

bool FennicBoard::PhyHooks::held() const {
    // Only the two outside-vendor PHYs obey the reset line; for others the bit changes nothing
    // here.
    return outside_vendor() && (board_.regs_.get(kGeneralControl) & kPhyResetLine) != 0;
}

// Speed and duplex as the PHY resolves them: 100 full with
// auto-negotiation, else what register 0 forces (bit 1 100, bit 0 full).
uint16_t FennicBoard::PhyHooks::speed_bits() const {
    const uint16_t control = board_.phy_->get(0, kPhyControl);
    if (control & kControlAutoNeg)
        return 3;
    return static_cast<uint16_t>(((control & kControlSpeed100) ? 2 : 0) | ((control & kControlDuplex) ? 1 : 0));
}

void FennicBoard::PhyHooks::attach() {
    board_.phy_->on_read([this](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
        if (held())
            return 0xFFFF;
        switch (reg) {
        case kPhyStatus: {
            // Stored link bits are dropped first, so the answer rests on the board's link alone.
            uint16_t status = static_cast<uint16_t>(value & ~(kStatusLink | kStatusAutoNegDone));
            if (board_.link_)
                status |= kStatusAutoNegDone;
            // The link bit latches low: a drop shows in the first read after it.
            if (board_.link_ && !board_.link_fell_)
                status |= kStatusLink;
            // One read uses up the latch. After a drop and a recovery the first read shows no
            // link, the second shows it; if a read came while the link was down, the recovery
            // shows at once.
            board_.link_fell_ = false;
            return status;
        }
        case kPhyPartner:
            return static_cast<uint16_t>((value & ~kPartnerAcknowledge) | (board_.link_ ? kPartnerAcknowledge : 0));
        case kPhySpeed:
            return static_cast<uint16_t>((value & ~0x3u) | speed_bits());
        case kPhyVendorStatus:
            if (!outside_vendor())
                return value;
            // Bits 13-14 carry the duplex and speed bits: 100 full with link gives 0x6400 in the
            // replaced bits.
            return static_cast<uint16_t>((value & ~(kVendorLink | 0x6000u)) | (board_.link_ ? kVendorLink : 0) |
                                         speed_bits() << 13);
        default:
            return value;
        }
    });
    board_.phy_->on_write([this](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
        if (held())
            return board_.phy_->get(0, reg);
        if (reg == kPhyControl)
            return static_cast<uint16_t>(value & ~kControlRestart);
        return value;
    });
}

void FennicBoard::set_link(bool up) {
    // Setting the state the link already has raises no change bit and leaves the low latch alone.
    if (up == link_)
        return;
    if (!up)
        link_fell_ = true;
    link_ = up;
    // The host clears this bit by writing 1, so it is raised with `set`; going up and going down
    // both raise it.
    regs_.set(kLinkChanged, regs_.get(kLinkChanged) | kLinkChangedBit);
}

void FennicBoard::to_phy(std::vector<uint8_t> frame_with_fcs) {
    // PHY loopback comes first and needs no link, while the plug returns a frame only with link
    // up. A frame that neither returns counts as lost, even on a wire with link.
    if (!phy_hooks_.held() && (phy_->get(0, kPhyControl) & kControlLoopback) != 0) {
        units_.receive(std::move(frame_with_fcs));
        return;
    }
    if (link_ && wire_loopback_) {
        units_.receive(std::move(frame_with_fcs));
        return;
    }
    ++frames_lost_;
}

} // namespace sim
