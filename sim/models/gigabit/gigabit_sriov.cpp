#include "gigabit_sriov.h"

#include "gigabit_board.h"
#include "models/wire/frame.h"

namespace sim {

namespace {

// Picks out the bits of descriptor dword 2 that tell a context descriptor from a data one;
// decode_tx compares the masked value with the two context patterns below.
constexpr uint32_t kClassMask = 0x20F00000;
constexpr uint32_t kExtendedContext = 0x20000000;
constexpr uint32_t kAdvancedContext = 0x20200000;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kInsertFcs = 1u << 25;
constexpr uint32_t kReportStatus = 1u << 27;
// The two checksum requests sit in dword 3 of a packet's first descriptor, whereas the end, FCS
// and report bits above belong to dword 2.
constexpr uint32_t kInsertIpChecksum = 1u << 8;
constexpr uint32_t kInsertL4Checksum = 1u << 9;
constexpr uint32_t kRxDone = 0x1, kRxEndOfPacket = 0x2;

// The reply flags stay in the upper half of message word 0, so they can be ORed onto a type, which
// answer() takes from the low 16 bits.
constexpr uint32_t kAck = 0x80000000, kNack = 0x40000000, kClearToSend = 0x20000000;
constexpr uint32_t kReset = 1, kSetMac = 2, kLastAcknowledged = 6;

// The VF register map: the offsets a VF window answers (inclusive ranges).
struct Range {
    uint32_t first;
    uint32_t last;
};
constexpr Range kVfMap[] = {
    {0x0000, 0x0000}, {0x0004, 0x0004}, {0x0008, 0x0008}, {0x0800, 0x083F}, {0x0C40, 0x0C40}, {0x0F04, 0x0F04},
    {0x0F10, 0x0F18}, {0x0F34, 0x0F34}, {0x0F3C, 0x0F3C}, {0x0F40, 0x0F48}, {0x0F50, 0x0F50}, {0x1048, 0x1048},
    {0x1520, 0x1530}, {0x1580, 0x1580}, {0x1680, 0x1688}, {0x1700, 0x1700}, {0x1740, 0x1740}, {0x24E8, 0x24E8},
    {0x2800, 0x2818}, {0x2828, 0x2828}, {0x2830, 0x2830}, {0x2900, 0x2918}, {0x2928, 0x2928}, {0x2930, 0x2930},
    {0x30E8, 0x30E8}, {0x34E8, 0x34E8}, {0x3800, 0x3818}, {0x3828, 0x3828}, {0x3838, 0x383C}, {0x3900, 0x3918},
    {0x3928, 0x3928}, {0x3938, 0x393C},
};

// The VF's descriptors: advanced in both directions.
class VfCodec : public DescriptorCodec {
  public:
    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = descriptor_dword(d, 2);
        TxDescriptorView view;
        const uint32_t kind = d2 & kClassMask;
        view.context = kind == kExtendedContext || kind == kAdvancedContext;
        view.report_status = (d2 & kReportStatus) != 0;
        // A context descriptor carries no data, so buffer, length and end of packet stay at the
        // view's defaults; report_status is set beforehand because both kinds can ask for a
        // write-back.
        if (view.context)
            return view;
        view.buffer = descriptor_qword(d, 0);
        view.length = d2 & 0xFFFF;
        view.end_of_packet = (d2 & kEndOfPacket) != 0;
        return view;
    }
    void complete_tx(unsigned, RingDescriptor& d) const override {
        set_descriptor_dword(d, 3, descriptor_dword(d, 3) | kRxDone);
    }
    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return descriptor_qword(d, 0); }
    // The write-back covers all four dwords, including the buffer address that rx_buffer reads
    // from the first two, so a descriptor needs a fresh address before it is used again. Status
    // keeps 24 bits because the errors take the top byte: status 0x20 and errors 0x20 on the last
    // buffer of a packet give dword 2 = 0x20000023.
    void complete_rx(unsigned, RingDescriptor& d, const RxCompletion& c) const override {
        uint32_t status = c.status | kRxDone;
        if (c.end_of_packet)
            status |= kRxEndOfPacket;
        set_descriptor_dword(d, 0, c.rss_type & 0xF);
        set_descriptor_dword(d, 1, c.hash);
        set_descriptor_dword(d, 2, (status & 0xFFFFFF) | (c.errors & 0xFF) << 24);
        set_descriptor_dword(d, 3, (c.length & 0xFFFF) | (c.vlan & 0xFFFF) << 16);
    }
};

} // namespace

