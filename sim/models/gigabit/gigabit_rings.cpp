// The gigabit board's data path: its queues on the shared ring engine, the
// descriptor families as the board reads and writes them, the frame path
// out (FCS, padding, VLAN tag and checksum insertion) and in (FCS and tag
// stripping, checksum status), the loopbacks and the wire, the receive
// filter with pool classification, the statistics counters, the packet
// buffer's window and line access, and the descriptor caches.
#include <algorithm>

#include "gigabit_blocks.h"
#include "gigabit_board.h"
#include "gigabit_sriov.h"
#include "models/wire/frame.h"

namespace sim {

namespace {

// Transmit descriptor classes by D2 & 0x20F00000.
constexpr uint32_t kClassMask = 0x20F00000;
// Bit 29 marks the extended and advanced families and bits 23:20 the type: 0 and 2 are contexts, 1
// and 3 data. A descriptor that matches none of the four takes the legacy path in send().
constexpr uint32_t kExtendedContext = 0x20000000;
constexpr uint32_t kAdvancedContext = 0x20200000;
constexpr uint32_t kExtendedData = 0x20100000;
constexpr uint32_t kAdvancedData = 0x20300000;

// D2 command bits.
constexpr uint32_t kEndOfPacket = 1u << 24;
// Read from the packet's last descriptor in emit(), while the other D2 options are read from its
// first.
constexpr uint32_t kInsertFcs = 1u << 25;
constexpr uint32_t kReportStatus = 1u << 27;
constexpr uint32_t kLegacyVlan = 1u << 30;
// The two families keep segmentation at different bits (26 here, 31 for advanced), so send()
// settles the family before it tests an option.
constexpr uint32_t kExtendedSegmentation = 1u << 26;
constexpr uint32_t kExtendedMacSecurity = 1u << 28;
constexpr uint32_t kAdvancedSegmentation = 1u << 31;
constexpr uint32_t kAdvancedMacSecurity = 1u << 18;
constexpr uint32_t kAdvancedTimeStamp = 1u << 19;
// D3 option bits of the extended and advanced data descriptors.
constexpr uint32_t kInsertIpChecksum = 1u << 8;
constexpr uint32_t kInsertL4Checksum = 1u << 9;
constexpr uint32_t kAdvancedIpsec = 1u << 10;
constexpr uint32_t kExtendedTimeStamp = 1u << 4;

// Receive status and error bits (the error byte is D3 15:8 in the legacy
// family, D2 31:24 in the others).
constexpr uint32_t kRxDone = 0x1, kRxVlanPacket = 0x8, kRxL4Checked = 0x20;
constexpr uint32_t kRxIpChecked = 0x40;
constexpr uint32_t kRxCrcError = 0x1, kRxL4Error = 0x20, kRxIpError = 0x40;

// RXCSUM enables.
constexpr uint32_t kRxCsumIp = 1u << 8, kRxCsumL4 = 1u << 9;

// MRQC: classification to pools by receive address.
constexpr uint32_t kMrqcMode = 0x7, kMrqcPools = 0x3;

// Ties each counter to its register; the octet counts take a pair of registers. mac_reset() zeroes
// 0x140 bytes from kStatistics, so a row added outside that range would not be zeroed there.
constexpr MacStatRegister kStatisticsMap[] = {
    {MacStat::CrcErrors, 0x4000},
    {MacStat::AlignmentErrors, 0x4004},
    {MacStat::SymbolErrors, 0x4008},
    {MacStat::ReceiveErrors, 0x400C},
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
    {MacStat::Undersize, 0x40A4},
    {MacStat::Oversize, 0x40AC},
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

// The ring engine's view of the board's descriptor layouts. It keeps no state of its own and asks
// the data path for a queue's receive format, so it must not outlive that data path.
class GigabitCodec : public DescriptorCodec {
  public:
    explicit GigabitCodec(const GigabitBoard::DataPath& path) : path_(path) {}

    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = descriptor_dword(d, 2);
        TxDescriptorView view;
        const uint32_t kind = d2 & kClassMask;
        view.context = kind == kExtendedContext || kind == kAdvancedContext;
        view.report_status = (d2 & kReportStatus) != 0;
        // A context carries offload parameters where data descriptors have their buffer address,
        // so buffer, length and end-of-packet keep their defaults. The report-status bit is
        // already taken, and so holds for contexts too.
        if (view.context)
            return view;
        view.buffer = descriptor_qword(d, 0);
        view.length = d2 & 0xFFFF;
        view.end_of_packet = (d2 & kEndOfPacket) != 0;
        return view;
    }

    // The done bit alone: D3 bit 0.
    void complete_tx(unsigned, RingDescriptor& d) const override {
        // kRxDone serves here for its value, 1, as the transmit done bit has the same position.
        // The OR keeps the rest of D3.
        set_descriptor_dword(d, 3, descriptor_dword(d, 3) | kRxDone);
    }

    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return descriptor_qword(d, 0); }

