/*
 * Two register windows share one chip here. An access through a window goes to that port's own
 * direct register file, and the index and data pairs there lead back through indexed_read and
 * indexed_write to the one indexed file both ports share. Frames leave the queue engine through
 * transmit, turn round in the PHY or cross the wire, and come back in through arrive. The
 * constructor builds and mounts all of this before its closing reset, which needs both direct
 * files to exist.
 */
#include "queue_pair_board.h"

#include <algorithm>
#include <iterator>

#include "models/wire/frame.h"

namespace sim {

namespace {

// Per port: the counters the frame paths feed, at P + offset.
constexpr uint32_t P1 = QueuePairBoard::kPortStride;
// A row with two offsets is a 64-bit counter, low half first; a row with one is 32 bits wide. Port
// 1 repeats port 0's rows 0x200 higher, so its good-packets-out pair sits at 0x2308 and 0x230C.
constexpr MacStatRegister kStatistics[2][8] = {
    {
        {MacStat::GoodOctetsTransmitted, 0x2100, 0x2104},
        {MacStat::GoodTransmitted, 0x2108, 0x210C},
        {MacStat::BroadcastTransmitted, 0x2110},
        {MacStat::MulticastTransmitted, 0x2114},
        {MacStat::GoodOctetsReceived, 0x213C, 0x2140},
        {MacStat::GoodReceived, 0x2144, 0x2148},
        {MacStat::BroadcastReceived, 0x214C},
        {MacStat::MulticastReceived, 0x2150},
    },
    {
        {MacStat::GoodOctetsTransmitted, P1 + 0x2100, P1 + 0x2104},
        {MacStat::GoodTransmitted, P1 + 0x2108, P1 + 0x210C},
        {MacStat::BroadcastTransmitted, P1 + 0x2110},
        {MacStat::MulticastTransmitted, P1 + 0x2114},
        {MacStat::GoodOctetsReceived, P1 + 0x213C, P1 + 0x2140},
        {MacStat::GoodReceived, P1 + 0x2144, P1 + 0x2148},
        {MacStat::BroadcastReceived, P1 + 0x214C},
        {MacStat::MulticastReceived, P1 + 0x2150},
    },
};

} // namespace

// The capacity code is a power of two: 0x14 is 20, and 2^20 bytes is the 1 MB of kFlashBytes, so
// the two must change together.
SpiFlashChip QueuePairFlashChip(unsigned busy_reads) {
    SpiFlashChip chip;
    chip.manufacturer = 0x20;
    chip.memory_type = 0x20;
    chip.capacity = 0x14;
    chip.size = QueuePairBoard::kFlashBytes;
    chip.erases = {{0xD8, 0x10000}, {0xC7, 0}};
    chip.busy_reads = busy_reads;
    return chip;
}

// One function's BAR0.
class QueuePairBoard::Function : public MmioDevice {
  public:
    Function(QueuePairBoard& board, unsigned port) : board_(board), port_(port) {}
    uint64_t read(uint64_t offset, unsigned width) override { return board_.read(port_, offset, width); }
    void write(uint64_t offset, unsigned width, uint64_t value) override { board_.write(port_, offset, width, value); }