// ---- the VF window -------------------------------------------------------------------------------------

GigabitVfWindow::GigabitVfWindow(GigabitSriov& owner, unsigned vf) : owner_(owner), vf_(vf) {
    // The VF masters the bus through its PF's port.
    dma_ = owner_.pf().dma();
    // Refusals taken over from the PF's port are cleared, so the window starts with none.
    dma_.clear_refusals();
    RingMap map;
    for (unsigned q = 0; q < kQueues; ++q) {
        map.receive.push_back(RingRegisters{rx_queue(q, 0x00), rx_queue(q, 0x04), rx_queue(q, 0x08), rx_queue(q, 0x10),
                                            rx_queue(q, 0x18)});
        map.transmit.push_back(RingRegisters{tx_queue(q, 0x00), tx_queue(q, 0x04), tx_queue(q, 0x08), tx_queue(q, 0x10),
                                             tx_queue(q, 0x18), tx_queue(q, 0x38), tx_queue(q, 0x3C)});
    }
    // The codec has to exist before the ring engine, which is built from a dereference of it.
    codec_ = std::make_unique<VfCodec>();
    rings_ = std::make_unique<RingEngine>(regs_, dma_, std::move(map), *codec_);
    regs_.reset();
}

GigabitVfWindow::~GigabitVfWindow() = default;

void GigabitVfWindow::reset() {
    // The counters run on across a reset; the queues start over.
    const uint32_t counters[] = {kGoodReceived, kGoodTransmitted, kOctetsReceived, kOctetsTransmitted,
                                 kMulticastReceived};
    // regs_.reset() clears the whole register file, so the five counters are saved around it; both
    // loops depend on the array order staying the same.
    uint32_t kept[5];
    for (size_t i = 0; i < 5; ++i)
        kept[i] = regs_.get(counters[i]);
    regs_.reset();
    for (size_t i = 0; i < 5; ++i)
        regs_.set(counters[i], kept[i]);
    rings_->reset();
}

// Tells whether the VF may see an offset at all. 0x2818 ends a range and is accepted; 0x281C falls
// in the gap before 0x2828, so it reads as zero and a write to it is dropped.
bool GigabitVfWindow::accepted(uint32_t offset) {
    for (const Range& range : kVfMap)
        if (offset >= range.first && offset <= range.last)
            return true;
    return false;
}

uint64_t GigabitVfWindow::read(uint64_t offset, unsigned width) {
    // Only aligned 32-bit accesses inside the window count; others read as zero or, in write(),
    // have no effect.
    if (width == 4 && (offset & 3) == 0 && offset < SriovCapability::kWindowBytes)
        return read32(static_cast<uint32_t>(offset));
    return 0;
}

void GigabitVfWindow::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width == 4 && (offset & 3) == 0 && offset < SriovCapability::kWindowBytes)
        write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
}

uint32_t GigabitVfWindow::read32(uint32_t offset) {
    if (!accepted(offset))
        return 0;
    // Status comes live from the PF, and the mailbox words and control from the shared mailbox, so
    // the copies in regs_ are not used for these offsets.
    if (offset == kStatus)
        return owner_.pf().data_path().status_register();
    if (offset >= kMessage && offset < kMessage + 4 * VfMailbox::kWords)
        return owner_.mailbox().word(vf_, (offset - kMessage) / 4);
    if (offset == kMailbox)
        return owner_.mailbox().vf_read_control(vf_);
    return regs_.read(offset);
}

