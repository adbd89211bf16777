// The 10-gigabit board's data path (tengig_data_path.h): the queue
// registers' block, the descriptor formats, the frame path out and in, and
// what a device reset does to the queues.
#include "tengig_data_path.h"

#include <algorithm>

#include "models/wire/frame.h"
#include "tengig_board.h"

namespace sim {

namespace {

// Queue register offsets within a queue's 0x40 bytes.
constexpr uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kHead = 0x10, kTail = 0x18;
constexpr uint32_t kControl = 0x28, kHeadWritebackLow = 0x38, kHeadWritebackHigh = 0x3C;
constexpr uint32_t kQueueEnable = 1u << 25;
constexpr uint32_t kVlanStrip = 1u << 30;

// Transmit descriptor classes by D2 & 0x20F00000.
constexpr uint32_t kClassMask = 0x20F00000;
// Bit 29 is set in both values, so a legacy descriptor, which has it clear, matches neither
// whatever its bits 20-23 hold.
constexpr uint32_t kAdvancedContext = 0x20200000;
constexpr uint32_t kAdvancedData = 0x20300000;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kReportStatus = 1u << 27;
constexpr uint32_t kLegacyVlan = 1u << 30;

// The done bit has the same place in a transmit descriptor, so complete_tx() uses kRxDone too.
constexpr uint32_t kRxDone = 0x1, kRxVlanPacket = 0x8;
constexpr uint32_t kRxCrcError = 0x1;

constexpr uint32_t kRxEnable = 0x1;
constexpr uint32_t kTxEnable = 0x1;
constexpr uint32_t kPadShort = 1u << 10;
constexpr uint32_t kStoreBad = 1u << 1;
constexpr uint32_t kSecurityHeld = 0x2u, kSecurityReady = 0x1u;

// The ring's dwords as the board stores them: plain, or each complemented.
uint32_t Stored(uint32_t value, bool complemented) { return complemented ? ~value : value; }

// Translates between the ring engine's neutral views and the descriptors in ring memory. Code that
// looks into a descriptor must go through dword() and set_dword(), since with
// complemented_descriptors on the raw dwords hold inverted bits and a direct test would read each
// flag backwards.
class TengigCodec : public DescriptorCodec {
  public:
    explicit TengigCodec(const TengigBoard& board) : board_(board) {}

    uint32_t dword(const RingDescriptor& d, unsigned i) const {
        return Stored(descriptor_dword(d, i), board_.config().complemented_descriptors);
    }
    void set_dword(RingDescriptor& d, unsigned i, uint32_t value) const {
        set_descriptor_dword(d, i, Stored(value, board_.config().complemented_descriptors));
    }

    // A context descriptor returns early with the view's default buffer and length, because its
    // dwords carry offload settings and not an address. For a data descriptor with D2 = 0x0B0005EA
    // the class bits are 0 (legacy), bits 27 and 24 ask for status and end the packet, and the
    // length is 0x5EA = 1514 bytes.
    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = dword(d, 2);
        TxDescriptorView view;
        view.context = (d2 & kClassMask) == kAdvancedContext;
        view.report_status = (d2 & kReportStatus) != 0;
        if (view.context)
            return view;
        // The high dword is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined.
        view.buffer = dword(d, 0) | static_cast<uint64_t>(dword(d, 1)) << 32;
        view.length = d2 & 0xFFFF;
        view.end_of_packet = (d2 & kEndOfPacket) != 0;
        return view;
    }

    // The done bit alone: D3 bit 0.
    void complete_tx(unsigned, RingDescriptor& d) const override { set_dword(d, 3, dword(d, 3) | kRxDone); }

    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override {
        return dword(d, 0) | static_cast<uint64_t>(dword(d, 1)) << 32;
    }

    // SRRCTL's descriptor type 0 is the legacy write-back.
    void complete_rx(unsigned q, RingDescriptor& d, const RxCompletion& c) const override {
        // Bits 25-27 of the queue's buffer format choose the layout, and every type other than 0
        // gets the advanced one. The loop starts at write_back.first, so lower dwords keep what
        // the driver put there.
        const uint32_t type = (board_.registers().get(TengigDataPath::srrctl(q)) >> 25) & 0x7u;
        const RxWriteBack write_back = type == 0 ? LegacyRxWriteBack(c) : AdvancedRxWriteBack(c);
        for (unsigned i = write_back.first; i < 4; ++i)
            set_dword(d, i, write_back.dwords[i]);
    }

