// The RDMA engine on a 40-gigabit board opened through module 5 on the
// real road: the board at 05:00.0 opened by location, its engine record
// behind the module's interface, and what the protocol-engine stand-in and
// the driver stand-in kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module5/chip/rumbel_hmc.h"
#include "module5/chip/rumbel_sc_pble.h"
#include "module5/zantor_iwarp.h"
#include "tests/module5/module5_fixture.h"

namespace rdma_engine_test {

class EngineTest : public module5_test::Module5MachineTest {
  public:
    // The driver stand-in's DMA answers: the next n fail, or all after n
    // more (-1: no limit).
    void FailDma(int failures, int successes_left = -1) {
        driver->dma_failures = failures;
        driver->dma_successes_left = successes_left;
    }

  protected:
    void SetUp() override {
        Module5MachineTest::SetUp();
        StartWithDriver();
        board_ = AddBoard(kBoard);
        unopened_blocks = driver->live_allocations();
        handle = OpenBoard();
        ASSERT_NE(handle, nullptr);
        opened_blocks = driver->live_allocations();
    }

    void TearDown() override {
        // Every engine access reached live memory.
        EXPECT_TRUE(board_->dma().refusals().empty());
        (void)HuxEnableDebugPrint(0);
        Module5MachineTest::TearDown();
    }

    sim::FortygigBoard& board() { return *board_; }
    sim::FortygigProtocolEngine& engine() { return board_->protocol_engine(); }
    rumbel_sc_dev* dev() { return Interface(handle)->PeShared; }
    size_t LiveDma() const { return driver->live_allocations(); }

    std::vector<uint8_t> Opcodes() {
        std::vector<uint8_t> codes;
        for (const auto& entry : engine().executed())
            codes.push_back(entry.opcode());
        return codes;
    }

    void WatchMessages(UINT32 mask = 0x2000240) { (void)HuxEnableDebugPrint(mask); }
    std::string Messages() const {
        std::string all = host.file_content("/var/log/kelvadrv.log");
        for (const auto& line : host.syslog_lines())
            all += line;
        return all;
    }
    bool Printed(const std::string& text) const { return Messages().find(text) != std::string::npos; }
    UINT64 NowMs() const { return host.now_ns() / 1000000ull; }
    static UINT64 Get(const void* base, UINT32 byte_offset) {
        UINT64 value = 0;
        (void)HuxKtoUMemcpy(&value, static_cast<const UINT8*>(base) + byte_offset, sizeof(value));
        return value;
    }

    HUX_ADAPTER_HANDLE handle = nullptr;
    size_t unopened_blocks = 0, opened_blocks = 0;

  private:
    std::shared_ptr<sim::FortygigBoard> board_;
};

} // namespace rdma_engine_test