void GigabitVfWindow::write32(uint32_t offset, uint32_t value) {
    if (!accepted(offset))
        return;
    if (offset >= kMessage && offset < kMessage + 4 * VfMailbox::kWords) {
        owner_.mailbox().word(vf_, (offset - kMessage) / 4) = value;
        return;
    }
    if (offset == kMailbox) {
        owner_.mailbox().vf_write_control(vf_, value);
        return;
    }
    (void)regs_.write(offset, value);
    // The value is stored first and the reset follows, so the reset bit does not survive in regs_;
    // returning here keeps the ring handling below from running on the fresh state.
    if (offset == kCtrl && (value & kCtrlReset)) {
        owner_.vf_reset(vf_);
        return;
    }
    // A tail write is what starts transmission. The new tail is already in regs_, which the ring
    // engine was built on.
    if (const auto q = rings_->transmit_tail(offset)) {
        transmit_queue(*q);
        return;
    }
    if (const auto ring = rings_->ring_base(offset))
        rings_->restart(ring->first, ring->second);
}

// Sends nothing unless the queue's own enable bit is set and the PF lets this VF transmit.
void GigabitVfWindow::transmit_queue(unsigned q) {
    if ((regs_.get(tx_queue(q, 0x28)) & kQueueEnable) == 0 || !owner_.transmit_allowed(vf_))
        return;
    rings_->transmit(q, [this](TxPacket& packet) {
        std::vector<uint8_t> frame = std::move(packet.bytes);
        const uint32_t d3 = descriptor_dword(packet.first, 3);
        // Checksums go in before the FCS, because the FCS covers the bytes they change. The
        // checksum requests come from the packet's first descriptor, the FCS request from its
        // last.
        if (d3 & kInsertIpChecksum)
            (void)frame::insert_ipv4_checksum(frame);
        if (d3 & kInsertL4Checksum)
            (void)frame::insert_l4_checksum(frame);
        if (descriptor_dword(packet.last, 2) & kInsertFcs)
            frame::append_fcs(frame);
        regs_.set(kGoodTransmitted, regs_.get(kGoodTransmitted) + 1);
        // Counted after the FCS step, so the octets include the FCS when one was appended.
        regs_.set(kOctetsTransmitted, regs_.get(kOctetsTransmitted) + static_cast<uint32_t>(frame.size()));
        ++frames_sent_;
        owner_.send(vf_, std::move(frame));
    });
}

// Needs both sides' consent: the VF has enabled queue 0, the one deliver() fills, and the PF has
// set this VF's receive bit.
bool GigabitVfWindow::receiving() const {
    const uint32_t enables = owner_.pf().registers().get(GigabitSriov::kPfRxEnable);
    return (regs_.get(rx_queue(0, 0x28)) & kQueueEnable) != 0 && ((enables >> vf_) & 1u) != 0;
}

bool GigabitVfWindow::deliver(std::span<const uint8_t> frame) {
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    // Stripping follows the PF's receive control, not a VF setting. Only the copy is shortened;
    // the octet counter below uses the full frame.
    if ((owner_.pf().registers().get(GigabitBoard::kRctl) & GigabitBoard::kRctlStripCrc) &&
        bytes.size() >= frame::kFcsBytes)
        bytes.resize(bytes.size() - frame::kFcsBytes);
    // The buffer size is given in KB in the low seven bits, with zero meaning 2048 bytes: a value
    // of 4 gives 4096.
    const uint32_t kb = regs_.get(rx_queue(0, 0x0C)) & 0x7Fu;
    const uint32_t buffer = kb != 0 ? kb * 1024 : 2048;
    // A frame the ring did not take still returns true: it was meant for this VF, so the caller
    // must not treat it as unclaimed. It is left out of the counters.
    if (rings_->receive(0, bytes, buffer, RxCompletion{}) != RingEngine::RxResult::Delivered)
        return true;
    ++frames_received_;
    regs_.set(kGoodReceived, regs_.get(kGoodReceived) + 1);
    regs_.set(kOctetsReceived, regs_.get(kOctetsReceived) + static_cast<uint32_t>(frame.size()));
    if (frame::is_multicast(frame) && !frame::is_broadcast(frame))
        regs_.set(kMulticastReceived, regs_.get(kMulticastReceived) + 1);
    return true;
}

