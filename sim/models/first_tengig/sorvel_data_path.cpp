// The first 10-gigabit board's frame path (sorvel_board.h): its two rings
// on the ring engine with the family's descriptors, MAC loopback, the
// statistics counters, and the FIFO windows.
#include "models/wire/frame.h"
#include "sorvel_board.h"

namespace sim {

namespace {

constexpr uint32_t kEndOfPacket = 1u << 24, kReportStatus = 1u << 27;
constexpr uint32_t kDone = 0x1, kRxError = 0x2;
constexpr uint32_t kBaseLow = 0x0, kBaseHigh = 0x4, kLength = 0x8, kHead = 0x10, kTail = 0x18;
constexpr uint32_t kMacLoopback = 0x20;

// Transmit: d0-d1 the buffer, d2 the length (bits 0-15), the type (20-23;
// 0 carries nothing), end of packet (24) and report status (27); done is
// d3 bit 0. Receive: d0-d1 the buffer; the write-back's length in bytes
// 8-9, done (bit 0) and the receive-error flag (bit 1, which the driver
// hands up as the frame's error) in byte 12. A frame takes one descriptor.
class SorvelCodec : public DescriptorCodec {
  public:
    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = descriptor_dword(d, 2);
        TxDescriptorView view;
        view.report_status = (d2 & kReportStatus) != 0;
        view.context = ((d2 >> 20) & 0xFu) == 0;
        if (view.context)
            return view;
        view.buffer = descriptor_qword(d, 0);
        view.length = d2 & 0xFFFFu;
        view.end_of_packet = (d2 & kEndOfPacket) != 0;
        return view;
    }
    void complete_tx(unsigned, RingDescriptor& d) const override {
        set_descriptor_dword(d, 3, descriptor_dword(d, 3) | kDone);
    }
    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return descriptor_qword(d, 0); }
    void complete_rx(unsigned, RingDescriptor& d, const RxCompletion& c) const override {
        set_descriptor_dword(d, 2, c.length & 0xFFFFu);
        set_descriptor_dword(d, 3, kDone | (c.errors != 0 ? kRxError : 0u));
    }
};

RingRegisters ring_registers(uint32_t base) {
    return {.base_low = base + kBaseLow,
            .base_high = base + kBaseHigh,
            .length = base + kLength,
            .head = base + kHead,
            .tail = base + kTail};
}

constexpr MacStatRegister kCounterMap[] = {
    {MacStat::GoodReceived, 0x2000, 0x2004},
    {MacStat::GoodTransmitted, 0x2100, 0x2104},
};

} // namespace

// clang-format off
const RegisterSpec SorvelDataPath::kRows[] = {
    {.name = "RCTL", .offset = kRctl, .access = Access::ReadWrite},
    {.name = "TCTL", .offset = kTctl, .access = Access::ReadWrite},
    // The rings keep 16-byte aligned bases, lengths in 128-byte steps up
    // to 1 MB and 16-bit heads and tails.
    {.name = "RDBAL", .offset = kRxRing + kBaseLow, .access = Access::ReadWrite, .reserved = 0xF, .on_write = write_hook<&SorvelDataPath::write_base>()},
    {.name = "TDBAL", .offset = kTxRing + kBaseLow, .access = Access::ReadWrite, .reserved = 0xF, .on_write = write_hook<&SorvelDataPath::write_base>()},
    {.name = "RDLEN", .offset = kRxRing + kLength, .access = Access::ReadWrite, .reserved = 0xFFF0007F},
    {.name = "TDLEN", .offset = kTxRing + kLength, .access = Access::ReadWrite, .reserved = 0xFFF0007F},
    {.name = "RDH", .offset = kRxRing + kHead, .access = Access::ReadWrite, .reserved = 0xFFFF0000},
    {.name = "TDH", .offset = kTxRing + kHead, .access = Access::ReadWrite, .reserved = 0xFFFF0000},
    {.name = "RDT", .offset = kRxRing + kTail, .access = Access::ReadWrite, .reserved = 0xFFFF0000},
    {.name = "TDT", .offset = kTxRing + kTail, .access = Access::ReadWrite, .reserved = 0xFFFF0000, .on_write = write_hook<&SorvelDataPath::write_tail>()},
    // The 60 statistics registers; the low halves of the two counters
    // traffic feeds clear with their high halves.
    {.name = "STATISTICS_A", .offset = 0x2000, .access = Access::ClearOnRead, .count = 19, .on_read = read_hook<&SorvelDataPath::read_statistic>()},
    {.name = "STATISTICS_B", .offset = 0x2050, .access = Access::ClearOnRead, .count = 7, .stride = 8, .on_read = read_hook<&SorvelDataPath::read_statistic>()},
    {.name = "STATISTICS_C", .offset = 0x2100, .access = Access::ClearOnRead, .count = 19, .on_read = read_hook<&SorvelDataPath::read_statistic>()},
    {.name = "STATISTICS_D", .offset = 0x2150, .access = Access::ClearOnRead},
    {.name = "STATISTICS_E", .offset = 0x2170, .access = Access::ClearOnRead, .count = 14, .stride = 8},
    {.name = "GOOD_RECEIVED_LOW", .offset = 0x2000, .access = Access::ReadWrite},
    {.name = "GOOD_TRANSMITTED_LOW", .offset = 0x2100, .access = Access::ReadWrite},
};
const RegisterSpec SorvelFifoBlock::kRows[] = {
    {.name = "RX_FIFO_PAGE", .offset = kRxPage, .access = Access::ReadWrite},
    {.name = "TX_FIFO_PAGE", .offset = kTxPage, .access = Access::ReadWrite},
};
// clang-format on