    void complete_rx(unsigned q, RingDescriptor& d, const RxCompletion& c) const override {
        // The format is looked up at each completion, so a change of the queue's SRRCTL shows from
        // the next frame written back.
        store_rx_write_back(d, path_.rx_format(q) == GigabitBoard::RxFormat::Legacy ? LegacyRxWriteBack(c)
                                                                                    : AdvancedRxWriteBack(c));
    }

  private:
    const GigabitBoard::DataPath& path_;
};

} // namespace

// rings_ and codec_ are made in build(), not here. The enable checks, mac_reset() and the register
// hooks dereference rings_, so build() has to run before any of them.
GigabitBoard::DataPath::DataPath(GigabitBoard& board) : board_(board), statistics_(board.regs_, kStatisticsMap) {}

void GigabitBoard::DataPath::build() {
    // A buffer the board was already given stays, which is how functions share one; otherwise the
    // board gets its own.
    if (!board_.packet_buffer_)
        board_.packet_buffer_ = std::make_shared<GigabitPacketBuffer>();
    RingMap map;
    // A configuration asking for more than kMaxQueues is cut to that number, and queues past the
    // result have registers but no ring.
    const unsigned queues = std::min(board_.config_.queues, kMaxQueues);
    for (unsigned q = 0; q < queues; ++q) {
        map.receive.push_back(RingRegisters{gigabit_rx_queue(q, kBaseLow), gigabit_rx_queue(q, kBaseHigh),
                                            gigabit_rx_queue(q, kLength), gigabit_rx_queue(q, kHead),
                                            gigabit_rx_queue(q, kTail)});
        // Transmit rings name two registers more than receive rings: the address for the head
        // write-back.
        map.transmit.push_back(RingRegisters{gigabit_tx_queue(q, kBaseLow), gigabit_tx_queue(q, kBaseHigh),
                                             gigabit_tx_queue(q, kLength), gigabit_tx_queue(q, kHead),
                                             gigabit_tx_queue(q, kTail), gigabit_tx_queue(q, kHeadWritebackLow),
                                             gigabit_tx_queue(q, kHeadWritebackHigh)});
    }
    // The codec comes first because the engine is constructed over it.
    codec_ = std::make_unique<GigabitCodec>(*this);
    rings_ = std::make_unique<RingEngine>(board_.regs_, board_.dma_, std::move(map), *codec_);
    board_.wire_.set_receiver([this](std::span<const uint8_t> frame) { receive_frame(frame); });
}

// ---- link ---------------------------------------------------------------------------------------

void GigabitBoard::DataPath::add_link_phy(uint32_t address, std::shared_ptr<MdioPhy> phy) {
    link_phy_ = phy;
    // The hooks are stored in the PHY itself, so they capture a raw pointer: a captured shared_ptr
    // would make the PHY keep itself alive.
    MdioPhy* raw = phy.get();
    phy->on_read([this, raw](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
        // Only the status register is computed at the read, so its link bits follow the wire and
        // the loopback bit without anyone updating them.
        if (reg != 1)
            return value;
        // Bit 14 of the control register is the PHY's loopback. A looped PHY reports link even
        // with nothing on the wire.
        const bool looped = (raw->get(0, 0) & 0x4000u) != 0;
        const uint16_t link_bits = 0x0004 | 0x0020; // link, autonegotiation complete
        return (board_.wire_.link() || looped) ? static_cast<uint16_t>(value | link_bits)
                                               : static_cast<uint16_t>(value & ~link_bits);
    });
    // Reset (15) and restart autonegotiation (9) clear themselves.
    phy->on_write([this, raw](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
        // The advertisement register: its reset value after a soft reset,
        // and a fault that keeps it from taking writes.
        if (reg == 0 && (value & 0x8000u) != 0)
            raw->set(0, 4, kPhyAdvertisementReset);
        // Returning the present value makes the write a no-op. The soft reset above stores its
        // value directly, so the fault does not hold that back.
        if (reg == 4 && board_.faults_.phy_advertisement_stuck)
            return raw->get(0, 4);
        // For example, a write of 0x9340 to the control register is kept as 0x1140.
        return reg == 0 ? static_cast<uint16_t>(value & ~0x8200u) : value;
    });
    phy->set(0, 4, kPhyAdvertisementReset);
    board_.mdio_.attach(address, std::move(phy));
}