// ---- the PF's side -------------------------------------------------------------------------------------

GigabitSriov::GigabitSriov(GigabitBoard& pf, PciBus& bus, PciFunction& function, unsigned total_vfs, uint64_t vf_bars)
    : pf_(pf), function_(function), total_(total_vfs < kMaxVfs ? total_vfs : kMaxVfs), mailbox_(total_),
      served_(total_, false) {
    // total_ is clamped to kMaxVfs and then sizes mailbox_ and served_, so the class must declare
    // it ahead of both: members are initialised in declaration order.
    SriovCapability::Options options;
    options.total_vfs = static_cast<uint16_t>(total_);
    options.vf_device_id = kVfDeviceId;
    // 32-bit VF BARs like the PF's: the registers in VF BAR 0, the MSI-X
    // table (three vectors) in VF BAR 3.
    constexpr uint64_t kShare = 0x4000;
    options.bars[0] = {PciFunction::BarKind::Memory32, kShare, vf_bars};
    // The table BARs start after the register shares of all VFs: with four VFs, BAR 3 lies 4 x
    // 0x4000 = 0x10000 above BAR 0. A base of zero leaves both at zero.
    options.bars[3] = {PciFunction::BarKind::Memory32, kShare, vf_bars != 0 ? vf_bars + total_ * kShare : 0};
    // The VFs sit where the routing rule puts them (offset 128, stride 2:
    // VF i at the PF's device 16 + i / 4, function 2 x (i % 4)). The
    // library's VF scan names VF i by device 16 + 2i instead: its
    // location's device field carries the VF number for the VF's own open
    // ((device >> 1) - 8), which reaches the VF through the PF's registers
    // and the VF BARs, never by that location on the bus.
    capability_ = std::make_unique<SriovCapability>(
        bus, function, options, [this](unsigned v) { return std::make_shared<GigabitVfWindow>(*this, v); });
    // A change in the capability drops the handshake state, so each VF has to send a reset message
    // again before its replies carry clear-to-send.
    capability_->on_change([this](unsigned) {
        served_.assign(total_, false);
        mailbox_.reset();
    });
    mailbox_.on_vf_message([this](unsigned v) { return stand_ins_.pf && answer(v); });
    mailbox_.on_pf_message([this](unsigned v) {
        vf_received_.push_back(Message{v, mailbox_.message(v)});
        mailbox_.vf_acknowledge(v);
    });
}

GigabitSriov::~GigabitSriov() = default;

// Null when there is no window for v or it is of another type; callers check for that.
GigabitVfWindow* GigabitSriov::vf(unsigned v) { return dynamic_cast<GigabitVfWindow*>(capability_->window(v).get()); }

// Words beyond the mailbox size are ignored, and a shorter message leaves the remaining words as
// they were.
void GigabitSriov::post_from_vf(unsigned v, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size() && i < VfMailbox::kWords; ++i)
        mailbox_.word(v, static_cast<unsigned>(i)) = words[i];
    mailbox_.vf_post(v);
}

