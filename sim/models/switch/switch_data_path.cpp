// One switch host-interface function's frame path (switch_data_path.h): the
// descriptor formats, the way out (pull and push, tag insertion, switch
// loopback or the wire) and the way in (VLAN filter, RSS, checksum checks,
// the receive ring), and the counters both keep.
#include "switch_data_path.h"

#include <array>

#include "models/parts/toeplitz.h"
#include "models/wire/frame.h"
#include "switch_board.h"

namespace sim {

namespace {

// In the transmit codec this is bit 31 of descriptor dword 3.
constexpr uint32_t kDone = 0x80000000u;
constexpr uint32_t kLoopbackBit = 0x4;
constexpr uint32_t kTransmitUnit = 0x1, kReceiveUnit = 0x10;
// These two are register numbers, not byte offsets, so they go through SwitchRegister() before an
// access.
constexpr uint32_t kDmaControl = 0x20C3, kLoopback = 1;
// RSS counts as on only when the whole of 0x2100 equals kRssOn; a value with just some of those
// bits leaves it off.
constexpr uint32_t kRssControl = 0x2100, kRssOn = 0x33, kRssKey = 0x800, kRedirection = 0x1000;
// One bit per VLAN id, 32 ids to a register: id 100 is bit 4 of register 0x14003.
constexpr uint32_t kVlanTable = 0x14000;
constexpr uint32_t kVlanDropped = 0x3805, kNoDescriptor = 0x3807;
constexpr uint32_t kRssKeyBytes = 40;
constexpr uint32_t kTcpIpv4 = 1, kOtherIpv4 = 2;
// Receive status bits.
constexpr uint32_t kRxDone = 0x1, kRxEnd = 0x2, kIpChecked = 1u << 3, kL4Checked = 1u << 4;
constexpr uint32_t kL4Error = 1u << 14, kIpError = 1u << 15;
constexpr uint8_t kTcp = 6;

using Q = SwitchQueueBlock;

// Translates between the ring engine's views and the four-dword descriptors. It refers to the data
// path's faults rather than copying them, so a fault changed at run time shows in the next
// write-back.
class SwitchCodec : public DescriptorCodec {
  public:
    explicit SwitchCodec(const SwitchDataPath::Faults& faults) : faults_(faults) {}

    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        TxDescriptorView view;
        // Each descriptor is treated as one whole frame that wants a write-back. The upper half of
        // dword 2 is the VLAN tag, which send() takes from the packet's first descriptor.
        view.buffer = descriptor_qword(d, 0);
        view.length = descriptor_dword(d, 2) & 0xFFFFu;
        view.end_of_packet = true;
        view.report_status = true;
        return view;
    }

    void complete_tx(unsigned, RingDescriptor& d) const override {
        // The done bit is ORed in, so the other bits of dword 3 survive the write-back.
        set_descriptor_dword(d, 3, descriptor_dword(d, 3) | kDone);
    }

    // The address shares its dwords with the write-back: complete_rx() puts the info word and the
    // hash over it, so a used descriptor needs its address written again before it is reused.
    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return descriptor_qword(d, 0); }

    void complete_rx(unsigned, RingDescriptor& d, const RxCompletion& c) const override {
        // Bytes 2-3 of the first dword: bit 15 small packet, bits 5-14 the
        // header length (no header split: 0 unless a fault claims one).
        uint32_t info = c.rss_type & 0xFu;
        if (faults_.writeback_small_packet)
            info |= 0x8000u << 16;
        // The ten-bit length lands in bits 21-30 of the dword; a claimed 64 gives 0x08000000.
        if (faults_.writeback_header_length)
            info |= (*faults_.writeback_header_length & 0x3FFu) << 21;
        // The status fault can only add bits, never clear one that the receive path set.
        uint32_t status = c.status | kRxDone | faults_.writeback_status;
        if (c.end_of_packet)
            status |= kRxEnd;
        // The fault changes only the length reported here; the receive byte counter still uses the
        // frame's real size.
        const uint32_t length = faults_.writeback_length.value_or(c.length);
        set_descriptor_dword(d, 0, info);
        set_descriptor_dword(d, 1, c.hash);
        set_descriptor_dword(d, 2, status & 0xFFFFu);
        // Length in the low half, tag in the high half: 60 bytes with tag 0x2064 gives 0x2064003C.
        set_descriptor_dword(d, 3, (length & 0xFFFFu) | (c.vlan & 0xFFFFu) << 16);
    }

  private:
    const SwitchDataPath::Faults& faults_;
};

} // namespace

