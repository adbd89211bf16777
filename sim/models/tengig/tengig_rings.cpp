// The 10-gigabit board's data path: its 128 transmit and 128 receive queues
// on the shared ring engine, the descriptor formats as the board reads and
// writes them (transmit legacy, advanced data and context; receive legacy
// and advanced one-buffer; optionally every dword complemented), the frame
// path out (VLAN insertion, padding, FCS, MAC loopback or the wire) and in
// (FCS check, largest frame, address, multicast and VLAN filters, pools,
// steering, packet-buffer and queue enables, VLAN stripping), the
// statistics counters, and what a device reset does to the queues.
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
// A D2 that matches neither class below is handled as a legacy data descriptor.
constexpr uint32_t kAdvancedContext = 0x20200000;
constexpr uint32_t kAdvancedData = 0x20300000;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kReportStatus = 1u << 27;
constexpr uint32_t kLegacyVlan = 1u << 30;

constexpr uint32_t kRxDone = 0x1, kRxEndOfPacket = 0x2, kRxVlanPacket = 0x8;
constexpr uint32_t kRxCrcError = 0x1;

constexpr uint32_t kRxEnable = 0x1;
constexpr uint32_t kTxEnable = 0x1;
constexpr uint32_t kPadShort = 1u << 10;
constexpr uint32_t kStoreBad = 1u << 1, kMulticastPromiscuous = 1u << 8, kUnicastPromiscuous = 1u << 9;
constexpr uint32_t kBroadcastAccept = 1u << 10;
constexpr uint32_t kVlanFilter = 1u << 30;
constexpr uint32_t kMulticastFilter = 1u << 2;
constexpr uint32_t kAddressValid = 0x80000000;

// Ties each counter to its register, or to two for the octet counts. data_path_read reports reads
// of 0x03F00-0x041FF to the counters, so an entry outside that range would miss its after-read
// step.
constexpr MacStatRegister kStatisticsMap[] = {
    {MacStat::CrcErrors, 0x4000},
    {MacStat::Missed, 0x3FA0},
    {MacStat::NoBuffers, 0x3FC0},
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
    {MacStat::Undersize, 0x40A4},
    {MacStat::Oversize, 0x40AC},
    {MacStat::TotalOctetsReceived, 0x40C0, 0x40C4},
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

// The ring's dwords as the board stores them: plain, or each complemented.
uint32_t Stored(uint32_t value, bool complemented) { return complemented ? ~value : value; }

// Translates between the ring engine's views and the board's descriptor dwords. Ring dwords pass
// through dword and set_dword, so the complemented form is handled in one place; going round them
// would give inverted values on a board configured that way. The configuration and the queue's
// buffer format are looked up at each use, so a change takes effect with the next descriptor.
class TengigCodec : public DescriptorCodec {
  public:
    explicit TengigCodec(const TengigBoard& board) : board_(board) {}

    // Complementing twice gives the value back, so reading and writing can share Stored.
    uint32_t dword(const RingDescriptor& d, unsigned i) const {
        return Stored(descriptor_dword(d, i), board_.config().complemented_descriptors);
    }
    void set_dword(RingDescriptor& d, unsigned i, uint32_t value) const {
        set_descriptor_dword(d, i, Stored(value, board_.config().complemented_descriptors));
    }

    // D2 of 0x293005EA is advanced data of 1514 bytes that ends its packet and asks for status. A
    // context descriptor has no buffer, so the view returns before the address and length fields
    // would be misread from it.
    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = dword(d, 2);
        TxDescriptorView view;
        view.context = (d2 & kClassMask) == kAdvancedContext;
        view.report_status = (d2 & kReportStatus) != 0;
        if (view.context)
            return view;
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

    void complete_rx(unsigned q, RingDescriptor& d, const RxCompletion& c) const override {
        uint32_t status = c.status | kRxDone;
        if (c.end_of_packet)
            status |= kRxEndOfPacket;
        // Bits 25-27 of the queue's buffer format choose the layout: 0 is legacy, and any other
        // value gets the advanced one.
        const uint32_t type = (board_.registers().get(TengigBoard::srrctl(q)) >> 25) & 0x7u;
        if (type == 0) {
            // D0-D1 keep the buffer address.
            set_dword(d, 2, c.length & 0xFFFF);
            // Done, end of packet and a stripped tag of 5 without errors give 0x0005000B.
            set_dword(d, 3, (status & 0xFF) | (c.errors & 0xFF) << 8 | (c.vlan & 0xFFFF) << 16);
            return;
        }
        // This layout overwrites the buffer address in D0-D1, so the descriptor needs its address
        // written again before it can take another frame.
        set_dword(d, 0, (c.rss_type & 0xF) | (c.packet_type & 0x1FFF) << 4);
        set_dword(d, 1, c.hash);
        set_dword(d, 2, (status & 0xFFFFFF) | (c.errors & 0xFF) << 24);
        set_dword(d, 3, (c.length & 0xFFFF) | (c.vlan & 0xFFFF) << 16);
    }

  private:
    const TengigBoard& board_;
};

// Which queue register an offset is: the queue and the offset within it.
struct QueueRegister {
    bool receive;
    unsigned queue;
    uint32_t reg;
};
// Splits an offset into direction, queue and register by the 0x40-byte stride; an offset outside
// the three ranges gives nullopt, which the callers take as not a queue register.
std::optional<QueueRegister> Decode(uint32_t offset) {
    if (offset >= 0x01000 && offset < 0x02000)
        return QueueRegister{true, (offset - 0x01000) >> 6, (offset - 0x01000) & 0x3F};
    // Receive queues 64-127 lie in a second range. Subtracting 0x0C000, not 0x0D000, lets the
    // numbers go on: 0x0D018 becomes 0x1018, which is queue 64, register 0x18, its tail.
    if (offset >= 0x0D000 && offset < 0x0E000)
        return QueueRegister{true, (offset - 0x0C000) >> 6, (offset - 0x0C000) & 0x3F};
    if (offset >= 0x06000 && offset < 0x08000)
        return QueueRegister{false, (offset - 0x06000) >> 6, (offset - 0x06000) & 0x3F};
    return std::nullopt;
}

} // namespace