// PHY loopback counts as link, in agreement with what the PHY's own status register reports.
bool GigabitBoard::DataPath::link_up() const {
    if (link_phy_ && (link_phy_->get(0, 0) & 0x4000u) != 0)
        return true;
    return board_.wire_.link();
}

// The link bits a test preset (set_status_bits) stay; a board with its
// link PHY adds what the forcing bits and the link say.
uint32_t GigabitBoard::DataPath::status_value(uint32_t stored) const {
    // Without a link PHY there is nothing to derive, and the register reads exactly as stored.
    if (!link_phy_)
        return stored;
    const uint32_t ctrl = board_.regs_.get(kCtrl);
    const bool link = link_up();
    uint32_t value = stored;
    if (link || (ctrl & kCtrlSetLinkUp))
        value |= kStatusLinkUp;
    uint32_t speed = 0;
    if (ctrl & kCtrlForceSpeed) {
        // A forced speed wins over the link and applies without one. CTRL 0x200 gives 2, that is
        // 1000 Mb/s.
        speed = (ctrl & kCtrlSpeed) >> 8;
    } else if (link) {
        speed = 2; // 1000 Mb/s, or what a PHY in loopback is set to
        if (link_phy_ && (link_phy_->get(0, 0) & 0x4000u) != 0) {
            const uint16_t control = link_phy_->get(0, 0);
            // Bit 6 is tested first and means 1000 Mb/s, bit 13 alone 100, neither 10: control
            // 0x4140 gives 2, 0x6100 gives 1 and 0x4100 gives 0.
            speed = (control & 0x0040u) ? 2u : (control & 0x2000u) ? 1u : 0u;
        }
    }
    // The speed lands in bits 7:6, so 2 adds 0x80. The Qav scheduler takes its line rate from this
    // field.
    value |= (speed & 0x3u) << 6;
    // When duplex is forced, CTRL alone decides; otherwise any link counts as full duplex.
    if ((ctrl & kCtrlForceDuplex) ? (ctrl & kCtrlFullDuplex) != 0 : link)
        value |= kStatusFullDuplex;
    return value;
}

uint32_t GigabitBoard::DataPath::status_register() const { return status_value(board_.regs_.get(kStatus)); }

// Tells where transmitted frames turn back. When several loopbacks are set, the one nearest the
// MAC is named; emit() and send_from_pool() only ask whether there is one.
GigabitBoard::Loopback GigabitBoard::DataPath::loopback() const {
    const uint32_t mode = board_.regs_.get(kRctl) & kRctlLoopback;
    if (mode == kRctlMacLoopback)
        return Loopback::Mac;
    if (mode == kRctlLoopback || board_.regs_.get(kSerdesControl) == 0x410)
        return Loopback::Transceiver;
    if (link_phy_ && (link_phy_->get(0, 0) & 0x4000u) != 0)
        return Loopback::Phy;
    return Loopback::None;
}

// ---- queues -------------------------------------------------------------------------------------

bool GigabitBoard::DataPath::transmit_enabled(unsigned q) const {
    // The range test comes first so that a queue without a ring is refused before its control
    // register is looked at. Then the transmitter's own enable must be on, and the queue's too,
    // except for queue 0 on boards configured to have it on from the start.
    return q < rings_->map().transmit.size() && (board_.regs_.get(kTctl) & kTctlEnable) != 0 &&
           ((q == 0 && board_.config_.queue_zero_on_units) ||
            (board_.regs_.get(gigabit_tx_queue(q, kQueueControl)) & kQueueEnable) != 0);
}

bool GigabitBoard::DataPath::receive_enabled(unsigned q) const {
    return q < rings_->map().receive.size() && (board_.regs_.get(kRctl) & kRctlEnable) != 0 &&
           ((q == 0 && board_.config_.queue_zero_on_units) ||
            (board_.regs_.get(gigabit_rx_queue(q, kQueueControl)) & kQueueEnable) != 0);
}

GigabitBoard::RxFormat GigabitBoard::DataPath::rx_format(unsigned q) const {
    // SRRCTL bits 27:25 select the format: 1 (0x02000000) is advanced, and every other value is
    // treated as legacy.
    return ((board_.regs_.get(gigabit_rx_queue(q, kSrrctl)) >> 25) & 0x7u) == 1 ? RxFormat::Advanced : RxFormat::Legacy;
}

