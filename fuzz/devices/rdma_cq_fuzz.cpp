// The RDMA engine's completion poll over entries the engine writes: a queue
// pair and a completion queue on DMA memory, known to the engine's device
// record, set up afresh for each input; the input posts a few send, filler
// and receive entries as a caller would, writes completion entries (valid
// bit, op codes, queue ids, indices, lengths, error bits and the context,
// which names the queue pair or anything else) into the ring, and the queue
// is polled until it answers empty and cleaned. Every poll keeps the rings'
// indices inside the rings, and the polls end within a bound the ring
// sizes give.
//
// Input: flags (slot stride, receive fragments), the posts, then 32-byte
// completion entries. A context whose top byte is 0xA5 stands for the
// queue pair's address (which differs from run to run).
#include <cstring>

#include "rdma_engine_setup.h"

namespace rdma_cq_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "rdma_cq";
constexpr UINT32 kDepth = 32;
constexpr UINT32 kCqSize = 16;
constexpr UINT64 kValid = 1ull << 63;
constexpr UINT64 kQpToken = 0xA5;

struct Engine : device_fuzz_sim::RdmaEngine {
    zantor_dma_mem sq{}, rq{}, qp_shadow{}, cq_ring{}, cq_shadow{};
    std::vector<UINT64> sq_ids, rq_ids;
    rumbel_sc_qp qp{};
    rumbel_sc_cq cq{};

    Engine() : RdmaEngine(kName, 3, 0xFEC00000) {
        sq = Dma(4096);
        rq = Dma(4096);
        qp_shadow = Dma(64);
        cq_ring = Dma(64 * kCqSize);
        cq_shadow = Dma(64);
    }

    // A fresh queue pair (receive entries of `fragments` fragments) and a
    // fresh, empty completion queue.
    void Fresh(UINT8 fragments, bool wide_slots) {
        HuxKMemset(sq.va, 0, 4096);
        HuxKMemset(rq.va, 0, 4096);
        HuxKMemset(qp_shadow.va, 0, 64);
        HuxKMemset(cq_ring.va, 0, 64 * kCqSize);
        HuxKMemset(cq_shadow.va, 0, 64);
        rumbel_dev_forget_qp(&dev, &qp);
        qp = {};
        rumbel_qp_uk_init_info info{};
        info.sq = static_cast<rumbel_qp_quanta*>(sq.va);
        info.rq = static_cast<rumbel_qp_quanta*>(rq.va);
        info.shadow_area = static_cast<UINT64*>(qp_shadow.va);
        info.wqe_alloc_reg = Doorbell();
        info.qp_id = 9;
        info.sq_size = kDepth;
        info.rq_size = kDepth;
        info.max_sq_frag_cnt = 4;
        info.max_rq_frag_cnt = fragments;
        // The id arrays hold exactly the ring's entries (the send ring
        // counts 32-byte units).
        sq_ids.assign(4u * kDepth, 0);
        rq_ids.assign(kDepth, 0);
        info.sq_wrid_array = sq_ids.data();
        info.rq_wrid_array = rq_ids.data();
        if (rumbel_qp_uk_init(&qp.qp_uk, &info) != RUMBEL_SUCCESS || !rumbel_dev_track_qp(&dev, &qp))
            device_fuzz::Fail(kName, "the queue pair did not initialise");
        sq_ids.resize(qp.qp_uk.sq_ring.size);
        qp.qp_uk.sq_wrid_array = sq_ids.data();
        cq = {};
        cq.dev = &dev;
        rumbel_cq_uk_init_info cq_info{};
        cq_info.cq_base = static_cast<rumbel_cqe*>(cq_ring.va);
        cq_info.shadow_area = static_cast<UINT64*>(cq_shadow.va);
        cq_info.cq_size = kCqSize;
        cq_info.cq_id = 5;
        cq_info.cqe_alloc_reg = Doorbell();
        cq_info.avoid_mem_cflct = wide_slots ? TRUE : FALSE;
        if (rumbel_cq_uk_init(&cq.cq_uk, &cq_info) != RUMBEL_SUCCESS)
            device_fuzz::Fail(kName, "the completion queue did not initialise");
    }
};

Engine& TheEngine() {
    static Engine* const engine = new Engine();
    return *engine;
}

void CheckRings(const Engine& engine) {
    const rumbel_qp_uk& uk = engine.qp.qp_uk;
    const rumbel_cq_uk& cq = engine.cq.cq_uk;
    if (uk.sq_ring.tail >= uk.sq_ring.size || uk.rq_ring.tail >= uk.rq_ring.size ||
        cq.cq_ring.head >= cq.cq_ring.size || cq.cq_ring.tail >= cq.cq_ring.size)
        device_fuzz::Fail(kName, "a ring index left its ring");
}

