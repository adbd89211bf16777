// The 40-gigabit controller's RDMA protocol engine, as its driver's control
// path sees it: one register block of its own (rows at their offsets in the
// register window, base 0), mounted in the board's mount table, reaching
// host memory only through the board's DMA port.
//
// Registers of the physical function (a virtual function's set is plain
// storage, recorded by the mount table):
//   0xB81A0  bit 0 engine enabled (reset 1); a disabled engine never starts
//            its control queue pair
//   0xBE484  bits 4-5 PE doorbell mode (reset 1); the other bits are not the
//            engine's
//   0x8200 / 0x8180  host-context address high / low. Writing the low half
//            with a non-zero address reads the 64-byte context (word 0
//            bits 8-11: 2^(code+1) entries; word 1 the ring; word 3 the
//            completion context), resets the ring position (index 0,
//            expected valid bit 1) and sets the status 0x8100 to 1; writing
//            a zero address stops the queue pair (status 0)
//   0x8000   doorbell: every entry from the position up to the written head
//            is executed; an entry whose valid bit is not the expected one
//            (it flips at each wrap) stops processing (a protocol fault)
//   0x8080   bits 0-10 the index after the last completed entry; bit 31 set
//            by an error completion while no control completion queue
//            exists (or on demand), cleared by the read that sees it
//   0x8880   error code: major in bits 16-31, minor in bits 0-15
//   0x131080, 0x131100, 0x131180  CQ arm, CEQ acknowledge, AEQ repost:
//            recorded
//   0xC82C0 + 4f  page-descriptor invalidations of function f: recorded
//            (the own function's 0xC0300 is the LAN cache block's)
//   counters  the 9 32-bit counters (0x10600 ...) and 26 64-bit counters
//            (0x10200 ...) of the statistics, 4 f and 8 f further on for
//            function f, 0x8000 further on for a virtual function: plain
//            storage read by 4- and 8-byte accesses, set by tests
//
// Each executed entry completes: the tail register moves on and, once a
// control completion queue (CCQ) exists, a 32-byte (64 with the create's
// header bit 61) entry goes to its next slot: word 1 the host context's
// word 3, word 2 the command's return value, word 3 minor and major error
// codes, the entry index in bits 32-45, bit 55 error, bit 63 the valid bit
// (1 on the first pass, flipping at wrap). The CCQ's own create (opcode 3,
// CQ 0, while none exists) completes into the new CCQ. A completion that
// finds the CCQ full (the software head in shadow word 0) is dropped and
// counted.
//
// The FPM layout the engine lays out at a commit: the types in type order
// from FPM address 0 (first SD index 0), each base rounded up to 512 bytes
// (4 KB with Settings::align_4k), one 8192-byte APBVT entry reserved though
// its commit word is 0; the answer in place: the count and the base in
// 512-byte units.
//
// The data path (protocol_engine_data.cpp), on work queues of its own:
//   0x20D800 + 4v, 0x209800 + 4v (v < 384)  per-VSI enables and loopback:
//            plain storage; sends loop back only while bit 20 of VSI 0's
//            loopback register is set (else they complete with an error)
//   0x4E3000 QP doorbell (value: the QP id): from its send tail every entry
//            whose valid bit is the send polarity is executed (NOP, send,
//            RDMA write and read, bind, local invalidate), the tail (units)
//            written into shadow qword 0 after each. A created QP's tail
//            starts at unit 1 (unit 0 is the connection-setup slot, marked
//            used on the first pass: its qword 3 gets valid bit 1).
//   0x4C4200 CQ doorbell (value: the CQ id): arms the CQ; its next entry
//            posts a CEQ entry when it was created with a CEQ.
// A send lands in the next receive entry of its partner (the pair named by
// pair(), else the other live QP of the same source port). STags resolve as
// index = bits 8-31, key = bits 0-7, in the QP's protection domain,
// offsets zero-based, lengths inside the region. A failure completes the
// entry with an error and flushes the QP: the rest of its send queue
// follows that completion, its posted receives get one flushed completion.
// CQEs go to the CQ of context word 17, context word 21 in qword 1; a full
// CQ is not overwritten: an AEQ entry (source 2) is posted instead.
//
// Error completions (major, minor):
//   kErrorUnknownOpcode (0x8002, opcode), kErrorObjectIndex (0x8003, type)
//   when an object index is at or above the committed count,
//   kErrorNotBacked (0x8004, type) when an object's FPM bytes are not
//   backed (segment not valid, or its page descriptor without bit 0),
//   kErrorCountTooLarge (0x8005, type) for a commit count above max_cnt,
//   kErrorTableFull (0x8006, 0) when no local MAC/IP slot is free.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/register_block.h"