std::span<const RegisterSpec> SorvelDataPath::rows() const { return kRows; }
std::span<const RegisterSpec> SorvelFifoBlock::rows() const { return kRows; }

SorvelDataPath::SorvelDataPath(ModelRegisterFile& registers, DmaPort& dma, Counters& counters)
    : regs_(registers), dma_(dma), counters_(counters), codec_(std::make_unique<SorvelCodec>()) {
    RingMap map;
    map.transmit.push_back(ring_registers(kTxRing));
    map.receive.push_back(ring_registers(kRxRing));
    rings_ = std::make_unique<RingEngine>(registers, dma_, std::move(map), *codec_);
    statistics_ = std::make_unique<MacCounters>(registers, kCounterMap);
}

SorvelDataPath::~SorvelDataPath() = default;

void SorvelDataPath::reset() { rings_->reset(); }

void SorvelDataPath::write_base(uint32_t offset, uint32_t, uint32_t) {
    if (const auto ring = rings_->ring_base(offset))
        rings_->restart(ring->first, ring->second);
}

void SorvelDataPath::write_tail(uint32_t offset, uint32_t, uint32_t) {
    const auto queue = rings_->transmit_tail(offset);
    if (!queue || (regs_.get(kTctl) & kEnable) == 0)
        return;
    rings_->transmit(*queue, [this](TxPacket& packet) { send(packet); });
}

uint32_t SorvelDataPath::read_statistic(uint32_t offset, uint32_t value) {
    statistics_->after_read(offset);
    return value;
}

void SorvelDataPath::send(TxPacket& packet) {
    std::vector<uint8_t> frame = std::move(packet.bytes);
    frame::append_fcs(frame);
    statistics_->count_transmitted(frame);
    if ((regs_.get(0) & kMacLoopback) == 0) {
        ++counters_.frames_lost;
        return;
    }
    ++counters_.frames_looped;
    const uint32_t rctl = regs_.get(kRctl);
    if ((rctl & kEnable) == 0) {
        ++counters_.frames_dropped;
        return;
    }
    std::vector<uint8_t> taken = frame;
    if (rctl & kStripFcs)
        taken.resize(taken.size() - 4);
    if (rings_->receive(0, taken, kBufferBytes, {}) == RingEngine::RxResult::Delivered)
        statistics_->count_received(frame);
    else
        ++counters_.frames_dropped;
}

// ---- the FIFO windows -----------------------------------------------------------------------

SorvelFifoBlock::SorvelFifoBlock(const ModelRegisterFile& registers)
    : regs_(registers), rx_(kRxBytes / 4), tx_(kTxBytes / 4) {
    // Each dword holds its own byte offset, tagged by its store.
    for (uint32_t i = 0; i < rx_.size(); ++i)
        rx_[i] = 0x52000000u | (4 * i);
    for (uint32_t i = 0; i < tx_.size(); ++i)
        tx_[i] = 0x54000000u | (4 * i);
}

uint32_t SorvelFifoBlock::window_read(uint32_t offset) {
    if (offset < kPage) {
        const uint32_t at = (regs_.get(kRxPage) & ~(kPage - 1)) + offset;
        return at < kRxBytes ? rx_[at / 4] : 0;
    }
    const uint32_t at = (regs_.get(kTxPage) & ~(kPage - 1)) + offset - kPage;
    return at < kTxBytes ? tx_[at / 4] : 0;
}

} // namespace sim
