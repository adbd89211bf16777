// The RDMA engine's records for the device fuzz targets: a 40-gigabit board
// behind a hand-made adapter (sim_process.h), the engine's hardware record
// and device record on it, and DMA memory from the engine's own service.
#pragma once

#include "module5/chip/rumbel_ctrl.h"
#include "module5/chip/rumbel_hmc.h"
#include "module5/chip/rumbel_osdep.h"
#include "module5/chip/rumbel_uk.h"
#include "sim_process.h"

namespace device_fuzz_sim {

class RdmaEngine {
  public:
    RdmaEngine(const char* target, uint8_t device, uint64_t window) : chip(target, device, window), target_(target) {
        // The engine's memory services find the chip record through the
        // adapter's interface pointer.
        chip.adapter->handle()->AdapterInterface = &chip.hw;
        rhw.back = chip.adapter->handle();
        query = Dma(RUMBEL_FPM_QUERY_BUF_BYTES);
        commit = Dma(RUMBEL_FPM_COMMIT_BUF_BYTES);
        rumbel_device_init_info info{};
        info.fpm_query_buf_pa = query.pa;
        info.fpm_commit_buf_pa = commit.pa;
        info.fpm_query_buf = static_cast<UINT64*>(query.va);
        info.fpm_commit_buf = static_cast<UINT64*>(commit.va);
        info.hw = &rhw;
        info.bar0 = chip.adapter->handle()->RegisterSet;
        info.qs_handle = 0x155;
        info.hmc_fn_id = 0;
        info.is_pf = TRUE;
        if (rumbel_device_init(&dev, &info) != RUMBEL_SUCCESS)
            device_fuzz::Fail(target, "the engine's device record did not initialise");
        dev.hmc_info = &hmc;
    }

    // Zeroed DMA memory that stays for the process.
    zantor_dma_mem Dma(UINT64 bytes) {
        zantor_dma_mem mem{};
        if (rumbel_allocate_dma_mem(&rhw, &mem, bytes, 4096) != RUMBEL_SUCCESS || mem.va == nullptr)
            device_fuzz::Fail(target_, "no DMA memory");
        HuxKMemset(mem.va, 0, static_cast<UINT32>(bytes));
        return mem;
    }
    // A plain register standing in for the doorbells.
    UINT32* Doorbell() {
        return reinterpret_cast<UINT32*>(static_cast<UINT8*>(chip.adapter->handle()->RegisterSet) + 0x20D800 + 4 * 200);
    }

    FortygigChip chip;
    rumbel_hw rhw{};
    rumbel_sc_dev dev{};
    rumbel_hmc_info hmc{};
    zantor_dma_mem query{}, commit{};

  private:
    const char* target_;
};

} // namespace device_fuzz_sim