uint32_t GigabitBoard::DataPath::rx_buffer_size(unsigned q) const {
    // SRRCTL bits 6:0 give the size in KiB, so 2 means 2048 bytes. Zero leaves the choice to RCTL,
    // which applies to all queues.
    const uint32_t kb = board_.regs_.get(gigabit_rx_queue(q, kSrrctl)) & 0x7Fu;
    if (kb != 0)
        return kb * 1024;
    const uint32_t rctl = board_.regs_.get(kRctl);
    static constexpr uint32_t kSizes[2][4] = {{2048, 1024, 512, 256}, {2048, 16384, 8192, 4096}};
    // The row is the size extension and the column RCTL bits 17:16. Code 1 gives 1024 bytes, or
    // 16384 with the extension, which multiplies the sizes by 16 except for code 0.
    return kSizes[(rctl & kRctlSizeExtension) ? 1 : 0][(rctl & kRctlBufferSize) >> 16];
}

// Puts the data path's registers back to their reset values, clears the statistics and then resets
// the ring engine. The PHY is left alone; phy_reset() deals with it.
void GigabitBoard::DataPath::mac_reset() {
    ++board_.counters_.mac_resets;
    for (uint32_t reg : {kRctl, kTctl, kSerdesControl})
        board_.regs_.set(reg, board_.regs_.reset_value(reg));
    // Runs over kMaxQueues rather than the configured count, so the registers of queues without a
    // ring are reset as well.
    for (unsigned q = 0; q < kMaxQueues; ++q) {
        for (uint32_t reg : {kBaseLow, kBaseHigh, kLength, kSrrctl, kHead, kTail, kQueueControl}) {
            board_.regs_.set(gigabit_rx_queue(q, reg), board_.regs_.reset_value(gigabit_rx_queue(q, reg)));
            board_.regs_.set(gigabit_tx_queue(q, reg), board_.regs_.reset_value(gigabit_tx_queue(q, reg)));
        }
        // Cleared apart from the loop above because only transmit queues have a head write-back
        // address.
        board_.regs_.set(gigabit_tx_queue(q, kHeadWritebackLow), 0);
        board_.regs_.set(gigabit_tx_queue(q, kHeadWritebackHigh), 0);
    }
    for (uint32_t reg = kStatistics; reg < kStatistics + 0x140; reg += 4)
        board_.regs_.set(reg, 0);
    rings_->reset();
}

// The PHY's hardware reset: its control register back to autonegotiation
// at full duplex (the loopback bit gone).
void GigabitBoard::DataPath::phy_reset() {
    ++board_.counters_.phy_resets;
    if (link_phy_) {
        link_phy_->set(0, 0, 0x1140);
        link_phy_->set(0, 4, kPhyAdvertisementReset);
    }
}

// Sends all that waits in a queue at once; the Qav scheduler replaces this while its mode is on,
// but hands back queues beyond its own. On a disabled queue it does nothing, and the descriptors
// stay in the ring for a later call.
void GigabitBoard::DataPath::transmit_queue(unsigned q) {
    if (!transmit_enabled(q))
        return;
    rings_->transmit(q, [this](TxPacket& packet) { send(packet); });
}

// ---- the frame path out -------------------------------------------------------------------------

void GigabitBoard::DataPath::send(TxPacket& packet) {
    // This empties packet.bytes, so a caller that needs the frame's size must read it before the
    // call, as the Qav scheduler does.
    std::vector<uint8_t> frame = std::move(packet.bytes);
    const uint32_t d2 = descriptor_dword(packet.first, 2);
    const uint32_t d3 = descriptor_dword(packet.first, 3);
    const uint32_t kind = d2 & kClassMask;
    if (kind == kExtendedData || kind == kAdvancedData) {
        const bool advanced = kind == kAdvancedData;
        // Asking for an offload is counted once per packet, however many segments it makes. Of
        // these requests, only segmentation changes how the packet is handled in this function.
        const bool hook =
            advanced ? (d2 & (kAdvancedSegmentation | kAdvancedMacSecurity | kAdvancedTimeStamp)) != 0 ||
                           (d3 & kAdvancedIpsec) != 0
                     : (d2 & (kExtendedSegmentation | kExtendedMacSecurity)) != 0 || (d3 & kExtendedTimeStamp) != 0;
        if (hook)
            ++board_.counters_.offload_hooks;
        // TCP segmentation (gigabit_tso.cpp): each segment goes out on its own.
        const bool segmenting = advanced ? (d2 & kAdvancedSegmentation) != 0 : (d2 & kExtendedSegmentation) != 0;
        // Segmentation needs the context that came before the data; without one the packet goes on
        // below as a single frame.
        if (segmenting && packet.context) {
            // The upper half of the context's D3 is the segment size: 0x05B40000 asks for 1460
            // bytes. Each segment passes through emit() by itself, so padding, FCS and statistics
            // apply per segment.
            for (std::vector<uint8_t>& s : segment(frame, descriptor_dword(*packet.context, 3) >> 16))
                emit(std::move(s), packet);
            return;
        }
        // The results are dropped on purpose: whatever the helpers report, the frame still goes
        // out.
        if (d3 & kInsertIpChecksum)
            (void)frame::insert_ipv4_checksum(frame);
        if (d3 & kInsertL4Checksum)
            (void)frame::insert_l4_checksum(frame);
    } else if ((d2 & kLegacyVlan) && (board_.regs_.get(kCtrl) & kCtrlVlanMode)) {
        // Needs both the descriptor's bit and VLAN mode in CTRL. The tag is D3 bits 31:16, and it
        // must be in place before emit() adds the FCS, which covers it.
        frame::insert_vlan(frame, static_cast<uint16_t>(d3 >> 16));
    }
    emit(std::move(frame), packet);
}

