// The RDMA engine's control queue pair on the 40-gigabit board model and
// its protocol-engine stand-in: host CPU time of one NOP posted and waited
// for through the control completion queue, and of one FPM sizing
// (rumbel_config_fpm_values: query, sizing, commit) for 128 queue pairs.
//
// Run: build/release/bench/bench_cqp_command [nops]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "pci/pci_bus.h"
#include "rumbel_hmc.h"
#include "testing/hux_test_support.h"
#include "tests/support/test_adapter.h"
#include "zantor_type.h"

namespace {

// CPU time of the whole process in microseconds, so time spent sleeping does not count. For
// example, 2 s and 500,000 ns give 2,000,000 + 500 = 2,000,500 us.
double CpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Runs the operation the given number of times, at least once for the average to have a meaning,
// and prints the mean. The first false answer ends the measurement with a message on stderr and no
// time, so a partial average is not mistaken for a result.
template <class F> void Measure(const char* what, int rounds, F&& run) {
    const double start = CpuUs();
    for (int i = 0; i < rounds; i++)
        if (!run()) {
            std::fprintf(stderr, "%s: failed in round %d\n", what, i);
            return;
        }
    std::printf("%-48s %10.2f us\n", what, (CpuUs() - start) / rounds);
}

// The engine's records on a test adapter over the board, with a running
// control queue pair and control completion queue.
struct Engine {
    // Ties the records together by address: the adapter points at the chip record in this object,
    // and the HMC record at its object array. The object therefore has to stay where it is while
    // the adapter or the engine uses it.
    explicit Engine(hux_test::TestAdapter& adapter) {
        adapter->AdapterInterface = &chip;
        chip.back = adapter.handle();
        hw->back = adapter.handle();
        hmc_info->hmc_obj = objects.data();
    }
    // Each block that is allocated is cleared and remembered for the destructor, so callers do not
    // free what they get. A failed allocation is not remembered.
    zantor_dma_mem Dma(UINT64 bytes, UINT32 alignment) {
        zantor_dma_mem mem{};
        if (rumbel_allocate_dma_mem(hw.get(), &mem, bytes, alignment) == RUMBEL_SUCCESS) {
            HuxKMemset(mem.va, 0, static_cast<UINT32>(bytes));
            blocks.push_back(mem);
        }
        return mem;
    }
    // Brings the engine up in order: the device, then the control queue pair, then its completion
    // queue. The first failing step answers false, and the destructor frees the blocks allocated
    // up to then.
    bool Start(HUX_ADAPTER_HANDLE handle) {
        // Every buffer is handed over twice, by its physical address for the device and by its
        // virtual address for the code on the host.
        zantor_dma_mem query = Dma(128, 4096), commit = Dma(128, 4096);
        rumbel_device_init_info info{};
        info.fpm_query_buf_pa = query.pa;
        info.fpm_commit_buf_pa = commit.pa;
        info.fpm_query_buf = static_cast<UINT64*>(query.va);
        info.fpm_commit_buf = static_cast<UINT64*>(commit.va);
        info.hw = hw.get();
        info.bar0 = handle->RegisterSet;
        info.is_pf = TRUE;
        if (rumbel_device_init(dev.get(), &info) != RUMBEL_SUCCESS)
            return false;
        // Gives the device the HMC record whose object array and sd_table the benchmark resets
        // between sizing rounds.
        dev->hmc_info = hmc_info.get();
        constexpr UINT32 kEntries = 256;
        // 256 entries of 64 bytes make a ring of 16,384 bytes. The entry count has to agree with
        // sq_size and with the scratch array, which holds one slot per entry.
        zantor_dma_mem ring = Dma(kEntries * 64, 4096), context = Dma(64, 64);
        scratch.assign(kEntries, 0);
        rumbel_cqp_init_info cqp_info{};
        cqp_info.host_ctx_pa = context.pa;
        cqp_info.sq_pa = ring.pa;
        cqp_info.dev = dev.get();
        cqp_info.sq = static_cast<UINT64*>(ring.va);
        cqp_info.host_ctx = static_cast<UINT64*>(context.va);
        // The queue pair keeps working with this storage after the call, so the vector must not be
        // resized later.
        cqp_info.scratch_array = scratch.data();
        cqp_info.sq_size = kEntries;
        UINT16 major = 0, minor = 0;
        if (rumbel_sc_cqp_init(&cqp, &cqp_info) != RUMBEL_SUCCESS ||
            rumbel_sc_cqp_create(&cqp, FALSE, &major, &minor) != RUMBEL_SUCCESS)
            return false;
        // 64 entries of 32 bytes make 2,048 bytes, in step with num_elem below.
        zantor_dma_mem ccq_ring = Dma(64 * 32, 4096), shadow = Dma(64, 64);
        rumbel_ccq_init_info ccq_info{};
        ccq_info.cq_pa = ccq_ring.pa;
        ccq_info.shadow_area_pa = shadow.pa;
        ccq_info.dev = dev.get();
        ccq_info.cq_base = static_cast<rumbel_cqe*>(ccq_ring.va);
        ccq_info.shadow_area = static_cast<UINT64*>(shadow.va);
        ccq_info.num_elem = 64;
        return rumbel_sc_ccq_init(&ccq, &ccq_info) == RUMBEL_SUCCESS &&
               rumbel_sc_ccq_create(&ccq, 0, TRUE, TRUE) == RUMBEL_SUCCESS;
    }
    // The sd_table memory comes from the sizing and is not among the remembered blocks, so it is
    // freed on its own. The body runs before the members are destroyed, so the hw record that both
    // kinds of free need still exists.
    ~Engine() {
        if (hmc_info->sd_table.addr.va != nullptr)
            (void)rumbel_free_virt_mem(hw.get(), &hmc_info->sd_table.addr);
        for (zantor_dma_mem& mem : blocks)
            (void)rumbel_free_dma_mem(hw.get(), &mem);
    }