  private:
    const TengigBoard& board_;
};

} // namespace

// codec_ and rings_ stay null until build(), which is why reset_queues() tests rings_ first and
// why no frame may be sent or received before it.
TengigDataPath::TengigDataPath(TengigBoard& board)
    : board_(board), steering_(board.regs_, board.generation_, board.faults_.queues) {}

TengigDataPath::~TengigDataPath() = default;

// The transmit rings also name their head write-back address registers; the receive rings have
// none. The wire's receiver captures this object, so the data path must stay alive as long as the
// wire can deliver frames.
void TengigDataPath::build() {
    RingMap map;
    for (unsigned q = 0; q < kQueues; ++q) {
        map.receive.push_back(RingRegisters{
            TengigDataPath::rx_queue_register(q, kBaseLow), TengigDataPath::rx_queue_register(q, kBaseHigh),
            TengigDataPath::rx_queue_register(q, kLength), TengigDataPath::rx_queue_register(q, kHead),
            TengigDataPath::rx_queue_register(q, kTail)});
        map.transmit.push_back(RingRegisters{
            TengigDataPath::tx_queue_register(q, kBaseLow), TengigDataPath::tx_queue_register(q, kBaseHigh),
            TengigDataPath::tx_queue_register(q, kLength), TengigDataPath::tx_queue_register(q, kHead),
            TengigDataPath::tx_queue_register(q, kTail), TengigDataPath::tx_queue_register(q, kHeadWritebackLow),
            TengigDataPath::tx_queue_register(q, kHeadWritebackHigh)});
    }
    // The codec comes before the engine, which is given a reference to it. The members are
    // declared in the same order, so on destruction the engine goes first.
    codec_ = std::make_unique<TengigCodec>(board_);
    rings_ = std::make_unique<RingEngine>(board_.regs_, board_.dma_, std::move(map), *codec_);
    board_.wire_.set_receiver([this](std::span<const uint8_t> frame) { receive_frame(frame); });
}

// Copies the board's fault switches into the engine. transmit_now() and receive_frame() call it
// just before they use a ring, so a switch flipped between two frames takes effect at the next
// one.
void TengigDataPath::sync_ring_faults() {
    RingEngine::Faults& f = rings_->faults();
    f.withhold_completion = board_.faults_.tx_never_completes;
    f.no_receive_descriptors = board_.faults_.rx_ring_full;
}

bool TengigDataPath::mac_loopback() const { return (board_.regs_.get(TengigBoard::kHlreg0) & 0x8000u) != 0; }

// ---- registers ------------------------------------------------------------------------------

namespace {

// A row that adds a hook to every queue's register (it takes no bits: the
// registers read and write as storage, or by the board's table's rows).
constexpr RegisterSpec Queues(const char* name, uint32_t offset, uint32_t count, BlockReadHook on_read,
                              BlockWriteHook on_write) {
    return {.name = name,
            .offset = offset,
            .access = Access::ReadWrite,
            .bits = 0,
            .count = count,
            .stride = 0x40,
            .on_read = on_read,
            .on_write = on_write};
}

constexpr RegisterSpec Hook(const char* name, uint32_t offset, BlockReadHook on_read, BlockWriteHook on_write) {
    return {.name = name,
            .offset = offset,
            .access = Access::ReadWrite,
            .bits = 0,
            .on_read = on_read,
            .on_write = on_write};
}

// The queue of a queue register: receive queues 0-63 at 0x01000, 64-127 at
// 0x0D000 (0x0C000 + 0x40q), transmit queues at 0x06000.
unsigned RxQueue(uint32_t offset) { return (offset - (offset < 0x02000 ? 0x01000u : 0x0C000u)) >> 6; }
// The shift drops the register's offset within the queue's 0x40 bytes: the tail of transmit queue
// 5 is at 0x06158, and 0x158 >> 6 = 5. The upper receive block works the same way, since 0x0D000 -
// 0x0C000 = 0x1000 gives queue 64.
unsigned TxQueue(uint32_t offset) { return (offset - 0x06000u) >> 6; }

} // namespace