namespace sim {

class FortygigProtocolEngine : public RegisterBlock {
  public:
    // ---- registers (offsets in the register window) -------------------------------------
    static constexpr uint32_t kEnable = 0xB81A0, kDoorbellConfig = 0xBE484;
    static constexpr uint32_t kContextHigh = 0x8200, kContextLow = 0x8180, kStatus = 0x8100, kDoorbell = 0x8000,
                              kTail = 0x8080, kErrorCodes = 0x8880;
    static constexpr uint32_t kCqArm = 0x131080, kCeqAck = 0x131100, kAeqRepost = 0x131180;
    static constexpr uint32_t kPageInvalidate = 0xC82C0; // + 4 f
    // The data path's doorbells, past the first 4 MB of the window.
    static constexpr uint32_t kQpDoorbell = 0x4E3000, kCqDoorbell = 0x4C4200;
    static bool is_doorbell(uint64_t offset) { return offset == kQpDoorbell || offset == kCqDoorbell; }
    static constexpr uint32_t kVsiEnable = 0x20D800, kVsiLoopback = 0x209800, kVsis = 384;
    static constexpr uint32_t kVsiLoopbackBit = 1u << 20;
    // Data-path error codes (CQE major bits 16-23, minor bits 0-7).
    static constexpr uint8_t kDataMajor = 0x05, kFlushMajor = 0x06;
    static constexpr uint8_t kMinorBadStag = 1, kMinorDomain = 2, kMinorLength = 3, kMinorNoReceive = 4,
                             kMinorNoLoopback = 5, kMinorDma = 6, kMinorFlushed = 0;
    static constexpr unsigned kAeSourceCq = 2;
    static constexpr uint16_t kAeCqOverflow = 0x0102;
    static constexpr uint32_t kTailError = 0x80000000u;
    static constexpr uint32_t kVfCounterOffset = 0x8000;
    static constexpr std::array<uint32_t, 9> kCounters32 = {0x10600, 0x10700, 0x12E00, 0x11200, 0x11300,
                                                            0x12F00, 0x13600, 0x13200, 0x13300};
    static constexpr std::array<uint32_t, 26> kCounters64 = {
        0x10200, 0x10400, 0x10800, 0x10C00, 0x11A00, 0x11C00, 0x11E00, 0x12200, 0x10E00,
        0x11000, 0x11400, 0x11800, 0x12400, 0x12600, 0x12800, 0,       0x13000, 0x13400,
        0x13E00, 0x14000, 0x13C00, 0x14400, 0x14600, 0x14200, 0x14800, 0x14A00};

    // ---- error completions ---------------------------------------------------------------
    static constexpr uint16_t kErrorUnknownOpcode = 0x8002, kErrorObjectIndex = 0x8003, kErrorNotBacked = 0x8004,
                              kErrorCountTooLarge = 0x8005, kErrorTableFull = 0x8006;

    // ---- object types of the FPM map -------------------------------------------------------
    static constexpr unsigned kTypes = 15;
    static constexpr unsigned kQp = 0, kCq = 1, kArp = 4, kApbvt = 5, kMr = 6, kXffl = 8, kQ1fl = 10, kPble = 14;