    zantor_hw chip{};
    std::unique_ptr<rumbel_hw> hw = std::make_unique<rumbel_hw>();
    std::unique_ptr<rumbel_sc_dev> dev = std::make_unique<rumbel_sc_dev>();
    std::unique_ptr<rumbel_hmc_info> hmc_info = std::make_unique<rumbel_hmc_info>();
    std::array<rumbel_hmc_obj_info, RUMBEL_HMC_IW_MAX> objects{};
    std::vector<zantor_dma_mem> blocks;
    std::vector<UINT64> scratch;
    rumbel_sc_cqp cqp{};
    rumbel_sc_cq ccq{};
};

} // namespace

int main(int argc, char** argv) {
    const int nops = argc > 1 ? std::atoi(argv[1]) : 20000;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    // Starts as a failure, so that a path which never gets to the measurements exits with 1.
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        if (HuxInitializeOs() == 0) {
            auto board = std::make_shared<sim::FortygigBoard>(sim::FortygigBoardConfig{}, sim::BuildFortygigNvm());
            sim::PciBus bus(host);
            (void)sim::AddFortygigFunction(bus, {.address = sim::PciAddress::at(3, 0)}, board);
            {
                hux_test::TestAdapter adapter(host, board, 0xFE000000, sim::FortygigBoard::kRegisterBytes);
                {
                    // The engine has a block of its own so that its destructor runs while the
                    // adapter it points back to is still there.
                    Engine engine(adapter);
                    if (engine.Start(adapter.handle())) {
                        std::printf("%-48s %13s\n", "operation (each)", "host CPU");
                        Measure("NOP posted, waited through the CCQ", nops, [&] {
                            board->protocol_engine().clear_record();
                            return rumbel_sc_cqp_nop(&engine.cqp, 1, TRUE) == RUMBEL_SUCCESS &&
                                   rumbel_sc_poll_for_cqp_op_done(&engine.cqp, 0x24, nullptr) == RUMBEL_SUCCESS;
                        });
                        // The sizing runs before the CCQ in a bring-up; its
                        // waits are on the tail register either way.
                        Measure("rumbel_config_fpm_values (128 QPs) with commit", nops / 20, [&] {
                            board->protocol_engine().clear_record();
                            // Frees the table of the round before. Otherwise the next sizing could
                            // replace the pointer, and the destructor would free only the last
                            // table.
                            if (engine.hmc_info->sd_table.addr.va != nullptr)
                                (void)rumbel_free_virt_mem(engine.hw.get(), &engine.hmc_info->sd_table.addr);
                            // Clears the object sizes, so that each round starts from the same
                            // state.
                            engine.objects = {};
                            return rumbel_config_fpm_values(engine.dev.get(), 128) == RUMBEL_SUCCESS;
                        });
                        // The exit code depends on whether the board refused a DMA access. A
                        // failed measurement shows on stderr only.
                        result = board->dma().refusals().empty() ? 0 : 1;
                    } else {
                        std::fprintf(stderr, "the engine did not start\n");
                    }
                }
                // The chip record went away with the engine, so the pointer to it is cleared
                // before the adapter is destroyed.
                adapter->AdapterInterface = nullptr;
            }
            (void)HuxExitOs();
        }
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
    return result;
}