// Receive registers need two rows of 64 because their queues lie in two separate blocks, while one
// row of 128 covers transmit. Only the low half of a ring base has a hook, so writing the high
// half alone does not restart the ring. SRRCTL is hooked for the 16 queues whose format lives at
// another address.
const RegisterSpec TengigDataPath::kRows[] = {
    Queues("RDBAL", 0x01000 + kBaseLow, 64, nullptr, write_hook<&TengigDataPath::write_rx_base>()),
    Queues("RDBAL", 0x0D000 + kBaseLow, 64, nullptr, write_hook<&TengigDataPath::write_rx_base>()),
    Queues("SRRCTL", 0x01000 + 0x14, 16, read_hook<&TengigDataPath::read_srrctl>(),
           write_hook<&TengigDataPath::write_srrctl>()),
    Queues("RXDCTL", 0x01000 + kControl, 64, read_hook<&TengigDataPath::read_control>(), nullptr),
    Queues("RXDCTL", 0x0D000 + kControl, 64, read_hook<&TengigDataPath::read_control>(), nullptr),
    Queues("TDBAL", 0x06000 + kBaseLow, 128, nullptr, write_hook<&TengigDataPath::write_tx_base>()),
    Queues("TDT", 0x06000 + kTail, 128, read_hook<&TengigDataPath::read_tail>(),
           write_hook<&TengigDataPath::write_tail>()),
    Queues("TXDCTL", 0x06000 + kControl, 128, read_hook<&TengigDataPath::read_control>(),
           write_hook<&TengigDataPath::write_tx_control>()),
    Hook("DMATXCTL", TengigBoard::kDmaTxCtl, nullptr, write_hook<&TengigDataPath::write_dma_tx_control>()),
    // Registers whose unimplemented bits a write leaves 0 (the ring bases'
    // hooks trim theirs too).
    {.name = "RXPBSIZE",
     .offset = 0x03C00,
     .access = Access::ReadWrite,
     .bits = 0,
     .count = 8,
     .on_write = write_hook<&TengigDataPath::write_trimmed>()},
    {.name = "TXPBSIZE",
     .offset = 0x0CC00,
     .access = Access::ReadWrite,
     .bits = 0,
     .count = 8,
     .on_write = write_hook<&TengigDataPath::write_trimmed>()},
    Hook("FCTRL2", kTengigFilterControl2, nullptr, write_hook<&TengigDataPath::write_trimmed>()),
    Hook("0x11010", 0x11010, nullptr, write_hook<&TengigDataPath::write_trimmed>()),
    Hook("SECRXSTAT", TengigBoard::kSecRxStat, read_hook<&TengigDataPath::read_secrx_status>(), nullptr),
};

std::span<const RegisterSpec> TengigDataPath::rows() const { return kRows; }

// A queue below 16 keeps its buffer format at 0x02100 + 4q.
uint32_t TengigDataPath::read_srrctl(uint32_t offset, uint32_t) { return get(TengigDataPath::srrctl(RxQueue(offset))); }

// Puts the value where srrctl() and the receive path look for it. A write to 0x01054 belongs to
// queue 1 and lands in 0x02104; read_srrctl() follows the same route, so both addresses show one
// value.
void TengigDataPath::write_srrctl(uint32_t offset, uint32_t, uint32_t value) {
    set(TengigDataPath::srrctl(RxQueue(offset)), value);
}

// The bits of the registers the register scripts walk that the generation
// implements: a write keeps only those (tengig_board_diag.h).
void TengigDataPath::write_trimmed(uint32_t offset, uint32_t, uint32_t) {
    // The mask is applied to the register's stored content, not to the value argument. A mask of
    // all ones means there is nothing to trim, and the register is left untouched.
    if (const uint32_t kept = TengigImplementedBits(board_.generation_, offset); kept != 0xFFFFFFFFu)
        set(offset, get(offset) & kept);
}

// Trimming comes first, so the register already holds its final base when the ring restarts.
void TengigDataPath::write_rx_base(uint32_t offset, uint32_t before, uint32_t value) {
    write_trimmed(offset, before, value);
    rings_->restart(false, RxQueue(offset));
}

void TengigDataPath::write_tx_base(uint32_t offset, uint32_t before, uint32_t value) {
    write_trimmed(offset, before, value);
    rings_->restart(true, TxQueue(offset));
}

