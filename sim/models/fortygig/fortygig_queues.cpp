/*
 * Turns queue enables and contexts held in host memory into rings that a shared ring engine can
 * run. An enable request loads and unpacks the queue's context, writes it into the engine's ring
 * registers and restarts that ring; a transmit tail write then makes the engine fetch packets and
 * hand them to send. The codec translates between descriptors and the engine's views. build must
 * run before traffic can flow, because until then there is no engine and tail writes are dropped.
 */
#include "fortygig_queues.h"

#include "fortygig_board.h"

namespace sim {

namespace {

constexpr uint32_t kTxContextBytes = 128, kRxContextBytes = 32;
// The engine's ring registers of a queue: base low and high, length in
// bytes, head, head write-back low (bit 0 on) and high, descriptor bytes.
constexpr uint32_t kRingBase = 0x00, kRingBaseHigh = 0x04, kRingLength = 0x08, kRingHead = 0x0C, kRingHwbLow = 0x10,
                   kRingHwbHigh = 0x14, kRingDescriptorBytes = 0x18;

// Receive rings lie 0x10000 above transmit ones, 0x40 per queue: the head of receive queue 2 is at
// kRingRegisters + 0x10000 + 0x80 + 0x0C.
uint32_t RingRegister(bool transmit, unsigned q, uint32_t field) {
    return FortygigQueuesBlock::kRingRegisters + (transmit ? 0u : 0x10000u) + 0x40u * q + field;
}

// Bits lsb .. lsb + width - 1 of a packed context.
uint64_t Bits(std::span<const uint8_t> bytes, unsigned lsb, unsigned width) {
    // Bits count from the lowest bit of byte 0, so fields may cross bytes: from 0x80, 0x01, lsb 7
    // and width 2 give 3. Bits past the end read 0. The width must not exceed 64, the size of the
    // result.
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned bit = lsb + i;
        if (bit / 8 < bytes.size() && (bytes[bit / 8] >> (bit % 8) & 1u) != 0)
            value |= 1ull << i;
    }
    return value;
}

// Holds no state, so one instance serves all queues; the queue number is ignored in every method.
class FortygigCodec : public DescriptorCodec {
  public:
    TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint64_t q1 = descriptor_qword(d, 1);
        TxDescriptorView view;
        // Type 1 marks a context descriptor. The other fields are filled in regardless, so the
        // flag has to be checked before the buffer and length are used.
        view.context = (q1 & 0xF) == 0x1;
        view.buffer = descriptor_qword(d, 0);
        view.length = static_cast<uint32_t>(q1 >> 34) & 0x3FFFu;
        view.end_of_packet = (q1 & 0x10) != 0;
        view.report_status = (q1 & 0x20) != 0;
        return view;
    }
    // Done: the type nibble of quadword 1 (its low dword) becomes 0xF.
    void complete_tx(unsigned, RingDescriptor& d) const override {
        set_descriptor_dword(d, 2, descriptor_dword(d, 2) | FortygigQueuesBlock::kTxDone);
    }
    // Dword 2 is the low half of quadword 1, the same one complete_tx marks.
    unsigned tx_status_dword() const override { return 2; }
    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return descriptor_qword(d, 0); }
    // The completion overwrites the whole descriptor, including the buffer address in quadword 0,
    // so rx_buffer has to be asked first. Status is merged unshifted and must already be in its
    // final bit positions.
    void complete_rx(unsigned, RingDescriptor& d, const RxCompletion& c) const override {
        const uint64_t q0 = static_cast<uint64_t>(c.hash) << 32 | static_cast<uint64_t>(c.vlan & 0xFFFFu) << 16;
        // The packet type starts at bit 30 and crosses into dword 3, which is why the word is
        // built in 64 bits. A length of 1500 puts 1500 << 6 = 0x17700 into dword 3.
        const uint64_t q1 =
            0x1u | (c.end_of_packet ? 0x2u : 0u) | c.status | static_cast<uint64_t>(c.errors & 0x3Fu) << 19 |
            static_cast<uint64_t>(c.packet_type & 0xFFu) << 30 | static_cast<uint64_t>(c.length & 0x3FFFu) << 38;
        set_descriptor_dword(d, 0, static_cast<uint32_t>(q0));
        set_descriptor_dword(d, 1, static_cast<uint32_t>(q0 >> 32));
        set_descriptor_dword(d, 2, static_cast<uint32_t>(q1));
        set_descriptor_dword(d, 3, static_cast<uint32_t>(q1 >> 32));
    }
};

} // namespace