void GigabitBoard::DataPath::emit(std::vector<uint8_t> frame, const TxPacket& packet) {
    // Padding comes before the FCS, which has to cover the padding and stay the frame's last four
    // bytes.
    if (board_.regs_.get(kTctl) & kTctlPadShort)
        frame::pad(frame);
    const bool fcs_appended = (descriptor_dword(packet.last, 2) & kInsertFcs) != 0;
    if (fcs_appended)
        frame::append_fcs(frame);
    // A circuit breaker's blocking filter keeps the frame in.
    if (board_.features_.breaker_blocks_transmit(frame)) {
        ++board_.counters_.frames_filtered;
        return;
    }
    // Stamp and statistics come after the blocking filter, so a blocked frame leaves no trace in
    // them, and before the loopback test, so a looped frame counts as transmitted.
    board_.features_.latch_transmit_stamp(packet.first);
    statistics_.counters().count_transmitted(frame);
    if (loopback() != Loopback::None) {
        // The receive path runs right here, inside the ring engine's transmit callback: a looped
        // frame has been delivered or dropped before the transmit call returns.
        ++board_.counters_.frames_looped;
        // A frame check sequence this MAC just appended is good: it is not
        // computed a second time.
        receive(frame, fcs_appended || frame::fcs_valid(frame));
        return;
    }
    ++board_.counters_.frames_sent;
    board_.wire_.transmit(frame);
}

// ---- the frame path in --------------------------------------------------------------------------

bool GigabitBoard::DataPath::accept(std::span<const uint8_t> frame, unsigned& queue, int* entry) const {
    // Queue 0 is the default for all that no pool claims. The caller's entry is written only once
    // the address and VLAN filters have passed.
    queue = 0;
    // 14 bytes is an Ethernet header. The test also keeps the address bytes read below inside the
    // frame.
    if (frame.size() < 14)
        return false;
    const uint32_t rctl = board_.regs_.get(kRctl);
    // Stays -1 for broadcast, multicast and promiscuous frames, which match no receive address.
    int matched = -1;
    if (frame::is_broadcast(frame)) {
        if ((rctl & kRctlBroadcast) == 0)
            return false;
    } else if (frame::is_multicast(frame)) {
        // RCTL picks which 12 bits of the address's last two bytes form the hash; the table holds
        // how far the last byte is shifted up.
        const unsigned shift = (rctl & kRctlMulticastOffset) >> 12;
        static constexpr unsigned kShifts[4] = {4, 5, 6, 8};
        const uint32_t low = kShifts[shift] <= 8 ? static_cast<uint32_t>(frame[4]) >> (8 - kShifts[shift]) : 0;
        // With shift 4, address 01:00:5E:00:00:FB gives 0xFB0, which is bit 16 of table dword 125.
        // With shift 8 it gives 0xB00.
        const uint32_t hash = (low | static_cast<uint32_t>(frame[5]) << kShifts[shift]) & 0xFFFu;
        const bool hit = (board_.regs_.get(kMta + 4 * (hash >> 5)) >> (hash & 0x1F)) & 1u;
        if ((rctl & kRctlMulticastPromiscuous) == 0 && !hit)
            return false;
    } else {
        // Packs the address as the receive address registers hold it, first byte lowest:
        // 02:11:22:33:44:55 becomes low 0x33221102 and high 0x5544.
        const uint32_t low = static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
                             static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
        const uint32_t high = static_cast<uint32_t>(frame[4]) | static_cast<uint32_t>(frame[5]) << 8;
        for (unsigned entry = 0; entry < kReceiveAddresses && matched < 0; ++entry) {
            // Bit 31 marks the entry valid and bits 15:0 are the address's last two bytes; the
            // pool bits between them must stay out of the comparison. The lowest matching entry
            // wins.
            const uint32_t rah = board_.regs_.get(gigabit_receive_address(entry) + 4);
            if ((rah & 0x80000000u) && (rah & 0xFFFFu) == high &&
                board_.regs_.get(gigabit_receive_address(entry)) == low)
                matched = static_cast<int>(entry);
        }
        if (matched < 0 && (rctl & kRctlUnicastPromiscuous) == 0)
            return false;
    }
    if (rctl & kRctlVlanFilter) {
        const int tag = frame::vlan_tag(frame);
        // Untagged frames pass the VLAN filter; only a tag is looked up.
        if (tag >= 0) {
            const uint32_t id = static_cast<uint32_t>(tag) & 0xFFFu;
            // VLAN 100 is bit 4 of dword 3 in the filter table.
            if (((board_.regs_.get(kVfta + 4 * (id >> 5)) >> (id & 0x1F)) & 1u) == 0)
                return false;
        }
    }
    if (entry != nullptr)
        *entry = matched;
    // Only a frame that matched a receive address can go to a pool; broadcast, multicast and
    // promiscuous frames stay on queue 0.
    if (matched >= 0 && (board_.regs_.get(kMrqc) & kMrqcMode) == kMrqcPools) {
        const uint32_t pool =
            (board_.regs_.get(gigabit_receive_address(static_cast<unsigned>(matched)) + 4) >> 18) & 0xFFu;
        unsigned target = 0;
        if (gigabit_generation(board_.config_.generation).pool_numbers) {
            // On these generations bits 25:18 of the high address register are the pool's number;
            // on the others they are a bitmap.
            target = pool;
        } else {
            // The lowest set bit names the pool, so 0x0C gives 2. An empty bitmap ends at 8 and
            // falls back to queue 0.
            while (target < 8 && ((pool >> target) & 1u) == 0)
                ++target;
            if (target == 8)
                target = 0;
        }
        // A pool beyond the board's rings leaves the frame on queue 0.
        if (target < rings_->map().receive.size())
            queue = target;
    }
    return true;
}