// The stuck fault hides the enable bit only in the value read and leaves the stored bit alone.
// transmit_enabled() and receive_enabled() test the same fault, so the queue's behaviour agrees
// with what the driver reads.
uint32_t TengigDataPath::read_control(uint32_t, uint32_t value) {
    return board_.faults_.queue_enable_stuck ? value & ~kQueueEnable : value;
}

// A driver may move the tail before it enables the queue, so enabling has to start whatever is
// already waiting in the ring.
void TengigDataPath::write_tx_control(uint32_t offset, uint32_t, uint32_t value) {
    if (value & kQueueEnable)
        transmit_queue(TxQueue(offset));
}

uint32_t TengigDataPath::read_tail(uint32_t, uint32_t value) {
    // All ones means no fault. Any other value, 0 included, replaces the tail reading of every
    // transmit queue.
    const uint32_t reads = board_.faults_.tx_tail_reads;
    return reads != 0xFFFFFFFFu ? reads : value;
}

void TengigDataPath::write_tail(uint32_t offset, uint32_t, uint32_t) { transmit_queue(TxQueue(offset)); }

// Tail writes made while the unit was off sent nothing on generations that need this enable, so
// turning it on goes through all the queues. Those not enabled themselves are skipped in
// transmit_enabled().
void TengigDataPath::write_dma_tx_control(uint32_t, uint32_t, uint32_t value) {
    if (value & kTxEnable)
        transmit_all();
}

// The security block is ready to switch while its receive path is held.
uint32_t TengigDataPath::read_secrx_status(uint32_t, uint32_t value) {
    if ((get(TengigBoard::kSecRxCtrl) & kSecurityHeld) && !board_.faults_.secrx_never_ready)
        value |= kSecurityReady;
    return value;
}

// Before build() there are no rings and nothing to do. The loop leaves ring bases and lengths as
// they are. A delayed transmit still pending from before the reset finds its queue disabled in
// transmit_now() and sends nothing, unless the driver has enabled the queue again by then.
void TengigDataPath::reset_queues() {
    if (!rings_)
        return;
    ModelRegisterFile& regs = board_.regs_;
    for (unsigned q = 0; q < kQueues; ++q) {
        const uint32_t rx = TengigDataPath::rx_queue_register(q, kControl);
        const uint32_t tx = TengigDataPath::tx_queue_register(q, kControl);
        regs.set(rx, regs.get(rx) & ~kQueueEnable);
        regs.set(tx, regs.get(tx) & ~kQueueEnable);
        for (uint32_t reg : {kHead, kTail}) {
            regs.set(TengigDataPath::rx_queue_register(q, reg), 0);
            regs.set(TengigDataPath::tx_queue_register(q, reg), 0);
        }
    }
    regs.set(TengigBoard::kRxCtrl, regs.get(TengigBoard::kRxCtrl) & ~kRxEnable);
    regs.set(TengigBoard::kDmaTxCtl, regs.get(TengigBoard::kDmaTxCtl) & ~kTxEnable);
    rings_->reset();
}

// ---- transmit -------------------------------------------------------------------------------

bool TengigDataPath::transmit_enabled(unsigned q) const {
    // The range test comes first because the queue number is turned into a register address below.
    if (q >= kQueues || board_.faults_.queue_enable_stuck)
        return false;
    const ModelRegisterFile& regs = board_.regs_;
    if ((regs.get(TengigDataPath::tx_queue_register(q, kControl)) & kQueueEnable) == 0)
        return false;
    // From the second generation on the transmit DMA has its own enable.
    return board_.generation_ == TengigGeneration::First || (regs.get(TengigBoard::kDmaTxCtl) & kTxEnable) != 0;
}

void TengigDataPath::transmit_queue(unsigned q) {
    if (!transmit_enabled(q))
        return;
    // With a completion latency the queue's work runs once it has passed.
    if (tx_latency_ns_ != 0 && scheduler_ && board_.clock_) {
        // One event per queue is enough. With a latency of 1000 ns and tail writes at 0 and 400
        // ns, the event due at 1000 ns serves both, and the second write schedules nothing.
        if (!tx_pending_[q]) {
            tx_pending_[q] = true;
            // The scheduler may hold the event longer than this object lives. alive_ goes away
            // with the object and expires this weak pointer, so a late event returns before it
            // touches a member.
            std::weak_ptr<bool> alive = alive_;
            scheduler_(board_.clock_() + tx_latency_ns_, [this, alive, q] {
                if (alive.expired())
                    return;
                // Cleared before sending, so that a tail write arriving while the frames go out
                // schedules a new event instead of being taken as already covered.
                tx_pending_[q] = false;
                transmit_now(q);
            });
        }
        return;
    }
    transmit_now(q);
}

