// The RDMA engine's bring-up and release for VSI 0 on a 40-gigabit board
// opened through module 5, over the resource counts the engine answers:
// the object-memory query (first segment, segments allowed, each object
// type's largest count and entry size, the block sizes, the event-queue
// count, the hash multiplier, the timer buckets) and a commit whose count
// for one type the engine changes come from the input. The bring-up sizes
// the object memory, its segment table and its page-list pool from them.
// It answers success or an error; the release after it answers success
// and gives back every DMA block and table row the bring-up took.
//
// Input: first segment, segments (at most 16 are offered), per type (15) the count and the entry
// size's logarithm, the two block sizes, event queues, hash multiplier,
// timer buckets, then whether the commit's count is changed, its type and
// count.
#include "module5/chip/rumbel_hmc.h"
#include "module5/zantor_i.h"
#include "module5/zantor_iwarp.h"
#include "open_road.h"
#include "sim_process.h"

namespace rdma_bringup_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;
using Engine = sim::FortygigProtocolEngine;

constexpr const char* kName = "rdma_bringup";
const sim::PciAddress kAddress = sim::PciAddress::at(0x4A, 0);

struct Board {
    std::shared_ptr<sim::FortygigBoard> board;
    HUX_ADAPTER_HANDLE handle = nullptr;
    Engine::FpmAnswer sound;
};

Board& Get() {
    static Board* const made = [] {
        auto* b = new Board();
        device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
        const sim::FortygigBoardConfig config{};
        b->board = std::make_shared<sim::FortygigBoard>(
            config, sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)}));
        sim::FortygigPlacement placement;
        placement.address = kAddress;
        placement.registers = 0xD4000000ull;
        placement.msix = 0xD4800000ull;
        sim::AddFortygigFunction(*process.bus, placement, b->board);
        if (HuxInitializeAdapter(device_fuzz_sim::LibraryLocation(kAddress), nullptr, &b->handle, 0x60000000u) != 0 ||
            b->handle == nullptr)
            device_fuzz::Fail(kName, "the board did not open");
        b->sound = b->board->protocol_engine().settings().fpm;
        return b;
    }();
    return *made;
}

int RunOneInput(const uint8_t* data, size_t size) {
    Board& b = Get();
    device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
    Input in(data, size);
    Engine::FpmAnswer& fpm = b.board->protocol_engine().settings().fpm;
    fpm.first_sd = in.u32();
    // At most the 16 segments the engine's own answer allows: each paged
    // segment is backed by 512 DMA pages, and every block costs a look-up
    // in the library's fixed memory tables, so the 35 backed segments that
    // fuzzed counts reach under the query's 14-bit segment count take 40 s
    // an input under the sanitizers (a cost, not a fault).
    fpm.max_sds = in.u32() % 17;
    for (Engine::FpmType& type : fpm.types) {
        type.max_cnt = in.u32();
        type.log2_size = in.u8();
    }
    fpm.xf_block_size = in.u32();
    fpm.q1_block_size = in.u32();
    fpm.max_ceqs = in.u32();
    fpm.ht_multiplier = in.u32();
    fpm.timer_bucket = in.u32();
    if (in.u8() & 1) {
        const unsigned type = in.u8() % Engine::kTypes;
        b.board->faults().pe_commit_count = std::make_pair(type, in.u32());
    }

    const device_fuzz_road::Held before = device_fuzz_road::Now(process.host, *process.driver);
    (void)_HuxZantorInitializeProtocolEngine(b.handle, 0, TRUE);
    b.board->faults().pe_commit_count.reset();
    if (_HuxZantorReleaseProtocolEngine(b.handle) != 0)
        device_fuzz::Fail(kName, "the release failed");
    if (_HuxZantorProtocolEngineHasObjects(b.handle))
        device_fuzz::Fail(kName, "the release left the engine's objects");
    device_fuzz_road::ExpectSame(kName, "after the release", before,
                                 device_fuzz_road::Now(process.host, *process.driver));
    fpm = b.sound;
    return 0;
}

Seed Fpm(const Engine::FpmAnswer& fpm) {
    Seed seed;
    seed.u32(fpm.first_sd).u32(fpm.max_sds);
    for (const Engine::FpmType& type : fpm.types)
        seed.u32(type.max_cnt).u8(type.log2_size);
    seed.u32(fpm.xf_block_size).u32(fpm.q1_block_size).u32(fpm.max_ceqs).u32(fpm.ht_multiplier).u32(fpm.timer_bucket);
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
    const Engine::FpmAnswer sound{};
    std::vector<std::vector<uint8_t>> seeds;
    // The engine's own answer.
    seeds.push_back(Fpm(sound).u8(0).done());
    // Segments that do not fit; counts and sizes at their widest (products
    // past 32 bits); no queue pairs; a first segment past the table; a
    // commit that changes the page-list pool's count.
    Engine::FpmAnswer fpm = sound;
    fpm.max_sds = 10;
    seeds.push_back(Fpm(fpm).u8(0).done());
    fpm = sound;
    fpm.types[Engine::kQp].max_cnt = 0xFFFFFFFF;
    fpm.types[Engine::kQp].log2_size = 31;
    fpm.types[Engine::kPble].max_cnt = 0x10000000;
    seeds.push_back(Fpm(fpm).u8(0).done());
    fpm = sound;
    fpm.types[Engine::kQp].max_cnt = 0;
    fpm.types[Engine::kCq].max_cnt = 0;
    seeds.push_back(Fpm(fpm).u8(0).done());
    fpm = sound;
    fpm.first_sd = 0xFFFFFFF0;
    fpm.max_sds = 0xFFFFFFFF;
    seeds.push_back(Fpm(fpm).u8(0).done());
    fpm = sound;
    fpm.xf_block_size = 0;
    fpm.q1_block_size = 0xFFFFFFFF;
    fpm.max_ceqs = 0;
    fpm.ht_multiplier = 0xFFFFFFFF;
    seeds.push_back(Fpm(fpm).u8(0).done());
    seeds.push_back(Fpm(sound).u8(1).u8(Engine::kPble).u32(0x7FFC0).done());
    seeds.push_back(Fpm(sound).u8(1).u8(Engine::kQp).u32(0xFFFFFFFF).done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(rdma_bringup, RunOneInput, Seeds, "answers")

} // namespace rdma_bringup_fuzz