// Sends a finished frame as it is, with no padding, FCS, blocking filter or transmit statistics.
// The frame must already end in its FCS, because in loopback receive_frame() checks it and would
// count a CRC error.
void GigabitBoard::DataPath::send_from_pool(std::vector<uint8_t> frame) {
    if (loopback() != Loopback::None) {
        ++board_.counters_.frames_looped;
        receive_frame(frame);
        return;
    }
    ++board_.counters_.frames_sent;
    board_.wire_.transmit(frame);
}

// Entry for frames from the wire, whose FCS has to be computed; emit() calls receive() directly
// when it already knows the answer.
void GigabitBoard::DataPath::receive_frame(std::span<const uint8_t> frame) { receive(frame, frame::fcs_valid(frame)); }

void GigabitBoard::DataPath::receive(std::span<const uint8_t> frame, bool good) {
    // Comes before the enable test, so wake-up frames are noticed even while the receiver is off.
    board_.features_.note_wake_up(frame);
    const uint32_t rctl = board_.regs_.get(kRctl);
    if ((rctl & kRctlEnable) == 0) {
        ++board_.counters_.frames_dropped;
        return;
    }
    RxCompletion completion;
    if (!good) {
        statistics_.counters().add(MacStat::CrcErrors);
        // With bad frames stored, the frame goes on with its error bit set and skips the two
        // length tests, which belong to good frames.
        if ((rctl & kRctlStoreBad) == 0) {
            ++board_.counters_.frames_dropped;
            return;
        }
        completion.errors |= kRxCrcError;
    } else if (frame.size() < 64) {
        // The length includes the FCS, so a good frame of 63 bytes ends here.
        statistics_.counters().add(MacStat::Undersize);
        ++board_.counters_.frames_dropped;
        return;
    } else if (frame.size() > 1522 && (rctl & kRctlLongPackets) == 0) {
        // 1522 bytes is the largest tagged frame and still passes; 1523 needs long packets
        // enabled.
        statistics_.counters().add(MacStat::Oversize);
        ++board_.counters_.frames_dropped;
        return;
    }
    unsigned queue = 0;
    int entry = -1;
    if (!accept(frame, queue, &entry)) {
        ++board_.counters_.frames_filtered;
        return;
    }
    // Latched only after the filter, so a frame meant for someone else does not take the stamp.
    board_.features_.latch_receive_stamp(frame);
    // A pool that belongs to a receiving virtual function takes the frame.
    if (board_.sriov_.model() && board_.sriov_.model()->deliver(frame, entry)) {
        ++board_.counters_.frames_received;
        return;
    }
    // The enable check, the refusal test and the buffer size below all go by the queue as steering
    // leaves it, so this must stay ahead of them.
    board_.features_.steer(frame, queue, completion);
    if (!receive_enabled(queue)) {
        // A disabled queue counts as missed but not as out of buffers, unlike a full ring in
        // missed().
        statistics_.counters().add(MacStat::Missed);
        ++board_.counters_.frames_dropped;
        return;
    }
    // With the circuit breaker's block on, only a passing filter lets the
    // frame through to the host.
    if (!board_.features_.breaker_passes_receive(frame)) {
        // The MAC did receive the frame, so its statistics count it although the host never sees
        // it.
        statistics_.counters().count_received(frame);
        ++board_.counters_.frames_filtered;
        return;
    }
    // A ring with no descriptor free takes no frame: it is not built (a
    // test that never takes its frames back loops every further one here).
    if (rings_->receive_refusal(queue)) {
        missed();
        return;
    }
    // A copy, because the FCS and tag are cut off below while the statistics at the end still need
    // the whole frame.
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    if (rctl & kRctlStripCrc)
        bytes.resize(bytes.size() >= frame::kFcsBytes ? bytes.size() - frame::kFcsBytes : 0);
    const uint32_t rxcsum = board_.regs_.get(kRxCsum);
    if (rxcsum & (kRxCsumIp | kRxCsumL4)) {
        // Runs after the FCS strip and before the tag is taken out, so the check sees a tagged
        // frame with its tag.
        const frame::ChecksumCheck check = frame::check_checksums(bytes);
        if ((rxcsum & kRxCsumIp) && check.ipv4_present) {
            // The status bit says the checksum was looked at and the error bit that it was wrong;
            // with neither set, the host has to check for itself.
            completion.status |= kRxIpChecked;
            if (!check.ipv4_good)
                completion.errors |= kRxIpError;
        }
        if ((rxcsum & kRxCsumL4) && check.l4_present) {
            completion.status |= kRxL4Checked;
            if (!check.l4_good)
                completion.errors |= kRxL4Error;
        }
        // SCTP frames: their CRC32c.
        if (rxcsum & kRxCsumL4)
            check_sctp(bytes, completion);
    }
    if (board_.regs_.get(kCtrl) & kCtrlVlanMode) {
        const int tag = frame::vlan_tag(bytes);
        if (tag >= 0) {
            completion.status |= kRxVlanPacket;
            // The tag leaves the frame but reaches the host through the completion.
            completion.vlan = static_cast<uint32_t>(tag);
            frame::strip_vlan(bytes);
        }
    }
    const RingEngine::RxResult result = rings_->receive(queue, bytes, rx_buffer_size(queue), completion);
    // The refusal test above catches a ring with no free descriptor; any other failure to deliver
    // ends up here and counts the same.
    if (result != RingEngine::RxResult::Delivered) {
        missed();
        return;
    }
    ++board_.counters_.frames_received;
    // A bad frame that was stored adds only to the total, its CRC error having been counted above;
    // good frames update the full set.
    if (good)
        statistics_.counters().count_received(frame);
    else
        statistics_.counters().add(MacStat::TotalReceived);
}

