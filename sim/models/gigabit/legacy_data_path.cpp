/*
 * Moves frames between the descriptor rings and the port's wire. A tail write makes the ring
 * engine gather packets through LegacyCodec and hand them to send(), which adds the FCS when
 * asked, counts the frame and passes it to the wire or, in loopback, straight to receive(). Frames
 * off the wire enter receive() as well, to be filtered, checked and put into receive queue 0. The
 * codec and the path share one register file and read its control bits at the moment of use, so a
 * changed setting applies from the next descriptor or frame.
 */
#include "legacy_data_path.h"

#include "models/wire/frame.h"

namespace sim {

namespace {

// Transmit descriptor classes by D2 & 0x20F00000: a set bit 29 (DEXT)
// with type 0 is the extended context descriptor; everything else carries
// data.
constexpr uint32_t kClassMask = 0x20F00000, kExtendedContext = 0x20000000;
constexpr uint32_t kEndOfPacket = 1u << 24, kInsertFcs = 1u << 25, kReportStatus = 1u << 27;
constexpr uint32_t kDone = 0x1, kRxEndOfPacket = 0x2;

constexpr uint32_t kLow = 0x00, kHigh = 0x04, kLength = 0x08, kHead = 0x10, kTail = 0x18;
constexpr uint32_t kReceiveAddresses = 0x5400, kReceiveAddressCount = 16, kAddressValid = 0x80000000u;

// Octet counters take a pair of adjacent registers, the others one. The offsets stay inside the
// clear-on-read statistics row, 64 registers from 0x4000.
constexpr MacStatRegister kCounterMap[] = {
    {MacStat::CrcErrors, 0x4000},
    {MacStat::AlignmentErrors, 0x4004},
    {MacStat::Missed, 0x4010},
    {MacStat::Received64, 0x405C},
    {MacStat::Received127, 0x4060},
    {MacStat::Received255, 0x4064},
    {MacStat::Received511, 0x4068},
    {MacStat::Received1023, 0x406C},
    {MacStat::Received1522, 0x4070},
    {MacStat::GoodReceived, 0x4074},
    {MacStat::BroadcastReceived, 0x4078},
    {MacStat::MulticastReceived, 0x407C},
    {MacStat::GoodTransmitted, 0x4080},
    {MacStat::GoodOctetsReceived, 0x4088, 0x408C},
    {MacStat::GoodOctetsTransmitted, 0x4090, 0x4094},
    {MacStat::NoBuffers, 0x40A0},
    {MacStat::TotalOctetsReceived, 0x40C0, 0x40C4},
    {MacStat::TotalOctetsTransmitted, 0x40C8, 0x40CC},
    {MacStat::TotalReceived, 0x40D0},
    {MacStat::TotalTransmitted, 0x40D4},
    {MacStat::Transmitted64, 0x40D8},
    {MacStat::Transmitted127, 0x40DC},
    {MacStat::Transmitted255, 0x40E0},
    {MacStat::Transmitted511, 0x40E4},
    {MacStat::Transmitted1023, 0x40E8},
    {MacStat::Transmitted1522, 0x40EC},
    {MacStat::MulticastTransmitted, 0x40F0},
    {MacStat::BroadcastTransmitted, 0x40F4},
};

class LegacyCodec : public DescriptorCodec {
  public:
    explicit LegacyCodec(const ModelRegisterFile& regs) : regs_(regs) {}

    // A context descriptor carries no data, so its buffer, length and end-of-packet fields keep
    // their defaults. For example D2 = 0x2B1005EA masks to 0x20100000, which is not the context
    // class: it is data of 0x5EA = 1514 bytes, with end of packet, FCS insertion and status report
    // set.
    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = descriptor_dword(d, 2);
        TxDescriptorView view;
        view.context = (d2 & kClassMask) == kExtendedContext;
        view.report_status = (d2 & kReportStatus) != 0;
        if (view.context)
            return view;
        view.buffer = descriptor_qword(d, 0);
        view.length = d2 & 0xFFFF;
        view.end_of_packet = (d2 & kEndOfPacket) != 0;
        return view;
    }

    void complete_tx(unsigned, RingDescriptor& d) const override {
        set_descriptor_dword(d, 3, descriptor_dword(d, 3) | kDone);
    }

    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return descriptor_qword(d, 0); }