// Sets up the register map, codec, ring engine, counters and wire receiver. The codec must exist
// before the engine, which is handed a reference to it.
void TengigBoard::build_data_path() {
    RingMap map;
    for (unsigned q = 0; q < kQueues; ++q) {
        map.receive.push_back(RingRegisters{rx_queue_register(q, kBaseLow), rx_queue_register(q, kBaseHigh),
                                            rx_queue_register(q, kLength), rx_queue_register(q, kHead),
                                            rx_queue_register(q, kTail)});
        // Transmit rings also name the head write-back address registers, which the receive rings
        // leave out.
        map.transmit.push_back(RingRegisters{tx_queue_register(q, kBaseLow), tx_queue_register(q, kBaseHigh),
                                             tx_queue_register(q, kLength), tx_queue_register(q, kHead),
                                             tx_queue_register(q, kTail), tx_queue_register(q, kHeadWritebackLow),
                                             tx_queue_register(q, kHeadWritebackHigh)});
    }
    codec_ = std::make_unique<TengigCodec>(*this);
    rings_ = std::make_unique<RingEngine>(regs_, dma_, std::move(map), *codec_);
    statistics_ = std::make_unique<MacCounters>(regs_, kStatisticsMap);
    // The callback holds a bare this, so the board must stay at its address for as long as the
    // wire can deliver a frame.
    wire_.set_receiver([this](std::span<const uint8_t> frame) { receive_frame(frame); });
}

// Called just before each run of the ring engine, so a fault switched between two runs takes
// effect at the next one.
void TengigBoard::sync_ring_faults() {
    RingEngine::Faults& f = rings_->faults();
    f.withhold_completion = faults_.tx_never_completes;
    f.no_receive_descriptors = faults_.rx_ring_full;
}

// ---- registers ------------------------------------------------------------------------------