// A frame the receive ring had no room for.
void GigabitBoard::DataPath::missed() {
    statistics_.counters().add(MacStat::Missed);
    statistics_.counters().add(MacStat::NoBuffers);
    ++board_.counters_.frames_dropped;
}

// ---- register side effects of the data path -------------------------------------------------------

// PBA holds the receive share; the transmit share is the rest of the buffer.
uint32_t GigabitBoard::DataPath::pba_value(uint32_t written) const {
    const uint32_t rx = written & 0x3FFu;
    // With a 64 KB buffer, writing 0x30 leaves 16 for transmit and reads back as 0x00100030. A
    // receive share as large as the buffer or larger gives 0 instead of wrapping below zero.
    const uint32_t tx = board_.config_.packet_buffer_kb > rx ? board_.config_.packet_buffer_kb - rx : 0u;
    return (written & 0xFFFFu) | tx << 16;
}

// ---- the queue registers ----------------------------------------------------------------------------

// Queues 0-3 in the first bank, 4 and up in the second; the ring engine
// knows which of them the board's queues use.
const RegisterSpec GigabitBoard::Queues::kRows[6] = {
    hook("TDT", 0x3818, nullptr, write_hook<&Queues::write_tail>(), 4, 0x100),
    hook("TDT", 0xE118, nullptr, write_hook<&Queues::write_tail>(), 12, 0x40),
    hook("RDBAL", 0x2800, nullptr, write_hook<&Queues::write_base>(), 4, 0x100),
    hook("RDBAL", 0xC100, nullptr, write_hook<&Queues::write_base>(), 12, 0x40),
    hook("TDBAL", 0x3800, nullptr, write_hook<&Queues::write_base>(), 4, 0x100),
    hook("TDBAL", 0xE100, nullptr, write_hook<&Queues::write_base>(), 12, 0x40),
};