// The enables are tested again because the driver may have turned off the queue or the unit during
// the latency.
void TengigDataPath::transmit_now(unsigned q) {
    if (!transmit_enabled(q))
        return;
    sync_ring_faults();
    rings_->transmit(q, [this](TxPacket& packet) { send(packet); });
}

void TengigDataPath::transmit_all() {
    for (unsigned q = 0; q < kQueues; ++q)
        transmit_queue(q);
}

// Finishes one packet and hands it on. The order matters: tag, trailer and padding change the
// bytes, so they come before the FCS that covers them. The packet's bytes are moved out, so
// packet.bytes must not be used after this call.
void TengigDataPath::send(TxPacket& packet) {
    std::vector<uint8_t> frame = std::move(packet.bytes);
    // The cast holds because build() installs no other codec. Reading through it undoes the
    // complement in the raw descriptors the engine passes along.
    const TengigCodec& codec = static_cast<const TengigCodec&>(*codec_);
    const uint32_t d2 = codec.dword(packet.first, 2);
    const uint32_t d3 = codec.dword(packet.first, 3);
    // A legacy descriptor carries its tag in the upper half of D3: 0x00640000 inserts tag 0x0064,
    // VLAN 100 at priority 0.
    if ((d2 & kClassMask) != kAdvancedData && (d2 & kLegacyVlan))
        frame::insert_vlan(frame, static_cast<uint16_t>(d3 >> 16));
    // FCoE: the FC CRC and end-of-frame trailer the context asks for (tengig_board_fcoe.cpp).
    if (packet.context)
        (void)TengigAppendFcoeTrailer(board_.faults_.fcoe, codec.dword(*packet.context, 0),
                                      codec.dword(*packet.context, 2), frame);
    if (board_.regs_.get(TengigBoard::kHlreg0) & kPadShort)
        frame::pad(frame);
    // Time sync: an advanced data descriptor asking for a stamp (bit 19) latches one (tengig_timer.cpp).
    if ((d2 & kClassMask) == kAdvancedData && (d2 & 0x80000u) != 0)
        (void)stamp_transmitted_frame();
    // Logged before the FCS is appended, as TxRecord promises. The statistics and VF counters
    // below see the frame with it.
    if (logging_transmits_)
        tx_log_.push_back({packet.queue, frame, packet.context, packet.first});
    frame::append_fcs(frame);
    board_.statistics_.counters().count_transmitted(frame);
    board_.vfs_.count_sent(packet.queue, frame.size());
    // Only queues 0-15 have a packet counter at offset 0x30; queue 3 counts at 0x060F0.
    if (packet.queue < 16) {
        const uint32_t qptc = TengigDataPath::tx_queue_register(packet.queue, 0x30);
        board_.regs_.set(qptc, board_.regs_.get(qptc) + 1);
    }
    // A looped frame enters the receive path within this call and with its FCS, which
    // receive_frame() expects. It never reaches the wire and counts as looped, not as sent.
    if (mac_loopback() || phy_loopback() || transceiver_loopback()) {
        ++board_.counters_.frames_looped;
        receive_frame(frame);
        return;
    }
    ++board_.counters_.frames_sent;
    board_.wire_.transmit(frame);
}

// ---- receive --------------------------------------------------------------------------------

bool TengigDataPath::receive_enabled(unsigned q) const {
    const ModelRegisterFile& regs = board_.regs_;
    return q < kQueues && (regs.get(TengigBoard::kRxCtrl) & kRxEnable) != 0 && !board_.faults_.queue_enable_stuck &&
           (regs.get(TengigDataPath::rx_queue_register(q, kControl)) & kQueueEnable) != 0;
}