SwitchDataPath::SwitchDataPath(SwitchBoard& board, Faults& faults, Counters& counters)
    : board_(board), faults_(faults), counters_(counters) {}

SwitchDataPath::~SwitchDataPath() = default;

// Binds rings 0 to count - 1 to the storage's blocks from `first` on. With first = 248, queue 1 is
// block 249 and its receive tail sits at byte offset 0xF914. The storage is kept by pointer, so it
// must outlive this data path.
void SwitchDataPath::build(ModelRegisterFile& storage, uint32_t first, uint32_t count) {
    storage_ = &storage;
    first_ = first;
    count_ = count;
    RingMap map;
    for (uint32_t q = 0; q < count; ++q) {
        const uint32_t block = first + q;
        map.receive.push_back({Q::Offset(false, block, Q::kRingBaseLow), Q::Offset(false, block, Q::kRingBaseHigh),
                               Q::Offset(false, block, Q::kRingLength), Q::Offset(false, block, Q::kHead),
                               Q::Offset(false, block, Q::kTail), 0, 0, kRxDescriptorBytes});
        map.transmit.push_back({Q::Offset(true, block, Q::kRingBaseLow), Q::Offset(true, block, Q::kRingBaseHigh),
                                Q::Offset(true, block, Q::kRingLength), Q::Offset(true, block, Q::kHead),
                                Q::Offset(true, block, Q::kTail), 0, 0, kTxDescriptorBytes});
    }
    // The codec has to exist before the engine, whose constructor is handed it.
    codec_ = std::make_unique<SwitchCodec>(faults_);
    rings_ = std::make_unique<RingEngine>(storage, dma_, std::move(map), *codec_);
}

void SwitchDataPath::reset() {
    if (rings_ != nullptr)
        rings_->reset();
}

// ---- registers -------------------------------------------------------------------------------

uint32_t SwitchDataPath::offset(bool transmit, uint32_t queue, uint32_t reg) const {
    // Queue numbers are the function's own, and first_ turns them into storage blocks. Nothing
    // here checks count_, so callers must do it first.
    return Q::Offset(transmit, first_ + queue, reg);
}

uint32_t SwitchDataPath::queue_reg(bool transmit, uint32_t queue, uint32_t reg) const {
    // Needs build() to have run, since storage_ is set there.
    return storage_->get(offset(transmit, queue, reg));
}

void SwitchDataPath::set_queue_reg(bool transmit, uint32_t queue, uint32_t reg, uint32_t value) {
    storage_->set(offset(transmit, queue, reg), value);
}

// A 48-bit counter: the low dword at `low`, bits 32-47 in the next one.
void SwitchDataPath::add48(bool transmit, uint32_t queue, uint32_t low, uint64_t delta) {
    // A carry passes from the low dword into the high one: 0xFFFFFF00 plus 0x200 leaves 0x100 with
    // 1 above it. Past 48 bits the count wraps to 0.
    const uint64_t value =
        (static_cast<uint64_t>(queue_reg(transmit, queue, low + 1) & 0xFFFFu) << 32 | queue_reg(transmit, queue, low)) +
        delta;
    set_queue_reg(transmit, queue, low, static_cast<uint32_t>(value));
    set_queue_reg(transmit, queue, low + 1, static_cast<uint32_t>(value >> 32) & 0xFFFFu);
}

void SwitchDataPath::count_global(uint32_t number) {
    ModelRegisterFile& regs = board_.registers();
    regs.set(SwitchRegister(number), regs.get(SwitchRegister(number)) + 1);
}

bool SwitchDataPath::pull_queue(uint32_t queue) const {
    // Pull and push exclude each other: a queue with the push bit set never fetches descriptors
    // from its ring, even when enabled.
    const uint32_t control = queue_reg(true, queue, Q::kControl);
    return (control & Q::kTransmitEnable) != 0 && (control & kPushBit) == 0 &&
           (board_.registers().get(SwitchRegister(kDmaControl)) & kTransmitUnit) != 0;
}

// ---- the way out -----------------------------------------------------------------------------