bool TengigBoard::data_path_read(uint32_t offset, uint32_t& value) {
    // An access the SR-IOV code takes ends here and reaches none of the cases below.
    if (sriov_read(offset, value))
        return true;
    if (offset == kSecRxStat) {
        // The security block is ready to switch while its receive path is held.
        if ((regs_.get(kSecRxCtrl) & 0x2u) && !faults_.secrx_never_ready)
            value |= 0x1u;
        return true;
    }
    if (offset >= 0x03F00 && offset < 0x04200) {
        // The counters are told of the read but are not handed value, so this read still answers
        // the count as it stood.
        statistics_->after_read(offset);
        return false;
    }
    const std::optional<QueueRegister> r = Decode(offset);
    if (!r)
        return false;
    // For queue 3, offset 0x010D4 answers what 0x0210C holds. data_path_write stores to the same
    // place, and the two must stay paired.
    if (r->receive && r->queue < 16 && r->reg == 0x14) {
        // A queue below 16 keeps its buffer format at 0x02100 + 4q.
        value = regs_.get(srrctl(r->queue));
        return true;
    }
    // The stored register keeps the bit as written. The same fault makes transmit_enabled and
    // receive_enabled refuse, so the queue's behavior agrees with what is read here.
    if (r->reg == kControl && faults_.queue_enable_stuck) {
        value &= ~kQueueEnable;
        return true;
    }
    // 0xFFFFFFFF means the fault is off; any other value is what each transmit tail reads.
    if (!r->receive && r->reg == kTail && faults_.tx_tail_reads != 0xFFFFFFFFu) {
        value = faults_.tx_tail_reads;
        return true;
    }
    return false;
}

// Turns register writes into work on the rings. The enable checks look at the stored registers,
// not at value, so a write that enables something starts work here only if the register already
// holds it.
bool TengigBoard::data_path_write(uint32_t offset, uint32_t value) {
    if (sriov_write(offset, value))
        return true;
    if (offset == kDmaTxCtl) {
        // Descriptors queued while the unit was off wait behind their tails, so enabling it has to
        // try each queue.
        if (value & kTxEnable)
            transmit_all();
        return true;
    }
    const std::optional<QueueRegister> r = Decode(offset);
    if (!r)
        return false;
    if (r->receive) {
        if (r->queue < 16 && r->reg == 0x14)
            regs_.set(srrctl(r->queue), value);
        else if (r->reg == kBaseLow)
            rings_->restart(false, r->queue);
        return false;
    }
    switch (r->reg) {
    // Moving the tail hands new descriptors to the board and is the usual start of a transmission.
    case kTail:
        transmit_queue(r->queue);
        return true;
    case kBaseLow:
        rings_->restart(true, r->queue);
        return false;
    case kControl:
        // A tail written while the queue was off started nothing, so those descriptors are picked
        // up when the queue is enabled.
        if (value & kQueueEnable)
            transmit_queue(r->queue);
        return false;
    default:
        return false;
    }
}

// A device reset disables every queue and both units and zeroes the heads
// and tails.
void TengigBoard::data_path_reset() {
    // Before build_data_path has run there is no engine and no ring to reset.
    if (!rings_)
        return;
    for (unsigned q = 0; q < kQueues; ++q) {
        // Only the enable bit is cleared. The other control bits, such as VLAN stripping, and the
        // base addresses and lengths keep their values.
        regs_.set(rx_queue_register(q, kControl), regs_.get(rx_queue_register(q, kControl)) & ~kQueueEnable);
        regs_.set(tx_queue_register(q, kControl), regs_.get(tx_queue_register(q, kControl)) & ~kQueueEnable);
        for (uint32_t reg : {kHead, kTail}) {
            regs_.set(rx_queue_register(q, reg), 0);
            regs_.set(tx_queue_register(q, reg), 0);
        }
    }
    regs_.set(kRxCtrl, regs_.get(kRxCtrl) & ~kRxEnable);
    regs_.set(kDmaTxCtl, regs_.get(kDmaTxCtl) & ~kTxEnable);
    rings_->reset();
}

// ---- transmit -------------------------------------------------------------------------------

bool TengigBoard::transmit_enabled(unsigned q) const {
    // The range check stands first, since a q of 128 or more would form an offset outside the
    // queue registers.
    if (q >= kQueues || faults_.queue_enable_stuck)
        return false;
    if ((regs_.get(tx_queue_register(q, kControl)) & kQueueEnable) == 0)
        return false;
    // From the second generation on the transmit DMA has its own enable.
    return generation_ == TengigGeneration::First || (regs_.get(kDmaTxCtl) & kTxEnable) != 0;
}

void TengigBoard::transmit_queue(unsigned q) {
    if (!transmit_enabled(q))
        return;
    // With a completion latency the queue's work runs once it has passed.
    if (tx_latency_ns_ != 0 && scheduler_ && clock_) {
        // One timer serves each queue: with a latency of 1000 ns, kicks at 0 and 400 ns lead to a
        // single run at 1000 ns.
        if (!tx_pending_[q]) {
            tx_pending_[q] = true;
            // The scheduler may still hold the callback when the board is gone. The weak pointer
            // does not keep alive_ going, and it must be tested before any member is touched.
            std::weak_ptr<bool> alive = alive_;
            scheduler_(clock_() + tx_latency_ns_, [this, alive, q] {
                if (alive.expired())
                    return;
                // Cleared before the run, so that a kick arriving during it schedules another.
                tx_pending_[q] = false;
                transmit_now(q);
            });
        }
        return;
    }
    transmit_now(q);
}

