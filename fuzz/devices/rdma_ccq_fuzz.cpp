// The RDMA engine's control completion queue and its event queues over
// entries the engine writes: the control queue pair, its completion queue,
// the completion event queue and the asynchronous event queue, set up
// afresh on DMA memory for each input; the input writes entries into the
// three rings (valid bits, contexts, entry indices, error codes, event
// sources), and each ring is read until it answers empty. A completion is
// taken only for this device's own control queue pair and an index inside
// its ring; an event names only a completion queue the device knows; each
// read ends within the ring's length.
//
// Input: flags (slot stride, ring sizes), then the control completions (32
// bytes each), the completion events (8 bytes each) and the asynchronous
// events (16 bytes each), as many as the input holds. A control context
// whose top byte is 0xA5 stands for the control queue pair's address, an
// event whose bits 56-62 are 0x25 for the control completion queue's.
#include <cstring>

#include "rdma_engine_setup.h"

namespace rdma_ccq_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "rdma_ccq";
constexpr UINT32 kCqpSize = 16;
constexpr UINT32 kMaxCcq = 16, kMaxCeq = 8, kMaxAeq = 8;
constexpr UINT64 kValid = 1ull << 63;
constexpr UINT64 kCqpToken = 0xA5, kCcqToken = 0x25;

struct Engine : device_fuzz_sim::RdmaEngine {
    zantor_dma_mem cqp_ring{}, host_ctx{}, ccq_ring{}, ccq_shadow{}, ceq_ring{}, aeq_ring{};
    std::vector<UINT64> scratch;
    rumbel_sc_cqp cqp{};
    rumbel_sc_cq ccq{};
    rumbel_sc_ceq ceq{};
    rumbel_sc_aeq aeq{};

    Engine() : RdmaEngine(kName, 4, 0xFF000000) {
        cqp_ring = Dma(64 * kCqpSize);
        host_ctx = Dma(64);
        ccq_ring = Dma(64 * kMaxCcq);
        ccq_shadow = Dma(64);
        ceq_ring = Dma(8 * kMaxCeq);
        aeq_ring = Dma(16 * kMaxAeq);
    }

    void Fresh(bool wide, UINT32 ccq_entries, UINT32 ceq_entries, UINT32 aeq_entries) {
        for (const zantor_dma_mem* mem : {&cqp_ring, &ccq_ring})
            HuxKMemset(mem->va, 0, static_cast<UINT32>(mem->size));
        HuxKMemset(ceq_ring.va, 0, 8 * kMaxCeq);
        HuxKMemset(aeq_ring.va, 0, 16 * kMaxAeq);
        cqp = {};
        scratch.assign(kCqpSize, 0);
        for (UINT32 i = 0; i < kCqpSize; ++i) {
            scratch[i] = 0x5C000u + i;
            // Each control entry carries an op code the completion reports.
            rumbel_set_64bit_val(static_cast<UINT64*>(cqp_ring.va) + 8 * i, 24, static_cast<UINT64>(i % 0x3F) << 32);
        }
        rumbel_cqp_init_info cqp_info{};
        cqp_info.host_ctx_pa = host_ctx.pa;
        cqp_info.sq_pa = cqp_ring.pa;
        cqp_info.dev = &dev;
        cqp_info.sq = static_cast<UINT64*>(cqp_ring.va);
        cqp_info.host_ctx = static_cast<UINT64*>(host_ctx.va);
        cqp_info.scratch_array = scratch.data();
        cqp_info.sq_size = kCqpSize;
        cqp_info.struct_ver = 1;
        ccq = {};
        rumbel_ccq_init_info ccq_info{};
        ccq_info.cq_pa = ccq_ring.pa;
        ccq_info.shadow_area_pa = ccq_shadow.pa;
        ccq_info.dev = &dev;
        ccq_info.cq_base = static_cast<rumbel_cqe*>(ccq_ring.va);
        ccq_info.shadow_area = static_cast<UINT64*>(ccq_shadow.va);
        ccq_info.num_elem = ccq_entries;
        ccq_info.avoid_mem_cflct = wide ? TRUE : FALSE;
        ceq = {};
        rumbel_ceq_init_info ceq_info{};
        ceq_info.ceqe_pa = ceq_ring.pa;
        ceq_info.dev = &dev;
        ceq_info.ceqe_base = static_cast<UINT64*>(ceq_ring.va);
        ceq_info.elem_cnt = ceq_entries;
        aeq = {};
        rumbel_aeq_init_info aeq_info{};
        aeq_info.aeq_elem_pa = aeq_ring.pa;
        aeq_info.dev = &dev;
        aeq_info.aeqe_base = static_cast<UINT32*>(aeq_ring.va);
        aeq_info.elem_cnt = aeq_entries;
        if (rumbel_sc_cqp_init(&cqp, &cqp_info) != RUMBEL_SUCCESS ||
            rumbel_sc_ccq_init(&ccq, &ccq_info) != RUMBEL_SUCCESS ||
            rumbel_sc_ceq_init(&ceq, &ceq_info) != RUMBEL_SUCCESS ||
            rumbel_sc_aeq_init(&aeq, &aeq_info) != RUMBEL_SUCCESS)
            device_fuzz::Fail(kName, "the control queues did not initialise");
        // As after the control queue pair's create: a few entries posted.
        cqp.sq_ring.head = kCqpSize / 2;
    }
};

Engine& TheEngine() {
    static Engine* const engine = new Engine();
    return *engine;
}

