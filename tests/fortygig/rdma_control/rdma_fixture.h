// The RDMA engine's control path on the 40-gigabit board model: the board
// and its protocol-engine stand-in behind a test adapter, the chip layer's
// record behind the adapter (the engine's memory services find it there),
// the engine's hardware record and device record, and helpers that set up
// the control queue pair, the control completion queue and the event
// queues on DMA memory the fixture owns and frees.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "module5/chip/rumbel_hmc.h"
#include "module5/chip/rumbel_virtchnl.h"
#include "tests/module5/zantor_fixture.h"

namespace rdma_test {

using Qwords = std::array<uint64_t, 8>;

class RdmaTest : public zantor_test::ZantorTest {
  protected:
    using Engine = sim::FortygigProtocolEngine;

    void SetUp() override {
        ZantorTest::SetUp();
        Attach();
    }

    void TearDown() override {
        FreeAll();
        // Every access of the engine reached live RAM, and no completion
        // was dropped on a full control completion queue.
        EXPECT_TRUE(board().dma().refusals().empty());
        EXPECT_EQ(board().counters().pe_dropped_completions, 0u);
        handle()->AdapterInterface = nullptr;
        ZantorTest::TearDown();
    }

    // The engine's records, empty, on the adapter.
    void Attach() {
        handle()->AdapterInterface = &hw;
        rhw = std::make_unique<rumbel_hw>();
        rhw->back = handle();
        dev = std::make_unique<rumbel_sc_dev>();
        hmc_info = std::make_unique<rumbel_hmc_info>();
        objects = {};
        hmc_info->hmc_obj = objects.data();
    }

    Engine& engine() { return board().protocol_engine(); }

    // ---- DMA memory ------------------------------------------------------------------------
    zantor_dma_mem Dma(UINT64 bytes, UINT32 alignment = 4096) {
        zantor_dma_mem mem{};
        EXPECT_EQ(rumbel_allocate_dma_mem(rhw.get(), &mem, bytes, alignment), RUMBEL_SUCCESS);
        if (mem.va != nullptr)
            HuxKMemset(mem.va, 0, static_cast<UINT32>(bytes));
        blocks.push_back(mem);
        return mem;
    }
    void Free(zantor_dma_mem& mem) {
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            if (it->va == mem.va) {
                blocks.erase(it);
                break;
            }
        (void)rumbel_free_dma_mem(rhw.get(), &mem);
    }
    void FreeAll() {
        for (zantor_dma_mem& mem : blocks)
            (void)rumbel_free_dma_mem(rhw.get(), &mem);
        blocks.clear();
        if (hmc_info && hmc_info->sd_table.addr.va != nullptr)
            (void)rumbel_free_virt_mem(rhw.get(), &hmc_info->sd_table.addr);
    }
    static UINT64 Get(const void* base, UINT32 byte_offset) {
        return rumbel_get_64bit_val(static_cast<const UINT64*>(base), byte_offset);
    }
    static void Put(void* base, UINT32 byte_offset, UINT64 value) {
        rumbel_set_64bit_val(static_cast<UINT64*>(base), byte_offset, value);
    }

    // ---- the device ------------------------------------------------------------------------
    rumbel_device_init_info DeviceInfo(BOOLEAN is_pf = TRUE) {
        if (query.va == nullptr) {
            query = Dma(RUMBEL_FPM_QUERY_BUF_BYTES, 4096);
            commit = Dma(RUMBEL_FPM_COMMIT_BUF_BYTES, 4096);
        }
        rumbel_device_init_info info{};
        info.fpm_query_buf_pa = query.pa;
        info.fpm_commit_buf_pa = commit.pa;
        info.fpm_query_buf = static_cast<UINT64*>(query.va);
        info.fpm_commit_buf = static_cast<UINT64*>(commit.va);
        info.hw = rhw.get();
        info.bar0 = handle()->RegisterSet;
        info.qs_handle = 0x155;
        info.exception_lan_queue = 0x7A;
        info.hmc_fn_id = 0;
        info.is_pf = is_pf;
        info.debug_mask = 0xFFFFFFFFu;
        return info;
    }
    // A physical function's device record with its object information.
    void InitDevice() {
        rumbel_device_init_info info = DeviceInfo();
        ASSERT_EQ(rumbel_device_init(dev.get(), &info), RUMBEL_SUCCESS);
        dev->hmc_info = hmc_info.get();
    }