// clang-format off
const RegisterSpec FortygigQueuesBlock::kRows[] = {
    {.name = "QTX_ENA", .offset = kTxEnable, .access = Access::ReadWrite, .count = kQueues,
     .on_read = read_hook<&FortygigQueuesBlock::read_enable>(), .on_write = write_hook<&FortygigQueuesBlock::write_enable>()},
    {.name = "QTX_ENA.QENA_STAT", .offset = kTxEnable, .access = Access::ReadOnly, .bits = kEnableStatus, .driven = true,
     .count = kQueues},
    {.name = "QRX_ENA", .offset = kRxEnable, .access = Access::ReadWrite, .count = kQueues,
     .on_read = read_hook<&FortygigQueuesBlock::read_enable>(), .on_write = write_hook<&FortygigQueuesBlock::write_enable>()},
    {.name = "QRX_ENA.QENA_STAT", .offset = kRxEnable, .access = Access::ReadOnly, .bits = kEnableStatus, .driven = true,
     .count = kQueues},
    {.name = "QTX_CTL", .offset = kTxOwner, .access = Access::ReadWrite, .count = kQueues},
    {.name = "QTX_TAIL", .offset = kTxTail, .access = Access::ReadWrite, .count = kQueues,
     .on_write = write_hook<&FortygigQueuesBlock::write_tail>()},
    {.name = "QRX_TAIL", .offset = kRxTail, .access = Access::ReadWrite, .count = kQueues},
    {.name = "QTX_HEAD", .offset = kTxTailClear, .access = Access::ReadWrite, .count = kQueues},
    {.name = "GLLAN_TXPRE_QDIS", .offset = kPreDisable, .access = Access::ReadWrite, .count = 12},
};
// clang-format on

FortygigQueuesBlock::FortygigQueuesBlock(FortygigBoard& board)
    : board_(board), codec_(std::make_unique<FortygigCodec>()) {}

FortygigQueuesBlock::~FortygigQueuesBlock() = default;

std::span<const RegisterSpec> FortygigQueuesBlock::rows() const { return kRows; }

// Head, base and length point at the internal ring registers that program_ring fills, while the
// tails are the registers the driver writes itself. Only receive rings name a descriptor size
// register, since only they can be wide.
void FortygigQueuesBlock::build() {
    RingMap map;
    for (unsigned q = 0; q < kQueues; ++q) {
        map.transmit.push_back({.base_low = RingRegister(true, q, kRingBase),
                                .base_high = RingRegister(true, q, kRingBaseHigh),
                                .length = RingRegister(true, q, kRingLength),
                                .head = RingRegister(true, q, kRingHead),
                                .tail = kTxTail + 4 * q,
                                .head_writeback_low = RingRegister(true, q, kRingHwbLow),
                                .head_writeback_high = RingRegister(true, q, kRingHwbHigh)});
        map.receive.push_back({.base_low = RingRegister(false, q, kRingBase),
                               .base_high = RingRegister(false, q, kRingBaseHigh),
                               .length = RingRegister(false, q, kRingLength),
                               .head = RingRegister(false, q, kRingHead),
                               .tail = kRxTail + 4 * q,
                               .descriptor_size_register = RingRegister(false, q, kRingDescriptorBytes)});
    }
    rings_ = std::make_unique<RingEngine>(board_.registers(), board_.dma(), std::move(map), *codec_);
}

// Forgets every request and loaded context, so each queue needs a new enable. The fault settings
// and counters are kept.
void FortygigQueuesBlock::reset() {
    tx_ = {};
    rx_ = {};
    if (rings_)
        rings_->reset();
}

// ---- enables --------------------------------------------------------------------------------------

uint32_t FortygigQueuesBlock::read_enable(uint32_t offset, uint32_t value) {
    const bool transmit = offset < kRxEnable;
    QueueState& s = state(transmit, (offset - (transmit ? kTxEnable : kRxEnable)) / 4);
    // With two configured reads, two reads return the old status and the third settles it. The
    // same delay applies to a disable, and enable_never freezes the status either way.
    if (s.pending_reads > 0)
        --s.pending_reads;
    else if (!faults_.enable_never)
        s.status = s.requested && s.context.has_value();
    return (value & ~kEnableStatus) | (s.status ? kEnableStatus : 0u);
}