    // What the FPM query answers.
    struct FpmType {
        uint32_t max_cnt;
        uint8_t log2_size;
    };
    struct FpmAnswer {
        uint32_t first_sd = 0;
        uint32_t max_sds = 16;
        // Per type (the APBVT row has no word in the answer: its entry is
        // 8192 bytes).
        std::array<FpmType, kTypes> types = {{{1024, 9},
                                              {1024, 5},
                                              {0, 5},
                                              {4096, 4},
                                              {512, 5},
                                              {1, 13},
                                              {4096, 6},
                                              {2048, 7},
                                              {1024, 2},
                                              {8192, 6},
                                              {1024, 2},
                                              {512, 3},
                                              {0, 0},
                                              {0, 0},
                                              {0x80000, 3}}};
        uint32_t xf_block_size = 64;
        uint32_t q1_block_size = 64;
        uint32_t max_ceqs = 8;
        uint32_t ht_multiplier = 4;
        uint32_t timer_bucket = 512;
    };
    struct Settings {
        FpmAnswer fpm;
        bool align_4k = false; // commit bases rounded to 4 KB instead of 512 bytes
    };

    // Faults on demand.
    struct Faults {
        bool pe_never_starts = false; // the status stays 0; the error code below is set
        uint32_t pe_start_error = 0x80010002u;
        bool pe_never_stops = false; // the status stays 1 after a zero address
        // A chosen opcode completes with these codes, or never.
        std::optional<uint8_t> pe_fail_opcode;
        uint16_t pe_fail_major = 0, pe_fail_minor = 0;
        std::optional<uint8_t> pe_hang_opcode;
        bool pe_tail_error = false; // 0x8080 bit 31 until a read sees it
        // The next CCQ entry names a foreign context or an index outside the
        // CQP ring.
        bool pe_foreign_context = false;
        bool pe_index_outside = false;
        // The next local MAC/IP allocation answers this index and allocates
        // nothing.
        std::optional<uint32_t> pe_local_index;
        // A commit answer that changes one type's count.
        std::optional<std::pair<unsigned, uint32_t>> pe_commit_count;
        // The data path: QP doorbells that never arrive, and the next CQE
        // naming a foreign context or an index outside its ring.
        unsigned pe_lost_doorbells = 0;
        bool pe_cqe_foreign_context = false;
        bool pe_cqe_index_outside = false;
    };
    struct Counters {
        uint64_t pe_entries = 0;             // entries executed
        uint64_t pe_error_completions = 0;   // completions with the error bit
        uint64_t pe_protocol_faults = 0;     // entries with a wrong valid bit, refused DMA
        uint64_t pe_dropped_completions = 0; // a full CCQ
        uint64_t pe_doorbells = 0;
        uint64_t pe_work_entries = 0; // data-path entries executed
        uint64_t pe_cqes = 0;         // data-path completions written
        uint64_t pe_cq_overflows = 0; // completions refused by a full CQ
        uint64_t pe_bytes_moved = 0;  // payload bytes of sends, writes, reads
    };

    // One executed entry as the engine read it.
    struct Entry {
        uint32_t index;
        std::array<uint64_t, 8> qword;
        uint8_t opcode() const { return static_cast<uint8_t>((qword[3] >> 32) & 0x3Fu); }
        bool operator==(const Entry&) const = default;
    };
    struct Completion {
        uint32_t index;
        uint8_t opcode;
        bool error;
        uint16_t major, minor;
        uint32_t op_ret_val;
    };
    struct CompletionQueue {
        uint64_t ring = 0, shadow = 0, context = 0;
        uint32_t size = 0, stride = 32;
        uint32_t position = 0;
        bool valid = true;
        std::optional<uint32_t> ceq; // created with a CEQ
        bool armed = false;
    };
    // A queue pair of the data path as its create found it.
    struct DataQueuePair {
        uint64_t shadow = 0, sq = 0, rq = 0;
        uint32_t sq_units = 0, sq_tail = 1;
        bool sq_valid = true;
        uint32_t rq_entries = 0, rq_shift = 0, rq_position = 0;
        bool rq_valid = true;
        uint16_t pd = 0, source_port = 0;
        uint32_t send_cq = 0, receive_cq = 0;
        uint64_t completion_context = 0;
        bool flushed = false;
    };
    struct EventQueue {
        uint64_t ring = 0;
        uint32_t count = 0;
        uint32_t position = 0;
        bool valid = true;
    };
    struct Stag {
        uint8_t key = 0;
        uint16_t pd = 0;
        uint64_t address = 0, length = 0;
        uint64_t bus = 0; // the region's bus address (a contiguous registration)
        uint8_t rights = 0;
        bool mr = false;
        bool registered = false;
    };
    struct Segment {
        bool valid = false, direct = false;
        uint64_t address = 0;
    };
    struct FpmObject {
        uint32_t count = 0;
        uint64_t base = 0;
    };