void TengigBoard::transmit_now(unsigned q) {
    // Checked again because the queue may have been disabled or reset while the timer was pending.
    if (!transmit_enabled(q))
        return;
    sync_ring_faults();
    rings_->transmit(q, [this](TxPacket& packet) { send(packet); });
}

void TengigBoard::transmit_all() {
    for (unsigned q = 0; q < kQueues; ++q)
        transmit_queue(q);
}

// Finishes one packet and sends it out or loops it back. The order matters: tag, trailer and
// padding change the frame, so the FCS that covers them is appended after them. The packet's bytes
// are moved out, so packet.bytes must not be used afterwards.
void TengigBoard::send(TxPacket& packet) {
    std::vector<uint8_t> frame = std::move(packet.bytes);
    const TengigCodec& codec = static_cast<const TengigCodec&>(*codec_);
    const uint32_t d2 = codec.dword(packet.first, 2);
    const uint32_t d3 = codec.dword(packet.first, 3);
    // The legacy tag is the high half of D3, so 0x00050000 tags the frame for VLAN 5.
    if ((d2 & kClassMask) != kAdvancedData && (d2 & kLegacyVlan))
        frame::insert_vlan(frame, static_cast<uint16_t>(d3 >> 16));
    // FCoE: the FC CRC and end-of-frame trailer the context asks for (tengig_board_fcoe.cpp).
    if (packet.context)
        (void)TengigAppendFcoeTrailer(faults_.fcoe, codec.dword(*packet.context, 0), codec.dword(*packet.context, 2),
                                      frame);
    if (regs_.get(kHlreg0) & kPadShort)
        frame::pad(frame);
    // Time sync: an advanced data descriptor asking for a stamp (bit 19) latches one (tengig_board_timer.cpp).
    if ((d2 & kClassMask) == kAdvancedData && (d2 & 0x80000u) != 0)
        (void)stamp_transmitted_frame();
    // The log shows the frame as finished but without its FCS, along with the descriptors it came
    // from.
    if (logging_transmits_)
        tx_log_.push_back({packet.queue, frame, packet.context, packet.first});
    frame::append_fcs(frame);
    statistics_->count_transmitted(frame);
    count_vf_sent(packet.queue, frame.size());
    // Queues below 16 also count their packets in their own register at 0x30.
    if (packet.queue < 16) {
        const uint32_t qptc = tx_queue_register(packet.queue, 0x30);
        regs_.set(qptc, regs_.get(qptc) + 1);
    }
    // A looped frame keeps its FCS and goes through the same checks and filters as one from the
    // wire, before send returns.
    if (mac_loopback() || phy_loopback() || transceiver_loopback()) {
        ++counters_.frames_looped;
        receive_frame(frame);
        return;
    }
    ++counters_.frames_sent;
    wire_.transmit(frame);
}

// ---- receive --------------------------------------------------------------------------------

bool TengigBoard::receive_enabled(unsigned q) const {
    return q < kQueues && (regs_.get(kRxCtrl) & kRxEnable) != 0 && !faults_.queue_enable_stuck &&
           (regs_.get(rx_queue_register(q, kControl)) & kQueueEnable) != 0;
}