bool GigabitSriov::answer(unsigned v) {
    // Taken as a copy, because the reply is written into the same mailbox words.
    const std::array<uint32_t, VfMailbox::kWords> message = mailbox_.message(v);
    pf_received_.push_back(Message{v, message});
    const uint32_t type = message[0] & 0xFFFFu;
    // Read before the reset branch sets served_, so a first reset is answered with 0x80000001 and
    // clear-to-send appears from the next reply on: an accepted address gives 0xA0000002, a
    // refused one 0x60000002.
    const uint32_t cts = served_[v] ? kClearToSend : 0u;
    if (type == kReset) {
        const uint32_t entry = gigabit_receive_address(v);
        mailbox_.word(v, 0) = kReset | kAck;
        // The reply hands the VF its address from the PF's receive address entry for v: four bytes
        // in word 1, two in word 2.
        mailbox_.word(v, 1) = pf_.registers().get(entry);
        mailbox_.word(v, 2) = pf_.registers().get(entry + 4) & 0xFFFFu;
        served_[v] = true;
    } else if (type == kSetMac) {
        const bool zero = message[1] == 0 && (message[2] & 0xFFFFu) == 0;
        // The address's first byte is the low byte of word 1, so bit 0 there is the multicast bit.
        const bool multicast = (message[1] & 0x1u) != 0;
        const bool refused = zero || multicast || stand_ins_.refuse_address;
        mailbox_.word(v, 0) = kSetMac | (refused ? kNack : kAck) | cts;
    } else {
        // Types 3 to 6 are acknowledged without further action; 0 and anything above 6 are
        // refused.
        mailbox_.word(v, 0) = type | (type > kSetMac && type <= kLastAcknowledged ? kAck : kNack) | cts;
    }
    mailbox_.pf_acknowledge(v);
    mailbox_.pf_post(v);
    return true;
}

void GigabitSriov::vf_reset(unsigned v) {
    if (GigabitVfWindow* window = vf(v))
        window->reset();
    // Until the VF sends another reset message, replies to it no longer carry clear-to-send.
    served_[v] = false;
    mailbox_.vf_reset(v);
}

bool GigabitSriov::pf_read(uint32_t offset, uint32_t& value) {
    if (offset >= kPfMessage && offset < kPfMessage + 64 * total_) {
        // Each VF has 64 bytes of message memory: offset 0x48 from the base is VF 1, word 2. The
        // bound uses total_, so the area of a VF beyond it is not claimed.
        value = mailbox_.word((offset - kPfMessage) / 64, ((offset - kPfMessage) % 64) / 4);
        return true;
    }
    if (offset >= kPfMailbox && offset < kPfMailbox + 4 * total_) {
        value = mailbox_.pf_read_control((offset - kPfMailbox) / 4);
        return true;
    }
    switch (offset) {
    case kPfEvents:
        value = mailbox_.events();
        return true;
    case kPfResetEvents:
        value = static_cast<uint32_t>(mailbox_.reset_events());
        return true;
    case kVfConfigData: {
        // The address register selects the target: bit 31 enables, bits 16 to 23 name the VF, bits
        // 2 to 11 the dword. 0x80010010 means VF 1, offset 0x10. With no such function a read
        // gives all ones and a write is dropped.
        const uint32_t select = pf_.registers().get(kVfConfigAddress);
        PciFunction* function = (select & 0x80000000u) ? capability_->vf_function((select >> 16) & 0xFFu) : nullptr;
        value = function != nullptr ? function->config_read(((select >> 2) & 0x3FFu) * 4, 4) : 0xFFFFFFFFu;
        return true;
    }
    default:
        return false;
    }
}

bool GigabitSriov::pf_write(uint32_t offset, uint32_t value) {
    if (offset >= kPfMessage && offset < kPfMessage + 64 * total_) {
        mailbox_.word((offset - kPfMessage) / 64, ((offset - kPfMessage) % 64) / 4) = value;
        return true;
    }
    if (offset >= kPfMailbox && offset < kPfMailbox + 4 * total_) {
        mailbox_.pf_write_control((offset - kPfMailbox) / 4, value);
        return true;
    }
    switch (offset) {
    case kPfEvents:
        mailbox_.clear_events(value);
        return true;
    case kPfResetEvents:
        mailbox_.clear_reset_events(value);
        return true;
    case kVfConfigData: {
        const uint32_t select = pf_.registers().get(kVfConfigAddress);
        if (PciFunction* function = (select & 0x80000000u) ? capability_->vf_function((select >> 16) & 0xFFu) : nullptr)
            function->config_write(((select >> 2) & 0x3FFu) * 4, 4, value);
        return true;
    }
    default:
        return false;
    }
}