    FortygigProtocolEngine(DmaPort& dma, Faults& faults, Counters& counters)
        : dma_(&dma), faults_(&faults), counters_(&counters) {}

    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    Settings& settings() { return settings_; }

    // ---- what the engine keeps -------------------------------------------------------------
    bool running() const { return running_; }
    uint32_t ring_size() const { return ring_size_; }
    uint64_t completion_context() const { return context_word3_; }
    const std::vector<Entry>& executed() const { return executed_; }
    const std::vector<Completion>& completions() const { return completions_; }
    void clear_record() {
        executed_.clear();
        completions_.clear();
    }
    const std::optional<CompletionQueue>& ccq() const { return ccq_; }
    const std::map<uint32_t, uint64_t>& queue_pairs() const { return qps_; } // id -> host context address
    const std::map<uint32_t, CompletionQueue>& completion_queues() const { return cqs_; }
    const std::map<uint32_t, Stag>& stags() const { return stags_; }
    const std::map<uint16_t, uint64_t>& arp_entries() const { return arp_; } // index -> MAC
    const std::map<uint8_t, uint64_t>& local_addresses() const { return local_; }
    const std::set<uint16_t>& apbvt_ports() const { return ports_; }
    const std::vector<Entry>& quad_hash() const { return quad_hash_; }
    const std::map<uint32_t, EventQueue>& ceqs() const { return ceqs_; }
    const std::optional<EventQueue>& aeq() const { return aeq_; }
    const std::map<uint32_t, Segment>& segments() const { return segments_; }
    bool committed() const { return committed_; }
    const std::array<FpmObject, kTypes>& fpm_objects() const { return fpm_; }
    // Register writes the engine only records, in order.
    const std::vector<uint32_t>& cq_arms() const { return cq_arms_; }
    const std::vector<uint32_t>& ceq_acks() const { return ceq_acks_; }
    const std::vector<uint32_t>& aeq_reposts() const { return aeq_reposts_; }
    const std::vector<std::pair<unsigned, uint32_t>>& page_invalidations() const { return invalidations_; }

    // ---- events and counters on demand ---------------------------------------------------
    // An 8-byte entry at the CEQ's next slot (its valid bit unless `wrong_valid`).
    bool inject_ceq(uint32_t ceq_id, uint64_t context, bool wrong_valid = false);
    // A 16-byte entry at the AEQ's next slot; bit 63 of word 1 is the
    // queue's valid bit.
    bool inject_aeq(uint64_t word0, uint64_t word1);
    static uint32_t counter32_offset(unsigned index, unsigned function, bool vf = false) {
        return kCounters32[index] + 4u * function + (vf ? kVfCounterOffset : 0);
    }
    static uint32_t counter64_offset(unsigned index, unsigned function, bool vf = false) {
        return kCounters64[index] + 8u * function + (vf ? kVfCounterOffset : 0);
    }
    void set_counter32(unsigned index, unsigned function, uint32_t value, bool vf = false) {
        set(counter32_offset(index, function, vf), value);
    }
    void set_counter64(unsigned index, unsigned function, uint64_t value, bool vf = false);

    // ---- the data path ----------------------------------------------------------------------
    const std::map<uint32_t, DataQueuePair>& data_queue_pairs() const { return data_qps_; }
    // Sends of a and b go to each other (in place of the same-port rule).
    void pair(uint32_t a, uint32_t b) {
        partners_[a] = b;
        partners_[b] = a;
    }
    // Flushes a QP: the posted entries of each queue in one flushed CQE.
    bool flush(uint32_t qp);

    // The bus address of an FPM byte (none: not backed).
    std::optional<uint64_t> resolve(uint64_t fpm_address);