// The address filters, then the VLAN filter, then the queue: a matched
// address's pool (by the pool mode), else steering.
bool TengigBoard::classify(const std::vector<uint8_t>& frame, unsigned& queue, Steering& steering) {
    queue = 0;
    // Without a whole 14-byte Ethernet header there is nothing to classify, and the address reads
    // below could run past the end.
    if (frame.size() < 14)
        return false;
    const uint32_t fctrl = regs_.get(kFctrl);
    // Stays -1 for broadcast, multicast and frames let in by promiscuous mode alone; those skip
    // the pool choice and go to steering.
    int matched = -1;
    if (frame::is_broadcast(frame)) {
        if ((fctrl & kBroadcastAccept) == 0)
            return false;
    } else if (frame::is_multicast(frame)) {
        // The hash takes 12 bits of the address's last two bytes, from the
        // offset the filter type (bits 0-1) names.
        static constexpr unsigned kShifts[4] = {4, 3, 2, 0};
        const unsigned shift = kShifts[regs_.get(kMcstCtrl) & 0x3u];
        // With filter type 0 (shift 4), last bytes 0x12 and 0x34 give 0x341: table register 26,
        // bit 1. Type 3 gives 0x412 for the same address.
        const uint32_t vector =
            ((static_cast<uint32_t>(frame[4]) >> shift) | static_cast<uint32_t>(frame[5]) << (8 - shift)) & 0xFFFu;
        const bool hit = (regs_.get(kMcstCtrl) & kMulticastFilter) != 0 &&
                         ((regs_.get(kMta + 4 * (vector >> 5)) >> (vector & 0x1F)) & 1u) != 0;
        if ((fctrl & kMulticastPromiscuous) == 0 && !hit)
            return false;
    } else {
        // The first address byte is the lowest: 00:1B:21:5A:10:F8 gives low 0x5A211B00 and high
        // 0xF810, the layout of the address registers.
        const uint32_t low = static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
                             static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
        const uint32_t high = static_cast<uint32_t>(frame[4]) | static_cast<uint32_t>(frame[5]) << 8;
        const unsigned entries = generation_ == TengigGeneration::First ? 16u : 128u;
        // The lowest matching entry wins, which matters because the entry also decides the pool.
        for (unsigned entry = 0; entry < entries && matched < 0; ++entry) {
            const uint32_t rah = regs_.get(receive_address(entry) + 4);
            // Without the valid bit an empty entry would match an all-zero address. Only the low
            // 16 bits are compared, as the upper ones hold other fields, such as the first
            // generation's pool number.
            if ((rah & kAddressValid) && (rah & 0xFFFFu) == high && regs_.get(receive_address(entry)) == low)
                matched = static_cast<int>(entry);
        }
        if (matched < 0 && (fctrl & kUnicastPromiscuous) == 0)
            return false;
    }
    if (regs_.get(kVlnCtrl) & kVlanFilter) {
        const int tag = frame::vlan_tag(frame);
        // Untagged frames pass the filter. VLAN 100 is looked up in table register 3, bit 4.
        if (tag >= 0) {
            const uint32_t id = static_cast<uint32_t>(tag) & 0xFFFu;
            if (((regs_.get(kVfta + 4 * (id >> 5)) >> (id & 0x1F)) & 1u) == 0)
                return false;
        }
    }
    if (matched >= 0) {
        const unsigned entry = static_cast<unsigned>(matched);
        if (generation_ == TengigGeneration::First) {
            if (regs_.get(kVmdCtlGen1) & 0x1u) {
                // Bits 18-21 of the matched entry's high register give the pool, 0 to 15.
                queue = (regs_.get(receive_address(entry) + 4) >> 18) & 0xFu;
                // DCB: the pool's queue of the frame's traffic class.
                queue = dcb_queue(frame, queue, queue);
                return true;
            }
        } else {
            const uint32_t mode = regs_.get(kMrqc) & 0xFu;
            // The low four bits of the register decide how many queues a pool has; 0 means no
            // pools, and the frame falls through to steering.
            const unsigned per_pool = mode == 0xA ? 4u : (mode == 0x8 || mode == 0xB) ? 2u : 0u;
            if (per_pool != 0) {
                // Each address entry has a 64-bit pool map in two registers; entry 2 uses those at
                // 16 and 20 bytes from the start.
                const uint64_t pools =
                    regs_.get(kMpsar + 8 * entry) | static_cast<uint64_t>(regs_.get(kMpsar + 8 * entry + 4)) << 32;
                unsigned pool = 0;
                // The lowest pool in the map takes the frame: bits 3 and 5 set give pool 3. An
                // empty map ends at 64 and gives queue 0, as does a pool whose queues would start
                // past the last one, such as pool 32 with four queues each.
                while (pool < 64 && ((pools >> pool) & 1u) == 0)
                    ++pool;
                queue = pool < 64 && per_pool * pool < kQueues ? pool_rss_queue(frame, pool, per_pool, steering) : 0u;
                return true;
            }
        }
    }
    steering = steer(frame);
    // A steering result outside the 128 queues falls back to queue 0, so the caller can index by
    // queue.
    queue = steering.queue < kQueues ? steering.queue : 0u;
    // DCB: the traffic class's queue, unless an Ethertype filter matched.
    if (!steering.ethertype_match)
        queue = dcb_queue(frame, 0, queue);
    return true;
}