    // The legacy write-back, or with RFCTL's extended bit the older
    // families' own extended form.
    void complete_rx(unsigned, RingDescriptor& d, const RxCompletion& c) const override {
        if ((regs_.get(LegacyDataPath::kRfctl) & LegacyDataPath::kRfctlExtended) == 0) {
            store_rx_write_back(d, LegacyRxWriteBack(c));
            return;
        }
        uint32_t status = c.status | kDone;
        if (c.end_of_packet)
            status |= kRxEndOfPacket;
        // The first two dwords held the buffer address that rx_buffer() reads, so a descriptor
        // written back in this form needs its address stored again before reuse.
        set_descriptor_dword(d, 0, 0);
        set_descriptor_dword(d, 1, 0);
        // Status takes the low 20 bits and errors the top 12. A clean last buffer of 1514 bytes
        // with tag 5 gives D2 = 0x00000003 and D3 = 0x000505EA.
        set_descriptor_dword(d, 2, (status & 0xFFFFF) | (c.errors & 0xFFF) << 20);
        set_descriptor_dword(d, 3, (c.length & 0xFFFF) | (c.vlan & 0xFFFF) << 16);
    }

  private:
    const ModelRegisterFile& regs_;
};

// For transmit queue 1 the base is 0x3800 + 0x100 = 0x3900, which puts its tail at 0x3918.
RingRegisters queue_registers(uint32_t base) {
    return {.base_low = base + kLow,
            .base_high = base + kHigh,
            .length = base + kLength,
            .head = base + kHead,
            .tail = base + kTail};
}

} // namespace

LegacyDataPath::LegacyDataPath(ModelRegisterFile& registers)
    : regs_(registers), codec_(std::make_unique<LegacyCodec>(registers)), statistics_(registers, kCounterMap) {
    RingMap map;
    for (unsigned q = 0; q < kQueues; ++q) {
        map.transmit.push_back(queue_registers(kTransmitQueue + q * kQueueStride));
        map.receive.push_back(queue_registers(kReceiveQueue + q * kQueueStride));
    }
    // The engine works through the codec object, so codec_ has to exist first; it is also declared
    // before rings_ and is therefore destroyed after it.
    rings_ = std::make_unique<RingEngine>(registers, dma_, std::move(map), *codec_);
    wire_.set_receiver([this](std::span<const uint8_t> frame) { receive({frame.begin(), frame.end()}); });
}

LegacyDataPath::~LegacyDataPath() = default;

// Ring bases are 16-byte aligned, tails 16 bits wide: the rows name the
// bits they do not implement.
// clang-format off
const RegisterSpec LegacyDataPath::kRows[] = {
    {.name = "TDBAL0", .offset = kTransmitQueue, .access = Access::ReadWrite, .bits = 0xF, .reserved = 0xF,
     .on_write = write_hook<&LegacyDataPath::write_base>()},
    {.name = "TDT0", .offset = kTransmitQueue + kTail, .access = Access::ReadWrite, .bits = 0xFFFF0000, .reserved = 0xFFFF0000,
     .on_write = write_hook<&LegacyDataPath::write_tail>()},
    {.name = "RDBAL0", .offset = kReceiveQueue, .access = Access::ReadWrite, .bits = 0xF, .reserved = 0xF,
     .on_write = write_hook<&LegacyDataPath::write_base>()},
    {.name = "TDBAL1", .offset = kTransmitQueue + kQueueStride, .access = Access::ReadWrite, .bits = 0xF,
     .reserved = 0xF, .on_write = write_hook<&LegacyDataPath::write_base>()},
    {.name = "TDT1", .offset = kTransmitQueue + kQueueStride + kTail, .access = Access::ReadWrite, .bits = 0xFFFF0000,
     .reserved = 0xFFFF0000, .on_write = write_hook<&LegacyDataPath::write_tail>()},
    {.name = "RDBAL1", .offset = kReceiveQueue + kQueueStride, .access = Access::ReadWrite, .bits = 0xF,
     .reserved = 0xF, .on_write = write_hook<&LegacyDataPath::write_base>()},
    {.name = "statistics", .offset = kStatistics, .access = Access::ClearOnRead, .count = kStatisticsCount},
};
// clang-format on

std::span<const RegisterSpec> LegacyDataPath::rows() const { return kRows; }

// Touches only the ring engine: the frame counters, the wire's plug and the attached DMA port stay
// as they were.
void LegacyDataPath::reset() { rings_->reset(); }

void LegacyDataPath::write_base(uint32_t offset, uint32_t, uint32_t) {
    if (const auto ring = rings_->ring_base(offset))
        rings_->restart(ring->first, ring->second);
}