  private:
    void write_context_low(uint32_t offset, uint32_t before, uint32_t value);
    void write_doorbell(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_tail(uint32_t offset, uint32_t value);
    void write_arm(uint32_t offset, uint32_t before, uint32_t value);
    void write_ack(uint32_t offset, uint32_t before, uint32_t value);
    void write_repost(uint32_t offset, uint32_t before, uint32_t value);
    void write_invalidate(uint32_t offset, uint32_t before, uint32_t value);
    void write_qp_doorbell(uint32_t offset, uint32_t before, uint32_t value);
    void write_cq_doorbell(uint32_t offset, uint32_t before, uint32_t value);

    // The data path (protocol_engine_data.cpp).
    struct WorkEntry;
    void create_data_qp(uint32_t id, uint64_t shadow, const std::array<uint64_t, 32>& context);
    void run_send_queue(uint32_t id);
    // One send-side entry: 0 done, else the minor error code.
    uint8_t run_entry(uint32_t id, DataQueuePair& qp, const WorkEntry& entry, uint32_t* bytes);
    uint8_t send(uint32_t id, DataQueuePair& qp, const WorkEntry& entry, uint32_t* bytes);
    // The bytes a send or RDMA write takes: its inline data, or its local
    // fragments read through their steering tags in the queue pair's
    // domain. 0, else the minor error code of the first refused fragment.
    uint8_t gather(const DataQueuePair& qp, const WorkEntry& entry, std::vector<uint8_t>* payload) const;
    std::optional<uint32_t> partner_of(uint32_t id) const;
    std::optional<uint64_t> resolve_stag(uint32_t stag, uint16_t pd, uint64_t offset, uint64_t length,
                                         uint8_t* minor) const;
    void flush_queues(uint32_t id, DataQueuePair& qp, bool send_side);
    struct Cqe {
        uint32_t index = 0;
        uint8_t op = 0;
        bool send_side = false, error = false;
        uint8_t major = 0, minor = 0;
        uint32_t bytes = 0;
    };
    void post_cqe(uint32_t qp_id, const DataQueuePair& qp, const Cqe& cqe);
    bool loopback_on() const { return (get(kVsiLoopback) & kVsiLoopbackBit) != 0; }

    // One entry's execution: its completion (nullopt: it never completes).
    std::optional<Completion> execute(const Entry& entry);
    void complete(const Completion& completion);
    Completion error(const Entry& entry, uint16_t major, uint16_t minor) const;
    // An object of a type at an index: its committed count and its backing.
    std::optional<Completion> check_object(const Entry& entry, unsigned type, uint32_t index);
    void create_cq(const Entry& entry, uint32_t id);
    void update_segments(const Entry& entry);
    void answer_query(uint64_t buffer);
    std::optional<Completion> commit(const Entry& entry, uint64_t buffer);
    uint64_t object_size(unsigned type) const;

    static const RegisterSpec kRows[];

    DmaPort* dma_;
    Faults* faults_;
    Counters* counters_;
    Settings settings_;

    bool running_ = false;
    uint64_t ring_ = 0;
    uint32_t ring_size_ = 0;
    uint64_t context_word3_ = 0;
    uint32_t position_ = 0;
    bool expected_valid_ = true;
    bool tail_error_ = false;

    std::vector<Entry> executed_;
    std::vector<Completion> completions_;
    std::optional<CompletionQueue> ccq_;
    std::map<uint32_t, uint64_t> qps_;
    std::map<uint32_t, std::array<uint64_t, 32>> qp_contexts_;
    std::map<uint32_t, CompletionQueue> cqs_;
    std::map<uint32_t, DataQueuePair> data_qps_;
    std::map<uint32_t, uint32_t> partners_;
    std::map<uint32_t, Stag> stags_;
    std::map<uint16_t, uint64_t> arp_;
    std::map<uint8_t, uint64_t> local_;
    std::set<uint8_t> local_allocated_;
    std::set<uint16_t> ports_;
    std::vector<Entry> quad_hash_;
    std::map<uint32_t, EventQueue> ceqs_;
    std::optional<EventQueue> aeq_;
    std::map<uint32_t, Segment> segments_;
    bool committed_ = false;
    std::array<FpmObject, kTypes> fpm_{};
    std::vector<uint32_t> cq_arms_, ceq_acks_, aeq_reposts_;
    std::vector<std::pair<unsigned, uint32_t>> invalidations_;
};

} // namespace sim
