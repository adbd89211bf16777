/*
 * Runs a control queue held in host memory, driven by register writes. A non-zero context address
 * loads the ring and starts the queue; each doorbell then fetches entries up to the written head,
 * checks their valid bits, executes them and reports the outcome through the tail register and,
 * once created, the control completion queue (CCQ). Entries build up tables of queues, STags,
 * addresses and segments that later entries consult. Segment updates and the commit come before
 * the creates that depend on them, because after a commit an object needs a counted index and
 * backed memory.
 */
#include "protocol_engine.h"

#include "host/fault_plan.h"

#include <algorithm>

namespace sim {

namespace protocol_engine_cpp {

constexpr uint64_t kValid = 1ull << 63;
constexpr uint32_t kEntryBytes = 64;
constexpr uint32_t kContextBytes = 64;
constexpr uint32_t kQpContextWords = 32;
constexpr uint64_t kSegmentBytes = 0x200000, kPageBytes = 0x1000;

// Takes a field of the given width, so Bits(0x300, 8, 4) is 3. A width of 64 has its own mask
// because shifting a 64-bit value by 64 is undefined; the shift itself must stay below 64 for the
// same reason.
uint64_t Bits(uint64_t word, unsigned shift, unsigned bits) {
    return (word >> shift) & (bits >= 64 ? ~0ull : (1ull << bits) - 1);
}

bool Bit(uint64_t word, unsigned shift) { return ((word >> shift) & 1u) != 0; }

} // namespace protocol_engine_cpp

// clang-format off
const RegisterSpec FortygigProtocolEngine::kRows[] = {
    {.name = "PE_ENABLE", .offset = kEnable, .access = Access::ReadWrite, .reset = 1, .bits = 0x1},
    {.name = "PE_DB_CONFIG.MODE", .offset = kDoorbellConfig, .access = Access::ReadWrite, .reset = 0x10,
     .bits = 0x30},
    {.name = "PE_CQPADDR_HIGH", .offset = kContextHigh, .access = Access::ReadWrite},
    {.name = "PE_CQPADDR_LOW", .offset = kContextLow, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_context_low>()},
    {.name = "PE_CQPSTAT", .offset = kStatus, .access = Access::ReadOnly, .driven = true},
    {.name = "PE_CQPDB", .offset = kDoorbell, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_doorbell>()},
    {.name = "PE_CQPTAIL", .offset = kTail, .access = Access::ReadOnly, .driven = true,
     .on_read = read_hook<&FortygigProtocolEngine::read_tail>()},
    {.name = "PE_CQPERRCODES", .offset = kErrorCodes, .access = Access::ReadOnly, .driven = true},
    {.name = "PE_CQARM", .offset = kCqArm, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_arm>()},
    {.name = "PE_CQACK", .offset = kCeqAck, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_ack>()},
    {.name = "PE_AEQALLOC", .offset = kAeqRepost, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_repost>()},
    {.name = "PE_PDINV_FN", .offset = kPageInvalidate, .access = Access::ReadWrite, .count = 48,
     .on_write = write_hook<&FortygigProtocolEngine::write_invalidate>()},
    {.name = "PE_VSI_ENABLE", .offset = kVsiEnable, .access = Access::ReadWrite, .count = kVsis},
    {.name = "PE_VSI_LOOPBACK", .offset = kVsiLoopback, .access = Access::ReadWrite, .count = kVsis},
    {.name = "PE_WQEALLOC", .offset = kQpDoorbell, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_qp_doorbell>()},
    {.name = "PE_CQEALLOC", .offset = kCqDoorbell, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigProtocolEngine::write_cq_doorbell>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigProtocolEngine::rows() const { return kRows; }

// Drops the queue, its records and all tables the entries built up. The settings, the fault
// switches and the counters are left alone, so a test's configuration and totals outlast a reset.
void FortygigProtocolEngine::reset() {
    running_ = false;
    ring_ = 0;
    ring_size_ = 0;
    context_word3_ = 0;
    position_ = 0;
    expected_valid_ = true;
    tail_error_ = false;
    executed_.clear();
    completions_.clear();
    ccq_.reset();
    qps_.clear();
    qp_contexts_.clear();
    cqs_.clear();
    data_qps_.clear();
    partners_.clear();
    stags_.clear();
    arp_.clear();
    local_.clear();
    local_allocated_.clear();
    ports_.clear();
    quad_hash_.clear();
    ceqs_.clear();
    aeq_.reset();
    segments_.clear();
    committed_ = false;
    fpm_ = {};
    cq_arms_.clear();
    ceq_acks_.clear();
    aeq_reposts_.clear();
    invalidations_.clear();
}

// Splits the value over two neighbouring registers, low half first: index 1 of function 2 lands at
// 0x10400 + 16 = 0x10410 and 0x10414.
void FortygigProtocolEngine::set_counter64(unsigned index, unsigned function, uint64_t value, bool vf) {
    const uint32_t offset = counter64_offset(index, function, vf);
    set(offset, static_cast<uint32_t>(value));
    set(offset + 4, static_cast<uint32_t>(value >> 32));
}

// ---- the control queue pair's registers ----------------------------------------------------

void FortygigProtocolEngine::write_context_low(uint32_t, uint32_t, uint32_t value) {
    // The high half must already be in its register, since it is the write of the low half that
    // acts on the pair.
    const uint64_t address = static_cast<uint64_t>(get(kContextHigh)) << 32 | value;
    if (address == 0) {
        if (!faults_->pe_never_stops) {
            running_ = false;
            set(kStatus, 0);
        }
        return;
    }
    if ((get(kEnable) & 1u) == 0 || faults_->pe_never_starts) {
        set(kStatus, 0);
        set(kErrorCodes, faults_->pe_start_error);
        return;
    }
    // The context goes into a local buffer first, so a refused read leaves the ring fields
    // untouched.
    uint64_t context[protocol_engine_cpp::kContextBytes / 8] = {};
    if (!dma_->read(address, context, sizeof(context))) {
        ++counters_->pe_protocol_faults;
        set(kStatus, 0);
        return;
    }
    // A code of 3 gives 1 << 4 = 16 entries; the four-bit code spans 2 to 65536, so a started ring
    // never has size zero.
    ring_size_ = 1u << (protocol_engine_cpp::Bits(context[0], 8, 4) + 1);
    ring_ = context[1];
    context_word3_ = context[3];
    position_ = 0;
    expected_valid_ = true;
    // A restarted queue begins without a CCQ, which lets the next create of CQ 0 become the CCQ
    // again.
    ccq_.reset();
    running_ = true;
    set(kTail, 0);
    set(kStatus, 1);
}

// Adds the error bit to the value handed back without touching the stored index. A real error and
// one asked for by the fault switch share the bit, and one read clears both.
uint32_t FortygigProtocolEngine::read_tail(uint32_t, uint32_t value) {
    if (tail_error_ || faults_->pe_tail_error) {
        // The read that sees the error clears it.
        tail_error_ = false;
        faults_->pe_tail_error = false;
        return value | kTailError;
    }
    return value & ~kTailError;
}

void FortygigProtocolEngine::write_doorbell(uint32_t, uint32_t, uint32_t value) {
    ++counters_->pe_doorbells;
    if (!running_ || ring_size_ == 0)
        return;
    // Head equal to position means nothing to do, so one doorbell covers at most size - 1 entries.
    // With 16 entries, position 14 and head 1, entries 14, 15 and 0 run, the last with the flipped
    // valid bit.
    const uint32_t head = value % ring_size_;
    while (position_ != head) {
        Entry entry{position_, {}};
        if (!dma_->read(ring_ + static_cast<uint64_t>(position_) * protocol_engine_cpp::kEntryBytes, entry.qword.data(),
                        protocol_engine_cpp::kEntryBytes)) {
            // The position stays on this entry, so the next doorbell fetches it again. The same
            // holds for a wrong valid bit below.
            ++counters_->pe_protocol_faults;
            return;
        }
        if (protocol_engine_cpp::Bit(entry.qword[3], 63) != expected_valid_) {
            ++counters_->pe_protocol_faults;
            return;
        }
        ++counters_->pe_entries;
        // Recorded before execution, so an entry that never completes still appears in the record.
        executed_.push_back(entry);
        // Without a completion the tail register stays put, yet the position moves on and the
        // entries behind still run.
        if (std::optional<Completion> completion = execute(entry))
            complete(*completion);
        position_ = (position_ + 1) % ring_size_;
        // The wrap flips the expected bit, which tells entries written for the new pass from
        // leftovers of the previous one.
        if (position_ == 0)
            expected_valid_ = !expected_valid_;
    }
}

// Publishes an outcome in two stages: the record, tail and error registers first, which work
// without a CCQ, then the CCQ entry if there is one. A CCQ that is full or unreachable therefore
// does not hold back the tail. For index 15 of 16 the tail becomes 0.
void FortygigProtocolEngine::complete(const Completion& completion) {
    completions_.push_back(completion);
    set(kTail, (completion.index + 1) % ring_size_);
    if (completion.error) {
        ++counters_->pe_error_completions;
        set(kErrorCodes, static_cast<uint32_t>(completion.major) << 16 | completion.minor);
    }
    // With no CCQ to carry the error bit, the failure is left for the next tail read to report.
    if (!ccq_) {
        if (completion.error)
            tail_error_ = true;
        return;
    }
    CompletionQueue& ccq = *ccq_;
    uint64_t software_head = 0;
    if (!dma_->read64(ccq.shadow, software_head)) {
        ++counters_->pe_protocol_faults;
        return;
    }
    // One slot always stays empty, so that a full queue differs from an empty one. With 8 slots,
    // position 7 and software head 0, the next position would equal the head and the completion is
    // dropped.
    if ((ccq.position + 1) % ccq.size == software_head % ccq.size) {
        ++counters_->pe_dropped_completions;
        return;
    }
    uint64_t context = context_word3_;
    // Both of these faults hit a single CCQ entry: the switch is cleared as it is used. The
    // recorded completion keeps the true index.
    if (faults_->pe_foreign_context) {
        faults_->pe_foreign_context = false;
        context ^= 0x40;
    }
    uint64_t index = completion.index;
    if (faults_->pe_index_outside) {
        faults_->pe_index_outside = false;
        // With a 16-entry ring this names index 17, which no entry has.
        index = ring_size_ + 1;
    }
    const uint64_t word3 = completion.minor | static_cast<uint64_t>(completion.major) << 16 | (index & 0x3FFFu) << 32 |
                           (completion.error ? 1ull << 55 : 0) | (ccq.valid ? protocol_engine_cpp::kValid : 0);
    const uint64_t slot = ccq.ring + static_cast<uint64_t>(ccq.position) * ccq.stride;
    const uint64_t words[3] = {0, context, completion.op_ret_val};
    // Word 3 holds the valid bit and goes last, so a host polling that bit finds the other words
    // already in place. With a 64-byte stride the upper 32 bytes of the slot are not written.
    if (!dma_->write(slot, words, sizeof(words)) || !dma_->write64(slot + 24, word3)) {
        ++counters_->pe_protocol_faults;
        return;
    }
    // Reached after a successful write alone; a refused one leaves the slot to the next
    // completion.
    ccq.position = (ccq.position + 1) % ccq.size;
    if (ccq.position == 0)
        ccq.valid = !ccq.valid;
}

FortygigProtocolEngine::Completion FortygigProtocolEngine::error(const Entry& entry, uint16_t major,
                                                                 uint16_t minor) const {
    return {entry.index, entry.opcode(), true, major, minor, 0};
}

// ---- recorded writes -----------------------------------------------------------------------

void FortygigProtocolEngine::write_arm(uint32_t, uint32_t, uint32_t value) { cq_arms_.push_back(value); }
void FortygigProtocolEngine::write_ack(uint32_t, uint32_t, uint32_t value) { ceq_acks_.push_back(value); }
void FortygigProtocolEngine::write_repost(uint32_t, uint32_t, uint32_t value) { aeq_reposts_.push_back(value); }
void FortygigProtocolEngine::write_invalidate(uint32_t offset, uint32_t, uint32_t value) {
    // Turns the register's offset back into the function number: 0xC82C8 is 8 bytes past the
    // first, so function 2.
    invalidations_.emplace_back((offset - kPageInvalidate) / 4, value);
}

// ---- events ----------------------------------------------------------------------------------

bool FortygigProtocolEngine::inject_ceq(uint32_t ceq_id, uint64_t context, bool wrong_valid) {
    // Returns false for an unknown or zero-length queue, which also keeps the modulo below from
    // dividing by zero, and for a refused write, which leaves the position where it was.
    auto found = ceqs_.find(ceq_id);
    if (found == ceqs_.end() || found->second.count == 0)
        return false;
    EventQueue& ceq = found->second;
    // The inequality inverts the bit when wrong_valid is set. The queue still advances, so the
    // following entry is placed in the next slot.
    const bool valid = ceq.valid != wrong_valid;
    const uint64_t entry = (context & ~protocol_engine_cpp::kValid) | (valid ? protocol_engine_cpp::kValid : 0);
    if (!dma_->write64(ceq.ring + static_cast<uint64_t>(ceq.position) * 8, entry))
        return false;
    ceq.position = (ceq.position + 1) % ceq.count;
    if (ceq.position == 0)
        ceq.valid = !ceq.valid;
    return true;
}

bool FortygigProtocolEngine::inject_aeq(uint64_t word0, uint64_t word1) {
    if (!aeq_ || aeq_->count == 0)
        return false;
    EventQueue& aeq = *aeq_;
    const uint64_t slot = aeq.ring + static_cast<uint64_t>(aeq.position) * 16;
    // The word with the valid bit follows the first word, and the caller's own bit 63 is replaced
    // by the queue's.
    if (!dma_->write64(slot, word0) || !dma_->write64(slot + 8, (word1 & ~protocol_engine_cpp::kValid) |
                                                                    (aeq.valid ? protocol_engine_cpp::kValid : 0)))
        return false;
    aeq.position = (aeq.position + 1) % aeq.count;
    if (aeq.position == 0)
        aeq.valid = !aeq.valid;
    return true;
}

// ---- object memory ---------------------------------------------------------------------------

uint64_t FortygigProtocolEngine::object_size(unsigned type) const {
    // The APBVT size is fixed here and does not follow the settings table. For the other types the
    // size is a power of two, 9 giving 512 bytes; an exponent of 64 or more yields 0 instead of an
    // undefined shift.
    if (type == kApbvt)
        return 8192;
    const unsigned log2 = settings_.fpm.types[type].log2_size;
    return log2 < 64 ? 1ull << log2 : 0;
}

// Walks the segment table: 2 MB per segment, then either directly or through a list of 512 page
// descriptors. Address 0x403010 is segment 2 at offset 0x3010; a direct segment adds that offset
// to its address, a paged one reads descriptor 3, at byte 24 of the list, and adds 0x10 to the
// page it names.
std::optional<uint64_t> FortygigProtocolEngine::resolve(uint64_t fpm_address) {
    const auto found = segments_.find(static_cast<uint32_t>(fpm_address / protocol_engine_cpp::kSegmentBytes));
    if (found == segments_.end() || !found->second.valid)
        return std::nullopt;
    const Segment& segment = found->second;
    if (segment.direct)
        return segment.address + fpm_address % protocol_engine_cpp::kSegmentBytes;
    uint64_t descriptor = 0;
    const uint64_t slot = (fpm_address / protocol_engine_cpp::kPageBytes) % 512;
    if (!dma_->read64(segment.address + slot * 8, descriptor) || (descriptor & 1u) == 0)
        return std::nullopt;
    // The low twelve bits of a descriptor hold flags, the valid bit among them, and must not leak
    // into the address.
    return (descriptor & ~(protocol_engine_cpp::kPageBytes - 1)) + fpm_address % protocol_engine_cpp::kPageBytes;
}

// Returns nothing when the object may be used, else the finished error completion. Callers run it
// before changing their tables, so a refused create leaves no trace.
std::optional<FortygigProtocolEngine::Completion> FortygigProtocolEngine::check_object(const Entry& entry,
                                                                                       unsigned type, uint32_t index) {
    // Until a commit there is no layout to check against, so any index passes.
    if (!committed_)
        return std::nullopt;
    if (index >= fpm_[type].count)
        return error(entry, kErrorObjectIndex, static_cast<uint16_t>(type));
    const uint64_t size = object_size(type);
    const uint64_t first = fpm_[type].base + size * index;
    // Testing the first and last byte covers the object as long as it touches no more than two
    // pages. QP 3 at base 0 with 512-byte objects tests bytes 1536 and 2047.
    if (!resolve(first) || !resolve(first + size - 1))
        return error(entry, kErrorNotBacked, static_cast<uint16_t>(type));
    return std::nullopt;
}

// Gathers up to three descriptors from the entry itself and up to fifteen from a buffer, then
// applies them in that order. If two name the same segment, the later one wins.
void FortygigProtocolEngine::update_segments(const Entry& entry) {
    std::vector<std::pair<uint64_t, uint64_t>> descriptors;
    // The first pair counts as present when its command word is non-zero, whereas the other two
    // are marked by bit 63.
    if (entry.qword[0] != 0)
        descriptors.emplace_back(entry.qword[0], entry.qword[1]);
    if (protocol_engine_cpp::Bit(entry.qword[4], 63))
        descriptors.emplace_back(entry.qword[4], entry.qword[5]);
    if (protocol_engine_cpp::Bit(entry.qword[6], 63))
        descriptors.emplace_back(entry.qword[6], entry.qword[7]);
    const unsigned in_buffer = static_cast<unsigned>(protocol_engine_cpp::Bits(entry.qword[3], 0, 4));
    if (in_buffer > 0) {
        // Each descriptor is a command and a data word, so fifteen take 240 bytes. The low eight
        // bits of the buffer address are masked off.
        std::vector<uint64_t> words(2u * in_buffer);
        if (!dma_->read(entry.qword[2] & ~0xFFull, words.data(), words.size() * 8)) {
            ++counters_->pe_protocol_faults;
            // Leaving before the loop below means that a refused buffer read applies none of the
            // descriptors, inline ones included.
            return;
        }
        for (unsigned i = 0; i < in_buffer; ++i)
            descriptors.emplace_back(words[2 * i], words[2 * i + 1]);
    }
    for (const auto& [command, data] : descriptors) {
        Segment& segment = segments_[static_cast<uint32_t>(command & 0x7FFFu)];
        // A descriptor with bit 0 clear keeps its segment in the table but marks it invalid, and
        // resolve() then treats the range as not backed.
        segment.valid = (data & 1u) != 0;
        segment.direct = (data & 2u) != 0;
        segment.address = data & ~0xFFFull;
    }
}

// Fills sixteen words from the settings, the maximum count low and the size exponent high, and
// changes no engine state.
void FortygigProtocolEngine::answer_query(uint64_t buffer) {
    const FpmAnswer& a = settings_.fpm;
    uint64_t words[16] = {};
    words[0] = a.first_sd | static_cast<uint64_t>(a.max_sds) << 32;
    for (unsigned type = 0; type < kTypes; ++type) {
        if (type == kApbvt)
            continue;
        // Word 0 holds the segment range, so types below APBVT sit one word later; the gap APBVT
        // leaves brings the rest back in step. Type 4 goes to word 5, type 6 to word 6.
        const unsigned word = type < kApbvt ? type + 1 : type;
        words[word] = a.types[type].max_cnt | static_cast<uint64_t>(a.types[type].log2_size) << 32;
    }
    // The free-list words carry the block sizes in their upper halves.
    words[8] = a.types[kXffl].max_cnt | static_cast<uint64_t>(a.xf_block_size) << 32;
    // This and the line before overwrite what the loop stored, replacing the size exponent with
    // the block size.
    words[10] = a.types[kQ1fl].max_cnt | static_cast<uint64_t>(a.q1_block_size) << 32;
    words[15] = (a.max_ceqs & 0xFFu) | static_cast<uint64_t>(a.ht_multiplier & 0xFu) << 16 |
                static_cast<uint64_t>(a.timer_bucket & 0xFFFFu) << 32;
    if (!dma_->write(buffer, words, sizeof(words)))
        ++counters_->pe_protocol_faults;
}

// Validates the requested counts, lays the types out one after another and answers in the same
// buffer. The counts are all checked before the layout changes, so a refused commit keeps the
// previous one.
std::optional<FortygigProtocolEngine::Completion> FortygigProtocolEngine::commit(const Entry& entry, uint64_t buffer) {
    uint64_t words[kTypes] = {};
    if (!dma_->read(buffer, words, sizeof(words))) {
        ++counters_->pe_protocol_faults;
        return error(entry, kErrorNotBacked, 0);
    }
    for (unsigned type = 0; type < kTypes; ++type)
        if (type != kApbvt && static_cast<uint32_t>(words[type]) > settings_.fpm.types[type].max_cnt)
            return error(entry, kErrorCountTooLarge, static_cast<uint16_t>(type));
    const uint64_t align = settings_.align_4k ? 4096 : 512;
    uint64_t cursor = 0;
    for (unsigned type = 0; type < kTypes; ++type) {
        const uint32_t count = static_cast<uint32_t>(words[type]);
        // Rounds up to the alignment. With 3 QPs of 512 bytes the CQs start at 1536; 10 CQs of 32
        // bytes end at 1856, so the next type starts at 2048.
        const uint64_t base = (cursor + align - 1) / align * align;
        // APBVT keeps one entry whatever its word says, which is why the count check above passes
        // over it.
        const uint32_t kept = type == kApbvt ? 1 : count;
        fpm_[type] = {kept, base};
        cursor = base + object_size(type) * kept;
        // The fault changes the answer alone; the layout keeps the count that was asked for.
        uint32_t answered = count;
        if (faults_->pe_commit_count && faults_->pe_commit_count->first == type)
            answered = faults_->pe_commit_count->second;
        // Both alignments are multiples of 512, so the division is exact: the CQ base 1536 is
        // answered as 3.
        words[type] = answered | (base / 512) << 32;
    }
    // From here on check_object() enforces the counts and the backing.
    committed_ = true;
    if (!dma_->write(buffer, words, sizeof(words)))
        ++counters_->pe_protocol_faults;
    return std::nullopt;
}

void FortygigProtocolEngine::create_cq(const Entry& entry, uint32_t id) {
    CompletionQueue cq;
    cq.size = static_cast<uint32_t>(entry.qword[0]);
    cq.context = entry.qword[1];
    cq.ring = entry.qword[4];
    cq.shadow = entry.qword[5];
    cq.stride = protocol_engine_cpp::Bit(entry.qword[3], 61) ? 64 : 32;
    if (protocol_engine_cpp::Bit(entry.qword[3], 49))
        cq.ceq = static_cast<uint32_t>(protocol_engine_cpp::Bits(entry.qword[3], 24, 7));
    // The CCQ is in place before complete() runs for this entry, so its create reports into the
    // queue it made. Once a CCQ exists, a further create of id 0 goes into the ordinary table.
    if (id == 0 && !ccq_)
        ccq_ = cq;
    else
        cqs_[id] = cq;
}

// ---- execution -------------------------------------------------------------------------------

std::optional<FortygigProtocolEngine::Completion> FortygigProtocolEngine::execute(const Entry& entry) {
    // Applies the faults first, then dispatches on the opcode. The hang test precedes the fault
    // plan, so a hung entry does not take one of the plan's steps, and a fault leaves the tables
    // unchanged.
    const uint8_t op = entry.opcode();
    const std::array<uint64_t, 8>& q = entry.qword;
    const uint64_t header = q[3];
    if (faults_->pe_hang_opcode && *faults_->pe_hang_opcode == op)
        return std::nullopt;
    // A control entry the fault plan fails is not carried out: it completes
    // with an error (refused or busy), or never (silent).
    switch (fault_plan().step(FaultStep::Command)) {
    case FaultKind::None:
        break;
    case FaultKind::Silent:
        return std::nullopt;
    default:
        return error(entry, 0x8001, 0);
    }
    if (faults_->pe_fail_opcode && *faults_->pe_fail_opcode == op)
        return error(entry, faults_->pe_fail_major, faults_->pe_fail_minor);
    // The success completion that most cases return as it is; the local address allocation also
    // fills in its return value.
    Completion done{entry.index, op, false, 0, 0, 0};
    // A created queue pair's or CQ's backing bytes start with its id.
    auto stamp = [this](unsigned type, uint32_t id) {
        // Without a committed layout there is no address to stamp. Afterwards the id goes to base
        // + size * id, so QP 3 at base 0 writes a 3 at FPM byte 1536.
        if (!committed_)
            return;
        if (std::optional<uint64_t> bus = resolve(fpm_[type].base + object_size(type) * id))
            (void)dma_->write32(*bus, id);
    };
    switch (op) {
    case 0x00: { // create QP
        const uint32_t id = static_cast<uint32_t>(header);
        if (auto failed = check_object(entry, kQp, id))
            return failed;
        // The context is copied at creation. The upload opcode later returns this copy and does
        // not read the host's page again.
        std::array<uint64_t, protocol_engine_cpp::kQpContextWords> context{};
        (void)dma_->read(q[2], context.data(), sizeof(context));
        qps_[id] = q[2];
        qp_contexts_[id] = context;
        stamp(kQp, id);
        // Gives the data path its view of the pair, with the shadow area's address taken from word
        // 5.
        create_data_qp(id, q[5], context);
        break;
    }
    case 0x01: // modify QP
        break;
    case 0x02: { // destroy QP
        const uint32_t id = static_cast<uint32_t>(header);
        // The three tables share the id and are cleared together, so a later doorbell or upload no
        // longer finds the pair.
        qps_.erase(id);
        qp_contexts_.erase(id);
        data_qps_.erase(id);
        break;
    }
    case 0x03: { // create CQ
        const uint32_t id = static_cast<uint32_t>(protocol_engine_cpp::Bits(header, 0, 24));
        if (auto failed = check_object(entry, kCq, id))
            return failed;
        create_cq(entry, id);
        stamp(kCq, id);
        break;
    }
    case 0x04: { // modify CQ
        const uint32_t id = static_cast<uint32_t>(protocol_engine_cpp::Bits(header, 0, 24));
        // Id 0 means the CCQ while there is one; other ids are looked up in the table. An id found
        // in neither changes nothing, and the entry still completes without error.
        CompletionQueue* cq = id == 0 && ccq_ ? &*ccq_ : cqs_.contains(id) ? &cqs_[id] : nullptr;
        if (cq != nullptr) {
            // Position and valid bit carry over a resize. A zero ring address keeps the current
            // ring.
            cq->size = static_cast<uint32_t>(q[0]);
            if (q[4] != 0)
                cq->ring = q[4];
        }
        break;
    }
    case 0x05: { // destroy CQ
        const uint32_t id = static_cast<uint32_t>(protocol_engine_cpp::Bits(header, 0, 24));
        // The CCQ is gone before this entry completes, so its own completion shows in the tail
        // register but not in the queue.
        if (id == 0 && ccq_)
            ccq_.reset();
        else
            cqs_.erase(id);
        break;
    }
    case 0x09: { // allocate STag
        // An STag keeps its index above an eight-bit key: 0x512 is index 5 with key 0x12.
        // Allocation sets no key and no address; a registration supplies them.
        const uint32_t index = static_cast<uint32_t>(protocol_engine_cpp::Bits(q[2], 8, 24));
        if (auto failed = check_object(entry, kMr, index))
            return failed;
        Stag& stag = stags_[index];
        stag.pd = static_cast<uint16_t>(protocol_engine_cpp::Bits(q[1], 48, 15));
        stag.length = protocol_engine_cpp::Bits(q[1], 0, 46);
        stag.rights = static_cast<uint8_t>(protocol_engine_cpp::Bits(header, 48, 5));
        stag.mr = protocol_engine_cpp::Bit(header, 43);
        break;
    }
    case 0x0A:   // register a non-shared region
    case 0x0C: { // register a shared STag
        const uint32_t index = static_cast<uint32_t>(protocol_engine_cpp::Bits(q[2], 8, 24));
        if (auto failed = check_object(entry, kMr, index))
            return failed;
        Stag& stag = stags_[index];
        stag.key = static_cast<uint8_t>(q[2]);
        stag.pd = static_cast<uint16_t>(protocol_engine_cpp::Bits(q[1], 48, 15));
        stag.address = q[0];
        // A non-shared registration brings its own length and bus address; a shared one leaves
        // these two fields of the STag as they stand.
        if (op == 0x0A) {
            stag.length = protocol_engine_cpp::Bits(q[1], 0, 46);
            stag.bus = q[4];
        }
        stag.rights = static_cast<uint8_t>(protocol_engine_cpp::Bits(header, 48, 5));
        stag.mr = true;
        stag.registered = true;
        break;
    }
    case 0x0B: // query STag
        break;
    case 0x0D: // deallocate STag
        stags_.erase(static_cast<uint32_t>(protocol_engine_cpp::Bits(q[2], 8, 24)));
        break;
    case 0x0E: { // set or free a local MAC/IP entry
        const auto index = static_cast<uint8_t>(protocol_engine_cpp::Bits(header, 0, 6));
        // Bit 62 frees both the address and the reservation of the index. Storing an address does
        // not reserve the index; that is done by the allocate opcode alone.
        if (protocol_engine_cpp::Bit(header, 62)) {
            local_.erase(index);
            local_allocated_.erase(index);
        } else {
            local_[index] = q[4];
        }
        break;
    }
    case 0x14: { // allocate a local MAC/IP entry: the lowest free of 64
        // The faulted answer is used once and reserves nothing, so the next allocation is a normal
        // one.
        if (faults_->pe_local_index) {
            done.op_ret_val = *faults_->pe_local_index;
            faults_->pe_local_index.reset();
            break;
        }
        uint8_t index = 0;
        // With 0, 1 and 3 taken the search stops at 2. Reaching 64 means that all slots are in
        // use.
        while (index < 64 && local_allocated_.contains(index))
            ++index;
        if (index == 64)
            return error(entry, kErrorTableFull, 0);
        local_allocated_.insert(index);
        done.op_ret_val = index;
        break;
    }
    case 0x0F: { // ARP cache entry: add, query or delete
        const auto index = static_cast<uint16_t>(protocol_engine_cpp::Bits(header, 0, 16));
        // Bit 42 adds or replaces an entry; bit 44 without it is a query and leaves the table
        // alone; neither bit deletes.
        if (protocol_engine_cpp::Bit(header, 42)) {
            if (auto failed = check_object(entry, kArp, index))
                return failed;
            arp_[index] = q[2];
        } else if (!protocol_engine_cpp::Bit(header, 44)) {
            arp_.erase(index);
        }
        break;
    }
    case 0x13: { // upload QP context
        // Answers from the copy kept at creation, so an id that was never created or is already
        // destroyed gets the index error.
        const auto found = qp_contexts_.find(static_cast<uint32_t>(protocol_engine_cpp::Bits(header, 0, 18)));
        if (found == qp_contexts_.end())
            return error(entry, kErrorObjectIndex, kQp);
        (void)dma_->write(q[2], found->second.data(), sizeof(found->second));
        break;
    }
    case 0x16: // create CEQ
        // The queue starts at slot 0 with valid bit 1. Creating the same id again starts it over,
        // so the host must expect the first pass once more.
        ceqs_[static_cast<uint32_t>(header)] = EventQueue{q[4], static_cast<uint32_t>(q[2]), 0, true};
        break;
    case 0x18: // destroy CEQ
        ceqs_.erase(static_cast<uint32_t>(header));
        break;
    case 0x19: // create AEQ
        aeq_ = EventQueue{q[4], static_cast<uint32_t>(q[2]), 0, true};
        break;
    case 0x1B: // destroy AEQ
        aeq_.reset();
        break;
    case 0x1F: // update segment descriptors
        update_segments(entry);
        break;
    case 0x20: // query FPM values
        answer_query(q[4]);
        break;
    case 0x21: // commit FPM values
        // A refused commit returns its own error here; otherwise the common success completion
        // below is used.
        if (auto failed = commit(entry, q[4]))
            return failed;
        break;
    case 0x23: { // APBVT port
        const auto port = static_cast<uint16_t>(q[2]);
        // Bit 62 opens the port, its absence closes it. Opening a port twice keeps a single entry,
        // so one close removes it.
        if (protocol_engine_cpp::Bit(header, 62))
            ports_.insert(port);
        else
            ports_.erase(port);
        break;
    }
    case 0x25: // quad-hash entry
        // Kept as a plain list of requests in arrival order, with no matching of one entry against
        // another.
        quad_hash_.push_back(entry);
        break;
    // These opcodes are accepted and complete without error but change no table. An opcode not
    // listed anywhere falls to the default and returns its own number as the minor code.
    case 0x10: // VF page-list backing
    case 0x11: // push page
    case 0x15: // PM function table
    case 0x22: // flush QP
    case 0x24: // NOP
    case 0x29: // suspend QP
    case 0x2A: // resume QP
    case 0x2B: // static HMC pages allocated
    case 0x2D: // HMC resource profile
        break;
    default:
        return error(entry, kErrorUnknownOpcode, op);
    }
    return done;
}

} // namespace sim