void SwitchDataPath::queue_written(bool transmit, uint32_t queue, uint32_t reg, uint32_t value) {
    // The decisions below read the stored registers and not `value`, so the write must already be
    // in the storage when this is called.
    if (!built() || queue >= count_)
        return;
    // A new ring base restarts the ring in either direction, before any descriptor is fetched from
    // it.
    if (reg == Q::kRingBaseLow)
        rings_->restart(transmit, queue);
    // A control write matters as much as a tail write: enabling a queue whose tail has already
    // moved must send what is waiting.
    if (!transmit || (reg != Q::kTail && reg != Q::kControl))
        return;
    if (reg == Q::kTail && (queue_reg(true, queue, Q::kControl) & kPushBit) != 0) {
        ++counters_.tails_ignored;
        return;
    }
    (void)value;
    if (pull_queue(queue))
        rings_->transmit(queue, [this](TxPacket& packet) { send(packet, false); });
}

// Picks up descriptors left waiting while no queue register is written, as when the transmit unit
// comes on after the tails have moved. Queues with head equal to tail have nothing to send and are
// skipped.
void SwitchDataPath::transmit_all() {
    if (!built())
        return;
    for (uint32_t q = 0; q < count_; ++q)
        if (pull_queue(q) && queue_reg(true, q, Q::kHead) != queue_reg(true, q, Q::kTail))
            rings_->transmit(q, [this](TxPacket& packet) { send(packet, false); });
}

void SwitchDataPath::push(uint32_t queue, uint32_t index, const RingDescriptor& descriptor) {
    if (!built() || queue >= count_) {
        ++counters_.pushes_ignored;
        return;
    }
    const uint32_t control = queue_reg(true, queue, Q::kControl);
    const bool running = (control & Q::kTransmitEnable) != 0 &&
                         (board_.registers().get(SwitchRegister(kDmaControl)) & kTransmitUnit) != 0;
    // The tests short-circuit, so the engine sees the descriptor only if the queue is in push mode
    // and running. Whichever test fails, the push is counted as ignored once.
    if ((control & kPushBit) == 0 || !running ||
        !rings_->transmit_pushed(queue, index, descriptor, [this](TxPacket& packet) { send(packet, true); }))
        ++counters_.pushes_ignored;
}

void SwitchDataPath::send(TxPacket& packet, bool pushed) {
    const uint32_t d2 = descriptor_dword(packet.first, 2);
    const uint32_t d3 = descriptor_dword(packet.first, 3);
    // The frame is changed in place: the ring engine keeps the buffer for
    // its next packet.
    std::vector<uint8_t>& frame = packet.bytes;
    // Taken before the tag goes in, so the byte counter leaves out tag and FCS: a 60-byte frame
    // sent with a tag counts 60.
    const uint32_t length = static_cast<uint32_t>(frame.size());
    // A tag of 0 means no insertion, so a tag with both priority and id 0 cannot be requested.
    if (const uint16_t vlan = static_cast<uint16_t>(d2 >> 16); vlan != 0)
        frame::insert_vlan(frame, vlan);
    set_queue_reg(true, packet.queue, Q::kTxPackets, queue_reg(true, packet.queue, Q::kTxPackets) + 1);
    add48(true, packet.queue, Q::kTxBytesLow, length);
    if (pushed)
        ++counters_.frames_pushed;
    // The log keeps the frame with its tag but without FCS, beside the three fields of dword 3.
    if (logging_)
        tx_log_.push_back({packet.queue, frame, static_cast<uint8_t>(d3 >> 24), static_cast<uint8_t>(d3 >> 16),
                           static_cast<uint16_t>(d3), pushed});
    // A looped frame goes straight into this function's own receive path, without FCS. Its
    // inserted tag is still there, so the VLAN filter applies to it.
    if ((board_.registers().get(SwitchRegister(kLoopback)) & kLoopbackBit) != 0) {
        ++counters_.frames_looped;
        receive(frame);
        return;
    }
    ++counters_.frames_sent;
    // The FCS comes last because it has to cover the inserted tag.
    frame::append_fcs(frame);
    board_.wire().transmit(frame);
}

// ---- the way in ------------------------------------------------------------------------------