// Returns whether a VF claimed the frame. It needs a matched receive address entry and the PF's VF
// mode in MRQC; the entry's pool bits start at bit 18 of its high half.
bool GigabitSriov::deliver(std::span<const uint8_t> frame, int entry) {
    if (entry < 0 || (pf_.registers().get(GigabitBoard::kMrqc) & 0x7u) != 0x3u)
        return false;
    const uint32_t pools =
        (pf_.registers().get(gigabit_receive_address(static_cast<unsigned>(entry)) + 4) >> 18) & 0xFFu;
    // The lowest-numbered VF that is in the pools and receiving takes the frame alone: with pools
    // 0b0110, VF 2 gets it only if VF 1 is not receiving.
    for (unsigned v = 0; v < capability_->vf_count(); ++v) {
        GigabitVfWindow* window = vf(v);
        if (((pools >> v) & 1u) && window != nullptr && window->receiving())
            return window->deliver(frame);
    }
    return false;
}

// The VF's own transmit bit and the PF's transmitter must both be on.
bool GigabitSriov::transmit_allowed(unsigned v) const {
    return ((pf_.registers().get(kPfTxEnable) >> v) & 1u) != 0 &&
           (pf_.registers().get(GigabitBoard::kTctl) & GigabitBoard::kTctlEnable) != 0;
}

void GigabitSriov::send(unsigned, std::vector<uint8_t> frame) { pf_.data_path().send_from_pool(std::move(frame)); }

// ---- the physical function's registers ----------------------------------------------------------------

const RegisterSpec GigabitBoard::Sriov::kRows[5] = {
    driven("PFMBMEM", GigabitSriov::kPfMessage, read_hook<&Sriov::read_pf>(), write_hook<&Sriov::write_pf>(),
           16 * GigabitSriov::kMaxVfs),
    driven("PFMAILBOX", GigabitSriov::kPfMailbox, read_hook<&Sriov::read_pf>(), write_hook<&Sriov::write_pf>(),
           GigabitSriov::kMaxVfs),
    driven("MBVFICR", GigabitSriov::kPfEvents, read_hook<&Sriov::read_pf>(), write_hook<&Sriov::write_pf>()),
    driven("VFLRE", GigabitSriov::kPfResetEvents, read_hook<&Sriov::read_pf>(), write_hook<&Sriov::write_pf>()),
    driven("VFCFGDATA", GigabitSriov::kVfConfigData, read_hook<&Sriov::read_pf>(), write_hook<&Sriov::write_pf>()),
};

std::span<const RegisterSpec> GigabitBoard::Sriov::rows() const { return kRows; }

uint32_t GigabitBoard::Sriov::read_pf(uint32_t offset, uint32_t value) {
    // pf_read leaves value untouched when it does not claim the offset, so the value passed in is
    // then returned, as it is with no model attached.
    if (model_)
        (void)model_->pf_read(offset, value);
    return value;
}

void GigabitBoard::Sriov::write_pf(uint32_t offset, uint32_t, uint32_t value) {
    if (model_)
        (void)model_->pf_write(offset, value);
}

// The mailbox registers are the board's once a model of its virtual
// functions is attached (a later detach leaves them plain).
void GigabitBoard::Sriov::attach(std::shared_ptr<GigabitSriov> sriov) {
    model_ = std::move(sriov);
    // Mounted once only; replacing the model later just swaps the pointer the hooks use.
    if (model_ && !mounted())
        board_.regs_.mount(*this, 0);
}

} // namespace sim