int RunOneInput(const uint8_t* data, size_t size) {
    Engine& engine = TheEngine();
    Input input(data, size);
    const uint8_t flags = input.u8();
    const bool wide = (flags & 0x80) != 0;
    const UINT32 ccq_entries = 1 + (flags & 0x0F);
    const UINT32 ceq_entries = 1 + (flags >> 4 & 0x07);
    const UINT32 aeq_entries = ceq_entries;
    engine.Fresh(wide, ccq_entries, ceq_entries, aeq_entries);

    const uint8_t counts = input.u8();
    const UINT32 ccq_count = std::min<UINT32>(counts & 0x0F, ccq_entries);
    const UINT32 ceq_count = std::min<UINT32>(counts >> 4 & 0x03, ceq_entries) * 2;
    const UINT32 stride = wide ? 64 : 32;
    auto* ccq_ring = static_cast<UINT8*>(engine.ccq_ring.va);
    for (UINT32 slot = 0; slot < ccq_count; ++slot) {
        UINT64 words[4];
        for (UINT64& word : words)
            word = input.u64();
        if (words[1] >> 56 == kCqpToken)
            words[1] = static_cast<UINT64>(reinterpret_cast<uintptr_t>(&engine.cqp));
        for (UINT32 q = 0; q < 4; ++q)
            rumbel_set_64bit_val(reinterpret_cast<UINT64*>(ccq_ring + slot * stride), q * 8, words[q]);
    }
    for (UINT32 slot = 0; slot < std::min(ceq_count, ceq_entries); ++slot) {
        UINT64 entry = input.u64();
        if ((entry >> 56 & 0x7F) == kCcqToken)
            entry = (entry & kValid) | rumbel_cq_context(&engine.ccq);
        rumbel_set_64bit_val(static_cast<UINT64*>(engine.ceq_ring.va), slot * 8, entry);
    }
    for (UINT32 slot = 0; slot < aeq_entries && input.left() > 0; ++slot) {
        rumbel_set_64bit_val(static_cast<UINT64*>(engine.aeq_ring.va), slot * 16, input.u64());
        rumbel_set_64bit_val(static_cast<UINT64*>(engine.aeq_ring.va), slot * 16 + 8, input.u64());
    }

    for (UINT32 read = 0;; ++read) {
        rumbel_ccq_cqe_info info{};
        if (rumbel_sc_ccq_get_cqe_info(&engine.ccq, &info) != RUMBEL_SUCCESS)
            break;
        if (info.cqp != &engine.cqp)
            device_fuzz::Fail(kName, "a control completion was taken for another queue pair");
        if (read > 2 * ccq_entries)
            device_fuzz::Fail(kName, "the control completion queue does not drain");
    }
    for (UINT32 read = 0;; ++read) {
        rumbel_sc_cq* cq = rumbel_sc_process_ceq(&engine.dev, &engine.ceq);
        if (cq == nullptr)
            break;
        if (cq != &engine.ccq)
            device_fuzz::Fail(kName, "an event named a completion queue the device does not know");
        if (read > 2 * ceq_entries)
            device_fuzz::Fail(kName, "the completion event queue does not drain");
    }
    for (UINT32 read = 0;; ++read) {
        rumbel_aeqe_info info{};
        if (rumbel_sc_get_next_aeqe(&engine.aeq, &info) != RUMBEL_SUCCESS)
            break;
        if (read > 2 * aeq_entries)
            device_fuzz::Fail(kName, "the asynchronous event queue does not drain");
    }
    return 0;
}

constexpr UINT64 kCqp = kCqpToken << 56;
constexpr UINT64 kCcq = kCcqToken << 56;

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Two control completions of posted entries, an event for the control
    // completion queue, and a queue-pair and a CQ asynchronous event: the
    // answers the engine stand-in gives.
    Seed good = Seed().u8(0x7F).u8(0x12);
    good.u64(0).u64(kCqp).u64(0x11).u64(kValid | 1ull << 32);
    good.u64(0).u64(kCqp).u64(0x22).u64(kValid | 2ull << 32);
    good.u64(kValid | kCcq).u64(0);
    good.u64(0x1000).u64(kValid | 1ull << 50 | 0x0102ull << 34 | 3ull << 18 | 9);
    good.u64(0x2000).u64(kValid | 2ull << 50 | 0x0203ull << 34 | 5);
    seeds.push_back(good.done());
    // Faults: an error completion, an index past the control ring, an
    // unknown context, events for unknown queues, every event source, a
    // whole ring of valid entries in 64-byte slots.
    Seed faults = Seed().u8(0x33).u8(0x34);
    faults.u64(0).u64(kCqp).u64(0).u64(kValid | 1ull << 55 | 0x0203 | 3ull << 32);
    faults.u64(0).u64(kCqp).u64(0).u64(kValid | 0x3FFFull << 32);
    faults.u64(0).u64(0x1234).u64(0).u64(kValid);
    faults.u64(0).u64(0).u64(0).u64(kValid);
    faults.u64(kValid | 0x1234).u64(kValid).u64(kValid | kCcq).u64(0);
    for (UINT64 source = 0; source < 4; ++source)
        faults.u64(source).u64(kValid | (source * 4 + 3) << 50 | 1ull << 33 | source << 18);
    seeds.push_back(faults.done());
    Seed full = Seed().u8(0x8F).u8(0x3F);
    for (UINT32 i = 0; i < 15; ++i)
        full.u64(i).u64(kCqp).u64(i).u64(kValid | static_cast<UINT64>(i) << 32);
    seeds.push_back(full.done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(rdma_ccq, RunOneInput, Seeds, "entries")

} // namespace rdma_ccq_fuzz