unsigned SwitchDataPath::receive_queue(std::span<const uint8_t> frame, RxCompletion& completion) const {
    const ModelRegisterFile& regs = board_.registers();
    // With RSS off every frame goes to queue 0, and the completion keeps the hash and type it came
    // with.
    if (regs.get(SwitchRegister(kRssControl)) != kRssOn)
        return 0;
    frame::Ipv4Layout layout;
    if (frame::ipv4_layout(frame, layout) && layout.ip + 20 <= frame.size()) {
        std::array<uint8_t, kRssKeyBytes> key{};
        // Key bytes are packed low byte first, four to a register: byte 5 is bits 8-15 of register
        // 0x801.
        for (uint32_t i = 0; i < kRssKeyBytes; ++i)
            key[i] = static_cast<uint8_t>(regs.get(SwitchRegister(kRssKey + i / 4)) >> (8 * (i % 4)));
        // The addresses, then for TCP the two ports.
        std::vector<uint8_t> input(frame.begin() + static_cast<std::ptrdiff_t>(layout.ip + 12),
                                   frame.begin() + static_cast<std::ptrdiff_t>(layout.ip + 20));
        // Set for any IPv4 frame, then replaced below if it is TCP with both ports present; a TCP
        // frame too short for them is hashed on addresses alone.
        completion.rss_type = kOtherIpv4;
        if (layout.protocol == kTcp && layout.l4 + 4 <= frame.size()) {
            input.insert(input.end(), frame.begin() + static_cast<std::ptrdiff_t>(layout.l4),
                         frame.begin() + static_cast<std::ptrdiff_t>(layout.l4 + 4));
            completion.rss_type = kTcpIpv4;
        }
        completion.hash = ToeplitzHash(key, input);
    }
    // The low seven hash bits pick one of 128 byte entries: entry 70 is bits 16-23 of register
    // 0x1011. The result can be up to 255, so the caller must check it against the queues owned.
    const uint32_t entry = completion.hash & 0x7Fu;
    return (regs.get(SwitchRegister(kRedirection + entry / 4)) >> (8 * (entry % 4))) & 0xFFu;
}

void SwitchDataPath::receive(std::span<const uint8_t> frame) {
    const ModelRegisterFile& regs = board_.registers();
    if (!built() || (regs.get(SwitchRegister(kDmaControl)) & kReceiveUnit) == 0) {
        ++counters_.rx_not_enabled;
        return;
    }
    // The copy the filters work on lives in the data path, so a frame
    // costs no allocation once the buffer has grown to it. A looped frame
    // comes from the transmit side's buffer, never from this one.
    std::vector<uint8_t>& bytes = rx_frame_;
    bytes.assign(frame.begin(), frame.end());
    RxCompletion completion;
    // A negative result means no tag, and such frames skip the VLAN filter.
    if (const int tag = frame::vlan_tag(bytes); tag >= 0) {
        const uint32_t vid = static_cast<uint32_t>(tag) & 0xFFFu;
        if ((regs.get(SwitchRegister(kVlanTable + vid / 32)) >> (vid % 32) & 1u) == 0) {
            ++counters_.rx_vlan_dropped;
            count_global(kVlanDropped);
            return;
        }
        // Stripped before RSS and the checksum checks, which then see the untagged frame. The
        // completion keeps all 16 tag bits, priority included.
        frame::strip_vlan(bytes);
        completion.vlan = static_cast<uint32_t>(tag);
    }
    const unsigned queue = receive_queue(bytes, completion);
    const frame::ChecksumCheck check = frame::check_checksums(bytes);
    // An error bit is set only together with its checked bit. A bad checksum is reported, not a
    // reason to drop the frame.
    if (check.ipv4_present)
        completion.status |= kIpChecked | (check.ipv4_good ? 0u : kIpError);
    if (check.l4_present)
        completion.status |= kL4Checked | (check.l4_good ? 0u : kL4Error);
    // The range test must come first: the redirection table can name a queue beyond count_, whose
    // registers would be another function's block.
    if (queue >= count_ || (queue_reg(false, queue, Q::kControl) & Q::kReceiveEnable) == 0) {
        ++counters_.rx_not_enabled;
        return;
    }
    // The low byte gives the buffer size in units of 256 bytes: 8 means 2048.
    const uint32_t buffer = (queue_reg(false, queue, Q::kBufferControl) & 0xFFu) * 256u;
    switch (rings_->receive(queue, bytes, buffer, completion)) {
    case RingEngine::RxResult::Delivered:
        ++counters_.frames_received;
        set_queue_reg(false, queue, Q::kRxPackets, queue_reg(false, queue, Q::kRxPackets) + 1);
        // Counted after the tag was stripped, which matches the transmit side's byte count.
        add48(false, queue, Q::kRxBytesLow, bytes.size());
        break;
    case RingEngine::RxResult::NoDescriptor:
        ++counters_.rx_no_descriptor;
        // The drop is counted twice on purpose of scope: in the queue's own register and in the
        // function-wide one.
        set_queue_reg(false, queue, Q::kRxDrops, queue_reg(false, queue, Q::kRxDrops) + 1);
        count_global(kNoDescriptor);
        break;
    // A stopped ring loses the frame without touching any counter here.
    case RingEngine::RxResult::Stopped:
        break;
    }
}

} // namespace sim