    // ---- control queue pair ----------------------------------------------------------------
    // (A refused size gets a ring of the largest size: the refusal comes
    // before the ring is looked at.)
    rumbel_status_code InitCqp(UINT32 size) {
        ring = Dma(static_cast<UINT64>(size > 2048 ? 2048 : size) * 64, 4096);
        host_ctx = Dma(64, 64);
        scratch.assign(size, 0);
        rumbel_cqp_init_info info{};
        info.host_ctx_pa = host_ctx.pa;
        info.sq_pa = ring.pa;
        info.dev = dev.get();
        info.sq = static_cast<UINT64*>(ring.va);
        info.host_ctx = static_cast<UINT64*>(host_ctx.va);
        info.scratch_array = scratch.data();
        info.sq_size = size;
        info.struct_ver = 1;
        info.hmc_profile = 5;
        info.enabled_vf_count = 3;
        return rumbel_sc_cqp_init(&cqp, &info);
    }
    // A device with a running control queue pair.
    void StartCqp(UINT32 size = 32) {
        InitDevice();
        ASSERT_EQ(InitCqp(size), RUMBEL_SUCCESS);
        UINT16 major = 0, minor = 0;
        ASSERT_EQ(rumbel_sc_cqp_create(&cqp, FALSE, &major, &minor), RUMBEL_SUCCESS);
    }
    // The CQP entry at an index, as written.
    Qwords CqpEntry(UINT32 index) {
        Qwords words{};
        for (UINT32 i = 0; i < 8; ++i)
            words[i] = Get(ring.va, index * 64 + i * 8);
        return words;
    }

    // ---- control completion queue ----------------------------------------------------------
    rumbel_ccq_init_info CcqInfo(UINT32 entries, BOOLEAN avoid_mem_cflct = FALSE) {
        const UINT32 stride = avoid_mem_cflct ? 64 : 32;
        ccq_ring = Dma(static_cast<UINT64>(entries) * stride, 4096);
        ccq_shadow = Dma(64, 64);
        rumbel_ccq_init_info info{};
        info.cq_pa = ccq_ring.pa;
        info.shadow_area_pa = ccq_shadow.pa;
        info.dev = dev.get();
        info.cq_base = static_cast<rumbel_cqe*>(ccq_ring.va);
        info.shadow_area = static_cast<UINT64*>(ccq_shadow.va);
        info.num_elem = entries;
        info.avoid_mem_cflct = avoid_mem_cflct;
        return info;
    }
    void CreateCcq(UINT32 entries = 16, BOOLEAN avoid_mem_cflct = FALSE) {
        rumbel_ccq_init_info info = CcqInfo(entries, avoid_mem_cflct);
        ASSERT_EQ(rumbel_sc_ccq_init(&ccq, &info), RUMBEL_SUCCESS);
        ASSERT_EQ(rumbel_sc_ccq_create(&ccq, 0, TRUE, TRUE), RUMBEL_SUCCESS);
    }

    // ---- event queues ----------------------------------------------------------------------
    void CreateCceq(UINT32 entries = 8) {
        ceq_ring = Dma(static_cast<UINT64>(entries) * 8, 4096);
        rumbel_ceq_init_info info{};
        info.ceqe_pa = ceq_ring.pa;
        info.dev = dev.get();
        info.ceqe_base = static_cast<UINT64*>(ceq_ring.va);
        info.elem_cnt = entries;
        info.ceq_id = 0;
        ASSERT_EQ(rumbel_sc_ceq_init(&ceq, &info), RUMBEL_SUCCESS);
        ASSERT_EQ(rumbel_sc_cceq_create(&ceq, 0), RUMBEL_SUCCESS);
    }
    void CreateAeq(UINT32 entries = 8) {
        aeq_ring = Dma(static_cast<UINT64>(entries) * 16, 4096);
        rumbel_aeq_init_info info{};
        info.aeq_elem_pa = aeq_ring.pa;
        info.dev = dev.get();
        info.aeqe_base = static_cast<UINT32*>(aeq_ring.va);
        info.elem_cnt = entries;
        ASSERT_EQ(rumbel_sc_aeq_init(&aeq, &info), RUMBEL_SUCCESS);
        ASSERT_EQ(rumbel_sc_aeq_create(&aeq, 0, TRUE), RUMBEL_SUCCESS);
        ASSERT_EQ(rumbel_sc_aeq_create_done(&aeq), RUMBEL_SUCCESS);
    }

    // The last entry the engine executed.
    const Engine::Entry& LastExecuted() {
        static const Engine::Entry none{};
        return engine().executed().empty() ? none : engine().executed().back();
    }

    std::unique_ptr<rumbel_hw> rhw;
    std::unique_ptr<rumbel_sc_dev> dev;
    std::unique_ptr<rumbel_hmc_info> hmc_info;
    std::array<rumbel_hmc_obj_info, RUMBEL_HMC_IW_MAX> objects{};
    std::vector<zantor_dma_mem> blocks;
    zantor_dma_mem query{}, commit{};
    zantor_dma_mem ring{}, host_ctx{}, ccq_ring{}, ccq_shadow{}, ceq_ring{}, aeq_ring{};
    std::vector<UINT64> scratch;
    rumbel_sc_cqp cqp{};
    rumbel_sc_cq ccq{};
    rumbel_sc_ceq ceq{};
    rumbel_sc_aeq aeq{};
};

} // namespace rdma_test