// Takes a frame with its FCS from the wire or a loopback and carries it to a receive ring. The
// checks run from the whole unit down to the single queue, since the queue is known only once
// classify has accepted the frame. Each way out counts its own reason, so moving a check changes
// which counter a frame with two problems lands in.
void TengigBoard::receive_frame(std::span<const uint8_t> frame_with_fcs) {
    if ((regs_.get(kRxCtrl) & kRxEnable) == 0) {
        ++counters_.frames_dropped;
        return;
    }
    RxCompletion completion;
    const bool good = frame::fcs_valid(frame_with_fcs);
    if (!good) {
        statistics_->add(MacStat::CrcErrors);
        // With bad frames stored, the frame goes on through the size check and filters like any
        // other and carries the error bit in its descriptor.
        if ((regs_.get(kFctrl) & kStoreBad) == 0) {
            ++counters_.frames_dropped;
            return;
        }
        completion.errors |= kRxCrcError;
    }
    // The limit includes the FCS, and 0 means none. A register of 0x05EE0000 lets 1518 bytes pass
    // and refuses 1519.
    const uint32_t largest = regs_.get(kMaxFrs) >> 16;
    if (largest != 0 && frame_with_fcs.size() > largest) {
        statistics_->add(MacStat::Oversize);
        ++counters_.frames_oversize;
        ++counters_.frames_dropped;
        return;
    }
    // The FCS is stripped.
    std::vector<uint8_t> bytes(frame_with_fcs.begin(),
                               frame_with_fcs.end() - std::min<size_t>(frame::kFcsBytes, frame_with_fcs.size()));
    unsigned queue = 0;
    Steering steering;
    if (!classify(bytes, queue, steering)) {
        // A filtered frame is not counted as dropped.
        ++counters_.frames_filtered;
        return;
    }
    // A packet buffer of size 0 takes no frame.
    if ((regs_.get(kRxPbSize) & 0xFFC00u) == 0 || !receive_enabled(queue)) {
        statistics_->add(MacStat::Missed);
        ++counters_.frames_dropped;
        return;
    }
    const int tag = frame::vlan_tag(bytes);
    // Stripping has to wait until classify is done, because the VLAN filter reads the tag from the
    // frame. The tag is kept for the descriptor first.
    if (tag >= 0 && (regs_.get(rx_queue_register(queue, kControl)) & kVlanStrip)) {
        completion.status |= kRxVlanPacket;
        completion.vlan = static_cast<uint32_t>(tag);
        frame::strip_vlan(bytes);
    }
    completion.rss_type = steering.rss_type;
    completion.hash = steering.hash;
    // The header checks (tengig_board_diag.cpp).
    TengigReceiveChecks(generation_, regs_.get(kTengigFilterControl2), bytes, completion);
    // Fault: NFS typing marks every frame while it is on.
    if (faults_.diag.nfs_types_every_frame && (regs_.get(kTengigFilterControl2) & 0x300u) == 0x200u)
        completion.packet_type |= 0x80;
    (void)stamp_received_frame(bytes);
    // The low six bits give the buffer size in units of 1024 bytes: 4 means 4096, and 0 falls back
    // to 2048.
    uint32_t buffer = (regs_.get(srrctl(queue)) & 0x3Fu) * 1024u;
    if (buffer == 0)
        buffer = 2048;
    sync_ring_faults();
    // Any result other than delivery counts as both missed and out of buffers.
    if (rings_->receive(queue, bytes, buffer, completion) != RingEngine::RxResult::Delivered) {
        statistics_->add(MacStat::Missed);
        statistics_->add(MacStat::NoBuffers);
        ++counters_.frames_no_descriptor;
        ++counters_.frames_dropped;
        return;
    }
    ++counters_.frames_received;
    ++counters_.frames_received_on_queue[queue];
    // The size passed on is that of the frame as it arrived, with its FCS and any tag, although
    // bytes may be shorter by now.
    count_vf_received(queue, bytes, frame_with_fcs.size());
    if (queue < 16) {
        const uint32_t qprc = rx_queue_register(queue, 0x30);
        regs_.set(qprc, regs_.get(qprc) + 1);
    }
    // A stored bad frame adds to the total alone here; its CRC error was counted when the FCS
    // failed.
    if (good)
        statistics_->count_received(frame_with_fcs);
    else
        statistics_->add(MacStat::TotalReceived);
}

} // namespace sim