int RunOneInput(const uint8_t* data, size_t size) {
    Engine& engine = TheEngine();
    Input input(data, size);
    const uint8_t flags = input.u8();
    const bool wide = (flags & 0x80) != 0;
    engine.Fresh(static_cast<UINT8>(1 + (flags & 0x3)), wide);
    rumbel_qp_uk* uk = &engine.qp.qp_uk;

    // The caller's posts: a count, then one byte each (kind and fragments).
    rumbel_sge sges[4] = {{0x100, 64, 0x300}, {0x200, 32, 0x400}, {0x300, 16, 0x500}, {0x400, 8, 0x600}};
    const uint8_t posts = input.u8() % 12;
    for (uint8_t i = 0; i < posts; ++i) {
        const uint8_t post = input.u8();
        const UINT64 wr_id = 0x1000u + i;
        switch (post % 3) {
        case 0: {
            rumbel_post_sq_info info{};
            info.wr_id = wr_id;
            info.op_type = 3;
            info.signaled = (post & 0x80) != 0 ? TRUE : FALSE;
            info.op.send.sg_list = sges;
            info.op.send.num_sges = static_cast<UINT8>(1 + (post >> 2) % 4);
            (void)rumbel_send(uk, &info, 0, FALSE);
            break;
        }
        case 1:
            (void)rumbel_nop(uk, wr_id, (post & 0x80) != 0 ? TRUE : FALSE, FALSE);
            break;
        default: {
            rumbel_post_rq_info info{};
            info.wr_id = wr_id;
            info.sg_list = sges;
            info.num_sges = static_cast<UINT8>(1 + (post >> 2) % 2);
            (void)rumbel_post_receive(uk, &info);
            break;
        }
        }
    }

    // The engine's completions, in the slots from the head on.
    const UINT32 stride = wide ? 64 : 32;
    auto* ring = static_cast<UINT8*>(engine.cq_ring.va);
    for (UINT32 slot = 0; slot < kCqSize && input.left() > 0; ++slot) {
        UINT64 words[4];
        for (UINT64& word : words)
            word = input.u64();
        if (words[1] >> 56 == kQpToken)
            words[1] = static_cast<UINT64>(reinterpret_cast<uintptr_t>(&engine.qp));
        for (UINT32 q = 0; q < 4; ++q)
            rumbel_set_64bit_val(reinterpret_cast<UINT64*>(ring + slot * stride), q * 8, words[q]);
    }

    // A flushed entry reports one queue entry per poll; every other poll
    // consumes an entry: the polls end within the rings' lengths.
    const UINT32 bound = 2 * kCqSize * (uk->sq_ring.size + uk->rq_ring.size + 2);
    UINT32 polls = 0;
    for (;;) {
        rumbel_cq_poll_info info{};
        const rumbel_status_code status = rumbel_cq_poll_completion(&engine.cq.cq_uk, &info, TRUE);
        CheckRings(engine);
        if (status == RUMBEL_ERR_QUEUE_EMPTY || status == RUMBEL_ERR_RING_FULL)
            break;
        if (++polls > bound)
            device_fuzz::Fail(kName, "the completion poll does not end");
    }
    (void)rumbel_clean_cq(uk, &engine.cq.cq_uk);
    CheckRings(engine);
    return 0;
}

// A completion entry: bytes/sequence word, context, queue-pair id word, and
// the status word.
Seed& Cqe(Seed& seed, UINT64 word0, UINT64 context, UINT64 word2, UINT64 word3) {
    seed.u64(word0).u64(context).u64(word2).u64(word3);
    return seed;
}

constexpr UINT64 kQp = kQpToken << 56;
constexpr UINT64 kSend = 1ull << 62, kError = 1ull << 55;
constexpr UINT64 Index(UINT64 index) { return index << 32; }

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Two signalled sends and a receive completed in order.
    Seed good = Seed().u8(0).u8(3).u8(0x80).u8(0x80).u8(2);
    Cqe(good, 0, kQp, 9ull << 32, kValid | kSend | Index(1) | 3ull << 56);
    Cqe(good, 0, kQp, 9ull << 32, kValid | kSend | Index(2) | 3ull << 56);
    Cqe(good, 64, kQp, 9ull << 32, kValid | Index(0));
    seeds.push_back(good.done());
    // A flushed send queue behind filler NOPs, and a flushed receive queue
    // of three entries, in 64-byte slots.
    Seed flushed = Seed().u8(0x80).u8(6).u8(1).u8(1).u8(0x80).u8(2).u8(2).u8(2);
    Cqe(flushed, 0, kQp, 9ull << 32, kValid | kSend | kError | 0x0203);
    Cqe(flushed, 0, kQp, 9ull << 32, kValid | kError | 0x0101);
    seeds.push_back(flushed.done());
    // Faults: an unknown context, a shared-queue entry, indices past both
    // rings, a whole ring of valid entries (the head wraps and the polarity
    // flips), and a stale entry of the other polarity.
    Seed faults = Seed().u8(1).u8(2).u8(0x80).u8(2);
    Cqe(faults, 0, 0x1234, 0, kValid | kSend);
    Cqe(faults, 0, kQp, 0, kValid | 1ull << 52);
    Cqe(faults, 0, kQp, 0, kValid | kSend | Index(0x3FFF));
    Cqe(faults, 0xFFFFFFFF, kQp, 0, kValid | Index(0x3FFF));
    Cqe(faults, 0, 0, 0, kValid);
    Cqe(faults, 0, kQp, 0, Index(1));
    seeds.push_back(faults.done());
    Seed full = Seed().u8(0).u8(0);
    for (UINT32 i = 0; i < kCqSize; ++i)
        Cqe(full, i, kQp, 0, kValid | kSend | kError | Index(i));
    seeds.push_back(full.done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(rdma_cq, RunOneInput, Seeds, "completions")

} // namespace rdma_cq_fuzz