  private:
    // A plain reference: a shared pointer from window() does not keep the board alive, so the
    // board must outlive its holders.
    QueuePairBoard& board_;
    unsigned port_;
};

QueuePairBoard::QueuePairBoard(const QueuePairBoardConfig& config, std::vector<uint16_t> nvm)
    : config_(config), nvm_(std::move(nvm)),
      flash_(std::make_shared<SpiFlash>(QueuePairFlashChip(config.flash_chip_busy_reads))), lines_(flash_) {
    if (nvm_.empty())
        nvm_ = BuildQueuePairNvm(config_.nvm);
    // A caller's image is cut or padded with 0xFFFF to the full word count; its checksum is not
    // recomputed.
    nvm_.resize(QueuePairNvmLayout::kWords, 0xFFFF);
    if (!config_.blank_flash) {
        constexpr uint8_t kImageStart[] = {0x55, 0xAA, 0x10, 0x00, 0x4D, 0x51, 0x01, 0x00};
        std::copy(std::begin(kImageStart), std::end(kImageStart), flash_->bytes().begin());
    }
    // The PHYs follow the config even when the caller passes its own NVM image, so the two have to
    // agree. If both ports name one address, port 0 gets the PHY and port 1 has none.
    for (unsigned port = 0; port < kPorts; ++port) {
        const uint8_t kind = config_.nvm.phy_kinds[port];
        const uint8_t address = config_.nvm.phy_addresses[port];
        if (kind == 1 || kind == 0 || mdio_.phy(address) != nullptr)
            continue;
        if (kind == 2 || kind == 5) {
            gigabit_[port] = std::make_shared<QueuePairGigabitPhy>();
            mdio_.attach(address, gigabit_[port]->part());
        } else {
            tengig_[port] = std::make_shared<QueuePairTengigPhy>(config_.phy);
            tengig_[port]->set_wire_link([this, port] { return wire(port).link(); });
            mdio_.attach(address, tengig_[port]->part());
        }
    }
    indexed_.mount(queues_, 0);
    indexed_.mount(mdio_block_, QueuePairMdioBlock::kBase);
    indexed_.mount(link_block_, QueuePairLinkBlock::kBase);
    for (unsigned port = 0; port < kPorts; ++port) {
        stats_[port] = std::make_unique<MacCounters>(indexed_, kStatistics[port]);
        direct_[port] = std::make_unique<ModelRegisterFile>(kDirectTable);
        // Each function gets its own blocks, so a busy countdown in one does not show in the
        // other, while the NVM words, flash lines, faults and counters behind them are shared.
        auto nvm_block = std::make_unique<QueuePairNvmBlock>(nvm_, config_.nvm_busy_reads, faults_, counters_);
        auto flash_block = std::make_unique<QueuePairFlashBlock>(lines_, config_.flash_busy_reads, faults_, counters_);
        // The windows go through indexed_read, not straight to indexed_, so that a statistics read
        // also does its clearing.
        auto windows =
            std::make_unique<QueuePairWindowBlock>([this](uint32_t reg) { return indexed_read(reg); },
                                                   [this](uint32_t reg, uint32_t value) { indexed_write(reg, value); });
        auto doorbells = std::make_unique<QueuePairDoorbellBlock>(queues_);
        const BlockMount mounts[] = {
            {nvm_block.get(), kNvmCommand},
            {flash_block.get(), kFlashCommand},
            {doorbells.get(), kDoorbells},
            {windows.get(), kWindowIndex},
        };
        direct_[port]->mount(mounts);
        // The mounts hold raw pointers; moving the owners into blocks_ leaves the blocks where
        // they are and keeps them alive with the board.
        blocks_.push_back(std::move(nvm_block));
        blocks_.push_back(std::move(flash_block));
        blocks_.push_back(std::move(doorbells));
        blocks_.push_back(std::move(windows));
        windows_[port] = std::make_shared<Function>(*this, port);
        wire_[port].set_receiver([this, port](std::span<const uint8_t> frame) { arrive(port, frame); });
        wire_[port].plug_loopback();
    }
    reset();
}

// Up leaves a looped or tied port as it is. Down also breaks a tie, and a later up then gives a
// loopback plug, not the old peer.
void QueuePairBoard::set_link(unsigned port, bool up) {
    WirePort& end = wire(port);
    if (!up)
        end.unplug();
    else if (end.plug() == WirePort::Plug::Unplugged)
        end.plug_loopback();
}

// The frame is counted before its route is chosen, so it counts even with the wire unplugged. With
// PHY loopback on, arrive runs before this returns, so the queue engine's receive is entered from
// within its own send.
void QueuePairBoard::transmit(unsigned port, std::span<const uint8_t> frame) {
    std::vector<uint8_t> with_fcs(frame.begin(), frame.end());
    frame::append_fcs(with_fcs);
    statistics(port).count_transmitted(with_fcs);
    const QueuePairTengigPhy* phy = tengig_phy(port);
    if (phy != nullptr && phy->loopback())
        arrive(port, with_fcs);
    else
        wire(port).transmit(with_fcs);
}

// The size test comes first because the FCS length is subtracted below. A good 64-byte frame
// reaches the engine as 60 bytes but is counted with all 64; one the engine refuses is not counted
// as received.
void QueuePairBoard::arrive(unsigned port, std::span<const uint8_t> frame_with_fcs) {
    if (frame_with_fcs.size() < frame::kFcsBytes || !frame::fcs_valid(frame_with_fcs)) {
        statistics(port).add(MacStat::CrcErrors);
        return;
    }
    if (queues_.receive(port, frame_with_fcs.first(frame_with_fcs.size() - frame::kFcsBytes)))
        statistics(port).count_received(frame_with_fcs);
}

void QueuePairBoard::reset() {
    indexed_.reset();
    for (auto& direct : direct_)
        direct->reset();
}

// The value is taken before after_read may clear the counter. Both ports' counters are told, as
// each knows its own offsets. A 64-bit pair must be read low half first, since reading the high
// half clears both.
uint32_t QueuePairBoard::indexed_read(uint32_t reg) {
    const uint32_t value = indexed_.read(reg);
    for (auto& stats : stats_)
        stats->after_read(reg);
    return value;
}

void QueuePairBoard::indexed_write(uint32_t reg, uint32_t value) { indexed_.write(reg, value); }

uint64_t QueuePairBoard::read(unsigned port, uint64_t offset, unsigned width) {
    ModelRegisterFile& direct = registers(port);
    if (offset >= kWindowBytes)
        return 0xFFFFFFFFu;
    // Only an aligned 4-byte access takes the register path; a 2-byte read at 0x22, say, goes to
    // read_plain.
    if (width == 4 && (offset & 3) == 0)
        return direct.read(static_cast<uint32_t>(offset));
    return direct.read_plain(offset, width);
}

// Writes past the 4 KB window are dropped, which also keeps the narrowing of the offset below
// lossless.
void QueuePairBoard::write(unsigned port, uint64_t offset, unsigned width, uint64_t value) {
    ModelRegisterFile& direct = registers(port);
    if (offset >= kWindowBytes)
        return;
    if (width == 4 && (offset & 3) == 0) {
        direct.write(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    direct.write_plain(offset, width, value);
}

} // namespace sim