// With the transmit unit off the write sends nothing, and this block has no hook on TCTL, so
// descriptors queued meanwhile wait for a later tail write.
void LegacyDataPath::write_tail(uint32_t offset, uint32_t, uint32_t) {
    const auto queue = rings_->transmit_tail(offset);
    if (!queue || (regs_.get(kTctl) & kTctlEnable) == 0)
        return;
    rings_->transmit(*queue, [this](TxPacket& packet) { send(packet); });
}

void LegacyDataPath::send(TxPacket& packet) {
    std::vector<uint8_t> frame = std::move(packet.bytes);
    // The packet's last descriptor decides. Padding comes first because the FCS must cover it;
    // without the bit the frame leaves as the driver built it and passes receive() only if it
    // already ends in a valid FCS.
    if (descriptor_dword(packet.last, 2) & kInsertFcs) {
        frame::pad(frame);
        frame::append_fcs(frame);
    }
    statistics_.counters().count_transmitted(frame);
    if ((regs_.get(kRctl) & kRctlLoopback) == 0) {
        // Out by the wire: a loopback plug hands it back to receive().
        if (wire_.plug() == WirePort::Plug::Unplugged)
            ++counters_.frames_lost;
        wire_.transmit(frame);
        return;
    }
    ++counters_.frames_looped;
    // Runs inside the engine's transmit callback, so a looped frame has been through the receive
    // side before send() returns.
    receive(std::move(frame));
}

bool LegacyDataPath::accept(std::span<const uint8_t> frame) const {
    const uint32_t rctl = regs_.get(kRctl);
    // Shorter than an Ethernet header; this also keeps the address bytes read below in range.
    if (frame.size() < 14)
        return false;
    // Tested before multicast because the broadcast address has the group bit set too, and each
    // has its own enable bit.
    if (frame::is_broadcast(frame))
        return (rctl & kRctlBroadcast) != 0;
    if (frame::is_multicast(frame))
        return (rctl & kRctlMulticastPromiscuous) != 0;
    if (rctl & kRctlUnicastPromiscuous)
        return true;
    // The address is packed with its first byte lowest: 02:11:22:33:44:55 becomes low 0x33221102
    // and high 0x5544, the layout of the register pairs compared below.
    const uint32_t low = static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
                         static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
    const uint32_t high = static_cast<uint32_t>(frame[4]) | static_cast<uint32_t>(frame[5]) << 8;
    for (uint32_t entry = 0; entry < kReceiveAddressCount; ++entry) {
        const uint32_t rah = regs_.get(kReceiveAddresses + 8 * entry + 4);
        if ((rah & kAddressValid) && (rah & 0xFFFFu) == high && regs_.get(kReceiveAddresses + 8 * entry) == low)
            return true;
    }
    return false;
}

// RCTL bits 17:16 pick 2048, 1024, 512 or 256 bytes; with bit 25 they pick
// (none), 16384, 8192 or 4096.
uint32_t LegacyDataPath::buffer_size() const {
    const uint32_t rctl = regs_.get(kRctl);
    const uint32_t code = (rctl & kRctlBufferSize) >> 16;
    // Code 1 gives 32768 >> 1 = 16384 and code 3 gives 4096. Code 0 has no extended size and falls
    // through to 2048.
    if ((rctl & kRctlExtendedSize) && code != 0)
        return 32768u >> code;
    return 2048u >> code;
}

void LegacyDataPath::receive(std::vector<uint8_t> frame) {
    // The filter comes before the FCS check, so a damaged frame meant for another address is
    // dropped without counting as a CRC error.
    if ((regs_.get(kRctl) & kRctlEnable) == 0 || !accept(frame)) {
        ++counters_.frames_dropped;
        return;
    }
    if (!frame::fcs_valid(frame)) {
        statistics_.counters().add(MacStat::CrcErrors);
        ++counters_.frames_dropped;
        return;
    }
    // Keeps the frame with its FCS, so the receive statistics do not depend on whether RCTL strips
    // it.
    const std::vector<uint8_t> counted = frame;
    if (regs_.get(kRctl) & kRctlStripCrc)
        frame.resize(frame.size() - frame::kFcsBytes);
    switch (rings_->receive(0, frame, buffer_size(), RxCompletion{})) {
    case RingEngine::RxResult::Delivered:
        statistics_.counters().count_received(counted);
        break;
    // A frame lost for want of a descriptor shows in the two statistics but not in frames_dropped,
    // and a stopped ring leaves no count here at all.
    case RingEngine::RxResult::NoDescriptor:
        statistics_.counters().add(MacStat::Missed);
        statistics_.counters().add(MacStat::NoBuffers);
        break;
    case RingEngine::RxResult::Stopped:
        break;
    }
}

} // namespace sim