// Takes a frame through the receive checks in order; the first one that refuses it ends the work
// and does its own counting. Only a frame that reaches a descriptor counts as received.
void TengigDataPath::receive_frame(std::span<const uint8_t> frame_with_fcs) {
    if ((board_.regs_.get(TengigBoard::kRxCtrl) & kRxEnable) == 0) {
        ++board_.counters_.frames_dropped;
        return;
    }
    RxCompletion completion;
    // A frame with a bad FCS goes on only when FCTRL asks to store bad frames, and then carries
    // the error into its descriptor. The CRC error is counted either way.
    const bool good = frame::fcs_valid(frame_with_fcs);
    if (!good) {
        board_.statistics_.counters().add(MacStat::CrcErrors);
        if ((board_.regs_.get(TengigBoard::kFctrl) & kStoreBad) == 0) {
            ++board_.counters_.frames_dropped;
            return;
        }
        completion.errors |= kRxCrcError;
    }
    // The limit sits in the upper half of the register and includes the FCS: 0x05EE0000 allows
    // 1518 bytes and drops 1519. A limit of 0 means no check.
    const uint32_t largest = board_.regs_.get(TengigBoard::kMaxFrs) >> 16;
    if (largest != 0 && frame_with_fcs.size() > largest) {
        board_.statistics_.counters().add(MacStat::Oversize);
        ++board_.counters_.frames_oversize;
        ++board_.counters_.frames_dropped;
        return;
    }
    // The FCS is stripped.
    std::vector<uint8_t> bytes(frame_with_fcs.begin(),
                               frame_with_fcs.end() - std::min<size_t>(frame::kFcsBytes, frame_with_fcs.size()));
    // A frame that steering turns away counts as filtered and not as dropped.
    unsigned queue = 0;
    TengigSteering::Result steering;
    if (!steering_.classify(bytes, queue, steering)) {
        ++board_.counters_.frames_filtered;
        return;
    }
    // A packet buffer of size 0 takes no frame.
    if ((board_.regs_.get(TengigBoard::kRxPbSize) & 0xFFC00u) == 0 || !receive_enabled(queue)) {
        board_.statistics_.counters().add(MacStat::Missed);
        ++board_.counters_.frames_dropped;
        return;
    }
    // A negative result means untagged, so tag 0 still counts as a tag. Stripping waits until
    // after steering, which therefore sees the tag; the header checks below see the frame without
    // it when the queue strips.
    const int tag = frame::vlan_tag(bytes);
    if (tag >= 0 && (board_.regs_.get(TengigDataPath::rx_queue_register(queue, kControl)) & kVlanStrip)) {
        completion.status |= kRxVlanPacket;
        completion.vlan = static_cast<uint32_t>(tag);
        frame::strip_vlan(bytes);
    }
    completion.rss_type = steering.rss_type;
    completion.hash = steering.hash;
    // The header checks (tengig_board_diag.cpp).
    TengigReceiveChecks(board_.generation_, board_.regs_.get(kTengigFilterControl2), bytes, completion);
    // Fault: NFS typing marks every frame while it is on.
    if (board_.faults_.diag.nfs_types_every_frame && (board_.regs_.get(kTengigFilterControl2) & 0x300u) == 0x200u)
        completion.packet_type |= 0x80;
    (void)stamp_received_frame(bytes);
    // The low six bits give the buffer size in units of 1024 bytes: 2 means 2048, and 63 the
    // largest, 64512. A field of 0 falls back to 2048.
    uint32_t buffer = (board_.regs_.get(TengigDataPath::srrctl(queue)) & 0x3Fu) * 1024u;
    if (buffer == 0)
        buffer = 2048;
    sync_ring_faults();
    if (rings_->receive(queue, bytes, buffer, completion) != RingEngine::RxResult::Delivered) {
        board_.statistics_.counters().add(MacStat::Missed);
        board_.statistics_.counters().add(MacStat::NoBuffers);
        ++board_.counters_.frames_no_descriptor;
        ++board_.counters_.frames_dropped;
        return;
    }
    ++board_.counters_.frames_received;
    // The index is in range because receive_enabled() has already refused queues from 128 up.
    ++board_.counters_.frames_received_on_queue[queue];
    board_.vfs_.count_received(queue, bytes, frame_with_fcs.size());
    if (queue < 16) {
        const uint32_t qprc = TengigDataPath::rx_queue_register(queue, 0x30);
        board_.regs_.set(qprc, board_.regs_.get(qprc) + 1);
    }
    // A bad frame that was stored adds only to the total here, beside the CRC error counted
    // earlier.
    if (good)
        board_.statistics_.counters().count_received(frame_with_fcs);
    else
        board_.statistics_.counters().add(MacStat::TotalReceived);
}

} // namespace sim