void FortygigQueuesBlock::write_enable(uint32_t offset, uint32_t, uint32_t value) {
    const bool transmit = offset < kRxEnable;
    const unsigned q = (offset - (transmit ? kTxEnable : kRxEnable)) / 4;
    QueueState& s = state(transmit, q);
    const bool request = (value & kEnableRequest) != 0;
    // Repeating the current request does nothing: a changed context is picked up only by a disable
    // followed by an enable.
    if (request == s.requested)
        return;
    s.requested = request;
    s.pending_reads = faults_.enable_reads;
    if (!request) {
        s.context.reset();
        if (faults_.enable_reads == 0 && !faults_.enable_never)
            s.status = false;
        return;
    }
    s.context = load_context(transmit, q);
    // The request stays recorded, but without a context the status settles to off. Trying again
    // takes a disable first.
    if (!s.context) {
        ++counters_.enabled_without_context;
        return;
    }
    program_ring(transmit, q, *s.context);
    if (faults_.enable_reads == 0 && !faults_.enable_never)
        s.status = true;
}

std::optional<FortygigQueuesBlock::Context> FortygigQueuesBlock::load_context(bool transmit, unsigned q) {
    FortygigHmcBlock& hmc = board_.hmc();
    const HmcObject type = transmit ? HmcObject::Tx : HmcObject::Rx;
    // The index is checked against the function's object count before its offset is worked out.
    if (q >= hmc.object_count(type, board_.pf_id()))
        return std::nullopt;
    std::vector<uint8_t> bytes(transmit ? kTxContextBytes : kRxContextBytes);
    if (!hmc.read(hmc.object_offset(type, board_.pf_id(), q), bytes))
        return std::nullopt;
    Context c;
    // The base is stored in units of 128 bytes; 57 bits and the 7 bits of the factor fill a 64-bit
    // address.
    c.base = Bits(bytes, 32, 57) * 128;
    c.head = static_cast<uint32_t>(Bits(bytes, 0, 13));
    if (transmit) {
        c.length = static_cast<uint32_t>(Bits(bytes, 161, 13));
        c.head_writeback = Bits(bytes, 160, 1) != 0;
        c.head_writeback_address = Bits(bytes, 192, 64);
    } else {
        c.length = static_cast<uint32_t>(Bits(bytes, 89, 13));
        // Also in units of 128 bytes, so 16 means 2048-byte buffers.
        c.buffer_bytes = static_cast<uint32_t>(Bits(bytes, 102, 7)) * 128;
        c.wide = Bits(bytes, 116, 1) != 0;
        c.strip_crc = Bits(bytes, 117, 1) != 0;
        c.max_frame = static_cast<uint32_t>(Bits(bytes, 174, 14));
    }
    // A zeroed context ends up here and counts as none, which keeps an empty ring from being
    // programmed.
    if (c.base == 0 || c.length == 0)
        return std::nullopt;
    return c;
}

void FortygigQueuesBlock::program_ring(bool transmit, unsigned q, const Context& c) {
    ModelRegisterFile& regs = board_.registers();
    // Only a wide receive ring has 32-byte descriptors. The context counts descriptors and the
    // register bytes, so 512 wide ones give 16384.
    const uint32_t stride = !transmit && c.wide ? 32u : 16u;
    regs.set(RingRegister(transmit, q, kRingBase), static_cast<uint32_t>(c.base));
    regs.set(RingRegister(transmit, q, kRingBaseHigh), static_cast<uint32_t>(c.base >> 32));
    regs.set(RingRegister(transmit, q, kRingLength), c.length * stride);
    regs.set(RingRegister(transmit, q, kRingHead), c.head);
    regs.set(RingRegister(transmit, q, kRingDescriptorBytes), stride);
    // With write-back off both words are 0; with it on, bit 0 of the low word carries the enable
    // beside the address.
    const uint64_t word = c.head_writeback ? c.head_writeback_address : 0;
    regs.set(RingRegister(transmit, q, kRingHwbLow), static_cast<uint32_t>(word) | (c.head_writeback ? 1u : 0u));
    regs.set(RingRegister(transmit, q, kRingHwbHigh), static_cast<uint32_t>(word >> 32));
    // The restart comes last, once all registers describe the new ring.
    if (rings_)
        rings_->restart(transmit, q);
}

void FortygigQueuesBlock::write_tail(uint32_t offset, uint32_t, uint32_t) {
    const unsigned q = (offset - kTxTail) / 4;
    const QueueState& s = state(true, q);
    // Looks at the request and the context, not at the status, so a tail written while the enable
    // still reads as pending already sends.
    if (!s.requested || !s.context || !rings_)
        return;
    rings_->transmit(q, [this](TxPacket& packet) { send(packet); });
}

} // namespace sim