std::span<const RegisterSpec> GigabitBoard::Queues::rows() const { return kRows; }

// A tail outside the board's rings is ignored. The scheduler needs the old tail because frames
// already due must leave before the new ones count.
void GigabitBoard::Queues::write_tail(uint32_t offset, uint32_t before, uint32_t) {
    const auto q = board_.data_path_.rings_->transmit_tail(offset);
    if (!q)
        return;
    // In QAV mode the scheduler sends the frames on its clock.
    if (board_.qav_.active())
        board_.qav_.post(*q, before);
    else
        board_.data_path_.transmit_queue(*q);
}

// Only the low half of a base address restarts its ring; a write to the high half alone does not.
void GigabitBoard::Queues::write_base(uint32_t offset, uint32_t, uint32_t) {
    if (const auto ring = board_.data_path_.rings_->ring_base(offset))
        board_.data_path_.rings_->restart(ring->first, ring->second);
}

// ---- the packet buffer and the descriptor caches -----------------------------------------------------

const RegisterSpec GigabitBoard::PacketBuffer::kRows[2] = {
    hook("PBA", kPba, nullptr, write_hook<&PacketBuffer::write_pba>()),
    hook("PBACL", kFifoAccess, nullptr, write_hook<&PacketBuffer::write_line>()),
};

std::span<const RegisterSpec> GigabitBoard::PacketBuffer::rows() const { return kRows; }

void GigabitBoard::PacketBuffer::write_pba(uint32_t, uint32_t, uint32_t value) {
    // Replaces the written value, so that reads show the transmit share worked out from it.
    board_.regs_.set(kPba, board_.data_path_.pba_value(value));
}

void GigabitBoard::PacketBuffer::write_line(uint32_t, uint32_t, uint32_t value) {
    ModelRegisterFile& regs = board_.regs_;
    GigabitPacketBuffer& buffer = *board_.packet_buffer_;
    // Dropping bits 3:0 aligns to the 16-byte line. A write of 0x40080120 loads bytes 0x120 to
    // 0x12F of region 1 into the data registers.
    const uint32_t line = value & 0x3FFF0u;
    const unsigned region = (value >> 19) & 0x3u;
    // With both command bits set the load goes first, so the store writes back the line just
    // loaded and what the data registers held is lost.
    if (value & kFifoLoad) {
        buffer.count_load();
        for (uint32_t i = 0; i < 4; ++i)
            regs.set(kFifoData + 4 * i, buffer.read32(region, line + 4 * i));
    }
    if (value & kFifoStore) {
        buffer.count_store();
        for (uint32_t i = 0; i < 4; ++i)
            buffer.write32(region, line + 4 * i, regs.get(kFifoData + 4 * i));
    }
}

// The byte of the buffer a window offset reaches: the paged generation
// reaches 4 KB at a time through the page register.
uint32_t GigabitBoard::PacketBuffer::byte(uint32_t offset) const {
    // Page 3 with offset 0x010 reaches byte 0x3010. Offsets past the first 4 KB repeat the same
    // page, and pages past the region's end wrap inside the buffer.
    if (gigabit_generation(board_.config_.generation).paged_fifo)
        return board_.regs_.get(kFifoPage) * 4096 + (offset & 0xFFFu);
    return offset;
}

uint32_t GigabitBoard::PacketBuffer::window_read(uint32_t offset) {
    // The window shows region 0 only; the other regions are reached through line access.
    return board_.packet_buffer_->read32(0, byte(offset));
}

// A write is also kept as the offset's plain storage, which narrow reads see.
void GigabitBoard::PacketBuffer::window_write(uint32_t offset, uint32_t value) {
    set(kFifoWindow + offset, value);
    board_.packet_buffer_->write32(0, byte(offset), value);
}

uint32_t& GigabitBoard::CacheWindow::dword(uint32_t offset) {
    // One window spans both caches, with offsets counted from the receive cache's start, so the
    // distance between the two tells them apart.
    const unsigned cache = offset >= kTxCacheWindow - kRxCacheWindow ? 1 : 0;
    // The bank is read at every access, so changing the bank register moves the window at once.
    // Only its low two bits count, which keeps the index within the four banks.
    const unsigned bank = board_.regs_.get(cache ? kTxCacheBank : kRxCacheBank) & 0x3u;
    return board_.data_path_.caches_.dwords[cache][bank][(offset >> 2) & 0x3FFu];
}

uint32_t GigabitBoard::CacheWindow::window_read(uint32_t offset) { return dword(offset); }

void GigabitBoard::CacheWindow::window_write(uint32_t offset, uint32_t value) {
    set(offset, value);
    dword(offset) = value;
}

} // namespace sim
